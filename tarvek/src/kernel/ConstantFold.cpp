/*
 * Computes the value of an expression from its operands: sums, products, extrema, comparisons,
 * scalar products and a difference. A fold takes a step function and a start value, and runs
 * either over the operands themselves or over the integers of a range, to which a function is
 * applied first. The range folds call back into the type and value passes for a function of the
 * model, or out to a native function. In the folds, comparisons and scalar products, an undefined
 * input (kIntUndefined or NaN) makes the result undefined.
 */
#include "kernel/ConstantFold.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/EditContext.h"
#include "kernel/ExpressionType.h"
#include "kernel/ExternalBuffer.h"
#include "kernel/Numeric.h"
#include "kernel/TypePass.h"
#include "kernel/UserFunction.h"
#include "kernel/ValuePass.h"

namespace tarvek {

int64_t intAddStep(int64_t a, int64_t b) { return wrappingAdd(a, b); }
int64_t intMulStep(int64_t a, int64_t b) { return wrappingMul(a, b); }
int64_t intMaxStep(int64_t a, int64_t b) {
    // The undefined marker is an ordinary 64-bit integer, so without this test it would take part
    // in the comparison like a number and could be lost.
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    return a > b ? a : b;
}
int64_t intMinStep(int64_t a, int64_t b) {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    return a < b ? a : b;
}
double doubleAddStep(double a, double b) { return a + b; }
double doubleMulStep(double a, double b) { return a * b; }
double doubleMaxStep(double a, double b) { return doubleMax(a, b); }
double doubleMinStep(double a, double b) { return doubleMin(a, b); }

// Folds from left to right; an empty operand list gives the initial value. With initial 0 and
// intAddStep, the operands 3 and 5 give 0 + 3 = 3, then 8.
int64_t foldInt(const OperandIterator& begin, const OperandIterator& end, int64_t initial, IntStep step) {
    int64_t acc = initial;
    for (OperandIterator it = begin; it != end; ++it) {
        const int64_t e = it.asInt();
        // Tested here because the add and multiply steps do not look for the marker themselves.
        // Operands after the first undefined one are not read.
        if (e == kIntUndefined) return kIntUndefined;
        acc = step(acc, e);
    }
    return acc;
}

double foldDouble(const OperandIterator& begin, const OperandIterator& end, double initial, DoubleStep step) {
    double acc = initial;
    for (OperandIterator it = begin; it != end; ++it) {
        const double c = it.asDouble();
        // Stops at the first NaN, so the result does not depend on how the step treats it.
        if (std::isnan(c)) return c;
        acc = step(acc, c);
    }
    return acc;
}

// True for a range followed, as last operand, by a function: the form that the folds over a range
// expect. A range on its own is rejected, since the last operand is then the range itself.
bool isRangeForm(const OperandIterator& begin, const OperandIterator& end) {
    // Must come first: in an empty list there is no last operand to look at.
    if (!(begin != end)) return false;
    const OperandIterator last = begin + (begin.distanceTo(end) - 1);
    return begin.type() == kTypeRange && last.type() == kTypeFunction;
}

// The bounds are the two operands of the range expression. Both outputs are written even when the
// result is false, so callers must test the result before using them. Infinite bounds are refused
// because the callers step through the integers one by one.
bool readRangeBounds(EditContext& context, uint32_t range, int64_t& start, int64_t& stop) {
    const BModel& model = context.model();
    start = static_cast<int64_t>(context.valueWord(model.operand(range, 0)));
    stop = static_cast<int64_t>(context.valueWord(model.operand(range, 1)));
    auto finite = [](int64_t v) { return v != kIntUndefined && v != kIntMinusInfinity && v != kIntPlusInfinity; };
    return finite(start) && finite(stop);
}

namespace {

// Needs at least one operand.
uint32_t lastOperand(const OperandIterator& begin, const OperandIterator& end) {
    return (begin + (begin.distanceTo(end) - 1)).index();
}

// Applies a one-argument user function to every integer of the range and
// folds the body's values, read by `read`; `undefined` ends the fold.
template <typename T, typename Step, typename Read, typename IsUndefined>
T foldByFunction(const OperandIterator& begin, const OperandIterator& end, T initial, Step step, Read read,
                 IsUndefined isUndefined, T undefined) {
    EditContext& context = begin.context();
    int64_t start = 0;
    int64_t stop = 0;
    // Leaves before the first savepoint, so there is nothing to roll back.
    if (!readRangeBounds(context, begin.index(), start, stop)) return undefined;
    const UserFunction f(context.model(), lastOperand(begin, end));
    const uint32_t argument = f.argument(0);
    const uint32_t body = f.body();
    // Two levels of savepoint are used: this one covers the types given to the argument and the
    // body for the whole fold, the one in the loop covers the values of a single integer.
    context.savepoint();
    RollbackGuard outer(&context);
    context.setType(argument, kTypeInt);
    context.setElementType(argument, kTypeInt);
    {
        // The argument is an integer at every step, so the body is typed once, before the loop,
        // and after the argument has its type.
        TypePass types(context);
        types.push(body);
        types.run();
    }
    ValuePass values(context);
    T acc = initial;
    // The stop bound is excluded, and an empty range returns the initial value. For the range 2 to
    // 5, initial 0, an add step and a body that squares its argument, the result is 4 + 9 + 16 =
    // 29.
    for (int64_t i = start; i < stop; ++i) {
        // Each integer starts from the same state; values of the body left from the previous
        // integer must not be taken for those of this one.
        context.savepoint();
        RollbackGuard inner(&context);
        context.setValue(argument, static_cast<uint64_t>(i));
        // The argument has no operands to compute it from here: its value is the one just set, and
        // the pass over the body has to find it as computed.
        context.markComputed(argument);
        values.push(body);
        values.run();
        // Copied out while the inner guard is still alive, since the body's value belongs to this
        // step only.
        const T w = read(context, body);
        if (isUndefined(w)) return w;
        acc = step(acc, w);
    }
    return acc;
}

template <typename T, typename Step, typename Convert, typename IsUndefined>
T foldByNative(const OperandIterator& begin, const OperandIterator& end, T initial, Step step,
               const ExternalBuffer& prototype, Convert convert, IsUndefined isUndefined, T undefined) {
    // The counterpart for a native function. It needs no savepoint, as it writes nothing to the
    // context itself: the argument travels in the buffer.
    EditContext& context = begin.context();
    int64_t start = 0;
    int64_t stop = 0;
    if (!readRangeBounds(context, begin.index(), start, stop)) return undefined;
    const BModel::BNativeFuncInfo& info = context.model().nativeFunctionInfo(lastOperand(begin, end));
    BSolver* solver = &context.model().solver();
    // One copy serves all the calls, and the caller's prototype stays unchanged.
    ExternalBuffer buffer = prototype;
    T acc = initial;
    for (int64_t i = start; i < stop; ++i) {
        // Emptied before each call so that the function sees exactly one argument, the current
        // integer.
        buffer.clear();
        buffer.add(ExternalBuffer::kTagInt, static_cast<uint64_t>(i));
        // The result is converted before it is tested and folded, so the integer fold adds up
        // converted values rather than converting a final total.
        const T w = convert(info.function(solver, &buffer, info.userData));
        if (isUndefined(w)) return w;
        acc = step(acc, w);
    }
    return acc;
}

const auto kIntIsUndefined = [](int64_t v) { return v == kIntUndefined; };
// NaN is unequal even to itself, so a comparison with kNaN would never find it.
const auto kDoubleIsUndefined = [](double v) { return std::isnan(v); };
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

int64_t foldIntByFunction(const OperandIterator& begin, const OperandIterator& end, int64_t initial, IntStep step) {
    return foldByFunction<int64_t>(
        begin, end, initial, step, [](EditContext& c, uint32_t body) { return c.asInt(body); }, kIntIsUndefined,
        kIntUndefined);
}

double foldDoubleByFunction(const OperandIterator& begin, const OperandIterator& end, double initial,
                            DoubleStep step) {
    return foldByFunction<double>(
        begin, end, initial, step, [](EditContext& c, uint32_t body) { return c.asDouble(body); },
        kDoubleIsUndefined, kNaN);
}

int64_t foldIntByNativeFunction(const OperandIterator& begin, const OperandIterator& end, int64_t initial,
                                IntStep step, const ExternalBuffer& prototype) {
    return foldByNative<int64_t>(begin, end, initial, step, prototype, truncateToInt64, kIntIsUndefined,
                                 kIntUndefined);
}

double foldDoubleByNativeFunction(const OperandIterator& begin, const OperandIterator& end, double initial,
                                  DoubleStep step, const ExternalBuffer& prototype) {
    return foldByNative<double>(
        begin, end, initial, step, prototype, [](double x) { return x; }, kDoubleIsUndefined, kNaN);
}

int64_t foldIntOverRange(const OperandIterator& begin, const OperandIterator& end, int64_t initial, IntStep step,
                         const ExternalBuffer& prototype) {
    // The last operand decides: a function expression of the model is evaluated by the passes and
    // does not use the prototype; anything else is looked up as a native function. Both paths read
    // the first operand as a range, so the operands must have the form that isRangeForm accepts.
    if (begin.context().model().record(lastOperand(begin, end)).op == QZ_OP_FUNCTION) {
        return foldIntByFunction(begin, end, initial, step);
    }
    return foldIntByNativeFunction(begin, end, initial, step, prototype);
}

double foldDoubleOverRange(const OperandIterator& begin, const OperandIterator& end, double initial,
                           DoubleStep step, const ExternalBuffer& prototype) {
    if (begin.context().model().record(lastOperand(begin, end)).op == QZ_OP_FUNCTION) {
        return foldDoubleByFunction(begin, end, initial, step);
    }
    return foldDoubleByNativeFunction(begin, end, initial, step, prototype);
}

namespace {

template <typename Rule>
int64_t compareDoubles(const OperandIterator& first, Rule rule) {
    const double a = first.asDouble();
    const double b = (first + 1).asDouble();
    // Without this test a NaN would reach the rule and come out as a plain 0 or 1.
    if (std::isnan(a) || std::isnan(b)) return kIntUndefined;
    return rule(a, b) ? 1 : 0;
}

}  // namespace

namespace {

// Arrays, ranges and functions are excluded, as they have no single number to read.
bool isNumber(const OperandIterator& it) {
    const uint8_t t = it.type();
    return t == kTypeBool || t == kTypeInt || t == kTypeDouble;
}

// Relative to the magnitude of its terms, how far a linear form may miss the
// value it is compared with: the rounding that a solver's arithmetic (an LP
// solution, a decision solved from an equality) leaves in a row whose terms
// cancel.
constexpr double kTermTolerance = 1e-9;

// The sum of the magnitudes of the terms of a linear form: the operands of a
// sum, the products of a scalar product of two arrays; 0 for any other
// expression, and for a form whose terms are not computed (the value pass
// computes them before the comparison; reading one here would start a pass
// of its own inside this one).
double termMagnitude(const OperandIterator& it) {
    EditContext& context = it.context();
    const BSolution& solution = context.solution();
    const auto isTerm = [&](const OperandIterator& o) {
        // Constants count as available without being marked as computed.
        return isNumber(o) && (o.op() == QZ_OP_CONST || solution.isComputed(o.index()));
    };
    const uint32_t e = it.index();
    double magnitude = 0.0;
    if (it.op() == QZ_OP_SUM) {
        for (OperandIterator o = OperandIterator::begin(context, e), end = OperandIterator::end(context, e); o != end;
             ++o) {
            // One unreadable term gives up the whole magnitude: 0 means no extra tolerance, so the
            // caller falls back on the plain rule. For the terms 1000000 and -999999 the sum is 1,
            // but the magnitude is 1999999.
            if (!isTerm(o)) return 0.0;
            magnitude += std::fabs(o.asDouble());
        }
    } else if (it.op() == QZ_OP_SCALAR && it.operandCount() == 2) {
        const OperandIterator first = OperandIterator::begin(context, e);
        const OperandIterator second = first + 1;
        // Only arrays written out as expressions have element operands to walk.
        if (first.op() != QZ_OP_ARRAY || second.op() != QZ_OP_ARRAY) return 0.0;
        OperandIterator a = OperandIterator::begin(context, first.index());
        const OperandIterator aEnd = OperandIterator::end(context, first.index());
        OperandIterator b = OperandIterator::begin(context, second.index());
        const OperandIterator bEnd = OperandIterator::end(context, second.index());
        // Stops at the end of the shorter array, as the scalar products below do.
        for (; a != aEnd && b != bEnd; ++a, ++b) {
            if (!isTerm(a) || !isTerm(b)) return 0.0;
            magnitude += std::fabs(a.asDouble() * b.asDouble());
        }
    }
    // An infinite magnitude would make the tolerance infinite and let the comparison accept any
    // finite difference.
    return std::isfinite(magnitude) ? magnitude : 0.0;
}

// Against a value below 1 (zero, or a small right-hand side) the standard
// tolerance is absolute, which a row with large terms cannot meet once
// rounded; such a row meets the value within the rounding of its terms.
bool meetsWithinTerms(const OperandIterator& first) {
    const double a = first.asDouble();
    const double b = (first + 1).asDouble();
    // Either side may be the linear form, so the larger magnitude counts. With 1999999 the allowed
    // gap is about 0.002; with 0 on both sides only exact equality passes.
    const double magnitude = std::max(termMagnitude(first), termMagnitude(first + 1));
    return std::fabs(a - b) <= kTermTolerance * magnitude;
}

// The rule, or a linear form that meets the value within the rounding of its
// terms.
template <typename Rule>
int64_t compareLinear(const OperandIterator& first, Rule rule) {
    const int64_t result = compareDoubles(first, rule);
    // Only a plain 0 gets this second look: a 1 needs no help, and an undefined result must stay
    // undefined.
    if (result == 0 && meetsWithinTerms(first)) return 1;
    return result;
}

}  // namespace

int64_t compareEq(const OperandIterator& first) {
    return compareLinear(first, [](double a, double b) { return approxEqual(a, b, kTolerance); });
}
int64_t compareNeq(const OperandIterator& first) {
    // Uses the rule alone. The allowance for terms can only turn a 0 into a 1, which here would
    // report values that agree as different; in the strict comparisons below it would let a tie
    // pass as greater or less.
    return compareDoubles(first, [](double a, double b) { return !approxEqual(a, b, kTolerance); });
}
int64_t compareGeq(const OperandIterator& first) { return compareLinear(first, tolerantGeq); }
int64_t compareGt(const OperandIterator& first) { return compareDoubles(first, tolerantGt); }
int64_t compareLeq(const OperandIterator& first) { return compareLinear(first, tolerantLeq); }
int64_t compareLt(const OperandIterator& first) { return compareDoubles(first, tolerantLt); }

// Multiplies the elements pairwise up to the end of the shorter list; empty lists give 0. For (2,
// 3) and (4, 5) the sum is 8, then 8 + 15 = 23.
int64_t scalarProductInt(const OperandIterator& begin1, const OperandIterator& end1, const OperandIterator& begin2,
                         const OperandIterator& end2) {
    int64_t sum = 0;
    for (OperandIterator a = begin1, b = begin2; a != end1 && b != end2; ++a, ++b) {
        // An element that is itself an array has no number to multiply.
        if (!isNumber(a) || !isNumber(b)) return kIntUndefined;
        const int64_t x = a.asInt();
        const int64_t y = b.asInt();
        // The marker would otherwise be multiplied like any number, and the result would look
        // defined.
        if (x == kIntUndefined || y == kIntUndefined) return kIntUndefined;
        sum = wrappingAdd(sum, wrappingMul(x, y));
    }
    return sum;
}

double scalarProductDouble(const OperandIterator& begin1, const OperandIterator& end1,
                           const OperandIterator& begin2, const OperandIterator& end2) {
    double sum = 0.0;
    for (OperandIterator a = begin1, b = begin2; a != end1 && b != end2; ++a, ++b) {
        // Here no operand supplies a NaN to pass on, so one is made.
        if (!isNumber(a) || !isNumber(b)) return std::numeric_limits<double>::quiet_NaN();
        const double c = a.asDouble();
        const double e = b.asDouble();
        if (std::isnan(c)) return c;
        if (std::isnan(e)) return e;
        sum = sum + e * c;
    }
    return sum;
}

// Reads exactly two operands, which must both exist. Undefined and infinite values are not tested
// here but handed to extendedSub as they are.
int64_t subtractOperands(const OperandIterator& first) { return extendedSub(first.asInt(), (first + 1).asInt()); }

}  // namespace tarvek
