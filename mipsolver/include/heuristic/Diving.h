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
int32_t RunDiving(TreeWorker& worker, int32_t round, int32_t unused, int32_t kind);

}  // namespace mipsolver
