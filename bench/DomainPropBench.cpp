// DomainPropBench: the cost of one bound change of the domain propagation
// object against a rebuild from scratch, on the MIPLIB 3 models
// (shared/data/miplib3, read with GLPK's library).
//
// Per model, rounds of: fix 10 % of the binaries at random (0 or 1), one
// ChangeBound at a time, then ResetToSource, which puts each back. It prints
// changes per second and nanoseconds per matrix entry walked (the object's
// work counter); then the same round with a rebuild (RebuildActivities and
// RebuildDualBounds) after every change, each fixing undone by its own
// ChangeBound; then the largest drift of the kept sums against a
// recomputation after 10^6 changes, and the heap allocations per change after
// the first round. No peer exposes its propagation engine alone, so the ratio
// is against the rebuild.
//
//   DomainPropBench [--small] [model ...]
//
// Then, per model, the propagation steps: rounds of fixing 10 % of the
// binaries, propagating to a fixpoint (DoDomainPropagation) and resetting; it prints propagations
// per second, work per propagation, the largest drift against a rebuild and
// the objective scale searches per propagation. And root probing: both sides
// of every binary, with probes per second, the fixings (a side found
// infeasible) and implied changes found, and the restore work as a share of
// the forward work; beside them, for information, the columns CBC's
// preprocessing fixes (the "Cgl0003I ... fixed" lines of cbc FILE -maxNodes 0
// -solve, Debian coinor-cbc; not in --small).
//
// Last, the driver mode on p0033, p0201, p0282, p0548, lseu and mod008: a
// seeded dive of 10,000 DoDomainPropagation calls, each after fixing a random
// unfixed integer column at a random bound (the fixing taken back after a
// conflict, back to the root bounds every 50 fixings), with calls per second,
// bound changes per second (counters 4, 6, 8 and 12), work units per
// microsecond, heap allocations per call after warm-up and Probe calls per
// second over all binaries, medians of five runs of the same dive; beside
// them CBC's nodes per second on the same
// file (cbc FILE -cuts off -heuristics off -preprocess off -strong 0 -sec 10
// -solve; not in --small).
//
// --small runs a few small models with few rounds, in about a second;
// --driver runs the driver mode alone (on the models named), with a digest of
// every call's outcome to compare builds by; --no-cbc leaves CBC out.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "MiplibProblem.h"

// Every operator new of the process is counted.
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
using namespace mipsolver::test;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The memory manager's chunks and large blocks, counted.
void* countedAllocate(std::size_t bytes) {
    gHeapCalls.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(bytes);
}
void countedRelease(void* block) { std::free(block); }
const SystemHeap kCountedHeap{&countedAllocate, &countedRelease};

int64_t allocations() { return gNewCalls.load() + gHeapCalls.load(); }

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return load;
}

struct Sizes {
    int32_t rounds;          // rounds of the incremental loop
    int32_t rebuildChanges;  // changes of the rebuild loop, at most
    int64_t driftChanges;    // changes before the drift is measured
};

struct Figures {
    std::string name;
    int32_t rows = 0, cols = 0, binaries = 0, fixes = 0;
    int64_t nonzeros = 0;
    double changesPerSecond = 0, nsPerChange = 0, nsPerWork = 0;
    double rebuildNsPerChange = 0, ratio = 0;
    double drift = 0;
    int64_t mismatches = 0;
    int64_t driftChanges = 0;
    double allocationsPerChange = 0;
};

// The columns to fix in one round: k distinct binaries, with their values.
void drawFixings(std::mt19937& rng, std::vector<int32_t>& binaries, int32_t k, std::vector<double>& values) {
    for (int32_t t = 0; t < k; ++t) {
        const int32_t s = t + static_cast<int32_t>(rng() % (binaries.size() - t));
        std::swap(binaries[t], binaries[s]);
        values[t] = static_cast<double>(rng() % 2);
    }
}

Figures run(const std::string& name, const Problem& p, const Sizes& sizes) {
    Figures f;
    f.name = name;
    f.rows = p.m;
    f.cols = p.n;
    f.nonzeros = static_cast<int64_t>(p.entries.size());
    DomainPropWorld w(p, kCountedHeap);
    DomainProp& d = *w.dp;
    std::vector<int32_t> binaries;
    for (int32_t j = 0; j < p.n; ++j)
        if (p.colType[j] == VnlVarTypeBin && p.colKey[j] != VnlBndFx) binaries.push_back(j);
    f.binaries = static_cast<int32_t>(binaries.size());
    const int32_t k = std::max<int32_t>(1, static_cast<int32_t>(std::lround(0.1 * binaries.size())));
    f.fixes = k;
    if (binaries.empty()) return f;
    std::vector<double> values(k);
    std::mt19937 rng(12345);

    // Incremental: k fixings, then the reset puts the k columns back.
    const auto round = [&] {
        drawFixings(rng, binaries, k, values);
        for (int32_t t = 0; t < k; ++t) {
            const int32_t j = binaries[t];
            d.ChangeBound(p.m + j, p.colKey[j], p.colLo[j], p.colUp[j], VnlBndFx, values[t], values[t], true, true);
        }
        d.ResetToSource(true);
        DomainPropTestAccess::StartPropagationCall(d);
    };
    round();  // warm-up
    int64_t changes = 2LL * k;
    const int64_t allocationsBefore = allocations();
    const int64_t workBefore = d.GetWork();
    const Clock::time_point start = Clock::now();
    for (int32_t r = 1; r < sizes.rounds; ++r) round();
    const double elapsed = seconds(start);
    const int64_t timed = 2LL * k * (sizes.rounds - 1);
    changes += timed;
    f.allocationsPerChange = timed > 0 ? static_cast<double>(allocations() - allocationsBefore) / timed : 0.0;
    f.nsPerChange = timed > 0 ? 1e9 * elapsed / timed : 0.0;
    f.changesPerSecond = elapsed > 0 ? timed / elapsed : 0.0;
    const int64_t work = d.GetWork() - workBefore;
    f.nsPerWork = work > 0 ? 1e9 * elapsed / work : 0.0;

    // The drift after many changes.
    while (changes < sizes.driftChanges) {
        round();
        changes += 2LL * k;
    }
    const DomainPropDrift drift = d.MeasureDrift();
    f.drift = drift.largestSumDrift;
    f.mismatches = drift.mismatches;
    f.driftChanges = changes;

    // The same changes, each followed by both rebuilds; each fixing is undone
    // by a ChangeBound of its own, as the reset does.
    const int32_t rebuildRounds = std::max<int32_t>(1, sizes.rebuildChanges / (2 * k));
    const Clock::time_point rebuildStart = Clock::now();
    for (int32_t r = 0; r < rebuildRounds; ++r) {
        drawFixings(rng, binaries, k, values);
        for (int32_t t = 0; t < k; ++t) {
            const int32_t j = binaries[t];
            d.ChangeBound(p.m + j, p.colKey[j], p.colLo[j], p.colUp[j], VnlBndFx, values[t], values[t], true, true);
            d.RebuildActivities();
            d.RebuildDualBounds();
        }
        for (int32_t t = 0; t < k; ++t) {
            const int32_t j = binaries[t];
            d.ChangeBound(p.m + j, VnlBndFx, values[t], values[t], p.colKey[j], p.colLo[j], p.colUp[j], false, true);
            d.RebuildActivities();
            d.RebuildDualBounds();
        }
        DomainPropTestAccess::StartPropagationCall(d);
    }
    f.rebuildNsPerChange = 1e9 * seconds(rebuildStart) / (2.0 * k * rebuildRounds);
    f.ratio = f.nsPerChange > 0 ? f.rebuildNsPerChange / f.nsPerChange : 0.0;
    return f;
}


// ---- Propagation and probing ----------------------------------------------------

struct StepFigures {
    int32_t rounds = 0;
    double propagationsPerSecond = 0, workPerPropagation = 0, infeasibleShare = 0;
    double drift = 0;
    int64_t mismatches = 0;
    double searchesPerPropagation = 0;
    int64_t probes = 0;
    double probesPerSecond = 0;
    int64_t fixings = 0, implied = 0;
    double restoreShare = 0;
    int64_t cbcFixed = -1;
};

StepFigures runSteps(const Problem& p, int32_t rounds, int32_t probeLimit) {
    StepFigures f;
    DomainPropWorld w(p);
    DomainProp& d = *w.dp;
    std::vector<int32_t> binaries;
    for (int32_t j = 0; j < p.n; ++j)
        if (p.colType[j] == VnlVarTypeBin && p.colKey[j] != VnlBndFx) binaries.push_back(j);
    if (binaries.empty()) return f;
    const int32_t k = std::max<int32_t>(1, static_cast<int32_t>(std::lround(0.1 * binaries.size())));
    std::vector<double> values(k);
    std::mt19937 rng(777);
    int64_t infeasible = 0, work = 0;
    double elapsed = 0.0;
    for (int32_t r = 0; r < rounds; ++r) {
        drawFixings(rng, binaries, k, values);
        for (int32_t t = 0; t < k; ++t) {
            const int32_t j = binaries[t];
            d.ChangeBound(p.m + j, p.colKey[j], p.colLo[j], p.colUp[j], VnlBndFx, values[t], values[t], true, true);
        }
        const Clock::time_point start = Clock::now();
        int32_t changes = 0, newFinite = 0, fixings = 0, integerFixings = 0;
        const int32_t result = d.DoDomainPropagation(&changes, &newFinite, &fixings, &integerFixings);
        elapsed += seconds(start);
        work += d.GetWork();  // each call counts from 0
        infeasible += result != PropUnchanged && result != PropChanged;
        if (r % 50 == 49 || r == rounds - 1) {
            const DomainPropDrift drift = d.MeasureDrift();
            f.drift = std::max(f.drift, drift.largestSumDrift);
            f.mismatches += drift.mismatches;
        }
        // Back to the root: the call's changes, then the round's fixings,
        // which the owner made before the call.
        d.ResetToSource(true);
        for (int32_t t = 0; t < k; ++t) {
            const int32_t j = binaries[t];
            const RowColData& C = *d.GetColumnData();
            if (C.GetBoundKeys()[j] != p.colKey[j] || C.GetLowerBounds()[j] != p.colLo[j] ||
                C.GetUpperBounds()[j] != p.colUp[j])
                d.SetBound(p.m + j, p.colKey[j], p.colLo[j], p.colUp[j], false, true);
        }
    }
    f.rounds = rounds;
    f.propagationsPerSecond = elapsed > 0 ? rounds / elapsed : 0.0;
    f.workPerPropagation = static_cast<double>(work) / rounds;
    f.infeasibleShare = static_cast<double>(infeasible) / rounds;
    f.searchesPerPropagation = static_cast<double>(d.GetObjectiveScaleSearches()) / rounds;
    DomainPropTestAccess::StartPropagationCall(d);

    // Root probing: both sides of every binary (up to the limit).
    SparseVector<char> keys(w.env, p.n, PoolColumns, true);
    SparseVector<double> lowers(w.env, p.n, PoolColumns, true);
    SparseVector<double> uppers(w.env, p.n, PoolColumns, true);
    const int64_t forwardBefore = d.GetProbeForwardWork(), restoreBefore = d.GetProbeRestoreWork();
    const Clock::time_point start = Clock::now();
    const int32_t count = std::min<int32_t>(probeLimit, static_cast<int32_t>(binaries.size()));
    for (int32_t t = 0; t < count; ++t) {
        const int32_t j = binaries[t];
        for (const bool up : {true, false}) {
            keys.Clear();
            lowers.Clear();
            uppers.Clear();
            uint8_t cut = 0;
            const bool ok = up ? d.ProbeUpperBound(p.m + j, 0, 0, 3, 30, 100000, &keys, &lowers, &uppers, &cut)
                               : d.ProbeLowerBound(p.m + j, 1, 0, 3, 30, 100000, &keys, &lowers, &uppers, &cut);
            ++f.probes;
            f.fixings += ok && !cut ? 0 : 1;
            f.implied += keys.Nnz();
        }
    }
    const double probeSeconds = seconds(start);
    f.probesPerSecond = probeSeconds > 0 ? f.probes / probeSeconds : 0.0;
    const int64_t forward = d.GetProbeForwardWork() - forwardBefore;
    f.restoreShare = forward > 0 ? static_cast<double>(d.GetProbeRestoreWork() - restoreBefore) / forward : 0.0;
    return f;
}

// The columns CBC's preprocessing fixes: the sum of the "Cgl0003I N fixed"
// lines; -1 when cbc cannot be run.
int64_t cbcFixed(const std::string& name) {
    const std::string command =
        "timeout 300 cbc " + MiplibFolder() + "/" + name + ".mps.gz -maxNodes 0 -solve 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[4096];
    int64_t fixed = 0;
    bool ran = false;
    while (std::fgets(line, sizeof line, pipe)) {
        ran = true;
        long long n = 0;
        if (std::sscanf(line, "Cgl0003I %lld fixed", &n) == 1) fixed += n;
    }
    pclose(pipe);
    return ran ? fixed : -1;
}

// ---- Driver mode ------------------------------------------------------------------

struct DiveFigures {
    double callsPerSecond = 0, changesPerSecond = 0, workPerMicrosecond = 0, allocationsPerCall = 0;
    double probesPerSecond = 0, cbcNodesPerSecond = -1;
    int64_t conflicts = 0;
    // A digest of every call's status and counts, the counters after the dive
    // and every probe's outcome: equal digests, equal behaviour.
    uint64_t digest = 1469598103934665603ull;
};

void mix(uint64_t& digest, uint64_t value) {
    for (int32_t b = 0; b < 8; ++b) {
        digest ^= (value >> (8 * b)) & 0xff;
        digest *= 1099511628211ull;
    }
}

void mix(uint64_t& digest, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    mix(digest, bits);
}

DiveFigures runDive(const Problem& p, int32_t calls) {
    DiveFigures f;
    DomainPropWorld w(p, kCountedHeap);
    DomainProp& d = *w.dp;
    std::vector<int32_t> integers, binaries;
    for (int32_t j = 0; j < p.n; ++j) {
        if (p.colType[j] != VnlVarTypeCont && p.colKey[j] != VnlBndFx) integers.push_back(j);
        if (p.colType[j] == VnlVarTypeBin && p.colKey[j] != VnlBndFx) binaries.push_back(j);
    }
    if (integers.empty()) return f;
    std::vector<int32_t> rowIdx(p.m + 1), colIdx(p.n + 1);
    std::vector<uint8_t> rowTypes(p.m + 1), rowKeys(p.m + 1), colTypes(p.n + 1), colKeys(p.n + 1);
    std::vector<double> rowLo(p.m + 1), rowUp(p.m + 1), colLo(p.n + 1), colUp(p.n + 1);
    std::mt19937 rng(4242);
    // The hand-over: the owner takes the working values of what changed.
    const auto handOver = [&] {
        const int32_t nr = d.GetPropagatedRows(rowIdx.data(), rowTypes.data(), rowKeys.data(), rowLo.data(),
                                               rowUp.data());
        for (int32_t k = 0; k < nr; ++k) {
            w.rows.SetBoundKey(rowIdx[k], rowKeys[k]);
            w.rows.SetLowerBound(rowIdx[k], rowLo[k]);
            w.rows.SetUpperBound(rowIdx[k], rowUp[k]);
            w.rows.SetType(rowIdx[k], rowTypes[k]);
        }
        const int32_t nc = d.GetPropagatedColumns(colIdx.data(), colTypes.data(), colKeys.data(), colLo.data(),
                                                  colUp.data());
        for (int32_t k = 0; k < nc; ++k) {
            w.cols.SetBoundKey(colIdx[k], colKeys[k]);
            w.cols.SetLowerBound(colIdx[k], colLo[k]);
            w.cols.SetUpperBound(colIdx[k], colUp[k]);
            w.cols.SetType(colIdx[k], colTypes[k]);
        }
    };
    // Back to the root: every row and column whose bounds differ.
    const auto toRoot = [&] {
        for (int32_t i = 0; i < p.m; ++i)
            if (w.rows.GetBoundKeys()[i] != p.rowKey[i] || w.rows.GetLowerBounds()[i] != p.rowLo[i] ||
                w.rows.GetUpperBounds()[i] != p.rowUp[i]) {
                d.SetBound(i, p.rowKey[i], p.rowLo[i], p.rowUp[i], true, true);
                w.rows.SetBoundKey(i, p.rowKey[i]);
                w.rows.SetLowerBound(i, p.rowLo[i]);
                w.rows.SetUpperBound(i, p.rowUp[i]);
            }
        for (int32_t j = 0; j < p.n; ++j) {
            if (w.cols.GetTypes()[j] != p.colType[j]) {
                d.SetType(p.m + j, p.colType[j], true);
                w.cols.SetType(j, p.colType[j]);
            }
            if (w.cols.GetBoundKeys()[j] != p.colKey[j] || w.cols.GetLowerBounds()[j] != p.colLo[j] ||
                w.cols.GetUpperBounds()[j] != p.colUp[j]) {
                d.SetBound(p.m + j, p.colKey[j], p.colLo[j], p.colUp[j], true, true);
                w.cols.SetBoundKey(j, p.colKey[j]);
                w.cols.SetLowerBound(j, p.colLo[j]);
                w.cols.SetUpperBound(j, p.colUp[j]);
            }
        }
    };
    const int64_t c4 = d.GetCounter(4), c6 = d.GetCounter(6), c8 = d.GetCounter(8), c12 = d.GetCounter(12);
    int64_t allocationsBefore = 0, work = 0;
    double elapsed = 0.0;
    const int32_t warmUp = std::min(200, calls / 10);
    for (int32_t call = 0, fixings = 0; call < calls; ++call) {
        if (call == warmUp) allocationsBefore = allocations();
        if (fixings == 50) {
            toRoot();
            fixings = 0;
        }
        // A random unfixed integer column at a random finite bound.
        int32_t j = -1;
        for (int32_t tries = 0; tries < 20 && j < 0; ++tries) {
            const int32_t c = integers[rng() % integers.size()];
            if (w.cols.GetBoundKeys()[c] != VnlBndFx) j = c;
        }
        if (j < 0) {
            toRoot();
            fixings = 0;
            continue;
        }
        const uint8_t k = w.cols.GetBoundKeys()[j];
        const double lo = w.cols.GetLowerBounds()[j], up = w.cols.GetUpperBounds()[j];
        double v = HasLowerBound(k) ? lo : (HasUpperBound(k) ? up : 0.0);
        if (HasUpperBound(k) && rng() % 2) v = up;
        const Clock::time_point start = Clock::now();
        d.ChangeBound(p.m + j, k, lo, up, VnlBndFx, v, v, true, true);
        w.cols.SetBoundKey(j, VnlBndFx);
        w.cols.SetLowerBound(j, v);
        w.cols.SetUpperBound(j, v);
        int32_t a = 0, b = 0, c = 0, e = 0;
        const int32_t status = d.DoDomainPropagation(&a, &b, &c, &e);
        work += d.GetWork();
        if (status == PropChanged) handOver();
        mix(f.digest, static_cast<uint64_t>(status) << 48 ^ static_cast<uint64_t>(a) << 32 ^
                          static_cast<uint64_t>(b) << 16 ^ static_cast<uint64_t>(c) ^
                          static_cast<uint64_t>(e) << 24);
        mix(f.digest, static_cast<uint64_t>(d.GetWork()));
        if (status == PropCutoff || status == PropInfeasible || status == PropDualInfeasible) {
            ++f.conflicts;
            // The fixing goes back.
            d.ChangeBound(p.m + j, VnlBndFx, v, v, k, lo, up, true, true);
            w.cols.SetBoundKey(j, k);
            w.cols.SetLowerBound(j, lo);
            w.cols.SetUpperBound(j, up);
        }
        elapsed += seconds(start);
        ++fixings;
    }
    const int32_t timed = calls - warmUp;
    f.allocationsPerCall = timed > 0 ? static_cast<double>(allocations() - allocationsBefore) / timed : 0.0;
    f.callsPerSecond = elapsed > 0 ? calls / elapsed : 0.0;
    for (int32_t k = 0; k < DomainProp::kNumCounters; ++k) mix(f.digest, static_cast<uint64_t>(d.GetCounter(k)));
    for (int32_t j = 0; j < p.n; ++j) {
        mix(f.digest, w.cols.GetLowerBounds()[j]);
        mix(f.digest, w.cols.GetUpperBounds()[j]);
    }
    const int64_t changes =
        d.GetCounter(4) - c4 + d.GetCounter(6) - c6 + d.GetCounter(8) - c8 + d.GetCounter(12) - c12;
    f.changesPerSecond = elapsed > 0 ? changes / elapsed : 0.0;
    f.workPerMicrosecond = elapsed > 0 ? work / (elapsed * 1e6) : 0.0;
    // Probe both sides of every binary from the root.
    toRoot();
    int32_t a = 0, b = 0, c = 0, e = 0;
    d.DoDomainPropagation(&a, &b, &c, &e);
    d.ResetToSource(true);
    DomainPropProbeSide down, up;
    const Clock::time_point start = Clock::now();
    int64_t probes = 0;
    for (int32_t j : binaries) {
        const uint8_t k = d.GetColumnData()->GetBoundKeys()[j];
        if (k == VnlBndFx) continue;
        d.Probe(&w.rows, &w.cols, p.m + j, 0.0, 1.0, &down, &up, 1, 5, 0);
        mix(f.digest, static_cast<uint64_t>(down.status) << 32 ^ static_cast<uint64_t>(up.status) << 16 ^
                          static_cast<uint64_t>(down.changes) ^ static_cast<uint64_t>(up.changes) << 40);
        ++probes;
    }
    const double probeSeconds = seconds(start);
    f.probesPerSecond = probeSeconds > 0 ? probes / probeSeconds : 0.0;
    return f;
}

// CBC's nodes per second without cuts, heuristics, preprocessing or strong
// branching, from its closing line; -1 when it cannot be run.
double cbcNodesPerSecond(const std::string& name) {
    const std::string command = "timeout 120 cbc " + MiplibFolder() + "/" + name +
                                ".mps.gz -cuts off -heuristics off -preprocess off -strong 0 -sec 10 -solve 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[4096];
    double nodes = -1, secondsTaken = -1;
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        const size_t took = text.find(" took ");
        if (text.rfind("Cbc0001I", 0) != 0 && text.rfind("Cbc0005I", 0) != 0) continue;
        if (took == std::string::npos) continue;
        long long iterations = 0, count = 0;
        double t = 0;
        if (std::sscanf(text.c_str() + took, " took %lld iterations and %lld nodes (%lf seconds)", &iterations,
                        &count, &t) == 3) {
            nodes = static_cast<double>(count);
            secondsTaken = t;
        }
    }
    pclose(pipe);
    return nodes >= 0 && secondsTaken > 0 ? nodes / secondsTaken : -1;
}

// The driver mode over the models (its six when none); 0 when every model was
// read.
constexpr int32_t kDiveRuns = 5;

int runDriverMode(bool small, bool withCbc, const std::vector<std::string>& models) {
    int result = 0;
    const int32_t diveCalls = small ? 1000 : 10000;
    std::vector<std::string> diveModels{"p0033", "p0201", "p0282", "p0548", "lseu", "mod008"};
    if (small) diveModels = {"p0033", "lseu"};
    if (!models.empty()) diveModels = models;
    std::printf("\nDriver: a dive of %d DoDomainPropagation calls, each after fixing an integer column at a bound;\n"
                "Probe over all binaries; medians of %d runs; CBC's nodes per second beside (no cuts, heuristics,\n"
                "preprocessing or strong branching).\n\n",
                diveCalls, kDiveRuns);
    std::printf("%-9s %10s %12s %10s %9s %9s %10s %10s %8s %18s\n", "model", "calls/s", "changes/s", "work/us",
                "alloc/c", "conflicts", "probes/s", "cbc nod/s", "ratio", "digest");
    double worstDiveAllocations = 0.0, worstDiveRatio = 1e300;
    for (const std::string& name : diveModels) {
        Problem p;
        if (!ReadMiplib(name, p)) {
            std::printf("%-9s not readable\n", name.c_str());
            result = 1;
            continue;
        }
        // The same seeded dive five times on a fresh object (the timings of a
        // loaded machine scatter): the median of the rates, one digest.
        std::vector<DiveFigures> runs;
        for (int32_t r = 0; r < kDiveRuns; ++r) runs.push_back(runDive(p, diveCalls));
        DiveFigures f = runs[0];
        const auto median = [&](double DiveFigures::*field) {
            std::vector<double> values;
            for (const DiveFigures& run : runs) values.push_back(run.*field);
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        f.callsPerSecond = median(&DiveFigures::callsPerSecond);
        f.changesPerSecond = median(&DiveFigures::changesPerSecond);
        f.workPerMicrosecond = median(&DiveFigures::workPerMicrosecond);
        f.probesPerSecond = median(&DiveFigures::probesPerSecond);
        for (const DiveFigures& run : runs) {
            f.allocationsPerCall = std::max(f.allocationsPerCall, run.allocationsPerCall);
            if (run.digest != f.digest) {
                std::printf("%-9s the digest differs between runs of one dive\n", name.c_str());
                result = 1;
            }
        }
        if (withCbc) f.cbcNodesPerSecond = cbcNodesPerSecond(name);
        const double ratio = f.cbcNodesPerSecond > 0 ? f.callsPerSecond / f.cbcNodesPerSecond : 0.0;
        std::printf("%-9s %10.0f %12.0f %10.1f %9.3f %9lld %10.0f %10.0f %8.1f %18llx\n", name.c_str(),
                    f.callsPerSecond, f.changesPerSecond, f.workPerMicrosecond, f.allocationsPerCall,
                    static_cast<long long>(f.conflicts), f.probesPerSecond, f.cbcNodesPerSecond, ratio,
                    static_cast<unsigned long long>(f.digest));
        worstDiveAllocations = std::max(worstDiveAllocations, f.allocationsPerCall);
        if (f.cbcNodesPerSecond > 0) worstDiveRatio = std::min(worstDiveRatio, ratio);
    }
    std::printf("\nLargest allocations per call: %.3f (target 0); smallest calls/s over CBC's nodes/s: ",
                worstDiveAllocations);
    if (worstDiveRatio < 1e300)
        std::printf("%.1f (target >= 5)\n", worstDiveRatio);
    else
        std::printf("not measured\n");
    std::printf("Load average at end: %.1f\n", loadAverage());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    // --driver runs the driver mode alone (on the models named, else its six),
    // --no-cbc leaves CBC out.
    bool driverOnly = false, withCbc = !small;
    std::vector<std::string> names;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--driver")
            driverOnly = true;
        else if (arg == "--no-cbc")
            withCbc = false;
        else
            names.push_back(arg);
    }
    if (driverOnly) return runDriverMode(small, withCbc, names);
    const Sizes sizes = small ? Sizes{200, 2000, 100000} : Sizes{1000, 5000, 1000000};
    if (names.empty()) names = small ? std::vector<std::string>{"p0033", "lseu", "mod008", "p0201"} : MiplibModels();
    if (MiplibFolder().empty()) {
        std::printf("DomainPropBench: no MIPLIB 3 folder found\n");
        return 1;
    }
#ifndef NDEBUG
    std::printf("Built with assertions on: the figures are not representative.\n");
#endif
    std::printf("DomainPropBench%s: per model, rounds of fixing 10%% of the binaries one ChangeBound at a time, then\n"
                "ResetToSource (%d rounds); the same with RebuildActivities + RebuildDualBounds after every change.\n"
                "Load average at start: %.1f\n\n",
                small ? " --small" : "", sizes.rounds, loadAverage());
    std::printf("%-9s %6s %6s %7s %5s %5s %12s %9s %8s %12s %8s %9s %10s %8s\n", "model", "rows", "cols", "nnz",
                "bins", "fix", "changes/s", "ns/chg", "ns/work", "rebuild ns", "ratio", "drift", "changes", "alloc/c");
    std::vector<Figures> all;
    bool failed = false;
    for (const std::string& name : names) {
        Problem p;
        if (!ReadMiplib(name, p)) {
            std::printf("%-9s not readable\n", name.c_str());
            failed = true;
            continue;
        }
        const Figures f = run(name, p, sizes);
        all.push_back(f);
        if (f.binaries == 0) {
            std::printf("%-9s %6d %6d %7lld %5d   (no binaries)\n", f.name.c_str(), f.rows, f.cols,
                        static_cast<long long>(f.nonzeros), f.binaries);
            continue;
        }
        std::printf("%-9s %6d %6d %7lld %5d %5d %12.0f %9.1f %8.2f %12.1f %8.1f %9.1e %10lld %8.3f%s\n",
                    f.name.c_str(), f.rows, f.cols, static_cast<long long>(f.nonzeros), f.binaries, f.fixes,
                    f.changesPerSecond, f.nsPerChange, f.nsPerWork, f.rebuildNsPerChange, f.ratio, f.drift,
                    static_cast<long long>(f.driftChanges), f.allocationsPerChange,
                    f.mismatches > 0 ? "  COUNT MISMATCH" : "");
        failed = failed || f.mismatches > 0;
    }
    // The targets: 20 times cheaper than a rebuild on every model of 1,000
    // nonzeros or more, drift within 1e-9, no allocation per change.
    double worstRatio = 1e300, worstDrift = 0.0, worstAllocations = 0.0;
    std::string worstRatioModel;
    for (const Figures& f : all) {
        if (f.binaries == 0) continue;
        if (f.nonzeros >= 1000 && f.ratio < worstRatio) {
            worstRatio = f.ratio;
            worstRatioModel = f.name;
        }
        worstDrift = std::max(worstDrift, f.drift);
        worstAllocations = std::max(worstAllocations, f.allocationsPerChange);
    }
    std::printf("\nSmallest ratio (rebuild / incremental) over models of 1,000 nonzeros or more: ");
    if (worstRatioModel.empty())
        std::printf("none\n");
    else
        std::printf("%.1f (%s; target >= 20)\n", worstRatio, worstRatioModel.c_str());
    std::printf("Largest drift: %.2e (target <= 1e-9); largest allocations per change: %.4f (target 0)\n", worstDrift,
                worstAllocations);

    // The propagation steps and root probing.
    const int32_t rounds = small ? 50 : 1000;
    const int32_t probeLimit = small ? 200 : 1000000;
    std::printf("\nPropagation to a fixpoint (%d rounds of fixing 10%% of the binaries, propagating, resetting) and\n"
                "root probing of both sides of every binary%s; CBC's preprocessing fixings beside, for information.\n\n",
                rounds, small ? " (at most 200)" : "");
    std::printf("%-9s %10s %10s %7s %9s %8s %10s %10s %7s %8s %8s %6s\n", "model", "props/s", "work/prop", "infeas",
                "drift", "search/p", "probes", "probes/s", "fixed", "implied", "restore", "cbc");
    double worstRestore = 0.0, worstStepDrift = 0.0, worstSearches = 0.0;
    for (const std::string& name : names) {
        Problem p;
        if (!ReadMiplib(name, p)) continue;
        StepFigures f = runSteps(p, rounds, probeLimit);
        if (f.rounds == 0) {
            std::printf("%-9s   (no binaries)\n", name.c_str());
            continue;
        }
        if (!small) f.cbcFixed = cbcFixed(name);
        std::printf("%-9s %10.0f %10.0f %7.2f %9.1e %8.3f %10lld %10.0f %7lld %8lld %8.3f %6lld%s\n", name.c_str(),
                    f.propagationsPerSecond, f.workPerPropagation, f.infeasibleShare, f.drift,
                    f.searchesPerPropagation, static_cast<long long>(f.probes), f.probesPerSecond,
                    static_cast<long long>(f.fixings), static_cast<long long>(f.implied), f.restoreShare,
                    static_cast<long long>(f.cbcFixed), f.mismatches > 0 ? "  COUNT MISMATCH" : "");
        failed = failed || f.mismatches > 0;
        worstRestore = std::max(worstRestore, f.restoreShare);
        worstStepDrift = std::max(worstStepDrift, f.drift);
        worstSearches = std::max(worstSearches, f.searchesPerPropagation);
    }
    std::printf("\nLargest restore work / forward work: %.3f (target <= 0.5); largest drift: %.2e (target: none);\n"
                "largest objective scale searches per propagation: %.3f (target <= 1)\n",
                worstRestore, worstStepDrift, worstSearches);

    if (runDriverMode(small, withCbc, {}) != 0) failed = true;
    return failed ? 1 : 0;
}
