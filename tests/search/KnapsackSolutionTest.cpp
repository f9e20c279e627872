// Knapsack solution parts: what the root and incremental parts keep, what the
// knapsack transaction records, commits and rolls back, and how a root change
// reaches the incremental solution.

#include "search/KnapsackSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "search/CollectionPartFactory.h"
#include "search/NodePartCast.h"
#include "search/Random.h"
#include "search/Transaction.h"
#include "../nodes/KnapsackModel.h"

namespace tarvek {
namespace {

using testing::ItemKind;
using testing::ItemSpec;
using testing::KnapsackModel;
using testing::KnapsackState;

std::vector<ItemSpec<long long>> fiveBooleans() {
    return {{3, 6.0}, {2, 2.0}, {4, 2.0}, {1, 0.5}, {5, 3.0}};
}

template <typename T>
LoadableKnapsackSolution<T>& partOf(LoadableSolution& s, uint32_t node) {
    return *loadablePartAs<LoadableKnapsackSolution<T>>(s.nodePart(node));
}

template <typename T>
KnapsackTransaction<T>& transactionPartOf(Transaction& t, uint32_t node) {
    return *partSide<KnapsackTransaction<T>>(t.nodePart(node));
}

// The part holds the node's committed fields.
template <typename T>
void expectPartHoldsNode(const LoadableKnapsackSolution<T>& part, NodeKnapsack<T>& k) {
    EXPECT_EQ(part.leftPosition(), k.left());
    EXPECT_EQ(part.rightPosition(), k.right());
    EXPECT_EQ(part.value(), k.sum());
    EXPECT_EQ(part.leftValue(), k.weightedValue(k.left()));
    EXPECT_EQ(part.rightValue(), k.weightedValue(k.right()));
    EXPECT_EQ(part.afterLeftValue(), k.weightedValue(int64_t{k.left()} + 1));
    EXPECT_EQ(part.beforeRightValue(), k.weightedValue(int64_t{k.right()} - 1));
    for (uint32_t i = 0; i < k.itemCount(); ++i) EXPECT_EQ(part.itemFlag(i), k.excluded(i)) << i;
}

TEST(KnapsackSolutionTest, FactoriesByKind) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    const DagFixedFields& g = m.b.graph();
    EXPECT_NE(dynamic_cast<RootKnapsackSolution<long long>*>(makeCollectionRootPart(g, m.knapsack).get()), nullptr);
    EXPECT_NE(dynamic_cast<IncrementalKnapsackSolution<long long>*>(makeCollectionIncrementalPart(g, m.knapsack).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<KnapsackTransaction<long long>*>(makeCollectionTransactionPart(g, m.knapsack).get()), nullptr);
    // Any other kind has no part.
    EXPECT_EQ(makeCollectionRootPart(g, m.itemNodes[0]), nullptr);
    EXPECT_EQ(makeCollectionIncrementalPart(g, m.itemNodes[0]), nullptr);
    EXPECT_EQ(makeCollectionTransactionPart(g, m.itemNodes[0]), nullptr);
}

TEST(KnapsackSolutionTest, TransactionCommitAndRollbackOverRandomMoves) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    NodeKnapsack<long long>& k = m.node();
    Transaction& t = m.dag->transaction();
    t.commit();
    expectPartHoldsNode(partOf<long long>(*m.incremental, m.knapsack), k);
    uint32_t seed = 11;
    for (int cycle = 0; cycle < 40; ++cycle) {
        const KnapsackState<long long> start = KnapsackState<long long>::of(k);
        const uint32_t moves = 1 + randomBelow(seed, 4);
        for (uint32_t mv = 0; mv < moves; ++mv) {
            uint32_t item = randomBelow(seed, 5);
            m.exclude({{item, !k.excluded(m.position(item))}});
            if (randomBelow(seed, 4) != 0) m.dag->commit();
            else m.dag->rollback();
        }
        if (randomCoin(seed)) {
            t.commit();
            expectPartHoldsNode(partOf<long long>(*m.incremental, m.knapsack), k);
        } else {
            t.rollBack();
            // The node comes back to its state at the start of the cycle,
            // item values included, and the incremental part agrees.
            ASSERT_EQ(KnapsackState<long long>::of(k), start) << cycle;
            expectPartHoldsNode(partOf<long long>(*m.incremental, m.knapsack), k);
        }
        ASSERT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
        ASSERT_FALSE(transactionPartOf<long long>(t, m.knapsack).hasRecords());
        ASSERT_TRUE(t.empty());
    }
}

TEST(KnapsackSolutionTest, RecordersKeepTheFirstOldValue) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    Transaction& t = m.dag->transaction();
    t.commit();
    KnapsackTransaction<long long>& r = transactionPartOf<long long>(t, m.knapsack);
    EXPECT_FALSE(r.hasRecords());
    // Two moves flipping the same flag: one log entry, with the flag from
    // before the first move; the node is registered with the transaction.
    m.exclude({{1, true}});
    m.dag->commit();
    EXPECT_EQ(r.loggedFlagCount(), 1u);
    EXPECT_FALSE(t.empty());
    m.exclude({{1, false}});
    m.dag->commit();
    EXPECT_EQ(r.loggedFlagCount(), 1u);
    // Committing the cycle writes the item flag back (false), so the part
    // is unchanged, and empties the records.
    t.commit();
    EXPECT_FALSE(r.hasRecords());
    EXPECT_FALSE(partOf<long long>(*m.incremental, m.knapsack).itemFlag(m.position(1)));
}

TEST(KnapsackSolutionTest, DoubleNaNIsAlwaysRecorded) {
    KnapsackModel<double> m({{2.0, 1.0, 0.0, 1.0, ItemKind::Double}}, 0.0, 5.0);
    Transaction& t = m.dag->transaction();
    t.commit();
    KnapsackTransaction<double>& r = transactionPartOf<double>(t, m.knapsack);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    r.setValue(1.0, 1.0);
    EXPECT_FALSE(r.hasRecords());
    r.setValue(nan, nan);
    EXPECT_TRUE(r.hasRecords());
}

TEST(KnapsackSolutionTest, CommitIntoWritesEveryFieldAndMarksTheNode) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    Transaction& t = m.dag->transaction();
    t.commit();
    IncrementalSolution& inc = *m.incremental;
    // Equal to the root? No: the root still holds zeros, so the part was
    // marked changed by the first commit.
    const uint32_t k = structuredIndex(m.b.graph(), m.knapsack);
    EXPECT_TRUE(inc.changedParts().contains(k));
    inc.setPartChanged(k, false);
    // A cycle that changed no scalar field still writes all seven fields.
    transactionPartOf<long long>(t, m.knapsack).commitInto(*m.dag, inc.nodePart(m.knapsack));
    EXPECT_TRUE(inc.changedParts().contains(k));
    expectPartHoldsNode(partOf<long long>(inc, m.knapsack), m.node());
}

TEST(KnapsackSolutionTest, WeightedValuesOutsideTheItemsAreZero) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    NodeKnapsack<long long>& k = m.node();
    EXPECT_EQ(k.weightedValue(-1), 0);
    EXPECT_EQ(k.weightedValue(5), 0);
    EXPECT_EQ(k.tWeightedValue(5), 0);
    EXPECT_EQ(k.weightedValue(0), 3 * k.itemValue(0));
}

TEST(KnapsackSolutionTest, LoadWhilePendingKeepsThePendingRequest) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    m.dag->transaction().commit();
    NodeKnapsack<long long>& k = m.node();
    const KnapsackState<long long> saved = KnapsackState<long long>::of(k);
    LoadableKnapsackSolution<long long>& part = partOf<long long>(*m.incremental, m.knapsack);
    // A move that excludes two items, committed without the transaction.
    m.exclude({{0, true}, {4, true}});
    m.dag->commit();
    // Two loads: the second finds the first pending and changes nothing.
    part.loadInto(*m.dag);
    EXPECT_TRUE(k.restorePending());
    part.loadInto(*m.dag);
    m.dag->propagate(-1);
    m.dag->commit();
    EXPECT_FALSE(k.restorePending());
    EXPECT_EQ(KnapsackState<long long>::of(k), saved);
}

TEST(KnapsackSolutionTest, IncrementalPartCopiesItsParentWhenAttached) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    m.exclude({{2, true}});
    m.dag->commit();
    m.dag->transaction().commit();
    LoadableKnapsackSolution<long long>& source = partOf<long long>(*m.incremental, m.knapsack);
    partOf<long long>(*m.root, m.knapsack).copyFrom(source);
    IncrementalSolution second(*m.root);
    LoadableKnapsackSolution<long long>& copy = partOf<long long>(second, m.knapsack);
    expectPartHoldsNode(copy, m.node());
    EXPECT_TRUE(second.changedParts().empty());
}

TEST(KnapsackSolutionTest, NestedTransactionMergesIntoTheEnclosingOne) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    NodeKnapsack<long long>& k = m.node();
    Transaction& outer = m.dag->transaction();
    outer.commit();
    const KnapsackState<long long> start = KnapsackState<long long>::of(k);
    m.exclude({{1, true}});
    m.dag->commit();
    {
        Transaction nested(*m.dag, nullptr);
        nested.push();
        m.exclude({{0, true}});
        m.dag->commit();
        m.exclude({{1, false}, {4, true}});
        m.dag->commit();
        nested.commit();
        nested.pop();
    }
    const KnapsackState<long long> merged = KnapsackState<long long>::of(k);
    outer.rollBack();
    EXPECT_EQ(KnapsackState<long long>::of(k), start);
    // A nested rollback undoes its own steps only.
    m.exclude({{2, true}});
    m.dag->commit();
    const KnapsackState<long long> before = KnapsackState<long long>::of(k);
    {
        Transaction nested(*m.dag, nullptr);
        nested.push();
        m.exclude({{3, true}});
        m.dag->commit();
        nested.rollBack();
        nested.pop();
    }
    EXPECT_EQ(KnapsackState<long long>::of(k), before);
    EXPECT_NE(merged, start);
    outer.commit();
    expectPartHoldsNode(partOf<long long>(*m.incremental, m.knapsack), k);
}

TEST(KnapsackSolutionTest, RootChangeReachesTheIncrementalSolution) {
    KnapsackModel<long long> m(fiveBooleans(), 0, 9);
    NodeKnapsack<long long>& k = m.node();
    IncrementalSolution& inc = *m.incremental;
    const uint32_t index = structuredIndex(m.b.graph(), m.knapsack);
    // Root and incremental solution agree with the node.
    m.dag->transaction().commit();
    partOf<long long>(*m.root, m.knapsack).copyFrom(partOf<long long>(inc, m.knapsack));
    inc.setPartChanged(index, false);
    const KnapsackState<long long> rootState = KnapsackState<long long>::of(k);

    // Another state reaches the root (as when another thread's best
    // solution is spread): the incremental part keeps its own view and is
    // marked as differing from the root.
    KnapsackModel<long long> other(fiveBooleans(), 0, 9);
    other.exclude({{0, true}, {4, true}});
    other.dag->commit();
    other.dag->transaction().commit();
    partOf<long long>(*m.root, m.knapsack).copyFrom(partOf<long long>(*other.incremental, other.knapsack));
    EXPECT_TRUE(inc.changedParts().contains(index));
    expectPartHoldsNode(partOf<long long>(inc, m.knapsack), k);

    // Loading the root into the Dag now brings the root's state.
    m.dag->loadSolution(*m.root);
    EXPECT_EQ(KnapsackState<long long>::of(k), KnapsackState<long long>::of(other.node()));
    EXPECT_NE(KnapsackState<long long>::of(k), rootState);
    EXPECT_TRUE(k.isCorrectlyCommitted(*m.dag, m.knapsack));
}

}  // namespace
}  // namespace tarvek
