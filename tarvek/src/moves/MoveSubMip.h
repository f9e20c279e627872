#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
// heuristics, one node, a bounded number of simplex iterations), started
// from the current point where that holds every row and bound of the
// sub-model. The incumbent is written back, tentatively. The sub-model is rebuilt at every
// attempt; the builder is emptied after every outcome, which is why the move
// keeps its own copy of the column map.
//
// On a model small enough for every decision to be freed, the
// kFailuresBeforeRest-th solve in a row that ends without a point (the root
// node found no incumbent, the model is infeasible, the solver failed)
// makes the move rest for kFirstRest of the search's iterations, twice as
// many after each further one (up to 2^kMaxDoublings times); a solve with
// a point starts the count again. A few failures among successes (a seed
// whose root heuristics find nothing) cost no rest. One root node costs as much as thousands of other moves,
// and when the model's root node finds no incumbent the search would spend
// nearly all its time repeating it: every attempt solves the same model
// with another seed. The rest counts iterations, not time, so that a seeded
// search under an iteration limit stays the same from run to run.
class MoveSubMipRootNode final : public Move {
public:
    static constexpr int32_t kMaxNodes = 1;
    static constexpr int32_t kIterationLimit = 10000;
    static constexpr uint32_t kFailuresBeforeRest = 5;
    static constexpr uint64_t kFirstRest = 1000;
    static constexpr uint32_t kMaxDoublings = 16;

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
    // Solves that ended without a usable point (an error, an interrupt or a
    // status without one), and those whose point changed nothing.
    uint64_t nbWithoutPoint = 0;
    uint64_t nbUnchanged = 0;

private:
    void offerCurrentPoint();
    // What the last solve cost, in attempts of an ordinary move.
    double solveCost();

    SolveInterrupt interrupt_;
    // The current point in the sub-model's columns, the solve's start.
    std::vector<double> start_;
    // Solves without a point in a row, the search's iteration up to which
    // the move rests, and the iteration of the last attempt (a smaller one
    // is a new phase: the rest ends).
    uint32_t fruitless_ = 0;
    uint64_t restUntil_ = 0;
    uint64_t lastAttempt_ = 0;
};

}  // namespace tarvek
