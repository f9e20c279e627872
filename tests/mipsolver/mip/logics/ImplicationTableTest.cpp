/*
 * Checks a table that holds, for a variable at an implying value of 0 or 1, the lower and upper
 * bounds this forces on other variables. Entries go in through Add as (variable, side, implied
 * variable, value), with side 0 for lower and 1 for upper, and the running total must follow
 * inserts, removals, clears and merges. Many checks flatten a table with contentsOf and compare it
 * with a literal or with a second table. Later tests hold entries against a solution's values and
 * compare a reused table with a new one. Variables are numbered rows first, then columns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "LogicsTestSupport.h"
#include "mip/logics/ImplicationTable.h"
#include "model/ReturnCode.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

using Entries = std::vector<std::pair<int32_t, double>>;

// Keeps the storage order, so a comparison with a literal list also fails on a wrong order or a
// repeated index.
Entries entriesOf(const ImplicationElem& list) {
    Entries out;
    for (int32_t k = 0; k < list.Size(); ++k) out.emplace_back(list.GetIndices()[k], list.GetValues()[k]);
    return out;
}

// Every list of a table, by (variable, side).
std::map<std::pair<int32_t, int32_t>, Entries> contentsOf(const ImplicationTable& table) {
    // Empty lists are left out, so a table whose entries were removed compares equal to one that
    // never had them. The key is {variable, side}, while Get takes the side first.
    std::map<std::pair<int32_t, int32_t>, Entries> out;
    for (int32_t i = 0; i < table.GetNumVariables(); ++i)
        for (int32_t side = 0; side < 2; ++side)
            if (table.Get(side, i).Size() > 0) out[{i, side}] = entriesOf(table.Get(side, i));
    return out;
}

class ImplicationTableTest : public ::testing::Test {
protected:
    LogicsWorld world{16};
    // Refers into world, which therefore has to be declared first: members are initialised in
    // declaration order.
    Env& env = world.env;
};

TEST_F(ImplicationTableTest, AnAddKeepsTheTighterValueOfAPair) {
    struct Step {
        int32_t side;
        double value;
        bool changed;
        double stored;
    };
    // Upper side: a smaller value is tighter; lower side: a larger one.
    const std::vector<std::pair<int32_t, std::vector<Step>>> cases = {
        {1, {{1, 0.5, true, 0.5}, {1, 0.25, true, 0.25}, {1, 0.75, false, 0.25}, {1, 0.25, false, 0.25}}},
        {0, {{0, 0.5, true, 0.5}, {0, 0.75, true, 0.75}, {0, 0.5, false, 0.75}, {0, 0.75, false, 0.75}}},
    };
    for (const auto& [side, steps] : cases) {
        ImplicationTable table(&env, 1, 10);
        for (const Step& s : steps) {
            EXPECT_EQ(table.Add(3, s.side, 7, s.value), s.changed) << "side " << side << " value " << s.value;
            EXPECT_EQ(entriesOf(table.Get(side, 3)), (Entries{{7, s.stored}}));
            // The total counts stored pairs, not calls: four adds to the pair (3, 7) still make
            // one.
            EXPECT_EQ(table.GetTotal(), 1);
        }
        EXPECT_EQ(table.Get(1 - side, 3).Size(), 0);
    }
}

TEST_F(ImplicationTableTest, ListsStaySortedByIndex) {
    ImplicationTable table(&env, 0, 12);
    // The arrival order 9, 3, 5 makes the table insert at the front and then in the middle, not
    // merely append.
    EXPECT_TRUE(table.Add(2, 1, 9, 0.9));
    EXPECT_TRUE(table.Add(2, 1, 3, 0.3));
    EXPECT_TRUE(table.Add(2, 1, 5, 0.5));
    // A new index is inserted whatever the side says.
    EXPECT_TRUE(table.Add(2, 0, 11, 1.0));
    EXPECT_EQ(entriesOf(table.GetUpper(2)), (Entries{{3, 0.3}, {5, 0.5}, {9, 0.9}}));
    EXPECT_EQ(entriesOf(table.GetLower(2)), (Entries{{11, 1.0}}));
    EXPECT_EQ(table.UpperSize(2), 3);
    EXPECT_EQ(table.LowerSize(2), 1);
    EXPECT_EQ(table.GetTotal(), 4);
}

TEST_F(ImplicationTableTest, BoundsAndMembershipReadExactValues) {
    ImplicationTable table(&env, 1, 10);
    // An absent entry reads as the loosest possible bound for its side, so a caller can use the
    // result without first asking whether the entry exists.
    EXPECT_EQ(table.GetUpper(4).GetBound(1, 6), DBL_MAX);
    EXPECT_EQ(table.GetLower(4).GetBound(0, 6), -DBL_MAX);
    table.Add(4, 0, 6, 1.0);
    EXPECT_EQ(table.GetLower(4).GetBound(0, 6), 1.0);
    // The list is no longer empty here, so the lookup must compare the index it lands on: 5 must
    // not pick up the entry of 6.
    EXPECT_EQ(table.GetLower(4).GetBound(0, 5), -DBL_MAX);
    EXPECT_TRUE(table.Contains(4, 0, 6, 1.0));
    // Membership uses no tolerance; a difference of 1e-7 is a different value.
    EXPECT_FALSE(table.Contains(4, 0, 6, 0.9999999));
    EXPECT_FALSE(table.Contains(4, 1, 6, 1.0));
    // A single list answers false for side 2, whereas the table's own Contains treats side -1 as
    // an internal error.
    EXPECT_FALSE(table.GetLower(4).Contains(2, 6, 1.0));
    EXPECT_EQ(table.GetTotal(), 1);
}

TEST_F(ImplicationTableTest, IndicesOutsideTheTableAndBadSidesAreInternalErrors) {
    // Valid variables are 0 to 4, so 5 is the first index past the end.
    ImplicationTable table(&env, 0, 5);
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"Add side 2", [&] { table.Add(1, 2, 3, 0.0); }},
        {"Contains side -1", [&] { table.Contains(1, -1, 3, 0.0); }},
        {"LowerSize(n)", [&] { table.LowerSize(5); }},
        {"UpperSize(-1)", [&] { table.UpperSize(-1); }},
        {"GetUpper(-1)", [&] { table.GetUpper(-1); }},
        {"Add(n)", [&] { table.Add(5, 0, 1, 1.0); }},
        {"RemoveLowerEntry(n)", [&] { table.RemoveLowerEntry(5, 1); }},
        {"ClearUpper(-2)", [&] { table.ClearUpper(-2); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(CodeOf(call), VnlRetPosBug) << name;
    // The rejected adds must not have been counted.
    EXPECT_EQ(table.GetTotal(), 0);
}

TEST_F(ImplicationTableTest, RemovalsAndClearsKeepTheTotal) {
    ImplicationTable table(&env, 0, 10);
    for (const int32_t j : {1, 4, 8}) table.Add(2, 1, j, 0.0);
    table.Add(2, 0, 5, 1.0);
    table.Add(3, 0, 5, 1.0);
    // Variable 2 has no lower entry for 6, so this changes nothing and the total stays at 3 + 1 +
    // 1 = 5.
    table.RemoveLowerEntry(2, 6);
    EXPECT_EQ(table.GetTotal(), 5);
    table.RemoveUpperEntry(2, 4);
    EXPECT_EQ(entriesOf(table.GetUpper(2)), (Entries{{1, 0.0}, {8, 0.0}}));
    EXPECT_EQ(table.GetTotal(), 4);
    table.Add(2, 1, 9, 0.0);
    // The upper list holds 1, 8 and 9 at this point, so one clear has to take three off the total,
    // from 5 to 2.
    table.ClearUpper(2);
    EXPECT_EQ(table.UpperSize(2), 0);
    EXPECT_EQ(table.GetTotal(), 2);
    table.ClearLower(3);
    EXPECT_EQ(table.GetTotal(), 1);
    table.Clear();
    EXPECT_EQ(table.GetTotal(), 0);
    EXPECT_TRUE(contentsOf(table).empty());
}

TEST_F(ImplicationTableTest, MergeAddsEveryListThroughTheMap) {
    ImplicationTable other(&env, 1, 6);
    other.Add(0, 1, 2, 0.0);
    other.Add(0, 0, 5, 1.0);
    other.Add(3, 1, 1, 0.5);
    ImplicationTable table(&env, 1, 6);
    table.Add(0, 1, 2, 0.25);  // looser than other's 0 for the pair
    table.Add(4, 0, 0, 1.0);

    ImplicationTable plain(&env, 1, 6);
    // A null map keeps the indices as they are.
    plain.Merge(table, nullptr);
    // Both sources hold the upper pair (0, 2). The 0.25 merged first gives way to the tighter 0.0,
    // so 2 + 3 entries make a total of 4.
    plain.Merge(other, nullptr);
    EXPECT_EQ(contentsOf(plain), (std::map<std::pair<int32_t, int32_t>, Entries>{
                                     {{0, 0}, {{5, 1.0}}},
                                     {{0, 1}, {{2, 0.0}}},
                                     {{3, 1}, {{1, 0.5}}},
                                     {{4, 0}, {{0, 1.0}}},
                                 }));
    EXPECT_EQ(plain.GetTotal(), 4);

    // A reversal of the indices.
    const int32_t map[] = {5, 4, 3, 2, 1, 0};
    ImplicationTable mapped(&env, 1, 6);
    // The map renames the owner of a list as well as the indices in it: variable 3 with entry 1
    // becomes variable 2 with entry 4.
    mapped.Merge(other, map);
    EXPECT_EQ(contentsOf(mapped), (std::map<std::pair<int32_t, int32_t>, Entries>{
                                      {{5, 0}, {{0, 1.0}}},
                                      {{5, 1}, {{3, 0.0}}},
                                      {{2, 1}, {{4, 0.5}}},
                                  }));
    EXPECT_EQ(mapped.GetTotal(), 3);

    // Into itself through the map: each list also under its mirror index.
    ImplicationTable self(&env, 1, 6);
    self.Merge(other, nullptr);
    // Source and target are the same table, so it grows while it is being read. The map is its own
    // inverse, so mapping an entry that was just added only gives back one already held.
    self.Merge(self, map);
    auto both = contentsOf(other);
    // Whole lists can be assigned because no key occurs in both maps: owners 0 and 3 become 5 and
    // 2.
    for (const auto& [where, entries] : contentsOf(mapped)) both[where] = entries;
    EXPECT_EQ(contentsOf(self), both);
    EXPECT_EQ(self.GetTotal(), 6);

    // A map sending an entry outside the table.
    const int32_t bad[] = {0, 1, 9, 3, 4, 5};
    ImplicationTable small(&env, 1, 6);
    // Index 2 in the upper list of variable 0 maps to 9, past the last index 5.
    EXPECT_EQ(CodeOf([&] { small.Merge(other, bad); }), VnlRetPosBug);
}

TEST_F(ImplicationTableTest, MergeTranslatedDropsRowsTheStoreLacksAndShiftsColumns) {
    // 5 rows and 3 columns (variables 0..7) into 4 rows and 3 columns (0..6).
    ImplicationTable other(&env, 0, 8);
    other.Add(4, 1, 5, 0.0);  // row 4's list: dropped
    other.Add(5, 1, 4, 0.0);  // names row 4: dropped
    other.Add(5, 1, 7, 0.0);  // column 0 -> column 2: 4 -> 6
    other.Add(6, 0, 2, 1.0);  // row 2 stays
    other.Add(2, 0, 6, 1.0);
    ImplicationTable table(&env, 0, 7);
    table.Add(1, 1, 2, 0.0);
    // The numbers are this table's rows and columns and then the other's rows. Column variables
    // move by 4 - 5 = -1, so variable 6 with entry 2 becomes variable 5 with entry 2.
    table.MergeTranslated(other, 4, 3, 5, nullptr);
    EXPECT_EQ(contentsOf(table), (std::map<std::pair<int32_t, int32_t>, Entries>{
                                     {{1, 1}, {{2, 0.0}}},
                                     {{4, 1}, {{6, 0.0}}},
                                     {{5, 0}, {{2, 1.0}}},
                                     {{2, 0}, {{5, 1.0}}},
                                 }));
    EXPECT_EQ(table.GetTotal(), 4);

    // With a map: the value 7 (= N) marks a removed variable.
    const int32_t map[] = {0, 1, 7, 2, 3, 4, 5, 6};
    ImplicationTable mapped(&env, 0, 7);
    // With a map, the map alone decides what is dropped: row 4 now survives as variable 3, while
    // variable 2 maps to 7 and takes its list and the entry naming it away. Three of the five
    // entries remain.
    mapped.MergeTranslated(other, 4, 3, 5, map);
    EXPECT_EQ(contentsOf(mapped), (std::map<std::pair<int32_t, int32_t>, Entries>{
                                      {{3, 1}, {{4, 0.0}}},
                                      {{4, 1}, {{3, 0.0}, {6, 0.0}}},
                                  }));
    EXPECT_EQ(mapped.GetTotal(), 3);
}

// A problem of 2 rows and 3 columns whose values are given per variable.
std::unique_ptr<MipSolution> solutionOf(Env& env, std::vector<double> rowValues, std::vector<double> columnValues) {
    auto s = std::make_unique<MipSolution>(&env);
    s->AddRows(static_cast<int32_t>(rowValues.size()));
    s->AddColumns(static_cast<int32_t>(columnValues.size()));
    std::copy(rowValues.begin(), rowValues.end(), s->GetXs());
    std::copy(columnValues.begin(), columnValues.end(), s->GetXx());
    return s;
}

TEST_F(ImplicationTableTest, TheDebugCheckReportsTheFirstViolatedImplication) {
    struct Case {
        std::string name;
        uint8_t implyingValue;
        int32_t side;
        double w;
        // For a table at one, 0.5 already makes the implication apply; 0 does not.
        double xk;  // variable 3 (column 1), the implying one
        double xj;  // variable 4 (column 2), the implied one
        // When set, the check accepts the very values that fail in the first case.
        bool backward;
        bool violated;
    };
    const std::vector<Case> cases = {
        {"at zero, upper, applies", 0, 1, 0.0, 0.0, 1.0, false, true},
        {"at zero, upper, x_k at 1", 0, 1, 0.0, 1.0, 1.0, false, false},
        {"at zero, backward flag", 0, 1, 0.0, 0.0, 1.0, true, false},
        {"at one, lower, within 1e-6", 1, 0, 1.0, 0.5, 0.9999995, false, false},
        {"at one, lower, short by 1e-5", 1, 0, 1.0, 0.5, 0.99999, false, true},
        {"at one, x_k at 0", 1, 0, 1.0, 0.0, 0.0, false, false},
    };
    for (const Case& c : cases) {
        ImplicationTable table(&env, c.implyingValue, 5);
        // With two rows, column 1 is variable 3 and column 2 is variable 4.
        table.Add(3, c.side, 4, c.w);
        const auto solution = solutionOf(env, {0.0, 0.0}, {0.0, c.xk, c.xj});
        // Set up before the check so that it receives the check's lines, and once per case so that
        // lines of different cases do not mix.
        LogCapture capture(env);
        const int32_t code =
            CodeOf([&] { table.CheckDebugSolution(2, *solution, c.implyingValue == 0, c.backward); });
        EXPECT_EQ(code, c.violated ? VnlRetPosBug : 0) << c.name;
        const std::vector<std::string> lines = capture.Lines();
        if (!c.violated) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        // An ASSERT, because lines[0] and lines[1] are read next and must exist.
        ASSERT_EQ(lines.size(), 2u) << c.name;
        EXPECT_NE(lines[0].find("Implication violating debugsol k : 3 idx : 4 bnd : "), std::string::npos)
            << lines[0];
        EXPECT_NE(lines[1].find("-debugsol xi : "), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find(" xidx : "), std::string::npos) << lines[1];
        EXPECT_EQ(capture.pieces[0].level, 4);
    }
}

TEST_F(ImplicationTableTest, TheDebugCheckReadsRowsAsSlacks) {
    // x_0 (row 0's slack) = 0 implies x_1 (row 1's slack) <= 2.
    ImplicationTable table(&env, 0, 5);
    table.Add(0, 1, 1, 2.0);
    // Variable 1 lies below the row count of 2, so its value is taken from the row values: 2.5
    // breaks the bound of 2, while 1.5 below keeps it.
    EXPECT_EQ(CodeOf([&] { table.CheckDebugSolution(2, *solutionOf(env, {0.0, 2.5}, {0, 0, 0}), true, false); }),
              VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { table.CheckDebugSolution(2, *solutionOf(env, {0.0, 1.5}, {0, 0, 0}), true, false); }), 0);
}

// A table cleared and filled again, round after round (as the node store's
// tables are at every node), holds what a new table given the same
// operations holds, on both sides.
TEST_F(ImplicationTableTest, ATableClearedAndRefilledHoldsWhatANewOneHolds) {
    // The fixed seed gives the same operations on every run, so a failing round can be repeated.
    std::mt19937 rng(11);
    ImplicationTable reused(&env, 1, 10);
    for (int32_t round = 0; round < 40; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // In the first round this clears a table that was never filled, which has to work too.
        reused.Clear();
        EXPECT_EQ(reused.GetTotal(), 0);
        EXPECT_TRUE(contentsOf(reused).empty());
        ImplicationTable fresh(&env, 1, 10);
        const int32_t operations = static_cast<int32_t>(rng() % 30);
        for (int32_t k = 0; k < operations; ++k) {
            // Separate statements fix the order of the draws; as arguments of one call they could
            // be evaluated in any order.
            const int32_t i = static_cast<int32_t>(rng() % 10);
            const int32_t side = static_cast<int32_t>(rng() % 2);
            const int32_t j = static_cast<int32_t>(rng() % 10);
            // Four values over ten indices make repeated pairs likely, so looser, tighter and
            // equal adds can all come up.
            const double w = static_cast<double>(rng() % 4);
            switch (rng() % 5) {
                case 0:
                    reused.RemoveLowerEntry(i, j);
                    fresh.RemoveLowerEntry(i, j);
                    break;
                case 1:
                    reused.ClearUpper(i);
                    fresh.ClearUpper(i);
                    break;
                default:
                    // EXPECT_EQ evaluates each argument once, so each table gets exactly one add.
                    // Comparing the results catches a leftover entry that would make the reused
                    // table report no change.
                    EXPECT_EQ(reused.Add(i, side, j, w), fresh.Add(i, side, j, w));
            }
        }
        EXPECT_EQ(contentsOf(reused), contentsOf(fresh));
        EXPECT_EQ(reused.GetTotal(), fresh.GetTotal());
    }
}

}  // namespace
}  // namespace mipsolver::test
