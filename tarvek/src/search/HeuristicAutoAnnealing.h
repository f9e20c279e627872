#pragma once

#include <memory>

#include "search/AnnealingStrategy.h"
#include "search/DecisionStrategies.h"
#include "search/Heuristic.h"
#include "search/MoveFilterStrategy.h"
#include "search/RestartStrategy.h"

namespace tarvek {

// The heuristic of every search thread: the decision chain is the move
// filter, the feasibility restart, feasibility, the earlier objectives, the
// restart, the phase objective and the annealing, asked in that order.
class HeuristicAutoAnnealing final : public Heuristic {
public:
    HeuristicAutoAnnealing(Dag* dag, uint32_t* seed, IncrementalSolution* bestSolution);
    ~HeuristicAutoAnnealing() override;

    FeasRestartStrategy feasRestart;
    FeasibilityStrategy feasibility;
    PreviousObjectivesStrategy previousObjectives;
    CurrentObjectiveStrategy currentObjective;
    RestartStrategy restart;
    AnnealingStrategy annealing;
    std::unique_ptr<MoveFilterStrategy> moveFilter;
};

}  // namespace tarvek
