// The tree of alive nodes: the ordered sets, child creation, removal and
// pruning, the global bound and the node counts.
#include "tree/Tree.h"

#include <algorithm>
#include <cfloat>
#include <new>

#include "cuts/cutpool/CutPool.h"
#include "memmanager/MemPools.h"
#include "mip/BranchCut.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "TreeInbox.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Keeps the alive leaves of the search tree in several ordered sets and tells the workers about
// changes through one inbox each. A new child is linked, takes its place in the leaf order and the
// best set, gets its branching, and is then ranked by each worker and posted to the inboxes.
// Removal undoes this: the leaf leaves the sets, its parent may become a leaf again, and the node
// waits in the removal set instead of being freed at once. Node numbers are the keys that tie the
// sets together, so they have to be unique. The global bound is read from the best set and must be
// refreshed after that set changes.
constexpr const char* kFile = "src/tree/tree";

// The first key of a put-back node: behind every node the queue ranks by its
// own keys.
constexpr double kRequeueKey = 1e50;

}  // namespace

template <class T>
MemStl<T> Tree::alloc() const {
    return MemStl<T>(&env_->GetMemory()->Manager(), MemModuleMipTree);
}

// Both cut pools are optional. The root may be null too; SetRoot then has to be called later.
Tree::Tree(Env* env, Node* root, CutPool* firstCutPool, CutPool* secondCutPool)
    : env_(env),
      fakeRoots_(alloc<Node*>()),
      best_(BestSet::ctor_args_list(), alloc<NodeBestElem>()),
      branchVars_(BranchSet::ctor_args_list(), alloc<NodeBranchElem>()),
      leaves_(LeafList::ctor_args_list(), alloc<NodeLeafElem>()),
      workers_(alloc<TreeWorker*>()),
      inboxes_(alloc<Inbox*>()),
      removals_(RemovalSet::ctor_args_list(), alloc<PruneElem>()),
      firstCutPool_(firstCutPool),
      secondCutPool_(secondCutPool),
      listIndices_(alloc<int32_t>()),
      listValues_(alloc<double>()),
      listOldKeys_(alloc<uint8_t>()),
      listOldLowers_(alloc<double>()),
      listOldUppers_(alloc<double>()),
      listNewKeys_(alloc<uint8_t>()),
      listNewLowers_(alloc<double>()),
      listNewUppers_(alloc<double>()) {
    for (CutPool* pool : {firstCutPool_, secondCutPool_}) {
        if (!pool) continue;
        pool->SetScaleCoefficients(false);
        pool->SetDetectDuplicates(false);
        pool->SetUpdateDuplicates(false);
    }
    if (root) SetRoot(root);
}

// Builds the tree without a root first, then makes one the tree owns. ownRoot_ records that
// ownership, since root_ may also point to a node handed in from outside.
Tree::Tree(Env* env, BranchCut* driver) : Tree(env, nullptr, nullptr, nullptr) {
    branchCut_ = driver;
    ownRoot_ = Node::Init(allocateNode(), env_, 0, VnlNodeTypeLeaf, nullptr, DBL_MAX, 1);
    SetRoot(ownRoot_);
}

// Clear walks the tree from its root but leaves the root node itself allocated, so an owned root
// is released here afterwards. A root supplied from outside is not freed.
Tree::~Tree() {
    Clear();
    if (ownRoot_) {
        Node::Release(ownRoot_);
        deallocateNode(ownRoot_);
        ownRoot_ = nullptr;
    }
}

BranchCut& Tree::GetBranchCut() const {
    if (!branchCut_) ThrowInternalError();
    return *branchCut_;
}

Node* Tree::GetRoot() const {
    if (!root_) ThrowInternalError();
    return root_;
}

Node* Tree::GetFakeRoot(int32_t i) const {
    if (i < 0 || i >= GetNumFakeRoots()) ThrowInternalError();
    return fakeRoots_[static_cast<size_t>(i)];
}

int32_t Tree::GetNumRows() const { return GetBranchCut().GetNumRows(); }

int32_t Tree::GetNumCols() const { return GetBranchCut().GetNumCols(); }

TreeWorker* Tree::GetWorker(int64_t i) const {
    if (i < 0 || i >= GetNumWorkers()) ThrowInternalError();
    return workers_[static_cast<size_t>(i)];
}

// Reads the depth from the front of the leaf list's depth index, without a scan; 0 if there are no
// leaves.
int64_t Tree::GetMaxLeafDepth() const {
    const auto& byDepth = leaves_.get<1>();
    return byDepth.empty() ? 0 : byDepth.begin()->depth;
}

Node* Tree::allocateNode() {
    return env_->GetMemory()->Manager().Allocate<Node>(1, kFile, __LINE__, MemModuleMipTreeNode);
}

void Tree::deallocateNode(Node* node) {
    node->~Node();
    env_->GetMemory()->Manager().Deallocate<Node>(node, kFile, __LINE__, MemModuleMipTreeNode);
}

// While leaves remain, the bound comes from the front of the best set's third index. With none
// left it closes to the incumbent's value, and without an incumbent it keeps its last value.
void Tree::updateGlobalBound() {
    if (!best_.empty())
        globalBound_ = best_.get<2>().begin()->bound;
    else if (incumbentValue_ < DBL_MAX)
        globalBound_ = incumbentValue_;
}

// Without keys the five slots stay zero.
void Tree::postToAll(Node* node, uint8_t insert, uint8_t noAcknowledgement, uint8_t update, const double* keys) {
    TreeWorkerActivity a{node, insert, noAcknowledgement, update, {0.0, 0.0, 0.0, 0.0, 0.0}};
    if (keys) std::copy(keys, keys + 5, a.keys);
    for (Inbox* inbox : inboxes_) inbox->activities.push_back(a);
}

// Walks from the given node up to its root, so a parent is updated after the child on the path.
// Call it once the change below is complete.
void Tree::refreshPath(Node* from) {
    for (Node* a = from; a; a = a->GetParent()) {
        a->UpdateSubtreeStats();
        a->AddVisit();
    }
}

// ---- Roots ---------------------------------------------------------------------

void Tree::SetRoot(Node* root) {
    // The counters restart at one node, so a root that already has children would make them wrong.
    if (!root || !root->HasNoChildren()) ThrowInternalError();
    root_ = root;
    numAlive_ = 1;
    numCreated_ = 1;
    peakAlive_ = 1;
    best_.insert(NodeBestElem(root, root->GetBound()));
    leaves_.push_back(root);
    for (TreeWorker* w : workers_) {
        w->SetCurrentNode(root);
        inboxOf(w->GetIndex()).activities.push_back({root, 1, 0, 0, {0.0, 0.0, 0.0, 0.0, 0.0}});
    }
    // Applied in a second pass, after the root has been posted to the inbox of each worker.
    for (TreeWorker* w : workers_) ApplyWorkerActivities(w, nullptr);
}

// Numbers the fake roots 1 to count, which fits only directly after SetRoot, when numCreated_ is
// 1. With count = 3 they get 1, 2 and 3, numCreated_ ends at 4, and the next child is number 4.
// Called after children exist, it would hand out numbers already in use.
void Tree::CreateFakeRoots(int32_t count) {
    for (int32_t i = 1; i <= count; ++i) {
        Node* node = Node::Init(allocateNode(), env_, i, VnlNodeTypeFakeRoot, nullptr, DBL_MAX, 1);
        fakeRoots_.push_back(node);
        ++numAlive_;
        ++numCreated_;
        ++peakAlive_;
        best_.insert(NodeBestElem(node, node->GetBound()));
        leaves_.push_back(node);
        postToAll(node, 1, 0, 0, nullptr);
    }
    for (TreeWorker* w : workers_) ApplyWorkerActivities(w, nullptr);
}

// ---- Children ------------------------------------------------------------------

Node* Tree::linkChild(TreeWorker* creator, Node* parent, double bound, uint8_t direction) {
    (void)creator;
    if (!parent) ThrowInternalError();
    // Read before Node::Init, which links the new child to the parent and so changes which child
    // is last.
    Node* previousLast = parent->HasNoChildren() ? nullptr : parent->GetLastChild();
    Node* raw = allocateNode();
    Node* child = nullptr;
    try {
        child = Node::Init(raw, env_, numCreated_, VnlNodeTypeLeaf, parent, bound, direction);
    } catch (...) {
        // A child refused before it was linked is not reachable from the
        // tree: give its memory back. A linked one is freed with its parent.
        if (!raw->IsLinked()) deallocateNode(raw);
        throw;
    }
    if (parent->GetStatus() != VnlNodeTypeFork) parent->SetStatus(VnlNodeTypeFork);
    // Raised only after Init succeeded, so a refused child uses up no number.
    ++numCreated_;
    ++numAlive_;
    if (direction == 1) {
        ++numDownNodes_;
        ++numDownLeaves_;
    } else {
        ++numUpNodes_;
        ++numUpLeaves_;
    }
    peakAlive_ = std::max(peakAlive_, numAlive_);
    maxDepth_ = std::max(maxDepth_, child->GetDepth());
    best_.insert(NodeBestElem(child, bound));
    auto& byNode = leaves_.get<2>();
    if (parent->GetNumChildren() == 1) {
        // The first child takes its parent's place among the leaves.
        (parent->GetDirection() == 1 ? numDownLeaves_ : numUpLeaves_) -= 1;
        // The parent is no longer a leaf, so its bound must stop counting. Exactly one entry has
        // to go: a parent without one was not an alive leaf.
        if (best_.erase(parent->GetNumber()) != 1) ThrowInternalError();
        const auto it = byNode.find(parent);
        if (it == byNode.end()) ThrowInternalError();
        leaves_.replace(leaves_.project<0>(it), child);
    } else {
        // A later child goes just before the previous last child. Leaves of
        // a subtree stand together, the latest child's first; so when the
        // previous last child has children of its own, the child goes before
        // the first leaf of that child's subtree.
        Node* anchor = previousLast;
        while (anchor && !anchor->HasNoChildren()) anchor = anchor->GetLastChild();
        // Example: P's last child A has children A1 and then A2, listed as A2, A1. A new child B
        // of P starts at A, descends to A2 and is inserted before it, giving B, A2, A1.
        const auto it = byNode.find(anchor);
        if (!anchor || it == byNode.end()) ThrowInternalError();
        leaves_.insert(leaves_.project<0>(it), child);
    }
    return child;
}

// Each worker computes its own keys for the child, so the inboxes receive different entries. The
// subtree score is overwritten on each pass and ends as the last worker's first key. Without a
// creator, each worker stands in as the creator for its own evaluation.
void Tree::announceChild(TreeWorker* creator, Node* child) {
    for (TreeWorker* w : workers_) {
        double k0, k1;
        int64_t k2, k3, k4;
        w->EvaluateNodeForQueue(creator ? creator : w, child, &k0, &k1, &k2, &k3, &k4);
        // The integer keys are converted to double to fit the one array of five that an activity
        // carries.
        const double keys[5] = {k0, k1, static_cast<double>(k2), static_cast<double>(k3), static_cast<double>(k4)};
        child->SetSubtreeScore(k0);
        child->AddVisit();
        refreshPath(child->GetParent());
        inboxOf(w->GetIndex()).activities.push_back({child, 1, 0, 0, {keys[0], keys[1], keys[2], keys[3], keys[4]}});
    }
    updateGlobalBound();
}

// The branching is stored between linking and announcing, so the workers evaluate a child whose
// data is complete. The child is not yet in the branching-variable index; the caller has to add it
// with IndexByBranchVariable.
Node* Tree::CreateChild(TreeWorker* creator, Node* parent, double bound, uint8_t direction, int32_t index,
                        double value, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                        double newLower, double newUpper) {
    return Guarded([&] {
        Node* child = linkChild(creator, parent, bound, direction);
        child->SetBranchSingle(index, value, oldKey, oldLower, oldUpper, newKey, newLower, newUpper);
        announceChild(creator, child);
        return child;
    });
}

Node* Tree::CreateChild(TreeWorker* creator, Node* parent, double bound, uint8_t direction, int32_t index,
                        double value, int32_t n, const int32_t* indices, const double* values,
                        const uint8_t* oldKeys, const double* oldLowers, const double* oldUppers,
                        const uint8_t* newKeys, const double* newLowers, const double* newUppers) {
    return Guarded([&] {
        Node* child = linkChild(creator, parent, bound, direction);
        // Comes before the list, because the storage refuses an index and value once it holds a
        // list.
        child->SetBranchIndexValue(index, value);
        child->SetBranchList(n, indices, values, oldKeys, oldLowers, oldUppers, newKeys, newLowers, newUppers);
        announceChild(creator, child);
        return child;
    });
}

// Turns a branching record into one of the two calls above and, unlike them, also indexes the
// child by its branching variable.
Node* Tree::CreateChild(TreeWorker* creator, Node* parent, const BranchVar& record) {
    Node* child = nullptr;
    if (!record.HasList()) {
        const BranchChange& c = record.change;
        child = CreateChild(creator, parent, record.GetChildBound(), record.GetDirection(), record.position,
                            record.value, c.keyBefore, c.lowerBefore, c.upperBefore, c.keyAfter, c.lowerAfter,
                            c.upperAfter);
    } else {
        const size_t n = record.list.size();
        // The member vectors are scratch space that keeps its capacity between calls. This is
        // sound because the node's list copies the arrays.
        listIndices_.resize(n);
        // The record has one value for the whole list, so it is repeated: n = 2 and a value of 0.5
        // give 0.5, 0.5.
        listValues_.assign(n, record.value);
        listOldKeys_.resize(n);
        listOldLowers_.resize(n);
        listOldUppers_.resize(n);
        listNewKeys_.resize(n);
        listNewLowers_.resize(n);
        listNewUppers_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const BranchChange& c = record.list[i];
            listIndices_[i] = c.position;
            listOldKeys_[i] = c.keyBefore;
            listOldLowers_[i] = c.lowerBefore;
            listOldUppers_[i] = c.upperBefore;
            listNewKeys_[i] = c.keyAfter;
            listNewLowers_[i] = c.lowerAfter;
            listNewUppers_[i] = c.upperAfter;
        }
        child = CreateChild(creator, parent, record.GetChildBound(), record.GetDirection(), record.position,
                            record.value, static_cast<int32_t>(n), listIndices_.data(), listValues_.data(),
                            listOldKeys_.data(), listOldLowers_.data(), listOldUppers_.data(), listNewKeys_.data(),
                            listNewLowers_.data(), listNewUppers_.data());
    }
    // Only possible now that the branching is stored, since the index is keyed by the node's
    // branching variable. RemoveLeaf throws for a child with storage that has no entry here.
    IndexByBranchVariable(child);
    if (record.withDiff) {
        // A tree without a driver gets a difference record of size 0 by 0; GetNumRows would throw
        // in that case.
        const int32_t rows = branchCut_ ? branchCut_->GetNumRows() : 0;
        const int32_t cols = branchCut_ ? branchCut_->GetNumCols() : 0;
        child->CreateDiff(rows, cols);
    }
    return child;
}

void Tree::IndexByBranchVariable(Node* node) {
    if (!node) ThrowInternalError();
    Guarded([&] { branchVars_.insert(NodeBranchElem(node)); });
}

// Only a leaf can be updated, since inner nodes have no entry in the best set. The entry holds its
// own copy of the bound and is ordered by it, so it must be replaced along with the node's value.
// globalBound_ is not recomputed here.
bool Tree::UpdateNodeBound(Node* node, double bound) {
    return Guarded([&] {
        if (!node || !node->HasNoChildren()) ThrowInternalError();
        node->SetBound(bound);
        auto& bySequence = best_.get<0>();
        const auto it = bySequence.find(node->GetNumber());
        if (it == bySequence.end()) ThrowInternalError();
        return bySequence.replace(it, NodeBestElem(node, bound));
    });
}

// ---- Removal and pruning -----------------------------------------------------------

void Tree::RemoveLeaf(Node* node) {
    // Takes an alive leaf out of the sets and counts and parks it in removals_. The memory stays
    // valid because inboxes may still hold pointers to the node. Guarded is entered again when
    // this runs from PruneSubtree, so it has to allow nesting.
    Guarded([&] {
        if (!node || !node->HasNoChildren()) ThrowInternalError();
        postToAll(node, 0, 0, 0, nullptr);
        Node* parent = node->GetParent();
        auto& byNode = leaves_.get<2>();
        const auto it = byNode.find(node);
        if (it == byNode.end()) ThrowInternalError();
        // Taken before the unlink below, so the count still includes the node itself.
        const bool onlyChild = parent && parent->GetNumChildren() <= 1;
        if (!onlyChild) {
            byNode.erase(it);
        } else {
            // The parent takes its only child's place again.
            leaves_.replace(leaves_.project<0>(it), parent);
            // A busy parent keeps its status, although it is back in the leaf list and the best
            // set.
            if (!parent->IsBusy()) parent->SetStatus(VnlNodeTypeLeaf);
        }
        // Roots are never indexed by a branching variable, so only a node with a parent must have
        // an entry.
        if (parent && node->HasStorage() && branchVars_.erase(node->GetNumber()) != 1) ThrowInternalError();
        if (best_.erase(node->GetNumber()) != 1) ThrowInternalError();
        if (onlyChild) {
            (parent->GetDirection() == 1 ? numDownLeaves_ : numUpLeaves_) += 1;
            best_.insert(NodeBestElem(parent, parent->GetBound()));
        }
        // After the parent is back among the leaves, so that the bound is
        // that of the best set as it stands.
        updateGlobalBound();
        --numAlive_;
        if (node->GetDirection() == 1) {
            --numDownNodes_;
            --numDownLeaves_;
        } else {
            --numUpNodes_;
            --numUpLeaves_;
        }
        // The insert fails if the node's number is already waiting there, which catches a second
        // removal.
        if (!removals_.insert({node->GetNumber(), node, 0}).second) ThrowInternalError();
        // Unlinked last, because the steps above need the parent and its child count.
        Node::Unlink(node, true);
    });
}

// Removes the node with everything below it, and also those ancestors that have no other child.
// Removing an only child would otherwise turn its parent back into an open leaf. Example: R has
// children A and B, and A has the single child C. Pruning C climbs to A and stops there, as R has
// two children; C goes first, then A, and B stays.
void Tree::PruneSubtree(Node* node, uint8_t status) {
    Guarded([&] {
        if (!node) ThrowInternalError();
        Node* top = node;
        while (top->GetParent() && top->GetParent()->GetNumChildren() == 1) top = top->GetParent();
        // Post-order, last child first.
        Node* current = top;
        // RemoveLeaf accepts only childless nodes, hence the descent before each removal. The
        // parent is saved first, and the next pass either descends into its remaining children or
        // removes it too.
        for (;;) {
            while (!current->HasNoChildren()) current = current->GetLastChild();
            if (current == top) break;
            Node* parent = current->GetParent();
            RemoveLeaf(current);
            current->SetStatus(status);
            current = parent;
        }
        // Handled outside the loop so that the walk never climbs above the top. Its children are
        // gone by now and it is itself a leaf again.
        RemoveLeaf(top);
        top->SetStatus(status);
        refreshPath(top);
    });
}

// Takes leaves from the largest bound down and stops at the first one below cutoff - tolerance.
// With cutoff 100 and tolerance 0.5, a leaf at 99.5 is pruned and one at 99.4 ends the loop. The
// front is read anew on each pass because pruning erases that entry and perhaps others.
void Tree::PruneByBound(double cutoff, double tolerance) {
    Guarded([&] {
        const auto& byLargest = best_.get<1>();
        while (!byLargest.empty()) {
            const NodeBestElem& e = *byLargest.begin();
            if (cutoff - tolerance > e.bound) break;
            PruneSubtree(e.node, VnlNodeTypePruneBound);
        }
    });
}

// Finds nodes whose own branching on this variable leaves no value in common with the given
// bounds, and appends them to out without clearing it. Inner nodes keep their index entry, so a
// result may have children, and a node and its descendant may both appear. Nodes are only
// collected, since pruning here would invalidate the iterators.
int64_t Tree::CollectConflictingNodes(int32_t index, uint8_t key, double lower, double upper, MemVector<Node*>& out,
                                      double tolerance) {
    const bool newUpper = HasUpperBound(key);
    const bool newLower = HasLowerBound(key);
    // Two bounds conflict only if they are apart by more than the tolerance. A new upper bound of
    // 3 against a branching with lower bound 4 and tolerance 0.1 conflicts, as 3.9 > 3; a lower
    // bound of 3 does not. A side absent from either key is not compared.
    const auto conflicts = [&](uint8_t k, double l, double u) {
        return (newUpper && HasLowerBound(k) && l - tolerance > upper) ||
               (newLower && HasUpperBound(k) && lower - tolerance > u);
    };
    // A node with a list is found only under its branching index, not under the other variables of
    // its list.
    const auto range = branchVars_.get<1>().equal_range(index);
    int64_t count = 0;
    for (auto it = range.first; it != range.second; ++it) {
        Node* node = it->node;
        if (node->GetBranchIndex() != index) ThrowInternalError();
        bool found = false;
        if (node->HasBranchList()) {
            const BranchVarList& l = node->GetBranchList();
            for (int32_t i = 0; i < l.GetCount() && !found; ++i)
                found = l.GetIndices()[i] == index &&
                        conflicts(l.GetNewKeys()[i], l.GetNewLowers()[i], l.GetNewUppers()[i]);
        } else {
            uint8_t k0, k1;
            double l0, u0, l1, u1;
            node->GetBranchBounds(k0, l0, u0, k1, l1, u1);
            found = conflicts(k1, l1, u1);
        }
        if (found) {
            out.push_back(node);
            ++count;
        }
    }
    return count;
}

// Tells the inboxes only. The node stays in the leaf list and the best set, so its bound still
// counts while it is being worked on.
void Tree::AnnounceNodeTaken(Node* node) { postToAll(node, 0, 1, 0, nullptr); }

// Posts an update that puts the node behind the normally ranked ones. The large first key shifts
// the worker's own keys one slot back, so with five slots one of the last two is dropped: the
// fifth for a delayed node, the fourth for a numerical one.
void Tree::requeue(Node* node, bool numerical) {
    if (!node) ThrowInternalError();
    for (TreeWorker* w : workers_) {
        double o1, o2;
        int64_t o3, o4, o5;
        w->EvaluateNodeForQueue(w, node, &o1, &o2, &o3, &o4, &o5);
        const double last = static_cast<double>(numerical ? o5 : o4);
        inboxOf(w->GetIndex())
            .activities.push_back({node, 0, 0, 1, {kRequeueKey, o1, o2, static_cast<double>(o3), last}});
    }
    refreshPath(node);
}

void Tree::RequeueDelayed(Node* node) { requeue(node, false); }

void Tree::RequeueNumerical(Node* node) { requeue(node, true); }

// ---- Release -------------------------------------------------------------------------

void Tree::FreeNode(Node* node) {
    Guarded([&] {
        if (!node) ThrowInternalError();
        // DeleteSubtree may be run on the root itself, so the root is passed over here. An owned
        // one is released by the destructor.
        if (node == root_ || node == ownRoot_) return;
        Node::Release(node);
        deallocateNode(node);
    });
}

// Frees a whole subtree, children before parents. It does not update the ordered sets or the
// counts, so alive nodes that are to be dropped during the search go through PruneSubtree instead.
void Tree::DeleteSubtree(Node* node) {
    Guarded([&] {
        if (!node) ThrowInternalError();
        Node* current = node;
        for (;;) {
            while (!current->HasNoChildren()) current = current->GetLastChild();
            if (current == node) break;
            Node* parent = current->GetParent();
            // RemoveLeaf has already unlinked a pruned node, so only the others are unlinked here.
            // The parent was read above because the node is gone after FreeNode.
            if (!IsPruneStatus(current->GetStatus())) Node::Unlink(current, true);
            FreeNode(current);
            current = parent;
        }
        if (node->IsLinked()) Node::Unlink(node, true);
        FreeNode(node);
    });
}

void Tree::FreeFakeRoots() {
    // A fake root's subtree goes with it.
    for (Node* f : fakeRoots_) DeleteSubtree(f);
    fakeRoots_.clear();
}

void Tree::Clear() {
    // root_ must still be set at this point, as FreeNode recognises the root by it.
    if (root_) DeleteSubtree(root_);
    for (const PruneElem& e : removals_) {
        if (!e.node) ThrowInternalError();
        // Fake roots have no parent and are released by FreeFakeRoots below; freeing them here as
        // well would release them twice. The parent may already be freed, so its pointer is only
        // compared with null.
        if (e.node->GetParent()) FreeNode(e.node);
    }
    removals_.clear();
    // From the last worker down, so that a removal does not shift the indices still to come.
    for (int64_t i = GetNumWorkers() - 1; i >= 0; --i) RemoveWorker(i);
    root_ = nullptr;
    FreeFakeRoots();
}

}  // namespace mipsolver
