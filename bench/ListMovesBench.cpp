// List moves on travelling-salesman tours: one list decision over the
// cities with COUNT == n, minimising the sum over i in [0, n - 1) of the
// link from L[i] to L[i + 1] (a function over a range) plus the closing link.
//
// Instances: 100, 1,000 and 10,000 cities drawn uniformly in [0, 1000)^2
// (double Euclidean distances computed from coordinate arrays), and gr120
// and dantzig42 read from Debian's glpk-utils (explicit integer matrices;
// optima 6942 and 699 as its bench.txt gives them).
//
// Per instance it prints:
// - list move attempts per second on one thread, by move family, and heap
//   allocations per attempt, measured after a warm-up solve that trained
//   the nearest-neighbour tables (every attempt rolled back);
// - the tour after a solve of 10 s and of 60 s from the identity tour (one
//   thread, seed 0): its length and the gap to the optimum; for the random
//   instances the gap to a 2-opt local optimum reached from the identity
//   tour (up to 1,000 cities), and beyond to the Beardwood-Halton-Hammersley
//   estimate 0.7124 sqrt(n A) of the optimum; and for every random instance
//   the gap to a 2-opt local optimum with neighbour lists (8 nearest),
//   computed here, the peer of the targets.
//
// Usage: ListMovesBench [--quick] [--small] [--cities N] (--quick: solves of
// 1 s and 5 s, and the 10,000-city instance left out; --small: 100 cities and
// the TSPLIB instances, short runs; --cities N: N random cities alone).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "api/qzapi.h"
#include "kernel/BSolver.h"
#include "moves/Move.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/MovePool.h"
#include "search/ThreadEnv.h"

namespace {

// Set by --small.
bool gSmall = false;

using namespace tarvek;

const char* kTspFolder = "/usr/share/doc/glpk-utils/examples/tsp/";

struct Instance {
    std::string name;
    int n = 0;
    // Either coordinates or an explicit integer matrix.
    std::vector<double> x, y;
    std::vector<long long> matrix;
    double optimum = 0;  // known optimum, or the estimate for random ones
    bool estimated = false;
    // Random instances: the length of a 2-opt local optimum with neighbour
    // lists, the peer of the gap targets.
    double twoOptNeighbours = 0;
};

// A 2-opt local optimum with neighbour lists: from the identity tour, a
// reversal is tried only where it links a city to one of its 8 nearest
// (either way round the tour), until none shortens the tour; its length.
template <typename Distance>
double twoOptWithNeighbours(int n, Distance d) {
    constexpr int kNeighbours = 8;
    std::vector<std::vector<int>> near(static_cast<size_t>(n));
    std::vector<int> others;
    for (int a = 0; a < n; ++a) {
        others.clear();
        for (int b = 0; b < n; ++b)
            if (b != a) others.push_back(b);
        std::partial_sort(others.begin(), others.begin() + std::min(kNeighbours, n - 1), others.end(),
                          [&](int u, int v) { return d(a, u) < d(a, v); });
        near[static_cast<size_t>(a)].assign(others.begin(), others.begin() + std::min(kNeighbours, n - 1));
    }
    std::vector<int> tour(static_cast<size_t>(n));
    std::iota(tour.begin(), tour.end(), 0);
    std::vector<int> position = tour;
    auto at = [&](int p) { return tour[static_cast<size_t>((p % n + n) % n)]; };
    for (bool improved = true; improved;) {
        improved = false;
        for (int i = 0; i < n; ++i) {
            for (int direction : {1, -1}) {
                // Links a-b (b after a, or before it) and c-e the same way
                // round become a-c and b-e: the section between reversed.
                const int a = at(i);
                const int b = at(i + direction);
                for (int c : near[static_cast<size_t>(a)]) {
                    const int j = position[static_cast<size_t>(c)];
                    const int e = at(j + direction);
                    if (c == b || e == a) continue;
                    if (d(a, b) + d(c, e) - d(a, c) - d(b, e) <= 1e-9) continue;
                    int from = direction == 1 ? i : (j + n - 1) % n;
                    int to = direction == 1 ? j : (i + n - 1) % n;
                    if (from > to) std::swap(from, to);
                    std::reverse(tour.begin() + from + 1, tour.begin() + to + 1);
                    for (int p = from + 1; p <= to; ++p) position[static_cast<size_t>(tour[static_cast<size_t>(p)])] = p;
                    improved = true;
                    break;
                }
            }
        }
    }
    double length = 0;
    for (int k = 0; k < n; ++k) length += d(tour[static_cast<size_t>(k)], at(k + 1));
    return length;
}

Instance randomInstance(int n, uint32_t seed) {
    Instance in;
    in.name = std::to_string(n) + " random";
    in.n = n;
    uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0 * 1000.0;
    };
    for (int i = 0; i < n; ++i) {
        in.x.push_back(next());
        in.y.push_back(next());
    }
    in.estimated = true;
    in.twoOptNeighbours =
        twoOptWithNeighbours(n, [&in](int a, int b) { return std::hypot(in.x[a] - in.x[b], in.y[a] - in.y[b]); });
    if (n > 2000) {
        in.optimum = 0.7124 * std::sqrt(static_cast<double>(n) * 1e6);
        return in;
    }
    // A 2-opt local optimum from the identity tour, by first improvements.
    std::vector<int> t(n);
    std::iota(t.begin(), t.end(), 0);
    auto d = [&in](int a, int b) { return std::hypot(in.x[a] - in.x[b], in.y[a] - in.y[b]); };
    for (bool improved = true; improved;) {
        improved = false;
        for (int i = 0; i < n - 1; ++i) {
            for (int j = i + 2; j < n; ++j) {
                const int a = t[i], b = t[i + 1], c = t[j], e = t[(j + 1) % n];
                if (a != e && d(a, c) + d(b, e) < d(a, b) + d(c, e) - 1e-9) {
                    std::reverse(t.begin() + i + 1, t.begin() + j + 1);
                    improved = true;
                }
            }
        }
    }
    for (int i = 0; i < n; ++i) in.optimum += d(t[i], t[(i + 1) % n]);
    return in;
}

// A TSPLIB file with an explicit LOWER_DIAG_ROW matrix.
bool readTsplib(const std::string& file, double optimum, Instance& in) {
    std::ifstream input(std::string(kTspFolder) + file);
    if (!input) return false;
    std::string line;
    in.name = file;
    while (std::getline(input, line)) {
        if (line.rfind("DIMENSION", 0) == 0) in.n = std::stoi(line.substr(line.find(':') + 1));
        if (line.rfind("EDGE_WEIGHT_SECTION", 0) == 0) break;
    }
    const int n = in.n;
    in.matrix.assign(static_cast<size_t>(n) * n, 0);
    long long w = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            if (!(input >> w)) return false;
            in.matrix[static_cast<size_t>(i) * n + j] = w;
            in.matrix[static_cast<size_t>(j) * n + i] = w;
        }
    }
    in.optimum = optimum;
    return true;
}

double distance(const Instance& in, long long a, long long b) {
    if (!in.matrix.empty()) return static_cast<double>(in.matrix[static_cast<size_t>(a) * in.n + b]);
    return std::hypot(in.x[a] - in.x[b], in.y[a] - in.y[b]);
}

struct Tour {
    BSolver* s = qz_create_solver();
    int list = 0;
    ~Tour() { qz_delete_solver(s); }
    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    int array(const std::vector<double>& values) {
        const int a = make(QZ_OP_ARRAY);
        for (double v : values) qz_expr_add_operand(s, a, qz_create_double_constant(s, v));
        return a;
    }

    explicit Tour(const Instance& in) {
        qz_set_verbosity(s, 0);
        const int n = in.n;
        list = make(QZ_OP_LIST, {ic(n)});
        qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_COUNT, {list}), ic(n)}));
        int matrix = 0;
        int xs = 0;
        int ys = 0;
        if (!in.matrix.empty()) {
            matrix = make(QZ_OP_ARRAY);
            for (int a = 0; a < n; ++a) {
                const int row = make(QZ_OP_ARRAY);
                for (int b = 0; b < n; ++b) qz_expr_add_operand(s, row, ic(in.matrix[static_cast<size_t>(a) * n + b]));
                qz_expr_add_operand(s, matrix, row);
            }
        } else {
            xs = array(in.x);
            ys = array(in.y);
        }
        // The distance between the elements read at positions a and b.
        auto linkOf = [&](int a, int b) {
            const int ea = make(QZ_OP_AT, {list, a});
            const int eb = make(QZ_OP_AT, {list, b});
            if (matrix != 0) return make(QZ_OP_AT, {matrix, ea, eb});
            const int dx = make(QZ_OP_SUB, {make(QZ_OP_AT, {xs, ea}), make(QZ_OP_AT, {xs, eb})});
            const int dy = make(QZ_OP_SUB, {make(QZ_OP_AT, {ys, ea}), make(QZ_OP_AT, {ys, eb})});
            return make(QZ_OP_SQRT, {make(QZ_OP_SUM, {make(QZ_OP_PROD, {dx, dx}), make(QZ_OP_PROD, {dy, dy})})});
        };
        const int i = make(QZ_OP_ARGUMENT);
        const int f = make(QZ_OP_FUNCTION, {i, linkOf(i, make(QZ_OP_SUM, {i, ic(1)}))});
        const int links = make(QZ_OP_SUM, {make(QZ_OP_RANGE, {ic(0), ic(n - 1)}), f});
        qz_add_objective(s, make(QZ_OP_SUM, {links, linkOf(ic(n - 1), ic(0))}), QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
    }

    // One solve on one thread, seed 0, from the tour given; a time or an
    // iteration limit.
    void solve(int seconds, long long iterations) {
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, 0);
        const int p = qz_add_phase(s);
        if (seconds > 0) qz_phase_set_time_limit(s, p, seconds);
        if (iterations > 0) qz_phase_set_iteration_limit(s, p, iterations);
        qz_solve(s);
    }

    double length(const Instance& in) {
        const long long count = qz_collection_count(s, list);
        double total = 0;
        for (long long k = 0; k < count; ++k)
            total += distance(in, qz_collection_get(s, list, static_cast<int>(k)),
                              qz_collection_get(s, list, static_cast<int>((k + 1) % count)));
        return total;
    }
};

std::string family(const std::string& name) {
    if (name.find("InterList") != std::string::npos) return "between lists";
    if (name.find("Reverse") != std::string::npos) return "reverse (2-opt)";
    if (name.find("Shuffle") != std::string::npos) return "shuffle";
    if (name.find("Insert") != std::string::npos) return "insert (or-opt)";
    if (name.find("Swap") != std::string::npos) return "segment swap";
    if (name.find("MoveList") != std::string::npos) return "add/remove/replace";
    return "";
}

void run(const Instance& in, bool quick) {
    std::printf("\n== %s (%d cities) ==\n", in.name.c_str(), in.n);
    Tour tour(in);
    for (long long v = 0; v < in.n; ++v) qz_collection_add(tour.s, tour.list, v);
    // Warm-up: trains the learners and leaves thread 0's pool in place.
    tour.solve(0, gSmall ? 2000 : in.n >= 5000 ? 2000 : 20000);
    tarvek::ThreadEnv& env = tour.s->threadEnv(0);
    struct Figures {
        uint64_t attempts = 0;
        double seconds = 0;
        uint64_t allocations = 0;
    };
    std::map<std::string, Figures> families;
    const uint64_t perMove = gSmall ? 500 : in.n >= 5000 ? 50 : in.n >= 500 ? 2000 : 20000;
    for (const auto& move : env.heuristic->movePool->moves()) {
        const std::string f = family(move->name());
        if (f.empty()) continue;
        // A few untimed attempts, then the timed ones.
        for (int k = 0; k < 10; ++k) {
            const bool made = move->perform();
            if (made) move->propagateAll();
            move->recordOutcome(made ? tarvek::MoveOutcome::Rejected : tarvek::MoveOutcome::Infeasible);
        }
        const uint64_t allocations = bench::allocationCount();
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t k = 0; k < perMove; ++k) {
            const bool made = move->perform();
            if (made) move->propagateAll();
            move->recordOutcome(made ? tarvek::MoveOutcome::Rejected : tarvek::MoveOutcome::Infeasible);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Figures& figures = families[f];
        figures.attempts += perMove;
        figures.seconds += seconds;
        figures.allocations += bench::allocationCount() - allocations;
    }
    Figures all;
    std::printf("%-20s %14s %18s\n", "family", "attempts/s", "allocations/attempt");
    for (const auto& [name, figures] : families) {
        std::printf("%-20s %14.0f %18.4f\n", name.c_str(), figures.attempts / figures.seconds,
                    static_cast<double>(figures.allocations) / static_cast<double>(figures.attempts));
        all.attempts += figures.attempts;
        all.seconds += figures.seconds;
        all.allocations += figures.allocations;
    }
    std::printf("%-20s %14.0f %18.4f\n", "all list moves", all.attempts / all.seconds,
                static_cast<double>(all.allocations) / static_cast<double>(all.attempts));
    for (const int seconds : {quick ? 1 : 10, quick ? 5 : 60}) {
        if (gSmall && seconds > 1) break;
        Tour fresh(in);
        for (long long v = 0; v < in.n; ++v) qz_collection_add(fresh.s, fresh.list, v);
        fresh.solve(seconds, 0);
        const double length = fresh.length(in);
        const char* reference = !in.estimated ? "optimum" : in.n > 2000 ? "BHH estimate" : "2-opt";
        std::printf("after %2d s: length %.1f, %s %.1f, gap %+.2f %%", seconds, length, reference, in.optimum,
                    100.0 * (length - in.optimum) / in.optimum);
        if (in.twoOptNeighbours > 0)
            std::printf("; 2-opt with neighbour lists %.1f, gap %+.2f %%", in.twoOptNeighbours,
                        100.0 * (length - in.twoOptNeighbours) / in.twoOptNeighbours);
        std::printf("; %lld iterations\n", qz_stats_get_nb_iterations(fresh.s, -1));
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    gSmall = small;
    const bool quick = small || (argc > 1 && std::strcmp(argv[1], "--quick") == 0);
    // --cities N: the random instance of N cities alone (seeds as below).
    for (int k = 1; k + 1 < argc; ++k) {
        if (std::strcmp(argv[k], "--cities") != 0) continue;
        const int n = std::atoi(argv[k + 1]);
        run(randomInstance(n, n == 100 ? 1 : n == 1000 ? 2 : 3), quick);
        return 0;
    }
    std::vector<Instance> instances = {randomInstance(100, 1)};
    if (!small) instances.push_back(randomInstance(1000, 2));
    if (!quick) instances.push_back(randomInstance(10000, 3));
    Instance gr120;
    Instance dantzig42;
    if (readTsplib("gr120.tsp", 6942, gr120)) instances.push_back(gr120);
    else std::printf("gr120.tsp not found in %s (install glpk-utils)\n", kTspFolder);
    if (readTsplib("dantzig42.tsp", 699, dantzig42)) instances.push_back(dantzig42);
    else std::printf("dantzig42.tsp not found in %s (install glpk-utils)\n", kTspFolder);
    for (const Instance& in : instances) run(in, quick);
    return 0;
}
