/*
 * Checks the growable storage beneath the basis factor and the hooks of the intrusive list.
 * LStorage appends etas to a packed entry array whose space is reserved beforehand, while
 * ULineStore keeps vectors with spare room in one shared array. The storage tests build on the
 * fixture's environment and pin exact capacities, so a changed growth rule fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "simplex/lu/LStorage.h"
#include "simplex/lu/UMatrix.h"
#include "tools/IntrusiveList.h"

namespace mipsolver {
namespace {

class LuStorageTest : public ::testing::Test {
protected:
    LuStorageTest() : env(&root) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(8, 8, 16);
    }
    // Declared before env, which takes its address: members are destroyed in reverse order, so
    // root outlives env.
    RootEnv root;
    Env env;
};

TEST_F(LuStorageTest, EtaStoreGrowsAndKeepsItsEtas) {
    LStorage l(&env);
    EXPECT_EQ(l.Dimension(), 0);
    EXPECT_EQ(l.EtaCapacity(), 1000);
    EXPECT_EQ(l.EtaStart()[0], 0);
    l.Init(4, 0);
    EXPECT_EQ(l.EtaCapacity(), 1004);
    // The refused append leaves no eta behind: the next one still gets number 0.
    EXPECT_THROW(l.AppendEta(0, 1, true), Exc);
    l.ReserveEntries(5);
    EXPECT_EQ(l.AppendEta(5, 2, true), 0);
    EXPECT_EQ(l.EtaStart()[1], 5);
    // Fill the eta capacity: the next append grows it, earlier etas intact.
    for (int64_t k = 1; k < l.EtaCapacity(); ++k) {
        // The reserve takes a total, not an increment: the end of the last eta plus one new entry.
        l.ReserveEntries(l.EtaStart()[l.EtaCount()] + 1);
        l.AppendEta(1, static_cast<int32_t>(k % 4), true);
    }
    const int64_t full = l.EtaCapacity();
    l.ReserveEntries(l.EtaStart()[l.EtaCount()] + 1);
    l.AppendEta(1, 3, true);
    EXPECT_EQ(l.EtaCapacity(), full + 1000);
    EXPECT_EQ(l.EtaStart()[1], 5);
    EXPECT_EQ(l.EtaPivot()[0], 2);
    EXPECT_EQ(l.EtaPivot()[full], 3);
}

TEST_F(LuStorageTest, EntryReserveGrowsByThirtyPercent) {
    LStorage l(&env);
    l.Init(4, 0);
    l.ReserveEntries(99);
    const int64_t capacity = l.EntryCapacity();
    l.ReserveEntries(capacity);
    EXPECT_EQ(l.EntryCapacity(), capacity);
    // From 99 to a need of 100: 100 + 0.3 x 99, truncated.
    LStorage m(&env);
    m.Init(4, 0);
    ASSERT_EQ(m.EntryCapacity(), 0);
    m.ReserveEntries(99);
    // With no old capacity there is no share to add: 99 + 0.3 x 0 = 99.
    ASSERT_EQ(m.EntryCapacity(), 99);
    m.ReserveEntries(100);
    EXPECT_EQ(m.EntryCapacity(), 129);
}

TEST_F(LuStorageTest, LineStoreRoomAndCompaction) {
    ULineStore s(&env);
    s.Init(3);
    for (int32_t i = 0; i < 3; ++i) {
        s.Start()[i] = s.Used();
        s.AppendToStorageOrder(i);
        s.MakeRoom(i, 2, true);
        for (int32_t e = 0; e < 2; ++e) {
            s.Index()[s.Start()[i] + e] = e;
            // The value names its place: 21 is entry 1 of vector 2, so a misplaced move shows.
            s.Value()[s.Start()[i] + e] = 10.0 * i + e;
        }
        s.Length()[i] = 2;
    }
    // Growing vector 0 moves it to the end; its entries move with it.
    s.MakeRoom(0, 5, true);
    EXPECT_TRUE(s.IsLastInStorageOrder(0));
    EXPECT_EQ(s.Value()[s.Start()[0] + 1], 1.0);
    s.Compact(true);
    int64_t total = 0;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.Room()[i], s.Length()[i]);
        total += s.Length()[i];
        EXPECT_EQ(s.Value()[s.Start()[i] + 1], 10.0 * i + 1);
    }
    // Compaction drops the spare room of vector 0, leaving 2 + 2 + 2 = 6 entries.
    EXPECT_EQ(s.Used(), total);
    int32_t index = 7;
    s.Value()[s.Start()[2]] = -50.0;
    EXPECT_EQ(s.MaxAbsInVector(2, &index), 50.0);
    // The largest entry already stands first; the call overwrites the 7 with -1.
    EXPECT_EQ(index, -1);
}

struct Item : ListHook {};

TEST_F(LuStorageTest, IntrusiveListMisuseIsAnInternalError) {
    IntrusiveList<Item> list;
    Item a, b;
    list.PushBack(a);
    list.PushBack(b);
    try {
        list.PushBack(a);
        ADD_FAILURE() << "linked twice";
    } catch (const Exc& e) {
        EXPECT_EQ(e.code, 33);
    }
    a.Unlink();
    EXPECT_EQ(list.Front(), &b);
    EXPECT_THROW(a.Unlink(), Exc);
    // Unlike Unlink, this accepts an item that is in no list.
    a.UnlinkIfLinked();
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_FALSE(b.IsLinked());
}

}  // namespace
}  // namespace mipsolver
