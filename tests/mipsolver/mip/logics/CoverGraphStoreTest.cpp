#include <gtest/gtest.h>

#include <cstdint>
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
