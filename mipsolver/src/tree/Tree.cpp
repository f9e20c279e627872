// The stand-in tree: nodes made from branching records, and the workers.
#include "tree/Tree.h"

#include <algorithm>

#include "memmanager/MemPools.h"
#include "mip/BranchCut.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/tree/tree";

}  // namespace

Tree::Tree(Env* env, BranchCut* driver) : env_(env), driver_(driver) {}

Tree::~Tree() {
    MemManager& manager = env_->GetMemory()->Manager();
    for (TreeWorker* worker : workers_) {
        worker->~TreeWorker();
        manager.Deallocate<TreeWorker>(worker, kFile, __LINE__, MemModuleMipTree);
    }
    for (Node* node : nodes_) {
        node->~Node();
        manager.Deallocate<Node>(node, kFile, __LINE__, MemModuleMipTreeNode);
    }
}

BranchCut& Tree::GetBranchCut() const {
    if (!driver_) ThrowInternalError();
    return *driver_;
}

Node* Tree::newNode(Node* parent) {
    MemManager& manager = env_->GetMemory()->Manager();
    Node* raw = manager.Allocate<Node>(1, kFile, __LINE__, MemModuleMipTreeNode);
    Node* node = new (raw) Node(parent, static_cast<int64_t>(nodes_.size()));
    try {
        nodes_.push_back(node);
    } catch (...) {
        node->~Node();
        manager.Deallocate<Node>(node, kFile, __LINE__, MemModuleMipTreeNode);
        throw;
    }
    return node;
}

Node* Tree::GetRoot() {
    if (!root_) root_ = newNode(nullptr);
    return root_;
}

Node* Tree::CreateChild(Node* parent, const BranchVar& record) {
    if (!parent) ThrowInternalError();
    Node* child = newNode(parent);
    NodeStorage& storage = child->EnsureStorage();
    storage.branchIndex = record.position;
    storage.branchValue = record.value;
    storage.change = record.change;
    storage.change.position = record.position;
    storage.list = record.list;
    if (record.withDiff) storage.diff = std::make_unique<NodeDiff>();
    child->SetDirection(record.direction);
    child->SetEstimate(record.estimate);
    child->SetBound(parent->GetBound());
    child->SetSolutionTally(parent->GetSolutionTally());
    return child;
}

TreeWorker* Tree::AddWorker(TreeWorkerSetup setup) {
    setup.driver = driver_;
    setup.tree = this;
    setup.index = GetNumWorkers();
    setup.node = root_;
    if (!setup.parentEnv) setup.parentEnv = env_;
    MemManager& manager = env_->GetMemory()->Manager();
    TreeWorker* raw = manager.Allocate<TreeWorker>(1, kFile, __LINE__, MemModuleMipTree);
    TreeWorker* worker = nullptr;
    try {
        worker = new (raw) TreeWorker(setup);
        // The driver's root weights cover the rows and then the columns,
        // as the worker's do; the cut slots after them keep 1.
        if (driver_ && driver_->HasRootEdgeWeights()) {
            const std::vector<double>& root = driver_->GetRootEdgeWeights();
            MemVector<double>& weights = worker->GetEdgeWeights();
            if (root.size() <= weights.size()) std::copy(root.begin(), root.end(), weights.begin());
        }
        workers_.push_back(worker);
    } catch (...) {
        if (worker) worker->~TreeWorker();
        manager.Deallocate<TreeWorker>(raw, kFile, __LINE__, MemModuleMipTree);
        throw;
    }
    return worker;
}

void Tree::RemoveWorker(int32_t i) {
    if (i < 0 || i >= GetNumWorkers()) ThrowInternalError();
    TreeWorker* worker = workers_[static_cast<size_t>(i)];
    workers_.erase(workers_.begin() + i);
    worker->~TreeWorker();
    env_->GetMemory()->Manager().Deallocate<TreeWorker>(worker, kFile, __LINE__, MemModuleMipTree);
    for (int32_t k = i; k < GetNumWorkers(); ++k) workers_[static_cast<size_t>(k)]->SetIndex(k);
}

}  // namespace mipsolver
