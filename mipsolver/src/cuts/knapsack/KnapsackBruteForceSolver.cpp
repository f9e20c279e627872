#include "cuts/knapsack/KnapsackBruteForceSolver.h"

#include <bit>
#include <stdexcept>

namespace operations_research {

void KnapsackBruteForceSolver::Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
                                    const KnapsackCapacities& capacities) {
    // Checked before anything changes, so that a refused problem leaves the
    // previous one whole.
    const std::vector<int64_t>& row = weights.at(0);
    const int32_t n = static_cast<int32_t>(profits.size());
    if (n > kMaxItems || row.size() < profits.size()) throw std::out_of_range("brute-force knapsack: too many items");
    capacity_ = capacities.at(0);
    count_ = n;
    for (int32_t i = 0; i < n; ++i) items_[i] = {profits[i], row[i]};
}

int64_t KnapsackBruteForceSolver::Solve() {
    solved_ = true;
    bestProfit_ = 0;
    bestMask_ = 0;
    const uint32_t states = uint32_t{1} << count_;
    if (states == 1) return 0;
    // Counting up in binary changes the lowest set bit of s and every bit
    // below it; only those items enter or leave the running sums.
    uint64_t profit = 0;
    uint64_t weight = 0;
    const uint64_t capacity = static_cast<uint64_t>(capacity_);
    for (uint32_t s = 1; s < states; ++s) {
        uint32_t changed = s ^ (s - 1);
        while (changed) {
            const int32_t i = std::countr_zero(changed);
            changed &= changed - 1;
            const uint64_t p = static_cast<uint64_t>(items_[i].first);
            const uint64_t w = static_cast<uint64_t>(items_[i].second);
            if (s >> i & 1) {
                profit += p;
                weight += w;
            } else {
                profit -= p;
                weight -= w;
            }
        }
        if (weight <= capacity && static_cast<uint64_t>(bestProfit_) < profit) {
            bestProfit_ = static_cast<int64_t>(profit);
            bestMask_ = s;
        }
    }
    return bestProfit_;
}

bool KnapsackBruteForceSolver::ItemSelected(int32_t item) const {
    return bestMask_ >> (static_cast<uint32_t>(item) % 32) & 1;
}

}  // namespace operations_research
