/*
 * Checks how bounds on an expression narrow the bounds of its operands. Each table row builds a
 * small model and calls target(), which stores the expression and the operand to look at, sets the
 * expression's bounds and marks it as required. The test body then applies the rule once and
 * compares the operand's bounds with the expected ones; for comparisons it also checks whether the
 * expression is now fixed. A last test shows when nothing may be narrowed. Rows must finish
 * building their model before they touch the store.
 */
#include "preprocess/BackwardBoundRules.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BoundRuleFixture.h"

namespace tarvek {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Declared early because the case holds a function over the fixture, while the fixture takes the
// case as its parameter.
class BackwardRuleTest;

// Builds a model whose expression e must be defined and gets the given
// bounds; the backward rule of e is applied and the operand x checked.
struct BackwardCase {
    const char* name;
    std::function<void(BackwardRuleTest&)> build;
    Expected expected;
    // Read for comparison operators only. True when the narrowed operand bounds alone guarantee
    // the comparison, so that it no longer has to be kept. This is more than equal bounds: rows
    // that expect false also give e the bounds 1 to 1.
    bool fixesComparison = false;
};

class BackwardRuleTest : public BoundRuleFixture, public ::testing::WithParamInterface<BackwardCase> {
public:
    // e gets [lo, hi] (words, or doubles for a double e) and must be defined.
    void target(uint32_t expression, uint32_t checked, double lo, double hi) {
        e = expression;
        x = checked;
        // An integer e reads the infinities as their codes.
        auto word = [](double v) {
            // Casting an infinity to int64_t is undefined behaviour, hence the codes. Finite
            // values are truncated towards zero and are exact only up to 2^53.
            return v == kInf ? kIntPlusInfinity : v == -kInf ? kIntMinusInfinity : static_cast<int64_t>(v);
        };
        // How e is stored decides the setter, whatever the type of x. This is also the first use
        // of the store in most rows, so no expression may be added after it.
        if (store().isDoubleStored(e)) setDoubles(e, lo, hi);
        else setInts(e, word(lo), word(hi));
        // Without this mark the rule would leave the operands alone, as the last test shows.
        require(e);
    }
    using BoundRuleFixture::arrayOf;
    using BoundRuleFixture::setDoubles;
    using BoundRuleFixture::setInts;
    using BoundRuleFixture::store;

    uint32_t e = 0;
    uint32_t x = 0;
};

// Lets googletest show a failing parameter by its name instead of its raw bytes.
void PrintTo(const BackwardCase& c, std::ostream* out) { *out << c.name; }

std::vector<BackwardCase> backwardCases() {
    using E = Expected;
    using T = BackwardRuleTest;
    // Each row gives the interval that the rule derives, cut with the operand's own starting
    // bounds.
    return {
        {"sum x", [](T& t) {
             // x = 5 - [0, 3] = [2, 5].
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_SUM, {x, t.intVar(0, 3)}, kTypeInt), x, 5, 5);
         }, E::ints(2, 5)},
        {"sum y", [](T& t) {
             // 5 - [0, 10] = [-5, 5] is wider than the bounds of y, which must not grow.
             const uint32_t y = t.intVar(0, 3);
             t.target(t.expr(QZ_OP_SUM, {t.intVar(0, 10), y}, kTypeInt), y, 5, 5);
         }, E::ints(0, 3)},
        {"sum with an unbounded operand", [](T& t) {
             // One infinite bound among the other operands is enough to leave x whole at both
             // ends.
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_SUM, {x, t.intVar(0, kIntPlusInfinity)}, kTypeInt), x, 5, 5);
         }, E::ints(0, 10)},
        // Operand bounds near 2^62 sum through boundAdd: no wrapped total
        // cuts the operands, and 10 remains for each.
        {"sum of huge operands", [](T& t) {
             // The three upper bounds add up to 3 * 2^62, which is beyond int64_t.
             const int64_t big = int64_t{1} << 62;
             const uint32_t x = t.intVar(0, big);
             t.target(t.expr(QZ_OP_SUM, {x, t.intVar(0, big), t.intVar(0, big)}, kTypeInt), x, 0, 10);
         }, E::ints(0, 10)},
        {"double sum", [](T& t) {
             const uint32_t x = t.floatVar(0, 10);
             t.target(t.expr(QZ_OP_SUM, {x, t.floatVar(0, 3)}, kTypeDouble), x, 5, 5);
         }, E::doubles(2, 5)},
        {"difference", [](T& t) {
             // y is the first operand minus the result: [0, 4] - [2, 8] = [-8, 2], cut to [0, 2].
             const uint32_t y = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_SUB, {t.intVar(0, 4), y}, kTypeInt), y, 2, 8);
         }, E::ints(0, 2)},
        {"maximum", [](T& t) {
             // The upper end of a maximum holds for every operand; a lower end could be met by
             // either one.
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_MAX, {x, t.intVar(0, 10)}, kTypeInt), x, 0, 6);
         }, E::ints(0, 6)},
        {"minimum under a double", [](T& t) {
             // The lower end 2.5 becomes 2 for an integer x, rounded outwards: a bound may stay
             // too wide but must not lose a value.
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_MIN, {x, t.floatVar(0, 10)}, kTypeDouble), x, 2.5, 10);
         }, E::ints(2, 10)},
        {"less or equal true", [](T& t) {
             // Against a constant, x <= 4 is fully expressed by the new range, so the comparison
             // becomes fixed.
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_LEQ, {x, t.ic(4)}, kTypeBool), x, 1, 1);
         }, E::ints(0, 4), true},
        {"less or equal false", [](T& t) {
             // The negation is x > 4, which for integers is x >= 5.
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_LEQ, {x, t.ic(4)}, kTypeBool), x, 0, 0);
         }, E::ints(5, 10), true},
        {"less than true between doubles", [](T& t) {
             // A closed double range cannot leave out its end 4, and x may still exceed the other
             // operand, so the comparison stays open.
             const uint32_t x = t.floatVar(0, 10);
             t.target(t.expr(QZ_OP_LT, {x, t.floatVar(1, 4)}, kTypeBool), x, 1, 1);
         }, E::doubles(0, 4), false},
        {"less or equal true between doubles", [](T& t) {
             const uint32_t x = t.floatVar(0, 10);
             t.target(t.expr(QZ_OP_LEQ, {x, t.dc(4)}, kTypeBool), x, 1, 1);
         }, E::doubles(0, 4), true},
        // The bound is rounded outwards, so x = 5 stays in the domain while
        // the comparison refuses it: the comparison is kept.
        {"integer below a double", [](T& t) {
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_LEQ, {x, t.dc(4.5)}, kTypeBool), x, 1, 1);
         }, E::ints(0, 5), false},
        {"integer below an integral double", [](T& t) {
             // 4 converts to an integer without rounding, so unlike 4.5 above the range says
             // exactly what the comparison does.
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_LEQ, {x, t.dc(4)}, kTypeBool), x, 1, 1);
         }, E::ints(0, 4), true},
        // The other side's bounds close only by this narrowing: x = 4 is
        // within x's domain, but the comparison still asks max(y, z) >= 4.
        {"less or equal true to an expression it narrowed to a point", [](T& t) {
             const uint32_t x = t.intVar(4, 10);
             const uint32_t m = t.expr(QZ_OP_MAX, {t.intVar(0, 5), t.intVar(0, 5)}, kTypeInt);
             // The store is sized at first use: the whole model comes first.
             const uint32_t leq = t.expr(QZ_OP_LEQ, {x, m}, kTypeBool);
             // With m at 0 to 4, x <= 4 pins x to 4 and in turn raises m to 4. Its operands still
             // range over 0 to 5 and could give a maximum of 3, so fixing the comparison would
             // lose a constraint.
             t.setInts(m, 0, 4);
             t.target(leq, x, 1, 1);
         }, E::ints(4, 4), false},
        {"greater than true between decisions", [](T& t) {
             // x must exceed at least 3, hence 4; x = 5 with 6 on the other side still violates
             // the comparison.
             const uint32_t x = t.intVar(0, 10);
             t.target(t.expr(QZ_OP_GT, {x, t.intVar(3, 8)}, kTypeBool), x, 1, 1);
         }, E::ints(4, 10), false},
        {"not equal to a fixed end", [](T& t) {
             const uint32_t x = t.intVar(3, 7);
             t.target(t.expr(QZ_OP_NEQ, {x, t.ic(3)}, kTypeBool), x, 1, 1);
         }, E::ints(4, 7), false},
        {"not equal to a fixed inner value", [](T& t) {
             // A range has no way to express a hole at 5, so nothing changes.
             const uint32_t x = t.intVar(3, 7);
             t.target(t.expr(QZ_OP_NEQ, {x, t.ic(5)}, kTypeBool), x, 1, 1);
         }, E::ints(3, 7), false},
        {"equal false to a fixed end", [](T& t) {
             // A false equality acts as a not-equal, here with the constant as first operand; the
             // end 7 is cut off.
             const uint32_t x = t.intVar(3, 7);
             t.target(t.expr(QZ_OP_EQ, {t.ic(7), x}, kTypeBool), x, 0, 0);
         }, E::ints(3, 6), false},
        {"and false with one open operand", [](T& t) {
             // The other operands are already true, so c alone can make the conjunction false.
             const uint32_t c = t.boolVar();
             t.target(t.expr(QZ_OP_AND, {t.intVar(1, 1), c, t.intVar(1, 1)}, kTypeBool), c, 0, 0);
         }, E::ints(0, 0)},
        {"and false with every operand true", [](T& t) {
             // No operand can make the conjunction false. The contradiction is looked up on e, so
             // the 0 passed as operand is not read.
             t.target(t.expr(QZ_OP_AND, {t.intVar(1, 1), t.intVar(1, 1), t.intVar(1, 1)}, kTypeBool), 0, 0, 0);
         }, E::emptied()},
        {"or true with one open operand", [](T& t) {
             const uint32_t c = t.boolVar();
             t.target(t.expr(QZ_OP_OR, {t.intVar(0, 0), c}, kTypeBool), c, 1, 1);
         }, E::ints(1, 1)},
        {"not", [](T& t) {
             const uint32_t c = t.boolVar();
             t.target(t.expr(QZ_OP_NOT, {c}, kTypeBool), c, 1, 1);
         }, E::ints(0, 0)},
        {"absolute value", [](T& t) {
             const uint32_t x = t.intVar(-10, 10);
             t.target(t.expr(QZ_OP_ABS, {x}, kTypeInt), x, 0, 4);
         }, E::ints(-4, 4)},
        {"access index", [](T& t) {
             // The cut comes from the table's length: five entries allow the indices 0 to 4, and
             // the values 1 to 5 exclude none of them.
             const uint32_t i = t.intVar(-3, 9);
             const uint32_t table = t.arrayOf({t.ic(1), t.ic(2), t.ic(3), t.ic(4), t.ic(5)}, kTypeInt);
             t.target(t.expr(QZ_OP_AT, {table, i}, kTypeInt), i, 1, 5);
         }, E::ints(0, 4)},
        {"access at a fixed index", [](T& t) {
             // The index is the constant 2, so the result is y itself and its bounds pass over
             // unchanged.
             const uint32_t y = t.intVar(0, 10);
             const uint32_t table = t.arrayOf({t.intVar(0, 10), t.intVar(0, 10), y}, kTypeInt);
             t.target(t.expr(QZ_OP_AT, {table, t.ic(2)}, kTypeInt), y, 3, 4);
         }, E::ints(3, 4)},
        {"floor over a double", [](T& t) {
             // floor(f) <= 3 means f < 4; the closed range keeps 4 as its end.
             const uint32_t f = t.floatVar(-10, 10);
             t.target(t.expr(QZ_OP_FLOOR, {f}, kTypeInt), f, 2, 3);
         }, E::doubles(2, 4)},
        {"floor over an integer", [](T& t) {
             const uint32_t x = t.intVar(-10, 10);
             t.target(t.expr(QZ_OP_FLOOR, {x}, kTypeInt), x, 2, 3);
         }, E::ints(2, 3)},
        {"ceiling over a double", [](T& t) {
             // ceil(f) >= 2 means f > 1, so 1 remains as the closed lower end.
             const uint32_t f = t.floatVar(-10, 10);
             t.target(t.expr(QZ_OP_CEIL, {f}, kTypeInt), f, 2, 3);
         }, E::doubles(1, 3)},
        {"modulo divisor", [](T& t) {
             // The result must be defined, so the divisor cannot be 0; the bounds 0 to 5 add
             // nothing here.
             const uint32_t y = t.intVar(0, 6);
             t.target(t.expr(QZ_OP_MOD, {t.intVar(0, 10), y}, kTypeInt), y, 0, 5);
         }, E::ints(1, 6)},
        {"square root", [](T& t) {
             const uint32_t f = t.floatVar(-10, 100);
             t.target(t.expr(QZ_OP_SQRT, {f}, kTypeDouble), f, 2, 3);
         }, E::doubles(4, 9)},
        {"logarithm", [](T& t) {
             // The result is unbounded, so the cut comes from the logarithm's domain alone; the
             // end 0 is kept.
             const uint32_t x = t.intVar(-10, 10);
             t.target(t.expr(QZ_OP_LOG, {x}, kTypeDouble), x, -kInf, kInf);
         }, E::ints(0, 10)},
        {"even power of a positive base", [](T& t) {
             const uint32_t b = t.floatVar(0, 10);
             t.target(t.expr(QZ_OP_POW, {b, t.ic(2)}, kTypeDouble), b, 4, 9);
         }, E::doubles(2, 3)},
        {"even power of a negative base", [](T& t) {
             // Both signs have the same square, so the base's own range selects the root: 4 to 9
             // gives -3 to -2.
             const uint32_t b = t.floatVar(-10, -1);
             t.target(t.expr(QZ_OP_POW, {b, t.ic(2)}, kTypeDouble), b, 4, 9);
         }, E::doubles(-3, -2)},
        {"even power forced negative", [](T& t) {
             const uint32_t b = t.floatVar(-10, 10);
             t.target(t.expr(QZ_OP_POW, {b, t.ic(2)}, kTypeDouble), b, -9, -4);
         }, E::emptied()},
        {"fractional power", [](T& t) {
             // The exponent 0.5 rules out a negative base, and inverting the upper end 3 gives 3^2
             // = 9.
             const uint32_t b = t.floatVar(-4, 9);
             t.target(t.expr(QZ_OP_POW, {b, t.dc(0.5)}, kTypeDouble), b, 0, 3);
         }, E::doubles(0, 9)},
        {"odd power of an integer base", [](T& t) {
             // An odd power keeps the sign and the order: the cube roots of -8 and 27 are -2 and
             // 3.
             const uint32_t b = t.intVar(-10, 10);
             t.target(t.expr(QZ_OP_POW, {b, t.ic(3)}, kTypeDouble), b, -8, 27);
         }, E::ints(-2, 3)},
        // An exponent that does not truncate to 32 bits is not inverted (a
        // truncation would give a wrong exponent and cut the base's range).
        {"power with an exponent beyond 32 bits", [](T& t) {
             // Cut to 32 bits, 2^32 + 2 would become 2, and b^2 <= 1 would wrongly lower the upper
             // end from 10 to 1.
             const uint32_t b = t.floatVar(0.5, 10);
             t.target(t.expr(QZ_OP_POW, {b, t.ic((int64_t{1} << 32) + 2)}, kTypeDouble), b, 0, 1);
         }, E::doubles(0.5, 10)},
        {"power with an infinite exponent", [](T& t) {
             const uint32_t b = t.floatVar(0.5, 10);
             t.target(t.expr(QZ_OP_POW, {b, t.dc(kInf)}, kTypeDouble), b, 0, 1);
         }, E::doubles(0.5, 10)},
        {"scaled square", [](T& t) {
             // The repeated factor is handled as a square: -2 * x^2 >= -18 gives x^2 <= 9.
             const uint32_t x = t.intVar(-5, 5);
             t.target(t.expr(QZ_OP_PROD, {x, t.ic(-2), x}, kTypeInt), x, -18, 0);
         }, E::ints(-3, 3)},
        {"square times zero", [](T& t) {
             // The constant factor is 0, so there is nothing to divide by and x keeps its infinite
             // ends.
             const uint32_t x = t.intVar(kIntMinusInfinity, kIntPlusInfinity);
             t.target(t.expr(QZ_OP_PROD, {x, x, t.ic(0)}, kTypeInt), x, -kInf, 5);
         }, E::ints(kIntMinusInfinity, kIntPlusInfinity)},
        {"product of two integers", [](T& t) {
             // The ends are 6 / 3 = 2 and 12 / 2 = 6.
             const uint32_t y = t.intVar(-20, 20);
             t.target(t.expr(QZ_OP_PROD, {t.intVar(2, 3), y}, kTypeInt), y, 6, 12);
         }, E::ints(2, 6)},
        {"integer product of one", [](T& t) {
             // The other factors span 0, so dividing tells nothing, but integers whose product is
             // 1 must each be 1 or -1.
             const uint32_t y = t.intVar(-20, 20);
             t.target(t.expr(QZ_OP_PROD, {t.intVar(-5, 5), y, t.intVar(-5, 5)}, kTypeInt), y, 1, 1);
         }, E::ints(-1, 1)},
        {"boolean factor too large", [](T& t) {
             // b = 1 would give 6, above the limit of 4.
             const uint32_t b = t.boolVar();
             t.target(t.expr(QZ_OP_PROD, {t.ic(2), t.ic(3), b}, kTypeInt), b, 0, 4);
         }, E::ints(0, 0)},
        {"boolean factor of a product that cannot be zero", [](T& t) {
             // b = 0 would give 0, below the lower end 1.
             const uint32_t b = t.boolVar();
             t.target(t.expr(QZ_OP_PROD, {t.ic(2), t.ic(3), b}, kTypeInt), b, 1, 9);
         }, E::ints(1, 1)},
        {"division by a positive constant", [](T& t) {
             const uint32_t x = t.floatVar(-100, 100);
             t.target(t.expr(QZ_OP_DIV, {x, t.ic(4)}, kTypeDouble), x, 1, 2);
         }, E::doubles(4, 8)},
        {"division by a negative constant", [](T& t) {
             // Multiplying back by -4 swaps the ends: 2 gives -8 and 1 gives -4.
             const uint32_t x = t.floatVar(-100, 100);
             t.target(t.expr(QZ_OP_DIV, {x, t.ic(-4)}, kTypeDouble), x, 1, 2);
         }, E::doubles(-8, -4)},
        {"zero divided", [](T& t) {
             // The quotient's bounds say nothing; y loses 0 because the division must be defined.
             const uint32_t y = t.intVar(0, 5);
             t.target(t.expr(QZ_OP_DIV, {t.ic(0), y}, kTypeDouble), y, -kInf, kInf);
         }, E::ints(1, 5)},
        {"scalar product, the larger weight", [](T& t) {
             // 2 * x1 + 3 * x2 = 10 with x1 >= 0 gives x2 <= 10 / 3, rounded down to 3.
             const uint32_t x2 = t.intVar(0, 5);
             const uint32_t a = t.arrayOf({t.intVar(0, 5), x2}, kTypeInt);
             const uint32_t b = t.arrayOf({t.ic(2), t.ic(3)}, kTypeInt);
             t.target(t.expr(QZ_OP_SCALAR, {a, b}, kTypeInt), x2, 10, 10);
         }, E::ints(0, 3)},
        {"scalar product, the smaller weight", [](T& t) {
             // Here 10 / 2 = 5 is the existing end, and (10 - 15) / 2 is below 0, so neither end
             // moves.
             const uint32_t x1 = t.intVar(0, 5);
             const uint32_t a = t.arrayOf({x1, t.intVar(0, 5)}, kTypeInt);
             const uint32_t b = t.arrayOf({t.ic(2), t.ic(3)}, kTypeInt);
             t.target(t.expr(QZ_OP_SCALAR, {a, b}, kTypeInt), x1, 10, 10);
         }, E::ints(0, 5)},
        {"piecewise argument", [](T& t) {
             // The argument is confined to the span of the breakpoints, 0 to 10; the value bounds
             // 0 to 1 cut nothing more.
             const uint32_t x = t.floatVar(-5, 20);
             const uint32_t xs = t.arrayOf({t.ic(0), t.ic(4), t.ic(10)}, kTypeInt);
             const uint32_t ys = t.arrayOf({t.ic(0), t.ic(1), t.ic(0)}, kTypeInt);
             t.target(t.expr(QZ_OP_PIECEWISE, {xs, ys, x}, kTypeDouble), x, 0, 1);
         }, E::doubles(0, 10)},
    };
}

TEST_P(BackwardRuleTest, Table) {
    const BackwardCase& c = GetParam();
    c.build(*this);
    BackwardBoundRules rules(store());
    rules.apply(e);
    // An emptied result is checked on the expression, since such a row may name no real operand.
    expectBounds(store(), c.expected.kind == Expected::Emptied ? e : x, c.expected, c.name);
    // Relies on the comparison operators having adjacent codes from QZ_OP_EQ to QZ_OP_LT.
    if (model().record(e).op >= QZ_OP_EQ && model().record(e).op <= QZ_OP_LT) {
        EXPECT_EQ(store().fixed(e), c.fixesComparison) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Operators, BackwardRuleTest, ::testing::ValuesIn(backwardCases()),
                         caseName<BackwardCase>);

using BackwardBoundRulesTest = BoundRuleFixture;

// The operands of an expression that may be undefined are not bound by it.
TEST_F(BackwardBoundRulesTest, AnExpressionThatMayBeUndefinedBindsNothing) {
    const uint32_t x = intVar(0, 10);
    const uint32_t sum = expr(QZ_OP_SUM, {x, intVar(0, 3)}, kTypeInt);
    const uint32_t local = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    // Being inside a function is enough to stop the rule: this expression is required below and
    // still must not bind x.
    model().record(local).flags |= BModel::kFlagInFunction;
    // Both settings would narrow x if they were used: the sum to 2 to 5, the local one to exactly
    // 1.
    setInts(sum, 5, 5);
    setInts(local, 2, 2);
    // The sum is deliberately left without this mark, so the two expressions cover two separate
    // reasons for binding nothing.
    require(local);
    BackwardBoundRules rules(store());
    rules.apply(sum);
    rules.apply(local);
    EXPECT_EQ(ints(x), std::make_pair(int64_t{0}, int64_t{10}));
}

}  // namespace
}  // namespace tarvek
