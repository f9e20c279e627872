// The fixing for good of most columns of a set-partitioning problem, as the
// root's reduced-cost fixing does it: the clique graph of rows of m = 36
// binaries' rows (one clique per row, each column in 1 to 8 seeded random
// rows) over n = 10^4 to 1.6 x 10^5 columns, from which 90% of the columns are
// fixed at 0, in column order:
//   one at a time: CoverGraph::FixAndRemoveVariable per column, each removal
//   rewriting and re-keying every clique that holds the column;
//   batch: one CoverGraph::FixAndRemoveVariables over all of them, each
//   clique rewritten once.
// Per size it prints the seconds of each, the nanoseconds per fixing, the
// member visits per fixing (the members of the cliques rewritten, counted by
// the bench from the clique sizes: a rewrite walks its clique), and for each
// size after the first the ratio of its time to the previous size's (2 for
// linear work, 4 for quadratic; the batch's time is the best of five runs).
// Target: the batch's time per fixing stays
// flat (at the largest size within 3x of the smallest, where the removals one
// at a time grow with the size) and the graphs end equal. One-at-a-time runs stop
// at 4 x 10^4 columns (--all: every size), beyond which they take minutes.
// Usage: CoverFixingBench [--small] [--all]; --small runs n = 2000 and 4000.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "BenchSize.h"
#include "memmanager/MemPools.h"
#include "mip/logics/CliqueGraph.h"
#include "model/Env.h"

using namespace mipsolver;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

constexpr int32_t kRows = 36;

struct Instance {
    int32_t n = 0;
    std::vector<std::vector<int32_t>> rows;  // members of each row's clique (variables m + j)
    std::vector<VariableFixing> fixings;
};

Instance makeInstance(int32_t n, uint32_t seed) {
    Instance inst;
    inst.n = n;
    inst.rows.assign(kRows, {});
    std::mt19937 random(seed);
    std::vector<int32_t> order(kRows);
    for (int32_t i = 0; i < kRows; ++i) order[static_cast<size_t>(i)] = i;
    for (int32_t j = 0; j < n; ++j) {
        const int32_t k = 1 + static_cast<int32_t>(random() % 8);
        std::shuffle(order.begin(), order.end(), random);
        for (int32_t t = 0; t < k; ++t)
            inst.rows[static_cast<size_t>(order[static_cast<size_t>(t)])].push_back(kRows + j);
    }
    for (int32_t j = 0; j < n; ++j)
        if (j % 10 != 0) inst.fixings.push_back({kRows + j, 0.0, false});
    return inst;
}

void fill(CliqueGraph& graph, Env& env, const Instance& inst) {
    Clique clique(&env, kRows + inst.n);
    for (const std::vector<int32_t>& members : inst.rows) {
        std::vector<int32_t> indices = members;
        std::vector<int32_t> signs(indices.size(), 1);
        clique.Clear();
        clique.SetMembers(static_cast<int32_t>(indices.size()), indices.data(), signs.data(), -1);
        graph.AddClique(clique);
    }
}

// Member visits of one-at-a-time removals: each walks every clique holding
// the column at its size then.
double visitsOneAtATime(const Instance& inst) {
    std::vector<int64_t> size(kRows);
    std::vector<std::vector<int32_t>> rowsOf(static_cast<size_t>(inst.n));
    for (int32_t i = 0; i < kRows; ++i) {
        size[static_cast<size_t>(i)] = static_cast<int64_t>(inst.rows[static_cast<size_t>(i)].size());
        for (const int32_t v : inst.rows[static_cast<size_t>(i)]) rowsOf[static_cast<size_t>(v - kRows)].push_back(i);
    }
    double visits = 0;
    for (const VariableFixing& f : inst.fixings) {
        for (const int32_t i : rowsOf[static_cast<size_t>(f.variable - kRows)]) {
            visits += static_cast<double>(size[static_cast<size_t>(i)]);
            --size[static_cast<size_t>(i)];
        }
    }
    return visits;
}

double visitsBatch(const Instance& inst) {
    double visits = 0;
    for (const std::vector<int32_t>& members : inst.rows) visits += static_cast<double>(members.size());
    return visits;
}

std::vector<std::pair<int32_t, int32_t>> shape(const CliqueGraph& graph) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Cover* c : graph.GetCovers())
        if (c) out.emplace_back(c->GetNumMembers(), c->GetCapacity());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    bool all = false;
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--all") == 0) all = true;
#ifndef NDEBUG
    std::printf("Built with assertions on: the graphs recheck themselves; these times are not theirs.\n");
#endif
    const std::vector<int32_t> sizes =
        small ? std::vector<int32_t>{2000, 4000} : std::vector<int32_t>{10000, 20000, 40000, 80000, 160000};
    std::printf("%8s %10s | %12s %10s %12s %6s | %12s %10s %12s %6s | %s\n", "columns", "fixings", "1-by-1 s",
                "ns/fix", "visits/fix", "ratio", "batch s", "ns/fix", "visits/fix", "ratio", "equal");
    double lastOne = 0, lastBatch = 0, firstPerFix = 0, lastPerFix = 0;
    for (const int32_t n : sizes) {
        const Instance inst = makeInstance(n, 11);
        RootEnv root;
        Env env(&root);
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(static_cast<uint64_t>(kRows), static_cast<uint64_t>(n),
                                static_cast<uint64_t>(kRows + n));
        const double fixings = static_cast<double>(inst.fixings.size());
        const bool runOne = all || small || n <= 40000;
        double one = 0;
        bool equal = true;
        // The batch takes milliseconds: the best of five runs.
        CliqueGraph batchGraph(&env, kRows + n);
        double batch = 0;
        for (int run = 0; run < 5; ++run) {
            CliqueGraph graph(&env, kRows + n);
            fill(graph, env, inst);
            const Clock::time_point b0 = Clock::now();
            graph.FixAndRemoveVariables(inst.fixings.data(), inst.fixings.size());
            const double t = seconds(b0);
            batch = run == 0 ? t : std::min(batch, t);
        }
        fill(batchGraph, env, inst);
        batchGraph.FixAndRemoveVariables(inst.fixings.data(), inst.fixings.size());
        if (runOne) {
            CliqueGraph oneGraph(&env, kRows + n);
            fill(oneGraph, env, inst);
            const Clock::time_point t0 = Clock::now();
            for (const VariableFixing& f : inst.fixings)
                oneGraph.FixAndRemoveVariable(f.variable, f.value, f.counted, false);
            one = seconds(t0);
            equal = shape(oneGraph) == shape(batchGraph);
        }
        const double ratioOne = lastOne > 0 && runOne ? one / lastOne : 0;
        const double ratioBatch = lastBatch > 0 ? batch / lastBatch : 0;
        if (firstPerFix == 0) firstPerFix = batch / fixings;
        lastPerFix = batch / fixings;
        char oneText[64] = "-", oneNs[32] = "-", oneVisits[32] = "-", oneRatio[16] = "-";
        if (runOne) {
            std::snprintf(oneText, sizeof oneText, "%.4f", one);
            std::snprintf(oneNs, sizeof oneNs, "%.0f", 1e9 * one / fixings);
            std::snprintf(oneVisits, sizeof oneVisits, "%.0f", visitsOneAtATime(inst) / fixings);
            if (ratioOne > 0) std::snprintf(oneRatio, sizeof oneRatio, "%.2f", ratioOne);
        }
        char batchRatio[16] = "-";
        if (ratioBatch > 0) std::snprintf(batchRatio, sizeof batchRatio, "%.2f", ratioBatch);
        std::printf("%8d %10.0f | %12s %10s %12s %6s | %12.4f %10.0f %12.2f %6s | %s\n", n, fixings, oneText, oneNs,
                    oneVisits, oneRatio, batch, 1e9 * batch / fixings, visitsBatch(inst) / fixings, batchRatio,
                    runOne ? (equal ? "yes" : "NO") : "-");
        lastOne = runOne ? one : 0;
        lastBatch = batch;
    }
    std::printf("batch time per fixing at the largest size over the smallest: %.2f (target: 3 or less)\n",
                lastPerFix / firstPerFix);
    return 0;
}
