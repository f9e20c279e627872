/*
 * Picks the concrete solution or transaction class for a list or knapsack node by its kind and
 * hands ownership to the caller. The three switches mirror each other: a kind that has a root part
 * also has an incremental and a transaction part, over the same number type, and a new kind needs
 * a case in each.
 */
#include "search/CollectionPartFactory.h"

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "search/KnapsackSolution.h"
#include "search/ListSolution.h"

namespace tarvek {

std::unique_ptr<LoadableNodeSolution> makeCollectionRootPart(const DagFixedFields& graph, uint32_t node) {
    switch (graph.kind[node]) {
        case kindKnapsack: return std::make_unique<RootKnapsackSolution<long long>>();
        case kindDoubleKnapsack: return std::make_unique<RootKnapsackSolution<double>>();
        case kindList: return std::make_unique<RootListSolution>();
        // Another kind is not an error here; the caller has to test for null before using the
        // part.
        default: return nullptr;
    }
}

std::unique_ptr<LoadableNodeSolution> makeCollectionIncrementalPart(const DagFixedFields& graph, uint32_t node) {
    switch (graph.kind[node]) {
        case kindKnapsack: return std::make_unique<IncrementalKnapsackSolution<long long>>();
        case kindDoubleKnapsack: return std::make_unique<IncrementalKnapsackSolution<double>>();
        case kindList: return std::make_unique<IncrementalListSolution>();
        default: return nullptr;
    }
}

std::unique_ptr<NodeTransaction> makeCollectionTransactionPart(const DagFixedFields& graph, uint32_t node) {
    switch (graph.kind[node]) {
        case kindKnapsack: return std::make_unique<KnapsackTransaction<long long>>();
        case kindDoubleKnapsack: return std::make_unique<KnapsackTransaction<double>>();
        case kindList: return std::make_unique<ListTransaction>();
        default: return nullptr;
    }
}

}  // namespace tarvek
