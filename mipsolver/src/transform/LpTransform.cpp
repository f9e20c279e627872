/*
 * Scales a linear program before a simplex run and maps the result back afterwards. Scale chooses
 * an objective factor and row and column factors, saves the problem's values and overwrites the
 * matrix, its transpose, the costs, the bounds and a defined start solution. Unscale maps the
 * solution by the inverse factors, copies the saved values back and tests an optimal solution
 * against them. The work is done on the cur* problem, which is the dual once BuildDual has run, so
 * Unscale has to come before UndoDual, which drops those objects and rebuilds the matrices from
 * their current values.
 */
#include "transform/LpTransform.h"

#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Serves both as the infinite bound and as the start value of a minimum, so a minimum still at
// 1e30 means that nothing was found.
constexpr double kInfinity = 1e30;
// Entries at or below this magnitude take no part in the scale factors.
constexpr double kTinyEntry = 1e-8;

// Largest and smallest magnitude of the numbers above a threshold.
struct Magnitudes {
    // With nothing folded in, largest stays 0 and smallest stays 1e30. The callers test largest
    // for the empty case, and on that pair the rules of objectiveFactor all fail, which gives 0.
    double largest = 0.0;
    double smallest = kInfinity;

    void Fold(double x, double threshold) {
        const double a = std::fabs(x);
        if (a <= threshold) return;
        largest = std::max(largest, a);
        smallest = std::min(smallest, a);
    }
};

// Largest / smallest entry magnitude of major vector k, 1 when it has none.
double entryRatio(const Matrix& m, int32_t k) {
    Magnitudes mag;
    const int64_t b = m.GetBegins()[k];
    for (int32_t e = 0; e < m.GetLengths()[k]; ++e) mag.Fold(m.GetValues()[b + e], kTinyEntry);
    return mag.largest > 0.0 ? mag.largest / mag.smallest : 1.0;
}

// A vector without usable entries counts as ratio 1, so the result is 0 only when vectors is 0.
// Scale relies on this to recognise a problem without rows or without columns.
double largestRatio(const Matrix& m, int32_t vectors) {
    double ratio = 0.0;
    for (int32_t k = 0; k < vectors; ++k) ratio = std::max(ratio, entryRatio(m, k));
    return ratio;
}

// The objective factor of a cost statistic, 0 when no rule holds. The first
// pass guards against factors below 0.001; the second does not.
double objectiveFactor(const Magnitudes& c, double tolD, bool guard) {
    const double inv = 1.0 / c.smallest;
    const bool guardOk = !guard || inv > 0.001;
    // Costs that are all alike become 1: if they are all 4, the factor is 0.25. The guard refuses
    // a smallest cost of 1000 or more, because 1/1000 is not above 0.001.
    if (tolD > std::fabs(c.largest - c.smallest) && c.largest != 1.0 && guardOk) return inv;
    // Costs that all exceed 1 are divided by the smallest: 5 to 50 gives 0.2 and the range 1 to
    // 10.
    if (c.largest > 1.0 && c.smallest > 1.0 && guardOk) return inv;
    // Costs that all lie below 1 are raised until the largest is 1: 0.01 to 0.5 gives 2.
    if (c.largest < 1.0 && c.smallest < 1.0 && c.largest > tolD) return 1.0 / c.largest;
    // The power of ten keeps the largest cost below 100000: a range of 0.00005 to 50 gives 1000
    // and becomes 0.05 to 50000.
    if (c.largest < 10000.0 && c.smallest > 1e-7 && c.smallest < 1e-4) {
        if (c.largest < 10.0) return 10000.0;
        if (c.largest < 100.0) return 1000.0;
        if (c.largest < 1000.0) return 100.0;
        return 10.0;
    }
    return 0.0;
}

// A pass factor is dropped when it would push the smallest entry below 0.001
// or the largest above 10000.
double dropRule(double g, double largest, double smallest) {
    // For entries 1 and 2000 and g = 0.0005 the smallest would fall to 0.0005, so the factor
    // becomes 1 and the vector keeps its present scale.
    if ((g < 1.0 && g * smallest < 0.001) || (g > 1.0 && g * largest > 10000.0)) return 1.0;
    return g;
}

// The first rule of objectiveFactor without its guard. Scale uses it to decide whether scaling the
// objective alone is worthwhile.
bool uniformCosts(const Magnitudes& c, double tolD) {
    return tolD > std::fabs(c.largest - c.smallest) && c.largest != 1.0;
}

}  // namespace

LpTransform::LpTransform(Env* env, int32_t numRows, int32_t numCols, PrmIntTable* intPrm, PrmDbTable* dblPrm,
                         RowColData* rowData, RowColData* colData, double objConst, Matrix* matrix,
                         Matrix* matrixT, SimplexRunHistory* history, Lu* lu, MipSolution* solution,
                         InfoIntTable* intInfo, InfoDbTable* dblInfo)
    : env_(env),
      numRows_(numRows),
      numCols_(numCols),
      intPrm_(intPrm),
      dblPrm_(dblPrm),
      rowData_(rowData),
      colData_(colData),
      objConst_(objConst),
      matrix_(matrix),
      matrixT_(matrixT),
      history_(history),
      lu_(lu),
      solution_(solution),
      intInfo_(intInfo),
      dblInfo_(dblInfo),
      curRows_(numRows),
      curCols_(numCols),
      curRowData_(rowData),
      curColData_(colData),
      curObjConst_(objConst),
      curMatrix_(matrix),
      curMatrixT_(matrixT),
      curLu_(lu),
      curSolution_(solution),
      ownArrays_(&env->GetMemory()->Manager()),
      arrays_(env->GetLpSolveStore().BorrowTransformArrays()),
      arraysBorrowed_(arrays_ != nullptr),
      savedValues_((arrays_ ? arrays_ : &ownArrays_)->savedValues) {
    // arrays_ can still be null while the initializers run, so the one for savedValues_ makes this
    // same choice itself. The two have to agree.
    if (!arrays_) arrays_ = &ownArrays_;
    savedValues_.clear();
    try {
        // The dimensions in force before a dual is built. abandonDual and UndoDual hand the first
        // two back.
        for (int32_t c = 0; c < 3; ++c) savedDims_[c] = env_->GetMemory()->GetDimension(c);
        matrix_->SyncCacheSize();
        matrixT_->SyncCacheSize();
    } catch (...) {
        // No destructor runs for a transform that was not built.
        if (arraysBorrowed_) env_->GetLpSolveStore().ReturnTransformArrays();
        throw;
    }
}

LpTransform::~LpTransform() {
    // A scaling abandoned half-way still gives the caller its values back.
    if (!savedValues_.empty()) {
        try {
            restoreProblemValues();
        } catch (...) {
        }
    }
    // The restore above writes through curRowData_ and curColData_, so it has to run before they
    // are deleted and set to null.
    dropWorkingCopies();
    freeScales();
    savedValues_.clear();
    if (arraysBorrowed_) env_->GetLpSolveStore().ReturnTransformArrays();
}

// A cur* object is owned here only when it differs from the caller's, which is the case after
// BuildDual has allocated it. Setting the pointers to null makes a second call harmless, as when
// the destructor runs after UndoDual.
void LpTransform::dropWorkingCopies() {
    if (curSolution_ && curSolution_ != solution_) delete curSolution_;
    if (curRowData_ && curRowData_ != rowData_) delete curRowData_;
    if (curColData_ && curColData_ != colData_) delete curColData_;
    curSolution_ = nullptr;
    curRowData_ = nullptr;
    curColData_ = nullptr;
}

// The arrays stay for the next scaling.
void LpTransform::freeScales() {
    rowScale_ = nullptr;
    colScale_ = nullptr;
}

// A miss found by Unscale counts only if the parameter allows another solve, while a miss found by
// UndoDual always counts.
bool LpTransform::NeedsUnscaledSolve() const {
    if (unscaledOffTol_ && intPrm_->Value(VnlPrmIntSimSolveUnscaled) == VnlOn) return true;
    return dualOffTol_;
}

// ---- Saving and restoring the problem's values ------------------------------

void LpTransform::saveProblemValues() {
    Guarded([&] {
        savedValues_.clear();
        // One allocation for everything saved, not one per growth step.
        size_t total = 0;
        for (const Matrix* m : {curMatrix_, curMatrixT_})
            for (int32_t k = 0; k < m->GetNumVectors(); ++k) total += static_cast<size_t>(m->GetLengths()[k]);
        for (const RowColData* d : {curRowData_, curColData_}) total += 3 * static_cast<size_t>(d->GetCount());
        // This comes before the first insertion, so a failed allocation leaves savedValues_ empty
        // and the destructor has nothing to restore.
        savedValues_.reserve(total);
        for (const Matrix* m : {curMatrix_, curMatrixT_}) {
            for (int32_t k = 0; k < m->GetNumVectors(); ++k) {
                const int64_t b = m->GetBegins()[k];
                savedValues_.insert(savedValues_.end(), m->GetValues() + b, m->GetValues() + b + m->GetLengths()[k]);
            }
        }
        for (const RowColData* d : {curRowData_, curColData_}) {
            const int32_t n = d->GetCount();
            if (n == 0) continue;
            savedValues_.insert(savedValues_.end(), d->GetCosts(), d->GetCosts() + n);
            savedValues_.insert(savedValues_.end(), d->GetLowerBounds(), d->GetLowerBounds() + n);
            savedValues_.insert(savedValues_.end(), d->GetUpperBounds(), d->GetUpperBounds() + n);
        }
    });
}

// Copying returns the exact numbers, where dividing by the factors would leave rounding errors in
// the caller's problem.
void LpTransform::restoreProblemValues() {
    size_t pos = 0;
    for (Matrix* m : {curMatrix_, curMatrixT_}) {
        for (int32_t k = 0; k < m->GetNumVectors(); ++k) {
            const int64_t b = m->GetBegins()[k];
            const int32_t n = m->GetLengths()[k];
            MIP_CHECK(pos + n <= savedValues_.size());
            std::copy(savedValues_.begin() + pos, savedValues_.begin() + pos + n, m->EditValues() + b);
            pos += n;
        }
    }
    for (RowColData* d : {curRowData_, curColData_}) {
        const int32_t n = d->GetCount();
        if (n == 0) continue;
        MIP_CHECK(pos + 3 * static_cast<size_t>(n) <= savedValues_.size());
        for (int32_t i = 0; i < n; ++i) {
            // With n = 2 the six numbers at pos are two costs, two lower bounds and two upper
            // bounds, so the upper bound of item 1 is at pos + 5.
            d->SetCost(i, savedValues_[pos + i]);
            d->SetLowerBound(i, savedValues_[pos + n + i]);
            d->SetUpperBound(i, savedValues_[pos + 2 * n + i]);
        }
        pos += 3 * static_cast<size_t>(n);
    }
    // A remainder would mean that the layout changed since the save. Clearing comes last because
    // an empty savedValues_ tells the destructor that nothing is left to restore.
    MIP_CHECK(pos == savedValues_.size());
    savedValues_.clear();
}

// ---- Scaling ------------------------------------------------------------------

void LpTransform::Scale(bool random) {
    Guarded([&] {
        // The passes work directly on the begin, length and value arrays, so neither matrix may
        // have changes pending.
        MIP_CHECK(curMatrix_->GetNumPending() == 0 && curMatrixT_->GetNumPending() == 0);
        objScale_ = 1.0;
        freeScales();
        arrays_->rowScales.resize(static_cast<size_t>(curRows_));
        arrays_->colScales.resize(static_cast<size_t>(curCols_));
        rowScale_ = arrays_->rowScales.data();
        colScale_ = arrays_->colScales.data();
        // The values are saved just before the first pass that overwrites
        // them: a problem left unscaled is not copied at all.
        savedValues_.clear();

        // The draws come in a fixed order, objective, rows, columns, so the same generator state
        // and sizes give the same factors. The tests on ratios and costs are bypassed.
        if (random) {
            LcgRandom& rng = env_->GetRandom();
            objScale_ = 1.0 + 5.0 * rng.NextDouble();
            for (int32_t i = 0; i < curRows_; ++i) rowScale_[i] = 1.0 + 5.0 * rng.NextDouble();
            for (int32_t j = 0; j < curCols_; ++j) colScale_[j] = 1.0 + 5.0 * rng.NextDouble();
            saveProblemValues();
            applyRowScaling();
            applyColScaling();
            scaled_ = true;
            return;
        }

        const double tolP = dblPrm_->Value(VnlPrmDbSimTolPrim);
        const double tolD = dblPrm_->Value(VnlPrmDbSimTolDual);
        Magnitudes cost, bound;
        const uint8_t* rkeys = curRowData_->GetBoundKeys();
        for (int32_t i = 0; i < curRows_; ++i) {
            cost.Fold(curRowData_->GetCosts()[i], tolD);
            // A bound enters the statistic only if the row's key says that this side exists.
            if (HasLowerBound(rkeys[i])) bound.Fold(curRowData_->GetLowerBounds()[i], tolP);
            if (HasUpperBound(rkeys[i])) bound.Fold(curRowData_->GetUpperBounds()[i], tolP);
            rowScale_[i] = 1.0;
        }
        for (int32_t j = 0; j < curCols_; ++j) {
            cost.Fold(curColData_->GetCosts()[j], tolD);
            colScale_[j] = 1.0;
        }
        const double rowRatio = largestRatio(*curMatrixT_, curRows_);
        const double colRatio = largestRatio(*curMatrix_, curCols_);

        // True when there are no rows or no columns. All row and column factors are 1 here, so
        // applyColScaling changes the objective and leaves matrix values and bounds as they are.
        if (!(rowRatio > 0.0) || !(colRatio > 0.0)) {
            if (uniformCosts(cost, tolD)) {
                objScale_ = 1.0 / cost.smallest;
                saveProblemValues();
                applyColScaling();
                scaled_ = true;
            }
        } else {
            const double f = objectiveFactor(cost, tolD, true);
            if (f != 0.0) objScale_ = f;
            // One reason is enough. A column with entries 0.1 and 60 has ratio 600 and triggers
            // scaling by itself.
            if (std::max(rowRatio, colRatio) > 500.0 || (cost.largest > 100000.0 && objScale_ != 1.0) ||
                bound.smallest < 0.001) {
                scaled_ = true;
                // One factor for a whole column cannot change the ratio inside it, but row factors
                // can. When the columns have the worse ratio, the rows therefore go first, and the
                // second pass sees values already multiplied by the first.
                if (colRatio > rowRatio) colsFirst_ = false;
                if (colsFirst_) {
                    scaleColPass();
                    scaleRowPass(tolP);
                } else {
                    scaleRowPass(tolP);
                    scaleColPass();
                }
                Magnitudes scaledCost;
                for (int32_t j = 0; j < curCols_; ++j)
                    scaledCost.Fold(curColData_->GetCosts()[j] * objScale_ * colScale_[j], tolD);
                // The column factors have moved the costs, so the objective factor is refined on
                // the scaled ones. Without the guard, costs of 2000 to 4000 give 0.0005 here.
                const double g = objectiveFactor(scaledCost, tolD, false);
                if (g != 0.0) objScale_ *= g;
                // The problem's own numbers are overwritten from here on. If a later step fails,
                // the filled savedValues_ makes the destructor put them back.
                saveProblemValues();
                if (colsFirst_) {
                    applyColScaling();
                    applyRowScaling();
                } else {
                    applyRowScaling();
                    applyColScaling();
                }
            } else if (uniformCosts(cost, tolD)) {
                saveProblemValues();
                applyColScaling();
                scaled_ = true;
            }
        }
        if (!scaled_) {
            // The factor f may already be stored although nothing was applied, so it must not
            // survive.
            objScale_ = 1.0;
            savedValues_.clear();
        }
    });
}

void LpTransform::scaleRowPass(double tolP) {
    const uint8_t* keys = curRowData_->GetBoundKeys();
    const Matrix& m = *curMatrixT_;
    for (int32_t i = 0; i < curRows_; ++i) {
        // The smallest bound magnitude above the tolerance, or kInfinity if the row has none.
        double d = kInfinity;
        const double lo = std::fabs(curRowData_->GetLowerBounds()[i]);
        const double up = std::fabs(curRowData_->GetUpperBounds()[i]);
        if (HasLowerBound(keys[i]) && lo > tolP && lo <= kInfinity) d = lo;
        if (HasUpperBound(keys[i]) && up > tolP && up <= d) d = up;
        Magnitudes mag;
        const int64_t b = m.GetBegins()[i];
        for (int32_t e = 0; e < m.GetLengths()[i]; ++e)
            mag.Fold(rowScale_[i] * m.GetValues()[b + e] * colScale_[m.GetIndices()[b + e]], kTinyEntry);
        if (mag.largest == 0.0) continue;
        double g;
        // The bound must not become tiny beside the entries. Largest entry 500 with d = 4 gives
        // 0.008, so the factor is 1/500. Largest 1 with d = 0.0005 scales by the bound instead,
        // factor 2000. Largest 5000 with d = 2 meets neither test and the row is left alone.
        if (d == kInfinity || d / mag.largest > 0.001)
            g = 1.0 / mag.largest;
        else if (d < 0.001)
            g = 1.0 / d;
        else
            continue;
        rowScale_[i] *= dropRule(g, mag.largest, mag.smallest);
    }
}

void LpTransform::scaleColPass() {
    const Matrix& m = *curMatrix_;
    for (int32_t j = 0; j < curCols_; ++j) {
        Magnitudes mag;
        const int64_t b = m.GetBegins()[j];
        for (int32_t e = 0; e < m.GetLengths()[j]; ++e)
            mag.Fold(colScale_[j] * m.GetValues()[b + e] * rowScale_[m.GetIndices()[b + e]], kTinyEntry);
        if (mag.largest == 0.0) continue;
        // The largest entry becomes 1: entries 0.2 and 50 get the factor 0.02 and end at 0.004 and
        // 1.
        colScale_[j] *= dropRule(1.0 / mag.largest, mag.largest, mag.smallest);
    }
}

// The transpose takes both row and column factors here, and the matrix takes both in
// applyColScaling. Unless the factors are all 1, both methods must run, or the two matrices no
// longer describe the same problem.
void LpTransform::applyRowScaling() {
    Matrix& m = *curMatrixT_;
    const double s = objScale_;
    for (int32_t i = 0; i < curRows_; ++i) {
        const double r = rowScale_[i];
        const int64_t b = m.GetBegins()[i];
        double* v = m.EditValues() + b;
        const int32_t* idx = m.GetIndices() + b;
        for (int32_t e = 0; e < m.GetLengths()[i]; ++e) v[e] = colScale_[idx[e]] * r * v[e];
        // The row's activity grows by r, so its bounds do too and its cost shrinks by r. With s =
        // 2 and r = 4, bound 10 becomes 40 and cost 3 becomes 1.5.
        curRowData_->SetCost(i, curRowData_->GetCosts()[i] * s / r);
        curRowData_->SetLowerBound(i, curRowData_->GetLowerBounds()[i] * r);
        curRowData_->SetUpperBound(i, curRowData_->GetUpperBounds()[i] * r);
    }
    if (!curSolution_->IsDefined()) return;
    double* y = curSolution_->GetY();
    double* ys = curSolution_->GetYs();
    double* xs = curSolution_->GetXs();
    for (int32_t i = 0; i < curRows_; ++i) {
        y[i] = y[i] * s / rowScale_[i];
        ys[i] = ys[i] * s / rowScale_[i];
        xs[i] = xs[i] * rowScale_[i];
    }
}

void LpTransform::applyColScaling() {
    Matrix& m = *curMatrix_;
    const double s = objScale_;
    for (int32_t j = 0; j < curCols_; ++j) {
        const double c = colScale_[j];
        const int64_t b = m.GetBegins()[j];
        double* v = m.EditValues() + b;
        const int32_t* idx = m.GetIndices() + b;
        for (int32_t e = 0; e < m.GetLengths()[j]; ++e) v[e] = rowScale_[idx[e]] * c * v[e];
        // The column's variable is divided by c, so its cost is multiplied by c. With s = 2 and c
        // = 0.5, cost 6 stays 6 and bound 10 becomes 20.
        curColData_->SetCost(j, curColData_->GetCosts()[j] * s * c);
        curColData_->SetLowerBound(j, curColData_->GetLowerBounds()[j] / c);
        curColData_->SetUpperBound(j, curColData_->GetUpperBounds()[j] / c);
    }
    if (!curSolution_->IsDefined()) return;
    double* rc = curSolution_->GetRc();
    double* xx = curSolution_->GetXx();
    for (int32_t j = 0; j < curCols_; ++j) {
        rc[j] = colScale_[j] * s * rc[j];
        xx[j] = xx[j] / colScale_[j];
    }
}

// The problem's own values come back from the saved copy; the solution is
// mapped by the inverse factors, keeping its status.
void LpTransform::removeRowScaling() {
    if (!curSolution_->IsDefined()) return;
    const int32_t status = curSolution_->GetStatus();
    double* y = curSolution_->GetY();
    double* ys = curSolution_->GetYs();
    double* xs = curSolution_->GetXs();
    for (int32_t i = 0; i < curRows_; ++i) {
        // Undoes applyRowScaling: with objective factor 2 and row factor 4, a scaled 1.5 returns
        // to 3.
        y[i] = y[i] / objScale_ * rowScale_[i];
        ys[i] = ys[i] / objScale_ * rowScale_[i];
        xs[i] = xs[i] / rowScale_[i];
    }
    curSolution_->SetStatus(status);
}

void LpTransform::removeColScaling() {
    if (!curSolution_->IsDefined()) return;
    const int32_t status = curSolution_->GetStatus();
    double* rc = curSolution_->GetRc();
    double* xx = curSolution_->GetXx();
    for (int32_t j = 0; j < curCols_; ++j) {
        rc[j] = rc[j] / objScale_ / colScale_[j];
        xx[j] = xx[j] * colScale_[j];
    }
    curSolution_->SetStatus(status);
}

void LpTransform::Unscale(double primalTol, double dualTol) {
    Guarded([&] {
        if (!scaled_) return;
        if (colsFirst_) {
            removeColScaling();
            removeRowScaling();
        } else {
            removeRowScaling();
            removeColScaling();
        }
        // The solution is tested below against the problem's own values, so these must be back
        // first.
        restoreProblemValues();
        scaled_ = false;
        freeScales();
        if (curSolution_->GetStatus() == VnlSolStatOpt &&
            !ToleranceTest(*env_, curRows_, curCols_, *curRowData_, *curColData_, *curMatrix_, *curSolution_,
                           primalTol, dualTol))
            unscaledOffTol_ = true;
    });
}

}  // namespace mipsolver
