/*
 * Validates the operands of logical nodes and counts the true terms of xor. A node that breaks a
 * rule is rejected with an INTERNAL error, while countTrueTerms works on tentative values and
 * relies on the coefficient entry that NodeXor::checkChildren demands.
 */
#include "nodes/NodeLogical.h"

#include "kernel/KernelError.h"
#include "nodes/NodeScalarSumTemplate.h"
#include "search/Random.h"

namespace tarvek {

void checkLogicalChildren(Dag& dag, uint32_t i) {
    const uint32_t n = dag.operandCount(i);
    if (n == 0) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), " must contain at least one child.");
    }
    for (uint32_t k = 0; k < n; ++k) {
        if (dag.type(dag.operand(i, k)) != valueBoolean) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", k, " of ", dag.graph().nodeToString(i),
                              " must have a boolean domain.");
        }
    }
}

void checkCoefficientRun(Dag& dag, uint32_t i, uint32_t required) {
    if (dag.graph().coefficientCount(i) < required) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), " must have ", required,
                          required == 1 ? " coefficient entry." : " coefficient entries.");
    }
}

uint32_t randomOperandPosition(Dag& dag, uint32_t& seed, uint32_t i) {
    return randomChoice(seed, dag.operandCount(i));
}

void NodeXor::checkChildren(Dag& dag, uint32_t i) {
    // The operands come first, so a childless node is reported as such and not as one lacking a
    // coefficient.
    checkLogicalChildren(dag, i);
    checkCoefficientRun(dag, i, 1);
}

// Undefined terms are skipped and do not make the count undefined: constant 1 with operands 1,
// undefined and 0 gives 2.
uint32_t NodeXor::countTrueTerms(Dag& dag, uint32_t i) {
    const int64_t c = IntConstantSelector::constant(dag, i, dag.operandCount(i));
    uint32_t count = (c != kIntUndefined && c != 0) ? 1 : 0;
    const uint32_t n = dag.operandCount(i);
    for (uint32_t k = 0; k < n; ++k) {
        int64_t x = dag.tValue(dag.operand(i, k));
        if (x != kIntUndefined && x != 0) ++count;
    }
    return count;
}

}  // namespace tarvek
