/*
 * Gives operators their view of an expression's operands. A position points into the model's
 * operand array and holds no copy of the operand: each accessor looks the expression index up
 * again, taking the operator code, element type and operand count from the model, and the type and
 * value word from the edit context. The free functions walk a [begin, end) pair by those types, so
 * their answers hold only for the types set at the time of the call.
 */
#include "kernel/OperandIterator.h"

#include <bit>

#include "kernel/BModel.h"
#include "kernel/ExpressionType.h"

namespace tarvek {

OperandIterator OperandIterator::begin(EditContext& context, uint32_t expr) {
    return OperandIterator(&context, context.model().operands(expr), expr);
}

// One past the last operand index, so it may be compared but not read. An expression without
// operands gives begin equal to end.
OperandIterator OperandIterator::end(EditContext& context, uint32_t expr) {
    const BModel& model = context.model();
    return OperandIterator(&context, model.operands(expr) + model.operandCount(expr), expr);
}

int OperandIterator::op() const { return context_->model().record(*position_).op; }

uint8_t OperandIterator::elementType() const { return context_->model().record(*position_).elementType; }

uint32_t OperandIterator::operandCount() const { return context_->model().operandCount(*position_); }

// Reinterprets the bits and converts nothing: an integer word 1 would read as about 4.9e-324, not
// 1.0. It suits operands of type double only; asDouble is the accessor for mixed operands.
double OperandIterator::doubleValue() const { return std::bit_cast<double>(context_->valueWord(*position_)); }

std::string OperandIterator::ownerText() const { return context_->model().expressionToString(owner_); }

bool anyDouble(const OperandIterator& begin, const OperandIterator& end) {
    for (OperandIterator it = begin; it != end; ++it) {
        if (it.type() == kTypeDouble) return true;
    }
    return false;
}

bool anyUnknown(const OperandIterator& begin, const OperandIterator& end) {
    for (OperandIterator it = begin; it != end; ++it) {
        if (it.type() == kTypeUnknown) return true;
    }
    return false;
}

bool allBoolean(const OperandIterator& begin, const OperandIterator& end) {
    for (OperandIterator it = begin; it != end; ++it) {
        if (it.type() != kTypeBool) return false;
    }
    return true;
}

// The caller passes the operands of an array, which is why the count starts at 1. For [[1, 2], [3,
// 4]] the first operand is an array, giving 2, and its own first operand 1 is a scalar, which ends
// the loop. An empty range gives 1, and siblings of the first operand are not compared.
uint32_t arrayDepth(const OperandIterator& begin, const OperandIterator& end) {
    uint32_t depth = 1;
    OperandIterator first = begin;
    OperandIterator last = end;
    while (first != last && first.type() == kTypeArray) {
        EditContext& context = first.context();
        const uint32_t array = first.index();
        first = OperandIterator::begin(context, array);
        last = OperandIterator::end(context, array);
        ++depth;
    }
    return depth;
}

}  // namespace tarvek
