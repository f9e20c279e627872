// Unbounded linear models built through the flat interface (float and
// integer decisions with the integer infinities as bounds, booleans,
// SUM, PROD, LEQ/GEQ/EQ), solved with and without "global": no solution is
// optimal, none inconsistent, every value and the objective finite, and a
// feasible answer meets every row. Iteration limits only.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../support/KnownOpenFaults.h"
#include "../support/UnboundedModels.h"
#include "api/qzapi.h"

namespace tarvek {
namespace {

using tarvek::testing::makeUnboundedModel;
using tarvek::testing::UnboundedModel;

// What one solve hands back to the sweep. The objective stays NaN and x stays empty unless the
// status is feasible or optimal, so a reader has to check the status first.
struct FlatAnswer {
    int status = -1;
    double objective = NAN;
    std::vector<double> x;
    std::vector<std::string> errors;
};

// The exception callback is a lambda converted to a plain function pointer and so can't capture;
// this global tells it which answer's error list to fill. It is null outside solveFlat.
std::vector<std::string>* errorSink = nullptr;

// Builds the model expression by expression, solves it on one thread within an iteration limit and
// reads the values back. The callback is installed before the solver is created, so errors
// reported while the model is being built are collected too.
FlatAnswer solveFlat(const UnboundedModel& m, uint32_t seed, bool global) {
    FlatAnswer out;
    errorSink = &out.errors;
    qz_set_exception_callback(
        [](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
            if (errorSink) errorSink->push_back(std::to_string(code) + ": " + message);
        },
        nullptr);
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    std::vector<int> x;
    for (const UnboundedModel::Column& c : m.columns) {
        int e = 0;
        if (c.kind == UnboundedModel::Binary) {
            e = qz_create_expression(s, QZ_OP_BOOL);
        } else if (c.kind == UnboundedModel::Integer) {
            e = qz_create_expression(s, QZ_OP_INT);
            // An infinite lower side becomes LLONG_MIN + 1, the exact negative of the LLONG_MAX
            // used for an infinite upper side.
            qz_expr_add_operand(s, e, qz_create_int_constant(s, std::isfinite(c.lower) ? static_cast<int64_t>(c.lower) : LLONG_MIN + 1));
            qz_expr_add_operand(s, e, qz_create_int_constant(s, std::isfinite(c.upper) ? static_cast<int64_t>(c.upper) : LLONG_MAX));
        } else {
            // An infinite side is the integer infinity: no double constant
            // holds an infinity.
            e = qz_create_expression(s, QZ_OP_FLOAT);
            qz_expr_add_operand(s, e, std::isfinite(c.lower) ? qz_create_double_constant(s, c.lower)
                                                             : qz_create_int_constant(s, LLONG_MIN + 1));
            qz_expr_add_operand(s, e, std::isfinite(c.upper) ? qz_create_double_constant(s, c.upper)
                                                             : qz_create_int_constant(s, LLONG_MAX));
        }
        // x[j] is the expression of column j; the rows, the costs and the reading of the values
        // all index by that.
        x.push_back(e);
    }
    // Returns a SUM with one product a * x[j] per term; an empty term list gives a SUM without
    // operands.
    const auto linear = [&](const std::vector<std::pair<int32_t, double>>& terms) {
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        for (const auto& [j, a] : terms) {
            const int t = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, t, qz_create_double_constant(s, a));
            qz_expr_add_operand(s, t, x[static_cast<size_t>(j)]);
            qz_expr_add_operand(s, sum, t);
        }
        return sum;
    };
    for (const UnboundedModel::Row& r : m.rows) {
        const QzOperator op = r.sense == UnboundedModel::Leq   ? QZ_OP_LEQ
                              : r.sense == UnboundedModel::Geq ? QZ_OP_GEQ
                                                               : QZ_OP_EQ;
        const int c = qz_create_expression(s, op);
        qz_expr_add_operand(s, c, linear(r.terms));
        qz_expr_add_operand(s, c, qz_create_double_constant(s, r.rhs));
        qz_add_constraint(s, c);
    }
    std::vector<std::pair<int32_t, double>> costs;
    for (size_t j = 0; j < m.cost.size(); ++j)
        if (m.cost[j] != 0.0) costs.push_back({static_cast<int32_t>(j), m.cost[j]});
    const int objective = linear(costs);
    // Gives the sum an operand even when every cost is zero and no term was added.
    qz_expr_add_operand(s, objective, qz_create_double_constant(s, 0.0));
    qz_add_objective(s, objective, m.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_set_advanced_param(s, "global", global ? 1 : 0);
    qz_set_nb_threads(s, 1);
    // Spreads the model seeds over the search seeds 0 to 6: model 672 runs with 0, model 1248 with
    // 2.
    qz_set_seed(s, static_cast<int>(seed % 7));
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 20000);
    qz_solve(s);
    out.status = qz_get_solution_status(s);
    if (out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) {
        out.objective = qz_expr_get_double_value(s, objective);
        for (size_t j = 0; j < x.size(); ++j) {
            out.x.push_back(m.columns[j].kind == UnboundedModel::Continuous
                                ? qz_expr_get_double_value(s, x[j])
                                : static_cast<double>(qz_expr_get_int_value(s, x[j])));
        }
    }
    // The solver goes first, while callback and list are still in place; then the callback is
    // removed, and last the pointer to the local list is cleared.
    qz_delete_solver(s);
    qz_set_exception_callback(nullptr, nullptr);
    errorSink = nullptr;
    return out;
}

void sweep(const std::vector<uint32_t>& seeds) {
    int feasible = 0;
    int runs = 0;
    // Seeds whose fault is known and not yet mended (see KnownOpenFaults.h).
    const std::vector<uint32_t> knownOpen = {};
    for (const uint32_t seed : seeds) {
        const UnboundedModel m = makeUnboundedModel(seed);
        // Held in a lambda so that the same checks can run directly or through runKnownOpen.
        const auto checks = [&] {
            for (const bool global : {false, true}) {
                ++runs;
                const std::string what =
                    "seed " + std::to_string(seed) + " (" + m.shape + (global ? ", global" : "") + ")";
                const FlatAnswer a = solveFlat(m, seed, global);
                // The text after << is evaluated only when the expectation fails, so front() is
                // never called on an empty list.
                EXPECT_TRUE(a.errors.empty()) << what << ": " << a.errors.front();
                EXPECT_NE(a.status, QZ_STATUS_OPTIMAL) << what;
                EXPECT_NE(a.status, QZ_STATUS_INCONSISTENT) << what;
                // Any other status passes here but still counts as a run, which lowers the share
                // tested at the end.
                if (a.status != QZ_STATUS_FEASIBLE) continue;
                ++feasible;
                std::string values;
                bool finite = std::isfinite(a.objective);
                for (const double v : a.x) {
                    // 9e18 lies just below LLONG_MAX (about 9.22e18), so a value sitting at an
                    // integer infinity counts as not finite.
                    finite = finite && std::isfinite(v) && std::fabs(v) < 9e18;
                    values += " " + std::to_string(v);
                }
                EXPECT_TRUE(finite) << what << ": obj " << a.objective << ", x" << values;
                std::string broken;
                EXPECT_TRUE(m.rowsHold(a.x, &broken)) << what << ": " << broken << ", x" << values;
                // Large terms may cancel, so the tolerance also grows with the sum of their sizes:
                // terms of 1e12 and -1e12 give an objective of 0 but a magnitude of 2e12, allowing
                // a difference of about 2000.
                double magnitude = 0.0;
                for (size_t j = 0; j < m.cost.size(); ++j) magnitude += std::fabs(m.cost[j] * a.x[j]);
                EXPECT_NEAR(a.objective, m.objective(a.x), 1e-6 * (1.0 + std::fabs(a.objective)) + 1e-9 * magnitude)
                    << what;
            }
        };
        if (tarvek::testing::isKnownOpen(knownOpen, seed))
            tarvek::testing::runKnownOpen("seed " + std::to_string(seed), checks);
        else
            checks();
    }
    std::printf("feasible %d of %d runs\n", feasible, runs);
    // At least 90 % in integer arithmetic: 270 of 300 runs suffice, but with two seeds, hence 4
    // runs, all 4 must be feasible, as 3 * 10 < 36.
    EXPECT_GE(feasible * 10, runs * 9);
}

// Sweeps first up to but not including last. The braces matter in a call: sweep({672, 1248}) picks
// the list overload and runs two seeds, where sweep(672, 1248) would run 576.
void sweep(uint32_t first, uint32_t last) {
    std::vector<uint32_t> seeds;
    for (uint32_t seed = first; seed < last; ++seed) seeds.push_back(seed);
    sweep(seeds);
}

TEST(UnboundedFlatTest, NoOptimumNoInfinityThroughTheFlatInterface) { sweep(1, 151); }

// Free integer rays beside bounded parts of equalities with entries from
// 1e-3 to 1e4, whose rows the relaxation holds to ranges far narrower than
// the entries' size.
TEST(UnboundedFlatTest, FreeIntegerRaysBesideNarrowRangesThroughTheFlatInterface) { sweep({672, 1248}); }

// Goes on from seed 151, where the shorter test stops: 2000 seeds, 4000 runs.
TEST(UnboundedFlatLongTest, NoOptimumNoInfinityThroughTheFlatInterface) { sweep(151, 2151); }

}  // namespace
}  // namespace tarvek
