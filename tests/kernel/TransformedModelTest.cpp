/*
 * Checks when a TransformedModel may be built and which objective bounds it derives. The fixture
 * builds small models through a solver; closing the model makes the transformed model available,
 * and its bounds are then compared with those the model reports. Bounds are 64-bit words, so those
 * of double objectives are read and written through bit_cast.
 */
#include "kernel/TransformedModel.h"

#include <gtest/gtest.h>

#include <bit>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/KernelError.h"

namespace tarvek {
namespace {

class TransformedModelTest : public ::testing::Test {
protected:
    TransformedModelTest() { solver.param().setVerbosity(0); }
    BModel& model() { return solver.model(); }
    // The operand order is the meaning: lower bound first, then upper. Must run before the model
    // is closed.
    uint32_t intVar(int64_t lo, int64_t hi) {
        const uint32_t e = model().createExpression(QZ_OP_INT);
        model().addOperand(e, model().intConstant(lo));
        model().addOperand(e, model().intConstant(hi));
        return e;
    }
    uint32_t floatVar(double lo, double hi) {
        const uint32_t e = model().createExpression(QZ_OP_FLOAT);
        model().addOperand(e, model().doubleConstant(lo));
        model().addOperand(e, model().doubleConstant(hi));
        return e;
    }
    BSolver solver;
};

// The model is never closed here, so the constructor itself has to throw; reaching FAIL means that
// it did not.
TEST_F(TransformedModelTest, RefusesAnOpenModel) {
    try {
        TransformedModel transformed(solver);
        FAIL() << "no error";
    } catch (const KernelError& error) {
        EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(error.message(), "The model need to be closed to be transformed");
    }
}

TEST_F(TransformedModelTest, ObjectiveBoundsComeFromTheObjectivesDomains) {
    const uint32_t x = intVar(2, 9);
    const uint32_t f = floatVar(-1.5, 4.0);
    model().addObjective(x, QZ_OBJECTIVE_MINIMIZE);
    model().addObjective(x, QZ_OBJECTIVE_MAXIMIZE);
    model().addObjective(f, QZ_OBJECTIVE_MAXIMIZE);
    model().close();
    const TransformedModel& t = *model().transformedModel();
    // Indices follow the order of the addObjective calls. Minimizing x over [2, 9] cannot go below
    // 2, and maximizing it cannot exceed 9.
    EXPECT_EQ(t.objectiveLowerBounds[0], 2);
    EXPECT_EQ(t.objectiveUpperBounds[1], 9);
    EXPECT_EQ(std::bit_cast<double>(t.objectiveUpperBounds[2]), 4.0);
    EXPECT_EQ(model().objectiveBound(0), 2u);
    EXPECT_EQ(model().objectiveBound(1), 9u);
    EXPECT_EQ(std::bit_cast<double>(model().objectiveBound(2)), 4.0);
    // A bound set by the user that is tighter than the domain wins.
    model().objectiveBoundSlot(0) = 5;
    // Tighter depends on the direction: 5 is above the domain's 2 for the minimized objective,
    // while 3.0 is below its 4.0 for the maximized one.
    model().objectiveBoundSlot(2) = std::bit_cast<uint64_t>(3.0);
    EXPECT_EQ(model().objectiveBound(0), 5u);
    EXPECT_EQ(std::bit_cast<double>(model().objectiveBound(2)), 3.0);
    EXPECT_TRUE(t.emptiedExpressions.empty());
    EXPECT_TRUE(t.eliminatedDecisions.empty());
    // With nothing emptied or eliminated, the search works on the model's own graph.
    EXPECT_EQ(t.searchGraph, &t.graph);
}

}  // namespace
}  // namespace tarvek
