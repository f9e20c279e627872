/*
 * Chooses a row by approximate edge weights, updated from the pivot column and one norm without a
 * further solve. Init sets the weights to 1, the base class prices rows with them, Choose scans
 * the candidates without a heap, and UpdateWeights follows each pivot. touched_ lists rows whose
 * weights have moved, so that the periodic reset need not visit every row.
 */
#include "simplex/SelectApproximateSteepestEdge.h"

#include <algorithm>

#include "model/Env.h"
#include "model/Exc.h"

namespace mipsolver {

namespace {

constexpr double kMaxWeight = 1e50;

}  // namespace

SelectApproximateSteepestEdge::SelectApproximateSteepestEdge(Env* env, int32_t m, int32_t n, const PrmDbTable* prmDb,
                                                             const FakeRowCol* rows, const FakeRowCol* cols,
                                                             const Matrix* matrix, Lu* lu, MipSolution* solution,
                                                             SimProgress* progress, PivotLog* log)
    : RowPricing(env, m, n, prmDb, rows, cols, matrix, lu, solution, progress, log, Scoring{0.1, 0.1}, false),
      touched_(*env, m, PoolRows, true) {}

void SelectApproximateSteepestEdge::Init() {
    Guarded([&] {
        // This also empties the candidates, so rows must be priced after Init before Choose has
        // any to scan.
        allocate();
        touched_.Clear();
        std::fill(weights_, weights_ + m_, 1.0);
    });
}

int32_t SelectApproximateSteepestEdge::ResetInterval(int32_t b) {
    static constexpr struct {
        int32_t below;
        int32_t interval;
    } kSteps[] = {{100, 20}, {500, 50}, {1000, 60}, {2000, 100}, {5000, 150}, {8000, 300}};
    // The first match wins: 99 candidates give 20, 100 give 50, and 8000 or more give 500.
    for (const auto& step : kSteps)
        if (b < step.below) return step.interval;
    return 500;
}

void SelectApproximateSteepestEdge::UpdateWeights(const SparseVector<double>& alpha, int32_t r, double delta,
                                                  double alphaR, double rhoNorm2, double tol, const double* rowCosts,
                                                  const double* colCosts, double& acc, bool noPrimal) {
    Guarded([&] {
        const double f = rhoNorm2 / (alphaR * alphaR);
        // The approximations drift: start the changed weights afresh now and
        // then (before this pivot moves anything).
        if (progress_->iterations % (ResetInterval(candidates_.Nnz()) + 1) == 0) {
            const int32_t* touched = touched_.Items();
            for (int32_t k = 0; k < touched_.Nnz(); ++k) {
                // A score contains the weight, so the row has to be priced again or it would
                // compete with an outdated score.
                weights_[touched[k]] = 1.0;
                UpdateRow(touched[k], tol);
            }
            touched_.Clear();
        }
        movePivot(alpha, r, delta, alphaR, tol, rowCosts, colCosts, acc, noPrimal, [&](int32_t i, double a) {
            touched_.Add(i);
            const double a2 = a * a;
            // Both branches come to max(weight, a2) + a2 * (f - 2). With f = 3, weight 4 and a = 1
            // give 5, while weight 1 and a = 2 give 8.
            double w = weights_[i] >= a2 ? weights_[i] + a2 * (f - 2.0) : a2 * (f - 1.0);
            if (w < 1.0) w = 1.0;
            // An overgrown weight starts again at 1 instead of staying at the limit.
            if (w > kMaxWeight) w = 1.0;
            weights_[i] = w;
        });
        const double wr = f + 1.0;
        weights_[r] = wr > kMaxWeight ? 1.0 : wr;
        UpdateRow(r, tol);
    });
}

void SelectApproximateSteepestEdge::Permute(const int32_t* map, bool keepBasicValues) {
    permuteRows(map, !keepBasicValues);
    // With the old positions, the next reset would hit the wrong rows.
    touched_.Relabel(map);
}

int32_t SelectApproximateSteepestEdge::Choose() {
    return Guarded([&] {
        (void)basisHead();
        const double tolDual = tolDual_;
        // The entry flagged last is valued at tolDual, whatever its stored score.
        return scan_.ChooseWithoutHeap(*env_, candidates_.Items(), candidates_.Nnz(), fillRatio(), 0.05, lastChoice_,
                                       [tolDual](const IdxPair<double>& e, bool last) { return last ? tolDual : e.value; });
    });
}

}  // namespace mipsolver
