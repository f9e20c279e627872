/*
 * Checks containers that hold a set of positions below n. One list of typed tests runs over every
 * representation through their shared calls, and separate tests pin down what single
 * representations do at their edges and in their storage. Expected answers come from a std::set,
 * from a predicate or from hand-worked positions. The subset is not asked for its own size: n goes
 * into the calls and must be the same one throughout.
 */
#include "nodes/Subset.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

// Every kind behind one interface, with the largest n it serves in the tests.
template <typename S>
struct Kind {
    // A kind that declares kCapacity is tested up to exactly that size, where no spare position is
    // left; any other kind gets 300.
    static uint32_t maxN() {
        if constexpr (requires { S::kCapacity; }) return S::kCapacity;
        else return 300;
    }
};

template <typename S>
class SubsetKindTest : public ::testing::Test {};

using AllKinds = ::testing::Types<SubsetMask<unsigned char>, SubsetMask<unsigned short>, SubsetMask<unsigned int>,
                                  SubsetMask<unsigned long long>, SubsetBits<2>, SubsetBits<4>, SubsetBits<8>,
                                  SubsetBits<16>, Subset<unsigned short>, Subset<unsigned int>>;
TYPED_TEST_SUITE(SubsetKindTest, AllKinds);

// Members in the rank order the kind defines (ascending for masks and bits,
// array order for Subset<T>): the first count() ranks.
template <typename S>
std::vector<uint32_t> memberList(const S& s, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t r = 0; r < s.count(); ++r) out.push_back(s.rankElement(r, n));
    return out;
}

TYPED_TEST(SubsetKindTest, RandomOperationsMatchAReferenceSet) {
    using S = TypeParam;
    // A maxN() of 300 gives n = 1, 3, 151 and 300: a single position, a partly used store and a
    // full one.
    for (uint32_t n : {1u, 3u, Kind<S>::maxN() / 2 + 1, Kind<S>::maxN()}) {
        S s;
        s.init(n);
        std::set<uint32_t> reference;
        uint32_t seed = 17 + n;
        for (int step = 0; step < 600; ++step) {
            uint32_t k = randomBelow(seed, n);
            if (randomCoin(seed)) {
                s.add(k, n);
                reference.insert(k);
            } else {
                s.remove(k, n);
                reference.erase(k);
            }
            // Adds of members and removes of non-members occur often here, so comparing after each
            // step catches a count that drifts on such a no-op.
            ASSERT_EQ(s.count(), reference.size());
        }
        for (uint32_t k = 0; k < n; ++k) ASSERT_EQ(s.contains(k, n), reference.count(k) == 1) << k;
        // Sorted first, because array order in Subset<T> depends on the history of adds and
        // removes.
        std::vector<uint32_t> got = memberList(s, n);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, std::vector<uint32_t>(reference.begin(), reference.end()));
        // Ranks past the members name every non-member once (not for Subset<T>,
        // whose rank order is its array order, which also covers all positions).
        std::vector<uint32_t> all;
        for (uint32_t r = 0; r < n; ++r) all.push_back(s.rankElement(r, n));
        std::sort(all.begin(), all.end());
        // Equality with 0..n-1 shows that rankElement is a permutation: no position is missing and
        // none comes twice.
        for (uint32_t r = 0; r < n; ++r) ASSERT_EQ(all[r], r);
        s.release();
    }
}

TYPED_TEST(SubsetKindTest, RandomMemberDrawsOnlyWhenThereIsAChoice) {
    using S = TypeParam;
    const uint32_t n = std::min<uint32_t>(Kind<S>::maxN(), 100);
    S s;
    s.init(n);
    uint32_t seed = 5;
    // With no member or just one the answer is forced, and the seed must stay as it was; a
    // needless draw would shift the random choices that follow.
    EXPECT_EQ(s.randomMember(seed, n), kNoPosition);
    EXPECT_EQ(seed, 5u);
    s.add(n - 1, n);
    EXPECT_EQ(s.randomMember(seed, n), n - 1);
    EXPECT_EQ(seed, 5u);
    s.add(0, n);
    std::set<uint32_t> seen;
    for (int k = 0; k < 200; ++k) seen.insert(s.randomMember(seed, n));
    EXPECT_EQ(seen, (std::set<uint32_t>{0, n - 1}));
    EXPECT_NE(seed, 5u);
}

TYPED_TEST(SubsetKindTest, AddAndRemoveAreIdempotent) {
    using S = TypeParam;
    const uint32_t n = std::min<uint32_t>(Kind<S>::maxN(), 70);
    S s;
    s.init(n);
    s.add(2, n);
    s.add(2, n);
    EXPECT_EQ(s.count(), 1u);
    s.remove(3, n);
    EXPECT_EQ(s.count(), 1u);
    s.remove(2, n);
    s.remove(2, n);
    EXPECT_EQ(s.count(), 0u);
}

TYPED_TEST(SubsetKindTest, PredicateOperationsTestEachCandidateOnce) {
    using S = TypeParam;
    const uint32_t n = std::min<uint32_t>(Kind<S>::maxN(), 90);
    S s;
    s.init(n);
    auto even = [](uint32_t k) { return k % 2 == 0; };
    fillSubset(s, n, even);
    EXPECT_TRUE(checkSubset(s, n, even));
    // The even positions below n number (n + 1) / 2: n = 90 gives 45, and an odd n = 7 gives 4 (0,
    // 2, 4, 6).
    EXPECT_EQ(s.count(), (n + 1) / 2);

    // Adding where k % 3 == 0 tests only the non-members (odd positions).
    std::vector<uint32_t> tested;
    addMembersWhere(s, n, [&](uint32_t k) {
        tested.push_back(k);
        return k % 3 == 0;
    });
    std::sort(tested.begin(), tested.end());
    std::vector<uint32_t> odd;
    for (uint32_t k = 1; k < n; k += 2) odd.push_back(k);
    // Comparing sorted lists rather than sets also catches a position tested twice.
    EXPECT_EQ(tested, odd);
    // Members stay without being tested again: 2 remains though it fails k % 3 == 0, 3 joins, 5
    // stays out.
    EXPECT_TRUE(checkSubset(s, n, [](uint32_t k) { return k % 2 == 0 || k % 3 == 0; }));

    // Removing unless k % 4 == 0 tests only the members.
    tested.clear();
    // Read before the removal, which changes count().
    uint32_t membersBefore = s.count();
    removeMembersUnless(s, n, [&](uint32_t k) {
        tested.push_back(k);
        return k % 4 == 0;
    });
    EXPECT_EQ(tested.size(), membersBefore);
    EXPECT_TRUE(checkSubset(s, n, [](uint32_t k) { return k % 4 == 0; }));

    addMembersWhere(s, n, [](uint32_t) { return true; });
    EXPECT_EQ(s.count(), n);
    removeMembersUnless(s, n, [](uint32_t) { return false; });
    EXPECT_EQ(s.count(), 0u);
    // The subset is empty and the predicate holds at n - 1 alone, so the check must also find
    // missing members, up to the last position.
    EXPECT_FALSE(checkSubset(s, n, [n](uint32_t k) { return k == n - 1; }));
}

TEST(SubsetTest, CheckOfAnEmptyOperandListHolds) {
    SubsetMask<unsigned char> s;
    EXPECT_TRUE(checkSubset(s, 0, [](uint32_t) { return true; }));
}

TEST(SubsetTest, MaskSelectPastTheEndIsNotBelowN) {
    SubsetMask<unsigned char> s;
    s.mask = 0xFF;
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(s.select(k, 8), k);
    // A rank with no position behind it yields some value of at least n, so a caller detects it
    // with a comparison against n, not with equality.
    for (uint32_t k = 8; k < 20; ++k) EXPECT_GE(s.select(k, 8), 8u);
    SubsetMask<unsigned short> t;
    t.mask = 0b1010;  // members 1, 3 over n = 5; non-members 0, 2, 4
    EXPECT_EQ(t.select(0, 5), 1u);
    EXPECT_EQ(t.select(1, 5), 3u);
    EXPECT_EQ(t.select(2, 5), 0u);
    EXPECT_EQ(t.select(3, 5), 2u);
    EXPECT_EQ(t.select(4, 5), 4u);
    EXPECT_EQ(t.select(5, 5), 5u);
}

TEST(SubsetTest, BitsSelectAndNextMemberAtTheEdges) {
    SubsetBits<2> s;
    const uint32_t n = 100;
    for (uint32_t k = 0; k < 100; ++k) EXPECT_EQ(s.selectNonMember(k, n), k);
    // Positions 100 to 127 are stored but lie outside n. They count as non-members in the ranking,
    // and the result is cut to n = 100; from rank 128 on the answer is the capacity, 128.
    for (uint32_t k = 100; k < 128; ++k) EXPECT_EQ(s.selectNonMember(k, n), 100u);
    EXPECT_EQ(s.selectNonMember(128, n), 128u);
    EXPECT_EQ(s.selectNonMember(500, n), 128u);
    EXPECT_EQ(s.nextMember(0, n), n);

    s.add(99, n);
    EXPECT_EQ(s.selectMember(0, n), 99u);
    EXPECT_EQ(s.nextMember(0, n), 99u);
    // The search includes its starting position.
    EXPECT_EQ(s.nextMember(99, n), 99u);
    EXPECT_EQ(s.nextMember(100, n), n);
    // A missing rank gives the capacity 128 here, whereas nextMember gives n = 100 when nothing
    // follows.
    EXPECT_EQ(s.selectMember(1, n), 128u);
    s.add(3, n);
    s.add(64, n);
    EXPECT_EQ(s.count(), 3u);
    EXPECT_EQ(s.selectMember(0, n), 3u);
    EXPECT_EQ(s.selectMember(1, n), 64u);
    EXPECT_EQ(s.selectMember(2, n), 99u);
    EXPECT_EQ(s.nextMember(4, n), 64u);
    EXPECT_EQ(s.nextMember(65, n), 99u);
    EXPECT_EQ(s.selectNonMember(3, n), 4u);
    // Below 64 only 3 is a member, so the non-members there take ranks 0 to 62; rank 63 must skip
    // the member 64 and land on 65.
    EXPECT_EQ(s.selectNonMember(63, n), 65u);
}

TEST(SubsetTest, ArraySubsetKeepsItsInverse) {
    Subset<unsigned short> s;
    const uint32_t n = 5;
    s.init(n);
    s.add(3, n);
    s.add(1, n);
    // 3 was added first, so its removal must close the gap: members fill the places below top, and
    // 1 has to end up at place 0.
    s.remove(3, n);
    EXPECT_EQ(s.top, 1);
    EXPECT_TRUE(s.contains(1, n));
    EXPECT_FALSE(s.contains(3, n));
    // The array has two halves: the first n entries hold the positions in their current order, and
    // entry n + k holds the place of position k. Any exchange in the first half must update the
    // second.
    for (uint32_t p = 0; p < n; ++p) EXPECT_EQ(s.array[n + s.array[p]], p);

    // The debug print lists members in array order.
    s.add(4, n);
    s.add(0, n);
    std::ostringstream captured;
    printSubset(captured, "m=", s, n);
    std::ostringstream expected;
    expected << "m=";
    for (uint32_t p = 0; p < s.top; ++p) expected << ' ' << s.array[p];
    expected << '\n';
    EXPECT_EQ(captured.str(), expected.str());
    EXPECT_EQ(s.array[0], 1);  // first member added stays first
}

TEST(SubsetTest, PrintOfMaskAndBitsIsAscending) {
    SubsetBits<4> b;
    b.add(200, 210);
    b.add(7, 210);
    b.add(64, 210);
    std::ostringstream captured;
    printSubset(captured, "bits=", b, 210);
    SubsetMask<unsigned int> m;
    // Appended to the same stream; an empty subset prints its label and the newline alone.
    printSubset(captured, "mask=", m, 20);
    EXPECT_EQ(captured.str(), "bits= 7 64 200\nmask=\n");
}

TEST(SubsetTest, LargestShortSubsetStillFits) {
    // 65534 operands: places and top up to 65534 fit in 16 bits.
    const uint32_t n = 65534;
    Subset<unsigned short> s;
    s.init(n);
    addMembersWhere(s, n, [](uint32_t) { return true; });
    EXPECT_EQ(s.count(), n);
    EXPECT_TRUE(s.contains(n - 1, n));
    // Removing from a completely full subset takes top from 65534 to 65533, and the member with
    // the highest position must survive it.
    s.remove(0, n);
    EXPECT_EQ(s.count(), n - 1);
    EXPECT_FALSE(s.contains(0, n));
    EXPECT_TRUE(s.contains(n - 1, n));
}

}  // namespace
}  // namespace tarvek
