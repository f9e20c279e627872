/*
 * Checks the store of cutting planes: which cuts it refuses, how it scales, orders, hashes and
 * identifies the ones it keeps, and how removals renumber the rest. Fixture tests push a Row
 * through add and read it back through get, so they compare plain vectors with what the pool
 * stored. The small tests pin single rules with hand-picked numbers, and the allocation test
 * refuses one memory request per round while cuts are being added. The random test runs the pool
 * beside a plain list in which entry i mirrors cut i, and rebuilds the expected lookups from the
 * cuts after each step. Detection of parallel cuts is on by default and can be switched only while
 * a pool is empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "AllocationFailure.h"
#include "ExcCapture.h"
#include "cuts/cutpool/CutPool.h"
#include "model/BoundKey.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

using test::CodeOf;

// Shared by the pools, the environment's memory and the read buffers of get, so the column indices
// used in the tests have to stay within 0 to 49.
constexpr int32_t kCols = 50;

// The key decides which of lower and upper count; a side the key does not have is left at a filler
// value and must not be compared. idx and val run in parallel, in any column order.
struct Row {
    uint8_t key = VnlBndLo;
    double lower = 0.0;
    double upper = 0.0;
    std::vector<int32_t> idx;
    std::vector<double> val;
};

class CutPoolTest : public ::testing::Test {
protected:
    // Gives the environment's memory its size before a test body creates a pool on it.
    void SetUp() override { env.GetMemory()->Resize(10, kCols, 10 + kCols); }

    // Returns whether the pool stored the cut. With hasId false the id argument carries no
    // meaning, and a test that needs the cut's id reads it back through GetCutId.
    bool add(CutPool& pool, const Row& r, CutMethod method = CutMethodUser, uint64_t id = 0, bool hasId = false) {
        return pool.AddCut(method, r.key, r.lower, r.upper, static_cast<int32_t>(r.idx.size()), r.idx.data(),
                           r.val.data(), id, hasId, CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol);
    }

    // The length of a cut is known only after GetCut has written n, so the buffers start with room
    // for all the columns and are cut down afterwards. A missing side may come back with any
    // value, hence callers look at the key first.
    Row get(CutPool& pool, int32_t i) {
        Row r;
        r.idx.resize(kCols);
        r.val.resize(kCols);
        int32_t n = 0;
        pool.GetCut(i, r.key, r.lower, r.upper, n, r.idx.data(), r.val.data());
        r.idx.resize(n);
        r.val.resize(n);
        return r;
    }

    // Pools are locals of the test bodies and are handed this object's address; as a fixture
    // member it outlives them.
    Env env{nullptr};
};

// Row is filled in member order here, so reordering its fields would silently change what lo and
// up build.
Row lo(std::vector<int32_t> idx, std::vector<double> val, double lower) {
    return Row{VnlBndLo, lower, 0.0, std::move(idx), std::move(val)};
}
Row up(std::vector<int32_t> idx, std::vector<double> val, double upper) {
    return Row{VnlBndUp, 0.0, upper, std::move(idx), std::move(val)};
}

TEST_F(CutPoolTest, AnEmptyOrNegligibleCutIsRefusedAndDrawsNoSalt) {
    CutPool pool(&env, 0, kCols);
    // Read before the refused adds, so that the comparison at the end shows they left the salt
    // alone.
    const uint64_t salt = pool.GetIdSalt();
    EXPECT_FALSE(add(pool, lo({}, {}, 1.0)));
    // Both coefficients are negligible, so nothing of the cut remains and it is refused like the
    // empty one.
    EXPECT_FALSE(add(pool, lo({1, 2}, {1e-17, -1e-18}, 1.0)));
    EXPECT_EQ(pool.GetNumCuts(), 0);
    EXPECT_EQ(pool.GetIdSalt(), salt);
}

// x1 + 2x3 >= 1 is stored first; each case then offers one cut to a copy of
// that pool (detection on, scaling off).
TEST_F(CutPoolTest, ParallelCutsAreRefusedUnlessTighter) {
    struct Case {
        const char* name;
        Row cut;
        bool stored;
        // The right-hand side expected after conversion to the scale of x1 + 2x3. It stays 0, and
        // is not read, where the cut is refused or is kept with an upper side.
        double lowerInStoredScale;
    };
    // Dividing by the factor to the stored cut decides each case. 2x1 + 4x3 >= 2 becomes x1 + 2x3
    // >= 1, which gains nothing, while a side of 4 becomes 2 and is tighter. -x1 - 2x3 <= -2 has
    // factor -1, which turns it into x1 + 2x3 >= 2. A gain of 1e-7 is too small to count.
    const std::vector<Case> cases = {
        {"half-scaled copy", lo({1, 3}, {2, 4}, 2), false, 0},
        {"tighter scaled copy", lo({3, 1}, {4, 2}, 4), true, 2},
        {"sign flip tighter", up({1, 3}, {-1, -2}, -2), true, 2},
        {"sign flip equal", up({1, 3}, {-1, -2}, -1), false, 0},
        {"within the margin", lo({1, 3}, {1, 2}, 1 + 1e-7), false, 0},
        {"upper side where the stored has none", up({1, 3}, {1, 2}, 5), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own pool, otherwise a cut stored by one case would decide the next.
        CutPool pool(&env, 0, kCols);
        pool.SetScaleCoefficients(false);
        ASSERT_TRUE(add(pool, lo({1, 3}, {1, 2}, 1)));
        const uint64_t salt = pool.GetIdSalt();
        EXPECT_EQ(add(pool, c.cut), c.stored);
        EXPECT_EQ(pool.GetNumCuts(), c.stored ? 2 : 1);
        // A refused cut leaves no second entry to read.
        if (!c.stored) continue;
        // A tighter parallel cut keeps the salt and is stored in the scale of
        // the stored one, sorted by column.
        EXPECT_EQ(pool.GetIdSalt(), salt);
        const Row r = get(pool, 1);
        EXPECT_EQ(r.idx, (std::vector<int32_t>{1, 3}));
        EXPECT_DOUBLE_EQ(r.val[0], 1.0);
        EXPECT_DOUBLE_EQ(r.val[1], 2.0);
        // Only the last case has an upper side and a positive first coefficient. The flipped cuts
        // are converted by a negative factor, which reverses the inequality, so they come back
        // with a lower side.
        if (c.cut.key == VnlBndUp && c.cut.val[0] > 0) {
            EXPECT_EQ(r.key, VnlBndUp);
        } else {
            EXPECT_EQ(r.key, VnlBndLo);
            EXPECT_DOUBLE_EQ(r.lower, c.lowerInStoredScale);
        }
    }
}

// With x1 + 2x3 >= 1 and x1 + 2x3 >= 2 stored, a cut is refused when any
// stored parallel cut is at least as tight, not only the first.
TEST_F(CutPoolTest, AParallelCutMustBeTighterThanEveryStoredOne) {
    CutPool pool(&env, 0, kCols);
    pool.SetScaleCoefficients(false);
    ASSERT_TRUE(add(pool, lo({1, 3}, {1, 2}, 1)));
    ASSERT_TRUE(add(pool, lo({1, 3}, {1, 2}, 2)));
    // The same as x1 + 2x3 >= 2: tighter than the first stored cut but only equal to the second.
    EXPECT_FALSE(add(pool, up({1, 3}, {-1, -2}, -2)));
    // Halved, the side is 1.5, which beats the 1 but not the 2.
    EXPECT_FALSE(add(pool, lo({1, 3}, {2, 4}, 3)));
    EXPECT_EQ(pool.GetNumCuts(), 2);
    // Halved, the side is 2.5, which beats both stored sides.
    EXPECT_TRUE(add(pool, lo({1, 3}, {2, 4}, 5)));
    EXPECT_EQ(pool.GetNumCuts(), 3);
}

TEST_F(CutPoolTest, SameSupportWithOtherRatiosIsNewAndSharesTheHashList) {
    CutPool pool(&env, 0, kCols);
    ASSERT_TRUE(add(pool, lo({1, 3}, {1, 2}, 1)));
    // Column 1 has the coefficient 1 + 1e-6 instead of 1 beside the same 2 on column 3. That
    // difference is enough for the cuts not to count as parallel, so the second is kept although
    // its side is no tighter.
    ASSERT_TRUE(add(pool, lo({3, 1}, {2, 1 + 1e-6}, 1)));
    ASSERT_EQ(pool.GetNumCuts(), 2);
    // The hash depends on the set of columns alone, neither on the values nor on the order in
    // which the columns were passed. Cuts with equal hashes share one list, which holds their ids
    // in the order they were added.
    EXPECT_EQ(pool.GetCutHash(0), pool.GetCutHash(1));
    EXPECT_EQ(pool.GetHashList(pool.GetCutHash(0)), (std::vector<uint64_t>{pool.GetCutId(0), pool.GetCutId(1)}));
}

TEST_F(CutPoolTest, ScalingBringsCoefficientsIntoRange) {
    struct Case {
        std::vector<double> in;
        double factor;
    };
    // The factor applies to the whole cut. For example, 2 and 400 times 0.005 become 0.01 and 2,
    // and 0.5 and 0.8 times 1.25 become 0.625 and 1, whereas 0.02 and 1 are stored unchanged.
    const std::vector<Case> cases = {
        {{0.001, 0.5}, 1000.0}, {{2, 400}, 0.005}, {{0.5, 0.8}, 1.25}, {{1e-7, 1e3}, 100.0}, {{0.02, 1}, 1.0},
    };
    for (const Case& c : cases) {
        CutPool pool(&env, 0, kCols);
        // A range key makes both sides count: they must take the same factor as the coefficients
        // or the cut would describe another region. With factor 1000 the sides -1 and 2 become
        // -1000 and 2000. The temporary index vector lives until the call has returned.
        ASSERT_TRUE(pool.AddCut(CutMethodMir, VnlBndRa, -1.0, 2.0, 2, std::vector<int32_t>{4, 7}.data(),
                                c.in.data(), 0, false, CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol));
        const Row r = get(pool, 0);
        EXPECT_EQ(r.key, VnlBndRa);
        // The tolerance grows with the factor because the rounding error of the product does.
        EXPECT_NEAR(r.val[0], c.in[0] * c.factor, 1e-12 * c.factor);
        EXPECT_NEAR(r.val[1], c.in[1] * c.factor, 1e-12 * c.factor);
        EXPECT_NEAR(r.lower, -c.factor, 1e-12 * c.factor);
        EXPECT_NEAR(r.upper, 2 * c.factor, 1e-12 * c.factor);
        EXPECT_EQ(pool.GetCutMethod(0), CutMethodMir);
    }
}

TEST_F(CutPoolTest, ASparseCutIsStoredAsItsPairs) {
    CutPool pool(&env, 0, kCols);
    pool.SetScaleCoefficients(false);
    SparseVector<double> row(env, kCols, 1, true);
    // Set out of column order on purpose; the stored cut comes back sorted because detection is
    // on.
    row.Set(8, 2.0);
    row.Set(3, -1.0);
    ASSERT_TRUE(pool.AddSparseCut(CutMethodFlow, VnlBndUp, 0, 4, row, 0, false, CutPool::kZeroTol,
                                  CutPool::kRatioTol, CutPool::kThirdTol));
    const Row r = get(pool, 0);
    EXPECT_EQ(r.idx, (std::vector<int32_t>{3, 8}));
    EXPECT_EQ(r.val, (std::vector<double>{-1.0, 2.0}));
    EXPECT_EQ(r.upper, 4);
    // The same pairs again are a repeat.
    EXPECT_FALSE(pool.AddSparseCut(CutMethodFlow, VnlBndUp, 0, 4, row, 0, false, CutPool::kZeroTol,
                                   CutPool::kRatioTol, CutPool::kThirdTol));
    // A cleared vector has no pairs left, so it is refused as an empty cut.
    row.Clear();
    EXPECT_FALSE(pool.AddSparseCut(CutMethodFlow, VnlBndUp, 0, 4, row, 0, false, CutPool::kZeroTol,
                                   CutPool::kRatioTol, CutPool::kThirdTol));
}

TEST_F(CutPoolTest, WithoutDetectionCutsKeepTheCallersOrderAndHashZero) {
    CutPool pool(&env, 0, kCols);
    // Has to come before the first add, since the switch is an error once the pool holds cuts.
    pool.SetDetectDuplicates(false);
    pool.SetScaleCoefficients(false);
    ASSERT_TRUE(add(pool, lo({9, 2, 5}, {1, 2, 3}, 1)));
    // An exact repeat is stored as a second cut because nothing is compared, and no sorting takes
    // place either.
    ASSERT_TRUE(add(pool, lo({9, 2, 5}, {1, 2, 3}, 1)));
    EXPECT_EQ(pool.GetNumCuts(), 2);
    EXPECT_EQ(get(pool, 0).idx, (std::vector<int32_t>{9, 2, 5}));
    EXPECT_EQ(pool.GetCutHash(0), 0u);
}

TEST_F(CutPoolTest, FindByIdFindsOnlyStoredIdsAndTheLastOfEqualOnes) {
    CutPool pool(&env, 0, kCols);
    EXPECT_EQ(pool.FindById(7), -1);
    // Ids given by the caller need not be unique: 10 ends up on cuts 0 and 2, with 30 on cut 1
    // between them.
    ASSERT_TRUE(add(pool, lo({1}, {1}, 1), CutMethodUser, 10, true));
    ASSERT_TRUE(add(pool, lo({2}, {1}, 1), CutMethodUser, 30, true));
    ASSERT_TRUE(add(pool, lo({3}, {1}, 1), CutMethodUser, 10, true));
    // 20 lies between two stored ids, so a lookup must not settle for the nearest one.
    EXPECT_EQ(pool.FindById(20), -1);
    EXPECT_EQ(pool.FindById(30), 1);
    EXPECT_EQ(pool.FindById(10), 2);
    const int32_t last = 2;
    // With the later holder of id 10 gone, the lookup has to fall back to the earlier one at
    // position 0.
    pool.RemoveCuts(1, &last);
    EXPECT_EQ(pool.FindById(10), 0);
}

TEST_F(CutPoolTest, RemovingCutsKeepsTheOthersInOrderAndFindable) {
    // Without detection the cuts carry hash 0, so removal and the search by id have to work in
    // both modes.
    for (const bool detect : {true, false}) {
        CutPool pool(&env, 0, kCols);
        pool.SetDetectDuplicates(detect);
        // Cut k uses columns k and k + 10, so no two cuts share a support and none is refused. Its
        // first index is k, which still tells which cut it was after the others have moved up.
        for (int32_t k = 0; k < 5; ++k) ASSERT_TRUE(add(pool, lo({k, k + 10}, {1, double(k + 2)}, k)));
        std::vector<uint64_t> ids;
        for (int32_t k = 0; k < 5; ++k) ids.push_back(pool.GetCutId(k));
        // Positions may come in any order. Taking out 3 and 1 leaves the old cuts 0, 2 and 4,
        // which become 0, 1 and 2.
        const std::vector<int32_t> gone = {3, 1};
        pool.RemoveCuts(2, gone.data());
        ASSERT_EQ(pool.GetNumCuts(), 3);
        const std::vector<int32_t> kept = {0, 2, 4};
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(pool.GetCutId(i), ids[kept[i]]);
            EXPECT_EQ(pool.FindById(ids[kept[i]]), i);
            EXPECT_EQ(get(pool, i).idx[0], kept[i]);
        }
        EXPECT_EQ(pool.FindById(ids[1]), -1);
        EXPECT_EQ(pool.FindById(ids[3]), -1);
    }
}

TEST_F(CutPoolTest, BadRemovalsAndLateSwitchesAreInternalErrors) {
    CutPool pool(&env, 0, kCols);
    for (int32_t k = 0; k < 3; ++k) ASSERT_TRUE(add(pool, lo({k}, {1}, k)));
    const std::vector<int32_t> twice = {1, 1};
    // CodeOf runs the callable and hands back the code of the error it raised, or 0 if there was
    // none. A position named twice is an error with detection on, and the pool keeps its three
    // cuts.
    EXPECT_EQ(CodeOf([&] { pool.RemoveCuts(2, twice.data()); }), VnlRetPosBug);
    EXPECT_EQ(pool.GetNumCuts(), 3);
    // Position 0 is valid and 3 is one past the end. The count stays at 3 afterwards, so the list
    // is judged before anything is removed.
    const std::vector<int32_t> outside = {0, 3};
    EXPECT_EQ(CodeOf([&] { pool.RemoveCuts(2, outside.data()); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { pool.RemoveCuts(1, &outside[1]); }), VnlRetPosBug);
    EXPECT_EQ(pool.GetNumCuts(), 3);
    EXPECT_EQ(CodeOf([&] { pool.SetDetectDuplicates(false); }), VnlRetPosBug);
    // The rejected switch must leave the old setting in force.
    EXPECT_TRUE(pool.GetDetectDuplicates());
    EXPECT_EQ(CodeOf([&] { pool.SetUpdateDuplicates(true); }), VnlRetPosBug);
    int32_t n = 0;
    uint8_t key;
    double l;
    double u;
    std::vector<int32_t> idx(kCols);
    std::vector<double> val(kCols);
    EXPECT_EQ(CodeOf([&] { pool.GetCut(3, key, l, u, n, idx.data(), val.data()); }), VnlRetPosBug);

    CutPool plain(&env, 0, kCols);
    // Turning this on is an error even for an empty pool; only false is accepted.
    EXPECT_EQ(CodeOf([&] { plain.SetUpdateDuplicates(true); }), VnlRetPosBug);
    plain.SetUpdateDuplicates(false);
    plain.SetDetectDuplicates(false);
    for (int32_t k = 0; k < 3; ++k) ASSERT_TRUE(add(plain, lo({k}, {1}, k)));
    // Without detection a repeated position is no error: cut 1 goes once and two of the three cuts
    // remain.
    plain.RemoveCuts(2, twice.data());
    EXPECT_EQ(plain.GetNumCuts(), 2);
}

TEST_F(CutPoolTest, GeneratedIdsFollowTheCountAndTheSalt) {
    CutPool pool(&env, 5, kCols);
    const uint64_t a = pool.GenerateId(5, 0);
    // The id is a function of the arguments and the current salt, so asking again without a change
    // in between gives the same value.
    EXPECT_EQ(a, pool.GenerateId(5, 0));
    EXPECT_NE(a, pool.GenerateId(5, 1));
    const uint64_t salt = pool.GetIdSalt();
    ASSERT_TRUE(add(pool, lo({1}, {1}, 1)));
    // Storing a cut that is parallel to no other one changes the salt, unlike storing a tighter
    // parallel cut.
    EXPECT_NE(pool.GetIdSalt(), salt);
    pool.RenewIdSalt();
    EXPECT_NE(pool.GenerateId(5, 0), a);
}

TEST_F(CutPoolTest, TheCutMatrixListsCutsByColumnAndAppendsAPool) {
    CutPool a(&env, 0, kCols);
    CutPool b(&env, 0, kCols);
    ASSERT_TRUE(add(a, lo({1, 4}, {1, 2}, 1)));
    ASSERT_TRUE(add(a, lo({4, 6}, {3, 1}, 1)));
    ASSERT_TRUE(add(b, lo({4}, {5}, 1)));
    Matrix m(&env, MemModuleMatrix);
    a.GetCutMatrix(m, false);
    ASSERT_TRUE(m.IsColumnMajor());
    EXPECT_EQ(m.GetNumCols(), kCols);
    EXPECT_EQ(m.GetNumRows(), 2);
    // With true the cuts of b follow those of a, so the only cut of b becomes row 2.
    b.GetCutMatrix(m, true);
    EXPECT_EQ(m.GetNumRows(), 3);
    std::map<std::pair<int32_t, int32_t>, double> seen;
    // In column-major form the stored indices are row numbers. Collecting the entries by row and
    // column makes the comparison independent of their order within a column.
    for (int32_t j = 0; j < kCols; ++j)
        for (int64_t p = m.GetBegins()[j]; p < m.GetBegins()[j] + m.GetLengths()[j]; ++p)
            seen[{m.GetIndices()[p], j}] = m.GetValues()[p];
    // Every cut of a is scaled by its normaliser; compare with a's own rows.
    const Row r0 = get(a, 0);
    const Row r1 = get(a, 1);
    const Row r2 = get(b, 0);
    std::map<std::pair<int32_t, int32_t>, double> expected;
    for (size_t k = 0; k < r0.idx.size(); ++k) expected[{0, r0.idx[k]}] = r0.val[k];
    for (size_t k = 0; k < r1.idx.size(); ++k) expected[{1, r1.idx[k]}] = r1.val[k];
    for (size_t k = 0; k < r2.idx.size(); ++k) expected[{2, r2.idx[k]}] = r2.val[k];
    // Map equality compares the values exactly, so the matrix has to hold the very coefficients
    // that GetCut returns.
    EXPECT_EQ(seen, expected);
}

// An allocation that fails while a cut is stored is reported as VnlRetSpace
// and leaves the pool as it was, whichever request fails.
TEST(CutPoolAllocationTest, AFailedStoreLeavesThePoolWhole) {
    // Counts the rounds in which a request really failed; the check at the end keeps the test from
    // passing without having met a failure.
    int32_t failures = 0;
    for (int64_t k = 0; k < 400; ++k) {
        test::CountingHeap::Reset();
        Env env(nullptr, test::CountingHeap::Heap());
        env.GetMemory()->Resize(10, kCols, 10 + kCols);
        CutPool pool(&env, 0, kCols);
        // The rows are made before a failure is armed, which counts every
        // allocation of the process.
        std::vector<Row> rows;
        // The two columns always differ: they would be equal only if 6c + 3 were a multiple of 50,
        // but it is odd. The support repeats after 50 rows, yet the second coefficient 2 + c gives
        // another ratio, so no row is refused as a repeat.
        for (int32_t c = 0; c < 400; ++c) rows.push_back(lo({c % kCols, (c * 7 + 3) % kCols}, {1.0, 2.0 + c}, 1.0));
        // Returns a reference, because copying a row would itself allocate and use up the
        // countdown of an armed failure.
        auto row = [&](int32_t c) -> const Row& { return rows[c]; };
        // Fill, then fail the k-th allocation (of either heap) of the next adds.
        for (int32_t c = 0; c < 40; ++c) ASSERT_TRUE(pool.AddCut(CutMethodUser, VnlBndLo, 1, 0,
                                                                static_cast<int32_t>(row(c).idx.size()),
                                                                row(c).idx.data(), row(c).val.data(), 0, false,
                                                                CutPool::kZeroTol, CutPool::kRatioTol,
                                                                CutPool::kThirdTol));
        // Even rounds refuse a request to the environment's heap and odd rounds one to operator
        // new, each with the count k / 2. Rounds 6 and 7, for instance, both use 3.
        const bool onHeap = k % 2 == 0;
        if (onHeap)
            test::CountingHeap::Refuse(k / 2);
        else
            test::FailNewAfter(k / 2);
        int32_t code = 0;
        int32_t c = 40;
        // Stops at the first error, but the increment still runs, so c is then one past the row
        // that failed.
        for (; c < 400 && code == 0; ++c) {
            const Row& r = row(c);
            const int32_t before = pool.GetNumCuts();
            code = test::CodeOf([&] {
                pool.AddCut(CutMethodUser, VnlBndLo, 1, 0, static_cast<int32_t>(r.idx.size()), r.idx.data(),
                            r.val.data(), 0, false, CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol);
            });
            if (code != 0) {
                ASSERT_EQ(pool.GetNumCuts(), before);
            }
        }
        // Both failures are switched off before the checks, which allocate themselves, for example
        // for the vector that GetHashList returns.
        test::DisarmNewFailure();
        test::CountingHeap::Refuse(-1);
        // The countdown was longer than the number of requests these adds make, so the round has
        // nothing to check.
        if (code == 0) continue;
        ++failures;
        ASSERT_EQ(code, VnlRetSpace);
        // Every stored cut is still whole and found, and the failed cut can
        // be added now.
        for (int32_t i = 0; i < pool.GetNumCuts(); ++i) {
            ASSERT_EQ(pool.FindById(pool.GetCutId(i)), i);
            // The list can also hold other cuts with the same columns, so the test only asks that
            // this id is among them.
            const std::vector<uint64_t> list = pool.GetHashList(pool.GetCutHash(i));
            ASSERT_GE(std::count(list.begin(), list.end(), pool.GetCutId(i)), 1);
        }
        ASSERT_EQ(pool.GetMatrix().GetNumRows(), pool.GetNumCuts());
        // If the add of row 57 failed, the loop left c at 58, so c - 1 names the failed row. Its
        // second attempt must succeed, which shows that no trace of the first blocks it as a
        // repeat.
        const Row& r = row(c - 1);
        EXPECT_TRUE(pool.AddCut(CutMethodUser, VnlBndLo, 1, 0, static_cast<int32_t>(r.idx.size()), r.idx.data(),
                                r.val.data(), 0, false, CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol));
    }
    EXPECT_GT(failures, 20);
}

// ---- Random stress: the pool against a reference list --------------------

// A row divided by its first coefficient (sorted by column), so that rows
// that differ by a factor compare equal; the sides follow the factor.
struct Canonical {
    std::vector<int32_t> idx;
    std::vector<double> val;
    // The flags say which sides exist; a missing side is set to 0 so that filler values cannot
    // make equal rows differ.
    bool hasLower = false;
    bool hasUpper = false;
    double lower = 0;
    double upper = 0;
};

// Needs at least one entry and a nonzero coefficient on the lowest column, by which everything is
// divided. For example, -2x1 + 4x3 <= 6 becomes x1 - 2x3 >= -3.
Canonical canonical(const Row& r) {
    std::vector<std::pair<int32_t, double>> e;
    for (size_t k = 0; k < r.idx.size(); ++k) e.push_back({r.idx[k], r.val[k]});
    std::sort(e.begin(), e.end());
    Canonical c;
    const double f = e.front().second;
    for (auto& [i, v] : e) {
        c.idx.push_back(i);
        c.val.push_back(v / f);
    }
    bool hl = HasLowerBound(r.key);
    bool hu = HasUpperBound(r.key);
    double l = r.lower / f;
    double u = r.upper / f;
    // Dividing by a negative number reverses the inequality, so the two sides and their flags
    // trade places.
    if (f < 0) {
        std::swap(hl, hu);
        std::swap(l, u);
    }
    c.hasLower = hl;
    c.hasUpper = hu;
    c.lower = hl ? l : 0;
    c.upper = hu ? u : 0;
    return c;
}

void expectSame(const Canonical& a, const Canonical& b) {
    // Ends the helper when the columns differ, so the loop below never runs past the shorter
    // vector. The caller wraps the call to stop the test as well.
    ASSERT_EQ(a.idx, b.idx);
    for (size_t k = 0; k < a.val.size(); ++k) EXPECT_NEAR(a.val[k], b.val[k], 1e-9);
    EXPECT_EQ(a.hasLower, b.hasLower);
    EXPECT_EQ(a.hasUpper, b.hasUpper);
    EXPECT_NEAR(a.lower, b.lower, 1e-9 * (1 + std::fabs(a.lower)));
    EXPECT_NEAR(a.upper, b.upper, 1e-9 * (1 + std::fabs(a.upper)));
}

class CutPoolStressTest : public CutPoolTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CutPoolStressTest, RandomAddsAndRemovalsKeepEveryIndexInStep) {
    std::mt19937 rng(GetParam());
    CutPool pool(&env, 3, kCols);
    // Entry i mirrors cut i of the pool, so both lists must grow at the end and shrink at the same
    // positions.
    struct Ref {
        Canonical c;
        uint64_t id;
        CutMethod method;
    };
    std::vector<Ref> ref;
    std::vector<Row> bases;
    // Hashes stay here after their cuts are removed, which lets the checks confirm that an
    // abandoned list is empty.
    std::vector<uint64_t> usedHashes;
    auto uni = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(rng); };

    for (int32_t step = 0; step < 10000; ++step) {
        // Removals keep the pool at a few hundred cuts, where repeats are
        // frequent and every step can be checked in full.
        const bool remove = !ref.empty() && (uni(0, 9) == 0 || (ref.size() > 200 && uni(0, 1) == 0));
        if (remove) {
            const int32_t n = std::min<int32_t>(uni(1, 6), static_cast<int32_t>(ref.size()));
            std::vector<int32_t> all(ref.size());
            for (size_t k = 0; k < all.size(); ++k) all[k] = static_cast<int32_t>(k);
            // Shuffling all positions and keeping the first n gives distinct ones, as a repeated
            // position would be an error.
            std::shuffle(all.begin(), all.end(), rng);
            all.resize(n);
            pool.RemoveCuts(n, all.data());
            // Sorted from large to small, so erasing one entry does not shift those still to be
            // erased. The positions all refer to the numbering before the call.
            std::sort(all.rbegin(), all.rend());
            for (const int32_t i : all) ref.erase(ref.begin() + i);
        } else {
            // A new base row, or a repeat of one: scaled by 2, sign-flipped or
            // with moved sides.
            if (bases.empty() || uni(0, 2) == 0) {
                Row b;
                const int32_t len = uni(1, 6);
                while (static_cast<int32_t>(b.idx.size()) < len) {
                    const int32_t j = uni(0, kCols - 1);
                    // Draws again on a repeated column. At most 6 of 50 columns are wanted, so the
                    // loop ends.
                    if (std::find(b.idx.begin(), b.idx.end(), j) != b.idx.end()) continue;
                    b.idx.push_back(j);
                    // Coefficients are whole numbers from 1 to 9 with a random sign, never 0, so
                    // canonical can divide by any of them.
                    b.val.push_back(uni(1, 9) * (uni(0, 1) ? 1.0 : -1.0));
                }
                const int32_t kind = uni(0, 2);
                b.key = kind == 0 ? VnlBndLo : (kind == 1 ? VnlBndUp : VnlBndRa);
                // Sides are multiples of 0.5 and coefficients at most 9 in size, so unequal sides
                // of parallel rows differ by at least 0.5 / 81 after division, far above the
                // margin of 1e-6.
                b.lower = uni(-8, 4) * 0.5;
                b.upper = b.lower + uni(0, 8) * 0.5;
                bases.push_back(b);
            }
            Row r = bases[uni(0, static_cast<int32_t>(bases.size()) - 1)];
            const int32_t how = uni(0, 3);
            if (how == 1) {
                for (double& v : r.val) v *= 2;
                r.lower *= 2;
                r.upper *= 2;
            } else if (how == 2) {
                for (double& v : r.val) v = -v;
                // The negated upper side is saved first because the next line overwrites it. A row
                // within 1 and 3 becomes one within -3 and -1, and a one-sided key changes to the
                // other side.
                const double l = -r.upper;
                r.upper = -r.lower;
                r.lower = l;
                if (r.key != VnlBndRa) r.key = r.key == VnlBndLo ? VnlBndUp : VnlBndLo;
            } else if (how == 3) {
                r.lower -= uni(-2, 2) * 0.5;
                r.upper += uni(-2, 2) * 0.5;
                // Each side moves by up to 1, so the two may cross; swapping them keeps the range
                // valid.
                if (r.lower > r.upper) std::swap(r.lower, r.upper);
            }
            std::shuffle(r.idx.begin(), r.idx.end(), rng);  // order must not matter
            // The reference decision: refused when a stored parallel cut is at
            // least as tight on every side the new one has.
            const Canonical c = canonical(r);
            bool refuse = false;
            for (const Ref& s : ref) {
                if (s.c.idx != c.idx) continue;
                bool parallel = true;
                for (size_t k = 0; k < c.val.size(); ++k) parallel &= std::fabs(s.c.val[k] - c.val[k]) < 1e-9;
                if (!parallel) continue;
                // Canonical forms share the scale up to the first coefficient's
                // magnitude, which the margin does not see at these values.
                const bool tighter = (c.hasUpper && (!s.c.hasUpper || c.upper < s.c.upper - 1e-6)) ||
                                     (c.hasLower && (!s.c.hasLower || c.lower > s.c.lower + 1e-6));
                // One stored cut that is at least as tight settles the matter, whatever the others
                // say. A side that the stored cut lacks counts as tighter.
                if (!tighter) refuse = true;
            }
            // About one add in twenty reuses the id of a stored cut, so that equal ids occur in
            // the pool.
            const bool withId = !ref.empty() && uni(0, 19) == 0;
            const uint64_t id = withId ? ref[uni(0, static_cast<int32_t>(ref.size()) - 1)].id : 0;
            const CutMethod method = static_cast<CutMethod>(uni(0, CutMethodEnd - 1));
            const bool stored = add(pool, r, method, id, withId);
            ASSERT_EQ(stored, !refuse) << "step " << step;
            // A stored cut takes the last position, where its id can be read back.
            if (stored) ref.push_back({c, pool.GetCutId(pool.GetNumCuts() - 1), method});
            if (withId && stored) {
                EXPECT_EQ(pool.GetCutId(pool.GetNumCuts() - 1), id);
            }
            if (stored) usedHashes.push_back(pool.GetCutHash(pool.GetNumCuts() - 1));
        }

        // Every invariant recomputed from scratch.
        ASSERT_EQ(pool.GetNumCuts(), static_cast<int32_t>(ref.size()));
        // Walking the cuts in order rebuilds each hash list in the order the pool must keep, and
        // overwriting lastOfId leaves the last position of an id, which is the one FindById
        // returns.
        std::map<uint64_t, std::vector<uint64_t>> lists;
        std::map<uint64_t, int32_t> lastOfId;
        for (int32_t i = 0; i < pool.GetNumCuts(); ++i) {
            const Row r = get(pool, i);
            ASSERT_TRUE(std::is_sorted(r.idx.begin(), r.idx.end()));
            ASSERT_NO_FATAL_FAILURE(expectSame(canonical(r), ref[i].c)) << "cut " << i << " step " << step;
            ASSERT_EQ(pool.GetCutId(i), ref[i].id);
            ASSERT_EQ(pool.GetCutMethod(i), ref[i].method);
            ASSERT_EQ(pool.GetCutHash(i), CutPool::SupportHash(static_cast<int32_t>(r.idx.size()), r.idx.data()));
            lists[pool.GetCutHash(i)].push_back(pool.GetCutId(i));
            lastOfId[pool.GetCutId(i)] = i;
        }
        for (const auto& [id, i] : lastOfId) ASSERT_EQ(pool.FindById(id), i);
        for (const uint64_t h : usedHashes) {
            const auto it = lists.find(h);
            const std::vector<uint64_t> got = pool.GetHashList(h);
            if (it == lists.end()) {
                ASSERT_TRUE(got.empty());
            } else {
                ASSERT_EQ(got, it->second);
            }
        }
        // Keeps the collection from growing without bound: it is emptied every 512 steps and,
        // right after, refilled with the hashes of the cuts still stored.
        if (step % 512 == 0) usedHashes.clear();
        if (step % 512 == 0)
            for (int32_t i = 0; i < pool.GetNumCuts(); ++i) usedHashes.push_back(pool.GetCutHash(i));
    }
}

// Fixed seeds make a failing sequence repeatable.
INSTANTIATE_TEST_SUITE_P(Seeds, CutPoolStressTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace mipsolver
