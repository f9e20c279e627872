// The value pass: deep models, arrays defined by functions over ranges, and
// calls of user and native functions.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "EvalTestSupport.h"
#include "kernel/ExternalBuffer.h"

namespace tarvek {
namespace {

// Guards against evaluation that needs a stack frame per level, which a chain this deep could
// exhaust. The variable starts at its lower bound, so the top is 3 + 1000000; moving x to 9 must
// reach the top through the whole chain.
TEST(ValuePassTest, AMillionNestedExpressionsEvaluate) {
    EvalModel m;
    const uint32_t x = m.intVar(3, 9);
    uint32_t e = x;
    for (int k = 0; k < 1000000; ++k) e = m.make(QZ_OP_SUM, {e, m.i(1)});
    m.close(e);
    EXPECT_EQ(m.intValue(e), 1000003);
    m.solution().setIntValue(x, 9);
    EXPECT_EQ(m.intValue(e), 1000009);
}

// An array over range(start, stop) of f(i, prev) = prev + i.
struct Recurrence {
    uint32_t array;
    // First argument of the function; takes the range's values in turn, from start up to but not
    // including stop.
    uint32_t index;
    // Second argument; holds the element computed just before, and 0 for the first element.
    uint32_t previous;
    // Shared by all elements, so it keeps no type or value of its own after a fill.
    uint32_t body;
};
// The function's operands are its arguments in calling order, with the body last. Range (1, 3)
// gives the elements 0 + 1 = 1 and 1 + 2 = 3.
Recurrence recurrence(EvalModel& m, int64_t start, int64_t stop) {
    const uint32_t i = m.make(QZ_OP_ARGUMENT);
    const uint32_t prev = m.make(QZ_OP_ARGUMENT);
    const uint32_t body = m.make(QZ_OP_SUM, {prev, i});
    const uint32_t f = m.make(QZ_OP_FUNCTION, {i, prev, body});
    return {m.make(QZ_OP_ARRAY, {m.range(start, stop), f}), i, prev, body};
}

std::vector<int64_t> intElements(EvalModel& m, uint32_t array) {
    // Called for its effect, with the result dropped: the array has to be evaluated before its
    // elements are read straight from the solution.
    m.word(array);
    std::vector<int64_t> out;
    for (uint64_t w : m.solution().array(array).elements) out.push_back(static_cast<int64_t>(w));
    return out;
}

TEST(ValuePassTest, ArrayFilledByARecurrence) {
    EvalModel m;
    const Recurrence r = recurrence(m, 0, 4);
    const Recurrence empty = recurrence(m, 3, 3);
    const uint32_t last = m.make(QZ_OP_AT, {r.array, m.i(3)});
    const uint32_t beyond = m.make(QZ_OP_AT, {r.array, m.i(4)});
    const uint32_t inEmpty = m.make(QZ_OP_AT, {empty.array, m.i(0)});
    // The sum puts all three lookups under the one expression handed to close.
    m.close(m.make(QZ_OP_SUM, {last, beyond, inEmpty}));
    EXPECT_EQ(m.model().record(r.array).elementType, kTypeInt);
    // Running sums of 0, 1, 2, 3: 0, then 0 + 1, 1 + 2 and 3 + 3.
    EXPECT_EQ(intElements(m, r.array), (std::vector<int64_t>{0, 1, 3, 6}));
    EXPECT_TRUE(intElements(m, empty.array).empty());
    EXPECT_EQ(m.intValue(last), 6);
    // An index past the end is an undefined value inside an expression, while reading the computed
    // array directly at the same index raises an error.
    EXPECT_EQ(m.intValue(beyond), kIntUndefined);
    EXPECT_EQ(m.intValue(inEmpty), kIntUndefined);
    EXPECT_EQ(kernelMessage([&] { m.solution().array(r.array).at(4); }), "Index 4 is out of bound for this array.");
    // The function's own expressions are as before the fill.
    for (uint32_t e : {r.index, r.previous, r.body}) {
        EXPECT_EQ(m.model().record(e).type, kTypeUnknown);
        EXPECT_FALSE(m.solution().isComputed(e));
    }
}

TEST(ValuePassTest, DoubleArrayPassesNaNOn) {
    // f(i, prev) = i == 1 ? NaN : prev + 1.5
    EvalModel m;
    const uint32_t i = m.make(QZ_OP_ARGUMENT);
    const uint32_t prev = m.make(QZ_OP_ARGUMENT);
    // Traced: i = 0 gives 0 + 1.5, i = 1 gives NaN, and i = 2 adds 1.5 to that NaN. The last
    // element is thus NaN only because the previous one is handed on.
    const uint32_t body = m.make(QZ_OP_IIF, {m.make(QZ_OP_EQ, {i, m.i(1)}), m.d(kNaN),
                                             m.make(QZ_OP_SUM, {prev, m.d(1.5)})});
    const uint32_t array = m.make(QZ_OP_ARRAY, {m.range(0, 3), m.make(QZ_OP_FUNCTION, {i, prev, body})});
    const uint32_t second = m.make(QZ_OP_AT, {array, m.i(1)});
    m.close(second);
    EXPECT_EQ(m.model().record(array).elementType, kTypeDouble);
    m.word(second);
    const std::vector<uint64_t>& e = m.solution().array(array).elements;
    ASSERT_EQ(e.size(), 3u);
    EXPECT_DOUBLE_EQ(std::bit_cast<double>(e[0]), 1.5);
    EXPECT_TRUE(std::isnan(std::bit_cast<double>(e[1])));
    EXPECT_TRUE(std::isnan(std::bit_cast<double>(e[2])));
    EXPECT_TRUE(std::isnan(m.doubleValue(second)));
}

TEST(ValuePassTest, AtReachesIntoArraysDefinedByRanges) {
    // A static array whose rows are computed arrays: indexing reads the
    // computed elements, not the range and function operands.
    EvalModel m;
    const Recurrence a = recurrence(m, 0, 4);
    const Recurrence b = recurrence(m, 1, 3);
    const uint32_t rows = m.array({a.array, b.array});
    // One at with two indices: the first picks the row, the second the element within that row.
    const uint32_t a3 = m.make(QZ_OP_AT, {rows, m.i(0), m.i(3)});
    const uint32_t b1 = m.make(QZ_OP_AT, {rows, m.i(1), m.i(1)});
    // The second row holds only 1 and 3, so index 2 is past its end even though the first row has
    // an element there.
    const uint32_t b2 = m.make(QZ_OP_AT, {rows, m.i(1), m.i(2)});
    m.close(m.make(QZ_OP_SUM, {a3, b1, b2}));
    EXPECT_EQ(m.intValue(a3), 6);
    EXPECT_EQ(m.intValue(b1), 3);
    EXPECT_EQ(m.intValue(b2), kIntUndefined);
}

TEST(ValuePassTest, ArrayFilledByAFunctionInsideAFold) {
    // sum over k < 3 of at(array over range(0, k + 2) of i * k, k + 1). The
    // inner array has its own value, apart from every array of the model.
    EvalModel m;
    // A bystander: its elements are checked after the fold to show that filling the inner array
    // left them alone.
    const Recurrence other = recurrence(m, 0, 4);
    const uint32_t k = m.make(QZ_OP_ARGUMENT);
    const uint32_t i = m.make(QZ_OP_ARGUMENT);
    // Takes only the index, with no previous element, and reads k from the enclosing function. The
    // elements therefore change with every step of the fold.
    const uint32_t inner = m.make(QZ_OP_FUNCTION, {i, m.make(QZ_OP_PROD, {i, k})});
    // Length and contents both depend on k: [0, 0] for k = 0, [0, 1, 2] for k = 1 and [0, 2, 4, 6]
    // for k = 2. Reading index k + 1 gives 0, 2 and 6, so a fill kept from an earlier step would
    // show up in the sum.
    const uint32_t array =
        m.make(QZ_OP_ARRAY, {m.make(QZ_OP_RANGE, {m.i(0), m.make(QZ_OP_SUM, {k, m.i(2)})}), inner});
    const uint32_t outer = m.make(QZ_OP_FUNCTION, {k, m.make(QZ_OP_AT, {array, m.make(QZ_OP_SUM, {k, m.i(1)})})});
    const uint32_t fold = m.make(QZ_OP_SUM, {m.range(0, 3), outer});
    const uint32_t check = m.make(QZ_OP_AT, {other.array, m.i(3)});
    m.close(m.make(QZ_OP_SUM, {fold, check}));
    EXPECT_EQ(m.intValue(fold), 0 * 1 + 1 * 2 + 2 * 3);
    EXPECT_EQ(m.intValue(check), 6);
    EXPECT_EQ(intElements(m, other.array), (std::vector<int64_t>{0, 1, 3, 6}));
}

struct Calls {
    // One entry per invocation, each listing the arguments as pairs of tag and raw 64-bit word.
    std::vector<std::vector<std::pair<int32_t, uint64_t>>> args;
};

// Native callback that logs its arguments and returns their sum. The userData pointer must be a
// Calls object that outlives the evaluations.
double sumOfArguments(BSolver*, ExternalBuffer* buffer, void* userData) {
    auto* calls = static_cast<Calls*>(userData);
    std::vector<std::pair<int32_t, uint64_t>> args;
    double total = 0.0;
    for (uint32_t k = 0; k < buffer->size(); ++k) {
        args.emplace_back(buffer->tag(k), buffer->value(k));
        // The tag decides how the word is read. Values not tagged double go through int64_t first,
        // since converting the unsigned word directly would turn -7 into a huge positive number.
        total += buffer->tag(k) == ExternalBuffer::kTagDouble ? std::bit_cast<double>(buffer->value(k))
                                                               : static_cast<double>(static_cast<int64_t>(buffer->value(k)));
    }
    calls->args.push_back(args);
    return total;
}

TEST(ValuePassTest, ArrayFilledByANativeFunction) {
    EvalModel m;
    Calls calls;
    const uint32_t array =
        m.make(QZ_OP_ARRAY, {m.range(0, 4), m.model().createNativeFunction(&sumOfArguments, &calls)});
    const uint32_t last = m.make(QZ_OP_AT, {array, m.i(3)});
    m.close(last);
    EXPECT_EQ(m.model().record(array).elementType, kTypeDouble);
    EXPECT_DOUBLE_EQ(m.doubleValue(last), 6.0);
    // Exactly one call per element: evaluating the lookup must not run the callback again.
    ASSERT_EQ(calls.args.size(), 4u);
    // Rebuilds the previous element expected by each call: 0, 0, 1 and 3. It arrives tagged double
    // even in the first call, because the callback's result type sets the element type.
    double prev = 0.0;
    for (int64_t i = 0; i < 4; ++i) {
        const auto& a = calls.args[static_cast<size_t>(i)];
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0].first, ExternalBuffer::kTagInt);
        EXPECT_EQ(static_cast<int64_t>(a[0].second), i);
        EXPECT_EQ(a[1].first, ExternalBuffer::kTagDouble);
        EXPECT_DOUBLE_EQ(std::bit_cast<double>(a[1].second), prev);
        prev += static_cast<double>(i);
    }
}

// f(a, b) = a * b + 1 is called with integers and with a double, and each call gets its own type.
// With x at 4 the results are 3 * 4 + 1 = 13 and 0.5 * 4 + 1 = 3; an undefined argument makes the
// result undefined.
TEST(ValuePassTest, UserFunctionCalls) {
    EvalModel m;
    const uint32_t a = m.make(QZ_OP_ARGUMENT);
    const uint32_t b = m.make(QZ_OP_ARGUMENT);
    const uint32_t body = m.make(QZ_OP_SUM, {m.make(QZ_OP_PROD, {a, b}), m.i(1)});
    const uint32_t f = m.make(QZ_OP_FUNCTION, {a, b, body});
    const uint32_t x = m.intVar(4, 9);
    const uint32_t ints = m.make(QZ_OP_CALL, {f, m.i(3), x});
    const uint32_t doubles = m.make(QZ_OP_CALL, {f, m.d(0.5), x});
    const uint32_t undefined = m.make(QZ_OP_CALL, {f, m.i(kIntUndefined), x});
    m.close(m.make(QZ_OP_SUM, {ints, doubles, undefined}));
    EXPECT_EQ(m.type(ints), kTypeInt);
    EXPECT_EQ(m.intValue(ints), 13);
    EXPECT_EQ(m.type(doubles), kTypeDouble);
    EXPECT_DOUBLE_EQ(m.doubleValue(doubles), 3.0);
    EXPECT_EQ(m.intValue(undefined), kIntUndefined);
    m.solution().setIntValue(x, 5);
    // Changing x must refresh the call's value: 3 * 5 + 1.
    EXPECT_EQ(m.intValue(ints), 16);
    for (uint32_t e : {a, b, body}) {
        // The types belong to the calls; the body shared between them stays untyped and
        // uncomputed.
        EXPECT_EQ(m.model().record(e).type, kTypeUnknown);
        EXPECT_FALSE(m.solution().isComputed(e));
    }
}

TEST(ValuePassTest, NativeFunctionCalls) {
    EvalModel m;
    Calls calls;
    const uint32_t n = m.model().createNativeFunction(&sumOfArguments, &calls);
    const uint32_t call = m.make(QZ_OP_CALL, {n, m.i(1), m.i(-7), m.d(2.5)});
    const uint32_t undefined = m.make(QZ_OP_CALL, {n, m.i(kIntUndefined)});
    const uint32_t nan = m.make(QZ_OP_CALL, {n, m.i(2), m.d(kNaN)});
    m.close(m.make(QZ_OP_SUM, {call, undefined, nan}));
    EXPECT_EQ(m.type(call), kTypeDouble);
    EXPECT_DOUBLE_EQ(m.doubleValue(call), -3.5);
    // The result is a double, so an undefined integer argument comes out as NaN and not as
    // kIntUndefined.
    EXPECT_TRUE(std::isnan(m.doubleValue(undefined)));
    EXPECT_TRUE(std::isnan(m.doubleValue(nan)));
    ASSERT_EQ(calls.args.size(), 1u);  // no call with an undefined argument
    const auto& args = calls.args[0];
    ASSERT_EQ(args.size(), 3u);
    // The integer constant 1 reaches the callback tagged as a boolean, while -7 is tagged as an
    // integer.
    EXPECT_EQ(args[0], std::make_pair(ExternalBuffer::kTagBool, uint64_t{1}));
    EXPECT_EQ(args[1], std::make_pair(ExternalBuffer::kTagInt, static_cast<uint64_t>(int64_t{-7})));
    EXPECT_EQ(args[2], std::make_pair(ExternalBuffer::kTagDouble, std::bit_cast<uint64_t>(2.5)));
}

}  // namespace
}  // namespace tarvek
