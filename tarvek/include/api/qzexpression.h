// An expression of a model, as a value class over the flat interface.
#ifndef TARVEK_API_QZEXPRESSION_H
#define TARVEK_API_QZEXPRESSION_H

#include <string>

#include "qzapi.h"
#include "qzexception.h"

namespace tarvek {

// A solver handle and an expression index; copying copies both. Two
// expressions belong to the same model when their handles are equal. Errors
// of the flat functions arrive through the exception callback (see
// qzUseThrowingExceptions). A refused addOperand leaves the expression as it
// was; to build an expression whole or not at all, use the builders of
// QzModel.
class QzExpression {
public:
    // An expression that stands for nothing.
    QzExpression() = default;
    // Checks that the solver is not running and that the index exists.
    QzExpression(BSolver* solver, int index) : solver_(solver), index_(index) {
        qz_check_not_running(solver);
        qz_expr_check_index(solver, index);
    }

    BSolver* solver() const { return solver_; }
    int index() const { return index_; }
    bool operator==(const QzExpression& other) const { return solver_ == other.solver_ && index_ == other.index_; }

    void addOperand(const QzExpression& operand) {
        qzCheckOwnership(solver_, operand.solver_, __FILE__, __LINE__, "tarvek::QzExpression::addOperand");
        qz_expr_add_operand(solver_, index_, operand.index_);
    }
    void addOperand(long long value) { qz_expr_add_operand(solver_, index_, qz_create_int_constant(solver_, value)); }
    void addOperand(int value) { addOperand(static_cast<long long>(value)); }
    void addOperand(double value) {
        qz_expr_add_operand(solver_, index_, qz_create_double_constant(solver_, value));
    }

    QzOperator getOperator() const { return qz_expr_get_operator(solver_, index_); }
    int getNbOperands() const { return qz_expr_nb_operands(solver_, index_); }
    QzExpression getOperand(int position) const {
        return QzExpression(solver_, qz_expr_get_operand(solver_, index_, position));
    }
    void setName(const std::string& name) { qz_expr_set_name(solver_, index_, name.c_str()); }
    std::string getName() const {
        const int n = qz_expr_get_name(solver_, index_, nullptr, 0);
        if (n <= 0) return {};
        std::string text(static_cast<size_t>(n), '\0');
        qz_expr_get_name(solver_, index_, text.data(), n);
        return text;
    }

    long long getIntValue() const { return qz_expr_get_int_value(solver_, index_); }
    double getDoubleValue() const { return qz_expr_get_double_value(solver_, index_); }
    void setIntValue(long long value) { qz_expr_set_int_value(solver_, index_, value); }
    void setDoubleValue(double value) { qz_expr_set_double_value(solver_, index_, value); }
    bool isViolated() const { return qz_expr_is_violated(solver_, index_); }
    bool isUndefined() const { return qz_expr_is_undefined(solver_, index_); }
    bool isDecision() const { return qz_expr_is_decision(solver_, index_); }
    bool isConstraint() const { return qz_expr_is_constraint(solver_, index_); }
    bool isObjective() const { return qz_expr_is_objective(solver_, index_); }
    bool isConstant() const { return qz_expr_is_constant(solver_, index_); }
    bool isBool() const { return qz_expr_is_bool(solver_, index_); }
    bool isInt() const { return qz_expr_is_int(solver_, index_); }
    bool isDouble() const { return qz_expr_is_double(solver_, index_); }

private:
    BSolver* solver_ = nullptr;
    int index_ = -1;
};

// An operand handed to a builder of QzModel: an expression of the same model,
// or a number, which becomes a constant of the model.
class QzOperand {
public:
    QzOperand(const QzExpression& expression) : expression_(expression), kind_(kExpression) {}
    QzOperand(long long value) : integer_(value), kind_(kInteger) {}
    QzOperand(int value) : integer_(value), kind_(kInteger) {}
    QzOperand(double value) : real_(value), kind_(kReal) {}

    // The operand's expression index in the model of `solver`, a number's
    // constant made there; -1 when the solver refuses the constant. The
    // ownership checks of an expression carry the builder's name.
    int indexIn(BSolver* solver, const char* function, int line) const {
        switch (kind_) {
            case kExpression:
                qzCheckOwnership(solver, expression_.solver(), __FILE__, line, function);
                return expression_.index();
            case kInteger:
                return qz_create_int_constant(solver, integer_);
            default:
                return qz_create_double_constant(solver, real_);
        }
    }

private:
    enum Kind { kExpression, kInteger, kReal };
    QzExpression expression_;
    long long integer_ = 0;
    double real_ = 0.0;
    Kind kind_;
};

}  // namespace tarvek

#endif
