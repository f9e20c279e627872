#include "preprocess/BoundSweeps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "BoundRuleFixture.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {
namespace {

using BoundSweepsTest = BoundRuleFixture;

// The branches of an if and the array of an access are not required by
// them: only what is strictly evaluated is.
TEST_F(BoundSweepsTest, RequiredMarkingFollowsStrictEvaluation) {
    const uint32_t c = boolVar();
    const uint32_t x = expr(QZ_OP_SUM, {intVar(0, 3), ic(1)}, kTypeInt);
    const uint32_t y = expr(QZ_OP_SUM, {intVar(0, 3), ic(2)}, kTypeInt);
    const uint32_t choice = expr(QZ_OP_IIF, {c, x, y}, kTypeInt);
    const uint32_t guard = expr(QZ_OP_GEQ, {choice, ic(1)}, kTypeBool);
    const uint32_t flags = arrayOf({boolVar(), boolVar()}, kTypeBool);
    const uint32_t i = expr(QZ_OP_SUM, {intVar(0, 1), ic(0)}, kTypeInt);
    const uint32_t pick = expr(QZ_OP_AT, {flags, i}, kTypeBool);
    const uint32_t loose = expr(QZ_OP_SUM, {intVar(0, 3), ic(5)}, kTypeInt);
    model().addConstraint(guard);
    model().addConstraint(pick);
    RequiredMarker(store()).markFromConstraints();
    for (uint32_t e : {guard, choice, c, pick, i}) EXPECT_FALSE(store().active(e)) << model().expressionToString(e);
    for (uint32_t e : {x, y, flags, loose}) EXPECT_TRUE(store().active(e)) << model().expressionToString(e);
    EXPECT_TRUE(store().emptied.empty());
}

// A required constant that is a NaN can never be defined.
TEST_F(BoundSweepsTest, ARequiredUndefinedExpressionIsEmptied) {
    const uint32_t nan = dc(std::nan(""));
    model().addConstraint(expr(QZ_OP_LEQ, {nan, floatVar(0, 1)}, kTypeBool));
    RequiredMarker(store()).markFromConstraints();
    EXPECT_EQ(store().emptied, (std::vector<uint32_t>{nan}));
}

// Once the forward sweep has cleared the active bits of what cannot be
// undefined, an objective gets its constraint-reached bit although no
// constraint names it; one that may be undefined does not.
TEST_F(BoundSweepsTest, ObjectivesReachedByConstraintsOrDefinedEverywhere) {
    const uint32_t total = expr(QZ_OP_SUM, {boolVar(), boolVar()}, kTypeInt);
    const uint32_t root = expr(QZ_OP_SQRT, {floatVar(-1, 1)}, kTypeDouble);
    const uint32_t x = intVar(0, 9);
    model().addConstraint(expr(QZ_OP_LEQ, {x, ic(4)}, kTypeBool));
    model().addObjective(total, 1);
    model().addObjective(root, 1);
    model().addObjective(x, 1);
    std::vector<uint32_t> roots;
    for (uint32_t e = 0; e < model().expressionCount(); ++e) roots.push_back(e);
    RequiredMarker(store()).markFromConstraints();
    ForwardSweep(store(), true).run(roots);
    RequiredMarker(store()).markFromObjectives();
    EXPECT_TRUE(store().constraintReachedObjectives.test(0));
    EXPECT_FALSE(store().constraintReachedObjectives.test(1));
    EXPECT_TRUE(store().constraintReachedObjectives.test(2));
    EXPECT_FALSE(store().active(root));  // required now
}

TEST_F(BoundSweepsTest, ForwardSweepComputesOperandsFirstAndMarksFixed) {
    const uint32_t x = intVar(2, 2);
    const uint32_t sum = expr(QZ_OP_SUM, {x, ic(3)}, kTypeInt);
    const uint32_t twice = expr(QZ_OP_PROD, {sum, ic(2)}, kTypeInt);
    const uint32_t local = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    model().record(local).flags |= BModel::kFlagInFunction;
    const uint32_t top = expr(QZ_OP_SUM, {local, twice}, kTypeInt);
    RequiredMarker(store()).markFromConstraints();  // everything may be undefined
    ForwardSweep(store(), true).run({top});
    EXPECT_EQ(ints(twice), std::make_pair(int64_t{10}, int64_t{10}));
    EXPECT_TRUE(store().fixed(twice));
    EXPECT_FALSE(store().active(twice));
    // The local expression is passed over, so its user stays open.
    EXPECT_EQ(ints(local), std::make_pair(kIntMinusInfinity, kIntPlusInfinity));
    EXPECT_TRUE(store().active(local));
    EXPECT_TRUE(store().active(top));
    EXPECT_EQ(ints(top), std::make_pair(kIntMinusInfinity, kIntPlusInfinity));
}

// The constraint requires the root to be defined, but the search also
// visits u = -1, where the root is not: it must not become the constant 0,
// nor the comparison the constant true, which would drop the requirement.
TEST_F(BoundSweepsTest, ARequiredExpressionThatMayBeUndefinedIsNotFixed) {
    const uint32_t u = intVar(-1, 0);
    const uint32_t root = expr(QZ_OP_SQRT, {u}, kTypeDouble);
    const uint32_t positive = expr(QZ_OP_GEQ, {root, ic(0)}, kTypeBool);
    const uint32_t either = expr(QZ_OP_OR, {positive, boolVar()}, kTypeBool);
    const uint32_t defined = expr(QZ_OP_SQRT, {intVar(4, 4)}, kTypeDouble);
    model().addConstraint(either);
    model().addConstraint(expr(QZ_OP_GEQ, {defined, ic(0)}, kTypeBool));
    RequiredMarker(store()).markFromConstraints();
    ForwardSweep(store(), true).run(model().constraints());
    EXPECT_EQ(doubles(root), std::make_pair(0.0, 0.0));
    EXPECT_FALSE(store().active(root));
    EXPECT_FALSE(store().fixed(root));
    EXPECT_FALSE(store().fixed(positive));
    EXPECT_FALSE(store().fixed(either));
    EXPECT_TRUE(store().fixed(defined));  // defined at every point
}

// A required piecewise narrows its argument to its breakpoints, which holds
// only where the constraint does: what is computed from the narrowed
// argument is no constant either.
TEST_F(BoundSweepsTest, BoundsNarrowedForARequirementFixNothing) {
    const uint32_t argument = expr(QZ_OP_SUM, {floatVar(-5, 20), dc(0)}, kTypeDouble);
    const uint32_t xs = arrayOf({ic(0), ic(4), ic(10)}, kTypeInt);
    const uint32_t ys = arrayOf({ic(0), ic(1), ic(0)}, kTypeInt);
    const uint32_t curve = expr(QZ_OP_PIECEWISE, {xs, ys, argument}, kTypeDouble);
    const uint32_t atLeastTen = expr(QZ_OP_MAX, {argument, dc(10)}, kTypeDouble);
    const uint32_t constraint = expr(QZ_OP_LEQ, {curve, dc(1)}, kTypeBool);
    model().addConstraint(constraint);
    RequiredMarker(store()).markFromConstraints();
    ForwardSweep(store(), true).run({atLeastTen, constraint});  // the constraint first
    EXPECT_EQ(doubles(argument), std::make_pair(0.0, 10.0));
    EXPECT_EQ(doubles(atLeastTen), std::make_pair(10.0, 10.0));
    EXPECT_FALSE(store().fixed(atLeastTen));
}

// A chain far deeper than the call stack could follow.
TEST_F(BoundSweepsTest, SweepsOfADeepChain) {
    uint32_t e = boolVar();
    for (int i = 0; i < 200000; ++i) e = expr(QZ_OP_NOT, {e}, kTypeBool);
    model().addConstraint(e);
    std::vector<uint32_t> roots{e};
    RequiredMarker(store()).markFromConstraints();
    ForwardSweep(store(), true).run(roots);
    BackwardSweep sweep(store());
    sweep.seedConstraints();
    sweep.run();
    EXPECT_EQ(ints(0), std::make_pair(int64_t{1}, int64_t{1}));  // an even number of negations
    EXPECT_TRUE(store().fixed(0));
}

TEST_F(BoundSweepsTest, BackwardSweepFromConstraintsAndObjectives) {
    const uint32_t x = intVar(0, 10);
    const uint32_t y = intVar(0, 3);
    const uint32_t sum = expr(QZ_OP_SUM, {x, y}, kTypeInt);
    model().addConstraint(expr(QZ_OP_EQ, {sum, ic(5)}, kTypeBool));
    RequiredMarker(store()).markFromConstraints();
    BackwardSweep sweep(store());
    sweep.seedConstraints();
    sweep.run();
    EXPECT_EQ(ints(x), std::make_pair(int64_t{2}, int64_t{5}));
    EXPECT_EQ(ints(y), std::make_pair(int64_t{0}, int64_t{3}));
    EXPECT_TRUE(store().emptied.empty());
}

TEST_F(BoundSweepsTest, AConstraintThatIsTheConstantZeroIsEmptiedWhenSeeded) {
    const uint32_t zero = ic(0);
    model().addConstraint(zero);
    BackwardSweep(store()).seedConstraints();
    EXPECT_EQ(store().emptied, (std::vector<uint32_t>{zero}));
}

// A local expression's rule is not applied, but its operands are reached.
TEST_F(BoundSweepsTest, BackwardSweepQueuesTheOperandsOfALocalExpression) {
    const uint32_t x = intVar(3, 3);
    const uint32_t local = expr(QZ_OP_LEQ, {x, ic(2)}, kTypeBool);
    model().record(local).flags |= BModel::kFlagInFunction;
    model().addObjective(local, 1);
    setInts(local, 1, 1);
    require(local);
    BackwardSweep sweep(store());
    sweep.seedObjectives();
    sweep.run();
    EXPECT_TRUE(store().emptied.empty());  // x <= 2 was not imposed
    EXPECT_TRUE(store().fixed(x));         // x was visited
}

// The three bound passes at close, and the model they leave without them.
TEST_F(BoundSweepsTest, BoundPassesAtClose) {
    const uint32_t x = intVar(0, 10);
    const uint32_t bound = expr(QZ_OP_LEQ, {x, ic(4)}, kTypeBool);
    const uint32_t total = expr(QZ_OP_SUM, {x, boolVar()}, kTypeInt);
    model().addConstraint(bound);
    model().addObjective(total, 1);
    close();
    const TransformedModel& kernel = *model().transformedModel();
    EXPECT_EQ(kernel.objectiveUpperBounds[0], 5);
    EXPECT_EQ(graph().constraints.size(), 0u);  // the comparison became x's bounds
    EXPECT_EQ(graph().upperBound[nodeOf(x)], 4);
    model().open();
    retype();
    solver.param().setBoolAdvancedParam("inferNaNsEnabled", false);
    solver.param().setBoolAdvancedParam("computeBoundsEnabled", false);
    solver.param().setBoolAdvancedParam("inferBoundsEnabled", false);
    close();
    EXPECT_EQ(model().transformedModel()->objectiveUpperBounds[0], kIntPlusInfinity);
    EXPECT_EQ(graph().constraints.size(), 1u);
    EXPECT_EQ(graph().upperBound[nodeOf(x)], 10);
}


// The second forward sweep of the close follows the order the first one
// recorded instead of walking again. On random models with shared operands,
// expressions that may be undefined, a local expression and constraints
// that narrow their operands in between, the replay must leave every bound
// and flag as a fresh walk does, and the fresh walk must list the same order.
TEST_F(BoundSweepsTest, AReplayedSweepEqualsAFreshWalk) {
    int narrowingSeeds = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        BSolver fresh;
        fresh.param().setVerbosity(0);
        BModel& m = fresh.model();
        uint32_t state = seed * 2654435761u;
        auto draw = [&](uint32_t n) {
            state = state * 1664525u + 1013904223u;
            return static_cast<uint32_t>((static_cast<uint64_t>(state >> 8) * n) >> 24);
        };
        // Integer-valued and double-valued expressions, each created after
        // its operands.
        std::vector<uint32_t> ints;
        std::vector<uint32_t> doubles;
        auto make = [&](QzOperator op, std::initializer_list<uint32_t> operands, uint8_t type) {
            const uint32_t e = m.createExpression(op);
            for (uint32_t o : operands) m.addOperand(e, o);
            m.record(e).type = type;
            m.record(e).elementType = type;
            return e;
        };
        for (int k = 0; k < 12; ++k) {
            const int64_t lo = static_cast<int64_t>(draw(7)) - 3;
            ints.push_back(make(QZ_OP_INT, {m.intConstant(lo), m.intConstant(lo + draw(6))}, kTypeInt));
        }
        for (int k = 0; k < 4; ++k) doubles.push_back(make(QZ_OP_FLOAT, {m.doubleConstant(-2.5), m.doubleConstant(4.0)}, kTypeDouble));
        for (int k = 0; k < 60; ++k) {
            const uint32_t a = ints[draw(static_cast<uint32_t>(ints.size()))];
            const uint32_t b = ints[draw(static_cast<uint32_t>(ints.size()))];
            const uint32_t d = doubles[draw(static_cast<uint32_t>(doubles.size()))];
            switch (draw(9)) {
                case 0: ints.push_back(make(QZ_OP_SUM, {a, b}, kTypeInt)); break;
                case 1: ints.push_back(make(QZ_OP_PROD, {a, b}, kTypeInt)); break;
                case 2: ints.push_back(make(QZ_OP_MAX, {a, b, ints[draw(static_cast<uint32_t>(ints.size()))]}, kTypeInt)); break;
                case 3: ints.push_back(make(QZ_OP_SUB, {a, b}, kTypeInt)); break;
                case 4: ints.push_back(make(QZ_OP_IIF, {make(QZ_OP_LEQ, {a, b}, kTypeBool), b, a}, kTypeInt)); break;
                case 5: doubles.push_back(make(QZ_OP_DIV, {a, b}, kTypeDouble)); break;  // undefined at b = 0
                case 6: doubles.push_back(make(QZ_OP_SQRT, {d}, kTypeDouble)); break;     // undefined below 0
                case 7: doubles.push_back(make(QZ_OP_SUM, {d, doubles[draw(static_cast<uint32_t>(doubles.size()))]}, kTypeDouble)); break;
                default: m.addConstraint(make(draw(2) == 0 ? QZ_OP_LEQ : QZ_OP_GEQ, {a, m.intConstant(draw(5))}, kTypeBool)); break;
            }
        }
        const uint32_t local = make(QZ_OP_SUM, {ints.back(), ints[0]}, kTypeInt);
        m.record(local).flags |= BModel::kFlagInFunction;
        ints.push_back(make(QZ_OP_SUM, {local, ints[1]}, kTypeInt));
        m.addConstraint(make(QZ_OP_GEQ, {doubles.back(), m.doubleConstant(0.5)}, kTypeBool));
        m.addConstraint(make(QZ_OP_LEQ, {ints.back(), m.intConstant(4)}, kTypeBool));
        // The roots as the close takes them: what nothing uses.
        std::vector<uint32_t> users(m.expressionCount(), 0);
        for (uint32_t e = 0; e < m.expressionCount(); ++e)
            if (m.record(e).op != QZ_OP_CONST)
                for (uint32_t k = 0; k < m.operandCount(e); ++k) ++users[m.operand(e, k)];
        std::vector<uint32_t> roots;
        for (uint32_t e = 0; e < m.expressionCount(); ++e)
            if (users[e] == 0) roots.push_back(e);

        BoundStore replayed(fresh);
        BoundStore walked(fresh);
        std::vector<uint32_t> order;
        std::vector<uint32_t> walkOrder;
        for (BoundStore* s : {&replayed, &walked}) {
            RequiredMarker(*s).markFromConstraints();
            ForwardSweep(*s, true).run(roots, s == &replayed ? &order : &walkOrder);
            BackwardSweep backward(*s);
            backward.seedConstraints();
            backward.run();
        }
        ASSERT_EQ(order, walkOrder) << "seed " << seed;
        const std::vector<int64_t> before = replayed.lowerBounds;
        const std::vector<int64_t> beforeUpper = replayed.upperBounds;
        ForwardSweep(replayed, false).replay(order);
        narrowingSeeds += replayed.lowerBounds != before || replayed.upperBounds != beforeUpper;
        ForwardSweep(walked, false).run(roots, &walkOrder);
        EXPECT_EQ(order, walkOrder) << "seed " << seed;
        EXPECT_EQ(replayed.lowerBounds, walked.lowerBounds) << "seed " << seed;
        EXPECT_EQ(replayed.upperBounds, walked.upperBounds) << "seed " << seed;
        EXPECT_EQ(replayed.emptied, walked.emptied) << "seed " << seed;
        for (uint32_t e = 0; e < m.expressionCount(); ++e) {
            EXPECT_EQ(replayed.fixed(e), walked.fixed(e)) << "seed " << seed << " " << m.expressionToString(e);
            EXPECT_EQ(replayed.active(e), walked.active(e)) << "seed " << seed << " " << m.expressionToString(e);
        }
        EXPECT_EQ(std::find(order.begin(), order.end(), local), order.end()) << "seed " << seed;
    }
    // The second sweep narrowed something on most models: the cases compare work done.
    EXPECT_GE(narrowingSeeds, 10);
}
}  // namespace
}  // namespace tarvek
