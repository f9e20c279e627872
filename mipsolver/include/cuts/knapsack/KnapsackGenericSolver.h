#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "cuts/knapsack/BaseKnapsackSolver.h"
#include "cuts/knapsack/KnapsackPropagator.h"

namespace operations_research {

// A node of the search tree: the fixing that leads to it from its parent, the
// profit of the items fixed in, an upper bound and the item to branch on below
// it (-1 when none).
struct BranchNode {
    int32_t depth;
    const BranchNode* parent;
    ItemFixing fixing;
    int64_t currentProfit;
    int64_t profitUpperBound;
    int32_t nextItem;
};

// Two nodes and their deepest common ancestor: moving the fixings from one
// node to the other undoes and redoes only the fixings below it.
struct NodePath {
    const BranchNode* from;
    const BranchNode* to;
    const BranchNode* ancestor;
};

// The path between two nodes of one tree.
NodePath MakeNodePath(const BranchNode& from, const BranchNode& to);

// Best-first branch and bound over any number of rows, one capacity
// propagator per row; the first row's propagator (the master) chooses the
// branching item and, with a single row, completes solutions greedily. Also
// answers GetProfitBounds with real bounds, which lets the facade fix items
// before the search. Expects non-negative data.
class KnapsackGenericSolver : public BaseKnapsackSolver {
public:
    explicit KnapsackGenericSolver(const std::string& name) : BaseKnapsackSolver(name) {}

    void Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
              const KnapsackCapacities& capacities) override;
    // Lower bound: with one row the master's lower bound from the last bound
    // computation (INT64_MIN right after Init), else 0. Upper bound: the
    // smallest propagator bound with the fixing applied. Both 0 when the
    // fixing is infeasible. Leaves the fixings as it found them.
    void GetProfitBounds(int32_t item, bool in, int64_t* lower, int64_t* upper) override;
    // Without rows (and with items) raises std::out_of_range.
    int64_t Solve() override;
    bool ItemSelected(int32_t item) const override { return bestSolution_.at(item); }

private:
    KnapsackPropagator& master() const { return *propagators_.at(masterIndex_); }
    bool applyFixing(bool revert, const ItemFixing& fixing);
    // Moves the fixings from one node to another through their deepest common
    // ancestor; true when every fixing applied succeeded.
    bool walkPath(const NodePath& path);
    bool walkPath(const BranchNode& from, const BranchNode& to) { return walkPath(MakeNodePath(from, to)); }
    int64_t aggregateUpperBound();
    void recordBest();
    // Makes the child of parent on the branch (parent's next item, in); true
    // when the child is feasible and not bounded out, and then appended to the
    // node list.
    bool expand(const BranchNode& parent, bool in);

    std::vector<std::unique_ptr<KnapsackPropagator>> propagators_;
    int32_t masterIndex_ = 0;
    // Every node of the current solve; a deque keeps their addresses fixed
    // and neighbours in memory.
    std::deque<BranchNode> nodes_;
    FixingState state_;
    int64_t bestProfit_ = 0;
    std::vector<bool> bestSolution_;
};

}  // namespace operations_research
