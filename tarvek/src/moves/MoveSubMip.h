#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "moves/Move.h"
#include "search/SolveInterrupt.h"

namespace mipsolver {
class MipSolver;
}

namespace tarvek {

class BasicMoveStructure;
class LpBuilder;

// A large random part of a small linear model handed to the MIP solver: up
// to 500 scalar decisions are freed, the thread's LP builder builds the
// sub-model around them (every other decision at its current value) into the
// move's own solver, which solves its root node (presolve, cuts and root
// heuristics, one node, a bounded number of simplex iterations). The
// incumbent is written back, tentatively. The sub-model is rebuilt at every
// attempt; the builder is emptied after every outcome, which is why the move
// keeps its own copy of the column map.
class MoveSubMipRootNode final : public Move {
public:
    static constexpr int32_t kMaxNodes = 1;
    static constexpr int32_t kIterationLimit = 10000;

    MoveSubMipRootNode(BasicMoveStructure* structure, LpBuilder* lpBuilder);
    ~MoveSubMipRootNode() override;
    bool perform() override;
    void recordOutcome(MoveOutcome outcome) override;

    std::unique_ptr<mipsolver::MipSolver> solver;
    LpBuilder* lpBuilder;
    // Decision node to column, of the last build.
    std::map<uint32_t, int32_t> columns;

    // Solves run so far and the wall time they took, for the figures of the
    // statistics and of the benchmarks.
    uint64_t nbSolves = 0;
    double solveSeconds = 0.0;
    // Where that time went, summed from the solver's own clocks: presolve,
    // cuts, heuristics (the sub-MIPs they solve included) and of those the
    // sub-MIPs alone.
    double presolveSeconds = 0.0;
    double cutSeconds = 0.0;
    double heuristicSeconds = 0.0;
    double nestedSubMipSeconds = 0.0;
    // Solves that ended without a usable point (an error, an interrupt or a
    // status without one), and those whose point changed nothing.
    uint64_t nbWithoutPoint = 0;
    uint64_t nbUnchanged = 0;

private:
    SolveInterrupt interrupt_;
};

}  // namespace tarvek
