/*
 * Does the linear algebra of a simplex run: the primal and dual values of the basis, their checks,
 * the basis factor and the vectors of one pivot. One index space runs through it: v below rows_ is
 * the slack of row v, whose column is minus a unit vector, and v from rows_ on is column v -
 * rows_. The basis head in solution_ maps positions to such indices, and a solve needs lu_ to hold
 * that same basis. In a pivot, a row of the inverse feeds CalcPivotRow, and CalcUpdatedColumn
 * yields the entering column with the spike for UpdateFactor.
 */
#include "simplex/Simplex.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "simplex/LpSolveStore.h"
#include "simplex/SolutionChecks.h"
#include "simplex/lu/Lu.h"
#include "lu/LuArrays.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/simplex";

}  // namespace

// The tables, views, matrices, factor and solution are kept as plain pointers, so they must
// outlive the object. The perturbation and shifting settings are read from prmInt once, here: a
// later change of the table does not reach these members.
template <class T>
Simplex<T>::Simplex(Env* env, EnvBase* logEnv, int32_t rows, int32_t cols, const PrmIntTable* prmInt,
                    const PrmDbTable* prmDb, FakeRowCol* rowView, FakeRowCol* colView, T objConstant,
                    const Matrix* colMatrix, const Matrix* rowMatrix, FlagHistory<SimCmdEnd>* history, Lu* lu,
                    MipSolution* solution, InfoIntTable* infoInt, InfoDbTable* infoDb, LpTransform* transform,
                    MipCallback callback, void* callbackData, void* callbackArg, bool quietStart, bool quietEnd)
    : env_(env),
      logEnv_(logEnv),
      changedColumns_(*env, cols, PoolColumns, true),
      newLowerBounds_(*env, cols, PoolColumns, true),
      newUpperBounds_(*env, cols, PoolColumns, true),
      perturbLevel_(prmInt->Value(VnlPrmIntSimPerturbLevel)),
      shiftingEnabled_(prmInt->Value(VnlPrmIntSimShifting) == 1),
      boundShiftingEnabled_(prmInt->Value(VnlPrmIntInternal1) == 1),
      rows_(rows),
      cols_(cols),
      prmInt_(prmInt),
      prmDb_(prmDb),
      rowView_(rowView),
      colView_(colView),
      objConstant_(objConstant),
      colMatrix_(colMatrix),
      rowMatrix_(rowMatrix),
      history_(history),
      lu_(lu),
      solution_(solution),
      infoInt_(infoInt),
      infoDb_(infoDb),
      transform_(transform),
      callback_(callback),
      callbackData_(callbackData),
      callbackArg_(callbackArg),
      quietStart_(quietStart),
      quietEnd_(quietEnd) {
    runRecord_.Reset();
    // The factor reads its basis columns from the same matrix as the products below, so that
    // reduced costs and solves agree.
    lu_->SetBasisMatrix(colMatrix_);
    if (cols_ > 0) colRandom_ = Guarded([&] { return env_->GetMemory()->Get<double>(PoolColumns, kFile, 181); });
    // A solution that is already defined takes the bound shifting switch from another parameter,
    // which replaces the value set in the initializer list.
    if (solution_->IsDefined()) boundShiftingEnabled_ = prmInt->Value(VnlPrmIntInternal3) == 1;
    // With no columns colRandom_ is null, and the length of 0 makes this an empty fill.
    std::fill(colRandom_, colRandom_ + (colRandom_ ? cols_ : 0), 0.0);
    // A log level of 0 silences the start and the end message whatever the caller passed.
    if (prmInt->Value(VnlPrmIntSimLogLevel) == 0) quietStart_ = quietEnd_ = true;
}

template <class T>
void Simplex<T>::FreeWorkArrays() {
    // The pointer is cleared after the array goes back to the pool, so a second call does not
    // return it twice.
    if (colRandom_) env_->GetMemory()->Put<double>(colRandom_, PoolColumns, kFile, 0);
    colRandom_ = nullptr;
    newUpperBounds_.Release();
    newLowerBounds_.Release();
    changedColumns_.Release();
}

// Gives the run row and column data of its own that it can change while the source data stay as
// they are. Copies lent by the environment's store are preferred; two heap copies are made when it
// lends none. Each call is to be matched by releasePrivateCopies.
template <class T>
void Simplex<T>::makePrivateCopies() {
    const RowColData& rows = *rowView_->GetSource();
    const RowColData& cols = *colView_->GetSource();
    LpSolveStore& store = env_->GetLpSolveStore();
    RowColData* keptRows = nullptr;
    RowColData* keptCols = nullptr;
    if (store.BorrowShiftCopies(rows.GetModule(), cols.GetModule(), keptRows, keptCols)) {
        privateFromStore_ = true;
        privateRows_ = keptRows;
        privateCols_ = keptCols;
        // Borrowed objects may still hold the data of an earlier use, so both are overwritten with
        // the current source.
        privateRows_->CopyFrom(rows);
        privateCols_->CopyFrom(cols);
        return;
    }
    privateRows_ = new RowColData(rows);
    privateCols_ = new RowColData(cols);
}

template <class T>
void Simplex<T>::releasePrivateCopies() {
    // The flag tells who owns the copies: borrowed ones go back to the store and must not be
    // deleted, heap ones are deleted here. Clearing the flag and the pointers afterwards leaves a
    // second call with nothing but deletes of null.
    if (privateFromStore_) {
        env_->GetLpSolveStore().ReturnShiftCopies();
    } else {
        delete privateRows_;
        delete privateCols_;
    }
    privateFromStore_ = false;
    privateRows_ = nullptr;
    privateCols_ = nullptr;
}

// ---- Basic solution -------------------------------------------------------

template <class T>
void Simplex<T>::StoreBasicValues() {
    const int32_t m = rows_;
    const int32_t* head = solution_->GetBasisHead();
    const double* xb = solution_->GetXb();
    double* xs = solution_->GetXs();
    double* xx = solution_->GetXx();
    for (int32_t i = 0; i < m; ++i) {
        // xb is ordered by basis position, xs and xx by variable. With m = 3, a head entry of 1
        // sends the value to xs[1] and an entry of 5 sends it to xx[2].
        const int32_t v = head[i];
        if (v < m)
            xs[v] = xb[i];
        else
            xx[v - m] = xb[i];
    }
}

// Adds x times the column of variable v to a dense vector over the rows. The slack's column has
// the single entry -1, hence the subtraction; this sign is what makes the row system A x - s = 0
// in the methods below.
template <class T>
void Simplex<T>::addColumn(int32_t v, T x, T* dense) const {
    if (v < rows_) {
        dense[v] -= x;
        return;
    }
    const int32_t j = v - rows_;
    const int64_t s = colMatrix_->GetBegins()[j];
    const int32_t* index = colMatrix_->GetIndices() + s;
    const double* value = colMatrix_->GetValues() + s;
    // A column is found by its begin and its length, so nothing here relies on columns being
    // stored without gaps.
    for (int32_t e = 0; e < colMatrix_->GetLengths()[j]; ++e) dense[index[e]] += x * value[e];
}

// From A x - s = 0 it follows that a slack's reduced cost is its cost plus y, and a column's is
// its cost minus its product with y. A sparse y is taken through the rows it touches; once more
// than trunc(0.3 m) entries are nonzero, each column is multiplied out instead. Both ways give the
// same rc up to round-off.
template <class T>
void Simplex<T>::ComputeReducedCosts(const T* rowCosts, const T* colCosts, const T* y, T* ys, T* rc) {
    Guarded([&] {
        const int32_t m = rows_;
        const int32_t n = cols_;
        const double limit = std::trunc(0.3 * m);
        // Converting a double outside the int32_t range is undefined, so the value is checked
        // before the cast. For m = 25 the limit is 7.
        if (!(limit >= 0.0 && limit <= 2147483647.0)) ThrowInternalError();
        const int32_t k = static_cast<int32_t>(limit);
        SmartPtr<IdxPair<T>> list(*env_, PoolRows, kFile, 252);
        int32_t listed = 0;
        bool dense = false;
        for (int32_t i = 0; i < m; ++i) {
            ys[i] = rowCosts[i] + y[i];
            if (y[i] == 0.0 || dense) continue;
            // With k = 7 the eighth nonzero is not stored but switches to the column sweep. The
            // loop still runs to the end, because ys has to be filled for the remaining rows too.
            if (listed == k) {
                dense = true;
                continue;
            }
            list[listed++] = {i, y[i]};
        }
        if (!dense) {
            // The row-wise pass subtracts from the costs in place, so a y of zeros leaves rc equal
            // to the costs.
            std::copy(colCosts, colCosts + n, rc);
            for (int32_t p = 0; p < listed; ++p) {
                const auto [i, yi] = list[p];
                const int64_t s = rowMatrix_->GetBegins()[i];
                const int32_t* index = rowMatrix_->GetIndices() + s;
                const double* value = rowMatrix_->GetValues() + s;
                for (int32_t e = 0; e < rowMatrix_->GetLengths()[i]; ++e) rc[index[e]] -= yi * value[e];
            }
            return;
        }
        for (int32_t j = 0; j < n; ++j) {
            const int64_t s = colMatrix_->GetBegins()[j];
            const int32_t* index = colMatrix_->GetIndices() + s;
            const double* value = colMatrix_->GetValues() + s;
            T sum = 0.0;
            for (int32_t e = 0; e < colMatrix_->GetLengths()[j]; ++e) sum += y[index[e]] * value[e];
            rc[j] = colCosts[j] - sum;
        }
    });
}

template <class T>
void Simplex<T>::ComputeDualSolution() {
    ComputeReducedCosts(rowView_->GetCosts(), colView_->GetCosts(), solution_->GetY(), solution_->GetYs(),
                        solution_->GetRc());
}

// One step of iterative refinement on the basic values: the residual of A x - s = 0 is computed
// from the current point, solved with the factor, and the result added to xb. Nonbasic values are
// taken as fixed. The basic entries of xs and xx are not updated; StoreBasicValues does that.
template <class T>
void Simplex<T>::RefinePrimalSolution(T tol) {
    Guarded([&] {
        const int32_t m = rows_;
        const int32_t* head = solution_->GetBasisHead();
        double* xb = solution_->GetXb();
        const int8_t* ks = solution_->GetKs();
        const int8_t* kx = solution_->GetKx();
        const double* xs = solution_->GetXs();
        const double* xx = solution_->GetXx();
        SmartPtrZero<T> r(*env_, PoolRows, kFile, 330);
        SmartPtrZero<T> t(*env_, PoolRows, kFile, 331);
        for (int32_t i = 0; i < m; ++i) {
            // r collects the residual of the whole point, t the share of the nonbasic variables
            // alone. Basic variables enter through xb by position, so their entries in xs and xx
            // are skipped here and in the column loop; otherwise they would count twice.
            if (xb[i] != 0.0) addColumn(head[i], xb[i], r.Get());
            if (ks[i] != VnlStaBa) {
                r[i] -= xs[i];
                t[i] -= xs[i];
            }
        }
        for (int32_t j = 0; j < cols_; ++j) {
            if (kx[j] == VnlStaBa || xx[j] == 0.0) continue;
            addColumn(m + j, xx[j], r.Get());
            addColumn(m + j, xx[j], t.Get());
        }
        T largestR = 0.0, largestT = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            largestR = std::max(largestR, std::fabs(r[i]));
            largestT = std::max(largestT, std::fabs(t[i]));
        }
        // Basic values that do worse than zero are dropped: the solve then
        // starts from B x_B = -N x_N.
        const bool restart = largestR > largestT;
        if (restart) std::fill(xb, xb + m, 0.0);
        // The residual has to match what xb now holds. If r peaks at 5 and t at 3, xb was zeroed
        // and the solve gives the basic values themselves; if r peaks at 1e-8, it gives a small
        // correction to them.
        const T* residual = restart ? t.Get() : r.Get();
        SparseVector<T> rhs(*env_, m, PoolRows, true);
        for (int32_t i = 0; i < m; ++i)
            if (std::fabs(residual[i]) > tol) rhs.AppendNew(i, -residual[i]);
        // Both work arrays are zeroed before the early return below, so that each way out of a
        // completed check leaves them cleared.
        std::fill(r.Get(), r.Get() + m, 0.0);
        std::fill(t.Get(), t.Get() + m, 0.0);
        if (rhs.Nnz() == 0) return;
        SparseVector<T> step(*env_, m, PoolRows, true);
        lu_->Ftran(rhs, step, LuSlotPrimalRefine, 1e-12, nullptr, true);
        // The solve's result is indexed by basis position, like xb, so no lookup through the head
        // is needed.
        for (int32_t p = 0; p < step.Nnz(); ++p) xb[step.Items()[p].index] += step.Items()[p].value;
    });
}

// One refinement step on the duals. A basic variable should have a dual slack of zero, so the
// slacks found form the right-hand side of a solve with the transposed basis, whose result is
// added to y. The caller passes costs and duals, so the step is not tied to the vectors in
// solution_; the basis head is still taken from there.
template <class T>
void Simplex<T>::RefineDualValues(const T* rowCosts, const T* colCosts, T* y, T* ys, T* rc, T tol) {
    Guarded([&] {
        const int32_t m = rows_;
        const int32_t* head = solution_->GetBasisHead();
        // The cost of a basic variable and its dual slack under y.
        const auto cost = [&](int32_t v) { return v < m ? rowCosts[v] : colCosts[v - m]; };
        const auto dualSlack = [&](int32_t v) -> T {
            if (v < m) return rowCosts[v] + y[v];
            const int32_t j = v - m;
            const int64_t s = colMatrix_->GetBegins()[j];
            const int32_t* index = colMatrix_->GetIndices() + s;
            const double* value = colMatrix_->GetValues() + s;
            T sum = 0.0;
            for (int32_t e = 0; e < colMatrix_->GetLengths()[j]; ++e) sum += y[index[e]] * value[e];
            return colCosts[j] - sum;
        };
        T largestCost = 0.0, largestSlack = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            largestCost = std::max(largestCost, std::fabs(cost(head[i])));
            largestSlack = std::max(largestSlack, std::fabs(dualSlack(head[i])));
        }
        // Duals that do worse than zero are dropped.
        if (largestCost < largestSlack) std::fill(y, y + m, 0.0);
        SparseVector<T> rhs(*env_, m, PoolRows, true);
        // The slacks are computed again rather than kept from the loop above, since y may have
        // been zeroed in between; each slack is then just the variable's cost. Entries up to tol
        // are recorded in ys or rc but not corrected.
        for (int32_t i = 0; i < m; ++i) {
            const int32_t v = head[i];
            const T g = dualSlack(v);
            if (v < m)
                ys[v] = g;
            else
                rc[v - m] = g;
            if (std::fabs(g) > tol) rhs.AppendNew(i, g);
        }
        if (rhs.Nnz() == 0) return;
        SparseVector<T> step(*env_, m, PoolRows, true);
        lu_->Btran(rhs, step, LuSlotDualRefine, 1e-12, true);
        // ys is the row cost plus y, so a change of d in y shifts it by the same d. The rc entries
        // of nonbasic columns are not touched and follow the new y only after ComputeReducedCosts.
        for (int32_t p = 0; p < step.Nnz(); ++p) {
            const auto [row, d] = step.Items()[p];
            y[row] += d;
            ys[row] += d;
        }
    });
}

template <class T>
void Simplex<T>::RefineDualSolution(T tol) {
    RefineDualValues(rowView_->GetCosts(), colView_->GetCosts(), solution_->GetY(), solution_->GetYs(),
                     solution_->GetRc(), tol);
}

// ---- Objective values and solution checks -------------------------------------

template <class T>
T Simplex<T>::PrimalTolerance() const {
    // Phase one checks the primal side with the dual tolerance. With a primal tolerance of 1e-6
    // and a dual one of 1e-9, bounds are then checked at 1e-9.
    const bool phaseOne = runRecord_.IsPending(SimCmdIsPhaseOne);
    return prmDb_->Value(phaseOne ? VnlPrmDbSimTolDual : VnlPrmDbSimTolPrim);
}

// In phase one the dual checks take the primal tolerance only where it is
// the smaller: phase one must flip every boxed variable whose dual is off by
// more than the dual tolerance that sent the run there and that the end of
// phase one counts with, or it ends at once and reports a dual infeasibility
// that is not there.
template <class T>
T Simplex<T>::DualTolerance() const {
    const T tolDual = prmDb_->Value(VnlPrmDbSimTolDual);
    if (!runRecord_.IsPending(SimCmdIsPhaseOne)) return tolDual;
    return std::min(tolDual, static_cast<T>(prmDb_->Value(VnlPrmDbSimTolPrim)));
}

// objConstant_ belongs to the objective of the problem itself, so a phase one value is returned
// without it. DualObjective follows the same rule, which keeps the two values comparable within a
// phase.
template <class T>
T Simplex<T>::PrimalObjective(bool phaseOne) {
    const T value = ComputePrimalObjective(*env_, rows_, cols_, *rowView_, *colView_, *solution_, true);
    return phaseOne ? value : value + objConstant_;
}

template <class T>
T Simplex<T>::DualObjective(bool phaseOne) {
    const T value = ComputeDualObjective(*env_, rows_, cols_, *rowView_, *colView_, *solution_);
    return phaseOne ? value : value + objConstant_;
}

// The basic values are first copied from xb into the per-variable vectors, so the check sees the
// current point. Status errors are not returned: they throw when assertValid is set and are
// dropped otherwise.
template <class T>
void Simplex<T>::CheckPrimalBasic(T& maxBasicInfeasibility, T& maxNonbasicDeviation, T& maxSuperbasic,
                                  int32_t& boundViolations, bool assertValid) {
    StoreBasicValues();
    int32_t statusErrors = 0;
    CheckPrimalBounds(*env_, rows_, cols_, *rowView_, *colView_, *solution_, maxBasicInfeasibility,
                      maxNonbasicDeviation, maxSuperbasic, boundViolations, PrimalTolerance(), statusErrors, false,
                      false);
    if (assertValid && statusErrors > 0) ThrowInternalError();
}

// Extends the bound checks by the residuals of the rows. It does not call StoreBasicValues, so
// after a change of xb the caller has to bring xs and xx up to date first.
template <class T>
void Simplex<T>::CheckPrimal(T& maxBasicInfeasibility, T& maxNonbasicDeviation, T& maxSuperbasic, T& maxResidual,
                             int32_t& boundViolations, int32_t& residualCount, bool assertValid) {
    int32_t statusErrors = 0;
    CheckPrimalSolution(*env_, rows_, cols_, *rowView_, *colView_, *colMatrix_, *solution_, maxBasicInfeasibility,
                        maxNonbasicDeviation, maxSuperbasic, maxResidual, boundViolations, PrimalTolerance(),
                        statusErrors, residualCount, false, false);
    if (assertValid && statusErrors > 0) ThrowInternalError();
}

// Takes no residuals, and the largest basic dual is computed but not handed on; CheckDual returns
// both. Optimize calls this with repair off and a null objectiveChange when it only wants to
// measure the duals.
template <class T>
void Simplex<T>::CheckDualFeasibility(T& maxDualInfeasibility, T& maxBasicSignedInfeasibility, int32_t& violations,
                                      int32_t& flips, bool repair, T* objectiveChange) {
    T maxBasicDual = 0.0;
    CheckDualSigns(*env_, rows_, cols_, *rowView_, *colView_, *solution_, maxDualInfeasibility,
                   maxBasicSignedInfeasibility, maxBasicDual, violations, DualTolerance(), flips, repair,
                   objectiveChange, false);
}

template <class T>
void Simplex<T>::CheckDual(T& maxDualInfeasibility, T& maxBasicSignedInfeasibility, T& maxBasicDual, T& maxResidual,
                           int32_t& violations, int32_t& residualCount, int32_t& flips, bool repair,
                           T* objectiveChange) {
    CheckDualSolution(*env_, rows_, cols_, *rowView_, *colView_, *colMatrix_, *solution_, maxDualInfeasibility,
                      maxBasicSignedInfeasibility, maxBasicDual, maxResidual, violations, residualCount,
                      DualTolerance(), flips, repair, objectiveChange, false);
}

// ---- Factor -----------------------------------------------------------------

template <class T>
void Simplex<T>::PrepareFactor() {
    // A factor of the right dimension is kept with its contents, so repeated calls cost nothing.
    // Otherwise the reset discards it, and factorValid_ is dropped first so that it is not taken
    // for a factor of the current basis.
    if (lu_->GetDimension() == rows_) return;
    factorValid_ = false;
    lu_->Reset(rows_);
}

// Ties the factor's drop tolerance to the pivot tolerance: a pivot tolerance of 1e-7 caps it at
// about 1e-13. It is only ever lowered, and the call precedes each factorization and update
// because either could otherwise run with a larger one.
template <class T>
void Simplex<T>::capDropTolerance() {
    const double cap = prmDb_->Value(VnlPrmDbSimTolPivot) * 1e-6;
    if (lu_->GetDropTolerance() > cap) lu_->SetDropTolerance(cap);
}

// Moves values held by basis position to the order the factorization gave the positions. map[i] is
// the new place of old position i: the map 2, 0, 1 turns a, b, c into b, c, a. A work copy is
// needed because writing in place would overwrite values not yet moved. A null array means there
// is nothing to carry along.
template <class T>
void Simplex<T>::reorderLikeHead(T* basicValues) {
    if (!basicValues) return;
    SmartPtr<T> work(*env_, PoolRows, kFile, 622);
    const int32_t* map = lu_->GetReorderMap();
    for (int32_t i = 0; i < rows_; ++i) work[map[i]] = basicValues[i];
    std::copy(work.Get(), work.Get() + rows_, basicValues);
}

template <class T>
T Simplex<T>::NextMarkowitzTolerance(T u, int32_t limit, int32_t m, int32_t* newLimit) {
    // (tolerance, search limit step): a step of -1 sets trunc(0.1 m), -2
    // trunc(0.2 m).
    static constexpr struct {
        double tolerance;
        int32_t step;
    } kLadder[] = {{0.01, 0},  {0.015, 0}, {0.02, 0},  {0.05, 5},  {0.08, 5},  {0.12, 5}, {0.2, 5},
                   {0.25, 10}, {0.35, 15}, {0.45, 25}, {0.55, 50}, {0.65, 5},  {0.75, -1}, {0.9, -2}};
    *newLimit = limit;
    for (const auto& rung : kLadder) {
        // The comparison is strict, so a tolerance that sits exactly on a rung moves to the next:
        // 0.05 gives 0.08.
        if (!(u < rung.tolerance)) continue;
        if (rung.step >= 0)
            *newLimit = limit + rung.step;
        else
            *newLimit = static_cast<int32_t>(std::trunc((rung.step == -1 ? 0.1 : 0.2) * m));
        return rung.tolerance;
    }
    return u;
}

// Factors the basis in the head. The return value is 0 only when the first attempt succeeds. It is
// 1 after a failure even if a later attempt succeeds, because the basis may have been changed on
// the way and the values that depend on it must be computed again. Without raiseTolerance a failed
// attempt is neither repaired nor repeated.
template <class T>
int32_t Simplex<T>::Refactor(bool raiseTolerance, bool permuteWeights, bool quietA, T* basicValues, bool quietB) {
    return Guarded([&]() -> int32_t {
        const int32_t m = rows_;
        int32_t* head = solution_->GetBasisHead();
        capDropTolerance();
        if (lu_->Factor(head, permuteWeights) == 0) {
            reorderLikeHead(basicValues);
            return 0;
        }
        int32_t last = 1;
        // Each round raises the tolerance, puts slacks where the last attempt found no pivot, and
        // factors again. Only a result of 1 leads to another round.
        while (raiseTolerance && last == 1) {
            const T u = lu_->GetMarkowitzTolerance();
            if (u >= 0.9) {
                // The top of the ladder has been tried. Optimize reacts to this code after its hot
                // start by resetting the solution and starting once more.
                retCode_ = VnlRetNumerical;
                break;
            }
            int32_t limit = 0;
            const T raised = NextMarkowitzTolerance(u, lu_->GetSearchLimit(), m, &limit);
            lu_->SetMarkowitzTolerance(raised);
            lu_->SetSearchLimit(limit);
            if (lu_->GetMarkowitzTolerance() > u && !quietA && !quietB)
                logEnv_->Log(VnlStrInfo, 5) << "Increased marko tol from " << u << " to "
                                            << lu_->GetMarkowitzTolerance() << '\n'
                                            << std::flush;
            // The repair reads the deficient pairs of the last attempt and changes the head, so it
            // has to come before the next factorization.
            repairDeficientPositions(head);
            lu_->SetFactorValid(false);
            last = lu_->Factor(head, permuteWeights);
            if (last == 0) reorderLikeHead(basicValues);
        }
        // Slacks that entered and variables that were moved to a bound change both the primal and
        // the dual values, so all of them are requested anew.
        for (const SimCmd command :
             {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas})
            runRecord_.Raise(command);
        return 1;
    });
}

// For each deficient position the slack of the unpivoted row becomes basic and the variable it
// displaces becomes nonbasic at a bound. Statuses, values and head must change together, or the
// next factorization and the value computations would describe different bases.
template <class T>
void Simplex<T>::repairDeficientPositions(int32_t* head) {
    const int32_t m = rows_;
    int8_t* ks = solution_->GetKs();
    int8_t* kx = solution_->GetKx();
    double* xs = solution_->GetXs();
    double* xx = solution_->GetXx();
    // Taken for their side effect: the solution's derived state is stale.
    solution_->GetY();
    solution_->GetYs();
    solution_->GetRc();
    for (int32_t d = 0; d < lu_->GetDeficientCount(); ++d) {
        const LuDeficientPair pair = lu_->GetDeficientPairs()[d];
        const int32_t s = pair.row;
        const int32_t v = head[pair.position];
        // A slack that is already basic would stand in the head twice. The same test catches a row
        // reported for two positions, as the first one has just marked it basic.
        if (s < 0 || s >= m || ks[s] == VnlStaBa) ThrowInternalError();
        ks[s] = VnlStaBa;
        // A head entry outside the index range names no variable to displace, so the position is
        // only filled.
        if (v >= 0 && v < m + cols_) {
            const bool slack = v < m;
            const int32_t k = slack ? v : v - m;
            const FakeRowCol& view = slack ? *rowView_ : *colView_;
            const double lower = view.GetLowerBounds()[k];
            const double upper = view.GetUpperBounds()[k];
            // The default serves variables without bounds: they become superbasic at 0. A range of
            // -3 to 10 goes to -3, and one of -5 to 5 goes to 5.
            int8_t status = VnlStaSb;
            double value = 0.0;
            switch (view.GetBoundKeys()[k]) {
                case VnlBndLo: status = VnlStaLo, value = lower; break;
                case VnlBndUp: status = VnlStaUp, value = upper; break;
                case VnlBndRa:
                    // The bound of smaller magnitude; a tie goes to the upper one.
                    if (std::fabs(lower) < std::fabs(upper))
                        status = VnlStaLo, value = lower;
                    else
                        status = VnlStaUp, value = upper;
                    break;
                case VnlBndFx: status = VnlStaFx, value = lower; break;
                default: break;
            }
            (slack ? ks : kx)[k] = status;
            (slack ? xs : xx)[k] = value;
        }
        // The head is written last, since the displaced variable is read from this position above.
        head[pair.position] = s;
    }
}

// Replaces the variable at one basis position in the factor. The spike is the one
// CalcUpdatedColumn produced for the entering variable. The result of the update is passed on as
// it is, so the caller has to act on a refusal.
template <class T>
int32_t Simplex<T>::UpdateFactor(int32_t position, int32_t entering, T pivot, SparseVector<T>& spike) {
    return Guarded([&] {
        capDropTolerance();
        return lu_->Update(position, entering, pivot, spike, 1e-12);
    });
}

// ---- Vectors of one pivot -------------------------------------------------------

template <class T>
void Simplex<T>::SimCalcUpdatedRowBInv(int32_t r, T v, SparseVector<T>& output, T tol) {
    Guarded([&] {
        // Checked before the entry is written: the temporary's map has room
        // for rows indices only.
        MIP_CHECK(r < rows_);
        MIP_CHECK(r >= 0);
        // Solving with the transposed basis for v times a unit vector gives v times row r of the
        // inverse; v = -1 gives the negated row. r is a basis position, not a variable index.
        SparseVector<T> unit(*env_, rows_, PoolRows, true);
        unit.AppendNew(r, v);
        lu_->Btran(unit, output, LuSlotRowOfInverse, tol, true);
    });
}

// Computes the pivot row as minus rho times the matrix, over structural columns only. A dense rho
// is multiplied with each column, a sparse one is spread over the rows it touches, and the row
// pass turns to a dense array when it grows too large. The row pass does not look at statuses, so
// basic columns can appear in its output even when includeBasic is false.
template <class T>
void Simplex<T>::CalcPivotRow(const Matrix& colMatrix, const Matrix& rowMatrix, const SparseVector<T>& rho,
                              SparseVector<T>& output, int32_t leaving, T dropTol, bool includeBasic) {
    Guarded([&] {
        // Copied: read through the capture, the tolerance would be reloaded
        // after every store into the output.
        const T tol = dropTol;
        const int32_t m = rows_;
        const int32_t n = cols_;
        // The row pass finds its entries through the output's map, and each column may be appended
        // once, so the output must start empty with room for n entries.
        MIP_CHECK(output.Nnz() == 0 && output.Capacity() >= n);
        const IdxPair<T>* entries = rho.Items();
        const int32_t count = rho.Nnz();
        const int32_t* rowLengths = rowMatrix.GetLengths();

        // Which pass: the column pass costs the matrix outside the basis, the
        // row pass the rows that rho touches.
        const double ratio = (static_cast<double>(n) + 1.0) / (static_cast<double>(m) + 1.0);
        bool columnPass = count > 0.3 * m;
        // Between the clear cases the two costs are estimated. With m = 999 and n = 59999 the
        // ratio is 60: 300 entries in rho take the column pass at once, 100 take the row pass, and
        // 200 are compared. A sweep of 600000 nonzeros against 150000 touched ones gives 4, below
        // 6, so the columns win.
        if (!columnPass && (count > 0.15 * m || ratio > 100.0) && ratio > 50.0) {
            double work = 0.0;
            for (int32_t p = 0; p < count; ++p)
                if (std::fabs(entries[p].value) >= tol) work += rowLengths[entries[p].index];
            const double sweep = static_cast<double>(rowMatrix.GetStoredNonzeros() - lu_->GetBasisNnz());
            // If no entry of rho reaches tol the work is 0; the test avoids the division and
            // leaves the row pass, which then appends nothing.
            columnPass = work > 0.0 && sweep / work < 6.0;
        }

        if (columnPass) {
            SmartPtrZero<T> dense(*env_, PoolRows, kFile, 4496);
            for (int32_t p = 0; p < count; ++p) dense[entries[p].index] = entries[p].value;
            const int8_t* kx = solution_->GetKxConst();
            const int64_t* begins = colMatrix.GetBegins();
            const int32_t* lengths = colMatrix.GetLengths();
            const int32_t* index = colMatrix.GetIndices();
            const double* value = colMatrix.GetValues();
            const T* x = dense.Get();
            // Negative when a slack leaves, so it matches no column. Otherwise the leaving column
            // is computed although it still counts as basic.
            const int32_t leavingColumn = leaving - m;
            typename SparseVector<T>::Appender append(output);
            for (int32_t j = 0; j < n; ++j) {
                if (!includeBasic && kx[j] == VnlStaBa && j != leavingColumn) continue;
                T sum = 0.0;
                const int64_t end = begins[j] + lengths[j];
                // Unrolled, the sum still taken in entry order: the loop's
                // own steps are shared by four entries.
#pragma GCC unroll 4
                for (int64_t e = begins[j]; e < end; ++e) sum -= x[index[e]] * value[e];
                if (std::fabs(sum) > tol) append.Append(j, sum);
            }
            append.Finish();
            // Only the entries set from rho are cleared, which costs count steps rather than m.
            for (int32_t p = 0; p < count; ++p) dense[entries[p].index] = 0.0;
            return;
        }

        // Row pass: accumulate through the output's own map while the work
        // stays sparse.
        const int64_t* begins = rowMatrix.GetBegins();
        const int32_t* index = rowMatrix.GetIndices();
        const double* value = rowMatrix.GetValues();
        // The limit is tested before each row, so the last row may overshoot it. For n = 1000 the
        // limit is 800: after two rows of 500 entries the work is 1000 and the loop stops, with p
        // at the first row not yet handled.
        const int64_t limit = static_cast<int64_t>(0.8 * n);
        int64_t work = 0;
        int32_t p = 0;
        // Appends write marks but move neither the marks array nor the stamp
        // nor the items, so the lookups read them from locals.
        const int32_t* marks = output.Map()->marks;
        const int32_t stamp = output.Map()->stamp;
        IdxPair<T>* items = output.Items();
        {
            typename SparseVector<T>::Appender append(output);
            while (p < count && work <= limit) {
                const auto [i, r] = entries[p++];
                if (!(std::fabs(r) >= tol)) continue;
                work += rowLengths[i];
                const int64_t end = begins[i] + rowLengths[i];
                for (int64_t e = begins[i]; e < end; ++e) {
                    const T x = -(r * value[e]);
                    // The mark less the stamp is the place of the column's item; a negative result
                    // means the column has none yet. Sums that cancel keep their item, and this
                    // pass applies tol to the entries of rho, not to the sums.
                    const int32_t at = marks[index[e]] - stamp;
                    if (at >= 0)
                        items[at].value += x;
                    else
                        append.Append(index[e], x);
                }
            }
            append.Finish();
        }
        // Within the limit the loop can only have ended because rho was used up, so the output is
        // complete.
        if (work <= limit) return;

        SmartPtrZero<T> dense(*env_, PoolColumns, kFile, 4687);
        // The sums gathered so far move to the dense array, and the remaining rows are subtracted
        // on top, with the same sign as before.
        for (int32_t q = 0; q < output.Nnz(); ++q) dense[output.Items()[q].index] = output.Items()[q].value;
        for (; p < count; ++p) {
            const auto [i, r] = entries[p];
            if (!(std::fabs(r) >= tol)) continue;
            luScatterSubtract(dense.Get(), index + begins[i], value + begins[i], rowLengths[i], r);
        }
        // The items are now all in the dense array; without the clear each column would be
        // appended a second time.
        output.Clear();
        typename SparseVector<T>::Appender append(output);
        T* x = dense.Get();
        for (int32_t j = 0; j < n; ++j) {
            if (std::fabs(x[j]) >= tol) append.Append(j, x[j]);
            // Each entry is zeroed as it is read, so the array is clear again without a second
            // sweep.
            x[j] = 0.0;
        }
        append.Finish();
    });
}

// Solves for the entering column of variable q and adds its dual part to d. The caller starts d at
// the cost of q: for a slack with cost 3 and y[q] = 2 the single entry -1 turns it into 5, the
// same cost plus y that ComputeReducedCosts gives.
template <class T>
void Simplex<T>::CalcUpdatedColumn(int32_t q, const Matrix& colMatrix, SparseVector<T>& output,
                                   SparseVector<T>& spike, T& d, T tol) {
    if (q < rows_) {
        const T minusOne = -1.0;
        SolveUpdatedColumn(1, &q, &minusOne, output, spike, d, tol);
        return;
    }
    const int32_t j = q - rows_;
    const int64_t s = colMatrix.GetBegins()[j];
    SolveUpdatedColumn(colMatrix.GetLengths()[j], colMatrix.GetIndices() + s, colMatrix.GetValues() + s, output,
                       spike, d, tol);
}

template <class T>
void Simplex<T>::SolveUpdatedColumn(int32_t count, const int32_t* indices, const T* values, SparseVector<T>& output,
                                    SparseVector<T>& spike, T& d, T tol) {
    Guarded([&] {
        const double* y = solution_->GetYConst();
        SparseVector<T> column(*env_, rows_, PoolRows, true);
        for (int32_t e = 0; e < count; ++e) {
            // The reduced cost takes in every entry of the column, while entries below tol are
            // kept out of the solve only.
            d -= values[e] * y[indices[e]];
            if (std::fabs(values[e]) >= tol) column.AppendNew(indices[e], values[e]);
        }
        lu_->FtranForUpdate(column, output, spike, LuSlotEnteringColumn, tol);
    });
}

// Instantiates the members defined up to here. Optimize and the ray checks are defined in another
// source and need their own instantiations there.
template class Simplex<double>;

}  // namespace mipsolver
