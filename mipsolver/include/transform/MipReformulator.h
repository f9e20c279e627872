#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "model/PrmTables.h"

namespace mipsolver {

class Env;
class Matrix;
class MipSolution;
class MipSolutionPool;
class RowColData;

// Turns the special ordered sets of a MIP into ordinary rows and binary
// columns, so that branch and cut sees a plain MIP, and takes them away again.
// Every set allows at most one nonzero member: one row bounds the sum of the
// members' indicators by 1, and linking rows tie every non-binary member to
// its indicator column with a big-M coefficient. Works in place on the
// caller's objects, always appending at the end, so the undo is a truncation
// by count. Used by one thread.
class MipReformulator {
public:
    static constexpr const char* kFile = "src/transform/mipreformulator";

    // sosMatrix read row-wise holds one row per set, one column per problem
    // column, the members of set k with their weights in row k; it is never
    // changed. The pools may be null.
    MipReformulator(Env* env, int32_t numRows, int32_t numCols, PrmIntTable* intPrm, PrmDbTable* dblPrm,
                    RowColData* rowData, RowColData* colData, double objConst, Matrix* matrix, Matrix* matrixT,
                    int32_t numSos, const Matrix* sosMatrix, MipSolution* solution, MipSolutionPool* pool1,
                    MipSolutionPool* pool2, MipSolutionPool* pool3, MipSolution* auxSolution);
    MipReformulator(const MipReformulator&) = delete;
    MipReformulator& operator=(const MipReformulator&) = delete;

    // Saves the branch weights, then reformulates.
    void Run();
    // Removes what Run added and writes the saved branch weights back.
    void Undo();

    int32_t GetNumRows() const { return curRows_; }
    int32_t GetNumCols() const { return curCols_; }
    RowColData* GetRowData() const { return curRowData_; }
    RowColData* GetColData() const { return curColData_; }
    double GetObjConstant() const { return curObjConst_; }
    Matrix* GetMatrix() const { return curMatrix_; }
    Matrix* GetSecondMatrix() const { return curMatrixT_; }
    MipSolution* GetSolution() const { return curSolution_; }
    MipSolutionPool* GetPool() const { return curPools_[0]; }
    MipSolutionPool* GetSecondPool() const { return curPools_[1]; }
    MipSolutionPool* GetThirdPool() const { return curPools_[2]; }
    Env* GetEnv() const { return env_; }
    MipSolution* GetAuxSolution() const { return auxSolution_; }

    // Rows (nR) and columns (nC) the reformulation adds.
    void CountAdditions(int32_t& nR, int32_t& nC) const;

private:
    void reformulate();
    void dropAddedRowsCols();
    // Whether member j gets an indicator column: not binary, not fixed at 0.
    bool indicated(int32_t j) const;
    // Whether member j can take a value above (below) 0: it then gets the
    // linking row of that side.
    bool mayBePositive(int32_t j) const;
    bool mayBeNegative(int32_t j) const;
    // Applies op to the working solution and every solution of the pools.
    template <class Op>
    void forEachSolution(Op&& op);
    void checkSizes() const;

    Env* env_;
    int32_t numRows_, numCols_;
    PrmIntTable* intPrm_;
    PrmDbTable* dblPrm_;
    RowColData* rowData_;
    RowColData* colData_;
    double objConst_;
    Matrix* matrix_;
    Matrix* matrixT_;
    int32_t numSos_;
    const Matrix* sosMatrix_;
    MipSolution* solution_;
    MipSolutionPool* pools_[3];
    int32_t curRows_, curCols_;
    RowColData* curRowData_;
    RowColData* curColData_;
    double curObjConst_;
    Matrix* curMatrix_;
    Matrix* curMatrixT_;
    MipSolution* curSolution_;
    MipSolutionPool* curPools_[3];
    MemVector<double> savedRowWeights_;
    MemVector<double> savedColWeights_;
    MemVector<int32_t> addedRows_;
    MemVector<int32_t> addedCols_;
    MipSolution* auxSolution_;
};

}  // namespace mipsolver
