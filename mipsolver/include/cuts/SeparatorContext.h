#pragma once

#include <cstdint>

#include "cuts/StructureCutWorker.h"

namespace mipsolver {

class Env;
class Logics;
class Matrix;
class MipSolution;
class RowColData;

// The per-worker state object of the implied-bound, coefficient and flow
// cover separators, kept in the worker's separator slot of the family. It
// holds no state beyond its worker; the separation routines are its members.
class SeparatorContext : public SeparatorState {
public:
    SeparatorContext(Env& env, StructureCutWorker& worker) : env_(env), worker_(worker) {}

    // Implied-bound cuts from the implications of the store for the binary
    // fractional candidates: two-term cuts linking the binary with an integer
    // column, row-based cuts linking it with a row activity; inequalities that
    // are not violated enough tighten bounds instead. Bounds are those given
    // (global or the node's); with local the bound changes and cuts are
    // local. Column cuts beyond cutLimit are ranked away by violation. Adds to
    // the two counters; returns 4 when an implication contradicts a bound
    // (the pass stops), else 2 cuts, 1 bounds, 0 nothing.
    int32_t SeparateImpliedBounds(const Logics& logics, int32_t m, const RowColData& rowBounds,
                                  const RowColData& colBounds, const MipSolution& solution, int32_t fracCount,
                                  const int32_t* fracVars, int32_t& cutsAdded, int32_t& boundChanges,
                                  int32_t cutLimit, bool local);

    // Coefficient tightening of every side of the node LP's rows (cut rows
    // included): integer coefficients shrink while the side stays redundant
    // at the bound that relaxes it; a changed side violated by the node LP
    // point is offered as a cut, over problem columns when mapToProblem.
    void SeparateTightCoeff(int32_t lpRows, const RowColData& rowBounds, const RowColData& colBounds,
                            const Matrix& rowMatrix, const MipSolution& solution, int32_t& cutsAdded,
                            int32_t& boundChanges, bool mapToProblem);

    StructureCutWorker& GetWorker() { return worker_; }

private:
    Env& env_;
    StructureCutWorker& worker_;
};

// The cut round's implied-bound entry (root only, effort above 3).
int32_t SeparateImpliedBoundCuts(StructureCutWorker& worker, int32_t round, int32_t effort, int32_t budget,
                                 int32_t& cuts, int32_t& progress);
// The cut round's coefficient cut entry (root only, effort above 3).
int32_t SeparateCoeffCuts(StructureCutWorker& worker, int32_t round, int32_t effort, int32_t budget, int32_t& cuts,
                          int32_t& progress);

// The family's context in the worker's slot, created on first use (internal
// error when the slot does not then hold it).
SeparatorContext& TakeSeparatorContext(StructureCutWorker& worker, int32_t method);

}  // namespace mipsolver
