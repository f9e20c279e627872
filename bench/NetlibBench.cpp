// Every netlib LP of shared/data/netlib solved through a MipSolver facade
// with default parameters, beside CLP (Debian coinor-clp, "clp FILE
// -dualsimplex" on the same file, in the same run). Problems are loaded by the
// tests' loader and copied into the facade; forplan is skipped (the
// project's reader refuses its names with blanks).
//
// Per problem: rows and columns; then for us and for CLP the status, the
// simplex iterations (ours: VnlInfoIntSimIter), the time (ours measured
// around Optimize, CLP's read from its "Optimal objective ... iterations time
// ..." line) and the objective; then the relative objective difference
// |ours - CLP| / max(1, |CLP|). For e226 CLP's objective is taken less 7.113:
// CLP turns the objective row's right-hand side into a constant, which the
// project's reader ignores. The last lines give the totals, the problems not
// within 1e-6 of CLP and the time ratio ours / CLP.
// Usage: NetlibBench [problem ...] (all of the folder by default)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

using Clock = std::chrono::steady_clock;

struct Peer {
    bool optimal = false;
    long iterations = -1;
    double time = 0.0;
    double objective = NAN;
};

// CLP's reading of the file: its final "Optimal objective" line.
Peer runClp(const std::string& path) {
    Peer peer;
    const std::string command = "clp '" + path + "' -dualsimplex 2>&1";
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

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::vector<std::string> problems(argv + 1, argv + argc);
    if (problems.empty() && small) problems = {"afiro", "sc50a", "adlittle"};
    if (problems.empty()) problems = tarvek::test::NetlibProblems();
    std::printf("%-10s %7s %7s | %-8s %4s %8s %9s %20s | %-4s %8s %9s %20s | %9s\n", "problem", "rows", "cols", "ours",
                "code", "iter", "time s", "objective", "clp", "iter", "time s", "objective", "rel diff");
    double oursTotal = 0, clpTotal = 0;
    long oursIterations = 0, clpIterations = 0;
    int solved = 0, wrong = 0;
    std::vector<std::string> wrongNames;
    for (const std::string& name : problems) {
        if (name == "forplan") {
            std::printf("%-10s skipped: the reader refuses its names with blanks\n", name.c_str());
            continue;
        }
        tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(name);
        MipSolver solver;
        // Default parameters; only the log stays off the console.
        solver.GetHandle().model->GetEnv().SetConsoleOutput(false);
        copyInto(*loaded.model, solver);
        int32_t m = 0, n = 0;
        loaded.model->GetNumRows(&m);
        loaded.model->GetNumColumns(&n);
        int32_t code = 0;
        const Clock::time_point start = Clock::now();
        try {
            solver.Optimize();
        } catch (const MipSolverException& e) {
            code = e.GetCode();
        }
        const double time = std::chrono::duration<double>(Clock::now() - start).count();
        const int32_t status = solver.GetSolutionStatus();
        const double objective = solver.GetPrimalObjective();
        const long iterations =
            static_cast<long>(solver.GetHandle().model->GetInfoInt().entries[VnlInfoIntSimIter].value);
        Peer clp = runClp(tarvek::test::NetlibPath(name));
        if (name == "e226") clp.objective -= 7.113;
        const double diff = std::fabs(objective - clp.objective) / std::max(1.0, std::fabs(clp.objective));
        const bool right = code == 0 && status == VnlSolStatOpt && clp.optimal && diff <= 1e-6;
        std::printf("%-10s %7d %7d | %-8s %4d %8ld %9.3f %20.10g | %-4s %8ld %9.3f %20.10g | %9.2e%s\n", name.c_str(),
                    m, n, statusName(status), code, iterations, time, objective, clp.optimal ? "Opt" : "?",
                    clp.iterations, clp.time, clp.objective, diff, right ? "" : "  WRONG");
        std::fflush(stdout);
        oursTotal += time;
        clpTotal += clp.time;
        oursIterations += iterations;
        clpIterations += clp.iterations;
        ++solved;
        if (!right) {
            ++wrong;
            wrongNames.push_back(name);
        }
    }
    std::printf("\n%d problems: ours %.3f s, %ld iterations; CLP %.3f s, %ld iterations; time ratio ours / CLP %.2f\n",
                solved, oursTotal, oursIterations, clpTotal, clpIterations, clpTotal > 0 ? oursTotal / clpTotal : NAN);
    std::printf("not Opt within 1e-6 of CLP: %d", wrong);
    for (const std::string& w : wrongNames) std::printf(" %s", w.c_str());
    std::printf("\n");
    return 0;
}
