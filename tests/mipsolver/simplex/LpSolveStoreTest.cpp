#include "simplex/LpSolveStore.h"

#include <gtest/gtest.h>

#include <vector>

#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

// n entries: alternately binary and continuous, keys cycling Lo, Up, Ra, Fx,
// Fr, bounds (i, i + 10) and costs i + 0.5 shifted by seed.
void fill(RowColData& s, int32_t n, double seed) {
    std::vector<int32_t> types, keys;
    std::vector<double> lo, up, cost;
    for (int32_t i = 0; i < n; ++i) {
        types.push_back(i % 2 == 0 ? VnlVarTypeBin : VnlVarTypeCont);
        keys.push_back(i % 5);
        lo.push_back(seed + i);
        up.push_back(seed + i + 10.0);
        cost.push_back(seed + i + 0.5);
    }
    s.AppendWithData(n, types.data(), keys.data(), cost.data(), lo.data(), up.data(), nullptr);
}

void expectSameEntries(const RowColData& a, const RowColData& b) {
    ASSERT_EQ(a.GetCount(), b.GetCount());
    for (int32_t i = 0; i < a.GetCount(); ++i) {
        EXPECT_EQ(a.GetTypes()[i], b.GetTypes()[i]) << i;
        EXPECT_EQ(a.GetBoundKeys()[i], b.GetBoundKeys()[i]) << i;
        EXPECT_EQ(a.GetCosts()[i], b.GetCosts()[i]) << i;
        EXPECT_EQ(a.GetLowerBounds()[i], b.GetLowerBounds()[i]) << i;
        EXPECT_EQ(a.GetUpperBounds()[i], b.GetUpperBounds()[i]) << i;
        EXPECT_EQ(a.GetBranchWeights()[i], b.GetBranchWeights()[i]) << i;
        EXPECT_EQ(a.GetElems()[i].key, b.GetElems()[i].key) << i;
        EXPECT_EQ(a.GetElems()[i].lower, b.GetElems()[i].lower) << i;
        EXPECT_EQ(a.GetElems()[i].upper, b.GetElems()[i].upper) << i;
        EXPECT_EQ(a.GetElems()[i].cost, b.GetElems()[i].cost) << i;
    }
}

// Each part goes to one borrower at a time and comes back with its storage,
// so the next solve finds it as the last one left it.
TEST(LpSolveStoreTest, APartIsLentToOneBorrowerAtATime) {
    Env env(nullptr);
    LpSolveStore& store = env.GetLpSolveStore();
    EXPECT_EQ(&store, &env.GetLpSolveStore());

    RowColData* rows = nullptr;
    RowColData* cols = nullptr;
    ASSERT_TRUE(store.BorrowShiftCopies(MemModuleRowColData, MemModuleRowColData, rows, cols));
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(cols, nullptr);
    EXPECT_NE(rows, cols);
    RowColData* again = nullptr;
    RowColData* againCols = nullptr;
    EXPECT_FALSE(store.BorrowShiftCopies(MemModuleRowColData, MemModuleRowColData, again, againCols));
    store.ReturnShiftCopies();
    ASSERT_TRUE(store.BorrowShiftCopies(MemModuleRowColData, MemModuleRowColData, again, againCols));
    EXPECT_EQ(again, rows);
    EXPECT_EQ(againCols, cols);
    store.ReturnShiftCopies();
    // Data of another module gets a store of that module.
    ASSERT_TRUE(store.BorrowShiftCopies(MemModuleSimplex, MemModuleRowColData, again, againCols));
    EXPECT_EQ(again->GetModule(), MemModuleSimplex);
    EXPECT_EQ(againCols->GetModule(), MemModuleRowColData);
    store.ReturnShiftCopies();

    LpSolveStore::TransformArrays* arrays = store.BorrowTransformArrays();
    ASSERT_NE(arrays, nullptr);
    EXPECT_EQ(store.BorrowTransformArrays(), nullptr);
    store.ReturnTransformArrays();
    EXPECT_EQ(store.BorrowTransformArrays(), arrays);
    store.ReturnTransformArrays();

    MipSolution* solution = store.BorrowSolution();
    ASSERT_NE(solution, nullptr);
    EXPECT_EQ(store.BorrowSolution(), nullptr);
    store.ReturnSolution();
    EXPECT_EQ(store.BorrowSolution(), solution);
    store.ReturnSolution();
}

// CopyFrom makes what the copy constructor makes, index lists and counts
// included, and a copy no larger than an earlier one takes no memory.
TEST(LpSolveStoreTest, ACopyIsTheCopyConstructorsInTheStoresOwnStorage) {
    Env env(nullptr);
    RowColData large(&env);
    fill(large, 60, 0.0);
    EXPECT_EQ(large.CountByType(VnlVarTypeBin), 30);
    RowColData small(&env);
    fill(small, 25, 100.0);
    EXPECT_EQ(small.CountByType(VnlVarTypeBin), 13);  // counting builds the index lists

    RowColData kept(&env);
    kept.CopyFrom(large);
    expectSameEntries(kept, large);
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    const int64_t bytes = stats.CurBytes(MemModuleRowColData);
    const int64_t allocs = stats.CurAllocs(MemModuleRowColData);
    kept.CopyFrom(small);
    EXPECT_EQ(stats.CurBytes(MemModuleRowColData), bytes);
    EXPECT_EQ(stats.CurAllocs(MemModuleRowColData), allocs);
    const RowColData constructed(small);
    expectSameEntries(kept, constructed);
    EXPECT_EQ(kept.CountByType(VnlVarTypeBin), 13);
    EXPECT_EQ(kept.CountByType(VnlVarTypeCont), 12);
    // The copy is the copy's: changing it leaves the source alone.
    kept.SetLowerBound(3, -7.0);
    EXPECT_EQ(small.GetLowerBounds()[3], 103.0);
    EXPECT_EQ(kept.GetElems()[3].lower, -7.0);
}

}  // namespace
}  // namespace mipsolver::test
