// Building, printing, closing and reopening models through the flat interface.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"

namespace tarvek {
namespace {

// Drives the flat qz_ functions through one solver handle per test: models are built from integer
// expression handles, then printed, closed, reopened or refused. The fixture creates the solver
// before each test body and deletes it afterwards, while its helpers wrap the calls that take
// several steps. Errors arrive as reports kept by the base class. expectReport checks one of them,
// and expectNoReport checks that none is pending, so an expected report has to be dealt with
// before the next such check. Handles are numbered from 0 in creation order, so many asserted
// values depend on the order of the calls.
class FlatModelTest : public ApiTest {
protected:
    BSolver* solver = nullptr;

    // A failed ASSERT here makes gtest skip the test body, so no test runs with a null handle.
    // TearDown undoes the steps in reverse: the solver first, then the base.
    void SetUp() override {
        ApiTest::SetUp();
        solver = qz_create_solver();
        ASSERT_NE(solver, nullptr);
    }
    void TearDown() override {
        qz_delete_solver(solver);
        ApiTest::TearDown();
    }

    // Operands are appended in list order. Constants created inside the braces exist before the
    // expression itself and so get lower handles than it.
    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(solver, op);
        for (int o : operands) qz_expr_add_operand(solver, e, o);
        return e;
    }
    // Asks for the length with a null buffer first, then fetches the text into a buffer one
    // larger, which leaves room for the terminator. Both calls must return the same length, and
    // the terminator is not counted in it.
    std::string modelText() {
        const int length = qz_model_to_string(solver, nullptr, 0);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        EXPECT_EQ(qz_model_to_string(solver, text.data(), length + 1), length);
        text.resize(static_cast<size_t>(length));
        return text;
    }
    // Builds the string from the returned length, not up to a terminator, because a name that
    // fills the buffer has none. Use it with names of at most 64 characters: the length is not
    // checked against the buffer.
    std::string name(int expr) {
        char buffer[64];
        const int length = qz_expr_get_name(solver, expr, buffer, sizeof buffer);
        return std::string(buffer, static_cast<size_t>(length));
    }
};

TEST_F(FlatModelTest, ConstantsAreCached) {
    const int seven = qz_create_int_constant(solver, 7);
    EXPECT_EQ(qz_create_int_constant(solver, 7), seven);
    EXPECT_EQ(qz_nb_expressions(solver), 1);
    // Constants are looked up by type and value. The double -0.0 compares equal to 0.0 and shares
    // its handle, while the integer 0 is an expression of its own.
    const int zero = qz_create_double_constant(solver, 0.0);
    EXPECT_EQ(qz_create_double_constant(solver, -0.0), zero);
    EXPECT_NE(qz_create_int_constant(solver, 0), zero);
    // The three are the integer 7, the double 0.0 and the integer 0; the repeated requests added
    // nothing.
    EXPECT_EQ(qz_nb_expressions(solver), 3);
    EXPECT_TRUE(qz_expr_is_constant(solver, seven));
    EXPECT_EQ(qz_expr_get_operator(solver, seven), QZ_OP_CONST);
    expectNoReport();
}

TEST_F(FlatModelTest, BuildPrintCloseReopen) {
    EXPECT_EQ(qz_get_state(solver), QZ_STATE_MODELING);
    const int x = make(QZ_OP_BOOL);
    // The bounds are created before y, so the handles run x = 0, constant 0 = 1, constant 10 = 2,
    // y = 3.
    const int y = make(QZ_OP_INT, {qz_create_int_constant(solver, 0), qz_create_int_constant(solver, 10)});
    const int f = make(QZ_OP_FLOAT, {qz_create_double_constant(solver, -1.5), qz_create_int_constant(solver, 10)});
    const int sum = make(QZ_OP_SUM, {x, y, f});
    const int limit = make(QZ_OP_LEQ, {sum, qz_create_int_constant(solver, 12)});
    qz_add_constraint(solver, limit);
    // Adding the same constraint again is accepted without a report and does not add a second
    // entry; the count below stays 1.
    qz_add_constraint(solver, limit);
    qz_add_objective(solver, sum, QZ_OBJECTIVE_MAXIMIZE);
    qz_add_objective(solver, x, QZ_OBJECTIVE_MINIMIZE);
    qz_expr_set_name(solver, x, "x");
    qz_expr_set_name(solver, sum, "total");

    // Three decisions, the sum, the comparison and the constants 0, 10, -1.5 and 12 make nine.
    EXPECT_EQ(qz_nb_expressions(solver), 9);  // the constant 10 is shared
    EXPECT_EQ(qz_nb_decisions(solver), 3);
    // Decisions have an index of their own, in creation order: y is decision 1 although its
    // expression handle is 3.
    EXPECT_EQ(qz_get_decision(solver, 1), y);
    EXPECT_EQ(qz_nb_constraints(solver), 1);
    EXPECT_EQ(qz_get_constraint(solver, 0), limit);
    EXPECT_EQ(qz_nb_objectives(solver), 2);
    EXPECT_EQ(qz_get_objective(solver, 1), x);
    EXPECT_EQ(qz_get_objective_direction(solver, 0), QZ_OBJECTIVE_MAXIMIZE);
    // Operand slots are counted over the whole model: two bounds for y, two for f, three terms in
    // the sum and two sides of the comparison.
    EXPECT_EQ(qz_nb_operands(solver), 9);
    EXPECT_EQ(qz_expr_nb_operands(solver, sum), 3);
    EXPECT_EQ(qz_expr_get_operand(solver, sum, 2), f);
    EXPECT_TRUE(qz_expr_is_decision(solver, f));
    EXPECT_FALSE(qz_expr_is_decision(solver, sum));
    EXPECT_TRUE(qz_expr_is_constraint(solver, limit));
    EXPECT_TRUE(qz_expr_is_objective(solver, x));
    EXPECT_FALSE(qz_expr_is_objective(solver, limit));
    EXPECT_EQ(name(sum), "total");
    EXPECT_EQ(name(limit), "");

    const std::string text =
        "Model: \n"
        "  expressions = 9, operands = 9\n"
        "  decisions = 3 (bool = 1, int = 1, float = 1, list = 0),\n"
        "  constraints = 1, objectives = 2, constants  = 4\n";
    EXPECT_EQ(modelText(), text);

    qz_close(solver);
    expectNoReport();
    EXPECT_TRUE(qz_is_closed(solver));
    EXPECT_EQ(qz_get_state(solver), QZ_STATE_STOPPED);
    // A closed model also tells how many expressions preprocessing transformed
    // (here the one sum built).
    EXPECT_EQ(modelText(), text + "  Preprocessing transformed 1 expressions\n");
    // Reading stays allowed when stopped; building does not.
    EXPECT_EQ(qz_nb_expressions(solver), 9);
    EXPECT_TRUE(qz_check_not_running(solver));
    // A refused creation returns -1. Its report is checked at once, since the expectNoReport at
    // the end would otherwise meet it.
    EXPECT_EQ(qz_create_expression(solver, QZ_OP_BOOL), -1);
    expectReport(QZ_ERROR_API, kOnlyModeling, "tarvek::qz_create_expression");

    qz_open(solver);
    EXPECT_FALSE(qz_is_closed(solver));
    EXPECT_EQ(qz_get_state(solver), QZ_STATE_MODELING);
    // Objective 1 is x. The sum stays as objective 0, which the second close needs, because a
    // model without an objective is refused.
    qz_remove_objective(solver, 1);
    // Takes away the role of constraint only: limit remains an expression, but the flag read below
    // is cleared.
    qz_remove_constraint(solver, 0);
    EXPECT_EQ(qz_nb_objectives(solver), 1);
    EXPECT_EQ(qz_nb_constraints(solver), 0);
    EXPECT_FALSE(qz_expr_is_constraint(solver, limit));
    qz_close(solver);
    EXPECT_TRUE(qz_is_closed(solver));
    expectNoReport();
}

TEST_F(FlatModelTest, CyclesAreFoundAtClose) {
    // The sum starts empty because its operand b does not exist yet. Adding b to it afterwards
    // closes the loop a, b, a, and no call before qz_close objects.
    const int a = make(QZ_OP_SUM);
    const int b = make(QZ_OP_ABS, {a});
    qz_expr_add_operand(solver, a, b);
    // With an objective present, the cycle is the only thing that keeps the model from closing.
    qz_add_objective(solver, a, QZ_OBJECTIVE_MINIMIZE);
    qz_close(solver);
    expectReport(QZ_ERROR_MODEL,
                 "A cycle of length 2 was detected in the model : \n  - expression #0 (type = sum)\n  - expression "
                 "#1 (type = abs)",
                 "tarvek::qz_close");
    EXPECT_FALSE(qz_is_closed(solver));
    // The handle stays usable: mend the model and close it.
    qz_expr_set_operand(solver, a, 0, qz_create_int_constant(solver, 4));
    // The constant 4 has taken the place of b in the sum. The abs still reads the sum, but no path
    // leads back.
    qz_close(solver);
    expectNoReport();
    EXPECT_TRUE(qz_is_closed(solver));
}

TEST_F(FlatModelTest, OperandsAreCheckedAndReplaced) {
    const int x = make(QZ_OP_BOOL);
    const int y = make(QZ_OP_BOOL);
    const int eq = make(QZ_OP_EQ, {x, y});
    // Overwrites the slot instead of adding one, so the operand count stays 2. One expression may
    // fill both slots.
    qz_expr_set_operand(solver, eq, 1, x);
    EXPECT_EQ(qz_expr_get_operand(solver, eq, 1), x);
    EXPECT_EQ(qz_nb_operands(solver), 2);
    // A float with equal bounds and an int with equal bounds are accepted.
    const int half = qz_create_double_constant(solver, 0.5);
    make(QZ_OP_FLOAT, {half, half});
    const int three = qz_create_int_constant(solver, 3);
    make(QZ_OP_INT, {three, three});
    make(QZ_OP_LIST, {three});
    // Many operands grow the heap storage.
    const int s = make(QZ_OP_SUM);
    // Even positions hold x and odd ones y, so the last operand, at index 99, must be y.
    for (int i = 0; i < 100; ++i) qz_expr_add_operand(solver, s, i % 2 == 0 ? x : y);
    EXPECT_EQ(qz_expr_nb_operands(solver, s), 100);
    EXPECT_EQ(qz_expr_get_operand(solver, s, 99), y);
    expectNoReport();
}

TEST_F(FlatModelTest, OnlyAnUnusedExpressionCreatedLastCanBeDiscarded) {
    const int zero = qz_create_int_constant(solver, 0);
    const int five = qz_create_int_constant(solver, 5);
    const int x = make(QZ_OP_INT, {zero, five});
    // A half-built sum over x, given up by its builder.
    const int partial = make(QZ_OP_SUM, {x});
    qz_discard_expression(solver, partial);
    expectNoReport();
    // The handles were zero = 0, five = 1, x = 2 and partial = 3. After the discard three
    // expressions are left, and 3 is the next handle to be given out. The two operands that remain
    // are the bounds of x.
    EXPECT_EQ(qz_nb_expressions(solver), partial);
    EXPECT_EQ(qz_nb_operands(solver), 2);
    // A decision leaves the decision list too.
    const int y = make(QZ_OP_INT, {zero});
    qz_discard_expression(solver, y);
    EXPECT_EQ(qz_nb_decisions(solver), 1);
    expectNoReport();

    struct Refusal {
        const char* what;
        std::function<int()> make;  // builds the state, returns the expression to discard
    };
    // Apart from the first row, each builder returns the expression created last, so that only the
    // named reason stands in the way. In the last row the sum is therefore created before its
    // operand.
    const Refusal refusals[] = {
        {"not the last", [&] { const int first = make(QZ_OP_BOOL); make(QZ_OP_BOOL); return first; }},
        {"a constant", [&] { return qz_create_int_constant(solver, 42); }},
        {"a constraint", [&] { const int c = make(QZ_OP_BOOL); qz_add_constraint(solver, c); return c; }},
        {"an objective", [&] { const int o = make(QZ_OP_BOOL); qz_add_objective(solver, o, QZ_OBJECTIVE_MINIMIZE); return o; }},
        {"named", [&] { const int n = make(QZ_OP_BOOL); qz_expr_set_name(solver, n, "kept"); return n; }},
        {"an operand", [&] { const int sum = make(QZ_OP_SUM); const int b = make(QZ_OP_BOOL); qz_expr_add_operand(solver, sum, b); return b; }},
    };
    for (const Refusal& r : refusals) {
        const int e = r.make();
        // Counted after the builder has run, so that the comparison measures the discard alone.
        // Refused expressions stay in the model and the next rows build on top of them.
        const int count = qz_nb_expressions(solver);
        qz_discard_expression(solver, e);
        // ASSERT, not EXPECT, because front() on an empty vector is undefined.
        ASSERT_EQ(reports().size(), 1u) << r.what;
        EXPECT_EQ(reports().front().code, QZ_ERROR_API) << r.what;
        reports().clear();
        EXPECT_EQ(qz_nb_expressions(solver), count) << r.what;
    }
    // The model still closes with what is left.
    qz_close(solver);
    // The close needs an objective, and the one added by the "an objective" row provides it.
    EXPECT_TRUE(qz_is_closed(solver));
    qz_discard_expression(solver, x);
    ASSERT_EQ(reports().size(), 1u);
    reports().clear();
}

TEST_F(FlatModelTest, NamesThroughTheInterface) {
    const int x = make(QZ_OP_BOOL);
    const int y = make(QZ_OP_BOOL);
    qz_expr_set_name(solver, x, "alpha");
    EXPECT_EQ(name(x), "alpha");
    qz_expr_set_name(solver, x, "beta");
    EXPECT_EQ(name(x), "beta");
    // Renaming x to "beta" released "alpha", so y can take it.
    qz_expr_set_name(solver, y, "alpha");
    EXPECT_EQ(name(y), "alpha");
    // A refused rename also costs x the name it had: it ends up unnamed, not back at "beta".
    qz_expr_set_name(solver, x, "alpha");
    expectReport(QZ_ERROR_MODEL, "An expression with name \"alpha\" already exists.", "tarvek::qz_expr_set_name");
    EXPECT_EQ(name(x), "");
    EXPECT_EQ(qz_expr_get_name(solver, x, nullptr, 0), 0);
    EXPECT_FALSE(qz_expr_is_named(solver, x));
    EXPECT_TRUE(qz_expr_is_named(solver, y));
}

TEST_F(FlatModelTest, TextOut) {
    const int x = make(QZ_OP_BOOL);
    qz_add_objective(solver, x, QZ_OBJECTIVE_MAXIMIZE);
    const std::string text =
        "Model: \n"
        "  expressions = 1, operands = 0\n"
        "  decisions = 1 (bool = 1, int = 0, float = 0, list = 0),\n"
        "  constraints = 0, objectives = 1, constants  = 0\n";
    const int n = static_cast<int>(text.size());
    // The '#' filling shows which bytes a call wrote, including any beyond the size it was given.
    std::vector<char> buffer(text.size() + 8, '#');
    EXPECT_EQ(qz_model_to_string(solver, buffer.data(), 0), n);
    EXPECT_EQ(buffer[0], '#');
    // The first ten characters are the eight of "Model: \n" and two spaces. The text is cut there
    // without a terminator, and the return value is still the full length.
    EXPECT_EQ(qz_model_to_string(solver, buffer.data(), 10), n);
    EXPECT_EQ(std::string(buffer.data(), 11), "Model: \n  #");
    EXPECT_EQ(qz_model_to_string(solver, buffer.data(), n), n);
    EXPECT_EQ(std::string(buffer.data(), text.size()), text);
    EXPECT_EQ(buffer[text.size()], '#');  // no terminator
    // Space left over is filled with zeros, as strncpy does: indices n to n + 2 become '\0' and n
    // + 3 is untouched.
    EXPECT_EQ(qz_model_to_string(solver, buffer.data(), n + 3), n);
    EXPECT_STREQ(buffer.data(), text.c_str());
    EXPECT_EQ(buffer[text.size() + 2], '\0');
    EXPECT_EQ(buffer[text.size() + 3], '#');

    qz_expr_set_name(solver, x, "pick");
    char name4[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(qz_expr_get_name(solver, x, name4, 4), 4);
    EXPECT_EQ(std::string(name4, 4), "pick");
    expectNoReport();
}

TEST_F(FlatModelTest, Banner) {
    const int length = qz_info(nullptr, 0);
    std::vector<char> banner(static_cast<size_t>(length) + 1, '#');
    EXPECT_EQ(qz_info(banner.data(), length + 1), length);
    const std::string text(banner.data());
    EXPECT_EQ(static_cast<int>(text.size()), length);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Tarvek 7.0 (Linux64, build 20170728)");
    // Two line breaks and none at the end: the banner has three lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_NE(text.back(), '\n');
    expectNoReport();
}

// Does nothing when called; the test only needs its address to register and to match.
void recordingSolverCallback(BSolver*, QzCallbackType, void*) {}

TEST_F(FlatModelTest, Callbacks) {
    int data = 0;
    qz_add_callback(solver, QZ_CALLBACK_TIME_TICKED, recordingSolverCallback, &data);
    // The same callback with the same data is registered a second time, not merged. Each removal
    // takes one registration, so two succeed and a third returns false without a report.
    qz_add_callback(solver, QZ_CALLBACK_TIME_TICKED, recordingSolverCallback, &data);
    EXPECT_FALSE(qz_remove_callback_2(solver, QZ_CALLBACK_DISPLAY, recordingSolverCallback, &data));
    EXPECT_TRUE(qz_remove_callback_2(solver, QZ_CALLBACK_TIME_TICKED, recordingSolverCallback, &data));
    qz_add_objective(solver, make(QZ_OP_BOOL), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(solver);
    // Stopped allows callbacks too.
    EXPECT_TRUE(qz_remove_callback_2(solver, QZ_CALLBACK_TIME_TICKED, recordingSolverCallback, &data));
    EXPECT_FALSE(qz_remove_callback_2(solver, QZ_CALLBACK_TIME_TICKED, recordingSolverCallback, &data));
    expectNoReport();
}

TEST_F(FlatModelTest, IndexChecksAcceptTheLastIndex) {
    make(QZ_OP_BOOL);
    make(QZ_OP_BOOL);
    EXPECT_TRUE(qz_expr_check_index(solver, 1));
    EXPECT_TRUE(qz_expr_check_index(solver, 0));
    expectNoReport();
}

TEST_F(FlatModelTest, NativeFunctions) {
    int data = 0;
    auto f = [](BSolver*, ExternalBuffer*, void*) { return 2.0; };
    // A native function is an expression as well, and a call takes it as operand 0 with the
    // arguments after it. Nothing is solved here, so the function's result plays no part.
    const int nf = qz_create_native_function(solver, f, &data);
    EXPECT_EQ(qz_expr_get_operator(solver, nf), QZ_OP_NATIVE_FUNCTION);
    const int call = make(QZ_OP_CALL, {nf, qz_create_int_constant(solver, 4)});
    EXPECT_EQ(qz_expr_get_operand(solver, call, 0), nf);
    expectNoReport();
}

// A type of its own, so that the catch below cannot mistake another runtime_error for the one the
// callback threw.
struct CallbackException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void throwingCallback(QzErrorCode, const char* message, const char*, const char*, int, void*) {
    throw CallbackException(message);
}

TEST_F(FlatModelTest, ACallbackThatThrows) {
    qz_set_exception_callback(&throwingCallback, nullptr);
    try {
        qz_get_state(nullptr);
        // Reached only if the call returned normally. The exception has to pass out of the flat
        // function to its caller.
        FAIL() << "the callback's exception did not leave the function";
    } catch (const CallbackException& e) {
        EXPECT_STREQ(e.what(), "Argument solver cannot be null.");
    }
    EXPECT_THROW(qz_close(solver), CallbackException);  // no objective
    EXPECT_FALSE(qz_is_closed(solver));
    // The handle stays usable.
    qz_add_objective(solver, make(QZ_OP_BOOL), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(solver);
    EXPECT_TRUE(qz_is_closed(solver));
}

TEST_F(FlatModelTest, WithoutCallbackErrorsOnlyGiveNeutralValues) {
    qz_set_exception_callback(nullptr, nullptr);
    EXPECT_EQ(qz_get_state(nullptr), QZ_STATE_MODELING);
    // Constants have their own creation functions; this operator is refused here. Without a
    // callback the return value is the only sign of it.
    EXPECT_EQ(qz_create_expression(solver, QZ_OP_CONST), -1);
    qz_delete_solver(nullptr);
    expectNoReport();
}

}  // namespace
}  // namespace tarvek
