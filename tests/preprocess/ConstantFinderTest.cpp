#include "preprocess/ConstantFinder.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "PassFixture.h"

namespace tarvek {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

class ConstantFinderTest;

// What the pass should leave the examined expression with.
enum class Outcome { fixedInt, fixedDouble, open, one, undefined, emptied };

struct ConstantCase {
    const char* name;
    // Builds the model and returns the expression examined.
    std::function<uint32_t(ConstantFinderTest&)> build;
    Outcome outcome;
    double value;
    uint32_t count;
    // Sets bounds in the store once the model is complete.
    std::function<void(ConstantFinderTest&, uint32_t)> prepare = nullptr;
};

class ConstantFinderTest : public PassFixture, public ::testing::WithParamInterface<ConstantCase> {};

void PrintTo(const ConstantCase& c, std::ostream* out) { *out << c.name; }

uint32_t atOf(ConstantFinderTest& t, uint32_t array, int64_t index) {
    return t.expr(QZ_OP_AT, {array, t.ic(index)}, kTypeInt);
}

std::vector<ConstantCase> constantCases() {
    using O = Outcome;
    using T = ConstantFinderTest;
    return {
        {"x * 0 with x in [-5, 5]", [](T& t) { return t.expr(QZ_OP_PROD, {t.intVar(-5, 5), t.ic(0)}, kTypeInt); },
         O::fixedInt, 0, 1},
        {"0 * y with y an unbounded double",
         [](T& t) { return t.expr(QZ_OP_PROD, {t.dc(0.0), t.floatVar(-kInf, kInf)}, kTypeDouble); }, O::open, 0, 0},
        {"0 * y with y a bounded double",
         [](T& t) { return t.expr(QZ_OP_PROD, {t.dc(0.0), t.floatVar(-3, 3)}, kTypeDouble); }, O::fixedDouble, 0, 1},
        {"0 * infinity is undefined",
         [](T& t) { return t.expr(QZ_OP_PROD, {t.dc(0.0), t.dc(kInf)}, kTypeDouble); }, O::undefined, 0, 0},
        {"0 * infinity that must be defined",
         [](T& t) { return t.expr(QZ_OP_PROD, {t.dc(0.0), t.dc(kInf)}, kTypeDouble); }, O::emptied, 0, 0,
         [](T& t, uint32_t e) { t.require(e); }},
        {"0 / y with y in [1, 5]", [](T& t) { return t.expr(QZ_OP_DIV, {t.ic(0), t.intVar(1, 5)}, kTypeDouble); },
         O::fixedDouble, 0, 1},
        {"0 / y with y in [-1, 1]", [](T& t) { return t.expr(QZ_OP_DIV, {t.ic(0), t.intVar(-1, 1)}, kTypeDouble); },
         O::open, 0, 0},
        {"pow(x, 0) narrows to 1 without fixing",
         [](T& t) { return t.expr(QZ_OP_POW, {t.floatVar(0.5, 2), t.ic(0)}, kTypeDouble); }, O::one, 1, 0},
        {"at(a, 1) over the constants 3, 4, 5",
         [](T& t) { return atOf(t, t.arrayOf({t.ic(3), t.ic(4), t.ic(5)}, kTypeInt), 1); }, O::fixedInt, 4, 1},
        {"at(a, 3) past the end", [](T& t) { return atOf(t, t.arrayOf({t.ic(3), t.ic(4), t.ic(5)}, kTypeInt), 3); },
         O::open, 0, 0},
        {"at(a, 1) of a decision element", [](T& t) { return atOf(t, t.arrayOf({t.ic(3), t.intVar(0, 9)}, kTypeInt), 1); },
         O::open, 0, 0},
        {"at(at(m, 1), 0) into a nested array",
         [](T& t) {
             const uint32_t row0 = t.arrayOf({t.ic(1), t.ic(2)}, kTypeInt);
             const uint32_t row1 = t.arrayOf({t.ic(7), t.ic(8)}, kTypeInt);
             const uint32_t m = t.expr(QZ_OP_ARRAY, {row0, row1}, kTypeArray, kTypeInt);
             return t.expr(QZ_OP_AT, {m, t.ic(1), t.ic(0)}, kTypeInt);
         },
         O::fixedInt, 7, 1},
        // Operand 0 of the iif is its condition, 1: not the element at 0.
        {"at over an iif choosing an array: its operands are no elements",
         [](T& t) {
             const uint32_t a = t.arrayOf({t.ic(3), t.ic(4)}, kTypeInt);
             const uint32_t b = t.arrayOf({t.ic(5), t.ic(6)}, kTypeInt);
             return atOf(t, t.expr(QZ_OP_IIF, {t.ic(1), a, b}, kTypeArray, kTypeInt), 0);
         },
         O::open, 0, 0},
        {"double at over integers", [](T& t) {
             return t.expr(QZ_OP_AT, {t.arrayOf({t.dc(0.5), t.ic(4)}, kTypeDouble), t.ic(1)}, kTypeDouble);
         }, O::fixedDouble, 4, 1},
        {"and with a false operand", [](T& t) { return t.expr(QZ_OP_AND, {t.boolVar(), t.ic(0)}, kTypeBool); },
         O::fixedInt, 0, 1},
        {"or with a true operand", [](T& t) { return t.expr(QZ_OP_OR, {t.boolVar(), t.ic(1)}, kTypeBool); },
         O::fixedInt, 1, 1},
        {"or with a false operand", [](T& t) { return t.expr(QZ_OP_OR, {t.boolVar(), t.ic(0)}, kTypeBool); }, O::open,
         0, 0},
        {"sum of constants", [](T& t) { return t.expr(QZ_OP_SUM, {t.ic(2), t.ic(3), t.ic(4)}, kTypeInt); }, O::fixedInt,
         9, 1},
        {"a decision with closed bounds and its user",
         [](T& t) { return t.expr(QZ_OP_SUM, {t.intVar(3, 3), t.ic(1)}, kTypeInt); }, O::fixedInt, 4, 2},
        {"a comparison of constants", [](T& t) { return t.expr(QZ_OP_LT, {t.dc(2.5), t.ic(3)}, kTypeBool); },
         O::fixedInt, 1, 1},
        {"an expression inside a function body is never visited",
         [](T& t) {
             const uint32_t s = t.expr(QZ_OP_SUM, {t.ic(2), t.ic(3)}, kTypeInt);
             t.markLocal(s);
             return s;
         },
         O::open, 0, 0},
        {"a modulo by a fixed 0 is undefined, as the graph computes it",
         [](T& t) { return t.expr(QZ_OP_MOD, {t.ic(5), t.ic(0)}, kTypeInt); }, O::undefined, 0, 0},
        {"a rounding out of the integer range is left to the graph",
         [](T& t) { return t.expr(QZ_OP_FLOOR, {t.dc(1e30)}, kTypeInt); }, O::open, 0, 0},
        {"sqrt of a negative constant is undefined, not a constant",
         [](T& t) { return t.expr(QZ_OP_SQRT, {t.ic(-4)}, kTypeDouble); }, O::undefined, 0, 0},
        {"a fold against the bounds empties the domain and still counts",
         [](T& t) { return t.expr(QZ_OP_SUM, {t.ic(2), t.ic(3)}, kTypeInt); }, O::emptied, 0, 1,
         [](T& t, uint32_t e) { t.setInts(e, 0, 1); }},
    };
}

TEST_P(ConstantFinderTest, Table) {
    const ConstantCase& c = GetParam();
    const uint32_t e = c.build(*this);
    if (c.prepare) c.prepare(*this, e);
    EXPECT_EQ(ConstantFinder(pre()).run(), c.count);
    const BoundStore& s = store();
    switch (c.outcome) {
        case Outcome::fixedInt:
            EXPECT_TRUE(s.fixed(e));
            EXPECT_EQ(s.lower(e), static_cast<int64_t>(c.value));
            EXPECT_EQ(s.upper(e), static_cast<int64_t>(c.value));
            break;
        case Outcome::fixedDouble:
            EXPECT_TRUE(s.fixed(e));
            EXPECT_EQ(s.lowerAsDouble(e), c.value);
            EXPECT_EQ(s.upperAsDouble(e), c.value);
            break;
        case Outcome::open:
            EXPECT_FALSE(s.fixed(e));
            EXPECT_FALSE(s.isUndefined(e));
            break;
        case Outcome::one:
            EXPECT_FALSE(s.fixed(e));
            EXPECT_EQ(s.lowerAsDouble(e), 1.0);
            EXPECT_EQ(s.upperAsDouble(e), 1.0);
            break;
        case Outcome::undefined:
            EXPECT_FALSE(s.fixed(e));
            EXPECT_TRUE(s.isUndefined(e));
            break;
        case Outcome::emptied:
            EXPECT_EQ(s.emptied, std::vector<uint32_t>{e});
            break;
    }
    if (c.outcome != Outcome::emptied) {
        EXPECT_TRUE(s.emptied.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Folds, ConstantFinderTest, ::testing::ValuesIn(constantCases()), caseName<ConstantCase>);

}  // namespace
}  // namespace tarvek
