#pragma once

#include <cstdint>

#include "api/qzapi.h"
#include "modeler/Type.h"

namespace tarvek::qzp {

class VModel;

// A model expression as a QZP value: the model that made it and the
// expression's index. Several values may name one expression; identity of
// expressions is the index.
class VNode : public Reference {
public:
    VNode(Type* nodeType, VModel* model, int32_t index);
    ~VNode() override;

    // The expression's name, or "(operator of type <OPERATOR>)".
    VString* toString() override;

    VModel& model() const { return *model_; }
    BSolver* solver() const { return solver_; }
    int32_t index() const { return index_; }

    // The expression's name; the empty string when it has none.
    VString* name();
    // The value in the current solution: a double, an int or a collection.
    Value getValue();
    // Sets a decision from an int or a double.
    void setValue(const Value& value);
    // Operand i, marked shared, as a new value.
    VNode* getOperand(int32_t i);

private:
    VModel* model_;  // counted
    BSolver* solver_;
    int32_t index_;
};

// The type "qzexpression": the language's operators, indexing, ranges, the
// conditional operator and the model statements applied to expressions build
// new expressions. N-ary sums, products, conjunctions and disjunctions grow
// in place while only the interpreter holds the expression.
class TNode : public Type {
public:
    explicit TNode(VModule& module) : Type(module, "qzexpression") {}

    // The expression of an expression value; a new constant for a number;
    // fails with "QzExpression type not supported" for anything else.
    int32_t toExpression(const Value& value) const;
    // A new expression op(left, right), operands converted left to right.
    Value binary(int op, const Value& left, const Value& right) const;
    // op(left, right) grown in place where the rules allow.
    Value combine(int op, const Value& left, const Value& right) const;
    // Whether the value is an expression of operator op that only the
    // interpreter holds and that no program reached by index.
    bool isExtendable(const Value& value, int op) const;
    // Whether the value is an expression whose operand 0 is a range.
    bool startsWithRange(const Value& value) const;

    bool unaryPlus(const Value& operand, Value& out) override;
    bool unaryMinus(const Value& operand, Value& out) override;
    bool plus(const Value& left, const Value& right, Value& out) override;
    bool minus(const Value& left, const Value& right, Value& out) override;
    bool divide(const Value& left, const Value& right, Value& out) override;
    bool multiply(const Value& left, const Value& right, Value& out) override;
    bool modulo(const Value& left, const Value& right, Value& out) override;
    bool logicalNot(const Value& operand, Value& out) override;
    bool logicalAnd(const Value& left, const Value& right, Value& out) override;
    bool logicalOr(const Value& left, const Value& right, Value& out) override;
    bool lessThan(const Value& left, const Value& right, Value& out) override;
    bool lessOrEqual(const Value& left, const Value& right, Value& out) override;
    bool greaterThan(const Value& left, const Value& right, Value& out) override;
    bool greaterOrEqual(const Value& left, const Value& right, Value& out) override;
    bool equals(const Value& left, const Value& right, Value& out) override;
    bool notEquals(const Value& left, const Value& right, Value& out) override;
    bool makeIterator(const Value& value, Value& out) override;
    bool rangeTo(const Value& left, const Value& right, Value& out) override;
    bool link(const Value& value, Value& out) override;
    bool assign(const Value& value, Value& out) override;
    bool indexGet(const Value& container, const Value& key, Value& out) override;
    bool indexGetForUpdate(const Value& container, const Value& key, Value& out) override;
    bool indexSet(const Value& container, const Value& key, const Value& value) override;
    bool ternary(const Value& condition, const Value& whenTrue, const Value& whenFalse, Value& out) override;
    bool modify(int modifier, const Value& value) override;

private:
    bool isNode(const Value& v) const { return v.hasType(this); }
    bool isNodeOrNumber(const Value& v) const { return isNode(v) || v.isNumber(); }
    // The model of whichever operand is an expression (one always is).
    VModel& modelOf(const Value& a, const Value& b) const;
    bool compare(int op, const Value& left, const Value& right, Value& out) const;
    // The ARRAY expression whose last operand is a FUNCTION expression, or -1.
    int32_t functionOfArray(const Value& container) const;
};

}  // namespace tarvek::qzp
