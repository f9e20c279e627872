// The "global" solve of random mixed MIPs with numbers over many orders of
// magnitude (WideMip.h: costs from 1e-6 to 5e4, coefficients from 1e-3 to
// 1e5, 5 to 25 bounded columns), built through the flat interface with the
// sub-MIP move on beside the LP/MIP task, against the optimum CBC and GLPK
// agree on for the same model written as an LP file (both run in the test).
// No OPTIMAL answer is more than 1e-5 (relative) short of that optimum,
// and every solution meets its rows within the search's comparison. A point
// may lie past the optimum: the search holds a row near 5e5 up to 1 short,
// which on a model whose rows nearly contradict each other moves the
// objective by much more than 1e-5. Answers that are no optimum's
// (INCONSISTENT, an error of the LP/MIP solver) are counted with their
// seeds and printed, and so are the answers without a proof: none may end
// without a feasible point, and at most a handful in a thousand more than
// 1e-4 short of the optimum. The close's patterns are on, as a user has
// them: rows whose columns no other row holds become knapsacks, and a
// second shape (MakeWideKnapsackMip) makes every row one, over float items
// whose bounds have fractional parts.
//
// The sub-MIP move solves the root node of the whole model, so it meets the
// same relaxation the task solves: a wrong proof of the task becomes the
// search's point and the solve's answer.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../support/KnownOpenFaults.h"
#include "PeerSolvers.h"
#include "WideMip.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"

namespace tarvek {
namespace {

using mipsolver::test::WideMip;

struct FlatOutcome {
    int status = -1;
    double objective = 0.0;
    std::vector<double> x;
    std::vector<std::string> errors;
    // Knapsack nodes the close made of the model's rows.
    size_t knapsacks = 0;
};

std::vector<std::string>* errorSink = nullptr;

FlatOutcome SolveFlat(const WideMip& m, int seed, int threads = 1) {
    FlatOutcome out;
    errorSink = &out.errors;
    qz_set_exception_callback(
        [](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
            if (errorSink) errorSink->push_back(std::to_string(code) + ": " + message);
        },
        nullptr);
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    std::vector<int> x(static_cast<size_t>(m.n));
    for (int32_t j = 0; j < m.n; ++j) {
        if (m.kind[j] == WideMip::Binary) {
            x[j] = qz_create_expression(s, QZ_OP_BOOL);
            continue;
        }
        const bool integer = m.kind[j] == WideMip::Integer;
        x[j] = qz_create_expression(s, integer ? QZ_OP_INT : QZ_OP_FLOAT);
        for (const double bound : {m.lower[j], m.upper[j]})
            qz_expr_add_operand(s, x[j],
                                integer ? qz_create_int_constant(s, static_cast<long long>(bound))
                                        : qz_create_double_constant(s, bound));
    }
    const auto linear = [&](const std::vector<int32_t>& columns, const std::vector<double>& coefficients) {
        const int e = qz_create_expression(s, QZ_OP_SUM);
        for (size_t k = 0; k < columns.size(); ++k) {
            if (coefficients[k] == 0.0) continue;
            const int t = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, t, qz_create_double_constant(s, coefficients[k]));
            qz_expr_add_operand(s, t, x[columns[k]]);
            qz_expr_add_operand(s, e, t);
        }
        return e;
    };
    for (const WideMip::Row& row : m.rows) {
        const QzOperator op = row.sense == WideMip::Leq ? QZ_OP_LEQ : row.sense == WideMip::Geq ? QZ_OP_GEQ : QZ_OP_EQ;
        const int c = qz_create_expression(s, op);
        qz_expr_add_operand(s, c, linear(row.columns, row.coefficients));
        qz_expr_add_operand(s, c, qz_create_double_constant(s, row.rhs));
        qz_add_constraint(s, c);
    }
    std::vector<int32_t> all(static_cast<size_t>(m.n));
    for (int32_t j = 0; j < m.n; ++j) all[j] = j;
    // A constant term keeps the objective a sum when every cost is 0.
    const int objective = linear(all, m.cost);
    qz_expr_add_operand(s, objective, qz_create_double_constant(s, 0.0));
    qz_add_objective(s, objective, m.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    const TransformedModel& closed = *s->model().transformedModel();
    out.knapsacks = closed.intKnapsacks.size() + closed.doubleKnapsacks.size();
    qz_set_advanced_param(s, "global", 1);
    qz_set_advanced_param(s, "moveSubMipEnabled", 1);
    qz_set_nb_threads(s, threads);
    qz_set_seed(s, seed);
    // The MIP task ends the phase with its proof long before the iteration
    // limit; the time limit only guards against a hang.
    const int phase = qz_add_phase(s);
    qz_phase_set_iteration_limit(s, phase, 300000);
    qz_phase_set_time_limit(s, phase, 120);
    qz_solve(s);
    out.status = qz_get_solution_status(s);
    if (out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) {
        out.objective = qz_expr_get_double_value(s, objective);
        for (int32_t j = 0; j < m.n; ++j)
            out.x.push_back(m.kind[j] == WideMip::Continuous ? qz_expr_get_double_value(s, x[j])
                                                              : static_cast<double>(qz_expr_get_int_value(s, x[j])));
    }
    qz_delete_solver(s);
    qz_set_exception_callback(nullptr, nullptr);
    errorSink = nullptr;
    return out;
}

// The relaxation of this model has a row of terms near 1e10 once the MIP
// presolve has scaled it; the task proved -7397242.88862 optimal, and the
// sub-MIP move, solving the same relaxation, had handed the search that
// point. CBC's optimum is -9925109.36068 (GLPK's -9925109.4).
TEST(GlobalWideMipDifferentialTest, AWideObjectiveIsProvedAtItsOptimum) {
    const WideMip m = mipsolver::test::WideObjectiveFixture();
    for (const int seed : {0, 1, 2}) {
        const FlatOutcome out = SolveFlat(m, seed);
        EXPECT_TRUE(out.errors.empty()) << "seed " << seed << ": " << out.errors.front();
        EXPECT_EQ(out.status, QZ_STATUS_OPTIMAL) << "seed " << seed;
        EXPECT_NEAR(out.objective, -9925109.36068, 1e-7 * 9925109.36068) << "seed " << seed;
    }
}

// An equation of the model whose value the relaxation loosened by less than
// the LP/MIP solver's tolerance: its presolve held the value at the lower
// end of that range, 4.2e-7 below the side, and through 0.162 x0 in the
// same equation and 61740 x0 in a row of terms of 1e7 the task proved
// -9692.0423 optimal. The optimum, with the integers at x2 = -3, x4 = 1,
// x5 = 12, x6 = 0, x7 = 5, puts c5, c1 and c2 at their sides: x0 =
// 175.4539932819, x1 = 19.7591516530, x3 = -8.2938012786 (CBC and GLPK
// agree).
TEST(GlobalWideMipDifferentialTest, AnEquationLoosenedWithinTheToleranceKeepsItsSide) {
    const WideMip m = mipsolver::test::MakeWideMip(1818);
    const double optimum = -9692.319696495839;
    for (const int seed : {0, 3, 5}) {
        const FlatOutcome out = SolveFlat(m, seed);
        EXPECT_TRUE(out.errors.empty()) << "seed " << seed << ": " << out.errors.front();
        ASSERT_EQ(out.status, QZ_STATUS_OPTIMAL) << "seed " << seed;
        EXPECT_LE(m.worstMiss(out.x), 0.0) << "seed " << seed;
        EXPECT_LE(out.objective, optimum + mipsolver::test::ShortfallAllowed(optimum)) << "seed " << seed;
    }
}

// A row of seven columns only it holds is a knapsack of the close, three of
// its items floats with fractional upper bounds (0.2041, 0.2137, 70.57):
// with the items' ranges cut to whole numbers the row's x6 was held at 0,
// no point met the row, and most seeds ended "Infeasible solution". The
// optimum is -249291.0124 (CBC and GLPK agree), on one thread and on several.
TEST(GlobalWideMipDifferentialTest, FloatItemsOfAKnapsackRowKeepTheirFractionalBounds) {
    const WideMip m = mipsolver::test::FractionalItemBoundsFixture();
    const double optimum = -249291.0124;
    for (const int threads : {1, 4}) {
        for (const int seed : {0, 1, 2, 3, 4}) {
            const std::string what = "seed " + std::to_string(seed) + ", " + std::to_string(threads) + " threads";
            const FlatOutcome out = SolveFlat(m, seed, threads);
            EXPECT_EQ(out.knapsacks, 1u) << "the close no longer makes a knapsack of the first row";
            EXPECT_TRUE(out.errors.empty()) << what << ": " << out.errors.front();
            ASSERT_EQ(out.status, QZ_STATUS_OPTIMAL) << what;
            EXPECT_LE(m.worstMiss(out.x), 0.0) << what;
            EXPECT_NEAR(out.objective, optimum, 1e-6 * std::fabs(optimum)) << what;
        }
    }
}

// The gap beyond which an answer without its proof counts as short of the
// optimum, relative to max(1, |optimum|).
constexpr double kGap = 1e-4;
// How many answers in a thousand models may end short of it: the task's
// proof takes the rest.
constexpr int32_t kShortPerThousand = 5;

struct SweepCounts {
    int32_t optimal = 0, feasible = 0, inconsistent = 0, other = 0, undecided = 0, failed = 0;
    std::string inconsistentSeeds, failedSeeds;
    // Models judged whose rows the close made knapsacks of.
    int32_t knapsackModels = 0;
    // Unproven answers on models with an optimum: no point at all, and a
    // point more than 1e-4 (relative) short of the optimum.
    int32_t noPoint = 0, beyondGap = 0;
    std::string noPointSeeds, beyondGapSeeds, feasibleSeeds;
    // The largest relative shortfall of an OPTIMAL answer.
    double worstShortfall = -INFINITY;

    // The models with a reference optimum.
    int32_t judged() const { return optimal + feasible + inconsistent + other; }
};

SweepCounts SweepWideMips(uint32_t first, uint32_t last, WideMip (*make)(uint32_t) = mipsolver::test::MakeWideMip) {
    SweepCounts counts;
    // Seeds whose fault is known and not yet mended (see KnownOpenFaults.h).
    const std::vector<uint32_t> knownOpen = {};
    for (uint32_t seed = first; seed < last; ++seed) {
        const auto checks = [&] {
            const WideMip m = make(seed);
            const mipsolver::test::WideMipReference reference = mipsolver::test::ReferenceOptimum(m);
            if (!reference.agreed) {
                ++counts.undecided;
                return;
            }
            const std::string what = "seed " + std::to_string(seed) + "\n" + m.lpText();
            const double z = reference.optimum;
            const FlatOutcome out = SolveFlat(m, static_cast<int>(seed % 7));
            if (!out.errors.empty()) {
                ++counts.failed;
                counts.failedSeeds += " " + std::to_string(seed) + " (" + out.errors.front() + ")";
            }
            counts.knapsackModels += out.knapsacks > 0;
            // Seeds are listed with a "k" when the close made a knapsack.
            const std::string tag = " " + std::to_string(seed) + (out.knapsacks > 0 ? "k" : "");
            if (out.status != QZ_STATUS_OPTIMAL && out.status != QZ_STATUS_FEASIBLE) {
                ++counts.noPoint;
                counts.noPointSeeds += tag;
            } else if (out.status == QZ_STATUS_FEASIBLE &&
                       mipsolver::test::RelativeShortfall(m, out.objective, z) > kGap) {
                ++counts.beyondGap;
                counts.beyondGapSeeds += tag;
            }
            if (out.status == QZ_STATUS_OPTIMAL || out.status == QZ_STATUS_FEASIBLE) {
                EXPECT_LE(m.worstMiss(out.x), 0.0) << what << "the solution misses a row or a bound";
                EXPECT_NEAR(out.objective, m.objective(out.x), 1e-9 * std::max(1.0, std::fabs(z))) << what;
            }
            switch (out.status) {
                case QZ_STATUS_OPTIMAL:
                    // A point past the optimum meets its rows within the search's
                    // comparison only; one short of it was proved optimal by a
                    // bound that cuts the optimum off.
                    ++counts.optimal;
                    counts.worstShortfall =
                        std::max(counts.worstShortfall, mipsolver::test::RelativeShortfall(m, out.objective, z));
                    EXPECT_GE(m.maximise ? out.objective - z : z - out.objective, -mipsolver::test::ShortfallAllowed(z))
                        << what << "OPTIMAL at " << out.objective << ", the optimum is " << z;
                    break;
                case QZ_STATUS_FEASIBLE:
                    ++counts.feasible;
                    counts.feasibleSeeds += tag;
                    break;
                case QZ_STATUS_INCONSISTENT:
                    ++counts.inconsistent;
                    counts.inconsistentSeeds += " " + std::to_string(seed);
                    break;
                default:
                    ++counts.other;
                    break;
            }
        };
        if (tarvek::testing::isKnownOpen(knownOpen, seed))
            tarvek::testing::runKnownOpen("seed " + std::to_string(seed), checks);
        else
            checks();
    }
    return counts;
}

void report(const SweepCounts& c) {
    std::printf("optimal %d (worst shortfall %.3g), feasible %d (seeds%s), inconsistent %d (seeds%s), other %d, "
                "no reference %d, failed %d%s\n",
                c.optimal, c.worstShortfall, c.feasible, c.feasibleSeeds.c_str(), c.inconsistent,
                c.inconsistentSeeds.c_str(), c.other, c.undecided, c.failed, c.failedSeeds.c_str());
    std::printf("models with a knapsack %d; unproven: no point %d (seeds%s), beyond the 1e-4 gap %d (seeds%s)\n",
                c.knapsackModels, c.noPoint, c.noPointSeeds.c_str(), c.beyondGap, c.beyondGapSeeds.c_str());
}

// What every sweep holds to: no feasible model proved inconsistent, every
// one ends with a point, and no more than a handful in a thousand end short
// of the gap without their proof.
void expectAnswers(const SweepCounts& c) {
    EXPECT_EQ(c.inconsistent, 0) << "INCONSISTENT on the feasible models of seeds" << c.inconsistentSeeds;
    EXPECT_EQ(c.noPoint, 0) << "no feasible point on the feasible models of seeds" << c.noPointSeeds;
    EXPECT_LE(c.beyondGap * 1000, kShortPerThousand * c.judged())
        << "short of the optimum by more than the gap on seeds" << c.beyondGapSeeds;
}

TEST(GlobalWideMipDifferentialTest, NoOptimumShortOfTheReference) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    const SweepCounts c = SweepWideMips(1, 301);
    report(c);
    // Both peers found an optimum of each model judged: none is infeasible.
    expectAnswers(c);
    // The task proves most of them; CBC and GLPK agree on most.
    EXPECT_GT(c.optimal, 230);
    EXPECT_LT(c.undecided, 30);
}

TEST(GlobalWideMipDifferentialLongTest, NoOptimumShortOfTheReference) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    const SweepCounts c = SweepWideMips(301, 2301);
    report(c);
    expectAnswers(c);
    EXPECT_GT(c.optimal, 1500);
    EXPECT_LT(c.undecided, 200);
}

// Models whose every row the close makes a knapsack of, with float items of
// fractional, negative, tiny and huge ranges (MakeWideKnapsackMip): the
// relaxation states the items exactly, so the task proves most of them. The
// peers leave more of them undecided (CBC's preprocessing takes some of
// these rows of huge terms for infeasible).
TEST(GlobalWideMipDifferentialTest, KnapsackRowsWithFractionalItemBoundsAreProved) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    const SweepCounts c = SweepWideMips(1, 201, mipsolver::test::MakeWideKnapsackMip);
    report(c);
    expectAnswers(c);
    EXPECT_GE(c.knapsackModels * 10, c.judged() * 8) << "the close no longer makes knapsacks of these rows";
    EXPECT_GT(c.optimal * 10, c.judged() * 8);
    EXPECT_LT(c.undecided, 40);
}

TEST(GlobalWideMipDifferentialLongTest, KnapsackRowsWithFractionalItemBoundsAreProved) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc or glpsol is not installed";
    const SweepCounts c = SweepWideMips(201, 2201, mipsolver::test::MakeWideKnapsackMip);
    report(c);
    expectAnswers(c);
    EXPECT_GE(c.knapsackModels * 10, c.judged() * 8) << "the close no longer makes knapsacks of these rows";
    EXPECT_GT(c.optimal * 10, c.judged() * 8);
    EXPECT_LT(c.undecided, 400);
}

}  // namespace
}  // namespace tarvek
