/*
 * Checks the functions that merge a batch of bound changes into an existing list. An index already
 * listed gets the intersection of both bounds in place, and an unlisted one is appended. The plain
 * and typed forms take a dense batch, and the typed form also rounds integer bounds. The sparse
 * form reads keys and values from sparse vectors, translates indices through a map and starts new
 * entries from base bounds. A shared work vector tracks indices during a merge, and differences
 * below the tolerance, 1e-6 here, do not count as tighter.
 */
#include "tree/BoundChangeMerge.h"

#include <gtest/gtest.h>

#include <vector>

#include "ExcCapture.h"
#include "model/BoundKey.h"
#include "model/Env.h"

namespace mipsolver::test {
namespace {

// A list of bound changes with room for appended ones.
struct List {
    int32_t count = 0;
    // The arrays have a fixed length of 16, because a merge writes appended entries through raw
    // pointers and cannot grow them. Listed plus appended entries must fit.
    std::vector<int32_t> indices = std::vector<int32_t>(16);
    std::vector<uint8_t> types = std::vector<uint8_t>(16);
    std::vector<uint8_t> keys = std::vector<uint8_t>(16);
    std::vector<double> lowers = std::vector<double>(16);
    std::vector<double> uppers = std::vector<double>(16);

    void add(int32_t index, uint8_t type, uint8_t key, double lo, double up) {
        indices[count] = index;
        types[count] = type;
        keys[count] = key;
        lowers[count] = lo;
        uppers[count] = up;
        ++count;
    }
    // The merge changes the list through this view: the tests read the new length from count
    // afterwards, so the view must refer to it rather than copy it.
    BoundChangeList view() { return {count, indices.data(), types.data(), keys.data(), lowers.data(), uppers.data()}; }
    BoundChangeBatch batch() const {
        return {count, indices.data(), types.data(), keys.data(), lowers.data(), uppers.data()};
    }
};

class BoundChangeMergeTest : public ::testing::Test {
protected:
    Env env{nullptr};
    SparseVector<int32_t> work{env, 20, 0, false};
};

TEST_F(BoundChangeMergeTest, ListedEntriesTakeTheIntersection) {
    struct Case {
        const char* name;
        uint8_t type;
        uint8_t key;
        double lo, up;
        uint8_t newKey;
        double newLo, newUp;
        uint8_t keyAfter;
        double loAfter, upAfter;
    };
    // Expected results with tolerance 1e-6. Upper bound 2.0000000001 leaves a width of 1e-10 above
    // 2, so the key becomes fixed while both values stay as they are. Integer bound 2.9999999 is
    // within the tolerance of 3 and rounds to 3, not down to 2. Lower bound 1 + 1e-7 exceeds 1 by
    // too little and is dropped.
    const Case cases[] = {
        {"lower meets upper", VnlVarTypeCont, VnlBndLo, 0, 0, VnlBndUp, 0, 1, VnlBndRa, 0, 1},
        {"a range closing within the tolerance", VnlVarTypeCont, VnlBndRa, 0, 5, VnlBndRa, 2, 2.0000000001, VnlBndFx, 2,
         2.0000000001},
        {"an integer entry is rounded", VnlVarTypeInt, VnlBndRa, 0, 3.7, VnlBndUp, 0, 2.9999999, VnlBndRa, 0, 3},
        {"a lower bound not above by more than the tolerance", VnlVarTypeCont, VnlBndRa, 1, 4, VnlBndLo, 1 + 1e-7, 0,
         VnlBndRa, 1, 4},
        {"a free entry gains both sides", VnlVarTypeCont, VnlBndFr, 0, 0, VnlBndRa, -2, 2, VnlBndRa, -2, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Both forms run on the same case with fresh lists but a shared work vector.
        for (bool typed : {false, true}) {
            List list;
            list.add(7, k.type, k.key, k.lo, k.up);
            List batch;
            batch.add(7, k.type, k.newKey, k.newLo, k.newUp);
            if (typed)
                MergeTypedBoundChanges(list.view(), batch.batch(), work, 1e-6);
            else
                MergeBoundChanges(list.view(), batch.batch(), work, 1e-6);
            ASSERT_EQ(list.count, 1);
            EXPECT_EQ(list.keys[0], k.keyAfter);
            EXPECT_EQ(list.lowers[0], k.loAfter);
            // Rounding applies to typed lists only.
            const bool rounded = typed || k.type == VnlVarTypeCont;
            // The plain form does not round, so the upper bound of the integer case is left
            // unchecked there.
            if (rounded) {
                EXPECT_EQ(list.uppers[0], k.upAfter);
            }
            // Nothing was appended, so the work vector ends empty and can serve the next merge.
            EXPECT_EQ(work.Nnz(), 0);
        }
    }
}

TEST_F(BoundChangeMergeTest, UnlistedIndicesAreAppendedInBatchOrder) {
    List list;
    list.add(3, VnlVarTypeCont, VnlBndLo, 0, 0);
    List batch;
    batch.add(9, VnlVarTypeInt, VnlBndUp, 0, 4);
    // Index 3 is already listed, so it merges into slot 0 and takes no new slot; 9 and 1 go to
    // slots 1 and 2.
    batch.add(3, VnlVarTypeCont, VnlBndUp, 0, 6);
    batch.add(1, VnlVarTypeBin, VnlBndFx, 1, 1);
    MergeTypedBoundChanges(list.view(), batch.batch(), work, 1e-6);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.keys[0], VnlBndRa);
    EXPECT_EQ(list.uppers[0], 6.0);
    EXPECT_EQ(list.indices[1], 9);
    // Appended entries take their type from the batch.
    EXPECT_EQ(list.types[1], VnlVarTypeInt);
    EXPECT_EQ(list.indices[2], 1);
    EXPECT_EQ(list.types[2], VnlVarTypeBin);
    // The work vector keeps the appended indices.
    EXPECT_EQ(work.Nnz(), 2);
    EXPECT_GE(work.PositionOf(9), 0);
    EXPECT_GE(work.PositionOf(1), 0);
    // A negative position means not held: index 3 was in the list beforehand, so it is not among
    // the appended ones.
    EXPECT_LT(work.PositionOf(3), 0);
}

class SparseMergeTest : public BoundChangeMergeTest {
protected:
    // Base bounds of indices 0 .. 5; the batch's index o maps to list index o + 1.
    std::vector<uint8_t> baseTypes{VnlVarTypeCont, VnlVarTypeInt, VnlVarTypeCont, VnlVarTypeCont, VnlVarTypeCont,
                                   VnlVarTypeCont};
    // The key tells which values count, so the 0 stored as upper bound of index 0 is no bound.
    // Index 3 has only its upper bound 5, and index 4 has none.
    std::vector<uint8_t> baseKeys{VnlBndLo, VnlBndRa, VnlBndLo, VnlBndUp, VnlBndFr, VnlBndRa};
    std::vector<double> baseLo{0, 0, 1, 0, 0, 2};
    std::vector<double> baseUp{0, 8, 0, 5, 0, 6};
    std::vector<int32_t> map{1, 2, 3, 4, 5};
    BaseBounds base() { return {baseTypes.data(), baseKeys.data(), baseLo.data(), baseUp.data()}; }

    // These are indexed by batch index, 0 to 4, not by list index. A key names the sides that
    // change, and each named side needs an entry in the matching value vector.
    SparseVector<char> keys{env, 5, 0, false};
    SparseVector<double> lowers{env, 5, 0, false};
    SparseVector<double> uppers{env, 5, 0, false};
};

TEST_F(SparseMergeTest, AnEmptyKeyVectorChangesNothing) {
    List list;
    list.add(1, VnlVarTypeInt, VnlBndRa, 0, 8);
    EXPECT_FALSE(MergeSparseBoundChanges(base(), map.data(), list.view(), keys, lowers, uppers, work, 1e-6));
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.uppers[0], 8.0);
}

TEST_F(SparseMergeTest, ListedEntriesMergeAndNewOnesStartFromTheBase) {
    List list;
    // The entry's own type and bounds are used, not the base, which has index 2 as continuous.
    // That is why 3.5 becomes 3 below.
    list.add(2, VnlVarTypeInt, VnlBndRa, 0, 8);  // batch index 1
    keys.Set(1, char(VnlBndUp));
    uppers.Set(1, 3.5);
    keys.Set(2, char(VnlBndLo));  // list index 3: base Up [-, 5]: gains a lower side
    lowers.Set(2, 1.0);
    // The base range [2, 6] lies inside [1, 7], so neither side moves, yet the entry is still
    // appended with the base bounds.
    keys.Set(4, char(VnlBndRa));  // list index 5: base Ra [2, 6], change [1, 7] not tighter
    lowers.Set(4, 1.0);
    uppers.Set(4, 7.0);
    keys.Set(3, char(VnlBndLo));  // list index 4: base free: gains a lower side
    lowers.Set(3, -3.0);
    EXPECT_FALSE(MergeSparseBoundChanges(base(), map.data(), list.view(), keys, lowers, uppers, work, 1e-6));
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.keys[0], VnlBndRa);
    EXPECT_EQ(list.uppers[0], 3.0);  // an integer entry, rounded down
    // Appended in key-vector order: 3, 5, 4.
    EXPECT_EQ(list.indices[1], 3);
    EXPECT_EQ(list.keys[1], VnlBndRa);
    EXPECT_EQ(list.lowers[1], 1.0);
    EXPECT_EQ(list.uppers[1], 5.0);
    EXPECT_EQ(list.indices[2], 5);
    EXPECT_EQ(list.keys[2], VnlBndRa);
    EXPECT_EQ(list.lowers[2], 2.0);  // the tighter base bounds stay
    EXPECT_EQ(list.uppers[2], 6.0);
    EXPECT_EQ(list.indices[3], 4);
    EXPECT_EQ(list.keys[3], VnlBndLo);
    EXPECT_EQ(list.lowers[3], -3.0);
}

TEST_F(SparseMergeTest, ANewEntryClosingItsRangeIsFixed) {
    List list;
    keys.Set(0, char(VnlBndUp));  // list index 1: base Ra [0, 8]
    // The new range [0, 1e-8] is narrower than the tolerance, so the entry becomes fixed. Both
    // bounds take the value 1e-8, which is not rounded to 0 although the entry is an integer.
    uppers.Set(0, 1e-8);
    EXPECT_FALSE(MergeSparseBoundChanges(base(), map.data(), list.view(), keys, lowers, uppers, work, 1e-6));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.keys[0], VnlBndFx);
    EXPECT_EQ(list.lowers[0], 1e-8);
    EXPECT_EQ(list.uppers[0], 1e-8);
    EXPECT_EQ(list.types[0], VnlVarTypeInt);
}

TEST_F(SparseMergeTest, AKeyWithoutItsBoundValueIsAnInternalError) {
    List list;
    keys.Set(2, char(VnlBndLo));  // no lower value for batch index 2
    EXPECT_EQ(CodeOf([&] {
                  MergeSparseBoundChanges(base(), map.data(), list.view(), keys, lowers, uppers, work, 1e-6);
              }),
              VnlRetPosBug);
    // The error comes before the list grows, so no half-filled entry is counted.
    EXPECT_EQ(list.count, 0);
}

}  // namespace
}  // namespace mipsolver::test
