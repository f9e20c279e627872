#pragma once

// Plain depth-first branch and bound over one tree worker, as the tests and
// bench/TreeWorkerBench drive it (not a library driver): the root is
// installed, each node processed with ProcessNodes, its LP state stored, its
// children made from the worker's branching records and followed, first
// child first. Before every node the worker receives the driver's
// statistics, the incumbent among them; after it the worker's counters go
// back to the driver. The stand-in difference records do not take back the
// bounds a node tightened for itself, so entering a node also restores the
// bounds its parent ended with. A node that ends in numerical trouble is
// tried once more, then the search stops.

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TreeWorkerWorld.h"

namespace mipsolver::test {

struct HarnessResult {
    enum Status { Optimal, Infeasible, NodeLimit, Stopped, Trouble };
    Status status = Infeasible;
    double objective = DBL_MAX;
    std::vector<double> x;
    int64_t nodes = 0;
    int32_t rootResult = -1;
    int64_t lpIterations = 0;
    int64_t lpSolves = 0;
    int64_t factorizations = 0;
    std::vector<int32_t> results;  // node results, in processing order
};

struct HarnessOptions {
    int64_t nodeLimit = 1000000;
    bool keepResults = false;
    // The objective limit the driver hands to the worker (none by default).
    double objectiveLimit = DBL_MAX;
    // Called after each node with the node and its result, before the
    // worker's counters go back to the driver.
    std::function<void(Node*, int32_t)> afterNode;
};

inline HarnessResult RunDepthFirst(TreeWorkerWorld& world, TreeWorker& w, const HarnessOptions& options = {}) {
    HarnessResult out;
    BranchCut& driver = world.driver;
    driver.SetDbStat(1, DBL_MAX);
    driver.SetDbStat(10, options.objectiveLimit);
    driver.SetDbStat(12, 1.0);
    const int32_t total = w.GetNumRows() + w.GetNumCols();
    struct Snapshot {
        std::vector<Bound> bounds;
    };
    struct Open {
        Node* node;
        std::shared_ptr<Snapshot> parentEnd;
        bool retried;
    };
    std::vector<Open> open{{world.tree->GetRoot(), nullptr, false}};
    w.InstallNode(world.tree->GetRoot(), true);
    w.BuildNodeLp();
    const auto takeSnapshot = [&] {
        auto s = std::make_shared<Snapshot>();
        s->bounds.resize(static_cast<size_t>(total));
        for (int32_t p = 0; p < total; ++p) {
            Bound& b = s->bounds[static_cast<size_t>(p)];
            w.GetLocalBound(p, b.key, b.lower, b.upper);
        }
        return s;
    };
    const auto setIfDifferent = [&](int32_t p, const Bound& b) {
        Bound now;
        w.GetLocalBound(p, now.key, now.lower, now.upper);
        if (!SameBound(now, b)) w.SetLocalBound(p, b.key, b.lower, b.upper, false, true, true, true, true);
    };
    bool stopped = false;
    while (!open.empty()) {
        if (out.nodes >= options.nodeLimit) {
            out.status = HarnessResult::NodeLimit;
            stopped = true;
            break;
        }
        const Open o = open.back();
        open.pop_back();
        driver.SetStat(71, out.nodes);
        w.ReceiveDriverStatistics(driver);
        w.InstallNode(o.node, true);
        if (o.parentEnd) {
            for (int32_t p = 0; p < total; ++p) setIfDifferent(p, o.parentEnd->bounds[static_cast<size_t>(p)]);
            const NodeStorage& s = *o.node->GetStorage();
            if (s.list.empty())
                setIfDifferent(s.branchIndex, {s.change.keyAfter, s.change.lowerAfter, s.change.upperAfter});
            for (const BranchChange& c : s.list) setIfDifferent(c.position, {c.keyAfter, c.lowerAfter, c.upperAfter});
        }
        const int32_t factorsBefore = w.GetLu().GetFactorCount();
        const int32_t r = w.ProcessNodes();
        const int32_t factorsAfter = w.GetLu().GetFactorCount();
        out.factorizations += factorsAfter >= factorsBefore ? factorsAfter - factorsBefore : factorsAfter;
        ++out.nodes;
        if (options.keepResults) out.results.push_back(r);
        if (options.afterNode) options.afterNode(o.node, r);
        if (o.node->IsRoot()) {
            out.rootResult = r;
            // The driver keeps the root LP objective: the cut decisions
            // below the root measure their node's gap against it.
            driver.SetDbStat(0, w.GetDbCounter(7));
        }
        out.lpSolves += w.GetCounter(104, false);
        out.lpIterations += w.GetCounter(95, false);
        w.StoreNodeLpState(r);
        w.SendStatistics(driver, false);
        w.ResetRunCounters(false);
        if (w.GetIncumbentPool().GetNumSolutions() > 0) driver.SetDbStat(1, w.GetIncumbentPool().GetObjective(0));
        if (r == TreeWorker::NodeBranched) {
            const std::shared_ptr<Snapshot> end = takeSnapshot();
            std::vector<Node*> children;
            for (int32_t i = 0; i < w.GetNumBranchVars(); ++i)
                children.push_back(world.tree->CreateChild(o.node, w.GetBranchVar(i)));
            for (auto it = children.rbegin(); it != children.rend(); ++it) open.push_back({*it, end, false});
        } else if (r == TreeWorker::NodeTrouble) {
            if (o.retried) {
                out.status = HarnessResult::Trouble;
                stopped = true;
                break;
            }
            open.push_back({o.node, o.parentEnd, true});
        } else if (r == TreeWorker::NodeStopped || r == TreeWorker::NodeBranchGaveUp ||
                   r == TreeWorker::NodeAbandoned || r == TreeWorker::NodeIterationLimit ||
                   r == TreeWorker::NodeTimeLimit) {
            out.status = HarnessResult::Stopped;
            stopped = true;
            break;
        }
    }
    MipSolutionPool& pool = w.GetIncumbentPool();
    if (pool.GetNumSolutions() > 0) {
        out.objective = pool.GetObjective(0);
        const MipSolution& best = *pool.GetSolution(0);
        out.x.assign(best.GetXxConst(), best.GetXxConst() + w.GetNumCols());
    }
    if (!stopped) out.status = pool.GetNumSolutions() > 0 ? HarnessResult::Optimal : HarnessResult::Infeasible;
    return out;
}

// CBC on a file with the given options ("cbc FILE OPTIONS -solve"): its
// nodes, wall-clock seconds and objective as it prints them; nodes -1 when
// it could not be run or printed no node count.
struct CbcRun {
    int64_t nodes = -1;
    double seconds = 0.0;
    double objective = 0.0;
    bool optimal = false;
};

inline CbcRun RunCbcWith(const std::string& file, const std::string& options) {
    CbcRun f;
    const std::string command = "cbc " + file + " " + options + " -solve 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return f;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        long long n;
        double t;
        if (std::sscanf(line, "Enumerated nodes: %lld", &n) == 1) f.nodes = n;
        if (std::sscanf(line, "Time (Wallclock seconds): %lf", &t) == 1) f.seconds = t;
        if (std::sscanf(line, "Objective value: %lf", &t) == 1) f.objective = t;
        if (std::string(line).find("Optimal solution found") != std::string::npos) f.optimal = true;
    }
    pclose(pipe);
    return f;
}

}  // namespace mipsolver::test
