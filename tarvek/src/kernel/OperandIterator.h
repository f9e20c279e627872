#pragma once

#include <cstdint>
#include <string>

#include "kernel/EditContext.h"

namespace tarvek {

// A position in the operand list of one expression (the owner), through which
// operators read the types and values of their operands. A range of operands
// is a pair [begin, end) with the same owner. Copied by value; valid while the
// model's expression table does not change.
class OperandIterator {
public:
    OperandIterator(EditContext* context, const uint32_t* position, uint32_t owner)
        : context_(context), position_(position), owner_(owner) {}

    // The operand range of an expression.
    static OperandIterator begin(EditContext& context, uint32_t expr);
    static OperandIterator end(EditContext& context, uint32_t expr);

    OperandIterator& operator++() {
        ++position_;
        return *this;
    }
    OperandIterator operator+(uint32_t k) const { return OperandIterator(context_, position_ + k, owner_); }
    // Number of operands from this position to `end`.
    uint32_t distanceTo(const OperandIterator& end) const { return static_cast<uint32_t>(end.position_ - position_); }
    bool operator!=(const OperandIterator& other) const {
        return position_ != other.position_ || owner_ != other.owner_ || context_ != other.context_;
    }
    bool operator==(const OperandIterator& other) const { return !(*this != other); }

    EditContext& context() const { return *context_; }
    uint32_t owner() const { return owner_; }
    // The operand's expression index.
    uint32_t index() const { return *position_; }
    // The operand's operator code, type and element type.
    int op() const;
    uint8_t type() const { return context_->type(*position_); }
    uint8_t elementType() const;
    uint32_t operandCount() const;

    // The operand's type is boolean or integer.
    bool isInteger() const { return (type() & 3) != 0; }
    bool isUndefined() const { return context_->isUndefined(*position_); }
    // The value word as an integer: a constant's payload, or the solution's
    // word once computed.
    int64_t intValue() const { return static_cast<int64_t>(context_->valueWord(*position_)); }
    // The same word read as a double.
    double doubleValue() const;
    uint64_t word() const { return context_->valueWord(*position_); }
    int64_t asInt() const { return context_->asInt(*position_); }
    double asDouble() const { return context_->asDouble(*position_); }
    // The owner's description, as error messages name it.
    std::string ownerText() const;

private:
    EditContext* context_;
    const uint32_t* position_;
    uint32_t owner_;
};

// Some operand has the type double.
bool anyDouble(const OperandIterator& begin, const OperandIterator& end);
// Some operand has not been typed yet.
bool anyUnknown(const OperandIterator& begin, const OperandIterator& end);
// Every operand is boolean (true for an empty range).
bool allBoolean(const OperandIterator& begin, const OperandIterator& end);
// 1 plus the number of array levels found by descending through first operands.
uint32_t arrayDepth(const OperandIterator& begin, const OperandIterator& end);

}  // namespace tarvek
