/*
 * Supplies default profit bounds, 0 and the int64 maximum, which let nothing be excluded.
 */
#include "cuts/knapsack/BaseKnapsackSolver.h"

#include <limits>

namespace operations_research {

void BaseKnapsackSolver::GetProfitBounds(int32_t, bool, int64_t* lower, int64_t* upper) {
    *lower = 0;
    *upper = std::numeric_limits<int64_t>::max();
}

}  // namespace operations_research
