#pragma once

// The open nodes one tree worker knows, each with five keys, and the rules
// that choose the worker's next node (plunging into a child, moving sideways
// to a sibling, or taking a node from one of the queue's orderings) and,
// among the children of a branching, the child followed first. The tree
// fills the queue through the worker; the queue only reads nodes and the
// worker's state. Every random draw comes from the queue's own environment,
// so a run is reproducible. One thread; no lock.

#include <cstdint>
#include <tuple>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/identity.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "model/Env.h"

namespace mipsolver {

class MipSolution;
class Node;
class TreeWorker;

// Node selection rules (VnlPrmIntMipNodeSelect).
enum VnlMipNode : int32_t {
    VnlMipNodeAuto = 0,
    VnlMipNodeBestFirst = 1,
    VnlMipNodeDepthFirst = 2,
    VnlMipNodePseudoCost = 3,
    VnlMipNodeHybrid = 4,
    VnlMipNodeAdaptive = 5,
};

// Child selection rules (VnlPrmIntMipNodeChildSelect); any other value acts
// as Auto.
enum VnlMipNodeChild : int32_t {
    VnlMipNodeChildAuto = 0,
    VnlMipNodeChildUp = 1,
    VnlMipNodeChildLo = 2,
    VnlMipNodeChildGuided = 3,
};

// A queued node with its keys and its insertion number.
struct NodeQueueElem {
    Node* node;
    double k0, k1, k2, k3, k4;
    int64_t sequence;
    uint64_t order;
};

namespace node_queue_detail {

namespace bmi = boost::multi_index;

// The exact order of the composite index: the five keys, then insertion.
// The tolerant comparison of the selection rules is not transitive, so no
// ordered index may be keyed by it; TakeBestComposite applies it to the
// leading elements of this exact order whose k0 agrees with the first's.
struct ExactComposite {
    bool operator()(const NodeQueueElem& a, const NodeQueueElem& b) const {
        return std::tie(a.k0, a.k1, a.k2, a.k3, a.k4, a.order) < std::tie(b.k0, b.k1, b.k2, b.k3, b.k4, b.order);
    }
};

using ElemSet = bmi::multi_index_container<
    NodeQueueElem,
    bmi::indexed_by<bmi::hashed_unique<bmi::member<NodeQueueElem, int64_t, &NodeQueueElem::sequence>>,
                    bmi::ordered_unique<bmi::identity<NodeQueueElem>, ExactComposite>,
                    bmi::ordered_non_unique<bmi::member<NodeQueueElem, double, &NodeQueueElem::k1>>,
                    bmi::ordered_non_unique<bmi::member<NodeQueueElem, double, &NodeQueueElem::k2>>,
                    bmi::ordered_non_unique<bmi::member<NodeQueueElem, double, &NodeQueueElem::k3>>>,
    MemStl<NodeQueueElem>>;

}  // namespace node_queue_detail

class NodeQueue {
public:
    using ElemSet = node_queue_detail::ElemSet;
    // Two keys differ beyond both tolerances.
    static constexpr double kAbsTol = 1e-8;
    static constexpr double kRelTol = 1e-5;
    // Elements TakeBestComposite compares at most.
    static constexpr int32_t kCompositeWalk = 1000;

    // An empty queue with an environment of its own, made from the worker's
    // with the worker's row capacity and column count.
    NodeQueue(Env* workerEnv, TreeWorker* worker);
    ~NodeQueue();
    NodeQueue(const NodeQueue&) = delete;
    NodeQueue& operator=(const NodeQueue&) = delete;

    // VnlRetPosBug on a non-empty queue, or (after storing it) for a rule
    // outside 0 to 5.
    void SetNodeSelect(int32_t rule);
    // VnlRetPosBug while unset.
    int32_t GetNodeSelect() const;
    void SetChildSelect(int32_t rule) { childRule_ = rule; }
    int32_t GetChildSelect() const { return childRule_; }
    void SetSubtreeRoot(Node* node) { subtreeRoot_ = node; }
    Node* GetSubtreeRoot() const { return subtreeRoot_; }
    int64_t GetSize() const { return size_; }
    Env& GetEnv() { return env_; }

    // ---- Contents ---------------------------------------------------------------

    // The node's five keys by this queue's rule, from worker w's data.
    void ComputeKeys(TreeWorker* w, Node* node, double* o1, double* o2, double* o3, double* o4, double* o5);
    // A node already queued takes the new keys.
    void Insert(Node* node, double k0, double k1, double k2, double k3, double k4);
    void Remove(Node* node, bool tolerateMissing);
    bool Contains(const Node* node) const;
    // k0 of a queued childless node; VnlRetPosBug otherwise.
    double GetFirstKey(const Node* node) const;
    const ElemSet& GetElements() const { return elems_; }

    // ---- Selection ----------------------------------------------------------------

    // The next node; null only with dive.
    Node* NextNode(bool dive);

    // The steps of NextNode, open to tests.
    Node* SelectDive();
    Node* NextNodeCore(int64_t a, int64_t b, int64_t c, bool checkStall, bool alternate);
    int32_t GetSearchPhase() const;
    bool IsStalling() const;
    Node* SelectSibling();
    Node* SelectPlungeChild(Node* cur);
    static Node* FirstOpenLeafChild(Node* node);
    Node* SelectNode(Node* cur, int64_t c);
    Node* TakeBestByKey1() const;
    Node* TakeBestComposite() const;
    Node* SelectBestBound();
    Node* SelectAdaptive(Node* cur);
    Node* SelectAdaptiveFromRoot(Node* root);
    Node* SelectChild(Node* ctx);
    // Eight (value, reference) pairs; one draw.
    double ScoreChild(const double (&values)[8], const double (&references)[8]);

    // The tolerant comparison of the selection rules.
    static bool KeysDiffer(double x, double y);
    // e before f: the first of k0 to k3 that differs decides, then k4.
    static bool ComesBefore(const NodeQueueElem& e, const NodeQueueElem& f);

    // The selection state.
    int64_t GetPlungeCount() const { return plungeCount_; }
    int64_t GetDetourCount() const { return detourCount_; }
    int64_t GetQueueSelections() const { return queueSelections_; }
    int64_t GetPlungeDepthLimit() const { return plungeDepthLimit_; }
    int64_t GetMinimumPlunge() const { return minimumPlunge_; }
    int64_t GetLastSequence() const { return lastSequence_; }
    int64_t GetReferenceSequence() const { return referenceSequence_; }
    // For tests of the stall rule and the scans.
    void SetReference(double bound, int64_t depth, int64_t sequence) {
        referenceBound_ = bound;
        referenceDepth_ = depth;
        referenceSequence_ = sequence;
    }
    void SetLast(double bound, int64_t depth, int64_t sequence) {
        lastBound_ = bound;
        lastDepth_ = depth;
        lastSequence_ = sequence;
    }
    void SetQueueSelections(int64_t n) { queueSelections_ = n; }

private:
    double draw() { return env_.GetRandom().NextDouble(); }
    // 100 max(U - R, 0) / max(|R|, |U|, 1e-6); false without incumbent.
    bool gap(double& out) const;
    double rootValue(int32_t position) const;
    static double solutionValue(const MipSolution& s, int32_t rows, int32_t position);
    template <class T>
    MemStl<T> alloc() {
        return MemStl<T>(&env_.GetMemory()->Manager(), MemModuleMipNodeQueue);
    }

    Env env_;
    int64_t size_ = 0;
    int32_t nodeRule_ = -1;
    int32_t childRule_ = 0;
    TreeWorker* worker_;
    ElemSet elems_;
    Node* subtreeRoot_ = nullptr;
    double referenceBound_;
    int64_t referenceDepth_ = 0;
    int64_t referenceSequence_ = -1;
    int64_t plungeCount_ = 0;
    int64_t detourCount_ = 0;
    int64_t plungeDepthLimit_ = -1;
    int64_t minimumPlunge_ = -1;
    double stallFactor_ = 0.25;
    int64_t lastSequence_ = -1;
    int64_t lastDepth_ = 0;
    double lastBound_;
    double childWeights_[8] = {0.0005, 0.05, 0.1, 0.8, 0.1, 0.8, 0.8, 0.1};
    int64_t queueSelections_ = 0;
    uint64_t insertions_ = 0;
    // Scratch of the key computation.
    MemVector<int32_t> fracVars_;
    MemVector<int32_t> fracLpPositions_;
    MemVector<double> fracParts_;
    MemVector<double> fracWidths_;
    MemVector<double> fracScores_;
    MemVector<double> downMeans_;
    MemVector<double> upMeans_;
};

}  // namespace mipsolver
