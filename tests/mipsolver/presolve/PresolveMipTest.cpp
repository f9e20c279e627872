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

}  // namespace
}  // namespace mipsolver::test
