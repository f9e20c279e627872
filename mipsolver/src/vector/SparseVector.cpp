/*
 * Permutes the list in place by Fisher-Yates, from the last entry down.
 */
#include "vector/SparseVector.h"

namespace mipsolver {

void IntIndexList::Shuffle() {
    for (int32_t i = nnz_ - 1; i >= 1; --i) std::swap(items_[i], items_[env_->RandomInt(i + 1)]);
    Remark(nnz_);
}

}  // namespace mipsolver
