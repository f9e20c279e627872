#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"

namespace tarvek {

class BasicMoveStructure;

// Re-optimises a window of float items of one constrained weighted sum
// greedily: empties them, then refills them by decreasing objective gain per
// unit of weight until the sum reaches the bound it heads for.
class MoveFloatKnapsack : public Move {
public:
    MoveFloatKnapsack(uint32_t windowSize, BasicMoveStructure* structure);
    bool perform() override;
    void recordOutcome(MoveOutcome outcome) override;
    double weight() override { return 0.1; }

    struct Candidate {
        uint32_t position;
        double emptyValue;
    };

    BasicMoveStructure* structure;
    uint32_t windowSize;
    std::vector<Candidate> candidates;
};

// Transfers weight between two float operands of one constrained weighted
// sum so that the sum keeps its value, within the slack of the other
// constrained sums of the two operands.
class MoveFloatBinPacking : public Move {
public:
    MoveFloatBinPacking(uint32_t scanLimit, BasicMoveStructure* structure);
    bool perform() override;

    // The first operand of sum s, from a random position, scanning at most
    // scanLimit positions, that can move in direction dir (not `exclude`):
    // its position and its signed room. False when none.
    bool pickOperand(uint32_t s, int32_t dir, uint32_t exclude, uint32_t& position, double& amount);
    // How far the float operand at `position` of s can move in direction
    // dir within its bounds and the slack of its other constrained sums; 0
    // when it cannot move or is no float decision.
    double room(uint32_t s, uint32_t position, int32_t dir);

    BasicMoveStructure* structure;
    uint32_t scanLimit;
};

}  // namespace tarvek
