// The solver's current solution, as a value class over the flat interface:
// the values of expressions, which of them are violated or undefined, and the
// solution status. It holds only the solver handle; every expression given to
// it must belong to the same solver.
#ifndef TARVEK_API_QZSOLUTION_H
#define TARVEK_API_QZSOLUTION_H

#include "qzapi.h"
#include "qzcollection.h"
#include "qzexception.h"
#include "qzexpression.h"

namespace tarvek {

class QzSolution {
public:
    QzSolution() = default;
    // Checks that the solver is paused or stopped.
    explicit QzSolution(BSolver* solver) : solver_(solver) { qz_check_paused_or_stopped(solver); }

    BSolver* solver() const { return solver_; }

    long long getIntValue(const QzExpression& expression) const {
        qzCheckOwnership(solver_, expression.solver(), __FILE__, __LINE__, "tarvek::QzSolution::getIntValue");
        return qz_expr_get_int_value(solver_, expression.index());
    }
    double getDoubleValue(const QzExpression& expression) const {
        qzCheckOwnership(solver_, expression.solver(), __FILE__, __LINE__, "tarvek::QzSolution::getDoubleValue");
        return qz_expr_get_double_value(solver_, expression.index());
    }
    // The value of a list decision or list expression.
    QzCollection getCollectionValue(const QzExpression& expression) const {
        qzCheckOwnership(solver_, expression.solver(), __FILE__, __LINE__, "tarvek::QzSolution::getCollectionValue");
        return QzCollection(solver_, expression.index());
    }
    bool isViolated(const QzExpression& expression) const {
        qzCheckOwnership(solver_, expression.solver(), __FILE__, __LINE__, "tarvek::QzSolution::isViolated");
        return qz_expr_is_violated(solver_, expression.index());
    }
    bool isUndefined(const QzExpression& expression) const {
        qzCheckOwnership(solver_, expression.solver(), __FILE__, __LINE__, "tarvek::QzSolution::isUndefined");
        return qz_expr_is_undefined(solver_, expression.index());
    }
    // The setters need the solver stopped; a decision takes a value within its bounds.
    void setIntValue(const QzExpression& expression, long long value) {
        qzCheckOwnership(solver_, expression.solver(), __FILE__, __LINE__, "tarvek::QzSolution::setIntValue");
        qz_expr_set_int_value(solver_, expression.index(), value);
    }
    void setDoubleValue(const QzExpression& expression, double value) {
        qzCheckOwnership(solver_, expression.solver(), __FILE__, __LINE__, "tarvek::QzSolution::setDoubleValue");
        qz_expr_set_double_value(solver_, expression.index(), value);
    }
    // As QzSolver::getSolutionStatus: never 0 for a solver without solution.
    QzSolutionStatus getStatus() const {
        const QzSolutionStatus status = qz_get_solution_status(solver_);
        if (status == QZ_STATUS_INCONSISTENT && !qz_check_paused_or_stopped(solver_)) {
            throw QzException(QZ_ERROR_API, __FILE__, __LINE__, "tarvek::QzSolution::getStatus",
                              "This method is only allowed in states Paused or Stopped (the model must be closed "
                              "and the solver must be paused or stopped).");
        }
        return status;
    }

private:
    BSolver* solver_ = nullptr;
};

}  // namespace tarvek

#endif
