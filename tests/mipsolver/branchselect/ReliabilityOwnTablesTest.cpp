// A candidate whose shared history is not reliable but which this worker has
// strong-branched itself is scored from the worker's own tables, against the
// own tables' references, and is not strong-branched again.
#include <gtest/gtest.h>

#include <cfloat>

#include "../tree/TreeWorkerWorld.h"
#include "branchselect/BranchSelector.h"
#include "branchselect/PseudoCost.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

// Five binaries in one loose row (positions 1 to 5).
WorkerProblem FiveBinaries() {
    WorkerProblem p;
    for (int32_t j = 0; j < 5; ++j) p.AddCol(VnlVarTypeBin, VnlBndRa, 0, 1, 1);
    p.AddRow(VnlBndUp, -1e30, 10);
    for (int32_t j = 0; j < 5; ++j) p.Set(0, j, 1.0);
    return p;
}

TEST(ReliabilityOwnTables, AnOwnStrongObservationScoresTheCandidateFromTheOwnTables) {
    struct Case {
        const char* name;
        bool ownStrong;  // position 2 strong-branched by this worker
        int32_t chosen;
    };
    // Shared history: position 1 gains 1, position 2 only 0.01, three others
    // 10 (the reference is their mean). Own history: position 2 gains 100,
    // three others 0.01. Neither candidate's shared history is reliable (no
    // strong observation there).
    const Case cases[] = {
        {"shared history only: position 1", false, 1},
        {"own strong observation: position 2 from the own tables", true, 2},
    };
    for (const Case& c : cases) {
        TreeWorkerWorld world(FiveBinaries());
        TreeWorker& w = world.AddWorker();
        PseudoCost& shared = w.GetPseudoCosts();
        for (const auto& [p, gain] : {std::pair{1, 1.0}, {2, 0.01}, {3, 10.0}, {4, 10.0}, {5, 10.0}}) {
            shared.UpdateDown(p, gain, 0.0, 0, false, 1.0);
            shared.UpdateUp(p, gain, 0.0, 0, false, 1.0);
        }
        if (c.ownStrong) {
            PseudoCost& own = w.GetOwnPseudoCosts();
            for (const auto& [p, gain] : {std::pair{2, 100.0}, {3, 0.01}, {4, 0.01}, {5, 0.01}}) {
                own.UpdateDown(p, gain, 0.0, 0, true, 1.0);
                own.UpdateUp(p, gain, 0.0, 0, true, 1.0);
            }
        }
        for (int32_t j = 0; j < 5; ++j) w.GetNodeSolution().GetXx()[j] = j < 2 ? 0.5 : 0.0;
        MemManager* manager = &w.GetEnv()->GetMemory()->Manager();
        MemVector<int32_t> positions{MemStl<int32_t>(manager, MemModuleMipTreeWorkers)};
        MemVector<double> parts{MemStl<double>(manager, MemModuleMipTreeWorkers)};
        MemVector<double> none{MemStl<double>(manager, MemModuleMipTreeWorkers)};
        for (const int32_t p : {1, 2}) {
            positions.push_back(p);
            parts.push_back(0.5);
        }
        BranchSelector& s = w.GetBranching();
        ASSERT_EQ(s.SelectBranch(VnlMipBranchAuto, positions, parts, none, none, false, true, 0, 6), 0) << c.name;
        ASSERT_EQ(s.GetNumChildren(), 2) << c.name;
        EXPECT_EQ(s.GetChild(0).position, c.chosen) << c.name;
        EXPECT_EQ(s.GetChild(1).position, c.chosen) << c.name;
    }
}

}  // namespace
}  // namespace mipsolver::test
