/*
 * Checks the answers of a Logics store whose facts are put in by hand, so that expected values can
 * be worked out on paper. The tests fill a store with covers, implications and variable bounds,
 * query it, and compare the pairs or single bounds that come back. One fixture holds the
 * environment and two output lists that are reused from query to query. A second one builds on it
 * with a small problem, whose solution supplies the point at which variable bounds are evaluated.
 * Variables are numbered with the rows first and the columns after them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ExcCapture.h"
#include "LogicsProblem.h"
#include "LogicsTestSupport.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

using Pairs = std::vector<std::pair<int32_t, double>>;

class LogicsQueriesTest : public ::testing::Test {
protected:
    LogicsWorld world{32};
    // The order of these members matters: env refers into world, and both lists take their
    // allocator from env, so world must be built first and destroyed last.
    Env& env = world.env;
    MemVector<int32_t> indices{MemStl<int32_t>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)};
    MemVector<double> values{MemStl<double>(&env.GetMemory()->Manager(), MemModuleMipTreeWorkers)};

    // Collection k (0 .. 3) of x_j.
    Pairs collect(const Logics& store, int32_t k, int32_t j, bool withBounds) {
        // The expected lists below show the numbering: 0 and 1 give the lower and upper bounds
        // that hold at x_j = 0, while 2 and 3 give those at x_j = 1.
        switch (k) {
            case 0: store.CollectImplications0(j, indices, values, withBounds); break;
            case 1: store.CollectImplications1(j, indices, values, withBounds); break;
            case 2: store.CollectImplications2(j, indices, values, withBounds); break;
            default: store.CollectImplications3(j, indices, values, withBounds); break;
        }
        // The lists run in parallel, entry p of one belonging to entry p of the other, so their
        // lengths are compared before they are paired.
        EXPECT_EQ(indices.size(), values.size());
        Pairs out;
        for (size_t p = 0; p < indices.size(); ++p) out.emplace_back(indices[p], values[p]);
        return out;
    }
};

TEST_F(LogicsQueriesTest, CollectionsGatherCliquesTablesAndVariableBounds) {
    Logics store(&env, 0, 10);
    // j = 1 in the clique {x1, x2, 1 - x3} and in {x1, x2, x4}.
    addCover(store.GetCliqueGraph(), {pos(1), pos(2), neg(3)}, 1);
    // x2 shares both cliques with x1, yet collection 3 must name it once.
    addCover(store.GetCliqueGraph(), {pos(1), pos(2), pos(4)}, 1);
    // {1 - x1, x5}: x1 = 0 forces x5 to 0.
    addCover(store.GetCliqueGraph(), {neg(1), pos(5)}, 1);
    // Table entries: x1 = 1 implies x7 >= 1, x6 >= 1 (listed by index);
    // x1 = 0 implies x8 <= 0.
    store.AddImplication2(1, 0, 7, VnlVarTypeBin, VnlBndRa, 0, 1, 1.0, false);
    // AddImplication2 records under x1 = 1 and AddImplication under x1 = 0. The second argument is
    // the side, 0 for a lower and 1 for an upper bound.
    store.AddImplication2(1, 0, 6, VnlVarTypeBin, VnlBndRa, 0, 1, 1.0, false);
    store.AddImplication(1, 1, 8, VnlVarTypeBin, VnlBndRa, 0, 1, 0.0, false);
    // x9 >= 3 x1 + 2 and x9 <= -1 x1 + 4.
    store.AddVariableBound(9, 0, 1, 3.0, 2.0);
    // At x1 = 0 the two bounds give 2 and 4, at x1 = 1 they give 5 and 3. The lower value then
    // exceeds the upper one, and the collections still report each side by itself.
    store.AddVariableBound(9, 1, 1, -1.0, 4.0);

    struct Case {
        int32_t k;
        bool withBounds;
        Pairs expected;
    };
    const std::vector<Case> cases = {
        {0, false, {}},
        {0, true, {{9, 2.0}}},
        {1, false, {{5, 0.0}, {8, 0.0}}},
        {1, true, {{5, 0.0}, {8, 0.0}, {9, 4.0}}},
        {2, false, {{3, 1.0}, {6, 1.0}, {7, 1.0}}},
        {2, true, {{3, 1.0}, {6, 1.0}, {7, 1.0}, {9, 5.0}}},
        {3, false, {{2, 0.0}, {4, 0.0}}},
        {3, true, {{2, 0.0}, {4, 0.0}, {9, 3.0}}},
    };
    for (const Case& c : cases) {
        // The lists are emptied first.
        indices.push_back(-1);
        // A collection that appended without clearing would return the pair (-1, -1) in front of
        // its own.
        values.push_back(-1);
        EXPECT_EQ(collect(store, c.k, 1, c.withBounds), c.expected) << c.k << " " << c.withBounds;
    }
    // A variable named by nothing.
    for (int32_t k = 0; k < 4; ++k) EXPECT_TRUE(collect(store, k, 0, true).empty()) << k;
    // The store has ten variables, 0 to 9, so 10 and -1 are the nearest indices out of range on
    // either side.
    EXPECT_EQ(CodeOf([&] { store.CollectImplications0(10, indices, values, false); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { store.CollectImplications3(-1, indices, values, true); }), VnlRetPosBug);
}

TEST_F(LogicsQueriesTest, ImpliedBoundsOfThePairs) {
    Logics store(&env, 0, 6);
    store.AddImplication2(1, 1, 2, VnlVarTypeBin, VnlBndRa, 0, 1, 0.0, false);
    addCover(store.GetCliqueGraph(), {pos(3), neg(4)}, 1);
    // The arguments are the variable, its value, the side and the bounded variable. Where nothing
    // is stored the answer is the bound that restricts nothing, -DBL_MAX for a lower and DBL_MAX
    // for an upper one.
    EXPECT_EQ(store.GetImpliedBound(1, 1, 1, 2), 0.0);
    EXPECT_EQ(store.GetImpliedBound(1, 1, 0, 2), -DBL_MAX);
    EXPECT_EQ(store.GetImpliedBound(1, 0, 1, 2), DBL_MAX);
    // The lookup is directed: x2 = 1 does rule out x1 = 1 by logic, but that reverse form was not
    // added and is not derived.
    EXPECT_EQ(store.GetImpliedBound(2, 1, 1, 1), DBL_MAX);
    // x3 = 1 forces x4 to 1; x4 = 0 forces x3 to 0.
    EXPECT_EQ(store.GetCliqueImpliedBound(3, 1, 0, 4), 1.0);
    EXPECT_EQ(store.GetCliqueImpliedBound(4, 0, 1, 3), 0.0);
    // x3 = 0 leaves the clique's one place to 1 - x4, so x4 stays free. With x3 = 1 the clique
    // bounds x4 from below and says nothing about its upper side.
    EXPECT_EQ(store.GetCliqueImpliedBound(3, 0, 0, 4), -DBL_MAX);
    EXPECT_EQ(store.GetCliqueImpliedBound(3, 1, 1, 4), DBL_MAX);
}

// Columns: x0 continuous, x1..x4 binary, x5 integer; one row (variable 0),
// so column c is variable c + 1.
class VariableBoundChoiceTest : public LogicsQueriesTest {
protected:
    // The row holds x0 alone with coefficient 1, so the value of variable 0 equals x0.
    LogicsProblem problem{env,
                          {continuous(0, 10), binary(), binary(), binary(), binary(), integer(0, 5)},
                          {lessEqual(10, {{0, 1}})}};
    Logics store{&env, 1, 6};
    double best = 0;
    int32_t partner = -7;
    double coefficient = -7, constant = -7;

    void choose(bool lower, bool closest, const std::vector<double>& x, double target, bool onlyHigher,
                bool zeroConstant, const RowColData* columns) {
        // -7 is no variable index and no coefficient used here, so an output that a query leaves
        // alone can be told from one it wrote. best is not reset, since the queries set it even
        // when nothing qualifies.
        partner = -7;
        coefficient = constant = -7;
        const auto point = problem.solution(env, x);
        if (closest && lower)
            store.ClosestLowerVariableBound(1, &best, &partner, &coefficient, &constant, target, *point, onlyHigher,
                                            zeroConstant, columns);
        else if (closest)
            store.ClosestUpperVariableBound(1, &best, &partner, &coefficient, &constant, target, *point, onlyHigher,
                                            zeroConstant, columns);
        else if (lower)
            store.BestLowerVariableBound(1, &best, &partner, &coefficient, &constant, *point, onlyHigher,
                                         zeroConstant, columns);
        else
            store.BestUpperVariableBound(1, &best, &partner, &coefficient, &constant, *point, onlyHigher,
                                         zeroConstant, columns);
    }
};

TEST_F(VariableBoundChoiceTest, BestChoicesBreakTiesByTheMoreFractionalPartner) {
    // Two lower bounds of x0 that both give 1.0: on the partner at 0.5 and on
    // the one at 0.3; the partner at 0.5 wins whether it comes first in the
    // list (x1, variable 2) or second (x2, variable 3).
    for (const bool firstIsHalf : {true, false}) {
        // The tie is 2 * 0.5 + 0 against 2 * 0.3 + 0.4, both 1.0. A new store is used for each
        // order because added bounds would otherwise pile up.
        Logics fresh(&env, 1, 6);
        fresh.AddVariableBound(1, 0, 2, 2.0, firstIsHalf ? 0.0 : 0.4);
        fresh.AddVariableBound(1, 0, 3, 2.0, firstIsHalf ? 0.4 : 0.0);
        const double x1 = firstIsHalf ? 0.5 : 0.3;
        const double x2 = firstIsHalf ? 0.3 : 0.5;
        const auto point = problem.solution(env, {1, x1, x2, 0, 0, 0});
        fresh.BestLowerVariableBound(1, &best, &partner, &coefficient, &constant, *point, false, false, nullptr);
        EXPECT_DOUBLE_EQ(best, 1.0);
        EXPECT_EQ(partner, firstIsHalf ? 2 : 3);
        EXPECT_EQ(coefficient, 2.0);
        EXPECT_EQ(constant, 0.0);
    }
}

TEST_F(VariableBoundChoiceTest, ChoicesFollowTheirRulesAndFilters) {
    // Lower bounds of x0 (variable 1): on x1 (2), x2 (3), the row (0), x5 (6).
    store.AddVariableBound(1, 0, 2, 4.0, 0.0);     // 4 x1
    // The tiny constant probes the zero-constant filter: in the last closest-lower case this
    // bound, at 0.9, would be nearer to 1.1 than 4 x1 = 2, but it must be passed over.
    store.AddVariableBound(1, 0, 3, 1.0, 1e-12);   // x2 + 1e-12
    store.AddVariableBound(1, 0, 0, 0.5, 0.0);     // 0.5 row
    // This ties with 4 x1 at 2, but its partner stands at the whole value 3 while x1 is at 0.5.
    store.AddVariableBound(1, 0, 6, 1.0, -1.0);    // x5 - 1
    // Upper bounds: on x3 (4) and x4 (5).
    store.AddVariableBound(1, 1, 4, 5.0, 1.0);     // 5 x3 + 1
    store.AddVariableBound(1, 1, 5, -3.0, 4.0);    // 4 - 3 x4
    // At x1 = 0.5, x2 = 0.9, x3 = 0.2, x4 = 0.5, x5 = 3 and row activity x0 = 2.
    const std::vector<double> x = {2, 0.5, 0.9, 0.2, 0.5, 3};
    // Values: 4 x1 = 2, x2 = 0.9, 0.5 row = 1, x5 - 1 = 2; upper 2 and 2.5.
    struct Case {
        std::string name;
        bool lower, closest;
        double target;
        bool onlyHigher, zeroConstant, withColumns;
        double best;
        int32_t partner;
    };
    // For the target 1.1 the distances are 0.9, 0.2, 0.1 and 0.9, so the row wins with 1.0. Asking
    // for higher partners drops variable 0, which lies below the bounded variable 1, and leaves x2
    // at 0.9.
    const std::vector<Case> cases = {
        {"best lower: first of the two at 2", true, false, 0, false, false, false, 2.0, 2},
        {"best lower, binary partners only", true, false, 0, false, false, true, 2.0, 2},
        {"best lower, zero constants", true, false, 0, false, true, false, 2.0, 2},
        {"closest lower to 1.1", true, true, 1.1, false, false, false, 1.0, 0},
        {"closest lower to 1.1, higher partners", true, true, 1.1, true, false, false, 0.9, 3},
        {"closest lower to 1.1, zero constant, binaries", true, true, 1.1, false, true, true, 2.0, 2},
        {"best upper", false, false, 0, false, false, false, 2.0, 4},
        {"closest upper to 3", false, true, 3.0, false, false, false, 2.5, 5},
    };
    for (const Case& c : cases) {
        // A null columns pointer turns the binary filter off. With the filter on, the row is
        // dropped even though its constant is 0.
        choose(c.lower, c.closest, x, c.target, c.onlyHigher, c.zeroConstant, c.withColumns ? &problem.columns : nullptr);
        EXPECT_NEAR(best, c.best, 1e-9) << c.name;
        EXPECT_EQ(partner, c.partner) << c.name;
    }
    // Nothing qualifies: the value stays infinite, the outputs untouched.
    Logics empty(&env, 1, 6);
    const auto point = problem.solution(env, x);
    partner = -7;
    empty.BestUpperVariableBound(1, &best, &partner, &coefficient, &constant, *point, false, false, nullptr);
    EXPECT_EQ(best, DBL_MAX);
    EXPECT_EQ(partner, -7);
    empty.ClosestLowerVariableBound(1, &best, &partner, &coefficient, &constant, 0.0, *point, false, false, nullptr);
    EXPECT_EQ(best, -DBL_MAX);
    EXPECT_EQ(partner, -7);
}

}  // namespace
}  // namespace mipsolver::test
