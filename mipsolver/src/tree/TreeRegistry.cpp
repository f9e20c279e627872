// The tree's workers and their inboxes: registration, the inbox pass, the
// collection of what a worker learned and the global bound changes.
#include <new>

#include "TreeInbox.h"
#include "memmanager/MemPools.h"
#include "mip/BranchCut.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "solution/MipSolution.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/tree/tree";

// Builds a table in storage taken from the memory manager. Placement new does not give the storage
// back when the constructor throws, so the catch returns it before the exception travels on. A
// table made here must be released with destroyTable, not with delete.
template <class T>
T* makeTable(MemManager& manager, Env* env, int32_t rows, int32_t cols) {
    T* raw = manager.Allocate<T>(1, kFile, __LINE__, MemModuleMipTree);
    try {
        return new (raw) T(env, rows, cols);
    } catch (...) {
        manager.Deallocate<T>(raw, kFile, __LINE__, MemModuleMipTree);
        throw;
    }
}

// Accepts a null table, which destroyInbox relies on when AddWorker fails before all its tables
// exist. The pointer is taken by reference and nulled, so a second call does nothing.
template <class T>
void destroyTable(MemManager& manager, T*& table) {
    if (!table) return;
    table->~T();
    manager.Deallocate<T>(table, kFile, __LINE__, MemModuleMipTree);
    table = nullptr;
}

}  // namespace

// Inboxes and workers share one numbering: the inbox at position i belongs to the worker whose
// index is i. A negative or too large index raises an internal error instead of reading past the
// vector.
Tree::Inbox& Tree::inboxOf(int64_t i) const {
    if (i < 0 || i >= static_cast<int64_t>(inboxes_.size())) ThrowInternalError();
    return *inboxes_[static_cast<size_t>(i)];
}

int64_t Tree::GetNumActivities(int64_t i) const { return static_cast<int64_t>(inboxOf(i).activities.size()); }

void Tree::destroyInbox(Inbox* inbox) {
    if (!inbox) return;
    MemManager& manager = env_->GetMemory()->Manager();
    destroyTable(manager, inbox->pseudoCosts);
    destroyTable(manager, inbox->branchLogs);
    destroyTable(manager, inbox->inferences);
    destroyTable(manager, inbox->logics);
    inbox->~Inbox();
    manager.Deallocate<Inbox>(inbox, kFile, __LINE__, MemModuleMipTree);
}

void Tree::destroyWorker(TreeWorker* worker) {
    worker->~TreeWorker();
    env_->GetMemory()->Manager().Deallocate<TreeWorker>(worker, kFile, __LINE__, MemModuleMipTree);
}

// Works on its own copy of the setup: driver, tree, index and start node are overwritten with the
// tree's values, while a given parent environment is kept. The room in both lists is reserved
// before the two push_back calls, which then cannot throw, so a failure leaves the lists unchanged
// and equally long.
TreeWorker* Tree::AddWorker(TreeWorkerSetup setup) {
    const int64_t index = GetNumWorkers();
    setup.driver = branchCut_;
    setup.tree = this;
    setup.index = static_cast<int32_t>(index);
    setup.node = root_;
    if (!setup.parentEnv) setup.parentEnv = env_;
    MemManager& manager = env_->GetMemory()->Manager();
    TreeWorker* raw = manager.Allocate<TreeWorker>(1, kFile, __LINE__, MemModuleMipTree);
    TreeWorker* worker = nullptr;
    Inbox* inbox = nullptr;
    try {
        worker = new (raw) TreeWorker(setup);
        // The driver's root weights cover the rows and then the columns,
        // as the worker's do; the cut slots after them keep 1.
        if (branchCut_ && branchCut_->HasRootEdgeWeights()) {
            const std::vector<double>& root = branchCut_->GetRootEdgeWeights();
            MemVector<double>& weights = worker->GetEdgeWeights();
            if (root.size() <= weights.size()) std::copy(root.begin(), root.end(), weights.begin());
        }
        if (branchCut_ && branchCut_->HasVariableWeights()) {
            const std::vector<double>& weights = branchCut_->GetVariableWeights();
            worker->GetVariableWeights().assign(weights.begin(), weights.end());
        }
        worker->SetIndex(static_cast<int32_t>(index));
        Inbox* at = manager.Allocate<Inbox>(1, kFile, __LINE__, MemModuleMipTree);
        inbox = new (at) Inbox(MemStl<TreeWorkerActivity>(&manager, MemModuleMipTree),
                               MemStl<VnlBoundSet>(&manager, MemModuleMipTree));
        const int32_t rows = setup.numRows, cols = setup.numCols;
        inbox->pseudoCosts = makeTable<PseudoCost>(manager, env_, rows, cols);
        inbox->inferences = makeTable<Inference>(manager, env_, rows, cols);
        inbox->branchLogs = makeTable<BranchLog>(manager, env_, rows, cols);
        inbox->logics = makeTable<Logics>(manager, env_, rows, cols);
        // The first inbox pass hands the worker all history the master holds.
        if (branchCut_) {
            inbox->pseudoCosts->Merge(branchCut_->GetPseudoCost(), nullptr);
            inbox->inferences->Merge(branchCut_->GetInference(), nullptr);
            inbox->branchLogs->Merge(branchCut_->GetBranchLog(), nullptr);
            inbox->logics->Merge(branchCut_->GetLogics(), nullptr, nullptr);
        }
        workers_.reserve(workers_.size() + 1);
        inboxes_.reserve(inboxes_.size() + 1);
    } catch (...) {
        destroyInbox(inbox);
        // A null worker means its constructor threw. The language has then already destroyed the
        // finished members, so only the raw storage is left to return, and the destructor must not
        // be called.
        if (worker)
            destroyWorker(worker);
        else
            manager.Deallocate<TreeWorker>(raw, kFile, __LINE__, MemModuleMipTree);
        throw;
    }
    workers_.push_back(worker);
    inboxes_.push_back(inbox);
    return worker;
}

void Tree::RemoveWorker(int64_t i) {
    TreeWorker* worker = GetWorker(i);
    // The last worker's history that no collection took yet; its second
    // tables already hold the master's, so they are not merged.
    if (GetNumWorkers() == 1 && branchCut_) {
        branchCut_->GetPseudoCost().Merge(worker->GetOwnPseudoCosts(), nullptr);
        branchCut_->GetInference().Merge(worker->GetOwnInferences(), nullptr);
        branchCut_->GetBranchLog().Merge(worker->GetOwnBranchLogs(), nullptr);
        worker->GetOwnPseudoCosts().Clear();
        worker->GetOwnInferences().Clear();
        worker->GetOwnBranchLogs().Clear();
    }
    // Indices must keep matching positions, since an inbox is found through GetIndex. Removing
    // worker 1 of workers 0 to 3 renumbers workers 2 and 3 to 1 and 2, and the two erase calls
    // below move their entries to those places.
    for (int64_t k = i + 1; k < GetNumWorkers(); ++k)
        workers_[static_cast<size_t>(k)]->SetIndex(static_cast<int32_t>(k - 1));
    destroyWorker(worker);
    workers_.erase(workers_.begin() + i);
    destroyInbox(inboxes_[static_cast<size_t>(i)]);
    inboxes_.erase(inboxes_.begin() + i);
}

// Brings one worker up to date in a fixed order: node records, release of removed nodes, bound
// changes, then history. The inbox is emptied on the way, so the next pass meets new entries only.
void Tree::ApplyWorkerActivities(TreeWorker* w, const MipSolution* rootSolution) {
    if (!w) ThrowInternalError();
    Inbox& inbox = inboxOf(w->GetIndex());
    auto& bySequence = removals_.get<0>();
    for (const TreeWorkerActivity& r : inbox.activities) {
        if (r.insert || r.update) {
            // Insertions and updates take the same path through QueueNode. The casts cut off
            // fractions, so the last three keys reach the queue as whole numbers: 7.9 would arrive
            // as 7.
            w->QueueNode(r.node, r.keys[0], r.keys[1], static_cast<int64_t>(r.keys[2]),
                         static_cast<int64_t>(r.keys[3]), static_cast<int64_t>(r.keys[4]));
            continue;
        }
        if (!r.noAcknowledgement) {
            const auto it = bySequence.find(r.node->GetNumber());
            if (it == bySequence.end()) ThrowInternalError();
            // The count also decides the place in the second index, so it is changed through
            // modify, which lets the container move the entry.
            bySequence.modify(it, [](PruneElem& e) { ++e.acknowledgements; });
            // A worker standing on a removed node steps up to its parent.
            if (r.node == w->GetCurrentNode() && r.node->GetParent()) w->InstallNode(r.node->GetParent(), false);
        }
        w->UnqueueNode(r.node);
    }
    inbox.activities.clear();
    // Release the nodes every worker has acknowledged; the root and the fake
    // roots belong to their owners.
    const auto& byCount = removals_.get<1>();
    // The entries with the most acknowledgements must come first, because the loop stops at the
    // first one that falls short. With three workers, a node goes in the pass where the third one
    // acknowledges it. This has to follow the record loop, which still reads the nodes.
    while (!byCount.empty() && byCount.begin()->acknowledgements == GetNumWorkers()) {
        Node* node = byCount.begin()->node;
        if (!node) ThrowInternalError();
        if (node->GetParent()) FreeNode(node);
        removals_.get<1>().erase(byCount.begin());
    }
    if (!inbox.boundChanges.empty()) {
        std::vector<VnlBoundSet>& pending = w->GetPendingRecords();
        pending.insert(pending.end(), inbox.boundChanges.begin(), inbox.boundChanges.end());
        inbox.boundChanges.clear();
        if (rootSolution) w->SetRootSolution(*rootSolution);
    }
    // History from the others goes into the second tables and not into the worker's own ones,
    // which would send it out again at the next collection.
    w->GetPseudoCosts().Merge(*inbox.pseudoCosts, nullptr);
    w->GetInferences().Merge(*inbox.inferences, nullptr);
    w->GetBranchLogs().Merge(*inbox.branchLogs, nullptr);
    w->MergeLogics(*inbox.logics);
    inbox.pseudoCosts->Clear();
    inbox.inferences->Clear();
    inbox.branchLogs->Clear();
    inbox.logics->Clear();
}

void Tree::CollectWorkerUpdates(TreeWorker* w) {
    Guarded([&] {
        if (!w) ThrowInternalError();
        const int64_t self = w->GetIndex();
        for (int64_t i = 0; i < GetNumWorkers(); ++i) {
            // The worker's own inbox is left out, so its observations do not come back to it as if
            // another worker had made them.
            if (i == self) continue;
            Inbox& inbox = inboxOf(i);
            inbox.pseudoCosts->Merge(w->GetOwnPseudoCosts(), nullptr);
            inbox.inferences->Merge(w->GetOwnInferences(), nullptr);
            inbox.branchLogs->Merge(w->GetOwnBranchLogs(), nullptr);
            inbox.logics->Merge(w->GetTreeLogics(), nullptr, nullptr);
        }
        if (branchCut_) {
            branchCut_->GetPseudoCost().Merge(w->GetOwnPseudoCosts(), nullptr);
            branchCut_->GetInference().Merge(w->GetOwnInferences(), nullptr);
            branchCut_->GetBranchLog().Merge(w->GetOwnBranchLogs(), nullptr);
            branchCut_->MergeLogics(w->GetTreeLogics());
        }
        // The own tables are an export buffer (branching reads the second
        // tables): emptied, every observation reaches the master and the
        // other inboxes exactly once, however often the driver collects.
        w->GetOwnPseudoCosts().Clear();
        w->GetOwnInferences().Clear();
        w->GetOwnBranchLogs().Clear();
    });
}

void Tree::PushBoundChange(int32_t index, uint8_t type, uint8_t key, double lower, double upper) {
    const VnlBoundSet change{index, static_cast<int8_t>(type), static_cast<int8_t>(key), lower, upper};
    // No inbox is left out, not even that of a worker that already knows the change. Each worker
    // takes it over at its next ApplyWorkerActivities; one added later does not receive it this
    // way and depends on the bounds in its setup.
    for (Inbox* inbox : inboxes_) inbox->boundChanges.push_back(change);
}

}  // namespace mipsolver
