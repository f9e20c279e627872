#include "preprocess/BoundStore.h"

#include <cmath>

#include "ModelFixture.h"
#include "kernel/Numeric.h"

namespace tarvek {
namespace {

int64_t d(double v) { return doubleToWord(v); }

using BoundStoreTest = ModelFixture;

TEST_F(BoundStoreTest, ResetFromTheModel) {
    const uint32_t b = boolVar();
    const uint32_t x = intVar(-3, 7);
    const uint32_t f = floatVar(0.5, 2);
    const uint32_t s = expr(QZ_OP_SUM, {x, ic(2)}, kTypeInt);
    const uint32_t doubles = expr(QZ_OP_ARRAY, {dc(2.5), f}, kTypeArray, kTypeDouble);
    model().addConstraint(expr(QZ_OP_GEQ, {s, ic(0)}, kTypeBool));
    model().addObjective(s, 0);
    BoundStore bounds(solver);
    EXPECT_EQ(bounds.lower(b), 0);
    EXPECT_EQ(bounds.upper(b), 1);
    EXPECT_TRUE(bounds.active(b));
    EXPECT_EQ(bounds.lower(x), -3);
    EXPECT_EQ(bounds.upper(x), 7);
    EXPECT_FALSE(bounds.active(x));
    EXPECT_FALSE(bounds.fixed(x));
    EXPECT_EQ(bounds.lowerAsDouble(f), 0.5);
    EXPECT_EQ(bounds.lower(s), kIntMinusInfinity);
    EXPECT_FALSE(bounds.active(s));  // an objective must be defined
    EXPECT_TRUE(bounds.fixed(ic(2)));
    EXPECT_TRUE(bounds.isFixed(dc(2.5)));
    EXPECT_FALSE(bounds.isFixed(doubles));
    EXPECT_TRUE(std::isinf(bounds.upperAsDouble(doubles)));
    EXPECT_TRUE(bounds.emptied.empty());
    EXPECT_EQ(bounds.constraintReachedObjectives.size(), 1u);
    EXPECT_EQ(bounds.arrayShapes().shape(doubles).size(), 1u);
}

// The bits of the double -0.0 equal the undefined integer code: a bound of a
// double array is read as a double, so -0.0 is a value, not undefined.
TEST_F(BoundStoreTest, NegativeZeroOfADoubleArrayIsNotUndefined) {
    const uint32_t doubles = expr(QZ_OP_ARRAY, {dc(-0.0), dc(1.5)}, kTypeArray, kTypeDouble);
    const uint32_t ints = expr(QZ_OP_ARRAY, {ic(1), ic(2)}, kTypeArray, kTypeInt);
    const uint32_t zero = dc(-0.0);
    model().addObjective(intVar(0, 1), 0);
    BoundStore bounds(solver);
    bounds.lowerBounds[doubles] = d(-0.0);
    bounds.upperBounds[doubles] = d(1.5);
    EXPECT_FALSE(bounds.isUndefined(doubles));
    bounds.upperBounds[doubles] = d(std::nan(""));
    EXPECT_TRUE(bounds.isUndefined(doubles));
    bounds.lowerBounds[ints] = kIntUndefined;
    EXPECT_TRUE(bounds.isUndefined(ints));
    EXPECT_FALSE(bounds.isUndefined(zero));
    EXPECT_TRUE(bounds.isZero(zero));
}

}  // namespace
}  // namespace tarvek
