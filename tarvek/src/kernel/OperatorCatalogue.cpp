// Static data of the 48 operators (Parts 1.107 and 1.108, "Data model"
// tables): code, name, symbol, operand counts, accepted types per position,
// result types and the decision flag.
#include "kernel/Operators.h"

#include "api/qzapi.h"

namespace tarvek {

namespace {
// Boolean, integer, double, array, function or range: all but collection.
constexpr uint8_t kAllButCollection = kTypeScalar | kTypeArray | kTypeFunction | kTypeRange;  // 111
// Accepted types are bit masks tested with a bitwise AND, so a container operand needs to share
// just one bit with this mask. OpAt uses it for its first operand.
constexpr uint8_t kArrayOrCollection = kTypeArray | kTypeCollection;                          // 24
}  // namespace

// The constructor fills the fields that the default methods of Operator read: minOperands and
// maxOperands drive checkOperandCount, and resultTypes is what resultType returns where no
// override picks something narrower. Equal limits of 0 mean that even one operand is refused.
OpBool::OpBool() : Operator(QZ_OP_BOOL, "bool") {
    minOperands = 0;
    maxOperands = 0;
    isDecision = 1;
    resultTypes = kTypeBool;
}
// The default check counts operands before it asks for types, so with a count of 0 this mask is
// not consulted there.
uint8_t OpBool::acceptedTypes(uint32_t /*position*/) const { return kTypeBool; }

// The two operands are the lower and upper bound, in that order. OpFloat::checkOperands further
// requires both to be constants and the lower not to exceed the upper.
OpFloat::OpFloat() : Operator(QZ_OP_FLOAT, "float") {
    minOperands = 2;
    maxOperands = 2;
    isDecision = 1;
    resultTypes = kTypeDouble;
}
// Boolean and integer bounds are fine next to double ones, because the bounds are compared through
// asDouble.
uint8_t OpFloat::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

// The scalar mask lists what a constant may be and is not itself one type. OpConst::resultType
// therefore overrides the default and answers kTypeUnknown, as the type is fixed when the constant
// is created.
OpConst::OpConst() : Operator(QZ_OP_CONST, "const") {
    minOperands = 0;
    maxOperands = 0;
    resultTypes = kTypeScalar;
}
uint8_t OpConst::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

// Zero operands are legal: outside the range form, the fold then returns its initial value, 0 for
// a sum. The numeric mask is narrowed to one type by OpNary::resultType.
OpSum::OpSum() : OpNary(QZ_OP_SUM, "sum", "+") {
    minOperands = 0;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeNumeric;
}
// OpNary reads this mask twice over: it limits plain operands and function results, and its
// kTypeDouble bit tells numeric folds from logical ones.
uint8_t OpSum::scalarTypes() const { return kTypeScalar; }

// Exactly two operands, unlike sum: subtraction depends on order and evaluate reads just the first
// two.
OpSub::OpSub() : Operator(QZ_OP_SUB, "sub", "-") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeNumeric;
}
uint8_t OpSub::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

// An empty product is legal and yields the initial value 1 outside the range form.
OpProd::OpProd() : OpNary(QZ_OP_PROD, "prod", "*") {
    minOperands = 0;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeNumeric;
}
uint8_t OpProd::scalarTypes() const { return kTypeScalar; }

// At least one operand is required. The fold starts from minus infinity, so an empty max would
// have no operand to replace that start value.
OpMax::OpMax() : OpNary(QZ_OP_MAX, "max") {
    minOperands = 1;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeNumeric;
}
uint8_t OpMax::scalarTypes() const { return kTypeScalar; }

// One operand is the minimum for the same reason as in max, with plus infinity as the start value.
OpMin::OpMin() : OpNary(QZ_OP_MIN, "min") {
    minOperands = 1;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeNumeric;
}
uint8_t OpMin::scalarTypes() const { return kTypeScalar; }

// The declared type is boolean, yet the evaluated word can also be kIntUndefined when an operand
// is undefined, so a reader of the result must not assume just 0 or 1.
OpEq::OpEq() : Operator(QZ_OP_EQ, "eq", "==") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeBool;
}
// Types may be mixed. A single double operand moves the whole comparison to the double rule.
uint8_t OpEq::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpNeq::OpNeq() : Operator(QZ_OP_NEQ, "neq", "!=") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeBool;
}
uint8_t OpNeq::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpGeq::OpGeq() : Operator(QZ_OP_GEQ, "geq", ">=") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeBool;
}
uint8_t OpGeq::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpLeq::OpLeq() : Operator(QZ_OP_LEQ, "leq", "<=") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeBool;
}
uint8_t OpLeq::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpGt::OpGt() : Operator(QZ_OP_GT, "gt", ">") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeBool;
}
uint8_t OpGt::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpLt::OpLt() : Operator(QZ_OP_LT, "lt", "<") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeBool;
}
uint8_t OpLt::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

// All three operands are mandatory: condition, then-branch, else-branch. OpIf::resultType narrows
// the scalar mask from the types of the two branches.
OpIf::OpIf() : Operator(QZ_OP_IIF, "iif") {
    minOperands = 3;
    maxOperands = 3;
    resultTypes = kTypeScalar;
}
// The condition must be boolean; an integer expression is refused there even if its value is 0 or
// 1. The branches at positions 1 and 2 take any scalar and may differ in type.
uint8_t OpIf::acceptedTypes(uint32_t position) const { return position == 0 ? kTypeBool : kTypeScalar; }

OpNot::OpNot() : Operator(QZ_OP_NOT, "not") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeBool;
}
// Restricting the operand to boolean is what makes the evaluation as 1 - v valid; an integer 5
// would otherwise give -4.
uint8_t OpNot::acceptedTypes(uint32_t /*position*/) const { return kTypeBool; }

// With no operands the fold keeps its initial value 1, so an empty conjunction is true.
OpAnd::OpAnd() : OpNary(QZ_OP_AND, "and") {
    minOperands = 0;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeBool;
}
// Leaving out kTypeDouble has two effects in OpNary: resultType answers kTypeBool at once, and a
// range form whose function is native is rejected, since native functions return doubles.
uint8_t OpAnd::scalarTypes() const { return kTypeBool; }

// With no operands the fold keeps its initial value 0, so an empty disjunction is false.
OpOr::OpOr() : OpNary(QZ_OP_OR, "or") {
    minOperands = 0;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeBool;
}
uint8_t OpOr::scalarTypes() const { return kTypeBool; }

// The fold computes parity, so three true operands give 1 and two give 0. An empty xor gives 0.
OpXor::OpXor() : OpNary(QZ_OP_XOR, "xor") {
    minOperands = 0;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeBool;
}
uint8_t OpXor::scalarTypes() const { return kTypeBool; }

OpAbs::OpAbs() : Operator(QZ_OP_ABS, "abs") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeNumeric;
}
uint8_t OpAbs::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpDist::OpDist() : Operator(QZ_OP_DIST, "dist") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeNumeric;
}
uint8_t OpDist::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

// The result is double even for two integers: 6 and 4 give 1.5, not 1.
OpDiv::OpDiv() : Operator(QZ_OP_DIV, "div") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeDouble;
}
uint8_t OpDiv::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpMod::OpMod() : Operator(QZ_OP_MOD, "mod") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeInt;
}
// Doubles are excluded because evaluate uses the integer remainder. Booleans count as 0 and 1.
uint8_t OpMod::acceptedTypes(uint32_t /*position*/) const { return kTypeBoolOrInt; }

// No operand is needed, so an empty array is a valid expression.
OpArray::OpArray() : Operator(QZ_OP_ARRAY, "array") {
    minOperands = 0;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeArray;
}
// Arrays may hold arrays, functions and ranges, but a collection operand is refused.
uint8_t OpArray::acceptedTypes(uint32_t /*position*/) const { return kAllButCollection; }

// The minimum of 2 is the container plus one index. The open upper limit lets further indices
// follow.
OpAt::OpAt() : Operator(QZ_OP_AT, "at") {
    minOperands = 2;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeScalar;
}
// Position 0 is the array or collection and all later positions are indices, so a double index is
// refused.
uint8_t OpAt::acceptedTypes(uint32_t position) const { return position == 0 ? kArrayOrCollection : kTypeBoolOrInt; }

OpScalar::OpScalar() : Operator(QZ_OP_SCALAR, "scalar") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeNumeric;
}
// Both operands must be arrays, while the result is a single numeric value.
uint8_t OpScalar::acceptedTypes(uint32_t /*position*/) const { return kTypeArray; }

// The result is an integer although the operand may be double. An operand that is already an
// integer passes through evaluate unchanged.
OpCeil::OpCeil() : Operator(QZ_OP_CEIL, "ceil") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeInt;
}
uint8_t OpCeil::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpFloor::OpFloor() : Operator(QZ_OP_FLOOR, "floor") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeInt;
}
uint8_t OpFloor::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpRound::OpRound() : Operator(QZ_OP_ROUND, "round") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeInt;
}
uint8_t OpRound::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpSqrt::OpSqrt() : Operator(QZ_OP_SQRT, "sqrt") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeDouble;
}
uint8_t OpSqrt::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpLog::OpLog() : Operator(QZ_OP_LOG, "log") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeDouble;
}
uint8_t OpLog::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpExp::OpExp() : Operator(QZ_OP_EXP, "exp") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeDouble;
}
uint8_t OpExp::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

// Integer operands still produce a double, because both are converted before the power is taken.
OpPow::OpPow() : Operator(QZ_OP_POW, "pow") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeDouble;
}
uint8_t OpPow::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpCos::OpCos() : Operator(QZ_OP_COS, "cos") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeDouble;
}
uint8_t OpCos::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpSin::OpSin() : Operator(QZ_OP_SIN, "sin") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeDouble;
}
uint8_t OpSin::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpTan::OpTan() : Operator(QZ_OP_TAN, "tan") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeDouble;
}
uint8_t OpTan::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

// Same layout as OpFloat, lower then upper bound, with the constant and order checks in
// OpInt::checkOperands.
OpInt::OpInt() : Operator(QZ_OP_INT, "int") {
    minOperands = 2;
    maxOperands = 2;
    isDecision = 1;
    resultTypes = kTypeInt;
}
// A double constant is refused as a bound even when its value is whole, such as 2.0. This lets the
// order check read the bounds with intValue.
uint8_t OpInt::acceptedTypes(uint32_t /*position*/) const { return kTypeBoolOrInt; }

OpPiecewise::OpPiecewise() : Operator(QZ_OP_PIECEWISE, "piecewise") {
    minOperands = 3;
    maxOperands = 3;
    resultTypes = kTypeNumeric;
}
// The first two operands are arrays and the third is the scalar. The test is on position 2 because
// it is the odd one out.
uint8_t OpPiecewise::acceptedTypes(uint32_t position) const { return position == 2 ? kTypeScalar : kTypeArray; }

// This decision takes one operand that may be boolean or integer, and its value is a collection,
// so it fits where masks include kTypeCollection, as in count.
OpList::OpList() : Operator(QZ_OP_LIST, "list") {
    minOperands = 1;
    maxOperands = 1;
    isDecision = 1;
    resultTypes = kTypeCollection;
}
uint8_t OpList::acceptedTypes(uint32_t /*position*/) const { return kTypeBoolOrInt; }

OpCount::OpCount() : Operator(QZ_OP_COUNT, "count") {
    minOperands = 1;
    maxOperands = 1;
    resultTypes = kTypeInt;
}
uint8_t OpCount::acceptedTypes(uint32_t /*position*/) const { return kTypeCollection; }

OpIndexOf::OpIndexOf() : Operator(QZ_OP_INDEXOF, "indexOf") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeInt;
}
// The collection comes first and the integer second. Swapped operands fail the type check.
uint8_t OpIndexOf::acceptedTypes(uint32_t position) const { return position == 0 ? kTypeCollection : kTypeBoolOrInt; }

// The upper limit is written out as 2147483647, the largest signed 32-bit value, and the message
// for too many operands prints this number. At least one collection is required.
OpPartition::OpPartition() : OpSetAlgebra(QZ_OP_PARTITION, "partition") {
    minOperands = 1;
    maxOperands = 2147483647u;
    resultTypes = kTypeBool;
}
uint8_t OpPartition::acceptedTypes(uint32_t /*position*/) const { return kTypeCollection; }

OpDisjoint::OpDisjoint() : OpSetAlgebra(QZ_OP_DISJOINT, "disjoint") {
    minOperands = 1;
    maxOperands = 2147483647u;
    resultTypes = kTypeBool;
}
uint8_t OpDisjoint::acceptedTypes(uint32_t /*position*/) const { return kTypeCollection; }

// The node has no operands, and its type is function, so it can stand as the first operand of
// call.
OpNativeFunction::OpNativeFunction() : Operator(QZ_OP_NATIVE_FUNCTION, "nativeFunction") {
    minOperands = 0;
    maxOperands = 0;
    resultTypes = kTypeFunction;
}
uint8_t OpNativeFunction::acceptedTypes(uint32_t /*position*/) const { return kTypeFunction; }

// The function counts as an operand: a call with two arguments has three operands, and one without
// arguments has one.
OpCall::OpCall() : Operator(QZ_OP_CALL, "call") {
    minOperands = 1;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeScalar;
}
uint8_t OpCall::acceptedTypes(uint32_t position) const { return position == 0 ? kTypeFunction : kTypeScalar; }

// The body is an operand too, placed after the arguments. The minimum of 1 is thus a body without
// arguments, and a function of one argument has two operands.
OpFunction::OpFunction() : Operator(QZ_OP_FUNCTION, "function") {
    minOperands = 1;
    maxOperands = Operator::kNoLimit;
    resultTypes = kTypeFunction;
}
uint8_t OpFunction::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpArgument::OpArgument() : Operator(QZ_OP_ARGUMENT, "argument") {
    minOperands = 0;
    maxOperands = 0;
    resultTypes = kTypeScalar;
}
uint8_t OpArgument::acceptedTypes(uint32_t /*position*/) const { return kTypeScalar; }

OpRange::OpRange() : Operator(QZ_OP_RANGE, "range") {
    minOperands = 2;
    maxOperands = 2;
    resultTypes = kTypeRange;
}
// Double operands are refused, in keeping with OpNary, which types a function over a range as if
// its arguments were integers.
uint8_t OpRange::acceptedTypes(uint32_t /*position*/) const { return kTypeBoolOrInt; }

}  // namespace tarvek
