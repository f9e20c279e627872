/*
 * Pins the static operator table of the kernel and the lookups built on it. One expected row per
 * operator code is compared with what Operator::get returns, and the name lookup has to lead back
 * to the same object. Types are bit masks: boolean 1, integer 2, double 4, array 8, collection 16,
 * function 32 and range 64. The later tests rest on the same masks: their text form, the check of
 * one operator as operand of another, and the scalar types of n-ary operators. Unknown codes and
 * names must raise a model error with an exact message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/qzapi.h"
#include "kernel/KernelError.h"
#include "kernel/Operator.h"
#include "KernelTestSupport.h"

namespace tarvek {
namespace {

constexpr uint32_t N = Operator::kNoLimit;

// Expected data for one operator. The row's position in kOperators must equal its code, so a new
// operator goes in at the index of its code and the counts of 48 change with it.
struct OperatorRow {
    int code;
    const char* name;
    const char* symbol;
    uint32_t minOperands;
    uint32_t maxOperands;
    // A mask is a sum of type bits: 103 is 1 + 2 + 4 + 32 + 64, so sum takes booleans, integers,
    // doubles, functions and ranges.
    uint8_t accepted0;  // acceptedTypes(0)
    // Also the expected answer for positions far past the table, which the test probes with
    // position 1000.
    uint8_t accepted1;  // acceptedTypes(1)
    // Kept apart from accepted1 because piecewise differs here: it takes arrays (8) at positions 0
    // and 1, but a scalar (7) at position 2.
    uint8_t accepted2;  // acceptedTypes(2)
    // Mask of the types the operator may yield: 6 for sum means integer or double, depending on
    // the operands.
    uint8_t resultTypes;
    // Set to 1 for bool, float, int and list, the operators that create decisions.
    uint8_t isDecision;
};

// Parts 1.107 and 1.108, Data model tables.
const std::vector<OperatorRow> kOperators = {
    {QZ_OP_BOOL, "bool", "", 0, 0, 1, 1, 1, 1, 1},
    {QZ_OP_FLOAT, "float", "", 2, 2, 7, 7, 7, 4, 1},
    {QZ_OP_CONST, "const", "", 0, 0, 7, 7, 7, 7, 0},
    {QZ_OP_SUM, "sum", "+", 0, N, 103, 103, 103, 6, 0},
    {QZ_OP_SUB, "sub", "-", 2, 2, 7, 7, 7, 6, 0},
    {QZ_OP_PROD, "prod", "*", 0, N, 103, 103, 103, 6, 0},
    {QZ_OP_MAX, "max", "", 1, N, 103, 103, 103, 6, 0},
    {QZ_OP_MIN, "min", "", 1, N, 103, 103, 103, 6, 0},
    {QZ_OP_EQ, "eq", "==", 2, 2, 7, 7, 7, 1, 0},
    {QZ_OP_NEQ, "neq", "!=", 2, 2, 7, 7, 7, 1, 0},
    {QZ_OP_GEQ, "geq", ">=", 2, 2, 7, 7, 7, 1, 0},
    {QZ_OP_LEQ, "leq", "<=", 2, 2, 7, 7, 7, 1, 0},
    {QZ_OP_GT, "gt", ">", 2, 2, 7, 7, 7, 1, 0},
    {QZ_OP_LT, "lt", "<", 2, 2, 7, 7, 7, 1, 0},
    {QZ_OP_IIF, "iif", "", 3, 3, 1, 7, 7, 7, 0},
    {QZ_OP_NOT, "not", "", 1, 1, 1, 1, 1, 1, 0},
    {QZ_OP_AND, "and", "", 0, N, 97, 97, 97, 1, 0},
    {QZ_OP_OR, "or", "", 0, N, 97, 97, 97, 1, 0},
    {QZ_OP_XOR, "xor", "", 0, N, 97, 97, 97, 1, 0},
    {QZ_OP_ABS, "abs", "", 1, 1, 7, 7, 7, 6, 0},
    {QZ_OP_DIST, "dist", "", 2, 2, 7, 7, 7, 6, 0},
    {QZ_OP_DIV, "div", "", 2, 2, 7, 7, 7, 4, 0},
    {QZ_OP_MOD, "mod", "", 2, 2, 3, 3, 3, 2, 0},
    {QZ_OP_ARRAY, "array", "", 0, N, 111, 111, 111, 8, 0},
    {QZ_OP_AT, "at", "", 2, N, 24, 3, 3, 7, 0},
    {QZ_OP_SCALAR, "scalar", "", 2, 2, 8, 8, 8, 6, 0},
    {QZ_OP_CEIL, "ceil", "", 1, 1, 7, 7, 7, 2, 0},
    {QZ_OP_FLOOR, "floor", "", 1, 1, 7, 7, 7, 2, 0},
    {QZ_OP_ROUND, "round", "", 1, 1, 7, 7, 7, 2, 0},
    {QZ_OP_SQRT, "sqrt", "", 1, 1, 7, 7, 7, 4, 0},
    {QZ_OP_LOG, "log", "", 1, 1, 7, 7, 7, 4, 0},
    {QZ_OP_EXP, "exp", "", 1, 1, 7, 7, 7, 4, 0},
    {QZ_OP_POW, "pow", "", 2, 2, 7, 7, 7, 4, 0},
    {QZ_OP_COS, "cos", "", 1, 1, 7, 7, 7, 4, 0},
    {QZ_OP_SIN, "sin", "", 1, 1, 7, 7, 7, 4, 0},
    {QZ_OP_TAN, "tan", "", 1, 1, 7, 7, 7, 4, 0},
    {QZ_OP_INT, "int", "", 2, 2, 3, 3, 3, 2, 1},
    {QZ_OP_PIECEWISE, "piecewise", "", 3, 3, 8, 8, 7, 6, 0},
    {QZ_OP_LIST, "list", "", 1, 1, 3, 3, 3, 16, 1},
    {QZ_OP_COUNT, "count", "", 1, 1, 16, 16, 16, 2, 0},
    {QZ_OP_INDEXOF, "indexOf", "", 2, 2, 16, 3, 3, 2, 0},
    {QZ_OP_PARTITION, "partition", "", 1, 2147483647u, 16, 16, 16, 1, 0},
    {QZ_OP_DISJOINT, "disjoint", "", 1, 2147483647u, 16, 16, 16, 1, 0},
    {QZ_OP_NATIVE_FUNCTION, "nativeFunction", "", 0, 0, 32, 32, 32, 32, 0},
    {QZ_OP_CALL, "call", "", 1, N, 32, 7, 7, 7, 0},
    {QZ_OP_FUNCTION, "function", "", 1, N, 7, 7, 7, 32, 0},
    {QZ_OP_ARGUMENT, "argument", "", 0, 0, 7, 7, 7, 7, 0},
    {QZ_OP_RANGE, "range", "", 2, 2, 3, 3, 3, 64, 0},
};

TEST(OperatorTest, EveryCodeHasItsStaticData) {
    ASSERT_EQ(kOperators.size(), 48u);
    EXPECT_EQ(operatorCodeCount(), 48u);
    for (size_t i = 0; i < kOperators.size(); ++i) {
        const OperatorRow& row = kOperators[i];
        SCOPED_TRACE(row.name);
        // Codes must run from 0 without gaps. The assertion stops at the first misplaced row,
        // since the comparisons after it would then blame the wrong operator.
        ASSERT_EQ(row.code, static_cast<int>(i));
        const Operator& op = Operator::get(row.code);
        EXPECT_EQ(op.code, row.code);
        EXPECT_EQ(op.name, row.name);
        EXPECT_EQ(op.symbol, row.symbol);
        EXPECT_EQ(op.minOperands, row.minOperands);
        EXPECT_EQ(op.maxOperands, row.maxOperands);
        EXPECT_EQ(op.acceptedTypes(0), row.accepted0);
        EXPECT_EQ(op.acceptedTypes(1), row.accepted1);
        EXPECT_EQ(op.acceptedTypes(2), row.accepted2);
        // Piecewise shows which entry is the fallback: position 1000 must give 8 as position 1
        // does, not 7 as position 2 does.
        EXPECT_EQ(op.acceptedTypes(1000), row.accepted1);
        EXPECT_EQ(op.resultTypes, row.resultTypes);
        EXPECT_EQ(op.isDecision, row.isDecision);
        // Compares addresses, so both lookups must return the one shared object and not an equal
        // copy.
        EXPECT_EQ(&Operator::getByName(row.name), &op);
    }
}

TEST(OperatorTest, UnknownCodesAreRefused) {
    // 48 is the first code past the table, whose last valid code is 47; the next case probes just
    // below 0.
    expectKernelError(QZ_ERROR_MODEL, "The operator 48 is not recognized", [] { Operator::get(48); });
    expectKernelError(QZ_ERROR_MODEL, "The operator -1 is not recognized", [] { Operator::get(-1); });
}

TEST(OperatorTest, UnknownNamesAreRefused) {
    EXPECT_EQ(Operator::getByName("iif").code, QZ_OP_IIF);
    // Names match exactly: neither another case nor a shorter spelling finds iif.
    for (const char* name : {"IIF", "if", ""}) {
        expectKernelError(QZ_ERROR_MODEL, std::string("The operator with name '") + name + "' does not exist",
                          [name] { Operator::getByName(name); });
    }
}

TEST(OperatorTest, DescribeTypeMask) {
    struct Case {
        uint8_t mask;
        const char* text;
    };
    // Type names follow ascending bit order, joined by commas with "or" before the last: 97 is 1 +
    // 32 + 64. An empty mask reads "unknown".
    const std::vector<Case> cases = {
        {0, "unknown"},
        {1, "boolean"},
        {2, "integer"},
        {3, "boolean or integer"},
        {6, "integer or double"},
        {7, "boolean, integer or double"},
        {16, "collection"},
        {72, "array or range"},
        {97, "boolean, function or range"},
        {127, "boolean, integer, double, array, collection, function or range"},
    };
    // The cast makes a failure print the mask as a number; a uint8_t would be streamed as a
    // character.
    for (const Case& c : cases) EXPECT_EQ(describeTypeMask(c.mask), c.text) << int(c.mask);
}

// The expectations follow from the table's masks. Eq yields 1, which is in sum's 103; sum yields
// 6, which shares no bit with count's 16. The position matters too: at takes an array (8) in its
// first operand (24) but not as an index (3).
TEST(OperatorTest, AcceptsOperandOperator) {
    EXPECT_TRUE(acceptsOperandOperator(QZ_OP_SUM, 0, QZ_OP_EQ));
    EXPECT_FALSE(acceptsOperandOperator(QZ_OP_COUNT, 0, QZ_OP_SUM));
    EXPECT_TRUE(acceptsOperandOperator(QZ_OP_COUNT, 0, QZ_OP_LIST));
    EXPECT_TRUE(acceptsOperandOperator(QZ_OP_AT, 0, QZ_OP_ARRAY));
    EXPECT_FALSE(acceptsOperandOperator(QZ_OP_AT, 1, QZ_OP_ARRAY));
    EXPECT_TRUE(acceptsOperandOperator(QZ_OP_SUM, 0, QZ_OP_RANGE));
    EXPECT_FALSE(acceptsOperandOperator(QZ_OP_AND, 0, QZ_OP_SUM));
    // Here the operand's code is the unknown one, and it is refused with the same message as in a
    // direct lookup.
    expectKernelError(QZ_ERROR_MODEL, "The operator 99 is not recognized",
                      [] { acceptsOperandOperator(QZ_OP_SUM, 0, 99); });
}

TEST(OperatorTest, NaryScalarTypes) {
    // The downcast is unchecked, so it is valid only while these codes are served by OpNary
    // objects.
    const auto& sum = static_cast<const OpNary&>(Operator::get(QZ_OP_SUM));
    const auto& conj = static_cast<const OpNary&>(Operator::get(QZ_OP_AND));
    // Without the function and range bits, sum's 103 leaves 7 and the 97 of and leaves 1.
    EXPECT_EQ(sum.scalarTypes(), kTypeScalar);
    EXPECT_EQ(conj.scalarTypes(), kTypeBool);
}

}  // namespace
}  // namespace tarvek
