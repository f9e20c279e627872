#pragma once

#include <cstdint>

namespace tarvek {

class Dag;
class Node;

// The node classes of the collection kinds: list decisions and the list
// operators, families, user functions and their users, knapsack and stock
// nodes with their item and total nodes. The node factory asks here for
// these kinds.

// Whether the kind is one of these.
bool isCollectionNodeKind(uint32_t kind);
// The node object of node i, allocated from the Dag's pools; null when its
// kind is none of these.
Node* makeCollectionNode(Dag& dag, uint32_t i);

}  // namespace tarvek
