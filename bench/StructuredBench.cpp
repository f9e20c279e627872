// Whole solves of four models written the way a user writes them, each
// against a reference computed here:
//   assignment   40 x 40 booleans, an exactly-one sum per row and column, a
//                linear cost in 1..100: the gap to the Hungarian optimum;
//   binpacking   120 items of size 20..100, capacity 150, one boolean per
//                item and bin, the bins used counted through "or": the bins
//                against first-fit-decreasing and the continuous bound;
//   colouring    450 vertices with a planted 5-colouring (edge density 0.07
//                between classes), 20 colours offered, the colours used
//                counted through "or": the colours against a clique bound;
//   lexico       15 sites serving 4..12 customers each, 50 customers, fewest
//                sites first and total distance second, one phase per
//                objective with half the time each: both against the
//                two-stage optimum of the LP/MIP solver.
// Two variants for diagnosis, not in the default list: colour-sum, the
// colouring with the colours used counted as sums tested > 0 (the form of
// the indicator sums that the clear and transfer moves work on), and
// lexico-wide, the lexicographic model with sites serving 10..30 customers.
// Every model is solved with a time limit of 10 s and of 30 s, for seeds 1 to
// 3 (the seed makes the instance and the search), on the default threads.
//
// Usage: StructuredBench [--small] [--threads k] [--times 10,30] [--seeds 1,2,3]
//                        [--verbosity v] [--iterations n] [--param name=value ...] [model ...]
// --small runs tiny instances of the four models with an iteration limit
// and checks that each solve is feasible and no better than its reference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/StructuredModels.h"
#include "BenchSize.h"
#include "ExitOnError.h"
#include "api/qzapi.h"

using namespace tarvek;
using namespace tarvek::testing;

namespace {

struct Settings {
    bool small = false;
    int threads = 0;  // 0: the solver's default
    int verbosity = 0;
    long long iterations = 0;  // an iteration limit instead of the time limit (0: none)
    std::vector<int> times = {10, 30};
    std::vector<int> seeds = {1, 2, 3};
    std::vector<std::string> models;
    std::vector<std::pair<std::string, int>> params;  // advanced parameters, for experiments
};

struct Outcome {
    long long value = -1;   // the figure compared with the reference
    long long first = -1;   // the first objective of the lexicographic model
    bool feasible = false;
    long long iterations = 0;
    double seconds = 0;
};

std::vector<int> parseList(const char* text) {
    std::vector<int> out;
    for (const char* p = text; *p;) {
        out.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return out;
}

// Solves the closed model with one phase per objective, each optimising
// its objective after the earlier ones (a single phase for one objective),
// the budget shared evenly: the time limit in the full run, an iteration
// limit in the small one. The iterations are those of all phases.
void solve(BSolver* s, const Settings& set, int seconds, int seed, Outcome& out) {
    qz_set_verbosity(s, set.verbosity);
    if (set.threads > 0) qz_set_nb_threads(s, set.threads);
    qz_set_seed(s, seed);
    for (const auto& [name, value] : set.params) qz_set_advanced_param(s, name.c_str(), value);
    const int objectives = qz_nb_objectives(s);
    std::vector<int> phases;
    for (int k = 0; k < objectives; ++k) {
        const int phase = qz_add_phase(s);
        qz_phase_set_optimized_objective(s, phase, k);
        if (set.small) qz_phase_set_iteration_limit(s, phase, 20000 / objectives);
        else if (set.iterations > 0) qz_phase_set_iteration_limit(s, phase, set.iterations / objectives);
        else qz_phase_set_time_limit(s, phase, seconds / objectives);
        phases.push_back(phase);
    }
    const auto start = std::chrono::steady_clock::now();
    qz_solve(s);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.iterations = 0;
    for (int phase : phases) out.iterations += qz_stats_get_nb_iterations(s, phase);
    out.feasible = qz_get_solution_status(s) >= QZ_STATUS_FEASIBLE;
}

void row(const char* model, int seconds, int seed, const Outcome& o, const char* reference, double gapPercent,
         const char* verdict) {
    std::printf("%-11s %4d %4d %12s %-26s %8.2f %12lld %7.1f  %s\n", model, seconds, seed,
                o.feasible ? std::to_string(o.value).c_str() : "infeasible", reference, gapPercent, o.iterations,
                o.seconds, verdict);
    std::fflush(stdout);
}

bool failed = false;

void check(bool ok, const char* what, int seed) {
    if (ok) return;
    std::fprintf(stderr, "small run: %s (seed %d)\n", what, seed);
    failed = true;
}

// Builds a model of one objective in a new solver (build gives the
// objective's expression), closes and solves it, and reads the objective.
template <class Build>
Outcome solveBuilt(const Settings& set, int seconds, int seed, const Build& build) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, set.verbosity);
    const int objective = build(s);
    qz_close(s);
    Outcome o;
    solve(s, set, seconds, seed, o);
    o.value = qz_expr_get_int_value(s, objective);
    qz_delete_solver(s);
    return o;
}

void assignment(const Settings& set, int seconds, int seed) {
    const auto a = AssignmentInstance::generate(static_cast<uint32_t>(seed), set.small ? 12 : 40);
    const long long optimum = a.optimum();
    const Outcome o = solveBuilt(set, seconds, seed, [&](BSolver* s) {
        std::vector<std::vector<int>> x;
        return a.build(s, x);
    });
    const double gap = 100.0 * static_cast<double>(o.value - optimum) / static_cast<double>(optimum);
    const std::string ref = "hungarian " + std::to_string(optimum);
    row("assignment", seconds, seed, o, ref.c_str(), gap, o.feasible && gap <= 1.0 ? "target met" : "missed (<= 1%)");
    if (set.small) check(o.feasible && o.value >= optimum, "assignment below the Hungarian optimum", seed);
}

void binPacking(const Settings& set, int seconds, int seed) {
    const auto p = BinPackingBooleans::generate(static_cast<uint32_t>(seed), set.small ? 20 : 120);
    const int ffd = p.firstFitDecreasing();
    const int bound = p.continuousBound();
    const Outcome o = solveBuilt(set, seconds, seed, [&](BSolver* s) {
        std::vector<std::vector<int>> x;
        return p.build(s, x);
    });
    const double gap = 100.0 * static_cast<double>(o.value - bound) / static_cast<double>(bound);
    const std::string ref = "ffd " + std::to_string(ffd) + " ff " + std::to_string(p.firstFit(p.weights)) + " lb " +
                            std::to_string(bound);
    row("binpacking", seconds, seed, o, ref.c_str(), gap, o.feasible && o.value <= ffd ? "target met" : "missed (<= ffd)");
    if (set.small) check(o.feasible && o.value >= bound, "bin packing below the continuous bound", seed);
}

void colouring(const Settings& set, int seconds, int seed, bool countedSums) {
    const auto g = set.small ? PlantedColouring::generate(static_cast<uint32_t>(seed), 40, 4, 0.3, 8)
                             : PlantedColouring::generate(static_cast<uint32_t>(seed));
    const int bound = g.cliqueBound();
    const Outcome o = solveBuilt(set, seconds, seed, [&](BSolver* s) {
        std::vector<std::vector<int>> x;
        return g.build(s, x, countedSums);
    });
    const double gap = 100.0 * static_cast<double>(o.value - bound) / static_cast<double>(bound);
    const std::string ref = "clique " + std::to_string(bound) + " greedy " + std::to_string(g.greedyColours()) +
                            " edges " + std::to_string(g.edges.size());
    row(countedSums ? "colour-sum" : "colouring", seconds, seed, o, ref.c_str(), gap,
        set.small ? "" : o.feasible && o.value <= 8 ? "target met" : "missed (<= 8)");
    if (set.small) check(o.feasible && o.value >= bound, "colouring below the clique bound", seed);
}

void lexicographic(const Settings& set, int seconds, int seed, bool wide) {
    const auto f = set.small ? LexicographicSites::generate(static_cast<uint32_t>(seed), 5, 12)
                   : wide    ? LexicographicSites::generate(static_cast<uint32_t>(seed), 15, 50, 10, 30)
                             : LexicographicSites::generate(static_cast<uint32_t>(seed));
    const auto reference = f.twoStageOptimum();
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, set.verbosity);
    const auto e = f.build(s, true);
    qz_close(s);
    Outcome o;
    solve(s, set, seconds, seed, o);
    o.first = qz_expr_get_int_value(s, e.sitesUsed);
    o.value = qz_expr_get_int_value(s, e.totalDistance);
    qz_delete_solver(s);
    const double gap = 100.0 * static_cast<double>(o.value - reference.distance) / static_cast<double>(reference.distance);
    const std::string ref = "sites " + std::to_string(reference.sites) + " dist " + std::to_string(reference.distance) +
                            (reference.proved ? "" : " (unproved)");
    std::string verdict = "sites " + std::to_string(o.first) + ", ";
    verdict += o.feasible && o.first == reference.sites && gap <= 1.0 ? "target met" : "missed (<= 1%)";
    row(wide ? "lexico-wide" : "lexico", seconds, seed, o, ref.c_str(), gap, verdict.c_str());
    if (set.small) {
        check(reference.proved, "two-stage reference not proved", seed);
        check(o.feasible && o.first >= reference.sites, "fewer sites than the two-stage optimum", seed);
        check(o.first > reference.sites || o.value >= reference.distance, "shorter than the two-stage optimum", seed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings set;
    set.small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--threads" && k + 1 < argc) set.threads = std::atoi(argv[++k]);
        else if (a == "--verbosity" && k + 1 < argc) set.verbosity = std::atoi(argv[++k]);
        else if (a == "--iterations" && k + 1 < argc) set.iterations = std::atoll(argv[++k]);
        else if (a == "--param" && k + 1 < argc) {
            const std::string p = argv[++k];
            const size_t eq = p.find('=');
            set.params.emplace_back(p.substr(0, eq), eq == std::string::npos ? 1 : std::atoi(p.c_str() + eq + 1));
        } else if (a == "--times" && k + 1 < argc) set.times = parseList(argv[++k]);
        else if (a == "--seeds" && k + 1 < argc) set.seeds = parseList(argv[++k]);
        else set.models.push_back(a);
    }
    if (set.models.empty()) set.models = {"assignment", "binpacking", "colouring", "lexico"};
    if (set.small) {
        set.times = {0};
        set.seeds = {1, 2};
        set.threads = 1;
    }
    std::printf("%-11s %4s %4s %12s %-26s %8s %12s %7s  %s\n", "model", "s", "seed", "value", "reference", "gap %",
                "iterations", "wall s", "verdict");
    for (const std::string& model : set.models) {
        for (int seconds : set.times) {
            for (int seed : set.seeds) {
                if (model == "assignment") assignment(set, seconds, seed);
                else if (model == "binpacking") binPacking(set, seconds, seed);
                else if (model == "colouring") colouring(set, seconds, seed, false);
                else if (model == "colour-sum") colouring(set, seconds, seed, true);
                else if (model == "lexico") lexicographic(set, seconds, seed, false);
                else if (model == "lexico-wide") lexicographic(set, seconds, seed, true);
                else {
                    std::fprintf(stderr, "unknown model %s\n", model.c_str());
                    return 2;
                }
            }
        }
    }
    return failed ? 1 : 0;
}
