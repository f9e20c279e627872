// Stock nodes: the segment tree over the flows, the violation of the per-step
// bounds and the journal that rollback replays.

#include "nodes/NodeStock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "nodes/ViolationCounter.h"
#include "search/IncrementalSolution.h"
#include "search/Random.h"
#include "search/RootSolution.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;

// Owns a complete one-constraint model for either number type: flows, a stock node that is the
// constraint, and a total node that reads the stock and is the objective. Members are destroyed in
// reverse order, so the Dag goes before the root solution and the graph it was built on.
template <typename T>
struct StockModel {
    ModelBuilder b;
    std::vector<uint32_t> flows;
    uint32_t stock = 0;
    uint32_t total = 0;
    // Not deleted here; the pointer is kept because valueNode is filled in after the structure was
    // handed to the graph.
    NodeStockStructure<T>* structure = nullptr;
    std::unique_ptr<RootSolution> root;
    std::unique_ptr<Dag> dag;

    // Flows x_k within [flowLo, flowHi], level k bounded by [lower[k], upper[k]].
    StockModel(std::vector<T> lower, std::vector<T> upper, int64_t flowLo, int64_t flowHi) {
        // The flow count comes from lower alone, so upper must hold as many bounds.
        const uint32_t n = static_cast<uint32_t>(lower.size());
        for (uint32_t k = 0; k < n; ++k) {
            if constexpr (std::is_same_v<T, long long>) flows.push_back(b.intDecision(flowLo, flowHi));
            else flows.push_back(b.floatDecision(static_cast<double>(flowLo), static_cast<double>(flowHi)));
        }
        structure = new NodeStockStructure<T>();
        structure->lowerBounds = lower;
        structure->upperBounds = upper;
        structure->shapeTree(n);
        std::vector<int64_t> coefficients;
        // Fills coefficients with the entries through which the stock node finds its structure, so
        // it has to run before that node is created.
        b.graph().addStructure(structure, coefficients);
        stock = b.node(std::is_same_v<T, long long> ? kindStock : kindDoubleStock, flows, coefficients);
        total = b.node(std::is_same_v<T, long long> ? kindStockInt : kindStockDouble, {stock});
        // The structure needs the id of the total node, which needs the stock node as its operand,
        // so this link can be set only now.
        structure->valueNode = static_cast<int32_t>(total);
        b.constraint(stock);
        b.objective(total);
        b.close();
        root = std::make_unique<RootSolution>(b.graph());
        dag = std::make_unique<Dag>(b.graph(), new IncrementalSolution(*root));
    }
    NodeStock<T>& node() { return static_cast<NodeStock<T>&>(dag->node(stock)); }
    // Only records the change; the caller propagates or commits it. Doubles travel as encoded
    // 64-bit words.
    void set(uint32_t k, T x) {
        if constexpr (std::is_same_v<T, long long>) dag->setDecisionValue(flows[k], x);
        else dag->setDecisionValue(flows[k], doubleToWord(x));
    }
    T totalValue() {
        if constexpr (std::is_same_v<T, long long>) return dag->value(total);
        else return wordToDouble(dag->value(total));
    }
};

// Levels, headroom and shortfall computed directly from the flows.
struct Brute {
    long long total = 0;
    long long headroom = 0;
    long long shortfall = 0;
};

// Level k is the sum of flows 0 to k. For flows 4, 3, -4 with bounds [0, 5] the levels are 4, 7,
// 3, so headroom is min(1, -2, 2) = -2, shortfall is max(-4, -7, -3) = -3 and total is 3. The
// bounds are broken when headroom is negative or shortfall positive.
Brute brute(const std::vector<long long>& x, const std::vector<long long>& lo, const std::vector<long long>& hi) {
    Brute r;
    r.headroom = INT64_MAX;
    r.shortfall = INT64_MIN;
    long long s = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        s += x[k];
        r.headroom = std::min(r.headroom, hi[k] - s);
        r.shortfall = std::max(r.shortfall, lo[k] - s);
    }
    r.total = s;
    return r;
}

TEST(NodeStockTest, TreeFollowsRandomFlowChangesWithCommitAndRollback) {
    // Flow counts of one, powers of two and numbers in between give trees of different shapes.
    for (uint32_t n : {1u, 2u, 3u, 5u, 8u, 13u}) {
        std::vector<long long> lo(n), hi(n);
        uint32_t seed = 17 + n;
        for (uint32_t k = 0; k < n; ++k) {
            // Lower bounds are at most 0 and upper bounds at least 0, so the all-zero start
            // violates nothing.
            lo[k] = randomInRange(seed, -6, 0);
            hi[k] = randomInRange(seed, 0, 8);
        }
        StockModel<long long> m(lo, hi, -3, 4);
        std::vector<long long> committed(n, 0);
        for (uint32_t step = 0; step < 200; ++step) {
            std::vector<long long> tentative = committed;
            const uint32_t changes = 1 + randomBelow(seed, 3);
            for (uint32_t c = 0; c < changes; ++c) {
                uint32_t k = randomBelow(seed, n);
                // A flow already scheduled in this step is left alone, so tentative and the Dag
                // agree and a step may change fewer flows than drawn.
                if (m.dag->propagation().isScheduled(m.flows[k])) continue;
                tentative[k] = randomInRange(seed, -3, 4);
                m.set(k, tentative[k]);
            }
            m.dag->propagate(-1);
            Brute t = brute(tentative, lo, hi);
            ASSERT_EQ(m.node().totalSum(), t.total) << n << " " << step;
            ASSERT_EQ(m.node().headroom(), t.headroom) << n << " " << step;
            ASSERT_EQ(m.node().shortfall(), t.shortfall) << n << " " << step;
            ASSERT_EQ(m.node().isTValueViolated(*m.dag, m.stock), t.headroom < 0 || t.shortfall > 0);
            // Either way the node is checked again below: after a rollback, committed is unchanged
            // and the tree has to be back at the sums from before the move.
            if (randomCoin(seed)) {
                m.dag->commit();
                committed = tentative;
            } else {
                m.dag->rollback();
            }
            Brute c = brute(committed, lo, hi);
            ASSERT_EQ(m.node().totalSum(), c.total);
            ASSERT_EQ(m.node().headroom(), c.headroom);
            ASSERT_EQ(m.totalValue(), c.total);
            ASSERT_EQ(m.node().isValueViolated(*m.dag, m.stock), c.headroom < 0 || c.shortfall > 0);
            ASSERT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.stock));
            ASSERT_TRUE(m.dag->isCorrectlyCommitted());
        }
    }
}

TEST(NodeStockTest, OvershootInsideTheChainStaysViolatedAlthoughTheTotalIsInBounds) {
    // Levels bounded by [0, 5] everywhere.
    StockModel<long long> m({0, 0, 0}, {5, 5, 5}, -10, 10);
    m.set(0, 4);
    m.set(1, 3);   // level 7 > 5
    m.set(2, -4);  // total 3 within bounds
    m.dag->propagate(-1);
    m.dag->commit();
    EXPECT_EQ(m.totalValue(), 3);
    // Levels are 4, 7 and 3; the middle one exceeds 5 by 2, and the final level does not make up
    // for it.
    EXPECT_EQ(m.node().headroom(), -2);
    EXPECT_TRUE(m.node().isValueViolated(*m.dag, m.stock));
    EXPECT_EQ(m.node().violationAmount(), 2);
    EXPECT_EQ(m.dag->committedViolations().nbViolatedConstraints, 1u);
    // The stock adds its amount to the double total, unlike the knapsack.
    EXPECT_DOUBLE_EQ(m.dag->committedViolations().doubleViolation, 2.0);
    // Repairing the middle flow removes the violation and the amount.
    m.set(1, 1);
    m.dag->propagate(-1);
    m.dag->commit();
    // Levels are now 4, 5 and 1; a level equal to its bound is allowed.
    EXPECT_FALSE(m.node().isValueViolated(*m.dag, m.stock));
    EXPECT_EQ(m.dag->committedViolations().nbViolatedConstraints, 0u);
    EXPECT_DOUBLE_EQ(m.dag->committedViolations().doubleViolation, 0.0);
}

TEST(NodeStockTest, ShortfallAmountAndDoubleTolerance) {
    StockModel<double> m({1.0, 1.0}, {4.0, 4.0}, -10, 10);
    // Level 0 at 0: shortfall 1.
    EXPECT_TRUE(m.node().isValueViolated(*m.dag, m.stock));
    // Both levels are short by 1, and the amount is the largest shortfall, not their sum 2.
    EXPECT_DOUBLE_EQ(m.node().violationAmount(), 1.0);
    EXPECT_DOUBLE_EQ(m.dag->committedViolations().doubleViolation, 1.0);
    // Level 0 at 4 + 1e-7: headroom -1e-7 is within the tolerance.
    m.set(0, 4.0 + 1e-7);
    m.set(1, -1.0);
    m.dag->propagate(-1);
    m.dag->commit();
    EXPECT_FALSE(m.node().isValueViolated(*m.dag, m.stock));
    EXPECT_NEAR(m.totalValue(), 3.0, 1e-6);
    // The integer total of a stock over doubles stays 0 even though its total is about 3.
    EXPECT_EQ(m.node().totalIntValue(), 0);
    EXPECT_EQ(m.dag->committedViolations().nbViolatedConstraints, 0u);
}

TEST(NodeStockTest, FlowChangedTwiceInOneMoveIsRestoredByRollback) {
    StockModel<long long> m({-9, -9}, {9, 9}, -5, 5);
    m.set(0, 2);
    m.dag->propagate(0);
    EXPECT_EQ(m.node().totalSum(), 2);
    // A second evaluation of the same move after the decision changed again
    // reports the flow a second time.
    m.dag->propagation().restartFromDecisions(*m.dag);
    m.dag->setTValue(m.flows[0], 3);
    m.dag->propagate(-1);
    EXPECT_EQ(m.node().totalSum(), 3);
    m.dag->rollback();
    // The journal must lead back to the committed 0, not to the 2 seen between the two
    // evaluations.
    EXPECT_EQ(m.node().totalSum(), 0);
    EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.stock));
}

TEST(NodeStockTest, SingleFlowIsALeafAtTheRoot) {
    StockModel<long long> m({-1}, {1}, -3, 3);
    m.set(0, 3);
    m.dag->propagate(-1);
    EXPECT_TRUE(m.node().isTValueViolated(*m.dag, m.stock));
    // Read before the commit, the amount already follows the tentative flow: 3 - 1 = 2.
    EXPECT_EQ(m.node().violationAmount(), 2);
    m.dag->commit();
    EXPECT_EQ(m.totalValue(), 3);
    EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.stock));
}

// The lowest integer (also the undefined code) as a level's lower bound
// means no bound: the other levels' shortfalls still count.
TEST(NodeStockTest, LowestIntegerLowerBoundIsNoBound) {
    StockModel<long long> m({kIntUndefined, 5, kIntUndefined}, {9, 9, 9}, -5, 5);
    EXPECT_TRUE(m.node().isValueViolated(*m.dag, m.stock));  // level 1 at 0 < 5
    EXPECT_EQ(m.node().violationAmount(), 5);
    m.set(0, 3);
    m.set(1, 2);
    // Levels become 3, 5 and 5. Subtracting 3 from the lowest integer would wrap to a huge
    // positive shortfall at level 0, so a missing bound cannot go through the plain subtraction.
    m.dag->propagate(-1);
    m.dag->commit();
    EXPECT_FALSE(m.node().isValueViolated(*m.dag, m.stock));
    EXPECT_TRUE(m.node().isCorrectlyCommitted(*m.dag, m.stock));
}

TEST(NodeStockTest, StockWithoutItsStructureIsRefused) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 3);
    // The empty coefficient run leaves the node without a structure; close() and the root solution
    // still succeed, and the Dag constructor is what throws.
    uint32_t stock = b.node(kindStock, {x}, {});
    uint32_t total = b.node(kindStockInt, {stock});
    b.constraint(stock);
    b.objective(total);
    b.close();
    RootSolution root(b.graph());
    try {
        Dag dag(b.graph(), new IncrementalSolution(root));
        FAIL() << "built";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(e.message(), "Node Constraint:stock has no valid stock structure.");
    }
}

}  // namespace
}  // namespace tarvek
