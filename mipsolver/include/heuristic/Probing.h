#pragma once

#include <cstdint>

#include "vector/MarkArray.h"

namespace mipsolver {

class TreeWorker;

// The heuristic-table slot of the probing state.
constexpr int32_t kProbingSlot = 2;

// Probing at the worker's node: every fractional candidate of the node LP is
// rounded down and up in turn and each trial bound propagated. Phase 1 uses
// the propagation's cheap depth-limited one-sided probes (and the cliques
// and covers of both Logics for binaries) and fixes a candidate whose one
// direction fails; when it changed nothing, and a schedule allows it, phase 2
// probes a few candidates chosen by what earlier probes and branchings learnt
// with full propagation in both directions and applies what both outcomes
// prove: a fixing, bounds and types valid in both, implications of a binary.
// Gated by VnlPrmIntMipPresolveRootProbing at the root and by
// VnlPrmIntMipLocalNodeProbing below it; a budget below 1 does nothing.
// Returns 0 (nothing changed), 5 (bounds, types or fixings of the node
// changed), 6 (both directions of one candidate pass the objective cutoff)
// or 7 (the node is infeasible). Finds no solution.
int32_t RunProbing(TreeWorker& worker, int32_t pass, int32_t budget);

// The seven probing statistics kept per variable and summed over all
// variables, in this order.
enum : int32_t {
    ProbeStatInfeasible = 0,  // both directions infeasible
    ProbeStatFixing = 1,      // one direction infeasible: the variable fixed
    ProbeStatTightened = 2,   // existing bounds tightened by a fixing's propagation
    ProbeStatNewBound = 3,    // bounds that were absent before
    ProbeStatPropagatedFixing = 4,
    ProbeStatIntegerFixing = 5,
    ProbeStatImplication = 6,
    ProbeStatCount = 7,
};

// What the selection of full-probing candidates reads of one candidate.
struct ProbeCandidate {
    // The fractional part of its node value.
    double fraction = 0.0;
    // Already probed at the current node.
    bool probedHere = false;
    // The inference counts (down plus up) and the four inference
    // statistics averaged over both directions.
    int64_t inferenceCount = 0;
    double inference[4] = {};
    // Its full probes so far and its seven probing statistics.
    int64_t probes = 0;
    int64_t counts[ProbeStatCount] = {};
    // Both node bounds finite.
    bool ranged = false;
};

// What the selection reads of the whole pass.
struct ProbeSelection {
    // The global averages of the seven probing statistics (per full probe)
    // and of the four inference statistics (over both directions).
    double probeAverage[ProbeStatCount] = {};
    double inferenceAverage[4] = {};
    // At the root with no full probe made yet: every candidate is probed.
    bool firstRootPass = false;
    // The node's depth and the current maximum depth of the tree.
    int64_t depth = 0;
    int64_t maxDepth = 0;
};

// Scores the candidates and orders them into work (n entries of candidate
// index and score): the sure group (never probed, or whose probes all found
// an infeasibility or all a fixing) first, best score first, then the best
// promising ones, as many as the node's depth allows. Returns how many of
// the work entries the pass probes.
int32_t SelectProbeCandidates(const ProbeCandidate* candidates, int32_t n, const ProbeSelection& selection,
                              IdxPair<double>* work);

// The type of a column probed in both directions: node type t, and the
// types both propagations gave it.
uint8_t MergeProbedType(uint8_t t, uint8_t down, uint8_t up);

}  // namespace mipsolver
