// The float knapsack and bin-packing moves over constrained weighted double
// sums, and the set-partition move over exactly-one sums.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "moves/MoveFloatKnapsack.h"
#include "moves/MoveSetPartition.h"
#include "search/Random.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;
using testing::doubleWords;

// Items x0..x3 in [0, 10] with weights 2, 1, 4, 3 in a capacity sum bounded
// by [0, capacity], values 5, 2, 12, 3 maximised (gain per weight 2.5, 2, 3, 1).
struct Items {
    SearchState s;
    std::vector<uint32_t> x;
    uint32_t capacity = 0;

    Items(uint32_t seed, double cap, bool maximise = true) : s(seed) {
        auto& m = s.b;
        for (int k = 0; k < 4; ++k) x.push_back(m.floatDecision(0.0, 10.0));
        capacity = m.node(kindDoubleScalarSum, x, doubleWords({2, 1, 4, 3, 0}));
        m.constraint(m.binary(kindDoubleLeq, capacity, m.doubleConstant(cap)));
        m.objective(m.node(kindDoubleScalarSum, x, doubleWords({5, 2, 12, 3, 0})), maximise ? 1 : 0);
        s.bounds.emplace_back(capacity, doubleToWord(0.0), doubleToWord(cap));
        s.build();
    }
    double tValue(uint32_t k) const { return s.dag->doubleTValue(x[k]); }
};

TEST(MoveFloatKnapsackTest, RefillsByGainPerWeightUpToTheBoundItHeadsFor) {
    uint32_t up = 0, down = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Items t(seed * 2654435761u, 20.0);
        MoveFloatKnapsack move(50, t.s.structure.get());
        EXPECT_EQ(move.name(), "MoveFloatKnapsack");
        EXPECT_DOUBLE_EQ(move.weight(), 0.1);
        ASSERT_TRUE(move.perform());
        // A window wider than the sum covers all four items.
        EXPECT_EQ(move.candidates.size(), 4u);
        ASSERT_TRUE(move.propagateAll());
        const double total = t.s.dag->doubleTValue(t.capacity);
        if (total > 10) {
            // Towards the upper bound: x2 (best ratio) fills the capacity alone.
            ++up;
            EXPECT_DOUBLE_EQ(t.tValue(2), 5.0);
            EXPECT_DOUBLE_EQ(t.tValue(0) + t.tValue(1) + t.tValue(3), 0.0);
            EXPECT_DOUBLE_EQ(total, 20.0);
        } else {
            // Towards the lower bound: from full, every item empties; the last
            // one is the partial one and lands on the bound, not beyond it.
            ++down;
            EXPECT_DOUBLE_EQ(total, 0.0);
            for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(t.tValue(k), 0.0) << k;
        }
        move.recordOutcome(MoveOutcome::Rejected);
        EXPECT_TRUE(move.candidates.empty());
        ASSERT_TRUE(t.s.consistent("knapsack"));
    }
    EXPECT_GT(up, 0u);
    EXPECT_GT(down, 0u);
}

TEST(MoveFloatKnapsackTest, EveryItemFitsOrNoneIsACandidate) {
    // A capacity of 200: every item fills completely, none is partial.
    Items roomy(3, 200.0);
    MoveFloatKnapsack move(50, roomy.s.structure.get());
    bool filled = false;
    for (int attempt = 0; attempt < 20 && !filled; ++attempt) {
        ASSERT_TRUE(move.perform());
        ASSERT_TRUE(move.propagateAll());
        if (roomy.s.dag->doubleTValue(roomy.capacity) > 1) {
            filled = true;
            for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(roomy.tValue(k), 10.0);
        }
        move.recordOutcome(MoveOutcome::Rejected);
    }
    EXPECT_TRUE(filled);
    // Minimised values: raising an item worsens the objective, no candidate.
    Items minimised(4, 20.0, false);
    MoveFloatKnapsack none(50, minimised.s.structure.get());
    for (int attempt = 0; attempt < 10; ++attempt) {
        EXPECT_FALSE(none.perform());
        none.recordOutcome(MoveOutcome::Infeasible);
    }
    ASSERT_TRUE(minimised.s.consistent("no candidate"));
}

// s = x + y + z == 10 over floats: weight moves between two operands and the
// sum keeps its value; a sum with one movable float fails; a float with no
// weight in the sum never moves.
TEST(MoveFloatBinPackingTest, TransfersKeepTheSumAndNeedTwoMovableOperands) {
    SearchState s(5);
    auto& m = s.b;
    const uint32_t x = m.floatDecision(0.0, 10.0), y = m.floatDecision(0.0, 10.0), z = m.floatDecision(0.0, 10.0);
    const uint32_t sum = m.node(kindDoubleScalarSum, {x, y, z}, doubleWords({1, 2, 0, 0}));
    m.constraint(m.binary(kindDoubleEq, sum, m.doubleConstant(10.0)));
    const uint32_t other = m.node(kindDoubleSum, {x, z}, {doubleToWord(0.0)});
    m.constraint(m.binary(kindDoubleLeq, other, m.doubleConstant(12.0)));
    m.objective(m.node(kindDoubleSum, {x, y, z}, {doubleToWord(0.0)}));
    // The slack of another sum is read from its bounds, as the bound
    // inference leaves them.
    s.bounds.emplace_back(other, doubleToWord(0.0), doubleToWord(12.0));
    s.build();
    s.commitValues({{x, doubleToWord(4.0)}, {y, doubleToWord(3.0)}, {z, doubleToWord(5.0)}});
    MoveFloatBinPacking move(50, s.structure.get());
    EXPECT_EQ(move.name(), "MoveFloatBinPacking");
    uint32_t built = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (move.perform()) {
            ++built;
            const auto& changed = s.dag->propagation().changedDecisions();
            ASSERT_EQ(changed.size(), 2u);
            EXPECT_NE(changed[0], changed[1]);
            ASSERT_TRUE(move.propagateAll());
            EXPECT_NEAR(s.dag->doubleTValue(sum), 10.0, 1e-9);
            EXPECT_EQ(s.dag->doubleTValue(z), 5.0);  // weight 0 in the sum
            EXPECT_LE(s.dag->doubleTValue(other), 12.0 + 1e-9);
        }
        move.recordOutcome(attempt % 2 == 0 ? MoveOutcome::Accepted : MoveOutcome::Rejected);
        ASSERT_TRUE(s.consistent("bin packing"));
    }
    EXPECT_GT(built, 10u);

    SearchState one(6);
    const uint32_t f = one.b.floatDecision(0.0, 10.0), b1 = one.b.boolDecision(), b2 = one.b.boolDecision();
    const uint32_t mixed = one.b.node(kindDoubleSum, {f, b1, b2}, {doubleToWord(0.0)});
    one.b.constraint(one.b.binary(kindDoubleLeq, mixed, one.b.doubleConstant(5.0)));
    one.b.objective(mixed);
    one.build();
    one.commitValues({{f, doubleToWord(2.0)}});
    MoveFloatBinPacking alone(50, one.structure.get());
    for (int attempt = 0; attempt < 20; ++attempt) {
        EXPECT_FALSE(alone.perform());
        alone.recordOutcome(MoveOutcome::Infeasible);
    }
}

// An n x n assignment at a permutation: turning one member off and
// repairing the rows and columns it broke keeps every sum at exactly one.
struct Partition {
    SearchState s;
    std::vector<uint32_t> sums;
    std::vector<std::vector<uint32_t>> x;
    Partition(uint32_t seed, uint32_t n) : s(seed) {
        auto& m = s.b;
        x.assign(n, std::vector<uint32_t>(n));
        std::vector<uint32_t> all;
        std::vector<int64_t> costs;
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                x[i][j] = m.boolDecision();
                all.push_back(x[i][j]);
                costs.push_back((3 * i + 5 * j) % 7);
            }
        }
        for (uint32_t i = 0; i < n; ++i) sums.push_back(m.sum(x[i]));
        for (uint32_t j = 0; j < n; ++j) {
            std::vector<uint32_t> column;
            for (uint32_t i = 0; i < n; ++i) column.push_back(x[i][j]);
            sums.push_back(m.sum(column));
        }
        for (uint32_t sum : sums) m.constraint(m.binary(kindEq, sum, m.constant(1)));
        all.push_back(m.intDecision(0, 0));
        costs.push_back(1);
        m.objective(m.scalarSum(all, costs));
        s.build();
        std::vector<uint32_t> on;
        for (uint32_t i = 0; i < n; ++i) on.push_back(x[i][(i * 3 + 1) % n]);
        s.commitAll(on, std::vector<int64_t>(n, 1));
    }
    bool allOne(const MoveSetPartition& move) const {
        for (int32_t c : move.counts)
            if (c != 1) return false;
        return move.unbalanced.empty() && move.touched.empty();
    }
};

class PartitionProbe : public MoveSetPartition {
public:
    using MoveSetPartition::MoveSetPartition;
    using MoveSetPartition::setMember;
};

// Row 0 already has two members at 1: a third is refused and the counters
// stay as they were.
TEST(MoveSetPartitionTest, AThirdMemberAtOneIsRefused) {
    Partition p(5, 4);  // row i at column (3i + 1) mod 4: 1, 0, 3, 2
    PartitionProbe probe(p.s.structure.get());
    const NodeClass& assignments = p.s.fields.assignmentSums;
    auto count = [&](uint32_t sum) { return probe.counts[static_cast<uint32_t>(assignments.indexOf(sum))]; };
    probe.setMember(p.x[0][2], true);
    EXPECT_EQ(count(p.sums[0]), 2);
    EXPECT_EQ(count(p.sums[4 + 2]), 2);
    EXPECT_TRUE(p.s.dag->propagation().isScheduled(p.x[0][2]));
    probe.setMember(p.x[0][3], true);
    EXPECT_EQ(count(p.sums[0]), 2);
    EXPECT_EQ(count(p.sums[4 + 3]), 1);
    EXPECT_FALSE(p.s.dag->propagation().isScheduled(p.x[0][3]));
    EXPECT_EQ(probe.unbalanced.count(), 2u);
    probe.recordOutcome(MoveOutcome::Rejected);
}

TEST(MoveSetPartitionTest, RepairsKeepEveryExactlyOneSumAndTheCountersReturnToOne) {
    Partition p(7, 5);
    MoveSetPartition move(p.s.structure.get());
    EXPECT_EQ(move.name(), "SetPartition");
    EXPECT_EQ(move.maxRepairs, 30);
    uint32_t built = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {
        const bool ok = move.perform();
        EXPECT_TRUE(p.allOne(move));
        if (ok) {
            ++built;
            EXPECT_GE(p.s.dag->propagation().changedDecisions().size(), 4u);
            ASSERT_TRUE(move.propagateAll());
            for (uint32_t sum : p.sums) EXPECT_EQ(p.s.dag->tValue(sum), 1);
        }
        move.recordOutcome(ok && attempt % 2 == 0 ? MoveOutcome::Accepted : MoveOutcome::Rejected);
        ASSERT_TRUE(p.s.consistent("set partition"));
    }
    EXPECT_GT(built, 30u);
    // No repair allowed: the broken sums stay broken, the move fails and the
    // counters are back at 1.
    move.maxRepairs = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        EXPECT_FALSE(move.perform());
        EXPECT_TRUE(p.allOne(move));
        move.recordOutcome(MoveOutcome::Infeasible);
    }
    // With a violated constraint the move fails at once.
    Partition broken(8, 4);
    broken.s.commitValues({{broken.s.dag->operand(broken.sums[0], 0), 1}, {broken.s.dag->operand(broken.sums[0], 1), 1}});
    ASSERT_GT(broken.s.dag->committedViolations().nbViolatedConstraints, 0u);
    MoveSetPartition refused(broken.s.structure.get());
    const uint32_t seedBefore = broken.s.seed;
    EXPECT_FALSE(refused.perform());
    EXPECT_EQ(broken.s.seed, seedBefore);
    refused.recordOutcome(MoveOutcome::Infeasible);
}

}  // namespace
}  // namespace tarvek
