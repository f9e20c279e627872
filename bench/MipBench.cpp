// MIP solve by branch and cut on the MIPLIB 3 models that plain branch and
// bound closes: p0033, p0201, p0282, mod008, misc03, stein27, enigma, lseu,
// fixnet6, khb05250, egout, flugpl and rgn (--small: p0033, flugpl and egout;
// models named on the command line: those alone).
//
// Plain mode (--plain): through MipModel (presolve, branch and bound over one
// tree worker, most fractional branching) with the cut rounds and the dives
// off (the LP-solution heuristics after each node LP have no switch), beside
// CBC in the same run ("cbc FILE -cuts off -heuristics off -timeMode elapsed
// -sec 60 -solve -quit"). Each of our runs has a limit of 60 seconds and
// 10^6 nodes (--small: 20,000 nodes) and proves optimality (no gap
// tolerance). Printed per model: status, objective, nodes, seconds and nodes
// per second, ours and CBC's, whether the objectives agree, and our driver
// overhead: the time of node installation, node selection and worker
// updates (activity times 3, 7 and 13) over the branch-and-cut run time.
// Targets: no wrong answer; summed nodes per second at least 0.5x CBC's;
// overhead below 10 %.
//
// Families mode (--families): the default settings (cut rounds with every
// family, dives) against the same with the tableau families off (Gomory,
// Gomory fractional, MIR, two-step MIR), with the structure families off
// (implied bound, coefficient, flow cover, knapsack cover), with every cut
// off, and with the dives off: per model the status and nodes of each, and
// whether each optimum agrees with CBC's (its default run); then the summed
// nodes of the models every setting closed. Targets: every setting reaches
// CBC's optimum; the defaults take fewer nodes in total than each family
// off. Node counts of one model can swing widely with the search path, so
// --seeds K runs each setting under K random seeds and reports the median
// (the per-seed counts beside it); --ablation adds each structure family
// off alone; --structure keeps only the defaults and the structure settings;
// --roots prints the root bounds and root cuts by family of every run;
// --no-restart runs every setting without restarts.
//
// Branching mode (--branching): cut rounds and dives off, the optimum (CBC's
// default run) given as cutoff (optimum + 1e-6 max(1, |optimum|)), on the
// models above and bell5, vpm2, p0548 and dcmulti (--small: the small three):
// per model our nodes and seconds under the default rule, CBC's ("cbc FILE
// -cuts off -heuristics off -cutoff C -timeMode elapsed -sec 60 -solve
// -quit"), our simplex iterations per node and our nodes under the
// most-infeasible rule for contrast; then the summed nodes of the models
// both close. Targets: our total within 2x CBC's, no model above 10x.
//
// Restart mode (--restart): the default settings with VnlPrmIntMipMaxRestarts
// 0 and at its default (1), on the models above and bell5, vpm2 and p0548
// (--small: the small three), beside CBC's default run: per model the
// restarts, the root reduced-cost fixings, the columns fixed and the rows
// removed at the restart (as the restart model counts them), nodes and
// seconds of both our
// runs and CBC's. Target: the default runs no slower than the restart-free ones,
// summed over the set, beyond 10 %.
//
// Digest mode (--digest): the default settings alone, no CBC, with
// --nodes N as node limit (default 10^6), --seconds S as time limit
// (default 60), --seed K as VnlPrmIntRandomSeed and --log L printing the
// log at that level: per model
// status, objective, best bound, nodes, simplex iterations, seconds, nodes
// per second, the root bounds and cuts, the node LPs ended optimal,
// infeasible and cut off, and the cuts that entered the node LP below the
// root by family (new cuts of those nodes and pool cuts taken in again).
// Under a node limit, with the default seed, the
// node count, incumbent, bound and iterations show whether a change kept
// the search path.
//
// Root mode (--root): the default settings on p0548, vpm2, fixnet6,
// khb05250 and rgn (--small: p0033, fixnet6; models named on the command
// line: those alone), 60 s each, beside CBC's default run ("cbc FILE
// -timeMode elapsed -sec 60 -solve -quit"): per model the LP relaxation of
// the file (CBC's "Continuous objective value"), our root bound before and
// after the cut rounds (from a second run with a node limit of 1, so that a
// restart does not replace the root), CBC's root bound after its cut
// passes, the optimum,
// and for both the share of the root gap the root closed, (root bound - LP
// relaxation) / (optimum - LP relaxation), measured from the same LP
// relaxation so that presolve counts with the cuts; then the status, nodes
// and seconds of both. Target: our share at least CBC's on every model.
//
// Miplib mode (--miplib): every file of the MIPLIB 3 folder (24 models;
// --small: p0033, flugpl and egout; named models: those alone), default
// settings, one thread, --seconds S (default 60) and --nodes N (default 10^6)
// as limits, beside CBC ("cbc FILE -timeMode elapsed -sec S -solve -quit").
// Each run, ours and CBC's, is a child process of its own, so that its peak
// resident memory is its own. Printed per model: status, objective, best
// bound, nodes, seconds and peak megabytes of both, our root bound before
// and after the cut rounds, and our peak memory over CBC's; then the shifted
// geometric mean of the wall time (shift 10 s) over the models both solve and
// over all (the limit for an unsolved run), ours, CBC's and their ratio.
// Targets: geometric mean at most 1.0x CBC's, at least 22 of 24 solved,
// peak memory at most 2x CBC's on every model.
//
// Without a mode flag the first three run.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "MiplibMip.h"
#include "mip/BranchCut.h"
#include "model/Env.h"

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

const std::vector<std::string> kModels = {"p0033",  "p0201",   "p0282",    "mod008", "misc03", "stein27", "enigma",
                                         "lseu",   "fixnet6", "khb05250", "egout",  "flugpl", "rgn"};

bool agrees(const MipOutcome& o, const CbcResult& cbc) {
    return o.status == VnlSolStatOpt && cbc.optimal &&
           std::fabs(o.objective - cbc.objective) <= 1e-6 * (1.0 + std::fabs(cbc.objective));
}

MipSettings settingsFor(bool small, const std::vector<std::pair<int32_t, int32_t>>& extra) {
    MipSettings s;
    s.ints = {{VnlPrmIntMipMaxNodes, small ? 20000 : 1000000}, {VnlPrmIntMipDoTiming, 1}};
    for (const auto& e : extra) s.ints.push_back(e);
    s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}, {VnlPrmDbMipTimeLimit, 60.0}};
    return s;
}

// A run that ended without a status shows why.
void explain(const MipOutcome& o) {
    if (o.code != 0) std::printf("%-9s   ended with code %d\n", "", o.code);
    if (o.status == VnlSolStatOpt || o.status == VnlSolStatIntFeas || o.status == VnlSolStatIntInf) return;
    const std::string tail = o.log.size() > 600 ? o.log.substr(o.log.size() - 600) : o.log;
    std::printf("%-9s   log ends: %s\n", "", tail.c_str());
}

int runPlain(const std::vector<std::string>& models, bool small) {
    std::printf("MipBench plain: no cut rounds, no dives; CBC -cuts off -heuristics off\n");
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
        const MipOutcome o = SolveMip(p, settingsFor(small, {{VnlPrmIntMipCuts, 0},
                                                            {VnlPrmIntMipRootHeuristicDiving, 0},
                                                            {VnlPrmIntMipLocalNodeHeuristicDiving, 0}}));
        const double seconds = o.Info(VnlInfoDbMipTime);
        const double runSeconds = o.Info(VnlInfoDbMipBranchCutTime);
        const double overhead = o.Info(VnlInfoDbMipTreeMoveTime) + o.Info(VnlInfoDbMipSelectNodeTime) +
                                o.Info(VnlInfoDbMipUpdateWorkerTime);
        const CbcResult cbc =
            RunCbc(MiplibMipPath(name), "-cuts off -heuristics off -timeMode elapsed -sec 60");
        const bool agree = agrees(o, cbc);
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
        explain(o);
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
    std::printf("summed nodes per second: ours %.0f, CBC %.0f, ratio %.2f (target at least 0.5); wrong answers %d\n\n",
                ours, theirs, theirs > 0 ? ours / theirs : 0.0, wrong);
    return wrong;
}

// Options of the families mode.
struct FamilyOptions {
    // Seeds per model and setting (VnlPrmIntRandomSeed 1234, 1235, ...): the
    // node count of a setting is the median over them, its status closed when
    // every seed closed at CBC's optimum.
    int32_t seeds = 1;
    // Adds each structure family switched off alone.
    bool ablation = false;
    // Only the defaults and the structure settings (with --ablation).
    bool structureOnly = false;
    // Prints the root of each run: the bound before and after the cut
    // rounds (of the last root, after a restart) and the root cuts by family.
    bool roots = false;
    // Runs every setting without restarts (VnlPrmIntMipMaxRestarts 0).
    bool noRestart = false;
};

std::string rootSummary(const MipOutcome& o) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "root %.6g -> %.6g, cuts %lld (gomory %lld, fractional %lld, mir %lld, 2mir %lld, implied %lld, "
                  "coeff %lld, flow %lld, knapsack %lld)",
                  o.Info(VnlInfoDbMipRootInitialBound), o.Info(VnlInfoDbMipRootFinalBound),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootNumCuts)),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootCutGomory)),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootCutGomoryFractional)),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootCutMir)),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootCutTwoMir)),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootCutImpliedBound)),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootCutTightCoeff)),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootCutFlowCover)),
                  static_cast<long long>(o.InfoInt(VnlInfoIntMipRootCutKnapsackCoverCuts) +
                                         o.InfoInt(VnlInfoIntMipRootCutDantzig)));
    return text;
}

int64_t medianOf(std::vector<int64_t> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int runFamilies(const std::vector<std::string>& models, bool small, const FamilyOptions& options) {
    struct Setting {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> ints;
        bool structure;  // the defaults or a structure setting
    };
    std::vector<Setting> settings = {
        {"defaults", {}, true},
        {"tableau off",
         {{VnlPrmIntMipGomoryCuts, 0}, {VnlPrmIntMipGomoryFractionalCuts, 0}, {VnlPrmIntMipMIRCuts, 0},
          {VnlPrmIntMipTwoMIRCuts, 0}},
         false},
        {"structure off",
         {{VnlPrmIntMipImpliedBoundCuts, 0}, {VnlPrmIntMipCoeffCuts, 0}, {VnlPrmIntMipFlowCoverCuts, 0},
          {VnlPrmIntMipKnapsackCoverCuts, 0}},
         true},
        {"cuts off", {{VnlPrmIntMipCuts, 0}}, false},
        {"dives off", {{VnlPrmIntMipRootHeuristicDiving, 0}, {VnlPrmIntMipLocalNodeHeuristicDiving, 0}}, false},
    };
    if (options.ablation) {
        settings.push_back({"implied off", {{VnlPrmIntMipImpliedBoundCuts, 0}}, true});
        settings.push_back({"coeff off", {{VnlPrmIntMipCoeffCuts, 0}}, true});
        settings.push_back({"flow off", {{VnlPrmIntMipFlowCoverCuts, 0}}, true});
        settings.push_back({"knapsack off", {{VnlPrmIntMipKnapsackCoverCuts, 0}}, true});
    }
    if (options.structureOnly)
        settings.erase(std::remove_if(settings.begin(), settings.end(), [](const Setting& s) { return !s.structure; }),
                       settings.end());
    const int32_t seeds = std::max(options.seeds, 1);
    std::printf("MipBench families: nodes (status) per setting, the median over %d seed%s; CBC's default run for "
                "the optimum\n",
                seeds, seeds == 1 ? "" : "s");
    std::printf("%-9s |", "model");
    for (const Setting& s : settings) std::printf(" %14s", s.name);
    std::printf(" | %14s\n", "cbc optimum");
    std::vector<double> totals(settings.size(), 0.0);
    int wrong = 0, open = 0;
    for (const std::string& name : models) {
        MipProblem p;
        if (!ReadMiplibMip(name, p)) {
            std::printf("%-9s | cannot read\n", name.c_str());
            continue;
        }
        const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 60");
        std::vector<int64_t> medians;
        std::vector<std::string> perSeed;
        std::vector<std::string> rootLines;
        bool allClosed = true;
        std::printf("%-9s |", name.c_str());
        for (const Setting& s : settings) {
            std::vector<int64_t> nodes;
            int32_t closed = 0;
            bool wrongHere = false;
            std::string line = std::string(s.name) + ":";
            for (int32_t k = 0; k < seeds; ++k) {
                std::vector<std::pair<int32_t, int32_t>> ints = s.ints;
                ints.emplace_back(VnlPrmIntRandomSeed, Env::kDefaultSeed + k);
                if (options.noRestart) ints.emplace_back(VnlPrmIntMipMaxRestarts, 0);
                const MipOutcome o = SolveMip(p, settingsFor(small, ints));
                const bool agree = agrees(o, cbc);
                if (o.status == VnlSolStatOpt && cbc.optimal && !agree) wrongHere = true;
                closed += agree ? 1 : 0;
                nodes.push_back(o.nodes);
                line += ' ';
                line += std::to_string(o.nodes);
                if (options.roots)
                    rootLines.push_back(std::string(s.name) + " seed " + std::to_string(k) + ": " + rootSummary(o));
                explain(o);
            }
            if (wrongHere) ++wrong;
            if (closed < seeds) allClosed = false;
            medians.push_back(medianOf(nodes));
            perSeed.push_back(line);
            char cell[64];
            if (closed == seeds)
                std::snprintf(cell, sizeof cell, "%lld opt", static_cast<long long>(medians.back()));
            else
                std::snprintf(cell, sizeof cell, "%lld %s%d/%d", static_cast<long long>(medians.back()),
                              wrongHere ? "WRONG " : "", closed, seeds);
            std::printf(" %14s", cell);
            std::fflush(stdout);
        }
        std::printf(" | %14.6g\n", cbc.objective);
        if (seeds > 1) {
            std::printf("%-9s   per seed:", "");
            for (const std::string& l : perSeed) std::printf(" %s;", l.c_str());
            std::printf("\n");
        }
        for (const std::string& l : rootLines) std::printf("%-9s   %s\n", "", l.c_str());
        if (allClosed) {
            for (size_t k = 0; k < settings.size(); ++k) totals[k] += static_cast<double>(medians[k]);
        } else {
            ++open;
        }
    }
    std::printf("%-9s |", "total");
    for (double t : totals) std::printf(" %14.0f", t);
    std::printf("   (models every setting closed; %d not)\n", open);
    bool fewer = true;
    for (size_t k = 1; k < settings.size(); ++k)
        if (std::strstr(settings[k].name, " off") && std::strcmp(settings[k].name, "dives off") != 0)
            fewer = fewer && totals[0] < totals[k];
    std::printf("targets (every setting at CBC's optimum; defaults below each family off): %s, %s; wrong answers %d\n",
                open == 0 ? "met" : "not met", fewer ? "met" : "not met", wrong);
    return wrong;
}

int runBranching(const std::vector<std::string>& models, bool small) {
    std::printf("MipBench branching: no cut rounds, no dives, the optimum as cutoff; CBC likewise\n");
    std::printf("%-9s | %-9s %8s %8s %9s | %-9s %8s %7s | %7s | %-9s %8s\n", "model", "status", "nodes", "seconds",
                "it/node", "cbc", "nodes", "seconds", "ratio", "rule 2", "nodes");
    double ours = 0, theirs = 0, worst = 0;
    int wrong = 0, open = 0;
    for (const std::string& name : models) {
        MipProblem p;
        if (!ReadMiplibMip(name, p)) {
            std::printf("%-9s | cannot read\n", name.c_str());
            continue;
        }
        const CbcResult best = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 120");
        if (!best.optimal) {
            std::printf("%-9s | CBC found no optimum\n", name.c_str());
            continue;
        }
        const double cutoff = best.objective + 1e-6 * std::max(1.0, std::fabs(best.objective));
        const std::vector<std::pair<int32_t, int32_t>> off = {
            {VnlPrmIntMipCuts, 0}, {VnlPrmIntMipRootHeuristicDiving, 0}, {VnlPrmIntMipLocalNodeHeuristicDiving, 0}};
        MipSettings s = settingsFor(small, off);
        s.dbls.emplace_back(VnlPrmDbMipCutOff, cutoff);
        const MipOutcome o = SolveMip(p, s);
        std::vector<std::pair<int32_t, int32_t>> infeasible = off;
        infeasible.emplace_back(VnlPrmIntMipBranchSelect, 2);
        MipSettings s2 = settingsFor(small, infeasible);
        s2.dbls.emplace_back(VnlPrmDbMipCutOff, cutoff);
        const MipOutcome o2 = SolveMip(p, s2);
        char cut[64];
        std::snprintf(cut, sizeof cut, "%.17g", cutoff);
        const CbcResult cbc = RunCbc(MiplibMipPath(name),
                                     std::string("-cuts off -heuristics off -cutoff ") + cut + " -timeMode elapsed -sec 60");
        // The cutoff lies above the optimum: infeasible is a wrong answer.
        const bool closed = o.status == VnlSolStatOpt;
        if ((o.status == VnlSolStatOpt &&
             std::fabs(o.objective - best.objective) > 1e-6 * (1.0 + std::fabs(best.objective))) ||
            o.status == VnlSolStatIntInf)
            ++wrong;
        const double sbIterations = static_cast<double>(o.InfoInt(VnlInfoIntMipSimIter));
        const double ratio = cbc.nodes > 0 ? static_cast<double>(o.nodes) / static_cast<double>(cbc.nodes) : 0.0;
        std::printf("%-9s | %-9s %8lld %8.2f %9.0f | %-9s %8lld %7.2f | %7.2f | %-9s %8lld\n", name.c_str(),
                    statusName(o.status), static_cast<long long>(o.nodes), o.Info(VnlInfoDbMipTime),
                    o.nodes > 0 ? sbIterations / static_cast<double>(o.nodes) : 0.0,
                    cbc.optimal ? "closed" : "open", static_cast<long long>(cbc.nodes), cbc.seconds, ratio,
                    statusName(o2.status), static_cast<long long>(o2.nodes));
        explain(o);
        std::fflush(stdout);
        if (closed && cbc.optimal) {
            ours += static_cast<double>(o.nodes);
            theirs += static_cast<double>(cbc.nodes);
            worst = std::max(worst, ratio);
        } else {
            ++open;
        }
    }
    std::printf("total nodes of the models both closed: ours %.0f, CBC %.0f, ratio %.2f (target at most 2), worst "
                "model %.2f (target at most 10); %d not closed by both; wrong answers %d\n\n",
                ours, theirs, theirs > 0 ? ours / theirs : 0.0, worst, open, wrong);
    return wrong;
}

size_t countOf(const std::string& text, const char* what) {
    size_t k = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++k;
    return k;
}

// The columns fixed and the rows removed at the restart, as the restart
// model counted them against the problem the first run received; the
// restarted run's driver holds them.
struct RestartFixings {
    int64_t fixed = 0;
    int64_t removed = 0;
    bool childStarted = false;
};

int32_t countRestartFixings(int32_t where, void* data, void* user) {
    if (where != VnlWhereOptMipNodeProcessEnd || !data) return 0;
    auto& r = *static_cast<RestartFixings*>(user);
    auto* driver = static_cast<BranchCut*>(static_cast<NodeEndInfo*>(data)->driver);
    if (!driver || r.childStarted || driver->GetRestartCount() == 0) return 0;
    r.childStarted = true;
    r.fixed = driver->GetRestartFixedColumns();
    r.removed = driver->GetRestartRemovedRows();
    return 0;
}

int runRestart(const std::vector<std::string>& models, bool small) {
    std::printf("MipBench restart: default settings without and with restarts; CBC default\n");
    std::printf("%-9s | %8s %8s %8s %8s | %-9s %8s %8s | %-9s %8s %8s | %-9s %8s %7s\n", "model", "restarts",
                "rc fixes", "fixed", "rows", "no rest.", "nodes", "seconds", "default", "nodes", "seconds", "cbc", "nodes", "seconds");
    double without = 0, with = 0;
    int wrong = 0;
    for (const std::string& name : models) {
        MipProblem p;
        if (!ReadMiplibMip(name, p)) {
            std::printf("%-9s | cannot read\n", name.c_str());
            continue;
        }
        const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 120");
        const MipOutcome o0 = SolveMip(p, settingsFor(small, {{VnlPrmIntMipMaxRestarts, 0}}));
        MipSettings s1 = settingsFor(small, {});
        RestartFixings fixings;
        s1.callback = &countRestartFixings;
        s1.callbackUser = &fixings;
        const MipOutcome o1 = SolveMip(p, s1);
        const size_t restarts = countOf(o1.log, "Restarting branch and cut optimizer due to reductions");
        for (const MipOutcome* o : {&o0, &o1})
            if (o->status == VnlSolStatOpt && cbc.optimal && !agrees(*o, cbc)) ++wrong;
        const double t0 = o0.Info(VnlInfoDbMipTime), t1 = o1.Info(VnlInfoDbMipTime);
        std::printf("%-9s | %8zu %8lld %8lld %8lld | %-9s %8lld %8.2f | %-9s %8lld %8.2f | %-9s %8lld %7.2f\n",
                    name.c_str(), restarts, static_cast<long long>(o1.InfoInt(VnlInfoIntMipNumRootRCFixes)),
                    static_cast<long long>(restarts > 0 ? fixings.fixed : 0),
                    static_cast<long long>(restarts > 0 ? fixings.removed : 0), statusName(o0.status),
                    static_cast<long long>(o0.nodes), t0, statusName(o1.status), static_cast<long long>(o1.nodes), t1,
                    cbc.optimal ? "closed" : "open", static_cast<long long>(cbc.nodes), cbc.seconds);
        explain(o0);
        explain(o1);
        std::fflush(stdout);
        without += t0;
        with += t1;
    }
    std::printf("total seconds: without restarts %.2f, default %.2f, ratio %.2f (target at most 1.10); wrong answers "
                "%d\n\n",
                without, with, without > 0 ? with / without : 0.0, wrong);
    return wrong;
}

void runDigest(const std::vector<std::string>& models, int64_t nodeLimit, double seconds, int32_t logLevel,
               int32_t seed) {
    std::printf("MipBench digest: default settings, node limit %lld, %.0f s\n", static_cast<long long>(nodeLimit),
                seconds);
    for (const std::string& name : models) {
        MipProblem p;
        if (!ReadMiplibMip(name, p)) {
            std::printf("%-9s | cannot read\n", name.c_str());
            continue;
        }
        MipSettings s;
        const int64_t limit = std::clamp<int64_t>(nodeLimit, 1, INT32_MAX);
        s.ints = {{VnlPrmIntMipMaxNodes, static_cast<int32_t>(limit)}, {VnlPrmIntMipDoTiming, 1}};
        if (seed >= 0) s.ints.emplace_back(VnlPrmIntRandomSeed, seed);
        if (logLevel >= 0) {
            // The MIP log level is capped by the general one.
            s.ints.emplace_back(VnlPrmIntLogLevel, std::max(logLevel, 5));
            s.ints.emplace_back(VnlPrmIntMipLogLevel, logLevel);
        }
        s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}, {VnlPrmDbMipTimeLimit, seconds}};
        const MipOutcome o = SolveMip(p, s);
        if (logLevel >= 0) std::printf("%s\n", o.log.c_str());
        const double t = o.Info(VnlInfoDbMipTime);
        std::printf("%-9s | %-9s obj %.12g bound %.12g nodes %lld iters %lld | %.2f s %.0f nodes/s\n", name.c_str(),
                    statusName(o.status), o.objective, o.Info(VnlInfoDbMipBoundLP), static_cast<long long>(o.nodes),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipSimIter)), t,
                    t > 0 ? static_cast<double>(o.nodes) / t : 0.0);
        std::printf("%-9s   %s\n", "", rootSummary(o).c_str());
        std::printf("%-9s   node LPs optimal %lld, infeasible %lld, cut off %lld; strong branchings %lld; "
                    "max depth %lld; solutions %lld\n",
                    "", static_cast<long long>(o.InfoInt(VnlInfoIntMipNodesOpt)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodesInf)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodesCutOff)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNumStrongBranch)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipTreeMaxDepth)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNumSol)));
        std::printf("%-9s   cuts entering the LP below the root %lld (gomory %lld, fractional %lld, mir %lld, "
                    "implied %lld, coeff %lld, flow %lld, knapsack %lld)\n",
                    "", static_cast<long long>(o.InfoInt(VnlInfoIntMipNodeNumCuts)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodeCutGomory)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodeCutGomoryFractional)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodeCutMir)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodeCutImpliedBound)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodeCutTightCoeff)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodeCutFlowCover)),
                    static_cast<long long>(o.InfoInt(VnlInfoIntMipNodeCutKnapsackCoverCuts)));
        explain(o);
        std::fflush(stdout);
    }
}

// The share of the gap between the LP relaxation and the optimum that a
// root bound closes, capped at 1 (a bound beyond the optimum by rounding).
double gapClosed(double lp, double root, double optimum) {
    const double gap = optimum - lp;
    if (!std::isfinite(lp) || !std::isfinite(root) || std::fabs(gap) <= 1e-9 * (1.0 + std::fabs(optimum)))
        return std::nan("");
    return std::min(1.0, (root - lp) / gap);
}

int runRoot(const std::vector<std::string>& models) {
    std::printf("MipBench root: default settings, 60 s; CBC default; gap closed from the file's LP relaxation\n");
    std::printf("%-9s | %14s %14s | %14s %14s %6s %5s | %14s %6s %6s | %-9s %8s %7s | %-9s %8s %7s\n", "model",
                "LP relaxation", "optimum", "root before", "root after", "closed", "cuts", "cbc root", "closed",
                "cuts", "status", "nodes", "seconds", "cbc", "nodes", "seconds");
    int wrong = 0, behind = 0;
    for (const std::string& name : models) {
        MipProblem p;
        if (!ReadMiplibMip(name, p)) {
            std::printf("%-9s | cannot read\n", name.c_str());
            continue;
        }
        const CbcResult cbc = RunCbc(MiplibMipPath(name), "-timeMode elapsed -sec 60");
        MipSettings s;
        s.ints = {{VnlPrmIntMipDoTiming, 1}};
        s.dbls = {{VnlPrmDbMipTimeLimit, 60.0}};
        const MipOutcome o = SolveMip(p, s);
        // The root figures come from a run that stops after the root: a
        // restart would report the root of the reduced problem.
        MipSettings r = s;
        r.ints.emplace_back(VnlPrmIntMipMaxNodes, 1);
        const MipOutcome root = SolveMip(p, r);
        // The optimum is CBC's when it proved one, else ours.
        const double optimum = cbc.optimal ? cbc.objective : o.objective;
        if (o.status == VnlSolStatOpt && cbc.optimal &&
            std::fabs(o.objective - cbc.objective) > 1e-6 * (1.0 + std::fabs(cbc.objective)))
            ++wrong;
        const double ours = gapClosed(cbc.lpBound, root.Info(VnlInfoDbMipRootFinalBound), optimum);
        const double theirs = gapClosed(cbc.lpBound, cbc.rootBound, optimum);
        if (std::isfinite(ours) && std::isfinite(theirs) && ours < theirs - 1e-3) ++behind;
        std::printf("%-9s | %14.8g %14.8g | %14.8g %14.8g %5.1f%% %5lld | %14.8g %5.1f%% %6lld | %-9s %8lld %7.2f | "
                    "%-9s %8lld %7.2f\n",
                    name.c_str(), cbc.lpBound, optimum, root.Info(VnlInfoDbMipRootInitialBound),
                    root.Info(VnlInfoDbMipRootFinalBound), 100.0 * ours,
                    static_cast<long long>(root.InfoInt(VnlInfoIntMipRootNumCuts)), cbc.rootBound, 100.0 * theirs,
                    static_cast<long long>(cbc.rootCuts), statusName(o.status), static_cast<long long>(o.nodes),
                    o.Info(VnlInfoDbMipTime), cbc.optimal ? "optimal" : "open", static_cast<long long>(cbc.nodes),
                    cbc.seconds);
        std::printf("%-9s   %s\n", "", rootSummary(root).c_str());
        explain(o);
        std::fflush(stdout);
    }
    std::printf("models where our root closes less of the gap than CBC's: %d (target 0); wrong answers %d\n\n", behind,
                wrong);
    return wrong;
}

// What a run in a child process hands back through its pipe.
struct ChildRun {
    int32_t status = -1;
    int32_t code = 0;
    double objective = 0.0;
    double bound = 0.0;
    int64_t nodes = -1;
    double seconds = 0.0;
    double rootBefore = 0.0;
    double rootAfter = 0.0;
    double peakMegabytes = 0.0;
};

// Runs work() in a child process and adds the peak resident memory of the
// child, or of the programs it ran and waited for when those are larger.
template <class Work>
ChildRun inChild(const Work& work) {
    std::fflush(stdout);
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        ChildRun r = work();
        rusage self{}, programs{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &programs);
        // A CBC run is a program the child waited for; our own run is the
        // child itself.
        r.peakMegabytes = static_cast<double>(std::max(self.ru_maxrss, programs.ru_maxrss)) / 1024.0;
        if (write(channel[1], &r, sizeof r) != sizeof r) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    ChildRun r;
    if (read(channel[0], &r, sizeof r) != sizeof r) r = ChildRun{};
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return r;
}

double shiftedGeometricMean(const std::vector<double>& seconds, double shift) {
    if (seconds.empty()) return 0.0;
    double logSum = 0.0;
    for (double t : seconds) logSum += std::log(t + shift);
    return std::exp(logSum / static_cast<double>(seconds.size())) - shift;
}

std::vector<std::string> miplibFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(MiplibMipFolder())) {
        const std::string file = e.path().filename().string();
        const std::string suffix = ".mps.gz";
        if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(file.substr(0, file.size() - suffix.size()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

int runMiplib(const std::vector<std::string>& models, int64_t nodeLimit, double seconds) {
    std::printf("MipBench miplib: default settings, one thread, %.0f s and %lld nodes; CBC -timeMode elapsed -sec "
                "%.0f\n",
                seconds, static_cast<long long>(nodeLimit), seconds);
    std::printf("%-9s | %-8s %13s %13s %8s %7s %7s %13s %13s | %-8s %13s %8s %7s %7s | %6s\n", "model", "status",
                "objective", "bound", "nodes", "seconds", "MB", "root", "root cuts", "cbc", "objective", "nodes",
                "seconds", "MB", "MB x");
    std::vector<double> oursBoth, cbcBoth, oursAll, cbcAll;
    int solved = 0, cbcSolved = 0, wrong = 0, memoryOver = 0;
    char cbcOptions[64];
    std::snprintf(cbcOptions, sizeof cbcOptions, "-timeMode elapsed -sec %.0f", seconds);
    for (const std::string& name : models) {
        const ChildRun o = inChild([&] {
            ChildRun r;
            MipProblem p;
            if (!ReadMiplibMip(name, p)) return r;
            MipSettings s;
            s.ints = {{VnlPrmIntMipMaxNodes, static_cast<int32_t>(std::clamp<int64_t>(nodeLimit, 1, INT32_MAX))},
                      {VnlPrmIntNumThreads, 1}};
            s.dbls = {{VnlPrmDbMipTimeLimit, seconds}};
            const MipOutcome out = SolveMip(p, s);
            r.status = out.status;
            r.code = out.code;
            r.objective = out.InfoInt(VnlInfoIntMipNumSol) > 0 ? out.objective : NAN;
            r.bound = out.Info(VnlInfoDbMipBoundLP);
            r.nodes = out.nodes;
            r.seconds = out.Info(VnlInfoDbMipTime);
            r.rootBefore = out.Info(VnlInfoDbMipRootInitialBound);
            r.rootAfter = out.Info(VnlInfoDbMipRootFinalBound);
            return r;
        });
        const ChildRun c = inChild([&] {
            ChildRun r;
            const CbcResult cbc = RunCbc(MiplibMipPath(name), cbcOptions);
            r.status = cbc.optimal ? VnlSolStatOpt : -1;
            r.objective = cbc.objective;
            r.nodes = cbc.nodes;
            r.seconds = cbc.seconds;
            return r;
        });
        const bool ours = o.status == VnlSolStatOpt, theirs = c.status == VnlSolStatOpt;
        if (ours && theirs && std::fabs(o.objective - c.objective) > 1e-6 * (1.0 + std::fabs(c.objective))) ++wrong;
        solved += ours ? 1 : 0;
        cbcSolved += theirs ? 1 : 0;
        const double ratio = c.peakMegabytes > 0 ? o.peakMegabytes / c.peakMegabytes : 0.0;
        if (ratio > 2.0) ++memoryOver;
        std::printf("%-9s | %-8s %13.7g %13.7g %8lld %7.2f %7.1f %13.7g %13.7g | %-8s %13.7g %8lld %7.2f %7.1f | "
                    "%6.2f\n",
                    name.c_str(), statusName(o.status), o.objective, o.bound, static_cast<long long>(o.nodes),
                    o.seconds, o.peakMegabytes, o.rootBefore, o.rootAfter, theirs ? "optimal" : "open", c.objective,
                    static_cast<long long>(c.nodes), c.seconds, c.peakMegabytes, ratio);
        if (o.code != 0) std::printf("%-9s   ended with code %d\n", "", o.code);
        std::fflush(stdout);
        const double ourTime = ours ? o.seconds : std::max(o.seconds, seconds);
        const double cbcTime = theirs ? c.seconds : std::max(c.seconds, seconds);
        oursAll.push_back(ourTime);
        cbcAll.push_back(cbcTime);
        if (ours && theirs) {
            oursBoth.push_back(ourTime);
            cbcBoth.push_back(cbcTime);
        }
    }
    const double a = shiftedGeometricMean(oursBoth, 10.0), b = shiftedGeometricMean(cbcBoth, 10.0);
    const double aa = shiftedGeometricMean(oursAll, 10.0), bb = shiftedGeometricMean(cbcAll, 10.0);
    std::printf("solved: ours %d, CBC %d of %zu; wrong answers %d; peak memory above 2x CBC's on %d\n", solved,
                cbcSolved, models.size(), wrong, memoryOver);
    std::printf("shifted geometric mean of seconds (shift 10): both solve (%zu) ours %.2f CBC %.2f ratio %.2f; all "
                "ours %.2f CBC %.2f ratio %.2f\n\n",
                oursBoth.size(), a, b, b > 0 ? a / b : 0.0, aa, bb, bb > 0 ? aa / bb : 0.0);
    return wrong;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    if (MiplibMipFolder().empty()) {
        std::printf("MipBench: no MIPLIB 3 folder\n");
        return 0;
    }
    bool plain = true, families = true, branching = true, restart = false, digest = false, root = false, miplib = false;
    int64_t digestNodes = 1000000;
    double digestSeconds = 60.0;
    int32_t digestLog = -1;
    int32_t digestSeed = -1;
    bool named = false;
    FamilyOptions familyOptions;
    std::vector<std::string> models = small ? std::vector<std::string>{"p0033", "flugpl", "egout"} : kModels;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--seeds") == 0 && k + 1 < argc) {
            familyOptions.seeds = std::max(1, std::atoi(argv[++k]));
            continue;
        }
        if (std::strcmp(argv[k], "--ablation") == 0) {
            familyOptions.ablation = true;
            continue;
        }
        if (std::strcmp(argv[k], "--no-restart") == 0) {
            familyOptions.noRestart = true;
            continue;
        }
        if (std::strcmp(argv[k], "--roots") == 0) {
            familyOptions.roots = true;
            continue;
        }
        if (std::strcmp(argv[k], "--structure") == 0) {
            familyOptions.structureOnly = true;
            continue;
        }
        if (std::strcmp(argv[k], "--nodes") == 0 && k + 1 < argc) {
            digestNodes = std::atoll(argv[++k]);
            continue;
        }
        if (std::strcmp(argv[k], "--seconds") == 0 && k + 1 < argc) {
            digestSeconds = std::atof(argv[++k]);
            continue;
        }
        if (std::strcmp(argv[k], "--seed") == 0 && k + 1 < argc) {
            digestSeed = std::atoi(argv[++k]);
            continue;
        }
        if (std::strcmp(argv[k], "--log") == 0 && k + 1 < argc) {
            digestLog = std::atoi(argv[++k]);
            continue;
        }
        if (std::strcmp(argv[k], "--miplib") == 0) {
            plain = families = branching = false;
            miplib = true;
        } else if (std::strcmp(argv[k], "--digest") == 0) {
            plain = families = branching = false;
            digest = true;
        } else if (std::strcmp(argv[k], "--plain") == 0) {
            families = branching = false;
        } else if (std::strcmp(argv[k], "--families") == 0) {
            plain = branching = false;
        } else if (std::strcmp(argv[k], "--branching") == 0) {
            plain = families = false;
        } else if (std::strcmp(argv[k], "--root") == 0) {
            plain = families = branching = false;
            root = true;
        } else if (std::strcmp(argv[k], "--restart") == 0) {
            plain = families = branching = false;
            restart = true;
        } else {
            if (!named) models.clear();
            models.push_back(argv[k]);
            named = true;
        }
    }
    int wrong = 0;
    if (plain) wrong += runPlain(models, small);
    if (families) wrong += runFamilies(models, small, familyOptions);
    if (branching) {
        std::vector<std::string> set = models;
        if (!small && !named)
            for (const char* extra : {"bell5", "vpm2", "p0548", "dcmulti"}) set.push_back(extra);
        wrong += runBranching(set, small);
    }
    if (digest) runDigest(models, digestNodes, digestSeconds, digestLog, digestSeed);
    if (root) {
        std::vector<std::string> set = models;
        if (!named) set = small ? std::vector<std::string>{"p0033", "fixnet6"}
                                : std::vector<std::string>{"p0548", "vpm2", "fixnet6", "khb05250", "rgn"};
        wrong += runRoot(set);
    }
    if (miplib)
        wrong += runMiplib(named || small ? models : miplibFiles(), digestNodes, digestSeconds);
    if (restart) {
        std::vector<std::string> set = models;
        if (!small && !named)
            for (const char* extra : {"bell5", "vpm2", "p0548"}) set.push_back(extra);
        wrong += runRestart(set, small);
    }
    return wrong == 0 ? 0 : 1;
}
