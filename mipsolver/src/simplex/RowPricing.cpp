/*
 * Scores the basic variables that violate their bounds, as the base of the selection rules.
 * UpdateRow measures the violation of a row from the basis head and the basic values; PriceRow
 * turns it into a score or drops the row. Scores go to candidates_ and, if withHeap_ is set, the
 * same ones to top_. Before a row is priced, allocate must have run and the weights must be
 * filled, since each score is divided by the root of its weight.
 */
#include "simplex/RowPricing.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "rowcol/FakeRowCol.h"
#include "simplex/PivotLog.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/dual/rowpricing";

// The bonus of a column for its length: long columns leaving the basis
// early keep the factor sparse. The steps, as a table over lengths up to
// 1000 (the score is computed for every repriced candidate).
struct LengthWeights {
    double weight[1001];
    constexpr LengthWeights() : weight() {
        constexpr struct {
            int32_t upTo;
            double weight;
        } kSteps[] = {{1, 0.0},   {2, 0.10},   {3, 0.15},   {4, 0.20},   {5, 0.25},   {6, 0.30},   {7, 0.35},  {10, 0.36},
                      {20, 0.40}, {50, 0.45},  {100, 0.50}, {200, 0.55}, {400, 0.60}, {600, 0.65}, {1000, 0.70}};
        // len runs on across the steps: after the step up to 7 it is 8, so the next step fills 8,
        // 9 and 10 with 0.36.
        int32_t len = 0;
        for (const auto& step : kSteps)
            for (; len <= step.upTo; ++len) weight[len] = step.weight;
    }
};
constexpr LengthWeights kLengthWeights;

// Lengths past the table weigh 2.0, and a negative one counts as 0. With b = 0.5, length 8 gives 1
// + 0.36 * 0.5 = 1.18 and length 1500 gives 2.
double lengthFactor(int32_t len, double b) {
    const double w = len > 1000 ? 2.0 : kLengthWeights.weight[len < 0 ? 0 : len];
    return 1.0 + w * b;
}

// The bonus of an integer column for fractionality f: the more fractional,
// the more its leaving helps the branching.
double fractionalityFactor(double f, double u, bool binary, double tolDual) {
    static constexpr struct {
        double above;
        double binary;
        double integer;
    } kSteps[] = {{0.3, 1.5, 0.7}, {0.2, 1.3, 0.6}, {0.1, 1.2, 0.5}, {0.05, 1.1, 0.4}};
    // The steps fall, so the first match is the highest one passed: f = 0.25 with u = 2 gives 1 +
    // 1.3 * 2 = 3.6 for a binary column and 2.2 for another integer one.
    for (const auto& step : kSteps)
        if (f > step.above) return 1.0 + (binary ? step.binary : step.integer) * u;
    if (f > tolDual) return 1.0 + (binary ? 1.0 : 0.3) * u;
    return 1.0;
}

}  // namespace

RowPricing::RowPricing(Env* env, int32_t m, int32_t n, const PrmDbTable* prmDb, const FakeRowCol* rows,
                       const FakeRowCol* cols, const Matrix* matrix, Lu* lu, MipSolution* solution,
                       SimProgress* progress, PivotLog* log, Scoring scoring, bool withHeap)
    : env_(env), m_(m), n_(n), tolDual_(prmDb->Value(VnlPrmDbSimTolDual)), rows_(rows), cols_(cols),
      matrix_(matrix), lu_(lu), solution_(solution), progress_(progress), log_(log), scoring_(scoring),
      withHeap_(withHeap), top_(*env, PoolRows), candidates_(*env, m, PoolRows, true) {
    for (const FakeRowCol* view : {rows, cols}) {
        const double* weights = view->GetBranchWeights();
        if (!weights) continue;
        for (int32_t k = 0; k < view->GetCount(); ++k) maxBranchWeight_ = std::max(maxBranchWeight_, weights[k]);
    }
}

RowPricing::~RowPricing() { release(); }

void RowPricing::allocate() {
    release();
    MemPools& pools = *env_->GetMemory();
    // Shorter pool arrays would be written past their end.
    MIP_CHECK(pools.GetDimension(PoolRows) >= static_cast<uint64_t>(m_));
    if (withHeap_) top_.Allocate(m_);
    rowId_ = pools.Get<int32_t>(PoolRows, kFile, 1);
    weights_ = pools.Get<double>(PoolRows, kFile, 2);
    // Each position starts as its own id; weights_ is left for Init of the derived class to fill.
    for (int32_t i = 0; i < m_; ++i) rowId_[i] = i;
}

void RowPricing::release() {
    candidates_.Clear();
    top_.Release();
    MemPools& pools = *env_->GetMemory();
    if (rowId_) pools.Put<int32_t>(rowId_, PoolRows, kFile, 3);
    if (weights_) pools.Put<double>(weights_, PoolRows, kFile, 4);
    rowId_ = nullptr;
    weights_ = nullptr;
}

void RowPricing::SetViews(const FakeRowCol* rows, const FakeRowCol* cols, bool rebuild, double tol) {
    rows_ = rows;
    cols_ = cols;
    // Without a rebuild, a row keeps the score from the old views until it is next updated.
    if (rebuild) Rebuild(tol);
}

void RowPricing::Rebuild(double tol) {
    for (int32_t i = 0; i < m_; ++i) UpdateRow(i, tol);
}

void RowPricing::UpdateRow(int32_t i, double tol) {
    const int32_t v = solution_->GetBasisHeadConst()[i];
    const double x = solution_->GetXbConst()[i];
    // Basis head entries below m_ name rows, the others columns shifted by m_: with m_ = 10, entry
    // 12 is column 2.
    const FakeRowCol& view = v < m_ ? *rows_ : *cols_;
    const int32_t k = v < m_ ? v : v - m_;
    const uint8_t key = view.GetBoundKeys()[k];
    double violation = 0.0;
    if (HasLowerBound(key) && view.GetLowerBounds()[k] - x > violation) violation = view.GetLowerBounds()[k] - x;
    if (HasUpperBound(key) && x - view.GetUpperBounds()[k] > violation) violation = x - view.GetUpperBounds()[k];
    PriceRow(i, violation, tol);
}

void RowPricing::PriceRow(int32_t i, double x, double tol) {
    // Written as a negation so that a NaN violation drops the row too.
    if (!(x > tol)) {
        if (withHeap_) top_.Remove(i);
        candidates_.Remove(i);
        return;
    }
    // Each candidate priced takes one random draw, so extra or reordered calls change the scores
    // of later ones.
    const double b = scoring_.drawBase + 0.8 * env_->GetRandom().NextDouble();
    // Small violations are damped: with tol = 1e-6, x = 5e-5 is cubed to 1.25e-13, x = 5e-4 is
    // squared to 2.5e-7, and x = 0.01 stays as it is.
    double s = x < 100.0 * tol ? x * x * x : x < 1000.0 * tol ? x * x : x;
    s /= std::sqrt(weights_[i]);
    const int32_t v = solution_->GetBasisHeadConst()[i];
    if (v < m_) {
        const uint8_t key = rows_->GetBoundKeys()[v];
        if (key == VnlBndFx) s *= 1.0 + 0.1 * b;
        if (key == VnlBndRa) s *= 1.0 + 0.05 * b;
    } else {
        const int32_t j = v - m_;
        s *= lengthFactor(matrix_->GetLengths()[j], b);
        const uint8_t key = cols_->GetBoundKeys()[j];
        if (key == VnlBndFx) s *= 1.0 + scoring_.fixedColumnBonus * b;
        if (key == VnlBndRa) s *= 1.0 + 0.05 * b;
        const uint8_t type = cols_->GetTypes()[j];
        if (type == VnlVarTypeBin || type == VnlVarTypeInt || type == VnlVarTypeSemiInt) {
            const double* branch = cols_->GetBranchWeights();
            const double u = std::max(1.0, (branch ? branch[j] : 1.0) / maxBranchWeight_) + 1.0;
            // x is the violation here, not the basic value. With integral bounds both lie equally
            // far from an integer: a value of 2.25 over an upper bound of 2 gives 0.25.
            s *= fractionalityFactor(std::fabs(x - std::round(x)), u, type == VnlVarTypeBin, tolDual_);
        }
    }
    if (withHeap_) top_.Set(i, s);
    candidates_.Set(i, s);
}

void RowPricing::permuteRows(const int32_t* map, bool moveBasicValues) {
    Guarded([&] {
        // map[i] is the new position of row i. It must be a permutation, or scratch entries that
        // were not written get copied back. Going through scratch keeps sources from being
        // overwritten: map {2, 0, 1} turns ids {0, 1, 2} into {1, 2, 0}.
        SmartPtr<int32_t> ids(*env_, PoolRows, kFile, 5);
        SmartPtr<double> values(*env_, PoolRows, kFile, 6);
        SmartPtr<double> weights(*env_, PoolRows, kFile, 7);
        double* xb = moveBasicValues ? solution_->GetXb() : nullptr;
        for (int32_t i = 0; i < m_; ++i) {
            ids[map[i]] = rowId_[i];
            weights[map[i]] = weights_[i];
            if (xb) values[map[i]] = xb[i];
        }
        std::copy(&ids[0], &ids[0] + m_, rowId_);
        std::copy(&weights[0], &weights[0] + m_, weights_);
        if (xb) std::copy(&values[0], &values[0] + m_, xb);
        // The scores move along with their rows and are not computed again, so no random draws are
        // used up.
        if (withHeap_) top_.Renumber(map);
        candidates_.Relabel(map);
    });
}

const int32_t* RowPricing::basisHead() const { return solution_->GetBasisHeadConst(); }

double* RowPricing::basicValues() { return solution_->GetXb(); }

// Factor entries per row: 300 + 500 + 200 entries over 100 rows give 10. m must not be zero.
double RowPricing::FillRatio(const Lu& lu, int32_t m) {
    return static_cast<double>(lu.FillCountL() + lu.FillCountU() + lu.FillCountUpdate()) / m;
}

double RowPricing::RecordPivot(int32_t i, bool toLower, double gain, int32_t drop, int32_t work) {
    // The log is indexed by the id a row had at allocate, so its sums stay with the row when
    // permuteRows moves it.
    return toLower ? log_->RecordToLower(rowId_[i], gain, drop, work) : log_->RecordToUpper(rowId_[i], gain, drop, work);
}

}  // namespace mipsolver
