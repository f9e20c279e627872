/*
 * Turns QZP operators on solver expressions into new or extended expressions. A VNode is a counted
 * handle on an expression index and its model; TNode's operators return false for types they do
 * not take, and convert numbers to constants through toExpression. Sums, products, ands and ors go
 * through combine, which may grow a temporary in place instead of nesting it. That reuse rests on
 * the reference count and on the model's shared marks, so both must be right.
 */
#include "modeler/VNode.h"

#include <string>

#include "kernel/KernelError.h"
#include "modeler/FlatText.h"
#include "modeler/ModuleRegistry.h"
#include "modeler/VModel.h"
#include "modeler/VQzVector.h"
#include "modeler/VString.h"
#include "modeler/VTarvek.h"
#include "modules/QzModule.h"

namespace tarvek::qzp {

namespace {

// These tests see plain numbers only; a node on a constant expression 0 does not match.
bool isZero(const Value& v) { return (v.isInt() && v.i == 0) || (v.isDouble() && v.d == 0.0); }
bool isOne(const Value& v) { return (v.isInt() && v.i == 1) || (v.isDouble() && v.d == 1.0); }

}  // namespace

// ---------------------------------------------------------------------------
// VNode

VNode::VNode(Type* nodeType, VModel* model, int32_t index)
    : Reference(nodeType), model_(model), solver_(model->solver()), index_(index) {
    // Keeps the model alive while a node refers to it. A node stored in a map the model keeps thus
    // forms a cycle, which VModel::releaseCaches breaks.
    model_->retain();
}

VNode::~VNode() { model_->release(); }

VString* VNode::name() {
    ModuleRegistry& rt = type()->runtime();
    if (!qz_expr_is_named(solver_, index_)) return rt.intern("");
    return flatText(rt, [&](char* b, int n) { return qz_expr_get_name(solver_, index_, b, n); });
}

VString* VNode::toString() {
    ModuleRegistry& rt = type()->runtime();
    if (qz_expr_is_named(solver_, index_)) return name();
    Value member = QzModule::memberOf(model_->module().operators(), qz_expr_get_operator(solver_, index_));
    AutoRef<VString> text(member.toString(rt));
    return VString::make(rt, "(operator of type " + std::string(text->view()) + ")");
}

Value VNode::getValue() {
    if (qz_expr_is_double(solver_, index_)) return Value::real(qz_expr_get_double_value(solver_, index_));
    if (qz_expr_is_int(solver_, index_)) return Value::integer(qz_expr_get_int_value(solver_, index_));
    if (qz_expr_is_collection(solver_, index_)) {
        return Value::object(new VSolverCollection(model_->module().collectionType(), solver_, index_));
    }
    throw KernelError(QZ_ERROR_MODELER, "This expression doesn't have any value");
}

// The value's type picks the setter, not the expression's: 3 goes to the int setter, 3.0 to the
// double one.
void VNode::setValue(const Value& value) {
    if (value.isInt()) {
        qz_expr_set_int_value(solver_, index_, value.i);
    } else if (value.isDouble()) {
        qz_expr_set_double_value(solver_, index_, value.d);
    } else {
        throw kernelError(QZ_ERROR_MODELER, "A int or a double is expected but '", value.typeName(), "' was found.");
    }
}

VNode* VNode::getOperand(int32_t i) {
    int32_t operand = qz_expr_get_operand(solver_, index_, i);
    // getExpression marks the operand shared. Its new node could otherwise pass for a temporary,
    // and adding to an operand that is itself a sum would change the parent expression.
    return model_->getExpression(operand);
}

// ---------------------------------------------------------------------------
// TNode: conversions and growth

VModel& TNode::modelOf(const Value& a, const Value& b) const {
    // At least one of the two must be a node: b is cast without a test when a is not one.
    return isNode(a) ? a.as<VNode>()->model() : b.as<VNode>()->model();
}

// Numbers become constants in the solver of the runtime's Qz module. The nodes must belong to that
// same solver, since an index has meaning only within one solver.
int32_t TNode::toExpression(const Value& value) const {
    if (isNode(value)) return value.as<VNode>()->index();
    BSolver* solver = qzModule(runtime()).tarvek().solver();
    if (value.isInt()) return qz_create_int_constant(solver, value.i);
    if (value.isDouble()) return qz_create_double_constant(solver, value.d);
    throw KernelError(QZ_ERROR_MODELER, "QzExpression type not supported");
}

// Builds a new expression each time, so neither operand is changed.
Value TNode::binary(int op, const Value& left, const Value& right) const {
    VModel& model = modelOf(left, right);
    BSolver* solver = model.solver();
    int32_t a = toExpression(left);
    int32_t b = toExpression(right);
    int32_t e = qz_create_expression(solver, static_cast<QzOperator>(op));
    qz_expr_add_operand(solver, e, a);
    qz_expr_add_operand(solver, e, b);
    return Value::object(model.node(e));
}

// Growing in place needs a single reference, the same operator and an index not marked shared. The
// count alone is not enough, because two separate nodes can refer to one expression.
bool TNode::isExtendable(const Value& value, int op) const {
    if (!isNode(value)) return false;
    const VNode* node = value.as<VNode>();
    return node->refCount() == 1 && qz_expr_get_operator(node->solver(), node->index()) == op &&
           !node->model().isShared(node->index());
}

bool TNode::startsWithRange(const Value& value) const {
    if (!isNode(value)) return false;
    const VNode* node = value.as<VNode>();
    BSolver* solver = node->solver();
    return qz_expr_nb_operands(solver, node->index()) > 0 &&
           qz_expr_get_operator(solver, qz_expr_get_operand(solver, node->index(), 0)) == QZ_OP_RANGE;
}

// Flattens chains: a + b makes SUM(a, b), and adding c to that temporary gives SUM(a, b, c), not
// SUM(SUM(a, b), c). If either side starts with a RANGE, nothing is grown and a new expression
// takes both sides.
Value TNode::combine(int op, const Value& left, const Value& right) const {
    bool ranged = startsWithRange(left) || startsWithRange(right);
    if (!ranged && isExtendable(left, op)) {
        const VNode* node = left.as<VNode>();
        qz_expr_add_operand(node->solver(), node->index(), toExpression(right));
        return left;
    }
    // Here the left operand lands last: c + (a + b) becomes SUM(a, b, c). The operator passed in
    // must therefore not depend on operand order.
    if (!ranged && isExtendable(right, op)) {
        const VNode* node = right.as<VNode>();
        qz_expr_add_operand(node->solver(), node->index(), toExpression(left));
        return right;
    }
    return binary(op, left, right);
}

// ---------------------------------------------------------------------------
// TNode: operators

bool TNode::unaryPlus(const Value& operand, Value& out) {
    if (!isNode(operand)) return false;
    out = operand;
    return true;
}

bool TNode::unaryMinus(const Value& operand, Value& out) {
    if (!isNode(operand)) return false;
    // -x is PROD(-1, x); binary leaves x alone even if x is a product held once.
    out = binary(QZ_OP_PROD, Value::integer(-1), operand);
    return true;
}

// A plain zero is dropped and the other operand itself returned, so a total started at 0 is just a
// after adding a.
bool TNode::plus(const Value& left, const Value& right, Value& out) {
    if (!isNodeOrNumber(left) || !isNodeOrNumber(right)) return false;
    if (isZero(left)) {
        out = right;
    } else if (isZero(right)) {
        out = left;
    } else {
        out = combine(QZ_OP_SUM, left, right);
    }
    return true;
}

bool TNode::minus(const Value& left, const Value& right, Value& out) {
    if (!isNodeOrNumber(left) || !isNodeOrNumber(right)) return false;
    if (right.isInt()) {
        // x - 3 becomes SUM(x, -3). The negation is unsigned because negating the lowest int64 as
        // a signed value would overflow. With binary instead of combine, (a + b) - 3 is SUM(SUM(a,
        // b), -3).
        out = binary(QZ_OP_SUM, left, Value::integer(static_cast<int64_t>(0 - static_cast<uint64_t>(right.i))));
    } else if (right.isDouble()) {
        out = binary(QZ_OP_SUM, left, Value::real(-right.d));
    } else {
        out = binary(QZ_OP_SUB, left, right);
    }
    return true;
}

bool TNode::divide(const Value& left, const Value& right, Value& out) {
    if (!isNodeOrNumber(left) || !isNodeOrNumber(right)) return false;
    // Only a divisor of 1 is folded: x / 1 is x itself, while 1 / x builds a DIV.
    out = isOne(right) ? left : binary(QZ_OP_DIV, left, right);
    return true;
}

bool TNode::multiply(const Value& left, const Value& right, Value& out) {
    if (!isNodeOrNumber(left) || !isNodeOrNumber(right)) return false;
    if (isZero(left) || isZero(right)) {
        // The result is a plain number, not an expression: x * 0 gives the int 0 and x * 0.0 the
        // double 0.0.
        out = (left.isInt() || right.isInt()) ? Value::integer(0) : Value::real(0.0);
    } else {
        out = combine(QZ_OP_PROD, left, right);
    }
    return true;
}

bool TNode::modulo(const Value& left, const Value& right, Value& out) {
    auto accepted = [this](const Value& v) { return isNode(v) || v.isInt(); };
    if (!accepted(left) || !accepted(right)) return false;
    out = binary(QZ_OP_MOD, left, right);
    return true;
}

bool TNode::logicalNot(const Value& operand, Value& out) {
    if (!isNode(operand)) return false;
    BSolver* solver = operand.as<VNode>()->solver();
    int32_t e = qz_create_expression(solver, QZ_OP_NOT);
    qz_expr_add_operand(solver, e, operand.as<VNode>()->index());
    out = Value::object(operand.as<VNode>()->model().node(e));
    return true;
}

bool TNode::logicalAnd(const Value& left, const Value& right, Value& out) {
    auto accepted = [this](const Value& v) { return isNode(v) || v.isBoolean(); };
    if (!accepted(left) || !accepted(right)) return false;
    // A 0 settles the result as a plain int. Past this test an accepted int cannot change the
    // outcome, so the other operand is returned and no AND is created.
    if ((left.isInt() && left.i == 0) || (right.isInt() && right.i == 0)) {
        out = Value::integer(0);
    } else if (left.isInt()) {
        out = right;
    } else if (right.isInt()) {
        out = left;
    } else {
        out = combine(QZ_OP_AND, left, right);
    }
    return true;
}

bool TNode::logicalOr(const Value& left, const Value& right, Value& out) {
    auto accepted = [this](const Value& v) { return isNode(v) || v.isBoolean(); };
    if (!accepted(left) || !accepted(right)) return false;
    // The mirror of logicalAnd: here 1 settles the result and 0 drops out.
    if ((left.isInt() && left.i == 1) || (right.isInt() && right.i == 1)) {
        out = Value::integer(1);
    } else if (left.isInt()) {
        out = right;
    } else if (right.isInt()) {
        out = left;
    } else {
        out = combine(QZ_OP_OR, left, right);
    }
    return true;
}

// The result is an expression, even for equals, not a truth value. Chains nest: a < b < c builds
// LT(LT(a, b), c).
bool TNode::compare(int op, const Value& left, const Value& right, Value& out) const {
    if (!isNodeOrNumber(left) || !isNodeOrNumber(right)) return false;
    out = binary(op, left, right);
    return true;
}

bool TNode::lessThan(const Value& l, const Value& r, Value& out) { return compare(QZ_OP_LT, l, r, out); }
bool TNode::lessOrEqual(const Value& l, const Value& r, Value& out) { return compare(QZ_OP_LEQ, l, r, out); }
bool TNode::greaterThan(const Value& l, const Value& r, Value& out) { return compare(QZ_OP_GT, l, r, out); }
bool TNode::greaterOrEqual(const Value& l, const Value& r, Value& out) { return compare(QZ_OP_GEQ, l, r, out); }
bool TNode::equals(const Value& l, const Value& r, Value& out) { return compare(QZ_OP_EQ, l, r, out); }
bool TNode::notEquals(const Value& l, const Value& r, Value& out) { return compare(QZ_OP_NEQ, l, r, out); }

bool TNode::makeIterator(const Value&, Value&) { return false; }

bool TNode::rangeTo(const Value& left, const Value& right, Value& out) {
    auto accepted = [this](const Value& v) { return isNode(v) || v.isInt(); };
    if (!accepted(left) || !accepted(right)) return false;
    VModel& model = modelOf(left, right);
    BSolver* solver = model.solver();
    int32_t start = toExpression(left);
    int32_t last = toExpression(right);
    // A QZP range includes its last value while RANGE stops before its end, hence the added 1:
    // x..9 becomes RANGE(x, SUM(9, 1)).
    int32_t end = qz_create_expression(solver, QZ_OP_SUM);
    qz_expr_add_operand(solver, end, last);
    qz_expr_add_operand(solver, end, qz_create_int_constant(solver, 1));
    int32_t range = qz_create_expression(solver, QZ_OP_RANGE);
    qz_expr_add_operand(solver, range, start);
    qz_expr_add_operand(solver, range, end);
    out = Value::object(model.node(range));
    return true;
}

bool TNode::link(const Value& value, Value& out) {
    if (!isNode(value)) return false;
    out = value;
    return true;
}

bool TNode::assign(const Value&, Value&) { return false; }

bool TNode::indexGet(const Value& container, const Value& key, Value& out) {
    if (!isNode(container) || !(isNode(key) || key.isInt())) return false;
    // m[i][j] first makes AT(m, i); if that temporary is held once, j is appended, giving AT(m, i,
    // j). Otherwise AT(AT(m, i), j) is built and the first AT stays as it was.
    if (isExtendable(container, QZ_OP_AT)) {
        const VNode* node = container.as<VNode>();
        qz_expr_add_operand(node->solver(), node->index(), toExpression(key));
        out = container;
    } else {
        out = binary(QZ_OP_AT, container, key);
    }
    return true;
}

// Gives the index of the array's last operand if that is a FUNCTION. Otherwise, as for an array
// with no operands, it gives -1.
int32_t TNode::functionOfArray(const Value& container) const {
    if (!isNode(container)) return -1;
    const VNode* node = container.as<VNode>();
    BSolver* solver = node->solver();
    if (qz_expr_get_operator(solver, node->index()) != QZ_OP_ARRAY) return -1;
    int32_t n = qz_expr_nb_operands(solver, node->index());
    if (n == 0) return -1;
    int32_t last = qz_expr_get_operand(solver, node->index(), n - 1);
    return qz_expr_get_operator(solver, last) == QZ_OP_FUNCTION ? last : -1;
}

bool TNode::indexGetForUpdate(const Value& container, const Value& key, Value& out) {
    if (!isNode(key) || functionOfArray(container) < 0) return false;
    out = container;
    return true;
}

bool TNode::indexSet(const Value& container, const Value& key, const Value& value) {
    if (!isNode(key) || !isNodeOrNumber(value)) return false;
    int32_t function = functionOfArray(container);
    if (function < 0) return false;
    // The existing FUNCTION gains an operand in place, so other holders of the array see the
    // change too. The key is only tested for being a node.
    qz_expr_add_operand(container.as<VNode>()->solver(), function, toExpression(value));
    return true;
}

// The condition must be a node, but the branches may be numbers. Both branches become operands, in
// the order condition, true, false.
bool TNode::ternary(const Value& condition, const Value& whenTrue, const Value& whenFalse, Value& out) {
    if (!isNode(condition) || !isNodeOrNumber(whenTrue) || !isNodeOrNumber(whenFalse)) return false;
    VModel& model = condition.as<VNode>()->model();
    BSolver* solver = model.solver();
    int32_t c = toExpression(condition);
    int32_t a = toExpression(whenTrue);
    int32_t b = toExpression(whenFalse);
    int32_t e = qz_create_expression(solver, QZ_OP_IIF);
    qz_expr_add_operand(solver, e, c);
    qz_expr_add_operand(solver, e, a);
    qz_expr_add_operand(solver, e, b);
    out = Value::object(model.node(e));
    return true;
}

// Registers the expression with the solver and makes no new node. False means a value that is not
// a node or a modifier not handled here.
bool TNode::modify(int modifier, const Value& value) {
    if (!isNode(value)) return false;
    const VNode* node = value.as<VNode>();
    switch (modifier) {
        case kMinimize:
        case kMaximize:
            qz_add_objective(node->solver(), node->index(),
                             modifier == kMinimize ? QZ_OBJECTIVE_MINIMIZE : QZ_OBJECTIVE_MAXIMIZE);
            return true;
        case kConstraint:
            qz_add_constraint(node->solver(), node->index());
            return true;
        default:
            return false;
    }
}

}  // namespace tarvek::qzp
