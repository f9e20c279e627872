// Checks, types and evaluation of the scalar operators: decisions bool, float
// and int, const, the n-ary folds, arithmetic, rounding, mathematical
// functions, comparisons, not and iif.
#include <bit>
#include <cmath>
#include <limits>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/ConstantFold.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Operators.h"
#include "kernel/UserFunction.h"

namespace tarvek {

namespace {

// Stands for an undefined result in the double form of iif.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Results of both kinds travel in one 64-bit word. The cast keeps the two's complement bits, so
// negative values survive the round trip.
uint64_t intWord(int64_t v) { return static_cast<uint64_t>(v); }
// Copies the bit pattern and does not convert the value: 1.0 becomes 0x3FF0000000000000, not 1.
// The reader must therefore know from the result type how to interpret the word.
uint64_t doubleWord(double d) { return std::bit_cast<uint64_t>(d); }

// Stores the word and also returns it, so evaluate can end in a single return statement.
uint64_t setInt(uint64_t& out, int64_t v) { return out = intWord(v); }
uint64_t setDouble(uint64_t& out, double d) { return out = doubleWord(d); }

// Needs at least one operand, since it steps to the distance minus one.
OperandIterator lastOf(const OperandIterator& begin, const OperandIterator& end) {
    return begin + (begin.distanceTo(end) - 1);
}

// Type of the expression that owns the operands. The range form needs it because its own operands
// are a range and a function, which do not show whether the values are double.
uint8_t ownerType(const OperandIterator& begin) { return begin.context().type(begin.owner()); }

// Both bounds of a float or int decision must be constants.
void checkConstantBounds(const OperandIterator& begin) {
    // Reads the second operand, so the operand count must already have been checked.
    if (begin.op() != QZ_OP_CONST || (begin + 1).op() != QZ_OP_CONST) {
        throw kernelError(QZ_ERROR_MODEL, "Boundaries of ", begin.ownerText(), " must be constants");
    }
}

[[noreturn]] void throwInconsistentBounds(const OperandIterator& begin) {
    throw kernelError(QZ_ERROR_MODEL, "Boundaries of ", begin.ownerText(),
                      " are inconsistent (lower bound > upper bound).");
}

}  // namespace

// ---- Decisions and constants ----

void OpFloat::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    // The default check must run first: it guarantees two scalar operands, and the next call then
    // makes sure they are constants before their values are read.
    Operator::checkOperands(begin, end);
    checkConstantBounds(begin);
    // A NaN bound fails no comparison and is accepted here.
    if (begin.asDouble() > (begin + 1).asDouble()) throwInconsistentBounds(begin);
}

void OpInt::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    Operator::checkOperands(begin, end);
    checkConstantBounds(begin);
    // Compared as integers, so large bounds keep all their digits. Equal bounds pass: 3 and 3
    // leave one possible value.
    if (begin.intValue() > (begin + 1).intValue()) throwInconsistentBounds(begin);
}

// A constant is typed when it is created.
uint8_t OpConst::resultType(const OperandIterator&, const OperandIterator&) const { return kTypeUnknown; }

// ---- N-ary operators ----

void OpNary::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    // This first pass lets ranges and functions through; the rest of the method decides whether
    // they are combined correctly.
    Operator::checkOperands(begin, end);
    const uint8_t scalar = scalarTypes();
    if (!isRangeForm(begin, end)) {
        // Ranges and functions pass the default check but only make sense
        // together, as the range form.
        uint32_t i = 0;
        for (OperandIterator it = begin; it != end; ++it, ++i) {
            if ((it.type() & scalar) == 0) {
                throw kernelError(QZ_ERROR_MODEL, "Operand ", i + 1, " of ", begin.ownerText(), " must be ",
                                  describeTypeMask(scalar), ". Type provided: ", describeTypeMask(it.type()), ".");
            }
        }
        return;
    }
    const uint32_t n = begin.distanceTo(end);
    // In the range form the last operand is the function and those before it are ranges. Three
    // operands mean two ranges and are refused.
    const uint32_t ranges = n - 1;
    if (ranges > 1) {
        throw kernelError(QZ_ERROR_MODEL, "Only one range is allowed for ", begin.ownerText(), " but ", ranges,
                          " provided.");
    }
    const OperandIterator function = lastOf(begin, end);
    const BModel& model = begin.context().model();
    if (function.op() == QZ_OP_FUNCTION) {
        // One argument per range, then the body.
        const uint32_t m = function.operandCount();
        // The function's operand count includes its body, so it should equal n: one range and one
        // function give n = 2, which matches one argument plus the body.
        if (m != n) {
            throw kernelError(QZ_ERROR_MODEL, "Operand ", n - 1, " of ", begin.ownerText(),
                              " must be a function with ", n, " operand(s) but ", m, " provided.");
        }
        // The body is typed as if its arguments were integers, because they take their values from
        // the range. That type must share a bit with what the operator folds.
        const uint8_t t = integerArgumentsResultType(begin.context(), function.index());
        if ((t & scalar) == 0) {
            throw kernelError(QZ_ERROR_MODEL, "The function ", model.expressionToString(function.index()),
                              " must return a value of type ", describeTypeMask(scalar),
                              ". Type provided: ", describeTypeMask(t), ".");
        }
    } else if ((scalar & kTypeDouble) == 0) {
        // Native functions return doubles.
        throw kernelError(QZ_ERROR_MODEL, "The function ", model.expressionToString(function.index()),
                          " must return a value of type ", describeTypeMask(scalar), ". Type provided: ",
                          describeTypeMask(kTypeDouble), ".");
    }
}

uint8_t OpNary::resultType(const OperandIterator& begin, const OperandIterator& end) const {
    // Tested first because the type then comes from what the function returns, not from the
    // operands themselves.
    if (isRangeForm(begin, end)) {
        if (lastOf(begin, end).op() == QZ_OP_FUNCTION) return userFunctionResultType(begin, end);
        return nativeFunctionResultType(begin, end);
    }
    // Covers and, or and xor, which stay boolean whatever follows.
    if ((scalarTypes() & kTypeDouble) == 0) return kTypeBool;
    // Double is tested before unknown because one double settles the result: an unknown operand
    // next to a double still gives double. Boolean operands alone give an integer, so a sum of
    // booleans counts the true ones.
    if (anyDouble(begin, end)) return kTypeDouble;
    if (anyUnknown(begin, end)) return kTypeUnknown;
    return kTypeInt;
}

uint8_t OpNary::userFunctionResultType(const OperandIterator& begin, const OperandIterator& end) const {
    if ((scalarTypes() & kTypeDouble) == 0) return kTypeBool;
    const uint8_t t = integerArgumentsResultType(begin.context(), lastOf(begin, end).index());
    // Whatever is not double is folded as an integer, so summing a boolean function over a range
    // counts the values for which it holds.
    return t == kTypeDouble ? kTypeDouble : kTypeInt;
}

// Chooses between four loops: over a range or over plain operands, each in integer or double. The
// caller supplies a start value and a step for both kinds; a null doubleStep forces the integer
// path. The kind chosen here has to agree with resultType, because the word carries no mark of its
// kind.
uint64_t OpNary::fold(uint64_t& out, const OperandIterator& begin, const OperandIterator& end, int64_t intInitial,
                      IntStep intStep, double doubleInitial, DoubleStep doubleStep) const {
    if (isRangeForm(begin, end)) {
        // The null test comes first so that the logical operators do not consult the owner's type.
        if (doubleStep != nullptr && ownerType(begin) == kTypeDouble) {
            return setDouble(out, foldDoubleOverRange(begin, end, doubleInitial, doubleStep, bufferPrototype));
        }
        return setInt(out, foldIntOverRange(begin, end, intInitial, intStep, bufferPrototype));
    }
    // One double operand is enough to fold them all as doubles, the same rule as in resultType.
    if (doubleStep != nullptr && anyDouble(begin, end)) {
        return setDouble(out, foldDouble(begin, end, doubleInitial, doubleStep));
    }
    return setInt(out, foldInt(begin, end, intInitial, intStep));
}

namespace {
// A 0 clears the accumulator and other values leave it alone, so a later 1 cannot bring it back:
// 1, 0, 1 ends at 0.
int64_t andStep(int64_t acc, int64_t v) { return v == 0 ? 0 : acc; }
// The mirror of andStep: once a 1 has been seen, the accumulator stays 1.
int64_t orStep(int64_t acc, int64_t v) { return v == 1 ? 1 : acc; }
// Keeps the parity of the ones seen so far: three ones take the accumulator from 0 to 1, 0 and 1.
int64_t xorStep(int64_t acc, int64_t v) { return wrappingAdd(acc, v) % 2; }
}  // namespace

uint64_t OpSum::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    // Each start value is neutral for its step, so it does not alter the result and is also what
    // an empty fold returns.
    return fold(out, begin, end, 0, intAddStep, 0.0, doubleAddStep);
}
uint64_t OpProd::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    return fold(out, begin, end, 1, intMulStep, 1.0, doubleMulStep);
}
uint64_t OpMax::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    // The integer start is the code for minus infinity and the double start is the real IEEE one,
    // so the first larger operand replaces it: 3 then 7 gives 3, then 7.
    return fold(out, begin, end, kIntMinusInfinity, intMaxStep, -std::numeric_limits<double>::infinity(),
                doubleMaxStep);
}
uint64_t OpMin::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    return fold(out, begin, end, kIntPlusInfinity, intMinStep, std::numeric_limits<double>::infinity(),
                doubleMinStep);
}
uint64_t OpAnd::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    // The 0.0 is a filler; with a null double step, fold does not use it.
    return fold(out, begin, end, 1, andStep, 0.0, nullptr);
}
uint64_t OpOr::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    return fold(out, begin, end, 0, orStep, 0.0, nullptr);
}
uint64_t OpXor::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    return fold(out, begin, end, 0, xorStep, 0.0, nullptr);
}

// ---- Binary arithmetic ----

uint8_t OpSub::resultType(const OperandIterator& begin, const OperandIterator& end) const {
    // Two booleans subtract as integers, because 0 minus 1 is -1 and would not fit a boolean.
    return anyDouble(begin, end) ? kTypeDouble : kTypeInt;
}

uint64_t OpSub::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    // The test matches resultType, so the word is written in the kind that resultType announces.
    if (anyDouble(begin, end)) return setDouble(out, begin.asDouble() - (begin + 1).asDouble());
    return setInt(out, subtractOperands(begin));
}

uint64_t OpDiv::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    // Follows IEEE division without a test for zero: 1 by 0 gives infinity and 0 by 0 gives NaN,
    // with no exception.
    return setDouble(out, begin.asDouble() / (begin + 1).asDouble());
}

uint64_t OpMod::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    const int64_t a = begin.asInt();
    const int64_t b = (begin + 1).asInt();
    // a is never the smallest integer here (that is the undefined code), so
    // the remainder cannot overflow.
    if (a == kIntUndefined || b == kIntUndefined || b == 0) return setInt(out, kIntUndefined);
    // The remainder takes the sign of the dividend: -7 and 3 give -1, not 2.
    return setInt(out, a % b);
}

uint8_t OpDist::resultType(const OperandIterator& begin, const OperandIterator& end) const {
    if (anyDouble(begin, end)) return kTypeDouble;
    if (anyUnknown(begin, end)) return kTypeUnknown;
    return kTypeInt;
}

uint64_t OpDist::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    // The absolute value makes the operand order irrelevant, so 2.5 and 4.0 give 1.5 either way
    // round.
    if (anyDouble(begin, end)) return setDouble(out, std::fabs((begin + 1).asDouble() - begin.asDouble()));
    const int64_t a = begin.asInt();
    const int64_t b = (begin + 1).asInt();
    // Both codes are checked before the subtraction, which would treat kIntUndefined as an
    // ordinary number.
    if (a == kIntUndefined || b == kIntUndefined) return setInt(out, kIntUndefined);
    const int64_t d = wrappingSub(a, b);
    // A difference that lands on the undefined code is the smallest integer, which has no positive
    // counterpart, so it is returned as it is. For other values the sign is dropped: 3 and 8 give
    // -5, then 5.
    if (d == kIntUndefined) return setInt(out, kIntUndefined);
    return setInt(out, d < 0 ? wrappingNeg(d) : d);
}

uint64_t OpPow::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    return setDouble(out, safePow(begin.asDouble(), (begin + 1).asDouble()));
}

uint8_t OpAbs::resultType(const OperandIterator& begin, const OperandIterator&) const {
    if (begin.type() == kTypeDouble) return kTypeDouble;
    // Unknown is passed on instead of being guessed as an integer. A boolean operand falls through
    // to integer.
    if (begin.type() == kTypeUnknown) return kTypeUnknown;
    return kTypeInt;
}

uint64_t OpAbs::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    if (begin.type() == kTypeDouble) return setDouble(out, std::fabs(begin.doubleValue()));
    const int64_t v = begin.intValue();
    // The undefined code is the smallest integer, so it must leave before the sign test below
    // would try to negate it.
    if (v == kIntUndefined) return setInt(out, kIntUndefined);
    // Negation swaps the infinity codes: |-inf| is +inf.
    return setInt(out, v < 0 ? wrappingNeg(v) : v);
}

// ---- Rounding ----

namespace {

// The checked rounding of the operand; a result out of the integer range
// names the expression rounded, where the host made it when it says.
template <int64_t (*Round)(double)>
int64_t roundOperand(const OperandIterator& begin, double x) {
    // The rounding function is a template argument, so ceil, floor and round share this handler.
    // Only a KernelError is caught; other exceptions pass through unchanged.
    try {
        return Round(x);
    } catch (const KernelError& e) {
        // A new error is thrown with the same code, so callers that test the code see no
        // difference, and the text gains the place of the failure.
        throw KernelError(e.code(),
                          e.message() + " in " + begin.context().model().solver().expressionCulprit(begin.owner()));
    }
}

// Halves go up: round(2.5) is 3, round(-2.5) is -2.
int64_t checkedRound(double x) { return checkedFloor(x + 0.5); }

}  // namespace

uint64_t OpCeil::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    // An integer is returned without passing through double, which would lose digits above 2^53.
    // The undefined and infinity codes also survive this way.
    if (begin.isInteger()) return setInt(out, begin.intValue());
    // Rounds towards plus infinity: 2.1 gives 3 and -2.1 gives -2.
    return setInt(out, roundOperand<checkedCeil>(begin, begin.doubleValue()));
}

uint64_t OpFloor::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    if (begin.isInteger()) return setInt(out, begin.intValue());
    // Rounds towards minus infinity, so -2.1 gives -3 where ceil gives -2.
    return setInt(out, roundOperand<checkedFloor>(begin, begin.doubleValue()));
}

uint64_t OpRound::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    // The shortcut also keeps integers away from the addition of 0.5 in checkedRound.
    if (begin.isInteger()) return setInt(out, begin.intValue());
    return setInt(out, roundOperand<checkedRound>(begin, begin.doubleValue()));
}

// ---- Mathematical functions ----

uint64_t OpSqrt::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    // Like the functions below, it converts the operand first, so booleans and integers are
    // accepted, and leaves special arguments to the helper it calls.
    return setDouble(out, safeSqrt(begin.asDouble()));
}
uint64_t OpLog::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    return setDouble(out, safeLog(begin.asDouble()));
}
uint64_t OpExp::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    return setDouble(out, safeExp(begin.asDouble()));
}
uint64_t OpCos::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    return setDouble(out, safeCos(begin.asDouble()));
}
uint64_t OpSin::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    return setDouble(out, safeSin(begin.asDouble()));
}
uint64_t OpTan::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    return setDouble(out, safeTan(begin.asDouble()));
}

// ---- Comparisons ----

namespace {

// Tolerant on doubles when either operand is double, exact on integers (the
// infinity codes compare as the extreme values); undefined in, undefined out.
template <typename IntRule>
uint64_t compare(uint64_t& out, const OperandIterator& begin, const OperandIterator& end,
                 int64_t (*doubleRule)(const OperandIterator&), IntRule intRule) {
    // The double rule receives the iterator and does its own reading of both operands. Its integer
    // is stored unchanged and not reduced to 0 or 1.
    if (anyDouble(begin, end)) return setInt(out, doubleRule(begin));
    const int64_t a = begin.asInt();
    const int64_t b = (begin + 1).asInt();
    // Must come before the rule: two undefined operands hold the same code and eq would otherwise
    // report them as equal.
    if (a == kIntUndefined || b == kIntUndefined) return setInt(out, kIntUndefined);
    return setInt(out, intRule(a, b) ? 1 : 0);
}

}  // namespace

uint64_t OpEq::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    // Each comparison hands over a matching pair, a named rule for doubles and a lambda for
    // integers. The two must express the same relation, or the answer would depend on the operand
    // types.
    return compare(out, begin, end, compareEq, [](int64_t a, int64_t b) { return a == b; });
}
uint64_t OpNeq::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    // Has its own rules instead of inverting eq, so an undefined comparison stays undefined here
    // too.
    return compare(out, begin, end, compareNeq, [](int64_t a, int64_t b) { return a != b; });
}
uint64_t OpGeq::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    return compare(out, begin, end, compareGeq, [](int64_t a, int64_t b) { return a >= b; });
}
uint64_t OpGt::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    return compare(out, begin, end, compareGt, [](int64_t a, int64_t b) { return a > b; });
}
uint64_t OpLeq::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    return compare(out, begin, end, compareLeq, [](int64_t a, int64_t b) { return a <= b; });
}
uint64_t OpLt::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    return compare(out, begin, end, compareLt, [](int64_t a, int64_t b) { return a < b; });
}

// ---- Logic and conditionals ----

uint64_t OpNot::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    const int64_t v = begin.intValue();
    // Without this exit, 1 minus the undefined code would overflow a signed integer.
    if (v == kIntUndefined) return setInt(out, kIntUndefined);
    return setInt(out, 1 - v);
}

uint8_t OpIf::resultType(const OperandIterator& begin, const OperandIterator&) const {
    // Only the two branches decide the type; the condition plays no part.
    const uint8_t a = (begin + 1).type();
    const uint8_t b = (begin + 2).type();
    // Boolean needs both branches to be boolean. A boolean beside an integer gives integer, and a
    // double on either side wins even over an unknown.
    if (a == kTypeBool && b == kTypeBool) return kTypeBool;
    if (a == kTypeDouble || b == kTypeDouble) return kTypeDouble;
    if (a == kTypeUnknown || b == kTypeUnknown) return kTypeUnknown;
    return kTypeInt;
}

uint64_t OpIf::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    const OperandIterator thenBranch = begin + 1;
    const OperandIterator elseBranch = begin + 2;
    // Tested on its own because the undefined code is not 0 and would otherwise select the
    // then-branch.
    const bool undefined = begin.isUndefined();
    // An undefined condition leaves this bound to the else-branch, but both paths below return
    // before reading it in that case.
    const OperandIterator& chosen = !undefined && begin.intValue() != 0 ? thenBranch : elseBranch;
    // Looks at both branches, not just the chosen one, to match resultType: with a true condition
    // and branches 1 and 2.5, the result must be the double 1.0, not the integer word 1.
    if (thenBranch.type() == kTypeDouble || elseBranch.type() == kTypeDouble) {
        if (undefined) return setDouble(out, kNaN);
        return setDouble(out, chosen.asDouble());
    }
    if (undefined) return setInt(out, kIntUndefined);
    return setInt(out, chosen.intValue());
}

}  // namespace tarvek
