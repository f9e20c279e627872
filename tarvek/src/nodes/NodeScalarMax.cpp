/*
 * Validates the operands of minimum and maximum nodes, throwing a kernelError on the first
 * violation. T selects the check at compile time: double nodes use checkDoubleExtremeChildren,
 * long long ones the check of the integer sums.
 */
#include "nodes/NodeScalarMax.h"

#include <type_traits>

#include "kernel/KernelError.h"
#include "nodes/NodeScalarSumTemplate.h"

namespace tarvek {

void checkDoubleExtremeChildren(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    const uint32_t n = dag.operandCount(i);
    if (n == 0) throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must contain at least one child.");
    const uint32_t m = g.coefficientCount(i);
    // For n = 3, runs of 1 or 4 entries pass; 3 entries do not, as the constant needs its own.
    if (m != 1 && m != n + 1) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i),
                          " must have the same number of children and coefficients");
    }
    for (uint32_t k = 0; k < n; ++k) {
        // Relies on the order of the value types: one that ranks above valueDouble is rejected.
        if (dag.type(dag.operand(i, k)) > valueDouble) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", k, " of ", g.nodeToString(i),
                              " must have an integer or double domain.");
        }
    }
}

template <typename T>
void NodeScalarMax<T>::checkChildren(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) checkDoubleExtremeChildren(dag, i);
    else NodeScalarSum::checkIntegerAggregate(dag, i);
}

template <typename T>
void NodeScalarMin<T>::checkChildren(Dag& dag, uint32_t i) {
    if constexpr (std::is_same_v<T, double>) checkDoubleExtremeChildren(dag, i);
    else NodeScalarSum::checkIntegerAggregate(dag, i);
}

// The checkChildren bodies are not in the header, so other translation units link against these
// instantiations.
template class NodeScalarMax<long long>;
template class NodeScalarMax<double>;
template class NodeScalarMin<long long>;
template class NodeScalarMin<double>;

}  // namespace tarvek
