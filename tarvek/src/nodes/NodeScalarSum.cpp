#include "kernel/KernelError.h"
#include "nodes/NodeScalarSumTemplate.h"

namespace tarvek {

namespace {

// The first two checks of every numeric aggregate: at least one operand, and
// one coefficient entry or one per operand plus the constant.
void checkShape(Dag& dag, uint32_t i, const char* countMessage) {
    const DagFixedFields& g = dag.graph();
    const uint32_t n = dag.operandCount(i);
    if (n == 0) throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must contain at least one child.");
    const uint32_t m = g.coefficientCount(i);
    if (m != 1 && m != n + 1) throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), countMessage);
}

}  // namespace

void NodeScalarSum::checkIntegerAggregate(Dag& dag, uint32_t i) {
    checkShape(dag, i, " must have the same number of children and coefficients");
    const uint32_t n = dag.operandCount(i);
    for (uint32_t k = 0; k < n; ++k) {
        if (dag.type(dag.operand(i, k)) > valueInteger) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", k, " of ", dag.graph().nodeToString(i),
                              " must have an integer domain.");
        }
    }
}

}  // namespace tarvek
