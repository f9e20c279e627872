#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace operations_research {

// One item as a row's propagator sees it.
struct RowItem {
    int32_t index;
    int64_t weight;
    int64_t profit;
};

// One branching decision: the item and whether it is fixed in. Item -1 marks
// the root.
struct ItemFixing {
    int32_t item;
    bool in;
};

// The fixings of a search, shared by every propagator of a solver: whether an
// item is fixed and, when it is, whether it is in.
struct FixingState {
    std::vector<bool> fixed;
    std::vector<bool> value;
};

// The position of the highest set bit of x read as unsigned: 0 for 0 and 1,
// 63 for a negative x.
int32_t HighestBit(int64_t x);

// a * b / c for c > 0: truncated toward zero in 64-bit integers while the
// product fits, else rounded to nearest in double precision (and held within
// the int64 range).
int64_t RatioBound(int64_t a, int64_t b, int64_t c);

// Watches one row during a branch and bound over the items: keeps the profit
// of the items fixed in and bounds the best profit reachable from the current
// fixings.
class KnapsackPropagator {
public:
    explicit KnapsackPropagator(const FixingState& state) : state_(state) {}
    virtual ~KnapsackPropagator() = default;
    KnapsackPropagator(const KnapsackPropagator&) = delete;
    KnapsackPropagator& operator=(const KnapsackPropagator&) = delete;

    // Takes item i as (i, weights[i], profits[i]) for every item, resets the
    // profit and both bounds, then prepares the subclass.
    void Init(const std::vector<int64_t>& profits, const std::vector<int64_t>& weights);

    // Applies (or reverts) a fixing; false when the row cannot take it.
    bool Apply(bool revert, const ItemFixing& fixing);

    // Writes fixed-and-in for each of its items into the solution; with
    // completeSolution set also the subclass's completion of the free items.
    void CopyToSolution(bool completeSolution, std::vector<bool>& solution) const;

    // Sets both bounds for the current fixings.
    virtual void ComputeBounds() = 0;
    // The item to branch on next; -1 when none.
    virtual int32_t NextItem() const = 0;

    int64_t CurrentProfit() const { return currentProfit_; }
    int64_t ProfitLowerBound() const { return profitLowerBound_; }
    int64_t ProfitUpperBound() const { return profitUpperBound_; }

protected:
    virtual void Prepare() = 0;
    virtual bool Update(bool revert, const ItemFixing& fixing) = 0;
    virtual void FillSolution(std::vector<bool>& solution) const = 0;

    const std::vector<std::unique_ptr<RowItem>>& Items() const { return items_; }
    const FixingState& State() const { return state_; }
    void SetBounds(int64_t lower, int64_t upper) {
        profitLowerBound_ = lower;
        profitUpperBound_ = upper;
    }

private:
    std::vector<std::unique_ptr<RowItem>> items_;
    int64_t currentProfit_ = 0;
    int64_t profitLowerBound_ = 0;
    int64_t profitUpperBound_ = 0;
    const FixingState& state_;
};

// The propagator of one capacity row: the weight of the items fixed in, a
// greedy lower bound in order of decreasing profit per weight, and an upper
// bound corrected at the break item (the better of leaving it out and filling
// with the next item's efficiency, or putting it in and freeing capacity at the
// previous item's efficiency). Branches on the break item.
class KnapsackCapacityPropagator : public KnapsackPropagator {
public:
    KnapsackCapacityPropagator(int64_t capacity, const FixingState& state)
        : KnapsackPropagator(state), capacity_(capacity) {}

    void ComputeBounds() override;
    int32_t NextItem() const override { return breakItem_; }

protected:
    void Prepare() override;
    bool Update(bool revert, const ItemFixing& fixing) override;
    void FillSolution(std::vector<bool>& solution) const override;

private:
    double efficiency(const RowItem& item) const;
    // The bound correction at ranked position t with capacity r left.
    int64_t breakCorrection(int32_t t, int64_t r) const;

    int64_t capacity_;
    int64_t consumedCapacity_ = 0;
    int32_t breakItem_ = -1;
    std::vector<const RowItem*> ranked_;
    int64_t topProfit_ = 0;  // the efficiency of items that weigh nothing or less
};

}  // namespace operations_research
