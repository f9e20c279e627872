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

// A dead child needs no further search: 6 is tallied below as infeasible, 8 as cut off, and with 1
// the child's solution was integral and has already gone to the incumbent pool.
bool isDead(int32_t status) { return status == 1 || status == 6 || status == 8; }
// These outcomes let a child's objective take part in lifting the node's bound; 6 is absent
// because an infeasible child has no objective to compare.
bool bounds(int32_t status) { return status == 1 || status == 5 || status == 8 || status == 9; }

}  // namespace

// Fills order with the first elements of the pairs, which the loop below uses as indices into the
// fractional list. Both input lists are sorted in place by falling score, and equal scores keep
// their order. Unexplored scores 9 and 5 with an unreliable 7 and a limit of 3 give 9, 7, 5.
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
        // An exhausted list hands its turn to the other one; the loop condition guarantees that at
        // least one still has an entry, so the read below stays in range.
        if (a >= unexplored.size()) fromUnexplored = false;
        if (b >= unreliable.size()) fromUnexplored = true;
        const std::pair<int32_t, double>& e = fromUnexplored ? unexplored[a++] : unreliable[b++];
        // Only a score of minus infinity lies below -DBL_MAX. Once more than minTake candidates
        // are in, such a score ends the whole selection, not just its own list.
        if (static_cast<int32_t>(order.size()) > minTake && e.second < -DBL_MAX) break;
        order.push_back(e.first);
        fromUnexplored = !fromUnexplored;
    }
}

// Evaluates the candidates in strong order and keeps the best in out, as an index into
// fracPositions. The caller must have initialised out, because its bound, best score and change
// count are read before they are written. BranchDecided is also the result when a budget runs out,
// so the best found so far stands; other results tell the caller that the node is finished, must
// be solved again or has to stop.
int32_t BranchSelector::strongBranchLoop(const MemVector<int32_t>& fracPositions, const StrongBranchLimits& limits,
                                         double iterBudget, int64_t spentBefore, bool allowEarlyResolve,
                                         int32_t passes, int32_t heuristicArgument, StrongOutcome& out,
                                         SelectionTallies& tallies) {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows();
    const int32_t N = static_cast<int32_t>(fracPositions.size());
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const bool deterministic = w.GetIntParams().Value(VnlPrmIntMipDeterministic) != 0;
    LcgRandom& random = w.GetEnv()->GetRandom();
    BuildStrongOrder(unexplored_, unreliable_, limits.candidates, limits.minTake, strongOrder_);
    // Left before BeginBranching, so there is nothing to close on this path.
    if (strongOrder_.empty()) return BranchDecided;

    const MipSolution& node = w.GetNodeSolution();
    const double parent = w.GetLpSolution().PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(),
                                                            w.GetLpRowBounds(), w.GetLpColBounds(),
                                                            w.GetLpObjOffset(), false);
    Node* current = w.GetCurrentNode();
    // The children start from the node's bound and their gains are measured
    // from it; without a bounded node, from the LP.
    const double start = std::fabs(out.nb) < DBL_MAX ? out.nb : parent;
    // Trial propagation comes with node presolve above its basic levels.
    const bool propagate = w.GetIntParams().Value(VnlPrmIntMipLocalNodePresolve) > 2;
    // Read anew at each use, because trials and heuristics can improve the incumbent while the
    // loop runs.
    const auto cutoffNow = [&] {
        return std::min(w.GetDbCounter(TreeWorker::DbCutoff), w.GetDbCounter(TreeWorker::DbIncumbent));
    };
    int32_t result = BranchDecided;
    int64_t used = 0;
    int32_t lastImprovement = 0;
    // EndBranching after the loop is the counterpart, which is why the exits inside the loop break
    // instead of returning.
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
        // The count includes changes the caller brought along in out. From the fourth on, solving
        // the node again is preferred to more trials on an outdated solution.
        if (allowEarlyResolve && out.changes > 3) {
            result = BranchBoundsChanged;
            break;
        }
        // Running out of budget leaves the result at BranchDecided. The overall budget does not
        // apply to the pure strong branching rule, while the other two limits do. With
        // maxNoImprove 8 and the last improvement at 2, entries up to 10 are still tried and 11
        // ends the loop.
        if (static_cast<double>(used) > iterBudget ||
            (rule_ != VnlMipBranchStrongBranching && spentBefore + used > limits.budget) ||
            static_cast<int32_t>(j) - lastImprovement > limits.maxNoImprove)
            break;
        // Two indices are in use from here: k addresses the arrays kept per candidate, p the
        // variable itself among rows and columns.
        const int32_t k = strongOrder_[j];
        const int32_t p = fracPositions[static_cast<size_t>(k)];
        OpenStrongBranchElem(p);
        ++strongBranchCount_[static_cast<size_t>(p)];
        // Taken before the trial, so that fixings from the trial, from older trials and from this
        // candidate all trigger the propagation at the end.
        const int64_t changes0 = out.changes;
        const double x = p < m ? node.GetXsConst()[p] : node.GetXxConst()[p - m];
        uint8_t key;
        double lower, upper;
        w.GetLocalBound(p, key, lower, upper);
        // Fixings from earlier rounds may have moved this candidate's bounds past its value in the
        // node's solution. There is then nothing left to split at x.
        if (key == VnlBndFx || (HasLowerBound(key) && x < lower - 1e-6) || (HasUpperBound(key) && x > upper + 1e-6))
            continue;
        const double frac = std::fabs(x - std::trunc(x));
        // The trial can find a better incumbent itself. The old value is kept to notice that
        // afterwards, and c0 is the cutoff the children are solved against.
        const double z0 = w.GetDbCounter(TreeWorker::DbIncumbent);
        const double c0 = cutoffNow();
        int32_t down = 0, up = 0, downFrac = 0, upFrac = 0, offers = 0;
        bool downPrimal = false, downDual = false, upPrimal = false, upDual = false;
        double downObj = -DBL_MAX, upObj = -DBL_MAX;
        int64_t downIt = 0, upIt = 0, violated = 0, changeCount = 0;
        int64_t rowTallies[2][4] = {}, colTallies[2][4] = {};
        // Solves both children under the iteration and work limits and returns everything through
        // the references. The call may also tighten bounds of the node, reported in changeCount.
        w.StrongBranch(p, x, down, up, downPrimal, downDual, upPrimal, upDual, downObj, upObj, downFrac, upFrac,
                       downIt, upIt, limits.iterLimit, start, c0, w.IsPrimalStartValid(), w.IsDualStartValid(),
                       w.IsLuStartValid(), propagate, limits.workLimit, true, offers, 10, true, violated, changeCount,
                       rowTallies[0], rowTallies[1], colTallies[0], colTallies[1]);
        out.changes += changeCount;
        // The fixings the evaluation made for the node, per child and kind.
        tallies.evaluation[0] += rowTallies[0][2];
        tallies.evaluation[1] += rowTallies[1][2];
        tallies.evaluation[2] += colTallies[0][2];
        tallies.evaluation[3] += colTallies[1][2];
        // The logs take 32-bit counts, so larger iteration numbers are clamped and cannot wrap to
        // negative ones.
        const int32_t downIters = static_cast<int32_t>(std::min<int64_t>(downIt, INT32_MAX));
        const int32_t upIters = static_cast<int32_t>(std::min<int64_t>(upIt, INT32_MAX));
        // The objective of a child bounds it only when its LP was dual
        // feasible.
        const bool downValid = downDual && down != 6 && down != 0;
        const bool upValid = upDual && up != 6 && up != 0;
        const double downValue = downValid ? downObj : -DBL_MAX;
        const double upValue = upValid ? upObj : -DBL_MAX;
        // Gains never go below zero: with start 10, an objective of 12.5 gives 2.5 and one of 9.8
        // gives 0. A child without a valid bound also gets 0.
        const double downGain = downValid ? std::max(downObj - start, 0.0) : 0.0;
        const double upGain = upValid ? std::max(upObj - start, 0.0) : 0.0;
        if (w.GetDbCounter(TreeWorker::DbIncumbent) < z0 - 1e-10) {
            // A better incumbent: the heuristics may finish the node, and
            // earlier trials may now show dead children.
            double c = cutoffNow();
            if ((out.nb < c - 1e-10 || !w.IsAtRoot())) {
                // The branching clock pauses while the heuristics run and is started again before
                // the result is examined, so a break leaves it in the same state as the normal
                // path.
                w.StopClock(TreeWorker::ClockBranching);
                const int32_t h = w.RunHeuristics(2, passes, heuristicArgument);
                w.StartClock(TreeWorker::ClockBranching);
                result = h == TreeWorker::HeurNodeDone     ? BranchSolved
                         : h == TreeWorker::HeurCutOff     ? BranchCutOff
                         : h == TreeWorker::HeurInfeasible ? BranchInfeasible
                         : h == TreeWorker::HeurUserStop   ? BranchStop
                                                           : BranchDecided;
                if (result != BranchDecided) break;
            }
            // The heuristics may have improved the incumbent once more.
            c = cutoffNow();
            // The node's own bound has reached the cutoff, so both children are recorded as cut
            // off, with the distance from start to that bound as their gain.
            if (c - 1e-10 <= out.nb) {
                result = BranchCutOff;
                SetStrongBranchResult(frac, 8, downValue, out.nb - start, 0.0, 8, upValue, out.nb - start, 0.0);
                LogBranchDown(p, 0, 0, 1, downIters);
                LogBranchUp(p, 0, 0, 1, upIters);
                break;
            }
            // Passed by reference as a position, or -1 without a best candidate. If the call turns
            // it negative, the best candidate is no longer available, and the reset below lets the
            // next usable one win.
            int32_t chosen = out.best >= 0 ? fracPositions[static_cast<size_t>(out.best)] : -1;
            const int64_t countedBefore = tallies.bounds.total;
            const int32_t applied = ApplyStrongBranchResults(chosen, tallies.bounds);
            out.changes += tallies.bounds.total - countedBefore;
            if (chosen < 0 && out.best >= 0) {
                out.best = -1;
                out.bestScore = -DBL_MAX;
                out.tie = 1e50;
                out.bestStrong = false;
            }
            // This trial was solved against the old cutoff c0, so its outcome is corrected for the
            // new one: an objective of 100 under a cutoff that fell to 90 now counts as cut off.
            if (downValid && down != 6 && c <= downObj - 1e-10) down = 8;
            if (upValid && up != 6 && c <= upObj - 1e-10) up = 8;
            if (applied == BranchSolved) {
                result = BranchSolved;
                break;
            }
        }
        // Stored after the incumbent step, so the recheck above works on earlier trials; this one
        // is kept for later improvements.
        AddTrial(p, x, down, up, downValue, upValue);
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
            // With two integral children the better objective closes the node. With one, the other
            // child is dead, and the integral objective counts unless the node's bound is already
            // higher. The incumbent is a floor in both cases: objectives 40 and 45 with an
            // incumbent of 42 give 42.
            if (down == 1 && up == 1)
                bound = std::min(downObj, upObj);
            else
                bound = std::max(current ? current->GetBound() : -DBL_MAX, down == 1 ? downObj : upObj);
            bound = std::max(bound, w.GetDbCounter(TreeWorker::DbIncumbent));
            if (current) current->SetBound(bound);
            // The code fills the element directly here, and only the side that was integral; the
            // log calls below record how the other side ended.
            StrongBranchElem& e = elems_.back();
            e.frac = frac;
            if (down == 1) {
                e.downOutcome = 1;
                e.downValue = downObj;
                e.downGain = std::max(downObj - start, 0.0);
                e.downSecondary = N;
            }
            if (up == 1) {
                e.upOutcome = 1;
                e.upValue = upObj;
                e.upGain = std::max(upObj - start, 0.0);
                e.upSecondary = N;
            }
            LogBranchDown(p, 0, down == 6, down == 8, downIters);
            LogBranchUp(p, 0, up == 6, up == 8, upIters);
            result = BranchSolved;
            break;
        }
        // The secondary measure is the relative change in the number of fractional variables: from
        // 10 to 7 gives -0.3, so a negative value is an improvement. The maximum avoids a division
        // by zero.
        const double nDen = static_cast<double>(std::max(N, 1));
        const double downSecondary = downValid ? (downFrac - N) / nDen : 0.0;
        const double upSecondary = upValid ? (upFrac - N) / nDen : 0.0;
        ++out.evaluated;
        for (const int32_t status : {down, up}) {
            if (status == 1 || status == 5) ++out.solved;
            if (status == 6) ++out.infeasible;
            if (status == 8) ++out.cutoff;
        }
        used += downIt + upIt;
        if (down == 7 || up == 7) {
            result = BranchUnbounded;
            break;
        }
        // Pairs with an integral child were settled above, so each side is 6 or 8 here. Two
        // cutoffs make the node cut off; as soon as one side is infeasible, the node is reported
        // as infeasible and both sides are recorded that way.
        if (isDead(down) && isDead(up)) {
            if (down == 8 && up == 8) {
                result = BranchCutOff;
                SetStrongBranchResult(frac, 8, downValue, 0.0, 0.0, 8, upValue, 0.0, 0.0);
                LogBranchDown(p, 0, 0, 1, downIters);
                LogBranchUp(p, 0, 0, 1, upIters);
            } else {
                result = BranchInfeasible;
                SetStrongBranchResult(frac, 6, -DBL_MAX, 0.0, 0.0, 6, -DBL_MAX, 0.0, 0.0);
                LogBranchDown(p, 0, 1, 0, downIters);
                LogBranchUp(p, 0, 1, 0, upIters);
            }
            break;
        }
        if (bounds(down) && bounds(up) && downValid && upValid) {
            // No solution of the node can beat the weaker child: with a bound of 10 and children
            // at 12 and 15 it rises to 12. The start value stays as it was, so gains of later
            // candidates remain comparable with earlier ones.
            out.nb = std::max(out.nb, std::min(downObj, upObj));
            if (cutoffNow() - 1e-10 <= out.nb) {
                result = BranchCutOff;
                SetStrongBranchResult(frac, down, downValue, downGain, downSecondary, up, upValue, upGain,
                                      upSecondary);
                LogBranchDown(p, 0, 0, down == 8, downIters);
                LogBranchUp(p, 0, 0, up == 8, upIters);
                break;
            }
        }
        // A dead child fixes the candidate to its other side.
        bool tightened = false;
        // Moves the candidate's bound to the surviving side: x = 2.4 gives a lower bound of 3 or
        // an upper bound of 2. The integrality tolerance keeps a value just above 3 from being
        // rounded up to 4. The bound is read before and after the change because the tally
        // classifies it by both keys.
        const auto tighten = [&](bool lowerSide) {
            uint8_t before, after;
            double l, u;
            w.GetLocalBound(p, before, l, u);
            double v = lowerSide ? std::ceil(x - tolInt) : std::floor(x + tolInt);
            const bool changed = lowerSide ? w.TightenLocalLower(p, v, w.IsAtRoot(), true, true, true)
                                           : w.TightenLocalUpper(p, v, w.IsAtRoot(), true, true, true);
            if (changed) {
                ++out.changes;
                w.GetLocalBound(p, after, l, u);
                tallies.bounds.Count(p < m, lowerSide, before, after);
            }
            // Set even if the bound did not move, because a candidate with a dead child must not
            // be chosen for branching below.
            tightened = true;
        };
        // At most one of the two calls runs, since a pair of dead children has already left the
        // loop.
        if (isDead(down)) tighten(true);
        if (isDead(up)) tighten(false);
        SetStrongBranchResult(frac, down, downValue, downGain, downSecondary, up, upValue, upGain, upSecondary);
        LogBranchDown(p, down == 9, down == 1 || down == 6, down == 8, downIters);
        LogBranchUp(p, up == 9, up == 1 || up == 6, up == 8, upIters);
        // Rescore with the measured gains; the branch logs include this
        // evaluation now.
        BranchScoreInputs in = inputs_[static_cast<size_t>(k)];
        refreshBranchLogInputs(p, in);
        // The inputs were copied, so the measured gains replace the estimates for this score alone
        // and the stored inputs stay untouched.
        in.gainDown = downGain;
        in.gainUp = upGain;
        in.dualBoundDown = dualBoundDown_[static_cast<size_t>(k)];
        in.dualBoundUp = dualBoundUp_[static_cast<size_t>(k)];
        in.farkasBoundDown = farkasBoundDown_[static_cast<size_t>(k)];
        in.farkasBoundUp = farkasBoundUp_[static_cast<size_t>(k)];
        in.dualBoundDownRef = dualBoundDownRef_;
        in.dualBoundUpRef = dualBoundUpRef_;
        in.farkasBoundDownRef = farkasBoundDownRef_;
        in.farkasBoundUpRef = farkasBoundUpRef_;
        double s = StrongBranchScore(in, random);
        // A NaN would fail the comparisons below, and the candidate could drop out unnoticed.
        if (std::isnan(s)) ThrowInternalError();
        const RowColData& bnds = p < m ? w.GetLocalRowBounds() : w.GetLocalColBounds();
        if (bnds.GetTypes()[p < m ? p : p - m] == VnlVarTypeBin) s *= 1.2;
        // Relative for large scores and absolute near zero: 1000 and 1000.005 are close, as their
        // gap is below 0.01, while small scores must differ by less than 0.0001.
        const bool close =
            std::fabs(s - out.bestScore) < std::max(1e-5 * std::max(std::fabs(s), std::fabs(out.bestScore)), 1e-4);
        // An equal score goes to the later candidate. The current best is overwritten when it is
        // evaluated itself, even by a lower score, since a measured score replaces an estimated
        // one. Among close scores the smaller rounded-up magnitude wins: x = 0.5 gives 1 and beats
        // x = 7.3 with 8.
        if (!tightened &&
            (s >= out.bestScore || out.best == k || (close && std::fabs(std::ceil(x)) < out.tie))) {
            out.best = k;
            out.bestScore = s;
            out.tie = std::fabs(std::ceil(x));
            out.bestStrong = true;
            out.downObjective = downObj;
            out.upObjective = upObj;
            out.downValid = downValid;
            out.upValid = upValid;
            // Records which child remains to be explored, so that the caller can use the
            // objectives without solving the children again.
            out.downUsable = !isDead(down);
            out.upUsable = !isDead(up);
            lastImprovement = static_cast<int32_t>(j);
        }
        // Fixings propagate through the node before the next evaluation.
        if (result == BranchDecided && out.changes != changes0) {
            w.StopClock(TreeWorker::ClockBranching);
            int32_t c[4] = {0, 0, 0, 0};
            // Propagation may itself close the node or demand a new solve; with other return codes
            // the loop goes on to the next candidate. The changes it reports count towards the
            // early resolve above.
            const int32_t r = w.PropagateNode(c[0], c[1], c[2], c[3], 0, false);
            if (r == 5) result = BranchBoundsChanged;
            if (r == 2) result = BranchInfeasible;
            if (r == 1) result = BranchCutOff;
            out.changes += c[0];
            w.StartClock(TreeWorker::ClockBranching);
        }
    }
    w.EndBranching();
    spentStrongIterations_ += used;
    out.iterations = used;
    // After these results the trials may be incomplete or without meaningful gains, so the
    // pseudocosts do not learn from them. For a decided, cut off or infeasible node the
    // measurements are still used.
    if (result != BranchStop && result != BranchTimeLimit && result != BranchPruned && result != BranchUnbounded)
        LearnPseudoCostsFromStrongBranching();
    return result;
}

}  // namespace mipsolver
