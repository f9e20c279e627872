/*
 * Checks the operands of integer and double product nodes and throws an INTERNAL error at the
 * first rule broken. The two checks differ in the operand types they accept and in the integer
 * product's ban on a zero constant.
 */
#include "nodes/NodeProduct.h"

#include "kernel/KernelError.h"
#include "nodes/DoubleCoefficientSelectors.h"
#include "nodes/NodeScalarSumTemplate.h"
#include "nodes/NodeLogical.h"

namespace tarvek {

void NodeProduct::checkChildren(Dag& dag, uint32_t i) {
    const uint32_t n = dag.operandCount(i);
    if (n == 0) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), " must contain at least one child.");
    }
    checkCoefficientRun(dag, i, 1);
    // The run length is checked just before, so the constant is there to be read. A zero factor
    // would fix the product at 0 for all defined operands.
    if (IntConstantSelector::constant(dag, i, n) == 0) {
        throw KernelError(QZ_ERROR_INTERNAL, "Coefficient must be non-null");
    }
    for (uint32_t k = 0; k < n; ++k) {
        // Boolean passes as well, since it is ordered before integer; double is refused.
        if (dag.type(dag.operand(i, k)) > valueInteger) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", k, " of ", dag.graph().nodeToString(i),
                              " must have an integer domain.");
        }
    }
}

void NodeDoubleProduct::checkChildren(Dag& dag, uint32_t i) {
    const uint32_t n = dag.operandCount(i);
    if (n == 0) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), " must contain at least one child.");
    }
    checkCoefficientRun(dag, i, 1);
    for (uint32_t k = 0; k < n; ++k) {
        if (dag.type(dag.operand(i, k)) > valueDouble) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", k, " of ", dag.graph().nodeToString(i),
                              " must have an integer or double domain.");
        }
    }
}

}  // namespace tarvek
