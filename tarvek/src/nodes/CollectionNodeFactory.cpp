/*
 * Maps the kind of a graph node to the class that implements it, for lists, stocks, knapsacks,
 * families and user functions. The kind test tells whether a kind belongs here, and the maker
 * reads the kind of node i and constructs the matching object in memory taken from the Dag's
 * pools. The two switches have to agree: a kind that passes the test but has no case in the maker
 * yields null. The objects come out without their node index; the Dag hands it to them through
 * init, after it has built all its nodes.
 */
#include "nodes/CollectionNodeFactory.h"

#include <new>
#include <utility>

#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeFamily.h"
#include "nodes/NodeFunction.h"
#include "nodes/NodeKnapsack.h"
#include "nodes/NodeListOperators.h"
#include "nodes/NodeListVar.h"
#include "nodes/NodeStock.h"

namespace tarvek {

namespace {

// Constructs a C in a pool slot of exactly sizeof(C) bytes. The slot stays the Dag's: it runs the
// destructor itself and frees the memory by whole chunks, so the result must not be passed to
// delete.
template <typename C, typename... Args>
Node* make(Dag& dag, Args&&... args) {
    void* memory = dag.allocateNode(sizeof(C));
    return new (memory) C(std::forward<Args>(args)...);
}

}  // namespace

// Mixes a list of single kinds with a range test, so the answer depends on the order of the kind
// enumeration. A kind inserted between kindIntFunction and kindDoubleFunCall is accepted here at
// once, yet the maker returns null for it until it gets a case of its own.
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
        case kindList:
        case kindListAt:
        case kindDoubleListAt:
        case kindCount:
        case kindIndexOf:
        case kindWhere:
        case kindPartition:
        case kindDisjoint:
            return true;
        default:
            // Functions, their parameters, ranges, aggregates, arrays and calls.
            return kind >= kindIntFunction && kind <= kindDoubleFunCall;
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
        case kindList: return make<NodeListVar>(dag);
        case kindListAt: return make<NodeListAt<long long>>(dag);
        case kindDoubleListAt: return make<NodeListAt<double>>(dag);
        case kindCount: return make<NodeListCount>(dag);
        case kindIndexOf: return make<NodeListIndexOf>(dag);
        case kindWhere: return make<NodeFamilyWhere>(dag);
        case kindPartition: return make<NodePartition>(dag);
        case kindDisjoint: return make<NodeDisjoint>(dag);
        case kindIntFunction: return make<NodeFunction<long long>>(dag);
        case kindDoubleFunction: return make<NodeFunction<double>>(dag);
        // Boolean arguments use the integer instantiation; the boolean arrays and calls further
        // down do the same.
        case kindBoolFunArg:
        case kindIntFunArg: return make<NodeFunArg<long long>>(dag);
        case kindDoubleFunArg: return make<NodeFunArg<double>>(dag);
        case kindRange: return make<NodeRange>(dag);
        case kindIntFunSum: return make<NodeFunSum<long long>>(dag);
        case kindDoubleFunSum: return make<NodeFunSum<double>>(dag);
        case kindIntFunProduct: return make<NodeFunProduct<long long>>(dag);
        case kindDoubleFunProduct: return make<NodeFunProduct<double>>(dag);
        case kindIntFunMin: return make<NodeFunMin<long long>>(dag);
        case kindDoubleFunMin: return make<NodeFunMin<double>>(dag);
        case kindIntFunMax: return make<NodeFunMax<long long>>(dag);
        case kindDoubleFunMax: return make<NodeFunMax<double>>(dag);
        case kindFunAnd: return make<NodeFunAnd>(dag);
        case kindFunOr: return make<NodeFunOr>(dag);
        case kindFunXor: return make<NodeFunXor>(dag);
        case kindDoubleFunArray: return make<NodeFunArray<double>>(dag);
        case kindIntFunArray:
        case kindBoolFunArray: return make<NodeFunArray<long long>>(dag);
        case kindBoolFunCall:
        case kindIntFunCall: return make<NodeFunCall<long long>>(dag);
        case kindDoubleFunCall: return make<NodeFunCall<double>>(dag);
        default: return nullptr;
    }
}

}  // namespace tarvek
