// The tree of nodes: child creation, pruning, inbox passes, node memory, and
// moving a recording worker along paths of difference records.
//
//   TreeBench [--small] [instance ...]
//
// Per MIPLIB 3 instance (p0548, misc03, bell5, fixnet6, 10teams: their row
// and column counts, and a tree worker built on the instance) random trees of
// 10^4, 10^5 and 10^6 nodes are grown. Each step takes the next node best
// first (half the time) or dives to the newest child, gives it a difference
// record of 10 bound and 20 status changes recorded on a recording worker,
// and then prunes it (one time in three, while more than 20 nodes are open) or
// branches it into two children;
// every 64 steps the worker's inbox is applied, every 1,000 steps the tree is
// pruned by bound against a cutoff inside the open bounds. Printed per size:
// microseconds per CreateChild, per PruneSubtree, per node pruned by
// PruneByBound and per inbox pass, and bytes per open node from the
// "MIP Tree Node*" modules (and with "MIP Tree", which holds the storage
// records and the record objects), and per alive node. Then, on the largest tree, apply plus
// revert of the records of the path from the root to a random alive node on
// the recording worker, per path node, by path length; and the same along one
// line of descent of 2,048 nodes (--small: 256) to depths 1 to 2,048.
//
// Targets: per-operation cost at 10^6 nodes within 2x of that at 10^4; apply
// plus revert linear in the path length (flat per path node); under 1 KiB per
// open node. No peer exists for these structures.
//
// --small: p0548 and bell5 with trees of 2,000 and 20,000 nodes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "NetlibModel.h"
#include "TreeWorkerWorld.h"
#include "memmanager/MemPools.h"
#include "tree/NodeDiff.h"

using namespace mipsolver;
using mipsolver::test::TreeWorkerWorld;

namespace {

using Clock = std::chrono::steady_clock;
double micros(Clock::time_point from) { return std::chrono::duration<double, std::micro>(Clock::now() - from).count(); }

// What a difference record touches, nothing more.
struct RecordingWorker {
    RecordingWorker(int32_t m, int32_t n)
        : rows(m), cols(n), keys(static_cast<size_t>(m + n), VnlBndRa), types(static_cast<size_t>(m + n), 0),
          lowers(static_cast<size_t>(m + n), 0.0), uppers(static_cast<size_t>(m + n), 1.0),
          statuses(static_cast<size_t>(m + n), 0), weights(static_cast<size_t>(m + n), 1.0) {}
    int32_t GetNumRows() const { return rows; }
    int32_t GetNumCols() const { return cols; }
    void SetLocalBound(int32_t p, uint8_t key, double lower, double upper, bool, bool, bool, bool, bool) {
        keys[static_cast<size_t>(p)] = key;
        lowers[static_cast<size_t>(p)] = lower;
        uppers[static_cast<size_t>(p)] = upper;
    }
    void SetVarType(int32_t p, uint8_t type, bool, bool, bool) { types[static_cast<size_t>(p)] = type; }
    void SetBasisStatus(int32_t p, int8_t status, double, double) { statuses[static_cast<size_t>(p)] = status; }
    double* GetEdgeWeightArray() { return weights.data(); }
    void AddNodeCuts(int32_t, const CutPool&) {}
    void RemoveNodeCuts(int32_t, const CutPool&) {}
    void ActivateCut(uint64_t, bool) {}
    void DeactivateCut(uint64_t, bool) {}
    void SetCutSlot(int32_t, uint64_t, uint64_t) {}

    int32_t rows, cols;
    std::vector<uint8_t> keys, types;
    std::vector<double> lowers, uppers;
    std::vector<int8_t> statuses;
    std::vector<double> weights;
};

struct Figures {
    int64_t nodes = 0;
    double create = 0, prune = 0, boundPrune = 0, inbox = 0;
    double recordsPerPass = 0;
    double bytesNode = 0, bytesTree = 0, bytesAlive = 0;
    int64_t open = 0, alive = 0, maxDepth = 0;
};

int64_t curBytes(Env& env, MemModule m) { return env.GetMemory()->Manager().Statistics().CurBytes(m); }

// Grows one tree of `size` nodes; leaves the per-path figures in `paths`
// when asked.
Figures grow(TreeWorkerWorld& world, int64_t size, uint32_t seed, std::vector<std::pair<int64_t, double>>* paths,
             int32_t pathCount) {
    const int32_t m = world.p.m, n = world.p.n;
    auto root = std::make_unique<Node>();
    Tree tree(&world.env, nullptr, nullptr, nullptr);
    tree.SetBranchCut(&world.driver);
    TreeWorker* worker = tree.AddWorker(world.Setup());
    Node::Init(root.get(), &world.env, 0, VnlNodeTypeLeaf, nullptr, 0.0, 1);
    tree.SetRoot(root.get());
    RecordingWorker rec(m, n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](int32_t count) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(count)); };

    Figures f;
    int64_t creates = 0, prunes = 0, passes = 0, boundPruned = 0, records = 0;
    double createTime = 0, pruneTime = 0, passTime = 0, boundTime = 0;
    Node* dive = nullptr;
    for (int64_t step = 0; tree.GetNumCreatedNodes() < size; ++step) {
        if (tree.GetBestSet().empty()) break;
        Node* node = dive && rng() % 2 == 0 ? dive : tree.GetBestSet().get<2>().begin()->node;
        dive = nullptr;
        // The node's record, as the worker leaves it when the node is done.
        NodeDiff& d = node->CreateDiff(m, n);
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t p = pick(m + n);
            const double lo = static_cast<double>(pick(3)), up = lo + static_cast<double>(pick(3));
            const auto q = static_cast<size_t>(p);
            if (p < m)
                d.AddRowBound(p, rec.keys[q], VnlBndRa, rec.lowers[q], lo, rec.uppers[q], up, 0.5);
            else
                d.AddColBound(p - m, rec.keys[q], VnlBndRa, rec.lowers[q], lo, rec.uppers[q], up, 0.5);
        }
        for (int32_t k = 0; k < 20; ++k) {
            const int32_t p = pick(m + n);
            d.AddStatus(p, rec.statuses[static_cast<size_t>(p)], static_cast<int8_t>(pick(5)));
        }
        node->CompressDiff(m, n);
        // A tree kept from dying out: no pruning while few nodes are open.
        if (node != root.get() && tree.GetNumOpenNodes() > 20 && rng() % 3 == 0) {
            const Clock::time_point t0 = Clock::now();
            tree.PruneSubtree(node, VnlNodeTypePruneInf);
            pruneTime += micros(t0);
            ++prunes;
        } else {
            for (int32_t c = 0; c < 2; ++c) {
                const int32_t j = pick(n);
                const double bound = node->GetBound() + unit(rng);
                const Clock::time_point t0 = Clock::now();
                Node* child = tree.CreateChild(worker, node, bound, c == 0 ? 1 : 0, m + j, 0.5, VnlBndRa, 0.0, 1.0,
                                               VnlBndFx, c == 0 ? 0.0 : 1.0, c == 0 ? 0.0 : 1.0);
                tree.IndexByBranchVariable(child);
                createTime += micros(t0);
                ++creates;
                dive = child;
            }
        }
        if (step % 64 == 63) {
            records += tree.GetNumActivities(0);
            const Clock::time_point t0 = Clock::now();
            tree.ApplyWorkerActivities(worker, nullptr);
            passTime += micros(t0);
            ++passes;
        }
        if (step % 1000 == 999 && tree.GetNumOpenNodes() > 100) {
            // A cutoff that closes the worst tenth of the open bounds' range.
            const double lo = tree.GetBestSet().get<2>().begin()->bound;
            const double hi = tree.GetBestSet().get<1>().begin()->bound;
            const int64_t before = tree.GetNumAliveNodes();
            const Clock::time_point t0 = Clock::now();
            tree.PruneByBound(hi - 0.1 * (hi - lo), 1e-6);
            boundTime += micros(t0);
            boundPruned += before - tree.GetNumAliveNodes();
        }
    }
    tree.ApplyWorkerActivities(worker, nullptr);
    f.nodes = tree.GetNumCreatedNodes();
    f.create = createTime / static_cast<double>(std::max<int64_t>(creates, 1));
    f.prune = pruneTime / static_cast<double>(std::max<int64_t>(prunes, 1));
    f.boundPrune = boundTime / static_cast<double>(std::max<int64_t>(boundPruned, 1));
    f.inbox = passTime / static_cast<double>(std::max<int64_t>(passes, 1));
    f.recordsPerPass = static_cast<double>(records) / static_cast<double>(std::max<int64_t>(passes, 1));
    f.open = tree.GetNumOpenNodes();
    f.alive = tree.GetNumAliveNodes();
    f.maxDepth = tree.GetMaxDepth();
    int64_t nodeBytes = 0;
    for (MemModule k : {MemModuleMipTreeNode, MemModuleMipTreeNodeDiff, MemModuleMipTreeNodeDiffBound,
                        MemModuleMipTreeNodeDiffSol, MemModuleMipTreeNodeDiffWei})
        nodeBytes += curBytes(world.env, k);
    f.bytesNode = static_cast<double>(nodeBytes) / static_cast<double>(std::max<int64_t>(f.open, 1));
    f.bytesTree = static_cast<double>(nodeBytes + curBytes(world.env, MemModuleMipTree)) /
                  static_cast<double>(std::max<int64_t>(f.open, 1));
    f.bytesAlive = static_cast<double>(nodeBytes) / static_cast<double>(std::max<int64_t>(f.alive, 1));

    if (paths) {
        // Root to a random alive node and back on the recording worker: each
        // record of the path applied shallowest first, then reverted deepest
        // first.
        std::vector<Node*> leaves;
        for (const NodeBranchElem& e : tree.GetBranchSet()) leaves.push_back(e.node);
        std::vector<Node*> path;
        for (int32_t k = 0; k < pathCount && !leaves.empty(); ++k) {
            Node* leaf = leaves[rng() % leaves.size()];
            path.clear();
            for (Node* u = leaf; u && !u->IsRoot(); u = u->GetParent()) path.push_back(u);
            if (path.empty()) continue;
            const Clock::time_point t0 = Clock::now();
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                const BranchChange c = (*it)->GetBranchBounds();
                if ((*it)->HasDiff())
                    (*it)->GetDiff().ApplyTo(rec, c.position, c.keyAfter, c.lowerAfter, c.upperAfter, 0, nullptr,
                                             nullptr, nullptr, nullptr);
                else
                    rec.SetLocalBound(c.position, c.keyAfter, c.lowerAfter, c.upperAfter, false, true, true, true,
                                      true);
            }
            for (Node* u : path) {
                const BranchChange c = u->GetBranchBounds();
                if (u->HasDiff())
                    u->GetDiff().RevertTo(rec, c.position, c.keyBefore, c.lowerBefore, c.upperBefore, 0, nullptr,
                                          nullptr, nullptr, nullptr);
                else
                    rec.SetLocalBound(c.position, c.keyBefore, c.lowerBefore, c.upperBefore, false, true, true, true,
                                      true);
            }
            paths->push_back({static_cast<int64_t>(path.size()), micros(t0)});
        }
    }
    tree.Clear();
    return f;
}

// One line of descent of `depth` nodes, each with a record like those of
// the trees: apply plus revert from the root to depth d, per path node.
void chain(TreeWorkerWorld& world, int32_t depth, const std::vector<int32_t>& lengths) {
    const int32_t m = world.p.m, n = world.p.n;
    auto root = std::make_unique<Node>();
    Tree tree(&world.env, nullptr, nullptr, nullptr);
    tree.SetBranchCut(&world.driver);
    Node::Init(root.get(), &world.env, 0, VnlNodeTypeLeaf, nullptr, 0.0, 1);
    tree.SetRoot(root.get());
    RecordingWorker rec(m, n);
    std::mt19937 rng(5);
    const auto pick = [&](int32_t count) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(count)); };
    std::vector<Node*> path;
    Node* at = root.get();
    for (int32_t k = 0; k < depth; ++k) {
        at = tree.CreateChild(nullptr, at, 0.0, 1, m + pick(n), 0.5, VnlBndRa, 0.0, 1.0, VnlBndFx, 0.0, 0.0);
        NodeDiff& d = at->CreateDiff(m, n);
        for (int32_t i = 0; i < 10; ++i) d.AddColBound(pick(n), VnlBndRa, VnlBndRa, 0.0, 0.0, 1.0, 1.0, 0.5);
        for (int32_t i = 0; i < 20; ++i) d.AddStatus(pick(m + n), 0, static_cast<int8_t>(pick(5)));
        path.push_back(at);
    }
    std::printf("\na line of %d nodes, apply + revert from the root to depth d, per path node:\n", depth);
    std::printf("%12s %8s %12s\n", "d", "repeats", "us / node");
    for (int32_t d : lengths) {
        if (d > depth) continue;
        const int32_t repeats = std::max(1, 20000 / d);
        const Clock::time_point t0 = Clock::now();
        for (int32_t r = 0; r < repeats; ++r) {
            for (int32_t k = 0; k < d; ++k) {
                const BranchChange& c = path[static_cast<size_t>(k)]->GetBranchBounds();
                path[static_cast<size_t>(k)]->GetDiff().ApplyTo(rec, c.position, c.keyAfter, c.lowerAfter,
                                                                c.upperAfter, 0, nullptr, nullptr, nullptr, nullptr);
            }
            for (int32_t k = d - 1; k >= 0; --k) {
                const BranchChange& c = path[static_cast<size_t>(k)]->GetBranchBounds();
                path[static_cast<size_t>(k)]->GetDiff().RevertTo(rec, c.position, c.keyBefore, c.lowerBefore,
                                                                 c.upperBefore, 0, nullptr, nullptr, nullptr, nullptr);
            }
        }
        std::printf("%12d %8d %12.3f\n", d, repeats, micros(t0) / (static_cast<double>(repeats) * d));
    }
    tree.Clear();
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::vector<std::string> instances =
        small ? std::vector<std::string>{"p0548", "bell5"}
              : std::vector<std::string>{"p0548", "misc03", "bell5", "fixnet6", "10teams"};
    if (argc > 1) instances.assign(argv + 1, argv + argc);
    const std::vector<int64_t> sizes = small ? std::vector<int64_t>{2000, 20000}
                                             : std::vector<int64_t>{10000, 100000, 1000000};
    std::printf("TreeBench%s: random trees (best first and dives, 1/3 pruned, bound pruning every 1000 steps),\n"
                "each processed node with a record of 10 bound and 20 status changes\n\n",
                small ? " (small)" : "");
    std::printf("%-8s %5s %5s %8s %9s %9s %10s %9s %8s %6s %8s %8s %8s %8s\n", "instance", "rows", "cols",
                "nodes", "create", "prune", "bnd/node", "inbox", "rec/pass", "depth", "alive", "B/open", "B/open",
                "B/alive");
    std::printf("%-8s %5s %5s %8s %9s %9s %10s %9s %8s %6s %8s %8s %8s %8s\n", "", "", "", "", "us", "us", "us", "us",
                "", "max", "", "Node*", "+Tree", "Node*");
    std::vector<std::pair<int64_t, double>> paths;
    for (const std::string& name : instances) {
        tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(name);
        TreeWorkerWorld world(mipsolver::test::ProblemOf(*loaded.model));
        std::vector<Figures> all;
        for (size_t s = 0; s < sizes.size(); ++s) {
            const bool last = s + 1 == sizes.size();
            Figures f = grow(world, sizes[s], 17u + static_cast<uint32_t>(s), last ? &paths : nullptr,
                             small ? 300 : 2000);
            all.push_back(f);
            std::printf("%-8s %5d %5d %8lld %9.3f %9.3f %10.3f %9.2f %8.1f %6lld %8lld %8.0f %8.0f %8.0f\n",
                        name.c_str(), world.p.m, world.p.n, static_cast<long long>(f.nodes), f.create, f.prune,
                        f.boundPrune, f.inbox, f.recordsPerPass, static_cast<long long>(f.maxDepth),
                        static_cast<long long>(f.alive), f.bytesNode, f.bytesTree, f.bytesAlive);
        }
        const Figures& a = all.front();
        const Figures& b = all.back();
        std::printf("%-8s ratio largest/smallest: create %.2f  prune %.2f  bound-prune %.2f  inbox %.2f\n", "",
                    b.create / a.create, b.prune / a.prune, b.boundPrune / a.boundPrune, b.inbox / a.inbox);
        std::fflush(stdout);
    }
    // Apply plus revert per path node, by path length (all instances'
    // largest trees).
    std::printf("\napply + revert of a path from the root on the recording worker, per path node:\n");
    std::printf("%12s %8s %12s\n", "path length", "paths", "us / node");
    const int64_t edges[] = {1, 5, 17, 65, 257, 1025, INT64_MAX};
    for (size_t e = 0; e + 1 < sizeof edges / sizeof edges[0]; ++e) {
        int64_t count = 0, nodes = 0;
        double time = 0;
        for (const auto& [length, us] : paths)
            if (length >= edges[e] && length < edges[e + 1]) {
                ++count;
                nodes += length;
                time += us;
            }
        if (count == 0) continue;
        char range[32];
        if (edges[e + 1] == INT64_MAX)
            std::snprintf(range, sizeof range, "%lld+", static_cast<long long>(edges[e]));
        else
            std::snprintf(range, sizeof range, "%lld-%lld", static_cast<long long>(edges[e]),
                          static_cast<long long>(edges[e + 1] - 1));
        std::printf("%12s %8lld %12.3f\n", range, static_cast<long long>(count), time / static_cast<double>(nodes));
    }
    {
        tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(instances.front());
        TreeWorkerWorld world(mipsolver::test::ProblemOf(*loaded.model));
        chain(world, small ? 256 : 2048, {1, 8, 64, 256, 2048});
    }
    return 0;
}
