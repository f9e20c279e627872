#pragma once

#include <cstdint>

#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "rowcol/FakeRowCol.h"
#include "simplex/FlagHistory.h"
#include "simplex/RunRecord.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class Env;
class EnvBase;
class Lu;
class LpTransform;
class Matrix;
class MipSolution;

// The object every simplex run works on: references to the problem (row and
// column views, the constraint matrix by columns and by rows, the objective
// constant), to the basis factor and the solution it updates, to the
// parameter and information tables, the run history and the caller's
// callback; and the few things of the run itself: return code, status and
// validity flags, the run record, three column work vectors and one random
// number per column. It frees nothing it was given; FreeWorkArrays gives its
// own arrays back once the last run is over. The dual simplex derives from it.
//
// Variables: an index below rows is the slack of that row (basis column
// -e_row), rows + j is column j. The solution's basis head has one variable
// per basis position. One thread at a time.
template <class T>
class Simplex {
public:
    Simplex(Env* env, EnvBase* logEnv, int32_t rows, int32_t cols, const PrmIntTable* prmInt, const PrmDbTable* prmDb,
            FakeRowCol* rowView, FakeRowCol* colView, T objConstant, const Matrix* colMatrix, const Matrix* rowMatrix,
            FlagHistory<SimCmdEnd>* history, Lu* lu, MipSolution* solution, InfoIntTable* infoInt,
            InfoDbTable* infoDb, LpTransform* transform, MipCallback callback, void* callbackData, void* callbackArg,
            bool quietStart, bool quietEnd);
    Simplex(const Simplex&) = delete;
    Simplex& operator=(const Simplex&) = delete;

    // Gives the column random array and the three work vectors back.
    void FreeWorkArrays();

    // ---- Flags and accessors ----------------------------------------------

    void SetSourceData(const RowColData* rows, const RowColData* cols) {
        sourceRows_ = rows;
        sourceCols_ = cols;
    }
    bool IsHotstart() const { return hotstart_; }
    void SetHotstart(bool on) { hotstart_ = on; }
    bool IsSwitchRequested() const { return switchRequested_; }
    void SetSwitchRequested() { switchRequested_ = true; }
    bool IsShifted() const { return shifted_; }
    void SetShifted() { shifted_ = true; }
    void ClearShifted() { shifted_ = false; }
    bool IsPerturbed() const { return perturbed_; }
    void SetPerturbed() { perturbed_ = true; }
    void ClearPerturbed() { perturbed_ = false; }
    bool AreBoundsShifted() const { return boundsShifted_; }
    void SetBoundsShifted() { boundsShifted_ = true; }
    void ClearBoundsShifted() { boundsShifted_ = false; }
    bool IsCleanupEnabled() const { return cleanupEnabled_; }
    void EnableCleanup() { cleanupEnabled_ = true; }
    // The three validity flags: basic values, duals, factor current.
    bool GetResultFlag1() const { return primalValid_; }
    void SetResultFlag1(bool on) { primalValid_ = on; }
    bool GetResultFlag2() const { return dualValid_; }
    void SetResultFlag2(bool on) { dualValid_ = on; }
    bool GetResultFlag3() const { return factorValid_; }
    void SetResultFlag3(bool on) { factorValid_ = on; }
    bool IsShiftingEnabled() const { return shiftingEnabled_; }
    void EnableShifting() { shiftingEnabled_ = true; }
    void DisableShifting() { shiftingEnabled_ = false; }
    int32_t GetPerturbLevel() const { return perturbLevel_; }
    void ClearPerturbLevel() { perturbLevel_ = 0; }
    bool IsBoundShiftingEnabled() const { return boundShiftingEnabled_; }
    void DisableBoundShifting() { boundShiftingEnabled_ = false; }
    int32_t GetChangedColumnCount() const { return changedColumnCount_; }
    void SetChangedColumnCount(int32_t n) { changedColumnCount_ = n; }
    SparseVector<char>* GetWorkVectorInt() { return &changedColumns_; }
    SparseVector<double>* GetWorkVectorA() { return &newLowerBounds_; }
    SparseVector<double>* GetWorkVectorB() { return &newUpperBounds_; }

    int32_t GetRetCode() const { return retCode_; }
    void SetRetCode(int32_t code) { retCode_ = code; }
    int32_t Rows() const { return rows_; }
    int32_t Cols() const { return cols_; }
    bool IsQuietStart() const { return quietStart_; }
    bool IsQuietEnd() const { return quietEnd_; }
    RunRecord& GetRunRecord() { return runRecord_; }
    FlagHistory<SimCmdEnd>* GetHistory() const { return history_; }
    Lu* GetLu() const { return lu_; }
    MipSolution* GetSolution() const { return solution_; }
    FakeRowCol* GetRowView() const { return rowView_; }
    FakeRowCol* GetColView() const { return colView_; }
    const Matrix* GetColMatrix() const { return colMatrix_; }
    const Matrix* GetRowMatrix() const { return rowMatrix_; }
    T GetObjConstant() const { return objConstant_; }
    double* GetColRandom() const { return colRandom_; }

    // ---- The run -------------------------------------------------------------

    // One simplex optimization: starting basis, the optimizer that
    // VnlPrmIntOptimizer selects, a clean-up run when the problem was left
    // modified. Results in retCode, the solution, the basis and the factor.
    void Optimize();
    // Whether the optimum in hand lies on a ray: a nonbasic variable whose
    // reduced cost, however far inside the dual tolerance, improves the
    // objective on a side without a bound, and along whose updated column
    // no basic variable meets a bound. The objective's change along that
    // direction is taken against the terms it sums, so that round-off is no
    // ray. Checked only while the factor holds the basis.
    bool OptimumHasRay();
    // OptimumHasRay for the optimum the solution holds, as a postsolve hands
    // it back: its basis is factored, and the solution comes back as it was.
    bool GivenOptimumHasRay();
    // For tests: the dual runs of the solves of Optimize from the given one
    // on (0 the first, the clean-up solve of the duals the second; -1, the
    // default, none) pass without ever completing a basis change, as a run
    // caught between its phases does.
    void StallDualRunsFrom(int32_t solve) { stallingSolve_ = solve; }
    // The starting basis: the stored solution repaired against the current
    // bounds ("Advanced hotstart used"), or the slack basis.
    void HotStart(int32_t optimizer);
    // Copies the run state of source into this object.
    void CopyRunState(const Simplex& source);

    // ---- Basic solution computation and refinement --------------------------

    // Copies every basic value to the slack or column value of its variable.
    void StoreBasicValues();
    // Slack duals c_row + y and reduced costs c - A^T y from the row duals:
    // by scattering the rows of the nonzero duals while they are at most 30%
    // of the rows, else by one dot product per column.
    void ComputeReducedCosts(const T* rowCosts, const T* colCosts, const T* y, T* ys, T* rc);
    // ComputeReducedCosts with the views' costs and the solution's arrays.
    void ComputeDualSolution();
    // One step of iterative refinement of the basic values against
    // A x - s = 0 (restarting from zero when the current values do worse);
    // residual entries of magnitude tol or below are not solved for.
    void RefinePrimalSolution(T tol);
    // One step of iterative refinement of the row duals so that basic
    // variables have zero dual slack; writes the basic entries of ys and rc.
    void RefineDualValues(const T* rowCosts, const T* colCosts, T* y, T* ys, T* rc, T tol);
    void RefineDualSolution(T tol);

    // ---- Vectors of one pivot -------------------------------------------------

    // rho = v e_r^T B^-1 into output (row dimension), by the transposed solve;
    // entries of magnitude below tol are dropped. A row outside [0, rows) is
    // VnlRetPosBug before any work.
    void SimCalcUpdatedRowBInv(int32_t r, T v, SparseVector<T>& output, T tol);
    // The pivot row alpha_j = -(rho^T a_j) over the structural columns,
    // appended to the empty output (column dimension). The column pass (a dot
    // product per column; basic columns other than leaving - rows left out
    // unless includeBasic; entries of magnitude above tol kept, in column
    // order) is taken for dense rho or when the matrix is cheap to sweep
    // beside the rows rho touches; else the row pass (rows of rho at or above
    // tol scattered through the output's own map in first-reached order,
    // nothing dropped, turning dense - increasing column order, entries at or
    // above tol - once the rows touched hold more than 0.8 n entries).
    void CalcPivotRow(const Matrix& colMatrix, const Matrix& rowMatrix, const SparseVector<T>& rho,
                      SparseVector<T>& output, int32_t leaving, T tol, bool includeBasic);
    // The updated column B^-1 a_q of variable q into output, with the factor's
    // update spike for the next basis change; d -= a_q^T y.
    void CalcUpdatedColumn(int32_t q, const Matrix& colMatrix, SparseVector<T>& output, SparseVector<T>& spike,
                           T& d, T tol);
    // CalcUpdatedColumn for a column given by its entries: every entry
    // reduces d, entries of magnitude at or above tol enter the solve.
    void SolveUpdatedColumn(int32_t count, const int32_t* indices, const T* values, SparseVector<T>& output,
                            SparseVector<T>& spike, T& d, T tol);

    // ---- Objective values and solution checks ---------------------------------

    // The objective of the basic solution (basic values for basic variables)
    // and the dual objective, with the objective constant unless phaseOne.
    T PrimalObjective(bool phaseOne);
    T DualObjective(bool phaseOne);
    // StoreBasicValues, then the bound and status checks at the primal
    // tolerance; with assertValid a status error is VnlRetPosBug.
    void CheckPrimalBasic(T& maxBasicInfeasibility, T& maxNonbasicDeviation, T& maxSuperbasic,
                          int32_t& boundViolations, bool assertValid);
    // The bound and status checks and the residual of A x - s = 0.
    void CheckPrimal(T& maxBasicInfeasibility, T& maxNonbasicDeviation, T& maxSuperbasic, T& maxResidual,
                     int32_t& boundViolations, int32_t& residualCount, bool assertValid);
    // The dual sign check at the dual tolerance, optionally repairing boxed
    // variables by bound flips.
    void CheckDualFeasibility(T& maxDualInfeasibility, T& maxBasicSignedInfeasibility, int32_t& violations,
                              int32_t& flips, bool repair, T* objectiveChange);
    // The dual sign check and the residuals of the dual slacks.
    void CheckDual(T& maxDualInfeasibility, T& maxBasicSignedInfeasibility, T& maxBasicDual, T& maxResidual,
                   int32_t& violations, int32_t& residualCount, int32_t& flips, bool repair, T* objectiveChange);
    // The feasibility tolerances in force: the primal one is the dual
    // tolerance while the dual phase one is active, and the dual one the
    // smaller of the two.
    T PrimalTolerance() const;
    T DualTolerance() const;

    // ---- Factor -------------------------------------------------------------

    // Resets the factor to the row dimension when it has another one.
    void PrepareFactor();
    // Factorises the solution's basis (the head is reordered, and
    // basicValues with it when given). Returns 0 when the first factorisation
    // was sound, else 1; then, with raiseTolerance, the basis is repaired with
    // slacks while the Markowitz tolerance climbs its ladder (retCode
    // VnlRetNumerical when it is at 0.9 already), and the run record is asked
    // to recompute and check its solution.
    int32_t Refactor(bool raiseTolerance, bool permuteWeights, bool quietA, T* basicValues, bool quietB);
    // The Forrest-Tomlin update of one basis change (status of Lu::Update).
    int32_t UpdateFactor(int32_t position, int32_t entering, T pivot, SparseVector<T>& spike);

    // The Markowitz tolerance after u on the ladder, and the search limit for
    // a factor of m rows whose limit is limit; u at 0.9 or above stays.
    static T NextMarkowitzTolerance(T u, int32_t limit, int32_t m, int32_t* newLimit);

protected:
    void capDropTolerance();
    // The private copies of the view sources' rows and columns that bound
    // shifting writes into: the environment's kept pair when it is free, else
    // a pair of this run's own.
    void makePrivateCopies();
    // Gives the private copies back (to the environment, or freed).
    void releasePrivateCopies();
    // Puts the slack of each deficient row at its position and the variable
    // it displaces at a bound by its bound key (a free one superbasic at 0).
    void repairDeficientPositions(int32_t* head);
    void reorderLikeHead(T* basicValues);
    // Basis column of variable v scaled by x, added to a dense row vector.
    void addColumn(int32_t v, T x, T* dense) const;

    Env* env_;
    EnvBase* logEnv_;
    int32_t retCode_ = 0;
    bool hotstart_ = false;
    bool switchRequested_ = false;
    bool shifted_ = false;
    bool perturbed_ = false;
    bool boundsShifted_ = false;
    const RowColData* sourceRows_ = nullptr;
    const RowColData* sourceCols_ = nullptr;
    RowColData* privateRows_ = nullptr;
    RowColData* privateCols_ = nullptr;
    // The private copies are the environment's kept pair.
    bool privateFromStore_ = false;
    int32_t changedColumnCount_ = 0;
    SparseVector<char> changedColumns_;
    SparseVector<double> newLowerBounds_;
    SparseVector<double> newUpperBounds_;
    bool primalValid_ = false;
    bool dualValid_ = false;
    bool factorValid_ = false;
    int32_t perturbLevel_;
    bool shiftingEnabled_;
    bool boundShiftingEnabled_;
    bool cleanupEnabled_ = true;
    int32_t rows_;
    int32_t cols_;
    const PrmIntTable* prmInt_;
    const PrmDbTable* prmDb_;
    FakeRowCol* rowView_;
    FakeRowCol* colView_;
    T objConstant_;
    const Matrix* colMatrix_;
    const Matrix* rowMatrix_;
    FlagHistory<SimCmdEnd>* history_;
    RunRecord runRecord_;
    Lu* lu_;
    MipSolution* solution_;
    InfoIntTable* infoInt_;
    InfoDbTable* infoDb_;
    LpTransform* transform_;
    double* colRandom_ = nullptr;
    MipCallback callback_;
    void* callbackData_;
    void* callbackArg_;
    bool quietStart_;
    bool quietEnd_;
    int32_t stallingSolve_ = -1;
};

extern template class Simplex<double>;

}  // namespace mipsolver
