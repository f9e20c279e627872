#pragma once

#include <cstdint>
#include <vector>

#include "search/IndexedSet.h"

namespace tarvek {

class BasicMoveStructure;
class Dag;
class Move;

// The working state of the clique and mortgage moves of one thread: a
// direction over the decisions of the float sums (a rate per moved decision),
// the rate at which each float sum moves along it, the sums that the
// direction would push off a bound they touch (imbalanced) and the largest
// step that keeps every moved decision and every moved sum within its bounds.
// A move fills it in perform and empties it after its outcome; nothing is
// allocated after construction.
class FloatSumRepair {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    explicit FloatSumRepair(BasicMoveStructure* structure);

    // Whether decision d may take the rate x: it has no rate yet, it lies
    // within the optimised level and it is not at the bound x heads for.
    bool canMove(uint32_t d, double x) const;
    // Gives decision d the rate x and its bound's limit on the step.
    void setDecisionRate(uint32_t d, double x);
    // Sets the rate of the float sum at position p and files the sum as
    // changed, imbalanced or limiting the step.
    void updateSumRate(uint32_t p, double x, bool strictBounds);
    // Gives decision d the rate x and carries it into its float sums of the
    // optimised level.
    void addDecisionRate(uint32_t d, double x, bool strictBounds);
    // An imbalanced sum with few operands (among up to 5 from a random
    // member); kNone when none is imbalanced.
    uint32_t pickImbalancedSum();
    // An operand of the sum at position p that can cancel the sum's rate on
    // its own, preferring large coefficients; its rate in x. kNone when none.
    uint32_t pickCompensatingDecision(uint32_t p, double& x);
    // Compensates imbalanced sums until none is left or maxIterations rounds
    // made no progress. True when a finite positive step moves some
    // decision and, unless allowImbalanced, no sum is left imbalanced.
    bool repair(uint32_t maxIterations, bool strictBounds, bool allowImbalanced);
    // Over the moved decisions and the changed sums: how many reach a bound
    // at the step minus how many leave one.
    int32_t boundaryBalance() const;
    // Sets every moved decision through the move: doubles by rate x step,
    // booleans flip. A step that would carry a double past the finite
    // values sets nothing: false.
    bool apply(Move& move);
    // Back to the empty direction.
    void reset();

    // A direction for decision d: a coin's when both ways are open, else the
    // open one; false when d can move neither way.
    bool chooseDirection(uint32_t d, int32_t& dir);
    // Whether no rate, sum or step is left from a move.
    bool empty() const;

    BasicMoveStructure* structure;
    Dag* dag;
    // The largest admissible step so far: +inf while nothing limits, NaN
    // once a sum outside its bounds is pushed further out.
    double maxStep;
    // Rate of each float sum, by its position in the float-sum list.
    std::vector<double> sumRates;
    // Rate of each decision by node, valid for the members of rated (the
    // moved decisions, in the order they were given a rate).
    std::vector<double> decisionRates;
    IndexedSet rated;
    IndexedSet imbalanced;
    IndexedSet changedSums;

private:
    uint32_t& seed() const;
};

}  // namespace tarvek
