#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LuTestSupport.h"
#include "NetlibModel.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/FakeRowCol.h"
#include "rowcol/RowColData.h"
#include "simplex/Simplex.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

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
        fill(rows, rowData);
        fill(cols, colData);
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

    static void fill(RowColData& store, const std::vector<RowColElem>& data) {
        store.Append(static_cast<int32_t>(data.size()));
        for (size_t i = 0; i < data.size(); ++i) {
            store.SetBoundKey(static_cast<int32_t>(i), data[i].key);
            store.SetCost(static_cast<int32_t>(i), data[i].cost);
            store.SetLowerBound(static_cast<int32_t>(i), data[i].lower);
            store.SetUpperBound(static_cast<int32_t>(i), data[i].upper);
        }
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

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SimplexTest, MarkowitzLadderStepsAndSearchLimits) {
    const struct {
        double u;
        int32_t limit;
        double tolerance;
        int32_t newLimit;
    } cases[] = {
        {0.008, 40, 0.01, 40}, {0.01, 40, 0.015, 40}, {0.03, 40, 0.05, 45},  {0.2, 40, 0.25, 50},
        {0.3, 40, 0.35, 55},   {0.5, 40, 0.55, 90},   {0.6, 40, 0.65, 45},   {0.7, 40, 0.75, 10},
        {0.8, 40, 0.9, 20},    {0.9, 40, 0.9, 40},    {0.95, 40, 0.95, 40},
    };
    for (const auto& c : cases) {
        int32_t limit = -1;
        EXPECT_DOUBLE_EQ(Simplex<double>::NextMarkowitzTolerance(c.u, c.limit, 100, &limit), c.tolerance) << c.u;
        EXPECT_EQ(limit, c.newLimit) << c.u;
    }
}

// Two columns with entries in row 0 only make any basis holding both
// singular: row 1 stays without a pivot, and the repair puts its slack at the
// position of whichever column the factorisation left out, which goes to the
// bound its key gives.
struct DisplacedCase {
    const char* name;
    RowColElem column;
    int8_t status;
    double value;
};

TEST(SimplexTest, RefactorRepairsSingularBasesWithSlacks) {
    const DisplacedCase cases[] = {
        {"lower", {VnlBndLo, 0.0, 1.0, kInf}, VnlStaLo, 1.0},
        {"upper", {VnlBndUp, 0.0, -kInf, 5.0}, VnlStaUp, 5.0},
        {"range, smaller lower", {VnlBndRa, 0.0, -1.0, 3.0}, VnlStaLo, -1.0},
        {"range, tie to upper", {VnlBndRa, 0.0, -2.0, 2.0}, VnlStaUp, 2.0},
        {"fixed", {VnlBndFx, 0.0, 4.0, 4.0}, VnlStaFx, 4.0},
        {"free", {VnlBndFr, 0.0, -kInf, kInf}, VnlStaSb, 0.0},
    };
    for (const DisplacedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RowColElem row{VnlBndFx, 0.0, 0.0, 0.0};
        SimplexWorld w(3, {{{0, 1.0}}, {{0, 2.0}}, {{1, 1.0}, {2, 1.0}}}, {row, row, row},
                       {c.column, c.column, {VnlBndLo, 0.0, 0.0, kInf}});
        w.setBasic({{0, 3}, {1, 4}});
        ASSERT_EQ(w.simplex->Refactor(true, false, false, nullptr, false), 1);
        EXPECT_TRUE(w.lu.IsFactorValid());
        EXPECT_EQ(w.simplex->GetRetCode(), 0);
        EXPECT_NE(w.log.find("Increased marko tol from 8.0000000e-03 to 1.0000000e-02"), std::string::npos) << w.log;
        EXPECT_DOUBLE_EQ(w.lu.GetMarkowitzTolerance(), 0.01);
        // Slack 1 is basic, one of the twins left.
        const int32_t* head = w.solution.GetBasisHead();
        std::vector<int32_t> basic(head, head + 3);
        std::sort(basic.begin(), basic.end());
        ASSERT_TRUE(basic == (std::vector<int32_t>{1, 2, 3}) || basic == (std::vector<int32_t>{1, 2, 4}));
        EXPECT_EQ(w.solution.GetKs()[1], VnlStaBa);
        const int32_t displaced = basic[2] == 3 ? 1 : 0;
        EXPECT_EQ(w.solution.GetKx()[displaced], c.status);
        EXPECT_EQ(w.solution.GetXx()[displaced], c.value);
        for (const SimCmd command :
             {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas})
            EXPECT_TRUE(w.simplex->GetRunRecord().IsPending(command));
    }
}

TEST(SimplexTest, RefactorWithoutRepairOrAtTheTopOfTheLadder) {
    const RowColElem row{VnlBndFx, 0.0, 0.0, 0.0};
    const RowColElem col{VnlBndLo, 0.0, 0.0, kInf};
    const std::vector<Column> columns = {{{0, 1.0}}, {{0, 2.0}}, {{1, 1.0}, {2, 1.0}}};
    {
        // A sound basis: one factorisation, nothing asked of the run.
        SimplexWorld w(3, columns, {row, row, row}, {col, col, col});
        w.setBasic({{0, 3}, {1, 5}});
        std::vector<double> values = {10.0, 20.0, 30.0};
        ASSERT_EQ(w.simplex->Refactor(true, false, false, values.data(), false), 0);
        EXPECT_TRUE(w.log.empty());
        EXPECT_FALSE(w.simplex->GetRunRecord().IsPending(SimCmdCalcPrimal));
        // The values follow their variables through the reorder.
        const int32_t* head = w.solution.GetBasisHead();
        for (int32_t p = 0; p < 3; ++p)
            EXPECT_EQ(values[p], head[p] == 3 ? 10.0 : (head[p] == 5 ? 20.0 : 30.0)) << p;
    }
    {
        SimplexWorld w(3, columns, {row, row, row}, {col, col, col});
        w.setBasic({{0, 3}, {1, 4}});
        ASSERT_EQ(w.simplex->Refactor(false, false, false, nullptr, false), 1);
        EXPECT_FALSE(w.lu.IsFactorValid());
        EXPECT_DOUBLE_EQ(w.lu.GetMarkowitzTolerance(), 0.008);
        EXPECT_TRUE(w.log.empty());
        EXPECT_TRUE(w.simplex->GetRunRecord().IsPending(SimCmdCheckDualFeas));
        EXPECT_EQ(w.solution.GetKs()[1], VnlStaFx);
    }
    {
        SimplexWorld w(3, columns, {row, row, row}, {col, col, col});
        w.setBasic({{0, 3}, {1, 4}});
        w.lu.SetMarkowitzTolerance(0.9);
        ASSERT_EQ(w.simplex->Refactor(true, false, false, nullptr, false), 1);
        EXPECT_EQ(w.simplex->GetRetCode(), VnlRetNumerical);
        EXPECT_FALSE(w.lu.IsFactorValid());
        EXPECT_TRUE(w.log.empty());
    }
    {
        // Quiet: the ladder climbs without a line.
        SimplexWorld w(3, columns, {row, row, row}, {col, col, col});
        w.setBasic({{0, 3}, {1, 4}});
        w.lu.SetMarkowitzTolerance(0.6);
        w.lu.SetSearchLimit(1);
        ASSERT_EQ(w.simplex->Refactor(true, false, true, nullptr, false), 1);
        EXPECT_TRUE(w.lu.IsFactorValid());
        EXPECT_DOUBLE_EQ(w.lu.GetMarkowitzTolerance(), 0.65);
        EXPECT_EQ(w.lu.GetSearchLimit(), 3);
        EXPECT_TRUE(w.log.empty());
    }
}

TEST(SimplexTest, ConstructionReadsItsParameters) {
    const RowColElem row{VnlBndFx, 0.0, 0.0, 0.0};
    const RowColElem col{VnlBndLo, 0.0, 0.0, kInf};
    SimplexWorld w(2, {{{0, 1.0}}, {{1, 1.0}}}, {row, row}, {col, col});
    Simplex<double>& s = *w.simplex;
    EXPECT_FALSE(s.IsQuietStart());
    EXPECT_TRUE(s.IsShiftingEnabled());
    EXPECT_TRUE(s.IsBoundShiftingEnabled());
    EXPECT_TRUE(s.IsCleanupEnabled());
    EXPECT_EQ(s.GetPerturbLevel(), 50);
    EXPECT_EQ(s.GetColRandom()[0], 0.0);
    EXPECT_EQ(s.GetColRandom()[1], 0.0);
    EXPECT_EQ(w.lu.GetBasisMatrix(), &w.world.matrix);
    EXPECT_EQ(s.GetRunRecord().iteration, -1);

    // Log level 0 silences both ends; shifting is on only at 1; with a
    // solution that holds values the bound shifting follows Internal3.
    w.prmInt.Entry(VnlPrmIntSimLogLevel).value = 0;
    w.prmInt.Entry(VnlPrmIntSimShifting).value = 2;
    w.prmInt.Entry(VnlPrmIntInternal1).value = 0;
    w.build(false, true);
    EXPECT_TRUE(w.simplex->IsQuietStart());
    EXPECT_TRUE(w.simplex->IsQuietEnd());
    EXPECT_FALSE(w.simplex->IsShiftingEnabled());
    EXPECT_FALSE(w.simplex->IsBoundShiftingEnabled());
    w.solution.SetDefined();
    w.build(false, false);
    EXPECT_TRUE(w.simplex->IsBoundShiftingEnabled());
    w.prmInt.Entry(VnlPrmIntInternal3).value = 0;
    w.prmInt.Entry(VnlPrmIntInternal1).value = 1;
    w.build(false, false);
    EXPECT_FALSE(w.simplex->IsBoundShiftingEnabled());

    // The objective constant counts outside phase one only.
    w.build(false, false, 10.0);
    w.solution.GetXb()[0] = 0.0;
    EXPECT_DOUBLE_EQ(w.simplex->PrimalObjective(false), 10.0);
    EXPECT_DOUBLE_EQ(w.simplex->PrimalObjective(true), 0.0);
    EXPECT_DOUBLE_EQ(w.simplex->DualObjective(false), 10.0);
}

TEST(SimplexTest, ReducedCostsAgreeInTheSparseAndTheDenseForm) {
    std::mt19937 rng(3);
    const int32_t m = 10;
    const std::vector<Column> columns = RandomColumns(m, 15, 4, rng);
    std::vector<RowColElem> rowData(m, RowColElem{VnlBndLo, 0.0, 0.0, kInf});
    std::vector<RowColElem> colData(15, RowColElem{VnlBndLo, 0.0, 0.0, kInf});
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    for (auto& r : rowData) r.cost = value(rng);
    for (auto& c : colData) c.cost = value(rng);
    SimplexWorld w(m, columns, rowData, colData);
    // Three nonzero duals take the sparse form (trunc(0.3 x 10) = 3), four
    // the dense one; both give c - A^T y.
    for (const int32_t nonzeros : {0, 3, 4, 10}) {
        std::vector<double> y(m, 0.0), ys(m), rc(15);
        for (int32_t i = 0; i < nonzeros; ++i) y[(i * 7) % m] = value(rng);
        w.simplex->ComputeReducedCosts(w.rows.GetCosts(), w.cols.GetCosts(), y.data(), ys.data(), rc.data());
        for (int32_t i = 0; i < m; ++i) EXPECT_DOUBLE_EQ(ys[i], w.rows.GetCosts()[i] + y[i]);
        for (int32_t j = 0; j < 15; ++j) {
            double expected = w.cols.GetCosts()[j];
            for (const auto& [i, a] : columns[j]) expected -= y[i] * a;
            EXPECT_NEAR(rc[j], expected, 1e-12) << nonzeros << " duals, column " << j;
        }
    }
}

// Seeded bases of netlib LPs (repaired by the refactorisation): one or two
// refinement steps from zero leave relative residuals below 1e-9 in
// A x - s = 0 and in the dual slacks of the basic variables.
class SimplexNetlibRefine : public ::testing::TestWithParam<const char*> {};

TEST_P(SimplexNetlibRefine, RefinedValuesAndDualsLeaveSmallResiduals) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(GetParam());
    MipModel& model = *loaded.model;
    const int32_t m = model.NumRows();
    const int32_t n = model.NumColumns();
    const std::vector<Column> columns = ModelColumns(model);
    const auto data = [](const RowColData& store) {
        std::vector<RowColElem> out;
        for (int32_t i = 0; i < store.GetCount(); ++i)
            out.push_back({store.GetBoundKeys()[i], store.GetCosts()[i], store.GetLowerBounds()[i],
                           store.GetUpperBounds()[i]});
        return out;
    };
    SimplexWorld w(m, columns, data(model.GetRowData()), data(model.GetColumnData()));
    std::mt19937 rng(17);
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j) order[j] = j;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<std::pair<int32_t, int32_t>> basic;
    for (int32_t p = 0; p < m && p < n; ++p)
        if (rng() % 2) basic.emplace_back(p, m + order[p]);
    w.setBasic(basic);
    w.simplex->PrepareFactor();
    w.simplex->Refactor(true, false, true, nullptr, false);
    ASSERT_TRUE(w.lu.IsFactorValid());

    std::fill(w.solution.GetXb(), w.solution.GetXb() + m, 0.0);
    for (int step = 0; step < 2; ++step) w.simplex->RefinePrimalSolution(1e-12);
    w.simplex->StoreBasicValues();
    const double* xs = w.solution.GetXs();
    const double* xx = w.solution.GetXx();
    std::vector<double> residual(xs, xs + m), scale(static_cast<size_t>(m), 1.0);
    for (int32_t i = 0; i < m; ++i) {
        residual[i] = -xs[i];
        scale[i] += std::fabs(xs[i]);
    }
    for (int32_t j = 0; j < n; ++j)
        for (const auto& [i, a] : columns[j]) {
            residual[i] += a * xx[j];
            scale[i] += std::fabs(a * xx[j]);
        }
    double worst = 0.0;
    for (int32_t i = 0; i < m; ++i) worst = std::max(worst, std::fabs(residual[i]) / scale[i]);
    EXPECT_LT(worst, 1e-9) << "primal";

    std::fill(w.solution.GetY(), w.solution.GetY() + m, 0.0);
    for (int step = 0; step < 2; ++step) w.simplex->RefineDualSolution(1e-12);
    w.simplex->ComputeDualSolution();
    const double* y = w.solution.GetY();
    const int32_t* head = w.solution.GetBasisHead();
    worst = 0.0;
    for (int32_t p = 0; p < m; ++p) {
        const int32_t v = head[p];
        double slack = 0.0, size = 1.0;
        if (v < m) {
            slack = w.rows.GetCosts()[v] + y[v];
            size += std::fabs(w.rows.GetCosts()[v]) + std::fabs(y[v]);
        } else {
            slack = w.cols.GetCosts()[v - m];
            size += std::fabs(slack);
            for (const auto& [i, a] : columns[v - m]) {
                slack -= y[i] * a;
                size += std::fabs(y[i] * a);
            }
        }
        worst = std::max(worst, std::fabs(slack) / size);
        // The stored dual slacks of basic variables are the recomputed ones.
        EXPECT_NEAR(v < m ? w.solution.GetYs()[v] : w.solution.GetRc()[v - m], slack, 1e-9 * size);
    }
    EXPECT_LT(worst, 1e-9) << "dual";
}

INSTANTIATE_TEST_SUITE_P(Netlib, SimplexNetlibRefine,
                         ::testing::Values("afiro", "adlittle", "israel", "bandm", "25fv47", "scfxm2", "pilot4",
                                           "degen2", "ship04s", "perold"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mipsolver::test
