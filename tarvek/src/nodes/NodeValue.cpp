/*
 * Manages the two words a scalar node keeps in the graph, the committed value and the tentative
 * one, with T choosing between integer and double handling. init fills both from the subclass's
 * computeTValue, evaluate renews only the tentative one, and commit or rollback then copies one
 * over the other. Doubles pass through truncate on each of these writes. The violation methods
 * measure how far either value lies outside the node's bounds.
 */
#include "nodes/NodeValue.h"

#include <cmath>
#include <ostream>

namespace tarvek {

template <typename T>
void NodeValue<T>::init(Dag& dag, uint32_t i) {
    // The check comes first so that a malformed node can throw before computeTValue reads its
    // operands.
    this->checkChildren(dag, i);
    if constexpr (std::is_same_v<T, double>) {
        int64_t w = doubleToWord(truncate(computeTValue(dag, i)));
        dag.setTValue(i, w);
        dag.setValue(i, w);
    } else {
        int64_t v = computeTValue(dag, i);
        dag.setTValue(i, v);
        dag.setValue(i, v);
    }
}

// The committed value stays untouched, which is what allows rollback to restore it.
template <typename T>
void NodeValue<T>::evaluate(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) {
        dag.setTValue(i, doubleToWord(truncate(computeTValue(dag, i))));
    } else {
        dag.setTValue(i, computeTValue(dag, i));
    }
}

template <typename T>
void NodeValue<T>::commit(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) dag.setValue(i, truncatedWord(dag, i, dag.tValue(i)));
    else dag.setValue(i, dag.tValue(i));
}

template <typename T>
void NodeValue<T>::rollback(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) dag.setTValue(i, truncatedWord(dag, i, dag.value(i)));
    else dag.setTValue(i, dag.value(i));
}

// Compares the committed value with a fresh computation from the operands' tentative values, so it
// is meaningful only when the operands' committed and tentative values agree.
template <typename T>
bool NodeValue<T>::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) {
        double v = dag.doubleValue(i);
        double c = computeTValue(dag, i);
        // NaN equals nothing, not even itself, so undefined doubles are settled here: two NaNs
        // agree, a single one is a mismatch.
        if (std::isnan(v) || std::isnan(c)) return std::isnan(v) && std::isnan(c);
        return approxEqual(v, c, kTolerance);
    } else {
        // The undefined value is a single code, so plain equality covers it.
        return dag.value(i) == static_cast<int64_t>(computeTValue(dag, i));
    }
}

template <typename T>
void NodeValue<T>::print(Dag& dag, uint32_t i, std::ostream& out) {
    Node::print(dag, i, out);
    if constexpr (std::is_same_v<T, double>) {
        out << "value=" << dag.doubleValue(i) << std::endl;
        out << "tValue=" << dag.doubleTValue(i) << std::endl;
        out << "computeTValue=" << computeTValue(dag, i) << std::endl;
    } else {
        out << "value=" << dag.value(i) << std::endl;
        out << "tValue=" << dag.tValue(i) << std::endl;
        out << "computeTValue=" << static_cast<int64_t>(computeTValue(dag, i)) << std::endl;
    }
}

// For a given T only the methods of the matching type measure anything; the others return 0.
template <typename T>
int64_t NodeValue<T>::intViolation(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) return 0;
    else return dag.intBoundViolation(i, dag.value(i));
}

template <typename T>
double NodeValue<T>::doubleViolation(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) return dag.doubleBoundViolation(i, dag.doubleValue(i));
    else return 0.0;
}

template <typename T>
int64_t NodeValue<T>::intTViolation(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) return 0;
    else return dag.intBoundViolation(i, dag.tValue(i));
}

template <typename T>
double NodeValue<T>::doubleTViolation(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) return dag.doubleBoundViolation(i, dag.doubleTValue(i));
    else return 0.0;
}

template class NodeValue<long long>;
template class NodeValue<double>;

// The base check looks at the committed value; the second test covers the tentative one, where a
// word such as 2 is rejected.
bool NodeBoolean::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    return NodeValue<long long>::isCorrectlyCommitted(dag, i) && isBooleanWord(dag.tValue(i));
}

void NodeBoolean::print(Dag& dag, uint32_t i, std::ostream& out) {
    NodeValue<long long>::print(dag, i, out);
    out << "tValueIsBoolean=" << (isBooleanWord(dag.tValue(i)) ? 1 : 0) << std::endl;
}

}  // namespace tarvek
