/*
 * Checks that Clear brings a used CoverGraph back to its starting state, and that
 * CheckDebugSolution finds covers a given solution violates. The first test fills, fixes, clears
 * and refills one graph, watching the allocation counter of the tree workers' memory module. The
 * others build a MipSolution over two rows and four columns, run the check against it and capture
 * standard output, since a violated cover is both printed and raised as an error code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogicsTestSupport.h"
#include "mip/logics/CoverGraph.h"
#include "model/ReturnCode.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

class CoverGraphResetTest : public ::testing::Test {
protected:
    LogicsWorld world{16};
    Env& env = world.env;
};

TEST_F(CoverGraphResetTest, ClearLeavesTheGraphAsNew) {
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    CoverGraph graph(&env, 16);
    const int64_t empty = stats.CurAllocs(MemModuleMipTreeWorkers);
    graph.Clear();
    EXPECT_EQ(stats.CurAllocs(MemModuleMipTreeWorkers), empty);

    addCover(graph, {pos(1), pos(2), pos(3)}, 1, 4);
    addCover(graph, {pos(1), pos(4)}, 0, 4);
    addCover(graph, {neg(5), pos(6)}, 1);
    graph.RemoveCover(graph.GetCovers()[2], -1, true, -1);
    // With x1 at 1, {x1, x2, x3} of capacity 1 has nothing left and two free members, so it is
    // tight; {x1, x4} of capacity 0 is exceeded, so it is violated. Both sets thus hold something
    // for Clear to empty.
    graph.FixVariable(1, 1.0);
    // Taken as a value before the clear, because the cover it describes is released there.
    const CoverKey first = CoverGraph::EntryOf(*graph.GetCovers()[0]);
    EXPECT_FALSE(graph.GetTightCovers().empty());
    EXPECT_FALSE(graph.GetViolatedCovers().empty());
    graph.Clear();
    EXPECT_EQ(graph.GetNumCovers(), 0);
    EXPECT_TRUE(graph.GetCovers().empty());
    EXPECT_TRUE(graph.GetTightCovers().empty());
    EXPECT_TRUE(graph.GetViolatedCovers().empty());
    EXPECT_FALSE(graph.IsInfeasible());
    EXPECT_EQ(graph.FindCover(first), nullptr);
    EXPECT_EQ(graph.GetSourceCount(4), 0);
    EXPECT_TRUE(graph.GetPositiveList(1).empty());
    // Before the clear x1 was a member of a cover with capacity 0, which a value of 1 breaks; a
    // leftover list entry would show here.
    EXPECT_TRUE(graph.IsFixingFeasible(1, 1.0));
    graph.CheckConsistency();
    addCover(graph, {pos(7), pos(8)}, 1);
    EXPECT_EQ(graph.GetCovers().size(), 1u);
    EXPECT_EQ(graph.GetCovers()[0]->GetSerial(), 0);
    // The cover, its two arrays and the key index's two arrays go back to
    // the memory manager; list storage may stay.
    const int64_t withOne = stats.CurAllocs(MemModuleMipTreeWorkers);
    graph.Clear();
    EXPECT_EQ(stats.CurAllocs(MemModuleMipTreeWorkers), withOne - 5);
}

// A solution of two rows and four columns (variables 2 to 5).
struct DebugSolution {
    explicit DebugSolution(Env& env, std::vector<double> columns) : solution(&env) {
        solution.AddRows(2);
        solution.AddColumns(static_cast<int32_t>(columns.size()));
        // Values are stored by column, so entry k belongs to variable k + 2.
        for (size_t k = 0; k < columns.size(); ++k) solution.GetXx()[k] = columns[k];
    }
    MipSolution solution;
};

// A literal counts as 1 when its value lies within a small tolerance of 1: 0.9999995 counts,
// 0.999998 does not. A complemented literal is judged by one minus the value, so 0.0000005 counts
// for it. The cover holds while the count does not exceed the capacity; in the fifth case three
// literals count against a capacity of 2.
TEST_F(CoverGraphResetTest, DebugCheckCountsLiteralsWithinTheTolerance) {
    const struct {
        std::vector<Lit> lits;
        int32_t capacity;
        std::vector<double> values;
        bool holds;
    } cases[] = {
        {{pos(2), pos(3)}, 1, {0.9999995, 0.9999995, 0, 0}, false},
        {{pos(2), pos(3)}, 1, {0.999998, 0.9999995, 0, 0}, true},
        {{pos(2), neg(3)}, 0, {0.0, 1.0, 0, 0}, true},
        {{pos(2), neg(3)}, 0, {0.0, 0.0, 0, 0}, false},
        {{neg(2), neg(3), neg(4)}, 2, {0.0, 0.0000005, 0.0, 1}, false},
        {{neg(2), neg(3), neg(4)}, 2, {0.0, 0.5, 0.0, 1}, true},
    };
    for (const auto& tc : cases) {
        CoverGraph graph(&env, 6);
        addCover(graph, tc.lits, tc.capacity);
        DebugSolution debug(env, tc.values);
        testing::internal::CaptureStdout();
        const int32_t code = CodeOf([&] { graph.CheckDebugSolution(2, 4, debug.solution); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, tc.holds ? 0 : static_cast<int32_t>(VnlRetPosBug));
        EXPECT_EQ(out.empty(), tc.holds);
    }
}

TEST_F(CoverGraphResetTest, DebugReportOfTheFirstViolatedCover) {
    CoverGraph graph(&env, 6);
    addCover(graph, {pos(4), pos(5)}, 1, 1);
    addCover(graph, {pos(2), neg(3)}, 0, 0);
    addCover(graph, {pos(2), pos(5)}, 0);
    // At this solution x4 and x5 are both 1 and would exceed the capacity 1, so the check has to
    // pass over the empty slot to reach the cover in slot 1.
    graph.RemoveCover(graph.GetCovers()[0], -1, true, -1);
    const uint64_t key = graph.GetCovers()[1]->GetKey();
    DebugSolution debug(env, {1.0, 0.25, 1.0, 1.0});
    testing::internal::CaptureStdout();
    EXPECT_EQ(CodeOf([&] { graph.CheckDebugSolution(2, 4, debug.solution); }), VnlRetPosBug);
    const std::string out = testing::internal::GetCapturedStdout();
    // The literal 1 - x3 is 0.75 and does not count, hence onefixes is 1. The sol field shows the
    // plain column value 0.25, and org idx is the variable less the two rows. {x2, x5} is violated
    // as well but comes later and is not reported.
    EXPECT_EQ(out, "Debug Cover : " + std::to_string(key) +
                       " nz : 2 onefixes : 1 rhs : 0 row : 0\n"
                       "org oidx : 2 org idx : 0 dir : 1 sol : 1\n"
                       "org oidx : 3 org idx : 1 dir : 0 sol : 0.25\n");

    // A row among the members is an internal error before anything is written.
    CoverGraph rows(&env, 6);
    // With two rows, variable 1 is still a row.
    addCover(rows, {pos(1), pos(2)}, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(CodeOf([&] { rows.CheckDebugSolution(2, 4, debug.solution); }), VnlRetPosBug);
    EXPECT_TRUE(testing::internal::GetCapturedStdout().empty());
}

}  // namespace
}  // namespace mipsolver::test
