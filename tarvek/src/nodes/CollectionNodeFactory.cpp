#include "nodes/CollectionNodeFactory.h"

#include <new>
#include <utility>

#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeKnapsack.h"
#include "nodes/NodeStock.h"

namespace tarvek {

namespace {

template <typename C, typename... Args>
Node* make(Dag& dag, Args&&... args) {
    void* memory = dag.allocateNode(sizeof(C));
    return new (memory) C(std::forward<Args>(args)...);
}

}  // namespace

bool isCollectionNodeKind(uint32_t kind) {
    switch (kind) {
        case kindStock:
        case kindDoubleStock:
        case kindStockDouble:
        case kindStockInt:
        case kindKnapsack:
        case kindDoubleKnapsack:
        case kindKnapsackInt:
        case kindKnapsackDouble:
        case kindKnapsackBool:
            return true;
        default:
            return false;
    }
}

Node* makeCollectionNode(Dag& dag, uint32_t i) {
    switch (dag.graph().kind[i]) {
        case kindStock: return make<NodeStock<long long>>(dag);
        case kindDoubleStock: return make<NodeStock<double>>(dag);
        case kindStockDouble: return make<NodeStockDouble>(dag);
        case kindStockInt: return make<NodeStockInt>(dag);
        case kindKnapsack: return make<NodeKnapsack<long long>>(dag);
        case kindDoubleKnapsack: return make<NodeKnapsack<double>>(dag);
        case kindKnapsackInt: return make<NodeKnapsackInt>(dag);
        case kindKnapsackDouble: return make<NodeKnapsackDouble>(dag);
        case kindKnapsackBool: return make<NodeKnapsackBool>(dag);
        default: return nullptr;
    }
}

}  // namespace tarvek
