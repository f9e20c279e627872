// What the bound inference at close changes for a caller of the flat
// interface: statuses that reach inferred objective bounds, decisions whose
// bounds come from comparisons, and the kernel graph the search gets.
#include <cmath>
#include <string>

#include "ApiTestSupport.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/TransformedModel.h"

namespace tarvek {
namespace {

class FlatBoundInferenceTest : public ApiTest, public FlatModel {
protected:
    const DagFixedFields& graph() { return s->model().transformedModel()->graph; }
    uint32_t node(int e) {
        return static_cast<uint32_t>(s->model().transformedModel()->nodeOfExpression[static_cast<uint32_t>(e)]);
    }
};

// The sum of three booleans is at most 3: setting them all to 1 reaches the
// bound. Without preprocessing the bound is unknown.
TEST_F(FlatBoundInferenceTest, ASumAtItsInferredMaximumIsOptimal) {
    for (const bool preprocessing : {true, false}) {
        SCOPED_TRACE(preprocessing ? "preprocessing" : "no preprocessing");
        BSolver* solver = qz_create_solver();
        qz_set_verbosity(solver, 0);
        qz_set_advanced_param(solver, "preprocessingEnabled", preprocessing ? 1 : 0);
        const int b1 = qz_create_expression(solver, QZ_OP_BOOL);
        const int b2 = qz_create_expression(solver, QZ_OP_BOOL);
        const int b3 = qz_create_expression(solver, QZ_OP_BOOL);
        const int total = qz_create_expression(solver, QZ_OP_SUM);
        for (int b : {b1, b2, b3}) qz_expr_add_operand(solver, total, b);
        qz_add_objective(solver, total, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(solver);
        for (int b : {b1, b2, b3}) qz_expr_set_int_value(solver, b, 1);
        EXPECT_EQ(qz_get_solution_status(solver), preprocessing ? QZ_STATUS_OPTIMAL : QZ_STATUS_FEASIBLE);
        qz_expr_set_int_value(solver, b2, 0);
        EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_FEASIBLE);
        if (preprocessing) {
            qz_solve(solver);  // ends once the bound is reached
            EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_OPTIMAL);
            EXPECT_EQ(qz_expr_get_int_value(solver, total), 3);
        }
        qz_delete_solver(solver);
        expectNoReport();
    }
}

// x + y == 5 with y in [0, 3] leaves x in [2, 5]: x = 5 is optimal and the
// gap line shows the inferred bound.
TEST_F(FlatBoundInferenceTest, ABoundInferredFromAnEqualityIsTheGapBound) {
    const int x = intVar(0, 10);
    const int y = intVar(0, 3);
    qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_SUM, {x, y}), ic(5)}));
    qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    qz_set_verbosity(s, 1);
    qz_set_advanced_param(s, "printGap", 1);
    const std::string out = captured([&] { qz_solve(s); });
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    EXPECT_EQ(qz_expr_get_int_value(s, x), 5);
    EXPECT_NE(out.find("Upper bound      :  ub = 5 (gap < 0.01%)"), std::string::npos) << out;
}

// x <= 4 only bounds x: no constraint is left, the decision node carries
// [0, 4], and the search stops at 4.
TEST_F(FlatBoundInferenceTest, AComparisonThatBoundsADecisionBecomesItsBounds) {
    const int x = intVar(0, 10);
    qz_add_constraint(s, make(QZ_OP_LEQ, {x, ic(4)}));
    qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    EXPECT_EQ(graph().lowerBound[node(x)], 0);
    EXPECT_EQ(graph().upperBound[node(x)], 4);
    qz_set_verbosity(s, 17);
    const std::string out = captured([&] { qz_solve(s); });
    expectNoReport();
    EXPECT_NE(out.find("\n  constraints=0\n"), std::string::npos) << out;
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    EXPECT_EQ(qz_expr_get_int_value(s, x), 4);
}

// A decision whose bounds close becomes a constant and leaves the search;
// the solution still gives it its value.
TEST_F(FlatBoundInferenceTest, ADecisionFixedByTheConstraintsBecomesAConstant) {
    const int x = intVar(0, 10);
    const int y = intVar(0, 10);
    qz_add_constraint(s, make(QZ_OP_GEQ, {x, ic(7)}));
    qz_add_constraint(s, make(QZ_OP_LEQ, {x, ic(7)}));
    qz_add_objective(s, make(QZ_OP_SUM, {x, y}), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(s);
    // x is folded into the sum's constant term: it has no node of its own.
    EXPECT_EQ(s->model().transformedModel()->nodeOfExpression[static_cast<uint32_t>(x)], -1);
    const auto& eliminated = s->model().transformedModel()->eliminatedDecisions;
    ASSERT_EQ(eliminated.size(), 1u);
    EXPECT_EQ(eliminated[0].decision, static_cast<uint32_t>(x));
    EXPECT_EQ(eliminated[0].value, 7);
    EXPECT_EQ(graph().decisionClasses.count(-1), 1);
    qz_solve(s);
    expectNoReport();
    EXPECT_EQ(qz_expr_get_int_value(s, x), 7);
    EXPECT_EQ(qz_expr_get_int_value(s, y), 10);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
}

// x * x * 0 <= 5 with x unbounded: the product is 0 whatever x is, and
// nothing about x follows from it; the model is not inconsistent.
TEST_F(FlatBoundInferenceTest, AProductWithAZeroFactorNarrowsNothing) {
    const int x = make(QZ_OP_INT, {ic(kIntMinusInfinity), ic(kIntPlusInfinity)});
    qz_add_constraint(s, make(QZ_OP_LEQ, {make(QZ_OP_PROD, {x, x, ic(0)}), ic(5)}));
    qz_add_objective(s, x, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    expectNoReport();
    EXPECT_NE(qz_get_solution_status(s), QZ_STATUS_INCONSISTENT);
    EXPECT_TRUE(s->model().transformedModel()->emptiedExpressions.empty());
}

// An overflowing constant sum is not an infinite constant: the model's
// integer arithmetic wraps, and the graph keeps the sum.
TEST_F(FlatBoundInferenceTest, ASumThatSaturatesIsNotFixed) {
    const long long big = kIntPlusInfinity - 1;
    const int x = intVar(0, 5);
    const int sum = make(QZ_OP_SUM, {x, ic(big), ic(big)});
    qz_add_objective(s, sum, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    EXPECT_NE(graph().kind[node(sum)], kindConstant);
    EXPECT_EQ(qz_expr_get_int_value(s, sum), static_cast<long long>(uint64_t(big) * 2));
}

// An expression that cannot be evaluated (a rounding beyond the 64-bit
// range) makes the model inconsistent only when a constraint or an
// objective reads it: unused, it changes nothing and the objective is
// searched; used, the model is inconsistent as before.
TEST_F(FlatBoundInferenceTest, AnUnevaluableExpressionMattersOnlyWhereItIsUsed) {
    for (const bool used : {false, true}) {
        SCOPED_TRACE(used ? "used" : "unused");
        BSolver* solver = qz_create_solver();
        qz_set_verbosity(solver, 0);
        const int x = qz_create_expression(solver, QZ_OP_BOOL);
        const int ceiling = qz_create_expression(solver, QZ_OP_CEIL);
        qz_expr_add_operand(solver, ceiling, qz_create_double_constant(solver, 1.7976931348623157e308));
        if (used) {
            const int positive = qz_create_expression(solver, QZ_OP_GEQ);
            qz_expr_add_operand(solver, positive, ceiling);
            qz_expr_add_operand(solver, positive, qz_create_int_constant(solver, 0));
            qz_add_constraint(solver, positive);
        }
        qz_add_objective(solver, x, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(solver);
        qz_phase_set_iteration_limit(solver, qz_add_phase(solver), 1000);
        qz_solve(solver);
        expectNoReport();
        if (used) {
            EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_INCONSISTENT);
        } else {
            EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_OPTIMAL);
            EXPECT_EQ(qz_expr_get_int_value(solver, x), 1);
        }
        expectNoReport();
        qz_delete_solver(solver);
    }
}

// floor(x) >= 0 with x a float up to 9.3e18: the comparison becomes a bound
// of x, and the search, maximising x, went to 2^63 where the floor is no
// 64-bit integer; the solve ended well and every status read then failed.
// Every rounding that must be defined keeps its operand where it fits.
TEST_F(FlatBoundInferenceTest, ARequiredRoundingKeepsItsOperandInTheIntegerRange) {
    for (const QzOperator op : {QZ_OP_FLOOR, QZ_OP_CEIL, QZ_OP_ROUND}) {
        for (const QzObjectiveDirection direction : {QZ_OBJECTIVE_MAXIMIZE, QZ_OBJECTIVE_MINIMIZE}) {
            SCOPED_TRACE(std::to_string(op) + " " + std::to_string(direction));
            BSolver* solver = qz_create_solver();
            qz_set_verbosity(solver, 0);
            const int x = qz_create_expression(solver, QZ_OP_FLOAT);
            qz_expr_add_operand(solver, x, qz_create_double_constant(solver, -9.4e18));
            qz_expr_add_operand(solver, x, qz_create_double_constant(solver, 9.3e18));
            const int rounded = qz_create_expression(solver, op);
            qz_expr_add_operand(solver, rounded, x);
            // A bound on the far side, as floor(x) >= 0 in the program that
            // found it.
            const bool up = direction == QZ_OBJECTIVE_MAXIMIZE;
            const int far = qz_create_expression(solver, up ? QZ_OP_GEQ : QZ_OP_LEQ);
            qz_expr_add_operand(solver, far, rounded);
            qz_expr_add_operand(solver, far, qz_create_int_constant(solver, up ? -(1LL << 62) : (1LL << 62)));
            qz_add_constraint(solver, far);
            qz_add_objective(solver, x, direction);
            qz_close(solver);
            qz_phase_set_iteration_limit(solver, qz_add_phase(solver), 20000);
            qz_solve(solver);
            expectNoReport();
            const int status = qz_get_solution_status(solver);
            expectNoReport();
            EXPECT_TRUE(status == QZ_STATUS_FEASIBLE || status == QZ_STATUS_OPTIMAL) << status;
            const double v = qz_expr_get_double_value(solver, x);
            EXPECT_LT(v, 9223372036854775808.0);
            EXPECT_GT(v, -9223372036854775808.0);
            // The search went to the end of what remains.
            EXPECT_GT(std::abs(v), 9.2e18);
            qz_expr_get_int_value(solver, rounded);
            expectNoReport();
            qz_delete_solver(solver);
        }
    }
}

}  // namespace
}  // namespace tarvek
