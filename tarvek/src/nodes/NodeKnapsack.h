#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "kernel/Bitset.h"
#include "nodes/Node.h"
#include "nodes/NodeValue.h"
#include "preprocess/NodeKnapsackStructure.h"

namespace tarvek {

// A knapsack constraint compiled into one node that owns the values of all its
// items; its item nodes read them through this interface. k is the item's
// creation index (the item node's constant), translated to its sorted position.
class NodeGenericKnapsack : public Node {
public:
    // The item's tentative value as an integer (a double value truncated toward zero).
    virtual long long itemIntValue(uint32_t k) const = 0;
    virtual double itemDoubleValue(uint32_t k) const = 0;
    // Whether the item's tentative value is not 0 (doubles: not within 1e-6 of 0).
    virtual bool itemBoolValue(uint32_t k) const = 0;
};

// The knapsack node: lower <= fixedCoefficient * fixedNode + sum of w_i * v_i
// <= upper over items sorted by gain per unit of weight. It keeps a greedy
// state: a prefix of the items at their maximal contribution, a suffix at
// their minimal one, and at most a few items between the two frontiers at
// partial contributions; after every change it repairs the frontiers so that
// the sum stays inside the bounds whenever the items allow it. The search
// flips the exclusion flags of free items (setExcluded); linked operands and
// the fixed part reach it through childChanged.
//
// A move costs what it touches: changed items and exclusion flags are listed
// once each (with a byte mark per position), and commit and rollback walk
// only those lists.
template <typename T>
class NodeKnapsack final : public NodeGenericKnapsack {
    static_assert(std::is_same_v<T, long long> || std::is_same_v<T, double>);

public:
    // A saved state that the next update applies instead of a repair.
    struct ExclusionEntry {
        uint32_t position;
        bool flag;
    };

    void init(Dag& dag, uint32_t i) override;
    void update(Dag& dag, uint32_t i) override;
    void evaluate(Dag& dag, uint32_t i) override;
    void propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) override;
    void childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t child) override;
    void commit(Dag& dag, uint32_t i) override;
    void rollback(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    bool isTValueViolated(Dag& dag, uint32_t i) override;
    bool isValueViolated(Dag& dag, uint32_t i) override;
    void addViolation(Dag& dag, uint32_t i, ViolationCounter& counter) override;
    void addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& counter) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override;

    long long itemIntValue(uint32_t k) const override;
    double itemDoubleValue(uint32_t k) const override;
    bool itemBoolValue(uint32_t k) const override;

    // Sets the tentative exclusion flag of the item at a position; an excluded
    // item contributes 0. The caller then schedules the node.
    void setExcluded(uint32_t position, bool flag);

    const NodeKnapsackStructure<T>& structure() const { return *structure_; }
    uint32_t itemCount() const { return n_; }

    // Committed and tentative state, read by the knapsack solutions and moves.
    T sum() const { return sum_; }
    T tSum() const { return tSum_; }
    int32_t left() const { return left_; }
    int32_t right() const { return right_; }
    int32_t tLeft() const { return tLeft_; }
    int32_t tRight() const { return tRight_; }
    T itemValue(uint32_t p) const { return itemValues_[p]; }
    T tItemValue(uint32_t p) const { return tItemValues_[p]; }
    bool excluded(uint32_t p) const { return excluded_.test(p); }
    bool tExcluded(uint32_t p) const { return tExcluded_.test(p); }
    // Weight times the committed (tentative) value of the item at a position;
    // 0 for a position outside the item list.
    T weightedValue(int64_t p) const;
    T tWeightedValue(int64_t p) const;
    // Positions whose tentative value or exclusion flag the move set.
    const std::vector<uint32_t>& changedItems() const { return changedItems_; }
    const std::vector<uint32_t>& exclusionChanges() const { return exclusionChanges_; }
    // Whether the tentative (committed) sum lies outside the bounds.
    bool isSumViolated(T s) const;

    // --- The load request, filled by the knapsack solutions ---
    bool restorePending() const { return restorePending_; }
    void requestRestore(int32_t left, int32_t right, T sum, const T (&contributions)[4]);
    void clearRestoreExclusions() { restoreExclusions_.clear(); }
    void addRestoreExclusion(uint32_t position, bool flag) { restoreExclusions_.push_back({position, flag}); }

    // Asks the next update to give the item at each sorted position p the
    // value values[p], its switch operand (shared products) being at
    // switches[p]: free items at 0 are excluded, the others included, and
    // the frontiers and the four explicit contributions are chosen so that
    // every item takes its value. Returns false, and then only sets the
    // exclusions and leaves the rest to the repair, when the node's state
    // (a prefix at maximal contributions, a suffix at minimal ones, resting
    // items between, four explicit ones) cannot hold the values. The caller
    // then schedules the node. Serves a solution found outside the search
    // (the LP/MIP task's).
    //
    // Without excludeZeros the free items at 0 stay included, at a 0 that
    // their place in the order must give them, so that a repair may raise
    // them into the room again; the request is then made only when the
    // state can hold the values, and false leaves the node as it was.
    bool requestItemValues(const std::vector<T>& values, const std::vector<T>& switches, bool excludeZeros = true);

    // Bound on the repair passes of one update: the repair ends, leaving the
    // sum as it stands, rather than cycle on a degenerate item list.
    uint32_t repairPassLimit() const { return 4 * n_ + 16; }

private:
    const KnapsackItem<T>& item(uint32_t p) const { return structure_->items[p]; }
    // Tentative value of the item's switch operand, as T.
    T switchValue(uint32_t p) const;
    bool hasOperandSwitch(uint32_t p) const { return item(p).operandPosition != -1; }
    bool switchedOff(uint32_t p) const;
    T contribution(uint32_t p) const;
    T maxContribution(uint32_t p) const;
    T minContribution(uint32_t p) const;
    T restingContribution(uint32_t p) const;
    // The same for given exclusion and switch values.
    T maxContributionWith(uint32_t p, bool excluded, T switchValue) const;
    T minContributionWith(uint32_t p, bool excluded, T switchValue) const;
    T restingContributionWith(uint32_t p, bool excluded, T switchValue) const;

    void setContribution(uint32_t p, T c);
    // Gives the item the amount x, clamped into its bounds unless it may be
    // 0 and x is 0 within the tolerance: then it takes 0 exactly.
    void setAmount(uint32_t p, T x);
    // The whole amount x with weight * x at most c (down) or at least c.
    T wholeAmount(uint32_t p, T c, bool down) const;
    // The contribution nearest the target for a raise (at most limit) or a
    // lowering (at least limit): integer items round toward the target's
    // side that the limit allows.
    void setContributionWithin(uint32_t p, T target, T limit, bool raising);
    void setTItemValue(uint32_t p, T x);
    void updateFrontiers(uint32_t p);
    void advanceLeft();
    void retreatRight();
    bool raiseAt(int64_t p);
    bool lowerAt(int64_t p);
    void raiseTo(uint32_t p, T target, T cap);
    void lowerTo(uint32_t p, T target, T floor);
    void reevaluateItem(uint32_t p);
    void repair();
    void restore();
    T recomputedSum() const;
    T fixedTValue() const;
    T fixedValue() const;

    static bool same(T a, T b);
    // Whether contributions a and b are one state of the item at p: the
    // same contribution and, for a double item, the same amount.
    bool sameState(uint32_t p, T a, T b) const;
    static T mul(T a, T b);
    static T add(T a, T b);
    static T sub(T a, T b);

    Dag* dag_ = nullptr;
    const NodeKnapsackStructure<T>* structure_ = nullptr;
    uint32_t n_ = 0;

    bool restorePending_ = false;
    int32_t restoreLeft_ = 0;
    int32_t restoreRight_ = -1;
    T restoreSum_{};
    T restoreContributions_[4] = {};
    std::vector<ExclusionEntry> restoreExclusions_;

    T sum_{};
    int32_t left_ = 0;
    int32_t right_ = -1;
    Bitset excluded_;
    T tSum_{};
    int32_t tLeft_ = 0;
    int32_t tRight_ = -1;
    // The fixed part's value as last added into tSum_.
    T fixedSeen_{};
    std::vector<T> itemValues_;
    std::vector<T> tItemValues_;
    std::vector<uint32_t> changedItems_;
    std::vector<uint8_t> changedItemMarks_;
    Bitset tExcluded_;
    std::vector<uint32_t> exclusionChanges_;
    std::vector<uint8_t> exclusionChangeMarks_;
};

// An item's quantity read from its knapsack: integer items.
class NodeKnapsackInt final : public NodeValue<long long> {
public:
    void init(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    uint32_t itemIndex() const { return itemIndex_; }

private:
    NodeGenericKnapsack* knapsack_ = nullptr;
    uint32_t itemIndex_ = 0;
};

// Float items.
class NodeKnapsackDouble final : public NodeValue<double> {
public:
    void init(Dag& dag, uint32_t i) override;
    double computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    uint32_t itemIndex() const { return itemIndex_; }

private:
    NodeGenericKnapsack* knapsack_ = nullptr;
    uint32_t itemIndex_ = 0;
};

// Boolean items, and the indicator (1 exactly when the item is not 0) of an
// item switched by a boolean of its own.
class NodeKnapsackBool final : public NodeValue<long long> {
public:
    void init(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    uint32_t itemIndex() const { return itemIndex_; }

private:
    NodeGenericKnapsack* knapsack_ = nullptr;
    uint32_t itemIndex_ = 0;
};

extern template class NodeKnapsack<long long>;
extern template class NodeKnapsack<double>;

}  // namespace tarvek
