/*
 * Computes the value of a single operator from operand values that are already known, and writes
 * it as a type tag plus a 64-bit word. evaluateExpression picks the route: operators that look
 * inside arrays or lists go to StructureEvaluation, the others to the Evaluation template, which
 * sees its operands only through a pair of iterators. Nothing here recurses into an operand, so
 * the caller must fill in the values of operands, and of the elements of array operands, before
 * their user is evaluated. evaluateValueList reuses the same template on a plain run of words that
 * all share one type. Malformed or unsupported expressions end in a kernel error, while undefined
 * values are ordinary results.
 */
#include "preprocess/ConstantEvaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Operator.h"
#include "kernel/ValueWord.h"

namespace tarvek {

template <typename Derived>
int64_t EvaluatorIterator<Derived>::asInt() const {
    if (!isDoubleOperand()) return rawInt();
    const double d = std::trunc(rawDouble());
    if (std::isnan(d)) return kIntUndefined;
    // The test includes -2^63 itself: cast to an integer, it would give the smallest int64, which
    // is the code for undefined.
    if (d <= -9.223372036854775808e18) return kIntMinusInfinity;
    // 2^63 is the first double above the int64 range. The largest int64 has no exact double, so
    // the limit is written as this power of two and the test must be >=.
    if (d >= 9.223372036854775808e18) return kIntPlusInfinity;
    return static_cast<int64_t>(d);
}

uint32_t ExpressionEvaluatorIterator::operand() const { return model_->operand(expression_, position_); }

int32_t ExpressionEvaluatorIterator::operandType() const { return model_->record(operand()).type; }

// values_ is indexed by expression number, not by operand position, so it has to reach as far as
// the highest operand index of the expression.
int64_t ExpressionEvaluatorIterator::rawValue() const { return values_[operand()]; }

namespace {

// The setters write type and word together, since the word alone does not say how to decode it.
// This one can only store 0 or 1; an undefined boolean has to be written by hand.
void setBool(EvaluationResult& r, bool value) {
    r.resultType = kTypeBool;
    r.resultValue = value ? 1 : 0;
}
void setInt(EvaluationResult& r, int64_t value) {
    r.resultType = kTypeInt;
    r.resultValue = value;
}
// A double travels as its bit pattern in the integer word, so resultValue must not be read as a
// number when the type is double.
void setDouble(EvaluationResult& r, double value) {
    r.resultType = kTypeDouble;
    r.resultValue = doubleToWord(value);
}

[[noreturn]] void unknownOperator(int32_t op) {
    throw kernelError(QZ_ERROR_INTERNAL, "Operator ", op, " is unknown");
}

// One evaluation of one operator. Operators with a fixed number of operands take them through
// next(), which moves it_; folds and scans start again from begin_ and leave it_ alone, so both
// can be mixed in any order. An object serves a single run(), because the cursor is not rewound.
template <typename It>
class Evaluation {
public:
    Evaluation(EvaluationResult& result, int32_t op, It begin, It end)
        : r_(result), op_(op), it_(begin), begin_(begin), end_(end) {}

    void run();

private:
    // The operand at the cursor, then the cursor moves on; an operator that
    // runs out of operands is a malformed expression.
    It next() {
        if (!it_.differs(end_)) throw kernelError(QZ_ERROR_INTERNAL, "Operator ", op_, " has too few operands");
        It current = it_;
        it_.advance();
        return current;
    }
    // A single double operand switches the whole operator to double arithmetic, so the type is
    // decided before the first value is read. With no operands the answer is false and the integer
    // path runs.
    bool anyDouble() const {
        for (It i = begin_; i.differs(end_); i.advance())
            if (i.isDoubleOperand()) return true;
        return false;
    }
    template <typename F>
    void forEach(F&& f) {
        for (It i = begin_; i.differs(end_); i.advance()) f(i);
    }
    // Integers are compared exactly; as soon as one side is a double, both are converted and the
    // double test decides. Operands reported undefined never get here, as run() has answered them
    // already.
    void compare(bool (*doubleTest)(double, double), bool (*intTest)(int64_t, int64_t)) {
        const bool useDouble = anyDouble();
        const It a = next();
        const It b = next();
        setBool(r_, useDouble ? doubleTest(a.asDouble(), b.asDouble()) : intTest(a.rawInt(), b.rawInt()));
    }
    // The model's evaluation answers undefined as soon as an operand it reads
    // is undefined: a fold stops, a comparison or a logical operator has no
    // answer, a condition chooses no branch. A value folded at close must be
    // the one the model computes, so these cases are decided here first.
    bool undefinedOperandDecides() {
        switch (op_) {
            case QZ_OP_SUM:
            case QZ_OP_SUB:
            case QZ_OP_PROD:
            case QZ_OP_MAX:
            case QZ_OP_MIN:
            case QZ_OP_ABS:
            case QZ_OP_DIST:
            case QZ_OP_MOD:
                // In double mode NaN carries through the arithmetic by itself.
                if (anyDouble() || !anyUndefined()) return false;
                // Without this exit the wrapping arithmetic would hide the undefined code: it is
                // the smallest int64, and adding 1 to it gives -9223372036854775807, which looks
                // like a normal value.
                setInt(r_, kIntUndefined);
                return true;
            case QZ_OP_EQ:
            case QZ_OP_NEQ:
            case QZ_OP_GEQ:
            case QZ_OP_LEQ:
            case QZ_OP_GT:
            case QZ_OP_LT:
            case QZ_OP_NOT:
            case QZ_OP_AND:
            case QZ_OP_OR:
            case QZ_OP_XOR:
                if (!anyUndefined()) return false;
                // Written without setBool, which would turn the undefined code into 1. An
                // undefined operand wins even over one that would settle the result: the and of 0
                // and undefined is undefined, not false.
                r_.resultType = kTypeBool;
                r_.resultValue = kIntUndefined;
                return true;
            case QZ_OP_IIF: {
                It condition = begin_;
                // Only the condition is tested; an undefined branch matters only if it is chosen.
                // An empty operand list also returns false here, so that next() raises the error
                // in run().
                if (!condition.differs(end_) || !condition.isUndefinedOperand()) return false;
                It b = condition;
                b.advance();
                It c = b;
                // The number of operands has not been checked yet, so c moves on only when b is a
                // real operand; neither cursor passes end_.
                if (c.differs(end_)) c.advance();
                const bool isDouble = (b.differs(end_) && b.isDoubleOperand()) || (c.differs(end_) && c.isDoubleOperand());
                if (isDouble) setDouble(r_, std::numeric_limits<double>::quiet_NaN());
                else setInt(r_, kIntUndefined);
                return true;
            }
            default:
                return false;
        }
    }
    bool anyUndefined() const {
        for (It i = begin_; i.differs(end_); i.advance())
            if (i.isUndefinedOperand()) return true;
        return false;
    }
    // For operators that operand values alone do not settle. Some of them, such as array access,
    // scalar product and piecewise, do have an evaluation, but evaluateExpression sends them to
    // StructureEvaluation before this class is involved.
    [[noreturn]] void cannotEvaluate() {
        throw kernelError(QZ_ERROR_INTERNAL, "Cannot evaluate ", Operator::get(op_).name, " operator with this method");
    }

    EvaluationResult& r_;
    int32_t op_;
    It it_;
    It begin_;
    It end_;
};

template <typename It>
void Evaluation<It>::run() {
    // This has to come first: the cases below read operands as plain numbers, and several rely on
    // undefined ones having been dealt with.
    if (undefinedOperandDecides()) return;
    switch (op_) {
        case QZ_OP_SUM:
            if (anyDouble()) {
                double s = 0.0;
                forEach([&](const It& i) { s += i.asDouble(); });
                setDouble(r_, s);
            } else {
                // An empty sum is 0 and an empty product further down is 1. Integer folds use the
                // wrapping helpers because signed overflow is undefined behaviour in C++.
                int64_t s = 0;
                forEach([&](const It& i) { s = wrappingAdd(s, i.rawInt()); });
                setInt(r_, s);
            }
            return;
        case QZ_OP_SUB: {
            const bool useDouble = anyDouble();
            // The operands are taken in two separate statements because C++ does not fix the order
            // of two next() calls inside one expression; merged, left and right could be
            // exchanged.
            const It a = next();
            const It b = next();
            if (useDouble) setDouble(r_, a.asDouble() - b.asDouble());
            else setInt(r_, wrappingSub(a.rawInt(), b.rawInt()));
            return;
        }
        case QZ_OP_PROD:
            if (anyDouble()) {
                double p = 1.0;
                forEach([&](const It& i) { p *= i.asDouble(); });
                setDouble(r_, p);
            } else {
                int64_t p = 1;
                forEach([&](const It& i) { p = wrappingMul(p, i.rawInt()); });
                setInt(r_, p);
            }
            return;
        case QZ_OP_MAX:
        case QZ_OP_MIN: {
            // The fold starts at the infinity that any operand beats, so the first one replaces
            // it. With no operands that start value is the result: minus infinity for a maximum,
            // plus infinity for a minimum.
            const bool isMax = op_ == QZ_OP_MAX;
            if (anyDouble()) {
                const double inf = std::numeric_limits<double>::infinity();
                double m = isMax ? -inf : inf;
                forEach([&](const It& i) { m = isMax ? doubleMax(m, i.asDouble()) : doubleMin(m, i.asDouble()); });
                setDouble(r_, m);
            } else {
                int64_t m = isMax ? kIntMinusInfinity : kIntPlusInfinity;
                forEach([&](const It& i) {
                    const int64_t v = i.rawInt();
                    if (isMax ? v > m : v < m) m = v;
                });
                setInt(r_, m);
            }
            return;
        }
        case QZ_OP_EQ:
            compare([](double a, double b) { return approxEqual(a, b, kTolerance); },
                    [](int64_t a, int64_t b) { return a == b; });
            return;
        case QZ_OP_NEQ:
            // The exact negation of the equality test with the same tolerance, so for defined
            // operands exactly one of the two holds.
            compare([](double a, double b) { return !approxEqual(a, b, kTolerance); },
                    [](int64_t a, int64_t b) { return a != b; });
            return;
        case QZ_OP_GEQ:
            compare([](double a, double b) { return tolerantGeq(a, b); }, [](int64_t a, int64_t b) { return a >= b; });
            return;
        case QZ_OP_LEQ:
            compare([](double a, double b) { return tolerantLeq(a, b); }, [](int64_t a, int64_t b) { return a <= b; });
            return;
        case QZ_OP_GT:
            compare([](double a, double b) { return tolerantGt(a, b); }, [](int64_t a, int64_t b) { return a > b; });
            return;
        case QZ_OP_LT:
            compare([](double a, double b) { return tolerantLt(a, b); }, [](int64_t a, int64_t b) { return a < b; });
            return;
        case QZ_OP_IIF: {
            const It condition = next();
            const It b = next();
            const It c = next();
            // The result type comes from both branches, not from the chosen one, so it does not
            // change with the condition: with branches 2 and 0.5 a true condition gives the double
            // 2.0, and with a boolean and an integer branch the result is an integer.
            const It& chosen = condition.rawBool() ? b : c;
            if (b.isDoubleOperand() || c.isDoubleOperand()) setDouble(r_, chosen.asDouble());
            else if (b.operandType() == kTypeInt || c.operandType() == kTypeInt) setInt(r_, chosen.rawInt());
            else setBool(r_, chosen.rawBool());
            return;
        }
        case QZ_OP_NOT:
            setBool(r_, !next().rawBool());
            return;
        case QZ_OP_AND: {
            // Stops at the first false operand. No operands give true here and false for the or
            // below.
            bool all = true;
            for (It i = begin_; all && i.differs(end_); i.advance()) all = i.rawBool();
            setBool(r_, all);
            return;
        }
        case QZ_OP_OR: {
            bool any = false;
            for (It i = begin_; !any && i.differs(end_); i.advance()) any = i.rawBool();
            setBool(r_, any);
            return;
        }
        case QZ_OP_XOR: {
            // True when an odd number of operands is true: 1, 1, 1 adds up to 3, whose lowest bit
            // is 1. Each operand counts by its lowest bit only, and wrapping cannot disturb that
            // bit.
            int64_t s = 0;
            forEach([&](const It& i) { s = wrappingAdd(s, i.rawInt()); });
            setBool(r_, (s & 1) != 0);
            return;
        }
        case QZ_OP_ABS: {
            const It a = next();
            if (a.isDoubleOperand()) setDouble(r_, std::fabs(a.rawDouble()));
            else setInt(r_, a.rawInt() >= 0 ? a.rawInt() : wrappingNeg(a.rawInt()));
            return;
        }
        case QZ_OP_DIST: {
            const bool useDouble = anyDouble();
            const It a = next();
            const It b = next();
            if (useDouble) {
                setDouble(r_, std::fabs(b.asDouble() - a.asDouble()));
            } else {
                const int64_t d = wrappingSub(a.rawInt(), b.rawInt());
                // For 3 and 8 the difference is -5 and the result 5. A difference that wraps onto
                // the undefined code is kept as it is; negating the smallest integer would give
                // the same word again.
                setInt(r_, d >= 0 || d == kIntUndefined ? d : wrappingNeg(d));
            }
            return;
        }
        case QZ_OP_DIV: {
            const It a = next();
            const It b = next();
            // Division yields a double even for two integers: 7 by 2 is 3.5. There is no test for
            // zero, so IEEE rules apply and give an infinity or NaN.
            setDouble(r_, a.asDouble() / b.asDouble());
            return;
        }
        case QZ_OP_MOD: {
            // Both operands are cut to integers first and the result is an integer even when one
            // was a double: 7.9 and 3 give 1. The sign follows the left operand, as with the C++
            // operator: -7 and 3 give -1.
            const int64_t a = next().asInt();
            const int64_t b = next().asInt();
            // A remainder by zero is undefined, as the model computes it.
            if (b == 0) {
                setInt(r_, kIntUndefined);
                return;
            }
            // The smallest integer divided by -1 overflows; its remainder is 0.
            setInt(r_, b == -1 ? 0 : a % b);
            return;
        }
        case QZ_OP_CEIL:
        case QZ_OP_FLOOR:
        case QZ_OP_ROUND: {
            const It a = next();
            if (!a.isDoubleOperand()) {
                setInt(r_, a.rawInt());
                return;
            }
            const double x = a.rawDouble();
            // Rounding is the floor of x + 0.5, so halves go up: 2.5 gives 3 and -2.5 gives -2,
            // where std::round would give -3.
            setInt(r_, op_ == QZ_OP_CEIL ? checkedCeil(x) : op_ == QZ_OP_FLOOR ? checkedFloor(x) : checkedFloor(x + 0.5));
            return;
        }
        case QZ_OP_SQRT:
            setDouble(r_, safeSqrt(next().asDouble()));
            return;
        case QZ_OP_LOG:
            setDouble(r_, safeLog(next().asDouble()));
            return;
        case QZ_OP_EXP:
            setDouble(r_, safeExp(next().asDouble()));
            return;
        case QZ_OP_COS:
            setDouble(r_, safeCos(next().asDouble()));
            return;
        case QZ_OP_SIN:
            setDouble(r_, safeSin(next().asDouble()));
            return;
        case QZ_OP_TAN:
            setDouble(r_, safeTan(next().asDouble()));
            return;
        case QZ_OP_POW: {
            const double a = next().asDouble();
            const double b = next().asDouble();
            setDouble(r_, safePow(a, b));
            return;
        }
        case QZ_OP_LIST:
        case QZ_OP_COUNT:
        case QZ_OP_PARTITION:
        case QZ_OP_DISJOINT:
            // The call does not return, which is what keeps this group from falling through into
            // the next one.
            unknownOperator(op_);
        case QZ_OP_BOOL:
        case QZ_OP_FLOAT:
        case QZ_OP_CONST:
        case QZ_OP_ARRAY:
        case QZ_OP_AT:
        case QZ_OP_SCALAR:
        case QZ_OP_INT:
        case QZ_OP_PIECEWISE:
        case QZ_OP_INDEXOF:
        case QZ_OP_NATIVE_FUNCTION:
        case QZ_OP_CALL:
        case QZ_OP_FUNCTION:
        case QZ_OP_ARGUMENT:
            cannotEvaluate();
        default:
            unknownOperator(op_);
    }
}

// ---- Operators evaluated from the model's structure ----

class StructureEvaluation {
public:
    // Keeps views and references only, so the model, the values and the lists must outlive the
    // object. values has one word per expression; for a list expression that word is an index into
    // lists, not a value.
    StructureEvaluation(EvaluationResult& result, const BModel& model, std::span<const int64_t> values,
                        std::span<const std::vector<int64_t>> lists)
        : r_(result), model_(model), values_(values), lists_(lists) {}

    double asDouble(uint32_t e) const {
        return model_.record(e).type == kTypeDouble ? wordToDouble(values_[e]) : static_cast<double>(values_[e]);
    }

    // Returns the caller's vector without copying it. A word that is no valid index means the list
    // was never given a value, and that is an error rather than an empty list.
    const std::vector<int64_t>& list(uint32_t e) const {
        const int64_t index = values_[e];
        if (index < 0 || static_cast<uint64_t>(index) >= lists_.size())
            throw kernelError(QZ_ERROR_INTERNAL, "No list value for ", model_.expressionToString(e));
        return lists_[static_cast<size_t>(index)];
    }

    // Follows the indices down through nested arrays. In the array of rows (1, 2) and (3, 4),
    // indices 1 and 0 first select the second row and then its element 3.
    void arrayAt(uint32_t e) {
        uint32_t current = model_.operand(e, 0);
        uint32_t depth = 1;
        // The nesting depth is read off the first element of each level, so the other elements are
        // expected to be nested equally deep. An empty array or a first element that is no array
        // ends the count.
        for (uint32_t a = current; model_.operandCount(a) > 0;) {
            a = model_.operand(a, 0);
            if (model_.record(a).op != QZ_OP_ARRAY) break;
            ++depth;
        }
        // Indices beyond the depth of the array are ignored.
        const uint32_t indices = std::min(depth, model_.operandCount(e) - 1);
        for (uint32_t k = 1; k <= indices; ++k) {
            const uint32_t index = model_.operand(e, k);
            const int64_t i = model_.record(index).type == kTypeDouble
                                  ? static_cast<int64_t>(std::trunc(wordToDouble(values_[index])))
                                  : values_[index];
            // The limit is the size of the array reached so far, so rows may differ in length. An
            // undefined integer index is caught here too, since its code is negative.
            if (i < 0 || i >= static_cast<int64_t>(model_.operandCount(current))) {
                setInt(r_, -1);
                return;
            }
            current = model_.operand(current, static_cast<uint32_t>(i));
        }
        if (model_.record(e).type == kTypeDouble) setDouble(r_, asDouble(current));
        else setInt(r_, values_[current]);
    }

    void scalar(uint32_t e) {
        const uint32_t a = model_.operand(e, 0);
        const uint32_t b = model_.operand(e, 1);
        // Up to the end of the shorter array, as the model evaluates it.
        const uint32_t n = std::min(model_.operandCount(a), model_.operandCount(b));
        // Only the common length decides the type: a double past the end of the shorter array is
        // never read. For (2, 3, 4) and (5, 6) the result is 10 + 18 = 28.
        bool useDouble = false;
        for (uint32_t i = 0; i < n; ++i)
            useDouble = useDouble || model_.record(model_.operand(a, i)).type == kTypeDouble ||
                        model_.record(model_.operand(b, i)).type == kTypeDouble;
        if (useDouble) {
            double s = 0.0;
            for (uint32_t i = 0; i < n; ++i) s += asDouble(model_.operand(a, i)) * asDouble(model_.operand(b, i));
            setDouble(r_, s);
        } else {
            // An undefined factor makes the product undefined instead of
            // entering the wrapped sum as a huge number.
            int64_t s = 0;
            // The loop stops once s is undefined; adding another product would turn the code back
            // into an ordinary number.
            for (uint32_t i = 0; i < n && s != kIntUndefined; ++i) {
                const int64_t x = values_[model_.operand(a, i)];
                const int64_t y = values_[model_.operand(b, i)];
                s = x == kIntUndefined || y == kIntUndefined ? kIntUndefined : wrappingAdd(s, wrappingMul(x, y));
            }
            setInt(r_, s);
        }
    }

    // Linear interpolation between breakpoints, which must be in ascending order. With xs 0, 10,
    // 20, ys 0, 100, 50 and z = 15 the loop stops at i = 2 and gives 100 + (50 - 100) * 5 / 10 =
    // 75. Outside the breakpoints the result is NaN.
    void piecewise(uint32_t e) {
        const uint32_t xs = model_.operand(e, 0);
        const uint32_t ys = model_.operand(e, 1);
        const double z = asDouble(model_.operand(e, 2));
        const uint32_t n = std::min(model_.operandCount(xs), model_.operandCount(ys));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (uint32_t i = 0; i < n; ++i) {
            const double xi = asDouble(model_.operand(xs, i));
            // The strict test ensures that x0 <= z < xi, so the division below never sees a zero
            // width. Where a breakpoint is repeated to form a jump, z on the jump skips past the
            // equal ones and takes the value of the last of them.
            if (z < xi) {
                if (i == 0) {
                    setDouble(r_, nan);
                    return;
                }
                const double x0 = asDouble(model_.operand(xs, i - 1));
                const double y0 = asDouble(model_.operand(ys, i - 1));
                const double y1 = asDouble(model_.operand(ys, i));
                setDouble(r_, y0 + (y1 - y0) * (z - x0) / (xi - x0));
                return;
            }
        }
        // The strict test in the loop never accepts the last breakpoint, so it is handled here, by
        // exact equality. A NaN argument fails every comparison and ends up as NaN as well.
        if (n > 0 && z == asDouble(model_.operand(xs, n - 1))) setDouble(r_, asDouble(model_.operand(ys, n - 1)));
        else setDouble(r_, nan);
    }

    void listOperator(uint32_t e, int32_t op) {
        switch (op) {
            case QZ_OP_COUNT:
                setInt(r_, static_cast<int64_t>(list(model_.operand(e, 0)).size()));
                return;
            case QZ_OP_INDEXOF: {
                const std::vector<int64_t>& items = list(model_.operand(e, 0));
                const int64_t value = values_[model_.operand(e, 1)];
                // The loop ends at the first match, so a repeated item reports its lowest
                // position; -1 means the item is absent.
                int64_t position = -1;
                for (size_t i = 0; i < items.size() && position < 0; ++i)
                    if (items[i] == value) position = static_cast<int64_t>(i);
                setInt(r_, position);
                return;
            }
            case QZ_OP_AT: {
                const std::vector<int64_t>& items = list(model_.operand(e, 0));
                const int64_t index = values_[model_.operand(e, 1)];
                setInt(r_, index >= 0 && index < static_cast<int64_t>(items.size()) ? items[static_cast<size_t>(index)]
                                                                                      : -1);
                return;
            }
            default: {  // partition, disjoint
                const uint32_t count = model_.operandCount(e);
                const uint32_t first = model_.operand(e, 0);
                // The item range [0, n) is taken from the first list and applied to all of them.
                // It is clamped to zero for the size of seen, which a negative n would otherwise
                // turn into a huge allocation.
                const int64_t n = model_.constantIntValue(model_.operand(first, 0));
                std::vector<bool> seen(static_cast<size_t>(std::max<int64_t>(n, 0)), false);
                int64_t total = 0;
                for (uint32_t k = 0; k < count; ++k) {
                    for (int64_t item : list(model_.operand(e, k))) {
                        // seen is shared by all lists, so an item repeated within one list fails
                        // just like one that occurs in two.
                        if (item < 0 || item >= n || seen[static_cast<size_t>(item)]) {
                            setBool(r_, false);
                            return;
                        }
                        seen[static_cast<size_t>(item)] = true;
                        ++total;
                    }
                }
                // Repeats have been rejected by now, so total == n means that each item occurs
                // exactly once. With n = 3, the lists (0, 2) and (1) satisfy both operators, while
                // (0) and (2) are disjoint but no partition.
                setBool(r_, op == QZ_OP_DISJOINT || total == n);
                return;
            }
        }
    }

private:
    EvaluationResult& r_;
    const BModel& model_;
    std::span<const int64_t> values_;
    std::span<const std::vector<int64_t>> lists_;
};

}  // namespace

// The template is local to this source file; this overload and the next are the way in, one for
// each kind of operand iterator.
void evaluateOperator(EvaluationResult& result, int32_t op, ExpressionEvaluatorIterator begin,
                      ExpressionEvaluatorIterator end) {
    Evaluation<ExpressionEvaluatorIterator>(result, op, begin, end).run();
}

void evaluateOperator(EvaluationResult& result, int32_t op, SingleListEvaluatorIterator begin,
                      SingleListEvaluatorIterator end) {
    Evaluation<SingleListEvaluatorIterator>(result, op, begin, end).run();
}

void evaluateExpression(EvaluationResult& result, const BModel& model, uint32_t expression,
                        std::span<const int64_t> values, std::span<const std::vector<int64_t>> lists) {
    const int32_t op = model.record(expression).op;
    StructureEvaluation structure(result, model, values, lists);
    switch (op) {
        case QZ_OP_AT:
            // The same access operator serves lists and arrays, and the operator of its first
            // operand tells them apart: list items lie in lists, array elements are expressions of
            // the model.
            if (model.record(model.operand(expression, 0)).op == QZ_OP_LIST) structure.listOperator(expression, op);
            else structure.arrayAt(expression);
            return;
        case QZ_OP_SCALAR:
            structure.scalar(expression);
            return;
        case QZ_OP_PIECEWISE:
            structure.piecewise(expression);
            return;
        case QZ_OP_COUNT:
        case QZ_OP_INDEXOF:
        case QZ_OP_PARTITION:
        case QZ_OP_DISJOINT:
            structure.listOperator(expression, op);
            return;
        default:
            evaluateOperator(result, op, ExpressionEvaluatorIterator(values, model, expression, 0),
                             ExpressionEvaluatorIterator(values, model, expression, model.operandCount(expression)));
    }
}

// Applies the operator of an expression to a run of words instead of its own operands, each word
// read in the type of the expression.
int64_t evaluateValueList(const BModel& model, uint32_t expression, std::span<const int64_t> values) {
    const ExpressionRecord& record = model.record(expression);
    // A subtraction is folded as a sum, with the signs as they stand in values: 5 and -2 give 3.
    // The subtraction case itself would read just two operands, while a sum takes a list of any
    // length.
    const int32_t op = record.op == QZ_OP_SUB ? int32_t{QZ_OP_SUM} : int32_t{record.op};
    EvaluationResult result;
    const auto size = static_cast<uint32_t>(values.size());
    evaluateOperator(result, op, SingleListEvaluatorIterator(record.type, values, 0),
                     SingleListEvaluatorIterator(record.type, values, size));
    // Only the word is returned, without its type, and the encoding follows the operator's result:
    // a division gives the bits of a double even for an integer expression.
    return result.resultType == kTypeDouble ? doubleToWord(truncate(result.doubleValue())) : result.resultValue;
}

}  // namespace tarvek
