#pragma once

#include <cstdint>

#include "moves/Move.h"

namespace tarvek {

class PropagationMoveEngine;

// Double decisions moved along a direction propagated through the linear
// sums to the comparisons, the comparisons it would break repaired by other
// decisions, through the thread's PropagationMoveEngine. In strict mode every
// comparison the direction moves is repaired, except one the move chose to
// move.
class MoveFloatPropagationBase : public Move {
public:
    MoveFloatPropagationBase(uint32_t targetingPercent, bool strict, PropagationMoveEngine* engine,
                             const char* name);

    // The base's outcome, then the engine is emptied whatever the outcome.
    void recordOutcome(MoveOutcome outcome) override;
    double weight() override;

    PropagationMoveEngine* engine;
    uint32_t targetingPercent;
    bool strict;
};

// Starts from one double decision, moved away from the bound it sits on (or
// either way by a coin).
class MoveFloatPropagation : public MoveFloatPropagationBase {
public:
    MoveFloatPropagation(uint32_t targetingPercent, bool strict, PropagationMoveEngine* engine);
    bool perform() override;
};

// Starts from one double comparison constraint, moved either way by the
// decision found below it; the comparison itself is left to move.
class MoveFloatPropagation2 : public MoveFloatPropagationBase {
public:
    MoveFloatPropagation2(uint32_t targetingPercent, bool strict, PropagationMoveEngine* engine);
    bool perform() override;
};

}  // namespace tarvek
