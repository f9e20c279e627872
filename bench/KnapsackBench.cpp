// The knapsack solvers on seeded instances, each beside an exact reference
// computed here and, up to 1,000 items, CBC (coinor-cbc, "cbc FILE -solve")
// on the instance written as an MPS file in the same run.
//   Classes (weights 1..R, capacity half the total weight): uncorrelated
//   (profits 1..R), weakly correlated (profit = weight +- R/10, at least 1),
//   strongly correlated (profit = weight + R/10), subset sum (profit = weight,
//   weights 1..10^6).
//   1. One row, 15 and 64 items: KnapsackHelp (brute force, the 64-item search,
//      balanced subset sum) beside a plain dynamic programme over the
//      capacities (a bitset of reachable sums for subset sum).
//   2. One row, 100, 1,000 and 10,000 items: KnapsackHelp (the real-valued
//      branch and bound, balanced subset sum) and the generic best-first solver
//      through its facade, beside the same references.
//   3. Two to five rows: KnapsackHelp (the generic solver) beside an
//      enumeration of every selection (24 items) or CBC alone (50 items).
// Per instance: our time (a mean over repeated solves when one is short), the
// work units the helper counted (subset-sum steps, bound evaluations; "-"
// where the solver counts none), our optimum, the reference's optimum and
// time, CBC's optimum and time (its whole run: start, MPS reading, solve) and
// our time over CBC's. "!" marks an optimum that differs from the reference;
// "limit" a real-valued search stopped by the work limit (its optimum is not
// compared). The last lines check the targets.
// Usage: KnapsackBench [--small] [--no-cbc]. --small runs a few small
// instances in about a second. Built with assertions on (./test.sh's build) it
// says so first; ./run.sh builds it optimised in build/release/bench.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cuts/KnapsackHelp.h"
#include "cuts/knapsack/KnapsackSolver.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"

using namespace mipsolver;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

enum Class { Uncorrelated, Weak, Strong, SubsetSum };
const char* className(Class c) {
    static const char* names[] = {"uncorr", "weak", "strong", "subset"};
    return names[c];
}

struct Instance {
    std::string name;
    Class cls;
    std::vector<int64_t> profits;
    std::vector<std::vector<int64_t>> rows;
    std::vector<int64_t> capacities;
    int n() const { return static_cast<int>(profits.size()); }
};

Instance makeInstance(Class cls, int n, int rows, int64_t range, uint64_t seed, int64_t capacityLimit) {
    std::mt19937_64 rng(seed);
    Instance inst;
    inst.cls = cls;
    inst.rows.resize(rows);
    const auto uniform = [&](int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(rng() % uint64_t(hi - lo + 1)); };
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < n; ++i) inst.rows[r].push_back(uniform(1, range));
    const int64_t spread = std::max<int64_t>(1, range / 10);
    for (int i = 0; i < n; ++i) {
        const int64_t w = inst.rows[0][i];
        switch (cls) {
        case Uncorrelated:
            inst.profits.push_back(uniform(1, range));
            break;
        case Weak:
            inst.profits.push_back(std::max<int64_t>(1, w + uniform(-spread, spread)));
            break;
        case Strong:
            inst.profits.push_back(w + spread);
            break;
        case SubsetSum:
            inst.profits.push_back(w);
            break;
        }
    }
    for (int r = 0; r < rows; ++r) {
        int64_t total = 0;
        for (int64_t w : inst.rows[r]) total += w;
        inst.capacities.push_back(std::min(total / 2, capacityLimit));
    }
    std::ostringstream name;
    name << className(cls) << "-" << n;
    if (rows > 1) name << "x" << rows;
    inst.name = name.str();
    return inst;
}

// --- References --------------------------------------------------------------

// The best profit of one row by dynamic programming over the capacities.
int64_t dpOptimum(const Instance& inst) {
    const int64_t c = inst.capacities[0];
    std::vector<int64_t> best(static_cast<size_t>(c) + 1, 0);
    for (int i = 0; i < inst.n(); ++i) {
        const int64_t w = inst.rows[0][i];
        const int64_t p = inst.profits[i];
        for (int64_t j = c; j >= w; --j) best[j] = std::max(best[j], best[j - w] + p);
    }
    return best[c];
}

// The largest subset sum within the capacity: a bitset of the reachable sums.
int64_t bitsetOptimum(const Instance& inst) {
    const int64_t c = inst.capacities[0];
    const size_t words = static_cast<size_t>(c / 64 + 1);
    std::vector<uint64_t> reach(words, 0);
    reach[0] = 1;
    for (int64_t w : inst.rows[0]) {
        if (w > c) continue;
        const size_t shift = static_cast<size_t>(w / 64);
        const unsigned bits = static_cast<unsigned>(w % 64);
        if (bits == 0) {
            for (size_t k = words; k-- > shift;) reach[k] |= reach[k - shift];
        } else {
            for (size_t k = words; k-- > shift + 1;)
                reach[k] |= reach[k - shift] << bits | reach[k - shift - 1] >> (64 - bits);
            reach[shift] |= reach[0] << bits;
        }
    }
    for (int64_t s = c; s >= 0; --s)
        if (reach[size_t(s / 64)] >> (s % 64) & 1) return s;
    return 0;
}

// Every selection in Gray-code order, each one item away from the last.
int64_t enumeratedOptimum(const Instance& inst) {
    const int n = inst.n();
    const size_t m = inst.rows.size();
    std::vector<int64_t> activity(m, 0);
    std::vector<char> in(n, 0);
    int64_t profit = 0;
    int64_t best = 0;
    for (uint64_t s = 1; s < (uint64_t{1} << n); ++s) {
        const int i = __builtin_ctzll(s);
        const int64_t sign = in[i] ? -1 : 1;
        in[i] = !in[i];
        profit += sign * inst.profits[i];
        bool fits = true;
        for (size_t r = 0; r < m; ++r) {
            activity[r] += sign * inst.rows[r][i];
            fits = fits && activity[r] <= inst.capacities[r];
        }
        if (fits && profit > best) best = profit;
    }
    return best;
}

// --- CBC -----------------------------------------------------------------------

struct PeerRun {
    bool ran = false;      // it proved an optimum
    bool stopped = false;  // its time limit ended it first
    double objective = 0;
    double seconds = 0;
};

bool cbcAvailable() { return std::system("command -v cbc >/dev/null 2>&1") == 0; }

// A name of the MPS file: the letter and the number.
std::string mpsName(char letter, size_t number) {
    char name[24];
    std::snprintf(name, sizeof name, "%c%zu", letter, number);
    return name;
}

// One line of a fixed-format MPS file: fields at columns 2, 5, 15 and 25.
std::string mpsLine(const char* code, const std::string& first, const std::string& second, const std::string& value) {
    char line[80];
    std::snprintf(line, sizeof line, " %-2s %-8s  %-8s  %s\n", code, first.c_str(), second.c_str(), value.c_str());
    return line;
}

// The instance as a minimisation of -profit over binary columns, in
// fixed-format MPS.
std::string writeMps(const Instance& inst) {
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/knapsackbench-%d.mps", static_cast<int>(getpid()));
    std::ofstream out(path);
    out << "NAME          KNAPSACK\nROWS\n N  OBJ\n";
    for (size_t r = 0; r < inst.rows.size(); ++r) out << " L  " << mpsName('R', r) << "\n";
    out << "COLUMNS\n";
    for (int i = 0; i < inst.n(); ++i) {
        const std::string column = mpsName('X', size_t(i));
        out << mpsLine("", column, "OBJ", std::to_string(-inst.profits[i]));
        for (size_t r = 0; r < inst.rows.size(); ++r)
            out << mpsLine("", column, mpsName('R', r), std::to_string(inst.rows[r][i]));
    }
    out << "RHS\n";
    for (size_t r = 0; r < inst.rows.size(); ++r)
        out << mpsLine("", "RHS", mpsName('R', r), std::to_string(inst.capacities[r]));
    out << "BOUNDS\n";
    for (int i = 0; i < inst.n(); ++i) out << mpsLine("BV", "BND", mpsName('X', size_t(i)), "");
    out << "ENDATA\n";
    return path;
}

// CBC may take hours on subset-sum rows: its run ends after this many seconds.
constexpr int kCbcSeconds = 60;

PeerRun runCbc(const Instance& inst) {
    PeerRun run;
    const std::string path = writeMps(inst);
    char command[160];
    std::snprintf(command, sizeof command, "cbc %s -sec %d -solve -quit 2>&1", path.c_str(), kCbcSeconds);
    const Clock::time_point start = Clock::now();
    FILE* pipe = popen(command, "r");
    std::string output;
    if (pipe) {
        std::array<char, 4096> buffer;
        size_t got;
        while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
        pclose(pipe);
    }
    run.seconds = secondsSince(start);
    std::remove(path.c_str());
    const size_t found = output.find("Optimal solution found");
    const size_t value = output.find("Objective value:");
    if (found != std::string::npos && value != std::string::npos) {
        run.objective = -std::strtod(output.c_str() + value + std::strlen("Objective value:"), nullptr);
        run.ran = true;
    }
    run.stopped = output.find("Stopped on time") != std::string::npos;
    return run;
}

// --- Our solvers -------------------------------------------------------------

struct OurRun {
    bool solved = false;
    double objective = 0;
    double seconds = 0;  // per solve
    int64_t work = -1;   // -1: the path counts none
};

// Repeats a solve until 50 ms have passed (at most 1,000 times), for a mean
// time of short solves.
template <class Solve>
double meanSeconds(Solve&& solve) {
    int runs = 0;
    const Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        solve();
        ++runs;
        elapsed = secondsSince(start);
    } while (elapsed < 0.05 && runs < 1000);
    return elapsed / runs;
}

OurRun runHelp(Env& env, const Instance& inst, int64_t workLimit) {
    const int n = inst.n();
    const int rows = static_cast<int>(inst.rows.size());
    env.GetMemory()->Resize(static_cast<uint64_t>(rows), static_cast<uint64_t>(n), static_cast<uint64_t>(n + rows + 1));
    KnapsackHelp help(&env);
    help.SetWorkLimit(workLimit);
    help.Resize(rows, n);
    std::vector<double> values(inst.profits.begin(), inst.profits.end());
    help.SetProfits(values.data());
    for (int r = 0; r < rows; ++r) {
        values.assign(inst.rows[r].begin(), inst.rows[r].end());
        help.SetRowWeights(r, values.data());
        help.SetCapacity(r, static_cast<double>(inst.capacities[r]));
    }
    for (int i = 0; i < n; ++i) help.SetItem(i, VnlVarTypeBin, VnlBndRa, 0, 1);
    OurRun run;
    run.seconds = meanSeconds([&] { run.solved = help.Solve(); });
    run.objective = help.GetObjective();
    const bool counts = inst.cls == SubsetSum || (rows == 1 && n > 64);
    run.work = counts ? help.GetWorkCounter() : -1;
    return run;
}

OurRun runGeneric(const Instance& inst) {
    operations_research::KnapsackSolver solver("");
    OurRun run;
    int64_t best = 0;
    run.seconds = meanSeconds([&] {
        solver.Init(inst.profits, inst.rows, inst.capacities);
        best = solver.Solve();
    });
    run.solved = true;
    run.objective = static_cast<double>(best);
    return run;
}

// The path the helper's dispatch takes for the instance.
const char* helpPath(const Instance& inst) {
    if (inst.rows.size() > 1) return "generic";
    if (inst.cls == SubsetSum) return "subset sum";
    if (inst.n() <= 15) return "brute force";
    if (inst.n() <= 64) return "64 items";
    return "real B&B";
}

// --- Report --------------------------------------------------------------------

struct Targets {
    int compared = 0;
    int wrong = 0;
    int limited = 0;
    double worstSubsetRatio = 0;  // ours over the bitset programme, capacities >= 10^6
    double worstCbcRatio = 0;     // ours over CBC, uncorrelated and weak, n <= 1,000
    int cbcRuns = 0;
};

struct Reference {
    const char* name;
    int64_t optimum;
    double seconds;
    bool exact;  // an exact reference (else CBC's optimum stands in)
};

void printHeader() {
    std::printf("%-16s %-12s %10s %12s %12s %-6s %12s %10s %12s %10s %8s\n", "instance", "solver", "ours ms",
                "work", "optimum", "ref", "ref opt", "ref ms", "CBC opt", "CBC ms", "ours/CBC");
}

void report(const Instance& inst, const char* solver, const OurRun& ours, bool limited, const Reference& ref,
            const PeerRun& cbc, Targets& targets) {
    const bool haveRef = ref.name != nullptr;
    const double expected = haveRef ? static_cast<double>(ref.optimum) : cbc.objective;
    const bool comparable = !limited && (haveRef || cbc.ran);
    const bool wrong = comparable && (!ours.solved || std::fabs(ours.objective - expected) > 1e-6);
    if (comparable) {
        ++targets.compared;
        targets.wrong += wrong;
    }
    targets.limited += limited;
    char work[32] = "-";
    if (ours.work >= 0) std::snprintf(work, sizeof work, "%lld", static_cast<long long>(ours.work));
    char optimum[32];
    if (limited)
        std::snprintf(optimum, sizeof optimum, "limit");
    else if (!ours.solved)
        std::snprintf(optimum, sizeof optimum, "false");
    else
        std::snprintf(optimum, sizeof optimum, "%.0f%s", ours.objective, wrong ? "!" : "");
    std::printf("%-16s %-12s %10.3f %12s %12s", inst.name.c_str(), solver, ours.seconds * 1e3, work, optimum);
    if (haveRef)
        std::printf(" %-6s %12lld %10.3f", ref.name, static_cast<long long>(ref.optimum), ref.seconds * 1e3);
    else
        std::printf(" %-6s %12s %10s", "-", "-", "-");
    if (cbc.ran)
        std::printf(" %12.0f %10.1f %8.4f\n", cbc.objective, cbc.seconds * 1e3, ours.seconds / cbc.seconds);
    else if (cbc.stopped)
        std::printf(" %12s %10.1f %8s\n", "time limit", cbc.seconds * 1e3, "-");
    else
        std::printf(" %12s %10s %8s\n", "-", "-", "-");
}

struct Options {
    bool small = false;
    bool cbc = true;
};

// The real-valued search may take exponential time on correlated rows: it
// stops after this many bound evaluations and says so.
constexpr int64_t kRealWorkLimit = 20000000;

void runSingleRow(Env& env, const Instance& inst, bool withGeneric, const Options& options, Targets& targets) {
    const Clock::time_point start = Clock::now();
    Reference ref{};
    if (inst.cls == SubsetSum) {
        ref.optimum = bitsetOptimum(inst);
        ref.name = "bitset";
    } else {
        ref.optimum = dpOptimum(inst);
        ref.name = "DP";
    }
    ref.seconds = secondsSince(start);
    ref.exact = true;
    PeerRun cbc;
    // In the small run CBC skips the subset-sum rows, which take it seconds.
    if (options.cbc && inst.n() <= 1000 && !(options.small && inst.cls == SubsetSum)) cbc = runCbc(inst);
    const bool realPath = inst.cls != SubsetSum && inst.n() > 64;
    const OurRun help = runHelp(env, inst, realPath ? kRealWorkLimit : std::numeric_limits<int64_t>::max());
    const bool limited = realPath && !help.solved && help.work >= kRealWorkLimit;
    report(inst, helpPath(inst), help, limited, ref, cbc, targets);
    if (cbc.ran && (inst.cls == Uncorrelated || inst.cls == Weak) && !limited)
        targets.worstCbcRatio = std::max(targets.worstCbcRatio, help.seconds / cbc.seconds);
    targets.cbcRuns += cbc.ran;
    if (inst.cls == SubsetSum && inst.capacities[0] >= 1000000)
        targets.worstSubsetRatio = std::max(targets.worstSubsetRatio, help.seconds / ref.seconds);
    if (withGeneric) report(inst, "generic", runGeneric(inst), false, ref, cbc, targets);
}

void runRows(Env& env, const Instance& inst, const Options& options, Targets& targets) {
    Reference ref{};
    if (inst.n() <= 24) {
        const Clock::time_point start = Clock::now();
        ref.optimum = enumeratedOptimum(inst);
        ref.seconds = secondsSince(start);
        ref.name = "enum";
        ref.exact = true;
    }
    PeerRun cbc;
    if (options.cbc) cbc = runCbc(inst);
    targets.cbcRuns += cbc.ran;
    report(inst, helpPath(inst), runHelp(env, inst, std::numeric_limits<int64_t>::max()), false, ref, cbc, targets);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--small") == 0) {
            options.small = true;
        } else if (std::strcmp(argv[a], "--no-cbc") == 0) {
            options.cbc = false;
        } else {
            std::fprintf(stderr, "usage: KnapsackBench [--small] [--no-cbc]\n");
            return 2;
        }
    }
#ifndef NDEBUG
    std::printf("built with assertions on: the times are not those of the optimised solver\n");
#endif
    if (options.cbc && !cbcAvailable()) {
        std::printf("cbc not found (coinor-cbc): running without it\n");
        options.cbc = false;
    }
    Env env(nullptr);
    Targets targets;
    const std::vector<Class> classes = {Uncorrelated, Weak, Strong, SubsetSum};
    const auto range = [](Class c, int n) -> int64_t {
        if (c == SubsetSum) return 1000000;
        return n >= 10000 ? 100 : 1000;
    };
    // Subset-sum capacities stay within what the bitset programme fills in
    // seconds: half the total weight up to 10^8 (10^7 for 10,000 items).
    const auto capacityLimit = [](Class c, int n) -> int64_t {
        if (c != SubsetSum) return std::numeric_limits<int64_t>::max();
        return n >= 10000 ? 10000000 : 100000000;
    };

    std::printf("One row, exact single-row solvers\n");
    printHeader();
    const std::vector<int> exactSizes = options.small ? std::vector<int>{15, 64} : std::vector<int>{15, 64};
    for (int n : exactSizes)
        for (Class c : classes)
            runSingleRow(env, makeInstance(c, n, 1, range(c, n), 1000 + n + c, capacityLimit(c, n)), false, options,
                         targets);

    std::printf("\nOne row, many items\n");
    printHeader();
    const std::vector<int> largeSizes = options.small ? std::vector<int>{100} : std::vector<int>{100, 1000, 10000};
    for (int n : largeSizes)
        for (Class c : classes) {
            // The generic solver keeps every node of its best-first search: on
            // strongly correlated rows beyond 100 items it runs out of memory.
            const bool generic = c != SubsetSum && !(c == Strong && n > 100);
            runSingleRow(env, makeInstance(c, n, 1, range(c, n), 2000 + n + c, capacityLimit(c, n)), generic,
                         options, targets);
        }

    std::printf("\nSeveral rows, generic solver\n");
    printHeader();
    const std::vector<int> rowCounts = options.small ? std::vector<int>{2} : std::vector<int>{2, 3, 4, 5};
    const std::vector<int> rowSizes = options.small ? std::vector<int>{16} : std::vector<int>{24, 50};
    for (int rows : rowCounts)
        for (int n : rowSizes)
            for (Class c : {Uncorrelated, Weak})
                runRows(env, makeInstance(c, n, rows, 1000, 3000 + 10 * rows + n + c, std::numeric_limits<int64_t>::max()),
                        options, targets);

    std::printf("\nTargets\n");
    std::printf("optima equal to the reference (or CBC): %d of %d compared%s; %d real-valued searches stopped at the "
                "work limit\n",
                targets.compared - targets.wrong, targets.compared, targets.wrong ? " (NOT met)" : "", targets.limited);
    std::printf("subset sum over the bitset programme, capacities >= 10^6: worst ratio %.3f (target <= 1)\n",
                targets.worstSubsetRatio);
    if (targets.cbcRuns)
        std::printf("KnapsackHelp over CBC, uncorrelated and weakly correlated, n <= 1,000: worst ratio %.4f "
                    "(target <= 0.1)\n",
                    targets.worstCbcRatio);
    return targets.wrong ? 1 : 0;
}
