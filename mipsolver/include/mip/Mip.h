#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "simplex/FlagHistory.h"

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
class MipSolutionPool;
class RowColData;

// The MIP solve object of the MIP optimize driver: presolve, root solve,
// branch and cut and postsolve of the solutions happen inside Optimize.
// Branch and cut is not built yet: Optimize solves nothing and reports
// VnlRetUnSupport, so a MIP is solved only as its LP relaxation
// (VnlPrmIntMipSolveAsLP).
class Mip {
public:
    Mip(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb, RowColData* rowData,
        RowColData* colData, double objConstant, Matrix* colMatrix, int32_t numSosSets, MemVector<int32_t>* sosValues,
        Matrix* sosMatrix, FlagHistory<30>* history, MipSolution* solution, MipSolutionPool* primalPool,
        MipSolutionPool* dualPool, MipSolutionPool* secondDualPool, InfoIntTable* infoInt, InfoDbTable* infoDb,
        void* extraTable, MipSolution* debugSolution, MipCallback callback, void* callbackData, void* callbackArg);
    Mip(const Mip&) = delete;
    Mip& operator=(const Mip&) = delete;

    // Models built for sub-MIPs get this level plus 1.
    void SetSubMipLevel(int32_t level) { subMipLevel_ = level; }
    int32_t GetSubMipLevel() const { return subMipLevel_; }
    void Optimize();
    // 0, or the VnlRet code that stopped the solve.
    int32_t GetReturnCode() const { return returnCode_; }

private:
    int32_t subMipLevel_ = 0;
    int32_t returnCode_ = 0;
};

}  // namespace mipsolver
