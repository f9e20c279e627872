// The moves whose values come from the simplex, on one thread without the
// LP/MIP task ("global" off).
//
// 1. Netlib: every netlib LP the full-simplex move applies to, searched until
//    its objective is within 1e-6 (relative) of CLP's optimum (clp FILE
//    -dualsimplex, run here) or the time cap: status, objective, difference,
//    time to the optimum beside CLP's time, and the full-simplex attempts.
//    The LPs whose optimum the search does not reach are listed apart with
//    the reason. Then the same with a 1 s limit on pilot87: the time the
//    solve takes to return.
// 2. Attempt cost on the 40 x 40 transportation LP from its north-west
//    corner: build, solve and write back per attempt of each LP-guided move
//    (perform and rollback) and heap allocations per attempt, beside
//    MoveFloatKPath; then the LP solver's Optimize alone on an 8 x 4 LP.
// 3. Solve level: seeds 1-3, "moveFloatSimplexEnabled" 1 beside 0, on a
//    fixed-charge transportation model and MIPLIB 3 models, gap to CBC's
//    optimum (run here) and the median gap each way.
//
// 4. Sub-MIP move: MIPLIB 3 models, seeds 1-3, "moveSubMipEnabled" 1
//    beside 0, beside CBC with one node and CBC with the same time: gaps to
//    the catalogue optimum, sub-MIP calls, ms per call, the share of the
//    search's time in them, the move's share of the draws and of the pool's
//    weight; then netlib LPs searched for 20,000 iterations with the move
//    switched on and off, and 10teams with a 1 s limit. "submipiter" gives
//    per seed the gap, the calls and those without a point under a fixed
//    iteration count (the attempts argument).
// 5. Rounding moves: a random 40 x 400 set-partitioning model, gap to
//    glpsol's optimum with "roundingMovesEnabled" 1 and 0.
//
// "digest" prints the objectives that solves under an iteration limit (the
// attempts argument) reach, seeds 1-3, to compare two builds.
//
// Usage: SimplexMovesBench [--only netlib|cost|solve|submip|rounding|submipiter|digest]
//        [netlib cap in s (120)] [solve seconds (10)] [attempts (2000), or the
//        iterations of submipiter] [problem ...]
// Problems named after the numbers replace the netlib list (or the MIPLIB
// list of the sub-MIP runs); for the attempt cost, names of moves replace
// its list of moves.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "PeerSolvers.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "model/BoundKey.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "moves/Move.h"
#include "moves/MoveFloatSimplex.h"
#include "moves/MoveSubMip.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/LpBuilder.h"
#include "search/ThreadEnv.h"
#include "structures/BasicMoveFixedFields.h"

using namespace tarvek;
namespace peers = mipsolver::test;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

uint32_t draw(uint64_t& state, uint32_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % n);
}

struct Solver {
    BSolver* s = qz_create_solver();
    Solver() { qz_set_verbosity(s, 0); }
    ~Solver() { qz_delete_solver(s); }
    int make(QzOperator op, const std::vector<int>& operands) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int dc(double v) { return qz_create_double_constant(s, v); }
    bool load(const std::string& path) {
        qz_set_advanced_param(s, "useAdvancedFormats", 1);
        qz_load_environment(s, path.c_str());
        return qz_nb_objectives(s) > 0;
    }
    double objective() { return qz_expr_get_double_value(s, qz_get_objective(s, 0)); }
};

std::string mkTemp() {
    char pattern[] = "/tmp/simplexmovesbenchXXXXXX";
    return mkdtemp(pattern) != nullptr ? pattern : "";
}

// --- 1. Netlib ---

std::vector<std::string> netlibProblems() {
    std::vector<std::string> names;
    const std::filesystem::path folder = "/work/shared/data/netlib";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 7 && name.substr(name.size() - 7) == ".mps.gz") names.push_back(name.substr(0, name.size() - 7));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Why the full simplex does not apply to the closed model, empty when it does.
std::string notApplicable(BSolver& s) {
    ThreadEnv env(s);
    const BasicMoveFixedFields& fields = *env.basicMoveStructure->fixedFields;
    if (fields.fullSimplexApplicable()) return "";
    const DagFixedFields& g = env.dag->graph();
    if (g.booleanDecisions.size(g.lastPriority) + g.integerDecisions.size(g.lastPriority) > 0) return "integer decisions";
    if (g.floatDecisions.size(g.lastPriority) > static_cast<int32_t>(BasicMoveFixedFields::kMaxFullSimplexFloats))
        return std::to_string(g.floatDecisions.size(g.lastPriority)) + " floats";
    for (uint32_t v = 0; v < g.nodeCount; ++v)
        if (!fields.isLinearNode(v)) return std::string("a node of kind ") + g.kindName(g.kind[v]);
    return "not applicable";
}

uint64_t fullSimplexAttempts(BSolver& s) {
    uint64_t n = 0;
    for (const auto& move : s.threadEnv(0).heuristic->movePool->moves())
        if (move->name() == "MoveFloatFullSimplex") n += move->nbAttempted;
    return n;
}

void netlib(bool small, int cap, const std::vector<std::string>& chosen) {
    std::printf("== Netlib: the search until within 1e-6 of CLP or %d s ==\n", cap);
    std::printf("%-10s %-10s %18s %11s %9s %9s %9s\n", "problem", "status", "objective", "difference", "time s", "CLP s",
                "solves");
    std::vector<std::string> problems = netlibProblems();
    if (small) problems = {"afiro", "sc50a", "kb2"};
    if (!chosen.empty()) problems = chosen;
    std::vector<std::string> apart;
    double searchTotal = 0.0, clpTotal = 0.0;
    int taken = 0;
    for (const std::string& problem : problems) {
        const std::string path = "/work/shared/data/netlib/" + problem + ".mps.gz";
        Solver m;
        if (!m.load(path)) {
            apart.push_back(problem + ": not loaded");
            continue;
        }
        qz_close(m.s);
        const std::string why = notApplicable(*m.s);
        if (!why.empty()) {
            apart.push_back(problem + ": full simplex not applicable (" + why + ")");
            continue;
        }
        const auto clpStart = std::chrono::steady_clock::now();
        const peers::PeerResult clp = peers::RunClp(path);
        const double clpTime = seconds(clpStart);
        if (!clp.optimal) {
            apart.push_back(problem + ": CLP reports no optimum");
            continue;
        }
        // The search stops as soon as the objective reaches CLP's optimum.
        const double slack = 1e-6 * std::max(1.0, std::fabs(clp.objective));
        qz_set_double_objective_bound(m.s, 0, clp.objective + slack);
        qz_set_nb_threads(m.s, 1);
        qz_set_seed(m.s, 1);
        const int phase = qz_add_phase(m.s);
        qz_phase_set_time_limit(m.s, phase, cap);
        const auto start = std::chrono::steady_clock::now();
        qz_solve(m.s);
        const double time = seconds(start);
        const double value = m.objective();
        const int status = qz_get_solution_status(m.s);
        const char* statusText = status == QZ_STATUS_OPTIMAL ? "OPTIMAL" : status == QZ_STATUS_FEASIBLE ? "FEASIBLE" : "INFEASIBLE";
        const double difference = (value - clp.objective) / std::max(1.0, std::fabs(clp.objective));
        std::printf("%-10s %-10s %18.10g %11.2e %9.3f %9.3f %9llu\n", problem.c_str(), statusText, value, difference, time,
                    clpTime, static_cast<unsigned long long>(fullSimplexAttempts(*m.s)));
        std::fflush(stdout);
        if (status >= QZ_STATUS_FEASIBLE && std::fabs(difference) <= 1e-6) {
            ++taken;
            searchTotal += time;
            clpTotal += clpTime;
        } else {
            char reason[160];
            std::snprintf(reason, sizeof reason, "%s: %s, off by %.2e after %.1f s", problem.c_str(), statusText, difference, time);
            apart.push_back(reason);
        }
    }
    std::printf("optimum reached on %d LPs: search %.3f s, CLP %.3f s, ratio %.2f (target at most 4)\n", taken, searchTotal,
                clpTotal, clpTotal > 0 ? searchTotal / clpTotal : NAN);
    std::printf("apart (%zu):\n", apart.size());
    for (const std::string& line : apart) std::printf("  %s\n", line.c_str());
}

// A solve of pilot87 under a 1 s limit returns soon after it: the simplex
// of a move is interrupted by the search's time check.
void timeLimit(bool small) {
    const std::string problem = small ? "afiro" : "pilot87";
    Solver m;
    if (!m.load("/work/shared/data/netlib/" + problem + ".mps.gz")) return;
    qz_set_nb_threads(m.s, 1);
    qz_set_seed(m.s, 1);
    qz_phase_set_time_limit(m.s, qz_add_phase(m.s), 1);
    const auto start = std::chrono::steady_clock::now();
    qz_solve(m.s);
    std::printf("%s with a 1 s limit returned after %.3f s (target within 1.5 s)\n\n", problem.c_str(), seconds(start));
}

// --- 2. Attempt cost ---

struct Transportation {
    int n = 40;
    std::vector<int> supply, demand;
    std::vector<std::vector<int>> cost;
    Transportation() : supply(40), demand(40), cost(40, std::vector<int>(40)) {
        uint64_t state = 777;
        for (int& v : supply) v = 20 + static_cast<int>(draw(state, 80));
        int total = 0;
        for (int v : supply) total += v;
        for (int j = 0; j < n; ++j) demand[j] = total / n + (j < total % n ? 1 : 0);
        for (auto& row : cost)
            for (int& c : row) c = 1 + static_cast<int>(draw(state, 50));
    }
    void build(Solver& m) const {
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
        qz_add_objective(m.s, m.make(QZ_OP_SUM, terms), QZ_OBJECTIVE_MINIMIZE);
        qz_close(m.s);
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
};

// Folds the outcome of the builder's last solve (status, simplex iterations,
// objective and column values, bit for bit) into a digest, so that two
// builds can be shown to solve every LP of the run alike.
void foldLastSolve(LpBuilder& lp, uint64_t& digest) {
    const auto fold = [&](uint64_t word) {
        for (int b = 0; b < 8; ++b) digest = (digest ^ ((word >> (8 * b)) & 0xff)) * 1099511628211ULL;
    };
    const auto bits = [](double x) {
        uint64_t w = 0;
        std::memcpy(&w, &x, sizeof w);
        return w;
    };
    mipsolver::MipModel& model = *lp.ownSolver().GetHandle().model;
    int32_t status = 0;
    int32_t columns = 0;
    model.GetSolutionStatus(&status);
    model.GetNumColumns(&columns);
    fold(static_cast<uint64_t>(status));
    fold(static_cast<uint64_t>(model.GetInfoInt().entries[mipsolver::VnlInfoIntSimIter].value));
    fold(bits(lp.lastObjective()));
    for (int32_t j = 0; j < columns; ++j) {
        double value = 0.0;
        model.GetPrimalValue(j, &value);
        fold(bits(value));
    }
}

void attemptCost(bool small, uint64_t attempts, const std::vector<std::string>& chosen) {
    std::printf("== Attempt cost: 40 x 40 transportation LP, north-west corner ==\n");
    std::printf("%-22s %12s %14s %10s  %s\n", "move", "us/attempt", "allocs/attempt", "built", "LP digest");
    Solver m;
    Transportation().build(m);
    ThreadEnv env(*m.s);
    m.s->model().transformedModel()->loadSolution(m.s->solution(), *env.heuristic);
    // Attempts never committed: every one starts from the corner.
    const std::vector<std::string> names =
        !chosen.empty() ? chosen
                        : std::vector<std::string>{"FloatPropSimplex",    "2-FloatPathSimplex", "4-FloatPathSimplex",
                                                   "4-FloatCycleSimplex", "2-MoveFloatKPath",   "4-MoveFloatKPath"};
    for (const std::string& name : names) {
        Move* move = nullptr;
        for (const auto& candidate : env.heuristic->movePool->moves())
            if (candidate->name() == name) move = candidate.get();
        if (move == nullptr) {
            std::printf("%-22s not in the pool\n", name.c_str());
            continue;
        }
        uint64_t built = 0;
        auto attempt = [&] {
            const bool performed = move->perform();
            built += performed;
            move->recordOutcome(performed ? MoveOutcome::Rejected : MoveOutcome::Infeasible);
        };
        for (uint64_t k = 0; k < attempts / 10 + 10; ++k) attempt();
        built = 0;
        const uint64_t before = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t k = 0; k < attempts; ++k) attempt();
        const double time = seconds(start);
        const double a = static_cast<double>(attempts);
        std::printf("%-22s %12.2f %14.2f %10.3f", name.c_str(), time * 1e6 / a,
                    static_cast<double>(bench::allocationCount() - before) / a, static_cast<double>(built) / a);
        // The same number of attempts again, timed apart, each solve's
        // outcome folded into the digest (the moves' generators go on from
        // where the timed attempts left them: the digest is the run's).
        if (move->name().find("Simplex") != std::string::npos && env.lpBuilder) {
            uint64_t digest = 14695981039346656037ULL;
            for (uint64_t k = 0; k < attempts; ++k) {
                const bool performed = move->perform();
                foldLastSolve(*env.lpBuilder, digest);
                move->recordOutcome(performed ? MoveOutcome::Rejected : MoveOutcome::Infeasible);
            }
            std::printf("  %016llx", static_cast<unsigned long long>(digest));
        }
        std::printf("\n");
    }
    // The LP solver alone: an 8 x 4 LP (8 columns, 4 rows) solved again and
    // again from scratch, as a move's LP is.
    mipsolver::MipSolver lp;
    lp.SetPrmInt(mipsolver::VnlPrmIntLogLevel, 0);
    auto load = [&] {
        lp.Clear();
        lp.AddColumns(8);
        lp.AddRows(4);
        for (int i = 0; i < 4; ++i) {
            lp.SetCoefficient(i, 2 * i, 1.0);
            lp.SetCoefficient(i, 2 * i + 1, 1.0);
            lp.SetCoefficient(i, (2 * i + 2) % 8, -1.0);
        }
        std::vector<double> costs = {3, 1, 4, 1, 5, 9, 2, 6}, lower(8, 0.0), upper(8, 10.0), rowBound = {4, 3, 5, 2};
        std::vector<int32_t> keys(8, mipsolver::VnlBndRa), rowKeys(4, mipsolver::VnlBndFx);
        lp.SetObjective(costs.data());
        lp.SetColumnBoundKeys(keys.data());
        lp.SetColumnLowerBounds(lower.data());
        lp.SetColumnUpperBounds(upper.data());
        lp.SetRowBoundKeys(rowKeys.data());
        lp.SetRowLowerBounds(rowBound.data());
        lp.SetRowUpperBounds(rowBound.data());
        lp.SortMatrix();
    };
    const uint64_t solves = small ? 200 : 20000;
    double optimizeTime = 0.0;
    for (uint64_t k = 0; k < solves; ++k) {
        load();
        const auto start = std::chrono::steady_clock::now();
        lp.Optimize();
        optimizeTime += seconds(start);
    }
    std::printf("Optimize of an 8 x 4 LP alone: %.2f us (status %d)\n\n", optimizeTime * 1e6 / static_cast<double>(solves),
                lp.GetSolutionStatus());
}

// --- 3. Solve level ---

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
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? NAN : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void solveLevel(bool small, int solveSeconds) {
    std::printf("== Solve level: %d s, one thread, seeds 1-3, gap to CBC's optimum ==\n", solveSeconds);
    const std::string folder = mkTemp();
    const std::string fixedCharge = folder + "/fixedcharge.lp";
    FixedCharge().write(fixedCharge);
    std::vector<std::pair<std::string, std::string>> instances = {{"fixed-charge", fixedCharge}};
    const std::vector<std::string> miplib =
        small ? std::vector<std::string>{"egout"}
              : std::vector<std::string>{"fixnet6", "khb05250", "egout", "vpm2", "dcmulti", "rgn", "bell5", "fiber"};
    for (const std::string& name : miplib) instances.emplace_back(name, "/work/shared/data/miplib3/" + name + ".mps.gz");
    std::printf("%-13s %14s %-7s %12s %12s %12s %12s\n", "instance", "CBC", "moves", "gap seed 1", "gap seed 2", "gap seed 3",
                "median");
    for (const auto& [name, path] : instances) {
        if (!std::filesystem::exists(path)) continue;
        const peers::PeerResult cbc = peers::RunCbc(path);
        if (!cbc.optimal) {
            std::printf("%-13s CBC reports no optimum\n", name.c_str());
            continue;
        }
        double medians[2] = {NAN, NAN};
        for (int enabled : {0, 1}) {
            std::vector<double> gaps;
            for (int seed = 1; seed <= 3; ++seed) {
                Solver m;
                qz_set_advanced_param(m.s, "useAdvancedFormats", 1);
                qz_load_environment(m.s, path.c_str());
                qz_set_nb_threads(m.s, 1);
                qz_set_seed(m.s, seed);
                qz_set_advanced_param(m.s, "moveFloatSimplexEnabled", enabled);
                qz_phase_set_time_limit(m.s, qz_add_phase(m.s), solveSeconds);
                qz_solve(m.s);
                const bool feasible = qz_get_solution_status(m.s) >= QZ_STATUS_FEASIBLE;
                gaps.push_back(feasible ? (m.objective() - cbc.objective) / std::max(1.0, std::fabs(cbc.objective)) : INFINITY);
            }
            medians[enabled] = median(gaps);
            std::printf("%-13s %14.8g %-7s %11.4f%% %11.4f%% %11.4f%% %11.4f%%\n", name.c_str(), cbc.objective,
                        enabled ? "on" : "off", 100 * gaps[0], 100 * gaps[1], 100 * gaps[2], 100 * medians[enabled]);
            std::fflush(stdout);
        }
        std::printf("%-13s median with the moves minus without: %+.4f points (target at most +1)\n", name.c_str(),
                    100 * (medians[1] - medians[0]));
    }
    std::filesystem::remove_all(folder);
}

// Solves under an iteration limit, seeds 1-3, the LP-guided moves on: the
// objective reached, to the last bit, shows that two builds search alike.
void solveDigest(uint64_t iterations) {
    std::printf("== Solve digest: %llu iterations, one thread, seeds 1-3 ==\n",
                static_cast<unsigned long long>(iterations));
    const std::string folder = mkTemp();
    const std::string fixedCharge = folder + "/fixedcharge.lp";
    FixedCharge().write(fixedCharge);
    std::vector<std::pair<std::string, std::string>> instances = {{"transportation", ""}, {"fixed-charge", fixedCharge}};
    for (const std::string name : {"egout", "fixnet6", "khb05250"})
        instances.emplace_back(name, "/work/shared/data/miplib3/" + name + ".mps.gz");
    for (const auto& [name, path] : instances) {
        if (!path.empty() && !std::filesystem::exists(path)) continue;
        std::printf("%-15s", name.c_str());
        for (int seed = 1; seed <= 3; ++seed) {
            Solver m;
            if (path.empty()) {
                Transportation().build(m);
            } else {
                qz_set_advanced_param(m.s, "useAdvancedFormats", 1);
                qz_load_environment(m.s, path.c_str());
            }
            qz_set_nb_threads(m.s, 1);
            qz_set_seed(m.s, seed);
            qz_set_advanced_param(m.s, "moveFloatSimplexEnabled", 1);
            qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), static_cast<long long>(iterations));
            qz_solve(m.s);
            std::printf(" %24.17g", qz_get_solution_status(m.s) >= QZ_STATUS_FEASIBLE ? m.objective() : NAN);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::filesystem::remove_all(folder);
}

// --- 4. Sub-MIP move ---

// Catalogue optima of MIPLIB 3 (mas76's entry drops a digit: 40005.05).
struct Miplib {
    const char* name;
    double optimum;
};
const std::vector<Miplib> kMiplib = {
    {"p0201", 7615},        {"p0282", 258411},     {"p0548", 8691},      {"lseu", 1120},   {"vpm2", 13.75},
    {"egout", 568.101},     {"gt2", 21166},        {"bell5", 8966406.49}, {"mas76", 40005.05},
    {"misc03", 3360},       {"fixnet6", 3983},     {"khb05250", 106940226}, {"dcmulti", 188182},
    {"10teams", 924},       {"fiber", 405935.18},  {"enigma", 0},        {"rgn", 82.1999}};

// CBC's objective for a file with extra options ("-maxNodes 1", "-sec 10"),
// NAN when it printed none.
double cbcObjective(const std::string& path, const std::string& options) {
    const std::string command = "cbc " + path + " " + options + " -solve -quit 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return NAN;
    std::string text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
    const size_t at = text.find("Objective value:");
    if (at == std::string::npos) return NAN;
    return std::strtod(text.c_str() + at + 16, nullptr);
}

double gapTo(double value, double optimum) { return (value - optimum) / std::max(1.0, std::fabs(optimum)); }

struct SubMipRun {
    bool feasible = false;
    double objective = NAN;
    uint64_t calls = 0;
    double callSeconds = 0.0;
    double seconds = 0.0;
    // Calls without a usable point, and those whose point changed nothing.
    uint64_t withoutPoint = 0, unchanged = 0;
    // Attempts of every move and of the sub-MIP move, and the sub-MIP move's
    // weight at the end beside the pool's total weight.
    uint64_t attempts = 0;
    uint64_t subMipAttempts = 0;
    uint32_t subMipRate = 0;
    uint64_t totalRate = 0;
};

// A search of the file with the given seed, one thread, no LP/MIP task, under
// a time limit in seconds or, when iterations is positive, that many
// iterations.
SubMipRun searchMiplib(const std::string& path, int seed, int solveSeconds, int subMip, long long iterations = 0) {
    SubMipRun r;
    Solver m;
    if (!m.load(path)) return r;
    qz_set_nb_threads(m.s, 1);
    qz_set_seed(m.s, seed);
    qz_set_advanced_param(m.s, "moveSubMipEnabled", subMip);
    if (iterations > 0) qz_phase_set_iteration_limit(m.s, qz_add_phase(m.s), iterations);
    else qz_phase_set_time_limit(m.s, qz_add_phase(m.s), solveSeconds);
    const auto start = std::chrono::steady_clock::now();
    qz_solve(m.s);
    r.seconds = seconds(start);
    r.feasible = qz_get_solution_status(m.s) >= QZ_STATUS_FEASIBLE;
    r.objective = m.objective();
    if (m.s->threadEnvCount() > 0) {
        for (const auto& move : m.s->threadEnv(0).heuristic->movePool->moves()) {
            r.attempts += move->nbAttempted;
            r.totalRate += move->rate;
            if (const auto* sub = dynamic_cast<const MoveSubMipRootNode*>(move.get())) {
                r.calls += sub->nbSolves;
                r.callSeconds += sub->solveSeconds;
                r.subMipAttempts += sub->nbAttempted;
                r.withoutPoint += sub->nbWithoutPoint;
                r.unchanged += sub->nbUnchanged;
                r.subMipRate = sub->rate;
            }
        }
    }
    return r;
}

void subMip(bool small, int solveSeconds, const std::vector<std::string>& chosen) {
    std::printf("== Sub-MIP move: %d s, one thread, seeds 1-3, moveSubMipEnabled 1 beside 0, gap to the optimum ==\n",
                solveSeconds);
    std::printf("%-9s %12s %9s %9s %-4s %9s %9s %9s %9s %7s %8s %6s %6s %6s\n", "instance", "optimum", "CBC 1 nd",
                "CBC same", "sub", "seed 1", "seed 2", "seed 3", "median", "calls", "ms/call", "share", "drawn", "weight");
    for (const Miplib& instance : kMiplib) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), instance.name) == chosen.end()) continue;
        if (small && std::string(instance.name) != "p0201") continue;
        const std::string path = std::string("/work/shared/data/miplib3/") + instance.name + ".mps.gz";
        if (!std::filesystem::exists(path)) continue;
        const double oneNode = cbcObjective(path, "-maxNodes 1");
        const double tenSeconds = cbcObjective(path, "-sec " + std::to_string(solveSeconds));
        for (int enabled : {1, 0}) {
            std::vector<double> gaps;
            uint64_t calls = 0, attempts = 0, subMipAttempts = 0, rate = 0, totalRate = 0;
            double callSeconds = 0.0, total = 0.0;
            for (int seed = 1; seed <= 3; ++seed) {
                const SubMipRun r = searchMiplib(path, seed, solveSeconds, enabled);
                gaps.push_back(r.feasible ? gapTo(r.objective, instance.optimum) : INFINITY);
                calls += r.calls;
                callSeconds += r.callSeconds;
                total += r.seconds;
                attempts += r.attempts;
                subMipAttempts += r.subMipAttempts;
                rate += r.subMipRate;
                totalRate += r.totalRate;
            }
            // drawn: the sub-MIP move's share of the attempts; weight: its
            // share of the pool's weight at the end of the search.
            std::printf(
                "%-9s %12.8g %8.3f%% %8.3f%% %-4s %8.3f%% %8.3f%% %8.3f%% %8.3f%% %7llu %8.1f %5.1f%% %5.2f%% %5.2f%%\n",
                instance.name, instance.optimum, 100 * gapTo(oneNode, instance.optimum),
                100 * gapTo(tenSeconds, instance.optimum), enabled ? "on" : "off", 100 * gaps[0], 100 * gaps[1],
                100 * gaps[2], 100 * median(gaps), static_cast<unsigned long long>(calls),
                calls > 0 ? 1e3 * callSeconds / static_cast<double>(calls) : 0.0,
                total > 0 ? 100 * callSeconds / total : 0.0,
                attempts > 0 ? 100.0 * static_cast<double>(subMipAttempts) / static_cast<double>(attempts) : 0.0,
                totalRate > 0 ? 100.0 * static_cast<double>(rate) / static_cast<double>(totalRate) : 0.0);
            std::fflush(stdout);
        }
    }
    // Continuous LPs under a fixed iteration count: what the sub-MIP move
    // costs a search whose full-simplex move already solves the whole LP.
    std::printf("netlib LPs, 20000 iterations, seed 1: time with the sub-MIP move switch on / off, sub-MIP calls\n");
    for (const char* lp : {"afiro", "sc50a", "adlittle", "blend", "kb2", "share2b", "sc105", "israel"}) {
        if (small && std::string(lp) != "afiro") continue;
        const std::string path = std::string("/work/shared/data/netlib/") + lp + ".mps.gz";
        if (!std::filesystem::exists(path)) continue;
        const SubMipRun on = searchMiplib(path, 1, 0, 1, 20000);
        const SubMipRun off = searchMiplib(path, 1, 0, 0, 20000);
        std::printf("%-9s %8.3f s %8.3f s %7llu calls, objective %.10g / %.10g\n", lp, on.seconds, off.seconds,
                    static_cast<unsigned long long>(on.calls), on.objective, off.objective);
        std::fflush(stdout);
    }
    // A stop ends a sub-MIP under way: 10teams with a 1 s limit.
    const std::string teams = "/work/shared/data/miplib3/10teams.mps.gz";
    if (!small && std::filesystem::exists(teams)) {
        const SubMipRun r = searchMiplib(teams, 1, 1, 1);
        std::printf("10teams with a 1 s limit returned after %.3f s (target within 1.5 s), %llu sub-MIP calls\n",
                    r.seconds, static_cast<unsigned long long>(r.calls));
    }
    std::printf("\n");
}

// The sub-MIP move under a fixed iteration count (the form of the solve
// tests): per seed the gap with the move, then without it.
void subMipIterations(long long iterations, const std::vector<std::string>& chosen) {
    std::printf("== Sub-MIP move: %lld iterations, one thread, seeds 1-3, gap to the optimum, on / off ==\n", iterations);
    for (const Miplib& instance : kMiplib) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), instance.name) == chosen.end()) continue;
        const std::string path = std::string("/work/shared/data/miplib3/") + instance.name + ".mps.gz";
        if (!std::filesystem::exists(path)) continue;
        for (int enabled : {1, 0}) {
            std::printf("%-9s %-3s", instance.name, enabled ? "on" : "off");
            for (int seed = 1; seed <= 3; ++seed) {
                const SubMipRun r = searchMiplib(path, seed, 0, enabled, iterations);
                std::printf("\n    seed %d %8.3f%% %7.1f s %7llu moves %5llu calls", seed,
                            r.feasible ? 100 * gapTo(r.objective, instance.optimum) : INFINITY, r.seconds,
                            static_cast<unsigned long long>(r.attempts), static_cast<unsigned long long>(r.calls));
                if (r.callSeconds > 0)
                    std::printf(" (%llu without a point, %llu unchanged; %.0f%% of the time in them)",
                                static_cast<unsigned long long>(r.withoutPoint),
                                static_cast<unsigned long long>(r.unchanged), 100 * r.callSeconds / r.seconds);
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    }
    std::printf("\n");
}

// --- 5. Rounding moves ---

// A random set-partitioning model: 40 rows, 400 columns of 2 to 5 rows each,
// the first columns a planted partition, costs per covered row in [10, 30).
struct RandomSetPartition {
    static constexpr int kRows = 40, kColumns = 400;
    std::vector<std::vector<int>> cover;
    std::vector<int> cost;
    RandomSetPartition() : cover(kColumns), cost(kColumns) {
        uint64_t state = 2718;
        int row = 0, j = 0;
        while (row < kRows) {
            const int size = std::min(2 + static_cast<int>(draw(state, 4)), kRows - row);
            for (int k = 0; k < size; ++k) cover[j].push_back(row++);
            ++j;
        }
        for (; j < kColumns; ++j) {
            const int size = 2 + static_cast<int>(draw(state, 4));
            while (static_cast<int>(cover[j].size()) < size) {
                const int r = static_cast<int>(draw(state, kRows));
                if (std::find(cover[j].begin(), cover[j].end(), r) == cover[j].end()) cover[j].push_back(r);
            }
        }
        for (int c = 0; c < kColumns; ++c)
            cost[c] = static_cast<int>(cover[c].size()) * (10 + static_cast<int>(draw(state, 20)));
    }
    void write(const std::string& path) const {
        std::ofstream f(path);
        f << "Minimize\n obj:";
        for (int c = 0; c < kColumns; ++c) f << " + " << cost[c] << " x" << c << "\n";
        f << "Subject To\n";
        for (int r = 0; r < kRows; ++r) {
            f << " r" << r << ":";
            for (int c = 0; c < kColumns; ++c)
                if (std::find(cover[c].begin(), cover[c].end(), r) != cover[c].end()) f << " + x" << c;
            f << " = 1\n";
        }
        f << "Binary\n";
        for (int c = 0; c < kColumns; ++c) f << " x" << c << "\n";
        f << "End\n";
    }
    void build(Solver& m) const {
        std::vector<int> x, terms;
        for (int c = 0; c < kColumns; ++c) {
            x.push_back(m.make(QZ_OP_BOOL, {}));
            terms.push_back(m.make(QZ_OP_PROD, {qz_create_int_constant(m.s, cost[c]), x.back()}));
        }
        for (int r = 0; r < kRows; ++r) {
            std::vector<int> row;
            for (int c = 0; c < kColumns; ++c)
                if (std::find(cover[c].begin(), cover[c].end(), r) != cover[c].end()) row.push_back(x[c]);
            qz_add_constraint(m.s, m.make(QZ_OP_EQ, {m.make(QZ_OP_SUM, row), qz_create_int_constant(m.s, 1)}));
        }
        qz_add_objective(m.s, m.make(QZ_OP_SUM, terms), QZ_OBJECTIVE_MINIMIZE);
        qz_close(m.s);
    }
};

void rounding(bool small, int solveSeconds) {
    std::printf("== Rounding moves: random set partitioning (40 x 400), %d s, one thread, gap to glpsol's optimum ==\n",
                solveSeconds);
    const RandomSetPartition model;
    const std::string folder = mkTemp();
    const std::string lp = folder + "/setpartition.lp";
    model.write(lp);
    const peers::PeerResult glpk = peers::RunGlpsol(lp, "--lp");
    std::filesystem::remove_all(folder);
    if (!glpk.optimal) {
        std::printf("glpsol reports no optimum\n\n");
        return;
    }
    std::printf("optimum %.8g\n", glpk.objective);
    // The sub-MIP move, which would solve this small model either way, is
    // left out of both runs.
    for (int enabled : {1, 0}) {
        std::printf("roundingMovesEnabled %d:", enabled);
        for (int seed = 1; seed <= (small ? 1 : 3); ++seed) {
            Solver m;
            model.build(m);
            qz_set_nb_threads(m.s, 1);
            qz_set_seed(m.s, seed);
            qz_set_advanced_param(m.s, "roundingMovesEnabled", enabled);
            qz_set_advanced_param(m.s, "moveSubMipEnabled", 0);
            qz_phase_set_time_limit(m.s, qz_add_phase(m.s), solveSeconds);
            qz_solve(m.s);
            if (qz_get_solution_status(m.s) >= QZ_STATUS_FEASIBLE)
                std::printf("  seed %d %.4f%%", seed,
                            100 * gapTo(static_cast<double>(qz_expr_get_int_value(m.s, qz_get_objective(m.s, 0))),
                                        glpk.objective));
            else
                std::printf("  seed %d infeasible", seed);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::string only;
    std::vector<std::string> args;
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "--only" && k + 1 < argc) only = argv[++k];
        else args.emplace_back(argv[k]);
    }
    const int cap = args.size() > 0 ? std::atoi(args[0].c_str()) : small ? 5 : 120;
    const int solveSeconds = args.size() > 1 ? std::atoi(args[1].c_str()) : small ? 1 : 10;
    const uint64_t attempts = args.size() > 2 ? std::strtoull(args[2].c_str(), nullptr, 10) : small ? 200 : 2000;
    const std::vector<std::string> problems(args.size() > 3 ? args.begin() + 3 : args.end(), args.end());
    if (only.empty() || only == "netlib") {
        netlib(small, cap, problems);
        timeLimit(small);
    }
    if (only.empty() || only == "cost") attemptCost(small, attempts, problems);
    if (only.empty() || only == "solve") solveLevel(small, solveSeconds);
    if (only.empty() || only == "submip") subMip(small, solveSeconds, problems);
    if (only.empty() || only == "rounding") rounding(small, solveSeconds);
    if (only == "submipiter") subMipIterations(static_cast<long long>(attempts), problems);
    if (only == "digest") solveDigest(attempts);
    return 0;
}
