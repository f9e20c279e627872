#pragma once

// A linear program ready for Simplex<double>::Optimize: an environment with
// sized pools, the constraint matrix by columns and by rows, row and column
// data with their views, parameter and information tables, run history,
// factor and a slack-basis solution, and the simplex object over them. Built
// from column lists with per-row and per-column data, or from a loaded
// model. Used by the dual simplex solve tests and bench/DualSimplexBench, so
// it needs nothing of GoogleTest.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ProblemFill.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "rowcol/FakeRowCol.h"
#include "rowcol/RowColData.h"
#include "rowcol/RowColElem.h"
#include "simplex/FlagHistory.h"
#include "simplex/Simplex.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {

struct LpSolveWorld {

    // The environment takes its memory from heap (a test may count the
    // requests).
    LpSolveWorld(int32_t m, const std::vector<Column>& columns, const std::vector<RowColElem>& rowData,
                 const std::vector<RowColElem>& colData, const SystemHeap& heap = CHeap())
        : env(&root, heap), matrix(prepare(env, m, static_cast<int32_t>(columns.size()), log), MemModuleMatrix),
          rowMatrix(fillMatrix(matrix, m, columns)), rows(&env), cols(&env), rowView(&rows, PoolRows),
          colView(&cols, PoolColumns), lu(&env, &matrix), solution(&env) {
        const auto n = static_cast<int32_t>(columns.size());
        rowMatrix.SyncCacheSize();
        rowMatrix.SwitchOrientation();
        FillRowColData(rows, rowData);
        FillRowColData(cols, colData);
        prmInt.SetDefaults();
        prmDb.SetDefaults();
        infoInt.Init();
        infoDb.Init();
        solution.AddRows(m);
        solution.AddColumns(n);
        solution.SetSlackBasis(rows, cols);
        lu.Reset(m);
        build();
    }

    ~LpSolveWorld() {
        simplex->FreeWorkArrays();
        rowView.Release();
        colView.Release();
    }

    // A new simplex object over the world (after parameter changes); the
    // solution, factor and history stay.
    void build() {
        if (simplex) simplex->FreeWorkArrays();
        simplex = std::make_unique<Simplex<double>>(&env, &env, matrix.GetNumRows(), matrix.GetNumCols(), &prmInt,
                                                    &prmDb, &rowView, &colView, 0.0, &matrix, &rowMatrix, &history,
                                                    &lu, &solution, &infoInt, &infoDb, nullptr, callback,
                                                    callbackData, nullptr, false, false);
        simplex->SetSourceData(&rows, &cols);
    }

    // Builds a fresh simplex object and optimizes; the return code.
    int32_t Optimize() {
        build();
        simplex->Optimize();
        return simplex->GetRetCode();
    }

    double Objective() const { return infoDb.entries[VnlInfoDbPrimObj].value; }
    int64_t Iterations() const { return infoInt.entries[VnlInfoIntSimDualIter].value; }
    int32_t Status() const { return solution.GetStatus(); }

    static Env* prepare(Env& env, int32_t m, int32_t n, std::string& log) {
        env.SetConsoleOutput(false);
        env.SetLogLevel(4);
        env.SetUtf8LogCallback(
            [](int32_t, const char* text, void* data) { *static_cast<std::string*>(data) += text; }, &log);
        env.GetMemory()->Resize(m, n, m + n);
        return &env;
    }
    static const Matrix& fillMatrix(Matrix& matrix, int32_t m, const std::vector<Column>& columns) {
        AppendColumns(matrix, m, columns);
        return matrix;
    }

    std::string log;
    RootEnv root;
    Env env;
    Matrix matrix;
    Matrix rowMatrix;
    RowColData rows;
    RowColData cols;
    FakeRowCol rowView;
    FakeRowCol colView;
    PrmIntTable prmInt;
    PrmDbTable prmDb;
    InfoIntTable infoInt;
    InfoDbTable infoDb;
    FlagHistory<SimCmdEnd> history;
    Lu lu;
    MipSolution solution;
    MipCallback callback = nullptr;
    void* callbackData = nullptr;
    std::unique_ptr<Simplex<double>> simplex;
};

// The columns and the row and column data of a loaded model.
struct LpData {
    int32_t m = 0;
    std::vector<Column> columns;
    std::vector<RowColElem> rowData;
    std::vector<RowColElem> colData;
};

inline LpData LpDataOf(MipModel& model) {
    LpData lp;
    lp.m = model.NumRows();
    lp.columns.resize(static_cast<size_t>(model.NumColumns()));
    const Matrix& byRow = model.GetRowMatrix();
    for (int32_t i = 0; i < byRow.GetNumVectors(); ++i)
        for (int64_t e = byRow.GetBegins()[i]; e < byRow.GetBegins()[i] + byRow.GetLengths()[i]; ++e)
            if (byRow.GetValues()[e] != 0.0) lp.columns[byRow.GetIndices()[e]].emplace_back(i, byRow.GetValues()[e]);
    const RowColElem* r = model.GetRowData().GetElems();
    const RowColElem* c = model.GetColumnData().GetElems();
    lp.rowData.assign(r, r + model.NumRows());
    lp.colData.assign(c, c + model.NumColumns());
    return lp;
}

}  // namespace mipsolver::test
