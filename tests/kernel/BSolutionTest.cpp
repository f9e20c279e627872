// The solution object: initial values, setters and their bounds, status,
// summary line and final check.
#include <gtest/gtest.h>

#include <bit>
#include <iostream>
#include <sstream>
#include <string>

#include "EvalTestSupport.h"
#include "kernel/BParam.h"

namespace tarvek {
namespace {

// A decision with a finite lower bound starts there. Without one it starts at 0 if the domain
// allows it, and otherwise at its upper bound: up to 5 gives 0, up to -5 gives -5. A list starts
// empty.
TEST(BSolutionTest, InitialValuesAfterClose) {
    EvalModel m;
    const uint32_t x = m.intVar(3, 7);
    const uint32_t b = m.boolVar();
    const uint32_t f = m.floatVar(1.5, 2);
    const uint32_t g = m.make(QZ_OP_FLOAT, {m.i(2), m.i(4)});
    const uint32_t unbounded = m.make(QZ_OP_FLOAT, {m.i(kIntMinusInfinity), m.i(5)});
    const uint32_t negative = m.make(QZ_OP_FLOAT, {m.i(kIntMinusInfinity), m.i(-5)});
    const uint32_t l = m.make(QZ_OP_LIST, {m.i(4)});
    m.close(m.make(QZ_OP_SUM, {x, b, f, g, unbounded, negative, m.make(QZ_OP_COUNT, {l})}));
    EXPECT_EQ(m.intValue(x), 3);
    EXPECT_EQ(m.intValue(b), 0);
    EXPECT_DOUBLE_EQ(m.doubleValue(f), 1.5);
    EXPECT_DOUBLE_EQ(m.doubleValue(g), 2.0);
    EXPECT_DOUBLE_EQ(m.doubleValue(unbounded), 0.0);
    // Unbounded below, it starts at its upper bound: an infinity is no value.
    EXPECT_DOUBLE_EQ(m.doubleValue(negative), -5.0);
    EXPECT_EQ(m.solution().collection(l).count(), 0u);
    EXPECT_EQ(m.solution().collection(l).bound(), 4);
}

// The rows run in order on one solution, so a refused row must leave what the accepted rows before
// it stored.
TEST(BSolutionTest, SettersCheckBounds) {
    EvalModel m;
    const uint32_t x = m.intVar(0, 10);
    const uint32_t b = m.boolVar();
    const uint32_t f = m.floatVar(0, 1);
    m.close(m.make(QZ_OP_SUM, {x, b, f}));
    struct Case {
        const char* label;
        std::function<void()> set;
        bool accepted;
    };
    BSolution& s = m.solution();
    // Integers and booleans are held to their exact bounds, while a float may stray slightly: on
    // [0, 1] the value 1.0000005 passes and 1.01 does not. The NaN and infinity rows come last, so
    // the final comparison also shows that they left -0.0000005 in place.
    const std::vector<Case> cases = {
        {"int above", [&] { s.setIntValue(x, 11); }, false},
        {"int below", [&] { s.setIntValue(x, -1); }, false},
        {"int at the bound", [&] { s.setIntValue(x, 10); }, true},
        {"bool 2", [&] { s.setIntValue(b, 2); }, false},
        {"bool 1", [&] { s.setIntValue(b, 1); }, true},
        {"float within tolerance", [&] { s.setDoubleValue(f, 1.0000005); }, true},
        {"float outside", [&] { s.setDoubleValue(f, 1.01); }, false},
        {"float below within tolerance", [&] { s.setDoubleValue(f, -0.0000005); }, true},
        {"float NaN", [&] { s.setDoubleValue(f, kNaN); }, false},
        {"float infinity", [&] { s.setDoubleValue(f, kInf); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Stored words are compared instead of values, so even a float must stay the same bit for
        // bit.
        const uint64_t before[] = {s.word(x), s.word(b), s.word(f)};
        int code = -1;
        const std::string message = kernelMessage(c.set, &code);
        if (c.accepted) {
            EXPECT_EQ(message, "");
            EXPECT_TRUE(s.isDirty());
        } else {
            EXPECT_EQ(message, "Cannot set a decision outside of its bounds");
            EXPECT_EQ(code, QZ_ERROR_MODEL);
            EXPECT_EQ(s.word(x), before[0]);
            EXPECT_EQ(s.word(b), before[1]);
            EXPECT_EQ(s.word(f), before[2]);
        }
    }
    // A value within the tolerance is stored as given, not moved onto the bound.
    EXPECT_DOUBLE_EQ(m.doubleValue(f), -0.0000005);
}

// Values are computed on demand, and reading one expression computes the others too.
TEST(BSolutionTest, OneReadComputesEverythingUntilTheNextChange) {
    EvalModel m;
    const uint32_t x = m.intVar(0, 10);
    const uint32_t a = m.make(QZ_OP_SUM, {x, m.i(1)});
    const uint32_t b = m.make(QZ_OP_PROD, {x, m.i(2)});
    m.close(m.make(QZ_OP_SUM, {a, b}));
    m.solution().setIntValue(x, 4);
    EXPECT_FALSE(m.solution().isComputed(b));
    EXPECT_EQ(m.intValue(a), 5);
    EXPECT_TRUE(m.solution().isComputed(b));
    // Nothing has asked for b itself; the read of a stored 4 * 2 = 8 for it.
    EXPECT_EQ(m.solution().word(b), 8u);
    // Writing a decision does not clear the computed marks. isComputed therefore does not tell
    // whether a value is current, and only the next read replaces the old 8 with 2.
    m.solution().setIntValue(x, 1);
    EXPECT_TRUE(m.solution().isComputed(b));  // stale until the next read
    EXPECT_EQ(m.intValue(b), 2);
}

// x in [0, 10] maximised, with the constraint x <= limit.
class StatusTest : public ::testing::Test {
protected:
    // Closing comes last, once the constraint and the objective are in the model.
    void build(int64_t limit) {
        x = m.intVar(0, 10);
        m.model().addConstraint(m.make(QZ_OP_LEQ, {x, m.i(limit)}));
        m.model().addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
        m.close();
    }
    // The status is worked out again from the current values on each call, so a test can change a
    // decision and ask at once.
    QzSolutionStatus status() {
        m.solution().computeStatus();
        return m.solution().status();
    }
    // Still open when a test starts. Tests that need another model skip build, add their own
    // expressions and close it themselves.
    EvalModel m;
    uint32_t x = 0;
};

TEST_F(StatusTest, FollowsTheDecisionValues) {
    build(8);
    // Put in by hand, since no search runs here. x = 8 reaches this bound and counts as optimal,
    // while x = 0 is merely feasible.
    m.model().objectiveBoundSlot(0) = 8;
    EXPECT_EQ(status(), QZ_STATUS_FEASIBLE);  // x = 0
    m.solution().setIntValue(x, 8);
    EXPECT_EQ(status(), QZ_STATUS_OPTIMAL);
    // 9 lies within the domain of x, so the setter takes it, but it breaks x <= 8. The violation
    // belongs to the constraint and not to the decision in it.
    m.solution().setIntValue(x, 9);
    EXPECT_EQ(status(), QZ_STATUS_INFEASIBLE);
    EXPECT_TRUE(m.solution().isViolated(m.model().constraint(0)));
    EXPECT_FALSE(m.solution().isViolated(x));
}

TEST_F(StatusTest, AnUndefinedObjectiveIsInfeasible) {
    EvalModel& mm = m;
    const uint32_t y = mm.intVar(0, 3);
    const uint32_t undefinedObjective = mm.make(QZ_OP_MOD, {mm.i(5), y});  // y = 0 at first
    mm.model().addObjective(undefinedObjective, QZ_OBJECTIVE_MINIMIZE);
    mm.close();
    EXPECT_EQ(status(), QZ_STATUS_INFEASIBLE);
    // An objective without a value counts as violated, although the model has no constraint. With
    // y = 2 the remainder is 1 and the solution becomes feasible.
    EXPECT_TRUE(mm.solution().isViolated(undefinedObjective));
    mm.solution().setIntValue(y, 2);
    EXPECT_EQ(status(), QZ_STATUS_FEASIBLE);
}

TEST_F(StatusTest, DoubleObjectiveReachesItsBoundWithinTolerance) {
    const uint32_t f = m.floatVar(0, 2);
    m.model().addObjective(f, QZ_OBJECTIVE_MINIMIZE);
    m.close();
    // The slot holds raw 64 bits, so a double goes in as its bit pattern. Assigning 0.5 directly
    // would convert it to the integer 0.
    m.model().objectiveBoundSlot(0) = std::bit_cast<uint64_t>(0.5);
    m.solution().setDoubleValue(f, 0.5000005);
    EXPECT_EQ(status(), QZ_STATUS_OPTIMAL);
    m.solution().setDoubleValue(f, 0.51);
    EXPECT_EQ(status(), QZ_STATUS_FEASIBLE);
}

TEST_F(StatusTest, AnEmptiedDomainMakesTheModelInconsistentWhateverTheValues) {
    build(8);
    // The mark outweighs the values: x = 0 and x = 3 both satisfy x <= 8, yet the status stays
    // inconsistent and the summary line is empty until the mark is taken away.
    m.solution().setInconsistent(true);
    EXPECT_EQ(status(), QZ_STATUS_INCONSISTENT);
    m.solution().setIntValue(x, 3);
    EXPECT_EQ(status(), QZ_STATUS_INCONSISTENT);
    EXPECT_EQ(m.solution().toString(-1), "");
    m.solution().setInconsistent(false);
    EXPECT_EQ(status(), QZ_STATUS_FEASIBLE);
}

TEST(BSolutionSummaryTest, Lines) {
    EvalModel m;
    const uint32_t x = m.intVar(0, 10);
    const uint32_t y = m.floatVar(0, 10);
    m.model().addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
    m.model().addObjective(y, QZ_OBJECTIVE_MAXIMIZE);
    m.model().addObjective(m.make(QZ_OP_SUM, {x, m.i(1)}), QZ_OBJECTIVE_MAXIMIZE);
    const uint32_t c = m.make(QZ_OP_LEQ, {x, m.i(5)});
    m.model().addConstraint(c);
    m.close();
    m.solution().setIntValue(x, 3);
    m.solution().setDoubleValue(y, 2.0 / 3.0);
    // With -1 all three objectives are shown and with 0 only the first; a second argument of 2
    // stops after two. Dots stand for those left out.
    EXPECT_EQ(m.solution().toString(-1), "obj = 3 | 0.666666666667 | 4");
    EXPECT_EQ(m.solution().toString(-1, 2), "obj = 3 | 0.666666666667 | ...");
    EXPECT_EQ(m.solution().toString(0), "obj = 3 | ...");
    // Without a count from the search, the check counts what it finds
    // violated: an infeasible solution never shows 0.
    m.solution().setIntValue(x, 6);
    EXPECT_EQ(m.solution().toString(-1), "infeas = 1 violated expressions");
    // A count given with the status is shown as it is, but only until a decision changes. After x
    // = 7 the 4 is dropped and the check's own count of 1 returns.
    m.solution().setStatus(QZ_STATUS_INFEASIBLE, 4);
    EXPECT_EQ(m.solution().toString(-1), "infeas = 4 violated expressions");
    m.solution().setIntValue(x, 7);
    EXPECT_EQ(m.solution().toString(-1), "infeas = 1 violated expressions");
}

// Captures what the final check writes to standard error.
std::string finalCheckOutput(BSolution& solution) {
    std::ostringstream captured;
    std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
    solution.finalCheck();
    // The old buffer must be back before captured is destroyed on return, or later output to cerr
    // would go to a buffer that no longer exists.
    std::cerr.rdbuf(previous);
    return captured.str();
}

TEST(BSolutionFinalCheckTest, ReportsEveryDifference) {
    EvalModel m;
    const uint32_t x = m.intVar(0, 10);
    const uint32_t c = m.make(QZ_OP_LEQ, {x, m.i(5)});
    m.model().addConstraint(c);
    // The name appears in the last line of the expected report, where the constraint is printed
    // with names instead of values.
    m.model().setName(x, "x");
    m.model().addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
    m.close();
    // Never set: nothing to check.
    EXPECT_EQ(finalCheckOutput(m.solution()), "");
    // A correct status: silent.
    m.solution().computeStatus();
    EXPECT_EQ(finalCheckOutput(m.solution()), "");
    // A search that claimed FEASIBLE for x = 7 with objective value 6.
    m.solution().setIntValue(x, 7);
    m.word(x);
    m.solution().setWord(x, 7);
    // Stored without being compared with the values, which lets the test make a false claim.
    m.solution().setStatus(QZ_STATUS_FEASIBLE, 0);
    // The report prints statuses as numbers, here 2 for feasible and 1 for infeasible. A violated
    // constraint is shown first with its values and then as written.
    EXPECT_EQ(finalCheckOutput(m.solution()),
              "Status had incorrect value (2 should have been 1).\n"
              "Constraint 0 is violated whereas claimed status was 2 ( 7 <= 5 )\n"
              "  ---> x <= 5\n");
    // The check also corrects the status, besides reporting it.
    EXPECT_EQ(m.solution().status(), QZ_STATUS_INFEASIBLE);
}

TEST(BSolutionFinalCheckTest, ObjectiveValuesAreCompared) {
    EvalModel m;
    // Objective 2 can never be defined: bound inference would close the
    // model as inconsistent, and the check would compare nothing.
    m.solver().param().setBoolAdvancedParam("computeBoundsEnabled", false);
    m.solver().param().setBoolAdvancedParam("inferBoundsEnabled", false);
    const uint32_t x = m.intVar(0, 10);
    const uint32_t y = m.floatVar(0, 10);
    const uint32_t sum = m.make(QZ_OP_SUM, {x, m.i(1)});
    const uint32_t scaled = m.make(QZ_OP_PROD, {y, m.d(0.5)});
    // Has no value either, but it is neither an objective nor a constraint, so the expected report
    // has no line for it.
    const uint32_t undefined = m.make(QZ_OP_DIV, {y, m.i(0)});
    m.model().addObjective(sum, QZ_OBJECTIVE_MAXIMIZE);
    m.model().addObjective(scaled, QZ_OBJECTIVE_MAXIMIZE);
    // x is at least 0, so -1 - x is at most -1 and the square root has no real value for any x.
    m.model().addObjective(m.make(QZ_OP_SQRT, {m.make(QZ_OP_SUB, {m.i(-1), x})}), QZ_OBJECTIVE_MAXIMIZE);
    m.close(undefined);
    // Must come before the claims below, which overwrite the computed values. Both decisions are
    // still 0, so the true objectives are 0 + 1 = 1 and 0 * 0.5 = 0.
    m.solution().computeStatus();
    m.solution().setWord(sum, 5);                              // claimed 5, really 1
    m.solution().setWord(scaled, std::bit_cast<uint64_t>(0.25));  // claimed 0.25, really 0
    m.solution().setStatus(QZ_STATUS_FEASIBLE, 0);
    // Objective 2 has no number to compare, so it gets a line of its own, which names it by
    // expression and by position. Its missing value is also what makes the true status infeasible.
    EXPECT_EQ(finalCheckOutput(m.solution()),
              "Status had incorrect value (2 should have been 1).\n"
              "Objective  0 had incorrect value (5 should have been 1).\n"
              "Objective  1 had incorrect value (0.25 should have been 0).\n"
              "Expression " + std::to_string(m.model().objective(2)) +
                  " (objective #2) has no valid value whereas claimed status was 2\n");
}

}  // namespace
}  // namespace tarvek
