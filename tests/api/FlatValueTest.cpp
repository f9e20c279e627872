// Values, setters, type tests, native functions, user functions over ranges,
// collections and the solution status through the flat interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"

namespace tarvek {
namespace {

// Reads made while the model is still open expect this text, while setters and qz_collection_add
// expect kOnlyStopped, so the tests tell the two state rules apart by the exact message.
const std::string kPausedOrStopped =
    "This method is only allowed in states Paused or Stopped (the model must be closed and the solver must be "
    "paused or stopped).";

// Gives each test its own solver. Expressions are plain int handles that mean something only
// together with the solver that made them, so a handle must not be kept across a change of solver.
class FlatValueTest : public ApiTest {
protected:
    // Owned by the fixture. A test may delete it and put another in its place, as the test with
    // expression origins does, provided a live solver is left here for the next use and for
    // TearDown.
    BSolver* solver = nullptr;

    // The base runs first here and last in TearDown, so the solver's life lies inside that of the
    // base's setup. A fatal failure in SetUp makes gtest skip the test body, so no test runs with
    // a null solver.
    void SetUp() override {
        ApiTest::SetUp();
        solver = qz_create_solver();
        ASSERT_NE(solver, nullptr);
    }
    void TearDown() override {
        qz_delete_solver(solver);
        ApiTest::TearDown();
    }

    // Operands are attached in the order given, and the order carries meaning: bounds go low then
    // high, a list comes before its position, and a function's body comes last. The empty default
    // serves QZ_OP_BOOL and QZ_OP_ARGUMENT, which take no operand here.
    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(solver, op);
        for (int o : operands) qz_expr_add_operand(solver, e, o);
        return e;
    }
    int i(long long v) { return qz_create_int_constant(solver, v); }
    int d(double v) { return qz_create_double_constant(solver, v); }
    // The bounds are constant expressions of their own, and both ends belong to the domain: a
    // variable over 3 and 7 starts at 3 and accepts 7.
    int intVar(long long lo, long long hi) { return make(QZ_OP_INT, {i(lo), i(hi)}); }
    int floatVar(double lo, double hi) { return make(QZ_OP_FLOAT, {d(lo), d(hi)}); }
    // The objective is minimised, and the statuses the tests expect depend on that direction. The
    // ASSERT leaves only this helper when it fails, so the calling test still runs on. Tests that
    // maximise, or that expect the close to fail, call qz_close themselves.
    void close(int objective) {
        qz_add_objective(solver, objective, QZ_OBJECTIVE_MINIMIZE);
        qz_close(solver);
        ASSERT_TRUE(qz_is_closed(solver));
        expectNoReport();
    }
    // Reads a text in two calls. The first passes no buffer and gets the length without the
    // terminator, the second passes room for one character more and must return the same length.
    // "Empty inconsistency core." has 25 characters, so 26 bytes are handed over and the final
    // resize drops the terminator again.
    std::string text(const std::function<int(char*, int)>& get) {
        const int length = get(nullptr, 0);
        std::string out(static_cast<size_t>(length) + 1, '\0');
        EXPECT_EQ(get(out.data(), length + 1), length);
        out.resize(static_cast<size_t>(length));
        return out;
    }
};

// No search runs here: both decisions stand at their lower bound 3, so the sum is 6 and 6 / 4
// reads as the double 1.5. Division of two integers is therefore not an integer expression.
TEST_F(FlatValueTest, ValuesAfterClose) {
    const int x = intVar(3, 7);
    const int y = intVar(3, 7);
    const int sum = make(QZ_OP_SUM, {x, y});
    const int half = make(QZ_OP_DIV, {sum, i(4)});
    close(sum);
    EXPECT_EQ(qz_expr_get_int_value(solver, x), 3);
    EXPECT_EQ(qz_expr_get_int_value(solver, sum), 6);
    EXPECT_DOUBLE_EQ(qz_expr_get_double_value(solver, half), 1.5);
    EXPECT_FALSE(qz_expr_is_undefined(solver, sum));
    EXPECT_FALSE(qz_expr_is_violated(solver, sum));
    // The sum is at its inferred lower bound 6.
    EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_OPTIMAL);
    // Raising x to 7 makes the sum 7 + 3 = 10, above its bound 6, so the status drops from optimal
    // to feasible. The sum is recomputed on the read, without a new solve.
    qz_expr_set_int_value(solver, x, 7);
    EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_FEASIBLE);
    EXPECT_EQ(qz_expr_get_int_value(solver, sum), 10);
    expectNoReport();
}

TEST_F(FlatValueTest, ValueErrors) {
    const int x = intVar(3, 7);
    const int f = floatVar(-2, -1);
    // f stays in [-2, -1], so the square root has no value at any point the decision can take.
    const int root = make(QZ_OP_SQRT, {f});
    close(make(QZ_OP_SUM, {x, root}));

    // The type is checked before the value: root is both undefined and a double, and the integer
    // read complains about the type. A failed read returns 0, which is also a legal value, so only
    // the report tells the two apart.
    EXPECT_EQ(qz_expr_get_int_value(solver, root), 0);
    expectReport(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be boolean or integer.",
                 "tarvek::qz_expr_get_int_value");
    EXPECT_EQ(qz_expr_get_double_value(solver, x), 0.0);
    expectReport(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be double.",
                 "tarvek::qz_expr_get_double_value");
    EXPECT_EQ(qz_expr_get_double_value(solver, root), 0.0);
    expectReport(QZ_ERROR_API,
                 "Expression " + std::to_string(root) + " has no valid value (arithmetic or out of bounds exception).",
                 "tarvek::qz_expr_get_double_value");
    // Asking whether the value is undefined is the way to test for this case without causing a
    // report, unlike reading it.
    EXPECT_TRUE(qz_expr_is_undefined(solver, root));
    EXPECT_EQ(qz_expr_get_int_value(solver, -1), 0);
    expectReport(QZ_ERROR_API, kNoExpression, "tarvek::qz_expr_get_int_value");
    EXPECT_EQ(qz_expr_get_int_value(nullptr, x), 0);
    expectReport(QZ_ERROR_API, kNullSolver, "tarvek::qz_expr_get_int_value");
}

TEST_F(FlatValueTest, AnErrorWhileComputingIsReportedWithItsCode) {
    // Bound inference would find at close that the floor can never be
    // defined and make the model inconsistent; here the value is computed.
    qz_set_advanced_param(solver, "computeBoundsEnabled", 0);
    qz_set_advanced_param(solver, "inferBoundsEnabled", 0);
    // The smallest value, 1e19, is already above the largest 64-bit integer, about 9.22e18, so the
    // floor fails wherever big stands.
    const int big = floatVar(1e19, 1e20);
    const int floor = make(QZ_OP_FLOOR, {big});
    close(floor);
    // The error names the expression that rounds.
    const std::string floorError =
        "Invalid floor operation (out of bounds) in expression #" + std::to_string(floor) + " (type = floor)";
    EXPECT_EQ(qz_expr_get_int_value(solver, floor), 0);
    expectReport(QZ_ERROR_SOLVER, floorError, "tarvek::qz_expr_get_int_value");
    // False here is only what a failed call returns; it does not say that the floor holds. The
    // error is reported again on each read, under the name of the function that met it.
    EXPECT_FALSE(qz_expr_is_violated(solver, floor));
    expectReport(QZ_ERROR_SOLVER, floorError, "tarvek::qz_expr_is_violated");
    // QZ_STATUS_INCONSISTENT doubles as the return value of a failed status call, so a caller has
    // to look at the report before believing it.
    EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_INCONSISTENT);
    expectReport(QZ_ERROR_SOLVER, floorError, "tarvek::qz_get_solution_status");
}

TEST_F(FlatValueTest, Setters) {
    const int b = make(QZ_OP_BOOL);
    const int f = floatVar(0, 1);
    const int x = intVar(0, 10);
    const int sum = make(QZ_OP_SUM, {b, x});
    close(make(QZ_OP_SUM, {sum, f}));

    // sum is computed from b and x, so it has no value of its own to write.
    qz_expr_set_int_value(solver, sum, 1);
    expectReport(QZ_ERROR_API, "Only decisions can be set.", "tarvek::qz_expr_set_int_value");
    qz_expr_set_int_value(solver, b, 2);
    expectReport(QZ_ERROR_MODEL, "Cannot set a decision outside of its bounds", "tarvek::qz_expr_set_int_value");
    // The setters do not convert between types: the integer 1 lies within f's bounds and is still
    // refused, and so is 1.0 for the integer x below.
    qz_expr_set_int_value(solver, f, 1);
    expectReport(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be boolean or integer.",
                 "tarvek::qz_expr_set_int_value");
    qz_expr_set_double_value(solver, x, 1.0);
    expectReport(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be double.",
                 "tarvek::qz_expr_set_double_value");
    // Float bounds are checked with a tolerance. A value 5e-7 above the bound 1 is accepted and
    // kept as written, not pulled back to 1, while 1.01 is refused. Code that reads a float
    // decision must expect such small overshoots.
    qz_expr_set_double_value(solver, f, 1.0000005);
    expectNoReport();
    EXPECT_DOUBLE_EQ(qz_expr_get_double_value(solver, f), 1.0000005);
    qz_expr_set_double_value(solver, f, 1.01);
    expectReport(QZ_ERROR_MODEL, "Cannot set a decision outside of its bounds", "tarvek::qz_expr_set_double_value");
    // Every ordered comparison with NaN is false, so a bounds check written as "below the minimum
    // or above the maximum" would let it in. It has to be refused like a value out of bounds.
    qz_expr_set_double_value(solver, f, std::numeric_limits<double>::quiet_NaN());
    expectReport(QZ_ERROR_MODEL, "Cannot set a decision outside of its bounds", "tarvek::qz_expr_set_double_value");
    // Neither refused write touched the decision; it still holds the last accepted value.
    EXPECT_DOUBLE_EQ(qz_expr_get_double_value(solver, f), 1.0000005);
    qz_expr_set_int_value(solver, b, 1);
    expectNoReport();
    EXPECT_EQ(qz_expr_get_int_value(solver, b), 1);
}

// The solver is never closed in this test, so every call runs while the model is being built. Type
// tests, value reads and the status ask for a paused or stopped solver, whereas the setter and the
// causes ask for a stopped one.
TEST_F(FlatValueTest, StateChecks) {
    const int b = make(QZ_OP_BOOL);
    qz_expr_is_int(solver, b);
    expectReport(QZ_ERROR_API, kPausedOrStopped, "tarvek::qz_expr_is_int");
    qz_expr_get_int_value(solver, b);
    expectReport(QZ_ERROR_API, kPausedOrStopped, "tarvek::qz_expr_get_int_value");
    qz_expr_set_int_value(solver, b, 1);
    expectReport(QZ_ERROR_API, kOnlyStopped, "tarvek::qz_expr_set_int_value");
    EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_INCONSISTENT);
    expectReport(QZ_ERROR_API, kPausedOrStopped, "tarvek::qz_get_solution_status");
    qz_nb_causes(solver);
    expectReport(QZ_ERROR_API, kOnlyStopped, "tarvek::qz_nb_causes");
    // The information text and the inconsistency text may be read while modelling.
    EXPECT_EQ(text([&](char* s, int n) { return qz_expr_info(solver, b, s, n); }),
              "  decision : true, constraint : false, objective : false\n");
    EXPECT_EQ(text([&](char* s, int n) { return qz_inconsistency_to_string(solver, s, n); }),
              "Empty inconsistency core.");
    expectNoReport();
}

TEST_F(FlatValueTest, TypeTests) {
    const int b = make(QZ_OP_BOOL);
    const int x = intVar(0, 3);
    const int f = floatVar(0, 1);
    const int arr = make(QZ_OP_ARRAY, {x, i(2)});
    const int list = make(QZ_OP_LIST, {i(3)});
    const int arg = make(QZ_OP_ARGUMENT);
    // The last operand is the body and those before it are the arguments, so using arg for both
    // gives the identity function: the call below with 1 yields 1.
    const int fn = make(QZ_OP_FUNCTION, {arg, arg});
    // The array, the list and the function are not numbers, so they enter the sum through an
    // element, a count and a call.
    close(make(QZ_OP_SUM, {b, x, f, make(QZ_OP_AT, {arr, i(0)}), make(QZ_OP_COUNT, {list}),
                           make(QZ_OP_CALL, {fn, i(1)})}));
    struct Row {
        int e;
        bool isBool, isInt, isDouble, isArray, isCollection, isFunction;
    };
    // A boolean also answers yes to the integer test, so a caller that treats the two differently
    // must ask for boolean first. A list is a collection but not an array, and the array of
    // integers is not itself an integer.
    for (const Row& r : std::vector<Row>{{b, true, true, false, false, false, false},
                                         {x, false, true, false, false, false, false},
                                         {f, false, false, true, false, false, false},
                                         {arr, false, false, false, true, false, false},
                                         {list, false, false, false, false, true, false},
                                         {fn, false, false, false, false, false, true}}) {
        SCOPED_TRACE(r.e);
        EXPECT_EQ(qz_expr_is_bool(solver, r.e), r.isBool);
        EXPECT_EQ(qz_expr_is_int(solver, r.e), r.isInt);
        EXPECT_EQ(qz_expr_is_double(solver, r.e), r.isDouble);
        EXPECT_EQ(qz_expr_is_array(solver, r.e), r.isArray);
        EXPECT_EQ(qz_expr_is_collection(solver, r.e), r.isCollection);
        EXPECT_EQ(qz_expr_is_function(solver, r.e), r.isFunction);
    }
    expectNoReport();
    EXPECT_FALSE(qz_expr_is_double(solver, 99));
    expectReport(QZ_ERROR_API, kNoExpression, "tarvek::qz_expr_is_double");
}

// ---- Native functions ----

struct NativeLog {
    // A callback fills this through its userData pointer, so the log has to stay alive for as long
    // as the call can be evaluated. The vectors grow from call to call, while size keeps only the
    // count of the latest one.
    int size = -1;
    std::vector<bool> isInt;
    std::vector<long long> ints;
    std::vector<double> doubles;
    int calls = 0;
};

// Reads every argument with the buffer functions and returns their sum.
double readArguments(BSolver* solver, ExternalBuffer* buffer, void* userData) {
    auto* log = static_cast<NativeLog*>(userData);
    ++log->calls;
    log->size = qz_buffer_size(solver, buffer);
    double total = 0.0;
    for (int k = 0; k < log->size; ++k) {
        // The type has to be asked first, since each getter refuses a value of the other type.
        // Integers and doubles go to separate vectors, so the log keeps the argument order only
        // within each type; isInt holds the overall order.
        const bool isInt = qz_buffer_is_int(solver, buffer, k);
        log->isInt.push_back(isInt);
        if (isInt) {
            log->ints.push_back(qz_buffer_get_int_value(solver, buffer, k));
            total += static_cast<double>(log->ints.back());
        } else {
            log->doubles.push_back(qz_buffer_get_double_value(solver, buffer, k));
            total += log->doubles.back();
        }
    }
    return total;
}

// Reads its arguments the wrong way: out of range and with the wrong type.
double misreadArguments(BSolver* solver, ExternalBuffer* buffer, void* userData) {
    auto* log = static_cast<NativeLog*>(userData);
    // Each of these four calls fails and is reported, yet control comes back here every time. The
    // buffer getters and the size return -1 on failure, not the 0 that qz_expr_get_int_value
    // returns.
    log->ints.push_back(qz_buffer_get_int_value(solver, buffer, 1));       // a double
    log->doubles.push_back(qz_buffer_get_double_value(solver, buffer, 0));  // a boolean
    log->isInt.push_back(qz_buffer_is_int(solver, buffer, 3));              // out of range
    log->size = qz_buffer_size(solver, nullptr);
    // The result does not depend on the failed reads, so the test can see that the evaluation
    // carried on and used it.
    return 2.5;
}

TEST_F(FlatValueTest, NativeFunctionReadsItsArguments) {
    NativeLog log;
    const int n = qz_create_native_function(solver, &readArguments, &log);
    const int b = make(QZ_OP_BOOL);
    const int x = intVar(-5, 5);
    const int f = floatVar(0.25, 1);
    const int call = make(QZ_OP_CALL, {n, b, x, f});
    close(call);
    qz_expr_set_int_value(solver, b, 1);
    // x and f stand at their lower bounds, so the arguments are 1, -5 and 0.25 and the result is
    // -3.75.
    EXPECT_DOUBLE_EQ(qz_expr_get_double_value(solver, call), 1 - 5 + 0.25);
    expectNoReport();
    // One call in total means that neither closing the model nor setting b ran the function; the
    // read did. A change that evaluates earlier or more often shows up here.
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.size, 3);
    // A boolean argument counts as an integer in the buffer and arrives as 1 or 0.
    EXPECT_EQ(log.isInt, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(log.ints, (std::vector<long long>{1, -5}));
    EXPECT_EQ(log.doubles, (std::vector<double>{0.25}));
}

TEST_F(FlatValueTest, NativeFunctionMisuseIsReportedAndTheCallGoesOn) {
    NativeLog log;
    const int n = qz_create_native_function(solver, &misreadArguments, &log);
    // The constants take positions 0 to 2, so position 1 is a double, position 0 an integer and
    // position 3 is one past the end.
    const int call = make(QZ_OP_CALL, {n, i(1), d(0.5), i(7)});
    close(call);
    EXPECT_DOUBLE_EQ(qz_expr_get_double_value(solver, call), 2.5);
    // Fatal on purpose: the loop below indexes the reports, so their number must be right first.
    // They come in the order of the four calls in misreadArguments.
    ASSERT_EQ(reports().size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"tarvek::qz_buffer_get_int_value", "Cannot use this method. The value is not an integer or a boolean"},
        {"tarvek::qz_buffer_get_double_value", "Cannot use this method. The value is not a double"},
        {"tarvek::qz_buffer_is_int", "Pos with index 3 does not exist. Only indices from 0 to 2 are currently allowed."},
        {"tarvek::qz_buffer_size", "Argument buffer cannot be null."},
    };
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(reports()[k].function, expected[k].first);
        EXPECT_EQ(reports()[k].message, expected[k].second);
        EXPECT_EQ(reports()[k].code, QZ_ERROR_API);
    }
    // The reports were compared by index, not through expectReport, so they are emptied by hand.
    reports().clear();
    EXPECT_EQ(log.ints, (std::vector<long long>{-1}));
    EXPECT_EQ(log.doubles, (std::vector<double>{-1.0}));
    EXPECT_EQ(log.isInt, (std::vector<bool>{false}));
    EXPECT_EQ(log.size, -1);
}

TEST_F(FlatValueTest, NativeFunctionSummedOverARange) {
    NativeLog log;
    const int n = qz_create_native_function(solver, &readArguments, &log);
    // The upper end is left out: the range holds 2, 3, 4 and 5. The function is called once for
    // each in rising order, giving 14.
    const int range = make(QZ_OP_RANGE, {i(2), i(6)});
    const int sum = make(QZ_OP_SUM, {range, n});
    close(sum);
    EXPECT_DOUBLE_EQ(qz_expr_get_double_value(solver, sum), 2 + 3 + 4 + 5);
    EXPECT_EQ(log.calls, 4);
    EXPECT_EQ(log.ints, (std::vector<long long>{2, 3, 4, 5}));
    expectNoReport();
}

TEST_F(FlatValueTest, UserFunctionOverARange) {
    // sum over i in [0, 5) of i * i, and the same with x added to each term.
    const int x = intVar(0, 10);
    const int a = make(QZ_OP_ARGUMENT);
    const int square = make(QZ_OP_FUNCTION, {a, make(QZ_OP_PROD, {a, a})});
    // 0 + 1 + 4 + 9 + 16 = 30. Each of the two functions has an argument expression of its own.
    const int squares = make(QZ_OP_SUM, {make(QZ_OP_RANGE, {i(0), i(5)}), square});
    const int c = make(QZ_OP_ARGUMENT);
    const int shifted = make(QZ_OP_FUNCTION, {c, make(QZ_OP_SUM, {c, x})});
    const int total = make(QZ_OP_SUM, {make(QZ_OP_RANGE, {i(0), i(5)}), shifted});
    close(make(QZ_OP_SUM, {squares, total}));
    EXPECT_TRUE(qz_expr_is_int(solver, squares));
    EXPECT_EQ(qz_expr_get_int_value(solver, squares), 30);
    // x starts at 0, so the terms are 0 to 4 and add up to 10. With x at 2 each of the five terms
    // grows by 2, which gives 20: a decision used inside a function body makes the whole sum
    // follow it.
    EXPECT_EQ(qz_expr_get_int_value(solver, total), 10);
    qz_expr_set_int_value(solver, x, 2);
    EXPECT_EQ(qz_expr_get_int_value(solver, total), 20);
    EXPECT_EQ(qz_expr_get_int_value(solver, x), 2);
    expectNoReport();
}

TEST_F(FlatValueTest, ADecisionCannotBeAnArgument) {
    const int x = intVar(4, 9);
    const int fn = make(QZ_OP_FUNCTION, {x, make(QZ_OP_SUM, {x, i(1)})});
    const int sum = make(QZ_OP_SUM, {make(QZ_OP_RANGE, {i(0), i(3)}), fn});
    // The close helper asserts success, so it cannot serve here. The report comes from qz_close,
    // and the model stays open after the refusal.
    qz_add_objective(solver, sum, QZ_OBJECTIVE_MINIMIZE);
    qz_close(solver);
    expectReport(QZ_ERROR_MODEL,
                 "The first N-1 operands of a UserFunction must be expressions with operator 'QzArgument'",
                 "tarvek::qz_close");
    EXPECT_FALSE(qz_is_closed(solver));
}

// ---- Collections and status ----

TEST_F(FlatValueTest, Collections) {
    const int list = make(QZ_OP_LIST, {i(5)});
    const int count = make(QZ_OP_COUNT, {list});
    const int x = intVar(0, 3);
    close(make(QZ_OP_SUM, {count, x}));
    EXPECT_EQ(qz_collection_count(solver, list), 0);
    // The operand 5 of the list gives the number of possible values, 0 to 4. Values keep the order
    // in which they were added, so position 1 holds 0.
    qz_collection_add(solver, list, 2);
    qz_collection_add(solver, list, 0);
    expectNoReport();
    EXPECT_EQ(qz_collection_count(solver, list), 2);
    EXPECT_EQ(qz_expr_get_int_value(solver, count), 2);
    EXPECT_EQ(qz_collection_get(solver, list, 1), 0);
    // "{ 2, 0 }" has 8 characters; the ninth byte is for the terminator, which the returned length
    // leaves out.
    char buffer[9];
    EXPECT_EQ(qz_collection_to_string(solver, list, buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "{ 2, 0 }");

    qz_collection_add(solver, list, 5);
    expectReport(QZ_ERROR_MODEL, "Value 5 cannot be added to collection (must be in [0..4]).",
                 "tarvek::qz_collection_add");
    qz_collection_add(solver, list, 2);
    expectReport(QZ_ERROR_MODEL, "Value 2 cannot be added to collection (already included).",
                 "tarvek::qz_collection_add");
    // A negative position is an error in the call (QZ_ERROR_API), while one past the end depends
    // on the current content and is a model error. Both return -1, which no list element can be.
    EXPECT_EQ(qz_collection_get(solver, list, -1), -1);
    expectReport(QZ_ERROR_API, "Argument pos must be positive.", "tarvek::qz_collection_get");
    EXPECT_EQ(qz_collection_get(solver, list, 2), -1);
    expectReport(QZ_ERROR_MODEL, "Index 2 is out of bound for this collection.", "tarvek::qz_collection_get");
    qz_collection_add(solver, x, 1);
    expectReport(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be collection.",
                 "tarvek::qz_collection_add");
    qz_collection_add(solver, -1, 1);
    expectReport(QZ_ERROR_API, kNoExpression, "tarvek::qz_collection_add");
    EXPECT_EQ(qz_collection_to_string(solver, count, buffer, sizeof buffer), -1);
    expectReport(QZ_ERROR_MODEL, "Cannot use this method. The given expression must be collection.",
                 "tarvek::qz_collection_to_string");

    // Emptying the list also refreshes the count expression, just as adding to it did.
    qz_collection_clear(solver, list);
    EXPECT_EQ(qz_collection_count(solver, list), 0);
    EXPECT_EQ(qz_expr_get_int_value(solver, count), 0);
    expectNoReport();
}

TEST_F(FlatValueTest, CollectionsNeedAStoppedSolver) {
    const int list = make(QZ_OP_LIST, {i(5)});
    // The model is not closed yet. Writing to a list needs a stopped solver, while the count would
    // also be allowed on a paused one, hence the two messages.
    qz_collection_add(solver, list, 1);
    expectReport(QZ_ERROR_API, kOnlyStopped, "tarvek::qz_collection_add");
    EXPECT_EQ(qz_collection_count(solver, list), -1);
    expectReport(QZ_ERROR_API, kPausedOrStopped, "tarvek::qz_collection_count");
}

// A rounding out of the integer range fails where it is computed, and the
// expressions computed from it; every other read goes on as usual, and the
// status fails (it is not silently changed) only when a constraint or an
// objective depends on the failure.
TEST_F(FlatValueTest, AnUnusedRoundingErrorFailsOnlyItsOwnReads) {
    const int x = intVar(3, 7);
    const int positive = make(QZ_OP_GEQ, {x, i(4)});
    qz_add_constraint(solver, positive);
    // Last, so that an evaluation that stops at the first error computes
    // nothing else. Out of range once f is above about 1e-281.
    const int f = floatVar(0, 1);
    const int huge = make(QZ_OP_CEIL, {make(QZ_OP_PROD, {f, d(1e300)})});
    // Every read of an expression computed from it names the rounding.
    const std::string ceilError =
        "Invalid ceil operation (out of bounds) in expression #" + std::to_string(huge) + " (type = ceil)";
    const int above = make(QZ_OP_SUM, {huge, x});
    // Only x is the objective and only positive is a constraint, so nothing that decides the
    // status uses huge or above.
    close(x);
    qz_expr_set_double_value(solver, f, 1.0);
    char buffer[256];
    // In the first round x is 3 and breaks x >= 4, so the status is infeasible; the write at the
    // end of the round makes it 5 and the second round reads feasible. The failing reads must
    // behave the same before and after that change.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first values" : "after a change");
        EXPECT_EQ(qz_expr_get_int_value(solver, huge), 0);
        expectReport(QZ_ERROR_SOLVER, ceilError, "tarvek::qz_expr_get_int_value");
        // A rounding error is not the same as an undefined value: the call reports the error and
        // returns false.
        EXPECT_FALSE(qz_expr_is_undefined(solver, above));
        expectReport(QZ_ERROR_SOLVER, ceilError, "tarvek::qz_expr_is_undefined");
        EXPECT_EQ(qz_expr_get_int_value(solver, x), round == 0 ? 3 : 5);
        EXPECT_FALSE(qz_expr_is_undefined(solver, x));
        EXPECT_GT(qz_expr_info(solver, x, buffer, sizeof buffer), 0);
        EXPECT_EQ(qz_get_solution_status(solver), round == 0 ? QZ_STATUS_INFEASIBLE : QZ_STATUS_FEASIBLE);
        expectNoReport();
        qz_expr_set_int_value(solver, x, 5);
    }
    // A constraint over the failure: reading the status reports the error.
    qz_open(solver);
    // above depends on huge, so from here on the status cannot be worked out without the failing
    // rounding.
    qz_add_constraint(solver, make(QZ_OP_GEQ, {above, i(0)}));
    qz_close(solver);
    // Both decisions are written again after reopening, so the check does not rely on what values
    // survive it. Only f matters for the error; x at 5 keeps the older constraint satisfied.
    qz_expr_set_int_value(solver, x, 5);
    qz_expr_set_double_value(solver, f, 1.0);
    qz_get_solution_status(solver);
    expectReport(QZ_ERROR_SOLVER, ceilError, "tarvek::qz_get_solution_status");
    // Where f keeps the rounding in range, everything reads again.
    qz_expr_set_double_value(solver, f, 0.0);
    // With f at 0 the product is 0 and its ceiling 0, so above is 0 + 5. The earlier error is not
    // remembered once the inputs change.
    EXPECT_EQ(qz_expr_get_int_value(solver, above), 5);
    expectNoReport();
}

// The search evaluates what the constraints and objectives use: an unused
// rounding out of range fails neither the solve (which used to fail while
// pushing the starting solution) nor the reads that follow, only its own.
TEST_F(FlatValueTest, AnUnusedRoundingErrorLeavesTheSolveAndItsResultAlone) {
    const int x = make(QZ_OP_BOOL);
    const int f = floatVar(0, 1);
    const int huge = make(QZ_OP_CEIL, {make(QZ_OP_PROD, {f, d(1e300)})});
    // x is maximised, so its optimum 1 differs from the starting value of a boolean and the solve
    // has something to improve. The close helper would minimise it.
    qz_add_objective(solver, x, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(solver);
    qz_set_verbosity(solver, 0);
    const int p = qz_add_phase(solver);
    qz_phase_set_iteration_limit(solver, p, 100);
    // Puts the failing value into the starting solution, so the search begins from a point where
    // huge cannot be computed.
    qz_expr_set_double_value(solver, f, 1.0);
    qz_solve(solver);
    expectNoReport();
    EXPECT_EQ(qz_expr_get_int_value(solver, x), 1);
    EXPECT_FALSE(qz_expr_is_undefined(solver, x));
    EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_OPTIMAL);
    expectNoReport();
    qz_expr_set_double_value(solver, f, 1.0);  // the search may have moved it
    EXPECT_EQ(qz_expr_get_int_value(solver, x), 1);
    // Only the report counts here; the returned number is ignored.
    qz_expr_get_int_value(solver, huge);
    expectReport(QZ_ERROR_SOLVER,
                 "Invalid ceil operation (out of bounds) in expression #" + std::to_string(huge) + " (type = ceil)",
                 "tarvek::qz_expr_get_int_value");
}

// A rounding out of the integer range that the search meets ends the solve
// with an error naming the model expression, not a node of the search's
// graph; where the host says where it made the expression, the error says
// so too, and so do the reads and saves that meet it after the solve.
TEST_F(FlatValueTest, ARoundingOutOfRangeNamesItsExpressionInTheSolveAndAfter) {
    for (const bool origin : {false, true}) {
        SCOPED_TRACE(origin ? "with origins" : "without origins");
        // Taken afresh in each pass, because the end of the loop replaces the fixture's solver.
        BSolver* s = solver;
        qz_set_verbosity(s, 0);
        const int x = floatVar(0, 1);
        // x - x is 0 for every x, so the division is by zero wherever the search goes, and the
        // error must name the ceil rather than the division.
        const int ceil = make(QZ_OP_CEIL, {make(QZ_OP_DIV, {d(1), make(QZ_OP_SUB, {x, x})})});
        // The constraint is what forces the search to compute the rounding; an unused one would
        // not end the solve.
        qz_add_constraint(s, make(QZ_OP_LEQ, {ceil, i(0)}));
        if (origin) {
            qz_set_expression_origin(s, [](BSolver*, int expr, char* buffer, int size, void*) {
                const std::string text = "line " + std::to_string(10 + expr) + ", file 'm.qzp'";
                if (size > 0) std::strncpy(buffer, text.c_str(), static_cast<size_t>(size));
                return static_cast<int>(text.size());
            }, nullptr);
        }
        close(x);
        qz_phase_set_iteration_limit(s, qz_add_phase(s), 100);
        const std::string named = "Invalid ceil operation (out of bounds) in expression #" + std::to_string(ceil) +
                                  " (type = ceil)" +
                                  (origin ? " built at line " + std::to_string(10 + ceil) + ", file 'm.qzp'" : "");
        qz_solve(s);
        expectReport(QZ_ERROR_SOLVER, named, "tarvek::qz_solve");
        qz_get_solution_status(s);
        expectReport(QZ_ERROR_SOLVER, named, "tarvek::qz_get_solution_status");
        // The callback is removed before its solver goes. The next pass gets a new solver with an
        // empty model, and the last one made is left for TearDown to delete.
        qz_set_expression_origin(s, nullptr, nullptr);
        qz_delete_solver(solver);
        solver = qz_create_solver();
    }
}

TEST_F(FlatValueTest, StatusFollowsTheDecisions) {
    const int x = intVar(0, 10);
    const int limit = make(QZ_OP_LEQ, {x, i(8)});
    qz_add_constraint(solver, limit);
    close(x);
    // x starts at 0, the lower end of its domain: the bound that closing the
    // model gives the minimised objective is reached.
    EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_OPTIMAL);
    // 9 is within the decision's own bounds, so the setter accepts it even though it breaks x <=
    // 8. Bounds are enforced on writing, constraints only show in the status.
    qz_expr_set_int_value(solver, x, 9);
    EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_INFEASIBLE);
    EXPECT_TRUE(qz_expr_is_violated(solver, limit));
    // 3 satisfies the constraint but lies above the bound 0, so the solution is feasible and no
    // longer optimal.
    qz_expr_set_int_value(solver, x, 3);
    EXPECT_EQ(qz_get_solution_status(solver), QZ_STATUS_FEASIBLE);
    expectNoReport();
}

TEST_F(FlatValueTest, InconsistencyCauses) {
    close(make(QZ_OP_BOOL));
    EXPECT_EQ(qz_nb_causes(solver), 0);
    // The model is consistent, so there is no cause to fetch and even index 0 is out of range. The
    // 0 returned could be mistaken for an expression number; qz_nb_causes has to be asked first.
    EXPECT_EQ(qz_cause(solver, 0), 0);
    expectReport(QZ_ERROR_API, "Cause with index 0 does not exist. The collection is empty.", "tarvek::qz_cause");
    EXPECT_EQ(text([&](char* s, int n) { return qz_inconsistency_to_string(solver, s, n); }),
              "Empty inconsistency core.");
}

}  // namespace
}  // namespace tarvek
