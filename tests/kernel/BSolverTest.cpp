/*
 * Checks how a solver keeps its callbacks and derives its state. The callbacks form one ordered
 * list that starts with three built-in entries, so those added by a caller begin at index 3.
 * Adding appends, and removing closes the gap. The state is read back after the solver's own model
 * is closed and again after it is reopened.
 */
#include <gtest/gtest.h>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"

namespace tarvek {
namespace {

void userCallback(BSolver*, QzCallbackType, void*) {}
void otherCallback(BSolver*, QzCallbackType, void*) {}

TEST(BSolverTest, ANewSolverHasTheThreeDefaultCallbacks) {
    BSolver solver;
    ASSERT_EQ(solver.callbackCount(), 3u);
    EXPECT_EQ(solver.callbackType(0), QZ_CALLBACK_PHASE_STARTED);
    EXPECT_EQ(solver.callbackType(1), QZ_CALLBACK_PHASE_ENDED);
    EXPECT_EQ(solver.callbackType(2), QZ_CALLBACK_DISPLAY);
    EXPECT_EQ(solver.callbackFunction(0), &printPhaseStart);
    EXPECT_EQ(solver.callbackFunction(1), &printProgress);
    EXPECT_EQ(solver.callbackFunction(2), &printProgress);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(solver.callbackUserData(i), nullptr);
    EXPECT_EQ(solver.getState(), QZ_STATE_MODELING);
}

TEST(BSolverTest, DuplicatesAreKeptAndRemovedOneAtATime) {
    BSolver solver;
    int data = 0;
    solver.addCallback(QZ_CALLBACK_TIME_TICKED, &userCallback, &data);
    solver.addCallback(QZ_CALLBACK_DISPLAY, &otherCallback, nullptr);
    solver.addCallback(QZ_CALLBACK_TIME_TICKED, &userCallback, &data);
    EXPECT_EQ(solver.callbackCount(), 6u);
    // A removal has to match type, function and user data together: here the data differs, on the
    // next line the function and the data do. A miss returns false and leaves the list as it was.
    EXPECT_FALSE(solver.removeCallback(QZ_CALLBACK_TIME_TICKED, &userCallback, nullptr));
    EXPECT_FALSE(solver.removeCallback(QZ_CALLBACK_DISPLAY, &userCallback, &data));
    EXPECT_TRUE(solver.removeCallback(QZ_CALLBACK_TIME_TICKED, &userCallback, &data));
    ASSERT_EQ(solver.callbackCount(), 5u);
    // The later entries keep their order.
    EXPECT_EQ(solver.callbackFunction(3), &otherCallback);
    // The first of the two equal entries went, the one at index 3, so the second userCallback now
    // follows otherCallback.
    EXPECT_EQ(solver.callbackFunction(4), &userCallback);
    EXPECT_TRUE(solver.removeCallback(QZ_CALLBACK_TIME_TICKED, &userCallback, &data));
    EXPECT_FALSE(solver.removeCallback(QZ_CALLBACK_TIME_TICKED, &userCallback, &data));
    EXPECT_EQ(solver.callbackCount(), 4u);
}

TEST(BSolverTest, StateFollowsTheClosedFlag) {
    BSolver solver;
    BModel& model = solver.model();
    model.addObjective(model.createExpression(QZ_OP_BOOL), QZ_OBJECTIVE_MAXIMIZE);
    model.close();
    EXPECT_EQ(solver.getState(), QZ_STATE_STOPPED);
    model.open();
    EXPECT_EQ(solver.getState(), QZ_STATE_MODELING);
}

}  // namespace
}  // namespace tarvek
