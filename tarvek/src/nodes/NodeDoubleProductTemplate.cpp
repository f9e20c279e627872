#include "nodes/NodeDoubleProductTemplate.h"

namespace tarvek {

#define TARVEK_INSTANTIATE_DOUBLE_PRODUCT(S) template class NodeDoubleProductTemplate<S, DoubleConstantSelector>;
TARVEK_SUBSET_KINDS(TARVEK_INSTANTIATE_DOUBLE_PRODUCT)
#undef TARVEK_INSTANTIATE_DOUBLE_PRODUCT

}  // namespace tarvek
