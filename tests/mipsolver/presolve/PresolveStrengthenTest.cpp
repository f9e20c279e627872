// The strengthening passes of MIP presolve: random integer programs of at
// most ten columns whose optimum, found by enumeration, the presolved problem
// keeps (in the units of its objective scale) and whose presolved optimum
// maps back to an optimal point; and the rows the coefficient passes rewrite,
// which keep every integer point of the box that met them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "DenseLp.h"
#include "LogCapture.h"
#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/Cover.h"
#include "mip/logics/CoverGraph.h"
#include "mip/logics/Logics.h"
#include "presolve/InternPresolve.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveAction.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();
constexpr double kFeasTol = 1e-9;

// Calls visit(x) for every integer point of the columns' box (bounded
// columns only).
void ForEachPoint(int32_t n, const RowColData& cols, const std::function<void(const std::vector<double>&)>& visit) {
    std::vector<double> lo(n), up(n);
    for (int32_t j = 0; j < n; ++j) {
        const uint8_t key = cols.GetBoundKeys()[j];
        lo[j] = std::ceil(cols.GetLowerBounds()[j] - 1e-9);
        up[j] = key == VnlBndFx ? lo[j] : std::floor(cols.GetUpperBounds()[j] + 1e-9);
        if (up[j] < lo[j]) return;
    }
    std::vector<double> x(lo);
    for (;;) {
        visit(x);
        int32_t j = 0;
        while (j < n && x[j] >= up[j]) x[j] = lo[j], ++j;
        if (j == n) return;
        x[j] += 1;
    }
}

// Whether row i of the column-wise matrix a holds at x.
bool RowHolds(int32_t i, const RowColData& rows, const std::vector<double>& activity) {
    const uint8_t key = rows.GetBoundKeys()[i];
    const double r = activity[i];
    const double scale = std::max(1.0, std::fabs(r));
    if (HasLowerBound(key) && r < rows.GetLowerBounds()[i] - kFeasTol * scale) return false;
    if (HasUpperBound(key) && r > rows.GetUpperBounds()[i] + kFeasTol * scale) return false;
    return true;
}

std::vector<double> Activities(int32_t m, int32_t n, const Matrix& a, const std::vector<double>& x) {
    std::vector<double> r(m, 0.0);
    for (int32_t j = 0; j < n; ++j)
        for (int32_t e = 0; e < a.GetLengths()[j]; ++e)
            r[a.GetIndices()[a.GetBegins()[j] + e]] += a.GetValues()[a.GetBegins()[j] + e] * x[j];
    return r;
}

bool Feasible(int32_t m, int32_t n, const RowColData& rows, const Matrix& a, const std::vector<double>& x) {
    const std::vector<double> r = Activities(m, n, a, x);
    for (int32_t i = 0; i < m; ++i)
        if (!RowHolds(i, rows, r)) return false;
    return true;
}

// The best objective over the integer points, +inf when none; the point in
// best.
double Enumerate(int32_t m, int32_t n, const RowColData& rows, const RowColData& cols, const Matrix& a,
                 double constant, std::vector<double>* best = nullptr) {
    double value = kNone;
    ForEachPoint(n, cols, [&](const std::vector<double>& x) {
        if (!Feasible(m, n, rows, a, x)) return;
        double f = constant;
        for (int32_t j = 0; j < n; ++j) f += cols.GetCosts()[j] * x[j];
        if (f < value) {
            value = f;
            if (best) *best = x;
        }
    });
    return value;
}

// A random integer program: binaries with knapsack, set packing and cover
// rows beside general integers in small boxes, coefficients that are often
// not integral multiples of each other, and a random objective.
struct RandomMip {
    explicit RandomMip(uint32_t seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        env.SetConsoleOutput(false);
        n = pick(2, 10);
        m = pick(1, 6);
        std::vector<Bounded> colList, rowList;
        std::vector<uint8_t> types;
        const int32_t generals = n <= 6 ? pick(0, 3) : pick(0, 1);
        for (int32_t j = 0; j < n; ++j) {
            const double cost = pick(-9, 9) * (pick(0, 3) == 0 ? 0.5 : 1.0);
            if (j < n - generals) {
                colList.push_back({VnlBndRa, 0, 1, cost});
                types.push_back(VnlVarTypeBin);
            } else {
                const double l = pick(-1, 1);
                colList.push_back({VnlBndRa, l, l + pick(1, 3), cost});
                types.push_back(VnlVarTypeInt);
            }
        }
        Dense a(m, std::vector<double>(n, 0.0));
        for (int32_t i = 0; i < m; ++i) {
            const int kind = pick(0, 4);
            double sumPos = 0, sumNeg = 0;
            for (int32_t j = 0; j < n; ++j) {
                if (pick(0, 9) >= 6) continue;
                double v = 0;
                switch (kind) {
                    case 0:  // knapsack weights
                        v = pick(1, 9);
                        break;
                    case 1:  // set packing or cover
                        v = 1;
                        break;
                    case 2:  // mixed signs
                        v = pick(1, 6) * (pick(0, 1) ? 1 : -1);
                        break;
                    case 3:  // scaled weights
                        v = pick(1, 6) * 0.5 * (pick(0, 3) == 0 ? -1 : 1);
                        break;
                    default:
                        v = pick(1, 4) * (pick(0, 1) ? 1 : -1);
                        break;
                }
                a[i][j] = v;
                if (v > 0) sumPos += v * colList[j].upper; else sumNeg += v * colList[j].upper;
            }
            const double span = std::max(1.0, sumPos - sumNeg);
            const double rhs = std::floor(sumNeg + span * pick(20, 80) / 100.0) + (kind == 3 ? 0.5 : 0.0);
            switch (kind == 1 ? pick(0, 2) : pick(0, 4)) {
                case 0:
                    rowList.push_back({VnlBndUp, 0, kind == 1 ? 1.0 : rhs, 0});
                    break;
                case 1:
                    rowList.push_back({VnlBndLo, kind == 1 ? 1.0 : rhs, 0, 0});
                    break;
                case 2:
                    rowList.push_back({VnlBndRa, rhs - pick(0, 4), rhs + pick(0, 2), 0});
                    break;
                case 3:
                    rowList.push_back({VnlBndFx, rhs, rhs, 0});
                    break;
                default:
                    rowList.push_back({VnlBndUp, 0, rhs, 0});
                    break;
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
        dense = a;
    }

    Env env{nullptr};
    Dense dense;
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

// The first fact of the store that the point (row activities, then column
// values) breaks, empty when it keeps them all: cliques and covers (at most
// k of their literals at 1), implications (x_a = v bounds x_b) and variable
// bounds (x >= a y + b, x <= a y + b). facts counts what was checked.
std::string BrokenFact(const Logics& logics, const std::vector<double>& v, int64_t& facts) {
    constexpr double tol = 1e-6;
    const auto name = [](int32_t k) { return std::to_string(k); };
    for (const CoverGraph* g : {static_cast<const CoverGraph*>(&logics.GetCliqueGraph()),
                                static_cast<const CoverGraph*>(&logics.GetCoverGraph())})
        for (const Cover* c : g->GetCovers()) {
            if (!c) continue;
            ++facts;
            double ones = 0;
            std::string text;
            for (int32_t i = 0; i < c->GetNumMembers(); ++i) {
                const int32_t k = c->GetMemberIndices()[i];
                ones += c->IsPositive(i) ? v[k] : 1.0 - v[k];
                text += (c->IsPositive(i) ? " x" : " ~x") + name(k);
            }
            if (ones > c->GetCapacity() + tol)
                return "cover" + text + " <= " + std::to_string(c->GetCapacity());
        }
    const int32_t total = logics.GetNumVariables();
    for (int32_t value = 0; value < 2; ++value)
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t a = 0; a < total; ++a) {
                const ImplicationElem& list = logics.GetImplications(value).Get(side, a);
                for (int32_t e = 0; e < list.Size(); ++e) {
                    ++facts;
                    if (std::fabs(v[a] - value) > tol) continue;
                    const int32_t b = list.GetIndices()[e];
                    const double w = list.GetValues()[e];
                    if (side == 0 ? v[b] < w - tol : v[b] > w + tol)
                        return "x" + name(a) + " = " + name(value) + " implies x" + name(b) +
                               (side == 0 ? " >= " : " <= ") + std::to_string(w);
                }
            }
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t x = 0; x < total; ++x) {
            const VariableBoundsElem& list = logics.GetVariableBounds(side).Get(x);
            for (int32_t e = 0; e < list.Size(); ++e) {
                ++facts;
                const double bound = list.GetCoefficients()[e] * v[list.GetIndices()[e]] + list.GetConstants()[e];
                const double slack = tol * std::max(1.0, std::fabs(bound));
                if (side == 0 ? v[x] < bound - slack : v[x] > bound + slack)
                    return "x" + name(x) + (side == 0 ? " >= " : " <= ") + std::to_string(list.GetCoefficients()[e]) +
                           " x" + name(list.GetIndices()[e]) + " + " + std::to_string(list.GetConstants()[e]);
            }
        }
    return {};
}

struct Counts {
    int32_t reduced = 0, infeasible = 0, mappedBack = 0, tightCoeff = 0, knapsack = 0, withLogics = 0;
    // Seeds whose store held facts after postsolve, and the facts checked.
    int32_t withFacts = 0;
    int64_t facts = 0;
};

// With primalOnly the presolve makes no dual reductions and takes no cutoff,
// and every fact its Logics store ends with must hold at every integer point
// of the problem; otherwise the facts, which may then lean on what dual
// reductions cut off, must hold at the optimum mapped back.
void CheckSeed(uint32_t seed, Counts& counts, int64_t limit = -1, bool primalOnly = false) {
    RandomMip p(seed);
    std::vector<double> bestX;
    const double optimum = Enumerate(p.m, p.n, p.rows, p.cols, p.matrix, 0.0, &bestX);
    // Every other problem with an optimum runs with a cutoff at or a little
    // above it: the optimum stays.
    if (primalOnly) p.intPrm.Entry(VnlPrmIntPresolve).value = VnlPrePrim;
    if (!std::isinf(optimum) && seed % 2 == 0 && !primalOnly)
        p.dblPrm.Entry(VnlPrmDbMipCutOff).value = optimum + 0.5 * (seed % 3);
    RowColData rows0(p.rows), cols0(p.cols);
    // Two problems in three come with the cliques and covers of their rows,
    // for the knapsack rows to bound with.
    std::unique_ptr<Logics> logics;
    if (seed % 3 != 0) {
        logics = std::make_unique<Logics>(&p.env, p.m, p.n);
        Matrix rowMatrix{&p.env, MemModuleMatrix};
        rowMatrix.SyncCacheSize();
        rowMatrix.MakeTranspose(p.matrix, true);
        CliqueGraph::FindCliquesFromRows(&p.env, logics->GetCliqueGraph(), p.m, p.n, p.rows, p.cols, p.matrix,
                                         rowMatrix, 1e-9);
        CliqueGraph::ExtendCliquesFromRows(&p.env, logics->GetCliqueGraph(), p.m, p.n, p.rows, p.cols, p.matrix,
                                           rowMatrix, 1e-9, 1e-6);
        CoverGraph::FindCoversFromRows(&p.env, logics->GetCoverGraph(), p.m, p.n, p.rows, p.cols, p.matrix,
                                       rowMatrix, 1e-9, nullptr);
        if (logics->GetCliqueGraph().GetNumCovers() + logics->GetCoverGraph().GetNumCovers() > 0) ++counts.withLogics;
    }
    InternPresolve presolve(&p.env, p.m, p.n, &p.intPrm, &p.dblPrm, &p.rows, &p.cols, 0.0, &p.matrix, &p.matrixT,
                            &p.history, &p.lu, &p.solution, nullptr, nullptr, nullptr, &p.intInfo, &p.dblInfo,
                            nullptr, nullptr, nullptr, nullptr);
    presolve.SetReductionLimit(limit);
    // Every fact the store holds after postsolve, in the numbering of the
    // problem as stated, holds at every integer point of that problem.
    const auto checkFacts = [&](const std::vector<double>* at) {
        const Logics* store = presolve.GetLogics();
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->GetNumVariables(), p.m + p.n);
        int64_t facts = 0;
        const auto check = [&](const std::vector<double>& x) {
            if (::testing::Test::HasFailure()) return;
            std::vector<double> v(p.m, 0.0);
            for (int32_t i = 0; i < p.m; ++i)
                for (int32_t j = 0; j < p.n; ++j) v[i] += p.dense[i][j] * x[j];
            for (int32_t i = 0; i < p.m; ++i)
                if (!RowHolds(i, rows0, v)) return;
            v.insert(v.end(), x.begin(), x.end());
            facts = 0;
            const std::string broken = BrokenFact(*store, v, facts);
            EXPECT_TRUE(broken.empty()) << broken << " fails at an integer point of the problem";
        };
        if (at) {
            check(*at);
        } else if (primalOnly) {
            ForEachPoint(p.n, cols0, check);
        }
        if (facts > 0) {
            ++counts.withFacts;
            counts.facts += facts;
        }
    };
    if (logics) presolve.SetLogics(logics.get());
    presolve.PresolveMip();
    // The knapsack row pass is kind 39 of the main loop.
    if (presolve.GetKindCount(39) > 0) ++counts.knapsack;
    for (PresolveAction* action : presolve.GetActionStack())
        if (action->GetType() == PresolveTypeTightCoeff) ++counts.tightCoeff;
    if (!presolve.HasReducedProblem()) {
        ++counts.infeasible;
        if (!presolve.IsSolved()) {
            EXPECT_EQ(presolve.GetStatus(), VnlSolStatIntInf);
            EXPECT_TRUE(std::isinf(optimum)) << "presolve declared a problem with optimum " << optimum
                                             << " infeasible";
        }
        presolve.PostsolveAndUpdateLogics();
        checkFacts(nullptr);
        return;
    }
    const int32_t rows = presolve.GetPresolvedNumRows(), cols = presolve.GetPresolvedNumCols();
    if (rows < p.m || cols < p.n) ++counts.reduced;
    const double scale = presolve.GetObjectiveScale();
    ASSERT_GT(scale, 0.0);
    std::vector<double> y;
    const double presolved = Enumerate(rows, cols, *presolve.GetPresolvedRowData(), *presolve.GetPresolvedColData(),
                                       *presolve.GetPresolvedMatrix(), presolve.GetPresolvedObjective(), &y);
    if (std::isinf(optimum)) {
        EXPECT_TRUE(std::isinf(presolved)) << "presolved optimum " << presolved << " of an infeasible problem";
        presolve.PostsolveAndUpdateLogics();
        checkFacts(nullptr);
        return;
    }
    ASSERT_FALSE(std::isinf(presolved)) << "the presolved problem lost the optimum " << optimum;
    EXPECT_NEAR(presolved / scale, optimum, 1e-9 * std::max(1.0, std::fabs(optimum)));
    // The presolved optimum, put in the solution, comes back as an optimal
    // point of the problem as stated.
    MipSolution& s = *presolve.GetSolution();
    const std::vector<double> ry = Activities(rows, cols, *presolve.GetPresolvedMatrix(), y);
    for (int32_t j = 0; j < cols; ++j) s.GetXx()[j] = y[j], s.GetKx()[j] = VnlStaSb;
    for (int32_t i = 0; i < rows; ++i) s.GetXs()[i] = ry[i], s.GetKs()[i] = VnlStaBa;
    s.SetStatus(VnlSolStatIntFeas);
    presolve.PostsolveAndUpdateLogics();
    std::vector<double> x(p.solution.GetXxConst(), p.solution.GetXxConst() + p.n);
    checkFacts(primalOnly ? nullptr : &x);
    double f = 0;
    bool integral = true;
    for (int32_t j = 0; j < p.n; ++j) {
        f += cols0.GetCosts()[j] * x[j];
        integral = integral && std::fabs(x[j] - std::round(x[j])) < 1e-9;
        EXPECT_GE(x[j], cols0.GetLowerBounds()[j] - 1e-9) << "column " << j;
        EXPECT_LE(x[j], cols0.GetUpperBounds()[j] + 1e-9) << "column " << j;
    }
    EXPECT_TRUE(integral);
    std::vector<double> r(p.m, 0.0);
    for (int32_t i = 0; i < p.m; ++i)
        for (int32_t j = 0; j < p.n; ++j) r[i] += p.dense[i][j] * x[j];
    for (int32_t i = 0; i < p.m; ++i) EXPECT_TRUE(RowHolds(i, rows0, r)) << "the point mapped back breaks row " << i;
    if (::testing::Test::HasFailure()) {
        for (double v : y) std::printf("%g ", v);
        std::printf(" <- presolved point; mapped back:");
        for (double v : x) std::printf(" %g", v);
        std::printf("\n");
    }
    EXPECT_NEAR(f, optimum, 1e-9 * std::max(1.0, std::fabs(optimum)));
    ++counts.mappedBack;
}

TEST(PresolveStrengthenTest, RandomMipsKeepTheirOptimumAndMapItBack) {
    Counts counts;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CheckSeed(seed, counts);
        if (HasFailure()) break;
    }
    EXPECT_GT(counts.reduced, 1000);
    EXPECT_GT(counts.mappedBack, 1000);
    EXPECT_GT(counts.infeasible, 20);
    EXPECT_GT(counts.tightCoeff, 500);
    EXPECT_GT(counts.knapsack, 1000);
    EXPECT_GT(counts.withLogics, 500);
    // Many feasible seeds end with facts found before, between or after the
    // rounds, checked at the optimum mapped back.
    EXPECT_GT(counts.withFacts, 500);
    std::printf("reduced %d, infeasible %d, mapped back %d, coefficient passes %d, seeds with facts %d (%lld)\n",
                counts.reduced, counts.infeasible, counts.mappedBack, counts.tightCoeff, counts.withFacts,
                static_cast<long long>(counts.facts));
}

// The same random programs presolved with primal reductions only: the
// variable bounds, implications, cliques and covers the presolve finds
// before, between and after its rounds hold, mapped back, at every integer
// point of the problem as stated, and the optimum stays.
TEST(PresolveStrengthenTest, LogicsFactsHoldAtEveryIntegerPoint) {
    Counts counts;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CheckSeed(seed, counts, -1, true);
        if (HasFailure()) break;
    }
    EXPECT_GT(counts.mappedBack, 1000);
    EXPECT_GT(counts.withFacts, 800);
    std::printf("seeds with facts %d, facts checked %lld\n", counts.withFacts, static_cast<long long>(counts.facts));
}

// Seeds past the committed range whose optimum, held by a merged pair of
// duplicate columns, once split back outside the columns' bounds.
TEST(PresolveStrengthenTest, ExtraSeedsMapBackInsideTheBounds) {
    const uint32_t seeds[] = {6265, 21183, 34183};
    Counts counts;
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CheckSeed(seed, counts);
    }
    EXPECT_EQ(counts.mappedBack, 3);
}

}  // namespace
}  // namespace mipsolver::test

namespace mipsolver::test {
namespace {

// One problem held as the engine holds it, with an engine and its work view
// counted as the main loop counts them.
struct PassRun {
    PassRun(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList,
            const std::vector<uint8_t>& types)
        : m(static_cast<int32_t>(rowList.size())), n(static_cast<int32_t>(colList.size())), dense(a) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        intPrm.Entry(VnlPrmIntLogLevel).value = 0;
        env.SetConsoleOutput(false);
        FillBounded(rows, rowList);
        FillBounded(cols, colList);
        for (int32_t j = 0; j < n; ++j) cols.SetType(j, types[j]);
        AppendDenseColumns(matrix, a, m, n);
        matrix.FlushPending();
        matrix.SyncCacheSize();
        matrixT.SyncCacheSize();
        matrixT.MakeTranspose(matrix, true);
        env.GetMemory()->Resize(m, n, m + n);
        solution.AddRows(m);
        solution.AddColumns(n);
        engine = std::make_unique<InternPresolve>(&env, m, n, &intPrm, &dblPrm, &rows, &cols, 0.0, &matrix, &matrixT,
                                                  &history, &lu, &solution, nullptr, nullptr, nullptr, &intInfo,
                                                  &dblInfo, nullptr, nullptr, nullptr, nullptr);
        wrapper = std::make_unique<PresolveWorkWrapper>(*engine);
        wrapper->CountAll(engine->GetRunStats(), 0);
        engine->GetRunStats()[1].CopyCounters(engine->GetRunStats()[0]);
        engine->ComputeRowActivities(wrapper->rowMinActivity.data(), wrapper->rowMaxActivity.data(),
                                     wrapper->rowMinInfinite.data(), wrapper->rowMaxInfinite.data(), *wrapper, rows,
                                     cols, false, false);
    }
    // Row i as it stands: its entries by column (from the row matrix).
    std::vector<double> Row(int32_t i) const {
        std::vector<double> r(n, 0.0);
        const int64_t b = matrixT.GetBegins()[i];
        for (int32_t e = 0; e < matrixT.GetLengths()[i]; ++e)
            r[matrixT.GetIndices()[b + e]] += matrixT.GetValues()[b + e];
        return r;
    }
    std::string Text(int32_t i) const {
        std::string s;
        const std::vector<double> r = Row(i);
        const uint8_t key = rows.GetBoundKeys()[i];
        if (HasLowerBound(key)) s += std::to_string(rows.GetLowerBounds()[i]) + " <= ";
        for (int32_t j = 0; j < n; ++j)
            if (r[j] != 0.0) s += std::to_string(r[j]) + " x" + std::to_string(j) + " ";
        if (HasUpperBound(key)) s += "<= " + std::to_string(rows.GetUpperBounds()[i]);
        return s;
    }
    void UndoAll() {
        PostsolveContext ctx(&env, engine.get(), wrapper->numRows, wrapper->numCols, wrapper->numBinaries,
                             wrapper->numIntegers, &intPrm, &dblPrm, &rows, &cols, wrapper->objConstant, &solution,
                             &matrix, &matrixT, &intInfo, &dblInfo, wrapper->primalPool, wrapper->dualPool,
                             wrapper->rayPool, &engine->GetActionStack(), 1e-6, 1e-6, 1e-6, 1e-6, 1e-12, 1e-4);
        PresolveActionStack& stack = engine->GetActionStack();
        while (!stack.empty()) {
            PresolveAction* a = stack.back();
            stack.pop_back();
            a->Postsolve(engine->GetRunStats(), ctx);
            engine->ReleaseAction(a);
        }
    }
    std::vector<double> Image() {
        std::vector<double> v;
        for (int32_t i = 0; i < m; ++i) {
            const uint8_t key = rows.GetBoundKeys()[i];
            v.insert(v.end(), {double(key), HasLowerBound(key) ? rows.GetLowerBounds()[i] : 0.0,
                               HasUpperBound(key) ? rows.GetUpperBounds()[i] : 0.0});
            for (int32_t j = 0; j < n; ++j) v.insert(v.end(), {matrix.GetCoefficient(i, j), Row(i)[j]});
        }
        return v;
    }

    Env env{nullptr};
    int32_t m, n;
    Dense dense;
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
    std::unique_ptr<InternPresolve> engine;
    std::unique_ptr<PresolveWorkWrapper> wrapper;
};

const Bounded kBin{VnlBndRa, 0, 1, 0};
const uint8_t kB = VnlVarTypeBin, kI = VnlVarTypeInt, kC = VnlVarTypeCont;

// The rows of the examples, each a single row over its columns.
TEST(PresolveStrengthenTest, CoefficientPassesRewriteTheExampleRows) {
    struct Case {
        const char* name;
        std::vector<double> row;
        Bounded side;
        std::vector<Bounded> cols;
        std::vector<uint8_t> types;
        std::vector<double> want;
        double lower, upper;  // the side kept
    };
    const double none = 0;
    const std::vector<Case> cases = {
        {"a clique row", {3, 3, 2}, {VnlBndUp, 0, 4, 0}, {kBin, kBin, kBin}, {kB, kB, kB}, {1, 1, 1}, none, 1},
        {"a clique row on the lower side", {-2, -3}, {VnlBndLo, -4, 0, 0}, {kBin, kBin}, {kB, kB}, {-1, -1}, -1,
         none},
        {"a clique row with a negative entry", {2, -2}, {VnlBndUp, 0, 1, 0}, {kBin, kBin}, {kB, kB}, {1, -1}, none,
         0},
        {"a knapsack weight lowered", {5, 2, 2}, {VnlBndUp, 0, 6, 0}, {kBin, kBin, kBin}, {kB, kB, kB}, {3, 2, 2},
         none, 4},
        {"a complemented knapsack", {3, -2}, {VnlBndUp, 0, 2, 0}, {kBin, kBin}, {kB, kB}, {1, -1}, none, 0},
        {"an integer coefficient", {2, 1}, {VnlBndLo, 1, 0, 0}, {kBin, {VnlBndRa, 0, 10, 0}}, {kB, kI}, {1, 1}, 1,
         none},
        {"a continuous column is left alone", {2, 1}, {VnlBndLo, 1, 0, 0}, {{VnlBndRa, 0, 1, 0}, {VnlBndRa, 0, 10, 0}},
         {kC, kI}, {2, 1}, 1, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun r({c.row}, {c.side}, c.cols, c.types);
        const std::vector<double> image = r.Image();
        r.engine->TightenCoefficients(*r.wrapper, r.engine->GetRunStats());
        EXPECT_EQ(r.Row(0), c.want) << r.Text(0);
        const uint8_t key = r.rows.GetBoundKeys()[0];
        if (HasLowerBound(c.side.key)) {
            EXPECT_EQ(r.rows.GetLowerBounds()[0], c.lower) << r.Text(0);
        }
        if (HasUpperBound(c.side.key)) {
            EXPECT_EQ(r.rows.GetUpperBounds()[0], c.upper) << r.Text(0);
        }
        EXPECT_EQ(key, c.side.key);
        r.UndoAll();
        EXPECT_EQ(r.Image(), image);
    }
}

// The objective as one more row under the cutoff: integral costs round the
// side down to a multiple of their divisor, a continuous column keeps it.
TEST(PresolveStrengthenTest, ObjectiveCutoffTightensThroughTheObjectiveRow) {
    struct Case {
        const char* name;
        std::vector<uint8_t> types;
        std::vector<double> costs;
        double cutoff;
        std::vector<double> upper;
        int32_t sense = VnlObjSenseMin;
    };
    const std::vector<Case> cases = {
        {"costs 2 and 4 under 7.5: side 6", {kI, kI}, {2, 4}, 7.5, {3, 1}},
        // x <= 3.75 is too small a gain for a continuous bound.
        {"a continuous column keeps 7.5", {kC, kI}, {2, 4}, 7.5, {5, 1}},
        // The costs held are those minimised; the cutoff has the user's sign.
        {"a maximisation's cutoff is in its own sense", {kI, kI}, {2, 4}, -7.5, {3, 1}, VnlObjSenseMax},
        {"the default cutoff does nothing", {kI, kI}, {2, 4}, DBL_MAX, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun r({{1, 1}}, {{VnlBndUp, 0, 100, 0}}, {{VnlBndRa, 0, 5, c.costs[0]}, {VnlBndRa, 0, 5, c.costs[1]}},
                  c.types);
        r.dblPrm.Entry(VnlPrmDbMipCutOff).value = c.cutoff;
        r.intPrm.Entry(VnlPrmIntObjSense).value = c.sense;
        const std::vector<double> image = r.Image();
        int32_t count = -1;
        r.engine->TightenByObjectiveCutoff(*r.wrapper, r.engine->GetRunStats(), count);
        int32_t moved = 0;
        for (int32_t j = 0; j < 2; ++j) moved += r.cols.GetUpperBounds()[j] < 5;
        EXPECT_EQ(count, moved);
        for (int32_t j = 0; j < 2; ++j) EXPECT_NEAR(r.cols.GetUpperBounds()[j], c.upper[j], 1e-7) << j;
        r.UndoAll();
        EXPECT_EQ(r.Image(), image);
        EXPECT_EQ(r.cols.GetUpperBounds()[0], 5);
    }
}

// Integer scaling: rows divided by the divisor of their integer entries and
// their bounds rounded, objective costs made integral, an all-integer
// equation without an integer point, and an entry only near an integer
// whose row keeps its bound.
TEST(PresolveStrengthenTest, ScalingMakesRowsAndTheObjectiveIntegral) {
    const Bounded x05{VnlBndRa, 0, 5, 0};
    {
        SCOPED_TRACE("4x + 6y <= 9");
        PassRun r({{4, 6}}, {{VnlBndUp, 0, 9, 0}}, {x05, x05}, {kI, kI});
        const std::vector<double> image = r.Image();
        r.engine->ScaleToIntegers(*r.wrapper);
        EXPECT_EQ(r.Row(0), (std::vector<double>{2, 3})) << r.Text(0);
        EXPECT_EQ(r.rows.GetUpperBounds()[0], 4) << r.Text(0);
        r.UndoAll();
        EXPECT_EQ(r.Image(), image);
    }
    {
        SCOPED_TRACE("costs 0.5 and 1.5");
        PassRun r({{1, 1}}, {{VnlBndUp, 0, 9, 0}}, {{VnlBndRa, 0, 5, 0.5}, {VnlBndRa, 0, 5, 1.5}}, {kI, kI});
        r.engine->ScaleToIntegers(*r.wrapper);
        EXPECT_EQ(r.engine->GetObjectiveScale(), 2);
        EXPECT_EQ(r.cols.GetCosts()[0], 1);
        EXPECT_EQ(r.cols.GetCosts()[1], 3);
        r.UndoAll();
        EXPECT_EQ(r.cols.GetCosts()[0], 0.5);
    }
    {
        SCOPED_TRACE("2x + 2y = 3");
        PassRun r({{2, 2}}, {{VnlBndFx, 3, 3, 0}}, {x05, x05}, {kI, kI});
        r.engine->PresolveMip();
        EXPECT_EQ(r.engine->GetStatus(), VnlSolStatIntInf);
        r.engine->PostsolveAndUpdateLogics();
    }
    {
        // Entries count as integral within 1e-4 for the scaling, but the
        // bounds are rounded only for rows integral to round-off: x = 2
        // (activity 2.0001) stays.
        SCOPED_TRACE("1.00005 x <= 2.5");
        PassRun r({{1.00005}}, {{VnlBndUp, 0, 2.5, 0}}, {x05}, {kI});
        r.engine->ScaleToIntegers(*r.wrapper);
        const double a = r.Row(0)[0];
        EXPECT_LE(2 * a, r.rows.GetUpperBounds()[0] + 1e-12) << r.Text(0);
        EXPECT_GT(3 * a, r.rows.GetUpperBounds()[0]) << r.Text(0);
    }
}

// The objective's factor on integer columns (one row x + y (+ z) <= 9 that
// needs no factor of its own): a multiple of the first cost when every cost
// is one, else the least common multiple of each cost's own multiplier;
// small costs of a narrow range take 1 / (the smallest) instead; a divisor
// only of costs integral as they stand.
TEST(PresolveStrengthenTest, ObjectiveScaleOfIntegerCosts) {
    struct Case {
        const char* name;
        std::vector<double> costs;
        double scale;
    };
    const std::vector<Case> cases = {
        // Multipliers 2 and 4: costs 6 and 9, not divided again.
        {"costs 1.5 and 2.25", {1.5, 2.25}, 4},
        {"costs 0.5 and 1.5", {0.5, 1.5}, 2},
        {"costs 3, 6 and -9", {3, 6, -9}, 1.0 / 3},
        // The common multiple 10^5 (costs 50 and 75) gives way to 1 / 0.0005.
        {"costs 0.0005 and 0.00075", {0.0005, 0.00075}, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.costs.size();
        std::vector<Bounded> cols;
        for (double cost : c.costs) cols.push_back({VnlBndRa, 0, 5, cost});
        PassRun r({std::vector<double>(n, 1.0)}, {{VnlBndUp, 0, 9, 0}}, cols, std::vector<uint8_t>(n, kI));
        r.engine->ScaleToIntegers(*r.wrapper);
        EXPECT_NEAR(r.engine->GetObjectiveScale(), c.scale, 1e-12 * c.scale);
        for (size_t j = 0; j < n; ++j)
            EXPECT_NEAR(r.cols.GetCosts()[j], c.costs[j] * c.scale, 1e-9) << "column " << j;
        r.UndoAll();
        for (size_t j = 0; j < n; ++j) EXPECT_NEAR(r.cols.GetCosts()[j], c.costs[j], 1e-15) << "column " << j;
    }
}

// The continuous column of an equation whose other entries and side are
// integral (once the row and the column are scaled) becomes integer.
TEST(PresolveStrengthenTest, ImpliedIntegersComeFromEquations) {
    struct Case {
        const char* name;
        std::vector<double> row;
        double rhs;
        std::vector<uint8_t> types;
        Bounded z;  // the last column
        int32_t conversions;
        uint8_t type;         // the last column's new type
        double coefficient;   // and its coefficient
        double lower, upper;  // and bounds
    };
    // z has a cost: a zero-cost z, alone in its row, is the singleton pass's
    // to fold into the row's sides (the last case, and the test below).
    const std::vector<Case> cases = {
        {"x + 2y + 0.5z = 3", {1, 2, 0.5}, 3, {kI, kI, kC}, {VnlBndRa, 0, 3.3, 1}, 1, kB, 1, 0, 1},
        {"2x + 3y - z = 5", {2, 3, -1}, 5, {kI, kI, kC}, {VnlBndRa, 0.5, 6.5, 1}, 1, kI, -1, 0.5, 6.5},
        // Rows times 2 twice (2x + 6y + 4z = 5), z' = 4 z in [0, 80].
        {"0.5x + 1.5y + z = 1.25", {0.5, 1.5, 1}, 1.25, {kI, kI, kC}, {VnlBndRa, 0, 20, 1}, 1, kI, 1, 0, 80},
        {"two continuous columns", {1, 1, 1}, 3, {kI, kC, kC}, {VnlBndRa, 0, 3, 1}, 0, kC, 1, 0, 3},
        {"a tiny continuous coefficient", {1, 1, 0.0005}, 3, {kI, kI, kC}, {VnlBndRa, 0, 3, 1}, 0, kC, 0.0005, 0, 3},
        {"a zero-cost singleton z", {1, 2, 0.5}, 3, {kI, kI, kC}, {VnlBndRa, 0, 3.3, 0}, 0, kC, 0.5, 0, 3.3},
    };
    const Bounded x05{VnlBndRa, 0, 5, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun r({c.row}, {{VnlBndFx, c.rhs, c.rhs, 0}}, {x05, x05, c.z}, c.types);
        const std::vector<double> image = r.Image();
        EXPECT_EQ(r.engine->FindImpliedIntegers(*r.wrapper), c.conversions);
        EXPECT_EQ(r.cols.GetTypes()[2], c.type);
        const std::vector<double> row = r.Row(0);
        EXPECT_NEAR(row[2], c.coefficient, 1e-12) << r.Text(0);
        EXPECT_NEAR(r.cols.GetLowerBounds()[2], c.lower, 1e-12);
        EXPECT_NEAR(r.cols.GetUpperBounds()[2], c.upper, 1e-12);
        if (c.conversions > 0) {
            // The rest of the row and its side are integral now.
            for (double v : row) EXPECT_NEAR(v, std::round(v), 1e-12) << r.Text(0);
            EXPECT_NEAR(r.rows.GetLowerBounds()[0], std::round(r.rows.GetLowerBounds()[0]), 1e-12);
        }
        r.UndoAll();
        EXPECT_EQ(r.Image(), image);
        EXPECT_EQ(r.cols.GetTypes()[2], c.types[2]);
        EXPECT_NEAR(r.cols.GetUpperBounds()[2], c.z.upper, 1e-12);
    }
}

// A zero-cost continuous column alone in an otherwise integral equation only
// carries the row's activity: it is left continuous, and the singleton pass
// folds it into the row's sides (an integer slack would stay, locking its
// row both ways). In a second row, or with a cost, it is made integer.
TEST(PresolveStrengthenTest, AZeroCostSingletonIsFoldedNotMadeInteger) {
    const Bounded x05{VnlBndRa, 0, 5, 0}, fx3{VnlBndFx, 3, 3, 0};
    {
        PassRun r({{1, 2, -1}}, {fx3}, {x05, x05, {VnlBndRa, 0, 4, 0}}, {kI, kI, kC});
        EXPECT_EQ(r.engine->FindImpliedIntegers(*r.wrapper), 0);
        EXPECT_EQ(r.cols.GetTypes()[2], kC);
        int32_t column = 2;
        r.engine->ReduceZeroCostColumnSingletons(1, &column, *r.wrapper, 0);
        // x + 2y - z = 3 with z in [0, 4]: 3 <= x + 2y <= 7.
        EXPECT_EQ(r.wrapper->ColumnCount(2), 0);
        EXPECT_NEAR(r.rows.GetLowerBounds()[0], 3, 1e-12) << r.Text(0);
        EXPECT_NEAR(r.rows.GetUpperBounds()[0], 7, 1e-12) << r.Text(0);
    }
    {
        PassRun r({{1, 2, -1}, {1, 0, 1}}, {fx3, {VnlBndRa, 0, 4, 0}}, {x05, x05, {VnlBndRa, 0, 4, 0}},
                  {kI, kI, kC});
        EXPECT_EQ(r.engine->FindImpliedIntegers(*r.wrapper), 1);
        EXPECT_NE(r.cols.GetTypes()[2], kC);
    }
}

// Random rows over binaries and small integers: the rewritten row holds at
// exactly the integer points of the box where the row as given held, and
// postsolve gives the row back.
TEST(PresolveStrengthenTest, RewrittenRowsKeepEveryIntegerPoint) {
    int32_t changed = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int32_t n = pick(2, 6);
        std::vector<Bounded> cols;
        std::vector<uint8_t> types;
        std::vector<double> row(n);
        double minA = 0, maxA = 0;
        for (int32_t j = 0; j < n; ++j) {
            const bool binary = pick(0, 2) > 0;
            const double l = binary ? 0 : pick(-1, 1), u = binary ? 1 : l + pick(1, 3);
            cols.push_back({VnlBndRa, l, u, 0});
            types.push_back(binary ? kB : (pick(0, 5) == 0 ? kC : kI));
            row[j] = pick(1, 9) * (pick(0, 3) == 0 ? -1 : 1) * (pick(0, 4) == 0 ? 0.5 : 1.0);
            minA += std::min(row[j] * l, row[j] * u);
            maxA += std::max(row[j] * l, row[j] * u);
        }
        const double rhs = std::floor(minA + (maxA - minA) * pick(10, 90) / 100.0);
        Bounded side;
        switch (pick(0, 3)) {
            case 0: side = {VnlBndLo, rhs, 0, 0}; break;
            case 1: side = {VnlBndRa, rhs, maxA + pick(0, 2), 0}; break;
            case 2: side = {VnlBndRa, minA - pick(0, 2), rhs, 0}; break;
            default: side = {VnlBndUp, 0, rhs, 0}; break;
        }
        PassRun r({row}, {side}, cols, types);
        const std::vector<double> image = r.Image();
        const int32_t count = r.engine->TightenCoefficients(*r.wrapper, r.engine->GetRunStats());
        if (count > 0) ++changed;
        const std::vector<double> now = r.Row(0);
        const uint8_t key = r.rows.GetBoundKeys()[0];
        const double lo = r.rows.GetLowerBounds()[0], up = r.rows.GetUpperBounds()[0];
        // Integer points only: continuous columns are taken at their bounds
        // and integers in between.
        RowColData& c = r.cols;
        ForEachPoint(n, c, [&](const std::vector<double>& x) {
            double before = 0, after = 0;
            for (int32_t j = 0; j < n; ++j) before += row[j] * x[j], after += now[j] * x[j];
            const bool held = (!HasLowerBound(side.key) || before >= side.lower - 1e-9) &&
                              (!HasUpperBound(side.key) || before <= side.upper + 1e-9);
            const bool holds = (!HasLowerBound(key) || after >= lo - 1e-9) && (!HasUpperBound(key) || after <= up + 1e-9);
            if (held != holds) {
                std::string p;
                for (double v : x) p += std::to_string(v) + " ";
                ADD_FAILURE() << "at " << p << (held ? "lost" : "gained") << ": " << r.Text(0);
            }
        });
        r.UndoAll();
        EXPECT_EQ(r.Image(), image);
        if (HasFailure()) break;
    }
    EXPECT_GT(changed, 800);
}

// A stored clique (capacity 1) or cover over plain literals of columns.
struct StoredCover {
    std::vector<int32_t> cols;
    int32_t capacity;
    int32_t sourceRow;
};

// Knapsack rows over binaries, with the cliques and covers a Logics store
// holds for them. Every binary point of the rows as given must satisfy the
// rows as the pass leaves them (and the fixings), and postsolve restores
// the rows.
TEST(PresolveStrengthenTest, KnapsackRowsTightenToWhatTheirBinariesReach) {
    struct Case {
        const char* name;
        Dense rows;
        std::vector<Bounded> sides;
        std::vector<StoredCover> cliques, covers;
        int32_t row;  // the row whose sides are checked
        double lower, upper;
        std::vector<int32_t> fixedAtOne;
        bool infeasible;
        std::vector<uint8_t> types = {};  // all binary when empty
        int32_t sideTightenings = -1;    // -1: not checked
    };
    const double none = 0;
    const std::vector<Case> cases = {
        {"five binaries of weight 3 under 10 give 9", {{3, 3, 3, 3, 3}}, {{VnlBndUp, 0, 10, 0}}, {}, {}, 0, none, 9,
         {}, false, {}, 1},
        {"overlapping cliques let one literal of each outer part be 1",
         {{1, 1, 0}, {0, 1, 1}, {3, 2, 3}},
         {{VnlBndUp, 0, 1, 0}, {VnlBndUp, 0, 1, 0}, {VnlBndUp, 0, 7, 0}},
         {{{0, 1}, 1, 0}, {{1, 2}, 1, 1}},
         {},
         2, none, 6, {}, false},
        {"the last cover step leaves the literals earlier cliques used",
         {{1, 1, 1, 1, 1, 1}, {1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {1, 1, 0, 0, 1, 1}},
         {{VnlBndUp, 0, 5, 0}, {VnlBndUp, 0, 1, 0}, {VnlBndUp, 0, 1, 0}, {VnlBndUp, 0, 2, 0}},
         {{{0, 1}, 1, 1}, {{2, 3}, 1, -1}},
         {{{0, 1, 4, 5}, 2, -1}},
         0, none, 4, {}, false},
        {"a clique forces the third binary and the knapsack raises the lower side",
         {{2, 2, 2}, {1, 1, 0}},
         {{VnlBndLo, 5, 0, 0}, {VnlBndUp, 0, 1, 0}},
         {{{0, 1}, 1, 1}},
         {},
         0, 4, none, {2}, false},
        {"a clique bound with an integer term does not loosen the side",
         {{2, 2, 4}, {1, 1, 0}},
         {{VnlBndUp, 0, 3, 0}, {VnlBndUp, 0, 1, 0}},
         {{{0, 1}, 1, 1}},
         {},
         0, none, 3, {}, false, {kB, kB, kI}},
        {"a side pushed across the other is primal infeasibility", {{3, 3}}, {{VnlBndRa, 4, 5, 0}}, {}, {}, 0, none,
         none, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<int32_t>(c.rows[0].size());
        const auto m = static_cast<int32_t>(c.rows.size());
        const std::vector<uint8_t> types = c.types.empty() ? std::vector<uint8_t>(n, kB) : c.types;
        PassRun r(c.rows, c.sides, std::vector<Bounded>(n, kBin), types);
        Logics logics(&r.env, m, n);
        const auto store = [&](CoverGraph& graph, const StoredCover& s) {
            Cover cover(&r.env, m + n);
            std::vector<int32_t> vars, signs(s.cols.size(), 1);
            for (int32_t j : s.cols) vars.push_back(m + j);
            cover.SetMembers(static_cast<int32_t>(vars.size()), vars.data(), signs.data(), s.capacity, s.sourceRow);
            ASSERT_TRUE(graph.AddCover(cover));
        };
        for (const StoredCover& s : c.cliques) store(logics.GetCliqueGraph(), s);
        for (const StoredCover& s : c.covers) store(logics.GetCoverGraph(), s);
        if (!c.cliques.empty() || !c.covers.empty()) r.engine->SetLogics(&logics);
        const std::vector<double> image = r.Image();
        const RowColData rows0(r.rows);
        int32_t lowerTightened = 0, fixed = 0, tightened = 0;
        r.engine->TightenKnapsackRows(*r.wrapper, lowerTightened, fixed, tightened);
        if (c.infeasible) {
            EXPECT_EQ(r.engine->GetStatus(), r.engine->IsMipMode() ? VnlSolStatIntInf : VnlSolStatPrimInf);
        } else {
            EXPECT_EQ(r.engine->GetStatus(), VnlSolStatUnk);
            const uint8_t key = r.rows.GetBoundKeys()[c.row];
            if (HasLowerBound(c.sides[c.row].key)) {
                EXPECT_EQ(r.rows.GetLowerBounds()[c.row], c.lower) << r.Text(c.row);
            }
            if (HasUpperBound(c.sides[c.row].key)) {
                EXPECT_EQ(r.rows.GetUpperBounds()[c.row], c.upper) << r.Text(c.row);
            }
            EXPECT_EQ(HasLowerBound(key), HasLowerBound(c.sides[c.row].key));
            EXPECT_EQ(fixed, static_cast<int32_t>(c.fixedAtOne.size()));
            if (c.sideTightenings >= 0) {
                EXPECT_EQ(tightened + lowerTightened, c.sideTightenings);
            }
            std::vector<double> at(n, -1.0);
            for (PresolveAction* a : r.engine->GetActionStack())
                if (a->GetType() == PresolveTypeFixVariable) {
                    const auto* f = static_cast<PresolveFixVariable*>(a);
                    at[f->column] = f->FixedValue();
                }
            for (int32_t j : c.fixedAtOne) EXPECT_EQ(at[j], 1.0) << "column " << j;
            // Every point of the rows as given keeps every row as left.
            for (int32_t point = 0; point < (1 << n); ++point) {
                std::vector<double> x(n);
                for (int32_t j = 0; j < n; ++j) x[j] = (point >> j) & 1;
                if (!Feasible(m, n, rows0, r.matrix, x)) continue;
                for (int32_t j = 0; j < n; ++j) {
                    if (at[j] >= 0) {
                        EXPECT_EQ(x[j], at[j]) << "point " << point << " column " << j;
                    }
                }
                for (int32_t i = 0; i < m; ++i) {
                    const uint8_t k = r.rows.GetBoundKeys()[i];
                    const std::vector<double> row = r.Row(i);
                    double act = 0;
                    for (int32_t j = 0; j < n; ++j)
                        if (at[j] < 0) act += row[j] * x[j];
                    if (HasLowerBound(k)) {
                        EXPECT_GE(act, r.rows.GetLowerBounds()[i] - 1e-9) << "point " << point << " " << r.Text(i);
                    }
                    if (HasUpperBound(k)) {
                        EXPECT_LE(act, r.rows.GetUpperBounds()[i] + 1e-9) << "point " << point << " " << r.Text(i);
                    }
                }
            }
        }
        r.UndoAll();
        EXPECT_EQ(r.Image(), image);
    }
}

// Tight and violated cliques and covers of the Logics store fix their free
// members or prove infeasibility.
TEST(PresolveStrengthenTest, TightCoversFixTheirFreeMembers) {
    struct Case {
        const char* name;
        std::vector<Bounded> cols;
        std::vector<uint8_t> types;
        std::vector<int32_t> members, signs;  // sign 0: the member counts at 0
        int32_t capacity;
        bool clique;
        std::vector<double> fixedAt;  // -1: not fixed by the pass
        int32_t result;
    };
    const Bounded one{VnlBndFx, 1, 1, 0};
    const std::vector<Case> cases = {
        {"a clique with one member at 1", {one, kBin, kBin, kBin}, {kB, kB, kB, kB}, {0, 1, 2}, {1, 1, 1}, 1, true,
         {-1, 0, 0, -1}, 0},
        {"a clique with two members at 1", {one, one, kBin, kBin}, {kB, kB, kB, kB}, {0, 1, 2}, {1, 1, 1}, 1, true,
         {-1, -1, -1, -1}, 2},
        {"a cover whose last member counts at 0", {one, one, kBin, kBin}, {kB, kB, kB, kB}, {0, 1, 3}, {1, 1, 0}, 2,
         false, {-1, -1, -1, 1}, 0},
        {"a cover over a continuous column is left alone", {one, {VnlBndRa, 0, 1, 0}, kBin, kBin}, {kB, kC, kB, kB},
         {0, 1, 2}, {1, 1, 1}, 1, true, {-1, -1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassRun r({{1, 1, 1, 1}}, {{VnlBndUp, 0, 4, 0}}, c.cols, c.types);
        Logics logics(&r.env, 1, 4);
        CoverGraph& graph = c.clique ? static_cast<CoverGraph&>(logics.GetCliqueGraph()) : logics.GetCoverGraph();
        Cover cover(&r.env, 5);
        std::vector<int32_t> vars, signs = c.signs;
        for (int32_t j : c.members) vars.push_back(1 + j);
        cover.SetMembers(static_cast<int32_t>(vars.size()), vars.data(), signs.data(), c.capacity, -1);
        ASSERT_TRUE(graph.AddCover(cover));
        for (int32_t j = 0; j < 4; ++j)
            if (c.cols[j].key == VnlBndFx) graph.FixVariable(1 + j, c.cols[j].lower);
        r.engine->SetLogics(&logics);
        const std::vector<double> image = r.Image();
        int32_t count = 0;
        EXPECT_EQ(r.engine->FixFromCovers(*r.wrapper, count), c.result);
        std::vector<double> at(4, -1.0);
        for (PresolveAction* a : r.engine->GetActionStack())
            if (a->GetType() == PresolveTypeFixVariable) {
                const auto* f = static_cast<PresolveFixVariable*>(a);
                at[f->column] = f->FixedValue();
            }
        EXPECT_EQ(at, c.fixedAt);
        int32_t fixings = 0;
        for (double v : c.fixedAt) fixings += v >= 0;
        EXPECT_EQ(count, fixings);
        EXPECT_TRUE(graph.GetTightCovers().empty());
        EXPECT_TRUE(graph.GetViolatedCovers().empty());
        r.UndoAll();
        EXPECT_EQ(r.Image(), image);
    }
}

// x0 + x1 + x2 <= 1 and 2 x0 + 3 x1 + 4 x2 + 5 x3 <= 8 over binaries with
// costs that keep every column: the presolve's own store finds the clique of
// the first row, the summary names it, and a quiet run prints nothing.
TEST(PresolveStrengthenTest, TheSummaryCountsTheFactsFound) {
    for (const int32_t level : {1, 0}) {
        SCOPED_TRACE("log level " + std::to_string(level));
        PassRun r({{1, 1, 1, 0}, {2, 3, 4, 5}}, {{VnlBndUp, 0, 1, 0}, {VnlBndUp, 0, 8, 0}},
                  {{VnlBndRa, 0, 1, -1}, {VnlBndRa, 0, 1, -2}, {VnlBndRa, 0, 1, -3}, {VnlBndRa, 0, 1, -4}},
                  {kB, kB, kB, kB});
        r.intPrm.Entry(VnlPrmIntLogLevel).value = level;
        LogCapture log(r.env);
        r.engine->PresolveMip();
        ASSERT_TRUE(r.engine->HasReducedProblem());
        ASSERT_NE(r.engine->GetLogics(), nullptr);
        const Logics& store = *r.engine->GetLogics();
        // The clique of the first row, in the numbering of the presolved
        // problem (which keeps every column).
        ASSERT_EQ(store.GetNumColumns(), 4);
        const int32_t m = store.GetNumRows();
        bool found = false;
        for (const Cover* c : store.GetCliqueGraph().GetCovers()) {
            if (!c || c->GetCapacity() != 1) continue;
            std::vector<int32_t> members(c->GetMemberIndices().begin(),
                                         c->GetMemberIndices().begin() + c->GetNumMembers());
            std::sort(members.begin(), members.end());
            bool plain = true;
            for (int32_t i = 0; i < c->GetNumMembers(); ++i) plain = plain && c->IsPositive(i);
            found = found || (plain && members == std::vector<int32_t>{m, m + 1, m + 2});
        }
        EXPECT_TRUE(found);
        const std::string text = log.Text();
        const int64_t cliques = store.GetCliqueGraph().GetNumCovers();
        if (level > 0) {
            EXPECT_NE(text.find("Presolve summary     : \n"), std::string::npos) << text;
            EXPECT_NE(text.find(" - Cliques           : " + std::to_string(cliques) + "\n"), std::string::npos)
                << text;
            // Nothing was known before the rounds.
            EXPECT_EQ(text.find("Presolve initial"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("Presolve summary"), std::string::npos) << text;
        }
        r.engine->PostsolveAndUpdateLogics();
    }
}

// -x0 + 2 x1 - x2 = 0 over binaries makes the three equal; the cliques the
// presolve derives from the row (x0 <= x1, x1 <= x0, ...) imply it, but they
// are no constraints of the presolved problem: the row stays, and the
// optimum 0 with it (without the row x1 = 1, x2 = 0 would give -1).
TEST(PresolveStrengthenTest, AnEquationOnlyItsOwnFactsImplyStays) {
    PassRun r({{-1, 2, -1}}, {{VnlBndFx, 0, 0, 0}}, {{VnlBndRa, 0, 1, 0}, {VnlBndRa, 0, 1, -1}, {VnlBndRa, 0, 1, 1}},
              {kB, kB, kB});
    const double optimum = Enumerate(1, 3, r.rows, r.cols, r.matrix, 0.0);
    ASSERT_EQ(optimum, 0.0);
    r.engine->PresolveMip();
    ASSERT_TRUE(r.engine->HasReducedProblem());
    const double presolved =
        Enumerate(r.engine->GetPresolvedNumRows(), r.engine->GetPresolvedNumCols(), *r.engine->GetPresolvedRowData(),
                  *r.engine->GetPresolvedColData(), *r.engine->GetPresolvedMatrix(), r.engine->GetPresolvedObjective());
    EXPECT_EQ(presolved / r.engine->GetObjectiveScale(), optimum);
    r.engine->PostsolveAndUpdateLogics();
}

// -a + 0.5 b = -0.5 forces a = b = 1; b, a column singleton, leaves through
// that row. A linked store that knows a = b (the cliques {~a, b}, {a, ~b})
// must not hear "b fixed at 0": it would conclude a = 0 against a >= 1 and
// call the problem infeasible.
TEST(PresolveStrengthenTest, AColumnSingletonLeavesTheStoreUnfixed) {
    PassRun r({{-1, 0.5, 0}, {1, 0, 1}}, {{VnlBndFx, -0.5, -0.5, 0}, {VnlBndUp, 0, 1.5, 0}},
              {{VnlBndRa, 0, 1, 2}, {VnlBndRa, 0, 1, 9}, {VnlBndRa, 0, 1, -5}}, {kB, kB, kB});
    const double optimum = Enumerate(2, 3, r.rows, r.cols, r.matrix, 0.0);
    ASSERT_EQ(optimum, 11.0);
    Logics logics(&r.env, 2, 3);
    for (const int32_t first : {0, 1}) {
        Cover cover(&r.env, 5);
        int32_t vars[2] = {2, 3};
        int32_t signs[2] = {first, 1 - first};
        cover.SetMembers(2, vars, signs, 1, 0);
        ASSERT_TRUE(logics.GetCliqueGraph().AddCover(cover));
    }
    r.engine->SetLogics(&logics);
    r.engine->PresolveMip();
    ASSERT_TRUE(r.engine->HasReducedProblem()) << "status " << r.engine->GetStatus();
    const double presolved =
        Enumerate(r.engine->GetPresolvedNumRows(), r.engine->GetPresolvedNumCols(), *r.engine->GetPresolvedRowData(),
                  *r.engine->GetPresolvedColData(), *r.engine->GetPresolvedMatrix(), r.engine->GetPresolvedObjective());
    EXPECT_EQ(presolved / r.engine->GetObjectiveScale(), optimum);
    r.engine->PostsolveAndUpdateLogics();
}

}  // namespace
}  // namespace mipsolver::test
