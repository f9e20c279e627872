/*
 * Emits the integer product's code once per subset kind, matching the header's extern
 * declarations.
 */
#include "nodes/NodeProductTemplate.h"

namespace tarvek {

#define TARVEK_INSTANTIATE_PRODUCT(S) template class NodeProductTemplate<S, IntConstantSelector>;
TARVEK_SUBSET_KINDS(TARVEK_INSTANTIATE_PRODUCT)
#undef TARVEK_INSTANTIATE_PRODUCT

}  // namespace tarvek
