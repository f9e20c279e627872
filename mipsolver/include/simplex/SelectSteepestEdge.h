#pragma once

#include <cstdint>

#include "simplex/RowPricing.h"

namespace mipsolver {

// Forrest-Goldfarb dual steepest-edge pricing: keeps the weight
// w_i = ||e_i^T B^-1||^2 of every basis position up to date with the exact
// update (one extra solve per pivot) and chooses the leaving position by the
// randomised scan, or the largest score while the factor is sparse. After
// each pivot it also moves the basic values and the objective, which the
// dual simplex relies on.
class SelectSteepestEdge : public RowPricing {
public:
    SelectSteepestEdge(Env* env, int32_t m, int32_t n, const PrmDbTable* prmDb, const FakeRowCol* rows,
                       const FakeRowCol* cols, const Matrix* matrix, Lu* lu, MipSolution* solution,
                       SimProgress* progress, PivotLog* log);

    // Takes the maximum's arrays, rowId and the weights; the weights start from the
    // factor's stored ones (clamped to [1e-4, 1e50]) under mode 1, else 1.
    void Init();
    // The exact weight update after the pivot at r (factor and basis head
    // already updated; rho is row r of the old inverse, negated when the
    // leaving variable goes to its lower bound), fused with the primal
    // update unless noPrimal: every basic value moves alpha_i * delta, the
    // objective with them.
    void UpdateWeights(bool toLower, const SparseVector<double>& rho, const SparseVector<double>& alpha, int32_t r,
                       double delta, double alphaR, double rhoNorm2, double tol, const double* rowCosts,
                       const double* colCosts, double& acc, bool noPrimal);
    // The primal part of UpdateWeights alone.
    void UpdatePrimal(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR, double tol,
                      const double* rowCosts, const double* colCosts, double& acc, bool noPrimal);
    // Moves rowId, basic values and weights from i to map[i].
    void Permute(const int32_t* map) { permuteRows(map, true); }
    // The leaving position or -1.
    int32_t Choose();

    // The largest candidate score and its position (the quick choice).
    ScoreMaximum& GetTop() { return top_; }

    static constexpr double kMinWeight = 1e-4;
    static constexpr double kMaxWeight = 1e50;

private:
    SparseVector<double> tau_;  // B^-1 rho of the weight update
};

}  // namespace mipsolver
