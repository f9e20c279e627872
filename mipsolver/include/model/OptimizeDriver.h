#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "simplex/FlagHistory.h"

namespace mipsolver {

class Env;
class Lu;
class Matrix;
class MipSolution;
class MipSolutionPool;
class PresolveScratch;
class RowColData;

// What one optimizer run reads of a model: borrowed references to every part
// it needs plus the run's return code and sub-MIP level. The model builds one
// per run on its stack; the record owns nothing. The LP and MIP drivers are
// its operations and reach the model only through these fields.
// What the simplex and the MIP solve hand the caller's callback as its data.
struct OptimizeCallbackContext {
    InfoIntTable* infoInt = nullptr;
    InfoDbTable* infoDb = nullptr;
    Env* env = nullptr;
};

struct OptimizeDriver {
    OptimizeDriver(Env* env, int32_t numRows, int32_t numColumns, PrmIntTable* intParams, PrmDbTable* dblParams,
                   RowColData* rowData, RowColData* columnData, double objConstant, Matrix* matrix,
                   Matrix* transposeMatrix, int32_t numSosSets, MemVector<int32_t>* sosValues, Matrix* sosMatrix,
                   FlagHistory<33>* history33, FlagHistory<30>* history30, Lu* lu, MipSolution* solution,
                   MipSolutionPool* primalPool, MipSolutionPool* dualPool, MipSolutionPool* secondDualPool,
                   InfoIntTable* intInfo, InfoDbTable* dblInfo, MipSolution* debugSolution, MipCallback callback,
                   void* callbackUserData)
        : env(env),
          numRows(numRows),
          numColumns(numColumns),
          intParams(intParams),
          dblParams(dblParams),
          rowData(rowData),
          columnData(columnData),
          objConstant(objConstant),
          matrix(matrix),
          transposeMatrix(transposeMatrix),
          numSosSets(numSosSets),
          sosValues(sosValues),
          sosMatrix(sosMatrix),
          history33(history33),
          history30(history30),
          lu(lu),
          solution(solution),
          primalPool(primalPool),
          dualPool(dualPool),
          secondDualPool(secondDualPool),
          intInfo(intInfo),
          dblInfo(dblInfo),
          debugSolution(debugSolution),
          callback(callback),
          callbackUserData(callbackUserData) {}

    void SetSubMipLevel(int32_t level) { subMipLevel = level; }
    int32_t GetReturnCode() const { return returnCode; }

    // The LP driver (presolve, LP transform, dual simplex) and the MIP driver
    // (the MIP solve object): the outcome is in returnCode, the solution, the
    // pools and the information tables. A maximisation is solved as the
    // minimisation of the negated costs; the caller's costs, duals, pools and
    // objective constant come back as they were, also when an error leaves.
    void OptimizeLp();
    void OptimizeMip();
    // Whether every column of the matrix holds exactly one +1 and one -1 (a
    // node-arc incidence matrix); false without columns. Reads numColumns and
    // matrix only.
    bool IsNetwork() const;

    // Stands in for both drivers while set, to exercise the run around them:
    // called with the record, whether the MIP driver was asked for and the
    // user pointer. Null gives the drivers back.
    using Script = void (*)(OptimizeDriver& driver, bool mip, void* user);
    static void SetScript(Script script, void* user);

    Env* env;
    int32_t returnCode = 0;
    int32_t numRows;
    int32_t numColumns;
    PrmIntTable* intParams;
    PrmDbTable* dblParams;
    RowColData* rowData;
    RowColData* columnData;
    // The only datum held by value: a maximisation run negates this copy.
    double objConstant;
    Matrix* matrix;
    Matrix* transposeMatrix;
    int32_t numSosSets;
    MemVector<int32_t>* sosValues;
    Matrix* sosMatrix;
    FlagHistory<33>* history33;
    FlagHistory<30>* history30;
    Lu* lu;
    MipSolution* solution;
    MipSolutionPool* primalPool;
    MipSolutionPool* dualPool;
    MipSolutionPool* secondDualPool;
    InfoIntTable* intInfo;
    InfoDbTable* dblInfo;
    int32_t subMipLevel = 0;
    // Restarts above this solve; the MIP solve logs no start and end lines
    // below the top.
    int32_t restartDepth = 0;
    // Work arrays the LP driver's presolve borrows from the model's earlier
    // solves (null: the presolve makes its own).
    PresolveScratch* presolveScratch = nullptr;
    MipSolution* debugSolution;
    MipCallback callback;
    void* callbackUserData;

private:
    // Start and end of both drivers: log level, information items, start
    // event; end event, optimizer time, log level back.
    void beginRun(bool mip);
    void endRun();
    // Negates the costs, the duals, the objective constant and, for the MIP
    // driver, the pools: a maximisation is solved as a minimisation.
    // Into the minimisation the solvers work in, or (backToUser) back.
    void negateObjective(bool pools, bool backToUser);
    // Runs body between beginRun and endRun, with the objective negated
    // around it for a maximisation.
    template <class Body>
    void runBetween(bool mip, Body&& body);
    // Presolve, transform, simplex, back-transform, postsolve and cleaning.
    void solveLp();
};

}  // namespace mipsolver
