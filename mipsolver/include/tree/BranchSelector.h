#pragma once

// Stand-in for the branching selection of the tree worker until the
// branching subsystem builds it: it branches on the most fractional
// candidate (largest distance to the nearest integer, the lowest position
// on ties) into a down and an up child, asks the branch-decision callback
// first, scores a column by its own branch weight, runs no strong branching
// and drops the implications it is told.

#include <cstdint>
#include <vector>

#include "memmanager/MemStl.h"
#include "tree/Node.h"

namespace mipsolver {

class TreeWorker;

// The record the branch-decision callback receives: kind 39, a reply the
// callback may set, the worker's information tables, environment, the
// worker and the selector.
struct BranchDecisionInfo {
    int32_t kind = 39;
    int32_t zero[3] = {0, 0, 0};
    int32_t reply = 0;
    void* intInfo = nullptr;
    void* dbInfo = nullptr;
    void* env = nullptr;
    void* unused = nullptr;
    void* worker = nullptr;
    void* selector = nullptr;
    int32_t zeros[7] = {0, 0, 0, 0, 0, 0, 0};
};

class BranchSelector {
public:
    // Result codes of a selection.
    enum : int32_t {
        BranchDecided = 0,
        BranchStop = 1,
        BranchBoundsChanged = 5,
    };

    explicit BranchSelector(TreeWorker* worker) : worker_(worker) {}

    // Empties the candidate list and the children.
    void Reset() { children_.clear(); }
    // Chooses how to branch the current node among the fractional positions
    // (worker positions): a rule above 5 is an internal error; the children
    // are left for GetChild.
    int32_t SelectBranch(int32_t rule, const MemVector<int32_t>& fracPositions, const MemVector<double>& fracParts,
                         const MemVector<double>& fracWidths, const MemVector<double>& fracScores,
                         bool allowEarlyResolve, bool noExtraWork, int32_t passes, int32_t heuristicArgument);
    int32_t GetNumChildren() const { return static_cast<int32_t>(children_.size()); }
    const BranchVar& GetChild(int32_t i) const { return children_[static_cast<size_t>(i)]; }
    int64_t GetIterationTotal() const { return 0; }
    // The down and up scores of a position: its column's branch weight.
    double ColumnDownScore(int32_t variant, int32_t position, double weight) const;
    double ColumnUpScore(int32_t variant, int32_t position, double weight) const;
    void AddStrongBranchImplication(int32_t, bool, int32_t, double, double, double) {}

private:
    TreeWorker* worker_;
    std::vector<BranchVar> children_;
};

}  // namespace mipsolver
