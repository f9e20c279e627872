/*
 * Exercises the move base class on small hand-built models, along with the comparison functions
 * that judge a tentative state. A typical test declares decisions, constraints and objectives
 * through the builder `s.b`, calls `s.build()`, which creates the Dag, and only then constructs a
 * move on that Dag. The move follows one cycle: perform writes tentative values, a propagate call
 * evaluates them, and recordOutcome counts the attempt and commits or rolls back. Move and test
 * share one Dag and one random seed, so a test can read the tentative state directly or predict a
 * draw from a copy of the seed. A change left pending would leak into the next attempt, so tests
 * resolve it before they go on.
 */
#include "moves/Move.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "kernel/KernelError.h"
#include "moves/MoveKBalance.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveSimpleKFlip.h"
#include "search/ImprovementRecord.h"
#include "search/Random.h"
#include "search/StateComparison.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

// A move that sets the listed decisions through Move::setValue.
class ScriptedMove : public Move {
public:
    // The 3 passed to Move is the rate that PrintStatisticsAndDefaults reads back as both
    // initialRate and rate. The Dag and seed pointers are those of the test's SearchState, which
    // therefore has to outlive the move.
    ScriptedMove(Dag* dag, uint32_t* seed) : Move(3, dag, seed) { name_ = "Scripted"; }
    // Applies the list in order and reports success even when nothing changed, for instance with
    // an empty list or with values that are already committed. Since setValue flips a boolean
    // whatever the value, {x, 0} moves x from 0 to 1.
    bool perform() override {
        for (auto [d, v] : changes) setValue(d, v);
        return true;
    }
    // Kept after perform, so performing again repeats the same script. For a boolean, that flips
    // whatever value is committed by then.
    std::vector<std::pair<uint32_t, int64_t>> changes;
};

// A move judged against a state of its own, as a move that commits part-way
// is judged against the state before its first step.
class SelfReferencedMove : public ScriptedMove {
public:
    using ScriptedMove::ScriptedMove;
    // The objective index is ignored: one reference value serves every objective.
    int64_t referenceObjectiveValue(uint32_t) override { return objectiveReference; }
    ViolationCounter referenceState() override { return stateReference; }
    int64_t objectiveReference = 0;
    ViolationCounter stateReference;
};

// The size goes in front of whatever name is given, including one already formatted, so nesting
// stacks the prefixes from the outside in.
TEST(MoveTest, FormatMoveName) {
    EXPECT_EQ(formatMoveName(3, "Flip"), "3-Flip");
    EXPECT_EQ(formatMoveName(4, "MoveBoolSequence"), "4-MoveBoolSequence");
    EXPECT_EQ(formatMoveName(12, formatMoveName(1, "IntSmallFlip")), "12-1-IntSmallFlip");
}

// x, y booleans; i in [0, 9]; f in [-1, 4]; objective x + y + i.
class MoveBaseTest : public ::testing::Test {
protected:
    // Only describes the model. Each test calls s.build() itself, and s.dag stays null until then.
    void SetUp() override {
        x = s.b.boolDecision();
        y = s.b.boolDecision();
        i = s.b.intDecision(0, 9);
        f = s.b.floatDecision(-1.0, 4.0);
        // The limit is tighter than the domain: i = 8 can be set without clamping and still breaks
        // the constraint, which gives the tests an infeasible state from a single change.
        s.b.constraint(s.b.binary(kindLeq, i, s.b.constant(7)));
        s.b.constraint(s.b.binary(kindDoubleLeq, f, s.b.doubleConstant(3.0)));
        s.b.objective(s.b.sum({x, y, i}));
    }
    SearchState s;
    // Node ids handed out by the builder, not values; the values are read through the Dag.
    uint32_t x = 0, y = 0, i = 0, f = 0;
};

TEST_F(MoveBaseTest, RecordOutcomeCountsAndCommitsOrRollsBack) {
    s.build();
    struct Case {
        // Kept as a raw number so that the table can include 5, which matches none of the handled
        // outcomes: it counts as an attempt but neither commits nor rolls back.
        uint32_t outcome;
        bool committed;
        bool rolledBack;
        // The rows are positional and follow this order. An improvement (3) also counts as
        // accepted, while an infeasible attempt (1) is not counted as rejected.
        uint32_t attempted, accepted, rejected, improvements, infeasibles;
    };
    const std::vector<Case> cases = {
        {0, false, true, 1, 0, 1, 0, 0},
        {1, false, true, 1, 0, 0, 0, 1},
        {2, true, false, 1, 1, 0, 0, 0},
        {3, true, false, 1, 1, 0, 1, 0},
        {5, false, false, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new move per case starts the counters at zero, but the Dag carries over from case to
        // case.
        ScriptedMove move(s.dag.get(), &s.seed);
        // Read again for each case because some cases commit: x stays 0 through outcomes 0 and 1,
        // becomes 1 with outcome 2, and returns to 0 with outcome 3.
        const int64_t before = s.dag->value(x);
        move.changes = {{x, 0}};
        ASSERT_TRUE(move.perform());
        ASSERT_TRUE(move.propagateAll());
        move.recordOutcome(static_cast<MoveOutcome>(c.outcome));
        EXPECT_EQ(move.nbAttempted, c.attempted) << c.outcome;
        EXPECT_EQ(move.nbAccepted, c.accepted) << c.outcome;
        EXPECT_EQ(move.nbRejected, c.rejected) << c.outcome;
        EXPECT_EQ(move.nbImprovements, c.improvements) << c.outcome;
        EXPECT_EQ(move.nbInfeasibles, c.infeasibles) << c.outcome;
        EXPECT_EQ(s.dag->value(x), c.committed ? 1 - before : before) << c.outcome;
        if (c.committed || c.rolledBack) {
            EXPECT_TRUE(s.consistent("outcome " + std::to_string(c.outcome)));
        } else {
            // Neither: the tentative change is still there.
            EXPECT_EQ(s.dag->tValue(x), 1 - before);
            EXPECT_EQ(s.dag->propagation().changedDecisions().size(), 1u);
            // The test has to drop this change itself, since outcome 5 left it pending.
            s.dag->rollback();
        }
    }
}

// The counters are 64-bit: a fast move passes 2^32 attempts within an hour.
TEST_F(MoveBaseTest, OutcomeCountersPassTwoToThe32) {
    s.build();
    ScriptedMove move(s.dag.get(), &s.seed);
    // The largest 32-bit value, so a single increment already crosses the boundary: a 32-bit
    // counter would wrap to 0.
    const uint64_t top = UINT32_MAX;
    move.nbAttempted = move.nbAccepted = move.nbRejected = move.nbImprovements = move.nbInfeasibles = top;
    // These three outcomes reach all five counters, because Improved raises both the accepted and
    // the improvement count. The attempts end at 4294967295 + 3 = 4294967298, the number looked
    // for in the printed text.
    for (MoveOutcome o : {MoveOutcome::Improved, MoveOutcome::Rejected, MoveOutcome::Infeasible}) {
        move.changes = {{x, 0}};
        ASSERT_TRUE(move.perform());
        ASSERT_TRUE(move.propagateAll());
        move.recordOutcome(o);
    }
    EXPECT_EQ(move.nbAttempted, top + 3);
    EXPECT_EQ(move.nbAccepted, top + 1);
    EXPECT_EQ(move.nbImprovements, top + 1);
    EXPECT_EQ(move.nbRejected, top + 1);
    EXPECT_EQ(move.nbInfeasibles, top + 1);
    std::ostringstream out;
    move.printStatistics(out);
    EXPECT_NE(out.str().find("NbAttempted : 4294967298"), std::string::npos) << out.str();
}

TEST_F(MoveBaseTest, PrintStatisticsAndDefaults) {
    s.build();
    ScriptedMove move(s.dag.get(), &s.seed);
    move.changes = {{x, 0}};
    // One Improved and one Accepted give NbAccepted 2, and the two Rejected and one Infeasible
    // bring the attempts to 5.
    for (MoveOutcome o : {MoveOutcome::Improved, MoveOutcome::Rejected, MoveOutcome::Accepted,
                          MoveOutcome::Infeasible, MoveOutcome::Rejected}) {
        move.perform();
        move.propagateAll();
        move.recordOutcome(o);
    }
    std::ostringstream out;
    move.printStatistics(out);
    EXPECT_EQ(out.str(),
              "Move :Scripted\nNbImprovements : 1\nNbAccepted : 2\nNbRejected : 2\nNbInfeasibles : 1\n"
              "NbAttempted : 5\n");
    EXPECT_EQ(move.weight(), 1.0);
    EXPECT_TRUE(move.allowsApproximateEvaluation());
    EXPECT_TRUE(move.amplifiable);
    EXPECT_EQ(move.initialRate, 3u);
    EXPECT_EQ(move.rate, 3u);
    EXPECT_EQ(move.heuristic, nullptr);
}

TEST_F(MoveBaseTest, SetValueByDecisionType) {
    s.build();
    ScriptedMove move(s.dag.get(), &s.seed);
    Dag& dag = *s.dag;
    // The committed x is 0, so for another decision type this would be no change at all.
    move.setValue(x, 0);  // a boolean flips whatever the value
    EXPECT_EQ(dag.tValue(x), 1);
    move.setValue(i, 42);  // clamped to the upper bound
    EXPECT_EQ(dag.tValue(i), 9);
    // A double travels as its value word, so it must go through doubleToWord. Here -3.5 lies below
    // the domain and ends at -1.
    move.setValue(f, doubleToWord(-3.5));
    EXPECT_EQ(dag.doubleTValue(f), -1.0);
    move.setValue(x, 1);  // a second change of a decision in one attempt is ignored
    move.setValue(i, 3);
    EXPECT_EQ(dag.tValue(x), 1);
    EXPECT_EQ(dag.tValue(i), 9);
    move.recordOutcome(MoveOutcome::Rejected);

    // The committed value changes nothing.
    move.setValue(i, dag.value(i));
    EXPECT_TRUE(dag.propagation().changedDecisions().empty());
    // setDoubleDecision truncates toward zero for an integer; setIntDecision
    // converts for a double; both flip a boolean.
    move.setDoubleDecision(i, 4.9);
    move.setIntDecision(f, 2);
    // The 0.0 equals the committed value of y, yet y becomes 1 because a boolean ignores the value
    // it is given.
    move.setDoubleDecision(y, 0.0);
    EXPECT_EQ(dag.tValue(i), 4);
    EXPECT_EQ(dag.doubleTValue(f), 2.0);
    EXPECT_EQ(dag.tValue(y), 1);
    move.recordOutcome(MoveOutcome::Rejected);
    move.setDoubleDecision(i, -2.7);
    EXPECT_EQ(dag.tValue(i), 0);  // -2 clamped to the lower bound
    move.recordOutcome(MoveOutcome::Rejected);
    EXPECT_TRUE(s.consistent("after the setters"));
}

TEST(MoveRandomValueTest, DrawsAndBounds) {
    SearchState s(777);
    const uint32_t fixed = s.b.intDecision(5, 5);
    const uint32_t wide = s.b.intDecision(-3, 3);
    const uint32_t unbounded = s.b.floatDecision(0.0, std::numeric_limits<double>::infinity());
    const uint32_t bounded = s.b.floatDecision(1.0, 2.0);
    s.b.objective(s.b.sum({fixed, wide}));
    s.b.constraint(s.b.binary(kindDoubleLeq, unbounded, bounded));
    s.build();
    ScriptedMove move(s.dag.get(), &s.seed);
    Dag& dag = *s.dag;

    // Equal bounds: the bound, without a draw.
    uint32_t before = s.seed;
    move.setRandomValue(fixed);
    EXPECT_EQ(s.seed, before);
    EXPECT_TRUE(dag.propagation().changedDecisions().empty());  // 5 is the committed value

    // An integer domain of 7 values: one draw.
    uint32_t replica = s.seed;
    // The width is 3 - (-3) + 1 = 7, so a draw of 0 to 6 maps to -3 to 3.
    const int64_t expected = -3 + randomBelow(replica, 7);
    move.setRandomValue(wide);
    EXPECT_EQ(s.seed, replica);
    if (expected != dag.value(wide)) {
        EXPECT_EQ(dag.tValue(wide), expected);
    }

    // A bounded double: l + r * w with one uniform draw rounded to single precision.
    replica = s.seed;
    // The rounding to float has to be repeated here, or the expected value would differ from the
    // move's in its low bits.
    const double r = static_cast<float>(randomUnit(replica));
    move.setRandomValue(bounded);
    EXPECT_EQ(s.seed, replica);
    EXPECT_EQ(dag.doubleTValue(bounded), truncate(1.0 + r * 1.0));

    // An infinite width falls back to the normal step (two draws).
    replica = s.seed;
    const double g = randomGaussian(replica);
    move.setRandomValue(unbounded);
    EXPECT_EQ(s.seed, replica);
    // The step is g itself, not a share of the width as for a finite domain. It starts from the
    // value 0, and only the lower bound can clamp it, so a negative g gives 0.
    EXPECT_EQ(dag.doubleTValue(unbounded), truncate(std::max(0.0, 0.0 + g)));
    move.recordOutcome(MoveOutcome::Rejected);
    EXPECT_TRUE(s.consistent("after the random values"));
}

TEST(MoveRandomValueTest, NormalStepAndDecisionsAboveTheOptimisedLevel) {
    SearchState s(99);
    const uint32_t f = s.b.floatDecision(0.0, 10.0);
    // Many nodes only the second objective uses, so that its level stays.
    std::vector<uint32_t> upper;
    for (int k = 0; k < 110; ++k) upper.push_back(s.b.intDecision(0, 3));
    const uint32_t top = upper.front();
    s.b.objective(s.b.binary(kindDoubleLeq, f, s.b.doubleConstant(5.0)));
    s.b.objective(s.b.sum(upper));
    // The second argument asks for levels by objective, which the rest of the test depends on: f
    // serves the first objective, while the `upper` decisions serve only the second.
    s.build(0, true);
    Dag& dag = *s.dag;
    ASSERT_EQ(dag.level(top), 2u);
    ScriptedMove move(s.dag.get(), &s.seed);

    // Spread max(10 - v, v - 0) = 10 around v = 0: v + g * 2.5, clamped.
    uint32_t replica = s.seed;
    // The factor 2.5 is a quarter of the spread of 10. A draw of g = 1.2 would give 3, and any
    // negative g is clamped to 0.
    const double g = randomGaussian(replica);
    move.setNormalValue(f);
    EXPECT_EQ(dag.doubleTValue(f), truncate(std::min(10.0, std::max(0.0, g * 2.5))));
    move.recordOutcome(MoveOutcome::Rejected);

    // build leaves the propagation unrestricted, so both calls are needed before level 2 counts as
    // out of reach.
    dag.propagation().setRestricted(true);
    dag.propagation().setLevelLimit(1);
    const uint32_t seedBefore = s.seed;
    // The decision is skipped before any draw: neither the seed nor the list of changes moves.
    move.setRandomValue(top);
    EXPECT_EQ(s.seed, seedBefore);
    EXPECT_TRUE(dag.propagation().changedDecisions().empty());
    EXPECT_FALSE(move.isRelevant(top));
    EXPECT_TRUE(move.isRelevant(f));
    EXPECT_EQ(move.optimisedLevel(), 1u);
}

TEST_F(MoveBaseTest, StateComparisons) {
    s.build();
    Dag& dag = *s.dag;
    // A reference into the Dag: assigning to t overwrites the live tentative counters, which is
    // how each state is set up without a move. They are saved first and restored at the end.
    ViolationCounter& t = dag.tentativeViolations();
    const ViolationCounter saved = t;
    ViolationCounter r;
    r.nbViolatedConstraints = 3;
    r.nbViolatedExpressions = 5;
    t = ViolationCounter{};
    t.nbViolatedEqualities = 1;  // one more violated equality beats fewer constraints
    EXPECT_TRUE(isStateWorse(dag, r));
    EXPECT_FALSE(isStateBetter(dag, r));

    struct Case {
        const char* name;
        ViolationCounter tentative;
        ViolationCounter reference;
        // Both false means a tie; the two are never true together.
        bool worse, better;
    };
    // The equality totals come last in the argument list although they are compared before the
    // constraint count, so the columns of the table are not in order of priority.
    auto counter = [](uint32_t families, uint32_t equalities, uint32_t constraints, uint32_t expressions,
                      int64_t intTotal, double doubleTotal, int64_t eqInt, double eqDouble) {
        ViolationCounter c;
        c.nbViolatedFamilies = families;
        c.nbViolatedEqualities = equalities;
        c.nbViolatedConstraints = constraints;
        c.nbViolatedExpressions = expressions;
        c.intViolation = intTotal;
        c.doubleViolation = doubleTotal;
        c.eqIntViolation = eqInt;
        c.eqDoubleViolation = eqDouble;
        return c;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows pin down the order of comparison: families, equalities, equality totals,
    // constraints, expressions, integer totals, double totals. When equalities are violated, their
    // totals have the last word: with 2 against 2 and totals 3 against 4 the state is better
    // despite 9 constraints against 1, and equal totals end in a tie. With no violation counted,
    // differing totals such as 7 against 1 are ignored.
    const std::vector<Case> cases = {
        {"families first", counter(1, 0, 0, 0, 0, 0, 0, 0), counter(0, 5, 5, 5, 9, 9, 9, 9), true, false},
        {"equality totals decide, not constraints", counter(0, 2, 9, 9, 1, 0, 3, 0), counter(0, 2, 1, 1, 1, 0, 4, 0),
         false, true},
        {"equal equality totals stop the walk", counter(0, 2, 9, 9, 9, 9, 4, 1.0), counter(0, 2, 1, 1, 1, 1, 4, 1.0),
         false, false},
        {"constraints before expressions", counter(0, 0, 1, 1, 0, 0, 0, 0), counter(0, 0, 2, 1, 0, 0, 0, 0), false,
         true},
        {"feasible states are equal", counter(0, 0, 0, 0, 7, 7, 0, 0), counter(0, 0, 0, 0, 1, 1, 0, 0), false,
         false},
        {"integer totals", counter(0, 0, 1, 2, 5, 0, 0, 0), counter(0, 0, 1, 2, 4, 9, 0, 0), true, false},
        {"double totals last", counter(0, 0, 1, 2, 4, 0.5, 0, 0), counter(0, 0, 1, 2, 4, 0.25, 0, 0), true, false},
        {"NaN decides nothing", counter(0, 0, 1, 2, 4, nan, 0, 0), counter(0, 0, 1, 2, 4, 0.25, 0, 0), false,
         false},
    };
    for (const Case& c : cases) {
        t = c.tentative;
        EXPECT_EQ(isStateWorse(dag, c.reference), c.worse) << c.name;
        EXPECT_EQ(isStateBetter(dag, c.reference), c.better) << c.name;
    }
    t = saved;
}

TEST(MoveObjectiveTest, ObjectiveComparisons) {
    SearchState s;
    const uint32_t f = s.b.floatDecision(-10.0, 10.0);
    const uint32_t n = s.b.intDecision(-10, 10);
    // The same two decisions are each minimised and maximised, so one tentative value tests both
    // directions. The comparisons below name an objective by its position in this list, 0 to 3.
    s.b.objective(n, 0);  // minimise n
    s.b.objective(n, 1);  // maximise n
    s.b.objective(f, 0);  // minimise f
    s.b.objective(f, 1);  // maximise f
    s.build();
    Dag& dag = *s.dag;
    // Tentative only: the comparisons read n = 3 and f = 2.0 without a commit. With a reference of
    // 2, objective 0 is worse because 3 > 2, while objective 1, which maximises, is better.
    s.dag->setDecisionValue(n, 3);
    s.dag->setDecisionValue(f, doubleToWord(2.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(isObjectiveWorse(dag, 0, 2));
    EXPECT_TRUE(isObjectiveBetter(dag, 0, 4));
    EXPECT_FALSE(isObjectiveWorse(dag, 0, 3));
    EXPECT_TRUE(isObjectiveWorse(dag, 1, 4));
    EXPECT_TRUE(isObjectiveBetter(dag, 1, 2));
    // Doubles: within 1e-6 neither; NaN reference loses to a number.
    EXPECT_FALSE(isObjectiveWorse(dag, 2, doubleToWord(2.0 - 1e-9)));
    EXPECT_FALSE(isObjectiveBetter(dag, 2, doubleToWord(2.0 + 1e-9)));
    EXPECT_TRUE(isObjectiveWorse(dag, 2, doubleToWord(1.5)));
    EXPECT_TRUE(isObjectiveBetter(dag, 3, doubleToWord(1.5)));
    EXPECT_TRUE(isObjectiveBetter(dag, 2, doubleToWord(nan)));
    EXPECT_FALSE(isObjectiveWorse(dag, 2, doubleToWord(nan)));
    // Drops n and f before the NaN is written straight into the tentative value of f.
    dag.rollback();
    dag.setTValue(f, doubleToWord(nan));  // a NaN value against a number is worse
    // NaN loses in both directions, under minimisation (2) and maximisation (3), so it cannot pass
    // for an improvement.
    EXPECT_TRUE(isObjectiveWorse(dag, 2, doubleToWord(1.0)));
    EXPECT_TRUE(isObjectiveWorse(dag, 3, doubleToWord(1.0)));
    EXPECT_FALSE(isObjectiveBetter(dag, 2, doubleToWord(1.0)));
    dag.setTValue(f, dag.value(f));
}

TEST_F(MoveBaseTest, ComparisonsGoThroughTheMovesOwnReference) {
    s.build();
    SelfReferencedMove move(s.dag.get(), &s.seed);
    move.changes = {{i, 8}};  // violates i <= 7
    move.perform();
    move.propagateAll();
    // Against the committed state the move is worse.
    ScriptedMove plain(s.dag.get(), &s.seed);
    // `plain` has performed nothing: it judges the tentative state that the other move left in the
    // shared Dag. One violated constraint against none makes it worse, and objective 8 against 0
    // as well.
    EXPECT_TRUE(plain.isWorse());
    EXPECT_TRUE(plain.isObjectiveWorse(0));
    // Against a worse reference of its own it is better.
    move.stateReference.nbViolatedConstraints = 2;
    move.stateReference.nbViolatedExpressions = 2;
    move.objectiveReference = 100;
    EXPECT_FALSE(move.isWorse());
    EXPECT_TRUE(move.isBetter());
    EXPECT_TRUE(move.isObjectiveBetter(0));
    EXPECT_FALSE(move.isObjectiveWorse(0));
    move.recordOutcome(MoveOutcome::Rejected);
    EXPECT_TRUE(s.consistent("rolled back"));
}

TEST(MoveDescribeTest, FeasibleAndInfeasibleStates) {
    SearchState s;
    const uint32_t a = s.b.intDecision(0, 9);
    const uint32_t c = s.b.intDecision(0, 9);
    s.b.constraint(s.b.binary(kindLeq, a, s.b.constant(4)));
    // The second argument of sum is a constant term: with a and c at 0, the objectives are 3 and
    // 5.
    s.b.objective(s.b.sum({a}, 3));
    s.b.objective(s.b.sum({c}, 5));
    s.build();
    ScriptedMove move(s.dag.get(), &s.seed);
    EXPECT_EQ(move.describeState(), "obj = (3, 5)");
    // 6 breaks a <= 4. From here on the description lists the committed violations in place of the
    // objective values.
    s.commitValues({{a, 6}});
    EXPECT_EQ(move.describeState(), "infeas : " + s.dag->committedViolations().toString());
    EXPECT_NE(move.describeState().find("1 violated expression"), std::string::npos);
}

TEST(MoveRulesTest, PropagateAppliesTheRulesFirst) {
    SearchState s;
    const uint32_t x = s.b.boolDecision();
    const uint32_t y = s.b.boolDecision();
    const uint32_t z = s.b.boolDecision();
    s.b.constraint(s.b.binary(kindLeq, x, y));
    s.b.objective(s.b.sum({x, y, z}));
    // The rule size of 2 lets x <= y, which involves two decisions, become a rule. The assertion
    // below guards this, since without the rule nothing would repair y.
    s.build(2);
    ASSERT_EQ(s.dag->graph().ruleSet.size(), 1u);
    ScriptedMove move(s.dag.get(), &s.seed);
    move.changes = {{x, 1}};
    move.perform();
    EXPECT_TRUE(move.propagate(0));  // repaired by the rule before the evaluation
    EXPECT_EQ(s.dag->tValue(y), 1);
    EXPECT_EQ(s.dag->tentativeViolations().nbViolatedConstraints, 0u);
    move.recordOutcome(MoveOutcome::Accepted);
    EXPECT_TRUE(s.consistent("accepted"));
    EXPECT_EQ(s.dag->value(y), 1);

    // The next move starts from the beginning of its own changes: lowering y
    // pulls x down.
    move.changes = {{y, 0}};
    move.perform();
    EXPECT_TRUE(move.propagateAll());
    EXPECT_EQ(s.dag->tValue(x), 0);
    move.recordOutcome(MoveOutcome::Rejected);
    EXPECT_TRUE(s.consistent("rejected"));
    // x is 1 again after the rejection, so this flips it to 0. With z listed first, the rules also
    // meet a changed decision that no constraint mentions.
    move.changes = {{z, 1}, {x, 0}};
    move.perform();
    EXPECT_TRUE(move.propagateAll());
    EXPECT_EQ(s.dag->tValue(y), 1);  // x lowered: nothing to repair
    move.recordOutcome(MoveOutcome::Improved);
    EXPECT_TRUE(s.consistent("improved"));
    std::ostringstream out;
    s.dag->ruleEngine().printStatistics(out);
    // The totals run over all three moves, rejected ones included. The two propagated variables
    // are y in the first move and x in the second.
    EXPECT_EQ(out.str(), "Nb propagated rules : 3, nb propagated vars : 2, nb failures : 0.\n");
}

TEST_F(MoveBaseTest, CollectChanges) {
    s.build();
    ScriptedMove move(s.dag.get(), &s.seed);
    move.changes = {{i, 4}, {x, 1}};
    move.perform();
    ImprovementRecord record;
    move.collectChanges(record);
    const DagFixedFields& g = s.dag->graph();
    ASSERT_EQ(record.changes().size(), 2u);
    // Entries follow the order in which the decisions were changed, and identify them by their
    // position in the decision classes, not by node id.
    EXPECT_EQ(record.changes()[0].position, g.decisionClasses.positionOf(i));
    EXPECT_EQ(record.changes()[0].newValue, 4);
    EXPECT_EQ(record.changes()[0].oldValue, 0);
    EXPECT_EQ(record.changes()[1].position, g.decisionClasses.positionOf(x));
    EXPECT_EQ(record.changes()[1].newValue, 1);
    // Emptied first so that the next check sees only what the second call adds. The changes are
    // still pending in the Dag, so it is the flag alone that keeps them out.
    record.clear();
    move.amplifiable = false;
    move.collectChanges(record);
    EXPECT_TRUE(record.changes().empty());
    move.recordOutcome(MoveOutcome::Rejected);
}

TEST_F(MoveBaseTest, IsWorseThanSolution) {
    s.build();
    s.dag->transaction().commit();
    // A reference to the solution the Dag works on, not a copy: what it holds changes with the
    // transaction commit further down.
    const Solution& solution = *s.incremental;  // i = 0: feasible, objective 0
    ScriptedMove move(s.dag.get(), &s.seed);
    move.changes = {{i, 8}};
    move.perform();
    // Called straight after perform, with no propagate call in between.
    EXPECT_TRUE(move.isWorseThanSolution(solution, 0));  // violates i <= 7
    move.recordOutcome(MoveOutcome::Rejected);
    move.changes = {{i, 3}};
    move.perform();
    EXPECT_TRUE(move.isWorseThanSolution(solution, 0));  // objective 3 > 0
    move.recordOutcome(MoveOutcome::Accepted);
    // Accepting the move commits it in the Dag; this step brings the solution up to date, so that
    // the next move is measured against objective 3 and no longer against 0.
    s.dag->transaction().commit();
    move.changes = {{i, 2}};
    move.perform();
    EXPECT_FALSE(move.isWorseThanSolution(*s.incremental, 0));  // objective 2 < 3
    move.recordOutcome(MoveOutcome::Rejected);
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

TEST(StateQueriesTest, ViolatedNodesAndLowerBounds) {
    testing::SearchState s;
    const uint32_t n = s.b.intDecision(0, 9);
    const uint32_t f = s.b.floatDecision(-1.0, 1.0);
    const uint32_t limit = s.b.binary(kindLeq, n, s.b.constant(4));
    // Stays false for n = 0 and n = 6, so with the bounds set below it remains under its lower
    // bound throughout the test.
    const uint32_t unused = s.b.binary(kindGeq, n, s.b.constant(8));  // no constraint, no objective
    s.b.constraint(limit);
    s.b.constraint(s.b.binary(kindDoubleLeq, f, s.b.doubleConstant(0.5)));
    s.b.objective(s.b.sum({n}));
    // Node, lower bound, upper bound. build copies these into the graph after closing the model,
    // so they have to be listed before it runs.
    s.bounds.emplace_back(unused, 1, 1);  // false, and bounded to true: violated if it counted
    s.build();
    Dag& dag = *s.dag;
    EXPECT_FALSE(isNodeViolated(dag, limit));
    s.commitValues({{n, 6}});
    EXPECT_TRUE(isNodeViolated(dag, limit));
    // Being out of bounds is not enough: a node that no constraint or objective uses is not
    // reported as violated.
    EXPECT_FALSE(isNodeViolated(dag, unused));
    EXPECT_TRUE(isBelowLowerBound(dag, limit));  // value 0, bounds [1, 1]
    EXPECT_FALSE(isBelowLowerBound(dag, n));
    EXPECT_FALSE(isBelowLowerBound(dag, f));
}

}  // namespace
}  // namespace tarvek
