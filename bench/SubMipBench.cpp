// The sub-MIP heuristics (RINS and RENS) in whole MIP solves on MIPLIB 3:
// p0033, p0201, p0282, p0548, mod008, misc03, stein27, enigma, bell5, vpm2,
// lseu, fixnet6, khb05250, 10teams, egout, flugpl, gt2 and rgn (--small:
// p0033, flugpl and egout; --hard: air04, mas76, qiu, pk1, fiber and
// dcmulti; a model named on the command line: that one alone).
//
// Per model, with the default parameters and one thread, 60 seconds each:
// our run with the sub-MIPs (status, objective, best bound, gap, nodes,
// seconds, the RENS and RINS sub-MIPs started and how many of their
// solutions they offered), the same run with RINS and RENS off (nodes,
// seconds), and CBC in the same run ("cbc FILE -timeMode elapsed -sec 60
// -solve -quit": status, objective, nodes, seconds). Then the time totals
// over the models both closed and their ratio to CBC's. Targets: every
// model closed at CBC's optimum; our total within 2x CBC's.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "MiplibMip.h"

using namespace mipsolver;
using namespace mipsolver::test;

namespace {

const std::vector<std::string> kModels = {"p0033", "p0201",  "p0282",   "p0548",    "mod008",  "misc03",
                                         "stein27", "enigma", "bell5",  "vpm2",     "lseu",    "fixnet6",
                                         "khb05250", "10teams", "egout", "flugpl",  "gt2",     "rgn"};
const std::vector<std::string> kHard = {"air04", "mas76", "qiu", "pk1", "fiber", "dcmulti"};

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

int32_t countOf(const std::string& log, const std::string& text) {
    int32_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// The solutions the sub-MIPs reported, from their "- heuristic found N
// solutions(s)." lines.
int64_t solutionsReported(const std::string& log) {
    int64_t total = 0;
    const std::string key = "- heuristic found ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        total += std::atoll(log.c_str() + at + key.size());
    return total;
}

MipSettings settingsFor(double seconds, bool subMips) {
    MipSettings s;
    s.ints = {{VnlPrmIntLogLevel, 10}, {VnlPrmIntMipLogLevel, 9}};
    if (!subMips)
        for (const int32_t k : {VnlPrmIntMipRootHeuristicRins, VnlPrmIntMipLocalNodeHeuristicRins,
                                VnlPrmIntMipRootHeuristicRens, VnlPrmIntMipLocalNodeHeuristicRens})
            s.ints.emplace_back(k, 0);
    s.dbls = {{VnlPrmDbMipTimeLimit, seconds}};
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::vector<std::string> models = small ? std::vector<std::string>{"p0033", "flugpl", "egout"} : kModels;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--hard") == 0)
            models = kHard;
        else if (argv[k][0] != '-')
            models = {argv[k]};
    }
    const double seconds = small ? 20.0 : 60.0;
    std::printf("SubMipBench: defaults (RINS and RENS on) | RINS and RENS off | CBC, %.0f s per run\n", seconds);
    std::printf("%-9s | %-8s %14s %14s %8s %8s %7s %5s %5s %6s | %8s %7s | %-8s %14s %8s %7s\n", "model", "status",
                "objective", "bound", "gap %", "nodes", "sec", "rens", "rins", "sols", "nodes", "sec", "cbc",
                "objective", "nodes", "sec");
    double ours = 0.0, theirs = 0.0, without = 0.0;
    int32_t closed = 0, wrong = 0, open = 0;
    for (const std::string& name : models) {
        MipProblem p;
        if (!ReadMiplibMip(name, p)) {
            std::printf("%-9s | cannot read\n", name.c_str());
            continue;
        }
        const MipOutcome o = SolveMip(p, settingsFor(seconds, true));
        const MipOutcome off = SolveMip(p, settingsFor(seconds, false));
        const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec " + std::to_string(int(seconds)));
        const double t = o.Info(VnlInfoDbMipTime);
        const double tOff = off.Info(VnlInfoDbMipTime);
        const double bound = o.Info(VnlInfoDbMipBoundLP);
        const double gap = o.Info(VnlInfoDbMipGapRel);
        const bool agree = o.status == VnlSolStatOpt && cbc.optimal &&
                           std::fabs(o.objective - cbc.objective) <= 1e-6 * (1.0 + std::fabs(cbc.objective));
        if (o.status == VnlSolStatOpt && cbc.optimal && !agree) ++wrong;
        std::printf("%-9s | %-8s %14.6f %14.6f %8.3g %8lld %7.2f %5d %5d %6lld | %8lld %7.2f | %-8s %14.6f %8lld %7.2f%s\n",
                    name.c_str(), statusName(o.status), o.objective, bound, gap, static_cast<long long>(o.nodes), t,
                    countOf(o.log, "Starting sub-mip root rounding heuristic"),
                    countOf(o.log, "Starting sub-mip root improvement heuristic") +
                        countOf(o.log, "Starting sub-mip node improvement heuristic"),
                    static_cast<long long>(solutionsReported(o.log)), static_cast<long long>(off.nodes), tOff,
                    cbc.optimal ? "optimal" : "stopped", cbc.objective, static_cast<long long>(cbc.nodes),
                    cbc.seconds, agree ? "" : o.status == VnlSolStatOpt ? "  WRONG" : "");
        for (const MipOutcome* r : {&o, &off})
            if (r->code != 0) std::printf("%-9s   %s ended with code %d\n", "", r == &o ? "defaults" : "sub-MIPs off", r->code);
        std::fflush(stdout);
        if (agree) {
            ++closed;
            ours += t;
            without += tOff;
            theirs += cbc.seconds;
        } else {
            ++open;
        }
    }
    std::printf("totals over the %d models closed at CBC's optimum: ours %.2f s, sub-MIPs off %.2f s, CBC %.2f s, "
                "ratio ours/CBC %.2f\n",
                closed, ours, without, theirs, theirs > 0 ? ours / theirs : 0.0);
    std::printf("targets (every model at CBC's optimum; our total within 2x CBC's): %s, %s; wrong answers %d\n",
                open == 0 ? "met" : "not met", theirs > 0 && ours <= 2.0 * theirs ? "met" : "not met", wrong);
    return wrong == 0 ? 0 : 1;
}
