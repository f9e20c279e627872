// A C++ program using the installed library through the class interface.
#include <iostream>
#include <tarvek/qzsolver.h>

// Maximises one integer under an upper limit and then asks for an expression that does not exist,
// so both a normal solve and the error path of the class interface are exercised. Any failure
// gives exit status 1.
int main() {
    using namespace tarvek;
    qzUseThrowingExceptions();
    try {
        QzSolver solver;
        QzModel model = solver.getModel();
        QzExpression x = model.createExpression(QZ_OP_INT);
        x.addOperand(0);
        x.addOperand(10);
        QzExpression limit = model.createExpression(QZ_OP_LEQ);
        limit.addOperand(x);
        // The decision itself may reach 10, so an answer of 7 shows that the constraint was
        // applied.
        limit.addOperand(7);
        model.addConstraint(limit);
        model.addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
        model.close();
        solver.getParam().setVerbosity(0);
        solver.createPhase().setIterationLimit(2000);
        solver.solve();
        if (x.getIntValue() != 7) {
            std::cout << "C++ consumer: x = " << x.getIntValue() << ", expected 7\n";
            return 1;
        }
        // Errors arrive as exceptions.
        try {
            // The model holds only a handful of expressions, so index 1000 must throw; reaching
            // the next line is a failure.
            model.getExpression(1000);
            std::cout << "C++ consumer: no exception for a bad index\n";
            return 1;
        } catch (const QzException& e) {
            if (e.code() != QZ_ERROR_API) return 1;
        }
    } catch (const QzException& e) {
        std::cout << "C++ consumer: " << e.explanation() << "\n";
        return 1;
    }
    std::cout << "C++ consumer: ok\n";
    return 0;
}
