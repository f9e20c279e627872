// The dual simplex (Simplex<double>::Optimize, no presolve, no scaling) on
// every netlib LP of shared/data/netlib except forplan (the project's reader
// refuses its names with blanks), once per pricing rule: 1 steepest edge, 2
// approximate steepest edge, 4 their mix. CLP's dual simplex (coinor-clp,
// "clp FILE -dualsimplex") runs on the same file as the reference. Per
// instance and rule it prints:
//   status (or the return code that ended the run), iterations, time (s) and
//   time per iteration (us);
//   the objective of the solution (costs times column values) and its
//   difference from CLP's, relative to max(1, |CLP|)
//   (e226: CLP takes the objective row's right-hand side 7.113 off the
//   objective; the tests' loader leaves it out, so it is taken off CLP's value);
//   heap allocations (malloc, calloc, realloc) per basis change between the
//   50th basis change and the last pass of the run.
// Wrong: Opt off CLP by more than 1e-6 relative, or infeasible or unbounded
// where CLP finds an optimum; a run ended by a return code is listed apart.
// The last lines give the totals per rule and the time ratio to CLP.
// Every run is made twice, with the bound shift the dual simplex starts from
// (the propagation of the working bounds, on by default) and without it
// (--no-shift runs only the latter); both lines are printed one under the
// other, and the totals give the time ratio with / without the shift.
// With --miplib the problems are the LP relaxations of the MIPLIB 3 models
// of shared/data/miplib3 instead (CLP solves the relaxation of a file with
// integer markers; the columns keep their types, which only the pricing's
// fractionality bonus reads).
// Usage: DualSimplexBench [--rule N ...] [--no-shift] [--miplib] [problem ...] (every rule and all of
// the folder by default). Built with assertions on (./test.sh's build) it says
// so first: its times then are not the solver's; ./run.sh builds it optimised
// in build/release/bench.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "LpSolveWorld.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "model/LogEvent.h"
#include "model/StatusKey.h"
#include "simplex/dual/DualSimplex.h"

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

constexpr int32_t kWarmUp = 50;

// Watches the passes of a run through the tick callback: the allocation
// count and the basis changes made, once the run has made kWarmUp basis
// changes and at its last pass (so the run's set-up and exit are left out).
struct Watch {
    const FlagHistory<SimCmdEnd>* history = nullptr;
    int64_t allocationsAtWarmUp = -1;
    int64_t iterationsAtWarmUp = 0;
    int64_t allocationsAtLast = 0;
    int64_t iterationsAtLast = 0;

    static int32_t Tick(int32_t where, void* data, void*) {
        auto* w = static_cast<Watch*>(data);
        if (where != VnlWhereTick || w->history->Size() == 0) return 0;
        const int32_t attempt = w->history->At(w->history->Size() - 1).iteration;
        if (attempt < kWarmUp) return 0;
        const int64_t allocations = gAllocations.load();
        if (w->allocationsAtWarmUp < 0) {
            w->allocationsAtWarmUp = allocations;
            w->iterationsAtWarmUp = attempt;
        }
        w->allocationsAtLast = allocations;
        w->iterationsAtLast = attempt;
        return 0;
    }
};

const char* statusName(int32_t status) {
    switch (status) {
        case VnlSolStatOpt: return "Opt";
        case VnlSolStatDualFeas: return "DualFeas";
        case VnlSolStatPrimInf: return "PrimInf";
        case VnlSolStatDualInf: return "DualInf";
        default: return "Unk";
    }
}

struct RuleTotals {
    int solved = 0, wrong = 0, stopped = 0;
    int64_t iterations = 0;
    double time = 0.0, clpTime = 0.0;
    double worstAllocations = 0.0;
};

// CLP's time from "Optimal objective X - N iterations time T".
double clpSeconds(const std::string& output) {
    const size_t at = output.find(" time ", output.find("Optimal objective "));
    return at == std::string::npos ? 0.0 : std::atof(output.c_str() + at + 6);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
#ifndef NDEBUG
    std::printf("built with assertions on: the times are not those of the optimised solver\n");
#endif
    std::vector<std::string> problems;
    std::vector<int32_t> chosen;
    bool withShift = true;
    bool miplib = false;
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "--no-shift")
            withShift = false;
        else if (std::string(argv[k]) == "--miplib")
            miplib = true;
        else if (std::string(argv[k]) == "--rule" && k + 1 < argc)
            chosen.push_back(std::atoi(argv[++k]));
        else
            problems.emplace_back(argv[k]);
    }
    if (problems.empty() && miplib) {
        const std::string folder = tarvek::test::MiplibFolder();
        if (folder.empty()) {
            std::fprintf(stderr, "no miplib3 folder\n");
            return 1;
        }
        const std::string suffix = ".mps.gz";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string file = entry.path().filename().string();
            if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
                problems.push_back(file.substr(0, file.size() - suffix.size()));
        }
        std::sort(problems.begin(), problems.end());
        if (small) problems = {"p0033", "flugpl"};
    } else if (problems.empty()) {
        if (tarvek::test::NetlibFolder().empty()) {
            std::fprintf(stderr, "no netlib folder\n");
            return 1;
        }
        for (const std::string& p : tarvek::test::NetlibProblems())
            if (p != "forplan") problems.push_back(p);
        if (small) problems = {"afiro", "sc50a", "adlittle"};
    }
    if (!ClpAvailable()) {
        std::fprintf(stderr, "clp is not installed (coinor-clp)\n");
        return 1;
    }
    const int32_t rules[] = {VnlSimPriceSteep, VnlSimPriceAppSteep, VnlSimPriceMix};
    RuleTotals totals[3][2];  // [rule][shift off, on]
    std::printf("%-10s %4s %5s %-8s %8s %9s %9s %22s %10s %11s\n", "problem", "rule", "shift", "status", "iters",
                "time s", "us/iter", "objective", "rel.diff", "allocs/bc");
    for (const std::string& problem : problems) {
        const PeerResult clp = RunClp(miplib ? tarvek::test::MiplibPath(problem) : tarvek::test::NetlibPath(problem));
        double reference = clp.objective;
        if (problem == "e226") reference -= 7.113;
        const double clpTime = clpSeconds(clp.output);
        tarvek::test::NetlibModel loaded;
        try {
            loaded = miplib ? tarvek::test::LoadMiplib(problem) : tarvek::test::LoadNetlib(problem);
        } catch (const std::exception& e) {
            std::printf("%-10s not loaded: %s\n", problem.c_str(), e.what());
            continue;
        }
        const LpData lp = LpDataOf(*loaded.model);
        for (int r = 0; r < 3; ++r)
        for (int shift = withShift ? 1 : 0; shift >= 0; --shift) {
            if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), rules[r]) == chosen.end()) continue;
            LpSolveWorld world(lp.m, lp.columns, lp.rowData, lp.colData);
            world.prmInt.Entry(VnlPrmIntSimDualPrice).value = rules[r];
            // The bound shift of runs from scratch and of hot runs.
            world.prmInt.Entry(VnlPrmIntInternal1).value = shift;
            world.prmInt.Entry(VnlPrmIntInternal3).value = shift;
            world.prmInt.Entry(VnlPrmIntSimLogLevel).value = 1;
            Watch watch;
            watch.history = &world.history;
            world.callback = &Watch::Tick;
            world.callbackData = &watch;
            int32_t code = 0;
            const Clock::time_point start = Clock::now();
            try {
                code = world.Optimize();
            } catch (const Exc& e) {
                code = e.code;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const int64_t iterations = world.Iterations();
            const int32_t status = world.Status();
            // The objective of the solution itself, with the caller's costs.
            double objective = 0.0;
            for (int32_t j = 0; j < world.simplex->Cols(); ++j)
                objective += lp.colData[j].cost * world.solution.GetXxConst()[j];
            const double published = world.Objective();
            const double diff = std::fabs(objective - reference) / std::max(1.0, std::fabs(reference));
            RuleTotals& t = totals[r][shift];
            t.iterations += iterations;
            t.time += seconds;
            t.clpTime += clpTime;
            bool wrong = false;
            std::string ended;
            if (code != 0) {
                ++t.stopped;
                ended = "ret " + std::to_string(code);
            } else {
                ended = statusName(status);
                wrong = clp.optimal && (status != VnlSolStatOpt || diff > 1e-6);
                if (wrong)
                    ++t.wrong;
                else
                    ++t.solved;
            }
            char allocations[32] = "-";
            if (watch.iterationsAtLast > watch.iterationsAtWarmUp) {
                const double per = static_cast<double>(watch.allocationsAtLast - watch.allocationsAtWarmUp) /
                                   static_cast<double>(watch.iterationsAtLast - watch.iterationsAtWarmUp);
                t.worstAllocations = std::max(t.worstAllocations, per);
                std::snprintf(allocations, sizeof allocations, "%.3f", per);
            }
            std::printf("%-10s %4d %5s %-8s %8lld %9.3f %9.1f %22.12g %10.2e %11s%s\n", problem.c_str(), rules[r],
                        shift ? "on" : "off", ended.c_str(), static_cast<long long>(iterations), seconds,
                        iterations > 0 ? 1e6 * seconds / static_cast<double>(iterations) : 0.0, objective, diff,
                        allocations, wrong ? "  WRONG" : "");
            if (code == 0 && status == VnlSolStatOpt &&
                std::fabs(published - objective) > 1e-9 * std::max(1.0, std::fabs(objective)))
                std::printf("%-10s %4d published objective %.12g differs from the solution's\n", problem.c_str(),
                            rules[r], published);
            std::fflush(stdout);
        }
    }
    double timeOn = 0.0, timeOff = 0.0;
    for (int r = 0; r < 3; ++r) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), rules[r]) == chosen.end()) continue;
        for (int shift = withShift ? 1 : 0; shift >= 0; --shift) {
            const RuleTotals& t = totals[r][shift];
            std::printf("rule %d, shift %s: %d solved, %d wrong, %d stopped by a return code; %lld iterations, "
                        "%.2f s (CLP %.2f s, ratio %.2f); worst allocations per basis change %.3f\n",
                        rules[r], shift ? "on" : "off", t.solved, t.wrong, t.stopped,
                        static_cast<long long>(t.iterations), t.time, t.clpTime,
                        t.clpTime > 0 ? t.time / t.clpTime : 0.0, t.worstAllocations);
            (shift ? timeOn : timeOff) += t.time;
        }
    }
    if (withShift)
        std::printf("all rules: %.2f s with the bound shift, %.2f s without, ratio %.3f\n", timeOn, timeOff,
                    timeOff > 0 ? timeOn / timeOff : 0.0);
    return 0;
}
