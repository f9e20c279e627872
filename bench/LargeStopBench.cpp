// How soon a solve of a large model returns after its limit, and its peak
// memory beside CBC's.
//
// Two generated models of the shape crew-scheduling instances have
// (tests/support/SetModels.h):
// - a set-partitioning model of 40 rows and 90,000 binary columns, solved
//   through the flat interface with "global" on 2 threads and stopped by the
//   phase's time limit and by qz_stop from another thread, 10 s and 30 s
//   after its phase began;
// - a set-covering model of 500 rows and 60,000 binary columns, solved by the
//   LP/MIP solver alone (branch and cut, 1 thread) under time limits of 10,
//   30 and 60 s.
// Printed per run: the delay from the stop (or the limit) to the return, and
// for the LP/MIP solver alone its status, nodes, root bound and best bound.
//
// Memory (--memory, run first): each model in a child process of its own,
// stopped at the first limit, beside CBC on the MPS file of the same model
// ("cbc FILE -timeMode elapsed -sec S -threads T -solve -quit", T as ours),
// each peak resident memory taken from the child's resource usage.
//
// Usage: LargeStopBench [--runs K] [--limit S] [--global-only | --mip-only] [--memory]
//        (default: 3 runs of each stop; --small: models of 9,000 and 6,000
//        columns, one run, limits of 1 and 2 s; --limit: that stop and limit
//        alone)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/mipsolver/mip/MipProblem.h"
#include "../tests/support/SetModels.h"
#include "../tests/support/SetModelsFlat.h"
#include "../tests/support/StoppedSolve.h"
#include "BenchSize.h"
#include "ExitOnError.h"
#include "api/qzapi.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace tarvek;
using tarvek::testing::SetSystem;

struct Sizes {
    int32_t partitionRows, partitionColumns, coverRows, coverColumns;
    std::vector<int> globalStops;
    std::vector<double> mipLimits;
};

Sizes sizesFor(bool small) {
    if (small) return {20, 9000, 100, 6000, {1}, {1.0, 2.0}};
    return {40, 90000, 500, 60000, {10, 30}, {10.0, 30.0, 60.0}};
}

SetSystem partitionModel(const Sizes& z) {
    return tarvek::testing::setPartitioning(z.partitionRows, z.partitionColumns, 40, 11);
}
SetSystem coverModel(const Sizes& z) { return tarvek::testing::setCovering(z.coverRows, z.coverColumns, 3); }

mipsolver::test::MipProblem toMipProblem(const SetSystem& s) {
    using namespace mipsolver;
    test::MipProblem p;
    for (int32_t i = 0; i < s.rows; ++i)
        p.AddRow(s.partitioning ? VnlBndFx : VnlBndLo, 1.0, s.partitioning ? 1.0 : 1e30);
    for (int32_t j = 0; j < s.columns(); ++j) {
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, static_cast<double>(s.cost[static_cast<size_t>(j)]));
        for (int32_t q = s.start[static_cast<size_t>(j)]; q < s.start[static_cast<size_t>(j) + 1]; ++q)
            p.Set(s.rowIndex[static_cast<size_t>(q)], j, 1.0);
    }
    return p;
}

// ---- The set-partitioning model with "global" ----

struct GlobalRun {
    double delay = -1.0;  // negative: ended before the stop
    int status = -1;
    long long objective = 0;
};

GlobalRun stopGlobal(const SetSystem& model, int stopAfter, bool byTimeLimit) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    tarvek::testing::buildFlat(s, model);
    qz_close(s);
    qz_set_advanced_param(s, "global", 1);
    qz_set_nb_threads(s, 2);
    qz_set_seed(s, 1);
    const tarvek::testing::StoppedSolve run =
        tarvek::testing::solveStoppedAfter(s, std::chrono::seconds(stopAfter), byTimeLimit);
    GlobalRun out;
    if (run.started && run.delay >= 0.0) out.delay = run.delay;
    out.status = qz_get_solution_status(s);
    out.objective = qz_expr_get_int_value(s, qz_get_objective(s, 0));
    qz_delete_solver(s);
    return out;
}

const char* statusText(int status) {
    switch (status) {
        case QZ_STATUS_OPTIMAL:
            return "optimal";
        case QZ_STATUS_FEASIBLE:
            return "feasible";
        case QZ_STATUS_INFEASIBLE:
            return "infeasible";
        case QZ_STATUS_INCONSISTENT:
            return "inconsistent";
        default:
            return "?";
    }
}

void runGlobal(const Sizes& z, int runs) {
    const SetSystem model = partitionModel(z);
    std::printf("\nset partitioning, %d rows, %d columns, global, 2 threads\n", model.rows, model.columns());
    std::printf("%8s %-12s %5s %8s %12s %12s   %s\n", "stop (s)", "by", "runs", "early", "median (s)", "max (s)",
                "status, objective per run");
    for (const int stopAfter : z.globalStops) {
        for (const bool byTimeLimit : {true, false}) {
            std::vector<double> delays;
            int early = 0;
            std::string outcomes;
            for (int r = 0; r < runs; ++r) {
                const GlobalRun g = stopGlobal(model, stopAfter, byTimeLimit);
                if (g.delay < 0) ++early;
                else delays.push_back(g.delay);
                outcomes += std::string(r ? ", " : "") + statusText(g.status) + " " + std::to_string(g.objective);
            }
            std::sort(delays.begin(), delays.end());
            std::printf("%8d %-12s %5d %8d %12.3f %12.3f   %s\n", stopAfter, byTimeLimit ? "time limit" : "qz_stop",
                        runs, early, delays.empty() ? 0.0 : delays[delays.size() / 2],
                        delays.empty() ? 0.0 : delays.back(), outcomes.c_str());
            std::fflush(stdout);
        }
    }
}

// ---- The set-covering model through the LP/MIP solver alone ----

struct MipRun {
    double seconds = 0.0;
    mipsolver::test::MipOutcome outcome;
};

// The seconds are counted from the call of the solve, after the model is
// built.
MipRun solveMipWithin(const mipsolver::test::MipProblem& p, double limit) {
    mipsolver::test::MipSettings s;
    s.dbls = {{mipsolver::VnlPrmDbMipTimeLimit, limit}};
    Clock::time_point start{};
    s.beforeSolve = [&](mipsolver::MipModel&) { start = Clock::now(); };
    MipRun r;
    r.outcome = mipsolver::test::SolveMip(p, s);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
}

// A bound the solve never set is the solver's infinity: printed as nan.
double boundOrNan(double b) { return std::fabs(b) < 1e30 ? b : std::nan(""); }

void runMip(const Sizes& z, int runs) {
    const SetSystem model = coverModel(z);
    const mipsolver::test::MipProblem p = toMipProblem(model);
    std::printf("\nset covering, %d rows, %d columns, the LP/MIP solver alone, 1 thread\n", model.rows,
                model.columns());
    std::printf("%9s %4s %10s %10s %6s %10s %12s %12s %12s\n", "limit (s)", "run", "solve (s)", "past (s)", "code",
                "nodes", "root bound", "best bound", "incumbent");
    for (const double limit : z.mipLimits) {
        for (int r = 0; r < runs; ++r) {
            const MipRun run = solveMipWithin(p, limit);
            const mipsolver::test::MipOutcome& o = run.outcome;
            std::printf("%9.0f %4d %10.3f %10.3f %6d %10lld %12.2f %12.2f %12.2f\n", limit, r, run.seconds,
                        run.seconds - limit, o.code, static_cast<long long>(o.InfoInt(mipsolver::VnlInfoIntMipNodes)),
                        boundOrNan(o.Info(mipsolver::VnlInfoDbMipRootFinalBound)),
                        boundOrNan(o.Info(mipsolver::VnlInfoDbMipBoundLP)),
                        o.InfoInt(mipsolver::VnlInfoIntMipNumSol) > 0 ? o.objective : std::nan(""));
            std::fflush(stdout);
        }
    }
}

// ---- Peak memory beside CBC's ----

// Runs f in a child process: its peak resident memory in MB, negative when
// the child failed.
template <class F>
double peakMegabytesOf(F f) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return -1.0;
    if (pid == 0) {
        f();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double cbcPeakMegabytes(const std::string& file, double limit, int threads, double& seconds) {
    const Clock::time_point start = Clock::now();
    const double mb = peakMegabytesOf([&] {
        const std::string sec = std::to_string(static_cast<int>(limit));
        const std::string th = std::to_string(threads);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("cbc", "cbc", file.c_str(), "-timeMode", "elapsed", "-sec", sec.c_str(), "-threads", th.c_str(),
               "-solve", "-quit", static_cast<char*>(nullptr));
        _exit(127);
    });
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return mb;
}

// Every step in a child process of its own, forked while this process is
// still small (a child's peak counts the pages it shares with its parent,
// and an exec keeps the peak from before it): the model is generated, and
// its MPS file written, in the child that needs it.
void runMemory(const Sizes& z) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("LargeStopBench." + std::to_string(static_cast<long long>(getpid())));
    std::filesystem::create_directories(folder);
    std::printf("peak resident memory (MB), ours and CBC's on the MPS file of the same model\n");
    std::printf("%-18s %9s %10s %10s %10s %10s %8s\n", "model", "limit (s)", "ours (MB)", "ours (s)", "cbc (MB)",
                "cbc (s)", "ratio");
    const auto row = [&](const char* name, bool partition, double limit, int threads, auto&& solve) {
        const std::string file = (folder / (std::string(name[0] == 'p' ? "partition" : "cover") + ".mps")).string();
        const auto model = [&] { return partition ? partitionModel(z) : coverModel(z); };
        Clock::time_point start = Clock::now();
        const double ours = peakMegabytesOf([&] { solve(model()); });
        const double ourSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        double theirs = -1.0, cbcSeconds = 0.0;
        if (peakMegabytesOf([&] {
                if (!tarvek::testing::writeMps(model(), file)) _exit(1);
            }) > 0)
            theirs = cbcPeakMegabytes(file, limit, threads, cbcSeconds);
        std::printf("%-18s %9.0f %10.1f %10.2f %10.1f %10.2f %8.2f\n", name, limit, ours, ourSeconds, theirs,
                    cbcSeconds, theirs > 0 ? ours / theirs : 0.0);
        std::fflush(stdout);
    };
    const int stop = z.globalStops.front();
    row("partition global", true, stop, 2, [&](const SetSystem& m) { stopGlobal(m, stop, true); });
    const double limit = z.mipLimits.front();
    row("cover mip alone", false, limit, 1, [&](const SetSystem& m) { solveMipWithin(toMipProblem(m), limit); });
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    int runs = small ? 1 : 3;
    bool global = true, mip = true, memory = false;
    Sizes z = sizesFor(small);
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--runs") == 0 && k + 1 < argc) runs = std::max(1, std::atoi(argv[++k]));
        else if (std::strcmp(argv[k], "--limit") == 0 && k + 1 < argc) {
            const int limit = std::max(1, std::atoi(argv[++k]));
            z.globalStops = {limit};
            z.mipLimits = {static_cast<double>(limit)};
        }
        else if (std::strcmp(argv[k], "--global-only") == 0) mip = false;
        else if (std::strcmp(argv[k], "--mip-only") == 0) global = false;
        else if (std::strcmp(argv[k], "--memory") == 0) memory = true;
    }
    // The memory runs first, while this process holds no model.
    if (memory) runMemory(z);
    if (global) runGlobal(z, runs);
    if (mip) runMip(z, runs);
    return 0;
}
