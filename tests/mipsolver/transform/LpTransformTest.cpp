/*
 * Checks an object that scales a linear program or replaces it by its dual, working on the
 * caller's matrices, bounds, costs and parameters, and that gives them back afterwards. Lp owns
 * those objects and Transform hands out a LpTransform holding their addresses. A typical test
 * loads a problem, keeps an image of it, transforms it, writes a solution by hand where one is
 * needed, transforms back and compares with the image. Where both transforms are used they nest:
 * BuildDual, Scale, Unscale, UndoDual. The last two tests refuse memory requests one after another
 * to reach the failure paths.
 */
#include "transform/LpTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AllocationFailure.h"
#include "DenseLp.h"
#include "ExcCapture.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "numeric/LcgRandom.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

// Stands for an absent bound in the expected dual and is compared exactly, so it has to equal the
// value the transform writes.
constexpr double kInf = 1e30;
// A linear program in the caller's objects, as an optimize driver holds it.
struct Lp {
    // The heap argument lets the failure tests route the environment's memory requests through a
    // heap that can refuse them.
    explicit Lp(const SystemHeap& heap = CHeap()) : env(nullptr, heap) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
    }

    void Load(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList) {
        FillBounded(rows, rowList);
        FillBounded(cols, colList);
        const auto m = static_cast<int32_t>(rowList.size());
        AppendDenseColumns(matrix, a, m, static_cast<int32_t>(colList.size()));
        // The transpose is a second copy of the coefficients, so the tests compare both matrices
        // after a transform and after its undoing.
        matrixT.MakeTranspose(matrix, true);
        solution.AddRows(m);
        solution.AddColumns(static_cast<int32_t>(colList.size()));
        // Work arrays sized for the problem, as an optimizer run leaves them.
        const auto n = static_cast<uint64_t>(colList.size());
        env.GetMemory()->Resize(static_cast<uint64_t>(m), n, static_cast<uint64_t>(m) + n);
    }

    // The result holds addresses of this object's members, so it must be destroyed before the Lp.
    // The tests get this by declaring it after the Lp.
    std::unique_ptr<LpTransform> Transform(double objConst = 0.0) {
        return std::make_unique<LpTransform>(&env, rows.GetCount(), cols.GetCount(), &intPrm, &dblPrm, &rows, &cols,
                                             objConst, &matrix, &matrixT, &history, &lu, &solution, &intInfo,
                                             &dblInfo);
    }

    // First of the members because the stores, matrices, factorization and solution below are
    // constructed with its address; it is also destroyed last.
    Env env;
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    InfoIntTable intInfo;
    InfoDbTable dblInfo;
    RowColData rows{&env};
    RowColData cols{&env};
    Matrix matrix{&env, MemModuleMatrix};
    Matrix matrixT{&env, MemModuleMatrix};
    SimplexRunHistory history;
    Lu lu{&env, &matrix};
    MipSolution solution{&env};
};

Dense denseOf(const Matrix& m) {
    Dense d(m.GetNumRows(), std::vector<double>(m.GetNumCols(), 0.0));
    for (int32_t i = 0; i < m.GetNumRows(); ++i)
        for (int32_t j = 0; j < m.GetNumCols(); ++j) d[i][j] = m.GetCoefficient(i, j);
    return d;
}

Dense transposed(const Dense& a) {
    // Without this return, a[0] below would be read from an empty vector.
    if (a.empty()) return {};
    Dense t(a[0].size(), std::vector<double>(a.size()));
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < a[0].size(); ++j) t[j][i] = a[i][j];
    return t;
}

// Everything of a store the transforms may touch, to compare bit for bit.
struct StoreImage {
    explicit StoreImage(const RowColData& d) {
        // Each entry adds three values, so entry k has its cost at 3k, its lower bound at 3k+1 and
        // its upper bound at 3k+2. The scaling test indexes by this layout.
        for (int32_t k = 0; k < d.GetCount(); ++k) {
            keys.push_back(d.GetBoundKeys()[k]);
            values.push_back(d.GetCosts()[k]);
            values.push_back(d.GetLowerBounds()[k]);
            values.push_back(d.GetUpperBounds()[k]);
        }
    }
    bool operator==(const StoreImage&) const = default;
    std::vector<uint8_t> keys;
    std::vector<double> values;
};

// A problem whose coefficients span five decades: the full geometric
// scaling runs.
void loadBadlyScaled(Lp& lp) {
    // A bound entry reads key, lower, upper, cost. A side the key does not use is written as 0.0
    // and is not a bound at zero.
    lp.Load({{1000.0, 0.5, 0.0}, {0.0, 2.0, 0.003}, {4.0, 0.0, 700.0}},
            {{VnlBndLo, 1.0, 0.0, 0.0}, {VnlBndRa, -2.0, 3.0, 0.0}, {VnlBndUp, 0.0, 5.0, 0.0}},
            {{VnlBndLo, 0.0, 0.0, 2.0}, {VnlBndRa, 0.0, 4.0, -30.0}, {VnlBndFr, 0.0, 0.0, 0.25}});
}

// ---- Scaling ------------------------------------------------------------------

TEST(LpTransformScaleTest, UniformCostsScaleOnlyTheObjective) {
    struct Case {
        double cost;
        bool scaled;
        double objScale;
    };
    for (const Case& c : {Case{5.0, true, 0.2}, Case{1.0, false, 1.0}}) {
        Lp lp;
        lp.Load({{1.0, 2.0}, {3.0, 1.0}}, {{VnlBndLo, 1.0, 0.0, 0.0}, {VnlBndUp, 0.0, 4.0, 0.0}},
                {{VnlBndLo, 0.0, 0.0, c.cost}, {VnlBndLo, 0.0, 0.0, c.cost}});
        auto t = lp.Transform();
        // Cost 5 in both columns gives the objective factor 1/5 = 0.2 and scaled costs of 1. Cost
        // 1 needs no factor, and coefficients between 1 and 3 call for no row or column factors,
        // so nothing is scaled then.
        t->Scale(false);
        EXPECT_EQ(t->IsScaled(), c.scaled) << c.cost;
        EXPECT_DOUBLE_EQ(t->GetObjScale(), c.objScale);
        if (c.scaled) {
            for (int32_t j = 0; j < 2; ++j) {
                EXPECT_EQ(t->GetColScales()[j], 1.0);
                EXPECT_DOUBLE_EQ(lp.cols.GetCosts()[j], 1.0);
            }
            EXPECT_EQ(denseOf(lp.matrix), (Dense{{1.0, 2.0}, {3.0, 1.0}}));
        } else {
            // With nothing to scale no factor arrays are kept, so callers must test IsScaled
            // before they read one.
            EXPECT_EQ(t->GetRowScales(), nullptr);
        }
        t->Unscale(1e-6, 1e-6);
        // Compared exactly: 5 * 0.2 / 0.2 need not give 5 in floating point, so the restored cost
        // has to be the saved value.
        EXPECT_EQ(lp.cols.GetCosts()[0], c.cost);
        EXPECT_EQ(t->GetRowScales(), nullptr);
        EXPECT_EQ(t->GetColScales(), nullptr);
    }
}

TEST(LpTransformScaleTest, FullScalingKeepsTheRelationAndUnscalingRestoresBitForBit) {
    Lp lp;
    loadBadlyScaled(lp);
    const Dense a = denseOf(lp.matrix);
    const StoreImage rows0(lp.rows), cols0(lp.cols);
    auto t = lp.Transform();
    t->Scale(false);
    ASSERT_TRUE(t->IsScaled());
    // Unscale releases these arrays and the getters then return null, so r and c may be read only
    // up to that call.
    const double* r = t->GetRowScales();
    const double* c = t->GetColScales();
    const double s = t->GetObjScale();
    const Dense scaled = denseOf(lp.matrix);
    // The allowed error is relative to the coefficient, so for a zero coefficient it is 0 and the
    // scaled entry must be exactly zero.
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(scaled[i][j], a[i][j] * r[i] * c[j], 1e-12 * std::fabs(a[i][j]));
    EXPECT_EQ(denseOf(lp.matrixT), transposed(scaled));
    // Worked by hand: the columns' ratios exceed the rows', so the row pass
    // runs first: row 0 (bound 1 against 1000) is left alone, row 1 takes
    // 1/2, row 2 takes 1/700; in the column pass column 0's factor 1/1000
    // would push 4/700 below 0.001 and is dropped, the others are 1. The
    // costs 2, 30, 0.25 give no objective factor.
    const std::vector<double> rowFactors = {1.0, 0.5, 1.0 / 700.0};
    for (int32_t k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(r[k], rowFactors[k]) << k;
        EXPECT_EQ(c[k], 1.0) << k;
    }
    EXPECT_EQ(s, 1.0);
    for (int32_t j = 0; j < 3; ++j) {
        // Scaling column j by c[j] replaces x by x / c[j], which keeps a * x unchanged. That is
        // why costs are multiplied by the factor while column bounds are divided by it.
        EXPECT_DOUBLE_EQ(lp.cols.GetCosts()[j], cols0.values[3 * j] * s * c[j]);
        // The free column has no lower bound to divide, so its stored value is not compared.
        if (HasLowerBound(lp.cols.GetBoundKeys()[j])) {
            EXPECT_DOUBLE_EQ(lp.cols.GetLowerBounds()[j], cols0.values[3 * j + 1] / c[j]);
        }
    }
    // Row bounds go the other way from column bounds: the whole row is multiplied by r[1] = 0.5,
    // so the upper bound 3 becomes 1.5.
    EXPECT_DOUBLE_EQ(lp.rows.GetUpperBounds()[1], 3.0 * r[1]);

    t->Unscale(1e-6, 1e-6);
    EXPECT_EQ(denseOf(lp.matrix), a);
    EXPECT_EQ(denseOf(lp.matrixT), transposed(a));
    EXPECT_TRUE(StoreImage(lp.rows) == rows0);
    EXPECT_TRUE(StoreImage(lp.cols) == cols0);
    t->Unscale(1e-6, 1e-6);  // a second unscale does nothing
    EXPECT_EQ(denseOf(lp.matrix), a);
}

TEST(LpTransformScaleTest, RandomScalingDrawsObjectiveThenRowsThenColumns) {
    Lp lp;
    loadBadlyScaled(lp);
    lp.env.SetRandomSeed(77);
    // A second generator with the same seed predicts the factors. Each NextDouble call below uses
    // up one draw, so the checks must stay in the order objective, rows, columns.
    LcgRandom expected(77);
    auto t = lp.Transform();
    t->Scale(true);
    EXPECT_DOUBLE_EQ(t->GetObjScale(), 1.0 + 5.0 * expected.NextDouble());
    for (int32_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(t->GetRowScales()[i], 1.0 + 5.0 * expected.NextDouble());
    for (int32_t j = 0; j < 3; ++j) {
        const double c = t->GetColScales()[j];
        // A draw u between 0 and 1 gives 1 + 5u, hence the range 1 to 6 tested next.
        EXPECT_DOUBLE_EQ(c, 1.0 + 5.0 * expected.NextDouble());
        EXPECT_GE(c, 1.0);
        EXPECT_LE(c, 6.0);
    }
}

TEST(LpTransformScaleTest, SolutionRoundTripsAndUnscalingKeepsTheStatus) {
    Lp lp;
    loadBadlyScaled(lp);
    // Arbitrary numbers that need not solve the problem: only their conversion into scaled units
    // and back is tested.
    std::vector<double> x = {1.5, -2.0, 3.25}, s = {7.0, 0.5, -1.0}, y = {0.125, -4.0, 9.0}, rc = {2.0, 0.0, -0.75};
    for (int32_t k = 0; k < 3; ++k) {
        lp.solution.GetXx()[k] = x[k];
        lp.solution.GetXs()[k] = s[k];
        lp.solution.GetY()[k] = y[k];
        lp.solution.GetYs()[k] = y[k];
        lp.solution.GetRc()[k] = rc[k];
    }
    lp.solution.SetStatus(VnlSolStatPrimFeas);
    auto t = lp.Transform();
    t->Scale(true);
    EXPECT_EQ(lp.solution.GetStatus(), VnlSolStatUnk);
    EXPECT_NE(lp.solution.GetXxConst()[0], x[0]);
    // Scale has just reset the status to unknown, so it is set again, as a solve on the scaled
    // problem would do. The status is not optimal here and has to come through Unscale unchanged.
    lp.solution.SetStatus(VnlSolStatPrimFeas);
    t->Unscale(1e-6, 1e-6);
    EXPECT_EQ(lp.solution.GetStatus(), VnlSolStatPrimFeas);
    for (int32_t k = 0; k < 3; ++k) {
        // Factors are multiplied in and divided out again, so unlike the problem data the solution
        // returns only up to rounding.
        EXPECT_NEAR(lp.solution.GetXxConst()[k], x[k], 1e-14);
        EXPECT_NEAR(lp.solution.GetXsConst()[k], s[k], 1e-14);
        EXPECT_NEAR(lp.solution.GetYConst()[k], y[k], 1e-14);
        EXPECT_NEAR(lp.solution.GetRcConst()[k], rc[k], 1e-14);
    }
}

TEST(LpTransformScaleTest, AnOptimalSolutionOffTheTolerancesAsksForAnUnscaledSolve) {
    for (int32_t solveUnscaled : {VnlOn, VnlOff}) {
        Lp lp;
        loadBadlyScaled(lp);
        lp.intPrm.Entry(VnlPrmIntSimSolveUnscaled).value = solveUnscaled;
        auto t = lp.Transform();
        t->Scale(true);
        lp.solution.GetXx()[0] = 1.0;  // no row activity matches it
        // Has to follow Scale, which resets the status. Being optimal is what makes Unscale hold
        // the solution against the tolerances.
        lp.solution.SetStatus(VnlSolStatOpt);
        t->Unscale(1e-6, 1e-6);
        // The same bad solution is used both times, so the parameter alone decides whether a new
        // solve is asked for.
        EXPECT_EQ(t->NeedsUnscaledSolve(), solveUnscaled == VnlOn);
    }
}

TEST(LpTransformScaleTest, AbandonedScalingGivesTheValuesBack) {
    Lp lp;
    loadBadlyScaled(lp);
    const Dense a = denseOf(lp.matrix);
    const StoreImage cols0(lp.cols);
    // The temporary dies at the end of this statement, so its destructor has to restore the data
    // before the checks read it.
    lp.Transform()->Scale(false);  // destroyed without Unscale
    EXPECT_EQ(denseOf(lp.matrix), a);
    EXPECT_TRUE(StoreImage(lp.cols) == cols0);
}

// ---- Dual problem -------------------------------------------------------------

TEST(LpTransformDualTest, DecideDualByShapeParameterAndSolution) {
    struct Case {
        int32_t rows, cols, choice;
        bool defined, expected;
    };
    // With a free choice the limit lies between 130 and 131 rows for 100 columns. The parameter
    // overrides the shape both ways: 2x3 is dualized on request and 131x100 is not when the primal
    // is asked for. A defined solution prevents the dual even when it is requested.
    const std::vector<Case> cases = {
        {130, 100, VnlSimProbFree, false, false}, {131, 100, VnlSimProbFree, false, true},
        {2, 3, VnlSimProbDual, false, true},      {131, 100, VnlSimProbPrim, false, false},
        {2, 3, VnlSimProbDual, true, false},
    };
    for (const Case& c : cases) {
        Lp lp;
        // The decision is tested with counts alone, so the stores get empty entries and no matrix
        // is loaded.
        lp.rows.Append(c.rows);
        lp.cols.Append(c.cols);
        lp.intPrm.Entry(VnlPrmIntSimProb).value = c.choice;
        if (c.defined) lp.solution.SetDefined();
        EXPECT_EQ(lp.Transform()->DecideDual(), c.expected) << c.rows << "x" << c.cols << " " << c.choice;
    }
}

// Rows: Lo, Up, Ra, Fx, Fr; columns: Lo, Ra, Up, Fx, Fr.
void loadEveryKey(Lp& lp) {
    lp.Load({{1, 2, 0, 0, 1}, {0, 1, 3, 0, 0}, {4, 0, 1, 1, 0}, {0, 0, 2, 1, 5}, {1, 1, 1, 1, 1}},
            {{VnlBndLo, 1.0, 0.0, 0.0},
             {VnlBndUp, 0.0, 6.0, 0.0},
             {VnlBndRa, -1.0, 8.0, 0.0},
             {VnlBndFx, 2.0, 2.0, 0.0},
             {VnlBndFr, 0.0, 0.0, 0.0}},
            {{VnlBndLo, 1.0, 0.0, 3.0},
             {VnlBndRa, -2.0, 5.0, -1.0},
             {VnlBndUp, 0.0, 4.0, 2.0},
             {VnlBndFx, 3.0, 3.0, 7.0},
             {VnlBndFr, 0.0, 0.0, 0.5}});
}

TEST(LpTransformDualTest, TheDualFollowsTheTablesAndUndoRestoresEverything) {
    Lp lp;
    loadEveryKey(lp);
    lp.env.GetMemory()->Resize(5, 5, 10);
    // The sizes are read back after Resize, so the comparison at the end does not assume they
    // equal the requested 5, 5 and 10.
    const uint64_t dims[3] = {lp.env.GetMemory()->GetDimension(0), lp.env.GetMemory()->GetDimension(1),
                              lp.env.GetMemory()->GetDimension(2)};
    const Dense a = denseOf(lp.matrix);
    const StoreImage rows0(lp.rows), cols0(lp.cols);
    // Two different tolerances make the exchange visible: feasibility of the primal is optimality
    // of the dual, so BuildDual swaps them and UndoDual swaps them back.
    lp.dblPrm.Entry(VnlPrmDbSimTolPrim).value = 1e-7;
    lp.dblPrm.Entry(VnlPrmDbSimTolDual).value = 1e-8;
    auto t = lp.Transform(10.0);
    t->BuildDual();

    // One dual row per column; a column per row, then the ranged row's copy,
    // then the ranged column's unit column.
    ASSERT_EQ(t->GetNumRows(), 5);
    ASSERT_EQ(t->GetNumCols(), 7);
    Dense expected = transposed(a);
    for (int32_t j = 0; j < 5; ++j) {
        // Row 2 has two finite bounds and needs a multiplier for each, so its coefficients appear
        // twice. The upper bound of ranged column 1 acts as one more constraint on that column
        // alone, hence a 1 in dual row 1 and zeros elsewhere.
        expected[j].push_back(a[2][j]);
        expected[j].push_back(j == 1 ? 1.0 : 0.0);
    }
    EXPECT_EQ(denseOf(*t->GetMatrix()), expected);
    EXPECT_EQ(denseOf(*t->GetSecondMatrix()), transposed(expected));
    EXPECT_TRUE(t->GetMatrix()->IsColumnMajor());

    // Shift points: 1, -2, 4, 3, none; f = -(A b).
    const std::vector<double> b = {1.0, -2.0, 4.0, 3.0, 0.0};
    std::vector<double> f(5, 0.0);
    // For row 0 the activity at the shift point is 1*1 + 2*(-2) = -3, so f[0] = 3 and the first
    // dual cost is -(1 + 3) = -4.
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j) f[i] -= a[i][j] * b[j];
    const RowColData& dc = *t->GetColData();
    // A lower-bounded row gets a multiplier >= 0, an upper-bounded row one <= 0, a fixed row a
    // free one, and a free row one fixed at 0. The ranged row has its lower side in column 2 and
    // its upper side in column 5. The last cost is the width of the ranged column, 5 - (-2) = 7,
    // negated because the dual is minimized.
    const std::vector<Bounded> cols = {{VnlBndLo, 0.0, kInf, -(1.0 + f[0])},  {VnlBndUp, -kInf, 0.0, -(6.0 + f[1])},
                                       {VnlBndLo, 0.0, kInf, -(-1.0 + f[2])}, {VnlBndFr, -kInf, kInf, -(2.0 + f[3])},
                                       {VnlBndFx, 0.0, 0.0, 0.0},             {VnlBndUp, -kInf, 0.0, -(8.0 + f[2])},
                                       {VnlBndUp, -kInf, 0.0, -7.0}};
    for (int32_t k = 0; k < 7; ++k) {
        EXPECT_EQ(dc.GetBoundKeys()[k], cols[k].key) << k;
        EXPECT_EQ(dc.GetLowerBounds()[k], cols[k].lower) << k;
        EXPECT_EQ(dc.GetUpperBounds()[k], cols[k].upper) << k;
        EXPECT_DOUBLE_EQ(dc.GetCosts()[k], cols[k].cost) << k;
    }
    const RowColData& dr = *t->GetRowData();
    // The primal costs become the dual's row bounds. A column bounded below, ranged or not, gives
    // an upper bound, one bounded above gives a lower bound, a fixed one gives a free row, and a
    // free one gives an equality.
    const std::vector<Bounded> rows = {{VnlBndUp, -kInf, 3.0, 0},
                                       {VnlBndUp, -kInf, -1.0, 0},
                                       {VnlBndLo, 2.0, kInf, 0},
                                       {VnlBndFr, -kInf, kInf, 0},
                                       {VnlBndFx, 0.5, 0.5, 0}};
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_EQ(dr.GetBoundKeys()[k], rows[k].key) << k;
        EXPECT_EQ(dr.GetLowerBounds()[k], rows[k].lower) << k;
        EXPECT_EQ(dr.GetUpperBounds()[k], rows[k].upper) << k;
    }
    // The constant takes in the cost of the shift point, 3 + 2 + 8 + 21 = 34, and changes sign
    // with the objective: -10 - 34 = -44. The free column adds nothing because its shift is 0.
    EXPECT_DOUBLE_EQ(t->GetObjConstant(), -10.0 - (3.0 * 1 + -1.0 * -2 + 2.0 * 4 + 7.0 * 3));
    EXPECT_EQ(lp.dblPrm.Value(VnlPrmDbSimTolPrim), 1e-8);
    EXPECT_EQ(lp.dblPrm.Value(VnlPrmDbSimTolDual), 1e-7);
    EXPECT_EQ(lp.intInfo.entries[VnlInfoIntIsDualized].value, 1);
    EXPECT_GE(lp.env.GetMemory()->GetDimension(1), 7u);  // sized for the dual's 7 columns

    t->UndoDual();
    EXPECT_EQ(denseOf(lp.matrix), a);
    EXPECT_EQ(denseOf(lp.matrixT), transposed(a));
    EXPECT_EQ(lp.matrix.GetNumRows(), 5);
    EXPECT_EQ(lp.matrixT.GetNumRows(), 5);
    EXPECT_TRUE(lp.matrix.IsColumnMajor());
    EXPECT_TRUE(StoreImage(lp.rows) == rows0);
    EXPECT_TRUE(StoreImage(lp.cols) == cols0);
    EXPECT_EQ(lp.dblPrm.Value(VnlPrmDbSimTolPrim), 1e-7);
    EXPECT_EQ(lp.dblPrm.Value(VnlPrmDbSimTolDual), 1e-8);
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(lp.env.GetMemory()->GetDimension(c), dims[c]);
    EXPECT_EQ(lp.intInfo.entries[VnlInfoIntIsDualized].value, 0);
    EXPECT_EQ(lp.intInfo.entries[VnlInfoIntWasDualized].value, 1);
    // The dual's solution and stores are gone after UndoDual, so results must be read from the
    // caller's objects from here on.
    EXPECT_EQ(t->GetSolution(), nullptr);
    EXPECT_EQ(t->GetRowData(), nullptr);
    EXPECT_EQ(t->GetColData(), nullptr);
}

// min x1 + x2 with x1 + 2 x2 >= 2, x >= 0: optimum x = (0, 1), row dual 0.5.
// Its dual, min -2 w with w <= 1, 2 w <= 1, w >= 0, has w = 0.5.
void loadSmall(Lp& lp) {
    lp.Load({{1.0, 2.0}}, {{VnlBndLo, 2.0, 0.0, 0.0}}, {{VnlBndLo, 0.0, 0.0, 1.0}, {VnlBndLo, 0.0, 0.0, 1.0}});
}

// Writes the optimum w = 0.5 as a solver would leave it. Dual row 0 has activity 0.5 below its
// bound 1, so it is basic with multiplier 0. Dual row 1 has activity 2 * 0.5 = 1, sits at its
// upper bound and has multiplier -1. The reduced cost is -2 - 2 * (-1) = 0.
void fillSmallDualOptimum(MipSolution& d) {
    d.GetXx()[0] = 0.5;
    d.GetKx()[0] = VnlStaBa;
    d.GetRc()[0] = 0.0;
    d.GetXs()[0] = 0.5;
    d.GetKs()[0] = VnlStaBa;
    d.GetY()[0] = 0.0;
    d.GetYs()[0] = 0.0;
    d.GetXs()[1] = 1.0;
    d.GetKs()[1] = VnlStaUp;
    d.GetY()[1] = -1.0;
    d.GetYs()[1] = -1.0;
}

// min x1 + x2 with x1 + 2 x2 >= 2: optimum x = (0, 1), y = 0.5, rc = (0.5, 0).
TEST(LpTransformDualTest, ToleranceTestMeasuresDualThenPrimalStrictlyAboveTheTolerances) {
    struct Case {
        const char* name;
        void (*change)(MipSolution&);
        bool passes;
    };
    const Case cases[] = {
        {"optimum", [](MipSolution&) {}, true},
        {"dual residual at the tolerance", [](MipSolution& s) { s.GetRc()[0] += 0.5e-6; }, true},
        {"dual residual above", [](MipSolution& s) { s.GetRc()[0] += 2e-6; }, false},
        {"wrong-signed row dual",
         [](MipSolution& s) {
             // The reduced costs are moved along with the dual, 1 + 0.5 = 1.5 and 1 + 2 * 0.5 = 2,
             // so the dual equations still hold and only the sign of the row dual is wrong.
             s.GetY()[0] = s.GetYs()[0] = -0.5;
             s.GetRc()[0] = 1.5;
             s.GetRc()[1] = 2.0;
         },
         false},
        {"basic value off its row", [](MipSolution& s) { s.GetXx()[1] += 2e-6; }, false},
        {"non-basic value off its bound",
         [](MipSolution& s) {
             // The row value moves with x1, so the activity still matches it; what remains is a
             // distance of 2e-6 from the bounds that the statuses name.
             s.GetXx()[0] = 2e-6;
             s.GetXs()[0] += 2e-6;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lp lp;
        loadSmall(lp);
        MipSolution& s = lp.solution;
        s.GetXx()[0] = 0.0;
        s.GetKx()[0] = VnlStaLo;
        s.GetXx()[1] = 1.0;
        s.GetKx()[1] = VnlStaBa;
        s.GetXs()[0] = 2.0;
        s.GetKs()[0] = VnlStaLo;
        s.GetY()[0] = s.GetYs()[0] = 0.5;
        s.GetRc()[0] = 0.5;
        s.GetRc()[1] = 0.0;
        // Applied to a fresh optimum in each round, so the cases do not add up. The reduced costs
        // it starts from are 1 - 0.5 = 0.5 and 1 - 2 * 0.5 = 0.
        c.change(s);
        EXPECT_EQ(LpTransform::ToleranceTest(lp.env, 1, 2, lp.rows, lp.cols, lp.matrix, s, 1e-6, 1e-6), c.passes);
    }
}

TEST(LpTransformDualTest, TheDualOptimumMapsBackToThePrimalOptimum) {
    Lp lp;
    loadSmall(lp);
    auto t = lp.Transform();
    t->BuildDual();
    // Has to come between BuildDual and UndoDual, since the dual's own solution object exists only
    // in that span.
    fillSmallDualOptimum(*t->GetSolution());
    t->GetSolution()->SetStatus(VnlSolStatOpt);
    t->UndoDual();
    const MipSolution& p = lp.solution;
    EXPECT_EQ(p.GetStatus(), VnlSolStatOpt);
    // The primal values are the dual's row multipliers with the sign turned: 0 and -1 become 0 and
    // 1.
    EXPECT_DOUBLE_EQ(p.GetXxConst()[0], 0.0);
    EXPECT_DOUBLE_EQ(p.GetXxConst()[1], 1.0);
    // Statuses trade places too: the basic dual row gives a nonbasic column at its lower bound,
    // and the dual row at its bound gives a basic column.
    EXPECT_EQ(p.GetKxConst()[0], VnlStaLo);
    EXPECT_EQ(p.GetKxConst()[1], VnlStaBa);
    EXPECT_DOUBLE_EQ(p.GetYConst()[0], 0.5);
    EXPECT_DOUBLE_EQ(p.GetRcConst()[0], 0.5);
    EXPECT_DOUBLE_EQ(p.GetRcConst()[1], 0.0);
    EXPECT_DOUBLE_EQ(p.GetXsConst()[0], 2.0);
    // One row means one basic variable, here the second column, and its value 1 is what the basic
    // value array must hold.
    EXPECT_EQ(p.GetBasisHeadConst()[0], 2);
    EXPECT_DOUBLE_EQ(p.GetXbConst()[0], 1.0);
    EXPECT_FALSE(t->NeedsUnscaledSolve());
}

TEST(LpTransformDualTest, StatusesSwapSidesAndAWrongDualFailsTheTest) {
    struct Case {
        int32_t dual, primal;
    };
    // Infeasibility and feasibility change sides between a problem and its dual. An
    // integer-feasible status has no counterpart, so it becomes unknown.
    for (const Case& c : {Case{VnlSolStatPrimInf, VnlSolStatDualInf}, Case{VnlSolStatDualInf, VnlSolStatPrimInf},
                          Case{VnlSolStatPrimFeas, VnlSolStatDualFeas}, Case{VnlSolStatIntFeas, VnlSolStatUnk}}) {
        Lp lp;
        loadSmall(lp);
        auto t = lp.Transform();
        t->BuildDual();
        t->GetSolution()->SetStatus(c.dual);
        t->UndoDual();
        EXPECT_EQ(lp.solution.GetStatus(), c.primal);
        EXPECT_FALSE(t->NeedsUnscaledSolve());
    }
    Lp lp;
    loadSmall(lp);
    auto t = lp.Transform();
    t->BuildDual();
    fillSmallDualOptimum(*t->GetSolution());
    // With w = 0.75 as the row dual, the second column would have reduced cost 1 - 2 * 0.75 =
    // -0.5, although a basic column needs 0. The mapped solution therefore fails the tolerance
    // test despite its optimal status.
    t->GetSolution()->GetXx()[0] = 0.75;  // not the optimum
    t->GetSolution()->SetStatus(VnlSolStatOpt);
    t->UndoDual();
    EXPECT_TRUE(t->NeedsUnscaledSolve());
}

TEST(LpTransformDualTest, ScalingActsOnTheDualAndBothComeBack) {
    Lp lp;
    loadEveryKey(lp);
    const Dense a = denseOf(lp.matrix);
    const StoreImage rows0(lp.rows), cols0(lp.cols);
    auto t = lp.Transform();
    t->BuildDual();
    // The factors belong to the 5 by 7 dual, so they have to be taken out again before UndoDual
    // brings the original shape back.
    t->Scale(true);
    t->Unscale(1e-6, 1e-6);
    t->UndoDual();
    EXPECT_EQ(denseOf(lp.matrix), a);
    EXPECT_EQ(denseOf(lp.matrixT), transposed(a));
    EXPECT_TRUE(StoreImage(lp.rows) == rows0);
    EXPECT_TRUE(StoreImage(lp.cols) == cols0);
}

TEST(LpTransformDualTest, AFailedBuildLeavesNoDualBehind) {
    // Each round builds a new problem and refuses a later request, until BuildDual gets through
    // without meeting the refusal. A failed build must leave the problem as it was, as though it
    // had not been called.
    for (int64_t k = 0;; ++k) {
        Lp lp(CountingHeap::Heap());
        loadEveryKey(lp);
        lp.env.GetMemory()->Resize(5, 5, 10);
        const Dense a = denseOf(lp.matrix);
        const StoreImage rows0(lp.rows), cols0(lp.cols);
        const uint64_t dim0 = lp.env.GetMemory()->GetDimension(0);
        auto t = lp.Transform();
        // Reset just before the call, so that requests made while loading do not count towards k.
        CountingHeap::Reset();
        CountingHeap::Refuse(k);
        const int32_t code = CodeOf([&] { t->BuildDual(); });
        SCOPED_TRACE(k);
        // Clears the refusal at once, so that the checks, UndoDual and the destructors are not
        // affected by it.
        CountingHeap::Reset();
        if (code == 0) {
            // Guards against a loop that tests nothing: success at k = 4 or later means that at
            // least four different requests were refused before.
            EXPECT_GT(k, 3);
            t->UndoDual();
            break;
        }
        ASSERT_EQ(code, VnlRetSpace) << "refused request " << k;
        EXPECT_FALSE(t->IsDualized());
        EXPECT_EQ(t->GetNumRows(), 5);
        EXPECT_EQ(denseOf(lp.matrix), a) << "refused request " << k;
        EXPECT_EQ(denseOf(lp.matrixT), transposed(a)) << "refused request " << k;
        EXPECT_TRUE(StoreImage(lp.rows) == rows0);
        EXPECT_TRUE(StoreImage(lp.cols) == cols0);
        // This test leaves the tolerances at their defaults, so the default value shows that no
        // half-finished exchange remains.
        EXPECT_EQ(lp.dblPrm.Value(VnlPrmDbSimTolPrim), lp.dblPrm.Entry(VnlPrmDbSimTolPrim).defaultValue);
        EXPECT_EQ(lp.env.GetMemory()->GetDimension(0), dim0);
        EXPECT_EQ(lp.intInfo.entries[VnlInfoIntIsDualized].value, 0);
    }
}

TEST(LpTransformDualTest, AFailedUndoStillRestoresTheIncomingProblem) {
    for (int64_t k = 0;; ++k) {
        Lp lp(CountingHeap::Heap());
        loadEveryKey(lp);
        lp.env.GetMemory()->Resize(5, 5, 10);
        const Dense a = denseOf(lp.matrix);
        const uint64_t dim1 = lp.env.GetMemory()->GetDimension(1);
        auto t = lp.Transform();
        // Built before refusals begin, so only requests made by UndoDual can fail.
        t->BuildDual();
        CountingHeap::Reset();
        CountingHeap::Refuse(k);
        const int32_t code = CodeOf([&] { t->UndoDual(); });
        CountingHeap::Reset();
        SCOPED_TRACE(k);
        // These checks come before the test of the code, so they hold for failed rounds as well as
        // the successful one. They cover the problem, sizes and parameters, not the mapped
        // solution.
        EXPECT_EQ(denseOf(lp.matrix), a);
        EXPECT_EQ(denseOf(lp.matrixT), transposed(a));
        EXPECT_EQ(lp.env.GetMemory()->GetDimension(1), dim1);
        EXPECT_EQ(lp.intInfo.entries[VnlInfoIntIsDualized].value, 0);
        EXPECT_EQ(lp.dblPrm.Value(VnlPrmDbSimTolPrim), lp.dblPrm.Entry(VnlPrmDbSimTolPrim).defaultValue);
        if (code == 0) break;
        // A failure other than lack of memory ends the test here; otherwise the loop goes on to
        // the next request.
        ASSERT_EQ(code, VnlRetSpace);
    }
}

}  // namespace
}  // namespace mipsolver::test
