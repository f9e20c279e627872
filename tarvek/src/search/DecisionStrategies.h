#pragma once

#include "search/HeuristicStrategy.h"

namespace tarvek {

class Heuristic;

// The strategies of the decision chain that compare a move with the walk and
// keep no state: feasibility first, then the objectives before the phase's,
// then the phase's objective.

// Decides every move while the walk is infeasible (on the infeasibility
// alone), and refuses a move that breaks a constraint of a feasible walk.
class FeasibilityStrategy final : public HeuristicStrategy {
public:
    explicit FeasibilityStrategy(Heuristic* heuristic) : heuristic(heuristic) {}
    void reset() override {}
    void refresh() override {}
    bool decide(MoveOutcome& out, Move& move) override;
    void notify(Move&, MoveOutcome) override {}
    void print(std::ostream&) const override {}

    Heuristic* heuristic;
};

// Decides on the first objective before the phase's that the move changes.
class PreviousObjectivesStrategy final : public HeuristicStrategy {
public:
    explicit PreviousObjectivesStrategy(Heuristic* heuristic) : heuristic(heuristic) {}
    void reset() override {}
    void refresh() override {}
    bool decide(MoveOutcome& out, Move& move) override;
    void notify(Move&, MoveOutcome) override {}
    void print(std::ostream&) const override {}

    Heuristic* heuristic;
};

// Accepts a move that is not worse on the phase's objective; a worse move is
// left to the strategies after it.
class CurrentObjectiveStrategy final : public HeuristicStrategy {
public:
    explicit CurrentObjectiveStrategy(Heuristic* heuristic) : heuristic(heuristic) {}
    void reset() override {}
    void refresh() override {}
    bool decide(MoveOutcome& out, Move& move) override;
    void notify(Move&, MoveOutcome) override {}
    void print(std::ostream&) const override {}

    Heuristic* heuristic;
};

}  // namespace tarvek
