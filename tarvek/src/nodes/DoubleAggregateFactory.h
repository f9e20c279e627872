#pragma once

#include <cstdint>

namespace tarvek {

class Dag;
class Node;

// Creates, in the Dag's node pools, the node object of a double sum, minimum
// or maximum (kinds "double_max", "double_min", "double_scalar_max",
// "double_scalar_min", "double_scalar_sum", "double_sum"), with the subset
// kind chosen by the operand count; nullptr for any other kind. The node
// factory calls it for the aggregate kinds it does not build itself.
Node* createDoubleAggregateNode(Dag& dag, uint32_t i);

// Whether createDoubleAggregateNode builds nodes of this kind.
bool isDoubleAggregateKind(uint32_t kind);

}  // namespace tarvek
