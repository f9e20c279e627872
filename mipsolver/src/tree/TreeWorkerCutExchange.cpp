// Cut traffic between nodes, workers and the tree: closing a node's cut
// bookkeeping into its record and the export lists, importing and parking
// the local cuts of node records, taking over another worker's LP cut set
// and the tree's global bound changes.
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "tree/TreeWorker.h"
#include "tree/TreeWorkerCuts.h"

namespace mipsolver {

namespace {

// Per family: the counter of cuts entering the LP at the root, and the two
// node counters (tree-wide total, since the last hand-over).
struct FamilyCounters {
    int32_t root, nodes, run;
};
constexpr FamilyCounters kFamilyCounters[CutMethodEnd] = {
    {12, 26, 82}, {11, 25, 81}, {13, 27, 83}, {14, 28, 84}, {15, 29, 85}, {16, 30, 86}, {17, 31, 87},
    {18, 32, 88}, {21, 35, 91}, {22, 36, 92}, {19, 33, 89}, {20, 34, 90}, {23, 37, 93},
};

}  // namespace

void TreeWorker::CloseNodeCuts() {
    Guarded([&] {
        TreeWorkerCutState& s = *cuts;
        const bool atRoot = currentNode && currentNode->IsRoot();
        for (const uint64_t id : s.nodeCutsEntered) {
            const int32_t m = cutMethodOf(id);
            if (atRoot) {
                ++counters[10];
                if (m != CutMethodEnd) ++counters[kFamilyCounters[m].root];
            } else {
                ++counters[24];
                ++counters[80];
                if (m != CutMethodEnd) {
                    ++counters[kFamilyCounters[m].nodes];
                    ++counters[kFamilyCounters[m].run];
                }
            }
        }
        s.cutQueue.SetBuilt(false);
        if (s.nodeCutsEntered.empty() && s.nodeCutsLeft.empty() && s.nodeNewCuts.empty()) return;
        recordNodeCutChanges();
        s.nodeCutsEntered.clear();
        s.nodeCutsLeft.clear();
        s.nodeNewCuts.clear();
    });
}

void TreeWorker::recordNodeCutChanges() {
    TreeWorkerCutState& s = *cuts;
    for (const auto& [id, cutClass] : s.nodeNewCuts) {
        if (cutClass == 0) {
            s.exportCutIds.push_back(id);
            continue;
        }
        if (cutClass == 1) {
            s.exportCutIds2.push_back(id);
            continue;
        }
        const int32_t position = s.localCutPool.FindById(id);
        if (position < 0 || !currentNode) ThrowInternalError();
        uint8_t key = 0;
        double lower = 0.0;
        double upper = 0.0;
        int32_t nnz = 0;
        s.localCutPool.GetCut(position, key, lower, upper, nnz, s.indices.data(), s.values.data());
        counters[61] += nnz;
        counters[127] += nnz;
        // A node record that cannot hold the cut would let it outlive its
        // subtree.
        if (!currentNode->AddCut(numRows, numCols, cutClass, s.localCutPool.GetCutMethod(position), id, key, lower,
                                 upper, nnz, s.indices.data(), s.values.data()))
            ThrowInternalError();
    }
    if ((!s.nodeCutsEntered.empty() || !s.nodeCutsLeft.empty()) && !currentNode) ThrowInternalError();
    for (const uint64_t id : s.nodeCutsEntered) currentNode->AddCutActivated(numRows, numCols, 0, id);
    for (const uint64_t id : s.nodeCutsLeft) currentNode->AddCutDeactivated(numRows, numCols, 0, id);
}

bool TreeWorker::ImportCut(int32_t cutClass, int32_t method, uint64_t id, uint8_t key, double lower, double upper,
                           int32_t nnz, const int32_t* indices, const double* values) {
    return Guarded([&]() -> bool {
        TreeWorkerCutState& s = *cuts;
        if (s.activeCutIds.count(id) > 0) ThrowInternalError();
        if (s.parkedCutIds.erase(id) > 0) {
            s.activeCutIds.insert(id);
            // The queue holds the cut as parked: it is rebuilt before it
            // ranks the cut or sees it enter the LP.
            s.cutQueue.SetBuilt(false);
            return false;
        }
        CutPool& pool = cutClass == 0 || cutClass == 1 ? s.cutPool : s.localCutPool;
        const bool stored = pool.AddCut(static_cast<CutMethod>(method), key, lower, upper, nnz, indices, values, id,
                                        true, CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol);
        if (stored) {
            ++counters[65];
            ++counters[125];
            s.activeCutIds.insert(id);
            s.offLpCuts.insert(id);
        }
        return stored;
    });
}

void TreeWorker::ImportCutPool(int32_t cutClass, const CutPool& source) {
    Guarded([&] {
        // Reading a cut may merge the pool's pending entries: its contents
        // stay as they are.
        CutPool& pool = const_cast<CutPool&>(source);
        MemVector<int32_t>& indices = cuts->indices;
        MemVector<double>& values = cuts->values;
        for (int32_t i = 0; i < pool.GetNumCuts(); ++i) {
            uint8_t key = 0;
            double lower = 0.0;
            double upper = 0.0;
            int32_t nnz = 0;
            pool.GetCut(i, key, lower, upper, nnz, indices.data(), values.data());
            ImportCut(cutClass, pool.GetCutMethod(i), pool.GetCutId(i), key, lower, upper, nnz, indices.data(),
                      values.data());
        }
    });
}

void TreeWorker::ParkCut(uint64_t id) {
    Guarded([&] {
        TreeWorkerCutState& s = *cuts;
        if (s.activeCutIds.count(id) == 0 || s.parkedCutIds.count(id) > 0) ThrowInternalError();
        if (s.lpCutAdmitted.count(id) > 0) RemoveCutFromLp(id, false);
        s.activeCutIds.erase(id);
        s.parkedCutIds.insert(id);
        // A queue built before would still rank the cut.
        s.cutQueue.SetBuilt(false);
    });
}

void TreeWorker::ParkCutPool(const CutPool& pool) {
    for (int32_t i = 0; i < pool.GetNumCuts(); ++i) ParkCut(pool.GetCutId(i));
}

void TreeWorker::ReplayCutChange(uint64_t id, bool entering, bool record) {
    TreeWorkerCutState& s = *cuts;
    if (entering) {
        if (s.offLpCuts.count(id) > 0 && s.lpCutAdmitted.size() < static_cast<size_t>(cutRowRoom))
            AddCutToLp(id, record);
    } else if (s.lpCutAdmitted.count(id) > 0) {
        RemoveCutFromLp(id, record);
    }
}

void TreeWorker::CopyLpCutsFrom(TreeWorker& other) {
    Guarded([&] {
        if (other.index == index) return;
        TreeWorkerCutState& s = *cuts;
        nodeSolution.CopyFrom(other.nodeSolution, false);
        lpSolution.CopyFrom(other.lpSolution, false);
        const size_t all = static_cast<size_t>(numRows + numCols);
        if (other.varOrder.size() < all || varOrder.size() < all) ThrowInternalError();
        std::copy(other.varOrder.begin(), other.varOrder.begin() + static_cast<std::ptrdiff_t>(all), varOrder.begin());
        for (const uint64_t id : other.cuts->lpCutAdmitted) {
            const bool inLp = s.lpCutAdmitted.count(id) > 0;
            if (!inLp && s.offLpCuts.count(id) == 0) ThrowInternalError();
            if (!inLp) AddCutToLp(id, false);
        }
        // The copied LP solution has the other LP's shape and slot order: the
        // cut rows take the other's values by cut id (basic where the other
        // has no row for the cut), so that the basis stays one, and the build
        // is full and does not read the copied cut rows by position.
        const MipSolution& theirs = other.lpSolution;
        const bool theirRows = theirs.IsDefined() && theirs.GetKind() != MipSolution::DualOnly &&
                               theirs.GetNumRows() >= other.numLpRows + other.numLpCuts;
        const bool slotKeys =
            cutSolution.GetKind() != MipSolution::DualOnly && cutSolution.GetNumRows() >= numRows + cutRowRoom;
        const bool duals = slotKeys && cutSolution.GetKind() == MipSolution::PrimalAndDual &&
                           theirs.GetKind() == MipSolution::PrimalAndDual;
        for (size_t p = 0; slotKeys && p < lpCutIds.size(); ++p) {
            const int32_t row = numRows + static_cast<int32_t>(p);
            const auto at = other.cuts->lpCutSlot.find(lpCutIds[p]);
            const bool shared = theirRows && at != other.cuts->lpCutSlot.end() && at->second < other.numLpCuts;
            const int32_t from = shared ? other.numLpRows + at->second : 0;
            cutSolution.GetKs()[row] = shared ? theirs.GetKsConst()[from] : static_cast<int8_t>(VnlStaBa);
            cutSolution.GetXs()[row] = shared ? theirs.GetXsConst()[from] : 0.0;
            if (duals) {
                cutSolution.GetY()[row] = shared ? theirs.GetYConst()[from] : 0.0;
                cutSolution.GetYs()[row] = shared ? theirs.GetYsConst()[from] : 0.0;
            }
        }
        keepCutValues = true;
        RequestNodeLpBuild();
        BuildNodeLp();
    });
}

void TreeWorker::TakeGlobalBoundChanges(std::vector<VnlBoundSet>& list) {
    if (tentativeMode) return;
    pendingRecords.reserve(pendingRecords.size() + list.size());
    pendingRecords.insert(pendingRecords.end(), list.begin(), list.end());
    list.clear();
}

}  // namespace mipsolver
