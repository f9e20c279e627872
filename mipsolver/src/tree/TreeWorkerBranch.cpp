// Branching from the node loop, and what the branching statistics learn from
// the outcome of every node: pseudocosts, inferences and branch logs, each
// recorded into the worker's own copy and its working copy, and passed up the
// path with decaying weights.
#include <algorithm>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Observations passed up the path stop once their weight has halved this
// often.
constexpr double kWalkEnd = 1e12;

// The fraction an integer branch takes away on each side: 3.7 gives 0.7 for the down branch and
// 0.3 for the up branch. An integral value gives 0 for down, so the users of this result put a
// floor of 1e-6 under it before dividing.
double branchDistance(double x, bool down) {
    const double f = std::fabs(x - std::trunc(x));
    return down ? f : 1.0 - f;
}

int32_t toInt(double v) { return static_cast<int32_t>(v); }

}  // namespace

// Wraps the branching selection with clock, log and iteration count. The decision itself is made
// by SelectBranch, and its code is returned unchanged.
int32_t TreeWorker::Branch(const MemVector<int32_t>& vars, const MemVector<double>& parts,
                           const MemVector<double>& widths, const MemVector<double>& scores, double,
                           int64_t& iterations, int32_t, int32_t, int32_t, int32_t, bool propagateInBranching,
                           bool stop, int32_t branchCalls, int32_t heuristicArgument) {
    StartClock(ClockBranching);
    // Runs before the selection, so SelectBranch starts after the tables have been brought up to
    // date.
    UpdateInfoTables();
    const int32_t rule = intParams.Value(VnlPrmIntMipBranchSelect);
    if (rule < 0 || rule > 5) ThrowInternalError();
    // The total runs on across calls. Taking it before and after the selection makes iterations
    // the share of this call alone: 500 before and 620 after give 120.
    const int64_t start = branching.GetIterationTotal();
    // The messages are limited to the real root at a high log level. The null test comes first
    // because there may be no current node.
    const bool talk = currentNode && currentNode->IsRoot() && !currentNode->IsRootCopy() &&
                      intParams.Value(VnlPrmIntMipLogLevel) > 8;
    if (talk) env.Log(1, 11) << "Starting time consuming branching at root\n" << std::flush;
    const int32_t code = branching.SelectBranch(rule, vars, parts, widths, scores, propagateInBranching, stop,
                                                branchCalls, heuristicArgument);
    if (talk)
        env.Log(1, 11) << (code == 5 ? "Completed branching at root, doing more work on root."
                                     : "Completed branching at root.")
                       << '\n'
                       << std::flush;
    iterations = branching.GetIterationTotal() - start;
    StopClock(ClockBranching);
    return code;
}

// ---- Saved LP state ------------------------------------------------------------------

void TreeWorker::SaveLpState(bool withLu, bool keepSavedLu) {
    // Keeps the LP solution, the factors, the edge weights and the start flags for a later
    // RestoreLpState. With withLu off and keepSavedLu on, the factors saved earlier and the flags
    // savedLuValid and savedLpValid stay as they were; with both off, the two flags are cleared.
    luIsRestoredCopy = false;
    savedLpSolution.CopyFrom(lpSolution, false);
    if (withLu) {
        savedLu.CopyFrom(lu);
        savedLuValid = luStartValid;
    } else if (!keepSavedLu) {
        savedLuValid = false;
    }
    savedPrimalValid = primalStartValid;
    savedDualValid = dualStartValid;
    const int32_t rows = numLpRows + numLpCuts;
    const int32_t* head = lpSolution.IsDefined() ? lpSolution.GetBasisHeadConst() : nullptr;
    // Weights are read only when the factors match the present LP size, cuts included. If rows or
    // cuts came or went since factoring, the array would not line up with the basis head.
    const double* weights = lu.GetDimension() == rows ? lu.GetEdgeWeights() : nullptr;
    for (int32_t i = 0; head && i < rows; ++i) {
        const int32_t e = head[i];
        // The entry that names no variable has no slot.
        if (e == NoVariableEntry()) continue;
        // Weights are filed under the position of the basic variable and not under its place in
        // the head, so they can still be found when the basis order changes. An entry without a
        // position means the head is damaged, and this is checked even when no weights are stored.
        const int32_t v = positionOfBasisEntry(e);
        if (v < 0) ThrowInternalError();
        if (keepEdgeWeights && weights) savedEdgeWeights[static_cast<size_t>(v)] = weights[i];
    }
    if (!keepSavedLu) savedLpValid = withLu;
}

void TreeWorker::ExportLpState(MipSolution& solution, Lu& factor, MemVector<double>& weights, bool& primalValid,
                               bool& dualValid, bool& luValid) {
    // Hands the current state to the caller's objects and leaves the saved state of this worker
    // untouched. Its counterpart is ImportLpState.
    solution.CopyFrom(lpSolution, false);
    // Sized for every row, cut slot and column, so a position can index it directly. A position
    // that is not basic keeps 0.
    weights.assign(static_cast<size_t>(numRows + cutRowRoom + numCols), 0.0);
    factor.CopyFrom(lu);
    luValid = luStartValid;
    primalValid = primalStartValid;
    dualValid = dualStartValid;
    const int32_t rows = numLpRows + numLpCuts;
    const int32_t* head = lpSolution.IsDefined() ? lpSolution.GetBasisHeadConst() : nullptr;
    const double* w = lu.GetDimension() == rows ? lu.GetEdgeWeights() : nullptr;
    for (int32_t i = 0; head && i < rows; ++i) {
        const int32_t e = head[i];
        if (e == NoVariableEntry()) continue;
        const int32_t v = positionOfBasisEntry(e);
        if (v < 0) ThrowInternalError();
        if (w) weights[static_cast<size_t>(v)] = w[i];
    }
}

void TreeWorker::ImportLpState(const MipSolution& solution, const Lu& factor, const MemVector<double>& weights,
                               bool primalValid, bool dualValid, bool luValid) {
    // Goes through the saved state: the incoming data replaces whatever SaveLpState stored before,
    // and RestoreLpState then makes it current. An earlier saved state is lost.
    savedEdgeWeights.assign(weights.begin(), weights.end());
    // A shorter weight array is filled up with 1.0. If 100 weights arrive and 120 are needed, the
    // last 20 get 1.0; a longer array is not cut.
    if (savedEdgeWeights.size() < edgeWeights.size()) savedEdgeWeights.resize(edgeWeights.size(), 1.0);
    savedLpSolution.CopyFrom(solution, false);
    savedLu.CopyFrom(factor);
    savedLpValid = true;
    savedLuValid = luValid;
    savedPrimalValid = primalValid;
    savedDualValid = dualValid;
    RestoreLpState(true);
}

void TreeWorker::RepairFixedStatuses() {
    // A fixed status is only right while the bound is fixed. Once bounds are loosened again, this
    // gives each such row and column a status that suits its present key, in the node solution
    // and, where it is in the LP, in the LP solution too.
    const double tolPrim = dbParams.Value(VnlPrmDbSimTolPrim);
    const double tolDual = dbParams.Value(VnlPrmDbSimTolDual);
    const auto repaired = [&](uint8_t key, double lower, double upper, double v, double dual) -> int8_t {
        switch (key) {
            case VnlBndLo:
                return VnlStaLo;
            case VnlBndUp:
                return VnlStaUp;
            case VnlBndRa: {
                // In a range the nearer bound wins. For [0, 10], value 2 is 2 from the lower and 8
                // from the upper bound and goes to the lower one. At value 5 the distances tie
                // within the primal tolerance and the dual decides: above the dual tolerance it is
                // the lower bound, otherwise the upper.
                const double dl = std::fabs(lower - v), du = std::fabs(upper - v);
                if (std::fabs(dl - du) > tolPrim) return du > dl ? VnlStaLo : VnlStaUp;
                return dual > tolDual ? VnlStaLo : VnlStaUp;
            }
            default:
                return VnlStaSb;
        }
    };
    int8_t* ks = nodeSolution.GetKs();
    int8_t* kx = nodeSolution.GetKx();
    const double* xs = nodeSolution.GetXsConst();
    const double* xx = nodeSolution.GetXxConst();
    const double* ys = nodeSolution.GetYsConst();
    const double* rc = nodeSolution.GetRcConst();
    int8_t* lks = lpSolution.GetKs();
    int8_t* lkx = lpSolution.GetKx();
    for (int32_t r = 0; r < numRows; ++r) {
        const uint8_t key = localRowBounds.GetBoundKeys()[r];
        // Entries that are still fixed, or that have another status, are left alone, so a second
        // run changes nothing.
        if (ks[r] != VnlStaFx || key == VnlBndFx) continue;
        const int8_t s = repaired(key, localRowBounds.GetLowerBounds()[r], localRowBounds.GetUpperBounds()[r], xs[r],
                                  ys[r]);
        ks[r] = s;
        const int32_t i = rowToLp[static_cast<size_t>(r)];
        // The map entry may point outside the rows in the LP, so it is tested before the LP status
        // is written.
        if (i >= 0 && i < numLpRows) lks[i] = s;
    }
    for (int32_t j = 0; j < numCols; ++j) {
        const uint8_t key = localColBounds.GetBoundKeys()[j];
        if (kx[j] != VnlStaFx || key == VnlBndFx) continue;
        const int8_t s = repaired(key, localColBounds.GetLowerBounds()[j], localColBounds.GetUpperBounds()[j], xx[j],
                                  rc[j]);
        kx[j] = s;
        const int32_t c = colToLp[static_cast<size_t>(j)];
        if (c >= 0 && c < numLpCols) lkx[c] = s;
    }
}

namespace {

// Each assign replaces content and length of its target, so old data in the vectors does not
// matter and their sizes afterwards are m for rows and n for columns. Row costs are not part of
// the copy.
void copyRowColData(const RowColData& rows, int32_t m, const RowColData& cols, int32_t n,
                    std::vector<int8_t>& rowTypes, std::vector<int8_t>& rowKeys, std::vector<double>& rowLowers,
                    std::vector<double>& rowUppers, std::vector<double>& rowWeights, std::vector<int8_t>& colTypes,
                    std::vector<double>& colCosts, std::vector<int8_t>& colKeys, std::vector<double>& colLowers,
                    std::vector<double>& colUppers, std::vector<double>& colWeights) {
    rowTypes.assign(rows.GetTypes(), rows.GetTypes() + m);
    rowKeys.assign(rows.GetBoundKeys(), rows.GetBoundKeys() + m);
    rowLowers.assign(rows.GetLowerBounds(), rows.GetLowerBounds() + m);
    rowUppers.assign(rows.GetUpperBounds(), rows.GetUpperBounds() + m);
    rowWeights.assign(rows.GetBranchWeights(), rows.GetBranchWeights() + m);
    colTypes.assign(cols.GetTypes(), cols.GetTypes() + n);
    colCosts.assign(cols.GetCosts(), cols.GetCosts() + n);
    colKeys.assign(cols.GetBoundKeys(), cols.GetBoundKeys() + n);
    colLowers.assign(cols.GetLowerBounds(), cols.GetLowerBounds() + n);
    colUppers.assign(cols.GetUpperBounds(), cols.GetUpperBounds() + n);
    colWeights.assign(cols.GetBranchWeights(), cols.GetBranchWeights() + n);
}

}  // namespace

void TreeWorker::CopyLpRowColData(std::vector<int8_t>& rowTypes, std::vector<int8_t>& rowKeys,
                                  std::vector<double>& rowLowers, std::vector<double>& rowUppers,
                                  std::vector<double>& rowWeights, std::vector<int8_t>& colTypes,
                                  std::vector<double>& colCosts, std::vector<int8_t>& colKeys,
                                  std::vector<double>& colLowers, std::vector<double>& colUppers,
                                  std::vector<double>& colWeights) {
    // Cut rows in the LP are included behind the model rows, so the row vectors can be longer than
    // numLpRows. Their bounds are the LP ones, with the row shift already taken off.
    copyRowColData(lpRowBounds, numLpRows + numLpCuts, lpColBounds, numLpCols, rowTypes, rowKeys, rowLowers,
                   rowUppers, rowWeights, colTypes, colCosts, colKeys, colLowers, colUppers, colWeights);
}

void TreeWorker::CopyGlobalRowColData(std::vector<int8_t>& rowTypes, std::vector<int8_t>& rowKeys,
                                      std::vector<double>& rowLowers, std::vector<double>& rowUppers,
                                      std::vector<double>& rowWeights, std::vector<int8_t>& colTypes,
                                      std::vector<double>& colCosts, std::vector<int8_t>& colKeys,
                                      std::vector<double>& colLowers, std::vector<double>& colUppers,
                                      std::vector<double>& colWeights) {
    // Covers all model rows and columns in model order and without cuts, so indices here do not
    // match those of CopyLpRowColData.
    copyRowColData(globalRowBounds, numRows, globalColBounds, numCols, rowTypes, rowKeys, rowLowers, rowUppers,
                   rowWeights, colTypes, colCosts, colKeys, colLowers, colUppers, colWeights);
}

// Notes which cut is wanted in a slot. An id that differs from the one the LP holds there asks for
// a restore: slot 2 holding id 7 with 9 wanted sets the flag. The flag is only raised here, never
// lowered.
void TreeWorker::SetRefLpCut(int32_t slot, int32_t, uint64_t id) {
    if (slot < 0 || slot >= cutRowRoom) ThrowInternalError();
    refLpCutIds[static_cast<size_t>(slot)] = id;
    if ((slot <= numLpCuts && id != 0) ||
        (slot < static_cast<int32_t>(lpCutIds.size()) && lpCutIds[static_cast<size_t>(slot)] != id))
        restoreLpCuts = true;
}

// ---- Recorders ---------------------------------------------------------------

void TreeWorker::RecordPseudoCostDown(int32_t p, double gain, double second, double distance, bool flagged,
                                      bool propagate) {
    // The gain is stored per unit of distance, which makes branches on different fractions
    // comparable: a gain of 6 over a distance of 0.3 is kept as 20. The floor keeps a tiny
    // distance from dividing by zero.
    const double g = gain / std::max(distance, 1e-6);
    ownPseudoCosts.UpdateDown(p, g, second, counters[72], flagged, 1.0);
    pseudoCosts.UpdateDown(p, g, second, counters[72], flagged, 1.0);
    // The undivided gain goes up the path, because each ancestor divides by the distance of its
    // own branch. Passing g would scale it twice.
    if (propagate) PropagatePseudoCosts(p, true, gain, second, flagged);
}

void TreeWorker::RecordPseudoCostUp(int32_t p, double gain, double second, double distance, bool flagged,
                                    bool propagate) {
    // The up side keeps the same per-unit scale as RecordPseudoCostDown, so both directions can be
    // weighed against each other.
    const double g = gain / std::max(distance, 1e-6);
    ownPseudoCosts.UpdateUp(p, g, second, counters[72], flagged, 1.0);
    pseudoCosts.UpdateUp(p, g, second, counters[72], flagged, 1.0);
    if (propagate) PropagatePseudoCosts(p, false, gain, second, flagged);
}

void TreeWorker::RecordBranchLogDown(int32_t p, int32_t count, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                     bool propagate, bool startAtNode) {
    ownBranchLogs.UpdateDown(p, count, c1, c2, c3, c4, 1.0);
    branchLogs.UpdateDown(p, count, c1, c2, c3, c4, 1.0);
    // An observation with count 0 is still handed to both tables but does not travel up the path.
    if (propagate && count > 0) PropagateBranchLogs(count, c1, c2, c3, c4, startAtNode);
}

void TreeWorker::RecordBranchLogUp(int32_t p, int32_t count, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                   bool propagate, bool startAtNode) {
    ownBranchLogs.UpdateUp(p, count, c1, c2, c3, c4, 1.0);
    branchLogs.UpdateUp(p, count, c1, c2, c3, c4, 1.0);
    if (propagate && count > 0) PropagateBranchLogs(count, c1, c2, c3, c4, startAtNode);
}

void TreeWorker::RecordInference(int32_t p, bool down, int32_t c1, int32_t c2, int32_t c3, int32_t c4, int32_t,
                                 int32_t, bool startAtNode, bool propagate) {
    if (down) {
        ownInferences.UpdateDown(p, 1, c1, c2, c3, c4, 1.0);
        inferences.UpdateDown(p, 1, c1, c2, c3, c4, 1.0);
    } else {
        ownInferences.UpdateUp(p, 1, c1, c2, c3, c4, 1.0);
        inferences.UpdateUp(p, 1, c1, c2, c3, c4, 1.0);
    }
    // Both directions share this walk without passing on their own: at each ancestor, the
    // direction of its own branch selects the table side.
    if (propagate) PropagateInferences(c1, c2, c3, c4, startAtNode);
}

// ---- Walks up the path ---------------------------------------------------------

void TreeWorker::PropagatePseudoCosts(int32_t, bool, double gain, double second, bool flagged) {
    // The walk runs only when the parameter is 1 and below the root, since the root was not made
    // by a branch. The other two walks open with the same test.
    if (intParams.Value(VnlPrmIntMipAdvancedPseudoCost) != 1 || !currentNode || currentNode->IsRoot()) return;
    // A flagged observation starts at the current node with a tenth of the base weight; an
    // unflagged one starts at the parent, as the caller has just recorded the node's own branch at
    // full weight.
    const double base = flagged ? 0.04 : 0.4;
    double h = 2.0;
    // The weight halves with every level: 0.4 / 2 = 0.2 for the first node, then 0.1 and 0.05. The
    // doubling of h sits in the loop header, so a level skipped by continue still halves the
    // weight of the next. With the limit of 1e12 at most 39 levels are visited.
    for (Node* s = flagged ? currentNode : currentNode->GetParent(); s && !s->IsRoot() && h <= kWalkEnd;
         s = s->GetParent(), h *= 2.0) {
        const int32_t v = s->GetBranchIndex();
        const bool down = s->IsDownBranch();
        const double d = std::max(branchDistance(s->GetBranchValue(), down), 1e-6);
        const double g = gain / d, q = second / d;
        int64_t count, strong, stamp;
        double m1, m2;
        if (down)
            pseudoCosts.GetDown(v, count, strong, m1, m2, stamp, 1);
        else
            pseudoCosts.GetUp(v, count, strong, m1, m2, stamp, 1);
        // An ancestor is updated only if the observation beats what is known there, by a larger
        // gain or a smaller second value.
        if (!(g > m1 || m2 > q)) continue;
        // The half that does not beat the record is replaced by the recorded value. With g 12
        // against 10 and q 0.3 against 0.1, the update carries 12 and 0.1, so a good gain does not
        // drag the second value the wrong way. gain and second stay unchanged for the next
        // ancestor.
        const double rg = std::max(g, m1), rq = std::min(q, m2), w = base / h;
        for (PseudoCost* t : {&ownPseudoCosts, &pseudoCosts}) {
            if (down)
                t->UpdateDown(v, rg, rq, -1, false, w);
            else
                t->UpdateUp(v, rg, rq, -1, false, w);
        }
    }
}

void TreeWorker::PropagateInferences(int32_t c1, int32_t c2, int32_t c3, int32_t c4, bool startAtNode) {
    if (intParams.Value(VnlPrmIntMipAdvancedPseudoCost) != 1 || !currentNode || currentNode->IsRoot()) return;
    double c[4] = {double(c1), double(c2), double(c3), double(c4)};
    double h = 2.0;
    // startAtNode changes only where the walk begins; unlike in the other two walks, the base
    // weight stays at 0.4.
    for (Node* s = startAtNode ? currentNode : currentNode->GetParent(); s && !s->IsRoot() && h <= kWalkEnd;
         s = s->GetParent(), h *= 2.0) {
        const int32_t v = s->GetBranchIndex();
        const bool down = s->IsDownBranch();
        int64_t count;
        double sv[4];
        if (down)
            inferences.GetDown(v, count, sv[0], sv[1], sv[2], sv[3], 1);
        else
            inferences.GetUp(v, count, sv[0], sv[1], sv[2], sv[3], 1);
        bool raise = false;
        for (int32_t i = 0; i < 4; ++i) raise = raise || c[i] > sv[i];
        if (!raise) continue;
        // The merged values replace c and travel on, so higher ancestors are compared with the
        // maximum so far. Counts of 3 and 0 against averages of 2.5 and 1.7 become 3 and 1, the
        // 1.7 being truncated. A level that is skipped leaves c alone.
        for (int32_t i = 0; i < 4; ++i) c[i] = std::trunc(std::max(c[i], sv[i]));
        const double w = 0.4 / h;
        for (Inference* t : {&ownInferences, &inferences}) {
            if (down)
                t->UpdateDown(v, 1, toInt(c[0]), toInt(c[1]), toInt(c[2]), toInt(c[3]), w);
            else
                t->UpdateUp(v, 1, toInt(c[0]), toInt(c[1]), toInt(c[2]), toInt(c[3]), w);
        }
    }
}

void TreeWorker::PropagateBranchLogs(int32_t count, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                     bool startAtNode) {
    if (intParams.Value(VnlPrmIntMipAdvancedPseudoCost) != 1 || !currentNode || currentNode->IsRoot()) return;
    // The floor of 1 guards the division. o holds the values per branch and is what gets compared
    // with the stored averages; r starts from the totals and is what gets recorded.
    const double n = static_cast<double>(std::max(count, 1));
    const double o[4] = {c1 / n, c2 / n, c3 / n, c4 / n};
    // r is not reset between levels: a value taken over from one ancestor stays in it for those
    // above, while o remains the original observation.
    double r[4] = {double(c1), double(c2), double(c3), double(c4)};
    // Starting at the node itself uses the small base, so its first weight is 0.02 instead of 0.2.
    const double base = startAtNode ? 0.04 : 0.4;
    double h = 2.0;
    for (Node* s = startAtNode ? currentNode : currentNode->GetParent(); s && !s->IsRoot() && h <= kWalkEnd;
         s = s->GetParent(), h *= 2.0) {
        const int32_t v = s->GetBranchIndex();
        const bool down = s->IsDownBranch();
        int64_t seen;
        double sv[4];
        if (down)
            branchLogs.GetDown(v, seen, sv[0], sv[1], sv[2], sv[3]);
        else
            branchLogs.GetUp(v, seen, sv[0], sv[1], sv[2], sv[3]);
        if (down) {
            if (!(sv[0] > o[0] || o[1] > sv[1] || o[2] > sv[2] || sv[3] > o[3])) continue;
            if (o[0] > sv[0]) r[0] = std::trunc(sv[0]);
            if (sv[1] > o[1]) r[1] = std::trunc(sv[1]);
            if (sv[2] > o[2]) r[2] = std::trunc(sv[2]);
            if (sv[3] > o[3]) r[3] = std::trunc(sv[3]);
        } else {
            // On the up side one slot above its average is enough to update, and slots below
            // theirs take the truncated average. With o {1, 0, 0, 2} against {0.5, 0.8, 0, 3.4},
            // slot 0 triggers, slot 1 becomes 0 and slot 3 becomes 3.
            if (!(o[0] > sv[0] || o[1] > sv[1] || o[2] > sv[2] || o[3] > sv[3])) continue;
            for (int32_t i = 0; i < 4; ++i)
                if (sv[i] > o[i]) r[i] = std::trunc(sv[i]);
        }
        const double w = base / h;
        for (BranchLog* t : {&ownBranchLogs, &branchLogs}) {
            if (down)
                t->UpdateDown(v, 1, toInt(r[0]), toInt(r[1]), toInt(r[2]), toInt(r[3]), w);
            else
                t->UpdateUp(v, 1, toInt(r[0]), toInt(r[1]), toInt(r[2]), toInt(r[3]), w);
        }
    }
}

// ---- Node outcomes ---------------------------------------------------------------

int32_t TreeWorker::NodeTypeOfResult(int32_t result) {
    // Translates a node result into the outcome that RecordNodeOutcome takes. The -1 has to be
    // filtered by the caller: passed on, it would match no case there and still be recorded with
    // zero gain.
    switch (result) {
        case NodeBranched:
            return NodeTypeProcess;
        case NodePrunedByBound:
            return NodeTypePruneCutOff;
        case NodeInfeasible:
        case NodeInfeasible2:
            return NodeTypePruneInf;
        case NodeSolved:
        case NodeSolvedByBranching:
            return NodeTypePruneInt;
        default:
            // Stops, limits and numerical trouble say nothing about the
            // branching that made the node.
            return -1;
    }
}

// Credits the result to the branch that created the current node, so index, value and direction
// come from the node and the comparison values from its parent. The root has no such branch and
// returns early; any other node must have a parent, which is used without a test.
void TreeWorker::RecordNodeOutcome(int32_t outcome) {
    if (!currentNode) ThrowInternalError();
    if (currentNode->IsRoot()) return;
    const int32_t v = currentNode->GetBranchIndex();
    const double x = currentNode->GetBranchValue();
    const bool down = currentNode->IsDownBranch();
    const Node* parent = currentNode->GetParent();
    const double B = dbStats[12];
    const double P = parent->GetBound();
    double gain = 0.0;
    int32_t c1 = 0, c2 = 0, c3 = 0;
    switch (outcome) {
        case NodeTypeProcess:
        case NodeTypePruneCutOff:
            // Bounds are taken to rise as they get worse. A parent at 100 and a bound of 104 give
            // 4; a bound below the parent's gives 0 and not a negative gain.
            gain = std::max(0.0, B - P);
            break;
        case NodeTypeDelay: {
            const double C = GetDbCounter(DbCutoff);
            // For a delayed node the cutoff may stand in for a lower bound: with a bound of 104, a
            // cutoff of 110 and a parent at 100 the gain is 10.
            gain = std::max(0.0, std::max(B, C) - P);
            c3 = 1;
            break;
        }
        case NodeTypePrune:
            c2 = 1;
            break;
        case NodeTypePruneBound:
        case NodeTypePruneInt:
        case NodeTypePruneRedCost:
            gain = std::max(0.0, B - P);
            c1 = 1;
            break;
        default:
            break;
    }
    const double np = parent->GetFractionalCount();
    // Relative change in the number of fractional variables, negative when the branch reduced it:
    // from 8 to 6 gives -0.25. The floor of 1 covers a parent with none.
    const double second = (currentNode->GetFractionalCount() - np) / std::max(np, 1.0);
    const int32_t c4 = static_cast<int32_t>(counters[95]);
    const double distance = branchDistance(x, down);
    if (down) {
        // Here the branch log walk starts at the node itself, so its branch gets the full entry
        // and, if the comparison there allows it, a second one of weight 0.02. The pseudocost walk
        // is unflagged and starts at the parent.
        RecordBranchLogDown(v, 1, c1, c2, c3, c4, true, true);
        RecordPseudoCostDown(v, gain, second, distance, false, true);
    } else {
        RecordBranchLogUp(v, 1, c1, c2, c3, c4, true, true);
        RecordPseudoCostUp(v, gain, second, distance, false, true);
    }
}

}  // namespace mipsolver
