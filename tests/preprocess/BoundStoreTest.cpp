/*
 * Checks a bound store in two stages: what it holds right after being built from a model, and what
 * its narrowing calls then do to it. Bounds are 64-bit words read as integers or doubles by type,
 * so many cases turn on undefined codes, NaN, signed zero and tolerance. The tests build every
 * expression first, then create the store, then narrow and inspect bounds, fixed bits, the emptied
 * list and the listener's record. An empty intersection shows up in the emptied list, while the
 * bounds keep their last values.
 */
#include "preprocess/BoundStore.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ModelFixture.h"
#include "kernel/Numeric.h"

namespace tarvek {
namespace {

// Packs a double into the word form the bound arrays hold, so a test can write a double
// expression's bounds directly.
int64_t d(double v) { return doubleToWord(v); }

using BoundStoreTest = ModelFixture;

TEST_F(BoundStoreTest, ResetFromTheModel) {
    const uint32_t b = boolVar();
    const uint32_t x = intVar(-3, 7);
    const uint32_t f = floatVar(0.5, 2);
    const uint32_t s = expr(QZ_OP_SUM, {x, ic(2)}, kTypeInt);
    const uint32_t doubles = expr(QZ_OP_ARRAY, {dc(2.5), f}, kTypeArray, kTypeDouble);
    model().addConstraint(expr(QZ_OP_GEQ, {s, ic(0)}, kTypeBool));
    model().addObjective(s, 0);
    BoundStore bounds(solver);
    EXPECT_EQ(bounds.lower(b), 0);
    EXPECT_EQ(bounds.upper(b), 1);
    // Neither the constraint nor the objective uses b, so it may stay undefined; a set active bit
    // means just that.
    EXPECT_TRUE(bounds.active(b));
    EXPECT_EQ(bounds.lower(x), -3);
    EXPECT_EQ(bounds.upper(x), 7);
    EXPECT_FALSE(bounds.active(x));
    EXPECT_FALSE(bounds.fixed(x));
    EXPECT_EQ(bounds.lowerAsDouble(f), 0.5);
    // Construction does not propagate: x in [-3, 7] plus 2 would give a lower bound of -1, but the
    // sum starts at minus infinity.
    EXPECT_EQ(bounds.lower(s), kIntMinusInfinity);
    EXPECT_FALSE(bounds.active(s));  // an objective must be defined
    EXPECT_TRUE(bounds.fixed(ic(2)));
    EXPECT_TRUE(bounds.isFixed(dc(2.5)));
    EXPECT_FALSE(bounds.isFixed(doubles));
    // The array's range is not gathered from its elements either, although both are at most 2.5.
    EXPECT_TRUE(std::isinf(bounds.upperAsDouble(doubles)));
    EXPECT_TRUE(bounds.emptied.empty());
    EXPECT_EQ(bounds.constraintReachedObjectives.size(), 1u);
    EXPECT_EQ(bounds.arrayShapes().shape(doubles).size(), 1u);
}

// The bits of the double -0.0 equal the undefined integer code: a bound of a
// double array is read as a double, so -0.0 is a value, not undefined.
TEST_F(BoundStoreTest, NegativeZeroOfADoubleArrayIsNotUndefined) {
    const uint32_t doubles = expr(QZ_OP_ARRAY, {dc(-0.0), dc(1.5)}, kTypeArray, kTypeDouble);
    const uint32_t ints = expr(QZ_OP_ARRAY, {ic(1), ic(2)}, kTypeArray, kTypeInt);
    const uint32_t zero = dc(-0.0);
    model().addObjective(intVar(0, 1), 0);
    BoundStore bounds(solver);
    bounds.lowerBounds[doubles] = d(-0.0);
    bounds.upperBounds[doubles] = d(1.5);
    EXPECT_FALSE(bounds.isUndefined(doubles));
    bounds.upperBounds[doubles] = d(std::nan(""));
    // One NaN bound is enough, as the lower bound is still -0.0 here.
    EXPECT_TRUE(bounds.isUndefined(doubles));
    bounds.lowerBounds[ints] = kIntUndefined;
    EXPECT_TRUE(bounds.isUndefined(ints));
    EXPECT_FALSE(bounds.isUndefined(zero));
    EXPECT_TRUE(bounds.isZero(zero));
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

// Records every expression the store reports as narrowed.
struct RecordingListener final : BoundsListener {
    // Keeps order and repeats, so a test can count reports as well as see which expressions were
    // narrowed.
    void onBoundsChanged(uint32_t expr) override { heard.push_back(expr); }
    std::vector<uint32_t> heard;
};

// The store is made on the first call of store(), so a test must create its expressions before
// that. The listener is attached after construction and hears only later changes.
class BoundNarrowingTest : public ModelFixture {
protected:
    BoundStore& store() {
        if (!store_) {
            store_ = std::make_unique<BoundStore>(solver);
            store_->listener = &listener;
        }
        return *store_;
    }
    std::pair<double, double> doubles(uint32_t e) { return {store().lowerAsDouble(e), store().upperAsDouble(e)}; }
    std::pair<int64_t, int64_t> ints(uint32_t e) { return {store().lower(e), store().upper(e)}; }

    // Declared before the store, which keeps a pointer to it, so that it is destroyed after the
    // store.
    RecordingListener listener;

private:
    std::unique_ptr<BoundStore> store_;
};

TEST_F(BoundNarrowingTest, IntegerNarrowing) {
    const uint32_t x = intVar(0, 10);
    const uint32_t y = intVar(0, 10);
    BoundStore& s = store();
    // An empty result is recorded and still reported; the bounds stay.
    s.intersectInt(x, 5, 3);
    // Intersecting [0, 10] with [5, 3] gives lower 5 above upper 3, and neither is written.
    EXPECT_EQ(ints(x), std::make_pair(int64_t{0}, int64_t{10}));
    EXPECT_EQ(s.emptied, (std::vector<uint32_t>{x}));
    EXPECT_EQ(listener.heard, (std::vector<uint32_t>{x}));
    // Nothing tighter: nothing reported.
    s.intersectInt(x, -3, 10);
    EXPECT_EQ(listener.heard.size(), 1u);
    // An undefined word narrows nothing.
    s.intersectInt(x, kIntUndefined, 4);
    EXPECT_EQ(ints(x), std::make_pair(int64_t{0}, int64_t{10}));
    EXPECT_EQ(listener.heard.size(), 1u);
    // A decision whose bounds close is fixed.
    s.intersectInt(y, 4, 4);
    EXPECT_TRUE(s.fixed(y));
    EXPECT_EQ(listener.heard, (std::vector<uint32_t>{x, y}));
    // An undefined expression is left alone.
    s.lowerBounds[x] = kIntUndefined;
    s.intersectInt(x, 1, 2);
    // With a defined lower bound, the range [1, 2] would have cut this to 2.
    EXPECT_EQ(s.upper(x), 10);
}

TEST_F(BoundNarrowingTest, DoubleNarrowingWithinTheTolerance) {
    const uint32_t f = floatVar(1, 2);
    const uint32_t g = floatVar(0, 2);
    const uint32_t h = floatVar(0, 1);
    BoundStore& s = store();
    // Raising the lower bound by 0.0000005 is too small a gain to store or report, which keeps
    // rounding noise from counting as progress.
    s.intersectDouble(f, 1.0000005, 2);
    EXPECT_EQ(doubles(f), std::make_pair(1.0, 2.0));
    EXPECT_TRUE(listener.heard.empty());
    // Crossing bounds within the tolerance are stored swapped.
    s.intersectDouble(g, 2.0000001, 2.0);
    EXPECT_EQ(doubles(g), std::make_pair(2.0, 2.0000001));
    EXPECT_TRUE(s.emptied.empty());
    // Fixed although the two words differ by 0.0000001: for doubles, closing within the tolerance
    // is enough.
    EXPECT_TRUE(s.fixed(g));
    EXPECT_EQ(listener.heard, (std::vector<uint32_t>{g}));
    s.intersectDouble(h, 3, 4);
    EXPECT_EQ(s.emptied, (std::vector<uint32_t>{h}));
    EXPECT_EQ(doubles(h), std::make_pair(0.0, 1.0));
    // A NaN on one side cancels the whole call, so the valid upper bound 0.5 is not applied.
    s.intersectDouble(h, std::nan(""), 0.5);
    EXPECT_EQ(doubles(h), std::make_pair(0.0, 1.0));
    // The quiet form tells nobody and fixes nothing.
    listener.heard.clear();
    s.intersectDoubleQuiet(f, 1.5, 1.5);
    EXPECT_EQ(doubles(f), std::make_pair(1.5, 1.5));
    // The fixed bit is kept apart from the bounds, so equal bounds alone do not prove it is set.
    EXPECT_FALSE(s.fixed(f));
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(BoundNarrowingTest, RoundedNarrowingGoesInwardsBelowABillionAndOutwardsAbove) {
    const uint32_t x = intVar(-100, 100);
    const uint32_t big = intVar(0, 5'000'000'000);
    BoundStore& s = store();
    s.intersectRounded(x, 0.9999999, 3.0000001);
    EXPECT_EQ(ints(x), std::make_pair(int64_t{1}, int64_t{3}));
    s.intersectRounded(x, 1.5, 2.5);
    EXPECT_EQ(ints(x), std::make_pair(int64_t{2}, int64_t{2}));
    s.intersectRounded(big, 2.5e9 + 0.5, 4.5e9 + 0.5);
    // Outwards, 2500000000.5 goes down and 4500000000.5 goes up; inwards would have given
    // 2500000001 and 4500000000.
    EXPECT_EQ(ints(big), std::make_pair(int64_t{2'500'000'000}, int64_t{4'500'000'001}));
    s.intersectRounded(big, std::nan(""), 1);
    EXPECT_EQ(s.lower(big), 2'500'000'000);
}

TEST_F(BoundNarrowingTest, FixedZeroOneAndUndefinedTests) {
    const uint32_t x = intVar(0, 10);
    const uint32_t f = floatVar(-1, 1);
    const uint32_t sum = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    const uint32_t root = expr(QZ_OP_SQRT, {f}, kTypeDouble);
    BoundStore& s = store();
    // Writing the words directly bypasses the narrowing calls, so no bit is updated and the
    // listener is not told.
    s.lowerBounds[x] = s.upperBounds[x] = kIntUndefined;
    EXPECT_TRUE(s.isFixed(x));  // two undefined integer words are equal
    s.lowerBounds[f] = s.upperBounds[f] = doubleToWord(std::nan(""));
    EXPECT_FALSE(s.isFixed(f));
    s.lowerBounds[f] = s.upperBounds[f] = doubleToWord(-0.0);
    // The test compares as doubles, where -0.0 equals 0 although its word is not zero.
    EXPECT_TRUE(s.isZero(f));
    EXPECT_FALSE(s.isOne(f));
    EXPECT_TRUE(s.isLowerMinusInfinity(sum));
    EXPECT_TRUE(s.isLowerMinusInfinity(root));
    // Clearing the active bit of an undefined expression records it.
    EXPECT_TRUE(s.active(sum));
    s.lowerBounds[sum] = kIntUndefined;
    s.setActive(sum, false);
    EXPECT_FALSE(s.active(sum));
    EXPECT_EQ(s.emptied, (std::vector<uint32_t>{sum}));
    // setUndefined makes an expression that may be undefined undefined, and
    // records one that must be defined.
    s.setUndefined(root);
    EXPECT_TRUE(std::isnan(s.lowerAsDouble(root)));
    EXPECT_TRUE(s.isUndefined(root));
    s.setUndefined(x);
    EXPECT_EQ(s.emptied, (std::vector<uint32_t>{sum, x}));
    // Neither setActive nor setUndefined reports to the listener; a caller learns of a conflict
    // from the emptied list.
    EXPECT_TRUE(listener.heard.empty());
}

TEST_F(BoundNarrowingTest, UnifyRoundsADoubleRangeOutwardsForAnInteger) {
    const uint32_t x = intVar(0, 10);
    const uint32_t f = floatVar(2.5, 7.5);
    const uint32_t g = floatVar(0, 3);
    BoundStore& s = store();
    s.unifyBounds(x, f);
    // Outwards, [2.5, 7.5] becomes [2, 8], which then cuts [0, 10].
    EXPECT_EQ(ints(x), std::make_pair(int64_t{2}, int64_t{8}));
    EXPECT_EQ(doubles(f), std::make_pair(2.5, 7.5));
    s.unifyBounds(g, x);
    EXPECT_EQ(doubles(g), std::make_pair(2.0, 3.0));
    // Both sides are narrowed: [0, 3] and [2, 8] meet in [2, 3], and x takes that range too.
    EXPECT_EQ(ints(x), std::make_pair(int64_t{2}, int64_t{3}));
}

// Bounds and fixed bits go back together; the emptied list is the owner's.
TEST_F(BoundNarrowingTest, SnapshotsCarryBoundsAndFixedBits) {
    const uint32_t x = intVar(0, 10);
    BoundStore& s = store();
    BoundSnapshot snapshot;
    s.saveBounds(snapshot);
    s.intersectInt(x, 3, 3);
    ASSERT_TRUE(s.fixed(x));
    s.restoreBounds(snapshot);
    EXPECT_EQ(ints(x), std::make_pair(int64_t{0}, int64_t{10}));
    // Restoring the bounds alone would leave x marked as fixed while its range is [0, 10] again.
    EXPECT_FALSE(s.fixed(x));
}

}  // namespace
}  // namespace tarvek
