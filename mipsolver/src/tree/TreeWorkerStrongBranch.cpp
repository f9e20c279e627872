// Strong branching on one candidate: its down and up children are made on
// trial in the worker's own node bounds, propagated, tested against the
// stored dual solutions and rays, and their LPs solved hot from the parent's
// saved state; what the two children prove is then applied to the node.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/TreeWorker.h"

#include "TreeWorkerStrong.h"

namespace mipsolver {

namespace {

constexpr int32_t kClockStrongBranching = 16;
constexpr int32_t kClockPropagation = 9;

// Results 1, 2 and 3 of the propagation end the child before its LP; evaluate turns them into
// child statuses 8, 6 and 7 in that order. With another result the child goes on to the stored
// proofs.
bool isConflict(int32_t r) { return r == 1 || r == 2 || r == 3; }

}  // namespace

// Puts n rows back to the bounds and types held in parallel arrays, the bound first and then the
// type. evaluate calls it with rowsBefore to take a child's propagated changes out of the worker
// again; with n at 0 it does nothing.
void TreeWorker::RestoreWorkerRows(int32_t n, const int32_t* rows, const uint8_t* types, const uint8_t* keys,
                                   const double* lowers, const double* uppers) {
    for (int32_t k = 0; k < n; ++k) {
        SetLocalBound(rows[k], keys[k], lowers[k], uppers[k], false, false, true, true, true);
        SetVarType(rows[k], types[k], false, false, true);
    }
}

void TreeWorker::RestoreWorkerColumns(int32_t n, const int32_t* cols, const uint8_t* types, const uint8_t* keys,
                                      const double* lowers, const double* uppers) {
    for (int32_t k = 0; k < n; ++k) {
        // Bounds and types are addressed by one position that counts the rows first and then the
        // columns: with numRows at 100, column 3 is position 103.
        const int32_t p = numRows + cols[k];
        SetLocalBound(p, keys[k], lowers[k], uppers[k], false, false, true, true, true);
        SetVarType(p, types[k], false, false, true);
    }
}

// Takes the down child and then the up child through the same evaluate steps, puts the node's own
// bound and LP state back after each trial, and hands both results to learnFromChildren. The
// statuses, objectives, flags and iteration counts are reset here, whereas offerCount,
// violatedCount and changeCount carry on from the caller's values, so offerLimit caps the offers
// of both children together.
void TreeWorker::StrongBranch(int32_t varIndex, double value, int32_t& downStatus, int32_t& upStatus,
                              bool& downPrimalFeasible, bool& downDualFeasible, bool& upPrimalFeasible,
                              bool& upDualFeasible, double& downObjective, double& upObjective,
                              int32_t& downFractional, int32_t& upFractional, int64_t& downIterations,
                              int64_t& upIterations, int64_t iterationLimit, double parentObjective, double cutoff,
                              bool primalStart, bool dualStart, bool luStart, bool propagate, int64_t workLimit,
                              bool offerSolutions, int32_t& offerCount, int32_t offerLimit, bool learn,
                              int64_t& violatedCount, int64_t& changeCount, int64_t* downRowTallies,
                              int64_t* upRowTallies, int64_t* downColTallies, int64_t* upColTallies) {
    checkPosition(varIndex);
    const double tolInt = dbParams.Value(VnlPrmDbMipTolInt);
    const double tolPrim = dbParams.Value(VnlPrmDbSimTolPrim);
    DomainProp& dp = *domainProp;
    StrongScratch& s = strongLists();

    // ---- Set-up ----
    StartClock(kClockStrongBranching);
    const bool savedTentative = tentativeMode;
    // While this is set, TightenGlobalRowList and TightenGlobalColList return at once, so a bound
    // that holds only in a trial child cannot reach the global bounds through them.
    tentativeMode = true;
    const bool savedRowStep = dp.GetRowSwitch(), savedAltRowStep = dp.GetAltRowSwitch(),
               savedPass = dp.GetContinuousPass(), savedRounds = dp.GetContinuousRounds();
    // These switches, the counter arrays and the work limit are state of the shared propagator,
    // not of this call; their old values are kept and put back in the closing steps.
    dp.SetRowSwitch(false);
    dp.SetAltRowSwitch(true);
    dp.SetContinuousPass(false);
    dp.SetContinuousRounds(false);
    const MemVector<double>*arrays[4];
    dp.GetCounterArrays(&arrays[0], &arrays[1], &arrays[2], &arrays[3]);
    dp.SetCounterArrays(nullptr, nullptr, nullptr, nullptr);
    // The tighter of the caller's cutoff and the one in the database counts: 100 from the caller
    // and 95 there give 95, and the child LPs then get 95 less tolPrim.
    cutoff = std::min(cutoff, GetDbCounter(DbCutoff));
    SparseVector<char> downKeys(env, numCols, PoolColumns, true), upKeys(env, numCols, PoolColumns, true);
    SparseVector<double> downLowers(env, numCols, PoolColumns, true), upLowers(env, numCols, PoolColumns, true);
    SparseVector<double> downUppers(env, numCols, PoolColumns, true), upUppers(env, numCols, PoolColumns, true);
    const int64_t savedWorkLimit = dp.GetWorkLimit();
    dp.SetWorkLimit(workLimit);
    ++counters[114];
    ++counters[115];
    // The lists are scratch that is used again from call to call. Emptying them here matters for a
    // child that is never evaluated, because learnFromChildren reads its lists all the same.
    for (BoundList* l : {&s.rowsBefore, &s.colsBefore, &s.downRows, &s.downCols, &s.upRows, &s.upCols, &s.downRcRows,
                         &s.downRcCols, &s.upRcRows, &s.upRcCols})
        l->count = 0;
    // These defaults are what the caller sees for a child that is not evaluated. A child whose
    // propagation ends in a conflict also keeps parentObjective, since evaluate clears the
    // objective only when it goes on to the proofs.
    downStatus = upStatus = 0;
    downObjective = upObjective = parentObjective;
    downPrimalFeasible = downDualFeasible = upPrimalFeasible = upDualFeasible = false;
    downFractional = upFractional = 0;
    downIterations = upIterations = 0;
    uint8_t K;
    double L, U;
    // K, L and U stay unchanged for the rest of the call: both children derive their trial bound
    // from them, and both write them back afterwards.
    GetLocalBound(varIndex, K, L, U);

    // The steps both children share, from the trial bound in force on: the
    // propagation, the stored proofs, the LP with its captures, the
    // reduced-cost lists and the offers. Returns whether the propagation
    // ended in a conflict.
    const auto evaluate = [&](bool down, int32_t& status, bool& primalFeasible, bool& dualFeasible,
                              double& objective, int32_t& fractional, int64_t& iterations, BoundList& rows,
                              BoundList& cols, BoundList& rcRows, BoundList& rcCols, SparseVector<char>& keys,
                              SparseVector<double>& lowers, SparseVector<double>& uppers) {
        bool conflict = false;
        if (propagate) {
            StartClock(kClockPropagation);
            const bool savedUse = dp.GetUseLogics();
            dp.SetUseLogics(true);
            int32_t c[4] = {0, 0, 0, 0};
            const int32_t r = dp.DoDomainPropagation(&c[0], &c[1], &c[2], &c[3]);
            conflict = isConflict(r);
            if (!conflict) {
                // The before and after lists have to be read ahead of ApplyChangesToWorker. The
                // before lists are what the restore further down writes back; the after lists,
                // rows and cols, stay in the scratch for learnFromChildren.
                s.rowsBefore.count = dp.GetChangedRows(s.rowsBefore.index.data(), s.rowsBefore.type.data(),
                                                       s.rowsBefore.key.data(), s.rowsBefore.lower.data(),
                                                       s.rowsBefore.upper.data());
                s.colsBefore.count = dp.GetChangedColumns(s.colsBefore.index.data(), s.colsBefore.type.data(),
                                                          s.colsBefore.key.data(), s.colsBefore.lower.data(),
                                                          s.colsBefore.upper.data());
                rows.count = dp.GetPropagatedRows(rows.index.data(), rows.type.data(), rows.key.data(),
                                                  rows.lower.data(), rows.upper.data());
                cols.count = dp.GetPropagatedColumns(cols.index.data(), cols.type.data(), cols.key.data(),
                                                     cols.lower.data(), cols.upper.data());
                ApplyChangesToWorker(dp, false, false);
            }
            dp.SetUseLogics(savedUse);
            RecordInference(varIndex, down, c[0], c[1], c[2], c[3], 1, 1, true, true);
            StopClock(kClockPropagation);
            if (conflict) {
                // The difference between 7 and the other two matters later: learnFromChildren
                // treats 6 and 8 as a dead child, but draws no bounds for the node at all when
                // either child has 7.
                status = r == 2 ? 6 : r == 3 ? 7 : 8;
                primalFeasible = dualFeasible = false;
            }
        }
        if (!conflict) {
            // A stored proof that already closes the child saves the LP solve. Status 6 or 8 then
            // stands with an objective of 0.0 and both feasibility flags false, so the objective
            // of such a child says nothing about its bound.
            const int32_t proof = CheckStoredDualProofs(2, 2, true);
            if (proof == 4) status = 8;
            if (proof == 5) status = 6;
            captureCount = 0;
            iterations = 0;
            objective = 0.0;
            primalFeasible = dualFeasible = false;
            if (status != 6 && status != 8) {
                AttachCaptureSets(&keys, &lowers, &uppers);
                NodeLpRequest request;
                request.iterationLimit = iterationLimit;
                request.cutoff = cutoff - tolPrim;
                request.quiet = true;
                request.usePrimalStart = primalStart;
                request.useDualStart = dualStart;
                request.useLuStart = luStart;
                request.quadPrecision = false;
                request.internalFlags = true;
                request.perturbLevel = -1;
                request.shifting = true;
                request.scaling = -1;
                request.scalingHotstart = -1;
                request.retryLevel = 0;
                request.lpSolutionCurrent = true;
                request.heuristicTries = 5;
                request.applyWorkerCutoff = true;
                NodeLpResult result;
                try {
                    status = SolveNodeLp(request, result);
                } catch (...) {
                    // The capture sets are local to StrongBranch, so they are detached on the way
                    // out of a throwing solve as well; otherwise the worker would keep pointers to
                    // vectors that no longer exist.
                    AttachCaptureSets(nullptr, nullptr, nullptr);
                    throw;
                }
                AttachCaptureSets(nullptr, nullptr, nullptr);
                iterations = result.iterations;
                objective = result.objective;
                primalFeasible = result.primalFeasible;
                dualFeasible = result.dualFeasible;
            }
            if (learn && (status == 5 || status == 9) && dualFeasible) {
                // This has to run before the restore below, while the child's own bounds and types
                // are still in the worker: the loops that follow copy each type from there. A
                // result of 5 turns the child into a dead one, status 6.
                const int32_t r = CollectReducedCostChanges(rcRows, rcCols, false, false, 0.2, true, -1, -1);
                for (int32_t k = 0; k < rcRows.count; ++k)
                    rcRows.type[static_cast<size_t>(k)] = localRowBounds.GetTypes()[rcRows.index[static_cast<size_t>(k)]];
                for (int32_t k = 0; k < rcCols.count; ++k)
                    rcCols.type[static_cast<size_t>(k)] = localColBounds.GetTypes()[rcCols.index[static_cast<size_t>(k)]];
                if (r == 5) status = 6;
            }
            if (propagate) {
                // Takes back what ApplyChangesToWorker did, so that the second child starts from
                // the node's bounds. After a conflict nothing was applied, which is why this
                // stands inside the branch without one.
                RestoreWorkerRows(s.rowsBefore.count, s.rowsBefore.index.data(), s.rowsBefore.type.data(),
                                  s.rowsBefore.key.data(), s.rowsBefore.lower.data(), s.rowsBefore.upper.data());
                RestoreWorkerColumns(s.colsBefore.count, s.colsBefore.index.data(), s.colsBefore.type.data(),
                                     s.colsBefore.key.data(), s.colsBefore.lower.data(), s.colsBefore.upper.data());
                dp.ResetToSource(true);
            }
        }
        // Offers of what the child's LP found.
        if (offerSolutions && dualFeasible && status != 8 && offerCount < offerLimit) {
            bool found = false;
            if (status == 6) {
                // An infeasible child is offered through its ray, if it has one. Other children
                // are offered only after more than 20 iterations. A child closed by propagation or
                // by a stored proof never gets here, because its dualFeasible is false.
                if (lpSolution.HasRay()) found = TryLpSolutionHeuristic(lpSolution, 18, 0.0, true, true, true);
            } else if (iterations > 20) {
                found = TryLpSolutionHeuristic(lpSolution, 17, 0.0, true, true, true);
            }
            if (found) ++offerCount;
        }
        // The ray is dropped only after the offer above, which needs it, and before the next LP.
        if (status == 6 && lpSolution.HasRay()) lpSolution.ClearRay();
        // The value -1 stands for not counted, so the test for zero fractional variables cannot
        // succeed by accident.
        int32_t count = -1;
        if (status == 5 || primalFeasible || dualFeasible)
            count = fractional = lpSolution.CountFractionalBasics(lpRowBounds, lpColBounds, tolInt);
        if (status == 5 && count == 0) {
            // The child is solved by its integral point only when that point
            // became an incumbent or one at least as good exists; a point the
            // re-check refused leaves the child open with its bound.
            const bool kept = incumbentPool.WouldAccept(objective) &&
                              AddSolution(nodeSolution, 1, objective, true, false, true, true);
            // The cutoff is read after AddSolution, so a point accepted just now is already taken
            // into account. The margin grows with the cutoff: at 1e6 with tolPrim 1e-6 it is
            // max(1e-7, 1e-3), so an objective from 999999.999 upwards closes the child.
            const double limit = GetDbCounter(DbCutoff);
            const double margin = std::max(0.1 * dbParams.Value(VnlPrmDbSimTolPrim), 1e-9 * std::fabs(limit));
            if (kept || objective >= limit - margin) status = 1;
        }
        return conflict;
    };

    // ---- Down child ----
    {
        // A value of 3.4 with tolInt 1e-5 gives ceil(2.39999) = 3, and the up child starts at
        // floor(4.40001) = 4. The two children share out the integers only if value is more than
        // tolInt away from an integer: at 3.0 they would be at most 2 and at least 4.
        const double newUpper = std::ceil(value - 1.0 - tolInt);
        uint8_t key = K;
        bool empty = false;
        // With a lower bound of 3 and a new upper bound of 2 the difference is -1, so the child is
        // empty and gets status 6 without a trial. Otherwise the key gains an upper side: a lower
        // bound becomes a range, a free variable an upper bound.
        if (K == VnlBndRa || K == VnlBndFx)
            empty = -tolPrim > newUpper - L;
        else if (K == VnlBndLo)
            key = VnlBndRa;
        else if (K != VnlBndUp)
            key = VnlBndUp;
        if (empty) {
            downStatus = 6;
        } else {
            double childLower = L;
            // Bounds that meet within tolPrim become a fixing with both ends exactly equal. A
            // binary at 0.4 has newUpper 0 and lower bound 0, so its down child is fixed at 0.
            if (HasLowerBound(key) && tolPrim > std::fabs(newUpper - L)) {
                key = VnlBndFx;
                childLower = newUpper;
            }
            // The queues are saved before the trial bound is set and restored once the node's
            // bound is back, so that neither change stays behind in them.
            dp.SaveQueues();
            SetLocalBound(varIndex, key, childLower, newUpper, false, true, false, false, true);
            evaluate(true, downStatus, downPrimalFeasible, downDualFeasible, downObjective, downFractional,
                     downIterations, s.downRows, s.downCols, s.downRcRows, s.downRcCols, downKeys, downLowers,
                     downUppers);
            SetLocalBound(varIndex, K, L, U, false, true, false, false, true);
            dp.RestoreQueues();
            // Without this the up child would start from the down child's LP result instead of the
            // parent's state.
            RestoreLpState(true);
        }
    }

    // ---- Up child ----
    {
        const double newLower = std::floor(value + 1.0 + tolInt);
        uint8_t key = K;
        bool empty = false;
        // Mirror image of the down child: an upper bound of 3 against a new lower bound of 4
        // leaves nothing.
        if (K == VnlBndRa || K == VnlBndFx)
            empty = -tolPrim > U - newLower;
        else if (K == VnlBndUp)
            key = VnlBndRa;
        else if (K != VnlBndLo)
            key = VnlBndLo;
        if (empty) {
            upStatus = 6;
            upPrimalFeasible = false;
        } else {
            dp.SaveQueues();
            double childUpper = U;
            if (HasUpperBound(key) && tolPrim > std::fabs(U - newLower)) {
                key = VnlBndFx;
                childUpper = newLower;
            }
            SetLocalBound(varIndex, key, newLower, childUpper, false, true, false, false, true);
            // After a user stop in the down child the up child is only set
            // and taken back.
            if (downStatus != 2) {
                s.rowsBefore.count = 0;
                s.colsBefore.count = 0;
                evaluate(false, upStatus, upPrimalFeasible, upDualFeasible, upObjective, upFractional,
                         upIterations, s.upRows, s.upCols, s.upRcRows, s.upRcCols, upKeys, upLowers, upUppers);
            }
            SetLocalBound(varIndex, K, L, U, false, true, false, false, true);
            RestoreLpState(true);
            dp.RestoreQueues();
        }
    }

    // ---- Closing ----
    tentativeMode = savedTentative;
    // tentativeMode must be back at the caller's value by now, or the global tightenings at the
    // root would be skipped. The propagator still has its trial switches and no counter arrays
    // while the learning runs.
    if (learn && propagate) {
        // These point to local vectors, so the pointers in the scratch are good only until this
        // call returns.
        s.downKeys = &downKeys;
        s.downLowers = &downLowers;
        s.downUppers = &downUppers;
        s.upKeys = &upKeys;
        s.upLowers = &upLowers;
        s.upUppers = &upUppers;
        learnFromChildren(s, varIndex, downStatus, upStatus, violatedCount, changeCount, downRowTallies,
                          upRowTallies, downColTallies, upColTallies);
    }
    dp.SetWorkLimit(savedWorkLimit);
    dp.SetRowSwitch(savedRowStep);
    dp.SetAltRowSwitch(savedAltRowStep);
    dp.SetContinuousPass(savedPass);
    dp.SetContinuousRounds(savedRounds);
    dp.SetCounterArrays(arrays[0], arrays[1], arrays[2], arrays[3]);
    StopClock(kClockStrongBranching);
}

}  // namespace mipsolver
