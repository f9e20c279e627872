// The cover and clique graphs on the set-packing and cardinality rows of
// MIPLIB 3 models (shared/data/miplib3, read with GLPK's library) and on
// seeded random instances of 10^3 to 10^5 covers over 10^4 binaries. A row
// whose entries are all binary with one coefficient magnitude w gives, on each
// finite side, the cover "at most floor(bound / w + complemented) literals are
// 1" (positive literal for a positive coefficient); capacity 1 goes to the
// clique graph, larger capacities to the cover graph. The random instances
// draw 2 to 12 literals per cover (one in eight complemented), capacities 1 to
// 3, and repeat or shrink one cover in twenty so that duplicates and
// dominated covers occur. Per instance it prints:
//   covers offered, covers and cliques stored, AddCover calls per second and
//   the share refused as duplicate or dominated;
//   fix + unfix pairs per second in a seeded dive (depth 40, both graphs) and
//   the covers visited per pair;
//   GetImpliedBound and FindSharedCovers calls per second;
//   beside them the time of one recount of every cover's fixed counts from
//   scratch at a dive's depth, and the ratio of a fix + unfix pair to that
//   recount (target: 1/20 or less on instances of 10^4 covers or more);
//   heap allocations during the measured dives: operator new calls and
//   system-heap calls of the memory manager (target: none but key-set nodes,
//   which come from the memory manager's size classes).
// Usage: CoverGraphBench [--small] [instance ...]; --small runs two random
// instances and two models briefly. Built with assertions on (./test.sh's
// build) it says so first: the graphs then recheck themselves and its times
// are not the graphs'; ./run.sh builds it optimised in build/release/bench.
#include <glpk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "memmanager/MemPools.h"
#include "memmanager/SystemHeap.h"
#include "mip/logics/CliqueGraph.h"
#include "mip/logics/CoverGraph.h"
#include "model/Env.h"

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

struct Literal {
    int32_t v;
    int32_t sign;  // 1 positive, 0 complemented
};

struct Offer {
    std::vector<Literal> lits;
    int32_t capacity;
    int32_t row;
};

struct Instance {
    std::string name;
    int32_t rows = 0;
    int32_t columns = 0;
    std::vector<int32_t> binaries;  // the variables that are binary
    std::vector<Offer> offers;
};

std::string miplibFolder() {
    for (const char* folder : {"../shared/data/miplib3", "/work/shared/data/miplib3"})
        if (std::filesystem::is_directory(folder)) return folder;
    return {};
}

// The set-packing and cardinality rows of a model as covers.
bool loadModel(const std::string& name, Instance& out) {
    const std::string path = miplibFolder() + "/" + name + ".mps.gz";
    glp_term_out(GLP_OFF);
    glp_prob* problem = glp_create_prob();
    if (glp_read_mps(problem, GLP_MPS_FILE, nullptr, path.c_str()) != 0 &&
        (glp_erase_prob(problem), glp_read_mps(problem, GLP_MPS_DECK, nullptr, path.c_str()) != 0)) {
        glp_delete_prob(problem);
        return false;
    }
    const int m = glp_get_num_rows(problem);
    const int n = glp_get_num_cols(problem);
    out.name = name;
    out.rows = m;
    out.columns = n;
    std::vector<char> binary(static_cast<size_t>(n) + 1, 0);
    for (int j = 1; j <= n; ++j) {
        binary[j] = glp_get_col_kind(problem, j) == GLP_BV;
        if (binary[j]) out.binaries.push_back(m + j - 1);
    }
    std::vector<int> index(static_cast<size_t>(n) + 1);
    std::vector<double> value(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= m; ++i) {
        const int type = glp_get_row_type(problem, i);
        const int len = glp_get_mat_row(problem, i, index.data(), value.data());
        if (len < 2 || type == GLP_FR) continue;
        const double w = std::fabs(value[1]);
        bool usable = w > 0;
        int negatives = 0;
        for (int k = 1; k <= len && usable; ++k) {
            usable = binary[index[k]] && std::fabs(std::fabs(value[k]) - w) <= 1e-9 * w;
            negatives += value[k] < 0 ? 1 : 0;
        }
        if (!usable) continue;
        const auto offer = [&](bool upperSide, double bound) {
            Offer o;
            o.row = i - 1;
            // Upper side: positive literal for a positive coefficient; the
            // lower side is the row times -1.
            const int complemented = upperSide ? negatives : len - negatives;
            o.capacity = static_cast<int32_t>(std::floor((upperSide ? bound : -bound) / w + complemented + 1e-9));
            for (int k = 1; k <= len; ++k)
                o.lits.push_back({m + index[k] - 1, (value[k] > 0) == upperSide ? 1 : 0});
            if (o.capacity >= 0 && o.capacity < len) out.offers.push_back(std::move(o));
        };
        if (type == GLP_UP || type == GLP_DB || type == GLP_FX) offer(true, glp_get_row_ub(problem, i));
        if (type == GLP_LO || type == GLP_DB || type == GLP_FX) offer(false, glp_get_row_lb(problem, i));
    }
    glp_delete_prob(problem);
    return true;
}

Instance randomInstance(int32_t covers, uint32_t seed) {
    constexpr int32_t kBinaries = 10000;
    Instance out;
    out.name = "random " + std::to_string(covers);
    out.rows = 0;
    out.columns = kBinaries;
    for (int32_t v = 0; v < kBinaries; ++v) out.binaries.push_back(v);
    std::mt19937 random(seed);
    for (int32_t k = 0; k < covers; ++k) {
        if (k > 0 && random() % 20 == 0) {
            // A repeat (same or larger capacity) or a subset of an earlier cover.
            Offer o = out.offers[random() % out.offers.size()];
            if (random() % 2 == 0) {
                o.capacity += static_cast<int32_t>(random() % 2);
            } else if (o.lits.size() > 2) {
                o.lits.erase(o.lits.begin() + static_cast<std::ptrdiff_t>(random() % o.lits.size()));
            }
            out.offers.push_back(std::move(o));
            continue;
        }
        Offer o;
        o.row = -1;
        const int32_t size = 2 + static_cast<int32_t>(random() % 11);
        o.capacity = 1 + static_cast<int32_t>(random() % 3);
        if (o.capacity >= size) o.capacity = 1;
        // Distinct variables, drawn near each other half of the time so that
        // lists and shared literals grow as in real rows.
        const int32_t base = static_cast<int32_t>(random() % kBinaries);
        while (static_cast<int32_t>(o.lits.size()) < size) {
            const int32_t v = random() % 2 == 0 ? (base + static_cast<int32_t>(random() % 200)) % kBinaries
                                                : static_cast<int32_t>(random() % kBinaries);
            bool seen = false;
            for (const Literal& l : o.lits) seen = seen || l.v == v;
            if (!seen) o.lits.push_back({v, random() % 8 == 0 ? 0 : 1});
        }
        out.offers.push_back(std::move(o));
    }
    return out;
}

// Runs the body repeatedly until at least the given time has passed; returns
// seconds per run.
template <class Body>
double timePerRun(double atLeast, Body&& body, int64_t* runs = nullptr) {
    int64_t count = 0;
    const Clock::time_point start = Clock::now();
    double elapsed;
    do {
        body();
        ++count;
        elapsed = seconds(start);
    } while (elapsed < atLeast);
    if (runs) *runs = count;
    return elapsed / static_cast<double>(count);
}

struct Figures {
    int64_t offered = 0, covers = 0, cliques = 0;
    double addRate = 0;
    double duplicateShare = 0, dominatedShare = 0;
    double pairRate = 0, visitsPerPair = 0;
    double recountSeconds = 0;
    double impliedRate = 0, sharedRate = 0;
    int64_t newCalls = 0, heapCalls = 0;
};

void fillCover(Cover& c, const Offer& o, std::vector<int32_t>& indices, std::vector<int32_t>& signs) {
    indices.clear();
    signs.clear();
    for (const Literal& l : o.lits) {
        indices.push_back(l.v);
        signs.push_back(l.sign);
    }
    c.Clear();
    c.SetMembers(static_cast<int32_t>(indices.size()), indices.data(), signs.data(), o.capacity, o.row);
}

Figures measure(const Instance& inst, bool small) {
    const double atLeast = small ? 0.02 : 0.3;
    const int32_t variables = inst.rows + inst.columns;
    RootEnv root;
    Env env(&root, kCountedHeap);
    env.SetConsoleOutput(false);
    env.GetMemory()->Resize(static_cast<uint64_t>(inst.rows), static_cast<uint64_t>(inst.columns),
                            static_cast<uint64_t>(variables));
    Figures f;
    std::vector<int32_t> indices, signs;
    Cover scratch(&env, variables);

    // Storing: a fresh pair of graphs per run.
    std::unique_ptr<CoverGraph> covers;
    std::unique_ptr<CliqueGraph> cliques;
    const auto build = [&] {
        covers = std::make_unique<CoverGraph>(&env, variables);
        cliques = std::make_unique<CliqueGraph>(&env, variables);
    };
    const int64_t offered = static_cast<int64_t>(inst.offers.size());
    f.offered = offered;
    double addSeconds = 0;
    int64_t runs = 0;
    {
        const Clock::time_point start = Clock::now();
        do {
            build();
            const Clock::time_point t = Clock::now();
            for (const Offer& o : inst.offers) {
                fillCover(scratch, o, indices, signs);
                if (o.capacity == 1)
                    cliques->AddClique(scratch);
                else
                    covers->AddCover(scratch);
            }
            addSeconds += seconds(t);
            ++runs;
        } while (seconds(start) < atLeast);
    }
    f.addRate = offered > 0 ? static_cast<double>(offered) * runs / addSeconds : 0;
    // Refusals, classified on a replay outside the clock.
    {
        CoverGraph replayCovers(&env, variables);
        CliqueGraph replayCliques(&env, variables);
        int64_t duplicates = 0, dominated = 0;
        for (const Offer& o : inst.offers) {
            fillCover(scratch, o, indices, signs);
            CoverGraph& g = o.capacity == 1 ? replayCliques : replayCovers;
            if (g.IsDuplicate(scratch))
                ++duplicates;
            else if (g.IsDominated(scratch))
                ++dominated;
            g.AddCover(scratch);
        }
        f.duplicateShare = offered > 0 ? static_cast<double>(duplicates) / offered : 0;
        f.dominatedShare = offered > 0 ? static_cast<double>(dominated) / offered : 0;
    }
    f.covers = covers->GetNumCovers();
    f.cliques = cliques->GetNumCovers();

    // The reference: every stored cover's fixed counts recounted from the
    // values of a dive's fixings (value -1: free).
    std::vector<int8_t> value(static_cast<size_t>(variables), -1);
    std::vector<int32_t> zeros, ones;
    const auto recount = [&] {
        size_t k = 0;
        for (const CoverGraph* g : {static_cast<const CoverGraph*>(covers.get()),
                                    static_cast<const CoverGraph*>(cliques.get())}) {
            for (const Cover* c : g->GetCovers()) {
                if (!c) continue;
                int32_t z = 0, o = 0;
                const int32_t* members = c->GetMemberIndices().data();
                for (int32_t i = 0; i < c->GetNumMembers(); ++i) {
                    const int8_t x = value[members[i]];
                    if (x < 0) continue;
                    if ((x == 1) == c->IsPositive(i))
                        ++o;
                    else
                        ++z;
                }
                zeros[k] = z;
                ones[k] = o;
                ++k;
            }
        }
    };
    zeros.assign(static_cast<size_t>(f.covers + f.cliques), 0);
    ones.assign(zeros.size(), 0);

    // Literal occurrences per variable: the entries of its two lists in both
    // graphs, which a fixing and its undo each visit.
    std::vector<int32_t> occurrences(static_cast<size_t>(variables), 0);
    for (const CoverGraph* g : {static_cast<const CoverGraph*>(covers.get()),
                                static_cast<const CoverGraph*>(cliques.get())})
        for (const Cover* c : g->GetCovers())
            if (c)
                for (const int32_t v : c->GetMemberIndices()) ++occurrences[v];

    // A seeded dive: depth 40, each step fixing a free binary at 0 or 1 in
    // both graphs, then undone newest first.
    constexpr int kDepth = 40;
    std::mt19937 random(7);
    std::vector<std::pair<int32_t, double>> path;
    path.reserve(kDepth);
    int64_t pairs = 0, visits = 0;
    const auto dive = [&] {
        path.clear();
        for (int d = 0; d < kDepth; ++d) {
            const int32_t v = inst.binaries[random() % inst.binaries.size()];
            if (value[v] >= 0) continue;
            const double x = static_cast<double>(random() % 2);
            value[v] = static_cast<int8_t>(x);
            covers->FixVariable(v, x);
            cliques->FixVariable(v, x);
            path.emplace_back(v, x);
            visits += 2 * occurrences[v];
        }
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            cliques->UnfixVariable(it->first, it->second);
            covers->UnfixVariable(it->first, it->second);
            value[it->first] = -1;
        }
        pairs += static_cast<int64_t>(path.size());
    };
    dive();  // warms the set nodes and pools
    pairs = 0;
    visits = 0;
    const int64_t newBefore = gNewCalls.load();
    const int64_t heapBefore = gHeapCalls.load();
    int64_t diveRuns = 0;
    const double perDive = timePerRun(atLeast, dive, &diveRuns);
    f.newCalls = gNewCalls.load() - newBefore;
    f.heapCalls = gHeapCalls.load() - heapBefore;
    f.pairRate = static_cast<double>(pairs) / (perDive * static_cast<double>(diveRuns));
    f.visitsPerPair = pairs > 0 ? static_cast<double>(visits) / static_cast<double>(pairs) : 0;
    // The recount is timed at a dive's depth: up to 40 binaries fixed.
    std::mt19937 state(9);
    for (int d = 0; d < kDepth; ++d) value[inst.binaries[state() % inst.binaries.size()]] = state() % 2 == 0 ? 0 : 1;
    f.recountSeconds = timePerRun(atLeast, recount);
    std::fill(value.begin(), value.end(), -1);
    volatile int64_t counted = 0;  // keeps the recount's results alive
    for (size_t k = 0; k < ones.size(); ++k) counted = counted + ones[k] + zeros[k];

    // Clique queries: x_j = a against x_k, k drawn from a clique of j half of
    // the time.
    std::vector<int32_t> cliqueMembers;
    for (const Cover* c : cliques->GetCovers())
        if (c) cliqueMembers.insert(cliqueMembers.end(), c->GetMemberIndices().begin(), c->GetMemberIndices().end());
    if (!cliqueMembers.empty()) {
        std::mt19937 draw(11);
        volatile double sink = 0;  // keeps the queries from being dropped
        const double per = timePerRun(atLeast, [&] {
            for (int r = 0; r < 1000; ++r) {
                const int32_t j = cliqueMembers[draw() % cliqueMembers.size()];
                const int32_t k = draw() % 2 == 0 ? cliqueMembers[draw() % cliqueMembers.size()]
                                                  : inst.binaries[draw() % inst.binaries.size()];
                sink = cliques->GetImpliedBound(j, draw() % 2 == 0, draw() % 2 == 0, k);
            }
        });
        f.impliedRate = 1000.0 / per;
    }

    // Shared covers: 2 to 6 literals of a stored cover and 2 random ones.
    std::vector<const Cover*> stored;
    for (const Cover* c : covers->GetCovers())
        if (c) stored.push_back(c);
    if (!stored.empty()) {
        std::mt19937 draw(13);
        CoverList found(MemStl<Cover*>(&env.GetMemory()->Manager(), MemModuleOther));
        MemVector<MemVector<int32_t>> positions(
            MemStl<MemVector<int32_t>>(&env.GetMemory()->Manager(), MemModuleOther));
        std::vector<int32_t> vars, senses;
        const double per = timePerRun(atLeast, [&] {
            for (int r = 0; r < 100; ++r) {
                const Cover* c = stored[draw() % stored.size()];
                vars.clear();
                senses.clear();
                const int32_t take = std::min<int32_t>(c->GetNumMembers(), 2 + static_cast<int32_t>(draw() % 5));
                for (int32_t i = 0; i < take; ++i) {
                    vars.push_back(c->GetMemberIndices()[i]);
                    senses.push_back(c->IsPositive(i) ? 0 : 1);
                }
                for (int e = 0; e < 2; ++e) {
                    vars.push_back(inst.binaries[draw() % inst.binaries.size()]);
                    senses.push_back(0);
                }
                found.clear();
                positions.clear();
                covers->FindSharedCovers(0, static_cast<int32_t>(vars.size()), vars.data(), senses.data(), found,
                                         positions, false, false, -1, INT64_MAX, 100);
            }
        });
        f.sharedRate = 100.0 / per;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    bool small = false;
    std::vector<std::string> chosen;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--small") == 0)
            small = true;
        else
            chosen.emplace_back(argv[k]);
    }
#ifndef NDEBUG
    std::printf("Built with assertions on: the graphs recheck themselves; these times are not theirs.\n");
#endif
    std::vector<std::string> models = small ? std::vector<std::string>{"p0033", "lseu"}
                                            : std::vector<std::string>{"p0033", "p0201", "lseu", "mod008", "p0282",
                                                                       "p0548", "10teams", "air04", "stein27"};
    std::vector<int32_t> sizes = small ? std::vector<int32_t>{1000, 10000} : std::vector<int32_t>{1000, 10000, 100000};
    std::vector<Instance> instances;
    for (const std::string& name : models) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), name) == chosen.end()) continue;
        Instance inst;
        if (loadModel(name, inst))
            instances.push_back(std::move(inst));
        else
            std::printf("%s: not found under %s\n", name.c_str(), miplibFolder().c_str());
    }
    for (const int32_t size : sizes) {
        const std::string name = "random" + std::to_string(size);
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), name) == chosen.end()) continue;
        instances.push_back(randomInstance(size, 1000u + static_cast<uint32_t>(size)));
    }

    std::printf("%-14s %7s %7s %7s %9s %5s %5s %10s %7s %10s %7s %9s %9s %6s %5s\n", "instance", "offered", "covers", "cliques",
                "add/s", "dup%", "dom%", "pairs/s", "visits", "recount", "ratio", "implied/s", "shared/s", "new",
                "heap");
    bool met = true;
    for (const Instance& inst : instances) {
        const Figures f = measure(inst, small);
        const double pairSeconds = f.pairRate > 0 ? 1.0 / f.pairRate : 0;
        const double ratio = f.recountSeconds > 0 ? pairSeconds / f.recountSeconds : 0;
        std::printf("%-14s %7lld %7lld %7lld %9.3g %5.1f %5.1f %10.3g %7.1f %8.1fus %7.5f %9.3g %9.3g %6lld %5lld\n",
                    inst.name.c_str(), static_cast<long long>(f.offered), static_cast<long long>(f.covers), static_cast<long long>(f.cliques), f.addRate,
                    100 * f.duplicateShare, 100 * f.dominatedShare, f.pairRate, f.visitsPerPair,
                    1e6 * f.recountSeconds, ratio, f.impliedRate, f.sharedRate, static_cast<long long>(f.newCalls),
                    static_cast<long long>(f.heapCalls));
        if (f.offered >= 10000 && !(ratio <= 1.0 / 20)) met = false;
        if (f.newCalls != 0) met = false;
    }
    std::printf("ratio: a fix + unfix pair over one recount of all fixed counts; target <= 0.05 from 10^4 covers "
                "on: %s\n",
                met ? "met" : "NOT met");
    std::printf("new: operator new calls in the measured dives (target 0); heap: memory-manager chunks taken from "
                "the C heap there (set nodes only)\n");
    return 0;
}
