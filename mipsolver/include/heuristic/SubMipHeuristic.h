#pragma once

#include <cfloat>
#include <cstdint>

#include "heuristic/SubMip.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

class Env;

// The heuristic-table slots and statistics rows of the sub-MIP heuristics.
constexpr int32_t kRinsRootKind = 9;
constexpr int32_t kSinsKind = 10;
constexpr int32_t kRinsNodeKind = 11;
constexpr int32_t kRensKind = 13;

// The per-worker state of a neighbourhood heuristic (RINS in slot 9, RENS in
// slot 13): the worker, its size at creation and the tuning values the last
// run left, and the two neighbourhood builders.
class SubMipHeuristic : public TreeWorkerObject {
public:
    SubMipHeuristic(Env* env, TreeWorker* worker);

    // RINS: fixes the integer columns on which the reference solutions (LP
    // solutions and incumbents) agree, checked by a private propagation
    // over the worker's problem; true when the remaining problem is small
    // enough to be worth a sub-MIP. Changes the arrays in place.
    bool RinsFixings(int32_t kind, SubMipArrays& arrays);
    // RENS: narrows the integer domains of the node LP around the LP values
    // and fixes as many as a private propagation over the node LP allows;
    // true when the restriction is strong enough.
    bool RensFixings(SubMipArrays& arrays);

    Env* env;
    TreeWorker* worker;
    int32_t numRows;
    int32_t numCols;
    double binaryRatio = 0.2;
    double auxRatio = 0.2;
    double columnRatio = 0.5;
    double valueLimit = DBL_MAX;
};

// RINS from the tree worker: kind 9 (root battery) or 11 (after a new
// incumbent). Solves at most one sub-MIP and offers its solutions with
// source 11; 4 when it produced at least one, else 0. A negative ratio keeps
// the stored tuning value; the limits are clamped to the 32-bit parameters.
int32_t RunRins(TreeWorker& worker, int32_t kind, int32_t pass, int32_t budget, double columnRatio,
                double binaryRatio, double auxRatio, double valueLimit, int64_t maxSimIter, int64_t maxNodes,
                int32_t stallLimit);

// RENS at the root while no incumbent exists, once per worker after a
// sub-MIP that ended normally; offers its solutions with source 12 in
// node-LP indexing. 4 when the sub-MIP found at least one, else 0.
int32_t RunRens(TreeWorker& worker, int32_t pass, int32_t budget, double columnRatio, double binaryRatio,
                double auxRatio, double valueLimit, int64_t maxSimIter, int64_t maxNodes, int32_t stallLimit);

// SINS has no search of its own: it saves the propagation's queues and
// finds nothing (0).
int32_t RunSins(TreeWorker& worker, int32_t pass, int32_t budget, int64_t maxSimIter, int64_t maxNodes,
                int32_t stallLimit);

// The sub-MIP's parameters both heuristics set: quiet logging unless the
// worker logs the MIP in detail, no nested sub-MIP heuristics, probing or
// cuts, the cutoff below the incumbent, the remaining time and the limits.
void SetSubMipParameters(TreeWorker& worker, Mip& sub, bool rins, int64_t maxSimIter, int64_t maxNodes,
                         int32_t stallLimit);

// Whether a sub-MIP's return code lets its solutions and statistics count.
bool IsAcceptedSubMipCode(int32_t code);

// The worker's sub-MIP heuristic object in heuristic slot `slot`, made on
// first use, with the ratios and value limit the caller gives (a negative
// one keeps the object's own).
SubMipHeuristic& TunedSubMipHeuristic(TreeWorker& worker, int32_t slot, double columnRatio, double binaryRatio,
                                      double auxRatio, double valueLimit);

}  // namespace mipsolver
