#include "cuts/knapsack/KnapsackGenericSolver.h"

#include <limits>
#include <queue>

namespace operations_research {

namespace {

// A queued node with the keys of its order, so that ordering the queue reads
// no node.
struct QueuedNode {
    int64_t profitUpperBound;
    int64_t currentProfit;
    const BranchNode* node;
};

// The node with the larger upper bound first, then the one with the larger
// profit so far.
struct NodeOrder {
    bool operator()(const QueuedNode& a, const QueuedNode& b) const {
        if (a.profitUpperBound != b.profitUpperBound) return a.profitUpperBound < b.profitUpperBound;
        return a.currentProfit < b.currentProfit;
    }
};

}  // namespace

void KnapsackGenericSolver::Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
                                 const KnapsackCapacities& capacities) {
    propagators_.clear();
    nodes_.clear();
    const size_t n = profits.size();
    state_.fixed.assign(n, false);
    state_.value.assign(n, false);
    bestSolution_.assign(n, false);
    for (size_t r = 0; r < weights.size(); ++r) {
        auto propagator = std::make_unique<KnapsackCapacityPropagator>(capacities.at(r), state_);
        propagator->Init(profits, weights[r]);
        propagators_.push_back(std::move(propagator));
    }
    masterIndex_ = 0;
}

bool KnapsackGenericSolver::applyFixing(bool revert, const ItemFixing& fixing) {
    bool feasible = true;
    if (revert) {
        state_.fixed.at(fixing.item) = false;
    } else if (state_.fixed.at(fixing.item) && state_.value[fixing.item] != fixing.in) {
        feasible = false;
    } else {
        state_.fixed[fixing.item] = true;
        state_.value[fixing.item] = fixing.in;
    }
    // Every propagator follows, even after a failure, so that all stay in step.
    for (const std::unique_ptr<KnapsackPropagator>& propagator : propagators_)
        feasible = propagator->Apply(revert, fixing) && feasible;
    return feasible;
}

NodePath MakeNodePath(const BranchNode& from, const BranchNode& to) {
    const BranchNode* a = &from;
    const BranchNode* b = &to;
    while (a->depth > b->depth) a = a->parent;
    while (b->depth > a->depth) b = b->parent;
    while (a != b) {
        a = a->parent;
        b = b->parent;
    }
    return {&from, &to, a};
}

bool KnapsackGenericSolver::walkPath(const NodePath& path) {
    // Every step is taken whatever the earlier ones gave, so that the state
    // arrives at the target node in any case.
    bool feasible = true;
    for (const BranchNode* node = path.from; node != path.ancestor; node = node->parent)
        feasible = applyFixing(true, node->fixing) && feasible;
    for (const BranchNode* node = path.to; node != path.ancestor; node = node->parent)
        feasible = applyFixing(false, node->fixing) && feasible;
    return feasible;
}

int64_t KnapsackGenericSolver::aggregateUpperBound() {
    int64_t upper = std::numeric_limits<int64_t>::max();
    for (const std::unique_ptr<KnapsackPropagator>& propagator : propagators_) {
        propagator->ComputeBounds();
        upper = std::min(upper, propagator->ProfitUpperBound());
    }
    return upper;
}

void KnapsackGenericSolver::recordBest() {
    // With one row the master's greedy completion is a feasible solution;
    // with several only the items fixed in are known to fit.
    const bool oneRow = propagators_.size() == 1;
    const int64_t candidate = oneRow ? master().ProfitLowerBound() : master().CurrentProfit();
    if (bestProfit_ < candidate) {
        bestProfit_ = candidate;
        master().CopyToSolution(oneRow, bestSolution_);
    }
}

void KnapsackGenericSolver::GetProfitBounds(int32_t item, bool in, int64_t* lower, int64_t* upper) {
    const ItemFixing fixing{item, in};
    if (applyFixing(false, fixing)) {
        *lower = propagators_.size() == 1 ? master().ProfitLowerBound() : 0;
        *upper = aggregateUpperBound();
    } else {
        *lower = 0;
        *upper = 0;
    }
    if (!applyFixing(true, fixing)) {
        *lower = 0;
        *upper = 0;
    }
}

bool KnapsackGenericSolver::expand(const BranchNode& parent, bool in) {
    if (parent.nextItem == -1) return false;
    BranchNode child{parent.depth + 1, &parent, {parent.nextItem, in}, 0, std::numeric_limits<int64_t>::max(), -1};
    const bool feasible = walkPath(parent, child);
    if (feasible) {
        child.currentProfit = master().CurrentProfit();
        child.profitUpperBound = aggregateUpperBound();
        child.nextItem = master().NextItem();
        recordBest();
    }
    walkPath(child, parent);
    // A child whose bound only equals the best profit goes on.
    if (!feasible || child.profitUpperBound < bestProfit_) return false;
    nodes_.push_back(child);
    return true;
}

int64_t KnapsackGenericSolver::Solve() {
    solved_ = true;
    bestProfit_ = 0;
    const BranchNode rootValues{0, nullptr, {-1, true}, master().CurrentProfit(), aggregateUpperBound(),
                                master().NextItem()};
    nodes_.push_back(rootValues);
    const BranchNode* root = &nodes_.back();
    std::priority_queue<QueuedNode, std::vector<QueuedNode>, NodeOrder> queue;
    const auto pushLast = [&] {
        const BranchNode& node = nodes_.back();
        queue.push({node.profitUpperBound, node.currentProfit, &node});
    };
    if (expand(*root, false)) pushLast();
    if (expand(*root, true)) pushLast();
    const BranchNode* current = root;
    while (!queue.empty() && queue.top().profitUpperBound > bestProfit_) {
        const BranchNode* node = queue.top().node;
        queue.pop();
        if (node != current) {
            walkPath(*current, *node);
            current = node;
        }
        if (expand(*node, false)) pushLast();
        if (expand(*node, true)) pushLast();
    }
    return bestProfit_;
}

}  // namespace operations_research
