#pragma once

#include <cstdint>
#include <memory>

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "mip/MipStatistics.h"
#include "mip/logics/Logics.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "rowcol/RowColData.h"
#include "simplex/FlagHistory.h"

namespace mipsolver {

class BranchCut;
class InternPresolve;
class MipSolution;
class MipSolutionPool;

// One solve of a mixed-integer program. It takes a private copy of the
// problem (parameters, bounds, both matrix orientations), reformulates SOS
// sets, presolves, runs branch and cut on the presolved problem, postsolves,
// undoes the reformulation and writes its statistics into the information
// items. Results leave through the objects the caller handed in: the
// solution slot, the three pools and the two information tables, and the
// return code. The history tables and logical structures travel with the
// problem: a hand-over from A to B merges A into B and clears A. Runs on the
// calling thread.
class Mip {
public:
    Mip(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb, RowColData* rowData,
        RowColData* colData, double objConstant, Matrix* colMatrix, int32_t numSosSets, MemVector<int32_t>* sosValues,
        Matrix* sosMatrix, FlagHistory<30>* history, MipSolution* solution, MipSolutionPool* primalPool,
        MipSolutionPool* dualPool, MipSolutionPool* farkasPool, InfoIntTable* infoInt, InfoDbTable* infoDb,
        int32_t subMipLevel, MipSolution* debugSolution, MipCallback callback, void* callbackData,
        void* callbackOwner);
    ~Mip();
    Mip(const Mip&) = delete;
    Mip& operator=(const Mip&) = delete;

    // The whole solve; errors are Exc. A stop of branch and cut is the
    // return code, after the completion has run.
    void Optimize();
    int32_t GetReturnCode() const { return returnCode_; }
    void SetReturnCode(int32_t code) { returnCode_ = code; }
    int32_t GetNumRows() const { return rows_; }
    int32_t GetNumCols() const { return cols_; }
    int32_t GetSubMipLevel() const { return subMipLevel_; }
    // Branch and cut works in objective units times this factor.
    void SetObjectiveFactor(double factor) { objFactor_ = factor; }
    PrmIntTable* GetIntParams() { return &prmInt_; }
    PrmDbTable* GetDoubleParams() { return &prmDb_; }
    InfoIntTable* GetInfoIntTable() const { return infoInt_; }
    MipSolution* GetSolution() const { return solution_; }
    MipSolutionPool* GetPrimalPool() const { return primalPool_; }
    PseudoCost& GetPseudoCost() { return pseudoCost_; }
    Inference& GetInference() { return inference_; }
    BranchLog& GetBranchLog() { return branchLog_; }
    // Integer statistic index, own or own + previous; 76 is the primal pool
    // size whatever the slot holds.
    int64_t GetCounter(int32_t index, bool total) const;
    void SetRestartDepth(int32_t depth) { restartDepth_ = depth; }
    int32_t GetRestartDepth() const { return restartDepth_; }
    // What the last restart model took out of the presolved problem: the
    // columns the run fixed and the rows left with no unfixed column. A
    // restarted child holds its parent's and hands them to its branch and
    // cut, where a node callback can read them.
    int64_t GetRestartFixedColumns() const { return restartFixedColumns_; }
    int64_t GetRestartRemovedRows() const { return restartRemovedRows_; }
    void SetRestartReductions(int64_t fixedColumns, int64_t removedRows) {
        restartFixedColumns_ = fixedColumns;
        restartRemovedRows_ = removedRows;
    }
    MipStatistics& GetStatistics() { return stats_; }

    // The steps of Optimize, open to the restart and to tests.
    // Whether the debug solution keeps every bound of the problem
    // (VnlRetPosBug without one or for one of another size).
    bool CheckDebugSolution();
    // Whether value v of entry index (a row below rows, else a column) keeps
    // the bounds (key, lower, upper) within 1e-6; a violation is logged.
    bool CheckDebugBound(int32_t index, uint8_t key, double lower, double upper);
    // Moves the hot-start solutions that violate the presolved problem from
    // the presolve's primal pool to the infeasible pool (origin 19), after
    // repairing their statuses and setting their objectives.
    void CheckHotstartPrimal(InternPresolve& presolve, MipSolutionPool& infeasiblePool);
    // Drops the stored dual solutions and Farkas rays that are not dual
    // feasible for the presolved problem, after setting their objectives.
    void CheckHotstartDual(InternPresolve& presolve);
    // The restart: the reduced model from branch and cut's global bounds,
    // root cuts and an objective cut-off row, with the run's solutions
    // extended to it; then its solve by a child Mip whose solutions, tables
    // and statistics come back into the presolved problem.
    void BuildRestartModel(BranchCut& branchCut);
    void countRestartReductions(BranchCut& branchCut, const Matrix& matrix);
    void SolveRestart();
    void PushStatistics(BranchCut& branchCut);
    void CollectStatistics(BranchCut& branchCut);
    // Adds a nested solve's statistics into this one and exports them. A
    // restart child merging its parent (whose restart depth is below its
    // own) takes the parent's totals as its previous statistics instead, so
    // that merging the child back counts everything once.
    void MergeStatistics(Mip& other);
    // The seconds of a MIP time item (MIP time, branch-and-cut time, the
    // activity times), own or with the previous runs (VnlRetPosBug for any
    // other item).
    double GetTimeInfo(int32_t item, bool total) const;
    void ExportInfo();

private:
    struct RestartRows;
    struct RestartRowsDeleter {
        void operator()(RestartRows* p) const;
    };
    void checkOwnCopy() const;
    void logDebug(int32_t line, const char* text);
    void logMipEvent(int32_t where);
    void optimize();

    Env env_;
    int32_t returnCode_ = 0;
    int32_t rows_;
    int32_t cols_;
    int32_t subMipLevel_;
    PrmIntTable prmInt_;
    PrmDbTable prmDb_;
    RowColData rowData_;
    RowColData colData_;
    double objConstant_;
    double objFactor_ = 1.0;
    Matrix matrix_;
    Matrix matrixT_;
    FlagHistory<30> history_;
    int32_t numSosSets_;
    MemVector<int32_t>* sosValues_;
    Matrix* sosMatrix_;
    MipSolution* solution_;
    MipSolutionPool* primalPool_;
    MipSolutionPool* dualPool_;
    MipSolutionPool* farkasPool_;
    InfoIntTable* infoInt_;
    InfoDbTable* infoDb_;
    PseudoCost pseudoCost_;
    Inference inference_;
    BranchLog branchLog_;
    Logics logics_;
    MipCallback callback_;
    void* callbackData_;
    void* callbackOwner_;
    MipStatistics stats_;
    int32_t restartDepth_ = 0;
    int64_t restartFixedColumns_ = 0;
    int64_t restartRemovedRows_ = 0;
    std::unique_ptr<MipModel> restartModel_;
    std::unique_ptr<RestartRows, RestartRowsDeleter> restartRows_;
    std::unique_ptr<MipSolutionPool> restartPools_[3];
    std::unique_ptr<MipSolution> restartDebug_;
    MipSolution* restartSavedDebug_ = nullptr;
    bool restartDebugSwapped_ = false;
    MipSolution* debugSolution_;
    MipSolution* savedDebugSolution_;
    InternPresolve* currentPresolve_ = nullptr;
};

}  // namespace mipsolver
