/*
 * Checks helpers that make and test values held as 64-bit words, where the value type decides how
 * a word is read, and the routine that reads a product as a constant times a power of one
 * variable. Doubles are turned into words by `d` before they are compared. A type that an
 * operation cannot handle must raise a KernelError whose message names the operation.
 */
#include "preprocess/ValueTypeOperations.h"

#include <cmath>
#include <limits>

#include "ModelFixture.h"
#include "kernel/Numeric.h"
#include "preprocess/BoundStore.h"

namespace tarvek {
namespace {

int64_t d(double v) { return doubleToWord(v); }

TEST(ValueTypeOperationsTest, ConstantsAndTestsByType) {
    EXPECT_EQ(valueZero(kTypeInt), 0);
    EXPECT_EQ(valueOne(kTypeBool), 1);
    EXPECT_EQ(valueOne(kTypeDouble), d(1.0));
    // Booleans share the integer infinities; their limits are not 0 and 1.
    EXPECT_EQ(valueMin(kTypeBool), kIntMinusInfinity);
    EXPECT_EQ(valueMax(kTypeInt), kIntPlusInfinity);
    EXPECT_EQ(wordToDouble(valueMin(kTypeDouble)), -std::numeric_limits<double>::infinity());
    // Negative zero has other bits than 0.0, so this holds only if the word is compared as a
    // double.
    EXPECT_TRUE(valueIsZero(kTypeDouble, d(-0.0)));
    EXPECT_FALSE(valueIsZero(kTypeDouble, d(std::nan(""))));
    EXPECT_TRUE(valueIsZero(kTypeInt, 0));
    EXPECT_EQ(countOnes(kTypeInt, std::vector<int64_t>{1, 2, 1}), 2);
    // The plain word 1 is not the word of 1.0, so only the first element counts.
    EXPECT_EQ(countOnes(kTypeDouble, std::vector<int64_t>{d(1.0), 1}), 1);
    // With no element the type is never tested. The same type with one element is refused in the
    // next test.
    EXPECT_EQ(countOnes(kTypeCollection, std::vector<int64_t>{}), 0);
}

TEST(ValueTypeOperationsTest, OtherTypesAreRefusedWithTheOperationsName) {
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // Wrapping each call in a lambda delays the throw until the try block below.
    const std::vector<Case> cases = {
        {[] { valueZero(kTypeArray); }, "zero not supported for the given ValueType"},
        {[] { valueOne(kTypeRange); }, "one not supported for the given ValueType"},
        {[] { valueMin(0); }, "minValue not supported for the given ValueType"},
        {[] { valueMax(kTypeFunction); }, "maxValue not supported for the given ValueType"},
        {[] { valueIsZero(kTypeArray, 0); }, "isZero not supported for the given ValueType"},
        {[] { countOnes(kTypeCollection, std::vector<int64_t>{1}); }, "isOne not supported for the given ValueType"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached only when the call returned normally.
            ADD_FAILURE() << c.message;
        } catch (const KernelError& error) {
            EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

using ProductDecompositionTest = ModelFixture;

TEST_F(ProductDecompositionTest, RecognisesAConstantTimesAPowerOfOneVariable) {
    const uint32_t x = intVar(0, 9), y = intVar(0, 9);
    // The nested product must be flattened: x * (2 * x) * 3 is 6 * x^2.
    const uint32_t square = expr(QZ_OP_PROD, {x, expr(QZ_OP_PROD, {ic(2), x}, kTypeInt), ic(3)}, kTypeInt);
    const uint32_t mixed = expr(QZ_OP_PROD, {x, y}, kTypeInt);
    const uint32_t constants = expr(QZ_OP_PROD, {ic(2), ic(3)}, kTypeInt);
    const uint32_t single = expr(QZ_OP_PROD, {x, ic(3)}, kTypeInt);
    BoundStore bounds(solver);
    ProductDecomposition decomposition(bounds);
    double c = 0;
    uint32_t variable = 0;
    int32_t k = 0;
    EXPECT_TRUE(decomposition.decompose(square, c, variable, k));
    EXPECT_EQ(c, 6.0);
    EXPECT_EQ(variable, x);
    EXPECT_EQ(k, 2);
    EXPECT_FALSE(decomposition.decompose(mixed, c, variable, k));
    EXPECT_FALSE(decomposition.decompose(constants, c, variable, k));
    // The power here is only 1, and that is refused as well.
    EXPECT_FALSE(decomposition.decompose(single, c, variable, k));
}

}  // namespace
}  // namespace tarvek
