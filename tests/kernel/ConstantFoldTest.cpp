// Folds of the n-ary operators over ranges, with user and native functions,
// and the state of a function's own expressions after each application.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <stdexcept>
#include <vector>

#include "EvalTestSupport.h"
#include "kernel/ExternalBuffer.h"

namespace tarvek {
namespace {

// A user function of one argument whose body `body` builds from the argument.
struct Function {
    uint32_t f;
    uint32_t argument;
    uint32_t body;
};
// The argument is made first because the body needs its index; the function then stores argument
// and body in that order. The callback runs while the function is being built, so it can also use
// the argument of an enclosing function.
Function function1(EvalModel& m, const std::function<uint32_t(uint32_t)>& body) {
    const uint32_t a = m.make(QZ_OP_ARGUMENT);
    const uint32_t b = body(a);
    return {m.make(QZ_OP_FUNCTION, {a, b}), a, b};
}

// One fold from start up to but not including stop. i is the expected integer, or 0 or 1 for a
// boolean; d counts when type is kTypeDouble.
struct FoldCase {
    const char* label;
    int op;
    int64_t start;
    int64_t stop;
    std::function<uint32_t(EvalModel&, uint32_t)> body;
    uint8_t type;
    int64_t i;
    double d;
};

TEST(ConstantFoldTest, UserFunctionsOverRanges) {
    // The product case takes 6 mod (a - 2): a = 1 gives 0 and a = 2 a zero divisor. The undefined
    // factor wins over the 0 already in the product, so the fold may not stop early at 0. The NaN
    // case reaches sqrt(-1) at a = 2. An empty range gives the neutral value, 0 for a sum and
    // kIntMinusInfinity for a maximum.
    const std::vector<FoldCase> cases = {
        {"sum of i", QZ_OP_SUM, 0, 5, [](EvalModel&, uint32_t a) { return a; }, kTypeInt, 10, 0},
        {"sum of i*i", QZ_OP_SUM, 0, 5, [](EvalModel& m, uint32_t a) { return m.make(QZ_OP_PROD, {a, a}); },
         kTypeInt, 30, 0},
        {"sum over an empty range", QZ_OP_SUM, 5, 5, [](EvalModel&, uint32_t a) { return a; }, kTypeInt, 0, 0},
        {"sum over a reversed range", QZ_OP_SUM, 5, 2, [](EvalModel&, uint32_t a) { return a; }, kTypeInt, 0, 0},
        {"sum of doubles", QZ_OP_SUM, 0, 3, [](EvalModel& m, uint32_t a) { return m.make(QZ_OP_PROD, {a, m.d(0.5)}); },
         kTypeDouble, 0, 1.5},
        {"prod undefined at 2", QZ_OP_PROD, 1, 4,
         [](EvalModel& m, uint32_t a) { return m.make(QZ_OP_MOD, {m.i(6), m.make(QZ_OP_SUB, {a, m.i(2)})}); },
         kTypeInt, kIntUndefined, 0},
        {"max over negatives", QZ_OP_MAX, -4, -1, [](EvalModel&, uint32_t a) { return a; }, kTypeInt, -2, 0},
        {"max over an empty range", QZ_OP_MAX, 0, 0, [](EvalModel&, uint32_t a) { return a; }, kTypeInt,
         kIntMinusInfinity, 0},
        {"min of a double body", QZ_OP_MIN, 1, 4, [](EvalModel& m, uint32_t a) { return m.make(QZ_OP_DIV, {m.i(1), a}); },
         kTypeDouble, 0, 1.0 / 3.0},
        {"NaN ends a double fold", QZ_OP_SUM, 0, 3,
         [](EvalModel& m, uint32_t a) { return m.make(QZ_OP_SQRT, {m.make(QZ_OP_SUB, {m.i(1), a})}); }, kTypeDouble,
         0, kNaN},
        {"and of i >= 0", QZ_OP_AND, 0, 4, [](EvalModel& m, uint32_t a) { return m.make(QZ_OP_GEQ, {a, m.i(0)}); },
         kTypeBool, 1, 0},
        {"or of i == 2", QZ_OP_OR, 0, 3, [](EvalModel& m, uint32_t a) { return m.make(QZ_OP_EQ, {a, m.i(2)}); },
         kTypeBool, 1, 0},
        {"xor of i > 0", QZ_OP_XOR, 0, 3, [](EvalModel& m, uint32_t a) { return m.make(QZ_OP_GT, {a, m.i(0)}); },
         kTypeBool, 0, 0},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.label);
        EvalModel m;
        const Function f = function1(m, [&](uint32_t a) { return c.body(m, a); });
        const uint32_t fold = m.make(c.op, {m.range(c.start, c.stop), f.f});
        m.close(fold);
        ASSERT_EQ(m.type(fold), c.type);
        if (c.type == kTypeDouble) {
            // Plain equality would fail the NaN case, since NaN differs from itself.
            EXPECT_TRUE(sameDouble(m.doubleValue(fold), c.d)) << m.doubleValue(fold);
        } else {
            EXPECT_EQ(m.intValue(fold), c.i);
        }
        // Everything the fold set on the function's own expressions is undone.
        for (uint32_t e : {f.argument, f.body}) {
            EXPECT_EQ(m.model().record(e).type, kTypeUnknown);
            EXPECT_EQ(m.model().record(e).elementType, kTypeUnknown);
            EXPECT_FALSE(m.solution().isComputed(e));
            EXPECT_EQ(m.solution().word(e), 0u);
        }
    }
}

TEST(ConstantFoldTest, NestedFunctionsUseTheOuterArgument) {
    // sum over a < 3 of (sum over b < a of (b + a)) = 0 + 1 + 5.
    EvalModel m;
    const Function outer = function1(m, [&](uint32_t a) {
        const Function inner = function1(m, [&](uint32_t b) { return m.make(QZ_OP_SUM, {b, a}); });
        // The inner range ends at the outer argument, so its length changes with each outer step:
        // empty for a = 0, one integer for a = 1, and b = 0, 1 for a = 2, which gives (0 + 2) + (1
        // + 2) = 5. An inner result kept from the step before would be stale.
        return m.make(QZ_OP_SUM, {m.make(QZ_OP_RANGE, {m.i(0), a}), inner.f});
    });
    const uint32_t fold = m.make(QZ_OP_SUM, {m.range(0, 3), outer.f});
    m.close(fold);
    EXPECT_EQ(m.intValue(fold), 6);
}

TEST(ConstantFoldTest, DecisionsInBodiesAndBoundsFollowTheirValues) {
    EvalModel m;
    const uint32_t x = m.intVar(3, 7);
    const Function f = function1(m, [&](uint32_t a) { return m.make(QZ_OP_SUM, {a, x}); });
    const uint32_t fold = m.make(QZ_OP_SUM, {m.make(QZ_OP_RANGE, {m.i(0), x}), f.f});
    m.close(fold);
    EXPECT_EQ(m.intValue(fold), 0 + 1 + 2 + 3 * 3);
    // The decision feeds both the range and the body, so the value computed above must not be
    // reused: the sum now runs over 0 to 4, each with 5 added, and gives 35.
    m.solution().setIntValue(x, 5);
    EXPECT_EQ(m.intValue(fold), 10 + 5 * 5);
    EXPECT_EQ(m.intValue(x), 5);  // the decision is never overwritten by the fold
}

TEST(ConstantFoldTest, AnUndefinedRangeBoundMakesTheFoldUndefined) {
    // The bound is the undefined code: no loop over 2^63 integers.
    EvalModel m;
    const Function f = function1(m, [](uint32_t a) { return a; });
    const uint32_t stop = m.make(QZ_OP_MOD, {m.i(1), m.i(0)});
    // The start lies above the stop, which as a plain reversed range would sum to 0. The undefined
    // stop has to be noticed before the range is taken as empty.
    const uint32_t ints = m.make(QZ_OP_SUM, {m.make(QZ_OP_RANGE, {m.i(kIntUndefined + 5), stop}), f.f});
    // Multiplying by 1.0 makes the body a double, so this fold reports its undefined result as NaN
    // and not as the integer code.
    const Function g = function1(m, [&](uint32_t a) { return m.make(QZ_OP_PROD, {a, m.d(1.0)}); });
    const uint32_t doubles = m.make(QZ_OP_SUM, {m.make(QZ_OP_RANGE, {m.i(0), m.i(kIntPlusInfinity)}), g.f});
    m.close(m.make(QZ_OP_SUM, {ints, doubles}));
    EXPECT_EQ(m.intValue(ints), kIntUndefined);
    EXPECT_TRUE(std::isnan(m.doubleValue(doubles)));
}

TEST(ConstantFoldTest, AnErrorInsideTheBodyRollsBack) {
    EvalModel m;
    const Function f = function1(m, [&](uint32_t a) {
        return m.make(QZ_OP_FLOOR, {m.make(QZ_OP_DIV, {m.i(1), a})});  // 1/0 is +inf at a = 0
    });
    const uint32_t fold = m.make(QZ_OP_SUM, {m.range(-2, 2), f.f});
    m.close(fold);
    // The integers -2 and -1 both give -1; the division by zero at 0 then throws with the sum half
    // done. The argument and the body are in use at that moment and must be reset on this path
    // too, not just after a completed fold.
    EXPECT_EQ(kernelMessage([&] { m.word(fold); }),
              "Invalid floor operation (out of bounds) in expression #" + std::to_string(f.body) + " (type = floor)");
    for (uint32_t e : {f.argument, f.body}) {
        EXPECT_EQ(m.model().record(e).type, kTypeUnknown);
        EXPECT_FALSE(m.solution().isComputed(e));
    }
}

// ---- Native functions ----

struct Recorder {
    // One entry per call, each a list of (tag, raw 64-bit word) pairs in argument order.
    std::vector<std::vector<std::pair<int32_t, uint64_t>>> calls;
    // The words are unsigned; the cast through int64_t restores the sign before the conversion to
    // double.
    std::function<double(const ExternalBuffer&)> result = [](const ExternalBuffer& b) {
        return static_cast<double>(static_cast<int64_t>(b.value(0)));
    };
};

// userData is cast back unchecked, so it must point to a Recorder that outlives the evaluations.
// The call is stored before the result is computed, so a call that returns NaN is counted too.
double record(BSolver*, ExternalBuffer* buffer, void* userData) {
    auto* r = static_cast<Recorder*>(userData);
    std::vector<std::pair<int32_t, uint64_t>> args;
    for (uint32_t k = 0; k < buffer->size(); ++k) args.emplace_back(buffer->tag(k), buffer->value(k));
    r->calls.push_back(args);
    return r->result(*buffer);
}

double throwing(BSolver*, ExternalBuffer*, void*) { throw std::runtime_error("native failure"); }

TEST(ConstantFoldTest, NativeFunctionIsCalledOncePerInteger) {
    EvalModel m;
    Recorder r;
    const uint32_t n = m.model().createNativeFunction(&record, &r);
    const uint32_t fold = m.make(QZ_OP_SUM, {m.range(0, 3), n});
    m.close(fold);
    // The native function returns a double, so the sum is a double although the range holds
    // integers.
    EXPECT_EQ(m.type(fold), kTypeDouble);
    EXPECT_DOUBLE_EQ(m.doubleValue(fold), 3.0);
    ASSERT_EQ(r.calls.size(), 3u);
    for (int64_t i = 0; i < 3; ++i) {
        ASSERT_EQ(r.calls[i].size(), 1u);
        EXPECT_EQ(r.calls[i][0].first, ExternalBuffer::kTagInt);
        EXPECT_EQ(static_cast<int64_t>(r.calls[i][0].second), i);
    }
    // Read again: computed, no further call.
    EXPECT_DOUBLE_EQ(m.doubleValue(fold), 3.0);
    EXPECT_EQ(r.calls.size(), 3u);
}

TEST(ConstantFoldTest, NativeNaNEndsTheFold) {
    EvalModel m;
    Recorder r;
    // NaN comes at the second integer, and 2 recorded calls for a range of 5 show that the loop
    // ends there. Going on could lose it, because ordered comparisons with NaN are false.
    r.result = [](const ExternalBuffer& b) { return b.value(0) == 1 ? kNaN : 1.0; };
    const uint32_t fold = m.make(QZ_OP_MAX, {m.range(0, 5), m.model().createNativeFunction(&record, &r)});
    m.close(fold);
    EXPECT_TRUE(std::isnan(m.doubleValue(fold)));
    EXPECT_EQ(r.calls.size(), 2u);
}

TEST(ConstantFoldTest, NativeExceptionsPropagate) {
    EvalModel m;
    const uint32_t fold = m.make(QZ_OP_SUM, {m.range(0, 2), m.model().createNativeFunction(&throwing, nullptr)});
    m.close(fold);
    EXPECT_THROW(m.word(fold), std::runtime_error);
}

TEST(ConstantFoldTest, SharedExpressionIsEvaluatedOnce) {
    EvalModel m;
    Recorder r;
    const uint32_t x = m.intVar(4, 4);
    const uint32_t call = m.make(QZ_OP_CALL, {m.model().createNativeFunction(&record, &r), x});
    const uint32_t a = m.make(QZ_OP_SUM, {call, m.i(1)});
    const uint32_t b = m.make(QZ_OP_PROD, {call, m.i(2)});
    m.close(m.make(QZ_OP_SUM, {a, b}));
    // The call returns 4.0, so a is 4 + 1 and b is 4 * 2. Reading a computes the call; reading b
    // finds it already computed.
    EXPECT_DOUBLE_EQ(m.doubleValue(a), 5.0);
    EXPECT_DOUBLE_EQ(m.doubleValue(b), 8.0);
    EXPECT_EQ(r.calls.size(), 1u);
}

}  // namespace
}  // namespace tarvek
