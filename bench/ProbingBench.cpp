// Probing in branch and cut on MIPLIB 3 models: the MIP solve with its
// default settings (probing at the root and below it) against the same with
// both probing switches off, on p0033, p0201, p0282, mod008, misc03, stein27,
// enigma, lseu, fixnet6, khb05250, egout, flugpl, rgn, bell5, vpm2 and p0548
// (--small: p0033, flugpl and egout; a model named on the command line: that
// one alone). Each run has a limit of 60 seconds and 10^6 nodes (--small:
// 20,000 nodes) and proves optimality (no gap tolerance); CBC's default run
// gives the optimum each must reach. Printed per model: status, nodes and
// seconds with probing and without, and whether both optima agree with
// CBC's; then the summed nodes and seconds of the models both settings
// close, and their ratios. Target: no wrong answer.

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

const std::vector<std::string> kModels = {"p0033",   "p0201",    "p0282", "mod008", "misc03", "stein27",
                                         "enigma",  "lseu",     "fixnet6", "khb05250", "egout", "flugpl",
                                         "rgn",     "bell5",    "vpm2",  "p0548"};

MipSettings settingsFor(bool small, int32_t probing) {
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, small ? 20000 : 1000000},
              {VnlPrmIntMipPresolveRootProbing, probing},
              {VnlPrmIntMipLocalNodeProbing, probing}};
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}, {VnlPrmDbMipTimeLimit, 60.0}};
    return s;
}

bool agrees(const MipOutcome& o, const CbcResult& cbc) {
    return o.status == VnlSolStatOpt && cbc.optimal &&
           std::fabs(o.objective - cbc.objective) <= 1e-6 * (1.0 + std::fabs(cbc.objective));
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    if (MiplibMipFolder().empty()) {
        std::printf("ProbingBench: no MIPLIB 3 folder\n");
        return 0;
    }
    std::vector<std::string> models = small ? std::vector<std::string>{"p0033", "flugpl", "egout"} : kModels;
    if (argc > 1) models = {argv[1]};
    std::printf("ProbingBench: default branch and cut with probing, and without; CBC's optimum as reference\n");
    std::printf("%-9s | %-9s %8s %8s | %-9s %8s %8s | %s\n", "model", "probing", "nodes", "seconds", "without",
                "nodes", "seconds", "agree");
    double nodesOn = 0, nodesOff = 0, secondsOn = 0, secondsOff = 0;
    int wrong = 0, open = 0;
    for (const std::string& name : models) {
        MipProblem p;
        if (!ReadMiplibMip(name, p)) {
            std::printf("%-9s | cannot read\n", name.c_str());
            continue;
        }
        const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 120");
        const MipOutcome on = SolveMip(p, settingsFor(small, 1));
        const MipOutcome off = SolveMip(p, settingsFor(small, 0));
        for (const MipOutcome* o : {&on, &off}) {
            const bool wrongOptimum = o->status == VnlSolStatOpt && cbc.optimal && !agrees(*o, cbc);
            if (wrongOptimum || (o->status == VnlSolStatIntInf && cbc.optimal)) ++wrong;
        }
        const double tOn = on.Info(VnlInfoDbMipTime), tOff = off.Info(VnlInfoDbMipTime);
        std::printf("%-9s | %-9s %8lld %8.2f | %-9s %8lld %8.2f | %s\n", name.c_str(), statusName(on.status),
                    static_cast<long long>(on.nodes), tOn, statusName(off.status),
                    static_cast<long long>(off.nodes), tOff,
                    !cbc.optimal ? "no CBC optimum" : (agrees(on, cbc) && agrees(off, cbc) ? "yes" : "no"));
        std::fflush(stdout);
        if (on.status == VnlSolStatOpt && off.status == VnlSolStatOpt) {
            nodesOn += static_cast<double>(on.nodes);
            nodesOff += static_cast<double>(off.nodes);
            secondsOn += tOn;
            secondsOff += tOff;
        } else {
            ++open;
        }
    }
    std::printf("models both closed: nodes %.0f with probing, %.0f without (ratio %.2f); seconds %.2f with, %.2f "
                "without (ratio %.2f); %d not closed by both; wrong answers %d (target 0)\n",
                nodesOn, nodesOff, nodesOff > 0 ? nodesOn / nodesOff : 0.0, secondsOn, secondsOff,
                secondsOff > 0 ? secondsOn / secondsOff : 0.0, open, wrong);
    return wrong == 0 ? 0 : 1;
}
