#pragma once

#include <cstdint>
#include <vector>

#include "nodes/NodeValue.h"
#include "search/IndexedSet.h"

namespace tarvek {

class NodeListVar;

// A family of list decisions over the same domain 0 .. n-1: true when no
// element of the domain breaks the family's rule for the number of lists
// that hold it. It keeps, per element, that number in the committed and the
// tentative state and the set of elements that break the rule, and, when
// something reads it, the first list that holds each element ("where").
// Updates cost the positions that the move changed in the changed lists;
// commit and rollback cost the elements whose count moved.
class NodeFamily : public NodeBoolean {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    void update(Dag& dag, uint32_t i) override;
    void propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) override;
    void childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t child) override;
    void commit(Dag& dag, uint32_t i) override;
    void rollback(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void addViolation(Dag& dag, uint32_t i, ViolationCounter& counter) override;
    void addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& counter) override;
    long long computeTValue(Dag& dag, uint32_t i) override;

    // An element for a move to place, -1 when there is none; draws from the
    // generator only when there are two or more.
    virtual int32_t randomFreeElement(uint32_t& seed) = 0;
    // Whether an element held by that many lists breaks the rule.
    virtual bool isViolatingCount(uint32_t count) const = 0;

    // The operand position of the first list that holds element e in the
    // tentative state, -1 when none or when the family keeps no where table.
    int32_t where(uint32_t e) const {
        if (!keepsWhere_ || e >= elementCount_) return -1;
        return changedWhere_.contains(e) ? tentativeWhere_[e] : committedWhere_[e];
    }
    bool keepsWhere() const { return keepsWhere_; }
    uint32_t elementCount() const { return elementCount_; }
    uint32_t committedCount(uint32_t e) const { return committedCount_[e]; }
    uint32_t tentativeCount(uint32_t e) const { return tentativeCount_[e]; }
    uint32_t committedViolations() const { return committedViolations_; }
    uint32_t tentativeViolations() const { return tentativeViolations_; }
    const IndexedSet& violating() const { return violating_; }

protected:
    // Committed elements whose count moved in this move, for the subclasses'
    // own tables.
    const std::vector<uint32_t>& touched() const { return touched_; }

private:
    void addTentative(uint32_t e, int32_t delta);
    void setTentativeWhere(uint32_t e, int32_t v);
    void updateWhere();
    bool outsideBounds(Dag& dag, uint32_t i, int64_t v) const;

    uint32_t elementCount_ = 0;
    std::vector<NodeListVar*> lists_;
    std::vector<uint32_t> committedCount_;
    std::vector<uint32_t> tentativeCount_;
    IndexedSet violating_;
    uint32_t committedViolations_ = 0;
    uint32_t tentativeViolations_ = 0;
    IndexedSet changedLists_;
    bool keepsWhere_ = false;
    std::vector<int32_t> committedWhere_;
    IndexedSet changedWhere_;
    std::vector<int32_t> tentativeWhere_;
    std::vector<uint32_t> sortedChangedLists_;
    std::vector<uint32_t> touched_;
    std::vector<uint8_t> touchedMark_;
};

// Every element of the domain lies in exactly one of the lists.
class NodePartition final : public NodeFamily {
public:
    int32_t randomFreeElement(uint32_t& seed) override;
    bool isViolatingCount(uint32_t count) const override { return count != 1; }
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

// No element lies in more than one of the lists.
class NodeDisjoint final : public NodeFamily {
public:
    void init(Dag& dag, uint32_t i) override;
    void commit(Dag& dag, uint32_t i) override;
    int32_t randomFreeElement(uint32_t& seed) override;
    bool isViolatingCount(uint32_t count) const override { return count > 1; }
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
    // The elements that no list holds (committed).
    const IndexedSet& freeElements() const { return freeElements_; }

private:
    IndexedSet freeElements_;
};

// where(family, element): the operand position of the first list of the
// family that holds the element, -1 when none or the element is outside the
// domain (the undefined value included).
class NodeFamilyWhere final : public NodeValue<long long> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    long long computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

private:
    NodeFamily* family_ = nullptr;
};

}  // namespace tarvek
