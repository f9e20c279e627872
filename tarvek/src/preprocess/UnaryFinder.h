#pragma once

#include <cstdint>

namespace tarvek {

class BModel;
class BoundStore;
class Preprocessor;

// Finds the expressions that, given what the bound store knows, always equal
// one of their operands (a sum whose other operands are fixed to 0, the
// minimum of one operand, a conditional with a fixed condition, the absolute
// value of a non-negative operand, ...) and merges each into the expression
// it equals: every later pass and the graph build then use that expression
// instead, and the unary gets no node of its own.
class UnaryFinder {
public:
    explicit UnaryFinder(Preprocessor& preprocessor);

    // The whole pass; returns the number of expressions merged.
    uint32_t run();
    // The expression e always equals, if any (through the representatives).
    bool unaryTarget(uint32_t e, uint32_t& target) const;

private:
    // The single operand of e that is not fixed to the neutral value.
    bool singleActiveOperand(uint32_t e, int64_t neutral, uint32_t& target) const;
    // r is fixed to the value v (compared as a double for a double r).
    bool fixedTo(uint32_t r, int64_t v) const;

    Preprocessor& preprocessor_;
    const BModel& model_;
    const BoundStore& store_;
};

}  // namespace tarvek
