#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "kernel/Bitset.h"
#include "search/Solution.h"

namespace tarvek {

template <typename T>
class NodeKnapsack;
template <typename T>
class NodeKnapsackStructure;

// The recording side of a knapsack node's saved state: each setter takes the
// old and the new value of one field. Positions are the frontiers in the
// node's ordered item list; the four weighted values are weight times value of
// the items at left, right, left + 1 and right - 1; the flags are the items'
// exclusion flags by position.
template <typename T>
class KnapsackSolution {
public:
    virtual void setLeftPosition(int32_t oldValue, int32_t newValue) = 0;
    virtual void setRightPosition(int32_t oldValue, int32_t newValue) = 0;
    virtual void setValue(T oldValue, T newValue) = 0;
    virtual void setLeftValue(T oldValue, T newValue) = 0;
    virtual void setRightValue(T oldValue, T newValue) = 0;
    virtual void setAfterLeftValue(T oldValue, T newValue) = 0;
    virtual void setBeforeRightValue(T oldValue, T newValue) = 0;
    virtual void setItemFlag(uint32_t item, bool oldFlag, bool newFlag) = 0;

protected:
    ~KnapsackSolution() = default;
};

// The eight saved fields of a knapsack node in a root or incremental
// solution: a full copy, not a difference. Loading it fills the node's restore
// request, which the node applies at its next update.
template <typename T>
class LoadableKnapsackSolution : public LoadableNodeSolution, public KnapsackSolution<T> {
    static_assert(std::is_same_v<T, long long> || std::is_same_v<T, double>);

public:
    // Sizes the flags to the node's item count.
    void attach(Solution* owner, uint32_t node) override;
    void copyFrom(const LoadableNodeSolution& other) override;
    void loadInto(Dag& dag) const override;

    // Each setter stores the new value and marks the node changed in the
    // owner, also when the value did not change.
    void setLeftPosition(int32_t oldValue, int32_t newValue) override;
    void setRightPosition(int32_t oldValue, int32_t newValue) override;
    void setValue(T oldValue, T newValue) override;
    void setLeftValue(T oldValue, T newValue) override;
    void setRightValue(T oldValue, T newValue) override;
    void setAfterLeftValue(T oldValue, T newValue) override;
    void setBeforeRightValue(T oldValue, T newValue) override;
    // Nothing when the flag already holds the new value.
    void setItemFlag(uint32_t item, bool oldFlag, bool newFlag) override;

    int32_t leftPosition() const { return leftPosition_; }
    int32_t rightPosition() const { return rightPosition_; }
    T value() const { return value_; }
    T leftValue() const { return leftValue_; }
    T rightValue() const { return rightValue_; }
    T afterLeftValue() const { return afterLeftValue_; }
    T beforeRightValue() const { return beforeRightValue_; }
    bool itemFlag(uint32_t item) const { return flags_.test(item); }
    uint32_t itemCount() const { return flags_.size(); }

    // Copies every field of the other part through the setters.
    void copyKnapsack(const LoadableKnapsackSolution& other);
    // Fills the node's restore request with the saved state and schedules
    // the node; nothing when a request is already pending.
    void loadKnapsack(uint32_t node, Dag& dag) const;
    // Copies the seven scalar fields without any notice.
    void copyState(const LoadableKnapsackSolution& other);

    // Notices from the same node's part in the solution below the owner.
    virtual void parentFlagChanged(uint32_t item, bool previous) = 0;
    virtual void parentStateChanged() = 0;
    // Marks the node changed in the owning solution.
    virtual void markChanged() = 0;

protected:
    // Tells the parts layered on this one that a field changed.
    void notifyLayered(bool flag, uint32_t item, bool previous);
    const NodeKnapsackStructure<T>& structure() const;

    int32_t leftPosition_ = 0;
    int32_t rightPosition_ = 0;
    T value_{};
    T leftValue_{};
    T rightValue_{};
    T afterLeftValue_{};
    T beforeRightValue_{};
    Bitset flags_;
};

// The knapsack part of a root solution.
template <typename T>
class RootKnapsackSolution final : public LoadableKnapsackSolution<T> {
public:
    void parentFlagChanged(uint32_t, bool) override {}
    void parentStateChanged() override {}
    void markChanged() override {}
};

// The knapsack part of an incremental solution: a full copy of the node's
// state. When the parent's part changes, this one keeps its content (its
// view) and is marked as differing from the parent, so that loading the
// parent into a Dag brings the parent's state back.
template <typename T>
class IncrementalKnapsackSolution final : public LoadableKnapsackSolution<T> {
public:
    // Copies the parent's part, without notices.
    void attach(Solution* owner, uint32_t node) override;
    void parentFlagChanged(uint32_t, bool) override { markChanged(); }
    void parentStateChanged() override { markChanged(); }
    void markChanged() override;
};

// The undo record of one knapsack node in a transaction: each field's and
// each flag's value at the start of the cycle, recorded once.
template <typename T>
class KnapsackTransaction final : public NodeTransaction, public KnapsackSolution<T> {
    static_assert(std::is_same_v<T, long long> || std::is_same_v<T, double>);

public:
    void attach(Solution* owner, uint32_t node) override;
    void recordDifference(const Solution& solution, Dag& dag) override;
    void recordPendingChange(Dag& dag) override;
    void commitInto(Dag& dag, NodeSolution* target) override;
    void rollBack(Dag& dag) override;

    // Each recorder keeps the first old value of its field per cycle (values
    // differ when they compare unequal; a NaN always differs) and registers
    // the node with the owning transaction.
    void setLeftPosition(int32_t oldValue, int32_t newValue) override;
    void setRightPosition(int32_t oldValue, int32_t newValue) override;
    void setValue(T oldValue, T newValue) override;
    void setLeftValue(T oldValue, T newValue) override;
    void setRightValue(T oldValue, T newValue) override;
    void setAfterLeftValue(T oldValue, T newValue) override;
    void setBeforeRightValue(T oldValue, T newValue) override;
    void setItemFlag(uint32_t item, bool oldFlag, bool newFlag) override;

    // Whether anything is recorded in this cycle.
    bool hasRecords() const;
    size_t loggedFlagCount() const { return log_.size(); }

private:
    enum Field { kLeft, kRight, kValue, kLeftValue, kRightValue, kAfterLeft, kBeforeRight, kFieldCount };
    struct FlagEntry {
        uint32_t item;
        bool oldFlag;
    };

    template <typename V>
    void record(Field f, V& slot, V oldValue, V newValue);
    void notifyOwner();
    void reset();
    NodeKnapsack<T>& knapsack(Dag& dag) const;

    int32_t oldLeft_ = 0;
    int32_t oldRight_ = 0;
    T oldValue_{};
    T oldLeftValue_{};
    T oldRightValue_{};
    T oldAfterLeft_{};
    T oldBeforeRight_{};
    bool recorded_[kFieldCount] = {};
    Bitset recordedItems_;
    std::vector<FlagEntry> log_;
};

extern template class LoadableKnapsackSolution<long long>;
extern template class LoadableKnapsackSolution<double>;
extern template class IncrementalKnapsackSolution<long long>;
extern template class IncrementalKnapsackSolution<double>;
extern template class KnapsackTransaction<long long>;
extern template class KnapsackTransaction<double>;

}  // namespace tarvek
