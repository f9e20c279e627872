#pragma once

#include <cstdint>

#include "nodes/NodeVisitor.h"

namespace tarvek {

class Dag;
class TargetingContext;

// The satisfaction search of the targeting context: dispatched on a violated
// node, it chooses a target value for that node (or, for stock and knapsack
// nodes, for one of their operands), runs the interval walk from there and
// reports the decision found and its new value. Every rule ends the search in
// one step; no rule throws, every impossibility gives found = false.
class FindNodeForSatVisitor : public NodeVisitor {
public:
    static constexpr int32_t kEnd = -1;

    FindNodeForSatVisitor(TargetingContext* context, Dag* dag, uint32_t* seed)
        : context(context), dag(dag), seed(seed) {}

    // Starts a search at the violated node n.
    void start(uint32_t n);
    // The rule of the cursor node's class; a class that answers no rule ends
    // the search with nothing found.
    void step();
    bool done() const { return cursor == kEnd; }

    // The node's violated bound as the target: its lower bound when it lies
    // below it, else its upper bound (any class without a rule of its own).
    void visit(Node& node, uint32_t index) override;
    // A flow of the stock moved by what the levels from it on lack or exceed.
    void visitStockOfDouble(Node& node, uint32_t index) override;
    void visitStockOfInt(Node& node, uint32_t index) override;
    // The slack part moved by what the load lacks or exceeds, or an item's
    // switch flipped.
    void visitKnapsackOfDouble(Node& node, uint32_t index) override;
    void visitKnapsackOfInt(Node& node, uint32_t index) override;

    TargetingContext* context;
    Dag* dag;
    uint32_t* seed;
    int32_t cursor = kEnd;
    uint32_t decision = UINT32_MAX;
    // The decision's new value, a word of its type.
    int64_t value = 0;
    bool found = false;

private:
    template <typename T>
    void satisfyStock(Node& node, uint32_t i);
    template <typename T>
    void satisfyKnapsack(Node& node, uint32_t i);
    // Runs the interval walk from n towards x (a word of n's type).
    void targetInt(uint32_t n, int64_t x);
    void targetDouble(uint32_t n, double x);
};

}  // namespace tarvek
