// The simplex moves at solve level, one thread, fixed seeds and iteration
// limits, against optima computed in the test by other solvers: a 40 x 40
// transportation LP (GLPK), netlib LPs (CLP) and a fixed-charge
// transportation MIP (CBC), whose gap the LP-guided moves must at least halve.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PeerSolvers.h"
#include "api/qzapi.h"
#include "kernel/BSolver.h"

namespace tarvek {
namespace {

using mipsolver::test::CloseRelative;

// A reproducible draw in [0, n).
uint32_t draw(uint64_t& state, uint32_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % n);
}

// A model through the flat interface, with its own temporary folder for the
// files handed to the peers.
struct FlatModel {
    BSolver* s = qz_create_solver();
    std::string folder;

    FlatModel() {
        qz_set_verbosity(s, 0);
        char pattern[] = "/tmp/simplexmovesXXXXXX";
        if (mkdtemp(pattern) != nullptr) folder = pattern;
    }
    ~FlatModel() {
        qz_delete_solver(s);
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    int make(QzOperator op, const std::vector<int>& operands) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int dc(double v) { return qz_create_double_constant(s, v); }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    // One phase on one thread; the objective's value at its end.
    double solve(int seed, long long iterations, const std::vector<std::pair<const char*, int>>& params = {}) {
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, seed);
        for (const auto& [name, value] : params) qz_set_advanced_param(s, name, value);
        const int phase = qz_add_phase(s);
        qz_phase_set_iteration_limit(s, phase, iterations);
        qz_solve(s);
        return qz_expr_get_double_value(s, qz_get_objective(s, 0));
    }
};

// The transportation instance of the float moves' benchmark: 40 supplies in
// [20, 100), demands spreading their total, costs in [1, 50].
struct Transportation {
    static constexpr int n = 40;
    std::vector<int> supply, demand;
    std::vector<std::vector<int>> cost;

    Transportation() : supply(n), demand(n), cost(n, std::vector<int>(n)) {
        uint64_t state = 777;
        for (int& v : supply) v = 20 + static_cast<int>(draw(state, 80));
        int total = 0;
        for (int v : supply) total += v;
        for (int j = 0; j < n; ++j) demand[j] = total / n + (j < total % n ? 1 : 0);
        for (auto& row : cost)
            for (int& c : row) c = 1 + static_cast<int>(draw(state, 50));
    }

    // The LP in CPLEX LP format.
    void write(const std::string& path) const {
        std::ofstream f(path);
        f << "Minimize\n obj:";
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) f << " + " << cost[i][j] << " x_" << i << "_" << j << "\n";
        f << "Subject To\n";
        for (int i = 0; i < n; ++i) {
            f << " s" << i << ":";
            for (int j = 0; j < n; ++j) f << " + x_" << i << "_" << j;
            f << " = " << supply[i] << "\n";
        }
        for (int j = 0; j < n; ++j) {
            f << " d" << j << ":";
            for (int i = 0; i < n; ++i) f << " + x_" << i << "_" << j;
            f << " = " << demand[j] << "\n";
        }
        f << "End\n";
    }

    // The model, started from zeros or from the north-west corner; returns
    // the objective.
    int build(FlatModel& m, bool northWest) const {
        std::vector<std::vector<int>> x(n, std::vector<int>(n));
        std::vector<int> terms;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                x[i][j] = m.make(QZ_OP_FLOAT, {m.dc(0.0), m.dc(std::min(supply[i], demand[j]))});
                terms.push_back(m.make(QZ_OP_PROD, {m.dc(cost[i][j]), x[i][j]}));
            }
        }
        for (int i = 0; i < n; ++i) qz_add_constraint(m.s, m.make(QZ_OP_EQ, {m.make(QZ_OP_SUM, x[i]), m.dc(supply[i])}));
        for (int j = 0; j < n; ++j) {
            std::vector<int> column;
            for (int i = 0; i < n; ++i) column.push_back(x[i][j]);
            qz_add_constraint(m.s, m.make(QZ_OP_EQ, {m.make(QZ_OP_SUM, column), m.dc(demand[j])}));
        }
        const int objective = m.make(QZ_OP_SUM, terms);
        qz_add_objective(m.s, objective, QZ_OBJECTIVE_MINIMIZE);
        qz_close(m.s);
        if (northWest) {
            std::vector<int> left = supply, need = demand;
            for (int i = 0, j = 0; i < n && j < n;) {
                const int q = std::min(left[i], need[j]);
                qz_expr_set_double_value(m.s, x[i][j], q);
                left[i] -= q;
                need[j] -= q;
                if (left[i] == 0) ++i;
                else ++j;
            }
        }
        return objective;
    }
};

TEST(SimplexMovesSolveTest, TransportationLpReachesGlpksOptimumFromZerosAndFromTheNorthWestCorner) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "glpsol is not installed";
    const Transportation t;
    double optimum = NAN;
    {
        FlatModel files;
        const std::string lp = files.folder + "/transport.lp";
        t.write(lp);
        const mipsolver::test::PeerResult glpk = mipsolver::test::RunGlpsol(lp, "--lp");
        ASSERT_TRUE(glpk.optimal) << glpk.output;
        optimum = glpk.objective;
    }
    for (bool northWest : {false, true}) {
        for (int seed = 1; seed <= 3; ++seed) {
            FlatModel m;
            t.build(m, northWest);
            const double value = m.solve(seed, 2000);
            EXPECT_TRUE(CloseRelative(value, optimum, 1e-6))
                << (northWest ? "north-west corner" : "zeros") << ", seed " << seed << ": " << value << " against "
                << optimum;
            EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_FEASIBLE);
        }
    }
}

// A netlib LP loaded from its file and searched with the full-simplex moves
// until the iteration limit; CLP's optimum of the same file is the reference.
void expectNetlibOptimum(const std::string& problem, long long iterations) {
    const std::filesystem::path path = "/work/shared/data/netlib/" + problem + ".mps.gz";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
    if (!mipsolver::test::ClpAvailable()) GTEST_SKIP() << "clp is not installed";
    const mipsolver::test::PeerResult clp = mipsolver::test::RunClp(path.string());
    ASSERT_TRUE(clp.optimal) << clp.output;
    FlatModel m;
    qz_set_advanced_param(m.s, "useAdvancedFormats", 1);
    qz_load_environment(m.s, path.string().c_str());
    // The sub-MIP move would solve these LPs' root nodes again and again
    // beside the full-simplex move under test, at a thousand times its cost.
    const double value = m.solve(1, iterations, {{"moveSubMipEnabled", 0}});
    EXPECT_TRUE(CloseRelative(value, clp.objective, 1e-6)) << problem << ": " << value << " against " << clp.objective;
    EXPECT_EQ(qz_get_solution_status(m.s), QZ_STATUS_FEASIBLE) << problem;
}

class SimplexMovesNetlibTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SimplexMovesNetlibTest, EndsAtClpsOptimum) { expectNetlibOptimum(GetParam(), 20000); }

INSTANTIATE_TEST_SUITE_P(Small, SimplexMovesNetlibTest,
                         ::testing::Values("afiro", "sc50a", "sc50b", "adlittle", "blend", "kb2", "share2b",
                                           "stocfor1", "sc105", "scagr7", "recipe", "israel"),
                         [](const auto& info) { return std::string(info.param); });

class SimplexMovesNetlibLongTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SimplexMovesNetlibLongTest, EndsAtClpsOptimum) { expectNetlibOptimum(GetParam(), 200000); }

INSTANTIATE_TEST_SUITE_P(Larger, SimplexMovesNetlibLongTest,
                         ::testing::Values("bandm", "scfxm1", "ship04s", "sctap1", "degen2", "25fv47", "d2q06c"),
                         [](const auto& info) { return std::string(info.param); });

// 15 supply points, each with an opening cost, a capacity and a boolean
// "open" (its flows at most capacity x open), and 30 demands met exactly;
// flows cost by the unit, and the flows make most of the cost, which is
// where the LP-guided moves work.
struct FixedCharge {
    static constexpr int kSupplies = 15, kDemands = 30;
    std::vector<int> capacity, opening, demand;
    std::vector<std::vector<int>> cost;

    FixedCharge() : capacity(kSupplies), opening(kSupplies), demand(kDemands), cost(kSupplies, std::vector<int>(kDemands)) {
        uint64_t state = 4242;
        for (int& d : demand) d = 5 + static_cast<int>(draw(state, 26));
        for (int i = 0; i < kSupplies; ++i) {
            capacity[i] = 80 + static_cast<int>(draw(state, 80));
            opening[i] = 20 + static_cast<int>(draw(state, 40));
            for (int& c : cost[i]) c = 1 + static_cast<int>(draw(state, 30));
        }
    }

    void write(const std::string& path) const {
        std::ofstream f(path);
        f << "Minimize\n obj:";
        for (int i = 0; i < kSupplies; ++i) {
            f << " + " << opening[i] << " y" << i << "\n";
            for (int j = 0; j < kDemands; ++j) f << " + " << cost[i][j] << " x_" << i << "_" << j << "\n";
        }
        f << "Subject To\n";
        for (int i = 0; i < kSupplies; ++i) {
            f << " c" << i << ":";
            for (int j = 0; j < kDemands; ++j) f << " + x_" << i << "_" << j;
            f << " - " << capacity[i] << " y" << i << " <= 0\n";
        }
        for (int j = 0; j < kDemands; ++j) {
            f << " d" << j << ":";
            for (int i = 0; i < kSupplies; ++i) f << " + x_" << i << "_" << j;
            f << " = " << demand[j] << "\n";
        }
        f << "Binary\n";
        for (int i = 0; i < kSupplies; ++i) f << " y" << i << "\n";
        f << "End\n";
    }

    int build(FlatModel& m) const {
        std::vector<int> terms;
        std::vector<std::vector<int>> x(kSupplies, std::vector<int>(kDemands));
        for (int i = 0; i < kSupplies; ++i) {
            const int open = m.make(QZ_OP_BOOL, {});
            terms.push_back(m.make(QZ_OP_PROD, {m.dc(opening[i]), open}));
            for (int j = 0; j < kDemands; ++j) {
                x[i][j] = m.make(QZ_OP_FLOAT, {m.dc(0.0), m.dc(std::min(capacity[i], demand[j]))});
                terms.push_back(m.make(QZ_OP_PROD, {m.dc(cost[i][j]), x[i][j]}));
            }
            qz_add_constraint(m.s, m.make(QZ_OP_LEQ, {m.make(QZ_OP_SUM, x[i]), m.make(QZ_OP_PROD, {m.dc(capacity[i]), open})}));
        }
        for (int j = 0; j < kDemands; ++j) {
            std::vector<int> column;
            for (int i = 0; i < kSupplies; ++i) column.push_back(x[i][j]);
            qz_add_constraint(m.s, m.make(QZ_OP_EQ, {m.make(QZ_OP_SUM, column), m.dc(demand[j])}));
        }
        const int objective = m.make(QZ_OP_SUM, terms);
        qz_add_objective(m.s, objective, QZ_OBJECTIVE_MINIMIZE);
        qz_close(m.s);
        return objective;
    }
};

TEST(SimplexMovesSolveTest, FixedChargeGapIsAtMostHalfThatWithoutTheLpGuidedMoves) {
    if (!mipsolver::test::PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    const FixedCharge model;
    double optimum = NAN;
    {
        FlatModel files;
        const std::string lp = files.folder + "/fixedcharge.lp";
        model.write(lp);
        const mipsolver::test::PeerResult cbc = mipsolver::test::RunCbc(lp);
        ASSERT_TRUE(cbc.optimal) << cbc.output;
        optimum = cbc.objective;
    }
    double gap[2] = {0.0, 0.0};
    for (int enabled : {0, 1}) {
        for (int seed = 1; seed <= 5; ++seed) {
            FlatModel m;
            model.build(m);
            // The sub-MIP move, which would solve this small model's root
            // node either way, stays out of the comparison.
            const double value = m.solve(seed, 30000, {{"moveFloatSimplexEnabled", enabled}, {"moveSubMipEnabled", 0}});
            ASSERT_EQ(qz_get_solution_status(m.s), QZ_STATUS_FEASIBLE) << "seed " << seed << ", moves " << enabled;
            gap[enabled] += (value - optimum) / optimum / 5.0;
        }
    }
    EXPECT_LE(gap[1], gap[0] / 2.0) << "mean gap " << gap[1] << " with the moves, " << gap[0] << " without";
}

}  // namespace
}  // namespace tarvek
