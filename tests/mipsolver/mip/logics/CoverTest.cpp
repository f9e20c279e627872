/*
 * Checks a single Cover: a set of literals of which at most its capacity may be 1. SetMembers
 * sorts the members and derives sign bits, key and thresholds from the caller's arrays;
 * RemoveMember, Assign and Clear must keep these in step with each other. The fixed counts are
 * separate state that callers set or count themselves, and the status predicates read them against
 * the capacity. Two further tests judge a cover by variable bounds and by solution values, where
 * the leading variables are rows and the rest are columns.
 */
#include "mip/logics/Cover.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <random>
#include <vector>

#include "ExcCapture.h"
#include "LogicsTestSupport.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

class CoverTest : public ::testing::Test {
protected:
    LogicsWorld world{64};
    Env& env = world.env;
};

// Reads the packed sign bits back as one 0 or 1 per member position, in sorted member order.
std::vector<int32_t> bitsOf(const Cover& c) {
    std::vector<int32_t> bits;
    for (int32_t i = 0; i < c.GetNumMembers(); ++i) bits.push_back(c.IsPositive(i) ? 1 : 0);
    return bits;
}

// Sorts by index first and by flag value among equal indices: indices 5, 2, 5 with flags 1, 1, 0
// become 2, 5, 5 with flags 1, 0, 1. A flag of 2 counts as complemented, as the third case shows.
// Without a sign array all members are positive.
TEST_F(CoverTest, SetMembersSortsAndSetsTheSignBits) {
    const struct {
        std::vector<int32_t> indices;
        std::vector<int32_t> signs;  // empty: no sign array
        std::vector<int32_t> members;
        std::vector<int32_t> bits;
        // What the caller's own flag array holds after the call, raw flags and not bits: -1 stays
        // -1.
        std::vector<int32_t> sortedSigns;
        int32_t complemented;
    } cases[] = {
        {{7, 3, 5}, {1, 0, 1}, {3, 5, 7}, {0, 1, 1}, {0, 1, 1}, 1},
        // -1 and 0 both mean complemented; only 1 means positive.
        {{4, 2, 9}, {-1, 0, 1}, {2, 4, 9}, {0, 0, 1}, {0, -1, 1}, 2},
        {{1, 2}, {2, 1}, {1, 2}, {0, 1}, {2, 1}, 1},
        {{6, 1, 3}, {}, {1, 3, 6}, {1, 1, 1}, {}, 0},
        // Equal indices are ordered by flag value.
        {{5, 2, 5}, {1, 1, 0}, {2, 5, 5}, {1, 0, 1}, {1, 0, 1}, 1},
        {{3, 3, 3}, {1, -1, 0}, {3, 3, 3}, {0, 0, 1}, {-1, 0, 1}, 2},
    };
    for (const auto& tc : cases) {
        // Working copies, because SetMembers reorders the arrays it is given.
        std::vector<int32_t> indices = tc.indices;
        std::vector<int32_t> signs = tc.signs;
        Cover c(&env, 64);
        c.SetMembers(static_cast<int32_t>(indices.size()), indices.data(), signs.empty() ? nullptr : signs.data(), 2,
                     11);
        const std::vector<int32_t> members(c.GetMemberIndices().begin(), c.GetMemberIndices().end());
        EXPECT_EQ(members, tc.members);
        EXPECT_EQ(bitsOf(c), tc.bits);
        EXPECT_EQ(c.GetNumComplemented(), tc.complemented);
        EXPECT_EQ(c.GetNumMembers(), static_cast<int32_t>(tc.members.size()));
        EXPECT_EQ(c.GetCapacity(), 2);
        EXPECT_EQ(c.GetSourceRow(), 11);
        // The caller's arrays are left sorted the same way.
        EXPECT_EQ(indices, tc.members);
        EXPECT_EQ(signs, tc.sortedSigns);
    }
}

// Given thresholds, equal indices are not reordered by flag. The input holds 4 with flag 1 before
// 4 with flag 0, and sorting by flag would swap them; here they stay, so 0.4 remains with the
// positive literal and 0.5 with the complemented one.
TEST_F(CoverTest, ThresholdsFollowTheirMembersAndKeepTheOrderOfEqualIndices) {
    std::vector<int32_t> indices{9, 4, 4, 1};
    std::vector<int32_t> signs{1, 1, 0, 0};
    const std::vector<double> lower{0.9, 0.4, 0.5, 0.1};
    Cover c(&env, 64);
    c.SetMembers(4, indices.data(), signs.data(), 1, -1, lower.data(), nullptr);
    EXPECT_EQ(indices, (std::vector<int32_t>{1, 4, 4, 9}));
    // With thresholds the two members of 4 keep their input order.
    EXPECT_EQ(signs, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(bitsOf(c), (std::vector<int32_t>{0, 1, 0, 1}));
    const std::vector<double> lowers(c.GetLowerThresholds().begin(), c.GetLowerThresholds().end());
    EXPECT_EQ(lowers, (std::vector<double>{0.1, 0.4, 0.5, 0.9}));
    ASSERT_EQ(c.GetUpperThresholds().size(), 4u);
    // Passing one threshold array creates both, and the absent one is filled with DBL_MAX on the
    // upper side.
    for (const double u : c.GetUpperThresholds()) EXPECT_EQ(u, DBL_MAX);

    Cover plain(&env, 64);
    std::vector<int32_t> two{2, 1};
    plain.SetMembers(2, two.data(), nullptr, 1, -1);
    EXPECT_TRUE(plain.GetLowerThresholds().empty());
    EXPECT_TRUE(plain.GetUpperThresholds().empty());
}

TEST_F(CoverTest, KeyFollowsTheWrittenFormula) {
    // The figure of the key's definition: {x3, 1 - x5}; {1 - x3, 1 - x68}
    // shares it.
    EXPECT_EQ(makeCover(env, 100, {pos(3), neg(5)}, 1)->GetKey(), 706246303888240ULL);
    // Different covers can share a key, so equal keys alone do not prove equal covers and the
    // literals must be compared as well.
    EXPECT_EQ(makeCover(env, 100, {neg(3), neg(68)}, 1)->GetKey(), 706246303888240ULL);

    std::mt19937 random(17);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<Lit> lits;
        const int n = 2 + static_cast<int>(random() % 40);
        // Up to 41 literals are drawn from 60 variables, so repeated variables and even repeated
        // literals occur and enter the key too.
        for (int k = 0; k < n; ++k) lits.push_back({static_cast<int32_t>(random() % 60), random() % 2 == 0});
        auto c = makeCover(env, 64, lits, static_cast<int32_t>(random() % 3));
        EXPECT_EQ(c->GetKey(), referenceKey(lits));
        // Any input order gives the same key; capacity and row do not enter.
        std::shuffle(lits.begin(), lits.end(), random);
        EXPECT_EQ(makeCover(env, 64, lits, 5, 7)->GetKey(), c->GetKey());
        // Flipping one sign gives another key.
        lits[0].positive = !lits[0].positive;
        EXPECT_NE(makeCover(env, 64, lits, 1)->GetKey(), c->GetKey());
    }
}

// SetMembers refuses a cover that still has members, and the refusal must come before anything is
// changed: members, key and capacity stay as they were.
TEST_F(CoverTest, ASecondFillNeedsAClear) {
    auto c = makeCover(env, 64, {pos(1), pos(2), neg(3)}, 2, 4);
    const uint64_t key = c->GetKey();
    std::vector<int32_t> indices{7, 8};
    EXPECT_EQ(CodeOf([&] { c->SetMembers(2, indices.data(), nullptr, 1, 9); }), VnlRetPosBug);
    EXPECT_EQ(c->GetNumMembers(), 3);
    EXPECT_EQ(c->GetKey(), key);
    EXPECT_EQ(c->GetCapacity(), 2);
    EXPECT_EQ(indices, (std::vector<int32_t>{7, 8}));

    // Clear keeps capacity, source row, counts and serial.
    c->SetFixedOneCount(1);
    c->SetFixedZeroCount(2);
    c->SetSerial(42);
    // Empties the members and what is derived from them, here the key and the complemented count.
    // A cover that is reused therefore carries its old fixed counts and serial until someone
    // resets them.
    c->Clear();
    EXPECT_EQ(c->GetNumMembers(), 0);
    EXPECT_EQ(c->GetNumComplemented(), 0);
    EXPECT_EQ(c->GetKey(), 0u);
    EXPECT_TRUE(c->GetMemberIndices().empty());
    EXPECT_EQ(c->GetCapacity(), 2);
    EXPECT_EQ(c->GetSourceRow(), 4);
    EXPECT_EQ(c->GetNumFixedOne(), 1);
    EXPECT_EQ(c->GetNumFixedZero(), 2);
    EXPECT_EQ(c->GetSerial(), 42);
    c->SetMembers(2, indices.data(), nullptr, 1, 9);
    EXPECT_EQ(literalsOf(*c), (std::vector<Lit>{pos(7), pos(8)}));
}

// Assign replaces the earlier members without a Clear first, unlike SetMembers, and takes over
// serial, counts and thresholds.
TEST_F(CoverTest, AssignCopiesEverythingButTheEnvironmentAndSpace) {
    std::vector<int32_t> indices{5, 2, 8};
    std::vector<int32_t> signs{0, 1, 1};
    const std::vector<double> upper{0.5, 0.25, 0.75};
    Cover source(&env, 64);
    source.SetMembers(3, indices.data(), signs.data(), 2, 6, nullptr, upper.data());
    source.SetSerial(9);
    source.SetFixedZeroCount(1);
    source.SetFixedOneCount(1);
    Cover copy(&env, 30);
    fill(copy, {pos(1), pos(2)}, 1, 3);
    copy.Assign(source);
    EXPECT_EQ(literalsOf(copy), literalsOf(source));
    EXPECT_EQ(copy.GetKey(), source.GetKey());
    EXPECT_EQ(copy.GetNumComplemented(), 1);
    EXPECT_EQ(copy.GetCapacity(), 2);
    EXPECT_EQ(copy.GetSourceRow(), 6);
    EXPECT_EQ(copy.GetSerial(), 9);
    EXPECT_EQ(copy.GetNumFixedZero(), 1);
    EXPECT_EQ(copy.GetNumFixedOne(), 1);
    EXPECT_EQ(copy.GetUpperThresholds(), source.GetUpperThresholds());
    EXPECT_EQ(copy.GetLowerThresholds(), source.GetLowerThresholds());
    // The copy keeps its own number of variables, 30, though the source was made for 64.
    EXPECT_EQ(copy.GetNumVariables(), 30);
    EXPECT_TRUE(copy.HasSameLiterals(source));
}

// Two numbers decide the status: free = members - zeros - ones, and left = capacity - ones. A
// cover is violated when left is negative, tight when left is 0 and something is free, and active
// when left is at least 1 and more members are free than that. For 4 members, capacity 2, one zero
// and one 1, free is 2 and left is 1: active. With a second zero free is 1, and no assignment can
// exceed the capacity any more.
TEST_F(CoverTest, StatusPredicates) {
    const struct {
        int32_t members, capacity, zeros, ones;
        bool tight, violated, active;
    } cases[] = {
        {3, 1, 0, 0, false, false, true},
        {3, 1, 0, 1, true, false, false},
        {3, 1, 2, 1, false, false, false},  // no free member: not tight
        {3, 1, 1, 2, false, true, false},   // violated whatever is free
        {3, 1, 0, 2, false, true, false},
        {4, 2, 0, 1, false, false, true},   // 3 free, 1 left
        {4, 2, 1, 1, false, false, true},   // 2 free, 1 left
        {4, 2, 2, 1, false, false, false},  // 1 free, 1 left: not restrictive
        {3, 0, 0, 0, true, false, false},
        {2, 3, 0, 0, false, false, false},
        {0, 0, 0, 0, false, false, false},
    };
    for (const auto& tc : cases) {
        std::vector<Lit> lits;
        for (int32_t k = 0; k < tc.members; ++k) lits.push_back(pos(k));
        auto c = makeCover(env, 64, lits, tc.capacity);
        // The counts are set directly, without saying which members are fixed; the predicates need
        // no more than the numbers.
        c->SetFixedZeroCount(tc.zeros);
        c->SetFixedOneCount(tc.ones);
        EXPECT_EQ(c->IsTight(), tc.tight) << tc.members << " " << tc.capacity << " " << tc.zeros << " " << tc.ones;
        EXPECT_EQ(c->IsViolated(), tc.violated) << tc.members << " " << tc.capacity;
        EXPECT_EQ(c->IsActive(), tc.active) << tc.members << " " << tc.capacity << " " << tc.zeros << " " << tc.ones;
    }
    auto c = makeCover(env, 64, {pos(1), pos(2)}, 1);
    // The argument tells whether the literal, not the variable, became 1.
    c->CountFixing(true);
    c->CountFixing(false);
    EXPECT_EQ(c->GetNumFixedOne(), 1);
    EXPECT_EQ(c->GetNumFixedZero(), 1);
    c->UncountFixing(true);
    EXPECT_EQ(c->GetNumFixedOne(), 0);
    c->ResetFixedCounts();
    EXPECT_EQ(c->GetNumFixedZero(), 0);
}

// A literal that is 1 takes one unit of capacity with it when it leaves, and a counted one also
// lowers the matching fixed count. The result is true when at most one member is left and nothing
// can exceed the capacity any more. One member with capacity 0 is not trivial, since it must still
// be 0, and neither is a cover already over its capacity. If the variable is not a member nothing
// changes, whatever the flags, but the result is still worked out from the present state.
TEST_F(CoverTest, RemoveMemberCases) {
    const struct {
        const char* name;
        std::vector<Lit> lits;
        int32_t capacity, zeros, ones;
        int32_t j;
        bool counted, literalIsOne;
        std::vector<Lit> after;
        int32_t capacityAfter, zerosAfter, onesAfter;
        bool trivial;
    } cases[] = {
        {"fixed at 1, counted", {pos(1), pos(2), pos(3)}, 2, 0, 1, 1, true, true, {pos(2), pos(3)}, 1, 0, 0, false},
        {"to one member, capacity 1", {pos(1), pos(2)}, 1, 0, 0, 1, false, false, {pos(2)}, 1, 0, 0, true},
        {"to one member, capacity 0", {pos(1), pos(2)}, 1, 0, 0, 1, false, true, {pos(2)}, 0, 0, 0, false},
        {"one member over capacity", {pos(1), pos(2)}, 1, 0, 2, 2, false, false, {pos(1)}, 1, 0, 2, false},
        {"not a member", {pos(1), neg(2), pos(3)}, 1, 1, 0, 9, true, true, {pos(1), neg(2), pos(3)}, 1, 1, 0, false},
        {"not a member, one left", {pos(4)}, 1, 0, 0, 9, false, false, {pos(4)}, 1, 0, 0, true},
        {"last member", {neg(5)}, 1, 0, 1, 5, true, true, {}, 0, 0, 0, true},
        {"last member, violated", {neg(5)}, 0, 0, 2, 5, true, true, {}, -1, 0, 1, false},
        {"counted at 0", {neg(1), pos(2), pos(3)}, 1, 1, 0, 1, true, false, {pos(2), pos(3)}, 1, 0, 0, false},
        {"uncounted", {neg(1), pos(2), pos(3)}, 1, 1, 0, 1, false, false, {pos(2), pos(3)}, 1, 1, 0, false},
    };
    for (const auto& tc : cases) {
        auto c = makeCover(env, 64, tc.lits, tc.capacity);
        c->SetFixedZeroCount(tc.zeros);
        c->SetFixedOneCount(tc.ones);
        EXPECT_EQ(c->RemoveMember(tc.j, tc.counted, tc.literalIsOne), tc.trivial) << tc.name;
        EXPECT_EQ(literalsOf(*c), tc.after) << tc.name;
        // The key must equal that of a cover built from the remaining literals, or a lookup by key
        // would miss the shortened cover.
        EXPECT_EQ(c->GetKey(), referenceKey(tc.after)) << tc.name;
        EXPECT_EQ(c->GetCapacity(), tc.capacityAfter) << tc.name;
        EXPECT_EQ(c->GetNumFixedZero(), tc.zerosAfter) << tc.name;
        EXPECT_EQ(c->GetNumFixedOne(), tc.onesAfter) << tc.name;
        int32_t complemented = 0;
        for (const Lit& l : tc.after) complemented += l.positive ? 0 : 1;
        EXPECT_EQ(c->GetNumComplemented(), complemented) << tc.name;
    }
}

// Removing position j moves the sign bits behind it down by one, and with up to 100 members this
// carries bits over the borders of the 32-bit words.
TEST_F(CoverTest, RemoveMemberShiftsSignBitsAcrossWords) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t n = 1 + static_cast<int32_t>(random() % 100);
        std::vector<Lit> lits;
        for (int32_t v = 0; v < n; ++v) lits.push_back({v, random() % 2 == 0});
        std::vector<double> upper(static_cast<size_t>(n));
        // Gives each member a threshold of its own, so one that moved to a wrong place shows.
        for (int32_t v = 0; v < n; ++v) upper[v] = v + 0.5;
        std::vector<int32_t> indices, signs;
        for (const Lit& l : lits) {
            indices.push_back(l.v);
            signs.push_back(l.positive ? 1 : 0);
        }
        Cover c(&env, 128);
        c.SetMembers(n, indices.data(), signs.data(), 1, -1, nullptr, upper.data());
        const int32_t j = static_cast<int32_t>(random() % n);
        c.RemoveMember(j, false, false);
        // Variable v sits at position v here, so the member j and the position j are the same.
        lits.erase(lits.begin() + j);
        upper.erase(upper.begin() + j);
        EXPECT_EQ(literalsOf(c), lits);
        EXPECT_EQ(std::vector<double>(c.GetUpperThresholds().begin(), c.GetUpperThresholds().end()), upper);
        EXPECT_EQ(c.GetKey(), referenceKey(lits));
        // Bits past the last member stay clear.
        const auto& words = c.GetPositiveBits();
        // The word count shrinks with the members: 33 members need two words, 32 need one, and
        // none need no word.
        ASSERT_EQ(words.size(), static_cast<size_t>((n - 1 + 31) / 32));
        // With a multiple of 32 members the last word is full, or there is none, so there are no
        // spare bits to look at. For 33 members the shift is 1 and leaves the 31 unused bits.
        if ((n - 1) % 32 != 0) {
            EXPECT_EQ(words.back() >> ((n - 1) % 32), 0u);
        }
    }
}

// A variable can be present with both signs. The last argument then picks the literal to drop, 1
// for the positive and 0 for the complemented one.
TEST_F(CoverTest, RemoveMemberOfOneSignKeepsTheOtherLiteral) {
    auto c = makeCover(env, 64, {pos(2), neg(2), pos(4)}, 1);
    EXPECT_FALSE(c->RemoveMember(2, false, false, 1));
    EXPECT_EQ(literalsOf(*c), (std::vector<Lit>{neg(2), pos(4)}));
    EXPECT_FALSE(makeCover(env, 64, {pos(2), neg(2), pos(4)}, 1)->RemoveMember(2, false, false, 0));
}

// Counts the literals that are 1 once variable j takes the value x, and compares the count with
// the capacity. Other members count when their bounds already settle them, so a ranged column does
// not.
TEST_F(CoverTest, FeasibilityAfterFixingJudgesTheOtherMembersByTheirBounds) {
    // Two rows, five columns: variable v >= 2 is column v - 2.
    const uint8_t rowKeys[] = {VnlBndFx, VnlBndRa};
    const double rowLowers[] = {1.0, 0.5};
    const double rowUppers[] = {1.0, 2.0};
    const uint8_t columnKeys[] = {VnlBndRa, VnlBndFx, VnlBndFx, VnlBndRa, VnlBndUp};
    const double columnLowers[] = {0.0, 1.0, 0.0, 0.0, -1e30};
    const double columnUppers[] = {1.0, 1.0, 0.0, 1.0, 0.2};
    const auto feasible = [&](const Cover& c, int32_t j, double x) {
        return c.IsFeasibleAfterFixing(j, x, 2, rowKeys, rowLowers, rowUppers, columnKeys, columnLowers, columnUppers);
    };
    // {x1, x2, x3} of the Part's example: x2 (variable 3) fixed at 1.
    auto c = makeCover(env, 7, {pos(2), pos(3), pos(5)}, 1);
    // Variable 3 is column 1, fixed at 1, and variable 5 is ranged. Setting variable 2 to 1 makes
    // two literals at 1 against a capacity of 1.
    EXPECT_FALSE(feasible(*c, 2, 1.0));
    EXPECT_TRUE(feasible(*c, 2, 0.0));
    EXPECT_TRUE(feasible(*c, 2, 0.5));
    // A complemented member fixed at 0 is a literal at 1.
    auto d = makeCover(env, 7, {pos(2), neg(4)}, 0);
    EXPECT_FALSE(feasible(*d, 2, 0.0));
    // The complemented variable 4 is column 2, fixed at 0, and alone exceeds the capacity 0. The
    // value given to variable 2 makes no difference.
    EXPECT_FALSE(feasible(*d, 2, 1.0));
    auto e = makeCover(env, 7, {neg(2), neg(5)}, 1);
    EXPECT_TRUE(feasible(*e, 2, 0.0));
    EXPECT_TRUE(feasible(*e, 5, 0.0));  // variable 2 ranged: not at 1
    // NaN never matches.
    EXPECT_TRUE(feasible(*makeCover(env, 7, {pos(2), pos(5)}, 0), 2, std::nan("")));
    // A negative capacity is never feasible.
    EXPECT_FALSE(feasible(*makeCover(env, 7, {pos(2), pos(5)}, -1), 2, 0.0));
    // A row member needs thresholds.
    EXPECT_EQ(CodeOf([&] { feasible(*makeCover(env, 7, {pos(0), pos(2)}, 1), 2, 1.0); }), VnlRetPosBug);

    // Thresholds: row 1 (lower 0.5) counts from a lower threshold 0.5; column
    // 4 (variable 6, upper 0.2) counts from an upper threshold 0.2.
    std::vector<int32_t> indices{1, 2, 6};
    std::vector<int32_t> signs{1, 1, 1};
    const double lowers[] = {0.5, -DBL_MAX, -DBL_MAX};
    // DBL_MAX in the upper array means that the member has no upper threshold: row 1 is judged by
    // its lower bound alone.
    const double uppers[] = {DBL_MAX, DBL_MAX, 0.2};
    Cover t(&env, 7);
    t.SetMembers(3, indices.data(), signs.data(), 1, -1, lowers, uppers);
    EXPECT_FALSE(feasible(t, 2, 0.0));  // rows 1 and variable 6 both at 1
    t.SetCapacity(2);
    EXPECT_TRUE(feasible(t, 2, 0.0));
    // Variable 2 joins the two members settled by their bounds, which makes 3 against a capacity
    // of 2.
    EXPECT_FALSE(feasible(t, 2, 1.0));
    const double higherLowers[] = {0.6, -DBL_MAX, -DBL_MAX};
    Cover u(&env, 7);
    u.SetMembers(3, indices.data(), signs.data(), 1, -1, higherLowers, uppers);
    // The row's lower bound 0.5 does not reach 0.6, so variable 6 is the one literal at 1 and the
    // capacity 1 suffices.
    EXPECT_TRUE(feasible(u, 2, 0.0));
}

// Reports the number of members with a fractional value and the variable, not the position, whose
// value is nearest to one half. A value as close to 1 as 0.9999995 passes for integral.
TEST_F(CoverTest, MostFractionalMember) {
    // Columns 0..3 are variables 1..4 (one row).
    const double rowValues[] = {0.5};
    const double columnValues[] = {0.5, 0.3, 0.9999995, 0.0};
    auto c = makeCover(env, 5, {pos(1), neg(2), pos(3), pos(4)}, 1);
    // Start values that differ from the expected results, so an output left unwritten shows. For
    // best, -1 would not do, since it is the answer for no fractional member.
    int32_t count = -1, best = -2;
    c->MostFractionalMember(1, rowValues, columnValues, &count, &best, -1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(best, 1);
    // The last argument keeps variable 1 from being chosen but not from being counted: the count
    // stays 2 and the choice falls to variable 2 with 0.3.
    c->MostFractionalMember(1, rowValues, columnValues, &count, &best, 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(best, 2);
    // Ties: the first member wins; a row member reads the row values.
    auto d = makeCover(env, 5, {pos(0), pos(1), pos(4)}, 1);
    d->MostFractionalMember(1, rowValues, columnValues, &count, &best, -1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(best, 0);
    auto e = makeCover(env, 5, {pos(3), pos(4)}, 1);
    e->MostFractionalMember(1, rowValues, columnValues, &count, &best, -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(best, -1);
}

TEST_F(CoverTest, ArraysAreCountedUnderTheTreeWorkersModule) {
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    const int64_t before = stats.CurAllocs(MemModuleMipTreeWorkers);
    {
        std::vector<Lit> lits;
        for (int32_t v = 0; v < 40; ++v) lits.push_back({v, v % 3 != 0});
        auto c = makeCover(env, 64, lits, 3);
        // The lower bound stands for the member array and the sign words; the cover object itself
        // may add to it. After the scope the counter must be back exactly, or an array has leaked.
        EXPECT_GE(stats.CurAllocs(MemModuleMipTreeWorkers), before + 2);
    }
    EXPECT_EQ(stats.CurAllocs(MemModuleMipTreeWorkers), before);
}

}  // namespace
}  // namespace mipsolver::test
