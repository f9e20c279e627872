// The model of a solver, as a value class over the flat interface.
#ifndef TARVEK_API_QZMODEL_H
#define TARVEK_API_QZMODEL_H

#include <initializer_list>
#include <string>
#include <vector>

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
    // A new expression of the operator with these operands, made whole or not
    // at all: when the solver refuses an operand, the expression is removed
    // again (it is the last one made and nothing uses it yet), so that the
    // model still closes, as after a refused builder of QZP or Python. The
    // refusal arrives through the exception callback; when the callback
    // returns, the result stands for nothing.
    QzExpression createExpression(QzOperator op, std::initializer_list<QzOperand> operands) {
        static constexpr const char* kFunction = "tarvek::QzModel::createExpression";
        // Operands first, so that the new expression is the last one made.
        std::vector<int> indices;
        indices.reserve(operands.size());
        for (const QzOperand& operand : operands) indices.push_back(operand.indexIn(solver_, kFunction, __LINE__));
        for (int index : indices) {
            if (index < 0) return QzExpression();
        }
        const int expression = qz_create_expression(solver_, op);
        if (expression < 0) return QzExpression();
        try {
            for (int index : indices) qz_expr_add_operand(solver_, expression, index);
        } catch (...) {
            discard(expression);
            throw;
        }
        // A callback that returns leaves the refused operands out.
        if (qz_expr_nb_operands(solver_, expression) != static_cast<int>(indices.size())) {
            discard(expression);
            return QzExpression();
        }
        return QzExpression(solver_, expression);
    }
    // Decisions, made whole or not at all as above.
    QzExpression createBoolDecision() { return createExpression(QZ_OP_BOOL, {}); }
    QzExpression createIntDecision(long long lower, long long upper) {
        return createExpression(QZ_OP_INT, {lower, upper});
    }
    QzExpression createFloatDecision(double lower, double upper) {
        return createExpression(QZ_OP_FLOAT, {lower, upper});
    }
    // A list decision: an ordered subset of 0 .. n - 1.
    QzExpression createListDecision(long long n) { return createExpression(QZ_OP_LIST, {n}); }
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

    // A close that fails throws, also when the exception callback returns,
    // so that a model left open is never taken for a solved one.
    void close() {
        qz_close(solver_);
        if (!qz_is_closed(solver_)) {
            throw QzException(QZ_ERROR_MODEL, __FILE__, __LINE__, "tarvek::QzModel::close",
                              "The model could not be closed (qzUseThrowingExceptions() reports why).");
        }
    }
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
    // Removes a half-built expression; the refusal that caused it is the
    // error the caller sees, so a failure here is not reported over it.
    void discard(int expression) {
        try {
            qz_discard_expression(solver_, expression);
        } catch (...) {
        }
    }

    BSolver* solver_ = nullptr;
};

}  // namespace tarvek

#endif
