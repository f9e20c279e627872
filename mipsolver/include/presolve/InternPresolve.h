#pragma once

#include <cstdint>
#include <memory>

#include "model/PrmTables.h"
#include "simplex/FlagHistory.h"

namespace mipsolver {

class BranchLog;
class Env;
class Inference;
class Logics;
class Lu;
class Matrix;
class MipSolution;
class MipSolutionPool;
class PseudoCost;
class RowColData;

// The presolve step of an LP solve: it hands the optimize driver a reduced
// problem and maps the solution of the reduced problem back to the caller's.
// No reduction is made yet: the reduced problem is the caller's own, whose
// other orientation Presolve builds into the second matrix (the row-wise
// copy the simplex reads); postsolve has nothing to undo and never asks for a
// clean-up solve. Made on the driver's stack for one solve; one thread.
//
// For a MIP it also holds the solution pools and the debug solution of the
// problem, and the history tables and logical structures linked to it (made
// here when none are linked), which it moves with the problem. Without
// reductions the index spaces stay and nothing moves; PresolveMip decides
// the problem itself when integrality and the bounds leave every column a
// single value.
class InternPresolve {
public:
    InternPresolve(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb, RowColData* rowData,
                   RowColData* colData, double objConstant, Matrix* colMatrix, Matrix* rowMatrix,
                   FlagHistory<33>* history, Lu* lu, MipSolution* solution, InfoIntTable* infoInt, InfoDbTable* infoDb);
    ~InternPresolve();
    InternPresolve(const InternPresolve&) = delete;
    InternPresolve& operator=(const InternPresolve&) = delete;

    // The MIP's primal, dual-solution and Farkas-ray pools and its debug
    // solution (null when none).
    void SetPools(MipSolutionPool* primal, MipSolutionPool* dual, MipSolutionPool* farkas) {
        primalPool_ = primal;
        dualPool_ = dual;
        farkasPool_ = farkas;
    }
    void SetDebugSolution(MipSolution* debug) { debugSolution_ = debug; }
    void SetLogics(Logics* logics) { logics_ = logics; }
    void SetPseudoCost(PseudoCost* table) { pseudoCost_ = table; }
    void SetInference(Inference* table) { inference_ = table; }
    void SetBranchLog(BranchLog* table) { branchLog_ = table; }
    Logics* GetLogics() const { return logics_; }
    PseudoCost* GetPseudoCost() const { return pseudoCost_; }
    Inference* GetInference() const { return inference_; }
    BranchLog* GetBranchLog() const { return branchLog_; }

    // The MIP presolve: Presolve, the tables made when none are linked, and
    // the decision of a problem whose columns integrality and bounds fix:
    // the solution slot then holds the only candidate with status optimal,
    // or the problem is integer infeasible.
    void PresolveMip();
    // Maps the solutions back (nothing to map without reductions) and drops
    // from the linked logical structures what concerns fixed columns.
    void PostsolveAndUpdateLogics();
    // The presolve's own check of the debug solution against the bounds it
    // keeps; false at the first violation.
    bool CheckDebugSolution() const;
    double GetObjectiveScale() const { return 1.0; }

    // Builds the row-wise copy of the column-wise matrix into the second one.
    void Presolve();
    // False when presolve settled the problem itself; never so without
    // reductions.
    bool HasReducedProblem() const { return !decided_; }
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
    Env* GetEnv() const { return env_; }
    MipSolutionPool* GetPrimalPool() const { return primalPool_; }
    MipSolutionPool* GetDualPool() const { return dualPool_; }
    MipSolutionPool* GetFarkasPool() const { return farkasPool_; }
    MipSolution* GetDebugSolution() const { return debugSolution_; }

private:
    // Decides the problem when every column is a single value after
    // rounding the bounds of the integer ones; false otherwise.
    bool decideFixedProblem();

    Env* env_;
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
    MipSolutionPool* primalPool_ = nullptr;
    MipSolutionPool* dualPool_ = nullptr;
    MipSolutionPool* farkasPool_ = nullptr;
    MipSolution* debugSolution_ = nullptr;
    Logics* logics_ = nullptr;
    PseudoCost* pseudoCost_ = nullptr;
    Inference* inference_ = nullptr;
    BranchLog* branchLog_ = nullptr;
    // Tables made here because none were linked.
    std::unique_ptr<Logics> ownLogics_;
    std::unique_ptr<PseudoCost> ownPseudoCost_;
    std::unique_ptr<Inference> ownInference_;
    std::unique_ptr<BranchLog> ownBranchLog_;
    bool decided_ = false;
};

}  // namespace mipsolver
