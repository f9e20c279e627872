// The small members of the root battery and the dispatcher that find nothing.
#include "heuristic/RootHeuristics.h"

#include "tree/TreeWorker.h"

namespace mipsolver {

int32_t RunRootPump(TreeWorker& worker, int32_t, int32_t) {
    if (worker.GetIntParams().Value(VnlPrmIntMipRootNodeHeuristicPump) != 0 && worker.IsAtRoot()) {
        double total = 0.0;
        worker.CollectFractionals(worker.GetFracVars(), worker.GetFracLpPositions(), worker.GetFracParts(),
                                  worker.GetFracWidths(), worker.GetFracScores(), total, true);
    }
    return 0;
}

int32_t RunIdleHeuristic(TreeWorker&, int32_t, int32_t) { return 0; }

}  // namespace mipsolver
