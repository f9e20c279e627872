// MIP solve by branch and bound: the MIPLIB 3 models that plain branch and
// bound closes, solved through MipModel (presolve, branch and bound over one
// tree worker, most fractional branching, no cuts, no heuristics), with CBC
// beside it in the same run ("cbc FILE -cuts off -heuristics off -timeMode
// elapsed -sec 60 -solve -quit").
//
// Models: p0033, p0201, p0282, mod008, misc03, stein27, enigma, lseu,
// fixnet6, khb05250, egout, flugpl and rgn (--small: p0033, flugpl and egout).
// Each of our runs has a limit of 60 seconds and 10^6 nodes (--small: 20,000
// nodes) and proves optimality (no gap tolerance). Printed per model: status,
// objective, nodes, seconds and nodes per second, ours and CBC's, whether the
// objectives agree, and our driver overhead: the time of node installation,
// node selection and worker updates (activity times 3, 7 and 13) over the
// branch-and-cut run time. Targets: no wrong answer; summed nodes per second
// at least 0.5x CBC's; overhead below 10 %.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "MiplibMip.h"

using namespace mipsolver;
using namespace mipsolver::test;

namespace {

const char* statusName(int32_t status) {
    switch (status) {
        case VnlSolStatOpt:
            return "optimal";
        case VnlSolStatIntFeas:
            return "feasible";
        case VnlSolStatIntInf:
            return "infeasible";
        default:
            return "unknown";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    if (MiplibMipFolder().empty()) {
        std::printf("MipBench: no MIPLIB 3 folder\n");
        return 0;
    }
    std::vector<std::string> models = {"p0033",  "p0201",   "p0282",    "mod008", "misc03", "stein27", "enigma",
                                       "lseu",   "fixnet6", "khb05250", "egout",  "flugpl", "rgn"};
    if (small) models = {"p0033", "flugpl", "egout"};
    std::printf("%-9s | %-9s %14s %8s %8s %9s | %-9s %14s %8s %7s %9s | %5s %8s\n", "model", "status", "objective",
                "nodes", "seconds", "nodes/s", "cbc", "objective", "nodes", "seconds", "nodes/s", "agree",
                "overhead");
    double ourNodes = 0, ourSeconds = 0, cbcNodes = 0, cbcSeconds = 0;
    int wrong = 0;
    for (const std::string& name : models) {
        MipProblem p;
        if (!ReadMiplibMip(name, p)) {
            std::printf("%-9s | cannot read\n", name.c_str());
            continue;
        }
        MipSettings s;
        s.ints = {{VnlPrmIntMipMaxNodes, small ? 20000 : 1000000}, {VnlPrmIntMipDoTiming, 1}};
        s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}, {VnlPrmDbMipTimeLimit, 60.0}};
        const MipOutcome o = SolveMip(p, s);
        const double seconds = o.Info(VnlInfoDbMipTime);
        const double runSeconds = o.Info(VnlInfoDbMipBranchCutTime);
        const double overhead = o.Info(VnlInfoDbMipTreeMoveTime) + o.Info(VnlInfoDbMipSelectNodeTime) +
                                o.Info(VnlInfoDbMipUpdateWorkerTime);
        const CbcResult cbc =
            RunCbc(MiplibMipPath(name), "-cuts off -heuristics off -timeMode elapsed -sec 60");
        const bool agree = o.status == VnlSolStatOpt && cbc.optimal &&
                           std::fabs(o.objective - cbc.objective) <= 1e-6 * (1.0 + std::fabs(cbc.objective));
        // A wrong answer: a proof of optimality at another objective.
        if (o.status == VnlSolStatOpt && cbc.optimal && !agree) ++wrong;
        const double nodes = static_cast<double>(o.nodes);
        std::printf("%-9s | %-9s %14.6g %8lld %8.2f %9.0f | %-9s %14.6g %8lld %7.2f %9.0f | %5s %7.1f%%\n",
                    name.c_str(), statusName(o.status), o.objective, static_cast<long long>(o.nodes), seconds,
                    seconds > 0 ? nodes / seconds : 0.0, cbc.optimal ? "optimal" : "open", cbc.objective,
                    static_cast<long long>(cbc.nodes), cbc.seconds,
                    cbc.seconds > 0 ? static_cast<double>(cbc.nodes) / cbc.seconds : 0.0, agree ? "yes" : "no",
                    runSeconds > 0 ? 100.0 * overhead / runSeconds : 0.0);
        std::printf("%-9s   overhead parts: install %.3f s, selection %.3f s, worker updates %.3f s of %.3f s\n", "",
                    o.Info(VnlInfoDbMipTreeMoveTime), o.Info(VnlInfoDbMipSelectNodeTime),
                    o.Info(VnlInfoDbMipUpdateWorkerTime), runSeconds);
        std::fflush(stdout);
        ourNodes += nodes;
        ourSeconds += seconds;
        if (cbc.nodes > 0) {
            cbcNodes += static_cast<double>(cbc.nodes);
            cbcSeconds += cbc.seconds;
        }
    }
    const double ours = ourSeconds > 0 ? ourNodes / ourSeconds : 0.0;
    const double theirs = cbcSeconds > 0 ? cbcNodes / cbcSeconds : 0.0;
    std::printf("summed nodes per second: ours %.0f, CBC %.0f, ratio %.2f (target at least 0.5); wrong answers %d\n",
                ours, theirs, theirs > 0 ? ours / theirs : 0.0, wrong);
    return wrong == 0 ? 0 : 1;
}
