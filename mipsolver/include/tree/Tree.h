#pragma once

// The shared record of the branch-and-bound search of one MIP solve: the
// alive nodes (created and not yet removed), the childless ones in ordered
// sets (by bound and in tree order), the nodes made by branching indexed by
// their branching variable, node sequence numbers, the global bound and the
// node counts. It also keeps the tree workers and is their only channel to
// each other: every worker has an inbox of node records, global bound
// changes and history from the other workers. Removed nodes stay allocated
// until every worker has acknowledged their removal, so no node queue ever
// holds a released node. One thread; no lock.

#include <cstdint>
#include <functional>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include "memmanager/MemStl.h"
#include "tree/Node.h"

namespace mipsolver {

class BranchCut;
class BranchLog;
class CutPool;
class Env;
class Inference;
class Logics;
class MipSolution;
class PseudoCost;
class TreeWorker;
struct TreeWorkerSetup;
struct VnlBoundSet;

// A childless alive node with the bound it was keyed with. The elements of
// the sets carry copies of their nodes' keys, so that a search compares
// without reading the nodes.
struct NodeBestElem {
    NodeBestElem(Node* n, double b) : node(n), bound(b), sequence(n->GetNumber()) {}
    Node* node;
    double bound;
    int64_t sequence;
};

// A node made by branching, indexed by its branching variable.
struct NodeBranchElem {
    explicit NodeBranchElem(Node* n) : node(n), sequence(n->GetNumber()), index(n->GetBranchIndex()) {}
    Node* node;
    int64_t sequence;
    int32_t index;
};

// A childless alive node in tree order, with its depth.
struct NodeLeafElem {
    NodeLeafElem(Node* n) : node(n), depth(n->GetDepth()) {}  // NOLINT: a leaf is its node
    operator Node*() const { return node; }                  // NOLINT
    Node* node;
    int64_t depth;
};

// A removed node waiting for its acknowledgements.
struct PruneElem {
    int64_t sequence;
    Node* node;
    int32_t acknowledgements;
};

// One node event for a worker: insert (or update) the node into its node
// queue with the keys, or drop it from the queue, acknowledging its removal
// unless noAcknowledgement is set.
struct TreeWorkerActivity {
    Node* node;
    uint8_t insert;
    uint8_t noAcknowledgement;
    uint8_t update;
    double keys[5];
};

namespace tree_detail {

namespace bmi = boost::multi_index;

// In every non-unique index an element goes behind its equals. Lookups by
// sequence number and by address go through hashed indices: constant time,
// where an ordered index would walk a tree that outgrows the caches.
using BestSet = bmi::multi_index_container<
    NodeBestElem,
    bmi::indexed_by<bmi::hashed_unique<bmi::member<NodeBestElem, int64_t, &NodeBestElem::sequence>>,
                    bmi::ordered_non_unique<bmi::member<NodeBestElem, double, &NodeBestElem::bound>,
                                            std::greater<double>>,
                    bmi::ordered_non_unique<bmi::member<NodeBestElem, double, &NodeBestElem::bound>>>,
    MemStl<NodeBestElem>>;
using BranchSet = bmi::multi_index_container<
    NodeBranchElem,
    bmi::indexed_by<bmi::hashed_unique<bmi::member<NodeBranchElem, int64_t, &NodeBranchElem::sequence>>,
                    bmi::ordered_non_unique<bmi::member<NodeBranchElem, int32_t, &NodeBranchElem::index>>>,
    MemStl<NodeBranchElem>>;
using LeafList = bmi::multi_index_container<
    NodeLeafElem,
    bmi::indexed_by<bmi::sequenced<>,
                    bmi::ordered_non_unique<bmi::member<NodeLeafElem, int64_t, &NodeLeafElem::depth>,
                                            std::greater<int64_t>>,
                    bmi::hashed_unique<bmi::member<NodeLeafElem, Node*, &NodeLeafElem::node>>>,
    MemStl<NodeLeafElem>>;
using RemovalSet = bmi::multi_index_container<
    PruneElem,
    bmi::indexed_by<bmi::ordered_unique<bmi::member<PruneElem, int64_t, &PruneElem::sequence>>,
                    bmi::ordered_non_unique<bmi::member<PruneElem, int32_t, &PruneElem::acknowledgements>,
                                            std::greater<int32_t>>>,
    MemStl<PruneElem>>;

}  // namespace tree_detail

class Tree {
public:
    using BestSet = tree_detail::BestSet;
    using BranchSet = tree_detail::BranchSet;
    using LeafList = tree_detail::LeafList;
    using RemovalSet = tree_detail::RemovalSet;

    // Without root; the coefficient-range check and the duplicate handling of
    // both shared pools (either may be null) are switched off. With a root,
    // SetRoot.
    Tree(Env* env, Node* root, CutPool* firstCutPool, CutPool* secondCutPool);
    // A tree of the driver with a root of its own (sequence 0, Leaf, bound
    // DBL_MAX, direction 1), which the tree frees at its destruction.
    Tree(Env* env, BranchCut* driver);
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    Env* GetEnv() const { return env_; }
    void SetBranchCut(BranchCut* driver) { branchCut_ = driver; }
    // VnlRetPosBug when unset (also GetRoot, GetNumRows and GetNumCols).
    BranchCut& GetBranchCut() const;
    Node* GetRoot() const;
    Node* GetFakeRoot(int32_t i) const;
    int32_t GetNumFakeRoots() const { return static_cast<int32_t>(fakeRoots_.size()); }
    int32_t GetNumRows() const;
    int32_t GetNumCols() const;
    TreeWorker* GetWorker(int64_t i) const;
    int64_t GetNumWorkers() const { return static_cast<int64_t>(workers_.size()); }

    // ---- Node operations ---------------------------------------------------

    void SetRoot(Node* root);
    void CreateFakeRoots(int32_t count);
    // A child of parent (Leaf) with its branching; every worker receives an
    // insert record with the keys it computes for the child as seen from the
    // creating worker (null: from itself).
    Node* CreateChild(TreeWorker* creator, Node* parent, double bound, uint8_t direction, int32_t index,
                      double value, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                      double newLower, double newUpper);
    Node* CreateChild(TreeWorker* creator, Node* parent, double bound, uint8_t direction, int32_t index,
                      double value, int32_t n, const int32_t* indices, const double* values, const uint8_t* oldKeys,
                      const double* oldLowers, const double* oldUppers, const uint8_t* newKeys,
                      const double* newLowers, const double* newUppers);
    // The child a branching record describes, with the record's child bound
    // and direction, indexed by its branching variable as the driver does;
    // with the record's withDiff it gets an empty difference record.
    Node* CreateChild(TreeWorker* creator, Node* parent, const BranchVar& record);
    Node* CreateChild(Node* parent, const BranchVar& record) { return CreateChild(nullptr, parent, record); }
    void IndexByBranchVariable(Node* node);
    bool UpdateNodeBound(Node* node, double bound);
    void RemoveLeaf(Node* node);
    void PruneSubtree(Node* node, uint8_t status);
    void PruneByBound(double cutoff, double tolerance);
    // Appends the alive nodes branched on the variable whose own bounds on it
    // contradict the new global bounds; returns their number.
    int64_t CollectConflictingNodes(int32_t index, uint8_t key, double lower, double upper, MemVector<Node*>& out,
                                    double tolerance);
    void AnnounceNodeTaken(Node* node);
    void RequeueDelayed(Node* node);
    void RequeueNumerical(Node* node);
    void FreeNode(Node* node);
    void DeleteSubtree(Node* node);
    void FreeFakeRoots();
    void Clear();

    // ---- Statistics ---------------------------------------------------------

    int64_t GetNumAliveNodes() const { return numAlive_; }
    int64_t GetNumOpenNodes() const { return static_cast<int64_t>(best_.size()); }
    int64_t GetNumDownNodes() const { return numDownNodes_; }
    int64_t GetNumUpNodes() const { return numUpNodes_; }
    int64_t GetNumDownLeaves() const { return numDownLeaves_; }
    int64_t GetNumUpLeaves() const { return numUpLeaves_; }
    int64_t GetNumCreatedNodes() const { return numCreated_; }
    int64_t GetPeakAliveNodes() const { return peakAlive_; }
    int64_t GetMaxDepth() const { return maxDepth_; }
    int64_t GetMaxLeafDepth() const;
    double GetGlobalBound() const { return globalBound_; }
    double GetIncumbentValue() const { return incumbentValue_; }
    void SetIncumbentValue(double value) { incumbentValue_ = value; }
    // Removed nodes not yet released.
    int64_t GetNumRemovedNodes() const { return static_cast<int64_t>(removals_.size()); }

    // The sets, for reading.
    const BestSet& GetBestSet() const { return best_; }
    const BranchSet& GetBranchSet() const { return branchVars_; }
    const LeafList& GetLeafList() const { return leaves_; }
    const RemovalSet& GetRemovalSet() const { return removals_; }

    // ---- Workers and their inboxes ---------------------------------------------

    // Builds a worker from the setup (driver, tree, index and root filled in)
    // with inbox tables seeded from the driver's master tables.
    TreeWorker* AddWorker(TreeWorkerSetup setup);
    // Destroys worker i; the later ones move up and take their new index.
    // The last worker hands its history not yet collected to the master
    // tables.
    void RemoveWorker(int64_t i);
    // One inbox pass of w: node records into its queue, removals
    // acknowledged, bound changes (then the root solution, if given) and the
    // other workers' history handed over; fully acknowledged nodes released.
    void ApplyWorkerActivities(TreeWorker* w, const MipSolution* rootSolution);
    // What w observed since its last collection, into the other workers'
    // inboxes and the master tables; its own history tables are emptied, so
    // each observation arrives once.
    void CollectWorkerUpdates(TreeWorker* w);
    void PushBoundChange(int32_t index, uint8_t type, uint8_t key, double lower, double upper);
    // The node records waiting for worker i.
    int64_t GetNumActivities(int64_t i) const;

private:
    struct Inbox;

    Node* allocateNode();
    void deallocateNode(Node* node);
    Node* linkChild(TreeWorker* creator, Node* parent, double bound, uint8_t direction);
    void announceChild(TreeWorker* creator, Node* child);
    void updateGlobalBound();
    void postToAll(Node* node, uint8_t insert, uint8_t noAcknowledgement, uint8_t update, const double* keys);
    void refreshPath(Node* from);
    void requeue(Node* node, bool numerical);
    Inbox& inboxOf(int64_t i) const;
    void destroyInbox(Inbox* inbox);
    void destroyWorker(TreeWorker* worker);

    template <class T>
    MemStl<T> alloc() const;

    Env* env_;
    BranchCut* branchCut_ = nullptr;
    Node* root_ = nullptr;
    Node* ownRoot_ = nullptr;
    MemVector<Node*> fakeRoots_;
    BestSet best_;
    BranchSet branchVars_;
    LeafList leaves_;
    MemVector<TreeWorker*> workers_;
    MemVector<Inbox*> inboxes_;
    RemovalSet removals_;
    CutPool* firstCutPool_ = nullptr;
    CutPool* secondCutPool_ = nullptr;
    double globalBound_ = 1.7976931348623157e308;
    double incumbentValue_ = 1.7976931348623157e308;
    int64_t numAlive_ = 0;
    int64_t numCreated_ = 0;
    int64_t numDownNodes_ = 0;
    int64_t numUpNodes_ = 0;
    int64_t numDownLeaves_ = 0;
    int64_t numUpLeaves_ = 0;
    int64_t peakAlive_ = 0;
    int64_t maxDepth_ = 0;
    // Scratch of the list form of CreateChild from a branching record.
    MemVector<int32_t> listIndices_;
    MemVector<double> listValues_;
    MemVector<uint8_t> listOldKeys_;
    MemVector<double> listOldLowers_;
    MemVector<double> listOldUppers_;
    MemVector<uint8_t> listNewKeys_;
    MemVector<double> listNewLowers_;
    MemVector<double> listNewUppers_;
};

}  // namespace mipsolver
