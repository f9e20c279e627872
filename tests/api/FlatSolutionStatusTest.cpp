// The status and the objective values a solve leaves are those the solution
// computes again from the same decisions, and the search's own claim (checked
// by the final check) follows the same rule with the same bounds.
#include <cstdint>
#include <string>

#include "ApiTestSupport.h"

namespace tarvek {
namespace {

class FlatSolutionStatusTest : public ApiTest {
public:
    BSolver* s = qz_create_solver();
    ~FlatSolutionStatusTest() override { qz_delete_solver(s); }

    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    // Closes the model (when open) and solves it on one thread for a few
    // iterations, with the final check on unless asked; returns what the
    // final check wrote.
    std::string closeAndSolve(long long iterations = 200, bool finalCheck = true) {
        if (!qz_is_closed(s)) qz_close(s);
        qz_set_verbosity(s, 0);
        qz_set_nb_threads(s, 1);
        qz_set_advanced_param(s, "finalCheckEnabled", finalCheck ? 1 : 0);
        if (qz_nb_phases(s) == 0) qz_phase_set_iteration_limit(s, qz_add_phase(s), iterations);
        testing::internal::CaptureStderr();
        qz_solve(s);
        return testing::internal::GetCapturedStderr();
    }
    // Marks the solution changed without changing it.
    void recompute(int decision) { qz_expr_set_int_value(s, decision, qz_expr_get_int_value(s, decision)); }
};

// sum(x, 9223372036854775807) with x a float: the largest integer is a value,
// in the search as in the solution (the search used to read it as infinity
// and call the solution optimal).
TEST_F(FlatSolutionStatusTest, ARowWithLargeTermsMeetsItsRightHandSideWithinTheirRounding) {
    // 1000 x - 213.5 y == r (and <= r, >= r) at x = 213.5 t, y = 1000 t (1 + d)
    // - r / 213.5: the terms are near 2e6, the residual -2.135e6 d. Relative
    // to the terms a residual of 1e-12 of them is rounding and meets the
    // right-hand side, zero or small (the standard tolerance, absolute below
    // 1, would miss it); 1e-6 of them does not, whatever the form of the row.
    struct Case {
        QzOperator comparison;
        bool scalarForm;
        double d;
        double rhs;
        bool met;
    };
    const Case cases[] = {
        {QZ_OP_EQ, false, 1e-12, 0.0, true},  {QZ_OP_EQ, true, 1e-12, 0.0, true},    {QZ_OP_EQ, true, -1e-12, 0.0, true},
        {QZ_OP_EQ, false, 1e-6, 0.0, false},  {QZ_OP_EQ, true, 1e-6, 0.0, false},    {QZ_OP_GEQ, true, 1e-12, 0.0, true},
        {QZ_OP_LEQ, true, -1e-12, 0.0, true}, {QZ_OP_GEQ, true, 1e-6, 0.0, false},   {QZ_OP_LEQ, false, -1e-6, 0.0, false},
        {QZ_OP_EQ, false, 1e-12, 1e-4, true}, {QZ_OP_EQ, true, -1e-12, 1e-4, true},  {QZ_OP_GEQ, false, 1e-12, 1e-4, true},
        {QZ_OP_LEQ, true, -1e-12, 1e-4, true}, {QZ_OP_EQ, true, 1e-6, 1e-4, false},  {QZ_OP_LEQ, true, -1e-6, 1e-4, false},
        {QZ_OP_EQ, false, 1e-12, -0.5, true}, {QZ_OP_GEQ, false, 1e-6, -0.5, false},
    };
    for (const Case& c : cases) {
        qz_delete_solver(s);
        s = qz_create_solver();
        qz_set_verbosity(s, 0);
        auto dc = [&](double v) { return qz_create_double_constant(s, v); };
        const int x = make(QZ_OP_FLOAT, {dc(0.0), dc(1e7)});
        const int y = make(QZ_OP_FLOAT, {dc(0.0), dc(1e7)});
        const int row = c.scalarForm ? make(QZ_OP_SCALAR, {make(QZ_OP_ARRAY, {dc(1000.0), dc(-213.5)}), make(QZ_OP_ARRAY, {x, y})})
                                     : make(QZ_OP_SUM, {make(QZ_OP_PROD, {dc(1000.0), x}), make(QZ_OP_PROD, {dc(-213.5), y})});
        qz_add_constraint(s, make(c.comparison, {row, dc(c.rhs)}));
        qz_add_objective(s, x, QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
        const double t = 10.0;
        qz_expr_set_double_value(s, x, 213.5 * t);
        qz_expr_set_double_value(s, y, 1000.0 * t * (1.0 + c.d) - c.rhs / 213.5);
        EXPECT_EQ(qz_get_solution_status(s) != QZ_STATUS_INFEASIBLE, c.met)
            << "comparison " << c.comparison << (c.scalarForm ? " scalar" : " sum") << " d " << c.d << " rhs "
            << c.rhs;
    }
}

TEST_F(FlatSolutionStatusTest, AnIntegerRowIsMetExactlyHoweverLargeItsTerms) {
    // x + y == r over integers near 1e9: integer arithmetic has no rounding,
    // so a miss of 1 is a violation whatever the size of the terms, against
    // zero as against another right-hand side.
    for (const long long rhs : {0LL, 5LL}) {
        qz_delete_solver(s);
        s = qz_create_solver();
        qz_set_verbosity(s, 0);
        auto ic = [&](long long v) { return qz_create_int_constant(s, v); };
        const int x = make(QZ_OP_INT, {ic(-2000000000), ic(2000000000)});
        const int y = make(QZ_OP_INT, {ic(-2000000000), ic(2000000000)});
        qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_SUM, {x, y}), ic(rhs)}));
        qz_add_objective(s, x, QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
        qz_expr_set_int_value(s, x, 1000000000);
        qz_expr_set_int_value(s, y, -1000000000 + rhs + 1);
        EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_INFEASIBLE) << "rhs " << rhs;
        qz_expr_set_int_value(s, y, -1000000000 + rhs);
        EXPECT_NE(qz_get_solution_status(s), QZ_STATUS_INFEASIBLE) << "rhs " << rhs;
    }
}

TEST_F(FlatSolutionStatusTest, LargestIntegerIsAValueInADoubleSum) {
    const int x = make(QZ_OP_FLOAT, {qz_create_double_constant(s, 0), qz_create_double_constant(s, 1)});
    const int sum = make(QZ_OP_SUM, {x, qz_create_int_constant(s, INT64_MAX)});
    qz_add_objective(s, sum, QZ_OBJECTIVE_MAXIMIZE);
    EXPECT_EQ(closeAndSolve(), "");
    const QzSolutionStatus status = qz_get_solution_status(s);
    const double value = qz_expr_get_double_value(s, sum);
    EXPECT_EQ(value, 9223372036854775807.0 + qz_expr_get_double_value(s, x));
    qz_expr_set_double_value(s, x, qz_expr_get_double_value(s, x));
    EXPECT_EQ(qz_get_solution_status(s), status);
    EXPECT_EQ(qz_expr_get_double_value(s, sum), value);
    expectNoReport();
}

// A boolean that is both a constraint and the minimised objective can only
// be 1: its bound is 1 for the search and for the solution alike.
TEST_F(FlatSolutionStatusTest, ConstrainedBooleanObjectiveIsOptimalForBoth) {
    const int x = make(QZ_OP_BOOL);
    qz_add_constraint(s, x);
    qz_add_objective(s, x, QZ_OBJECTIVE_MINIMIZE);
    EXPECT_EQ(closeAndSolve(), "");
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    recompute(x);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    char text[1024];
    qz_param_to_string(s, text, sizeof text);
    EXPECT_NE(std::string(text).find("Obj 0: minimize, bound = 1\n"), std::string::npos) << text;
    expectNoReport();
}

// A phase that optimises the first of two objectives: the second, which the
// search need not evaluate for it, still decides the status.
TEST_F(FlatSolutionStatusTest, ObjectivesOutsideThePhaseStillDecideTheStatus) {
    const int x = make(QZ_OP_BOOL);
    const int y = make(QZ_OP_BOOL);
    qz_add_constraint(s, make(QZ_OP_LEQ, {make(QZ_OP_SUM, {x, y}), qz_create_int_constant(s, 1)}));
    qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
    qz_add_objective(s, y, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    const int p = qz_add_phase(s);
    qz_phase_set_optimized_objective(s, p, 0);
    qz_phase_set_iteration_limit(s, p, 200);
    EXPECT_EQ(closeAndSolve(), "");
    EXPECT_EQ(qz_expr_get_int_value(s, x), 1);
    EXPECT_EQ(qz_expr_get_int_value(s, y), 0);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    recompute(x);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    expectNoReport();
}

// b <= at(...) narrows the access to [0, 0], and the comparison must stay a
// constraint: it used to be taken for a mere bound on b and dropped, so the
// search called an infeasible solution optimal. An access into a constant
// array and one into a list of one value.
TEST_F(FlatSolutionStatusTest, AComparisonThatSqueezesAnAccessStaysAConstraint) {
    struct Case {
        const char* name;
        int (*access)(FlatSolutionStatusTest&);
    };
    const Case cases[] = {
        {"constant array", [](FlatSolutionStatusTest& t) {
             const int i = t.make(QZ_OP_INT, {qz_create_int_constant(t.s, 0), qz_create_int_constant(t.s, 1)});
             const int values = t.make(QZ_OP_ARRAY, {qz_create_int_constant(t.s, -1), qz_create_int_constant(t.s, 0)});
             return t.make(QZ_OP_AT, {values, i});
         }},
        {"list", [](FlatSolutionStatusTest& t) {
             const int list = t.make(QZ_OP_LIST, {qz_create_int_constant(t.s, 1)});
             return t.make(QZ_OP_AT, {list, qz_create_int_constant(t.s, 0)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qz_delete_solver(s);
        s = qz_create_solver();
        const int b = make(QZ_OP_BOOL);
        const int access = c.access(*this);
        qz_add_constraint(s, make(QZ_OP_LEQ, {b, access}));
        qz_add_objective(s, b, QZ_OBJECTIVE_MINIMIZE);
        EXPECT_EQ(closeAndSolve(), "");
        EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
        EXPECT_EQ(qz_expr_get_int_value(s, access), 0);
        expectNoReport();
    }
}

// No two neighbours of a path of 20 booleans both 1, their count maximised:
// the best is 10, but the bounds found at close (at most 20) do not prove it,
// so it is feasible. A bound set between two solves decides the status at
// once and stops the next search as soon as it is reached.
TEST_F(FlatSolutionStatusTest, AnObjectiveBoundSetBetweenSolvesReachesBoth) {
    const int count = make(QZ_OP_SUM);
    const int one = qz_create_int_constant(s, 1);
    int first = -1;
    int previous = -1;
    for (int i = 0; i < 20; ++i) {
        const int b = make(QZ_OP_BOOL);
        if (i == 0) first = b;
        if (previous >= 0) qz_add_constraint(s, make(QZ_OP_LEQ, {make(QZ_OP_SUM, {previous, b}), one}));
        qz_expr_add_operand(s, count, b);
        previous = b;
    }
    qz_add_objective(s, count, QZ_OBJECTIVE_MAXIMIZE);
    EXPECT_EQ(closeAndSolve(5000), "");
    ASSERT_EQ(qz_expr_get_int_value(s, count), 10);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_FEASIBLE);
    EXPECT_EQ(qz_stats_get_nb_iterations(s, 0), 5000);

    qz_set_int_objective_bound(s, 0, 10);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    testing::internal::CaptureStderr();
    qz_solve(s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    EXPECT_LT(qz_stats_get_nb_iterations(s, 0), 5000);
    recompute(first);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    expectNoReport();
}

}  // namespace
}  // namespace tarvek
