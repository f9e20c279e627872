// Checks, types and evaluation of the operators on arrays, lists, ranges and
// functions: array, at, scalar, piecewise, list, count, indexOf, partition,
// disjoint, range, function, argument, nativeFunction and call.
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "api/qzapi.h"
#include "kernel/ArrayValue.h"
#include "kernel/BCollection.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/ConstantFold.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/Operators.h"
#include "kernel/TypePass.h"
#include "kernel/UserFunction.h"
#include "kernel/ValuePass.h"

namespace tarvek {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMaxListRange = 1000000;

// Both setters store the word and also return it, so an evaluate method can fulfil its two duties,
// filling out and returning the value, in one return statement.
uint64_t setInt(uint64_t& out, int64_t v) { return out = static_cast<uint64_t>(v); }
uint64_t setDouble(uint64_t& out, double d) { return out = std::bit_cast<uint64_t>(d); }

// Needs a non-empty range: with no operands the unsigned subtraction would wrap around. Callers
// run it after the operand count has been checked or the range form recognised.
OperandIterator lastOf(const OperandIterator& begin, const OperandIterator& end) {
    return begin + (begin.distanceTo(end) - 1);
}

// An array whose own operand list is in range form: its elements are computed
// by a function, not listed.
bool isRangeDefinedArray(EditContext& context, uint32_t expr) {
    // The type is tested first because other operators, such as sum, have a range form too.
    const BModel& model = context.model();
    if (model.record(expr).type != kTypeArray) return false;
    return isRangeForm(OperandIterator::begin(context, expr), OperandIterator::end(context, expr));
}

// For operators that walk the listed operands of their first two arrays. The operands of a
// range-defined array are its range and its function, not its elements, so such a walk would read
// the wrong expressions. Call it after the default check, since it reads operands 0 and 1.
void checkStaticArrays(const OperandIterator& begin, const std::string& name) {
    EditContext& context = begin.context();
    if (isRangeDefinedArray(context, begin.index()) || isRangeDefinedArray(context, (begin + 1).index())) {
        throw kernelError(QZ_ERROR_MODEL, "Operands of expression ", name, " must be static arrays. ",
                          "Arrays defined with ranges are not supported.");
    }
}

bool isScalarType(uint8_t type) { return type == kTypeBool || type == kTypeInt || type == kTypeDouble; }

}  // namespace

// ---- array ----

uint8_t OpArray::resultType(const OperandIterator&, const OperandIterator&) const { return kTypeArray; }

// Widest element type of a listed array: double wins over integer, integer over boolean. It reads
// the operands' element types rather than their types, so a nested array contributes what it holds
// and not the fact that it is an array. Element types boolean and integer give integer. An empty
// list, or one where no scalar type is found, gives kTypeArray.
uint8_t OpArray::literalElementType(const OperandIterator& begin, const OperandIterator& end) {
    if (!(begin != end)) return kTypeArray;
    bool anyInt = false;
    bool anyBool = false;
    for (OperandIterator it = begin; it != end; ++it) {
        const uint8_t t = it.elementType();
        if (t == kTypeDouble) return kTypeDouble;
        anyInt = anyInt || t == kTypeInt;
        anyBool = anyBool || t == kTypeBool;
    }
    if (anyInt) return kTypeInt;
    if (anyBool) return kTypeBool;
    return kTypeArray;
}

// In range form the type comes from the function at the end of the operands. A native function has
// no body to derive a type from, and its results count as doubles.
uint8_t OpArray::elementType(const OperandIterator& begin, const OperandIterator& end) const {
    if (!isRangeForm(begin, end)) return literalElementType(begin, end);
    const OperandIterator function = lastOf(begin, end);
    if (function.op() == QZ_OP_FUNCTION) return arrayFunctionResultType(begin.context(), function.index());
    return kTypeDouble;
}

// Requires the same depth of all operands by comparing each with its neighbour, which is enough
// because equality carries along the list. Operand depths 0, 1 fail at operand 1 with the numeric
// message, since the one before was no array; depths 1, 1, 0 fail at operand 2, which should have
// been an array of dimension 1.
void OpArray::checkDimensions(const OperandIterator& begin, const OperandIterator& end) const {
    const BModel& model = begin.context().model();
    uint32_t i = 0;
    uint32_t previous = 0;
    for (OperandIterator it = begin; it != end; ++it, ++i) {
        const uint32_t d = model.arrayDepth(it.index());
        if (i > 0 && d != previous) {
            if (previous == 0) {
                throw kernelError(QZ_ERROR_MODEL, "Operand ", i, " of expression ", name,
                                  " must be a numeric expression.");
            }
            throw kernelError(QZ_ERROR_MODEL, "Operand ", i, " of operator '", name, " must be an array of dimension ",
                              previous, " (as previous operands).");
        }
        previous = d;
    }
}

void OpArray::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    Operator::checkOperands(begin, end);
    if (!isRangeForm(begin, end)) {
        checkDimensions(begin, end);
        return;
    }
    const uint32_t n = begin.distanceTo(end);
    if (n != 2) {
        throw kernelError(QZ_ERROR_MODEL, "Exactly 2 operands are expected for ", begin.ownerText(), " but ", n,
                          " provided.");
    }
    const OperandIterator function = lastOf(begin, end);
    if (function.op() != QZ_OP_FUNCTION) return;
    // The element index, then optionally the previous element, then the body.
    const uint32_t m = function.operandCount();
    // The count includes the body, so 2 means index and body, and 3 means index, previous element
    // and body.
    if (m != 2 && m != 3) {
        throw kernelError(QZ_ERROR_MODEL, "Operand 1 of ", begin.ownerText(),
                          " must be a function with 2 or 3 operands but ", m, " provided.");
    }
    // Elements are stored as single words, so the body has to yield a boolean, integer or double.
    // A result type without a scalar bit, such as array or unknown, is refused here.
    const uint8_t t = arrayFunctionResultType(begin.context(), function.index());
    if ((t & kTypeScalar) == 0) {
        throw kernelError(QZ_ERROR_MODEL, "The function ", begin.context().model().expressionToString(function.index()),
                          " must return a value of type ", describeTypeMask(kTypeScalar), ". Type provided: ",
                          describeTypeMask(t), ".");
    }
}

// ---- at ----

void OpAt::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    Operator::checkOperands(begin, end);
    const uint32_t n = begin.distanceTo(end);
    // A list has a single level, so it takes exactly one index. This case returns before the depth
    // rule below, which is meant for arrays.
    if (begin.type() == kTypeCollection) {
        if (n != 2) {
            throw kernelError(QZ_ERROR_MODEL, "Exactly 2 operands are expected for ", begin.ownerText(), " but ", n,
                              " provided.");
        }
        return;
    }
    // Each level of the array needs its own index, plus one operand for the array itself: a matrix
    // of depth 2 takes 3 operands. Partial indexing is refused, so the result is a scalar and not
    // a row.
    const uint32_t d = begin.context().model().arrayDepth(begin.index());
    if (n != d + 1) {
        throw kernelError(QZ_ERROR_MODEL, begin.ownerText(), " is applied to an array of dimension ", d,
                          " hence it must have ", d + 1, " operands instead of ", n, ".");
    }
}

// An element type other than double or boolean falls through to integer; that includes the
// kTypeArray of an empty array. evaluate chooses its undefined value from the same element type,
// so the two must change together.
uint8_t OpAt::resultType(const OperandIterator& begin, const OperandIterator&) const {
    if (begin.type() == kTypeCollection) return kTypeInt;
    const uint8_t element = begin.elementType();
    if (element == kTypeDouble) return kTypeDouble;
    if (element == kTypeBool) return kTypeBool;
    return kTypeInt;
}

// Follows one index per level from the array down to an element expression, then reads that
// expression's word. With m = [[1, 2], [3, 4]] and indices 1 and 0, current goes from m to [3, 4]
// and then to the expression 3. An index outside its level gives the undefined value instead of an
// exception, because indices may depend on decisions.
uint64_t OpAt::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    EditContext& context = begin.context();
    BSolution& solution = context.solution();
    if (begin.type() == kTypeCollection) {
        const int64_t i = (begin + 1).asInt();
        BCollection& list = solution.collection(begin.index());
        // Past the end of a list the answer is -1 and not the undefined integer. The length of a
        // list varies with the solution, and the count is cast to signed so that a negative index
        // compares correctly.
        if (i >= 0 && i < static_cast<int64_t>(list.count())) return setInt(out, list.get(static_cast<uint32_t>(i)));
        return setInt(out, -1);
    }
    const BModel& model = context.model();
    const bool doubles = begin.elementType() == kTypeDouble;
    // The marker must be in the domain of the result: NaN where the array holds doubles, the
    // undefined integer elsewhere.
    auto undefined = [&]() { return doubles ? setDouble(out, kNaN) : setInt(out, kIntUndefined); };
    // Converts a reached integer word when the array holds doubles.
    auto deliver = [&](uint64_t word, uint8_t type) {
        // In [1, 2.5] the element type is double but the first element still holds the integer
        // word 1. Returned unchanged, its bits would be read as a tiny double, so it is converted
        // to 1.0.
        if (doubles && type != kTypeDouble) return setDouble(out, plainIntToDouble(static_cast<int64_t>(word)));
        return out = word;
    };
    uint32_t current = begin.index();
    for (OperandIterator it = begin + 1; it != end; ++it) {
        const int64_t i = it.asInt();
        if (isRangeDefinedArray(context, current)) {
            // Its elements are computed, not listed: they are scalars, so the
            // index must be the last one.
            ArrayValue& value = solution.array(current);
            // Looks one index ahead: if any index is left after this one, it would have to go into
            // a scalar, and the result is undefined.
            OperandIterator next = it;
            ++next;
            if (i < 0 || static_cast<uint64_t>(i) >= value.elements.size() || next != end) return undefined();
            return deliver(value.elements[static_cast<size_t>(i)], static_cast<uint8_t>(value.elementType));
        }
        // The sign is tested before the cast, and the bound before operand is called, so the model
        // is asked only for positions it has.
        if (i < 0 || static_cast<uint64_t>(i) >= model.operandCount(current)) return undefined();
        current = model.operand(current, static_cast<uint32_t>(i));
    }
    const uint8_t type = context.type(current);
    // A range or a function listed in an array has no value to read.
    if (!isScalarType(type)) return undefined();
    return deliver(context.valueWord(current), type);
}

// ---- scalar ----

void OpScalar::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    Operator::checkOperands(begin, end);
    checkStaticArrays(begin, name);
}

// One double in either array is enough to make the product double; otherwise it is integer, also
// when both arrays hold booleans.
uint8_t OpScalar::resultType(const OperandIterator& begin, const OperandIterator&) const {
    EditContext& context = begin.context();
    for (OperandIterator array = begin; array != begin + 2; ++array) {
        if (anyDouble(OperandIterator::begin(context, array.index()), OperandIterator::end(context, array.index()))) {
            return kTypeDouble;
        }
    }
    return kTypeInt;
}

uint64_t OpScalar::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    EditContext& context = begin.context();
    const uint32_t a = begin.index();
    const uint32_t b = (begin + 1).index();
    const OperandIterator aBegin = OperandIterator::begin(context, a);
    const OperandIterator aEnd = OperandIterator::end(context, a);
    const OperandIterator bBegin = OperandIterator::begin(context, b);
    const OperandIterator bEnd = OperandIterator::end(context, b);
    // The type already given to the owner decides, not a new look at the operands, so the word
    // written matches the type under which it will be read. [1, 2] with [3, 4] gives the integer
    // 11, while [1, 2.5] with [3, 4] gives 13.0.
    if (context.type(begin.owner()) == kTypeDouble) {
        return setDouble(out, scalarProductDouble(aBegin, aEnd, bBegin, bEnd));
    }
    return setInt(out, scalarProductInt(aBegin, aEnd, bBegin, bEnd));
}

// ---- piecewise ----

void OpPiecewise::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    Operator::checkOperands(begin, end);
    checkStaticArrays(begin, name);
    EditContext& context = begin.context();
    const uint32_t xs = begin.index();
    const uint32_t ys = (begin + 1).index();
    const BModel& model = context.model();
    const std::string e = begin.ownerText();
    if (model.operandCount(xs) != model.operandCount(ys)) {
        throw kernelError(QZ_ERROR_MODEL, "Operands 0 and 1 of ", e, " must be two arrays of same length.");
    }
    if (model.operandCount(xs) < 2) {
        throw kernelError(QZ_ERROR_MODEL, "Operand 0 of ", e, " must contain at least two values.");
    }
    // With constants the points can be checked once here, as no later solution can change their
    // order.
    auto isScalarConstant = [](const OperandIterator& it) {
        return it.op() == QZ_OP_CONST && (it.type() & kTypeScalar) != 0;
    };
    double previous = 0.0;
    bool first = true;
    for (OperandIterator it = OperandIterator::begin(context, xs); it != OperandIterator::end(context, xs); ++it) {
        if (!isScalarConstant(it)) {
            throw kernelError(QZ_ERROR_MODEL, "Operand 0 of ", e, " must contain constant values (integer or double).");
        }
        const double x = it.asDouble();
        // Only a decrease is refused. Equal neighbours pass and describe a jump, as in abscissas
        // 0, 10, 10, 20.
        if (!first && x < previous) throw kernelError(QZ_ERROR_MODEL, "Operand 0 of ", e, " must be a sorted array.");
        previous = x;
        first = false;
    }
    for (OperandIterator it = OperandIterator::begin(context, ys); it != OperandIterator::end(context, ys); ++it) {
        if (!isScalarConstant(it)) {
            throw kernelError(QZ_ERROR_MODEL, "Operand 1 of ", e, " must contain constant values (integer or double).");
        }
    }
}

uint8_t OpPiecewise::resultType(const OperandIterator&, const OperandIterator&) const { return kTypeDouble; }

// Scans for the first point strictly to the right of x and interpolates from the point before it.
// With xs 0, 10, 10, 20 and ys 0, 5, 7, 9, x = 4 lies in the first segment and gives 5 * 4 / 10 +
// 0 = 2. At the jump, x = 10 passes over both tens and starts from the second one, giving 7.
// Outside the points the result is NaN.
uint64_t OpPiecewise::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    EditContext& context = begin.context();
    const OperandIterator xs = OperandIterator::begin(context, begin.index());
    const OperandIterator ys = OperandIterator::begin(context, (begin + 1).index());
    const uint32_t k = context.model().operandCount(begin.index());
    const double x = (begin + 2).asDouble();
    if (x < xs.asDouble()) return setDouble(out, kNaN);
    for (uint32_t j = 1; j < k; ++j) {
        const double xj = (xs + j).asDouble();
        // The strict comparison keeps the division defined: x is at or after the previous point
        // and before this one, so xj - x0 is above zero and a pair of equal abscissas is never
        // used as a segment.
        if (x < xj) {
            const double x0 = (xs + (j - 1)).asDouble();
            const double y0 = (ys + (j - 1)).asDouble();
            const double y1 = (ys + j).asDouble();
            return setDouble(out, (y1 - y0) * (x - x0) / (xj - x0) + y0);
        }
    }
    // At or after the last point (or NaN): the last value exactly at it.
    if (x == (xs + (k - 1)).asDouble()) return setDouble(out, (ys + (k - 1)).asDouble());
    return setDouble(out, kNaN);
}

// ---- list, count, indexOf ----

uint8_t OpList::elementType(const OperandIterator&, const OperandIterator&) const { return kTypeInt; }

void OpList::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    Operator::checkOperands(begin, end);
    // The range has to be known when the model is checked, since partition and disjoint later read
    // it from the model as a constant.
    if (begin.op() != QZ_OP_CONST) {
        throw kernelError(QZ_ERROR_MODEL, "Range of ", begin.ownerText(), " must be constant");
    }
    const int64_t range = begin.intValue();
    if (range <= 0) throw kernelError(QZ_ERROR_MODEL, "Range of ", begin.ownerText(), " must be strictly positive.");
    if (range > kMaxListRange) {
        throw kernelError(QZ_ERROR_MODEL, "Range of ", begin.ownerText(), " must be smaller than ", kMaxListRange, ".");
    }
}

uint64_t OpCount::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    return setInt(out, begin.context().solution().collection(begin.index()).count());
}

uint64_t OpIndexOf::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator&) const {
    const BCollection& list = begin.context().solution().collection(begin.index());
    const int64_t v = (begin + 1).asInt();
    // The membership test settles a miss before the linear scan for the position. Positions are
    // 0-based: in 4, 7, 2 the value 7 gives 1, and an absent value gives -1.
    if (!list.contains(v)) return setInt(out, -1);
    const std::vector<int64_t>& values = list.values();
    for (size_t k = 0; k < values.size(); ++k) {
        if (values[k] == v) return setInt(out, static_cast<int64_t>(k));
    }
    return setInt(out, -1);
}

// ---- partition, disjoint ----

void OpSetAlgebra::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    Operator::checkOperands(begin, end);
    const BModel& model = begin.context().model();
    uint32_t i = 0;
    int64_t previous = 0;
    for (OperandIterator it = begin; it != end; ++it, ++i) {
        // The range of a list is the constant it was created with.
        const int64_t range = model.constantIntValue(model.operand(it.index(), 0));
        // Equal ranges let occurrencesWithin size its table from the first list alone.
        if (i > 0 && range != previous) {
            throw kernelError(QZ_ERROR_MODEL, "Operand ", i, " of ", begin.ownerText(), " must be a list of range ",
                              previous, " (as previous operands).");
        }
        previous = range;
    }
}

// One counter per value, indexed by the value itself, so the cost is the range plus the lengths of
// all lists. Values outside the range are skipped, which keeps the index within the table.
std::vector<uint32_t> OpSetAlgebra::occurrencesWithin(const OperandIterator& begin, const OperandIterator& end) {
    BSolution& solution = begin.context().solution();
    const int64_t range = solution.collection(begin.index()).bound();
    std::vector<uint32_t> counts(range > 0 ? static_cast<size_t>(range) : 0, 0);
    for (OperandIterator it = begin; it != end; ++it) {
        for (int64_t v : solution.collection(it.index()).values()) {
            if (v >= 0 && v < range) ++counts[static_cast<size_t>(v)];
        }
    }
    return counts;
}

// Each value must be in exactly one list. For range 3, the lists {0, 2} and {1} count 1, 1, 1 and
// give 1; {0} and {1} count 1, 1, 0 and give 0, because 2 is missing.
uint64_t OpPartition::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    for (uint32_t count : occurrencesWithin(begin, end)) {
        if (count != 1) return setInt(out, 0);
    }
    return setInt(out, 1);
}

// Missing values are allowed here and only a repeat fails, so the lists {0} and {1} over range 3
// give 1 although they are no partition.
uint64_t OpDisjoint::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    for (uint32_t count : occurrencesWithin(begin, end)) {
        if (count > 1) return setInt(out, 0);
    }
    return setInt(out, 1);
}

// ---- function, argument ----

void OpFunction::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    // Operand types are not checked: arguments and body are typed only when
    // the function is applied.
    checkOperandCount(begin, end);
    const OperandIterator body = lastOf(begin, end);
    // Stops before the last operand, which is the body and may be any expression.
    for (OperandIterator it = begin; it != body; ++it) {
        if (it.op() != QZ_OP_ARGUMENT) {
            throw KernelError(QZ_ERROR_MODEL,
                              "The first N-1 operands of a UserFunction must be expressions with operator 'QzArgument'");
        }
    }
}

// An argument has no type of its own. A call sets one for the time of its evaluation, taken from
// the operand passed in.
uint8_t OpArgument::resultType(const OperandIterator&, const OperandIterator&) const { return kTypeUnknown; }

// ---- call ----

void OpCall::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    Operator::checkOperands(begin, end);
    if (begin.op() != QZ_OP_FUNCTION) return;  // a native function takes any number of arguments
    // Both counts drop one operand that is no argument: the body on the function's side, the
    // function itself on the call's side. A function of x and y has 3 operands, as does a call
    // passing 2 values, so both sides give 2. Signed arithmetic keeps an empty list from wrapping.
    const int64_t expected = static_cast<int64_t>(begin.operandCount()) - 1;
    const int64_t given = static_cast<int64_t>(begin.distanceTo(end)) - 1;
    if (expected != given) {
        throw kernelError(QZ_ERROR_MODEL, "Exactly ", expected, " argument(s) must be passed to the function ",
                          begin.context().model().expressionToString(begin.index()), ", but ", given, " provided");
    }
}

uint8_t OpCall::resultType(const OperandIterator& begin, const OperandIterator& end) const {
    // Has to agree with evaluateNativeCall, which returns the bits of a double in every case.
    if (begin.op() != QZ_OP_FUNCTION) return kTypeDouble;
    return callResultType(begin.context(), begin.index(), begin, end);
}

uint64_t OpCall::evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const {
    if (begin.op() == QZ_OP_FUNCTION) return out = evaluateUserCall(begin, end);
    return out = evaluateNativeCall(begin, end);
}

// Evaluates the function's own body in place: binds the call's operands to the argument
// expressions, types the body, computes it and returns its word. Other calls of the same function
// use the same argument and body expressions, so the bindings belong to this call only, and the
// savepoint is taken before the first of them is written.
uint64_t OpCall::evaluateUserCall(const OperandIterator& begin, const OperandIterator& end) {
    EditContext& context = begin.context();
    const UserFunction f(context.model(), begin.index());
    context.savepoint();
    RollbackGuard guard(&context);
    OperandIterator it = begin + 1;
    for (uint32_t k = 0; k < f.argumentCount() && it != end; ++k, ++it) {
        // All arguments get their types before the body is typed, since the types within the body
        // follow from them. The element type goes along so that an array argument can be indexed
        // in the body.
        context.setType(f.argument(k), it.type());
        context.setElementType(f.argument(k), it.elementType());
    }
    {
        // Types must be settled before any value is computed: operators such as scalar and at
        // choose between integer and double words by them.
        TypePass types(context);
        types.push(f.body());
        types.run();
    }
    it = begin + 1;
    for (uint32_t k = 0; k < f.argumentCount() && it != end; ++k, ++it) {
        // The raw word is passed on unconverted, which is right because the argument has just
        // taken the operand's type. Marking it computed makes the word count as the argument's
        // value; the argument operator has no evaluation of its own.
        context.setValue(f.argument(k), it.word());
        context.markComputed(f.argument(k));
    }
    ValuePass values(context);
    values.push(f.body());
    values.run();
    // The word is copied into the return value before the guard's destructor runs.
    return context.valueWord(f.body());
}

uint64_t OpCall::evaluateNativeCall(const OperandIterator& begin, const OperandIterator& end) const {
    EditContext& context = begin.context();
    // A local copy, because the operator instance is read-only and shared by all solvers; filling
    // the prototype itself would mix the arguments of different calls.
    ExternalBuffer buffer = bufferPrototype;
    buffer.clear();
    for (OperandIterator it = begin + 1; it != end; ++it) {
        const uint8_t type = it.type();
        if (type == kTypeDouble) {
            const double d = it.doubleValue();
            // An undefined argument, NaN here or the undefined integer below, makes the whole call
            // NaN, and the user's function is not called.
            if (std::isnan(d)) return std::bit_cast<uint64_t>(kNaN);
            buffer.add(ExternalBuffer::kTagDouble, std::bit_cast<uint64_t>(d));
        } else {
            const int64_t v = it.intValue();
            if (v == kIntUndefined) return std::bit_cast<uint64_t>(kNaN);
            if (type == kTypeBool) {
                // Any non-zero word is passed as 1, so the function sees only 0 or 1 for a
                // boolean.
                buffer.add(ExternalBuffer::kTagBool, v != 0 ? 1 : 0);
            } else {
                buffer.add(ExternalBuffer::kTagInt, static_cast<uint64_t>(v));
            }
        }
    }
    const BModel::BNativeFuncInfo& info = context.model().nativeFunctionInfo(begin.index());
    // The function gets a pointer to the local buffer, which is gone once this method returns, so
    // it must not keep that pointer. Its result is taken as it comes, NaN included.
    return std::bit_cast<uint64_t>(info.function(&context.model().solver(), &buffer, info.userData));
}

}  // namespace tarvek
