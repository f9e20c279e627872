/*
 * Exercises the simplex engine's numerical core: refactorising a basis with slack repair, reduced
 * costs, the pivot row, the entering column, and refinement of primal and dual values. Small cases
 * carry results worked by hand, while random and netlib problems are checked against dense algebra
 * or recomputed residuals. Variables share one numbering: 0 to m-1 are the row slacks, whose
 * matrix column is minus a unit vector, and m + j is column j. The basis head lists the variable
 * at each position. Tests place variables with setBasic, but Refactor may reorder or replace them,
 * so the head is read again afterwards. Solves and updates need a valid factor first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LuTestSupport.h"
#include "SimplexTestSupport.h"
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


// One step of the ladder maps a tolerance and a search limit to the next pair. A tolerance lying
// exactly on a rung moves past it: 0.01 goes to 0.015, not to itself. From 0.9 on, both values
// come back unchanged, which is how a caller can tell that no step is left.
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
        // Starts at a value no case expects, so a call that leaves the output unwritten fails,
        // also at the top of the ladder where the old limit has to be handed back.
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
    // Shared by both twins, so the expected status and value hold whichever of the two the
    // factorisation leaves out. The order is bound key, cost, lower bound, upper bound.
    RowColElem column;
    int8_t status;
    double value;
};

// Each case follows one repair from start to end: the singular basis, the single tolerance step,
// the slack that comes in, the resting place of the column that goes out, and the recomputations
// then requested.
TEST(SimplexTest, RefactorRepairsSingularBasesWithSlacks) {
    // A range goes to the bound of smaller magnitude: -1 against 3 gives the lower one, while the
    // tie -2 against 2 gives the upper one. A free column has no bound to rest on, so it becomes
    // superbasic at 0.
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
        // With three rows, variables 3 and 4 are the twin columns 0 and 1. Position 2 keeps slack
        // 2, so the basis covers rows 0 and 2 and nothing reaches row 1.
        w.setBasic({{0, 3}, {1, 4}});
        // A return of 1 says the basis had to be changed. It is not an error here: the factor is
        // valid afterwards and the return code stays 0.
        ASSERT_EQ(w.simplex->Refactor(true, false, false, nullptr, false), 1);
        EXPECT_TRUE(w.lu.IsFactorValid());
        EXPECT_EQ(w.simplex->GetRetCode(), 0);
        EXPECT_NE(w.log.find("Increased marko tol from 8.0000000e-03 to 1.0000000e-02"), std::string::npos) << w.log;
        EXPECT_DOUBLE_EQ(w.lu.GetMarkowitzTolerance(), 0.01);
        // Slack 1 is basic, one of the twins left.
        const int32_t* head = w.solution.GetBasisHead();
        // Sorted because the factorisation is free to reorder positions; only the set of basic
        // variables is fixed.
        std::vector<int32_t> basic(head, head + 3);
        std::sort(basic.begin(), basic.end());
        ASSERT_TRUE(basic == (std::vector<int32_t>{1, 2, 3}) || basic == (std::vector<int32_t>{1, 2, 4}));
        EXPECT_EQ(w.solution.GetKs()[1], VnlStaBa);
        // Slacks are numbered below 3, so the largest entry is the twin that stayed. If that is
        // variable 3 (column 0), column 1 was displaced, otherwise column 0.
        const int32_t displaced = basic[2] == 3 ? 1 : 0;
        EXPECT_EQ(w.solution.GetKx()[displaced], c.status);
        // Compared exactly, since the value is the bound itself and not the result of a solve.
        EXPECT_EQ(w.solution.GetXx()[displaced], c.value);
        // Swapping a basic variable outdates the objective, the primal and dual values and the
        // dual slacks alike, so the repair must request them all again.
        for (const SimCmd command :
             {SimCmdCalcObj, SimCmdCalcPrimal, SimCmdCalcDual, SimCmdCalcDualSlacks, SimCmdCheckDualFeas})
            EXPECT_TRUE(w.simplex->GetRunRecord().IsPending(command));
    }
}

// Four separate worlds cover the outcomes next to a normal repair: nothing to repair, repair not
// allowed, no ladder step left, and a repair without log output.
TEST(SimplexTest, RefactorWithoutRepairOrAtTheTopOfTheLadder) {
    const RowColElem row{VnlBndFx, 0.0, 0.0, 0.0};
    const RowColElem col{VnlBndLo, 0.0, 0.0, kInf};
    const std::vector<Column> columns = {{{0, 1.0}}, {{0, 2.0}}, {{1, 1.0}, {2, 1.0}}};
    {
        // A sound basis: one factorisation, nothing asked of the run.
        SimplexWorld w(3, columns, {row, row, row}, {col, col, col});
        // Variable 5 is column 2, with entries in rows 1 and 2. Together with column 0 and slack 2
        // it gives every row a pivot.
        w.setBasic({{0, 3}, {1, 5}});
        // One value per basis position, in the order before the call: 10 belongs to variable 3, 20
        // to variable 5 and 30 to slack 2.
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
        // With the first argument false, the singular basis is reported by the return of 1 but
        // left alone: the tolerance stays at 0.008, slack 1 stays nonbasic and the factor remains
        // invalid.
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
        // At 0.9 the ladder returns its own input, so although repair is allowed the call ends
        // with the numerical return code and no valid factor.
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
        // The third argument suppresses the log line that the same repair writes elsewhere. The
        // step from 0.6 to 0.65 still happens, and the search limit moves with it, from 1 to 3.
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
    // No iteration has been counted yet, not even iteration 0.
    EXPECT_EQ(s.GetRunRecord().iteration, -1);

    // Log level 0 silences both ends; shifting is on only at 1; with a
    // solution that holds values the bound shifting follows Internal3.
    w.prmInt.Entry(VnlPrmIntSimLogLevel).value = 0;
    // Parameters are read on construction, so a change to an entry shows only after the next
    // build. The value 2 checks that shifting asks for exactly 1 and not just for a nonzero value.
    w.prmInt.Entry(VnlPrmIntSimShifting).value = 2;
    w.prmInt.Entry(VnlPrmIntInternal1).value = 0;
    w.build(false, true);
    EXPECT_TRUE(w.simplex->IsQuietStart());
    EXPECT_TRUE(w.simplex->IsQuietEnd());
    EXPECT_FALSE(w.simplex->IsShiftingEnabled());
    EXPECT_FALSE(w.simplex->IsBoundShiftingEnabled());
    // From here on the solution counts as holding values. Internal1 is still 0, yet bound shifting
    // comes back on, so the setting is now taken from Internal3.
    w.solution.SetDefined();
    w.build(false, false);
    EXPECT_TRUE(w.simplex->IsBoundShiftingEnabled());
    // The two parameters trade values: with Internal1 at 1 and Internal3 at 0 the result must be
    // off, which rules out that Internal1 still has a say.
    w.prmInt.Entry(VnlPrmIntInternal3).value = 0;
    w.prmInt.Entry(VnlPrmIntInternal1).value = 1;
    w.build(false, false);
    EXPECT_FALSE(w.simplex->IsBoundShiftingEnabled());

    // The objective constant counts outside phase one only.
    w.build(false, false, 10.0);
    // All costs and row bounds are zero, so nothing but the constant 10 can show up in the
    // objectives.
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
        // Since 7 and 10 share no factor, the rows (i * 7) % 10 are all different and y gets
        // exactly the intended number of nonzeros. That count decides which form runs.
        for (int32_t i = 0; i < nonzeros; ++i) y[(i * 7) % m] = value(rng);
        w.simplex->ComputeReducedCosts(w.rows.GetCosts(), w.cols.GetCosts(), y.data(), ys.data(), rc.data());
        // The slack column is minus a unit vector, so c - a^T y becomes c + y for a row.
        for (int32_t i = 0; i < m; ++i) EXPECT_DOUBLE_EQ(ys[i], w.rows.GetCosts()[i] + y[i]);
        for (int32_t j = 0; j < 15; ++j) {
            double expected = w.cols.GetCosts()[j];
            for (const auto& [i, a] : columns[j]) expected -= y[i] * a;
            EXPECT_NEAR(rc[j], expected, 1e-12) << nonzeros << " duals, column " << j;
        }
    }
}

// ---- Vectors of one pivot ---------------------------------------------------

TEST(SimplexTest, RowOfInverseIsTheTransposedSolveOfAUnitRow) {
    PivotWorld pw(30, 45, 5);
    SimplexWorld& w = *pw.w;
    ASSERT_TRUE(w.lu.IsFactorValid());
    // An independent factor of the same basis, in head order, serves as the reference. Head order
    // matters because r is a basis position and not a row number.
    const DenseFactor dense(DenseBasis(w.world.matrix, 30, pw.Head()), 30);
    ASSERT_TRUE(dense.IsSound());
    for (const int32_t r : {0, 7, 29}) {
        for (const double v : {-1.0, 1.0}) {
            SparseVector<double> rho(w.world.env, 30, PoolRows, true);
            w.simplex->SimCalcUpdatedRowBInv(r, v, rho, 1e-12);
            std::vector<double> expected(30, 0.0);
            // The expected vector solves B^T x = v e_r, so passing v = -1 must flip the sign of
            // the whole result.
            expected[r] = v;
            dense.Solve(true, expected);
            EXPECT_LT(MaxRelativeError(ToDense(rho, 30), expected), 1e-10) << r << ' ' << v;
        }
    }
    // A row outside the basis is refused before anything is written.
    for (const int32_t r : {30, -1, 1 << 30}) {
        SparseVector<double> rho(w.world.env, 30, PoolRows, true);
        EXPECT_EQ(CodeOf([&] { w.simplex->SimCalcUpdatedRowBInv(r, 1.0, rho, 1e-12); }), VnlRetPosBug) << r;
        EXPECT_EQ(rho.Nnz(), 0);
    }
    // The work vectors are scoped to the loops above and are gone by now, so this looks at what
    // they left behind in the pools, including those from the refused calls.
    EXPECT_TRUE(RowZeroPoolsClean(w.world.env, 30));
}

// alpha_j = -(rho^T a_j) by both passes against a dense product, on random
// rho of every density: the column pass (dense rho) leaves out the basic
// columns other than the leaving one, the row pass keeps them.
TEST(SimplexTest, PivotRowAgreesWithTheDenseProductByBothPasses) {
    for (const uint32_t seed : {1u, 2u, 3u}) {
        const int32_t m = 40, n = 60;
        PivotWorld pw(m, n, seed);
        SimplexWorld& w = *pw.w;
        const std::vector<int32_t> head = pw.Head();
        int32_t leaving = -1;
        // Picks the last structural variable in the head. It must not be a slack, because alpha is
        // indexed by columns and the column pass has to let this one basic column through.
        for (int32_t v : head) leaving = v >= m ? v : leaving;
        ASSERT_GE(leaving, m);
        // The switch lies at 0.3 x 40 = 12 entries: 12 still takes the row pass and 13 is the
        // first count to take the column pass.
        for (const int32_t count : {0, 1, 3, 6, 12, 13, 40}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", rho entries " << count);
            SparseVector<double> rho(w.world.env, m, PoolRows, true);
            std::vector<double> r(m, 0.0);
            std::uniform_real_distribution<double> value(-3.0, 3.0);
            for (int32_t k = 0; k < count; ++k) {
                // 17 and 40 share no factor, so up to 40 values of k give distinct rows, and no
                // row is appended twice.
                const int32_t i = (k * 17 + static_cast<int32_t>(seed)) % m;
                r[i] = value(pw.rng);
                rho.AppendNew(i, r[i]);
            }
            SparseVector<double> alpha(w.world.env, n, PoolColumns, true);
            w.simplex->CalcPivotRow(w.world.matrix, w.rowMatrix, rho, alpha, leaving, 1e-12, false);
            const bool columnPass = count > 0.3 * m;
            std::vector<double> expected(n, 0.0);
            for (int32_t j = 0; j < n; ++j)
                for (const auto& [i, a] : pw.columns[j]) expected[j] -= r[i] * a;
            std::vector<bool> seen(n, false);
            for (int32_t p = 0; p < alpha.Nnz(); ++p) {
                const auto [j, x] = alpha.Items()[p];
                // The row pass can reach a column through several rows, but must merge the
                // contributions into one entry.
                EXPECT_FALSE(seen[j]) << j;
                seen[j] = true;
                EXPECT_NEAR(x, expected[j], 1e-12) << j;
                if (columnPass) {
                    EXPECT_TRUE(w.solution.GetKxConst()[j] != VnlStaBa || j == leaving - m) << j;
                    // The column pass walks the columns in turn, so its indices must strictly
                    // increase. The row pass gives no such promise.
                    if (p > 0) {
                        EXPECT_LT(alpha.Items()[p - 1].index, j);
                    }
                }
            }
            for (int32_t j = 0; j < n; ++j) {
                // A column may be missing for two reasons only: the column pass skipped it as
                // basic, or its true value is within the tolerance.
                const bool skipped = columnPass && w.solution.GetKxConst()[j] == VnlStaBa && j != leaving - m;
                if (!seen[j]) {
                    EXPECT_TRUE(skipped || std::fabs(expected[j]) <= 1e-12) << j;
                }
            }
            if (count == 0) {
                EXPECT_EQ(alpha.Nnz(), 0);
            }
            // With the basic columns asked for, the column pass has them all.
            if (columnPass) {
                // The last argument now asks for basic columns too, so the number of entries must
                // match the dense count with no exceptions.
                SparseVector<double> all(w.world.env, n, PoolColumns, true);
                w.simplex->CalcPivotRow(w.world.matrix, w.rowMatrix, rho, all, leaving, 1e-12, true);
                int32_t nonzero = 0;
                for (int32_t j = 0; j < n; ++j) nonzero += std::fabs(expected[j]) > 1e-12;
                EXPECT_EQ(all.Nnz(), nonzero);
            }
        }
        EXPECT_TRUE(RowZeroPoolsClean(w.world.env, m));
    }
}

using Entries = std::vector<std::pair<int32_t, double>>;

// The entries of a sparse vector in stored order.
Entries EntriesOf(const SparseVector<double>& v) {
    Entries out;
    for (int32_t p = 0; p < v.Nnz(); ++p) out.emplace_back(v.Items()[p].index, v.Items()[p].value);
    return out;
}

// Hand-made rows that show each pass's order and tolerance. Ten rows: rho of
// at most three entries takes the row pass, of four the column pass; five
// columns make the row pass dense past trunc(0.8 x 5) = 4 touched entries.
// Columns 3 (leaving) and 2 are basic.
TEST(SimplexTest, PivotRowPassesKeepTheirOrderAndTolerances) {
    const int32_t m = 10;
    const RowColElem free{VnlBndFr, 0.0, -kInf, kInf};
    // Row 0: columns 1, 3; row 1: 0, 1; row 2: all five; row 3: 2, 4.
    const std::vector<Column> columns = {{{1, 1.0}, {2, 1.0}},
                                         {{0, 2.0}, {1, -1.0}, {2, 1.0}},
                                         {{2, 1.0}, {3, 4.0}},
                                         {{0, -1.0}, {2, 1.0}},
                                         {{2, 0.25}, {3, -5.0}}};
    SimplexWorld w(m, columns, std::vector<RowColElem>(m, free), std::vector<RowColElem>(5, free));
    // Columns 3 and 2 take positions 0 and 3. Their entries -1 in row 0 and 4 in row 3 serve as
    // pivots, so the basis is regular and needs no repair that would change which columns are
    // basic.
    w.setBasic({{0, m + 3}, {3, m + 2}});
    w.simplex->PrepareFactor();
    ASSERT_EQ(w.simplex->Refactor(true, false, true, nullptr, false), 0);
    const auto run = [&](const Entries& entries, double tol, bool includeBasic) {
        SparseVector<double> rho(w.world.env, m, PoolRows, true);
        // Entries are appended in the order given, because the row pass visits rows in that order
        // and the result order depends on it.
        for (const auto& [i, v] : entries) rho.AppendNew(i, v);
        SparseVector<double> alpha(w.world.env, 5, PoolColumns, true);
        w.simplex->CalcPivotRow(w.world.matrix, w.rowMatrix, rho, alpha, m + 3, tol, includeBasic);
        return EntriesOf(alpha);
    };
    // First case traced: row 0 with 0.5 gives column 1 the value -0.5 x 2 = -1 and column 3 the
    // value 0.5; row 1 with 1 then gives column 0 the value -1 and lifts column 1 back to 0. Three
    // touched columns stay below the dense switch, so the order is 1, 3, 0 and the 0 stays. In the
    // third case all five columns are touched, so the output is sorted and filtered.
    const struct {
        const char* name;
        Entries rho;
        bool includeBasic;
        // In stored order, not sorted, since the order is part of what is tested.
        Entries alpha;
    } cases[] = {
        {"row pass: first-reached order, basic column 3 in, a cancellation to 0 kept",
         {{0, 0.5}, {1, 1.0}}, false, {{1, 0.0}, {3, 0.5}, {0, -1.0}}},
        {"row pass: rho below the tolerance unread", {{0, 0.5}, {3, 0.1}}, false, {{1, -1.0}, {3, 0.5}}},
        {"row pass turned dense after the last row: increasing order, 0.5 kept, 0 dropped",
         {{0, 1.0}, {2, -2.0}}, false, {{0, 2.0}, {2, 2.0}, {3, 3.0}, {4, 0.5}}},
        {"row pass turned dense before the last row", {{2, -2.0}, {0, 1.0}}, false,
         {{0, 2.0}, {2, 2.0}, {3, 3.0}, {4, 0.5}}},
        {"column pass: basic 2 out, leaving 3 in, rho's 0.1 used, 0.5 at the tolerance out",
         {{0, 1.0}, {1, 1.0}, {2, -2.0}, {3, 0.1}}, false, {{0, 1.0}, {1, 1.0}, {3, 3.0}, {4, 1.0}}},
        {"column pass with the basic columns", {{0, 1.0}, {1, 1.0}, {2, -2.0}, {3, 0.1}}, true,
         {{0, 1.0}, {1, 1.0}, {2, 1.6}, {3, 3.0}, {4, 1.0}}},
        {"column pass, at the tolerance", {{0, 1.0}, {1, 1.0}, {2, -2.0}, {5, 1.0}}, false,
         {{0, 1.0}, {1, 1.0}, {3, 3.0}}},
        {"empty rho", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A tolerance of 0.5 is coarse enough for hand-made values to land exactly on it. Column 4
        // gets -(-2 x 0.25) = 0.5 in two cases: the dense row pass keeps it, the column pass drops
        // it.
        const Entries got = run(c.rho, 0.5, c.includeBasic);
        ASSERT_EQ(got.size(), c.alpha.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].first, c.alpha[k].first) << k;
            EXPECT_NEAR(got[k].second, c.alpha[k].second, 1e-15) << k;
        }
    }
}

// With more than 100 times as many columns as rows, the pass follows the work
// estimate: sweeping the matrix outside the basis against the rows of rho at
// or above the tolerance. The column pass shows by leaving basic column 0 out.
TEST(SimplexTest, PivotRowPassFollowsTheWorkEstimateOnWideProblems) {
    const RowColElem free{VnlBndFr, 0.0, -kInf, kInf};
    // 1200 columns exceed 100 x 10, so the share of nonzeros in rho no longer decides; by that
    // rule one entry in ten rows would take the row pass.
    const int32_t m = 10, n = 1200;
    std::vector<Column> columns(n);
    // Row 0 holds columns 0 and 1; row 1 holds every column.
    for (int32_t j = 0; j < n; ++j) {
        if (j < 2) columns[j].emplace_back(0, 1.0);
        columns[j].emplace_back(1, 1.0);
    }
    SimplexWorld w(m, columns, std::vector<RowColElem>(m, free), std::vector<RowColElem>(n, free));
    w.setBasic({{0, m + 0}});
    w.simplex->PrepareFactor();
    ASSERT_EQ(w.simplex->Refactor(true, false, true, nullptr, false), 0);
    const auto hasBasicColumn = [&](const Entries& entries) {
        SparseVector<double> rho(w.world.env, m, PoolRows, true);
        for (const auto& [i, v] : entries) rho.AppendNew(i, v);
        SparseVector<double> alpha(w.world.env, n, PoolColumns, true);
        // Column 1 is named as leaving although column 0 is the basic one. Naming column 0 would
        // exempt it from the skip, and both passes would then return it.
        w.simplex->CalcPivotRow(w.world.matrix, w.rowMatrix, rho, alpha, m + 1, 1e-9, false);
        // Column 0 has a value of about -1 in all three calls, far above the tolerance, so its
        // absence can only come from the column pass skipping basic columns.
        return alpha.PositionOf(0) >= 0;
    };
    // Row 0 costs 2 against a sweep of about 1200: the row pass.
    EXPECT_TRUE(hasBasicColumn({{0, 1.0}}));
    // Row 1 costs 1200: the column pass.
    EXPECT_FALSE(hasBasicColumn({{1, 1.0}}));
    // Row 1 below the tolerance counts for nothing.
    EXPECT_TRUE(hasBasicColumn({{0, 1.0}, {1, 1e-12}}));
}

// B^-1 a_q against a dense solve, d reduced by a_q^T y (a slack's by -y_q),
// and the spike updates the factor to the new basis.
TEST(SimplexTest, UpdatedColumnSolvesTheEnteringColumnAndFeedsTheUpdate) {
    const int32_t m = 30, n = 45;
    PivotWorld pw(m, n, 11);
    SimplexWorld& w = *pw.w;
    std::vector<int32_t> head = pw.Head();
    const double* y = w.solution.GetYConst();
    std::vector<int32_t> entering;
    // All candidates are distinct and nonbasic at the start, and each enters just once, so each is
    // still nonbasic when its turn comes. The two asserts after the loop make sure that both
    // slacks and columns are among them.
    for (int32_t v = 0; v < m + n && entering.size() < 6; ++v)
        if (std::find(head.begin(), head.end(), v) == head.end() && v % 4 == 1) entering.push_back(v);
    ASSERT_TRUE(std::any_of(entering.begin(), entering.end(), [&](int32_t v) { return v < m; }));
    ASSERT_TRUE(std::any_of(entering.begin(), entering.end(), [&](int32_t v) { return v >= m; }));
    for (const int32_t q : entering) {
        SCOPED_TRACE(q);
        // Read afresh, since the previous round exchanged a variable and this round's dense
        // reference must use the current basis.
        head = pw.Head();
        SparseVector<double> column(w.world.env, m, PoolRows, true);
        SparseVector<double> spike(w.world.env, m, PoolRows, true);
        // Passed by reference: it goes in as the value to correct and comes back reduced by a_q^T
        // y.
        double d = 0.75;
        w.simplex->CalcUpdatedColumn(q, w.world.matrix, column, spike, d, 1e-12);
        std::vector<double> a(m, 0.0);
        double expectedD = 0.75;
        if (q < m) {
            // The slack's column is minus a unit vector, so a_q^T y = -y_q and subtracting it adds
            // y_q.
            a[q] = -1.0;
            expectedD += y[q];
        } else {
            for (const auto& [i, v] : pw.columns[q - m]) {
                a[i] = v;
                expectedD -= v * y[i];
            }
        }
        EXPECT_NEAR(d, expectedD, 1e-12);
        std::vector<double> expected = a;
        ASSERT_TRUE(DenseSolve(DenseBasis(w.world.matrix, m, head), m, false, expected));
        const std::vector<double> got = ToDense(column, m);
        EXPECT_LT(MaxRelativeError(got, expected), 1e-10);
        // Enter q at the position of the largest pivot; the updated factor
        // solves the new basis.
        int32_t position = 0;
        // The largest entry of the updated column is a safe distance from zero, which a pivot must
        // be: a zero there would make the exchanged basis singular.
        for (int32_t p = 1; p < m; ++p) position = std::fabs(got[p]) > std::fabs(got[position]) ? p : position;
        // The spike must be the one computed for this same q against the factor as it stands,
        // before any other update.
        ASSERT_EQ(w.simplex->UpdateFactor(position, q, got[position], spike), 0);
        head[position] = q;
        if (q >= m) w.solution.GetKx()[q - m] = VnlStaBa;
        // The test records the exchange in the solution itself; the next round builds its dense
        // basis from this head, so factor and head must agree.
        w.solution.GetBasisHead()[position] = q;
        SparseVector<double> unit(w.world.env, m, PoolRows, true), x(w.world.env, m, PoolRows, true);
        unit.AppendNew(3, 1.0);
        // Solving for one unit vector tests the updated factor on its own, apart from the column
        // it was updated with.
        w.lu.Ftran(unit, x, LuSlotPrimalRefine, 1e-14, nullptr, false);
        std::vector<double> e3(m, 0.0);
        e3[3] = 1.0;
        ASSERT_TRUE(DenseSolve(DenseBasis(w.world.matrix, m, head), m, false, e3));
        EXPECT_LT(MaxRelativeError(ToDense(x, m), e3), 1e-9);
    }
    EXPECT_TRUE(RowZeroPoolsClean(w.world.env, m));
}

// Seeded bases of netlib LPs (repaired by the refactorisation): one or two
// refinement steps from zero leave relative residuals below 1e-9 in
// A x - s = 0 and in the dual slacks of the basic variables.
class SimplexNetlibRefine : public ::testing::TestWithParam<const char*> {};

TEST_P(SimplexNetlibRefine, RefinedValuesAndDualsLeaveSmallResiduals) {
    if (tarvek::test::NetlibFolder().empty()) GTEST_SKIP() << "no netlib folder";
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(GetParam());
    // A reference into the loaded object, which therefore has to outlive every use of the model
    // below.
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
    // Every position below both m and n gets a column with even odds, otherwise it keeps its
    // slack. Drawing from a shuffled permutation means no column is placed twice.
    for (int32_t p = 0; p < m && p < n; ++p)
        if (rng() % 2) basic.emplace_back(p, m + order[p]);
    w.setBasic(basic);
    w.simplex->PrepareFactor();
    // The return value is ignored on purpose of the check below: 0 and 1 are both fine, as a
    // random basis may need repair, and only a valid factor matters.
    w.simplex->Refactor(true, false, true, nullptr, false);
    ASSERT_TRUE(w.lu.IsFactorValid());

    std::fill(w.solution.GetXb(), w.solution.GetXb() + m, 0.0);
    // Starting from zero, the first step has to produce the whole solution, and the second
    // corrects what rounding left over.
    for (int step = 0; step < 2; ++step) w.simplex->RefinePrimalSolution(1e-12);
    // Refinement works on the values by basis position; this carries them over to the row and
    // column values that the residual reads.
    w.simplex->StoreBasicValues();
    const double* xs = w.solution.GetXs();
    const double* xx = w.solution.GetXx();
    // The scale starts at 1, so rows with tiny terms are judged by absolute error and rows with
    // large terms relative to their size. The copy of xs only sets the length, as the loop below
    // overwrites it.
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
    // Derives the dual slacks of rows and columns from the refined y, so it has to follow the
    // refinement; the last check in the loop compares them.
    w.simplex->ComputeDualSolution();
    const double* y = w.solution.GetY();
    const int32_t* head = w.solution.GetBasisHead();
    worst = 0.0;
    // Only basic variables are visited, because their dual slack must vanish; a nonbasic one may
    // rightly be nonzero.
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
        // Divided by the sum of the term sizes plus 1, so cancellation between large terms is not
        // mistaken for a bad solve.
        worst = std::max(worst, std::fabs(slack) / size);
        // The stored dual slacks of basic variables are the recomputed ones.
        EXPECT_NEAR(v < m ? w.solution.GetYs()[v] : w.solution.GetRc()[v - m], slack, 1e-9 * size);
    }
    EXPECT_LT(worst, 1e-9) << "dual";
}

// The model name also becomes the test name suffix. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, so a model added here must meet both.
INSTANTIATE_TEST_SUITE_P(Netlib, SimplexNetlibRefine,
                         ::testing::Values("afiro", "adlittle", "israel", "bandm", "25fv47", "scfxm2", "pilot4",
                                           "degen2", "ship04s", "perold"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mipsolver::test
