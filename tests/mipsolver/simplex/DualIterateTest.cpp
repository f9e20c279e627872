/*
 * Checks the steps of one dual simplex iteration (pricing dispatch, bound flips, accuracy checks,
 * basis change) mostly against values recomputed from scratch. One fixture builds a random dual
 * feasible basis with a single violated row. Its helpers compute the pivot row, a plain ratio test
 * and dense solutions, and one shared verifier compares the solver's state after a pivot with
 * them. The pivot row must be computed before entries, ratios or the row norm are read, because
 * these come from the solver's own work vectors. A second, two-row fixture runs real factor
 * updates to bring the update count to a chosen value, and tables of cases then probe each
 * threshold from both sides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "SimplexTestSupport.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "simplex/dual/DualSimplex.h"

namespace mipsolver::test {
namespace {

// A dual simplex over the world with its basis factorised (the head
// reordered, singular positions repaired by slacks).
std::unique_ptr<DualSimplex> FactoredDualSimplex(SimplexWorld& w) {
    // The object is built from pointers into w, so w must outlive it. Both fixtures below declare
    // w before d, so d is destroyed first.
    auto d = std::make_unique<DualSimplex>(&w.world.env, &w.world.env, w.world.matrix.GetNumRows(),
                                           w.world.matrix.GetNumCols(), &w.prmInt, &w.prmDb, &w.rowView, &w.colView,
                                           0.0, &w.world.matrix, &w.rowMatrix, &w.history, &w.lu, &w.solution,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true, true);
    d->SetSourceData(&w.rows, &w.cols);
    d->PrepareFactor();
    d->Refactor(true, false, true, nullptr, false);
    return d;
}

// A dual feasible basis of a random LP whose basic variables are free except
// the one at the leaving position, which violates its bounds. Everything the
// pivot must reproduce is computed here from dense LAPACK solves.
struct IterateWorld {
    struct Options {
        int32_t m = 8;
        // Counts the random columns alone. The fixture's own n is one larger when identicalColumn
        // is set, 13 instead of 12 with the defaults.
        int32_t n = 12;
        uint32_t seed = 1;
        int32_t rule = VnlSimPriceSteep;
        // The bound the leaving variable violates and goes to: true for its lower bound, false for
        // its upper one.
        bool toLower = true;
        // Gives the leaving variable two equal bounds, so it must end with the fixed status
        // whichever direction it leaves in.
        bool fixedLeaving = false;
        // Appends a column equal to the slack column of the leaving row and
        // makes it the ratio test's choice.
        bool identicalColumn = false;
    };

    // The initialisers depend on one another: rng is seeded first, columns draw from it, n is the
    // resulting column count, and w is built from m, n and columns. Every slack and column starts
    // free; bounds are put on the nonbasic variables and on the leaving one further down.
    explicit IterateWorld(const Options& o)
        : options(o), rng(o.seed), columns(makeColumns(o, rng)), m(o.m), n(static_cast<int32_t>(columns.size())),
          w(m, columns, std::vector<RowColElem>(m, RowColElem{VnlBndFr, 0.0, -kInf, kInf}),
            std::vector<RowColElem>(n, RowColElem{VnlBndFr, 0.0, -kInf, kInf})) {
        w.simplex->FreeWorkArrays();
        w.prmInt.Entry(VnlPrmIntSimDualPrice).value = o.rule;
        std::vector<std::pair<int32_t, int32_t>> basic;
        // Drawing from o.n rather than n columns keeps the appended column, variable m + o.n, out
        // of the starting basis, so that it is free to enter. Position 0 is then given to slack 0,
        // the slack whose column it copies.
        std::vector<int32_t> head = RandomHead(m, o.n, 0.5, rng);
        if (o.identicalColumn) head[0] = 0;
        for (int32_t p = 0; p < m; ++p)
            if (head[p] >= m) basic.emplace_back(p, head[p]);
        w.setBasic(basic);
        d = FactoredDualSimplex(w);
        // The factorisation may have reordered the head or replaced entries by slacks, so the
        // drawn head is stale. Everything from here on uses the head stored in the solution.
        const int32_t* h = w.solution.GetBasisHeadConst();
        head.assign(h, h + m);

        // Nonbasic variables sit at a bound of a box, with duals of the sign
        // that bound asks for; basic variables are free with zero duals.
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<double> y(static_cast<size_t>(m));
        for (double& v : y) v = 4.0 * unit(rng) - 2.0;
        // Works backwards from the wanted duals to the costs. With y fixed, a variable's reduced
        // cost is its cost minus a^T y, so a cost of a^T y + dual yields exactly that dual, and a
        // basic variable gets a^T y alone for a dual of zero. A slack's column is -1 in its own
        // row, hence -y[k].
        for (int32_t v = 0; v < m + n; ++v) {
            const bool slack = v < m;
            const int32_t k = slack ? v : v - m;
            RowColData& data = slack ? w.rows : w.cols;
            const double ay = slack ? -y[k] : dot(k, y);
            if (isBasic(v)) {
                data.SetCost(k, ay);
                continue;
            }
            // The box starts in (-2, 0] and is at least 1 wide, so the two bounds of a nonbasic
            // variable are always distinct.
            const double lo = -2.0 * unit(rng);
            const double up = lo + 1.0 + 2.0 * unit(rng);
            data.SetBoundKey(k, VnlBndRa);
            data.SetLowerBound(k, lo);
            data.SetUpperBound(k, up);
            bool atUpper = unit(rng) < 0.4;
            // Magnitudes lie in [0.5, 2): positive at the lower bound, negative at the upper one.
            // Staying well away from zero keeps the starting basis clearly dual feasible.
            double dual = (atUpper ? -1.0 : 1.0) * (0.5 + 1.5 * unit(rng));
            if (o.identicalColumn && v == m + n - 1) {
                // Its pivot-row entry equals the leaving slack's: it can
                // enter from the upper bound when the slack leaves to its
                // lower one, and from the lower bound otherwise.
                atUpper = o.toLower;
                // The leaving variable's own pivot-row entry has magnitude 1, so this column's
                // ratio is about 1e-4. Another variable, whose dual is at least 0.5, would need an
                // entry above 5000 to undercut it.
                dual = atUpper ? -1e-4 : 1e-4;
            }
            data.SetCost(k, ay + dual);
            (slack ? w.solution.GetKs() : w.solution.GetKx())[k] = atUpper ? VnlStaUp : VnlStaLo;
            (slack ? w.solution.GetXs() : w.solution.GetXx())[k] = atUpper ? up : lo;
        }
        std::copy(y.begin(), y.end(), w.solution.GetY());
        // Needs the costs and y written above; the primal values after it need the nonbasic values
        // set in the loop.
        d->ComputeDualSolution();
        const std::vector<double> xb = basicValues(head);
        std::copy(xb.begin(), xb.end(), w.solution.GetXb());

        r = o.identicalColumn ? positionOf(head, 0) : static_cast<int32_t>(rng() % m);
        p = head[r];
        const double gap = 0.5 + unit(rng);
        // Puts the violated bound 0.5 to 1.5 beyond the current value. With a basic value of 3 and
        // a gap of 0.75, leaving to the lower bound gives the box [3.75, 5.75], and leaving to the
        // upper bound gives [0.25, 2.25]. The other basic variables stay free, so this row is the
        // one violated row.
        const double bound = o.toLower ? xb[r] + gap : xb[r] - gap;
        RowColData& data = p < m ? w.rows : w.cols;
        const int32_t kp = p < m ? p : p - m;
        data.SetBoundKey(kp, o.fixedLeaving ? VnlBndFx : VnlBndRa);
        data.SetLowerBound(kp, o.fixedLeaving || o.toLower ? bound : bound - 2.0);
        data.SetUpperBound(kp, o.fixedLeaving || !o.toLower ? bound : bound + 2.0);

        d->AllocatePricing();
        // The solver is handed exact weights, so any error found after the pivot comes from the
        // update and not from the start. The candidates are rebuilt afterwards, once the bounds of
        // the leaving variable are in place.
        const std::vector<double> weights = ExactEdgeWeights(w.world.matrix, m, head);
        std::copy(weights.begin(), weights.end(), d->SteepestEdge().GetWeights());
        d->RebuildPricingCandidates();
        d->GetRunRecord().ClearFlags();
        d->GetRunRecord().leaving = p;
        d->GetRunRecord().iteration = 7;
        // The pivot changes the objective incrementally, so the record has to start from the true
        // value for the comparison after the pivot to mean anything.
        d->GetRunRecord().objective = objective();
    }

    // Static because it runs in the initialiser list, before the other members exist. It takes the
    // generator by reference, so the constructor body continues the same random sequence.
    static std::vector<Column> makeColumns(const Options& o, std::mt19937& rng) {
        std::vector<Column> c = RandomColumns(o.m, o.n, 3, rng);
        // A single -1 in row 0 is the column of slack 0 under A x - s = 0.
        if (o.identicalColumn) c.push_back({{0, -1.0}});
        return c;
    }
    // j is a column number, not a variable index; variable v corresponds to column v - m.
    double dot(int32_t j, const std::vector<double>& y) const {
        double s = 0.0;
        for (const auto& [i, v] : columns[j]) s += v * y[i];
        return s;
    }
    bool isBasic(int32_t v) const {
        return (v < m ? w.solution.GetKsConst()[v] : w.solution.GetKxConst()[v - m]) == VnlStaBa;
    }
    static int32_t positionOf(const std::vector<int32_t>& head, int32_t v) {
        // Yields head.size(), which is no valid position, when v is not in the head.
        return static_cast<int32_t>(std::find(head.begin(), head.end(), v) - head.begin());
    }
    double value(int32_t v) const {
        return v < m ? w.solution.GetXsConst()[v] : w.solution.GetXxConst()[v - m];
    }
    double cost(int32_t v) const { return v < m ? w.rows.GetCosts()[v] : w.cols.GetCosts()[v - m]; }

    // x_B = -B^-1 N x_N (the constraints read A x - s = 0).
    std::vector<double> basicValues(const std::vector<int32_t>& head) const {
        // Builds -N x_N and solves in place. A slack's column is -1, so its value is added, while
        // column entries are subtracted. With one row, a column entry 2 at value 3 and the slack
        // basic, the right side is -6 and the basis is -1, which gives the slack 6 = 2 * 3. Basic
        // variables are recognised by the head passed in, not by their status.
        std::vector<double> rhs(static_cast<size_t>(m), 0.0);
        for (int32_t v = 0; v < m + n; ++v) {
            if (std::find(head.begin(), head.end(), v) != head.end()) continue;
            if (v < m)
                rhs[v] += value(v);
            else
                for (const auto& [i, a] : columns[v - m]) rhs[i] -= a * value(v);
        }
        EXPECT_TRUE(DenseSolve(DenseBasis(w.world.matrix, m, head), m, false, rhs));
        return rhs;
    }
    // B^T y = c_B.
    std::vector<double> rowDuals(const std::vector<int32_t>& head) const {
        // Solves with the transposed basis, since each equation says that one basic variable has a
        // zero reduced cost.
        std::vector<double> rhs(static_cast<size_t>(m));
        for (int32_t p2 = 0; p2 < m; ++p2) rhs[p2] = cost(head[p2]);
        EXPECT_TRUE(DenseSolve(DenseBasis(w.world.matrix, m, head), m, true, rhs));
        return rhs;
    }
    // c^T x over slacks and columns, basic values from the solution.
    double objective() const {
        // Nonbasic values come from the slack and column arrays, but basic ones from the array
        // ordered by basis position. During a pivot that array is the one being kept up to date.
        const int32_t* head = w.solution.GetBasisHeadConst();
        double s = 0.0;
        for (int32_t v = 0; v < m + n; ++v)
            if (!isBasic(v)) s += cost(v) * value(v);
        for (int32_t i = 0; i < m; ++i) s += cost(head[i]) * w.solution.GetXbConst()[i];
        return s;
    }

    // The row of the inverse and the pivot row of the leaving row.
    void pivotRow() {
        // Both vectors are reused, so they are emptied first. The sign passed for the leaving
        // direction turns the row around, so the ratio test can apply one sign rule to both
        // directions.
        d->RowOfInverse().Clear();
        d->PivotRow().Clear();
        d->SimCalcUpdatedRowBInv(r, options.toLower ? -1.0 : 1.0, d->RowOfInverse(), 1e-12);
        d->CalcPivotRow(w.world.matrix, w.rowMatrix, d->RowOfInverse(), d->PivotRow(), p, 1e-12, false);
    }
    double entry(int32_t v) const {
        // Slack columns are unit columns up to sign, so their pivot-row entries are read straight
        // from the row of the inverse. The pivot row itself holds structural columns alone,
        // indexed without the offset m.
        return v < m ? d->RowOfInverse().GetValue(v) : d->PivotRow().GetValue(v - m);
    }
    // The textbook dual ratio test: among the nonbasic variables whose
    // pivot-row entry lets their dual reach zero, the smallest ratio.
    int32_t textbookRatioTest() const {
        // Stays -1 when no nonbasic variable can enter, which callers read as an infeasible LP. A
        // dual of 0.6 at the lower bound with entry -2 has ratio 0.3. Entries within 1e-9 of zero
        // are ignored, variables at neither bound status are passed over, and the strict
        // comparison keeps the lowest index on ties.
        int32_t best = -1;
        double bestRatio = kInf;
        for (int32_t v = 0; v < m + n; ++v) {
            if (isBasic(v)) continue;
            const double a = entry(v);
            const int8_t status = v < m ? w.solution.GetKsConst()[v] : w.solution.GetKxConst()[v - m];
            if ((status == VnlStaLo && a < -1e-9) || (status == VnlStaUp && a > 1e-9)) {
                const double dual = v < m ? w.solution.GetYsConst()[v] : w.solution.GetRcConst()[v - m];
                const double ratio = std::fabs(dual / a);
                if (ratio < bestRatio) bestRatio = ratio, best = v;
            }
        }
        return best;
    }
    double rowNormSquared() const {
        // Sums the stored entries alone. Squaring removes the direction's sign, so the result is
        // the leaving row's norm in either direction.
        double s = 0.0;
        for (int32_t k = 0; k < d->RowOfInverse().Nnz(); ++k) s += std::pow(d->RowOfInverse().Items()[k].value, 2);
        return s;
    }

    // The declaration order is the initialisation order: rng has to precede columns, and columns,
    // m and n have to precede w.
    Options options;
    std::mt19937 rng;
    std::vector<Column> columns;
    int32_t m;
    int32_t n;
    SimplexWorld w;
    std::unique_ptr<DualSimplex> d;
    // r is the leaving position in the basis head and p the variable found there before the pivot;
    // p keeps its value after that position has been taken over.
    int32_t r = -1;
    int32_t p = -1;
};

// Relative to b when b is large and absolute when it is below 1, so a reference near zero does not
// blow the error up: 0.001 against 0 gives 0.001, and 1001 against 1000 also gives 0.001.
double relativeError(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

void verifyPivot(IterateWorld& iw, int32_t q);

// One basis change for the textbook ratio test's choice: every value the
// pivot updates equals its recomputation on the new basis. False when no
// variable can enter (the leaving row proves the LP infeasible).
bool checkPivot(const IterateWorld::Options& options) {
    IterateWorld iw(options);
    const int32_t m = iw.m;
    iw.pivotRow();
    const int32_t q = iw.textbookRatioTest();
    if (q < 0) return false;
    if (options.identicalColumn) {
        EXPECT_EQ(q, m + iw.n - 1);
    }
    // The pivot entries and the leaving value are copied out before the basis change, which
    // replaces the state they are read from.
    const double pivot = iw.entry(q);
    const double pivotAtLeaving = iw.entry(iw.p);
    const int32_t r = iw.r;
    const double xr = iw.w.solution.GetXbConst()[r];

    iw.d->ChangeBasis(r, options.toLower, q, pivotAtLeaving, pivot, xr, iw.rowNormSquared());
    verifyPivot(iw, q);
    return true;
}

// After the basis change that brought q in at the leaving position.
void verifyPivot(IterateWorld& iw, int32_t q) {
    const IterateWorld::Options& options = iw.options;
    const int32_t m = iw.m;
    const int32_t r = iw.r;
    const RunRecord& record = iw.d->GetRunRecord();
    // An accepted pivot must leave no request behind, such as one to refactorise or to recompute
    // the primal values.
    EXPECT_TRUE(record.raised.none()) << record.raised;
    EXPECT_EQ(record.entering, q);
    std::vector<int32_t> head(iw.w.solution.GetBasisHeadConst(), iw.w.solution.GetBasisHeadConst() + m);
    EXPECT_EQ(head[r], q);
    EXPECT_EQ(iw.w.lu.GetHeadEntry(r), q);
    // An ordinary pivot adds one factor update. With the identical column the count stays 0,
    // although the head entry checked above must still name q.
    EXPECT_EQ(iw.w.lu.GetUpdateCount(), options.identicalColumn ? 0 : 1);
    EXPECT_TRUE(iw.isBasic(q));

    // The leaving variable sits at the bound it violated.
    const int32_t p = iw.p;
    const int8_t status = p < m ? iw.w.solution.GetKsConst()[p] : iw.w.solution.GetKxConst()[p - m];
    const RowColData& data = p < m ? iw.w.rows : iw.w.cols;
    const int32_t kp = p < m ? p : p - m;
    EXPECT_EQ(status, options.fixedLeaving ? VnlStaFx : options.toLower ? VnlStaLo : VnlStaUp);
    // Compared exactly, because the variable has to sit on the bound itself and not merely close
    // to it.
    EXPECT_EQ(iw.value(p), options.toLower ? data.GetLowerBounds()[kp] : data.GetUpperBounds()[kp]);

    // Nonbasic values are taken from the solution, so the leaving variable's new value counts
    // here, and so do any bound flips made during the iteration.
    const std::vector<double> xb = iw.basicValues(head);
    for (int32_t i = 0; i < m; ++i) EXPECT_LT(relativeError(iw.w.solution.GetXbConst()[i], xb[i]), 1e-9) << i;
    const std::vector<double> y = iw.rowDuals(head);
    for (int32_t i = 0; i < m; ++i) {
        EXPECT_LT(relativeError(iw.w.solution.GetYConst()[i], y[i]), 1e-9) << i;
        // The plus sign follows from the slack's column being -1: cost - (-y) is cost + y.
        // Structural columns use cost minus a^T y.
        EXPECT_LT(relativeError(iw.w.solution.GetYsConst()[i], iw.cost(i) + y[i]), 1e-9) << i;
    }
    for (int32_t j = 0; j < iw.n; ++j)
        EXPECT_LT(relativeError(iw.w.solution.GetRcConst()[j], iw.cost(m + j) - iw.dot(j, y)), 1e-9) << j;
    EXPECT_LT(relativeError(record.objective, iw.objective()), 1e-9);

    // The pricing of the rule in force holds exactly the rows now violated.
    const double tol = iw.w.prmDb.Value(VnlPrmDbSimTolPrim);
    // Counted from the recomputed values, not from the solver's own, so a stale candidate shows up
    // as a difference. A variable with two bounds counts once at most.
    int32_t violated = 0;
    for (int32_t i = 0; i < m; ++i) {
        const int32_t v = head[i];
        const RowColData& dv = v < m ? iw.w.rows : iw.w.cols;
        const int32_t k = v < m ? v : v - m;
        const uint8_t key = dv.GetBoundKeys()[k];
        const double x = xb[i];
        if ((HasLowerBound(key) && dv.GetLowerBounds()[k] - x > tol) ||
            (HasUpperBound(key) && x - dv.GetUpperBounds()[k] > tol))
            ++violated;
    }
    EXPECT_EQ(iw.d->CountPricingCandidates(), violated);
    // Exact weights are demanded of the steepest-edge rule alone. The comparison is relative to
    // the exact weight, the squared norm of a nonzero row of the inverse and therefore positive.
    if (options.rule == VnlSimPriceSteep) {
        const std::vector<double> weights = ExactEdgeWeights(iw.w.world.matrix, m, head);
        for (int32_t i = 0; i < m; ++i)
            EXPECT_LT(std::fabs(iw.d->SteepestEdge().GetWeights()[i] - weights[i]) / weights[i], 1e-9) << i;
    }
}

TEST(DualIterateTest, BasisChangeMatchesRecomputationOnTheNewBasis) {
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix})
        for (const bool toLower : {true, false}) {
            int32_t pivots = 0;
            // Seeds whose leaving row admits no entering variable do not count, so up to 40 are
            // tried for 6 pivots. At least six seeds run, so seeds 3 and 6 are reached and the
            // fixed leaving variable is covered.
            for (uint32_t seed = 1; seed <= 40 && pivots < 6; ++seed) {
                SCOPED_TRACE(testing::Message() << "rule " << rule << " toLower " << toLower << " seed " << seed);
                IterateWorld::Options o;
                o.seed = seed;
                o.rule = rule;
                o.toLower = toLower;
                o.fixedLeaving = seed % 3 == 0;
                pivots += checkPivot(o);
            }
            // Fails if the seeds run out first, so that the loop cannot pass by having tested too
            // few pivots.
            EXPECT_EQ(pivots, 6);
        }
}

// An entering column equal to the leaving slack's column renames the basis
// position in the factor instead of updating it.
TEST(DualIterateTest, IdenticalColumnSkipsTheFactorUpdate) {
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceMix})
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "rule " << rule << " seed " << seed);
            IterateWorld::Options o;
            o.seed = seed;
            o.rule = rule;
            o.identicalColumn = true;
            // There must be a pivot for every seed: the appended column is set up at the bound
            // from which it can enter.
            EXPECT_TRUE(checkPivot(o));
        }
}

// ---- Bound flips ------------------------------------------------------------

TEST(DualIterateTest, BoundFlipsMoveBasicValuesAndObjectiveLikeARecomputation) {
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix}) {
        SCOPED_TRACE(rule);
        IterateWorld::Options o;
        o.seed = 3;
        o.rule = rule;
        IterateWorld iw(o);
        const int32_t m = iw.m;
        MipSolution& sol = iw.w.solution;
        // Both lists hold variable indices, so a column is stored with the offset m. The offset is
        // removed below for the column arrays and added again for the flip list.
        std::vector<int32_t> nonbasicSlacks, nonbasicColumns;
        for (int32_t v = 0; v < m + iw.n; ++v)
            if (!iw.isBasic(v)) (v < m ? nonbasicSlacks : nonbasicColumns).push_back(v);
        ASSERT_GE(nonbasicSlacks.size(), 1u);
        ASSERT_GE(nonbasicColumns.size(), 4u);
        // Statuses and duals by hand: a slack at its lower bound whose dual
        // turned negative, a column at its upper bound whose dual turned
        // positive, a column at its lower bound with a positive dual, a column
        // with equal bounds.
        const int32_t slack = nonbasicSlacks[0];
        const int32_t c1 = nonbasicColumns[0] - m, c2 = nonbasicColumns[1] - m, c3 = nonbasicColumns[2] - m,
                      c4 = nonbasicColumns[3] - m;
        // The duals written here no longer match the costs. That does no harm in this test,
        // because the recomputed values and the objective use costs and primal values and never
        // read the duals.
        sol.GetKs()[slack] = VnlStaLo, sol.GetXs()[slack] = iw.w.rows.GetLowerBounds()[slack];
        sol.GetYs()[slack] = -0.3;
        sol.GetKx()[c1] = VnlStaUp, sol.GetXx()[c1] = iw.w.cols.GetUpperBounds()[c1];
        sol.GetRc()[c1] = 0.2;
        sol.GetKx()[c2] = VnlStaLo, sol.GetXx()[c2] = iw.w.cols.GetLowerBounds()[c2];
        sol.GetRc()[c2] = 0.4;
        iw.w.cols.SetUpperBound(c4, iw.w.cols.GetLowerBounds()[c4]);
        sol.GetKx()[c4] = VnlStaLo, sol.GetXx()[c4] = iw.w.cols.GetLowerBounds()[c4];
        sol.GetRc()[c4] = -0.1;
        std::vector<int32_t> head(sol.GetBasisHeadConst(), sol.GetBasisHeadConst() + m);
        // The nonbasic values have just been changed by hand, so basic values, objective and
        // candidates are brought into line, in that order, before the flips are applied. Otherwise
        // their differences would be mistaken for errors of the flips.
        const std::vector<double> before = iw.basicValues(head);
        std::copy(before.begin(), before.end(), sol.GetXb());
        iw.d->GetRunRecord().objective = iw.objective();
        iw.d->RebuildPricingCandidates();

        // Each entry pairs a variable index with a direction, 1 to the upper bound and 0 to the
        // lower. A flip is expected to go through when the sign of the dual favours the target
        // bound: the slack's -0.3 favours the upper one, the 0.2 of c1 the lower one.
        DualSimplex::BoundFlip* list = iw.d->BoundFlipList();
        list[0] = {slack, 1};       // applied
        list[1] = {head[0], 0};     // basic: skipped
        list[2] = {m + c1, 0};      // applied
        list[3] = {m + c2, 1};      // positive dual to the upper bound: skipped
        list[4] = {m + c3, 5};      // no such direction: skipped
        list[5] = {m + c4, 1};      // equal bounds: applied, moves nothing
        iw.d->SetBoundFlipCount(6);
        iw.d->ApplyBoundFlips(0.0);

        // Three of the six entries survive. They are moved to the front of the list in their old
        // order, so later steps can read the first BoundFlipCount() entries without gaps.
        EXPECT_EQ(iw.d->BoundFlipCount(), 3);
        EXPECT_EQ(list[0].index, slack);
        EXPECT_EQ(list[1].index, m + c1);
        EXPECT_EQ(list[2].index, m + c4);
        EXPECT_EQ(sol.GetKsConst()[slack], VnlStaUp);
        EXPECT_EQ(sol.GetXsConst()[slack], iw.w.rows.GetUpperBounds()[slack]);
        EXPECT_EQ(sol.GetKxConst()[c1], VnlStaLo);
        EXPECT_EQ(sol.GetXxConst()[c1], iw.w.cols.GetLowerBounds()[c1]);
        EXPECT_EQ(sol.GetKxConst()[c2], VnlStaLo);
        // The status changes although the value cannot, since both bounds are equal.
        EXPECT_EQ(sol.GetKxConst()[c4], VnlStaUp);
        for (int32_t v = 0; v < m + iw.n; ++v) {
            // The two marker arrays are indexed by variable, slacks first, and must be zero for
            // each skipped entry as well.
            const bool up = v == slack || v == m + c4;
            EXPECT_EQ(iw.d->FlipsToUpper()[v], up ? 1 : 0) << v;
            EXPECT_EQ(iw.d->FlipsToLower()[v], v == m + c1 ? 1 : 0) << v;
        }
        const std::vector<double> after = iw.basicValues(head);
        double moved = 0.0;
        for (int32_t i = 0; i < m; ++i) {
            EXPECT_LT(relativeError(sol.GetXbConst()[i], after[i]), 1e-9) << i;
            moved = std::max(moved, std::fabs(after[i] - before[i]));
        }
        // Guards against an empty success: if the flips moved no basic value, the comparisons
        // above would hold without testing anything.
        EXPECT_GT(moved, 1e-3);
        EXPECT_LT(relativeError(iw.d->GetRunRecord().objective, iw.objective()), 1e-9);
    }
}

TEST(DualIterateTest, EmptyFlipListChangesNothing) {
    IterateWorld::Options o;
    IterateWorld iw(o);
    const std::vector<double> xb(iw.w.solution.GetXbConst(), iw.w.solution.GetXbConst() + iw.m);
    const double objective = iw.d->GetRunRecord().objective;
    // Emptied beforehand so that a nonzero count afterwards could come only from the call itself.
    iw.d->PrimalChange().Clear();
    iw.d->SetBoundFlipCount(0);
    iw.d->ApplyBoundFlips(0.0);
    EXPECT_EQ(iw.d->PrimalChange().Nnz(), 0);
    // Exact comparisons, here and for the basic values: with nothing to flip, not even rounding
    // may touch them.
    EXPECT_EQ(iw.d->GetRunRecord().objective, objective);
    for (int32_t i = 0; i < iw.m; ++i) EXPECT_EQ(iw.w.solution.GetXbConst()[i], xb[i]);
}

// ---- Accuracy checks ----------------------------------------------------------

// Two rows, slack basis; slack 1 (ranged [1, 3]) is the leaving variable at
// position 1. Real factor updates (column 0 in and out at position 0) set the
// update count the checks read.
struct CheckWorld {
    // Slacks are variables 0 and 1, columns are 2 and 3. Each column meets a single row, so
    // exchanging column 0 with slack 0 leaves position 1, where the leaving variable sits,
    // undisturbed.
    CheckWorld()
        : w(2, {{{0, 2.0}}, {{1, 1.0}}},
            {{VnlBndFr, 0.0, -kInf, kInf}, {VnlBndRa, 0.0, 1.0, 3.0}},
            std::vector<RowColElem>(2, RowColElem{VnlBndLo, 0.0, 0.0, kInf})) {
        w.simplex->FreeWorkArrays();
        // The primal and dual tolerances differ by a factor of 100, which lets the cases tell
        // which of them a check used.
        w.prmDb.Entry(VnlPrmDbSimTolPrim).value = 1e-6;
        w.prmDb.Entry(VnlPrmDbSimTolDual).value = 1e-4;
        d = FactoredDualSimplex(w);
        d->AllocatePricing();
        d->GetRunRecord().ClearFlags();
        d->GetRunRecord().leaving = 1;
        d->GetRunRecord().iteration = 7;
    }
    void updates(int32_t k, int32_t limit) {
        // Raised so that none of the k updates runs into the limit; the limit under test is set at
        // the end.
        w.lu.SetUpdateLimit(1000);
        for (int32_t u = 0; u < k; ++u) {
            // Variable 2 (column 0) enters on even steps and slack 0 on odd ones. The pivots at
            // position 0 are 2 / -1 = -2 and -1 / 2 = -0.5, never near zero. An even k therefore
            // returns to the slack basis, while 11 updates end with column 0 at position 0.
            const int32_t entering = u % 2 == 0 ? 2 : 0;
            d->PivotColumn().Clear();
            d->UpdateSpike().Clear();
            double dq = 0.0;
            d->CalcUpdatedColumn(entering, w.world.matrix, d->PivotColumn(), d->UpdateSpike(), dq, 1e-12);
            ASSERT_EQ(d->UpdateFactor(0, entering, d->PivotColumn().GetValue(0), d->UpdateSpike()), 0);
            // The factor is updated directly here, without a full basis change, so the head is
            // kept in step by hand for the next round.
            w.solution.GetBasisHead()[0] = entering;
        }
        ASSERT_EQ(w.lu.GetUpdateCount(), k);
        // Set last, so a limit may lie below the number of updates already made, as in the case
        // with 22 updates and limit 10.
        w.lu.SetUpdateLimit(limit);
    }
    SimplexWorld w;
    std::unique_ptr<DualSimplex> d;
};

TEST(DualIterateTest, PivotAgreementThresholds) {
    struct Case {
        const char* name;
        int32_t updates;
        double pivotAtLeaving, aCol, aRow;
        // result is the returned verdict on the pivot and refactor the request left in the run
        // record. They are independent: a doubtful pivot may be accepted while a refactorisation
        // is still requested.
        bool result, refactor;
    };
    // Neighbouring cases sit on both sides of a limit: the same disagreement passes silently at 10
    // updates and asks for a refactorisation at 11, and an error of 1e-4 in the leaving entry does
    // so at 66 but not at 65. In this table a rejected pivot always comes with a refactorisation
    // request. At 1e-4 the column pivot is too small to compare, so even a row value of -5 is
    // accepted.
    const Case cases[] = {
        {"fresh factor trusts two digits", 0, 1.0, 1.0, 1.1, true, false},
        {"two digits after 10 updates", 10, 1.0, 1.0, 1.1, true, false},
        {"two digits after 11 updates", 11, 1.0, 1.0, 1.1, true, true},
        {"three digits after 11 updates", 11, 1.0, 1.0, 1.01, true, false},
        {"tiny column pivot vetoes", 0, 1.0, 9e-13, 9e-13, false, true},
        {"small column pivot is not judged", 66, 1.0, 1e-4, -5.0, true, false},
        {"leaving entry 0.001 vetoes", 0, 0.001, 1.0, 1.0, false, true},
        {"leaving entry above 0.001 passes", 0, 0.0011, 1.0, 1.0, true, false},
        {"leaving entry off by 1e-4 after 65 updates", 65, 1.0001, 1.0, 1.0, true, false},
        {"leaving entry off by 1e-4 after 66 updates", 66, 1.0001, 1.0, 1.0, true, true},
        {"leaving entry off by 1e-3 after 43 updates", 43, 1.001, 1.0, 1.0, true, true},
        {"seven digits after 66 updates", 66, 1.0, 1.0, 1.0 + 4e-7, true, true},
        {"eight digits after 66 updates", 66, 1.0, 1.0, 1.0 + 4e-8, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case, because raised requests and factor updates would carry over.
        CheckWorld cw;
        cw.updates(c.updates, 300);
        EXPECT_EQ(cw.d->CheckPivotAgreement(c.pivotAtLeaving, c.aCol, c.aRow), c.result);
        EXPECT_EQ(cw.d->GetRunRecord().IsPending(SimCmdRefac), c.refactor);
    }
}

TEST(DualIterateTest, ReducedCostAccuracyThresholds) {
    // Two comparisons are tested separately. The cases on age keep column equal to recomputed and
    // vary updated; the cases on update counts keep updated equal to recomputed, vary column, and
    // use iteration 0 so that the age is just 1. The first case disagrees in both values, yet
    // nothing is raised, because a recomputed value of 0.1 is too small to check.
    struct Case {
        const char* name;
        int32_t updates, limit, iteration;
        double recomputed, updated, column;
        bool dualSlacks, refactor;
    };
    // The period is 100 here; the dual slacks were never recomputed, so their
    // age is the iteration + 1.
    const Case cases[] = {
        {"0.1 is never checked", 66, 100, 999, 0.1, 5.0, 5.0, false, false},
        {"two digits, age 11", 0, 100, 10, 1.0, 1.1, 1.0, false, false},
        {"two digits, age 31", 0, 100, 30, 1.0, 1.1, 1.0, true, false},
        {"three digits, age 50", 0, 100, 49, 1.0, 1.01, 1.0, false, false},
        {"three digits, age 51", 0, 100, 50, 1.0, 1.01, 1.0, true, false},
        {"four digits, age 1000", 0, 100, 999, 1.0, 1.001, 1.0, false, false},
        {"column three digits, 43 updates", 43, 100, 0, 1.0, 1.0, 1.01, false, false},
        {"column two digits, 43 updates", 43, 100, 0, 1.0, 1.0, 1.1, false, true},
        {"column two digits, limit 200", 43, 200, 0, 1.0, 1.0, 1.1, false, false},
        {"column one digit, limit 200", 43, 200, 0, 1.0, 1.0, 2.0, false, true},
        {"small limits count as 100", 22, 10, 0, 1.0, 1.0, 1.1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckWorld cw;
        cw.updates(c.updates, c.limit);
        cw.d->GetRunRecord().iteration = c.iteration;
        cw.d->CheckReducedCostAccuracy(c.recomputed, c.updated, c.column);
        EXPECT_EQ(cw.d->GetRunRecord().IsPending(SimCmdCalcDualSlacks), c.dualSlacks);
        EXPECT_EQ(cw.d->GetRunRecord().IsPending(SimCmdRefac), c.refactor);
    }
}

TEST(DualIterateTest, LeavingRowThresholds) {
    struct Case {
        const char* name;
        int32_t updates;
        bool phaseOne;
        double lower;  // of the leaving slack (upper 3)
        // xb is the stored basic value, x the freshly computed one passed to the check.
        double xb, x;
        // infeasible is the returned verdict that the row still violates its bound; the other two
        // are requests expected in the run record.
        bool infeasible, recompute, refactor;
    };
    // The shrunk tolerance lies between 4e-7 and 6e-7: with a stored violation of 5e-5, a
    // recomputed violation of 6e-7 still counts and one of 4e-7 does not, though both are below
    // the plain 1e-6. In the last two cases the recomputed violation is 5e-5, which is above the
    // primal 1e-6 but below the dual 1e-4. With values 0.5 and -5 both violate the bound, yet
    // after 11 updates the disagreement alone withdraws the row.
    const Case cases[] = {
        {"agreeing values below the bound", 0, false, 1.0, 0.5, 0.5, true, false, false},
        {"recomputed value at the bound", 0, false, 1.0, 0.5, 1.0, false, true, false},
        {"violation shrinks the tolerance", 0, false, 1.0, 1.0 - 5e-5, 1.0 - 6e-7, true, false, false},
        {"below the shrunk tolerance", 0, false, 1.0, 1.0 - 5e-5, 1.0 - 4e-7, false, true, false},
        {"disagreement after 11 updates", 11, false, 1.0, 0.5, -5.0, false, true, true},
        {"disagreement after 10 updates", 10, false, 1.0, 0.5, -5.0, true, false, false},
        {"primal tolerance outside phase one", 0, false, 0.0, -1.0, -5e-5, true, false, false},
        {"dual tolerance in phase one", 0, true, 0.0, -1.0, -5e-5, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckWorld cw;
        cw.updates(c.updates, 300);
        // Bound, phase and basic value all decide which rows are candidates, so they are set
        // before the rebuild.
        cw.w.rows.SetLowerBound(1, c.lower);
        if (c.phaseOne) cw.d->GetRunRecord().Raise(SimCmdIsPhaseOne);
        cw.w.solution.GetXb()[1] = c.xb;
        cw.d->RebuildPricingCandidates();
        EXPECT_EQ(cw.d->CheckLeavingRow(true, 1, c.x), c.infeasible);
        EXPECT_EQ(cw.d->GetRunRecord().IsPending(SimCmdCalcPrimal), c.recompute);
        EXPECT_EQ(cw.d->GetRunRecord().IsPending(SimCmdRefac), c.refactor);
        EXPECT_FALSE(cw.d->GetRunRecord().IsPending(SimCmdImproveNumerics));
        // A row found feasible takes the recomputed value, priced again.
        EXPECT_EQ(cw.w.solution.GetXbConst()[1], c.infeasible ? c.xb : c.x);
        if (!c.infeasible) {
            // The row can remain a candidate with its new value. After 11 updates x is -5, a
            // violation of 6, so one candidate is expected; a violation of 4e-7 leaves none.
            EXPECT_EQ(cw.d->CountPricingCandidates(), c.lower - c.x > (c.phaseOne ? 1e-4 : 1e-6) ? 1 : 0);
        }
    }
}

// Leaving rows found feasible again and again, once the history is full,
// ask for numerical trouble handling.
TEST(DualIterateTest, RecurringFeasibleLeavingRowsAskForNumericalHelp) {
    for (const int32_t records : {999, 1000}) {
        SCOPED_TRACE(records);
        CheckWorld cw;
        for (int32_t k = 0; k < records; ++k) {
            RunRecord record;
            record.iteration = k;
            // Marks iterations 390, 400, ..., 990, which makes 61 records in both runs. The runs
            // therefore differ in nothing but whether record 999 is there to fill the history.
            if (k % 10 == 0 && k > 380) record.Raise(SimCmdFailedStability);
            cw.w.history.Push(record);
        }
        ASSERT_GT(cw.w.history.RaisedInWindow(SimCmdFailedStability), 50);
        cw.d->GetRunRecord().iteration = 1000;
        cw.w.solution.GetXb()[1] = 0.5;
        // The stored and recomputed values agree here, so the request for help can only stem from
        // the history and not from this row.
        EXPECT_TRUE(cw.d->CheckLeavingRow(true, 1, 0.5));
        EXPECT_EQ(cw.d->GetRunRecord().IsPending(SimCmdImproveNumerics), records == 1000);
    }
}

TEST(DualIterateTest, LeavingVariableWithoutTheViolatedBoundIsAnInternalError) {
    for (const bool toLower : {true, false}) {
        SCOPED_TRACE(toLower);
        CheckWorld cw;
        // Leaves the variable with just the bound on the opposite side, so the direction asks for
        // a bound that does not exist.
        cw.w.rows.SetBoundKey(1, toLower ? VnlBndUp : VnlBndLo);
        cw.w.solution.GetXb()[1] = toLower ? -5.0 : 5.0;
        try {
            cw.d->CheckLeavingRow(toLower, 1, cw.w.solution.GetXbConst()[1]);
            ADD_FAILURE() << "no error";
        } catch (const Exc& e) {
            EXPECT_EQ(e.code, VnlRetPosBug);
        }
        // The slack's description must be in the log when leaving to the lower bound and absent
        // when leaving to the upper one.
        EXPECT_EQ(cw.w.log.find("Info on slack :") != std::string::npos, toLower);
    }
}

// ---- Pricing dispatch ---------------------------------------------------------------

// The same pivot priced through UpdatePricing in one world and by the
// pricing object called directly in its twin: same basic values, weights,
// candidates, completed reduced cost and objective. One basic variable ends
// 1e-4 above its bound: a candidate under the primal tolerance (1e-6), not
// under the dual one (1e-3) that phase one uses.
TEST(DualIterateTest, UpdatePricingCallsThePricingObjectOfTheRule) {
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix, VnlSimPricePartial})
        for (const bool notIdentical : {true, false})
            for (const bool phaseOne : {false, true}) {
                SCOPED_TRACE(testing::Message() << "rule " << rule << " notIdentical " << notIdentical
                                                << " phaseOne " << phaseOne);
                IterateWorld::Options o;
                o.seed = 2;
                o.rule = rule;
                // Equal options mean equal seeds and so identical worlds, which is why the results
                // below can be compared exactly and not within a tolerance.
                std::unique_ptr<IterateWorld> twins[2] = {std::make_unique<IterateWorld>(o),
                                                         std::make_unique<IterateWorld>(o)};
                // An arbitrary starting value that both paths must change in the same way. The
                // later check against 0.25 makes sure that it was changed at all.
                double dcost[2] = {0.25, 0.25};
                // Picked once, in the first twin, and reused in the second so that both place the
                // tight bound on the same row. It indexes the stored entries of the pivot column,
                // not the basis positions.
                int32_t moved = -1;
                for (int32_t t = 0; t < 2; ++t) {
                    IterateWorld& iw = *twins[t];
                    iw.w.prmDb.Entry(VnlPrmDbSimTolPrim).value = 1e-6;
                    iw.w.prmDb.Entry(VnlPrmDbSimTolDual).value = 1e-3;
                    if (phaseOne) iw.d->GetRunRecord().Raise(SimCmdIsPhaseOne);
                    iw.d->GetRunRecord().iteration = 22;
                    iw.pivotRow();
                    const int32_t q = iw.textbookRatioTest();
                    ASSERT_GE(q, 0);
                    double d = 0.0;
                    iw.d->CalcUpdatedColumn(q, iw.w.world.matrix, iw.d->PivotColumn(), iw.d->UpdateSpike(), d, 1e-12);
                    const SparseVector<double>& alpha = iw.d->PivotColumn();
                    for (int32_t k = 0; k < alpha.Nnz() && moved < 0; ++k)
                        if (alpha.Items()[k].index != iw.r) moved = k;
                    ASSERT_GE(moved, 0);
                    // Position i ends 1e-4 above the upper bound of its variable.
                    const auto [i, a] = alpha.Items()[moved];
                    const double step = 0.5;
                    const int32_t v = iw.w.solution.GetBasisHeadConst()[i];
                    RowColData& data = v < iw.m ? iw.w.rows : iw.w.cols;
                    const int32_t k = v < iw.m ? v : v - iw.m;
                    data.SetBoundKey(k, VnlBndUp);
                    // The step takes the value to its old value plus step * a. From 2 with a = 0.4
                    // it ends at 2.2, so the upper bound becomes 2.1999. The bound key allows an
                    // upper bound alone, so no lower bound can interfere.
                    data.SetUpperBound(k, iw.w.solution.GetXbConst()[i] + step * a - 1e-4);
                    iw.d->RebuildPricingCandidates();
                    // Read before either path runs, so both twins pass on the values from before
                    // the update.
                    const double aCol = alpha.GetValue(iw.r);
                    const double norm2 = iw.rowNormSquared();
                    if (t == 0) {
                        iw.d->UpdatePricing(iw.options.toLower, iw.r, aCol, norm2, step, dcost[t], notIdentical);
                        continue;
                    }
                    const double tol = phaseOne ? 1e-3 : 1e-6;
                    const double* rc = iw.w.rowView.GetCosts();
                    const double* cc = iw.w.colView.GetCosts();
                    SimProgress& progress = iw.d->Progress();
                    // The pricing objects work on this progress record rather than on the run
                    // record. A direct call has to load the objective and iteration count first
                    // and copy the objective back afterwards, so that the run records can be
                    // compared.
                    progress.objective = iw.d->GetRunRecord().objective;
                    progress.iterations = 22;
                    const SparseVector<double>& rho = iw.d->RowOfInverse();
                    // The expected dispatch: the approximate rule ignores notIdentical, the mixed
                    // one passes it on, and steepest edge and partial share one object. There an
                    // identical column updates the primal values and leaves the weights alone,
                    // since the basis matrix has not changed.
                    if (rule == VnlSimPriceAppSteep)
                        iw.d->ApproximateSteepestEdge().UpdateWeights(alpha, iw.r, step, aCol, norm2, tol, rc, cc,
                                                                      dcost[t], false);
                    else if (rule == VnlSimPriceMix)
                        iw.d->Mixed().UpdateWeights(true, rho, alpha, iw.r, step, aCol, norm2, tol, rc, cc, dcost[t],
                                                    notIdentical);
                    else if (notIdentical)
                        iw.d->SteepestEdge().UpdateWeights(true, rho, alpha, iw.r, step, aCol, norm2, tol, rc, cc,
                                                           dcost[t], false);
                    else
                        iw.d->SteepestEdge().UpdatePrimal(alpha, iw.r, step, aCol, tol, rc, cc, dcost[t], false);
                    iw.d->GetRunRecord().objective = progress.objective;
                }
                IterateWorld& a = *twins[0];
                IterateWorld& b = *twins[1];
                EXPECT_EQ(dcost[0], dcost[1]);
                EXPECT_NE(dcost[0], 0.25);
                EXPECT_EQ(a.d->GetRunRecord().objective, b.d->GetRunRecord().objective);
                for (int32_t i = 0; i < a.m; ++i) {
                    EXPECT_EQ(a.w.solution.GetXbConst()[i], b.w.solution.GetXbConst()[i]) << i;
                    EXPECT_EQ(a.d->SteepestEdge().GetWeights()[i], b.d->SteepestEdge().GetWeights()[i]) << i;
                    EXPECT_EQ(a.d->ApproximateSteepestEdge().GetWeights()[i],
                              b.d->ApproximateSteepestEdge().GetWeights()[i])
                        << i;
                }
                EXPECT_EQ(a.d->CountPricingCandidates(), b.d->CountPricingCandidates());
                const SparseVector<double>& ca = rule == VnlSimPriceAppSteep
                                                     ? a.d->ApproximateSteepestEdge().GetCandidates()
                                                     : a.d->SteepestEdge().GetCandidates();
                const int32_t position = a.d->PivotColumn().Items()[moved].index;
                // The row ends 1e-4 above its bound, so it must be present with the tolerance 1e-6
                // and absent with 1e-3.
                EXPECT_EQ(ca.PositionOf(position) >= 0, !phaseOne);
            }
}

// ChooseLeavingRow asks the pricing object of the rule in force: here the
// steepest-edge object holds position 0 and the approximate one positions 1
// and (barely violated) 0, so the mixed object, whose members must agree on
// their candidates, refuses.
TEST(DualIterateTest, LeavingRowComesFromThePricingObjectOfTheRule) {
    struct Case {
        const char* name;
        int32_t rule, hotstartRule;
        bool hotstart;
        int32_t expected;  // -2: internal error
    };
    const Case cases[] = {
        {"steepest edge", VnlSimPriceSteep, VnlSimPriceAppSteep, false, 0},
        {"free prices like steepest edge", VnlSimPriceFree, VnlSimPriceAppSteep, false, 0},
        {"partial prices like steepest edge", VnlSimPricePartial, VnlSimPriceAppSteep, false, 0},
        {"unknown rule prices like steepest edge", 7, VnlSimPriceAppSteep, false, 0},
        {"approximate steepest edge", VnlSimPriceAppSteep, VnlSimPriceSteep, false, 1},
        {"mixed", VnlSimPriceMix, VnlSimPriceSteep, false, -2},
        {"hot start takes the hot-start rule", VnlSimPriceSteep, VnlSimPriceAppSteep, true, 1},
        {"hot start with steepest edge", VnlSimPriceAppSteep, VnlSimPriceSteep, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckWorld cw;
        // In each case the ordinary and the hot-start rule differ, so reading the wrong parameter
        // gives a different answer. With steepest edge as the ordinary rule and the approximate
        // one for hot starts, a hot start must give 1 and a normal run 0.
        cw.w.prmInt.Entry(VnlPrmIntSimDualPrice).value = c.rule;
        cw.w.prmInt.Entry(VnlPrmIntSimDualPriceHotstart).value = c.hotstartRule;
        cw.d->SetHotstart(c.hotstart);
        // The arguments are position, violation and tolerance. The approximate object gets 1.0 at
        // position 1 and 1e-5 at position 0; both exceed 1e-6, but the larger one wins.
        cw.d->SteepestEdge().PriceRow(0, 1.0, 1e-6);
        cw.d->ApproximateSteepestEdge().PriceRow(1, 1.0, 1e-6);
        cw.d->ApproximateSteepestEdge().PriceRow(0, 1e-5, 1e-6);
        if (c.expected == -2) {
            try {
                cw.d->ChooseLeavingRow();
                ADD_FAILURE() << "no error";
            } catch (const Exc& e) {
                EXPECT_EQ(e.code, VnlRetPosBug);
            }
            continue;
        }
        EXPECT_EQ(cw.d->ChooseLeavingRow(), c.expected);
    }
}

// ---- The whole iteration -----------------------------------------------------

// Iterate with the ratio test's own choice: a basis change that equals the
// recomputation on the new basis, or a leaving row without an entering
// variable (the LP is infeasible), reported by its flag alone.
TEST(DualIterateTest, IterateChangesTheBasisLikeARecomputation) {
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix})
        for (const bool toLower : {true, false}) {
            int32_t pivots = 0, rays = 0;
            for (uint32_t seed = 1; seed <= 12; ++seed) {
                SCOPED_TRACE(testing::Message() << "rule " << rule << " toLower " << toLower << " seed " << seed);
                IterateWorld::Options o;
                o.seed = seed;
                o.rule = rule;
                o.toLower = toLower;
                IterateWorld iw(o);
                // Computed before the iteration, which changes the basis. The result only decides
                // whether an entering variable exists: the solver may choose another one, so the
                // verifier is given the variable it recorded.
                iw.pivotRow();
                const int32_t textbook = iw.textbookRatioTest();
                iw.d->Iterate(iw.r, toLower, true);
                const RunRecord& record = iw.d->GetRunRecord();
                if (textbook < 0) {
                    EXPECT_TRUE(record.IsPending(SimCmdFailedRatio));
                    // A second flag would mean that the iteration went on after the ratio test had
                    // failed.
                    EXPECT_EQ(record.raised.count(), 1u) << record.raised;
                    ++rays;
                    continue;
                }
                verifyPivot(iw, record.entering);
                ++pivots;
            }
            // The twelve seeds must produce both outcomes, so that neither branch above goes
            // untested.
            EXPECT_GE(pivots, 6);
            EXPECT_GE(rays, 1);
        }
}

// A pivot below 100 times the pivot tolerance is retried with randomised
// settings; the tolerance the retry raised is put back.
TEST(DualIterateTest, RetriedRatioTestRestoresThePivotTolerance) {
    IterateWorld::Options o;
    o.seed = 1;
    IterateWorld iw(o);
    // With a tolerance of 0.5 the retry limit is 100 * 0.5 = 50, so a pivot of ordinary size falls
    // below it.
    iw.w.prmDb.Entry(VnlPrmDbSimTolPivot).value = 0.5;
    iw.d->Iterate(iw.r, true, true);
    // Compared exactly, because the old value has to be put back and not recalculated. A raised
    // tolerance left behind would affect every later iteration.
    EXPECT_EQ(iw.w.prmDb.Value(VnlPrmDbSimTolPivot), 0.5);
}

}  // namespace
}  // namespace mipsolver::test
