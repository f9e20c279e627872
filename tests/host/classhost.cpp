// A C++ host program over the class-interface headers and the shared library
// only: a refused builder or operand leaves a model that closes and solves, a
// close that fails reports an error, and a solver without a solution never
// answers a status that reads INCONSISTENT; with the throwing exception
// callback and without one.
#include <api/qzsolver.h>

#include <string>

#include "hostcheck.h"

using namespace tarvek;

namespace {

// Runs the body; the QzException it throws, or one with code -1 when none.
template <typename Body>
QzException thrown(Body body) {
    try {
        body();
    } catch (const QzException& e) {
        return e;
    }
    return QzException(-1, "", 0, "", "(nothing thrown)");
}

bool starts(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// x + y <= 12, maximised, built around refusals the program catches.
void refusalsLeaveAModelThatClosesAndSolves() {
    QzSolver solver;
    solver.getParam().setVerbosity(0);
    QzModel model = solver.getModel();
    QzExpression x = model.createIntDecision(0, 10);

    // A builder that is refused leaves nothing behind.
    const int decisions = model.getNbDecisions();
    QzException bounds = thrown([&] { model.createIntDecision(5, 1); });
    CHECK(bounds.code() == QZ_ERROR_MODEL);
    CHECK(bounds.message() == "Int boundaries are inconsistent (5 > 1).");
    CHECK(model.getNbDecisions() == decisions);

    // A refused operand leaves the expression as it was; it can be completed.
    QzExpression y = model.createExpression(QZ_OP_INT);
    y.addOperand(0);
    QzException lower = thrown([&] { y.addOperand(-3); });
    CHECK(lower.message() == "Int boundaries are inconsistent (0 > -3).");
    CHECK(y.getNbOperands() == 1);
    y.addOperand(4);

    QzExpression tour = model.createListDecision(3);
    QzExpression sum = model.createExpression(QZ_OP_SUM, {x, y});
    QzException listInSum = thrown([&] { sum.addOperand(tour); });
    CHECK(listInSum.code() == QZ_ERROR_MODEL);
    CHECK(sum.getNbOperands() == 2);
    const int expressions = model.getNbExpressions();
    QzException listInLeq = thrown([&] { model.createExpression(QZ_OP_LEQ, {sum, tour}); });
    CHECK(listInLeq.code() == QZ_ERROR_MODEL);
    CHECK(model.getNbExpressions() == expressions);
    QzException tooMany = thrown([&] { x.addOperand(7); });
    CHECK(tooMany.code() == QZ_ERROR_MODEL);

    model.addConstraint(model.createExpression(QZ_OP_LEQ, {sum, 12}));
    model.addObjective(sum, QZ_OBJECTIVE_MAXIMIZE);
    model.close();
    CHECK(model.isClosed());
    solver.createPhase().setIterationLimit(20000);
    solver.solve();
    CHECK(solver.getSolutionStatus() == QZ_STATUS_OPTIMAL || solver.getSolutionStatus() == QZ_STATUS_FEASIBLE);
    CHECK(sum.getIntValue() == 12);
    CHECK(x.getIntValue() + y.getIntValue() == 12);
}

// An int decision with one bound cannot close.
void aFailedCloseReportsAnError(bool throwing) {
    QzSolver solver;
    solver.getParam().setVerbosity(0);
    QzModel model = solver.getModel();
    QzExpression half = model.createExpression(QZ_OP_INT);
    half.addOperand(0);
    model.addObjective(half, QZ_OBJECTIVE_MINIMIZE);
    QzException close = thrown([&] { model.close(); });
    CHECK(!model.isClosed());
    if (throwing) {
        CHECK(close.code() == QZ_ERROR_MODEL);
        CHECK(starts(close.message(), "Exactly 2 operands are expected for expression #"));
    } else {
        CHECK(close.code() == QZ_ERROR_MODEL);
        CHECK(close.functionName() == "tarvek::QzModel::close");
    }
    // There is no solution to read: an error, not INCONSISTENT.
    QzException status = thrown([&] { solver.getSolutionStatus(); });
    CHECK(status.code() == QZ_ERROR_API);
    CHECK(starts(status.message(), "This method is only allowed in states Paused or Stopped"));
    QzException solutionStatus = thrown([&] { QzSolution(solver.handle()).getStatus(); });
    CHECK(solutionStatus.code() == QZ_ERROR_API);
}

// Without a throwing callback a refused builder answers an expression that
// stands for nothing, and the model still closes.
void aRefusedBuilderWithoutCallback() {
    QzSolver solver;
    solver.getParam().setVerbosity(0);
    QzModel model = solver.getModel();
    QzExpression refused = model.createIntDecision(5, 1);
    CHECK(refused.solver() == nullptr);
    CHECK(model.getNbDecisions() == 0);
    QzExpression b = model.createBoolDecision();
    model.addObjective(b, QZ_OBJECTIVE_MAXIMIZE);
    model.close();
    CHECK(model.isClosed());
    solver.createPhase().setIterationLimit(100);
    solver.solve();
    CHECK(solver.getSolutionStatus() == QZ_STATUS_OPTIMAL);
    CHECK(b.getIntValue() == 1);
}

}  // namespace

int main() {
    qzUseThrowingExceptions();
    refusalsLeaveAModelThatClosesAndSolves();
    aFailedCloseReportsAnError(true);
    qz_set_exception_callback(nullptr, nullptr);
    aFailedCloseReportsAnError(false);
    aRefusedBuilderWithoutCallback();
    std::printf("classhost: %d checks, %d failures\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
