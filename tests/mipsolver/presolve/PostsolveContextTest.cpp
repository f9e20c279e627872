/*
 * Checks the comparisons that order coefficient changes and the constructor that fills
 * PostsolveContext. A helper sorts a copy of the changes and reduces it to (index, row, col) keys,
 * so that a whole order is compared at once.
 */
#include "presolve/PostsolveContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace mipsolver {
namespace {

using Key = std::tuple<int32_t, int32_t, int32_t>;  // (index, row, col)

std::vector<Key> Sorted(std::vector<TightCoeffChange> v, bool (*less)(const TightCoeffChange&,
                                                                      const TightCoeffChange&)) {
    // A stable sort leaves changes that compare equal in input order, so a lost tie-break shows
    // up: the case with indices 3 and 1 on one entry would keep 3 in front.
    std::stable_sort(v.begin(), v.end(), less);
    std::vector<Key> keys;
    for (const TightCoeffChange& c : v) keys.emplace_back(c.index, c.row, c.col);
    return keys;
}

// The remaining fields are alike in each change and so cannot influence an order.
TightCoeffChange Change(int32_t index, int32_t row, int32_t col) { return {index, row, col, 1.0, 0.0, 0.0, 0.0}; }

TEST(PostsolveContextTest, OrderingsOfCoefficientChanges) {
    struct Case {
        const char* name;
        std::vector<TightCoeffChange> in;
        std::vector<Key> byColumn, byRow, byIndex;
    };
    // By column the order goes by col, row, index; by row it goes by row, col, index. In the first
    // case column 3 comes before column 4, and within it row 1 before row 2. An unsigned
    // comparison would put -1 last.
    const std::vector<Case> cases = {
        {"three changes",
         {Change(0, 1, 4), Change(1, 2, 3), Change(2, 1, 3)},
         {{2, 1, 3}, {1, 2, 3}, {0, 1, 4}},
         {{2, 1, 3}, {0, 1, 4}, {1, 2, 3}},
         {{0, 1, 4}, {1, 2, 3}, {2, 1, 3}}},
        {"same entry twice goes by position",
         {Change(3, 5, 5), Change(1, 5, 5)},
         {{1, 5, 5}, {3, 5, 5}},
         {{1, 5, 5}, {3, 5, 5}},
         {{1, 5, 5}, {3, 5, 5}}},
        {"keys compare signed",
         {Change(0, 0, 0), Change(-1, -1, -1)},
         {{-1, -1, -1}, {0, 0, 0}},
         {{-1, -1, -1}, {0, 0, 0}},
         {{-1, -1, -1}, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sorted(c.in, CompareByColumn), c.byColumn);
        EXPECT_EQ(Sorted(c.in, CompareByRow), c.byRow);
        EXPECT_EQ(Sorted(c.in, CompareByIndex<TightCoeffChange>), c.byIndex);
    }
}

// std::sort requires that no element comes before itself; otherwise its behaviour is undefined.
TEST(PostsolveContextTest, OrderingsAreStrict) {
    const TightCoeffChange c = Change(2, 1, 3);
    EXPECT_FALSE(CompareByColumn(c, c));
    EXPECT_FALSE(CompareByRow(c, c));
    EXPECT_FALSE(CompareByIndex(c, c));
}

TEST(PostsolveContextTest, CompareByIndexReadsOnlyTheLeadingInteger) {
    struct Other {
        int32_t key;
        double payload;
    };
    // Sorting by payload would give the keys 1, 3, -2, so only the leading integer explains the
    // expected order.
    std::vector<Other> v = {{3, 0.5}, {-2, 9.0}, {1, -1.0}};
    std::sort(v.begin(), v.end(), CompareByIndex<Other>);
    EXPECT_EQ(v[0].key, -2);
    EXPECT_EQ(v[1].key, 1);
    EXPECT_EQ(v[2].key, 3);
}

TEST(PostsolveContextTest, StoresEveryMemberInOrder) {
    int32_t rows = 3, cols = 4, bins = 1, ints = 2;
    double constant = 0;
    // The test compares this pointer and never follows it, so any non-null address will do.
    PresolveActionStack* stack = reinterpret_cast<PresolveActionStack*>(&constant);
    // Many neighbouring arguments share a type, so swapped ones would still compile. The four
    // counters have different addresses and the six tolerances different values, which makes such
    // a swap fail below.
    PostsolveContext ctx(nullptr, nullptr, &rows, &cols, &bins, &ints, nullptr, nullptr, nullptr, nullptr, &constant,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, stack, 1e-6, 2e-7,
                         1e-5, 3e-6, 1e-12, 1e-4);
    EXPECT_EQ(ctx.numRows, &rows);
    EXPECT_EQ(ctx.numCols, &cols);
    EXPECT_EQ(ctx.numBinaries, &bins);
    EXPECT_EQ(ctx.numIntegers, &ints);
    EXPECT_EQ(ctx.objConstant, &constant);
    EXPECT_EQ(ctx.actionStack, stack);
    EXPECT_EQ(ctx.pool1, nullptr);
    EXPECT_EQ(ctx.tolPrimal, 1e-6);
    EXPECT_EQ(ctx.tolDual, 2e-7);
    EXPECT_EQ(ctx.tolInt, 1e-5);
    EXPECT_EQ(ctx.tolPrimal2, 3e-6);
    EXPECT_EQ(ctx.tolZero, 1e-12);
    EXPECT_EQ(ctx.tolCoarse, 1e-4);
}

}  // namespace
}  // namespace mipsolver
