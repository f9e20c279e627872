#pragma once

#include <cstdint>
#include <vector>

#include "nodes/NodeListStructure.h"
#include "nodes/NodeResizableList.h"

namespace tarvek {

// A list decision: an ordered sequence of distinct elements of the domain
// 0 .. n-1 (not every element need be present). On top of the list state it
// keeps the committed position of every element, so that a position is found
// without a scan, and it wakes only the readers that a move concerns: the
// at-node of each touched position, the index_of node of each moved element,
// the count node when the length changed, and the general readers of the
// current window of priority levels.
class NodeListVar final : public NodeResizableList<long long> {
public:
    void init(Dag& dag, uint32_t i) override;
    void evaluate(Dag&, uint32_t) override {}
    void propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void print(Dag& dag, uint32_t i, std::ostream& out) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

    // The committed writes of the list state's commit, keeping the element
    // positions in step. A position emptied (-1) holds no element.
    void setValue(uint32_t p, long long v) override;
    void resize(uint32_t n) override;

    // Committed position of element e; -1 outside the domain or when absent.
    int64_t committedPosition(int64_t e) const {
        if (e < 0 || e >= static_cast<int64_t>(domainSize_)) return -1;
        return positionOfElement_[static_cast<size_t>(e)];
    }
    // Tentative position of element e; -1 outside the domain or when the
    // move removed it.
    int64_t positionOf(int64_t e) const;

    // The checked tentative write for moves: refuses (answers false, stores
    // nothing) an element outside the domain, a position beyond the
    // tentative length, and -1 inside the tentative length, which would
    // leave a hole in the list.
    bool setTElement(uint32_t p, long long v);

    uint32_t domainSize() const { return domainSize_; }
    const NodeListStructure& structure() const { return *structure_; }

private:
    void wake(Dag& dag, Propagation& propagation, int32_t node, uint32_t from, uint32_t to, bool& later);

    // Committed position of each element, -1 when absent.
    std::vector<int32_t> positionOfElement_;
    const NodeListStructure* structure_ = nullptr;
    uint32_t domainSize_ = 0;
};

}  // namespace tarvek
