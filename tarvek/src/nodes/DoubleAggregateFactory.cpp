/*
 * Creates the node objects for sums, minima and maxima over doubles, in plain and weighted forms.
 * The node's kind selects a class family, its operand count selects the subset type that completes
 * the class, and the object is then constructed in memory from the Dag's pools. The kind test and
 * the creating switch list the same six kinds and must be changed together.
 */
#include "nodes/DoubleAggregateFactory.h"

#include <new>

#include "kernel/NodeKind.h"
#include "nodes/Dag.h"
#include "nodes/NodeDoubleScalarMinMax.h"
#include "nodes/NodeDoubleScalarSum.h"

namespace tarvek {

namespace {

// Family stays an open template because the subset type is known only inside the callback, through
// the type carried by its tag argument.
template <template <typename> class Family>
Node* create(Dag& dag, uint32_t i) {
    return withSubsetKind(dag.operandCount(i), [&](auto kind) -> Node* {
        using Class = Family<typename decltype(kind)::type>;
        // Placement new into pool memory: the object must never be passed to delete.
        return new (dag.allocateNode(sizeof(Class))) Class(dag.graph(), i);
    });
}

// Each alias leaves just the subset type open, the shape create expects. Plain and weighted forms
// share a template and differ only in their two selectors.
template <typename S> using Sum = NodeDoubleScalarSumTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector>;
template <typename S>
using WeightedSum = NodeDoubleScalarSumTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector>;
template <typename S> using Min = NodeScalarMinTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector, double>;
template <typename S> using Max = NodeScalarMaxTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector, double>;
template <typename S>
using WeightedMin = NodeScalarMinTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector, double>;
template <typename S>
using WeightedMax = NodeScalarMaxTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector, double>;

}  // namespace

bool isDoubleAggregateKind(uint32_t kind) {
    switch (kind) {
        case kindDoubleSum:
        case kindDoubleScalarSum:
        case kindDoubleMin:
        case kindDoubleScalarMin:
        case kindDoubleMax:
        case kindDoubleScalarMax:
            return true;
        default:
            return false;
    }
}

Node* createDoubleAggregateNode(Dag& dag, uint32_t i) {
    switch (dag.graph().kind[i]) {
        case kindDoubleSum: return create<Sum>(dag, i);
        case kindDoubleScalarSum: return create<WeightedSum>(dag, i);
        case kindDoubleMin: return create<Min>(dag, i);
        case kindDoubleScalarMin: return create<WeightedMin>(dag, i);
        case kindDoubleMax: return create<Max>(dag, i);
        case kindDoubleScalarMax: return create<WeightedMax>(dag, i);
        // Null tells the caller that the kind is not handled here; no pool memory has been taken
        // by then.
        default: return nullptr;
    }
}

}  // namespace tarvek
