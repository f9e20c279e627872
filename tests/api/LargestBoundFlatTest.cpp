// Decisions whose missing bound a user states as the largest number the
// flat interface takes: float(-DBL_MAX, DBL_MAX), one side DBL_MAX, or
// int(LLONG_MIN + 1, LLONG_MAX). Such a side is no bound, so a ray along it
// leaves the model unbounded: with "global" on the solve must end FEASIBLE
// at a finite point that meets its rows, never OPTIMAL (the bound taken as
// finite puts an optimum at the end of the ray) and never INCONSISTENT.
// Bounded twins of a few cases check that the same models are proved
// optimal once the ray is cut. Iteration limits only.

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "api/qzapi.h"

namespace tarvek {
namespace {

constexpr double kMax = DBL_MAX;

// A side of a decision's domain: a number, or the largest one the
// interface takes on that side.
struct Side {
    enum Kind { Finite, Largest } kind = Finite;
    double value = 0.0;
};
constexpr Side at(double v) { return {Side::Finite, v}; }
constexpr Side largest() { return {Side::Largest, 0.0}; }

struct Decision {
    enum Kind { Float, Int } kind = Float;
    Side lower, upper;
};

struct Row {
    std::vector<std::pair<int, double>> terms;
    int op = QZ_OP_LEQ;  // QZ_OP_LEQ, QZ_OP_GEQ or QZ_OP_EQ
    double rhs = 0.0;
};

struct Case {
    std::string name;
    std::vector<Decision> decisions;
    std::vector<Row> rows;
    std::vector<std::pair<int, double>> objective;
    bool maximise = false;
    // The optimum of a bounded case, NAN for an unbounded one.
    double optimum = NAN;
};

struct Answer {
    int status = -1;
    double objective = NAN;
    std::vector<double> x;
    std::vector<std::string> errors;
};

std::vector<std::string>* errorSink = nullptr;

Answer solve(const Case& c) {
    Answer out;
    errorSink = &out.errors;
    qz_set_exception_callback(
        [](QzErrorCode code, const char* message, const char*, const char*, int, void*) {
            if (errorSink) errorSink->push_back(std::to_string(code) + ": " + message);
        },
        nullptr);
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    std::vector<int> x;
    for (const Decision& d : c.decisions) {
        int e = 0;
        if (d.kind == Decision::Int) {
            e = qz_create_expression(s, QZ_OP_INT);
            qz_expr_add_operand(s, e, qz_create_int_constant(s, d.lower.kind == Side::Largest
                                                                    ? LLONG_MIN + 1
                                                                    : static_cast<long long>(d.lower.value)));
            qz_expr_add_operand(s, e, qz_create_int_constant(s, d.upper.kind == Side::Largest
                                                                    ? LLONG_MAX
                                                                    : static_cast<long long>(d.upper.value)));
        } else {
            e = qz_create_expression(s, QZ_OP_FLOAT);
            qz_expr_add_operand(s, e, qz_create_double_constant(s, d.lower.kind == Side::Largest ? -kMax : d.lower.value));
            qz_expr_add_operand(s, e, qz_create_double_constant(s, d.upper.kind == Side::Largest ? kMax : d.upper.value));
        }
        x.push_back(e);
    }
    const auto linear = [&](const std::vector<std::pair<int, double>>& terms) {
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        for (const auto& [j, a] : terms) {
            const int t = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, t, qz_create_double_constant(s, a));
            qz_expr_add_operand(s, t, x[static_cast<size_t>(j)]);
            qz_expr_add_operand(s, sum, t);
        }
        return sum;
    };
    for (const Row& r : c.rows) {
        const int e = qz_create_expression(s, static_cast<QzOperator>(r.op));
        qz_expr_add_operand(s, e, linear(r.terms));
        qz_expr_add_operand(s, e, qz_create_double_constant(s, r.rhs));
        qz_add_constraint(s, e);
    }
    const int objective = linear(c.objective);
    qz_expr_add_operand(s, objective, qz_create_double_constant(s, 0.0));
    qz_add_objective(s, objective, c.maximise ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, 0);
    qz_phase_set_iteration_limit(s, qz_add_phase(s), 100000);
    qz_solve(s);
    out.status = qz_get_solution_status(s);
    if (out.status == QZ_STATUS_FEASIBLE || out.status == QZ_STATUS_OPTIMAL) {
        out.objective = qz_expr_get_double_value(s, objective);
        for (size_t j = 0; j < x.size(); ++j)
            out.x.push_back(c.decisions[j].kind == Decision::Float
                                ? qz_expr_get_double_value(s, x[j])
                                : static_cast<double>(qz_expr_get_int_value(s, x[j])));
    }
    qz_delete_solver(s);
    qz_set_exception_callback(nullptr, nullptr);
    errorSink = nullptr;
    return out;
}

// The first row the point breaks beyond 1e-6 (relative to its terms), or "".
std::string broken(const Case& c, const std::vector<double>& x) {
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const Row& r = c.rows[i];
        double lhs = 0.0, size = std::fabs(r.rhs);
        for (const auto& [j, a] : r.terms) {
            lhs += a * x[static_cast<size_t>(j)];
            size += std::fabs(a * x[static_cast<size_t>(j)]);
        }
        const double slack = 1e-6 * (1.0 + size);
        const bool holds = r.op == QZ_OP_LEQ ? lhs <= r.rhs + slack
                           : r.op == QZ_OP_GEQ ? lhs >= r.rhs - slack
                                               : std::fabs(lhs - r.rhs) <= slack;
        if (!holds) return "row " + std::to_string(i) + " at " + std::to_string(lhs);
    }
    for (size_t j = 0; j < c.decisions.size(); ++j) {
        const Decision& d = c.decisions[j];
        if (d.lower.kind == Side::Finite && x[j] < d.lower.value - 1e-6) return "the lower bound of x" + std::to_string(j);
        if (d.upper.kind == Side::Finite && x[j] > d.upper.value + 1e-6) return "the upper bound of x" + std::to_string(j);
    }
    return "";
}

const Decision kFree{Decision::Float, largest(), largest()};
const Decision kUp{Decision::Float, at(0), largest()};
const Decision kDown{Decision::Float, largest(), at(0)};
const Decision kIntFree{Decision::Int, largest(), largest()};
const Decision kIntUp{Decision::Int, at(0), largest()};
const Decision kIntDown{Decision::Int, largest(), at(0)};
Decision floatIn(double lo, double up) { return {Decision::Float, at(lo), at(up)}; }
Decision intIn(double lo, double up) { return {Decision::Int, at(lo), at(up)}; }

std::vector<Case> cases() {
    return {
        // A ray through an equality: y moves with x, and only y has a cost.
        {"EqualityToFree", {kUp, kFree, intIn(0, 6)}, {{{{0, 1}, {1, -1}}, QZ_OP_EQ, 0}, {{{2, 1}, {0, -1}}, QZ_OP_LEQ, 3}},
         {{1, 0.45}, {2, 1}}, true},
        {"EqualityBothFree", {kFree, kFree, intIn(0, 4)}, {{{{0, 1}, {1, -2}}, QZ_OP_EQ, 1}, {{{2, 1}}, QZ_OP_LEQ, 3}},
         {{1, -1}, {2, 1}}, false},
        {"EqualityThroughDown", {kDown, kFree, intIn(-3, 3)}, {{{{0, 1}, {1, 1}, {2, 1}}, QZ_OP_EQ, 2}},
         {{1, -3}, {2, 1}}, false},
        // A ray that loosens an inequality.
        {"UpperSideLargest", {kUp, intIn(0, 3)}, {{{{0, 1}, {1, -1}}, QZ_OP_GEQ, 1}}, {{0, -1}, {1, -1}}, false},
        {"LowerSideLargest", {kDown, intIn(0, 3)}, {{{{0, 1}, {1, 2}}, QZ_OP_LEQ, 4}}, {{0, 2}, {1, 1}}, false},
        {"BothSidesLargest", {kFree, floatIn(-1, 1)}, {{{{0, 1}, {1, 1}}, QZ_OP_GEQ, -5}}, {{0, 1}, {1, 1}}, true},
        {"FreeInNoRow", {kFree, intIn(0, 5)}, {{{{1, 1}}, QZ_OP_LEQ, 2}}, {{0, 1}, {1, 2}}, true},
        // The two-column ray of min -x - y, x - y >= 1, with the continuous side at DBL_MAX.
        {"TwoColumnRay", {kUp, intIn(-10, 3)}, {{{{0, 1}, {1, -1}}, QZ_OP_GEQ, 1}}, {{0, -1}, {1, -1}}, false},
        // Integers whose missing bounds are the integer infinities.
        {"IntegerUp", {kIntUp, intIn(0, 3)}, {{{{0, 1}, {1, -1}}, QZ_OP_GEQ, 0}}, {{0, 1}, {1, 1}}, true},
        {"IntegerDown", {kIntDown, floatIn(0, 2)}, {{{{0, 2}, {1, 1}}, QZ_OP_LEQ, 3}}, {{0, 1}, {1, 1}}, false},
        {"IntegerFreeThroughEquality", {kIntFree, kFree, intIn(0, 2)},
         {{{{0, 1}, {1, -1}, {2, 1}}, QZ_OP_EQ, 0}}, {{1, 1}, {2, -1}}, true},
        {"IntegerFreeToFloatUp", {kIntFree, kUp}, {{{{0, 1}, {1, -1}}, QZ_OP_EQ, 0}}, {{1, 2}}, true},
        // The same shapes with the ray cut: proved at their optimum.
        {"EqualityToFreeCut", {kUp, kFree, intIn(0, 6)},
         {{{{0, 1}, {1, -1}}, QZ_OP_EQ, 0}, {{{2, 1}, {0, -1}}, QZ_OP_LEQ, 3}, {{{0, 1}}, QZ_OP_LEQ, 4}},
         {{1, 0.45}, {2, 1}}, true, 0.45 * 4 + 6},
        {"UpperSideLargestCut", {kUp, intIn(0, 3)}, {{{{0, 1}, {1, -1}}, QZ_OP_GEQ, 1}, {{{0, 1}}, QZ_OP_LEQ, 10}},
         {{0, -1}, {1, -1}}, false, -13},
        {"IntegerFreeToFloatUpCut", {kIntFree, kUp}, {{{{0, 1}, {1, -1}}, QZ_OP_EQ, 0}, {{{0, 2}}, QZ_OP_LEQ, 7}},
         {{1, 2}}, true, 6},
    };
}

// Printed by name in a failure, not as the bytes of the case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LargestBoundFlatTest : public ::testing::TestWithParam<Case> {};

TEST_P(LargestBoundFlatTest, LargestNumberIsNoBound) {
    const Case& c = GetParam();
    const Answer a = solve(c);
    ASSERT_TRUE(a.errors.empty()) << a.errors.front();
    ASSERT_TRUE(a.status == QZ_STATUS_FEASIBLE || a.status == QZ_STATUS_OPTIMAL) << "status " << a.status;
    std::string values;
    for (const double v : a.x) values += " " + std::to_string(v);
    ASSERT_TRUE(std::isfinite(a.objective)) << "objective " << a.objective;
    // Not at the largest double either: a search that took it for a bound
    // carried the ray's decision there.
    for (const double v : a.x) ASSERT_TRUE(std::fabs(v) < kMax) << "status " << a.status << ", x" << values;
    EXPECT_EQ(broken(c, a.x), "") << "x" << values;
    if (std::isnan(c.optimum)) {
        EXPECT_EQ(a.status, QZ_STATUS_FEASIBLE) << "an unbounded model ended OPTIMAL at " << a.objective << ", x"
                                                << values;
    } else {
        EXPECT_EQ(a.status, QZ_STATUS_OPTIMAL);
        EXPECT_NEAR(a.objective, c.optimum, 1e-6 * (1.0 + std::fabs(c.optimum)));
    }
}

INSTANTIATE_TEST_SUITE_P(Rays, LargestBoundFlatTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace tarvek
