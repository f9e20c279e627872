#pragma once

// Stand-in for the tree and node storage until branch and cut builds them:
// in-memory nodes with their branching change and a difference record that
// sets only that change and keeps what is recorded into it in lists. The
// tree worker reads and moves along these nodes exactly as it will along the
// real ones.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/BoundKey.h"

namespace mipsolver {

class Env;
class TreeWorker;

// One bound change of a branching: the worker position, and its key and
// bounds before and after.
struct BranchChange {
    int32_t position = -1;
    uint8_t keyBefore = VnlBndFr;
    double lowerBefore = 0.0;
    double upperBefore = 0.0;
    uint8_t keyAfter = VnlBndFr;
    double lowerAfter = 0.0;
    double upperAfter = 0.0;
};

// The record of one child of a branching, as the branching selection hands
// it to the driver: its branching position and value, the change (or a list
// of changes, the first of which names the position), the direction (1 down,
// 0 up) and the child's estimate.
struct BranchVar {
    int32_t position = -1;
    double value = 0.0;
    BranchChange change;
    std::vector<BranchChange> list;
    int8_t direction = 1;
    double estimate = 0.0;
    // With a difference record: the child's entry applies and undoes it.
    bool withDiff = false;
};

// The further differences of a node against its parent. This stand-in sets
// only the branching change on Apply and Undo and keeps recorded status and
// edge-weight changes in lists.
class NodeDiff {
public:
    struct StatusChange {
        int32_t variable;
        int8_t oldKey;
        int8_t newKey;
    };
    struct WeightChange {
        int32_t position;
        double difference;
    };

    // Brings a worker that enters the node to the node's state: the change
    // (p, key, lower, upper), or each of the count list entries when count is
    // positive, goes into its local bounds.
    void Apply(TreeWorker& worker, int32_t p, uint8_t key, double lower, double upper, int32_t count,
               const int32_t* positions, const uint8_t* keys, const double* lowers, const double* uppers) const;
    // Brings a worker that leaves the node back to the parent's state with the
    // values before the branching, in the same form.
    void Undo(TreeWorker& worker, int32_t p, uint8_t key, double lower, double upper, int32_t count,
              const int32_t* positions, const uint8_t* keys, const double* lowers, const double* uppers) const;

    void RecordStatusChange(int32_t variable, int8_t oldKey, int8_t newKey) {
        statusChanges.push_back({variable, oldKey, newKey});
    }
    void RecordEdgeWeightChange(int32_t position, double difference) {
        weightChanges.push_back({position, difference});
    }

    std::vector<StatusChange> statusChanges;
    std::vector<WeightChange> weightChanges;
};

// What a node stores: its branching (position -1 until set), the change or a
// list of changes, and an optional difference record.
class NodeStorage {
public:
    bool HasDiff() const { return diff != nullptr; }
    // The difference record; Exc 33 when there is none.
    NodeDiff& GetDiff() const;

    int32_t branchIndex = -1;
    double branchValue = 0.0;
    BranchChange change;
    std::vector<BranchChange> list;
    std::unique_ptr<NodeDiff> diff;
};

// A branch-and-bound node of the stand-in tree.
class Node {
public:
    // One bound or type difference a worker recorded at the node.
    struct BoundRecord {
        int32_t position;
        uint8_t oldKey, newKey;
        double oldLower, newLower, oldUpper, newUpper;
        double value;
    };
    struct TypeRecord {
        int32_t position;
        uint8_t oldType, newType;
    };

    Node(Node* parent, int64_t number);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Node* GetParent() const { return parent_; }
    bool IsRoot() const { return parent_ == nullptr; }
    int64_t GetDepth() const { return depth_; }
    int64_t GetNumber() const { return number_; }
    uint8_t GetStatus() const { return status_.load(std::memory_order_acquire); }
    void SetStatus(uint8_t status) { status_.store(status, std::memory_order_release); }
    double GetBound() const { return bound_; }
    void SetBound(double bound) { bound_ = bound; }
    double GetEstimate() const { return estimate_; }
    void SetEstimate(double estimate) { estimate_ = estimate; }
    int32_t GetFractionalCount() const { return fractionalCount_; }
    void SetFractionalCount(int32_t count) { fractionalCount_ = count; }
    int32_t GetSolutionTally() const { return solutionTally_; }
    void SetSolutionTally(int32_t tally) { solutionTally_ = tally; }
    bool IsDownBranch() const { return direction_ == 1; }
    bool IsUpBranch() const { return direction_ == 0; }
    double GetFractionality() const { return fractionality_; }
    void SetFractionality(double f) { fractionality_ = f; }
    // The status is a prune kind (5 to 12); 14 marks an extra root copy.
    bool IsPruned() const { return GetStatus() >= 5 && GetStatus() <= 12; }
    bool IsRootCopy() const { return GetStatus() == 14; }
    void SetDirection(int8_t direction) { direction_ = direction; }

    bool HasStorageRecord() const { return storage_ != nullptr; }
    NodeStorage* GetStorage() const { return storage_.get(); }
    NodeStorage& EnsureStorage();

    // The branching of the node; Exc 33 without storage (and GetBranchBounds
    // also when the storage holds a list).
    int32_t GetBranchIndex() const;
    bool HasBranchList() const;
    double GetBranchValue() const;
    const BranchChange& GetBranchBounds() const;
    const std::vector<BranchChange>& GetBranchBoundList() const;

    // The differences a worker found at the node, kept in lists.
    void RecordBoundChange(const BoundRecord& record) { boundRecords_.push_back(record); }
    void RecordTypeChange(const TypeRecord& record) { typeRecords_.push_back(record); }
    // An LP cut slot that changed its cut (0: empty).
    struct CutSlotRecord {
        int32_t slot;
        uint64_t oldId, newId;
    };
    void RecordLpCutChange(int32_t slot, uint64_t oldId, uint64_t newId) {
        cutSlotRecords_.push_back({slot, oldId, newId});
    }
    const std::vector<CutSlotRecord>& GetLpCutRecords() const { return cutSlotRecords_; }
    // The cuts valid below the node that a worker found at it, and the cuts
    // that entered and left the worker's node LP there.
    struct LocalCut {
        int32_t cutClass;
        int32_t method;
        uint64_t id;
        uint8_t key;
        double lower, upper;
        std::vector<int32_t> indices;
        std::vector<double> values;
    };
    void AddLocalCut(int32_t, int32_t, int32_t cutClass, int32_t method, uint64_t id, uint8_t key, double lower,
                     double upper, int32_t nnz, const int32_t* indices, const double* values) {
        localCuts_.push_back({cutClass, method, id, key, lower, upper, std::vector<int32_t>(indices, indices + nnz),
                              std::vector<double>(values, values + nnz)});
    }
    void RecordCutEntered(int32_t, int32_t, int32_t, uint64_t id) { cutsEntered_.push_back(id); }
    void RecordCutLeft(int32_t, int32_t, int32_t, uint64_t id) { cutsLeft_.push_back(id); }
    const std::vector<LocalCut>& GetLocalCuts() const { return localCuts_; }
    const std::vector<uint64_t>& GetCutsEntered() const { return cutsEntered_; }
    const std::vector<uint64_t>& GetCutsLeft() const { return cutsLeft_; }
    bool HasBoundRecords() const { return hasRecords_; }
    void OpenBoundRecords() { hasRecords_ = true; }
    const std::vector<BoundRecord>& GetBoundRecords() const { return boundRecords_; }
    const std::vector<TypeRecord>& GetTypeRecords() const { return typeRecords_; }

private:
    Node* parent_;
    int64_t depth_;
    int64_t number_;
    std::atomic<uint8_t> status_{0};
    double bound_ = -1.7976931348623157e308;
    double estimate_ = 0.0;
    int32_t fractionalCount_ = 0;
    double fractionality_ = 0.0;
    int32_t solutionTally_ = 0;
    int8_t direction_ = 1;
    std::unique_ptr<NodeStorage> storage_;
    bool hasRecords_ = false;
    std::vector<BoundRecord> boundRecords_;
    std::vector<TypeRecord> typeRecords_;
    std::vector<CutSlotRecord> cutSlotRecords_;
    std::vector<LocalCut> localCuts_;
    std::vector<uint64_t> cutsEntered_;
    std::vector<uint64_t> cutsLeft_;
};

}  // namespace mipsolver
