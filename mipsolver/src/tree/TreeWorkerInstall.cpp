// Node installation: the worker moves from its current node to another along
// the tree path, undoing the branching changes of the nodes it leaves and
// applying those of the nodes it enters, and keeps the path's branching
// positions in activeVars.
#include "model/Exc.h"
#include "tree/NodeDiff.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

void TreeWorker::AddPathVar(Node* node) {
    if (node->IsRoot()) return;
    const int32_t p = node->GetBranchIndex();
    // A position already on the path keeps the depth of the shallower node
    // that branched on it first.
    if (activeVars.PositionOf(p) < 0) activeVars.AppendNew(p, node->GetDepth());
}

void TreeWorker::RemovePathVar(Node* node) {
    if (node->IsRoot()) return;
    const int32_t p = node->GetBranchIndex();
    if (activeVars.PositionOf(p) < 0) ThrowInternalError();
    if (activeVars.GetValue(p) == node->GetDepth()) activeVars.Remove(p);
}

void TreeWorker::setNodeChange(Node* node, bool entering) {
    const NodeStorage* storage = node->GetStorage();
    if (!storage) ThrowInternalError();
    const int32_t p = storage->GetIndex();
    if (!storage->HasList()) {
        uint8_t k0, k1;
        double l0, u0, l1, u1;
        storage->GetSingle(k0, l0, u0, k1, l1, u1);
        if (storage->HasDiff()) {
            const NodeDiff& diff = storage->GetDiff();
            if (entering)
                diff.Apply(*this, p, k1, l1, u1, 0, nullptr, nullptr, nullptr, nullptr);
            else
                diff.Revert(*this, p, k0, l0, u0, 0, nullptr, nullptr, nullptr, nullptr);
        } else if (entering) {
            SetLocalBound(p, k1, l1, u1, false, true, true, true, true);
        } else {
            SetLocalBound(p, k0, l0, u0, false, true, true, true, true);
        }
        return;
    }
    const BranchVarList& list = storage->GetList();
    const int32_t n = list.GetCount();
    const uint8_t* keys = entering ? list.GetNewKeys() : list.GetOldKeys();
    const double* lowers = entering ? list.GetNewLowers() : list.GetOldLowers();
    const double* uppers = entering ? list.GetNewUppers() : list.GetOldUppers();
    if (storage->HasDiff()) {
        const NodeDiff& diff = storage->GetDiff();
        if (entering)
            diff.Apply(*this, p, 0, 0.0, 0.0, n, list.GetIndices(), keys, lowers, uppers);
        else
            diff.Revert(*this, p, 0, 0.0, 0.0, n, list.GetIndices(), keys, lowers, uppers);
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        SetLocalBound(list.GetIndices()[i], keys[i], lowers[i], uppers[i], false, true, true, true, true);
}

void TreeWorker::SetRefLpCut(int32_t slot, uint64_t previousId, uint64_t id) {
    (void)previousId;
    if (slot < 0 || slot >= cutRowRoom) ThrowInternalError();
    uint64_t& held = refLpCutIds[static_cast<size_t>(slot)];
    if (held == id) return;
    held = id;
    // The LP's cut rows follow the reference list at the next build.
    restoreLpCuts = true;
}

void TreeWorker::InstallNode(Node* target, bool applyTargetChange) {
    if (!target) ThrowInternalError();
    StartClock(ClockInstall);
    if (target != currentNode) {
        if (!currentNode) ThrowInternalError();
        pathUp.clear();
        pathDown.clear();
        Node* n = target;
        Node* c = currentNode;
        // At equal depths the current side moves first.
        while (n != c) {
            if (!n || !c) ThrowInternalError();
            if (n->GetDepth() > c->GetDepth()) {
                pathUp.push_back(n);
                n = n->GetParent();
            } else {
                pathDown.push_back(c);
                c = c->GetParent();
            }
        }
        for (Node* u : pathDown) {
            RemovePathVar(u);
            setNodeChange(u, false);
        }
        for (auto it = pathUp.rbegin(); it != pathUp.rend(); ++it) {
            Node* e = *it;
            AddPathVar(e);
            if (!e->GetStorage()) ThrowInternalError();
            if (e == target && !applyTargetChange && !e->GetStorage()->HasDiff()) continue;
            setNodeChange(e, true);
        }
        currentNode = target;
        if (!target->IsRoot()) AddPathVar(target);
    }
    StopClock(ClockInstall);
}

}  // namespace mipsolver
