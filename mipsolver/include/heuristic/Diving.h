#pragma once

#include <cstdint>

namespace mipsolver {

class TreeWorker;

// The heuristic-table slot of diving.
constexpr int32_t kDivingKind = 7;

// Decides whether to dive below the worker's current node and runs up to
// three dives (three at the first root run: the default mode, then favouring
// down, then favouring up). Every change to the node (local bounds, types,
// the node LP and its state, the propagation's switches and queues) is
// undone before it returns; found solutions go to the incumbent pool with
// source 6. Returns 0 (nothing), 3 (steps accepted, no solution), 4 (a
// solution), 8 (an LP solve hit the time limit) or 9 (the user stopped one).
// The rank of a rounding direction's score under the dive's direction weight
// (1 and 0.4 by default, -1e10 for the direction a dive disfavours): the
// plain product for a score of at least 0; a negative score still ranks the
// favoured direction first and never lifts a disfavoured one above it.
double DiveDirectionRank(double score, double weight);

int32_t RunDiving(TreeWorker& worker, int32_t round, int32_t unused, int32_t kind);

}  // namespace mipsolver
