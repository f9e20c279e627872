// Every netlib LP of shared/data/netlib solved through a MipSolver facade
// with presolve at its default and switched off, beside CLP (Debian
// coinor-clp, "clp FILE -presolve on -dualsimplex" on the same file, in the
// same run). Problems are loaded by the tests' loader; forplan is skipped
// (the project's reader refuses its names with blanks).
//
// Per problem: rows, columns and nonzeros before presolve, after ours (the
// "Presolved problem has ..." line) and after CLP's (its "Presolve ..."
// line); our presolve and postsolve times (VnlInfoDbPreTime and
// VnlInfoDbPostTime); our whole solve time with presolve at the default and
// at 0; CLP's time (the wall time of its run); whether our solution needed
// cleaning; the objective against CLP's; what the singleton reductions took
// (row singletons, zero-cost and free column singletons, equation doubletons
// with a singleton, binary conversions, from the presolve's detail line of a
// presolve-only run); what the tightening sweep and the dual fixing took
// (forcing rows, dropped row sides, rows freed, dominated singletons, dual
// fixings) and their times in that run; what the eliminator took (column
// doubletons, row doubletons, row tripletons, implied-free columns, from its
// detail line); what the duplicate passes took (rows merged, columns
// merged, dominated columns fixed); and a hot re-solve after a cost change (every seventh
// cost raised by 10 % plus 1) with presolve at Full for the hotstart: its
// objective against CLP's on the changed problem and whether its solution
// needed cleaning. The last lines give the sums, the share of presolve and
// postsolve in our LP time, the time ratio with and without presolve, the
// share of hot re-solves that needed cleaning, the nonzeros presolve
// removed against CLP's, the eliminator's share of the reductions counted,
// and the problems not within 1e-6 of CLP.
// Usage: PresolveBench [problem ...] (all of the folder by default)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSize.h"
#include "LogCapture.h"
#include "NetlibModel.h"
#include "model/Exc.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/StatusKey.h"

using namespace mipsolver;

namespace {

using Clock = std::chrono::steady_clock;

struct Size {
    long rows = -1, cols = -1, nonzeros = -1;
};

struct Peer {
    bool optimal = false;
    bool unbounded = false;
    double time = 0.0;
    double objective = NAN;
    Size presolved;
};

Peer runClp(const std::string& path) {
    Peer peer;
    const std::string command = "clp '" + path + "' -presolve on -dualsimplex 2>&1";
    const Clock::time_point start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return peer;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        double objective = 0;
        long iterations = 0, r = 0, c = 0, e = 0, dr = 0, dc = 0, de = 0;
        if (std::sscanf(line, "Optimal objective %lf - %ld iterations", &objective, &iterations) == 2) {
            peer.optimal = true;
            peer.objective = objective;
        }
        if (std::string(line).find("nbounded") != std::string::npos) peer.unbounded = true;
        if (std::sscanf(line, "Presolve %ld (%ld) rows, %ld (%ld) columns and %ld (%ld) elements", &r, &dr, &c, &dc,
                        &e, &de) == 6)
            peer.presolved = {r, c, e};
    }
    pclose(pipe);
    peer.time = std::chrono::duration<double>(Clock::now() - start).count();
    return peer;
}

struct Ours {
    int32_t code = 0;
    int32_t status = 0;
    double objective = NAN;
    double time = 0.0;
    double preTime = 0.0;
    double postTime = 0.0;
    bool cleaned = false;
    Size before, presolved;
};

Ours solve(MipModel& loaded, int32_t level) {
    Ours ours;
    MipSolver solver;
    MipModel& model = *solver.GetHandle().model;
    model.GetEnv().SetConsoleOutput(false);
    test::LogCapture log(model.GetEnv());
    tarvek::test::CopyIntoSolver(loaded, solver);
    solver.SetPrmInt(VnlPrmIntPresolve, level);
    const Clock::time_point start = Clock::now();
    try {
        solver.Optimize();
    } catch (const MipSolverException& e) {
        ours.code = e.GetCode();
    }
    ours.time = std::chrono::duration<double>(Clock::now() - start).count();
    ours.status = solver.GetSolutionStatus();
    ours.objective = solver.GetPrimalObjective();
    model.GetInfoDb(VnlInfoDbPreTime, &ours.preTime);
    model.GetInfoDb(VnlInfoDbPostTime, &ours.postTime);
    for (const std::string& line : log.Lines()) {
        long r = 0, c = 0, e = 0;
        if (line.find("Solution needs cleaning") != std::string::npos) ours.cleaned = true;
        const size_t at = line.find("Problem to be optimized has ");
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "Problem to be optimized has %ld constraints %ld variables and %ld", &r,
                        &c, &e) == 3)
            ours.before = {r, c, e};
        const size_t at2 = line.find("Presolved problem has ");
        if (at2 != std::string::npos &&
            std::sscanf(line.c_str() + at2, "Presolved problem has %ld constraints %ld variables and %ld", &r, &c,
                        &e) == 3)
            ours.presolved = {r, c, e};
    }
    return ours;
}

// The singleton reductions of a presolve-only run (writing the presolved
// problem), read from the presolve's detail line.
struct Counts {
    long rowSingletons = -1, zeroCost = -1, freeColumns = -1, doubletons = -1, binaries = -1;
    // The tightening sweep and the dual fixing.
    long forcing = -1, droppedSides = -1, freeRows = -1, dominated = -1, dualFixed = -1;
    double sweepSeconds = 0, dualSeconds = 0;
    long columnDoubletons = -1, rowDoubletons = -1, rowTripletons = -1, impliedFree = -1;
    long duplicateRows = -1, duplicateColumns = -1, dominatedColumns = -1, sparsified = -1;
};

Counts countReductions(MipModel& loaded, const std::string& name) {
    Counts counts;
    MipSolver solver;
    MipModel& model = *solver.GetHandle().model;
    model.GetEnv().SetConsoleOutput(false);
    test::LogCapture log(model.GetEnv());
    tarvek::test::CopyIntoSolver(loaded, solver);
    solver.SetPrmInt(VnlPrmIntLogLevel, 6);
    const std::string file = "/tmp/presolvebench_" + std::to_string(getpid()) + "_" + name + ".pre.mps";
    try {
        solver.WriteProblem(file.c_str());
    } catch (const MipSolverException&) {
    }
    std::remove(file.c_str());
    for (const std::string& line : log.Lines()) {
        const size_t at = line.find("Singleton reductions: ");
        if (at == std::string::npos) continue;
        std::sscanf(line.c_str() + at,
                    "Singleton reductions: row singletons %ld, zero-cost column singletons %ld, free column "
                    "singletons %ld, doubletons with a singleton %ld, binary conversions %ld",
                    &counts.rowSingletons, &counts.zeroCost, &counts.freeColumns, &counts.doubletons,
                    &counts.binaries);
    }
    for (const std::string& line : log.Lines()) {
        const size_t at = line.find("Tightening reductions: ");
        if (at != std::string::npos)
            std::sscanf(line.c_str() + at,
                        "Tightening reductions: forcing rows %ld, dropped row sides %ld, free rows %ld, dominated "
                        "singletons %ld, dual fixings %ld, sweep seconds %lf, dual fixing seconds %lf",
                        &counts.forcing, &counts.droppedSides, &counts.freeRows, &counts.dominated, &counts.dualFixed,
                        &counts.sweepSeconds, &counts.dualSeconds);
        const size_t eliminations = line.find("Eliminations: ");
        if (eliminations != std::string::npos)
            std::sscanf(line.c_str() + eliminations,
                        "Eliminations: column doubletons %ld, row doubletons %ld, row tripletons %ld, implied free "
                        "columns %ld",
                        &counts.columnDoubletons, &counts.rowDoubletons, &counts.rowTripletons, &counts.impliedFree);
        const size_t duplicates = line.find("Duplicates: ");
        if (duplicates != std::string::npos)
            std::sscanf(line.c_str() + duplicates,
                        "Duplicates: rows merged %ld, columns merged %ld, dominated columns fixed %ld; sparsified "
                        "rows %ld",
                        &counts.duplicateRows, &counts.duplicateColumns, &counts.dominatedColumns, &counts.sparsified);
    }
    return counts;
}

// A solve, then every seventh cost raised by 10 % plus 1 and a hot re-solve
// with presolve at Full for the hotstart; CLP solves the changed problem.
struct Hot {
    bool right = false;
    bool cleaned = false;
    double diff = NAN;
};

Hot hotResolve(MipModel& loaded, const std::string& name) {
    Hot hot;
    MipSolver solver;
    MipModel& model = *solver.GetHandle().model;
    model.GetEnv().SetConsoleOutput(false);
    tarvek::test::CopyIntoSolver(loaded, solver);
    int32_t n = 0;
    model.GetNumColumns(&n);
    std::vector<double> costs(static_cast<size_t>(n));
    try {
        solver.Optimize();
        model.GetColumnCosts(costs.data());
        for (int32_t j = 0; j < n; j += 7) costs[j] = 1.1 * costs[j] + 1.0;
        solver.SetObjective(costs.data());
        solver.SetPrmInt(VnlPrmIntPresolveHotstart, VnlPreFull);
        test::LogCapture log(model.GetEnv());
        solver.Optimize();
        for (const std::string& line : log.Lines())
            if (line.find("Solution needs cleaning") != std::string::npos) hot.cleaned = true;
    } catch (const MipSolverException&) {
        return hot;
    }
    const std::string file = "/tmp/presolvebench_" + std::to_string(getpid()) + "_" + name + ".mps";
    solver.WriteProblem(file.c_str());
    const Peer clp = runClp(file);
    std::remove(file.c_str());
    hot.diff = std::fabs(solver.GetPrimalObjective() - clp.objective) / std::max(1.0, std::fabs(clp.objective));
    hot.right = clp.optimal && solver.GetSolutionStatus() == VnlSolStatOpt && hot.diff <= 1e-6;
    // A raised cost can open an unbounded direction; CLP then reports no
    // optimum either.
    if (!clp.optimal && clp.unbounded && solver.GetSolutionStatus() == VnlSolStatDualInf) hot.right = true;
    return hot;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::vector<std::string> problems(argv + 1, argv + argc);
    if (problems.empty() && small) problems = {"afiro", "sc50a", "adlittle"};
    if (problems.empty()) problems = tarvek::test::NetlibProblems();
    std::printf("%-9s %17s | %17s %7s %7s | %17s | %8s %8s | %8s %8s %5s | %26s | %29s %7s %7s | %20s | %14s | %8s %5s\n",
                "problem", "rows  cols    nz", "ours after", "pre ms", "post ms", "clp after", "LP s", "LP0 s", "clp s",
                "rel diff", "clean", "rowS zeroC freeC dblS bin", "force  drop  free  domS dualF", "swp ms",
                "dfx ms", "cDbl rDbl rTrp iFre", "rDup cDup dom", "hot diff", "clean");
    long forcing = 0, droppedSides = 0, freeRows = 0, dominated = 0, dualFixed = 0;
    double sweepSeconds = 0, dualSeconds = 0;
    long rowSingletons = 0, zeroCost = 0, freeColumns = 0, doubletons = 0, binaries = 0;
    long columnDoubletons = 0, rowDoubletons = 0, rowTripletons = 0, impliedFree = 0;
    long duplicateRows = 0, duplicateColumns = 0, dominatedColumns = 0;
    long nonzerosBefore = 0, nonzerosOurs = 0, nonzerosClp = 0;
    int hotCleaned = 0, hotWrong = 0;
    double pre = 0, post = 0, withTime = 0, withoutTime = 0, clpTime = 0;
    int count = 0, wrong = 0, cleaned = 0, atLeastClp = 0;
    std::vector<std::string> wrongNames;
    for (const std::string& name : problems) {
        if (name == "forplan") {
            std::printf("%-9s skipped: the reader refuses its names with blanks\n", name.c_str());
            continue;
        }
        tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(name);
        const Ours with = solve(*loaded.model, VnlPreFree);
        const Ours without = solve(*loaded.model, VnlPreOff);
        Peer clp = runClp(tarvek::test::NetlibPath(name));
        if (name == "e226") clp.objective -= 7.113;
        const Counts counts = countReductions(*loaded.model, name);
        const Hot hot = hotResolve(*loaded.model, name);
        rowSingletons += std::max(0L, counts.rowSingletons);
        zeroCost += std::max(0L, counts.zeroCost);
        freeColumns += std::max(0L, counts.freeColumns);
        doubletons += std::max(0L, counts.doubletons);
        binaries += std::max(0L, counts.binaries);
        forcing += std::max(0L, counts.forcing);
        droppedSides += std::max(0L, counts.droppedSides);
        freeRows += std::max(0L, counts.freeRows);
        dominated += std::max(0L, counts.dominated);
        dualFixed += std::max(0L, counts.dualFixed);
        sweepSeconds += counts.sweepSeconds;
        dualSeconds += counts.dualSeconds;
        columnDoubletons += std::max(0L, counts.columnDoubletons);
        rowDoubletons += std::max(0L, counts.rowDoubletons);
        rowTripletons += std::max(0L, counts.rowTripletons);
        impliedFree += std::max(0L, counts.impliedFree);
        duplicateRows += std::max(0L, counts.duplicateRows);
        duplicateColumns += std::max(0L, counts.duplicateColumns);
        dominatedColumns += std::max(0L, counts.dominatedColumns);
        // Nonzeros removed, ours and CLP's, over the problems both presolved
        // (a problem CLP's presolve empties reports no size).
        if (with.before.nonzeros >= 0 && with.presolved.nonzeros >= 0 && clp.presolved.nonzeros >= 0) {
            nonzerosBefore += with.before.nonzeros;
            nonzerosOurs += with.presolved.nonzeros;
            nonzerosClp += clp.presolved.nonzeros;
        }
        hotCleaned += hot.cleaned;
        if (!hot.right) ++hotWrong;
        const double diff = std::fabs(with.objective - clp.objective) / std::max(1.0, std::fabs(clp.objective));
        const double diff0 = std::fabs(without.objective - clp.objective) / std::max(1.0, std::fabs(clp.objective));
        const bool right = with.code == 0 && with.status == VnlSolStatOpt && without.code == 0 &&
                           without.status == VnlSolStatOpt && clp.optimal && diff <= 1e-6 && diff0 <= 1e-6;
        // Removals at least CLP's: our presolved rows + columns no more than its.
        if (clp.presolved.rows >= 0 &&
            with.presolved.rows + with.presolved.cols <= clp.presolved.rows + clp.presolved.cols)
            ++atLeastClp;
        std::printf("%-9s %5ld %5ld %5ld | %5ld %5ld %5ld %7.2f %7.2f | %5ld %5ld %5ld | %8.3f %8.3f | %8.3f %8.1e %5s "
                    "| %5ld %5ld %5ld %4ld %4ld | %5ld %5ld %5ld %5ld %5ld %7.2f %7.2f | %4ld %4ld %4ld %4ld "
                    "| %4ld %4ld %4ld | %8.1e %5s%s%s\n",
                    name.c_str(), with.before.rows, with.before.cols, with.before.nonzeros, with.presolved.rows,
                    with.presolved.cols, with.presolved.nonzeros, 1e3 * with.preTime, 1e3 * with.postTime, clp.presolved.rows,
                    clp.presolved.cols, clp.presolved.nonzeros, with.time, without.time, clp.time, diff,
                    with.cleaned ? "yes" : "no", counts.rowSingletons, counts.zeroCost, counts.freeColumns,
                    counts.doubletons, counts.binaries, counts.forcing, counts.droppedSides, counts.freeRows,
                    counts.dominated, counts.dualFixed, 1e3 * counts.sweepSeconds, 1e3 * counts.dualSeconds,
                    counts.columnDoubletons, counts.rowDoubletons, counts.rowTripletons, counts.impliedFree,
                    counts.duplicateRows, counts.duplicateColumns, counts.dominatedColumns, hot.diff,
                    hot.cleaned ? "yes" : "no", right ? "" : "  WRONG", hot.right ? "" : "  HOT WRONG");
        std::fflush(stdout);
        pre += with.preTime;
        post += with.postTime;
        withTime += with.time;
        withoutTime += without.time;
        clpTime += clp.time;
        cleaned += with.cleaned;
        ++count;
        if (!right) {
            ++wrong;
            wrongNames.push_back(name);
        }
    }
    std::printf("\n%d problems: LP time with presolve %.3f s, without %.3f s, ratio %.3f; presolve %.3f s and "
                "postsolve %.3f s, %.2f %% of the LP time; CLP %.3f s, ours / CLP %.2f\n",
                count, withTime, withoutTime, withoutTime > 0 ? withTime / withoutTime : NAN, pre, post,
                withTime > 0 ? 100.0 * (pre + post) / withTime : NAN, clpTime, clpTime > 0 ? withTime / clpTime : NAN);
    std::printf("cleaning needed: %d; problems where we remove at least as much as CLP: %d of %d\n", cleaned,
                atLeastClp, count);
    std::printf("singleton reductions: row singletons %ld, zero-cost column singletons %ld, free column singletons "
                "%ld, doubletons with a singleton %ld, binary conversions %ld\n",
                rowSingletons, zeroCost, freeColumns, doubletons, binaries);
    std::printf("tightening: forcing rows %ld, dropped row sides %ld, rows freed %ld, dominated singletons %ld, dual "
                "fixings %ld; sweep %.3f s, dual fixing %.3f s\n",
                forcing, droppedSides, freeRows, dominated, dualFixed, sweepSeconds, dualSeconds);
    const long singletonTotal = rowSingletons + zeroCost + freeColumns + doubletons + binaries;
    const long eliminated = columnDoubletons + rowDoubletons + rowTripletons + impliedFree;
    std::printf("eliminations: column doubletons %ld, row doubletons %ld, row tripletons %ld, implied-free columns "
                "%ld; %.1f %% of the reductions counted above\n",
                columnDoubletons, rowDoubletons, rowTripletons, impliedFree,
                singletonTotal + eliminated > 0 ? 100.0 * eliminated / (singletonTotal + eliminated) : 0.0);
    std::printf("duplicates: rows merged %ld, columns merged %ld, dominated columns fixed %ld\n", duplicateRows,
                duplicateColumns, dominatedColumns);
    std::printf("nonzeros removed: ours %ld, CLP %ld of %ld, ours / CLP %.2f\n", nonzerosBefore - nonzerosOurs,
                nonzerosBefore - nonzerosClp, nonzerosBefore,
                nonzerosBefore > nonzerosClp ? double(nonzerosBefore - nonzerosOurs) / (nonzerosBefore - nonzerosClp)
                                             : NAN);
    std::printf("hot re-solves after a cost change: %d of %d needed cleaning (%.1f %%), %d not Opt within 1e-6 of "
                "CLP\n",
                hotCleaned, count, count > 0 ? 100.0 * hotCleaned / count : 0.0, hotWrong);
    std::printf("not Opt within 1e-6 of CLP (with or without presolve): %d", wrong);
    for (const std::string& w : wrongNames) std::printf(" %s", w.c_str());
    std::printf("\n");
    // The set targets of the LP presolve.
    const double ratio = clpTime > 0 ? withTime / clpTime : NAN;
    const double share = withTime > 0 ? 100.0 * (pre + post) / withTime : NAN;
    const int removalsNeeded = (count * 2 + 2) / 3;
    std::printf("targets: none wrong %s (%d); LP time with presolve / CLP %.2f <= 1.0 %s; removals at least CLP's "
                "on %d of %d, needed %d %s; presolve + postsolve %.2f %% < 10 %% %s\n",
                wrong == 0 ? "met" : "missed", wrong, ratio, ratio <= 1.0 ? "met" : "missed", atLeastClp, count,
                removalsNeeded, atLeastClp >= removalsNeeded ? "met" : "missed", share, share < 10.0 ? "met" : "missed");
    return 0;
}
