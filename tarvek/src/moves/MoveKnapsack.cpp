/*
 * Toggles free items of a randomly drawn knapsack node directly in the node object, then marks the
 * node as changed so that the propagation picks it up. The context resolves the node objects once,
 * and the moves built on it share them.
 */
#include "moves/MoveKnapsack.h"

#include <type_traits>

#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

template <typename T>
KnapsackMoveContext<T>::KnapsackMoveContext(Dag* evaluation, const std::vector<uint32_t>& knapsacks,
                                            TargetingContext* targetingContext, uint32_t* randomState)
    : dag(evaluation), knapsackNodes(&knapsacks), targeting(targetingContext), seed(randomState) {
    nodes.reserve(knapsacks.size());
    // Nodes are appended in list order, so one index serves both nodes and knapsackNodes; perform
    // relies on this. The cast also fails for a knapsack of the other value type.
    for (uint32_t n : knapsacks) {
        auto* node = dynamic_cast<NodeKnapsack<T>*>(&evaluation->node(n));
        if (node == nullptr) {
            throw kernelError(QZ_ERROR_INTERNAL, "Node ", evaluation->graph().nodeToString(n), " is not a knapsack.");
        }
        nodes.push_back(node);
    }
}

template <typename T>
MoveKnapsack<T>::MoveKnapsack(uint32_t k, KnapsackMoveContext<T>* knapsacks)
    : Move(1, knapsacks->dag, knapsacks->seed), context(knapsacks), size(k) {
    name_ = formatMoveName(k, std::is_same_v<T, long long> ? "Knapsack" : "DoubleKnapsack");
    positions.reserve(k);
}

template <typename T>
bool MoveKnapsack<T>::perform() {
    const auto m = static_cast<uint32_t>(context->nodes.size());
    if (m == 0) return false;
    const uint32_t drawn = randomChoice(*seed_, m);
    NodeKnapsack<T>& node = *context->nodes[drawn];
    const std::vector<int32_t>& items = node.structure().freeItems;
    const auto n = static_cast<uint32_t>(items.size());
    if (n < size) return false;
    drawIndices(n, size, positions);
    // The drawn numbers are ranks in freeItems and not item numbers: with free items 4, 7, 9, rank
    // 1 toggles item 7.
    for (uint32_t p : positions) {
        const auto item = static_cast<uint32_t>(items[p]);
        node.setExcluded(item, !node.tExcluded(item));
    }
    // The node re-evaluates its frontiers in the propagation.
    dag_->propagation().markChanged(*dag_, (*context->knapsackNodes)[drawn]);
    return true;
}

template class KnapsackMoveContext<long long>;
template class KnapsackMoveContext<double>;
template class MoveKnapsack<long long>;
template class MoveKnapsack<double>;

}  // namespace tarvek
