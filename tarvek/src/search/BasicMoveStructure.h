#pragma once

#include <cstdint>

#include "search/DagListener.h"
#include "search/IndexedSet.h"

namespace tarvek {

class BasicMoveFixedFields;
class Dag;
class TargetingContext;

// The per-thread companion of the basic moves: the thread's Dag, the shared
// classification of sums and decisions, the random state and the targeting
// context, handed to every basic move at construction. It keeps, up to date
// at every commit, the set of "or" sums (the first class of the boolean sums)
// whose value is 0 and whose level is within the optimised level.
class BasicMoveStructure : public DagListener {
public:
    // Registers itself with the Dag's propagation and fills the zero sums.
    BasicMoveStructure(Dag* dag, TargetingContext* targeting, const BasicMoveFixedFields* fixedFields,
                       uint32_t* seed);
    ~BasicMoveStructure() override;
    BasicMoveStructure(const BasicMoveStructure&) = delete;
    BasicMoveStructure& operator=(const BasicMoveStructure&) = delete;

    void beforeCommit(Dag& dag) override;
    void afterCommit(Dag& dag) override;
    void refresh(Dag& dag) override;

    // Recomputes the membership of the or sum at position i of its class.
    void update(uint32_t i);

    // A decision that is an operand of both sums x and y, an increase
    // candidate in x exactly when wantX is true and in y exactly when wantY
    // is true (for booleans: at 0 to be raised, at 1 to be lowered). Writes
    // its operand positions in x and y, or all ones and false when none is
    // found within the search budget. Operand lists are sorted by node.
    bool findSharedOperand(uint32_t& seedCell, uint32_t x, uint32_t y, bool wantX, bool wantY, uint32_t& positionX,
                           uint32_t& positionY);
    // The first position in [lo, hi] of the node's operand list whose operand
    // is at least value (galloping, then binary search); all ones when even
    // the operand at hi is smaller.
    uint32_t lowerBoundOperand(uint32_t node, uint32_t value, uint32_t lo, uint32_t hi) const;
    // The r-th boolean sum counted over all levels; all ones past the end.
    uint32_t kthBoolSum(uint32_t r) const;
    // The r-th float sum (constrained, then free) counted over all levels;
    // all ones past the end.
    uint32_t kthFloatSum(uint32_t r) const;
    // Whether the node lies within the level the propagation is restricted
    // to (always, when it is not restricted).
    bool isRelevant(uint32_t node) const;
    // An or sum whose value is not 0, drawn uniformly among those outside
    // the zero sums; all ones when there is none or when the one drawn lies
    // above the optimised level.
    uint32_t randomNonEmptyIndicatorSum(uint32_t& seedCell) const;

    Dag* dag;
    const BasicMoveFixedFields* fixedFields;
    uint32_t* seed;
    TargetingContext* targeting;
    // Positions (in the or-sum class) of the sums at 0.
    IndexedSet zeroSums;

private:
    // The shared decision through a sum with a single candidate of the wanted
    // kind: 1 found, 0 decided that there is none, -1 undecided.
    int uniqueCandidate(uint32_t x, uint32_t y, bool wantX, bool wantY, uint32_t& positionX, uint32_t& positionY);
    // Walks x's positions from..to against y's whole list.
    bool scanSharedOperand(uint32_t from, uint32_t to, uint32_t x, uint32_t y, bool wantX, bool wantY,
                           uint32_t& positionX, uint32_t& positionY);
    uint32_t boundedSums_ = 0;
};

}  // namespace tarvek
