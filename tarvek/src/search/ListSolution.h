#pragma once

#include <cstdint>
#include <vector>

#include "search/Solution.h"

namespace tarvek {

class NodeListVar;

// The recording side of a list decision's saved state: a new length and a
// new element at a position, each with the old value. Elements are 32-bit;
// all ones (-1) marks a position without an element.
class ListSolution {
public:
    static constexpr uint32_t kNoElement = UINT32_MAX;

    virtual void resize(uint32_t oldLength, uint32_t newLength) = 0;
    virtual void setElement(uint32_t position, uint32_t oldElement, uint32_t newElement) = 0;

protected:
    ~ListSolution() = default;
};

// The list of a list decision in a root or incremental solution: a full copy.
class LoadableListSolution : public LoadableNodeSolution, public ListSolution {
public:
    void attach(Solution* owner, uint32_t node) override;
    void copyFrom(const LoadableNodeSolution& other) override;
    void loadInto(Dag& dag) const override;

    // Resizes to the new length (new positions empty), tells the layered
    // parts and marks the node changed; nothing when the length is already
    // the new one. The old length given is not used.
    void resize(uint32_t oldLength, uint32_t newLength) override;
    // Sets the element, tells the layered parts and marks the node changed;
    // nothing when the element is already in place.
    void setElement(uint32_t position, uint32_t oldElement, uint32_t newElement) override;

    uint32_t size() const { return static_cast<uint32_t>(elements_.size()); }
    uint32_t element(uint32_t position) const { return elements_[position]; }
    const std::vector<uint32_t>& elements() const { return elements_; }

    // Writes the list into the node's tentative state and schedules it.
    void loadList(uint32_t node, Dag& dag) const;
    // Copies the other list through resize and setElement.
    void copyList(const LoadableListSolution& other);

    // Notices from the same node's part in the solution below the owner.
    virtual void parentResized(uint32_t oldLength, uint32_t newLength) = 0;
    virtual void parentElementChanged(uint32_t position, uint32_t oldElement, uint32_t newElement) = 0;
    // Marks the node changed in the owning solution.
    virtual void markChanged() = 0;

protected:
    std::vector<uint32_t> elements_;
};

class RootListSolution final : public LoadableListSolution {
public:
    void parentResized(uint32_t, uint32_t) override {}
    void parentElementChanged(uint32_t, uint32_t, uint32_t) override {}
    void markChanged() override {}
};

// The list of an incremental solution: a full copy, not a difference. When
// the parent's list changes, this one keeps its content and is marked as
// differing from the parent, so that loading the parent into a Dag brings the
// parent's list back.
class IncrementalListSolution final : public LoadableListSolution {
public:
    // Copies the parent's list, without notices.
    void attach(Solution* owner, uint32_t node) override;
    void parentResized(uint32_t, uint32_t) override { markChanged(); }
    void parentElementChanged(uint32_t, uint32_t, uint32_t) override { markChanged(); }
    void markChanged() override;
};

// The undo record of one list decision in a transaction: the length and the
// element of every position changed since the cycle began, each recorded
// once, with its value at the start of the cycle.
class ListTransaction final : public NodeTransaction, public ListSolution {
public:
    void attach(Solution* owner, uint32_t node) override;
    void recordDifference(const Solution& solution, Dag& dag) override;
    void recordPendingChange(Dag& dag) override;
    void commitInto(Dag& dag, NodeSolution* target) override;
    void rollBack(Dag& dag) override;

    // Records the old length once per cycle.
    void resize(uint32_t oldLength, uint32_t newLength) override;
    // Records the old element of a position once per cycle.
    void setElement(uint32_t position, uint32_t oldElement, uint32_t newElement) override;

    // Registers the node with the owning transaction while it has records.
    void notifyOwner();
    bool hasRecords() const { return oldLengthRecorded_ || !log_.empty(); }
    size_t logSize() const { return log_.size(); }

private:
    struct Entry {
        uint32_t position;
        uint32_t oldElement;
    };
    NodeListVar& list(Dag& dag) const;

    bool oldLengthRecorded_ = false;
    uint32_t oldLength_ = 0;
    // The node's index among the owner's parts (asked once per position
    // logged otherwise).
    uint32_t partIndex_ = 0;
    // A byte per position: logged in this cycle.
    std::vector<uint8_t> recorded_;
    std::vector<Entry> log_;
};

}  // namespace tarvek
