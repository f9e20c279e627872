#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "moves/Move.h"
#include "search/MovePool.h"
#include "search/Transaction.h"

namespace tarvek {

class BasicMoveStructure;
class PathBuilder;
template <typename T>
class StockMoveStructure;

// A compound move: up to k small moves run one after another within one
// attempt, each accepted one committed into the Dag inside the sequence's own
// transaction, then offered to the heuristic as one move that is kept or
// undone as a whole. The first `tolerance` + 1 accepted steps are taken
// whatever their effect, later ones only when they do not worsen the state
// reached; a step that improves on the state before the attempt ends it at
// once. While it runs the propagation does not stop at violated constraints.
class MoveSequence : public Move {
public:
    // Throws KernelError INTERNAL "Targeting rate must be smaller than 100."
    // for a percentage above 100.
    MoveSequence(const std::string& baseName, uint32_t k, uint32_t tolerance, uint32_t targetingPercent, Dag* dag,
                 uint32_t* seed);

    // False, before touching the Dag, when a pool is empty; false when fewer
    // than two steps were accepted and none improved the state.
    bool perform() override;
    // Every step is already propagated and committed.
    bool propagate(uint32_t level) override;
    bool propagateAll() override;
    // Commits the transaction into the one below (Accepted, Improved) or
    // rolls it back, then gives the Dag its transaction and stop flag back.
    void recordOutcome(MoveOutcome outcome) override;
    // The state before the attempt.
    int64_t referenceObjectiveValue(uint32_t i) override;
    ViolationCounter referenceState() override;
    double weight() override { return 1.0 / (2.0 * k); }
    bool allowsApproximateEvaluation() override { return false; }
    // The decisions the accepted steps changed, with their values before the attempt.
    void collectChanges(ImprovementRecord& record) override;

    void addFirstMove(std::unique_ptr<Move> move) { firstMoves.add(std::move(move)); }
    void addNextMove(std::unique_ptr<Move> move) { nextMoves.add(std::move(move)); }
    // Counters cleared, rates restored and draw lists rebuilt in both pools.
    void resetPools();

    MovePool firstMoves;
    MovePool nextMoves;
    uint32_t targetingPercent;
    uint32_t k;
    uint32_t tolerance;
    Transaction transaction;
    Move* current = nullptr;
    uint32_t nbAcceptedSteps = 0;
    uint32_t nbSteps = 0;
    bool savedStopFlag = false;

private:
    // Draws a sub-move, performs it, decides on it and records its outcome.
    void step();
    MoveOutcome decideStep(Move& move);
    uint32_t currentObjective() const;
    // Commits or rolls back the transaction and gives the Dag its transaction
    // and stop flag back; on an error the transaction is abandoned, popped too.
    void close(bool keep);
    // Whether the transaction is installed (between perform and recordOutcome).
    bool running_ = false;
};

// The sequences of the portfolio, their pools filled and reset: over boolean
// models, over integer models (with the integer path builder) and over float
// models (with the float path builder and the double stocks).
std::unique_ptr<MoveSequence> buildBoolSequence(uint32_t k, uint32_t tolerance, uint32_t targetingPercent,
                                                BasicMoveStructure* structure);
std::unique_ptr<MoveSequence> buildIntSequence(uint32_t k, uint32_t tolerance, uint32_t targetingPercent,
                                               BasicMoveStructure* structure, PathBuilder* intPaths);
std::unique_ptr<MoveSequence> buildFloatSequence(uint32_t k, uint32_t tolerance, uint32_t targetingPercent,
                                                 BasicMoveStructure* structure, PathBuilder* floatPaths,
                                                 StockMoveStructure<double>* stocks);

}  // namespace tarvek
