#pragma once

#include <cstdint>

namespace mipsolver {

class TreeWorker;

// The root pump step, last member of the root battery: with
// VnlPrmIntMipRootNodeHeuristicPump on and the worker at the root, refills
// the worker's fractional-candidate lists in a random order (advancing the
// worker's random generator). It finds no solution: always 0.
int32_t RunRootPump(TreeWorker& worker, int32_t pass, int32_t budget);

// The heuristic entry that does nothing: 0.
int32_t RunIdleHeuristic(TreeWorker& worker, int32_t pass, int32_t budget);

}  // namespace mipsolver
