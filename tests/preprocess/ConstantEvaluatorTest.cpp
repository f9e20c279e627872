#include "preprocess/ConstantEvaluator.h"

#include <cmath>
#include <limits>

#include "ModelFixture.h"

namespace tarvek {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

int64_t d(double v) { return doubleToWord(v); }

EvaluationResult evaluateList(int32_t op, int32_t type, const std::vector<int64_t>& values) {
    EvaluationResult result;
    const auto n = static_cast<uint32_t>(values.size());
    evaluateOperator(result, op, SingleListEvaluatorIterator(type, values, 0), SingleListEvaluatorIterator(type, values, n));
    return result;
}

struct ListCase {
    const char* name;
    int32_t op;
    int32_t type;
    std::vector<int64_t> values;
    int32_t resultType;
    int64_t result;  // an int64, or the bits of a double
};

TEST(ConstantEvaluatorTest, OperatorsOverValueLists) {
    const std::vector<ListCase> cases = {
        {"sum of integers", QZ_OP_SUM, kTypeInt, {2, 3}, kTypeInt, 5},
        {"sum wraps", QZ_OP_SUM, kTypeInt, {kMax, 1}, kTypeInt, kMin},
        {"difference wraps", QZ_OP_SUB, kTypeInt, {kMin + 1, 2}, kTypeInt, kMax},
        {"product wraps", QZ_OP_PROD, kTypeInt, {kMax, 2}, kTypeInt, -2},
        {"product of doubles", QZ_OP_PROD, kTypeDouble, {d(1.5), d(-2)}, kTypeDouble, d(-3.0)},
        {"max of nothing", QZ_OP_MAX, kTypeInt, {}, kTypeInt, kMin + 1},
        {"min of nothing", QZ_OP_MIN, kTypeInt, {}, kTypeInt, kMax},
        {"min", QZ_OP_MIN, kTypeInt, {4, -2, 9}, kTypeInt, -2},
        {"eq within tolerance", QZ_OP_EQ, kTypeDouble, {d(1.0000001), d(1)}, kTypeBool, 1},
        {"neq within tolerance", QZ_OP_NEQ, kTypeDouble, {d(1.0000001), d(1)}, kTypeBool, 0},
        {"gt within tolerance", QZ_OP_GT, kTypeDouble, {d(1.0000001), d(1)}, kTypeBool, 0},
        {"geq within tolerance", QZ_OP_GEQ, kTypeDouble, {d(0.9999999), d(1)}, kTypeBool, 1},
        {"lt of integers", QZ_OP_LT, kTypeInt, {3, 4}, kTypeBool, 1},
        {"leq of integers", QZ_OP_LEQ, kTypeInt, {5, 4}, kTypeBool, 0},
        {"not", QZ_OP_NOT, kTypeBool, {0}, kTypeBool, 1},
        {"and of nothing", QZ_OP_AND, kTypeBool, {}, kTypeBool, 1},
        {"and", QZ_OP_AND, kTypeBool, {1, 0, 1}, kTypeBool, 0},
        {"or of nothing", QZ_OP_OR, kTypeBool, {}, kTypeBool, 0},
        {"or", QZ_OP_OR, kTypeBool, {0, 1}, kTypeBool, 1},
        {"xor of nothing", QZ_OP_XOR, kTypeBool, {}, kTypeBool, 0},
        {"xor of three", QZ_OP_XOR, kTypeBool, {1, 1, 1}, kTypeBool, 1},
        {"abs", QZ_OP_ABS, kTypeInt, {-7}, kTypeInt, 7},
        {"abs of the smallest integer", QZ_OP_ABS, kTypeInt, {kMin}, kTypeInt, kMin},
        {"abs of -0.0", QZ_OP_ABS, kTypeDouble, {d(-0.0)}, kTypeDouble, d(0.0)},
        {"distance", QZ_OP_DIST, kTypeInt, {3, 5}, kTypeInt, 2},
        {"distance keeps undefined", QZ_OP_DIST, kTypeInt, {kMin, 0}, kTypeInt, kMin},
        {"distance wraps", QZ_OP_DIST, kTypeInt, {kMax, -2}, kTypeInt, kMax},
        {"division of integers", QZ_OP_DIV, kTypeInt, {7, 2}, kTypeDouble, d(3.5)},
        {"modulo takes the sign of a", QZ_OP_MOD, kTypeInt, {-7, 2}, kTypeInt, -1},
        {"modulo of the smallest finite integer by -1", QZ_OP_MOD, kTypeInt, {kMin + 1, -1}, kTypeInt, 0},
        // As the model evaluates them: a remainder by zero and every operator
        // over an undefined operand are undefined.
        {"modulo by zero", QZ_OP_MOD, kTypeInt, {5, 0}, kTypeInt, kMin},
        {"sum with undefined", QZ_OP_SUM, kTypeInt, {3, kMin, 4}, kTypeInt, kMin},
        {"product with undefined", QZ_OP_PROD, kTypeInt, {kMin, kMin}, kTypeInt, kMin},
        {"max with undefined", QZ_OP_MAX, kTypeInt, {kMin, 2}, kTypeInt, kMin},
        {"comparison with undefined", QZ_OP_LEQ, kTypeInt, {kMin, 2}, kTypeBool, kMin},
        {"comparison with NaN", QZ_OP_EQ, kTypeDouble, {d(kNaN), d(1)}, kTypeBool, kMin},
        {"and with undefined", QZ_OP_AND, kTypeBool, {0, kMin}, kTypeBool, kMin},
        {"not of undefined", QZ_OP_NOT, kTypeBool, {kMin}, kTypeBool, kMin},
        {"round half up", QZ_OP_ROUND, kTypeDouble, {d(2.5)}, kTypeInt, 3},
        {"round negative half", QZ_OP_ROUND, kTypeDouble, {d(-2.5)}, kTypeInt, -2},
        {"ceil of an integer", QZ_OP_CEIL, kTypeInt, {4}, kTypeInt, 4},
        {"ceil with slack", QZ_OP_CEIL, kTypeDouble, {d(3.0000001)}, kTypeInt, 3},
        {"floor", QZ_OP_FLOOR, kTypeDouble, {d(-1.5)}, kTypeInt, -2},
        {"sqrt", QZ_OP_SQRT, kTypeInt, {9}, kTypeDouble, d(3.0)},
        {"log of zero", QZ_OP_LOG, kTypeDouble, {d(0.0)}, kTypeDouble, d(-std::numeric_limits<double>::infinity())},
        {"power", QZ_OP_POW, kTypeInt, {2, 10}, kTypeDouble, d(1024.0)},
    };
    for (const ListCase& c : cases) {
        const EvaluationResult r = evaluateList(c.op, c.type, c.values);
        EXPECT_EQ(r.resultType, c.resultType) << c.name;
        EXPECT_EQ(r.resultValue, c.result) << c.name;
    }
    EXPECT_TRUE(std::isnan(evaluateList(QZ_OP_MAX, kTypeDouble, {d(1.0), d(kNaN)}).doubleValue()));
    EXPECT_TRUE(std::isnan(evaluateList(QZ_OP_MIN, kTypeDouble, {d(kNaN), d(1.0)}).doubleValue()));
}

TEST(ConstantEvaluatorTest, Failures) {
    struct Case {
        int32_t op;
        int32_t type;
        std::vector<int64_t> values;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {QZ_OP_CEIL, kTypeDouble, {d(1e19)}, QZ_ERROR_SOLVER, "Invalid ceil operation (out of bounds)"},
        {QZ_OP_ROUND, kTypeDouble, {d(-1e19)}, QZ_ERROR_SOLVER, "Invalid floor operation (out of bounds)"},
        {QZ_OP_COUNT, kTypeInt, {1}, QZ_ERROR_INTERNAL, "Operator 39 is unknown"},
        {QZ_OP_RANGE, kTypeInt, {1}, QZ_ERROR_INTERNAL, "Operator 47 is unknown"},
        {QZ_OP_AT, kTypeInt, {1}, QZ_ERROR_INTERNAL, "Cannot evaluate at operator with this method"},
        {QZ_OP_CONST, kTypeInt, {1}, QZ_ERROR_INTERNAL, "Cannot evaluate const operator with this method"},
        {QZ_OP_SUB, kTypeInt, {1}, QZ_ERROR_INTERNAL, "Operator 4 has too few operands"},
    };
    for (const Case& c : cases) {
        try {
            evaluateList(c.op, c.type, c.values);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const KernelError& error) {
            EXPECT_EQ(error.code(), c.code) << c.message;
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

using ExpressionEvaluationTest = ModelFixture;

class ValueTable {
public:
    explicit ValueTable(const BModel& model) : values_(model.expressionCount(), 0) {
        for (uint32_t e = 0; e < model.expressionCount(); ++e)
            if (model.record(e).op == QZ_OP_CONST) values_[e] = model.record(e).payload.intValue;
    }
    int64_t& operator[](uint32_t e) { return values_[e]; }
    std::span<const int64_t> span() const { return values_; }

private:
    std::vector<int64_t> values_;
};

TEST_F(ExpressionEvaluationTest, MixedOperandsWorkOnDoubles) {
    const uint32_t sum = expr(QZ_OP_SUM, {ic(2), dc(0.5)}, kTypeDouble);
    const uint32_t intSum = expr(QZ_OP_SUM, {ic(2), ic(3)}, kTypeInt);
    const uint32_t choice = expr(QZ_OP_IIF, {ic(1), ic(2), dc(3.5)}, kTypeDouble);
    ValueTable values(model());
    EvaluationResult r;
    evaluateExpression(r, model(), sum, values.span());
    EXPECT_EQ(r.resultType, kTypeDouble);
    EXPECT_EQ(r.doubleValue(), 2.5);
    evaluateExpression(r, model(), intSum, values.span());
    EXPECT_EQ(r.resultType, kTypeInt);
    EXPECT_EQ(r.resultValue, 5);
    evaluateExpression(r, model(), choice, values.span());
    EXPECT_EQ(r.resultType, kTypeDouble);
    EXPECT_EQ(r.doubleValue(), 2.0);
}

TEST_F(ExpressionEvaluationTest, PiecewiseInterpolatesBetweenBreakpoints) {
    const uint32_t xs = expr(QZ_OP_ARRAY, {ic(0), ic(10)}, kTypeArray, kTypeInt);
    const uint32_t ys = expr(QZ_OP_ARRAY, {ic(0), ic(100)}, kTypeArray, kTypeInt);
    const uint32_t z = floatVar(-5, 20);
    const uint32_t f = expr(QZ_OP_PIECEWISE, {xs, ys, z}, kTypeDouble);
    ValueTable values(model());
    struct Case {
        double z;
        double expected;
    };
    for (const Case& c : std::vector<Case>{{2.5, 25.0}, {10.0, 100.0}, {0.0, 0.0}, {-1.0, kNaN}, {11.0, kNaN}}) {
        values[z] = d(c.z);
        EvaluationResult r;
        evaluateExpression(r, model(), f, values.span());
        EXPECT_EQ(r.resultType, kTypeDouble);
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(r.doubleValue())) << c.z;
        else EXPECT_EQ(r.doubleValue(), c.expected) << c.z;
    }
}

TEST_F(ExpressionEvaluationTest, ArrayAccessFollowsEveryLevel) {
    const uint32_t row0 = expr(QZ_OP_ARRAY, {ic(4), ic(5), ic(6)}, kTypeArray, kTypeInt);
    const uint32_t row1 = expr(QZ_OP_ARRAY, {ic(7), ic(8)}, kTypeArray, kTypeInt);
    const uint32_t matrix = expr(QZ_OP_ARRAY, {row0, row1}, kTypeArray, kTypeInt);
    const uint32_t i = intVar(0, 5), j = intVar(0, 5);
    const uint32_t at = expr(QZ_OP_AT, {matrix, i, j}, kTypeInt);
    const uint32_t asDouble = expr(QZ_OP_AT, {row1, j}, kTypeDouble);
    ValueTable values(model());
    struct Case {
        int64_t i, j, expected;
    };
    for (const Case& c : std::vector<Case>{{0, 2, 6}, {1, 1, 8}, {1, 2, -1}, {2, 0, -1}, {-1, 0, -1}}) {
        values[i] = c.i;
        values[j] = c.j;
        EvaluationResult r;
        evaluateExpression(r, model(), at, values.span());
        EXPECT_EQ(r.resultType, kTypeInt);
        EXPECT_EQ(r.resultValue, c.expected) << c.i << "," << c.j;
    }
    values[j] = 0;
    EvaluationResult r;
    evaluateExpression(r, model(), asDouble, values.span());
    EXPECT_EQ(r.resultType, kTypeDouble);
    EXPECT_EQ(r.doubleValue(), 7.0);
}

TEST_F(ExpressionEvaluationTest, ScalarProductIsIntegerUnlessAnElementIsDouble) {
    const uint32_t a = expr(QZ_OP_ARRAY, {ic(2), ic(3)}, kTypeArray, kTypeInt);
    const uint32_t b = expr(QZ_OP_ARRAY, {ic(4), ic(5)}, kTypeArray, kTypeInt);
    const uint32_t c = expr(QZ_OP_ARRAY, {ic(4), dc(0.5)}, kTypeArray, kTypeDouble);
    const uint32_t big = expr(QZ_OP_ARRAY, {ic(kMax), ic(kMax)}, kTypeArray, kTypeInt);
    const uint32_t shorter = expr(QZ_OP_ARRAY, {ic(1)}, kTypeArray, kTypeInt);
    const uint32_t undefined = expr(QZ_OP_ARRAY, {ic(1), ic(kMin)}, kTypeArray, kTypeInt);
    const uint32_t prefix = expr(QZ_OP_SCALAR, {a, shorter}, kTypeInt);
    const uint32_t withUndefined = expr(QZ_OP_SCALAR, {a, undefined}, kTypeInt);
    const uint32_t ints = expr(QZ_OP_SCALAR, {a, b}, kTypeInt);
    const uint32_t doubles = expr(QZ_OP_SCALAR, {a, c}, kTypeDouble);
    const uint32_t wraps = expr(QZ_OP_SCALAR, {big, a}, kTypeInt);
    ValueTable values(model());
    EvaluationResult r;
    evaluateExpression(r, model(), ints, values.span());
    EXPECT_EQ(r.resultType, kTypeInt);
    EXPECT_EQ(r.resultValue, 23);
    evaluateExpression(r, model(), doubles, values.span());
    EXPECT_EQ(r.resultType, kTypeDouble);
    EXPECT_EQ(r.doubleValue(), 9.5);
    evaluateExpression(r, model(), wraps, values.span());
    EXPECT_EQ(r.resultValue, static_cast<int64_t>(uint64_t(kMax) * 5));
    // The shorter array ends the products; an undefined factor makes the
    // product undefined.
    evaluateExpression(r, model(), prefix, values.span());
    EXPECT_EQ(r.resultValue, 2);
    evaluateExpression(r, model(), withUndefined, values.span());
    EXPECT_EQ(r.resultValue, kMin);
}

TEST_F(ExpressionEvaluationTest, ListOperatorsReadTheGivenListValues) {
    const uint32_t l1 = listVar(4), l2 = listVar(4);
    const uint32_t count = expr(QZ_OP_COUNT, {l1}, kTypeInt);
    const uint32_t where = expr(QZ_OP_INDEXOF, {l1, ic(3)}, kTypeInt);
    const uint32_t at = expr(QZ_OP_AT, {l1, ic(1)}, kTypeInt);
    const uint32_t partition = expr(QZ_OP_PARTITION, {l1, l2}, kTypeBool);
    const uint32_t disjoint = expr(QZ_OP_DISJOINT, {l1, l2}, kTypeBool);
    ValueTable values(model());
    values[l1] = 0;
    values[l2] = 1;
    std::vector<std::vector<int64_t>> lists = {{2, 3}, {0, 1}};
    auto eval = [&](uint32_t e) {
        EvaluationResult r;
        evaluateExpression(r, model(), e, values.span(), lists);
        return r.resultValue;
    };
    EXPECT_EQ(eval(count), 2);
    EXPECT_EQ(eval(where), 1);
    EXPECT_EQ(eval(at), 3);
    EXPECT_EQ(eval(partition), 1);
    EXPECT_EQ(eval(disjoint), 1);
    lists[1] = {1, 3};
    EXPECT_EQ(eval(disjoint), 0);
    lists[1] = {1};
    EXPECT_EQ(eval(partition), 0);
    EXPECT_EQ(eval(disjoint), 1);
}

TEST_F(ExpressionEvaluationTest, ValueListOfASubtractionIsSummedAndDoublesTruncated) {
    const uint32_t sub = expr(QZ_OP_SUB, {intVar(0, 1), intVar(0, 1)}, kTypeInt);
    EXPECT_EQ(evaluateValueList(model(), sub, std::vector<int64_t>{4, 5}), 9);
    const uint32_t sum = expr(QZ_OP_SUM, {floatVar(0, 1)}, kTypeDouble);
    EXPECT_EQ(wordToDouble(evaluateValueList(model(), sum, std::vector<int64_t>{d(0.1), d(0.2)})),
              truncate(0.1 + 0.2));
}

}  // namespace
}  // namespace tarvek
