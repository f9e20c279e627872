// Every netlib LP of shared/data/netlib, then the LP relaxation of every
// MIPLIB 3 model of shared/data/miplib3, solved through a MipSolver facade
// with default parameters, beside CLP (Debian coinor-clp, "clp FILE
// -dualsimplex" on the same file, in the same run; CLP solves the relaxation
// of a file with integer markers). Problems are loaded by the tests' loader
// and copied into the facade without their column types; forplan is skipped
// (the project's reader refuses its names with blanks).
//
// Per problem: rows and columns; then for us and for CLP the status, the
// simplex iterations (ours: VnlInfoIntSimIter), the processor time (ours
// measured around Optimize, CLP's read from its "Optimal objective ...
// iterations time ..." line) and the objective; CLP's iterations and time
// without its presolve ("-presolve off": the measure of the simplex itself
// while ours runs none); the relative objective difference |ours - CLP| /
// max(1, |CLP|); the time ratios to both runs of CLP. For e226 CLP's
// objective is taken less 7.113: CLP turns the objective row's right-hand
// side into a constant, which the project's reader ignores. After each set:
// the totals, the time and iteration ratios to both runs of CLP, the number
// of problems over twice CLP's time, the problems not within 1e-6 of CLP,
// and for the five slowest where the time went (presolve, simplex and
// postsolve time by the solver's own clocks, which are wall time, so on a
// loaded machine they can exceed the processor time; the simplex iterations
// and the processor time per iteration beside CLP's).
// Usage: NetlibBench [--netlib | --miplib] [--price RULE] [--presolve LEVEL]
// [--seed SEED] [--log LEVEL] [--write FOLDER] [problem | file.mps[.gz] ...]
// (both sets, all of each folder, by default). Our solves run under the dual
// pricing rule of --price (VnlPrmIntSimDualPrice), the presolve level of
// --presolve (VnlPrmIntPresolve: 0 solves the problem as given; the levels
// with primal or dual reductions only tell which reductions cost iterations)
// and the seed of --seed (VnlPrmIntRandomSeed: iteration counts move from seed
// to seed through the perturbation and the ties of the pricing, so a
// difference on one problem means something only when it holds over seeds)
// instead of the defaults; --log shows the solver's log at that level
// (VnlPrmIntLogLevel and VnlPrmIntSimLogLevel). --write writes each problem as
// our presolve hands it to the simplex, FOLDER/NAME.mps.gz; a file named in
// place of a problem is solved as a set of its own, so that a presolved
// problem written this way and solved with --presolve 0 tells whether the
// simplex does worse on it after our presolve than on it as a plain input.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "NetlibModel.h"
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
};

// CLP's reading of the file: its final "Optimal objective" line; with or
// without its presolve.
Peer runClp(const std::string& path, bool presolve) {
    Peer peer;
    const std::string command = "clp '" + path + "'" + (presolve ? "" : " -presolve off") + " -dualsimplex 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return peer;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        double objective = 0, time = 0;
        long iterations = 0;
        if (std::sscanf(line, "Optimal objective %lf - %ld iterations time %lf", &objective, &iterations, &time) == 3) {
            peer = {true, iterations, time, objective};
        }
    }
    pclose(pipe);
    return peer;
}

// The loaded model copied into a facade, as a user of the facade states it.
void copyInto(MipModel& from, MipSolver& to) {
    int32_t m = 0, n = 0;
    from.GetNumRows(&m);
    from.GetNumColumns(&n);
    to.AddRows(m);
    to.AddColumns(n);
    std::vector<int32_t> keys(static_cast<size_t>(std::max(m, n)));
    std::vector<double> lower(keys.size()), upper(keys.size()), costs(static_cast<size_t>(n));
    from.GetRowBoundKeys(keys.data());
    from.GetRowLowerBounds(lower.data());
    from.GetRowUpperBounds(upper.data());
    to.SetRowBoundKeys(keys.data());
    to.SetRowLowerBounds(lower.data());
    to.SetRowUpperBounds(upper.data());
    from.GetColumnBoundKeys(keys.data());
    from.GetColumnLowerBounds(lower.data());
    from.GetColumnUpperBounds(upper.data());
    from.GetColumnCosts(costs.data());
    to.SetColumnBoundKeys(keys.data());
    to.SetColumnLowerBounds(lower.data());
    to.SetColumnUpperBounds(upper.data());
    to.SetObjective(costs.data());
    std::vector<int32_t> index(static_cast<size_t>(n));
    std::vector<double> value(static_cast<size_t>(n));
    for (int32_t i = 0; i < m; ++i) {
        int32_t count = 0;
        from.GetRow(i, &count, index.data(), value.data());
        for (int32_t e = 0; e < count; ++e) to.SetCoefficient(i, index[e], value[e]);
    }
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
    std::string write;
};

// A problem and its file.
struct Problem {
    std::string name;
    std::string path;
};

struct Row {
    std::string name;
    double time = 0;
    double presolveTime = 0;
    double simplexTime = 0;
    double postsolveTime = 0;
    long iterations = 0;
    Peer clp;
    Peer bare;
};

double ratioOf(double a, double b) { return b > 0 ? a / b : NAN; }

double perIteration(double t, long i) { return i > 0 ? 1e6 * t / static_cast<double>(i) : NAN; }

// One set of problems: a line per problem, the totals, the problems not
// within 1e-6 of CLP, the ratios, and for the five slowest of ours where the
// time went (presolve, iterations, time per iteration beside CLP's).
void runSet(const char* title, const std::vector<Problem>& problems, const Options& options) {
    std::printf("== %s", title);
    if (options.price >= 0) std::printf(", dual pricing rule %d", options.price);
    if (options.presolve >= 0) std::printf(", presolve level %d", options.presolve);
    if (options.seed > 0) std::printf(", seed %d", options.seed);
    std::printf("\n");
    std::printf("%-10s %7s %7s | %-7s %4s %8s %8s %19s | %-4s %8s %8s %19s | %8s %8s | %8s %6s %6s\n", "problem",
                "rows", "cols", "ours", "code", "iter", "time s", "objective", "clp", "iter", "time s", "objective",
                "np iter", "np s", "rel diff", "ratio", "np rat");
    std::fflush(stdout);
    double oursTotal = 0, clpTotal = 0, bareTotal = 0;
    long oursIterations = 0, clpIterations = 0, bareIterations = 0;
    int solved = 0, wrong = 0, overTwice = 0;
    std::vector<std::string> wrongNames;
    std::vector<Row> rows;
    for (const Problem& problem : problems) {
        const std::string& name = problem.name;
        if (name == "forplan") {
            std::printf("%-10s skipped: the reader refuses its names with blanks\n", name.c_str());
            continue;
        }
        tarvek::test::NetlibModel loaded;
        try {
            loaded = tarvek::test::LoadFile(problem.path);
        } catch (const std::exception& e) {
            std::printf("%-10s skipped: %s\n", name.c_str(), e.what());
            continue;
        }
        MipSolver solver;
        // Default parameters but for the options; the log stays off the
        // console unless asked for. The copy states every column continuous:
        // a MIPLIB model gives its LP relaxation.
        solver.GetHandle().model->GetEnv().SetConsoleOutput(options.log >= 0);
        copyInto(*loaded.model, solver);
        if (options.price >= 0) solver.SetPrmInt(VnlPrmIntSimDualPrice, options.price);
        if (options.presolve >= 0) solver.SetPrmInt(VnlPrmIntPresolve, options.presolve);
        if (options.seed > 0) solver.SetPrmInt(VnlPrmIntRandomSeed, options.seed);
        if (options.log >= 0) {
            solver.SetPrmInt(VnlPrmIntLogLevel, options.log);
            solver.SetPrmInt(VnlPrmIntSimLogLevel, options.log);
        }
        // The ".pre." marker asks the writer for the presolved problem; the
        // writer presolves the model, writes it and undoes the presolve.
        if (!options.write.empty())
            solver.WriteProblem((std::filesystem::path(options.write) / (name + ".pre.mps.gz")).string().c_str());
        int32_t m = 0, n = 0;
        loaded.model->GetNumRows(&m);
        loaded.model->GetNumColumns(&n);
        int32_t code = 0;
        const double start = cpuSeconds();
        try {
            solver.Optimize();
        } catch (const MipSolverException& e) {
            code = e.GetCode();
        }
        const double time = cpuSeconds() - start;
        const int32_t status = solver.GetSolutionStatus();
        const double objective = solver.GetPrimalObjective();
        MipModel& model = *solver.GetHandle().model;
        const long iterations = static_cast<long>(model.GetInfoInt().entries[VnlInfoIntSimIter].value);
        Peer clp = runClp(problem.path, true);
        const Peer bare = runClp(problem.path, false);
        if (name == "e226") clp.objective -= 7.113;
        const double diff = std::fabs(objective - clp.objective) / std::max(1.0, std::fabs(clp.objective));
        const bool right = code == 0 && status == VnlSolStatOpt && clp.optimal && diff <= 1e-6;
        std::printf("%-10s %7d %7d | %-7s %4d %8ld %8.3f %19.10g | %-4s %8ld %8.3f %19.10g | %8ld %8.3f | %8.2e %6.2f "
                    "%6.2f%s\n",
                    name.c_str(), m, n, statusName(status), code, iterations, time, objective,
                    clp.optimal ? "Opt" : "?", clp.iterations, clp.time, clp.objective, bare.iterations, bare.time,
                    diff, ratioOf(time, clp.time), ratioOf(time, bare.time), right ? "" : "  WRONG");
        std::fflush(stdout);
        oursTotal += time;
        clpTotal += clp.time;
        bareTotal += bare.time;
        oursIterations += iterations;
        clpIterations += clp.iterations;
        bareIterations += bare.iterations;
        // CLP reports to the hundredth of a second: below 0.05 s the ratio
        // says nothing.
        if (time > 0.05 && time > 2.0 * clp.time) ++overTwice;
        ++solved;
        if (!right) {
            ++wrong;
            wrongNames.push_back(name);
        }
        const auto& info = model.GetInfoDb().entries;
        rows.push_back({name, time, info[VnlInfoDbPreTime].value, info[VnlInfoDbSimTime].value,
                        info[VnlInfoDbPostTime].value, iterations, clp, bare});
    }
    std::printf("\n%s, %d problems: ours %.3f s, %ld iterations; CLP %.3f s, %ld iterations; CLP without presolve "
                "%.3f s, %ld iterations\n",
                title, solved, oursTotal, oursIterations, clpTotal, clpIterations, bareTotal, bareIterations);
    std::printf("ratios ours / CLP: time %.2f, iterations %.2f; ours / CLP without presolve: time %.2f, iterations "
                "%.2f\n",
                ratioOf(oursTotal, clpTotal), ratioOf(static_cast<double>(oursIterations), clpIterations),
                ratioOf(oursTotal, bareTotal), ratioOf(static_cast<double>(oursIterations), bareIterations));
    std::printf("problems over 2x CLP's time (ours above 0.05 s): %d\n", overTwice);
    std::printf("not Opt within 1e-6 of CLP: %d", wrong);
    for (const std::string& w : wrongNames) std::printf(" %s", w.c_str());
    std::printf("\n");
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
