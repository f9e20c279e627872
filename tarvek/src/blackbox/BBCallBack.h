#pragma once

#include <cstdint>
#include <vector>

#include "blackbox/BBExternalBuffer.h"
#include "blackbox/BBModel.h"
#include "blackbox/BlackBoxCallback.h"

namespace tarvekblackbox {

// The problem of a closed black-box model as the optimiser sees it: the k-th
// float operand of the call is double variable k, the k-th boolean or integer
// operand integer variable k. Evaluating calls the user's native function with
// one argument per operand of the call after the first, in operand order.
class BBCallBack final : public BlackBoxCallback {
public:
    // Over a model that passed its checks and its call expression.
    BBCallBack(const BBModel& model, uint32_t call);

    // Calls the native function with the values set before: integer slots
    // with the integer type code (booleans included), double slots with the
    // double code.
    double evaluate() override;
    void setDoubleValue(uint32_t i, double x) override { slotValues_[doubleSlots_[i]].x = x; }
    double getDoubleLowerBound(uint32_t i) const override { return doubleLower_[i]; }
    double getDoubleUpperBound(uint32_t i) const override { return doubleUpper_[i]; }
    uint32_t getNbDoubles() const override { return static_cast<uint32_t>(doubleSlots_.size()); }
    void setIntValue(uint32_t i, int64_t v) override { slotValues_[intSlots_[i]].v = v; }
    int64_t getIntLowerBound(uint32_t i) const override { return intLower_[i]; }
    int64_t getIntUpperBound(uint32_t i) const override { return intUpper_[i]; }
    uint32_t getNbInts() const override { return static_cast<uint32_t>(intSlots_.size()); }

    // The argument position of double variable i and of integer variable i,
    // and the decision expression at each argument position.
    uint32_t doubleSlot(uint32_t i) const { return doubleSlots_[i]; }
    uint32_t intSlot(uint32_t i) const { return intSlots_[i]; }
    uint32_t slotDecision(uint32_t slot) const { return slotDecisions_[slot]; }

private:
    union SlotValue {
        int64_t v;
        double x;
    };

    const BBModel& model_;
    BBNativeFuncInfo function_;
    std::vector<double> doubleLower_;
    std::vector<double> doubleUpper_;
    std::vector<int64_t> intLower_;
    std::vector<int64_t> intUpper_;
    std::vector<bool> slotIsDouble_;
    std::vector<SlotValue> slotValues_;
    std::vector<uint32_t> doubleSlots_;
    std::vector<uint32_t> intSlots_;
    std::vector<uint32_t> slotDecisions_;
    BBExternalBuffer buffer_;
};

}  // namespace tarvekblackbox
