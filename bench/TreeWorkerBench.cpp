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

#include <atomic>
#include <cfloat>
#include <cmath>
#include <chrono>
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
    // offers of what it finds) and little else.
    double share = 0.0;
    const auto solves = static_cast<int64_t>(w.GetActiveSetCounter(TreeWorker::ActiveLpSolves));
    {
        TreeWorkerWorld timed(ProblemOf(*loaded.model));
        timed.intPrm.Entry(VnlPrmIntMipDoTiming).value = 1;
        timed.intPrm.Entry(VnlPrmIntMipRootHeuristicDiving).value = 0;
        timed.intPrm.Entry(VnlPrmIntMipLocalNodeHeuristicDiving).value = 0;
        TreeWorker& t = timed.AddWorker();
        HarnessOptions options;
        options.nodeLimit = kTimedNodes;
        RunDepthFirst(timed, t, options);
        const double lpSeconds = t.GetClockSeconds(TreeWorker::ClockNodeLp);
        share = lpSeconds > 0 ? t.GetClockSeconds(TreeWorker::ClockHeuristics) / lpSeconds : 0.0;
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
    return {found, cbc.found};
}
}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    bool movesMode = true, lp = true, harness = true, heuristics = true;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--lp") == 0) movesMode = harness = heuristics = false;
        if (std::strcmp(argv[k], "--moves") == 0) lp = harness = heuristics = false;
        if (std::strcmp(argv[k], "--harness") == 0) lp = movesMode = heuristics = false;
        if (std::strcmp(argv[k], "--heuristics") == 0) lp = movesMode = harness = false;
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
