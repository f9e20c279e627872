#pragma once

#include <cstdint>

namespace tarvek {

class Dag;
class Node;

// Creates, in the Dag's node pools, the node object of an and, or, xor,
// integer or double product, or integer (weighted) minimum or maximum node,
// with the subset kind chosen by the operand count; nullptr for any other
// kind. The node factory calls it for the aggregate kinds it does not build
// itself.
Node* createIntegerAggregateNode(Dag& dag, uint32_t i);

// Whether createIntegerAggregateNode builds nodes of this kind.
bool isIntegerAggregateKind(uint32_t kind);

}  // namespace tarvek
