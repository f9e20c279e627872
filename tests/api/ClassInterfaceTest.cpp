// The inline class interface over the flat functions: ownership checks,
// errors thrown as QzException through the throwing callback, texts, native
// functions and a solve driven entirely through the classes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "api/qzexception.h"
#include "api/qzexpression.h"
#include "api/qzmodel.h"
#include "api/qznativefunction.h"
#include "api/qzcollection.h"
#include "api/qzsolution.h"
#include "api/qzsolver.h"

namespace tarvek {
namespace {

// Drives solvers through the class interface and checks the values read back as well as every
// field of the exceptions raised. The fixture installs the throwing callback before a test and
// clears it afterwards, and thrown() turns an expected exception into a value whose fields can be
// asserted. Two helper structs build the models: NativeModel closes itself on construction, while
// SmallModel is left open, so its tests must close it before asking for a solution. Errors come
// from two places, and the function name tells them apart: the inline checks report a class
// method, the flat functions report a qz_ name.
class ClassInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { qzUseThrowingExceptions(); }
    // The callback is registered without naming a solver, so it outlives the solvers of a test;
    // unless it is cleared, later tests in the same process would still run with it.
    void TearDown() override { qz_set_exception_callback(nullptr, nullptr); }
};

// Runs the body and returns the QzException it throws.
template <typename Body>
QzException thrown(Body body) {
    // Only QzException is caught, and it is returned by value because the caught object ends with
    // the handler. Another exception type passes through and fails the test.
    try {
        body();
    } catch (const QzException& e) {
        return e;
    }
    // Reached when the body returns normally. The failure is recorded without leaving the
    // function, since a fatal assertion cannot be used where a value is returned; the caller then
    // goes on with the placeholder below.
    ADD_FAILURE() << "no QzException";
    return QzException(-1, "", 0, "", "");
}

TEST_F(ClassInterfaceTest, OwnershipChecksThrowBeforeAnyFlatCall) {
    QzSolver a;
    QzSolver b;
    QzModel ma = a.getModel();
    QzModel mb = b.getModel();
    QzExpression sum = ma.createExpression(QZ_OP_SUM);
    QzExpression other = mb.createExpression(QZ_OP_BOOL);

    // Here the receiver is the undefined object; the operand is valid.
    const QzException undefined = thrown([&] { QzExpression().addOperand(sum); });
    EXPECT_EQ(undefined.code(), QZ_ERROR_API);
    EXPECT_STREQ(undefined.what(), "The object is not defined or does not belong to the solver");
    EXPECT_EQ(undefined.explanation(),
              "ERROR [function tarvek::QzExpression::addOperand]: The object is not defined or does not belong to "
              "the solver");
    // The inline checks live in the headers, so the path depends on how the compiler was given it;
    // only its tail is compared.
    EXPECT_NE(undefined.fileName().find("include/api/qzexpression.h"), std::string::npos);
    EXPECT_GT(undefined.line(), 0);

    const QzException foreign = thrown([&] { sum.addOperand(other); });
    EXPECT_EQ(foreign.message(), "The objects don't belong to the same model.");
    // The count is still zero, so the refusal comes before any change to the sum.
    EXPECT_EQ(sum.getNbOperands(), 0);

    const QzException objective = thrown([&] { ma.addObjective(other, QZ_OBJECTIVE_MAXIMIZE); });
    EXPECT_EQ(objective.functionName(), "tarvek::QzModel::addObjective");
    EXPECT_NE(objective.fileName().find("include/api/qzmodel.h"), std::string::npos);
    EXPECT_EQ(ma.getNbObjectives(), 0);
    const QzException constraint = thrown([&] { ma.addConstraint(QzExpression()); });
    EXPECT_EQ(constraint.functionName(), "tarvek::QzModel::addConstraint");
}

TEST_F(ClassInterfaceTest, FlatErrorsArriveAsExceptionsAndCopiesKeepEveryField) {
    QzSolver s;
    QzModel m = s.getModel();
    // The model has no expression yet, so index 5 fails and the message adds that the collection
    // is empty.
    const QzException e = thrown([&] { m.getExpression(5); });
    EXPECT_EQ(e.code(), QZ_ERROR_API);
    EXPECT_EQ(e.message(), "exprIndex with index 5 does not exist. The collection is empty.");
    EXPECT_EQ(e.functionName(), "tarvek::qz_expr_check_index");
    EXPECT_EQ(e.fileName(), "src/api/entrypoint.cpp");
    const QzException copy = e;
    EXPECT_EQ(copy.code(), e.code());
    EXPECT_EQ(copy.fileName(), e.fileName());
    EXPECT_EQ(copy.functionName(), e.functionName());
    EXPECT_EQ(copy.message(), e.message());
    EXPECT_EQ(copy.explanation(), "ERROR [function tarvek::qz_expr_check_index]: " + e.message());
    EXPECT_EQ(copy.line(), e.line());
}

TEST_F(ClassInterfaceTest, ModelTextHasTheReportedLength) {
    QzSolver s;
    QzModel m = s.getModel();
    QzExpression x = m.createExpression(QZ_OP_BOOL);
    x.setName("x");
    m.addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
    const std::string text = m.toString();
    // A null buffer of size 0 asks only for the length. Together with the check on the last
    // character, this shows that the reported length leaves out the terminator.
    EXPECT_EQ(static_cast<int>(text.size()), qz_model_to_string(s.handle(), nullptr, 0));
    // Fatal, because back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\0');
    EXPECT_EQ(x.getName(), "x");
}

// f(v) = 10 - |v - 3|, counted.
struct Peak : QzNativeFunction {
    // Atomic because the solve runs two threads, which may call the same object at once.
    std::atomic<int> calls{0};
    double call(QzNativeArgumentValues& arguments) override {
        ++calls;
        EXPECT_EQ(arguments.size(), 1);
        EXPECT_TRUE(arguments.isInt(0));
        const long long v = arguments.getIntValue(0);
        // The peak is unique: v = 3 gives 10, while the ends of the range give 7 (v = 0) and 4 (v
        // = 9).
        return 10.0 - static_cast<double>(v > 3 ? v - 3 : 3 - v);
    }
};

// v in [0, 9] and the call of a native function on v, maximised; closed.
struct NativeModel {
    QzSolver s;
    // Members are initialised in declaration order, so the solver must stay first and the model
    // before the expressions made from it.
    QzModel m = s.getModel();
    QzExpression v = m.createExpression(QZ_OP_INT);
    QzExpression call;
    explicit NativeModel(QzNativeFunction* function) {
        v.addOperand(0);
        v.addOperand(9);
        call = m.createExpression(QZ_OP_CALL);
        // The function is the first operand of the call; the operands after it are the arguments,
        // so v is argument 0.
        call.addOperand(m.createNativeFunction(function));
        call.addOperand(v);
        m.addObjective(call, QZ_OBJECTIVE_MAXIMIZE);
        m.close();
    }
};

TEST_F(ClassInterfaceTest, ASolveThroughTheClassesWithANativeFunction) {
    // Declared before the model so that it is destroyed after it: the model is given only a
    // pointer.
    Peak peak;
    NativeModel n(&peak);
    QzParam p = n.s.getParam();
    p.setVerbosity(0);
    p.setNbThreads(2);
    QzPhase phase = n.s.createPhase();
    phase.setIterationLimit(2000);
    n.s.solve();
    EXPECT_EQ(n.v.getIntValue(), 3);
    EXPECT_DOUBLE_EQ(n.call.getDoubleValue(), 10.0);
    EXPECT_GT(peak.calls.load(), 0);
    // The run uses its whole limit, even though the best value, 10, is found on the way.
    EXPECT_EQ(n.s.getStatistics().getNbIterations(0), 2000);
    EXPECT_EQ(n.s.getState(), QZ_STATE_STOPPED);
    EXPECT_NE(n.s.getStatistics().getInfo(-1).find("mov = "), std::string::npos);
    // A Stopped-only function inside the solver's state checks still throws.
    const QzException e = thrown([&] { n.m.createExpression(QZ_OP_BOOL); });
    EXPECT_EQ(e.functionName(), "tarvek::qz_create_expression");
}

// A native function that throws once armed: what its header says happens.
struct Refusing : QzNativeFunction {
    // A plain bool is enough because the test changes it only between solver calls, never during a
    // solve.
    bool armed = false;
    double call(QzNativeArgumentValues& arguments) override {
        if (armed) throw QzException(QZ_ERROR_CALLBACK, "host.cpp", 7, "host", "no value here");
        return static_cast<double>(arguments.getIntValue(0));
    }
};

TEST_F(ClassInterfaceTest, ANativeFunctionsExceptionArrivesAsAnInternalError) {
    Refusing refusing;
    NativeModel n(&refusing);
    n.s.getParam().setVerbosity(0);
    n.s.createPhase().setIterationLimit(100);
    // Armed only after the model is built and closed, so the first failure comes from the solve.
    refusing.armed = true;
    // On a search thread (or while the solve pushes the starting solution):
    // the solve ends with code 6 and the text.
    const QzException solveError = thrown([&] { n.s.solve(); });
    // Only the text of the thrown exception survives: its callback code and its function "host"
    // are replaced by the internal error and the flat function that was running.
    EXPECT_EQ(solveError.code(), QZ_ERROR_INTERNAL);
    EXPECT_EQ(solveError.message(), "no value here");
    EXPECT_EQ(solveError.functionName(), "tarvek::qz_solve");
    // On demand: reading the call fails the same way, other reads do not.
    n.v.setIntValue(4);
    const QzException readError = thrown([&] { n.call.getDoubleValue(); });
    EXPECT_EQ(readError.code(), QZ_ERROR_INTERNAL);
    EXPECT_EQ(readError.message(), "no value here");
    EXPECT_EQ(readError.functionName(), "tarvek::qz_expr_get_double_value");
    EXPECT_EQ(n.v.getIntValue(), 4);
    // Once disarmed, the same read works again, 5 giving 5.0: the earlier failure leaves no
    // lasting mark on the call.
    refusing.armed = false;
    n.v.setIntValue(5);
    EXPECT_DOUBLE_EQ(n.call.getDoubleValue(), 5.0);
}

// An integer x in [0, 10] kept at most 7 and maximised, a list decision over
// 6 values and its count.
struct SmallModel {
    QzSolver solver;
    QzModel model = solver.getModel();
    QzExpression x, limit, list, count;
    SmallModel() {
        x = model.createExpression(QZ_OP_INT);
        x.addOperand(0);
        x.addOperand(10);
        // Kept as a member so that tests can ask whether it is violated. The domain goes up to 10
        // but the constraint stops at 7, so 8 to 10 can be set yet are infeasible.
        limit = model.createExpression(QZ_OP_LEQ);
        limit.addOperand(x);
        limit.addOperand(7);
        model.addConstraint(limit);
        list = model.createExpression(QZ_OP_LIST);
        list.addOperand(6);
        count = model.createExpression(QZ_OP_COUNT);
        count.addOperand(list);
        // The best total is 7 + 6 = 13: x at its limit and all six values in the list.
        QzExpression total = model.createExpression(QZ_OP_SUM);
        total.addOperand(x);
        total.addOperand(count);
        model.addObjective(total, QZ_OBJECTIVE_MAXIMIZE);
        solver.getParam().setVerbosity(0);
    }
};

TEST_F(ClassInterfaceTest, SolutionReadsAndSetsValuesAndTellsTheStatus) {
    SmallModel m;
    // The model is still open, and a solution can be asked for only after closing.
    const QzException open = thrown([&] { m.solver.getSolution(); });
    EXPECT_EQ(open.functionName(), "tarvek::qz_check_paused_or_stopped");
    m.model.close();
    QzSolution solution = m.solver.getSolution();
    // 9 lies within [0, 10], so it is accepted, but it breaks x <= 7.
    solution.setIntValue(m.x, 9);
    EXPECT_EQ(solution.getIntValue(m.x), 9);
    EXPECT_TRUE(solution.isViolated(m.limit));
    EXPECT_EQ(solution.getStatus(), QZ_STATUS_INFEASIBLE);
    solution.setIntValue(m.x, 7);
    EXPECT_FALSE(solution.isViolated(m.limit));
    EXPECT_NE(solution.getStatus(), QZ_STATUS_INFEASIBLE);
    EXPECT_FALSE(solution.isUndefined(m.x));
    // A value outside the decision's bounds is refused through the callback.
    const QzException outside = thrown([&] { solution.setIntValue(m.x, 11); });
    EXPECT_EQ(outside.functionName(), "tarvek::qz_expr_set_int_value");
    // The refused 11 leaves the earlier value in place.
    EXPECT_EQ(solution.getIntValue(m.x), 7);

    m.solver.createPhase().setIterationLimit(1000);
    m.solver.solve();
    // The solution object obtained before the solve is still used to read the result after it.
    EXPECT_EQ(solution.getIntValue(m.x), 7);
    EXPECT_EQ(solution.getStatus(), m.solver.getSolutionStatus());
}

TEST_F(ClassInterfaceTest, CollectionIsALiveViewOfTheListValue) {
    SmallModel m;
    m.model.close();
    QzSolution solution = m.solver.getSolution();
    QzCollection values = solution.getCollectionValue(m.list);
    EXPECT_EQ(values, QzCollection(m.solver.handle(), m.list.index()));
    values.add(4);
    values.add(1);
    // Fatal, so that the reads by position below are not made on a shorter list.
    ASSERT_EQ(values.count(), 2);
    EXPECT_EQ(values.get(0), 4);
    EXPECT_EQ(values.get(1), 1);
    // The count expression follows edits to the list without a solve.
    EXPECT_EQ(solution.getIntValue(m.count), 2);
    // A second view of the same list sees the change.
    EXPECT_EQ(QzCollection(m.solver.handle(), m.list.index()).count(), 2);
    const std::string text = values.toString();
    EXPECT_EQ(static_cast<int>(text.size()), qz_collection_to_string(m.solver.handle(), m.list.index(), nullptr, 0));
    EXPECT_NE(text.find('4'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\0');
    // A list holds a value at most once, and 4 is already in it.
    const QzException twice = thrown([&] { values.add(4); });
    EXPECT_EQ(twice.functionName(), "tarvek::qz_collection_add");
    values.clear();
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(solution.getIntValue(m.count), 0);

    // The constructor itself checks the index; 500 is far beyond the few expressions of this
    // model.
    const QzException index = thrown([&] { QzCollection(m.solver.handle(), 500); });
    EXPECT_EQ(index.functionName(), "tarvek::qz_expr_check_index");
}

TEST_F(ClassInterfaceTest, SolutionRefusesExpressionsOfAnotherSolver) {
    SmallModel a;
    SmallModel b;
    a.model.close();
    QzSolution solution = a.solver.getSolution();
    // Both models are built by the same steps, so an index alone would not tell b.x from a.x; the
    // owner has to be compared.
    const QzException foreign = thrown([&] { solution.getIntValue(b.x); });
    EXPECT_EQ(foreign.code(), QZ_ERROR_API);
    EXPECT_EQ(foreign.message(), "The objects don't belong to the same model.");
    EXPECT_EQ(foreign.functionName(), "tarvek::QzSolution::getIntValue");
    EXPECT_NE(foreign.fileName().find("include/api/qzsolution.h"), std::string::npos);
    const QzException set = thrown([&] { solution.setIntValue(b.x, 3); });
    EXPECT_EQ(set.functionName(), "tarvek::QzSolution::setIntValue");
    // The refused write of 3 did not land on this solver's own x.
    EXPECT_EQ(solution.getIntValue(a.x), 0);
    const QzException undefined = thrown([&] { QzSolution().isViolated(a.limit); });
    EXPECT_EQ(undefined.message(), "The object is not defined or does not belong to the solver");
    const QzException none = thrown([&] { solution.getCollectionValue(QzExpression()); });
    EXPECT_EQ(none.functionName(), "tarvek::QzSolution::getCollectionValue");
}

}  // namespace
}  // namespace tarvek
