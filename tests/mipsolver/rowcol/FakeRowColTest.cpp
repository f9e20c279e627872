/*
 * Exercises FakeRowCol views, which hand out a RowColData store's own arrays until one is made
 * private. A private array hides the store's values, and the view then keeps its own element array
 * that merges private and store values. The tests check what a store change, a view change, a
 * source switch or a drop does to each side, and which bounds are printed for a key. Each test
 * calls Release on its view before leaving scope.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/BoundKey.h"
#include "model/Env.h"
#include "memmanager/MemPools.h"
#include "rowcol/FakeRowCol.h"
#include "rowcol/RowColData.h"

namespace mipsolver {
namespace {

// Two stores of three ranged entries: costs are 1, 2, 3 in store and 10, 11, 12 in other, so a
// cost tells which store it came from.
class FakeRowColTest : public ::testing::Test {
protected:
    FakeRowColTest() : env(&root), store(&env), other(&env) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(4, 4, 8);
        for (RowColData* s : {&store, &other}) {
            s->Append(3);
            for (int32_t i = 0; i < 3; ++i) {
                s->SetCost(i, (s == &store ? 1.0 : 10.0) + i);
                s->SetUpperBound(i, 5.0);
                s->SetBoundKey(i, VnlBndRa);
            }
        }
    }

    // Declaration order matters: env takes root's address and both stores take env's, so the
    // stores are built last and destroyed first.
    RootEnv root;
    Env env;
    RowColData store;
    RowColData other;
};

TEST_F(FakeRowColTest, PrivateCostsAreACopyThatNoLongerFollowsTheStore) {
    FakeRowCol view(&store, PoolColumns);
    EXPECT_EQ(view.GetCosts(), store.GetCosts());
    EXPECT_EQ(view.GetElems(), store.GetElems());
    // Null takes the store's current costs as starting values.
    view.MakePrivateCosts(nullptr);
    EXPECT_TRUE(view.HasPrivateCosts());
    EXPECT_NE(view.GetCosts(), store.GetCosts());
    store.SetCost(0, 99.0);
    EXPECT_EQ(view.GetCosts()[0], 1.0);
    view.SetCost(1, -4.0);
    EXPECT_EQ(view.GetCosts()[1], -4.0);
    EXPECT_EQ(view.GetElems()[1].cost, -4.0);
    EXPECT_EQ(store.GetCosts()[1], 2.0);
    // Another store: costs stay private, bounds come from the new store.
    other.SetUpperBound(2, 7.0);
    view.SetSource(&other);
    EXPECT_EQ(view.GetCosts()[1], -4.0);
    EXPECT_EQ(view.GetUpperBounds()[2], 7.0);
    view.Release();
}

TEST_F(FakeRowColTest, DroppingArraysRestoresTheElementsAndFreesThemLast) {
    FakeRowCol view(&store, PoolRows);
    const double shifted[] = {-1.0, -2.0, -3.0};
    view.MakePrivateCosts(shifted);
    view.MakePrivateLowerBounds(shifted);
    EXPECT_EQ(view.GetElems()[2].cost, -3.0);
    EXPECT_EQ(view.GetElems()[2].lower, -3.0);
    view.DropPrivateCosts();
    EXPECT_FALSE(view.HasPrivateCosts());
    // The lower bounds are still private, so the view keeps its own elements, with cost 3.0 read
    // back from the store.
    EXPECT_NE(view.GetElems(), store.GetElems());
    EXPECT_EQ(view.GetElems()[2].cost, 3.0);
    EXPECT_EQ(view.GetElems()[2].lower, -3.0);
    // Writing through an array leaves the elements behind until synced.
    view.EditLowerBounds()[0] = -8.0;
    EXPECT_EQ(view.GetElems()[0].lower, -1.0);
    view.SyncElems();
    EXPECT_EQ(view.GetElems()[0].lower, -8.0);
    view.DropAllPrivate();
    EXPECT_EQ(view.GetElems(), store.GetElems());
    EXPECT_EQ(view.GetLowerBounds(), store.GetLowerBounds());
    view.Release();
}

TEST_F(FakeRowColTest, PrintWritesTheBoundsItsKeyHas) {
    std::string log;
    env.SetLogLevel(4);
    env.SetUtf8LogCallback([](int32_t, const char* text, void* data) { *static_cast<std::string*>(data) += text; },
                           &log);
    FakeRowCol view(&store, PoolRows);
    const uint8_t keys[] = {VnlBndFr, VnlBndUp, VnlBndRa};
    view.MakePrivateBoundKeys(keys);
    // Entry 0 is free, so neither bound may appear; entry 2 is ranged and prints both.
    view.Print(1, 0);
    EXPECT_NE(log.find(" Bound number   :             0"), std::string::npos) << log;
    EXPECT_NE(log.find("VnlBndFr"), std::string::npos);
    EXPECT_NE(log.find(" --C            : "), std::string::npos);
    EXPECT_EQ(log.find(" --Lo"), std::string::npos);
    EXPECT_EQ(log.find(" --Up"), std::string::npos);
    log.clear();
    view.Print(1, 2);
    EXPECT_NE(log.find(" --Lo"), std::string::npos);
    EXPECT_NE(log.find(" --Up"), std::string::npos);
    view.Release();
}

}  // namespace
}  // namespace mipsolver
