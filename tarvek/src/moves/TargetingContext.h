#pragma once

#include <cstdint>

#include "moves/FindBetweenVisitor.h"
#include "moves/FindNodeForSatVisitor.h"

namespace tarvek {

class Bitset;
class Dag;
class Heuristic;
class Move;

// The per-thread targeting block: turns a wish (node i should take value x, a
// violated constraint should be satisfied, an objective should improve) into
// a change of one decision. The interval walk (FindBetweenVisitor) goes down
// the expression graph from a node to a decision and an interval of values
// for it; the satisfaction search (FindNodeForSatVisitor) starts such a walk
// from a violated node towards its violated bound. Private to its thread.
class TargetingContext {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // settable marks the settable compound nodes (pseudo-decisions) of the
    // graph; null when there are none.
    TargetingContext(Dag* dag, Heuristic* heuristic, uint32_t* seed, const Bitset* settable = nullptr);
    TargetingContext(const TargetingContext&) = delete;
    TargetingContext& operator=(const TargetingContext&) = delete;

    // A decision under node i and a value for it that brings i to x, with the
    // factor by which i moves per unit of the decision. False when the walk
    // finds nothing (an infinite or NaN x, a collection node, a dead end);
    // the out value is then left untouched, the out decision receives the
    // walk's result node.
    bool findDoubleTarget(uint32_t i, double x, uint32_t& decision, int64_t& value, double* weight = nullptr);
    bool findIntTarget(uint32_t i, int64_t x, uint32_t& decision, int64_t& value, double* weight = nullptr);
    // An end of [low, high] for node i: the nearer end when its tentative
    // value lies outside, a coin's choice when it lies inside. An infinite
    // end is no value a decision can take: the finite end is chosen instead,
    // and an interval with no finite end gives nothing (false).
    bool chooseInInterval(uint32_t i, int64_t low, int64_t high, int64_t& value);
    // Sets node i to x (converted to its type) through the move.
    bool setDoubleValue(Move& move, uint32_t i, double x, bool excludeCurrent);
    bool setIntValue(Move& move, uint32_t i, int64_t x, bool excludeCurrent);
    // Sets node i to a word of its type through the move: a decision directly
    // (Move::setValue); a settable compound node (an element access or a
    // product over decisions) through its operands. True when the node's
    // value changed from its committed value. With excludeCurrent, an
    // element access looks for another element than the current one.
    bool trySetDecision(Move& move, uint32_t i, int64_t value, bool excludeCurrent);
    // A decision and value that move objective k one step (or 5 %) its way.
    bool targetForObjective(uint32_t k, uint32_t& decision, int64_t& value);
    // The first objective of 0 .. last whose tentative value is not yet at
    // the bound of its direction.
    bool firstImprovableObjective(uint32_t last, uint32_t& index);
    // A boolean decision whose flip works on a random violated constraint,
    // or, feasible at an objective level, on the first improvable objective.
    bool pickDecisionForViolation(uint32_t& decision);
    // The guided pick of the float and integer flips: a decision and a target
    // value from a violated node's satisfaction search, or from an objective.
    bool guidedPick(uint32_t& decision, int64_t& value);
    // A list decision and a value (a position) for the list moves.
    bool pickListTarget(uint32_t& list, int64_t& value);
    // The satisfaction search from violated node n: a decision and its new value.
    bool satisfy(uint32_t n, uint32_t& decision, int64_t& value);

    // The objective the heuristic optimises now (0 when no heuristic told it).
    uint32_t currentObjective() const { return objectiveIndex == nullptr ? 0 : *objectiveIndex; }
    // The level the search optimises.
    uint32_t optimisedLevel() const;
    // Whether node i is a settable compound node.
    bool isSettable(uint32_t i) const;

    const Bitset* settable;
    // When set, an interval walk ends at the first settable compound node it
    // meets, which is then set through trySetDecision.
    bool stopAtCompound = false;
    Dag* dag;
    Heuristic* heuristic;
    uint32_t* seed;
    // Where the heuristic keeps the index of the objective it optimises.
    const uint32_t* objectiveIndex = nullptr;
    FindNodeForSatVisitor satVisitor;
    FindBetweenVisitor betweenVisitor;

private:
    // Runs the started interval walk to its end and reads its result.
    bool finishWalk(uint32_t& decision, int64_t& value, double* weight);
    bool setProductPseudoDecision(Move& move, uint32_t n, double x);
    bool setAtPseudoDecision(Move& move, uint32_t n, double x, bool excludeCurrent);
    bool setAtExpressionArray(Move& move, uint32_t n, double x, bool excludeCurrent);
    // The index in [L, H] of array a (skipping the excluded one) whose
    // constant, or whose element's nearest reachable value, is nearest to x;
    // the lower index on a tie; INT32_MAX when there is none.
    int64_t nearestIndex(uint32_t a, int64_t L, int64_t H, double x, int64_t excluded) const;
};

}  // namespace tarvek
