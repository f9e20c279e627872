// The dual simplex main loop: a request-driven state machine. Every routine
// of a basis change reports what it needs (refactorise, refine, recompute,
// enter phase one, handle numerical trouble) through the run flags of the
// run record; each pass first carries out the pending requests, then checks
// limits and logs, then chooses the leaving row and changes the basis. One
// record per pass goes into the run history, whose statistics drive the
// escalation rules.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ostream>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "presolve/Presolve.h"
#include "rowcol/RowColData.h"
#include "simplex/SolutionChecks.h"
#include "simplex/dual/DualSimplex.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"
#include "transform/LpTransform.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/dual/dualsimplex";
constexpr int32_t kDualModule = static_cast<int32_t>(LogEventKind::DualSimplex);

bool isMultiple(int64_t value, int64_t period) { return period > 0 && value % period == 0; }

// The share of a dual's terms that round-off alone leaves in its residual.
constexpr double kDualRoundOffShare = 64 * DBL_EPSILON;

// The largest residual of ys = c_row + y and rc = c - A^T y that round-off
// alone leaves: a share of the sum of the absolute terms of each. Duals past
// 1e8 on entries of 1e5, as a dual simplex that has no entering column on an
// infeasible problem reaches, have residuals of 1e-3 however exact the
// factor, which no absolute tolerance passes.
double dualRoundOff(int32_t rows, int32_t cols, const Matrix& colMatrix, const FakeRowCol& rowView,
                    const FakeRowCol& colView, const MipSolution& solution) {
    const double* y = solution.GetYConst();
    const double* rowCosts = rowView.GetCosts();
    const double* colCosts = colView.GetCosts();
    double largest = 0.0;
    for (int32_t i = 0; i < rows; ++i) largest = std::max(largest, std::fabs(rowCosts[i]) + std::fabs(y[i]));
    const int64_t* begins = colMatrix.GetBegins();
    const int32_t* lengths = colMatrix.GetLengths();
    const int32_t* indices = colMatrix.GetIndices();
    const double* values = colMatrix.GetValues();
    for (int32_t j = 0; j < cols; ++j) {
        double sum = std::fabs(colCosts[j]);
        for (int64_t e = begins[j]; e < begins[j] + lengths[j]; ++e) sum += std::fabs(y[indices[e]] * values[e]);
        largest = std::max(largest, sum);
    }
    return kDualRoundOffShare * largest;
}

// A ray entry on a variable with no bound on the side the entry weighs is
// no proof, whatever its size: with 1e-7 beside 1e7 in one row, an entry of
// 1e-11 on a slack that must reach 1e14, or of 1e-8 on an activity column
// that must grow by 9e13, closes the ray's whole margin. Such an entry is
// passed over only as round-off: a column's entry when it is this share of
// the terms y_i a_ij it was summed from (a cancellation), a slack's entry when
// it is this share of the ray's largest slack entry.
constexpr double kRayCancellation = 1e-9;
constexpr double kRaySlackRoundOff = 1e-12;

// The least (upper: the greatest) activity of row i over the columns' bounds
// as the view shows them; infinite when a column it needs has no such bound.
double rowActivityEnd(const Matrix& rowMatrix, const FakeRowCol& colView, int32_t i, bool upper) {
    const uint8_t* keys = colView.GetBoundKeys();
    const double* lo = colView.GetLowerBounds();
    const double* up = colView.GetUpperBounds();
    const int64_t begin = rowMatrix.GetBegins()[i];
    const int32_t* indices = rowMatrix.GetIndices() + begin;
    const double* values = rowMatrix.GetValues() + begin;
    double activity = 0.0;
    for (int32_t e = 0; e < rowMatrix.GetLengths()[i]; ++e) {
        const int32_t j = indices[e];
        const bool useUpper = (values[e] > 0.0) == upper;
        if (!(useUpper ? HasUpperBound(keys[j]) : HasLowerBound(keys[j]))) return upper ? INFINITY : -INFINITY;
        activity += values[e] * (useUpper ? up[j] : lo[j]);
    }
    return activity;
}

}  // namespace

// ---- Small shared pieces ------------------------------------------------------

void DualSimplex::logDualEvent(int32_t where, bool quiet) {
    std::ostream& stream = logEnv_->LogEvent(VnlStrLog, kDualModule, where, const_cast<PrmIntTable&>(*prmInt_),
                                             const_cast<PrmDbTable&>(*prmDb_), *infoInt_, *infoDb_, quiet);
    if (!quiet) stream << "" << '\n' << std::flush;
}

void DualSimplex::pushRecord() {
    history_->Push(runRecord_);
    runRecord_.ClearRaised();
}

void DualSimplex::levelRule() {
    if (history_->RaisedTotal(SimCmdRemovePerturb) > 3) perturbLevel_ = 0;
    if (history_->RaisedTotal(SimCmdRemoveShifts) > 5) shiftingEnabled_ = false;
}

// Raises the factor's Markowitz threshold one rung, by how far the duals are
// off: the worse the duals, the more stable the pivots the factor must take.
void DualSimplex::markowitzStep(double s) {
    const double t = lu_->GetMarkowitzTolerance();
    double target = t;
    if (t < 0.01)
        target = 0.01;
    else if (s >= 1e-4 && t < 0.02)
        target = 0.02;
    else if (s >= 10.0 && t < 0.05)
        target = 0.05;
    if (target == t) return;
    lu_->SetMarkowitzTolerance(target);
    if (lu_->GetMarkowitzTolerance() <= t) return;
    runRecord_.Raise(SimCmdRaiseMarko);
    runRecord_.Raise(SimCmdCalcObj);
    runRecord_.Raise(SimCmdRefac);
    logEnv_->Log(VnlStrInfo, kDualModule) << "Increased marko tol from " << t << " to "
                                         << lu_->GetMarkowitzTolerance() << '\n'
                                         << std::flush;
}

void DualSimplex::publishObjective() {
    double& primal = infoDb_->MarkSet(VnlInfoDbPrimObj).value;
    double& dual = infoDb_->MarkSet(VnlInfoDbDualObj).value;
    double& bound = infoDb_->MarkSet(VnlInfoDbDualBndInf).value;
    const double o = runRecord_.objective;
    if (inPhaseOne()) {
        primal = dual = 0.0;
        bound = -o;
        return;
    }
    double v = o;
    if (transform_) {
        v = (o - objConstant_) / transform_->GetObjScale() + objConstant_;
        v /= transform_->GetObjDivisor();
    }
    if (infoInt_->entries[VnlInfoIntIsDualized].value != 0) v = -v;
    if (prmInt_->Value(VnlPrmIntObjSense) == VnlObjSenseMax) v = -v;
    primal = dual = v;
    bound = 0.0;
}

bool DualSimplex::cutoffTest(double objective) const {
    double u = objective - objConstant_;
    if (transform_) u /= transform_->GetObjScale();
    if (prmInt_->Value(VnlPrmIntObjSense) == VnlObjSenseMax) u = -u;
    u += objConstant_;
    double upper = prmDb_->Value(VnlPrmDbSimObjUpCut);
    double lower = -DBL_MAX;
    if (infoInt_->entries[VnlInfoIntIsDualized].value != 0) {
        u = -u;
        upper = DBL_MAX;
        lower = prmDb_->Value(VnlPrmDbSimObjLoCut);
    }
    return upper <= u + 1e-15 || lower >= u - 1e-15;
}

bool DualSimplex::confirmedCutoffTest() const {
    return cutoffTest(const_cast<DualSimplex*>(this)->PrimalObjective(inPhaseOne()));
}

// The accuracy limit of the basic duals (the residual limit is a hundredth
// of it): the larger tolerance, widened while the ends of phase one keep
// failing their checks.
double DualSimplex::accuracyLimit(const LoopState& s) const {
    const int32_t failedRays = history_->RaisedInWindow(SimCmdFailedRay);
    const double widen = failedRays > 10 ? 100.0 : (failedRays >= 4 ? 10.0 : 1.0);
    return widen * std::max(s.tolDual, s.tolPrim);
}

void DualSimplex::perturbWithCosts() {
    SmartPtr<double> rowCosts(*env_, PoolRows, kFile, 8844);
    SmartPtr<double> colCosts(*env_, PoolRowsAndColumns, kFile, 8849);
    std::copy(rowView_->GetCosts(), rowView_->GetCosts() + rows_, rowCosts.Get());
    std::copy(colView_->GetCosts(), colView_->GetCosts() + cols_, colCosts.Get());
    Perturb(rowCosts.Get(), colCosts.Get());
}

void DualSimplex::perturbWithDuals() { Perturb(solution_->GetYsConst(), solution_->GetRcConst()); }

// ---- The run -------------------------------------------------------------------

void DualSimplex::Run() {
    Guarded([&] {
        LoopState s;
        s.iteration = infoInt_->MarkSet(VnlInfoIntSimDualIter).value;
        s.primalRefinePeriod = std::min(5000, std::max(500, static_cast<int32_t>(0.3 * rows_)));
        s.dualRefinePeriod = std::min(10000, std::max(1000, static_cast<int32_t>(0.1 * cols_)));
        s.tolPrim = prmDb_->Value(VnlPrmDbSimTolPrim);
        s.tolDual = prmDb_->Value(VnlPrmDbSimTolDual);
        lu_->ResetSolveStatistics();
        history_->Reset(true);
        logDualEvent(VnlWhereOptSimDualStart,
                     quietStart_ || prmInt_->Value(VnlPrmIntLogNoModuleMessage) != 0);
        try {
            setUpRun(s);
            while (runPass(s) != Next::Exit) {
            }
            exitRun(s);
        } catch (...) {
            abandonRun(s);
            throw;
        }
    });
}

void DualSimplex::setUpRun(LoopState& s) {
    AllocatePricing();
    RunRecord& rec = runRecord_;
    rec.Raise(SimCmdCalcObj);
    if (primalValid_)
        rec.Clear(SimCmdCalcPrimal);
    else
        rec.Raise(SimCmdCalcPrimal);
    if (dualValid_) {
        rec.Clear(SimCmdCalcDual);
        rec.Clear(SimCmdCalcDualSlacks);
    } else {
        rec.Raise(SimCmdCalcDual);
        rec.Raise(SimCmdCalcDualSlacks);
    }
    rec.Raise(SimCmdCheckDualFeasLight);
    if (factorValid_)
        rec.Clear(SimCmdRefac);
    else
        rec.Raise(SimCmdRefac);
    primalValid_ = dualValid_ = factorValid_ = false;

    if (boundShiftingEnabled_) {
        if (!privateRows_ && !privateCols_) {
            makePrivateCopies();
            SmartPtr<int32_t> queue(*env_, PoolRows, kFile, 8701);
            SmartPtr<int32_t> changed(*env_, PoolRowsAndColumns, kFile, 8706);
            int32_t changedCount = 0;
            PresolveBoundShift(env_, -1, queue.Get(), &changedCount, changed.Get(), nullptr, rows_, cols_,
                               rowView_->GetSource(), colView_->GetSource(), privateRows_, privateCols_, colMatrix_,
                               rowMatrix_, solution_, 10, 5, prmDb_->Value(VnlPrmDbSimTolPrim), false);
        }
        boundsShifted_ = true;
        rowView_->SetSource(privateRows_);
        colView_->SetSource(privateCols_);
        // The pricing prices violations at the primal tolerance outside
        // phase one and at the dual one in it, as everywhere in the run.
        const double tol = inPhaseOne() ? s.tolDual : s.tolPrim;
        ResetPricing(rowView_, colView_, !rec.IsPending(SimCmdCalcPrimal), tol);
        rec.Raise(SimCmdCheckDualFeas);
        rec.Raise(SimCmdCalcPrimal);
    } else {
        boundsShifted_ = false;
    }

    if (!perturbed_) {
        if (hotstart_ && perturbLevel_ <= 50)
            s.deferredPerturbation = perturbLevel_ > 0;
        else
            perturbWithCosts();
    }
    s.earlyIterations = !hotstart_;
    if (!rec.IsPending(SimCmdCalcPrimal)) RebuildPricingCandidates();
    lu_->SetUpdateLimit(std::min(2000, static_cast<int32_t>(rows_ / 200.0 + 100)));
}

DualSimplex::Next DualSimplex::runPass(LoopState& s) {
    RunRecord& rec = runRecord_;
    if (retCode_ != 0) return Next::Exit;
    if ((callback_ && callback_(VnlWhereTick, callbackData_, callbackArg_) != 0) || env_->IsInterrupted()) {
        retCode_ = VnlRetUserTerm;
        return Next::Exit;
    }
    // A pass that completes no basis change can lead to another such pass
    // without end (the phases taking turns, each finding the other's
    // work undone), which neither the iteration limit nor the retry count
    // stops: past the cap the run ends as a numerical failure, so the
    // caller's recovery takes over.
    if (++s.stalledPasses > kMaxStalledPasses) {
        logEnv_->Log(VnlStrInfo, kDualModule) << "Aborting dual simplex optimizer: no basis change in "
                                              << kMaxStalledPasses << " passes" << '\n'
                                              << std::flush;
        retCode_ = VnlRetNumerical;
        return Next::Exit;
    }
    if (stalling_) return Next::Pass;
    if (basisChangeLimit_ >= 0 && s.iteration >= basisChangeLimit_) {
        retCode_ = VnlRetUserTerm;
        return Next::Exit;
    }
    const int32_t maxIter = prmInt_->Value(VnlPrmIntSimMaxIter);
    if (static_cast<int64_t>(maxIter) == static_cast<int64_t>(attempt()) + 5 && anyModification()) {
        const bool ok = RemovePerturbations(1e-10);
        const int32_t repaired = boundsShifted_ ? RemoveShifts(true) : 0;
        if (!ok || repaired != 0) {
            rec.Raise(SimCmdCheckDualFeas);
            rec.Raise(SimCmdCalcObj);
        }
        perturbLevel_ = 0;
        shiftingEnabled_ = false;
    }
    if (attempt() >= maxIter) {
        logEnv_->Log(VnlStrInfo, kDualModule) << "Aborting dual simplex optimizer due to maximum iteration limit reached"
                                              << '\n'
                                              << std::flush;
        retCode_ = VnlRetSimIterLimit;
        return Next::Exit;
    }
    rec.kind = 2;
    pivotColumn_.Clear();
    rowOfInverse_.Clear();
    pivotRow_.Clear();
    updateSpike_.Clear();
    primalChange_.Clear();
    s.refactoredNow = s.dualRefinedNow = s.actedNow = false;

    Next next = runRequests(s);
    if (next != Next::Go) return next;
    next = checkDualFeasibility(s);
    if (next != Next::Go) return next;

    if (rec.IsPending(SimCmdDoPhaseOne)) {
        EnterPhaseOneBounds();
        pushRecord();
        rec.Raise(SimCmdCalcDual);
        rec.Raise(SimCmdCalcDualSlacks);
        rec.Raise(SimCmdCalcPrimal);
        std::fill(solution_->GetXb(), solution_->GetXb() + rows_, 0.0);
        rec.Raise(SimCmdCalcObj);
        rec.Clear(SimCmdDoPhaseOne);
        rec.Raise(SimCmdIsPhaseOne);
        s.status = VnlSolStatUnk;
        return Next::Pass;
    }

    // Cut-off and logging schedule.
    bool logNow = false;
    if (s.firstPass) {
        logNow = true;
        if (!inPhaseOne() && cutoffTest(rec.objective) && confirmedCutoffTest()) return handleCutoff(true);
    } else {
        const int32_t level = prmInt_->Value(VnlPrmIntSimLogLevel);
        const int32_t a = attempt();
        logNow = (history_->LastRaised(SimCmdRefac) == a && level < 6) || (level == 6 && isMultiple(a, 50)) ||
                 (level == 7 && isMultiple(a, 30)) || (level == 8 && isMultiple(a, 20)) ||
                 (level == 9 && isMultiple(a, 10)) || level == 10;
    }
    if (logNow) {
        next = logAndCheckLimits(s);
        if (next != Next::Go) return next;
    }

    const int32_t before = CountPricingCandidates();
    const int32_t r = ChooseLeavingRow();
    if (r < 0) return inPhaseOne() ? endPhaseOne(s) : candidateOptimum(s);
    return changeBasis(s, r, before);
}

// Steps that carry out the pending requests before a basis change: numerical
// trouble, refactorisation, perturbation timing, the refinements on their
// schedules and the objective.
DualSimplex::Next DualSimplex::runRequests(LoopState& s) {
    RunRecord& rec = runRecord_;
    const int32_t a = attempt();
    if (s.retries > 10 || rec.IsPending(SimCmdSingular) || rec.IsPending(SimCmdFailedFeasibility) ||
        rec.IsPending(SimCmdFailedPivotStability) || rec.IsPending(SimCmdLuReject)) {
        if (history_->LastRaised(SimCmdRemovePerturb) != a && history_->LastRaised(SimCmdPerturb) != a)
            rec.Raise(SimCmdImproveNumerics);
    }
    if (rec.IsPending(SimCmdImproveNumerics)) {
        if (HandleNumericalTrouble(s.retries) && retCode_ == 0) {
            retCode_ = VnlRetNumerical;
            return Next::Exit;
        }
        rec.Clear(SimCmdImproveNumerics);
        s.actedNow = true;
    }
    if (rec.IsPending(SimCmdRefac)) {
        Refactorize(false);
        if (retCode_ != 0) return Next::Exit;
        rec.Clear(SimCmdRefac);
        s.refactoredNow = s.actedNow = true;
    }

    // Perturbation timing: a deferred perturbation once past 300 attempts;
    // after a removal, again on a multiple of 500 attempts well after it.
    if (s.deferredPerturbation) {
        if (a > 300) {
            if (!perturbed_) {
                if (inPhaseOne())
                    perturbWithCosts();
                else
                    perturbWithDuals();
            }
            s.deferredPerturbation = false;
        }
    } else if (!perturbed_) {
        const int32_t removals = history_->RaisedTotal(SimCmdRemovePerturb);
        if (removals > 0 && removals < 3) {
            const int32_t lastRemoval = history_->LastRaised(SimCmdRemovePerturb);
            const auto g = static_cast<int32_t>((lastRemoval - history_->LastRaised(SimCmdPerturb)) * 0.2);
            if (std::max(500, g) < a - lastRemoval && isMultiple(a, 500)) perturbWithDuals();
        }
    }
    if (a >= 11) s.earlyIterations = false;

    if (isMultiple(static_cast<int64_t>(a) - history_->LastRaised(SimCmdCalcDual) + 2, s.dualRefinePeriod))
        rec.Raise(SimCmdCalcDual);
    if (rec.IsPending(SimCmdCalcDual)) {
        RefineDualSolution(1e-12);
        s.dualRefinedNow = true;
        rec.Raise(SimCmdCalcDualSlacks);
        rec.Raise(SimCmdCalcObj);
        rec.Raise(SimCmdCheckDualFeasLight);
        rec.Clear(SimCmdCalcDual);
        TightenByObjectiveCutoff();
        s.actedNow = true;
    }
    if (rec.IsPending(SimCmdCalcDualSlacks)) {
        ComputeDualSolution();
        rec.Raise(SimCmdCalcObj);
        if (!rec.IsPending(SimCmdCheckDualFeasLight)) rec.Raise(SimCmdCheckDualFeas);
        rec.Clear(SimCmdCalcDualSlacks);
        s.actedNow = true;
    }
    if (isMultiple(static_cast<int64_t>(a) - history_->LastRaised(SimCmdCalcPrimal) + 2, s.primalRefinePeriod))
        rec.Raise(SimCmdCalcPrimal);
    if (rec.IsPending(SimCmdCalcPrimal)) {
        s.actedNow = true;
        placeNonbasicForRefinement();
        RefinePrimalSolution(1e-12);
        RebuildPricingCandidates();
        rec.Clear(SimCmdCalcPrimal);
    }

    const int32_t sinceObjective = a - history_->LastRaised(SimCmdCalcObj);
    if (sinceObjective > std::max(10000, rows_) || (inPhaseOne() && rec.objective < 0.0 && sinceObjective > 400))
        rec.Raise(SimCmdCalcObj);
    if (rec.IsPending(SimCmdCheckDualFeas) || rec.IsPending(SimCmdCheckDualFeasLight) ||
        rec.IsPending(SimCmdCalcObj)) {
        rec.objective = PrimalObjective(inPhaseOne());
        rec.Clear(SimCmdCalcObj);
        s.actedNow = true;
    }
    return Next::Go;
}

// Before the basic values are refined, boxed nonbasic variables whose duals
// hardly care are put at the bound that keeps the basic values close: in
// phase one at the bound that is 0, otherwise at the bound nearer the
// values saved at the last candidate optimum.
void DualSimplex::placeNonbasicForRefinement() {
    const bool phaseOne = inPhaseOne();
    if (!phaseOne && savedIteration_ < 0) return;
    const double tolDual = prmDb_->Value(VnlPrmDbSimTolDual);
    int8_t* keys[2] = {solution_->GetKs(), solution_->GetKx()};
    double* values[2] = {solution_->GetXs(), solution_->GetXx()};
    const double* duals[2] = {solution_->GetYsConst(), solution_->GetRcConst()};
    const double* saved[2] = {savedRows_, savedCols_};
    const FakeRowCol* views[2] = {rowView_, colView_};
    const int32_t counts[2] = {rows_, cols_};
    int32_t nonzero = 0;
    for (int side = 0; side < 2; ++side) {
        const uint8_t* bk = views[side]->GetBoundKeys();
        const double* lo = views[side]->GetLowerBounds();
        const double* up = views[side]->GetUpperBounds();
        for (int32_t k = 0; k < counts[side]; ++k) {
            int8_t& st = keys[side][k];
            double& value = values[side][k];
            if (st == VnlStaBa) continue;
            if (bk[k] == VnlBndRa && std::fabs(duals[side][k]) < 0.5 * tolDual) {
                bool toLower = false;
                bool toUpper = false;
                if (phaseOne) {
                    toUpper = st == VnlStaLo && lo[k] != 0.0 && up[k] == 0.0;
                    toLower = st == VnlStaUp && up[k] != 0.0 && lo[k] == 0.0;
                } else {
                    const double fromLower = std::fabs(lo[k] - saved[side][k]);
                    const double fromUpper = std::fabs(up[k] - saved[side][k]);
                    toLower = st != VnlStaLo && fromLower < fromUpper;
                    toUpper = st != VnlStaUp && fromLower > fromUpper;
                }
                if (toLower) {
                    st = VnlStaLo;
                    value = lo[k];
                } else if (toUpper) {
                    st = VnlStaUp;
                    value = up[k];
                }
            }
            if (value != 0.0) ++nonzero;
        }
    }
    if (phaseOne) {
        if (nonzero == 0) std::fill(solution_->GetXb(), solution_->GetXb() + rows_, 0.0);
    } else if (savedIteration_ != attempt()) {
        savedIteration_ = -1;
    }
}

// The dual check of a pass: signs (with boxed variables flipped to the bound
// their dual wants) and, on a full check, the residuals; it decides dual
// feasibility, phase one and the accuracy measures.
DualSimplex::Next DualSimplex::checkDualFeasibility(LoopState& s) {
    RunRecord& rec = runRecord_;
    const bool full = rec.IsPending(SimCmdCheckDualFeas);
    if (!full && !rec.IsPending(SimCmdCheckDualFeasLight)) return Next::Go;
    s.actedNow = true;
    const int32_t a = attempt();
    const bool wasDualFeasible = rec.IsPending(SimCmdIsDualFeas);
    double maxDualInf = 0.0, maxBasicSigned = 0.0, maxBasicDual = 0.0, maxResidual = 0.0, change = 0.0;
    int32_t violations = 0, residualCount = 0, flips = 0;
    if (full)
        CheckDual(maxDualInf, maxBasicSigned, maxBasicDual, maxResidual, violations, residualCount, flips, true,
                  &change);
    else
        CheckDualSigns(*env_, rows_, cols_, *rowView_, *colView_, *solution_, maxDualInf, maxBasicSigned,
                       maxBasicDual, violations, s.tolDual, flips, true, &change, false);

    // Basic variables whose duals drifted away from 0.
    if (violations > 0 && maxBasicDual > s.tolDual) {
        const int32_t* head = solution_->GetBasisHeadConst();
        const bool zeroThem = a < 0 || history_->LastRaised(SimCmdDualSb) == a;
        const bool recost = !zeroThem && a > 0 && perturbed_ && maxBasicDual < 0.01;
        if (zeroThem || recost) {
            int32_t count = 0;
            double* ys = solution_->GetYs();
            double* rc = solution_->GetRc();
            for (int32_t p = 0; p < rows_; ++p) {
                const int32_t v = head[p];
                const bool isRow = v < rows_;
                const int32_t k = isRow ? v : v - rows_;
                const int8_t st = isRow ? solution_->GetKsConst()[k] : solution_->GetKxConst()[k];
                double& d = isRow ? ys[k] : rc[k];
                if (st != VnlStaBa || std::fabs(d) <= s.tolDual) continue;
                ++count;
                if (recost) {
                    FakeRowCol* view = isRow ? rowView_ : colView_;
                    view->SetCost(k, view->GetCosts()[k] - d);
                }
                d = 0.0;
            }
            if (count > 0) {
                maxBasicDual = 0.0;
                violations -= count;
            }
        }
    }

    rec.objective += change;
    rec.Clear(SimCmdCheckDualFeas);
    rec.Clear(SimCmdCheckDualFeasLight);
    infoInt_->MarkSet(VnlInfoIntSimDualFeas).value = wasDualFeasible ? 1 : 0;
    infoDb_->MarkSet(VnlInfoDbDualBndInf).value = maxBasicSigned;
    infoDb_->MarkSet(VnlInfoDbDualEqInf).value = maxResidual;

    const double big = accuracyLimit(s);
    const double small = 0.01 * big;
    if (maxResidual > 0.1 * small || maxBasicDual > big) {
        const int32_t lastRefactor = s.refactoredNow ? a : history_->LastRaised(SimCmdRefac);
        if (history_->LastRaised(SimCmdRemovePerturb) != a && history_->LastRaised(SimCmdPerturb) != a)
            rec.Raise(SimCmdImproveNumerics);
        if (a - lastRefactor <= 30)
            markowitzStep(maxDualInf + maxBasicSigned);
        else
            rec.Raise(SimCmdRefac);
    }
    if (maxBasicDual > s.tolDual) rec.Raise(SimCmdDualSb);

    if (maxDualInf <= s.tolDual && maxBasicSigned <= s.tolDual) {
        const int32_t lastDualRefine = s.dualRefinedNow ? a : history_->LastRaised(SimCmdCalcDual);
        if (maxBasicDual > 0.001 * s.tolDual && !rec.IsPending(SimCmdCalcDual) && a - lastDualRefine > 50) {
            rec.Raise(SimCmdCalcDual);
            pushRecord();
            if (flips > 0) {
                rec.Raise(SimCmdCalcPrimal);
                rec.Raise(SimCmdCalcObj);
            }
            return Next::Pass;
        }
        if (!inPhaseOne()) {
            rec.Raise(SimCmdIsDualFeas);
            s.status = VnlSolStatDualFeas;
        }
    } else {
        rec.Clear(SimCmdIsDualFeas);
        rec.Raise(SimCmdDoPhaseOne);
    }

    if (rec.IsPending(SimCmdIsDualFeas) || !wasDualFeasible || flips != 0) {
        if (flips > 0) {
            rec.Raise(SimCmdCalcPrimal);
            rec.Raise(SimCmdCalcObj);
        }
        if (rec.IsPending(SimCmdCalcDual) || rec.IsPending(SimCmdCalcDualSlacks) || rec.IsPending(SimCmdCalcPrimal) ||
            rec.IsPending(SimCmdCalcObj) || rec.IsPending(SimCmdRefac)) {
            pushRecord();
            return Next::Pass;
        }
    } else {
        // Dual feasibility lost without any flip: the factor is suspect.
        rec.Raise(SimCmdCheckDualFeas);
        markowitzStep(maxDualInf + maxBasicSigned);
    }
    return Next::Go;
}

// A logging pass: the information items, the progress line, the time limits
// and the logging callback.
DualSimplex::Next DualSimplex::logAndCheckLimits(LoopState& s) {
    if (s.iteration == infoInt_->entries[VnlInfoIntSimDualIter].value && !s.firstPass) return Next::Go;
    s.firstPass = false;
    infoInt_->MarkSet(VnlInfoIntPrimNumInf).value = CountPricingCandidates();
    infoInt_->MarkSet(VnlInfoIntSimDualIter).value = s.iteration;
    infoInt_->MarkSet(VnlInfoIntSimIter).value =
        infoInt_->entries[VnlInfoIntSimPrimIter].value + infoInt_->entries[VnlInfoIntSimDualIter].value;
    infoInt_->MarkSet(VnlInfoIntBasSolSta).value = s.status;
    publishObjective();
    infoInt_->MarkSet(VnlInfoIntSimDualFeas).value = inPhaseOne() ? 0 : 1;
    logDualEvent(VnlWhereOptSimDualLog, prmInt_->Value(VnlPrmIntSimLogLevel) < 1);
    const char* limit = nullptr;
    if (infoDb_->entries[VnlInfoDbSimTime].value > prmDb_->Value(VnlPrmDbSimTimeLimit))
        limit = "Aborting dual simplex optimizer due to simplex maximum time limit reached";
    else if (infoDb_->entries[VnlInfoDbOptTime].value > prmDb_->Value(VnlPrmDbOptTimeLimit))
        limit = "Aborting dual simplex optimizer due to optimizer maximum time limit reached";
    if (limit) {
        logEnv_->Log(VnlStrInfo, kDualModule) << limit << '\n' << std::flush;
        retCode_ = VnlRetTimeLimit;
        return Next::Exit;
    }
    if (prmInt_->Value(VnlPrmIntSimLogLevel) > 0 && callback_ &&
        callback_(VnlWhereOptSimDualLog, callbackData_, callbackArg_) != 0) {
        retCode_ = VnlRetUserTerm;
        return Next::Exit;
    }
    return Next::Go;
}

// No primal infeasible row in phase one: the artificial problem is solved.
// When accurate, the duals either stay infeasible (the problem is dual
// infeasible unless modifications are in force) or phase one ends.
DualSimplex::Next DualSimplex::endPhaseOne(LoopState& s) {
    RunRecord& rec = runRecord_;
    const int32_t a = attempt();
    s.retries = 0;
    bool stale = false;
    for (const SimCmd f : {SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCalcPrimal})
        if (s.iteration - history_->LastRaised(f) > 10) stale = true;
    // The end already failed its checks at this basis on values computed
    // before that failure: the retries change only the factor, so unless the
    // values are computed anew the same numbers fail the same checks until
    // the run gives up.
    if (history_->LastRaised(SimCmdFailedRay) == a)
        for (const SimCmd f : {SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCalcPrimal})
            if (history_->LastRaised(f) < a) stale = true;
    double d1 = 0.0, d2 = 0.0, d3 = 0.0, d4 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0, p4 = 0.0;
    int32_t violations = 0, residualCount = 0, flips = 0, boundViolations = 0;
    CheckDual(d1, d2, d3, d4, violations, residualCount, flips, false, nullptr);
    StoreBasicValues();
    CheckPrimal(p1, p2, p3, p4, boundViolations, residualCount, true);
    if (d4 > 0.1 * s.tolDual || d3 > s.tolDual) {
        if (a - history_->LastRaised(SimCmdRefac) > 30) {
            rec.Raise(SimCmdRefac);
        } else if (a - history_->LastRaised(SimCmdCalcDual) >= 30) {
            rec.Raise(SimCmdCalcDual);
            rec.Raise(SimCmdCalcDualSlacks);
        } else {
            rec.Raise(SimCmdImproveNumerics);
            markowitzStep(d1 + d2);
        }
    }
    const double big = accuracyLimit(s);
    const double small = 0.01 * big;
    const bool inaccurate = d1 > s.tolDual || d2 > s.tolDual || d3 > big || d4 > small || p1 > s.tolPrim ||
                            p2 > s.tolPrim || p3 > s.tolPrim || p4 > small;
    // Signs and primal values within their limits, the duals' residuals
    // within the accuracy limit itself rather than its hundredth: what an
    // ill-conditioned basis gives at best.
    const bool roughlyAccurate = d1 <= s.tolDual && d2 <= s.tolDual && d3 <= big && d4 <= big &&
                                 p1 <= s.tolPrim && p2 <= s.tolPrim && p3 <= s.tolPrim && p4 <= small;
    bool accepted = !inaccurate;
    if (inaccurate && stale) {
        rec.Raise(SimCmdCalcDual);
        rec.Raise(SimCmdCalcDualSlacks);
        rec.Raise(SimCmdCalcPrimal);
    } else if (inaccurate) {
        rec.Raise(SimCmdFailedRay);
        if (s.iteration - history_->LastRaised(SimCmdRefac) > 10) {
            rec.Raise(SimCmdRefac);
        } else if (history_->RaisedInWindow(SimCmdFailedRay) <= 5) {
            rec.Raise(SimCmdImproveNumerics);
        } else if (!shifted_ && !perturbed_) {
            if (history_->RaisedInWindow(SimCmdFailedRay) >= 50) {
                // Every retry has been made at this basis with values
                // computed anew: when only the residual test of the duals
                // fails, phase one ends as if accurate (phase two checks its
                // optimum again before it declares it); otherwise the run
                // gives up.
                if (!roughlyAccurate) {
                    retCode_ = VnlRetNumerical;
                    return Next::Exit;
                }
                accepted = true;
            } else {
                rec.Raise(SimCmdImproveNumerics);
            }
        } else {
            const bool wasPerturbed = perturbed_;
            const bool ok = RemovePerturbations(1e-10);
            if (boundsShifted_ || wasPerturbed || !ok) {
                levelRule();
            } else {
                perturbLevel_ = 0;
                shiftingEnabled_ = false;
            }
        }
    }
    if (accepted) {
        int32_t count = 0;
        double sum = 0.0, maximum = 0.0;
        CountDualInfeasibilities(count, sum, maximum, false);
        if (count > 0) {
            if (!anyModification()) {
                // Duals that passed only the rough test prove nothing.
                if (inaccurate) {
                    retCode_ = VnlRetNumerical;
                    return Next::Exit;
                }
                s.status = VnlSolStatDualInf;
                return Next::Exit;
            }
            const bool wasPerturbed = perturbed_;
            RemovePerturbations(1e-10);
            if (boundsShifted_ && !wasPerturbed) RemoveShifts(true);
            levelRule();
        } else {
            rec.Raise(SimCmdCheckDualFeas);
            LeavePhaseOneBounds(true);
            rec.Clear(SimCmdIsPhaseOne);
        }
    }
    pushRecord();
    return Next::Pass;
}

// No primal infeasible row in phase two: a candidate optimum. Modifications
// are taken out first; then the optimum is verified against the tolerances,
// widened when the factor is ill-conditioned or the checks keep failing.
DualSimplex::Next DualSimplex::candidateOptimum(LoopState& s) {
    RunRecord& rec = runRecord_;
    if (!rec.IsPending(SimCmdIsDualFeas)) ThrowInternalError();
    const int32_t a = attempt();
    bool stale = false;
    for (const SimCmd f : {SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCalcPrimal}) {
        const int32_t last = history_->LastRaised(f);
        if (last >= 0 && s.iteration - last > (hotstart_ ? 80 : 50)) stale = true;
    }
    if (stale)
        for (const SimCmd f : {SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCalcPrimal}) rec.Raise(f);
    StoreBasicValues();
    std::copy(solution_->GetXsConst(), solution_->GetXsConst() + rows_, savedRows_);
    std::copy(solution_->GetXxConst(), solution_->GetXxConst() + cols_, savedCols_);
    savedIteration_ = a;

    bool removed = false;
    if (cleanupEnabled_ && anyModification()) {
        const bool wasPerturbed = perturbed_;
        const bool wasBoundsShifted = boundsShifted_;
        RemovePerturbations(1e-10);
        const_cast<PrmIntTable*>(prmInt_)->Entry(VnlPrmIntSimPerturbLevel).value = 0;
        if (boundsShifted_ && !wasPerturbed) RemoveShifts(false);
        if (!wasBoundsShifted && !wasPerturbed) levelRule();
        removed = true;
    }
    if (removed || stale) {
        if (!hotstart_)
            for (const SimCmd f : {SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCalcPrimal}) rec.Raise(f);
        if (lu_->GetUpdateCount() > (hotstart_ ? 100 : 20)) rec.Raise(SimCmdRefac);
        rec.Raise(SimCmdFailedOpt);
        pushRecord();
        return Next::Pass;
    }

    const int32_t u = lu_->GetUpdateCount();
    double d1 = 0.0, d2 = 0.0, d3 = 0.0, d4 = 0.0, p1 = 0.0, p2 = 0.0, p3 = 0.0, p4 = 0.0;
    int32_t violations = 0, residualCount = 0, flips = 0, boundViolations = 0;
    CheckDual(d1, d2, d3, d4, violations, residualCount, flips, false, nullptr);
    StoreBasicValues();
    CheckPrimal(p1, p2, p3, p4, boundViolations, residualCount, true);
    // The residual limits are the only ones that relax.
    const auto passes = [&](double residualD, double residualP) {
        return d1 <= s.tolDual && d2 <= s.tolDual && d3 <= s.tolDual && d4 <= residualD && p1 <= s.tolPrim &&
               p2 <= s.tolPrim && p3 <= s.tolPrim && p4 <= residualP;
    };
    bool proven = passes(0.01 * s.tolDual, 0.01 * s.tolPrim);
    if (!proven) {
        double gD = s.tolDual;
        double gP = s.tolPrim;
        if (u < 10 && lu_->EstimateCondition() > 1e10 && lu_->GetMarkowitzTolerance() > 0.5) {
            gD *= 10.0;
            gP *= 10.0;
        }
        proven = passes(gD, gP);
        if (!proven) {
            const int32_t failed = history_->RaisedTotal(SimCmdFailedOpt);
            const double widen = failed >= 10 ? 100.0 : (failed >= 5 ? 10.0 : 1.0);
            proven = passes(gD * widen, gP * widen);
        }
    }
    if (proven) {
        s.status = VnlSolStatOpt;
        return Next::Exit;
    }
    rec.Raise(SimCmdFailedOpt);
    // An optimum that keeps failing its checks is not declared: the run ends
    // with a numerical failure and the status reached, so the caller can
    // recover.
    if (history_->RaisedTotal(SimCmdFailedOpt) >= 20) {
        retCode_ = VnlRetNumerical;
        return Next::Exit;
    }
    if (history_->RaisedTotal(SimCmdFailedOpt) >= 10) rec.Raise(SimCmdImproveNumerics);
    rec.Raise(SimCmdCheckDualFeas);
    rec.Raise(SimCmdCalcPrimal);
    if (u > 5) rec.Raise(SimCmdRefac);
    pushRecord();
    return Next::Pass;
}

// One basis change for the leaving row r and the outcome it reports.
DualSimplex::Next DualSimplex::changeBasis(LoopState& s, int32_t r, int32_t before) {
    RunRecord& rec = runRecord_;
    const int32_t leaving = solution_->GetBasisHeadConst()[r];
    rec.leaving = leaving;
    const bool isRow = leaving < rows_;
    const int32_t k = isRow ? leaving : leaving - rows_;
    const FakeRowCol* view = isRow ? rowView_ : colView_;
    const uint8_t key = view->GetBoundKeys()[k];
    const bool toLower =
        !(HasUpperBound(key) && solution_->GetXbConst()[r] > view->GetUpperBounds()[k]);

    if (s.actedNow) history_->Push(rec);
    const bool dualFeasible = rec.IsPending(SimCmdIsDualFeas);
    const bool phaseOne = rec.IsPending(SimCmdIsPhaseOne);
    rec.ClearFlags();
    if (dualFeasible) rec.Raise(SimCmdIsDualFeas);
    if (phaseOne) rec.Raise(SimCmdIsPhaseOne);

    rec.iteration = static_cast<int32_t>(s.iteration);
    const double objBefore = rec.objective;
    Iterate(r, toLower, s.earlyIterations);

    const double gain = std::max(0.0, rec.objective - objBefore);
    const int32_t drop = before - CountPricingCandidates();
    const int32_t work = rowOfInverse_.Nnz() + pivotRow_.Nnz() + pivotColumn_.Nnz();
    switch (prmInt_->Value(hotstart_ ? VnlPrmIntSimDualPriceHotstart : VnlPrmIntSimDualPrice)) {
    case VnlSimPriceAppSteep: approximateSteepestEdge_.RecordPivot(r, toLower, gain, drop, work); break;
    case VnlSimPriceMix: mixed_.RecordPivot(r, toLower, gain, drop, work); break;
    default: steepestEdge_.RecordPivot(r, toLower, gain, drop, work); break;
    }

    if (rec.IsPending(SimCmdFailedFeasibility)) {
        rec.Raise(SimCmdCheckDualFeas);
        rec.Raise(SimCmdCalcDualSlacks);
        rec.Raise(SimCmdImproveNumerics);
        pushRecord();
        ++s.retries;
        return Next::Pass;
    }
    if (rec.IsPending(SimCmdFailedRatio)) return failedRatio(s);
    if (rec.IsPending(SimCmdFailedStability)) {
        // The ages count completed basis changes, which stand still while
        // every leaving row turns out feasible: after ten such passes the
        // basic values are recomputed once for this basis change, or stale
        // values are trusted until the trouble handling gives up.
        if ((s.iteration - history_->LastRaised(SimCmdFailedStability) < 30 &&
             s.iteration - history_->LastRaised(SimCmdCalcPrimal) > 50) ||
            (s.retries >= 10 && history_->LastRaised(SimCmdCalcPrimal) < s.iteration))
            rec.Raise(SimCmdCalcPrimal);
        pushRecord();
        ++s.retries;
        return Next::Pass;
    }
    ++s.iteration;
    s.retries = 0;
    s.stalledPasses = 0;
    publishObjective();
    pushRecord();
    s.firstPass = false;
    if (!inPhaseOne() && cutoffTest(rec.objective) && confirmedCutoffTest()) return handleCutoff(false);
    return Next::Pass;
}

// No entering variable for an infeasible row: after checks of the duals and
// of the ray itself, either the problem is primal infeasible (the ray is
// stored) or the modifications are taken out and the run goes on.
DualSimplex::Next DualSimplex::failedRatio(LoopState& s) {
    RunRecord& rec = runRecord_;
    const int32_t retries0 = s.retries;
    bool giveUpTest = false;
    const auto raiseRepairs = [&] {
        rec.Raise(SimCmdCalcPrimal);
        rec.Raise(SimCmdCalcDual);
        rec.Raise(SimCmdRefac);
    };
    if (inPhaseOne()) {
        rec.Raise(SimCmdImproveNumerics);
        raiseRepairs();
        giveUpTest = true;
    } else {
        double e1 = 0.0, e2 = 0.0, e3 = 0.0, e4 = 0.0;
        int32_t violations = 0, residualCount = 0, flips = 0;
        CheckDual(e1, e2, e3, e4, violations, residualCount, flips, false, nullptr);
        // The duals are judged no closer than their round-off: the ray's own
        // test below is what proves the problem infeasible.
        const double roundOff = dualRoundOff(rows_, cols_, *colMatrix_, *rowView_, *colView_, *solution_);
        if (e1 > s.tolDual || e2 > s.tolDual || e3 > std::max(s.tolDual, roundOff) ||
            e4 > std::max(0.1 * s.tolDual, roundOff)) {
            raiseRepairs();
            if (history_->RaisedTotal(SimCmdFailedRatio) > 5) {
                rec.Raise(SimCmdImproveNumerics);
                giveUpTest = true;
            }
        } else {
            // The ray: the row of the inverse over the slacks and the pivot
            // row over the columns must prove that no point meets the bounds.
            // A slack open on the side its entry weighs still reaches only
            // as far as its row's activity over the columns' bounds; any
            // other entry on an open side counts in t unless it is round-off.
            double t = 0.0;
            double bound = 0.0;
            double largestSlackEntry = 0.0;
            for (int32_t e = 0; e < rowOfInverse_.Nnz(); ++e)
                largestSlackEntry = std::max(largestSlackEntry, std::fabs(rowOfInverse_.Items()[e].value));
            // The row of the inverse by row, filled when an open column's
            // entry is weighed against the terms it was summed from.
            SmartPtrZero<double> y(*env_, PoolRows, kFile, 904);
            bool yFilled = false;
            const auto cancelled = [&](int32_t j, double v) {
                if (!yFilled) {
                    for (int32_t e = 0; e < rowOfInverse_.Nnz(); ++e)
                        y[rowOfInverse_.Items()[e].index] = rowOfInverse_.Items()[e].value;
                    yFilled = true;
                }
                double terms = 0.0;
                const int64_t begin = colMatrix_->GetBegins()[j];
                for (int32_t q = 0; q < colMatrix_->GetLengths()[j]; ++q)
                    terms += std::fabs(y[colMatrix_->GetIndices()[begin + q]] * colMatrix_->GetValues()[begin + q]);
                return std::fabs(v) <= kRayCancellation * terms;
            };
            const auto scan = [&](const SparseVector<double>& vector, const FakeRowCol& view, bool slacks) {
                const uint8_t* keys = view.GetBoundKeys();
                const double* lo = view.GetLowerBounds();
                const double* up = view.GetUpperBounds();
                const IdxPair<double>* items = vector.Items();
                for (int32_t e = 0; e < vector.Nnz(); ++e) {
                    const auto [j, v] = items[e];
                    const bool open = v > 0.0 ? !HasLowerBound(keys[j]) : !HasUpperBound(keys[j]);
                    if (!open) {
                        bound += v * (v > 0.0 ? lo[j] : up[j]);
                        continue;
                    }
                    if (slacks) {
                        const double end = rowActivityEnd(*rowMatrix_, *colView_, j, v < 0.0);
                        if (std::isfinite(end))
                            bound += v * end;
                        else if (std::fabs(v) > kRaySlackRoundOff * largestSlackEntry)
                            t += std::fabs(v);
                    } else if (!cancelled(j, v)) {
                        t += std::fabs(v);
                    }
                }
            };
            scan(rowOfInverse_, *rowView_, true);
            scan(pivotRow_, *colView_, false);
            if (yFilled)
                for (int32_t e = 0; e < rowOfInverse_.Nnz(); ++e) y[rowOfInverse_.Items()[e].index] = 0.0;
            if (t > 0.0 || bound < s.tolDual) {
                raiseRepairs();
                rec.Raise(SimCmdImproveNumerics);
                giveUpTest = true;
            } else if (!anyModification()) {
                solution_->PrepareRay();
                double* rowRay = solution_->GetRowRay();
                double* colRay = solution_->GetColumnRay();
                for (int32_t e = 0; e < rowOfInverse_.Nnz(); ++e)
                    rowRay[rowOfInverse_.Items()[e].index] = rowOfInverse_.Items()[e].value;
                for (int32_t e = 0; e < pivotRow_.Nnz(); ++e)
                    colRay[pivotRow_.Items()[e].index] = pivotRow_.Items()[e].value;
                s.status = VnlSolStatPrimInf;
                return Next::Exit;
            } else {
                const bool wasPerturbed = perturbed_;
                const bool ok = RemovePerturbations(1e-10);
                if (!boundsShifted_) {
                    if (!wasPerturbed && ok) {
                        perturbLevel_ = 0;
                        shiftingEnabled_ = false;
                    }
                    if (!wasPerturbed) levelRule();
                } else if (!wasPerturbed) {
                    RemoveShifts(false);
                }
            }
        }
    }
    if (giveUpTest && history_->RaisedTotal(SimCmdFailedRatio) >= 51) {
        retCode_ = VnlRetNumerical;
        return Next::Exit;
    }
    pushRecord();
    s.retries = retries0 + 2;
    return Next::Pass;
}

// The objective has reached the cut-off: stop, unless modifications are in
// force, which are taken out first.
DualSimplex::Next DualSimplex::handleCutoff(bool firstPassForm) {
    if (!anyModification()) {
        if (firstPassForm || cutoffTest(DualObjective(inPhaseOne()))) {
            retCode_ = VnlRetObjLimit;
            return Next::Exit;
        }
        return Next::Pass;
    }
    const bool wasPerturbed = perturbed_;
    const bool ok = RemovePerturbations(1e-10);
    if (boundsShifted_) {
        if (!wasPerturbed) RemoveShifts(true);
        return Next::Pass;
    }
    if (wasPerturbed) return Next::Pass;
    levelRule();
    if (ok && prmInt_->Value(VnlPrmIntSimObjCutNoSol) == 1) {
        perturbLevel_ = 0;
        shiftingEnabled_ = false;
        if (cutoffTest(DualObjective(inPhaseOne()))) {
            retCode_ = VnlRetObjLimit;
            return Next::Exit;
        }
    }
    return Next::Pass;
}

void DualSimplex::exitRun(LoopState& s) {
    if (retCode_ == 0 && (s.status == VnlSolStatOpt || s.status == VnlSolStatDualFeas) &&
        cutoffTest(runRecord_.objective) && confirmedCutoffTest())
        retCode_ = VnlRetObjLimit;
    // A request for a second run that keeps the modifications has no taker:
    // the run ends with its own conclusion whatever VnlPrmIntSimUseQuadInf
    // says, and frees what it made.
    pivotColumn_.Clear();
    rowOfInverse_.Clear();
    pivotRow_.Clear();
    updateSpike_.Clear();
    primalChange_.Clear();
    solution_->SetStatus(s.status);
    StoreRunInfo(s.status, s.iteration);
    if (!switchRequested_) {
        if (quietEnd_) {
            logDualEvent(VnlWhereOptSimDualEnd, true);
        } else {
            logDualEvent(VnlWhereOptSimDualStatus, false);
            logDualEvent(VnlWhereOptSimDualEnd, prmInt_->Value(VnlPrmIntLogNoModuleMessage) != 0);
        }
    }

    const bool phaseOne = inPhaseOne();
    if (retCode_ != 0) {
        primalValid_ = !phaseOne && !boundsShifted_;
        dualValid_ = !perturbed_ && !shifted_;
        if (retCode_ != VnlRetNumerical) {
            if (retCode_ == VnlRetObjLimit && prmInt_->Value(VnlPrmIntSimObjCutNoSol) == 1) {
                infoInt_->MarkSet(VnlInfoIntBasSolSta).value = 0;
                primalValid_ = dualValid_ = factorValid_ = false;
            } else {
                factorValid_ = true;
            }
        }
        rowView_->DropAllPrivate();
        colView_->DropAllPrivate();
    } else if (!switchRequested_) {
        primalValid_ = !phaseOne;
        dualValid_ = true;
        factorValid_ = true;
    }
    if (phaseOne) LeavePhaseOneBounds(true);
    if (!switchRequested_) {
        const bool wasBoundsShifted = boundsShifted_;
        const bool wasModifiedCosts = perturbed_ || shifted_;
        if (wasBoundsShifted) RemoveShifts(true);
        if (wasModifiedCosts) {
            RemoveShifts(false);
            RemovePerturbations(1e-10);
        }
    }
    rowView_->DropAllPrivate();
    colView_->DropAllPrivate();
    StoreBasicValues();
    switch (prmInt_->Value(hotstart_ ? VnlPrmIntSimDualPriceHotstart : VnlPrmIntSimDualPrice)) {
    case VnlSimPriceFree:
    case VnlSimPriceSteep: lu_->SetEdgeWeightsAndStatus(steepestEdge_.GetWeights(), VnlSimPriceSteep); break;
    case VnlSimPriceAppSteep:
        lu_->SetEdgeWeightsAndStatus(approximateSteepestEdge_.GetWeights(), VnlSimPriceAppSteep);
        break;
    case VnlSimPriceMix: lu_->SetEdgeWeightsAndStatus(mixed_.GetWeights(), VnlSimPriceMix); break;
    default: break;
    }
    solution_->SetDefined();
    solution_->SetStatus(static_cast<int32_t>(infoInt_->entries[VnlInfoIntBasSolSta].value));
}

// An error inside the run: the modifications come out, the views show the
// caller's data again and the run information is stored before the error
// goes on.
void DualSimplex::abandonRun(LoopState& s) {
    RemovePerturbations(1e-10);
    if (inPhaseOne()) LeavePhaseOneBounds(true);
    if (sourceRows_) rowView_->SetSource(sourceRows_);
    if (sourceCols_) colView_->SetSource(sourceCols_);
    StoreRunInfo(s.status, s.iteration);
    logDualEvent(VnlWhereOptSimDualStatus, false);
    logDualEvent(VnlWhereOptSimDualEnd, false);
}

}  // namespace mipsolver
