// The tree of alive nodes and its worker inboxes: random sequences of node
// operations against a model recomputed from scratch, the edge cases of the
// ordered sets, pruning and release, and history that reaches the master and
// the other workers exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "TreeWorkerWorld.h"
#include "cuts/cutpool/CutPool.h"
#include "tree/TreeWorkerCuts.h"
#include "memmanager/MemPools.h"

namespace mipsolver::test {
namespace {

// Runs a real tree beside a plain model that repeats each operation the slow way, then covers edge
// cases and history on trees of a few nodes. TreeWorld holds the environment, workers, root and
// tree; TreeModel mirrors the nodes by index and recomputes what the tree keeps incrementally.
// Removal has two stages that shape the tests: pruning takes a node out of the sets at once, but
// its memory goes only after each worker has applied its inbox. The count of live node
// allocations, taken relative to a base, makes the second stage visible.
int64_t NodeAllocs(Env& env) { return env.GetMemory()->Manager().Statistics().CurAllocs(MemModuleMipTreeNode); }

// A branch-and-cut tree as the driver holds it: workers registered first,
// then a root it owns.
struct TreeWorld {
    explicit TreeWorld(int32_t workers, uint32_t seed = 3, double rootBound = 0.0)
        : world(RandomProblem(seed, 4, 8)), tree(&world.env, nullptr, nullptr, nullptr) {
        // The driver goes in before the workers because a worker takes the driver's branching
        // weights when it is added. The root follows last, and setting it applies the inboxes
        // once.
        tree.SetBranchCut(&world.driver);
        for (int32_t k = 0; k < workers; ++k) tree.AddWorker(world.Setup());
        Node::Init(&root, &world.env, 0, VnlNodeTypeLeaf, nullptr, rootBound, 1);
        tree.SetRoot(&root);
    }
    // Clear runs while the root and the environment still exist. It may be repeated, so a test
    // that has cleared the tree itself can still leave through here.
    ~TreeWorld() { tree.Clear(); }

    // A branching child fixing column j at its lower (down) or upper (up)
    // bound.
    Node* Child(Node* parent, int32_t j, bool down, double bound) {
        // Positions number the rows first and then the columns, so column j is m + j: with 4 rows,
        // column 1 is position 5.
        const int32_t m = world.p.m;
        const double up = world.p.colUp[static_cast<size_t>(j)];
        const double v = down ? 0.0 : up;
        Node* c = tree.CreateChild(nullptr, parent, bound, down ? 1 : 0, m + j, 0.5 * up, VnlBndRa, 0.0, up,
                                   VnlBndFx, v, v);
        // Creating a child does not enter it in the branch index; without this call the conflict
        // search would not find it and the model's check of the branch set would fail.
        tree.IndexByBranchVariable(c);
        return c;
    }
    // Afterwards every removal queued before the call has been acknowledged by all workers, so the
    // nodes concerned are freed.
    void PassAll() {
        for (int64_t i = 0; i < tree.GetNumWorkers(); ++i) tree.ApplyWorkerActivities(tree.GetWorker(i), nullptr);
    }

    // The declaration order is needed: the tree is built from world.env, so world must come before
    // it. Destruction runs backwards and ends with the root.
    Node root;
    TreeWorkerWorld world;
    Tree tree;
};

// ---- The model ---------------------------------------------------------------------

struct ModelNode {
    // Not to be followed once released is set, because the memory behind it is gone. The address
    // then serves only as a key.
    Node* node = nullptr;
    int32_t parent = -1;
    std::vector<int32_t> children;  // alive ones, in creation order
    // Removed children are erased from here, so an empty list on an alive node means a leaf.
    bool alive = true;
    // Set once all workers have acknowledged the removal. The root never gets it, as its memory is
    // not the tree's.
    bool released = false;
    double bound = 0.0;
    // 1 is a down child and 0 an up child. The root carries 1, which matters for the down counters
    // in Check.
    uint8_t direction = 1;
    int64_t depth = 0;
    // The branching: index, and the entries (position, new key, lower, upper).
    int32_t index = -1;
    struct Entry {
        int32_t position;
        uint8_t key;
        double lower, upper;
    };
    std::vector<Entry> entries;
};

// Nodes are named by their index in nodes_, with the root at 0. Entries are never erased, only
// marked, so an index stays valid for the whole run and the size of the vector is the number of
// nodes ever created.
class TreeModel {
public:
    TreeModel(TreeWorld& t, int32_t workers) : t_(t), pending_(static_cast<size_t>(workers)) {
        nodes_.push_back({});
        nodes_[0].node = &t.root;
        nodes_[0].bound = t.root.GetBound();
        index_[&t.root] = 0;
    }

    int32_t Add(Node* node, int32_t parent, double bound, uint8_t direction, int32_t index,
                std::vector<ModelNode::Entry> entries) {
        ModelNode n;
        n.node = node;
        n.parent = parent;
        n.bound = bound;
        n.direction = direction;
        n.depth = nodes_[static_cast<size_t>(parent)].depth + 1;
        n.index = index;
        n.entries = std::move(entries);
        nodes_.push_back(n);
        const int32_t k = static_cast<int32_t>(nodes_.size()) - 1;
        nodes_[static_cast<size_t>(parent)].children.push_back(k);
        // A freed node's address may be handed out again. Assigning overwrites the old mapping, so
        // the address then leads to the newer node.
        index_[node] = k;
        peak_ = std::max(peak_, Alive());
        maxDepth_ = std::max(maxDepth_, n.depth);
        // The parent has just stopped being a leaf, so the smallest open bound can rise: a lone
        // root at 2.0 with a first child at 6.0 moves it to 6.0.
        expectBound();
        return k;
    }

    // The subtree of the top node (climbing only-children) goes, deepest
    // and latest first; the global bound follows each removal.
    void Prune(int32_t k) {
        // The climb goes up while the node is its parent's only child, so that no parent is left
        // behind childless. If the root has children a and b, and a has only a1, pruning a1 starts
        // at a and stops there because b remains.
        int32_t top = k;
        while (Get(top).parent >= 0 && Get(Get(top).parent).children.size() == 1) top = Get(top).parent;
        removeSubtree(top);
    }
    void PruneByBound(double cutoff, double tolerance) {
        // The leaves are listed again on each round because the prune has just changed them. A
        // leaf goes if its bound is at least cutoff minus tolerance: with 5.5 and 1.5, a bound of
        // exactly 4.0 still goes.
        for (;;) {
            int32_t best = -1;
            for (int32_t k : Leaves())
                if (best < 0 || Get(k).bound > Get(best).bound) best = k;
            if (best < 0 || cutoff - tolerance > Get(best).bound) return;
            Prune(best);
        }
    }
    void Pass(int32_t w) {
        // The worker acknowledges everything queued for it at once. With two workers a node stands
        // at 1 after the first pass and is released by the other worker's pass.
        for (int32_t k : pending_[static_cast<size_t>(w)]) ++acks_[k];
        pending_[static_cast<size_t>(w)].clear();
        for (auto it = acks_.begin(); it != acks_.end();) {
            if (it->second == static_cast<int32_t>(pending_.size())) {
                // The root leaves the waiting list like any other node but is not marked released.
                if (Get(it->first).parent >= 0) Get(it->first).released = true;
                it = acks_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The global bound is deliberately not recomputed, since the tree moves it only when a child
    // is added or a node removed. Recomputing here would make the next check fail.
    void SetBound(int32_t k, double bound) { Get(k).bound = bound; }
    void SetIncumbent(double value) { incumbent_ = value; }

    // The reference holds only until the next Add, whose push_back may move the whole vector.
    ModelNode& Get(int32_t k) { return nodes_[static_cast<size_t>(k)]; }
    int32_t Of(Node* n) const { return index_.at(n); }
    int64_t Alive() const {
        return std::count_if(nodes_.begin(), nodes_.end(), [](const ModelNode& n) { return n.alive; });
    }
    // The alive childless nodes in tree order: children latest first.
    std::vector<int32_t> Leaves() {
        std::vector<int32_t> out;
        // A removed root has no children either and would otherwise be reported as a leaf.
        if (!Get(0).alive) return out;
        // Children are pushed in creation order and popped in reverse. A root with a and then b,
        // where a has a1 and then a2, gives b, a2, a1.
        std::vector<int32_t> stack{0};
        while (!stack.empty()) {
            const int32_t k = stack.back();
            stack.pop_back();
            if (Get(k).children.empty()) out.push_back(k);
            for (int32_t c : Get(k).children) stack.push_back(c);
        }
        return out;
    }
    std::vector<int32_t> AliveList() {
        std::vector<int32_t> out;
        for (int32_t k = 0; k < static_cast<int32_t>(nodes_.size()); ++k)
            if (Get(k).alive) out.push_back(k);
        return out;
    }
    // Nodes branched on the position whose own bounds on it contradict new
    // global bounds (key Fx at v).
    std::set<Node*> Conflicting(int32_t position, double v, double tolerance) {
        std::set<Node*> out;
        for (int32_t k : AliveList()) {
            const ModelNode& n = Get(k);
            // Nodes are matched by their branching index alone. A list child that also fixes a
            // second column is not found through that second column.
            if (n.index != position) continue;
            for (const ModelNode::Entry& e : n.entries)
                if (e.position == position && HasLowerBound(e.key) && HasUpperBound(e.key) &&
                    (e.lower - tolerance > v || v - tolerance > e.upper))
                    out.insert(n.node);
        }
        return out;
    }

    // Everything the tree keeps, against the model.
    void Check(const char* after) {
        // The ASSERT checks below return from this function only, so the caller has to look at
        // HasFailure itself.
        Tree& tree = t_.tree;
        const std::vector<int32_t> leaves = Leaves();
        // Best set and leaf list: exactly the alive childless nodes, the leaf
        // list in tree order.
        std::set<Node*> want;
        for (int32_t k : leaves) want.insert(Get(k).node);
        std::set<Node*> best;
        for (const NodeBestElem& e : tree.GetBestSet()) {
            best.insert(e.node);
            // The set carries its own copy of the bound as a sort key; this catches a node whose
            // bound changed without its element being re-keyed.
            ASSERT_EQ(e.bound, Get(Of(e.node)).bound) << after;
        }
        ASSERT_EQ(best, want) << after;
        std::vector<Node*> order, got(tree.GetLeafList().begin(), tree.GetLeafList().end());
        for (int32_t k : leaves) order.push_back(Get(k).node);
        // Compared as sequences, not sets, so a leaf in the wrong place fails too.
        ASSERT_EQ(got, order) << after;
        // Every alive branching child is indexed by its variable.
        std::set<Node*> branched, indexed;
        for (int32_t k : AliveList())
            if (k != 0) branched.insert(Get(k).node);
        for (const NodeBranchElem& e : tree.GetBranchSet()) indexed.insert(e.node);
        ASSERT_EQ(indexed, branched) << after;
        // Counters.
        const bool rootAlive = Get(0).alive;
        int64_t down = 0, up = 0, downLeaves = 0, upLeaves = 0, deepest = 0;
        for (int32_t k : AliveList()) {
            if (k == 0) continue;
            (Get(k).direction == 1 ? down : up) += 1;
            if (Get(k).children.empty()) (Get(k).direction == 1 ? downLeaves : upLeaves) += 1;
        }
        for (int32_t k : leaves) deepest = std::max(deepest, Get(k).depth);
        // The root is not counted when it is made, but counted down and up
        // like any node afterwards.
        if (rootAlive && !Get(0).children.empty()) --downLeaves;
        // With the root gone nothing is alive, the loops above have counted zero, and both down
        // counters are expected at -1. With the root alive and one down child, the down count is 1
        // and the down leaf count is 1 - 1 = 0.
        if (!rootAlive) {
            --down;
            --downLeaves;
        }
        EXPECT_EQ(tree.GetNumAliveNodes(), Alive()) << after;
        EXPECT_EQ(tree.GetNumOpenNodes(), static_cast<int64_t>(leaves.size())) << after;
        EXPECT_EQ(tree.GetNumCreatedNodes(), static_cast<int64_t>(nodes_.size())) << after;
        EXPECT_EQ(tree.GetPeakAliveNodes(), peak_) << after;
        EXPECT_EQ(tree.GetMaxDepth(), maxDepth_) << after;
        EXPECT_EQ(tree.GetMaxLeafDepth(), deepest) << after;
        EXPECT_EQ(tree.GetNumDownNodes(), down) << after;
        EXPECT_EQ(tree.GetNumUpNodes(), up) << after;
        EXPECT_EQ(tree.GetNumDownLeaves(), downLeaves) << after;
        EXPECT_EQ(tree.GetNumUpLeaves(), upLeaves) << after;
        EXPECT_EQ(tree.GetGlobalBound(), globalBound_) << after;
        // Removed nodes wait until every worker has acknowledged them; the
        // node memory is what is alive or waiting (the root is the driver's).
        std::map<int64_t, int32_t> removal;
        // The removal set is compared by node number and by how many workers have acknowledged, so
        // an acknowledgement counted twice or lost shows at once.
        for (const PruneElem& e : tree.GetRemovalSet()) removal[e.sequence] = e.acknowledgements;
        std::map<int64_t, int32_t> wantRemoval;
        // Reading the number through the pointer is possible because nodes still waiting in acks_
        // have not been freed.
        for (const auto& [k, n] : acks_) wantRemoval[Get(k).node->GetNumber()] = n;
        EXPECT_EQ(removal, wantRemoval) << after;
        int64_t held = 0;
        // Starts at 1 because the root is a member of TreeWorld and not an allocation of the tree.
        // A removed node counts until it is released.
        for (int32_t k = 1; k < static_cast<int32_t>(nodes_.size()); ++k) held += Get(k).released ? 0 : 1;
        EXPECT_EQ(NodeAllocs(t_.world.env) - baseAllocs_, held) << after;
        // No worker stands on a released node.
        for (int64_t i = 0; i < tree.GetNumWorkers(); ++i) {
            // The worker's node is looked up by address and not dereferenced, as a wrong one might
            // already be freed. A node the model doesn't know is passed over.
            Node* at = tree.GetWorker(i)->GetCurrentNode();
            EXPECT_FALSE(at && index_.count(at) && Get(Of(at)).released) << after;
        }
    }
    void SetBaseAllocs(int64_t n) { baseAllocs_ = n; }

private:
    void removeSubtree(int32_t x) {
        while (!Get(x).children.empty()) removeSubtree(Get(x).children.back());
        Get(x).alive = false;
        // Entered with zero acknowledgements so that the node shows up as waiting before any
        // worker has passed.
        acks_[x] = 0;
        for (auto& p : pending_) p.push_back(x);
        if (Get(x).parent >= 0) {
            auto& c = Get(Get(x).parent).children;
            c.erase(std::find(c.begin(), c.end(), x));
        }
        // Called after the node has left its parent's list, so a parent that is childless for a
        // moment counts as a leaf. Pruning a child at 6.0 under a root at 2.0 thus takes the bound
        // to 2.0 before the root goes as well.
        expectBound();
    }
    void expectBound() {
        const std::vector<int32_t> leaves = Leaves();
        // While leaves are open the smallest of their bounds counts. Without any, a known
        // incumbent takes over; without an incumbent the last value simply stays.
        if (!leaves.empty()) {
            double b = DBL_MAX;
            for (int32_t k : leaves) b = std::min(b, Get(k).bound);
            globalBound_ = b;
        } else if (incumbent_ < DBL_MAX) {
            globalBound_ = incumbent_;
        }
    }

    TreeWorld& t_;
    std::vector<ModelNode> nodes_;
    std::map<Node*, int32_t> index_;
    // One list per worker, holding the removed nodes it has yet to acknowledge. The number of
    // lists is also the number of acknowledgements a release needs.
    std::vector<std::vector<int32_t>> pending_;
    std::map<int32_t, int32_t> acks_;
    int64_t peak_ = 1;
    int64_t maxDepth_ = 0;
    // Starts at DBL_MAX and not at the root's bound, because the tree reports DBL_MAX until the
    // first child is made.
    double globalBound_ = DBL_MAX;
    double incumbent_ = DBL_MAX;
    int64_t baseAllocs_ = 0;
};

// Random sequences of child creation, pruning (of subtrees, by bound, by
// conflict with new global bounds), bound updates, put-backs, moves of a
// worker and inbox passes, checked after every step against the model.
TEST(TreeRandomTest, SequencesAgreeWithARecomputationFromScratch) {
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        // Odd seeds run with two workers and even ones with one, so both the shared and the
        // immediate release are covered.
        const int32_t workers = 1 + static_cast<int32_t>(seed % 2);
        TreeWorld t(workers, seed);
        TreeModel model(t, workers);
        // Taken after the world is set up, so only nodes made by the steps below count against it.
        const int64_t base = NodeAllocs(t.world.env);
        model.SetBaseAllocs(base);
        std::mt19937 rng(seed);
        const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
        const int32_t m = t.world.p.m, n = t.world.p.n;
        for (int32_t step = 0; step < 600 && !t.root.IsPruned(); ++step) {
            const std::vector<int32_t> leaves = model.Leaves();
            const std::vector<int32_t> alive = model.AliveList();
            if (alive.empty()) break;
            // The tree grows for a while before anything is pruned.
            const uint32_t op = step < 60 ? rng() % 40 : rng() % 100;
            // Once past the growth phase, op splits 100 ways: 40 create, 10 prune a subtree, 6
            // prune by bound, 6 update a bound, 5 requeue, 8 search conflicts, 5 move a worker, 3
            // set an incumbent and 17 pass an inbox.
            std::string what;
            if (op < 40 && !leaves.empty()) {
                what = "create";
                const int32_t p = leaves[rng() % leaves.size()];
                Node* parent = model.Get(p).node;
                // Up to three children follow, and exceeding the limit would raise halfway through
                // the step. With a limit of 127, a parent that has had 124 children still has room
                // and one with 125 is skipped.
                if (parent->GetNumCreatedChildren() > Node::kMaxChildren - 3) continue;
                const int32_t count = 1 + static_cast<int32_t>(rng() % 3);
                for (int32_t c = 0; c < count; ++c) {
                    const int32_t j = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
                    const bool down = c % 2 == 0;
                    const double bound = model.Get(p).bound + uniform(0.0, 10.0);
                    const double up = t.world.p.colUp[static_cast<size_t>(j)];
                    if (rng() % 6 == 0) {
                        // A list child fixing two columns.
                        const int32_t j2 = (j + 1) % n;
                        const double up2 = t.world.p.colUp[static_cast<size_t>(j2)];
                        const int32_t idx[2] = {m + j, m + j2};
                        const double val[2] = {0.5, 0.5};
                        const uint8_t ok[2] = {VnlBndRa, VnlBndRa}, nk[2] = {VnlBndFx, VnlBndFx};
                        const double ol[2] = {0, 0}, ou[2] = {up, up2};
                        // Serves as both the new lower and the new upper bound, since the child
                        // fixes its two columns.
                        const double nv[2] = {down ? 0.0 : up, down ? 0.0 : up2};
                        Node* child = t.tree.CreateChild(t.tree.GetWorker(0), parent, bound, down ? 1 : 0, m + j, 0.5,
                                                         2, idx, val, ok, ol, ou, nk, nv, nv);
                        t.tree.IndexByBranchVariable(child);
                        model.Add(child, p, bound, down ? 1 : 0, m + j,
                                  {{m + j, VnlBndFx, nv[0], nv[0]}, {m + j2, VnlBndFx, nv[1], nv[1]}});
                    } else {
                        Node* child = t.Child(parent, j, down, bound);
                        const double v = down ? 0.0 : up;
                        model.Add(child, p, bound, down ? 1 : 0, m + j, {{m + j, VnlBndFx, v, v}});
                    }
                }
            } else if (op < 50) {
                what = "prune subtree";
                // Any alive node may be drawn, the root included; pruning it closes the whole tree
                // and ends the loop for this seed.
                const int32_t k = alive[rng() % alive.size()];
                t.tree.PruneSubtree(model.Get(k).node, static_cast<uint8_t>(VnlNodeTypePrune + rng() % 8));
                model.Prune(k);
            } else if (op < 56) {
                what = "prune by bound";
                double lo = DBL_MAX, hi = -DBL_MAX;
                for (int32_t k : leaves) {
                    lo = std::min(lo, model.Get(k).bound);
                    hi = std::max(hi, model.Get(k).bound);
                }
                if (leaves.empty()) continue;
                // The added 1e-6 cancels the tolerance, so the threshold lies 30 percent of the
                // spread below the largest bound. Leaves from 10 to 20 give 17, and those at 17 or
                // above go.
                const double cutoff = hi - 0.3 * (hi - lo) + 1e-6;
                t.tree.PruneByBound(cutoff, 1e-6);
                model.PruneByBound(cutoff, 1e-6);
            } else if (op < 62 && !leaves.empty()) {
                what = "update bound";
                const int32_t k = leaves[rng() % leaves.size()];
                const double b = model.Get(k).bound + uniform(0.0, 3.0);
                EXPECT_TRUE(t.tree.UpdateNodeBound(model.Get(k).node, b));
                model.SetBound(k, b);
            } else if (op < 67) {
                what = "requeue";
                const int32_t k = alive[rng() % alive.size()];
                // The requeue and the announcement each add one activity, hence two more below.
                // The model has no matching step: neither may change the leaves, bounds or
                // counters, which the check then confirms.
                const int64_t before = t.tree.GetNumActivities(0);
                if (rng() % 2)
                    t.tree.RequeueDelayed(model.Get(k).node);
                else
                    t.tree.RequeueNumerical(model.Get(k).node);
                t.tree.AnnounceNodeTaken(model.Get(k).node);
                EXPECT_EQ(t.tree.GetNumActivities(0), before + 2);
            } else if (op < 75) {
                what = "conflicts";
                const int32_t j = static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
                const double v = rng() % 2 ? 0.0 : t.world.p.colUp[static_cast<size_t>(j)];
                MemVector<Node*> out(MemStl<Node*>(&t.world.env.GetMemory()->Manager(), MemModuleMipTree));
                const int64_t count = t.tree.CollectConflictingNodes(m + j, VnlBndFx, v, v, out, 1e-6);
                EXPECT_EQ(count, static_cast<int64_t>(out.size()));
                EXPECT_EQ(std::set<Node*>(out.begin(), out.end()), model.Conflicting(m + j, v, 1e-6));
                // The driver prunes those not pruned yet.
                for (Node* node : out) {
                    // An earlier prune in this loop may have taken the node along as part of a
                    // subtree or an only-child chain. It can still be asked, since its memory
                    // stays until the workers have passed.
                    if (node->IsPruned()) continue;
                    t.tree.PruneSubtree(node, VnlNodeTypePruneInfDomain);
                    model.Prune(model.Of(node));
                }
            } else if (op < 80 && !leaves.empty()) {
                what = "move";
                const int32_t k = leaves[rng() % leaves.size()];
                // Puts the worker on a leaf so that later prunes can remove the node it stands on;
                // its next pass must then step it off.
                t.tree.GetWorker(0)->InstallNode(model.Get(k).node, true);
            } else if (op < 83) {
                what = "incumbent";
                t.tree.SetIncumbentValue(uniform(0.0, 50.0));
                // The model takes the value the tree reports after the call, not the number drawn.
                model.SetIncumbent(t.tree.GetIncumbentValue());
            } else {
                what = "inbox pass";
                const int32_t w = static_cast<int32_t>(rng() % static_cast<uint32_t>(workers));
                // Only one worker passes, so with two workers some nodes stay acknowledged by one
                // of them across many steps.
                t.tree.ApplyWorkerActivities(t.tree.GetWorker(w), nullptr);
                model.Pass(w);
            }
            model.Check(what.c_str());
            // Stops at the first disagreement, since every later step would build on a state that
            // already differs. The seed and step make it repeatable.
            if (HasFailure()) {
                ADD_FAILURE() << "seed " << seed << " step " << step << " " << what;
                return;
            }
        }
        // Every worker's pass releases everything waiting.
        for (int32_t w = 0; w < workers; ++w) {
            t.tree.ApplyWorkerActivities(t.tree.GetWorker(w), nullptr);
            model.Pass(w);
        }
        model.Check("final passes");
        // A removed root leaves the removal set unreleased.
        EXPECT_EQ(t.tree.GetNumRemovedNodes(), 0) << "seed " << seed;
        // Clearing frees every node the tree made.
        t.tree.Clear();
        EXPECT_EQ(NodeAllocs(t.world.env), base) << "seed " << seed;
        if (HasFailure()) return;
    }
}

// ---- Edge cases ------------------------------------------------------------------------

TEST(TreeTest, EqualBoundsKeepTheirKeyingOrderInBothBoundOrders) {
    TreeWorld t(1);
    Node* a = t.Child(&t.root, 0, true, 5.0);
    Node* b = t.Child(&t.root, 1, false, 5.0);
    // Index 1 runs from the largest bound down and index 2 from the smallest up. Both are
    // references to the live set, so later reads see the updates.
    const auto& desc = t.tree.GetBestSet().get<1>();
    const auto& asc = t.tree.GetBestSet().get<2>();
    EXPECT_EQ(desc.begin()->node, a);
    EXPECT_EQ(asc.begin()->node, a);
    // Re-keyed to the same bound, a keeps its place; to a new one it goes
    // behind its equals.
    t.tree.UpdateNodeBound(a, 5.0);
    EXPECT_EQ(asc.begin()->node, a);
    Node* c = t.Child(&t.root, 2, true, 4.0);
    const auto order = [&] {
        std::vector<Node*> v;
        for (const NodeBestElem& e : asc) v.push_back(e.node);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<Node*>{c, a, b}));
    t.tree.UpdateNodeBound(c, 5.0);  // still between its neighbours
    EXPECT_EQ(order(), (std::vector<Node*>{c, a, b}));
    t.tree.UpdateNodeBound(c, 6.0);
    EXPECT_EQ(order(), (std::vector<Node*>{a, b, c}));
    t.tree.UpdateNodeBound(a, 6.0);  // behind its new equal
    EXPECT_EQ(order(), (std::vector<Node*>{b, c, a}));
    // Both c and a now have 6.0, and c received it first, so it leads the descending order as
    // well.
    EXPECT_EQ(desc.begin()->node, c);
}

TEST(TreeTest, TheGlobalBoundMovesOnlyWithChildrenAndRemovals) {
    TreeWorld t(1, 3, 2.0);
    // The root has bound 2.0 but no child has been made yet, so the global bound is still at its
    // starting value.
    EXPECT_EQ(t.tree.GetGlobalBound(), DBL_MAX);
    Node* a = t.Child(&t.root, 0, true, 6.0);
    EXPECT_EQ(t.tree.GetGlobalBound(), 6.0);
    t.tree.UpdateNodeBound(a, 7.0);
    EXPECT_EQ(t.tree.GetGlobalBound(), 6.0);
    // The whole tree pruned: without incumbent the bound stays.
    t.tree.PruneSubtree(a, VnlNodeTypePruneInf);
    EXPECT_EQ(t.tree.GetNumOpenNodes(), 0);
    EXPECT_EQ(t.tree.GetGlobalBound(), 2.0);  // the root came back for a moment
    TreeWorld u(1);
    Node* x = u.Child(&u.root, 0, true, 6.0);
    // Alone this moves nothing while a leaf is open. It counts once x and then the root are gone
    // and no leaf is left.
    u.tree.SetIncumbentValue(9.0);
    u.tree.PruneSubtree(x, VnlNodeTypePruneInf);
    EXPECT_EQ(u.tree.GetGlobalBound(), 9.0);
}

TEST(TreeTest, PruneByBoundTakesBoundsFromCutoffMinusToleranceLargestFirst) {
    TreeWorld t(1);
    Node* a = t.Child(&t.root, 0, true, 3.0);
    Node* b = t.Child(&t.root, 1, true, 4.0);
    Node* c = t.Child(&t.root, 2, true, 5.0);
    t.tree.PruneByBound(5.5, 1.5);  // 4.0 is exactly cutoff - tolerance
    EXPECT_TRUE(c->IsPruned());
    EXPECT_EQ(b->GetStatus(), VnlNodeTypePruneBound);
    EXPECT_FALSE(a->IsPruned());
    EXPECT_EQ(t.tree.GetNumOpenNodes(), 1);
    // The threshold of 100.0 lies above a's bound of 3.0, so nothing goes; the next call meets 3.0
    // exactly and takes it.
    t.tree.PruneByBound(100.0, 0.0);
    EXPECT_EQ(t.tree.GetNumOpenNodes(), 1);
    t.tree.PruneByBound(3.0, 0.0);
    // a was the root's only child: the chain up to the root goes with it.
    EXPECT_TRUE(a->IsPruned());
    EXPECT_TRUE(t.root.IsPruned());
    EXPECT_EQ(t.tree.GetNumOpenNodes(), 0);
    t.tree.PruneByBound(-100.0, 0.0);  // an empty best set: nothing
}

TEST(TreeTest, ChildrenTakeTheirParentsPlaceLatestFirstAndGiveItBack) {
    TreeWorld t(1);
    Node* a = t.Child(&t.root, 0, true, 1.0);
    Node* b = t.Child(&t.root, 0, false, 1.0);
    Node* a1 = t.Child(a, 1, true, 2.0);
    Node* a2 = t.Child(a, 1, false, 2.0);
    const auto list = [&] { return std::vector<Node*>(t.tree.GetLeafList().begin(), t.tree.GetLeafList().end()); };
    // b was created after a and stands first; a's place is then filled by its own children, again
    // the later one first.
    EXPECT_EQ(list(), (std::vector<Node*>{b, a2, a1}));
    t.tree.PruneSubtree(a2, VnlNodeTypePruneInf);
    EXPECT_EQ(list(), (std::vector<Node*>{b, a1}));
    // a1 is a's only child now: pruning it takes a along.
    t.tree.PruneSubtree(a1, VnlNodeTypePruneInf);
    EXPECT_TRUE(a->IsPruned());
    EXPECT_EQ(list(), (std::vector<Node*>{b}));
    // Pruning stopped at a because b is still there, so the root remains a fork.
    EXPECT_EQ(t.root.GetStatus(), VnlNodeTypeFork);
    // A parent in Process keeps its status when it becomes a leaf again.
    Node* b1 = t.Child(b, 2, true, 3.0);
    // Set after b1 was created, so that b has both a child and the status Process when b1 is
    // removed.
    b->SetStatus(VnlNodeTypeProcess);
    EXPECT_EQ(t.tree.GetGlobalBound(), 3.0);
    // Unlike PruneSubtree, RemoveLeaf does not climb: b is left childless and becomes a leaf
    // again, although b1 was its only child.
    t.tree.RemoveLeaf(b1);
    EXPECT_EQ(b->GetStatus(), VnlNodeTypeProcess);
    // The global bound counts the parent back among the open nodes.
    EXPECT_EQ(t.tree.GetGlobalBound(), 1.0);
    EXPECT_EQ(list(), (std::vector<Node*>{b}));
}

TEST(TreeTest, ConflictsNeedAContradictedBoundOnTheVariable) {
    TreeWorld t(1);
    const int32_t m = t.world.p.m;
    const double up = t.world.p.colUp[0];
    Node* down = t.Child(&t.root, 0, true, 1.0);  // x0 fixed at 0
    Node* upChild = t.Child(&t.root, 0, false, 1.0);
    // A list child on x0 whose entries name x1 only, and one with a free entry.
    const int32_t idx[1] = {m + 1};
    const double val[1] = {0.5};
    const uint8_t ok[1] = {VnlBndRa}, fx[1] = {VnlBndFx}, fr[1] = {VnlBndFr};
    const double ol[1] = {0}, ou[1] = {1}, nv[1] = {1};
    // Branching index m but its only entry at position m + 1, so it is reached by the search on m
    // and then has nothing to contradict there.
    Node* other = t.tree.CreateChild(nullptr, down, 2.0, 1, m, 0.5, 1, idx, val, ok, ol, ou, fx, nv, nv);
    t.tree.IndexByBranchVariable(other);
    const int32_t idx0[1] = {m};
    Node* free = t.tree.CreateChild(nullptr, down, 2.0, 0, m, 0.5, 1, idx0, val, ok, ol, ou, fr, nv, nv);
    t.tree.IndexByBranchVariable(free);
    MemVector<Node*> out(MemStl<Node*>(&t.world.env.GetMemory()->Manager(), MemModuleMipTree));
    // Free new bounds exclude no value, so nothing conflicts even with the numbers 5 passed along.
    EXPECT_EQ(t.tree.CollectConflictingNodes(m, VnlBndFr, 5, 5, out, 1e-6), 0);
    // The column must now be at least up, which rules out the child fixed at 0 but not the one
    // fixed at up. Neither list child has a bound on this column, so the count is 1.
    EXPECT_EQ(t.tree.CollectConflictingNodes(m, VnlBndLo, up, 0, out, 1e-6), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], down);
    out.clear();
    EXPECT_EQ(t.tree.CollectConflictingNodes(m, VnlBndUp, 0, 0, out, 1e-6), 1);
    EXPECT_EQ(out[0], upChild);
    out.clear();
    // Within the tolerance: no conflict.
    EXPECT_EQ(t.tree.CollectConflictingNodes(m, VnlBndUp, 0, up - 1e-7, out, 1e-6), 0);
    EXPECT_EQ(t.tree.CollectConflictingNodes(m + 5, VnlBndFx, 0, 0, out, 1e-6), 0);
}

TEST(TreeTest, MisuseRaisesBeforeAnythingChanges) {
    TreeWorld t(1);
    Node* a = t.Child(&t.root, 0, true, 1.0);
    // This child turns a into a fork, which is why updating its bound or removing it as a leaf
    // raises below.
    t.Child(a, 1, true, 2.0);
    EXPECT_EQ(CodeOf([&] { t.tree.UpdateNodeBound(a, 9.0); }), 33);
    EXPECT_EQ(a->GetBound(), 1.0);
    EXPECT_EQ(CodeOf([&] { t.tree.RemoveLeaf(a); }), 33);
    EXPECT_EQ(CodeOf([&] { t.tree.CreateChild(nullptr, nullptr, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0); }), 33);
    EXPECT_EQ(CodeOf([&] { t.tree.RequeueDelayed(nullptr); }), 33);
    EXPECT_EQ(CodeOf([&] { t.tree.GetWorker(1); }), 33);
    EXPECT_EQ(CodeOf([&] { t.tree.GetFakeRoot(0); }), 33);
    Tree bare(&t.world.env, nullptr, nullptr, nullptr);
    EXPECT_EQ(CodeOf([&] { bare.GetRoot(); }), 33);
    EXPECT_EQ(CodeOf([&] { bare.GetBranchCut(); }), 33);
    t.tree.FreeNode(&t.root);  // the root is the driver's: nothing
    EXPECT_EQ(t.tree.GetRoot(), &t.root);
    // A taken node stays open.
    Node* leaf = t.tree.GetLeafList().front();
    // Taking a node only queues an activity; the leaf stays in the list and in the open count,
    // also after the worker has applied it.
    t.tree.AnnounceNodeTaken(leaf);
    EXPECT_EQ(t.tree.GetNumOpenNodes(), 1);
    t.PassAll();
    EXPECT_EQ(t.tree.GetNumOpenNodes(), 1);
    EXPECT_EQ(t.tree.GetLeafList().front(), leaf);
    t.tree.Clear();
    t.tree.Clear();
}

TEST(TreeTest, RemovedNodesWaitForEveryWorkerAndWorkersStepOffThem) {
    TreeWorld t(2);
    const int64_t base = NodeAllocs(t.world.env);
    Node* a = t.Child(&t.root, 0, true, 1.0);
    Node* b = t.Child(&t.root, 0, false, 1.0);
    Node* a1 = t.Child(a, 1, true, 2.0);
    t.Child(a, 1, false, 2.0);
    TreeWorker* w0 = t.tree.GetWorker(0);
    w0->InstallNode(a1, true);
    t.tree.PruneSubtree(a, VnlNodeTypePruneInf);
    // The four are a, b and a's two children. Three of them are removed already but still hold
    // their memory.
    EXPECT_EQ(NodeAllocs(t.world.env), base + 4);
    t.tree.ApplyWorkerActivities(w0, nullptr);
    // Standing on a1 when its removal came in, the worker stepped up to a
    // (also removed) and then to the root.
    EXPECT_EQ(w0->GetCurrentNode(), &t.root);
    // Only one of the two workers has acknowledged, so nothing is freed. After the second pass b
    // alone remains, which gives base + 1.
    EXPECT_EQ(NodeAllocs(t.world.env), base + 4);
    t.tree.ApplyWorkerActivities(t.tree.GetWorker(1), nullptr);
    EXPECT_EQ(NodeAllocs(t.world.env), base + 1);
    EXPECT_EQ(t.tree.GetNumRemovedNodes(), 0);
    // The root's removal is acknowledged but the root stays the driver's;
    // a worker standing on it does not move.
    t.tree.PruneSubtree(b, VnlNodeTypePruneInf);
    EXPECT_TRUE(t.root.IsPruned());
    t.PassAll();
    EXPECT_EQ(t.tree.GetNumRemovedNodes(), 0);
    EXPECT_EQ(NodeAllocs(t.world.env), base);
    EXPECT_EQ(w0->GetCurrentNode(), &t.root);
}

TEST(TreeTest, OneWorkersRemovedNodeGoesInItsNextPass) {
    TreeWorld t(1);
    const int64_t base = NodeAllocs(t.world.env);
    t.Child(&t.root, 0, true, 1.0);
    Node* b = t.Child(&t.root, 0, false, 1.0);
    t.tree.PruneSubtree(b, VnlNodeTypePruneCutOff);
    // The pruned b still counts even with a single worker, because removal waits for the pass and
    // does not free on the spot.
    EXPECT_EQ(NodeAllocs(t.world.env), base + 2);
    t.PassAll();
    EXPECT_EQ(NodeAllocs(t.world.env), base + 1);
}

TEST(TreeTest, FakeRootsAreNumberedAfterTheRootAndFreedWithTheirSubtrees) {
    TreeWorld t(2);
    const int64_t base = NodeAllocs(t.world.env);
    t.tree.CreateFakeRoots(2);
    // The root has number 0, the fake roots get 1 and 2, and the child made below gets 3.
    EXPECT_EQ(t.tree.GetFakeRoot(1)->GetNumber(), 2);
    EXPECT_TRUE(t.tree.GetFakeRoot(0)->IsRoot());
    EXPECT_TRUE(t.tree.GetFakeRoot(0)->IsBusy());
    EXPECT_EQ(t.tree.GetNumAliveNodes(), 3);
    // The fake roots count as open although they are busy.
    EXPECT_EQ(t.tree.GetNumOpenNodes(), 3);
    Node* c = t.Child(t.tree.GetFakeRoot(0), 0, true, 1.0);
    EXPECT_EQ(c->GetNumber(), 3);
    EXPECT_EQ(NodeAllocs(t.world.env), base + 3);
    t.tree.Clear();
    EXPECT_EQ(NodeAllocs(t.world.env), base - 0);
}

TEST(TreeTest, AWorkerEnteringANodeReplaysItsRecordAndRefusesCutsItCannotHold) {
    TreeWorld t(1);
    TreeWorker& w = *t.tree.GetWorker(0);
    const int32_t m = t.world.p.m;
    Node* a = t.Child(&t.root, 0, true, 1.0);
    Node* b = t.Child(&t.root, 0, false, 1.0);
    // a also fixed column 1 and moved a slack out of the basis.
    NodeDiff& d = a->CreateDiff(m, t.world.p.n);
    uint8_t k;
    double lo, up;
    // Read before the worker moves: the old bounds go into the record and are also what must be
    // back after it leaves a.
    w.GetLocalBound(m + 1, k, lo, up);
    d.AddColBound(1, k, VnlBndFx, lo, lo, up, lo, 0.0);
    const int8_t status = w.GetNodeSolution().GetKsConst()[0];
    ASSERT_EQ(status, VnlStaBa);
    d.AddStatus(0, status, VnlStaUp);
    d.AddCutSlot(0, 0, 0);
    w.InstallNode(a, true);
    uint8_t k1;
    double lo1, up1;
    w.GetLocalBound(m + 1, k1, lo1, up1);
    EXPECT_EQ(k1, VnlBndFx);
    EXPECT_EQ(w.GetNodeSolution().GetKsConst()[0], VnlStaUp);
    // b is a's sibling, so the worker has to take back a's record on the way. Column 1 gets its
    // old key and upper bound again and the slack its basic status.
    w.InstallNode(b, true);
    w.GetLocalBound(m + 1, k1, lo1, up1);
    EXPECT_EQ(k1, k);
    EXPECT_EQ(up1, up);
    EXPECT_EQ(w.GetNodeSolution().GetKsConst()[0], status);
    // The record's local cuts and cut activations are replayed: entering c
    // imports its cut and puts it into the LP; an activation of a cut the
    // worker no longer knows is passed over. Leaving c takes both back.
    Node* c = t.Child(b, 2, true, 2.0);
    const int32_t idx[] = {0, 1};
    const double val[] = {1.0, 1.0};
    ASSERT_TRUE(c->AddCut(m, t.world.p.n, 2, CutMethodGomory, 91, VnlBndUp, -1e30, 1.0, 2, idx, val));
    c->AddCutActivated(m, t.world.p.n, 0, 91);
    // No cut 77 was ever added; replaying its activation must pass over it without raising.
    c->AddCutActivated(m, t.world.p.n, 0, 77);
    EXPECT_EQ(CodeOf([&] { w.InstallNode(c, true); }), 0);
    EXPECT_EQ(w.GetCutState().lpCutAdmitted.count(91), 1u);
    EXPECT_EQ(w.GetCutState().activeCutIds.count(91), 1u);
    EXPECT_EQ(CodeOf([&] { w.InstallNode(b, true); }), 0);
    EXPECT_EQ(w.GetCutState().lpCutAdmitted.count(91), 0u);
    // The cut has left the LP but is kept as parked, so the worker still knows it after leaving c.
    EXPECT_EQ(w.GetCutState().parkedCutIds.count(91), 1u);
}

// ---- History -------------------------------------------------------------------------------

int64_t DownCount(const PseudoCost& table, int32_t j) {
    int64_t count, strong, stamp;
    double gain, secondary;
    table.GetDown(j, count, strong, gain, secondary, stamp, 0);
    return count;
}

// Observations go into the worker's own and second tables, as the worker
// records them.
void Observe(TreeWorker& w, int32_t j) {
    // Both tables get the same observation. The tests read the second one, where a count of 1
    // after the passes shows that the worker's own contribution did not come back from the master
    // as another.
    w.GetOwnPseudoCosts().UpdateDown(j, 2.0, 1.0, 1, true, 1.0);
    w.GetPseudoCosts().UpdateDown(j, 2.0, 1.0, 1, true, 1.0);
}

TEST(TreeHistoryTest, AnObservationReachesTheMasterOnceHoweverOftenItIsCollected) {
    TreeWorld t(1);
    TreeWorker& w = *t.tree.GetWorker(0);
    Observe(w, 3);
    // Collecting and passing four times must hand over only what is new; adding the whole table
    // each time would take the master's count to 4.
    for (int32_t k = 0; k < 4; ++k) {
        t.tree.CollectWorkerUpdates(&w);
        t.PassAll();
    }
    EXPECT_EQ(DownCount(t.world.driver.GetPseudoCost(), 3), 1);
    EXPECT_EQ(DownCount(w.GetPseudoCosts(), 3), 1);
    // A later observation, not collected, arrives when the worker goes.
    Observe(w, 5);
    t.tree.CollectWorkerUpdates(&w);
    Observe(w, 6);
    // Removing the worker collects once more, so observation 6 arrives while 3 and 5, handed over
    // before, stay at 1.
    t.tree.RemoveWorker(0);
    EXPECT_EQ(DownCount(t.world.driver.GetPseudoCost(), 3), 1);
    EXPECT_EQ(DownCount(t.world.driver.GetPseudoCost(), 5), 1);
    EXPECT_EQ(DownCount(t.world.driver.GetPseudoCost(), 6), 1);
}

TEST(TreeHistoryTest, NewWorkersStartFromTheMasterAndHearEachOtherOnce) {
    TreeWorkerWorld world(RandomProblem(5, 4, 8));
    // Recorded in the driver before any worker exists, so both workers can have it only from the
    // master.
    world.driver.GetPseudoCost().UpdateDown(world.p.m + 1, 3.0, 1.0, 1, false, 1.0);
    Node root;
    Tree tree(&world.env, nullptr, nullptr, nullptr);
    tree.SetBranchCut(&world.driver);
    TreeWorker& a = *tree.AddWorker(world.Setup());
    TreeWorker& b = *tree.AddWorker(world.Setup());
    Node::Init(&root, &world.env, 0, VnlNodeTypeLeaf, nullptr, 0.0, 1);
    tree.SetRoot(&root);  // every inbox applied once
    EXPECT_EQ(DownCount(a.GetPseudoCosts(), world.p.m + 1), 1);
    EXPECT_EQ(DownCount(b.GetPseudoCosts(), world.p.m + 1), 1);
    Observe(a, 2);
    // a's observation has to travel through the master to b and must not return to a. The further
    // rounds would raise a count above 1 if anything were sent twice.
    for (int32_t k = 0; k < 3; ++k) {
        tree.CollectWorkerUpdates(&a);
        tree.CollectWorkerUpdates(&b);
        tree.ApplyWorkerActivities(&a, nullptr);
        tree.ApplyWorkerActivities(&b, nullptr);
    }
    EXPECT_EQ(DownCount(b.GetPseudoCosts(), 2), 1);
    EXPECT_EQ(DownCount(a.GetPseudoCosts(), 2), 1);
    EXPECT_EQ(DownCount(world.driver.GetPseudoCost(), 2), 1);
    EXPECT_EQ(DownCount(world.driver.GetPseudoCost(), world.p.m + 1), 1);
    tree.RemoveWorker(0);
    // Removing a worker moves the later ones down, so b is now at index 0 and the next call
    // removes it, not a second a.
    EXPECT_EQ(b.GetIndex(), 0);
    tree.RemoveWorker(0);
    EXPECT_EQ(DownCount(world.driver.GetPseudoCost(), 2), 1);
    // The observation both workers took over from the master is not handed back as theirs when
    // they go.
    EXPECT_EQ(DownCount(world.driver.GetPseudoCost(), world.p.m + 1), 1);
    tree.Clear();
}

TEST(TreeHistoryTest, WorkersCopyTheDriversBranchingWeightsOnlyWhenItHasThem) {
    TreeWorld t(1);
    EXPECT_TRUE(t.tree.GetWorker(0)->GetVariableWeights().empty());
    const int32_t total = t.world.p.m + t.world.p.n;
    std::vector<double> weights(static_cast<size_t>(total));
    for (int32_t k = 0; k < total; ++k) weights[static_cast<size_t>(k)] = 1.0 + k;
    // An array one element short is refused as a whole, and the driver goes on having no weights.
    t.world.driver.SetVariableWeights(weights.data(), total - 1);  // not one per row and column
    EXPECT_FALSE(t.world.driver.HasVariableWeights());
    t.world.driver.SetVariableWeights(weights.data(), total);
    // Only a worker added after the weights were set is expected to have them.
    TreeWorker& w = *t.tree.AddWorker(t.world.Setup());
    EXPECT_EQ(std::vector<double>(w.GetVariableWeights().begin(), w.GetVariableWeights().end()), weights);
}

TEST(TreeHistoryTest, GlobalBoundChangesReachEveryWorkerWithTheRootSolution) {
    TreeWorld t(2);
    TreeWorker& w = *t.tree.GetWorker(1);
    // Only the growth is checked, as the worker may hold records from its setup already.
    const size_t before = w.GetPendingRecords().size();
    t.tree.PushBoundChange(t.world.p.m + 2, VnlVarTypeBin, VnlBndFx, 1.0, 1.0);
    t.tree.ApplyWorkerActivities(&w, &t.world.solution);
    ASSERT_EQ(w.GetPendingRecords().size(), before + 1);
    EXPECT_EQ(w.GetPendingRecords().back().position, t.world.p.m + 2);
    EXPECT_EQ(w.GetPendingRecords().back().lower, 1.0);
    // The first pass emptied this worker's inbox, so a repeated one must not add the change again.
    t.tree.ApplyWorkerActivities(&w, nullptr);
    EXPECT_EQ(w.GetPendingRecords().size(), before + 1);
}

}  // namespace
}  // namespace mipsolver::test
