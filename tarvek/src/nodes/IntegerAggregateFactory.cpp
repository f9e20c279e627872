/*
 * Turns a node's kind and operand count into a concrete node class. The switch on the kind picks a
 * template family, then create picks the subset type and constructs the object in memory obtained
 * from the Dag. Both public functions switch over the same set of kinds, so a kind added to one
 * has to be added to the other.
 */
#include "nodes/IntegerAggregateFactory.h"

#include <new>

#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeAndTemplate.h"
#include "nodes/NodeDoubleProductTemplate.h"
#include "nodes/NodeOrTemplate.h"
#include "nodes/NodeProductTemplate.h"
#include "nodes/NodeScalarMaxTemplate.h"
#include "nodes/NodeScalarMinTemplate.h"
#include "nodes/NodeXorTemplate.h"

namespace tarvek {

namespace {

template <template <typename> class Family>
Node* create(Dag& dag, uint32_t i) {
    // The lambda is instantiated for each subset type it may be handed; the explicit Node* return
    // type gives all these instantiations one common result type.
    return withSubsetKind(dag.operandCount(i), [&](auto kind) -> Node* {
        using Class = Family<typename decltype(kind)::type>;
        // Placement new into the Dag's storage: the object must not be released with a plain
        // delete.
        return new (dag.allocateNode(sizeof(Class))) Class(dag, i);
    });
}

// create accepts only templates with a single type parameter, so these aliases fix the selectors
// and leave the subset type open.
template <typename S> using And = NodeAndTemplate<S>;
template <typename S> using Or = NodeOrTemplate<S>;
template <typename S> using Xor = NodeXorTemplate<S, IntConstantSelector>;
template <typename S> using Product = NodeProductTemplate<S, IntConstantSelector>;
template <typename S> using DoubleProduct = NodeDoubleProductTemplate<S, DoubleConstantSelector>;
template <typename S> using Max = NodeScalarMaxTemplate<S, IntConstantSelector, IntOneCoefficientSelector, long long>;
template <typename S> using Min = NodeScalarMinTemplate<S, IntConstantSelector, IntOneCoefficientSelector, long long>;
template <typename S>
using WeightedMax = NodeScalarMaxTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector, long long>;
template <typename S>
using WeightedMin = NodeScalarMinTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector, long long>;

}  // namespace

bool isIntegerAggregateKind(uint32_t kind) {
    switch (kind) {
        case kindAnd:
        case kindOr:
        case kindXor:
        case kindProduct:
        case kindDoubleProduct:
        case kindMax:
        case kindMin:
        case kindScalarMax:
        case kindScalarMin:
            return true;
        default:
            return false;
    }
}

Node* createIntegerAggregateNode(Dag& dag, uint32_t i) {
    switch (dag.graph().kind[i]) {
        case kindAnd: return create<And>(dag, i);
        case kindOr: return create<Or>(dag, i);
        case kindXor: return create<Xor>(dag, i);
        case kindProduct: return create<Product>(dag, i);
        case kindDoubleProduct: return create<DoubleProduct>(dag, i);
        // The plain and the scalar kinds share the same class templates and differ only in the
        // constant and coefficient selectors.
        case kindMax: return create<Max>(dag, i);
        case kindMin: return create<Min>(dag, i);
        case kindScalarMax: return create<WeightedMax>(dag, i);
        case kindScalarMin: return create<WeightedMin>(dag, i);
        default: return nullptr;
    }
}

}  // namespace tarvek
