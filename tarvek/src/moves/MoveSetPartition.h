#pragma once

#include <cstdint>
#include <vector>

#include "moves/Move.h"
#include "search/IndexedSet.h"

namespace tarvek {

class BasicMoveStructure;

// Works on the exactly-one assignment sums of boolean decisions in a
// feasible state: turns one chosen member off, then repairs the sums that no
// longer hold exactly one member at 1 by up to maxRepairs further flips.
class MoveSetPartition : public Move {
public:
    explicit MoveSetPartition(BasicMoveStructure* structure);
    bool perform() override;

    BasicMoveStructure* structure;
    // Per assignment sum (its position in the class over all levels): the
    // members at 1 as far as the move has changed them; 1 between calls.
    std::vector<int32_t> counts;
    // The sums whose count is not 1.
    IndexedSet unbalanced;
    // The boolean decisions (by position in their class) changed by this perform.
    IndexedSet touched;
    int32_t maxRepairs = 30;

protected:
    // Decision x to `bit`, with the counts of its assignment sums; refused
    // (nothing changes) when a sum would hold more than two members at 1.
    void setMember(uint32_t x, bool bit);
    void count(uint32_t sumPosition, int32_t delta);
};

}  // namespace tarvek
