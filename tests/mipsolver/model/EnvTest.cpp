/*
 * Checks what an Env offers beyond logging: a seeded random sequence, stop requests read from a
 * shared RootEnv, and a memory object sized from row and column counts. The random tests run a
 * second generator or environment in step and compare draws and states.
 */
#include <gtest/gtest.h>

#include <thread>

#include "LogCapture.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

namespace mipsolver {
namespace {

TEST(EnvTest, EveryNewEnvironmentDrawsTheSameSequence) {
    Env a(nullptr);
    Env b(nullptr);
    std::vector<int32_t> first;
    for (int k = 0; k < 20; ++k) {
        first.push_back(a.RandomInt(1000));
        EXPECT_EQ(b.RandomInt(1000), first.back());
    }
    a.ResetRandom();
    for (int k = 0; k < 20; ++k) EXPECT_EQ(a.RandomInt(1000), first[k]);
}

TEST(EnvTest, RandomIntTakesHalfOfAUniformDraw) {
    Env env(nullptr);
    env.SetRandomSeed(77);
    LcgRandom reference(77);
    for (int32_t n : {1, 2, 3, 10, 1000, 1 << 30, INT32_MAX}) {
        for (int k = 0; k < 50; ++k) {
            // A draw of 0.5 becomes 0.25 * 2147483647, cut to 536870911, and with n = 1000 the
            // result is 911.
            const int32_t expected = static_cast<int32_t>(reference.NextDouble() * 0.5 * 2147483647.0) % n;
            const int32_t drawn = env.RandomInt(n);
            EXPECT_EQ(drawn, expected);
            EXPECT_GE(drawn, 0);
            // Halving keeps the value below 2^30 before the remainder is taken, so a larger n
            // never has its upper part reached.
            EXPECT_LT(drawn, std::min(n, 1 << 30));
        }
    }
    // Equal states show that each call uses exactly one draw, even for n = 1 where the result is
    // bound to be 0.
    EXPECT_EQ(env.GetRandom().State(), reference.State());
}

TEST(EnvTest, ASeedRestartsTheSequence) {
    Env env(nullptr);
    EXPECT_EQ(env.GetRandomSeed(), 1234);
    EXPECT_EQ(env.GetRandom().State(), 1234u);
    env.SetRandomSeed(99);
    const int32_t first = env.RandomInt(500);
    Env other(nullptr);
    other.SetRandomSeed(99);
    EXPECT_EQ(other.RandomInt(500), first);
}

TEST(EnvTest, StopRequestsComeFromTheRoot) {
    Env alone(nullptr);
    EXPECT_FALSE(alone.IsInterrupted());
    RootEnv root;
    Env first(&root);
    Env second(&root);
    EXPECT_EQ(first.GetRootEnv(), &root);
    EXPECT_FALSE(first.IsInterrupted());
    // The request comes from another thread, and the join makes sure it is set before the
    // environments are asked.
    std::thread([&] { root.SetInterrupt(true); }).join();
    EXPECT_TRUE(first.IsInterrupted());
    EXPECT_TRUE(second.IsInterrupted());
    root.ClearInterrupt();
    EXPECT_FALSE(second.IsInterrupted());
}

TEST(EnvTest, TheMemoryObjectIsSizedByTheConstructorThatIsGivenCounts) {
    Env plain(nullptr);
    ASSERT_NE(plain.GetMemory(), nullptr);
    EXPECT_EQ(plain.GetMemory()->GetDimension(PoolRows), 0u);
    EXPECT_EQ(plain.GetMemory()->GetEnv(), &plain);

    plain.SetLogLevel(2);
    plain.SetLogPrefix(false);
    Env sized(nullptr, plain, 100, 50);
    // The counts get a tenth of spare room: 100 rows become 110, 50 columns become 55, and the
    // combined dimension is their sum, 165.
    EXPECT_EQ(sized.GetMemory()->GetDimension(PoolRows), 110u);
    EXPECT_EQ(sized.GetMemory()->GetDimension(PoolColumns), 55u);
    EXPECT_EQ(sized.GetMemory()->GetDimension(PoolRowsAndColumns), 165u);
    EXPECT_EQ(sized.GetLogLevel(), 2);
    EXPECT_FALSE(sized.GetLogPrefix());
    EXPECT_EQ(sized.GetRandom().State(), 1234u);

    try {
        Env negative(nullptr, plain, -1, 5);
        ADD_FAILURE() << "a negative row count was accepted";
    } catch (const Exc& error) {
        EXPECT_EQ(error.code, VnlRetPosBug);
    }
}

}  // namespace
}  // namespace mipsolver
