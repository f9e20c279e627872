#pragma once

// A node of the branch-and-bound tree: its place in the tree (parent, the
// ordered list of its children, depth, sequence number), its life-cycle
// status, the values node selection reads (bound, fractionality, visits and
// the statistics of the subtree below it) and its storage record, which holds
// how the node was branched and what it changed against its parent.

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/BoundKey.h"
#include "tools/IntrusiveList.h"
#include "tree/NodeDiff.h"
#include "tree/NodeStorage.h"

namespace mipsolver {

class Env;

// The status byte of a node. 13 is not used; 5 to 12 are the prune statuses;
// Process and FakeRoot are the busy ones.
enum VnlNodeType : uint8_t {
    VnlNodeTypeProcess = 0,
    VnlNodeTypeFork = 1,
    VnlNodeTypeLeaf = 2,
    VnlNodeTypeNumerical = 3,
    VnlNodeTypeDelay = 4,
    VnlNodeTypePrune = 5,
    VnlNodeTypePruneInf = 6,
    VnlNodeTypePruneInfDomain = 7,
    VnlNodeTypePruneInfCuts = 8,
    VnlNodeTypePruneCutOff = 9,
    VnlNodeTypePruneBound = 10,
    VnlNodeTypePruneInt = 11,
    VnlNodeTypePruneRedCost = 12,
    VnlNodeTypeFakeRoot = 14,
};

inline bool IsPruneStatus(uint8_t s) { return s >= VnlNodeTypePrune && s <= VnlNodeTypePruneRedCost; }
inline bool IsBusyStatus(uint8_t s) { return s == VnlNodeTypeProcess || s == VnlNodeTypeFakeRoot; }

// One child of a branching decision, as branching hands it to the driver:
// the branching position and its value in the node's LP solution, the change
// (or a list of changes, for a child that moves several variables at once),
// the objective bound branching gives the child (`estimate`) and the
// direction (1 down, 0 up). A value type: copying duplicates the list, moving
// transfers it. The getters of the single form fail on a list child and the
// list getter on a single one (VnlRetPosBug).
struct BranchVar {
    BranchVar() = default;
    BranchVar(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
              double newLower, double newUpper, double childBound, uint8_t direction);
    BranchVar(int32_t index, double value, int32_t n, const int32_t* indices, const double* values,
              const uint8_t* oldKeys, const double* oldLowers, const double* oldUppers, const uint8_t* newKeys,
              const double* newLowers, const double* newUppers, double childBound, uint8_t direction);

    void SetSingle(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                   double newLower, double newUpper, double childBound, uint8_t direction);
    // The entries' values are not kept: a list entry names a position and
    // its bounds.
    void SetList(int32_t n, const int32_t* indices, const double* values, const uint8_t* oldKeys,
                 const double* oldLowers, const double* oldUppers, const uint8_t* newKeys, const double* newLowers,
                 const double* newUppers);

    bool HasList() const { return !list.empty(); }
    int32_t GetIndex() const { return position; }
    double GetValue() const { return value; }
    double GetChildBound() const { return estimate; }
    uint8_t GetDirection() const { return static_cast<uint8_t>(direction); }
    uint8_t GetOldKey() const { return single().keyBefore; }
    double GetOldLower() const { return single().lowerBefore; }
    double GetOldUpper() const { return single().upperBefore; }
    uint8_t GetNewKey() const { return single().keyAfter; }
    double GetNewLower() const { return single().lowerAfter; }
    double GetNewUpper() const { return single().upperAfter; }
    // The list's entries; VnlRetPosBug without a list.
    const std::vector<BranchChange>& GetList() const;

    int32_t position = -1;
    double value = 0.0;
    BranchChange change;
    std::vector<BranchChange> list;
    int8_t direction = 1;
    double estimate = 0.0;
    // With a difference record: the child is made with an empty one, so
    // that a worker entering it applies it.
    bool withDiff = false;

private:
    const BranchChange& single() const;
};

// A tree node. The tree allocates, links and frees nodes (Init, Release);
// the sibling hook links a node into its parent's child list. A node owns its
// storage record and nothing else: the tree frees its children.
class Node : public ListHook {
public:
    // At most this many children attach to a node in its life.
    static constexpr int32_t kMaxChildren = 127;
    // Two bounds within this distance count as equal in the child searches.
    static constexpr double kBoundTie = 0.001;

    // An empty record; Init makes it a node.
    Node() = default;
    // A Leaf node below parent that is not linked into the parent's list,
    // without environment (so without storage record).
    Node(Node* parent, int64_t number);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Initialises an allocated record and links it below parent, if given.
    // VnlRetPosBug when the parent lists 128 children already.
    static Node* Init(Node* node, Env* env, int64_t sequence, uint8_t status, Node* parent, double bound,
                      uint8_t direction);
    // Appends child to parent's list; VnlRetPosBug when the child is linked
    // or when the parent's created-children count would pass 127 (the child
    // then stays linked and counted).
    static void AddChild(Node* parent, Node* child);
    // Takes the node out of its parent's list (VnlRetPosBug when it is not
    // linked); the parent pointer stays with keepParent.
    static void Unlink(Node* node, bool keepParent);
    // Frees the storage record and detaches the children; VnlRetPosBug when
    // the node is still linked into a list.
    static void Release(Node* node);

    // Status.
    uint8_t GetStatus() const { return status_.load(); }
    void SetStatus(uint8_t status) { status_.exchange(status); }
    bool IsPruned() const { return IsPruneStatus(GetStatus()); }
    bool IsFakeRoot() const { return GetStatus() == VnlNodeTypeFakeRoot; }
    bool IsBusy() const { return IsBusyStatus(GetStatus()); }
    bool IsFork() const { return GetStatus() == VnlNodeTypeFork; }
    bool IsHeld() const {
        const uint8_t s = GetStatus();
        return s == VnlNodeTypeNumerical || s == VnlNodeTypeDelay;
    }
    bool IsRoot() const { return parent_ == nullptr; }

    // Tree shape.
    Env* GetEnv() const { return env_; }
    Node* GetParent() const { return parent_; }
    int64_t GetDepth() const { return depth_; }
    int64_t GetNumber() const { return sequence_; }
    int64_t GetSequence() const { return sequence_; }
    bool HasNoChildren() const { return numChildren_ == 0; }
    int32_t GetNumChildren() const { return static_cast<int32_t>(numChildren_); }
    const IntrusiveList<Node>& GetChildren() const { return children_; }
    // VnlRetPosBug without children.
    Node* GetLastChild() const;
    // The parent's child list; VnlRetPosBug without parent.
    const IntrusiveList<Node>& GetSiblings() const;
    int32_t GetNumSiblings() const { return parent_ ? parent_->GetNumChildren() - 1 : 0; }
    int8_t GetNumCreatedChildren() const { return createdChildren_; }
    uint8_t GetDirection() const { return direction_; }
    bool IsUpChild() const { return direction_ == 0; }
    bool IsDownBranch() const { return direction_ == 1; }
    bool IsUpBranch() const { return direction_ == 0; }
    bool IsRootCopy() const { return IsFakeRoot(); }
    void SetDirection(int8_t direction) { direction_ = static_cast<uint8_t>(direction); }
    bool HasSmallerSequence(const Node& other) const { return sequence_ < other.sequence_; }

    // Values.
    double GetBound() const { return bound_; }
    void SetBound(double bound) { bound_ = bound; }
    double GetReducedCostCutoff() const { return reducedCostCutoff_; }
    void SetReducedCostCutoff(double value) { reducedCostCutoff_ = value; }
    // The node loop's names for the reduced-cost cutoff and the sum of
    // fractionality.
    double GetEstimate() const { return reducedCostCutoff_; }
    void SetEstimate(double value) { reducedCostCutoff_ = value; }
    double GetFractionality() const { return sumFractionality_; }
    void SetFractionality(double sum) { sumFractionality_ = sum; }
    double GetSubtreeScore() const { return subtreeScore_; }
    void SetSubtreeScore(double score) { subtreeScore_ = score; }
    int32_t GetNumFractional() const { return numFractional_; }
    void SetNumFractional(int32_t n) { numFractional_ = n; }
    int32_t GetFractionalCount() const { return numFractional_; }
    void SetFractionalCount(int32_t n) { numFractional_ = n; }
    double GetSumFractionality() const { return sumFractionality_; }
    void SetSumFractionality(double sum) { sumFractionality_ = sum; }
    int32_t GetSolutionTally() const { return solutionTally_; }
    void SetSolutionTally(int32_t tally) { solutionTally_ = tally; }
    int64_t GetNumVisits() const { return visits_; }
    int64_t GetSubtreeSize() const { return subtreeSize_; }
    int64_t GetSubtreeHeight() const { return subtreeHeight_; }
    int64_t GetSubtreeLeaves() const { return subtreeLeaves_; }

    // Searches over the children (candidates: neither busy nor pruned; open
    // leaves: candidates without children) by bound, then by fewer
    // fractional variables among bounds within kBoundTie.
    Node* GetBestChild() const;
    Node* GetBestOpenLeafChild() const;
    int32_t CountOpenLeafChildren() const;
    // Over the parent's children other than this node.
    Node* GetBestOpenSibling() const;
    int32_t CountOpenSiblings() const;
    // The descent step of adaptive node selection: the candidate child with
    // the smallest weighted score.
    Node* SelectChildByScore(double a, int32_t m, double w1, double w2, double w3, double w4, double w5,
                             bool useBound) const;
    void UpdateSubtreeStats();
    void AddVisit() {
        if (!IsBusy()) ++visits_;
    }

    // The storage record and its forwards. "Required" reads raise
    // VnlRetPosBug without the record; the Set* calls create it, and the
    // difference-record calls create it and its difference record.
    bool HasStorage() const { return storage_ != nullptr; }
    bool HasStorageRecord() const { return storage_ != nullptr; }
    NodeStorage* GetStorage() const { return storage_; }
    NodeStorage& EnsureStorage();
    bool HasDiff() const { return storage_ && storage_->HasDiff(); }
    int32_t GetBranchIndex() const { return required().GetIndex(); }
    double GetBranchValue() const { return required().GetValue(); }
    void GetBranchBounds(uint8_t& oldKey, double& oldLower, double& oldUpper, uint8_t& newKey, double& newLower,
                         double& newUpper) const;
    // The single change as one record with the branching position.
    const BranchChange& GetBranchBounds() const;
    // The list's entries as records (empty for a single change).
    const BranchChangeList& GetBranchBoundList() const { return required().list; }
    bool HasBranchList() const { return required().HasList(); }
    const BranchVarList& GetBranchList() const { return required().GetList(); }
    bool IsBranchFixing() const;
    NodeDiff& GetDiff() const { return required().GetDiff(); }
    void CompressDiff(int32_t rows, int32_t columns);
    NodeDiff& CreateDiff(int32_t rows, int32_t columns);
    void AddCutSlot(int32_t rows, int32_t columns, int32_t slot, uint64_t oldId, uint64_t newId);
    void AddCutDeactivated(int32_t rows, int32_t columns, int32_t kind, uint64_t id);
    void AddCutActivated(int32_t rows, int32_t columns, int32_t kind, uint64_t id);
    bool AddCut(int32_t rows, int32_t columns, int32_t kind, int32_t cutMethod, uint64_t id, uint8_t sense,
                double lower, double upper, int32_t nnz, const int32_t* indices, const double* values);
    void SetBranchSingle(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper,
                         uint8_t newKey, double newLower, double newUpper);
    void SetBranchIndexValue(int32_t index, double value);
    void SetBranchList(int32_t n, const int32_t* indices, const double* values, const uint8_t* oldKeys,
                       const double* oldLowers, const double* oldUppers, const uint8_t* newKeys,
                       const double* newLowers, const double* newUppers);

private:
    const NodeStorage& required() const;
    void freeStorage();
    // The best candidate of a list by bound and fractional count; skip is
    // left out.
    static Node* bestOf(const IntrusiveList<Node>& list, bool leavesOnly, const Node* skip);

    std::atomic<uint8_t> status_{VnlNodeTypeLeaf};
    int8_t createdChildren_ = 0;
    uint8_t direction_ = 1;
    int32_t numFractional_ = 0;
    Env* env_ = nullptr;
    int64_t sequence_ = 0;
    int64_t depth_ = 0;
    Node* parent_ = nullptr;
    IntrusiveList<Node> children_;
    int64_t numChildren_ = 0;
    double bound_ = 1.7976931348623157e308;
    double reducedCostCutoff_ = 1.7976931348623157e308;
    double sumFractionality_ = 0.0;
    int32_t solutionTally_ = 0;
    int64_t visits_ = 0;
    double subtreeScore_ = 1.7976931348623157e308;
    NodeStorage* storage_ = nullptr;
    int64_t subtreeSize_ = 0;
    int64_t subtreeHeight_ = 0;
    int64_t subtreeLeaves_ = 0;
};

}  // namespace mipsolver
