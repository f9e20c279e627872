#pragma once

#include <cstdint>

#include "simplex/RowPricing.h"

namespace mipsolver {

// Approximate dual steepest-edge pricing: the weights are updated from the
// pivot column alone (no extra solve), kept at 1 or more, and the weights a
// pivot changed are set back to 1 at regular iteration intervals. No heap:
// every choice is a randomised scan of the candidate list. After each pivot
// it also moves the basic values and the objective.
class SelectApproximateSteepestEdge : public RowPricing {
public:
    SelectApproximateSteepestEdge(Env* env, int32_t m, int32_t n, const PrmDbTable* prmDb, const FakeRowCol* rows,
                                  const FakeRowCol* cols, const Matrix* matrix, Lu* lu, MipSolution* solution,
                                  SimProgress* progress, PivotLog* log);

    // Takes rowId and the weights, all 1.
    void Init();
    // The approximate weight update after the pivot at r, fused with the
    // primal update unless noPrimal; first, when the iteration count is a
    // multiple of the reset interval plus one, every weight changed since
    // the last reset goes back to 1.
    void UpdateWeights(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR, double rhoNorm2,
                       double tol, const double* rowCosts, const double* colCosts, double& acc, bool noPrimal);
    // Moves rowId, weights and, unless keepBasicValues, the basic values from
    // i to map[i].
    void Permute(const int32_t* map, bool keepBasicValues);
    // The leaving position or -1, always kept as the last choice.
    int32_t Choose();

    const IntIndexList& GetTouched() const { return touched_; }

    // The iterations between two resets of the changed weights, for b
    // candidates.
    static int32_t ResetInterval(int32_t b);

private:
    IntIndexList touched_;  // positions whose weight changed since the last reset
};

}  // namespace mipsolver
