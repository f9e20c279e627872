#pragma once

#include <cstdint>
#include <string>

#include "kernel/BPhase.h"

namespace tarvek {

// The search statistics of a solver, read from its phases at every call. Each
// query takes a phase index, or -1 for all phases together (their sums; the
// derived counts and percentages of -1 come from the sums). Callers check the
// selector.
class BStatistics {
public:
    static constexpr int32_t kAllPhases = -1;

    explicit BStatistics(const PhaseList& phases) : phases_(phases) {}

    int32_t getRunningTime(int32_t phase) const;
    int64_t getNbIterations(int32_t phase) const;
    int64_t getNbMoves(int32_t phase) const;
    int64_t getNbAcceptedMoves(int32_t phase) const;
    int64_t getNbImprovingMoves(int32_t phase) const;
    // Moves minus accepted moves.
    int64_t getNbRejectedMoves(int32_t phase) const;
    int64_t getNbInfeasibleMoves(int32_t phase) const;

    // Percentages among the moves; 0.0 when no move was made.
    double getPercentAcceptedMoves(int32_t phase) const;
    double getPercentImprovingMoves(int32_t phase) const;
    double getPercentRejectedMoves(int32_t phase) const;
    double getPercentInfeasibleMoves(int32_t phase) const;

    // Three lines: time, iterations and moves; accepted and improving; rejected and infeasible.
    std::string toString(int32_t phase) const;
    // One line "mov = ..., inf = ...%, acc = ...%, imp = ..." for the progress display.
    std::string getInfo(int32_t phase) const;

private:
    // The counter of one phase, or its sum over all phases in wrapping arithmetic.
    int64_t sum(int32_t phase, int64_t BPhase::*counter) const;

    const PhaseList& phases_;
};

}  // namespace tarvek
