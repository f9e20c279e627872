// Strong branching over the candidates whose history is not trusted yet:
// both children are solved with a small iteration limit; dead children fix
// the candidate or prove the node, and the measured gains rescore it and
// teach the pseudocosts.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "branchselect/BranchSelector.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "numeric/LcgRandom.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

bool isDead(int32_t status) { return status == 1 || status == 6 || status == 8; }
bool bounds(int32_t status) { return status == 1 || status == 5 || status == 8 || status == 9; }

}  // namespace

void BranchSelector::BuildStrongOrder(std::vector<std::pair<int32_t, double>>& unexplored,
                                      std::vector<std::pair<int32_t, double>>& unreliable, int32_t limit,
                                      int32_t minTake, std::vector<int32_t>& order) {
    const auto byScore = [](const std::pair<int32_t, double>& a, const std::pair<int32_t, double>& b) {
        return a.second > b.second;
    };
    std::stable_sort(unexplored.begin(), unexplored.end(), byScore);
    std::stable_sort(unreliable.begin(), unreliable.end(), byScore);
    order.clear();
    size_t a = 0, b = 0;
    bool fromUnexplored = true;
    // Alternately the best unexplored and the best unreliable candidate.
    while (static_cast<int32_t>(order.size()) < limit && (a < unexplored.size() || b < unreliable.size())) {
        if (a >= unexplored.size()) fromUnexplored = false;
        if (b >= unreliable.size()) fromUnexplored = true;
        const std::pair<int32_t, double>& e = fromUnexplored ? unexplored[a++] : unreliable[b++];
        if (static_cast<int32_t>(order.size()) > minTake && e.second < -DBL_MAX) break;
        order.push_back(e.first);
        fromUnexplored = !fromUnexplored;
    }
}

int32_t BranchSelector::strongBranchLoop(const MemVector<int32_t>& fracPositions, const StrongBranchLimits& limits,
                                         double iterBudget, int64_t spentBefore, bool allowEarlyResolve,
                                         StrongOutcome& out) {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows();
    const int32_t N = static_cast<int32_t>(fracPositions.size());
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const bool deterministic = w.GetIntParams().Value(VnlPrmIntMipDeterministic) != 0;
    LcgRandom& random = w.GetEnv()->GetRandom();
    BuildStrongOrder(unexplored_, unreliable_, limits.candidates, limits.minTake, strongOrder_);
    if (strongOrder_.empty()) return BranchDecided;

    const MipSolution& node = w.GetNodeSolution();
    const double parent = w.GetLpSolution().PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(),
                                                            w.GetLpRowBounds(), w.GetLpColBounds(),
                                                            w.GetLpObjOffset(), false);
    Node* current = w.GetCurrentNode();
    int32_t result = BranchDecided;
    int64_t used = 0;
    int32_t lastImprovement = 0;
    w.BeginBranching();
    for (size_t j = 0; j < strongOrder_.size() && result == BranchDecided; ++j) {
        if (!deterministic && current && current->IsPruned()) {
            result = BranchPruned;
            break;
        }
        // A stop asked for by the user ends the selection between
        // evaluations.
        if (w.GetEnv()->IsInterrupted()) {
            result = BranchStop;
            break;
        }
        if (allowEarlyResolve && out.changes > 3) {
            result = BranchBoundsChanged;
            break;
        }
        if (static_cast<double>(used) > iterBudget ||
            (rule_ != VnlMipBranchStrongBranching && spentBefore + used > limits.budget) ||
            static_cast<int32_t>(j) - lastImprovement > limits.maxNoImprove)
            break;
        const int32_t k = strongOrder_[j];
        const int32_t p = fracPositions[static_cast<size_t>(k)];
        ++strongBranchCount_[static_cast<size_t>(p)];
        const double x = p < m ? node.GetXsConst()[p] : node.GetXxConst()[p - m];
        uint8_t key;
        double lower, upper;
        w.GetLocalBound(p, key, lower, upper);
        if (key == VnlBndFx || (HasLowerBound(key) && x < lower - 1e-6) || (HasUpperBound(key) && x > upper + 1e-6))
            continue;
        const double z0 = w.GetDbCounter(TreeWorker::DbIncumbent);
        const double c0 = w.GetDbCounter(TreeWorker::DbCutoff);
        int32_t down = 0, up = 0, downFrac = 0, upFrac = 0, offers = 0;
        bool downPrimal = false, downDual = false, upPrimal = false, upDual = false;
        double downObj = -DBL_MAX, upObj = -DBL_MAX;
        int64_t downIt = 0, upIt = 0, violated = 0, changeCount = 0;
        int64_t tallies[4][4] = {};
        w.StrongBranch(p, x, down, up, downPrimal, downDual, upPrimal, upDual, downObj, upObj, downFrac, upFrac,
                       downIt, upIt, limits.iterLimit, parent, c0, w.IsPrimalStartValid(), w.IsDualStartValid(),
                       w.IsLuStartValid(), true, INT64_MAX, true, offers, 10, true, violated, changeCount, tallies[0],
                       tallies[1], tallies[2], tallies[3]);
        out.changes += changeCount;
        used += downIt + upIt;
        // The objective of a child bounds it only when its LP was dual
        // feasible.
        const bool downValid = downDual && down != 6 && down != 0;
        const bool upValid = upDual && up != 6 && up != 0;
        const double cutoff = w.GetDbCounter(TreeWorker::DbCutoff);
        if (w.GetDbCounter(TreeWorker::DbIncumbent) < z0 - 1e-10) {
            if (cutoff - 1e-10 <= out.nb) {
                result = BranchCutOff;
                break;
            }
            if (downValid && down != 6 && cutoff <= downObj - 1e-10) down = 8;
            if (upValid && up != 6 && cutoff <= upObj - 1e-10) up = 8;
        }
        if (down == 3 || up == 3) {
            result = BranchTimeLimit;
            break;
        }
        if (down == 2 || up == 2) {
            result = BranchStop;
            break;
        }
        if ((down == 1 && isDead(up)) || (up == 1 && isDead(down))) {
            // The integral child's solution went to the incumbent pool; the
            // other child holds nothing better.
            double bound;
            if (down == 1 && up == 1)
                bound = std::min(downObj, upObj);
            else
                bound = std::max(current ? current->GetBound() : -DBL_MAX, down == 1 ? downObj : upObj);
            bound = std::max(bound, w.GetDbCounter(TreeWorker::DbIncumbent));
            if (current) current->SetBound(bound);
            result = BranchSolved;
            break;
        }
        const double frac = std::fabs(x - std::trunc(x));
        const double nDen = static_cast<double>(std::max(N, 1));
        StrongTrial t{p,
                      frac,
                      downValid ? std::max(downObj - parent, 0.0) : 0.0,
                      upValid ? std::max(upObj - parent, 0.0) : 0.0,
                      downValid ? (downFrac - N) / nDen : 0.0,
                      upValid ? (upFrac - N) / nDen : 0.0,
                      downValid,
                      upValid};
        trials_.push_back(t);
        ++totalStrongBranched_;
        if (down == 7 || up == 7) {
            result = BranchUnbounded;
            break;
        }
        if (isDead(down) && isDead(up)) {
            result = down == 8 && up == 8 ? BranchCutOff : BranchInfeasible;
            break;
        }
        if (bounds(down) && bounds(up) && downValid && upValid) {
            out.nb = std::max(out.nb, std::min(downObj, upObj));
            if (w.GetDbCounter(TreeWorker::DbCutoff) - 1e-10 <= out.nb) {
                result = BranchCutOff;
                break;
            }
        }
        bool tightened = false;
        if (isDead(down)) {
            double v = std::ceil(x - tolInt);
            if (w.TightenLocalLower(p, v, w.IsAtRoot(), true, true, true)) ++out.changes;
            tightened = true;
        }
        if (isDead(up)) {
            double v = std::floor(x + tolInt);
            if (w.TightenLocalUpper(p, v, w.IsAtRoot(), true, true, true)) ++out.changes;
            tightened = true;
        }
        if (tightened) continue;
        BranchScoreInputs in = inputs_[static_cast<size_t>(k)];
        in.gainDown = t.downGain;
        in.gainUp = t.upGain;
        double s = StrongBranchScore(in, random);
        if (std::isnan(s)) ThrowInternalError();
        const RowColData& bnds = p < m ? w.GetLocalRowBounds() : w.GetLocalColBounds();
        if (bnds.GetTypes()[p < m ? p : p - m] == VnlVarTypeBin) s *= 1.2;
        const bool close =
            std::fabs(s - out.bestScore) < std::max(1e-5 * std::max(std::fabs(s), std::fabs(out.bestScore)), 1e-4);
        if (s >= out.bestScore || out.best == k || (close && std::fabs(std::ceil(x)) < out.tie)) {
            out.best = k;
            out.bestScore = s;
            out.tie = std::fabs(std::ceil(x));
            out.bestStrong = true;
            out.downObjective = downObj;
            out.upObjective = upObj;
            out.downValid = downValid;
            out.upValid = upValid;
            out.downUsable = !isDead(down);
            out.upUsable = !isDead(up);
            lastImprovement = static_cast<int32_t>(j);
        }
    }
    w.EndBranching();
    totalStrongIterations_ += used;
    if (result != BranchStop && result != BranchTimeLimit && result != BranchPruned && result != BranchUnbounded) {
        for (const StrongTrial& t : trials_) {
            if (t.downValid) w.RecordPseudoCostDown(t.position, t.downGain, t.downSecondary, t.frac, true, true);
            if (t.upValid) w.RecordPseudoCostUp(t.position, t.upGain, t.upSecondary, 1.0 - t.frac, true, true);
        }
    }
    return result;
}

}  // namespace mipsolver
