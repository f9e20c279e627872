/*
 * Builds the decision chain by registering the strategy members, and empties it again before those
 * members are destroyed.
 */
#include "search/HeuristicAutoAnnealing.h"

namespace tarvek {

HeuristicAutoAnnealing::HeuristicAutoAnnealing(Dag* dag, uint32_t* seed, IncrementalSolution* bestSolution)
    : Heuristic(dag, seed, bestSolution),
      feasRestart(this),
      feasibility(this),
      previousObjectives(this),
      currentObjective(this),
      restart(this),
      annealing(this),
      moveFilter(std::make_unique<MoveFilterStrategy>(this)) {
    // Registration order, not member order, is the order of asking.
    registerStrategy(moveFilter.get());
    registerStrategy(&feasRestart);
    registerStrategy(&feasibility);
    registerStrategy(&previousObjectives);
    registerStrategy(&restart);
    registerStrategy(&currentObjective);
    registerStrategy(&annealing);
}

HeuristicAutoAnnealing::~HeuristicAutoAnnealing() {
    // The list holds raw pointers to members that die before the base destructor runs.
    strategies.clear();
    moveFilter.reset();
}

}  // namespace tarvek
