// What the MIP solver proves from a MIPLIB 3 file against what a solve with
// "global" proves from the same model: each file (24 models of the MIPLIB 3
// folder; --small: p0033 and p0548 under 5 s; named models: those alone)
// solved once by the MIP solver alone (`MipModel::Optimize` on the file read
// by GLPK's library, default settings, one thread) and once through the flat
// interface (the file loaded as a model, "global" on, the default two search
// threads beside the LP/MIP task, which solves the linear relaxation built
// from the loaded model), each under --seconds S (default 60) in a process
// of its own. Printed per model: the status, objective and wall seconds of
// both and the time of "global" over the MIP's; then the count the MIP
// proves, the count of those "global" proves at the same objective, and the
// shifted geometric means of the seconds (shift 1 s) over those.
// Targets: "global" proves every model the MIP alone proves, at its
// objective, within 3x its time on each (times below 1 s count as 1 s).
//
// Usage: GlobalBench [--small] [--seconds S] [model ...]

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

#include "BenchSize.h"
#include "MiplibMip.h"
#include "api/qzapi.h"

using namespace mipsolver;
using namespace mipsolver::test;
using namespace tarvek;

namespace {

struct Outcome {
    bool ran = false;
    bool optimal = false;
    bool feasible = false;
    double objective = 0.0;
    double seconds = 0.0;
};

// Runs work() in a child process, so that neither run shares the other's
// memory manager or threads.
template <class Work>
Outcome inChild(const Work& work) {
    std::fflush(stdout);
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Outcome r = work();
        if (write(channel[1], &r, sizeof r) != sizeof r) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    Outcome r;
    if (read(channel[0], &r, sizeof r) != sizeof r) r = Outcome{};
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return r;
}

Outcome mipAlone(const std::string& name, double seconds) {
    Outcome r;
    MipProblem p;
    if (!ReadMiplibMip(name, p)) return r;
    MipSettings s;
    s.ints = {{VnlPrmIntNumThreads, 1}};
    s.dbls = {{VnlPrmDbMipTimeLimit, seconds}};
    const auto start = std::chrono::steady_clock::now();
    const MipOutcome o = SolveMip(p, s);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ran = true;
    r.optimal = o.status == VnlSolStatOpt;
    r.feasible = o.InfoInt(VnlInfoIntMipNumSol) > 0;
    r.objective = o.objective;
    return r;
}

Outcome withGlobal(const std::string& name, double seconds) {
    Outcome r;
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, MiplibMipPath(name).c_str());
    qz_set_advanced_param(s, "global", 1);
    const int phase = qz_add_phase(s);
    qz_phase_set_time_limit(s, phase, static_cast<int>(std::ceil(seconds)));
    const auto start = std::chrono::steady_clock::now();
    qz_solve(s);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const QzSolutionStatus status = qz_get_solution_status(s);
    r.ran = true;
    r.optimal = status == QZ_STATUS_OPTIMAL;
    r.feasible = status >= QZ_STATUS_FEASIBLE;
    r.objective = qz_expr_get_double_value(s, qz_get_objective(s, 0));
    qz_delete_solver(s);
    return r;
}

const char* statusName(const Outcome& o) {
    if (!o.ran) return "not run";
    return o.optimal ? "optimal" : o.feasible ? "feasible" : "none";
}

double shiftedGeometricMean(const std::vector<double>& seconds, double shift) {
    if (seconds.empty()) return 0.0;
    double logSum = 0.0;
    for (double t : seconds) logSum += std::log(t + shift);
    return std::exp(logSum / static_cast<double>(seconds.size())) - shift;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    if (MiplibMipFolder().empty()) {
        std::printf("GlobalBench: no MIPLIB 3 folder\n");
        return 0;
    }
    double seconds = small ? 5.0 : 60.0;
    std::vector<std::string> models;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--seconds") == 0 && k + 1 < argc)
            seconds = std::max(1.0, std::atof(argv[++k]));
        else
            models.push_back(argv[k]);
    }
    if (models.empty() && small) models = {"p0033", "p0548"};
    if (models.empty()) {
        for (const auto& e : std::filesystem::directory_iterator(MiplibMipFolder())) {
            const std::string file = e.path().filename().string();
            const std::string suffix = ".mps.gz";
            if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
                models.push_back(file.substr(0, file.size() - suffix.size()));
        }
        std::sort(models.begin(), models.end());
    }
    std::printf("GlobalBench: the MIP alone (one thread) and \"global\" (two search threads and the LP/MIP task), "
                "%.0f s each\n",
                seconds);
    std::printf("%-9s | %-8s %14s %8s | %-8s %14s %8s | %7s\n", "model", "mip", "objective", "seconds", "global",
                "objective", "seconds", "ratio");
    int proved = 0, alsoProved = 0, within = 0;
    std::vector<double> mipTimes, globalTimes;
    for (const std::string& name : models) {
        const Outcome m = inChild([&] { return mipAlone(name, seconds); });
        const Outcome g = inChild([&] { return withGlobal(name, seconds); });
        const double ratio = std::max(g.seconds, 1.0) / std::max(m.seconds, 1.0);
        std::printf("%-9s | %-8s %14.8g %8.2f | %-8s %14.8g %8.2f | %7.2f\n", name.c_str(), statusName(m),
                    m.objective, m.seconds, statusName(g), g.objective, g.seconds, ratio);
        std::fflush(stdout);
        if (!m.optimal) continue;
        ++proved;
        const bool same = std::fabs(g.objective - m.objective) <= 1e-6 * (1.0 + std::fabs(m.objective));
        if (g.optimal && same) {
            ++alsoProved;
            if (ratio <= 3.0) ++within;
            mipTimes.push_back(m.seconds);
            globalTimes.push_back(g.seconds);
        }
    }
    const double a = shiftedGeometricMean(mipTimes, 1.0), b = shiftedGeometricMean(globalTimes, 1.0);
    std::printf("the MIP alone proves %d of %zu; \"global\" proves %d of them at the same objective, %d within 3x "
                "(target: all); shifted geometric mean of the seconds over those: mip %.2f, global %.2f, ratio %.2f\n",
                proved, models.size(), alsoProved, within, a, b, a > 0 ? b / a : 0.0);
    return 0;
}
