// Types and values of the scalar operators on ordinary, boundary, undefined
// and infinite inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EvalTestSupport.h"

namespace tarvek {
namespace {

// An operand: a constant of any word, or a boolean expression whose value is
// undefined (a comparison with NaN).
struct Arg {
    enum Kind { kInt, kDouble, kUndefinedBool } kind;
    int64_t i = 0;
    double d = 0.0;
};
Arg I(int64_t v) { return {Arg::kInt, v, 0.0}; }
Arg D(double v) { return {Arg::kDouble, 0, v}; }
const Arg kUndefBool{Arg::kUndefinedBool, 0, 0.0};
const Arg kUndefInt = I(kIntUndefined);
const Arg kPlusInf = I(kIntPlusInfinity);
const Arg kMinusInf = I(kIntMinusInfinity);

struct Expect {
    uint8_t type;
    int64_t i;
    double d;
};
Expect Int(int64_t v) { return {kTypeInt, v, 0.0}; }
Expect Bool(int64_t v) { return {kTypeBool, v, 0.0}; }
Expect Dbl(double v) { return {kTypeDouble, 0, v}; }

struct ValueCase {
    const char* label;
    int op;
    std::vector<Arg> args;
    Expect expected;
};

uint32_t build(EvalModel& m, const Arg& a) {
    switch (a.kind) {
        case Arg::kInt:
            return m.i(a.i);
        case Arg::kDouble:
            return m.d(a.d);
        case Arg::kUndefinedBool:
            break;
    }
    return m.make(QZ_OP_EQ, {m.d(kNaN), m.d(1.0)});
}

void runValueCases(const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.label);
        EvalModel m;
        const uint32_t e = m.model().createExpression(c.op);
        for (const Arg& a : c.args) m.model().addOperand(e, build(m, a));
        m.close(e);
        ASSERT_EQ(m.type(e), c.expected.type);
        if (c.expected.type == kTypeDouble) {
            const double v = m.doubleValue(e);
            EXPECT_TRUE(sameDouble(v, c.expected.d)) << v << " instead of " << c.expected.d;
        } else {
            EXPECT_EQ(m.intValue(e), c.expected.i);
        }
    }
}

TEST(OperatorScalarTest, NaryFolds) {
    runValueCases({
        {"sum of nothing", QZ_OP_SUM, {}, Int(0)},
        {"prod of nothing", QZ_OP_PROD, {}, Int(1)},
        {"and of nothing", QZ_OP_AND, {}, Bool(1)},
        {"or of nothing", QZ_OP_OR, {}, Bool(0)},
        {"xor of nothing", QZ_OP_XOR, {}, Bool(0)},
        {"sum of integers", QZ_OP_SUM, {I(1), I(2), I(39)}, Int(42)},
        {"sum of booleans is an integer", QZ_OP_SUM, {I(1), I(1)}, Int(2)},
        {"sum with a double folds in doubles", QZ_OP_SUM, {I(2), D(0.5)}, Dbl(2.5)},
        {"sum of undefined and a double", QZ_OP_SUM, {kUndefInt, D(0.5)}, Dbl(kNaN)},
        {"sum of +inf and -inf doubles", QZ_OP_SUM, {D(kInf), D(-kInf), D(1.0)}, Dbl(kNaN)},
        {"sum wraps around", QZ_OP_SUM, {I(kIntPlusInfinity - 1), I(3)}, Int(kIntMinusInfinity)},
        {"prod wraps around", QZ_OP_PROD, {I(int64_t{1} << 62), I(4)}, Int(0)},
        {"prod of a negative", QZ_OP_PROD, {I(-3), I(7)}, Int(-21)},
        {"prod of doubles", QZ_OP_PROD, {D(1.5), I(4)}, Dbl(6.0)},
        {"max with undefined", QZ_OP_MAX, {I(3), kUndefInt, I(5)}, Int(kIntUndefined)},
        {"min of integers", QZ_OP_MIN, {I(3), I(5)}, Int(3)},
        {"max of mixed", QZ_OP_MAX, {I(3), D(2.5)}, Dbl(3.0)},
        {"min with an infinite double", QZ_OP_MIN, {D(kInf), I(3)}, Dbl(3.0)},
        {"max with NaN", QZ_OP_MAX, {D(1.0), D(kNaN)}, Dbl(kNaN)},
        {"max with the +inf code", QZ_OP_MAX, {I(3), kPlusInf}, Int(kIntPlusInfinity)},
        {"min with the -inf code", QZ_OP_MIN, {kMinusInf, I(3)}, Int(kIntMinusInfinity)},
        {"and true", QZ_OP_AND, {I(1), I(1)}, Bool(1)},
        {"and false", QZ_OP_AND, {I(1), I(0)}, Bool(0)},
        {"and undefined", QZ_OP_AND, {kUndefBool, I(0)}, Bool(kIntUndefined)},
        {"or true", QZ_OP_OR, {I(0), I(1)}, Bool(1)},
        {"or undefined", QZ_OP_OR, {I(1), kUndefBool}, Bool(kIntUndefined)},
        {"xor odd", QZ_OP_XOR, {I(1), I(1), I(1)}, Bool(1)},
        {"xor even", QZ_OP_XOR, {I(1), I(0), I(1)}, Bool(0)},
    });
}

TEST(OperatorScalarTest, BinaryArithmetic) {
    runValueCases({
        {"sub of integers", QZ_OP_SUB, {I(3), I(10)}, Int(-7)},
        {"sub +inf - +inf", QZ_OP_SUB, {kPlusInf, kPlusInf}, Int(kIntUndefined)},
        {"sub +inf - 7", QZ_OP_SUB, {kPlusInf, I(7)}, Int(kIntPlusInfinity)},
        {"sub 7 - +inf", QZ_OP_SUB, {I(7), kPlusInf}, Int(kIntMinusInfinity)},
        {"sub +inf - -inf", QZ_OP_SUB, {kPlusInf, kMinusInf}, Int(kIntPlusInfinity)},
        {"sub undefined", QZ_OP_SUB, {kUndefInt, I(1)}, Int(kIntUndefined)},
        {"sub with a double", QZ_OP_SUB, {D(1.5), I(1)}, Dbl(0.5)},
        {"sub with a double never gives codes", QZ_OP_SUB, {kUndefInt, D(1.0)}, Dbl(kNaN)},
        {"div", QZ_OP_DIV, {I(7), I(2)}, Dbl(3.5)},
        {"div by zero", QZ_OP_DIV, {I(1), I(0)}, Dbl(kInf)},
        {"div zero by zero", QZ_OP_DIV, {I(0), I(0)}, Dbl(kNaN)},
        {"div of undefined", QZ_OP_DIV, {kUndefInt, I(2)}, Dbl(kNaN)},
        {"mod positive by negative", QZ_OP_MOD, {I(7), I(-2)}, Int(1)},
        {"mod negative by positive", QZ_OP_MOD, {I(-7), I(2)}, Int(-1)},
        {"mod by zero", QZ_OP_MOD, {I(7), I(0)}, Int(kIntUndefined)},
        {"mod of undefined", QZ_OP_MOD, {kUndefInt, I(2)}, Int(kIntUndefined)},
        {"mod of -inf by -1", QZ_OP_MOD, {kMinusInf, I(-1)}, Int(0)},
        {"dist of integers", QZ_OP_DIST, {I(10), I(3)}, Int(7)},
        {"dist reversed", QZ_OP_DIST, {I(3), I(10)}, Int(7)},
        {"dist of doubles", QZ_OP_DIST, {D(1.5), I(-1)}, Dbl(2.5)},
        {"dist reaching the undefined code", QZ_OP_DIST, {kMinusInf, I(1)}, Int(kIntUndefined)},
        {"dist of undefined", QZ_OP_DIST, {I(1), kUndefInt}, Int(kIntUndefined)},
        {"pow", QZ_OP_POW, {I(2), I(10)}, Dbl(1024.0)},
        {"pow of a negative to a fraction", QZ_OP_POW, {I(-8), D(1.0 / 3.0)}, Dbl(kNaN)},
        {"pow of NaN to 0", QZ_OP_POW, {D(kNaN), I(0)}, Dbl(kNaN)},
        {"pow of inf to 0", QZ_OP_POW, {D(kInf), I(0)}, Dbl(1.0)},
        {"pow of -inf to -2", QZ_OP_POW, {D(-kInf), I(-2)}, Dbl(0.0)},
        {"pow of -2 to 3", QZ_OP_POW, {I(-2), I(3)}, Dbl(-8.0)},
        {"abs of -inf", QZ_OP_ABS, {kMinusInf}, Int(kIntPlusInfinity)},
        {"abs of undefined", QZ_OP_ABS, {kUndefInt}, Int(kIntUndefined)},
        {"abs of an integer", QZ_OP_ABS, {I(-3)}, Int(3)},
        {"abs of a double", QZ_OP_ABS, {D(-2.5)}, Dbl(2.5)},
        {"abs of NaN", QZ_OP_ABS, {D(kNaN)}, Dbl(kNaN)},
        {"abs of a boolean is an integer", QZ_OP_ABS, {I(1)}, Int(1)},
    });
}

TEST(OperatorScalarTest, RoundingAndMathematicalFunctions) {
    runValueCases({
        {"round of a half", QZ_OP_ROUND, {D(2.5)}, Int(3)},
        {"round of a negative half", QZ_OP_ROUND, {D(-2.5)}, Int(-2)},
        {"round below a half", QZ_OP_ROUND, {D(0.49)}, Int(0)},
        {"round of an integer", QZ_OP_ROUND, {I(-4)}, Int(-4)},
        {"floor within the slack", QZ_OP_FLOOR, {D(-0.0000001)}, Int(0)},
        {"floor", QZ_OP_FLOOR, {D(-1.5)}, Int(-2)},
        {"floor of NaN", QZ_OP_FLOOR, {D(kNaN)}, Int(kIntUndefined)},
        {"floor of an integer code", QZ_OP_FLOOR, {kPlusInf}, Int(kIntPlusInfinity)},
        {"ceil within the slack", QZ_OP_CEIL, {D(2.0000005)}, Int(2)},
        {"ceil", QZ_OP_CEIL, {D(2.1)}, Int(3)},
        {"ceil of an integer", QZ_OP_CEIL, {I(7)}, Int(7)},
        {"sqrt", QZ_OP_SQRT, {I(4)}, Dbl(2.0)},
        {"sqrt of a negative", QZ_OP_SQRT, {I(-1)}, Dbl(kNaN)},
        {"sqrt of undefined", QZ_OP_SQRT, {kUndefInt}, Dbl(kNaN)},
        {"log of zero", QZ_OP_LOG, {I(0)}, Dbl(-kInf)},
        {"log of a negative", QZ_OP_LOG, {D(-1.0)}, Dbl(kNaN)},
        {"exp of -inf", QZ_OP_EXP, {D(-kInf)}, Dbl(0.0)},
        {"exp of 0", QZ_OP_EXP, {I(0)}, Dbl(1.0)},
        {"sin of inf", QZ_OP_SIN, {D(kInf)}, Dbl(kNaN)},
        {"cos of 0", QZ_OP_COS, {I(0)}, Dbl(1.0)},
        {"tan of 0", QZ_OP_TAN, {I(0)}, Dbl(0.0)},
    });
}

TEST(OperatorScalarTest, RoundingOutsideTheIntegerRangeThrows) {
    // The message names the expression that rounds.
    struct Case {
        int op;
        double x;
        const char* message;
        const char* type;
    };
    const std::vector<Case> cases = {
        {QZ_OP_FLOOR, kInf, "Invalid floor operation (out of bounds)", "floor"},
        {QZ_OP_FLOOR, 1e19, "Invalid floor operation (out of bounds)", "floor"},
        {QZ_OP_ROUND, -kInf, "Invalid floor operation (out of bounds)", "round"},
        {QZ_OP_CEIL, 1e19, "Invalid ceil operation (out of bounds)", "ceil"},
        {QZ_OP_CEIL, -kInf, "Invalid ceil operation (out of bounds)", "ceil"},
    };
    for (const Case& c : cases) {
        EvalModel m;
        const uint32_t e = m.make(c.op, {m.d(c.x)});
        m.close(e);
        int code = -1;
        EXPECT_EQ(kernelMessage([&] { m.word(e); }, &code),
                  std::string(c.message) + " in expression #" + std::to_string(e) + " (type = " + c.type + ")");
        EXPECT_EQ(code, QZ_ERROR_SOLVER);
    }
}

TEST(OperatorScalarTest, Comparisons) {
    runValueCases({
        {"eq within tolerance", QZ_OP_EQ, {D(1.0), D(1.0000005)}, Bool(1)},
        {"eq outside tolerance", QZ_OP_EQ, {D(1.0), D(1.00001)}, Bool(0)},
        {"eq with NaN", QZ_OP_EQ, {D(1.0), D(kNaN)}, Bool(kIntUndefined)},
        {"eq of infinities", QZ_OP_EQ, {D(kInf), D(kInf)}, Bool(1)},
        {"eq of opposite infinities", QZ_OP_EQ, {D(kInf), D(-kInf)}, Bool(0)},
        {"eq of an integer and a double", QZ_OP_EQ, {I(2), D(2.0000001)}, Bool(1)},
        {"eq of integer codes", QZ_OP_EQ, {kPlusInf, kPlusInf}, Bool(1)},
        {"eq of undefined integers", QZ_OP_EQ, {kUndefInt, kUndefInt}, Bool(kIntUndefined)},
        {"neq", QZ_OP_NEQ, {I(3), I(3)}, Bool(0)},
        {"neq within tolerance", QZ_OP_NEQ, {D(3.0), D(3.0000001)}, Bool(0)},
        {"gt within tolerance", QZ_OP_GT, {D(1.0000005), D(1.0)}, Bool(0)},
        {"gt", QZ_OP_GT, {I(2), I(1)}, Bool(1)},
        {"geq within tolerance", QZ_OP_GEQ, {D(0.9999995), D(1.0)}, Bool(1)},
        {"geq with NaN", QZ_OP_GEQ, {D(kNaN), I(1)}, Bool(kIntUndefined)},
        {"lt within tolerance", QZ_OP_LT, {D(1.0), D(1.0000001)}, Bool(0)},
        {"lt of -inf code", QZ_OP_LT, {kMinusInf, I(-5)}, Bool(1)},
        {"leq of undefined", QZ_OP_LEQ, {kUndefInt, I(3)}, Bool(kIntUndefined)},
        {"leq", QZ_OP_LEQ, {I(3), I(3)}, Bool(1)},
    });
}

TEST(OperatorScalarTest, LogicAndConditionals) {
    runValueCases({
        {"not true", QZ_OP_NOT, {I(1)}, Bool(0)},
        {"not false", QZ_OP_NOT, {I(0)}, Bool(1)},
        {"not undefined", QZ_OP_NOT, {kUndefBool}, Bool(kIntUndefined)},
        {"iif then", QZ_OP_IIF, {I(1), I(2), I(3)}, Int(2)},
        {"iif else", QZ_OP_IIF, {I(0), I(2), I(3)}, Int(3)},
        {"iif of booleans", QZ_OP_IIF, {I(0), I(1), I(0)}, Bool(0)},
        {"iif with a double branch", QZ_OP_IIF, {I(1), I(2), D(3.5)}, Dbl(2.0)},
        {"iif choosing the double", QZ_OP_IIF, {I(0), I(2), D(3.5)}, Dbl(3.5)},
        {"iif choosing undefined in doubles", QZ_OP_IIF, {I(1), kUndefInt, D(3.5)}, Dbl(kNaN)},
        {"iif of undefined, double branch", QZ_OP_IIF, {kUndefBool, I(2), D(3.5)}, Dbl(kNaN)},
        {"iif of undefined, integer branches", QZ_OP_IIF, {kUndefBool, I(2), I(3)}, Int(kIntUndefined)},
    });
}

}  // namespace
}  // namespace tarvek
