#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cuts/knapsack/BaseKnapsackSolver.h"

namespace operations_research {

// Depth-first branch and bound over 1 to 64 items of the first row, ranked by
// decreasing profit per weight, with the search state in one 64-bit mask: bit
// k set when the item at ranked position k is taken. Each node is bounded by
// the linear relaxation of the items after it, whose break position a binary
// search over the prefix weights finds. Expects non-negative data.
class Knapsack64ItemsSolver : public BaseKnapsackSolver {
public:
    static constexpr int32_t kMaxItems = 64;

    explicit Knapsack64ItemsSolver(const std::string& name) : BaseKnapsackSolver(name) {}

    void Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
              const KnapsackCapacities& capacities) override;
    int64_t Solve() override;
    bool ItemSelected(int32_t item) const override;

private:
    struct RankedItem {
        int32_t index;
        int64_t profit;
        int64_t weight;
        double efficiency;
    };

    // The profit the linear relaxation at the current node adds to the taken
    // items (lower) and its integral bound (upper); false when the node fails.
    bool boundNode(int64_t& lower, int64_t& upper) const;

    std::vector<RankedItem> ranked_;
    std::vector<int64_t> prefixProfits_;  // n + 1 entries: sums of the first k ranked items
    std::vector<int64_t> prefixWeights_;
    int64_t capacity_ = 0;
    uint64_t state_ = 0;
    int32_t depth_ = 0;
    int64_t bestProfit_ = 0;
    uint64_t bestMask_ = 0;  // by ranked position during the search, by item index after it
    int32_t bestDepth_ = 0;
    int64_t stateWeight_ = 0;
    int64_t rejectedProfit_ = 0;
    int64_t rejectedWeight_ = 0;
};

}  // namespace operations_research
