// The node queue of a tree worker: its five orderings of the open nodes, the
// node keys, and node and child selection.
#include "tree/NodeQueue.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/PrmTables.h"
#include "tree/Node.h"
#include "tree/Tree.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// Worker counters and statistics the rules read.
constexpr int32_t kAliveNodes = 66;
constexpr int32_t kOpenNodes = 67;
constexpr int32_t kSolvedNodes = 72;
constexpr int32_t kMaxDepth = 78;
// This index and the next are for the double counters read through GetDbCounter; the ones above
// are for the integer counters read through GetCounter.
constexpr int32_t kRootBound = 7;
constexpr int32_t kIncumbent = 8;

int64_t truncated(double x) { return static_cast<int64_t>(x); }

}  // namespace

// Both bounds start at -DBL_MAX, which IsStalling reads as no bound noted yet.
NodeQueue::NodeQueue(Env* workerEnv, TreeWorker* worker)
    : env_(workerEnv->GetRootEnv(), *workerEnv, worker->GetRowCapacity(), worker->GetNumCols()),
      worker_(worker),
      elems_(ElemSet::ctor_args_list(), alloc<NodeQueueElem>()),
      referenceBound_(-DBL_MAX),
      lastBound_(-DBL_MAX),
      fracVars_(alloc<int32_t>()),
      fracLpPositions_(alloc<int32_t>()),
      fracParts_(alloc<double>()),
      fracWidths_(alloc<double>()),
      fracScores_(alloc<double>()),
      downMeans_(alloc<double>()),
      upMeans_(alloc<double>()) {}

NodeQueue::~NodeQueue() = default;

// Allowed only on an empty queue: ComputeKeys fills the keys differently for each rule, so keys
// made under two rules could not be compared.
void NodeQueue::SetNodeSelect(int32_t rule) {
    if (size_ != 0) ThrowInternalError();
    nodeRule_ = rule;
    if (rule < VnlMipNodeAuto || rule > VnlMipNodeAdaptive) ThrowInternalError();
    queueSelections_ = 0;
}

int32_t NodeQueue::GetNodeSelect() const {
    if (nodeRule_ < 0) ThrowInternalError();
    return nodeRule_;
}

// Two keys differ only if both the absolute and the relative gap exceed their tolerances. The
// divisor is at least 1, so for small keys the relative gap is the plain difference.
bool NodeQueue::KeysDiffer(double x, double y) {
    const double d = std::fabs(x - y);
    return d > kAbsTol && d / std::max({std::fabs(x), std::fabs(y), 1.0}) > kRelTol;
}

// Compares k0 to k3 with tolerance, then k4 exactly, then the insertion order, so ties go to the
// older element. Tolerant equality is not transitive, so this cannot order a sorted container;
// TakeBestComposite applies it to a short walk instead.
bool NodeQueue::ComesBefore(const NodeQueueElem& e, const NodeQueueElem& f) {
    const double a[4] = {e.k0, e.k1, e.k2, e.k3};
    const double b[4] = {f.k0, f.k1, f.k2, f.k3};
    for (int32_t i = 0; i < 4; ++i)
        if (KeysDiffer(a[i], b[i])) return a[i] < b[i];
    if (e.k4 != f.k4) return e.k4 < f.k4;
    return e.order < f.order;
}

// ---- Contents ---------------------------------------------------------------------

void NodeQueue::Insert(Node* node, double k0, double k1, double k2, double k3, double k4) {
    Guarded([&] {
        if (!node) ThrowInternalError();
        auto& bySequence = elems_.get<0>();
        const NodeQueueElem e{node, k0, k1, k2, k3, k4, node->GetNumber(), insertions_++};
        const auto it = bySequence.find(e.sequence);
        // A node that is already queued gets its new keys in place and the size stays the same. It
        // also takes a new insertion number, so it goes behind older elements on ties.
        if (it != bySequence.end()) {
            if (!bySequence.replace(it, e)) ThrowInternalError();
            return;
        }
        if (!elems_.insert(e).second) ThrowInternalError();
        ++size_;
    });
}

void NodeQueue::Remove(Node* node, bool tolerateMissing) {
    if (!node) ThrowInternalError();
    auto& bySequence = elems_.get<0>();
    const auto it = bySequence.find(node->GetNumber());
    if (it == bySequence.end()) {
        if (!tolerateMissing) ThrowInternalError();
        return;
    }
    bySequence.erase(it);
    --size_;
}

bool NodeQueue::Contains(const Node* node) const {
    return node && elems_.get<0>().find(node->GetNumber()) != elems_.get<0>().end();
}

// Strict on purpose: the node must be a leaf and must be queued, or this throws. Callers have to
// filter out inner nodes first.
double NodeQueue::GetFirstKey(const Node* node) const {
    if (!node || !node->HasNoChildren()) ThrowInternalError();
    const auto it = elems_.get<0>().find(node->GetNumber());
    if (it == elems_.get<0>().end()) ThrowInternalError();
    return it->k0;
}

// Positions count the rows first and the columns after them: with 10 rows, position 3 is row 3 and
// position 12 is column 2. A solution without primal values gives 0.
double NodeQueue::solutionValue(const MipSolution& s, int32_t rows, int32_t position) {
    if (!s.IsDefined() || s.GetKind() == MipSolution::DualOnly) return 0.0;
    if (position < rows) return s.GetXsConst()[position];
    return s.GetXxConst()[position - rows];
}

double NodeQueue::rootValue(int32_t position) const {
    return solutionValue(worker_->GetRootSolution(), worker_->GetNumRows(), position);
}

// The gap is in percent and never negative: a root bound of 90 and an incumbent of 100 give 10.
// Without an incumbent it returns false and leaves the output untouched.
bool NodeQueue::gap(double& out) const {
    const double u = worker_->GetDbCounter(kIncumbent);
    if (!(u < DBL_MAX)) return false;
    const double r = worker_->GetDbCounter(kRootBound);
    out = 100.0 * std::max(u - r, 0.0) / std::max({std::fabs(r), std::fabs(u), 1e-6});
    return true;
}

// Fills the five keys under which the node is queued. The fractional variables, bounds and
// solution come from the worker, not from the node, so the worker must be holding this node's LP
// result.
void NodeQueue::ComputeKeys(TreeWorker* w, Node* node, double* o1, double* o2, double* o3, double* o4,
                            double* o5) {
    if (!w || !node) ThrowInternalError();
    *o1 = *o2 = *o3 = *o4 = *o5 = 0.0;
    if (nodeRule_ < VnlMipNodeAuto || nodeRule_ > VnlMipNodeAdaptive) ThrowInternalError();
    const int32_t rows = w->GetNumRows();
    const double tolPrim = w->GetDbParams().Value(VnlPrmDbSimTolPrim);
    const Node* parent = node->GetParent();
    bool down = false;
    if (parent) {
        const int32_t j = node->GetBranchIndex();
        // True if the root value of the branching variable is at or above the branch value, the
        // same test that gives SelectChild its starting direction.
        down = solutionValue(w->GetRootSolution(), rows, j) + tolPrim >= node->GetBranchValue();
    }
    // Moves the first key a millionth of the way towards 1 if the node lies in the preferred
    // direction: 100 becomes 99.999901, while 0 becomes 0.000001. It is just enough to separate
    // near ties.
    const auto directionStep = [&] {
        if (parent && node->GetDirection() == (down ? 1 : 0)) *o1 = 0.999999 * *o1 + 1e-6;
    };
    double total = 0.0;
    w->CollectFractionals(fracVars_, fracLpPositions_, fracParts_, fracWidths_, fracScores_, total, true);
    const auto n = static_cast<int32_t>(fracVars_.size());
    // Without fractional variables the five keys stay at 0.
    if (n <= 0) return;
    downMeans_.resize(static_cast<size_t>(n));
    upMeans_.resize(static_cast<size_t>(n));
    w->GetPseudoCosts().GetDownBatch(n, fracVars_.data(), nullptr, nullptr, downMeans_.data(), nullptr, nullptr, 1);
    w->GetPseudoCosts().GetUpBatch(n, fracVars_.data(), nullptr, nullptr, upMeans_.data(), nullptr, nullptr, 1);
    const double bound = node->GetBound();
    const bool plain = nodeRule_ == VnlMipNodePseudoCost;
    const RowColData& localRows = w->GetLocalRowBounds();
    const RowColData& localCols = w->GetLocalColBounds();
    const MipSolution& nodeSolution = w->GetNodeSolution();
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        const double f = fracParts_[k];
        // Estimated cost of rounding the variable the cheaper way: with fraction 0.3 and mean
        // costs of 10 down and 2 up, the smaller of 3 and 1.4 is taken.
        double e = std::min(f * downMeans_[k], (1.0 - f) * upMeans_[k]);
        if (!plain) {
            const int32_t p = fracVars_[k];
            const RowColData& store = p < rows ? localRows : localCols;
            const int32_t idx = p < rows ? p : p - rows;
            const uint8_t key = store.GetBoundKeys()[idx];
            // A ranged variable narrower than 1.5, such as one between 4 and 5, counts like a
            // binary one and gets the lower weight. Of the others, those with a value of at least
            // 1 in size weigh more.
            const bool binaryLike =
                store.GetTypes()[idx] == VnlVarTypeBin ||
                (key == VnlBndRa && std::fabs(store.GetUpperBounds()[idx] - store.GetLowerBounds()[idx]) < 1.5);
            if (binaryLike)
                e *= 0.8;
            else if (std::fabs(solutionValue(nodeSolution, rows, p)) >= 1.0)
                e *= 1.2;
        }
        sum += e;
    }
    if (plain) {
        *o1 = bound + sum;
        *o2 = bound;
        *o3 = n;
        directionStep();
        return;
    }
    *o2 = bound + sum;
    *o3 = bound;
    *o4 = n;
    *o5 = static_cast<double>(node->GetNumber());
    *o1 = *o2 + std::min(1e-6 * n, 0.2 * std::fabs(bound)) - 1e-6 * static_cast<double>(node->GetDepth());
    directionStep();
    // Swapped after the direction step, so under this rule the plain estimate leads and the
    // adjusted one comes second.
    if (nodeRule_ == VnlMipNodeBestFirst) std::swap(*o1, *o2);
}

// ---- Selection ------------------------------------------------------------------

Node* NodeQueue::NextNode(bool dive) {
    // Turns the rule into the settings of NextNodeCore: a limits the length of a plunge, b is its
    // minimum length and c is the period of the best bound picks. Only a dive may return null;
    // otherwise a missing node is an error.
    return Guarded([&]() -> Node* {
        if (dive) return SelectDive();
        if (nodeRule_ < VnlMipNodeAuto || nodeRule_ > VnlMipNodeAdaptive) ThrowInternalError();
        const double depth = static_cast<double>(worker_->GetCounter(kMaxDepth, false));
        int64_t a = 0, b = 0, c = 0;
        bool checkStall = true, alternate = false;
        switch (nodeRule_) {
            case VnlMipNodeBestFirst:
            case VnlMipNodePseudoCost:
                // At a maximum depth of 30 this gives a = 10, because 6 is below the floor, and b
                // = 1.
                a = std::max<int64_t>(10, truncated(0.2 * depth));
                b = std::max<int64_t>(1, truncated(0.05 * depth));
                c = nodeRule_ == VnlMipNodeBestFirst ? 10 : 20;
                break;
            case VnlMipNodeDepthFirst:
                // Depth first has no practical plunge limit and no stall test; its visits to the
                // queue come from the alternating count, about once in 100 selections.
                a = INT64_MAX;
                b = 0;
                c = 100;
                checkStall = false;
                alternate = true;
                break;
            default: {
                // At a maximum depth of 24 this gives a = 15 and b = 2, and c below starts at 4.
                a = static_cast<int64_t>(std::ceil(0.6 * depth));
                b = static_cast<int64_t>(std::floor(0.1 * depth));
                const int64_t alive = worker_->GetCounter(kAliveNodes, false);
                // The random number is drawn only with more than 100 alive nodes, so changing the
                // order of this test would shift the later draws.
                if (alive > 100 && draw() < 0.1) checkStall = false;
                c = std::clamp<int64_t>(truncated(0.2 * depth), 2, 7);
                double g = 0.0;
                if (alive < 10) {
                    // With c = 1 each pick from the queue is a best bound pick.
                    c = 1;
                } else if (gap(g)) {
                    // The smaller the gap, the larger c and the rarer the best bound picks: a gap
                    // of 8 lifts c from 4 to 6.
                    if (g < 5)
                        c = std::max<int64_t>(c, 10);
                    else if (g < 10)
                        c = std::max<int64_t>(c, 6);
                    else if (g < 20)
                        c = std::max<int64_t>(c, 5);
                    else if (g < 30)
                        c = std::max<int64_t>(c, 4);
                }
                break;
            }
        }
        Node* result = NextNodeCore(a, b, c, checkStall, alternate);
        if (!result) ThrowInternalError();
        return result;
    });
}

Node* NodeQueue::SelectDive() {
    if (!subtreeRoot_) ThrowInternalError();
    Node* cur = worker_->GetCurrentNode();
    // Null tells the caller that the dive is over, since the search has climbed above the root of
    // the subtree.
    if (!cur || cur->GetDepth() < subtreeRoot_->GetDepth()) return nullptr;
    if (cur->GetBestOpenLeafChild()) return cur->GetBestChild();
    for (Node* node = cur; node; node = node->GetBestChild())
        if (node->GetBestOpenLeafChild()) return node;
    return nullptr;
}

// Compares alive with open nodes once more than 10000 are alive: 12000 alive give phase 2 with
// 5000 open, 3 with 3000 open and 1 with 2000 open. NextNodeCore uses the phase as a number of
// depth levels to tolerate.
int32_t NodeQueue::GetSearchPhase() const {
    const int64_t alive = worker_->GetCounter(kAliveNodes, false);
    const int64_t open = worker_->GetCounter(kOpenNodes, false);
    if (alive <= 10000) return 1;
    if (alive < 3 * open) return 2;
    if (alive < 5 * open) return 3;
    return 1;
}

bool NodeQueue::IsStalling() const {
    const double r = worker_->GetDbCounter(kRootBound);
    const double u = worker_->GetDbCounter(kIncumbent);
    if (referenceBound_ == -DBL_MAX || lastBound_ == -DBL_MAX || !(u < DBL_MAX)) return false;
    // Compares how far the bound has moved towards the incumbent since the root with how far it
    // has moved since the current plunge began. With root 0, incumbent 100, plunge start 50 and
    // last bound 60 the shares are 0.6 and 0.2, a ratio of 3. The floor of 0.1 avoids a zero
    // divisor.
    const double r1 = std::max(0.1, (lastBound_ - r) / std::max(u - r, 1e-10));
    const double r2 = std::max(0.1, (lastBound_ - referenceBound_) / std::max(u - referenceBound_, 1e-10));
    return r1 / r2 > stallFactor_ + 1.0;
}

Node* NodeQueue::NextNodeCore(int64_t a, int64_t b, int64_t c, bool checkStall, bool alternate) {
    // Negative means not set yet. Later values of a and b are ignored until a new pick from the
    // queue starts another plunge, so the limits do not move in the middle of one.
    if (plungeDepthLimit_ < 0) plungeDepthLimit_ = a;
    if (minimumPlunge_ < 0) minimumPlunge_ = b;
    Node* cur = worker_->GetCurrentNode();
    if (!cur) ThrowInternalError();
    Node* result = nullptr;
    // The worker is not at the node handed out last. Such detours are counted because they extend
    // the plunge limit below.
    if (lastSequence_ != cur->GetNumber()) {
        ++detourCount_;
    } else if (cur->GetParent() &&
               (referenceSequence_ == cur->GetNumber() || plungeCount_ <= 3 || (plungeCount_ + 3) % 7 == 0)) {
        // Reached at the node where the plunge began, in its first steps and then at every seventh
        // count, such as 4, 11 and 18.
        result = SelectSibling();
        // SelectSibling may have installed another node, so the current node is read again before
        // its number is used.
        cur = worker_->GetCurrentNode();
        if (!cur) ThrowInternalError();
        if (referenceSequence_ == cur->GetNumber()) referenceBound_ = cur->GetBound();
    }
    const bool moved = lastSequence_ != cur->GetNumber();
    if (!result) {
        const int32_t phase = GetSearchPhase();
        if (cur->IsPruned()) ThrowInternalError();
        bool force = cur->IsHeld();
        bool done = false;
        // The untouched root is handed out as it is. Any other childless node must be held by now,
        // or the tree state is inconsistent.
        if (!cur->GetParent() && cur->HasNoChildren()) {
            result = cur;
            done = true;
        } else if (!cur->IsHeld() && cur->HasNoChildren()) {
            ThrowInternalError();
        }
        if (!done) {
            // The limits count only after the minimum length. With a limit of 10 and 3 detours,
            // the plunge is cut off from count 14 on, since 14 - 3 exceeds 10; detours can add at
            // most half the limit.
            if (minimumPlunge_ <= plungeCount_) {
                if (plungeDepthLimit_ < cur->GetDepth() - referenceDepth_ ||
                    plungeDepthLimit_ < plungeCount_ - std::min(truncated(0.5 * static_cast<double>(plungeDepthLimit_)),
                                                                detourCount_))
                    force = true;
                if (checkStall && !force) force = IsStalling();
            }
            bool plunge = false;
            if (!force && plungeCount_ != 0) {
                const int64_t depth = cur->GetDepth();
                if (!alternate) {
                    // Having just handed out this node, the search goes on below it. After a jump
                    // it goes on only if the node is not above the start of the plunge, and not if
                    // it lies well above the last node and has open leaf children.
                    if (lastSequence_ == cur->GetNumber())
                        plunge = true;
                    else if (depth < lastDepth_ - phase && cur->CountOpenLeafChildren() > 0)
                        plunge = false;
                    else
                        plunge = depth >= referenceDepth_;
                } else {
                    if (lastSequence_ == cur->GetNumber()) {
                        plunge = true;
                    } else if (depth >= lastDepth_ - phase && depth >= referenceDepth_) {
                        // This branch also keeps a period of 0 away from the modulus that follows.
                        plunge = true;
                    } else if (c <= 0) {
                        plunge = true;
                    } else if ((queueSelections_ + 1) % c == 0) {
                        plunge = false;
                    } else {
                        // Plunge steps count as selections here, which is what brings the period
                        // round and sends the search to the queue from time to time.
                        if (depth >= referenceDepth_) ++queueSelections_;
                        plunge = true;
                    }
                }
            }
            if (plunge) {
                result = SelectPlungeChild(cur);
                if (result) ++plungeCount_;
            }
            // Also reached when a plunge was wanted but no open leaf was found below the node. The
            // pick from the queue starts a new plunge with fresh limits.
            if (!result) {
                result = SelectNode(cur, c);
                detourCount_ = 0;
                plungeDepthLimit_ = a;
                minimumPlunge_ = b;
            }
            if (!result->HasNoChildren()) ThrowInternalError();
            // The queue and the plunge settle which family of nodes to enter; SelectChild may
            // still replace the node by a sibling in a better direction.
            if (result->GetNumSiblings() > 0) {
                result = SelectChild(result);
                if (!result->HasNoChildren()) ThrowInternalError();
            }
        }
        lastSequence_ = result->GetNumber();
        lastDepth_ = result->GetDepth();
        lastBound_ = result->GetBound();
    }
    // Diving holds only if the new node is a direct child of the current one and the worker has
    // not moved since the last selection.
    worker_->SetDiving(result && !moved && result->GetParent() == cur);
    return result;
}

// Has two outcomes: an open sibling is returned at once; failing that, the sibling with the best
// open leaf child may be installed as the current node, and null is returned. The caller must then
// look at the worker again.
Node* NodeQueue::SelectSibling() {
    Node* cur = worker_->GetCurrentNode();
    if (cur->CountOpenSiblings() > 0)
        if (Node* s = cur->GetBestOpenSibling()) return s;
    Node* target = cur;
    double best = DBL_MAX;
    const IntrusiveList<Node>& siblings = cur->GetSiblings();
    for (Node* s = siblings.Front(); s; s = siblings.Next(s)) {
        if (s->CountOpenLeafChildren() <= 0) continue;
        const IntrusiveList<Node>& children = s->GetChildren();
        for (Node* g = children.Front(); g; g = children.Next(g)) {
            // These tests must leave only queued leaves, because GetFirstKey throws for a node
            // that is not in the queue.
            if (!g->HasNoChildren() || g->IsPruned() || g->IsBusy()) continue;
            const double v = GetFirstKey(g);
            if (v < best) {
                best = v;
                target = s;
            }
        }
    }
    if (target != cur) worker_->InstallNode(target, true);
    return nullptr;
}

Node* NodeQueue::SelectPlungeChild(Node* cur) {
    Node* node = cur;
    // If the node has no open leaf child of its own, the search follows the best children down to
    // the first node that has one, and gives up where the chain ends.
    if (cur->CountOpenLeafChildren() == 0) {
        for (;;) {
            if (node->GetBestOpenLeafChild()) break;
            node = node->GetBestChild();
            if (!node) return nullptr;
        }
    }
    return FirstOpenLeafChild(node);
}

// Takes the first fitting child in list order, without comparing keys.
Node* NodeQueue::FirstOpenLeafChild(Node* node) {
    const IntrusiveList<Node>& children = node->GetChildren();
    for (Node* g = children.Front(); g; g = children.Next(g))
        if (!g->IsBusy() && !g->IsPruned() && g->HasNoChildren()) return g;
    return nullptr;
}

// An empty queue gives back the current node and leaves the plunge data alone. Otherwise a held
// node, or each c-th selection, goes by bound: with c = 10, the selections made when the count is
// 9, 19 and so on.
Node* NodeQueue::SelectNode(Node* cur, int64_t c) {
    if (size_ == 0) return cur;
    const bool periodic = cur->IsHeld() || (c != 0 && (queueSelections_ + 1) % c == 0);
    Node* result = nullptr;
    if (periodic) {
        result = SelectBestBound();
    } else {
        if (nodeRule_ == VnlMipNodeAdaptive) result = SelectAdaptive(cur);
        if (!result) {
            const int64_t n = worker_->GetCounter(kSolvedNodes, false);
            // NextNode passes a c of at least 1, which this modulus relies on. With c = 10, the
            // composite order is used when 19, 39 and so on nodes are solved.
            result = (n + 1) % (2 * c) == 0 ? TakeBestComposite() : TakeBestByKey1();
        }
    }
    if (!result || !result->HasNoChildren()) ThrowInternalError();
    // The picked node is the first step of the new plunge, and its depth, number and bound are
    // what later calls measure against.
    plungeCount_ = 1;
    referenceDepth_ = result->GetDepth();
    referenceSequence_ = result->GetNumber();
    referenceBound_ = result->GetBound();
    ++queueSelections_;
    return result;
}

// Only reads the head of the ordering; the element stays in the queue until Remove is called.
Node* NodeQueue::TakeBestByKey1() const {
    const auto& byK1 = elems_.get<2>();
    return byK1.empty() ? nullptr : byK1.begin()->node;
}

Node* NodeQueue::TakeBestComposite() const {
    const auto& byKeys = elems_.get<1>();
    if (byKeys.empty()) return nullptr;
    const NodeQueueElem& first = *byKeys.begin();
    const NodeQueueElem* best = &first;
    int32_t walked = 0;
    // The head of the exact order need not be the best under tolerance, so a bounded number of
    // followers is compared with it.
    for (auto it = std::next(byKeys.begin()); it != byKeys.end() && ++walked < kCompositeWalk; ++it) {
        // The elements whose k0 agrees with the first one's lead the exact
        // order; among them the tolerant order decides.
        const NodeQueueElem& e = *it;
        if (KeysDiffer(e.k0, first.k0)) break;
        if (ComesBefore(e, *best)) best = &e;
    }
    return best->node;
}

// Takes not simply the lowest bound but the best scored node within a narrow band above it.
Node* NodeQueue::SelectBestBound() {
    const auto& byK2 = elems_.get<3>();
    if (byK2.empty()) return nullptr;
    Node* n0 = byK2.begin()->node;
    Node* result = n0;
    double t = n0->GetBound();
    // Widens the limit upwards whatever the sign: 200 becomes 200.2, -200 becomes -199.8 and 0
    // becomes 0.0001.
    if (draw() < 0.3)
        t += 1e-4;
    else if (t > 0)
        t *= 1.001;
    else if (t < 0)
        t *= 0.999;
    else
        t = 1e-4;
    const double h0 = static_cast<double>(n0->GetSubtreeHeight());
    const double d0 = static_cast<double>(n0->GetDepth());
    const double f0 = n0->GetNumFractional();
    Node* root = worker_->GetTree()->GetRoot();
    // Open leaves directly below the root go first, unless the candidate is itself a child of the
    // root.
    if (n0->GetParent() != root && root->CountOpenLeafChildren() > 0) return root->GetBestOpenLeafChild();
    double best = -DBL_MAX;
    double s0 = std::max(std::fabs(n0->GetBound()), 1.0);
    int32_t i = 0;
    for (auto it = byK2.begin(); it != byK2.end(); ++it, ++i) {
        Node* node = it->node;
        if (i >= 1000 || node->GetBound() > t) break;
        // Favours few fractional variables and greater depth: 9 at the reference node against 4
        // here, 3 levels deeper with a subtree height of 5, give 1.44 + 0.05.
        double score = 0.8 * f0 / (node->GetNumFractional() + 1) +
                       0.1 * (static_cast<double>(node->GetDepth()) - d0) / (h0 + 1.0);
        const double share = 0.5 * std::max(std::fabs(node->GetBound()), 1.0) / s0;
        // A bound of larger size is worse if positive and better if negative, so the share changes
        // sign. It is measured against the best node so far, so the order of the walk matters.
        score = t > 0 ? score - share : score + share;
        if (score > best) {
            best = score;
            result = node;
            s0 = std::max(std::fabs(node->GetBound()), 1.0);
        }
    }
    return result;
}

Node* NodeQueue::SelectAdaptive(Node* cur) {
    Node* root = worker_->GetTree()->GetRoot();
    Node* start = root;
    if (draw() < 0.1)
        if (Node* r = SelectAdaptiveFromRoot(root)) return r;
    const Node* current = worker_->GetCurrentNode();
    const double dcur = current ? static_cast<double>(current->GetDepth()) : 0.0;
    if (cur) {
        const int64_t k = truncated(std::min(0.3 * dcur, 10.0));
        // Climbs a few levels before descending again, with 0.3 times the depth as the limit: 7
        // levels at depth 25, and at most 10. The second number is drawn only if the first test
        // passes.
        if (draw() < 0.19999999999999996 && draw() < 0.8)
            for (int64_t step = 0; step < k && cur->GetParent(); ++step) cur = cur->GetParent();
        start = cur;
    }
    double a = start->GetSubtreeScore();
    const int32_t m = start->GetNumFractional();
    if (std::fabs(a) < 1e-6) a = 1.0;
    bool useBound = false;
    // Now and then the descent is guided by the bound instead of the subtree score. A reference
    // close to zero is replaced by 1 in either case.
    if (draw() < 0.05) {
        useBound = true;
        a = start->GetBound();
        if (std::fabs(a) < 1e-6) a = 1.0;
    }
    Node* node = start;
    while (!node->HasNoChildren()) {
        node = node->SelectChildByScore(a, m, 0.01, 0.02, 0.05, 0.0007, 0.03, useBound);
        // A dead end is no error: SelectNode then falls back to the key orderings.
        if (!node) return nullptr;
    }
    if (node->GetParent() != root && root->CountOpenLeafChildren() > 0) return root->GetBestOpenLeafChild();
    return node;
}

Node* NodeQueue::SelectAdaptiveFromRoot(Node* root) {
    double a = root->GetBound();
    if (std::fabs(a) < 1e-6) a = 1.0;
    const int32_t m = root->GetNumFractional();
    Node* node = root;
    while (!node->HasNoChildren()) {
        node = node->SelectChildByScore(a, m, 0.01, 0.02, 0.05, 0.0007, 0.03, true);
        if (!node) return nullptr;
    }
    return node;
}

double NodeQueue::ScoreChild(const double (&values)[8], const double (&references)[8]) {
    double sum = 0.0;
    for (int32_t i = 0; i < 8; ++i) {
        // Skips a term whose average is practically zero, as it would be a divisor. Otherwise a
        // value equal to its average contributes 0.5 of its weight, one three times as large 0.75,
        // and zero nothing; terms 4 and 7 count against the child.
        if (!(std::fabs(references[i]) > 1e-10)) continue;
        const double sign = (i == 4 || i == 7) ? -1.0 : 1.0;
        sum += sign * childWeights_[i] * (1.0 - 1.0 / (values[i] / references[i] + 1.0));
    }
    const double u = draw();
    // Random noise breaks ties: a draw of 0.5 multiplies the sum by 1.05.
    return (1.0 + 0.1 * u) * sum;
}

Node* NodeQueue::SelectChild(Node* ctx) {
    const int32_t rule = childRule_;
    const double tolPrim = worker_->GetDbParams().Value(VnlPrmDbSimTolPrim);
    const double tolInt = worker_->GetDbParams().Value(VnlPrmDbMipTolInt);
    const int32_t rows = worker_->GetNumRows();
    const int32_t j = ctx->GetBranchIndex();
    const double w = ctx->GetBranchValue();
    // The tolerance keeps a value just below an integer, such as 2.9999999, from falling to 2.
    const double x = std::floor(w + tolInt);
    const double v = rootValue(j);

    const Inference& inference = worker_->GetInferences();
    const BranchLog& branchLog = worker_->GetBranchLogs();
    double inferenceRef[4], logRef[4];
    {
        double d[4], u[4];
        inference.GetAverageDown(d[0], d[1], d[2], d[3]);
        inference.GetAverageUp(u[0], u[1], u[2], u[3]);
        // Averages over both directions, so the down and up scores share the same references and
        // can be compared.
        for (int32_t k = 0; k < 4; ++k) inferenceRef[k] = (d[k] + u[k]) / 2.0;
        branchLog.GetAverageDown(d[0], d[1], d[2], d[3]);
        branchLog.GetAverageUp(u[0], u[1], u[2], u[3]);
        for (int32_t k = 0; k < 4; ++k) logRef[k] = (d[k] + u[k]) / 2.0;
    }
    const auto score = [&](bool down) {
        double values[8], references[8];
        int64_t count = 0;
        if (down)
            inference.GetDown(j, count, values[0], values[1], values[2], values[3], 1);
        else
            inference.GetUp(j, count, values[0], values[1], values[2], values[3], 1);
        if (down)
            branchLog.GetDown(j, count, values[4], values[5], values[6], values[7]);
        else
            branchLog.GetUp(j, count, values[4], values[5], values[6], values[7]);
        for (int32_t k = 0; k < 4; ++k) {
            references[k] = inferenceRef[k];
            references[4 + k] = logRef[k];
        }
        return ScoreChild(values, references);
    };
    // Each score draws a random number, so the order of these two calls is part of the
    // reproducible sequence.
    const double qDown = score(true);
    const double qUp = score(false);

    // True stands for the down child, matching direction 1. The rules below may override this
    // choice based on the root solution.
    bool want = w <= v + tolPrim;
    const bool hasIncumbent = worker_->GetIncumbentPool().GetNumSolutions() > 0;
    const auto incumbentValue = [&] { return solutionValue(worker_->GetBestIncumbent(), rows, j); };
    if (rule == VnlMipNodeChildUp) {
        want = false;
    } else if (rule == VnlMipNodeChildLo) {
        want = true;
    } else if (rule == VnlMipNodeChildGuided) {
        // Follows the incumbent: with x = 3, an incumbent value of 3 picks the down child and 4
        // the up child. Without an incumbent the choice from the root stays.
        if (hasIncumbent) want = x > incumbentValue() - tolPrim;
    } else {
        // Relative distance of the two scores: 0.6 against 0.5 gives about 0.17. The floor of 0.01
        // avoids dividing by zero.
        const double rel = std::fabs(qDown - qUp) / std::max({std::fabs(qDown), std::fabs(qUp), 0.01});
        double g = 0.0;
        bool guided = false;
        if (hasIncumbent && gap(g) && g < 50) {
            if (draw() < 0.1) {
                guided = true;
                const double z = incumbentValue();
                want = x > z - tolPrim;
                if (rel > 0.05) {
                    if (std::fabs(x - z) > 2.01)
                        want = qDown > qUp;
                    else if (draw() < 0.3 || rel > 0.8)
                        want = qDown > qUp;
                }
            }
        }
        // The scores overrule the root value if it lies more than 2.01 from the branch value, and
        // otherwise in some random cases.
        if (!guided && rel > 0.01) {
            if (std::fabs(w - v) > 2.01)
                want = qDown > qUp;
            else if (draw() < 0.1)
                want = qDown > qUp;
        }
    }

    double y = GetFirstKey(ctx);
    Node* chosen = ctx;
    const uint8_t wanted = want ? 1 : 0;
    // A node that already has the wanted direction is returned without a look at its siblings.
    if (ctx->GetDirection() != wanted) {
        Node* best = ctx;
        bool differ = false;
        const IntrusiveList<Node>& siblings = ctx->GetSiblings();
        for (Node* b = siblings.Front(); b; b = siblings.Next(b)) {
            if (b->IsBusy() || b->IsPruned() || b->IsHeld() || b->GetNumber() == ctx->GetNumber() ||
                !b->HasNoChildren())
                continue;
            if (!differ && b->GetBound() != y) differ = true;
            const double value = GetFirstKey(b);
            if (value < y) {
                y = value;
                best = b;
            }
            if (b->GetDirection() == wanted) {
                // Stopping here means that best and differ cover only the siblings visited up to
                // this one.
                chosen = b;
                break;
            }
        }
        // Under the rules without a fixed direction, the lowest first key wins over the direction
        // when the solved count is 9, 19 and so on, provided the visited bounds and that key were
        // not identical.
        const int64_t solved = worker_->GetCounter(kSolvedNodes, false);
        if (rule != VnlMipNodeChildUp && rule != VnlMipNodeChildLo && rule != VnlMipNodeChildGuided && differ &&
            (solved + 1) % 10 == 0)
            chosen = best;
    }
    return chosen;
}

}  // namespace mipsolver
