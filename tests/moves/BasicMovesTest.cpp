// The flip, swap, balance and tighten moves: names and weights, their
// specific behaviours on small models, and random walks of every move with
// random outcomes, the state checked against a from-scratch evaluation after
// every commit or rollback.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>

#include "kernel/KernelError.h"
#include "moves/MoveKBalance.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveSimpleKFlip.h"
#include "search/Random.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

// A model touching every basic move: an assignment b0 + b1 + b2 = 1 whose
// slack is b2, an inequality b2 + b3 + b4 <= 2, an "or" sum b4 + b5 tested
// >= 1, a free boolean b6, integers with a sum constraint and a weighted
// mixed sum, floats under a double comparison.
struct Portfolio {
    SearchState s;
    std::vector<uint32_t> b;
    uint32_t i0 = 0, i1 = 0, i2 = 0, f0 = 0, f1 = 0;
    uint32_t assignment = 0, inequality = 0, orSum = 0, dleq = 0, doubleSum = 0;

    explicit Portfolio(uint32_t seed, int32_t rulesSize = 4) : s(seed) {
        auto& m = s.b;
        for (int k = 0; k < 7; ++k) b.push_back(m.boolDecision());
        i0 = m.intDecision(0, 6);
        i1 = m.intDecision(-2, 4);
        i2 = m.intDecision(3, 3);
        f0 = m.floatDecision(-2.0, 2.0);
        f1 = m.floatDecision(0.0, 1.0);
        assignment = m.sum({b[0], b[1], b[2]});
        m.constraint(m.binary(kindEq, assignment, m.constant(1)));
        inequality = m.sum({b[2], b[3], b[4]});
        m.constraint(m.binary(kindLeq, inequality, m.constant(2)));
        orSum = m.sum({b[4], b[5]});
        const uint32_t tested = m.binary(kindGeq, orSum, m.constant(1));
        m.constraint(m.binary(kindLeq, m.sum({i0, i1}), m.constant(5)));
        m.constraint(m.binary(kindGeq, m.scalarSum({b[5], i2, i0}, {2, 1, -1}), m.constant(1)));
        dleq = m.binary(kindDoubleLeq, f0, f1);
        m.constraint(dleq);
        doubleSum = m.node(kindDoubleScalarSum, {f0, f1, b[6]},
                           {doubleToWord(2.0), doubleToWord(3.0), doubleToWord(1.0), doubleToWord(0.0)});
        m.constraint(m.binary(kindDoubleLeq, doubleSum, m.doubleConstant(4.0)));
        m.objective(m.scalarSum({b[0], b[3], b[6], i0, i1, tested}, {3, 1, 2, 1, -1, 4}));
        s.bounds.emplace_back(assignment, 1, 1);
        s.bounds.emplace_back(inequality, 0, 2);
        s.build(rulesSize);
    }
};

std::vector<std::unique_ptr<Move>> allMoves(BasicMoveStructure* st, uint32_t percent) {
    std::vector<std::unique_ptr<Move>> moves;
    moves.push_back(std::make_unique<MoveKFlip>(2, 1, percent, st));
    moves.push_back(std::make_unique<MoveKSwap>(2, 1, percent, st));
    moves.push_back(std::make_unique<MoveToSlack>(1, 1, st));
    moves.push_back(std::make_unique<MoveSimpleKFlip>(2, 1, percent, st));
    moves.push_back(std::make_unique<MoveIntSimpleKFlip>(2, 1, percent, st));
    moves.push_back(std::make_unique<MoveFloatSimpleKFlip>(2, 1, percent, st));
    moves.push_back(std::make_unique<MoveFloatNormalKFlip>(2, 1, percent, st));
    moves.push_back(std::make_unique<MoveIntSmallFlip>(3, 1, percent, st));
    moves.push_back(std::make_unique<MoveIntFlipToBound>(st));
    moves.push_back(std::make_unique<MoveKBalance>(2, 1, st));
    moves.push_back(std::make_unique<MoveFloatBalance>(percent, st));
    moves.push_back(std::make_unique<MoveFloatTight>(percent, st));
    return moves;
}

TEST(BasicMovesTest, NamesRatesAndWeightsThatThePoolStatisticsPrint) {
    Portfolio p(1);
    const auto moves = allMoves(p.s.structure.get(), 50);
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"2-Flip", 1},          {"2-Swap", 1},           {"1-MoveToSlack", 1},  {"2-SimpleFlip", 1},
        {"2-IntSimpleFlip", 1}, {"2-FloatSimpleFlip", 1}, {"2-FloatNormalFlip", 1}, {"3-1-IntSmallFlip", 1},
        {"1-IntFlipToBound", 8}, {"2-Balance", 1},        {"FloatBalance", 1},    {"MoveFloatTight", 1},
    };
    ASSERT_EQ(moves.size(), expected.size());
    for (size_t k = 0; k < moves.size(); ++k) {
        EXPECT_EQ(moves[k]->name(), expected[k].first);
        EXPECT_EQ(moves[k]->rate, expected[k].second) << expected[k].first;
        EXPECT_EQ(moves[k]->initialRate, expected[k].second) << expected[k].first;
        EXPECT_EQ(moves[k]->weight(), 1.0) << expected[k].first;
        EXPECT_TRUE(moves[k]->allowsApproximateEvaluation()) << expected[k].first;
        std::ostringstream out;
        moves[k]->printStatistics(out);
        EXPECT_EQ(out.str(), "Move :" + expected[k].first +
                                 "\nNbImprovements : 0\nNbAccepted : 0\nNbRejected : 0\nNbInfeasibles : 0\n"
                                 "NbAttempted : 0\n");
    }
}

TEST(BasicMovesTest, TargetingRateAbove100IsRefused) {
    Portfolio p(1);
    BasicMoveStructure* st = p.s.structure.get();
    for (uint32_t percent : {101u, 1000u}) {
        for (int which = 0; which < 2; ++which) {
            try {
                if (which == 0) MoveKFlip(2, 1, percent, st);
                else MoveKSwap(2, 1, percent, st);
                ADD_FAILURE() << "percentage " << percent << " accepted";
            } catch (const KernelError& error) {
                EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
                EXPECT_EQ(error.message(), "Targeting rate must be smaller than 100.");
            }
        }
    }
    EXPECT_NO_THROW(MoveKSwap(2, 1, 100, st));
    EXPECT_NO_THROW(MoveSimpleKFlip(2, 1, 101, st));  // only the k-flips check
}

TEST(BasicMovesTest, ClassificationSeenByTheMoves) {
    Portfolio p(1);
    const BasicMoveFixedFields& f = p.s.fields;
    EXPECT_TRUE(f.assignmentSums.contains(p.assignment));
    EXPECT_TRUE(f.inequalityBoolSums.contains(p.inequality));
    // b0 is also in the objective and b2 in the inequality: b1, the only
    // operand with one level-0 user, is the slack.
    EXPECT_EQ(f.assignmentSlacks, (std::vector<std::pair<uint32_t, uint32_t>>{{p.assignment, 1}}));
    EXPECT_EQ(f.boolsOutsideEqualitySums, (std::vector<uint32_t>{p.b[3], p.b[4], p.b[5], p.b[6]}));
}

// Every move, many attempts, random outcomes: after each commit or rollback
// the committed state must agree with a from-scratch evaluation.
class BasicMovesWalk : public ::testing::TestWithParam<uint32_t> {};

TEST_P(BasicMovesWalk, CommitAndRollbackKeepTheStateConsistent) {
    const uint32_t seed = GetParam();
    Portfolio p(seed * 2654435761u + 1u, seed % 2 == 0 ? 4 : 0);
    const auto moves = allMoves(p.s.structure.get(), 40);
    uint32_t testSeed = seed;
    std::vector<uint32_t> performed(moves.size(), 0);
    for (uint32_t step = 0; step < 400; ++step) {
        const uint32_t m = randomBelow(testSeed, static_cast<uint32_t>(moves.size()));
        Move& move = *moves[m];
        MoveOutcome outcome;
        if (!move.perform()) {
            outcome = MoveOutcome::Infeasible;
        } else {
            ++performed[m];
            const bool feasible = randomCoin(testSeed) ? move.propagate(0) && move.propagateAll() : move.propagateAll();
            outcome = !feasible ? MoveOutcome::Infeasible : static_cast<MoveOutcome>(randomBelow(testSeed, 4));
        }
        move.recordOutcome(outcome);
        ASSERT_TRUE(p.s.consistent("seed " + std::to_string(seed) + " step " + std::to_string(step) + " " +
                                   move.name()));
    }
    uint32_t attempts = 0;
    for (size_t k = 0; k < moves.size(); ++k) {
        const Move& move = *moves[k];
        attempts += move.nbAttempted;
        EXPECT_EQ(move.nbAttempted, move.nbAccepted + move.nbRejected + move.nbInfeasibles) << move.name();
        EXPECT_LE(move.nbImprovements, move.nbAccepted) << move.name();
    }
    EXPECT_EQ(attempts, 400u);
    // The moves with candidates in this model do build changes.
    for (size_t k : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 10u}) EXPECT_GT(performed[k], 0u) << moves[k]->name();
}

INSTANTIATE_TEST_SUITE_P(Seeds, BasicMovesWalk, ::testing::Range(1u, 9u));

// The same walk on a model whose second objective has a level of its own,
// with the propagation restricted to level 0, then to the first objective's
// level: the moves leave the decisions above the optimised level alone.
TEST_P(BasicMovesWalk, RestrictedLevelsKeepTheUpperDecisionsUnchanged) {
    const uint32_t seed = GetParam();
    SearchState s(seed * 40503u + 7u);
    auto& m = s.b;
    std::vector<uint32_t> low, high;
    for (int k = 0; k < 6; ++k) low.push_back(m.boolDecision());
    const uint32_t n = m.intDecision(0, 5);
    const uint32_t f = m.floatDecision(0.0, 3.0);
    m.constraint(m.binary(kindLeq, m.sum({low[0], low[1], low[2]}), m.constant(1)));
    m.constraint(m.binary(kindGeq, m.scalarSum({low[3], low[4], n}, {2, 3, 1}), m.constant(4)));
    m.constraint(m.binary(kindDoubleLeq, f, m.doubleConstant(2.0)));
    m.objective(m.scalarSum({low[5], n}, {1, 1}));
    std::vector<uint32_t> terms;
    for (int k = 0; k < 40; ++k) high.push_back(m.boolDecision());
    for (int k = 0; k < 40; ++k) high.push_back(m.intDecision(-2, 2));
    for (int k = 0; k < 80; ++k) terms.push_back(m.binary(kindLeq, high[k], high[(k + 1) % 80]));
    m.objective(m.sum(terms), 1);
    s.build(4, true);
    Dag& dag = *s.dag;
    ASSERT_EQ(dag.level(high[0]), 2u);
    const auto moves = allMoves(s.structure.get(), 40);
    uint32_t testSeed = seed;
    for (uint32_t limit : {0u, 1u}) {
        dag.propagation().setRestricted(true);
        dag.propagation().setLevelLimit(limit);
        // Raising the limit brings the nodes above the old one up to date, as
        // the search does when it moves to the next objective.
        if (limit > 0) dag.initNodes(limit);
        std::vector<int64_t> before;
        for (uint32_t h : high) before.push_back(dag.value(h));
        for (uint32_t step = 0; step < 200; ++step) {
            Move& move = *moves[randomBelow(testSeed, static_cast<uint32_t>(moves.size()))];
            MoveOutcome outcome = MoveOutcome::Infeasible;
            if (move.perform() && move.propagate(limit)) outcome = static_cast<MoveOutcome>(randomBelow(testSeed, 4));
            move.recordOutcome(outcome);
            ASSERT_TRUE(s.consistent("limit " + std::to_string(limit) + " step " + std::to_string(step) + " " +
                                     move.name()));
        }
        for (size_t k = 0; k < high.size(); ++k) EXPECT_EQ(dag.value(high[k]), before[k]) << "limit " << limit;
    }
}

// --- Specific behaviours ---

TEST(SimpleKFlipTest, WithoutTargetingOnlyThePositionsAreDrawn) {
    Portfolio p(5);
    Dag& dag = *p.s.dag;
    MoveSimpleKFlip move(3, 1, 0, p.s.structure.get());
    uint32_t replica = p.s.seed;
    uint32_t drawn[3];
    randomSample(replica, dag.nbBoolDecisions(), 3, drawn);
    ASSERT_TRUE(move.perform());
    EXPECT_EQ(p.s.seed, replica);
    std::vector<uint32_t> expected;
    for (uint32_t q : drawn) expected.push_back(dag.graph().booleanDecisions.node(q));
    EXPECT_EQ(dag.propagation().changedDecisions(), expected);
    move.recordOutcome(MoveOutcome::Rejected);
}

// x + y + z >= 2 over booleans at 0: a violated constraint that a targeted
// pick raises.
struct Violated {
    SearchState s;
    uint32_t x, y, z, w, sum;
    explicit Violated(uint32_t seed) : s(seed) {
        x = s.b.boolDecision();
        y = s.b.boolDecision();
        z = s.b.boolDecision();
        w = s.b.boolDecision();
        sum = s.b.sum({x, y, z});
        s.b.constraint(s.b.binary(kindGeq, sum, s.b.constant(2)));
        s.b.objective(s.b.sum({x, y, z, w}));
        s.build();
    }
};

TEST(SimpleKFlipTest, SuccessfulTargetedPickIsTheOnlyFlipOfSizeOne) {
    for (uint32_t seed = 1; seed < 20; ++seed) {
        Violated v(seed);
        Dag& dag = *v.s.dag;
        ASSERT_EQ(dag.committedViolations().nbViolatedConstraints, 1u);
        MoveSimpleKFlip move(1, 1, 100, v.s.structure.get());
        ASSERT_TRUE(move.perform());
        const auto& changed = dag.propagation().changedDecisions();
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_NE(changed[0], v.w);  // w is in no constraint: the pick never names it
        EXPECT_EQ(dag.tValue(changed[0]), 1);
        move.recordOutcome(MoveOutcome::Rejected);
    }
}

TEST(KFlipTest, TargetedFlipsThenTheMissingDraws) {
    Violated v(3);
    Dag& dag = *v.s.dag;
    MoveKFlip move(3, 1, 100, v.s.structure.get());
    ASSERT_TRUE(move.perform());
    // Three targeted picks, each raising an operand of the violated sum that
    // this move has not changed yet (a pick that finds none is drawn instead).
    const auto& changed = dag.propagation().changedDecisions();
    const uint32_t targeted = 3 - static_cast<uint32_t>(move.indices.size());
    EXPECT_GE(targeted, 1u);
    ASSERT_GE(changed.size(), targeted);
    for (uint32_t k = 0; k < targeted; ++k) {
        EXPECT_NE(changed[k], v.w);
        EXPECT_EQ(dag.tValue(changed[k]), 1);
    }
    move.recordOutcome(MoveOutcome::Rejected);
    EXPECT_TRUE(v.s.consistent("rejected"));

    // Without targeting, k draws.
    MoveKFlip plain(2, 1, 0, v.s.structure.get());
    ASSERT_TRUE(plain.perform());
    EXPECT_EQ(plain.indices.size(), 2u);
    plain.recordOutcome(MoveOutcome::Rejected);

    // Too few candidates: false without drawing.
    MoveKFlip big(5, 1, 0, v.s.structure.get());
    const uint32_t before = v.s.seed;
    EXPECT_FALSE(big.perform());
    EXPECT_EQ(v.s.seed, before);
}

TEST(KSwapTest, PartnerInTheOnlyEqualitySumKeepsItsValue) {
    for (uint32_t seed = 1; seed < 30; ++seed) {
        SearchState s(seed);
        std::vector<uint32_t> b;
        for (int k = 0; k < 6; ++k) b.push_back(s.b.boolDecision());
        const uint32_t eq = s.b.sum({b[0], b[1], b[2], b[3]});
        s.b.constraint(s.b.binary(kindEq, eq, s.b.constant(1)));
        const uint32_t other = s.b.sum({b[4], b[5]});
        s.b.constraint(s.b.binary(kindLeq, other, s.b.constant(1)));
        s.b.objective(s.b.scalarSum(b, {1, 2, 3, 4, 5, 6}));
        s.build();
        s.commitValues({{b[1], 1}});
        ASSERT_EQ(s.dag->committedViolations().nbViolatedConstraints, 0u);
        MoveKSwap move(1, 1, 0, s.structure.get());
        ASSERT_TRUE(move.perform());
        ASSERT_TRUE(move.propagateAll());
        const auto& changed = s.dag->propagation().changedDecisions();
        ASSERT_EQ(changed.size(), 2u) << "seed " << seed;
        // Both sums keep their values: the flips are compensated.
        EXPECT_EQ(s.dag->tValue(eq), s.dag->value(eq));
        EXPECT_EQ(s.dag->tValue(other), s.dag->value(other));
        EXPECT_FALSE(move.isWorse());
        move.recordOutcome(MoveOutcome::Accepted);
        EXPECT_TRUE(s.consistent("swap seed " + std::to_string(seed)));
    }
}

TEST(MoveToSlackTest, FeasibleStateDrawsNothingAndInfeasibleMovesTheOne) {
    SearchState s(11);
    const uint32_t a = s.b.boolDecision(), c = s.b.boolDecision(), slack = s.b.boolDecision();
    const uint32_t d = s.b.boolDecision();
    const uint32_t assign = s.b.sum({a, c, slack});
    s.b.constraint(s.b.binary(kindEq, assign, s.b.constant(1)));
    s.b.constraint(s.b.binary(kindLeq, s.b.sum({a, c, d}), s.b.constant(1)));
    s.b.objective(s.b.sum({a, c, d}));
    s.build();
    ASSERT_EQ(s.fields.assignmentSlacks, (std::vector<std::pair<uint32_t, uint32_t>>{{assign, 2}}));
    s.commitValues({{a, 1}});
    MoveToSlack move(1, 1, s.structure.get());
    uint32_t before = s.seed;
    EXPECT_FALSE(move.perform());  // feasible
    EXPECT_EQ(s.seed, before);

    s.commitValues({{d, 1}});  // a + d <= 1 violated
    ASSERT_GT(s.dag->committedViolations().nbViolatedConstraints, 0u);
    ASSERT_TRUE(move.perform());
    EXPECT_EQ(s.dag->tValue(a), 0);
    EXPECT_EQ(s.dag->tValue(slack), 1);
    ASSERT_TRUE(move.propagateAll());
    EXPECT_TRUE(move.isBetter());
    move.recordOutcome(MoveOutcome::Improved);
    EXPECT_TRUE(s.consistent("to slack"));
}

TEST(MoveToSlackTest, NoAssignmentSlackBuildsNothing) {
    Violated v(2);
    ASSERT_GT(v.s.dag->committedViolations().nbViolatedConstraints, 0u);
    ASSERT_TRUE(v.s.fields.assignmentSlacks.empty());
    MoveToSlack move(2, 1, v.s.structure.get());
    EXPECT_FALSE(move.perform());
    move.recordOutcome(MoveOutcome::Infeasible);
    EXPECT_TRUE(v.s.consistent("no slack"));
}

TEST(IntSmallFlipTest, StepsAwayFromTheBoundsAndLeavesFixedDecisions) {
    SearchState s(4);
    const uint32_t low = s.b.intDecision(2, 9);
    const uint32_t fixed = s.b.intDecision(5, 5);
    s.b.objective(s.b.sum({low, fixed}));
    s.build();
    Dag& dag = *s.dag;
    MoveIntSmallFlip move(2, 1, 50, s.structure.get());
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(move.perform());  // low is at 2: always steps up
        EXPECT_EQ(dag.tValue(low), 3);
        EXPECT_EQ(dag.tValue(fixed), 5);
        EXPECT_EQ(dag.propagation().changedDecisions(), (std::vector<uint32_t>{low}));
        move.recordOutcome(attempt == 0 ? MoveOutcome::Rejected : MoveOutcome::Accepted);
    }
    EXPECT_EQ(dag.value(low), 3);
    s.commitValues({{low, 9}});
    ASSERT_TRUE(move.perform());  // at the upper bound: steps down
    EXPECT_EQ(dag.tValue(low), 8);
    move.recordOutcome(MoveOutcome::Rejected);

    // Only the fixed decision: nothing changes, so the move fails.
    MoveIntSmallFlip one(1, 1, 0, s.structure.get());
    bool sawFailure = false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const bool built = one.perform();
        if (!built) {
            sawFailure = true;
            EXPECT_TRUE(dag.propagation().changedDecisions().empty());
        }
        one.recordOutcome(built ? MoveOutcome::Rejected : MoveOutcome::Infeasible);
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_TRUE(s.consistent("small flips"));
}

// A domain as wide as the integers: the room to a bound exceeds the int64
// range, and a step from either end must still be one step (the room used to
// overflow, and the move jumped to the opposite bound).
TEST(IntSmallFlipTest, StepsOnceInADomainAsWideAsTheIntegers) {
    SearchState s(4);
    const uint32_t y = s.b.intDecision(INT64_MIN + 1, INT64_MAX);
    s.b.objective(y);
    s.build();
    Dag& dag = *s.dag;
    MoveIntSmallFlip move(1, 1, 0, s.structure.get());
    s.commitValues({{y, INT64_MIN + 1}});
    ASSERT_TRUE(move.perform());
    EXPECT_EQ(dag.tValue(y), INT64_MIN + 2);
    move.recordOutcome(MoveOutcome::Rejected);
    s.commitValues({{y, INT64_MAX}});
    ASSERT_TRUE(move.perform());
    EXPECT_EQ(dag.tValue(y), INT64_MAX - 1);
    move.recordOutcome(MoveOutcome::Rejected);
    EXPECT_TRUE(s.consistent("wide small flips"));
}

TEST(IntFlipToBoundTest, OppositeOrRandomBound) {
    SearchState s(8);
    const uint32_t n = s.b.intDecision(-4, 7);
    s.b.objective(s.b.sum({n}));
    s.build();
    Dag& dag = *s.dag;
    MoveIntFlipToBound move(s.structure.get());
    ASSERT_TRUE(move.perform());  // at -4: to 7
    EXPECT_EQ(dag.tValue(n), 7);
    move.recordOutcome(MoveOutcome::Accepted);
    ASSERT_TRUE(move.perform());  // at 7: to -4
    EXPECT_EQ(dag.tValue(n), -4);
    move.recordOutcome(MoveOutcome::Rejected);
    s.commitValues({{n, 1}});
    std::set<int64_t> seen;
    for (int attempt = 0; attempt < 40; ++attempt) {
        ASSERT_TRUE(move.perform());
        seen.insert(dag.tValue(n));
        move.recordOutcome(MoveOutcome::Rejected);
    }
    EXPECT_EQ(seen, (std::set<int64_t>{-4, 7}));
}

TEST(KBalanceTest, SameDecisionForBothDirectionsFlipsNothing) {
    SearchState s(2);
    const uint32_t x = s.b.boolDecision();
    // x - x + 0: its decrease and increase picks both answer x.
    const uint32_t diff = s.b.scalarSum({x}, {1});
    s.b.objective(s.b.sum({diff}));
    s.build();
    MoveKBalance move(1, 1, s.structure.get());
    const uint32_t balanceCount = static_cast<uint32_t>(s.fields.balanceNodes.count(-1));
    ASSERT_GE(balanceCount, 1u);
    bool anyBuilt = false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const bool built = move.perform();
        anyBuilt = anyBuilt || built;
        EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
        move.recordOutcome(built ? MoveOutcome::Rejected : MoveOutcome::Infeasible);
    }
    EXPECT_FALSE(anyBuilt);
}

TEST(KBalanceTest, FlipsOneDecisionEachWay) {
    SearchState s(6);
    std::vector<uint32_t> b;
    for (int k = 0; k < 4; ++k) b.push_back(s.b.boolDecision());
    const uint32_t sum = s.b.sum(b);
    s.b.constraint(s.b.binary(kindEq, sum, s.b.constant(2)));
    s.b.objective(s.b.scalarSum(b, {1, 2, 3, 4}));
    s.build();
    s.commitValues({{b[0], 1}, {b[2], 1}});
    MoveKBalance move(1, 1, s.structure.get());
    int flips = 0;
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (move.perform()) {
            ASSERT_EQ(s.dag->propagation().changedDecisions().size(), 2u);
            ASSERT_TRUE(move.propagateAll());
            if (s.dag->tValue(sum) == 2) ++flips;  // the sum node keeps its value
        }
        move.recordOutcome(MoveOutcome::Rejected);
    }
    EXPECT_GT(flips, 0);
    EXPECT_TRUE(s.consistent("balance"));
}

TEST(FloatBalanceTest, BalancedStepKeepsTheWeightedSum) {
    SearchState s(10);
    const uint32_t x = s.b.floatDecision(-5.0, 5.0);
    const uint32_t y = s.b.floatDecision(-1.0, 1.0);
    const double inf = std::numeric_limits<double>::infinity();
    const uint32_t u = s.b.floatDecision(-inf, inf);
    const uint32_t v = s.b.floatDecision(-inf, inf);
    s.b.constraint(s.b.binary(kindDoubleLeq, x, y));
    s.b.constraint(s.b.binary(kindDoubleLeq, u, v));
    s.b.objective(s.b.sum({s.b.intDecision(0, 1)}));
    s.build();
    Dag& dag = *s.dag;
    MoveFloatBalance move(0, s.structure.get());
    // 2x + 3y, both at 0 (committed at their lower bounds: set them first).
    s.commitValues({{x, doubleToWord(0.0)}, {y, doubleToWord(0.0)}});
    ASSERT_TRUE(move.balancedStep(2.0, x, 3.0, y, +1));
    // x can rise by 5 (room 10), y can fall by 1 (room 3): the step is 3.
    EXPECT_DOUBLE_EQ(dag.doubleTValue(x), 1.5);
    EXPECT_DOUBLE_EQ(dag.doubleTValue(y), -1.0);
    EXPECT_NEAR(2 * dag.doubleTValue(x) + 3 * dag.doubleTValue(y), 0.0, 1e-9);
    move.recordOutcome(MoveOutcome::Rejected);

    // Unbounded: a normal amount |g| in opposite directions.
    uint32_t replica = s.seed;
    const double g = std::fabs(static_cast<double>(randomGaussian(replica)));
    ASSERT_TRUE(move.balancedStep(1.0, u, 1.0, v, -1));
    EXPECT_NEAR(dag.doubleTValue(u), -g, 1e-4);
    EXPECT_NEAR(dag.doubleTValue(v), g, 1e-4);
    move.recordOutcome(MoveOutcome::Rejected);

    // Both directions blocked: x at its upper bound and y at its lower bound
    // for +1; for -1 ... x at 5 can fall, so block it with y at its upper
    // bound as well: with coefficients 1 and 1, +1 needs x up (none) and -1
    // needs y up (none).
    s.commitValues({{x, doubleToWord(5.0)}, {y, doubleToWord(1.0)}});
    EXPECT_FALSE(move.balancedStep(1.0, x, 1.0, y, +1));
    EXPECT_FALSE(move.balancedStep(1.0, y, 1.0, x, +1));
    EXPECT_TRUE(dag.propagation().changedDecisions().empty());
    EXPECT_TRUE(s.consistent("balanced steps"));
}

TEST(FloatBalanceTest, PerformKeepsTheWeightedDoubleSum) {
    for (uint32_t seed = 1; seed < 25; ++seed) {
        SearchState s(seed);
        const uint32_t x = s.b.floatDecision(-5.0, 5.0);
        const uint32_t y = s.b.floatDecision(-4.0, 4.0);
        const uint32_t sum =
            s.b.node(kindDoubleScalarSum, {x, y}, {doubleToWord(2.0), doubleToWord(3.0), doubleToWord(1.0)});
        s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(3.0)));
        s.b.objective(sum);  // x and y are the only scalar decisions
        s.build();
        ASSERT_TRUE(s.fields.constrainedFloatSums.contains(sum));
        s.commitValues({{x, doubleToWord(1.0)}, {y, doubleToWord(-1.0)}});
        MoveFloatBalance move(0, s.structure.get());
        ASSERT_TRUE(move.perform()) << "seed " << seed;
        ASSERT_TRUE(move.propagateAll());
        const double before = 2 * s.dag->doubleValue(x) + 3 * s.dag->doubleValue(y);
        const double after = 2 * s.dag->doubleTValue(x) + 3 * s.dag->doubleTValue(y);
        EXPECT_NEAR(after, before, 1e-9);
        EXPECT_NEAR(s.dag->doubleTValue(sum), s.dag->doubleValue(sum), 1e-9);
        EXPECT_EQ(s.dag->propagation().changedDecisions().size(), 2u);
        // The step is the largest both bounds allow: one of them reaches a bound.
        const bool xAtBound = s.dag->doubleTValue(x) == 5.0 || s.dag->doubleTValue(x) == -5.0;
        const bool yAtBound = s.dag->doubleTValue(y) == 4.0 || s.dag->doubleTValue(y) == -4.0;
        EXPECT_TRUE(xAtBound || yAtBound) << "seed " << seed;
        move.recordOutcome(seed % 2 == 0 ? MoveOutcome::Accepted : MoveOutcome::Rejected);
        EXPECT_TRUE(s.consistent("float balance seed " + std::to_string(seed)));
    }
}

TEST(FloatBalanceTest, BlockedBothWaysOrAloneInItsSumFails) {
    SearchState s(3);
    const uint32_t x = s.b.floatDecision(0.0, 1.0);
    const uint32_t y = s.b.floatDecision(0.0, 1.0);
    const uint32_t lonely = s.b.floatDecision(0.0, 1.0);
    // x - y with x at its upper bound and y at its lower bound: keeping the
    // difference needs both to rise or both to fall, and one of them is
    // always blocked.
    const uint32_t difference =
        s.b.node(kindDoubleScalarSum, {x, y}, {doubleToWord(1.0), doubleToWord(-1.0), doubleToWord(0.0)});
    s.b.constraint(s.b.binary(kindDoubleLeq, difference, s.b.doubleConstant(1.0)));
    s.b.objective(s.b.node(kindDoubleSum, {difference, lonely}, {doubleToWord(0.0)}));
    s.build();
    s.commitValues({{x, doubleToWord(1.0)}, {y, doubleToWord(0.0)}});
    MoveFloatBalance move(0, s.structure.get());
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The lonely decision is in no sum of decisions; x and y are blocked.
        EXPECT_FALSE(move.perform());
        EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
        move.recordOutcome(MoveOutcome::Infeasible);
    }
}

TEST(FloatTightTest, PickViolatedComparisonFindsTheOnlyDoubleComparison) {
    for (uint32_t seed = 1; seed < 15; ++seed) {
        SearchState s(seed);
        const uint32_t f = s.b.floatDecision(0.0, 5.0);
        const uint32_t n = s.b.intDecision(0, 5);
        const uint32_t dleq = s.b.binary(kindDoubleLeq, f, s.b.doubleConstant(1.0));
        s.b.constraint(s.b.binary(kindLeq, n, s.b.constant(1)));
        s.b.constraint(dleq);
        s.b.constraint(s.b.binary(kindGeq, n, s.b.constant(4)));
        s.b.objective(s.b.sum({n}));
        s.build();
        s.commitValues({{f, doubleToWord(3.0)}, {n, 3}});
        ASSERT_EQ(s.dag->committedViolations().nbViolatedConstraints, 3u);
        MoveFloatTight move(100, s.structure.get());
        EXPECT_EQ(move.pickViolatedComparison(), dleq) << "seed " << seed;
        // The comparison is made tight: f moves onto the constant.
        EXPECT_TRUE(move.perform());
        ASSERT_EQ(s.dag->propagation().changedDecisions(), std::vector<uint32_t>{f}) << "seed " << seed;
        EXPECT_DOUBLE_EQ(s.dag->doubleTValue(f), 1.0);
        move.recordOutcome(MoveOutcome::Infeasible);
    }
}

TEST(BasicMoveStructureTest, ZeroOrSumsFollowTheCommits) {
    Portfolio p(3);
    BasicMoveStructure& st = *p.s.structure;
    const uint32_t position = static_cast<uint32_t>(p.s.fields.orSums.indexOf(p.orSum));
    ASSERT_TRUE(p.s.fields.orSums.contains(p.orSum));
    EXPECT_TRUE(st.zeroSums.contains(position));
    p.s.commitValues({{p.b[5], 1}});
    EXPECT_FALSE(st.zeroSums.contains(position));
    p.s.commitValues({{p.i0, 3}});  // integers only: untouched
    EXPECT_FALSE(st.zeroSums.contains(position));
    p.s.commitValues({{p.b[5], 0}});
    EXPECT_TRUE(st.zeroSums.contains(position));
}

}  // namespace
}  // namespace tarvek
