/*
 * Instantiates NodeOrTemplate for the subset kinds listed by TARVEK_SUBSET_KINDS.
 */
#include "nodes/NodeOrTemplate.h"

namespace tarvek {

#define TARVEK_INSTANTIATE_OR(S) template class NodeOrTemplate<S>;
TARVEK_SUBSET_KINDS(TARVEK_INSTANTIATE_OR)
#undef TARVEK_INSTANTIATE_OR

}  // namespace tarvek
