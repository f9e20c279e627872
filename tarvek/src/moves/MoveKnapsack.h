#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"
#include "nodes/NodeKnapsack.h"

namespace tarvek {

class Dag;
class TargetingContext;

// The knapsack nodes of one value type that a thread's knapsack moves work
// on: the kernel's list of knapsack nodes and their node objects in the
// thread's Dag, in list order.
template <typename T>
class KnapsackMoveContext {
public:
    // Throws KernelError INTERNAL when a listed node is no knapsack of type T.
    KnapsackMoveContext(Dag* dag, const std::vector<uint32_t>& knapsackNodes, TargetingContext* targeting,
                        uint32_t* seed);

    Dag* dag;
    const std::vector<uint32_t>* knapsackNodes;
    TargetingContext* targeting;
    uint32_t* seed;
    std::vector<NodeKnapsack<T>*> nodes;
};

// Flips the selection of k distinct free items of a knapsack node drawn at
// random (an item in the selection is set out of it, one out of it set in),
// then lets the Dag re-evaluate the node. Named "k-Knapsack" over integer
// knapsacks and "k-DoubleKnapsack" over double ones.
template <typename T>
class MoveKnapsack final : public Move {
public:
    MoveKnapsack(uint32_t k, KnapsackMoveContext<T>* context);
    // False, with nothing changed, when the drawn knapsack has fewer than k
    // free items.
    bool perform() override;
    bool allowsApproximateEvaluation() override { return false; }

    KnapsackMoveContext<T>* context;
    uint32_t size;
    std::vector<uint32_t> positions;
};

extern template class KnapsackMoveContext<long long>;
extern template class KnapsackMoveContext<double>;
extern template class MoveKnapsack<long long>;
extern template class MoveKnapsack<double>;

}  // namespace tarvek
