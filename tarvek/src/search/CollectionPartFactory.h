#pragma once

#include <cstdint>
#include <memory>

#include "search/Solution.h"

namespace tarvek {

// The node parts of the structured kinds (list decisions and knapsack nodes),
// new, empty and unattached; null for any other kind.
std::unique_ptr<LoadableNodeSolution> makeCollectionRootPart(const DagFixedFields& graph, uint32_t node);
std::unique_ptr<LoadableNodeSolution> makeCollectionIncrementalPart(const DagFixedFields& graph, uint32_t node);
std::unique_ptr<NodeTransaction> makeCollectionTransactionPart(const DagFixedFields& graph, uint32_t node);

}  // namespace tarvek
