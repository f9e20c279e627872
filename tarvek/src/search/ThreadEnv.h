#pragma once

#include <cstdint>
#include <memory>

namespace tarvek {

class AutonomousStructure;
class BasicMoveStructure;
class BSolver;
class ContinuousContext;
class Dag;
class FloatSumRepair;
class HeuristicAutoAnnealing;
class IncrementalSolution;
class ListMoveStructure;
class LpBuilder;
class PathBuilder;
class PropagationMoveEngine;
class TargetingContext;
template <typename T>
class KnapsackMoveContext;
template <typename T>
class StockMoveStructure;

// The complete search environment of one search thread: its evaluation
// state over the shared kernel graph, its solution layered on the solver's
// root solution, its heuristic with the move portfolio and the structures the
// moves use. Built on the thread that prepares the solve, owned by the
// solver, then used by one worker at a time.
// Thrown by the ThreadEnv constructor when a stop or an interrupt arrives
// while it builds: the solve then ends before its search.
struct PreparationCut {};

class ThreadEnv {
public:
    // Builds the environment and its move portfolio; on a throw everything
    // built so far is destroyed. Requires a closed model with its root solution.
    explicit ThreadEnv(BSolver& solver);
    ~ThreadEnv();
    ThreadEnv(const ThreadEnv&) = delete;
    ThreadEnv& operator=(const ThreadEnv&) = delete;

    BSolver* solver;
    // The solution is owned through the root solution it is layered on; the
    // environment deletes it first (it unregisters from the root).
    IncrementalSolution* solution = nullptr;
    std::unique_ptr<Dag> dag;
    std::unique_ptr<HeuristicAutoAnnealing> heuristic;
    // The random state, written at every draw: alone on its cache line, so
    // that the threads' states never share one.
    struct alignas(64) SeedCell {
        uint32_t value = 1;
    };
    std::unique_ptr<SeedCell> seedCell;
    uint32_t* seed = nullptr;
    std::unique_ptr<TargetingContext> targeter;
    // The thread's copy of the constraint trees (empty when the kernel built none).
    std::unique_ptr<AutonomousStructure> autonomousStructure;
    std::unique_ptr<BasicMoveStructure> basicMoveStructure;
    // The chains of the float and of the integer path and cycle moves and sequences.
    std::unique_ptr<PathBuilder> floatChains;
    std::unique_ptr<PathBuilder> intChains;
    // The boolean chains of the rounding (boolean simplex) moves.
    std::unique_ptr<PathBuilder> simplexChains;
    // The direction of the mortgage and clique moves, only when the model
    // has float sums; that of the propagation moves, always.
    std::unique_ptr<FloatSumRepair> floatSumHelper;
    std::unique_ptr<PropagationMoveEngine> floatPropagationHelper;
    // The linear relaxation of the simplex moves, when the model has a
    // boolean, integer or float decision.
    std::unique_ptr<LpBuilder> lpBuilder;
    std::unique_ptr<StockMoveStructure<long long>> intStocks;
    std::unique_ptr<StockMoveStructure<double>> doubleStocks;
    std::unique_ptr<KnapsackMoveContext<long long>> intKnapsacks;
    std::unique_ptr<KnapsackMoveContext<double>> doubleKnapsacks;
    std::unique_ptr<ListMoveStructure> listMoveStructure;
    // Only for box-constrained continuous models: one objective, no
    // constraint, only float decisions.
    std::unique_ptr<ContinuousContext> continuousContext;

    // Gives the heuristic the objective bounds of the solution's status; run
    // again at every solve, since the user's bounds may change in between.
    void applyObjectiveBounds();

private:
    void applyHeuristicSettings();
    // Fills the heuristic's pool from the model's decisions and the
    // advanced parameters.
    void buildPortfolio();
    void buildBooleanMoves();
    void buildTspMoves(uint32_t rate);
    void buildAdvancedBooleanMoves(uint32_t rate);
    void buildBasicBooleanMoves(uint32_t rate);
    void buildRoundingMoves();
    void buildFloatMoves();
    void buildContinuousMoves();
    void buildIntegerMoves();
    // The list moves, the segment moves for lengths 2 to 4 and 5 to 8 first.
    void buildListMoves();
    void buildInterListMoves(uint32_t a, uint32_t b);
    template <typename T>
    void buildStockMoves(StockMoveStructure<T>& stocks);
    void buildKnapsackMoves();
    // Ten times an integer advanced parameter, the percentage that the restart
    // strategies and the targeting moves take.
    uint32_t tenfold(const char* name) const;
    // The targeting rate of the moves: ten times "targetingLevel".
    uint32_t targetingRate() const { return tenfold("targetingLevel"); }
    void destroy();
};

}  // namespace tarvek
