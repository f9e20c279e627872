/*
 * Calls a native function of the host from the model: the operand check establishes the layout
 * that the evaluation then uses untested, and the evaluation packs the tentative argument values
 * and invokes the function.
 */
#include "nodes/NodeExternal.h"

#include "kernel/ExternalBuffer.h"
#include "kernel/KernelError.h"
#include "nodes/NodeExternalStructure.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

void NodeExternal::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitExternal(*this, i); }

void NodeDoubleExternalEval::checkChildren(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    const uint32_t n = dag.operandCount(i);
    if (n == 0) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must contain at least one child.");
    }
    if (g.kind[dag.operand(i, 0)] != kindExternal) {
        throw kernelError(QZ_ERROR_INTERNAL, "Child of ", g.nodeToString(i), " must be an external callback.");
    }
    for (uint32_t k = 1; k < n; ++k) {
        // Relies on the numeric order of the type codes: codes up to valueDouble pass, greater
        // ones are refused.
        if (dag.type(dag.operand(i, k)) > valueDouble) {
            throw kernelError(QZ_ERROR_INTERNAL, "Child of ", g.nodeToString(i),
                              " must have an integer or double domain.");
        }
    }
}

double NodeDoubleExternalEval::computeTValue(Dag& dag, uint32_t i) {
    // The unchecked cast rests on checkChildren having accepted operand 0 as kind external.
    const auto& structure = static_cast<const NodeExternalStructure&>(*dag.graph().structureOf(dag.operand(i, 0)));
    ExternalBuffer& buffer = dag.externalBuffer();
    // The buffer is reused between evaluations, so the arguments of the previous call must go
    // first.
    buffer.clear();
    const uint32_t n = dag.operandCount(i);
    for (uint32_t k = 1; k < n; ++k) {
        const uint32_t a = dag.operand(i, k);
        buffer.add(dag.type(a), static_cast<uint64_t>(dag.tValue(a)));
    }
    return structure.function()(structure.solver(), &buffer, structure.userData());
}

void NodeDoubleExternalEval::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    visitor.visitDoubleExternalEval(*this, i);
}

}  // namespace tarvek
