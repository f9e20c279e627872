// The float moves over sums and comparisons (exchange and increase-in-sum,
// mortgage, clique, propagation), each as the float pool builds it: cost per
// attempt (perform, propagation to the last level, rollback or commit) and
// of perform alone (the move's own work, before the evaluation), heap
// allocations per attempt after a warm-up, the share of attempts that build
// a change and the share that keep every constraint; then a 10 s solve on
// one thread and its gap to the known optimum, with the improvements each of
// these moves made in it.
//
// Model A: 10,000 floats in [0, 10], 200 overlapping equality sums of 50,
// minimise the sum of w_i (x_i - t_i)^2 with t a point that satisfies every
// sum (the optimum is 0). Attempts start from t.
// Model B: a 40 x 40 transportation LP (supplies and demands as equalities,
// float flows); its optimum comes from glpsol (GLPK), run on the same model
// written in CPLEX LP format. Attempts start from the north-west corner.
//
// Usage: FloatSumMovesBench [attempts per move] [solve seconds]
//        (defaults 200000 and 10)
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "moves/Move.h"
#include "moves/MoveFloatClique.h"
#include "moves/MoveFloatPropagation.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"

using namespace tarvek;

namespace {

void onError(QzErrorCode code, const char* message, const char*, const char* function, int, void*) {
    std::fprintf(stderr, "error %d in %s: %s\n", static_cast<int>(code), function, message);
    std::exit(1);
}

const std::set<std::string> kMoves = {"FloatIncreaseInSum", "FloatExchangeInSum", "MoveFloatMortage",
                                      "MoveFloatClique", "MoveFloatPropagation", "MoveFloatPropagation2"};

// A reproducible draw in [0, n).
uint32_t draw(uint64_t& state, uint32_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % n);
}

struct Model {
    BSolver* s = qz_create_solver();
    std::vector<int> x;
    std::vector<double> start;
    int objective = -1;
    std::unique_ptr<ThreadEnv> env;

    Model() { qz_set_verbosity(s, 0); }
    ~Model() {
        env.reset();
        qz_delete_solver(s);
    }
    int make(QzOperator op, const std::vector<int>& operands) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int dc(double v) { return qz_create_double_constant(s, v); }
    // Closes the model and loads the starting point into a thread environment.
    void close() {
        qz_close(s);
        for (size_t k = 0; k < x.size(); ++k) qz_expr_set_double_value(s, x[k], start[k]);
        env = std::make_unique<ThreadEnv>(*s);
        s->model().transformedModel()->loadSolution(s->solution(), *env->heuristic);
    }
};

// Model A (see the header); its optimum is 0.
void buildSeparable(Model& m) {
    const int n = 10000, sums = 200, size = 50;
    uint64_t state = 12345;
    std::vector<double> target(n);
    std::vector<int> terms;
    for (int i = 0; i < n; ++i) {
        target[static_cast<size_t>(i)] = 1.0 + draw(state, 8000) / 1000.0;
        m.x.push_back(m.make(QZ_OP_FLOAT, {m.dc(0.0), m.dc(10.0)}));
        const int gap = m.make(QZ_OP_SUB, {m.x.back(), m.dc(target[static_cast<size_t>(i)])});
        terms.push_back(m.make(QZ_OP_PROD, {m.dc(1.0 + i % 3), gap, gap}));
    }
    for (int k = 0; k < sums; ++k) {
        std::set<int> members;
        while (members.size() < static_cast<size_t>(size)) members.insert(static_cast<int>(draw(state, n)));
        std::vector<int> operands;
        double total = 0;
        for (int i : members) {
            operands.push_back(m.x[static_cast<size_t>(i)]);
            total += target[static_cast<size_t>(i)];
        }
        qz_add_constraint(m.s, m.make(QZ_OP_EQ, {m.make(QZ_OP_SUM, operands), m.dc(total)}));
    }
    m.objective = m.make(QZ_OP_SUM, terms);
    qz_add_objective(m.s, m.objective, QZ_OBJECTIVE_MINIMIZE);
    m.start = target;
    m.close();
}

struct Transportation {
    int n = 40;
    std::vector<int> supply, demand;
    std::vector<std::vector<int>> cost;

    Transportation() {
        uint64_t state = 777;
        supply.resize(static_cast<size_t>(n));
        demand.resize(static_cast<size_t>(n));
        cost.assign(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(n)));
        for (int& v : supply) v = 20 + static_cast<int>(draw(state, 80));
        int total = 0;
        for (int v : supply) total += v;
        // Demands spread the same total.
        for (int j = 0; j < n; ++j) demand[static_cast<size_t>(j)] = total / n + (j < total % n ? 1 : 0);
        for (auto& row : cost)
            for (int& c : row) c = 1 + static_cast<int>(draw(state, 50));
    }

    // The optimum by glpsol, NaN when it cannot be had.
    double glpkOptimum() const {
        char dir[] = "/tmp/floatsumbenchXXXXXX";
        if (!mkdtemp(dir)) return NAN;
        const std::string lp = std::string(dir) + "/transport.lp";
        const std::string out = std::string(dir) + "/transport.out";
        const std::string log = std::string(dir) + "/glpsol.log";
        {
            std::ofstream f(lp);
            f << "Minimize\n obj:";
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) f << " + " << cost[static_cast<size_t>(i)][static_cast<size_t>(j)] << " x_" << i << "_" << j << "\n";
            f << "Subject To\n";
            for (int i = 0; i < n; ++i) {
                f << " s" << i << ":";
                for (int j = 0; j < n; ++j) f << " + x_" << i << "_" << j;
                f << " = " << supply[static_cast<size_t>(i)] << "\n";
            }
            for (int j = 0; j < n; ++j) {
                f << " d" << j << ":";
                for (int i = 0; i < n; ++i) f << " + x_" << i << "_" << j;
                f << " = " << demand[static_cast<size_t>(j)] << "\n";
            }
            f << "End\n";
        }
        const std::string command = "glpsol --lp '" + lp + "' -o '" + out + "' > '" + log + "' 2>&1";
        double value = NAN;
        if (std::system(command.c_str()) == 0) {
            std::ifstream f(out);
            std::string line;
            while (std::getline(f, line)) {
                const auto at = line.find("obj = ");
                if (line.rfind("Objective:", 0) == 0 && at != std::string::npos) value = std::strtod(line.c_str() + at + 6, nullptr);
            }
        }
        for (const std::string& file : {lp, out, log}) unlink(file.c_str());
        rmdir(dir);
        return value;
    }
};

// Model B (see the header), started at the north-west corner.
void buildTransportation(Model& m, const Transportation& t) {
    const int n = t.n;
    std::vector<std::vector<int>> x(static_cast<size_t>(n), std::vector<int>(static_cast<size_t>(n)));
    std::vector<int> terms;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const int bound = std::min(t.supply[static_cast<size_t>(i)], t.demand[static_cast<size_t>(j)]);
            int& e = x[static_cast<size_t>(i)][static_cast<size_t>(j)];
            e = m.make(QZ_OP_FLOAT, {m.dc(0.0), m.dc(bound)});
            m.x.push_back(e);
            terms.push_back(m.make(QZ_OP_PROD, {m.dc(t.cost[static_cast<size_t>(i)][static_cast<size_t>(j)]), e}));
        }
    }
    for (int i = 0; i < n; ++i)
        qz_add_constraint(m.s, m.make(QZ_OP_EQ, {m.make(QZ_OP_SUM, x[static_cast<size_t>(i)]), m.dc(t.supply[static_cast<size_t>(i)])}));
    for (int j = 0; j < n; ++j) {
        std::vector<int> column;
        for (int i = 0; i < n; ++i) column.push_back(x[static_cast<size_t>(i)][static_cast<size_t>(j)]);
        qz_add_constraint(m.s, m.make(QZ_OP_EQ, {m.make(QZ_OP_SUM, column), m.dc(t.demand[static_cast<size_t>(j)])}));
    }
    m.objective = m.make(QZ_OP_SUM, terms);
    qz_add_objective(m.s, m.objective, QZ_OBJECTIVE_MINIMIZE);
    // North-west corner: a basic feasible point.
    m.start.assign(static_cast<size_t>(n * n), 0.0);
    std::vector<int> left = t.supply, need = t.demand;
    for (int i = 0, j = 0; i < n && j < n;) {
        const int q = std::min(left[static_cast<size_t>(i)], need[static_cast<size_t>(j)]);
        m.start[static_cast<size_t>(i * n + j)] = q;
        left[static_cast<size_t>(i)] -= q;
        need[static_cast<size_t>(j)] -= q;
        if (left[static_cast<size_t>(i)] == 0) ++i;
        else ++j;
    }
    m.close();
}

struct Figures {
    double nanoseconds;
    double performNanoseconds;
    double allocations;
    double built;
    double feasible;
};

// Attempts of one move: perform, propagate to the last level, then commit
// one feasible attempt in ten (as a search would) and roll back the others.
Figures measure(Model& m, Move& move, uint64_t attempts) {
    Dag& dag = *m.env->dag;
    uint64_t built = 0, feasible = 0;
    std::chrono::steady_clock::duration performing{};
    auto attempt = [&](uint64_t k) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool performed = move.perform();
        performing += std::chrono::steady_clock::now() - t0;
        if (!performed) {
            move.recordOutcome(MoveOutcome::Infeasible);
            return;
        }
        ++built;
        const bool holds = move.propagateAll() && dag.tentativeViolations().nbViolatedConstraints == 0;
        feasible += holds;
        move.recordOutcome(holds && k % 10 == 0 ? MoveOutcome::Accepted : MoveOutcome::Rejected);
    };
    const uint64_t warmUp = attempts / 10 + 100;
    for (uint64_t k = 0; k < warmUp; ++k) attempt(k);
    built = feasible = 0;
    performing = {};
    const uint64_t before = bench::allocationCount();
    const auto started = std::chrono::steady_clock::now();
    for (uint64_t k = 0; k < attempts; ++k) attempt(k);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const uint64_t allocations = bench::allocationCount() - before;
    if (!dag.isCorrectlyCommitted()) std::fprintf(stderr, "%s left the Dag inconsistent\n", move.name().c_str());
    const auto a = static_cast<double>(attempts);
    return {seconds * 1e9 / a, std::chrono::duration<double>(performing).count() * 1e9 / a, static_cast<double>(allocations) / a, static_cast<double>(built) / a,
            static_cast<double>(feasible) / a};
}

// "strict" or "loose" for the moves built both ways.
const char* mode(Move& move) {
    if (auto* m = dynamic_cast<MoveFloatSumRepair*>(&move)) return m->strictBounds ? "strict" : "loose";
    if (auto* m = dynamic_cast<MoveFloatPropagationBase*>(&move)) return m->strict ? "strict" : "loose";
    return "";
}

void measureAll(const char* label, Model& m, uint64_t attempts) {
    for (const auto& move : m.env->heuristic->movePool->moves()) {
        if (!kMoves.count(move->name())) continue;
        const Figures f = measure(m, *move, attempts);
        std::printf("%-6s %-22s %8s %12.0f %12.0f %12.4f %8.3f %9.3f\n", label, move->name().c_str(), mode(*move),
                    f.nanoseconds, f.performNanoseconds, f.allocations, f.built, f.feasible);
    }
}

// A solve from every float at 0 on one thread, its best value and gap to
// the optimum, and what the moves measured here contributed.
void solve(const char* label, Model& m, double optimum, int seconds) {
    m.env.reset();
    qz_set_nb_threads(m.s, 1);
    qz_set_seed(m.s, 1);
    for (int e : m.x) qz_expr_set_double_value(m.s, e, 0.0);
    const int phase = qz_add_phase(m.s);
    qz_phase_set_time_limit(m.s, phase, seconds);
    qz_solve(m.s);
    const double value = qz_expr_get_double_value(m.s, m.objective);
    const bool feasible = qz_get_solution_status(m.s) >= QZ_STATUS_FEASIBLE;
    std::printf("%-6s solve %d s: %s, value %.6g, optimum %.6g, gap %.6g", label, seconds,
                feasible ? "feasible" : "infeasible", value, optimum, value - optimum);
    if (optimum != 0) std::printf(" (%.3g%%)", 100 * (value - optimum) / std::fabs(optimum));
    std::printf("\n");
    std::printf("%-6s %-22s %-8s %12s %12s %12s\n", "", "move", "", "attempted", "accepted", "improvements");
    for (const auto& move : m.s->threadEnv(0).heuristic->movePool->moves()) {
        if (!kMoves.count(move->name())) continue;
        std::printf("%-6s %-22s %-8s %12llu %12llu %12llu\n", "", move->name().c_str(), mode(*move),
                    static_cast<unsigned long long>(move->nbAttempted), static_cast<unsigned long long>(move->nbAccepted),
                    static_cast<unsigned long long>(move->nbImprovements));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&onError, nullptr);
    const uint64_t attempts = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : small ? 2000 : 200000;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : small ? 1 : 10;
    std::printf("%-6s %-22s %8s %12s %12s %12s %8s %9s\n", "model", "move", "", "ns/attempt", "ns/perform", "allocs/att.", "built",
                "feasible");
    {
        Model a;
        buildSeparable(a);
        measureAll("A", a, attempts);
        solve("A", a, 0.0, seconds);
    }
    {
        const Transportation t;
        const double optimum = t.glpkOptimum();
        if (std::isnan(optimum)) std::printf("B      glpsol gave no optimum (is glpk-utils installed?)\n");
        Model b;
        buildTransportation(b, t);
        measureAll("B", b, attempts);
        solve("B", b, optimum, seconds);
    }
    return 0;
}
