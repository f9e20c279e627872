// The list move structure: selection, the repairs of broken lists, segment
// drawing and the tentative list edits, on small hand-built list models.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/KernelError.h"
#include "ListMoveTestSupport.h"

namespace tarvek::testing {
namespace {

using Elements = std::vector<long long>;

// --- Selection ---

TEST(ListMoveStructureTest, WithoutListDecisionsNothingIsSelected) {
    // The only decision of this model is an integer, so each selector has to report failure rather
    // than draw from nothing, and a failed draw must leave the selection empty.
    ListState s;
    s.b.objective(s.b.intDecision(0, 3));
    s.buildLists();
    EXPECT_FALSE(s.lists->selectAnyList(false));
    EXPECT_FALSE(s.lists->selectAnyList(true));
    EXPECT_FALSE(s.lists->selectTarget());
    EXPECT_TRUE(s.lists->selection.empty());
}

// Draws three of five members with index 2 excluded. Only four candidates remain for three places,
// so over 200 rounds a repeated or excluded member would almost surely turn up.
TEST(ListMoveStructureTest, GroupMembersAreDrawnDistinctAndNeverTheExcludedOne) {
    ListState s;
    std::vector<uint32_t> members;
    for (int k = 0; k < 5; ++k) members.push_back(s.list(8));
    const uint32_t p = s.group(kindPartition, members);
    s.buildLists();
    for (int round = 0; round < 200; ++round) {
        // Each round starts from an empty selection, so the size of 3 checked below counts this
        // round's members alone.
        s.lists->clearSelection();
        s.lists->selectGroupMembers(p, 3, 2);
        ASSERT_EQ(s.lists->selection.size(), 3u);
        for (NodeListVar* l : s.lists->selection) EXPECT_NE(ListMoveStructure::nodeOf(l), members[2]);
        EXPECT_NE(s.lists->selection[0], s.lists->selection[1]);
        EXPECT_NE(s.lists->selection[1], s.lists->selection[2]);
        EXPECT_NE(s.lists->selection[0], s.lists->selection[2]);
    }
    EXPECT_TRUE(s.lists->selectGroupLists(2, false));
    // Six lists cannot come from a group of five: the request fails instead of returning fewer or
    // repeating one.
    EXPECT_FALSE(s.lists->selectGroupLists(6, false));
}

TEST(ListMoveStructureTest, AFreeListHasNoGroupToPickButAFullOneHas) {
    ListState s;
    const uint32_t a = s.list(4);
    const uint32_t b = s.list(4);
    s.group(kindDisjoint, {a, b}, false);
    // Count bounds of 4 to 4 on a domain of 4 elements force b to hold every element, while a
    // keeps its default bounds.
    s.bounds.emplace_back(s.count(b), 4, 4);
    s.buildLists();
    // Starts at -1, which is no position, so the 1 expected at the end must have been written by a
    // call: b is the second operand of the group.
    int64_t p = -1;
    EXPECT_EQ(s.lists->pickGroupOfList(&s.var(a), p), ListMoveStructure::kNoGroup);
    EXPECT_NE(s.lists->pickGroupOfList(&s.var(b), p), ListMoveStructure::kNoGroup);
    EXPECT_EQ(p, 1);
}

// --- Repairs ---

TEST(ListMoveStructureTest, ADuplicateLeavesTheLaterListAndTheRepairEndsThere) {
    ListState s;
    const uint32_t a = s.list(6);
    const uint32_t b = s.list(6);
    s.group(kindPartition, {a, b});
    s.buildLists();
    // Element 2 is in both lists, and 4 and 5 are in neither. One repair call deals with the
    // duplicate only, which is why the partition needs two calls.
    s.commitLists({{a, {0, 2, 1}}, {b, {3, 2}}});
    s.lists->clearSelection();
    // The selection says which list the repair starts from. Here it is b, which is also the later
    // member and so the one that loses the 2.
    s.lists->selection.push_back(&s.var(b));
    EXPECT_TRUE(s.lists->repairPartitions());
    EXPECT_EQ(s.tentative(a), (Elements{0, 2, 1}));
    EXPECT_EQ(s.tentative(b), (Elements{3}));  // 4 and 5 still missing
    // The second repair has to start from committed lists, because it looks for what is missing
    // after the duplicate has gone.
    s.dag->commit();
    EXPECT_TRUE(s.settled("after the duplicate repair"));
    // The next repair brings the missing elements in.
    EXPECT_TRUE(s.lists->repairPartitions());
    s.dag->commit();
    EXPECT_TRUE(s.familyHolds(s.info.partitions[0]));
    EXPECT_EQ(s.dag->value(s.info.partitions[0]), 1);
    // With the partition satisfied there is nothing to change, and the result is false. Callers
    // can thus tell a repaired family from an intact one.
    EXPECT_FALSE(s.lists->repairPartitions());
}

TEST(ListMoveStructureTest, ADuplicateRequiredInBothListsStaysAndTheRepairStillCounts) {
    ListState s;
    const uint32_t a = s.list(3);
    const uint32_t b = s.list(3);
    s.group(kindPartition, {a, b});
    // An index bounded below by 0 means the element must be present, since an absent element has
    // index -1. Element 1 is therefore required in a and in b alike, and neither copy may leave.
    s.bounds.emplace_back(s.indexOf(a, 1), 0, 2);
    s.bounds.emplace_back(s.indexOf(b, 1), 0, 2);
    s.buildLists();
    s.commitLists({{a, {1, 0}}, {b, {2, 1}}});
    s.lists->clearSelection();
    s.lists->selection.push_back(&s.var(a));
    // True does not imply an edit here: the duplicate was found, yet both lists come out as they
    // went in.
    EXPECT_TRUE(s.lists->repairPartitions());
    EXPECT_EQ(s.tentative(a), (Elements{1, 0}));
    EXPECT_EQ(s.tentative(b), (Elements{2, 1}));
    s.rollbackEdits();
}

TEST(ListMoveStructureTest, AMissingElementGoesToAMemberWhereItIsNotForbidden) {
    // Several seeds are tried because the receiving member may be drawn at random; one seed could
    // pick b by luck even if the bound on a were ignored.
    for (uint32_t seedValue : {1u, 2u, 3u, 4u, 5u, 6u}) {
        ListState s(seedValue);
        const uint32_t a = s.list(3);
        const uint32_t b = s.list(3);
        s.group(kindPartition, {a, b});
        // Index bounds of -1 to -1 allow only absence, so element 2 is forbidden in a. The
        // partition can then be completed through b alone, although a is the selected list.
        s.bounds.emplace_back(s.indexOf(a, 2), -1, -1);
        s.buildLists();
        s.commitLists({{a, {0}}, {b, {1}}});
        s.lists->clearSelection();
        s.lists->selection.push_back(&s.var(a));
        EXPECT_TRUE(s.lists->repairPartitions());
        EXPECT_EQ(s.tentative(a), (Elements{0}));
        EXPECT_EQ(s.tentative(b), (Elements{1, 2}));
        s.dag->commit();
        EXPECT_TRUE(s.settled("after the missing-element repair"));
    }
}

TEST(ListMoveStructureTest, RequiredElementsAreAppended) {
    ListState s;
    const uint32_t a = s.list(5);
    // Both 3 and 1 are required, but 1 is already in the list. Only 3 is appended, and the
    // existing order 1, 0 is kept.
    s.bounds.emplace_back(s.indexOf(a, 3), 0, 4);
    s.bounds.emplace_back(s.indexOf(a, 1), 0, 4);
    s.buildLists();
    s.commitLists({{a, {1, 0}}});
    s.lists->selectAnyList(false);
    EXPECT_TRUE(s.lists->ensureRequiredElements());
    EXPECT_EQ(s.tentative(a), (Elements{1, 0, 3}));
    s.dag->commit();
    // The list is selected again after the commit, and the second call returns false because no
    // required element is absent any more.
    s.lists->selectAnyList(false);
    EXPECT_FALSE(s.lists->ensureRequiredElements());
}

// Count bounds [lo, hi] on a list of 6 and the list each repair leaves
// (element 3 required, 5 forbidden); an unchanged list is no repair.
TEST(ListMoveStructureTest, ListSizesAreBroughtIntoTheCountBounds) {
    struct Case {
        int64_t lo, hi;
        Elements before, after;
    };
    // The repair looks at size, not at missing required elements: with bounds 3 to 5, {4, 1} is
    // one short and receives 0, even though the required 3 is absent too. When shrinking it goes
    // from the back: {0, 1, 2, 3} with at most 2 passes over the required 3, then drops 2 and 1,
    // leaving {0, 3}.
    const std::vector<Case> cases = {
        {3, 5, {4, 1}, {4, 1, 0}},                        // the smallest absent values
        {5, 6, {0}, {0, 1, 2, 3, 4}},                     // forbidden 5 is never added
        {6, 6, {0}, {0, 1, 2, 3, 4}},                     // as far as it goes
        {0, 2, {0, 1, 2, 3}, {0, 3}},                     // the last elements not required leave
        {0, 1, {3, 4, 0}, {3}},                           //
        {0, 0, {3}, {3}},                                 // a required element stays: no repair
        {2, 4, {0, 1, 2}, {0, 1, 2}},                     // inside the bounds
        {kIntMinusInfinity, kIntPlusInfinity, {}, {}},    // default bounds
    };
    for (const Case& c : cases) {
        ListState s;
        const uint32_t a = s.list(6);
        s.bounds.emplace_back(s.count(a), c.lo, c.hi);
        s.bounds.emplace_back(s.indexOf(a, 3), 0, 5);
        s.bounds.emplace_back(s.indexOf(a, 5), -1, -1);
        s.buildLists();
        s.commitLists({{a, c.before}});
        s.lists->selectAnyList(false);
        // The result reports whether the list changed, not whether the bounds are met. For 6 to 6
        // the list grows to five elements and the call returns true, though the forbidden 5 keeps
        // it one short.
        EXPECT_EQ(s.lists->repairListSizes(), c.after != c.before) << c.lo << ".." << c.hi;
        EXPECT_EQ(s.tentative(a), c.after) << c.lo << ".." << c.hi;
        s.dag->commit();
        EXPECT_TRUE(s.settled("after the size repair"));
    }
}

// --- Segment drawing ---

struct OneList : ListState {
    uint32_t a;
    // The order matters: the list must be declared before the structures are built, and its
    // elements are committed only after that. The default domain of 20 leaves absent values
    // available to tests that use short lists.
    explicit OneList(const Elements& elements, uint32_t n = 20, uint32_t seedValue = 12345) : ListState(seedValue) {
        a = list(n);
        buildLists();
        commitLists({{a, elements}});
        lists->selectAnyList(false);
    }
    NodeListVar* l() { return &var(a); }
};

// Gives 0 to n - 1 in order, so each element equals its position and a moved element shows where
// it came from.
Elements range(long long n) {
    Elements out;
    for (long long k = 0; k < n; ++k) out.push_back(k);
    return out;
}

TEST(ListMoveStructureTest, SegmentDrawingEdges) {
    OneList empty({});
    ListSegment s;
    // Even the shortest segment, of length 1, cannot be drawn from an empty list, and this is
    // reported as false.
    EXPECT_FALSE(empty.lists->drawSegment(empty.l(), {1, 1, kAnchorAnywhere}, s, true));

    // A target at 5 and segments of 3 in [0, 20) start at 3, 4 or 5.
    OneList full(range(20));
    full.lists->targetPosition = 5;
    std::vector<int> starts(20, 0);
    for (int k = 0; k < 300; ++k) ++starts[full.lists->drawStart(0, 20, 3, true)];
    EXPECT_GT(starts[3], 0);
    EXPECT_GT(starts[4], 0);
    EXPECT_GT(starts[5], 0);
    // The three counts add up to all 300 draws, which proves that no other start occurred.
    EXPECT_EQ(starts[3] + starts[4] + starts[5], 300);

    // A tail {1, 1} ignores a target 3 from the end: the last element.
    OneList ten(range(10));
    ten.lists->targetPosition = 7;
    ASSERT_TRUE(ten.lists->drawSegment(ten.l(), {1, 1, kAnchorTail}, s, true));
    EXPECT_EQ(s.start, 9u);
    EXPECT_EQ(s.length, 1u);

    // A head segment covers the target.
    ASSERT_TRUE(ten.lists->drawSegment(ten.l(), {1, 9, kAnchorHead}, s, true));
    EXPECT_EQ(s.start, 0u);
    // A segment starting at 0 reaches position 7 only from length 8 on, so the target raises the
    // minimum length from 1 to 8.
    EXPECT_GE(s.length, 8u);

    OneList one({4});
    // Reversing a single element would change nothing, so no segment is offered even though the
    // length specification allows 1.
    EXPECT_FALSE(one.lists->drawNeighbourReverse(one.l(), {1, SegmentSpec::kUnlimited, kAnchorAnywhere}, s));
}

TEST(ListMoveStructureTest, SegmentsOfOneListDrawnTogether) {
    // Equal lengths over 5 elements: min(4, 5 / 2) = 2.
    for (uint32_t seedValue = 1; seedValue < 30; ++seedValue) {
        OneList five(range(5), 20, seedValue);
        std::array<SegmentSpec, 2> specs{SegmentSpec{2, 4, kAnchorAnywhere}, SegmentSpec{2, 4, kAnchorAnywhere}};
        std::array<ListSegment, 2> outs{};
        ASSERT_TRUE(five.lists->drawSegments(five.l(), specs, outs, true, nullptr));
        EXPECT_EQ(outs[0].length, 2u);
        EXPECT_EQ(outs[1].length, 2u);
        // The segments come back in list order and do not overlap; with two of length 2 among five
        // elements, one element is left over before, between or after them.
        EXPECT_LE(outs[0].start + 2, outs[1].start);
        // A contiguous head segment starts right after the first.
        specs[1] = {2, 4, kAnchorHead};
        ASSERT_TRUE(five.lists->drawSegments(five.l(), specs, outs, true, nullptr));
        EXPECT_EQ(outs[1].start, outs[0].start + outs[0].length);
    }
    // An element and an insertion point on a list of one element.
    OneList one({7});
    const std::array<SegmentSpec, 2> specs{SegmentSpec{1, 1, kAnchorAnywhere}, SegmentSpec{0, 0, kAnchorAnywhere}};
    std::array<ListSegment, 2> outs{};
    ASSERT_TRUE(one.lists->drawSegments(one.l(), specs, outs, false, nullptr));
    EXPECT_EQ(outs[0].start, 0u);
    EXPECT_EQ(outs[0].length, 1u);
    // An insertion point may lie one past the last element: start 1 equals the list's length, and
    // it is the only place not before the first segment.
    EXPECT_EQ(outs[1].start, 1u);
    EXPECT_EQ(outs[1].length, 0u);
}

TEST(ListMoveStructureTest, ANonAnywhereNeighbourReverseIsABrokenInvariant) {
    ListState s;
    const uint32_t a = s.list(6);
    // A learner needs a distance group: hand one to the analysis.
    s.buildLists();
    DistanceGroup group;
    group.dagFixedFields = &s.dag->graph();
    group.lists = {a};
    group.domainSize = 6;
    group.neighborLimit = 2;
    s.info.intDistanceGroups.push_back(group);
    // The structure is built anew because the distance group was added to the analysis after
    // buildLists. The neighbour learner used below belongs to this second instance.
    s.lists = std::make_unique<ListMoveStructure>(s.dag.get(), &s.info, s.targeting.get(), &s.seed);
    s.commitLists({{a, {0, 1, 2, 3}}});
    ListSegment out;
    try {
        s.lists->drawNeighbourReverse(&s.var(a), {1, 4, kAnchorHead}, out);
        // Reached only if the call returns normally. The error code and the text are both checked,
        // so a different internal error does not pass for this one.
        FAIL() << "no throw";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
        EXPECT_STREQ(e.what(), "Unexpected position for reverse move");
    }
    // A learnt successor 3 of element 0 gives the 2-opt reversal of 1 .. 3.
    s.lists->intNeighbours[0]->recordSuccessor(0, 3, 1);
    bool found = false;
    // The draw is random and may choose another element or find no neighbour, hence up to 50
    // tries. Reversing positions 1 to 3 turns 0 1 2 3 into 0 3 2 1, which puts 3 right after 0.
    for (int k = 0; k < 50 && !found; ++k) {
        if (s.lists->drawNeighbourReverse(&s.var(a), {1, 4, kAnchorAnywhere}, out) && out.start == 1) {
            EXPECT_EQ(out.length, 3u);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(ListMoveStructureTest, TrimmingDropsRequiredEnds) {
    ListState s;
    const uint32_t a = s.list(6);
    for (long long e : {0, 3}) s.bounds.emplace_back(s.indexOf(a, e), 0, 5);
    s.buildLists();
    s.commitLists({{a, {5, 0, 1, 2, 3, 4}}});
    ListSegment segment{&s.var(a), 1, 4};  // 0 1 2 3
    s.lists->trimRequiredEnds(segment);
    // The required 0 and 3 are cut from the two ends, so start moves from 1 to 2 and the length
    // falls from 4 to 2, leaving elements 1 and 2.
    EXPECT_EQ(segment.start, 2u);
    EXPECT_EQ(segment.length, 2u);
    // Now the segment is the required 0 alone. Trimming must stop at length 0 and not run on into
    // neighbouring elements.
    segment = {&s.var(a), 1, 1};
    s.lists->trimRequiredEnds(segment);
    EXPECT_EQ(segment.length, 0u);
}

// --- Editing ---

TEST(ListMoveStructureTest, SwappingSegmentsKeepsTheMiddle) {
    struct Case {
        Elements before;
        ListSegment x, y;
        Elements after;
    };
    // Segments of unequal length shift what lies between them. In the first case 0 and 2 3 4
    // change places around 1, which moves from position 1 to position 3. The segments carry a null
    // list because the edited list is passed separately.
    const std::vector<Case> cases = {
        {{0, 1, 2, 3, 4}, {nullptr, 0, 1}, {nullptr, 2, 3}, {2, 3, 4, 1, 0}},
        {{0, 1, 2, 3}, {nullptr, 1, 2}, {nullptr, 3, 1}, {0, 3, 1, 2}},
        {{0, 1, 2, 3}, {nullptr, 3, 1}, {nullptr, 1, 2}, {0, 3, 1, 2}},  // either order
        {{0, 1, 2, 3}, {nullptr, 0, 0}, {nullptr, 2, 2}, {2, 3, 0, 1}},  // to an insertion point
        {{0, 1, 2, 3}, {nullptr, 1, 0}, {nullptr, 1, 2}, {0, 1, 2, 3}},  // at its own place
    };
    for (const Case& c : cases) {
        OneList o(c.before);
        o.lists->swapSegments(o.l(), c.x, c.y);
        EXPECT_EQ(o.tentative(o.a), c.after);
        o.commitEdits();
        EXPECT_TRUE(o.settled("after a swap"));
    }
}

// Up to three reversals and segment swaps in one move, at random places
// (overlapping or not): after each edit the tentative list is the one the
// edits give on a plain vector, and the change record holds exactly the
// positions whose element differs from the committed one; whenever the
// record describes the move as blocks, the blocks laid over the committed
// list give the tentative list exactly; a single edit of an unchanged list
// is always described.
TEST(ListMoveStructureTest, EditsDescribeTheirChangeAsBlocksOfTheCommittedList) {
    constexpr uint32_t kSize = 20;
    uint32_t state = 3;
    // A small generator with a fixed start, so each run repeats the same edits. It takes the upper
    // 24 bits of the state, as the low bits of such a generator have short cycles, and scales them
    // to 0 to n - 1: a value of 2^23 with n = 20 gives 10.
    auto below = [&state](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint32_t>((static_cast<uint64_t>(state >> 8) * n) >> 24);
    };
    // Counts the moves that were described as blocks. The check at the end keeps the block test
    // from passing merely because the record never offers any.
    int described = 0;
    for (int round = 0; round < 2000; ++round) {
        OneList o(range(kSize));
        const Elements committed = o.tentative(o.a);
        Elements expected = committed;
        const int edits = 1 + static_cast<int>(below(3));
        for (int e = 0; e < edits; ++e) {
            const uint32_t p = below(kSize), q = below(kSize);
            const uint32_t lo = std::min(p, q), hi = std::max(p, q);
            if (below(2) == 0) {
                o.lists->reverseSegment(o.l(), {nullptr, lo, hi - lo + 1});
                std::reverse(expected.begin() + lo, expected.begin() + hi + 1);
            } else {
                // d is at most hi - lo, so at least one position remains for the second segment;
                // the first may be empty. With lo = 4 and hi = 9, d = 2 and a second draw of 1
                // give start = 7: segments 4 5 and 7 8 9 around 6, and the result 7 8 9 6 4 5.
                const uint32_t d = below(hi - lo + 1);
                const uint32_t start = lo + d + below(hi - lo + 1 - d);
                o.lists->swapSegments(o.l(), {nullptr, lo, d}, {nullptr, start, hi + 1 - start});
                // [lo, lo + d) and [start, hi] change places around the middle.
                Elements block(expected.begin() + start, expected.begin() + hi + 1);
                block.insert(block.end(), expected.begin() + lo + d, expected.begin() + start);
                block.insert(block.end(), expected.begin() + lo, expected.begin() + lo + d);
                std::copy(block.begin(), block.end(), expected.begin() + lo);
            }
            ASSERT_EQ(o.tentative(o.a), expected) << "round " << round << ", edit " << e;
            const auto& delta = o.l()->delta;
            ASSERT_TRUE(delta.isConsistent()) << "round " << round;
            // The record is compared with the committed list, not with the previous edit. If a
            // later edit puts an element back in its committed place, its record has to disappear:
            // reversing the same range twice must leave none.
            for (uint32_t k = 0; k < kSize; ++k)
                ASSERT_EQ(delta.hasRecord(k), expected[k] != committed[k]) << "round " << round << ", position " << k;
        }
        // No pieces can mean two things: the list is unchanged, or the change is not described as
        // blocks. The check on single edits tells them apart by asking whether the record itself
        // is empty.
        const auto pieces = o.l()->delta.pieces();
        if (edits == 1) {
            ASSERT_FALSE(pieces.empty() && !o.l()->delta.empty()) << "round " << round;
        }
        if (!pieces.empty()) {
            ++described;
            // Positions outside the pieces keep their committed element, so the copy starts from
            // the whole committed list and only the covered range is overwritten.
            Elements laid = committed;
            uint32_t next = pieces.front().start;
            for (const auto& piece : pieces) {
                ASSERT_EQ(piece.start, next) << "round " << round;  // in order, without gaps or overlaps
                next = piece.start + piece.length;
                ASSERT_LE(piece.from + piece.length, kSize);
                // A reversed piece is read from its far end. With start 2, from 5 and length 3,
                // positions 2, 3 and 4 receive the committed elements at 7, 6 and 5.
                for (uint32_t k = 0; k < piece.length; ++k)
                    laid[piece.start + k] = committed[piece.reversed ? piece.from + piece.length - 1 - k : piece.from + k];
            }
            ASSERT_EQ(laid, o.tentative(o.a)) << "round " << round;
        }
        o.dag->rollback();
    }
    EXPECT_GT(described, 1000);
}

TEST(ListMoveStructureTest, WritingElementsIntoSegments) {
    {
        OneList o({0, 1, 2});
        ListSegment insertion{o.l(), 1, 0};
        o.lists->writeElements(o.l(), insertion, std::vector<uint32_t>{8, 9});
        EXPECT_EQ(o.tentative(o.a), (Elements{0, 8, 9, 1, 2}));
        // The segment is updated by the call: the empty insertion point now spans the two elements
        // written, so a caller can go on using it.
        EXPECT_EQ(insertion.length, 2u);
        o.rollbackEdits();
    }
    {
        ListState s;
        const uint32_t a = s.list(6);
        s.bounds.emplace_back(s.indexOf(a, 2), 0, 5);
        s.buildLists();
        s.commitLists({{a, {0, 1, 2, 3}}});
        ListSegment segment{&s.var(a), 1, 2};
        // Writing nothing removes the segment's elements, except that the required 2 stays. Only 1
        // leaves, and the segment's length becomes 1 to match.
        s.lists->writeElements(&s.var(a), segment, {});
        EXPECT_EQ(s.tentative(a), (Elements{0, 2, 3}));
        EXPECT_EQ(segment.length, 1u);
        s.commitEdits();
        EXPECT_TRUE(s.settled("after a removal"));
    }
    {
        // 3 is elsewhere in the list: it is dropped, not duplicated.
        OneList o({0, 1, 2, 3});
        // The segment covers 0 and 1, and 3 stands outside it at position 3. That copy stays where
        // it is and only 7 is written, so the list shrinks by one.
        ListSegment segment{o.l(), 0, 2};
        o.lists->writeElements(o.l(), segment, std::vector<uint32_t>{3, 7});
        EXPECT_EQ(o.tentative(o.a), (Elements{7, 2, 3}));
        o.commitEdits();
        EXPECT_TRUE(o.settled("after a write"));
    }
    {
        // Elements of the segment itself are moved, not duplicated.
        OneList o({0, 1, 2, 3});
        // Here 3 and 1 lie inside the segment being replaced, so they may be written again in a
        // new order. The 2 is not among the new elements and leaves, while 5 comes in.
        ListSegment segment{o.l(), 1, 3};
        o.lists->writeElements(o.l(), segment, std::vector<uint32_t>{3, 1, 5});
        EXPECT_EQ(o.tentative(o.a), (Elements{0, 3, 1, 5}));
        o.commitEdits();
        EXPECT_TRUE(o.settled("after a rewrite"));
    }
}

TEST(ListMoveStructureTest, ShufflingTwoElementsAlwaysExchangesThem) {
    for (uint32_t seedValue = 1; seedValue < 20; ++seedValue) {
        OneList o({4, 5, 6}, 20, seedValue);
        o.lists->shuffleSegment(o.l(), {o.l(), 1, 2});
        EXPECT_EQ(o.tentative(o.a), (Elements{4, 6, 5}));
        o.rollbackEdits();
        o.lists->shuffleSegment(o.l(), {o.l(), 0, 3});
        const Elements shuffled = o.tentative(o.a);
        // No element may keep its position, which for three elements leaves just two results, 5 6
        // 4 and 6 4 5. A shuffle thus never yields an unchanged list here.
        for (size_t k = 0; k < 3; ++k) EXPECT_NE(shuffled[k], (Elements{4, 5, 6})[k]);
        o.rollbackEdits();
    }
}

TEST(ListMoveStructureTest, ElementsToAddAreNeitherForbiddenNorPresent) {
    OneList all(range(5), 5);
    // All five elements of the domain are present, so there is no candidate and the answer is -1,
    // which cannot be mistaken for an element.
    EXPECT_EQ(all.lists->pickAddableElement(all.l()), -1);
    for (uint32_t seedValue = 1; seedValue < 40; ++seedValue) {
        ListState s(seedValue);
        const uint32_t a = s.list(6);
        s.bounds.emplace_back(s.indexOf(a, 4), -1, -1);
        s.buildLists();
        s.commitLists({{a, {0, 1, 2}}});
        const int64_t e = s.lists->pickAddableElement(&s.var(a));
        EXPECT_TRUE(e == 3 || e == 5) << e;
        // Two values among 3 and 5, whatever the draw: present elements are
        // skipped like forbidden ones.
        std::vector<uint32_t> values(2);
        // The size of the vector sets how many distinct values are wanted. They are sorted before
        // the comparison because their order depends on the draw.
        ASSERT_TRUE(s.lists->drawAllowedElements(&s.var(a), values));
        std::sort(values.begin(), values.end());
        EXPECT_EQ(values, (std::vector<uint32_t>{3, 5}));
        values.assign(3, 0);
        // Three values are asked for but only 3 and 5 qualify, so the call fails rather than
        // repeat one.
        EXPECT_FALSE(s.lists->drawAllowedElements(&s.var(a), values));
    }
}

TEST(ListMoveStructureTest, ExchangingSegmentsBetweenLists) {
    ListState s;
    const uint32_t a = s.list(6);
    const uint32_t b = s.list(6);
    s.group(kindDisjoint, {a, b});
    s.bounds.emplace_back(s.indexOf(a, 4), -1, -1);
    s.buildLists();
    s.commitLists({{a, {0, 1}}, {b, {3, 4}}});
    // 1 goes to b; 4 is forbidden in a and stays in b.
    s.lists->exchangeSegments(&s.var(a), {&s.var(a), 1, 1}, &s.var(b), {&s.var(b), 1, 1});
    EXPECT_EQ(s.tentative(a), (Elements{0}));
    // The incoming 1 takes the place of the segment, ahead of the 4 that could not leave. The
    // exchange is then one-sided: a shrinks to one element and b grows to three.
    EXPECT_EQ(s.tentative(b), (Elements{3, 1, 4}));
    s.commitEdits();
    EXPECT_TRUE(s.settled("after an exchange"));
    // The segments differ in length, one element against two. Since neither 3 nor 1 is forbidden
    // in a, both cross over, and 0 takes their place before the 4.
    s.lists->exchangeSegments(&s.var(a), {&s.var(a), 0, 1}, &s.var(b), {&s.var(b), 0, 2});
    EXPECT_EQ(s.tentative(a), (Elements{3, 1}));
    EXPECT_EQ(s.tentative(b), (Elements{0, 4}));
    s.commitEdits();
    EXPECT_TRUE(s.settled("after a second exchange"));
}

}  // namespace
}  // namespace tarvek::testing
