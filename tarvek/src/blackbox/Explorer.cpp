/*
 * Passes itself to the sub-solver and keeps the returned point as proposal.
 */
#include "blackbox/Explorer.h"

#include "blackbox/SubSolver.h"

namespace tarvekblackbox {

void Explorer::propose(std::span<const DataPoint* const> data) { proposal_ = subSolver_.explore(*this, data); }

}  // namespace tarvekblackbox
