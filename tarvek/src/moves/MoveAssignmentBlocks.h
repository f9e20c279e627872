#pragma once

#include <cstdint>

#include "moves/MoveChain.h"
#include "search/IndexedSet.h"

namespace tarvek {

// Chain shapes over indicator sums (or sums of booleans tested against 0 or
// 1) and over runs of assignment rows (sums of booleans constrained equal to
// 1): every flip in a row is compensated in the column the decision belongs
// to, so the columns keep their values too.

// Turns off every operand at 1 of an indicator sum, each repaired in another
// sum of its decision.
class MoveClear : public MoveChain {
public:
    MoveClear(uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;
    double weight() override { return 0.1; }
};

// Moves the ones of an indicator sum into other indicator sums that still
// have capacity, through decisions shared with the sums to repair.
class MoveTransfer : public MoveChain {
public:
    MoveTransfer(uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;
    double weight() override { return 0.1; }

    ChainEnd source;
    uint32_t target = UINT32_MAX;
    bool targetIncrease = false;
    int32_t capacity = 0;

private:
    bool transferToTarget(const ChainEnd& repair);
    bool pickTarget();
};

// Permutes the columns of a run of at most k assignment rows at random.
class MoveKScramble : public MoveChain {
public:
    MoveKScramble(uint32_t k, uint32_t rate, uint32_t targetingPercent, BasicMoveStructure* structure);
    bool perform() override;

    IndexedSet positions;
};

// Shifts the columns of a run of minLength to k assignment rows cyclically
// by `step` rows (a random shift up to it when step is above 3).
class MoveKRoll : public MoveChain {
public:
    MoveKRoll(uint32_t minLength, uint32_t k, uint32_t step, uint32_t rate, uint32_t targetingPercent,
              BasicMoveStructure* structure);
    bool perform() override;
    double weight() override { return k > 7 ? 8.0 / k : 1.0; }

    uint32_t step;
    uint32_t minLength;

private:
    // Rows l, l + delta, ... of the run (s, e), wrapping, each receive the
    // column of the row delta before it.
    bool rollChain(uint32_t s, uint32_t e, uint32_t l, int32_t delta);
};

// Reverses the columns of a run of minLength to k assignment rows.
class MoveKMirror : public MoveChain {
public:
    MoveKMirror(uint32_t minLength, uint32_t k, uint32_t rate, uint32_t targetingPercent,
                BasicMoveStructure* structure);
    bool perform() override;
    double weight() override { return k > 7 ? 8.0 / k : 1.0; }

    uint32_t minLength;
};

}  // namespace tarvek
