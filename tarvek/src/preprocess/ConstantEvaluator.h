#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/ExpressionType.h"
#include "kernel/Numeric.h"

namespace tarvek {

class BModel;

// The value of one operator applied to known operands: a type (1 boolean,
// 2 integer, 4 double) and its word (an int64, or the bits of a double).
struct EvaluationResult {
    int32_t resultType = 0;
    int64_t resultValue = 0;

    double doubleValue() const { return std::bit_cast<double>(resultValue); }
};

// The reads every operand walk offers, defined once from the two that each
// walk supplies: operandType() and rawValue().
template <typename Derived>
class EvaluatorIterator {
public:
    bool isDoubleOperand() const { return self().operandType() == kTypeDouble; }
    bool isIntegralOperand() const {
        const int32_t t = self().operandType();
        return t == kTypeInt || t == kTypeBool;
    }
    bool isBooleanOperand() const {
        const int32_t t = self().operandType();
        const int64_t v = self().rawValue();
        return t == kTypeBool || (t == kTypeInt && (v == 0 || v == 1));
    }
    int64_t rawInt() const { return self().rawValue(); }
    bool rawBool() const { return self().rawValue() != 0; }
    double rawDouble() const { return std::bit_cast<double>(self().rawValue()); }
    // A double is truncated toward zero; out of the 64-bit range it saturates
    // to the infinity codes and NaN gives the undefined code.
    int64_t asInt() const;
    // An integer is converted as the model converts it: undefined gives NaN.
    double asDouble() const { return isDoubleOperand() ? rawDouble() : int64ToDouble(rawInt()); }
    // The undefined integer, or NaN.
    bool isUndefinedOperand() const {
        return isDoubleOperand() ? std::isnan(rawDouble()) : rawInt() == kIntUndefined;
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// Walks the operands of a model expression, reading their values from a
// table with one word per expression.
class ExpressionEvaluatorIterator : public EvaluatorIterator<ExpressionEvaluatorIterator> {
public:
    ExpressionEvaluatorIterator(std::span<const int64_t> values, const BModel& model, uint32_t expression,
                                uint32_t position)
        : values_(values), model_(&model), expression_(expression), position_(position) {}

    bool equals(const ExpressionEvaluatorIterator& other) const {
        return position_ == other.position_ && expression_ == other.expression_ &&
               values_.data() == other.values_.data();
    }
    bool differs(const ExpressionEvaluatorIterator& other) const { return !equals(other); }
    int64_t distance(const ExpressionEvaluatorIterator& other) const {
        return static_cast<int64_t>(position_) - static_cast<int64_t>(other.position_);
    }
    ExpressionEvaluatorIterator& advance() {
        ++position_;
        return *this;
    }
    int32_t operandType() const;
    int64_t rawValue() const;

private:
    uint32_t operand() const;

    std::span<const int64_t> values_;
    const BModel* model_;
    uint32_t expression_;
    uint32_t position_;
};

// Walks a list of values that all have one type.
class SingleListEvaluatorIterator : public EvaluatorIterator<SingleListEvaluatorIterator> {
public:
    SingleListEvaluatorIterator(int32_t elementType, std::span<const int64_t> values, uint32_t position)
        : elementType_(elementType), values_(values), position_(position) {}

    bool equals(const SingleListEvaluatorIterator& other) const {
        return position_ == other.position_ && elementType_ == other.elementType_ &&
               values_.data() == other.values_.data();
    }
    bool differs(const SingleListEvaluatorIterator& other) const { return !equals(other); }
    int64_t distance(const SingleListEvaluatorIterator& other) const {
        return static_cast<int64_t>(position_) - static_cast<int64_t>(other.position_);
    }
    SingleListEvaluatorIterator& advance() {
        ++position_;
        return *this;
    }
    int32_t operandType() const { return elementType_; }
    int64_t rawValue() const { return values_[position_]; }

private:
    int32_t elementType_;
    std::span<const int64_t> values_;
    uint32_t position_;
};

// Evaluates the operator over the elements [begin, end) with the arithmetic,
// tolerances and rounding of the solver's nodes. Integer arithmetic wraps
// modulo 2^64. Throws KernelError SOLVER for a modulo by zero and for out of
// range roundings, INTERNAL for an operator that has no evaluation here.
void evaluateOperator(EvaluationResult& result, int32_t op, ExpressionEvaluatorIterator begin,
                      ExpressionEvaluatorIterator end);
void evaluateOperator(EvaluationResult& result, int32_t op, SingleListEvaluatorIterator begin,
                      SingleListEvaluatorIterator end);

// Evaluates a model expression from a table holding one value word per
// expression. Array access, scalar products and piecewise functions read the
// model's operand structure; list values, when an expression reads one, come
// from `lists` (a list expression's word is its index there).
void evaluateExpression(EvaluationResult& result, const BModel& model, uint32_t expression,
                        std::span<const int64_t> values, std::span<const std::vector<int64_t>> lists = {});

// Folds a non-empty list of values of the expression's own type with the
// expression's operator (a subtraction is summed). A double result is
// truncated.
int64_t evaluateValueList(const BModel& model, uint32_t expression, std::span<const int64_t> values);

}  // namespace tarvek
