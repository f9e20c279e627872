// Solves of a generated bin packing (40 bins of capacity 100, 120 items cut
// from the bins and shrunk to a fill of 90 %, 4,800 booleans) on one thread:
// a packing is found for seeds 1 to 5 within an iteration limit, the test
// checks it item by item and bin by bin, and the constraint-guided moves
// are in the pool and show improvements.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "kernel/BSolver.h"
#include "moves/Move.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/MovePool.h"
#include "search/ThreadEnv.h"
#include "../support/BinPackingInstance.h"

namespace tarvek {
namespace {

class BinPackingSolveTest : public ApiTest {};

bool isTreeMove(const std::string& name) {
    return name.find("BinPacking") != std::string::npos || name.find("EjectionChain") != std::string::npos;
}

// A packing takes a few thousand iterations over these seeds (the solve ends
// there: the objective is at its bound); the limit leaves a wide margin.
constexpr long long kIterationLimit = 100000;

TEST_F(BinPackingSolveTest, APackingIsFoundAndTheTreeMovesImprove) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        const auto instance = testing::BinPackingInstance::generate(seed);
        ASSERT_EQ(instance.items(), 120);
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        // The capacity bounds stay comparisons that the trees hold.
        qz_set_advanced_param(s, "knapsackPatternEnabled", 0);
        const auto x = instance.build(s);
        qz_close(s);
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, static_cast<int>(seed));
        qz_phase_set_iteration_limit(s, qz_add_phase(s), kIterationLimit);
        qz_solve(s);
        expectNoReport();
        EXPECT_EQ(qz_get_solution_status(s), QZ_STATUS_OPTIMAL) << "seed " << seed;
        std::vector<long long> load(instance.bins, 0);
        for (int i = 0; i < instance.items(); ++i) {
            int bins = 0;
            for (int b = 0; b < instance.bins; ++b) {
                if (qz_expr_get_int_value(s, x[i][b]) == 0) continue;
                ++bins;
                load[b] += instance.weights[i];
            }
            EXPECT_EQ(bins, 1) << "seed " << seed << " item " << i;
        }
        for (int b = 0; b < instance.bins; ++b) EXPECT_LE(load[b], instance.capacity) << "seed " << seed << " bin " << b;
        // The pool table (printed at verbosity 100 and more) lists them with
        // their improvements.
        const std::string table = s->threadEnv(0).heuristic->statisticsText();
        uint32_t treeMoves = 0;
        uint64_t improvements = 0;
        for (const auto& move : s->threadEnv(0).heuristic->movePool->moves()) {
            if (!isTreeMove(move->name())) continue;
            ++treeMoves;
            improvements += move->nbImprovements;
            EXPECT_NE(table.find("  " + move->name() + " "), std::string::npos) << move->name();
        }
        EXPECT_EQ(treeMoves, 6u);
        EXPECT_GT(improvements, 0u) << "seed " << seed;
        qz_delete_solver(s);
    }
}

// The tree moves follow the move sequences among the advanced boolean moves,
// bin packing before ejection chains, each behind its switch and all behind
// the advanced moves' switch; a model whose constraints the trees do not
// hold gets none.
TEST_F(BinPackingSolveTest, TheTreeMovesInThePool) {
    struct Case {
        const char* off;  // an advanced parameter set to 0, or null
        bool eligible;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> all = {"2-BinPacking",    "3-BinPacking",    "4-BinPacking",
                                          "2-EjectionChain", "3-EjectionChain", "4-EjectionChain"};
    const std::vector<Case> cases = {
        {nullptr, true, all},
        {"moveBinPackingEnabled", true, {"2-EjectionChain", "3-EjectionChain", "4-EjectionChain"}},
        {"moveEjectionChainEnabled", true, {"2-BinPacking", "3-BinPacking", "4-BinPacking"}},
        {"advancedMovesEnabled", true, {}},
        {nullptr, false, {}},
    };
    for (const Case& c : cases) {
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        if (c.off != nullptr) qz_set_advanced_param(s, c.off, 0);
        const int x = qz_create_expression(s, QZ_OP_BOOL);
        const int y = qz_create_expression(s, QZ_OP_BOOL);
        const int top = qz_create_expression(s, c.eligible ? QZ_OP_OR : QZ_OP_XOR);
        qz_expr_add_operand(s, top, x);
        qz_expr_add_operand(s, top, y);
        qz_add_constraint(s, top);
        qz_add_objective(s, x, QZ_OBJECTIVE_MAXIMIZE);
        qz_close(s);
        qz_set_nb_threads(s, 1);
        qz_phase_set_iteration_limit(s, qz_add_phase(s), 1);
        qz_solve(s);
        expectNoReport();
        std::vector<std::string> names;
        for (const auto& move : s->threadEnv(0).heuristic->movePool->moves()) names.push_back(move->name());
        // Right after the move sequences, the first of the advanced moves.
        const auto sequences = std::count_if(names.begin(), names.end(), [](const std::string& name) {
            return name.find("Sequence") != std::string::npos;
        });
        const auto first = names.begin() + std::min<long>(sequences, static_cast<long>(names.size()));
        const std::vector<std::string> after(first, first + std::min<long>(static_cast<long>(c.expected.size()),
                                                                         names.end() - first));
        EXPECT_EQ(after, c.expected) << (c.off != nullptr ? c.off : "defaults");
        EXPECT_EQ(std::count_if(names.begin(), names.end(), isTreeMove), static_cast<long>(c.expected.size()));
        qz_delete_solver(s);
    }
}

}  // namespace
}  // namespace tarvek
