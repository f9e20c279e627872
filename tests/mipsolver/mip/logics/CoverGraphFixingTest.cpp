/*
 * Checks how fixing and unfixing variables moves covers between the tight and violated sets of a
 * CoverGraph. A cover bounds the number of its literals at 1 by its capacity. The expectations
 * treat it as tight when that number equals the capacity and a member is still free, and as
 * violated when it exceeds the capacity. Hand-traced cases come first, then seeded random runs of
 * fixings and undos compared with a recount from a plain map of fixed values, and last a check
 * that a repeated dive allocates nothing. Every undo passes the value that its fixing used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "AllocationFailure.h"
#include "ExcCapture.h"
#include "LogicsTestSupport.h"
#include "mip/logics/CoverGraph.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

class CoverGraphFixingTest : public ::testing::Test {
protected:
    LogicsWorld world{16};
    // Bound to a member of world, so world must stay declared before it: members are initialized
    // in declaration order.
    Env& env = world.env;
};

// The slot must hold a cover. A removed cover leaves a null pointer in its slot, which this would
// dereference.
CoverKey entryOf(const CoverGraph& graph, int32_t slot) { return CoverGraph::EntryOf(*graph.GetCovers()[slot]); }

TEST_F(CoverGraphFixingTest, StatusChangesMoveTheEntries) {
    CoverGraph graph(&env, 16);
    addCover(graph, {pos(1), pos(2), pos(3)}, 1);
    const CoverKey c = entryOf(graph, 0);
    const auto tight = [&] { return graph.GetTightCovers().count(c) == 1; };
    const auto violated = [&] { return graph.GetViolatedCovers().count(c) == 1; };

    // With capacity 1, x1 = 1 brings the count of ones to 1, so the cover is tight. x2 = 1 then
    // makes it 2 > 1, which moves the entry from the tight to the violated set, and the undo moves
    // it back.
    graph.FixVariable(1, 1.0);
    EXPECT_TRUE(tight());
    graph.FixVariable(2, 1.0);
    EXPECT_FALSE(tight());
    EXPECT_TRUE(violated());
    graph.UnfixVariable(2, 1.0);
    EXPECT_TRUE(tight());
    EXPECT_FALSE(violated());

    // Tight until the last free member is fixed.
    graph.FixVariable(2, 0.0);
    EXPECT_TRUE(tight());
    graph.FixVariable(3, 0.0);
    EXPECT_FALSE(tight());
    graph.UnfixVariable(3, 0.0);
    EXPECT_TRUE(tight());

    // An entry that propagation took out comes back only with a status change.
    graph.GetTightCovers().erase(c);
    graph.UnfixVariable(2, 0.0);
    EXPECT_FALSE(tight());
    graph.FixVariable(2, 0.5);
    EXPECT_FALSE(tight());
    graph.UnfixVariable(2, 0.5);
    graph.UnfixVariable(1, 1.0);
    graph.FixVariable(1, 1.0);
    EXPECT_TRUE(tight());

    // A fractional or NaN value is a literal at 0.
    graph.UnfixVariable(1, 1.0);
    graph.FixVariable(2, 0.5);
    graph.FixVariable(3, std::nan(""));
    const Cover* cover = graph.GetCovers()[0];
    EXPECT_EQ(cover->GetNumFixedZero(), 2);
    EXPECT_EQ(cover->GetNumFixedOne(), 0);
    EXPECT_FALSE(tight());
    graph.FixVariable(1, 0.5);
    EXPECT_FALSE(tight());
    EXPECT_FALSE(violated());
    EXPECT_EQ(cover->GetNumFixedZero(), 3);
}

TEST_F(CoverGraphFixingTest, ComplementedMembersAndCapacityZero) {
    CoverGraph graph(&env, 16);
    addCover(graph, {neg(4), pos(5), pos(6)}, 1);
    addCover(graph, {pos(4), pos(7)}, 0);  // tight from the start
    const Cover* first = graph.GetCovers()[0];
    const CoverKey zero = entryOf(graph, 1);
    EXPECT_EQ(setOf(graph.GetTightCovers()), (std::set<CoverKey>{zero}));

    // One value acts on the two covers in opposite ways. x4 = 0 puts 1 - x4 at 1 and makes the
    // first cover tight, while the second counts a literal at 0 and stays tight through its free
    // x7. x4 = 1 reverses this, and 1 > 0 violates the second.
    graph.FixVariable(4, 0.0);
    EXPECT_EQ(first->GetNumFixedOne(), 1);
    EXPECT_EQ(graph.GetTightCovers().count(entryOf(graph, 0)), 1u);
    EXPECT_EQ(graph.GetCovers()[1]->GetNumFixedZero(), 1);
    EXPECT_EQ(graph.GetTightCovers().count(zero), 1u);
    graph.UnfixVariable(4, 0.0);
    graph.FixVariable(4, 1.0);
    EXPECT_EQ(first->GetNumFixedZero(), 1);
    EXPECT_EQ(graph.GetViolatedCovers().count(zero), 1u);
    EXPECT_EQ(graph.GetTightCovers().count(zero), 0u);
}

TEST_F(CoverGraphFixingTest, FeasibilityTestCases) {
    CoverGraph graph(&env, 16);
    // A non-null start value shows that a feasible answer resets the output to null instead of
    // leaving it untouched.
    Cover* out = reinterpret_cast<Cover*>(&graph);
    EXPECT_TRUE(graph.IsFixingFeasible(9, 1.0, &out));
    EXPECT_EQ(out, nullptr);
    graph.FixVariable(9, 1.0);
    EXPECT_EQ(CodeOf([&] { graph.FixVariable(16, 1.0); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { graph.IsFixingFeasible(-1, 1.0); }), VnlRetPosBug);

    addCover(graph, {pos(1), pos(2), pos(3)}, 1);
    addCover(graph, {neg(1), pos(4)}, 0);
    addCover(graph, {pos(1), pos(5)}, 1);
    // x1 = 1 gives one literal at 1 in each capacity-1 cover and none in the complemented one, so
    // all three hold. Once x2 = 1 the same fixing would put two ones in the first cover, which is
    // then the one reported.
    EXPECT_TRUE(graph.IsFixingFeasible(1, 1.0));
    graph.FixVariable(2, 1.0);
    EXPECT_FALSE(graph.IsFixingFeasible(1, 1.0, &out));
    EXPECT_EQ(out, graph.GetCovers()[0]);
    EXPECT_TRUE(graph.IsFixingFeasible(1, 0.5, &out));  // literal 1 - x1 at 0 here
    // x1 = 0 makes 1 - x1 one in the capacity-0 cover.
    EXPECT_FALSE(graph.IsFixingFeasible(1, 0.0, &out));
    EXPECT_EQ(out, graph.GetCovers()[1]);

    // An already violated cover fails the test whatever the value, and the
    // complemented list comes first.
    graph.FixVariable(4, 1.0);
    graph.FixVariable(5, 1.0);
    graph.FixVariable(3, 1.0);  // {x1, x2, x3} violated
    EXPECT_FALSE(graph.IsFixingFeasible(1, 1.0, &out));
    EXPECT_EQ(out, graph.GetCovers()[1]);
    EXPECT_FALSE(graph.IsFixingFeasible(2, 0.0, &out));
    EXPECT_EQ(out, graph.GetCovers()[0]);
}

class CoverGraphFixingSeedTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CoverGraphFixingSeedTest, FixingsAgreeWithARecount) {
    LogicsWorld world(12);
    std::mt19937 random(GetParam());
    const int32_t variables = 4 + static_cast<int32_t>(random() % 9);
    CoverGraph graph(&world.env, variables);
    fillRandom(graph, random, variables, 3 + static_cast<int32_t>(random() % 20));
    graph.CheckConsistency();
    const double values[] = {0.0, 1.0, 0.5, std::nan("")};
    std::map<int32_t, double> fixed;
    std::vector<int32_t> order;  // fixings in the order made, for dives
    expectRecount(graph, fixed, "start");
    for (int step = 0; step < 200; ++step) {
        const std::string where = "seed " + std::to_string(GetParam()) + " step " + std::to_string(step);
        // The feasibility test against a count of the covers holding j.
        const int32_t j = static_cast<int32_t>(random() % variables);
        // Only free variables are tried. Each candidate value is put into a copy of the fixings,
        // so the expected answer comes from a count that uses none of the graph's own counters.
        if (!fixed.count(j)) {
            for (const double x : values) {
                const auto before = storedCovers(graph);
                const auto tight = setOf(graph.GetTightCovers());
                const auto violated = setOf(graph.GetViolatedCovers());
                std::map<int32_t, double> trial = fixed;
                trial[j] = x;
                bool expected = true;
                std::set<const Cover*> failing;
                for (const Cover* c : graph.GetCovers()) {
                    if (!c) continue;
                    int32_t ones = 0;
                    bool holds = false;
                    for (const Lit& l : literalsOf(*c)) {
                        holds = holds || l.v == j;
                        const auto it = trial.find(l.v);
                        // Exact comparison sends 0.5 and NaN to neither side, so both literals of
                        // such a variable count as 0.
                        if (it != trial.end() && (l.positive ? it->second == 1.0 : it->second == 0.0)) ++ones;
                    }
                    // A violated cover without j does not count against the fixing, since the test
                    // answers only for covers that hold j.
                    if (holds && ones > c->GetCapacity()) {
                        expected = false;
                        failing.insert(c);
                    }
                }
                Cover* out = nullptr;
                EXPECT_EQ(graph.IsFixingFeasible(j, x, &out), expected) << where << " x " << x;
                EXPECT_EQ(out != nullptr, !expected) << where;
                if (out) {
                    // Several covers can fail at once, and any of them is accepted as the reported
                    // one.
                    EXPECT_EQ(failing.count(out), 1u) << where;
                }
                // The feasibility test must be a pure query: sets, counts and stored covers have
                // to look the same afterwards.
                EXPECT_EQ(setOf(graph.GetTightCovers()), tight) << where;
                EXPECT_EQ(setOf(graph.GetViolatedCovers()), violated) << where;
                expectRecount(graph, fixed, where + " after the feasibility test");
                EXPECT_EQ(storedCovers(graph).size(), before.size());
            }
        }
        // A fixing of a free variable, or the undo of the last (a dive) or of
        // any earlier one.
        const int action = static_cast<int>(random() % 3);
        if (action == 0 || order.empty()) {
            if (fixed.count(j)) continue;
            const double x = values[random() % 4];
            graph.FixVariable(j, x);
            fixed[j] = x;
            order.push_back(j);
        } else {
            // Action 1 undoes the latest fixing, as a dive does. Action 2 picks any position, so
            // the counts may not depend on undos coming in reverse order.
            const size_t k = action == 1 ? order.size() - 1 : random() % order.size();
            const int32_t v = order[k];
            graph.UnfixVariable(v, fixed[v]);
            fixed.erase(v);
            order.erase(order.begin() + static_cast<ptrdiff_t>(k));
        }
        expectRecount(graph, fixed, where);
    }
    // Undoing everything restores the start.
    while (!order.empty()) {
        graph.UnfixVariable(order.back(), fixed[order.back()]);
        fixed.erase(order.back());
        order.pop_back();
    }
    expectRecount(graph, fixed, "end");
    graph.CheckConsistency();
}

INSTANTIATE_TEST_SUITE_P(Seeds, CoverGraphFixingSeedTest, ::testing::Range(1u, 41u));

TEST_F(CoverGraphFixingTest, FixingAllocatesNothingOnceTheSetsAreWarm) {
    RootEnv root;
    CountingHeap::Reset();
    Env counted(&root, CountingHeap::Heap());
    counted.SetConsoleOutput(false);
    counted.GetMemory()->Resize(40, 40, 80);
    CoverGraph graph(&counted, 40);
    std::mt19937 random(3);
    for (int32_t k = 0; k < 300; ++k) {
        std::vector<Lit> lits;
        std::set<int32_t> used;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t v = static_cast<int32_t>(random() % 40);
            // Repeated draws are dropped, so a cover may end up with fewer than four members.
            if (used.insert(v).second) lits.push_back(pos(v));
        }
        addCover(graph, lits, 1 + static_cast<int32_t>(random() % 2));
    }
    const auto dive = [&] {
        // Fixes 0, 3, ..., 39, the even ones at 1 and the odd ones at 0, and then frees them in
        // reverse. Both dives run the same sequence, so the second needs no more room in the sets
        // than the first.
        for (int32_t v = 0; v < 40; v += 3) graph.FixVariable(v, v % 2 == 0 ? 1.0 : 0.0);
        for (int32_t v = 39; v >= 0; --v)
            if (v % 3 == 0) graph.UnfixVariable(v, v % 2 == 0 ? 1.0 : 0.0);
    };
    dive();
    EXPECT_TRUE(graph.GetViolatedCovers().empty());
    const uint64_t heapBefore = CountingHeap::Allocations();
    // The failure is armed for the second dive alone. Its result is read and the failure disarmed
    // before the EXPECT lines, which may allocate themselves.
    FailNewAfter(0);
    dive();
    const bool newCalled = NewFailed();
    DisarmNewFailure();
    EXPECT_FALSE(newCalled);
    EXPECT_EQ(CountingHeap::Allocations(), heapBefore);
    CountingHeap::Reset();
}

}  // namespace
}  // namespace mipsolver::test
