// The rounding moves in the boolean family: behind "roundingMovesEnabled"
// (off by default), after the basic moves and before the fallback flip, a
// cycle then a path at each size k >= 2 that the boolean sums allow, weighted
// by entry k of the cycle and path lists, then one BoolPropSimplex of weight 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "api/qzapi.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "moves/Move.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"

namespace tarvek {
namespace {

struct Rows {
    std::vector<std::pair<std::string, uint32_t>> moves;
    std::vector<int32_t> cycleWeights, pathWeights;
    int32_t neighborhood = 0;
};

// rows x 3 booleans, each row an exactly-one sum.
Rows poolOf(int rows, bool rounding) {
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    std::vector<int> terms;
    for (int i = 0; i < rows; ++i) {
        const int sum = qz_create_expression(s, QZ_OP_SUM);
        for (int j = 0; j < 3; ++j) {
            const int b = qz_create_expression(s, QZ_OP_BOOL);
            qz_expr_add_operand(s, sum, b);
            const int term = qz_create_expression(s, QZ_OP_PROD);
            qz_expr_add_operand(s, term, qz_create_int_constant(s, 1 + (i + 2 * j) % 5));
            qz_expr_add_operand(s, term, b);
            terms.push_back(term);
        }
        const int eq = qz_create_expression(s, QZ_OP_EQ);
        qz_expr_add_operand(s, eq, sum);
        qz_expr_add_operand(s, eq, qz_create_int_constant(s, 1));
        qz_add_constraint(s, eq);
    }
    const int objective = qz_create_expression(s, QZ_OP_SUM);
    for (int t : terms) qz_expr_add_operand(s, objective, t);
    qz_add_objective(s, objective, QZ_OBJECTIVE_MINIMIZE);
    qz_set_advanced_param(s, "roundingMovesEnabled", rounding);
    qz_close(s);
    Rows r;
    {
        ThreadEnv env(*s);
        for (const auto& move : env.heuristic->movePool->moves()) r.moves.emplace_back(move->name(), move->rate);
    }
    r.cycleWeights = s->param().getIntListAdvancedParam("moveCycleWeights");
    r.pathWeights = s->param().getIntListAdvancedParam("movePathWeights");
    r.neighborhood = s->param().getIntAdvancedParam("neighborhoodSize");
    qz_delete_solver(s);
    return r;
}

bool isRounding(const std::string& name) {
    return name.find("BoolCycleSimplex") != std::string::npos || name.find("BoolPathSimplex") != std::string::npos ||
           name == "BoolPropSimplex";
}

TEST(RoundingPortfolioTest, RowsFollowTheSwitchTheSizesAndTheWeightLists) {
    for (int rows : {40, 3}) {
        const Rows off = poolOf(rows, false);
        EXPECT_TRUE(std::none_of(off.moves.begin(), off.moves.end(), [](const auto& m) { return isRounding(m.first); }))
            << rows;
        const Rows on = poolOf(rows, true);
        std::vector<std::pair<std::string, uint32_t>> expected;
        // The rows and the objective, a weighted sum of the booleans.
        const auto sums = static_cast<uint32_t>(rows) + 1;
        for (uint32_t k = 0; k < static_cast<uint32_t>(on.neighborhood); ++k) {
            if (k < on.cycleWeights.size() && k >= 2 && sums >= k)
                expected.emplace_back(std::to_string(k) + "-BoolCycleSimplex", on.cycleWeights[k]);
            if (k < on.pathWeights.size() && k >= 2 && sums >= k)
                expected.emplace_back(std::to_string(k) + "-BoolPathSimplex", on.pathWeights[k]);
        }
        expected.emplace_back("BoolPropSimplex", 1);
        // With four sums only sizes 2 to 4 exist.
        EXPECT_EQ(expected.size() == 7, rows == 3) << rows;
        const auto first = std::find_if(on.moves.begin(), on.moves.end(), [](const auto& m) { return isRounding(m.first); });
        ASSERT_NE(first, on.moves.end()) << rows;
        const auto at = static_cast<size_t>(first - on.moves.begin());
        ASSERT_LE(at + expected.size(), on.moves.size()) << rows;
        const std::vector<std::pair<std::string, uint32_t>> block(first, first + static_cast<long>(expected.size()));
        EXPECT_EQ(block, expected) << rows;
        // The fallback flip closes the boolean family right after them, and
        // every move before them is the same as without the switch.
        EXPECT_EQ(on.moves[at + expected.size()].first, "1-SimpleFlip") << rows;
        using Moves = std::vector<std::pair<std::string, uint32_t>>;
        const Moves before(on.moves.begin(), first);
        ASSERT_LE(at, off.moves.size()) << rows;
        EXPECT_EQ(before, Moves(off.moves.begin(), off.moves.begin() + static_cast<long>(at))) << rows;
    }
}

}  // namespace
}  // namespace tarvek
