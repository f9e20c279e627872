#pragma once

#include <cstdint>
#include <string>

#include "moves/ListMoveStructure.h"
#include "moves/Move.h"

namespace tarvek {

// Moves or exchanges elements between two lists of one group (a partition
// or a disjoint family): a segment of the first list and a segment (or an
// insertion point) of the second exchange their contents, each optionally
// mirrored. With learnt neighbours the second list and segment may be
// chosen so that the moved elements land next to a neighbour.
class MoveInterList final : public Move {
public:
    // Length relation of the second segment to the first.
    enum Mode : int32_t { kShorter = -1, kEqual = 0, kLonger = 1 };

    MoveInterList(const std::string& name, uint32_t rate, uint32_t targetingRate, ListMoveStructure* structure,
                  const SegmentSpec& firstSpec, const SegmentSpec& secondSpec, int32_t mode);
    bool perform() override;
    // Always evaluated exactly.
    bool allowsApproximateEvaluation() override { return false; }

    ListMoveStructure* structure;
    uint32_t targetingRate;
    SegmentSpec firstSpec;
    SegmentSpec secondSpec;
    ListSegment firstSegment;
    ListSegment secondSegment;
    int32_t mode;

private:
    bool drawPair();
    bool drawByNeighbours();
    // The second segment ends right before a learnt successor of the first
    // segment's right end.
    bool beforeSuccessor(ListSegment& out);
    // The second segment starts right after a learnt predecessor of the
    // first segment's left end.
    bool afterPredecessor(ListSegment& out);
    // The other member of one of the first list's groups that holds the
    // element; null when none.
    NodeListVar* otherListHolding(int64_t element);
    // The second segment's length range around the neighbour's position.
    bool secondLength(uint32_t room, bool anchored, uint32_t& length);
    void apply();
};

}  // namespace tarvek
