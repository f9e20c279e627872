/*
 * Exercises the storage side of MipSolution: growing, shrinking, copying, swapping and clearing
 * its arrays, and keeping the basis head consistent meanwhile. A mutable accessor marks the
 * solution defined, resets its status and invalidates the key partition, whereas a const accessor
 * changes nothing, so the tests read results through the const ones. The environment's memory
 * statistics serve as a second witness, showing when storage is really held or given back. Tests
 * that check a status set it after filling the arrays.
 */
#include "solution/MipSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ExcCapture.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "numeric/LcgRandom.h"
#include "rowcol/RowColData.h"

namespace mipsolver::test {
namespace {

// Googletest builds a new fixture for each test, so env and its memory counters start fresh and a
// test may expect counts to return to zero.
class MipSolutionTest : public ::testing::Test {
protected:
    // A defined kind-0 solution of the given size, values i + 1 and duals
    // -(i + 1), its basis head the slacks.
    void fill(MipSolution& s, int32_t rows, int32_t cols) {
        // Added rows become basic with their own index in the head, which is where the slack basis
        // comes from. The value loops then go through mutable accessors, and that is what makes
        // the solution defined.
        s.AddRows(rows);
        s.AddColumns(cols);
        for (int32_t i = 0; i < rows; ++i) {
            s.GetXs()[i] = i + 1.0;
            s.GetY()[i] = -(i + 1.0);
            s.GetYs()[i] = 0.5 * i;
        }
        for (int32_t j = 0; j < cols; ++j) {
            s.GetXx()[j] = 10.0 + j;
            s.GetRc()[j] = -10.0 - j;
            s.GetKx()[j] = VnlStaLo;
        }
    }
    template <class T>
    std::vector<T> array(const T* p, int32_t n) {
        // A null array becomes an empty vector, so a missing array shows up as a failed comparison
        // instead of a crash.
        return p ? std::vector<T>(p, p + n) : std::vector<T>();
    }

    Env env{nullptr};
};

TEST_F(MipSolutionTest, ANewSolutionHoldsNothing) {
    MipSolution s(&env);
    EXPECT_EQ(s.GetKind(), MipSolution::PrimalAndDual);
    EXPECT_EQ(s.GetBasisHeadConst(), nullptr);
    EXPECT_EQ(s.GetXbConst(), nullptr);
    EXPECT_EQ(s.GetKsConst(), nullptr);
    EXPECT_EQ(s.GetKxConst(), nullptr);
    EXPECT_EQ(s.GetXsConst(), nullptr);
    EXPECT_EQ(s.GetXxConst(), nullptr);
    EXPECT_EQ(s.GetYConst(), nullptr);
    EXPECT_EQ(s.GetYsConst(), nullptr);
    EXPECT_EQ(s.GetRcConst(), nullptr);
    EXPECT_EQ(s.IsDefined(), 0);
    EXPECT_EQ(s.GetStatus(), VnlSolStatUnk);
    EXPECT_EQ(s.GetRowRay(), nullptr);
}

// An accessor checks that its part exists before it marks anything. A refused call therefore
// leaves the status and the key partition as they were, even for the mutable GetY.
TEST_F(MipSolutionTest, AccessorsOfAMissingPartFailWithoutMarkingTheSolution) {
    MipSolution s(&env);
    fill(s, 2, 2);
    s.SetStatus(VnlSolStatOpt);
    s.BuildKeyPartition();
    // Keeps the primal part and discards the duals; the status and the partition built above
    // survive this.
    s.DropPart(MipSolution::PrimalOnly);
    EXPECT_EQ(CodeOf([&] { s.GetY(); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { s.GetRcConst(); }), VnlRetPosBug);
    EXPECT_EQ(s.GetStatus(), VnlSolStatOpt);
    EXPECT_EQ(s.IsKeyPartitionValid(), 1);
    EXPECT_NE(s.GetXxConst(), nullptr);

    MipSolution d(&env);
    fill(d, 2, 2);
    d.DropPart(MipSolution::DualOnly);
    d.SetStatus(VnlSolStatDualFeas);
    EXPECT_EQ(CodeOf([&] { d.GetXx(); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { d.GetBasisHeadConst(); }), VnlRetPosBug);
    EXPECT_EQ(d.GetStatus(), VnlSolStatDualFeas);
    // An argument of 0 is refused as a kind to keep, and the current kind stays in place.
    EXPECT_EQ(CodeOf([&] { d.DropPart(0); }), VnlRetPosBug);
    EXPECT_EQ(d.GetKind(), MipSolution::DualOnly);
}

TEST_F(MipSolutionTest, OnlyTheMutableAccessorMarksTheSolutionChanged) {
    MipSolution s(&env);
    fill(s, 3, 1);
    s.SetStatus(VnlSolStatOpt);
    s.BuildKeyPartition();
    s.GetXsConst();
    EXPECT_EQ(s.GetStatus(), VnlSolStatOpt);
    EXPECT_EQ(s.IsKeyPartitionValid(), 1);
    // Nothing is written, yet asking for write access already counts as a change. The solution is
    // defined afterwards but its old status and partition no longer hold.
    s.GetXs();
    EXPECT_EQ(s.GetStatus(), VnlSolStatUnk);
    EXPECT_EQ(s.IsDefined(), 1);
    EXPECT_EQ(s.IsKeyPartitionValid(), 0);
    // The status is delivered both as the return value and through the pointer; -1 shows that the
    // pointer was written.
    int32_t out = -1;
    EXPECT_EQ(s.GetStatus(&out), VnlSolStatUnk);
    EXPECT_EQ(out, VnlSolStatUnk);
}

// Column j is stored in the head as rows + j, so a larger row count shifts each column reference.
// With three rows, 5 is column 2 and 3 is column 0; after two more rows they must read 7 and 5.
// The new rows are appended as 3 and 4.
TEST_F(MipSolutionTest, AddRowsRenumbersTheColumnReferencesOfADefinedBasisHead) {
    for (bool defined : {true, false}) {
        MipSolution s(&env);
        s.AddRows(3);
        s.AddColumns(4);
        const int32_t head[] = {0, 5, 3};
        // The cast in the other branch stores the same head without marking the solution defined.
        // An undefined head carries no meaning to preserve, so its entries are expected back
        // unchanged.
        if (defined)
            std::memcpy(s.GetBasisHead(), head, sizeof(head));
        else
            std::memcpy(const_cast<int32_t*>(s.GetBasisHeadConst()), head, sizeof(head));
        s.AddRows(2);
        const std::vector<int32_t> want =
            defined ? std::vector<int32_t>{0, 7, 5, 3, 4} : std::vector<int32_t>{0, 5, 3, 3, 4};
        EXPECT_EQ(array(s.GetBasisHeadConst(), 5), want);
        EXPECT_EQ(s.GetKsConst()[3], VnlStaBa);
        EXPECT_EQ(s.GetKsConst()[4], VnlStaBa);
        EXPECT_EQ(s.GetXsConst()[4], 0.0);
        EXPECT_EQ(s.GetYConst()[4], 0.0);
        EXPECT_EQ(s.GetKxConst()[3], VnlStaUn);  // new columns: unknown, not at a bound
    }
}

TEST_F(MipSolutionTest, DeleteRowsCountsARepeatedIndexOnce) {
    MipSolution s(&env);
    fill(s, 6, 3);
    int32_t* head = s.GetBasisHead();
    // With six rows, the entries 6, 8 and 7 stand for columns 0, 2 and 1.
    const int32_t before[] = {0, 6, 8, 3, 7, 5};
    std::memcpy(head, before, sizeof(before));
    // Index 4 appears twice but may be removed only once, leaving 6 - 2 = 4 rows. Counting it
    // twice would also lower the column references by 3 instead of 2, so that 8 would become 5 and
    // not 6.
    const int32_t list[] = {4, 1, 4};
    s.DeleteRows(3, list);
    EXPECT_EQ(s.GetNumRows(), 4);
    EXPECT_EQ(array(s.GetXsConst(), 4), (std::vector<double>{1, 3, 4, 6}));
    EXPECT_EQ(array(s.GetYConst(), 4), (std::vector<double>{-1, -3, -4, -6}));
    // Positions 0, 2, 3, 5 stay; their column references drop by 2.
    EXPECT_EQ(array(s.GetBasisHeadConst(), 4), (std::vector<int32_t>{0, 6, 3, 5}));

    const int32_t cols[] = {0, 2};
    s.DeleteColumns(2, cols);
    EXPECT_EQ(s.GetNumCols(), 1);
    EXPECT_EQ(array(s.GetXxConst(), 1), std::vector<double>{11.0});
    EXPECT_EQ(array(s.GetRcConst(), 1), std::vector<double>{-11.0});
    // One deletion of rows and one of columns leave the stamp at 2.
    EXPECT_EQ(s.GetMarkStamp(), 2);
}

// Both cases shrink to 100 entries. A capacity of 120 is exactly 120 percent and is kept; 121 is
// just over and is cut to 105, which leaves some room for later growth.
TEST_F(MipSolutionTest, TrimRuleKeepsUpTo120PercentAndTrimsTo105) {
    struct Case {
        int32_t grown;
        size_t capacity;
    };
    for (const Case& k : {Case{120, 120}, Case{121, 105}}) {
        MipSolution s(&env);
        s.AddRows(k.grown);
        s.AddColumns(k.grown);
        s.RemoveLastRows(k.grown - 100);
        s.RemoveLastColumns(k.grown - 100);
        EXPECT_EQ(s.RowCapacity(), k.capacity);
        EXPECT_EQ(s.ColumnCapacity(), k.capacity);
    }
}

TEST_F(MipSolutionTest, ClearKeepsTheKindAndReleasesOnRequest) {
    MipSolution s(&env);
    fill(s, 4, 4);
    s.DropPart(MipSolution::DualOnly);
    // Without the release flag the arrays stay allocated for reuse, so the capacity is still 4.
    s.Clear(false);
    EXPECT_EQ(s.GetKind(), MipSolution::DualOnly);
    EXPECT_EQ(s.RowCapacity(), 4u);
    s.Clear(true);
    EXPECT_EQ(s.RowCapacity(), 0u);
    EXPECT_EQ(s.ColumnCapacity(), 0u);
    EXPECT_EQ(s.GetKind(), MipSolution::DualOnly);
    EXPECT_EQ(s.IsDefined(), 0);
    // The live allocation count shows that the memory went back to the manager, not merely that
    // the capacities read 0.
    EXPECT_EQ(env.GetMemory()->Manager().Statistics().CurAllocs(MemModuleSolutions), 0);
}

// Reset wipes keys, values and duals and makes the solution undefined, but the head and the basic
// values survive. Their entries are set to 3 and 7.0 first, so that surviving can be told apart
// from being cleared.
TEST_F(MipSolutionTest, ResetKeepsTheBasisHeadAndTheBasicValues) {
    MipSolution s(&env);
    fill(s, 2, 2);
    s.GetXb()[1] = 7.0;
    s.GetBasisHead()[1] = 3;
    s.PrepareRay();
    s.Reset();
    EXPECT_EQ(array(s.GetKsConst(), 2), (std::vector<int8_t>{VnlStaUn, VnlStaUn}));
    EXPECT_EQ(array(s.GetXxConst(), 2), (std::vector<double>{0, 0}));
    EXPECT_EQ(array(s.GetRcConst(), 2), (std::vector<double>{0, 0}));
    EXPECT_EQ(s.GetXbConst()[1], 7.0);
    EXPECT_EQ(s.GetBasisHeadConst()[1], 3);
    EXPECT_EQ(s.IsDefined(), 0);
    EXPECT_EQ(s.HasRay(), 0);
    EXPECT_EQ(s.GetRowRay(), nullptr);
}

// A cleared ray gives its arrays to the next one; trimming or a releasing
// clear gives them back.
TEST_F(MipSolutionTest, AClearedRayKeepsItsStorageForTheNextRay) {
    MipSolution s(&env);
    fill(s, 30, 40);
    // Held by reference, so each later query sees the current counters.
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    const int64_t withoutRay = stats.CurBytes(MemModuleSolutions);
    s.PrepareRay();
    const int64_t withRay = stats.CurBytes(MemModuleSolutions);
    EXPECT_GT(withRay, withoutRay);
    const int64_t allocs = stats.CurAllocs(MemModuleSolutions);
    s.ClearRay();
    EXPECT_EQ(s.HasRay(), 0);
    EXPECT_EQ(s.GetRowRay(), nullptr);
    s.PrepareRay();
    EXPECT_EQ(s.HasRay(), 1);
    EXPECT_EQ(stats.CurAllocs(MemModuleSolutions), allocs);
    EXPECT_EQ(s.GetRowRay()[29], 0.0);
    s.ClearRay();
    // Clearing the ray only set its arrays aside; trimming releases them, and the byte count falls
    // back to its value before the first ray.
    s.TrimCapacity();
    EXPECT_EQ(stats.CurBytes(MemModuleSolutions), withoutRay);
    s.PrepareRay();
    s.ClearRay();
    // Here the ray arrays are still set aside when the solution is released, and they must be
    // freed along with the rest.
    s.Clear(true);
    EXPECT_EQ(stats.CurAllocs(MemModuleSolutions), 0);
}

TEST_F(MipSolutionTest, SlackBasisOfTheStores) {
    RowColData rows(&env);
    RowColData cols(&env);
    const int32_t rowKeys[] = {VnlBndLo};
    const double rowCosts[] = {1.5};
    const double zero[] = {0.0};
    rows.AppendWithData(1, nullptr, rowKeys, rowCosts, zero, zero, nullptr);
    // A nonbasic column starts at a bound, and a range column takes the one nearer to zero, with a
    // tie going to the upper: [-2, 2] gives 2, [-1, 3] gives -1. The free column has no bound and
    // becomes super basic at 0.
    const int32_t keys[] = {VnlBndRa, VnlBndRa, VnlBndUp, VnlBndFr, VnlBndFx, VnlBndLo, VnlBndRa};
    const double lowers[] = {-2, -1, 0, 0, 4, 2, -3};
    const double uppers[] = {2, 3, 8, 0, 4, 0, 3};
    cols.AppendWithData(7, nullptr, keys, nullptr, lowers, uppers, nullptr);
    MipSolution s(&env);
    s.AddRows(1);
    s.AddColumns(7);
    s.SetSlackBasis(rows, cols);
    EXPECT_EQ(array(s.GetKxConst(), 7),
              (std::vector<int8_t>{VnlStaUp, VnlStaLo, VnlStaUp, VnlStaSb, VnlStaFx, VnlStaLo, VnlStaUp}));
    EXPECT_EQ(array(s.GetXxConst(), 7), (std::vector<double>{2, -1, 8, 0, 4, 2, 3}));
    // The row is basic, and its dual is its cost 1.5 with the sign reversed.
    EXPECT_EQ(s.GetYConst()[0], -1.5);
    EXPECT_EQ(s.GetKsConst()[0], VnlStaBa);
    s.DropPart(MipSolution::PrimalOnly);
    EXPECT_EQ(CodeOf([&] { s.SetSlackBasis(rows, cols); }), VnlRetPosBug);
}

// Groups follow the order Fx, Sb, Lo, Up, Ba, with indices ascending inside a group. Rows thus
// give 2, then 1 and 4, then 0; row 3 has an unknown key and belongs to no group.
TEST_F(MipSolutionTest, KeyPartitionGroupsRowsAndColumnsByKey) {
    MipSolution s(&env);
    s.AddRows(5);
    s.AddColumns(3);
    const int8_t ks[] = {VnlStaBa, VnlStaLo, VnlStaFx, VnlStaUn, VnlStaLo};
    std::memcpy(s.GetKs(), ks, sizeof(ks));
    const int8_t kx[] = {VnlStaUp, VnlStaSb, VnlStaUp};
    std::memcpy(s.GetKx(), kx, sizeof(kx));
    s.BuildKeyPartition();
    EXPECT_EQ(array(s.GetRowKeyCounts(), 5), (std::vector<int32_t>{1, 0, 2, 0, 1}));
    EXPECT_EQ(array(s.GetKeyPartition(), 4), (std::vector<int32_t>{2, 1, 4, 0}));
    EXPECT_EQ(array(s.GetColKeyCounts(), 5), (std::vector<int32_t>{0, 1, 0, 2, 0}));
    // The columns start at offset 5, the row count, even though only four row slots are filled.
    EXPECT_EQ(array(s.GetKeyPartition() + 5, 3), (std::vector<int32_t>{1, 0, 2}));
    EXPECT_EQ(s.IsKeyPartitionValid(), 1);
}

TEST_F(MipSolutionTest, CopyFromTakesTheKindAndRefusesAStaleRay) {
    MipSolution dual(&env);
    fill(dual, 3, 2);
    dual.SetStatus(VnlSolStatDualFeas);
    dual.DropPart(MipSolution::DualOnly);
    MipSolution s(&env);
    // Gives the target both parts and another size, so the copy has to discard its primal arrays
    // as well as resize.
    fill(s, 1, 1);
    s.CopyFrom(dual, true);
    EXPECT_EQ(s.GetKind(), MipSolution::DualOnly);
    EXPECT_EQ(s.GetStatus(), VnlSolStatDualFeas);
    EXPECT_EQ(s.GetNumRows(), 3);
    EXPECT_EQ(array(s.GetYsConst(), 3), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(s.RowCapacity(), 3u);
    s.DropPart(MipSolution::PrimalOnly);  // would expose primal storage if any were left
    EXPECT_EQ(s.RowCapacity(), 0u);

    MipSolution rayed(&env);
    fill(rayed, 2, 2);
    rayed.PrepareRay();
    rayed.GetRowRay()[1] = 4.0;
    MipSolution copy(&env);
    copy = rayed;
    EXPECT_EQ(copy.HasRay(), 1);
    EXPECT_EQ(copy.GetRowRay()[1], 4.0);
    rayed.AddRows(1);  // the ray keeps its old length
    // The ray has two row entries but the solution now has three rows, so copying is refused
    // instead of reading past the end of the ray.
    EXPECT_EQ(CodeOf([&] { copy.CopyFrom(rayed, false); }), VnlRetPosBug);
}

// A copy that first emptied its target would destroy its own source here, so status and values
// must come through untouched.
TEST_F(MipSolutionTest, SelfAssignmentAndSelfSwapChangeNothing) {
    MipSolution s(&env);
    fill(s, 2, 2);
    s.SetStatus(VnlSolStatOpt);
    MipSolution& same = s;
    s = same;
    s.Swap(same);
    EXPECT_EQ(s.GetStatus(), VnlSolStatOpt);
    EXPECT_EQ(array(s.GetXxConst(), 2), (std::vector<double>{10, 11}));
}

// Each environment has its own memory manager, so exchanging pointers would leave arrays owned by
// the wrong one. The contents are copied instead, and each solution keeps its environment.
// Declaring other before b makes b go first at the end of the test.
TEST_F(MipSolutionTest, SwapAcrossEnvironmentsCopiesIntoOwnStorage) {
    Env other{nullptr};
    MipSolution a(&env);
    MipSolution b(&other);
    fill(a, 2, 3);
    a.SetStatus(VnlSolStatOpt);
    fill(b, 1, 1);
    a.Swap(b);
    EXPECT_EQ(a.GetNumRows(), 1);
    EXPECT_EQ(b.GetNumRows(), 2);
    EXPECT_EQ(b.GetStatus(), VnlSolStatOpt);
    EXPECT_EQ(array(b.GetXxConst(), 3), (std::vector<double>{10, 11, 12}));
    EXPECT_EQ(a.GetEnv(), &env);
    EXPECT_GT(other.GetMemory()->Manager().Statistics().CurBytes(MemModuleSolutions), 0);
    // b's arrays live in other's memory manager: they survive a's environment.
    EXPECT_EQ(b.GetNumCols(), 3);
}

// Negation turns 0.0 into -0.0, which compares equal to 0.0, so signbit is needed to see it. The
// second pass must restore the exact bits, hence memcmp. The status is kept, unlike after a write
// through an accessor.
TEST_F(MipSolutionTest, NegateDualsFlipsSignsOnly) {
    MipSolution s(&env);
    fill(s, 2, 2);
    s.GetYs()[0] = 0.0;
    s.SetStatus(VnlSolStatOpt);
    const std::vector<double> before = array(s.GetYsConst(), 2);
    s.NegateDuals();
    EXPECT_TRUE(std::signbit(s.GetYsConst()[0]));
    EXPECT_EQ(s.GetYConst()[1], 2.0);
    EXPECT_EQ(s.GetStatus(), VnlSolStatOpt);
    s.NegateDuals();
    EXPECT_EQ(std::memcmp(before.data(), s.GetYsConst(), 2 * sizeof(double)), 0);
}

TEST_F(MipSolutionTest, ShuffleIntsDrawsNothingForFewerThanTwo) {
    const uint32_t state = env.GetRandom().State();
    int32_t one[] = {7};
    ShuffleInts(one, one + 1, env);
    ShuffleInts(one, one, env);
    EXPECT_EQ(env.GetRandom().State(), state);
    std::vector<int32_t> v = {0, 1, 2, 3, 4};
    ShuffleInts(v.data(), v.data() + 5, env);
    // A second generator started from the saved state replays the draws: five elements take four,
    // one fewer than the count. Code that relies on reproducible random sequences depends on this
    // number.
    LcgRandom twin(state);
    for (int k = 0; k < 4; ++k) twin.NextDouble();
    EXPECT_EQ(env.GetRandom().State(), twin.State());
    // Sorting back to 0 to 4 shows that the shuffle neither lost nor repeated an element.
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(MipSolutionTest, ArraysAreChargedToTheSolutionsModule) {
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    {
        MipSolution s(&env);
        fill(s, 50, 50);
        // Six arrays of doubles (xs, xx, xb, y, ys and rc) with 50 entries of 8 bytes make 2400
        // bytes. The keys and the basis head come on top, so the total must be strictly greater.
        EXPECT_GT(stats.CurBytes(MemModuleSolutions), 50 * 8 * 6);
    }
    // The inner block has ended, so the destructor has run and must have returned every byte.
    EXPECT_EQ(stats.CurBytes(MemModuleSolutions), 0);
}

}  // namespace
}  // namespace mipsolver::test
