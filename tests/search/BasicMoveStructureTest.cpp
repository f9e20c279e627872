#include "search/BasicMoveStructure.h"

#include <gtest/gtest.h>

#include "../moves/MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

// Booleans d0..dn-1; sums over chosen subsets, kept by a constraint each.
struct Sums {
    SearchState s;
    std::vector<uint32_t> d;
    std::vector<uint32_t> sums;
    Sums(uint32_t n, const std::vector<std::vector<uint32_t>>& members, uint32_t seed = 17) : s(seed) {
        for (uint32_t k = 0; k < n; ++k) d.push_back(s.b.boolDecision());
        for (const auto& m : members) {
            std::vector<uint32_t> ops;
            for (uint32_t k : m) ops.push_back(d[k]);
            sums.push_back(s.b.sum(ops));
            s.b.constraint(s.b.binary(kindLeq, sums.back(), s.b.constant(static_cast<int64_t>(n))));
        }
        s.b.objective(s.b.sum(d));
        s.build();
    }
};

TEST(BasicMoveStructureTest, LowerBoundOperand) {
    Sums t(12, {{1, 3, 5, 7, 9, 11}});
    BasicMoveStructure& st = *t.s.structure;
    const uint32_t sum = t.sums[0];
    EXPECT_EQ(st.lowerBoundOperand(sum, t.d[11] + 1, 0, 5), UINT32_MAX);  // past the last
    EXPECT_EQ(st.lowerBoundOperand(sum, t.d[0], 0, 5), 0u);                 // below the first
    EXPECT_EQ(st.lowerBoundOperand(sum, t.d[0], 2, 5), 2u);                 // below the range: lo
    EXPECT_EQ(st.lowerBoundOperand(sum, t.d[7], 0, 5), 3u);                 // found
    EXPECT_EQ(st.lowerBoundOperand(sum, t.d[8], 0, 5), 4u);                 // first larger
    EXPECT_EQ(st.lowerBoundOperand(sum, t.d[11], 0, 5), 5u);
    EXPECT_EQ(st.lowerBoundOperand(sum, t.d[9], 0, 3), UINT32_MAX);  // beyond hi
}

TEST(BasicMoveStructureTest, SharedOperandWithTheWantedFlags) {
    // Sums A = {0, 1, 2, 3}, B = {2, 3, 4}; d2 committed at 1, others at 0.
    Sums t(5, {{0, 1, 2, 3}, {2, 3, 4}});
    t.s.commitValues({{t.d[2], 1}});
    BasicMoveStructure& st = *t.s.structure;
    const uint32_t a = t.sums[0], b = t.sums[1];
    uint32_t pa = 0, pb = 0;
    // Raise in A and in B: d3 (at 0) is the shared increase candidate.
    ASSERT_TRUE(st.findSharedOperand(t.s.seed, a, b, true, true, pa, pb));
    EXPECT_EQ(t.s.dag->operand(a, pa), t.d[3]);
    EXPECT_EQ(t.s.dag->operand(b, pb), t.d[3]);
    // Lower in both: d2, the only decrease candidate of A.
    ASSERT_TRUE(st.findSharedOperand(t.s.seed, a, b, false, false, pa, pb));
    EXPECT_EQ(t.s.dag->operand(a, pa), t.d[2]);
    EXPECT_EQ(pb, 0u);
    // Raise in A, lower in B: no decision is both at 0 and at 1.
    EXPECT_FALSE(st.findSharedOperand(t.s.seed, a, b, true, false, pa, pb));
    EXPECT_EQ(pa, UINT32_MAX);
    EXPECT_EQ(pb, UINT32_MAX);
}

TEST(BasicMoveStructureTest, SameSumWithOppositeFlagsDrawsNothing) {
    Sums t(4, {{0, 1, 2, 3}});
    BasicMoveStructure& st = *t.s.structure;
    uint32_t pa = 0, pb = 0;
    const uint32_t before = t.s.seed;
    EXPECT_FALSE(st.findSharedOperand(t.s.seed, t.sums[0], t.sums[0], true, false, pa, pb));
    EXPECT_EQ(t.s.seed, before);
    ASSERT_TRUE(st.findSharedOperand(t.s.seed, t.sums[0], t.sums[0], true, true, pa, pb));
    EXPECT_EQ(pa, pb);
}

TEST(BasicMoveStructureTest, InterleavedSumsWithoutSharedDecisionGiveUp) {
    const uint32_t n = 6000;
    std::vector<uint32_t> even, odd;
    for (uint32_t k = 0; k < n; ++k) (k % 2 == 0 ? even : odd).push_back(k);
    Sums t(n, {even, odd});
    uint32_t pa = 0, pb = 0;
    EXPECT_FALSE(t.s.structure->findSharedOperand(t.s.seed, t.sums[0], t.sums[1], true, true, pa, pb));
    // One shared decision far away but with the wrong flags everywhere else:
    // found when it fits, whichever random start the walk takes.
    std::vector<uint32_t> left{0, 2, 4, 6, 8, 10}, right{1, 3, 5, 7, 10};
    Sums u(12, {left, right});
    for (int attempt = 0; attempt < 10; ++attempt) {
        ASSERT_TRUE(u.s.structure->findSharedOperand(u.s.seed, u.sums[0], u.sums[1], true, true, pa, pb));
        EXPECT_EQ(u.s.dag->operand(u.sums[0], pa), u.d[10]);
        EXPECT_EQ(pb, 4u);
    }
}

}  // namespace
}  // namespace tarvek
