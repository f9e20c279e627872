// What the benchmark programs that work through the flat interface share: an
// exception callback that stops the program, the generator of their
// pseudo-random models, expression helpers and the graph colouring model.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "ExitOnError.h"
#include "api/qzapi.h"

namespace bench {

using namespace tarvek;

inline uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

inline int constant(BSolver* s, long long v) { return qz_create_int_constant(s, v); }

inline int expression(BSolver* s, QzOperator op, std::initializer_list<int> operands) {
    const int e = qz_create_expression(s, op);
    for (int o : operands) qz_expr_add_operand(s, e, o);
    return e;
}

// Random edges over the vertices (200, 600 and 8 by default), a number of
// colours: every vertex one colour, the two ends of an edge never the same
// colour, the sum of the colour indexes minimised. Open.
inline BSolver* colouring(int vertices = 200, int edges = 600, int colours = 8) {
    BSolver* s = qz_create_solver();
    std::vector<std::vector<int>> x(vertices, std::vector<int>(colours));
    const int cost = qz_create_expression(s, QZ_OP_SUM);
    for (int v = 0; v < vertices; ++v) {
        const int one = qz_create_expression(s, QZ_OP_SUM);
        for (int c = 0; c < colours; ++c) {
            x[v][c] = qz_create_expression(s, QZ_OP_BOOL);
            qz_expr_add_operand(s, one, x[v][c]);
            if (c > 0) qz_expr_add_operand(s, cost, expression(s, QZ_OP_PROD, {constant(s, c), x[v][c]}));
        }
        qz_add_constraint(s, expression(s, QZ_OP_EQ, {one, constant(s, 1)}));
    }
    uint32_t seed = 5;
    for (int e = 0; e < edges; ++e) {
        const int u = static_cast<int>(nextRandom(seed) % vertices);
        int v = static_cast<int>(nextRandom(seed) % vertices);
        if (v == u) v = (u + 1) % vertices;
        for (int c = 0; c < colours; ++c) {
            const int both = expression(s, QZ_OP_SUM, {x[u][c], x[v][c]});
            qz_add_constraint(s, expression(s, QZ_OP_LEQ, {both, constant(s, 1)}));
        }
    }
    qz_add_objective(s, cost, QZ_OBJECTIVE_MINIMIZE);
    return s;
}

}  // namespace bench
