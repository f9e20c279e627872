/*
 * Checks a store of logical facts between the variables of a mixed-integer problem: implications,
 * variable bounds, cliques and covers. The helpers flatten a store's tables and graphs into
 * ordered sets, so a test can compare whole contents without depending on storage order. Simple
 * tests start from an empty store, while the fixing and merging tests share a fixture that
 * surrounds variable 3 with facts of several kinds. Variables are numbered with the rows first and
 * the columns after them, so column j of a store with m rows is variable m + j. Sets hide repeated
 * entries, which is why the stored counts are checked beside them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ExcCapture.h"
#include "LogicsProblem.h"
#include "LogicsTestSupport.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

// An implication entry: implying value, backward table, list owner, side,
// other variable, value.
using ImplicationEntry = std::tuple<int32_t, bool, int32_t, int32_t, int32_t, double>;
// A variable-bound entry: side, backward table, list owner, other variable,
// coefficient, constant.
using BoundEntry = std::tuple<int32_t, bool, int32_t, int32_t, double, double>;

// Walks the forward and backward tables for implying values 0 and 1. A fact filed in both
// directions gives two entries: x_1 = 1 implies x_3 <= 0 is {1, false, 1, 1, 3, 0} under its
// implying variable and {1, true, 3, 1, 1, 0} under the implied one. The side and the value are
// those of the implied variable in both.
std::set<ImplicationEntry> implicationsOf(const Logics& store) {
    std::set<ImplicationEntry> out;
    for (int32_t v = 0; v < 2; ++v)
        for (const bool backward : {false, true}) {
            const ImplicationTable& t = backward ? store.GetBackwardImplications(v) : store.GetImplications(v);
            for (int32_t i = 0; i < t.GetNumVariables(); ++i)
                for (int32_t side = 0; side < 2; ++side) {
                    // The position k ties the parallel index and value arrays together, so both
                    // are read with the same k.
                    const ImplicationElem& l = t.Get(side, i);
                    for (int32_t k = 0; k < l.Size(); ++k)
                        out.emplace(v, backward, i, side, l.GetIndices()[k], l.GetValues()[k]);
                }
        }
    return out;
}

// Side 0 holds lower bounds y >= a x + b and side 1 upper bounds y <= a x + b. In a forward entry
// the list owner is y, in a backward entry it is x; the coefficient and the constant are the same
// in both.
std::set<BoundEntry> boundsOf(const Logics& store) {
    std::set<BoundEntry> out;
    for (int32_t side = 0; side < 2; ++side)
        for (const bool backward : {false, true}) {
            const VariableBoundsTable& t = backward ? store.GetBackwardVariableBounds(side) : store.GetVariableBounds(side);
            for (int32_t i = 0; i < t.GetNumVariables(); ++i) {
                const VariableBoundsElem& l = t.Get(i);
                for (int32_t k = 0; k < l.Size(); ++k)
                    out.emplace(side, backward, i, l.GetIndices()[k], l.GetCoefficients()[k], l.GetConstants()[k]);
            }
        }
    return out;
}

// Keeps the literals and drops the capacity and source row that storedCovers also reports. Covers
// that differ in those alone therefore collapse into one element.
std::set<std::vector<Lit>> literalSets(const CoverGraph& graph) {
    std::set<std::vector<Lit>> out;
    for (const auto& [lits, stored] : storedCovers(graph)) out.insert(lits);
    return out;
}

// The env reference is bound to a member of world, so world has to stay declared before it:
// members are initialised in declaration order.
class LogicsTest : public ::testing::Test {
protected:
    LogicsWorld world{64};
    Env& env = world.env;
    static constexpr uint8_t kBin = VnlVarTypeBin;
    static constexpr uint8_t kCont = VnlVarTypeCont;
};

// With no variables there is no index that a fact could name. Merging the wider store must
// therefore drop its bound on variable 2 rather than write outside the empty tables.
TEST_F(LogicsTest, AStoreOverNoVariablesBuildsClearsAndMerges) {
    Logics store(&env, 0, 0);
    Logics other(&env, 0, 0);
    store.Clear();
    store.Merge(other, nullptr, nullptr);
    EXPECT_EQ(store.GetNumVariables(), 0);
    EXPECT_EQ(store.NumImplications(), 0);
    EXPECT_EQ(store.NumVariableBounds(), 0);
    Logics wider(&env, 2, 3);
    wider.AddVariableBound(2, 0, 3, 1.0, 0.0);
    store.Merge(wider, nullptr, nullptr);
    EXPECT_EQ(store.NumVariableBounds(), 0);
}

TEST_F(LogicsTest, ABinaryImplicationBecomesATwoMemberClique) {
    // The name is streamed into each expectation, so a failure inside the loop tells which row of
    // the table it came from.
    struct Case {
        std::string name;
        int32_t implyingValue;
        int32_t side;
        double w;
        uint8_t result;
        std::vector<Lit> clique;  // empty: nothing stored
    };
    // a = 1, b = 2: the clique holds the literals that cannot be 1 together,
    // x_a = v and x_b = 1 - h.
    const std::vector<Case> cases = {
        {"0 implies b >= 0.99999", 0, 0, 0.99999, 1, {neg(1), neg(2)}},
        {"0 implies b >= 0.5", 0, 0, 0.5, 1, {neg(1), neg(2)}},
        {"0 implies b <= 0.5", 0, 1, 0.5, 1, {neg(1), pos(2)}},
        {"1 implies b >= 1", 1, 0, 1.0, 1, {pos(1), neg(2)}},
        {"1 implies b <= 1e-6", 1, 1, 1e-6, 1, {pos(1), pos(2)}},
        {"0 implies b >= 0: trivial", 0, 0, 0.0, 0, {}},
        {"1 implies b <= 1: trivial", 1, 1, 1.0, 0, {}},
        {"0 implies b >= 1e-6: trivial", 0, 0, 1e-6, 0, {}},
    };
    // A binary can take no value strictly between 0 and 1, so a lower bound of 0.5 means b = 1 and
    // an upper bound of 0.5 means b = 0. For "0 implies b <= 0.5" the forbidden pair is a = 0 with
    // b = 1, hence {neg(1), pos(2)}. A bound of 1e-6 counts as 0: trivial as a lower bound, a
    // fixing at 0 as an upper one.
    for (const Case& c : cases) {
        Logics store(&env, 0, 4);
        // The implying value selects the method, AddImplication for x_a = 0 and AddImplication2
        // for x_a = 1. The closing true asks for a clique straight away instead of a table entry.
        const auto add = [&] {
            return c.implyingValue == 0 ? store.AddImplication(1, c.side, 2, kBin, VnlBndRa, 0, 1, c.w, true)
                                        : store.AddImplication2(1, c.side, 2, kBin, VnlBndRa, 0, 1, c.w, true);
        };
        EXPECT_EQ(add(), c.result) << c.name;
        // Offered again, nothing is new.
        EXPECT_EQ(add(), 0) << c.name;
        // A trivial case expects an empty set of cliques. Wrapping its empty literal list like the
        // others would instead expect one clique without members.
        const std::set<std::vector<Lit>> expected =
            c.clique.empty() ? std::set<std::vector<Lit>>{} : std::set<std::vector<Lit>>{c.clique};
        EXPECT_EQ(literalSets(store.GetCliqueGraph()), expected) << c.name;
        EXPECT_EQ(store.NumImplications(), 0) << c.name;
        EXPECT_EQ(store.GetCoverGraph().GetNumCovers(), 0) << c.name;
        // The list of covers can hold null slots, so each pointer is tested before use. The source
        // row -1 marks a clique that comes from no row.
        for (const Cover* clique : store.GetCliqueGraph().GetCovers())
            if (clique) {
                EXPECT_EQ(clique->GetSourceRow(), -1) << c.name;
            }
    }
}

// Each call breaks one precondition, in this order: a lower bound of 2 above the upper bound 1, an
// upper bound of -1 below the lower bound 0, a variable implying itself, index 4 where 0 rows and
// 4 columns end at 3, and side 2 where the sides are 0 and 1. The last check makes sure that no
// refused call left a clique behind.
TEST_F(LogicsTest, BadImplicationsAreInternalErrors) {
    Logics store(&env, 0, 4);
    EXPECT_EQ(CodeOf([&] { store.AddImplication(1, 0, 2, kBin, VnlBndRa, 0, 1, 2.0, true); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { store.AddImplication2(1, 1, 2, kBin, VnlBndRa, 0, 1, -1.0, true); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { store.AddImplication(2, 0, 2, kBin, VnlBndRa, 0, 1, 1.0, true); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { store.AddImplication(1, 0, 4, kBin, VnlBndRa, 0, 1, 1.0, true); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { store.AddImplication(1, 2, 2, kBin, VnlBndRa, 0, 1, 1.0, true); }), VnlRetPosBug);
    EXPECT_EQ(store.GetCliqueGraph().GetNumCovers(), 0);
}

TEST_F(LogicsTest, AnImplicationOnAnotherVariableBecomesAVariableBound) {
    // An empty bounds set stands for a case that must store nothing and return 0.
    struct Case {
        std::string name;
        int32_t implyingValue;
        int32_t side;
        uint8_t key;
        double lower, upper, w;
        std::set<BoundEntry> bounds;  // forward and backward
    };
    // a = 1 (binary), b = 2 (continuous).
    const std::vector<Case> cases = {
        {"no lower bound", 0, 0, VnlBndUp, -kInfinity, 10, 5, {}},
        {"no upper bound", 1, 1, VnlBndLo, 0, kInfinity, 5, {}},
        {"0 implies b >= 5", 0, 0, VnlBndRa, 0, 10, 5, {{0, false, 2, 1, -5.0, 5.0}, {0, true, 1, 2, -5.0, 5.0}}},
        {"1 implies b >= 5", 1, 0, VnlBndRa, 0, 10, 5, {{0, false, 2, 1, 5.0, 0.0}, {0, true, 1, 2, 5.0, 0.0}}},
        {"0 implies b <= 3", 0, 1, VnlBndRa, 0, 10, 3, {{1, false, 2, 1, 7.0, 3.0}, {1, true, 1, 2, 7.0, 3.0}}},
        {"1 implies b <= 3", 1, 1, VnlBndFx, 10, 10, 3, {{1, false, 2, 1, -7.0, 10.0}, {1, true, 1, 2, -7.0, 10.0}}},
        {"within 1e-5 of the bound", 1, 0, VnlBndLo, 2, kInfinity, 2.000005, {}},
    };
    // The line y = a x + b passes through w at the implying value and through the variable's own
    // bound at the other value. For "0 implies b <= 3" with upper bound 10 that gives 3 at x = 0
    // and 10 at x = 1, so a = 7 and b = 3. Without a finite own bound on that side there is no
    // second point and nothing is stored. In the last case w improves the bound 2 by just 5e-6,
    // too little to keep.
    for (const Case& c : cases) {
        Logics store(&env, 0, 4);
        const uint8_t result = c.implyingValue == 0
                                   ? store.AddImplication(1, c.side, 2, kCont, c.key, c.lower, c.upper, c.w, true)
                                   : store.AddImplication2(1, c.side, 2, kCont, c.key, c.lower, c.upper, c.w, true);
        EXPECT_EQ(result, c.bounds.empty() ? 0 : 1) << c.name;
        // Exact comparison of the doubles works here because the expected coefficients and
        // constants are small whole numbers.
        EXPECT_EQ(boundsOf(store), c.bounds) << c.name;
        // The forward and the backward entry of a bound count as one.
        EXPECT_EQ(store.NumVariableBounds(), c.bounds.empty() ? 0 : 1) << c.name;
        EXPECT_EQ(store.GetCliqueGraph().GetNumCovers(), 0) << c.name;
    }
}

// The absence of the backward entry is what records that a fact has already been promoted to a
// clique. The three offers of the same implication walk through the states new, promoted and
// already known, with results 1, 1 and 0.
TEST_F(LogicsTest, WithoutTheCliqueFlagAnImplicationFillsTheTablesUntilOfferedAgain) {
    Logics store(&env, 0, 5);
    // x_1 = 1 implies x_3 <= 0, filed forward under 1 and backward under 3.
    EXPECT_EQ(store.AddImplication2(1, 1, 3, kBin, VnlBndRa, 0, 1, 0.0, false), 1);
    EXPECT_EQ(implicationsOf(store), (std::set<ImplicationEntry>{{1, false, 1, 1, 3, 0.0}, {1, true, 3, 1, 1, 0.0}}));
    EXPECT_EQ(store.NumImplications(), 1);
    // The arguments are implying variable, implying value, side and implied variable.
    EXPECT_EQ(store.GetImpliedBound(1, 1, 1, 3), 0.0);
    EXPECT_EQ(store.GetCliqueGraph().GetNumCovers(), 0);
    // Offered again it is promoted: the backward entry goes, the clique
    // {x_1, x_3} comes, the forward entry stays.
    EXPECT_EQ(store.AddImplication2(1, 1, 3, kBin, VnlBndRa, 0, 1, 0.0, false), 1);
    // The forward entry has to outlive the promotion, since the next offer is recognised by it.
    // The count of implications also stays at 1, so it does not depend on the backward entry.
    EXPECT_EQ(implicationsOf(store), (std::set<ImplicationEntry>{{1, false, 1, 1, 3, 0.0}}));
    EXPECT_EQ(literalSets(store.GetCliqueGraph()), (std::set<std::vector<Lit>>{{pos(1), pos(3)}}));
    EXPECT_EQ(store.NumImplications(), 1);
    // A third offer finds the forward entry without its backward one.
    EXPECT_EQ(store.AddImplication2(1, 1, 3, kBin, VnlBndRa, 0, 1, 0.0, false), 0);
    // x_2 = 0 implies x_4 >= 1, at zero.
    EXPECT_EQ(store.AddImplication(2, 0, 4, kBin, VnlBndRa, 0, 1, 1.0, false), 1);
    // A query without a stored fact answers with the bound that restricts nothing, the lowest
    // double for a lower bound and the largest for an upper one. The implication is filed for x_2
    // = 0 and side 0, so asking for x_2 = 1 or for side 1 finds nothing.
    EXPECT_EQ(store.GetImpliedBound(2, 0, 0, 4), 1.0);
    EXPECT_EQ(store.GetImpliedBound(2, 1, 0, 4), -1.7976931348623157e308);
    EXPECT_EQ(store.GetImpliedBound(2, 0, 1, 4), 1.7976931348623157e308);
    EXPECT_EQ(store.NumImplications(), 2);
}

// A store over 1 row and 6 columns (variables 0 .. 6) holding implications,
// variable bounds, cliques and a cover around variable 3.
class LogicsFixingTest : public LogicsTest {
protected:
    // Runs before each test on a fresh store, so a test may destroy its contents. The facts are
    // chosen so that variable 3 appears as implying, implied, bounding and bounded variable, next
    // to facts without it that must survive. In formulas the bounds are x6 <= 4 x3, x6 <= 5 - x3,
    // x3 >= x1 and x6 >= 2 x2.
    void SetUp() override {
        store.AddImplication2(3, 1, 4, kBin, VnlBndRa, 0, 1, 0.0, false);  // 3 implies
        store.AddImplication(5, 0, 3, kBin, VnlBndRa, 0, 1, 1.0, false);   // 3 implied
        store.AddImplication(4, 1, 5, kBin, VnlBndRa, 0, 1, 0.0, false);   // not naming 3
        store.AddVariableBound(6, 1, 3, 4.0, 0.0);                         // 3 as partner
        store.AddVariableBound(6, 1, 3, -1.0, 5.0);                        // twice
        store.AddVariableBound(3, 0, 1, 1.0, 0.0);                         // 3 bounded
        store.AddVariableBound(6, 0, 2, 2.0, 0.0);                         // not naming 3
        store.AddImplication(1, 0, 2, kBin, VnlBndRa, 0, 1, 1.0, true);    // clique {1 - x1, 1 - x2}
        // The clique allows one of x3, x4, x5 at 1. The cover allows two of its literals x2, x3,
        // x4 and 1 - x5 at 1 and names row 0 as its source.
        addCover(store.GetCliqueGraph(), {pos(3), pos(4), pos(5)}, 1);
        addCover(store.GetCoverGraph(), {pos(2), pos(3), pos(4), neg(5)}, 2, 0);
    }
    // One row takes index 0 and the six columns take 1 to 6. The initialiser uses env, which is
    // ready because the base class is constructed first.
    Logics store{&env, 1, 6};
};

TEST_F(LogicsFixingTest, FixingABinaryForGoodTakesItOutOfEveryTableAndGraph) {
    // Taken before the fixing, since the expected count is relative to it.
    const int64_t boundsBefore = store.NumVariableBounds();
    store.FixVariable(3, 1.0, true, false, false, false);
    store.CheckConsistency();
    for (const auto& [v, backward, i, side, j, w] : implicationsOf(store)) {
        EXPECT_NE(i, 3);
        EXPECT_NE(j, 3);
    }
    // What is left is x4 = 0 implies x5 <= 0, the one table implication that does not name
    // variable 3.
    EXPECT_EQ(implicationsOf(store), (std::set<ImplicationEntry>{{0, false, 4, 1, 5, 0.0}, {0, true, 5, 1, 4, 0.0}}));
    for (const auto& [side, backward, i, j, a, b] : boundsOf(store)) {
        EXPECT_NE(i, 3);
        EXPECT_NE(j, 3);
    }
    // Three bounds name variable 3: the two on x6 with it as partner and the one on x3 itself. x6
    // >= 2 x2 remains.
    EXPECT_EQ(store.NumVariableBounds(), boundsBefore - 3);
    EXPECT_EQ(store.NumImplications(), 1);
    // x3 = 1 used up the clique's capacity: {x4, x5} at capacity 0 stays as
    // a cover of its remaining literals; the cover drops to capacity 1.
    for (const CoverGraph* g : {static_cast<const CoverGraph*>(&store.GetCliqueGraph()),
                                static_cast<const CoverGraph*>(&store.GetCoverGraph())})
        for (const Cover* c : g->GetCovers())
            if (c) {
                for (const int32_t member : c->GetMemberIndices()) EXPECT_NE(member, 3);
            }
    const auto covers = storedCovers(store.GetCoverGraph());
    ASSERT_EQ(covers.size(), 1u);
    // The literal x3 is at 1 and leaves with one unit of the capacity, so 2 becomes 1 over x2, x4
    // and 1 - x5.
    EXPECT_EQ(covers.begin()->second.capacity, 1);
}

// With the last two arguments true, the fixing leaves implications and variable bounds as they
// were and changes the graphs. The snapshots are values, not references, so they keep the state
// from before the call.
TEST_F(LogicsFixingTest, AGraphsOnlyFixingLeavesTheTables) {
    const auto implications = implicationsOf(store);
    const auto bounds = boundsOf(store);
    store.FixVariable(3, 0.0, true, false, true, true);
    EXPECT_EQ(implicationsOf(store), implications);
    EXPECT_EQ(boundsOf(store), bounds);
    const auto covers = storedCovers(store.GetCoverGraph());
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers.begin()->first, (std::vector<Lit>{pos(2), pos(4), neg(5)}));
    // A literal fixed at 0 uses no capacity. The cover loses x3 but still allows two of its three
    // remaining literals.
    EXPECT_EQ(covers.begin()->second.capacity, 2);
}

// Variable 6 occurs in three variable bounds and in no implication or clique of the fixture. The
// snapshots of those must come back unchanged, and x3 >= x1 is the one bound left, seen from both
// directions.
TEST_F(LogicsFixingTest, FixingANonBinaryTouchesOnlyTheVariableBounds) {
    const auto implications = implicationsOf(store);
    const auto cliques = storedCovers(store.GetCliqueGraph());
    store.FixVariable(6, 2.0, false, true, false, false);
    EXPECT_EQ(implicationsOf(store), implications);
    EXPECT_EQ(storedCovers(store.GetCliqueGraph()), cliques);
    EXPECT_EQ(boundsOf(store), (std::set<BoundEntry>{{0, false, 3, 1, 1.0, 0.0}, {0, true, 1, 3, 1.0, 0.0}}));
}

TEST_F(LogicsFixingTest, RemovingAVariableKeepsOrDropsItsCovers) {
    for (const bool keepCovers : {true, false}) {
        // Removal is destructive, so each pass works on its own copy, made by merging the fixture
        // into an empty store of the same dimensions.
        Logics copy(&env, 1, 6);
        copy.Merge(store, nullptr, nullptr);
        copy.RemoveVariable(3, true, keepCovers);
        copy.CheckConsistency();
        for (const auto& [v, backward, i, side, j, w] : implicationsOf(copy)) EXPECT_TRUE(i != 3 && j != 3);
        for (const auto& [side, backward, i, j, a, b] : boundsOf(copy)) EXPECT_TRUE(i != 3 && j != 3);
        const auto covers = storedCovers(copy.GetCoverGraph());
        // Keeping a cover means taking the variable out of it and leaving the rest. Otherwise the
        // whole cover goes, although its other members are still in the problem.
        if (keepCovers) {
            ASSERT_EQ(covers.size(), 1u);
            EXPECT_EQ(covers.begin()->first, (std::vector<Lit>{pos(2), pos(4), neg(5)}));
        } else {
            EXPECT_TRUE(covers.empty());
        }
    }
}

// A cover is tight once as many of its literals are at 1 as its capacity allows. With false as the
// last argument the fixing of x4 must not show in the clique graph; with true it does.
TEST_F(LogicsFixingTest, BinaryFixingsAreCountedInBothGraphsAndUndone) {
    store.FixBinary(4, 1.0, false);
    EXPECT_TRUE(store.GetCliqueGraph().GetTightCovers().empty());
    store.FixBinary(4, 1.0, true);
    // {x3, x4, x5} is tight at x4 = 1; the cover needs a second literal.
    EXPECT_EQ(store.GetCliqueGraph().GetTightCovers().size(), 1u);
    EXPECT_TRUE(store.GetCoverGraph().GetTightCovers().empty());
    // x2 and x4 at 1 fill the capacity 2 of the cover {x2, x3, x4, 1 - x5}.
    store.FixBinary(2, 1.0, true);
    EXPECT_EQ(store.GetCoverGraph().GetTightCovers().size(), 1u);
    // Each unfixing repeats the value and the flag of the fixing it undoes, which brings the
    // counts back to zero.
    store.UnfixBinary(2, 1.0, true);
    store.UnfixBinary(4, 1.0, true);
    EXPECT_TRUE(store.GetCliqueGraph().GetTightCovers().empty());
    EXPECT_TRUE(store.GetCoverGraph().GetTightCovers().empty());
    for (const Cover* c : store.GetCoverGraph().GetCovers())
        if (c) {
            EXPECT_EQ(c->GetNumFixedOne() + c->GetNumFixedZero(), 0);
        }
}

// A batch ends as the same fixings one at a time, and the propagation's
// counting of a fixing the batch holds does nothing, as it does once the
// binary has left the graphs: the counts stay those of the other fixings.
TEST_F(LogicsFixingTest, ABatchOfFixingsEndsAsTheFixingsOneAtATime) {
    // This copy takes the fixings one at a time and serves as the reference for the batched store.
    Logics one(&env, 1, 6);
    one.Merge(store, nullptr, nullptr);
    // Counted in both stores before the batch starts, so the comparison also shows that counts
    // from earlier fixings survive it.
    one.FixBinary(2, 1.0, true);
    store.FixBinary(2, 1.0, true);
    one.FixVariable(3, 1.0, true, false, true, true);
    // Variable 3 has already left the graphs, so counting it here must change nothing. The same
    // call inside the batch meets graphs that still hold it and must be ignored all the same.
    one.FixBinary(3, 1.0, true);
    one.FixVariable(4, 0.0, true, false, true, true);
    {
        // The batch collects the graph changes until Finish. Variable 4 is fixed twice inside it,
        // and the repetition must not take its literal out twice.
        Logics::FixingBatch batch(store);
        store.FixVariable(3, 1.0, true, false, true, true);
        store.FixBinary(3, 1.0, true);
        store.FixVariable(4, 0.0, true, false, true, true);
        store.FixVariable(4, 0.0, true, false, true, true);
        // Until the batch ends the graphs still hold the binaries.
        EXPECT_FALSE(store.GetCoverGraph().GetPositiveList(3).empty());
        batch.Finish();
    }
    store.CheckConsistency();
    for (const CoverGraph* g : {static_cast<const CoverGraph*>(&store.GetCliqueGraph()),
                                static_cast<const CoverGraph*>(&store.GetCoverGraph())}) {
        EXPECT_TRUE(g->GetPositiveList(3).empty());
        EXPECT_TRUE(g->GetPositiveList(4).empty());
    }
    // Keyed by the literals because the two stores may keep equal covers in different slots.
    // Capacity and both counts are compared, since a wrongly counted fixing would show in any of
    // them.
    const auto counts = [](const CoverGraph& g) {
        std::map<std::vector<Lit>, std::tuple<int32_t, int32_t, int32_t>> out;
        for (const Cover* c : g.GetCovers())
            if (c) out[literalsOf(*c)] = {c->GetCapacity(), c->GetNumFixedOne(), c->GetNumFixedZero()};
        return out;
    };
    EXPECT_EQ(counts(store.GetCoverGraph()), counts(one.GetCoverGraph()));
    EXPECT_EQ(counts(store.GetCliqueGraph()), counts(one.GetCliqueGraph()));
    // Two empty maps would be equal too, so this makes sure the comparison above had a cover to
    // look at.
    EXPECT_FALSE(counts(store.GetCoverGraph()).empty());
    // Batches do not nest.
    store.BeginFixingBatch();
    EXPECT_THROW(store.BeginFixingBatch(), Exc);
    store.EndFixingBatch();
    EXPECT_THROW(store.EndFixingBatch(), Exc);
}

// The cover itself stays valid without its row. It remains stored, loses the link (row -1) and no
// longer counts for row 0.
TEST_F(LogicsFixingTest, ClearingASourceRowDetachesItsCovers) {
    EXPECT_EQ(store.GetCoverGraph().GetSourceCount(0), 1);
    store.ClearSourceRow(0);
    EXPECT_EQ(store.GetCoverGraph().GetSourceCount(0), 0);
    EXPECT_EQ(storedCovers(store.GetCoverGraph()).begin()->second.row, -1);
}

TEST_F(LogicsTest, RemoveFixedColumnsRecountsOrRemovesTheFixedBinaries) {
    // Columns 0..3 binary, column 1 fixed at 1, column 3 fixed at 0, column 4
    // a fixed continuous; one row.
    LogicsProblem problem(env, {binary(), fixedBinary(1), binary(), fixedBinary(0), {kCont, VnlBndFx, 2, 2}},
                          {lessEqual(3, {{0, 1}})});
    // Both halves of the test need the same starting state, so it is built twice. With one row,
    // column j is variable 1 + j: the fixed binaries are variables 2 and 4, and variable 5 is the
    // continuous one.
    const auto build = [&](Logics& store) {
        addCover(store.GetCoverGraph(), {pos(1), pos(2), pos(3), pos(4)}, 2);
        addCover(store.GetCoverGraph(), {neg(2), neg(4), pos(5)}, 1);
        addCover(store.GetCliqueGraph(), {pos(2), neg(3)}, 1);
        // A stale count to be reset.
        store.GetCoverGraph().FixVariable(1, 0.0);
    };
    Logics counted(&env, 1, 5);
    build(counted);
    // With false the covers keep their members and the counts are rebuilt from the columns. For {1
    // - x2, 1 - x4, x5}, x2 = 1 puts one literal at 0 and x4 = 0 puts one at 1. The fixed
    // continuous x5 is not counted. If the stale count of x1 survived, the first cover would show
    // two literals at 0 instead of one.
    counted.RemoveFixedColumns(problem.columns, false);
    // Variable 2 (column 1) at 1 and variable 4 (column 3) at 0: literals at
    // 1 and at 0 per cover.
    std::map<std::vector<Lit>, std::pair<int32_t, int32_t>> expected = {
        {{pos(1), pos(2), pos(3), pos(4)}, {1, 1}},
        {{neg(2), neg(4), pos(5)}, {1, 1}},
        {{pos(2), neg(3)}, {1, 0}},
    };
    for (const CoverGraph* g : {static_cast<const CoverGraph*>(&counted.GetCoverGraph()),
                                static_cast<const CoverGraph*>(&counted.GetCliqueGraph())})
        for (const Cover* c : g->GetCovers()) {
            if (!c) continue;
            // The lookup throws for a cover whose literals are not in the table, so a changed
            // cover cannot pass unnoticed.
            const auto [ones, zeros] = expected.at(literalsOf(*c));
            EXPECT_EQ(c->GetNumFixedOne(), ones);
            EXPECT_EQ(c->GetNumFixedZero(), zeros);
        }

    Logics removed(&env, 1, 5);
    build(removed);
    // With true the fixed binaries leave the covers instead of being counted in them.
    removed.RemoveFixedColumns(problem.columns, true);
    for (const CoverGraph* g : {static_cast<const CoverGraph*>(&removed.GetCoverGraph()),
                                static_cast<const CoverGraph*>(&removed.GetCliqueGraph())})
        for (const Cover* c : g->GetCovers())
            if (c) {
                for (const int32_t member : c->GetMemberIndices()) EXPECT_TRUE(member != 2 && member != 4);
            }
    // {x1, x2, x3, x4} loses x2 at 1 (capacity 1) and x4 at 0: {x1, x3}.
    const auto covers = storedCovers(removed.GetCoverGraph());
    ASSERT_EQ(covers.count({pos(1), pos(3)}), 1u);
    EXPECT_EQ(covers.at({pos(1), pos(3)}).capacity, 1);

    // One column and no rows do not match a store of one row and five columns, so the call is
    // refused.
    LogicsProblem wrong(env, {binary()}, {});
    EXPECT_EQ(CodeOf([&] { removed.RemoveFixedColumns(wrong.columns, false); }), VnlRetPosBug);
}

// The two stores share one clique and no other fact. The counts of implications and bounds
// therefore add up exactly, while the cliques end as those of the fixture alone because the
// duplicate is not stored again.
TEST_F(LogicsFixingTest, MergeOfTheSameDimensionsIsTheUnion) {
    Logics other(&env, 1, 6);
    other.AddVariableBound(2, 1, 1, 3.0, 0.0);
    other.AddImplication2(4, 0, 5, kBin, VnlBndRa, 0, 1, 1.0, false);
    addCover(other.GetCoverGraph(), {pos(1), pos(2), pos(6)}, 2);
    addCover(other.GetCliqueGraph(), {pos(3), pos(4), pos(5)}, 1);  // a duplicate

    Logics merged(&env, 1, 6);
    merged.Merge(store, nullptr, nullptr);
    merged.Merge(other, nullptr, nullptr);
    merged.CheckConsistency();
    std::set<ImplicationEntry> implications = implicationsOf(store);
    for (const auto& e : implicationsOf(other)) implications.insert(e);
    std::set<BoundEntry> bounds = boundsOf(store);
    for (const auto& e : boundsOf(other)) bounds.insert(e);
    EXPECT_EQ(implicationsOf(merged), implications);
    EXPECT_EQ(boundsOf(merged), bounds);
    EXPECT_EQ(merged.NumImplications(), store.NumImplications() + other.NumImplications());
    EXPECT_EQ(merged.NumVariableBounds(), store.NumVariableBounds() + other.NumVariableBounds());
    EXPECT_EQ(literalSets(merged.GetCoverGraph()).size(), 2u);
    EXPECT_EQ(literalSets(merged.GetCliqueGraph()), literalSets(store.GetCliqueGraph()));

    // Into an empty store and back: the same counts.
    Logics copy(&env, 1, 6);
    // A merge into an empty store must reproduce the contents, and merging that copy once more
    // must neither lose nor multiply anything.
    copy.Merge(merged, nullptr, nullptr);
    Logics back(&env, 1, 6);
    back.Merge(copy, nullptr, nullptr);
    EXPECT_EQ(back.NumImplications(), merged.NumImplications());
    EXPECT_EQ(back.NumVariableBounds(), merged.NumVariableBounds());
    EXPECT_EQ(back.GetCliqueGraph().GetNumCovers(), merged.GetCliqueGraph().GetNumCovers());
    EXPECT_EQ(back.GetCoverGraph().GetNumCovers(), merged.GetCoverGraph().GetNumCovers());
    EXPECT_EQ(implicationsOf(back), implicationsOf(merged));
    EXPECT_EQ(boundsOf(back), boundsOf(merged));
}

// Column i becomes 7 - i while the implying value, side, direction and numbers of a fact stay as
// they are. The clique {1 - x1, 1 - x2} turns into {1 - x6, 1 - x5}, expected in index order
// because the literal lists are compared sorted.
TEST_F(LogicsFixingTest, MergeThroughAMapRenamesEveryIndex) {
    // Variables 1..6 reversed; the row stays.
    const int32_t map[] = {0, 6, 5, 4, 3, 2, 1};
    Logics mapped(&env, 1, 6);
    mapped.Merge(store, map, map);
    mapped.CheckConsistency();
    // The expected sets are made by sending both indices of each entry through the map, the list
    // owner as well as the other variable.
    std::set<ImplicationEntry> implications;
    for (const auto& [v, backward, i, side, j, w] : implicationsOf(store))
        implications.emplace(v, backward, map[i], side, map[j], w);
    std::set<BoundEntry> bounds;
    for (const auto& [side, backward, i, j, a, b] : boundsOf(store)) bounds.emplace(side, backward, map[i], map[j], a, b);
    EXPECT_EQ(implicationsOf(mapped), implications);
    EXPECT_EQ(boundsOf(mapped), bounds);
    EXPECT_EQ(literalSets(mapped.GetCoverGraph()), (std::set<std::vector<Lit>>{{neg(2), pos(3), pos(4), pos(5)}}));
    EXPECT_EQ(storedCovers(mapped.GetCoverGraph()).begin()->second.row, 0);
    EXPECT_EQ(literalSets(mapped.GetCliqueGraph()),
              (std::set<std::vector<Lit>>{{neg(5), neg(6)}, {pos(2), pos(3), pos(4)}}));
    // One map without the other is refused.
    EXPECT_EQ(CodeOf([&] { mapped.Merge(store, map, nullptr); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { mapped.Merge(store, nullptr, map); }), VnlRetPosBug);
}

// Without maps the rows keep their index and the columns move with the row count. Columns 5 to 7
// of the source become 4 to 6, and row 4 has no place in a target whose rows are 0 to 3. An
// implication or bound that names it is dropped whole, while a cover merely loses that member.
TEST_F(LogicsTest, MergeOfOtherDimensionsTranslatesAndDrops) {
    // 5 rows and 3 columns (variables 0..7) into 4 rows and 3 columns (0..6).
    Logics other(&env, 5, 3);
    other.AddVariableBound(5, 0, 4, 1.0, 0.0);  // names row 4: dropped
    other.AddVariableBound(5, 1, 7, 2.0, 1.0);  // 5 on 7 -> 4 on 6
    other.AddVariableBound(6, 0, 1, -1.0, 0.0);  // 6 on row 1 -> 5 on 1
    other.AddImplication(5, 1, 6, kBin, VnlBndRa, 0, 1, 0.0, false);  // 5, 6 -> 4, 5
    other.AddImplication(4, 1, 6, kBin, VnlBndRa, 0, 1, 0.0, false);  // row 4: dropped
    addCover(other.GetCliqueGraph(), {pos(5), pos(6), pos(7)}, 1, 2);
    addCover(other.GetCoverGraph(), {pos(4), pos(5), pos(6), pos(7)}, 2, 4);
    Logics store(&env, 4, 3);
    store.Merge(other, nullptr, nullptr);
    store.CheckConsistency();
    EXPECT_EQ(boundsOf(store), (std::set<BoundEntry>{{1, false, 4, 6, 2.0, 1.0},
                                                      {1, true, 6, 4, 2.0, 1.0},
                                                      {0, false, 5, 1, -1.0, 0.0},
                                                      {0, true, 1, 5, -1.0, 0.0}}));
    EXPECT_EQ(implicationsOf(store), (std::set<ImplicationEntry>{{0, false, 4, 1, 5, 0.0}, {0, true, 5, 1, 4, 0.0}}));
    const auto cliques = storedCovers(store.GetCliqueGraph());
    ASSERT_EQ(cliques.size(), 1u);
    EXPECT_EQ(cliques.begin()->first, (std::vector<Lit>{pos(4), pos(5), pos(6)}));
    // Row 2 exists in both stores, so the clique keeps its source.
    EXPECT_EQ(cliques.begin()->second.row, 2);
    // The cover loses row 4 as a member and as its source.
    const auto covers = storedCovers(store.GetCoverGraph());
    ASSERT_EQ(covers.size(), 1u);
    EXPECT_EQ(covers.begin()->first, (std::vector<Lit>{pos(4), pos(5), pos(6)}));
    EXPECT_EQ(covers.begin()->second.row, -1);

    // Through a compression map: removed variables go to m + n = 7.
    const int32_t map[] = {0, 7, 1, 2, 3, 4, 5, 6};
    Logics compressed(&env, 4, 3);
    // Index 7 lies one past the last target variable and marks a removal. Here variable 1 is
    // removed and row 4 moves to 3, so the outcome turns round: the bound of 5 on 4 survives as 4
    // on 3, and the bound of 6 on 1 is dropped.
    compressed.Merge(other, map, map);
    EXPECT_EQ(boundsOf(compressed), (std::set<BoundEntry>{{0, false, 4, 3, 1.0, 0.0},
                                                           {0, true, 3, 4, 1.0, 0.0},
                                                           {1, false, 4, 6, 2.0, 1.0},
                                                           {1, true, 6, 4, 2.0, 1.0}}));
}

// With no rows, variables and columns have the same numbers. The clique flag decides where the two
// implications land: the first stays in the tables and the second becomes the clique {1 - x2, 1 -
// x3}, so table and clique are both covered by the check.
TEST_F(LogicsTest, TheDebugCheckCoversEveryKindOfFact) {
    // Columns x0..x3 binary, x4 continuous; no rows.
    LogicsProblem problem(env, {binary(), binary(), binary(), binary(), continuous(0, 10)}, {});
    Logics store(&env, 0, 5);
    store.AddImplication2(0, 1, 1, kBin, VnlBndRa, 0, 1, 0.0, false);  // x0 = 1 -> x1 = 0
    store.AddImplication(2, 0, 3, kBin, VnlBndRa, 0, 1, 1.0, true);    // x2 = 0 -> x3 = 1
    store.AddVariableBound(4, 1, 0, 10.0, 0.0);                        // x4 <= 10 x0
    addCover(store.GetCoverGraph(), {pos(0), pos(1), pos(2), pos(3)}, 2);
    struct Case {
        std::string name;
        std::vector<double> x;
        bool violated;
    };
    const std::vector<Case> cases = {
        {"feasible", {1, 0, 1, 0, 5}, false},
        {"implication table", {1, 1, 1, 1, 5}, true},
        {"clique", {0, 0, 0, 0, 0}, true},
        {"variable bound", {0, 1, 1, 0, 0.5}, true},
        {"cover", {0, 1, 1, 1, 0}, true},
    };
    // In the feasible point the cover is filled exactly, with x0 + x2 = 2. The clique point has x2
    // = x3 = 0 and so both clique literals at 1; the bound point has x4 = 0.5 above 10 x0 = 0; the
    // cover point has three literals at 1 against capacity 2. CodeOf gives 0 when nothing is
    // thrown.
    for (const Case& c : cases) {
        const auto solution = problem.solution(env, c.x);
        EXPECT_EQ(CodeOf([&] { store.CheckDebugSolution(*solution); }), c.violated ? VnlRetPosBug : 0) << c.name;
    }
    // The first five values repeat the feasible point, so the refusal comes from the sixth column,
    // which the store does not have.
    LogicsProblem wider(env, {binary(), binary(), binary(), binary(), continuous(0, 10), binary()}, {});
    EXPECT_EQ(CodeOf([&] { store.CheckDebugSolution(*wider.solution(env, {1, 0, 1, 0, 5, 0})); }), VnlRetPosBug);
}

}  // namespace
}  // namespace mipsolver::test
