// The records of strong branching within one selection: the trials and their
// outcomes, what they mean once the incumbent improves, the pseudocosts and
// branch logs they teach, and the look-ahead bound of a candidate's children
// computed from stored dual solutions and Farkas rays without any LP.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "branchselect/BranchSelector.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Codes that settle a child. ApplyStrongBranchResults writes 8 once a trial value reaches the
// cutoff, and it pairs a 1 on one side with a fresh 8 on the other to close the whole node.
bool isDone(int32_t outcome) { return outcome == 1 || outcome == 6 || outcome == 8; }

// The key decides whether the bound exists. Without one the stored number is not read and -DBL_MAX
// stands for none, which the look-ahead tests before multiplying by it.
double lowerOf(const RowColData& d, int32_t k) {
    const uint8_t key = d.GetBoundKeys()[k];
    return HasLowerBound(key) ? d.GetLowerBounds()[k] : -DBL_MAX;
}

double upperOf(const RowColData& d, int32_t k) {
    const uint8_t key = d.GetBoundKeys()[k];
    return HasUpperBound(key) ? d.GetUpperBounds()[k] : DBL_MAX;
}

}  // namespace

// Moves the upper bound to the down child's value and charges the negative reduced cost for the
// distance. With o = 10, r = -2, x = 3.5 and upper = 5 the child's bound is 3, so the result is 10
// - 6 + 10 = 14. A reduced cost that is positive or within tolDual of zero leaves o unchanged.
double DualChildBoundDown(double o, double r, double x, double upper, double tolInt, double tolDual) {
    if (!(r < 0.0 && std::fabs(r) > tolDual)) return o;
    // Taking tolInt off before rounding up makes a value just above an integer count as that
    // integer: with tolInt = 1e-6, x = 3.0000001 gives 2, while x = 3.5 gives 3.
    double d = o + r * std::ceil(x - 1.0 - tolInt);
    if (upper < DBL_MAX) d -= r * upper;
    return d;
}

// The mirror case, for a positive reduced cost and the lower bound: o = 10, r = 2, x = 3.5 and
// lower = 1 give 10 + 2 * 4 - 2 * 1 = 16.
double DualChildBoundUp(double o, double r, double x, double lower, double tolInt, double tolDual) {
    if (!(r > 0.0 && std::fabs(r) > tolDual)) return o;
    double u = o + r * std::floor(x + 1.0 + tolInt);
    if (lower > -DBL_MAX) u -= r * lower;
    return u;
}

// Raises total and exactly one of eight counters. A change is "fixed or new" if the variable ends
// up fixed or had no bound on that side before; otherwise an existing bound was tightened. The
// caller must therefore read keyBefore before it changes the bound.
void StrongBoundCounts::Count(bool row, bool lowerSide, uint8_t keyBefore, uint8_t keyAfter) {
    ++total;
    const bool fixedOrNew = keyAfter == VnlBndFx || (lowerSide ? !HasLowerBound(keyBefore) : !HasUpperBound(keyBefore));
    int64_t& c = row ? (lowerSide ? (fixedOrNew ? rowLowerFixedOrNew : rowLowerTightened)
                                  : (fixedOrNew ? rowUpperFixedOrNew : rowUpperTightened))
                     : (lowerSide ? (fixedOrNew ? colLowerFixedOrNew : colLowerTightened)
                                  : (fixedOrNew ? colUpperFixedOrNew : colUpperTightened));
    ++c;
}

// Opens the record that SetStrongBranchResult then fills. That method writes to the last element,
// so each result must be set before the next record is opened, and it throws if none exists.
void BranchSelector::OpenStrongBranchElem(int32_t position) {
    StrongBranchElem e;
    e.position = position;
    elems_.push_back(e);
}

void BranchSelector::SetStrongBranchResult(double frac, int32_t downOutcome, double downValue, double downGain,
                                           double downSecondary, int32_t upOutcome, double upValue, double upGain,
                                           double upSecondary) {
    if (elems_.empty()) ThrowInternalError();
    StrongBranchElem& e = elems_.back();
    e.frac = frac;
    e.downOutcome = downOutcome;
    e.downValue = downValue;
    e.downGain = downGain;
    e.downSecondary = downSecondary;
    e.upOutcome = upOutcome;
    e.upValue = upValue;
    e.upGain = upGain;
    e.upSecondary = upSecondary;
}

// The six arrays run in parallel, with index k the same trial in all of them, so they must grow
// together.
void BranchSelector::AddTrial(int32_t position, double value, int32_t downOutcome, int32_t upOutcome,
                              double downValue, double upValue) {
    trialPositions_.push_back(position);
    trialValues_.push_back(value);
    trialDownOutcomes_.push_back(downOutcome);
    trialUpOutcomes_.push_back(upOutcome);
    trialDownValues_.push_back(downValue);
    trialUpValues_.push_back(upValue);
}

// Re-reads the stored trials against the current cutoff, without solving anything again. A trial
// is acted on only if one of its sides becomes settled in this call; the bounds are then tightened
// away from settled sides. Returns BranchSolved as soon as one trial closes the node, leaving
// later trials unvisited, and 0 otherwise.
int32_t BranchSelector::ApplyStrongBranchResults(int32_t& chosen, StrongBoundCounts& counts) {
    TreeWorker& w = *worker_;
    const double cutoff = w.GetDbCounter(TreeWorker::DbCutoff);
    const double tol = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const int32_t m = w.GetNumRows();
    for (size_t k = 0; k < trialPositions_.size(); ++k) {
        const int32_t p = trialPositions_[k];
        const double v = trialValues_[k];
        // References, so that a new 8 is stored in the trial and a later call does not take the
        // same side for newly settled.
        int32_t& B = trialDownOutcomes_[k];
        int32_t& U = trialUpOutcomes_[k];
        bool downNow = false, upNow = false;
        // For example, with a cutoff of 100 a down value of 120 stored under code 5 turns into 8;
        // a value of 95 stays as it is.
        if ((B == 5 || B == 9) && cutoff <= trialDownValues_[k]) {
            B = 8;
            downNow = true;
        }
        if ((U == 5 || U == 9) && cutoff <= trialUpValues_[k]) {
            U = 8;
            upNow = true;
        }
        if (!downNow && !upNow) continue;
        // The chosen candidate now has a settled side, so the choice is dropped and the caller
        // sees -1.
        if (chosen == p) chosen = -1;
        if ((B == 1 && upNow) || (U == 1 && downNow)) {
            Node* node = w.GetCurrentNode();
            const double b0 = node ? node->GetBound() : -DBL_MAX;
            const double integral = B == 1 ? trialDownValues_[k] : trialUpValues_[k];
            // The maximum keeps the node's bound from ever falling: 90 before, a side value of 120
            // and a cutoff of 100 give 120.
            if (node) node->SetBound(std::max({b0, integral, cutoff}));
            return BranchSolved;
        }
        // This also holds for a side settled before this call, so its tightening is tried again
        // when only the other side is new.
        if (isDone(B)) {
            uint8_t before, after;
            double lower, upper;
            w.GetLocalBound(p, before, lower, upper);
            // With the down side settled only values above v remain: v = 3.4 raises the lower
            // bound to 4. A settled up side lowers the upper bound to 3. The tolerance keeps v =
            // 4.0000000001 from being rounded up to 5.
            double value = std::ceil(v - tol);
            if (w.TightenLocalLower(p, value, w.IsAtRoot(), true, true, true)) {
                w.GetLocalBound(p, after, lower, upper);
                counts.Count(p < m, true, before, after);
            }
        }
        if (isDone(U)) {
            uint8_t before, after;
            double lower, upper;
            w.GetLocalBound(p, before, lower, upper);
            double value = std::floor(v + tol);
            if (w.TightenLocalUpper(p, value, w.IsAtRoot(), true, true, true)) {
                w.GetLocalBound(p, after, lower, upper);
                counts.Count(p < m, false, before, after);
            }
        }
    }
    return 0;
}

void BranchSelector::LearnPseudoCostsFromStrongBranching() {
    TreeWorker& w = *worker_;
    for (const StrongBranchElem& e : elems_) {
        if (e.position < 0) continue;
        // A side whose value is still plus or minus DBL_MAX carries no finite gain and would spoil
        // the averages. The sides are tested separately, so one can teach while the other is
        // skipped.
        if (e.downValue != -DBL_MAX && e.downValue != DBL_MAX)
            w.RecordPseudoCostDown(e.position, e.downGain, e.downSecondary, e.frac, true, true);
        // The up side gets the rest of the unit step: frac = 0.3 is passed as 0.3 for down and 0.7
        // for up.
        if (e.upValue != -DBL_MAX && e.upValue != DBL_MAX)
            w.RecordPseudoCostUp(e.position, e.upGain, e.upSecondary, 1.0 - e.frac, true, true);
    }
}

void BranchSelector::LogBranchDown(int32_t position, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
    worker_->RecordBranchLogDown(position, 1, v1, v2, v3, v4, true, true);
}

void BranchSelector::LogBranchUp(int32_t position, int32_t v1, int32_t v2, int32_t v3, int32_t v4) {
    worker_->RecordBranchLogUp(position, 1, v1, v2, v3, v4, true, true);
}

// Gathers the usable dual vectors from the pool and hands them to LookAheadBound. Returns 0 with
// the outputs untouched if there are none.
int32_t BranchSelector::DualLookAheadBound(int32_t position, double& newLower, double& newUpper, double& downBound,
                                           double& upBound, const MemVector<int32_t>& candidates,
                                           const MipSolutionPool& pool, int32_t solutionLimit, int32_t nodeLimit,
                                           double cutoff, const RowColData& rowBounds, const RowColData& colBounds,
                                           bool recompute, bool noOffset) {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows(), n = w.GetNumCols();
    LookAheadDuals duals[10];
    // The 10 is the size of duals. An entry skipped below is not replaced by a later one, so fewer
    // than k may be used.
    const int32_t k = std::min({solutionLimit, pool.GetNumSolutions(), 10});
    int32_t count = 0;
    for (int32_t i = 0; i < k; ++i) {
        const MipSolution* s = pool.GetSolution(i);
        if (!s || s->GetKind() == MipSolution::PrimalOnly || s->GetNumRows() < m || s->GetNumCols() < n) continue;
        LookAheadDuals& d = duals[count++];
        // Recomputing prices the stored duals against the bounds passed in; otherwise the pool's
        // objective is taken as it stands. noOffset matters only when recomputing.
        d.objective = recompute ? s->DualObjective(m, n, rowBounds, colBounds, noOffset ? 0.0 : w.GetObjOffset())
                                : pool.GetObjective(i);
        // Only pointers are kept, so the pool's solutions must stay in place until the look-ahead
        // returns.
        d.rowDuals = s->GetYsConst();
        d.reducedCosts = s->GetRcConst();
    }
    if (count == 0) return 0;
    const MipSolution& node = w.GetNodeSolution();
    // The look-ahead reads node values by position: rows first.
    MemVector<double>& values = lookAheadValues_;
    values.resize(static_cast<size_t>(m + n));
    std::copy(node.GetXsConst(), node.GetXsConst() + m, values.begin());
    std::copy(node.GetXxConst(), node.GetXxConst() + n, values.begin() + m);
    return LookAheadBound(position, m, n, values.data(), newLower, newUpper, downBound, upBound, candidates.data(),
                          static_cast<int32_t>(candidates.size()), duals, count, nodeLimit, cutoff, rowBounds,
                          colBounds);
}

// Grows a small tree best bound first, rating each child from the duals alone, then folds the
// bounds back up to the two children of position. If one of them is cut off, the opposite bound
// can be tightened and 5 is returned.
int32_t BranchSelector::LookAheadBound(int32_t position, int32_t m, int32_t n, const double* values,
                                       double& newLower, double& newUpper, double& downBound, double& upBound,
                                       const int32_t* candidates, int32_t numCandidates,
                                       const LookAheadDuals* duals, int32_t numDuals, int32_t nodeLimit,
                                       double cutoff, const RowColData& rowBounds, const RowColData& colBounds) {
    const int32_t total = m + n;
    if (total < 3 || nodeLimit < 3) return 0;
    nodeLimit = std::min(nodeLimit, total);
    // A missing dual array reads as zero, which adds no gain for the branching.
    const auto dualOf = [&](const LookAheadDuals& d, int32_t q) {
        return q < m ? (d.rowDuals ? d.rowDuals[q] : 0.0) : (d.reducedCosts ? d.reducedCosts[q - m] : 0.0);
    };
    const auto lowerOfPos = [&](int32_t q) { return q < m ? lowerOf(rowBounds, q) : lowerOf(colBounds, q - m); };
    const auto upperOfPos = [&](int32_t q) { return q < m ? upperOf(rowBounds, q) : upperOf(colBounds, q - m); };
    // A bound within 1e-6 of the cutoff already counts as cut off.
    const double limit = cutoff - 1e-6;
    // Bound of a child of branching q from the parent bound w; +DBL_MAX when
    // the child is cut off.
    const auto childBound = [&](int32_t q, double w, bool down) {
        const double xq = values[q];
        double bound = w;
        for (int32_t i = 0; i < numDuals; ++i) {
            const double o = duals[i].objective;
            const double r = dualOf(duals[i], q);
            double b = o;
            if (down && r < -1e-6) {
                b = o + r * std::ceil(xq - 1.0 - 1e-6);
                const double uq = upperOfPos(q);
                if (uq < DBL_MAX) b -= r * uq;
            } else if (!down && r > 1e-6) {
                b = o + r * std::floor(xq + 1.0 + 1e-6);
                const double lq = lowerOfPos(q);
                if (lq > -DBL_MAX) b -= r * lq;
            }
            // Starting from the parent's bound and taking the maximum means a child is never rated
            // below its parent. Gains of several branchings on a path are not added up, because
            // each is measured from the original bounds.
            bound = std::max(bound, b);
        }
        return bound < limit ? bound : DBL_MAX;
    };
    // Nodes in heap numbering: the children of v are 2v + 1 and 2v + 2.
    // Only the nodes created are kept, in fixed arrays (the node limit is
    // bounded), the open ones in a min-heap by bound.
    struct LookNode {
        int64_t id;
        double bound;
        int32_t variable;
    };
    constexpr int32_t kMaxNodes = 128;
    // Each round adds two nodes and counter runs one ahead of numNodes, so the cap of 124 keeps
    // every fixed array within its 128 slots.
    nodeLimit = std::min(nodeLimit, kMaxNodes - 4);
    LookNode nodes[kMaxNodes];
    int32_t numNodes = 0;
    std::pair<double, int64_t> heap[kMaxNodes];
    int32_t heapSize = 0;
    const auto later = [](const std::pair<double, int64_t>& a, const std::pair<double, int64_t>& b) { return a > b; };
    const auto find = [&](int64_t id) -> LookNode* {
        for (int32_t i = 0; i < numNodes; ++i)
            if (nodes[i].id == id) return &nodes[i];
        return nullptr;
    };
    const auto record = [&](int64_t id, double bound) {
        nodes[numNodes++] = {id, bound, -1};
        // A cut-off child is recorded, since the fold needs it, but stays out of the heap and is
        // never expanded.
        if (bound < DBL_MAX) {
            heap[heapSize++] = {bound, id};
            std::push_heap(heap, heap + heapSize, later);
        }
    };
    nodes[numNodes++] = {0, -DBL_MAX, position};
    record(1, childBound(position, -DBL_MAX, true));
    record(2, childBound(position, -DBL_MAX, false));
    if (heapSize == 0) return 0;
    int32_t counter = 4;
    int32_t marked[kMaxNodes];
    while (heapSize > 0 && counter < nodeLimit) {
        std::pop_heap(heap, heap + heapSize, later);
        // Copied out because the record calls below may overwrite this heap slot. Equal bounds are
        // taken in order of the smaller id.
        const auto [wb, v] = heap[--heapSize];
        int32_t numMarked = 0;
        // Collects the variables branched on above v. For v = 5 it visits nodes 2 and 0.
        for (int64_t a = v; a > 0;) {
            a = (a - 1) / 2;
            marked[numMarked++] = find(a)->variable;
        }
        int32_t variable = -1;
        // Takes the first candidate not yet used on this path, so the caller's order is the
        // priority. If none is left, the node stays a leaf with its own bound.
        for (int32_t i = 0; i < numCandidates && variable < 0; ++i)
            if (std::find(marked, marked + numMarked, candidates[i]) == marked + numMarked) variable = candidates[i];
        if (variable < 0) continue;
        find(v)->variable = variable;
        // Ids must stay below total, which also limits the depth.
        if (2 * v + 2 >= total) continue;
        record(2 * v + 1, childBound(variable, wb, true));
        record(2 * v + 2, childBound(variable, wb, false));
        counter += 2;
    }
    // Bottom up: a node with both children recorded takes their combination.
    std::sort(nodes, nodes + numNodes, [](const LookNode& a, const LookNode& b) { return a.id > b.id; });
    for (int32_t i = 0; i < numNodes; ++i) {
        LookNode& v = nodes[i];
        const LookNode* d = find(2 * v.id + 1);
        const LookNode* u = find(2 * v.id + 2);
        if (!d || !u) continue;
        // The weaker open child decides: 12 and 15 give 12, and 12 beside a cut-off child gives
        // 12. Only two cut-off children close the node.
        if (d->bound < DBL_MAX && u->bound < DBL_MAX)
            v.bound = std::min(d->bound, u->bound);
        else if (d->bound < DBL_MAX)
            v.bound = d->bound < limit ? d->bound : DBL_MAX;
        else if (u->bound < DBL_MAX)
            v.bound = u->bound < limit ? u->bound : DBL_MAX;
        else
            v.bound = DBL_MAX;
    }
    downBound = find(1)->bound;
    upBound = find(2)->bound;
    const double x = values[position];
    int32_t result = 0;
    // A closed down child at x = 3.4 gives newLower = 4, a closed up child newUpper = 3. Each
    // output is written only in its case, so the caller must check which of downBound and upBound
    // is DBL_MAX.
    if (downBound == DBL_MAX) {
        newLower = std::floor(x + 1.0 + 1e-6);
        result = 5;
    }
    if (upBound == DBL_MAX) {
        newUpper = std::ceil(x - 1.0 - 1e-6);
        result = 5;
    }
    return result;
}

}  // namespace mipsolver
