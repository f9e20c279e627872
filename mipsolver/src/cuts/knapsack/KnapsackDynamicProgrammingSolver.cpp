#include "cuts/knapsack/KnapsackDynamicProgrammingSolver.h"

#include <algorithm>

namespace operations_research {

void KnapsackDynamicProgrammingSolver::Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
                                            const KnapsackCapacities& capacities) {
    profits_ = profits;
    weights_ = weights.at(0);
    capacity_ = capacities.at(0);
}

int32_t KnapsackDynamicProgrammingSolver::solveSubProblem(int64_t c, int32_t k) {
    std::fill(bestProfits_.begin(), bestProfits_.begin() + c + 1, 0);
    std::fill(lastItems_.begin(), lastItems_.begin() + c + 1, kNoItem);
    for (int32_t i = 0; i < k; ++i) {
        const int64_t w = weights_[i];
        const int64_t p = profits_[i];
        for (int64_t j = c; j >= w; --j) {
            const int64_t with = bestProfits_[j - w] + p;
            if (with > bestProfits_[j]) {
                bestProfits_[j] = with;
                lastItems_[j] = i;
            }
        }
    }
    return lastItems_.at(c);
}

int64_t KnapsackDynamicProgrammingSolver::Solve() {
    solved_ = true;
    const int32_t n = static_cast<int32_t>(profits_.size());
    selected_.assign(n, false);
    if (capacity_ < 0) return 0;  // nothing fits
    bestProfits_.assign(capacity_ + 1, 0);
    lastItems_.assign(capacity_ + 1, kNoItem);
    int64_t remaining = capacity_;
    int32_t k = n;
    int64_t result = 0;
    bool first = true;
    // The last item that improved the best profit at the remaining capacity
    // is in a best selection of the first k items; the rest of that selection
    // is a best one of the items before it for what capacity is left. The
    // trace goes on at capacity 0, where items that weigh nothing may still
    // add profit, and stops where no item improved anything.
    while (remaining >= 0 && k > 0) {
        const int32_t id = solveSubProblem(remaining, k);
        if (first) {
            result = bestProfits_[capacity_];
            first = false;
        }
        if (id == kNoItem) break;
        remaining -= weights_[id];
        k = id;
        selected_[id] = true;
    }
    return result;
}

bool KnapsackDynamicProgrammingSolver::ItemSelected(int32_t item) const { return selected_.at(item); }

}  // namespace operations_research
