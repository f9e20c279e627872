#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"

namespace tarvek {

class BasicMoveStructure;

// For k balance nodes drawn at random, flips one boolean decision that lowers
// the node and one that raises it, so that the node tends to keep its value.
class MoveKBalance : public Move {
public:
    MoveKBalance(uint32_t k, uint32_t rate, BasicMoveStructure* structure);
    bool perform() override;

    uint32_t k;
    BasicMoveStructure* structure;
    std::vector<uint32_t> indices;
};

// Shifts two operands of a double sum in opposite weighted directions by the
// largest step both bounds allow, so that the sum keeps its value.
class MoveFloatBalance : public Move {
public:
    MoveFloatBalance(uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    // How far decision x can take part in a step of direction s with
    // coefficient a: s * a * (bound - value), the bound the step heads for.
    double room(double a, int32_t s, uint32_t x) const;
    // Moves x by l / (s * a) from its committed value.
    void shift(double a, int32_t s, uint32_t x, double l);
    // b moves by the step s * l through cb, partner p by -s * l through cp.
    bool balancedStep(double cb, uint32_t b, double cp, uint32_t p, int32_t s);

    uint32_t targetingPercent;
    BasicMoveStructure* structure;
};

// Makes a double comparison tight: one side is targeted to the other side's value.
class MoveFloatTight : public Move {
public:
    MoveFloatTight(uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    // A violated double comparison, scanning the violated nodes cyclically
    // from a random start; all ones when there is none.
    uint32_t pickViolatedComparison();

    BasicMoveStructure* structure;
    uint32_t targetingPercent;
};

}  // namespace tarvek
