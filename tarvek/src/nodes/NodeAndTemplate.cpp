#include "nodes/NodeAndTemplate.h"

namespace tarvek {

#define TARVEK_INSTANTIATE_AND(S) template class NodeAndTemplate<S>;
TARVEK_SUBSET_KINDS(TARVEK_INSTANTIATE_AND)
#undef TARVEK_INSTANTIATE_AND

}  // namespace tarvek
