#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/BoundKey.h"
#include "model/MipModel.h"
#include "model/OptimizeDriver.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "search/LpBuilder.h"
#include "../moves/MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

class PlainMove : public Move {
public:
    PlainMove(Dag* dag, uint32_t* seed) : Move(1, dag, seed) { name_ = "Plain"; }
    bool perform() override { return true; }
};

// Answers every optimize with the listed primal values and status.
struct FilledSolution {
    FilledSolution() { mipsolver::OptimizeDriver::SetScript(&run, this); }
    ~FilledSolution() { mipsolver::OptimizeDriver::SetScript(nullptr, nullptr); }
    static void run(mipsolver::OptimizeDriver& d, bool, void* self) {
        auto* s = static_cast<FilledSolution*>(self);
        for (size_t j = 0; j < s->values.size(); ++j) d.solution->GetXx()[j] = s->values[j];
        d.solution->SetStatus(s->status);
        d.returnCode = 0;
    }
    std::vector<double> values;
    int32_t status = mipsolver::VnlSolStatOpt;
};

// Builds with one float decision drawn at random, drawing again until it is
// the given one (the column 0).
bool buildWithOnly(LpBuilder& lp, uint32_t decision) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        lp.reset();
        lp.selectRandomFloatDecisions(1);
        if (!lp.buildAndLoad(lp.ownSolver(), 0, false)) return false;
        if (lp.columnOf(decision) == 0) return true;
    }
    return false;
}

// Float x, y in [0, 8]; a constraint over their plain sum.
struct SumModel : ::testing::Test {
    void SetUp() override {
        x = s.b.floatDecision(0.0, 8.0);
        y = s.b.floatDecision(0.0, 8.0);
        sum = s.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.0)});
        s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(10.0)));
        s.b.objective(sum, 1);
    }
    SearchState s;
    uint32_t x = 0, y = 0, sum = 0;
};

TEST_F(SumModel, BothChosenGiveASumRowAndTheBoundOfTheComparison) {
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, true));
    EXPECT_EQ(lp.numColumns(), 3);  // x, y, the sum; no slack
    EXPECT_EQ(lp.numRows(), 1);
    EXPECT_EQ(lp.columnOf(sum), 2);
    EXPECT_EQ(lp.rowLower()[0], 0.0);
    EXPECT_EQ(lp.rowUpper()[0], 0.0);
    EXPECT_EQ(lp.columnUpper()[2], 10.0);  // the comparison, tighter than 16
    EXPECT_EQ(lp.columnLower()[0], 0.0);
    EXPECT_EQ(lp.columnUpper()[1], 8.0);
    EXPECT_EQ(lp.ownSolver().GetCoefficient(0, 0), 1.0);
    EXPECT_EQ(lp.ownSolver().GetCoefficient(0, 1), 1.0);
    EXPECT_EQ(lp.ownSolver().GetCoefficient(0, 2), -1.0);
}

TEST_F(SumModel, ASecondBuildOfTheSameSelectionGivesTheSameLp) {
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
        EXPECT_EQ(lp.numColumns(), 3);
        EXPECT_EQ(lp.numRows(), 1);
        EXPECT_EQ(lp.columnCosts()[lp.columnOf(sum)], -1.0);
        EXPECT_EQ(lp.ownSolver().GetCoefficient(0, lp.columnOf(x)), 1.0);
    }
}

// Asks its solver to stop at the first event of a run.
struct StopAtOnce : mipsolver::MipSolverCallback {
    void Callback(mipsolver::MipSolver* solver, int32_t) override { solver->Interrupt(); }
};

// The solver is the search's own: a run stopped in its presolve, whose
// reason the presolve prints at every log level, must not reach the user's
// output.
TEST_F(SumModel, AStoppedRunOfTheBuildersSolverPrintsNothing) {
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    StopAtOnce stop;
    lp.ownSolver().AddCallback(&stop, mipsolver::VnlWhereEverywhere);
    ::testing::internal::CaptureStdout();
    int32_t code = 0;
    try {
        lp.ownSolver().Optimize();
    } catch (const mipsolver::MipSolverException& e) {
        code = e.GetCode();
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, mipsolver::VnlRetUserTerm);
    EXPECT_EQ(printed, "");
}

TEST_F(SumModel, AnUnchosenOperandEntersAtItsCurrentValue) {
    s.build();
    s.commitValues({{y, doubleToWord(3.0)}});
    LpBuilder lp(*s.structure);
    ASSERT_TRUE(buildWithOnly(lp, x));
    EXPECT_EQ(lp.columnOf(y), -1);
    EXPECT_EQ(lp.rowLower()[0], -3.0);  // x - t = -3
    EXPECT_EQ(lp.columnUpper()[lp.columnOf(sum)], 10.0);
    EXPECT_EQ(lp.columnCosts()[lp.columnOf(sum)], -1.0);  // the maximized sum
}

TEST(LpBuilderTest, GeqOfTwoChosenDecisionsGetsASlackRow) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 5.0);
    const uint32_t y = s.b.floatDecision(0.0, 5.0);
    s.b.constraint(s.b.binary(kindDoubleGeq, x, y));
    s.b.objective(s.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.0)}));
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    // Rows: the objective sum's, then x - y - s = 0.
    ASSERT_EQ(lp.numRows(), 2);
    const int32_t slack = lp.numColumns() - 1;
    EXPECT_EQ(lp.ownSolver().GetCoefficient(1, lp.columnOf(x)), 1.0);
    EXPECT_EQ(lp.ownSolver().GetCoefficient(1, lp.columnOf(y)), -1.0);
    EXPECT_EQ(lp.ownSolver().GetCoefficient(1, slack), -1.0);
    EXPECT_EQ(lp.columnLower()[slack], 0.0);
}

TEST(LpBuilderTest, ConditionalOnAChosenDecisionIsNotRepresentedAndResetDropsItsTerms) {
    SearchState s;
    const uint32_t b = s.b.boolDecision();
    const uint32_t x = s.b.floatDecision(0.0, 5.0);
    const uint32_t c = s.b.node(kindDoubleIf, {b, x, s.b.doubleConstant(1.0)});
    s.b.objective(c);
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllBoolDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    EXPECT_EQ(lp.columnOf(c), -1);
    // The condition's term is finalized when the node is processed: nothing
    // may be left for a later build either way.
    lp.reset();
    EXPECT_EQ(lp.pendingNodeCount(), 0u);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    // b is at 0: the active branch is the constant, so x alone leaves the
    // conditional out of the LP.
    EXPECT_EQ(lp.columnOf(c), -1);
}

TEST(LpBuilderTest, ConditionalOnAConstantIsCarriedByItsActiveBranch) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 5.0);
    const uint32_t c = s.b.node(kindDoubleIf, {s.b.constant(1), x, s.b.doubleConstant(1.0)});
    s.b.objective(c);
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    EXPECT_EQ(lp.columnOf(c), lp.columnOf(x));
    EXPECT_EQ(lp.columnCosts()[lp.columnOf(x)], 1.0);
}

// Two breakpoints: the tangent row and the chord row lie on one line, so
// the hull column is pinned to it: t - 2 x - s = 1 with s >= 0 and s <= 0.
TEST(LpBuilderTest, PiecewiseOfTwoBreakpointsIsItsLine) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 4.0);
    const uint32_t xs = s.b.node(kindDoubleConstArray, {}, {doubleToWord(0.0), doubleToWord(4.0)});
    const uint32_t ys = s.b.node(kindDoubleConstArray, {}, {doubleToWord(1.0), doubleToWord(9.0)});
    const uint32_t f = s.b.node(kindPiecewise, {xs, ys, x});
    s.b.objective(f);
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    ASSERT_EQ(lp.numRows(), 2);
    const int32_t t = lp.columnOf(f);
    for (int32_t q = 0; q < 2; ++q) {
        EXPECT_EQ(lp.rowLower()[q], 1.0);
        EXPECT_EQ(lp.ownSolver().GetCoefficient(q, t), 1.0);
        EXPECT_EQ(lp.ownSolver().GetCoefficient(q, lp.columnOf(x)), -2.0);
    }
    // The segment's slack is bounded below, the chord's above.
    EXPECT_EQ(lp.columnLower()[t + 1], 0.0);
    EXPECT_EQ(lp.columnUpper()[t + 2], 0.0);
}

// A NaN term on an element index is left pending on a node that is never
// queued; reset must drop it so that it cannot join the next build.
TEST(LpBuilderTest, ResetEmptiesTheTermsOfNodesNeverFinalized) {
    SearchState s;
    const uint32_t i = s.b.intDecision(0, 1);
    const uint32_t x = s.b.floatDecision(0.0, 5.0);
    const uint32_t y = s.b.floatDecision(0.0, 5.0);
    const uint32_t array = s.b.node(kindDoubleArray, {x, y});
    const uint32_t at = s.b.node(kindDoubleAt, {array, i});
    s.b.objective(at);
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllIntDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    EXPECT_EQ(lp.columnOf(at), -1);
    lp.reset();
    EXPECT_EQ(lp.pendingNodeCount(), 0u);
    // Now x alone, at index 0: the element is carried by x's column.
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    EXPECT_EQ(lp.columnOf(at), lp.columnOf(x));
}

TEST(LpBuilderTest, MaximumInAMinimizedObjectiveIsAnEpigraph) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 5.0);
    const uint32_t y = s.b.floatDecision(0.0, 5.0);
    const uint32_t m = s.b.node(kindDoubleMax, {x, y}, {doubleToWord(-1e30)});
    s.b.objective(m);
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    EXPECT_EQ(lp.numRows(), 2);
    EXPECT_EQ(lp.columnCosts()[lp.columnOf(m)], 1.0);
    EXPECT_TRUE(lp.isExact());
}

// The current point in the columns of a build: the decisions and the nodes
// at their values, the slacks of the comparison and of the epigraph solved
// from their rows. It holds every row and bound at a feasible point, fully
// chosen or with a decision held as a constant, and is refused at a point
// that breaks a constraint.
TEST(LpBuilderTest, TheCurrentPointHoldsEveryRowOfTheBuild) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 5.0);
    const uint32_t y = s.b.floatDecision(0.0, 5.0);
    const uint32_t z = s.b.floatDecision(0.0, 4.0);
    s.b.constraint(s.b.binary(kindDoubleGeq, x, y));
    const uint32_t sum = s.b.node(kindDoubleScalarSum, {x, y, z},
                                  {doubleToWord(1.0), doubleToWord(2.0), doubleToWord(1.0), doubleToWord(0.0)});
    s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(12.0)));
    const uint32_t m = s.b.node(kindDoubleMax, {x, s.b.node(kindDoubleSum, {y, z}, {doubleToWord(0.0)})},
                                {doubleToWord(-1e30)});
    s.b.objective(m);
    s.build();
    const auto check = [&](LpBuilder& lp, const std::string& what) {
        std::vector<double> point;
        ASSERT_TRUE(lp.currentPoint(point)) << what;
        ASSERT_EQ(point.size(), static_cast<size_t>(lp.numColumns())) << what;
        for (const uint32_t d : {x, y, z}) {
            if (lp.columnOf(d) < 0) continue;
            EXPECT_EQ(point[lp.columnOf(d)], s.dag->doubleValue(d)) << what;
        }
        EXPECT_DOUBLE_EQ(point[lp.columnOf(m)], s.dag->doubleValue(m)) << what;
        for (int32_t j = 0; j < lp.numColumns(); ++j) {
            EXPECT_GE(point[j], lp.columnLower()[j]) << what << " column " << j;
            EXPECT_LE(point[j], lp.columnUpper()[j]) << what << " column " << j;
        }
        for (int32_t i = 0; i < lp.numRows(); ++i) {
            double activity = 0.0;
            for (int32_t j = 0; j < lp.numColumns(); ++j) activity += lp.ownSolver().GetCoefficient(i, j) * point[j];
            EXPECT_NEAR(activity, lp.rowLower()[i], 1e-12) << what << " row " << i;
        }
    };
    s.commitAll({x, y, z}, {doubleToWord(3.0), doubleToWord(1.0), doubleToWord(2.5)});
    {
        LpBuilder lp(*s.structure);
        lp.selectAllFloatDecisions();
        ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
        // Rows of the two sums, the comparison's slack row, the epigraph's
        // two: every slack is solved from its row.
        EXPECT_GE(lp.numRows(), 5);
        check(lp, "all chosen");
    }
    {
        LpBuilder lp(*s.structure);
        ASSERT_TRUE(buildWithOnly(lp, x));
        EXPECT_EQ(lp.columnOf(y), -1);
        check(lp, "x alone");
    }
    // x < y breaks x >= y: its slack would be negative.
    s.commitAll({x, y, z}, {doubleToWord(1.0), doubleToWord(2.0), doubleToWord(0.5)});
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    std::vector<double> point;
    EXPECT_FALSE(lp.currentPoint(point));
}

TEST(LpBuilderTest, MaximumInAMaximizedObjectiveIsCarriedByItsSingleActiveOperand) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 5.0);
    const uint32_t y = s.b.floatDecision(0.0, 5.0);
    const uint32_t m = s.b.node(kindDoubleMax, {x, y}, {doubleToWord(-1e30)});
    s.b.objective(m, 1);
    s.build();
    s.commitValues({{x, doubleToWord(4.0)}, {y, doubleToWord(1.0)}});
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    EXPECT_EQ(lp.columnOf(m), -1);  // two operands chosen: not represented
    ASSERT_TRUE(buildWithOnly(lp, x));
    EXPECT_EQ(lp.columnOf(m), 0);
    EXPECT_FALSE(lp.isExact());
}

// A comparison is a row of the LP only as a whole constraint. Read as a
// value, by a sum, a product, the condition of an iif or another comparison,
// or as the objective itself, it is a 0/1 step of its operands that the LP
// holds at its current value: the build is not exact, and the comparison is
// the node it names. Float x in [0, 10], integer y in [0, 10] at 0, the
// constraint x + y <= 10, and y >= 3 read once; the same comparison as a
// constraint of its own leaves the build exact.
TEST(LpBuilderTest, AComparisonReadAsAValueLeavesTheBuildInexact) {
    struct Case {
        const char* what;
        // Reads step in the model; true when the build is exact.
        std::function<void(testing::ModelBuilder&, uint32_t x, uint32_t step)> read;
        bool exact;
    };
    const auto one = doubleToWord(1.0), zero = doubleToWord(0.0);
    const std::vector<Case> cases = {
        {"x + 5 step",
         [&](testing::ModelBuilder& b, uint32_t x, uint32_t step) {
             b.objective(b.node(kindDoubleScalarSum, {x, step}, {one, doubleToWord(5.0), zero}), 1);
         },
         false},
        {"x step",
         [&](testing::ModelBuilder& b, uint32_t x, uint32_t step) {
             b.objective(b.node(kindDoubleProduct, {x, step}, {one}), 1);
         },
         false},
        {"iif(step, 0, x)",
         [&](testing::ModelBuilder& b, uint32_t x, uint32_t step) {
             b.objective(b.node(kindDoubleIf, {step, b.doubleConstant(0.0), x}), 1);
         },
         false},
        {"the constraint step == 0",
         [&](testing::ModelBuilder& b, uint32_t x, uint32_t step) {
             b.constraint(b.binary(kindEq, step, b.constant(0)));
             b.objective(x, 1);
         },
         false},
        {"the objective step",
         [&](testing::ModelBuilder& b, uint32_t, uint32_t step) { b.objective(step, 1); },
         false},
        {"the constraint step",
         [&](testing::ModelBuilder& b, uint32_t x, uint32_t step) {
             b.constraint(step);
             b.objective(x, 1);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SearchState s;
        const uint32_t x = s.b.floatDecision(0.0, 10.0);
        const uint32_t y = s.b.intDecision(0, 10);
        const uint32_t sum = s.b.node(kindDoubleSum, {x, y}, {zero});
        s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(10.0)));
        const uint32_t step = s.b.binary(kindGeq, y, s.b.constant(3));
        c.read(s.b, x, step);
        s.build();
        LpBuilder lp(*s.structure);
        lp.selectAllFloatDecisions();
        lp.selectAllIntDecisions();
        ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
        EXPECT_EQ(lp.isExact(), c.exact);
        const char* why = "";
        EXPECT_EQ(lp.inexactNode(why), c.exact ? -1 : static_cast<int32_t>(step));
        if (!c.exact) {
            EXPECT_STREQ(why, "is not linear");
        }
    }
}

// A row keeps every term whose coefficient is not zero, however small: one
// left out moves the row by its column's value times it, and the LP would
// then be another problem while it claims to be the model's.
TEST(LpBuilderTest, ASumKeepsEveryNonZeroCoefficientHoweverSmall) {
    for (const double c : {1e-6, 0.999e-6, 1e-9, 1e-13, 0.0}) {
        SCOPED_TRACE(c);
        SearchState s;
        const uint32_t x = s.b.floatDecision(0.0, 8.0);
        const uint32_t y = s.b.floatDecision(0.0, 1000.0);
        const uint32_t sum = s.b.node(kindDoubleScalarSum, {x, y}, {doubleToWord(1.0), doubleToWord(c), doubleToWord(0.0)});
        s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(1.0)));
        s.b.objective(x, 1);
        s.build();
        LpBuilder lp(*s.structure);
        lp.selectAllFloatDecisions();
        ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
        ASSERT_EQ(lp.numRows(), 1);
        EXPECT_EQ(lp.ownSolver().GetCoefficient(0, lp.columnOf(x)), 1.0);
        EXPECT_EQ(lp.ownSolver().GetCoefficient(0, lp.columnOf(y)), c);
        EXPECT_TRUE(lp.isExact());
    }
}

// A row's constant and a comparison's right-hand side are summed from what
// the LP does not follow, never taken as the node's value less the followed
// operands: at a current value of 1e12 that difference would turn 1e-4 into
// 1.2e-4 or 0 (and then into bounds that cross).
TEST(LpBuilderTest, ConstantsDoNotCancelAgainstLargeCurrentValues) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 1e13);
    const uint32_t y = s.b.floatDecision(-10.0, 10.0);
    const uint32_t sum = s.b.node(kindDoubleSum, {x, y}, {doubleToWord(1e-4)});
    s.b.constraint(s.b.binary(kindDoubleEq, sum, s.b.doubleConstant(2e-4)));
    s.b.objective(y, 1);
    s.build();
    s.commitValues({{x, doubleToWord(1e12)}});
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    ASSERT_EQ(lp.numRows(), 1);
    EXPECT_EQ(lp.rowLower()[0], -1e-4);  // x + y - t = -1e-4
    // The constant 2e-4 as the model holds it (its last bits dropped).
    EXPECT_NEAR(lp.columnLower()[lp.columnOf(sum)], 2e-4, 1e-14);
    EXPECT_EQ(lp.columnUpper()[lp.columnOf(sum)], lp.columnLower()[lp.columnOf(sum)]);
    EXPECT_TRUE(lp.isExact());
}

// The graph holds its doubles with their last bits dropped, which moves a
// sum of terms of 1e5 by some 1e-6: the value of such a sum allows that much
// more than the comparison states, or a point of the model that meets the
// comparison exactly misses the row. A sum of integers is exact as it is,
// and a loosening below the LP's round-off is left out.
TEST(LpBuilderTest, ASumOfRoundedNumbersAllowsWhatTheRoundingMovesItBy) {
    struct Case {
        double a, b, side;
        bool widened;
    };
    for (const Case c : {Case{9957.3, 0.0029583, -113115.698112, true}, Case{-2130.0, 0.10181, 42000.5, true},
                         // Moved by 5.8e-7, below the LP's tolerance: a fixed
                         // value opened by so little would be a range the
                         // presolve takes for a point.
                         Case{-2130.0, 0.10181, 9957.29, false},
                         Case{3.0, 5.0, 7.0, false}, Case{3.0, 5.0, -2.5, false}}) {
        SCOPED_TRACE(c.a);
        SearchState s;
        const uint32_t x = s.b.floatDecision(-20.0, 20.0);
        const uint32_t y = s.b.floatDecision(0.0, 8.0);
        s.b.intDecision(0, 3);  // an integer: the relaxation is a MIP's
        const uint32_t sum = s.b.node(kindDoubleScalarSum, {x, y}, {doubleToWord(c.a), doubleToWord(c.b), doubleToWord(0.0)});
        s.b.constraint(s.b.binary(kindDoubleEq, sum, s.b.doubleConstant(c.side)));
        s.b.objective(x, 1);
        s.build();
        // Without its integer the relaxation is an LP, whose proven optimum
        // the search reaches only on the model's own rows.
        LpBuilder pure(*s.structure);
        pure.selectAllFloatDecisions();
        pure.selectWholeModel();
        ASSERT_TRUE(pure.buildAndLoad(pure.ownSolver(), 0, false));
        EXPECT_NEAR(pure.columnLower()[pure.columnOf(sum)], c.side, 0x1p-36 * std::fabs(c.side));
        EXPECT_NEAR(pure.columnUpper()[pure.columnOf(sum)], c.side, 0x1p-36 * std::fabs(c.side));
        // A move's LP keeps the rows the search holds its points to.
        LpBuilder move(*s.structure);
        move.selectAllFloatDecisions();
        ASSERT_TRUE(move.buildAndLoad(move.ownSolver(), 0, false));
        // (The side itself as the graph holds it: 2^-37 of it at most off.)
        EXPECT_NEAR(move.columnLower()[move.columnOf(sum)], c.side, 0x1p-36 * std::fabs(c.side));
        EXPECT_NEAR(move.columnUpper()[move.columnOf(sum)], c.side, 0x1p-36 * std::fabs(c.side));
        // The whole model's relaxation, whose answers are proofs, allows the
        // rounding.
        LpBuilder lp(*s.structure);
        lp.selectAllFloatDecisions();
        lp.selectAllIntDecisions();
        lp.selectWholeModel();
        ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
        const double lower = lp.columnLower()[lp.columnOf(sum)];
        const double upper = lp.columnUpper()[lp.columnOf(sum)];
        if (!c.widened) {
            EXPECT_NEAR(lower, c.side, 0x1p-36 * std::fabs(c.side));
            EXPECT_NEAR(upper, c.side, 0x1p-36 * std::fabs(c.side));
            continue;
        }
        // 2^-35 of the reach of the numbers that are not integers: the
        // terms of their coefficients, the side as the value's two bounds.
        const auto moved = [](double v) { return v != std::floor(v) ? std::fabs(v) : 0.0; };
        const double reach = moved(c.a) * 20.0 + moved(c.b) * 8.0 + 2.0 * moved(c.side);
        EXPECT_LT(lower, c.side - 0.5 * 0x1p-35 * reach);
        EXPECT_GT(upper, c.side + 0.5 * 0x1p-35 * reach);
        EXPECT_GT(lower, c.side - 2.0 * 0x1p-35 * reach - 1e-9);
        EXPECT_LT(upper, c.side + 2.0 * 0x1p-35 * reach + 1e-9);
    }
}

// The row of a sum: the one where the sum's own column enters with -1.
int32_t rowOfSum(LpBuilder& lp, uint32_t sum) {
    const int32_t column = lp.columnOf(sum);
    for (int32_t i = 0; i < lp.numRows(); ++i)
        if (column >= 0 && lp.ownSolver().GetCoefficient(i, column) == -1.0) return i;
    return -1;
}

// The constant of a sum's row reads every operand the LP leaves out at its
// current value, float and integer operands alike, with the sum's weights,
// and leaves out the chosen decision wherever it stands (twice in one sum);
// the builder keeps what it learns of the graph between builds, so a build
// after other values were committed must read the new values.
TEST(LpBuilderTest, SumConstantsReadTheCurrentValuesOfFloatAndIntegerOperandsAtEveryBuild) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(-10.0, 10.0);
    const uint32_t y = s.b.floatDecision(-10.0, 10.0);
    const uint32_t z = s.b.floatDecision(-10.0, 10.0);
    const uint32_t i = s.b.intDecision(0, 9);
    const uint32_t floats = s.b.node(kindDoubleSum, {x, y, z}, {doubleToWord(0.5)});
    const uint32_t mixed = s.b.node(kindDoubleSum, {x, i, y}, {doubleToWord(0.25)});
    const uint32_t weighted = s.b.node(kindDoubleScalarSum, {x, y, i},
                                       {doubleToWord(2.0), doubleToWord(-3.0), doubleToWord(0.5), doubleToWord(1.0)});
    const uint32_t twice = s.b.node(kindDoubleSum, {x, z, x, y}, {doubleToWord(-1.0)});
    for (const uint32_t sum : {floats, mixed, weighted, twice})
        s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(1000.0)));
    s.b.objective(mixed, 0);
    s.build();
    LpBuilder lp(*s.structure);
    // x, chosen, is never at 0: its value read into a constant would show.
    struct Values {
        double x, y, z;
        int64_t i;
    };
    for (const Values v : {Values{2.5, 1.5, 2.25, 3}, Values{-1.25, -4.5, 0.75, 7}, Values{6.0, 0.0, -8.0, 0}}) {
        const std::string what = "x " + std::to_string(v.x) + " y " + std::to_string(v.y) + " z " +
                                 std::to_string(v.z) + " i " + std::to_string(v.i);
        s.commitValues({{x, doubleToWord(v.x)}, {y, doubleToWord(v.y)}, {z, doubleToWord(v.z)}, {i, v.i}});
        ASSERT_TRUE(buildWithOnly(lp, x)) << what;
        const double iv = static_cast<double>(v.i);
        const std::pair<uint32_t, double> expected[] = {
            {floats, 0.5 + v.y + v.z},
            {mixed, 0.25 + iv + v.y},
            {weighted, 1.0 - 3.0 * v.y + 0.5 * iv},
            {twice, -1.0 + v.z + v.y}};
        for (const auto& [sum, constant] : expected) {
            const int32_t row = rowOfSum(lp, sum);
            ASSERT_GE(row, 0) << what;
            EXPECT_EQ(lp.rowLower()[row], -constant) << what << " sum " << sum;
            EXPECT_EQ(lp.rowUpper()[row], -constant) << what << " sum " << sum;
        }
    }
}

// Bounds that cross by the rounding of what they were derived from would
// make the LP infeasible, which an exact relaxation would report as the
// model's infeasibility: the column takes the interval between them.
TEST(LpBuilderTest, BoundsCrossedWithinTheToleranceSpanTheInterval) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 3.0);
    s.b.constraint(s.b.binary(kindDoubleGeq, x, s.b.doubleConstant(3.0 + 1e-8)));
    s.b.objective(x, 1);
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    const int32_t c = lp.columnOf(x);
    EXPECT_EQ(lp.columnLower()[c], 3.0);
    EXPECT_NEAR(lp.columnUpper()[c], 3.0 + 1e-8, 1e-10);
}

// A maximum (minimum) of one chosen decision and a constant, off the
// objective, is carried by the decision's column where the decision is the
// active operand. That is the node exactly only when the constant never
// passes the decision over its bounds; else the relaxation is not exact and
// proves nothing.
TEST(LpBuilderTest, AnExtremeOfADecisionAndAConstantIsExactOnlyWhenTheConstantNeverPasses) {
    struct Case {
        uint8_t kind;
        double lower, upper, constant;
        bool exact;
    };
    const Case cases[] = {
        {kindDoubleMax, 0.0, 5.0, 0.0, true},    // max(x, 0) with x >= 0 is x
        {kindDoubleMax, 2.0, 5.0, -3.0, true},   //
        {kindDoubleMax, -1.0, 5.0, 0.0, false},  // x < 0 gives 0
        {kindDoubleMax, 0.0, 5.0, 5.0, false},   // always 5
        {kindDoubleMin, 0.0, 5.0, 7.0, true},    // min(x, 7) with x <= 5 is x
        {kindDoubleMin, 0.0, 5.0, 5.0, true},    //
        {kindDoubleMin, 0.0, 5.0, 3.0, false},   // x > 3 gives 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " [" + std::to_string(c.lower) + ", " + std::to_string(c.upper) +
                     "] with " + std::to_string(c.constant));
        SearchState s;
        const uint32_t x = s.b.floatDecision(c.lower, c.upper);
        const uint32_t y = s.b.floatDecision(0.0, 10.0);
        const double identity = c.kind == kindDoubleMax ? -1e30 : 1e30;
        const uint32_t m = s.b.node(c.kind, {x, s.b.doubleConstant(c.constant)}, {doubleToWord(identity)});
        const uint32_t sum = s.b.node(kindDoubleSum, {m, y}, {doubleToWord(0.0)});
        s.b.constraint(s.b.binary(kindDoubleLeq, sum, s.b.doubleConstant(12.0)));
        s.b.objective(y, 1);
        s.build();
        LpBuilder lp(*s.structure);
        lp.selectAllFloatDecisions();
        ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
        EXPECT_EQ(lp.isExact(), c.exact);
        if (c.exact) {
            EXPECT_EQ(lp.columnOf(m), lp.columnOf(x));
        }
    }
}

TEST(LpBuilderTest, FreeAndFixedColumnsGetTheirKeysAndInfiniteBoundsAreLoadedAs1e30) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
    const uint32_t y = s.b.floatDecision(2.0, 2.0);
    s.b.objective(s.b.node(kindDoubleSum, {x, y}, {doubleToWord(0.0)}));
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    EXPECT_EQ(lp.columnLower()[lp.columnOf(x)], -1e30);
    EXPECT_EQ(lp.columnUpper()[lp.columnOf(x)], 1e30);
    mipsolver::MipModel& model = *lp.ownSolver().GetHandle().model;
    std::vector<int32_t> keys(lp.numColumns());
    model.GetColumnBoundKeys(keys.data());
    EXPECT_EQ(keys[lp.columnOf(x)], mipsolver::VnlBndFr);
    EXPECT_EQ(keys[lp.columnOf(y)], mipsolver::VnlBndFx);
}

TEST(LpBuilderTest, AModelWithAFloatDecisionNeedsTheBuilder) {
    SearchState with;
    const uint32_t x = with.b.floatDecision(0.0, 1.0);
    with.b.objective(x);
    with.build();
    EXPECT_TRUE(with.dag->graph().needsLpBuilder());
}

// The LP minimizes minus a maximized objective; lastObjective reads it back
// in the model's own sense.
TEST(LpBuilderTest, LastObjectiveOfAMaximizedWeightedSumIsInTheModelsSense) {
    SearchState s;
    const uint32_t x = s.b.floatDecision(0.0, 4.0);
    const uint32_t y = s.b.floatDecision(0.0, 4.0);
    const uint32_t sum =
        s.b.node(kindDoubleScalarSum, {x, y}, {doubleToWord(2.0), doubleToWord(3.0), doubleToWord(0.0)});
    s.b.objective(sum, 1);
    s.build();
    LpBuilder lp(*s.structure);
    lp.selectAllFloatDecisions();
    ASSERT_TRUE(lp.buildAndLoad(lp.ownSolver(), 0, false));
    EXPECT_EQ(lp.columnCosts()[lp.columnOf(sum)], -1.0);
    FilledSolution filled;
    filled.values.assign(lp.numColumns(), 0.0);
    filled.values[lp.columnOf(x)] = 4.0;
    filled.values[lp.columnOf(y)] = 1.0;
    filled.values[lp.columnOf(sum)] = 11.0;
    PlainMove move(s.dag.get(), &s.seed);
    ASSERT_TRUE(lp.solveAndApply(move));
    EXPECT_DOUBLE_EQ(lp.lastObjective(), 11.0);
    EXPECT_EQ(s.dag->doubleTValue(x), 4.0);
    EXPECT_EQ(s.dag->doubleTValue(y), 1.0);
    s.dag->rollback();
}

// A boolean, an integer and a float decision; the solution values are given
// per column by the test.
struct ApplyTest : ::testing::Test {
    void SetUp() override {
        b = s.b.boolDecision();
        c = s.b.boolDecision();
        i = s.b.intDecision(0, 9);
        f = s.b.floatDecision(-1.0, 4.0);
        s.b.objective(s.b.node(kindDoubleSum, {b, c, i, f}, {doubleToWord(0.0)}));
        s.build();
        s.commitValues({{c, 1}});
        lp = std::make_unique<LpBuilder>(*s.structure);
        lp->selectAllBoolDecisions();
        lp->selectAllIntDecisions();
        lp->selectAllFloatDecisions();
        ASSERT_TRUE(lp->buildAndLoad(lp->ownSolver(), 0, false));
        // The scripted run answers through the LP path's solution.
        lp->ownSolver().SetPrmInt(mipsolver::VnlPrmIntMipSolveAsLP, 1);
        move = std::make_unique<PlainMove>(s.dag.get(), &s.seed);
    }
    // Column values by decision.
    void fill(double vb, double vc, double vi, double vf) {
        filled.values.assign(lp->numColumns(), 0.0);
        filled.values[lp->columnOf(b)] = vb;
        filled.values[lp->columnOf(c)] = vc;
        filled.values[lp->columnOf(i)] = vi;
        filled.values[lp->columnOf(f)] = vf;
    }
    SearchState s;
    FilledSolution filled;
    std::unique_ptr<LpBuilder> lp;
    std::unique_ptr<PlainMove> move;
    uint32_t b = 0, c = 0, i = 0, f = 0;
};

TEST_F(ApplyTest, DecisionsAreRoundedClampedAndBooleansFlipped) {
    struct Case {
        double vb, vc, vi, vf;
        int64_t b, c, i;
        double f;
    };
    const std::vector<Case> cases = {
        {0.9, 0.1, 3.4, 2.5, 1, 0, 3, 2.5},    // both booleans flip, 3.4 rounds to 3
        {0.2, 0.8, 3.6, -7.0, 0, 1, 4, -1.0},  // no flip; -7 clamped to -1
        {0.0, 1.0, 12.0, 9.0, 0, 1, 9, 4.0},   // integer and float clamped
    };
    for (const Case& k : cases) {
        fill(k.vb, k.vc, k.vi, k.vf);
        ASSERT_TRUE(lp->solveAndApply(*move));
        EXPECT_EQ(s.dag->tValue(b), k.b);
        EXPECT_EQ(s.dag->tValue(c), k.c);
        EXPECT_EQ(s.dag->tValue(i), k.i);
        EXPECT_EQ(s.dag->doubleTValue(f), k.f);
        s.dag->rollback();
    }
}

TEST_F(ApplyTest, StatusAndNaNDecideWhetherAnythingIsWritten) {
    fill(1.0, 1.0, 2.0, std::numeric_limits<double>::quiet_NaN());
    filled.status = mipsolver::VnlSolStatPrimInf;
    EXPECT_FALSE(lp->solveAndApply(*move));
    EXPECT_EQ(s.dag->tValue(b), 0);
    filled.status = mipsolver::VnlSolStatOpt;
    // The float decision comes last in node order: the others stay written.
    EXPECT_FALSE(lp->solveAndApply(*move));
    EXPECT_EQ(s.dag->tValue(b), 1);
    EXPECT_EQ(s.dag->tValue(i), 2);
    s.dag->rollback();
}

// Every other decision keeps its value: the attempt is a move exactly when
// the coin flips the boolean.
TEST_F(ApplyTest, AHalfFlipsABooleanAboutHalfTheTime) {
    const double f0 = s.dag->doubleValue(f);
    const int64_t i0 = s.dag->value(i);
    int flips = 0;
    for (int k = 0; k < 400; ++k) {
        fill(0.5, 1.0, static_cast<double>(i0), f0);
        const bool moved = lp->solveAndApply(*move);
        EXPECT_EQ(moved, s.dag->tValue(b) == 1);
        flips += moved;
        s.dag->rollback();
    }
    EXPECT_GT(flips, 150);
    EXPECT_LT(flips, 250);
}

// An answer that changes nothing (floats within the tolerance, the integer
// rounding back to its value, booleans on their side of one half) is no
// move; one float beyond the tolerance is, and it alone is written.
TEST_F(ApplyTest, AnAnswerEqualToTheCurrentValuesIsNoMove) {
    const double f0 = s.dag->doubleValue(f);
    const int64_t i0 = s.dag->value(i);
    fill(0.2, 0.9, static_cast<double>(i0) + 0.3, f0 + 4e-7);
    EXPECT_FALSE(lp->solveAndApply(*move));
    EXPECT_TRUE(s.dag->propagation().changedDecisions().empty());
    s.dag->rollback();
    fill(0.2, 0.9, static_cast<double>(i0) + 0.3, f0 + 0.5);
    EXPECT_TRUE(lp->solveAndApply(*move));
    EXPECT_EQ(s.dag->propagation().changedDecisions().size(), 1u);
    EXPECT_EQ(s.dag->doubleTValue(f), f0 + 0.5);
    s.dag->rollback();
}

TEST_F(ApplyTest, FromMapAndToDagWriteOnlyTheMappedDecisions) {
    fill(1.0, 0.0, 5.0, 1.5);
    ASSERT_TRUE(lp->solveAndApply(*move));
    s.dag->rollback();
    std::map<uint32_t, int32_t> columns = {{i, lp->columnOf(i)}};
    EXPECT_TRUE(lp->applySolutionFromMap(*move, lp->ownSolver().GetHandle(), columns));
    EXPECT_EQ(s.dag->tValue(i), 5);
    EXPECT_EQ(s.dag->tValue(b), 0);
    s.dag->rollback();
    columns = {{b, lp->columnOf(b)}};
    EXPECT_TRUE(lp->applySolutionToDag(lp->ownSolver().GetHandle(), columns));
    EXPECT_EQ(s.dag->tValue(b), 1);
    s.dag->rollback();
}

}  // namespace
}  // namespace tarvek
