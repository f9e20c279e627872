// List moves on travelling-salesman tours: one list decision over the
// cities with COUNT == n, minimising a sum over a range of a function whose
// body reads the list at two positions: the link from one city to the next.
//
// Instances: 100, 1,000 and 10,000 cities drawn uniformly in [0, 1000)^2
// (double Euclidean distances computed from coordinate arrays), and gr120
// and dantzig42 read from Debian's glpk-utils (explicit integer matrices;
// optima 6942 and 699 as its bench.txt gives them).
//
// The forms of the sum, each a tour of the same cities:
// - open: t[i + 1] over [0, n - 1), plus the closing link t[n - 1] to t[0];
// - previous: t[i - 1] to t[i] over [1, n), plus the closing link;
// - cyclic: t[i] to t[(i + 1) % n] over [0, n);
// - reversed: t[n - 1 - i] to t[(2n - 2 - i) % n] over [0, n), the tour
//   walked backwards;
// - conditional: t[i] to t[iif(i + 1 < n, i + 1, 0)] over [0, n);
// - constant array: t[i] to t[nx[i]] over [0, n), nx[i] = (i + 1) % n;
// - native open and native cyclic: the open and cyclic forms with the
//   distance computed by a native function of the two cities.
//
// Per instance it prints list move attempts per CPU second on one thread,
// by move family, and heap allocations per attempt, measured after a
// warm-up solve that trained the nearest-neighbour tables (every attempt
// rolled back; the random instances from the peer's local optimum below);
// for the TSPLIB instances also the tour after solves of 10 s and 60 s and
// its gap to the optimum.
//
// Then, for the random instances, the forms side by side: attempts per CPU
// second of every form at every size and their ratio to the open form's;
// the tour length of every form after solves of 10 s (1,000 and 10,000
// cities) and 60 s (10,000 cities), from the identity tour on one thread
// with seed 0, beside the length that the bench's own iterated local search
// (TourLocalSearch.h: 2-opt and or-opt with neighbour lists, then kicks)
// reaches from the same tour in the same CPU time.
//
// Usage: ListMovesBench [--quick] [--small] [--cities N] [--form NAME]
// [--attempts] [--iterations K] (--quick: solves of 1 s and 5 s, and the
// 10,000-city instance left out; --small: 100 cities and the TSPLIB
// instances, short runs; --cities N: N random cities alone; --form NAME:
// that form alone beside the open one, e.g. --form cyclic; --attempts: the
// attempt rates of the forms alone, no solve; --iterations K: one solve of K
// iterations per form instead of the timed ones, a figure the load of the
// machine does not change).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "TourLocalSearch.h"
#include "api/qzapi.h"
#include "kernel/BSolver.h"
#include "moves/ListMoveStructure.h"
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
    double optimum = 0;  // known optimum
    // Random instances: the peer's 2-opt + or-opt local optimum from the
    // identity tour, where the attempts are measured.
    std::vector<int> localOptimum;
};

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
    std::vector<int> identity(static_cast<size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    bench::TourLocalSearch ils(in.x, in.y, identity, 1);
    ils.localOptimum();
    in.localOptimum = ils.tour();
    return in;
}

uint32_t seedOf(int n) { return n == 100 ? 1 : n == 1000 ? 2 : 3; }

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
    const double dx = in.x[a] - in.x[b];
    const double dy = in.y[a] - in.y[b];
    return std::sqrt(dx * dx + dy * dy);
}

// The Euclidean distance of the two cities passed, for the native forms.
double nativeDistance(BSolver* s, ExternalBuffer* buffer, void* data) {
    const auto& in = *static_cast<const Instance*>(data);
    return distance(in, qz_buffer_get_int_value(s, buffer, 0), qz_buffer_get_int_value(s, buffer, 1));
}

enum class Form { Open, Previous, Cyclic, Reversed, Conditional, ConstantArray, NativeOpen, NativeCyclic };
constexpr Form kForms[] = {Form::Open,        Form::Previous,      Form::Cyclic,     Form::Reversed,
                           Form::Conditional, Form::ConstantArray, Form::NativeOpen, Form::NativeCyclic};

const char* formName(Form f) {
    switch (f) {
        case Form::Open: return "open";
        case Form::Previous: return "previous";
        case Form::Cyclic: return "cyclic";
        case Form::Reversed: return "reversed";
        case Form::Conditional: return "conditional";
        case Form::ConstantArray: return "constant-array";
        case Form::NativeOpen: return "native-open";
        case Form::NativeCyclic: return "native-cyclic";
    }
    return "";
}

const char* formText(Form f) {
    switch (f) {
        case Form::Open: return "t[i + 1] over 0..n-2 + closing link";
        case Form::Previous: return "t[i - 1] over 1..n-1 + closing link";
        case Form::Cyclic: return "t[(i + 1) % n]";
        case Form::Reversed: return "t[n - 1 - i], t[(2n - 2 - i) % n]";
        case Form::Conditional: return "t[iif(i + 1 < n, i + 1, 0)]";
        case Form::ConstantArray: return "t[nx[i]]";
        case Form::NativeOpen: return "native, t[i + 1] + closing link";
        case Form::NativeCyclic: return "native, t[(i + 1) % n]";
    }
    return "";
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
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

    Tour(const Instance& in, Form form) {
        qz_set_verbosity(s, 0);
        const int n = in.n;
        list = make(QZ_OP_LIST, {ic(n)});
        qz_add_constraint(s, make(QZ_OP_EQ, {make(QZ_OP_COUNT, {list}), ic(n)}));
        int matrix = 0;
        int xs = 0;
        int ys = 0;
        int native = 0;
        if (form == Form::NativeOpen || form == Form::NativeCyclic) {
            native = qz_create_native_function(s, nativeDistance, const_cast<Instance*>(&in));
        } else if (!in.matrix.empty()) {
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
            if (native != 0) return make(QZ_OP_CALL, {native, ea, eb});
            if (matrix != 0) return make(QZ_OP_AT, {matrix, ea, eb});
            const int dx = make(QZ_OP_SUB, {make(QZ_OP_AT, {xs, ea}), make(QZ_OP_AT, {xs, eb})});
            const int dy = make(QZ_OP_SUB, {make(QZ_OP_AT, {ys, ea}), make(QZ_OP_AT, {ys, eb})});
            return make(QZ_OP_SQRT, {make(QZ_OP_SUM, {make(QZ_OP_PROD, {dx, dx}), make(QZ_OP_PROD, {dy, dy})})});
        };
        const int i = make(QZ_OP_ARGUMENT);
        auto over = [&](long long first, long long end, int body) {
            return make(QZ_OP_SUM, {make(QZ_OP_RANGE, {ic(first), ic(end)}), make(QZ_OP_FUNCTION, {i, body})});
        };
        int objective = 0;
        switch (form) {
            case Form::Open:
            case Form::NativeOpen:
                objective = make(QZ_OP_SUM, {over(0, n - 1, linkOf(i, make(QZ_OP_SUM, {i, ic(1)}))),
                                             linkOf(ic(n - 1), ic(0))});
                break;
            case Form::Previous:
                objective = make(QZ_OP_SUM, {over(1, n, linkOf(make(QZ_OP_SUB, {i, ic(1)}), i)),
                                             linkOf(ic(n - 1), ic(0))});
                break;
            case Form::Cyclic:
            case Form::NativeCyclic:
                objective = over(0, n, linkOf(i, make(QZ_OP_MOD, {make(QZ_OP_SUM, {i, ic(1)}), ic(n)})));
                break;
            case Form::Reversed:
                objective = over(0, n, linkOf(make(QZ_OP_SUB, {ic(n - 1), i}),
                                              make(QZ_OP_MOD, {make(QZ_OP_SUB, {ic(2 * n - 2), i}), ic(n)})));
                break;
            case Form::Conditional: {
                const int next = make(QZ_OP_SUM, {i, ic(1)});
                objective = over(0, n, linkOf(i, make(QZ_OP_IIF, {make(QZ_OP_LT, {next, ic(n)}), next, ic(0)})));
                break;
            }
            case Form::ConstantArray: {
                const int nx = make(QZ_OP_ARRAY);
                for (int k = 0; k < n; ++k) qz_expr_add_operand(s, nx, ic((k + 1) % n));
                objective = over(0, n, linkOf(i, make(QZ_OP_AT, {nx, i})));
                break;
            }
        }
        qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
        qz_close(s);
    }

    void identity(int n) {
        for (long long v = 0; v < n; ++v) qz_collection_add(s, list, v);
    }
    void start(const std::vector<int>& cities) {
        for (int v : cities) qz_collection_add(s, list, v);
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

struct Figures {
    uint64_t attempts = 0;
    double seconds = 0;
    uint64_t allocations = 0;
    double rate() const { return seconds > 0 ? static_cast<double>(attempts) / seconds : 0; }
};

// Attempts of every list move of thread 0's pool, each rolled back, for
// several forms of one instance; CPU time of this thread, by form and move
// family. Each form is first warmed up by a solve that trains its learners,
// from the peer's local optimum (the identity tour for the TSPLIB
// instances): on a random tour of 10,000 cities a reversal costs thousands
// of positions and the figures would follow the tour the warm-up happened to
// leave, not the form. A timed pass of a move makes at least a given number
// of attempts and lasts at least 20 ms of CPU (one attempt may cost a
// thousand times another: a few thousand average them). The passes of all
// forms take turns, five rounds of them, and each move's fastest pass
// counts: the load of a shared machine only slows a pass down, and a busy
// spell then falls on every form alike.
std::vector<std::map<std::string, Figures>> measureAttempts(const Instance& in, const std::vector<Form>& forms) {
    struct Measured {
        std::unique_ptr<Tour> tour;
        std::vector<Move*> moves;
        std::vector<Figures> best;
    };
    std::vector<Measured> measured;
    for (Form form : forms) {
        Measured m;
        m.tour = std::make_unique<Tour>(in, form);
        if (in.localOptimum.empty()) m.tour->identity(in.n);
        else m.tour->start(in.localOptimum);
        m.tour->solve(0, gSmall ? 2000 : in.n >= 5000 ? 2000 : 20000);
        for (const auto& move : m.tour->s->threadEnv(0).heuristic->movePool->moves())
            if (!family(move->name()).empty()) m.moves.push_back(move.get());
        m.best.resize(m.moves.size());
        measured.push_back(std::move(m));
    }
    const uint64_t perMove = gSmall ? 500 : in.n >= 5000 ? 50 : in.n >= 500 ? 2000 : 20000;
    const double leastSeconds = gSmall ? 0.0 : 0.02;
    auto attempt = [](Move* move) {
        const bool made = move->perform();
        if (made) move->propagateAll();
        move->recordOutcome(made ? tarvek::MoveOutcome::Rejected : tarvek::MoveOutcome::Infeasible);
    };
    // A few untimed attempts, then the timed ones. Every attempt is rolled
    // back, so each pass tries the same moves on the same tour (the draws
    // differ; the learners keep learning).
    for (Measured& m : measured)
        for (Move* move : m.moves)
            for (int k = 0; k < 10; ++k) attempt(move);
    for (int round = 0; round < (gSmall ? 1 : 5); ++round) {
        for (Measured& m : measured) {
            for (size_t j = 0; j < m.moves.size(); ++j) {
                Figures figures;
                const uint64_t a0 = bench::allocationCount();
                const double start = bench::threadCpuSeconds();
                while (figures.attempts < perMove || figures.seconds < leastSeconds) {
                    for (int k = 0; k < 16; ++k) attempt(m.moves[j]);
                    figures.attempts += 16;
                    figures.seconds = bench::threadCpuSeconds() - start;
                }
                figures.allocations = bench::allocationCount() - a0;
                if (round == 0 || figures.rate() > m.best[j].rate()) m.best[j] = figures;
            }
        }
    }
    std::vector<std::map<std::string, Figures>> out;
    for (const Measured& m : measured) {
        std::map<std::string, Figures> families;
        for (size_t j = 0; j < m.moves.size(); ++j) {
            Figures& figures = families[family(m.moves[j]->name())];
            figures.attempts += m.best[j].attempts;
            figures.seconds += m.best[j].seconds;
            figures.allocations += m.best[j].allocations;
        }
        out.push_back(std::move(families));
    }
    return out;
}

Figures total(const std::map<std::string, Figures>& families) {
    Figures all;
    for (const auto& [name, figures] : families) {
        all.attempts += figures.attempts;
        all.seconds += figures.seconds;
        all.allocations += figures.allocations;
    }
    return all;
}

void run(const Instance& in, bool quick) {
    std::printf("\n== %s (%d cities), open form ==\n", in.name.c_str(), in.n);
    const std::map<std::string, Figures> families = measureAttempts(in, {Form::Open})[0];
    std::printf("%-20s %14s %18s\n", "family", "attempts/s", "allocations/attempt");
    auto row = [](const std::string& name, const Figures& figures) {
        std::printf("%-20s %14.0f %18.4f\n", name.c_str(), figures.rate(),
                    static_cast<double>(figures.allocations) / static_cast<double>(figures.attempts));
    };
    for (const auto& [name, figures] : families) row(name, figures);
    row("all list moves", total(families));
    if (in.matrix.empty()) return;
    for (const int seconds : {quick ? 1 : 10, quick ? 5 : 60}) {
        if (gSmall && seconds > 1) break;
        Tour fresh(in, Form::Open);
        fresh.identity(in.n);
        fresh.solve(seconds, 0);
        const double length = fresh.length(in);
        std::printf("after %2d s: length %.1f, optimum %.1f, gap %+.2f %%; %lld iterations\n", seconds, length,
                    in.optimum, 100.0 * (length - in.optimum) / in.optimum, qz_stats_get_nb_iterations(fresh.s, -1));
        std::fflush(stdout);
    }
}

// The peer's tour lengths every half CPU second up to the given seconds,
// from the identity tour: entry k is the length after 0.5 (k + 1) s.
std::vector<double> peerCurve(const Instance& in, int seconds) {
    std::vector<int> start(static_cast<size_t>(in.n));
    std::iota(start.begin(), start.end(), 0);
    const double t0 = bench::threadCpuSeconds();
    bench::TourLocalSearch ils(in.x, in.y, start, 1);
    ils.localOptimum();
    const double localSeconds = bench::threadCpuSeconds() - t0;
    const double localOptimum = ils.lengthFromScratch();
    std::vector<double> curve;
    for (int k = 1; k <= 2 * seconds; ++k) {
        ils.iterate(t0 + 0.5 * k);
        curve.push_back(ils.lengthFromScratch());
    }
    std::printf("peer ILS on %d cities: 2-opt + or-opt local optimum %.1f after %.2f CPU s; then %llu kicks, %llu kept\n",
                in.n, localOptimum, localSeconds, static_cast<unsigned long long>(ils.kicks()),
                static_cast<unsigned long long>(ils.improvements()));
    return curve;
}

// The peer's length after the given CPU seconds (the last half second
// passed; its local optimum's length before the first).
double peerAt(const std::vector<double>& curve, double seconds) {
    const auto k = static_cast<size_t>(std::floor(2.0 * seconds));
    if (k == 0) return curve.front();
    return curve[std::min(k, curve.size()) - 1];
}

void runForms(const std::vector<int>& sizes, const std::vector<Form>& forms, bool quick, bool attemptsOnly,
              long long iterations) {
    std::map<int, Instance> instances;
    for (int n : sizes) instances[n] = randomInstance(n, seedOf(n));
    std::map<std::pair<int, Form>, Figures> figures;
    for (int n : sizes) {
        const std::vector<std::map<std::string, Figures>> all = measureAttempts(instances[n], forms);
        for (size_t k = 0; k < forms.size(); ++k) figures[{n, forms[k]}] = total(all[k]);
    }
    std::printf("\n== The forms of the tour: list move attempts per CPU second (ratio to the open form) ==\n");
    std::printf("%-16s %-36s", "form", "link");
    for (int n : sizes) std::printf(" %21d", n);
    std::printf("\n");
    for (Form form : forms) {
        std::printf("%-16s %-36s", formName(form), formText(form));
        for (int n : sizes) {
            const double rate = figures[{n, form}].rate();
            std::printf(" %12.0f (%5.2fx)", rate, rate / figures[{n, Form::Open}].rate());
        }
        std::printf("\n");
    }
    std::fflush(stdout);
    if (gSmall || attemptsOnly) return;

    std::printf("\n== The forms of the tour: length after a solve from the identity tour (one thread, seed 0) ==\n");
    std::printf("(vs peer: over the peer's length after as many CPU seconds as the solve had)\n");
    for (int n : sizes) {
        if (n < 1000) continue;
        const Instance& in = instances[n];
        std::vector<int> seconds = {quick ? 1 : 10};
        if (n >= 10000 || quick) seconds.push_back(quick ? 5 : 60);
        if (iterations > 0) seconds = {600};
        const std::vector<double> peer = peerCurve(in, iterations > 0 ? 60 : seconds.back());
        if (iterations == 0)
            for (int s : seconds) std::printf("%d cities, peer ILS after %d CPU s: %.1f\n", n, s, peerAt(peer, s));
        std::printf("%-16s %8s %8s %8s %12s %10s %14s\n", "form", "cities", "seconds", "CPU s", "length", "vs peer",
                    "iterations");
        for (Form form : forms) {
            for (int s : seconds) {
                Tour fresh(in, form);
                fresh.identity(in.n);
                const double c0 = cpuSeconds();
                // With an iteration limit, the solve ends there or at its
                // time, whichever comes first.
                fresh.solve(s, iterations);
                const double cpu = cpuSeconds() - c0;
                const double length = fresh.length(in);
                std::printf("%-16s %8d %8d %8.1f %12.1f %9.3fx %14lld\n", formName(form), n, s, cpu, length,
                            length / peerAt(peer, cpu), qz_stats_get_nb_iterations(fresh.s, -1));
                std::fflush(stdout);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    gSmall = small;
    bool quick = small;
    bool attemptsOnly = false;
    long long iterations = 0;
    std::vector<Form> forms(std::begin(kForms), std::end(kForms));
    std::vector<int> sizes;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--quick") == 0) quick = true;
        if (std::strcmp(argv[k], "--attempts") == 0) attemptsOnly = true;
        if (std::strcmp(argv[k], "--iterations") == 0 && k + 1 < argc) iterations = std::atoll(argv[k + 1]);
        if (std::strcmp(argv[k], "--cities") == 0 && k + 1 < argc) sizes.push_back(std::atoi(argv[k + 1]));
        if (std::strcmp(argv[k], "--form") == 0 && k + 1 < argc) {
            forms.clear();
            for (Form f : kForms)
                if (std::strcmp(formName(f), argv[k + 1]) == 0) forms.push_back(f);
            if (forms.empty() || forms[0] != Form::Open) forms.insert(forms.begin(), Form::Open);
        }
    }
    const bool chosen = !sizes.empty();
    if (!chosen) {
        sizes = {100};
        if (!small) sizes.push_back(1000);
        if (!quick) sizes.push_back(10000);
    }
    if (!attemptsOnly)
        for (int n : sizes) run(randomInstance(n, seedOf(n)), quick);
    if (!chosen && !attemptsOnly) {
        Instance gr120;
        Instance dantzig42;
        if (readTsplib("gr120.tsp", 6942, gr120)) run(gr120, quick);
        else std::printf("gr120.tsp not found in %s (install glpk-utils)\n", kTspFolder);
        if (readTsplib("dantzig42.tsp", 699, dantzig42)) run(dantzig42, quick);
        else std::printf("dantzig42.tsp not found in %s (install glpk-utils)\n", kTspFolder);
    }
    runForms(sizes, forms, quick, attemptsOnly, iterations);
    return 0;
}
