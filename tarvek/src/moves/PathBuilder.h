#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarvek {

class BasicMoveStructure;
class Dag;
class Move;
struct DecisionSums;

// One decision of a path and its change per unit of the path's step.
struct PathEntry {
    uint32_t decision;
    double factor;
};

// The working chain of the float (or integer) path and cycle moves of one
// thread: a chain of decisions linked through the constrained linear sums of
// their kind, each decision's factor compensating the one before it in their
// common sum, and the largest common step the bounds and the comparisons at
// the open ends allow. One builder serves the float moves, another the
// integer moves; neither allocates once its entries have grown to the
// longest chain.
class PathBuilder {
public:
    // Which sums, decisions and decision kind a builder works over. The
    // boolean kind serves the chains the LP-guided rounding moves free:
    // booleans through every boolean sum they belong to.
    enum class Kind { Float, Int, Bool };

    PathBuilder(BasicMoveStructure* structure, Kind kind);

    // The first decision of a chain and its direction (+1 or -1): with
    // probability targetingPercent the decision of the targeting search,
    // heading for its target; else a random decision of the kind, away from
    // the bound it sits on (a coin inside). All ones when there is none.
    uint32_t start(Move& move, uint32_t targetingPercent, int32_t& dir);
    // A random constrained sum of the kind holding the decision, other than
    // excluded, with the decision's coefficient in it; all ones when there is
    // none or the coefficient is 0.
    uint32_t randomSumParent(uint32_t excluded, uint32_t decision, double& coef);
    // A random candidate of the sum (increase or decrease) other than
    // excluded, a decision of the builder's kind with a non-zero coefficient;
    // all ones otherwise.
    uint32_t candidateOperand(uint32_t sum, uint32_t excluded, bool increase, double& coef);
    // Among 1 .. draws candidates, the one with the best objective weight per
    // unit of coefficient in the direction of the change.
    uint32_t bestOperand(uint32_t sum, uint32_t excluded, bool increase, double& coef, uint32_t draws);

    // Appends a decision; false when the chain already holds it (a decision
    // changes once per move).
    bool push(uint32_t decision, double factor);
    void clear() { entries.clear(); }
    void reserve(uint32_t k);

    // Largest step keeping every entry within its bounds: +inf for an empty
    // chain, NaN as soon as one ratio is NaN.
    double maxStepToBounds() const;
    // Largest step keeping satisfied the comparisons over the decision's
    // constrained sums when it moves by factor per unit.
    double maxStepBySlack(uint32_t decision, double factor) const;
    // How far sum operand j of comparison p may move by x per unit before p
    // becomes tight: +inf when nothing limits.
    double slackRatio(uint32_t p, uint32_t j, double x) const;
    // The same in whole units: floors of the ratios, integer infinity for no
    // limit, undefined when a bound is undefined.
    int64_t maxIntStepToBounds() const;
    int64_t maxIntStepBySlack(uint32_t decision, double factor) const;

    // Moves every entry by factor * t from its committed value through the
    // move; booleans flip. A step that would carry a number past the finite
    // values (a huge step along an unbounded side) sets nothing: false.
    bool applyFloatStep(Move& move, double t);
    bool applyIntStep(Move& move, int64_t t);

    // One link: a candidate of the sum compensates the change delta of the
    // sum's term, then one of its other constrained sums becomes the sum,
    // whose term must change by the new delta.
    bool extend(uint32_t& decision, uint32_t& sum, double& delta, uint32_t draws);
    // Builds an open chain of k decisions, the last one with a further sum.
    bool buildPath(Move& move, uint32_t k, uint32_t targetingPercent, uint32_t draws);
    // Builds a closed chain of k decisions through a second sum of the first.
    bool buildCycle(Move& move, uint32_t k, uint32_t targetingPercent);

    BasicMoveStructure* structure;
    Dag* dag;
    Kind kind;
    std::vector<PathEntry> entries;

private:
    const DecisionSums* recordOf(uint32_t decision) const;
    uint32_t constrainedCount(const DecisionSums& record) const;
    std::span<const uint32_t> sumsOf(const DecisionSums& record) const;
    std::span<const uint32_t> positionsOf(const DecisionSums& record) const;
    bool isOwnKind(uint32_t node) const;
    // Calls visit with the slack ratio of every comparison over a
    // constrained sum of the decision, the decision moving by factor per unit.
    template <typename Visit>
    void forEachSlackRatio(uint32_t decision, double factor, Visit visit) const;
    uint32_t& seed() const;
};

}  // namespace tarvek
