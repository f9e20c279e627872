#include "nodes/NodeListStructure.h"

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"

namespace tarvek {

void NodeListStructure::close(const DagFixedFields& graph) {
    atPositions_.clear();
    for (size_t p = 0; p < atNodes_.size(); ++p)
        if (atNodes_[p] >= 0) atPositions_.push_back(static_cast<uint32_t>(p));
    hasIndexOfNodes_ = false;
    for (const int32_t node : indexOfNodes_) hasIndexOfNodes_ = hasIndexOfNodes_ || node >= 0;
    parents_.clear();
    parentOperandPositions_.clear();
    levelStart_.assign(graph.lastPriority + 1, 0);
    const std::span<const uint32_t> successors = graph.successorsOf(node_);
    const std::span<const uint32_t> positions = graph.successorPositionsOf(node_);
    // The successors are ordered by priority level: level k holds the entries
    // from the count at level k - 1 up to the count at level k.
    uint32_t k = 0;
    for (uint32_t level = 0; level <= graph.lastPriority; ++level) {
        levelStart_[level] = static_cast<uint32_t>(parents_.size());
        const uint32_t end = static_cast<uint32_t>(graph.successorCountAt(node_, level));
        for (; k < end; ++k) {
            const uint32_t parent = successors[k];
            // The readers the list wakes by what changed (a position, an
            // element, the length) are left out, but only when they are the
            // ones recorded here: any other reader is told of every change.
            // (A malformed reader without its second operand is left to the
            // operand checks of its node.)
            const bool twoOperands = graph.operandCount(parent) == 2 && positions[k] == 0;
            switch (graph.kind[parent]) {
                case kindListAt:
                case kindDoubleListAt: {
                    if (!twoOperands) break;
                    const uint32_t p = graph.operandsOf(parent)[1];
                    if (graph.kind[p] == kindConstant && atNode(graph.coefficientsOf(p)[0]) == static_cast<int32_t>(parent))
                        continue;
                    break;
                }
                case kindIndexOf: {
                    if (!twoOperands) break;
                    const uint32_t v = graph.operandsOf(parent)[1];
                    if (graph.kind[v] == kindConstant &&
                        indexOfNode(graph.coefficientsOf(v)[0]) == static_cast<int32_t>(parent))
                        continue;
                    break;
                }
                case kindCount:
                    if (countNode_ == static_cast<int32_t>(parent)) continue;
                    break;
                default:
                    break;
            }
            parents_.push_back(parent);
            parentOperandPositions_.push_back(positions[k]);
        }
    }
}

}  // namespace tarvek
