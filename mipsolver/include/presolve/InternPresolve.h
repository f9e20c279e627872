#pragma once

#include <cstdint>

#include "model/PrmTables.h"
#include "simplex/FlagHistory.h"

namespace mipsolver {

class Env;
class Lu;
class Matrix;
class MipSolution;
class RowColData;

// The presolve step of an LP solve: it hands the optimize driver a reduced
// problem and maps the solution of the reduced problem back to the caller's.
// No reduction is made yet: the reduced problem is the caller's own, whose
// other orientation Presolve builds into the second matrix (the row-wise
// copy the simplex reads); postsolve has nothing to undo and never asks for a
// clean-up solve. Made on the driver's stack for one solve; one thread.
class InternPresolve {
public:
    InternPresolve(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb, RowColData* rowData,
                   RowColData* colData, double objConstant, Matrix* colMatrix, Matrix* rowMatrix,
                   FlagHistory<33>* history, Lu* lu, MipSolution* solution, InfoIntTable* infoInt, InfoDbTable* infoDb);
    InternPresolve(const InternPresolve&) = delete;
    InternPresolve& operator=(const InternPresolve&) = delete;

    // Builds the row-wise copy of the column-wise matrix into the second one.
    void Presolve();
    // False when presolve settled the problem itself; never so without
    // reductions.
    bool HasReducedProblem() const { return true; }
    void Postsolve() {}
    bool NeedsCleanup() const { return false; }

    int32_t GetPresolvedNumRows() const { return rows_; }
    int32_t GetPresolvedNumCols() const { return cols_; }
    PrmIntTable* GetIntParams() const { return prmInt_; }
    PrmDbTable* GetDoubleParams() const { return prmDb_; }
    RowColData* GetPresolvedRowData() const { return rowData_; }
    RowColData* GetPresolvedColData() const { return colData_; }
    double GetPresolvedObjective() const { return objConstant_; }
    Matrix* GetPresolvedMatrix() const { return colMatrix_; }
    Matrix* GetPresolvedMatrixTranspose() const { return rowMatrix_; }
    FlagHistory<33>* GetRunHistory() const { return history_; }
    Lu* GetLuFactor() const { return lu_; }
    // The solution of the reduced problem (VnlRetPosBug when there is none).
    MipSolution* GetSolution() const;
    InfoIntTable* GetIntInfo() const { return infoInt_; }
    InfoDbTable* GetDoubleInfo() const { return infoDb_; }

private:
    int32_t rows_;
    int32_t cols_;
    PrmIntTable* prmInt_;
    PrmDbTable* prmDb_;
    RowColData* rowData_;
    RowColData* colData_;
    double objConstant_;
    Matrix* colMatrix_;
    Matrix* rowMatrix_;
    FlagHistory<33>* history_;
    Lu* lu_;
    MipSolution* solution_;
    InfoIntTable* infoInt_;
    InfoDbTable* infoDb_;
};

}  // namespace mipsolver
