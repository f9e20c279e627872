/*
 * Implements decisions, whose values are set from outside rather than derived from operands:
 * computeTValue hands back the node's own tentative value. The inherited commit check therefore
 * compares committed with tentative, and both classes add tests against the bounds. Boolean
 * decisions have no operands and answer picks by naming themselves, while numeric decisions have
 * two constant operands and clamp their value at init.
 */
#include "nodes/NodeVariable.h"

#include "kernel/DagFixedFields.h"
#include "kernel/KernelError.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

void NodeBooleanVar::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 0) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), " must have exactly no children.");
    }
}

// The stored value is the source here. The inherited init would go the other way, overwriting the
// decision with whatever the tentative word holds.
void NodeBooleanVar::init(Dag& dag, uint32_t i) { dag.setTValue(i, dag.value(i)); }

bool NodeBooleanVar::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    int64_t v = dag.value(i);
    // A decision that is itself a constraint carries the constraint's bounds
    // (true): false is still a value of its domain, the constraint then
    // violated, as the preprocessing leaves it when switched off.
    if (dag.graph().constraintIndex[i] != -1) return NodeBoolean::isCorrectlyCommitted(dag, i);
    return NodeBoolean::isCorrectlyCommitted(dag, i) && dag.lowerBound(i) <= v && v <= dag.upperBound(i);
}

void NodeBooleanVar::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitBooleanVar(*this, i); }

// A decision already scheduled in the propagation is refused, and a value of 0 cannot go lower.
// The decision argument is written only on success.
bool NodeBooleanVar::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t&) {
    if (dag.propagation().isScheduled(i) || dag.value(i) == 0) return false;
    decision = i;
    return true;
}

bool NodeBooleanVar::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t&) {
    if (dag.propagation().isScheduled(i) || dag.value(i) == 1) return false;
    decision = i;
    return true;
}

// Either value can be flipped, so being scheduled is the only reason to refuse.
bool NodeBooleanVar::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t&) {
    if (dag.propagation().isScheduled(i)) return false;
    decision = i;
    return true;
}

template <typename T>
void NodeValueVariable<T>::checkChildren(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    // The count is tested first, so the loop below can read operands 0 and 1.
    if (dag.operandCount(i) != 2) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must have exactly two children.");
    }
    for (uint32_t k = 0; k < 2; ++k) {
        uint8_t kind = g.kind[dag.operand(i, k)];
        if (!isConstantKind(kind)) {
            throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", g.nodeToString(i), " must be constant.");
        }
    }
}

template <typename T>
void NodeValueVariable<T>::init(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) {
        double v = dag.doubleValue(i);
        double l = dag.lowerBoundAsDouble(i);
        double u = dag.upperBoundAsDouble(i);
        // The lower bound is applied before the upper one, so the upper bound wins if they cross.
        // NaN fails both comparisons and stays as it is.
        if (l > v) v = truncate(l);
        if (u < v) v = truncate(u);
        dag.setValue(i, doubleToWord(v));
        dag.setTValue(i, doubleToWord(truncate(v)));
    } else {
        int64_t v = dag.value(i);
        // With bounds 2 and 5 a stored 7 becomes 5 and a stored 0 becomes 2. The undefined code is
        // the lowest word, so it is raised to the lower bound.
        if (v < dag.lowerBound(i)) v = dag.lowerBound(i);
        if (v > dag.upperBound(i)) v = dag.upperBound(i);
        dag.setValue(i, v);
        dag.setTValue(i, v);
    }
}

template <typename T>
bool NodeValueVariable<T>::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    if (!NodeValue<T>::isCorrectlyCommitted(dag, i)) return false;
    double v = dag.doubleValue(i);
    double l = dag.lowerBoundAsDouble(i);
    double u = dag.upperBoundAsDouble(i);
    // The tolerance matters only for a value just outside a bound, such as one shifted slightly by
    // rounding. Integers are compared as doubles here too.
    return (v >= l || approxEqual(v, l, kTolerance)) && (u >= v || approxEqual(v, u, kTolerance));
}

template <typename T>
void NodeValueVariable<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) visitor.visitValueVariableDouble(*this, i);
    else visitor.visitValueVariableInt(*this, i);
}

// Returning the tentative value makes evaluate write an integer decision back unchanged instead of
// recomputing it from the bound operands.
template <typename T>
T NodeValueVariable<T>::computeTValue(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) return dag.doubleTValue(i);
    else return dag.tValue(i);
}

template class NodeValueVariable<long long>;
template class NodeValueVariable<double>;

}  // namespace tarvek
