#pragma once

#include <cstdint>

#include "nodes/Dag.h"
#include "nodes/NodeValue.h"

namespace tarvek {

// Operand check shared by and, or and xor: at least one operand, and every
// operand boolean; throws KernelError INTERNAL naming the node.
void checkLogicalChildren(Dag& dag, uint32_t i);

// Throws KernelError INTERNAL naming the node when its coefficient run is
// shorter than the given length, so that no aggregate reads past its run.
void checkCoefficientRun(Dag& dag, uint32_t i, uint32_t required);

// A uniformly drawn operand position of node i: 0 without a draw when the
// node has at most one operand.
uint32_t randomOperandPosition(Dag& dag, uint32_t& seed, uint32_t i);

// Bases of the logical aggregate templates; the subset kind is the
// template's business, the operand check is shared.
class NodeAnd : public NodeBoolean {
public:
    void checkChildren(Dag& dag, uint32_t i) override { checkLogicalChildren(dag, i); }
};

class NodeOr : public NodeBoolean {
public:
    void checkChildren(Dag& dag, uint32_t i) override { checkLogicalChildren(dag, i); }
};

class NodeXor : public NodeBoolean {
public:
    // The logical check, then a coefficient run holding the constant term.
    void checkChildren(Dag& dag, uint32_t i) override;
    // Number of true terms over the tentative values: the constant when it is
    // defined and not 0, and every operand defined and not 0.
    static uint32_t countTrueTerms(Dag& dag, uint32_t i);
};

}  // namespace tarvek
