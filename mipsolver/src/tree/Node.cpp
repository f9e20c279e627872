// Tree nodes: links, searches over the children, subtree statistics and the
// forwards to the storage record; and the branching records of children.
#include "tree/Node.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <new>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "tree/NodeDiff.h"

namespace mipsolver {

namespace {

// Label handed to the memory manager both when node storage is allocated and when it is given
// back.
constexpr const char* kFile = "src/tree/node";

// The common filter of the child searches and counts: a node being worked on or already pruned is
// never offered or counted.
bool isCandidate(const Node& c) { return !c.IsBusy() && !c.IsPruned(); }

}  // namespace

// ---- BranchVar -----------------------------------------------------------------

BranchVar::BranchVar(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper, uint8_t newKey,
                     double newLower, double newUpper, double childBound, uint8_t direction) {
    SetSingle(index, value, oldKey, oldLower, oldUpper, newKey, newLower, newUpper, childBound, direction);
}

// Fills the record in list form; index, value and estimate still describe the branching as a
// whole, while the bound changes sit in the list.
BranchVar::BranchVar(int32_t index, double value, int32_t n, const int32_t* indices, const double* values,
                     const uint8_t* oldKeys, const double* oldLowers, const double* oldUppers,
                     const uint8_t* newKeys, const double* newLowers, const double* newUppers, double childBound,
                     uint8_t direction)
    : position(index), value(value), direction(static_cast<int8_t>(direction)), estimate(childBound) {
    SetList(n, indices, values, oldKeys, oldLowers, oldUppers, newKeys, newLowers, newUppers);
}

void BranchVar::SetSingle(int32_t index, double x, uint8_t oldKey, double oldLower, double oldUpper,
                          uint8_t newKey, double newLower, double newUpper, double childBound, uint8_t d) {
    // A record holds either one change or a list, so a single change cannot be written over a
    // list.
    if (HasList()) ThrowInternalError();
    position = index;
    value = x;
    change = {index, oldKey, oldLower, oldUpper, newKey, newLower, newUpper};
    estimate = childBound;
    direction = static_cast<int8_t>(d);
}

void BranchVar::SetList(int32_t n, const int32_t* indices, const double* values, const uint8_t* oldKeys,
                        const double* oldLowers, const double* oldUppers, const uint8_t* newKeys,
                        const double* newLowers, const double* newUppers) {
    (void)values;
    // A list can be set only once per record. The index, key and bound arrays must each have n
    // entries, whereas values is not read.
    if (HasList() || n < 0) ThrowInternalError();
    list.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        list[static_cast<size_t>(i)] = {indices[i], oldKeys[i], oldLowers[i], oldUppers[i],
                                        newKeys[i], newLowers[i], newUppers[i]};
}

const std::vector<BranchChange>& BranchVar::GetList() const {
    if (!HasList()) ThrowInternalError();
    return list;
}

// Counterpart of GetList: asking for the form the record does not have is an internal error rather
// than an empty answer.
const BranchChange& BranchVar::single() const {
    if (HasList()) ThrowInternalError();
    return change;
}

// ---- Links ---------------------------------------------------------------------

Node::Node(Node* parent, int64_t number)
    : sequence_(number), depth_(parent ? parent->depth_ + 1 : 0), parent_(parent) {}

Node::~Node() {
    // Normally Release has run; a node destroyed without it leaves no link
    // behind.
    children_.Clear();
    numChildren_ = 0;
    // The parent's count has to drop together with the link, because it is kept separately from
    // the list.
    if (IsLinked()) {
        ListHook::Unlink();
        if (parent_) --parent_->numChildren_;
    }
    freeStorage();
}

// Builds a node in memory the caller provides, so the caller stays responsible for that memory. A
// child is linked under its parent and starts from the parent's cutoff, fractionality figures and
// solution tally.
Node* Node::Init(Node* node, Env* env, int64_t sequence, uint8_t status, Node* parent, double bound,
                 uint8_t direction) {
    if (!node) ThrowInternalError();
    Node* n = new (node) Node();
    n->env_ = env;
    n->sequence_ = sequence;
    n->direction_ = direction;
    n->parent_ = parent;
    n->bound_ = bound;
    n->subtreeScore_ = bound;
    n->status_.exchange(status);
    if (!parent) {
        // A root has nothing to inherit, so its cutoff starts at the largest double, which
        // excludes nothing.
        n->reducedCostCutoff_ = DBL_MAX;
        return n;
    }
    if (parent->numChildren_ >= 128) ThrowInternalError();
    AddChild(parent, n);
    // The node was default constructed without a parent, so its depth has to be set here.
    n->depth_ = parent->depth_ + 1;
    n->reducedCostCutoff_ = parent->reducedCostCutoff_;
    n->numFractional_ = parent->numFractional_;
    n->sumFractionality_ = parent->sumFractionality_;
    n->solutionTally_ = parent->solutionTally_;
    return n;
}

// Keeps two counts: numChildren_ follows the current links and drops on unlinking, while
// createdChildren_ only grows and limits how many children a node may get over its lifetime. The
// child's parent_ is not set here, so the caller must do that.
void Node::AddChild(Node* parent, Node* child) {
    if (!parent || !child || child->IsLinked()) ThrowInternalError();
    parent->children_.PushBack(*child);
    ++parent->numChildren_;
    if (parent->createdChildren_ >= kMaxChildren) ThrowInternalError();
    ++parent->createdChildren_;
}

// With keepParent the node leaves the parent's list but can still reach the parent. Since parent_
// then stays set, a second call finds the node unlinked and throws; without keepParent a second
// call does nothing.
void Node::Unlink(Node* node, bool keepParent) {
    if (!node) ThrowInternalError();
    if (node->parent_) {
        if (!node->IsLinked()) ThrowInternalError();
        node->ListHook::Unlink();
        --node->parent_->numChildren_;
    }
    if (!keepParent) node->parent_ = nullptr;
}

// Gives up the storage record and the child links, but not the memory of the node itself. The node
// must have been taken out of its parent's list beforehand.
void Node::Release(Node* node) {
    if (!node) ThrowInternalError();
    node->freeStorage();
    node->children_.Clear();
    node->numChildren_ = 0;
    if (node->IsLinked()) ThrowInternalError();
}

Node* Node::GetLastChild() const {
    if (children_.Empty()) ThrowInternalError();
    return children_.Back();
}

const IntrusiveList<Node>& Node::GetSiblings() const {
    if (!parent_) ThrowInternalError();
    return parent_->children_;
}

// ---- Searches and statistics ------------------------------------------------------

Node* Node::bestOf(const IntrusiveList<Node>& list, bool leavesOnly, const Node* skip) {
    Node* best = nullptr;
    // Starting from the largest double and the largest int lets a first candidate win even if its
    // own bound is DBL_MAX, as that counts as a tie with fewer fractionals.
    double bestBound = DBL_MAX;
    int32_t bestFractional = INT_MAX;
    for (Node* c = list.Front(); c; c = list.Next(c)) {
        if (c == skip || !isCandidate(*c)) continue;
        if (leavesOnly && !c->HasNoChildren()) continue;
        // Bounds closer than kBoundTie count as equal and the fewer fractional values win: of two
        // children with bound 10, one with 5 and one with 3 fractionals, the second is returned.
        const bool take = std::fabs(c->bound_ - bestBound) < kBoundTie ? c->numFractional_ < bestFractional
                                                                       : c->bound_ < bestBound;
        if (!take) continue;
        best = c;
        bestBound = c->bound_;
        bestFractional = c->numFractional_;
    }
    return best;
}

Node* Node::GetBestChild() const { return bestOf(children_, false, nullptr); }

Node* Node::GetBestOpenLeafChild() const { return bestOf(children_, true, nullptr); }

int32_t Node::CountOpenLeafChildren() const {
    int32_t n = 0;
    for (const Node* c = children_.Front(); c; c = children_.Next(c))
        if (isCandidate(*c) && c->HasNoChildren()) ++n;
    return n;
}

// Passes this node as the one to skip, since the parent's list contains it too. Returns null if no
// sibling qualifies, but throws on a node without a parent.
Node* Node::GetBestOpenSibling() const {
    if (!parent_) ThrowInternalError();
    return bestOf(parent_->children_, true, this);
}

int32_t Node::CountOpenSiblings() const {
    // Unlike GetBestOpenSibling, a missing parent is a normal case here and gives 0; a count of 1
    // means this node is the only child.
    if (!parent_ || parent_->numChildren_ <= 1) return 0;
    int32_t n = 0;
    for (const Node* c = parent_->children_.Front(); c; c = parent_->children_.Next(c))
        if (isCandidate(*c) && c->HasNoChildren() && c->sequence_ != sequence_) ++n;
    return n;
}

// Returns the candidate with the lowest value, or null if there is none; on equal values the first
// in the list stays. The parameter a must not be 0, since the bound or score is divided by its
// magnitude.
Node* Node::SelectChildByScore(double a, int32_t m, double w1, double w2, double w3, double w4, double w5,
                               bool useBound) const {
    Node* best = nullptr;
    double bestValue = 0.0;
    // This term is the same for all children, so it shifts their values without changing which one
    // wins.
    const double shared = w5 * static_cast<double>(m) / (static_cast<double>(numFractional_) + 1.0);
    for (Node* c = children_.Front(); c; c = children_.Next(c)) {
        if (!isCandidate(*c)) continue;
        // Adding 1 to each child count avoids division by zero. With 10 visits here and w4 = 1, an
        // unvisited child gets -10 and one with 4 visits gets -2, so the less visited child is
        // favored.
        const double value = (useBound ? c->bound_ : c->subtreeScore_) / std::fabs(a) -
                             w4 * static_cast<double>(visits_) / (static_cast<double>(c->visits_) + 1.0) - shared -
                             w1 * static_cast<double>(subtreeSize_) / (static_cast<double>(c->subtreeSize_) + 1.0) +
                             w2 * static_cast<double>(subtreeLeaves_) /
                                 (static_cast<double>(c->subtreeLeaves_) + 1.0) +
                             w3 * static_cast<double>(subtreeHeight_) /
                                 (static_cast<double>(c->subtreeHeight_) + 1.0);
        if (!best || value < bestValue) {
            best = c;
            bestValue = value;
        }
    }
    return best;
}

// Reads only the figures stored in the direct children, so they must be updated before their
// parent. Two leaves with size 0, leaves 0 and height 1 give their parent size 2, leaves 2 and
// height 2.
void Node::UpdateSubtreeStats() {
    if (IsBusy()) return;
    int64_t size = numChildren_, leaves = 0, height = 0;
    double score = DBL_MAX;
    for (const Node* c = children_.Front(); c; c = children_.Next(c)) {
        // A busy child still counts in numChildren_, but its own figures are left out because they
        // may be changing.
        if (c->IsBusy()) continue;
        score = std::min(score, c->subtreeScore_);
        size += c->subtreeSize_;
        leaves += c->subtreeLeaves_ + (c->HasNoChildren() ? 1 : 0);
        height = std::max(height, c->subtreeHeight_);
    }
    // A node without children keeps the score it has, which Init set to its bound.
    if (numChildren_ > 0) subtreeScore_ = score;
    subtreeSize_ = size;
    subtreeLeaves_ = leaves;
    subtreeHeight_ = height + 1;
}

// ---- Storage -------------------------------------------------------------------

NodeStorage& Node::EnsureStorage() {
    if (storage_) return *storage_;
    if (!env_) ThrowInternalError();
    MemManager& manager = env_->GetMemory()->Manager();
    NodeStorage* raw = manager.Allocate<NodeStorage>(1, kFile, 384, MemModuleMipTree);
    storage_ = new (raw) NodeStorage(env_);
    return *storage_;
}

void Node::freeStorage() {
    if (!storage_) return;
    storage_->Free();
    storage_->~NodeStorage();
    env_->GetMemory()->Manager().Deallocate<NodeStorage>(storage_, kFile, __LINE__, MemModuleMipTree);
    // Resetting the pointer makes a second call harmless, which matters because both Release and
    // the destructor come through here.
    storage_ = nullptr;
}

// For readers: they must not create a record, so asking a node that has none is an internal error.
const NodeStorage& Node::required() const {
    if (!storage_) ThrowInternalError();
    return *storage_;
}

void Node::GetBranchBounds(uint8_t& oldKey, double& oldLower, double& oldUpper, uint8_t& newKey, double& newLower,
                           double& newUpper) const {
    required().GetSingle(oldKey, oldLower, oldUpper, newKey, newLower, newUpper);
}

const BranchChange& Node::GetBranchBounds() const {
    const NodeStorage& s = required();
    // A list has no single change to return a reference to, so callers must know which form the
    // node holds.
    if (s.HasList()) ThrowInternalError();
    return s.change;
}

bool Node::IsBranchFixing() const {
    const NodeStorage& s = required();
    // A list branching counts as fixing whatever its entries are; a single change counts only if
    // its new key is fixed, as when a range [0, 1] becomes 0.
    if (s.HasList()) return true;
    uint8_t k0, k1;
    double l0, u0, l1, u1;
    s.GetSingle(k0, l0, u0, k1, l1, u1);
    return k1 == VnlBndFx;
}

void Node::CompressDiff(int32_t rows, int32_t columns) {
    // A node without a diff has nothing to compress, and no storage is created for it.
    if (HasDiff()) storage_->GetDiff().Compress(rows, columns);
}

// Creates the storage record too if needed. The cut methods below all go through here, so they can
// be called on a node that has stored nothing so far.
NodeDiff& Node::CreateDiff(int32_t rows, int32_t columns) { return EnsureStorage().CreateDiff(rows, columns); }

void Node::AddCutSlot(int32_t rows, int32_t columns, int32_t slot, uint64_t oldId, uint64_t newId) {
    CreateDiff(rows, columns).AddCutSlot(slot, oldId, newId);
}

void Node::AddCutDeactivated(int32_t rows, int32_t columns, int32_t kind, uint64_t id) {
    CreateDiff(rows, columns).AddCutDeactivated(kind, id);
}

void Node::AddCutActivated(int32_t rows, int32_t columns, int32_t kind, uint64_t id) {
    CreateDiff(rows, columns).AddCutActivated(kind, id);
}

bool Node::AddCut(int32_t rows, int32_t columns, int32_t kind, int32_t cutMethod, uint64_t id, uint8_t sense,
                  double lower, double upper, int32_t nnz, const int32_t* indices, const double* values) {
    // The node's own sequence number is passed along with the cut, and the diff's answer is
    // returned unchanged.
    return CreateDiff(rows, columns)
        .AddCut(sequence_, columns, kind, cutMethod, id, sense, lower, upper, nnz, indices, values);
}

void Node::SetBranchSingle(int32_t index, double value, uint8_t oldKey, double oldLower, double oldUpper,
                           uint8_t newKey, double newLower, double newUpper) {
    // Writers create the record when it is missing, in contrast to the readers above, which throw.
    EnsureStorage().SetSingle(index, value, oldKey, oldLower, oldUpper, newKey, newLower, newUpper);
}

void Node::SetBranchIndexValue(int32_t index, double value) { EnsureStorage().SetIndexValue(index, value); }

void Node::SetBranchList(int32_t n, const int32_t* indices, const double* values, const uint8_t* oldKeys,
                         const double* oldLowers, const double* oldUppers, const uint8_t* newKeys,
                         const double* newLowers, const double* newUppers) {
    EnsureStorage().SetList(n, indices, values, oldKeys, oldLowers, oldUppers, newKeys, newLowers, newUppers);
}

}  // namespace mipsolver
