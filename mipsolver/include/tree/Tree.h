#pragma once

// Stand-in for the tree of branch and cut until it is built: it owns the
// nodes (made from the branching records of the workers) and the workers,
// and hands a worker its driver. Nodes and workers are allocated through the
// environment's memory manager (modules "MIP Tree Node" and "MIP Tree").

#include <cstdint>
#include <vector>

#include "tree/Node.h"

namespace mipsolver {

class BranchCut;
class Env;
class TreeWorker;
struct TreeWorkerSetup;

class Tree {
public:
    Tree(Env* env, BranchCut* driver);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    Env* GetEnv() const { return env_; }
    // The driver; Exc 33 when none is attached.
    BranchCut& GetBranchCut() const;

    // The root node, made on first request.
    Node* GetRoot();
    // A child of parent from a branching record: its storage holds the
    // record's change (or list) and, when the record asks, a difference
    // record.
    Node* CreateChild(Node* parent, const BranchVar& record);
    int64_t GetNumNodes() const { return static_cast<int64_t>(nodes_.size()); }

    // Builds a worker from the setup, with this tree, its driver, the root
    // node and the next index filled in; the tree owns it.
    TreeWorker* AddWorker(TreeWorkerSetup setup);
    // Destroys worker i; the later ones move up and take their new index.
    void RemoveWorker(int32_t i);
    int32_t GetNumWorkers() const { return static_cast<int32_t>(workers_.size()); }
    TreeWorker* GetWorker(int32_t i) const { return workers_[static_cast<size_t>(i)]; }

private:
    Node* newNode(Node* parent);

    Env* env_;
    BranchCut* driver_;
    Node* root_ = nullptr;
    std::vector<Node*> nodes_;
    std::vector<TreeWorker*> workers_;
};

}  // namespace mipsolver
