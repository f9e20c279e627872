// Float decisions whose missing bound is stated, through the flat interface,
// as the largest double (the interface takes no infinite constant). No
// finite value lies beyond such an end, so the search treats it as a side
// without bound: a decision started or carried there overflowed the weighted
// sums over it, whose running values then differed from their evaluation
// from scratch (the self-check stopped the solve), and an unbounded model
// reported an infinite objective. Iteration limits only.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"

namespace tarvek {
namespace {

constexpr double kHuge = std::numeric_limits<double>::max();

struct Term {
    int column;
    double coefficient;
};

struct Row {
    std::vector<Term> terms;
    QzOperator sense;
    double rhs;
};

struct LargestBoundCase {
    std::string name;
    std::vector<std::pair<double, double>> bounds;  // per float column
    std::vector<Row> rows;
    std::vector<double> cost;
    bool maximise;
    // The optimum derived by hand in the case's comment; NaN: unbounded.
    double optimum;
    // How far out a value may lie: a ray over sides without bound stops at
    // the search horizon, far inside the doubles.
    double farthest = 1e100;
};

double activity(const std::vector<Term>& terms, const std::vector<double>& x) {
    double a = 0.0;
    for (const Term& t : terms) a += t.coefficient * x[static_cast<size_t>(t.column)];
    return a;
}

std::vector<LargestBoundCase> cases() {
    return {
        // y = x + 7.5 on the row keeps it feasible; the cost -3x - 37.5 falls without end.
        {"RayTowardTheLargestDouble",
         {{0, kHuge}, {0, kHuge}},
         {{{{0, -2}, {1, 2}}, QZ_OP_LEQ, 15}},
         {2, -5},
         false,
         NAN},
        // Several open columns weighed into one sum, whose terms at the largest
        // double overflow; with x1 = x0 - 1 every row holds and the cost 3 x0 - 2
        // falls without end as x0 falls.
        {"FreeColumnsInOneSum",
         {{-kHuge, kHuge}, {-kHuge, kHuge}, {-kHuge, kHuge}, {-kHuge, kHuge}},
         {{{{0, 1}, {1, -1}}, QZ_OP_GEQ, 1},
          {{{0, 7}, {1, -4}, {2, 9.5}, {3, -6}}, QZ_OP_LEQ, 40},
          {{{2, 1}, {3, 1}}, QZ_OP_EQ, 3}},
         {1, 2, 0, 0},
         false,
         NAN},
        // Bounded below by the rows alone: min 3 x + 2 y with x + y >= 4 and
        // x, y >= 0 has its optimum 8 at (0, 4); x - y <= 2 does not bind.
        {"OptimumBesideOpenSides",
         {{0, kHuge}, {0, kHuge}},
         {{{{0, 1}, {1, 1}}, QZ_OP_GEQ, 4}, {{{0, 1}, {1, -1}}, QZ_OP_LEQ, 2}},
         {3, 2},
         false,
         8.0},
        // Ends short of the largest double, far past any scale of the model,
        // which a value may reach: x0 - x1 >= 1 and x2 + x3 = 3 hold along
        // x1 = x0 - 1, where 2 x0 + 9 x1 rises without end.
        {"RayTowardAHugeBound",
         {{-1e305, 1e305}, {-1e305, 1e305}, {0, 1e305}, {0, 1e305}},
         {{{{0, 1}, {1, -1}}, QZ_OP_GEQ, 1},
          {{{0, -7}, {1, 4}, {2, 9.5}, {3, -6}}, QZ_OP_LEQ, 40},
          {{{2, 1}, {3, 1}}, QZ_OP_EQ, 3}},
         {2, 9, 0, 0},
         true,
         NAN,
         1e305},
        // The same ray under large coefficients, whose terms past 1e300
        // overflow: 2e4 x0 + 9e4 x1 rises without end along x1 = x0 - 1.
        {"HugeBoundsUnderLargeCoefficients",
         {{-1e305, 1e305}, {-1e305, 1e305}, {0, 1e305}, {0, 1e305}},
         {{{{0, 1}, {1, -1}}, QZ_OP_GEQ, 1},
          {{{0, -7e4}, {1, 4e4}, {2, 9.5}, {3, -6}}, QZ_OP_LEQ, 40},
          {{{2, 1}, {3, 1}}, QZ_OP_EQ, 3}},
         {2e4, 9e4, 0, 0},
         true,
         NAN,
         1e305},
        // Open below: max x with x + y <= 10 and y <= 3 rises without end as y falls.
        {"RayTowardMinusTheLargestDouble",
         {{0, kHuge}, {-kHuge, 3}},
         {{{{0, 1}, {1, 1}}, QZ_OP_LEQ, 10}},
         {1, 0},
         true,
         NAN},
    };
}

class FloatLargestBoundTest : public ::testing::TestWithParam<LargestBoundCase> {};

TEST_P(FloatLargestBoundTest, EndsAtAFinitePointWithItsRowsAndNoSelfCheckFault) {
    const LargestBoundCase& c = GetParam();
    static std::vector<std::string>* errors = nullptr;
    for (const bool global : {false, true}) {
        for (const int seed : {0, 1, 2}) {
            SCOPED_TRACE(std::string(global ? "global" : "local search") + ", seed " + std::to_string(seed));
            std::vector<std::string> seen;
            errors = &seen;
            qz_set_exception_callback(
                [](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
                    if (errors) errors->push_back(std::to_string(code) + ": " + message);
                },
                nullptr);
            {
                FlatModel m;
                std::vector<int> x;
                for (const auto& [lo, hi] : c.bounds) x.push_back(m.floatVar(lo, hi));
                const auto linear = [&](const std::vector<Term>& terms) {
                    const int sum = m.make(QZ_OP_SUM);
                    for (const Term& t : terms)
                        qz_expr_add_operand(m.s, sum, m.make(QZ_OP_PROD, {m.dc(t.coefficient), x[t.column]}));
                    return sum;
                };
                for (const Row& r : c.rows) qz_add_constraint(m.s, m.make(r.sense, {linear(r.terms), m.dc(r.rhs)}));
                std::vector<Term> costTerms;
                for (size_t j = 0; j < c.cost.size(); ++j)
                    if (c.cost[j] != 0.0) costTerms.push_back({static_cast<int>(j), c.cost[j]});
                const int objective = linear(costTerms);
                qz_expr_add_operand(m.s, objective, m.dc(0.0));
                qz_add_objective(m.s, objective, c.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
                qz_close(m.s);
                qz_set_advanced_param(m.s, "global", global ? 1 : 0);
                qz_set_nb_threads(m.s, 1);
                qz_set_seed(m.s, seed);
                qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), 20000);
                qz_solve(m.s);
                const int status = qz_get_solution_status(m.s);
                ASSERT_TRUE(seen.empty()) << seen.front();
                ASSERT_TRUE(status == QZ_STATUS_FEASIBLE || status == QZ_STATUS_OPTIMAL) << "status " << status;
                std::vector<double> v;
                for (const int e : x) v.push_back(qz_expr_get_double_value(m.s, e));
                const double value = qz_expr_get_double_value(m.s, objective);
                ASSERT_TRUE(std::isfinite(value)) << "the objective is " << value;
                double magnitude = 0.0;
                for (size_t j = 0; j < v.size(); ++j) {
                    EXPECT_LE(std::fabs(v[j]), c.farthest) << "x" << j;
                    magnitude += std::fabs(c.cost[j] * v[j]);
                }
                EXPECT_NEAR(value, activity(costTerms, v), 1e-6 * (1.0 + magnitude));
                for (const Row& r : c.rows) {
                    // The search compares a row's sum relatively: a ray's
                    // point far out holds it to the rounding of its terms.
                    const double a = activity(r.terms, v);
                    double size = 0.0;
                    for (const Term& t : r.terms) size += std::fabs(t.coefficient * v[static_cast<size_t>(t.column)]);
                    const double slack = 2e-6 * (1.0 + std::fabs(r.rhs)) + 1e-9 * size;
                    if (r.sense != QZ_OP_GEQ) {
                        EXPECT_LE(a, r.rhs + slack);
                    }
                    if (r.sense != QZ_OP_LEQ) {
                        EXPECT_GE(a, r.rhs - slack);
                    }
                }
                if (std::isnan(c.optimum)) {
                    EXPECT_NE(status, QZ_STATUS_OPTIMAL) << "OPTIMAL on an unbounded model";
                } else if (global) {
                    EXPECT_EQ(status, QZ_STATUS_OPTIMAL);
                    EXPECT_NEAR(value, c.optimum, 1e-6 * (1.0 + std::fabs(c.optimum)));
                }
            }
            qz_set_exception_callback(nullptr, nullptr);
            errors = nullptr;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FloatLargestBoundTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<LargestBoundCase>& info) { return info.param.name; });

// A float decision open below starts at the finite value of its domain
// nearest 0, as one declared with an infinite end does: at minus the largest
// double every weighted term over it overflowed from the first evaluation.
TEST(FloatLargestBoundStartTest, OpenBelowStartsNearestZero) {
    struct Start {
        double lower, upper, expected;
    };
    const std::vector<Start> starts = {{-kHuge, kHuge, 0.0}, {-kHuge, 5.0, 0.0}, {-kHuge, -3.0, -3.0},
                                       {-kHuge, -kHuge, -kHuge}, {2.5, kHuge, 2.5}};
    for (const Start& s : starts) {
        FlatModel m;
        const int x = m.floatVar(s.lower, s.upper);
        qz_add_objective(m.s, m.make(QZ_OP_SUM, {m.make(QZ_OP_PROD, {m.dc(3.0), x}), m.dc(1.0)}),
                         QZ_OBJECTIVE_MINIMIZE);
        qz_close(m.s);
        EXPECT_EQ(qz_expr_get_double_value(m.s, x), s.expected) << "[" << s.lower << ", " << s.upper << "]";
    }
}

}  // namespace
}  // namespace tarvek
