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

// 200 vertices, 600 random edges, 8 colours: every vertex one colour, the two
// ends of an edge never the same colour, the sum of the colour indexes
// minimised. Open.
inline BSolver* colouring() {
    constexpr int kVertices = 200;
    constexpr int kEdges = 600;
    constexpr int kColours = 8;
    BSolver* s = qz_create_solver();
    std::vector<std::vector<int>> x(kVertices, std::vector<int>(kColours));
    const int cost = qz_create_expression(s, QZ_OP_SUM);
    for (int v = 0; v < kVertices; ++v) {
        const int one = qz_create_expression(s, QZ_OP_SUM);
        for (int c = 0; c < kColours; ++c) {
            x[v][c] = qz_create_expression(s, QZ_OP_BOOL);
            qz_expr_add_operand(s, one, x[v][c]);
            if (c > 0) qz_expr_add_operand(s, cost, expression(s, QZ_OP_PROD, {constant(s, c), x[v][c]}));
        }
        qz_add_constraint(s, expression(s, QZ_OP_EQ, {one, constant(s, 1)}));
    }
    uint32_t seed = 5;
    for (int e = 0; e < kEdges; ++e) {
        const int u = static_cast<int>(nextRandom(seed) % kVertices);
        int v = static_cast<int>(nextRandom(seed) % kVertices);
        if (v == u) v = (u + 1) % kVertices;
        for (int c = 0; c < kColours; ++c) {
            const int both = expression(s, QZ_OP_SUM, {x[u][c], x[v][c]});
            qz_add_constraint(s, expression(s, QZ_OP_LEQ, {both, constant(s, 1)}));
        }
    }
    qz_add_objective(s, cost, QZ_OBJECTIVE_MINIMIZE);
    return s;
}

}  // namespace bench
