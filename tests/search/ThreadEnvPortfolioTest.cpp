// The move portfolio a thread environment builds for a model: which moves
// exist, in which order and with which weights, under the default weight
// lists and switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/qzapi.h"
#include "kernel/AdvancedParam.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/KernelError.h"
#include "moves/Move.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/MovePool.h"
#include "search/ThreadEnv.h"

namespace tarvek {
namespace {

// A model built through the flat interface, closed on demand.
struct Model {
    BSolver* s = qz_create_solver();
    ~Model() { qz_delete_solver(s); }

    int make(QzOperator op, const std::vector<int>& operands = {}) {
        const int e = qz_create_expression(s, op);
        for (int o : operands) qz_expr_add_operand(s, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(s, v); }
    int dc(double v) { return qz_create_double_constant(s, v); }
    void constrain(QzOperator op, int left, int right) { qz_add_constraint(s, make(op, {left, right})); }

    // Rows of booleans, each row an exactly-one sum; the objective weighs
    // every boolean.
    std::vector<int> assignmentRows(int rows, int columns) {
        std::vector<int> all;
        for (int i = 0; i < rows; ++i) {
            std::vector<int> row;
            for (int j = 0; j < columns; ++j) row.push_back(make(QZ_OP_BOOL));
            constrain(QZ_OP_EQ, make(QZ_OP_SUM, row), ic(1));
            all.insert(all.end(), row.begin(), row.end());
        }
        return all;
    }
    void minimise(const std::vector<int>& terms) {
        std::vector<int> weighted;
        for (size_t k = 0; k < terms.size(); ++k) weighted.push_back(make(QZ_OP_PROD, {ic(static_cast<long long>(k % 5 + 1)), terms[k]}));
        qz_add_objective(s, make(QZ_OP_SUM, weighted), QZ_OBJECTIVE_MINIMIZE);
    }
    // The names of the pool of a thread environment over the closed model.
    std::vector<std::string> pool() {
        if (qz_get_state(s) == QZ_STATE_MODELING) qz_close(s);
        ThreadEnv env(*s);
        std::vector<std::string> names;
        for (const auto& move : env.heuristic->movePool->moves()) names.push_back(move->name());
        return names;
    }
};

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

size_t position(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// 60 exactly-one sums: rolls of shifts 1, 2, 3 and 25 of size 50 and a
// mirror of size 50; 20 sums: rolls of shifts 1, 2 and 3 of size 20 and no
// shift-10 roll (it needs half the run to reach half the largest size).
TEST(ThreadEnvPortfolioTest, LargeRollsAndMirrorFollowTheNumberOfExactlyOneSums) {
    for (int rows : {60, 20}) {
        Model m;
        m.minimise(m.assignmentRows(rows, 3));
        const std::vector<std::string> names = m.pool();
        const std::string size = std::to_string(std::min(rows, 50));
        for (int shift : {1, 2, 3}) EXPECT_TRUE(has(names, "8-" + size + "-" + std::to_string(shift) + "-Roll")) << rows;
        EXPECT_EQ(has(names, "8-50-25-Roll"), rows == 60);
        EXPECT_FALSE(has(names, "8-20-10-Roll"));
        EXPECT_TRUE(has(names, "8-" + size + "-Mirror"));
        // The small rolls and mirrors of the weight lists come first, from size 2.
        EXPECT_EQ(names.front(), "2-1-Roll");
        EXPECT_TRUE(has(names, "8-3-Roll"));
        EXPECT_TRUE(has(names, "8-Scramble"));
        EXPECT_FALSE(has(names, "9-1-Roll"));  // the list has 9 entries
        // Then the sequences and the set partition, before the basic moves.
        EXPECT_LT(position(names, "8-Mirror"), position(names, "2-MoveBoolSequence"));
        EXPECT_LT(position(names, "4-MoveBoolSequence"), position(names, "SetPartition"));
        EXPECT_LT(position(names, "SetPartition"), position(names, "1-Balance"));
        EXPECT_EQ(std::count(names.begin(), names.end(), "2-MoveBoolSequence"), 2);
        // The boolean family ends with the fallback flip; the sub-MIP move
        // of a small linear model closes the pool.
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(names[names.size() - 2], "1-SimpleFlip");
        EXPECT_EQ(names.back(), "MoveSubMIP");
    }
}

// Boolean sums under inequalities: with the default weight lists (entry 0
// unused) the flips come in sizes 1 to 8, paths from 2, feasibility paths
// from 1, cycles from 2 and, the fork lists having four entries, the fork
// cycles and paths of size 3.
TEST(ThreadEnvPortfolioTest, DefaultWeightListsGiveTheSizesOfTheBasicMoves) {
    Model m;
    std::vector<int> b;
    for (int k = 0; k < 40; ++k) b.push_back(m.make(QZ_OP_BOOL));
    for (int k = 0; k < 40; k += 4) m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {b[k], b[k + 1], b[k + 2], b[(k + 5) % 40]}), m.ic(2));
    m.minimise(b);
    const std::vector<std::string> names = m.pool();
    for (int k = 1; k <= 8; ++k) EXPECT_TRUE(has(names, std::to_string(k) + "-Flip")) << k;
    EXPECT_FALSE(has(names, "9-Flip"));
    EXPECT_FALSE(has(names, "0-Flip"));
    EXPECT_TRUE(has(names, "1-FeasPath"));
    EXPECT_FALSE(has(names, "1-Path"));
    EXPECT_TRUE(has(names, "8-Path"));
    EXPECT_TRUE(has(names, "2-Cycle"));
    EXPECT_FALSE(has(names, "1-Cycle"));
    for (const char* fork : {"3-2-ForkCycle", "3-3-ForkCycle", "3-2-ForkPath", "3-3-ForkPath"}) EXPECT_TRUE(has(names, fork)) << fork;
    EXPECT_FALSE(has(names, "4-2-ForkCycle"));
    // Size by size: balance, swap, flip, path, feasibility path, cycle, forks.
    EXPECT_LT(position(names, "3-Flip"), position(names, "3-Path"));
    EXPECT_LT(position(names, "3-Path"), position(names, "3-FeasPath"));
    EXPECT_LT(position(names, "3-FeasPath"), position(names, "3-Cycle"));
    EXPECT_LT(position(names, "3-Cycle"), position(names, "3-2-ForkCycle"));
    EXPECT_LT(position(names, "3-3-ForkPath"), position(names, "4-Balance"));
    // No exactly-one sum: no TSP move, no set partition.
    EXPECT_FALSE(has(names, "2-1-Roll"));
    EXPECT_FALSE(has(names, "SetPartition"));
}

// Integer flows in equality sums: the integer family per size (simple and
// small flips, paths from 1, cycles from 2), then the four sequences.
TEST(ThreadEnvPortfolioTest, IntegerFamilyAndItsSequences) {
    Model m;
    std::vector<int> x;
    for (int k = 0; k < 6; ++k) x.push_back(m.make(QZ_OP_INT, {m.ic(0), m.ic(9)}));
    m.constrain(QZ_OP_EQ, m.make(QZ_OP_SUM, {x[0], x[1], x[2]}), m.ic(9));
    m.constrain(QZ_OP_EQ, m.make(QZ_OP_SUM, {x[3], x[4], x[5]}), m.ic(9));
    m.constrain(QZ_OP_EQ, m.make(QZ_OP_SUM, {x[0], x[3]}), m.ic(6));
    m.minimise(x);
    const std::vector<std::string> names = m.pool();
    const std::vector<std::string> first = {"1-IntSimpleFlip", "1-1-IntSmallFlip", "1-MoveIntKPath", "2-IntSimpleFlip",
                                            "2-1-IntSmallFlip", "2-MoveIntKPath", "2-MoveIntCycle"};
    ASSERT_GE(names.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7), first);
    EXPECT_TRUE(has(names, "3-MoveIntKPath"));
    EXPECT_FALSE(has(names, "4-MoveIntKPath"));  // three constrained sums
    const std::vector<std::string> sequences = {"2-MoveIntSequence", "3-MoveIntSequence", "4-MoveIntSequence",
                                                "8-MoveIntSequence"};
    for (const auto& q : sequences) EXPECT_TRUE(has(names, q)) << q;
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "8-MoveIntSequence");
    EXPECT_EQ(names.back(), "MoveSubMIP");
}

// Floats in constrained sums of a continuous linear model: the simplex
// moves first (the propagation one, then paths from size 1 and cycles from
// size 2), flips, cycles and paths per size, the balance, the knapsack and
// bin-packing moves, the float sequences and a full-simplex move, then the
// second full-simplex move at the very end (no sub-MIP move: the full-simplex
// move solves this model's whole LP).
TEST(ThreadEnvPortfolioTest, FloatFamilyAndItsSequences) {
    Model m;
    std::vector<int> f;
    for (int k = 0; k < 4; ++k) f.push_back(m.make(QZ_OP_FLOAT, {m.dc(0), m.dc(5)}));
    m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {f[0], f[1], f[2]}), m.dc(7.5));
    m.constrain(QZ_OP_GEQ, m.make(QZ_OP_SUM, {f[1], f[3]}), m.dc(1.5));
    qz_add_objective(m.s, m.make(QZ_OP_SUM, f), QZ_OBJECTIVE_MAXIMIZE);
    const std::vector<std::string> names = m.pool();
    const std::vector<std::string> first = {"FloatPropSimplex",  "1-FloatPathSimplex", "2-FloatPathSimplex",
                                            "2-FloatCycleSimplex", "1-FloatNormalFlip", "1-FloatSimpleFlip",
                                            "1-MoveFloatKPath",  "2-FloatNormalFlip",  "2-FloatSimpleFlip",
                                            "2-MoveFloatCycle",  "2-MoveFloatKPath"};
    ASSERT_GE(names.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(first.size())), first);
    const size_t start = position(names, "FloatIncreaseInSum");
    const std::vector<std::string> tail = {
        "FloatIncreaseInSum",    "FloatExchangeInSum",    "FloatBalance",        "MoveFloatMortage",
        "MoveFloatMortage",      "MoveFloatClique",       "MoveFloatClique",     "MoveFloatPropagation",
        "MoveFloatPropagation",  "MoveFloatPropagation2", "MoveFloatPropagation2", "MoveFloatKnapsack",
        "MoveFloatBinPacking",   "2-MoveFloatSequence",   "3-MoveFloatSequence", "4-MoveFloatSequence",
        "8-MoveFloatSequence",   "MoveFloatFullSimplex",  "MoveFloatFullSimplex"};
    ASSERT_EQ(names.size(), start + tail.size());
    EXPECT_EQ(std::vector<std::string>(names.begin() + static_cast<long>(start), names.end()), tail);
}

// The simplex moves behind their three switches, on linear models only, with
// the weights of the path and cycle lists; the full-simplex move only on a
// model of floats alone.
TEST(ThreadEnvPortfolioTest, SimplexMovesFollowTheirSwitchesAndTheModel) {
    struct Case {
        const char* label;
        bool diversification, simplex, fullSimplex;
        bool boolean;     // one boolean in a sum with the floats
        bool nonLinear;   // a product of two floats in the objective
        int lpGuided;     // propagation, path and cycle simplex moves
        int full;         // full-simplex moves
    };
    const std::vector<Case> cases = {
        {"defaults", true, true, true, false, false, 6, 2},
        {"no simplex moves", true, false, true, false, false, 0, 2},
        {"no full simplex", true, true, false, false, false, 6, 0},
        {"no diversification", false, true, true, false, false, 0, 1},
        {"a boolean", true, true, true, true, false, 6, 0},
        {"a product of floats", true, true, true, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        Model m;
        std::vector<int> f;
        for (int k = 0; k < 4; ++k) f.push_back(m.make(QZ_OP_FLOAT, {m.dc(0), m.dc(5)}));
        std::vector<int> first = {f[0], f[1], f[2]};
        if (c.boolean) first.push_back(m.make(QZ_OP_BOOL));
        m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, first), m.dc(7.5));
        m.constrain(QZ_OP_GEQ, m.make(QZ_OP_SUM, {f[1], f[2], f[3]}), m.dc(1.5));
        m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {f[0], f[2], f[3]}), m.dc(6.5));
        const int objective = c.nonLinear ? m.make(QZ_OP_SUM, {f[0], m.make(QZ_OP_PROD, {f[1], f[2]})}) : m.make(QZ_OP_SUM, f);
        qz_add_objective(m.s, objective, QZ_OBJECTIVE_MAXIMIZE);
        qz_set_advanced_param(m.s, "moveFloatDiversification", c.diversification);
        qz_set_advanced_param(m.s, "moveFloatSimplexEnabled", c.simplex);
        qz_set_advanced_param(m.s, "moveFloatFullSimplexEnabled", c.fullSimplex);
        qz_close(m.s);
        ThreadEnv env(*m.s);
        std::vector<std::string> names;
        std::vector<uint32_t> rates;
        for (const auto& move : env.heuristic->movePool->moves()) {
            names.push_back(move->name());
            rates.push_back(move->rate);
        }
        const auto count = [&](const std::string& name) { return std::count(names.begin(), names.end(), name); };
        const int lpGuided = static_cast<int>(count("FloatPropSimplex") + count("1-FloatPathSimplex") +
                                              count("2-FloatPathSimplex") + count("3-FloatPathSimplex") +
                                              count("2-FloatCycleSimplex") + count("3-FloatCycleSimplex"));
        EXPECT_EQ(lpGuided, c.lpGuided) << c.label;
        EXPECT_EQ(count("MoveFloatFullSimplex"), c.full) << c.label;
        EXPECT_TRUE(env.lpBuilder != nullptr) << c.label;
        if (c.lpGuided == 0) continue;
        // Three constrained sums: paths of sizes 1 to 3 and cycles of 2 and
        // 3, weighted by entry k of the default lists, ahead of the flips.
        const std::vector<std::pair<std::string, uint32_t>> rows = {
            {"FloatPropSimplex", 1},    {"1-FloatPathSimplex", 0}, {"2-FloatPathSimplex", 6},
            {"2-FloatCycleSimplex", 2}, {"3-FloatPathSimplex", 6}, {"3-FloatCycleSimplex", 4}};
        const size_t at = position(names, "FloatPropSimplex");
        ASSERT_LE(at + rows.size(), names.size()) << c.label;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(names[at + r], rows[r].first) << c.label;
            EXPECT_EQ(rates[at + r], rows[r].second) << c.label << " " << rows[r].first;
        }
        EXPECT_EQ(names[at + rows.size()], "1-FloatNormalFlip") << c.label;
    }
}

// The moves over float sums and comparisons: with no float sum only the
// propagation moves (and those from a comparison when there is a double
// comparison); with exactly one float sum the sum moves, mortgage and
// clique moves, but no bin packing (it needs two sums).
TEST(ThreadEnvPortfolioTest, FloatSumAndPropagationMovesFollowTheSumsAndComparisons) {
    struct Case {
        int sums;
        bool comparison;
    };
    for (const Case c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{1, true}}) {
        Model m;
        std::vector<int> f;
        for (int k = 0; k < 3; ++k) f.push_back(m.make(QZ_OP_FLOAT, {m.dc(0), m.dc(5)}));
        if (c.sums == 1) m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {f[0], f[1]}), m.dc(7.5));
        if (c.comparison) m.constrain(QZ_OP_LEQ, f[2], f[0]);
        qz_add_objective(m.s, m.make(QZ_OP_PROD, {f[0], f[1], f[2]}), QZ_OBJECTIVE_MAXIMIZE);
        qz_close(m.s);
        ThreadEnv env(*m.s);
        std::vector<std::string> names;
        for (const auto& move : env.heuristic->movePool->moves()) names.push_back(move->name());
        const std::string label = std::to_string(c.sums) + (c.comparison ? " with" : " without") + " comparison";
        EXPECT_EQ(env.floatSumHelper != nullptr, c.sums == 1) << label;
        EXPECT_TRUE(env.floatPropagationHelper != nullptr) << label;
        const auto count = [&](const char* name) { return std::count(names.begin(), names.end(), name); };
        for (const char* name : {"FloatIncreaseInSum", "FloatExchangeInSum", "FloatBalance"}) EXPECT_EQ(count(name), c.sums) << label << " " << name;
        EXPECT_EQ(count("MoveFloatMortage"), 2 * c.sums) << label;
        EXPECT_EQ(count("MoveFloatClique"), 2 * c.sums) << label;
        EXPECT_EQ(count("MoveFloatPropagation"), 2) << label;
        EXPECT_EQ(count("MoveFloatPropagation2"), c.comparison || c.sums == 1 ? 2 : 0) << label;
        EXPECT_EQ(count("MoveFloatBinPacking"), 0) << label;
        EXPECT_EQ(count("MoveFloatKnapsack"), c.sums) << label;
        if (c.sums == 1) {
            EXPECT_LT(position(names, "MoveFloatClique"), position(names, "MoveFloatPropagation"));
        }
        EXPECT_LT(position(names, "MoveFloatPropagation"), position(names, "2-MoveFloatSequence")) << label;
    }
}

// A targeting rate above 100 is refused by the integer sequences (the
// integer flips do not check it); 100 is accepted. The flat setter refuses
// such a level before any solve; the parameter object stores what it gets.
TEST(ThreadEnvPortfolioTest, TargetingLevelAboveTenIsRefusedByTheSequences) {
    Model m;
    const int x = m.make(QZ_OP_INT, {m.ic(0), m.ic(5)});
    const int y = m.make(QZ_OP_INT, {m.ic(0), m.ic(5)});
    m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {x, y}), m.ic(7));
    m.minimise({x, y});
    qz_close(m.s);
    qz_set_advanced_param(m.s, "targetingLevel", 10);
    EXPECT_NO_THROW(ThreadEnv env(*m.s));
    m.s->param().setAdvancedParam("targetingLevel", 11);
    try {
        ThreadEnv env(*m.s);
        ADD_FAILURE() << "a targeting rate of 110 was accepted";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(e.message(), "Targeting rate must be smaller than 100.");
    }
    // Without sequences nothing refuses it.
    qz_set_advanced_param(m.s, "moveSequenceEnabled", 0);
    EXPECT_NO_THROW(ThreadEnv env(*m.s));
}

// A negative weight, in a list or alone, draws its move never, as 0 does: as
// an unsigned count it repeated the move four billion times, and the
// environment failed with a bad allocation.
TEST(ThreadEnvPortfolioTest, NegativeWeightsDrawTheirMovesNever) {
    Model m;
    const int list = m.make(QZ_OP_LIST, {m.ic(6)});
    const int x = m.make(QZ_OP_INT, {m.ic(0), m.ic(5)});
    const int y = m.make(QZ_OP_INT, {m.ic(0), m.ic(5)});
    m.constrain(QZ_OP_LEQ, m.make(QZ_OP_SUM, {x, y}), m.ic(7));
    qz_add_objective(m.s, m.make(QZ_OP_SUM, {m.make(QZ_OP_COUNT, {list}), x, y}), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(m.s);
    for (const AdvancedParamDef& def : registeredAdvancedParams()) {
        const std::string name(def.name);
        if (def.type == AdvancedParamType::Integer && name.size() > 6 && name.ends_with("Weight")) {
            qz_set_advanced_param(m.s, name.c_str(), -1);
        }
    }
    m.s->param().setIntListAdvancedParam("moveFlipWeights", {-1, -1, -2147483647 - 1});
    ThreadEnv env(*m.s);
    const MovePool& pool = *env.heuristic->movePool;
    size_t listSwaps = 0, flips = 0;
    for (const auto& move : pool.moves()) {
        const std::string name = move->name();
        if (name.find("MoveListSwap") != std::string::npos || name.find("MoveListInsert") != std::string::npos) {
            ++listSwaps;
            EXPECT_EQ(move->rate, 0u) << name;
        }
        if (name.find("Flip") != std::string::npos) {
            ++flips;
            EXPECT_EQ(move->rate, 0u) << name;
        }
    }
    EXPECT_GT(listSwaps, 0u);
    EXPECT_GT(flips, 0u);
    EXPECT_LT(pool.active().size(), 100000u);
}

}  // namespace
}  // namespace tarvek
