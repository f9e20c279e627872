#include "mip/BranchCut.h"

#include "model/ReturnCode.h"

namespace mipsolver {

BranchCut::BranchCut(Env* env, int32_t rows, int32_t cols, int32_t subMipLevel)
    : env_(env),
      rows_(rows),
      cols_(cols),
      pseudoCost_(env, rows, cols),
      inference_(env, rows, cols),
      branchLog_(env, rows, cols),
      logics_(env, rows, cols) {
    stats_.Reset(subMipLevel);
}

void BranchCut::Run() { returnCode_ = VnlRetUnSupport; }

}  // namespace mipsolver
