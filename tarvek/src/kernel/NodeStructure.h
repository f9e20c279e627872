#pragma once

#include <cstdint>

namespace tarvek {

class DagFixedFields;

// Base of the structures attached to kernel-graph nodes (list, stock,
// knapsack and native-function structures). The graph owns them; a node finds
// its structure through its first coefficient, the index in the graph's
// structure list.
class NodeStructure {
public:
    virtual ~NodeStructure() = default;
    // Told the node's position among the graph's collection nodes; ignored by
    // structures that keep no collection.
    virtual void setCollectionIndex(int32_t /*index*/) {}
    // The collection index given above, -1 for structures without one.
    virtual int32_t collectionIndex() const { return -1; }
    // Called once when the graph has finished closing.
    virtual void close(const DagFixedFields& /*graph*/) {}
};

}  // namespace tarvek
