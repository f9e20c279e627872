// A MIP with special ordered sets, reformulated into rows and binaries,
// written out and solved by CBC to the optimum found by enumeration; the
// undo gives back the problem as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "PeerSolvers.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"
#include "transform/MipReformulator.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

struct Column {
    uint8_t type, key;
    double lower, upper, cost;
    int lo, hi;  // the integer range the rows and bounds leave, for enumeration
};

struct Row {
    uint8_t key;
    double lower, upper;
    std::vector<double> coefficients;  // one per column
};

// Integer columns of every kind a set member can have: ranged across 0,
// non-negative without upper bound (bounded by a row), binary, fixed at 0,
// free (bounded by a ranged row), and one column outside the sets.
const std::vector<Column> kColumns = {
    {VnlVarTypeInt, VnlBndRa, -2.0, 3.0, -2.0, -2, 3},  // x0
    {VnlVarTypeInt, VnlBndLo, 0.0, 0.0, -3.0, 0, 4},    // x1: x1 <= 4 by row 0
    {VnlVarTypeBin, VnlBndRa, 0.0, 1.0, -1.0, 0, 1},    // x2
    {VnlVarTypeInt, VnlBndRa, -3.0, 2.0, 2.0, -3, 2},   // x3
    {VnlVarTypeInt, VnlBndFx, 0.0, 0.0, -1.0, 0, 0},    // x4
    {VnlVarTypeInt, VnlBndRa, 0.0, 3.0, -1.0, 0, 3},    // x5: in no set
    {VnlVarTypeInt, VnlBndFr, 0.0, 0.0, 1.5, -2, 2},    // x6: -2 <= x6 <= 2 by row 1
    {VnlVarTypeBin, VnlBndRa, 0.0, 1.0, -1.0, 0, 1},    // x7
};

const std::vector<Row> kRows = {
    {VnlBndUp, -kInf, 4.0, {0, 1, 0, 0, 0, 0, 0, 0}},
    {VnlBndRa, -2.0, 2.0, {0, 0, 0, 0, 0, 0, 1, 0}},
    {VnlBndUp, -kInf, 7.0, {1, 1, 0, -1, 0, 1, 0.5, 0}},
    {VnlBndLo, -1.0, kInf, {0, 0, 1, 1, 0, 0, 1, 1}},
};

// Each set: its members (column, weight); at most one member is nonzero.
const std::vector<std::vector<std::pair<int32_t, double>>> kSets = {
    {{0, 1.0}, {1, 2.0}, {2, 3.0}},
    {{1, 1.0}, {3, 2.0}, {4, 3.0}, {6, 4.0}, {7, 5.0}},
};

// The optimum over every integer point in the ranges that meets the rows and
// has at most one nonzero member per set.
double enumeratedOptimum() {
    const size_t n = kColumns.size();
    std::vector<int> x(n);
    for (size_t j = 0; j < n; ++j) x[j] = kColumns[j].lo;
    double best = std::numeric_limits<double>::infinity();
    for (;;) {
        bool feasible = true;
        for (const Row& row : kRows) {
            double activity = 0;
            for (size_t j = 0; j < n; ++j) activity += row.coefficients[j] * x[j];
            feasible = feasible && activity >= row.lower - 1e-9 && activity <= row.upper + 1e-9;
        }
        for (const auto& set : kSets) {
            int nonzero = 0;
            for (const auto& [j, w] : set) nonzero += x[j] != 0;
            feasible = feasible && nonzero <= 1;
        }
        if (feasible) {
            double cost = 0;
            for (size_t j = 0; j < n; ++j) cost += kColumns[j].cost * x[j];
            best = std::min(best, cost);
        }
        size_t j = 0;
        while (j < n && x[j] == kColumns[j].hi) x[j] = kColumns[j].lo, ++j;
        if (j == n) return best;
        ++x[j];
    }
}

std::vector<double> dense(const Matrix& m) {
    std::vector<double> d;
    for (int32_t i = 0; i < m.GetNumRows(); ++i)
        for (int32_t j = 0; j < m.GetNumCols(); ++j) d.push_back(m.GetCoefficient(i, j));
    return d;
}

// Every array of the row or column data that the reformulation may touch.
std::vector<double> contents(const RowColData& data) {
    std::vector<double> all;
    const auto n = static_cast<size_t>(data.GetCount());
    all.insert(all.end(), data.GetTypes(), data.GetTypes() + n);
    all.insert(all.end(), data.GetBoundKeys(), data.GetBoundKeys() + n);
    all.insert(all.end(), data.GetLowerBounds(), data.GetLowerBounds() + n);
    all.insert(all.end(), data.GetUpperBounds(), data.GetUpperBounds() + n);
    all.insert(all.end(), data.GetCosts(), data.GetCosts() + n);
    all.insert(all.end(), data.GetBranchWeights(), data.GetBranchWeights() + n);
    return all;
}

TEST(MipReformulatorInteropTest, SetsReformulatedAndSolvedByCbcThenUndone) {
    if (!PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    const auto n = static_cast<int32_t>(kColumns.size());
    const auto m = static_cast<int32_t>(kRows.size());
    RootEnv root;
    Env env{nullptr};
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    intPrm.SetDefaults();
    dblPrm.SetDefaults();
    intPrm.Entry(VnlPrmIntLpWritePrecision).value = 16;
    RowColData rows{&env}, cols{&env};
    rows.Append(m);
    for (int32_t i = 0; i < m; ++i) {
        rows.SetBoundKey(i, kRows[i].key);
        rows.SetLowerBound(i, kRows[i].lower);
        rows.SetUpperBound(i, kRows[i].upper);
        rows.SetBranchWeight(i, 1.0 + i);
    }
    cols.Append(n);
    Matrix matrix{&env, MemModuleMatrix}, matrixT{&env, MemModuleMatrix}, sos{&env, MemModuleMatrix};
    matrix.AddRows(m);
    for (int32_t j = 0; j < n; ++j) {
        const Column& c = kColumns[j];
        cols.SetType(j, c.type);
        cols.SetBoundKey(j, c.key);
        cols.SetLowerBound(j, c.key == VnlBndFr || c.key == VnlBndUp ? -kInf : c.lower);
        cols.SetUpperBound(j, c.key == VnlBndFr || c.key == VnlBndLo ? kInf : c.upper);
        cols.SetCost(j, c.cost);
        cols.SetBranchWeight(j, 2.0 + j);
        std::vector<int32_t> idx;
        std::vector<double> val;
        for (int32_t i = 0; i < m; ++i)
            if (kRows[i].coefficients[j] != 0) idx.push_back(i), val.push_back(kRows[i].coefficients[j]);
        matrix.AppendColumn(static_cast<int32_t>(idx.size()), idx.data(), val.data(), false);
    }
    matrixT.MakeTranspose(matrix, true);
    sos.AddColumns(n);
    for (const auto& set : kSets) {
        std::vector<int32_t> idx;
        std::vector<double> val;
        for (const auto& [j, w] : set) idx.push_back(j), val.push_back(w);
        sos.AppendRow(static_cast<int32_t>(idx.size()), idx.data(), val.data(), false);
    }
    sos.MakeColumnMajor();
    MipSolution solution{&env};
    solution.AddRows(m);
    solution.AddColumns(n);
    MipSolutionPool pool{&env};
    pool.Insert(solution, rows, cols, 0.0, nullptr, 0, 0, false);

    const std::vector<double> matrixBefore = dense(matrix), transposeBefore = dense(matrixT), sosBefore = dense(sos);
    const std::vector<double> rowsBefore = contents(rows), colsBefore = contents(cols);

    MipReformulator reformulator(&env, m, n, &intPrm, &dblPrm, &rows, &cols, 0.0, &matrix, &matrixT,
                                 static_cast<int32_t>(kSets.size()), &sos, &solution, &pool, nullptr, nullptr,
                                 nullptr);
    reformulator.Run();
    ASSERT_GT(reformulator.GetNumCols(), n);
    {
        MipModel written(&root, env, reformulator.GetNumRows(), reformulator.GetNumCols(),
                         *reformulator.GetRowData(), *reformulator.GetColData(), reformulator.GetObjConstant(),
                         *reformulator.GetMatrix(), intPrm, dblPrm);
        const std::string path =
            ::testing::TempDir() + "mipreformulator-" + std::to_string(getpid()) + "-sets.lp";
        written.WriteProblem(path.c_str());
        const PeerResult cbc = RunCbc(path);
        std::remove(path.c_str());
        ASSERT_TRUE(cbc.optimal) << cbc.output;
        EXPECT_NEAR(cbc.objective, enumeratedOptimum(), 1e-6) << cbc.output;
    }

    reformulator.Undo();
    EXPECT_EQ(reformulator.GetNumRows(), m);
    EXPECT_EQ(reformulator.GetNumCols(), n);
    EXPECT_EQ(dense(matrix), matrixBefore);
    EXPECT_EQ(dense(matrixT), transposeBefore);
    EXPECT_EQ(dense(sos), sosBefore);
    EXPECT_EQ(contents(rows), rowsBefore);
    EXPECT_EQ(contents(cols), colsBefore);
    EXPECT_EQ(solution.GetNumRows(), m);
    EXPECT_EQ(solution.GetNumCols(), n);
    EXPECT_EQ(pool.GetSolution(0)->GetNumRows(), m);
    EXPECT_EQ(pool.GetSolution(0)->GetNumCols(), n);
}

}  // namespace
}  // namespace mipsolver::test
