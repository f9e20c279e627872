#pragma once

#include <cstdint>
#include <vector>

namespace tarvek {

class BModel;
class BoundStore;
class Preprocessor;

// Fixes, in one sweep over the model with operands before their users, the
// scalar expressions whose value is already determined: every operand is
// fixed, or one operand decides the result alone (a zero factor, a false
// `and` operand, a true `or` operand, a zero numerator over a divisor away
// from zero, an array element at fixed indices). A fixed expression has
// both bounds at its value and its fixed bit set; the graph build makes a
// constant of every fixed scalar.
class ConstantFinder {
public:
    explicit ConstantFinder(Preprocessor& preprocessor);

    // The whole pass; returns the number of expressions fixed.
    uint32_t run();

private:
    void visit(uint32_t r);
    void foldIntProduct(uint32_t r);
    void foldDoubleProduct(uint32_t r);
    void foldAnd(uint32_t r);
    void foldOr(uint32_t r);
    void foldDivision(uint32_t r);
    void foldAt(uint32_t r);
    void foldPower(uint32_t r);
    void foldByEvaluation(uint32_t r);

    // Some operand of r is fixed to 0 (or to 1) and no other can be undefined.
    bool decidedBy(uint32_t r, bool one) const;
    // Fixes r to a value word (the bits of a double when valueIsDouble, an
    // integer otherwise), converted to r's encoding. An undefined value makes
    // r undefined instead, without fixing it: the graph then computes it.
    void fixTo(uint32_t r, bool valueIsDouble, int64_t word);
    void markFixed(uint32_t r);

    Preprocessor& preprocessor_;
    BoundStore& store_;
    const BModel& model_;
    std::vector<uint32_t> stack_;
    std::vector<uint8_t> state_;
    uint32_t count_ = 0;
};

}  // namespace tarvek
