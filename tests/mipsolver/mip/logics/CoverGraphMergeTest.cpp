/*
 * Checks how covers held by one CoverGraph arrive in another through Merge and MergeTranslated. A
 * test fills a source graph, fixes variables in it where the counts matter, merges it into a new
 * graph and compares literals, capacities, source rows and fixed counts. Merge works between
 * graphs over equally many variables, with or without index maps, while MergeTranslated also
 * changes the numbers of rows and columns. Rows come first among the variables and columns follow,
 * so a change in the rows shifts every column. Fixings have to precede the merge, because the
 * copies take their counts from the source covers.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include "ExcCapture.h"
#include "LogicsTestSupport.h"
#include "mip/logics/CoverGraph.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

class CoverGraphMergeTest : public ::testing::Test {
protected:
    LogicsWorld world{16};
    Env& env = world.env;
};

TEST_F(CoverGraphMergeTest, MergeCopiesEveryCoverInSlotOrder) {
    CoverGraph other(&env, 12);
    addCover(other, {pos(1), pos(2), pos(3)}, 2, 0);
    addCover(other, {neg(4), pos(5)}, 1, 1);
    addCover(other, {pos(6), neg(7)}, 0);
    // SetMembers sorts these to 8, 9, 10 and moves signs and thresholds along, so the cover is {1
    // - x8, x9, x10} with upper thresholds 0.25, 0.5 and 0.75.
    std::vector<int32_t> indices{9, 8, 10};
    std::vector<int32_t> signs{1, 0, 1};
    const double upper[] = {0.5, 0.25, 0.75};
    Cover thresholds(&env, 12);
    thresholds.SetMembers(3, indices.data(), signs.data(), 1, 2, nullptr, upper);
    other.AddCover(thresholds);
    // Removal leaves a null in slot 1 and does not shift later covers. The survivors sit in slots
    // 0, 2 and 3, and the merge packs them into 0, 1 and 2.
    other.RemoveCover(other.GetCovers()[1], -1, true, -1);
    other.FixVariable(6, 1.0);

    CoverGraph graph(&env, 12);
    graph.Merge(other, nullptr, nullptr);
    graph.CheckConsistency();
    std::vector<const Cover*> source;
    for (const Cover* c : other.GetCovers())
        if (c) source.push_back(c);
    ASSERT_EQ(graph.GetCovers().size(), source.size());
    for (size_t k = 0; k < source.size(); ++k) {
        const Cover* c = graph.GetCovers()[k];
        // The receiving graph gives serials anew: the cover from slot 3 gets serial 2.
        EXPECT_EQ(c->GetSerial(), static_cast<int64_t>(k));
        EXPECT_EQ(c->GetKey(), source[k]->GetKey());
        EXPECT_EQ(literalsOf(*c), literalsOf(*source[k]));
        EXPECT_EQ(c->GetCapacity(), source[k]->GetCapacity());
        EXPECT_EQ(c->GetSourceRow(), source[k]->GetSourceRow());
        EXPECT_EQ(c->GetNumFixedOne(), source[k]->GetNumFixedOne());
        EXPECT_EQ(c->GetNumFixedZero(), source[k]->GetNumFixedZero());
        EXPECT_EQ(c->GetUpperThresholds(), source[k]->GetUpperThresholds());
    }
    // The fixed counts make the copy of {x6, 1 - x7} violated here too.
    EXPECT_EQ(graph.GetViolatedCovers().size(), 1u);
    EXPECT_EQ(graph.GetSourceCount(2), 1);

    // A second merge finds only duplicates.
    graph.Merge(other, nullptr, nullptr);
    EXPECT_EQ(graph.GetCovers().size(), source.size());
    // Graphs of different sizes merge only through a translation.
    CoverGraph small(&env, 8);
    EXPECT_EQ(CodeOf([&] { small.Merge(other, nullptr, nullptr); }), VnlRetPosBug);
}

TEST_F(CoverGraphMergeTest, MergeThroughMaps) {
    CoverGraph other(&env, 6);
    addCover(other, {pos(0), neg(2), pos(5)}, 2, 1);
    addCover(other, {pos(3), pos(4)}, 1, -1);
    other.FixVariable(0, 1.0);
    // Variables reversed, rows shifted.
    const int32_t memberMap[] = {5, 4, 3, 2, 1, 0};
    const int32_t rowMap[] = {3, 0, 1, 2, 4, 5};
    CoverGraph graph(&env, 6);
    // Members 0, 2 and 5 go to 5, 3 and 0, so {x0, 1 - x2, x5} is stored, sorted again, as {x0, 1
    // - x3, x5}. Its source row 1 becomes rowMap[1] = 0; the -1 of the second cover means no row
    // and passes unmapped.
    graph.Merge(other, memberMap, rowMap);
    const auto stored = storedCovers(graph);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.at({pos(0), neg(3), pos(5)}), (StoredCover{{pos(0), neg(3), pos(5)}, 2, 0}));
    EXPECT_EQ(stored.at({pos(1), pos(2)}), (StoredCover{{pos(1), pos(2)}, 1, -1}));
    EXPECT_EQ(graph.GetCovers()[0]->GetNumFixedOne(), 1);
    graph.CheckConsistency();
    // Member 5 would land on 6, one past the last of the six variables.
    const int32_t outside[] = {5, 4, 3, 2, 1, 6};
    EXPECT_EQ(CodeOf([&] { graph.Merge(other, outside, rowMap); }), VnlRetPosBug);
}

// Without a map a row keeps its index if the target has that row, and column variable v becomes v
// - otherRows + rows. Map entries are target indices already and get no shift: in the case "maps"
// member 3 goes straight to 6. A source row at or past the target's rows turns into -1.
TEST_F(CoverGraphMergeTest, MergeTranslatedCases) {
    const struct {
        const char* name;
        int32_t otherRows, otherColumns, rows, columns;
        std::vector<StoredCover> covers;
        std::vector<int32_t> memberMap, rowMap;  // empty: none
        std::vector<StoredCover> expected;
    } cases[] = {
        {"columns move down by the rows dropped", 3, 5, 2, 5,
         {{{pos(3), pos(4), neg(7)}, 1, 2}, {{pos(5), pos(6)}, 1, 1}, {{pos(3), pos(5)}, 0, -1}},
         {}, {},
         {{{pos(2), pos(3), neg(6)}, 1, -1}, {{pos(4), pos(5)}, 1, 1}, {{pos(2), pos(4)}, 0, -1}}},
        {"a row without counterpart leaves the cover", 3, 5, 2, 5,
         {{{pos(1), pos(2), pos(4), pos(5)}, 1, 0}}, {}, {},
         {{{pos(1), pos(3), pos(4)}, 1, 0}}},
        {"a column past the variables leaves, the capacity stays", 3, 5, 2, 4,
         {{{pos(4), neg(6), pos(7)}, 2, -1}}, {}, {},
         {{{pos(3), neg(5)}, 2, -1}}},
        {"a cover left with one member is refused", 3, 5, 2, 4,
         {{{pos(2), pos(7)}, 0, -1}, {{pos(4), pos(7)}, 0, -1}}, {}, {}, {}},
        {"maps", 3, 5, 2, 5,
         {{{pos(3), pos(4), pos(5)}, 1, 2}, {{pos(6), pos(7)}, 1, 0}, {{pos(3), neg(6)}, 1, 1}},
         {0, 1, 7, 6, 5, 4, 3, 2}, {1, 7, 0, 9, 9, 9, 9, 9},
         {{{pos(4), pos(5), pos(6)}, 1, 0}, {{pos(2), pos(3)}, 1, 1}, {{neg(3), pos(6)}, 1, -1}}},
        {"a map sending every member past the variables", 3, 5, 2, 5,
         {{{pos(3), pos(4)}, 1, 0}}, {0, 1, 2, 7, 8, 9, 9, 9}, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
    };
    for (const auto& tc : cases) {
        CoverGraph other(&env, tc.otherRows + tc.otherColumns);
        for (const StoredCover& c : tc.covers) ASSERT_TRUE(addCover(other, c.lits, c.capacity, c.row)) << tc.name;
        CoverGraph graph(&env, tc.rows + tc.columns);
        graph.MergeTranslated(other, tc.rows, tc.columns, tc.otherRows, tc.otherColumns,
                              tc.memberMap.empty() ? nullptr : tc.memberMap.data(),
                              tc.rowMap.empty() ? nullptr : tc.rowMap.data());
        graph.CheckConsistency();
        const auto stored = storedCovers(graph);
        // The loop below looks up expected covers and would miss a surplus one, so the sizes are
        // compared too.
        EXPECT_EQ(stored.size(), tc.expected.size()) << tc.name;
        for (const StoredCover& e : tc.expected) {
            const auto it = stored.find(e.lits);
            ASSERT_NE(it, stored.end()) << tc.name;
            EXPECT_EQ(it->second, e) << tc.name;
        }
    }
}

TEST_F(CoverGraphMergeTest, TranslatedCoversKeepTheirFixedCounts) {
    CoverGraph other(&env, 8);
    addCover(other, {pos(3), pos(4), pos(7)}, 1, -1);
    other.FixVariable(7, 0.0);
    other.FixVariable(3, 1.0);
    CoverGraph graph(&env, 6);
    // With one row fewer, x3 and x4 become 2 and 3. x7 would become 6, past the six variables, and
    // leaves.
    graph.MergeTranslated(other, 2, 4, 3, 5, nullptr, nullptr);
    ASSERT_EQ(graph.GetNumCovers(), 1);
    const Cover* c = graph.GetCovers()[0];
    EXPECT_EQ(literalsOf(*c), (std::vector<Lit>{pos(2), pos(3)}));
    EXPECT_EQ(c->GetNumFixedOne(), 1);
    // This is the count of x7, which is no longer a member: counts are carried over whole, not
    // recomputed from the members that remain.
    EXPECT_EQ(c->GetNumFixedZero(), 1);
    // Two rows and five columns make seven variables, but the graph has six.
    EXPECT_EQ(CodeOf([&] { graph.MergeTranslated(other, 2, 5, 3, 5, nullptr, nullptr); }), VnlRetPosBug);
}

}  // namespace
}  // namespace mipsolver::test
