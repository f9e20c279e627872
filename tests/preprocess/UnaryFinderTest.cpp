/*
 * Checks the pass that replaces an expression by a simpler one that has the same value, such as
 * max(x) by x. A table drives one parameterized test: a row builds an expression, may adjust the
 * bound store, and names the expression its representative must be. A row that names the
 * expression itself expects no merge. The table test runs UnaryFinder directly, while the later
 * tests go through findUnaries() to check chains, shared bounds and the printed count.
 */
#include "preprocess/UnaryFinder.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PassFixture.h"

namespace tarvek {
namespace {

// Declared early because the two types need each other: the rows take the fixture by reference,
// and the fixture takes the row as its parameter.
class UnaryFinderTest;

// The expression examined and the one it should be merged into (itself
// when it is no unary).
struct Merge {
    uint32_t expression;
    uint32_t into;
};

struct UnaryCase {
    const char* name;
    // Runs inside the test, on that test's own model. Expression ids exist only from then on, so a
    // row can hold no ids, only the code that makes them.
    std::function<Merge(UnaryFinderTest&)> build;
    // Bounds and fixed bits to set once the model is complete.
    std::function<void(UnaryFinderTest&, Merge)> prepare = nullptr;
};

class UnaryFinderTest : public PassFixture, public ::testing::WithParamInterface<UnaryCase> {
public:
    // A decision fixed in the store, as the earlier passes would leave it.
    void fixInt(uint32_t e, int64_t v) {
        // Bounds and the fixed bit are stored apart, so closing the bounds is only half of fixing
        // an expression.
        setInts(e, v, v);
        store().fixedBits.set(e);
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a row by its name instead
// of its raw bytes.
void PrintTo(const UnaryCase& c, std::ostream* out) { *out << c.name; }

std::vector<UnaryCase> unaryCases() {
    using T = UnaryFinderTest;
    // Rows that use this helper capture it by copy, because they run after this function has
    // returned.
    auto same = [](uint32_t e) { return Merge{e, e}; };
    return {
        {"sum with the other operands fixed to 0",
         [](T& t) {
             const uint32_t x = t.intVar(0, 9);
             // The zeros come in two forms: a constant, and a decision with the range 0 to 0. The
             // step below marks that decision, operand 1, as fixed.
             return Merge{t.expr(QZ_OP_SUM, {x, t.intVar(0, 0), t.ic(0)}, kTypeInt), x};
         },
         [](T& t, Merge m) { t.fixInt(t.model().operand(m.expression, 1), 0); }},
        {"sum with an operand fixed to 2",
         [same](T& t) { return same(t.expr(QZ_OP_SUM, {t.intVar(0, 9), t.ic(2)}, kTypeInt)); }},
        {"sum of one operand",
         [](T& t) {
             const uint32_t x = t.floatVar(0, 1);
             return Merge{t.expr(QZ_OP_SUM, {x}, kTypeDouble), x};
         }},
        {"max of one operand",
         [](T& t) {
             const uint32_t x = t.intVar(0, 9);
             return Merge{t.expr(QZ_OP_MAX, {x}, kTypeInt), x};
         }},
        {"min of two operands", [same](T& t) { return same(t.expr(QZ_OP_MIN, {t.intVar(0, 9), t.intVar(0, 9)}, kTypeInt)); }},
        {"or of operands all fixed to false",
         [same](T& t) { return same(t.expr(QZ_OP_OR, {t.ic(0), t.ic(0)}, kTypeBool)); }},
        {"or with one operand not fixed to false",
         [](T& t) {
             const uint32_t b = t.boolVar();
             // False is neutral in an or, so b alone decides the result. With all operands false,
             // as in the row before, there is no open operand to merge into.
             return Merge{t.expr(QZ_OP_OR, {t.ic(0), b}, kTypeBool), b};
         }},
        {"product by 1.0",
         [](T& t) {
             const uint32_t x = t.floatVar(-1, 1);
             // The neutral factor comes first here, so the operand kept need not be operand 0.
             return Merge{t.expr(QZ_OP_PROD, {t.dc(1.0), x}, kTypeDouble), x};
         }},
        {"and with a true operand",
         [](T& t) {
             const uint32_t b = t.boolVar();
             return Merge{t.expr(QZ_OP_AND, {b, t.ic(1)}, kTypeBool), b};
         }},
        {"sum over a range",
         [same](T& t) {
             // The range and the function say how to make the terms; neither of them is the value
             // of the sum, so there is nothing to merge into.
             const uint32_t range = t.expr(QZ_OP_RANGE, {t.ic(0), t.ic(3)}, kTypeRange);
             const uint32_t f = t.expr(QZ_OP_FUNCTION, {t.expr(QZ_OP_ARGUMENT, {}, kTypeInt)}, kTypeFunction);
             return same(t.expr(QZ_OP_SUM, {range, f}, kTypeInt));
         }},
        {"iif of one operand twice",
         [](T& t) {
             const uint32_t x = t.intVar(0, 9);
             // The condition stays open, but both branches give x.
             return Merge{t.expr(QZ_OP_IIF, {t.boolVar(), x, x}, kTypeInt), x};
         }},
        {"iif with a fixed true condition",
         [](T& t) {
             const uint32_t x = t.intVar(0, 9);
             return Merge{t.expr(QZ_OP_IIF, {t.ic(1), x, t.intVar(0, 9)}, kTypeInt), x};
         }},
        {"iif with a fixed false condition",
         [](T& t) {
             const uint32_t y = t.intVar(0, 9);
             return Merge{t.expr(QZ_OP_IIF, {t.ic(0), t.intVar(0, 9), y}, kTypeInt), y};
         }},
        {"boolean iif(c, 1, 0)",
         [](T& t) {
             const uint32_t c = t.boolVar();
             // True gives 1 and false gives 0, which is c itself. With the branches swapped, as in
             // the next row, the result is the negation of c, and no operand has that value.
             return Merge{t.expr(QZ_OP_IIF, {c, t.ic(1), t.ic(0)}, kTypeBool), c};
         }},
        {"boolean iif(c, 0, 1)",
         [same](T& t) { return same(t.expr(QZ_OP_IIF, {t.boolVar(), t.ic(0), t.ic(1)}, kTypeBool)); }},
        {"sub of 0",
         [](T& t) {
             const uint32_t x = t.intVar(-3, 9);
             return Merge{t.expr(QZ_OP_SUB, {x, t.ic(0)}, kTypeInt), x};
         }},
        {"abs of a non-negative operand",
         [](T& t) {
             const uint32_t x = t.floatVar(0, 4);
             // The lower bound 0 proves that the sign never changes. From -1 the result would be
             // 1, so the next row must not merge.
             return Merge{t.expr(QZ_OP_ABS, {x}, kTypeDouble), x};
         }},
        {"abs of an operand that may be negative",
         [same](T& t) { return same(t.expr(QZ_OP_ABS, {t.intVar(-1, 4)}, kTypeInt)); }},
        {"division by 1.0",
         [](T& t) {
             const uint32_t x = t.intVar(0, 9);
             // The quotient is a double and x an integer; the difference in type does not prevent
             // this merge.
             return Merge{t.expr(QZ_OP_DIV, {x, t.dc(1.0)}, kTypeDouble), x};
         }},
        {"floor of an integer",
         [](T& t) {
             const uint32_t x = t.intVar(0, 9);
             // An integer has no fraction to drop. A double such as 2.5 would become 2, so the row
             // after this one stays as it is.
             return Merge{t.expr(QZ_OP_FLOOR, {x}, kTypeInt), x};
         }},
        {"floor of a double", [same](T& t) { return same(t.expr(QZ_OP_FLOOR, {t.floatVar(0, 9)}, kTypeInt)); }},
        {"at(A, 1) of three elements",
         [](T& t) {
             const uint32_t second = t.intVar(0, 9);
             const uint32_t a = t.arrayOf({t.intVar(0, 9), second, t.intVar(0, 9)}, kTypeInt);
             // Indices start at 0, so index 1 selects the second element.
             return Merge{t.expr(QZ_OP_AT, {a, t.ic(1)}, kTypeInt), second};
         }},
        {"at(A, 3) past the end",
         [same](T& t) {
             const uint32_t a = t.arrayOf({t.intVar(0, 9), t.intVar(0, 9), t.intVar(0, 9)}, kTypeInt);
             // Three elements have the indices 0 to 2, so index 3 selects none and there is no
             // target.
             return same(t.expr(QZ_OP_AT, {a, t.ic(3)}, kTypeInt));
         }},
        {"at(A, -1) before the start",
         [same](T& t) {
             const uint32_t a = t.arrayOf({t.intVar(0, 9), t.intVar(0, 9)}, kTypeInt);
             return same(t.expr(QZ_OP_AT, {a, t.ic(-1)}, kTypeInt));
         }},
        {"at over an iif of arrays",
         [same](T& t) {
             const uint32_t a = t.arrayOf({t.intVar(0, 9), t.intVar(0, 9)}, kTypeInt);
             const uint32_t b = t.arrayOf({t.intVar(0, 9), t.intVar(0, 9)}, kTypeInt);
             // The index is constant but the array is not: until the condition is known, index 1
             // may mean an element of a or of b.
             const uint32_t chosen = t.expr(QZ_OP_IIF, {t.boolVar(), a, b}, kTypeArray, kTypeInt);
             return same(t.expr(QZ_OP_AT, {chosen, t.ic(1)}, kTypeInt));
         }},
        {"a fixed expression is never merged",
         [same](T& t) { return same(t.expr(QZ_OP_MAX, {t.intVar(4, 4)}, kTypeInt)); },
         [](T& t, Merge m) { t.fixInt(m.expression, 4); }},
        {"an expression inside a function body is never merged",
         [same](T& t) {
             const uint32_t m = t.expr(QZ_OP_MAX, {t.intVar(0, 9)}, kTypeInt);
             // A max of one operand merges in an earlier row, so this mark alone makes the
             // difference.
             t.markLocal(m);
             return same(m);
         }},
    };
}

TEST_P(UnaryFinderTest, Table) {
    const UnaryCase& c = GetParam();
    const Merge m = c.build(*this);
    // Most rows leave this function empty, and calling an empty std::function throws. It runs
    // after the build because it needs the ids made there.
    if (c.prepare) c.prepare(*this, m);
    const uint32_t count = UnaryFinder(pre()).run();
    EXPECT_EQ(pre().representativeOf(m.expression), m.into);
    // Checked besides the representative, so that a run which reports a merge it did not make, or
    // makes one without counting it, fails.
    EXPECT_EQ(count, m.into == m.expression ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Operators, UnaryFinderTest, ::testing::ValuesIn(unaryCases()), caseName<UnaryCase>);

class UnaryPassTest : public PassFixture {};

// abs(sum(x, 0)): the sum is examined first and merged into x; the absolute
// value's operand then stands for x, non-negative, and it follows.
TEST_F(UnaryPassTest, ChainsEndAtTheLastExpression) {
    const uint32_t x = intVar(0, 9);
    const uint32_t sum = expr(QZ_OP_SUM, {x, ic(0)}, kTypeInt);
    const uint32_t abs = expr(QZ_OP_ABS, {sum}, kTypeInt);
    const uint32_t outer = expr(QZ_OP_MAX, {abs}, kTypeInt);
    // One call must resolve the whole chain, which works only if each operand is looked up through
    // its representative.
    EXPECT_EQ(pre().findUnaries(), 3u);
    for (uint32_t e : {sum, abs, outer}) {
        EXPECT_EQ(pre().representativeOf(e), x);
        EXPECT_EQ(pre().representative[e], x);  // one link to the root
    }
}

// A merged expression and its target share their bounds; a decision whose
// bounds then close is fixed.
TEST_F(UnaryPassTest, MergingUnifiesTheBounds) {
    const uint32_t x = intVar(0, 9);
    const uint32_t m = expr(QZ_OP_MAX, {x}, kTypeInt);
    const uint32_t y = intVar(0, 9);
    const uint32_t n = expr(QZ_OP_MIN, {y}, kTypeInt);
    // The merged expression is tighter below and looser above than x. Meeting [0, 9] with [2, 20]
    // gives [2, 9], so each side changes one bound of the other.
    setInts(m, 2, 20);
    // Only the bounds are closed, not the fixed bit, so n can still be merged; y must then come
    // out fixed at 5.
    setInts(n, 5, 5);
    pre().findUnaries();
    EXPECT_EQ(store().lower(x), 2);
    EXPECT_EQ(store().upper(x), 9);
    EXPECT_EQ(store().upper(m), 9);
    EXPECT_TRUE(store().fixed(y));
    EXPECT_EQ(store().lower(y), 5);
}

TEST_F(UnaryPassTest, TheCountLineIsPrintedFromVerbosity107) {
    const uint32_t x = intVar(0, 9);
    expr(QZ_OP_MAX, {x}, kTypeInt);
    expr(QZ_OP_SUM, {x}, kTypeInt);
    for (const int32_t verbosity : {2, 97, 107}) {
        solver.param().setVerbosity(verbosity);
        testing::internal::CaptureStdout();
        // The pass runs three times on one model, and the last run still reports 2: expressions
        // merged by an earlier run are counted again.
        pre().findUnaries();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, verbosity < 100 ? "" : "\n2 unaries found.\n");
    }
}

}  // namespace
}  // namespace tarvek
