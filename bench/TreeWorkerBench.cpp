// Tree worker: moving between the nodes of a tree and single bound changes.
//
// Per MIPLIB 3 model (p0201 and p0548; --small: p0201 with a smaller tree) a
// seeded tree of 2,000 nodes is grown below the root (each node narrows one
// column, or a list of two, inside its parent's bounds), and the worker makes
// 10^5 random InstallNode moves. Printed: microseconds per move by the length
// of the path walked; nanoseconds per SetLocalBound, TightenLocalLower and
// TightenLocalUpper with the propagation and Logics notices; heap allocations
// per move after warm-up; and, beside each, the reference in the same run:
// rebuilding the local bounds from the global ones plus the path's changes
// (bounds alone, and with the propagation's data reloaded, which the worker
// keeps in step too). The target row: moves between two siblings at depth 20
// or more against the rebuild of the same node (target at most 0.1x), and no
// allocation per move.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "NetlibModel.h"
#include "TreeWorkerWorld.h"

// Every heap allocation of the process is counted, whoever makes it.
namespace {
std::atomic<int64_t> gMallocCalls{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t size) {
    gMallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
    gMallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
    gMallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

using namespace mipsolver;
using namespace mipsolver::test;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return load;
}

int64_t depthOfMeeting(Node* a, Node* b) {
    while (a != b) {
        if (a->GetDepth() >= b->GetDepth())
            a = a->GetParent();
        else
            b = b->GetParent();
    }
    return a->GetDepth();
}

// The reference: local bounds rebuilt from the global ones and the path's
// changes, optionally with the propagation's data reloaded from them.
struct Rebuild {
    Rebuild(TreeWorkerWorld& world, TreeWorker& w)
        : w(w), rows(&world.env), cols(&world.env), colMatrix(world.colMatrix), rowMatrix(world.rowMatrix) {
        rows.Assign(w.GetGlobalRowBounds());
        cols.Assign(w.GetGlobalColBounds());
        dp = std::make_unique<DomainProp>(&world.env, w.GetNumRows(), w.GetNumCols(), &rows, &cols, 0.0, &colMatrix,
                                          &rowMatrix, &world.intPrm, &world.dbPrm);
        dp->Load(&rows, &cols);
    }
    void To(Node* node, bool withPropagation) {
        rows.Assign(w.GetGlobalRowBounds());
        cols.Assign(w.GetGlobalColBounds());
        path.clear();
        for (Node* u = node; u && !u->IsRoot(); u = u->GetParent()) path.push_back(u);
        const int32_t m = w.GetNumRows();
        const auto apply = [&](const BranchChange& c) {
            RowColData& s = c.position < m ? rows : cols;
            const int32_t k = c.position < m ? c.position : c.position - m;
            s.SetBoundKey(k, c.keyAfter);
            s.SetLowerBound(k, c.lowerAfter);
            s.SetUpperBound(k, c.upperAfter);
        };
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const NodeStorage& s = *(*it)->GetStorage();
            if (s.list.empty()) {
                BranchChange c = s.change;
                c.position = s.branchIndex;
                apply(c);
            }
            for (const BranchChange& c : s.list) apply(c);
        }
        if (withPropagation) dp->Load(&rows, &cols);
    }
    TreeWorker& w;
    RowColData rows, cols;
    Matrix colMatrix, rowMatrix;
    std::unique_ptr<DomainProp> dp;
    std::vector<Node*> path;
};

struct Figures {
    std::string model;
    int32_t m = 0, n = 0, nodes = 0;
    int64_t maxDepth = 0;
    std::map<int32_t, std::pair<double, int64_t>> byLength;  // bucket -> (seconds, moves)
    double usPerMove = 0, allocationsPerMove = 0;
    double rebuildUs = 0, rebuildDpUs = 0;
    double nsSetLocal = 0, nsTightenLower = 0, nsTightenUpper = 0;
    double siblingUs = 0, siblingRebuildUs = 0, siblingRebuildDpUs = 0;
    int64_t siblingDepth = 0;
};

int32_t bucketOf(int64_t length) {
    static const int32_t kEdges[] = {2, 5, 10, 20, 40, 80, 160};
    for (int32_t e : kEdges)
        if (length <= e) return e;
    return 1000000;
}

Figures run(const std::string& model, int32_t treeSize, int32_t moves, uint32_t seed) {
    Figures f;
    f.model = model;
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    TreeWorker& w = world.AddWorker();
    // The Logics stores hold what detection finds, so the fixing counts cost
    // what they cost in a search.
    for (Logics* store : {&w.GetGlobalLogics(), &w.GetLocalLogics()}) {
        store->FindCliques(w.GetEnv(), w.GetNumRows(), w.GetNumCols(), w.GetGlobalRowBounds(),
                           w.GetGlobalColBounds(), w.GetColMatrix(), w.GetRowMatrix(), 1e-6);
        store->FindCovers(w.GetEnv(), w.GetNumRows(), w.GetNumCols(), w.GetGlobalRowBounds(), w.GetGlobalColBounds(),
                          w.GetColMatrix(), w.GetRowMatrix(), 1e-6);
    }
    f.m = w.GetNumRows();
    f.n = w.GetNumCols();
    std::mt19937 rng(seed);
    std::vector<Node*> nodes = GrowTree(world, w, rng, treeSize);
    f.nodes = static_cast<int32_t>(nodes.size());
    for (Node* u : nodes) f.maxDepth = std::max(f.maxDepth, u->GetDepth());
    Rebuild rebuild(world, w);

    // Warm-up: every node once, so that every scratch vector has its size.
    for (Node* u : nodes) w.InstallNode(u, true);
    std::vector<Node*> targets(static_cast<size_t>(moves));
    for (Node*& t : targets) t = nodes[rng() % nodes.size()];
    const int64_t allocationsBefore = gMallocCalls.load();
    Node* from = w.GetCurrentNode();
    double total = 0;
    for (Node* t : targets) {
        const int64_t length = from->GetDepth() + t->GetDepth() - 2 * depthOfMeeting(from, t);
        const auto start = Clock::now();
        w.InstallNode(t, true);
        const double s = seconds(start);
        total += s;
        auto& bucket = f.byLength[bucketOf(length)];
        bucket.first += s;
        ++bucket.second;
        from = t;
    }
    f.allocationsPerMove = static_cast<double>(gMallocCalls.load() - allocationsBefore) / moves;
    f.usPerMove = total * 1e6 / moves;

    const int32_t rebuilds = std::max(200, moves / 50);
    auto start = Clock::now();
    for (int32_t k = 0; k < rebuilds; ++k) rebuild.To(targets[static_cast<size_t>(k)], false);
    f.rebuildUs = seconds(start) * 1e6 / rebuilds;
    start = Clock::now();
    for (int32_t k = 0; k < rebuilds; ++k) rebuild.To(targets[static_cast<size_t>(k)], true);
    f.rebuildDpUs = seconds(start) * 1e6 / rebuilds;

    // Siblings at depth 20 or more: two children of the deepest node that
    // can still be branched, on the same column.
    Node* deep = nullptr;
    for (Node* u : nodes)
        if (!deep || u->GetDepth() > deep->GetDepth()) deep = u;
    if (deep && deep->GetDepth() >= 19) {
        const std::vector<Bound> b = ReferenceBounds(w, deep);
        int32_t j = 0;
        while (j < f.n && (b[static_cast<size_t>(f.m + j)].key == VnlBndFx ||
                           b[static_cast<size_t>(f.m + j)].lower >= b[static_cast<size_t>(f.m + j)].upper))
            ++j;
        if (j < f.n) {
            const Bound& x = b[static_cast<size_t>(f.m + j)];
            Node* left = world.tree->CreateChild(deep, Branching(f.m + j, x, x.lower, x.lower, true));
            Node* right = world.tree->CreateChild(deep, Branching(f.m + j, x, x.upper, x.upper, false));
            f.siblingDepth = left->GetDepth();
            w.InstallNode(left, true);
            const int32_t swaps = std::max(1000, moves / 10);
            start = Clock::now();
            for (int32_t k = 0; k < swaps; ++k) w.InstallNode(k % 2 ? left : right, true);
            f.siblingUs = seconds(start) * 1e6 / swaps;
            start = Clock::now();
            for (int32_t k = 0; k < rebuilds; ++k) rebuild.To(k % 2 ? left : right, false);
            f.siblingRebuildUs = seconds(start) * 1e6 / rebuilds;
            start = Clock::now();
            for (int32_t k = 0; k < rebuilds; ++k) rebuild.To(k % 2 ? left : right, true);
            f.siblingRebuildDpUs = seconds(start) * 1e6 / rebuilds;
        }
    }

    // Single changes at the root: a binary fixed and freed again.
    w.InstallNode(world.tree->GetRoot(), true);
    std::vector<int32_t> columns;
    for (int32_t j = 0; j < f.n; ++j)
        if (w.GetLocalColBounds().GetBoundKeys()[j] == VnlBndRa) columns.push_back(f.m + j);
    const int32_t changes = std::max(20000, moves);
    start = Clock::now();
    for (int32_t k = 0; k < changes; ++k) {
        const int32_t p = columns[static_cast<size_t>(k) % columns.size()];
        uint8_t key;
        double lo, up;
        w.GetGlobalBound(p, key, lo, up);
        if (k % 2 == 0)
            w.SetLocalBound(p, VnlBndFx, lo, lo, false, true, true, true, true);
        else
            w.SetLocalBound(p, key, lo, up, false, true, true, true, true);
    }
    f.nsSetLocal = seconds(start) * 1e9 / changes;
    // One tightening fixes, SetLocalBound frees again (counted in the time).
    for (int32_t side = 0; side < 2; ++side) {
        start = Clock::now();
        for (int32_t k = 0; k < changes; ++k) {
            const int32_t p = columns[static_cast<size_t>(k) % columns.size()];
            uint8_t key;
            double lo, up;
            w.GetGlobalBound(p, key, lo, up);
            double v = side == 0 ? up : lo;
            if (side == 0)
                w.TightenLocalLower(p, v, false, false, true, true);
            else
                w.TightenLocalUpper(p, v, false, false, true, true);
            w.SetLocalBound(p, key, lo, up, false, true, true, true, true);
        }
        const double ns = seconds(start) * 1e9 / changes - f.nsSetLocal;
        (side == 0 ? f.nsTightenLower : f.nsTightenUpper) = ns;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    if (tarvek::test::MiplibFolder().empty()) {
        std::printf("TreeWorkerBench: no MIPLIB 3 folder, nothing to measure\n");
        return 0;
    }
    const std::vector<std::string> models = small ? std::vector<std::string>{"p0201"}
                                                  : std::vector<std::string>{"p0201", "p0548"};
    const int32_t treeSize = small ? 300 : 2000;
    const int32_t moves = small ? 5000 : 100000;
    std::printf("TreeWorkerBench: %d-node seeded trees, %d random InstallNode moves; load %.1f\n", treeSize, moves,
                loadAverage());
    bool allMet = true;
    for (const std::string& model : models) {
        const Figures f = run(model, treeSize, moves, 17);
        std::printf("\n%s: %d rows, %d columns, %d nodes, deepest %lld\n", f.model.c_str(), f.m, f.n, f.nodes,
                    static_cast<long long>(f.maxDepth));
        std::printf("  path length   moves     us/move\n");
        int32_t previous = 0;
        for (const auto& [edge, entry] : f.byLength) {
            std::string label = edge >= 1000000 ? ">" + std::to_string(previous)
                                                : std::to_string(previous + 1) + "-" + std::to_string(edge);
            std::printf("  %-12s %7lld  %10.3f\n", label.c_str(), static_cast<long long>(entry.second),
                        entry.first * 1e6 / static_cast<double>(entry.second));
            previous = edge;
        }
        std::printf("  all moves: %.3f us/move; rebuild from the global bounds %.3f us (bounds only), %.3f us "
                    "(with the propagation's data)\n",
                    f.usPerMove, f.rebuildUs, f.rebuildDpUs);
        std::printf("  heap allocations per move after warm-up: %.4f\n", f.allocationsPerMove);
        std::printf("  single changes with propagation and Logics notices: SetLocalBound %.1f ns, "
                    "TightenLocalLower %.1f ns, TightenLocalUpper %.1f ns\n",
                    f.nsSetLocal, f.nsTightenLower, f.nsTightenUpper);
        if (f.siblingDepth > 0) {
            const double ratio = f.siblingUs / f.siblingRebuildUs;
            const double ratioDp = f.siblingUs / f.siblingRebuildDpUs;
            std::printf("  siblings at depth %lld: %.3f us/move against rebuild %.3f us (ratio %.3f) and rebuild "
                        "with propagation %.3f us (ratio %.4f); target <= 0.1\n",
                        static_cast<long long>(f.siblingDepth), f.siblingUs, f.siblingRebuildUs, ratio,
                        f.siblingRebuildDpUs, ratioDp);
            allMet = allMet && ratio <= 0.1;
        } else {
            std::printf("  no node at depth 20 or more\n");
        }
        allMet = allMet && f.allocationsPerMove == 0.0;
    }
    std::printf("\ntargets (no allocation per move, siblings <= 0.1x the bounds rebuild): %s\n",
                allMet ? "met" : "not met");
    return 0;
}
