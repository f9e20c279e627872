/*
 * Declares one class per operator, so that code working on expressions can treat each of them
 * through the interface of Operator. That interface has three parts: typing (acceptedTypes or
 * scalarTypes, resultType, elementType), validation (checkOperands) and computation (evaluate).
 * Typing by position needs no operands, while the other methods read them from a begin/end range.
 * The overriding methods are const and each instance serves every expression with its operator, so
 * nothing about one expression may be kept in a member. OpArray and OpCall are the two classes
 * that declare data of their own, a prototype buffer for native functions.
 */
#pragma once

#include "kernel/Operator.h"

namespace tarvek {

// The 48 operator classes, one instance each (registered by
// buildOperatorRegistry). The constructors set the static data;
// acceptedTypes answers the accepted mask per operand position. A class
// overrides evaluate, resultType, elementType and checkOperands where its
// rules differ from the defaults of Operator: no evaluation, the single result
// type, the element type equal to the type, the default operand check.

// N-ary operators (OpNary).
class OpSum : public OpNary {
public:
    OpSum();
    // The n-ary classes override scalarTypes and leave acceptedTypes alone, so the answer per
    // position comes from the base. This mask takes no position and therefore cannot vary between
    // operands.
    uint8_t scalarTypes() const override;
    // The operands come as a range, not as a fixed parameter list, so one signature serves two
    // terms or two thousand. Running totals belong in locals or in out, because the method is
    // const.
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// No resultType is declared here or in the other six n-ary classes, so a change to how their
// result is typed belongs in OpNary or above it.
class OpProd : public OpNary {
public:
    OpProd();
    uint8_t scalarTypes() const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// OpMax and OpMin are siblings, not one class with a flag. A change to how one treats its operands
// does not reach the other.
class OpMax : public OpNary {
public:
    OpMax();
    uint8_t scalarTypes() const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpMin : public OpNary {
public:
    OpMin();
    uint8_t scalarTypes() const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// Has the same base and signatures as OpSum. What sets it apart is the data set by the
// constructor, the mask from scalarTypes and the body of evaluate.
class OpAnd : public OpNary {
public:
    OpAnd();
    uint8_t scalarTypes() const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpOr : public OpNary {
public:
    OpOr();
    uint8_t scalarTypes() const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpXor : public OpNary {
public:
    OpXor();
    uint8_t scalarTypes() const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// Set algebra over lists (OpSetAlgebra).
class OpPartition : public OpSetAlgebra {
public:
    OpPartition();
    // The set operators answer by position, unlike the n-ary group, so the mask may differ from
    // one operand to the next. A uint8_t has room for eight type bits.
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpDisjoint : public OpSetAlgebra {
public:
    OpDisjoint();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// Every other operator derives from Operator directly.
class OpAbs : public Operator {
public:
    OpAbs();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
    // Computed from the operands, so it can only be asked once they are known. The default would
    // give one type whatever the operand is.
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
};

// Without evaluate, an argument has no value of its own through this interface. Its value is
// supplied when OpCall evaluates the function body on the argument values of a call.
class OpArgument : public Operator {
public:
    OpArgument();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
};

// Serves two forms: a static array listed operand by operand, where literalElementType and
// checkDimensions apply, and a range form whose native function takes its argument list from
// bufferPrototype. A change to an override has to keep both forms working.
class OpArray : public Operator {
public:
    OpArray();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
    // Needed because an array and its elements have different types; the default would report the
    // array's own type for its elements. The helper literalElementType is static, so it depends on
    // the operands alone and not on bufferPrototype.
    uint8_t elementType(const OperandIterator& begin, const OperandIterator& end) const override;
    // Comparing each operand with the one before is enough to make all dimensions equal: 3, 3, 3
    // passes, while 3, 3, 2 fails at the third operand. A single operand has nothing to be
    // compared with.
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
    // Argument list prototype of the native function in range form.
    ExternalBuffer bufferPrototype;
    // Element type of a static array: the widest element type of its operands.
    static uint8_t literalElementType(const OperandIterator& begin, const OperandIterator& end);
    // Every operand of a static array has the dimension of the one before.
    void checkDimensions(const OperandIterator& begin, const OperandIterator& end) const;
};

class OpAt : public Operator {
public:
    OpAt();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
    // The result type follows the operands but elementType keeps its default, so the element type
    // reported for a result is that same type.
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
};

// Differs from Operator only in its static data and accepted mask. OpInt and OpFloat add a
// checkOperands of their own, so a rule added to their checks does not apply here.
class OpBool : public Operator {
public:
    OpBool();
    uint8_t acceptedTypes(uint32_t position) const override;
};

// Handles two kinds of callee. The helper for user functions is static and cannot reach
// bufferPrototype; the one for native functions is a const member, so it can read the prototype
// but not assign to it.
class OpCall : public Operator {
public:
    OpCall();
    uint8_t acceptedTypes(uint32_t position) const override;
    // Both helpers return 64-bit words, so an undefined native result travels as the bit pattern
    // of NaN. An arithmetic conversion of NaN to an integer would be undefined behaviour.
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
    // Argument list prototype of a native function call.
    ExternalBuffer bufferPrototype;
    // The body of the user function evaluated on the call's argument values.
    static uint64_t evaluateUserCall(const OperandIterator& begin, const OperandIterator& end);
    // The native function called with the argument values; NaN, without a
    // call, when an argument is undefined.
    uint64_t evaluateNativeCall(const OperandIterator& begin, const OperandIterator& end) const;
};

// OpCeil, OpFloor and OpRound keep the single result type of the default, unlike OpAbs, whose type
// depends on its operand.
class OpCeil : public Operator {
public:
    OpCeil();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// One class stands for constants of different types, which is why resultType is overridden
// although there is no evaluate.
class OpConst : public Operator {
public:
    OpConst();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpCos : public Operator {
public:
    OpCos();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpCount : public Operator {
public:
    OpCount();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpDist : public Operator {
public:
    OpDist();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
};

// The result type is fixed, so a quotient of two integers is typed like a quotient of two doubles.
// OpSub and OpDist derive theirs from the operands instead.
class OpDiv : public Operator {
public:
    OpDiv();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// OpEq, OpNeq, OpGeq, OpGt, OpLeq and OpLt each have their own evaluate. Their comparison rules
// have to agree: if OpGeq and OpLt treated close values differently, both could hold, or neither,
// for the same pair.
class OpEq : public Operator {
public:
    OpEq();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpExp : public Operator {
public:
    OpExp();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpFloat : public Operator {
public:
    OpFloat();
    uint8_t acceptedTypes(uint32_t position) const override;
    // acceptedTypes is given a position number and never the operands, so a rule about their
    // values, or about one operand against another, can only be checked here.
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpFloor : public Operator {
public:
    OpFloor();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// A function is described here but not computed: evaluating its body is the work of OpCall, once
// argument values exist.
class OpFunction : public Operator {
public:
    OpFunction();
    uint8_t acceptedTypes(uint32_t position) const override;
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpGeq : public Operator {
public:
    OpGeq();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpGt : public Operator {
public:
    OpGt();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpIf : public Operator {
public:
    OpIf();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
    // Branches of different types, such as an integer and a double, still need one common result
    // type, and that takes a look at the operands.
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpIndexOf : public Operator {
public:
    OpIndexOf();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// Overrides the same methods as OpFloat, so the two differ in their static data, masks and operand
// rules.
class OpInt : public Operator {
public:
    OpInt();
    uint8_t acceptedTypes(uint32_t position) const override;
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpLeq : public Operator {
public:
    OpLeq();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpList : public Operator {
public:
    OpList();
    uint8_t acceptedTypes(uint32_t position) const override;
    // The list's own type stays the fixed default while its elements are typed here. Without this
    // override a list would report its own type as the type of its elements.
    uint8_t elementType(const OperandIterator& begin, const OperandIterator& end) const override;
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpLog : public Operator {
public:
    OpLog();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpLt : public Operator {
public:
    OpLt();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpMod : public Operator {
public:
    OpMod();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// Keeps the default operand check, unlike OpFunction. The native call itself is made in
// OpCall::evaluateNativeCall.
class OpNativeFunction : public Operator {
public:
    OpNativeFunction();
    uint8_t acceptedTypes(uint32_t position) const override;
};

class OpNeq : public Operator {
public:
    OpNeq();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpNot : public Operator {
public:
    OpNot();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpPiecewise : public Operator {
public:
    OpPiecewise();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
    // Operands that pass the mask of each position can still break a rule of the list as a whole,
    // which this check covers. OpIf has no such override.
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
};

// Its result type does not depend on the operands, so an integer base with an integer exponent
// gets the same type as two doubles.
class OpPow : public Operator {
public:
    OpPow();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// Neither evaluated nor given its own elementType, so code that needs the type of the values in a
// range cannot learn it from elementType, which repeats the range's type.
class OpRange : public Operator {
public:
    OpRange();
    uint8_t acceptedTypes(uint32_t position) const override;
};

class OpRound : public Operator {
public:
    OpRound();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// Overrides the same methods as OpAt: its type depends on its operands, and they go through a
// check of their own.
class OpScalar : public Operator {
public:
    OpScalar();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpSin : public Operator {
public:
    OpSin();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

class OpSqrt : public Operator {
public:
    OpSqrt();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

// Subtraction is a class outside the n-ary group, so it answers acceptedTypes by position and
// derives its own result type. Changes in OpNary do not reach it.
class OpSub : public Operator {
public:
    OpSub();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
};

// Like OpSin, OpCos, OpExp, OpLog and OpSqrt, it has one result type for any accepted operand.
class OpTan : public Operator {
public:
    OpTan();
    uint8_t acceptedTypes(uint32_t position) const override;
    uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const override;
};

}  // namespace tarvek
