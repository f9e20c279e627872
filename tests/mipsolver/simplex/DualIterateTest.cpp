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

// A dual feasible basis of a random LP whose basic variables are free except
// the one at the leaving position, which violates its bounds. Everything the
// pivot must reproduce is computed here from dense LAPACK solves.
struct IterateWorld {
    struct Options {
        int32_t m = 8;
        int32_t n = 12;
        uint32_t seed = 1;
        int32_t rule = VnlSimPriceSteep;
        bool toLower = true;
        bool fixedLeaving = false;
        // Appends a column equal to the slack column of the leaving row and
        // makes it the ratio test's choice.
        bool identicalColumn = false;
    };

    explicit IterateWorld(const Options& o)
        : options(o), rng(o.seed), columns(makeColumns(o, rng)), m(o.m), n(static_cast<int32_t>(columns.size())),
          w(m, columns, std::vector<RowColElem>(m, RowColElem{VnlBndFr, 0.0, -kInf, kInf}),
            std::vector<RowColElem>(n, RowColElem{VnlBndFr, 0.0, -kInf, kInf})) {
        w.simplex->FreeWorkArrays();
        w.prmInt.Entry(VnlPrmIntSimDualPrice).value = o.rule;
        std::vector<std::pair<int32_t, int32_t>> basic;
        std::vector<int32_t> head = RandomHead(m, o.n, 0.5, rng);
        if (o.identicalColumn) head[0] = 0;
        for (int32_t p = 0; p < m; ++p)
            if (head[p] >= m) basic.emplace_back(p, head[p]);
        w.setBasic(basic);
        d = std::make_unique<DualSimplex>(&w.world.env, &w.world.env, m, n, &w.prmInt, &w.prmDb, &w.rowView,
                                          &w.colView, 0.0, &w.world.matrix, &w.rowMatrix, &w.history, &w.lu,
                                          &w.solution, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true,
                                          true);
        d->SetSourceData(&w.rows, &w.cols);
        d->PrepareFactor();
        d->Refactor(true, false, true, nullptr, false);
        const int32_t* h = w.solution.GetBasisHeadConst();
        head.assign(h, h + m);

        // Nonbasic variables sit at a bound of a box, with duals of the sign
        // that bound asks for; basic variables are free with zero duals.
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<double> y(static_cast<size_t>(m));
        for (double& v : y) v = 4.0 * unit(rng) - 2.0;
        for (int32_t v = 0; v < m + n; ++v) {
            const bool slack = v < m;
            const int32_t k = slack ? v : v - m;
            RowColData& data = slack ? w.rows : w.cols;
            const double ay = slack ? -y[k] : dot(k, y);
            if (isBasic(v)) {
                data.SetCost(k, ay);
                continue;
            }
            const double lo = -2.0 * unit(rng);
            const double up = lo + 1.0 + 2.0 * unit(rng);
            data.SetBoundKey(k, VnlBndRa);
            data.SetLowerBound(k, lo);
            data.SetUpperBound(k, up);
            bool atUpper = unit(rng) < 0.4;
            double dual = (atUpper ? -1.0 : 1.0) * (0.5 + 1.5 * unit(rng));
            if (o.identicalColumn && v == m + n - 1) {
                // Its pivot-row entry equals the leaving slack's: it can
                // enter from the upper bound when the slack leaves to its
                // lower one, and from the lower bound otherwise.
                atUpper = o.toLower;
                dual = atUpper ? -1e-4 : 1e-4;
            }
            data.SetCost(k, ay + dual);
            (slack ? w.solution.GetKs() : w.solution.GetKx())[k] = atUpper ? VnlStaUp : VnlStaLo;
            (slack ? w.solution.GetXs() : w.solution.GetXx())[k] = atUpper ? up : lo;
        }
        std::copy(y.begin(), y.end(), w.solution.GetY());
        d->ComputeDualSolution();
        const std::vector<double> xb = basicValues(head);
        std::copy(xb.begin(), xb.end(), w.solution.GetXb());

        r = o.identicalColumn ? positionOf(head, 0) : static_cast<int32_t>(rng() % m);
        p = head[r];
        const double gap = 0.5 + unit(rng);
        const double bound = o.toLower ? xb[r] + gap : xb[r] - gap;
        RowColData& data = p < m ? w.rows : w.cols;
        const int32_t kp = p < m ? p : p - m;
        data.SetBoundKey(kp, o.fixedLeaving ? VnlBndFx : VnlBndRa);
        data.SetLowerBound(kp, o.fixedLeaving || o.toLower ? bound : bound - 2.0);
        data.SetUpperBound(kp, o.fixedLeaving || !o.toLower ? bound : bound + 2.0);

        d->AllocatePricing();
        const std::vector<double> weights = edgeWeights(head);
        std::copy(weights.begin(), weights.end(), d->SteepestEdge().GetWeights());
        d->RebuildPricingCandidates();
        d->GetRunRecord().ClearFlags();
        d->GetRunRecord().leaving = p;
        d->GetRunRecord().iteration = 7;
        d->GetRunRecord().objective = objective();
    }

    static std::vector<Column> makeColumns(const Options& o, std::mt19937& rng) {
        std::vector<Column> c = RandomColumns(o.m, o.n, 3, rng);
        if (o.identicalColumn) c.push_back({{0, -1.0}});
        return c;
    }
    double dot(int32_t j, const std::vector<double>& y) const {
        double s = 0.0;
        for (const auto& [i, v] : columns[j]) s += v * y[i];
        return s;
    }
    bool isBasic(int32_t v) const {
        return (v < m ? w.solution.GetKsConst()[v] : w.solution.GetKxConst()[v - m]) == VnlStaBa;
    }
    static int32_t positionOf(const std::vector<int32_t>& head, int32_t v) {
        return static_cast<int32_t>(std::find(head.begin(), head.end(), v) - head.begin());
    }
    double value(int32_t v) const {
        return v < m ? w.solution.GetXsConst()[v] : w.solution.GetXxConst()[v - m];
    }
    double cost(int32_t v) const { return v < m ? w.rows.GetCosts()[v] : w.cols.GetCosts()[v - m]; }

    // x_B = -B^-1 N x_N (the constraints read A x - s = 0).
    std::vector<double> basicValues(const std::vector<int32_t>& head) const {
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
        std::vector<double> rhs(static_cast<size_t>(m));
        for (int32_t p2 = 0; p2 < m; ++p2) rhs[p2] = cost(head[p2]);
        EXPECT_TRUE(DenseSolve(DenseBasis(w.world.matrix, m, head), m, true, rhs));
        return rhs;
    }
    // ||e_i^T B^-1||^2 per position.
    std::vector<double> edgeWeights(const std::vector<int32_t>& head) const {
        DenseFactor factor(DenseBasis(w.world.matrix, m, head), m);
        EXPECT_TRUE(factor.IsSound());
        std::vector<double> result(static_cast<size_t>(m));
        for (int32_t i = 0; i < m; ++i) {
            std::vector<double> e(static_cast<size_t>(m), 0.0);
            e[i] = 1.0;
            factor.Solve(true, e);
            double s = 0.0;
            for (double x : e) s += x * x;
            result[i] = s;
        }
        return result;
    }
    // c^T x over slacks and columns, basic values from the solution.
    double objective() const {
        const int32_t* head = w.solution.GetBasisHeadConst();
        double s = 0.0;
        for (int32_t v = 0; v < m + n; ++v)
            if (!isBasic(v)) s += cost(v) * value(v);
        for (int32_t i = 0; i < m; ++i) s += cost(head[i]) * w.solution.GetXbConst()[i];
        return s;
    }

    // The row of the inverse and the pivot row of the leaving row.
    void pivotRow() {
        d->RowOfInverse().Clear();
        d->PivotRow().Clear();
        d->SimCalcUpdatedRowBInv(r, options.toLower ? -1.0 : 1.0, d->RowOfInverse(), 1e-12);
        d->CalcPivotRow(w.world.matrix, w.rowMatrix, d->RowOfInverse(), d->PivotRow(), p, 1e-12, false);
    }
    double entry(int32_t v) const {
        return v < m ? d->RowOfInverse().GetValue(v) : d->PivotRow().GetValue(v - m);
    }
    // The textbook dual ratio test: among the nonbasic variables whose
    // pivot-row entry lets their dual reach zero, the smallest ratio.
    int32_t textbookRatioTest() const {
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
        double s = 0.0;
        for (int32_t k = 0; k < d->RowOfInverse().Nnz(); ++k) s += std::pow(d->RowOfInverse().Items()[k].value, 2);
        return s;
    }

    Options options;
    std::mt19937 rng;
    std::vector<Column> columns;
    int32_t m;
    int32_t n;
    SimplexWorld w;
    std::unique_ptr<DualSimplex> d;
    int32_t r = -1;
    int32_t p = -1;
};

double relativeError(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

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
    const double pivot = iw.entry(q);
    const double pivotAtLeaving = iw.entry(iw.p);
    const int32_t r = iw.r;
    const double xr = iw.w.solution.GetXbConst()[r];

    iw.d->ChangeBasis(r, options.toLower, q, pivotAtLeaving, pivot, xr, iw.rowNormSquared());

    const RunRecord& record = iw.d->GetRunRecord();
    EXPECT_TRUE(record.raised.none()) << record.raised;
    EXPECT_EQ(record.entering, q);
    std::vector<int32_t> head(iw.w.solution.GetBasisHeadConst(), iw.w.solution.GetBasisHeadConst() + m);
    EXPECT_EQ(head[r], q);
    EXPECT_EQ(iw.w.lu.GetHeadEntry(r), q);
    EXPECT_EQ(iw.w.lu.GetUpdateCount(), options.identicalColumn ? 0 : 1);
    EXPECT_TRUE(iw.isBasic(q));

    // The leaving variable sits at the bound it violated.
    const int32_t p = iw.p;
    const int8_t status = p < m ? iw.w.solution.GetKsConst()[p] : iw.w.solution.GetKxConst()[p - m];
    const RowColData& data = p < m ? iw.w.rows : iw.w.cols;
    const int32_t kp = p < m ? p : p - m;
    EXPECT_EQ(status, options.fixedLeaving ? VnlStaFx : options.toLower ? VnlStaLo : VnlStaUp);
    EXPECT_EQ(iw.value(p), options.toLower ? data.GetLowerBounds()[kp] : data.GetUpperBounds()[kp]);

    const std::vector<double> xb = iw.basicValues(head);
    for (int32_t i = 0; i < m; ++i) EXPECT_LT(relativeError(iw.w.solution.GetXbConst()[i], xb[i]), 1e-9) << i;
    const std::vector<double> y = iw.rowDuals(head);
    for (int32_t i = 0; i < m; ++i) {
        EXPECT_LT(relativeError(iw.w.solution.GetYConst()[i], y[i]), 1e-9) << i;
        EXPECT_LT(relativeError(iw.w.solution.GetYsConst()[i], iw.cost(i) + y[i]), 1e-9) << i;
    }
    for (int32_t j = 0; j < iw.n; ++j)
        EXPECT_LT(relativeError(iw.w.solution.GetRcConst()[j], iw.cost(m + j) - iw.dot(j, y)), 1e-9) << j;
    EXPECT_LT(relativeError(record.objective, iw.objective()), 1e-9);

    // The pricing of the rule in force holds exactly the rows now violated.
    const double tol = iw.w.prmDb.Value(VnlPrmDbSimTolPrim);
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
    if (options.rule == VnlSimPriceSteep) {
        const std::vector<double> weights = iw.edgeWeights(head);
        for (int32_t i = 0; i < m; ++i)
            EXPECT_LT(std::fabs(iw.d->SteepestEdge().GetWeights()[i] - weights[i]) / weights[i], 1e-9) << i;
    }
    return true;
}

TEST(DualIterateTest, BasisChangeMatchesRecomputationOnTheNewBasis) {
    for (const int32_t rule : {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix})
        for (const bool toLower : {true, false}) {
            int32_t pivots = 0;
            for (uint32_t seed = 1; seed <= 40 && pivots < 6; ++seed) {
                SCOPED_TRACE(testing::Message() << "rule " << rule << " toLower " << toLower << " seed " << seed);
                IterateWorld::Options o;
                o.seed = seed;
                o.rule = rule;
                o.toLower = toLower;
                o.fixedLeaving = seed % 3 == 0;
                pivots += checkPivot(o);
            }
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
            EXPECT_TRUE(checkPivot(o));
        }
}

}  // namespace
}  // namespace mipsolver::test
