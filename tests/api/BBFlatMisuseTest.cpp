// Every check of the black-box flat functions outside a solve, in order: the
// report (code, message, file, function, line, user data) and the neutral
// value; the model rules of operands and of the close.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BBApiTestSupport.h"
#include "api/qzbbapi.h"

namespace tarvekblackbox {
namespace {

double sumOfArguments(BBSolver* s, BBExternalBuffer* b, void*) {
    double sum = 0.0;
    for (int i = 0; i < qzbb_buffer_size(s, b); ++i) {
        sum += qzbb_buffer_is_double(s, b, i) ? qzbb_buffer_get_double_value(s, b, i)
                                              : static_cast<double>(qzbb_buffer_get_int_value(s, b, i));
    }
    return sum;
}

// A fresh open model, the same model closed, and an empty model:
//   0 x = float(#1, #2), 1 = 0.0, 2 = 10, 3 y = int(#4, #5), 4 = 3, 5 = 7,
//   6 b = bool, 7 f = native function, 8 c = call(f, x, y, b), minimised.
struct Env {
    BBSolver* open = nullptr;
    BBSolver* closed = nullptr;
    BBSolver* empty = nullptr;

    static void buildModel(BBSolver* s) {
        const int x = qzbb_create_expression(s, QZBB_OP_FLOAT);
        qzbb_expr_add_operand(s, x, qzbb_create_double_constant(s, 0.0));
        qzbb_expr_add_operand(s, x, qzbb_create_int_constant(s, 10));
        BBBuilder m{s};
        const int y = m.intVar(3, 7);
        const int b = m.boolVar();
        m.objective(sumOfArguments, nullptr, {x, y, b});
    }
    Env() {
        open = qzbb_create_solver();
        closed = qzbb_create_solver();
        empty = qzbb_create_solver();
        buildModel(open);
        buildModel(closed);
        qzbb_close(closed);
    }
    ~Env() {
        qzbb_delete_solver(open);
        qzbb_delete_solver(closed);
        qzbb_delete_solver(empty);
    }
};

using Case = tarvek::MisuseCase<Env>;
using tarvek::kVoid;
using tarvek::show;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<Case> cases() {
    return {
        // A null solver, first of every check
        {"qzbb_get_state", CALL(qzbb_get_state(nullptr)), "0", QZBB_ERROR_API, kNullSolver},
        {"qzbb_close", CALL_VOID(qzbb_close(nullptr)), kVoid, QZBB_ERROR_API, kNullSolver},
        {"qzbb_is_closed", CALL(qzbb_is_closed(nullptr)), "false", QZBB_ERROR_API, kNullSolver},
        {"qzbb_solve", CALL_VOID(qzbb_solve(nullptr)), kVoid, QZBB_ERROR_API, kNullSolver},
        {"qzbb_stop", CALL_VOID(qzbb_stop(nullptr)), kVoid, QZBB_ERROR_API, kNullSolver},
        {"qzbb_interrupt", CALL_VOID(qzbb_interrupt(nullptr, "x")), kVoid, QZBB_ERROR_API, kNullSolver},
        {"qzbb_create_int_constant", CALL(qzbb_create_int_constant(nullptr, 1)), "-1", QZBB_ERROR_API, kNullSolver},
        {"qzbb_create_double_constant", CALL(qzbb_create_double_constant(nullptr, 1.0)), "-1", QZBB_ERROR_API,
         kNullSolver},
        {"qzbb_create_expression", CALL(qzbb_create_expression(nullptr, QZBB_OP_BOOL)), "-1", QZBB_ERROR_API,
         kNullSolver},
        {"qzbb_create_native_function", CALL(qzbb_create_native_function(nullptr, sumOfArguments, nullptr)), "-1",
         QZBB_ERROR_API, kNullSolver},
        {"qzbb_expr_add_operand", CALL_VOID(qzbb_expr_add_operand(nullptr, 0, 1)), kVoid, QZBB_ERROR_API, kNullSolver},
        {"qzbb_add_objective", CALL_VOID(qzbb_add_objective(nullptr, 8, QZBB_OBJECTIVE_MINIMIZE)), kVoid,
         QZBB_ERROR_API, kNullSolver},
        {"qzbb_set_seed", CALL_VOID(qzbb_set_seed(nullptr, 1)), kVoid, QZBB_ERROR_API, kNullSolver},
        {"qzbb_get_seed", CALL(qzbb_get_seed(nullptr)), "-1", QZBB_ERROR_API, kNullSolver},
        {"qzbb_set_time_limit", CALL_VOID(qzbb_set_time_limit(nullptr, 1)), kVoid, QZBB_ERROR_API, kNullSolver},
        {"qzbb_get_time_limit", CALL(qzbb_get_time_limit(nullptr)), "-1", QZBB_ERROR_API, kNullSolver},
        {"qzbb_set_evaluation_limit", CALL_VOID(qzbb_set_evaluation_limit(nullptr, 1)), kVoid, QZBB_ERROR_API,
         kNullSolver},
        {"qzbb_get_evaluation_limit", CALL(qzbb_get_evaluation_limit(nullptr)), "-1", QZBB_ERROR_API, kNullSolver},
        {"qzbb_set_objective_bound", CALL_VOID(qzbb_set_objective_bound(nullptr, 1.0)), kVoid, QZBB_ERROR_API,
         kNullSolver},
        {"qzbb_expr_check_index", CALL(qzbb_expr_check_index(nullptr, 0)), "false", QZBB_ERROR_API, kNullSolver},
        {"qzbb_expr_is_bool", CALL(qzbb_expr_is_bool(nullptr, 0)), "false", QZBB_ERROR_API, kNullSolver},
        {"qzbb_expr_is_int", CALL(qzbb_expr_is_int(nullptr, 0)), "false", QZBB_ERROR_API, kNullSolver},
        {"qzbb_expr_is_double", CALL(qzbb_expr_is_double(nullptr, 0)), "false", QZBB_ERROR_API, kNullSolver},
        {"qzbb_expr_get_int_value", CALL(qzbb_expr_get_int_value(nullptr, 3)), "0", QZBB_ERROR_API, kNullSolver},
        {"qzbb_expr_get_double_value", CALL(qzbb_expr_get_double_value(nullptr, 0)), "0", QZBB_ERROR_API,
         kNullSolver},
        {"qzbb_check_paused_or_stopped", CALL(qzbb_check_paused_or_stopped(nullptr)), "false", QZBB_ERROR_API,
         kNullSolver},
        {"qzbb_check_not_running", CALL(qzbb_check_not_running(nullptr)), "false", QZBB_ERROR_API, kNullSolver},
        {"qzbb_buffer_size", CALL(qzbb_buffer_size(nullptr, nullptr)), "-1", QZBB_ERROR_API, kNullSolver},
        {"qzbb_buffer_is_bool", CALL(qzbb_buffer_is_bool(nullptr, nullptr, 0)), "false", QZBB_ERROR_API, kNullSolver},
        {"qzbb_buffer_is_int", CALL(qzbb_buffer_is_int(nullptr, nullptr, 0)), "false", QZBB_ERROR_API, kNullSolver},
        {"qzbb_buffer_is_double", CALL(qzbb_buffer_is_double(nullptr, nullptr, 0)), "false", QZBB_ERROR_API,
         kNullSolver},
        {"qzbb_buffer_get_int_value", CALL(qzbb_buffer_get_int_value(nullptr, nullptr, 0)), "-1", QZBB_ERROR_API,
         kNullSolver},
        {"qzbb_buffer_get_double_value", CALL(qzbb_buffer_get_double_value(nullptr, nullptr, 0)), "-1",
         QZBB_ERROR_API, kNullSolver},

        // A null buffer comes next
        {"qzbb_buffer_size", CALL(qzbb_buffer_size(env.closed, nullptr)), "-1", QZBB_ERROR_API,
         "Argument buffer cannot be null."},
        {"qzbb_buffer_is_int", CALL(qzbb_buffer_is_int(env.closed, nullptr, 0)), "false", QZBB_ERROR_API,
         "Argument buffer cannot be null."},
        {"qzbb_buffer_get_double_value", CALL(qzbb_buffer_get_double_value(env.closed, nullptr, 0)), "-1",
         QZBB_ERROR_API, "Argument buffer cannot be null."},
        {"qzbb_version", CALL(qzbb_version(nullptr, 4)), "-1", QZBB_ERROR_API, "Argument buffer cannot be null."},

        // Modeling only
        {"qzbb_close", CALL_VOID(qzbb_close(env.closed)), kVoid, QZBB_ERROR_API, kOnlyModeling},
        {"qzbb_create_int_constant", CALL(qzbb_create_int_constant(env.closed, 1)), "-1", QZBB_ERROR_API,
         kOnlyModeling},
        {"qzbb_create_double_constant", CALL(qzbb_create_double_constant(env.closed, kNaN)), "-1", QZBB_ERROR_API,
         kOnlyModeling},
        {"qzbb_create_expression", CALL(qzbb_create_expression(env.closed, QZBB_OP_CONST)), "-1", QZBB_ERROR_API,
         kOnlyModeling},
        {"qzbb_create_native_function", CALL(qzbb_create_native_function(env.closed, sumOfArguments, nullptr)), "-1",
         QZBB_ERROR_API, kOnlyModeling},
        {"qzbb_expr_add_operand", CALL_VOID(qzbb_expr_add_operand(env.closed, 99, 99)), kVoid, QZBB_ERROR_API,
         kOnlyModeling},
        {"qzbb_add_objective", CALL_VOID(qzbb_add_objective(env.closed, 99, QZBB_OBJECTIVE_MINIMIZE)), kVoid,
         QZBB_ERROR_API, kOnlyModeling},

        // Stopped only: the parameters and the solve
        {"qzbb_solve", CALL_VOID(qzbb_solve(env.open)), kVoid, QZBB_ERROR_API, kOnlyStopped},
        {"qzbb_set_seed", CALL_VOID(qzbb_set_seed(env.open, -1)), kVoid, QZBB_ERROR_API, kOnlyStopped},
        {"qzbb_set_time_limit", CALL_VOID(qzbb_set_time_limit(env.open, -1)), kVoid, QZBB_ERROR_API, kOnlyStopped},
        {"qzbb_set_evaluation_limit", CALL_VOID(qzbb_set_evaluation_limit(env.open, -1)), kVoid, QZBB_ERROR_API,
         kOnlyStopped},
        {"qzbb_set_objective_bound", CALL_VOID(qzbb_set_objective_bound(env.open, kNaN)), kVoid, QZBB_ERROR_API,
         kOnlyStopped},

        // Paused or stopped
        {"qzbb_get_seed", CALL(qzbb_get_seed(env.open)), "-1", QZBB_ERROR_API, kPausedOrStopped},
        {"qzbb_get_time_limit", CALL(qzbb_get_time_limit(env.open)), "-1", QZBB_ERROR_API, kPausedOrStopped},
        {"qzbb_get_evaluation_limit", CALL(qzbb_get_evaluation_limit(env.open)), "-1", QZBB_ERROR_API,
         kPausedOrStopped},
        {"qzbb_expr_is_bool", CALL(qzbb_expr_is_bool(env.open, 99)), "false", QZBB_ERROR_API, kPausedOrStopped},
        {"qzbb_expr_is_int", CALL(qzbb_expr_is_int(env.open, 3)), "false", QZBB_ERROR_API, kPausedOrStopped},
        {"qzbb_expr_is_double", CALL(qzbb_expr_is_double(env.open, 0)), "false", QZBB_ERROR_API, kPausedOrStopped},
        {"qzbb_check_paused_or_stopped", CALL(qzbb_check_paused_or_stopped(env.open)), "false", QZBB_ERROR_API,
         kPausedOrStopped},
        {"qzbb_expr_get_int_value", CALL(qzbb_expr_get_int_value(env.open, 3)), "0", QZBB_ERROR_API,
         kPausedOrStopped},
        {"qzbb_expr_get_double_value", CALL(qzbb_expr_get_double_value(env.open, 8)), "0", QZBB_ERROR_API,
         kPausedOrStopped},

        // Expression indexes
        {"qzbb_expr_add_operand", CALL_VOID(qzbb_expr_add_operand(env.open, 9, 1)), kVoid, QZBB_ERROR_API,
         kNoExpression},
        {"qzbb_expr_add_operand", CALL_VOID(qzbb_expr_add_operand(env.open, 8, -1)), kVoid, QZBB_ERROR_API,
         kNoExpression},
        {"qzbb_add_objective", CALL_VOID(qzbb_add_objective(env.open, -1, QZBB_OBJECTIVE_MINIMIZE)), kVoid,
         QZBB_ERROR_API, kNoExpression},
        {"qzbb_expr_is_bool", CALL(qzbb_expr_is_bool(env.closed, 9)), "false", QZBB_ERROR_API, kNoExpression},
        {"qzbb_expr_is_int", CALL(qzbb_expr_is_int(env.closed, -1)), "false", QZBB_ERROR_API, kNoExpression},
        {"qzbb_expr_is_double", CALL(qzbb_expr_is_double(env.closed, 9)), "false", QZBB_ERROR_API, kNoExpression},
        {"qzbb_expr_get_int_value", CALL(qzbb_expr_get_int_value(env.open, 9)), "0", QZBB_ERROR_API, kNoExpression},
        {"qzbb_expr_get_double_value", CALL(qzbb_expr_get_double_value(env.closed, -1)), "0", QZBB_ERROR_API,
         kNoExpression},
        {"qzbb_expr_check_index", CALL(qzbb_expr_check_index(env.open, 9)), "false", QZBB_ERROR_API,
         "exprIndex with index 9 does not exist. Only indices from 0 to 8 are currently allowed."},
        {"qzbb_expr_check_index", CALL(qzbb_expr_check_index(env.closed, -1)), "false", QZBB_ERROR_API,
         "exprIndex with index -1 does not exist. Only indices from 0 to 8 are currently allowed."},
        {"qzbb_expr_check_index", CALL(qzbb_expr_check_index(env.empty, 0)), "false", QZBB_ERROR_API,
         "exprIndex with index 0 does not exist. The collection is empty."},

        // Arguments and uniqueness
        {"qzbb_create_native_function", CALL(qzbb_create_native_function(env.empty, nullptr, nullptr)), "-1",
         QZBB_ERROR_API, "Argument func cannot be null."},
        {"qzbb_create_native_function", CALL(qzbb_create_native_function(env.open, sumOfArguments, nullptr)), "-1",
         QZBB_ERROR_API, "Only one native function is allowed"},
        {"qzbb_create_expression", CALL(qzbb_create_expression(env.open, QZBB_OP_CONST)), "-1", QZBB_ERROR_MODEL,
         "Cannot create constants with this method. Use 'createConstant' instead."},
        {"qzbb_create_double_constant", CALL(qzbb_create_double_constant(env.open, kNaN)), "-1", QZBB_ERROR_MODEL,
         "Cannot use NaN (Not a Number) as a double constant."},
        {"qzbb_create_double_constant", CALL(qzbb_create_double_constant(env.open, kInf)), "-1", QZBB_ERROR_MODEL,
         "Cannot use infinity as a double constant."},
        {"qzbb_create_double_constant", CALL(qzbb_create_double_constant(env.open, -kInf)), "-1", QZBB_ERROR_MODEL,
         "Cannot use infinity as a double constant."},
        {"qzbb_add_objective", CALL_VOID(qzbb_add_objective(env.open, 0, QZBB_OBJECTIVE_MINIMIZE)), kVoid,
         QZBB_ERROR_API, "The given expression must be of type O_Call"},
        {"qzbb_add_objective", CALL_VOID(qzbb_add_objective(env.open, 8, QZBB_OBJECTIVE_MAXIMIZE)), kVoid,
         QZBB_ERROR_API, "Only one objective is allowed"},
        {"qzbb_set_seed", CALL_VOID(qzbb_set_seed(env.closed, -1)), kVoid, QZBB_ERROR_API,
         "Argument seed must be positive."},
        {"qzbb_set_time_limit", CALL_VOID(qzbb_set_time_limit(env.closed, std::numeric_limits<int>::min())), kVoid,
         QZBB_ERROR_API, "Argument limit must be positive."},
        {"qzbb_set_evaluation_limit", CALL_VOID(qzbb_set_evaluation_limit(env.closed, -1)), kVoid, QZBB_ERROR_API,
         "Argument limit must be positive."},
        {"qzbb_set_objective_bound", CALL_VOID(qzbb_set_objective_bound(env.closed, kNaN)), kVoid, QZBB_ERROR_MODEL,
         "Cannot use NaN (Not a Number) as objective bound."},

        // Value readers: the type of the expression's operator
        {"qzbb_expr_get_int_value", CALL(qzbb_expr_get_int_value(env.closed, 0)), "0", QZBB_ERROR_MODEL,
         "Cannot use this method. The given expression must be boolean or integer."},
        {"qzbb_expr_get_int_value", CALL(qzbb_expr_get_int_value(env.open, 8)), "0", QZBB_ERROR_MODEL,
         "Cannot use this method. The given expression must be boolean or integer."},
        {"qzbb_expr_get_double_value", CALL(qzbb_expr_get_double_value(env.closed, 3)), "0", QZBB_ERROR_MODEL,
         "Cannot use this method. The given expression must be double."},
        {"qzbb_expr_get_double_value", CALL(qzbb_expr_get_double_value(env.closed, 7)), "0", QZBB_ERROR_MODEL,
         "Cannot use this method. The given expression must be double."},
        {"qzbb_expr_get_double_value", CALL(qzbb_expr_get_double_value(env.closed, 6)), "0", QZBB_ERROR_MODEL,
         "Cannot use this method. The given expression must be double."},

        // Operand rules: type, bounds, count
        {"qzbb_expr_add_operand", CALL_VOID(qzbb_expr_add_operand(env.open, 3, 4)), kVoid, QZBB_ERROR_MODEL,
         "Number of operands is too large for expression #3 (type = int): at most 2 operands are expected but 3 "
         "provided."},
        {"qzbb_expr_add_operand", CALL_VOID(qzbb_expr_add_operand(env.open, 6, 4)), kVoid, QZBB_ERROR_MODEL,
         "Number of operands is too large for expression #6 (type = bool): at most 0 operands are expected but 1 "
         "provided."},
        {"qzbb_expr_add_operand", CALL_VOID(qzbb_expr_add_operand(env.open, 6, 0)), kVoid, QZBB_ERROR_MODEL,
         "Operand 0 of expression #6 (type = bool) must be boolean"},
        {"qzbb_expr_add_operand", CALL_VOID(qzbb_expr_add_operand(env.open, 8, 7)), kVoid, QZBB_ERROR_MODEL,
         "Operand 4 of expression #8 (type = call) must be boolean, integer or double"},
        {"qzbb_expr_add_operand",
         CALL_VOID(qzbb_expr_add_operand(env.open, qzbb_create_expression(env.open, QZBB_OP_CALL), 4)), kVoid,
         QZBB_ERROR_MODEL, "Operand 0 of expression #9 (type = call) must be function"},
        {"qzbb_expr_add_operand",
         CALL_VOID(qzbb_expr_add_operand(env.open, qzbb_create_expression(env.open, QZBB_OP_FLOAT), 6)), kVoid,
         QZBB_ERROR_MODEL, "Operand 0 of expression #9 (type = float) must be integer or double"},
        {"qzbb_expr_add_operand",
         CALL_VOID(qzbb_expr_add_operand(env.open, qzbb_create_expression(env.open, QZBB_OP_FLOAT), 3)), kVoid,
         QZBB_ERROR_MODEL, "Float boundaries must be constant"},
        {"qzbb_expr_add_operand",
         CALL_VOID(qzbb_expr_add_operand(env.open, qzbb_create_expression(env.open, QZBB_OP_INT), 0)), kVoid,
         QZBB_ERROR_MODEL, "Operand 0 of expression #9 (type = int) must be boolean or integer"},
        {"qzbb_expr_add_operand",
         CALL_VOID(qzbb_expr_add_operand(env.open, qzbb_create_expression(env.open, QZBB_OP_INT), 3)), kVoid,
         QZBB_ERROR_MODEL, "Int boundaries must be constant"},
        // A double constant as a bound of an int would be read as the integer of its bits.
        {"qzbb_expr_add_operand",
         CALL_VOID(qzbb_expr_add_operand(env.open, qzbb_create_expression(env.open, QZBB_OP_INT), 1)), kVoid,
         QZBB_ERROR_MODEL, "Operand 0 of expression #9 (type = int) must be boolean or integer"},
        {"qzbb_expr_add_operand", CALL_VOID({
             const int y = qzbb_create_expression(env.open, QZBB_OP_INT);
             qzbb_expr_add_operand(env.open, y, 5);
             qzbb_expr_add_operand(env.open, y, 4);
         }),
         kVoid, QZBB_ERROR_MODEL, "Int boundaries are inconsistent (7 > 3)."},
        {"qzbb_expr_add_operand", CALL_VOID({
             const int x = qzbb_create_expression(env.open, QZBB_OP_FLOAT);
             qzbb_expr_add_operand(env.open, x, qzbb_create_double_constant(env.open, 1.5));
             qzbb_expr_add_operand(env.open, x, qzbb_create_int_constant(env.open, 1));
         }),
         kVoid, QZBB_ERROR_MODEL, "Float boundaries are inconsistent (1.5 > 1)."},
        {"qzbb_expr_add_operand", CALL_VOID({
             const int x = qzbb_create_expression(env.open, QZBB_OP_FLOAT);
             qzbb_expr_add_operand(env.open, x, qzbb_create_double_constant(env.open, 1.0 / 3.0));
             qzbb_expr_add_operand(env.open, x, qzbb_create_double_constant(env.open, -2.5e-7));
         }),
         kVoid, QZBB_ERROR_MODEL, "Float boundaries are inconsistent (0.333333 > -2.5e-07)."},
        // An operator outside the table fails where it is used: its own first, then the operand's.
        {"qzbb_expr_add_operand",
         CALL_VOID(qzbb_expr_add_operand(env.open, qzbb_create_expression(env.open, static_cast<QzBBOperator>(99)),
                                         qzbb_create_expression(env.open, static_cast<QzBBOperator>(-4)))),
         kVoid, QZBB_ERROR_INTERNAL, "Unknown operator : 99"},
        {"qzbb_expr_add_operand",
         CALL_VOID(qzbb_expr_add_operand(env.open, 8, qzbb_create_expression(env.open, static_cast<QzBBOperator>(256)))),
         kVoid, QZBB_ERROR_INTERNAL, "Unknown operator : 256"},

        // A model is solved once
        {"qzbb_solve", CALL_VOID({
             qzbb_set_evaluation_limit(env.closed, 0);
             qzbb_solve(env.closed);
             qzbb_solve(env.closed);
         }),
         kVoid, QZBB_ERROR_API, "BlackBoxSolver can only be launched one time on a given model."},
    };
}

class BBFlatMisuseTest : public BBApiTest {};

TEST_F(BBFlatMisuseTest, EveryCheckReportsAndReturnsTheNeutralValue) {
    int index = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE("case " + std::to_string(index++) + ": " + c.function + ": " + c.message);
        Env env;
        expectNoReport();
        EXPECT_EQ(c.call(env), c.neutral);
        expectReport(c.code, c.message, c.function);
    }
}

TEST_F(BBFlatMisuseTest, AFailedCheckChangesNothing) {
    Env env;
    for (const Case& c : cases()) c.call(env);
    reports().clear();
    // The fixture's model is as built: it still closes, and its objective
    // is the call over x, y and b.
    EXPECT_EQ(qzbb_get_state(env.open), QZBB_STATE_MODELING);
    EXPECT_FALSE(qzbb_is_closed(env.open));
    EXPECT_EQ(qzbb_get_seed(env.closed), 0);
    EXPECT_EQ(qzbb_get_time_limit(env.closed), 2147483647);
    EXPECT_EQ(qzbb_get_evaluation_limit(env.closed), 0);  // set by the last case
    expectNoReport();
}

// Close checks, in order: each model fails at its first broken rule and stays
// open; completing it lets it close.
struct CloseCase {
    std::string message;
    int code;
    std::function<void(BBSolver*)> build;
};

std::vector<CloseCase> closeCases() {
    return {
        {"Exactly one objective is required in the model.", QZBB_ERROR_MODEL,
         [](BBSolver* s) {
             BBBuilder m{s};
             m.floatVar(0, 1);
         }},
        {"At least one decision is required", QZBB_ERROR_MODEL,
         [](BBSolver* s) { BBBuilder{s}.objective(sumOfArguments, nullptr, {}); }},
        {"Number of operands is too small for expression #0 (type = int): at least 2 operands are expected but 1 "
         "provided.",
         QZBB_ERROR_MODEL,
         [](BBSolver* s) {
             const int y = qzbb_create_expression(s, QZBB_OP_INT);
             qzbb_expr_add_operand(s, y, qzbb_create_int_constant(s, 0));
             BBBuilder{s}.objective(sumOfArguments, nullptr, {y});
         }},
        {"Number of operands is too small for expression #2 (type = call): at least 2 operands are expected but 1 "
         "provided.",
         QZBB_ERROR_MODEL,
         [](BBSolver* s) {
             BBBuilder m{s};
             m.boolVar();
             m.objective(sumOfArguments, nullptr, {});
         }},
        {"Unknown operator 99", QZBB_ERROR_INTERNAL,
         [](BBSolver* s) {
             BBBuilder m{s};
             const int b = m.boolVar();
             qzbb_create_expression(s, static_cast<QzBBOperator>(99));
             m.objective(sumOfArguments, nullptr, {b});
         }},
        {"Exactly one native function expression must be in the model", QZBB_ERROR_MODEL,
         [](BBSolver* s) {
             BBBuilder m{s};
             const int b = m.boolVar();
             const int f = qzbb_create_expression(s, QZBB_OP_NATIVE_FUNCTION);
             const int call = qzbb_create_expression(s, QZBB_OP_CALL);
             qzbb_expr_add_operand(s, call, f);
             qzbb_expr_add_operand(s, call, b);
             qzbb_add_objective(s, call, QZBB_OBJECTIVE_MINIMIZE);
         }},
        {"Exactly one function call expression must be in the model", QZBB_ERROR_MODEL,
         [](BBSolver* s) {
             BBBuilder m{s};
             const int b = m.boolVar();
             m.objective(sumOfArguments, nullptr, {b});
             const int other = qzbb_create_expression(s, QZBB_OP_CALL);
             qzbb_expr_add_operand(s, other, 1);
             qzbb_expr_add_operand(s, other, b);
         }},
        // A native-function expression made without a function: the solve could not call it.
        {"First operand of function call expression should be a native function expression", QZBB_ERROR_MODEL,
         [](BBSolver* s) {
             BBBuilder m{s};
             const int b = m.boolVar();
             qzbb_create_native_function(s, sumOfArguments, nullptr);
             const int empty = qzbb_create_expression(s, QZBB_OP_NATIVE_FUNCTION);
             const int call = qzbb_create_expression(s, QZBB_OP_CALL);
             qzbb_expr_add_operand(s, call, empty);
             qzbb_expr_add_operand(s, call, b);
             qzbb_add_objective(s, call, QZBB_OBJECTIVE_MINIMIZE);
         }},
        {"All operands of a function call expression should be decisions except the first one", QZBB_ERROR_MODEL,
         [](BBSolver* s) {
             BBBuilder m{s};
             const int b = m.boolVar();
             m.objective(sumOfArguments, nullptr, {b, qzbb_create_int_constant(s, 4)});
         }},
        {"Expression 3 is used more than one time in the blackbox call", QZBB_ERROR_MODEL,
         [](BBSolver* s) {
             BBBuilder m{s};
             const int x = m.floatVar(0, 1);
             const int y = m.boolVar();
             m.objective(sumOfArguments, nullptr, {y, x, y, x});
         }},
    };
}

TEST_F(BBFlatMisuseTest, CloseRefusesABrokenModelAndLeavesItOpen) {
    for (const CloseCase& c : closeCases()) {
        SCOPED_TRACE(c.message);
        BBSolver* s = qzbb_create_solver();
        c.build(s);
        expectNoReport();
        qzbb_close(s);
        expectReport(c.code, c.message, "qzbb_close");
        EXPECT_EQ(qzbb_get_state(s), QZBB_STATE_MODELING);
        EXPECT_FALSE(qzbb_is_closed(s));
        EXPECT_NE(qzbb_create_int_constant(s, 1), -1);
        qzbb_delete_solver(s);
    }
}

TEST_F(BBFlatMisuseTest, AFailedCloseCanBeCompletedAndClosedAgain) {
    BBSolver* s = qzbb_create_solver();
    const int y = qzbb_create_expression(s, QZBB_OP_INT);
    qzbb_expr_add_operand(s, y, qzbb_create_int_constant(s, 3));
    BBBuilder{s}.objective(sumOfArguments, nullptr, {y}, static_cast<QzBBObjectiveDirection>(7));
    qzbb_close(s);
    ASSERT_EQ(reports().size(), 1u);
    reports().clear();
    // Equal bounds are accepted.
    qzbb_expr_add_operand(s, y, qzbb_create_int_constant(s, 3));
    qzbb_close(s);
    expectNoReport();
    EXPECT_EQ(qzbb_get_state(s), QZBB_STATE_STOPPED);
    EXPECT_TRUE(qzbb_is_closed(s));
    EXPECT_TRUE(qzbb_expr_is_int(s, y));
    qzbb_delete_solver(s);
}

TEST_F(BBFlatMisuseTest, TypeTestsAndValuesBeforeTheSolve) {
    Env env;
    // Constants read in any state but RUNNING; the other type converted.
    EXPECT_EQ(qzbb_expr_get_int_value(env.open, 5), 7);
    EXPECT_EQ(qzbb_expr_get_double_value(env.open, 1), 0.0);
    EXPECT_EQ(qzbb_expr_get_double_value(env.open, 2), 10.0);
    const int third = qzbb_create_double_constant(env.open, -2.75);
    EXPECT_EQ(qzbb_expr_get_int_value(env.open, third), -2);
    // After the close every decision and the call read 0.
    EXPECT_EQ(qzbb_expr_get_double_value(env.closed, 0), 0.0);
    EXPECT_EQ(qzbb_expr_get_int_value(env.closed, 3), 0);
    EXPECT_EQ(qzbb_expr_get_int_value(env.closed, 6), 0);
    EXPECT_EQ(qzbb_expr_get_double_value(env.closed, 8), 0.0);
    // Type masks: a constant's own type; the native function has none.
    const std::vector<std::vector<bool>> expected = {
        // is_bool, is_int, is_double
        {false, false, true}, {false, false, true}, {false, true, false}, {false, true, false}, {false, true, false},
        {false, true, false}, {true, true, false},  {false, false, false}, {false, false, true}};
    for (int e = 0; e < 9; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(qzbb_expr_is_bool(env.closed, e), expected[static_cast<size_t>(e)][0]);
        EXPECT_EQ(qzbb_expr_is_int(env.closed, e), expected[static_cast<size_t>(e)][1]);
        EXPECT_EQ(qzbb_expr_is_double(env.closed, e), expected[static_cast<size_t>(e)][2]);
        EXPECT_TRUE(qzbb_expr_check_index(env.open, e));
    }
    EXPECT_TRUE(qzbb_check_paused_or_stopped(env.closed));
    EXPECT_TRUE(qzbb_check_not_running(env.open));
    EXPECT_TRUE(qzbb_check_not_running(env.closed));
    expectNoReport();
}

TEST_F(BBFlatMisuseTest, ParametersAndTheirDefaults) {
    Env env;
    EXPECT_EQ(qzbb_get_seed(env.closed), 0);
    EXPECT_EQ(qzbb_get_time_limit(env.closed), 2147483647);
    EXPECT_EQ(qzbb_get_evaluation_limit(env.closed), 2147483647);
    qzbb_set_seed(env.closed, 0);
    qzbb_set_time_limit(env.closed, 0);
    qzbb_set_evaluation_limit(env.closed, 0);
    qzbb_set_objective_bound(env.closed, -kInf);
    EXPECT_EQ(qzbb_get_time_limit(env.closed), 0);
    qzbb_set_seed(env.closed, 2147483647);
    qzbb_set_evaluation_limit(env.closed, 12);
    EXPECT_EQ(qzbb_get_seed(env.closed), 2147483647);
    EXPECT_EQ(qzbb_get_evaluation_limit(env.closed), 12);
    expectNoReport();
}

TEST_F(BBFlatMisuseTest, StopAndInterruptBeforeTheCloseDoNothing) {
    Env env;
    qzbb_stop(env.open);
    qzbb_interrupt(env.open, "boom");
    qzbb_interrupt(env.open, nullptr);
    EXPECT_EQ(qzbb_get_state(env.open), QZBB_STATE_MODELING);
    qzbb_stop(env.closed);
    EXPECT_EQ(qzbb_get_state(env.closed), QZBB_STATE_STOPPED);
    expectNoReport();
}

TEST_F(BBFlatMisuseTest, VersionTextFollowsTheCopyRule) {
    EXPECT_EQ(qzbb_version(nullptr, 0), 20);
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(qzbb_version(buffer, 5), 20);
    EXPECT_EQ(std::string(buffer, 6), "7.0.2x");
    EXPECT_EQ(qzbb_version(buffer, sizeof buffer), 20);
    EXPECT_STREQ(buffer, "7.0.20170728-Linux64");
    EXPECT_EQ(buffer[31], '\0');
    expectNoReport();
}

TEST_F(BBFlatMisuseTest, NullHandlesAndNoCallbackStaySilent) {
    qzbb_delete_solver(nullptr);
    expectNoReport();
    qzbb_set_exception_callback(nullptr, nullptr);
    EXPECT_EQ(qzbb_get_seed(nullptr), -1);
    EXPECT_EQ(qzbb_create_expression(nullptr, QZBB_OP_INT), -1);
    EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace tarvekblackbox
