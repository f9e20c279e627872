/*
 * Emits the integer minimum in unit and weighted form for each subset kind.
 */
#include "nodes/NodeScalarMinTemplate.h"

namespace tarvek {

// The weighted form reads its constant after the n coefficients, the unit form at entry 0.
#define TARVEK_INSTANTIATE_INT_MIN(S)                                                                 \
    template class NodeScalarMinTemplate<S, IntConstantSelector, IntOneCoefficientSelector, long long>; \
    template class NodeScalarMinTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector, long long>;
TARVEK_SUBSET_KINDS(TARVEK_INSTANTIATE_INT_MIN)
#undef TARVEK_INSTANTIATE_INT_MIN

}  // namespace tarvek
