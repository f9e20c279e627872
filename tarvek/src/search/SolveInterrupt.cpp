#include "search/SolveInterrupt.h"

#include "search/Heuristic.h"

namespace tarvek {

void SolveInterrupt::Callback(mipsolver::MipSolver* solver, int32_t) {
    if (heuristic != nullptr && heuristic->interruptDue()) solver->Interrupt();
}

}  // namespace tarvek
