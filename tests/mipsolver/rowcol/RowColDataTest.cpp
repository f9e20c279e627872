/*
 * Checks RowColData, which holds types, bound keys, costs, bounds and branch weights in parallel
 * arrays and repeats key, cost and bounds in an array of elements. Most tests fill a store through
 * the fixture's helper, change it, and then compare the arrays with literal values and the
 * elements with the arrays. A table of cases drives the bound tightening, and others cover counts
 * and splits by type, assignment, swapping, memory accounting and the printed lines.
 */
#include "rowcol/RowColData.h"

#include <gtest/gtest.h>

#include <vector>

#include "LogCapture.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver::test {
namespace {

// GoogleTest builds a new fixture for each test, so the memory statistics read from env start
// afresh and concern that test's stores alone.
class RowColDataTest : public ::testing::Test {
protected:
    // Entries of the given types and keys, bounds (i, i + 10), costs i + 0.5.
    void entries(RowColData& s, const std::vector<int32_t>& types, const std::vector<int32_t>& keys) {
        std::vector<double> lo, up, cost;
        for (size_t i = 0; i < types.size(); ++i) {
            lo.push_back(double(i));
            up.push_back(i + 10.0);
            cost.push_back(i + 0.5);
        }
        // Bounds passed for a binary entry are replaced by 0 and 1, so the (i, i + 10) pattern
        // does not hold for that type.
        s.AppendWithData(int32_t(types.size()), types.data(), keys.data(), cost.data(), lo.data(), up.data(),
                         nullptr);
    }
    // Every element equals its entry's key, cost and bounds.
    void expectElemsInStep(const RowColData& s) {
        for (int32_t i = 0; i < s.GetCount(); ++i) {
            // Exact comparison is right even for doubles, because an element repeats the stored
            // value and nothing is recomputed.
            const RowColElem& e = s.GetElems()[i];
            EXPECT_EQ(e.key, s.GetBoundKeys()[i]) << i;
            EXPECT_EQ(e.cost, s.GetCosts()[i]) << i;
            EXPECT_EQ(e.lower, s.GetLowerBounds()[i]) << i;
            EXPECT_EQ(e.upper, s.GetUpperBounds()[i]) << i;
        }
    }

    Env env{nullptr};
};

TEST_F(RowColDataTest, AppendGivesNonNegativeContinuousEntries) {
    RowColData s(&env);
    EXPECT_EQ(s.GetTypes(), nullptr);
    EXPECT_EQ(s.GetElems(), nullptr);
    s.Append(3);
    ASSERT_NE(s.GetTypes(), nullptr);
    EXPECT_EQ(s.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.GetTypes()[i], VnlVarTypeCont);
        EXPECT_EQ(s.GetBoundKeys()[i], VnlBndLo);
        EXPECT_EQ(s.GetLowerBounds()[i], 0.0);
        // The key is Lo, so this 0 is just the stored filler and not an upper bound of 0.
        EXPECT_EQ(s.GetUpperBounds()[i], 0.0);
        EXPECT_EQ(s.GetCosts()[i], 0.0);
        EXPECT_EQ(s.GetBranchWeights()[i], 1.0);
    }
    expectElemsInStep(s);
    EXPECT_GT(env.GetMemory()->Manager().Statistics().CurBytes(MemModuleRowColData), 0);
}

TEST_F(RowColDataTest, BinaryEntriesGetBoundsZeroAndOne) {
    RowColData s(&env);
    const int32_t types[] = {VnlVarTypeBin};
    const int32_t keys[] = {VnlBndRa};
    const double lo[] = {-5.0}, up[] = {7.0};
    // The null costs and branch weights select the defaults 0 and 1, while the given bounds -5 and
    // 7 give way to 0 and 1.
    s.AppendWithData(1, types, keys, nullptr, lo, up, nullptr);
    EXPECT_EQ(s.GetLowerBounds()[0], 0.0);
    EXPECT_EQ(s.GetUpperBounds()[0], 1.0);
    EXPECT_EQ(s.GetCosts()[0], 0.0);
    EXPECT_EQ(s.GetBranchWeights()[0], 1.0);
    expectElemsInStep(s);
}

TEST_F(RowColDataTest, RemoveCountsARepeatedIndexOnceAndKeepsOrder) {
    RowColData s(&env);
    // Type 2, the binary one, is left out on purpose: its lower bound would be forced to 0, and
    // the lower bounds serve below to identify the surviving entries.
    entries(s, {0, 1, 3, 0, 1, 4}, {0, 1, 2, 3, 4, 0});
    const int32_t list[] = {4, 1, 4};
    // Index 4 appears twice but counts once, so 6 entries become 4 and not 3; the old entries 0,
    // 2, 3 and 5 stay in that order.
    s.Remove(3, list);
    ASSERT_EQ(s.GetCount(), 4);
    EXPECT_EQ(std::vector<double>(s.GetLowerBounds(), s.GetLowerBounds() + 4), (std::vector<double>{0, 2, 3, 5}));
    EXPECT_EQ(std::vector<uint8_t>(s.GetBoundKeys(), s.GetBoundKeys() + 4), (std::vector<uint8_t>{0, 2, 3, 0}));
    expectElemsInStep(s);
    const int32_t again[] = {0};
    // A second removal must not be confused by marks left from the first: index 0 now means the
    // old entry 0, and the old entry 2 moves to the front.
    s.Remove(1, again);
    EXPECT_EQ(s.GetCount(), 3);
    EXPECT_EQ(s.GetLowerBounds()[0], 2.0);
}

// One tightening of a single entry: its state before, the proposed bound x, the expected return
// value, and the state expected after a successful call that applies the change.
struct TightenCase {
    const char* name;
    bool lower;  // TightenLowerBound, else TightenUpperBound
    uint8_t type, key;
    double lo, up, x;
    bool result;
    uint8_t keyAfter;
    double loAfter, upAfter;
};

// Joins the store helpers of the fixture with GoogleTest's parameter access, so that GetParam
// yields one table row.
class RowColTightenTest : public RowColDataTest, public ::testing::WithParamInterface<TightenCase> {};

TEST_P(RowColTightenTest, Tighten) {
    const TightenCase& k = GetParam();
    // With apply false the call must give the same answer but leave the entry untouched, so each
    // case runs both ways on a new store.
    for (bool apply : {false, true}) {
        RowColData s(&env);
        const int32_t types[] = {k.type};
        const int32_t keys[] = {k.key};
        s.AppendWithData(1, types, keys, nullptr, &k.lo, &k.up, nullptr);
        const double tol = 1e-6, fixTol = 1e-9;
        const bool result = k.lower ? s.TightenLowerBound(0, k.x, apply, tol, fixTol)
                                    : s.TightenUpperBound(0, k.x, apply, tol, fixTol);
        EXPECT_EQ(result, k.result);
        const bool changed = apply && k.result;
        EXPECT_EQ(s.GetBoundKeys()[0], changed ? k.keyAfter : k.key);
        EXPECT_EQ(s.GetLowerBounds()[0], changed ? k.loAfter : k.lo);
        EXPECT_EQ(s.GetUpperBounds()[0], changed ? k.upAfter : k.up);
        expectElemsInStep(s);
    }
}

// Integer candidates are rounded inward first: 4.2 becomes 5, which meets the upper bound 5 and
// turns key Up into Fx, and 6.7 becomes 6. A gain of 0.5e-6 is under tol = 1e-6 and is refused. A
// free entry accepts -7 although its stored lower value is 0, since the key says that value is no
// bound. The upper candidate 2 + 1e-10 lies within fixTol = 1e-9 of the lower bound 2, so the
// entry is fixed with both bounds exactly 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowColTightenTest,
    ::testing::Values(
        TightenCase{"integer_up_fixed_at_new_lower", true, VnlVarTypeInt, VnlBndUp, 0, 5, 4.2, true, VnlBndFx, 5, 5},
        TightenCase{"within_tolerance", true, VnlVarTypeCont, VnlBndLo, 3, 0, 3 + 0.5e-6, false, VnlBndLo, 3, 0},
        TightenCase{"free_gets_a_lower", true, VnlVarTypeCont, VnlBndFr, 0, 0, -7, true, VnlBndLo, -7, 0},
        TightenCase{"ranged_lower", true, VnlVarTypeCont, VnlBndRa, 1, 4, 2, true, VnlBndRa, 2, 4},
        TightenCase{"fixed_stays_fixed", true, VnlVarTypeCont, VnlBndFx, 1, 1, 2, true, VnlBndFx, 2, 1},
        TightenCase{"free_gets_an_upper", false, VnlVarTypeCont, VnlBndFr, 0, 0, 3, true, VnlBndUp, 0, 3},
        TightenCase{"integer_upper_rounds_down", false, VnlVarTypeInt, VnlBndRa, 0, 9, 6.7, true, VnlBndRa, 0, 6},
        TightenCase{"upper_fixes_at_old_lower", false, VnlVarTypeCont, VnlBndLo, 2, 0, 2 + 1e-10, true, VnlBndFx,
                    2, 2},
        TightenCase{"upper_not_below", false, VnlVarTypeBin, VnlBndRa, 0, 1, 1.3, false, VnlBndRa, 0, 1}),
    [](const ::testing::TestParamInfo<TightenCase>& info) { return std::string(info.param.name); });

TEST_F(RowColDataTest, CountsByTypeFollowEveryChange) {
    RowColData s(&env);
    entries(s, {VnlVarTypeInt, VnlVarTypeSemiInt, VnlVarTypeCont, VnlVarTypeSemiCont}, {0, 0, 3, 0});
    EXPECT_EQ(s.CountByType(VnlVarTypeInt), 1);
    // Semi-integer entries are not counted, even when asked for by their own type; one is present
    // and the answer is 0.
    EXPECT_EQ(s.CountByType(VnlVarTypeSemiInt), 0);
    EXPECT_EQ(s.CountByType(VnlVarTypeCont), 1);
    EXPECT_EQ(s.CountByType(VnlVarTypeBin), 0);
    EXPECT_TRUE(s.HasIntegers());
    // Counts were already asked for above, so a write through the edit pointer must show up in the
    // next count.
    s.EditTypes()[0] = VnlVarTypeBin;
    EXPECT_EQ(s.CountByType(VnlVarTypeBin), 1);
    s.SetType(0, VnlVarTypeSemiInt);
    // Two semi-integer entries are left, and these do not make HasIntegers true.
    EXPECT_FALSE(s.HasIntegers());
}

TEST_F(RowColDataTest, SplitByTypeSkipsFixedEntries) {
    RowColData s(&env);
    entries(s, {VnlVarTypeBin, VnlVarTypeInt, VnlVarTypeSemiInt, VnlVarTypeCont, VnlVarTypeSemiCont, VnlVarTypeBin},
            {VnlBndRa, VnlBndLo, VnlBndUp, VnlBndFr, VnlBndRa, VnlBndFx});
    // The 99 is there to show that old contents of an output list are discarded, not appended to.
    std::vector<int32_t> binaries{99}, integers, others;
    s.SplitByType(binaries, integers, others);
    EXPECT_EQ(binaries, std::vector<int32_t>{0});
    // Unlike in CountByType, semi-integers go with the integers here; entry 5 is fixed and lands
    // in no list.
    EXPECT_EQ(integers, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(others, (std::vector<int32_t>{3, 4}));
}

TEST_F(RowColDataTest, SettersAndNegatedCostsKeepTheElementsInStep) {
    RowColData s(&env);
    entries(s, {0, 0}, {0, 2});
    s.SetBoundKey(0, VnlBndFr);
    s.SetCost(1, -3.0);
    s.SetLowerBound(1, -1.0);
    s.SetUpperBound(0, 8.0);
    s.SetBranchWeight(1, 2.5);
    s.NegateCosts();
    EXPECT_EQ(s.GetCosts()[1], 3.0);
    EXPECT_EQ(s.GetBranchWeights()[1], 2.5);
    expectElemsInStep(s);
}

TEST_F(RowColDataTest, AssignCopiesEntriesAndRestartsDerivedData) {
    RowColData source(&env);
    entries(source, {VnlVarTypeInt, VnlVarTypeCont, VnlVarTypeBin}, {0, 1, 2});
    const int32_t list[] = {1};
    source.Remove(1, list);  // the source's stamp moves
    // Asking for a count before the copy gives the source derived data, which the target must not
    // wrongly keep for its own entries.
    EXPECT_EQ(source.CountByType(VnlVarTypeInt), 1);
    RowColData target(&env);
    entries(target, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0});
    target.Assign(source);
    // The target shrinks from 5 entries to the source's 2; their upper bounds are 10 for the
    // integer and 1 for the binary, whose bounds were forced.
    EXPECT_EQ(target.GetCount(), 2);
    EXPECT_EQ(std::vector<double>(target.GetUpperBounds(), target.GetUpperBounds() + 2),
              (std::vector<double>{10, 1}));
    expectElemsInStep(target);
    EXPECT_EQ(target.CountByType(VnlVarTypeBin), 1);
    // Its removal marks restart at 0: a removal right away works.
    const int32_t first[] = {0};
    target.Remove(1, first);
    EXPECT_EQ(target.GetCount(), 1);
    EXPECT_EQ(target.GetTypes()[0], VnlVarTypeBin);

    // Self-assignment must keep the contents.
    target.Assign(target);
    EXPECT_EQ(target.GetCount(), 1);

    RowColData empty(&env);
    target.Assign(empty);
    EXPECT_EQ(target.GetCount(), 0);
    // Assigning an empty store leaves null arrays, the same state as a store that was never
    // filled.
    EXPECT_EQ(target.GetTypes(), nullptr);
}

TEST_F(RowColDataTest, SwapExchangesContentsAndModule) {
    RowColData a(&env);
    RowColData b(&env, MemModuleOther);
    entries(a, {0, 1}, {0, 1});
    entries(b, {2}, {3});
    // Swapping with itself must change nothing.
    a.Swap(a);
    EXPECT_EQ(a.GetCount(), 2);
    a.Swap(b);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(b.GetCount(), 2);
    // The memory module travels with the contents, so a now reports b's module, and the second
    // swap brings everything back.
    EXPECT_EQ(a.GetModule(), MemModuleOther);
    EXPECT_EQ(b.GetModule(), MemModuleRowColData);
    EXPECT_EQ(a.GetEnv(), &env);
    EXPECT_EQ(a.GetTypes()[0], VnlVarTypeBin);
    a.Swap(b);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetBoundKeys()[1], VnlBndUp);
    expectElemsInStep(a);
    expectElemsInStep(b);
}

TEST_F(RowColDataTest, ShrinkGivesCapacityBack) {
    RowColData s(&env);
    s.Append(100);
    // The argument is the number of entries to take off the end, not the new size: 100 - 90 = 10
    // remain.
    s.Shrink(90);
    EXPECT_EQ(s.GetCount(), 10);
    const int64_t bytes = env.GetMemory()->Manager().Statistics().CurBytes(MemModuleRowColData);
    s.Clear(true);
    EXPECT_LT(env.GetMemory()->Manager().Statistics().CurBytes(MemModuleRowColData), bytes);
    // Clear(true) returns the storage itself; s is the one store in this env using the module, so
    // its allocation count must reach 0.
    EXPECT_EQ(env.GetMemory()->Manager().Statistics().CurAllocs(MemModuleRowColData), 0);
}

// Minimal name source for Print: entry 0 has a non-ASCII name, and any other index gives null,
// which is printed as unset.
struct Names {
    const char16_t* GetName(int32_t index) const { return index == 0 ? u"x\u00e9" : nullptr; }
};

TEST_F(RowColDataTest, PrintWritesLabelledLines) {
    // Without the prefix the captured lines can be compared with the literal text below.
    env.SetLogPrefix(false);
    LogCapture log(env);
    RowColData s(&env);
    const int32_t types[] = {VnlVarTypeInt, VnlVarTypeCont};
    const int32_t keys[] = {VnlBndRa, VnlBndUp};
    const double lo[] = {1.0, 0.0}, up[] = {4.0, 2.5}, cost[] = {-2.0, 0.0};
    s.AppendWithData(2, types, keys, cost, lo, up, nullptr);
    const Names names;
    s.Print(1, 0, "Column", &names);
    s.Print(1, 1, "Column", &names);
    s.Print(1, 1, "Row");
    // Pads labels and values with spaces to the 30-character column width of the output.
    auto field = [](std::string text) {
        text.resize(30, ' ');
        return text;
    };
    // The name is padded by characters, not bytes: two characters plus 28 spaces make 30, though
    // the UTF-8 text takes three bytes. An Up key leaves out the Lo line, the continuous entry has
    // no branch weight line, and the call without a name source writes no name line at all.
    const std::vector<std::string> want = {
        " " + std::string("Column") + std::string(23, ' ') + " : 0",
        field(" --name ") + " : " + "x\xc3\xa9" + std::string(28, ' '),
        field(" --Type          ") + " : " + field("VnlVarTypeInt"),
        field(" --Key           ") + " : " + field("VnlBndRa"),
        field(" --C             ") + " : " + field("-2.0000000e+00"),
        field(" --Lo            ") + " : " + field("1.0000000e+00"),
        field(" --Up            ") + " : " + field("4.0000000e+00"),
        field(" --Branch weight ") + " : " + field("1.0000000e+00"),
        " " + std::string("Column") + std::string(23, ' ') + " : 1",
        field(" --name ") + " : unset",
        field(" --Type          ") + " : " + field("VnlVarTypeCont"),
        field(" --Key           ") + " : " + field("VnlBndUp"),
        field(" --C             ") + " : " + field("0.0000000e+00"),
        field(" --Up            ") + " : " + field("2.5000000e+00"),
        " " + std::string("Row") + std::string(26, ' ') + " : 1",
        field(" --Type          ") + " : " + field("VnlVarTypeCont"),
        field(" --Key           ") + " : " + field("VnlBndUp"),
        field(" --C             ") + " : " + field("0.0000000e+00"),
        field(" --Up            ") + " : " + field("2.5000000e+00"),
    };
    EXPECT_EQ(log.Lines(), want);
}

}  // namespace
}  // namespace mipsolver::test
