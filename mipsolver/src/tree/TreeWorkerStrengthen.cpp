// Reduced-cost strengthening: a variable whose reduced cost d is clearly
// nonzero cannot move more than (cutoff - dual bound) / |d| away from the
// bound it sits at in any solution better than the cutoff. Applied with the
// node LP's duals and with the dual solutions and Farkas rays kept from
// earlier nodes, whose values follow the node bounds; also collected as
// lists without changing the node, and the stored proofs that prune a node
// before its LP is solved.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"
#include "tree/TreeWorker.h"

#include "TreeWorkerStrong.h"

namespace mipsolver {

namespace {

constexpr int32_t kClockDualPools = 17;
// Marks a stored solution that has no usable value. Readers test value > kInvalidValue, so the
// marker itself fails the test.
constexpr double kInvalidValue = -1e30;

// The six counts, in interface order.
enum : int32_t { ColFixings = 0, RowFixings = 1, ColNewBounds = 2, RowNewBounds = 3, ColTightenings = 4,
                 RowTightenings = 5 };

// A bound the key lacks reads as no bound.
double lowerOrNone(uint8_t key, double lower) { return HasLowerBound(key) ? lower : -DBL_MAX; }
double upperOrNone(uint8_t key, double upper) { return HasUpperBound(key) ? upper : DBL_MAX; }

// Counts one change by the key it left: a fixing, a tightening (key kept) or
// a new bound.
void countChange(int64_t* counts, bool row, uint8_t before, uint8_t after) {
    // Fixing is tested first, so an entry that was fixed before and is changed again still counts
    // as a fixing. A range that stays a range is a tightening; a lower-bounded column that becomes
    // a range has gained a new bound.
    if (after == VnlBndFx)
        ++counts[row ? RowFixings : ColFixings];
    else if (after == before)
        ++counts[row ? RowTightenings : ColTightenings];
    else
        ++counts[row ? RowNewBounds : ColNewBounds];
}

// The rows and columns a reduced-cost pass handles between two looks at the
// clock: a few microseconds of work, so a pass over 10^5 columns ends within
// milliseconds of the time limit or a stop.
constexpr int32_t kPollStride = 4096;

// Cuts the pool from its end after sorting, so no remaining entry changes its index. A negative n
// empties the pool.
void sortAndTruncate(MipSolutionPool& pool, int32_t n) {
    pool.Sort(pool.GetNumSolutions());
    while (pool.GetNumSolutions() > std::max(n, 0)) pool.Remove(pool.GetNumSolutions() - 1);
}

}  // namespace

// Creates the work lists on first use and hands out the same object afterwards. Its lists are in
// use at the same time: ProbeCutoffBounds fills probeRows through CollectReducedCostChanges, which
// works in poolRows and calls RefreshDualPools, which works in changedRows. Sharing one list
// between these levels would overwrite the caller's data.
TreeWorker::StrongScratch& TreeWorker::strongLists() {
    if (!strongScratch)
        strongScratch = std::make_unique<StrongScratch>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers,
                                                        numRows, numCols);
    return *strongScratch;
}

// ---- One solution's step ------------------------------------------------------------

bool TreeWorker::IsPastTimeOrStopped() {
    if (env.IsInterrupted()) return true;
    const double limit = dbParams.Value(VnlPrmDbMipTimeLimit);
    // Without a limit the clock is not read and the reported time is not updated, which keeps the
    // poll cheap.
    if (!(limit < DBL_MAX)) return false;
    const double t = GetMipSeconds();
    dbInfo.MarkSet(VnlInfoDbMipTime).Value() = t;
    return t > limit;
}

// The propagation keeps a plain pointer to this worker, so the worker has to outlive dp's use of
// the poll.
void TreeWorker::WatchStops(DomainProp& dp) {
    dp.SetStopPoll([](void* worker) { return static_cast<TreeWorker*>(worker)->IsPastTimeOrStopped(); }, this);
}

// Tightens the node's bounds from one solution's duals and returns 5 if a row or column ends up
// with crossed bounds, otherwise 0, also when the solution cannot be used. With cutoff 10, dual
// bound 4 and d = 2, a column at lower bound 0 gets the upper bound 0 + 6 / 2 = 3. With lpIndexed
// the duals and bounds are in the node LP's numbering and are mapped to the node's.
int32_t TreeWorker::ApplyReducedCostBounds(MipSolution& x, double cutoff, double dualBound, int64_t* changes,
                                           bool useLpDuals, bool recomputeDuals, bool notifyDomainProp,
                                           double relTol, bool lpIndexed, bool farkasRay) {
    // Cleared before the first early return, because callers add the six counts up whatever the
    // result.
    for (int32_t k = 0; k < 6; ++k) changes[k] = 0;
    const int32_t rows = lpIndexed ? numLpRows : numRows;
    const int32_t cols = lpIndexed ? numLpCols : numCols;
    const RowColData& rowBounds = lpIndexed ? lpRowBounds : localRowBounds;
    const RowColData& colBounds = lpIndexed ? lpColBounds : localColBounds;
    // A Farkas ray prices the bounds without the objective, so no constant belongs in its value.
    const double offset = farkasRay ? 0.0 : lpIndexed ? lpObjOffset : objOffset;
    if (!(cutoff < DBL_MAX)) return 0;
    // These checks concern just the node LP's own solution. A stored solution brings its own duals
    // and does not depend on the state of the LP.
    if (&x == &lpSolution) {
        if (useLpDuals) {
            if (!dualStartValid) {
                if (!(recomputeDuals && luStartValid)) return 0;
                RecomputeNodeLpDuals(true);
            }
            if (!IsNodeLpDualFeasible()) return 0;
        } else if (!dualStartValid) {
            return 0;
        }
    }
    // The loops below index the dual arrays up to rows and cols, so a solution without duals or
    // with shorter arrays has to be turned away here.
    if (x.GetKind() == MipSolution::PrimalOnly || x.GetNumRows() < rows || x.GetNumCols() < cols) return 0;
    double z = dualBound;
    // -DBL_MAX asks for the dual objective to be computed here. In the LP's numbering the cuts
    // follow the rows and must be priced too, although the loop over rows below leaves them out.
    if (z == -DBL_MAX)
        z = lpIndexed ? x.DualObjective(numLpRows + numLpCuts, numLpCols, lpRowBounds, lpColBounds, offset)
                      : x.DualObjective(numRows, numCols, localRowBounds, localColBounds, offset);
    // If the dual bound has already passed the cutoff, the difference is negative and would push
    // the new bound beyond the one the variable sits at. Clamped to zero, it yields exactly that
    // bound, which is a fixing.
    const double gap = std::max(cutoff - z, 0.0);
    // A dual near the solver's tolerance may be noise, and dividing by it would give a bound
    // without meaning, so a hundred times the tolerance is required.
    const double theta = 100.0 * dbParams.Value(VnlPrmDbSimTolDual);
    const double tp = dbParams.Value(VnlPrmDbSimTolPrim);
    const bool atRoot = IsAtRoot();
    int32_t result = 0;
    const double* ys = x.GetYsConst();
    const double* rc = x.GetRcConst();
    // At the root the fixings are global: they leave both logics together,
    // each cover rewritten once, however many columns the pass fixes.
    std::optional<Logics::FixingBatch> globalBatch, localBatch;
    if (atRoot) {
        globalBatch.emplace(globalLogics);
        localBatch.emplace(localLogics);
    }

    bool stopped = false;
    for (int32_t i = 0; i < rows && result == 0; ++i) {
        // The clock is read at index 4095, 8191 and so on, so a pass over fewer than 4096 rows
        // does not read it at all.
        if (i % kPollStride == kPollStride - 1 && IsPastTimeOrStopped()) {
            stopped = true;
            break;
        }
        const uint8_t key = rowBounds.GetBoundKeys()[i];
        // Rows are handled only when ranged, unlike columns, which may gain a side they lack.
        if (key != VnlBndRa) continue;
        const double d = ys[i];
        if (!(d > theta || d < -theta)) continue;
        const int32_t r = lpIndexed ? lpToRow[static_cast<size_t>(i)] : i;
        if (r < 0 || r >= numRows) ThrowInternalError();
        const double shift = lpIndexed ? lpRowFixedShift[static_cast<size_t>(i)] : 0.0;
        const uint8_t type = rowBounds.GetTypes()[i];
        const double lower = rowBounds.GetLowerBounds()[i];
        const double upper = rowBounds.GetUpperBounds()[i];
        const uint8_t before = localRowBounds.GetBoundKeys()[r];
        bool changed = false;
        if (d > theta) {
            const double c = lower + gap / d;
            if (isUpperTighteningSignificant(r, type, key, lower, upper, c, relTol, 1e-6)) {
                // The significance test compares with the LP's row bounds and so uses c unshifted.
                // The shift converts c to the node's row and is added just for the bound that is
                // written.
                double v = c + shift;
                changed = TightenLocalUpper(r, v, atRoot, false, notifyDomainProp, true);
            }
        } else {
            // d is negative here, so the quotient lowers the bound: upper 10, gap 6 and d = -3
            // give the new lower bound 8.
            const double c = upper + gap / d;
            if (isLowerTighteningSignificant(r, type, key, lower, upper, c, relTol, 1e-6)) {
                double v = c + shift;
                changed = TightenLocalLower(r, v, atRoot, false, notifyDomainProp, true);
            }
        }
        if (!changed) continue;
        const uint8_t after = localRowBounds.GetBoundKeys()[r];
        countChange(changes, true, before, after);
        // A number stored under a missing side means nothing, so both sides must exist before they
        // are compared. Result 5 also ends the loops through their conditions.
        if (localRowBounds.GetLowerBounds()[r] > localRowBounds.GetUpperBounds()[r] + tp && HasLowerBound(after) &&
            HasUpperBound(after))
            result = 5;
    }

    for (int32_t j = 0; j < cols && result == 0 && !stopped; ++j) {
        if (j % kPollStride == kPollStride - 1 && IsPastTimeOrStopped()) {
            stopped = true;
            break;
        }
        const uint8_t key = colBounds.GetBoundKeys()[j];
        if (key == VnlBndFx) continue;
        const double d = rc[j];
        // The sign of d tells which bound the column is priced at, and that bound must exist to
        // measure from. A positive d needs a lower bound, a negative one an upper bound; free
        // columns are skipped.
        const bool up = d > theta && (key == VnlBndLo || key == VnlBndRa);
        const bool down = d < -theta && (key == VnlBndUp || key == VnlBndRa);
        if (!up && !down) continue;
        const int32_t c0 = lpIndexed ? lpToCol[static_cast<size_t>(j)] : j;
        if (c0 < 0 || c0 >= numCols) ThrowInternalError();
        const int32_t p = numRows + c0;
        const uint8_t type = colBounds.GetTypes()[j];
        const double lower = colBounds.GetLowerBounds()[j];
        const double upper = colBounds.GetUpperBounds()[j];
        const double vmin = colValueMin[static_cast<size_t>(c0)];
        const double vmax = colValueMax[static_cast<size_t>(c0)];
        const uint8_t before = localColBounds.GetBoundKeys()[c0];
        bool changed = false;
        if (up) {
            double c = lower + gap / d;
            if (isUpperTighteningSignificantEx(c0, type, key, lower, upper, c, vmin, vmax, relTol, tp))
                changed = TightenLocalUpper(p, c, atRoot, false, notifyDomainProp, true);
        } else {
            double c = upper + gap / d;
            if (isLowerTighteningSignificantEx(c0, type, key, lower, upper, c, vmin, vmax, relTol, tp))
                changed = TightenLocalLower(p, c, atRoot, false, notifyDomainProp, true);
        }
        if (!changed) continue;
        const uint8_t after = localColBounds.GetBoundKeys()[c0];
        countChange(changes, false, before, after);
        if ((after == VnlBndRa || after == VnlBndFx) &&
            localColBounds.GetLowerBounds()[c0] > localColBounds.GetUpperBounds()[c0] + tp)
            result = 5;
    }

    // Infeasible and stopped passes leave the loops through a flag and not by a return, so that
    // both batches are finished here. A new early return between the loops would bypass this.
    if (atRoot) {
        globalBatch->Finish();
        localBatch->Finish();
    }
    const int64_t fixings = changes[ColFixings] + changes[RowFixings];
    const int64_t newBounds = changes[ColNewBounds] + changes[RowNewBounds];
    const int64_t tightenings = changes[ColTightenings] + changes[RowTightenings];
    if (fixings > 0) CopyLpToNodeSolution();
    // Each count is kept twice. Counter 53 continues the driver's total, loaded from statistic 85,
    // while 111 holds this run's share, which SendStatistics adds to the same statistic 85. The
    // pairs 54 and 112, 55 and 113 work alike with 86 and 87.
    counters[111] += fixings;
    counters[53] += fixings;
    counters[112] += newBounds;
    counters[54] += newBounds;
    counters[113] += tightenings;
    counters[55] += tightenings;
    return result;
}

// ---- At a node --------------------------------------------------------------------------

int32_t TreeWorker::ReducedCostStrengthening(int64_t* changes, bool useLpDuals, bool recomputeDuals,
                                             bool notifyDomainProp, bool incremental, double relTol,
                                             bool dropInvalid, int32_t maxDualSolutions, int32_t maxFarkasRays) {
    // The node LP's solution goes first, then the stored duals, then the stored rays, and the
    // first crossing of bounds ends the sequence. The changes array is added to and not cleared,
    // so the caller has to initialise it.
    const double cutoff = std::min(GetDbCounter(DbCutoff), dbStats[DbIncumbent]);
    int64_t step[6];
    int32_t r = ApplyReducedCostBounds(lpSolution, cutoff, -DBL_MAX, step, useLpDuals, recomputeDuals,
                                       notifyDomainProp, relTol, true, false);
    for (int32_t k = 0; k < 6; ++k) changes[k] += step[k];
    // Negative means the default of two. This has to be settled before RefreshDualPools, which
    // takes a negative maximum as zero and would empty the pool.
    if (maxDualSolutions < 0) maxDualSolutions = 2;
    if (maxFarkasRays < 0) maxFarkasRays = 2;
    // Done even if the LP's step already found the node infeasible, so the pools' values still
    // take up the bounds just changed.
    RefreshDualPools(maxDualSolutions, maxFarkasRays, incremental, dropInvalid);
    if (r != 0) return r;
    for (int32_t pass = 0; pass < 2 && r == 0; ++pass) {
        MipSolutionPool& pool = pass == 0 ? dualPool : farkasPool;
        // For a ray the value plays the part of the objective, and at a feasible point it cannot
        // be positive beyond rounding. So 0.001 serves as its cutoff: with value -3 and d = 2 a
        // column may move at most 3.001 / 2 = 1.5005 from its bound.
        const double u = pass == 0 ? std::min(GetDbCounter(DbCutoff), dbStats[DbIncumbent]) : 0.001;
        // Without a cutoff the stored duals prove nothing, but the rays still do, so this skips
        // one pass and does not return.
        if (!(u < DBL_MAX)) continue;
        const int32_t limit = std::min(pass == 0 ? maxDualSolutions : maxFarkasRays, pool.GetNumSolutions());
        bool anyChanged = false;
        for (int32_t e = 0; e < limit; ++e) {
            const double value = pool.GetObjective(e);
            if (!(value > kInvalidValue)) continue;
            MipSolution& s = *pool.GetSolution(e);
            // The stored value is passed on as the dual bound, which saves pricing all bounds
            // again. Bounds tightened by an earlier entry of this loop can only raise the true
            // value, so the stored one gives a wider gap and a weaker but valid bound.
            r = ApplyReducedCostBounds(s, u, value, step, useLpDuals, recomputeDuals, notifyDomainProp, relTol,
                                       false, pass == 1);
            int64_t sum = 0;
            for (int32_t k = 0; k < 6; ++k) {
                changes[k] += step[k];
                sum += step[k];
            }
            // The idle count is the number of uses in a row without a change. Entries skipped for
            // an invalid value above do not age.
            s.SetIdleCount(sum == 0 ? s.GetIdleCount() + 1 : 0);
            s.SetUseCount(s.GetUseCount() + 1);
            if (sum > 0) anyChanged = true;
            if (r != 0) break;
        }
        // The loop has just moved bounds that the stored values were priced with, so they are
        // brought up to date before the next pass or the next caller reads them.
        if (anyChanged) RefreshDualPools(maxDualSolutions, maxFarkasRays, incremental, false);
    }
    return r;
}

// ---- The stored pools ---------------------------------------------------------------------

void TreeWorker::refreshPool(MipSolutionPool& pool, int32_t limit, bool incremental, bool dropInvalid, bool ray,
                             int32_t changedRows, int32_t changedCols) {
    // Reprices up to limit entries, either from scratch against the reference bounds or by
    // correcting the old value for the listed changed positions. The caller controls the reference
    // bounds, and the two ways need them in different states.
    StrongScratch& s = strongLists();
    const double td = dbParams.Value(VnlPrmDbSimTolDual);
    int32_t visits = std::min(limit, pool.GetNumSolutions());
    int32_t e = 0;
    while (visits > 0 && e < pool.GetNumSolutions()) {
        --visits;
        double w = pool.GetObjective(e);
        const MipSolution& x = *pool.GetSolution(e);
        bool invalid = x.GetKind() == MipSolution::PrimalOnly || x.GetNumRows() < numRows || x.GetNumCols() < numCols;
        if (!incremental) {
            // Prices against the reference bounds and not the local ones, so these must already be
            // a copy of the node's bounds.
            if (!invalid)
                w = x.DualObjective(numRows, numCols, dualRefRowBounds, dualRefColBounds, ray ? 0.0 : objOffset);
        } else {
            // A correction needs an old value to start from, which an invalid entry lacks; just
            // the full computation can give it one again.
            if (!(w > kInvalidValue)) break;
            // The value moves by the dual times the change of the bound it
            // prices.
            const auto update = [&](const RowColData& now, const RowColData& ref, int32_t k, double y) {
                if (!(std::fabs(y) > 1e-12)) return;
                const double l1 = lowerOrNone(now.GetBoundKeys()[k], now.GetLowerBounds()[k]);
                const double u1 = upperOrNone(now.GetBoundKeys()[k], now.GetUpperBounds()[k]);
                const double l0 = lowerOrNone(ref.GetBoundKeys()[k], ref.GetLowerBounds()[k]);
                const double u0 = upperOrNone(ref.GetBoundKeys()[k], ref.GetUpperBounds()[k]);
                if (l1 != l0) {
                    // A clearly positive dual needs the lower bound it prices. Once that bound is
                    // gone the dual objective has no finite value, so the entry proves nothing at
                    // this node.
                    if (l1 == -DBL_MAX && y > td) {
                        invalid = true;
                    } else if (y > 0 && l1 != -DBL_MAX) {
                        // Exchanges the old term for the new one: y = 2 with the lower bound
                        // moving from 1 to 3 adds 6 and takes off 2, raising the value by 4. If
                        // there was no lower bound before, the old value holds no term to take
                        // off.
                        w += y * l1;
                        if (l0 != -DBL_MAX) w -= y * l0;
                    }
                }
                if (u1 != u0) {
                    // The mirror case: a negative dual prices the upper bound, so losing that
                    // bound makes the entry invalid.
                    if (u1 == DBL_MAX && y < -td) {
                        invalid = true;
                    } else if (y < 0 && u1 != DBL_MAX) {
                        w += y * u1;
                        if (u0 != DBL_MAX) w -= y * u0;
                    }
                }
            };
            if (!invalid) {
                const double* ys = x.GetYsConst();
                const double* rc = x.GetRcConst();
                for (int32_t q = 0; q < changedRows; ++q) {
                    const int32_t i = s.changedRows[static_cast<size_t>(q)];
                    update(localRowBounds, dualRefRowBounds, i, ys[i]);
                }
                for (int32_t q = 0; q < changedCols; ++q) {
                    const int32_t j = s.changedCols[static_cast<size_t>(q)];
                    update(localColBounds, dualRefColBounds, j, rc[j]);
                }
            }
        }
        if (invalid) {
            w = kInvalidValue;
            if (dropInvalid) {
                // Removal brings the next entry to index e, so e must not advance.
                pool.Remove(e);
                continue;
            }
        }
        pool.SetObjective(e, w, false);
        ++e;
    }
}

// Makes the stored values fit the node's current bounds and cuts both pools to the given sizes.
// The dualRef bounds record the bounds the values were priced with; they and the values have to
// move together, or later corrections start from the wrong place.
void TreeWorker::RefreshDualPools(int32_t maxDualSolutions, int32_t maxFarkasRays, bool incremental,
                                  bool dropInvalid) {
    StartClock(kClockDualPools);
    // With no entry in either pool no stored value depends on the reference bounds, so the
    // comparison and the copy are saved.
    if (dualPool.GetNumSolutions() == 0 && farkasPool.GetNumSolutions() == 0) {
        StopClock(kClockDualPools);
        return;
    }
    StrongScratch& s = strongLists();
    const auto copyBound = [](RowColData& to, const RowColData& from, int32_t k) {
        to.SetBoundKey(k, from.GetBoundKeys()[k]);
        to.SetLowerBound(k, from.GetLowerBounds()[k]);
        to.SetUpperBound(k, from.GetUpperBounds()[k]);
    };
    bool full = !incremental;
    int32_t changedRows = 0, changedCols = 0;
    if (incremental) {
        // Compares the sides that exist, so a leftover number under a missing side does not count
        // as a change.
        const auto differs = [](const RowColData& a, const RowColData& b, int32_t k) {
            return lowerOrNone(a.GetBoundKeys()[k], a.GetLowerBounds()[k]) !=
                       lowerOrNone(b.GetBoundKeys()[k], b.GetLowerBounds()[k]) ||
                   upperOrNone(a.GetBoundKeys()[k], a.GetUpperBounds()[k]) !=
                       upperOrNone(b.GetBoundKeys()[k], b.GetUpperBounds()[k]);
        };
        for (int32_t i = 0; i < numRows; ++i)
            if (differs(localRowBounds, dualRefRowBounds, i)) s.changedRows[static_cast<size_t>(changedRows++)] = i;
        for (int32_t j = 0; j < numCols; ++j)
            if (differs(localColBounds, dualRefColBounds, j)) s.changedCols[static_cast<size_t>(changedCols++)] = j;
        // Past a fifth of all positions the values are computed anew: with 600 rows and 400
        // columns, 201 changes switch to the full computation while 200 still take the correction.
        if (changedRows + changedCols > 0.2 * (numRows + numCols)) full = true;
    }
    if (!full) {
        // The corrections need old and new bounds side by side, so the reference may be
        // overwritten only after both pools are done.
        refreshPool(dualPool, maxDualSolutions, true, dropInvalid, false, changedRows, changedCols);
        refreshPool(farkasPool, maxFarkasRays, true, dropInvalid, true, changedRows, changedCols);
        for (int32_t q = 0; q < changedRows; ++q)
            copyBound(dualRefRowBounds, localRowBounds, s.changedRows[static_cast<size_t>(q)]);
        for (int32_t q = 0; q < changedCols; ++q)
            copyBound(dualRefColBounds, localColBounds, s.changedCols[static_cast<size_t>(q)]);
    } else {
        // Here the order is reversed: the full computation prices against the reference, so the
        // node's bounds must be copied in first.
        for (int32_t i = 0; i < numRows; ++i) copyBound(dualRefRowBounds, localRowBounds, i);
        for (int32_t j = 0; j < numCols; ++j) copyBound(dualRefColBounds, localColBounds, j);
        // In this branch an invalid entry just receives the marker value; dropInvalid is not
        // passed on.
        refreshPool(dualPool, maxDualSolutions, false, false, false, 0, 0);
        refreshPool(farkasPool, maxFarkasRays, false, false, true, 0, 0);
    }
    for (int32_t pass = 0; pass < 2; ++pass) {
        MipSolutionPool& pool = pass == 0 ? dualPool : farkasPool;
        const int32_t limit = std::max(pass == 0 ? maxDualSolutions : maxFarkasRays, 0);
        // Entries from limit on were not priced with the new bounds. They are marked invalid
        // before sorting, so that an outdated value cannot win a place among the ones kept.
        for (int32_t e = limit; e < pool.GetNumSolutions(); ++e) pool.SetObjective(e, kInvalidValue, false);
        sortAndTruncate(pool, std::min(limit, pool.GetNumSolutions()));
    }
    StopClock(kClockDualPools);
}

// Tries to discard the node without solving its LP: 4 means a stored dual reaches the cutoff, 5
// that a ray proves infeasibility, 0 that nothing was shown. With refresh the pools are also cut
// to the two counts. Without it the stored values are taken as they are, so they must have been
// refreshed for the current bounds.
int32_t TreeWorker::CheckStoredDualProofs(int32_t dualCount, int32_t rayCount, bool refresh) {
    StartClock(kClockDualPools);
    if (refresh) RefreshDualPools(dualCount, rayCount, true, true);
    int32_t result = 0;
    for (int32_t pass = 0; pass < 2 && result == 0; ++pass) {
        MipSolutionPool& pool = pass == 0 ? dualPool : farkasPool;
        // A value just short of the cutoff still counts as a proof. Subtracting 1e-8 from DBL_MAX
        // leaves it unchanged, so the test below still recognises a missing cutoff. A ray must
        // clear a much larger margin, 0.001 for a primal tolerance of 1e-6, before the node is
        // declared infeasible.
        const double t = pass == 0 ? std::min(GetDbCounter(DbCutoff), dbStats[DbIncumbent]) - 1e-8
                                   : dbParams.Value(VnlPrmDbSimTolPrim) * 1000.0;
        if (!(t < DBL_MAX)) continue;
        const int32_t n = std::min(pool.GetNumSolutions(), pass == 0 ? dualCount : rayCount);
        for (int32_t e = 0; e < n; ++e) {
            MipSolution& s = *pool.GetSolution(e);
            const bool proof = pool.GetObjective(e) >= t;
            s.SetIdleCount(proof ? 0 : s.GetIdleCount() + 1);
            s.SetUseCount(s.GetUseCount() + 1);
            if (proof) {
                result = pass == 0 ? 4 : 5;
                // Entries behind the one that gave the proof are not looked at, so neither their
                // idle nor their use count changes.
                break;
            }
        }
    }
    StopClock(kClockDualPools);
    return result;
}

// ---- As lists ----------------------------------------------------------------------------

int32_t TreeWorker::CollectReducedCostBounds(MipSolution& x, double cutoff, double dualBound, BoundList& rowList,
                                             BoundList& colList, bool useLpDuals, bool recomputeDuals,
                                             double relTol, bool roundIntegers, bool lpIndexed, bool farkasRay) {
    // Derives the same bounds as ApplyReducedCostBounds but appends them to the lists in the
    // node's numbering and leaves the node as it is. It returns 5 at the first candidate that
    // crosses the opposite bound; what was appended before stays in the lists.
    const int32_t rows = lpIndexed ? numLpRows : numRows;
    const int32_t cols = lpIndexed ? numLpCols : numCols;
    const RowColData& rowBounds = lpIndexed ? lpRowBounds : localRowBounds;
    const RowColData& colBounds = lpIndexed ? lpColBounds : localColBounds;
    const double offset = farkasRay ? 0.0 : lpIndexed ? lpObjOffset : objOffset;
    if (!(cutoff < DBL_MAX)) return 0;
    // The node LP's duals must be current (or be made so) for every
    // solution, not only for the node LP's own.
    if (useLpDuals) {
        if (!dualStartValid) {
            if (!(recomputeDuals && luStartValid)) return 0;
            RecomputeNodeLpDuals(true);
        }
        if (!IsNodeLpDualFeasible()) return 0;
    } else if (!dualStartValid) {
        return 0;
    }
    if (x.GetKind() == MipSolution::PrimalOnly || x.GetNumRows() < rows || x.GetNumCols() < cols) return 0;
    double z = dualBound;
    if (z == -DBL_MAX)
        z = lpIndexed ? x.DualObjective(numLpRows + numLpCuts, numLpCols, lpRowBounds, lpColBounds, offset)
                      : x.DualObjective(numRows, numCols, localRowBounds, localColBounds, offset);
    const double gap = std::max(cutoff - z, 0.0);
    const double theta = 100.0 * dbParams.Value(VnlPrmDbSimTolDual);
    const double tp = dbParams.Value(VnlPrmDbSimTolPrim);
    const double ti = dbParams.Value(VnlPrmDbMipTolInt);
    const double* ys = x.GetYsConst();
    const double* rc = x.GetRcConst();

    // A candidate upper bound c (upperSide) or lower bound c against the
    // local bounds: appended, skipped (0) or infeasible (5). significant is
    // asked only where the local key has the side already.
    const auto candidate = [&](BoundList& list, int32_t index, const RowColData& local, bool upperSide, double c,
                               const auto& significant) -> int32_t {
        const uint8_t k = local.GetBoundKeys()[index];
        const double L = local.GetLowerBounds()[index];
        const double H = local.GetUpperBounds()[index];
        const uint8_t t = local.GetTypes()[index];
        if (upperSide) {
            // A free entry has nothing to compare with or to cross, so the candidate becomes its
            // single bound.
            if (k == VnlBndFr) {
                list.Append(index, t, VnlBndUp, L, c);
                return 0;
            }
            uint8_t key = k;
            // A first upper bound on an entry with a lower one makes it a range. It is news in any
            // case, so significance is not asked, just whether it crosses.
            if (k == VnlBndLo) {
                key = VnlBndRa;
                if (L > c + tp) return 5;
            } else {
                // An existing upper bound must be beaten by more than the tolerance and
                // significantly. Crossing is looked at after that, and not for an entry with an
                // upper bound alone, which has no lower bound to cross.
                if (!(H > c + tp) || !significant(k, L, H)) return 0;
                if ((k == VnlBndRa || k == VnlBndFx) && L > c + tp) return 5;
            }
            // A range that closes to within the tolerance is listed as fixed at its lower bound: L
            // = 2 and c = 2.0000001 give the value 2 on both sides, so no tiny interval is left.
            if (key == VnlBndRa && std::fabs(L - c) < tp)
                list.Append(index, t, VnlBndFx, L, L);
            else
                list.Append(index, t, key, L, c);
            return 0;
        }
        if (k == VnlBndFr) {
            list.Append(index, t, VnlBndLo, c, H);
            return 0;
        }
        uint8_t key = k;
        if (k == VnlBndUp) {
            key = VnlBndRa;
            if (c > H + tp) return 5;
        } else {
            if (!(L < c - tp) || !significant(k, L, H)) return 0;
            if ((k == VnlBndRa || k == VnlBndFx) && c > H + tp) return 5;
        }
        if (key == VnlBndRa && std::fabs(c - H) < tp)
            list.Append(index, t, VnlBndFx, c, c);
        else
            list.Append(index, t, key, c, H);
        return 0;
    };
    // Rows are taken for any gain above the primal tolerance; the stricter test that looks at the
    // value range applies to columns.
    const auto always = [](uint8_t, double, double) { return true; };

    for (int32_t i = 0; i < rows; ++i) {
        if (rowBounds.GetBoundKeys()[i] != VnlBndRa) continue;
        const double d = ys[i];
        if (!(d > theta || d < -theta)) continue;
        const int32_t r = lpIndexed ? lpToRow[static_cast<size_t>(i)] : i;
        if (r < 0 || r >= numRows) ThrowInternalError();
        const double shift = lpIndexed ? lpRowFixedShift[static_cast<size_t>(i)] : 0.0;
        const bool integer = roundIntegers && IsIntegerType(localRowBounds.GetTypes()[r]);
        int32_t code;
        if (d > theta) {
            // The shift is added before rounding, because it is the node's row that takes integer
            // values. With 2.4 from the LP and a shift of 0.7 the bound is floor(3.1) = 3;
            // rounding first would give 2.7 and cut off the value 3.
            double c = rowBounds.GetLowerBounds()[i] + gap / d + shift;
            // The tolerance keeps rounding errors from costing a whole unit: 2.9999999 with a
            // tolerance of 1e-6 becomes 3 and not 2.
            if (integer) c = std::floor(c + ti);
            code = candidate(rowList, r, localRowBounds, true, c, always);
        } else {
            double c = rowBounds.GetUpperBounds()[i] + gap / d + shift;
            if (integer) c = std::ceil(c - ti);
            code = candidate(rowList, r, localRowBounds, false, c, always);
        }
        if (code != 0) return code;
    }

    for (int32_t j = 0; j < cols; ++j) {
        const uint8_t key = colBounds.GetBoundKeys()[j];
        if (key == VnlBndFx) continue;
        const double d = rc[j];
        const bool up = d > theta && (key == VnlBndLo || key == VnlBndRa);
        const bool down = d < -theta && (key == VnlBndUp || key == VnlBndRa);
        if (!up && !down) continue;
        const int32_t p = lpIndexed ? lpToCol[static_cast<size_t>(j)] : j;
        if (p < 0 || p >= numCols) ThrowInternalError();
        const uint8_t t = localColBounds.GetTypes()[p];
        const bool integer = roundIntegers && IsIntegerType(t);
        const double vmin = colValueMin[static_cast<size_t>(p)];
        const double vmax = colValueMax[static_cast<size_t>(p)];
        int32_t code;
        if (up) {
            double c = colBounds.GetLowerBounds()[j] + gap / d;
            if (integer) c = std::floor(c + ti);
            // Captures c after rounding, so significance is judged on the bound that would be
            // listed, against the node's present bounds.
            const auto significant = [&](uint8_t k, double L, double H) {
                return isUpperTighteningSignificantEx(p, t, k, L, H, c, vmin, vmax, relTol, tp);
            };
            code = candidate(colList, p, localColBounds, true, c, significant);
        } else {
            double c = colBounds.GetUpperBounds()[j] + gap / d;
            if (integer) c = std::ceil(c - ti);
            const auto significant = [&](uint8_t k, double L, double H) {
                return isLowerTighteningSignificantEx(p, t, k, L, H, c, vmin, vmax, relTol, tp);
            };
            code = candidate(colList, p, localColBounds, false, c, significant);
        }
        if (code != 0) return code;
    }
    return 0;
}

// Collects from the node LP's solution directly into the caller's lists, then from each usable
// stored solution into a list of its own, which is merged. The caller's lists are appended to, so
// they should come in empty. The node's bounds are not changed, but the pools are refreshed and
// cut.
int32_t TreeWorker::CollectReducedCostChanges(BoundList& rowList, BoundList& colList, bool useLpDuals,
                                              bool recomputeDuals, double relTol, bool roundIntegers,
                                              int32_t maxDualSolutions, int32_t maxFarkasRays) {
    StrongScratch& s = strongLists();
    const double cutoff = std::min(GetDbCounter(DbCutoff), dbStats[DbIncumbent]);
    int32_t r = CollectReducedCostBounds(lpSolution, cutoff, -DBL_MAX, rowList, colList, useLpDuals, recomputeDuals,
                                         relTol, roundIntegers, true, false);
    // Unlike ReducedCostStrengthening, this returns before the pools are refreshed, so they stay
    // as they were.
    if (r != 0) return r;
    if (maxDualSolutions < 0) maxDualSolutions = 2;
    if (maxFarkasRays < 0) maxFarkasRays = 2;
    RefreshDualPools(maxDualSolutions, maxFarkasRays, true, true);
    const double tp = dbParams.Value(VnlPrmDbSimTolPrim);
    // One workspace for rows and one for columns serve all the merges below.
    SparseVector<int32_t> rowWork(env, numRows + cutRowRoom, PoolRows, true);
    SparseVector<int32_t> colWork(env, numCols, PoolColumns, true);
    for (int32_t pass = 0; pass < 2; ++pass) {
        MipSolutionPool& pool = pass == 0 ? dualPool : farkasPool;
        const double u = pass == 0 ? std::min(GetDbCounter(DbCutoff), dbStats[DbIncumbent]) : 0.001;
        if (!(u < DBL_MAX)) continue;
        const int32_t limit = std::min(pass == 0 ? maxDualSolutions : maxFarkasRays, pool.GetNumSolutions());
        for (int32_t e = 0; e < limit; ++e) {
            const double value = pool.GetObjective(e);
            if (!(value > kInvalidValue)) continue;
            MipSolution& x = *pool.GetSolution(e);
            // These lists are shared between the entries, so what the previous entry left would be
            // merged a second time.
            s.poolRows.count = 0;
            s.poolCols.count = 0;
            r = CollectReducedCostBounds(x, u, value, s.poolRows, s.poolCols, useLpDuals, recomputeDuals, relTol,
                                         roundIntegers, false, pass == 1);
            const bool produced = s.poolRows.count + s.poolCols.count > 0;
            // Merged before r is examined, so the changes found ahead of an infeasibility still
            // reach the caller's lists.
            if (s.poolRows.count > 0) MergeBoundChanges(rowList.AsList(), s.poolRows.AsBatch(), rowWork, tp);
            if (s.poolCols.count > 0) MergeBoundChanges(colList.AsList(), s.poolCols.AsBatch(), colWork, tp);
            x.SetIdleCount(produced ? 0 : x.GetIdleCount() + 1);
            x.SetUseCount(x.GetUseCount() + 1);
            if (r != 0) return r;
        }
    }
    return 0;
}

// Answers what the node's bounds would be if a solution of value limit were known: it sets that
// limit, applies the reduced-cost changes, propagates, copies the result out and puts the node
// back. Status is 0 for a finished trial, 5 for an infeasible one and 1 for a stopped one. The
// outputs are written in all three cases and hold whatever bounds were reached.
void TreeWorker::ProbeCutoffBounds(double limit, int32_t& status, RowColData& rowsOut, RowColData& colsOut) {
    StrongScratch& s = strongLists();
    DomainProp& dp = *domainProp;
    // An undo log instead of a copy of the node: the probe changes a few
    // positions (the reduced-cost changes and what propagates from them), so
    // each is saved before its first change and only those are put back.
    const size_t positions = static_cast<size_t>(numRows) + static_cast<size_t>(numCols);
    // Relies on the marks being zero on entry: resizing clears just the new elements, and restore
    // clears those that were set.
    if (s.probeLogged.size() < positions) s.probeLogged.resize(positions, 0);
    if (s.probeOrder.size() < static_cast<size_t>(std::max(numRows, numCols)))
        s.probeOrder.resize(static_cast<size_t>(std::max(numRows, numCols)));
    // A position is logged at most once, so room for all rows and all columns is enough for any
    // probe.
    s.savedRows.Reserve(numRows);
    s.savedCols.Reserve(numCols);
    s.savedRows.count = 0;
    s.savedCols.count = 0;
    const auto logBefore = [&](int32_t p) {
        uint8_t& logged = s.probeLogged[static_cast<size_t>(p)];
        // The first record holds the original bound. Saving again at a later change would replace
        // it with a tentative one.
        if (logged) return;
        logged = 1;
        // Positions number the rows first and the columns after them: column j is numRows + j,
        // while the log stores the index within its own kind.
        const RowColData& from = localStore(p);
        const int32_t k = indexOf(p);
        (p < numRows ? s.savedRows : s.savedCols)
            .Append(k, from.GetTypes()[k], from.GetBoundKeys()[k], from.GetLowerBounds()[k],
                    from.GetUpperBounds()[k]);
    };
    const bool savedTentative = tentativeMode;
    tentativeMode = true;
    const double savedIncumbent = dbStats[DbIncumbent];
    dp.SaveQueues();
    // CollectReducedCostChanges takes its cutoff from dbStats, so the trial limit has to stand
    // there as well as in the propagation.
    dbStats[DbIncumbent] = limit;
    dp.SetObjectiveLimit(limit);
    const auto restore = [&] {
        // The marks go first, so that a failure while restoring leaves none
        // behind for the next probe.
        for (int32_t q = 0; q < s.savedRows.count; ++q)
            s.probeLogged[static_cast<size_t>(s.savedRows.index[static_cast<size_t>(q)])] = 0;
        for (int32_t q = 0; q < s.savedCols.count; ++q)
            s.probeLogged[static_cast<size_t>(numRows + s.savedCols.index[static_cast<size_t>(q)])] = 0;
        for (int32_t pass = 0; pass < 2; ++pass) {
            const BoundList& saved = pass == 0 ? s.savedRows : s.savedCols;
            const RowColData& now = pass == 0 ? localRowBounds : localColBounds;
            const int32_t offset = pass == 0 ? 0 : numRows;
            if (saved.count <= 0) continue;
            // Rows and then columns by index, as a walk over the whole node
            // would meet them, so that the propagation's sums take the
            // changes back in the same order.
            int32_t* order = s.probeOrder.data();
            for (int32_t q = 0; q < saved.count; ++q) order[q] = q;
            std::sort(order, order + saved.count, [&](int32_t a, int32_t b) {
                return saved.index[static_cast<size_t>(a)] < saved.index[static_cast<size_t>(b)];
            });
            // Writing a bound moves no array, so the pointers stay valid.
            const uint8_t* keys = now.GetBoundKeys();
            const uint8_t* types = now.GetTypes();
            const double* lowers = now.GetLowerBounds();
            const double* uppers = now.GetUpperBounds();
            for (int32_t e = 0; e < saved.count; ++e) {
                const size_t q = static_cast<size_t>(order[e]);
                const int32_t k = saved.index[q];
                const uint8_t key = keys[k];
                const uint8_t type = types[k];
                // A number under a side the key lacks does not count as a difference; such
                // positions need no write.
                const bool same = key == saved.key[q] && type == saved.type[q] &&
                                  (!HasLowerBound(key) || lowers[k] == saved.lower[q]) &&
                                  (!HasUpperBound(key) || uppers[k] == saved.upper[q]);
                if (same) continue;
                SetLocalBound(offset + k, saved.key[q], saved.lower[q], saved.upper[q], false, true, true, false,
                              true);
                // An unchanged type needs no call: the bound just written
                // already marked the stores' index lists, and the propagation
                // ignores a type that stays.
                if (type != saved.type[q]) SetVarType(offset + k, saved.type[q], false, true, false);
            }
        }
        s.savedRows.count = 0;
        s.savedCols.count = 0;
        dp.ResetToSource(true);
        dp.RestoreQueues();
        dbStats[DbIncumbent] = savedIncumbent;
        dp.SetObjectiveLimit(savedIncumbent);
        tentativeMode = savedTentative;
    };
    // Once the limit and the tentative mode are set, leaving without restore would keep trial
    // bounds in the node. Errors are therefore caught, the node is put back and the error is
    // passed on.
    try {
        status = 0;
        s.probeRows.count = 0;
        s.probeCols.count = 0;
        // An infeasibility found here sets the status but does not end the trial: the changes
        // collected so far are still applied and propagated. The two -1 arguments choose the
        // default of two stored duals and two rays.
        if (CollectReducedCostChanges(s.probeRows, s.probeCols, false, false, 0.2, true, -1, -1) == 5) status = 5;
        // The trial fixes most columns of a large problem at a tight limit,
        // each fixing a walk of its rows: the clock is read between strides,
        // and a stop ends the trial with nothing learned (status 1).
        const auto stopped = [&](int32_t k) {
            // Index 0 passes the first test, so the clock is read before the first change of each
            // list that is not empty, and the stride test spares the other calls the poll.
            if (k % kPollStride != 0 || !IsPastTimeOrStopped()) return false;
            status = 1;
            return true;
        };
        for (int32_t k = 0; k < s.probeRows.count && status != 1; ++k) {
            if (stopped(k)) break;
            const size_t q = static_cast<size_t>(k);
            uint8_t key = s.probeRows.key[q];
            double lower = s.probeRows.lower[q], upper = s.probeRows.upper[q];
            // The propagation hears of every change, so that taking them
            // back through it leaves its copy equal to the node again.
            logBefore(s.probeRows.index[q]);
            TightenLocalBounds(s.probeRows.index[q], key, lower, upper, false, true, true, true, true);
        }
        // The status test keeps the columns untouched when the rows were already stopped.
        for (int32_t k = 0; k < s.probeCols.count && status != 1; ++k) {
            if (stopped(k)) break;
            const size_t q = static_cast<size_t>(k);
            uint8_t key = s.probeCols.key[q];
            double lower = s.probeCols.lower[q], upper = s.probeCols.upper[q];
            logBefore(numRows + s.probeCols.index[q]);
            TightenLocalBounds(numRows + s.probeCols.index[q], key, lower, upper, false, true, true, false, true);
        }
        int32_t c[4] = {0, 0, 0, 0};
        // Propagating many tentative bounds can take long, so a stopped trial skips it.
        const int32_t p = status == 1 ? 0 : dp.DoDomainPropagation(&c[0], &c[1], &c[2], &c[3]);
        if (status == 1) {
            // Stopped: the tentative bounds only go back.
        } else if (p == 1 || p == 2 || p == 3) {
            status = 5;
        } else {
            // The positions the hand-over will change, logged before it.
            sizePropagationLists(dp);
            // Rows and columns are fetched into the same arrays, so the rows must be logged before
            // the columns overwrite them.
            const int32_t rowCount = dp.GetPropagatedRows(propIndices.data(), propTypes.data(), propKeys.data(),
                                                          propLowers.data(), propUppers.data());
            for (int32_t k = 0; k < rowCount; ++k) logBefore(propIndices[k]);
            const int32_t colCount = dp.GetPropagatedColumns(propIndices.data(), propTypes.data(), propKeys.data(),
                                                             propLowers.data(), propUppers.data());
            for (int32_t k = 0; k < colCount; ++k) logBefore(numRows + propIndices[k]);
            ApplyChangesToWorker(dp, false, false);
        }
        // Copied while the trial's bounds still stand, since restore takes them back. The values
        // are written through plain pointers, so rowsOut and colsOut must already hold numRows and
        // numCols entries.
        for (int32_t pass = 0; pass < 2; ++pass) {
            const RowColData& from = pass == 0 ? localRowBounds : localColBounds;
            RowColData& to = pass == 0 ? rowsOut : colsOut;
            const int32_t n = pass == 0 ? numRows : numCols;
            if (n <= 0) continue;
            // The arrays and the packed elements take the same values the
            // one-entry setters would give them.
            const uint8_t* types = from.GetTypes();
            const uint8_t* keys = from.GetBoundKeys();
            const double* lowers = from.GetLowerBounds();
            const double* uppers = from.GetUpperBounds();
            uint8_t* toTypes = to.EditTypes();
            uint8_t* toKeys = to.EditBoundKeys();
            double* toLowers = to.EditLowerBounds();
            double* toUppers = to.EditUpperBounds();
            RowColElem* toElems = to.EditElems();
            for (int32_t k = 0; k < n; ++k) {
                toTypes[k] = types[k];
                toKeys[k] = toElems[k].key = keys[k];
                toLowers[k] = toElems[k].lower = lowers[k];
                toUppers[k] = toElems[k].upper = uppers[k];
            }
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

}  // namespace mipsolver
