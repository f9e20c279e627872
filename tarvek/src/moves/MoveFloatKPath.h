#pragma once

#include <cstdint>

#include "moves/Move.h"

namespace tarvek {

class PathBuilder;

// Numeric decisions moved along a chain through linear sums by one common
// step: the first decision moves its way, every sum crossed is compensated by
// the next decision (scaled by the coefficients), and the step is the largest
// the bounds allow. Paths are also limited by the comparisons at their two
// open ends; cycles close back on a second sum of their first decision. The
// float moves work on double decisions and the sums of booleans and doubles,
// the integer moves on integer decisions and the sums of booleans and
// integers, each through its thread's path builder.
class MoveNumericChain : public Move {
public:
    MoveNumericChain(uint32_t k, uint32_t rate, uint32_t targetingPercent, PathBuilder* builder,
                     uint32_t candidateDraws, const char* baseName);

    PathBuilder* pathBuilder;
    uint32_t k;
    uint32_t targetingPercent;
    // Candidates compared for each link of the chain.
    uint32_t candidateDraws;
};

// An open path of k double decisions; an unbounded path moves by the absolute
// value of a normal draw.
class MoveFloatKPath : public MoveNumericChain {
public:
    MoveFloatKPath(uint32_t k, uint32_t rate, uint32_t targetingPercent, PathBuilder* builder);
    bool perform() override;
};

// A cycle of k decisions: every sum keeps its value. Only a finite positive
// step is applied.
class MoveFloatKCycle : public MoveNumericChain {
public:
    MoveFloatKCycle(uint32_t k, uint32_t rate, uint32_t targetingPercent, PathBuilder* builder);
    bool perform() override;
};

// An open path of k integer decisions by a whole step of at least 1; an
// unbounded step fails instead of sending the decisions to extreme values.
class MoveIntKPath : public MoveNumericChain {
public:
    MoveIntKPath(uint32_t k, uint32_t rate, uint32_t targetingPercent, PathBuilder* builder);
    bool perform() override;
};

// A cycle of k integer decisions by a defined, finite whole step of at least 1.
class MoveIntKCycle : public MoveNumericChain {
public:
    MoveIntKCycle(uint32_t k, uint32_t rate, uint32_t targetingPercent, PathBuilder* builder);
    bool perform() override;
};

}  // namespace tarvek
