#include "cuts/knapsack/Knapsack64ItemsSolver.h"

#include <algorithm>

namespace operations_research {

void Knapsack64ItemsSolver::Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
                                 const KnapsackCapacities& capacities) {
    ranked_.clear();
    prefixProfits_.clear();
    prefixWeights_.clear();
    capacity_ = capacities.at(0);
    const std::vector<int64_t>& row = weights.at(0);
    const int32_t n = static_cast<int32_t>(profits.size());
    const int64_t maxProfit = n > 0 ? *std::max_element(profits.begin(), profits.end()) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t w = row.at(i);
        // An item that weighs nothing ranks with the largest profit, ahead of
        // every item that costs capacity.
        const double efficiency = w > 0 ? static_cast<double>(profits[i]) / static_cast<double>(w)
                                        : static_cast<double>(maxProfit);
        ranked_.push_back({i, profits[i], w, efficiency});
    }
    std::sort(ranked_.begin(), ranked_.end(),
              [](const RankedItem& a, const RankedItem& b) { return a.efficiency > b.efficiency; });
    prefixProfits_.push_back(0);
    prefixWeights_.push_back(0);
    for (const RankedItem& item : ranked_) {
        prefixProfits_.push_back(prefixProfits_.back() + item.profit);
        prefixWeights_.push_back(prefixWeights_.back() + item.weight);
    }
}

bool Knapsack64ItemsSolver::boundNode(int64_t& lower, int64_t& upper) const {
    const int32_t n = static_cast<int32_t>(ranked_.size());
    if (stateWeight_ > capacity_ || depth_ >= n) return false;
    // The rejected items lie inside the prefix, so the prefix may use their
    // weight on top of the capacity.
    const int64_t available = capacity_ + rejectedWeight_;
    const int32_t b = static_cast<int32_t>(std::upper_bound(prefixWeights_.begin(), prefixWeights_.end(), available) -
                                           prefixWeights_.begin()) -
                      1;
    if (b >= n) {
        lower = upper = prefixProfits_[n] - rejectedProfit_;
    } else {
        lower = prefixProfits_[b] - rejectedProfit_;
        // The fraction of the break item that fits, taken exactly: a product in
        // floating point may land just below an integral bound and cut off the
        // node that reaches it. The break item has a positive weight, since the
        // prefix grows past the available capacity there.
        const RankedItem& item = ranked_[b];
        const __int128 part = static_cast<__int128>(available - prefixWeights_[b]) * item.profit / item.weight;
        upper = lower + static_cast<int64_t>(part);
    }
    return true;
}

int64_t Knapsack64ItemsSolver::Solve() {
    solved_ = true;
    const int32_t n = static_cast<int32_t>(ranked_.size());
    bestProfit_ = 0;
    bestMask_ = 0;
    bestDepth_ = 0;
    if (n == 0) return 0;
    state_ = 1;
    depth_ = 0;
    stateWeight_ = ranked_[0].weight;
    rejectedProfit_ = 0;
    rejectedWeight_ = 0;
    while (depth_ >= 0) {
        int64_t lower = 0;
        int64_t upper = 0;
        bool failed = !boundNode(lower, upper);
        if (!failed) {
            if (bestProfit_ < lower) {
                bestProfit_ = lower;
                bestMask_ = state_;
                bestDepth_ = depth_;
            }
            // A node at the last position has nothing left to decide (its
            // bounds agree); the test only guards data outside the contract.
            failed = bestProfit_ >= upper || depth_ + 1 >= n;
        }
        if (!failed) {
            ++depth_;
            state_ |= uint64_t{1} << depth_;
            stateWeight_ += ranked_[depth_].weight;
            continue;
        }
        // Back up over the rejected positions to the deepest taken one and
        // reject it instead.
        while (depth_ >= 0 && !(state_ >> depth_ & 1)) {
            rejectedProfit_ -= ranked_[depth_].profit;
            rejectedWeight_ -= ranked_[depth_].weight;
            --depth_;
        }
        if (depth_ >= 0) {
            state_ &= ~(uint64_t{1} << depth_);
            rejectedProfit_ += ranked_[depth_].profit;
            rejectedWeight_ += ranked_[depth_].weight;
            stateWeight_ -= ranked_[depth_].weight;
        }
    }
    // The best node's greedy completion: the decided positions as recorded,
    // then each later item that still fits.
    int64_t remaining = capacity_;
    for (int32_t k = 0; k <= bestDepth_; ++k)
        if (bestMask_ >> k & 1) remaining -= ranked_[k].weight;
    for (int32_t k = bestDepth_ + 1; k < n; ++k) {
        if (remaining >= ranked_[k].weight) {
            bestMask_ |= uint64_t{1} << k;
            remaining -= ranked_[k].weight;
        } else {
            bestMask_ &= ~(uint64_t{1} << k);
        }
    }
    uint64_t byItem = 0;
    for (int32_t k = 0; k < n; ++k)
        if (bestMask_ >> k & 1) byItem |= uint64_t{1} << (static_cast<uint32_t>(ranked_[k].index) % 64);
    bestMask_ = byItem;
    return bestProfit_;
}

bool Knapsack64ItemsSolver::ItemSelected(int32_t item) const {
    return bestMask_ >> (static_cast<uint32_t>(item) % 64) & 1;
}

}  // namespace operations_research
