#pragma once

#include "search/Solution.h"
#include "search/Transaction.h"

namespace tarvek {

// The recording side (Side: ListSolution or KnapsackSolution<T>) of a node
// part that may belong to a loadable solution or to a transaction; null when
// the part has no such side. The owner tells which branch the part is of.
template <typename Side>
Side* partSide(NodeSolution* part) {
    if (part == nullptr) return nullptr;
    if (dynamic_cast<Transaction*>(part->owner()) != nullptr)
        return dynamic_cast<Side*>(static_cast<NodeTransaction*>(part));
    return dynamic_cast<Side*>(static_cast<LoadableNodeSolution*>(part));
}

// The part of a loadable solution as its loadable class (Part:
// LoadableListSolution, LoadableKnapsackSolution<T>); null otherwise.
template <typename Part>
Part* loadablePartAs(NodeSolution* part) {
    if (part == nullptr || dynamic_cast<Transaction*>(part->owner()) != nullptr) return nullptr;
    return dynamic_cast<Part*>(static_cast<LoadableNodeSolution*>(part));
}

template <typename Part>
const Part* loadablePartAs(const NodeSolution* part) {
    if (part == nullptr || dynamic_cast<const Transaction*>(part->owner()) != nullptr) return nullptr;
    return dynamic_cast<const Part*>(static_cast<const LoadableNodeSolution*>(part));
}

}  // namespace tarvek
