#pragma once

#include <cstdint>

#include "model/PrmTables.h"
#include "simplex/CandidateScan.h"
#include "tools/BinaryHeap.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class Env;
class FakeRowCol;
class Lu;
class Matrix;
class MipSolution;
class PivotLog;

// Forrest-Goldfarb dual steepest-edge pricing: chooses the leaving basis
// position among the primal infeasible basic variables and keeps the weight
// w_i = ||e_i^T B^-1||^2 of every position up to date with the exact update.
// A candidate scores its infeasibility (cubed while small, squared, then
// linear) over sqrt(w_i), with randomised bonuses for fixed and ranged
// variables, long columns and fractional integer columns; candidates sit in
// a max-heap and, with the same scores, in a list for the randomised scan.
// After each pivot it also moves the basic values and the objective, which
// the dual simplex relies on. Row-sized arrays come from the pools of
// category 0. One thread at a time.
class SelectSteepestEdge {
public:
    // Binds everything; objective is the dual simplex's objective value,
    // which the fused primal update moves.
    SelectSteepestEdge(Env* env, int32_t m, int32_t n, const PrmDbTable* prmDb, const FakeRowCol* rows,
                       const FakeRowCol* cols, const Matrix* matrix, Lu* lu, MipSolution* solution, double* objective,
                       PivotLog* log);
    ~SelectSteepestEdge();
    SelectSteepestEdge(const SelectSteepestEdge&) = delete;
    SelectSteepestEdge& operator=(const SelectSteepestEdge&) = delete;

    // Takes the heap, rowId and the weights; the weights start from the
    // factor's stored ones (clamped to [1e-4, 1e50]) under mode 1, else 1.
    void Init();
    // Replaces both views; with rebuild every position is priced again.
    void SetViews(const FakeRowCol* rows, const FakeRowCol* cols, bool rebuild, double tol);
    void Rebuild(double tol);
    // Prices the basic variable at position i by its bound violation.
    void UpdateRow(int32_t i, double tol);
    // Scores position i for infeasibility x into heap and list, or removes
    // it when x is not above tol.
    void PriceRow(int32_t i, double x, double tol);
    // The exact weight update after the pivot at r (factor and basis head
    // already updated), fused with the primal update unless noPrimal: every
    // basic value moves alpha_i * delta, the objective with them.
    void UpdateWeights(bool toLower, const SparseVector<double>& rho, const SparseVector<double>& alpha, int32_t r,
                       double delta, double alphaR, double rhoNorm2, double tol, const double* rowCosts,
                       const double* colCosts, double& acc, bool noPrimal);
    // The primal part of UpdateWeights alone.
    void UpdatePrimal(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR, double tol,
                      const double* rowCosts, const double* colCosts, double& acc, bool noPrimal);
    // Moves rowId, basic values and weights from i to map[i]; heap and list
    // follow. The last choice keeps its old number.
    void Permute(const int32_t* map);
    // The leaving position or -1.
    int32_t Choose();
    // Logs the pivot of position i under the row identity it carries.
    double RecordPivot(int32_t i, bool toLower, double gain, int32_t drop, int32_t work);

    int32_t GetCandidateCount() const { return candidates_.Nnz(); }
    const SparseVector<double>& GetCandidates() const { return candidates_; }
    const double* GetWeights() const { return weights_; }
    double* GetWeights() { return weights_; }
    const int32_t* GetRowIds() const { return rowId_; }
    int32_t GetLastChoice() const { return lastChoice_; }
    const BinaryHeap<double>& GetHeap() const { return heap_; }

    static constexpr double kMinWeight = 1e-4;
    static constexpr double kMaxWeight = 1e50;

private:
    double costOf(int32_t v, const double* rowCosts, const double* colCosts) const;
    // The primal update of a pivot; with tau also the weight update of
    // every position the pivot moves (not that of r).
    void movePrimal(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR, double tol,
                    const double* rowCosts, const double* colCosts, double& acc, bool noPrimal,
                    const SparseVector<double>* tau, bool toLower, double f);
    void release();

    Env* env_;
    int32_t m_;
    int32_t n_;
    double tolDual_;
    const FakeRowCol* rows_;
    const FakeRowCol* cols_;
    const Matrix* matrix_;
    Lu* lu_;
    MipSolution* solution_;
    double* objective_;
    PivotLog* log_;
    double maxBranchWeight_ = 1.0;
    int32_t* rowId_ = nullptr;
    double* weights_ = nullptr;
    BinaryHeap<double> heap_;
    SparseVector<double> candidates_;
    SparseVector<double> tau_;  // B^-1 rho of the weight update
    int32_t lastChoice_ = -1;
    CandidateScan scan_;
};

}  // namespace mipsolver
