/*
 * Checks a table that keeps, for every variable, a sorted list of bounds on it, where an entry (j,
 * a, b) bounds the variable by a times variable j plus b. A flag given at construction makes the
 * bounds upper (1) or lower (0). The tests fill tables through single adds, list adds and merges,
 * then read them back into plain vectors and maps, so whole contents are compared at once along
 * with the running total. The debug check is tested through the code it ends with and the lines it
 * logs. The last test runs the same random operations on a reused table and a new one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "LogicsTestSupport.h"
#include "mip/logics/VariableBoundsTable.h"
#include "model/ReturnCode.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

using Bound = std::tuple<int32_t, double, double>;  // partner, coefficient, constant
using Bounds = std::vector<Bound>;

// Joins the list's three parallel arrays entry by entry and keeps their order, so comparing two
// results also compares how the lists are sorted.
Bounds boundsOf(const VariableBoundsElem& list) {
    Bounds out;
    for (int32_t k = 0; k < list.Size(); ++k)
        out.emplace_back(list.GetIndices()[k], list.GetCoefficients()[k], list.GetConstants()[k]);
    return out;
}

// Variables with an empty list are left out. Two tables therefore compare equal when their entries
// agree, even if one still holds lists that were emptied.
std::map<int32_t, Bounds> contentsOf(const VariableBoundsTable& table) {
    std::map<int32_t, Bounds> out;
    for (int32_t i = 0; i < table.GetNumVariables(); ++i)
        if (table.Size(i) > 0) out[i] = boundsOf(table.Get(i));
    return out;
}

class VariableBoundsTableTest : public ::testing::Test {
protected:
    // 16 exceeds the largest table built here, 12 variables. The member must stay declared before
    // env, which refers into it and is initialized in declaration order.
    LogicsWorld world{16};
    Env& env = world.env;
};

// The sign of the coefficient splits a partner's entries into two classes, and an entry of one
// class does not displace one of the other. Both orders of insertion must give the same list.
TEST_F(VariableBoundsTableTest, APartnerKeepsOneNonnegativeAndOneNegativeEntryNonnegativeFirst) {
    for (const bool reversed : {false, true}) {
        VariableBoundsTable table(&env, 1, 10);
        Bounds offers = {{4, -1.0, 3.0}, {4, 2.0, 0.0}};
        if (reversed) std::reverse(offers.begin(), offers.end());
        for (const auto& [j, a, b] : offers) EXPECT_TRUE(table.Add(2, j, a, b));
        EXPECT_EQ(boundsOf(table.Get(2)), (Bounds{{4, 2.0, 0.0}, {4, -1.0, 3.0}})) << reversed;
        EXPECT_EQ(table.GetTotal(), 2);
        // Partners around them keep the order.
        EXPECT_TRUE(table.Add(2, 5, -1.0, 0.0));
        // Partner 1 goes in front of the pair and partner 5 behind it, so the list stays ascending
        // by partner while the two entries of partner 4 stay together.
        EXPECT_TRUE(table.Add(2, 1, 1.0, 0.0));
        EXPECT_EQ(boundsOf(table.Get(2)), (Bounds{{1, 1.0, 0.0}, {4, 2.0, 0.0}, {4, -1.0, 3.0}, {5, -1.0, 0.0}}));
        EXPECT_EQ(table.GetTotal(), 4);
    }
}

// Each case stores one bound, offers a second for the same partner and expects one entry
// afterwards. Example for upper bounds: (-2, 5) is worth min(-2, 0) + 5 = 3 and (-1, 3.5) is worth
// 2.5, so the offer replaces it. A tie, as with (-3, 6), leaves the stored entry in place.
TEST_F(VariableBoundsTableTest, WithinASignClassTheStrongerBoundWins) {
    struct Case {
        std::string name;
        uint8_t flag;
        Bound stored;
        Bound offered;
        bool replaces;
    };
    // Upper: the smaller min(a, 0) + b wins; lower: the larger max(a, 0) + b.
    const std::vector<Case> cases = {
        {"upper 2.5 beats 3", 1, {6, -2.0, 5.0}, {6, -1.0, 3.5}, true},
        {"upper 3 ties 3", 1, {6, -2.0, 5.0}, {6, -3.0, 6.0}, false},
        {"lower 4 beats 3", 0, {6, 2.0, 1.0}, {6, 3.0, 1.0}, true},
        {"lower 2 loses to 3", 0, {6, 2.0, 1.0}, {6, 1.0, 1.0}, false},
        {"upper, zero coefficient is nonnegative", 1, {6, 0.0, 4.0}, {6, 1.0, 3.0}, true},
        {"upper, the stored one stronger", 1, {6, 1.0, 3.0}, {6, 0.0, 4.0}, false},
    };
    for (const Case& c : cases) {
        VariableBoundsTable table(&env, c.flag, 10);
        const auto [j, a, b] = c.stored;
        table.Add(1, j, a, b);
        const auto [oj, oa, ob] = c.offered;
        // Add reports whether the offered entry went in, so a refused offer must return false and
        // leave the list unchanged.
        EXPECT_EQ(table.Add(1, oj, oa, ob), c.replaces) << c.name;
        EXPECT_EQ(boundsOf(table.Get(1)), Bounds{c.replaces ? c.offered : c.stored}) << c.name;
        EXPECT_EQ(table.GetTotal(), 1) << c.name;
    }
}

TEST_F(VariableBoundsTableTest, RemoveTakesTheNonnegativeEntryFirst) {
    VariableBoundsTable table(&env, 0, 10);
    table.Add(3, 7, 1.0, 0.0);
    table.Add(3, 7, -1.0, 1.0);
    table.Add(3, 8, 1.0, 0.0);
    // Two entries of partner 7 are stored, and one call takes out just one of them. Removing a
    // partner completely can therefore need two calls.
    table.RemoveEntry(3, 7);
    EXPECT_EQ(boundsOf(table.Get(3)), (Bounds{{7, -1.0, 1.0}, {8, 1.0, 0.0}}));
    EXPECT_EQ(table.GetTotal(), 2);
    table.RemoveEntry(3, 7);
    EXPECT_EQ(boundsOf(table.Get(3)), (Bounds{{8, 1.0, 0.0}}));
    // No entry of partner 7 is left by now, so this call must change neither the list nor the
    // total.
    table.RemoveEntry(3, 7);
    EXPECT_EQ(table.GetTotal(), 1);
    // Clearing one variable must also take its remaining entries out of the total, here from 1 to
    // 0.
    table.ClearVariable(3);
    EXPECT_EQ(table.Size(3), 0);
    EXPECT_EQ(table.GetTotal(), 0);
}

TEST_F(VariableBoundsTableTest, IndicesOutsideTheTableAreInternalErrors) {
    VariableBoundsTable table(&env, 1, 4);
    const double one = 1.0;
    const int32_t partner = 0;
    // The table has variables 0 to 3, so 4 is the first index too high and -1 the first too low.
    // The other arguments are valid, which leaves the list index as the only cause of the error.
    // The lambdas refer to the locals above and must run while these exist.
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"Size(n)", [&] { table.Size(4); }},
        {"Get(-1)", [&] { table.Get(-1); }},
        {"Add(n)", [&] { table.Add(4, 0, 1.0, 0.0); }},
        {"AddList(-1)", [&] { table.AddList(-1, 1, &partner, &one, &one); }},
        {"RemoveEntry(n)", [&] { table.RemoveEntry(4, 0); }},
        {"ClearVariable(-1)", [&] { table.ClearVariable(-1); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(CodeOf(call), VnlRetPosBug) << name;
}

TEST_F(VariableBoundsTableTest, AddListCopiesIntoAnEmptyListAndMergesIntoAFullOne) {
    VariableBoundsTable table(&env, 1, 10);
    const int32_t partners[] = {2, 5, 5, 9};
    const double coefficients[] = {1.0, 3.0, -2.0, 0.5};
    const double constants[] = {1.0, 1.0, 4.0, 0.0};
    EXPECT_EQ(table.AddList(1, 4, partners, coefficients, constants), 4);
    EXPECT_EQ(boundsOf(table.Get(1)), (Bounds{{2, 1.0, 1.0}, {5, 3.0, 1.0}, {5, -2.0, 4.0}, {9, 0.5, 0.0}}));
    // Into a full list: (5, 1, 0.5) is stronger (value 0.5 < 1), (9, 0.5, 1) weaker.
    const int32_t more[] = {5, 9, 0};
    const double moreCoefficients[] = {1.0, 0.5, -1.0};
    const double moreConstants[] = {0.5, 1.0, 2.0};
    // The result is the length of the list after the call, not the number of offers taken. Of
    // three offers one replaces an entry, one is refused and one is new, so 4 entries become 5.
    EXPECT_EQ(table.AddList(1, 3, more, moreCoefficients, moreConstants), 5);
    EXPECT_EQ(boundsOf(table.Get(1)),
              (Bounds{{0, -1.0, 2.0}, {2, 1.0, 1.0}, {5, 1.0, 0.5}, {5, -2.0, 4.0}, {9, 0.5, 0.0}}));
    EXPECT_EQ(table.GetTotal(), 5);
    // Entries out of list order still end up sorted in an empty list.
    const int32_t unsorted[] = {8, 3, 3};
    // Partner 3 arrives with its negative entry first, so the call has to sort by sign class as
    // well as by partner.
    const double unsortedCoefficients[] = {1.0, -1.0, 1.0};
    const double unsortedConstants[] = {0.0, 0.0, 0.0};
    EXPECT_EQ(table.AddList(2, 3, unsorted, unsortedCoefficients, unsortedConstants), 3);
    EXPECT_EQ(boundsOf(table.Get(2)), (Bounds{{3, 1.0, 0.0}, {3, -1.0, 0.0}, {8, 1.0, 0.0}}));
}

TEST_F(VariableBoundsTableTest, MergesWithAndWithoutTranslation) {
    // 5 rows and 3 columns (variables 0..7) into 4 rows and 3 columns (0..6).
    VariableBoundsTable other(&env, 0, 8);
    other.Add(4, 5, 1.0, 0.0);   // row 4's list: dropped
    other.Add(5, 4, 2.0, 0.0);   // names row 4: dropped
    other.Add(5, 7, 3.0, 1.0);   // column 0 on column 2: 4 on 6
    other.Add(6, 1, -1.0, 2.0);  // column 1 on row 1: 5 on 1
    VariableBoundsTable translated(&env, 0, 7);
    // The arguments are the target's rows and columns, the source's rows and the map. Without a
    // map, row indices stay and column indices shift by the difference in rows, so 5, 6 and 7
    // become 4, 5 and 6. Source row 4 has no counterpart among the target's four rows.
    translated.MergeTranslated(other, 4, 3, 5, nullptr);
    EXPECT_EQ(contentsOf(translated), (std::map<int32_t, Bounds>{{4, {{6, 3.0, 1.0}}}, {5, {{1, -1.0, 2.0}}}}));
    EXPECT_EQ(translated.GetTotal(), 2);

    // The map takes the place of the shift, for list owners and partners alike. Row 4 now goes to
    // 3, so the two entries dropped above survive. Variable 2 maps to 7, beyond the target's last
    // index 6, but no entry of the source names it.
    const int32_t map[] = {0, 1, 7, 2, 3, 4, 5, 6};
    VariableBoundsTable mapped(&env, 0, 7);
    mapped.MergeTranslated(other, 4, 3, 5, map);
    EXPECT_EQ(contentsOf(mapped), (std::map<int32_t, Bounds>{{3, {{4, 1.0, 0.0}}},
                                                             {4, {{3, 2.0, 0.0}, {6, 3.0, 1.0}}},
                                                             {5, {{1, -1.0, 2.0}}}}));

    VariableBoundsTable same(&env, 0, 8);
    same.Add(5, 7, 1.0, 1.0);  // weaker than other's (3, 1)
    // Both tables have the same dimensions, so indices carry over unchanged. The lower bound (3,
    // 1) is worth 3 + 1 = 4 against 1 + 1 = 2 for the stored one and replaces it.
    same.Merge(other, nullptr);
    EXPECT_EQ(contentsOf(same), contentsOf(other));
    EXPECT_EQ(same.GetTotal(), other.GetTotal());

    // Into itself through a map that moves variable 5's list to 3.
    const int32_t swap35[] = {0, 1, 2, 5, 4, 3, 6, 7};
    VariableBoundsTable self(&env, 0, 8);
    self.Add(5, 7, 3.0, 1.0);
    // Source and target are the same table here, so lists are written while the merge is reading
    // them. Variable 5 keeps its own list and variable 3 gains a copy; partner 7 maps to itself.
    self.Merge(self, swap35);
    EXPECT_EQ(contentsOf(self), (std::map<int32_t, Bounds>{{3, {{7, 3.0, 1.0}}}, {5, {{7, 3.0, 1.0}}}}));

    // Nothing comes from an empty table.
    VariableBoundsTable empty(&env, 0, 8);
    same.Merge(empty, nullptr);
    translated.MergeTranslated(empty, 4, 3, 5, nullptr);
    EXPECT_EQ(same.GetTotal(), 4);
    EXPECT_EQ(translated.GetTotal(), 2);
}

// Builds a solution from row values followed by column values. Rows and columns must be added
// before the copies, since std::copy writes into existing elements and does not grow the arrays.
std::unique_ptr<MipSolution> solutionOf(Env& env, std::vector<double> rowValues, std::vector<double> columnValues) {
    auto s = std::make_unique<MipSolution>(&env);
    s->AddRows(static_cast<int32_t>(rowValues.size()));
    s->AddColumns(static_cast<int32_t>(columnValues.size()));
    std::copy(rowValues.begin(), rowValues.end(), s->GetXs());
    std::copy(columnValues.begin(), columnValues.end(), s->GetXx());
    return s;
}

// The same relation between x and y can be stored in x's list with partner y, or in y's list with
// partner x; ownIsY tells the check which reading applies. The coefficient 2 and constant 1 are
// the same either way. The cases lie 5e-7 or 1e-5 beyond the bound, on either side of the
// tolerance.
TEST_F(VariableBoundsTableTest, TheDebugCheckHoldsWithinItsToleranceAndLogsAViolation) {
    struct Case {
        std::string name;
        uint8_t flag;
        bool ownIsY;
        double x;
        bool violated;
        std::string heading;
    };
    // x <= 2y + 1 (upper) or x >= 2y + 1 (lower) at y = 1: r = 3.
    const std::vector<Case> cases = {
        {"upper within 1e-6", 1, false, 3.0000005, false, ""},
        {"upper by 1e-5", 1, false, 3.00001, true, "Upper Bound Variable violating debug sol up : "},
        {"upper backward by 1e-5", 1, true, 3.00001, true, "Upper Variable violating debug sol up : "},
        {"lower within 1e-6", 0, false, 2.9999995, false, ""},
        {"lower by 1e-5", 0, false, 2.99999, true, "Lower Bound Variable violating debug sol lo : "},
        {"lower backward by 1e-5", 0, true, 2.99999, true, "Lower Bound Variable violating debug sol lo : "},
    };
    // Variables: rows 0..1, columns 2..4; x is column 0 (variable 2), y
    // column 2 (variable 4).
    for (const Case& c : cases) {
        VariableBoundsTable table(&env, c.flag, 5);
        if (c.ownIsY)
            table.Add(4, 2, 2.0, 1.0);
        else
            table.Add(2, 4, 2.0, 1.0);
        const auto solution = solutionOf(env, {0, 0}, {c.x, 0.5, 1.0});
        LogCapture capture(env);
        EXPECT_EQ(CodeOf([&] { table.CheckDebugSolution(2, 3, *solution, c.ownIsY); }),
                  c.violated ? VnlRetPosBug : 0)
            << c.name;
        const std::vector<std::string> lines = capture.Lines();
        if (!c.violated) {
            EXPECT_TRUE(lines.empty()) << c.name;
            continue;
        }
        // This has to be an ASSERT: it leaves the test on a mismatch, while an EXPECT would go on
        // to index lines that may not exist.
        ASSERT_EQ(lines.size(), 4u) << c.name;
        EXPECT_NE(lines[0].find(c.heading), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(" xsol : "), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("val  : "), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find(" fx : "), std::string::npos) << lines[1];
        // Columns are logged by their own number, the variable index less the two rows: variable 2
        // is column 0 and variable 4 is column 2. The labels keep to x and y whichever of them
        // owns the list.
        EXPECT_NE(lines[2].find("-x org : 0"), std::string::npos) << lines[2];
        EXPECT_NE(lines[3].find("-y org : 2"), std::string::npos) << lines[3];
    }
}

TEST_F(VariableBoundsTableTest, TheDebugCheckNamesSlacksAndRefusesOtherDimensions) {
    // Row 2 of 5 bounded below by column 0: slack >= 1 * x + 0.
    VariableBoundsTable table(&env, 0, 8);
    table.Add(2, 5, 1.0, 0.0);
    LogCapture capture(env);
    // The slack is 0 but the bound asks for at least 1 * 1 + 0 = 1. The temporary solution lives
    // until the end of the full expression, so the reference stays valid during the call.
    EXPECT_EQ(CodeOf([&] { table.CheckDebugSolution(5, 3, *solutionOf(env, {0, 0, 0, 0, 0}, {1, 0, 0}), false); }),
              VnlRetPosBug);
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[2].find("-x slack : 2"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("-y org : 0"), std::string::npos) << lines[3];

    // One row more than the table's problem: refused before any line.
    capture.pieces.clear();
    const auto wider = solutionOf(env, {0, 0, 0, 0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(CodeOf([&] { table.CheckDebugSolution(5, 3, *wider, false); }), VnlRetPosBug);
    EXPECT_TRUE(capture.pieces.empty());
    // Empty lists are not read at all.
    VariableBoundsTable empty(&env, 0, 8);
    // The same mismatched solution passes here, so the refusal above depends on the table holding
    // at least one entry.
    EXPECT_EQ(CodeOf([&] { empty.CheckDebugSolution(5, 3, *wider, false); }), 0);
}

// A table cleared and filled again, round after round (as the node store's
// tables are at every node), holds what a new table given the same
// operations holds: the lists a clear keeps come back empty, whichever
// variable takes them next.
TEST_F(VariableBoundsTableTest, ATableClearedAndRefilledHoldsWhatANewOneHolds) {
    // The fixed seed makes every run draw the same operations, so a failing round can be repeated.
    std::mt19937 rng(7);
    VariableBoundsTable reused(&env, 1, 12);
    for (int32_t round = 0; round < 40; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        reused.Clear();
        EXPECT_EQ(reused.GetTotal(), 0);
        for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(reused.Size(i), 0) << i;
        VariableBoundsTable fresh(&env, 1, 12);
        const int32_t operations = static_cast<int32_t>(rng() % 30);
        for (int32_t k = 0; k < operations; ++k) {
            const int32_t i = static_cast<int32_t>(rng() % 12);
            const int32_t j = static_cast<int32_t>(rng() % 12);
            // The remainder is unsigned and must become a signed integer before 3 is subtracted,
            // or a draw of 1 would wrap to a huge value instead of giving -2. Coefficients from -3
            // to 3 and constants from 0 to 4 make ties and replacements frequent.
            const double a = static_cast<double>(static_cast<int32_t>(rng() % 7) - 3);
            const double b = static_cast<double>(rng() % 5);
            // Removal, clearing and list adds get one value each and the default takes the other
            // three, so about half the operations are single adds and the lists have a chance to
            // grow.
            switch (rng() % 6) {
                case 0:
                    reused.RemoveEntry(i, j);
                    fresh.RemoveEntry(i, j);
                    break;
                case 1:
                    reused.ClearVariable(i);
                    fresh.ClearVariable(i);
                    break;
                case 2: {
                    // For j = 11 the partner is repeated, since 12 would lie outside the table.
                    // The list then offers two entries of one sign class for the same partner,
                    // with constants b and b + 1.
                    const int32_t partners[] = {j, j + 1 < 12 ? j + 1 : j};
                    const double coefficients[] = {a, a};
                    const double constants[] = {b, b + 1.0};
                    EXPECT_EQ(reused.AddList(i, 2, partners, coefficients, constants),
                              fresh.AddList(i, 2, partners, coefficients, constants));
                    break;
                }
                default:
                    EXPECT_EQ(reused.Add(i, j, a, b), fresh.Add(i, j, a, b));
            }
        }
        EXPECT_EQ(contentsOf(reused), contentsOf(fresh));
        EXPECT_EQ(reused.GetTotal(), fresh.GetTotal());
    }
}

}  // namespace
}  // namespace mipsolver::test
