#pragma once

#include "nodes/NodeValue.h"

namespace tarvek {

// A native function of the host program as an operand (kind 72): it has no
// value and does nothing during the search; its constant is the index of the
// graph's NodeExternalStructure, which holds the function pointer, the
// solver handle and the user data.
class NodeExternal final : public Node {
public:
    void evaluate(Dag&, uint32_t) override {}
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

// A call of a native function (kind 73): operand 0 is the NodeExternal, the
// others the arguments. Every evaluation fills the thread's ExternalBuffer
// with one (type code, raw value) pair per argument and calls the function
// with it; no lock is taken, so the function runs concurrently on every
// search thread. What the function throws passes through unchanged, before
// the node's value is touched. The search cannot see through the call: the
// picks always fail.
class NodeDoubleExternalEval final : public NodeValue<double> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    double computeTValue(Dag& dag, uint32_t i) override;
    // The committed value is what the function returned: asking the host
    // again would call it a second time, and a function whose value changes
    // between calls (or that fails on a later call) is no fault of ours.
    bool isCorrectlyCommitted(Dag&, uint32_t) override { return true; }
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

}  // namespace tarvek
