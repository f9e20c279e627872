/*
 * Chooses a row by steepest edge weights, which UpdateWeights carries through a pivot with the
 * help of an extra solve. Init takes the weights from lu_ or starts them at 1, the base class
 * prices rows with them, and Choose scans the candidates, starting from what the heap knows of the
 * best score. UpdatePrimal follows a pivot when the weights are not to be updated.
 */
#include "simplex/SelectSteepestEdge.h"

#include <algorithm>

#include "model/Env.h"
#include "model/Exc.h"
#include "simplex/lu/Lu.h"

namespace mipsolver {

namespace {

double clampWeight(double w) {
    if (w < SelectSteepestEdge::kMinWeight) w = SelectSteepestEdge::kMinWeight;
    if (w > SelectSteepestEdge::kMaxWeight) w = SelectSteepestEdge::kMaxWeight;
    return w;
}

}  // namespace

SelectSteepestEdge::SelectSteepestEdge(Env* env, int32_t m, int32_t n, const PrmDbTable* prmDb,
                                       const FakeRowCol* rows, const FakeRowCol* cols, const Matrix* matrix, Lu* lu,
                                       MipSolution* solution, SimProgress* progress, PivotLog* log)
    : RowPricing(env, m, n, prmDb, rows, cols, matrix, lu, solution, progress, log, Scoring{0.2, 2.0}, true),
      tau_(*env, m, PoolRows, true) {}

void SelectSteepestEdge::Init() {
    Guarded([&] {
        allocate();
        const double* stored = lu_->GetEdgeWeights();
        if (lu_->GetWeightStatus() == 1 && stored) {
            for (int32_t i = 0; i < m_; ++i) {
                double w = stored[i];
                // The negated tests also catch NaN, which becomes kMaxWeight.
                if (!(w < kMaxWeight)) w = kMaxWeight;
                if (!(w > kMinWeight)) w = kMinWeight;
                weights_[i] = w;
            }
        } else {
            // Weights of 1 are exact for an identity basis; for other bases they are a starting
            // guess.
            std::fill(weights_, weights_ + m_, 1.0);
        }
    });
}

void SelectSteepestEdge::UpdateWeights(bool toLower, const SparseVector<double>& rho,
                                       const SparseVector<double>& alpha, int32_t r, double delta, double alphaR,
                                       double rhoNorm2, double tol, const double* rowCosts, const double* colCosts,
                                       double& acc, bool noPrimal) {
    Guarded([&] {
        // This becomes the weight of row r below. alphaR must not be zero.
        const double f = rhoNorm2 / (alphaR * alphaR);
        tau_.Clear();
        // With the pivot alone in the column no other weight changes.
        if (alpha.Nnz() > 1) lu_->Ftran(rho, tau_, LuSlotSteepestEdge, 1e-12, nullptr, true);
        const double sgn = toLower ? -1.0 : 1.0;
        // tau_ has to come from a factor that already holds the pivot: adding a * tauR then takes
        // the pivot back out of entry i. With the factor from before the pivot, the term would
        // spoil the weights.
        const double tauR = tau_.GetValue(r);
        movePivot(alpha, r, delta, alphaR, tol, rowCosts, colCosts, acc, noPrimal, [&](int32_t i, double a) {
            // tau_i + alpha_i tau_r is entry i of B^-1 rho before the pivot.
            const double t = sgn * (tau_.GetValue(i) + a * tauR);
            // With f = 2, alphaR = 2, a = 1 and t = 0.5, a weight of 3 becomes 3 + (2 - 0.5) =
            // 4.5.
            weights_[i] = clampWeight(weights_[i] + a * (a * f - 2.0 * t / alphaR));
        });
        weights_[r] = clampWeight(f);
        UpdateRow(r, tol);
        tau_.Clear();
    });
}

void SelectSteepestEdge::UpdatePrimal(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR,
                                      double tol, const double* rowCosts, const double* colCosts, double& acc,
                                      bool noPrimal) {
    Guarded([&] {
        // The empty callback leaves weights_ unchanged, so no solve is needed. Row r is then
        // priced with the weight its position had before the pivot.
        movePivot(alpha, r, delta, alphaR, tol, rowCosts, colCosts, acc, noPrimal, [](int32_t, double) {});
        UpdateRow(r, tol);
    });
}

int32_t SelectSteepestEdge::Choose() {
    return Guarded([&] {
        (void)basisHead();
        const double tolDual = tolDual_;
        // top_ and candidates_ must agree on the scores, which PriceRow ensures by writing both.
        // The entry flagged last is valued at tolDual instead of its own score.
        return scan_.ChooseWithHeap(*env_, candidates_.Items(), candidates_.Nnz(), top_.TopId(), top_.TopKey(),
                                    fillRatio(), 0.95, 0.02, lastChoice_,
                                    [tolDual](const IdxPair<double>& e, bool last) { return last ? tolDual : e.value; });
    });
}

}  // namespace mipsolver
