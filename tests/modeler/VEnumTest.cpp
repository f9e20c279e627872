/*
 * Checks ranges and enumerations through the operations of their types, as running QZP code would
 * reach them. Both kinds of value are iterated by the same walk helper, which is why the
 * enumeration fixture derives from the range fixture. The type operations answer twice: the
 * returned bool says whether the operation applies, and the out value holds its result, so a false
 * return is not the same as a result of 0.
 */
#include "modeler/VEnum.h"
#include "modeler/VRange.h"
#include "modules/CoreModule.h"
#include "../support/QzpTestSupport.h"

namespace tarvek::qzp {
namespace {

using testing::QzpTest;

class RangeEnumTest : public QzpTest {
protected:
    // (key, value) texts of a whole iteration.
    std::vector<std::string> walk(const Value& iterable) {
        Value it;
        // EXPECT_TRUE and not ASSERT_TRUE, since the fatal form can only be used in functions that
        // return void.
        EXPECT_TRUE(iterable.type()->makeIterator(iterable, it));
        AutoValue hold(it);
        std::vector<std::string> out;
        // A new iterator stands before the first element, so next must succeed once before key and
        // value are read.
        while (it.as<VIterator>()->next()) {
            out.push_back(text(it.as<VIterator>()->key()) + ":" + text(it.as<VIterator>()->value()));
        }
        return out;
    }
    Value range(int64_t a, int64_t b) {
        return keep(Value::object(new VRange(rt().core().rangeType(), a, b)));
    }
};

TEST_F(RangeEnumTest, RangesIterateInclusively) {
    EXPECT_EQ(walk(range(1, 3)), (std::vector<std::string>{"1:1", "2:2", "3:3"}));
    // A range whose start is above its end is empty; it does not count down.
    EXPECT_TRUE(walk(range(3, 1)).empty());
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Stepping past the end and then comparing would overflow here, so the iterator has to notice
    // the last element before it increments.
    EXPECT_EQ(walk(range(max - 1, max)).size(), 2u);  // stops at the greatest int
    EXPECT_EQ(walk(range(min, min + 1)).size(), 2u);
    Value out;
    ASSERT_TRUE(rt().core().rangeType()->equals(range(1, 3), range(1, 3), out));
    EXPECT_EQ(out.i, 1);
    ASSERT_TRUE(rt().core().rangeType()->notEquals(range(1, 3), range(1, 4), out));
    EXPECT_EQ(out.i, 1);
    // Comparing a range with an int is refused by the return value, not answered with 0.
    EXPECT_FALSE(rt().core().rangeType()->equals(range(1, 3), Value::integer(1), out));
    EXPECT_EQ(text(range(1, 2)), "range");
}

class EnumTest : public RangeEnumTest {
protected:
    void SetUp() override {
        colors = new VEnum(mainModule(), "colors");
        // The fixture keeps a reference through value, so the raw pointers colors, a and b can be
        // used by the test bodies.
        value = keep(Value::object(colors));
        a = colors->addMember("A", 0);
        b = colors->addMember("B", 1);
    }
    VEnum* colors;
    Value value;
    VEnumMember* a;
    VEnumMember* b;
};

TEST_F(EnumTest, IndexingAndLookup) {
    Type* type = value.type();
    Value out;
    // An int index is an ordinal and a string index is a name. A miss returns false and not nil,
    // and the real 1.0 is refused although it equals the ordinal of B.
    ASSERT_TRUE(type->indexGet(value, Value::integer(1), out));
    EXPECT_EQ(out.ref, b);
    EXPECT_FALSE(type->indexGet(value, Value::integer(2), out));
    EXPECT_FALSE(type->indexGet(value, Value::integer(-1), out));
    ASSERT_TRUE(type->indexGet(value, str("A"), out));
    EXPECT_EQ(out.ref, a);
    EXPECT_FALSE(type->indexGet(value, str("Z"), out));
    EXPECT_FALSE(type->indexGet(value, Value::real(1.0), out));
    ASSERT_TRUE(type->memberGet(value, Value::object(rt().intern("B")), out));
    EXPECT_EQ(out.ref, b);
    EXPECT_EQ(text(value), "enumeration of colors");
    EXPECT_EQ(text(Value::object(a)), "A");
}

TEST_F(EnumTest, IterationAndOrder) {
    EXPECT_EQ(walk(value), (std::vector<std::string>{"0:A", "1:B"}));
    Value out;
    Type* memberType = colors->memberType();
    ASSERT_TRUE(memberType->lessThan(Value::object(a), Value::object(b), out));
    EXPECT_EQ(out.i, 1);
    ASSERT_TRUE(memberType->equals(Value::object(a), Value::object(a), out));
    EXPECT_EQ(out.i, 1);
    // The other enumeration has a member with the same name and ordinal as a, yet the two cannot
    // be ordered: members compare only within their own enumeration. A member is not comparable
    // with its ordinal as an int either.
    VEnum* other = new VEnum(mainModule(), "other");
    keep(Value::object(other));
    VEnumMember* x = other->addMember("A", 0);
    EXPECT_FALSE(memberType->lessThan(Value::object(a), Value::object(x), out));
    EXPECT_FALSE(memberType->equals(Value::object(a), Value::integer(0), out));
    // Fields of members.
    ASSERT_TRUE(memberType->memberGet(Value::object(b), Value::object(rt().intern("ordinal")), out));
    EXPECT_EQ(out.i, 1);
    ASSERT_TRUE(memberType->memberGet(Value::object(b), Value::object(rt().intern("name")), out));
    EXPECT_EQ(text(out), "B");
}

TEST_F(EnumTest, ParseAndReplace) {
    EXPECT_EQ(colors->parse(vstr("B")), b);  // a run-time string finds the member
    // Names are matched with their case, so "b" does not find B.
    EXPECT_EQ(errorOf([&] { colors->parse(vstr("b")); }),
              "The enum 'colors' does not have a member with the name 'b'");
    EXPECT_EQ(callMember(value, "parse", {str("A")}).ref, a);
    // Ordinal 1 is already taken by B, so C replaces it in that slot and the name B is no longer
    // found. The fixture's b is then no longer a member of colors.
    VEnumMember* replaced = colors->addMember("C", 1);
    EXPECT_EQ(colors->find(vstr("B")), nullptr);
    EXPECT_EQ(colors->find(vstr("C")), replaced);
    colors->addMember("E", 4);  // slots 2 and 3 stay empty and are skipped
    EXPECT_EQ(walk(value), (std::vector<std::string>{"0:A", "1:C", "4:E"}));
}

}  // namespace
}  // namespace tarvek::qzp
