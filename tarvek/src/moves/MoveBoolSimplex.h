#pragma once

#include <cstdint>

#include "moves/MoveFloatSimplex.h"

namespace tarvek {

class LpBuilder;
class PathBuilder;

// The rounding moves: a few booleans are freed and re-optimised exactly, as
// a small MIP of the model around them with every other decision held at its
// current value; the booleans whose value the answer changes flip. The
// booleans form a path or a cycle through boolean sums (the thread's boolean
// path builder chains them), or a random sample.

// A path of k booleans through boolean sums.
class MoveBoolPathSimplex final : public MovePathSimplex {
public:
    MoveBoolPathSimplex(uint32_t k, uint32_t rate, uint32_t targetingPercent, LpBuilder* lpBuilder,
                        PathBuilder* pathBuilder)
        : MovePathSimplex(k, rate, targetingPercent, lpBuilder, pathBuilder, "BoolPathSimplex") {}
};

// A cycle of k booleans (k >= 2) through boolean sums, closed on a second
// sum of its first boolean; only booleans are freed.
class MoveBoolCycleSimplex final : public MoveCycleSimplex {
public:
    MoveBoolCycleSimplex(uint32_t k, uint32_t rate, uint32_t targetingPercent, LpBuilder* lpBuilder,
                         PathBuilder* pathBuilder);
};

// sampleSize booleans of the optimised level drawn at random.
class MoveBoolPropagationSimplex final : public MoveLpGuided {
public:
    explicit MoveBoolPropagationSimplex(LpBuilder* lpBuilder, uint32_t targetingPercent = 10);
    bool perform() override;

    uint32_t targetingPercent;
    uint32_t sampleSize = 10;
};

}  // namespace tarvek
