#include "simplex/SelectSteepestEdge.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "rowcol/FakeRowCol.h"
#include "simplex/PivotLog.h"
#include "smartptr/SmartPtr.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/dual/selectsteepestedge";

// The bonus of a column for its length: longer columns leave the basis
// earlier, which keeps the factor sparse.
double lengthFactor(int32_t len, double b) {
    static constexpr struct {
        int32_t upTo;
        double weight;
    } kSteps[] = {{1, 0.0},    {2, 0.10},   {3, 0.15},   {4, 0.20},   {5, 0.25},   {6, 0.30},   {7, 0.35},
                  {10, 0.36},  {20, 0.40},  {50, 0.45},  {100, 0.50}, {200, 0.55}, {400, 0.60}, {600, 0.65},
                  {1000, 0.70}};
    for (const auto& step : kSteps)
        if (len <= step.upTo) return 1.0 + step.weight * b;
    return 1.0 + 2.0 * b;
}

// The bonus of an integer column for the fractionality f of its value: the
// more fractional, the more its leaving helps the branching.
double fractionalityFactor(double f, double u, bool binary, double tolDual) {
    static constexpr struct {
        double above;
        double binary;
        double integer;
    } kSteps[] = {{0.3, 1.5, 0.7}, {0.2, 1.3, 0.6}, {0.1, 1.2, 0.5}, {0.05, 1.1, 0.4}};
    for (const auto& step : kSteps)
        if (f > step.above) return 1.0 + (binary ? step.binary : step.integer) * u;
    if (f > tolDual) return 1.0 + (binary ? 1.0 : 0.3) * u;
    return 1.0;
}

double clampWeight(double w) {
    if (w < SelectSteepestEdge::kMinWeight) w = SelectSteepestEdge::kMinWeight;
    if (w > SelectSteepestEdge::kMaxWeight) w = SelectSteepestEdge::kMaxWeight;
    return w;
}

}  // namespace

SelectSteepestEdge::SelectSteepestEdge(Env* env, int32_t m, int32_t n, const PrmDbTable* prmDb,
                                       const FakeRowCol* rows, const FakeRowCol* cols, const Matrix* matrix, Lu* lu,
                                       MipSolution* solution, double* objective, PivotLog* log)
    : env_(env), m_(m), n_(n), tolDual_(prmDb->Value(VnlPrmDbSimTolDual)), rows_(rows), cols_(cols),
      matrix_(matrix), lu_(lu), solution_(solution), objective_(objective), log_(log), heap_(*env, PoolRows),
      candidates_(*env, m, PoolRows, true), tau_(*env, m, PoolRows, true) {
    for (const FakeRowCol* view : {rows, cols}) {
        const double* weights = view->GetBranchWeights();
        if (!weights) continue;
        for (int32_t k = 0; k < view->GetCount(); ++k) maxBranchWeight_ = std::max(maxBranchWeight_, weights[k]);
    }
}

SelectSteepestEdge::~SelectSteepestEdge() { release(); }

void SelectSteepestEdge::release() {
    candidates_.Clear();
    heap_.Clear();
    heap_.Free();
    MemPools& pools = *env_->GetMemory();
    if (rowId_) pools.Put<int32_t>(rowId_, PoolRows, kFile, 0);
    if (weights_) pools.Put<double>(weights_, PoolRows, kFile, 0);
    rowId_ = nullptr;
    weights_ = nullptr;
}

void SelectSteepestEdge::Init() {
    Guarded([&] {
        release();
        MemPools& pools = *env_->GetMemory();
        // Shorter pool arrays would be written past their end.
        MIP_CHECK(pools.GetDimension(PoolRows) >= static_cast<uint64_t>(m_));
        heap_.Allocate();
        rowId_ = pools.Get<int32_t>(PoolRows, kFile, 1);
        weights_ = pools.Get<double>(PoolRows, kFile, 2);
        for (int32_t i = 0; i < m_; ++i) rowId_[i] = i;
        const double* stored = lu_->GetEdgeWeights();
        if (lu_->GetWeightStatus() == 1 && stored) {
            for (int32_t i = 0; i < m_; ++i) {
                double w = stored[i];
                if (!(w < kMaxWeight)) w = kMaxWeight;
                if (!(w > kMinWeight)) w = kMinWeight;
                weights_[i] = w;
            }
        } else {
            std::fill(weights_, weights_ + m_, 1.0);
        }
    });
}

void SelectSteepestEdge::SetViews(const FakeRowCol* rows, const FakeRowCol* cols, bool rebuild, double tol) {
    rows_ = rows;
    cols_ = cols;
    if (rebuild) Rebuild(tol);
}

void SelectSteepestEdge::Rebuild(double tol) {
    for (int32_t i = 0; i < m_; ++i) UpdateRow(i, tol);
}

void SelectSteepestEdge::UpdateRow(int32_t i, double tol) {
    const int32_t v = solution_->GetBasisHeadConst()[i];
    const double x = solution_->GetXbConst()[i];
    const FakeRowCol& view = v < m_ ? *rows_ : *cols_;
    const int32_t k = v < m_ ? v : v - m_;
    const uint8_t key = view.GetBoundKeys()[k];
    double infeasibility = 0.0;
    if (HasLowerBound(key) && view.GetLowerBounds()[k] - x > infeasibility) infeasibility = view.GetLowerBounds()[k] - x;
    if (HasUpperBound(key) && x - view.GetUpperBounds()[k] > infeasibility) infeasibility = x - view.GetUpperBounds()[k];
    PriceRow(i, infeasibility, tol);
}

void SelectSteepestEdge::PriceRow(int32_t i, double x, double tol) {
    if (!(x > tol)) {
        if (heap_.Contains(i)) heap_.RemoveMax(i);
        candidates_.Remove(i);
        return;
    }
    const double b = 0.2 + 0.8 * env_->GetRandom().NextDouble();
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
        if (key == VnlBndFx) s *= 1.0 + 2.0 * b;
        if (key == VnlBndRa) s *= 1.0 + 0.05 * b;
        const uint8_t type = cols_->GetTypes()[j];
        if (type == VnlVarTypeBin || type == VnlVarTypeInt || type == VnlVarTypeSemiInt) {
            const double* branch = cols_->GetBranchWeights();
            const double u = std::max(1.0, (branch ? branch[j] : 1.0) / maxBranchWeight_) + 1.0;
            s *= fractionalityFactor(std::fabs(x - std::round(x)), u, type == VnlVarTypeBin, tolDual_);
        }
    }
    if (heap_.Contains(i))
        heap_.UpdateMax(i, s);
    else
        heap_.PushMax(i, s);
    candidates_.Set(i, s);
}

double SelectSteepestEdge::costOf(int32_t v, const double* rowCosts, const double* colCosts) const {
    return v < m_ ? rowCosts[v] : colCosts[v - m_];
}

void SelectSteepestEdge::UpdateWeights(bool toLower, const SparseVector<double>& rho,
                                       const SparseVector<double>& alpha, int32_t r, double delta, double alphaR,
                                       double rhoNorm2, double tol, const double* rowCosts, const double* colCosts,
                                       double& acc, bool noPrimal) {
    Guarded([&] {
        const double f = rhoNorm2 / (alphaR * alphaR);
        tau_.Clear();
        if (alpha.Nnz() > 1) lu_->Ftran(rho, tau_, LuSlotSteepestEdge, 1e-12, nullptr, false);
        movePrimal(alpha, r, delta, alphaR, tol, rowCosts, colCosts, acc, noPrimal, &tau_, toLower, f);
        weights_[r] = clampWeight(f);
        UpdateRow(r, tol);
        tau_.Clear();
    });
}

void SelectSteepestEdge::UpdatePrimal(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR,
                                      double tol, const double* rowCosts, const double* colCosts, double& acc,
                                      bool noPrimal) {
    Guarded([&] {
        movePrimal(alpha, r, delta, alphaR, tol, rowCosts, colCosts, acc, noPrimal, nullptr, false, 0.0);
        UpdateRow(r, tol);
    });
}

void SelectSteepestEdge::movePrimal(const SparseVector<double>& alpha, int32_t r, double delta, double alphaR,
                                    double tol,
                                    const double* rowCosts, const double* colCosts, double& acc, bool noPrimal,
                                    const SparseVector<double>* tau, bool toLower, double f) {
    const int32_t* head = solution_->GetBasisHeadConst();
    double* xb = solution_->GetXb();
    const double cr = costOf(head[r], rowCosts, colCosts);
    if (!noPrimal) {
        acc += cr * alphaR;
        *objective_ -= cr * alphaR * delta;
    }
    const double sgn = toLower ? -1.0 : 1.0;
    const double tauR = tau ? tau->GetValue(r) : 0.0;
    const IdxPair<double>* items = alpha.Items();
    for (int32_t k = 0; k < alpha.Nnz(); ++k) {
        const int32_t i = items[k].index;
        const double a = items[k].value;
        const double ci = costOf(head[i], rowCosts, colCosts);
        if (!noPrimal) acc -= a * ci;
        const double d = a * delta;
        if (d == 0.0) continue;
        if (tau) {
            // The entry of B^-1 rho for the basis before the pivot.
            const double t = sgn * (tau->GetValue(i) + a * tauR);
            weights_[i] = clampWeight(weights_[i] + a * (a * f - 2.0 * t / alphaR));
        }
        if (!noPrimal) {
            *objective_ += ci * d;
            xb[i] += d;
        }
        UpdateRow(i, tol);
    }
}

void SelectSteepestEdge::Permute(const int32_t* map) {
    Guarded([&] {
        SmartPtr<int32_t> ids(*env_, PoolRows, kFile, 3);
        SmartPtr<double> values(*env_, PoolRows, kFile, 4);
        SmartPtr<double> weights(*env_, PoolRows, kFile, 5);
        double* xb = solution_->GetXb();
        for (int32_t i = 0; i < m_; ++i) {
            ids[map[i]] = rowId_[i];
            values[map[i]] = xb[i];
            weights[map[i]] = weights_[i];
        }
        std::copy(&ids[0], &ids[0] + m_, rowId_);
        std::copy(&values[0], &values[0] + m_, xb);
        std::copy(&weights[0], &weights[0] + m_, weights_);
        heap_.Renumber(map);
        candidates_.Relabel(map);
    });
}

int32_t SelectSteepestEdge::Choose() {
    return Guarded([&] {
        (void)solution_->GetBasisHeadConst();
        const bool empty = heap_.Empty();
        const double g = static_cast<double>(lu_->FillCountL() + lu_->FillCountU() + lu_->FillCountUpdate()) / m_;
        const double tolDual = tolDual_;
        return scan_.ChooseWithHeap(*env_, candidates_.Items(), candidates_.Nnz(), empty ? -1 : heap_.TopId(),
                                    empty ? 0.0 : heap_.TopKey(), g, 0.95, 0.02, lastChoice_,
                                    [tolDual](const IdxPair<double>& e, bool last) { return last ? tolDual : e.value; });
    });
}

double SelectSteepestEdge::RecordPivot(int32_t i, bool toLower, double gain, int32_t drop, int32_t work) {
    return toLower ? log_->RecordToLower(rowId_[i], gain, drop, work) : log_->RecordToUpper(rowId_[i], gain, drop, work);
}

}  // namespace mipsolver
