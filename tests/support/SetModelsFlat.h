#pragma once

// The set models of SetModels.h through the flat interface.

#include <vector>

#include "SetModels.h"
#include "api/qzapi.h"

namespace tarvek::testing {

// The model through the flat interface: one boolean per column, one sum per
// row (at least 1, or exactly 1), the cost minimised. Left open.
inline void buildFlat(BSolver* solver, const SetSystem& s) {
    const int32_t n = s.columns();
    std::vector<int> x(static_cast<size_t>(n));
    std::vector<int> rowSum(static_cast<size_t>(s.rows));
    for (int& r : rowSum) r = qz_create_expression(solver, QZ_OP_SUM);
    const int costs = qz_create_expression(solver, QZ_OP_ARRAY);
    const int items = qz_create_expression(solver, QZ_OP_ARRAY);
    for (int32_t j = 0; j < n; ++j) {
        x[static_cast<size_t>(j)] = qz_create_expression(solver, QZ_OP_BOOL);
        qz_expr_add_operand(solver, items, x[static_cast<size_t>(j)]);
        qz_expr_add_operand(solver, costs, qz_create_int_constant(solver, s.cost[static_cast<size_t>(j)]));
        for (int32_t p = s.start[static_cast<size_t>(j)]; p < s.start[static_cast<size_t>(j) + 1]; ++p)
            qz_expr_add_operand(solver, rowSum[static_cast<size_t>(s.rowIndex[static_cast<size_t>(p)])],
                                x[static_cast<size_t>(j)]);
    }
    for (const int r : rowSum) {
        const int c = qz_create_expression(solver, s.partitioning ? QZ_OP_EQ : QZ_OP_GEQ);
        qz_expr_add_operand(solver, c, r);
        qz_expr_add_operand(solver, c, qz_create_int_constant(solver, 1));
        qz_add_constraint(solver, c);
    }
    const int cost = qz_create_expression(solver, QZ_OP_SCALAR);
    qz_expr_add_operand(solver, cost, costs);
    qz_expr_add_operand(solver, cost, items);
    qz_add_objective(solver, cost, QZ_OBJECTIVE_MINIMIZE);
}

}  // namespace tarvek::testing
