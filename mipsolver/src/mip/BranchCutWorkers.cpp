// The driver's side of the tree workers: their creation, their slots, the
// synchronous run of a node loop and the inbox passes.
#include <algorithm>
#include <cmath>
#include <new>

#include "mip/BranchCut.h"
#include "model/Exc.h"
#include "solution/MipSolutionPool.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

void BranchCut::CreateWorkers(int32_t n) {
    Guarded([&] {
        if (!hasProblem()) ThrowInternalError();
        for (int32_t i = 0; i < n; ++i) {
            TreeWorkerSetup s;
            s.parentEnv = &env_;
            s.intParams = &prmInt_;
            s.dbParams = &prmDb_;
            s.intInfo = infoInt_;
            s.dbInfo = infoDb_;
            s.numRows = rows_;
            s.numCols = cols_;
            s.rowData = rowData_;
            s.colData = colData_;
            s.objOffset = objOffset_;
            s.colMatrix = colMatrix_.get();
            s.rowMatrix = rowMatrix_.get();
            s.globalRowData = &globalRows_;
            s.globalColData = &globalCols_;
            s.rootSolution = &rootSolution_;
            s.nodeSolution = &rootSolution_;
            s.incumbentPool = primalPool_;
            s.dualPool = dualPool_;
            s.farkasPool = farkasPool_;
            s.referencePool = infeasiblePool_;
            s.callback = callback_;
            // The worker calls back with (event, owner, user data): its owner
            // is the driver's data pointer, its user data the driver's owner.
            s.callbackUserData = callbackOwner_;
            s.callbackOwner = callbackData_;
            tree_->AddWorker(s);
            slots_.emplace_back();
        }
        stats_.Int(0) = n;
    });
}

void BranchCut::RunWorker(TreeWorker* w) {
    if (!w) ThrowInternalError();
    const int32_t i = w->GetIndex();
    const auto workers = static_cast<int32_t>(slots_.size());
    if (i < 0 || i >= workers) ThrowInternalError();
    int32_t share = workers;
    if (!w->IsAtRoot()) {
        const double open = static_cast<double>(tree_->GetNumOpenNodes());
        share = open > 0 ? std::max(1, static_cast<int32_t>(std::floor((workers - threadsInUse_) / open))) : 1;
    }
    w->GetIntParams().Entry(VnlPrmIntNumThreads).value = share;
    threadsInUse_ += share;
    WorkerSlot& slot = slots_[static_cast<size_t>(i)];
    slot.state = WorkerState::Running;
    ++runningCount_;
    try {
        w->ProcessNodes();
    } catch (...) {
        slot.done.store(true);
        slot.state = WorkerState::Idle;
        --runningCount_;
        throw;
    }
    slot.done.store(true);
}

TreeWorker* BranchCut::FindIdleWorker(bool any) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        const WorkerState s = slots_[i].state;
        if (s != WorkerState::New && s != WorkerState::Idle) continue;
        TreeWorker* w = tree_->GetWorker(static_cast<int64_t>(i));
        if (any || w->GetNumQueuedNodes() > 0) return w;
    }
    return nullptr;
}

bool BranchCut::HasFinishedWorker() const {
    for (const WorkerSlot& slot : slots_)
        if (slot.state == WorkerState::Running && slot.done.load()) return true;
    return false;
}

TreeWorker* BranchCut::FindFinishedWorker() {
    for (size_t i = 0; i < slots_.size(); ++i) {
        WorkerSlot& slot = slots_[i];
        if (slot.state != WorkerState::Running || !slot.done.load()) continue;
        slot.state = WorkerState::Idle;
        --runningCount_;
        return tree_->GetWorker(static_cast<int64_t>(i));
    }
    return nullptr;
}

int32_t BranchCut::GetWorkerResult(TreeWorker* w) const {
    if (!w) ThrowInternalError();
    const int32_t i = w->GetIndex();
    if (i < 0 || i >= static_cast<int32_t>(slots_.size()) || !slots_[static_cast<size_t>(i)].done.load())
        ThrowInternalError();
    return w->GetResult();
}

void BranchCut::StopWorkers() {
    if (runningCount_ == 0) return;
    for (WorkerSlot& slot : slots_) slot.state = WorkerState::Idle;
    runningCount_ = 0;
}

void BranchCut::ApplyWorkerActivity(int32_t i) {
    const Timer timer;
    if (slots_.at(static_cast<size_t>(i)).state != WorkerState::Running)
        tree_->ApplyWorkerActivities(tree_->GetWorker(i), &rootSolution_);
    AddActivityTime(13, timer.Elapsed());
}

void BranchCut::ApplyIdleWorkerActivities() {
    const Timer timer;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const WorkerState s = slots_[i].state;
        if (s == WorkerState::New || s == WorkerState::Idle)
            tree_->ApplyWorkerActivities(tree_->GetWorker(static_cast<int64_t>(i)), &rootSolution_);
    }
    AddActivityTime(13, timer.Elapsed());
}

void BranchCut::RemoveNodeFromQueues(Node* node) {
    const Timer timer;
    for (int64_t i = 0; i < tree_->GetNumWorkers(); ++i) tree_->GetWorker(i)->UnqueueNode(node);
    AddActivityTime(13, timer.Elapsed());
}

}  // namespace mipsolver
