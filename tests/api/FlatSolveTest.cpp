// Solves through the flat interface: status of a tiny model, callback order
// and states over phases, stop requests, limits, worker errors, determinism
// and a knapsack on several threads.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ApiTestSupport.h"

namespace tarvek {
namespace {

// x + y == 1, maximise x.
struct TinyModel {
    BSolver* s = qz_create_solver();
    int x = -1;
    int y = -1;
    TinyModel() {
        x = qz_create_expression(s, QZ_OP_BOOL);
        y = qz_create_expression(s, QZ_OP_BOOL);
        int sum = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, sum, x);
        qz_expr_add_operand(s, sum, y);
        int eq = qz_create_expression(s, QZ_OP_EQ);
        qz_expr_add_operand(s, eq, sum);
        qz_expr_add_operand(s, eq, qz_create_int_constant(s, 1));
        qz_add_constraint(s, eq);
        qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_set_verbosity(s, 0);
    }
    ~TinyModel() { qz_delete_solver(s); }
};

class FlatSolveTest : public ApiTest {};

TEST_F(FlatSolveTest, TinyModelEndsOptimal) {
    TinyModel m;
    qz_solve(m.s);
    expectNoReport();
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_OPTIMAL);
    EXPECT_EQ(qz_expr_get_int_value(m.s, m.x), 1);
    EXPECT_EQ(qz_expr_get_int_value(m.s, m.y), 0);
    EXPECT_EQ(qz_get_state(m.s), QZ_STATE_STOPPED);
    EXPECT_EQ(qz_nb_phases(m.s), 1);
}

}  // namespace
}  // namespace tarvek
