// The model of a solver, as a value class over the flat interface.
#ifndef TARVEK_API_QZMODEL_H
#define TARVEK_API_QZMODEL_H

#include <string>

#include "qzapi.h"
#include "qzexception.h"
#include "qzexpression.h"
#include "qznativefunction.h"

namespace tarvek {

class QzModel {
public:
    QzModel() = default;
    explicit QzModel(BSolver* solver) : solver_(solver) {}

    BSolver* solver() const { return solver_; }

    QzExpression createExpression(QzOperator op) { return QzExpression(solver_, qz_create_expression(solver_, op)); }
    QzExpression createConstant(long long value) {
        return QzExpression(solver_, qz_create_int_constant(solver_, value));
    }
    QzExpression createConstant(double value) {
        return QzExpression(solver_, qz_create_double_constant(solver_, value));
    }
    // The model does not own the function, which must outlive its use.
    QzExpression createNativeFunction(QzNativeFunction* function) {
        return QzExpression(solver_,
                            qz_create_native_function(solver_, &QzNativeFunction::nativeCallback, function));
    }
    QzExpression getExpression(int index) const { return QzExpression(solver_, index); }
    QzExpression getDecision(int position) const { return QzExpression(solver_, qz_get_decision(solver_, position)); }
    QzExpression getConstraint(int position) const {
        return QzExpression(solver_, qz_get_constraint(solver_, position));
    }
    QzExpression getObjective(int position) const {
        return QzExpression(solver_, qz_get_objective(solver_, position));
    }
    int getNbExpressions() const { return qz_nb_expressions(solver_); }
    int getNbDecisions() const { return qz_nb_decisions(solver_); }
    int getNbConstraints() const { return qz_nb_constraints(solver_); }
    int getNbObjectives() const { return qz_nb_objectives(solver_); }

    void addConstraint(const QzExpression& expression) {
        checkOwnership(expression, "tarvek::QzModel::addConstraint", __LINE__);
        qz_add_constraint(solver_, expression.index());
    }
    void addObjective(const QzExpression& expression, QzObjectiveDirection direction) {
        checkOwnership(expression, "tarvek::QzModel::addObjective", __LINE__);
        qz_add_objective(solver_, expression.index(), direction);
    }
    void removeConstraint(int position) { qz_remove_constraint(solver_, position); }
    void removeObjective(int position) { qz_remove_objective(solver_, position); }

    void close() { qz_close(solver_); }
    void open() { qz_open(solver_); }
    bool isClosed() const { return qz_is_closed(solver_); }

    std::string toString() const {
        const int n = qz_model_to_string(solver_, nullptr, 0);
        if (n <= 0) return {};
        std::string text(static_cast<size_t>(n), '\0');
        qz_model_to_string(solver_, text.data(), n);
        return text;
    }

private:
    void checkOwnership(const QzExpression& expression, const char* function, int line) const {
        qzCheckOwnership(solver_, expression.solver(), __FILE__, line, function);
    }

    BSolver* solver_ = nullptr;
};

}  // namespace tarvek

#endif
