/*
 * Compares the script module random with std::mt19937 and with formulas worked out here on the
 * same stream of outputs. Generators are made through the module's create function, then drawn
 * from either directly in C++ or through script calls, which also covers overloads and error
 * texts. Each draw advances the generator, so a comparison holds only while both sides consume the
 * same number of outputs in the same order.
 */
#include <cmath>
#include <random>

#include "modules/RandomModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class RandomModuleTest : public QzpTest {
protected:
    VModule& random() { return *rt().findModule("random"); }
    Value create(std::vector<Value> args = {}) { return callGlobal(random(), "create", std::move(args)); }
    VRandomMT* generator(int64_t seed) { return create({Value::integer(seed)}).as<VRandomMT>(); }
};

TEST_F(RandomModuleTest, OutputsEqualTheReferenceGenerator) {
    // 4294967294 is the largest seed that the remainder by 0xFFFFFFFF leaves unchanged. With 2000
    // draws the 624-word state is regenerated several times, so the refill step is compared as
    // well as the seeding.
    for (uint32_t seed : {1u, 5489u, 42u, 4294967294u, 123456789u}) {
        std::mt19937 reference(seed);
        VRandomMT* g = generator(seed);
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(g->nextUInt32(), reference()) << "seed " << seed << " draw " << i;
    }
}

TEST_F(RandomModuleTest, SeedingRules) {
    // The seed's remainder by 0xFFFFFFFF, modulo 2^32.
    auto sequence = [](VRandomMT* g) {
        std::vector<double> out;
        for (int i = 0; i < 5; ++i) out.push_back(g->nextDouble());
        return out;
    };
    // init takes zero and negative seeds, which create refuses, so the remainder rule can only be
    // tried in full through init.
    Value reseeded = create();
    callMember(reseeded, "init", {Value::integer(0)});
    // 4294967295 leaves remainder 0, so it must give the same sequence as seed 0.
    EXPECT_EQ(sequence(generator(4294967295LL)), sequence(reseeded.as<VRandomMT>()));
    callMember(reseeded, "init", {Value::integer(-1)});
    // The remainder of -1 keeps its sign and stays -1, which is 4294967295 as an unsigned 32-bit
    // number.
    std::mt19937 minusOne(4294967295u);
    EXPECT_EQ(reseeded.as<VRandomMT>()->nextUInt32(), minusOne());
    callMember(reseeded, "init", {Value::integer(4294967296LL + 7)});
    // 4294967303 - 4294967295 = 8. Merely cutting the seed to 32 bits would give 7, so this case
    // tells the two rules apart.
    std::mt19937 eight(8u);
    EXPECT_EQ(reseeded.as<VRandomMT>()->nextUInt32(), eight());

    EXPECT_EQ(sequence(generator(77)), sequence(generator(77)));
    EXPECT_EQ(errorOf([&] { create({Value::integer(0)}); }), "The seed must be a strictly positive integer");
    EXPECT_EQ(errorOf([&] { create({Value::integer(-5)}); }), "The seed must be a strictly positive integer");
    EXPECT_EQ(errorOf([&] { callMember(reseeded, "init", {Value::integer(-5)}); }), "<no error>");
    EXPECT_EQ(errorOf([&] { create({Value::real(1)}); }),
              "Cannot find an overloaded function for 'random.create' with 1 arguments of types: double");
    EXPECT_EQ(errorOf([&] { create({Value::integer(1), Value::integer(2)}); }),
              "Function 'random.create' takes at most 1 argument(s) but 2 were provided.");
    EXPECT_EQ(text(create()), "random-mt");
}

TEST_F(RandomModuleTest, DoublesFromTwoOutputs) {
    VRandomMT* g = generator(9);
    std::mt19937 reference(9);
    for (int i = 0; i < 100; ++i) {
        // The first output gives the upper 27 bits and the second the lower 26, 53 in all, as many
        // as a double holds exactly. Dividing by 2^53 then puts the result in [0, 1). Swapping the
        // two draws would change every value.
        uint64_t a = reference() >> 5;
        uint64_t b = reference() >> 6;
        ASSERT_EQ(g->nextDouble(), static_cast<double>((a << 26) | b) / 9007199254740992.0);
    }
    // next() never reaches 1 even from the largest outputs.
    EXPECT_LT((67108863.0 * 67108864.0 + 67108863.0) / 9007199254740992.0, 1.0);
}

TEST_F(RandomModuleTest, IntegerDraws) {
    Value g = create({Value::integer(3)});
    auto next = [&](std::vector<Value> args) { return callMember(g, "next", std::move(args)); };
    for (int i = 0; i < 2000; ++i) {
        int64_t ten = next({Value::integer(10)}).i;
        EXPECT_TRUE(ten >= 0 && ten <= 9);
        // The first bound is included and the second is not, whichever is larger: (5, 2) gives 3
        // to 5. A single argument is the second bound with 0 as the first, so 10 gives 0 to 9 and
        // -3 gives -2 to 0. nextUniform(3, 1) follows the same rule with 1 left out.
        int64_t backwards = next({Value::integer(5), Value::integer(2)}).i;
        EXPECT_TRUE(backwards >= 3 && backwards <= 5);
        int64_t negative = next({Value::integer(-3)}).i;
        EXPECT_TRUE(negative >= -2 && negative <= 0);
        double u = next({}).d;
        EXPECT_TRUE(u >= 0 && u < 1);
        double uniform = callMember(g, "nextUniform", {Value::integer(3), Value::integer(1)}).d;
        EXPECT_TRUE(uniform > 1 && uniform <= 3);
    }
    // Equal bounds leave an empty range, and the bound itself is returned instead of an error.
    EXPECT_EQ(next({Value::integer(5), Value::integer(5)}).i, 5);
    EXPECT_EQ(next({Value::integer(0)}).i, 0);
    EXPECT_EQ(callMember(g, "nextUniform", {Value::real(2), Value::integer(2)}).d, 2);
    EXPECT_EQ(errorOf([&] { next({Value::real(2.5)}); }),
              "Cannot find an overloaded function for 'random.next' with 1 arguments of types: double");
    EXPECT_EQ(errorOf([&] { callMember(g, "nextUniform", {Value::integer(1)}); }),
              "Function 'random.nextUniform' takes 2 argument(s) but 1 were provided.");

    // The widest ranges: hi - lo leaves the 64-bit range without overflow.
    const int64_t lo = std::numeric_limits<int64_t>::min();
    const int64_t hi = std::numeric_limits<int64_t>::max();
    bool sawNegative = false;
    bool sawPositive = false;
    for (int i = 0; i < 200; ++i) {
        int64_t x = next({Value::integer(lo), Value::integer(hi)}).i;
        sawNegative |= x < 0;
        sawPositive |= x > 0;
        // With the bounds reversed, hi can be drawn and lo cannot, hence the strict comparison.
        int64_t y = next({Value::integer(hi), Value::integer(lo)}).i;
        EXPECT_GT(y, lo);
    }
    EXPECT_TRUE(sawNegative && sawPositive);
}

TEST_F(RandomModuleTest, NormalDraws) {
    VRandomMT* g = generator(11);
    // One accepted attempt by hand: four outputs, u1 then u2.
    VRandomMT* twin = generator(11);
    double z;
    for (;;) {
        double u1 = twin->nextDouble();
        // nextDouble lies in [0, 1), so taking it from 1 gives (0, 1]. That keeps zero out of both
        // the division and the logarithm below. u1 must be drawn first, since both come from one
        // stream.
        double u2 = 1 - twin->nextDouble();
        z = 1.71552776992 * (u1 - 0.5) / u2;
        if (z * z / 4 <= -std::log(u2)) break;
    }
    EXPECT_EQ(g->nextNormal(10, 2), 10 + z * 2);

    Value v = create({Value::integer(12)});
    double sum = 0;
    double squares = 0;
    // At this size the mean has a standard error of about 0.007 and the mean square one of about
    // 0.01, so 0.05 leaves a wide margin. The fixed seed makes the outcome the same on each run.
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        double x = callMember(v, "nextNormal").d;
        sum += x;
        squares += x * x;
        EXPECT_GT(callMember(v, "nextLogNormal").d, 0);
    }
    EXPECT_NEAR(sum / n, 0, 0.05);
    EXPECT_NEAR(squares / n, 1, 0.05);
    // NaN must be refused along with 0 and -1. Every comparison with NaN is false, so a check
    // written as "deviation <= 0" would let it through.
    for (auto args : {std::vector<Value>{Value::integer(0), Value::integer(0)},
                      std::vector<Value>{Value::integer(1), Value::integer(-1)},
                      std::vector<Value>{Value::integer(1), Value::real(NAN)}}) {
        EXPECT_EQ(errorOf([&] { callMember(v, "nextNormal", args); }),
                  "The deviation must be a strictly positive number");
        EXPECT_EQ(errorOf([&] { callMember(v, "nextLogNormal", args); }),
                  "The deviation must be a strictly positive number");
    }
    // Three nils match no overload either, but the count is checked first and decides the message.
    EXPECT_EQ(errorOf([&] { callMember(v, "nextNormal", {Value(), Value(), Value()}); }),
              "Function 'random.nextNormal' takes at most 2 argument(s) but 3 were provided.");
}

TEST_F(RandomModuleTest, ClockSeedIsTheTimeOfDay) {
    uint64_t seed = clockSeed();
    uint64_t t = seed;  // t | (t / 10^6) >= t and < 2 * 86,400,000,000
    EXPECT_LT(t, 2 * 86400000000ULL);
}

}  // namespace
}  // namespace tarvek::qzp
