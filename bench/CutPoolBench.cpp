// The cut store: the cut pool and the cut queue of a tree worker.
//
//   CutPoolBench [--small] [model ...]
//
// First, per MIPLIB 3 model (all of ../shared/data/miplib3 by default): each
// row is offered to a pool (duplicate detection and scaling on) as a cut, then
// a copy scaled by 2 and a sign-flipped copy, so that two offers in three
// repeat a stored cut. The queue is then built against the LP optimum of the
// relaxation (GLPK's simplex) with its integer columns rounded, and cuts are
// loaded by total score until none waits. Printed: microseconds per stored and
// per refused AddCut, heap allocations per refused cut, build time per cut,
// microseconds per OnCutAddedToLp and per UpdateSolution (to the unrounded
// optimum) beside one full Build, and the "MIP Cuts" memory.
//
// Then, synthetic (random rows of 2 to 10 entries over 10,000 columns): the
// per-cut AddCut cost at 10^3 and at 10^5 stored cuts, and over 10^4 stored
// cuts one incremental update after a loaded cut beside a rebuild.
//
// Targets: AddCut at 10^5 cuts within 2x its cost at 10^3; no allocation per
// refused cut; an incremental update at most 5% of a rebuild over 10^4 cuts.
// No peer exists for an internal store.
//
// --small runs two small models and the synthetic part at a tenth of its size.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <glpk.h>

#include "BenchSize.h"
#include "FakeCutWorker.h"
#include "cuts/cutpool/CutQueue.h"
#include "model/BoundKey.h"

namespace {
std::atomic<int64_t> gNewCalls{0};
std::atomic<int64_t> gHeapCalls{0};
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gNewCalls.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace mipsolver;
using mipsolver::test::FakeCutWorker;

namespace {

using Clock = std::chrono::steady_clock;
double micros(Clock::time_point from) { return std::chrono::duration<double, std::micro>(Clock::now() - from).count(); }

void* countedAllocate(std::size_t bytes) {
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(bytes);
}
void countedRelease(void* block) { std::free(block); }
const SystemHeap kCountedHeap{&countedAllocate, &countedRelease};
int64_t allocations() { return gNewCalls.load() + gHeapCalls.load(); }

std::string miplibFolder() {
    for (const char* folder : {"../shared/data/miplib3", "../../shared/data/miplib3", "../../../shared/data/miplib3",
                               "/work/shared/data/miplib3"})
        if (std::filesystem::is_directory(folder)) return folder;
    return {};
}

struct Row {
    uint8_t key;
    double lower;
    double upper;
    std::vector<int32_t> idx;
    std::vector<double> val;
};

struct Model {
    int32_t m = 0;
    int32_t n = 0;
    std::vector<Row> rows;
    std::vector<uint8_t> types;
    std::vector<uint8_t> keys;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<double> cost;
    std::vector<double> lpOptimum;
};

uint8_t keyOf(int type) {
    switch (type) {
        case GLP_FR: return VnlBndFr;
        case GLP_LO: return VnlBndLo;
        case GLP_UP: return VnlBndUp;
        case GLP_DB: return VnlBndRa;
        default: return VnlBndFx;
    }
}

bool readModel(const std::string& name, Model& model) {
    const std::string path = miplibFolder() + "/" + name + ".mps.gz";
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    if (glp_read_mps(lp, GLP_MPS_FILE, nullptr, path.c_str()) != 0) {
        glp_delete_prob(lp);
        return false;
    }
    model.m = glp_get_num_rows(lp);
    model.n = glp_get_num_cols(lp);
    std::vector<int> idx(model.n + 1);
    std::vector<double> val(model.n + 1);
    for (int i = 1; i <= model.m; ++i) {
        Row r;
        r.key = keyOf(glp_get_row_type(lp, i));
        r.lower = glp_get_row_lb(lp, i);
        r.upper = glp_get_row_ub(lp, i);
        const int len = glp_get_mat_row(lp, i, idx.data(), val.data());
        for (int k = 1; k <= len; ++k) {
            r.idx.push_back(idx[k] - 1);
            r.val.push_back(val[k]);
        }
        if (r.key != VnlBndFr && len > 0) model.rows.push_back(std::move(r));
    }
    for (int j = 1; j <= model.n; ++j) {
        const uint8_t key = keyOf(glp_get_col_type(lp, j));
        const double lo = HasLowerBound(key) ? glp_get_col_lb(lp, j) : -1e30;
        const double up = HasUpperBound(key) ? glp_get_col_ub(lp, j) : 1e30;
        uint8_t type = VnlVarTypeCont;
        if (glp_get_col_kind(lp, j) != GLP_CV)
            type = key == VnlBndRa && lo == 0.0 && up == 1.0 ? VnlVarTypeBin : VnlVarTypeInt;
        model.types.push_back(type);
        model.keys.push_back(key);
        model.lower.push_back(lo);
        model.upper.push_back(up);
        model.cost.push_back(glp_get_obj_coef(lp, j));
    }
    glp_smcp parm;
    glp_init_smcp(&parm);
    parm.msg_lev = GLP_MSG_OFF;
    glp_simplex(lp, &parm);
    for (int j = 1; j <= model.n; ++j) model.lpOptimum.push_back(glp_get_col_prim(lp, j));
    glp_delete_prob(lp);
    return true;
}

struct Figures {
    int32_t offered = 0;
    int32_t stored = 0;
    int32_t refused = 0;
    double storedMicros = 0;
    double refusedMicros = 0;
    int64_t refusedAllocations = 0;
    double buildMicros = 0;
    int32_t builtCuts = 0;
    int32_t loaded = 0;
    double loadMicros = 0;
    double updateMicros = 0;
    int64_t cutBytes = 0;
};

// One offer, timed and counted by its outcome.
void offer(CutPool& pool, const Row& r, Figures& f) {
    const int64_t before = allocations();
    const auto start = Clock::now();
    const bool stored =
        pool.AddCut(CutMethodUser, r.key, r.lower, r.upper, static_cast<int32_t>(r.idx.size()), r.idx.data(),
                    r.val.data(), 0, false, CutPool::kZeroTol, CutPool::kRatioTol, CutPool::kThirdTol);
    const double us = micros(start);
    ++f.offered;
    if (stored) {
        ++f.stored;
        f.storedMicros += us;
    } else {
        ++f.refused;
        f.refusedMicros += us;
        f.refusedAllocations += allocations() - before;
    }
}

Row scaled(const Row& r, double factor) {
    Row s = r;
    for (double& v : s.val) v *= factor;
    s.lower = r.lower * factor;
    s.upper = r.upper * factor;
    if (factor < 0) {
        std::swap(s.lower, s.upper);
        if (r.key == VnlBndLo) s.key = VnlBndUp;
        if (r.key == VnlBndUp) s.key = VnlBndLo;
    }
    return s;
}

Figures runModel(const Model& model) {
    Figures f;
    FakeCutWorker w(model.m, model.n, kCountedHeap);
    for (int32_t j = 0; j < model.n; ++j) {
        w.SetColumn(j, model.types[j], model.keys[j], model.lower[j], model.upper[j], model.cost[j]);
        const double x = model.lpOptimum[j];
        w.Values()[j] = model.types[j] == VnlVarTypeCont ? x : std::round(x);
    }
    CutPool& pool = w.GetCutPool();
    pool.Reserve(static_cast<int32_t>(model.rows.size()));
    // A first round of repeats warms the work arrays, as a running worker's are.
    for (const Row& r : model.rows) {
        offer(pool, r, f);
        offer(pool, scaled(r, 2.0), f);
        offer(pool, scaled(r, -1.0), f);
    }
    f.cutBytes = w.GetEnv().GetMemory()->Manager().Statistics().CurBytes(MemModuleMipCuts);

    CutQueue queue(w);
    auto start = Clock::now();
    queue.Build();
    f.buildMicros = micros(start);
    f.builtCuts = pool.GetNumCuts();
    queue.SetBuilt(true);
    while (true) {
        queue.RescoreChanged();
        if (queue.Size() == 0) break;
        int32_t cut;
        double scores[8];
        queue.GetBest(CutQueueTotal, cut, scores);
        const uint64_t id = pool.GetCutId(cut);
        w.InLp().insert(id);
        start = Clock::now();
        queue.OnCutAddedToLp(id);
        queue.RescoreChanged();
        f.loadMicros += micros(start);
        ++f.loaded;
    }
    for (int32_t j = 0; j < model.n; ++j) w.Values()[j] = model.lpOptimum[j];
    start = Clock::now();
    queue.UpdateSolution();
    f.updateMicros = micros(start);
    return f;
}

// Random rows of 2 to 10 entries with integral coefficients.
Row randomRow(std::mt19937& rng, int32_t n) {
    std::uniform_int_distribution<int32_t> col(0, n - 1);
    std::uniform_int_distribution<int32_t> coef(1, 20);
    std::uniform_int_distribution<int32_t> len(2, 10);
    Row r;
    r.key = VnlBndLo;
    r.lower = coef(rng);
    r.upper = 0;
    const int32_t k = len(rng);
    while (static_cast<int32_t>(r.idx.size()) < k) {
        const int32_t j = col(rng);
        if (std::find(r.idx.begin(), r.idx.end(), j) != r.idx.end()) continue;
        r.idx.push_back(j);
        r.val.push_back(coef(rng) * (rng() % 2 ? 1.0 : -1.0));
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::vector<std::string> names;
    for (int k = 1; k < argc; ++k) names.push_back(argv[k]);
    const std::string folder = miplibFolder();
    if (names.empty()) {
        if (small) {
            names = {"p0033", "lseu"};
        } else if (!folder.empty()) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string file = entry.path().filename().string();
                if (file.size() > 7 && file.substr(file.size() - 7) == ".mps.gz")
                    names.push_back(file.substr(0, file.size() - 7));
            }
            std::sort(names.begin(), names.end());
        }
    }

    std::printf("Cut pool and queue on MIPLIB 3 rows (each row, x2 and sign-flipped)%s\n", small ? " --small" : "");
    std::printf("%-10s %7s %7s %7s %9s %9s %9s %9s %8s %9s %9s %10s\n", "model", "offers", "stored", "refused",
                "us/store", "us/refuse", "alloc/ref", "build us", "us/cut", "us/load", "us/update", "MIP Cuts");
    double worstRefusedAllocations = 0;
    for (const std::string& name : names) {
        Model model;
        if (folder.empty() || !readModel(name, model)) {
            std::printf("%-10s not found\n", name.c_str());
            continue;
        }
        const Figures f = runModel(model);
        const double allocPerRefused = f.refused ? double(f.refusedAllocations) / f.refused : 0.0;
        worstRefusedAllocations = std::max(worstRefusedAllocations, allocPerRefused);
        std::printf("%-10s %7d %7d %7d %9.3f %9.3f %9.4f %9.1f %8.3f %9.3f %9.1f %9lldB\n", name.c_str(), f.offered,
                    f.stored, f.refused, f.stored ? f.storedMicros / f.stored : 0.0,
                    f.refused ? f.refusedMicros / f.refused : 0.0, allocPerRefused, f.buildMicros,
                    f.builtCuts ? f.buildMicros / f.builtCuts : 0.0, f.loaded ? f.loadMicros / f.loaded : 0.0,
                    f.updateMicros, static_cast<long long>(f.cutBytes));
    }
    std::printf("Largest heap allocations per refused cut: %.4f (target 0)\n\n", worstRefusedAllocations);

    // ---- Synthetic: scaling of AddCut and incremental updates ---------------
    const int32_t n = 10000;
    const int32_t large = small ? 10000 : 100000;
    const int32_t batch = 1000;
    std::mt19937 rng(7);
    FakeCutWorker w(100, n, kCountedHeap);
    for (int32_t j = 0; j < n; ++j) {
        w.SetColumn(j, j % 3 == 0 ? VnlVarTypeCont : VnlVarTypeInt, VnlBndRa, 0, 10, (j % 7) - 3.0);
        w.Values()[j] = (rng() % 1000) / 100.0;
    }
    CutPool& pool = w.GetCutPool();
    // Room reserved up front, as the tree worker reserves its pools' room.
    pool.Reserve(large + batch);
    Figures scratch;
    // A batch of 1000 fresh rows is added and removed again five times; the
    // fastest pass counts, so that a cold first pass does not.
    std::vector<Row> fresh(batch);
    std::vector<int32_t> added(batch);
    auto timeBatch = [&]() {
        double best = 1e300;
        for (int32_t pass = 0; pass < 5; ++pass) {
            for (Row& r : fresh) r = randomRow(rng, n);
            const int32_t before = pool.GetNumCuts();
            const auto start = Clock::now();
            for (const Row& r : fresh)
                pool.AddCut(CutMethodUser, r.key, r.lower, r.upper, static_cast<int32_t>(r.idx.size()),
                            r.idx.data(), r.val.data(), 0, false, CutPool::kZeroTol, CutPool::kRatioTol,
                            CutPool::kThirdTol);
            best = std::min(best, micros(start) / batch);
            const int32_t stored = pool.GetNumCuts() - before;
            for (int32_t k = 0; k < stored; ++k) added[k] = before + k;
            pool.RemoveCuts(stored, added.data());
        }
        return best;
    };
    while (pool.GetNumCuts() < batch) offer(pool, randomRow(rng, n), scratch);
    const double atThousand = timeBatch();
    while (pool.GetNumCuts() < large) offer(pool, randomRow(rng, n), scratch);
    const double atLarge = timeBatch();
    std::printf("AddCut of random rows: %.3f us per cut at 10^3 cuts, %.3f us at %d cuts, ratio %.2f (target <= 2)\n",
                atThousand, atLarge, large, atLarge / atThousand);

    // Queue over 10^4 cuts (10^3 with --small): a rebuild against one loaded
    // cut's incremental update.
    const int32_t queued = small ? 1000 : 10000;
    FakeCutWorker v(100, n, kCountedHeap);
    for (int32_t j = 0; j < n; ++j) {
        v.SetColumn(j, j % 3 == 0 ? VnlVarTypeCont : VnlVarTypeInt, VnlBndRa, 0, 10, (j % 7) - 3.0);
        v.Values()[j] = (rng() % 100) / 100.0;
    }
    while (v.GetCutPool().GetNumCuts() < queued) {
        Row r = randomRow(rng, n);
        r.lower = 100;  // violated at x in [0, 1]
        for (double& a : r.val) a = std::fabs(a);
        offer(v.GetCutPool(), r, scratch);
    }
    CutQueue queue(v);
    const int32_t repeats = 20;
    auto start = Clock::now();
    for (int32_t k = 0; k < repeats; ++k) queue.Build();
    const double build = micros(start) / repeats;
    queue.SetBuilt(true);
    double incremental = 0;
    int32_t loads = 0;
    for (; loads < repeats && queue.Size() > 0; ++loads) {
        int32_t cut;
        double scores[8];
        queue.GetBest(CutQueueTotal, cut, scores);
        const uint64_t id = v.GetCutPool().GetCutId(cut);
        v.InLp().insert(id);
        start = Clock::now();
        queue.OnCutAddedToLp(id);
        queue.RescoreChanged();
        incremental += micros(start);
    }
    incremental /= std::max(1, loads);
    std::printf("Queue over %d cuts: Build %.1f us, one loaded cut %.3f us, ratio %.4f (target <= 0.05)\n", queued,
                build, incremental, incremental / build);
    return 0;
}
