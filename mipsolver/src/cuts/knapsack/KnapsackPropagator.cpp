/*
 * Keeps one knapsack row's running totals while items are fixed in or out, and derives from them a
 * lower and an upper bound on the profit. Prepare ranks the items by profit per unit of weight
 * once per Init; Apply then maintains the profit and passes the fixing to Update, which maintains
 * the consumed weight. ComputeBounds and FillSolution fill the remaining capacity greedily in that
 * rank order. The fixing flags are read from a shared state that is not written here, so the
 * caller must change it in step with Apply.
 */
#include "cuts/knapsack/KnapsackPropagator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace operations_research {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? kInt64Max : kInt64Min;
}

}  // namespace

int32_t HighestBit(int64_t x) {
    const uint64_t u = static_cast<uint64_t>(x);
    return u <= 1 ? 0 : 63 - std::countl_zero(u);
}

// The integer form runs when the product must fit: highest bits 30 and 31 add up to 61, so a * b
// stays below 2^63. Larger products, and negative factors, whose highest bit is 63, go through
// double, are rounded to nearest and saturate at the int64 limits.
int64_t RatioBound(int64_t a, int64_t b, int64_t c) {
    if (HighestBit(a) + HighestBit(b) <= 61) return a * b / c;
    const double ratio = std::floor(static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c) + 0.5);
    // 2^63 is the first double beyond the int64 range.
    if (!(ratio < 9223372036854775808.0)) return ratio > 0 ? kInt64Max : kInt64Min;
    if (ratio < -9223372036854775808.0) return kInt64Min;
    return static_cast<int64_t>(ratio);
}

void KnapsackPropagator::Init(const std::vector<int64_t>& profits, const std::vector<int64_t>& weights) {
    const size_t n = profits.size();
    items_.clear();
    items_.reserve(n);
    for (size_t i = 0; i < n; ++i)
        items_.push_back(std::make_unique<RowItem>(RowItem{static_cast<int32_t>(i), weights.at(i), profits[i]}));
    currentProfit_ = 0;
    profitLowerBound_ = kInt64Min;
    profitUpperBound_ = kInt64Max;
    Prepare();
}

bool KnapsackPropagator::Apply(bool revert, const ItemFixing& fixing) {
    if (fixing.in) {
        const int64_t profit = items_.at(fixing.item)->profit;
        currentProfit_ = revert ? currentProfit_ - profit : currentProfit_ + profit;
    }
    return Update(revert, fixing);
}

void KnapsackPropagator::CopyToSolution(bool completeSolution, std::vector<bool>& solution) const {
    for (const std::unique_ptr<RowItem>& item : items_) {
        const int32_t i = item->index;
        solution[i] = state_.fixed[i] && state_.value[i];
    }
    if (completeSolution) FillSolution(solution);
}

double KnapsackCapacityPropagator::efficiency(const RowItem& item) const {
    return item.weight > 0 ? static_cast<double>(item.profit) / static_cast<double>(item.weight)
                           : static_cast<double>(topProfit_);
}

void KnapsackCapacityPropagator::Prepare() {
    consumedCapacity_ = 0;
    breakItem_ = -1;
    ranked_.clear();
    int64_t largest = 0;
    for (const std::unique_ptr<RowItem>& item : Items()) {
        ranked_.push_back(item.get());
        largest = std::max(largest, item->profit);
    }
    topProfit_ = saturatingAdd(largest, 1);
    std::sort(ranked_.begin(), ranked_.end(),
              [this](const RowItem* a, const RowItem* b) { return efficiency(*a) > efficiency(*b); });
}

// With capacity 10 and items of profit/weight 12/6, 8/5 and 4/4, the first is taken, the second no
// longer fits in the 4 left, and the lower bound is 12. The correction of 6 makes the upper bound
// 18. If everything fits, both bounds agree.
void KnapsackCapacityPropagator::ComputeBounds() {
    int64_t lower = CurrentProfit();
    breakItem_ = -1;
    int64_t remaining = capacity_ - consumedCapacity_;
    int32_t breakPosition = -1;
    const std::vector<bool>& fixed = State().fixed;
    const int32_t n = static_cast<int32_t>(ranked_.size());
    for (int32_t k = 0; k < n; ++k) {
        const RowItem& item = *ranked_[k];
        if (fixed[item.index]) continue;
        breakItem_ = item.index;
        if (remaining < item.weight) {
            breakPosition = k;
            break;
        }
        remaining -= item.weight;
        lower += item.profit;
    }
    int64_t upper = lower;
    if (breakPosition >= 0) upper = saturatingAdd(upper, breakCorrection(breakPosition, remaining));
    SetBounds(lower, upper);
}

// Two cases are bounded and the larger one counts. Without the break item, the free capacity is
// filled at the next item's ratio; with it, the missing weight is bought back at the previous
// item's ratio. For 12/6, 8/5, 4/4 with r = 4 this gives a = 4 and b = 8 - 2 = 6.
int64_t KnapsackCapacityPropagator::breakCorrection(int32_t t, int64_t r) const {
    // The neighbours are taken by position, fixed or not: a fixed neighbour
    // only loosens the bound.
    const int32_t n = static_cast<int32_t>(ranked_.size());
    int64_t a = 0;
    if (t + 1 < n && ranked_[t + 1]->weight > 0) a = RatioBound(r, ranked_[t + 1]->profit, ranked_[t + 1]->weight);
    int64_t b = 0;
    if (t > 0 && ranked_[t - 1]->weight != 0)
        b = ranked_[t]->profit - RatioBound(ranked_[t]->weight - r, ranked_[t - 1]->profit, ranked_[t - 1]->weight);
    return std::max(a, b);
}

// The weight is added even when the row overflows, so that the matching revert brings the total
// back.
bool KnapsackCapacityPropagator::Update(bool revert, const ItemFixing& fixing) {
    if (!fixing.in) return true;
    const int64_t weight = Items().at(fixing.item)->weight;
    if (revert) {
        consumedCapacity_ -= weight;
        return true;
    }
    consumedCapacity_ += weight;
    return consumedCapacity_ <= capacity_;
}

void KnapsackCapacityPropagator::FillSolution(std::vector<bool>& solution) const {
    int64_t remaining = capacity_ - consumedCapacity_;
    const std::vector<bool>& fixed = State().fixed;
    for (const RowItem* item : ranked_) {
        if (fixed[item->index]) continue;
        if (remaining < item->weight) break;
        solution[item->index] = true;
        remaining -= item->weight;
    }
}

}  // namespace operations_research
