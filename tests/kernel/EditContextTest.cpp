// Undoable edits of types and values, and the operand accessors.
#include <gtest/gtest.h>

#include <bit>

#include "EvalTestSupport.h"
#include "kernel/ArrayValue.h"
#include "kernel/EditContext.h"
#include "kernel/OperandIterator.h"

namespace tarvek {
namespace {

// A closed model with one function: argument a, body a + x; x lies outside.
class EditContextTest : public ::testing::Test {
protected:
    // The two asserts at the end guard the premise of the undo tests: a is flagged as inside a
    // function and x is not. If that flagging changed, the later expectations about what rollback
    // restores would lose their meaning, so setup stops there.
    void SetUp() override {
        x = m.intVar(1, 5);
        a = m.make(QZ_OP_ARGUMENT);
        body = m.make(QZ_OP_SUM, {a, x});
        f = m.make(QZ_OP_FUNCTION, {a, body});
        m.make(QZ_OP_SUM, {m.range(0, 2), f});
        m.close();
        ASSERT_TRUE(m.model().record(a).isInFunction());
        ASSERT_FALSE(m.model().record(x).isInFunction());
    }

    EvalModel m;
    uint32_t x = 0, a = 0, body = 0, f = 0;
};

TEST_F(EditContextTest, UnchangedTypesAndComputedBitsAreNotRecorded) {
    EditContext c(m.model());
    c.savepoint();
    // Sets the type a already has, so this edit alone must leave rollback nothing harmful to
    // restore.
    c.setType(a, kTypeUnknown);  // already unknown
    c.markComputed(a);
    c.markComputed(a);  // already computed: nothing more to undo
    // One rollback has to clear the computed bit although it was marked twice.
    c.rollback();
    EXPECT_FALSE(m.solution().isComputed(a));
    EXPECT_EQ(m.model().record(a).type, kTypeUnknown);
}

TEST_F(EditContextTest, OnlyInFunctionExpressionsAreUndone) {
    EditContext c(m.model());
    // Kept to prove that x did not hold 4 beforehand; otherwise the later check for 4 would also
    // pass if setValue did nothing.
    const uint64_t before = m.solution().word(x);
    c.savepoint();
    c.setValue(x, 4);  // outside every function: permanent
    // Two writes under one savepoint take the word from 0 to 7 to 9. Rollback must end at 0, the
    // value at the savepoint, and not at the intermediate 7.
    c.setValue(a, 7);
    c.setValue(a, 9);
    c.setType(a, kTypeInt);
    c.setElementType(a, kTypeInt);
    c.markComputed(a);
    // Bool therefore survives the rollback below, unlike the type set on a.
    c.setType(f, kTypeBool);  // a FUNCTION is never recorded
    c.rollback();
    EXPECT_NE(before, 4u);
    EXPECT_EQ(m.solution().word(x), 4u);
    EXPECT_EQ(m.solution().word(a), 0u);
    EXPECT_EQ(m.model().record(a).type, kTypeUnknown);
    EXPECT_EQ(m.model().record(a).elementType, kTypeUnknown);
    EXPECT_FALSE(m.solution().isComputed(a));
    EXPECT_EQ(m.model().record(f).type, kTypeBool);
}

TEST_F(EditContextTest, NestedSavepoints) {
    EditContext c(m.model());
    c.savepoint();
    c.setValue(a, 1);
    c.setType(a, kTypeInt);
    // The inner savepoint starts from word 1 and type int. The first rollback must return exactly
    // there, and the second goes on to word 0 and unknown type.
    c.savepoint();
    c.setValue(a, 2);
    c.setType(a, kTypeDouble);
    c.markComputed(body);
    c.rollback();
    EXPECT_EQ(m.solution().word(a), 1u);
    EXPECT_EQ(m.model().record(a).type, kTypeInt);
    EXPECT_FALSE(m.solution().isComputed(body));
    c.rollback();
    EXPECT_EQ(m.solution().word(a), 0u);
    EXPECT_EQ(m.model().record(a).type, kTypeUnknown);
    // Each rollback uses up its savepoint, so two of each leave none open.
    EXPECT_FALSE(c.hasSavepoint());
}

TEST_F(EditContextTest, WithoutSavepointEditsArePermanent) {
    EditContext c(m.model());
    // Written before any savepoint exists, so the empty savepoint and rollback that follow must
    // leave 3 in place.
    c.setValue(a, 3);
    c.savepoint();
    c.rollback();
    EXPECT_EQ(m.solution().word(a), 3u);
}

TEST_F(EditContextTest, GuardRollsBackWhenAnExceptionPasses) {
    EditContext c(m.model());
    try {
        c.savepoint();
        // Declared inside the try block, so unwinding destroys the guard before the handler is
        // entered. The checks after the handler then see the restored word 0 and no open
        // savepoint, without an explicit rollback call.
        RollbackGuard guard(&c);
        c.setValue(a, 5);
        throw KernelError(QZ_ERROR_MODEL, "failure");
    } catch (const KernelError&) {
    }
    EXPECT_EQ(m.solution().word(a), 0u);
    EXPECT_FALSE(c.hasSavepoint());
}

TEST(OperandAccessTest, ConversionsBetweenDomains) {
    struct Case {
        bool isDouble;
        int64_t i;
        double d;
        int64_t asInt;
        double asDouble;
        bool undefined;
    };
    // Doubles are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. 1e19 lies beyond the
    // int64_t range and reads as kIntUndefined, yet the operand itself is not undefined; just NaN
    // and the integer code kIntUndefined count as that. The integer infinities become finite
    // doubles of about 9.22e18 in magnitude, not kInf.
    const std::vector<Case> cases = {
        {true, 0, 2.9, 2, 2.9, false},
        {true, 0, -2.9, -2, -2.9, false},
        {true, 0, 1e19, kIntUndefined, 1e19, false},
        {true, 0, kInf, kIntUndefined, kInf, false},
        {true, 0, kNaN, kIntUndefined, kNaN, true},
        {false, kIntPlusInfinity, 0, kIntPlusInfinity, 9.223372036854776e18, false},
        {false, kIntMinusInfinity, 0, kIntMinusInfinity, -9.223372036854776e18, false},
        {false, kIntUndefined, 0, kIntUndefined, kNaN, true},
        {false, 42, 0, 42, 42.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.isDouble ? c.d : static_cast<double>(c.i));
        EvalModel m;
        const uint32_t operand = c.isDouble ? m.d(c.d) : m.i(c.i);
        const uint32_t owner = m.make(QZ_OP_SUM, {operand});
        // Passing owner makes it the objective, so no extra boolean decision is created.
        m.close(owner);
        EditContext context(m.model());
        const OperandIterator it = OperandIterator::begin(context, owner);
        EXPECT_EQ(it.asInt(), c.asInt);
        // NaN compares unequal to itself, so EXPECT_EQ would fail on the rows that expect kNaN.
        EXPECT_TRUE(sameDouble(it.asDouble(), c.asDouble)) << it.asDouble();
        EXPECT_EQ(it.isUndefined(), c.undefined);
        EXPECT_EQ(it.isInteger(), !c.isDouble);
        EXPECT_EQ(it.ownerText(), m.model().expressionToString(owner));
    }
}

TEST(OperandAccessTest, RangePredicates) {
    EvalModel m;
    // A sum without operands gives an empty range: allBoolean holds vacuously and anyDouble finds
    // nothing.
    const uint32_t empty = m.make(QZ_OP_SUM);
    // Integer constants 0 and 1 pass as boolean, while the 0.5 in the next expression is enough to
    // fail allBoolean and satisfy anyDouble.
    const uint32_t bools = m.make(QZ_OP_AND, {m.i(0), m.i(1)});
    const uint32_t mixed = m.make(QZ_OP_SUM, {m.i(0), m.d(0.5)});
    const uint32_t plain = m.make(QZ_OP_AT, {m.array({m.i(3)}), m.i(0)});
    const uint32_t deep = m.make(QZ_OP_AT, {m.array({m.array({m.i(3)})}), m.i(0), m.i(0)});
    m.close(m.make(QZ_OP_SUM, {empty, bools, mixed, plain, deep}));
    EditContext c(m.model());
    auto begin = [&](uint32_t e) { return OperandIterator::begin(c, e); };
    auto end = [&](uint32_t e) { return OperandIterator::end(c, e); };
    EXPECT_TRUE(allBoolean(begin(empty), end(empty)));
    EXPECT_FALSE(anyDouble(begin(empty), end(empty)));
    EXPECT_TRUE(allBoolean(begin(bools), end(bools)));
    EXPECT_FALSE(allBoolean(begin(mixed), end(mixed)));
    EXPECT_TRUE(anyDouble(begin(mixed), end(mixed)));
    EXPECT_FALSE(anyUnknown(begin(mixed), end(mixed)));
    // This is the index operand of plain, the constant 0, whose own operand range still has depth
    // 1.
    const uint32_t scalar = m.model().operand(plain, 1);
    // Depth is one more than the array nesting among the operands: scalars give 1, an array of
    // scalars 2, an array of arrays 3. The index operands, one in plain and two in deep, add
    // nothing.
    EXPECT_EQ(arrayDepth(begin(mixed), end(mixed)), 1u);
    EXPECT_EQ(arrayDepth(begin(plain), end(plain)), 2u);
    EXPECT_EQ(arrayDepth(begin(deep), end(deep)), 3u);
    EXPECT_EQ(arrayDepth(begin(scalar), end(scalar)), 1u);
}

TEST(ArrayValueTest, AtOutOfBound) {
    ArrayValue value;
    value.elements = {1, 2, 3};
    EXPECT_EQ(value.at(2), 3u);
    // kernelMessage writes the code just when it catches a KernelError, so the starting value
    // would remain if nothing were thrown.
    int code = -1;
    // Index 3 equals the element count and is the first one refused; index 2 above is the last
    // valid one.
    EXPECT_EQ(kernelMessage([&] { value.at(3); }, &code), "Index 3 is out of bound for this array.");
    EXPECT_EQ(code, QZ_ERROR_MODEL);
}

}  // namespace
}  // namespace tarvek
