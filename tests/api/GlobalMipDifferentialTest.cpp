// The "global" solve against an exact reference on random small MIPs: 5 to 12
// integer and binary columns (some free or half-free), 3 to 10 rows of mixed
// signs, equalities and fractional coefficients, minimised and maximised,
// some infeasible and some unbounded. Every optimum claimed is the optimum,
// every infeasible model is proved inconsistent, an unbounded one never gets
// an optimum or a proof of infeasibility, every solution returned meets its
// rows, and no solve fails.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "RandomMip.h"
#include "ShapedMip.h"
#include "api/qzapi.h"
#include "kernel/BSolver.h"
#include "search/MipTask.h"
#include "search/MipThreadEnv.h"

namespace tarvek {
namespace {

using mipsolver::test::MakeRandomMip;
using mipsolver::test::MakeShapedMip;
using mipsolver::test::RandomMip;
using mipsolver::test::ShapedMip;

// What a solve of one random MIP ended with.
struct FlatOutcome {
    int status = -1;
    double objective = 0.0;
    std::vector<int64_t> x;
    bool unboundedProved = false;
    std::vector<std::string> errors;
};

std::vector<std::string>* errorSink = nullptr;

FlatOutcome SolveFlat(const RandomMip& r, uint32_t seed) {
    FlatOutcome out;
    errorSink = &out.errors;
    qz_set_exception_callback(
        [](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
            if (errorSink) errorSink->push_back(std::to_string(code) + ": " + message);
        },
        nullptr);
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    const auto ic = [&](int64_t v) { return qz_create_int_constant(s, v); };
    std::vector<int> x(static_cast<size_t>(r.n));
    for (int32_t j = 0; j < r.n; ++j) {
        if (r.binary[j]) {
            x[j] = qz_create_expression(s, QZ_OP_BOOL);
            continue;
        }
        x[j] = qz_create_expression(s, QZ_OP_INT);
        qz_expr_add_operand(s, x[j], ic(r.hasLower(j) ? r.lower[j] : LLONG_MIN + 1));
        qz_expr_add_operand(s, x[j], ic(r.hasUpper(j) ? r.upper[j] : LLONG_MAX));
    }
    // sum_k a_k x_k as a sum of products of double constants.
    const auto linear = [&](const std::vector<int32_t>& columns, const std::vector<int64_t>& numerators) {
        const int e = qz_create_expression(s, QZ_OP_SUM);
        for (size_t k = 0; k < columns.size(); ++k) {
            if (numerators[k] == 0) continue;
            const int t = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, t, qz_create_double_constant(s, RandomMip::value(numerators[k])));
            qz_expr_add_operand(s, t, x[columns[k]]);
            qz_expr_add_operand(s, e, t);
        }
        return e;
    };
    for (const RandomMip::Row& row : r.rows) {
        const QzOperator op = row.sense == RandomMip::Leq ? QZ_OP_LEQ : row.sense == RandomMip::Geq ? QZ_OP_GEQ : QZ_OP_EQ;
        const int c = qz_create_expression(s, op);
        qz_expr_add_operand(s, c, linear(row.columns, row.numerators));
        qz_expr_add_operand(s, c, qz_create_double_constant(s, RandomMip::value(row.rhs)));
        qz_add_constraint(s, c);
    }
    std::vector<int32_t> all(static_cast<size_t>(r.n));
    for (int32_t j = 0; j < r.n; ++j) all[j] = j;
    // A constant term keeps the objective a sum when every cost is 0.
    const int objective = linear(all, r.cost);
    qz_expr_add_operand(s, objective, qz_create_double_constant(s, 0.0));
    qz_add_objective(s, objective, r.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, static_cast<int>(seed % 1000));
    // The MIP task ends the phase with its proof long before the iteration
    // limit; the time limit only guards against a hang.
    const int phase = qz_add_phase(s);
    qz_phase_set_iteration_limit(s, phase, 5000000);
    qz_phase_set_time_limit(s, phase, 60);
    qz_solve(s);
    out.status = qz_get_solution_status(s);
    // Only a solution has values to read.
    out.x.resize(static_cast<size_t>(r.n));
    if (out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) {
        out.objective = qz_expr_get_double_value(s, objective);
        for (int32_t j = 0; j < r.n; ++j) out.x[j] = qz_expr_get_int_value(s, x[j]);
    }
    if (s->mipThreadEnv() && s->mipThreadEnv()->task) out.unboundedProved = s->mipThreadEnv()->task->provedUnbounded();
    qz_delete_solver(s);
    qz_set_exception_callback(nullptr, nullptr);
    errorSink = nullptr;
    return out;
}

// The shaped model through the flat interface: the base columns as in
// SolveFlat, the added ones as integers (or floats, for a fixed continuous
// column) of their range, every row with double coefficients. x holds the
// base columns' values.
FlatOutcome SolveShapedFlat(const ShapedMip& shaped, uint32_t seed) {
    const RandomMip& r = shaped.base;
    FlatOutcome out;
    errorSink = &out.errors;
    qz_set_exception_callback(
        [](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
            if (errorSink) errorSink->push_back(std::to_string(code) + ": " + message);
        },
        nullptr);
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    const auto ic = [&](int64_t v) { return qz_create_int_constant(s, v); };
    const auto dc = [&](double v) { return qz_create_double_constant(s, v); };
    std::vector<int> x(static_cast<size_t>(shaped.columns()));
    for (int32_t j = 0; j < r.n; ++j) {
        if (r.binary[j]) {
            x[j] = qz_create_expression(s, QZ_OP_BOOL);
            continue;
        }
        x[j] = qz_create_expression(s, QZ_OP_INT);
        qz_expr_add_operand(s, x[j], ic(r.hasLower(j) ? r.lower[j] : LLONG_MIN + 1));
        qz_expr_add_operand(s, x[j], ic(r.hasUpper(j) ? r.upper[j] : LLONG_MAX));
    }
    for (size_t k = 0; k < shaped.added.size(); ++k) {
        const ShapedMip::Column& c = shaped.added[k];
        const int32_t j = r.n + static_cast<int32_t>(k);
        x[j] = qz_create_expression(s, c.integer ? QZ_OP_INT : QZ_OP_FLOAT);
        if (c.integer) {
            qz_expr_add_operand(s, x[j], ic(static_cast<int64_t>(c.lower)));
            qz_expr_add_operand(s, x[j], ic(static_cast<int64_t>(c.upper)));
        } else {
            qz_expr_add_operand(s, x[j], dc(c.lower));
            qz_expr_add_operand(s, x[j], dc(c.upper));
        }
    }
    const auto linear = [&](const std::vector<int32_t>& columns, const std::vector<double>& values) {
        const int e = qz_create_expression(s, QZ_OP_SUM);
        for (size_t k = 0; k < columns.size(); ++k) {
            if (values[k] == 0) continue;
            const int t = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, t, dc(values[k]));
            qz_expr_add_operand(s, t, x[columns[k]]);
            qz_expr_add_operand(s, e, t);
        }
        return e;
    };
    for (const ShapedMip::Row& row : shaped.rows) {
        const QzOperator op = row.sense == RandomMip::Leq ? QZ_OP_LEQ : row.sense == RandomMip::Geq ? QZ_OP_GEQ : QZ_OP_EQ;
        const int c = qz_create_expression(s, op);
        qz_expr_add_operand(s, c, linear(row.columns, row.values));
        qz_expr_add_operand(s, c, dc(row.rhs));
        qz_add_constraint(s, c);
    }
    std::vector<int32_t> all(static_cast<size_t>(shaped.columns()));
    std::vector<double> costs(all.size());
    for (int32_t j = 0; j < shaped.columns(); ++j) {
        all[j] = j;
        costs[j] = j < r.n ? RandomMip::value(r.cost[j]) : shaped.added[static_cast<size_t>(j - r.n)].cost;
    }
    const int objective = linear(all, costs);
    qz_expr_add_operand(s, objective, dc(0.0));
    qz_add_objective(s, objective, r.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, static_cast<int>(seed % 1000));
    const int phase = qz_add_phase(s);
    qz_phase_set_iteration_limit(s, phase, 5000000);
    qz_phase_set_time_limit(s, phase, 60);
    qz_solve(s);
    out.status = qz_get_solution_status(s);
    out.x.resize(static_cast<size_t>(r.n));
    if (out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) {
        out.objective = qz_expr_get_double_value(s, objective);
        for (int32_t j = 0; j < r.n; ++j) out.x[j] = qz_expr_get_int_value(s, x[j]);
    }
    if (s->mipThreadEnv() && s->mipThreadEnv()->task) out.unboundedProved = s->mipThreadEnv()->task->provedUnbounded();
    qz_delete_solver(s);
    qz_set_exception_callback(nullptr, nullptr);
    errorSink = nullptr;
    return out;
}

struct SweepCounts {
    int32_t optimal = 0, infeasible = 0, unbounded = 0, undecided = 0, unboundedProved = 0;
};

SweepCounts SweepRandomMips(uint32_t first, uint32_t last) {
    SweepCounts counts;
    for (uint32_t seed = first; seed < last; ++seed) {
        const RandomMip r = MakeRandomMip(seed);
        const FlatOutcome out = SolveFlat(r, seed);
        const std::string what = "seed " + std::to_string(seed) + " (" + r.kind + ")";
        EXPECT_TRUE(out.errors.empty()) << what << ": " << out.errors.front();
        // The search takes an unbounded model's columns to the ends of their
        // domains, near the integer infinities, which no row check can add up.
        constexpr int64_t kFar = int64_t{1} << 53;
        bool infinite = false;
        for (int64_t v : out.x) infinite = infinite || v > kFar || v < -kFar;
        const bool solved = out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL;
        EXPECT_TRUE(!solved || !infinite || r.answer == RandomMip::Unbounded) << what << ": an infinite value";
        if ((out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) && !infinite) {
            std::string values;
            for (int64_t v : out.x) values += " " + std::to_string(v);
            EXPECT_TRUE(r.feasible(out.x)) << what << ": the solution misses a row or a bound:" << values;
            // The solver adds its terms in doubles: far from the origin (an
            // unbounded model's point) its sum is exact only to the rounding
            // of the terms' magnitudes.
            double magnitude = 0.0;
            for (int32_t j = 0; j < r.n; ++j) magnitude += std::fabs(RandomMip::value(r.cost[j]) * out.x[j]);
            EXPECT_NEAR(out.objective, RandomMip::value(r.objective(out.x)), 1e-6 + 1e-12 * magnitude) << what;
        }
        switch (r.answer) {
            case RandomMip::Optimal: {
                ++counts.optimal;
                const double v = RandomMip::value(r.optimum);
                EXPECT_EQ(out.status, QZ_STATUS_OPTIMAL) << what << ": optimum " << v;
                if (out.status == QZ_STATUS_OPTIMAL || out.status == QZ_STATUS_FEASIBLE) {
                    EXPECT_NEAR(out.objective, v, 1e-6 * std::max(1.0, std::fabs(v))) << what;
                }
                break;
            }
            case RandomMip::Infeasible:
                ++counts.infeasible;
                EXPECT_EQ(out.status, QZ_STATUS_INCONSISTENT) << what;
                break;
            case RandomMip::Unbounded:
                ++counts.unbounded;
                counts.unboundedProved += out.unboundedProved;
                EXPECT_TRUE(out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_INFEASIBLE)
                    << what << ": status " << out.status;
                break;
            case RandomMip::Undecided:
                ++counts.undecided;
                break;
        }
    }
    return counts;
}

TEST(GlobalMipDifferentialTest, RandomMipsMatchTheReference) {
    const SweepCounts c = SweepRandomMips(1, 301);
    std::printf("optimal %d, infeasible %d, unbounded %d (proved %d), undecided %d\n", c.optimal, c.infeasible,
                c.unbounded, c.unboundedProved, c.undecided);
    EXPECT_GT(c.optimal, 100);
    EXPECT_GT(c.infeasible, 40);
    EXPECT_GT(c.unbounded, 15);
    // A relaxation that represents the model exactly proves it unbounded; a
    // row the preprocessing turned into a knapsack has no such relaxation.
    EXPECT_GE(c.unboundedProved * 20, c.unbounded * 19);
}

// Seeds whose rows pin a double sum to a value its computed bounds only
// approach (35.9 against [35.89999988, 35.9]), each once ended INCONSISTENT
// instead of OPTIMAL: the graph keeps such a range as its lower end, and a
// relaxation that took that end as the sum's value was infeasible (3195);
// with the range whole, the sum's column, narrower than the bound
// tolerance, is fixed at an end by the MIP presolve, whose scaling then
// multiplies the row's miss past the primal tolerance: a fractional bound
// left on a binary (2635), an integer row's sides rounded past their
// integer (3103) and a forcing row's verdict (8617) proved the relaxation
// infeasible.
TEST(GlobalMipDifferentialTest, ASumPinnedWithinTheToleranceKeepsItsOptimum) {
    for (const uint32_t seed : {2635u, 3103u, 3195u, 8617u}) {
        const SweepCounts c = SweepRandomMips(seed, seed + 1);
        EXPECT_EQ(c.optimal, 1) << "seed " << seed;
    }
}

// Seeds whose relaxation has row columns narrower than the primal tolerance
// (s0 in [3.14999999999418, 3.15] against a row whose 8.4 is held as
// 8.399999999965075) and an integer fixed by the bound inference: each
// once ended INCONSISTENT instead of OPTIMAL. The MIP presolve fixed a row
// column by a bound change while the column was still in its row, and the
// forcing-row test's from-scratch activity left it out, so that row read 0
// against its side 1 and the relaxation was proved infeasible (70925).
TEST(GlobalMipDifferentialTest, AColumnFixedInItsRowKeepsTheRelaxationFeasible) {
    for (const uint32_t seed : {70925u}) {
        const SweepCounts c = SweepRandomMips(seed, seed + 1);
        EXPECT_EQ(c.optimal, 1) << "seed " << seed;
    }
}

// Seeds whose MIP solve, under the seed the task draws, proved a bound the
// optimum lies beyond: 78.75 for 79.5 (43642, maximised), -61.85 for -62.85
// (55180, minimised). 8.4 is held as 8.399999999965075: a row that defines
// one continuous column, its value scaled by 20, had 167.9999999993 where
// 168 would be, the propagation took that column for an implied integer,
// and the cuts and the rounded bounds of a column some 1e-9 off the
// integers cut the optimum off.
TEST(GlobalMipDifferentialTest, AProvenBoundNeverCutsOffTheOptimum) {
    for (const uint32_t seed : {43642u, 55180u}) {
        const SweepCounts c = SweepRandomMips(seed, seed + 1);
        EXPECT_EQ(c.optimal, 1) << "seed " << seed;
    }
}

// Seeds whose preprocessing fixes every decision, each once ended FEASIBLE
// at its optimum after the whole search: with no decision left the graph
// has no LP to build, and the objective kept bounds from before the fixing
// (-8.65 against -6.4 on 5700). The one solution there is is optimal.
TEST(GlobalMipDifferentialTest, AModelItsPreprocessingFixesWholeIsProvedOptimal) {
    for (const uint32_t seed : {5700u, 36831u, 65371u, 82975u}) {
        const SweepCounts c = SweepRandomMips(seed, seed + 1);
        EXPECT_EQ(c.optimal, 1) << "seed " << seed;
    }
}

// Infeasible seeds whose contradiction the relaxation's build already holds,
// each once ended INFEASIBLE, without a proof, after the whole search: a
// column whose bounds the rows cross ([0, -1] for an integer, [1, 0.85] for
// a sum) made the build refuse the relaxation, so the MIP task never ran
// (2449 .. 9708 but 7503); a row the preprocessing left over constants
// alone (0.75 == its constant) has no row in the LP, whose remaining rows
// have a solution (7503).
TEST(GlobalMipDifferentialTest, AContradictionInTheRelaxationsBuildIsProvedInconsistent) {
    for (const uint32_t seed : {2449u, 2556u, 4083u, 6421u, 6552u, 7503u, 8821u, 9322u, 9556u, 9708u}) {
        const SweepCounts c = SweepRandomMips(seed, seed + 1);
        EXPECT_EQ(c.infeasible, 1) << "seed " << seed;
    }
}

// Unbounded seeds whose relaxation the MIP task proved unbounded, each once
// ended OPTIMAL: the solve without objective that tells an unbounded model
// from an infeasible one ran until the search stopped it, and its best bound
// (0) was taken for the objective's, which every solution "reached" (15251).
// Only the status is checked: the point the search ends at lies near 5.5e11
// and misses an equality by 2 among terms of 1.1e12, which the rows'
// tolerance relative to their terms accepts.
TEST(GlobalMipDifferentialLongTest, AnUnboundedModelIsNeverOptimal) {
    for (const uint32_t seed : {15251u}) {
        const RandomMip r = MakeRandomMip(seed);
        ASSERT_EQ(r.answer, RandomMip::Unbounded) << "seed " << seed;
        const FlatOutcome out = SolveFlat(r, seed);
        EXPECT_TRUE(out.errors.empty()) << "seed " << seed << ": " << out.errors.front();
        EXPECT_TRUE(out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_INFEASIBLE)
            << "seed " << seed << ": status " << out.status;
    }
}

TEST(GlobalMipDifferentialLongTest, RandomMipsMatchTheReference) {
    const SweepCounts c = SweepRandomMips(301, 2301);
    std::printf("optimal %d, infeasible %d, unbounded %d (proved %d), undecided %d\n", c.optimal, c.infeasible,
                c.unbounded, c.unboundedProved, c.undecided);
    EXPECT_GT(c.optimal, 700);
    EXPECT_GT(c.infeasible, 300);
    EXPECT_GT(c.unbounded, 100);
    EXPECT_GE(c.unboundedProved * 20, c.unbounded * 19);
}

// The random MIPs restated in the shapes of ShapedMip.h (rows copied,
// scaled, held apart at their twelfth digit, loosened and summed; columns
// fixed inside rows; integers in the objective alone with tiny or huge
// costs) keep the base model's answer through "global": no feasible one is
// proved inconsistent, every optimum claimed is the reference's (1e-5
// relative), no unbounded one is optimal, and every solution meets the base
// rows.
SweepCounts SweepShapedMips(uint32_t first, uint32_t last) {
    SweepCounts counts;
    for (uint32_t seed = first; seed < last; ++seed) {
        const ShapedMip shaped = MakeShapedMip(seed);
        const RandomMip& r = shaped.base;
        if (shaped.answer == RandomMip::Undecided) continue;
        const FlatOutcome out = SolveShapedFlat(shaped, seed);
        const std::string what = "seed " + std::to_string(seed) + " (" + r.kind + ";" + shaped.kind + ")";
        EXPECT_TRUE(out.errors.empty()) << what << ": " << out.errors.front();
        constexpr int64_t kFar = int64_t{1} << 53;
        bool infinite = false;
        for (int64_t v : out.x) infinite = infinite || v > kFar || v < -kFar;
        if ((out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) && !infinite) {
            EXPECT_TRUE(r.feasible(out.x)) << what << ": the solution misses a row or a bound of the base model";
        }
        switch (shaped.answer) {
            case RandomMip::Optimal: {
                // An optimum claimed is the reference's within the search's
                // comparison of objectives (about 2e-6 relative: a tiny cost
                // of an integer in the objective alone may be left to it); a
                // solution held without the proof is no better than it.
                ++counts.optimal;
                EXPECT_TRUE(out.status == QZ_STATUS_OPTIMAL || out.status == QZ_STATUS_FEASIBLE)
                    << what << ": status " << out.status << ", optimum " << shaped.optimum;
                const double tol = 1e-5 * std::max(1.0, std::fabs(shaped.optimum));
                if (out.status == QZ_STATUS_OPTIMAL) {
                    EXPECT_NEAR(out.objective, shaped.optimum, tol) << what;
                } else {
                    ++counts.undecided;
                    if (out.status == QZ_STATUS_FEASIBLE) {
                        EXPECT_TRUE(r.maximise ? out.objective <= shaped.optimum + tol
                                               : out.objective >= shaped.optimum - tol)
                            << what << ": " << out.objective << " past the optimum " << shaped.optimum;
                    }
                }
                break;
            }
            case RandomMip::Infeasible:
                ++counts.infeasible;
                EXPECT_EQ(out.status, QZ_STATUS_INCONSISTENT) << what;
                break;
            case RandomMip::Unbounded:
                ++counts.unbounded;
                EXPECT_TRUE(out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_INFEASIBLE)
                    << what << ": status " << out.status;
                break;
            case RandomMip::Undecided:
                break;
        }
    }
    return counts;
}

// undecided counts the optimal models that ended without their proof.
TEST(GlobalMipDifferentialTest, RestatedRowsAndObjectiveOnlyIntegersKeepTheAnswer) {
    const SweepCounts c = SweepShapedMips(1, 201);
    std::printf("optimal %d, infeasible %d, unbounded %d, unproved optima %d\n", c.optimal, c.infeasible,
                c.unbounded, c.undecided);
    EXPECT_LE(c.undecided * 50, c.optimal);
    EXPECT_GT(c.optimal, 70);
    EXPECT_GT(c.infeasible, 25);
    EXPECT_GT(c.unbounded, 10);
}

TEST(GlobalMipDifferentialLongTest, RestatedRowsAndObjectiveOnlyIntegersKeepTheAnswer) {
    const SweepCounts c = SweepShapedMips(201, 2201);
    std::printf("optimal %d, infeasible %d, unbounded %d, unproved optima %d\n", c.optimal, c.infeasible,
                c.unbounded, c.undecided);
    EXPECT_LE(c.undecided * 50, c.optimal);
    EXPECT_GT(c.optimal, 700);
    EXPECT_GT(c.infeasible, 250);
    EXPECT_GT(c.unbounded, 100);
}

}  // namespace
}  // namespace tarvek
