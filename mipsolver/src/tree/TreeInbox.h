#pragma once

// The inbox of one tree worker: the node records not yet applied, the
// global bound changes not yet handed over and the history of the other
// workers, each table allocated under "MIP Tree".

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "memmanager/MemStl.h"
#include "mip/logics/Logics.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

struct Tree::Inbox {
    Inbox(const MemStl<TreeWorkerActivity>& a, const MemStl<VnlBoundSet>& b) : activities(a), boundChanges(b) {}

    PseudoCost* pseudoCosts = nullptr;
    Inference* inferences = nullptr;
    BranchLog* branchLogs = nullptr;
    Logics* logics = nullptr;
    MemVector<TreeWorkerActivity> activities;
    MemVector<VnlBoundSet> boundChanges;
};

}  // namespace mipsolver
