#pragma once

#include <cstdint>

namespace mipsolver {

class TreeWorker;

// The heuristic-table slot of diving.
constexpr int32_t kDivingKind = 7;

// The rank a dive gives rounding a candidate in a direction of the given
// weight, from its diving score (larger ranks first). Diving scores are often
// negative, so a plain product would turn the preference round: a positive
// weight scales a positive score and divides a negative one, so the favoured
// direction (weight 1 against 0.4) leads whatever the sign; a negative weight
// (-1e10, a disfavoured direction) puts the candidate below every favoured one
// while keeping the order of the disfavoured ones by score.
double DiveDirectionRank(double score, double weight);

// Decides whether to dive below the worker's current node and runs up to
// three dives (three at the first root run: the default mode, then favouring
// down, then favouring up). Every change to the node (local bounds, types,
// the node LP and its state, the propagation's switches and queues) is
// undone before it returns; found solutions go to the incumbent pool with
// source 6. Returns 0 (nothing), 3 (steps accepted, no solution), 4 (a
// solution), 8 (an LP solve hit the time limit) or 9 (the user stopped one).
int32_t RunDiving(TreeWorker& worker, int32_t round, int32_t unused, int32_t kind);

}  // namespace mipsolver
