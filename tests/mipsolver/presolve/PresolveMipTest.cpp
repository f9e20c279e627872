// Random small integer programs presolved in MIP mode: the presolved
// problem (with its objective constant) has the optimum of the problem as
// stated, both found by enumeration; a problem presolve declares integer
// infeasible has no integer point; postsolve gives every cost, bound and
// coefficient back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DenseLp.h"
#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveAction.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();

// The best objective over the integer points of a problem given by its
// stores (column-wise matrix), +inf when there is none. Columns must be
// bounded.
double Enumerate(int32_t m, int32_t n, const RowColData& rows, const RowColData& cols, const Matrix& a,
                 double constant) {
    std::vector<double> lo(n), up(n);
    for (int32_t j = 0; j < n; ++j) {
        const uint8_t key = cols.GetBoundKeys()[j];
        lo[j] = std::ceil(cols.GetLowerBounds()[j] - 1e-9);
        up[j] = key == VnlBndFx ? lo[j] : std::floor(cols.GetUpperBounds()[j] + 1e-9);
    }
    std::vector<double> x(lo);
    double best = kNone;
    for (;;) {
        bool feasible = true;
        for (int32_t j = 0; j < n && feasible; ++j) feasible = x[j] <= up[j];
        if (feasible) {
            std::vector<double> r(m, 0.0);
            for (int32_t j = 0; j < n; ++j)
                for (int32_t e = 0; e < a.GetLengths()[j]; ++e)
                    r[a.GetIndices()[a.GetBegins()[j] + e]] += a.GetValues()[a.GetBegins()[j] + e] * x[j];
            for (int32_t i = 0; i < m && feasible; ++i) {
                const uint8_t key = rows.GetBoundKeys()[i];
                if (HasLowerBound(key) && r[i] < rows.GetLowerBounds()[i] - 1e-9) feasible = false;
                if (HasUpperBound(key) && r[i] > rows.GetUpperBounds()[i] + 1e-9) feasible = false;
            }
            if (feasible) {
                double f = constant;
                for (int32_t j = 0; j < n; ++j) f += cols.GetCosts()[j] * x[j];
                best = std::min(best, f);
            }
        }
        int32_t j = 0;
        while (j < n && x[j] >= up[j]) x[j] = lo[j], ++j;
        if (j == n) break;
        x[j] += 1;
    }
    return best;
}

struct Mip {
    // With chains, most rows are equations of two or three entries with
    // coefficients that often divide each other, so that the substitutions
    // of MIP mode find integral ones.
    explicit Mip(uint32_t seed, bool chains = false) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        env.SetConsoleOutput(false);
        m = pick(1, 6);
        n = pick(1, 6);
        std::vector<Bounded> colList, rowList;
        for (int32_t j = 0; j < n; ++j) {
            const double l = pick(-2, 1);
            switch (pick(0, 7)) {
                case 0:
                    colList.push_back({VnlBndFx, l, l, double(pick(-3, 3))});
                    break;
                case 1:  // fractional bounds, rounded inward
                    colList.push_back({VnlBndRa, l + 0.5, l + 2.5, double(pick(-3, 3))});
                    break;
                case 2:  // no integer inside
                    if (pick(0, 3) == 0) {
                        colList.push_back({VnlBndRa, l + 0.3, l + 0.7, double(pick(-3, 3))});
                        break;
                    }
                    [[fallthrough]];
                default:
                    colList.push_back({VnlBndRa, l, l + pick(0, 3), double(pick(-3, 3))});
                    break;
            }
        }
        Dense a(m, std::vector<double>(n, 0.0));
        for (int32_t i = 0; i < m; ++i) {
            const bool empty = pick(0, 5) == 0;
            for (int32_t j = 0; j < n; ++j)
                if (!empty && pick(0, 9) < 5) a[i][j] = pick(1, 3) * (pick(0, 1) ? 1 : -1);
            const double l = pick(-4, 2);
            switch (pick(0, 4)) {
                case 0:
                    rowList.push_back({VnlBndFr, 0, 0, 0});
                    break;
                case 1:
                    rowList.push_back({VnlBndLo, l, 0, 0});
                    break;
                case 2:
                    rowList.push_back({VnlBndUp, 0, l + 4, 0});
                    break;
                case 3:
                    rowList.push_back({VnlBndFx, l, l, 0});
                    break;
                default:
                    rowList.push_back({VnlBndRa, l, l + pick(0, 5), 0});
                    break;
            }
        }
        std::vector<uint8_t> types(static_cast<size_t>(n), VnlVarTypeInt);
        if (chains) {
            // A point of the box makes most equations feasible.
            std::vector<double> x0;
            for (const Bounded& b : colList) x0.push_back(b.key == VnlBndFx ? b.lower : std::ceil(b.lower));
            for (int32_t i = 0; i < m; ++i) {
                std::fill(a[i].begin(), a[i].end(), 0.0);
                const int32_t length = n == 1 ? 1 : pick(2, std::min<int32_t>(3, n));
                const int32_t base = pick(1, 3);
                for (int32_t e = 0; e < length; ++e)
                    a[i][pick(0, n - 1)] = base * pick(1, 3) * (pick(0, 1) ? 1 : -1);
                double r = 0;
                for (int32_t j = 0; j < n; ++j) r += a[i][j] * x0[j];
                if (pick(0, 5) == 0) r += pick(-2, 2);
                rowList[i] = pick(0, 3) > 0 ? Bounded{VnlBndFx, r, r, 0} : Bounded{VnlBndRa, r - 2, r + 1, 0};
            }
        }
        build(a, rowList, colList, types);
    }

    // A problem given whole.
    Mip(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList,
        const std::vector<uint8_t>& types) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        env.SetConsoleOutput(false);
        m = static_cast<int32_t>(rowList.size());
        n = static_cast<int32_t>(colList.size());
        build(a, rowList, colList, types);
    }

    void build(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList,
               const std::vector<uint8_t>& types) {
        stated = {a, rowList, colList, types};
        FillBounded(rows, rowList);
        FillBounded(cols, colList);
        for (int32_t j = 0; j < n; ++j) cols.SetType(j, types[j]);
        AppendDenseColumns(matrix, a, m, n);
        matrix.FlushPending();
        matrix.SyncCacheSize();
        solution.AddRows(m);
        solution.AddColumns(n);
        env.GetMemory()->Resize(m, n, m + n);
    }

    std::vector<double> Image() {
        std::vector<double> v;
        for (const RowColData* d : {&rows, &cols}) {
            v.push_back(d->GetCount());
            for (int32_t k = 0; k < d->GetCount(); ++k)
                v.insert(v.end(), {double(d->GetBoundKeys()[k]), d->GetCosts()[k], d->GetLowerBounds()[k],
                                   d->GetUpperBounds()[k], double(d->GetTypes()[k])});
        }
        for (int32_t i = 0; i < matrix.GetNumRows(); ++i)
            for (int32_t j = 0; j < matrix.GetNumCols(); ++j) v.push_back(matrix.GetCoefficient(i, j));
        return v;
    }

    // The problem as stated, before anything touched the stores.
    struct Stated {
        Dense a;
        std::vector<Bounded> rows, cols;
        std::vector<uint8_t> types;
    } stated;
    Env env{nullptr};
    int32_t m = 0, n = 0;
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    InfoIntTable intInfo;
    InfoDbTable dblInfo;
    RowColData rows{&env};
    RowColData cols{&env};
    Matrix matrix{&env, MemModuleMatrix};
    Matrix matrixT{&env, MemModuleMatrix};
    FlagHistory<33> history;
    Lu lu{&env, &matrix};
    MipSolution solution{&env};
};

TEST(PresolveMipTest, PresolvedMipsKeepTheirOptimumAndComeBack) {
    constexpr double kConstant = 1.25;
    int32_t reduced = 0, infeasible = 0, rounded = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Mip p(seed);
        const std::vector<double> image = p.Image();
        const double optimum = Enumerate(p.m, p.n, p.rows, p.cols, p.matrix, kConstant);
        InternPresolve presolve(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, kConstant, &p.matrix,
                                &p.matrixT, &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo,
                                &p.dblInfo, nullptr, nullptr, nullptr, nullptr);
        presolve.PresolveMip();
        rounded += presolve.GetKindCount(PresolveTypeTightBounds);
        if (presolve.HasReducedProblem()) {
            const int32_t rows = presolve.GetPresolvedNumRows(), cols = presolve.GetPresolvedNumCols();
            if (rows < p.m || cols < p.n) ++reduced;
            const double presolved = Enumerate(rows, cols, *presolve.GetPresolvedRowData(),
                                               *presolve.GetPresolvedColData(), *presolve.GetPresolvedMatrix(),
                                               presolve.GetPresolvedObjective());
            if (std::isinf(optimum)) {
                EXPECT_TRUE(std::isinf(presolved));
            } else {
                // The presolved objective is in the units of the objective scale.
                EXPECT_NEAR(presolved / presolve.GetObjectiveScale(), optimum, 1e-9);
            }
        } else {
            ++infeasible;
            EXPECT_EQ(presolve.GetStatus(), VnlSolStatIntInf);
            EXPECT_TRUE(std::isinf(optimum)) << "presolve declared a problem with optimum " << optimum << " infeasible";
        }
        presolve.PostsolveAndUpdateLogics();
        EXPECT_EQ(p.Image(), image);
        if (HasFailure()) break;
    }
    EXPECT_GT(reduced, 300);
    EXPECT_GT(infeasible, 30);
    EXPECT_GT(rounded, 100);
}

// Chains of equations of two and three entries: only integral substitutions
// happen, and the presolved problem keeps the optimum found by enumeration.
TEST(PresolveMipTest, IntegralSubstitutionsKeepTheOptimum) {
    int32_t doubletons = 0, tripletons = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Mip p(seed, true);
        const std::vector<double> image = p.Image();
        const double optimum = Enumerate(p.m, p.n, p.rows, p.cols, p.matrix, 0.0);
        InternPresolve presolve(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix,
                                &p.matrixT, &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo,
                                &p.dblInfo, nullptr, nullptr, nullptr, nullptr);
        presolve.PresolveMip();
        doubletons += presolve.GetKindCount(89);
        tripletons += presolve.GetKindCount(90);
        if (presolve.HasReducedProblem()) {
            const double presolved = Enumerate(presolve.GetPresolvedNumRows(), presolve.GetPresolvedNumCols(),
                                               *presolve.GetPresolvedRowData(), *presolve.GetPresolvedColData(),
                                               *presolve.GetPresolvedMatrix(), presolve.GetPresolvedObjective());
            if (std::isinf(optimum)) {
                EXPECT_TRUE(std::isinf(presolved));
            } else {
                // The presolved objective is in the units of the objective scale.
                EXPECT_NEAR(presolved / presolve.GetObjectiveScale(), optimum, 1e-9);
            }
        } else if (presolve.GetStatus() == VnlSolStatIntInf) {
            EXPECT_TRUE(std::isinf(optimum)) << "presolve declared a problem with optimum " << optimum << " infeasible";
        }
        presolve.PostsolveAndUpdateLogics();
        EXPECT_EQ(p.Image(), image);
        if (HasFailure()) break;
    }
    // The tightening passes take many of the chains first: the bounds they
    // derive from integrality fix columns before the eliminator sees them.
    EXPECT_GT(doubletons, 20);
    EXPECT_GT(tripletons, 0);
    std::printf("row doubletons %d, row tripletons %d\n", doubletons, tripletons);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// The reduction limit stops presolve after any number of reductions with a
// problem that still has the optimum and comes back whole, so that a wrong
// reduction can be found by bisection.
TEST(PresolveMipTest, EveryReductionLimitLeavesAnEquivalentProblem) {
    int32_t limited = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        for (int64_t limit = 0; limit <= 6; ++limit) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " limit " + std::to_string(limit));
            Mip p(seed);
            const std::vector<double> image = p.Image();
            const double optimum = Enumerate(p.m, p.n, p.rows, p.cols, p.matrix, 0.0);
            InternPresolve presolve(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix,
                                    &p.matrixT, &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr,
                                    &p.intInfo, &p.dblInfo, nullptr, nullptr, nullptr, nullptr);
            presolve.SetReductionLimit(limit);
            presolve.PresolveMip();
            EXPECT_LE(presolve.GetReductionsMade(), limit + 1);  // a nested record goes with its outer one
            if (presolve.GetReductionsMade() >= limit) ++limited;
            if (presolve.HasReducedProblem() && !std::isinf(optimum)) {
                EXPECT_NEAR(Enumerate(presolve.GetPresolvedNumRows(), presolve.GetPresolvedNumCols(),
                                      *presolve.GetPresolvedRowData(), *presolve.GetPresolvedColData(),
                                      *presolve.GetPresolvedMatrix(), presolve.GetPresolvedObjective()) /
                                presolve.GetObjectiveScale(),
                            optimum, 1e-9);
            }
            presolve.PostsolveAndUpdateLogics();
            EXPECT_EQ(p.Image(), image);
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(limited, 200);
}

// A stated problem as a linear relaxation builder writes it: row i becomes
// the equation a_i x - s_i = 0, with s_i a continuous column of no cost
// bounded by the row's sides within the row's activity range, and the
// objective a column z of cost 1, bounded by the objective's range, in the
// equation c x - z = 0 of one more row. The stated columns keep their
// places; the activity columns follow them, then z.
Mip ActivityForm(const Mip::Stated& p) {
    const auto m = static_cast<int32_t>(p.rows.size()), n = static_cast<int32_t>(p.cols.size());
    Dense a(static_cast<size_t>(m) + 1, std::vector<double>(static_cast<size_t>(n + m + 1), 0.0));
    std::vector<Bounded> rows, cols = p.cols;
    std::vector<uint8_t> types = p.types;
    // The range of sum c_j x_j over the box of the stated columns.
    const auto range = [&](const std::vector<double>& c, double& lo, double& up) {
        lo = up = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            const double l = p.cols[j].lower, u = p.cols[j].key == VnlBndFx ? l : p.cols[j].upper;
            lo += std::min(c[j] * l, c[j] * u);
            up += std::max(c[j] * l, c[j] * u);
        }
    };
    const auto addColumn = [&](double lo, double up, double cost) {
        cols.push_back({lo == up ? VnlBndFx : VnlBndRa, lo, up, cost});
        types.push_back(VnlVarTypeCont);
    };
    for (int32_t i = 0; i < m; ++i) {
        std::copy(p.a[i].begin(), p.a[i].end(), a[i].begin());
        a[i][n + i] = -1.0;
        rows.push_back({VnlBndFx, 0.0, 0.0, 0.0});
        double lo, up;
        range(p.a[i], lo, up);
        const Bounded& r = p.rows[i];
        if (HasLowerBound(r.key)) lo = std::max(lo, r.lower);
        if (HasUpperBound(r.key)) up = std::min(up, r.key == VnlBndFx ? r.lower : r.upper);
        addColumn(lo, up, 0.0);
    }
    std::vector<double> c;
    for (Bounded& b : cols) c.push_back(b.cost), b.cost = 0.0;
    c.resize(static_cast<size_t>(n));
    std::copy(c.begin(), c.end(), a[m].begin());
    a[m][n + m] = -1.0;
    rows.push_back({VnlBndFx, 0.0, 0.0, 0.0});
    double lo, up;
    range(c, lo, up);
    addColumn(lo, up, 1.0);
    return Mip(a, rows, cols, types);
}

// The random problems above in the form a relaxation builder gives them:
// presolve takes the activity columns and the objective column out before
// anything makes them integer or adds their rows to others, so that what is
// left is no larger than what the stated problem presolves to, holds
// integer columns only and keeps the stated optimum; postsolve gives every
// cost, bound and coefficient back.
TEST(PresolveMipTest, ActivityAndObjectiveColumnsLeaveTheProblem) {
    int32_t compared = 0, larger = 0, reducedAlike = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Mip stated(seed);
        const double optimum = Enumerate(stated.m, stated.n, stated.rows, stated.cols, stated.matrix, 0.0);
        InternPresolve reference(&stated.env, stated.m, stated.n, &stated.intPrm, &stated.dblPrm, &stated.rows,
                                 &stated.cols, 0.0, &stated.matrix, &stated.matrixT, &stated.history, &stated.lu,
                                 &stated.solution, nullptr, nullptr, nullptr, &stated.intInfo, &stated.dblInfo, nullptr,
                                 nullptr, nullptr, nullptr);
        reference.PresolveMip();
        Mip p = ActivityForm(stated.stated);
        const std::vector<double> image = p.Image();
        InternPresolve presolve(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT,
                                &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo, &p.dblInfo,
                                nullptr, nullptr, nullptr, nullptr);
        presolve.PresolveMip();
        // A problem whose columns all have one value is solved as it stands.
        if (presolve.HasReducedProblem() && !presolve.IsSolved()) {
            const int32_t rows = presolve.GetPresolvedNumRows(), cols = presolve.GetPresolvedNumCols();
            bool integral = true;
            for (int32_t j = 0; j < cols; ++j)
                integral = integral && IsIntegerType(presolve.GetPresolvedColData()->GetTypes()[j]);
            EXPECT_TRUE(integral) << "a continuous column is left";
            if (integral) {
                const double presolved = Enumerate(rows, cols, *presolve.GetPresolvedRowData(),
                                                   *presolve.GetPresolvedColData(), *presolve.GetPresolvedMatrix(),
                                                   presolve.GetPresolvedObjective());
                if (std::isinf(optimum))
                    EXPECT_TRUE(std::isinf(presolved));
                else
                    EXPECT_NEAR(presolved / presolve.GetObjectiveScale(), optimum, 1e-9);
            }
            if (reference.HasReducedProblem() && !reference.IsSolved()) {
                ++compared;
                const int32_t refRows = reference.GetPresolvedNumRows(), refCols = reference.GetPresolvedNumCols();
                if (rows > refRows || cols > refCols) ++larger;
                if (rows == refRows && cols == refCols) ++reducedAlike;
            }
        } else if (!presolve.HasReducedProblem()) {
            EXPECT_EQ(presolve.GetStatus(), VnlSolStatIntInf);
            EXPECT_TRUE(std::isinf(optimum)) << "presolve declared a problem with optimum " << optimum << " infeasible";
        }
        presolve.PostsolveAndUpdateLogics();
        reference.PostsolveAndUpdateLogics();
        EXPECT_EQ(p.Image(), image);
        if (HasFailure()) break;
    }
    std::printf("compared %d, larger %d, alike %d\n", compared, larger, reducedAlike);
    EXPECT_GT(compared, 300);
    EXPECT_EQ(larger, 0);
}

}  // namespace
}  // namespace mipsolver::test
