#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/ConstantFold.h"
#include "kernel/ExpressionType.h"
#include "kernel/ExternalBuffer.h"
#include "kernel/OperandIterator.h"

namespace tarvek {

// One operator of QzOperator: its static data and its virtual
// operations on one expression. Exactly one instance per concrete class
// exists, built at start-up and registered under its code and name
//; instances are read-only afterwards and shared by all solvers.
class Operator {
public:
    int32_t code;
    std::string name;
    // Infix symbol for the model printer ("+", "==", ...); empty for most.
    std::string symbol;
    uint32_t minOperands = 0;
    // 0xFFFFFFFF means no limit.
    uint32_t maxOperands = 0;
    // 1 for the four decision operators bool, float, int and list.
    uint8_t isDecision = 0;
    // Mask of every type an expression of this operator can take.
    uint8_t resultTypes = 0;

    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    Operator(const Operator&) = delete;
    Operator& operator=(const Operator&) = delete;

    // The operator registered for the code; throws MODEL
    // "The operator <code> is not recognized" for an unknown code.
    static const Operator& get(int code);
    // The operator registered under exactly this name; throws MODEL
    // "The operator with name '<name>' does not exist".
    static const Operator& getByName(const std::string& name);

    // ---- Virtual operations, in slot order. ----
    // The operands of one expression (the owner) are passed as a range
    // [begin, end) read through OperandIterator.

    // Writes the value word of the owner expression into out and returns it.
    // Operators whose values are not computed this way (decisions, const,
    // argument, function, nativeFunction, range, array, list) throw MODEL
    // "Cannot evaluate operator '<name>' with this method.".
    virtual uint64_t evaluate(uint64_t& out, const OperandIterator& begin, const OperandIterator& end) const;
    // Type of the owner expression from the types of its operands; by
    // default the operator's single result type.
    virtual uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const;
    // Element type of an array or collection result.
    virtual uint8_t elementType(const OperandIterator& begin, const OperandIterator& end) const;
    // Mask of the types accepted at operand position (0-based).
    virtual uint8_t acceptedTypes(uint32_t position) const = 0;
    // Returns when the operands are acceptable, else throws KernelError MODEL.
    // By default the operand count and the accepted type of each operand.
    virtual void checkOperands(const OperandIterator& begin, const OperandIterator& end) const;

    // The two halves of the default check: the operand count against the
    // limits, and the type of each operand against acceptedTypes.
    void checkOperandCount(const OperandIterator& begin, const OperandIterator& end) const;
    void checkOperandTypes(const OperandIterator& begin, const OperandIterator& end) const;

protected:
    Operator(int32_t code, std::string name, std::string symbol = std::string());
    // Instances are static and never deleted through a base pointer.
    ~Operator() = default;
};

// Base of sum, prod, max, min, and, or and xor: plain operand lists or the
// range form (a range followed by a function).
class OpNary : public Operator {
public:
    // Argument list prototype of the native function in range form.
    ExternalBuffer bufferPrototype;

    // Accepts scalarTypes() plus range and function at every position.
    uint8_t acceptedTypes(uint32_t position) const override;
    uint8_t resultType(const OperandIterator& begin, const OperandIterator& end) const override;
    // The default check, then the plain-form or range-form rules.
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;
    // Mask of the plain operands: 7 for sum, prod, min, max; 1 for and, or, xor.
    virtual uint8_t scalarTypes() const = 0;
    // Result type in range form with a user function: the body's type under
    // integer arguments for sum, prod, min, max (double or integer); 1 for
    // and, or, xor.
    virtual uint8_t userFunctionResultType(const OperandIterator& begin, const OperandIterator& end) const;
    // Result type in range form with a native function: 4 for sum, prod,
    // min, max; 1 for and, or, xor.
    virtual uint8_t nativeFunctionResultType(const OperandIterator& begin, const OperandIterator& end) const;

protected:
    using Operator::Operator;
    ~OpNary() = default;

    // The fold of the operator: in doubles when a plain operand is double or
    // the range-form result is double, else in integers.
    uint64_t fold(uint64_t& out, const OperandIterator& begin, const OperandIterator& end, int64_t intInitial,
                  IntStep intStep, double doubleInitial, DoubleStep doubleStep) const;
};

// Base of partition and disjoint: operands are lists over one range.
class OpSetAlgebra : public Operator {
public:
    // The default check, then every list over the range of the one before.
    void checkOperands(const OperandIterator& begin, const OperandIterator& end) const override;

protected:
    using Operator::Operator;
    ~OpSetAlgebra() = default;

    // For every value of the first list's range, how many of the lists hold it.
    static std::vector<uint32_t> occurrencesWithin(const OperandIterator& begin, const OperandIterator& end);
};

// Builds the process-wide registry; run once by a static
// initialiser of the library, and on first use by Operator::get, whichever
// comes first. Idempotent.
void buildOperatorRegistry();

// Number of slots of the code table (48).
uint32_t operatorCodeCount();

// True when the types that the operand's operator can produce and the types
// that `code` accepts at `position` have a bit in common. Unknown codes fail
// as Operator::get does.
bool acceptsOperandOperator(int code, uint32_t position, int operandCode);

}  // namespace tarvek
