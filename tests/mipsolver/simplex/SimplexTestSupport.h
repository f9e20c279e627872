#pragma once

// The simplex test worlds: a problem with its views, tables, factor and
// solution under one simplex object, and a factorised random basis over it.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "LuTestSupport.h"
#include "model/BoundKey.h"
#include "model/StatusKey.h"
#include "rowcol/FakeRowCol.h"
#include "rowcol/RowColData.h"
#include "simplex/PivotLog.h"
#include "simplex/RowPricing.h"
#include "simplex/Simplex.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A problem, its views, tables, factor and solution, and a simplex object
// over them, in one environment whose log lines are collected.
struct SimplexWorld {
    SimplexWorld(int32_t m, const std::vector<Column>& columns, const std::vector<RowColElem>& rowData,
                 const std::vector<RowColElem>& colData)
        : world(m, columns), rows(&world.env), cols(&world.env), rowMatrix(world.matrix),
          rowView(&rows, PoolRows), colView(&cols, PoolColumns), lu(&world.env, &world.matrix),
          solution(&world.env) {
        world.env.SetLogLevel(4);
        world.env.SetUtf8LogCallback(
            [](int32_t, const char* text, void* data) { *static_cast<std::string*>(data) += text; }, &log);
        FillRowColData(rows, rowData);
        FillRowColData(cols, colData);
        rowMatrix.SyncCacheSize();
        rowMatrix.SwitchOrientation();
        prmInt.SetDefaults();
        prmDb.SetDefaults();
        solution.AddRows(m);
        solution.AddColumns(static_cast<int32_t>(columns.size()));
        solution.SetSlackBasis(rows, cols);
        lu.Reset(m);
        build(false, false);
    }
    ~SimplexWorld() {
        simplex->FreeWorkArrays();
        rowView.Release();
        colView.Release();
    }

    // A new simplex object over the world (after parameter changes).
    void build(bool quietStart, bool quietEnd, double objConstant = 0.0) {
        if (simplex) simplex->FreeWorkArrays();
        simplex = std::make_unique<Simplex<double>>(
            &world.env, &world.env, world.matrix.GetNumRows(), world.matrix.GetNumCols(), &prmInt, &prmDb, &rowView,
            &colView, objConstant, &world.matrix, &rowMatrix, &history, &lu, &solution, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, quietStart, quietEnd);
    }


    // Makes the listed variables basic at the given positions: a structural
    // variable replaces the slack there, which goes to its lower bound (or
    // to 0 when it has none).
    void setBasic(const std::vector<std::pair<int32_t, int32_t>>& positions) {
        const int32_t m = world.matrix.GetNumRows();
        int32_t* head = solution.GetBasisHead();
        for (const auto& [p, v] : positions) {
            const int32_t old = head[p];
            if (old < m) {
                const uint8_t key = rows.GetBoundKeys()[old];
                solution.GetKs()[old] = key == VnlBndFr ? VnlStaSb : (key == VnlBndUp ? VnlStaUp : VnlStaLo);
                solution.GetXs()[old] = key == VnlBndFr ? 0.0 : (key == VnlBndUp ? rows.GetUpperBounds()[old]
                                                                                  : rows.GetLowerBounds()[old]);
                if (key == VnlBndFx) solution.GetKs()[old] = VnlStaFx;
            }
            head[p] = v;
            if (v >= m) solution.GetKx()[v - m] = VnlStaBa;
        }
    }

    LuWorld world;
    RowColData rows;
    RowColData cols;
    Matrix rowMatrix;
    FakeRowCol rowView;
    FakeRowCol colView;
    PrmIntTable prmInt;
    PrmDbTable prmDb;
    FlagHistory<SimCmdEnd> history;
    Lu lu;
    MipSolution solution;
    std::string log;
    std::unique_ptr<Simplex<double>> simplex;
};

// A factorised random basis over random columns, with random duals.
struct PivotWorld {
    PivotWorld(int32_t m, int32_t n, uint32_t seed) : rng(seed), columns(RandomColumns(m, n, 4, rng)) {
        w = std::make_unique<SimplexWorld>(m, columns, std::vector<RowColElem>(m, RowColElem{VnlBndLo, 0.0, 0.0, kInf}),
                                           std::vector<RowColElem>(n, RowColElem{VnlBndLo, 0.0, 0.0, kInf}));
        std::vector<std::pair<int32_t, int32_t>> basic;
        const std::vector<int32_t> head = RandomHead(m, n, 0.6, rng);
        for (int32_t p = 0; p < m; ++p)
            if (head[p] >= m) basic.emplace_back(p, head[p]);
        w->setBasic(basic);
        w->simplex->PrepareFactor();
        w->simplex->Refactor(true, false, true, nullptr, false);
        std::uniform_real_distribution<double> value(-2.0, 2.0);
        for (int32_t i = 0; i < m; ++i) w->solution.GetY()[i] = value(rng);
    }
    std::vector<int32_t> Head() const {
        const int32_t* head = w->solution.GetBasisHeadConst();
        return {head, head + w->simplex->Rows()};
    }

    std::mt19937 rng;
    std::vector<Column> columns;
    std::unique_ptr<SimplexWorld> w;
};

// One row and one column per bound key and kind, for scoring by hand: the
// basic variables sit where a test puts them.
struct ScoreWorld {
    // Rows 0..3 (keys fixed, ranged, lower, free); columns 0..4 with 1, 3,
    // 1, 1, 1 entries (keys lower, lower, fixed, ranged, lower; column 4
    // binary, column 0 integer).
    static std::vector<Column> columns() {
        return {{{0, 1.0}}, {{0, 1.0}, {1, 1.0}, {2, 1.0}}, {{1, 1.0}}, {{2, 1.0}}, {{3, 1.0}}};
    }
    ScoreWorld()
        : w(4, columns(),
            {{VnlBndFx, 0.0, 1.0, 1.0}, {VnlBndRa, 0.0, 0.0, 2.0}, {VnlBndLo, 0.0, 0.0, kInf},
             {VnlBndFr, 0.0, -kInf, kInf}},
            {{VnlBndLo, 0.0, 0.0, kInf},
             {VnlBndLo, 0.0, 0.0, kInf},
             {VnlBndFx, 0.0, 1.0, 1.0},
             {VnlBndRa, 0.0, 0.0, 1.0},
             {VnlBndLo, 0.0, 0.0, kInf}}) {
        w.cols.SetType(0, VnlVarTypeInt);
        w.cols.SetType(4, VnlVarTypeBin);
    }
    SimplexWorld w;
};

// A pricing object of type P over a simplex world, initialised, with its
// progress record and pivot log.
template <class P>
struct PricingWorld {
    explicit PricingWorld(SimplexWorld& w)
        : log(&w.world.env, PoolRows, w.simplex->Rows()),
          pricing(&w.world.env, w.simplex->Rows(), w.simplex->Cols(), &w.prmDb, &w.rowView, &w.colView,
                  &w.world.matrix, &w.lu, &w.solution, &progress, &log) {
        log.Allocate();
        pricing.Init();
    }
    SimProgress progress;
    PivotLog log;
    P pricing;
};

// ||e_i^T B^-1||^2 for every position, from a dense factor of the basis.
inline std::vector<double> ExactEdgeWeights(const Matrix& matrix, int32_t m, const std::vector<int32_t>& head) {
    const DenseFactor dense(DenseBasis(matrix, m, head), m);
    EXPECT_TRUE(dense.IsSound());
    std::vector<double> weights(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        std::vector<double> row(static_cast<size_t>(m), 0.0);
        row[i] = 1.0;
        dense.Solve(true, row);
        double sum = 0.0;
        for (const double v : row) sum += v * v;
        weights[i] = sum;
    }
    return weights;
}

}  // namespace mipsolver::test
