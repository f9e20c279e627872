#pragma once

#include <cstdint>

#include "simplex/SelectApproximateSteepestEdge.h"
#include "simplex/SelectSteepestEdge.h"

namespace mipsolver {

// Mixed dual pricing: drives a steepest-edge and an approximate
// steepest-edge pricing side by side (the dual simplex owns both) and picks
// the leaving position by a weighted sum of their two scores, each over the
// largest score of its kind met since the views were last set; the
// threshold and the fallback come from the steepest-edge maximum.
class SelectMixed {
public:
    SelectMixed(SelectSteepestEdge* se, SelectApproximateSteepestEdge* ase, Env* env, int32_t m,
                const PrmDbTable* prmDb, const FakeRowCol* rows, const FakeRowCol* cols, Lu* lu, MipSolution* solution,
                double weightSE, double weightASE);
    SelectMixed(const SelectMixed&) = delete;
    SelectMixed& operator=(const SelectMixed&) = delete;

    // The parts are initialised by their owner.
    void Init() {}
    // Both parts take the views; the score maxima restart at 1.
    void SetViews(const FakeRowCol* rows, const FakeRowCol* cols, bool rebuild, double tol);
    void Rebuild(double tol);
    void UpdateRow(int32_t i, double tol);
    // The approximate part moves the basic values and the objective; the
    // steepest-edge part then updates its weights (exact) or rescores only.
    void UpdateWeights(bool toLower, const SparseVector<double>& rho, const SparseVector<double>& alpha, int32_t r,
                       double delta, double alphaR, double rhoNorm2, double tol, const double* rowCosts,
                       const double* colCosts, double& acc, bool exact);
    // Both parts follow the permutation; the basic values move once.
    void Permute(const int32_t* map);
    // The common candidate count; parts that disagree are VnlRetPosBug.
    int32_t GetCandidateCount() const;
    const double* GetWeights() const { return se_->GetWeights(); }
    // Both parts log the pivot (so the log holds it twice).
    double RecordPivot(int32_t i, bool toLower, double gain, int32_t drop, int32_t work);
    // The leaving position or -1.
    int32_t Choose();

    double GetMaxSE() const { return maxSE_; }
    double GetMaxASE() const { return maxASE_; }
    int32_t GetLastChoice() const { return lastChoice_; }

private:
    SelectSteepestEdge* se_;
    SelectApproximateSteepestEdge* ase_;
    Env* env_;
    int32_t m_;
    const FakeRowCol* rows_;
    const FakeRowCol* cols_;
    Lu* lu_;
    MipSolution* solution_;
    double weightSE_;
    double weightASE_;
    double tolDual_;
    double maxSE_ = 1.0;
    double maxASE_ = 1.0;
    int32_t lastChoice_ = -1;
    CandidateScan scan_;
};

}  // namespace mipsolver
