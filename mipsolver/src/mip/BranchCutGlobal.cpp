// The global bounds of the search: the setters every global change goes
// through, propagation over them, reduced-cost strengthening at the root with
// its re-solve of the root LP, the adoption of the root node's result, the
// record of the root cuts with the builders of their rows, and the checks
// against a debug solution.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>

#include "cuts/cutpool/CutPool.h"
#include "matrix/Matrix.h"
#include "mip/BranchCut.h"
#include "mip/domainprop/DomainProp.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "simplex/FlagHistory.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolutionPool.h"
#include "tree/Node.h"
#include "tree/NodeLpSolver.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/branchcut";
constexpr int32_t kMipModule = 11;
// Slots of the integer statistics. RootReducedCostStrengthening counts each change of a column in
// one of the three: fixed, new kind of bound, or the same kind made tighter.
constexpr int32_t kStatRootRcFixes = 94;
constexpr int32_t kStatRootRcNewBounds = 95;
constexpr int32_t kStatRootRcTightened = 96;

// Different, with a NaN on either side counting as different.
bool differs(double a, double b) { return !(a == b); }

}  // namespace

// ---- Setters ------------------------------------------------------------------------

void BranchCut::SetRowType(int32_t r, uint8_t type, bool /*notify*/) {
    if (r < 0 || r >= rows_) ThrowInternalError();
    // Setting the type a row already has ends here, so the tree receives a change only when there
    // is one. The push carries the current key and bounds along with the type, since
    // PushBoundChange takes the full state of an index.
    if (globalRows_.GetTypes()[r] == type) return;
    globalRows_.SetType(r, type);
    tree_->PushBoundChange(r, type, globalRows_.GetBoundKeys()[r], globalRows_.GetLowerBounds()[r],
                           globalRows_.GetUpperBounds()[r]);
}

void BranchCut::SetColType(int32_t c, uint8_t type, bool notify) {
    if (c < 0 || c >= cols_) ThrowInternalError();
    // Copied before SetType overwrites it, because the propagation is told both the old and the
    // new type.
    const uint8_t old = globalCols_.GetTypes()[c];
    if (old == type) return;
    globalCols_.SetType(c, type);
    // The tree numbers rows and columns in one range, rows first: with rows_ = 100, column 3 is
    // index 103. SetRowType passes its row number unshifted for the same reason.
    tree_->PushBoundChange(rows_ + c, type, globalCols_.GetBoundKeys()[c], globalCols_.GetLowerBounds()[c],
                           globalCols_.GetUpperBounds()[c]);
    if (notify) domainProp_->OnColumnTypeChange(c, old, type, true);
}

// Common body of SetRowBounds and SetColBounds. The argument i addresses the table in data, while
// index is the joint row and column number that the tree, the propagation and the logics take;
// mixing them up would change another variable.
void BranchCut::applyGlobal(RowColData& data, int32_t i, int32_t index, uint8_t key, double lower, double upper,
                            bool notify, bool fix) {
    // The old state has to be saved before the three setters run: it decides whether anything
    // changed and is handed to the propagation next to the new state.
    const uint8_t k0 = data.GetBoundKeys()[i];
    const double l0 = data.GetLowerBounds()[i];
    const double u0 = data.GetUpperBounds()[i];
    data.SetBoundKey(i, key);
    data.SetLowerBound(i, lower);
    data.SetUpperBound(i, upper);
    // The table is written in either case, but the tree and the propagation hear of the change
    // only if the key or a bound differs from before. A repeated call with equal values therefore
    // pushes nothing.
    if (k0 != key || differs(l0, lower) || differs(u0, upper)) {
        tree_->PushBoundChange(index, data.GetTypes()[i], key, lower, upper);
        if (notify) domainProp_->ChangeBound(index, k0, l0, u0, key, lower, upper, true, true);
    }
    // Only the step from not fixed to fixed reaches the logics; setting a fixed variable again
    // does not repeat the fixing. The lower bound is passed as the fixed value.
    if (fix && k0 != VnlBndFx && key == VnlBndFx)
        logics_.FixVariable(index, lower, data.GetTypes()[i] == VnlVarTypeBin, false, true, true);
}

void BranchCut::SetRowBounds(int32_t r, uint8_t key, double lower, double upper, bool notify, bool fix) {
    if (r < 0 || r >= rows_) ThrowInternalError();
    applyGlobal(globalRows_, r, r, key, lower, upper, notify, fix);
}

void BranchCut::SetColBounds(int32_t c, uint8_t key, double lower, double upper, bool notify, bool fix) {
    if (c < 0 || c >= cols_) ThrowInternalError();
    applyGlobal(globalCols_, c, rows_ + c, key, lower, upper, notify, fix);
}

// Differs from applyGlobal in that the table itself judges whether x is an improvement and may
// change the key while doing so. Returns true only when the bound moved, which is how
// RootReducedCostStrengthening knows which columns to record.
bool BranchCut::tightenGlobalCol(int32_t c, double x, bool lowerSide, bool notify, bool fix) {
    if (c < 0 || c >= cols_) ThrowInternalError();
    const uint8_t k0 = globalCols_.GetBoundKeys()[c];
    const double l0 = globalCols_.GetLowerBounds()[c];
    const double u0 = globalCols_.GetUpperBounds()[c];
    const double tol = prmDb_.Value(VnlPrmDbSimTolPrim);
    const bool changed = lowerSide ? globalCols_.TightenLowerBound(c, x, true, tol, 1e-6)
                                   : globalCols_.TightenUpperBound(c, x, true, tol, 1e-6);
    if (!changed) return false;
    // Key and bounds are read back instead of being derived from x, because the table may have
    // stored something else: a lower-bounded column can become ranged, or a ranged one fixed.
    // Tree, propagation and logics must see what was stored.
    const uint8_t k1 = globalCols_.GetBoundKeys()[c];
    const double l1 = globalCols_.GetLowerBounds()[c];
    const double u1 = globalCols_.GetUpperBounds()[c];
    tree_->PushBoundChange(rows_ + c, globalCols_.GetTypes()[c], k1, l1, u1);
    if (notify) domainProp_->ChangeBound(rows_ + c, k0, l0, u0, k1, l1, u1, true, true);
    if (fix && k0 != VnlBndFx && k1 == VnlBndFx)
        logics_.FixVariable(rows_ + c, l1, globalCols_.GetTypes()[c] == VnlVarTypeBin, false, true, true);
    return true;
}

bool BranchCut::TightenColLower(int32_t c, double x, bool notify, bool fix) {
    return tightenGlobalCol(c, x, true, notify, fix);
}

bool BranchCut::TightenColUpper(int32_t c, double x, bool notify, bool fix) {
    return tightenGlobalCol(c, x, false, notify, fix);
}

void BranchCut::MergeLogics(Logics& other) {
    // Globally fixed columns are taken out of the incoming store first, so that the merge does not
    // bring them back into logics_. This changes other, which the caller should not expect to find
    // as it was.
    if (hasProblem()) other.RemoveFixedColumns(globalCols_, true);
    logics_.Merge(other, nullptr, nullptr);
}

// ---- Propagation and root strengthening -----------------------------------------------

int32_t BranchCut::PropagateGlobal(int32_t* changes, int32_t* newFinite, int32_t* fixings, int32_t* integerFixings) {
    return Guarded([&]() -> int32_t {
        // With the local presolve parameter at 0 or 1 the result is 0 and the output counters are
        // left unwritten. Callers read 1 as cut off, 2 as infeasible, 3 as unbounded and 5 as a
        // reason to look at the root LP again.
        if (prmInt_.Value(VnlPrmIntMipLocalNodePresolve) < 2) return 0;
        // The use of logics is switched on for this propagation only; the earlier setting is put
        // back before the result is returned.
        const bool useLogics = domainProp_->GetUseLogics();
        domainProp_->SetUseLogics(true);
        const auto consistency = [&](int32_t line) {
            if (!debugSolution_) return;
            log_->LogAt(VnlStrDebug, kMipModule, kFile, line) << "U0 Start initial test" << '\n' << std::flush;
            domainProp_->CheckConsistency(true);
            log_->LogAt(VnlStrDebug, kMipModule, kFile, line) << "U0 End initial test" << '\n' << std::flush;
        };
        consistency(__LINE__);
        const int32_t r = domainProp_->DoDomainPropagation(changes, newFinite, fixings, integerFixings);
        // Results 1, 2 and 3 end the search on the current problem, so their partial changes are
        // not copied into the global bounds. Other results are written back, and fixings among
        // them are gathered in one batch.
        if (r != 1 && r != 2 && r != 3) {
            Logics::FixingBatch batch(logics_);
            domainProp_->ApplyChangesToBranchCut(*this);
            batch.Finish();
        }
        consistency(__LINE__);
        domainProp_->SetUseLogics(useLogics);
        return r;
    });
}

// Derives column bounds from the reduced costs of the root LP. Moving a nonbasic column away from
// its value x by t raises the objective by about d * t, so a solution no worse than the limit l
// has t <= (l - f) / d. With l = 100, f = 90, d = 4 and x = 0 the column can be at most 2.5. Each
// round tightens, prunes conflicting nodes, propagates and may re-solve the LP. The outcome is in
// the three flags; a nonzero return is the code of a re-solve.
int32_t BranchCut::RootReducedCostStrengthening(bool& inf, bool& unb, bool& integral, bool force) {
    return Guarded([&]() -> int32_t {
        inf = unb = integral = false;
        // Cleared once per call and not per round, so a later round searches for conflicts on the
        // columns of earlier rounds too, with the bounds they have by then.
        changedIndices_.clear();
        // The bound is the incumbent (or the user's cutoff), not the
        // effective cutoff: the effective cutoff of an integral objective
        // lies below the incumbent and would fix away the solutions that
        // reach it. The root LP value is the root solution's own objective.
        const double l = std::min(stats_.Db(MipStatistics::kDbIncumbent), stats_.Db(MipStatistics::kDbCutOff));
        // Without an incumbent or cutoff there is no gap to divide, and without a root solution no
        // reduced costs. This return comes before the force flag is looked at, so a forced call
        // ends here as well.
        if (l == DBL_MAX || !rootSolution_.IsDefined()) return 0;
        double f = rootSolution_.PrimalObjective(rows_, cols_, globalRows_, globalCols_, objOffset_, false);
        const double tp = prmDb_.Value(VnlPrmDbSimTolPrim);
        const double td = prmDb_.Value(VnlPrmDbSimTolDual);
        for (int32_t round = 0; round < 10; ++round) {
            int64_t fixes = 0, newBounds = 0, tightened = 0;
            // A forced call skips the tightening in its first round and goes straight to
            // propagation and the re-solve. Reduced costs are then used from the second round on,
            // when they belong to the new LP solution.
            if (!inf && !unb && !force) {
                // Clamped at zero because f can lie slightly above l. A negative gap would put the
                // new bound on the wrong side of x: with l = 100, f = 101 and d = 2 the upper
                // bound would fall to x - 0.5.
                const double gap = std::max(0.0, l - f);
                // Fetched anew in each round, since ResolveRootLp rewrites rootSolution_ between
                // rounds.
                const int8_t* kx = rootSolution_.GetKxConst();
                const double* x = rootSolution_.GetXxConst();
                const double* rc = rootSolution_.GetRcConst();
                if (!kx || !x || !rc) return 0;
                // The fixings leave the logics together, each cover rewritten once.
                Logics::FixingBatch batch(logics_);
                for (int32_t c = 0; c < cols_; ++c) {
                    const uint8_t k0 = globalCols_.GetBoundKeys()[c];
                    // A fixed column has nothing left to tighten, and the formula holds only for
                    // nonbasic columns.
                    if (k0 == VnlBndFx || kx[c] == VnlStaBa) continue;
                    const double d = rc[c];
                    bool changed = false;
                    // A positive d limits the column from above, a negative one from below, where
                    // the quotient is negative: gap 10, d = -4 and x = 7 give a lower bound of
                    // 4.5. Reduced costs within the dual tolerance count as zero, as dividing by
                    // them would give a bound made of rounding noise.
                    if (d > td)
                        changed = TightenColUpper(c, gap / d + x[c], true, true);
                    else if (d < -td)
                        changed = TightenColLower(c, gap / d + x[c], true, true);
                    if (!changed) continue;
                    changedIndices_.push_back(rows_ + c);
                    const uint8_t k1 = globalCols_.GetBoundKeys()[c];
                    if (k1 == VnlBndFx)
                        ++fixes;
                    else if (k1 == k0)
                        ++tightened;
                    else
                        ++newBounds;
                    // Crossing bounds are tested only for keys that have both sides. The loop
                    // still finishes the remaining columns, and the flag takes effect after the
                    // batch is closed.
                    if ((k1 == VnlBndRa || k1 == VnlBndFx) &&
                        globalCols_.GetLowerBounds()[c] > globalCols_.GetUpperBounds()[c] + tp)
                        inf = true;
                }
                batch.Finish();
            }
            if (!inf && !unb && !changedIndices_.empty()) {
                conflicts_.clear();
                for (const int32_t p : changedIndices_) {
                    const int32_t c = p - rows_;
                    tree_->CollectConflictingNodes(p, globalCols_.GetBoundKeys()[c], globalCols_.GetLowerBounds()[c],
                                                   globalCols_.GetUpperBounds()[c], conflicts_, 1e-6);
                }
                // Pruning one subtree can take later entries of the list with it, and a node may
                // be listed for several columns. The state is therefore checked again just before
                // each pruning.
                for (Node* n : conflicts_)
                    if (!n->IsPruned()) tree_->PruneSubtree(n, VnlNodeTypePruneRedCost);
                if (!conflicts_.empty() && tree_->GetGlobalBound() != stats_.Db(MipStatistics::kDbBestBound))
                    stats_.Db(MipStatistics::kDbBestBound) = tree_->GetGlobalBound();
            }
            // Added before the exits below, so the changes of a round that proves infeasibility
            // are counted too.
            stats_.Int(kStatRootRcFixes) += fixes;
            stats_.Int(kStatRootRcNewBounds) += newBounds;
            stats_.Int(kStatRootRcTightened) += tightened;
            if (inf || unb || (changedIndices_.empty() && !force)) break;
            const int32_t p = PropagateGlobal();
            // The continue leads to one more round that skips tightening and pruning, adds zeros
            // to the counters and leaves at the break above. The caller then reads the flag.
            if (p == 2) {
                inf = true;
                continue;
            }
            if (p == 3) {
                unb = true;
                continue;
            }
            // Outside a forced round only result 5 justifies a new LP solve. Any other result ends
            // the call with the bounds reached so far.
            if (p != 5 && !force) break;
            int32_t code = 0;
            // False means that no solve took place, so the reduced costs are the same as before
            // and another round would find nothing new.
            if (!ResolveRootLp(code)) break;
            if (code != 0) return code;
            if (rootSolution_.GetStatus() == VnlSolStatOpt) {
                // The re-solve usually raises f and so narrows the gap: with l = 100 and d = 4,
                // going from f = 90 to f = 94 lowers the limit from x + 2.5 to x + 1.5.
                f = rootSolution_.PrimalObjective(rows_, cols_, globalRows_, globalCols_, objOffset_, false);
                stats_.Db(5) = f;
                if (rootSolution_.CountFractionalBasics(globalRows_, globalCols_, prmDb_.Value(VnlPrmDbMipTolInt)) ==
                    0) {
                    // No basic integer variable is fractional, so the LP optimum solves the whole
                    // problem. strengthenAtRoot hands it to adoptIntegralRoot and closes the root.
                    integral = true;
                    return 0;
                }
            }
            force = false;
        }
        return 0;
    });
}

// Returns false when no solve was needed or possible, with code at 0. Returns true when the LP was
// solved, with the solver's result in code, so callers must test the return value before they look
// at code.
bool BranchCut::ResolveRootLp(int32_t& code) {
    return Guarded([&]() -> bool {
        code = 0;
        const bool maximise = false;
        // Measures the stored root solution against the present global bounds. Tightened bounds
        // can make it primal infeasible while its reduced costs stay valid.
        rootSolution_.ComputeQuality(rows_, cols_, globalRows_, globalCols_, *colMatrix_, objOffset_,
                                     prmDb_.Value(VnlPrmDbSimTolPrim), prmDb_.Value(VnlPrmDbSimTolDual),
                                     prmDb_.Value(VnlPrmDbMipTolInt), maximise, *infoInt_, *infoDb_, false, true);
        const bool primalFeasible = infoInt_->entries[VnlInfoIntSimPrimFeas].value != 0;
        const bool dualFeasible = infoInt_->entries[VnlInfoIntSimDualFeas].value != 0;
        // Feasible on both sides means still optimal, and infeasible on both sides leaves neither
        // the primal nor the dual simplex a feasible start. The LP is solved only when exactly one
        // side holds, as after an upper bound drops from 5 to 2 below a value of 5.
        if (primalFeasible == dualFeasible) return false;
        auto& logLevel = prmInt_.Entry(VnlPrmIntSimLogLevel);
        const int32_t savedLevel = logLevel.value;
        logLevel.value = 0;
        // The LP solves the run's internal minimisation without module lines;
        // those settings stay local, the numerical fallback stays with the
        // driver's copies.
        const auto solve = [&]() {
            // Copied inside the lambda, so the second call picks up the fallback settings written
            // to prmInt_ after the first one.
            PrmIntTable prmInt(prmInt_);
            prmInt.Entry(VnlPrmIntObjSense).value = VnlObjSenseMin;
            prmInt.Entry(VnlPrmIntLogNoModuleMessage).value = 1;
            prmInt.Entry(VnlPrmIntSimObjCutNoSol).value = 1;
            // The solve gets its own matrices. The factorisation points into colCopy and so is
            // declared after it, which makes it go first on destruction.
            Matrix colCopy(*colMatrix_);
            Matrix rowCopy(*rowMatrix_);
            Lu lu(&env_, &colCopy);
            lu.Reset(rows_);
            FlagHistory<SimCmdEnd> history;
            // The solver starts from rootSolution_ and writes its result there. It also works
            // directly on the global bound tables, which are passed by address.
            NodeLpSolver solver(&env_, rows_, cols_, &prmInt, &prmDb_, &globalRows_, &globalCols_, objOffset_,
                                &colCopy, &rowCopy, &history, &lu, &rootSolution_, infoInt_, infoDb_, nullptr,
                                nullptr, nullptr);
            solver.SetObjectiveFactor(stats_.Db(MipStatistics::kDbObjectiveFactor));
            solver.Solve();
            // While the counter is positive a finished solve is reported as numerical whatever its
            // real result. A value of 1 makes the first attempt fail and lets the retry below
            // count.
            if (rootLpFailures_ > 0) {
                --rootLpFailures_;
                return static_cast<int32_t>(VnlRetNumerical);
            }
            return solver.GetResultCode();
        };
        try {
            code = solve();
            // A numerical failure gets one retry with more careful settings. They are written to
            // the driver's own tables and remain in force after this call; only the log level is
            // restored.
            if (code == VnlRetNumerical) {
                prmInt_.Entry(VnlPrmIntInternal1).value = 1;
                prmInt_.Entry(VnlPrmIntInternal3).value = 1;
                prmInt_.Entry(VnlPrmIntSimPerturbLevel).value = 60;
                prmInt_.Entry(VnlPrmIntSimShifting).value = 1;
                prmInt_.Entry(VnlPrmIntSimScale).value = 1;
                prmInt_.Entry(VnlPrmIntSimScaleHotstart).value = 1;
                double& marko = prmDb_.Entry(VnlPrmDbSimTolMarko).value;
                // Keeps the Markowitz tolerance between 0.15 and 0.6: 0.01 becomes 0.15, 0.9
                // becomes 0.6, and 0.3 stays.
                marko = std::clamp(marko, 0.15, 0.6);
                code = solve();
            }
        } catch (...) {
            // The log level is put back on this path too, otherwise an exception would leave the
            // driver's simplex log switched off.
            logLevel.value = savedLevel;
            throw;
        }
        logLevel.value = savedLevel;
        return true;
    });
}

// ---- The root node's result and the root cuts -----------------------------------------

void BranchCut::AdoptRootResult(TreeWorker& w) {
    Guarded([&] {
        const RowColData& lr = w.GetLocalRowBounds();
        const RowColData& lc = w.GetLocalColBounds();
        // The worker's tables may be longer than the problem but not shorter. Only the first rows_
        // and cols_ entries are adopted.
        if (lr.GetCount() < rows_ || lc.GetCount() < cols_) ThrowInternalError();
        // The root fixes most columns of some problems (by reduced cost): they
        // leave the logics together, each cover rewritten once.
        Logics::FixingBatch batch(logics_);
        for (int32_t r = 0; r < rows_; ++r) {
            // The type goes first, because the bound setter passes on the type it finds: to the
            // tree, and to the logics as the binary flag of a fixing. The root covers the whole
            // problem, so its local bounds can serve as global ones.
            if (lr.GetTypes()[r] != globalRows_.GetTypes()[r]) SetRowType(r, lr.GetTypes()[r], true);
            SetRowBounds(r, lr.GetBoundKeys()[r], lr.GetLowerBounds()[r], lr.GetUpperBounds()[r], true, true);
        }
        for (int32_t c = 0; c < cols_; ++c) {
            if (lc.GetTypes()[c] != globalCols_.GetTypes()[c]) SetColType(c, lc.GetTypes()[c], true);
            SetColBounds(c, lc.GetBoundKeys()[c], lc.GetLowerBounds()[c], lc.GetUpperBounds()[c], true, true);
        }
        batch.Finish();
        // The node LP's cuts live in the worker's pools; the record keeps
        // them in the driver's (global cuts in the first, local ones in the
        // second) so that they outlive the worker.
        const MemVector<uint64_t>& ids = w.GetLpRowCuts();
        // The number of LP cuts may be smaller than the id list, and a negative number counts as
        // none.
        const auto n = std::min<size_t>(ids.size(), static_cast<size_t>(std::max(0, w.GetNumLpCuts())));
        MemVector<int32_t> indices(static_cast<size_t>(cols_), 0, alloc<int32_t>(MemModuleMipBranchCut));
        MemVector<double> values(static_cast<size_t>(cols_), 0.0, alloc<double>(MemModuleMipBranchCut));
        for (size_t k = 0; k < n; ++k) {
            const uint64_t id = ids[k];
            if (!firstCutPool_ || !secondCutPool_) ThrowInternalError();
            // The driver's own pools are asked first, so a cut they already hold is only recorded.
            // The value stored under the id says which pool has it: true for the first, false for
            // the second.
            if (firstCutPool_->FindById(id) >= 0) {
                rootCuts_[id] = true;
                continue;
            }
            if (secondCutPool_->FindById(id) >= 0) {
                rootCuts_[id] = false;
                continue;
            }
            // Both pointers change together: a cut from the worker's global pool goes to the first
            // pool of the driver, one from its local pool to the second. An id found in none of
            // the four pools is an internal error.
            CutPool* from = &w.GetCutPool();
            CutPool* to = firstCutPool_;
            int32_t i = from->FindById(id);
            if (i < 0) {
                from = &w.GetLocalCutPool();
                to = secondCutPool_;
                i = from->FindById(id);
            }
            if (i < 0) ThrowInternalError();
            uint8_t key;
            double lower, upper;
            int32_t count = 0;
            from->GetCut(i, key, lower, upper, count, indices.data(), values.data());
            const CutMethod method = from->GetCutMethod(i);
            // A cut the driver's pool refuses repeats one it holds already.
            if (to->AddCut(method, key, lower, upper, count, indices.data(), values.data(), id, true,
                           CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol))
                rootCuts_[id] = to == firstCutPool_;
        }
    });
}

// Writes one row per recorded cut, in the iteration order of rootCuts_. BuildRootCutMatrix walks
// the same container, so row j is the same cut in both results as long as the record does not
// change between the two calls.
void BranchCut::BuildRootCutBounds(RowColData& out) const {
    Guarded([&] {
        out.Clear(false);
        out.Append(static_cast<int32_t>(rootCuts_.size()));
        int32_t j = 0;
        for (const auto& [id, first] : rootCuts_) {
            const CutPool* pool = first ? firstCutPool_ : secondCutPool_;
            const int32_t i = pool ? pool->FindById(id) : -1;
            if (i < 0) ThrowInternalError();
            uint8_t key;
            double lower, upper;
            pool->GetCutBounds(i, key, lower, upper);
            out.SetBoundKey(j, key);
            // Only the sides that the key declares are copied. An upper-bounded cut keeps the
            // lower bound its appended row started with, a lower-bounded one its upper bound, and
            // a free one both.
            if (key != VnlBndUp && key != VnlBndFr) out.SetLowerBound(j, lower);
            if (key == VnlBndUp || key == VnlBndRa || key == VnlBndFx) out.SetUpperBound(j, upper);
            ++j;
        }
    });
}

void BranchCut::BuildRootCutMatrix(Matrix& out) const {
    Guarded([&] {
        // With no recorded cuts the matrix is left as the caller passed it, not emptied.
        if (rootCuts_.empty()) return;
        out.SetVectorSpareRatio(0.1);
        out.SetTotalSpareRatio(0.1);
        out.Clear();
        out.SetOrientationFlag(false);
        // The columns have to exist before rows are appended, because the cut entries refer to
        // them by index.
        out.AddColumns(cols_);
        MemVector<int32_t> indices(static_cast<size_t>(cols_), 0, alloc<int32_t>(MemModuleMipBranchCut));
        MemVector<double> values(static_cast<size_t>(cols_), 0.0, alloc<double>(MemModuleMipBranchCut));
        for (const auto& [id, first] : rootCuts_) {
            CutPool* pool = first ? firstCutPool_ : secondCutPool_;
            const int32_t i = pool ? pool->FindById(id) : -1;
            if (i < 0) ThrowInternalError();
            uint8_t key;
            double lower, upper;
            int32_t count = 0;
            pool->GetCut(i, key, lower, upper, count, indices.data(), values.data());
            out.AppendRow(count, indices.data(), values.data(), false);
        }
        out.FlushPending();
    });
}

// ---- What the run does with them -------------------------------------------------------

void BranchCut::adoptIntegralRoot() {
    // The statuses are adjusted on a copy, since rootSolution_ remains the start of later root
    // re-solves. The objective is then evaluated with the problem's own bounds, not the tightened
    // global ones.
    MipSolution copy(rootSolution_);
    AdjustSolutionStatuses(copy);
    const double z = copy.PrimalObjective(rows_, cols_, *rowData_, *colData_, objOffset_, false);
    // The tree and the statistics each keep an incumbent value. Both are only ever lowered here,
    // because the run minimises internally.
    if (tree_->GetIncumbentValue() > z) tree_->SetIncumbentValue(z);
    if (stats_.Db(MipStatistics::kDbIncumbent) > z) SetDbStat(MipStatistics::kDbIncumbent, z);
    // The number of processed nodes serves as the stamp of the solution; the stall test in runLoop
    // measures from it.
    primalPool_->Insert(copy, *rowData_, *colData_, objOffset_, nullptr, static_cast<uint64_t>(processedNodes()), 8,
                        true);
}

// Translates the outcome of RootReducedCostStrengthening into the run's terms. An error code goes
// to s unless s already holds one, and prune then stays untouched. Infeasible and unbounded use
// the same prune type, so only the flag tells them apart.
void BranchCut::strengthenAtRoot(int32_t& s, uint8_t& prune, bool& infeasibleOrUnbounded, bool force) {
    bool inf = false, unb = false, integral = false;
    const int32_t code = RootReducedCostStrengthening(inf, unb, integral, force);
    if (code != 0) {
        if (s == 0) s = code;
        return;
    }
    if (inf || unb) {
        prune = VnlNodeTypePruneInf;
        if (unb) infeasibleOrUnbounded = true;
    } else if (integral) {
        adoptIntegralRoot();
        prune = VnlNodeTypePruneInt;
    }
}

void BranchCut::updateDebugActive(double incumbent) {
    // Once an incumbent is as good as the debug solution, bounds may rightly cut the debug
    // solution off, and the checks have to stop. With a debug objective of 50 an incumbent of 50.5
    // keeps them active, while one of 50 ends them for the rest of the run.
    if (!debugActive_ || debugObjective_ <= incumbent - 1e-6) return;
    debugActive_ = false;
    domainProp_->SetDebugSolution(nullptr);
}

int64_t BranchCut::countUnfixedIntegers() const {
    int64_t n = 0;
    for (int32_t j = 0; j < cols_; ++j)
        if (globalCols_.GetBoundKeys()[j] != VnlBndFx && IsIntegerType(globalCols_.GetTypes()[j])) ++n;
    return n;
}

bool BranchCut::restartWanted() {
    // No restart without integer columns to fix, beyond the allowed number of restarts, or inside
    // a sub-MIP.
    if (initialUnfixed_ <= 0 || restartCount_ >= prmInt_.Value(VnlPrmIntMipMaxRestarts) ||
        stats_.Int(MipStatistics::kIntSubMipLevel) != 0)
        return false;
    const double unfixed = static_cast<double>(countUnfixedIntegers());
    // More than 5 per cent of the integer columns that were free at set-up must be fixed by now:
    // of 200, 189 left gives 0.945 and a restart, 195 left gives 0.975 and none.
    if (unfixed / static_cast<double>(initialUnfixed_) < 0.95) return true;
    const double b2 = stats_.Db(MipStatistics::kDbRootInitialBound);
    const double b3 = stats_.Db(MipStatistics::kDbRootFinalBound);
    // Written as a negation so that a NaN also ends the test with false.
    if (!(std::fabs(b2) < 1e30 && std::fabs(b3) < 1e30)) return false;
    // The second reason is a large move of the root bound relative to the larger magnitude. From
    // 10 to 30 gives 66.7 and no restart, from -10 to 30 gives 133.3 and a restart; the value
    // passes 100 only if the bound crosses zero.
    return std::max(0.0, b3 - b2) * 100.0 / std::max(1e-6, std::max(std::fabs(b2), std::fabs(b3))) > 100.0;
}

// ---- Debug solution -------------------------------------------------------------------

bool BranchCut::CheckDebugBound(int32_t i, uint8_t key, double lower, double upper) const {
    if (!debugSolution_ || debugSolution_->GetNumRows() != rows_ || debugSolution_->GetNumCols() != cols_)
        ThrowInternalError();
    if (i < 0 || i >= rows_ + cols_) ThrowInternalError();
    const bool isRow = i < rows_;
    // The index is the joint one, rows first. Rows are compared with the debug solution's row
    // values, columns with its column values.
    const double v = isRow ? debugSolution_->GetXsConst()[i] : debugSolution_->GetXxConst()[i - rows_];
    const char* side = nullptr;
    double bound = 0.0;
    // A violation needs more than 1e-6: a lower bound of 3 still accepts a value of 2.9999995. If
    // the lower side fails, the upper one is not looked at, so one side is logged per call.
    if (HasLowerBound(key) && lower > v + 1e-6) {
        side = "Bound change violating debug sol lo : ";
        bound = lower;
    } else if (HasUpperBound(key) && upper < v - 1e-6) {
        side = "Bound change violating debug sol up : ";
        bound = upper;
    }
    if (!side) return true;
    log_->LogAt(VnlStrDebug, kMipModule, kFile, __LINE__) << side << bound << " sol : " << v << '\n';
    log_->LogAt(VnlStrDebug, kMipModule, kFile, __LINE__)
        << (isRow ? "-slack : " : "-org : ") << (isRow ? i : i - rows_) << '\n'
        << std::flush;
    return false;
}

bool BranchCut::CheckDebugSolution() const {
    if (!debugSolution_ || debugSolution_->GetNumRows() != rows_ || debugSolution_->GetNumCols() != cols_)
        ThrowInternalError();
    // Both the problem's own bounds and the tightened global ones must admit the debug solution.
    // The first violation ends the check, and CheckDebugBound has logged it by then.
    for (int32_t r = 0; r < rows_; ++r)
        if (!CheckDebugBound(r, rowData_->GetBoundKeys()[r], rowData_->GetLowerBounds()[r],
                             rowData_->GetUpperBounds()[r]) ||
            !CheckDebugBound(r, globalRows_.GetBoundKeys()[r], globalRows_.GetLowerBounds()[r],
                             globalRows_.GetUpperBounds()[r]))
            return false;
    for (int32_t c = 0; c < cols_; ++c)
        if (!CheckDebugBound(rows_ + c, colData_->GetBoundKeys()[c], colData_->GetLowerBounds()[c],
                             colData_->GetUpperBounds()[c]) ||
            !CheckDebugBound(rows_ + c, globalCols_.GetBoundKeys()[c], globalCols_.GetLowerBounds()[c],
                             globalCols_.GetUpperBounds()[c]))
            return false;
    return true;
}

}  // namespace mipsolver
