// The hand-over of propagated bounds into the branch-and-cut driver's global
// bounds.
#include <algorithm>

#include "memmanager/MemPools.h"
#include "memmanager/MemStl.h"
#include "mip/BranchCut.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"

namespace mipsolver {

// Hands the bounds, keys and types that propagation derived to branchCut, which must have the same
// numbers of rows and columns. One set of buffers serves both passes, so the row results are
// written out before GetPropagatedColumns overwrites them. The propagation object itself stays
// unchanged.
void DomainProp::ApplyChangesToBranchCut(BranchCut& branchCut) const {
    Guarded([&] {
        if (branchCut.GetNumRows() != numRows || branchCut.GetNumCols() != numCols) ThrowInternalError();
        // Both passes share these buffers, so the larger dimension sets their length: 300 rows and
        // 500 columns give 500 entries, of which the row pass can use up to 300.
        const auto n = static_cast<size_t>(std::max(numRows, numCols));
        MemManager& manager = env->GetMemory()->Manager();
        MemVector<int32_t> indices(n, 0, MemStl<int32_t>(&manager, MemModuleMipBranchCut));
        MemVector<uint8_t> types(n, 0, MemStl<uint8_t>(&manager, MemModuleMipBranchCut));
        MemVector<uint8_t> keys(n, 0, MemStl<uint8_t>(&manager, MemModuleMipBranchCut));
        MemVector<double> lowers(n, 0.0, MemStl<double>(&manager, MemModuleMipBranchCut));
        MemVector<double> uppers(n, 0.0, MemStl<double>(&manager, MemModuleMipBranchCut));
        // One flag for the rows and the columns alike, true just when useLogics is off.
        const bool fix = !useLogics;
        const int32_t rows =
            GetPropagatedRows(indices.data(), types.data(), keys.data(), lowers.data(), uppers.data());
        for (int32_t k = 0; k < rows; ++k) {
            branchCut.SetRowBounds(indices[k], keys[k], lowers[k], uppers[k], false, fix);
            branchCut.SetRowType(indices[k], types[k], false);
        }
        const int32_t cols =
            GetPropagatedColumns(indices.data(), types.data(), keys.data(), lowers.data(), uppers.data());
        for (int32_t k = 0; k < cols; ++k) {
            branchCut.SetColBounds(indices[k], keys[k], lowers[k], uppers[k], false, fix);
            branchCut.SetColType(indices[k], types[k], false);
        }
    });
}

}  // namespace mipsolver
