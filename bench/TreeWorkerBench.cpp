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
//
// Node-LP mode (also run by default; --lp alone runs only it, --moves only
// the moves): on the root LPs of p0201, p0282, p0548, lseu and mod008 (--small:
// p0201, 20 changes), 200 seeded single bound changes through SetLocalBound,
// each followed by a hot-started SolveNodeLp and undone; the same LP solved
// cold in a second worker, and by CLP from the LP written out (its own
// reported time, same run): median and mean iterations and microseconds of
// both; and a full build of the node LP (with the factor and recomputation
// of the basis, and without) against a copy of the column matrix.
// Targets: hot median time at most 0.1x the cold one; a full build within 3x
// the matrix copy.
//
// Heuristics mode (also run by default; --heuristics alone runs only it): the
// root node of the 18 MIPLIB 3 models of the branch-and-cut set (--small:
// p0033 and flugpl) through the node loop, with the LP-solution heuristics
// after every optimal node LP and the root battery's dives; beside it CBC's
// root without the feasibility pump ("-feas off -maxNodes 0 -solve -quit"),
// same run. Printed: whether a root incumbent was found, its gap to the
// optimum, the time to the first incumbent, the root's time and node-LP
// solves, the LP-solution step's share of node-LP time (the worker's
// heuristics clock over its node-LP clock over the first 1,000 nodes of a
// depth-first search without dives), the diving LP iterations; CBC's incumbent, gap, first-incumbent and total
// time. Targets: root incumbents on at least CBC's count minus two; the
// LP-solution step below 5% of node-LP time.
//
// Harness mode (also run by default; --harness alone runs only it): plain
// depth-first branch and bound through the node loop (most fractional
// variable, no cuts; the LP-solution heuristics and the dives run as the
// node loop calls them) on p0033, p0201, mod008 and lseu
// (--small: p0033): nodes, nodes/s, LP iterations per node, the share of
// node-LP solves that needed no refactorisation and the time to optimality;
// beside them CBC on the same file in the same run, "-cuts off -heuristics
// off -solve" (nodes and time) and with "-preprocess off -strong 0" as well
// (its plain nodes/s). Target: nodes/s at least 0.5x CBC's plain nodes/s on
// p0201 and mod008.
//
// Cut mode (also run by default; --cuts alone runs only it): on the root LP
// of p0201 and p0548 (--small: p0201, 10^3 cuts only), 10^3 and then 10^4
// valid cuts are admitted: positive random combinations of the "<=" sides of
// two problem rows, rounded down as Chvatal-Gomory cuts over the binaries.
// Then 60 filter calls, each one that changed the LP followed by a
// hot-started LP solve. Printed: microseconds per filter call that changed
// the LP and per one that changed nothing, per cut moved into or out of the
// LP, the cut rows' synchronisation, heap allocations per filter call after
// the first ten, and beside them in the same run a full BuildNodeLp and one
// hot-started node-LP solve. Targets: no allocation per filter call after
// warm-up; a changing call at most 1.5x a full build, an idle one at most
// 0.1x. Then the root gap closed by the cut rounds (the harness's root with
// the default cut switches) on MIPLIB 3 models (--small: p0033) against
// CBC's root bound ("-heuristics off -maxNodes 0 -solve -quit"), both as a
// share of the gap between the LP relaxation and the optimum.
//
// Strong-branching mode (also run by default; --strong alone runs only it):
// every fractional candidate at the roots of p0201, p0282 and lseu (--small:
// p0201) strong-branched with propagation, an iteration limit of 100 per
// child and no learning: microseconds and simplex iterations per candidate,
// heap allocations per StrongBranch call after a warm-up pass, and beside
// them, in the same run, cold SolveNodeLp solves of the same two child LPs
// (the trial bound alone). CBC on the same file, "-cuts off -heuristics off
// -solve": its "Strong branching done N times (M iterations)" gives its
// iterations per evaluation, against ours per child LP. Targets: no
// allocation per call, a candidate at most 0.25x the two cold solves, our
// iterations per evaluation within 2x CBC's.

#include <atomic>
#include <cfloat>
#include <cmath>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <algorithm>
#include <unistd.h>

#include "BenchSize.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "DepthFirstHarness.h"
#include "TreeWorkerWorld.h"
#include "cuts/cutpool/CutPool.h"
#include "tree/TreeWorkerCuts.h"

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

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

// CLP's time from "Optimal objective X - N iterations time T".
double clpSeconds(const std::string& output) {
    const size_t at = output.find(" time ", output.find("Optimal objective "));
    return at == std::string::npos ? 0.0 : std::atof(output.c_str() + at + 6);
}

int64_t clpIterations(const std::string& output) {
    const size_t at = output.find(" - ", output.find("Optimal objective "));
    return at == std::string::npos ? 0 : std::atoll(output.c_str() + at + 3);
}

bool runNodeLp(const std::string& model, int32_t changes, uint32_t seed) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    TreeWorker& w = world.AddWorker();
    TreeWorker& cold = world.AddWorker();
    TreeWorker::NodeLpResult r, c;
    TreeWorker::NodeLpRequest hotRequest;
    TreeWorker::NodeLpRequest coldRequest;
    coldRequest.usePrimalStart = coldRequest.useDualStart = coldRequest.useLuStart = false;
    if (w.SolveNodeLp(hotRequest, r) != TreeWorker::LpOptimal) {
        std::printf("%-8s root LP not optimal\n", model.c_str());
        return false;
    }
    const int32_t m = w.GetNumRows();
    std::mt19937 rng(seed);
    std::vector<double> hotIt, hotUs, coldIt, coldUs, clpIt, clpUs;
    bool agree = true;
    const std::string path = "/tmp/treeworkerbench_" + std::to_string(getpid()) + ".lp";
    for (int32_t k = 0; k < changes; ++k) {
        std::vector<int32_t> fractional;
        for (int32_t j = 0; j < w.GetNumCols(); ++j) {
            const double x = w.GetNodeSolution().GetXxConst()[j];
            if (world.p.colType[j] != VnlVarTypeCont && std::fabs(x - std::round(x)) > 1e-6) fractional.push_back(j);
        }
        if (fractional.empty()) break;
        const int32_t j = fractional[rng() % fractional.size()];
        Bound b;
        w.GetLocalBound(m + j, b.key, b.lower, b.upper);
        const double x = w.GetNodeSolution().GetXxConst()[j];
        const bool down = rng() % 2 == 0;
        const double lo = down ? b.lower : std::ceil(x);
        const double up = down ? std::floor(x) : b.upper;
        const uint8_t key = lo == up ? uint8_t{VnlBndFx} : uint8_t{VnlBndRa};
        for (TreeWorker* v : {&w, &cold}) v->SetLocalBound(m + j, key, lo, up, false, true, true, true, true);
        auto start = Clock::now();
        const int32_t hotCode = w.SolveNodeLp(hotRequest, r);
        hotUs.push_back(seconds(start) * 1e6);
        hotIt.push_back(static_cast<double>(r.iterations));
        cold.GetLpSolution().Reset();
        start = Clock::now();
        const int32_t coldCode = cold.SolveNodeLp(coldRequest, c);
        coldUs.push_back(seconds(start) * 1e6);
        coldIt.push_back(static_cast<double>(c.iterations));
        agree = agree && hotCode == coldCode &&
                (hotCode != TreeWorker::LpOptimal ||
                 std::fabs(r.objective - c.objective) <= 1e-6 * std::max(1.0, std::fabs(c.objective)));
        if (hotCode == TreeWorker::LpOptimal && k % 10 == 0) {
            WriteNodeLp(w, path);
            const PeerResult clp = RunClp(path);
            clpUs.push_back(clpSeconds(clp.output) * 1e6);
            clpIt.push_back(static_cast<double>(clpIterations(clp.output)));
            agree = agree && clp.optimal &&
                    std::fabs(r.objective - w.GetLpObjOffset() - clp.objective) <=
                        1e-6 * std::max(1.0, std::fabs(clp.objective));
        }
        for (TreeWorker* v : {&w, &cold}) v->SetLocalBound(m + j, b.key, b.lower, b.upper, false, true, true, true, true);
        w.SolveNodeLp(hotRequest, r);
    }
    std::remove(path.c_str());
    // A full build (the factor included) against a copy of the matrix.
    const int32_t builds = 20;
    auto start = Clock::now();
    for (int32_t k = 0; k < builds; ++k) {
        w.RequestNodeLpBuild();
        w.BuildNodeLp();
    }
    const double buildUs = seconds(start) * 1e6 / builds;
    start = Clock::now();
    for (int32_t k = 0; k < builds; ++k) {
        Matrix copy(world.colMatrix);
        (void)copy;
    }
    const double copyUs = seconds(start) * 1e6 / builds;
    // The build alone: without a node solution there is no basis to factor.
    w.GetNodeSolution().Reset();
    start = Clock::now();
    for (int32_t k = 0; k < builds; ++k) {
        w.RequestNodeLpBuild();
        w.BuildNodeLp();
    }
    const double bareBuildUs = seconds(start) * 1e6 / builds;
    const double ratio = median(coldUs) > 0 ? median(hotUs) / median(coldUs) : 0.0;
    std::printf(
        "%-8s %6zu %8.1f %8.1f %9.1f %9.1f %8.1f %8.1f %9.1f %9.1f %7.1f %7.0f %7.3f %8.1f %8.1f %8.1f %6.2f %s\n",
        model.c_str(), hotIt.size(), median(hotIt), mean(hotIt), median(hotUs), mean(hotUs), median(coldIt),
        mean(coldIt), median(coldUs), mean(coldUs), median(clpIt), median(clpUs), ratio, buildUs, bareBuildUs, copyUs,
        copyUs > 0 ? bareBuildUs / copyUs : 0.0, agree ? "" : "DISAGREE");
    return agree && ratio <= 0.1 && bareBuildUs <= 3 * copyUs;
}


// One model: our depth-first search and CBC's two runs; true when the
// nodes/s target holds (or does not apply).
bool runHarness(const std::string& model, bool targetApplies) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
    TreeWorker& w = world.AddWorker();
    const Clock::time_point start = Clock::now();
    HarnessOptions options;
    options.nodeLimit = 2000000;
    const int64_t allocationsBefore = gMallocCalls.load();
    const HarnessResult r = RunDepthFirst(world, w, options);
    const double allocations = static_cast<double>(gMallocCalls.load() - allocationsBefore);
    const double t = seconds(start);
    const std::string file = tarvek::test::MiplibPath(model);
    const CbcRun cbc = RunCbcWith(file, "-cuts off -heuristics off");
    const CbcRun plain = RunCbcWith(file, "-cuts off -heuristics off -preprocess off -strong 0");
    const double rate = r.nodes / std::max(t, 1e-9);
    const double cbcRate = plain.nodes > 0 ? plain.nodes / std::max(plain.seconds, 1e-3) : 0.0;
    const double share =
        r.lpSolves > 0 ? std::max(0.0, 1.0 - static_cast<double>(r.factorizations) / static_cast<double>(r.lpSolves))
                       : 0.0;
    std::printf("%-8s %10.1f %9lld %10.0f %8.2f %7.3f %9.3f %8.1f | %10.1f %9lld %8.3f %9lld %10.0f | %6.3f%s\n",
                model.c_str(), r.objective, static_cast<long long>(r.nodes), rate,
                r.nodes > 0 ? static_cast<double>(r.lpIterations) / static_cast<double>(r.nodes) : 0.0, share, t,
                r.nodes > 0 ? allocations / static_cast<double>(r.nodes) : 0.0, cbc.objective, static_cast<long long>(cbc.nodes), cbc.seconds, static_cast<long long>(plain.nodes),
                cbcRate, cbcRate > 0 ? rate / cbcRate : 0.0, r.status == HarnessResult::Optimal ? "" : " NOT OPTIMAL");
    return !targetApplies || (cbcRate > 0 && rate >= 0.5 * cbcRate);
}


// ---- Cut mode ----------------------------------------------------------------------

bool solveHot(TreeWorker& w) {
    TreeWorker::NodeLpRequest request;
    request.usePrimalStart = w.IsPrimalStartValid();
    request.useDualStart = w.IsDualStartValid();
    request.useLuStart = w.IsLuStartValid();
    TreeWorker::NodeLpResult result;
    return w.SolveNodeLp(request, result) == TreeWorker::LpOptimal;
}

// Positive random combinations of two rows' "<=" sides, rounded down over
// the integer columns (nonnegative): valid Chvatal-Gomory cuts.
int32_t admitCombinations(TreeWorker& w, const WorkerProblem& p, int32_t count, std::mt19937& rng) {
    struct Side {
        std::vector<std::pair<int32_t, double>> a;
        double b;
    };
    std::vector<std::vector<std::pair<int32_t, double>>> rows(static_cast<size_t>(p.m));
    for (const WorkerProblem::Entry& e : p.entries) rows[static_cast<size_t>(e.row)].push_back({e.col, e.a});
    std::vector<Side> sides;
    for (int32_t i = 0; i < p.m; ++i) {
        bool integral = true;
        for (const auto& [j, a] : rows[static_cast<size_t>(i)])
            integral = integral && p.colType[static_cast<size_t>(j)] != VnlVarTypeCont && p.colLo[static_cast<size_t>(j)] >= 0;
        if (!integral || rows[static_cast<size_t>(i)].empty()) continue;
        const uint8_t key = p.rowKey[static_cast<size_t>(i)];
        if (key == VnlBndUp || key == VnlBndRa || key == VnlBndFx)
            sides.push_back({rows[static_cast<size_t>(i)], p.rowUp[static_cast<size_t>(i)]});
        if (key == VnlBndLo || key == VnlBndRa || key == VnlBndFx) {
            Side s{rows[static_cast<size_t>(i)], -p.rowLo[static_cast<size_t>(i)]};
            for (auto& e : s.a) e.second = -e.second;
            sides.push_back(s);
        }
    }
    if (sides.size() < 2) return 0;
    std::uniform_real_distribution<double> weight(0.1, 1.0);
    std::vector<double> dense(static_cast<size_t>(p.n), 0.0);
    std::vector<int32_t> idx;
    std::vector<double> val;
    int32_t stored = 0;
    for (int32_t tries = 0; stored < count && tries < 20 * count; ++tries) {
        const Side& s1 = sides[rng() % sides.size()];
        const Side& s2 = sides[rng() % sides.size()];
        const double l1 = weight(rng), l2 = weight(rng);
        for (const auto& [j, a] : s1.a) dense[static_cast<size_t>(j)] += l1 * a;
        for (const auto& [j, a] : s2.a) dense[static_cast<size_t>(j)] += l2 * a;
        idx.clear();
        val.clear();
        for (const auto* side : {&s1, &s2})
            for (const auto& [j, a] : side->a) {
                double& d = dense[static_cast<size_t>(j)];
                if (std::isnan(d)) continue;
                const double f = std::floor(d + 1e-9);
                if (f != 0.0) {
                    idx.push_back(j);
                    val.push_back(f);
                }
                d = std::nan("");  // taken
            }
        for (const auto* side : {&s1, &s2})
            for (const auto& [j, a] : side->a) dense[static_cast<size_t>(j)] = 0.0;
        if (idx.size() < 2) continue;
        uint64_t id = 0;
        if (w.AdmitCut(0, CutMethodGomory, id, VnlBndUp, -1e30, std::floor(l1 * s1.b + l2 * s2.b + 1e-9),
                       static_cast<int32_t>(idx.size()), idx.data(), val.data(), false))
            ++stored;
    }
    return stored;
}

struct CutFigures {
    int32_t admitted = 0;
    double admitUs = 0.0;
    int32_t changing = 0, idle = 0;
    double changingUs = 0.0, idleUs = 0.0, movedUs = 0.0;
    int64_t moved = 0;
    double allocationsPerCall = 0.0;
    double syncUs = 0.0, buildUs = 0.0, solveUs = 0.0;
    int32_t lpCuts = 0;
};

CutFigures runCutFilter(const std::string& model, int32_t count, uint32_t seed) {
    CutFigures f;
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    const WorkerProblem p = ProblemOf(*loaded.model);
    TreeWorkerWorld world(p);
    TreeWorker& w = world.AddWorker();
    w.BuildNodeLp();
    if (!solveHot(w)) return f;
    std::mt19937 rng(seed);
    Clock::time_point t0 = Clock::now();
    f.admitted = admitCombinations(w, p, count, rng);
    f.admitUs = seconds(t0) * 1e6 / std::max(1, f.admitted);
    w.SetCounter(101, static_cast<int64_t>(p.n));
    int64_t allocations = 0;
    int32_t counted = 0;
    for (int32_t call = 0; call < 60; ++call) {
        const int64_t before = gMallocCalls.load();
        t0 = Clock::now();
        const int32_t status = w.FilterCuts(0, false);
        const double us = seconds(t0) * 1e6;
        const int64_t a = gMallocCalls.load() - before;
        if (call >= 10) {
            allocations += a;
            ++counted;
        }
        const int64_t moved = w.GetCounter(134, false) + w.GetCounter(135, false);
        if (status == TreeWorker::CutsLpChanged) {
            ++f.changing;
            f.changingUs += us;
            f.moved += moved;
            f.movedUs += us;
            if (!solveHot(w)) break;
        } else {
            ++f.idle;
            f.idleUs += us;
        }
    }
    f.changingUs /= std::max(1, f.changing);
    f.idleUs /= std::max(1, f.idle);
    f.movedUs /= static_cast<double>(std::max<int64_t>(1, f.moved));
    f.allocationsPerCall = counted > 0 ? static_cast<double>(allocations) / counted : 0.0;
    f.lpCuts = w.GetNumLpCuts();
    const int32_t reps = 20;
    t0 = Clock::now();
    for (int32_t k = 0; k < reps; ++k) w.SyncLpCuts(w.GetNumLpCols());
    f.syncUs = seconds(t0) * 1e6 / reps;
    t0 = Clock::now();
    for (int32_t k = 0; k < reps; ++k) {
        w.RequestNodeLpBuild();
        w.BuildNodeLp();
    }
    f.buildUs = seconds(t0) * 1e6 / reps;
    solveHot(w);
    t0 = Clock::now();
    solveHot(w);
    f.solveUs = seconds(t0) * 1e6;
    return f;
}

// CBC's root bound, "Lower bound:" of a root-only run; NaN when not printed.
double cbcRootBound(const std::string& file) {
    const std::string command = "cbc " + file + " -heuristics off -maxNodes 0 -solve -quit 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    double bound = std::nan("");
    if (!pipe) return bound;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        double b;
        if (std::sscanf(line, "Lower bound: %lf", &b) == 1) bound = b;
    }
    pclose(pipe);
    return bound;
}

double rootBound(const std::string& model, bool withCuts, int64_t* cutRows) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    if (!withCuts) world.intPrm.Entry(VnlPrmIntMipCuts).value = 0;
    TreeWorker& w = world.AddWorker();
    HarnessOptions options;
    options.nodeLimit = 1;
    RunDepthFirst(world, w, options);
    if (cutRows) *cutRows = w.GetNumLpCuts();
    return world.tree->GetRoot()->GetBound();
}

void runCutMode(bool small) {
    std::printf("TreeWorkerBench cuts: admitted valid cuts, filter calls with LP re-solves; load %.1f\n",
                loadAverage());
    std::printf("%-8s %6s %8s %6s %9s %6s %9s %9s %8s %8s %9s %9s %9s %6s %6s\n", "model", "cuts", "admit us",
                "chg", "chg us", "idle", "idle us", "us/moved", "allocs", "in LP", "sync us", "build us", "solve us",
                "chg/b", "idle/b");
    bool met = true;
    const std::vector<std::string> models =
        small ? std::vector<std::string>{"p0201"} : std::vector<std::string>{"p0201", "p0548"};
    for (const std::string& model : models)
        for (const int32_t count : small ? std::vector<int32_t>{1000} : std::vector<int32_t>{1000, 10000}) {
            const CutFigures f = runCutFilter(model, count, 29);
            const double chg = f.changingUs / std::max(f.buildUs, 1e-9);
            const double idle = f.idleUs / std::max(f.buildUs, 1e-9);
            std::printf("%-8s %6d %8.2f %6d %9.1f %6d %9.1f %9.2f %8.2f %8d %9.1f %9.1f %9.1f %6.2f %6.3f\n",
                        model.c_str(), f.admitted, f.admitUs, f.changing, f.changingUs, f.idle, f.idleUs, f.movedUs,
                        f.allocationsPerCall, f.lpCuts, f.syncUs, f.buildUs, f.solveUs, chg, f.idle > 0 ? idle : 0.0);
            met = met && f.allocationsPerCall == 0.0 && chg <= 1.5 && (f.idle == 0 || idle <= 0.1);
        }
    std::printf("targets (no allocation per filter call, changing <= 1.5x build, idle <= 0.1x build): %s\n\n",
                met ? "met" : "not met");

    struct Known {
        const char* model;
        double optimum;
    };
    // Optima of the MIPLIB 3 catalogue.
    static const Known kModels[] = {{"p0033", 3089},   {"p0201", 7615},  {"p0282", 258411}, {"p0548", 8691},
                                    {"lseu", 1120},    {"mod008", 307},  {"misc03", 3360},  {"stein27", 18},
                                    {"vpm2", 13.75},   {"fixnet6", 3983}};
    std::printf("TreeWorkerBench root gap closed (harness root, default cut switches) against CBC's root bound\n");
    std::printf("%-8s %12s %12s %12s %12s %7s %8s %8s\n", "model", "LP", "with cuts", "cbc root", "optimum",
                "rows", "closed", "cbc");
    for (const Known& k : kModels) {
        if (small && std::string(k.model) != "p0033") continue;
        int64_t rows = 0;
        const double lp = rootBound(k.model, false, nullptr);
        const double ours = rootBound(k.model, true, &rows);
        const double cbc = cbcRootBound(tarvek::test::MiplibPath(k.model));
        const double gap = k.optimum - lp;
        std::printf("%-8s %12.4f %12.4f %12.4f %12.4f %7lld %7.1f%% %7.1f%%\n", k.model, lp, ours, cbc, k.optimum,
                    static_cast<long long>(rows), gap > 0 ? 100.0 * (ours - lp) / gap : 0.0,
                    gap > 0 ? 100.0 * (cbc - lp) / gap : 0.0);
    }
    std::printf("\n");
}

// CBC's strong-branching evaluations and their iterations, -1 when it
// printed none.
std::pair<int64_t, int64_t> cbcStrongBranching(const std::string& file) {
    const std::string command = "cbc " + file + " -cuts off -heuristics off -solve 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::pair<int64_t, int64_t> out{-1, -1};
    if (!pipe) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        const char* at = std::strstr(line, "Strong branching done ");
        long long n, it;
        if (at && std::sscanf(at, "Strong branching done %lld times (%lld iterations)", &n, &it) == 2) out = {n, it};
    }
    pclose(pipe);
    return out;
}

bool runStrong(const std::string& model) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    TreeWorker& w = world.AddWorker();
    TreeWorker& cold = world.AddWorker();
    for (TreeWorker* v : {&w, &cold}) {
        v->ReceiveDriverStatistics(world.driver);
        v->InstallNode(world.tree->GetRoot(), true);
    }
    TreeWorker::NodeLpResult root, c;
    if (w.SolveNodeLp(TreeWorker::NodeLpRequest(), root) != TreeWorker::LpOptimal) {
        std::printf("%-8s root LP not optimal\n", model.c_str());
        return false;
    }
    const int32_t m = w.GetNumRows();
    std::vector<std::pair<int32_t, double>> candidates;
    for (int32_t j = 0; j < w.GetNumCols(); ++j) {
        const double x = w.GetNodeSolution().GetXxConst()[j];
        if (world.p.colType[j] != VnlVarTypeCont && std::fabs(x - std::round(x)) > 1e-6) candidates.emplace_back(m + j, x);
    }
    if (candidates.empty()) return false;
    w.BeginBranching();
    int64_t totalIterations = 0, children = 0;
    int64_t allocations = 0;
    double strongSeconds = 0.0;
    // The first pass warms the pools and scratch lists; the second is measured.
    for (int32_t pass = 0; pass < 2; ++pass) {
        const int64_t allocationsBefore = gMallocCalls.load();
        const auto start = Clock::now();
        for (const auto& [p, x] : candidates) {
            int32_t ds, us, df, uf, offers = 0;
            bool dp, dd, up, ud;
            double dobj, uobj;
            int64_t di, ui, violated = 0, changes = 0;
            int64_t t[4][4] = {};
            w.StrongBranch(p, x, ds, us, dp, dd, up, ud, dobj, uobj, df, uf, di, ui, 100, root.objective, DBL_MAX,
                           true, true, true, true, INT64_MAX, false, offers, 0, false, violated, changes, t[0], t[1],
                           t[2], t[3]);
            if (pass == 1) {
                totalIterations += di + ui;
                children += (ds != 0 && di > 0) + (us != 0 && ui > 0);
            }
        }
        if (pass == 1) {
            strongSeconds = seconds(start);
            allocations = gMallocCalls.load() - allocationsBefore;
        }
    }
    w.EndBranching();
    // The same two child LPs solved cold, without an iteration limit.
    TreeWorker::NodeLpRequest coldRequest;
    coldRequest.usePrimalStart = coldRequest.useDualStart = coldRequest.useLuStart = false;
    int64_t coldIterations = 0;
    double coldSeconds = 0.0;
    for (const auto& [p, x] : candidates) {
        Bound b;
        cold.GetLocalBound(p, b.key, b.lower, b.upper);
        for (const bool down : {true, false}) {
            const double lo = down ? b.lower : std::ceil(x);
            const double up = down ? std::floor(x) : b.upper;
            cold.SetLocalBound(p, lo == up ? uint8_t{VnlBndFx} : uint8_t{VnlBndRa}, lo, up, false, true, true, false,
                               true);
            cold.GetLpSolution().Reset();
            const auto start = Clock::now();
            cold.SolveNodeLp(coldRequest, c);
            coldSeconds += seconds(start);
            coldIterations += c.iterations;
            cold.SetLocalBound(p, b.key, b.lower, b.upper, false, true, true, false, true);
        }
    }
    const double n = static_cast<double>(candidates.size());
    const double usPerCandidate = strongSeconds * 1e6 / n;
    const double coldUs = coldSeconds * 1e6 / n;
    const double itPerChild = children > 0 ? static_cast<double>(totalIterations) / static_cast<double>(children) : 0.0;
    const auto [cbcTimes, cbcIterations] = cbcStrongBranching(tarvek::test::MiplibPath(model));
    const double cbcPerEvaluation =
        cbcTimes > 0 ? static_cast<double>(cbcIterations) / static_cast<double>(cbcTimes) : 0.0;
    const double ratio = coldUs > 0 ? usPerCandidate / coldUs : 0.0;
    const double allocsPerCall = static_cast<double>(allocations) / n;
    std::printf("%-8s %6zu %9.1f %8.1f %8.1f %9.4f | %9.1f %8.1f %7.3f | %8lld %9lld %8.1f %7.2f\n", model.c_str(),
                candidates.size(), usPerCandidate, static_cast<double>(totalIterations) / n, itPerChild,
                allocsPerCall, coldUs, static_cast<double>(coldIterations) / n, ratio,
                static_cast<long long>(cbcTimes), static_cast<long long>(cbcIterations), cbcPerEvaluation,
                cbcPerEvaluation > 0 ? itPerChild / cbcPerEvaluation : 0.0);
    return allocations == 0 && ratio <= 0.25 && (cbcPerEvaluation <= 0 || itPerChild <= 2 * cbcPerEvaluation);
}

// ---- Heuristics mode -------------------------------------------------------------

// The optima of the MIPLIB 3 set.
double knownOptimum(const std::string& model) {
    static const std::map<std::string, double> kOptima = {
        {"p0033", 3089},        {"p0201", 7615},       {"p0282", 258411},      {"p0548", 8691},
        {"mod008", 307},        {"misc03", 3360},      {"stein27", 18},        {"enigma", 0},
        {"bell5", 8966406.49},  {"vpm2", 13.75},       {"lseu", 1120},         {"fixnet6", 3983},
        {"khb05250", 106940226}, {"10teams", 924},     {"egout", 568.1007},    {"flugpl", 1201500},
        {"gt2", 21166},         {"rgn", 82.1999}};
    const auto it = kOptima.find(model);
    return it == kOptima.end() ? 0.0 : it->second;
}

// When the worker's pool first held a solution, seen at the first poll
// after it (the heuristics and the node loop poll often).
struct FirstIncumbent {
    TreeWorker* worker = nullptr;
    Clock::time_point start;
    double seconds = -1.0;
};

int32_t watchIncumbent(int32_t where, void*, void* user) {
    if (where != VnlWhereTick || !user) return 0;
    auto* f = static_cast<FirstIncumbent*>(user);
    if (f->seconds < 0 && f->worker && f->worker->GetIncumbentPool().GetNumSolutions() > 0)
        f->seconds = seconds(f->start);
    return 0;
}

// CBC's root without the feasibility pump.
struct CbcRoot {
    bool found = false;
    double objective = 0.0;
    double firstSeconds = -1.0;
    double seconds = 0.0;
};

CbcRoot runCbcRoot(const std::string& file) {
    CbcRoot r;
    const std::string command = "cbc " + file + " -feas off -maxNodes 0 -solve -quit 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char line[2048];
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        double v, t;
        if (std::sscanf(line, "Objective value: %lf", &v) == 1) r.objective = v;
        if (std::sscanf(line, "Time (Wallclock seconds): %lf", &t) == 1) r.seconds = t;
        const size_t at = text.find("Integer solution of ");
        if (at != std::string::npos && r.firstSeconds < 0) {
            const size_t open = text.rfind('(');
            if (open != std::string::npos && std::sscanf(text.c_str() + open, "(%lf seconds)", &t) == 1)
                r.firstSeconds = t;
            r.found = true;
        }
        if (text.find("Objective value:") != std::string::npos && text.find("No feasible") == std::string::npos &&
            r.firstSeconds >= 0)
            r.found = true;
    }
    pclose(pipe);
    return r;
}

struct HeuristicsFigures {
    bool found = false;
    bool cbcFound = false;
};

// The nodes over which the LP-solution step is timed.
constexpr int64_t kTimedNodes = 1000;

// The root node of one model through the node loop with the LP-solution
// heuristics and diving (cuts as the worker has them), and CBC's root.
HeuristicsFigures runHeuristics(const std::string& model) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(model);
    TreeWorkerWorld world(ProblemOf(*loaded.model));
    world.intPrm.Entry(VnlPrmIntMipDoTiming).value = 1;
    FirstIncumbent first;
    TreeWorkerSetup setup = world.Setup();
    setup.callback = watchIncumbent;
    setup.callbackUserData = &first;
    TreeWorker& w = *world.tree->AddWorker(setup);
    first.worker = &w;
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    w.ReceiveDriverStatistics(world.driver);
    w.InstallNode(world.tree->GetRoot(), true);
    w.BuildNodeLp();
    first.start = Clock::now();
    w.ProcessNodes();
    const double rootSeconds = seconds(first.start);
    const MipSolutionPool& pool = w.GetIncumbentPool();
    const bool found = pool.GetNumSolutions() > 0;
    if (found && first.seconds < 0) first.seconds = rootSeconds;
    const double optimum = knownOptimum(model);
    const double ours = found ? pool.GetObjective(0) : 0.0;
    const auto gap = [&](double v) { return std::fabs(v - optimum) / std::max(1.0, std::fabs(optimum)); };

    // The LP-solution step's share of node-LP time, timed where it runs: the
    // first nodes of a depth-first search without dives, so that the
    // heuristics clock holds the step after each node-LP solve (and the
    // offers of what it finds) and little else: the clock also holds the
    // heuristic battery and dispatcher, so their sub-MIPs and probing are
    // off as well.
    double share = 0.0;
    struct {
        int64_t nodes = 0, iterations = 0;
        int32_t solutions = 0;
        double best = 0.0;
    } timedRun;
    const auto solves = static_cast<int64_t>(w.GetActiveSetCounter(TreeWorker::ActiveLpSolves));
    {
        TreeWorkerWorld timed(ProblemOf(*loaded.model));
        timed.intPrm.Entry(VnlPrmIntMipDoTiming).value = 1;
        for (const int32_t off : {VnlPrmIntMipRootHeuristicDiving, VnlPrmIntMipLocalNodeHeuristicDiving,
                                  VnlPrmIntMipRootHeuristicRins, VnlPrmIntMipLocalNodeHeuristicRins,
                                  VnlPrmIntMipRootHeuristicRens, VnlPrmIntMipLocalNodeHeuristicRens,
                                  VnlPrmIntMipRootHeuristicSins, VnlPrmIntMipLocalNodeHeuristicSins,
                                  VnlPrmIntMipPresolveRootProbing, VnlPrmIntMipLocalNodeProbing})
            timed.intPrm.Entry(off).value = 0;
        TreeWorker& t = timed.AddWorker();
        HarnessOptions options;
        options.nodeLimit = kTimedNodes;
        const HarnessResult r = RunDepthFirst(timed, t, options);
        const double lpSeconds = t.GetClockSeconds(TreeWorker::ClockNodeLp);
        share = lpSeconds > 0 ? t.GetClockSeconds(TreeWorker::ClockHeuristics) / lpSeconds : 0.0;
        // What the timed search did and found: a change to the LP-solution
        // step that keeps its results leaves these figures as they were.
        const MipSolutionPool& found = t.GetIncumbentPool();
        timedRun.nodes = r.nodes;
        timedRun.iterations = r.lpIterations;
        timedRun.solutions = found.GetNumSolutions();
        timedRun.best = timedRun.solutions > 0 ? found.GetObjective(0) : 0.0;
    }

    const CbcRoot cbc = runCbcRoot(tarvek::test::MiplibPath(model));
    char oursGap[32], cbcGap[32], oursFirst[32], cbcFirst[32];
    std::snprintf(oursGap, sizeof oursGap, found ? "%.4f" : "-", gap(ours));
    std::snprintf(cbcGap, sizeof cbcGap, cbc.found ? "%.4f" : "-", gap(cbc.objective));
    std::snprintf(oursFirst, sizeof oursFirst, found ? "%.4f" : "-", first.seconds);
    std::snprintf(cbcFirst, sizeof cbcFirst, cbc.found && cbc.firstSeconds >= 0 ? "%.3f" : "-", cbc.firstSeconds);
    std::printf("%-9s %5s %8s %9s %7.4f %6lld %8.4f %7lld | %5s %8s %8s %7.3f\n", model.c_str(), found ? "yes" : "no",
                oursGap, oursFirst, rootSeconds, static_cast<long long>(solves), share,
                static_cast<long long>(w.GetCounter(57, false)), cbc.found ? "yes" : "no", cbcGap, cbcFirst,
                cbc.seconds);
    std::printf("%-9s timed search: %lld nodes, %lld LP iterations, %d solutions, best %.6g\n", "",
                static_cast<long long>(timedRun.nodes), static_cast<long long>(timedRun.iterations),
                timedRun.solutions, timedRun.best);
    return {found, cbc.found};
}
}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    bool movesMode = true, lp = true, harness = true, strong = true, cutMode = true, heuristics = true;
    std::string only;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--lp") == 0) movesMode = harness = strong = cutMode = heuristics = false;
        if (std::strcmp(argv[k], "--moves") == 0) lp = harness = strong = cutMode = heuristics = false;
        if (std::strcmp(argv[k], "--harness") == 0) lp = movesMode = strong = cutMode = heuristics = false;
        if (std::strcmp(argv[k], "--strong") == 0) lp = movesMode = harness = cutMode = heuristics = false;
        if (std::strcmp(argv[k], "--cuts") == 0) lp = movesMode = harness = strong = heuristics = false;
        if (std::strcmp(argv[k], "--heuristics") == 0) lp = movesMode = harness = strong = cutMode = false;
        // --model NAME: the heuristics mode on that model alone.
        if (std::strcmp(argv[k], "--model") == 0 && k + 1 < argc) only = argv[++k];
    }
    if (tarvek::test::MiplibFolder().empty()) {
        std::printf("TreeWorkerBench: no MIPLIB 3 folder, nothing to measure\n");
        return 0;
    }
    if (lp && ClpAvailable()) {
        std::printf("TreeWorkerBench node LP: seeded bound changes, each solved hot and cold and undone; load %.1f\n",
                    loadAverage());
        std::printf("%-8s %6s %8s %8s %9s %9s %8s %8s %9s %9s %7s %7s %7s %8s %8s %8s %6s\n", "model", "chg",
                    "hot it", "mean", "hot us", "mean", "cold it", "mean", "cold us", "mean", "clp it", "clp us", "h/c",
                    "+factor", "build us", "copy us", "ratio");
        bool met = true;
        const std::vector<std::string> lpModels =
            small ? std::vector<std::string>{"p0201"}
                  : std::vector<std::string>{"p0201", "p0282", "p0548", "lseu", "mod008"};
        for (const std::string& model : lpModels) met = runNodeLp(model, small ? 20 : 200, 23) && met;
        std::printf("targets (hot median <= 0.1x cold, full build <= 3x matrix copy): %s\n\n",
                    met ? "met" : "not met");
    }
    if (strong) {
        std::printf("TreeWorkerBench strong branching: every root candidate, 100 iterations per child; load %.1f\n",
                    loadAverage());
        std::printf("%-8s %6s %9s %8s %8s %9s | %9s %8s %7s | %8s %9s %8s %7s\n", "model", "cands", "us/cand",
                    "it/cand", "it/child", "allocs/c", "cold us", "cold it", "ratio", "cbc n", "cbc it", "cbc it/e",
                    "ratio");
        bool met = true;
        const std::vector<std::string> models =
            small ? std::vector<std::string>{"p0201"} : std::vector<std::string>{"p0201", "p0282", "lseu"};
        for (const std::string& model : models) met = runStrong(model) && met;
        std::printf("targets (no allocation per call, candidate <= 0.25x two cold solves, iterations per child LP "
                    "<= 2x CBC's per evaluation): %s\n\n",
                    met ? "met" : "not met");
    }
    if (cutMode) runCutMode(small);
    if (heuristics) {
        std::printf("TreeWorkerBench heuristics: the root node through the node loop (LP-solution heuristics, "
                    "diving); CBC's root with -feas off -maxNodes 0 beside it; load %.1f\n",
                    loadAverage());
        std::printf("%-9s %5s %8s %9s %7s %6s %8s %7s | %5s %8s %8s %7s\n", "model", "found", "gap", "first s",
                    "root s", "lps", "lpstep", "dive it", "cbc", "cbc gap", "cbc 1st", "cbc s");
        const std::vector<std::string> models =
            small ? std::vector<std::string>{"p0033", "flugpl"}
                  : std::vector<std::string>{"p0033", "p0201", "p0282",    "p0548",   "mod008", "misc03",
                                             "stein27", "enigma", "bell5", "vpm2",    "lseu",   "fixnet6",
                                             "khb05250", "10teams", "egout", "flugpl", "gt2",    "rgn"};
        int32_t ours = 0, theirs = 0;
        for (const std::string& model : models) {
            if (!only.empty() && model != only) continue;
            const HeuristicsFigures f = runHeuristics(model);
            ours += f.found ? 1 : 0;
            theirs += f.cbcFound ? 1 : 0;
        }
        std::printf("root incumbents: ours %d, CBC %d of %zu; target (at least CBC's minus two): %s\n\n", ours,
                    theirs, models.size(), small ? "not measured (--small)" : ours >= theirs - 2 ? "met" : "not met");
    }
    if (harness) {
        std::printf("TreeWorkerBench harness: depth-first branch and bound, no cuts, the node loop's heuristics; load %.1f\n",
                    loadAverage());
        std::printf("%-8s %10s %9s %10s %8s %7s %9s %8s | %10s %9s %8s %9s %10s | %6s\n", "model", "optimum",
                    "nodes", "nodes/s", "it/node", "nofact", "seconds", "allocs/n", "cbc opt", "cbc nodes", "cbc s", "plain nd",
                    "plain nd/s", "ratio");
        bool met = true;
        const std::vector<std::string> models =
            small ? std::vector<std::string>{"p0033"} : std::vector<std::string>{"p0033", "p0201", "mod008", "lseu"};
        for (const std::string& model : models) met = runHarness(model, model == "p0201" || model == "mod008") && met;
        std::printf("target (nodes/s >= 0.5x CBC's plain nodes/s on p0201 and mod008): %s\n\n",
                    small ? "not measured (--small)" : met ? "met" : "not met");
    }
    if (!movesMode) return 0;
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
            char label[32];
            if (edge >= 1000000)
                std::snprintf(label, sizeof label, ">%d", previous);
            else
                std::snprintf(label, sizeof label, "%d-%d", previous + 1, edge);
            std::printf("  %-12s %7lld  %10.3f\n", label, static_cast<long long>(entry.second),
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
