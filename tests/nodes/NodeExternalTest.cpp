/*
 * Exercises nodes that call a host C++ function from the evaluation graph, with arguments handed
 * over in an ExternalBuffer as a type tag and a 64-bit word each. Most tests register a function
 * through addFunction, build a kindExternalEval node on it and let Evaluation run the model. The
 * host function writes what it received into a HostRecord reached through the user data pointer,
 * so the record has to outlive the evaluation. The last test instead runs several Dag objects over
 * one shared graph.
 */
#include "nodes/NodeExternal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "nodes/NodeExternalStructure.h"
#include "ScalarTestSupport.h"

namespace tarvek {
namespace {

using namespace tarvek::testing;

// What the host function saw at its last call, and what it returns.
struct HostRecord {
    std::vector<int32_t> tags;
    std::vector<uint64_t> words;
    // Counts over the record's whole life, unlike the two vectors, which are refilled at each
    // call.
    std::atomic<int> calls{0};
    double result = 0.0;
    bool throwOnNegative = false;
};

double recordingFunction(BSolver*, ExternalBuffer* buffer, void* userData) {
    auto* record = static_cast<HostRecord*>(userData);
    ++record->calls;
    // Clearing first keeps just the latest call's arguments. They are stored before the throw
    // below, so a failing call is recorded too.
    record->tags.clear();
    record->words.clear();
    for (uint32_t k = 0; k < buffer->size(); ++k) {
        record->tags.push_back(buffer->tag(k));
        record->words.push_back(buffer->value(k));
    }
    // The size test comes first because a call may have no arguments. The cast matters because
    // words are unsigned: -1 arrives as 2^64 - 1 and would never compare below zero.
    if (record->throwOnNegative && buffer->size() > 0 && static_cast<int64_t>(buffer->value(0)) < 0) {
        throw std::runtime_error("host failure");
    }
    return record->result;
}

// A deterministic host function: 3 * a - b of its first two arguments read
// by their tags.
double linearFunction(BSolver*, ExternalBuffer* buffer, void*) {
    // A word tagged double holds the bits of a double, while any other word is read as a signed
    // integer. An integer 2 and a double 0.5 thus give 3 * 2 - 0.5 = 5.5.
    auto read = [&](uint32_t k) {
        return buffer->tag(k) == ExternalBuffer::kTagDouble ? wordToDouble(static_cast<int64_t>(buffer->value(k)))
                                                            : static_cast<double>(static_cast<int64_t>(buffer->value(k)));
    };
    return 3.0 * read(0) - read(1);
}

uint32_t addFunction(ModelBuilder& b, QzNativeFunctionPtr f, void* userData) {
    std::vector<int64_t> coefficients;
    // This has to precede the node's creation, since the vector passed here supplies the node's
    // coefficients.
    b.graph().addStructure(new NodeExternalStructure(f, nullptr, userData), coefficients);
    return b.node(kindExternal, {}, coefficients);
}

TEST(NodeExternalTest, TheBufferHoldsTypeCodesAndRawValues) {
    HostRecord record;
    record.result = 2.5;
    ModelBuilder b;
    const uint32_t f = addFunction(b, recordingFunction, &record);
    const uint32_t flag = b.boolDecision();
    const uint32_t x = b.intDecision(-5, 5);
    const uint32_t y = b.floatDecision(-1.0, 1.0);
    // The first operand is the function itself and does not appear in the buffer, which therefore
    // has three entries here.
    const uint32_t call = b.node(kindExternalEval, {f, flag, x, y});
    b.objective(call);
    Evaluation e(b);
    EXPECT_EQ(e.doubleValue(call), 2.5);
    e.set({{flag, 1}, {x, -3}, {y, doubleToWord(0.75)}});
    // The tags are 0 for the bool, 1 for the int and 2 for the double. The -3 is expected
    // sign-extended to 64 bits, and 0.75 as its bit pattern.
    EXPECT_EQ(record.tags, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(record.words, (std::vector<uint64_t>{1, static_cast<uint64_t>(int64_t{-3}),
                                                   static_cast<uint64_t>(doubleToWord(0.75))}));
}

TEST(NodeExternalTest, UndefinedArgumentsReachTheFunctionAsTheirCodes) {
    HostRecord record;
    ModelBuilder b;
    const uint32_t f = addFunction(b, recordingFunction, &record);
    const uint32_t call = b.node(kindExternalEval, {f, b.constant(kIntUndefined), b.doubleConstant(kNaN)});
    b.objective(call);
    Evaluation e(b);
    // A fatal assertion, because the lines below index into words, which has the same length as
    // tags.
    ASSERT_EQ(record.tags, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(static_cast<int64_t>(record.words[0]), kIntUndefined);
    // NaN is unequal to itself, so this needs isnan rather than an equality check.
    EXPECT_TRUE(std::isnan(wordToDouble(static_cast<int64_t>(record.words[1]))));
}

TEST(NodeExternalTest, ResultsAreTruncatedAndNaNIsUndefined) {
    HostRecord record;
    ModelBuilder b;
    const uint32_t f = addFunction(b, recordingFunction, &record);
    const uint32_t x = b.intDecision(0, 10);
    const uint32_t call = b.node(kindExternalEval, {f, x});
    const uint32_t noArgument = b.node(kindExternalEval, {f});
    b.objective(call);
    b.objective(noArgument);
    // This is the next double above 1.0, so the exact comparisons below hold only if the result
    // was truncated. It is set before Evaluation is built because construction already calls the
    // function.
    record.result = 1.0000000000000002;
    Evaluation e(b);
    EXPECT_EQ(e.doubleValue(call), 1.0);
    EXPECT_EQ(e.doubleValue(noArgument), 1.0);
    record.result = kNaN;
    // The graph cannot see that record.result changed. Moving x is what makes the call node run
    // again.
    e.set({{x, 4}});
    EXPECT_TRUE(std::isnan(e.doubleValue(call)));
    EXPECT_TRUE(e.dag().isUndefined(call));
    record.result = kInf;
    e.set({{x, 5}});
    EXPECT_EQ(e.doubleValue(call), kInf);
}

TEST(NodeExternalTest, PicksFailWithoutCallingTheFunctionOrDrawing) {
    HostRecord record;
    record.result = 3.0;
    ModelBuilder b;
    const uint32_t f = addFunction(b, recordingFunction, &record);
    const uint32_t c = b.boolDecision();
    const uint32_t call = b.node(kindExternalEval, {f, c});
    b.objective(call);
    Evaluation e(b);
    // Taken after construction, which has already called the function, so that only calls made by
    // the picks would show.
    const int calls = record.calls;
    uint32_t d = 0;
    uint32_t seed = 99;
    EXPECT_FALSE(e.dag().pickDecrease(call, d, seed));
    EXPECT_FALSE(e.dag().pickIncrease(call, d, seed));
    EXPECT_FALSE(e.dag().pickChange(call, d, seed));
    EXPECT_FALSE(e.dag().pickChange(f, d, seed));
    // A random draw would have advanced the seed.
    EXPECT_EQ(seed, 99u);
    EXPECT_EQ(record.calls, calls);
}

TEST(NodeExternalTest, OperandChecks) {
    HostRecord record;
    {
        ModelBuilder b;
        EXPECT_EQ(checkMessage(b, b.node(kindExternalEval, {})),
                  "Node externaleval must contain at least one child.");
    }
    {
        ModelBuilder b;
        EXPECT_EQ(checkMessage(b, b.node(kindExternalEval, {b.constant(1), b.constant(2)})),
                  "Child of externaleval must be an external callback.");
    }
    {
        ModelBuilder b;
        const uint32_t f = addFunction(b, recordingFunction, &record);
        // The function operand is valid here, so the check gets as far as the array argument.
        EXPECT_EQ(checkMessage(b, b.node(kindExternalEval, {f, b.node(kindIntConstArray, {}, {1})})),
                  "Child of externaleval must have an integer or double domain.");
    }
}

TEST(NodeExternalTest, AThrowingFunctionLeavesTheMoveRolledBack) {
    HostRecord record;
    record.result = 1.0;
    record.throwOnNegative = true;
    ModelBuilder b;
    const uint32_t f = addFunction(b, recordingFunction, &record);
    const uint32_t x = b.intDecision(-5, 5);
    const uint32_t y = b.intDecision(0, 5);
    const uint32_t call = b.node(kindExternalEval, {f, x});
    const uint32_t total = b.sum({x, y});
    b.objective(call);
    b.objective(total);
    Evaluation e(b);
    // Establishes the committed state to return to: x = 2, y = 1, total = 3.
    e.set({{x, 2}, {y, 1}});
    Dag& dag = e.dag();
    dag.setDecisionValue(y, 4);
    // The function's first argument becomes negative, so the propagation below throws while y's
    // change to 4 is also pending.
    dag.setDecisionValue(x, -1);
    try {
        dag.propagate(-1);
        ADD_FAILURE() << "the host's exception did not pass";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "host failure");
    }
    // After the rollback no node may stay scheduled, and each tentative value must equal the
    // committed one. For y, that means 1 again rather than 4.
    for (uint32_t i = 0; i < dag.nodeCount(); ++i) {
        EXPECT_FALSE(dag.propagation().isScheduled(i)) << i;
        EXPECT_EQ(dag.tValue(i), dag.value(i)) << i;
    }
    EXPECT_EQ(dag.value(total), 3);
    EXPECT_TRUE(dag.isCorrectlyCommitted());
    EXPECT_EQ(dag.tentativeViolations(), dag.committedViolations());
    // The next move runs as usual.
    e.set({{x, 3}});
    // 3 + 1 = 4 shows that y kept its committed value; a leftover 4 would give 7.
    EXPECT_EQ(e.value(total), 4);
    EXPECT_EQ(record.words, (std::vector<uint64_t>{3}));
}

TEST(NodeExternalTest, AThrowingFunctionStopsTheConstructionOfTheDag) {
    HostRecord record;
    record.throwOnNegative = true;
    ModelBuilder b;
    const uint32_t f = addFunction(b, recordingFunction, &record);
    // The argument is a constant -1, so the very first evaluation, inside the constructor, throws.
    b.objective(b.node(kindExternalEval, {f, b.constant(-1)}));
    EXPECT_THROW(Evaluation e(b), std::runtime_error);
}

TEST(NodeExternalTest, EveryThreadCallsThroughItsOwnBufferWithoutALock) {
    ModelBuilder b;
    // linearFunction ignores its user data and keeps no state, so threads can run it at once. A
    // shared HostRecord would have its vectors changed concurrently.
    const uint32_t f = addFunction(b, linearFunction, nullptr);
    const uint32_t x = b.intDecision(-50, 50);
    const uint32_t y = b.floatDecision(-10.0, 10.0);
    const uint32_t call = b.node(kindExternalEval, {f, x, y});
    b.objective(call);
    b.close();
    std::unique_ptr<DagFixedFields> graph = b.release();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        // The index t is captured by value because the loop changes it while threads run. The rest
        // is captured by reference, which holds because all threads are joined before those locals
        // go away.
        threads.emplace_back([&, t] {
            Dag dag(*graph, nullptr);
            uint32_t seed = 17 + t;
            for (int k = 0; k < 2000; ++k) {
                const int64_t a = randomInRange(seed, -50, 50);
                // Truncated up front so that the expected result is computed from the same number
                // the decision receives.
                const double c = truncate(-10.0 + 20.0 * randomUnit(seed));
                dag.setDecisionValue(x, a);
                dag.setDecisionValue(y, doubleToWord(c));
                dag.propagate(-1);
                dag.commit();
                // With a = 10 and c = -5 the node should give 35, within the tolerance. The
                // counter is atomic because all threads may increment it.
                if (!approxEqual(dag.doubleValue(call), 3.0 * static_cast<double>(a) - c, 1e-6)) ++mismatches;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tarvek
