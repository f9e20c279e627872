#pragma once

#include <cstdint>

#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "simplex/FlagHistory.h"
#include "simplex/RunRecord.h"

namespace mipsolver {

class Env;
class Lu;
class Matrix;
class MipSolution;
class RowColData;
template <class T>
class SparseVector;

// Solves one linear program with the dual simplex for branch and cut: the
// node LP of a tree worker and the root re-solve of the driver. Around
// caller-owned problem data (used in place) it dualises and scales through
// the LP transform, runs the simplex with numeric restarts, undoes the
// transform, and solves once more on the untransformed problem when the
// transform says the answer needs cleaning. A defined solution is a hot start.
// One wrapper per attempt: a caller retrying with other simplex parameters
// builds a new one. One thread.
class NodeLpSolver {
public:
    NodeLpSolver(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb, RowColData* rowData,
                 RowColData* colData, double objConstant, Matrix* colMatrix, Matrix* rowMatrix,
                 FlagHistory<SimCmdEnd>* history, Lu* lu, MipSolution* solution, InfoIntTable* infoInt,
                 InfoDbTable* infoDb, MipCallback callback, void* callbackData, void* callbackUser = nullptr);
    NodeLpSolver(const NodeLpSolver&) = delete;
    NodeLpSolver& operator=(const NodeLpSolver&) = delete;

    void SetObjectiveFactor(double factor) { objFactor_ = factor; }
    void SetRandomScaling(bool on) { randomScaling_ = on; }
    // The simplex's validity flags (basic values, duals, factor): seeded from
    // the caller's previous solve, read back after this one.
    void SetResultFlag1(uint8_t v) { flags_[0] = v; }
    void SetResultFlag2(uint8_t v) { flags_[1] = v; }
    void SetResultFlag3(uint8_t v) { flags_[2] = v; }
    uint8_t GetResultFlag1() const { return flags_[0]; }
    uint8_t GetResultFlag2() const { return flags_[1]; }
    uint8_t GetResultFlag3() const { return flags_[2]; }
    // Vectors that receive the simplex's changed-column marks and new bounds
    // after a run that was not dualised; all three or none.
    void AttachChangeLogs(SparseVector<char>* marks, SparseVector<double>* lower, SparseVector<double>* upper) {
        changeMarks_ = marks;
        changeLower_ = lower;
        changeUpper_ = upper;
    }
    int32_t GetChangeCount() const { return changeCount_; }

    // The solve; errors are Exc. A simplex run that ends with a return code
    // leaves it in GetResultCode with the flags cleared.
    void Solve();
    int32_t GetResultCode() const { return resultCode_; }

private:
    void resetFlags() { flags_[0] = flags_[1] = flags_[2] = 0; }

    Env* env_;
    int32_t resultCode_ = 0;
    int32_t rows_;
    int32_t cols_;
    PrmIntTable* prmInt_;
    PrmDbTable* prmDb_;
    RowColData* rowData_;
    RowColData* colData_;
    double objConstant_;
    double objFactor_ = 1.0;
    bool randomScaling_ = false;
    Matrix* colMatrix_;
    Matrix* rowMatrix_;
    FlagHistory<SimCmdEnd>* history_;
    Lu* lu_;
    MipSolution* solution_;
    InfoIntTable* infoInt_;
    InfoDbTable* infoDb_;
    uint8_t flags_[3] = {0, 0, 0};
    int32_t changeCount_ = 0;
    SparseVector<char>* changeMarks_ = nullptr;
    SparseVector<double>* changeLower_ = nullptr;
    SparseVector<double>* changeUpper_ = nullptr;
    MipCallback callback_;
    void* callbackData_;
    void* callbackUser_;
};

}  // namespace mipsolver
