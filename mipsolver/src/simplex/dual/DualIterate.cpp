// One iteration of the dual simplex: the leaving row's pivot row and the
// ratio test, with a randomised second try when the pivot is too small; the
// basis change itself is DualBasisChange.cpp.

#include <cmath>

#include "model/Env.h"
#include "model/Exc.h"
#include "simplex/dual/DualSimplex.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr double kDropTolerance = 1e-12;

}  // namespace

// ---- One iteration -----------------------------------------------------------

void DualSimplex::Iterate(int32_t leavingRow, bool toLower, bool suppressShifting) {
    Guarded([&] {
        const int32_t m = rows_;
        const int32_t r = leavingRow;
        const int32_t p = runRecord_.leaving;
        MIP_CHECK(r >= 0 && r < m && p == solution_->GetBasisHeadConst()[r]);
        const char flip = prmInt_->Value(VnlPrmIntInternal2) == 1;
        const char shift = suppressShifting ? 0 : shiftingEnabled_;
        boundFlipCount_ = 0;

        const FakeRowCol& view = p < m ? *rowView_ : *colView_;
        const int32_t k = p < m ? p : p - m;
        const double xr = solution_->GetXbConst()[r];
        const double delta = toLower ? view.GetLowerBounds()[k] - xr : xr - view.GetUpperBounds()[k];

        rowOfInverse_.Clear();
        pivotRow_.Clear();
        SimCalcUpdatedRowBInv(r, toLower ? -1.0 : 1.0, rowOfInverse_, kDropTolerance);
        CalcPivotRow(*colMatrix_, *rowMatrix_, rowOfInverse_, pivotRow_, p, kDropTolerance, false);

        double pivotAtLeaving = 0.0, pivot = 0.0, recomputed = 0.0, infeasibility = delta, rowNormSquared = 0.0;
        int32_t q = RatioTest(r, pivotAtLeaving, pivot, recomputed, infeasibility, toLower, rowNormSquared, -1.0,
                              flip, 1, shift);
        if (q >= 0) {
            // A run that keeps meeting dual infeasibilities in the ratio test
            // asks for larger pivots.
            const double u = prmDb_->Value(VnlPrmDbSimTolPivot);
            const bool troubled = runRecord_.iteration - history_->LastNotRaised(SimCmdFailedFeasibility) > 10;
            if (!(std::fabs(pivot) >= (troubled ? 500.0 : 100.0) * u))
                q = retryRatioTest(r, pivotAtLeaving, pivot, recomputed, delta, toLower, rowNormSquared, flip, shift);
        }
        ChangeBasis(r, toLower, q, pivotAtLeaving, pivot, recomputed, rowNormSquared);
    });
}

int32_t DualSimplex::retryRatioTest(int32_t r, double& pivotAtLeaving, double& pivot, double& recomputedValue,
                                    double infeasibility, bool toLower, double& rowNormSquared, char flip,
                                    char shift) {
    LcgRandom& random = env_->GetRandom();
    const double u = prmDb_->Value(VnlPrmDbSimTolPivot);
    boundFlipCount_ = 0;
    // The rejected candidate must no longer qualify.
    const double raised = (random.NextDouble() + 1.0) * (std::fabs(pivot) * 10.0);
    setPivotTolerance(raised);
    const char flip2 = flip ^ static_cast<char>(random.NextDouble() < 0.5);
    const double stepTolerance = -0.5 - random.NextDouble();
    char shift2 = 0;
    if (!(random.NextDouble() < 0.01)) shift2 = shift == 1 ? 1 : static_cast<char>(random.NextDouble() < 0.1);

    double infeasibility2 = infeasibility;
    recomputedValue = 0.0;
    int32_t q = RatioTest(r, pivotAtLeaving, pivot, recomputedValue, infeasibility2, toLower, rowNormSquared,
                          stepTolerance, flip2, 0, shift2);
    if (q >= 0) {
        setPivotTolerance(u);
        return q;
    }
    // A small raise that finds nothing stays for the rest of the run.
    if (raised < 100.0 * u && raised < 1e-6) return q;
    boundFlipCount_ = 0;
    infeasibility2 = infeasibility;
    recomputedValue = 0.0;
    q = RatioTest(r, pivotAtLeaving, pivot, recomputedValue, infeasibility2, toLower, rowNormSquared, -1.0, flip, 1,
                  shift);
    setPivotTolerance(u);
    return q;
}

void DualSimplex::setPivotTolerance(double value) {
    // The run owns the current values of its parameters and changes this one
    // for the length of a retry (or, after a fruitless small raise, for good).
    const_cast<PrmDbTable*>(prmDb_)->Entry(VnlPrmDbSimTolPivot).value = value;
}

}  // namespace mipsolver
