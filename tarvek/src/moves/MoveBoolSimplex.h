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
class MoveBoolPathSimplex final : public MoveLpGuided {
public:
    MoveBoolPathSimplex(uint32_t k, uint32_t rate, uint32_t targetingPercent, LpBuilder* lpBuilder,
                        PathBuilder* pathBuilder);
    bool perform() override;

    PathBuilder* pathBuilder;
    uint32_t k;
    uint32_t targetingPercent;
    // Candidates compared for each link of the chain.
    uint32_t candidateDraws = 4;
    double delta = 0.0;
    uint32_t decision = UINT32_MAX;
    uint32_t sum = UINT32_MAX;
};

// A cycle of k booleans (k >= 2) through boolean sums, closed on a second
// sum of its first boolean.
class MoveBoolCycleSimplex final : public MoveLpGuided {
public:
    MoveBoolCycleSimplex(uint32_t k, uint32_t rate, uint32_t targetingPercent, LpBuilder* lpBuilder,
                         PathBuilder* pathBuilder);
    bool perform() override;

    PathBuilder* pathBuilder;
    uint32_t k;
    uint32_t targetingPercent;
    uint32_t candidateDraws = 1;
    double delta = 0.0;
    uint32_t decision = UINT32_MAX;
    uint32_t sum = UINT32_MAX;
    uint32_t closingSum = UINT32_MAX;
    double closingDelta = 0.0;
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
