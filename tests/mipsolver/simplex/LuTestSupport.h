#pragma once

// Shared by the tests of the basis factor: an environment with sized pools, a
// column-wise matrix built from column lists, random sparse problems, a dense
// basis for the reference solves (LAPACK's dgetrf/dgetrs) and checks that the pooled
// work arrays come back clean.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "ProblemFill.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/MipModel.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"
#include "vector/SparseVector.h"

extern "C" void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
extern "C" void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
                        const int* ipiv, double* b, const int* ldb, int* info, size_t transLength);

namespace mipsolver::test {

// An environment whose pools fit a problem of rows x columns, and the
// column-wise matrix of the problem.
struct LuWorld {
    LuWorld(int32_t rows, const std::vector<Column>& columns) : env(&root), matrix(&env, MemModuleMatrix) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(rows, columns.size(), rows + columns.size());
        AppendColumns(matrix, rows, columns);
    }

    RootEnv root;
    Env env;
    Matrix matrix;
};

// The columns of a model's constraint matrix (read from its row-wise copy).
inline std::vector<Column> ModelColumns(MipModel& model) {
    const Matrix& rows = model.GetRowMatrix();
    std::vector<Column> columns(static_cast<size_t>(model.NumColumns()));
    for (int32_t i = 0; i < rows.GetNumVectors(); ++i) {
        const int64_t s = rows.GetBegins()[i];
        for (int32_t e = 0; e < rows.GetLengths()[i]; ++e)
            if (rows.GetValues()[s + e] != 0.0) columns[rows.GetIndices()[s + e]].emplace_back(i, rows.GetValues()[s + e]);
    }
    return columns;
}

// Random sparse columns: every column has 1 to maxPerColumn entries in
// distinct rows, values uniform in +-[0.5, 4] (a few far larger or smaller
// when wide is set).
inline std::vector<Column> RandomColumns(int32_t rows, int32_t columns, int32_t maxPerColumn, std::mt19937& rng,
                                         bool wide = false) {
    std::vector<Column> result(static_cast<size_t>(columns));
    std::uniform_int_distribution<int32_t> row(0, rows - 1);
    std::uniform_int_distribution<int32_t> count(1, maxPerColumn);
    std::uniform_real_distribution<double> magnitude(0.5, 4.0);
    std::uniform_int_distribution<int32_t> coin(0, 1);
    std::uniform_int_distribution<int32_t> scale(-3, 3);
    for (Column& c : result) {
        const int32_t k = count(rng);
        std::vector<int32_t> used;
        while (static_cast<int32_t>(used.size()) < k) {
            const int32_t i = row(rng);
            bool seen = false;
            for (int32_t u : used) seen = seen || u == i;
            if (seen) continue;
            used.push_back(i);
            double v = magnitude(rng) * (coin(rng) ? 1.0 : -1.0);
            if (wide) v *= std::pow(10.0, scale(rng));
            c.emplace_back(i, v);
        }
    }
    return result;
}

// A basis head: each position holds, with probability slackShare's
// complement, a distinct random structural column, else its own slack.
inline std::vector<int32_t> RandomHead(int32_t rows, int32_t columns, double structuralShare, std::mt19937& rng) {
    std::vector<int32_t> head(static_cast<size_t>(rows));
    std::vector<int32_t> order(static_cast<size_t>(columns));
    for (int32_t j = 0; j < columns; ++j) order[j] = j;
    std::shuffle(order.begin(), order.end(), rng);
    std::bernoulli_distribution structural(structuralShare);
    size_t next = 0;
    for (int32_t i = 0; i < rows; ++i)
        head[i] = structural(rng) && next < order.size() ? rows + order[next++] : i;
    return head;
}

// The dense basis matrix (column-major, rows x rows) of a head.
inline std::vector<double> DenseBasis(const Matrix& matrix, int32_t rows, const std::vector<int32_t>& head) {
    std::vector<double> b(static_cast<size_t>(rows) * rows, 0.0);
    for (int32_t p = 0; p < rows; ++p) {
        const int32_t v = head[p];
        if (v < rows) {
            b[static_cast<size_t>(p) * rows + v] = -1.0;
            continue;
        }
        const int32_t j = v - rows;
        const int64_t s = matrix.GetBegins()[j];
        for (int32_t e = 0; e < matrix.GetLengths()[j]; ++e)
            b[static_cast<size_t>(p) * rows + matrix.GetIndices()[s + e]] += matrix.GetValues()[s + e];
    }
    return b;
}

// The dense LU factor (LAPACK's dgetrf) of a basis, for many reference solves
// of B x = rhs or B^T x = rhs (dgetrs) at the price of one factorisation.
class DenseFactor {
public:
    DenseFactor(std::vector<double> b, int32_t n) : lu_(std::move(b)), pivots_(static_cast<size_t>(n)), n_(n) {
        int info = 0;
        dgetrf_(&n_, &n_, lu_.data(), &n_, pivots_.data(), &info);
        sound_ = info == 0;
    }
    bool IsSound() const { return sound_; }
    void Solve(bool transpose, std::vector<double>& rhs) const {
        const int one = 1;
        int info = 0;
        dgetrs_(transpose ? "T" : "N", &n_, &one, lu_.data(), &n_, pivots_.data(), rhs.data(), &n_, &info, 1);
    }

private:
    std::vector<double> lu_;
    std::vector<int> pivots_;
    int n_;
    bool sound_ = false;
};

// Solves B x = rhs (or B^T x = rhs) densely; false when singular.
inline bool DenseSolve(std::vector<double> b, int32_t n, bool transpose, std::vector<double>& rhs) {
    DenseFactor factor(std::move(b), n);
    if (!factor.IsSound()) return false;
    factor.Solve(transpose, rhs);
    return true;
}

// Factorises the head, replacing the columns of a singular basis by the
// slacks of their deficient rows until it factorises; returns the number of
// repairs.
inline int32_t FactorWithRepair(Lu& lu, std::vector<int32_t>& head) {
    int32_t repairs = 0;
    while (lu.Factor(head.data(), false) == 1) {
        for (int32_t d = 0; d < lu.GetDeficientCount(); ++d)
            head[lu.GetDeficientPairs()[d].position] = lu.GetDeficientPairs()[d].row;
        ++repairs;
    }
    return repairs;
}

// The largest |a - b| over dense vectors relative to max(1, largest |b|):
// both solves of an ill-conditioned basis err by the same norm-wise amount,
// not entry by entry.
inline double MaxRelativeError(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0.0;
    double scale = 1.0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
        scale = std::max(scale, std::fabs(b[i]));
    }
    return worst / scale;
}

// A sparse vector of the environment's row pools as a dense vector of n.
inline std::vector<double> ToDense(const SparseVector<double>& v, int32_t n) {
    std::vector<double> d(static_cast<size_t>(n), 0.0);
    for (int32_t p = 0; p < v.Nnz(); ++p) d[v.Items()[p].index] += v.Items()[p].value;
    return d;
}

// The column of variable v of the basis head: the slack of row v below n (a
// -1 in row v), else structural column v - n.
inline void LoadVariable(const Matrix& matrix, int32_t n, int32_t v, SparseVector<double>& column) {
    column.Clear();
    if (v < n) {
        column.Set(v, -1.0);
        return;
    }
    const int64_t s = matrix.GetBegins()[v - n];
    for (int32_t e = 0; e < matrix.GetLengths()[v - n]; ++e)
        column.Set(matrix.GetIndices()[s + e], matrix.GetValues()[s + e]);
}

// Whether the zero-filled pool blocks of the row category read zero: the
// blocks a solve takes are the first ones handed out again.
inline bool RowZeroPoolsClean(Env& env, int32_t n) {
    constexpr int kBlocks = 8;
    std::vector<std::unique_ptr<SmartPtrZero<double>>> doubles;
    std::vector<std::unique_ptr<SmartPtrZero<int32_t>>> ints;
    bool clean = true;
    for (int b = 0; b < kBlocks; ++b) {
        doubles.push_back(std::make_unique<SmartPtrZero<double>>(env, PoolRows, "test", 0));
        ints.push_back(std::make_unique<SmartPtrZero<int32_t>>(env, PoolRows, "test", 0));
        for (int32_t i = 0; i < n; ++i) clean = clean && (*doubles.back())[i] == 0.0 && (*ints.back())[i] == 0;
    }
    return clean;
}

}  // namespace mipsolver::test
