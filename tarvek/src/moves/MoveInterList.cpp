/*
 * Exchanges a segment of one list with a segment of another, reversing either first if its spec
 * asks. The shared ListMoveStructure holds the selected pair in order, first list at index 0 and
 * second at index 1. Without learners, drawPair draws both segments at random. With them, a coin
 * may choose drawByNeighbours, which looks for a second segment whose replacement puts an end of
 * the first beside a proposed neighbour; if that adds no second list, drawPair is the fallback.
 * The lists are changed last, in apply, because the draws rely on unchanged positions.
 */
#include "moves/MoveInterList.h"

#include <algorithm>

#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "nodes/NodeFamily.h"
#include "nodes/NodeListVar.h"
#include "search/Random.h"

namespace tarvek {

MoveInterList::MoveInterList(const std::string& name, uint32_t moveRate, uint32_t percent, ListMoveStructure* lists,
                             const SegmentSpec& first, const SegmentSpec& second, int32_t lengthMode)
    : Move(moveRate, lists->dag, lists->seed),
      structure(lists),
      targetingRate(percent),
      firstSpec(first),
      secondSpec(second),
      mode(lengthMode) {
    name_ = name;
}

bool MoveInterList::perform() {
    const bool targeted = targetingRate != 0 && drawTargeting(targetingRate);
    std::vector<NodeListVar*>& selection = structure->selection;
    if (!structure->hasLearners()) {
        if (!structure->selectGroupLists(2, targeted)) return false;
        // A repair that reports true is the whole move: no segment is drawn and nothing is
        // exchanged.
        if (structure->repair()) return true;
        if (!drawPair()) return false;
    } else {
        if (!structure->selectGroupLists(1, targeted)) return false;
        if (structure->repair()) return true;
        // The result can be ignored because drawByNeighbours appends the second list as its last
        // step, so a failure leaves one list selected and the next test catches it.
        if (structure->neighboursOf(selection.front()) != nullptr && randomCoin(*seed_)) drawByNeighbours();
        if (selection.size() <= 1) {
            int64_t p = ListMoveStructure::kNoPosition;
            const int32_t g = structure->pickGroupOfList(selection.front(), p);
            if (g == ListMoveStructure::kNoGroup) return false;
            structure->selectGroupMembers(static_cast<uint32_t>(g), 1, p);
            if (selection.size() != 2) return false;
            if (!drawPair()) return false;
        }
    }
    if (selection.size() <= 1) return false;
    apply();
    return true;
}

bool MoveInterList::drawPair() {
    NodeListVar* first = structure->selection[0];
    NodeListVar* second = structure->selection[1];
    bool drawn = false;
    switch (mode) {
        case kShorter:
            // The first segment has at least one element, which keeps length - 1 from wrapping
            // below zero. With a first segment of 4, the second gets 0 to 3.
            drawn = structure->drawSegment(first, firstSpec, firstSegment, true, 1) &&
                    structure->drawSegment(second, secondSpec, secondSegment, false, 0, firstSegment.length - 1);
            break;
        case kEqual:
            // Capping the first length by the second list's size leaves room for an equal segment
            // there: against a list of 5, the first takes at most 5.
            drawn = structure->drawSegment(first, firstSpec, firstSegment, true, 0, second->tentativeSize()) &&
                    structure->drawSegment(second, secondSpec, secondSegment, false, firstSegment.length,
                                           firstSegment.length);
            break;
        default:
            // The second segment must be longer: the first leaves it room
            // (an empty second list caps nothing and fails below).
            drawn = structure->drawSegment(first, firstSpec, firstSegment, true, 0, second->tentativeSize() - 1) &&
                    structure->drawSegment(second, secondSpec, secondSegment, false, firstSegment.length + 1);
            break;
    }
    if (!drawn) structure->clearSelection();
    return drawn;
}

bool MoveInterList::drawByNeighbours() {
    NodeListVar* first = structure->selection.front();
    if (structure->neighboursOf(first) == nullptr) return false;
    SegmentSpec spec = firstSpec;
    if (mode == kEqual) spec.minLength = std::max(spec.minLength, 1u);
    if (!structure->drawSegment(first, spec, firstSegment, true)) return false;
    // Trimming can shorten the segment to nothing, hence the test after it: the two searches below
    // read an end element and need a non-empty segment.
    structure->trimRequiredEnds(firstSegment);
    if (firstSegment.length == 0) return false;
    ListSegment after;
    ListSegment before;
    const bool afterFound = afterPredecessor(after);
    const bool beforeFound = beforeSuccessor(before);
    if (afterFound && beforeFound) secondSegment = randomCoin(*seed_) ? before : after;
    else if (afterFound) secondSegment = after;
    else if (beforeFound) secondSegment = before;
    else return false;
    structure->selection.push_back(secondSegment.list);
    return structure->selection.size() == 2;
}

// Draws the second segment's length from the spec's limits and the room available, both ends
// included. In kEqual mode both limits close on the first length: with a first segment of 3,
// limits 1 to 10 and room 5 the result is 3, while room 2 gives lo 3 above hi 2 and fails.
bool MoveInterList::secondLength(uint32_t room, bool anchored, uint32_t& length) {
    uint32_t lo = secondSpec.minLength;
    uint32_t hi = secondSpec.maxLength;
    if (mode == kEqual) {
        lo = std::max(lo, firstSegment.length);
        hi = std::min(hi, firstSegment.length);
    }
    // An anchored segment has to fill the whole room to reach its end of the list, so lo and hi
    // both meet at room.
    if (anchored) lo = std::max(lo, room);
    hi = std::min(hi, room);
    if (lo > hi) return false;
    length = lo + randomChoice(*seed_, hi - lo + 1);
    return true;
}

bool MoveInterList::beforeSuccessor(ListSegment& out) {
    // The segment found here stops just before an existing element, so it can never reach the
    // tail.
    if (secondSpec.anchor == kAnchorTail) return false;
    NodeListVar* first = firstSegment.list;
    // This is the element that will be last once the segment is in place; reversal brings the one
    // at start there.
    const uint32_t end = firstSpec.reversed ? firstSegment.start : firstSegment.start + firstSegment.length - 1;
    const int64_t e = first->tentativeAt(end);
    if (e == -1) throw KernelError(QZ_ERROR_INTERNAL, "right is -1");
    NearestNeighborsPicker* picker = structure->neighboursOf(first);
    if (picker == nullptr) return false;
    const int64_t s = picker->randomSuccessor(*seed_, e);
    NodeListVar* second = otherListHolding(s);
    if (second == nullptr) return false;
    const auto d = static_cast<uint32_t>(second->positionOf(s));
    uint32_t length = 0;
    if (!secondLength(d, secondSpec.anchor == kAnchorHead, length)) return false;
    // The segment ends right before s: with s at position 7 and length 3 it covers 4 to 6. Length
    // 0 makes it a pure insertion point before s.
    out = {second, d - length, length};
    return true;
}

bool MoveInterList::afterPredecessor(ListSegment& out) {
    if (secondSpec.anchor == kAnchorHead) return false;
    NodeListVar* first = firstSegment.list;
    // Mirror of beforeSuccessor: the element that will come first after any reversal is the one to
    // place behind its predecessor.
    const uint32_t end = firstSpec.reversed ? firstSegment.start + firstSegment.length - 1 : firstSegment.start;
    const int64_t e = first->tentativeAt(end);
    if (e == -1) throw KernelError(QZ_ERROR_INTERNAL, "LeftValue is -1");
    NearestNeighborsPicker* picker = structure->neighboursOf(first);
    if (picker == nullptr) return false;
    const int64_t p = picker->randomPredecessor(*seed_, e);
    NodeListVar* second = otherListHolding(p);
    if (second == nullptr) return false;
    const auto d = static_cast<uint32_t>(second->positionOf(p));
    // Counts the elements behind p: in a list of 10 with p at position 7, 2 remain, at 8 and 9.
    const uint32_t rest = second->tentativeSize() - (d + 1);
    uint32_t length = 0;
    if (!secondLength(rest, secondSpec.anchor == kAnchorTail, length)) return false;
    out = {second, d + 1, length};
    return true;
}

NodeListVar* MoveInterList::otherListHolding(int64_t element) {
    NodeListVar* first = structure->selection.front();
    if (structure->neighboursOf(first) == nullptr) return nullptr;
    int64_t p = ListMoveStructure::kNoPosition;
    const int32_t g = structure->pickGroupOfList(first, p);
    if (g == ListMoveStructure::kNoGroup) return nullptr;
    const auto group = static_cast<uint32_t>(g);
    const auto& family = static_cast<const NodeFamily&>(dag_->node(group));
    // The picker's answer arrives here unchecked, so a negative or too large element is refused
    // before it indexes the owner table.
    if (element < 0 || element >= family.elementCount()) return nullptr;
    // The family's owner table when it keeps one; otherwise the first
    // member holding the element (no list has changed in this move yet).
    int32_t owner = -1;
    if (family.keepsWhere()) {
        owner = family.where(static_cast<uint32_t>(element));
    } else {
        for (uint32_t j = 0; j < dag_->operandCount(group) && owner == -1; ++j)
            if (structure->listAt(dag_->operand(group, j)).positionOf(element) != -1) owner = static_cast<int32_t>(j);
    }
    if (owner == -1) return nullptr;
    // The owner is a position among the group's operands, not a node, so it goes through operand()
    // to reach the list.
    NodeListVar* holder = &structure->listAt(dag_->operand(group, static_cast<uint32_t>(owner)));
    // An element already in the first list is no use, since the exchange needs two distinct lists.
    return holder == first ? nullptr : holder;
}

void MoveInterList::apply() {
    NodeListVar* first = structure->selection[0];
    NodeListVar* second = structure->selection[1];
    // Reversal comes before the exchange, while both segments still describe where their elements
    // are; exchanging unequal lengths shifts positions.
    if (firstSpec.reversed) structure->reverseSegment(first, firstSegment);
    if (secondSpec.reversed) structure->reverseSegment(second, secondSegment);
    structure->exchangeSegments(first, firstSegment, second, secondSegment);
    structure->markSelectionChanged();
}

}  // namespace tarvek
