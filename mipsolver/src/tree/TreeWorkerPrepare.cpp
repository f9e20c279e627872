// What the node loop does around a node: the statuses it starts from, the
// global changes other workers left, the contradictions of the branching
// bounds, the LP cut reference, the edge weights handed to the factor, the
// dual pools and the children of a branching.
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

void TreeWorker::SaveStartStatuses(int8_t* rowTarget, int8_t* colTarget) {
    const int8_t* ks = nodeSolution.GetKsConst();
    const int8_t* kx = nodeSolution.GetKxConst();
    if (rowTarget && ks)
        for (int32_t r = 0; r < numRows; ++r) rowTarget[r] = ks[r];
    if (colTarget && kx)
        for (int32_t j = 0; j < numCols; ++j) colTarget[j] = kx[j];
}

void TreeWorker::SetGlobalVarType(int32_t p, uint8_t type) {
    checkPosition(p);
    if (tentativeMode) return;
    RowColData& g = globalStore(p);
    const int32_t k = indexOf(p);
    g.SetType(k, type);
    // A variable that becomes more integral is so at every node.
    const uint8_t local = localStore(p).GetTypes()[k];
    const bool moreIntegral = (type == VnlVarTypeBin && local != VnlVarTypeBin) ||
                              (IsIntegerType(type) && !IsIntegerType(local));
    if (moreIntegral) SetVarType(p, type, false, true, true);
}

int32_t TreeWorker::ApplyPendingGlobalChanges() {
    if (tentativeMode) return 0;
    const double tol = dbParams.Value(VnlPrmDbSimTolPrim);
    int32_t code = 0;
    // Every record is applied before a contradiction is reported.
    for (const VnlBoundSet& r : pendingRecords) {
        const uint8_t globalType = globalStore(r.position).GetTypes()[indexOf(r.position)];
        if (static_cast<uint8_t>(r.type) != globalType) SetGlobalVarType(r.position, static_cast<uint8_t>(r.type));
        uint8_t key = static_cast<uint8_t>(r.key);
        double lower = r.lower, upper = r.upper;
        const bool changed = TightenLocalBounds(r.position, key, lower, upper, true, false, true, true, true);
        if (changed && (key == VnlBndRa || key == VnlBndFx) && lower > upper + tol) code = 5;
    }
    pendingRecords.clear();
    return code;
}

bool TreeWorker::BranchBoundConflicts(int32_t p, uint8_t key, double lower, double upper, double tol) const {
    uint8_t gk;
    double gl, gu;
    GetGlobalBound(p, gk, gl, gu);
    if (HasUpperBound(gk) && HasLowerBound(key) && lower - tol > gu) return true;
    return HasLowerBound(gk) && HasUpperBound(key) && gl - tol > upper;
}

int32_t TreeWorker::CheckLocalBoundOrder() const {
    const double tol = dbParams.Value(VnlPrmDbSimTolPrim);
    const auto crossed = [tol](const RowColData& d, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            const uint8_t key = d.GetBoundKeys()[k];
            if ((key == VnlBndRa || key == VnlBndFx) && d.GetLowerBounds()[k] > d.GetUpperBounds()[k] + tol)
                return true;
        }
        return false;
    };
    return crossed(localRowBounds, numRows) || crossed(localColBounds, numCols) ? 5 : 0;
}

void TreeWorker::ResetRefLpCutIds() {
    if (static_cast<int32_t>(lpCutIds.size()) < numLpCuts) ThrowInternalError();
    for (int32_t k = 0; k < cutRowRoom; ++k)
        refLpCutIds[static_cast<size_t>(k)] = k < numLpCuts ? lpCutIds[static_cast<size_t>(k)] : 0;
}

void TreeWorker::LoadEdgeWeights() {
    if (!lpSolution.IsDefined()) return;
    luIsRestoredCopy = false;
    const int32_t m = numLpRows + numLpCuts;
    const int32_t n = numLpCols;
    if (static_cast<int32_t>(loadWeights.size()) != m) loadWeights.resize(static_cast<size_t>(m), 1.0);
    const int32_t* head = lpSolution.GetBasisHeadConst();
    if (head && keepEdgeWeights)
        for (int32_t i = 0; i < m; ++i) {
            const int32_t v = head[i];
            int32_t q = -1;
            if (v >= 0 && v < numLpRows)
                q = lpToRow[static_cast<size_t>(v)];
            else if (v >= numLpRows && v < m)
                q = numRows + numCols + (v - numLpRows);
            else if (v >= m && v < m + n)
                q = numRows + lpToCol[static_cast<size_t>(v - m)];
            // An entry that names no variable keeps what it had.
            if (q >= 0 && q < static_cast<int32_t>(edgeWeights.size()))
                loadWeights[static_cast<size_t>(i)] = edgeWeights[static_cast<size_t>(q)];
        }
    if (lu.GetDimension() != m) lu.Reset(m);
    if (keepEdgeWeights) lu.SetEdgeWeights(loadWeights.empty() ? nullptr : loadWeights.data());
}

void TreeWorker::PurgeDualPools() {
    StartClock(17);
    // A stored dual solution or ray that has achieved nothing in 400 uses for
    // each use it was good for goes.
    for (MipSolutionPool* pool : {&dualPool, &farkasPool})
        for (int32_t i = pool->GetNumSolutions() - 1; i >= 0; --i) {
            const MipSolution& s = *pool->GetSolution(i);
            if (static_cast<double>(s.GetIdleCount()) / (static_cast<double>(s.GetUseCount()) + 1.0) > 400.0)
                pool->Remove(i);
        }
    StopClock(17);
}

void TreeWorker::CollectChildren() {
    for (int32_t i = 0; i < branching.GetNumChildren(); ++i) branchVars.push_back(branching.GetChild(i));
}

}  // namespace mipsolver
