#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogicsTestSupport.h"
#include "mip/logics/CoverGraph.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

class CoverGraphStoreTest : public ::testing::Test {
protected:
    LogicsWorld world{32};
    Env& env = world.env;
};

std::vector<CoverKey> entries(const CoverKeySet& set) { return {set.begin(), set.end()}; }

TEST_F(CoverGraphStoreTest, AnEmptyGraphOverNoVariables) {
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    const int64_t before = stats.CurAllocs(MemModuleMipTreeWorkers);
    {
        CoverGraph graph(&env, 0);
        EXPECT_EQ(graph.GetNumCovers(), 0);
        EXPECT_TRUE(graph.GetCovers().empty());
        EXPECT_TRUE(graph.GetTightCovers().empty());
        EXPECT_TRUE(graph.GetViolatedCovers().empty());
        EXPECT_FALSE(graph.IsInfeasible());
        graph.CheckConsistency();
        graph.Clear();
        EXPECT_EQ(CodeOf([&] { graph.FixVariable(0, 1.0); }), VnlRetPosBug);
    }
    {
        CoverGraph graph(&env, 20);
        EXPECT_GT(stats.CurAllocs(MemModuleMipTreeWorkers), before);
        addCover(graph, {pos(1), pos(2)}, 1, 3);
    }
    EXPECT_EQ(stats.CurAllocs(MemModuleMipTreeWorkers), before);
}

TEST_F(CoverGraphStoreTest, KeySetsOrderByUnsignedKeyThenSlot) {
    CoverGraph graph(&env, 32);
    const uint64_t big = 0xF000000000000000ULL;
    graph.AddTight({big, 0});
    graph.AddTight({5, 7});
    graph.AddTight({5, 2});
    graph.AddTight({5, 2});
    EXPECT_EQ(entries(graph.GetTightCovers()), (std::vector<CoverKey>{{5, 2}, {5, 7}, {big, 0}}));

    // AddViolated takes the entry out of the tight set; AddTight of a
    // violated entry leaves it in both.
    graph.AddViolated({5, 7});
    EXPECT_EQ(entries(graph.GetTightCovers()), (std::vector<CoverKey>{{5, 2}, {big, 0}}));
    EXPECT_EQ(entries(graph.GetViolatedCovers()), (std::vector<CoverKey>{{5, 7}}));
    graph.AddTight({5, 7});
    EXPECT_EQ(graph.GetTightCovers().count({5, 7}), 1u);
    EXPECT_EQ(graph.GetViolatedCovers().count({5, 7}), 1u);

    // Removing absent entries changes nothing.
    graph.RemoveTight({6, 0});
    graph.RemoveViolated({5, 2});
    EXPECT_EQ(graph.GetTightCovers().size(), 3u);
    EXPECT_EQ(graph.GetViolatedCovers().size(), 1u);
    graph.RemoveViolated({5, 7});
    EXPECT_TRUE(graph.GetViolatedCovers().empty());
}

TEST_F(CoverGraphStoreTest, SourceEntries) {
    CoverGraph graph(&env, 32);
    // Two covers from row 5 (slots 0 and 2), one from row 6.
    addCover(graph, {pos(10), pos(11)}, 1, 5);
    addCover(graph, {pos(12), pos(13)}, 1, 6);
    addCover(graph, {pos(14), pos(15)}, 1, 5);
    EXPECT_EQ(graph.GetSourceCount(5), 2);
    EXPECT_EQ(graph.GetSourceCount(6), 1);

    // A slot the row does not hold: the entries stay, the count drops.
    graph.UnregisterSource(5, 1);
    EXPECT_EQ(graph.GetSourceCount(5), 1);
    graph.RegisterSource(5, 1);
    EXPECT_EQ(graph.GetSourceCount(5), 2);
    graph.UnregisterSource(-1, 0);
    graph.RegisterSource(-1, 0);

    graph.ClearSourceRow(5);
    EXPECT_EQ(graph.GetCovers()[0]->GetSourceRow(), -1);
    EXPECT_EQ(graph.GetCovers()[2]->GetSourceRow(), -1);
    EXPECT_EQ(graph.GetCovers()[1]->GetSourceRow(), 6);
    EXPECT_EQ(graph.GetSourceCount(5), 0);
    graph.ClearSourceRow(5);
    EXPECT_EQ(graph.GetSourceCount(5), 0);
    graph.ClearSourceRow(-3);

    // An entry naming a removed cover is skipped and erased.
    Cover* row6 = graph.GetCovers()[1];
    addCover(graph, {pos(20), pos(21)}, 1, 6);
    graph.RegisterSource(6, 1);  // a second entry of slot 1
    graph.RemoveCover(row6, -1, true, -1);
    EXPECT_EQ(graph.GetSourceCount(6), 2);
    graph.ClearSourceRow(6);
    EXPECT_EQ(graph.GetSourceCount(6), 0);
    EXPECT_EQ(graph.GetCovers()[3]->GetSourceRow(), -1);
}

// A clear empties every list and source count whatever filled them, also in
// a graph cleared before (a clear of a graph left empty since the last one
// need not walk the variables). Each case fills the graph between two
// clears in one way; after each clear no list holds an entry, no row a
// source count, and covers stored afterwards list as in a new graph.
TEST_F(CoverGraphStoreTest, EveryClearEmptiesTheListsAndSourceCountsAgain) {
    struct Case {
        const char* name;
        void (*fill)(CoverGraph&);
    };
    const std::vector<Case> cases = {
        {"nothing", [](CoverGraph&) {}},
        {"one cover", [](CoverGraph& g) { addCover(g, {pos(1), neg(2)}, 1); }},
        {"covers", [](CoverGraph& g) {
             addCover(g, {pos(1), neg(2)}, 1);
             addCover(g, {pos(1), pos(3), neg(4)}, 1);
         }},
        {"a cover with a source row", [](CoverGraph& g) { addCover(g, {pos(5), pos(6)}, 1, 7); }},
        {"a source entry alone", [](CoverGraph& g) { g.RegisterSource(9, 0); }},
        {"a sorted list", [](CoverGraph& g) {
             addCover(g, {pos(1), pos(2)}, 1);
             addCover(g, {pos(1), pos(3)}, 1);
             auto probe = makeCover(*g.GetEnv(), g.GetNumVariables(), {pos(1), pos(9)}, 1);
             g.IsDominated(*probe);
         }},
    };
    const auto expectClear = [](const CoverGraph& g) {
        EXPECT_EQ(g.GetNumCovers(), 0);
        EXPECT_TRUE(g.GetCovers().empty());
        for (int32_t v = 0; v < g.GetNumVariables(); ++v) {
            EXPECT_TRUE(g.GetPositiveList(v).empty()) << v;
            EXPECT_TRUE(g.GetComplementedList(v).empty()) << v;
            EXPECT_EQ(g.GetSourceCount(v), 0) << v;
        }
        g.CheckConsistency();
    };
    for (const Case& first : cases) {
        for (const Case& second : cases) {
            SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
            CoverGraph graph(&env, 32);
            first.fill(graph);
            graph.Clear();
            expectClear(graph);
            second.fill(graph);
            graph.Clear();
            expectClear(graph);
            graph.Clear();
            expectClear(graph);
            addCover(graph, {pos(1), pos(2)}, 1, 3);
            addCover(graph, {pos(1), pos(4)}, 1);
            ASSERT_EQ(graph.GetPositiveList(1).size(), 2u);
            EXPECT_EQ(graph.GetPositiveList(1)[0]->GetSerial(), 0);
            EXPECT_EQ(graph.GetPositiveList(1)[1]->GetSerial(), 1);
            EXPECT_EQ(graph.GetSourceCount(3), 1);
            graph.CheckConsistency();
        }
    }
}

TEST_F(CoverGraphStoreTest, ResetFixedCountsLeavesTheSets) {
    CoverGraph graph(&env, 32);
    addCover(graph, {pos(1), pos(2), pos(3)}, 1);
    addCover(graph, {pos(1), pos(4)}, 0);
    graph.FixVariable(1, 1.0);
    const auto tight = entries(graph.GetTightCovers());
    const auto violated = entries(graph.GetViolatedCovers());
    EXPECT_EQ(tight.size(), 1u);
    EXPECT_EQ(violated.size(), 1u);
    graph.ResetFixedCounts();
    for (const Cover* c : graph.GetCovers()) {
        EXPECT_EQ(c->GetNumFixedOne(), 0);
        EXPECT_EQ(c->GetNumFixedZero(), 0);
    }
    EXPECT_EQ(entries(graph.GetTightCovers()), tight);
    EXPECT_EQ(entries(graph.GetViolatedCovers()), violated);
}

TEST_F(CoverGraphStoreTest, PositiveListsKeepStorageOrderUntilAQuerySortsThem) {
    CoverGraph graph(&env, 32);
    addCover(graph, {pos(1), pos(2)}, 1);
    addCover(graph, {pos(1), pos(3)}, 1);
    addCover(graph, {pos(1), pos(4)}, 1);
    addCover(graph, {pos(1), pos(5)}, 1);
    const auto serials = [&] {
        std::vector<int64_t> out;
        for (const Cover* c : graph.GetPositiveList(1)) out.push_back(c->GetSerial());
        return out;
    };
    EXPECT_EQ(serials(), (std::vector<int64_t>{0, 1, 2, 3}));
    // Removal puts the last entry into the hole.
    graph.RemoveCover(graph.GetCovers()[1], -1, true, -1);
    EXPECT_EQ(serials(), (std::vector<int64_t>{0, 3, 2}));
    // A query sorts the list.
    auto probe = makeCover(env, 32, {pos(1), pos(9)}, 1);
    EXPECT_FALSE(graph.IsDominated(*probe));
    EXPECT_EQ(serials(), (std::vector<int64_t>{0, 2, 3}));
    graph.CheckConsistency();
}

}  // namespace
}  // namespace mipsolver::test
