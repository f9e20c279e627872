#pragma once

#include <cstdint>

#include "moves/Move.h"

namespace tarvek {

class BasicMoveStructure;

// Moves that redistribute value among the double operands of one constrained
// float sum so that the sum keeps its value, by a uniform random fraction of
// the largest amount the bounds allow. The operand that moves first is
// random, or with probability targetingPercent the smallest or the largest.
class MoveFloatSumShift : public Move {
public:
    MoveFloatSumShift(uint32_t targetingPercent, BasicMoveStructure* structure, const char* name);

    uint32_t targetingPercent;
    BasicMoveStructure* structure;

protected:
    // Draws the sum (of at least two operands) and the position of its first
    // operand, a double decision.
    bool start(uint32_t& sum, uint32_t& position);
    // How far decision d may move up (dir > 0) or down from its committed value.
    double boundDistance(uint32_t d, int dir) const;
};

// One operand up and another down by the same contribution to the sum.
class MoveFloatExchange : public MoveFloatSumShift {
public:
    MoveFloatExchange(uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

private:
    // Operand i's contribution moves by dir; a partner from the sum's
    // candidates takes the opposite change.
    bool exchange(uint32_t sum, uint32_t i, int dir);
};

// One operand moves and the opposite change is spread evenly over every
// other double operand; decreasing the operand is tried first.
class MoveFloatIncreaseInSum : public MoveFloatSumShift {
public:
    MoveFloatIncreaseInSum(uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

private:
    bool increaseInSum(uint32_t sum, uint32_t i, int dir);
};

}  // namespace tarvek
