// The list moves and the inter-list moves on small hand-built models: the
// edge cases of each class, and seeded random walks over every move class
// with commits and rollbacks after which the lists, their counts and their
// families must agree.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "moves/MoveInterList.h"
#include "moves/MoveList.h"
#include "ListMoveTestSupport.h"

namespace tarvek::testing {
namespace {

using Elements = std::vector<long long>;

// Drives list moves over lists whose contents are set by hand, mostly through attempt(), which
// performs a move, propagates it and then commits or rolls back. The fixtures add lists and
// families first, build the structures, and commit the contents last. Where the domain is tight
// the result is unique and compared exactly; elsewhere a loop over seeds varies the draws and the
// test checks a property of the outcome. A perform() that fails is still followed by
// recordOutcome(Infeasible), by the test itself or inside attempt(). The walk at the end mixes the
// move classes on one shared state and checks it after each step.
const SegmentSpec kOne{1, 1, kAnchorAnywhere};
// An empty segment. Paired with a real one it turns a swap into an insertion, and an exchange
// between lists into a relocation.
const SegmentSpec kNone{0, 0, kAnchorAnywhere};

// One list over the elements 0 .. n-1, already committed at the given contents when the
// constructor returns. Extra bounds cannot be added before the build here; a test that needs them
// uses ListState directly.
struct OneList : ListState {
    uint32_t a;
    OneList(const Elements& elements, uint32_t n, uint32_t seedValue = 12345) : ListState(seedValue) {
        a = list(n);
        // The count node has to exist before buildLists() closes the model. With it in place
        // settled() also compares the count with the committed size.
        count(a);
        buildLists();
        commitLists({{a, elements}});
    }
};

TEST(ListMovesTest, AddingToAFullListFails) {
    // All three elements of the domain are in the list, so no absent element is left to add.
    OneList o({0, 1, 2}, 3);
    MoveListAdd add("MoveListAdd", 1, 0, o.lists.get(), MoveListAdd::kRandom);
    EXPECT_FALSE(add.perform());
    // attempt() is not used here, so the test has to report the failure itself; this is what
    // raises nbInfeasibles to 1.
    add.recordOutcome(MoveOutcome::Infeasible);
    EXPECT_EQ(add.nbInfeasibles, 1u);
}

TEST(ListMovesTest, AddingAtTheHeadTheTailOrAnywhere) {
    for (uint32_t where : {MoveListAdd::kHead, MoveListAdd::kTail, MoveListAdd::kRandom}) {
        // With 0, 1 and 2 present in a domain of 4, the one element that can be added is 3. Head
        // and tail additions therefore have a single possible result whatever the seed draws; for
        // the random place the size and the settled state are checked.
        OneList o({0, 1, 2}, 4);
        MoveListAdd add("add", 1, 0, o.lists.get(), where);
        ASSERT_TRUE(o.attempt(add, MoveOutcome::Accepted));
        const Elements c = o.committed(o.a);
        ASSERT_EQ(c.size(), 4u);
        if (where == MoveListAdd::kHead) {
            EXPECT_EQ(c, (Elements{3, 0, 1, 2}));
        } else if (where == MoveListAdd::kTail) {
            EXPECT_EQ(c, (Elements{0, 1, 2, 3}));
        }
        EXPECT_TRUE(o.settled("after an addition"));
    }
}

TEST(ListMovesTest, RemovingARequiredHeadRemovesNothingButTheMoveIsMade) {
    ListState s;
    const uint32_t a = s.list(5);
    // An index held within 0 .. 4 excludes -1, the index of an absent element, so 4 must stay in
    // the list. The bound is registered before buildLists() so that the analysis can see it.
    s.bounds.emplace_back(s.indexOf(a, 4), 0, 4);
    s.buildLists();
    s.commitLists({{a, {4, 0, 1}}});
    MoveListRemove remove("MoveListRemove1H", 1, 0, s.lists.get(), {1, 1, kAnchorHead});
    // The head is the required element 4: the attempt still counts as performed, but the list
    // comes out unchanged.
    EXPECT_TRUE(s.attempt(remove, MoveOutcome::Accepted));
    EXPECT_EQ(s.committed(a), (Elements{4, 0, 1}));
    // The tail of {4, 0, 1} is 1, which no bound protects, so the same move class anchored at the
    // other end does shorten the list.
    MoveListRemove tail("MoveListRemove1T", 1, 0, s.lists.get(), {1, 1, kAnchorTail});
    EXPECT_TRUE(s.attempt(tail, MoveOutcome::Accepted));
    EXPECT_EQ(s.committed(a), (Elements{4, 0}));
    EXPECT_TRUE(s.settled("after the removals"));
}

TEST(ListMovesTest, ReplacingNeedsEnoughAbsentElements) {
    {
        // Only 3 is absent from the list here, which is too few for this move. The next block has
        // both 3 and 4 absent, and there it succeeds.
        OneList o({0, 1, 2}, 4);
        MoveListReplace replace("MoveListReplace12", 1, 0, o.lists.get(), kOne, 2);
        EXPECT_FALSE(replace.perform());
        replace.recordOutcome(MoveOutcome::Infeasible);
        // The failed attempt must leave no drawn values behind in the move.
        EXPECT_TRUE(replace.values.empty());
    }
    for (uint32_t seedValue = 1; seedValue < 20; ++seedValue) {
        OneList o({0, 1, 2}, 5, seedValue);
        MoveListReplace replace("MoveListReplace12", 1, 0, o.lists.get(), kOne, 2);
        ASSERT_TRUE(o.attempt(replace, MoveOutcome::Accepted));
        const Elements c = o.committed(o.a);
        ASSERT_EQ(c.size(), 3u);
        // One element of 0 .. 2 replaced by one of 3 and 4.
        EXPECT_EQ(std::count_if(c.begin(), c.end(), [](long long e) { return e >= 3; }), 1);
        EXPECT_TRUE(o.settled("after a replacement"));
    }
    // Two replaced by two, reshuffled: never fewer elements than before.
    for (uint32_t seedValue = 1; seedValue < 20; ++seedValue) {
        // The four absent elements are 4 .. 7, so counting the elements from 4 upwards tells how
        // many of the originals were replaced: exactly two, at an unchanged size of 4.
        OneList o({0, 1, 2, 3}, 8, seedValue);
        MoveListReplace replace("MoveListReplace21", 1, 0, o.lists.get(), {2, 2, kAnchorAnywhere}, 1);
        ASSERT_TRUE(o.attempt(replace, MoveOutcome::Accepted));
        const Elements c = o.committed(o.a);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_EQ(std::count_if(c.begin(), c.end(), [](long long e) { return e >= 4; }), 2);
        EXPECT_TRUE(o.settled("after a replacement of two"));
    }
}

TEST(ListMovesTest, ReversingEmptyAndOneElementLists) {
    // Any length from one element up to the whole list, with the segment mirrored. The lower limit
    // of 1 is why the empty list fails while a single element succeeds and stays as it was.
    const SegmentSpec all{1, SegmentSpec::kUnlimited, kAnchorAnywhere, true};
    OneList empty({}, 4);
    MoveListReverse reverse("MoveListReverse", 1, 0, empty.lists.get(), all);
    EXPECT_FALSE(reverse.perform());
    reverse.recordOutcome(MoveOutcome::Infeasible);
    OneList one({2}, 4);
    MoveListReverse reverseOne("MoveListReverse", 1, 0, one.lists.get(), all);
    EXPECT_TRUE(one.attempt(reverseOne, MoveOutcome::Accepted));
    EXPECT_EQ(one.committed(one.a), (Elements{2}));
    // A drawn segment of one element reverses nothing; over a few seeds the
    // list changes, always by the reversal of one section.
    bool changed = false;
    for (uint32_t seedValue = 1; seedValue < 10; ++seedValue) {
        OneList five({0, 1, 2, 3, 4}, 5, seedValue);
        MoveListReverse reverseFive("MoveListReverse", 1, 0, five.lists.get(), all);
        EXPECT_TRUE(five.attempt(reverseFive, MoveOutcome::Accepted));
        const Elements c = five.committed(five.a);
        // The span i .. j-1 runs from the first to the last place that differs from the start,
        // where place k held k. If one section was reversed, the values in the span must descend
        // from j-1 to i. For {0, 3, 2, 1, 4} this gives i = 1 and j = 4, and the expected values
        // 3, 2, 1. An unchanged list gives i = j = 5 and checks nothing.
        size_t i = 0;
        while (i < c.size() && c[i] == static_cast<long long>(i)) ++i;
        size_t j = c.size();
        while (j > i && c[j - 1] == static_cast<long long>(j - 1)) --j;
        for (size_t k = i; k < j; ++k) EXPECT_EQ(c[k], static_cast<long long>(i + j - 1 - k));
        changed = changed || i < j;
        EXPECT_TRUE(five.settled("after a reversal"));
    }
    // Without this the test would also pass if the move never altered the list.
    EXPECT_TRUE(changed);
}

TEST(ListMovesTest, InsertionsMoveOneElementRightOrLeft) {
    int changes = 0;
    for (uint32_t seedValue = 1; seedValue < 30; ++seedValue) {
        for (const bool right : {true, false}) {
            OneList o({0, 1, 2, 3, 4, 5}, 6, seedValue);
            // The first segment lies to the left of the second. A single element in first position
            // with an empty second segment therefore goes right, and with the roles exchanged it
            // goes left.
            MoveListSwap insert(right ? "MoveListInsertR1" : "MoveListInsertL1", 1, 0, o.lists.get(),
                                right ? kOne : kNone, right ? kNone : kOne, false);
            ASSERT_TRUE(o.attempt(insert, MoveOutcome::Accepted));
            const Elements c = o.committed(o.a);
            // Exactly one element left its place and went right (left):
            // the others keep their order.
            int moved = -1;
            for (long long e = 0; e < 6; ++e) {
                Elements others;
                for (long long x : c)
                    if (x != e) others.push_back(x);
                // If the rest is sorted without e, then e may be the element that moved. Element e
                // started at place e, so comparing its place with its value gives the direction.
                // In {0, 2, 3, 1, 4, 5}, taking out 1 leaves a sorted list and 1 is at place 3, so
                // it went right. After an exchange of neighbours both elements qualify, one for
                // each direction.
                if (std::is_sorted(others.begin(), others.end())) {
                    const auto at = std::find(c.begin(), c.end(), e) - c.begin();
                    if (right ? at > e : at < e) moved = static_cast<int>(e);
                }
            }
            // An insertion point right next to the element moves nothing.
            if (c != (Elements{0, 1, 2, 3, 4, 5})) {
                EXPECT_NE(moved, -1) << (right ? "right " : "left ") << ::testing::PrintToString(c);
                ++changes;
            }
            EXPECT_TRUE(o.settled("after an insertion"));
        }
    }
    // 29 seeds in two directions make 58 attempts, and more than 30 of them must change the list.
    EXPECT_GT(changes, 30);
}

// Every list that moving one segment of length a..b of `e` to an insertion
// point on its left gives, the segment mirrored or not.
std::set<Elements> leftInsertions(const Elements& e, size_t a, size_t b, bool mirrored) {
    // A set, because different choices can give the same list; a plain segment put back at its own
    // start, for instance, gives the original each time.
    std::set<Elements> out;
    const size_t n = e.size();
    for (size_t d = 0; d <= n; ++d) {
        // Starting at d keeps the segment at or to the right of the insertion point d. With start
        // = d nothing is shifted: a plain segment leaves the list as it is and a mirrored one is
        // reversed in place.
        for (size_t start = d; start < n; ++start) {
            for (size_t length = a; length <= b && start + length <= n; ++length) {
                Elements segment(e.begin() + static_cast<long>(start), e.begin() + static_cast<long>(start + length));
                if (mirrored) std::reverse(segment.begin(), segment.end());
                // The result is the part before d, the segment, the elements it jumped over, then
                // the rest. From 0 .. 9 with d = 1, start = 3 and length = 2, mirrored, this gives
                // 0, 4, 3, 1, 2, 5 and so on up to 9.
                Elements result(e.begin(), e.begin() + static_cast<long>(d));
                result.insert(result.end(), segment.begin(), segment.end());
                result.insert(result.end(), e.begin() + static_cast<long>(d), e.begin() + static_cast<long>(start));
                result.insert(result.end(), e.begin() + static_cast<long>(start + length), e.end());
                out.insert(result);
            }
        }
    }
    return out;
}

TEST(ListMovesTest, AMirroredLeftInsertionMovesASegmentLeftAndMirrorsIt) {
    const Elements start = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::set<Elements> mirrored = leftInsertions(start, 2, 4, true);
    const std::set<Elements> plain = leftInsertions(start, 2, 4, false);
    int onlyMirrored = 0;
    for (uint32_t seedValue = 1; seedValue < 40; ++seedValue) {
        OneList o(start, 10, seedValue);
        MoveListSwap insert("MoveListInsertLM", 1, 0, o.lists.get(), kNone, SegmentSpec{2, 4, kAnchorAnywhere, true},
                            false);
        // An attempt that finds no move is skipped; the final count makes sure that enough of the
        // 39 seeds did give one.
        if (!o.attempt(insert, MoveOutcome::Accepted)) continue;
        const Elements c = o.committed(o.a);
        EXPECT_EQ(mirrored.count(c), 1u) << ::testing::PrintToString(c);
        // A list that no plain insertion can produce shows that the segment really was mirrored,
        // and not just moved.
        if (plain.count(c) == 0) ++onlyMirrored;
        EXPECT_TRUE(o.settled("after a mirrored insertion"));
    }
    EXPECT_GT(onlyMirrored, 20);
}

TEST(ListMovesTest, SwappingSingleElementsNeedsTwo) {
    OneList one({3}, 4);
    MoveListSwap swap("MoveListSwap11", 1, 0, one.lists.get(), kOne, kOne, true);
    EXPECT_FALSE(swap.perform());
    swap.recordOutcome(MoveOutcome::Infeasible);
    // Two elements form a single pair, so the swap must give {1, 3} whatever is drawn.
    OneList two({3, 1}, 4);
    MoveListSwap swapTwo("MoveListSwap11", 1, 0, two.lists.get(), kOne, kOne, true);
    EXPECT_TRUE(two.attempt(swapTwo, MoveOutcome::Accepted));
    EXPECT_EQ(two.committed(two.a), (Elements{1, 3}));
}

// --- Between lists ---

struct TwoLists : ListState {
    // This b hides the base member of the same name, through which list() and group() build the
    // model. Those functions are defined in the base and keep using their own; code in this struct
    // that names b gets the list.
    uint32_t a, b;
    TwoLists(uint8_t kind, uint32_t n, uint32_t seedValue = 12345)
        : ListState(seedValue) {
        a = list(n);
        b = list(n);
        group(kind, {a, b});
    }
    // Building is kept out of the constructor so that a test can still add bounds between creating
    // the lists and starting.
    void start(const Elements& first, const Elements& second) {
        buildLists();
        commitLists({{a, first}, {b, second}});
    }
};

TEST(ListMovesTest, RelocatingOneElementToTheOtherList) {
    for (uint32_t seedValue = 1; seedValue < 20; ++seedValue) {
        TwoLists t(kindPartition, 6, seedValue);
        t.start({0, 1, 2}, {3, 4, 5});
        MoveInterList relocate("MoveInterListRelocate1", 1, 0, t.lists.get(), kOne, kNone, MoveInterList::kShorter);
        ASSERT_TRUE(t.attempt(relocate, MoveOutcome::Accepted));
        const size_t first = t.committed(t.a).size();
        // Either list may be the one that gives: 3 and 3 become 2 and 4, or 4 and 2. The total of
        // 6 and the family value 1 show that the element was neither lost nor doubled.
        EXPECT_TRUE(first == 2 || first == 4);
        EXPECT_EQ(t.committed(t.a).size() + t.committed(t.b).size(), 6u);
        EXPECT_TRUE(t.settled("after a relocation"));
        EXPECT_EQ(t.dag->value(t.info.partitions[0]), 1);
    }
    // A required element stays where it is: the move is made, nothing changes.
    TwoLists r(kindPartition, 2);
    // Each list must keep its own element, so neither has anything to give. The same move object
    // is then attempted ten times with either list free to be drawn as the source.
    r.bounds.emplace_back(r.indexOf(r.a, 0), 0, 1);
    r.bounds.emplace_back(r.indexOf(r.b, 1), 0, 1);
    r.start({0}, {1});
    MoveInterList relocate("MoveInterListRelocate1", 1, 0, r.lists.get(), kOne, kNone, MoveInterList::kShorter);
    for (int k = 0; k < 10; ++k) EXPECT_TRUE(r.attempt(relocate, MoveOutcome::Accepted));
    EXPECT_EQ(r.committed(r.a), (Elements{0}));
    EXPECT_EQ(r.committed(r.b), (Elements{1}));
}

TEST(ListMovesTest, ExchangingOneElementOfEachList) {
    TwoLists t(kindPartition, 4);
    t.start({0, 1}, {2, 3});
    MoveInterList swap("moveInterListSwap11", 1, 0, t.lists.get(), kOne, kOne, MoveInterList::kEqual);
    ASSERT_TRUE(t.attempt(swap, MoveOutcome::Accepted));
    const Elements a = t.committed(t.a);
    ASSERT_EQ(a.size(), 2u);
    // The first list started with 0 and 1, so exactly one element from 2 upwards means that one
    // came in and one went out.
    EXPECT_EQ(std::count_if(a.begin(), a.end(), [](long long e) { return e >= 2; }), 1);
    EXPECT_TRUE(t.settled("after an exchange"));
}

TEST(ListMovesTest, ALongerSecondSegmentNeedsRoom) {
    // Mode 1 with both segments of 3 elements: the second would need 4.
    TwoLists t(kindPartition, 7);
    // The second list does hold four elements, so it is the upper limit of 3 in the segment
    // specification, and not the list size, that rules out a longer second segment.
    t.start({0, 1, 2}, {3, 4, 5, 6});
    const SegmentSpec three{3, 3, kAnchorAnywhere};
    MoveInterList swap("3-MoveInterListSwapRR__", 1, 0, t.lists.get(), three, three, MoveInterList::kLonger);
    for (int k = 0; k < 20; ++k) {
        EXPECT_FALSE(swap.perform());
        swap.recordOutcome(MoveOutcome::Infeasible);
    }
    EXPECT_EQ(t.committed(t.a), (Elements{0, 1, 2}));
    // With 2 to 3 elements, a first segment of 2 meets a second of 3.
    const SegmentSpec twoToThree{2, 3, kAnchorAnywhere};
    MoveInterList longer("3-MoveInterListSwapRR__", 1, 0, t.lists.get(), twoToThree, twoToThree, MoveInterList::kLonger);
    int made = 0;
    // Each attempt is rejected, so the next one starts again from the same lists of 3 and 4
    // elements.
    for (int k = 0; k < 20; ++k) made += t.attempt(longer, MoveOutcome::Rejected) ? 1 : 0;
    EXPECT_GT(made, 0);
    EXPECT_TRUE(t.settled("after the exchanges"));
}

TEST(ListMovesTest, WithoutAGroupThereIsNoInterListMove) {
    // No group() call joins the two lists, so the analysis finds no pair for a move between lists
    // to work on.
    ListState s;
    s.list(4);
    s.list(4);
    s.buildLists();
    MoveInterList relocate("MoveInterListRelocate1", 1, 0, s.lists.get(), kOne, kNone, MoveInterList::kShorter);
    EXPECT_FALSE(relocate.perform());
    relocate.recordOutcome(MoveOutcome::Infeasible);
    EXPECT_FALSE(s.info.hasInterListStructure());
}

// --- Random walks ---

// Every move class on three lists over 8 elements under a partition (or a
// disjoint family), committed or rolled back at random: afterwards the lists
// hold distinct elements, and counts and the family agree with them.
class ListMoveWalk : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ListMoveWalk, EveryMoveLeavesASettledState) {
    for (const uint8_t kind : {kindPartition, kindDisjoint}) {
        // A fresh state for each family kind, drawing from the seed of the test parameter. The
        // moves are declared later in this scope and so are destroyed before the structure they
        // point to.
        ListState s(GetParam());
        const uint32_t a = s.list(8);
        const uint32_t b = s.list(8);
        const uint32_t c = s.list(8);
        s.group(kind, {a, b, c});
        for (uint32_t l : {a, b, c}) s.count(l);
        // Element 7 is required in the first list and 0 is barred from the second, so the walk
        // also meets elements with restricted places.
        s.bounds.emplace_back(s.indexOf(a, 7), 0, 7);
        s.bounds.emplace_back(s.indexOf(b, 0), -1, -1);
        s.buildLists();
        // The start breaks the family on purpose of coverage: 1 is in both the first and the third
        // list. settled() therefore compares the family node with what the lists really hold, and
        // does not demand the value 1.
        s.commitLists({{a, {0, 1, 2}}, {b, {3, 4}}, {c, {5, 6, 7, 1}}});
        ListMoveStructure* lists = s.lists.get();
        const SegmentSpec two{2, 4, kAnchorAnywhere};
        const SegmentSpec twoRev{2, 4, kAnchorTail, true};
        const SegmentSpec head{2, 4, kAnchorHead, false, 4};
        std::vector<std::unique_ptr<Move>> moves;
        moves.push_back(std::make_unique<MoveListAdd>("add", 1, 50, lists, MoveListAdd::kRandom));
        moves.push_back(std::make_unique<MoveListRemove>("remove", 1, 50, lists, kOne));
        moves.push_back(std::make_unique<MoveListReplace>("replace", 1, 50, lists, two, 1));
        moves.push_back(std::make_unique<MoveListDisjointReplace>("disjoint", 1, 50, lists, kOne, 1));
        moves.push_back(std::make_unique<MoveListShuffle>("shuffle", 1, 50, lists, two));
        moves.push_back(std::make_unique<MoveListReverse>("reverse", 1, 50, lists,
                                                          SegmentSpec{1, SegmentSpec::kUnlimited, kAnchorAnywhere, true}));
        moves.push_back(std::make_unique<MoveListSwap>("swap", 1, 50, lists, twoRev, head, false));
        moves.push_back(std::make_unique<MoveListSwap>("swap=", 1, 50, lists, two, two, true));
        moves.push_back(std::make_unique<MoveListSwap>("insert", 1, 50, lists, kNone, two, false));
        // Mode -1 is paired with an empty second segment, which makes it a relocation; modes 0 and
        // 1 exchange with a segment at the head.
        for (int mode : {-1, 0, 1})
            moves.push_back(std::make_unique<MoveInterList>("inter", 1, 50, lists, twoRev, mode == -1 ? kNone : head, mode));
        // The choice of moves and outcomes has its own random state, so it does not consume draws
        // from the one the moves use.
        uint32_t draw = GetParam();
        int performed = 0;
        for (int step = 0; step < 600; ++step) {
            Move& move = *moves[randomBelow(draw, static_cast<uint32_t>(moves.size()))];
            const MoveOutcome outcome = randomCoin(draw) ? MoveOutcome::Accepted : MoveOutcome::Rejected;
            performed += s.attempt(move, outcome) ? 1 : 0;
            // Stop at the first bad state, so that the message names the step and move that caused
            // it and later steps do not repeat the failure.
            if (!s.settled(move.name() + " at step " + std::to_string(step))) return;
        }
        // At least a quarter of the 600 steps must really perform a move, or the walk would prove
        // little.
        EXPECT_GT(performed, 150);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ListMoveWalk, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
}  // namespace tarvek::testing
