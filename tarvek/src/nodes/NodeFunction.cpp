#include "nodes/NodeFunction.h"

#include <cmath>
#include <limits>

#include "kernel/KernelError.h"
#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "nodes/NodeArithmetic.h"
#include "nodes/NodeExternalStructure.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

namespace {


template <typename T>
constexpr bool isInt() {
    return std::is_same_v<T, long long>;
}

template <typename T>
T undefinedOf() {
    if constexpr (isInt<T>()) return kIntUndefined;
    else return std::numeric_limits<double>::quiet_NaN();
}

template <typename T>
bool isUndefinedValue(T v) {
    if constexpr (isInt<T>()) return v == kIntUndefined;
    else return v != v;
}

std::string text(Dag& dag, uint32_t i) { return dag.graph().nodeToString(i); }

uint8_t kindOf(Dag& dag, uint32_t node) { return dag.graph().kind[node]; }


// A user function's parameter count; the body is its last operand.
uint32_t parameterCount(Dag& dag, uint32_t f) {
    const uint32_t n = dag.operandCount(f);
    return n == 0 ? 0 : n - 1;
}

// Calls a native function with the arguments, argument k tagged tags(k).
template <typename Tag>
double callNative(Dag& dag, uint32_t f, const std::vector<int64_t>& arguments, Tag tags) {
    const auto& s = static_cast<const NodeExternalStructure&>(*dag.graph().structureOf(f));
    ExternalBuffer& buffer = dag.externalBuffer();
    buffer.clear();
    for (size_t k = 0; k < arguments.size(); ++k) buffer.add(tags(k), static_cast<uint64_t>(arguments[k]));
    return s.function()(s.solver(), &buffer, s.userData());
}

}  // namespace

// --- NodeFunction ---

template <typename T>
void NodeFunction<T>::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) < 2)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have at least two children.");
}

template <typename T>
void NodeFunction<T>::init(Dag&, uint32_t) {}

template <typename T>
T NodeFunction<T>::computeTValue(Dag& dag, uint32_t i) {
    const uint32_t body = dag.operand(i, dag.operandCount(i) - 1);
    if constexpr (isInt<T>()) return dag.tValue(body);
    else return dag.doubleTValue(body);
}

template <typename T>
void NodeFunction<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunctionInt(*this, i);
    else visitor.visitFunctionDouble(*this, i);
}

// --- NodeFunArg ---

template <typename T>
void NodeFunArg<T>::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 0) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have no children.");
}

template <typename T>
void NodeFunArg<T>::init(Dag&, uint32_t) {}

template <typename T>
T NodeFunArg<T>::computeTValue(Dag& dag, uint32_t i) {
    if constexpr (isInt<T>()) return dag.tValue(i);
    else return dag.doubleTValue(i);
}

template <typename T>
bool NodeFunArg<T>::isCorrectlyCommitted(Dag&, uint32_t) {
    return true;
}

template <typename T>
void NodeFunArg<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunArgInt(*this, i);
    else visitor.visitFunArgDouble(*this, i);
}

// --- NodeFunCall ---

template <typename T>
void NodeFunCall<T>::checkChildren(Dag& dag, uint32_t i) {
    const uint32_t m = dag.operandCount(i);
    if (m < 1) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have at least one child.");
    const uint32_t f = dag.operand(i, 0);
    if constexpr (isInt<T>()) {
        if (kindOf(dag, f) != kindIntFunction)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #0 of ", text(dag, i), " must be an integer function.");
    } else {
        if (kindOf(dag, f) != kindDoubleFunction)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #0 of ", text(dag, i), " must be a double function.");
    }
    // A call writes one argument into each parameter: any other count would
    // write into the body or past the function's operands.
    if (parameterCount(dag, f) != m - 1)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i),
                          " must pass as many arguments as its function has parameters.");
}

template <typename T>
void NodeFunCall<T>::init(Dag& dag, uint32_t i) {
    const uint32_t m = dag.operandCount(i);
    arguments_.assign(m == 0 ? 0 : m - 1, 0);
    NodeValue<T>::init(dag, i);
}

template <typename T>
T NodeFunCall<T>::computeTValue(Dag& dag, uint32_t i) {
    for (size_t j = 0; j < arguments_.size(); ++j) arguments_[j] = dag.tValue(dag.operand(i, static_cast<uint32_t>(j + 1)));
    const uint32_t f = dag.operand(i, 0);
    if constexpr (isInt<T>()) return dag.callFunction(f, arguments_);
    else return dag.callDoubleFunction(f, arguments_);
}

template <typename T>
void NodeFunCall<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunCallInt(*this, i);
    else visitor.visitFunCallDouble(*this, i);
}

// --- NodeRange ---

void NodeRange::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 2)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have exactly two children.");
    for (uint32_t k = 0; k < 2; ++k)
        if (!dag.isIntegerType(dag.operand(i, k)))
            throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", text(dag, i), " must have an integer domain.");
}

void NodeRange::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitRange(*this, i); }

void NodeRange::begin(Dag& dag, uint32_t i) {
    current_ = dag.tValue(dag.operand(i, 0));
    end_ = dag.tValue(dag.operand(i, 1));
}

bool NodeRange::hasNext(Dag&, uint32_t) {
    if (current_ == kIntUndefined || end_ == kIntUndefined) return false;
    return current_ < end_;
}

long long NodeRange::next(Dag&, uint32_t) { return current_++; }

// --- NodeFunNary ---

template <typename T>
void NodeFunNary<T>::checkChildren(Dag& dag, uint32_t i) {
    const uint32_t m = dag.operandCount(i);
    if (m < 2) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have at least two children.");
    for (uint32_t j = 0; j + 1 < m; ++j)
        if (kindOf(dag, dag.operand(i, j)) != kindRange)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", j, " of ", text(dag, i), " must be a range.");
    const uint32_t f = dag.operand(i, m - 1);
    const uint8_t k = kindOf(dag, f);
    if constexpr (isInt<T>()) {
        if (k != kindIntFunction)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", m - 1, " of ", text(dag, i), " must be an integer function.");
    } else {
        if (k != kindDoubleFunction && k != kindExternal)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", m - 1, " of ", text(dag, i), " must be a double function.");
    }
    // One parameter per range: any other count would write past the
    // function's parameters.
    if (isUserFunctionKind(k) && parameterCount(dag, f) != m - 1)
        throw kernelError(QZ_ERROR_INTERNAL, "Child #", m - 1, " of ", text(dag, i), " must take one argument per range.");
}

template <typename T>
void NodeFunNary<T>::init(Dag& dag, uint32_t i) {
    this->checkChildren(dag, i);
    const uint32_t m = dag.operandCount(i);
    arguments_.assign(m - 1, 0);
    partial_.assign(m - 1, T{});
    iterables_.clear();
    for (uint32_t j = 0; j + 1 < m; ++j)
        iterables_.push_back(&static_cast<NodeIterable<long long>&>(dag.node(dag.operand(i, j))));
    NodeValue<T>::init(dag, i);
}

template <typename T>
T NodeFunNary<T>::applyFunction(Dag& dag, uint32_t f) {
    if constexpr (isInt<T>()) {
        return dag.callFunction(f, arguments_);
    } else {
        if (isUserFunctionKind(kindOf(dag, f))) return dag.callDoubleFunction(f, arguments_);
        return callNative(dag, f, arguments_, [](size_t) { return ExternalBuffer::kTagInt; });
    }
}

template <typename T>
T NodeFunNary<T>::computeTValue(Dag& dag, uint32_t i) {
    // The nested loops over the ranges, kept as an explicit stack of partial
    // results: level d iterates range d; the level below the last range is
    // the function.
    const uint32_t levels = static_cast<uint32_t>(iterables_.size());
    const uint32_t f = dag.operand(i, levels);
    uint32_t d = 0;
    bool descending = true;
    T carry{};
    for (;;) {
        if (descending) {
            if (d == levels) {
                carry = applyFunction(dag, f);
                descending = false;
                continue;
            }
            const uint32_t range = dag.operand(i, d);
            iterables_[d]->begin(dag, range);
            partial_[d] = initialValue();
            if (!iterables_[d]->hasNext(dag, range)) {
                carry = partial_[d];
                descending = false;
                continue;
            }
            arguments_[d] = iterables_[d]->next(dag, range);
            ++d;
            continue;
        }
        // carry is the result of level d.
        if (d == 0) return carry;
        const uint32_t p = d - 1;
        if (isUndefinedValue(carry)) return undefinedOf<T>();
        partial_[p] = combine(partial_[p], carry);
        if (isUndefinedValue(partial_[p])) return undefinedOf<T>();
        const uint32_t range = dag.operand(i, p);
        if (iterables_[p]->hasNext(dag, range)) {
            arguments_[p] = iterables_[p]->next(dag, range);
            descending = true;
        } else {
            carry = partial_[p];
            d = p;
        }
    }
}

template <typename T>
T NodeFunSum<T>::combine(T a, T b) const {
    if constexpr (isInt<T>()) return extendedAdd(a, b);
    else return a + b;
}

template <typename T>
T NodeFunProduct<T>::combine(T a, T b) const {
    if constexpr (isInt<T>()) return extendedMul(a, b);
    else return a * b;
}

template <typename T>
T NodeFunMin<T>::initialValue() const {
    if constexpr (isInt<T>()) return kIntPlusInfinity;
    else return std::numeric_limits<double>::infinity();
}

template <typename T>
T NodeFunMin<T>::combine(T a, T b) const {
    if constexpr (isInt<T>()) {
        if (a == kIntUndefined) return kIntUndefined;
        return b < a ? b : a;
    } else {
        return doubleMin(a, b);
    }
}

template <typename T>
T NodeFunMax<T>::initialValue() const {
    if constexpr (isInt<T>()) return kIntMinusInfinity;
    else return -std::numeric_limits<double>::infinity();
}

template <typename T>
T NodeFunMax<T>::combine(T a, T b) const {
    if constexpr (isInt<T>()) {
        if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
        return b > a ? b : a;
    } else {
        return doubleMax(a, b);
    }
}

long long NodeFunAnd::combine(long long a, long long b) const {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    return (a != 0 && b != 0) ? 1 : 0;
}

long long NodeFunOr::combine(long long a, long long b) const {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    return (a != 0 || b != 0) ? 1 : 0;
}

long long NodeFunXor::combine(long long a, long long b) const {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    return wrappingAdd(a, b) % 2;
}

template <typename T>
void NodeFunSum<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunSumInt(*this, i);
    else visitor.visitFunSumDouble(*this, i);
}

template <typename T>
void NodeFunProduct<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunProductInt(*this, i);
    else visitor.visitFunProductDouble(*this, i);
}

template <typename T>
void NodeFunMin<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunMinInt(*this, i);
    else visitor.visitFunMinDouble(*this, i);
}

template <typename T>
void NodeFunMax<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunMaxInt(*this, i);
    else visitor.visitFunMaxDouble(*this, i);
}

void NodeFunAnd::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitFunAnd(*this, i); }
void NodeFunOr::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitFunOr(*this, i); }
void NodeFunXor::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitFunXor(*this, i); }

// --- NodeFunArray ---

template <typename T>
void NodeFunArray<T>::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 2) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have two children.");
    if (kindOf(dag, dag.operand(i, 0)) != kindRange)
        throw kernelError(QZ_ERROR_INTERNAL, "Child #0 of ", text(dag, i), " must be a range.");
    const uint32_t f = dag.operand(i, 1);
    const uint8_t k = kindOf(dag, f);
    if constexpr (isInt<T>()) {
        if (k != kindIntFunction)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be an integer function.");
    } else {
        if (k != kindDoubleFunction && k != kindExternal)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be an double function.");
    }
    // Element i is f(i) or f(i, previous): a function of no parameter would
    // have nowhere to receive the index.
    if (isUserFunctionKind(k) && (parameterCount(dag, f) < 1 || parameterCount(dag, f) > 2))
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must take one or two arguments.");
}

template <typename T>
void NodeFunArray<T>::init(Dag& dag, uint32_t i) {
    // Checked here although arrays skip it elsewhere: the casts below rely on it.
    checkChildren(dag, i);
    iterable_ = &static_cast<NodeIterable<long long>&>(dag.node(dag.operand(i, 0)));
    const uint32_t f = dag.operand(i, 1);
    arguments_.assign(kindOf(dag, f) == kindExternal ? 2 : parameterCount(dag, f), 0);
    evaluate(dag, i);
}

template <typename T>
template <typename Emit>
void NodeFunArray<T>::fill(Dag& dag, uint32_t i, Emit emit) {
    const size_t w = arguments_.size();
    for (size_t k = 1; k < w; ++k) arguments_[k] = 0;
    const uint32_t range = dag.operand(i, 0);
    const uint32_t f = dag.operand(i, 1);
    iterable_->begin(dag, range);
    while (iterable_->hasNext(dag, range)) {
        arguments_[0] = iterable_->next(dag, range);
        T e;
        int64_t word;
        if constexpr (isInt<T>()) {
            e = dag.callFunction(f, arguments_);
            word = e;
        } else {
            if (isUserFunctionKind(kindOf(dag, f))) e = dag.callDoubleFunction(f, arguments_);
            else e = callNative(dag, f, arguments_, [](size_t k) { return k == 0 ? ExternalBuffer::kTagInt : ExternalBuffer::kTagDouble; });
            word = doubleToWord(e);
        }
        for (size_t k = 1; k + 1 < w; ++k) arguments_[k] = arguments_[k + 1];
        arguments_[w - 1] = word;
        emit(e);
    }
}

template <typename T>
void NodeFunArray<T>::evaluate(Dag& dag, uint32_t i) {
    this->committed.clear();
    fill(dag, i, [this](T e) { this->committed.push_back(e); });
    this->delta.clear();
    this->tSize_ = static_cast<uint32_t>(this->committed.size());
}

template <typename T>
void NodeFunArray<T>::update(Dag& dag, uint32_t i) {
    // Every position of the old sequence is cleared, then the new one is
    // appended: positions whose element is unchanged lose their record, so
    // the readers see exactly what moved.
    this->setTSize(0);
    fill(dag, i, [this](T e) { this->pushBack(e); });
}

template class NodeFunction<long long>;
template class NodeFunction<double>;
template class NodeFunArg<long long>;
template class NodeFunArg<double>;
template class NodeFunCall<long long>;
template class NodeFunCall<double>;
template class NodeFunNary<long long>;
template class NodeFunNary<double>;
template class NodeFunSum<long long>;
template class NodeFunSum<double>;
template class NodeFunProduct<long long>;
template class NodeFunProduct<double>;
template class NodeFunMin<long long>;
template class NodeFunMin<double>;
template class NodeFunMax<long long>;
template class NodeFunMax<double>;
template class NodeFunArray<long long>;
template class NodeFunArray<double>;

}  // namespace tarvek
