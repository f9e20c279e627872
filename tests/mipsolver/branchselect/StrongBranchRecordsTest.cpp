// The look-ahead bound of a candidate's children from stored dual data, the
// single-solution child bounds of the screens, and the kinds of bound change
// strong branching counts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "branchselect/BranchSelector.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"

namespace mipsolver {
namespace {

TEST(StrongBranchRecords, SingleSolutionChildBounds) {
    struct Case {
        const char* name;
        bool down;
        double o, r, x, bound, expected;
    };
    const Case cases[] = {
        // Down: the reduced cost prices the upper bound moved to ceil(x - 1).
        {"down, finite upper", true, 10.0, -2.0, 2.5, 4.0, 10.0 + -2.0 * (2.0 - 4.0)},
        {"down, no upper", true, 10.0, -2.0, 2.5, DBL_MAX, 10.0 + -2.0 * 2.0},
        {"down, positive dual", true, 10.0, 2.0, 2.5, 4.0, 10.0},
        {"down, dual within tolerance", true, 10.0, -1e-9, 2.5, 4.0, 10.0},
        // Up: the lower bound moved to floor(x + 1).
        {"up, finite lower", false, 1.0, 3.0, 0.4, 0.0, 1.0 + 3.0 * 1.0},
        {"up, no lower", false, 1.0, 3.0, 0.4, -DBL_MAX, 1.0 + 3.0 * 1.0},
        {"up, lower -2", false, 1.0, 3.0, 0.4, -2.0, 1.0 + 3.0 * (1.0 + 2.0)},
        {"up, negative dual", false, 1.0, -3.0, 0.4, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        const double got = c.down ? DualChildBoundDown(c.o, c.r, c.x, c.bound, 1e-6, 1e-7)
                                  : DualChildBoundUp(c.o, c.r, c.x, c.bound, 1e-6, 1e-7);
        EXPECT_DOUBLE_EQ(got, c.expected) << c.name;
    }
}

TEST(StrongBranchRecords, BoundChangeKinds) {
    struct Case {
        const char* name;
        bool row, lowerSide;
        uint8_t before, after;
        int64_t StrongBoundCounts::*field;
    };
    const Case cases[] = {
        {"binary column 0 -> 1 fixes", false, true, VnlBndRa, VnlBndFx, &StrongBoundCounts::colLowerFixedOrNew},
        {"integer column 0 -> 3 of 10", false, true, VnlBndRa, VnlBndRa, &StrongBoundCounts::colLowerTightened},
        {"column without lower bound", false, true, VnlBndUp, VnlBndRa, &StrongBoundCounts::colLowerFixedOrNew},
        {"free column gets a lower bound", false, true, VnlBndFr, VnlBndLo, &StrongBoundCounts::colLowerFixedOrNew},
        {"column upper moved", false, false, VnlBndRa, VnlBndRa, &StrongBoundCounts::colUpperTightened},
        {"column without upper bound", false, false, VnlBndLo, VnlBndRa, &StrongBoundCounts::colUpperFixedOrNew},
        {"row lower moved", true, true, VnlBndLo, VnlBndLo, &StrongBoundCounts::rowLowerTightened},
        {"row upper fixes", true, false, VnlBndRa, VnlBndFx, &StrongBoundCounts::rowUpperFixedOrNew},
        {"row upper new", true, false, VnlBndFr, VnlBndUp, &StrongBoundCounts::rowUpperFixedOrNew},
        {"row upper moved", true, false, VnlBndUp, VnlBndUp, &StrongBoundCounts::rowUpperTightened},
    };
    for (const Case& c : cases) {
        StrongBoundCounts counts;
        counts.Count(c.row, c.lowerSide, c.before, c.after);
        EXPECT_EQ(counts.total, 1) << c.name;
        EXPECT_EQ(counts.*(c.field), 1) << c.name;
        const int64_t sum = counts.rowLowerFixedOrNew + counts.rowLowerTightened + counts.rowUpperFixedOrNew +
                            counts.rowUpperTightened + counts.colLowerFixedOrNew + counts.colLowerTightened +
                            counts.colUpperFixedOrNew + counts.colUpperTightened;
        EXPECT_EQ(sum, 1) << c.name;
    }
}

// One row and seven binary columns at 0.5: positions 0 (the row), 1 to 7.
// The look-ahead numbers its nodes as a heap below the 8 positions.
struct LookAheadWorld {
    RootEnv root;
    Env env{&root};
    RowColData rows{&env};
    RowColData cols{&env};
    std::vector<double> values{0.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    LookAheadWorld() {
        rows.Append(1);
        rows.SetBoundKey(0, VnlBndFr);
        cols.Append(7);
        for (int32_t j = 0; j < 7; ++j) {
            cols.SetBoundKey(j, VnlBndRa);
            cols.SetLowerBound(j, 0.0);
            cols.SetUpperBound(j, 1.0);
        }
    }
};

struct LookAheadResult {
    int32_t result;
    double newLower, newUpper, downBound, upBound;
};

LookAheadResult LookAhead(LookAheadWorld& world, int32_t position, const std::vector<int32_t>& candidates,
                          const std::vector<std::vector<double>>& reducedCosts, int32_t nodeLimit, double cutoff) {
    std::vector<LookAheadDuals> duals(reducedCosts.size());
    const double rowDual = 0.0;
    for (size_t i = 0; i < duals.size(); ++i) {
        duals[i].objective = 0.0;
        duals[i].rowDuals = &rowDual;
        duals[i].reducedCosts = reducedCosts[i].data();
    }
    LookAheadResult r{0, -7.0, 7.0, -9.0, -9.0};
    r.result = BranchSelector::LookAheadBound(position, 1, 7, world.values.data(), r.newLower, r.newUpper,
                                              r.downBound, r.upBound, candidates.data(),
                                              static_cast<int32_t>(candidates.size()), duals.data(),
                                              static_cast<int32_t>(duals.size()), nodeLimit, cutoff, world.rows,
                                              world.cols);
    return r;
}

TEST(StrongBranchRecords, LookAheadBoundOverStoredDuals) {
    // Solution A prices column 0 down by 3 and column 1 up by 2; solution B
    // prices column 1 down by 2. Each alone keeps the up child of column 0;
    // looking one level further, both children of column 1 below it reach
    // the cutoff 1.5.
    const std::vector<std::vector<double>> ab = {{-3.0, 2.0, 0, 0, 0, 0, 0}, {0.0, -2.0, 0, 0, 0, 0, 0}};
    LookAheadWorld world;
    struct Case {
        const char* name;
        std::vector<int32_t> candidates;
        int32_t nodeLimit;
        double cutoff;
        LookAheadResult expected;
    };
    const Case cases[] = {
        // Only the position itself: no expansion, the up child stays at 0.
        {"no further candidate", {1}, 100, 1.5, {5, 1.0, 7.0, DBL_MAX, 0.0}},
        // Column 1 below the up child cuts both its children off.
        {"look-ahead closes the up child", {1, 2}, 100, 1.5, {5, 1.0, 0.0, DBL_MAX, DBL_MAX}},
        // A node limit of 4 expands nothing.
        {"node limit 4", {1, 2}, 4, 1.5, {5, 1.0, 7.0, DBL_MAX, 0.0}},
        // With a higher cutoff the down child of column 0 (bound 3) is kept,
        // and the up child is bounded by the better of its two children.
        {"cutoff 10", {1, 2}, 100, 10.0, {0, -7.0, 7.0, 3.0, 2.0}},
        // Below the node limit of 3 nothing is written.
        {"node limit 2", {1, 2}, 2, 1.5, {0, -7.0, 7.0, -9.0, -9.0}},
    };
    for (const Case& c : cases) {
        const LookAheadResult r = LookAhead(world, 1, c.candidates, ab, c.nodeLimit, c.cutoff);
        EXPECT_EQ(r.result, c.expected.result) << c.name;
        EXPECT_EQ(r.newLower, c.expected.newLower) << c.name;
        EXPECT_EQ(r.newUpper, c.expected.newUpper) << c.name;
        EXPECT_EQ(r.downBound, c.expected.downBound) << c.name;
        EXPECT_EQ(r.upBound, c.expected.upBound) << c.name;
    }
    // Both children cut off at once: nothing is written.
    const LookAheadResult r = LookAhead(world, 1, {1, 2}, {{-3.0, 0, 0, 0, 0, 0, 0}, {3.0, 0, 0, 0, 0, 0, 0}}, 100, 1.5);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.downBound, -9.0);
    EXPECT_EQ(r.upBound, -9.0);
}

}  // namespace
}  // namespace mipsolver
