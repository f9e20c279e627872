// Which models get the sub-MIP move: small linear ones (at most 2,500
// boolean and integer decisions, 10,000 floats and 2,500 constraints, limits
// included; no list decision; every node linear), behind its switch, after
// the knapsack and stock moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/qzapi.h"
#include "kernel/BSolver.h"
#include "moves/Move.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"

namespace tarvek {
namespace {

struct Model {
    BSolver* s = qz_create_solver();
    Model() { qz_set_verbosity(s, 0); }
    ~Model() { qz_delete_solver(s); }
    int make(QzOperator op, const std::vector<int>& operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    int dc(double v) { return qz_create_double_constant(s, v); }
    void constrain(QzOperator op, int left, int right) { qz_add_constraint(s, make(op, {left, right})); }
    std::vector<std::string> pool() {
        qz_close(s);
        ThreadEnv env(*s);
        std::vector<std::string> names;
        for (const auto& move : env.heuristic->movePool->moves()) names.push_back(move->name());
        return names;
    }
};

long long countOf(const std::vector<std::string>& names, const std::string& name) {
    return std::count(names.begin(), names.end(), name);
}

// n decisions of one kind, pairs of neighbours summed under a bound until
// the number of constraints is reached, the objective their sum.
struct Shape {
    const char* label;
    QzOperator kind;
    int decisions;
    int constraints;
    bool product;  // a product of two decisions in the objective
    bool list;     // a list decision counted by a constraint
    bool expected;
};

std::vector<std::string> poolOf(const Shape& c, bool enabled = true) {
    Model m;
    std::vector<int> x;
    for (int k = 0; k < c.decisions; ++k)
        x.push_back(c.kind == QZ_OP_BOOL ? m.make(QZ_OP_BOOL)
                    : c.kind == QZ_OP_INT ? m.make(QZ_OP_INT, {m.ic(0), m.ic(3)})
                                          : m.make(QZ_OP_FLOAT, {m.dc(0), m.dc(3)}));
    // Distinct pairs (k, k + d), d = 1, 2, ..., so that no two constraints
    // are the same.
    int made = 0;
    for (int d = 1; made < c.constraints; ++d)
        for (int k = 0; k + d < c.decisions && made < c.constraints; ++k, ++made)
            m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {x[k], x[k + d]}), m.ic(3 + d));
    std::vector<int> terms = x;
    if (c.product) terms.push_back(m.make(QZ_OP_PROD, {x[0], x[1]}));
    if (c.list) {
        const int list = m.make(QZ_OP_LIST, {m.ic(4)});
        m.constrain(QZ_OP_GEQ, m.make(QZ_OP_COUNT, {list}), m.ic(1));
    }
    qz_add_objective(m.s, m.make(QZ_OP_SUM, terms), QZ_OBJECTIVE_MAXIMIZE);
    qz_set_advanced_param(m.s, "moveSubMipEnabled", enabled);
    // A continuous model gets the sub-MIP move only without the full-simplex
    // move (below): the float rows test the sub-MIP move's own limits.
    if (c.kind == QZ_OP_FLOAT) qz_set_advanced_param(m.s, "moveFloatFullSimplexEnabled", 0);
    return m.pool();
}

TEST(SubMipPortfolioTest, TheSubMipMoveFollowsTheModelsSizeAndLinearity) {
    const std::vector<Shape> cases = {
        {"2,500 booleans", QZ_OP_BOOL, 2500, 10, false, false, true},
        {"2,501 booleans", QZ_OP_BOOL, 2501, 10, false, false, false},
        {"2,500 integers", QZ_OP_INT, 2500, 10, false, false, true},
        {"2,501 integers", QZ_OP_INT, 2501, 10, false, false, false},
        {"10,000 floats", QZ_OP_FLOAT, 10000, 10, false, false, true},
        {"10,001 floats", QZ_OP_FLOAT, 10001, 10, false, false, false},
        {"2,500 constraints", QZ_OP_BOOL, 100, 2500, false, false, true},
        {"2,501 constraints", QZ_OP_BOOL, 100, 2501, false, false, false},
        {"a product of two decisions", QZ_OP_BOOL, 20, 10, true, false, false},
        {"a list decision", QZ_OP_BOOL, 20, 10, false, true, false},
    };
    for (const Shape& c : cases) {
        const std::vector<std::string> names = poolOf(c);
        EXPECT_EQ(countOf(names, "MoveSubMIP"), c.expected ? 1 : 0) << c.label;
        // One move, the last of the pool: after the knapsack and stock moves.
        if (c.expected) {
            EXPECT_EQ(names.back(), "MoveSubMIP") << c.label;
        }
    }
}

TEST(SubMipPortfolioTest, TheSwitchTurnsTheMoveOff) {
    const Shape c = {"small", QZ_OP_BOOL, 30, 20, false, false, true};
    EXPECT_EQ(countOf(poolOf(c, true), "MoveSubMIP"), 1);
    EXPECT_EQ(countOf(poolOf(c, false), "MoveSubMIP"), 0);
}

// A mixed model of booleans, integers and floats: one sub-MIP move, last.
TEST(SubMipPortfolioTest, AMixedModelHasTheMoveLast) {
    Model m;
    std::vector<int> x;
    for (int k = 0; k < 6; ++k) x.push_back(m.make(QZ_OP_BOOL));
    for (int k = 0; k < 4; ++k) x.push_back(m.make(QZ_OP_INT, {m.ic(0), m.ic(5)}));
    for (int k = 0; k < 4; ++k) x.push_back(m.make(QZ_OP_FLOAT, {m.dc(0), m.dc(2.5)}));
    for (int k = 0; k + 4 < 14; ++k) m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {x[k], x[k + 2], x[k + 4]}), m.dc(4.5));
    std::vector<int> weighted;
    for (size_t k = 0; k < x.size(); ++k) weighted.push_back(m.make(QZ_OP_PROD, {m.ic(static_cast<long long>(k % 3 + 1)), x[k]}));
    qz_add_objective(m.s, m.make(QZ_OP_SUM, weighted), QZ_OBJECTIVE_MAXIMIZE);
    const std::vector<std::string> names = m.pool();
    EXPECT_EQ(countOf(names, "MoveSubMIP"), 1);
    EXPECT_EQ(names.back(), "MoveSubMIP");
}

// A continuous linear model: the full-simplex move solves its whole LP, and
// the sub-MIP move, whose root node would be a part of that LP, is left out;
// without the full-simplex move the sub-MIP move is there. A model with one
// boolean among the floats keeps the sub-MIP move beside its float moves.
TEST(SubMipPortfolioTest, AContinuousModelLeavesItsLpToTheFullSimplexMove) {
    for (int fullSimplex : {1, 0}) {
        for (bool oneBoolean : {false, true}) {
            Model m;
            std::vector<int> x;
            for (int k = 0; k < 8; ++k) x.push_back(m.make(QZ_OP_FLOAT, {m.dc(0), m.dc(4)}));
            if (oneBoolean) x.push_back(m.make(QZ_OP_BOOL));
            for (size_t k = 0; k + 2 < x.size(); ++k)
                m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {x[k], x[k + 1], x[k + 2]}), m.dc(5.5));
            qz_add_objective(m.s, m.make(QZ_OP_SUM, x), QZ_OBJECTIVE_MAXIMIZE);
            qz_set_advanced_param(m.s, "moveFloatFullSimplexEnabled", fullSimplex);
            const std::vector<std::string> names = m.pool();
            const std::string label = std::string(oneBoolean ? "one boolean" : "continuous") + ", full simplex " +
                                      std::to_string(fullSimplex);
            EXPECT_EQ(countOf(names, "MoveFloatFullSimplex") > 0, fullSimplex == 1 && !oneBoolean) << label;
            EXPECT_EQ(countOf(names, "MoveSubMIP"), fullSimplex == 1 && !oneBoolean ? 0 : 1) << label;
        }
    }
}

}  // namespace
}  // namespace tarvek
