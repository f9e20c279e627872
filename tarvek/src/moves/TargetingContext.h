#pragma once

#include <cstdint>

namespace tarvek {

class Dag;
class Heuristic;
class Move;

// The per-thread targeting block: turns a wish (node i should take value x, a
// violated constraint should be satisfied, an objective should improve) into
// a change of one decision. The walks down the expression graph belong to the
// targeting visitors (the satisfaction visitor and the interval visitor); this
// build has none yet, so every walk finds nothing and reports it through
// hasTargetingSearch() and a false result. What does not need a walk works
// fully: the picks of a decision through the nodes' pick operations, the
// choice of objectives and of values inside an interval.
class TargetingContext {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    TargetingContext(Dag* dag, Heuristic* heuristic, uint32_t* seed);

    // Whether the walks of the targeting visitors are available.
    static constexpr bool hasTargetingSearch() { return false; }

    // A decision under node i and a value for it that brings i to x (a word
    // of i's type), with the factor by which i moves per unit of the decision.
    bool findDoubleTarget(uint32_t i, double x, uint32_t& decision, int64_t& value, double* weight = nullptr);
    bool findIntTarget(uint32_t i, int64_t x, uint32_t& decision, int64_t& value, double* weight = nullptr);
    // An end of [low, high] for node i: the nearer end when its tentative
    // value lies outside, a coin's choice when it lies inside.
    int64_t chooseInInterval(uint32_t i, int64_t low, int64_t high);
    // Sets node i to x (converted to its type) through the move.
    bool setDoubleValue(Move& move, uint32_t i, double x, bool flag);
    bool setIntValue(Move& move, uint32_t i, int64_t x, bool flag);
    // Sets node i to a word of its type through the move: a decision directly
    // (Move::setValue); settable compound nodes (element accesses, products)
    // through their operands once the interval visitor exists. True when the
    // node's tentative value changed.
    bool trySetDecision(Move& move, uint32_t i, int64_t value, bool flag);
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
    // A list decision and an element for the list moves.
    bool pickListTarget(uint32_t& list, int64_t& value);

    // The objective the heuristic optimises now (0 when no heuristic told it).
    uint32_t currentObjective() const { return objectiveIndex == nullptr ? 0 : *objectiveIndex; }
    // The level the search optimises.
    uint32_t optimisedLevel() const;

    bool stopAtCompound = false;
    Dag* dag;
    Heuristic* heuristic;
    uint32_t* seed;
    // Where the heuristic keeps the index of the objective it optimises.
    const uint32_t* objectiveIndex = nullptr;

private:
    // The satisfaction walk from a violated node: a decision and its target.
    bool satisfy(uint32_t node, uint32_t& decision, int64_t& value);
};

}  // namespace tarvek
