/*
 * Chooses a row by a weighted blend of two pricing rules, se_ and ase_. Updates, permutations and
 * pivot records go to both, so that their candidate lists stay alike. Choose walks the list of
 * se_, looks up the score ase_ has for the same row, and scales each score by the largest one of
 * its rule met in earlier scans.
 */
#include "simplex/SelectMixed.h"

#include <algorithm>

#include "model/Env.h"
#include "model/Exc.h"
#include "solution/MipSolution.h"

namespace mipsolver {

SelectMixed::SelectMixed(SelectSteepestEdge* se, SelectApproximateSteepestEdge* ase, Env* env, int32_t m,
                         const PrmDbTable* prmDb, const FakeRowCol* rows, const FakeRowCol* cols, Lu* lu,
                         MipSolution* solution, double weightSE, double weightASE)
    : se_(se), ase_(ase), env_(env), m_(m), rows_(rows), cols_(cols), lu_(lu), solution_(solution),
      weightSE_(weightSE), weightASE_(weightASE), tolDual_(prmDb->Value(VnlPrmDbSimTolDual)) {}

void SelectMixed::SetViews(const FakeRowCol* rows, const FakeRowCol* cols, bool rebuild, double tol) {
    rows_ = rows;
    cols_ = cols;
    se_->SetViews(rows, cols, rebuild, tol);
    ase_->SetViews(rows, cols, rebuild, tol);
    // Scales gathered under the old views are dropped. Starting at 1.0 also keeps Choose from
    // dividing by zero.
    maxSE_ = maxASE_ = 1.0;
}

void SelectMixed::Rebuild(double tol) {
    se_->Rebuild(tol);
    ase_->Rebuild(tol);
}

void SelectMixed::UpdateRow(int32_t i, double tol) {
    se_->UpdateRow(i, tol);
    ase_->UpdateRow(i, tol);
}

void SelectMixed::UpdateWeights(bool toLower, const SparseVector<double>& rho, const SparseVector<double>& alpha,
                                int32_t r, double delta, double alphaR, double rhoNorm2, double tol,
                                const double* rowCosts, const double* colCosts, double& acc, bool exact) {
    // noPrimal is false here and true in the se_ calls below; false in both would ask for the same
    // primal move twice in one pivot.
    ase_->UpdateWeights(alpha, r, delta, alphaR, rhoNorm2, tol, rowCosts, colCosts, acc, false);
    // Without exact, se_ keeps its weights as they are, which saves the solve its UpdateWeights
    // makes.
    if (exact)
        se_->UpdateWeights(toLower, rho, alpha, r, delta, alphaR, rhoNorm2, tol, rowCosts, colCosts, acc, true);
    else
        se_->UpdatePrimal(alpha, r, delta, alphaR, tol, rowCosts, colCosts, acc, true);
}

void SelectMixed::Permute(const int32_t* map) {
    se_->Permute(map);
    // true makes ase_ leave the basic values alone; if both rules permuted them, the map would be
    // applied twice.
    ase_->Permute(map, true);
}

int32_t SelectMixed::GetCandidateCount() const {
    return Guarded([&] {
        // Compares the sizes of the lists, not their members. Choose depends on both lists holding
        // the same rows.
        MIP_CHECK(se_->GetCandidateCount() == ase_->GetCandidateCount());
        return se_->GetCandidateCount();
    });
}

double SelectMixed::RecordPivot(int32_t i, bool toLower, double gain, int32_t drop, int32_t work) {
    se_->RecordPivot(i, toLower, gain, drop, work);
    return ase_->RecordPivot(i, toLower, gain, drop, work);
}

int32_t SelectMixed::Choose() {
    const int32_t b = GetCandidateCount();
    return Guarded([&] {
        (void)solution_->GetBasisHeadConst();
        ScoreMaximum& top = se_->GetTop();
        const SparseVector<double>& approximate = ase_->GetCandidates();
        // The walk gathers the maxima met but scales by those of earlier
        // scans, so that one scan compares its entries on one scale.
        double hSE = maxSE_, hASE = maxASE_;
        auto combined = [&](const IdxPair<double>& e, bool last) {
            const double w = approximate.GetValue(e.index);
            hSE = std::max(hSE, e.value);
            hASE = std::max(hASE, w);
            // For the entry flagged last, just the se_ part falls to tolDual_; the ase_ part
            // counts in full. Otherwise, with maxSE_ = 4, maxASE_ = 2 and both weights 0.5, scores
            // of 2 and 1 give 0.25 + 0.25 = 0.5.
            const double u = last ? tolDual_ : e.value;
            return u / maxSE_ * weightSE_ + w / maxASE_ * weightASE_;
        };
        const int32_t result = scan_.ChooseWithHeap(*env_, se_->GetCandidates().Items(), b,
                                                    top.TopId(), top.TopKey(),
                                                    RowPricing::FillRatio(*lu_, m_), 0.90, 0.02, lastChoice_, combined);
        maxSE_ = hSE;
        maxASE_ = hASE;
        return result;
    });
}

}  // namespace mipsolver
