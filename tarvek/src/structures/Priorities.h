#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class DagFixedFields;

// Priority levels of the kernel graph: level 0 belongs to the constraints,
// level i + 1 to objective i, and L (the graph's lastPriority) to the nodes
// that nothing uses. The caller fills every entry with L first.

// Gives the objectives, the constraints and the explicitly kept nodes their
// own level: a marked objective i takes min(i + 1, L), an unmarked one 0.
void seedPriorities(const DagFixedFields& graph, std::vector<uint32_t>& priorities);

// Lowers every operand to the smallest level of its users, ranks from the top
// down, so that a node ends with the smallest level among the constraints,
// objectives and kept nodes that reach it.
void spreadPriorities(const DagFixedFields& graph, std::vector<uint32_t>& priorities);

}  // namespace tarvek
