#pragma once

#include <cstdint>

#include "model/PrmTables.h"
#include "simplex/CandidateScan.h"
#include "simplex/ScoreMaximum.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class Env;
class FakeRowCol;
class Lu;
class Matrix;
class MipSolution;
class PivotLog;

// What the dual simplex's pricing reads and moves of its progress: the
// objective value (moved by the fused primal update) and the iteration count.
struct SimProgress {
    double objective = 0.0;
    int64_t iterations = 0;
};

// The part the dual pricing rules share: the basic variables whose bound
// violation exceeds the tolerance are candidates for leaving, scored by the
// violation (cubed while small, squared, then linear) over the square root
// of the position's edge weight, with randomised bonuses for fixed and
// ranged variables, long columns and fractional integer columns. Holds the
// candidate list (and, for the rules that use one, the maximum of the same
// scores), the weights, the row identity at each position and the views.
// For the rules with a quick choice the maximum score is kept lazily
// (ScoreMaximum): repricing a position costs no reordering, and a maximum
// that fell or left is sought again only when the choice reads it.
// Row-sized arrays come from the pools of category 0. One thread at a time.
class RowPricing {
public:
    RowPricing(const RowPricing&) = delete;
    RowPricing& operator=(const RowPricing&) = delete;

    // Replaces both views; with rebuild every position is priced again.
    void SetViews(const FakeRowCol* rows, const FakeRowCol* cols, bool rebuild, double tol);
    void Rebuild(double tol);
    // Prices the basic variable at position i by its bound violation.
    void UpdateRow(int32_t i, double tol);
    // Scores position i for violation x into the candidates, or removes it
    // when x is not above tol (also when x is not a number).
    void PriceRow(int32_t i, double x, double tol);
    // Logs the pivot of position i under the row identity it carries;
    // returns the row's new work sum in that direction.
    double RecordPivot(int32_t i, bool toLower, double gain, int32_t drop, int32_t work);

    int32_t GetCandidateCount() const { return candidates_.Nnz(); }
    const SparseVector<double>& GetCandidates() const { return candidates_; }
    const double* GetWeights() const { return weights_; }
    double* GetWeights() { return weights_; }
    const int32_t* GetRowIds() const { return rowId_; }
    int32_t GetLastChoice() const { return lastChoice_; }

    // The nonzeros of the factor (L, U off the diagonal and the update etas)
    // per row, which sizes the candidate scan.
    static double FillRatio(const Lu& lu, int32_t m);

protected:
    // The score bonuses that differ between the rules: the draw is
    // drawBase + 0.8 u, a fixed column gains 1 + fixedColumnBonus * draw.
    struct Scoring {
        double drawBase;
        double fixedColumnBonus;
    };

    RowPricing(Env* env, int32_t m, int32_t n, const PrmDbTable* prmDb, const FakeRowCol* rows,
               const FakeRowCol* cols, const Matrix* matrix, Lu* lu, MipSolution* solution, SimProgress* progress,
               PivotLog* log, Scoring scoring, bool withHeap);
    ~RowPricing();

    // Takes rowId (the identity) and the weights (not filled), and the
    // maximum's arrays when there is a quick choice.
    void allocate();
    void release();
    // Moves rowId, weights and (with moveBasicValues) the basic values from
    // i to map[i]; maximum and candidates follow. The last choice keeps its old
    // number.
    void permuteRows(const int32_t* map, bool moveBasicValues);
    double fillRatio() const { return FillRatio(*lu_, m_); }
    // The primal update of the pivot at r, which every rule fuses with its
    // weight update: the objective and acc take the entering variable's
    // cost, each nonzero of alpha that the step moves gets
    // reweight(i, alpha_i), then (unless noPrimal) its basic value moves
    // alpha_i * delta, and it is priced again.
    template <class Reweight>
    void movePivot(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR, double tol,
                   const double* rowCosts, const double* colCosts, double& acc, bool noPrimal, Reweight&& reweight);
    const int32_t* basisHead() const;
    double* basicValues();
    double costOf(int32_t v, const double* rowCosts, const double* colCosts) const {
        return v < m_ ? rowCosts[v] : colCosts[v - m_];
    }

    Env* env_;
    int32_t m_;
    int32_t n_;
    double tolDual_;
    const FakeRowCol* rows_;
    const FakeRowCol* cols_;
    const Matrix* matrix_;
    Lu* lu_;
    MipSolution* solution_;
    SimProgress* progress_;
    PivotLog* log_;
    Scoring scoring_;
    bool withHeap_;
    double maxBranchWeight_ = 1.0;
    int32_t* rowId_ = nullptr;
    double* weights_ = nullptr;
    ScoreMaximum top_;
    SparseVector<double> candidates_;
    int32_t lastChoice_ = -1;
    CandidateScan scan_;
};

template <class Reweight>
void RowPricing::movePivot(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR, double tol,
                           const double* rowCosts, const double* colCosts, double& acc, bool noPrimal,
                           Reweight&& reweight) {
    const int32_t* head = basisHead();
    double* xb = noPrimal ? nullptr : basicValues();
    if (!noPrimal) {
        const double cr = costOf(head[r], rowCosts, colCosts);
        acc += cr * alphaR;
        progress_->objective -= cr * alphaR * delta;
    }
    const IdxPair<double>* items = alpha.Items();
    for (int32_t k = 0; k < alpha.Nnz(); ++k) {
        const int32_t i = items[k].index;
        const double a = items[k].value;
        const double ci = costOf(head[i], rowCosts, colCosts);
        if (!noPrimal) acc -= a * ci;
        const double d = a * delta;
        if (d == 0.0) continue;
        reweight(i, a);
        if (!noPrimal) {
            progress_->objective += ci * d;
            xb[i] += d;
        }
        UpdateRow(i, tol);
    }
}

}  // namespace mipsolver
