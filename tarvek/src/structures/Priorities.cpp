/*
 * Computes priority levels in two steps over one array indexed by node: seedPriorities writes the
 * levels of the roots, then spreadPriorities carries the smaller ones down to the operands, so
 * seeding must come first.
 */
#include "structures/Priorities.h"

#include <algorithm>

#include "kernel/DagFixedFields.h"

namespace tarvek {

void seedPriorities(const DagFixedFields& graph, std::vector<uint32_t>& priorities) {
    const uint32_t levels = graph.lastPriority;
    for (size_t i = 0; i < graph.objectives.size(); ++i) {
        uint32_t level = 0;
        if (graph.objectiveLevelMask.test(static_cast<uint32_t>(i)))
            level = i < levels ? static_cast<uint32_t>(i + 1) : levels;
        priorities[graph.objectives[i]] = level;
    }
    // Written after the objectives, so that a node which is both objective and constraint ends at
    // 0.
    for (uint32_t n : graph.constraints) priorities[n] = 0;
    for (uint32_t n : graph.auxiliaryRoots) priorities[n] = 0;
}

void spreadPriorities(const DagFixedFields& graph, std::vector<uint32_t>& priorities) {
    // Going from the top rank down, a node's level is final before its operands read it.
    for (uint32_t r = graph.rankCount(); r-- > 0;)
        for (uint32_t n : graph.nodesOfRank(r))
            for (uint32_t operand : graph.operandsOf(n))
                priorities[operand] = std::min(priorities[operand], priorities[n]);
}

}  // namespace tarvek
