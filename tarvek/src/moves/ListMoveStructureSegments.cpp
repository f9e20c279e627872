// Segment drawing of the list moves: runs of consecutive positions chosen
// at random under a segment description, optionally covering the position the
// targeting search pointed at, optionally placed so that the move creates a
// link to a learnt nearest neighbour. Only positions are computed here.
#include <algorithm>

#include "kernel/KernelError.h"
#include "moves/ListMoveStructure.h"
#include "nodes/NodeListVar.h"
#include "structures/ListStructureInfo.h"

namespace tarvek {

// Draws a start so that the whole segment fits in [lo, hi). The caller must have checked that
// length fits, since a room that is too short still returns lo.
uint32_t ListMoveStructure::drawStart(uint32_t lo, uint32_t hi, uint32_t length, bool useTarget) {
    int64_t low = lo;
    int64_t high = hi;
    const int64_t t = targetPosition;
    if (useTarget && t != kNoPosition && length >= 1 && low <= t && t < high) {
        // Narrowing the room to length - 1 positions either side of the target makes each
        // remaining start cover it. With lo 0, hi 10, length 3 and target 5 the room becomes [3,
        // 8), which leaves starts 3, 4 and 5.
        low = std::max(low, t - length + 1);
        high = std::min(high, t + length);
    }
    const int64_t choices = high - low - length + 1;
    // A single possible start is returned without using the random seed.
    if (choices <= 1) return static_cast<uint32_t>(low);
    return static_cast<uint32_t>(low + randomBelow(*seed, static_cast<uint32_t>(choices)));
}

// Draws one segment on its own, unlike drawSegments, which fits several around each other. A false
// return leaves out untouched.
bool ListMoveStructure::drawSegment(NodeListVar* list, const SegmentSpec& spec, ListSegment& out, bool useTarget,
                                    uint32_t lengthFloor, uint32_t lengthCap) {
    const uint32_t s = list->tentativeSize();
    uint32_t lo = std::max(lengthFloor, spec.minLength);
    // The cap at the list size also keeps s - length below from wrapping around zero.
    const uint32_t hi = std::min({spec.maxLength, lengthCap, s});
    if (lo > hi) return false;
    const int64_t t = targetPosition;
    uint32_t length = 0;
    uint32_t start = 0;
    switch (spec.anchor) {
        case kAnchorTail:
            // A tail segment reaches the target once its length is at least s - t: with 10
            // elements and target 7, at least 3. When that exceeds hi the target is out of reach
            // and the length is drawn as if there were none.
            if (useTarget && t != kNoPosition && t < s && s - t <= hi) lo = std::max(lo, static_cast<uint32_t>(s - t));
            length = uniformIn(lo, hi);
            start = s - length;
            break;
        case kAnchorHead:
            // A head segment starts at 0, so covering position t takes t + 1 elements.
            if (useTarget && t != kNoPosition && t < s && t + 1 <= hi) lo = std::max(lo, static_cast<uint32_t>(t + 1));
            length = uniformIn(lo, hi);
            start = 0;
            break;
        default:
            length = uniformIn(lo, hi);
            start = drawStart(0, s, length, useTarget);
            break;
    }
    out = {list, start, length};
    return true;
}

// Picks an element v at position g, asks the picker for a neighbour of v, and returns the range
// whose reversal makes the two adjacent. It fails when neither direction gives a length within the
// bounds.
bool ListMoveStructure::drawNeighbourReverse(NodeListVar* list, const SegmentSpec& spec, ListSegment& out) {
    const uint32_t s = list->tentativeSize();
    // Reversing fewer than two elements changes nothing, hence the floor of 2.
    const uint32_t lo = std::max(spec.minLength, 2u);
    const uint32_t hi = std::min(spec.maxLength, s);
    if (lo > hi) return false;
    NearestNeighborsPicker* picker = neighboursOf(list);
    if (picker == nullptr) return false;
    if (spec.anchor != kAnchorAnywhere) throw KernelError(QZ_ERROR_INTERNAL, "Unexpected position for reverse move");
    // Staying below s - lo leaves at least lo positions after g, enough for the shortest reversal
    // toward a successor.
    const uint32_t g = randomChoice(*seed, s - lo);
    const int64_t v = list->tentativeAt(g);
    // Reversing g + 1 .. g + d brings the successor (at g + d) right after v.
    auto towardSuccessor = [&]() {
        const int64_t next = picker->randomSuccessor(*seed, v);
        if (next == -1) return false;
        const int64_t p = list->positionOf(next);
        if (p == -1) return false;
        const int64_t d = p - g;
        // The distance is signed, so a successor lying before v gives a negative d and is refused
        // here. So is d = 1, where the two are adjacent already. With g = 2 and the successor at
        // 6, d is 4 and positions 3 to 6 are reversed.
        if (d < lo || d > hi) return false;
        out = {list, g + 1, static_cast<uint32_t>(d)};
        return true;
    };
    // Reversing p + 1 .. g brings v right after its predecessor (at p).
    auto towardPredecessor = [&]() {
        const int64_t previous = picker->randomPredecessor(*seed, v);
        if (previous == -1) return false;
        const int64_t p = list->positionOf(previous);
        if (p == -1) return false;
        // With g = 6 and the predecessor at 2, d is 4: reversing 3 to 6 moves v from 6 to 3, right
        // behind it.
        const int64_t d = g - p;
        if (d < lo || d > hi) return false;
        out = {list, static_cast<uint32_t>(p + 1), static_cast<uint32_t>(d)};
        return true;
    };
    // The coin decides which direction is tried first; the other one serves as fallback.
    if (randomCoin(*seed)) return towardSuccessor() || towardPredecessor();
    return towardPredecessor() || towardSuccessor();
}

// Places the segments one at a time in the order nextSegmentToPlace gives. The members
// commonLength, targetSegment and placed carry the state of this draw to the helpers, so they are
// set again before the loop. After a false return, outs may be partly filled.
bool ListMoveStructure::drawSegments(NodeListVar* list, std::span<const SegmentSpec> specs, std::span<ListSegment> outs,
                                     bool sameLength, NearestNeighborsPicker* picker) {
    const uint32_t s = list->tentativeSize();
    commonLength = -1;
    if (sameLength) {
        commonLength = drawCommonLength(specs, s);
        if (commonLength == -1) return false;
    }
    targetSegment = targetPosition == kNoPosition ? -1 : pickTargetSegment(specs);
    placed = 0;
    // One bit per segment: three specs give 7. The full mask is a separate case because shifting a
    // 32-bit value by 32 is undefined.
    const uint32_t all = specs.size() >= 32 ? UINT32_MAX : (1u << specs.size()) - 1;
    while (placed != all) {
        const int64_t e = nextSegmentToPlace(specs);
        if (e == -1) return false;
        if (!placeSegment(list, specs, outs, static_cast<uint32_t>(e), picker)) return false;
        placed |= 1u << e;
    }
    return true;
}

// The common length must satisfy the bounds of each spec and let all segments fit together: 10
// elements and 3 specs allow at most 3. Returns -1 when no length qualifies.
int64_t ListMoveStructure::drawCommonLength(std::span<const SegmentSpec> specs, uint32_t size) {
    uint32_t lo = 0;
    uint32_t hi = SegmentSpec::kUnlimited;
    for (const SegmentSpec& spec : specs) {
        lo = std::max(lo, spec.minLength);
        hi = std::min(hi, spec.maxLength);
    }
    hi = std::min(hi, size / static_cast<uint32_t>(specs.size()));
    if (hi < lo) return -1;
    return uniformIn(lo, hi);
}

int64_t ListMoveStructure::pickTargetSegment(std::span<const SegmentSpec> specs) {
    const auto count = static_cast<uint32_t>(specs.size());
    uint32_t i = randomChoice(*seed, count);
    // A segment that must stay empty cannot cover the target, so the role passes to the next one,
    // wrapping from the last to the first.
    if (specs[i].maxLength == 0) i = i + 1 < count ? i + 1 : 0;
    return i;
}

// Free segments go first, then head ones from left to right and tail ones from right to left, each
// after the neighbour it is laid against. A tail spec followed by a head spec wait for each other,
// which gives -1 and fails the draw.
int64_t ListMoveStructure::nextSegmentToPlace(std::span<const SegmentSpec> specs) const {
    auto isPlaced = [this](size_t k) { return (placed >> k) & 1u; };
    for (size_t k = 0; k < specs.size(); ++k)
        if (!isPlaced(k) && specs[k].anchor == kAnchorAnywhere) return static_cast<int64_t>(k);
    for (size_t k = 0; k < specs.size(); ++k)
        if (!isPlaced(k) && specs[k].anchor == kAnchorHead && (k == 0 || isPlaced(k - 1))) return static_cast<int64_t>(k);
    for (size_t k = specs.size(); k-- > 0;)
        if (!isPlaced(k) && specs[k].anchor == kAnchorTail && (k + 1 == specs.size() || isPlaced(k + 1)))
            return static_cast<int64_t>(k);
    return -1;
}

bool ListMoveStructure::placeSegment(NodeListVar* list, std::span<const SegmentSpec> specs, std::span<ListSegment> outs,
                                     uint32_t e, NearestNeighborsPicker* picker) {
    auto isPlaced = [this](size_t k) { return (placed >> k) & 1u; };
    auto reserved = [this, specs](size_t k) { return commonLength != -1 ? commonLength : specs[k].minLength; };
    // The free room [lo, hi): what the placed segments leave around e, less
    // the least room the unplaced ones need. A later placed segment keeps
    // one position between itself and e.
    int64_t lo = 0;
    // A placed segment resets the bound to its end, while an unplaced one adds its reserve. If
    // segment 0 covers 4 to 6 and segment 1 still needs 2, segment 2 may start at 9.
    for (size_t k = 0; k < e; ++k) lo = isPlaced(k) ? outs[k].start + outs[k].length : lo + reserved(k);
    int64_t hi = list->tentativeSize();
    for (size_t k = specs.size(); k-- > e + 1;) hi = isPlaced(k) ? static_cast<int64_t>(outs[k].start) - 1 : hi - reserved(k);
    const SegmentSpec& spec = specs[e];
    // The room is signed and may be negative when segments crowd each other; this test also keeps
    // the range given to uniformIn from being empty.
    if (hi - lo < spec.minLength) return false;
    uint32_t length;
    if (commonLength != -1) {
        length = static_cast<uint32_t>(commonLength);
    } else {
        length = uniformIn(spec.minLength, static_cast<uint32_t>(std::min<int64_t>(hi - lo, spec.maxLength)));
    }
    // The start is drawn inside [lo, hi - length]: a room shorter than the
    // common length has no place for the segment.
    if (hi - lo < length) return false;
    if (picker != nullptr && specs.size() == 2) {
        const uint32_t other = 1 - e;
        if (isPlaced(other) && outs[other].length > 0) {
            // The first of the two segments is drawn freely; the second is then fitted to it. A
            // result of -1 falls through to the ordinary draw below.
            const int64_t start = placeByNeighbours(list, specs, outs, e, lo, hi, length, picker);
            if (start != -1) {
                outs[e] = {list, static_cast<uint32_t>(start), length};
                return true;
            }
        }
    }
    const bool useTarget = static_cast<int64_t>(e) == targetSegment;
    const auto low = static_cast<uint32_t>(lo);
    const auto high = static_cast<uint32_t>(hi);
    uint32_t start;
    switch (spec.anchor) {
        case kAnchorHead:
            // The start may lie up to maxOffset past lo: with lo 0, maxOffset 2 and length 3 the
            // room ends at 5, so starts 0 to 2 remain.
            start = drawStart(low, static_cast<uint32_t>(std::min<int64_t>(hi, lo + spec.maxOffset + length)), length,
                              useTarget);
            break;
        case kAnchorTail:
            // Mirror of the head case: with hi 10, maxOffset 2 and length 3 the starts are 5 to 7.
            start = drawStart(static_cast<uint32_t>(std::max<int64_t>(lo, hi - spec.maxOffset - length)), high, length,
                              useTarget);
            break;
        default:
            start = drawStart(low, high, length, useTarget);
            break;
    }
    outs[e] = {list, start, length};
    return true;
}

// Chooses a start for e such that, once the two segments trade places, one end of the other
// segment meets a learnt neighbour. Returns -1 when no such start fits the room.
int64_t ListMoveStructure::placeByNeighbours(NodeListVar* list, std::span<const SegmentSpec> specs,
                                             std::span<ListSegment> outs, uint32_t e, int64_t lo, int64_t hi,
                                             uint32_t length, NearestNeighborsPicker* picker) {
    const uint32_t other = 1 - e;
    // The elements at the other segment's two ends once it is moved.
    uint32_t leftEnd = outs[other].start;
    uint32_t rightEnd = outs[other].start + outs[other].length - 1;
    // A segment that is reversed as it moves shows its old right end on the left.
    if (specs[other].reversed) std::swap(leftEnd, rightEnd);
    const int64_t right = list->tentativeAt(rightEnd);
    const int64_t left = list->tentativeAt(leftEnd);
    if (right == -1) throw KernelError(QZ_ERROR_INTERNAL, "RightValue is -1");
    if (left == -1) throw KernelError(QZ_ERROR_INTERNAL, "LeftValue is -1");
    const int64_t next = picker->randomSuccessor(*seed, right);
    if (next == -1) return -1;
    const int64_t previous = picker->randomPredecessor(*seed, left);
    if (previous == -1) return -1;
    const int64_t k = static_cast<int64_t>(e) == targetSegment ? 1 : 0;
    int64_t low = lo;
    int64_t high = hi;
    if (specs[e].anchor == kAnchorHead) high = std::min(hi, lo + length + k);
    if (specs[e].anchor == kAnchorTail) low = std::max(lo, hi - length - k);
    auto allowed = [&](int64_t position, int64_t candidate) {
        // The test against -1 matters for previous: an element absent from the list would
        // otherwise yield candidate 0, which looks like a valid start.
        return position != -1 && low <= candidate && candidate <= high - length;
    };
    const int64_t afterPrevious = list->positionOf(previous);
    const int64_t beforeNext = list->positionOf(next);
    // The other segment's left end will follow the element just before e, so e starts right after
    // previous. For the right end, e must stop right before next. With length 3, previous at 4
    // gives start 5 and next at 9 gives start 6.
    const int64_t a = afterPrevious + 1;
    const int64_t b = beforeNext - length;
    const bool aAllowed = allowed(afterPrevious, a);
    const bool bAllowed = allowed(beforeNext, b);
    if (aAllowed && bAllowed) return randomCoin(*seed) ? b : a;
    if (aAllowed) return a;
    if (bAllowed) return b;
    return -1;
}

// Shrinks the segment until both its ends are elements that may leave the list; required elements
// between them stay inside.
void ListMoveStructure::trimRequiredEnds(ListSegment& segment) {
    if (segment.length == 0) return;
    int64_t i = segment.start;
    int64_t j = static_cast<int64_t>(segment.start) + segment.length - 1;
    while (i < j && isRequired(segment.list, segment.list->tentativeAt(i))) ++i;
    while (j >= i && isRequired(segment.list, segment.list->tentativeAt(j))) --j;
    segment.start = static_cast<uint32_t>(i);
    // When all elements are required, i stops at the last position and j drops just below it, so
    // the length becomes 0. Signed variables allow j to reach -1 for a segment at position 0.
    segment.length = static_cast<uint32_t>(j - i + 1);
}

}  // namespace tarvek
