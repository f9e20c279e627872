// The propagation driver: loading a problem, the call that runs the steps
// round after round to a fixpoint, its lighter variants, the row step that
// drives the single-row derivation, and the dual step.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "numeric/Numeric.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Tightens a working copy of the row and column bounds until a round changes nothing, a conflict
// appears or the work limit is reached. Load comes first: it copies the sources and keeps pointers
// to them, and a conflict later puts the working bounds back to them. The three public calls share
// propagationCall, which alternates the row steps with the dual step; both record fixings and
// tightenings through ChangeBound. Steps compare work with workLimit, and a stop request is served
// by lowering that limit. Probe runs one such call per side under a trial bound and then takes it
// back.
constexpr const char* kFile = "src/mip/domainprop";
// Marks an entry of stepKeys whose change has been dealt with. It shares the char with real bound
// keys, so it must differ from all of them.
constexpr char kApplied = 127;
// The work between two looks at the owner's clock and stop request: tens of
// microseconds of entry walks, against a clock read of tens of nanoseconds.
constexpr int64_t kStopPollWork = int64_t{1} << 16;
// Denominators tried for a scale that makes a row's coefficients integral.
constexpr double kRowScaleCandidates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25};
constexpr int32_t kRowScaleCandidateCount = static_cast<int32_t>(sizeof(kRowScaleCandidates) / sizeof(double));

bool isContinuousType(uint8_t type) { return type == VnlVarTypeCont || type == VnlVarTypeSemiCont; }
// The statuses that discard a call's result: applyLoggedChanges then undoes logged bounds instead
// of recording them, and propagationCall goes back to the source bounds.
bool isConflict(int32_t status) {
    return status == PropCutoff || status == PropInfeasible || status == PropDualInfeasible;
}

}  // namespace

// ---- Loading ----------------------------------------------------------------------

void DomainProp::Load(RowColData* sourceRows, RowColData* sourceColumns) {
    Guarded([&] {
        // The object reads the matrices' stored entries in place: both must be
        // flushed, one per orientation, and match the problem.
        if (!colMatrix || !rowMatrix || !colMatrix->IsColumnMajor() || rowMatrix->IsColumnMajor() ||
            colMatrix->GetNumPending() != 0 || rowMatrix->GetNumPending() != 0 ||
            colMatrix->GetNumRows() != numRows || colMatrix->GetNumCols() != numCols ||
            rowMatrix->GetNumRows() != numRows || rowMatrix->GetNumCols() != numCols || !sourceRows ||
            !sourceColumns || sourceRows->GetCount() != numRows || sourceColumns->GetCount() != numCols)
            ThrowInternalError();
        // The sources are kept by pointer as well as copied below. Later calls check their counts,
        // compare row keys with them and reset to them, so they must outlive the use of this
        // object or be replaced by another Load.
        rowSource = sourceRows;
        colSource = sourceColumns;
        // The matrices may hold other entries since the last load: the
        // entry offset maps are built again when first needed.
        entryOffsetsKnown = entryOffsetsTried = false;
        // Loading is not charged to the caller: whatever the rebuild below adds to work is dropped
        // again at the end.
        const int64_t workBefore = work;
        rowData.Assign(*rowSource);
        colData.Assign(*colSource);
        numIntegerVars = numBinaryVars = 0;
        for (const RowColData* data : {&rowData, &colData})
            for (int32_t k = 0; k < data->GetCount(); ++k) {
                numIntegerVars += IsIntegerType(data->GetTypes()[k]) ? 1 : 0;
                numBinaryVars += data->GetTypes()[k] == VnlVarTypeBin ? 1 : 0;
            }
        const uint8_t* keys = colSource->GetBoundKeys();
        const double* lowers = colSource->GetLowerBounds();
        const double* uppers = colSource->GetUpperBounds();
        // For each row, the widest swing that one column can give its activity, kept apart by
        // sign. With 3x, x in [0, 4], and 2y, y in [0, 5], the swings are 12 and 10, so
        // maxPosRange is 12. A row without unfixed positive entries keeps -DBL_MAX, and one
        // without negative entries keeps DBL_MAX in minNegRange.
        for (int32_t i = 0; i < numRows; ++i) {
            double largest = -DBL_MAX;
            double smallest = DBL_MAX;
            const Vector row = vectorOf(rowMatrix, i);
            for (int32_t e = 0; e < row.len; ++e) {
                const int32_t j = row.idx[e];
                const double a = row.val[e];
                // A fixed column cannot move the row, so it has no part in either extreme.
                if (keys[j] == VnlBndFx) continue;
                // A column that lacks one of its bounds can swing without limit and sets the
                // extreme to infinity, which the later max or min then leaves in place.
                const bool ranged = keys[j] == VnlBndRa;
                if (a > coefEps)
                    largest = ranged ? std::max(largest, a * (uppers[j] - lowers[j])) : DBL_MAX;
                else if (a < -coefEps)
                    smallest = ranged ? std::min(smallest, a * (uppers[j] - lowers[j])) : -DBL_MAX;
            }
            maxPosRange[i] = largest;
            minNegRange[i] = smallest;
        }
        ComputeColumnLengths();
        ComputeRowLengths();
        RebuildAndQueueAll();
        work = workBefore;
    });
}

// ---- The calls ------------------------------------------------------------------------

bool DomainProp::objectivePastCutoff() {
    // A minimum of -DBL_MAX means no finite bound on the objective, so nothing can be cut off.
    // Otherwise a minimum equal to the cutoff, or less than 1e-10 below it, counts as past. With
    // no cutoff the right side stays DBL_MAX, since subtracting 1e-10 is lost in rounding, and a
    // finite minimum does not exceed it.
    const double minimum = GetObjectiveMinActivity();
    if (minimum == -DBL_MAX) return false;
    return minimum > GetObjectiveCutoff() - 1e-10;
}

// The full call: implications, logics, rows and the dual step, repeated to a fixpoint. It has no
// round limit, so the 0 passed last is not read; just the work limit bounds it.
int32_t DomainProp::DoDomainPropagation(int32_t* changes, int32_t* newFiniteBounds, int32_t* fixings,
                                        int32_t* integerFixings) {
    return propagationCall(0, changes, newFiniteBounds, fixings, integerFixings, 0);
}

// The light call for probing: quick row passes with a cutoff test before each round, and no dual
// step. A maxRounds of 0 does no propagation.
int32_t DomainProp::ProbePropagation(int32_t* changes, int32_t* newFiniteBounds, int32_t* fixings,
                                     int32_t* integerFixings, int32_t maxRounds) {
    return propagationCall(1, changes, newFiniteBounds, fixings, integerFixings, maxRounds);
}

// The light call with the dual step added. It runs with noRounding set and does not test the
// objective cutoff.
int32_t DomainProp::QuickPropagation(int32_t* changes, int32_t* newFiniteBounds, int32_t* fixings,
                                     int32_t* integerFixings, int32_t maxRounds) {
    return propagationCall(2, changes, newFiniteBounds, fixings, integerFixings, maxRounds);
}

// Looks at the interrupt flag and the owner's callback once per kStopPollWork units of work. A
// stop is not thrown: it pulls workLimit down to the work done so far, so that the loops testing
// work < workLimit end by themselves with the bounds found up to then.
void DomainProp::pollStop() {
    if (!inPropagationCall) return;
    // The work of earlier calls counts too: a run of many small calls (a
    // probe per candidate) looks at the clock as one long call does.
    const int64_t total = workBeforeCall + work;
    if (total < nextStopPoll) return;
    // With the next poll due at 65536, 60000 units from earlier calls and 10000 from this one make
    // 70000, so the clock is read now and next at 135536.
    nextStopPoll = total + kStopPollWork;
    if (!(env->IsInterrupted() || (stopPoll && stopPoll(stopPollData)))) return;
    stopSeen = true;
    // The minimum keeps a limit that is already lower; a stop must not give the call more work.
    workLimit = std::min(workLimit, work);
}

// The common body of the three calls; kind is 0 for full, 1 for probe, 2 for quick. It runs the
// rounds, then cleans up in a fixed order: column dual values back, conflict reset or change
// status, row dual bounds, queues, counters. The return value is PropChanged, PropUnchanged or one
// of the conflict statuses, also when the work limit ended the call early.
int32_t DomainProp::propagationCall(int32_t kind, int32_t* changes, int32_t* newFiniteBounds, int32_t* fixings,
                                    int32_t* integerFixings, int32_t maxRounds) {
    // A stop lowers the work limit for this call alone.
    struct CallScope {
        DomainProp& d;
        int64_t savedWorkLimit;
        bool savedInCall;
        // Running this in a destructor restores the limit on every way out, an exception included.
        ~CallScope() {
            d.workLimit = savedWorkLimit;
            d.inPropagationCall = savedInCall;
            // A call inside another leaves its stop to the outer one.
            if (!savedInCall) d.stopSeen = false;
        }
    } scope{*this, workLimit, inPropagationCall};
    // Set after the scope has taken the old value, since that value is how the destructor tells a
    // nested call from an outer one.
    inPropagationCall = true;
    return Guarded([&]() -> int32_t {
        // The working copies, the sources and the problem size must agree, as all of them are
        // indexed by the same row and column numbers. The matrices are checked at the start alone.
        const auto checkSizes = [&](bool matrices) {
            if (rowData.GetCount() != numRows || rowSource->GetCount() != numRows || colData.GetCount() != numCols ||
                colSource->GetCount() != numCols)
                ThrowInternalError();
            if (matrices && (!colMatrix || !rowMatrix || colMatrix->GetNumCols() != numCols ||
                             colMatrix->GetNumRows() != numRows || rowMatrix->GetNumRows() != numRows ||
                             rowMatrix->GetNumCols() != numCols))
                ThrowInternalError();
        };
        checkSizes(true);
        const bool full = kind == 0;
        if (full && debugSolution) {
            env->LogAt(4, 11, kFile, __LINE__) << "DoDomainPropagation start\n" << std::flush;
            CheckAllAgainstDebugSolution();
        }
        // The call number also paces the rebuild and the divisor switch below, and
        // FindObjectiveStep uses it to space out its repeated scale searches.
        const int64_t n = ++counters[0];
        // The counters keep running across calls, so their starting values are kept and the
        // outputs are differences. Fixings are reported apart: those counted in counters[8] do not
        // enter the total of changes.
        const int64_t c4 = counters[4], c6 = counters[6], c8 = counters[8], c9 = counters[9], c12 = counters[12];
        *changes = *newFiniteBounds = *fixings = *integerFixings = 0;
        // The finished call's work moves into the running total before work restarts at zero.
        // pollStop adds the two, so this order keeps its clock spacing intact across calls.
        workBeforeCall += work;
        work = 0;
        status = 0;
        // With work just reset to 0, a stop that is already pending brings the limit down to 0 or
        // below here, and no round starts.
        pollStop();
        // This hits full calls numbered 499, 999 and so on. The number counts the light calls too,
        // and a light call that lands on it does not rebuild.
        if (full && (n + 1) % 500 == 0) RebuildAndQueueAll();
        changedRows.Clear();
        changedCols.Clear();
        dualMinLog.Clear();
        dualMaxLog.Clear();
        dualMinInfLog.Clear();
        dualMaxInfLog.Clear();
        rowTypeLog.Clear();
        colTypeLog.Clear();
        const bool savedDivisorSwitch = divisorSwitch;
        // For full calls the divisor work is open during the first 100 calls and then just once
        // per period: with a period of 10, call 108 skips it and call 109 does it. A period below
        // 1 turns it off altogether. The saved switch returns at the end of the call.
        if (full && divisorSwitch && (divisorPeriod < 1 || (n > 100 && (n + 1) % divisorPeriod != 0)))
            divisorSwitch = false;
        const bool savedNoRounding = noRounding;
        if (kind == 2) noRounding = true;

        if (full) {
            // The results start as changed so that the loop is entered; afterwards a further round
            // needs at least one step of the last round to have changed something.
            int32_t results[4] = {PropChanged, PropChanged, PropChanged, PropChanged};
            int32_t round = 1;
            const auto anyChanged = [&] {
                return std::any_of(results, results + 4, [](int32_t r) { return r == PropChanged; });
            };
            while (status == 0 && anyChanged() && work < workLimit) {
                // The counter is raised before use, so the first pass runs as round 2. The test
                // round < 3 at the dual step is therefore true in that first pass alone.
                ++round;
                if (objectivePastCutoff()) {
                    status = PropCutoff;
                    break;
                }
                // Anything other than changed or unchanged becomes the status of the call and ends
                // the loop. It also ends when a step has set status itself, as PropagateDual can.
                const auto settle = [&](int32_t r) {
                    if (r != PropUnchanged && r != PropChanged) status = r;
                    return status == 0;
                };
                int32_t a = 0, b = 0, c = 0, d = 0, fixes = 0;
                // A step that finds the work used up counts as unchanged, so that it cannot ask
                // for another round.
                results[0] = work < workLimit
                                 ? PropagateImplications(&a, &b, &c, &d, workLimit - work, false)
                                 : PropUnchanged;
                if (!settle(results[0])) break;
                results[1] = work < workLimit && useLogics ? PropagateLogics(&fixes, INT64_MAX) : PropUnchanged;
                if (!settle(results[1])) break;
                results[2] = work < workLimit ? PropagateRows() : PropUnchanged;
                if (!settle(results[2])) break;
                results[3] = work < workLimit ? PropagateDual(round < 3) : PropUnchanged;
                if (!settle(results[3])) break;
            }
            // The last steps may have raised the objective minimum after the test at the top of
            // the round. A conflict already found keeps its own status.
            if (!isConflict(status) && objectivePastCutoff()) status = PropCutoff;
        } else {
            for (int32_t round = 1; round <= maxRounds && status == 0 && work < workLimit; ++round) {
                if (kind == 1 && objectivePastCutoff()) {
                    status = PropCutoff;
                    break;
                }
                // The same number limits the rounds here and the passes inside each one: with
                // maxRounds at 3, up to three rounds run of up to three passes each.
                const int32_t rows = QuickPropagateRows(maxRounds);
                if (rows != PropUnchanged && rows != PropChanged) {
                    status = rows;
                    break;
                }
                int32_t dual = PropUnchanged;
                if (kind == 2 && work < workLimit && status == 0) {
                    // Here the counter starts at 1, so the first two rounds both run as first
                    // rounds of the dual step.
                    dual = PropagateDual(round <= 2);
                    if (dual != PropUnchanged && dual != PropChanged) {
                        status = dual;
                        break;
                    }
                }
                // Without a change from either step the next round would start from the same
                // bounds, so the call ends.
                if (rows != PropChanged && dual != PropChanged) break;
            }
        }

        const bool conflict = isConflict(status);
        // The column dual values the call changed do not outlive it.
        if (!full) work += dualMaxLog.Nnz() + dualMinLog.Nnz() + dualMaxInfLog.Nnz() + dualMinInfLog.Nnz();
        const uint8_t* colKeys = colData.GetBoundKeys();
        // The logs hold the values from before the call. A column fixed by the call is skipped,
        // since its dual values no longer matter while it stays fixed; after a conflict the fixing
        // is undone as well, so its old values must return too.
        const auto writeBack = [&](auto& log, auto& values) {
            for (int32_t p = 0; p < log.Nnz(); ++p) {
                const int32_t j = log.Items()[p].index;
                if (colKeys[j] != VnlBndFx || conflict) values[j] = log.Items()[p].value;
            }
        };
        writeBack(dualMaxLog, dualMaxActivity);
        writeBack(dualMinLog, dualMinActivity);
        writeBack(dualMaxInfLog, dualMaxInf);
        writeBack(dualMinInfLog, dualMinInf);
        // The infinity counts have just been put back, so membership among the candidates is
        // settled again: a column stays one while either count is 0. This has to read the logs
        // before they are cleared below.
        for (const auto* log : {&dualMaxInfLog, &dualMinInfLog})
            for (int32_t p = 0; p < log->Nnz(); ++p) {
                const int32_t j = log->Items()[p].index;
                if (colKeys[j] == VnlBndFx) continue;
                if (dualMinInf[j] == 0 || dualMaxInf[j] == 0)
                    dualCandidates.Add(j);
                else
                    dualCandidates.Remove(j);
            }
        dualMinLog.Clear();
        dualMaxLog.Clear();
        dualMinInfLog.Clear();
        dualMaxInfLog.Clear();

        // A conflict gives up all bounds of the call, those from rounds before the conflict
        // included. The caller gets the status and the source bounds, not a partly tightened
        // domain.
        if (status == PropInfeasible || status == PropDualInfeasible) {
            ++counters[2];
            ResetToSource(false);
        } else if (status == PropCutoff) {
            ++counters[3];
            ResetToSource(false);
        } else if (changedRows.Nnz() > 0 || changedCols.Nnz() > 0) {
            // Reaching a fixpoint and running out of work both end here: the status says whether
            // anything changed, not whether propagation was complete.
            ++counters[1];
            status = PropChanged;
        } else {
            status = PropUnchanged;
        }

        // The rows' dual bounds follow their working keys again.
        {
            const int32_t count = changedRows.Nnz();
            if (!full) work += count;
            SmartPtr<int32_t> rows(*env, PoolRows, kFile, __LINE__);
            std::copy(changedRows.Items(), changedRows.Items() + count, rows.Get());
            for (int32_t p = 0; p < count; ++p) {
                const int32_t r = rows[p];
                // After a conflict, or where the row has its source key again, nothing of the
                // call's dual bounds is worth keeping, and a plain reset is enough.
                if (conflict || rowData.GetBoundKeys()[r] == rowSource->GetBoundKeys()[r]) {
                    ResetRowDualBounds(r);
                    continue;
                }
                // The column dual values were put back to their state before the call, but this
                // row's key has changed for good. The working dual bounds are held aside, the
                // source ones set in their place, and the step from source to working is then
                // replayed so that the columns take it in.
                const double lower = dualLower[r], upper = dualUpper[r];
                const int32_t lowerSource = dualLowerSource[r], upperSource = dualUpperSource[r];
                ResetRowDualBoundsFromSource(r);
                // The old value comes first, then the new one. The arrays still hold the source
                // values at this point, so they may be overwritten just after both calls.
                OnRowDualLowerChange(r, dualLower[r], lower, dualLowerSource[r], lowerSource);
                OnRowDualUpperChange(r, dualUpper[r], upper, dualUpperSource[r], upperSource);
                dualLower[r] = lower;
                dualUpper[r] = upper;
                dualLowerSource[r] = lowerSource;
                dualUpperSource[r] = upperSource;
            }
        }
        // Rows and columns left over when the work limit ended the call are dropped too. Probe
        // saves the queues beforehand for this reason.
        rowQueue.Clear();
        colQueue.Clear();
        *changes = static_cast<int32_t>(counters[4] - c4 + counters[6] - c6 + counters[12] - c12);
        *newFiniteBounds = static_cast<int32_t>(counters[4] - c4);
        *fixings = static_cast<int32_t>(counters[8] - c8);
        *integerFixings = static_cast<int32_t>(counters[9] - c9);
        divisorSwitch = savedDivisorSwitch;
        noRounding = savedNoRounding;
        // During a probe the refresh is left out; probeSide resets the propagated bounds right
        // after the call.
        if (!inProbe) refreshStaleActivities();
        checkSizes(false);
        if (full && debugSolution) {
            env->LogAt(4, 11, kFile, __LINE__) << "DoDomainPropagation end\n" << std::flush;
            CheckAllAgainstDebugSolution();
        }
        return status;
    });
}

// ---- The row step ------------------------------------------------------------------------

void DomainProp::applyLoggedChanges(int32_t result, bool* changed) {
    // The derivation steps write new column bounds straight into colData and log the old ones.
    // Here each logged position is settled: on a conflict the old bounds go back, otherwise the
    // change is counted and passed to ChangeBound so that activities and queues can follow. The
    // elems copy of a bound must agree with the three arrays, hence the double assignments.
    uint8_t* keys = colData.EditBoundKeys();
    double* lowers = colData.EditLowerBounds();
    double* uppers = colData.EditUpperBounds();
    RowColElem* elems = colData.EditElems();
    const uint8_t* types = colData.GetTypes();
    for (int32_t p = stepChanged.Nnz() - 1; p >= 0; --p) {
        const int32_t q = stepChanged.Items()[p];
        const char logged = stepKeys.GetValue(q);
        if (logged == kApplied) continue;
        // Positions below numRows stand for rows. The derivation logs columns alone, so a row here
        // means a broken log.
        if (q < numRows) ThrowInternalError();
        const int32_t j = q - numRows;
        const uint8_t k0 = static_cast<uint8_t>(logged);
        const double l0 = stepLowers.GetValue(q), u0 = stepUppers.GetValue(q);
        if (isConflict(result)) {
            // The in-place change is undone, without bookkeeping.
            keys[j] = elems[j].key = k0;
            lowers[j] = elems[j].lower = l0;
            uppers[j] = elems[j].upper = u0;
        } else {
            uint8_t k = keys[j];
            const double l = lowers[j];
            double u = uppers[j];
            const uint8_t type = types[j];
            const bool integer = IsIntegerType(type);
            // A range that has shrunk to a width the column may be fixed over becomes a fixing at
            // its lower bound, so that no nearly empty range stays among the active entries.
            if (k == VnlBndRa && IsFixingWidth(j, std::fabs(u - l))) {
                k = VnlBndFx;
                u = l;
            }
            // A changed key on a column that was not ranged means that a side became finite, such
            // as a lower bounded column turning ranged. A ranged column that becomes fixed had
            // both sides already and is not counted.
            if (k != k0 && k0 != VnlBndRa) {
                ++counters[4];
                if (integer) ++counters[5];
            }
            if (k == VnlBndFx) {
                ++counters[8];
                if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt) ++counters[9];
                if (type == VnlVarTypeBin) ++counters[10];
            } else {
                ++counters[6];
                if (integer) ++counters[7];
            }
            *changed = true;
            // The old bounds must come from the log, because colData already holds the new ones
            // and could not show the difference.
            ChangeBound(q, k0, l0, u0, k, l, u, true, true);
        }
        // The mark keeps a second run over the same log from undoing or counting this change
        // again.
        stepKeys.Set(q, kApplied);
    }
}

// Moves the sides of a row whose active columns are all integer onto values its activity can
// reach. Unit coefficients give a grid of step 1; other integral coefficients just get their
// divisor stored for later; fractional ones are first scaled to integers. The grid is shifted by
// the activity F of the fixed columns, which need not be integral.
int32_t DomainProp::roundIntegerRow(int32_t r) {
    const Vector v = vectorOf(rowMatrix, r);
    const int32_t k = rowLength[r];
    const double tol = primalTol;
    // The active entries come first in the row and the fixed ones follow from k on. Their sum is
    // taken afresh here because an error in an updated sum would shift the whole grid; the fresh
    // value also replaces the stored one.
    const auto exactFixed = [&] {
        double f = 0.0;
        const double* lowers = colData.GetLowerBounds();
        for (int32_t e = k; e < v.len; ++e) f += v.val[e] * lowers[v.idx[e]];
        work += v.len - k;
        fixedActivity[r] = f;
        return f;
    };
    uint8_t key = rowData.GetBoundKeys()[r];
    double lo = rowData.GetLowerBounds()[r];
    double up = rowData.GetUpperBounds()[r];
    // The local copies follow the change, as the upper side is handled after the lower one and
    // must see its result.
    const auto setBounds = [&](uint8_t newKey, double newLo, double newUp) {
        ChangeBound(r, key, lo, up, newKey, newLo, newUp, true, true);
        key = newKey;
        lo = newLo;
        up = newUp;
    };
    if (nonUnitCount[r] == 0) {
        const double F = exactFixed();
        if (key == VnlBndFx) {
            // In an equation the integer columns must add up to exactly lo - F, so a fractional
            // remainder leaves no solution.
            if (!isIntegral(lo - F, 100.0 * tol)) {
                ++counters[15];
                return PropInfeasible;
            }
            return PropUnchanged;
        }
        if (key == VnlBndLo || key == VnlBndRa) {
            // With F = 0.5 and a lower side of 2.2, the integer part must be at least 1.7, hence
            // 2, and the side moves to 2.5. The tolerance keeps a side just above a grid value
            // from jumping a whole step.
            double newLo = std::ceil(lo - F - integralityTol) + F;
            if (newLo > lo + tol) {
                // A rounded side that lands within the tolerance of the other one takes its exact
                // value, so rounding noise cannot make the two cross.
                if (HasUpperBound(key) && std::fabs(up - newLo) < tol) newLo = up;
                setBounds(key, newLo, up);
                ++counters[15];
            }
        }
        if (key == VnlBndUp || key == VnlBndRa) {
            double newUp = std::floor(up - F + integralityTol) + F;
            if (newUp < up - tol) {
                if (HasLowerBound(key) && std::fabs(newUp - lo) < tol) newUp = lo;
                setBounds(key, lo, newUp);
                ++counters[15];
            }
        }
        return PropUnchanged;
    }
    const double F0 = fixedActivity[r];
    // A side equal to F0 lies on the grid whatever the step is. If no finite side differs from it,
    // there is nothing to round and the scale search is spared.
    if (!((HasLowerBound(key) && lo - F0 != 0.0) || (HasUpperBound(key) && up - F0 != 0.0))) return PropUnchanged;
    if (nonIntegralCount[r] == 0) {
        // A negative divisor means not computed yet. The result is stored, so the entries are
        // walked once and later visits return at once.
        if (rowDivisor[r] < 0.0 && divisorSwitch) {
            work += k;
            rowDivisor[r] = gcdOfScaledValues(k, v.val, 0.0);
        }
        return PropUnchanged;
    }
    // The scale search below is the costly part, and propagationCall opens it periodically through
    // this switch.
    if (!divisorSwitch) return PropUnchanged;
    work += k;
    // The coefficients come back call after call: their multipliers are kept.
    IntegralMultiplierMemo memo{scaleMemoValues.data(), scaleMemoMultipliers.data(), scaleMemoSize};
    const double s =
        findRowIntegerScale(k, v.val, kRowScaleCandidateCount, kRowScaleCandidates, 1e10, 1e-8, true, memo);
    // Without a usable scale the reachable values are unknown, and the sides stay as they are.
    if (!(s >= 1.0)) return PropUnchanged;
    const double g = gcdOfScaledValues(k, v.val, s);
    // For 1.5x + 4.5y and a scale of 2, the scaled values are 3 and 9, their divisor is 3 and the
    // activity moves in steps of 1.5. With F = 0, an upper side of 7 is 4.67 steps and comes down
    // to 4 steps, that is 6.
    const double unit = g / s;
    const double F = exactFixed();
    // The row's activity moves in steps of unit, and a point may miss the
    // row by the primal tolerance: the sides are read in steps, within that
    // tolerance over the step. Coefficients of 1e-5 made steps of 1e-5,
    // and a side 1.5e-7 off a step (a column fixed at one end of its narrow
    // range) proved a row of integers infeasible.
    const double sideTol = tol / unit;
    if (key == VnlBndFx) {
        if (!isIntegral((lo - F) / unit, std::max(100.0 * tol, sideTol))) {
            ++counters[15];
            return PropInfeasible;
        }
        return PropUnchanged;
    }
    const double roundingTol = std::max(integralityTol, sideTol);
    if ((key == VnlBndLo || key == VnlBndRa) && lo - F != 0.0) {
        double newLo = unit * std::ceil((lo - F) / unit - roundingTol) + F;
        if (newLo > lo + tol) {
            if (HasUpperBound(key) && std::fabs(up - newLo) < tol) newLo = up;
            setBounds(key, newLo, up);
            ++counters[15];
        }
    }
    if ((key == VnlBndUp || key == VnlBndRa) && up - F != 0.0) {
        double newUp = unit * std::floor((up - F) / unit + roundingTol) + F;
        if (newUp < up - tol) {
            // An upper side that drops onto the lower one turns the row into an equation, so the
            // key changes along with the value.
            uint8_t newKey = key;
            if (HasLowerBound(key) && std::fabs(newUp - lo) < tol) {
                newUp = lo;
                newKey = VnlBndFx;
            }
            setBounds(newKey, lo, newUp);
            ++counters[15];
        }
    }
    // Rounding both sides inward can leave no grid value between them: with steps of 1.5, the
    // range [6.5, 7] becomes a lower side of 7.5 and an upper side of 6.
    if (key == VnlBndRa && up - lo < -tol) {
        ++counters[15];
        return PropInfeasible;
    }
    return PropUnchanged;
}

// Checks one queued row against its activity range and enters it in secondStage if column bounds
// may follow from it. The quick pass sets full to false and so leaves out forcing and rounding. A
// PropInfeasible return can come after bounds were changed; the caller's conflict handling resets
// them. again is set when another pass could find more, and is not cleared here.
int32_t DomainProp::examineRow(int32_t r, bool full, bool* again) {
    int32_t result = PropUnchanged;
    const double tol = primalTol;
    const uint8_t rowType = rowData.GetTypes()[r];
    if (rowData.GetBoundKeys()[r] == VnlBndFr || !isContinuousType(rowType)) return result;
    const int32_t k = rowLength[r];
    // These read the data at the time of the call, because the ChangeBound calls below alter the
    // row's key, sides and activities.
    const auto keyOf = [&] { return rowData.GetBoundKeys()[r]; };
    const auto lowerOf = [&] { return rowData.GetLowerBounds()[r]; };
    const auto upperOf = [&] { return rowData.GetUpperBounds()[r]; };
    // The stored sums leave out infinite contributions, so the two values are true bounds on the
    // activity just where the matching infinity count is 0. The uses below test that first.
    const auto minAct = [&] { return minActivity[r] + fixedActivity[r]; };
    const auto maxAct = [&] { return maxActivity[r] + fixedActivity[r]; };

    // Forcing rows: a side met only with every column at one bound.
    if (full && k >= 1) {
        // With x + y <= 0 and both columns at least 0, the minimum activity 0 meets the upper
        // side, and the row can hold only with both columns at 0. A minimum beyond the side by
        // more than the tolerance proves infeasibility instead.
        const uint8_t key = keyOf();
        int32_t forcing = 0;
        if (HasUpperBound(key) && minActivityInf[r] == 0 && minAct() >= upperOf() - tol) {
            if (minAct() > upperOf() + tol) return PropInfeasible;
            forcing = 1;  // every column at its minimum contribution
        } else if (HasLowerBound(key) && maxActivityInf[r] == 0 && maxAct() <= lowerOf() + tol) {
            if (maxAct() < lowerOf() - tol) return PropInfeasible;
            forcing = 2;  // every column at its maximum contribution
        }
        if (forcing) {
            // A side met within the tolerance only leaves each column that
            // slack over its entry: a column fixed at its bound across more
            // than it may be fixed over moves its other rows by that times
            // their entries (an equation's slack of 1e-6 on x with 163.73 x
            // elsewhere put that row 9e-5 past its side). Such a row is left
            // for the LP.
            const double slack = forcing == 1 ? upperOf() - minAct() : maxAct() - lowerOf();
            // Without slack the columns have no room to leave their bounds and need no check of
            // their width.
            if (slack > 0.0) {
                const Vector v = vectorOf(rowMatrix, r);
                for (int32_t e = 0; e < k && forcing; ++e)
                    if (!IsFixingWidth(v.idx[e], slack / std::fabs(v.val[e]))) forcing = 0;
            }
        }
        if (forcing) {
            // The fixings reorder the row's active entries: fix from a copy.
            SmartPtr<int32_t> cols(*env, PoolColumns, kFile, __LINE__);
            SmartPtr<double> coefficients(*env, PoolColumns, kFile, __LINE__);
            const Vector v = vectorOf(rowMatrix, r);
            std::copy(v.idx, v.idx + k, cols.Get());
            std::copy(v.val, v.val + k, coefficients.Get());
            for (int32_t e = 0; e < k; ++e) {
                const int32_t j = cols[e];
                const double a = coefficients[e];
                const uint8_t ck = colData.GetBoundKeys()[j];
                if (ck == VnlBndFx) ThrowInternalError();
                // The minimum activity takes a column with a positive entry at its lower bound and
                // one with a negative entry at its upper bound; for the maximum it is the other
                // way round.
                const bool atLower = (forcing == 1) == (a > 0.0);
                // The infinity count was 0, so the bound asked for must exist. If it is missing,
                // counts and bounds have come apart, and the code stops instead of fixing at a
                // meaningless value.
                if (atLower ? !HasLowerBound(ck) : !HasUpperBound(ck)) ThrowInternalError();
                const double value = atLower ? colData.GetLowerBounds()[j] : colData.GetUpperBounds()[j];
                ChangeBound(numRows + j, ck, colData.GetLowerBounds()[j], colData.GetUpperBounds()[j], VnlBndFx,
                            value, value, true, true);
                const uint8_t type = colData.GetTypes()[j];
                ++counters[8];
                if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt) ++counters[9];
                if (type == VnlVarTypeBin) ++counters[10];
            }
            result = PropChanged;
            *again = true;
        }
    }

    // Redundant rows and sides.
    if (!rowFilter || rowFilter->GetKsConst()[r] == VnlStaBa) {
        // The sides are read again, since the forcing part may have just changed the bounds that
        // the activities depend on. With a row filter set, just the rows it marks VnlStaBa come
        // here.
        const uint8_t key = keyOf();
        const double lo = lowerOf(), up = upperOf();
        // A side that the activity range already respects cannot cut anything off. For a lower
        // side of 2 and a minimum activity of 4, no choice of columns can break it.
        const bool lowerRedundant = HasLowerBound(key) && minActivityInf[r] == 0 && minAct() >= lo - tol;
        const bool upperRedundant = HasUpperBound(key) && maxActivityInf[r] == 0 && maxAct() <= up + tol;
        if (rowStep) {
            // A missing side counts as redundant, so the row is freed when nothing is left for it
            // to enforce. The old side values travel along unchanged and the key alone tells that
            // they do not apply.
            if ((lowerRedundant || !HasLowerBound(key)) && (upperRedundant || !HasUpperBound(key))) {
                ChangeBound(r, key, lo, up, VnlBndFr, lo, up, true, true);
                ++counters[11];
                result = PropChanged;
                *again = true;
            } else if (lowerRedundant) {
                // A row with just a lower side would have been freed above, so an upper side must
                // exist here.
                if (!HasUpperBound(key)) ThrowInternalError();
                ChangeBound(r, key, lo, up, VnlBndUp, lo, up, true, true);
                ++counters[13];
                result = PropChanged;
                *again = true;
            } else if (upperRedundant) {
                ChangeBound(r, key, lo, up, VnlBndLo, lo, up, true, true);
                ++counters[13];
                result = PropChanged;
                *again = true;
            }
        } else if (altRowStep) {
            // In this mode redundant sides are not dropped but pulled in to the activity: for 2 <=
            // x + y <= 10 with a minimum activity of 4, the lower side becomes 4. Probe selects it
            // with rowMode 0.
            if (HasLowerBound(key) && minActivityInf[r] == 0) {
                const double m = minAct();
                const uint8_t kk = keyOf();
                const double l = lowerOf(), u = upperOf();
                if (m >= l + tol && IsLowerTighteningSignificant(r, rowType, kk, l, u, m)) {
                    result = PropChanged;
                    *again = true;
                    // The smallest activity already lies past the upper side, so no point
                    // satisfies the row.
                    if ((kk == VnlBndRa || kk == VnlBndFx) && m - tol > u) return PropInfeasible;
                    // A tightened side that meets the other within the tolerance makes the row an
                    // equation at the activity value.
                    const uint8_t nk = kk == VnlBndRa && std::fabs(u - m) < tol ? static_cast<uint8_t>(VnlBndFx) : kk;
                    ChangeBound(r, kk, l, u, nk, m, nk == VnlBndFx ? m : u, true, true);
                    ++counters[12];
                }
            }
            // The key is read again because the lower half may have turned the row into an
            // equation.
            if (HasUpperBound(keyOf()) && maxActivityInf[r] == 0) {
                const double M = maxAct();
                const uint8_t kk = keyOf();
                const double l = lowerOf(), u = upperOf();
                if (M <= u - tol && IsUpperTighteningSignificant(r, rowType, kk, l, u, M)) {
                    result = PropChanged;
                    *again = true;
                    if ((kk == VnlBndRa || kk == VnlBndFx) && M + tol < l) return PropInfeasible;
                    const uint8_t nk = kk == VnlBndRa && std::fabs(M - l) < tol ? static_cast<uint8_t>(VnlBndFx) : kk;
                    ChangeBound(r, kk, l, u, nk, nk == VnlBndFx ? M : l, M, true, true);
                    ++counters[12];
                }
            }
        }
    }

    if (keyOf() == VnlBndFr) return result;
    // A column's bound follows from a side and the other columns' activity. With one infinite term
    // that still works for the column which causes it; with two on both sides, every residual is
    // infinite and the row can give nothing.
    if (minActivityInf[r] < 2 || maxActivityInf[r] < 2) secondStage.Add(r);
    if (full && rowLength[r] >= 1 && integerCount[r] == rowLength[r]) {
        // Rounding runs before the second stage takes up the row, so the column bounds are derived
        // from the rounded sides.
        if (roundIntegerRow(r) == PropInfeasible) return PropInfeasible;
    }
    return result;
}

// Derives column bounds from the rows collected by examineRow. Each row's log is settled before
// the next row is taken, so the next one works with recorded bounds. The first conflict ends the
// loop, and the logs are left empty for the next user.
int32_t DomainProp::tightenSecondStage(bool* again) {
    int32_t result = PropUnchanged;
    for (int32_t p = 0; p < secondStage.Nnz() && (result == PropUnchanged || result == PropChanged); ++p) {
        const int32_t r = secondStage.Items()[p];
        stepChanged.Clear();
        stepKeys.Clear();
        stepLowers.Clear();
        stepUppers.Clear();
        const int32_t g = PropagateSingleRow(r, stepChanged, stepKeys, stepLowers, stepUppers);
        if (stepChanged.Nnz() > 0 && result == PropUnchanged) result = PropChanged;
        work += stepChanged.Nnz();
        bool changed = false;
        // The row's status decides here whether its logged bounds are recorded or put back, so a
        // conflict leaves no half recorded change behind.
        applyLoggedChanges(g, &changed);
        if (changed) *again = true;
        if (isConflict(g)) result = g;
    }
    stepChanged.Clear();
    stepKeys.Clear();
    stepLowers.Clear();
    stepUppers.Clear();
    return result;
}

int32_t DomainProp::PropagateRows() {
    return Guarded([&]() -> int32_t {
        // Each pass first runs the steps for special rows, then examines the queued rows, then the
        // objective row, and last derives column bounds from the second stage. Passes repeat while
        // something changed and work is left.
        int32_t result = PropUnchanged;
        bool again = true;
        while (work < workLimit && again) {
            again = false;
            // Turns a change into a wish for another pass and lets just the two infeasible
            // statuses through, so the callers below may return whatever is not unchanged.
            const auto subStep = [&](int32_t r) -> int32_t {
                if (r == PropInfeasible || r == PropDualInfeasible) return r;
                if (r == PropChanged) {
                    result = PropChanged;
                    again = true;
                }
                return PropUnchanged;
            };
            int32_t r = subStep(DetectImpliedIntegers());
            if (r != PropUnchanged) return r;
            if (work < workLimit && (r = subStep(ProcessSingletonRows())) != PropUnchanged) return r;
            if (work < workLimit && (r = subStep(ProcessEmptyRows())) != PropUnchanged) return r;
            if (rowQueue.Nnz() == 0) return result;
            // examineRow adds to this list, so rows left over from an earlier pass would be
            // processed twice. Each exit that may leave entries clears it.
            if (secondStage.Nnz() != 0) ThrowInternalError();
            const int32_t count = rowQueue.Nnz();
            SmartPtr<int32_t> rows(*env, PoolRows, kFile, __LINE__);
            std::copy(rowQueue.Items(), rowQueue.Items() + count, rows.Get());
            // The queue is emptied before the copied rows are examined, so rows queued by their
            // changes stay for the next pass and are not lost.
            rowQueue.Clear();
            if (work < workLimit) {
                for (int32_t p = 0; p < count && (result == PropUnchanged || result == PropChanged); ++p) {
                    if (examineRow(rows[p], true, &again) == PropInfeasible) {
                        result = PropInfeasible;
                        break;
                    }
                    if (again) result = result == PropUnchanged ? PropChanged : result;
                }
                if (work < workLimit) {
                    // The objective gives bounds like a row whose side is the cutoff, and it is
                    // taken up again just when it has changed.
                    if ((result == PropUnchanged || result == PropChanged) && objectiveChanged) {
                        stepChanged.Clear();
                        stepKeys.Clear();
                        stepLowers.Clear();
                        stepUppers.Clear();
                        const int32_t o = PropagateObjectiveRow(stepChanged, stepKeys, stepLowers, stepUppers);
                        if (stepChanged.Nnz() > 0 && result == PropUnchanged) result = PropChanged;
                        work += stepChanged.Nnz();
                        // A conflict leaves its derived bounds in place: they
                        // go back before the logs are emptied.
                        if (o == PropInfeasible) {
                            bool changed = false;
                            applyLoggedChanges(o, &changed);
                        }
                        if (o != PropUnchanged) result = o;
                        if (o == PropChanged) again = true;
                        stepChanged.Clear();
                        stepKeys.Clear();
                        stepLowers.Clear();
                        stepUppers.Clear();
                    }
                    if (result == PropUnchanged || result == PropChanged) {
                        const int32_t t = tightenSecondStage(&again);
                        if (t != PropUnchanged) result = t;
                    }
                }
            }
            secondStage.Clear();
            if (isConflict(result)) return result;
        }
        return result;
    });
}

// The cheap variant of PropagateRows: no steps for special rows, no forcing, no rounding and no
// objective row. The number of passes is capped by maxPasses as well as by the work limit.
int32_t DomainProp::QuickPropagateRows(int32_t maxPasses) {
    return Guarded([&]() -> int32_t {
        int32_t result = PropUnchanged;
        for (int32_t pass = 0; pass < maxPasses && work < workLimit; ++pass) {
            const int32_t count = rowQueue.Nnz();
            if (count == 0) break;
            if (secondStage.Nnz() != 0) ThrowInternalError();
            SmartPtr<int32_t> rows(*env, PoolRows, kFile, __LINE__);
            std::copy(rowQueue.Items(), rowQueue.Items() + count, rows.Get());
            rowQueue.Clear();
            // The examination itself is charged at a flat rate of 2 per queued row.
            work += 2 * static_cast<int64_t>(count);
            bool again = false;
            for (int32_t p = 0; p < count; ++p) {
                const int32_t r = rows[p];
                if (examineRow(r, false, &again) == PropInfeasible) {
                    // The early return must leave the list empty, or the next pass would fail the
                    // check above.
                    secondStage.Clear();
                    return PropInfeasible;
                }
            }
            if (again) result = PropChanged;
            // With nothing to derive from, or no work left to do it, the changes made so far stand
            // and the passes end.
            if (secondStage.Nnz() == 0 || work >= workLimit) {
                secondStage.Clear();
                break;
            }
            work += secondStage.Nnz();
            const int32_t t = tightenSecondStage(&again);
            secondStage.Clear();
            if (t == PropChanged) result = PropChanged;
            if (isConflict(t)) return t;
        }
        return result;
    });
}

// ---- The dual step ---------------------------------------------------------------------------

int32_t DomainProp::PropagateDual(bool firstRound) {
    // Fixes columns by the sign of their reduced cost, as far as the bounds on the row duals
    // determine it. Fixings may queue further columns, so the queue is drained until it stays
    // empty. A first round may sharpen the row dual bounds beforehand, and these are withdrawn
    // again before the return.
    return Guarded([&]() -> int32_t {
        dualRows.Clear();
        if (firstRound && (continuousPass || continuousRounds)) {
            const int32_t r = PropagateDualBounds(dualRows);
            // A conflict found here goes into status and not into the return value. The loop below
            // is then skipped, and the caller sees it because it tests status after the step.
            if (r != PropUnchanged && r != PropChanged) status = r;
        }
        int32_t result = PropUnchanged;
        while (status == 0 && work < workLimit) {
            const int32_t e = FixEmptyColumns();
            if (e == PropInfeasible || e == PropDualInfeasible) {
                result = e;
                break;
            }
            if (e == PropChanged) result = PropChanged;
            if (work >= workLimit) break;
            const int32_t count = colQueue.Nnz();
            if (count == 0) break;
            work += count;
            SmartPtr<int32_t> cols(*env, PoolColumns, kFile, __LINE__);
            std::copy(colQueue.Items(), colQueue.Items() + count, cols.Get());
            // Emptied before the fixings below, so columns that these queue are met in the next
            // turn of the loop.
            colQueue.Clear();
            for (int32_t p = 0; p < count && (result == PropUnchanged || result == PropChanged); ++p) {
                const int32_t j = cols[p];
                const uint8_t k = colData.GetBoundKeys()[j];
                // A column without active entries belongs to FixEmptyColumns, and a fixed one has
                // nothing left to decide. A count of -1 on either side excludes the column as
                // well.
                if (colLength[j] < 1 || k == VnlBndFx || k == VnlBndFr || dualMinInf[j] == -1 ||
                    dualMaxInf[j] == -1)
                    continue;
                const double c = colData.GetCosts()[j];
                const double l = colData.GetLowerBounds()[j], u = colData.GetUpperBounds()[j];
                const uint8_t type = colData.GetTypes()[j];
                double value = 0.0;
                bool fix = false, atLower = true;
                // Nothing keeps j from falling: its cost wants it at its lower
                // bound.
                if (dualMaxInf[j] == 0) {
                    // This is the smallest reduced cost that the row duals allow. With a cost of 5
                    // and a maximum dual activity of 3 it is 2, so the objective gains by lowering
                    // j all the way. Without a lower bound there is no end to that gain.
                    const double d = c - dualMaxActivity[j];
                    if (d > dualTol) {
                        if (!HasLowerBound(k)) {
                            result = PropDualInfeasible;
                            break;
                        }
                        value = l;
                        fix = true;
                    } else if (std::fabs(d) < dualTol && k == VnlBndLo) {
                        value = l;
                        fix = true;
                    }
                }
                if (!fix && dualMinInf[j] == 0) {
                    // The mirror case, with the largest reduced cost: a cost of 1 against a
                    // minimum dual activity of 4 gives -3, and j goes to its upper bound.
                    const double d = c - dualMinActivity[j];
                    if (d < -dualTol) {
                        if (!HasUpperBound(k)) {
                            result = PropDualInfeasible;
                            break;
                        }
                        value = u;
                        fix = true;
                        atLower = false;
                    } else if (std::fabs(d) < dualTol && k == VnlBndUp) {
                        value = u;
                        fix = true;
                        atLower = false;
                    }
                }
                if (!fix) continue;
                // The quick call leaves derived integer bounds unrounded: an
                // integer column goes to the nearest integer inside, and a
                // domain without one is infeasible.
                if (IsIntegerType(type)) {
                    value = atLower ? std::ceil(l - integralityTol) : std::floor(u + integralityTol);
                    // For an integer column in [1.3, 1.7] the lower side rounds up to 2, which
                    // lies above the domain, so there is no integer in it.
                    if (value < l - primalTol || value > u + primalTol) {
                        result = PropInfeasible;
                        break;
                    }
                }
                ChangeBound(numRows + j, k, l, u, VnlBndFx, value, value, true, true);
                ++counters[18];
                ++counters[8];
                if (type == VnlVarTypeInt || type == VnlVarTypeSemiInt) ++counters[9];
                if (type == VnlVarTypeBin) ++counters[10];
                result = PropChanged;
            }
            if (isConflict(result)) break;
        }
        // dualRows is filled in a first round alone; in later rounds there is nothing to withdraw.
        if (firstRound) resetDerivedDualBounds(dualRows);
        return result;
    });
}

// Withdraws the row dual bounds that were derived from columns. A source below numRows means that
// the bound is the row's own; a value of numRows + j names column j as its origin. The columns the
// bounds came from are recomputed first, then the other columns are told of the change.
void DomainProp::resetDerivedDualBounds(const IntIndexList& rows) {
    for (int32_t p = 0; p < rows.Nnz(); ++p) {
        const int32_t r = rows.Items()[p];
        const int32_t i1 = dualLowerSource[r], i2 = dualUpperSource[r];
        if (i1 < numRows && i2 < numRows) continue;
        if (i1 >= numRows && colData.GetBoundKeys()[i1 - numRows] != VnlBndFx)
            RecomputeColumnDualActivity(i1 - numRows, true);
        // When both sides came from the same column, one recomputation is enough.
        if (i2 >= numRows && i2 != i1 && colData.GetBoundKeys()[i2 - numRows] != VnlBndFx)
            RecomputeColumnDualActivity(i2 - numRows, true);
        // The derived values are kept because the reset overwrites them, and the two change calls
        // need the old value beside the new one.
        const double lower = dualLower[r], upper = dualUpper[r];
        const int32_t lowerSource = dualLowerSource[r], upperSource = dualUpperSource[r];
        ResetRowDualBounds(r);
        OnRowDualLowerChange(r, lower, dualLower[r], lowerSource, dualLowerSource[r]);
        OnRowDualUpperChange(r, upper, dualUpper[r], upperSource, dualUpperSource[r]);
    }
}

}  // namespace mipsolver

namespace mipsolver {

// ---- Probing a variable down and up -------------------------------------------------------

void DomainProp::probeSide(RowColData* rowStore, RowColData* columnStore, int32_t position, bool downSide,
                           double value, DomainPropProbeSide* out, int32_t useProbePropagation, int32_t maxRounds,
                           const MipSolution* savedDebug) {
    // Probes one direction: sets a trial bound, propagates, collects the results into out and
    // restores the bound. Positions count rows first and then columns, so with 10 rows position 13
    // is column 3. The original key and bounds are kept here for the way back.
    const bool row = position < numRows;
    RowColData& data = row ? rowData : colData;
    RowColData* store = row ? rowStore : columnStore;
    const int32_t i = row ? position : position - numRows;
    const uint8_t k0 = data.GetBoundKeys()[i];
    const double l0 = data.GetLowerBounds()[i];
    const double u0 = data.GetUpperBounds()[i];
    out->status = 0;
    out->rowCount = out->columnCount = 0;
    out->changes = out->newFiniteBounds = out->fixings = out->integerFixings = 0;
    // A trial bound beyond the opposite one leaves no domain to propagate.
    if ((downSide && HasLowerBound(k0) && value < l0 - primalTol) ||
        (!downSide && HasUpperBound(k0) && value > u0 + primalTol)) {
        // This returns before anything has been changed, so there is nothing to restore.
        out->status = PropInfeasible;
        return;
    }
    // A trial bound beyond the bound in force is that bound: the side never
    // leaves the domain. The caller's value comes from an LP solution that
    // may predate the node's latest tightenings, and a fixed column given it
    // would be fixed at it, out of its domain.
    if (downSide && HasUpperBound(k0)) value = std::min(value, u0);
    if (!downSide && HasLowerBound(k0)) value = std::max(value, l0);
    uint8_t key;
    double lower = l0, upper = u0;
    if (downSide) {
        // A new upper bound keeps the key of a column that has just an upper bound or is fixed,
        // and gives a free one its first bound. With a lower bound present the result is a range,
        // or a fixing when the trial value meets that bound.
        if (k0 == VnlBndUp || k0 == VnlBndFx)
            key = k0;
        else if (k0 == VnlBndFr)
            key = VnlBndUp;
        else
            key = std::fabs(value - l0) < primalTol ? VnlBndFx : VnlBndRa;
        upper = value;
        // The fixing takes the stored bound, not the nearly equal trial value: a lower bound of 2
        // and a trial value of 2 + 1e-9 fix at exactly 2.
        if (key == VnlBndFx) upper = HasLowerBound(k0) && std::fabs(value - l0) < primalTol ? l0 : value;
    } else {
        if (k0 == VnlBndLo || k0 == VnlBndFx)
            key = k0;
        else if (k0 == VnlBndFr)
            key = VnlBndLo;
        else
            key = std::fabs(u0 - value) < primalTol ? VnlBndFx : VnlBndRa;
        lower = value;
        if (key == VnlBndFx) lower = HasUpperBound(k0) && std::fabs(u0 - value) < primalTol ? u0 : value;
    }
    if (key == VnlBndFx) {
        // A fixed key holds one value on both sides.
        if (downSide) lower = upper; else upper = lower;
    }
    // The trial bound may exclude the debug solution: that is the point of
    // probing it, no violation. The solution is attached again below only
    // for a side that keeps it.
    debugSolution = nullptr;
    ChangeBound(position, k0, l0, u0, key, lower, upper, true, true);
    // The caller's store gets the trial bound as well as the working data, and both get the
    // original one back at the end.
    store->SetBoundKey(i, key);
    store->SetLowerBound(i, lower);
    store->SetUpperBound(i, upper);
    if (savedDebug) {
        const double v = row ? savedDebug->GetXsConst()[i] : savedDebug->GetXxConst()[i];
        // The debug solution is attached again only if it lies on the probed side, with 1e-6 to
        // spare for rounding.
        if (downSide ? v < value + 1e-6 : v > value - 1e-6) {
            debugSolution = savedDebug;
            if (!row)
                std::printf("%s%.17g  %.17g\n", downSide ? "Down probe valid : " : "Up probe valid : ", value, v);
        }
    }
    // The value 1 selects the light call with its round limit. Any other value runs the full call,
    // which ignores maxRounds.
    out->status = useProbePropagation == 1
                      ? ProbePropagation(&out->changes, &out->newFiniteBounds, &out->fixings, &out->integerFixings,
                                         maxRounds)
                      : DoDomainPropagation(&out->changes, &out->newFiniteBounds, &out->fixings,
                                            &out->integerFixings);
    // propagationCall restarts work at zero, so this is the cost of this side alone.
    out->work = work;
    // After a conflict the bounds are back at the source and there is nothing to collect, so the
    // counts stay 0. A null index array tells that the caller does not want that part.
    if (!isConflict(out->status)) {
        if (out->rowIndices)
            out->rowCount = GetPropagatedRows(out->rowIndices, out->rowTypes, out->rowKeys, out->rowLowers,
                                              out->rowUppers);
        if (out->columnIndices)
            out->columnCount = GetPropagatedColumns(out->columnIndices, out->columnTypes, out->columnKeys,
                                                    out->columnLowers, out->columnUppers);
    }
    // The propagated bounds go back first, and the trial bound after them. The bounds in force at
    // that moment are passed as the old ones, so that ChangeBound sees the true step.
    ResetToSource(true);
    debugSolution = nullptr;
    ChangeBound(position, data.GetBoundKeys()[i], data.GetLowerBounds()[i], data.GetUpperBounds()[i], k0, l0, u0,
                false, true);
    store->SetBoundKey(i, k0);
    store->SetLowerBound(i, l0);
    store->SetUpperBound(i, u0);
}

// Propagates a variable's down side and then its up side, each from the same starting state, and
// fills one result for each. The bounds, queues and settings are as before once it returns
// normally; what the probe learned is in down and up alone.
void DomainProp::Probe(RowColData* rowStore, RowColData* columnStore, int32_t position, double downValue,
                       double upValue, DomainPropProbeSide* down, DomainPropProbeSide* up,
                       int32_t useProbePropagation, int32_t maxRounds, int32_t rowMode) {
    Guarded([&] {
        checkPosition(position);
        // A propagation call empties the queues at its end. They are saved once here and restored
        // twice: before the up side, so that it starts with the same pending rows and columns as
        // the down side, and at the end for the caller.
        SaveQueues();
        const bool savedRowStep = rowStep, savedAltRowStep = altRowStep, savedPass = continuousPass,
                   savedRounds = continuousRounds, savedProbe = acceptAnyImprovement, savedUseLogics = useLogics;
        const MemVector<double>* savedRefs[4] = {refRowLow, refRowHigh, refColLow, refColHigh};
        const MipSolution* savedDebug = debugSolution;
        const bool savedInProbe = inProbe;
        inProbe = true;
        useLogics = true;
        // In this mode rows are not freed during the probe; their sides are tightened to the
        // activity instead, so that implied row bounds appear among the results.
        if (rowMode == 0) {
            rowStep = false;
            altRowStep = true;
        }
        // With both flags off, PropagateDual derives no extra row dual bounds while probing.
        continuousPass = continuousRounds = false;
        acceptAnyImprovement = false;
        refRowLow = refRowHigh = refColLow = refColHigh = nullptr;
        probeSide(rowStore, columnStore, position, true, downValue, down, useProbePropagation, maxRounds,
                  savedDebug);
        RestoreQueues();
        probeSide(rowStore, columnStore, position, false, upValue, up, useProbePropagation, maxRounds, savedDebug);
        // Settings return before the final RestoreQueues. A new setting that is changed for the
        // probe has to be added here as well, or it would stay in force for the calls that follow.
        rowStep = savedRowStep;
        altRowStep = savedAltRowStep;
        continuousPass = savedPass;
        continuousRounds = savedRounds;
        acceptAnyImprovement = savedProbe;
        useLogics = savedUseLogics;
        refRowLow = savedRefs[0];
        refRowHigh = savedRefs[1];
        refColLow = savedRefs[2];
        refColHigh = savedRefs[3];
        debugSolution = savedDebug;
        inProbe = savedInProbe;
        RestoreQueues();
    });
}

}  // namespace mipsolver
