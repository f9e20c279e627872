#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "model/PrmTables.h"
#include "simplex/LpSolveStore.h"
#include "simplex/FlagHistory.h"

namespace mipsolver {

class Env;
class Lu;
class Matrix;
class MipSolution;
class RowColData;

// The simplex's run history that the transform carries through.
using SimplexRunHistory = FlagHistory<33>;

// Prepares a linear program for the simplex and maps the simplex's answer
// back: it can replace the incoming problem by its dual, and scale rows,
// columns and the objective. Made on the caller's stack for one solve over the
// problem parts the caller holds; the simplex works on the working view
// (the Get* accessors). The incoming problem is a minimisation.
//
// While scaled, the working problem relates to the unscaled one by: entry
// a(i, j) times r_i c_j; row bounds times r_i; row cost times s / r_i; column
// cost times s c_j; column bounds divided by c_j (r, c the row and column
// factors, s the objective factor).
//
// The caller's matrices, bounds and costs come back bit for bit: the
// scaling keeps the values it overwrites and puts them back on Unscale, and
// an error while building or undoing the dual restores the incoming problem
// before it leaves. The destructor does not undo a dual that was left built.
// Used by one thread.
class LpTransform {
public:
    static constexpr const char* kFile = "src/transform/lptransform";

    LpTransform(Env* env, int32_t numRows, int32_t numCols, PrmIntTable* intPrm, PrmDbTable* dblPrm,
                RowColData* rowData, RowColData* colData, double objConst, Matrix* matrix, Matrix* matrixT,
                SimplexRunHistory* history, Lu* lu, MipSolution* solution, InfoIntTable* intInfo,
                InfoDbTable* dblInfo);
    ~LpTransform();
    LpTransform(const LpTransform&) = delete;
    LpTransform& operator=(const LpTransform&) = delete;

    int32_t GetNumRows() const { return curRows_; }
    int32_t GetNumCols() const { return curCols_; }
    RowColData* GetRowData() const { return curRowData_; }
    RowColData* GetColData() const { return curColData_; }
    double GetObjConstant() const { return curObjConst_; }
    Matrix* GetMatrix() const { return curMatrix_; }
    Matrix* GetSecondMatrix() const { return curMatrixT_; }
    Lu* GetLu() const { return curLu_; }
    MipSolution* GetSolution() const { return curSolution_; }
    PrmIntTable* GetIntParams() const { return intPrm_; }
    PrmDbTable* GetDoubleParams() const { return dblPrm_; }
    InfoIntTable* GetIntInfo() const { return intInfo_; }
    InfoDbTable* GetDoubleInfo() const { return dblInfo_; }
    SimplexRunHistory* GetRunHistory() const { return history_; }
    double GetObjScale() const { return objScale_; }
    // The simplex divides the objective values it reports by this factor.
    double GetObjDivisor() const { return objDivisor_; }
    void SetObjDivisor(double d) { objDivisor_ = d; }
    // The factors while scaled, else null.
    const double* GetRowScales() const { return scaled_ ? rowScale_ : nullptr; }
    const double* GetColScales() const { return scaled_ ? colScale_ : nullptr; }
    bool IsScaled() const { return scaled_; }
    bool IsDualized() const { return dualized_; }

    // ---- Scaling ------------------------------------------------------------

    // Computes and applies scale factors to the working problem and solution:
    // random factors in [1, 6] from the environment's generator, or the
    // deterministic geometric passes. Neither matrix may hold pending
    // insertions.
    void Scale(bool random);
    // Removes the scaling from problem and solution (the problem gets back
    // the values it had), then, for an optimal solution, runs the tolerance
    // test at the given tolerances. Nothing when not scaled.
    void Unscale(double primalTol, double dualTol);
    // Whether the caller should solve the incoming problem once more: the
    // unscaled solution failed its test and unscaled solves are on, or the
    // solution mapped back from the dual failed its test.
    bool NeedsUnscaledSolve() const;

    // ---- Dual problem -----------------------------------------------------------

    // Sizes of the dual: one row per column; one column per row, per ranged
    // row and per ranged column. Stores the dual's row and column counts.
    void DualSizes(int32_t& dualRows, int32_t& dualCols, int32_t& rangedRows, int32_t& rangedCols);
    // Whether to solve the dual: never for a caller solution with values or
    // when the primal is asked for; when rows outnumber columns by more than
    // 30 %, or when the dual is asked for.
    bool DecideDual();
    // Makes the working problem the dual, built in the caller's two matrix
    // objects; exchanges the primal and dual tolerances. At most once, before
    // Scale.
    void BuildDual();
    // Restores the incoming problem and writes the dual's solution, mapped
    // back, into the caller's solution. Nothing when the dual is not built.
    void UndoDual();

    // Whether a solution of the problem meets the tolerances: the dual
    // measures within dualTol, then the primal ones within primalTol.
    static bool ToleranceTest(Env& env, int32_t rows, int32_t cols, const RowColData& rowData,
                              const RowColData& colData, const Matrix& matrix, MipSolution& solution,
                              double primalTol, double dualTol);

private:
    void scaleRowPass(double tolP);
    void scaleColPass();
    void applyRowScaling();
    void applyColScaling();
    void removeRowScaling();
    void removeColScaling();
    // Keeps the values the scaling overwrites, and puts them back.
    void saveProblemValues();
    void restoreProblemValues();
    void freeScales();
    // The incoming matrices back in the caller's objects after a dual was
    // (maybe partly) built.
    void restoreIncoming();
    // On a failure while the dual is built or undone: the incoming matrices,
    // dualization flag and pool sizes back, the working copies dropped.
    void abandonDual() noexcept;
    void dropWorkingCopies();

    Env* env_;
    int32_t numRows_, numCols_;
    PrmIntTable* intPrm_;
    PrmDbTable* dblPrm_;
    RowColData* rowData_;
    RowColData* colData_;
    double objConst_;
    Matrix* matrix_;
    Matrix* matrixT_;
    SimplexRunHistory* history_;
    Lu* lu_;
    MipSolution* solution_;
    InfoIntTable* intInfo_;
    InfoDbTable* dblInfo_;
    int32_t dualRows_ = 0, dualCols_ = 0;
    int32_t curRows_, curCols_;
    RowColData* curRowData_;
    RowColData* curColData_;
    double curObjConst_;
    Matrix* curMatrix_;
    Matrix* curMatrixT_;
    Lu* curLu_;
    MipSolution* curSolution_;
    uint64_t savedDims_[3];
    bool scaled_ = false;
    bool colsFirst_ = true;
    double objScale_ = 1.0;
    double objDivisor_ = 1.0;
    double* rowScale_ = nullptr;
    double* colScale_ = nullptr;
    bool dualized_ = false;
    // The caller's matrix objects hold the dual and its transpose.
    bool matrixHoldsDual_ = false;
    bool dualOffTol_ = false;
    bool unscaledOffTol_ = false;
    // The scale factors and the stored values of both matrices and the
    // costs and bounds of the working rows and columns from before the
    // scaling: the environment's kept arrays when they are free, else this
    // transform's own.
    LpSolveStore::TransformArrays ownArrays_;
    LpSolveStore::TransformArrays* arrays_;
    bool arraysBorrowed_ = false;
    MemVector<double>& savedValues_;
};

}  // namespace mipsolver
