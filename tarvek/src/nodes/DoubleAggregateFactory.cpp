#include "nodes/DoubleAggregateFactory.h"

#include "kernel/NodeKind.h"
#include "nodes/NodeDoubleScalarMinMax.h"
#include "nodes/NodeDoubleScalarSum.h"

namespace tarvek {

Node* createDoubleAggregate(Dag& dag, uint32_t i) {
    switch (dag.graph().kind[i]) {
        case kindDoubleSum:
        case kindDoubleScalarSum:
            return createDoubleScalarSum(dag, i);
        case kindDoubleMin:
        case kindDoubleScalarMin:
            return createDoubleScalarMin(dag, i);
        case kindDoubleMax:
        case kindDoubleScalarMax:
            return createDoubleScalarMax(dag, i);
        default:
            return nullptr;
    }
}

}  // namespace tarvek
