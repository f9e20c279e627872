// Closes models of growing size through the flat interface and prints the
// close time, the time per expression and the peak memory: closing (checks,
// types, bound inference, graph build, graph closing) should grow linearly
// with the model. The close is timed with the three bound passes on and off,
// and each pass alone on the closed model.
//
// Each model has D integer decisions, sums of four decisions each bounded by a
// constraint, and one objective summing all decisions; the largest has
// 1,000,000 expressions over 100,000 decisions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "preprocess/Preprocessor.h"

using namespace tarvek;

namespace {

struct Figures {
    int expressions;
    double buildSeconds;
    double closeSeconds;
    unsigned nodes;
    double closeWithoutPassesSeconds = 0;
    double passSeconds[3] = {0, 0, 0};
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Each bound pass alone, in their order, over a preprocessor of its own.
void timePasses(BSolver* solver, Figures& f) {
    DagFixedFields graph;
    Preprocessor p(*solver, graph);
    auto start = Clock::now();
    p.inferNaNs();
    f.passSeconds[0] = since(start);
    start = Clock::now();
    p.computeBounds(true);
    f.passSeconds[1] = since(start);
    start = Clock::now();
    p.inferBoundsFromConstraints();
    p.computeBounds(false);
    p.markObjectives();
    p.inferBoundsFromObjectives();
    f.passSeconds[2] = since(start);
}

Figures run(int decisions, int sums, bool withPasses) {
    const auto start = Clock::now();
    BSolver* solver = qz_create_solver();
    qz_set_verbosity(solver, 0);
    for (const char* pass : {"inferNaNsEnabled", "computeBoundsEnabled", "inferBoundsEnabled"})
        qz_set_advanced_param(solver, pass, withPasses ? 1 : 0);
    const int zero = qz_create_int_constant(solver, 0);
    const int ten = qz_create_int_constant(solver, 10);
    const int limit = qz_create_int_constant(solver, 25);
    std::vector<int> x(static_cast<size_t>(decisions));
    for (int& d : x) {
        d = qz_create_expression(solver, QZ_OP_INT);
        qz_expr_add_operand(solver, d, zero);
        qz_expr_add_operand(solver, d, ten);
    }
    uint32_t state = 12345;
    auto draw = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((static_cast<uint64_t>(state) * static_cast<uint64_t>(decisions)) >> 32);
    };
    for (int i = 0; i < sums; ++i) {
        const int s = qz_create_expression(solver, QZ_OP_SUM);
        for (int k = 0; k < 4; ++k) qz_expr_add_operand(solver, s, x[static_cast<size_t>(draw())]);
        const int c = qz_create_expression(solver, QZ_OP_LEQ);
        qz_expr_add_operand(solver, c, s);
        qz_expr_add_operand(solver, c, limit);
        qz_add_constraint(solver, c);
    }
    const int objective = qz_create_expression(solver, QZ_OP_SUM);
    for (int d : x) qz_expr_add_operand(solver, objective, d);
    qz_add_objective(solver, objective, QZ_OBJECTIVE_MAXIMIZE);
    const int expressions = qz_nb_expressions(solver);
    const auto built = Clock::now();
    qz_close(solver);
    const auto closed = Clock::now();
    const unsigned nodes = solver->model().transformedModel()->graph.nodeCount;
    Figures f{expressions, std::chrono::duration<double>(built - start).count(),
              std::chrono::duration<double>(closed - built).count(), nodes};
    if (withPasses) timePasses(solver, f);
    qz_delete_solver(solver);
    return f;
}

}  // namespace

int main() {
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    const bench::Table table{{"expressions"},   {"graph nodes"}, {"build s", 3},     {"close s", 3},
                             {"no passes s", 3}, {"ratio", 2},    {"close ns/expr", 1}, {"NaNs s", 3},
                             {"bounds s", 3},    {"infer s", 3},  {"peak MiB", 1}};
    table.printHeader();
    // Sizes grow by a factor 2; the last one has 1,000,000 expressions over
    // 100,000 decisions (4 expressions per sum: the sum, its constraint).
    for (int scale : {8, 4, 2, 1}) {
        const int decisions = 100000 / scale;
        const int sums = (1000000 / scale - decisions - 4) / 2;
        const Figures without = run(decisions, sums, false);
        const Figures f = run(decisions, sums, true);
        table.printRow({f.expressions, f.nodes, f.buildSeconds, f.closeSeconds, without.closeSeconds,
                        f.closeSeconds / without.closeSeconds, 1e9 * f.closeSeconds / f.expressions, f.passSeconds[0],
                        f.passSeconds[1], f.passSeconds[2], bench::peakResidentMiB()});
    }
    return 0;
}
