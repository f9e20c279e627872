#pragma once

// What the reduced-cost, strong-branching and learning tests share: CBC's
// optimum as a solution in a worker's indexing, one strong-branching call
// with its outputs gathered, and the branch-decision callback through which
// the depth-first harness strong-branches before every branching.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "PeerSolvers.h"
#include "TreeWorkerWorld.h"
#include "tree/BranchSelector.h"

namespace mipsolver::test {

// CBC's optimum (columns by name, absent ones 0) with the row activities it
// gives, in the shape of the worker's node solution.
inline MipSolution SolutionFromCbc(TreeWorker& w, const WorkerProblem& p, const PeerSolution& cbc) {
    MipSolution s(w.GetNodeSolution());
    std::map<std::string, double> byName(cbc.values.begin(), cbc.values.end());
    std::vector<double> activity(static_cast<size_t>(p.m), 0.0);
    for (int32_t j = 0; j < p.n; ++j) {
        const auto it = byName.find(p.colNames[static_cast<size_t>(j)]);
        s.GetXx()[j] = it == byName.end() ? 0.0 : it->second;
    }
    for (const WorkerProblem::Entry& e : p.entries)
        activity[static_cast<size_t>(e.row)] += e.a * s.GetXxConst()[e.col];
    for (int32_t i = 0; i < p.m; ++i) s.GetXs()[i] = activity[static_cast<size_t>(i)];
    return s;
}

// Whether x lies in the worker's local bounds of every row and column
// (within tol); the first position outside, or -1.
inline int32_t FirstPositionOutside(TreeWorker& w, const MipSolution& x, double tol) {
    const int32_t m = w.GetNumRows();
    for (int32_t p = 0; p < m + w.GetNumCols(); ++p) {
        uint8_t key;
        double lower, upper;
        w.GetLocalBound(p, key, lower, upper);
        const double v = p < m ? x.GetXsConst()[p] : x.GetXxConst()[p - m];
        if (HasLowerBound(key) && v < lower - tol) return p;
        if (HasUpperBound(key) && v > upper + tol) return p;
    }
    return -1;
}

// One strong-branching call's outputs.
struct StrongOutcome {
    int32_t downStatus = -1, upStatus = -1;
    bool downPrimal = false, downDual = false, upPrimal = false, upDual = false;
    double downObjective = 0, upObjective = 0;
    int32_t downFractional = 0, upFractional = 0;
    int64_t downIterations = 0, upIterations = 0;
    int64_t violated = -1, changes = 0;
    int64_t tallies[4][4] = {};
};

struct StrongRequest {
    int64_t iterationLimit = INT64_MAX;
    double parentObjective = 0.0;
    double cutoff = DBL_MAX;
    bool propagate = true;
    bool learn = false;
    bool offer = false;
    int32_t offerLimit = 0;
    int64_t workLimit = INT64_MAX;
};

inline StrongOutcome StrongBranchOn(TreeWorker& w, int32_t position, double value, const StrongRequest& q,
                                    int32_t* offerCount = nullptr) {
    StrongOutcome o;
    int32_t offers = 0;
    w.StrongBranch(position, value, o.downStatus, o.upStatus, o.downPrimal, o.downDual, o.upPrimal, o.upDual,
                   o.downObjective, o.upObjective, o.downFractional, o.upFractional, o.downIterations,
                   o.upIterations, q.iterationLimit, q.parentObjective, q.cutoff, true, true, true, q.propagate,
                   q.workLimit, q.offer, offerCount ? *offerCount : offers, q.offerLimit, q.learn, o.violated,
                   o.changes, o.tallies[0], o.tallies[1], o.tallies[2], o.tallies[3]);
    return o;
}

// The worker positions of the fractional candidates of the node solution,
// most fractional first (ties by position).
inline std::vector<int32_t> MostFractional(TreeWorker& w, size_t limit) {
    std::vector<std::pair<double, int32_t>> order;
    const int32_t m = w.GetNumRows();
    const MipSolution& x = w.GetNodeSolution();
    for (const int32_t p : w.GetFracVars()) {
        const double v = p < m ? x.GetXsConst()[p] : x.GetXxConst()[p - m];
        const double f = std::fabs(v - std::trunc(v));
        order.emplace_back(-std::min(f, 1.0 - f), p);
    }
    std::sort(order.begin(), order.end());
    std::vector<int32_t> out;
    for (size_t k = 0; k < order.size() && k < limit; ++k) out.push_back(order[k].second);
    return out;
}

// The harness's branch-decision callback: before the stand-in selector
// branches, the five most fractional candidates are strong-branched with
// learning. A candidate with both children out ends the node; learning that
// changed the node has the node loop solve its LP again (a few times per
// node at most).
struct StrongHarness {
    int32_t candidates = 5;
    int64_t iterationLimit = 200;
    int64_t calls = 0;
    int64_t resolves = 0;
    int64_t prunes = 0;
    const Node* lastNode = nullptr;
    int32_t resolvesAtNode = 0;

    static int32_t Callback(int32_t where, void* info, void* user) {
        if (where != VnlWhereOptMipBranchDecision) return 0;
        auto* self = static_cast<StrongHarness*>(user);
        auto* decision = static_cast<BranchDecisionInfo*>(info);
        decision->reply = self->Decide(*static_cast<TreeWorker*>(decision->worker));
        return 0;
    }

    int32_t Decide(TreeWorker& w) {
        if (w.GetCurrentNode() != lastNode) {
            lastNode = w.GetCurrentNode();
            resolvesAtNode = 0;
        }
        const int32_t m = w.GetNumRows();
        const std::vector<int32_t> chosen = MostFractional(w, static_cast<size_t>(candidates));
        if (chosen.empty()) return 0;
        std::vector<double> values;
        for (const int32_t p : chosen)
            values.push_back(p < m ? w.GetNodeSolution().GetXsConst()[p] : w.GetNodeSolution().GetXxConst()[p - m]);
        const double parent = w.GetLpSolution().PrimalObjective(w.GetNumLpRowsWithCuts(), w.GetNumLpCols(),
                                                                w.GetLpRowBounds(), w.GetLpColBounds(),
                                                                w.GetLpObjOffset(), false);
        w.BeginBranching();
        int64_t changes = 0;
        bool dead = false;
        for (size_t k = 0; k < chosen.size() && !dead; ++k) {
            StrongRequest q;
            q.iterationLimit = iterationLimit;
            q.parentObjective = parent;
            q.learn = true;
            const StrongOutcome o = StrongBranchOn(w, chosen[k], values[k], q);
            ++calls;
            changes += o.changes;
            const bool downOut = o.downStatus == 6 || o.downStatus == 8;
            const bool upOut = o.upStatus == 6 || o.upStatus == 8;
            dead = downOut && upOut;
        }
        w.EndBranching();
        if (dead) {
            ++prunes;
            return 7;
        }
        if (changes > 0 && resolvesAtNode < 3) {
            ++resolvesAtNode;
            ++resolves;
            return 5;
        }
        return 0;
    }
};

}  // namespace mipsolver::test
