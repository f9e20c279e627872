#include "presolve/RowActivityBounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

constexpr double kInf = 1e15;

// One row a . x with its columns; the tightening runs over column `entry`.
struct Column {
    uint8_t type;
    uint8_t key;
    double lb;
    double ub;
};

struct RowFixture {
    std::vector<uint8_t> types, keys;
    std::vector<double> lbs, ubs;
    std::vector<int32_t> list, stamps;
    int32_t count = 0;

    explicit RowFixture(const std::vector<Column>& cols) {
        for (const Column& c : cols) {
            types.push_back(c.type);
            keys.push_back(c.key);
            lbs.push_back(c.lb);
            ubs.push_back(c.ub);
        }
        list.assign(cols.size(), -1);
        stamps.assign(cols.size(), 0);
    }
    ColumnBoundArrays arrays() { return {types.data(), keys.data(), lbs.data(), ubs.data()}; }
};

// Activities computed from scratch, independent of the routine's updates.
RowActivity Recount(const std::vector<double>& a, const RowFixture& f) {
    RowActivity r;
    for (size_t j = 0; j < a.size(); ++j) {
        const bool hasLb = HasLowerBound(f.keys[j]) && f.lbs[j] >= -kInf;
        const bool hasUb = HasUpperBound(f.keys[j]) && f.ubs[j] <= kInf;
        const bool upForMax = a[j] > 0;
        if (upForMax ? hasUb : hasLb) r.maxActivity += a[j] * (upForMax ? f.ubs[j] : f.lbs[j]);
        else ++r.maxInfinite;
        if (upForMax ? hasLb : hasUb) r.minActivity += a[j] * (upForMax ? f.lbs[j] : f.ubs[j]);
        else ++r.minInfinite;
    }
    return r;
}

TEST(RowActivityBoundsTest, SumsFiniteTermsAndCountsInfiniteOnes) {
    Env env{nullptr};
    // Row 0: 2x - 3y + 0z + w over x in [1, 4], y >= -2 (no upper), z free,
    // w <= 5 with key Up, and a lower bound beyond the infinity on w's key.
    // Row 1: -x.
    Matrix rows(&env, MemModuleMatrix);
    rows.ReleaseStorage(false);
    const int64_t starts[] = {0, 4, 5};
    const int32_t idx[] = {0, 1, 2, 3, 0};
    const double val[] = {2, -3, 0, 1, -1};
    rows.MakeCopyEq(false, 4, 2, 5, val, idx, starts, nullptr);
    const uint8_t keys[] = {VnlBndRa, VnlBndLo, VnlBndFr, VnlBndRa};
    const double lbs[] = {1, -2, 0, -1e16};
    const double ubs[] = {4, 0, 0, 5};

    int32_t maxInf = 0, minInf = 0;
    double maxAct = 0, minAct = 0;
    RowActivityBounds(0, kInf, keys, lbs, ubs, maxInf, minInf, maxAct, minAct, rows);
    EXPECT_EQ(maxAct, 8 + 6 + 5);  // 2*4, -3*(-2), 1*5
    EXPECT_EQ(maxInf, 0);          // the 0 coefficient on the free z adds nothing
    EXPECT_EQ(minAct, 2);          // 2*1; y and w have no finite side
    EXPECT_EQ(minInf, 2);

    // The accumulators are added to, not reset.
    RowActivityBounds(1, kInf, keys, lbs, ubs, maxInf, minInf, maxAct, minAct, rows);
    EXPECT_EQ(maxAct, 19 - 1);
    EXPECT_EQ(minAct, 2 - 4);
}

struct TightenCase {
    const char* name;
    std::vector<double> a;
    std::vector<Column> cols;
    int32_t entry;
    RowSides row;
    bool rounding;
    double eps;
    // Expected result.
    int32_t returned;
    int32_t changes;
    double lb;
    double ub;
    uint8_t key;
    bool fromLower;
    bool fromUpper;
};

const Column cont(double lb, double ub) { return {VnlVarTypeCont, VnlBndRa, lb, ub}; }
const Column contLo(double lb) { return {VnlVarTypeCont, VnlBndLo, lb, 0}; }

TEST(RowActivityBoundsTest, TightenFromRowEntryCases) {
    const RowSides atLeast4{true, false, 4, 0};
    const std::vector<TightenCase> cases = {
        // x + y >= 4, x in [0, 1], y in [0, 10]: 4 - 11 + 1 < 0 derives nothing for x.
        {"x derives nothing", {1, 1}, {cont(0, 1), cont(0, 10)}, 0, atLeast4, false, 1e-6, 0, 0, 0, 1, VnlBndRa,
         false, false},
        {"y derives 3", {1, 1}, {cont(0, 1), cont(0, 10)}, 1, atLeast4, false, 1e-6, 0, 1, 3, 10, VnlBndRa, true,
         false},
        // y unbounded above: its own term is the one infinite one.
        {"own infinite term", {1, 1}, {cont(0, 1), contLo(0)}, 1, atLeast4, false, 1e-6, 0, 1, 3, 0, VnlBndLo, true,
         false},
        // Two infinite terms: nothing.
        {"two infinite terms", {1, 1}, {contLo(0), contLo(0)}, 1, atLeast4, false, 1e-6, 0, 0, 0, 0, VnlBndLo, false,
         false},
        // Integer y with x in [0, 0.9999995]: candidate 3.0000005 rounds to 3, not 4.
        {"round within eps", {1, 1}, {cont(0, 0.9999995), {VnlVarTypeInt, VnlBndRa, 0, 10}}, 1, atLeast4, true, 1e-6,
         0, 1, 3, 10, VnlBndRa, true, false},
        {"round up 2.5", {1, 1}, {cont(0, 1.5), {VnlVarTypeInt, VnlBndRa, 0, 10}}, 1, atLeast4, true, 1e-6, 0, 1, 3,
         10, VnlBndRa, true, false},
        {"no rounding without the flag", {1, 1}, {cont(0, 1.5), {VnlVarTypeInt, VnlBndRa, 0, 10}}, 1, atLeast4,
         false, 1e-6, 0, 1, 2.5, 10, VnlBndRa, true, false},
        // x + y >= 10.00005 with x in [0, 5], y in [0, 5]: y >= 5.00005 clips to 5.
        {"clip within 100 eps", {1, 1}, {cont(0, 5), cont(0, 5)}, 1, {true, false, 10.00005, 0}, false, 1e-6, 0, 1,
         5, 5, VnlBndRa, true, false},
        {"crossing is infeasible", {1, 1}, {cont(0, 5), cont(0, 5)}, 1, {true, false, 10.001, 0}, false, 1e-6, 8, 1,
         0, 5, VnlBndRa, true, false},
        // x + y <= 4 on a free y: the upper side bounds y from above, key Fr -> Up.
        {"free column gets Up", {1, 1}, {cont(1, 2), {VnlVarTypeCont, VnlBndFr, 0, 0}}, 1, {false, true, 0, 4}, false,
         1e-6, 0, 1, 0, 3, VnlBndUp, false, true},
        // -2y >= -6 (a < 0, lower side): y <= 3 on y >= 0, key Lo -> Ra.
        {"negative coefficient", {-2}, {contLo(0)}, 0, {true, false, -6, 0}, false, 1e-6, 0, 1, 0, 3, VnlBndRa, true,
         false},
        // -2y <= -6 (a < 0, upper side): y >= 3 on y <= 10 (key Up -> Ra).
        {"negative coefficient upper side", {-2}, {{VnlVarTypeCont, VnlBndUp, 0, 10}}, 0, {false, true, 0, -6}, false,
         1e-6, 0, 1, 3, 10, VnlBndRa, false, true},
        // A ranged row 2 <= x + y <= 3, x in [0, 1], y in [0, 10]: y in [1, 3].
        {"both sides", {1, 1}, {cont(0, 1), cont(0, 10)}, 1, {true, true, 2, 3}, false, 1e-6, 0, 2, 1, 3, VnlBndRa,
         true, true},
        // Activity of 1e10: nothing derived.
        {"huge activity", {1, 1}, {cont(0, 1e10), cont(0, 2e10)}, 1, {true, false, 2.5e10, 0}, false, 1e-6, 0, 0, 0,
         2e10, VnlBndRa, false, false},
        // A row bound beyond the infinity is no bound.
        {"infinite row bound", {1, 1}, {cont(0, 1), cont(0, 10)}, 1, {true, false, -2e15, 0}, false, 1e-6, 0, 0, 0,
         10, VnlBndRa, false, false},
        // With the own term infinite the candidate must stay below w = 1e5.
        {"beyond w", {1, 1}, {cont(0, 1), contLo(0)}, 1, {true, false, 2e5, 0}, false, 1e-6, 0, 0, 0, 0, VnlBndLo,
         false, false},
        // A tiny candidate becomes 0, which does not tighten y >= 0.
        {"tiny candidate", {1, 1}, {cont(0, 1), cont(-1, 10)}, 1, {true, false, 1 + 1e-10, 0}, false, 1e-6, 0, 1, 0,
         10, VnlBndRa, true, false},
    };
    for (const TightenCase& c : cases) {
        SCOPED_TRACE(c.name);
        RowFixture f(c.cols);
        RowActivity act = Recount(c.a, f);
        ChangedColumns changed{&f.count, f.list.data(), f.stamps.data(), 1};
        int32_t changes = 0, infeasible = 7;
        bool fromLower = false, fromUpper = false;
        const int32_t r = TightenFromRowEntry(changed, c.entry, c.a[c.entry], c.eps, changes, infeasible, fromLower,
                                              fromUpper, kInf, f.arrays(), act, c.row, c.rounding);
        EXPECT_EQ(r, c.returned);
        EXPECT_EQ(infeasible, c.returned ? c.returned : 7);
        EXPECT_EQ(changes, c.changes);
        EXPECT_EQ(f.keys[c.entry], c.key);
        if (HasLowerBound(c.key)) {
            EXPECT_DOUBLE_EQ(f.lbs[c.entry], c.lb);
        }
        if (HasUpperBound(c.key)) {
            EXPECT_DOUBLE_EQ(f.ubs[c.entry], c.ub);
        }
        EXPECT_EQ(fromLower, c.fromLower);
        EXPECT_EQ(fromUpper, c.fromUpper);
        if (r == 0) {
            // The activities kept by the routine equal a recount over the new bounds.
            const RowActivity fresh = Recount(c.a, f);
            EXPECT_EQ(act.maxInfinite, fresh.maxInfinite);
            EXPECT_EQ(act.minInfinite, fresh.minInfinite);
            EXPECT_NEAR(act.maxActivity, fresh.maxActivity, 1e-9);
            EXPECT_NEAR(act.minActivity, fresh.minActivity, 1e-9);
            const bool changedBound = c.changes > 0 && (f.lbs[c.entry] != c.cols[c.entry].lb ||
                                                        f.ubs[c.entry] != c.cols[c.entry].ub ||
                                                        f.keys[c.entry] != c.cols[c.entry].key);
            EXPECT_EQ(f.count, changedBound ? 1 : 0);
        }
    }
}

TEST(RowActivityBoundsTest, ChangedColumnIsListedOncePerStamp) {
    RowFixture f({cont(0, 1), cont(0, 10)});
    f.list.resize(3, -1);  // the second stamp lists column 1 a second time
    ChangedColumns changed{&f.count, f.list.data(), f.stamps.data(), 1};
    changed.Add(1);
    changed.Add(1);
    changed.Add(0);
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.list[0], 1);
    EXPECT_EQ(f.list[1], 0);
    changed.stamp = 2;
    changed.Add(1);
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.list[2], 1);
}

TEST(RowActivityBoundsTest, LargeActivityWidensTheBound) {
    // x + y >= 2e8 + 3 with x in [0, 2e8] and y in [0, 10]: y >= 3 less the
    // margin 1e-9 * |activity| for the rounding error the activity carries.
    RowFixture f({cont(0, 2e8), cont(0, 10)});
    RowActivity act = Recount({1, 1}, f);
    ChangedColumns changed{&f.count, f.list.data(), f.stamps.data(), 1};
    int32_t changes = 0, infeasible = 0;
    bool lo = false, up = false;
    EXPECT_EQ(TightenFromRowEntry(changed, 1, 1.0, 1e-6, changes, infeasible, lo, up, kInf, f.arrays(), act,
                                  {true, false, 2e8 + 3, 0}, false),
              0);
    EXPECT_NEAR(f.lbs[1], 3 - 1e-9 * (2e8 + 10), 1e-9);
}

// The quick test before the routine: wherever it says an entry cannot
// tighten, the routine changes nothing; its packed form (the column's reach
// and the row's bar) answers as it does (bounds, keys, activities, counts, the
// changed list). Random rows of mixed keys, magnitudes and types, with row
// sides placed at, just inside and just outside the slack where a column
// starts to tighten, so that the cases near the margin are many.
TEST(RowActivityBoundsTest, QuickTestNeverSkipsATightening) {
    uint64_t state = 12345;
    const auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const auto pick = [&](int n) { return std::min(n - 1, static_cast<int>(next() * n)); };
    const double magnitudes[] = {1e-9, 1e-6, 1e-3, 1, 7, 1e3, 1e6, 1e9, 3e14};
    const double nudges[] = {0, 1e-16, -1e-16, 1e-13, -1e-13, 1e-10, -1e-10, 1e-9, -1e-9, 3e-9, -3e-9, 1e-6, -1e-6};
    int skipped = 0, asked = 0, packedAsked = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const int n = 1 + pick(5);
        std::vector<Column> cols;
        std::vector<double> a;
        for (int j = 0; j < n; ++j) {
            const double m = magnitudes[pick(9)];
            const double lo = (next() - 0.5) * m;
            const double hi = lo + next() * magnitudes[pick(9)];
            const uint8_t key = static_cast<uint8_t>(pick(5));
            const bool integral = next() < 0.2;
            cols.push_back({integral ? VnlVarTypeInt : VnlVarTypeCont, key, key == VnlBndFx ? lo : lo,
                            key == VnlBndFx ? lo : hi});
            a.push_back((next() < 0.5 ? -1 : 1) * magnitudes[pick(7) + 1] * (0.5 + next()));
        }
        RowFixture f(cols);
        const RowActivity start = Recount(a, f);
        const int32_t entry = pick(n);
        // The slack at which the entry starts to tighten, nudged.
        const bool hasLb = HasLowerBound(cols[entry].key), hasUb = HasUpperBound(cols[entry].key);
        const double width = hasLb && hasUb ? cols[entry].ub - cols[entry].lb : 1.0;
        const double edge = std::fabs(a[entry]) * width;
        const double nudge = nudges[pick(13)] * std::max(1.0, edge);
        RowSides row{next() < 0.7, next() < 0.7, 0, 0};
        row.lower = start.maxActivity - edge - nudge;
        row.upper = start.minActivity + edge + nudge;
        if (next() < 0.2) row.lower = start.maxActivity - edge * next();
        const bool rounding = next() < 0.5;
        RowActivity act = start;
        ColumnBoundArrays arrays = f.arrays();
        ++asked;
        const RowSlack slack(act, row, kInf);
        const bool may = MayTightenFromRowEntry(entry, a[entry], kInf, arrays, slack, rounding);
        // On a row without an open side that can bound a column, the packed
        // form gives the same answer.
        if (!slack.HasOpenSide() && !slack.Idle()) {
            ++packedAsked;
            ASSERT_EQ(MayTightenFromReach(a[entry], TighteningReach(entry, kInf, arrays, rounding), slack.Bar()), may)
                << "trial " << trial;
        }
        if (may) continue;
        ++skipped;
        ChangedColumns changed{&f.count, f.list.data(), f.stamps.data(), 1};
        int32_t changes = 0, infeasible = 0;
        bool fromLower = false, fromUpper = false;
        const RowFixture before = f;
        TightenFromRowEntry(changed, entry, a[entry], 1e-6, changes, infeasible, fromLower, fromUpper, kInf, arrays,
                            act, row, rounding);
        ASSERT_EQ(changes, 0) << "trial " << trial;
        ASSERT_EQ(infeasible, 0) << "trial " << trial;
        ASSERT_FALSE(fromLower || fromUpper) << "trial " << trial;
        ASSERT_EQ(f.count, 0) << "trial " << trial;
        ASSERT_EQ(f.keys, before.keys) << "trial " << trial;
        ASSERT_EQ(f.lbs, before.lbs) << "trial " << trial;
        ASSERT_EQ(f.ubs, before.ubs) << "trial " << trial;
        ASSERT_EQ(act.maxActivity, start.maxActivity) << "trial " << trial;
        ASSERT_EQ(act.minActivity, start.minActivity) << "trial " << trial;
    }
    // The quick test must skip a good share, or it saves nothing.
    EXPECT_GT(skipped, asked / 10);
    EXPECT_GT(packedAsked, asked / 10);
}

}  // namespace
}  // namespace mipsolver
