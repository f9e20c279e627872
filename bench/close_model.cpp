// Closes models of growing size through the flat interface and prints the
// close time, the time per expression and the peak memory: closing (checks,
// types, graph build, graph closing) should grow linearly with the model.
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

using namespace tarvek;

namespace {

struct Figures {
    int expressions;
    double buildSeconds;
    double closeSeconds;
    unsigned nodes;
};

Figures run(int decisions, int sums) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    BSolver* solver = qz_create_solver();
    qz_set_verbosity(solver, 0);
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
    qz_delete_solver(solver);
    return {expressions, std::chrono::duration<double>(built - start).count(),
            std::chrono::duration<double>(closed - built).count(), nodes};
}

}  // namespace

int main() {
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    const bench::Table table{{"expressions"}, {"graph nodes"},      {"build s", 3},
                             {"close s", 3},   {"close ns/expr", 1}, {"peak MiB", 1}};
    table.printHeader();
    // Sizes grow by a factor 2; the last one has 1,000,000 expressions over
    // 100,000 decisions (4 expressions per sum: the sum, its constraint).
    for (int scale : {8, 4, 2, 1}) {
        const int decisions = 100000 / scale;
        const int sums = (1000000 / scale - decisions - 4) / 2;
        const Figures f = run(decisions, sums);
        table.printRow({f.expressions, f.nodes, f.buildSeconds, f.closeSeconds, 1e9 * f.closeSeconds / f.expressions,
                        bench::peakMemoryMiB()});
    }
    return 0;
}
