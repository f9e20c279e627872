#pragma once

#include <cstdint>

#include "model/Env.h"

namespace mipsolver {

// Solves a 0/1 knapsack of one row with real profits and positive real
// weights by depth-first branch and bound over the items ranked by profit per
// weight, each node bounded by the linear relaxation of the items after it.
// Unless the items are ranked already, indices, weights and profits are
// rearranged in place into ranked order. best holds the best profit and
// bestVector (n entries, by ranked position) the best selection. One unit of
// work per node bound and one per item and ranking pass are added to
// workCounter; the search returns false, its best so far kept, once the
// counter reaches workLimit, and true when it ran to its end. A negative
// capacity ends at once with no selection and false. With integralProfits
// (every profit an integer, their sum exact in a double) node bounds are
// rounded down to integers, which prunes the nodes whose bound lies only a
// fraction above the best profit.
bool SolveRealKnapsack(Env& env, int32_t n, int32_t* indices, double capacity, double* weights, double* profits,
                       double& best, int32_t* bestVector, int64_t workLimit, int64_t& workCounter,
                       bool integralProfits = false);

}  // namespace mipsolver
