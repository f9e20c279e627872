// Whole solves with the sub-MIP heuristics on: random small integer programs
// against enumeration and random knapsacks against dynamic programming, both
// senses; every solution of the pool is checked against the problem as
// written, and the runs must show that the sub-MIPs ran.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "MipProblem.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/MipModel.h"

namespace mipsolver::test {
namespace {

// Stands in for the side a row does not have. Feasible reads a row's side only when its bound key
// says it exists, so the value never enters a row check.
constexpr double kInf = 1e30;

// The code stays 0 unless the solve throws, and the objective stays 0.0 while the pool is empty,
// so a caller must check the pool before it trusts the objective.
struct PoolOutcome {
    int32_t code = 0;
    int32_t status = -1;
    double objective = 0.0;
    std::vector<std::vector<double>> pool;
    std::string log;
    bool Logged(const std::string& text) const { return log.find(text) != std::string::npos; }
};

// As SolveMip, keeping every pooled solution.
PoolOutcome SolveKeepingPool(const MipProblem& p, const std::vector<std::pair<int32_t, int32_t>>& ints) {
    // Both models are given a pointer to this environment, so it is declared first and destroyed
    // last.
    RootEnv root;
    // This model only gathers the problem and the parameter tables. The model that is optimized is
    // built from its data further down.
    MipModel source(&root);
    source.GetEnv().SetConsoleOutput(false);
    source.AddRows(p.m);
    source.AddColumns(p.n);
    for (const MipProblem::Entry& e : p.entries) source.SetCoefficient(e.row, e.col, e.a);
    source.SetColumnTypes(p.colType.data());
    source.SetColumnBoundKeys(p.colKey.data());
    source.SetColumnLowerBounds(p.colLo.data());
    source.SetColumnUpperBounds(p.colUp.data());
    source.SetColumnCosts(p.cost.data());
    source.SetRowBoundKeys(p.rowKey.data());
    source.SetRowLowerBounds(p.rowLo.data());
    source.SetRowUpperBounds(p.rowUp.data());
    PrmIntTable prmInt = source.GetPrmIntTable();
    PrmDbTable prmDb = source.GetPrmDbTable();
    prmInt.Entry(VnlPrmIntObjSense).value = p.maximise ? VnlObjSenseMax : VnlObjSenseMin;
    // Applied after the objective sense, so a caller's entry for the same parameter would win, as
    // would the later of two entries for one parameter.
    for (const auto& s : ints) prmInt.Entry(s.first).value = s.second;
    // With gaps this close to zero, a run cannot stop early at a merely good incumbent, which the
    // comparisons with the exact optimum depend on.
    prmDb.Entry(VnlPrmDbMipTolRelGap).value = 1e-16;
    prmDb.Entry(VnlPrmDbMipTolAbsGap).value = 0.0;
    Matrix& matrix = source.GetRowMatrix();
    // The coefficients were set one by one above; they are flushed before the second model is
    // built from this matrix.
    matrix.FlushPending();
    MipModel model(&root, source.GetEnv(), p.m, p.n, source.GetRowData(), source.GetColumnData(), p.objConstant, matrix,
                   prmInt, prmDb);
    model.GetEnv().SetConsoleOutput(false);
    // Attached before Optimize, because the tests search the text logged during the solve.
    LogCapture log(model.GetEnv());
    PoolOutcome out;
    try {
        model.Optimize();
    } catch (const Exc& e) {
        // The failure is kept rather than passed on: log, status and pool are still read below, so
        // a failed assertion can print the log.
        out.code = e.code;
    }
    out.log = log.Text();
    model.GetSolutionStatus(&out.status);
    MipSolutionPool& pool = model.GetSolutionPool();
    for (int32_t k = 0; k < pool.GetNumSolutions(); ++k) {
        const MipSolution& s = *pool.GetSolution(k);
        // Copies the p.n values, since the model and its pool are gone once this function returns.
        out.pool.emplace_back(s.GetXxConst(), s.GetXxConst() + p.n);
    }
    if (!out.pool.empty()) {
        // Recomputed from the costs as written and pool entry 0, not asked of the solver, so a
        // wrong mapping back to the original columns would show. The tests thereby expect entry 0
        // to be the best one.
        out.objective = p.objConstant;
        for (int32_t j = 0; j < p.n; ++j) out.objective += p.cost[static_cast<size_t>(j)] * out.pool[0][static_cast<size_t>(j)];
    }
    return out;
}

// Tolerances are an absolute 1e-6, not scaled by the side: a row with upper side 4.5 accepts
// 4.5000005 but not 4.50001. Column bounds are compared without looking at the bound key, so colLo
// and colUp must hold usable numbers for each column.
bool Feasible(const MipProblem& p, const std::vector<double>& x) {
    for (int32_t j = 0; j < p.n; ++j) {
        const double v = x[static_cast<size_t>(j)];
        if (v < p.colLo[static_cast<size_t>(j)] - 1e-6 || v > p.colUp[static_cast<size_t>(j)] + 1e-6) return false;
        if (IsIntegerType(static_cast<uint8_t>(p.colType[static_cast<size_t>(j)])) && std::fabs(v - std::round(v)) > 1e-6)
            return false;
    }
    std::vector<double> act(static_cast<size_t>(p.m), 0.0);
    for (const auto& e : p.entries) act[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    for (int32_t i = 0; i < p.m; ++i) {
        const auto k = static_cast<uint8_t>(p.rowKey[static_cast<size_t>(i)]);
        if (HasLowerBound(k) && act[static_cast<size_t>(i)] < p.rowLo[static_cast<size_t>(i)] - 1e-6) return false;
        if (HasUpperBound(k) && act[static_cast<size_t>(i)] > p.rowUp[static_cast<size_t>(i)] + 1e-6) return false;
    }
    return true;
}

// The optimum of a pure integer program by walking every assignment; false
// when none is feasible.
bool EnumerateOptimum(const MipProblem& p, double& best) {
    std::vector<double> x(static_cast<size_t>(p.n), 0.0);
    bool found = false;
    // Turns maximising into minimising for the comparison below: when maximising, 7 replaces 5
    // because -7 < -5. On a tie the first assignment found stays.
    const double sense = p.maximise ? -1.0 : 1.0;
    // A std::function rather than auto, because the lambda calls itself by name.
    std::function<void(int32_t)> walk = [&](int32_t j) {
        // Rows are tested only once all columns are set, without pruning, so the work grows with
        // the product of the column ranges.
        if (j == p.n) {
            if (!Feasible(p, x)) return;
            double v = p.objConstant;
            for (int32_t k = 0; k < p.n; ++k) v += p.cost[static_cast<size_t>(k)] * x[static_cast<size_t>(k)];
            if (!found || sense * v < sense * best) best = v;
            found = true;
            return;
        }
        // Steps by one from the lower bound, so this needs finite bounds and an integral lower
        // one. The 1e-9 keeps the upper end in the walk despite rounding.
        for (double v = p.colLo[static_cast<size_t>(j)]; v <= p.colUp[static_cast<size_t>(j)] + 1e-9; v += 1.0) {
            x[static_cast<size_t>(j)] = v;
            walk(j + 1);
        }
    };
    walk(0);
    return found;
}

// Up to 12 integer columns, a few of them general, in up to six rows.
MipProblem RandomIntegerProgram(uint32_t seed) {
    std::mt19937 rng(seed);
    MipProblem p;
    const int32_t n = 4 + static_cast<int32_t>(rng() % 9);
    double domain = 1.0;
    for (int32_t j = 0; j < n; ++j) {
        double up = rng() % 3 == 0 ? 2.0 + static_cast<double>(rng() % 4) : 1.0;
        // Keeps the enumeration short by refusing further general columns, though binaries still
        // double the count. After five columns with upper bound 5 the domain is 7776; a sixth with
        // bound 2 would make 23328, so it becomes binary and the domain 15552.
        if (domain * (up + 1.0) > 8192.0) up = 1.0;
        domain *= up + 1.0;
        p.AddCol(up == 1.0 ? VnlVarTypeBin : VnlVarTypeInt, VnlBndRa, 0.0, up, static_cast<double>(rng() % 13) - 6.0);
    }
    const int32_t m = 2 + static_cast<int32_t>(rng() % 5);
    for (int32_t i = 0; i < m; ++i) {
        double sum = 0.0;
        std::vector<std::pair<int32_t, double>> row;
        for (int32_t j = 0; j < p.n; ++j)
            if (rng() % 3 != 0) {
                const double a = static_cast<double>(rng() % 9) - 2.0;
                if (a == 0.0) continue;
                row.emplace_back(j, a);
                // The sum of |a| times the upper bound limits how far the activity can get from
                // zero, and the side is scaled from it.
                sum += std::fabs(a) * p.colUp[static_cast<size_t>(j)];
            }
        // With a sum of 23, the row becomes >= 4 in one case of four, otherwise <= 9 or <= 9.5.
        // Activities are integral at integer points, so the extra half only loosens the
        // relaxation. Some programs have no solution: a lone coefficient -2 on a column up to 5
        // gives sum 10 and asks for >= 2.
        const int32_t r = rng() % 4 == 0 ? p.AddRow(VnlBndLo, std::floor(sum * 0.2), kInf)
                                         : p.AddRow(VnlBndUp, -kInf, std::floor(sum * 0.4) + 0.5 * (rng() % 2));
        for (const auto& [j, a] : row) p.Set(r, j, a);
    }
    p.maximise = rng() % 2 == 1;
    return p;
}

// A 0/1 knapsack of n items (maximised) or its complement form (minimised):
// the optimum by dynamic programming over the integral capacity.
MipProblem RandomKnapsack(uint32_t seed, int32_t n, double& optimum) {
    std::mt19937 rng(seed);
    MipProblem p;
    std::vector<int32_t> weight(static_cast<size_t>(n)), value(static_cast<size_t>(n));
    int32_t total = 0;
    for (int32_t j = 0; j < n; ++j) {
        weight[static_cast<size_t>(j)] = 5 + static_cast<int32_t>(rng() % 40);
        value[static_cast<size_t>(j)] = weight[static_cast<size_t>(j)] + static_cast<int32_t>(rng() % 15);
        total += weight[static_cast<size_t>(j)];
    }
    // Weights lie between 5 and 44, so with 40 or more items the capacity is at least 66 and each
    // item fits on its own.
    const int32_t capacity = total / 3;
    p.maximise = seed % 2 == 0;
    const int32_t r = p.AddRow(VnlBndUp, -kInf, capacity);
    for (int32_t j = 0; j < n; ++j) {
        const double c = value[static_cast<size_t>(j)];
        // Minimising the negated values has the same best item sets, so one table serves both
        // senses and only the sign of the optimum changes.
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, p.maximise ? c : -c);
        p.Set(r, j, weight[static_cast<size_t>(j)]);
    }
    std::vector<int64_t> best(static_cast<size_t>(capacity) + 1, 0);
    // best[c] is the largest value within weight c. Capacities run downwards so that best[c -
    // weight] does not yet include item j. With weight 5, value 7 and capacity 10, going upwards
    // would set best[5] to 7 and then best[10] to 14, taking the item twice.
    for (int32_t j = 0; j < n; ++j)
        for (int32_t c = capacity; c >= weight[static_cast<size_t>(j)]; --c)
            best[static_cast<size_t>(c)] = std::max(best[static_cast<size_t>(c)],
                                                    best[static_cast<size_t>(c - weight[static_cast<size_t>(j)])] +
                                                        value[static_cast<size_t>(j)]);
    optimum = p.maximise ? static_cast<double>(best.back()) : -static_cast<double>(best.back());
    return p;
}

// The MIP log level is capped by the general one.
const std::vector<std::pair<int32_t, int32_t>> kSubMipLogging = {{VnlPrmIntLogLevel, 10}, {VnlPrmIntMipLogLevel, 9}};

TEST(SubMipSolveTest, RandomIntegerProgramsEndAtTheEnumeratedOptimumWithFeasiblePools) {
    int32_t withRens = 0, feasible = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        for (const bool flip : {false, true}) {
            MipProblem p = RandomIntegerProgram(seed);
            // Flipping the sense leaves the feasible set alone, so both runs of a seed are
            // feasible or neither is.
            if (flip) p.maximise = !p.maximise;
            const std::string label = "seed " + std::to_string(seed) + (p.maximise ? " max" : " min");
            double optimum = 0.0;
            const bool any = EnumerateOptimum(p, optimum);
            const PoolOutcome o = SolveKeepingPool(p, kSubMipLogging);
            ASSERT_EQ(o.code, 0) << label << "\n" << o.log;
            // Counted before the infeasible programs are skipped, so they contribute too.
            withRens += o.Logged("Starting sub-mip root rounding heuristic");
            if (!any) {
                EXPECT_TRUE(o.pool.empty()) << label;
                continue;
            }
            ++feasible;
            // Without this stop, an empty pool's objective of 0.0 could pass for an optimum of 0.
            ASSERT_FALSE(o.pool.empty()) << label << "\n" << o.log;
            EXPECT_NEAR(o.objective, optimum, 1e-6 * (1.0 + std::fabs(optimum))) << label;
            for (size_t k = 0; k < o.pool.size(); ++k) EXPECT_TRUE(Feasible(p, o.pool[k])) << label << " entry " << k;
        }
    }
    EXPECT_GT(feasible, 30);
    std::printf("integer programs: RENS in %d\n", withRens);
    // RENS ran at the root of many of them.
    EXPECT_GT(withRens, 10);
}

TEST(SubMipSolveTest, RandomKnapsacksEndAtTheOptimumOfDynamicProgramming) {
    int32_t withRins = 0, withRens = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        double optimum = 0.0;
        // The sizes cycle through 50, 60 and 40 items as the seed grows.
        const MipProblem p = RandomKnapsack(seed, 40 + static_cast<int32_t>(seed % 3) * 10, optimum);
        const std::string label = "seed " + std::to_string(seed) + (p.maximise ? " max" : " min");
        const PoolOutcome o = SolveKeepingPool(p, kSubMipLogging);
        ASSERT_EQ(o.code, 0) << label << "\n" << o.log;
        // Taking no item is feasible, so a finished run must have a solution.
        ASSERT_FALSE(o.pool.empty()) << label;
        EXPECT_NEAR(o.objective, optimum, 1e-6 * (1.0 + std::fabs(optimum))) << label;
        for (size_t k = 0; k < o.pool.size(); ++k) EXPECT_TRUE(Feasible(p, o.pool[k])) << label << " entry " << k;
        // A run counts once, whether the improvement heuristic started at the root, at a node or
        // at both.
        withRins += o.Logged("Starting sub-mip root improvement heuristic") ||
                    o.Logged("Starting sub-mip node improvement heuristic");
        withRens += o.Logged("Starting sub-mip root rounding heuristic");
    }
    std::printf("knapsacks: RINS in %d, RENS in %d\n", withRins, withRens);
    EXPECT_GT(withRins, 5);
}

TEST(SubMipSolveTest, TheSubMipLinesAppearOnlyAboveLogLevelEight) {
    // The first random program whose root runs RENS.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const MipProblem p = RandomIntegerProgram(seed);
        const PoolOutcome loud = SolveKeepingPool(p, kSubMipLogging);
        if (!loud.Logged("Starting sub-mip root rounding heuristic")) continue;
        // The line may start the log or follow a newline, with or without the "<Info> " prefix.
        // The escaped parentheses match the literal "solutions(s)".
        const std::regex found("(^|\n)(<Info> )?- heuristic found [0-9]+ solutions\\(s\\)\\.\n");
        EXPECT_TRUE(std::regex_search(loud.log, found)) << loud.log;
        EXPECT_TRUE(loud.Logged("Ending sub-mip root rounding heuristic, continue working on root node.."));
        // Only the MIP log level differs from the loud run, so the objectives compared below must
        // agree: logging may not change the result.
        const PoolOutcome quiet = SolveKeepingPool(p, {{VnlPrmIntLogLevel, 10}, {VnlPrmIntMipLogLevel, 8}});
        EXPECT_FALSE(quiet.Logged("sub-mip")) << quiet.log;
        EXPECT_FALSE(quiet.Logged("- heuristic found "));
        EXPECT_NEAR(quiet.objective, loud.objective, 1e-9 * (1.0 + std::fabs(loud.objective)));
        return;
    }
    // Reached when no seed started the heuristic; otherwise the test would pass without having
    // checked a line.
    FAIL() << "no program ran RENS";
}

}  // namespace
}  // namespace mipsolver::test
