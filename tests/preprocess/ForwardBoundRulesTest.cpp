/*
 * Checks the intervals that the forward bound rules derive for an expression from its operands,
 * and their verdict on whether an expression may be undefined. Most of it is a table: a row builds
 * a small model and returns one expression, and a shared parameterised body applies the rules to
 * that expression and compares the bounds left in the store. The tests after the table cover what
 * one row cannot show, such as outward rounding, reuse of cached array ranges, active bits and
 * rejected operators. Where a test overrides bounds by hand, it does so after the expressions
 * concerned have been created and before the rule that reads them runs.
 */
#include "preprocess/ForwardBoundRules.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "BoundRuleFixture.h"

namespace tarvek {
namespace {

// No bound on a double. Integers use the codes kIntMinusInfinity and kIntPlusInfinity instead, and
// rows that mix both types expect the codes to be turned into this value.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Declared ahead because the two types need each other: a case stores a function taking the
// fixture by reference, and the fixture derives from an interface parameterised by the case.
class ForwardRuleTest;

// Builds a model, sets bounds once the store exists, and returns the
// expression whose forward rule is applied.
struct ForwardCase {
    const char* name;
    // Receives the fixture as an argument because the table is made when the tests are registered,
    // before any fixture object exists. The model is built only when the row's own test runs.
    std::function<uint32_t(ForwardRuleTest&)> build;
    // Undefined and emptied are different outcomes. The square root over [-4, -1] is expected to
    // be undefined when nothing demands its value, and emptied once the expression is required.
    Expected expected;
};

// The row builders are lambdas outside the class, so they can reach only public members. The
// using-declarations below put the inherited helpers they need into the public section.
class ForwardRuleTest : public BoundRuleFixture, public ::testing::WithParamInterface<ForwardCase> {
public:
    // Either limit may be an infinity code, which the rows use for a side without a bound.
    uint32_t intOf(int64_t lo, int64_t hi) { return intVar(lo, hi); }
    // The array comes first, followed by one index per dimension. The type defaults to integer, so
    // an access into a double table has to name its type.
    uint32_t at(std::initializer_list<uint32_t> operands, uint8_t type = kTypeInt) {
        return expr(QZ_OP_AT, operands, type);
    }
    using BoundRuleFixture::require;
    using BoundRuleFixture::setDoubles;
    using BoundRuleFixture::setInts;
    using BoundRuleFixture::store;
    using BoundRuleFixture::arrayOf;
};

// Passing the same expression as x and y gives a node with one operand repeated, which is how the
// square row is made. Comparison and double rows must override the default integer type.
uint32_t binary(ForwardRuleTest& t, QzOperator op, uint32_t x, uint32_t y, uint8_t type = kTypeInt) {
    return t.expr(op, {x, y}, type);
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ForwardCase. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const ForwardCase& c, std::ostream* out) { *out << c.name; }

// Rows are independent of each other: each one runs against the model of its own fixture. To add
// an operator case, build the operands with variables whose limits are the intervals wanted and
// return the expression to be bounded.
std::vector<ForwardCase> forwardCases() {
    using E = Expected;
    // Used for expected integer results. It is an ordinary int64_t code, not a floating-point
    // infinity.
    const int64_t inf = kIntPlusInfinity;
    // The plain rows can be checked at the interval ends. The sum gives 1 - 2 + 4 = 3 and 3 + 5 +
    // 4 = 12; the subtraction gives 0 - 3 = -3 and 10 - 2 = 8. The product of [-2, 3] and [-4, 1]
    // has the corners 8, -2, -12 and 3, hence [-12, 8]. A remainder by a divisor of at most 5 has
    // a magnitude of at most 4, and a dividend in [0, 2] is below every divisor in [3, 5], so it
    // stays as it is.
    return {
        {"sum", [](ForwardRuleTest& t) { return t.expr(QZ_OP_SUM, {t.intOf(1, 3), t.intOf(-2, 5), t.ic(4)}, kTypeInt); },
         E::ints(3, 12)},
        {"sum with an unbounded operand",
         [](ForwardRuleTest& t) { return t.expr(QZ_OP_SUM, {t.intOf(1, 3), t.intOf(0, kIntPlusInfinity)}, kTypeInt); },
         E::ints(1, inf)},
        // An integer's infinity codes read as no bound in a double rule, not
        // as the numbers 9.22e18 (which made a relaxation's row of stein27
        // bounded there and its MIP end at a wrong optimum).
        {"double sum over an unbounded integer",
         [](ForwardRuleTest& t) {
             // The lower end is 0 + 0 + 26 = 26. One operand without an upper bound is enough to
             // leave the whole sum without one.
             return t.expr(QZ_OP_SUM, {t.floatVar(0, 1), t.intOf(0, kIntPlusInfinity), t.dc(26)}, kTypeDouble);
         },
         E::doubles(26, kInf)},
        {"double sum over a free integer",
         [](ForwardRuleTest& t) {
             // Here both codes have to be translated, one for each end of the result.
             return t.expr(QZ_OP_SUM, {t.floatVar(0, 1), t.intOf(kIntMinusInfinity, kIntPlusInfinity)}, kTypeDouble);
         },
         E::doubles(-kInf, kInf)},
        {"sub", [](ForwardRuleTest& t) { return binary(t, QZ_OP_SUB, t.intOf(0, 10), t.intOf(2, 3)); }, E::ints(-3, 8)},
        {"double sub", [](ForwardRuleTest& t) { return binary(t, QZ_OP_SUB, t.floatVar(0, 10), t.intOf(2, 3), kTypeDouble); },
         E::doubles(-3, 8)},
        {"max", [](ForwardRuleTest& t) { return t.expr(QZ_OP_MAX, {t.intOf(0, 3), t.intOf(2, 5)}, kTypeInt); },
         E::ints(2, 5)},
        {"min", [](ForwardRuleTest& t) { return t.expr(QZ_OP_MIN, {t.intOf(0, 3), t.intOf(2, 5)}, kTypeInt); },
         E::ints(0, 3)},
        {"abs crossing zero", [](ForwardRuleTest& t) { return t.expr(QZ_OP_ABS, {t.intOf(-4, 2)}, kTypeInt); },
         E::ints(0, 4)},
        {"abs of negatives", [](ForwardRuleTest& t) { return t.expr(QZ_OP_ABS, {t.intOf(-5, -2)}, kTypeInt); },
         E::ints(2, 5)},
        {"product crossing zero", [](ForwardRuleTest& t) { return binary(t, QZ_OP_PROD, t.intOf(-2, 3), t.intOf(-4, 1)); },
         E::ints(-12, 8)},
        {"product of one sign", [](ForwardRuleTest& t) { return binary(t, QZ_OP_PROD, t.intOf(2, 3), t.intOf(-3, -2)); },
         E::ints(-9, -4)},
        {"square",
         [](ForwardRuleTest& t) {
             // One variable is used twice on purpose. Two separate variables over [-3, 2] would
             // give the corners 9 and -6, so [-6, 9]; the expected lower bound 0 needs the rule to
             // see that both factors are the same expression.
             const uint32_t x = t.intOf(-3, 2);
             return binary(t, QZ_OP_PROD, x, x);
         },
         E::ints(0, 9)},
        {"scaled square",
         [](ForwardRuleTest& t) {
             // The equal factors are not adjacent, so the square must be found across the constant
             // between them. Then [0, 9] times -2 is [-18, 0], whereas multiplying the intervals
             // one after another would give [-18, 12].
             const uint32_t x = t.intOf(-3, 2);
             return t.expr(QZ_OP_PROD, {x, t.ic(-2), x}, kTypeInt);
         },
         E::ints(-18, 0)},
        // An integer never lies beyond the largest one, so an unbounded
        // integer's square is finite, and times zero it is zero.
        {"zero times an unbounded square",
         [](ForwardRuleTest& t) {
             const uint32_t x = t.intOf(kIntMinusInfinity, kIntPlusInfinity);
             return t.expr(QZ_OP_PROD, {x, x, t.ic(0)}, kTypeInt);
         },
         E::ints(0, 0)},
        {"double product with an infinite bound",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_PROD, t.floatVar(0, kInf), t.floatVar(1, 2), kTypeDouble); },
         E::doubles(-kInf, kInf)},
        {"distance apart", [](ForwardRuleTest& t) { return binary(t, QZ_OP_DIST, t.intOf(0, 3), t.intOf(5, 9)); },
         E::ints(2, 9)},
        {"distance overlapping", [](ForwardRuleTest& t) { return binary(t, QZ_OP_DIST, t.intOf(0, 5), t.intOf(3, 9)); },
         E::ints(0, 9)},
        {"modulo of a signed dividend",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_MOD, t.intOf(-7, 10), t.intOf(3, 5)); }, E::ints(-4, 4)},
        {"modulo of a small dividend",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_MOD, t.intOf(0, 2), t.intOf(3, 5)); }, E::ints(0, 2)},
        {"division by a range touching zero",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_DIV, t.intOf(1, 2), t.intOf(0, 4), kTypeDouble); },
         E::doubles(0.25, kInf)},
        {"division of zero by a range touching zero",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_DIV, t.intOf(0, 2), t.intOf(0, 4), kTypeDouble); },
         E::doubles(0, kInf)},
        // At 0 itself the quotient is +inf (2 / +0), near it from below it
        // tends to -inf: no bound holds.
        {"division by a range ending at zero from below",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_DIV, t.intOf(1, 2), t.intOf(-4, 0), kTypeDouble); },
         E::doubles(-kInf, kInf)},
        // x / 0 is +inf for x > 0 and undefined at 0: never 0 or below.
        {"division of a non-negative range by zero",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_DIV, t.intOf(0, 2), t.ic(0), kTypeDouble); },
         E::doubles(0, kInf)},
        {"division of a non-positive range by zero",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_DIV, t.intOf(-2, 0), t.ic(0), kTypeDouble); },
         E::doubles(-kInf, 0)},
        {"division of zero by zero",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_DIV, t.floatVar(0, 0), t.floatVar(0, 0), kTypeDouble); },
         E::undefined()},
        {"power of ranges",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_POW, t.floatVar(2, 3), t.floatVar(1, 2), kTypeDouble); },
         E::doubles(2, 9)},
        {"even power of a range around zero",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_POW, t.floatVar(-2, 3), t.ic(2), kTypeDouble); },
         E::doubles(0, 9)},
        {"square root of a negative base",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_POW, t.floatVar(-3, -1), t.dc(0.5), kTypeDouble); },
         E::undefined()},
        {"exponent range around zero",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_POW, t.floatVar(2, 3), t.floatVar(-1, 1), kTypeDouble); },
         E::doubles(-kInf, kInf)},
        {"scalar product with an unbounded element",
         [](ForwardRuleTest& t) {
             // The bounds come from pairs of elements: the lower end is 0 * 3 + 1 * 4 = 4, while
             // the first pair has no upper end. The arrays' overall ranges would not do, since 0 *
             // 3 taken for both pairs gives only 0.
             const uint32_t a = t.arrayOf({t.intOf(0, kIntPlusInfinity), t.intOf(1, 2)}, kTypeInt);
             const uint32_t b = t.arrayOf({t.ic(3), t.ic(4)}, kTypeInt);
             return binary(t, QZ_OP_SCALAR, a, b);
         },
         E::ints(4, inf)},
        {"and without operands", [](ForwardRuleTest& t) { return t.expr(QZ_OP_AND, {}, kTypeBool); }, E::ints(1, 1)},
        {"or without operands", [](ForwardRuleTest& t) { return t.expr(QZ_OP_OR, {}, kTypeBool); }, E::ints(0, 0)},
        {"xor without operands", [](ForwardRuleTest& t) { return t.expr(QZ_OP_XOR, {}, kTypeBool); }, E::ints(0, 0)},
        {"xor of a true and a false operand",
         [](ForwardRuleTest& t) { return t.expr(QZ_OP_XOR, {t.intOf(1, 1), t.intOf(0, 0)}, kTypeBool); },
         E::ints(0, 1)},
        {"xor of three true operands",
         [](ForwardRuleTest& t) { return t.expr(QZ_OP_XOR, {t.intOf(1, 1), t.intOf(1, 1), t.intOf(1, 1)}, kTypeBool); },
         E::ints(1, 1)},
        {"not of a false operand", [](ForwardRuleTest& t) { return t.expr(QZ_OP_NOT, {t.intOf(0, 0)}, kTypeBool); },
         E::ints(1, 1)},
        {"equal fixed integers", [](ForwardRuleTest& t) { return binary(t, QZ_OP_EQ, t.intOf(3, 3), t.intOf(3, 3), kTypeBool); },
         E::ints(1, 1)},
        {"equal doubles within the tolerance",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_EQ, t.floatVar(1, 1.0000001), t.floatVar(1, 1), kTypeBool); },
         E::ints(1, 1)},
        {"disjoint ranges are not equal",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_EQ, t.intOf(0, 2), t.intOf(3, 5), kTypeBool); }, E::ints(0, 0)},
        {"less or equal decided false",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_LEQ, t.intOf(5, 9), t.intOf(0, 4), kTypeBool); }, E::ints(0, 0)},
        {"less than undecided",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_LT, t.intOf(0, 5), t.intOf(3, 9), kTypeBool); }, E::ints(0, 1)},
        {"double greater than within the tolerance is false",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_GT, t.floatVar(0, 2.0000001), t.floatVar(2, 3), kTypeBool); },
         E::ints(0, 0)},
        {"if with an undecided condition",
         [](ForwardRuleTest& t) { return t.expr(QZ_OP_IIF, {t.boolVar(), t.intOf(0, 3), t.intOf(5, 9)}, kTypeInt); },
         E::ints(0, 9)},
        {"if with a true condition",
         [](ForwardRuleTest& t) { return t.expr(QZ_OP_IIF, {t.intOf(1, 1), t.intOf(0, 3), t.intOf(5, 9)}, kTypeInt); },
         E::ints(0, 3)},
        {"square root of negatives", [](ForwardRuleTest& t) { return t.expr(QZ_OP_SQRT, {t.floatVar(-4, -1)}, kTypeDouble); },
         E::undefined()},
        {"required square root of negatives",
         [](ForwardRuleTest& t) {
             // Same operand range as the row before. The only difference is the requirement, which
             // an expression without any defined value cannot meet.
             const uint32_t e = t.expr(QZ_OP_SQRT, {t.floatVar(-4, -1)}, kTypeDouble);
             t.require(e);
             return e;
         },
         E::emptied()},
        {"logarithm", [](ForwardRuleTest& t) { return t.expr(QZ_OP_LOG, {t.floatVar(0, 1)}, kTypeDouble); },
         E::doubles(-kInf, 0)},
        {"tangent over a wide range", [](ForwardRuleTest& t) { return t.expr(QZ_OP_TAN, {t.floatVar(1, 2)}, kTypeDouble); },
         E::doubles(-kInf, kInf)},
        {"tangent of a fixed value", [](ForwardRuleTest& t) { return t.expr(QZ_OP_TAN, {t.floatVar(2, 2)}, kTypeDouble); },
         E::doubles(std::tan(2.0), std::tan(2.0))},
        {"cosine over a range", [](ForwardRuleTest& t) { return t.expr(QZ_OP_COS, {t.floatVar(0, 4)}, kTypeDouble); },
         E::doubles(-1, 1)},
        {"round up within the tolerance of a half",
         [](ForwardRuleTest& t) { return t.expr(QZ_OP_ROUND, {t.floatVar(2.5, 3.4999999)}, kTypeInt); }, E::ints(3, 4)},
        {"ceiling beyond the integer range",
         [](ForwardRuleTest& t) { return t.expr(QZ_OP_CEIL, {t.floatVar(1e19, 1e20)}, kTypeInt); }, E::undefined()},
        {"count", [](ForwardRuleTest& t) { return t.expr(QZ_OP_COUNT, {t.listVar(5)}, kTypeInt); }, E::ints(0, 5)},
        {"index of a value outside the domain",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_INDEXOF, t.listVar(5), t.intOf(-3, -1)); }, E::ints(-1, -1)},
        {"index of a value in the domain",
         [](ForwardRuleTest& t) { return binary(t, QZ_OP_INDEXOF, t.listVar(5), t.intOf(2, 7)); }, E::ints(-1, 4)},
        {"array of elements one of which is undefined",
         [](ForwardRuleTest& t) {
             // Kept in a variable because its bounds are replaced after the array has been built
             // around it. The undefined element must drop out of the range: [1, 3] and [5, 5] give
             // [1, 5], while the declared 0 to 100 would have widened it to [0, 100].
             const uint32_t z = t.intOf(0, 100);
             const uint32_t a = t.arrayOf({t.intOf(1, 3), t.intOf(5, 5), z}, kTypeInt);
             t.setInts(z, kIntUndefined, kIntUndefined);
             return a;
         },
         E::ints(1, 5)},
        {"access into constants",
         [](ForwardRuleTest& t) { return t.at({t.arrayOf({t.ic(4), t.ic(9), t.ic(2)}, kTypeInt), t.intOf(1, 2)}); },
         E::ints(2, 9)},
        {"access past the end", [](ForwardRuleTest& t) { return t.at({t.arrayOf({t.ic(4), t.ic(9)}, kTypeInt), t.intOf(2, 5)}); },
         E::undefined()},
        {"access before the start",
         [](ForwardRuleTest& t) { return t.at({t.arrayOf({t.ic(4), t.ic(9)}, kTypeInt), t.intOf(-4, -1)}); }, E::undefined()},
        {"access into a list", [](ForwardRuleTest& t) { return t.at({t.listVar(5), t.intOf(0, 3)}); }, E::ints(-1, 4)},
        {"two-dimensional access into integer and double rows",
         [](ForwardRuleTest& t) {
             // The indices select rows 0 and 1 in column 0, that is [0, +inf] and 0.5, so the
             // lower bound is 0. An integer row inside a double table makes the rule convert the
             // infinity code per row.
             const uint32_t row0 = t.arrayOf({t.intOf(0, kIntPlusInfinity), t.ic(3)}, kTypeInt);
             const uint32_t row1 = t.arrayOf({t.dc(0.5), t.dc(1.5)}, kTypeDouble);
             // Lies outside the row index range. If it were read, its -8 would pull the lower
             // bound below 0.
             const uint32_t row2 = t.arrayOf({t.dc(-8), t.dc(8)}, kTypeDouble);
             const uint32_t table = t.arrayOf({row0, row1, row2}, kTypeDouble);
             return t.at({table, t.intOf(0, 1), t.intOf(0, 0)}, kTypeDouble);
         },
         // The integer element has no upper bound: as a double, none either.
         E::doubles(0, kInf)},
        {"piecewise that must be defined",
         [](ForwardRuleTest& t) {
             // The breakpoints are (0, 1.5) and (10, -2), while the argument ranges over [-5, 20].
             // As the value is required, the expected range is that of the segment between the
             // breakpoints. Extending the line with its slope of -0.35 would reach 3.25 at -5 and
             // -5.5 at 20.
             const uint32_t xs = t.arrayOf({t.ic(0), t.ic(10)}, kTypeInt);
             const uint32_t ys = t.arrayOf({t.dc(1.5), t.ic(-2)}, kTypeDouble);
             const uint32_t e = t.expr(QZ_OP_PIECEWISE, {xs, ys, t.floatVar(-5, 20)}, kTypeDouble);
             t.require(e);
             return e;
         },
         E::doubles(-2, 1.5)},
    };
}

// Only the returned expression is given to the rules, and only once. Nested operands, such as the
// rows of a table, get no rule run of their own, so a row must not count on bounds that would
// first have to be propagated to them.
TEST_P(ForwardRuleTest, Table) {
    const ForwardCase& c = GetParam();
    const uint32_t e = c.build(*this);
    ForwardBoundRules rules(store());
    rules.apply(e);
    expectBounds(store(), e, c.expected, c.name);
}

// GoogleTest demands distinct names within a suite, so the names generated from two rows must not
// coincide.
INSTANTIATE_TEST_SUITE_P(Operators, ForwardRuleTest, ::testing::ValuesIn(forwardCases()),
                         caseName<ForwardCase>);

using ForwardBoundRulesTest = BoundRuleFixture;

// Inexact double sums are widened by their error estimate and a slack of
// about 2^-30 of the largest magnitude; exact ones are not.
TEST_F(ForwardBoundRulesTest, DoubleSumsAreRoundedOutwardsOnlyWhenInexact) {
    // Operands with equal limits make the sum a single point, so any width in the result comes
    // from the rounding and not from the operands.
    const uint32_t inexact = expr(QZ_OP_SUM, {floatVar(0.1, 0.1), floatVar(0.2, 0.2)}, kTypeDouble);
    const uint32_t exact = expr(QZ_OP_SUM, {floatVar(1, 1), floatVar(2, 2)}, kTypeDouble);
    // Ranges of opposite sign whose end sums, 0 - 1 and 1 + 0, are exact, so no widening is
    // expected here either.
    const uint32_t opposite = expr(QZ_OP_SUM, {floatVar(0, 1), floatVar(-1, 0)}, kTypeDouble);
    const uint32_t infinite = expr(QZ_OP_SUM, {floatVar(1, 1), floatVar(-1, 0)}, kTypeDouble);
    // The operands are created with finite limits and overridden in the store afterwards, so that
    // +inf and -inf meet in the lower sum. The upper sum is +inf + 0.
    setDoubles(model().operand(infinite, 0), kInf, kInf);
    setDoubles(model().operand(infinite, 1), -kInf, 0);
    ForwardBoundRules rules(store());
    for (uint32_t e : {inexact, exact, opposite, infinite}) rules.apply(e);
    const double sum = 0.1 + 0.2;
    EXPECT_LT(doubles(inexact).first, sum);
    EXPECT_GT(doubles(inexact).second, sum);
    EXPECT_NEAR(doubles(inexact).first, sum, 2e-9);
    EXPECT_NEAR(doubles(inexact).second, sum, 2e-9);
    // With the tolerance above, this brackets the slack between 2^-31, about 4.7e-10, and 2e-9.
    // The rounding error of 0.1 + 0.2 is below 1e-16, so widening by the error alone would pass
    // the strict comparisons but fail here.
    EXPECT_GT(sum - doubles(inexact).first, std::ldexp(1.0, -31));
    // Compared exactly, so that a slack applied to each sum regardless of exactness would be
    // noticed.
    EXPECT_EQ(doubles(exact), std::make_pair(3.0, 3.0));
    EXPECT_EQ(doubles(opposite), std::make_pair(-1.0, 1.0));
    // +inf + -inf is NaN, which becomes -inf for the lower sum.
    EXPECT_EQ(doubles(infinite), std::make_pair(-kInf, kInf));
}

TEST_F(ForwardBoundRulesTest, AccessIntoConstantsIsCachedAndAWholeDimensionReadsTheArray) {
    const uint32_t table = arrayOf({ic(4), ic(9), ic(2)}, kTypeInt);
    // Covers elements 1 and 2 of three, a proper part of the array, so the access needs a range of
    // its own and creates a cache entry.
    const uint32_t i = intVar(1, 2);
    const uint32_t j = intVar(-5, 10);
    const uint32_t partial = expr(QZ_OP_AT, {table, i}, kTypeInt);
    const uint32_t whole = expr(QZ_OP_AT, {table, j}, kTypeInt);
    ForwardBoundRules rules(store());
    // Gives the array its own bounds while element 1 is still 9. The last access in this test
    // relies on them.
    rules.apply(table);
    EXPECT_EQ(ints(table), std::make_pair(int64_t{2}, int64_t{9}));
    rules.apply(partial);
    // Entries are looked up by the array and the first and last index read. The pointer is used
    // only before clearCache is called.
    const ArrayRangeCache::Entry* entry = rules.arrayRangeCache().find(table, 1, 2);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->minimum, 2);
    EXPECT_EQ(entry->maximum, 9);
    // A second propagation reads the entry: changing an element's bounds
    // behind the cache's back does not show.
    setInts(model().operand(table, 1), 7, 7);
    // Removes the range left by the first application, so that the next result shows what the rule
    // reads now and not what was stored before.
    setInts(partial, kIntMinusInfinity, kIntPlusInfinity);
    rules.apply(partial);
    EXPECT_EQ(ints(partial), std::make_pair(int64_t{2}, int64_t{9}));
    // After this the elements are read again: 7 and 2 give [2, 7], where the cached entry still
    // gave [2, 9].
    rules.clearCache();
    setInts(partial, kIntMinusInfinity, kIntPlusInfinity);
    rules.apply(partial);
    EXPECT_EQ(ints(partial), std::make_pair(int64_t{2}, int64_t{7}));
    // The clipped range 0..2 covers the array: its own bounds answer.
    rules.apply(whole);
    // Element 1 is 7 by now, so rereading the elements 4, 7 and 2 would give [2, 7]. The 9 shows
    // that the bounds stored for the array itself were used.
    EXPECT_EQ(ints(whole), std::make_pair(int64_t{2}, int64_t{9}));
    // The one entry is that of the partial access, made again after the clearing. The access over
    // the whole dimension adds none.
    EXPECT_EQ(rules.arrayRangeCache().size(), 1u);
}

// An array that may hold an undefined element keeps its active bit; an
// array of empty rows has no scalar to bound it and is not emptied.
TEST_F(ForwardBoundRulesTest, ArrayActiveBitAndEmptyRows) {
    const uint32_t x = intVar(1, 3);
    // A computed element, to which no rule is applied in this test. Nothing has shown it to be
    // defined, so the array holding it cannot be shown to be so either.
    const uint32_t y = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    const uint32_t mayBeUndefined = arrayOf({x, y}, kTypeInt);
    const uint32_t defined = arrayOf({x, ic(7)}, kTypeInt);
    // The outer array has two elements but no scalar below them, so there is no value from which a
    // minimum or maximum could be taken.
    const uint32_t emptyRows = arrayOf({arrayOf({}, kTypeInt), arrayOf({}, kTypeInt)}, kTypeInt);
    ForwardBoundRules rules(store());
    for (uint32_t e : {mayBeUndefined, defined, emptyRows}) rules.apply(e);
    EXPECT_TRUE(store().active(mayBeUndefined));
    EXPECT_FALSE(store().active(defined));
    EXPECT_EQ(ints(defined), std::make_pair(int64_t{1}, int64_t{7}));
    EXPECT_TRUE(store().emptied.empty());
}

TEST_F(ForwardBoundRulesTest, LocalExpressionsAndUnknownOperators) {
    const uint32_t x = intVar(0, 3);
    const uint32_t local = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    const uint32_t unknown = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    // Set directly on the record, so the test needs no real function around the expression. The
    // rule is then expected to leave the bounds alone: they stay infinite, although x + 1 over [0,
    // 3] would give [1, 4].
    model().record(local).flags |= BModel::kFlagInFunction;
    ForwardBoundRules rules(store());
    rules.apply(local);
    EXPECT_EQ(ints(local), std::make_pair(kIntMinusInfinity, kIntPlusInfinity));
    // The expression is created as a valid sum and only its operator code is overwritten, so its
    // operands stay well formed and the operator is the one thing to object to.
    model().record(unknown).op = 48;
    const KernelError error = expectKernelError([&] { rules.apply(unknown); });
    EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
    EXPECT_EQ(error.message(), "Operator 48 is unknown");
    // Puts the valid operator back, so that later uses of the model do not meet the unknown code.
    model().record(unknown).op = QZ_OP_SUM;
}

// Whether an expression may be undefined, from its operator and operands.
TEST_F(ForwardBoundRulesTest, InferUndefined) {
    const uint32_t b = boolVar();
    const uint32_t table = arrayOf({ic(1), ic(2), ic(3)}, kTypeInt);
    const uint32_t inside = expr(QZ_OP_AT, {table, intVar(0, 2)}, kTypeInt);
    // Index 3 is one past the last of three elements. A partial overlap is enough to make the
    // access possibly undefined.
    const uint32_t overlapping = expr(QZ_OP_AT, {table, intVar(0, 3)}, kTypeInt);
    const uint32_t tangent = expr(QZ_OP_TAN, {floatVar(0, 1)}, kTypeDouble);
    // Both ranges contain 0, so 0 / 0 is possible.
    const uint32_t quotient = expr(QZ_OP_DIV, {intVar(0, 3), intVar(0, 3)}, kTypeDouble);
    // The dividend is at least 1, so a divisor of 0 yields an infinity, which counts as defined.
    const uint32_t safeQuotient = expr(QZ_OP_DIV, {intVar(1, 3), intVar(0, 3)}, kTypeDouble);
    const uint32_t root = expr(QZ_OP_SQRT, {floatVar(-1, 1)}, kTypeDouble);
    const uint32_t positiveRoot = expr(QZ_OP_SQRT, {floatVar(0, 1)}, kTypeDouble);
    // An infinite end of a double operand is enough for a sum to count as possibly undefined, even
    // though no operand here can supply the opposite infinity.
    const uint32_t unboundedSum = expr(QZ_OP_SUM, {floatVar(0, kInf), ic(1)}, kTypeDouble);
    // The doubt is inherited from the root. In the list of cases the root comes first, so its own
    // bit is already settled when this sum is examined.
    const uint32_t sumOfMaybe = expr(QZ_OP_SUM, {root, ic(1)}, kTypeDouble);
    const uint32_t remainder = expr(QZ_OP_MOD, {intVar(0, 3), intVar(0, 3)}, kTypeInt);
    // A negative base with the exponent 0.5 has no real value. The next two expressions remove one
    // of the causes each: an integral exponent, then a base that is not negative.
    const uint32_t fractionalPower = expr(QZ_OP_POW, {floatVar(-1, 4), dc(0.5)}, kTypeDouble);
    const uint32_t integralPower = expr(QZ_OP_POW, {floatVar(-1, 4), ic(2)}, kTypeDouble);
    const uint32_t positivePower = expr(QZ_OP_POW, {floatVar(0, 4), floatVar(0, 1)}, kTypeDouble);
    // Both operands can be infinite, and infinity divided by infinity is NaN. With the finite
    // divisor of the next expression the quotient stays defined, although it may be infinite.
    const uint32_t infiniteQuotient = expr(QZ_OP_DIV, {floatVar(1, kInf), floatVar(1, kInf)}, kTypeDouble);
    const uint32_t unboundedDividend = expr(QZ_OP_DIV, {floatVar(1, kInf), intVar(1, 3)}, kTypeDouble);
    struct Case {
        uint32_t e;
        bool mayBeUndefined;
    };
    // The order matters where one case is an operand of another, because the bit left by the
    // earlier one is in the store when the later one is examined.
    const std::vector<Case> cases = {
        {b, false},           {table, false},        {inside, false},     {overlapping, true},
        {tangent, true},      {quotient, true},      {safeQuotient, false}, {root, true},
        {positiveRoot, false}, {unboundedSum, true}, {sumOfMaybe, true},  {remainder, true},
        {fractionalPower, true}, {integralPower, false}, {positivePower, false}, {infiniteQuotient, true},
        {unboundedDividend, false},
    };
    ForwardBoundRules rules(store());
    for (const Case& c : cases) {
        // Switched on first, so that a result of false proves that the inference cleared the bit
        // rather than finding it off.
        store().activeBits.set(c.e);
        rules.inferUndefined(c.e);
        EXPECT_EQ(store().active(c.e), c.mayBeUndefined) << model().expressionToString(c.e);
    }
    // Being possibly undefined is no contradiction while nothing requires the value, so no domain
    // may have been emptied by these inferences.
    EXPECT_TRUE(store().emptied.empty());
}

}  // namespace
}  // namespace tarvek
