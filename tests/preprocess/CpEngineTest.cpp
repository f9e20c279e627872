#include "preprocess/CpEngine.h"

#include <string>
#include <vector>

#include "BoundRuleFixture.h"
#include "kernel/BInconsistency.h"

namespace tarvek {
namespace {

class CpEngineTest : public BoundRuleFixture {
protected:
    // The core's expressions, computed through the solver.
    std::vector<uint32_t> core() {
        solver.computeInconsistency();
        return solver.inconsistency().causes();
    }
    // The same, with what the computation prints at the verbosity.
    std::string printedCore(int32_t verbosity) {
        solver.param().setVerbosity(verbosity);
        ::testing::internal::CaptureStdout();
        solver.computeInconsistency();
        return ::testing::internal::GetCapturedStdout();
    }
    uint32_t constraint(QzOperator op, uint32_t x, uint32_t y) {
        const uint32_t c = expr(op, {x, y}, kTypeBool);
        model().addConstraint(c);
        return c;
    }
};

TEST_F(CpEngineTest, ABoundChangeSchedulesTheExpressionAndItsActiveUsersOnce) {
    const uint32_t x = intVar(0, 10);
    const uint32_t twice = expr(QZ_OP_SUM, {x, x}, kTypeInt);
    const uint32_t other = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    CpEngine engine(store());
    engine.activate(twice);
    EXPECT_EQ(engine.scheduledCount(), 4u);  // the sum, x and the constants of x's bounds
    EXPECT_EQ(engine.expressionPartition().classOf(twice), CpEngine::kActive);
    EXPECT_EQ(engine.expressionPartition().classOf(other), CpEngine::kInactive);
    engine.propagate();
    EXPECT_EQ(engine.scheduledCount(), 0u);
    engine.onBoundsChanged(x);
    EXPECT_TRUE(engine.isScheduled(x));
    EXPECT_TRUE(engine.isScheduled(twice));
    EXPECT_FALSE(engine.isScheduled(other));  // inactive
    EXPECT_EQ(engine.scheduledCount(), 2u);
}

TEST_F(CpEngineTest, PropagationWithAnEmptiedDomainRunsNoRule) {
    const uint32_t x = intVar(0, 10);
    const uint32_t sum = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    CpEngine engine(store());
    store().listener = &engine;
    store().emptied.push_back(x);
    engine.activate(sum);
    engine.propagate();
    EXPECT_EQ(engine.scheduledCount(), 0u);
    EXPECT_EQ(ints(sum), std::make_pair(kIntMinusInfinity, kIntPlusInfinity));
    EXPECT_EQ(engine.workDone(), 0u);
}

// Propagation runs to a fixpoint: x <= y - 1 and y <= 3 bound x through y.
TEST_F(CpEngineTest, ImposedConstraintsPropagateToAFixpoint) {
    const uint32_t x = intVar(0, 10);
    const uint32_t y = intVar(0, 10);
    const uint32_t before = constraint(QZ_OP_LT, x, y);
    const uint32_t cap = constraint(QZ_OP_LEQ, y, ic(3));
    CpEngine engine(store());
    store().listener = &engine;
    for (uint32_t c : {before, cap}) {
        engine.activate(c);
        engine.impose(c);
    }
    EXPECT_EQ(ints(x), std::make_pair(int64_t{0}, int64_t{2}));
    EXPECT_EQ(ints(y), std::make_pair(int64_t{1}, int64_t{3}));
    EXPECT_TRUE(store().emptied.empty());
}

// x >= 5 and x <= 3 after an unrelated constraint: the two bound
// constraints, x <= 3 first, the order in which they were found.
TEST_F(CpEngineTest, CoreOfTwoBoundConstraints) {
    const uint32_t x = intVar(0, 10);
    constraint(QZ_OP_LEQ, intVar(0, 5), ic(4));
    const uint32_t atLeast = constraint(QZ_OP_GEQ, x, ic(5));
    const uint32_t atMost = constraint(QZ_OP_LEQ, x, ic(3));
    EXPECT_EQ(printedCore(1),
              "Computing inconsistency core...\n"
              "Inconsistency core found with 3 causes.\n"
              "Inconsistency core found with 2 causes.\n"
              "Irreductible inconsistency core found with 2 causes.\n");
    EXPECT_EQ(solver.inconsistency().causes(), (std::vector<uint32_t>{atMost, atLeast}));
    const std::string detailed = printedCore(17);
    EXPECT_NE(detailed.find("\tCurrent irreductible size is 1\n"), std::string::npos) << detailed;
    EXPECT_NE(detailed.find("\tCurrent irreductible size is 2\n"), std::string::npos) << detailed;
    EXPECT_NE(detailed.find(">>> add expression " + model().expressionToString(atMost) + " to the core.\n"),
              std::string::npos)
        << detailed;
    EXPECT_EQ(printedCore(0), "");
    EXPECT_EQ(solver.inconsistency().causes(), (std::vector<uint32_t>{atMost, atLeast}));
}

TEST_F(CpEngineTest, OutcomesOfTheCoreSearch) {
    {
        SCOPED_TRACE("no constraint");
        intVar(0, 3);
        EXPECT_EQ(printedCore(1), "Computing inconsistency core...\nInconsistency could not be proven.\n");
        EXPECT_TRUE(solver.inconsistency().causes().empty());
    }
    {
        SCOPED_TRACE("a constraint that fails alone");
        const uint32_t never = constraint(QZ_OP_LEQ, ic(2), ic(1));
        EXPECT_EQ(printedCore(1),
                  "Computing inconsistency core...\n"
                  "Inconsistency core found with 1 causes.\n"
                  "Irreductible inconsistency core found with 1 causes.\n");
        EXPECT_EQ(solver.inconsistency().causes(), (std::vector<uint32_t>{never}));
    }
}

TEST_F(CpEngineTest, ARequiredNaNIsTheOnlyCause) {
    const uint32_t nan = dc(std::nan(""));
    constraint(QZ_OP_LEQ, nan, floatVar(0, 1));
    EXPECT_EQ(printedCore(1), "Computing inconsistency core...\nInconsistency proven with only one cause.\n");
    EXPECT_EQ(solver.inconsistency().causes(), (std::vector<uint32_t>{nan}));
}

// Without the fixed bits going back with the bounds, the bit y got from
// y >= -1 in the first pass survives its discarding. The product y * 2 * b
// then reads y as fixed to its restored lower bound -5 and concludes b = 0
// from y * 2 * b >= -6 (although y = -3, b = 1 meets it); b + w >= 1 with
// w = 0 then looks contradictory, and the search ends unproven. The real
// core is y >= -1 against y <= -2.
TEST_F(CpEngineTest, FixedBitsGoBackWithTheBounds) {
    const uint32_t y = intVar(-5, -1);
    const uint32_t b = boolVar();
    const uint32_t w = boolVar();
    const uint32_t product = expr(QZ_OP_PROD, {y, ic(2), b}, kTypeInt);
    const uint32_t atLeast = constraint(QZ_OP_GEQ, y, ic(-1));
    constraint(QZ_OP_GEQ, product, ic(-6));
    constraint(QZ_OP_GEQ, expr(QZ_OP_SUM, {b, w}, kTypeInt), ic(1));
    const uint32_t lowAndNoW = expr(QZ_OP_AND, {expr(QZ_OP_LEQ, {y, ic(-2)}, kTypeBool), expr(QZ_OP_NOT, {w}, kTypeBool)},
                                    kTypeBool);
    model().addConstraint(lowAndNoW);
    EXPECT_EQ(core(), (std::vector<uint32_t>{lowAndNoW, atLeast}));
}

// Without the array range cache emptied on restore, the range of at(A, i)
// over A[0..1], cached while y0 and y1 were fixed to 1 by constraints the
// rebuild takes back, survives: {at >= 5, i <= 1} then looks contradictory
// although y0 = 5, i = 0 satisfies it. (Element changes reach an access only
// through its index, since arrays narrow quietly: the true core is not
// proven, and no core is the sound answer.)
TEST_F(CpEngineTest, CachedArrayRangesGoBackWithTheBounds) {
    const uint32_t y0 = intVar(0, 10), y1 = intVar(0, 10), y2 = intVar(0, 10);
    const uint32_t i = intVar(0, 2);
    const uint32_t table = arrayOf({y0, y1, y2}, kTypeInt);
    const uint32_t access = expr(QZ_OP_AT, {table, i}, kTypeInt);
    const uint32_t unrelated = constraint(QZ_OP_LEQ, intVar(0, 3), ic(2));
    const uint32_t c0 = constraint(QZ_OP_EQ, y0, ic(1));
    const uint32_t c1 = constraint(QZ_OP_EQ, y1, ic(1));
    const uint32_t c2 = constraint(QZ_OP_LEQ, i, ic(1));
    const uint32_t c3 = constraint(QZ_OP_GEQ, access, ic(5));
    const std::vector<uint32_t> found = core();
    EXPECT_TRUE(found.empty()) << solver.inconsistency().toString();
    // Whatever was found, no assignment may satisfy it.
    auto holds = [&](uint32_t c, int64_t v0, int64_t v1, int64_t v2, int64_t index) {
        const int64_t values[] = {v0, v1, v2};
        if (c == c0) return v0 == 1;
        if (c == c1) return v1 == 1;
        if (c == c2) return index <= 1;
        if (c == c3) return values[index] >= 5;
        return c == unrelated;
    };
    for (int64_t v0 = 0; v0 <= 10; ++v0)
        for (int64_t v1 = 0; v1 <= 10; ++v1)
            for (int64_t v2 = 0; v2 <= 10; ++v2)
                for (int64_t index = 0; index <= 2; ++index) {
                    bool all = true;
                    for (uint32_t c : found) all = all && holds(c, v0, v1, v2, index);
                    if (!found.empty()) {
                        ASSERT_FALSE(all) << v0 << " " << v1 << " " << v2 << " " << index;
                    }
                }
}

// Bounds that shrink one unit per round: x + 1 <= y and y + 1 <= x over
// [0, 10^12]. The work budget ends the search as unproven.
TEST_F(CpEngineTest, TheWorkBudgetEndsAnEndlessPropagation) {
    const uint32_t x = intVar(0, 1'000'000'000'000);
    const uint32_t y = intVar(0, 1'000'000'000'000);
    constraint(QZ_OP_LEQ, expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt), y);
    constraint(QZ_OP_LEQ, expr(QZ_OP_SUM, {y, ic(1)}, kTypeInt), x);
    solver.param().setVerbosity(1);
    BoundStore bounds(solver);
    CpEngine engine(bounds);
    engine.setWorkBudget(100000);
    ::testing::internal::CaptureStdout();
    engine.computeInconsistencyCore(solver.inconsistency());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Computing inconsistency core...\nInconsistency could not be proven.\n");
    EXPECT_TRUE(engine.budgetSpent());
    EXPECT_EQ(engine.workDone(), 100000u);
    EXPECT_TRUE(solver.inconsistency().causes().empty());
}

}  // namespace
}  // namespace tarvek
