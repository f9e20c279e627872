#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/Env.h"
#include "simplex/CandidateScan.h"

namespace mipsolver {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

std::vector<IdxPair<double>> makeList(int32_t b, double value = 1.0) {
    std::vector<IdxPair<double>> items(static_cast<size_t>(b));
    for (int32_t i = 0; i < b; ++i) items[i] = {i, value};
    return items;
}

// The positions a full walk visits, in order (values 0 never stop it).
std::vector<int32_t> visitOrder(CandidateScan& scan, Env& env, std::vector<IdxPair<double>>& items) {
    scan.Start(env, items.data(), static_cast<int32_t>(items.size()));
    std::vector<int32_t> order;
    scan.Walk(std::numeric_limits<int64_t>::max(), CandidateScan::kNoThreshold, -1, 0.02,
              [&](const IdxPair<double>& e, bool) {
                  order.push_back(e.index);
                  return 0.0;
              });
    return order;
}

TEST(CandidateScanTest, BudgetsFollowTheFillOfTheFactor) {
    const struct {
        double g;
        int32_t b;
        int64_t withHeap;
        int64_t withoutHeap;
    } cases[] = {
        {0.5, 100000, -1, 10000},          // sparse factor: heap top; b / 10
        {0.99, 100, -1, 2000},             // at least 2000
        {1.0, 100000, -1, 16666},          // b / 6 from g = 1
        {2.999, 100, -1, 4000},            // at least 4000
        {3.0, 100, 500, 4000},             // at least 500
        {3.0, 100000, 5000, 16666},        // b / 20
        {9.99, 100000, 5000, 16666},       //
        {10.0, 100, 2000, 4000},           // g exactly 10: at least 2000
        {10.0, 100000, 12500, 16666},      // b / 8
        {kNan, 100000, 12500, 16666},      // not a number: as g = 10
        {10.5, 1000, 500, 4000},           // t = 131.25 below the least
        {40.0, 100000, 50000, 50000},      // t = g / 80 * b
        {79.9, 10000, 9987, 9987},         // floor(t)
        {80.0, 10000, 10000, 10000},       // t = b is not above b
        {80.5, 10000, 10001, 10001},       // t above b: the whole list and one
        {1e9, 7, 8, 8},                    //
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CandidateScan::BudgetWithHeap(c.g, c.b), c.withHeap) << c.g << " " << c.b;
        EXPECT_EQ(CandidateScan::BudgetWithoutHeap(c.g, c.b), c.withoutHeap) << c.g << " " << c.b;
    }
}

TEST(CandidateScanTest, TraversalDependsOnTheListLengthAndOneDraw) {
    RootEnv root;
    Env env(&root);
    const struct {
        int32_t b;
        int32_t chunks;
    } cases[] = {{0, 0}, {1, 0}, {9, 0}, {10, 4}, {99, 4}, {100, 10}, {499, 10}, {500, 50}, {999, 50}, {1000, 200}, {1003, 200}, {1500, 200}};
    for (const auto& c : cases) {
        bool seen[2] = {false, false};
        for (int32_t k = 0; k < 12; ++k) {
            const int32_t seed = 1 + 1000 * k;
            env.SetRandomSeed(seed);
            LcgRandom replica = env.GetRandom();
            const bool backward = replica.NextDouble() < 0.5;
            std::vector<IdxPair<double>> items = makeList(c.b);
            CandidateScan scan;
            const std::vector<int32_t> order = visitOrder(scan, env, items);
            ASSERT_EQ(scan.Chunks(), c.chunks) << c.b;
            // Every entry exactly once.
            std::vector<int32_t> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(static_cast<int32_t>(sorted.size()), c.b);
            for (int32_t i = 0; i < c.b; ++i) ASSERT_EQ(sorted[i], i);
            // The draws: one for the direction, two per chunk, one per entry.
            for (int32_t k = 0; k < 2 * c.chunks + c.b; ++k) replica.NextDouble();
            EXPECT_EQ(env.GetRandom().NextDouble(), replica.NextDouble()) << c.b << " seed " << seed;
            if (c.chunks == 0) {
                // List order whatever the draw.
                for (int32_t i = 0; i < c.b; ++i) EXPECT_EQ(order[i], i);
                continue;
            }
            seen[backward] = true;
            // Chunks of floor(b / K) cut from the front (forward) or from
            // the back (backward), the remainder going to the last chunk cut;
            // each chunk is walked in one block in the drawn direction.
            const int32_t size = c.b / c.chunks;
            auto chunkOf = [&](int32_t p) { return std::min((backward ? c.b - 1 - p : p) / size, c.chunks - 1); };
            std::vector<int32_t> blocks(static_cast<size_t>(c.chunks), 0);
            for (size_t k = 0; k < order.size(); ++k) {
                const int32_t chunk = chunkOf(order[k]);
                if (k == 0 || chunk != chunkOf(order[k - 1])) {
                    EXPECT_EQ(blocks[chunk], 0) << c.b << ": chunk " << chunk << " entered twice";
                } else {
                    EXPECT_EQ(order[k], order[k - 1] + (backward ? -1 : 1)) << c.b;
                }
                ++blocks[chunk];
            }
            for (int32_t chunk = 0; chunk < c.chunks; ++chunk)
                EXPECT_EQ(blocks[chunk], chunk < c.chunks - 1 ? size : size + c.b % c.chunks) << c.b;
        }
        if (c.chunks > 0) {
            EXPECT_TRUE(seen[0] && seen[1]) << c.b;
        }
    }
}

TEST(CandidateScanTest, WalkStopsOnBudgetOrThresholdAndSkipsTheLastChoiceInTheCount) {
    RootEnv root;
    Env env(&root);
    const struct {
        const char* name;
        std::vector<double> values;
        int64_t budget;
        double threshold;
        int32_t lastChoice;
        int32_t examined;
        int32_t best;
    } cases[] = {
        {"budget 3 examines 5", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, CandidateScan::kNoThreshold, -1, 5, 4},
        {"the last choice is not counted", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, CandidateScan::kNoThreshold, 1, 6, 5},
        {"budget 0 examines 2", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, CandidateScan::kNoThreshold, -1, 2, 1},
        {"no positive value: no stop", {0, -1, 0, -2, 0, 0, 0, 0, 0}, 0, CandidateScan::kNoThreshold, -1, 9, -1},
        {"the budget waits for a positive value", {0, 0, 0, 0, 3, 1, 1, 1, 1}, 0, CandidateScan::kNoThreshold, -1, 5, 4},
        {"threshold passed", {1, 2, 30, 4, 5, 6, 7, 8, 9}, 100, 20.0, -1, 3, 2},
        {"threshold not passed", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 100, 20.0, -1, 9, 8},
        {"ties keep the earlier", {1, 5, 2, 5, 5, 0, 0, 0, 0}, 100, CandidateScan::kNoThreshold, -1, 9, 1},
        {"the last choice stands in small", {1, 2, 3, 40, 5, 6, 7, 8, 1}, 100, CandidateScan::kNoThreshold, 3, 9, 7},
    };
    for (const auto& c : cases) {
        std::vector<IdxPair<double>> items = makeList(static_cast<int32_t>(c.values.size()));
        for (size_t i = 0; i < items.size(); ++i) items[i].value = c.values[i];
        CandidateScan scan;
        scan.Start(env, items.data(), static_cast<int32_t>(items.size()));
        ASSERT_EQ(scan.Chunks(), 0);
        int32_t examined = 0;
        // Noise 0, so that ties stay ties; the last choice stands in as 1e-6.
        const CandidateScan::Best best =
            scan.Walk(c.budget, c.threshold, c.lastChoice, 0.0, [&](const IdxPair<double>& e, bool last) {
                ++examined;
                EXPECT_EQ(last, e.index == c.lastChoice);
                return last ? 1e-6 : e.value;
            });
        EXPECT_EQ(examined, c.examined) << c.name;
        EXPECT_EQ(best.position, c.best) << c.name;
        EXPECT_EQ(best.value, c.best < 0 ? 0.0 : c.best == c.lastChoice ? 1e-6 : c.values[c.best]) << c.name;
    }
}

TEST(CandidateScanTest, NoiseMultipliesEachValueByAtMostOnePlusItsAmplitude) {
    RootEnv root;
    Env env(&root);
    std::vector<IdxPair<double>> items = makeList(300, 1.0);
    items[123].value = 1.05;  // beats any perturbed 1 under noise 0.02 ...
    CandidateScan scan;
    scan.Start(env, items.data(), 300);
    auto stored = [](const IdxPair<double>& e, bool) { return e.value; };
    CandidateScan::Best best = scan.Walk(1000, CandidateScan::kNoThreshold, -1, 0.02, stored);
    EXPECT_EQ(best.position, 123);
    EXPECT_GE(best.value, 1.05);
    EXPECT_LE(best.value, 1.05 * 1.02);
    // ... but not every perturbed 1 under noise 0.1.
    bool lost = false;
    for (int32_t seed = 1; seed <= 20 && !lost; ++seed) {
        env.SetRandomSeed(seed);
        scan.Start(env, items.data(), 300);
        lost = scan.Walk(1000, CandidateScan::kNoThreshold, -1, 0.1, stored).position != 123;
    }
    EXPECT_TRUE(lost);
}

TEST(CandidateScanTest, ChoiceWithHeapFollowsTheResultRule) {
    RootEnv root;
    Env env(&root);
    constexpr double tolDual = 1e-6;
    auto seScore = [&](const IdxPair<double>& e, bool last) { return last ? tolDual : e.value; };
    CandidateScan scan;

    // Empty heap: -1, stored as the last choice.
    int32_t lastChoice = 5;
    EXPECT_EQ(scan.ChooseWithHeap(env, nullptr, 0, -1, 0.0, 5.0, 0.95, 0.02, lastChoice, seScore), -1);
    EXPECT_EQ(lastChoice, -1);

    // Sparse factor: the heap top, no value looked at, last choice kept and
    // no draw after the traversal's.
    std::vector<IdxPair<double>> items = makeList(50, 1.0);
    lastChoice = 7;
    LcgRandom replica = env.GetRandom();
    const int32_t quick = scan.ChooseWithHeap(env, items.data(), 50, 9, 1.0, 2.9, 0.95, 0.02, lastChoice,
                                              [](const IdxPair<double>&, bool) -> double {
                                                  ADD_FAILURE() << "a value was read";
                                                  return 0.0;
                                              });
    EXPECT_EQ(quick, 9);
    EXPECT_EQ(lastChoice, 7);
    for (int32_t k = 0; k < 1 + 2 * 4; ++k) replica.NextDouble();
    EXPECT_EQ(env.GetRandom().NextDouble(), replica.NextDouble());

    // The walk's best beats the threshold (at most 1.07 times the top score).
    items[31].value = 100.0;
    lastChoice = -1;
    EXPECT_EQ(scan.ChooseWithHeap(env, items.data(), 50, 9, 10.0, 5.0, 0.95, 0.02, lastChoice, seScore), 31);
    EXPECT_EQ(lastChoice, 31);
    // The walk finds nothing above 0.95 of the top score: the heap top,
    // stored as the last choice.
    items[31].value = 1.0;
    EXPECT_EQ(scan.ChooseWithHeap(env, items.data(), 50, 9, 10.0, 5.0, 0.95, 0.02, lastChoice, seScore), 9);
    EXPECT_EQ(lastChoice, 9);

    // The only candidate is the last choice: it stands in at tolDual, below
    // the threshold, and comes back as the heap top.
    std::vector<IdxPair<double>> one = {{4, 3.0}};
    lastChoice = 4;
    EXPECT_EQ(scan.ChooseWithHeap(env, one.data(), 1, 4, 3.0, 50.0, 0.95, 0.02, lastChoice, seScore), 4);
    EXPECT_EQ(lastChoice, 4);
}

TEST(CandidateScanTest, ChoiceWithoutHeapTakesTheWalksBest) {
    RootEnv root;
    Env env(&root);
    constexpr double tolDual = 1e-6;
    auto score = [&](const IdxPair<double>& e, bool last) { return last ? tolDual : e.value; };
    CandidateScan scan;
    int32_t lastChoice = 3;
    EXPECT_EQ(scan.ChooseWithoutHeap(env, nullptr, 0, 5.0, 0.05, lastChoice, score), -1);
    EXPECT_EQ(lastChoice, -1);

    // A lone last choice is still taken: tolDual times the noise is positive.
    std::vector<IdxPair<double>> one = {{6, 8.0}};
    lastChoice = 6;
    EXPECT_EQ(scan.ChooseWithoutHeap(env, one.data(), 1, 5.0, 0.05, lastChoice, score), 6);
    EXPECT_EQ(lastChoice, 6);

    // No positive value: -1, stored.
    std::vector<IdxPair<double>> none = makeList(20, 0.0);
    lastChoice = 30;
    EXPECT_EQ(scan.ChooseWithoutHeap(env, none.data(), 20, 5.0, 0.05, lastChoice, score), -1);
    EXPECT_EQ(lastChoice, -1);

    // The budget covers the list here (at least 2000): the maximum wins
    // whatever the order.
    std::vector<IdxPair<double>> many = makeList(1500, 1.0);
    many[1234].value = 2.0;
    for (int32_t seed = 1; seed <= 5; ++seed) {
        env.SetRandomSeed(seed);
        lastChoice = -1;
        EXPECT_EQ(scan.ChooseWithoutHeap(env, many.data(), 1500, 0.5, 0.05, lastChoice, score), 1234);
        EXPECT_EQ(lastChoice, 1234);
        // Chosen last time, it stands in small: another entry is taken.
        const int32_t next = scan.ChooseWithoutHeap(env, many.data(), 1500, 0.5, 0.05, lastChoice, score);
        EXPECT_NE(next, 1234);
        EXPECT_EQ(lastChoice, next);
    }
}

TEST(CandidateScanTest, OneSeedGivesOneChoice) {
    RootEnv root;
    Env env(&root);
    std::vector<IdxPair<double>> items = makeList(10000);
    for (int32_t i = 0; i < 10000; ++i) items[i].value = 1.0 + std::fmod(i * 0.618, 1.0);
    auto stored = [](const IdxPair<double>& e, bool) { return e.value; };
    CandidateScan scan;
    std::vector<int32_t> first, second;
    for (std::vector<int32_t>* picks : {&first, &second}) {
        env.SetRandomSeed(77);
        int32_t lastChoice = -1;
        for (int32_t k = 0; k < 30; ++k)
            picks->push_back(scan.ChooseWithoutHeap(env, items.data(), 10000, 12.0, 0.05, lastChoice, stored));
    }
    EXPECT_EQ(first, second);
    // The budget (4000) covers part of the list: the picks move around.
    std::sort(first.begin(), first.end());
    EXPECT_GT(std::unique(first.begin(), first.end()) - first.begin(), 1);
}

}  // namespace
}  // namespace mipsolver
