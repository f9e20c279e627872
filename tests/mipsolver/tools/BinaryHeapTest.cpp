/*
 * Checks a binary heap keyed by integer ids, in which an element and its id's handle point at each
 * other, against hand-worked pop orders and structural rules. The tests share a fixture whose
 * environment supplies the memory, sized before a heap is allocated. Each heap takes one path:
 * construct on the row pool, Allocate, then push, update, remove or pop, and Destroy at the end. A
 * heap is used with either the Min calls or the Max calls throughout, since its constructor takes
 * no direction.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "tools/BinaryHeap.h"

namespace mipsolver {
namespace {

class BinaryHeapTest : public ::testing::Test {
protected:
    BinaryHeapTest() : env(&root) {
        env.SetConsoleOutput(false);
        // Has to run before a heap calls Allocate. The tests rely on ids 0 to 15: expectConsistent
        // scans just these, so an id of 16 or more would escape its handle checks and make the
        // count differ.
        env.GetMemory()->Resize(16, 16, 32);
    }

    // Every present id's handle points at an element whose handle points
    // back; every other handle is null; the heap order holds.
    template <class T, bool Max>
    static void expectConsistent(const BinaryHeap<T>& heap) {
        int32_t present = 0;
        for (int32_t id = 0; id < 16; ++id) {
            if (!heap.Contains(id)) continue;
            ++present;
            const auto* elem = static_cast<const BinaryHeapElem<T>*>(heap.Handles()[id]);
            EXPECT_EQ(elem->handle, &heap.Handles()[id]);
            EXPECT_EQ(heap.PositionOf(id), elem - heap.Items());
        }
        // An element without a handle would raise Count but not present, so equality rules out
        // orphans.
        EXPECT_EQ(present, heap.Count());
        for (int32_t p = 1; p < heap.Count(); ++p) {
            // The children of p sit at 2p+1 and 2p+2, so positions 1 and 2 are compared with 0,
            // and 3 and 4 with 1. Equal keys pass for both directions.
            const T parent = heap.Items()[(p - 1) / 2].key;
            const T child = heap.Items()[p].key;
            EXPECT_FALSE(Max ? child > parent : child < parent) << "position " << p;
        }
    }

    // Declared before env, whose constructor takes its address: members are built in this order
    // and destroyed in reverse.
    RootEnv root;
    Env env;
};

// (id, key) pairs popped until the heap is empty.
template <class T>
std::vector<std::pair<int32_t, T>> drainMin(BinaryHeap<T>& heap) {
    std::vector<std::pair<int32_t, T>> out;
    T key;
    // Emptiness is tested before the pop, because PopMin on an empty heap returns -1, which would
    // be recorded as an id.
    while (!heap.Empty()) {
        const int32_t id = heap.PopMin(&key);
        out.emplace_back(id, key);
    }
    return out;
}

TEST_F(BinaryHeapTest, TiesLeaveInTheOrderOfTheChildRules) {
    // Equal children: the right one is taken, so equal keys do not come out
    // in insertion order.
    const struct {
        int32_t count;
        std::vector<int32_t> order;
    } cases[] = {{4, {0, 2, 1, 3}}, {5, {0, 2, 4, 1, 3}}, {1, {0}}, {2, {0, 1}}};
    for (const auto& c : cases) {
        BinaryHeap<int32_t> heap(env, PoolRows);
        heap.Allocate();
        // With four ids the layout is 0 1 2 3. Popping 0 lifts the right child 2 to the root and
        // puts the last element 3 in the gap, giving 2 1 3; popping 2 leaves 1 3. Hence the order
        // 0, 2, 1, 3.
        for (int32_t id = 0; id < c.count; ++id) heap.PushMin(id, 7);
        std::vector<int32_t> ids;
        for (const auto& [id, key] : drainMin(heap)) {
            ids.push_back(id);
            EXPECT_EQ(key, 7);
        }
        EXPECT_EQ(ids, c.order) << c.count << " equal keys";
        // 99 is neither the pushed key nor 0, so the check below shows that a pop from an empty
        // heap overwrites the key.
        int32_t key = 99;
        EXPECT_EQ(heap.PopMin(&key), -1);
        EXPECT_EQ(key, 0);
        heap.Destroy();
    }
}

TEST_F(BinaryHeapTest, MaxHeapPopsLargestFirstWithTiesByTheChildRules) {
    BinaryHeap<double> heap(env, PoolRows);
    heap.Allocate();
    const double keys[] = {3, 1, 4, 1, 5, 9, 2, 6};
    for (int32_t id = 0; id < 8; ++id) heap.PushMax(id, keys[id]);
    expectConsistent<double, true>(heap);
    // Ids 3 and 1 share key 1, and the one pushed later leaves first.
    const std::vector<std::pair<int32_t, double>> expected = {{5, 9}, {7, 6}, {4, 5}, {2, 4},
                                                              {0, 3}, {6, 2}, {3, 1}, {1, 1}};
    for (const auto& [id, key] : expected) {
        double got = 0.0;
        EXPECT_EQ(heap.PopMax(&got), id);
        EXPECT_EQ(got, key);
        expectConsistent<double, true>(heap);
    }
    heap.Destroy();
}

TEST_F(BinaryHeapTest, RemoveKeepsEveryOtherIdOnce) {
    // Removing an id whose key equals the root's: the root keeps its id.
    {
        BinaryHeap<int32_t> heap(env, PoolRows);
        heap.Allocate();
        for (int32_t id = 0; id < 4; ++id) heap.PushMin(id, 2);
        heap.RemoveMin(2);
        EXPECT_FALSE(heap.Contains(2));
        EXPECT_EQ(heap.Count(), 3);
        expectConsistent<int32_t, false>(heap);
        std::vector<int32_t> ids;
        for (const auto& [id, key] : drainMin(heap)) ids.push_back(id);
        EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 3}));
        heap.Destroy();
    }
    // The root, an absent id, the only element.
    BinaryHeap<double> heap(env, PoolRows);
    heap.Allocate();
    const double keys[] = {5.0, 1.0, 3.0, 1.0, 8.0};
    for (int32_t id = 0; id < 5; ++id) heap.PushMin(id, keys[id]);
    // Ids 1 and 3 tie for the smallest key, so the root is asked for rather than assumed.
    // Whichever goes, id 4 with key 8 is the last to leave.
    const int32_t root = heap.TopId();
    heap.RemoveMin(root);
    EXPECT_FALSE(heap.Contains(root));
    heap.RemoveMin(9);
    EXPECT_EQ(heap.Count(), 4);
    expectConsistent<double, false>(heap);
    std::vector<int32_t> ids;
    for (const auto& [id, key] : drainMin(heap)) ids.push_back(id);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.back(), 4);
    heap.PushMin(3, 1.0);
    heap.RemoveMin(3);
    EXPECT_TRUE(heap.Empty());
    heap.RemoveMin(3);
    EXPECT_TRUE(heap.Empty());
    heap.Destroy();
}

TEST_F(BinaryHeapTest, PushOfAPresentIdUpdatesAndUpdateOfAnAbsentIdInserts) {
    BinaryHeap<int32_t> heap(env, PoolRows);
    heap.Allocate();
    heap.UpdateMin(4, 10);
    EXPECT_EQ(heap.Count(), 1);
    heap.PushMin(6, 12);
    // Raising the key of 4 from 10 to 20 must sink it below 6, whose key is 12, without adding a
    // second element.
    heap.PushMin(4, 20);
    EXPECT_EQ(heap.Count(), 2);
    EXPECT_EQ(heap.KeyOf(4), 20);
    EXPECT_EQ(heap.TopId(), 6);
    // A key equal to the parent's does not move the element up.
    heap.PushMin(1, 30);
    const int32_t before = heap.PositionOf(4);
    heap.UpdateMin(4, 12);
    EXPECT_EQ(heap.PositionOf(4), before);
    EXPECT_EQ(heap.TopId(), 6);
    expectConsistent<int32_t, false>(heap);
    heap.Destroy();
}

TEST_F(BinaryHeapTest, PointerKeysReadTheirObjectsValues) {
    int64_t values[] = {40, -3, 17};
    BinaryHeap<void*> heap(env, PoolRows);
    heap.Allocate();
    // The order follows the pointed-to numbers: 40 puts id 0 on top, whereas by address id 2 would
    // win.
    for (int32_t id = 0; id < 3; ++id) heap.PushMax(id, &values[id]);
    EXPECT_EQ(heap.TopId(), 0);
    values[1] = 100;
    // Writing 100 into the object does not move the element by itself; the update call with the
    // same pointer makes the heap compare again.
    heap.UpdateMax(1, &values[1]);
    EXPECT_EQ(heap.TopId(), 1);
    heap.Destroy();
}

TEST_F(BinaryHeapTest, RenumberMovesIdsAndKeepsPositions) {
    BinaryHeap<double> heap(env, PoolRows);
    heap.Allocate();
    const double keys[] = {4.0, 2.0, 9.0, 1.0};
    for (int32_t id = 0; id < 4; ++id) heap.PushMin(id, keys[id]);
    int32_t identity[16];
    for (int32_t k = 0; k < 16; ++k) identity[k] = k;
    std::vector<int32_t> positions;
    for (int32_t id = 0; id < 4; ++id) positions.push_back(heap.PositionOf(id));
    heap.Renumber(identity);
    for (int32_t id = 0; id < 4; ++id) EXPECT_EQ(heap.PositionOf(id), positions[id]);

    // Entries 4 to 15 stay 0, which is also the new id of 3, so entries of absent ids must not
    // disturb that handle. The ids overlap too: 1 becomes 2 while the old 2 becomes 11.
    int32_t map[16] = {};
    map[0] = 7;
    map[1] = 2;
    map[2] = 11;
    map[3] = 0;
    heap.Renumber(map);
    for (int32_t id = 0; id < 4; ++id) {
        ASSERT_TRUE(heap.Contains(map[id]));
        EXPECT_EQ(heap.KeyOf(map[id]), keys[id]);
        EXPECT_EQ(heap.PositionOf(map[id]), positions[id]);
    }
    EXPECT_FALSE(heap.Contains(1));
    EXPECT_FALSE(heap.Contains(3));
    expectConsistent<double, false>(heap);
    heap.Destroy();
}

TEST_F(BinaryHeapTest, DestroyLeavesThePoolBlocksEmptyForTheNextHeap) {
    {
        BinaryHeap<int32_t> heap(env, PoolRows);
        heap.Allocate();
        // Falling keys send each new element to the root, so the handles have been rewritten many
        // times before Destroy.
        for (int32_t id = 0; id < 10; ++id) heap.PushMin(id, 10 - id);
        heap.Destroy();
        EXPECT_EQ(heap.Count(), 0);
        EXPECT_EQ(heap.Items(), nullptr);
    }
    // Drawn from the same pool as the destroyed heap: a handle left behind there would show up as
    // a present id.
    BinaryHeap<int32_t> next(env, PoolRows);
    next.Allocate();
    for (int32_t id = 0; id < 16; ++id) EXPECT_FALSE(next.Contains(id));
    next.Destroy();
}

}  // namespace
}  // namespace mipsolver
