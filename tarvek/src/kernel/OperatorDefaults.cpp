// The default operations of every operator: no evaluation, the single result
// type, the element type equal to the type, and the default operand check
// (operand count, then the accepted type of each operand).
#include "api/qzapi.h"
#include "kernel/KernelError.h"
#include "kernel/Operator.h"

namespace tarvek {

// Reached by an operator that does not override evaluate. It throws rather than leave the output
// word unset.
uint64_t Operator::evaluate(uint64_t&, const OperandIterator&, const OperandIterator&) const {
    throw kernelError(QZ_ERROR_MODEL, "Cannot evaluate operator '", name, "' with this method.");
}

// Returns the entire mask, which names one type only if a single bit is set. An operator with
// several possible results, such as OpSub, overrides this to choose one.
uint8_t Operator::resultType(const OperandIterator&, const OperandIterator&) const { return resultTypes; }

// Goes through resultType instead of reading the mask, so an override of resultType is followed
// here as well.
uint8_t Operator::elementType(const OperandIterator& begin, const OperandIterator& end) const {
    return resultType(begin, end);
}

// The count comes first because overriding checks, such as OpFloat's, read begin + 1 after this
// returns.
void Operator::checkOperands(const OperandIterator& begin, const OperandIterator& end) const {
    checkOperandCount(begin, end);
    checkOperandTypes(begin, end);
}

void Operator::checkOperandCount(const OperandIterator& begin, const OperandIterator& end) const {
    const uint32_t n = begin.distanceTo(end);
    // Handled before the limits so that a fixed count gets its own wording: sub with 3 operands
    // reports "Exactly 2" and not "at most 2".
    if (minOperands == maxOperands && n != maxOperands) {
        throw kernelError(QZ_ERROR_MODEL, "Exactly ", maxOperands, " operands are expected for ", begin.ownerText(),
                          " but ", n, " provided.");
    }
    if (n > maxOperands) {
        throw kernelError(QZ_ERROR_MODEL, "Number of operands is too large for ", begin.ownerText(), ": ", "at most ",
                          maxOperands, " operands are expected ", "but ", n, " provided.");
    }
    if (n < minOperands) {
        throw kernelError(QZ_ERROR_MODEL, "Number of operands is too small for ", begin.ownerText(), ": ",
                          "at least ", minOperands, " operands are expected ", "but ", n, " provided.");
    }
}

void Operator::checkOperandTypes(const OperandIterator& begin, const OperandIterator& end) const {
    uint32_t i = 0;
    // Positions count from 0 for acceptedTypes, but the message shows them from 1.
    for (OperandIterator it = begin; it != end; ++it, ++i) {
        const uint8_t accepted = acceptedTypes(i);
        const uint8_t type = it.type();
        if ((type & accepted) == 0) {
            throw kernelError(QZ_ERROR_MODEL, "Operand ", i + 1, " of ", begin.ownerText(), " must be ",
                              describeTypeMask(accepted), ". Type provided: ", describeTypeMask(type), ".");
        }
    }
}

}  // namespace tarvek
