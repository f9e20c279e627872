#pragma once

// A small problem for the Logics store's tests: rows and columns given as
// plain specs, built into the row and column data, the row-wise matrix with
// each row's entries in the order given, and the column-wise matrix; and a
// debug solution from column values.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {

constexpr double kInfinity = 1e30;

struct ColumnSpec {
    uint8_t type;
    uint8_t key;
    double lower;
    double upper;
};

inline ColumnSpec binary() { return {VnlVarTypeBin, VnlBndRa, 0, 1}; }
inline ColumnSpec fixedBinary(double at) { return {VnlVarTypeBin, VnlBndFx, at, at}; }
inline ColumnSpec integer(double lower, double upper) { return {VnlVarTypeInt, VnlBndRa, lower, upper}; }
inline ColumnSpec continuous(double lower, double upper) { return {VnlVarTypeCont, VnlBndRa, lower, upper}; }
inline ColumnSpec freeContinuous() { return {VnlVarTypeCont, VnlBndFr, -kInfinity, kInfinity}; }

struct RowSpec {
    uint8_t key;
    double lower;
    double upper;
    std::vector<std::pair<int32_t, double>> entries;  // (column, coefficient) in storage order
};

inline RowSpec lessEqual(double upper, std::vector<std::pair<int32_t, double>> entries) {
    return {VnlBndUp, -kInfinity, upper, std::move(entries)};
}
inline RowSpec greaterEqual(double lower, std::vector<std::pair<int32_t, double>> entries) {
    return {VnlBndLo, lower, kInfinity, std::move(entries)};
}
inline RowSpec equal(double value, std::vector<std::pair<int32_t, double>> entries) {
    return {VnlBndFx, value, value, std::move(entries)};
}
inline RowSpec ranged(double lower, double upper, std::vector<std::pair<int32_t, double>> entries) {
    return {VnlBndRa, lower, upper, std::move(entries)};
}

struct LogicsProblem {
    LogicsProblem(Env& env, std::vector<ColumnSpec> columnSpecs, std::vector<RowSpec> rowSpecs)
        : m(static_cast<int32_t>(rowSpecs.size())),
          n(static_cast<int32_t>(columnSpecs.size())),
          rows(&env),
          columns(&env),
          rowMatrix(&env, MemModuleMatrix),
          columnMatrix(&env, MemModuleMatrix),
          columnSpec(std::move(columnSpecs)),
          rowSpec(std::move(rowSpecs)) {
        rows.Append(m);
        for (int32_t i = 0; i < m; ++i) {
            rows.SetBoundKey(i, rowSpec[i].key);
            rows.SetLowerBound(i, rowSpec[i].lower);
            rows.SetUpperBound(i, rowSpec[i].upper);
        }
        columns.Append(n);
        for (int32_t j = 0; j < n; ++j) {
            columns.SetType(j, columnSpec[j].type);
            columns.SetBoundKey(j, columnSpec[j].key);
            columns.SetLowerBound(j, columnSpec[j].lower);
            columns.SetUpperBound(j, columnSpec[j].upper);
        }
        // Each row as a major vector of a column-major matrix over n minor
        // indices, then read as rows: the entries keep the order given.
        rowMatrix.AddRows(n);
        for (const RowSpec& r : rowSpec) {
            std::vector<int32_t> index;
            std::vector<double> value;
            for (const auto& [c, a] : r.entries) {
                index.push_back(c);
                value.push_back(a);
            }
            rowMatrix.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
        }
        rowMatrix.SetOrientationFlag(false);
        columnMatrix.MakeTranspose(rowMatrix, false);
        EXPECT_EQ(rowMatrix.GetNumRows(), m);
        EXPECT_EQ(rowMatrix.GetNumCols(), n);
        EXPECT_EQ(rowMatrix.GetNumPending(), 0);
    }

    // A solution with the given column values and the row activities as slack
    // values.
    std::unique_ptr<MipSolution> solution(Env& env, const std::vector<double>& x) const {
        auto s = std::make_unique<MipSolution>(&env);
        s->AddRows(m);
        s->AddColumns(n);
        double* xx = s->GetXx();
        for (int32_t j = 0; j < n; ++j) xx[j] = x[j];
        double* xs = s->GetXs();
        for (int32_t i = 0; i < m; ++i) {
            double activity = 0;
            for (const auto& [c, a] : rowSpec[i].entries) activity += a * x[c];
            xs[i] = activity;
        }
        return s;
    }

    int32_t m;
    int32_t n;
    RowColData rows;
    RowColData columns;
    Matrix rowMatrix;
    Matrix columnMatrix;
    std::vector<ColumnSpec> columnSpec;
    std::vector<RowSpec> rowSpec;
};

}  // namespace mipsolver::test
