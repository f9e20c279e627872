// An upper bound driven below a fixed binary's lower bound (a cut that
// proves the node empty) keeps it fixed; undoing it later must take back
// exactly the literal the fixing counted in the covers, also for a
// complemented member.
#include <gtest/gtest.h>

#include "TreeWorkerWorld.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

TEST(TreeWorkerCrossedFixing, ACrossedUpperBoundIsUndoneOnTheLiteralItCounted) {
    WorkerProblem p;
    for (int32_t j = 0; j < 3; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1);
    p.AddRow(VnlBndUp, -1e30, 2);
    for (int32_t j = 0; j < 3; ++j) p.Set(0, j, 1.0);
    for (const int32_t sign : {1, -1}) {
        SCOPED_TRACE(sign == 1 ? "positive members" : "complemented members");
        TreeWorkerWorld world(p);
        TreeWorker& w = world.AddWorker();
        const int32_t m = w.GetNumRows();
        Logics& store = w.GetLocalLogics();
        {
            Cover c(w.GetEnv(), m + w.GetNumCols());
            int32_t members[3] = {m, m + 1, m + 2};
            int32_t signs[3] = {sign, sign, sign};
            c.SetMembers(3, members, signs, 2, -1);
            ASSERT_TRUE(store.GetCoverGraph().AddCover(c));
        }
        const Cover* cover = nullptr;
        for (const Cover* c : store.GetCoverGraph().GetCovers())
            if (c) cover = c;
        ASSERT_NE(cover, nullptr);
        // x0 fixed at 0, then x0 <= -2: the bounds cross, the binary stays
        // fixed and counted once.
        for (const double bound : {0.0, -2.0}) {
            double v = bound;
            w.TightenLocalUpper(m, v, false, false, false, true);
            uint8_t key;
            double lower, upper;
            w.GetLocalBound(m, key, lower, upper);
            ASSERT_EQ(key, VnlBndFx);
            EXPECT_EQ(cover->GetNumFixedZero() + cover->GetNumFixedOne(), 1);
        }
        // The node is left: the bounds come back, the count with them.
        w.SetLocalBound(m, VnlBndRa, 0.0, 1.0, false, false, true, false, true);
        EXPECT_EQ(cover->GetNumFixedZero(), 0);
        EXPECT_EQ(cover->GetNumFixedOne(), 0);
    }
}

}  // namespace
}  // namespace mipsolver::test
