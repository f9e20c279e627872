#pragma once

#include <cstdint>

#include "model/MipSolver.h"

namespace tarvek {

class Heuristic;

// Hears the LP/MIP solver while a move solves its LP on the search thread and
// interrupts the solve when the search must stop (a stop request, the time
// limit, the run control's due time), so that a long solve cannot hold a
// thread past its limits. The solver calls it at every simplex pass, where
// one clock read costs little beside the pass.
class SolveInterrupt final : public mipsolver::MipSolverCallback {
public:
    // The search whose checks are run; null: none (nothing is interrupted).
    Heuristic* heuristic = nullptr;

    void Callback(mipsolver::MipSolver* solver, int32_t where) override;
};

}  // namespace tarvek
