/*
 * Serves constants from the graph's coefficient table: the check requires an entry, init copies it
 * into the node, and computeTValue reads it again.
 */
#include "nodes/NodeConstant.h"

#include "kernel/KernelError.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

template <typename T>
void NodeConstant<T>::checkChildren(Dag& dag, uint32_t i) {
    if (dag.graph().coefficientCount(i) < 1) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), " must have a constant value.");
    }
}

template <typename T>
void NodeConstant<T>::init(Dag& dag, uint32_t i) {
    // The base initialisation runs first, so that the values written below are the ones that
    // remain.
    NodeValue<T>::init(dag, i);
    int64_t w = dag.coefficientWord(i, 0);
    // Doubles are stored as words, so they are decoded, truncated and encoded again. computeTValue
    // truncates the same way, which keeps both results equal.
    if constexpr (std::is_same_v<T, double>) w = doubleToWord(truncate(wordToDouble(w)));
    dag.setValue(i, w);
    dag.setTValue(i, w);
}

template <typename T>
void NodeConstant<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitConstantDouble(*this, i);
    else visitor.visitConstantInt(*this, i);
}

template <typename T>
T NodeConstant<T>::computeTValue(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) return truncate(wordToDouble(dag.coefficientWord(i, 0)));
    else return dag.coefficientWord(i, 0);
}

template class NodeConstant<long long>;
template class NodeConstant<double>;

}  // namespace tarvek
