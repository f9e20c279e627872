#pragma once

#include "nodes/NodeIntExtremeTemplate.h"
#include "nodes/NodeScalarMax.h"
#include "nodes/SubsetKinds.h"

namespace tarvek {

// The maximum templates: S is the subset kind, the selectors fix where the
// constant and the coefficients are read, T is the value type. The integer
// forms (unit and weighted) are below; the double forms specialise T = double.
template <typename S, typename ConstantSelector, typename CoefficientSelector, typename T>
class NodeScalarMaxTemplate;

template <typename S, typename ConstantSelector, typename CoefficientSelector>
class NodeScalarMaxTemplate<S, ConstantSelector, CoefficientSelector, long long> final
    : public NodeIntExtremeTemplate<S, ConstantSelector, CoefficientSelector, true, NodeScalarMax<long long>> {
public:
    NodeScalarMaxTemplate(Dag& dag, uint32_t i)
        : NodeIntExtremeTemplate<S, ConstantSelector, CoefficientSelector, true, NodeScalarMax<long long>>(dag, i) {}
};

#define TARVEK_DECLARE_INT_MAX(S)                                                                        \
    extern template class NodeScalarMaxTemplate<S, IntConstantSelector, IntOneCoefficientSelector, long long>; \
    extern template class NodeScalarMaxTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector, long long>;
TARVEK_SUBSET_KINDS(TARVEK_DECLARE_INT_MAX)
#undef TARVEK_DECLARE_INT_MAX

}  // namespace tarvek
