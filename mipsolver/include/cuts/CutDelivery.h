#pragma once

#include <cstdint>

#include "cuts/cutpool/CutPool.h"
#include "vector/SparseVector.h"

namespace mipsolver {

class CutWorker;
class MipSolution;

// Status of a separator, combined over the separators of a cut round.
enum SeparatorStatus : int32_t {
    SeparatorNothing = 0,
    SeparatorBoundsTightened = 1,
    SeparatorCutsAdded = 2,
};

// Result of offering a cut.
enum OfferResult : int32_t {
    OfferNothing = 0,
    OfferBoundChanged = 1,
    OfferCutStored = 2,
};

// The cut round's running status after a separator returned s: 1 counts only
// over nothing, 2 over anything but 3, 3 only over 2, and 4 or 7 replace the
// running status and end the round.
int32_t CombineCutRoundStatus(int32_t running, int32_t s);
// Whether the round stops calling separators with this running status.
inline bool EndsCutRound(int32_t running) { return running == 4 || running == 7; }

// The one path by which a derived cut reaches the worker. The row (problem
// column indices; changed in place) is scaled to integral coefficients,
// coefficient-tightened and used for bound propagation, over the node bounds
// when localAllowed, else the global ones; count grows by the bounds this
// tightened. A row of two or more entries goes to the worker's local pool when
// isLocal, else to its global pool; a row of one entry becomes a bound change
// instead (never of a global bound when isLocal).
int32_t OfferCutArrays(CutWorker& worker, CutMethod method, uint8_t key, double lower, double upper,
                       int32_t length, int32_t* indices, double* values, bool localAllowed, bool isLocal,
                       int32_t& count);
// The same for a sparse row, copied into work arrays first.
int32_t OfferCut(CutWorker& worker, CutMethod method, const SparseVector<double>& row, uint8_t key, double lower,
                 double upper, bool localAllowed, bool isLocal, int32_t& count);

// max(0, lower - a.x, a.x - upper) over the sides the key has, x the
// solution's column values.
double RowViolation(uint8_t key, double lower, double upper, const SparseVector<double>& row,
                    const MipSolution& solution);

// The zero-half and two-step MIR places of the cut round: they separate
// nothing, change nothing and return 0.
int32_t SeparateZeroHalfCuts(CutWorker& worker, int32_t round, int32_t effort, int32_t budget, int32_t& cuts,
                             int32_t& progress);
int32_t SeparateTwoMirCuts(CutWorker& worker, int32_t round, int32_t effort, int32_t budget, int32_t& cuts,
                           int32_t& progress);

}  // namespace mipsolver
