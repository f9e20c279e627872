// Closes models of growing size through the flat interface and prints the
// close time, the time per expression and the peak memory: closing (checks,
// types, bound inference, graph build, graph closing) should grow linearly
// with the model. The close is timed with the three bound passes on and off,
// and each pass alone on the closed model.
//
// Each model has D integer decisions, sums of four decisions each bounded by a
// constraint, and one objective summing all decisions; the largest has
// 1,000,000 expressions over 100,000 decisions.
//
// A second table times the structure passes, each alone after the passes
// before it, on models made for them at half and at full size: n equalities
// x_i + 2 y_i == 10 + z_i (float x, y, integer z) for the pivot patterns, n
// twin equalities x_i == y_i, n unaries (sum(x, 0) and iif(c, x, x)), and a
// partition of 100 lists over a domain of 100·n/1,000 values with n/10 fixed
// at facts for the list pass.
//
// `--scale K` (repeatable) times only the first table's model of
// 1,000,000 / K expressions, for profiling one size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSize.h"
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

// ---- Structure passes ----

// Builds one model of the second table through the flat interface.
class StructureModel {
public:
    StructureModel() : solver_(qz_create_solver()) { qz_set_verbosity(solver_, 0); }
    ~StructureModel() { qz_delete_solver(solver_); }
    StructureModel(const StructureModel&) = delete;
    StructureModel& operator=(const StructureModel&) = delete;

    BSolver* solver() const { return solver_; }
    int make(QzOperator op, std::initializer_list<int> operands) {
        const int e = qz_create_expression(solver_, op);
        for (int o : operands) qz_expr_add_operand(solver_, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(solver_, v); }
    int dc(double v) { return qz_create_double_constant(solver_, v); }
    int intVar(long long lo, long long hi) { return make(QZ_OP_INT, {ic(lo), ic(hi)}); }
    int floatVar(double lo, double hi) { return make(QZ_OP_FLOAT, {dc(lo), dc(hi)}); }
    void constrain(int c) { qz_add_constraint(solver_, c); }

private:
    BSolver* solver_;
};

void buildPivots(StructureModel& m, int n) {
    const int objective = qz_create_expression(m.solver(), QZ_OP_SUM);
    for (int i = 0; i < n; ++i) {
        const int x = m.floatVar(-100, 100);
        const int y = m.floatVar(0, 10);
        const int z = m.intVar(0, 10);
        m.constrain(m.make(QZ_OP_EQ, {m.make(QZ_OP_SUM, {x, m.make(QZ_OP_PROD, {m.ic(2), y})}),
                                      m.make(QZ_OP_SUM, {m.ic(10), z})}));
        qz_expr_add_operand(m.solver(), objective, x);
    }
    qz_add_objective(m.solver(), objective, QZ_OBJECTIVE_MINIMIZE);
}

void buildTwins(StructureModel& m, int n) {
    const int objective = qz_create_expression(m.solver(), QZ_OP_SUM);
    for (int i = 0; i < n; ++i) {
        const int x = m.intVar(0, 10 + i % 7);
        const int y = m.intVar(i % 5, 20);
        m.constrain(m.make(QZ_OP_EQ, {x, y}));
        qz_expr_add_operand(m.solver(), objective, x);
    }
    qz_add_objective(m.solver(), objective, QZ_OBJECTIVE_MAXIMIZE);
}

void buildUnaries(StructureModel& m, int n) {
    const int objective = qz_create_expression(m.solver(), QZ_OP_SUM);
    for (int i = 0; i < n; ++i) {
        const int x = m.intVar(0, 10);
        const int unary = i % 2 == 0 ? m.make(QZ_OP_SUM, {x, m.ic(0)})
                                     : m.make(QZ_OP_IIF, {qz_create_expression(m.solver(), QZ_OP_BOOL), x, x});
        qz_expr_add_operand(m.solver(), objective, unary);
    }
    qz_add_objective(m.solver(), objective, QZ_OBJECTIVE_MAXIMIZE);
}

// 100 lists over one domain, each with facts at its first positions: the
// values are spread over the lists, none repeated.
void buildLists(StructureModel& m, int n) {
    const int lists = 100;
    const int domain = lists * n / 1000;
    const int facts = n / 10;
    std::vector<int> list(lists);
    const int partition = qz_create_expression(m.solver(), QZ_OP_PARTITION);
    for (int& l : list) {
        l = m.make(QZ_OP_LIST, {m.ic(domain)});
        qz_expr_add_operand(m.solver(), partition, l);
    }
    m.constrain(partition);
    for (int k = 0; k < facts; ++k)
        m.constrain(m.make(QZ_OP_EQ, {m.make(QZ_OP_AT, {list[k % lists], m.ic(k / lists)}), m.ic(k)}));
    qz_add_objective(m.solver(), m.make(QZ_OP_COUNT, {list[0]}), QZ_OBJECTIVE_MAXIMIZE);
}

struct PassTimes {
    int expressions = 0;
    double close = 0;
    double bounds = 0;  // the three bound passes together
    double lists = 0;
    double constants = 0;
    double unaries = 0;
    double directions = 0;
    double pivots = 0;
    double twins = 0;
    uint32_t found = 0;  // what the pass the model is made for found
};

// Closes the model, then times each pass alone, in the order of the close,
// over a preprocessor of its own.
PassTimes timeStructurePasses(void (*build)(StructureModel&, int), int n) {
    StructureModel m;
    build(m, n);
    PassTimes t;
    t.expressions = qz_nb_expressions(m.solver());
    auto start = Clock::now();
    qz_close(m.solver());
    t.close = since(start);
    BSolver* solver = m.solver();
    DagFixedFields graph;
    Preprocessor p(*solver, graph);
    start = Clock::now();
    p.inferNaNs();
    p.computeBounds(true);
    p.inferBoundsFromConstraints();
    p.computeBounds(false);
    p.markObjectives();
    p.inferBoundsFromObjectives();
    t.bounds = since(start);
    start = Clock::now();
    p.inferLists();
    t.lists = since(start);
    start = Clock::now();
    p.findConstants();
    t.constants = since(start);
    start = Clock::now();
    const uint32_t unaries = p.findUnaries();
    t.unaries = since(start);
    start = Clock::now();
    p.findDirectionPatterns();
    t.directions = since(start);
    const size_t before = p.patternList.size();
    start = Clock::now();
    p.findPivotPatterns();
    t.pivots = since(start);
    start = Clock::now();
    const uint32_t twins = p.findTwins();
    t.twins = since(start);
    if (build == buildPivots) t.found = static_cast<uint32_t>(p.patternList.size() - before);
    else if (build == buildTwins) t.found = twins;
    else if (build == buildUnaries) t.found = unaries;
    else t.found = static_cast<uint32_t>(p.boundStore.emptied.size());  // a consistent model: 0
    return t;
}

void structurePasses(bool small) {
    std::printf("\nStructure passes (seconds; each pass alone after those before it)\n");
    const bench::Table table{{"model", bench::Table::kText}, {"n"}, {"expressions"}, {"close", 3},
                             {"bounds", 3},  {"lists", 3},  {"constants", 3},   {"unaries", 3},
                             {"direction", 3}, {"pivot", 3}, {"twins", 3},     {"found"}};
    table.printHeader();
    struct Family {
        const char* name;
        void (*build)(StructureModel&, int);
    };
    for (const Family& family : {Family{"pivots", buildPivots}, Family{"twins", buildTwins},
                                 Family{"unaries", buildUnaries}, Family{"lists", buildLists}}) {
        for (int n : {50000, 100000}) {
            if (small) n /= 100;
            const PassTimes t = timeStructurePasses(family.build, n);
            table.printRow({family.name, n, t.expressions, t.close, t.bounds, t.lists, t.constants, t.unaries,
                            t.directions, t.pivots, t.twins, t.found});
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    // --scale K (repeatable) runs only the model of 1,000,000 / K expressions
    // and leaves out the structure table: one size alone under perf or
    // callgrind.
    std::vector<int> chosen;
    for (int k = 1; k + 1 < argc; ++k)
        if (std::strcmp(argv[k], "--scale") == 0) {
            const int scale = std::atoi(argv[++k]);
            if (scale < 1 || scale > 100000) {
                std::fprintf(stderr, "--scale takes a whole number from 1 to 100000\n");
                return 2;
            }
            chosen.push_back(scale);
        }
    qz_set_exception_callback(&bench::exitOnError, nullptr);
    const bench::Table table{{"expressions"},   {"graph nodes"}, {"build s", 3},     {"close s", 3},
                             {"no passes s", 3}, {"ratio", 2},    {"close ns/expr", 1}, {"NaNs s", 3},
                             {"bounds s", 3},    {"infer s", 3},  {"peak MiB", 1}};
    table.printHeader();
    // Sizes grow by a factor 2; the last one has 1,000,000 expressions over
    // 100,000 decisions (4 expressions per sum: the sum, its constraint).
    const std::vector<int> scales = !chosen.empty() ? chosen
                                    : small        ? std::vector<int>{800, 400}
                                                   : std::vector<int>{8, 4, 2, 1};
    for (int scale : scales) {
        const int decisions = 100000 / scale;
        const int sums = (1000000 / scale - decisions - 4) / 2;
        const Figures without = run(decisions, sums, false);
        const Figures f = run(decisions, sums, true);
        table.printRow({f.expressions, f.nodes, f.buildSeconds, f.closeSeconds, without.closeSeconds,
                        f.closeSeconds / without.closeSeconds, 1e9 * f.closeSeconds / f.expressions, f.passSeconds[0],
                        f.passSeconds[1], f.passSeconds[2], bench::peakResidentMiB()});
    }
    if (chosen.empty()) structurePasses(small);
    return 0;
}
