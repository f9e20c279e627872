// The node LP wrapper (NodeLpSolver) on the MIPLIB 3 instances of
// shared/data/miplib3. Per instance it solves the LP relaxation cold, then
// makes 200 seeded single bound changes, each the floor (down) or the ceiling
// (up) of a fractional integer column's value in the relaxation's solution,
// re-solves hot from the relaxation's basis and undoes the change (bounds and
// solution back). CLP's dual simplex ("clp FILE -dualsimplex") solves the
// same relaxation in the same run. It prints per instance:
//   rows, columns, cold iterations and time beside CLP's (its own reported
//   time) and the relaxation's objective against CLP's;
//   mean iterations and microseconds per hot re-solve, and the ratio of the
//   mean hot iterations to the cold iterations;
//   heap allocations (malloc, calloc, realloc, and operator new through them)
//   per hot re-solve after 10 warm-up re-solves.
// The last line gives the totals: summed cold time against CLP's and the
// ratio, the worst hot-to-cold iteration ratio and the worst allocation
// count. Targets: cold time within 1.5x CLP's, hot re-solves at most a tenth
// of the cold iterations, no allocation per hot re-solve.
// Usage: NodeLpBench [--changes N] [--log K] [problem ...] (all of the
// folder by default); --log K prints the solver's log of hot re-solve K. Built with assertions on (./test.sh's build) it says so first:
// its times then are not the solver's.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "NetlibModel.h"
#include "NodeLpWorld.h"
#include "PeerSolvers.h"
#include "model/Exc.h"

// Every heap allocation of the process goes through these, counted.
namespace {
std::atomic<int64_t> gAllocations{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* malloc(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

using namespace mipsolver;
using namespace mipsolver::test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kWarmUp = 10;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CLP's time from "Optimal objective X - N iterations time T".
double clpSeconds(const std::string& output) {
    const size_t at = output.find(" time ", output.find("Optimal objective "));
    return at == std::string::npos ? 0.0 : std::atof(output.c_str() + at + 6);
}

int64_t clpIterations(const std::string& output) {
    const size_t at = output.find(" - ", output.find("Optimal objective "));
    return at == std::string::npos ? 0 : std::atoll(output.c_str() + at + 3);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
#ifndef NDEBUG
    std::printf("built with assertions on: the times are not those of the optimised solver\n");
#endif
    int32_t changes = small ? 20 : 200;
    int32_t logged = -1;
    std::vector<std::string> problems;
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "--changes" && k + 1 < argc)
            changes = std::atoi(argv[++k]);
        else if (std::string(argv[k]) == "--log" && k + 1 < argc)
            logged = std::atoi(argv[++k]);
        else
            problems.emplace_back(argv[k]);
    }
    if (tarvek::test::MiplibFolder().empty()) {
        std::fprintf(stderr, "no MIPLIB 3 folder\n");
        return 1;
    }
    if (problems.empty()) {
        if (small)
            problems = {"p0033", "flugpl", "egout"};
        else
            problems = {"p0033", "p0201", "p0282", "p0548",    "mod008", "misc03", "stein27", "enigma",
                        "bell5", "vpm2",  "lseu",  "fixnet6",  "khb05250", "10teams", "egout", "flugpl",
                        "gt2",   "rgn",   "air04", "mas76",    "qiu",    "pk1",    "fiber",  "dcmulti"};
    }
    if (!ClpAvailable()) {
        std::fprintf(stderr, "clp is not installed (coinor-clp)\n");
        return 1;
    }
    std::printf("%-9s %6s %6s %7s %9s %7s %9s %6s %10s %9s %9s %8s %10s\n", "problem", "rows", "cols", "iters",
                "time s", "clp it", "clp s", "ratio", "rel.diff", "hot it", "hot us", "hot/cold", "allocs/hot");
    double coldTotal = 0, clpTotal = 0, worstIterRatio = 0, worstAllocations = 0;
    int wrong = 0;
    for (const std::string& problem : problems) {
        const PeerResult clp = RunClp(tarvek::test::MiplibPath(problem));
        tarvek::test::NetlibModel loaded;
        try {
            loaded = tarvek::test::LoadMiplib(problem);
        } catch (const std::exception& e) {
            std::printf("%-9s not loaded: %s\n", problem.c_str(), e.what());
            continue;
        }
        NodeLpWorld w(*loaded.model);
        w.lp.prmInt.Entry(VnlPrmIntSimLogLevel).value = 1;
        w.lp.prmInt.Entry(VnlPrmIntLogLevel).value = 1;
        w.lp.prmInt.Entry(VnlPrmIntLogNoModuleMessage).value = 1;
        int32_t code = 0;
        Clock::time_point start = Clock::now();
        try {
            code = w.Solve();
        } catch (const Exc& e) {
            code = e.code;
        }
        const double cold = secondsSince(start);
        const int64_t coldIterations = w.Iterations();
        const double objective = w.Objective();
        const double clpTime = clpSeconds(clp.output);
        const double diff = std::fabs(objective - clp.objective) / std::max(1.0, std::fabs(clp.objective));
        const bool bad = code != 0 || w.Status() != VnlSolStatOpt || (clp.optimal && diff > 1e-6);
        wrong += bad;
        coldTotal += cold;
        clpTotal += clpTime;

        // The branching candidates and the relaxation's solution to go back to.
        std::vector<int32_t> fractional;
        for (int32_t j = 0; j < w.Cols(); ++j) {
            const double x = w.Value(j);
            if (w.lp.cols.GetTypes()[j] != VnlVarTypeCont && std::fabs(x - std::round(x)) > 1e-6)
                fractional.push_back(j);
        }
        MipSolution root(&w.lp.env);
        root.CopyFrom(w.lp.solution, false);
        std::vector<double> rootValues(w.data.columns.size());
        for (int32_t j = 0; j < w.Cols(); ++j) rootValues[j] = w.Value(j);

        std::mt19937 rng(12345);
        int64_t hotIterations = 0, allocationsAfterWarmUp = 0;
        double hotSeconds = 0;
        int32_t solved = 0, counted = 0, failed = 0;
        for (int32_t k = 0; k < changes && !fractional.empty() && !bad; ++k) {
            const int32_t j = fractional[rng() % fractional.size()];
            const bool down = rng() % 2 == 0;
            const SavedBounds saved = SaveBounds(w.lp.cols, j);
            Branch(w.lp.cols, j, rootValues[j], down);
            if (k == logged) {
                w.lp.prmInt.Entry(VnlPrmIntSimLogLevel).value = 5;
                w.lp.prmInt.Entry(VnlPrmIntLogLevel).value = 5;
                w.lp.prmInt.Entry(VnlPrmIntLogNoModuleMessage).value = 0;
                w.lp.log.clear();
            }
            const int64_t allocationsBefore = gAllocations.load();
            start = Clock::now();
            try {
                if (w.Solve() != 0) ++failed;
            } catch (const Exc&) {
                ++failed;
            }
            hotSeconds += secondsSince(start);
            if (k == logged) {
                std::printf("%s column %d %s from %.6g:\n%s", problem.c_str(), j, down ? "down" : "up", rootValues[j],
                            w.lp.log.c_str());
                w.lp.prmInt.Entry(VnlPrmIntSimLogLevel).value = 1;
                w.lp.prmInt.Entry(VnlPrmIntLogLevel).value = 1;
                w.lp.prmInt.Entry(VnlPrmIntLogNoModuleMessage).value = 1;
            }
            const int64_t allocations = gAllocations.load() - allocationsBefore;
            hotIterations += w.Iterations();
            ++solved;
            if (k >= kWarmUp) {
                allocationsAfterWarmUp += allocations;
                ++counted;
            }
            // The log goes on growing otherwise: the harness's allocations,
            // not the solver's.
            w.lp.log.clear();
            RestoreBounds(w.lp.cols, j, saved);
            w.lp.solution.CopyFrom(root, false);
        }
        const double meanIterations = solved ? static_cast<double>(hotIterations) / solved : 0.0;
        const double iterRatio = coldIterations > 0 ? meanIterations / static_cast<double>(coldIterations) : 0.0;
        const double allocationsPerSolve = counted ? static_cast<double>(allocationsAfterWarmUp) / counted : 0.0;
        worstIterRatio = std::max(worstIterRatio, iterRatio);
        worstAllocations = std::max(worstAllocations, allocationsPerSolve);
        std::printf("%-9s %6d %6d %7lld %9.4f %7lld %9.4f %6.2f %10.2e %9.1f %9.1f %8.3f %10.1f%s%s\n",
                    problem.c_str(), w.Rows(), w.Cols(), static_cast<long long>(coldIterations), cold,
                    static_cast<long long>(clpIterations(clp.output)), clpTime, clpTime > 0 ? cold / clpTime : 0.0,
                    diff, meanIterations, solved ? 1e6 * hotSeconds / solved : 0.0, iterRatio, allocationsPerSolve,
                    bad ? "  WRONG" : "", failed ? (" (" + std::to_string(failed) + " hot solves failed)").c_str() : "");
        std::fflush(stdout);
    }
    std::printf("total: cold %.3f s, CLP %.3f s, ratio %.2f; worst hot/cold iterations %.3f; worst allocations per "
                "hot re-solve %.1f; %d wrong\n",
                coldTotal, clpTotal, clpTotal > 0 ? coldTotal / clpTotal : 0.0, worstIterRatio, worstAllocations,
                wrong);
    return wrong == 0 ? 0 : 1;
}
