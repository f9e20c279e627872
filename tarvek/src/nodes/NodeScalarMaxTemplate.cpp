/*
 * Emits the integer maximum in unit and weighted form for each subset kind.
 */
#include "nodes/NodeScalarMaxTemplate.h"

namespace tarvek {

// The selectors pair up: the unit form's constant is entry 0, the weighted form's entry n.
#define TARVEK_INSTANTIATE_INT_MAX(S)                                                                 \
    template class NodeScalarMaxTemplate<S, IntConstantSelector, IntOneCoefficientSelector, long long>; \
    template class NodeScalarMaxTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector, long long>;
TARVEK_SUBSET_KINDS(TARVEK_INSTANTIATE_INT_MAX)
#undef TARVEK_INSTANTIATE_INT_MAX

}  // namespace tarvek
