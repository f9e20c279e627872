// User functions: calls, aggregates over ranges (including empty and nested
// ranges and undefined terms), function arrays over user and native
// functions, ranges, and the operand checks.

#include "nodes/NodeFunction.h"

#include <gtest/gtest.h>

#include "kernel/ExternalBuffer.h"
#include "nodes/NodeExternalStructure.h"
#include "ScalarTestSupport.h"
#include "../support/Expect.h"

namespace tarvek {
namespace {

using testing::checkMessage;
using testing::Evaluation;
using testing::kInf;
using testing::ModelBuilder;

// f(i) = i + x for an integer decision x.
struct Linear {
    // Node ids: the decision inside the body, the parameter and the function.
    uint32_t x, arg, f;
    static Linear make(ModelBuilder& b) {
        Linear l;
        l.x = b.intDecision(-5, 5);
        l.arg = b.node(kindIntFunArg, {});
        // A function lists its parameters first and its body last. The body reads x directly, so a
        // change of x has to reach the aggregates over f although x is none of their operands.
        l.f = b.node(kindIntFunction, {l.arg, b.sum({l.arg, l.x})});
        return l;
    }
};

// A constant range that includes first and excludes end, so range(b, 0, 4) yields 0, 1, 2 and 3.
uint32_t range(ModelBuilder& b, int64_t first, int64_t end) {
    return b.node(kindRange, {b.constant(first), b.constant(end)});
}

TEST(NodeFunctionTest, SumOverARangeFollowsTheDecisionsOfTheBody) {
    ModelBuilder b;
    Linear l = Linear::make(b);
    uint32_t sum = b.node(kindIntFunSum, {range(b, 0, 4), l.f});
    b.objective(sum);
    Evaluation e(b);
    EXPECT_EQ(e.value(sum), 0 + 1 + 2 + 3);
    e.dag().setDecisionValue(l.x, 2);
    e.dag().propagate(-1);
    // Each of the four terms grows by 2, from 6 to 14, visible in the tentative value before any
    // commit.
    EXPECT_EQ(e.dag().tValue(sum), 6 + 4 * 2);
    e.dag().rollback();
    EXPECT_EQ(e.value(sum), 6);
    e.set({{l.x, -1}});
    // With x at -1 the four terms are -1, 0, 1 and 2, which add up to 2.
    EXPECT_EQ(e.value(sum), 2);
    // Checks the aggregate's committed state after a move that was rolled back and one that was
    // committed.
    EXPECT_TRUE(e.dag().node(sum).isCorrectlyCommitted(e.dag(), sum));
}

// With nothing to iterate, an aggregate answers the value that leaves its operation unchanged: 0
// for a sum, 1 for a product, plus infinity for a minimum.
TEST(NodeFunctionTest, EmptyRangeAggregatesAnswerTheirInitialValue) {
    struct Case {
        // Only the value field selected by isDouble is compared; the other one is filler.
        uint8_t kind;
        bool isDouble;
        int64_t intValue;
        double doubleValue;
    };
    const std::vector<Case> cases = {
        {kindIntFunSum, false, 0, 0},
        {kindIntFunProduct, false, 1, 0},
        {kindIntFunMin, false, kIntPlusInfinity, 0},
        {kindIntFunMax, false, kIntMinusInfinity, 0},
        {kindFunAnd, false, 1, 0},
        {kindFunOr, false, 0, 0},
        {kindFunXor, false, 0, 0},
        {kindDoubleFunSum, true, 0, 0.0},
        {kindDoubleFunProduct, true, 0, 1.0},
        {kindDoubleFunMin, true, 0, kInf},
        {kindDoubleFunMax, true, 0, -kInf},
    };
    for (const Case& c : cases) {
        ModelBuilder b;
        // Parameter and function kinds must match the value type of the aggregate.
        uint32_t arg = b.node(c.isDouble ? kindDoubleFunArg : kindIntFunArg, {});
        uint32_t f = b.node(c.isDouble ? kindDoubleFunction : kindIntFunction,
                            {arg, c.isDouble ? arg : b.sum({arg}, 0)});
        // From 3 to 3, and from 5 to 2: nothing to iterate.
        uint32_t empty = b.node(c.kind, {range(b, 3, 3), f});
        // An end below the start counts as empty; the range does not run downwards.
        uint32_t backwards = b.node(c.kind, {range(b, 5, 2), f});
        b.objective(empty);
        b.objective(backwards);
        Evaluation e(b);
        // Both forms of emptiness must give the same initial value.
        for (uint32_t node : {empty, backwards}) {
            if (c.isDouble) EXPECT_EQ(e.doubleValue(node), c.doubleValue) << int(c.kind);
            else EXPECT_EQ(e.value(node), c.intValue) << int(c.kind);
        }
    }
}

TEST(NodeFunctionTest, AggregatesOfConstantTerms) {
    // f(i) = array[i] over the positions of the array.
    struct Case {
        // The terms become the contents of a constant array, so a case reads as the operation
        // applied to that list.
        uint8_t kind;
        std::vector<int64_t> terms;
        int64_t expected;
    };
    const int64_t U = kIntUndefined;
    // Undefined wins over any other term: {0, U} under and gives U, although the 0 alone would
    // settle a logical and. Values that leave the 64-bit range are clamped: 2^40 * 2^40 is 2^80,
    // which becomes plus infinity instead of wrapping around.
    const std::vector<Case> cases = {
        {kindIntFunSum, {1, 2, 3}, 6},
        {kindIntFunProduct, {2, -3, 4}, -24},
        {kindIntFunMin, {4, -2, 7}, -2},
        {kindIntFunMax, {4, -2, 7}, 7},
        {kindFunXor, {1, 1, 1}, 1},
        {kindFunXor, {1, 1}, 0},
        {kindFunAnd, {1, 0, 1}, 0},
        {kindFunOr, {0, 0, 1}, 1},
        // An undefined term ends the aggregate undefined, whatever the others;
        // and does not stop at its first 0.
        {kindIntFunSum, {1, U, 3}, U},
        {kindFunAnd, {0, U}, U},
        {kindIntFunMin, {U, 1}, U},
        {kindIntFunMax, {1, U}, U},
        // Saturating sums and products.
        {kindIntFunSum, {kIntPlusInfinity, 5}, kIntPlusInfinity},
        {kindIntFunProduct, {int64_t{1} << 40, int64_t{1} << 40}, kIntPlusInfinity},
    };
    for (const Case& c : cases) {
        ModelBuilder b;
        uint32_t arg = b.node(kindIntFunArg, {});
        uint32_t array = b.node(kindIntConstArray, {}, c.terms);
        // The body looks up the array at the parameter, which turns iterating over positions into
        // iterating over the terms.
        uint32_t f = b.node(kindIntFunction, {arg, b.node(kindAt, {array, arg})});
        // The end is the number of terms, so the last index is still inside the array.
        uint32_t agg = b.node(c.kind, {range(b, 0, static_cast<int64_t>(c.terms.size())), f});
        b.objective(agg);
        Evaluation e(b);
        EXPECT_EQ(e.value(agg), c.expected) << int(c.kind) << " over " << c.terms.size() << " terms";
    }
}

TEST(NodeFunctionTest, NestedRangesIterateTheInnerLevelPerOuterValue) {
    // Sum over i in [0, 3) and j in [i.. no: [0, 2) of (i * 10 + j).
    ModelBuilder b;
    uint32_t i = b.node(kindIntFunArg, {});
    uint32_t j = b.node(kindIntFunArg, {});
    // 10 * i + j gives a different term for each pair, so swapped or skipped levels would change
    // the results.
    uint32_t body = b.scalarSum({i, j}, {10, 1});
    uint32_t f = b.node(kindIntFunction, {i, j, body});
    // Ranges are given from outer to inner, before the function, and the first range feeds the
    // first parameter.
    uint32_t sum = b.node(kindIntFunSum, {range(b, 0, 3), range(b, 0, 2), f});
    // The minimum over both levels: the inner level's minimum is one term.
    uint32_t min = b.node(kindIntFunMin, {range(b, 1, 3), range(b, 0, 2), f});
    // An empty inner range makes each outer term the inner initial value.
    uint32_t product = b.node(kindIntFunProduct, {range(b, 0, 3), range(b, 0, 0), f});
    b.objective(sum);
    b.objective(min);
    b.objective(product);
    Evaluation e(b);
    // The three outer values contribute 1, 21 and 41, so the sum is 63.
    EXPECT_EQ(e.value(sum), (0 + 1) + (10 + 11) + (20 + 21));
    // The outer range starts at 1 here, so the smallest term is the one for i = 1 and j = 0.
    EXPECT_EQ(e.value(min), 10);
    // Each inner product is over an empty range and equals 1, so the outer product is 1 * 1 * 1.
    EXPECT_EQ(e.value(product), 1);
}

TEST(NodeFunctionTest, DoubleAggregatesCombineInfinitiesAndStopAtNaN) {
    ModelBuilder b;
    uint32_t arg = b.node(kindIntFunArg, {});
    // Coefficients are 64-bit integers, so each double is stored as a word through doubleToWord.
    uint32_t array = b.node(kindDoubleConstArray, {},
                            {doubleToWord(1.5), doubleToWord(kInf), doubleToWord(-2.0)});
    // The parameter is an integer index while the function and its body give doubles.
    uint32_t f = b.node(kindDoubleFunction, {arg, b.node(kindDoubleAt, {array, arg})});
    uint32_t sum = b.node(kindDoubleFunSum, {range(b, 0, 3), f});
    uint32_t min = b.node(kindDoubleFunMin, {range(b, 0, 3), f});
    uint32_t overrun = b.node(kindDoubleFunMax, {range(b, 0, 4), f});  // at(array, 3) is NaN
    b.objective(sum);
    b.objective(min);
    b.objective(overrun);
    Evaluation e(b);
    // Infinity absorbs the finite terms: 1.5 + infinity - 2 stays infinite.
    EXPECT_EQ(e.doubleValue(sum), kInf);
    EXPECT_EQ(e.doubleValue(min), -2.0);
    // The range goes one position past the three entries. The NaN read there must win over the
    // infinity seen before it, and it needs isnan because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(e.doubleValue(overrun)));
}

TEST(NodeFunctionTest, CallPassesItsArgumentsInParameterOrder) {
    ModelBuilder b;
    uint32_t x = b.intDecision(0, 9);
    uint32_t y = b.intDecision(0, 9);
    uint32_t p = b.node(kindIntFunArg, {});
    uint32_t q = b.node(kindIntFunArg, {});
    // 10 * p + q puts each argument in its own digit, so an exchanged order is visible in the
    // result.
    uint32_t f = b.node(kindIntFunction, {p, q, b.scalarSum({p, q}, {10, 1})});
    uint32_t call = b.node(kindIntFunCall, {f, x, y});
    // Both calls go through the same function and so share the parameter nodes p and q; a call
    // must write its own arguments before the body is evaluated.
    uint32_t swapped = b.node(kindIntFunCall, {f, y, x});
    b.objective(call);
    b.objective(swapped);
    Evaluation e(b);
    e.set({{x, 3}, {y, 7}});
    // p = 3 and q = 7 give 37, and the swapped call gives 73.
    EXPECT_EQ(e.value(call), 37);
    EXPECT_EQ(e.value(swapped), 73);
    // The parameters hold the arguments of the later evaluation.
    const int64_t lastP = e.dag().tValue(p);
    EXPECT_TRUE(lastP == 3 || lastP == 7);
    // The evaluation order is left open, but p and q must come from the same call: 3 with 7 or 7
    // with 3, not a mix.
    EXPECT_EQ(e.dag().tValue(q), lastP == 3 ? 7 : 3);
}

TEST(NodeFunctionTest, ArrayOfRunningValues) {
    // f(i, p) = p + i over 0 .. 3 yields 0, 1, 3, 6; g(i) = 2i yields 0, 2, 4.
    ModelBuilder b;
    // Starts at 0, so the range built on it is empty at first.
    uint32_t n = b.intDecision(0, 6);
    uint32_t i = b.node(kindIntFunArg, {});
    uint32_t p = b.node(kindIntFunArg, {});
    // With two parameters the second receives the previous element, which is 0 for the first one:
    // 0 + 0 = 0, 0 + 1 = 1, 1 + 2 = 3, 3 + 3 = 6.
    uint32_t f = b.node(kindIntFunction, {i, p, b.sum({p, i})});
    uint32_t k = b.node(kindIntFunArg, {});
    // With one parameter the function sees the index alone, so elements do not depend on each
    // other.
    uint32_t g = b.node(kindIntFunction, {k, b.scalarSum({k}, {2})});
    uint32_t r = b.node(kindRange, {b.constant(0), n});
    uint32_t running = b.node(kindIntFunArray, {r, f});
    uint32_t doubled = b.node(kindIntFunArray, {range(b, 0, 3), g});
    // Reads position 3, which exists only while n is at least 4.
    uint32_t count = b.node(kindListAt, {running, b.constant(3)});
    b.objective(count);
    b.objective(b.node(kindListAt, {doubled, b.constant(2)}));
    Evaluation e(b);
    // Copies the committed elements of an array node, using its committed size as the limit.
    auto elements = [&](uint32_t a) {
        auto& list = asList<long long>(e.dag().node(a));
        std::vector<int64_t> out;
        for (int64_t q = 0; q < list.size(e.dag(), a); ++q) out.push_back(list.value(e.dag(), a, q));
        return out;
    };
    EXPECT_EQ(elements(running), std::vector<int64_t>{});
    EXPECT_EQ(elements(doubled), (std::vector<int64_t>{0, 2, 4}));
    e.set({{n, 4}});
    EXPECT_EQ(elements(running), (std::vector<int64_t>{0, 1, 3, 6}));
    // Position 3 now exists and holds the last running value.
    EXPECT_EQ(e.value(count), 6);
    // Shrinking the range: only the cut positions are reported changed.
    e.dag().setDecisionValue(n, 2);
    e.dag().propagate(-1);
    auto& list = asList<long long>(e.dag().node(running));
    // tSize gives the length in the open move, while the committed size is still 4.
    EXPECT_EQ(list.tSize(e.dag(), running), 2);
    std::vector<uint32_t> changed = *list.modifiedIndices(e.dag(), running);
    // Sorted because the test does not depend on the order in which changed positions are
    // reported.
    std::sort(changed.begin(), changed.end());
    // Going from 4 to 2 elements drops positions 2 and 3; 0 and 1 keep their values and must not
    // be listed.
    EXPECT_EQ(changed, (std::vector<uint32_t>{2, 3}));
    // Position 3 is now past the end, and reading it yields -1.
    EXPECT_EQ(e.dag().tValue(count), -1);
    e.dag().commit();
    EXPECT_EQ(elements(running), (std::vector<int64_t>{0, 1}));
    EXPECT_TRUE(e.dag().isCorrectlyCommitted());
}

// Native function that logs its arguments into the vector behind user and returns its first
// argument plus 0.5.
double recordingHost(BSolver*, ExternalBuffer* buffer, void* user) {
    auto* seen = static_cast<std::vector<std::pair<int32_t, double>>*>(user);
    for (uint32_t k = 0; k < buffer->size(); ++k) {
        // The buffer hands back raw words. The tag decides whether a word holds the bits of a
        // double and must be decoded, or is an integer that is simply converted.
        const int64_t word = static_cast<int64_t>(buffer->value(k));
        seen->emplace_back(buffer->tag(k),
                           buffer->tag(k) == ExternalBuffer::kTagDouble ? wordToDouble(word) : static_cast<double>(word));
    }
    // The first argument is the integer index in both uses below, so index 1 returns 1.5.
    const int64_t first = static_cast<int64_t>(buffer->value(0));
    return static_cast<double>(first) + 0.5;
}

TEST(NodeFunctionTest, DoubleArrayAndAggregateOverANativeFunction) {
    // Declared before the builder and the evaluation, because the native function keeps writing
    // through this pointer while nodes are evaluated.
    std::vector<std::pair<int32_t, double>> seen;
    ModelBuilder b;
    std::vector<int64_t> coefficients;
    // Registration comes first: the coefficients passed to it are the ones the external node is
    // then built with.
    b.graph().addStructure(new NodeExternalStructure(recordingHost, nullptr, &seen), coefficients);
    uint32_t native = b.node(kindExternal, {}, coefficients);
    uint32_t array = b.node(kindDoubleFunArray, {range(b, 0, 2), native});
    uint32_t sum = b.node(kindDoubleFunSum, {range(b, 0, 3), native});
    b.objective(b.node(kindDoubleListAt, {array, b.constant(1)}));
    b.objective(sum);
    Evaluation e(b);
    // The array passes (index as an integer, previous element as a double).
    ASSERT_GE(seen.size(), 4u);
    // The first four records come from the array's two elements, two arguments each, so the test
    // expects the array to be evaluated ahead of the sum.
    EXPECT_EQ(seen[0], (std::pair<int32_t, double>{ExternalBuffer::kTagInt, 0.0}));
    EXPECT_EQ(seen[1], (std::pair<int32_t, double>{ExternalBuffer::kTagDouble, 0.0}));
    EXPECT_EQ(seen[2], (std::pair<int32_t, double>{ExternalBuffer::kTagInt, 1.0}));
    // The second element gets the first one as its previous value: 0 + 0.5 = 0.5.
    EXPECT_EQ(seen[3], (std::pair<int32_t, double>{ExternalBuffer::kTagDouble, 0.5}));
    auto& list = asList<double>(e.dag().node(array));
    // The result depends on the index only: 1 + 0.5, even though the previous element was passed
    // too.
    EXPECT_EQ(list.value(e.dag(), array, 1), 1.5);
    // The aggregate passes each index as one integer argument.
    EXPECT_EQ(e.doubleValue(sum), 0.5 + 1.5 + 2.5);
}

TEST(NodeFunctionTest, RangeIteration) {
    ModelBuilder b;
    uint32_t lo = b.intDecision(-5, 5);
    uint32_t hi = b.intDecision(-5, 5);
    uint32_t r = b.node(kindRange, {lo, hi});
    // Shares its start with the other range, but its end has no defined value.
    uint32_t undefinedEnd = b.node(kindRange, {lo, b.constant(kIntUndefined)});
    uint32_t arg = b.node(kindIntFunArg, {});
    uint32_t f = b.node(kindIntFunction, {arg, b.sum({arg})});
    b.objective(b.node(kindIntFunSum, {r, f}));
    b.objective(b.node(kindIntFunSum, {undefinedEnd, f}));
    Evaluation e(b);
    auto values = [&](uint32_t node) {
        auto& it = static_cast<NodeRange&>(e.dag().node(node));
        // The range node is its own iterator and keeps the position between calls.
        std::vector<int64_t> out;
        // begin() must come first to reset the position; the loop has no step expression because
        // next() advances it.
        for (it.begin(e.dag(), node); it.hasNext(e.dag(), node);) out.push_back(it.next(e.dag(), node));
        return out;
    };
    // Equal bounds leave nothing to iterate.
    e.set({{lo, 3}, {hi, 3}});
    EXPECT_EQ(values(r), std::vector<int64_t>{});
    e.set({{hi, 5}});
    // The end is excluded: from 3 to 5 gives 3 and 4.
    EXPECT_EQ(values(r), (std::vector<int64_t>{3, 4}));
    // The start is 3 at this point, so it is the undefined end that makes the range empty.
    EXPECT_EQ(values(undefinedEnd), std::vector<int64_t>{});
}

TEST(NodeFunctionTest, OperandChecks) {
    struct Case {
        std::function<uint32_t(ModelBuilder&)> build;
        std::string message;
    };
    // Builds an integer function with the given number of parameters and a constant body. With 0
    // parameters only the body is left, which the arity check of the array needs.
    auto intFunction = [](ModelBuilder& b, uint32_t parameters) {
        std::vector<uint32_t> ops;
        for (uint32_t k = 0; k < parameters; ++k) ops.push_back(b.node(kindIntFunArg, {}));
        ops.push_back(b.constant(2));
        return b.node(kindIntFunction, ops);
    };
    // Lambdas that need intFunction capture it by reference, which holds because the table is used
    // within this test only.
    const std::vector<Case> cases = {
        {[](ModelBuilder& b) { return b.node(kindIntFunCall, {}); }, "Node int_fun_call must have at least one child."},
        {[](ModelBuilder& b) { return b.node(kindIntFunCall, {b.constant(1)}); },
         "Child #0 of int_fun_call must be an integer function."},
        {[&](ModelBuilder& b) { return b.node(kindDoubleFunCall, {intFunction(b, 1), b.constant(1)}); },
         "Child #0 of double_fun_call must be a double function."},
        {[&](ModelBuilder& b) { return b.node(kindIntFunCall, {intFunction(b, 2), b.constant(1)}); },
         "Node int_fun_call must pass as many arguments as its function has parameters."},
        {[&](ModelBuilder& b) { return b.node(kindIntFunSum, {intFunction(b, 1)}); },
         "Node int_fun_sum must have at least two children."},
        {[&](ModelBuilder& b) { return b.node(kindIntFunSum, {b.constant(0), intFunction(b, 1)}); },
         "Child #0 of int_fun_sum must be a range."},
        {[&](ModelBuilder& b) { return b.node(kindIntFunMax, {range(b, 0, 2), b.constant(0)}); },
         "Child #1 of int_fun_max must be an integer function."},
        {[&](ModelBuilder& b) { return b.node(kindDoubleFunMin, {range(b, 0, 2), intFunction(b, 1)}); },
         "Child #1 of double_fun_min must be a double function."},
        {[&](ModelBuilder& b) { return b.node(kindIntFunSum, {range(b, 0, 2), intFunction(b, 2)}); },
         "Child #1 of int_fun_sum must take one argument per range."},
        {[&](ModelBuilder& b) { return b.node(kindIntFunArray, {range(b, 0, 2)}); },
         "Node int_fun_array must have two children."},
        {[&](ModelBuilder& b) { return b.node(kindIntFunArray, {b.constant(2), intFunction(b, 1)}); },
         "Child #0 of int_fun_array must be a range."},
        {[&](ModelBuilder& b) { return b.node(kindDoubleFunArray, {range(b, 0, 2), intFunction(b, 1)}); },
         "Child #1 of double_fun_array must be an double function."},
        {[&](ModelBuilder& b) { return b.node(kindIntFunArray, {range(b, 0, 2), intFunction(b, 0)}); },
         "Child #1 of int_fun_array must take one or two arguments."},
    };
    for (const Case& c : cases) {
        // The function, range and node under test are built in a new model for each case.
        ModelBuilder b;
        uint32_t node = c.build(b);
        // A function array gives a list, not a single value, so an element read at position 0 is
        // placed over it. The expected message is still the array's own, raised for the operand of
        // that reader.
        uint32_t reader = node;
        const uint8_t kind = b.graph().kind[node];
        if (kind == kindIntFunArray || kind == kindDoubleFunArray)
            reader = b.node(kind == kindIntFunArray ? kindListAt : kindDoubleListAt, {node, b.constant(0)});
        EXPECT_EQ(checkMessage(b, reader), c.message);
    }
    // The checks of functions and parameters, which their own init skips.
    ModelBuilder b;
    // A body without a parameter, one operand short of what a function needs.
    uint32_t lonely = b.node(kindIntFunction, {b.constant(1)});
    uint32_t arg = b.node(kindIntFunArg, {b.constant(1)});
    // The objective is an unrelated constant, so neither of the two malformed nodes is part of it.
    b.objective(b.constant(0));
    Evaluation e(b);
    // checkChildren is called by hand on the finished Dag, and the error must carry both the code
    // and the text.
    testing::expectKernelError([&] { e.dag().node(lonely).checkChildren(e.dag(), lonely); }, QZ_ERROR_INTERNAL,
                               "Node int_function must have at least two children.");
    testing::expectKernelError([&] { e.dag().node(arg).checkChildren(e.dag(), arg); }, QZ_ERROR_INTERNAL,
                               "Node int_funarg must have no children.");
}

}  // namespace
}  // namespace tarvek
