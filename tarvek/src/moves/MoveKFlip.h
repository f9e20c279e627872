#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"

namespace tarvek {

class BasicMoveStructure;

// Flips k boolean decisions that lie in no equality sum, some of them chosen
// by the targeting search for a violated constraint.
class MoveKFlip : public Move {
public:
    // Throws KernelError INTERNAL "Targeting rate must be smaller than 100."
    // for a percentage above 100.
    MoveKFlip(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    uint32_t k;
    uint32_t targetingPercent;
    std::vector<uint32_t> indices;
    BasicMoveStructure* structure;

protected:
    MoveKFlip(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure,
              const char* baseName);
};

// Flips k boolean decisions that lie in at most one equality sum, each with
// a partner in one of its boolean sums flipped the other way, so that the sum
// keeps its value.
class MoveKSwap : public MoveKFlip {
public:
    MoveKSwap(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    // Flips d and a partner of d in one of its boolean sums (its equality
    // sum when it has one).
    void flipWithPartner(uint32_t d);
    // An operand position of d's boolean sum in the given slot whose flip
    // compensates the flip of d; all ones when there is none.
    uint32_t pickPartner(uint32_t d, uint32_t slot);
};

// In an infeasible state, moves the one of an assignment sum (a sum of
// booleans equal to 1) onto its slack operand, k times.
class MoveToSlack : public MoveKFlip {
public:
    MoveToSlack(uint32_t k, uint32_t rate, BasicMoveStructure* structure);
    bool perform() override;
};

}  // namespace tarvek
