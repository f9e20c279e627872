#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "memmanager/MemStl.h"
#include "model/PrmTables.h"

namespace mipsolver {

class Env;
class InternPresolve;
class Matrix;
class MipSolution;
class MipSolutionPool;
class PresolveAction;
class RowColData;

// The postsolve stack of the presolve engine: reduction records, newest last.
using PresolveActionStack = MemVector<PresolveAction*>;

// What a reduction record's postsolve step works on: the engine's problem
// being rebuilt, its solution and pools, its stack and its tolerances. The
// context owns nothing; steps change what the members point to, never the
// members. Every pointer is set except the pools, which may be null.
struct PostsolveContext {
    PostsolveContext(Env* env, InternPresolve* presolve, int32_t* numRows, int32_t* numCols, int32_t* numBinaries,
                     int32_t* numIntegers, PrmIntTable* intParams, PrmDbTable* dblParams, RowColData* rowData,
                     RowColData* colData, double* objConstant, MipSolution* solution, Matrix* colMatrix,
                     Matrix* rowMatrix, InfoIntTable* intInfo, InfoDbTable* dblInfo, MipSolutionPool* pool1,
                     MipSolutionPool* pool2, MipSolutionPool* pool3, PresolveActionStack* actionStack,
                     double tolPrimal, double tolDual, double tolInt, double tolPrimal2, double tolZero,
                     double tolCoarse)
        : env(env),
          presolve(presolve),
          numRows(numRows),
          numCols(numCols),
          numBinaries(numBinaries),
          numIntegers(numIntegers),
          intParams(intParams),
          dblParams(dblParams),
          rowData(rowData),
          colData(colData),
          objConstant(objConstant),
          solution(solution),
          colMatrix(colMatrix),
          rowMatrix(rowMatrix),
          intInfo(intInfo),
          dblInfo(dblInfo),
          pool1(pool1),
          pool2(pool2),
          pool3(pool3),
          actionStack(actionStack),
          tolPrimal(tolPrimal),
          tolDual(tolDual),
          tolInt(tolInt),
          tolPrimal2(tolPrimal2),
          tolZero(tolZero),
          tolCoarse(tolCoarse) {}

    Env* env;
    InternPresolve* presolve;
    int32_t* numRows;
    int32_t* numCols;
    int32_t* numBinaries;
    int32_t* numIntegers;
    PrmIntTable* intParams;
    PrmDbTable* dblParams;
    RowColData* rowData;
    RowColData* colData;
    double* objConstant;
    MipSolution* solution;
    Matrix* colMatrix;
    Matrix* rowMatrix;
    InfoIntTable* intInfo;
    InfoDbTable* dblInfo;
    MipSolutionPool* pool1;
    MipSolutionPool* pool2;
    MipSolutionPool* pool3;
    PresolveActionStack* actionStack;
    double tolPrimal;
    double tolDual;
    double tolInt;
    double tolPrimal2;
    double tolZero;
    double tolCoarse;
};

// One coefficient change of the coefficient-tightening reduction, with its
// position among the reduction's changes.
struct TightCoeffChange {
    int32_t index;
    int32_t row;
    int32_t col;
    double oldValue;
    double newValue;
    double rowLower;
    double rowUpper;
};

// Strict orderings of the changes: by column, then row, then position; by
// row, then column, then position; by position alone. Keys compare signed.
bool CompareByColumn(const TightCoeffChange& a, const TightCoeffChange& b);
bool CompareByRow(const TightCoeffChange& a, const TightCoeffChange& b);
// Reads only the leading 32-bit integer of each operand, so that any record
// beginning with one sorts by it.
template <class T>
bool CompareByIndex(const T& a, const T& b) {
    static_assert(sizeof(T) >= sizeof(int32_t) && std::is_trivially_copyable_v<T>);
    int32_t ka;
    int32_t kb;
    std::memcpy(&ka, &a, sizeof ka);
    std::memcpy(&kb, &b, sizeof kb);
    return ka < kb;
}

}  // namespace mipsolver
