// Cheap tests of the candidates before they are scored: a child that domain
// propagation, a clique or cover, a stored dual solution or a stored Farkas
// ray shows to hold nothing useful is dropped at once by tightening the
// candidate to its other child, and the node's LP is solved again. When
// nothing is tightened, the child bounds from the stored duals and rays stay
// with the candidates for the strong-branching score; the bounds implied by
// the node's objective value tell which candidates must be strong-branched.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

#include "branchselect/BranchSelector.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"
#include "tree/TreeWorker.h"
#include "vector/SparseVector.h"

namespace mipsolver {

namespace {

// Bounds the work per pool: it limits the refresh, the solutions dualScreen reads and the rays
// used for the implied bounds.
constexpr int32_t kStoredSolutions = 10;

// The stored number is read only if the bound key says that the bound exists; otherwise -DBL_MAX
// stands for no bound, and callers test against that value.
double lowerOrNone(const RowColData& d, int32_t k) {
    return HasLowerBound(d.GetBoundKeys()[k]) ? d.GetLowerBounds()[k] : -DBL_MAX;
}

double upperOrNone(const RowColData& d, int32_t k) {
    return HasUpperBound(d.GetBoundKeys()[k]) ? d.GetUpperBounds()[k] : DBL_MAX;
}

}  // namespace

// Returns 0 when no bound was tightened and BranchBoundsChanged when the node needs another LP
// solve; any other code from the probing is passed on at once. The members filled here are indexed
// like fracPositions.
int32_t BranchSelector::screenCandidates(const MemVector<int32_t>& fracPositions, const MemVector<double>& fracParts,
                                         bool noExtraWork) {
    const size_t N = fracPositions.size();
    // Reset before the first return, so that bounds of an earlier node cannot be taken for those
    // of the present candidates.
    for (MemVector<double>* v : {&dualBoundDown_, &dualBoundUp_, &farkasBoundDown_, &farkasBoundUp_})
        v->assign(N, 0.0);
    dualBoundDownRef_ = dualBoundUpRef_ = farkasBoundDownRef_ = farkasBoundUpRef_ = 0.0;
    int32_t result = 0;
    // noExtraWork skips the propagation probes alone; the tests with stored duals and rays still
    // run.
    if (!noExtraWork) result = probeScreen(fracPositions);
    if (result != 0 && result != BranchBoundsChanged) return result;
    // The dual tests run only if probing changed nothing, since after a change the LP is solved
    // again and the current solution values are out of date.
    if (result == 0) {
        // work_ holds indexes into fracPositions, and workPositions_ and workParts_ run parallel
        // to it. dualScreen removes and reorders entries, so the index is what leads from an entry
        // back to its bounds. A missing fractional part counts as 0.5.
        work_.resize(N);
        std::iota(work_.begin(), work_.end(), 0);
        workPositions_.assign(fracPositions.begin(), fracPositions.end());
        workParts_.resize(N);
        for (size_t k = 0; k < N; ++k) workParts_[k] = k < fracParts.size() ? fracParts[k] : 0.5;
        worker_->RefreshDualPools(kStoredSolutions, kStoredSolutions, true, true);
        // The Farkas run sees just the candidates the dual run left over. It is made even if the
        // first run tightened something, and its 0 does not erase that result.
        result = dualScreen(false);
        if (dualScreen(true) != 0) result = BranchBoundsChanged;
    }
    return result;
}

// Tries both children of each candidate by propagation. One unusable child tightens the candidate
// to the other, and the loop goes on; two unusable children end the node. Positions below m are
// rows, and column j has position m + j.
int32_t BranchSelector::probeScreen(const MemVector<int32_t>& fracPositions) {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows(), n = w.GetNumCols();
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    // A tenth of the larger dimension, truncated: 200 rows and 5000 columns allow 500.
    const int64_t workLimit = static_cast<int64_t>(std::max(0.1 * m, 0.1 * n));
    DomainProp& dp = w.GetDomainProp();
    Env& env = *w.GetEnv();
    // Shared by all candidates and cleared before each probe. An entry left from the preceding
    // candidate would otherwise be applied as if the current probe had implied it.
    SparseVector<char> downKeys(env, n, PoolColumns, true), upKeys(env, n, PoolColumns, true);
    SparseVector<double> downLowers(env, n, PoolColumns, true), upLowers(env, n, PoolColumns, true);
    SparseVector<double> downUppers(env, n, PoolColumns, true), upUppers(env, n, PoolColumns, true);
    CoverGraph* graphs[4] = {&w.GetGlobalLogics().GetCliqueGraph(), &w.GetLocalLogics().GetCliqueGraph(),
                             &w.GetGlobalLogics().GetCoverGraph(), &w.GetLocalLogics().GetCoverGraph()};
    const RowColData& rows = w.GetLocalRowBounds();
    const RowColData& cols = w.GetLocalColBounds();
    // A side of a binary fixing that some clique or cover forbids.
    const auto forbidden = [&](int32_t p, double bound) {
        for (CoverGraph* g : graphs) {
            if (g->GetNumVariables() <= p) continue;
            Cover* cover = nullptr;
            if (g->IsFixingFeasible(p, bound, &cover)) continue;
            if (!cover) return true;
            if (!cover->IsFeasibleAfterFixing(p, bound, m, rows.GetBoundKeys(), rows.GetLowerBounds(),
                                              rows.GetUpperBounds(), cols.GetBoundKeys(), cols.GetLowerBounds(),
                                              cols.GetUpperBounds()))
                return true;
        }
        return false;
    };
    // The bounds a probe implied, into the node.
    const auto applyImplied = [&](const SparseVector<char>& keys, const SparseVector<double>& lowers,
                                  const SparseVector<double>& uppers) {
        for (int32_t i = 0; i < keys.Nnz(); ++i) {
            const int32_t c = keys.Items()[i].index;
            const uint8_t key = static_cast<uint8_t>(keys.Items()[i].value);
            if (HasLowerBound(key)) {
                double v = lowers.GetValue(c);
                w.TightenLocalLower(m + c, v, w.IsAtRoot(), true, true, true);
            }
            if (HasUpperBound(key)) {
                double v = uppers.GetValue(c);
                w.TightenLocalUpper(m + c, v, w.IsAtRoot(), true, true, true);
            }
        }
    };
    const MipSolution& node = w.GetNodeSolution();
    int32_t result = 0;
    for (const int32_t p : fracPositions) {
        const double x = p < m ? node.GetXsConst()[p] : node.GetXxConst()[p - m];
        // The tolerance absorbs LP noise. For x = 2.3 the children end at 2 and start at 3; for a
        // value within tolInt of 3 both numbers are 3, so neither child cuts off the integer that
        // x stands for.
        const double dU = std::floor(x + tolInt);
        const double uL = std::ceil(x - tolInt);
        bool downUsable = true, upUsable = true;
        uint8_t downCutoff = 0, upCutoff = 0;
        // Rows have no entry in the column types, so the test on p must come first. The clique and
        // cover test applies to binary columns alone.
        if (p >= m && cols.GetTypes()[p - m] == VnlVarTypeBin) {
            downUsable = !forbidden(p, dU);
            upUsable = !forbidden(p, uL);
        }
        // A child that a clique already rules out is not probed. Its implied vectors are then
        // stale, which does no harm because bounds are applied only from the child that remains,
        // and that one was probed.
        if (downUsable) {
            downKeys.Clear();
            downLowers.Clear();
            downUppers.Clear();
            downUsable = dp.ProbeUpperBound(p, dU, 0, 3, 30, workLimit, &downKeys, &downLowers, &downUppers,
                                            &downCutoff) &&
                         !downCutoff;
        }
        if (upUsable) {
            upKeys.Clear();
            upLowers.Clear();
            upUppers.Clear();
            upUsable =
                dp.ProbeLowerBound(p, uL, 0, 3, 30, workLimit, &upKeys, &upLowers, &upUppers, &upCutoff) && !upCutoff;
        }
        // Must precede the next test: a cutoff also makes a child unusable, so two cutoffs would
        // otherwise be reported as infeasibility. Tightenings made for earlier candidates stay in
        // the node in both cases.
        if (downCutoff && upCutoff) return BranchCutOff;
        if (!downUsable && !upUsable) return BranchInfeasible;
        // Without an up child the variable stays at or below dU, and everything the down probe
        // implied holds for the whole node. The other branch is the mirror image.
        if (!upUsable) {
            double v = dU;
            w.TightenLocalUpper(p, v, w.IsAtRoot(), true, true, true);
            applyImplied(downKeys, downLowers, downUppers);
            result = BranchBoundsChanged;
        } else if (!downUsable) {
            double v = uL;
            w.TightenLocalLower(p, v, w.IsAtRoot(), true, true, true);
            applyImplied(upKeys, upLowers, upUppers);
            result = BranchBoundsChanged;
        }
    }
    return result;
}

// Runs the same steps on either pool. First each stored solution bounds both children of every
// remaining candidate, then a look-ahead visits the candidates with the largest bounds first. A
// child whose bound reaches z is given up, and its candidate leaves the work lists.
int32_t BranchSelector::dualScreen(bool farkas) {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows();
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const double tolDual = w.GetDbParams().Value(VnlPrmDbSimTolDual);
    MipSolutionPool& pool = farkas ? w.GetFarkasRayPool() : w.GetDualSolutionPool();
    // A dual bound has to reach the incumbent's value to rule out a child, while a ray has to show
    // a positive infeasibility, taken as 0.001.
    const double z = farkas ? 0.001 : w.GetDbCounter(TreeWorker::DbIncumbent);
    // Without a finite incumbent value no dual bound can exclude anything. The negated comparison
    // also stops on a NaN.
    if (pool.GetNumSolutions() < 1 || !(z < DBL_MAX) || work_.empty()) return 0;
    MemVector<double>& boundDown = farkas ? farkasBoundDown_ : dualBoundDown_;
    MemVector<double>& boundUp = farkas ? farkasBoundUp_ : dualBoundUp_;
    double& refDown = farkas ? farkasBoundDownRef_ : dualBoundDownRef_;
    double& refUp = farkas ? farkasBoundUpRef_ : dualBoundUpRef_;
    const RowColData& rows = w.GetLocalRowBounds();
    const RowColData& cols = w.GetLocalColBounds();
    const MipSolution& node = w.GetNodeSolution();
    const auto valueOf = [&](int32_t p) { return p < m ? node.GetXsConst()[p] : node.GetXxConst()[p - m]; };
    const auto lowerOf = [&](int32_t p) { return p < m ? lowerOrNone(rows, p) : lowerOrNone(cols, p - m); };
    const auto upperOf = [&](int32_t p) { return p < m ? upperOrNone(rows, p) : upperOrNone(cols, p - m); };
    int32_t result = 0;
    // Drops entry i of the work list: the last one takes its place.
    const auto remove = [&](size_t i) {
        work_[i] = work_.back();
        work_.pop_back();
        workPositions_[i] = workPositions_.back();
        workPositions_.pop_back();
        workParts_[i] = workParts_.back();
        workParts_.pop_back();
    };
    // upChild names the child that survives: the lower bound rises to the next integer above x, or
    // else the upper bound falls to the one below.
    const auto keep = [&](int32_t p, double x, bool upChild) {
        double v = upChild ? std::ceil(x - tolInt) : std::floor(x + tolInt);
        if (upChild)
            w.TightenLocalLower(p, v, w.IsAtRoot(), true, true, true);
        else
            w.TightenLocalUpper(p, v, w.IsAtRoot(), true, true, true);
        result = BranchBoundsChanged;
    };
    const int32_t limit = std::min(pool.GetNumSolutions(), kStoredSolutions);
    for (int32_t i = 0; i < limit; ++i) {
        const double o = pool.GetObjective(i);
        // An objective at or below -1e30 marks a solution that bounds nothing; a NaN is passed
        // over as well.
        if (!(o > -1e30)) continue;
        const MipSolution* s = pool.GetSolution(i);
        if (!s || s->GetKind() == MipSolution::PrimalOnly) continue;
        const double* y = s->GetYsConst();
        const double* rc = s->GetRcConst();
        // A solution without row or column duals counts them as 0 instead of reading through a
        // null pointer.
        const auto dualOf = [&](int32_t p) { return p < m ? (y ? y[p] : 0.0) : (rc ? rc[p - m] : 0.0); };
        for (int32_t pass = 0; pass < 2; ++pass) {
            const bool down = pass == 0;
            MemVector<double>& bound = down ? boundDown : boundUp;
            double sum = 0.0;
            // e moves on only when the entry stays. After remove the last entry sits at e and
            // still has to be tested.
            for (size_t e = 0; e < work_.size();) {
                const int32_t p = workPositions_[e];
                const double x = valueOf(p);
                const double r = dualOf(p);
                const double d = down ? DualChildBoundDown(o, r, x, upperOf(p), tolInt, tolDual)
                                      : DualChildBoundUp(o, r, x, lowerOf(p), tolInt, tolDual);
                // In the down pass the down child is the excluded one, so passing down as upChild
                // keeps the up child. With z = 100 a down bound of 103 at x = 2.4 raises the lower
                // bound to 3.
                if (d >= z - 1e-10) {
                    keep(p, x, down);
                    remove(e);
                    continue;
                }
                double& b = bound[static_cast<size_t>(work_[e])];
                // The solution at index 0 overwrites the 0 from the reset, so a negative bound can
                // be stored. Later solutions can only raise it, as each one gives a valid bound
                // and the largest is the strongest.
                b = i == 0 ? d : std::max(b, d);
                sum += d;
                ++e;
            }
            if (work_.empty()) continue;
            double& ref = down ? refDown : refUp;
            const double a = sum / static_cast<double>(work_.size());
            ref = i == 0 ? a : (i * ref + ref + a) / (i + 1);
        }
    }
    // The look-ahead over the leading valid solutions, best candidates first.
    int32_t S = 0;
    while (S < limit && pool.GetObjective(S) > -1e30) ++S;
    if (work_.empty() || S == 0) return result;
    // order_ holds places in the work lists, sorted by the sum of both child bounds, largest
    // first. Sums of 5, 9 and 5 give the order 1, 0, 2; the stable sort leaves equal candidates as
    // they were, which keeps the result repeatable.
    order_.resize(work_.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
        const size_t ka = static_cast<size_t>(work_[static_cast<size_t>(a)]);
        const size_t kb = static_cast<size_t>(work_[static_cast<size_t>(b)]);
        return boundDown[ka] + boundUp[ka] > boundDown[kb] + boundUp[kb];
    });
    // Apply the order to the three work lists.
    sortedWork_.resize(work_.size());
    sortedPositions_.resize(work_.size());
    sortedParts_.resize(work_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        const size_t q = static_cast<size_t>(order_[i]);
        sortedWork_[i] = work_[q];
        sortedPositions_[i] = workPositions_[q];
        sortedParts_[i] = workParts_[q];
    }
    work_.swap(sortedWork_);
    workPositions_.swap(sortedPositions_);
    workParts_.swap(sortedParts_);
    for (size_t e = 0; e < work_.size();) {
        const int32_t p = workPositions_[e];
        const double oldLower = lowerOf(p), oldUpper = upperOf(p);
        // The look-ahead receives the current bounds and may move them, so the old values are kept
        // to see which side changed.
        double newLower = oldLower, newUpper = oldUpper;
        double downBound = -DBL_MAX, upBound = -DBL_MAX;
        const int32_t r = DualLookAheadBound(p, newLower, newUpper, downBound, upBound, workPositions_, pool, S, 100,
                                             z, rows, cols, false, false);
        const size_t k = static_cast<size_t>(work_[e]);
        // Stored through the original index, and also when the look-ahead tightens nothing: the
        // improved bounds remain with the candidate for its score.
        boundDown[k] = std::max(boundDown[k], downBound);
        boundUp[k] = std::max(boundUp[k], upBound);
        if (r == 0) {
            ++e;
            continue;
        }
        // A bound is passed on only if it moved by more than 1e-6, so rounding differences do not
        // reach the node.
        if (newUpper < oldUpper - 1e-6) w.TightenLocalUpper(p, newUpper, w.IsAtRoot(), true, true, true);
        if (newLower > oldLower + 1e-6) w.TightenLocalLower(p, newLower, w.IsAtRoot(), true, true, true);
        remove(e);
        result = BranchBoundsChanged;
    }
    return result;
}

// Sorts the candidates by which children lie outside bounds implied by the node's objective value
// and the stored rays. Each candidate adds to at most one of the three counters. The counters are
// zeroed first, so every early return reports none.
void BranchSelector::countChildrenOutsideImpliedBounds(const MemVector<int32_t>& fracPositions,
                                                       const MemVector<double>&, int32_t& onlyDown,
                                                       int32_t& onlyUp, int32_t& both) {
    TreeWorker& w = *worker_;
    const int32_t m = w.GetNumRows(), n = w.GetNumCols();
    const double tolInt = w.GetDbParams().Value(VnlPrmDbMipTolInt);
    const double tolPrim = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    const double tolDual = w.GetDbParams().Value(VnlPrmDbSimTolDual);
    onlyDown = onlyUp = both = 0;
    // Indexed by position, rows first and then columns, not by place in fracPositions.
    outsideCount_.assign(static_cast<size_t>(m + n), 0);
    // The implied bounds need the node LP's objective value: without a
    // solved node LP there are none.
    if (fracPositions.empty() || !w.IsDualStartValid()) return;
    // Created on first use and kept for later nodes. All tightening below goes into these copies,
    // so the node's own bounds stay as they are.
    if (!impliedRows_) {
        impliedRows_ = std::make_unique<RowColData>(w.GetEnv(), MemModuleMipBranch);
        impliedCols_ = std::make_unique<RowColData>(w.GetEnv(), MemModuleMipBranch);
    }
    RowColData& rows = *impliedRows_;
    RowColData& cols = *impliedCols_;
    rows.CopyFrom(w.GetLocalRowBounds());
    cols.CopyFrom(w.GetLocalColBounds());
    int32_t status = 0;
    // The probe takes its tentative bounds back, but not the node LP's start
    // data, which the strong-branching evaluations start from. It changes
    // bounds only, so the factor stays where it is.
    w.BeginBoundProbe();
    w.ProbeCutoffBounds(w.GetDbCounter(13), status, rows, cols);
    w.EndBoundProbe();
    // Bounds that cross tell nothing about single children, nor does a
    // trial that a stop or the time limit ended.
    if (status != 0) return;
    const MipSolution& node = w.GetNodeSolution();
    const auto valueOf = [&](int32_t p) { return p < m ? node.GetXsConst()[p] : node.GetXxConst()[p - m]; };
    const auto dataOf = [&](int32_t p) -> RowColData& { return p < m ? rows : cols; };
    const auto indexOf = [&](int32_t p) { return p < m ? p : p - m; };
    // The stored rays tighten the implied bounds further.
    MipSolutionPool& rays = w.GetFarkasRayPool();
    const int32_t numRays = std::min(rays.GetNumSolutions(), kStoredSolutions);
    for (int32_t i = 0; i < numRays; ++i) {
        const MipSolution* s = rays.GetSolution(i);
        // The loops below index the ray by position, so one with fewer rows or columns than the
        // present LP would be read past its end.
        if (!s || s->GetKind() == MipSolution::PrimalOnly || s->GetNumRows() < m || s->GetNumCols() < n) continue;
        // The ray's value is computed afresh from the implied bounds, which earlier rays in this
        // loop may already have tightened.
        const double o = s->DualObjective(m, n, rows, cols, 0.0);
        if (!(o > -1e30)) continue;
        const double* y = s->GetYsConst();
        const double* rc = s->GetRcConst();
        for (int32_t pass = 0; pass < 2; ++pass) {
            for (const int32_t p : fracPositions) {
                const double r = p < m ? (y ? y[p] : 0.0) : (rc ? rc[p - m] : 0.0);
                const double x = valueOf(p);
                RowColData& d = dataOf(p);
                const int32_t k = indexOf(p);
                if (pass == 0) {
                    // Pass 0 takes the clearly negative multipliers and tests the down child; pass
                    // 1 takes the clearly positive ones and tests the up child. Values within
                    // tolDual of zero are treated as noise.
                    if (!(r < 0.0 && std::fabs(r) > tolDual)) continue;
                    // A refuted down child raises the implied lower bound: at x = 2.4 it becomes
                    // 3. The limit is the same 0.001 less 1e-10 that dualScreen applies to rays.
                    if (DualChildBoundDown(o, r, x, upperOrNone(d, k), tolInt, tolDual) >= 0.001 - 1e-10)
                        d.TightenLowerBound(k, std::ceil(x - tolInt), true, 1e-6, 1e-6);
                } else {
                    if (!(r > 0.0 && std::fabs(r) > tolDual)) continue;
                    if (DualChildBoundUp(o, r, x, lowerOrNone(d, k), tolInt, tolDual) >= 0.001 - 1e-10)
                        d.TightenUpperBound(k, std::floor(x + tolInt), true, 1e-6, 1e-6);
                }
            }
        }
    }
    if (rays.GetNumSolutions() > 0) {
        // At most two rays take part in this look-ahead, fewer than the ten used above.
        const int32_t S = std::min(rays.GetNumSolutions(), 2);
        for (const int32_t p : fracPositions) {
            RowColData& d = dataOf(p);
            const int32_t k = indexOf(p);
            const double lower = lowerOrNone(d, k), upper = upperOrNone(d, k);
            // A candidate whose implied bounds already meet or cross leaves nothing to tighten.
            if (!(lower < upper)) continue;
            double newLower = lower, newUpper = upper, downBound = -DBL_MAX, upBound = -DBL_MAX;
            if (DualLookAheadBound(p, newLower, newUpper, downBound, upBound, fracPositions, rays, S, 100, 0.001,
                                   rows, cols, true, true) == 0)
                continue;
            if (newUpper < upper - 1e-6) d.TightenUpperBound(k, newUpper, true, 1e-6, 1e-6);
            if (newLower > lower + 1e-6) d.TightenLowerBound(k, newLower, true, 1e-6, 1e-6);
        }
    }
    for (const int32_t p : fracPositions) {
        const RowColData& d = dataOf(p);
        const int32_t k = indexOf(p);
        const double x = valueOf(p);
        const double lower = lowerOrNone(d, k), upper = upperOrNone(d, k);
        // For x = 2.4 the down child ends at 2, so an implied lower bound of 3 puts it outside;
        // the up child starts at 3 and is outside if the implied upper bound is 2. The primal
        // tolerance keeps a bound that merely touches the child from counting.
        const bool downOutside = lower > -DBL_MAX && lower > std::floor(x + tolInt) + tolPrim;
        const bool upOutside = upper < DBL_MAX && std::ceil(x - tolInt) > upper + tolPrim;
        // Gives a candidate 0, 1 or 2 for the number of its children outside, whereas the totals
        // below count candidates.
        outsideCount_[static_cast<size_t>(p)] += (downOutside ? 1 : 0) + (upOutside ? 1 : 0);
        if (downOutside && upOutside)
            ++both;
        else if (downOutside)
            ++onlyDown;
        else if (upOutside)
            ++onlyUp;
    }
}

}  // namespace mipsolver
