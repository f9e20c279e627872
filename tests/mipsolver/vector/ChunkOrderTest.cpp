#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/Env.h"
#include "vector/ChunkOrder.h"

namespace mipsolver {
namespace {

// The chunk sizes a setup makes (sorted), the indices visited, and whether
// every chunk was walked contiguously in the order's direction.
template <int K>
struct Walk {
    std::vector<int32_t> sizes;
    std::vector<int32_t> visited;
    bool contiguous = true;
};

template <int K>
Walk<K> walk(Env& env, int32_t n, bool backward) {
    std::vector<IdxPair<double>> items(static_cast<size_t>(n) + 2);
    for (int32_t i = 0; i < n; ++i) items[i + 1] = {i, 0.0};
    ChunkOrder<K> order;
    order.env = &env;
    order.n = n;
    order.base = items.data() + 1;
    order.limit = items.data() + 1 + n;
    backward ? order.Backward() : order.Forward();
    Walk<K> w;
    for (int32_t c = 0; c < order.count; ++c)
        w.sizes.push_back(static_cast<int32_t>(backward ? order.begin[c] - order.end[c] : order.end[c] - order.begin[c]));
    std::sort(w.sizes.begin(), w.sizes.end());
    int32_t previous = -2;
    for (IdxPair<double>* e = order.Next(); e; e = order.Next()) {
        const int32_t i = e->index;
        // Within a chunk the step is +1 (forward) or -1 (backward).
        if (previous != -2 && i != previous + (backward ? -1 : 1)) {
            // A jump starts a new chunk: it must be at one of the chunk starts.
            bool start = false;
            for (int32_t c = 0; c < order.count; ++c) start = start || order.begin[c]->index == i;
            w.contiguous = w.contiguous && start;
        }
        previous = i;
        w.visited.push_back(i);
    }
    return w;
}

TEST(ChunkOrderTest, ChunksCoverEveryEntryOnceInBothDirections) {
    RootEnv root;
    Env env(&root);
    const struct {
        int32_t n;
        std::vector<int32_t> sizes4;
        std::vector<int32_t> sizes10;
    } cases[] = {
        {0, {}, {}},
        {1, {1}, {1}},
        {3, {1, 1, 1}, {1, 1, 1}},
        {10, {2, 2, 2, 4}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {23, {5, 5, 5, 8}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 5}},
    };
    for (const auto& c : cases) {
        for (const bool backward : {false, true}) {
            const Walk<4> w4 = walk<4>(env, c.n, backward);
            const Walk<10> w10 = walk<10>(env, c.n, backward);
            EXPECT_EQ(w4.sizes, c.sizes4) << c.n << (backward ? " backward" : " forward");
            EXPECT_EQ(w10.sizes, c.sizes10) << c.n << (backward ? " backward" : " forward");
            for (const std::vector<int32_t>* visited : {&w4.visited, &w10.visited}) {
                std::vector<int32_t> sorted = *visited;
                std::sort(sorted.begin(), sorted.end());
                ASSERT_EQ(static_cast<int32_t>(sorted.size()), c.n);
                for (int32_t i = 0; i < c.n; ++i) EXPECT_EQ(sorted[i], i);
            }
            EXPECT_TRUE(w4.contiguous && w10.contiguous);
        }
    }
}

TEST(ChunkOrderTest, ASeedFixesTheWalkAndEachSetupDrawsTwicePerChunk) {
    RootEnv root;
    Env a(&root), b(&root);
    EXPECT_EQ(walk<50>(a, 500, false).visited, walk<50>(b, 500, false).visited);
    // 50 chunks: 100 draws; the next draw of both generators agrees.
    walk<4>(b, 3, true);  // 3 chunks of one: 6 draws
    for (int k = 0; k < 6; ++k) a.RandomInt(1000);
    EXPECT_EQ(a.RandomInt(1000000), b.RandomInt(1000000));
}

// The probing order over a list of row indices: at most 50 chunks, the last
// one taking the remainder, each chunk walked front to back, every index once.
TEST(ChunkOrderTest, RandomChunkOrderOverIntLists) {
    RootEnv root;
    Env env(&root);
    const struct {
        int32_t n;
        int32_t chunks;
        int32_t largest;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {49, 49, 1}, {100, 50, 2}, {120, 50, 22}};
    for (const auto& c : cases) {
        std::vector<int32_t> list(static_cast<size_t>(c.n));
        for (int32_t i = 0; i < c.n; ++i) list[i] = 1000 + i;
        RandomChunkOrder order;
        order.env = &env;
        order.n = c.n;
        order.base = list.data();
        order.limit = list.data() + c.n;
        order.Forward();
        EXPECT_EQ(order.count, c.chunks) << c.n;
        int32_t largest = 0;
        for (int32_t k = 0; k < order.count; ++k)
            largest = std::max(largest, static_cast<int32_t>(order.end[k] - order.begin[k]));
        EXPECT_EQ(largest, c.largest) << c.n;
        std::vector<int32_t> seen;
        for (int32_t* e = order.Next(); e; e = order.Next()) seen.push_back(*e);
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, list) << c.n;
    }
}

}  // namespace
}  // namespace mipsolver
