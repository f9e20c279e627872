/*
 * Instantiates the xor node for every subset kind its header declares extern.
 */
#include "nodes/NodeXorTemplate.h"

namespace tarvek {

#define TARVEK_INSTANTIATE_XOR(S) template class NodeXorTemplate<S, IntConstantSelector>;
TARVEK_SUBSET_KINDS(TARVEK_INSTANTIATE_XOR)
#undef TARVEK_INSTANTIATE_XOR

}  // namespace tarvek
