#pragma once

#include "nodes/NodeIntExtremeTemplate.h"
#include "nodes/NodeScalarMax.h"
#include "nodes/SubsetKinds.h"

namespace tarvek {

// The minimum templates: S is the subset kind, the selectors fix where the
// constant and the coefficients are read, T is the value type. The integer
// forms (unit and weighted) are below; the double forms specialise T = double.
template <typename S, typename ConstantSelector, typename CoefficientSelector, typename T>
class NodeScalarMinTemplate;

template <typename S, typename ConstantSelector, typename CoefficientSelector>
class NodeScalarMinTemplate<S, ConstantSelector, CoefficientSelector, long long> final
    : public NodeIntExtremeTemplate<S, ConstantSelector, CoefficientSelector, false, NodeScalarMin<long long>> {
public:
    NodeScalarMinTemplate(Dag& dag, uint32_t i)
        : NodeIntExtremeTemplate<S, ConstantSelector, CoefficientSelector, false, NodeScalarMin<long long>>(dag, i) {}
};

#define TARVEK_DECLARE_INT_MIN(S)                                                                        \
    extern template class NodeScalarMinTemplate<S, IntConstantSelector, IntOneCoefficientSelector, long long>; \
    extern template class NodeScalarMinTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector, long long>;
TARVEK_SUBSET_KINDS(TARVEK_DECLARE_INT_MIN)
#undef TARVEK_DECLARE_INT_MIN

}  // namespace tarvek
