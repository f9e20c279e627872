#include "kernel/BPhase.h"

#include <algorithm>
#include <sstream>

#include "kernel/BSolver.h"
#include "search/Parallelizer.h"

namespace tarvek {

BPhase::BPhase(BSolver* owner, int32_t phaseIndex, int32_t objective)
    : index(phaseIndex), optimizedObjective(objective), solver(owner) {}

void BPhase::resetStatistics() {
    runningTime = 0;
    nbIterations = 0;
    nbMoves = 0;
    nbAcceptedMoves = 0;
    nbImprovingMoves = 0;
    nbInfeasibleMoves = 0;
}

void BPhase::refreshStatistics() {
    // Outside a search nothing is counted and the statistics stay as they are.
    if (const Parallelizer* running = solver->runningParallelizer()) running->refreshStatistics(*this);
}

void BPhase::storeStatistics(std::span<const PhaseThreadCounters> threads, int64_t bestIterations) {
    int32_t elapsedMillis = 0;
    int64_t moves = 0, accepted = 0, improving = 0, infeasible = 0;
    for (const PhaseThreadCounters& thread : threads) {
        moves += thread.iterations;
        accepted += thread.acceptedMoves;
        improving += thread.improvingMoves;
        infeasible += thread.infeasibleMoves;
        elapsedMillis = std::max(elapsedMillis, thread.elapsedMillis);
    }
    runningTime = elapsedMillis / 1000;
    nbIterations = std::max(nbIterations, bestIterations);
    nbMoves = moves;
    nbAcceptedMoves = accepted;
    nbImprovingMoves = improving;
    nbInfeasibleMoves = infeasible;
}

std::string BPhase::toString() const {
    if (!enabled) return "phase disabled";
    std::ostringstream out;
    if (timeLimit < kNoTimeLimit) {
        out << "time limit = " << timeLimit << " sec";
    } else {
        out << "no time limit";
    }
    out << ", ";
    if (iterationLimit < kNoIterationLimit) {
        out << "iteration limit = " << iterationLimit;
    } else {
        out << "no iteration limit";
    }
    out << ", optimized objective = " << optimizedObjective;
    return out.str();
}

}  // namespace tarvek
