#pragma once

// A small mixed-integer problem with a node LP point, served to the cut
// derivation through its context: the node LP holds the problem's rows and
// columns in the same order, with bounds that may be tighter than the global
// ones. Post-processing leaves rows as they are, so what is checked is the
// derivation itself.

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cuts/CutContext.h"
#include "matrix/Matrix.h"
#include "memmanager/MemManager.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "numeric/LcgRandom.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {

struct TableauColumn {
    uint8_t type;
    double lower, upper;  // an infinite value is a missing bound
};

// The bound key of a pair of bounds, infinite ones missing.
inline uint8_t keyOf(double lower, double upper) {
    const bool hasLower = !std::isinf(lower);
    const bool hasUpper = !std::isinf(upper);
    if (hasLower && hasUpper) return lower == upper ? VnlBndFx : VnlBndRa;
    if (hasLower) return VnlBndLo;
    return hasUpper ? VnlBndUp : VnlBndFr;
}

struct TableauRow {
    uint8_t key;
    double lower, upper;
    std::vector<std::pair<int32_t, double>> entries;
};

class TableauWorld : public CutContext {
public:
    TableauWorld(std::vector<TableauColumn> columns, std::vector<TableauRow> rows)
        : columnSpec(std::move(columns)),
          rowSpec(std::move(rows)),
          m(static_cast<int32_t>(rowSpec.size())),
          n(static_cast<int32_t>(columnSpec.size())),
          globalRows(&env),
          globalCols(&env),
          lpCols(&env),
          rowMatrix(&env, MemModuleMatrix),
          lp(&env),
          node(&env),
          globalLogics(&env, m, n),
          random(7) {
        globalRows.Append(m);
        for (int32_t i = 0; i < m; ++i) {
            globalRows.SetBoundKey(i, rowSpec[i].key);
            globalRows.SetLowerBound(i, rowSpec[i].lower);
            globalRows.SetUpperBound(i, rowSpec[i].upper);
        }
        globalCols.Append(n);
        for (int32_t j = 0; j < n; ++j) {
            globalCols.SetType(j, columnSpec[j].type);
            globalCols.SetBoundKey(j, keyOf(columnSpec[j].lower, columnSpec[j].upper));
            globalCols.SetLowerBound(j, columnSpec[j].lower);
            globalCols.SetUpperBound(j, columnSpec[j].upper);
        }
        lpCols = globalCols;
        // Rows as the major vectors of a column-major matrix, read as rows.
        rowMatrix.AddRows(n);
        for (const TableauRow& r : rowSpec) {
            std::vector<int32_t> index;
            std::vector<double> value;
            for (const auto& [c, a] : r.entries) {
                index.push_back(c);
                value.push_back(a);
            }
            rowMatrix.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
        }
        rowMatrix.SetOrientationFlag(false);
        for (MipSolution* s : {&lp, &node}) {
            s->AddRows(m);
            s->AddColumns(n);
        }
        identity.resize(static_cast<size_t>(std::max(m, n)));
        for (size_t k = 0; k < identity.size(); ++k) identity[k] = static_cast<int32_t>(k);
    }

    // The node LP point: column values and statuses, row statuses; row
    // activities follow from the values. The node solution is the same.
    void SetPoint(const std::vector<double>& x, const std::vector<int8_t>& columnStatus,
                  const std::vector<int8_t>& rowStatus) {
        for (MipSolution* s : {&lp, &node}) {
            double* xx = s->GetXx();
            int8_t* kx = s->GetKx();
            for (int32_t j = 0; j < n; ++j) {
                xx[j] = x[j];
                kx[j] = columnStatus[j];
            }
            double* xs = s->GetXs();
            int8_t* ks = s->GetKs();
            for (int32_t i = 0; i < m; ++i) {
                double activity = 0;
                for (const auto& [c, a] : rowSpec[i].entries) activity += a * x[c];
                xs[i] = activity;
                ks[i] = rowStatus[i];
            }
        }
    }

    // Tightens a column's bounds in the node LP only.
    void SetLpBounds(int32_t j, double lower, double upper) {
        lpCols.SetBoundKey(j, keyOf(lower, upper));
        lpCols.SetLowerBound(j, lower);
        lpCols.SetUpperBound(j, upper);
    }

    // Every entry on an integer column with an integral coefficient, and
    // integral sides.
    bool IsIntegralRow(int32_t row) const override {
        const TableauRow& r = rowSpec[row];
        if (HasLowerBound(r.key) && r.lower != std::floor(r.lower)) return false;
        if (HasUpperBound(r.key) && r.upper != std::floor(r.upper)) return false;
        for (const auto& [c, a] : r.entries)
            if (!IsIntegerType(columnSpec[c].type) || a != std::floor(a)) return false;
        return true;
    }

    Env& GetEnv() override { return env; }
    int32_t GetNumRows() const override { return m; }
    int32_t GetNumColumns() const override { return n; }
    const Matrix& GetRowMatrix() const override { return rowMatrix; }
    const RowColData& GetGlobalRowBounds() const override { return globalRows; }
    const RowColData& GetGlobalColBounds() const override { return globalCols; }
    const MipSolution& GetNodeSolution() const override { return node; }
    const Logics* GetLogics(bool global) const override { return global ? &globalLogics : nullptr; }
    int32_t GetNumLpRows() const override { return m; }
    int32_t GetNumLpColumns() const override { return n; }
    const Matrix& GetLpRowMatrix() const override { return rowMatrix; }
    const RowColData& GetLpRowBounds() const override { return globalRows; }
    const RowColData& GetLpColBounds() const override { return lpCols; }
    const MipSolution& GetLpSolution() const override { return lp; }
    const int32_t* GetLpToColMap() const override { return identity.data(); }
    const int32_t* GetColToLpMap() const override { return identity.data(); }
    const int32_t* GetLpToRowMap() const override { return identity.data(); }
    double GetFeasibilityTolerance() const override { return 1e-6; }
    double GetIntegralityTolerance() const override { return 1e-6; }
    LcgRandom& GetRandom() override { return random; }
    void ScaleRowToIntegral(SparseVector<double>&, uint8_t&, double&, double&, const RowColData&, double,
                            double) override {}
    void TightenRowCoefficients(SparseVector<double>&, uint8_t&, double&, double&, const RowColData&, double,
                                double) override {}
    void TightenBoundsFromRow(const SparseVector<double>&, uint8_t, double, double, bool, bool, int32_t&) override {}

    RootEnv root;
    Env env{&root};
    std::vector<TableauColumn> columnSpec;
    std::vector<TableauRow> rowSpec;
    int32_t m;
    int32_t n;
    RowColData globalRows;
    RowColData globalCols;
    RowColData lpCols;
    Matrix rowMatrix;
    MipSolution lp;
    MipSolution node;
    Logics globalLogics;
    LcgRandom random;
    std::vector<int32_t> identity;
};

}  // namespace mipsolver::test
