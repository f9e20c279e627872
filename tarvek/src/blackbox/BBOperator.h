#pragma once

#include <cstdint>

namespace tarvekblackbox {

// Type masks of black-box values; bits combine.
enum BBTypeMask : uint8_t {
    BB_BOOLEAN = 1,
    BB_INTEGER = 2,
    BB_DOUBLE = 4,
    BB_FUNCTION = 8,
};

// The facts of the six black-box operators (QzBBOperator). Each function
// throws BlackboxException INTERNAL for an operator outside 0 to 5.

// "bool", "int", "float", "const", "nativeFunction", "call".
const char* operatorName(int op);
// The type of the operator's value.
uint8_t resultType(int op);
// The types accepted for the operand at this position (the number of operands
// the expression has already); only a call depends on it.
uint8_t acceptedOperandTypes(int op, uint32_t position);
// Fewest operands at close, and most operands at any time.
uint32_t minOperands(int op);
uint32_t maxOperands(int op);
// The type mask of an expression created with the operator: that of its
// value for the decisions and the call, 0 for the others.
uint8_t createdTypeMask(int op);
// Whether the operator makes a decision (bool, int, float).
bool isDecisionOperator(int op);

// "boolean", "integer", "boolean or integer", ... for the masks 1 to 8;
// another mask throws INTERNAL "Argument type not supported".
const char* typeMaskName(uint8_t mask);

}  // namespace tarvekblackbox
