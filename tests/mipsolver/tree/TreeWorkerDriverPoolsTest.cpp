// The driver's dual-solution, Farkas-ray and reference pools reach a new
// tree worker entry by entry: the dual solutions and rays with their own user
// data, stamps and origins, the reference solutions stamped with the
// worker's node count and tagged with its node.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "TreeWorkerWorld.h"

namespace mipsolver::test {
namespace {

// x0 binary, x1 integer in [0, 4]; r0: x0 + x1 <= 4.
WorkerProblem Small() {
    WorkerProblem p;
    p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    p.AddCol(VnlVarTypeInt, VnlBndRa, 0, 4, 1);
    p.AddRow(VnlBndUp, -1e30, 4);
    p.Set(0, 0, 1);
    p.Set(0, 1, 1);
    return p;
}

// Three distinct solutions inserted with user data 100 + k, stamp 10 + k
// and origin 20 + k.
void Fill(TreeWorkerWorld& world, MipSolutionPool& pool) {
    pool.SetCapacity(10);
    for (int32_t k = 0; k < 3; ++k) {
        MipSolution s(&world.env);
        s.AddRows(1);
        s.AddColumns(2);
        s.GetXx()[0] = k % 2;
        s.GetXx()[1] = k;
        s.GetXs()[0] = k % 2 + k;
        ASSERT_TRUE(pool.Insert(s, world.rows, world.cols, 0, reinterpret_cast<void*>(intptr_t{100 + k}), 10 + k,
                                20 + k, true));
    }
}

struct Entry {
    intptr_t user;
    int64_t stamp;
    int32_t where;
    bool operator<(const Entry& o) const { return where < o.where; }
};

std::set<Entry> Entries(const MipSolutionPool& pool) {
    std::set<Entry> out;
    for (int32_t k = 0; k < pool.GetNumSolutions(); ++k)
        out.insert({reinterpret_cast<intptr_t>(pool.GetUserData(k)), pool.GetStamp(k), pool.GetWhere(k)});
    return out;
}

TEST(TreeWorkerDriverPoolsTest, EveryEntryArrivesWithWhatItsPoolOwes) {
    TreeWorkerWorld world(Small());
    MipSolutionPool duals(&world.env), rays(&world.env), references(&world.env);
    Fill(world, duals);
    Fill(world, rays);
    Fill(world, references);
    TreeWorkerSetup setup = world.Setup();
    setup.dualPool = &duals;
    setup.farkasPool = &rays;
    setup.referencePool = &references;
    TreeWorker& w = *world.tree->AddWorker(setup);
    const std::set<Entry> own = {{100, 10, 20}, {101, 11, 21}, {102, 12, 22}};
    for (MipSolutionPool* pool : {&w.GetDualSolutionPool(), &w.GetFarkasRayPool()}) {
        const std::set<Entry> got = Entries(*pool);
        ASSERT_EQ(got.size(), 3u);
        for (const Entry& e : own) {
            ASSERT_EQ(got.count(e), 1u);
            EXPECT_EQ(got.find(e)->user, e.user);
            EXPECT_EQ(got.find(e)->stamp, e.stamp);
        }
    }
    // The reference solutions: the origin kept, the node's number as user
    // data, the worker's count of solved nodes as stamp.
    const intptr_t node = static_cast<intptr_t>(world.tree->GetRoot()->GetNumber());
    const int64_t solved = w.GetCounter(72, false);
    const std::set<Entry> got = Entries(w.GetReferencePool());
    ASSERT_EQ(got.size(), 3u);
    for (const Entry& e : got) {
        EXPECT_EQ(e.user, node) << e.where;
        EXPECT_EQ(e.stamp, solved) << e.where;
        EXPECT_TRUE(e.where >= 20 && e.where <= 22) << e.where;
    }
}

}  // namespace
}  // namespace mipsolver::test
