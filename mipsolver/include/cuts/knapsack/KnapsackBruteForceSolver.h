#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "cuts/knapsack/BaseKnapsackSolver.h"

namespace operations_research {

// Enumerates every subset of at most 30 items of the first row, each from the
// previous one by an incremental update of the changed items. Profit and
// weight sums are unsigned, as are both comparisons, so the data must be
// non-negative for the answer to mean anything.
class KnapsackBruteForceSolver : public BaseKnapsackSolver {
public:
    static constexpr int32_t kMaxItems = 30;

    explicit KnapsackBruteForceSolver(const std::string& name) : BaseKnapsackSolver(name) {}

    // Takes the profits, row 0 and capacity 0; more than kMaxItems items raise
    // std::out_of_range.
    void Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
              const KnapsackCapacities& capacities) override;
    // Of several best subsets, the one whose mask is the smallest number wins.
    int64_t Solve() override;
    bool ItemSelected(int32_t item) const override;

private:
    int32_t count_ = 0;
    std::array<std::pair<int64_t, int64_t>, kMaxItems> items_{};  // (profit, weight)
    int64_t capacity_ = 0;
    int64_t bestProfit_ = 0;
    uint32_t bestMask_ = 0;
};

}  // namespace operations_research
