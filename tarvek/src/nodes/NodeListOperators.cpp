/*
 * Lets expressions read one element, the length or an element's position from a list while a move
 * is tentative. Each node checks its operands in init, then casts the operand's node once and
 * keeps the pointer, so that computeTValue is a single call on the list. No list state is copied
 * here: a result is current only as of the last time the node was computed.
 */
#include "nodes/NodeListOperators.h"

#include "kernel/KernelError.h"
#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeListVar.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

namespace {

std::string text(Dag& dag, uint32_t i) { return dag.graph().nodeToString(i); }

bool isListOrFunctionArray(uint8_t k) {
    return k == kindList || k == kindDoubleFunArray || k == kindIntFunArray || k == kindBoolFunArray;
}

// With functionArrays set, the first operand may also be a function array, as list_at allows;
// index_of passes false because it needs the element-to-position map of a list decision.
void checkListAndIndex(Dag& dag, uint32_t i, bool functionArrays) {
    if (dag.operandCount(i) != 2)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have exactly two children.");
    const uint8_t k = dag.graph().kind[dag.operand(i, 0)];
    if (functionArrays ? !isListOrFunctionArray(k) : k != kindList)
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be a list.");
    if (!dag.isIntegerType(dag.operand(i, 1)))
        throw kernelError(QZ_ERROR_INTERNAL, "Child #2 of  ", text(dag, i), " must have an integer domain.");
}

}  // namespace

// --- list_at ---

template <typename T>
void NodeListAt<T>::checkChildren(Dag& dag, uint32_t i) {
    checkListAndIndex(dag, i, true);
    // The element type of the list must be the node's: an integer read of a
    // double array (or the reverse) would reinterpret the other's words.
    const uint8_t k = dag.graph().kind[dag.operand(i, 0)];
    // List decisions and the int and bool function arrays are all read as long long, so
    // NodeListAt<double> over a list decision is refused here just as NodeListAt<long long> over a
    // double array is.
    const bool doubleList = k == kindDoubleFunArray;
    if (doubleList != std::is_same_v<T, double>)
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be a list.");
}

template <typename T>
void NodeListAt<T>::init(Dag& dag, uint32_t i) {
    // Must come before the cast: asList is a static_cast, which would accept a node of the wrong
    // kind without notice.
    checkChildren(dag, i);
    list_ = &asList<T>(dag.node(dag.operand(i, 0)));
    NodeValue<T>::init(dag, i);
}

template <typename T>
T NodeListAt<T>::computeTValue(Dag& dag, uint32_t i) {
    return list_->tValue(dag, dag.operand(i, 0), dag.tValue(dag.operand(i, 1)));
}

template <typename T>
void NodeListAt<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, long long>) visitor.visitListAtInt(*this, i);
    else visitor.visitListAtDouble(*this, i);
}

template class NodeListAt<long long>;
template class NodeListAt<double>;

// --- count ---

void NodeListCount::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 1)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have exactly one child.");
    // Function arrays are refused even though they have a tSize as well.
    if (dag.graph().kind[dag.operand(i, 0)] != kindList)
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be a countable set.");
}

void NodeListCount::init(Dag& dag, uint32_t i) {
    checkChildren(dag, i);
    countable_ = &asList<long long>(dag.node(dag.operand(i, 0)));
    NodeValue<long long>::init(dag, i);
}

long long NodeListCount::computeTValue(Dag& dag, uint32_t i) { return countable_->tSize(dag, dag.operand(i, 0)); }

void NodeListCount::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitListCount(*this, i); }

// --- index_of ---

void NodeListIndexOf::checkChildren(Dag& dag, uint32_t i) { checkListAndIndex(dag, i, false); }

void NodeListIndexOf::init(Dag& dag, uint32_t i) {
    checkChildren(dag, i);
    // The second downcast holds only because checkChildren admitted nothing but kindList;
    // positionOf is not part of the NodeList interface.
    listVar_ = &static_cast<NodeListVar&>(asList<long long>(dag.node(dag.operand(i, 0))));
    NodeValue<long long>::init(dag, i);
}

long long NodeListIndexOf::computeTValue(Dag& dag, uint32_t i) {
    return listVar_->positionOf(dag.tValue(dag.operand(i, 1)));
}

void NodeListIndexOf::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitListIndexOf(*this, i); }

}  // namespace tarvek
