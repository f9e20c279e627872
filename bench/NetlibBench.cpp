// Every netlib LP of shared/data/netlib, then the LP relaxation of every
// MIPLIB 3 model of shared/data/miplib3, solved through a MipSolver facade
// with default parameters, beside CLP (Debian coinor-clp, "clp FILE
// -dualsimplex" on the same file, in the same run; CLP solves the relaxation
// of a file with integer markers). Problems are loaded by the tests' loader
// and copied into the facade without their column types; forplan is skipped
// (the project's reader refuses its names with blanks).
//
// Each problem is solved in --rounds rounds (3 by default), each round ours
// and both CLP runs back to back, every solve in a process of its own; the
// figures are the medians of the rounds. Per problem: rows and columns; then
// for us and for CLP the status, the simplex iterations (ours:
// VnlInfoIntSimIter), the processor time (ours measured around Optimize,
// CLP's read from its "Optimal objective ... iterations time ..." line), the
// time per iteration, the peak resident memory of the process (ours counted
// from the start of the solve, with the facade holding the problem and the
// loader's copy dropped; CLP's over its whole run, reading included) and the
// objective; CLP's iterations and time without its presolve ("-presolve
// off": the measure of the simplex itself while ours runs none); the
// relative objective difference |ours - CLP| / max(1, |CLP|); the time
// ratios to both runs of CLP and the memory ratio. For e226 CLP's objective
// is taken less 7.113: CLP turns the objective row's right-hand side into a
// constant, which the tests' loader leaves out of the model. After each set: the totals,
// the shifted geometric means of the times (shift 0.01 s), their ratios to
// both runs of CLP, the iteration ratios, the problems over twice CLP's
// time, the problems not within 1e-6 of CLP, the peak memory of the five
// largest problems (by nonzeros) beside CLP's, and for the five slowest
// where the time went (presolve, simplex and postsolve time by the solver's
// own clocks, which are wall time, so on a loaded machine they can exceed
// the processor time; the simplex iterations and the processor time per
// iteration beside CLP's).
// Usage: NetlibBench [--netlib | --miplib] [--price RULE] [--presolve LEVEL]
// [--seed SEED] [--log LEVEL] [--rounds N] [--no-shift] [--write FOLDER]
// [problem | file.mps[.gz] ...]
// (both sets, all of each folder, by default). Our solves run under the dual
// pricing rule of --price (VnlPrmIntSimDualPrice), the presolve level of
// --presolve (VnlPrmIntPresolve: 0 solves the problem as given; the levels
// with primal or dual reductions only tell which reductions cost iterations)
// and the seed of --seed (VnlPrmIntRandomSeed: iteration counts move from seed
// to seed through the perturbation and the ties of the pricing, so a
// difference on one problem means something only when it holds over seeds)
// instead of the defaults; --no-shift sets VnlPrmIntInternal1 to 0 (no bound
// shift before the dual simplex); --log shows the solver's log at that level
// (VnlPrmIntLogLevel and VnlPrmIntSimLogLevel). --write writes each problem as
// our presolve hands it to the simplex, FOLDER/NAME.mps.gz; a file named in
// place of a problem is solved as a set of its own, so that a presolved
// problem written this way and solved with --presolve 0 tells whether the
// simplex does worse on it after our presolve than on it as a plain input.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "NetlibModel.h"
#include "matrix/Matrix.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"

using namespace mipsolver;

namespace {

// The process's processor time, as CLP measures its own: on a shared machine
// wall time would count the waits for a core.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Peer {
    bool optimal = false;
    long iterations = -1;
    double time = 0.0;
    double objective = NAN;
    long peakKb = 0;
};

// CLP on the file, with or without its presolve, in a process of its own:
// its final "Optimal objective" line and the process's peak resident memory.
Peer runClp(const std::string& path, bool presolve) {
    Peer peer;
    int out[2];
    if (pipe(out) != 0) return peer;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return peer;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        if (presolve)
            execlp("clp", "clp", path.c_str(), "-dualsimplex", static_cast<char*>(nullptr));
        else
            execlp("clp", "clp", path.c_str(), "-presolve", "off", "-dualsimplex", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    char line[4096];
    while (in && fgets(line, sizeof line, in)) {
        double objective = 0, time = 0;
        long iterations = 0;
        if (std::sscanf(line, "Optimal objective %lf - %ld iterations time %lf", &objective, &iterations, &time) == 3)
            peer = {true, iterations, time, objective, 0};
    }
    if (in) fclose(in);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peer.peakKb = usage.ru_maxrss;
    return peer;
}

const char* statusName(int32_t status) {
    switch (status) {
        case VnlSolStatOpt:
            return "Opt";
        case VnlSolStatPrimInf:
            return "PrimInf";
        case VnlSolStatDualInf:
            return "DualInf";
        case VnlSolStatPrimFeas:
            return "PrimFeas";
        case VnlSolStatDualFeas:
            return "DualFeas";
        default:
            return "Unk";
    }
}

// The MIPLIB 3 models of the folder (file names without ".mps.gz"), sorted.
std::vector<std::string> miplibNames() {
    std::vector<std::string> names;
    const std::string folder = tarvek::test::MiplibFolder();
    if (folder.empty()) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        const std::string suffix = ".mps.gz";
        if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(file.substr(0, file.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Our solves' settings from the command line; negative values (for the seed
// any below 1) and an empty folder keep the defaults.
struct Options {
    int32_t price = -1;
    int32_t presolve = -1;
    int32_t seed = -1;
    int32_t log = -1;
    int32_t rounds = 3;
    bool noShift = false;
    std::string write;
};

// A problem and its file.
struct Problem {
    std::string name;
    std::string path;
};

// One solve of ours, as the process that made it reports it.
struct Sample {
    int32_t loaded = 0;  // 0: the loader refused the file
    int32_t rows = 0, cols = 0;
    int64_t nonzeros = 0;
    int32_t code = 0, status = 0;
    long iterations = 0;
    double time = 0, presolveTime = 0, simplexTime = 0, postsolveTime = 0;
    double objective = NAN;
    long peakKb = 0;     // the process's peak resident memory over the solve
    long beforeKb = 0;   // its resident memory when the solve started
    char error[160] = {};
};

// The process's resident memory and its peak (kB); writing 5 to clear_refs
// sets the peak to the present value.
long statusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long value = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, length) == 0) value = std::atol(line + length);
    std::fclose(f);
    return value;
}

void resetPeak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return;
    std::fputs("5", f);
    std::fclose(f);
}

// Loads the problem, copies it into a facade with default parameters but for
// the options, and solves it, in a process of its own. The loaded model is
// dropped before the solve and the peak memory counted from there on: the
// figure is that of the facade holding the problem and solving it, as a
// user's process would (the loader's copy is this program's own).
Sample solveOurs(const Problem& problem, const Options& options) {
    Sample sample;
    int out[2];
    if (pipe(out) != 0) return sample;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) return sample;
    if (pid == 0) {
        close(out[0]);
        Sample s;
        try {
            MipSolver solver;
            {
                tarvek::test::NetlibModel loaded = tarvek::test::LoadFile(problem.path);
                loaded.model->GetNumRows(&s.rows);
                loaded.model->GetNumColumns(&s.cols);
                s.nonzeros = loaded.model->GetRowMatrix().GetStoredNonzeros();
                // Default parameters but for the options; the log stays off
                // the console unless asked for. The copy states every column
                // continuous: a MIPLIB model gives its LP relaxation.
                solver.GetHandle().model->GetEnv().SetConsoleOutput(options.log >= 0);
                tarvek::test::CopyIntoSolver(*loaded.model, solver);
            }
            s.loaded = 1;
            if (options.price >= 0) solver.SetPrmInt(VnlPrmIntSimDualPrice, options.price);
            if (options.presolve >= 0) solver.SetPrmInt(VnlPrmIntPresolve, options.presolve);
            if (options.seed > 0) solver.SetPrmInt(VnlPrmIntRandomSeed, options.seed);
            if (options.noShift) solver.SetPrmInt(VnlPrmIntInternal1, 0);
            if (options.log >= 0) {
                solver.SetPrmInt(VnlPrmIntLogLevel, options.log);
                solver.SetPrmInt(VnlPrmIntSimLogLevel, options.log);
            }
            // The ".pre." marker asks the writer for the presolved problem;
            // the writer presolves the model, writes it and undoes the
            // presolve.
            if (!options.write.empty())
                solver.WriteProblem(
                    (std::filesystem::path(options.write) / (problem.name + ".pre.mps.gz")).string().c_str());
            malloc_trim(0);
            s.beforeKb = statusKb("VmRSS:");
            resetPeak();
            const double start = cpuSeconds();
            try {
                solver.Optimize();
            } catch (const MipSolverException& e) {
                s.code = e.GetCode();
            }
            s.time = cpuSeconds() - start;
            s.peakKb = statusKb("VmHWM:");
            s.status = solver.GetSolutionStatus();
            s.objective = solver.GetPrimalObjective();
            MipModel& model = *solver.GetHandle().model;
            s.iterations = static_cast<long>(model.GetInfoInt().entries[VnlInfoIntSimIter].value);
            const auto& info = model.GetInfoDb().entries;
            s.presolveTime = info[VnlInfoDbPreTime].value;
            s.simplexTime = info[VnlInfoDbSimTime].value;
            s.postsolveTime = info[VnlInfoDbPostTime].value;
        } catch (const std::exception& e) {
            std::snprintf(s.error, sizeof s.error, "%s", e.what());
        }
        std::fflush(stdout);
        const ssize_t written = write(out[1], &s, sizeof s);
        _exit(written == static_cast<ssize_t>(sizeof s) ? 0 : 1);
    }
    close(out[1]);
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&sample);
    while (got < sizeof sample) {
        const ssize_t r = read(out[0], bytes + got, sizeof sample - got);
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof sample) {
        sample = Sample{};
        std::snprintf(sample.error, sizeof sample.error, "the solving process ended without a result");
    }
    return sample;
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t k = v.size() / 2;
    return v.size() % 2 ? v[k] : 0.5 * (v[k - 1] + v[k]);
}

struct Row {
    std::string name;
    int64_t nonzeros = 0;
    double time = 0;
    double presolveTime = 0;
    double simplexTime = 0;
    double postsolveTime = 0;
    long iterations = 0;
    double peakMb = 0;
    Peer clp;
    Peer bare;
    double clpPeakMb = 0;
};

double ratioOf(double a, double b) { return b > 0 ? a / b : NAN; }

double perIteration(double t, long i) { return i > 0 ? 1e6 * t / static_cast<double>(i) : NAN; }

// The shift of the shifted geometric means of the times: CLP reports to the
// hundredth of a second, so below that a ratio says nothing.
constexpr double kTimeShift = 0.01;

double shiftedGeometricMean(const std::vector<double>& times) {
    if (times.empty()) return NAN;
    double sum = 0;
    for (const double t : times) sum += std::log(t + kTimeShift);
    return std::exp(sum / static_cast<double>(times.size())) - kTimeShift;
}

// One set of problems: a line per problem (the medians of the rounds), the
// totals and shifted geometric means, the problems not within 1e-6 of CLP,
// the ratios, the peak memory on the five largest, and for the five slowest
// of ours where the time went.
void runSet(const char* title, const std::vector<Problem>& problems, const Options& options) {
    std::printf("== %s, %d rounds, medians", title, options.rounds);
    if (options.price >= 0) std::printf(", dual pricing rule %d", options.price);
    if (options.presolve >= 0) std::printf(", presolve level %d", options.presolve);
    if (options.seed > 0) std::printf(", seed %d", options.seed);
    if (options.noShift) std::printf(", no bound shift");
    std::printf("\n");
    std::printf("%-10s %7s %7s | %-7s %4s %8s %8s %8s %6s %19s | %-4s %8s %8s %8s %6s %19s | %8s %8s | %8s %6s %6s "
                "%5s\n",
                "problem", "rows", "cols", "ours", "code", "iter", "time s", "us/iter", "MB", "objective", "clp",
                "iter", "time s", "us/iter", "MB", "objective", "np iter", "np s", "rel diff", "ratio", "np rat",
                "mem x");
    std::fflush(stdout);
    double oursTotal = 0, clpTotal = 0, bareTotal = 0;
    long oursIterations = 0, clpIterations = 0, bareIterations = 0;
    int solved = 0, wrong = 0, overTwice = 0;
    std::vector<std::string> wrongNames;
    std::vector<Row> rows;
    std::vector<double> oursTimes, clpTimes, bareTimes;
    for (const Problem& problem : problems) {
        const std::string& name = problem.name;
        if (name == "forplan") {
            std::printf("%-10s skipped: the reader refuses its names with blanks\n", name.c_str());
            continue;
        }
        std::vector<double> times, clpRoundTimes, bareRoundTimes, peaks, clpPeaks;
        Sample ours;
        Peer clp, bare;
        bool refused = false;
        for (int round = 0; round < options.rounds && !refused; ++round) {
            // Each round solves with ours and both CLP runs back to back, so
            // that a change of load falls on all three alike.
            ours = solveOurs(problem, options);
            if (!ours.loaded) {
                std::printf("%-10s skipped: %s\n", name.c_str(), ours.error);
                refused = true;
                break;
            }
            clp = runClp(problem.path, true);
            bare = runClp(problem.path, false);
            times.push_back(ours.time);
            peaks.push_back(static_cast<double>(ours.peakKb) / 1024.0);
            clpRoundTimes.push_back(clp.time);
            bareRoundTimes.push_back(bare.time);
            clpPeaks.push_back(static_cast<double>(clp.peakKb) / 1024.0);
        }
        if (refused) continue;
        const double time = median(times);
        clp.time = median(clpRoundTimes);
        bare.time = median(bareRoundTimes);
        const double peakMb = median(peaks), clpPeakMb = median(clpPeaks);
        if (name == "e226") clp.objective -= 7.113;
        const double diff = std::fabs(ours.objective - clp.objective) / std::max(1.0, std::fabs(clp.objective));
        const bool right = ours.code == 0 && ours.status == VnlSolStatOpt && clp.optimal && diff <= 1e-6;
        std::printf("%-10s %7d %7d | %-7s %4d %8ld %8.3f %8.1f %6.1f %19.10g | %-4s %8ld %8.3f %8.1f %6.1f %19.10g | "
                    "%8ld %8.3f | %8.2e %6.2f %6.2f %5.2f%s\n",
                    name.c_str(), ours.rows, ours.cols, statusName(ours.status), ours.code, ours.iterations, time,
                    perIteration(time, ours.iterations), peakMb, ours.objective, clp.optimal ? "Opt" : "?",
                    clp.iterations, clp.time, perIteration(clp.time, clp.iterations), clpPeakMb, clp.objective,
                    bare.iterations, bare.time, diff, ratioOf(time, clp.time), ratioOf(time, bare.time),
                    ratioOf(peakMb, clpPeakMb), right ? "" : "  WRONG");
        std::fflush(stdout);
        oursTotal += time;
        clpTotal += clp.time;
        bareTotal += bare.time;
        oursIterations += ours.iterations;
        clpIterations += clp.iterations;
        bareIterations += bare.iterations;
        oursTimes.push_back(time);
        clpTimes.push_back(clp.time);
        bareTimes.push_back(bare.time);
        // CLP reports to the hundredth of a second: below 0.05 s the ratio
        // says nothing.
        if (time > 0.05 && time > 2.0 * clp.time) ++overTwice;
        ++solved;
        if (!right) {
            ++wrong;
            wrongNames.push_back(name);
        }
        rows.push_back({name, ours.nonzeros, time, ours.presolveTime, ours.simplexTime, ours.postsolveTime,
                        ours.iterations, peakMb, clp, bare, clpPeakMb});
    }
    const double oursMean = shiftedGeometricMean(oursTimes), clpMean = shiftedGeometricMean(clpTimes),
                 bareMean = shiftedGeometricMean(bareTimes);
    std::printf("\n%s, %d problems: ours %.3f s, %ld iterations; CLP %.3f s, %ld iterations; CLP without presolve "
                "%.3f s, %ld iterations\n",
                title, solved, oursTotal, oursIterations, clpTotal, clpIterations, bareTotal, bareIterations);
    std::printf("shifted geometric means (shift %.2f s): ours %.4f s, CLP %.4f s, CLP without presolve %.4f s\n",
                kTimeShift, oursMean, clpMean, bareMean);
    std::printf("ratios ours / CLP: time %.2f, shifted geometric mean %.2f, iterations %.2f; ours / CLP without "
                "presolve: time %.2f, shifted geometric mean %.2f, iterations %.2f\n",
                ratioOf(oursTotal, clpTotal), ratioOf(oursMean, clpMean),
                ratioOf(static_cast<double>(oursIterations), clpIterations), ratioOf(oursTotal, bareTotal),
                ratioOf(oursMean, bareMean), ratioOf(static_cast<double>(oursIterations), bareIterations));
    std::printf("problems over 2x CLP's time (ours above 0.05 s): %d", overTwice);
    for (const Row& r : rows)
        if (r.time > 0.05 && r.time > 2.0 * r.clp.time) std::printf(" %s %.2f", r.name.c_str(), r.time / r.clp.time);
    std::printf("\n");
    std::printf("not Opt within 1e-6 of CLP: %d", wrong);
    for (const std::string& w : wrongNames) std::printf(" %s", w.c_str());
    std::printf("\n");
    std::vector<Row> largest = rows;
    std::sort(largest.begin(), largest.end(), [](const Row& a, const Row& b) { return a.nonzeros > b.nonzeros; });
    std::printf("peak memory, the five largest by nonzeros (MB, ours / CLP):");
    double worstMemory = 0;
    for (size_t k = 0; k < std::min<size_t>(5, largest.size()); ++k) {
        const Row& r = largest[k];
        std::printf(" %s %.1f / %.1f = %.2f;", r.name.c_str(), r.peakMb, r.clpPeakMb, ratioOf(r.peakMb, r.clpPeakMb));
        worstMemory = std::max(worstMemory, ratioOf(r.peakMb, r.clpPeakMb));
    }
    std::printf(" worst %.2f\n", worstMemory);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });
    std::printf("slowest: %-10s %8s %8s %8s %8s %8s %8s | %8s %8s %8s | %8s %8s\n", "problem", "time s", "pre s",
                "sim s", "post s", "iter", "us/iter", "clp iter", "us/iter", "iter x", "np iter", "us/iter");
    for (size_t k = 0; k < std::min<size_t>(5, rows.size()); ++k) {
        const Row& r = rows[k];
        std::printf("         %-10s %8.3f %8.3f %8.3f %8.3f %8ld %8.1f | %8ld %8.1f %8.2f | %8ld %8.1f\n",
                    r.name.c_str(), r.time, r.presolveTime, r.simplexTime, r.postsolveTime, r.iterations,
                    perIteration(r.time, r.iterations), r.clp.iterations,
                    perIteration(r.clp.time, r.clp.iterations),
                    ratioOf(static_cast<double>(r.iterations), r.clp.iterations), r.bare.iterations,
                    perIteration(r.bare.time, r.bare.iterations));
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    bool netlib = true, miplib = true;
    std::vector<std::string> problems;
    Options options;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const auto number = [&] { return static_cast<int32_t>(std::atoi(argv[++k])); };
        if (arg == "--netlib") miplib = false;
        else if (arg == "--miplib") netlib = false;
        else if (arg == "--price" && k + 1 < argc) options.price = number();
        else if (arg == "--presolve" && k + 1 < argc) options.presolve = number();
        else if (arg == "--seed" && k + 1 < argc) options.seed = number();
        else if (arg == "--log" && k + 1 < argc) options.log = number();
        else if (arg == "--write" && k + 1 < argc) options.write = argv[++k];
        else if (arg == "--no-shift") options.noShift = true;
        else if (arg == "--rounds" && k + 1 < argc) options.rounds = std::max(1, number());
        else problems.push_back(arg);
    }
    // Named problems are looked for in netlib, then in MIPLIB 3; a name with
    // ".mps" in it is a file.
    std::vector<std::string> netlibProblems, miplibProblems;
    std::vector<Problem> files;
    const std::vector<std::string> allNetlib = tarvek::test::NetlibProblems();
    if (!problems.empty()) {
        for (const std::string& name : problems) {
            if (name.find(".mps") != std::string::npos) {
                std::string stem = std::filesystem::path(name).filename().string();
                stem = stem.substr(0, stem.find(".mps"));
                files.push_back({stem, name});
            } else if (std::find(allNetlib.begin(), allNetlib.end(), name) != allNetlib.end()) {
                netlibProblems.push_back(name);
            } else {
                miplibProblems.push_back(name);
            }
        }
    } else if (small) {
        netlibProblems = {"afiro", "sc50a", "adlittle"};
        miplibProblems = {"p0033", "flugpl"};
    } else {
        netlibProblems = allNetlib;
        miplibProblems = miplibNames();
    }
    const auto withPaths = [](const std::vector<std::string>& names, std::string (*path)(const std::string&)) {
        std::vector<Problem> set;
        for (const std::string& name : names) set.push_back({name, path(name)});
        return set;
    };
    if (netlib && !netlibProblems.empty())
        runSet("netlib", withPaths(netlibProblems, tarvek::test::NetlibPath), options);
    if (miplib && !miplibProblems.empty())
        runSet("MIPLIB 3 relaxations", withPaths(miplibProblems, tarvek::test::MiplibPath), options);
    if (!files.empty()) runSet("files", files, options);
    return 0;
}
