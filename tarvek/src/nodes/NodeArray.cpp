#include "nodes/NodeArray.h"

#include <ostream>
#include <type_traits>

#include "nodes/Dag.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

// --- NodeConstArray ---

template <typename T>
void NodeConstArray<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitConstArrayDouble(*this, i);
    else visitor.visitConstArrayInt(*this, i);
}

template <typename T>
int64_t NodeConstArray<T>::size(Dag& dag, uint32_t i) {
    return dag.graph().coefficientCount(i);
}

template <typename T>
T NodeConstArray<T>::value(Dag& dag, uint32_t i, int64_t p) {
    const int64_t word = dag.coefficientWord(i, static_cast<uint32_t>(p));
    if constexpr (std::is_same_v<T, double>) return wordToDouble(word);
    else return word;
}

// --- NodeModifiableArray ---

template <typename T>
void NodeModifiableArray<T>::init(Dag& dag, uint32_t i) {
    // One report per element covers most moves without growing the list.
    modifiedIndices_.reserve(dag.operandCount(i));
}

template <typename T>
void NodeModifiableArray<T>::childChanged(Dag&, uint32_t, uint32_t position, uint32_t) {
    modifiedIndices_.push_back(position);
}

template <typename T>
void NodeModifiableArray<T>::commit(Dag&, uint32_t) {
    modifiedIndices_.clear();
}

template <typename T>
void NodeModifiableArray<T>::rollback(Dag&, uint32_t) {
    modifiedIndices_.clear();
}

template <typename T>
bool NodeModifiableArray<T>::isCorrectlyCommitted(Dag&, uint32_t) {
    return modifiedIndices_.empty();
}

template <typename T>
void NodeModifiableArray<T>::print(Dag& dag, uint32_t i, std::ostream& out) {
    Node::print(dag, i, out);
    out << "modifiedIndices_.size()=" << modifiedIndices_.size() << std::endl;
}

template <typename T>
int64_t NodeModifiableArray<T>::size(Dag& dag, uint32_t i) {
    return dag.operandCount(i);
}

// --- NodeValueArray ---

template <typename T>
T NodeValueArray<T>::value(Dag& dag, uint32_t i, int64_t p) {
    const uint32_t e = dag.operand(i, static_cast<uint32_t>(p));
    if constexpr (std::is_same_v<T, double>) return dag.doubleValue(e);
    else return dag.value(e);
}

template <typename T>
T NodeValueArray<T>::tValue(Dag& dag, uint32_t i, int64_t p) {
    const uint32_t e = dag.operand(i, static_cast<uint32_t>(p));
    if constexpr (std::is_same_v<T, double>) return dag.doubleTValue(e);
    else return dag.tValue(e);
}

// --- NodeArrayOfArrays ---

unsigned int NodeArrayOfArrays::value(Dag& dag, uint32_t i, int64_t p) {
    return dag.operand(i, static_cast<uint32_t>(p));
}

template class NodeConstArray<long long>;
template class NodeConstArray<double>;
template class NodeModifiableArray<long long>;
template class NodeModifiableArray<double>;
template class NodeModifiableArray<unsigned int>;
template class NodeValueArray<long long>;
template class NodeValueArray<double>;

}  // namespace tarvek
