/*
 * Tests the steps that clean up a cut: scaling it to integral coefficients, tightening
 * coefficients, and deriving column bounds from the row. Small rows worked by hand come first,
 * through the array functions and their sparse-vector wrappers. A randomized test then enumerates
 * small integer boxes and requires that no step gains or loses a point that satisfies the row. The
 * fake worker supplies the column bounds the steps read and records the bound changes they write,
 * so bound tightening has to run last on a given worker.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "FakeCutWorker.h"
#include "cuts/CutPostProcess.h"
#include "model/BoundKey.h"

namespace mipsolver {
namespace {

using test::FakeCutWorker;

// idx and val run in parallel, one coefficient per column index. The key decides which sides
// count; a side it does not declare may hold any number.
struct Row {
    uint8_t key;
    double lower;
    double upper;
    std::vector<int32_t> idx;
    std::vector<double> val;
};

// n goes in as the number of entries and is read back afterwards, so the vectors are trimmed to
// what the call kept. Reading past n would mix in leftovers of dropped entries.
void scale(FakeCutWorker& w, Row& r, double intTol = 1e-6) {
    int32_t n = static_cast<int32_t>(r.idx.size());
    ScaleToIntegral(w.GetEnv(), r.key, r.lower, r.upper, n, r.idx.data(), r.val.data(), w.GetLocalColBounds(),
                    intTol, 1e-12);
    r.idx.resize(n);
    r.val.resize(n);
}

void tightenCoefs(FakeCutWorker& w, Row& r) {
    int32_t n = static_cast<int32_t>(r.idx.size());
    TightenCoefficients(w.GetEnv(), r.key, r.lower, r.upper, n, r.idx.data(), r.val.data(), w.GetLocalColBounds(),
                        1e-6, 1e-12);
    r.idx.resize(n);
    r.val.resize(n);
}

TEST(CutPostProcessTest, ScaleToIntegralCases) {
    struct Case {
        const char* name;
        uint8_t type;
        Row in;
        Row out;
    };
    // By hand: 0.5 x0 + 1.5 x1 <= 2.25 doubled is x0 + 3 x1 <= 4.5, and 4.5 rounds down to 4.
    // Halving 2 x0 + 4 x1 <= 7 gives 3.5, rounded to 3. Tripling 5000 would give 15000, so that
    // row stays as it was. The rounding is valid only because all columns of those rows are
    // integer.
    const std::vector<Case> cases = {
        {"first trial factor 2, then rounded", VnlVarTypeInt, {VnlBndUp, 0, 2.25, {0, 1}, {0.5, 1.5}},
         {VnlBndUp, 0, 4, {0, 1}, {1, 3}}},
        {"common divisor 2, then rounded", VnlVarTypeInt, {VnlBndUp, 0, 7, {0, 1}, {2, 4}},
         {VnlBndUp, 0, 3, {0, 1}, {1, 2}}},
        {"multiplier 3 refused for size", VnlVarTypeCont, {VnlBndUp, 0, 7, {0, 1}, {5000, 1.0 / 3}},
         {VnlBndUp, 0, 7, {0, 1}, {5000, 1.0 / 3}}},
        {"least common multiple 6", VnlVarTypeInt, {VnlBndLo, 1, 0, {0, 1}, {0.5, 1.0 / 3}},
         {VnlBndLo, 6, 0, {0, 1}, {3, 2}}},
        {"continuous sides are not rounded", VnlVarTypeCont, {VnlBndRa, 0.5, 2.5, {0, 1}, {2, 4}},
         {VnlBndRa, 0.5, 2.5, {0, 1}, {2, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCutWorker w(1, 2);
        w.SetColumn(0, c.type, VnlBndRa, 0, 10);
        w.SetColumn(1, c.type, VnlBndRa, 0, 10);
        Row r = c.in;
        scale(w, r);
        EXPECT_EQ(r.key, c.out.key);
        ASSERT_EQ(r.val.size(), c.out.val.size());
        for (size_t k = 0; k < r.val.size(); ++k) EXPECT_NEAR(r.val[k], c.out.val[k], 1e-12);
        // Only declared sides are compared, since the other one carries no meaning.
        if (HasLowerBound(r.key)) {
            EXPECT_NEAR(r.lower, c.out.lower, 1e-12);
        }
        if (HasUpperBound(r.key)) {
            EXPECT_NEAR(r.upper, c.out.upper, 1e-12);
        }
    }
}

TEST(CutPostProcessTest, TightenCoefficientsLowersACoefficientThatAloneSatisfiesTheRow) {
    FakeCutWorker w(1, 2);
    w.SetColumn(0, VnlVarTypeBin, VnlBndRa, 0, 1);
    w.SetColumn(1, VnlVarTypeBin, VnlBndRa, 0, 1);
    // 3 x0 + x1 >= 2: x0 = 1 satisfies the row alone with 1 to spare, so 3 can drop to the side 2.
    // The binary solutions stay (1, 0) and (1, 1).
    Row r{VnlBndLo, 2, 0, {0, 1}, {3, 1}};
    tightenCoefs(w, r);
    EXPECT_EQ(r.val, (std::vector<double>{2, 1}));
    EXPECT_EQ(r.lower, 2);
}

TEST(CutPostProcessTest, TightenBoundsFromRowWritesNodeOrGlobalBounds) {
    for (const bool local : {true, false}) {
        FakeCutWorker w(3, 2);
        w.SetColumn(0, VnlVarTypeInt, VnlBndRa, 0, 5);
        w.SetColumn(1, VnlVarTypeInt, VnlBndRa, 0, 5);
        const std::vector<int32_t> idx = {0, 1};
        const std::vector<double> val = {1, 1};
        // Starting at -1 shows that the count is set and not added to: adding two changes would
        // end at 1.
        int32_t count = -1;
        TightenBoundsFromRow(w, VnlBndUp, 0, 1, 2, idx.data(), val.data(), local, false, count, 1e-6, 1e-6);
        EXPECT_EQ(count, 2);
        for (int32_t j = 0; j < 2; ++j) {
            EXPECT_EQ(w.GetLocalColBounds().GetUpperBounds()[j], 1);
            EXPECT_EQ(w.GetGlobalColBounds().GetUpperBounds()[j], local ? 5 : 1);
        }
        // Positions count rows first.
        EXPECT_EQ(w.Calls().front().position, 3);
    }
}

// With node-LP indexing the bound goes to the problem column the LP column
// stands for.
TEST(CutPostProcessTest, TightenBoundsFromRowMapsNodeLpColumns) {
    FakeCutWorker w(2, 3);
    for (int32_t j = 0; j < 3; ++j) w.SetColumn(j, VnlVarTypeInt, VnlBndRa, 0, 5);
    // LP column 1 stands for problem column 0. The row 2 x <= 3 gives 1.5, rounded down to 1, and
    // the write must land on position 2 rows + 0. Without the mapping it would hit column 1.
    w.SetLpToColMap({2, 0, 1});
    const std::vector<int32_t> idx = {1};
    const std::vector<double> val = {2};
    int32_t count = 0;
    TightenBoundsFromRow(w, VnlBndUp, 0, 3, 1, idx.data(), val.data(), true, true, count, 1e-6, 1e-6);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(w.Calls().size(), 1u);
    EXPECT_EQ(w.Calls()[0].position, 2 + 0);
    EXPECT_EQ(w.Calls()[0].value, 1.0);
    EXPECT_FALSE(w.Calls()[0].lower);
}

TEST(CutPostProcessTest, TightenBoundsFromRowStopsAtAnInfeasibleBound) {
    FakeCutWorker w(0, 2);
    w.SetColumn(0, VnlVarTypeInt, VnlBndRa, 0, 5);
    w.SetColumn(1, VnlVarTypeInt, VnlBndRa, 0, 1);
    // x0 + x1 >= 8 needs x0 >= 7 > 5: nothing is written.
    const std::vector<int32_t> idx = {0, 1};
    const std::vector<double> val = {1, 1};
    int32_t count = -1;
    TightenBoundsFromRow(w, VnlBndLo, 8, 0, 2, idx.data(), val.data(), true, false, count, 1e-6, 1e-6);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(w.Calls().empty());
}

TEST(CutPostProcessTest, TheSparseWrappersWorkOnTheVector) {
    FakeCutWorker w(1, 3);
    for (int32_t j = 0; j < 3; ++j) w.SetColumn(j, VnlVarTypeBin, VnlBndRa, 0, 1);
    SparseVector<double> row(w.GetEnv(), 3, 1, true);
    row.Set(2, 1.5);
    row.Set(0, 0.5);
    uint8_t key = VnlBndLo;
    double lower = 0.75;
    double upper = 0;
    // 1.5 x2 + 0.5 x0 >= 0.75 doubled is 3 x2 + x0 >= 1.5, and the side rounds up to 2. After that
    // x2 alone exceeds the side, so the next call lowers its 3 to 2.
    ScaleRowToIntegral(w.GetEnv(), key, lower, upper, row, w.GetLocalColBounds(), 1e-6, 1e-12);
    EXPECT_EQ(row.GetValue(2), 3.0);
    EXPECT_EQ(row.GetValue(0), 1.0);
    EXPECT_EQ(lower, 2.0);  // ceil(1.5)
    TightenRowCoefficients(w.GetEnv(), key, lower, upper, row, w.GetLocalColBounds(), 1e-6, 1e-12);
    EXPECT_EQ(row.GetValue(2), 2.0);
    EXPECT_EQ(row.Nnz(), 2);
    int32_t count = 0;
    row.Set(0, 1.0);
    // The side passed here is 3.0, not the 2.0 left in lower: only at 3, the largest activity of
    // x0 + 2 x2, are both columns forced to 1.
    TightenBoundsFromVector(w, VnlBndLo, 3.0, 0, row, true, false, count, 1e-6, 1e-6);
    // x0 + 2 x2 >= 3 over binaries fixes both at 1.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(w.GetLocalColBounds().GetLowerBounds()[0], 1);
    EXPECT_EQ(w.GetLocalColBounds().GetLowerBounds()[2], 1);
}

// ---- Brute force over integer boxes ----------------------------------------

struct Box {
    std::vector<uint8_t> types;
    // Both ends are inclusive and integral, with lo <= up in each column; the enumeration below
    // relies on this.
    std::vector<double> lo;
    std::vector<double> up;
};

// Calls visit for every integer point of the box.
void forEachPoint(const Box& box, const std::function<void(const std::vector<double>&)>& visit) {
    const size_t n = box.lo.size();
    std::vector<double> x(box.lo);
    while (true) {
        visit(x);
        size_t k = 0;
        // Counts like an odometer with column 0 fastest: full columns return to their lower end
        // and the next one advances. Over [0, 1] x [0, 1] the order is (0,0), (1,0), (0,1), (1,1).
        // When every column wraps, k reaches n and the walk ends.
        while (k < n && x[k] >= box.up[k]) {
            x[k] = box.lo[k];
            ++k;
        }
        if (k == n) return;
        x[k] += 1;
    }
}

bool satisfies(const Row& r, const std::vector<double>& x) {
    double a = 0;
    // Coefficients are matched to columns through idx, so the entries may be in any order.
    for (size_t k = 0; k < r.idx.size(); ++k) a += r.val[k] * x[r.idx[k]];
    if (HasLowerBound(r.key) && a < r.lower - 1e-9) return false;
    if (HasUpperBound(r.key) && a > r.upper + 1e-9) return false;
    return true;
}

class PostProcessBruteForceTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(PostProcessBruteForceTest, TheOperationsKeepEveryIntegerPoint) {
    std::mt19937 rng(GetParam());
    // The standard leaves the algorithm of uniform_int_distribution open, so one seed can produce
    // different rows with another standard library.
    auto uni = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(rng); };
    // All of these divide 12 and the sides are multiples of 1/4, so at an integer point a raw row
    // is either met or missed by at least 1/12. The 1e-9 tolerance therefore absorbs rounding
    // error without hiding a real miss.
    const double denominators[] = {1, 2, 3, 4, 6};
    // Steps that did nothing would pass every point check, so these totals are held against
    // minimums at the end.
    int32_t changedRows = 0;
    int32_t boundsWritten = 0;
    for (int32_t trial = 0; trial < 400; ++trial) {
        const int32_t n = uni(1, 6);
        FakeCutWorker w(2, n);
        Box box;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t l = uni(-2, 1);
            // A column has at most 4 values, so six columns give at most 4096 points to enumerate.
            const int32_t u = l + uni(0, 3);
            const uint8_t type = uni(0, 4) == 0 ? VnlVarTypeCont : (l == 0 && u == 1 ? VnlVarTypeBin : VnlVarTypeInt);
            // Some columns declare a side missing; the points enumerated in
            // the box are then a part of their domain, which the operations
            // must keep as well.
            const int32_t open = uni(0, 9);
            const uint8_t key = open == 0 ? VnlBndLo : open == 1 ? VnlBndUp : VnlBndRa;
            w.SetColumn(j, type, key, key == VnlBndUp ? -1e30 : l, key == VnlBndLo ? 1e30 : u);
            box.types.push_back(type);
            box.lo.push_back(l);
            box.up.push_back(u);
        }
        Row row;
        const int32_t kind = uni(0, 3);
        row.key = kind == 0 ? VnlBndLo : kind == 1 ? VnlBndUp : kind == 2 ? VnlBndRa : VnlBndFx;
        for (int32_t j = 0; j < n; ++j) {
            row.idx.push_back(j);
            row.val.push_back((uni(0, 1) ? 1 : -1) * uni(1, 12) / denominators[uni(0, 4)]);
        }
        std::shuffle(row.idx.begin(), row.idx.end(), rng);
        row.lower = uni(-24, 24) / 4.0;
        row.upper = row.key == VnlBndFx ? row.lower : row.lower + uni(0, 24) / 4.0;

        // Computed from the untouched row, so errors cannot build up unnoticed from one step to
        // the next.
        std::vector<std::vector<double>> inside;
        forEachPoint(box, [&](const std::vector<double>& x) {
            if (satisfies(row, x)) inside.push_back(x);
        });
        auto sameSet = [&](const Row& r, const char* what) {
            int32_t kept = 0;
            forEachPoint(box, [&](const std::vector<double>& x) {
                const bool in = satisfies(r, x);
                kept += in;
                if (in != satisfies(row, x)) ADD_FAILURE() << what << " changed a point, trial " << trial;
            });
            EXPECT_EQ(kept, static_cast<int32_t>(inside.size()));
        };

        Row scaled = row;
        scale(w, scaled);
        sameSet(scaled, "ScaleToIntegral");
        // Tightening runs on the scaled row and, further down, on the raw one, so it is also
        // tested with fractional coefficients.
        Row tightened = scaled;
        tightenCoefs(w, tightened);
        sameSet(tightened, "TightenCoefficients");
        Row direct = row;
        tightenCoefs(w, direct);
        sameSet(direct, "TightenCoefficients on the raw row");
        changedRows += tightened.val != scaled.val;

        int32_t count = 0;
        // This comes after the other steps because it narrows the node bounds they read; with
        // narrower bounds they could rightly change the row at box points outside them.
        TightenBoundsFromRow(w, tightened.key, tightened.lower, tightened.upper,
                             static_cast<int32_t>(tightened.idx.size()), tightened.idx.data(), tightened.val.data(),
                             true, false, count, 1e-6, 1e-6);
        boundsWritten += count;
        const RowColData& nb = w.GetLocalColBounds();
        for (const std::vector<double>& x : inside)
            for (int32_t j = 0; j < n; ++j) {
                // Bounds may cut off box points that violate the row, but none that satisfies it.
                // If no point satisfies it, there is nothing to check.
                ASSERT_GE(x[j], nb.GetLowerBounds()[j] - 1e-9) << "trial " << trial;
                ASSERT_LE(x[j], nb.GetUpperBounds()[j] + 1e-9) << "trial " << trial;
            }
    }
    // The random rows do exercise the operations.
    EXPECT_GT(changedRows, 10);
    EXPECT_GT(boundsWritten, 50);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PostProcessBruteForceTest, ::testing::Values(11u, 12u, 13u, 14u));

}  // namespace
}  // namespace mipsolver
