/*
 * Runs the moves that edit a single list decision: one shared perform selects the list, gives
 * repairs priority, calls the class's work and marks the selection as changed. Each work draws a
 * segment or an insertion point and has the shared ListMoveStructure write the tentative change.
 * That structure also holds the selection, so select must have succeeded before work runs.
 */
#include "moves/MoveList.h"

#include <algorithm>

#include "nodes/NodeListVar.h"
#include "search/Random.h"

namespace tarvek {

MoveListBase::MoveListBase(const std::string& name, uint32_t moveRate, uint32_t percent, ListMoveStructure* lists)
    : Move(moveRate, lists->dag, lists->seed), targetingRate(percent), structure(lists) {
    name_ = name;
}

// A repair that did something is the whole move, and work is not called. The selection is marked
// only after work succeeds, so a work that returns false must leave the list as it found it.
bool MoveListBase::perform() {
    const bool targeted = targetingRate != 0 && drawTargeting(targetingRate);
    if (!select(targeted)) return false;
    if (structure->repair()) return true;
    if (!work(structure->selection.front())) return false;
    structure->markSelectionChanged();
    return true;
}

// --- MoveListAdd ---

MoveListAdd::MoveListAdd(const std::string& name, uint32_t moveRate, uint32_t percent, ListMoveStructure* lists,
                         uint32_t where)
    : MoveListBase(name, moveRate, percent, lists), insertAt(where) {}

// Returns false when there is no element to add, which is reported as -1. The position starts at
// 0, which is the head.
bool MoveListAdd::work(NodeListVar* list) {
    const int64_t e = structure->pickAddableElement(list);
    if (e == -1) return false;
    const uint32_t size = list->tentativeSize();
    uint32_t position = 0;
    if (insertAt == kTail) position = size;
    else if (insertAt == kRandom) position = randomChoice(*seed_, size + 1);
    elements[0] = static_cast<uint32_t>(e);
    // A segment of length 0 replaces nothing, so the write is a pure insertion. The random
    // position has size + 1 choices: a list of 3 allows 0 to 3, where 3 appends.
    ListSegment insertion{list, position, 0};
    structure->writeElements(list, insertion, elements);
    return true;
}

// --- MoveListRemove ---

MoveListRemove::MoveListRemove(const std::string& name, uint32_t moveRate, uint32_t percent, ListMoveStructure* lists,
                               const SegmentSpec& segment)
    : MoveListBase(name, moveRate, percent, lists), spec(segment) {}

// Writing an empty set of values over the segment removes its elements without putting others in
// their place.
bool MoveListRemove::work(NodeListVar* list) {
    ListSegment s;
    if (!structure->drawSegment(list, spec, s, true)) return false;
    structure->writeElements(list, s, {});
    return true;
}

// --- MoveListReplace ---

MoveListReplace::MoveListReplace(const std::string& name, uint32_t moveRate, uint32_t percent,
                                 ListMoveStructure* lists, const SegmentSpec& segment, uint32_t needed)
    : MoveListBase(name, moveRate, percent, lists), spec(segment), newElementsNeeded(needed) {
    // A replacement writes at most one element per position of its segment.
    values.reserve(std::max<uint32_t>(needed, std::min<uint32_t>(segment.maxLength, 64)));
}

bool MoveListReplace::work(NodeListVar* list) {
    // Counts the absent elements: with a domain of 10, a list of 8 and 3 needed, only 2 are absent
    // and the move is refused before anything is drawn.
    if (list->domainSize() - list->tentativeSize() < newElementsNeeded) return false;
    ListSegment s;
    if (!structure->drawSegment(list, spec, s, true)) return false;
    const uint32_t c = structure->countReplaceable(list, s);
    if (c == 0) return false;
    // The size of values tells drawAllowedElements how many elements to draw. The list is written
    // only if that draw succeeds.
    values.resize(c);
    const bool drawn = structure->drawAllowedElements(list, values);
    if (drawn) {
        structure->writeElements(list, s, values);
        if (s.length >= 2) structure->shuffleSegment(list, s);
    }
    // Empties the buffer on failure too, while keeping its capacity for the next call.
    values.clear();
    return drawn;
}

// --- MoveListShuffle ---

MoveListShuffle::MoveListShuffle(const std::string& name, uint32_t moveRate, uint32_t percent,
                                 ListMoveStructure* lists, const SegmentSpec& segment)
    : MoveListBase(name, moveRate, percent, lists), spec(segment) {}

bool MoveListShuffle::work(NodeListVar* list) {
    ListSegment s;
    if (!structure->drawSegment(list, spec, s, true)) return false;
    // A single element has no other place to go, so the segment stays as it is and the move still
    // succeeds.
    if (s.length > 1) structure->shuffleSegment(list, s);
    return true;
}

// --- MoveListReverse ---

MoveListReverse::MoveListReverse(const std::string& name, uint32_t moveRate, uint32_t percent,
                                 ListMoveStructure* lists, const SegmentSpec& segment)
    : MoveListBase(name, moveRate, percent, lists), spec(segment) {}

bool MoveListReverse::work(NodeListVar* list) {
    ListSegment s;
    bool drawn = false;
    // The coin is tossed only when there are learners. A neighbour draw that fails falls back to
    // an ordinary segment.
    if (structure->hasLearners() && randomCoin(*seed_)) drawn = structure->drawNeighbourReverse(list, spec, s);
    if (!drawn && !structure->drawSegment(list, spec, s, true)) return false;
    structure->reverseSegment(list, s);
    return true;
}

// --- MoveListSwap ---

MoveListSwap::MoveListSwap(const std::string& name, uint32_t moveRate, uint32_t percent, ListMoveStructure* lists,
                           const SegmentSpec& first, const SegmentSpec& second, bool equalLengths)
    : MoveListBase(name, moveRate, percent, lists), specs{first, second}, sameLength(equalLengths) {}

bool MoveListSwap::work(NodeListVar* list) {
    std::array<ListSegment, 2> segments{};
    NearestNeighborsPicker* picker = structure->neighboursOf(list);
    bool drawn = false;
    if (picker != nullptr && randomCoin(*seed_))
        drawn = structure->drawSegments(list, specs, segments, sameLength, picker);
    // Reached without a picker, on the other side of the coin, or when no pair next to a neighbour
    // was found.
    if (!drawn && !structure->drawSegments(list, specs, segments, sameLength, nullptr)) return false;
    const ListSegment& a = segments[0];
    const ListSegment& b = segments[1];
    // Rejects overlapping segments. Positions 2 to 4 against 4 to 5 overlap, as 2 < 6 and 4 < 5.
    // An insertion point at 5 passes because 5 < 5 is false, while one at 3 lies inside and is
    // refused.
    if (a.start < b.start + b.length && b.start < a.start + a.length) return false;
    // Mirroring comes before the swap because a and b hold the positions from before it; swapping
    // unequal lengths would shift them.
    if (specs[0].reversed) structure->reverseSegment(list, a);
    if (specs[1].reversed) structure->reverseSegment(list, b);
    structure->swapSegments(list, a, b);
    return true;
}

}  // namespace tarvek
