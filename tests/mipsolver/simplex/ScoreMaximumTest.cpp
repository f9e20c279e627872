#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "numeric/LcgRandom.h"
#include "simplex/ScoreMaximum.h"

namespace mipsolver {
namespace {

constexpr double kAbsent = -std::numeric_limits<double>::infinity();

struct MaxWorld {
    explicit MaxWorld(int32_t m) : env(&root), top(env, PoolRows) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(m, 1, m + 1);
        top.Allocate(m);
    }
    RootEnv root;
    Env env;
    ScoreMaximum top;
};

// The rule by plain passes: a score strictly above the maximum takes its
// place; the maximum stays on top while its own changes keep it there; once
// it falls or leaves, the largest score is sought afresh, the fallen one
// keeping the place if it still ties it, else the lowest position.
struct PlainMaximum {
    explicit PlainMaximum(int32_t m) : scores(m, kAbsent) {}
    void set(int32_t i, double s) {
        scores[i] = s;
        if (!valid) return;
        if (i == top) {
            if (s >= key)
                key = s;
            else
                valid = false, fallen = i;
        } else if (top < 0 || s > key) {
            top = i, key = s;
        }
    }
    void remove(int32_t i) {
        if (scores[i] == kAbsent) return;
        scores[i] = kAbsent;
        if (valid && i == top)
            valid = false, fallen = -1;
        else if (i == fallen)
            fallen = -1;
    }
    int32_t read() {
        if (!valid) {
            top = -1;
            for (int32_t i = 0; i < static_cast<int32_t>(scores.size()); ++i)
                if (scores[i] != kAbsent && (top < 0 || scores[i] > scores[top])) top = i;
            if (top >= 0 && fallen >= 0 && scores[fallen] == scores[top]) top = fallen;
            key = top >= 0 ? scores[top] : 0.0;
            valid = true;
            fallen = -1;
        }
        return top;
    }
    std::vector<double> scores;
    int32_t top = -1;
    double key = 0.0;
    bool valid = true;
    int32_t fallen = -1;
};

// Random sets, removals and renumberings against a plain array, the maximum
// read after every few changes. Scores come from a handful of values, so that
// equal maxima are common; pivots reprice a cluster, as the dual simplex does.
TEST(ScoreMaximumTest, FollowsAPlainMaximumThroughRandomChanges) {
    for (const int32_t m : {1, 2, 63, 64, 65, 130, 1000, 4099}) {
        SCOPED_TRACE(m);
        MaxWorld w(m);
        PlainMaximum model(m);
        std::vector<double>& plain = model.scores;
        LcgRandom random(12345u + static_cast<uint32_t>(m));
        const double values[] = {0.0, 0.5, 1.0, 1.0, 2.0, 3.5, 1e30};
        for (int32_t round = 0; round < 400; ++round) {
            const int32_t changes = 1 + static_cast<int32_t>(random.NextDouble() * (round % 7 == 0 ? m : 8));
            const int32_t base = static_cast<int32_t>(random.NextDouble() * m);
            for (int32_t k = 0; k < changes; ++k) {
                const int32_t i = (base + static_cast<int32_t>(random.NextDouble() * 90)) % m;
                const double u = random.NextDouble();
                if (u < 0.3) {
                    w.top.Remove(i);
                    model.remove(i);
                } else {
                    const double s = u < 0.8 ? values[static_cast<int32_t>(random.NextDouble() * 7)] : u;
                    w.top.Set(i, s);
                    model.set(i, s);
                }
            }
            if (round % 50 == 49) {
                // A rotation of the positions.
                std::vector<int32_t> map(m);
                const int32_t shift = 1 + static_cast<int32_t>(random.NextDouble() * m);
                for (int32_t i = 0; i < m; ++i) map[i] = (i + shift) % m;
                w.top.Renumber(map.data());
                std::vector<double> moved(m, kAbsent);
                for (int32_t i = 0; i < m; ++i) moved[map[i]] = plain[i];
                plain = moved;
                if (model.top >= 0) model.top = map[model.top];
                if (model.fallen >= 0) model.fallen = map[model.fallen];
            }
            int32_t present = 0;
            for (const double s : plain) present += s != kAbsent;
            ASSERT_EQ(w.top.Count(), present) << "round " << round;
            const int32_t expected = model.read();
            ASSERT_EQ(w.top.TopId(), expected) << "round " << round;
            ASSERT_EQ(w.top.TopKey(), expected >= 0 ? plain[expected] : 0.0) << "round " << round;
            ASSERT_EQ(w.top.Empty(), expected < 0);
        }
        for (int32_t i = 0; i < m; ++i) {
            ASSERT_EQ(w.top.Contains(i), plain[i] != kAbsent) << i;
            if (plain[i] != kAbsent) {
                ASSERT_EQ(w.top.KeyOf(i), plain[i]) << i;
            }
        }
        w.top.Clear();
        EXPECT_TRUE(w.top.Empty());
        EXPECT_EQ(w.top.TopId(), -1);
        EXPECT_EQ(w.top.TopKey(), 0.0);
    }
}

// The maximum falls: its own position lowered or removed hands the maximum
// to the next largest, also in another block, the lowest position among equal
// ones; a score that only ties the maximum does not take it, one above does;
// a fallen maximum that still ties the largest score keeps its place.
TEST(ScoreMaximumTest, AFallingMaximumHandsOverToTheNextLargest) {
    MaxWorld w(300);
    w.top.Set(10, 5.0);
    w.top.Set(200, 4.0);
    w.top.Set(20, 3.0);
    EXPECT_EQ(w.top.TopId(), 10);
    w.top.Set(10, 1.0);
    EXPECT_EQ(w.top.TopId(), 200);
    EXPECT_EQ(w.top.TopKey(), 4.0);
    // Ties do not displace the one on top.
    w.top.Set(20, 4.0);
    w.top.Set(199, 4.0);
    EXPECT_EQ(w.top.TopId(), 200);
    // Falling to a tie keeps the place; falling below hands it over to the
    // lowest of the equal ones.
    w.top.Set(200, 6.0);
    w.top.Set(200, 4.0);
    EXPECT_EQ(w.top.TopId(), 200);
    w.top.Remove(200);
    EXPECT_EQ(w.top.TopId(), 20);
    w.top.Set(250, 4.5);
    EXPECT_EQ(w.top.TopId(), 250);
    w.top.Remove(250);
    w.top.Remove(20);
    EXPECT_EQ(w.top.TopId(), 199);
    w.top.Remove(199);
    w.top.Remove(10);
    EXPECT_TRUE(w.top.Empty());
    EXPECT_EQ(w.top.TopId(), -1);
    // Removing an absent position changes nothing.
    w.top.Remove(7);
    EXPECT_EQ(w.top.Count(), 0);
}

}  // namespace
}  // namespace mipsolver
