/*
 * Turns the call of a checked model into argument slots and evaluates the native function on them.
 * The constructor gives each operand after the function a slot and files it as a double or an
 * integer variable with its bounds. Setters write slotValues_ through those lists, and evaluate()
 * sends the slots in operand order.
 */
#include "blackbox/BBCallBack.h"

#include "blackbox/BBOperator.h"

namespace tarvekblackbox {

BBCallBack::BBCallBack(const BBModel& model, uint32_t call)
    : model_(model), function_(model.nativeFunction(model.operand(call, 0))) {
    // Operands (f, float, int, bool) give doubleSlots_ = {0} and intSlots_ = {1, 2}.
    for (uint32_t k = 1; k < model.operandCount(call); ++k) {
        const uint32_t decision = model.operand(call, k);
        const auto slot = static_cast<uint32_t>(slotDecisions_.size());
        slotDecisions_.push_back(decision);
        slotValues_.push_back(SlotValue{0});
        const uint8_t type = model.typeMask(decision);
        slotIsDouble_.push_back(type == BB_DOUBLE);
        if (type == BB_DOUBLE) {
            doubleSlots_.push_back(slot);
            doubleLower_.push_back(model.constantDoubleValue(model.operand(decision, 0)));
            doubleUpper_.push_back(model.constantDoubleValue(model.operand(decision, 1)));
        } else {
            intSlots_.push_back(slot);
            const bool boolean = type == BB_BOOLEAN;
            // A boolean decision has no operands to read bounds from, so 0 and 1 are fixed here.
            intLower_.push_back(boolean ? 0 : model.constantIntValue(model.operand(decision, 0)));
            intUpper_.push_back(boolean ? 1 : model.constantIntValue(model.operand(decision, 1)));
        }
    }
}

double BBCallBack::evaluate() {
    buffer_.clear();
    for (size_t slot = 0; slot < slotValues_.size(); ++slot) {
        if (slotIsDouble_[slot]) {
            buffer_.pushDouble(slotValues_[slot].x);
        } else {
            buffer_.pushInt(slotValues_[slot].v);
        }
    }
    return function_.function(&model_.solver(), &buffer_, function_.userData);
}

}  // namespace tarvekblackbox
