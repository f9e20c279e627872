#pragma once

// Small solvers the file tests save and load, built through the flat interface.
#include <string>

#include "api/qzapi.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"

namespace tarvek::iotest {

// Owns a solver handle; verbosity 0 so that closing prints nothing.
struct Solver {
    BSolver* s = qz_create_solver();
    Solver() { qz_set_verbosity(s, 0); }
    ~Solver() { qz_delete_solver(s); }
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;
    operator BSolver*() const { return s; }
    BSolver* operator->() const { return s; }
};

inline int expression(BSolver* s, QzOperator op, std::initializer_list<int> operands) {
    const int e = qz_create_expression(s, op);
    for (int operand : operands) qz_expr_add_operand(s, e, operand);
    return e;
}

// A closed model of ten expressions (#k is expression k) with two phases,
// modified parameters and a feasible solution:
//   #0 x = bool() "x", #1 const 0.5, #2 const 2.5, #3 y = float(#1, #2),
//   #4 const 3, #5 z = list(#4) "z", #6 sum(#0, #3), #7 const 2,
//   #8 leq(#6, #7) (constraint), #9 count(#5); maximize #6 (bound 3.5),
//   minimize #9.
// Phase 0: 10 s, objective 0; phase 1: disabled, 1000 iterations, objective 1.
// seed 7, 3 threads, annealing level 2, verbosity 0, displays every 5 s;
// advanced: finalCheckEnabled, moveSwapWeights {1, 2}, qzpExpansionLimit 50,
// syncIterations 5000000000. Solution x = 1, y = 0.75, z = {2, 0}.
inline void buildRichModel(BSolver* s) {
    const int x = qz_create_expression(s, QZ_OP_BOOL);
    qz_expr_set_name(s, x, "x");
    const int y = expression(s, QZ_OP_FLOAT, {qz_create_double_constant(s, 0.5), qz_create_double_constant(s, 2.5)});
    const int z = expression(s, QZ_OP_LIST, {qz_create_int_constant(s, 3)});
    qz_expr_set_name(s, z, "z");
    const int sum = expression(s, QZ_OP_SUM, {x, y});
    const int fits = expression(s, QZ_OP_LEQ, {sum, qz_create_int_constant(s, 2)});
    qz_add_constraint(s, fits);
    const int count = expression(s, QZ_OP_COUNT, {z});
    qz_add_objective(s, sum, QZ_OBJECTIVE_MAXIMIZE);
    qz_add_objective(s, count, QZ_OBJECTIVE_MINIMIZE);
    qz_close(s);
    qz_add_phase(s);
    qz_phase_set_time_limit(s, 0, 10);
    qz_phase_set_optimized_objective(s, 0, 0);
    qz_add_phase(s);
    qz_phase_set_enabled(s, 1, false);
    qz_phase_set_iteration_limit(s, 1, 1000);
    qz_set_seed(s, 7);
    qz_set_nb_threads(s, 3);
    qz_set_annealing_level(s, 2);
    qz_set_verbosity(s, 0);
    qz_set_time_between_displays(s, 5);
    qz_set_double_objective_bound(s, 0, 3.5);
    qz_set_advanced_param(s, "finalCheckEnabled", 1);
    qz_set_advanced_param(s, "qzpExpansionLimit", 50);
    s->param().setIntListAdvancedParam("moveSwapWeights", {1, 2});
    s->param().setLongAdvancedParam("syncIterations", 5000000000LL);
    qz_expr_set_int_value(s, x, 1);
    qz_expr_set_double_value(s, y, 0.75);
    qz_collection_add(s, z, 2);
    qz_collection_add(s, z, 0);
}

}  // namespace tarvek::iotest
