// The operand checks that closing a model runs on every expression: each
// failing rule with its exact message, and the model left open.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EvalTestSupport.h"
#include "kernel/EditContext.h"
#include "kernel/Operator.h"
#include "kernel/OperandIterator.h"

namespace tarvek {
namespace {

// What a case builds: the checked expression E and, where the message names
// one, the function F.
struct Built {
    uint32_t e;
    uint32_t f = 0;
};

struct CheckCase {
    const char* label;
    std::function<Built(EvalModel&)> build;
    // "$E" and "$F" stand for the descriptions of E and F.
    std::string message;
};

std::string expand(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
        text.replace(at, key.size(), value);
    }
    return text;
}

void runCheckCases(const std::vector<CheckCase>& cases) {
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.label);
        EvalModel m;
        const Built built = c.build(m);
        std::string expected = expand(c.message, "$E", m.model().expressionToString(built.e));
        expected = expand(expected, "$F", m.model().expressionToString(built.f));
        int code = -1;
        EXPECT_EQ(kernelMessage([&] { m.close(); }, &code), expected);
        EXPECT_EQ(code, QZ_ERROR_MODEL);
        EXPECT_FALSE(m.model().isClosed());
    }
}

// A user function of one argument whose body `body` builds from the argument.
uint32_t function1(EvalModel& m, const std::function<uint32_t(uint32_t)>& body) {
    const uint32_t a = m.make(QZ_OP_ARGUMENT);
    return m.make(QZ_OP_FUNCTION, {a, body(a)});
}

double nativeZero(BSolver*, ExternalBuffer*, void*) { return 0.0; }

uint32_t native(EvalModel& m) { return m.model().createNativeFunction(&nativeZero, nullptr); }

TEST(OperatorCheckTest, DefaultCheck) {
    runCheckCases({
        {"equal limits", [](EvalModel& m) { return Built{m.make(QZ_OP_EQ, {m.i(1), m.i(2), m.i(3)})}; },
         "Exactly 2 operands are expected for $E but 3 provided."},
        {"minimum of one", [](EvalModel& m) { return Built{m.make(QZ_OP_MAX)}; },
         "Number of operands is too small for $E: at least 1 operands are expected but 0 provided."},
        {"first operand of a wrong type", [](EvalModel& m) { return Built{m.make(QZ_OP_NOT, {m.i(2)})}; },
         "Operand 1 of $E must be boolean. Type provided: integer."},
        {"second operand of a wrong type", [](EvalModel& m) { return Built{m.make(QZ_OP_MOD, {m.i(1), m.d(2.5)})}; },
         "Operand 2 of $E must be boolean or integer. Type provided: double."},
        {"a list where a number goes",
         [](EvalModel& m) { return Built{m.make(QZ_OP_SUB, {m.i(1), m.make(QZ_OP_LIST, {m.i(3)})})}; },
         "Operand 2 of $E must be boolean, integer or double. Type provided: collection."},
    });
}

TEST(OperatorCheckTest, DecisionBounds) {
    runCheckCases({
        {"float bounds reversed", [](EvalModel& m) { return Built{m.make(QZ_OP_FLOAT, {m.i(3), m.d(1.5)})}; },
         "Boundaries of $E are inconsistent (lower bound > upper bound)."},
        {"int bound not constant",
         [](EvalModel& m) {
             const uint32_t x = m.intVar(0, 5);
             return Built{m.make(QZ_OP_INT, {m.i(0), x})};
         },
         "Boundaries of $E must be constants"},
        {"float bound not constant",
         [](EvalModel& m) { return Built{m.make(QZ_OP_FLOAT, {m.make(QZ_OP_SUM), m.i(1)})}; },
         "Boundaries of $E must be constants"},
        {"int bounds reversed", [](EvalModel& m) { return Built{m.make(QZ_OP_INT, {m.i(5), m.i(4)})}; },
         "Boundaries of $E are inconsistent (lower bound > upper bound)."},
    });
    EvalModel m;
    const uint32_t equal = m.make(QZ_OP_FLOAT, {m.i(1), m.d(1.0)});
    const uint32_t nanBound = m.make(QZ_OP_FLOAT, {m.d(kNaN), m.i(0)});
    m.close(m.make(QZ_OP_SUM, {equal, nanBound}));
    EXPECT_TRUE(m.model().isClosed());
}

TEST(OperatorCheckTest, NaryForms) {
    runCheckCases({
        {"a range alone",
         [](EvalModel& m) { return Built{m.make(QZ_OP_SUM, {m.range(0, 3)})}; },
         "Operand 1 of $E must be boolean, integer or double. Type provided: range."},
        {"a function in plain form",
         [](EvalModel& m) { return Built{m.make(QZ_OP_SUM, {function1(m, [](uint32_t a) { return a; })})}; },
         "Operand 1 of $E must be boolean, integer or double. Type provided: function."},
        {"two ranges",
         [](EvalModel& m) {
             return Built{m.make(QZ_OP_SUM, {m.range(0, 3), m.range(0, 2), function1(m, [](uint32_t a) { return a; })})};
         },
         "Only one range is allowed for $E but 2 provided."},
        {"a function of two arguments",
         [](EvalModel& m) {
             const uint32_t a = m.make(QZ_OP_ARGUMENT);
             const uint32_t b = m.make(QZ_OP_ARGUMENT);
             const uint32_t f = m.make(QZ_OP_FUNCTION, {a, b, m.make(QZ_OP_SUM, {a, b})});
             return Built{m.make(QZ_OP_SUM, {m.range(0, 3), f})};
         },
         "Operand 1 of $E must be a function with 2 operand(s) but 3 provided."},
        {"a function returning an array",
         [](EvalModel& m) {
             const uint32_t f = function1(m, [&](uint32_t a) { return m.array({a}); });
             return Built{m.make(QZ_OP_SUM, {m.range(0, 3), f}), f};
         },
         "The function $F must return a value of type boolean, integer or double. Type provided: array."},
        {"and over a function returning integers",
         [](EvalModel& m) {
             const uint32_t f = function1(m, [&](uint32_t a) { return m.make(QZ_OP_SUM, {a, m.i(1)}); });
             return Built{m.make(QZ_OP_AND, {m.range(0, 3), f}), f};
         },
         "The function $F must return a value of type boolean. Type provided: integer."},
        {"and over a native function",
         [](EvalModel& m) {
             const uint32_t f = native(m);
             return Built{m.make(QZ_OP_AND, {m.range(0, 3), f}), f};
         },
         "The function $F must return a value of type boolean. Type provided: double."},
    });
}

TEST(OperatorCheckTest, UserFunctionShape) {
    // An argument slot holding a decision or a constant would have its type
    // and value overwritten each time the function is applied.
    runCheckCases({
        {"a decision as argument",
         [](EvalModel& m) {
             const uint32_t x = m.intVar(0, 9);
             const uint32_t f = m.make(QZ_OP_FUNCTION, {x, m.make(QZ_OP_SUM, {x, m.i(1)})});
             return Built{m.make(QZ_OP_SUM, {m.range(0, 3), f})};
         },
         "The first N-1 operands of a UserFunction must be expressions with operator 'QzArgument'"},
        {"a constant as argument",
         [](EvalModel& m) {
             const uint32_t c = m.i(5);
             const uint32_t f = m.make(QZ_OP_FUNCTION, {c, m.make(QZ_OP_PROD, {c, m.i(2)})});
             return Built{m.make(QZ_OP_CALL, {f, m.i(3)})};
         },
         "The first N-1 operands of a UserFunction must be expressions with operator 'QzArgument'"},
        {"a function without operands",
         [](EvalModel& m) {
             const uint32_t f = m.make(QZ_OP_FUNCTION);
             m.make(QZ_OP_CALL, {f});
             return Built{f};
         },
         "Number of operands is too small for $E: at least 1 operands are expected but 0 provided."},
        {"a call with too many arguments",
         [](EvalModel& m) {
             const uint32_t f = function1(m, [](uint32_t a) { return a; });
             return Built{m.make(QZ_OP_CALL, {f, m.i(1), m.i(2)}), f};
         },
         "Exactly 1 argument(s) must be passed to the function $F, but 2 provided"},
    });
    // The decision kept its value: the close was refused before any fold.
    EvalModel m;
    const uint32_t x = m.intVar(4, 9);
    const uint32_t f = m.make(QZ_OP_FUNCTION, {x, m.make(QZ_OP_SUM, {x, m.i(1)})});
    const uint32_t s = m.make(QZ_OP_SUM, {m.range(0, 3), f});
    EXPECT_NE(kernelMessage([&] { m.close(s); }), "");
    m.model().removeObjective(0);
    EXPECT_EQ(m.model().record(x).type, kTypeUnknown);
}

TEST(OperatorCheckTest, Arrays) {
    runCheckCases({
        {"a scalar after scalars then an array",
         [](EvalModel& m) { return Built{m.array({m.i(1), m.i(2), m.array({m.i(3)})})}; },
         "Operand 2 of expression array must be a numeric expression."},
        {"a scalar after an array",
         [](EvalModel& m) { return Built{m.array({m.array({m.i(1)}), m.i(2)})}; },
         "Operand 1 of operator 'array must be an array of dimension 1 (as previous operands)."},
        {"range form with three operands",
         [](EvalModel& m) {
             return Built{m.make(QZ_OP_ARRAY, {m.range(0, 3), m.i(5), function1(m, [](uint32_t a) { return a; })})};
         },
         "Exactly 2 operands are expected for $E but 3 provided."},
        {"range form with a function of no argument",
         [](EvalModel& m) {
             return Built{m.make(QZ_OP_ARRAY, {m.range(0, 3), m.make(QZ_OP_FUNCTION, {m.i(4)})})};
         },
         "Operand 1 of $E must be a function with 2 or 3 operands but 1 provided."},
        {"range form with a function returning an array",
         [](EvalModel& m) {
             const uint32_t f = function1(m, [&](uint32_t a) { return m.array({a}); });
             return Built{m.make(QZ_OP_ARRAY, {m.range(0, 3), f}), f};
         },
         "The function $F must return a value of type boolean, integer or double. Type provided: array."},
        {"at with too few indices",
         [](EvalModel& m) {
             const uint32_t a = m.array({m.array({m.i(1), m.i(2)}), m.array({m.i(3), m.i(4)})});
             return Built{m.make(QZ_OP_AT, {a, m.i(0)})};
         },
         "$E is applied to an array of dimension 2 hence it must have 3 operands instead of 2."},
        {"at on a list with two indices",
         [](EvalModel& m) { return Built{m.make(QZ_OP_AT, {m.make(QZ_OP_LIST, {m.i(4)}), m.i(0), m.i(1)})}; },
         "Exactly 2 operands are expected for $E but 3 provided."},
        {"scalar of an array defined by a range",
         [](EvalModel& m) {
             const uint32_t r = m.make(QZ_OP_ARRAY, {m.range(0, 3), function1(m, [](uint32_t a) { return a; })});
             return Built{m.make(QZ_OP_SCALAR, {m.array({m.i(1)}), r})};
         },
         "Operands of expression scalar must be static arrays. Arrays defined with ranges are not supported."},
    });
}

TEST(OperatorCheckTest, Piecewise) {
    auto piecewise = [](EvalModel& m, uint32_t xs, uint32_t ys) {
        return Built{m.make(QZ_OP_PIECEWISE, {xs, ys, m.d(0.5)})};
    };
    runCheckCases({
        {"an array defined by a range",
         [&](EvalModel& m) {
             const uint32_t r = m.make(QZ_OP_ARRAY, {m.range(0, 3), function1(m, [](uint32_t a) { return a; })});
             return piecewise(m, r, m.array({m.i(1), m.i(2), m.i(3)}));
         },
         "Operands of expression piecewise must be static arrays. Arrays defined with ranges are not supported."},
        {"lengths differ",
         [&](EvalModel& m) { return piecewise(m, m.array({m.i(0), m.i(1), m.i(2)}), m.array({m.i(0), m.i(1)})); },
         "Operands 0 and 1 of $E must be two arrays of same length."},
        {"one point", [&](EvalModel& m) { return piecewise(m, m.array({m.i(0)}), m.array({m.i(1)})); },
         "Operand 0 of $E must contain at least two values."},
        {"a decision among the xs",
         [&](EvalModel& m) { return piecewise(m, m.array({m.i(0), m.intVar(1, 2)}), m.array({m.i(0), m.i(1)})); },
         "Operand 0 of $E must contain constant values (integer or double)."},
        {"xs not sorted",
         [&](EvalModel& m) {
             return piecewise(m, m.array({m.i(0), m.i(2), m.i(1)}), m.array({m.i(0), m.i(1), m.i(2)}));
         },
         "Operand 0 of $E must be a sorted array."},
        {"a decision among the ys",
         [&](EvalModel& m) { return piecewise(m, m.array({m.i(0), m.i(1)}), m.array({m.i(0), m.boolVar()})); },
         "Operand 1 of $E must contain constant values (integer or double)."},
    });
}

TEST(OperatorCheckTest, ListsAndSetAlgebra) {
    runCheckCases({
        {"a list range that is not constant",
         [](EvalModel& m) { return Built{m.make(QZ_OP_LIST, {m.intVar(1, 3)})}; }, "Range of $E must be constant"},
        {"a list range of zero", [](EvalModel& m) { return Built{m.make(QZ_OP_LIST, {m.i(0)})}; },
         "Range of $E must be strictly positive."},
        {"a list range above the limit", [](EvalModel& m) { return Built{m.make(QZ_OP_LIST, {m.i(1000001)})}; },
         "Range of $E must be smaller than 1000000."},
        {"partition of lists of two ranges",
         [](EvalModel& m) {
             return Built{m.make(QZ_OP_PARTITION, {m.make(QZ_OP_LIST, {m.i(3)}), m.make(QZ_OP_LIST, {m.i(4)})})};
         },
         "Operand 1 of $E must be a list of range 3 (as previous operands)."},
    });
    EvalModel m;
    m.make(QZ_OP_LIST, {m.i(1000000)});
    m.close();
    EXPECT_TRUE(m.model().isClosed());
}

TEST(OperatorCheckTest, OperatorsWithoutEvaluationSayItByName) {
    const std::vector<int> codes = {QZ_OP_BOOL,     QZ_OP_FLOAT,           QZ_OP_INT,      QZ_OP_LIST,
                                    QZ_OP_CONST,    QZ_OP_ARGUMENT,        QZ_OP_FUNCTION, QZ_OP_NATIVE_FUNCTION,
                                    QZ_OP_RANGE,    QZ_OP_ARRAY};
    EvalModel m;
    const uint32_t e = m.boolVar();
    EditContext context(m.model());
    const OperandIterator begin = OperandIterator::begin(context, e);
    for (int code : codes) {
        const Operator& op = Operator::get(code);
        uint64_t out = 0;
        int error = -1;
        EXPECT_EQ(kernelMessage([&] { op.evaluate(out, begin, begin); }, &error),
                  "Cannot evaluate operator '" + op.name + "' with this method.");
        EXPECT_EQ(error, QZ_ERROR_MODEL);
    }
}

TEST(OperatorCheckTest, TypesAfterClose) {
    EvalModel m;
    const uint32_t x = m.intVar(0, 3);
    const uint32_t y = m.floatVar(0, 1);
    const uint32_t mixed = m.make(QZ_OP_SUM, {m.i(2), m.d(3.5)});
    const uint32_t ints = m.make(QZ_OP_SUM, {m.i(2), m.i(3)});
    const uint32_t list = m.make(QZ_OP_LIST, {m.i(5)});
    const uint32_t arr = m.array({m.array({m.i(1), m.d(0.5)}), m.array({x, m.i(1)})});
    const uint32_t at = m.make(QZ_OP_AT, {arr, m.i(0), m.i(1)});
    const uint32_t f = function1(m, [&](uint32_t a) { return m.make(QZ_OP_PROD, {a, y}); });
    const uint32_t folded = m.make(QZ_OP_SUM, {m.range(0, 3), f});
    const uint32_t pw = m.make(QZ_OP_PIECEWISE, {m.array({m.i(0), m.i(1)}), m.array({m.i(0), m.i(1)}), x});
    const uint32_t call = m.make(QZ_OP_CALL, {native(m), x});
    m.close(m.make(QZ_OP_SUM, {mixed, ints, at, folded, pw, call, m.make(QZ_OP_COUNT, {list})}));
    struct Case {
        uint32_t e;
        uint8_t type;
        uint8_t element;
    };
    for (const Case& c : std::vector<Case>{{mixed, kTypeDouble, kTypeDouble},
                                           {ints, kTypeInt, kTypeInt},
                                           {list, kTypeCollection, kTypeInt},
                                           {arr, kTypeArray, kTypeDouble},
                                           {at, kTypeDouble, kTypeDouble},
                                           {f, kTypeFunction, kTypeFunction},
                                           {folded, kTypeDouble, kTypeDouble},
                                           {pw, kTypeDouble, kTypeDouble},
                                           {call, kTypeDouble, kTypeDouble}}) {
        SCOPED_TRACE(m.model().expressionToString(c.e));
        EXPECT_EQ(m.model().record(c.e).type, c.type);
        EXPECT_EQ(m.model().record(c.e).elementType, c.element);
    }
    // The function's own expressions are typed only while it is applied.
    EXPECT_EQ(m.model().record(m.model().operand(f, 0)).type, kTypeUnknown);
    EXPECT_EQ(m.model().record(m.model().operand(f, 1)).type, kTypeUnknown);
}

}  // namespace
}  // namespace tarvek
