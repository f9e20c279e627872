// Times the inconsistency-core search on two infeasible models and prints
// the core size and the rule applications it took:
//  (a) 100,000 bound constraints on separate decisions, then two bound
//      constraints that contradict each other (a core of 2 found among many
//      constraints that propagation touches once);
//  (b) a chain x(i+1) >= x(i) + 1 for i < 200, then x(200) <= 199 (a core of
//      201, each constraint found by a pass of its own).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "BenchSize.h"
#include "BenchSupport.h"
#include "api/qzapi.h"
#include "kernel/BInconsistency.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "preprocess/BoundStore.h"
#include "preprocess/CpEngine.h"

using namespace tarvek;

namespace {

void onError(QzErrorCode code, const char* message, const char*, const char* function, int, void*) {
    std::fprintf(stderr, "error %d in %s: %s\n", static_cast<int>(code), function, message);
    std::exit(1);
}

int make(BSolver* s, QzOperator op, std::initializer_list<int> operands) {
    const int e = qz_create_expression(s, op);
    for (int o : operands) qz_expr_add_operand(s, e, o);
    return e;
}

int intVar(BSolver* s, long long lo, long long hi) {
    return make(s, QZ_OP_INT, {qz_create_int_constant(s, lo), qz_create_int_constant(s, hi)});
}

// The model is closed with the bound passes off, so that the close does not
// already find it inconsistent and the search starts from the declared
// bounds.
BSolver* build(const std::function<void(BSolver*)>& constraints) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "preprocessingEnabled", 0);
    constraints(s);
    qz_close(s);
    return s;
}

void measure(const bench::Table& table, const char* name, BSolver* s) {
    const auto start = std::chrono::steady_clock::now();
    BoundStore store(*s);
    CpEngine engine(store);
    engine.computeInconsistencyCore(s->inconsistency());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    table.printRow({name, qz_nb_constraints(s), qz_nb_expressions(s), seconds, s->inconsistency().causeCount(),
                    static_cast<double>(engine.workDone())});
    qz_delete_solver(s);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    qz_set_exception_callback(&onError, nullptr);
    const bench::Table table{{"model", bench::Table::kText}, {"constraints"}, {"expressions"}, {"seconds", 3},
                             {"core"},                        {"rule applications"}};
    table.printHeader();
    measure(table, "(a) bounds", build([small](BSolver* s) {
                const int five = qz_create_int_constant(s, 5);
                for (int i = 0; i < (small ? 1000 : 100000); ++i) qz_add_constraint(s, make(s, QZ_OP_LEQ, {intVar(s, 0, 10), five}));
                const int y = intVar(s, 0, 10);
                qz_add_constraint(s, make(s, QZ_OP_GEQ, {y, five}));
                qz_add_constraint(s, make(s, QZ_OP_LEQ, {y, qz_create_int_constant(s, 3)}));
                qz_add_objective(s, y, QZ_OBJECTIVE_MAXIMIZE);
            }));
    measure(table, "(b) chain", build([](BSolver* s) {
                const int one = qz_create_int_constant(s, 1);
                int previous = intVar(s, 0, 1000);
                for (int i = 0; i < 200; ++i) {
                    const int next = intVar(s, 0, 1000);
                    qz_add_constraint(s, make(s, QZ_OP_GEQ, {next, make(s, QZ_OP_SUM, {previous, one})}));
                    previous = next;
                }
                qz_add_constraint(s, make(s, QZ_OP_LEQ, {previous, qz_create_int_constant(s, 199)}));
                qz_add_objective(s, previous, QZ_OBJECTIVE_MAXIMIZE);
            }));
    return 0;
}
