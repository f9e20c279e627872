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

    Dag* dag;
    const BasicMoveFixedFields* fixedFields;
    uint32_t* seed;
    TargetingContext* targeting;
    // Positions (in the or-sum class) of the sums at 0.
    IndexedSet zeroSums;

private:
    bool isRelevant(uint32_t node) const;
    uint32_t boundedSums_ = 0;
};

}  // namespace tarvek
