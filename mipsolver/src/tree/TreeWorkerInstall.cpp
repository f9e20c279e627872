// Node installation: the worker moves from its current node to another along
// the tree path, undoing the branching changes of the nodes it leaves and
// applying those of the nodes it enters, and keeps the path's branching
// positions in activeVars.
#include "model/Exc.h"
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
    const int32_t p = storage->branchIndex;
    if (storage->HasDiff()) {
        // The record brings the worker to the node's (or its parent's) state;
        // the single-value arguments carry the first list entry.
        const NodeDiff& diff = storage->GetDiff();
        if (storage->list.empty()) {
            const BranchChange& c = storage->change;
            if (entering)
                diff.Apply(*this, p, c.keyAfter, c.lowerAfter, c.upperAfter, 0, nullptr, nullptr, nullptr, nullptr);
            else
                diff.Undo(*this, p, c.keyBefore, c.lowerBefore, c.upperBefore, 0, nullptr, nullptr, nullptr, nullptr);
            return;
        }
        // The list form: the positions, keys and bounds as parallel arrays.
        const int32_t n = static_cast<int32_t>(storage->list.size());
        if (listPositions.size() < static_cast<size_t>(n)) {
            listPositions.resize(static_cast<size_t>(n));
            listKeys.resize(static_cast<size_t>(n));
            listLowers.resize(static_cast<size_t>(n));
            listUppers.resize(static_cast<size_t>(n));
        }
        for (int32_t i = 0; i < n; ++i) {
            const BranchChange& c = storage->list[static_cast<size_t>(i)];
            listPositions[i] = c.position;
            listKeys[i] = entering ? c.keyAfter : c.keyBefore;
            listLowers[i] = entering ? c.lowerAfter : c.lowerBefore;
            listUppers[i] = entering ? c.upperAfter : c.upperBefore;
        }
        if (entering)
            diff.Apply(*this, p, listKeys[0], listLowers[0], listUppers[0], n, listPositions.data(), listKeys.data(),
                       listLowers.data(), listUppers.data());
        else
            diff.Undo(*this, p, listKeys[0], listLowers[0], listUppers[0], n, listPositions.data(), listKeys.data(),
                      listLowers.data(), listUppers.data());
        return;
    }
    const auto set = [&](const BranchChange& c) {
        if (entering)
            SetLocalBound(c.position, c.keyAfter, c.lowerAfter, c.upperAfter, false, true, true, true, true);
        else
            SetLocalBound(c.position, c.keyBefore, c.lowerBefore, c.upperBefore, false, true, true, true, true);
    };
    if (storage->list.empty()) {
        BranchChange c = storage->change;
        c.position = p;
        set(c);
        return;
    }
    for (const BranchChange& c : storage->list) set(c);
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
            parkNodeCuts(u);
        }
        for (auto it = pathUp.rbegin(); it != pathUp.rend(); ++it) {
            Node* e = *it;
            AddPathVar(e);
            if (!e->GetStorage()) ThrowInternalError();
            importNodeCuts(e);
            if (e == target && !applyTargetChange && !e->GetStorage()->HasDiff()) continue;
            setNodeChange(e, true);
        }
        currentNode = target;
        if (!target->IsRoot()) AddPathVar(target);
    }
    StopClock(ClockInstall);
}

}  // namespace mipsolver
