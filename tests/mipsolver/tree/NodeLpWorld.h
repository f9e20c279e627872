#pragma once

// A linear program as branch and cut hands it to NodeLpSolver: the problem
// parts of LpSolveWorld (environment, both matrix orientations, row and
// column stores, tables, run history, factor, solution) and one wrapper per
// solve over them. Built from a loaded netlib or MIPLIB model. Used by the
// node LP tests and bench/NodeLpBench, so it needs nothing of GoogleTest.

#include <cstdint>
#include <memory>
#include <string>

#include "../simplex/LpSolveWorld.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "tree/NodeLpSolver.h"
#include "vector/SparseVector.h"

namespace mipsolver::test {

struct NodeLpWorld {
    // The second matrix becomes the transpose held column-major, the form
    // the LP transform dualises in place.
    explicit NodeLpWorld(MipModel& model, const SystemHeap& heap = CHeap())
        : data(LpDataOf(model)), lp(data.m, data.columns, data.rowData, data.colData, heap) {
        // The node LP keeps the column types (the store's elements do not
        // carry them).
        const uint8_t* types = model.GetColumnData().GetTypes();
        for (int32_t j = 0; j < Cols(); ++j) lp.cols.SetType(j, types[j]);
        lp.rowMatrix.SyncCacheSize();
        lp.rowMatrix.MakeTranspose(lp.matrix, true);
        // The world's own simplex gives its pooled arrays back: the dual may
        // need the pools resized.
        lp.simplex->FreeWorkArrays();
        lp.rowView.Release();
        lp.colView.Release();
    }

    // One solve through a fresh wrapper: cold while the solution is
    // undefined, hot after; the wrapper's result code.
    int32_t Solve() {
        NodeLpSolver solver(&lp.env, Rows(), Cols(), &lp.prmInt, &lp.prmDb, &lp.rows, &lp.cols, 0.0, &lp.matrix,
                            &lp.rowMatrix, &lp.history, &lp.lu, &lp.solution, &lp.infoInt, &lp.infoDb, nullptr,
                            nullptr);
        if (changeMarks) solver.AttachChangeLogs(changeMarks, changeLower, changeUpper);
        solver.SetResultFlag1(flags[0]);
        solver.SetResultFlag2(flags[1]);
        solver.SetResultFlag3(flags[2]);
        solver.Solve();
        flags[0] = solver.GetResultFlag1();
        flags[1] = solver.GetResultFlag2();
        flags[2] = solver.GetResultFlag3();
        changeCount = solver.GetChangeCount();
        return solver.GetResultCode();
    }

    int32_t Rows() const { return data.m; }
    int32_t Cols() const { return static_cast<int32_t>(data.columns.size()); }
    double Objective() const { return lp.Objective(); }
    int64_t Iterations() const { return lp.infoInt.entries[VnlInfoIntSimIter].value; }
    int32_t Status() const { return lp.Status(); }
    double Value(int32_t j) const { return lp.solution.GetXxConst()[j]; }

    LpData data;
    LpSolveWorld lp;
    uint8_t flags[3] = {0, 0, 0};
    // Change logs handed to the wrapper when set, and its change count.
    SparseVector<char>* changeMarks = nullptr;
    SparseVector<double>* changeLower = nullptr;
    SparseVector<double>* changeUpper = nullptr;
    int32_t changeCount = 0;
};

// The bounds of one column, to put back after a trial change.
struct SavedBounds {
    uint8_t key;
    double lower, upper;
};

inline SavedBounds SaveBounds(const RowColData& cols, int32_t j) {
    return {cols.GetBoundKeys()[j], cols.GetLowerBounds()[j], cols.GetUpperBounds()[j]};
}

inline void RestoreBounds(RowColData& cols, int32_t j, const SavedBounds& b) {
    cols.SetBoundKey(j, b.key);
    cols.SetLowerBound(j, b.lower);
    cols.SetUpperBound(j, b.upper);
}

// The branching change of a column at value x: its upper bound to floor(x)
// (down) or its lower bound to ceil(x) (up).
inline void Branch(RowColData& cols, int32_t j, double x, bool down) {
    if (down)
        cols.TightenUpperBound(j, std::floor(x), true, 1e-9, 1e-9);
    else
        cols.TightenLowerBound(j, std::ceil(x), true, 1e-9, 1e-9);
}

}  // namespace mipsolver::test
