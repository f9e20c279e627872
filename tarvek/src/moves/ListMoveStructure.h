#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "moves/NearestNeighbors.h"
#include "search/Random.h"

namespace tarvek {

class Dag;
class ListStructureInfo;
class NodeDisjoint;
class NodeFamily;
class NodeListVar;
class NodePartition;
class TargetingContext;

// Where a segment lies in the free room of its list.
enum SegmentAnchor : uint32_t {
    kAnchorHead = 0,
    kAnchorTail = 1,
    kAnchorAnywhere = 2,
};

// A segment for a list move to draw: its length range, where it lies, and
// whether the move reverses it before moving it.
struct SegmentSpec {
    static constexpr uint32_t kUnlimited = UINT32_MAX;

    uint32_t minLength = 0;
    uint32_t maxLength = 0;
    uint32_t anchor = kAnchorAnywhere;
    bool reversed = false;
    // For a head (tail) segment placed among others: the largest distance
    // from the start (end) of its free room.
    uint32_t maxOffset = 0;
};

// Positions start .. start + length - 1 of a list's tentative sequence; a
// segment of length 0 is an insertion point before start.
struct ListSegment {
    NodeListVar* list = nullptr;
    uint32_t start = 0;
    uint32_t length = 0;
};

// An insertion-ordered set of elements with a bit per element value, for
// the edits that write a list segment from a set of elements. Every slot
// and bit is reset by clear, so reuse costs only what the last use filled.
class ElementBuffer {
public:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    // Room for the elements 0 .. capacity-1.
    void reserve(uint32_t capacity);
    void clear();
    // Appends e; an element outside the capacity or already held is ignored
    // (a list segment never holds an element twice).
    void add(uint32_t e);
    bool contains(uint32_t e) const { return e < capacity_ && ((bits_[e >> 6] >> (e & 63)) & 1) != 0; }
    // The item at the cursor, which then moves to the next item.
    uint32_t take();
    // Drops the item of a slot without moving the cursor.
    void remove(uint32_t slot);
    // Puts the cursor on the first remaining item.
    void rewind();
    // Sattolo's cyclic shuffle of the items (two or more, none taken): every
    // item ends in another slot.
    void shuffle(uint32_t& seed);

    uint32_t used() const { return used_; }
    uint32_t live() const { return live_; }
    uint32_t item(uint32_t slot) const { return items_[slot]; }

private:
    void drop(uint32_t slot);

    std::vector<uint32_t> items_;
    std::vector<uint64_t> bits_;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t live_ = 0;
    uint32_t cursor_ = 0;
};

// The per-thread workbench of every move over list decisions: it knows the
// lists and their partition and disjoint groups, owns the nearest-neighbour
// learners, chooses the lists a move works on (at random or where the
// targeting search points), repairs lists whose structural constraints are
// broken, draws segments and edits lists tentatively. It evaluates
// nothing: the lists it changes are marked changed in the propagation, and
// the move machinery commits or rolls them back.
class ListMoveStructure {
public:
    static constexpr int64_t kNoPosition = -1;
    static constexpr int32_t kNoGroup = -1;

    ListMoveStructure(Dag* dag, const ListStructureInfo* listInfo, TargetingContext* targeting, uint32_t* seed);
    virtual ~ListMoveStructure();
    ListMoveStructure(const ListMoveStructure&) = delete;
    ListMoveStructure& operator=(const ListMoveStructure&) = delete;

    // --- Selection (each starts from an empty selection) ---

    void clearSelection();
    // The list and position the targeting search points at.
    bool selectTarget();
    bool selectAnyList(bool targeted);
    bool selectAddRemoveList(bool targeted);
    bool selectReplaceList(bool targeted);
    // k distinct members of one group (with a target: the target list and
    // k - 1 other members of one of its groups); true when k were selected.
    bool selectGroupLists(uint32_t k, bool targeted);
    // Appends up to k members of the group drawn at random, never the
    // member at the excluded operand position (kNoPosition: none).
    void selectGroupMembers(uint32_t group, uint32_t k, int64_t excluded);
    // A group of the list (partition memberships first) and the list's
    // operand position in it; kNoGroup for a list in no constrained group
    // and not full, or in no group at all.
    int32_t pickGroupOfList(const NodeListVar* list, int64_t& position);
    int32_t pickRandomGroup();

    // --- Repairs (each true when it changed something) ---

    // A broken constrained partition of the first selected list.
    bool repairPartitions();
    // Absent required elements of the selected lists.
    bool ensureRequiredElements();
    // Selected lists whose length lies outside their count bounds.
    bool repairListSizes();
    // The three repairs in order, stopping at the first that acts.
    bool repair() { return repairPartitions() || ensureRequiredElements() || repairListSizes(); }

    // Marks every selected list changed in the propagation.
    void markSelectionChanged();
    // The learner of a list decision's distance group, null when none.
    NearestNeighborsPicker* neighboursOf(uint32_t listNode);
    NearestNeighborsPicker* neighboursOf(const NodeListVar* list);
    bool hasLearners() const { return !intNeighbours.empty() || !doubleNeighbours.empty(); }

    // --- Segment drawing ---

    // A start in [lo, hi) for a segment of the given length, covering the
    // target position when useTarget and it lies in the room.
    uint32_t drawStart(uint32_t lo, uint32_t hi, uint32_t length, bool useTarget);
    // One segment of the list under spec, its length at least lengthFloor
    // and at most lengthCap.
    bool drawSegment(NodeListVar* list, const SegmentSpec& spec, ListSegment& out, bool useTarget,
                     uint32_t lengthFloor = 0, uint32_t lengthCap = SegmentSpec::kUnlimited);
    // A segment whose reversal brings a learnt neighbour next to an element.
    bool drawNeighbourReverse(NodeListVar* list, const SegmentSpec& spec, ListSegment& out);
    // Non-overlapping segments of one list, left to right in spec order;
    // with a picker, a segment may be placed next to a learnt neighbour of
    // the other one.
    bool drawSegments(NodeListVar* list, std::span<const SegmentSpec> specs, std::span<ListSegment> outs,
                      bool sameLength, NearestNeighborsPicker* picker);
    // Narrows the segment to drop required elements at both ends.
    void trimRequiredEnds(ListSegment& segment);

    // --- Editing (tentative) ---

    void reverseSegment(NodeListVar* list, const ListSegment& segment);
    // Exchanges two non-overlapping segments of one list, keeping the
    // elements between them in order; a segment may be an insertion point.
    void swapSegments(NodeListVar* list, const ListSegment& x, const ListSegment& y);
    // Makes the segment hold the elements, keeping required ones in place,
    // writing no forbidden element and no duplicate; updates the segment's
    // length.
    void writeElements(NodeListVar* list, ListSegment& segment, std::span<const uint32_t> elements);
    // The same from a buffer; updates the segment's length.
    void writeBuffer(NodeListVar* list, ListSegment& segment, ElementBuffer& buffer);
    // Moves elements between segments of two different lists.
    void exchangeSegments(NodeListVar* listA, ListSegment segmentA, NodeListVar* listB, ListSegment segmentB);
    // Every element of the segment moves to another place of the segment.
    void shuffleSegment(NodeListVar* list, const ListSegment& segment);
    // An element that is neither forbidden nor in the list, -1 when none.
    int64_t pickAddableElement(const NodeListVar* list);
    // values.size() distinct elements, neither forbidden nor in the list.
    bool drawAllowedElements(const NodeListVar* list, std::vector<uint32_t>& values);
    // Number of elements of the segment that are not required.
    uint32_t countReplaceable(const NodeListVar* list, const ListSegment& segment) const;

    // --- List operations ---

    void swapPositions(NodeListVar* list, uint32_t i, uint32_t j);
    // Appends e, which must be absent from the list.
    void appendElement(NodeListVar* list, uint32_t e);
    uint32_t elementStatus(const NodeListVar* list, int64_t e) const;
    bool isRequired(const NodeListVar* list, int64_t e) const;
    static uint32_t nodeOf(const NodeListVar* list);
    NodeListVar& listAt(uint32_t node) const;

    Dag* dag;
    const ListStructureInfo* listInfo;
    uint32_t* seed;
    TargetingContext* targeting;
    std::vector<NodeListVar*> listVars;
    std::vector<NodePartition*> partitions;
    std::vector<NodeDisjoint*> disjoints;
    std::vector<std::unique_ptr<NearestNeighbors<long long>>> intNeighbours;
    std::vector<std::unique_ptr<NearestNeighbors<double>>> doubleNeighbours;
    std::vector<uint32_t> scratch;
    std::vector<NodeListVar*> selection;
    NodeListVar* targetList = nullptr;
    int64_t targetPosition = kNoPosition;
    // Segment drawing state of drawSegments.
    uint32_t placed = 0;
    int64_t commonLength = -1;
    int64_t targetSegment = -1;
    ElementBuffer bufferA;
    ElementBuffer bufferB;

private:
    bool selectFrom(const std::vector<uint32_t>& candidates, bool (ListStructureInfo::*test)(uint32_t) const,
                    bool targeted);
    NodeFamily* family(uint32_t group) const;
    uint32_t groupCount() const;
    uint32_t groupNode(uint32_t group) const;
    void repairPartition(uint32_t partitionNode);
    NodeListVar* pickMemberFor(uint32_t groupNode, uint32_t e);
    bool fitsCount(const NodeListVar* list) const;
    void removeElement(NodeListVar* list, uint32_t e);
    bool resizeToBounds(NodeListVar* list);
    uint32_t uniformIn(uint32_t lo, uint32_t hi) { return lo + randomChoice(*seed, hi - lo + 1); }
    int64_t drawCommonLength(std::span<const SegmentSpec> specs, uint32_t size);
    int64_t pickTargetSegment(std::span<const SegmentSpec> specs);
    int64_t nextSegmentToPlace(std::span<const SegmentSpec> specs) const;
    bool placeSegment(NodeListVar* list, std::span<const SegmentSpec> specs, std::span<ListSegment> outs, uint32_t e,
                      NearestNeighborsPicker* picker);
    int64_t placeByNeighbours(NodeListVar* list, std::span<const SegmentSpec> specs, std::span<ListSegment> outs,
                              uint32_t e, int64_t lo, int64_t hi, uint32_t length, NearestNeighborsPicker* picker);
    void reverseRange(NodeListVar* list, uint32_t start, uint32_t length);
    uint32_t insertRemaining(NodeListVar* list, uint32_t position, ElementBuffer& buffer);
    uint32_t removeRange(NodeListVar* list, uint32_t start, uint32_t count);

    SampleTable sampleTable_;
    // The elements of a block being rotated or reversed, after the edit
    // (rotation_) and before it (arranged_).
    std::vector<long long> rotation_;
    std::vector<long long> arranged_;
};

}  // namespace tarvek
