#pragma once

#include <cstdint>

#include "kernel/OperandIterator.h"

namespace tarvek {

class BModel;
class EditContext;

// A user function as its FUNCTION expression holds it: the arguments (ARGUMENT
// expressions) followed by the body, always the last operand.
class UserFunction {
public:
    UserFunction(const BModel& model, uint32_t function);

    uint32_t index() const { return function_; }
    // Operands of the FUNCTION expression: the arguments and the body.
    uint32_t operandCount() const { return count_; }
    uint32_t argumentCount() const { return count_ == 0 ? 0 : count_ - 1; }
    uint32_t argument(uint32_t k) const { return operands_[k]; }
    uint32_t body() const { return operands_[count_ - 1]; }

private:
    uint32_t function_;
    uint32_t count_;
    const uint32_t* operands_;
};

// The type of a function's body under assumed argument types. Each one types
// the body inside a savepoint and rolls it back, also when a check throws, so
// the function's own expressions keep the types they had.
//
// Every argument integer: the n-ary operators in range form.
uint8_t integerArgumentsResultType(EditContext& context, uint32_t function);
// First argument integer, the others boolean: arrays in range form.
uint8_t arrayFunctionResultType(EditContext& context, uint32_t function);
// Argument k typed like operand k + 1 of the call [callBegin, callEnd).
uint8_t callResultType(EditContext& context, uint32_t function, const OperandIterator& callBegin,
                       const OperandIterator& callEnd);

}  // namespace tarvek
