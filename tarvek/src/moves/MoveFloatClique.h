#pragma once

#include <cstdint>

#include "moves/Move.h"

namespace tarvek {

class FloatSumRepair;

// Moves over the float sums that change several decisions along one
// direction and repair, through the thread's FloatSumRepair, the sums that
// the direction would push off a bound they touch; the step is the largest
// that keeps every moved decision and sum within its bounds. With
// strictBounds a sum at a bound is repaired whichever way it moves.
class MoveFloatSumRepair : public Move {
public:
    MoveFloatSumRepair(uint32_t targetingPercent, bool strictBounds, FloatSumRepair* repairHelper,
                       const char* name);

    // The base's outcome, then the direction is emptied whatever the outcome.
    void recordOutcome(MoveOutcome outcome) override;
    double weight() override;

    FloatSumRepair* repairHelper;
    uint32_t targetingPercent;
    bool strictBounds;
    bool allowImbalanced = false;

protected:
    // With probability targetingPercent the decision of the targeting
    // search; all ones when it finds none or the draw says otherwise.
    uint32_t targetedDecision();
};

// A group of 2 to 11 decisions of one float sum moved the same way (each
// scaled by its coefficient), starting from a double decision and a sum that
// has room in that direction.
class MoveFloatClique : public MoveFloatSumRepair {
public:
    MoveFloatClique(uint32_t targetingPercent, bool strictBounds, FloatSumRepair* repairHelper);
    bool perform() override;
};

// One double decision moved its way, the sums it pushes against their bounds
// repaired by other decisions; refused when the step takes at least two more
// decisions or sums off a bound than it brings to one.
class MoveFloatMortage : public MoveFloatSumRepair {
public:
    MoveFloatMortage(uint32_t targetingPercent, bool strictBounds, FloatSumRepair* repairHelper);
    bool perform() override;
};

}  // namespace tarvek
