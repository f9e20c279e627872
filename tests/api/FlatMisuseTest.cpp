// Every check of the flat functions, in order: the report
// (code, message, file, function, line, user data) and the neutral value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"

namespace tarvek {
namespace {

// A fresh open model, the same model closed, and an empty model:
//   0 x = bool (named "x"), 1 = 3, 2 = 7, 3 = int(3, 7), 4 = sum(x, #3),
//   5 = leq(#4, 7) (constraint), 6 = array(); objective #4 maximised.
struct Env {
    // Still being modelled, so the state check lets calls through and the later checks on index,
    // name, type and operand count can be reached. Some rows add expressions to it before the
    // failing call.
    BSolver* open = nullptr;
    // Same contents as the open model, but edits stop at the state check with kOnlyModeling.
    // Queries still work here and reach their index checks: asking for decision 2 reports that
    // only indices 0 to 1 are allowed.
    BSolver* closed = nullptr;
    // Has no expressions, decisions, constraints or objectives. It produces the "The collection is
    // empty." wording, which replaces the allowed range when there is none, and the refusal to
    // close a model without an objective.
    BSolver* empty = nullptr;

    // The order of creation fixes the indices, and the table writes them as plain numbers. Adding
    // or moving a create call here shifts them and breaks the rows and messages that quote them.
    // Seven expressions are made, #0 to #6, so on a fresh Env the next one a row creates is #7.
    static void build(BSolver* s) {
        // One of the two decisions, with the int below as the other. As a boolean that is not a
        // constant, it is also what the rows pass to break the rule that float and int boundaries
        // must be constant.
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        // The name has to exist for two messages: the clash when #3 is also named "x", and the
        // description "#0 (type = bool, name = x)". Unnamed expressions are described by their
        // type alone.
        qz_expr_set_name(s, x, "x");
        const int three = qz_create_int_constant(s, 3);
        // Used twice, as the upper bound of the int and as the right side of the leq. The second
        // test reads it back as operand 1 of #5 and expects index 2.
        const int seven = qz_create_int_constant(s, 7);
        const int y = qz_create_expression(s, QZ_OP_INT);
        // The lower bound goes in first. A row that adds the same two constants the other way
        // round is refused with "(7 > 3)".
        qz_expr_add_operand(s, y, three);
        qz_expr_add_operand(s, y, seven);
        // Numeric but not boolean: it can be an objective, yet is refused as a constraint, as an
        // operand of an and, and as a list range. It gets two operands here, so the next one tried
        // on it is reported as operand 2.
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        qz_expr_add_operand(s, sum, x);
        qz_expr_add_operand(s, sum, y);
        // Takes at most two operands and has both after the next two calls, so a row that adds a
        // third gets the count error (2 expected, 3 provided). It is boolean, so it can be
        // constrained.
        const int leq = qz_create_expression(s, QZ_OP_LEQ);
        qz_expr_add_operand(s, leq, sum);
        qz_expr_add_operand(s, leq, seven);
        // The returned index is dropped because nothing in the fixture refers to the array; the
        // rows use it as the literal 6. It is the operand of the wrong type for the sum, the leq
        // and the int, and the expression refused as an objective.
        qz_create_expression(s, QZ_OP_ARRAY);
        // With exactly one constraint, index 1 is the first invalid one and the message says "from
        // 0 to 0".
        qz_add_constraint(s, leq);
        // Closing needs at least one objective, so without this line the qz_close call in the
        // constructor would be refused and the closed model would stay open.
        qz_add_objective(s, sum, QZ_OBJECTIVE_MAXIMIZE);
    }
    Env() {
        open = qz_create_solver();
        closed = qz_create_solver();
        // Deliberately not passed to build, unlike the other two.
        empty = qz_create_solver();
        build(open);
        build(closed);
        // Must come after build, because creating expressions, adding operands and adding
        // constraints or objectives are all refused once the model is closed.
        qz_close(closed);
    }
    // Each Env owns its three solvers and frees them here. The first test makes a new Env for each
    // row, so three solvers are created and deleted per row.
    ~Env() {
        qz_delete_solver(open);
        qz_delete_solver(closed);
        qz_delete_solver(empty);
    }
};

// A non-null function to pass, never meant to run. On a closed model a null function is reported
// as a null argument, while this one gets past that check and reaches the state error.
double nativeOne(BSolver*, ExternalBuffer*, void*) { return 1.0; }
// Does nothing; it only has to be non-null. A null callback is reported before an invalid type, so
// the rows that test the type 5, -1 or 7 need a real function here.
void solverCallback(BSolver*, QzCallbackType, void*) {}

using Case = MisuseCase<Env>;

const std::string kModelingOrStopped =
    "This method is only allowed in states Modeling or Stopped (the model must not be closed or the solver must be "
    "stopped).";
// Shared tail of the constraint error. It follows the description of the expression, as in "Cannot
// constraint expression #4 (type = sum)" and then this text.
const std::string kNotBoolean =
    ": only boolean expressions can be constrained (such as 0, 1, bool, and, or, xor, not, eq, neq, geq, leq, gt, lt or "
    "if and at with boolean terms).";

// Builds the table that both tests walk. A row holds the function name, the call to make on an
// Env, the expected neutral value as text, the error code and the message. The messages assume a
// freshly built Env. In a row with several calls, the named function is the one that must fail,
// and the calls before it are set-up.
std::vector<Case> cases() {
    // Most functions start with a null handle row, then go through their other checks. The neutral
    // value depends on the function: "-1" for indices and counts, "false" for yes or no queries,
    // "0" for the state and the objective direction, "2" for the operator and kVoid where nothing
    // is returned.
    return {
        // Solver lifecycle and callbacks
        {"qz_get_state", CALL(qz_get_state(nullptr)), "0", QZ_ERROR_API, kNullSolver},
        {"qz_add_callback", CALL_VOID(qz_add_callback(nullptr, QZ_CALLBACK_DISPLAY, nullptr, nullptr)), kVoid,
         QZ_ERROR_API, kNullSolver},
        {"qz_add_callback", CALL_VOID(qz_add_callback(env.closed, QZ_CALLBACK_DISPLAY, nullptr, nullptr)), kVoid,
         QZ_ERROR_API, "Argument callback cannot be null."},
        {"qz_add_callback", CALL_VOID(qz_add_callback(env.open, static_cast<QzCallbackType>(5), solverCallback, nullptr)),
         kVoid, QZ_ERROR_API, "The given type is not valid"},
        {"qz_add_callback", CALL_VOID(qz_add_callback(env.open, static_cast<QzCallbackType>(-1), solverCallback, nullptr)),
         kVoid, QZ_ERROR_API, "The given type is not valid"},
        {"qz_remove_callback_2", CALL(qz_remove_callback_2(nullptr, QZ_CALLBACK_DISPLAY, solverCallback, nullptr)),
         "false", QZ_ERROR_API, kNullSolver},
        {"qz_remove_callback_2", CALL(qz_remove_callback_2(env.open, QZ_CALLBACK_DISPLAY, nullptr, nullptr)), "false",
         QZ_ERROR_API, "Argument callback cannot be null."},
        {"qz_remove_callback_2",
         CALL(qz_remove_callback_2(env.open, static_cast<QzCallbackType>(7), solverCallback, nullptr)), "false",
         QZ_ERROR_API, "The given type is not valid"},
        {"qz_expr_check_index", CALL(qz_expr_check_index(nullptr, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_expr_check_index", CALL(qz_expr_check_index(env.open, -1)), "false", QZ_ERROR_API,
         "exprIndex with index -1 does not exist. Only indices from 0 to 6 are currently allowed."},
        {"qz_expr_check_index", CALL(qz_expr_check_index(env.closed, 7)), "false", QZ_ERROR_API,
         "exprIndex with index 7 does not exist. Only indices from 0 to 6 are currently allowed."},
        {"qz_expr_check_index", CALL(qz_expr_check_index(env.empty, 0)), "false", QZ_ERROR_API,
         "exprIndex with index 0 does not exist. The collection is empty."},
        {"qz_check_not_running", CALL(qz_check_not_running(nullptr)), "false", QZ_ERROR_API, kNullSolver},

        // Model building
        {"qz_create_native_function", CALL(qz_create_native_function(nullptr, nativeOne, nullptr)), "-1", QZ_ERROR_API,
         kNullSolver},
        {"qz_create_native_function", CALL(qz_create_native_function(env.closed, nullptr, nullptr)), "-1",
         QZ_ERROR_API, "Argument func cannot be null."},
        {"qz_create_native_function", CALL(qz_create_native_function(env.closed, nativeOne, nullptr)), "-1",
         QZ_ERROR_API, kOnlyModeling},
        {"qz_create_int_constant", CALL(qz_create_int_constant(nullptr, 1)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_create_int_constant", CALL(qz_create_int_constant(env.closed, 1)), "-1", QZ_ERROR_API, kOnlyModeling},
        {"qz_create_double_constant", CALL(qz_create_double_constant(nullptr, 1.5)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_create_double_constant", CALL(qz_create_double_constant(env.closed, 1.5)), "-1", QZ_ERROR_API,
         kOnlyModeling},
        {"qz_create_double_constant",
         CALL(qz_create_double_constant(env.open, std::numeric_limits<double>::quiet_NaN())), "-1", QZ_ERROR_MODEL,
         "Cannot use NaN (Not a Number) as a double constant."},
        {"qz_create_double_constant",
         CALL(qz_create_double_constant(env.open, std::numeric_limits<double>::infinity())), "-1", QZ_ERROR_MODEL,
         "Cannot use infinity as a double constant."},
        {"qz_create_double_constant",
         CALL(qz_create_double_constant(env.open, -std::numeric_limits<double>::infinity())), "-1", QZ_ERROR_MODEL,
         "Cannot use infinity as a double constant."},
        {"qz_create_expression", CALL(qz_create_expression(nullptr, QZ_OP_SUM)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_create_expression", CALL(qz_create_expression(env.closed, QZ_OP_CONST)), "-1", QZ_ERROR_API,
         kOnlyModeling},
        {"qz_create_expression", CALL(qz_create_expression(env.open, QZ_OP_CONST)), "-1", QZ_ERROR_MODEL,
         "Cannot create constants with this method. Use 'createConstant' instead."},
        {"qz_create_expression", CALL(qz_create_expression(env.open, static_cast<QzOperator>(48))), "-1",
         QZ_ERROR_MODEL, "The operator 48 is not recognized"},
        {"qz_create_expression", CALL(qz_create_expression(env.open, static_cast<QzOperator>(-3))), "-1",
         QZ_ERROR_MODEL, "The operator -3 is not recognized"},
        {"qz_nb_expressions", CALL(qz_nb_expressions(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_nb_decisions", CALL(qz_nb_decisions(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_get_decision", CALL(qz_get_decision(nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_get_decision", CALL(qz_get_decision(env.closed, 2)), "-1", QZ_ERROR_API,
         "Decision with index 2 does not exist. Only indices from 0 to 1 are currently allowed."},
        {"qz_get_decision", CALL(qz_get_decision(env.empty, 0)), "-1", QZ_ERROR_API,
         "Decision with index 0 does not exist. The collection is empty."},
        {"qz_add_constraint", CALL_VOID(qz_add_constraint(nullptr, 5)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_add_constraint", CALL_VOID(qz_add_constraint(env.closed, 5)), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_add_constraint", CALL_VOID(qz_add_constraint(env.open, 7)), kVoid, QZ_ERROR_API, kNoExpression},
        {"qz_add_constraint", CALL_VOID(qz_add_constraint(env.open, -1)), kVoid, QZ_ERROR_API, kNoExpression},
        {"qz_add_constraint", CALL_VOID(qz_add_constraint(env.open, 4)), kVoid, QZ_ERROR_MODEL,
         "Cannot constraint expression #4 (type = sum)" + kNotBoolean},
        {"qz_add_constraint", CALL_VOID(qz_add_constraint(env.open, 2)), kVoid, QZ_ERROR_MODEL,
         "Cannot constraint expression #2 (type = const)" + kNotBoolean},
        {"qz_remove_constraint", CALL_VOID(qz_remove_constraint(nullptr, 0)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_remove_constraint", CALL_VOID(qz_remove_constraint(env.closed, 0)), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_remove_constraint", CALL_VOID(qz_remove_constraint(env.open, 1)), kVoid, QZ_ERROR_API,
         "Constraint with index 1 does not exist. Only indices from 0 to 0 are currently allowed."},
        {"qz_nb_constraints", CALL(qz_nb_constraints(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_get_constraint", CALL(qz_get_constraint(nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_get_constraint", CALL(qz_get_constraint(env.open, -1)), "-1", QZ_ERROR_API,
         "Constraint with index -1 does not exist. Only indices from 0 to 0 are currently allowed."},
        {"qz_get_constraint", CALL(qz_get_constraint(env.empty, 0)), "-1", QZ_ERROR_API,
         "Constraint with index 0 does not exist. The collection is empty."},
        {"qz_add_objective", CALL_VOID(qz_add_objective(nullptr, 4, QZ_OBJECTIVE_MINIMIZE)), kVoid, QZ_ERROR_API,
         kNullSolver},
        {"qz_add_objective", CALL_VOID(qz_add_objective(env.closed, 4, QZ_OBJECTIVE_MINIMIZE)), kVoid, QZ_ERROR_API,
         kOnlyModeling},
        {"qz_add_objective", CALL_VOID(qz_add_objective(env.open, 70, QZ_OBJECTIVE_MINIMIZE)), kVoid, QZ_ERROR_API,
         kNoExpression},
        {"qz_add_objective", CALL_VOID(qz_add_objective(env.open, 6, QZ_OBJECTIVE_MINIMIZE)), kVoid, QZ_ERROR_MODEL,
         "Cannot add expression #6 (type = array) to the objective list: only boolean, integer or double expressions "
         "can be an objective."},
        // A direction other than minimise and maximise would be left out by
        // the search, whose objective list would then miss an entry.
        {"qz_add_objective", CALL_VOID(qz_add_objective(env.open, 4, static_cast<QzObjectiveDirection>(-1))), kVoid,
         QZ_ERROR_API, "The given direction is not valid"},
        {"qz_add_objective", CALL_VOID(qz_add_objective(env.open, 4, static_cast<QzObjectiveDirection>(2))), kVoid,
         QZ_ERROR_API, "The given direction is not valid"},
        {"qz_remove_objective", CALL_VOID(qz_remove_objective(nullptr, 0)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_remove_objective", CALL_VOID(qz_remove_objective(env.closed, 0)), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_remove_objective", CALL_VOID(qz_remove_objective(env.open, 3)), kVoid, QZ_ERROR_API,
         "Objective with index 3 does not exist. Only indices from 0 to 0 are currently allowed."},
        {"qz_nb_objectives", CALL(qz_nb_objectives(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_get_objective", CALL(qz_get_objective(nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_get_objective", CALL(qz_get_objective(env.empty, 0)), "-1", QZ_ERROR_API,
         "Objective with index 0 does not exist. The collection is empty."},
        {"qz_get_objective_direction", CALL(qz_get_objective_direction(nullptr, 0)), "0", QZ_ERROR_API, kNullSolver},
        {"qz_get_objective_direction", CALL(qz_get_objective_direction(env.closed, 1)), "0", QZ_ERROR_API,
         "Objective with index 1 does not exist. Only indices from 0 to 0 are currently allowed."},
        {"qz_nb_operands", CALL(qz_nb_operands(nullptr)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_close", CALL_VOID(qz_close(nullptr)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_close", CALL_VOID(qz_close(env.closed)), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_close", CALL_VOID(qz_close(env.empty)), kVoid, QZ_ERROR_MODEL,
         "At least one objective is required in the model."},
        {"qz_open", CALL_VOID(qz_open(nullptr)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_open", CALL_VOID(qz_open(env.open)), kVoid, QZ_ERROR_API, kOnlyStopped},
        {"qz_is_closed", CALL(qz_is_closed(nullptr)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_model_to_string", CALL(qz_model_to_string(nullptr, nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_model_to_string", CALL(qz_model_to_string(env.open, nullptr, 10)), "-1", QZ_ERROR_API,
         "Argument buffer cannot be null."},

        // Expressions
        {"qz_expr_set_name", CALL_VOID(qz_expr_set_name(nullptr, 0, "a")), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_expr_set_name", CALL_VOID(qz_expr_set_name(env.closed, 0, nullptr)), kVoid, QZ_ERROR_API,
         "Argument name cannot be null."},
        {"qz_expr_set_name", CALL_VOID(qz_expr_set_name(env.closed, 0, "a")), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_expr_set_name", CALL_VOID(qz_expr_set_name(env.open, 99, "")), kVoid, QZ_ERROR_API, kNoExpression},
        {"qz_expr_set_name", CALL_VOID(qz_expr_set_name(env.open, 0, "")), kVoid, QZ_ERROR_API,
         "Argument name cannot be an empty string."},
        {"qz_expr_set_name", CALL_VOID(qz_expr_set_name(env.open, 3, "x")), kVoid, QZ_ERROR_MODEL,
         "An expression with name \"x\" already exists."},
        {"qz_expr_is_named", CALL(qz_expr_is_named(nullptr, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_expr_is_named", CALL(qz_expr_is_named(env.closed, 7)), "false", QZ_ERROR_API, kNoExpression},
        {"qz_expr_get_name", CALL(qz_expr_get_name(nullptr, 0, nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_expr_get_name", CALL(qz_expr_get_name(env.closed, 7, nullptr, 0)), "-1", QZ_ERROR_API, kNoExpression},
        {"qz_expr_get_name", CALL(qz_expr_get_name(env.closed, 0, nullptr, 1)), "-1", QZ_ERROR_API,
         "Argument buffer cannot be null."},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(nullptr, 4, 0)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.closed, 4, 0)), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.open, 7, 0)), kVoid, QZ_ERROR_API, kNoExpression},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.open, 4, -2)), kVoid, QZ_ERROR_API, kNoExpression},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.open, 5, 0)), kVoid, QZ_ERROR_MODEL,
         "Number of operands is too large for expression #5 (type = leq): at most 2 operands are expected but 3 "
         "provided."},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.open, 0, 1)), kVoid, QZ_ERROR_MODEL,
         "Number of operands is too large for expression #0 (type = bool, name = x): at most 0 operands are expected "
         "but 1 provided."},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.open, 4, 6)), kVoid, QZ_ERROR_MODEL,
         "Operand 2 of expression #4 (type = sum) must be boolean, integer, double, function or range"},
        {"qz_expr_add_operand",
         [](Env& env) {
             // The expression has to be created inside the row, as the fixture has no count. On a
             // fresh Env it becomes #7, the index the message quotes.
             const int count = qz_create_expression(env.open, QZ_OP_COUNT);
             // The sum is a number, not a collection, so the very first operand is refused and
             // reported as operand 0.
             qz_expr_add_operand(env.open, count, 4);
             // The function under test returns nothing, so the row hands back the neutral value
             // itself. The comparison then passes trivially and the report is the real check.
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "Operand 0 of expression #7 (type = count) must be collection"},
        {"qz_expr_add_operand",
         [](Env& env) {
             const int conj = qz_create_expression(env.open, QZ_OP_AND);
             // Accepted, because x is boolean. It moves the refused operand to position 1, which
             // shows that the message gives the position the new operand would have taken.
             qz_expr_add_operand(env.open, conj, 0);
             qz_expr_add_operand(env.open, conj, 4);
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "Operand 1 of expression #7 (type = and) must be boolean, function or range"},
        {"qz_expr_add_operand",
         [](Env& env) {
             const int f = qz_create_expression(env.open, QZ_OP_FLOAT);
             // A boolean passes the type check for a float bound, so the error comes from the
             // later check that x, being a decision, is not a constant.
             qz_expr_add_operand(env.open, f, 0);
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "Float boundaries must be constant"},
        {"qz_expr_add_operand",
         [](Env& env) {
             const int f = qz_create_expression(env.open, QZ_OP_FLOAT);
             // Accepted by itself, since the two bounds can only be compared once the second one
             // arrives. The constant is created after the float, so the float keeps index #7.
             qz_expr_add_operand(env.open, f, qz_create_double_constant(env.open, 2.5));
             // This is the call that fails. An integer constant is allowed as a float bound and is
             // compared with the double one: 2.5 > 1, printed without decimals for the integer.
             qz_expr_add_operand(env.open, f, qz_create_int_constant(env.open, 1));
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "Float boundaries are inconsistent (2.5 > 1)."},
        {"qz_expr_add_operand",
         [](Env& env) {
             const int i = qz_create_expression(env.open, QZ_OP_INT);
             // The constant 3 is accepted as the lower bound, so the row shows that the second
             // bound must be constant too.
             qz_expr_add_operand(env.open, i, 1);
             qz_expr_add_operand(env.open, i, 0);
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "Int boundaries must be constant"},
        {"qz_expr_add_operand",
         [](Env& env) {
             const int i = qz_create_expression(env.open, QZ_OP_INT);
             qz_expr_add_operand(env.open, i, 2);
             // The constants are #2 = 7 and then #1 = 3, so the lower bound would exceed the upper
             // one. Only this second call reports.
             qz_expr_add_operand(env.open, i, 1);
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "Int boundaries are inconsistent (7 > 3)."},
        // The smallest integer is the undefined value, no bound; the one
        // above it (minus infinity) is.
        {"qz_expr_add_operand",
         [](Env& env) {
             const int i = qz_create_expression(env.open, QZ_OP_INT);
             // The report must name qz_expr_add_operand, not qz_create_int_constant: the value is
             // allowed as a constant and is refused only when used as a bound.
             qz_expr_add_operand(env.open, i, qz_create_int_constant(env.open, std::numeric_limits<int64_t>::min()));
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL,
         "Int boundaries cannot be -9223372036854775808, the undefined value (the smallest bound is "
         "-9223372036854775807)."},
        {"qz_expr_add_operand",
         [](Env& env) {
             const int i = qz_create_expression(env.open, QZ_OP_INT);
             // The smallest accepted bound, so this call must stay quiet. It is written as a
             // negated literal because 9223372036854775807 fits in a long long while
             // 9223372036854775808 does not.
             qz_expr_add_operand(env.open, i, qz_create_int_constant(env.open, -9223372036854775807LL));
             // As an upper bound this value is also below the lower one, so the bounds would be
             // inconsistent as well. The expected message shows that the undefined value is
             // checked first.
             qz_expr_add_operand(env.open, i, qz_create_int_constant(env.open, std::numeric_limits<int64_t>::min()));
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL,
         "Int boundaries cannot be -9223372036854775808, the undefined value (the smallest bound is "
         "-9223372036854775807)."},
        {"qz_expr_add_operand",
         [](Env& env) {
             const int l = qz_create_expression(env.open, QZ_OP_LIST);
             // The sum depends on decisions, so it cannot give the list a fixed range.
             qz_expr_add_operand(env.open, l, 4);
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "List range must be constant."},
        {"qz_expr_add_operand",
         [](Env& env) {
             const int l = qz_create_expression(env.open, QZ_OP_LIST);
             // Constant, so it passes the previous rule, but zero is the largest value that is not
             // strictly positive.
             qz_expr_add_operand(env.open, l, qz_create_int_constant(env.open, 0));
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "List range must be strictly positive."},
        {"qz_expr_set_operand", CALL_VOID(qz_expr_set_operand(nullptr, 5, 0, 0)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_expr_set_operand", CALL_VOID(qz_expr_set_operand(env.closed, 5, 0, 0)), kVoid, QZ_ERROR_API,
         kOnlyModeling},
        {"qz_expr_set_operand", CALL_VOID(qz_expr_set_operand(env.open, 17, 9, 0)), kVoid, QZ_ERROR_API,
         kNoExpression},
        {"qz_expr_set_operand", CALL_VOID(qz_expr_set_operand(env.open, 5, 9, 17)), kVoid, QZ_ERROR_API,
         kNoExpression},
        {"qz_expr_set_operand", CALL_VOID(qz_expr_set_operand(env.open, 5, 2, 0)), kVoid, QZ_ERROR_API,
         "Operands with index 2 does not exist. Only indices from 0 to 1 are currently allowed."},
        {"qz_expr_set_operand", CALL_VOID(qz_expr_set_operand(env.open, 1, 0, 0)), kVoid, QZ_ERROR_API,
         "Operands with index 0 does not exist. The collection is empty."},
        {"qz_expr_set_operand", CALL_VOID(qz_expr_set_operand(env.open, 5, 1, 6)), kVoid, QZ_ERROR_MODEL,
         "Operand 1 of expression #5 (type = leq) must be boolean, integer or double"},
        {"qz_expr_get_operand", CALL(qz_expr_get_operand(nullptr, 4, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_expr_get_operand", CALL(qz_expr_get_operand(env.closed, -4, 0)), "-1", QZ_ERROR_API, kNoExpression},
        {"qz_expr_get_operand", CALL(qz_expr_get_operand(env.closed, 4, 2)), "-1", QZ_ERROR_API,
         "Operands with index 2 does not exist. Only indices from 0 to 1 are currently allowed."},
        {"qz_expr_get_operand", CALL(qz_expr_get_operand(env.closed, 1, 0)), "-1", QZ_ERROR_API,
         "Operands with index 0 does not exist. The collection is empty."},
        {"qz_expr_nb_operands", CALL(qz_expr_nb_operands(nullptr, 0)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_expr_nb_operands", CALL(qz_expr_nb_operands(env.closed, 7)), "-1", QZ_ERROR_API, kNoExpression},
        {"qz_expr_get_operator", CALL(qz_expr_get_operator(nullptr, 0)), "2", QZ_ERROR_API, kNullSolver},
        {"qz_expr_get_operator", CALL(qz_expr_get_operator(env.open, 99)), "2", QZ_ERROR_API, kNoExpression},
        {"qz_expr_is_decision", CALL(qz_expr_is_decision(nullptr, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_expr_is_decision", CALL(qz_expr_is_decision(env.closed, 7)), "false", QZ_ERROR_API, kNoExpression},
        {"qz_expr_is_constraint", CALL(qz_expr_is_constraint(nullptr, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_expr_is_constraint", CALL(qz_expr_is_constraint(env.open, -1)), "false", QZ_ERROR_API, kNoExpression},
        {"qz_expr_is_objective", CALL(qz_expr_is_objective(nullptr, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_expr_is_objective", CALL(qz_expr_is_objective(env.empty, 0)), "false", QZ_ERROR_API, kNoExpression},
        {"qz_expr_is_constant", CALL(qz_expr_is_constant(nullptr, 0)), "false", QZ_ERROR_API, kNullSolver},
        {"qz_expr_is_constant", CALL(qz_expr_is_constant(env.open, 7)), "false", QZ_ERROR_API, kNoExpression},

        // Check order: handle, then state, then the other arguments in order.
        {"qz_add_callback", CALL_VOID(qz_add_callback(nullptr, static_cast<QzCallbackType>(9), nullptr, nullptr)),
         kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_add_callback", CALL_VOID(qz_add_callback(env.open, static_cast<QzCallbackType>(9), nullptr, nullptr)),
         kVoid, QZ_ERROR_API, "Argument callback cannot be null."},
        {"qz_get_decision", CALL(qz_get_decision(nullptr, 99)), "-1", QZ_ERROR_API, kNullSolver},
        {"qz_create_double_constant",
         CALL(qz_create_double_constant(env.closed, std::numeric_limits<double>::quiet_NaN())), "-1", QZ_ERROR_API,
         kOnlyModeling},
        {"qz_create_expression", CALL(qz_create_expression(env.closed, static_cast<QzOperator>(99))), "-1",
         QZ_ERROR_API, kOnlyModeling},
        {"qz_add_constraint", CALL_VOID(qz_add_constraint(env.closed, 99)), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_add_objective", CALL_VOID(qz_add_objective(env.closed, 6, QZ_OBJECTIVE_MINIMIZE)), kVoid, QZ_ERROR_API,
         kOnlyModeling},
        {"qz_remove_constraint", CALL_VOID(qz_remove_constraint(env.closed, 5)), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_expr_set_name", CALL_VOID(qz_expr_set_name(nullptr, 0, nullptr)), kVoid, QZ_ERROR_API, kNullSolver},
        {"qz_expr_set_name", CALL_VOID(qz_expr_set_name(env.closed, 99, "")), kVoid, QZ_ERROR_API, kOnlyModeling},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.closed, 99, 99)), kVoid, QZ_ERROR_API,
         kOnlyModeling},
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.open, 99, 99)), kVoid, QZ_ERROR_API, kNoExpression},
        // The count check comes before the type check.
        {"qz_expr_add_operand", CALL_VOID(qz_expr_add_operand(env.open, 5, 6)), kVoid, QZ_ERROR_MODEL,
         "Number of operands is too large for expression #5 (type = leq): at most 2 operands are expected but 3 "
         "provided."},
        // The type check comes before the operator-specific checks.
        {"qz_expr_add_operand",
         [](Env& env) {
             const int i = qz_create_expression(env.open, QZ_OP_INT);
             // The array is not a constant either, so if the operator-specific check ran first the
             // message would be "Int boundaries must be constant".
             qz_expr_add_operand(env.open, i, 6);
             return kVoid;
         },
         kVoid, QZ_ERROR_MODEL, "Operand 0 of expression #7 (type = int) must be boolean or integer"},
        {"qz_expr_set_operand", CALL_VOID(qz_expr_set_operand(env.open, 5, 7, 6)), kVoid, QZ_ERROR_API,
         "Operands with index 7 does not exist. Only indices from 0 to 1 are currently allowed."},
        {"qz_expr_get_operand", CALL(qz_expr_get_operand(env.open, 99, -1)), "-1", QZ_ERROR_API, kNoExpression},
        {"qz_get_objective_direction", CALL(qz_get_objective_direction(nullptr, -1)), "0", QZ_ERROR_API,
         kNullSolver},

        // Version banner
        {"qz_info", CALL(qz_info(nullptr, 5)), "-1", QZ_ERROR_API, "Argument buffer cannot be null."},
    };
}

using FlatMisuseTest = ApiTest;

TEST_F(FlatMisuseTest, EveryCheckReportsAndReturnsTheNeutralValue) {
    int index = 0;
    // The table is a temporary, but the range-based for keeps it alive until the loop ends, so the
    // reference stays valid.
    for (const Case& c : cases()) {
        // Many rows share a function name, and some share the message too, so the position in the
        // table, counted from 0, identifies the one that failed.
        SCOPED_TRACE("case " + std::to_string(index++) + ": " + c.function + ": " + c.message);
        // A new fixture for each row keeps the indices predictable: the "#7" in several messages
        // holds only if no earlier row has added an expression.
        Env env;
        // Shows that building the fixture reported nothing, so the report examined below can only
        // come from the row's own call.
        expectNoReport();
        EXPECT_EQ(c.call(env), c.neutral);
        // The report carries the qualified name, for example "tarvek::qz_close", so the namespace
        // is put in front of the name from the table.
        expectReport(c.code, c.message, "tarvek::" + c.function);
    }
}

// Runs the rows one after another on a single Env, so anything a refused call left behind would
// add up and show in the checks at the end.
TEST_F(FlatMisuseTest, AFailedCheckChangesNothing) {
    Env env;
    char after[512];
    for (const Case& c : cases()) {
        if (c.function == "qz_expr_set_name") continue;  // a clash unnames
        // The result is not compared, because the expected values hold only for a fresh Env. For
        // example, the count row has already created #7 by the time the qz_expr_is_constant row
        // asks for it.
        c.call(env);
    }
    // Drops the reports the rows have piled up, so that the last line of the test speaks only for
    // the queries below.
    reports().clear();
    // Only the expressions created by the cases' own set-up were added; the
    // fixture's expressions, operands, lists and names are as built.
    EXPECT_EQ(qz_nb_constraints(env.open), 1);
    // The rows with an invalid direction, an unknown index or the array must not have added an
    // entry, and the refused removals must not have taken one away.
    EXPECT_EQ(qz_nb_objectives(env.open), 1);
    // Still x and the int: the array and the index -2 were refused before being stored.
    EXPECT_EQ(qz_expr_nb_operands(env.open, 4), 2);
    EXPECT_EQ(qz_expr_nb_operands(env.open, 5), 2);
    // Still the constant 7. The row that tried to put the array in this place must fail before it
    // overwrites the old operand.
    EXPECT_EQ(qz_expr_get_operand(env.open, 5, 1), 2);
    // The return value is the length of the name without the terminating zero, so 1 for "x".
    EXPECT_EQ(qz_expr_get_name(env.open, 0, after, sizeof after), 1);
    EXPECT_STREQ(after, "x");
    // The second qz_close on this model was refused and must not have changed its state.
    EXPECT_TRUE(qz_is_closed(env.closed));
    // Likewise for the refused qz_open on a model that was never closed.
    EXPECT_FALSE(qz_is_closed(env.open));
    // The queries above were all valid, so none of them may have reported anything.
    expectNoReport();
}

}  // namespace
}  // namespace tarvek
