/*
 * Builds the factor of the current basis, repairs bases that turn out singular, and decides how
 * strict the factor's Markowitz tolerance must be. Refactorize runs factorizeBasis in rounds,
 * climbing a ladder of tolerances when a factor is singular or poorly conditioned.
 * HandleNumericalTrouble instead judges from the run history and raises SimCmdRefac, which
 * runRequests carries out right afterwards by calling Refactorize. These routines share lu_,
 * retCode_ and the flags of runRecord_. Two further routines count dual infeasibilities and write
 * the results of a run to the information tables.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>

#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "simplex/dual/DualSimplex.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "transform/LpTransform.h"

namespace mipsolver {

namespace {

// One rung of a Markowitz ladder: the tolerance below which it applies (and
// which it sets), the search limit max(min(trunc(share m), cap), floor)
// (share 0: unchanged), and the factor on the drop tolerance at entry (0:
// unchanged).
struct Rung {
    double tolerance;
    double share;
    int32_t cap;
    int32_t floor;
    double dropFactor;
};

constexpr int32_t kNoCap = INT_MAX;

// For a singular basis: the search widens to every row before the drop
// tolerance grows.
constexpr Rung kSingularLadder[] = {
    {0.01, 0.0, 0, 0, 0.0},      {0.015, 0.0, 0, 0, 0.0},     {0.02, 0.0, 0, 0, 0.0},
    {0.05, 0.1, 100, 20, 0.0},   {0.08, 0.15, 150, 20, 0.0},  {0.12, 0.2, 200, 20, 0.0},
    {0.2, 0.2, 250, 20, 0.0},    {0.25, 0.2, 300, 20, 0.0},   {0.35, 0.2, 400, 20, 0.0},
    {0.45, 1.0, kNoCap, 0, 0.0}, {0.55, 1.0, kNoCap, 0, 0.0}, {0.65, 1.0, kNoCap, 0, 10.0},
    {0.75, 1.0, kNoCap, 0, 100.0}, {0.9, 1.0, kNoCap, 0, 1000.0},
};

// For a sound but poorly conditioned factor.
constexpr Rung kConditionLadder[] = {
    {0.01, 0.0, 0, 0, 0.0},        {0.04, 0.0, 0, 0, 0.0},      {0.08, 0.1, 100, 20, 0.0},
    {0.1, 0.15, 150, 20, 0.0},     {0.2, 0.2, 200, 20, 0.0},    {0.3, 0.2, kNoCap, 0, 0.0},
    {0.5, 0.2, kNoCap, 0, 0.0},    {0.6, 0.0, 0, 0, 10.0},      {0.7, 0.0, 0, 0, 100.0},
    {0.8, 0.0, 0, 0, 1000.0},
};

// Bounds the outer rounds of Refactorize only; the repairs of a singular basis inside one round
// are not counted.
constexpr int32_t kRefactorAttempts = 5;

}  // namespace

void DualSimplex::logMarkowitzRaise(double from, double to) {
    logEnv_->Log(VnlStrInfo, 7) << "Increased marko tol from " << from << " to " << to << '\n' << std::flush;
}

// Moves one rung up from the current tolerance, or does nothing at the top. On the singular ladder
// a tolerance of 0.02 leads to 0.05, since a rung equal to the current value is not taken again.
void DualSimplex::climbMarkowitzLadder(bool singular, double dropAtEntry) {
    const double h = lu_->GetMarkowitzTolerance();
    const Rung* first = singular ? std::begin(kSingularLadder) : std::begin(kConditionLadder);
    const Rung* last = singular ? std::end(kSingularLadder) : std::end(kConditionLadder);
    const Rung* rung = std::find_if(first, last, [h](const Rung& r) { return h < r.tolerance; });
    if (rung == last) return;
    lu_->SetMarkowitzTolerance(rung->tolerance);
    if (rung->share > 0.0) {
        const auto limit = static_cast<int32_t>(std::trunc(rung->share * rows_));
        // With 5000 rows, the 0.05 rung of the singular ladder gives trunc(500), capped to 100;
        // with 50 rows it gives 5, lifted to 20.
        lu_->SetSearchLimit(std::max(std::min(limit, rung->cap), rung->floor));
    }
    // The factor applies to the value at entry, not the current one, so climbing from 0.65 to 0.75
    // gives 100 times the entry value and the factors do not compound.
    if (rung->dropFactor > 0.0) lu_->SetDropTolerance(dropAtEntry * rung->dropFactor);
    const double raised = lu_->GetMarkowitzTolerance();
    if (!(raised > h)) return;
    // HandleNumericalTrouble spaces its own raises by this flag's history, so a raise made here
    // delays the next one there.
    runRecord_.Raise(SimCmdRaiseMarko);
    logMarkowitzRaise(h, raised);
}

// Returns 0 for a usable factor, 1 for a singular basis and 2 for a numerical failure. With 2,
// retCode_ stays set, which makes runRequests end the run; other error codes leave through
// ThrowExc.
int32_t DualSimplex::factorizeBasis() {
    const int32_t result = Refactor(false, false, false, nullptr, false);
    if (result == 0) PermutePricingWeights();
    if (retCode_ == 0) return result;
    if (retCode_ == VnlRetNumerical) return 2;
    ThrowExc(retCode_);
}

// With keepTolerance the Markowitz tolerance is left alone, but a singular basis is still
// repaired.
int32_t DualSimplex::Refactorize(bool keepTolerance) {
    return Guarded([&]() -> int32_t {
        const double dropAtEntry = lu_->GetDropTolerance();
        const double tolDual = prmDb_->Value(VnlPrmDbSimTolDual);
        const double tolPrim = prmDb_->Value(VnlPrmDbSimTolPrim);
        bool repaired = false;
        int32_t result = 0;
        for (int32_t attempt = 0; attempt < kRefactorAttempts; ++attempt) {
            result = factorizeBasis();
            if (result == 2) return 2;
            // Each turn raises the tolerance one rung, puts slacks in the deficient positions and
            // factorizes again, until the basis is no longer singular.
            while (result == 1) {
                repaired = true;
                if (!keepTolerance) {
                    // 0.9 is the top rung of the singular ladder, so a basis still singular there
                    // ends as a numerical failure.
                    if (lu_->GetMarkowitzTolerance() >= 0.9) {
                        retCode_ = VnlRetNumerical;
                        return 2;
                    }
                    climbMarkowitzLadder(true, dropAtEntry);
                }
                // Slacks take the positions left without a pivot; the pricing
                // learns the infeasibility of each new basic slack.
                repairDeficientPositions(solution_->GetBasisHead());
                // The same choice of tolerance as setUpRun makes for ResetPricing, so that the
                // pricing judges all rows alike.
                const double tol = runRecord_.IsPending(SimCmdIsPhaseOne) ? tolDual : tolPrim;
                for (int32_t d = 0; d < lu_->GetDeficientCount(); ++d)
                    NotifyRowInfeasibility(lu_->GetDeficientPairs()[d].position, tol);
                // The basis head has just changed, so the factor no longer belongs to it.
                lu_->SetFactorValid(false);
                result = factorizeBasis();
                if (result == 2) return 2;
            }
            const double condition = lu_->EstimateCondition();
            if (condition < 1e10) {
                // A condition of 5e8 asks for 0.015: a tolerance of 0.01 is raised and the basis
                // factorized again, while one of 0.02 already suffices and ends the loop. Up to
                // 1e7 nothing is asked.
                const double wanted = condition > 1e9 ? 0.02 : condition > 1e8 ? 0.015 : condition > 1e7 ? 0.01 : 0.0;
                const double h = lu_->GetMarkowitzTolerance();
                if (keepTolerance || !(h < wanted)) break;
                lu_->SetMarkowitzTolerance(wanted);
                if (!(lu_->GetMarkowitzTolerance() > h)) break;
                runRecord_.Raise(SimCmdRaiseMarko);
                logMarkowitzRaise(h, lu_->GetMarkowitzTolerance());
                continue;
            }
            if (keepTolerance) continue;
            // 0.8 is the top of the condition ladder; beyond it the factor is accepted despite its
            // condition.
            if (lu_->GetMarkowitzTolerance() >= 0.8) break;
            climbMarkowitzLadder(false, dropAtEntry);
        }
        // The repair exchanged basic variables, so the objective, the primal values and the duals
        // all describe the old basis and must be recomputed.
        if (repaired) {
            for (const SimCmd flag :
                 {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas})
                runRecord_.Raise(flag);
            if (!keepTolerance) runRecord_.Raise(SimCmdImproveNumerics);
        }
        // Ends the larger drop tolerance a rung may have set. The Markowitz tolerance and the
        // search limit keep their raised values for later factorizations.
        lu_->SetDropTolerance(dropAtEntry);
        return result;
    });
}

// Returns true when the run should give up, which runRequests turns into VnlRetNumerical. A raise
// of the tolerance is decided separately and can happen in the same call.
bool DualSimplex::HandleNumericalTrouble(int32_t troubleCount) {
    return Guarded([&] {
        const FlagHistory<SimCmdEnd>& history = *history_;
        const int32_t iter = runRecord_.iteration;
        const double h = lu_->GetMarkowitzTolerance();

        bool giveUp = troubleCount > 200;
        // Up to iteration 5000 the limit is 500 per flag; at iteration 20000 it is 2000.
        const double totalLimit = std::max(500.0, 0.1 * iter);
        for (const SimCmd flag :
             {SimCmdFailedFeasibility, SimCmdSingular, SimCmdFailedPivotStability, SimCmdFailedRay, SimCmdFailedRatio})
            giveUp = giveUp || history.RaisedTotal(flag) > totalLimit;

        bool raise = false;
        bool strong = false;
        if ((runRecord_.IsPending(SimCmdSingular) || troubleCount > 5) && runRecord_.IsPending(SimCmdLuReject)) {
            raise = true;
        } else if (runRecord_.IsPending(SimCmdFailedRay)) {
            // A strong request skips the spacing test on earlier raises below. It is made only
            // while the tolerance is still low.
            raise = strong = h < 0.3;
        } else if (runRecord_.IsPending(SimCmdLuReject) && (lu_->GetUpdateCount() < 5 || troubleCount > 5)) {
            raise = strong = h < 0.1;
        }

        // Trouble of the iterations that keeps coming back asks for a
        // stricter factor too.
        constexpr SimCmd kIterationTrouble[] = {SimCmdFailedFeasibility, SimCmdFailedPivotStability,
                                                SimCmdFailedStability};
        if (h < 0.5) {
            const int32_t span = h < 0.08 ? 10 : 50;
            // Both conditions must hold: the flag was raised without a break for more than span
            // iterations, and more than span times within the window. At a tolerance of 0.05 that
            // means over 10, at 0.2 over 50.
            for (const SimCmd flag : kIterationTrouble)
                raise = raise || (iter - history.LastNotRaised(flag) > span && history.RaisedInWindow(flag) > span);
        }
        int32_t recentTrouble = 0;
        for (const SimCmd flag : kIterationTrouble) recentTrouble += history.RaisedInWindow(flag);
        if (!(recentTrouble > 250 || raise)) return giveUp;
        // Without a strong request, a raise needs fewer than three earlier ones in the window and
        // more than 100 iterations since the last, which gives the previous raise time to show its
        // effect.
        if (!strong && !(history.RaisedInWindow(SimCmdRaiseMarko) < 3 && iter - history.LastRaised(SimCmdRaiseMarko) > 100))
            return giveUp;

        // Steps are 0.05, 0.1, 0.2, 0.3 and 0.4. From 0.25 the tolerance goes to 0.3 and the
        // search limit grows by 5; from 0.4 on nothing changes here.
        if (h < 0.4) {
            double next = 0.4;
            int32_t widen = 10;
            if (h < 0.05)
                next = 0.05, widen = 0;
            else if (h < 0.1)
                next = 0.1, widen = 0;
            else if (h < 0.2)
                next = 0.2, widen = 5;
            else if (h < 0.3)
                next = 0.3, widen = 5;
            lu_->SetMarkowitzTolerance(next);
            if (widen > 0) lu_->SetSearchLimit(lu_->GetSearchLimit() + widen);
            const double raised = lu_->GetMarkowitzTolerance();
            if (raised > h) {
                // The new tolerance acts only when a factor is built, hence SimCmdRefac; the
                // values are recomputed along with it.
                for (const SimCmd flag : {SimCmdRaiseMarko, SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdRefac})
                    runRecord_.Raise(flag);
                logMarkowitzRaise(h, raised);
            }
        }
        return giveUp;
    });
}

// The three results are reset first and then summed over rows and columns together. Basic
// variables are skipped unless includeBasic is set.
void DualSimplex::CountDualInfeasibilities(int32_t& count, double& sum, double& maximum, bool includeBasic) {
    Guarded([&] {
        count = 0;
        sum = 0.0;
        maximum = 0.0;
        const double tol = prmDb_->Value(VnlPrmDbSimTolDual);
        // The caller's keys: a phase-one box in the views does not count.
        const auto scan = [&](const RowColData& data, const int8_t* status, const double* dual, int32_t size) {
            const uint8_t* keys = data.GetBoundKeys();
            for (int32_t i = 0; i < size; ++i) {
                if (!includeBasic && status[i] == VnlStaBa) continue;
                const uint8_t key = keys[i];
                // A positive dual needs a lower bound to rest on and a negative one an upper
                // bound. With a tolerance of 1e-6, a dual of -3e-4 counts as 3e-4 where the upper
                // bound is absent. Keys above VnlBndFx are treated as open on both sides.
                const bool noLower = key == VnlBndUp || key == VnlBndFr || key > VnlBndFx;
                const bool noUpper = key == VnlBndLo || key == VnlBndFr || key > VnlBndFx;
                double violation = 0.0;
                if (noLower && dual[i] > tol) violation = dual[i];
                if (noUpper && dual[i] < -tol) violation = -dual[i];
                if (violation == 0.0) continue;
                ++count;
                sum += violation;
                maximum = std::max(maximum, violation);
            }
        };
        scan(*rowView_->GetSource(), solution_->GetKsConst(), solution_->GetYsConst(), rows_);
        scan(*colView_->GetSource(), solution_->GetKxConst(), solution_->GetRcConst(), cols_);
    });
}

// The conversion of the objective matches publishObjective, so a change to one belongs in the
// other too.
void DualSimplex::StoreRunInfo(int32_t basisStatus, int64_t dualIterations) {
    Guarded([&] {
        InfoIntTable& ints = *infoInt_;
        InfoDbTable& dbls = *infoDb_;
        ints.MarkSet(VnlInfoIntSimDualIter).value = dualIterations;
        ints.MarkSet(VnlInfoIntSimIter).value = ints.entries[VnlInfoIntSimPrimIter].value + dualIterations;
        ints.MarkSet(VnlInfoIntBasSolSta).value = basisStatus;
        // The flag must still tell the phase the run ended in; exitRun therefore calls this before
        // LeavePhaseOneBounds.
        const bool phaseOne = runRecord_.IsPending(SimCmdIsPhaseOne);
        if (phaseOne) {
            dbls.MarkSet(VnlInfoDbPrimObj).value = 0.0;
            dbls.MarkSet(VnlInfoDbDualObj).value = 0.0;
            dbls.MarkSet(VnlInfoDbDualBndInf).value = -runRecord_.objective;
        } else {
            // The objective in the caller's terms: unscaled, undivided, and
            // with the signs of dualisation and maximisation taken back.
            double z = runRecord_.objective;
            if (transform_) {
                // The constant is kept out of the scaling: with objective 50, constant 10, scale 2
                // and divisor 4, (50 - 10) / 2 + 10 gives 30, then 7.5.
                z = (z - objConstant_) / transform_->GetObjScale() + objConstant_;
                z /= transform_->GetObjDivisor();
            }
            // The two sign changes are independent, so a dualised maximisation problem keeps its
            // sign.
            if (ints.entries[VnlInfoIntIsDualized].value != 0) z = -z;
            if (prmInt_->Value(VnlPrmIntObjSense) == VnlObjSenseMax) z = -z;
            dbls.MarkSet(VnlInfoDbPrimObj).value = z;
            dbls.MarkSet(VnlInfoDbDualObj).value = z;
            dbls.MarkSet(VnlInfoDbDualBndInf).value = 0.0;
        }
        dbls.MarkSet(VnlInfoDbSimDualTime).value = logEnv_->ElapsedSeconds(VnlInfoDbSimDualTime);
        // Follows from the phase alone; the duals are not checked again here.
        ints.MarkSet(VnlInfoIntSimDualFeas).value = phaseOne ? 0 : 1;
    });
}

}  // namespace mipsolver
