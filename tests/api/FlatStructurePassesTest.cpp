// What the structure passes at close change for a caller of the flat
// interface: merged decisions, decisions defined by their bounds or by an
// equality, lists found inconsistent; read through statuses, solution values
// and the kernel statistics printed at verbosity 17.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ApiTestSupport.h"

namespace tarvek {
namespace {

class FlatStructurePassesTest : public ApiTest, public FlatModel {
protected:
    double value(int e) { return qz_expr_get_double_value(s, e); }
    void close() {
        qz_close(s);
        qz_set_nb_threads(s, 1);
    }
    void limitIterations(long long limit) {
        if (qz_nb_phases(s) == 0) qz_add_phase(s);
        qz_phase_set_iteration_limit(s, 0, limit);
    }
    // Solves at verbosity 17 and returns the printed text.
    std::string solveVerbose() {
        qz_set_verbosity(s, 17);
        std::string out = captured([this] { qz_solve(s); });
        qz_set_verbosity(s, 0);
        return out;
    }
    // The status of the solution as the model itself computes it: writing a
    // decision's own value back makes the solver check every constraint.
    QzSolutionStatus modelStatus(int decision) {
        qz_expr_set_double_value(s, decision, value(decision));
        return qz_get_solution_status(s);
    }
    static bool prints(const std::string& out, const std::string& line) {
        return out.find("\n  " + line + "\n") != std::string::npos;
    }
};

// x == y over [0, 10] and [5, 20]: one decision node, both in [5, 10].
TEST_F(FlatStructurePassesTest, TwinIntegersShareOneDecisionNode) {
    const int x = intVar(0, 10);
    const int y = intVar(5, 20);
    qz_add_constraint(s, make(QZ_OP_EQ, {x, y}));
    qz_add_objective(s, make(QZ_OP_SUM, {x, make(QZ_OP_PROD, {ic(3), y})}), QZ_OBJECTIVE_MINIMIZE);
    close();
    for (int seed : {1, 2, 3}) {
        qz_set_seed(s, seed);
        limitIterations(20);
        const std::string out = solveVerbose();
        expectNoReport();
        EXPECT_TRUE(prints(out, "variables=1")) << out;
        EXPECT_TRUE(prints(out, "constraints=0")) << out;
        const long long vx = qz_expr_get_int_value(s, x);
        EXPECT_EQ(vx, qz_expr_get_int_value(s, y));
        EXPECT_GE(vx, 5);
        EXPECT_LE(vx, 10);
    }
    limitIterations(1000);
    qz_solve(s);
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    EXPECT_EQ(qz_expr_get_int_value(s, x), 5);
}

// A float x wanted larger and bounded only by x <= y + 3 and x <= 2z is
// min(100, y + 3, 2z): no constraint is left, whatever point the search
// stops at.
TEST_F(FlatStructurePassesTest, ADecisionWantedLargerIsTheMinimumOfItsBounds) {
    const int x = floatVar(0, 100);
    const int y = intVar(0, 10);
    const int z = intVar(0, 10);
    qz_add_constraint(s, make(QZ_OP_LEQ, {x, make(QZ_OP_SUM, {y, ic(3)})}));
    qz_add_constraint(s, make(QZ_OP_LEQ, {x, make(QZ_OP_PROD, {ic(2), z})}));
    qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
    close();
    for (long long iterations : {1LL, 3LL, 10LL, 1000LL}) {
        SCOPED_TRACE(iterations);
        qz_set_seed(s, static_cast<int>(iterations));
        limitIterations(iterations);
        const std::string out = solveVerbose();
        expectNoReport();
        EXPECT_TRUE(prints(out, "constraints=0")) << out;
        const double expected = std::min({100.0, static_cast<double>(qz_expr_get_int_value(s, y) + 3),
                                          2.0 * static_cast<double>(qz_expr_get_int_value(s, z))});
        EXPECT_DOUBLE_EQ(value(x), expected);
        EXPECT_NE(modelStatus(x), QZ_STATUS_INFEASIBLE);
    }
}

// x + 2y == 10 over floats: x becomes 10 - 2y and the equality leaves the
// graph; every solution satisfies it.
TEST_F(FlatStructurePassesTest, AFloatFixedByAnEqualityIsItsSolvedForm) {
    const int x = floatVar(0, 10);
    const int y = floatVar(0, 10);
    qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_SUM, {x, make(QZ_OP_PROD, {ic(2), y})}), ic(10)}));
    qz_add_objective(s, make(QZ_OP_SUM, {x, make(QZ_OP_PROD, {dc(0.5), y})}), QZ_OBJECTIVE_MAXIMIZE);
    close();
    for (long long iterations : {1LL, 10LL, 1000LL}) {
        SCOPED_TRACE(iterations);
        limitIterations(iterations);
        const std::string out = solveVerbose();
        expectNoReport();
        EXPECT_TRUE(prints(out, "constraints=0")) << out;
        EXPECT_TRUE(prints(out, "variables=1")) << out;
        EXPECT_NEAR(value(x) + 2 * value(y), 10, 1e-9);
        EXPECT_GE(value(x), 0);
        EXPECT_LE(value(x), 10);
        EXPECT_NE(modelStatus(y), QZ_STATUS_INFEASIBLE);
    }
}

// Value 2 cannot be at positions 0 and 1 of one list.
TEST_F(FlatStructurePassesTest, OneValueAtTwoPositionsOfAListIsInconsistent) {
    const int list = make(QZ_OP_LIST, {ic(5)});
    qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_AT, {list, ic(0)}), ic(2)}));
    qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_AT, {list, ic(1)}), ic(2)}));
    qz_add_objective(s, make(QZ_OP_COUNT, {list}), QZ_OBJECTIVE_MAXIMIZE);
    close();
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_INCONSISTENT);
}

// Facts about a value outside the list's domain (0 .. 4): never read or
// written in the position table. indexOf of such a value is -1, which tells
// nothing; a fact that puts it in the list contradicts the list.
TEST_F(FlatStructurePassesTest, FactsAboutValuesOutsideTheListDomain) {
    struct Case {
        const char* name;
        QzOperator access;
        long long argument;
        long long value;
        QzSolutionStatus status;
    };
    const std::vector<Case> cases = {
        {"indexOf(L, 9) == -1", QZ_OP_INDEXOF, 9, -1, QZ_STATUS_FEASIBLE},
        {"indexOf(L, 9) == 2", QZ_OP_INDEXOF, 9, 2, QZ_STATUS_INCONSISTENT},
        {"indexOf(L, -3) == -1", QZ_OP_INDEXOF, -3, -1, QZ_STATUS_FEASIBLE},
        {"at(L, 0) == 7", QZ_OP_AT, 0, 7, QZ_STATUS_INCONSISTENT},
        {"at(L, 9) == -1", QZ_OP_AT, 9, -1, QZ_STATUS_FEASIBLE},
        {"at(L, -1) == 3", QZ_OP_AT, -1, 3, QZ_STATUS_INCONSISTENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlatModel m;
        const int list = m.make(QZ_OP_LIST, {m.ic(5)});
        const int fact = m.make(c.access, {list, m.ic(c.argument)});
        qz_add_constraint(m.s, m.make(QZ_OP_EQ, {fact, m.ic(c.value)}));
        qz_add_objective(m.s, m.make(QZ_OP_COUNT, {list}), QZ_OBJECTIVE_MAXIMIZE);
        qz_close(m.s);
        expectNoReport();
        const QzSolutionStatus status = qz_get_solution_status(m.s);
        if (c.status == QZ_STATUS_INCONSISTENT) EXPECT_EQ(status, QZ_STATUS_INCONSISTENT);
        else EXPECT_NE(status, QZ_STATUS_INCONSISTENT);
    }
}

// 100 copies of the direction model: each x_i is min(100, y_i + 3, 2 z_i),
// so the search only raises y_i and z_i, and reaches the bound 1,300.
TEST_F(FlatStructurePassesTest, ManyDecisionsWantedLargerReachTheirOptimum) {
    const int total = qz_create_expression(s, QZ_OP_SUM);
    for (int i = 0; i < 100; ++i) {
        const int x = floatVar(0, 100);
        const int y = intVar(0, 10);
        const int z = intVar(0, 10);
        qz_add_constraint(s, make(QZ_OP_LEQ, {x, make(QZ_OP_SUM, {y, ic(3)})}));
        qz_add_constraint(s, make(QZ_OP_LEQ, {x, make(QZ_OP_PROD, {ic(2), z})}));
        qz_expr_add_operand(s, total, x);
    }
    qz_add_objective(s, total, QZ_OBJECTIVE_MAXIMIZE);
    close();
    qz_set_seed(s, 7);
    limitIterations(200000);
    qz_solve(s);
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL);
    EXPECT_DOUBLE_EQ(value(total), 1300);
}

}  // namespace
}  // namespace tarvek
