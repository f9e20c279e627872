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
class PathBuilder;

// Base of the moves whose new values come from the LP solver: the move frees
// some float decisions, the thread's LP builder builds the linear program of
// the model around them (every other decision at its current value), the
// simplex solves it and the decisions whose value the answer changes take
// it, tentatively. The builder is emptied after every outcome.
class MoveLpGuided : public Move {
public:
    MoveLpGuided(uint32_t rate, LpBuilder* lpBuilder);
    void recordOutcome(MoveOutcome outcome) override;

    LpBuilder* lpBuilder;

protected:
    // The objective the search optimises, and whether it seeks feasibility
    // only (level 0), which the LP then ignores the objectives for.
    int32_t lpObjective() const;
    bool lpIgnoresObjective() const;
    // Builds the LP of the freed decisions into the builder's own solver,
    // solves it and writes the answer back; false when any step fails or
    // the answer changes nothing.
    bool solveFreed();
};

// A path of k decisions of one kind through sums, as the thread's path
// builder chains them, handed to the LP solver (k = 1: the value of one
// decision alone). The float and boolean path moves differ only in their
// builder and name.
class MovePathSimplex : public MoveLpGuided {
public:
    MovePathSimplex(uint32_t k, uint32_t rate, uint32_t targetingPercent, LpBuilder* lpBuilder,
                    PathBuilder* pathBuilder, const char* baseName);
    bool perform() override;

    PathBuilder* pathBuilder;
    uint32_t k;
    uint32_t targetingPercent;
    // Candidates compared for each link of the chain.
    uint32_t candidateDraws = 4;
    double delta = 0.0;
    uint32_t decision = UINT32_MAX;
    uint32_t sum = UINT32_MAX;
};

// A cycle of k decisions (k >= 2) through sums, closed on a second sum of
// its first decision, handed to the LP solver. The closing operand is freed
// only when it is of the chain's own kind (a sum may mix kinds).
class MoveCycleSimplex : public MoveLpGuided {
public:
    MoveCycleSimplex(uint32_t k, uint32_t rate, uint32_t targetingPercent, LpBuilder* lpBuilder,
                     PathBuilder* pathBuilder, const char* baseName, uint8_t chainKind, uint32_t candidateDraws);
    bool perform() override;

    PathBuilder* pathBuilder;
    uint32_t k;
    uint32_t targetingPercent;
    uint8_t chainKind;
    uint32_t candidateDraws;
    double delta = 0.0;
    uint32_t decision = UINT32_MAX;
    uint32_t sum = UINT32_MAX;
    uint32_t closingSum = UINT32_MAX;
    double closingDelta = 0.0;
};

// A path of k float decisions through constrained float sums.
class MoveFloatPathSimplex final : public MovePathSimplex {
public:
    MoveFloatPathSimplex(uint32_t k, uint32_t rate, uint32_t targetingPercent, LpBuilder* lpBuilder,
                         PathBuilder* pathBuilder)
        : MovePathSimplex(k, rate, targetingPercent, lpBuilder, pathBuilder, "FloatPathSimplex") {}
};

// A cycle of k float decisions through constrained float sums.
class MoveFloatCycleSimplex final : public MoveCycleSimplex {
public:
    MoveFloatCycleSimplex(uint32_t k, uint32_t rate, uint32_t targetingPercent, LpBuilder* lpBuilder,
                          PathBuilder* pathBuilder);
};

// sampleSize float decisions of the optimised level drawn at random, handed
// to the simplex.
class MoveFloatPropagationSimplex final : public MoveLpGuided {
public:
    explicit MoveFloatPropagationSimplex(LpBuilder* lpBuilder);
    bool perform() override;

    uint32_t sampleSize = 10;
};

// The whole of a continuous linear model handed to the simplex: every float
// decision is a column of an LP built once per objective and level (after
// an error, again) into the move's own solver, which keeps it with its
// basis between attempts. Each attempt runs the simplex for at most
// kIterationsPerAttempt iterations from where the last one stopped and
// writes a primal-feasible answer back; after the optimum has been written
// the move refuses until the objective or the level changes.
class MoveFloatFullSimplex final : public Move {
public:
    static constexpr int32_t kIterationsPerAttempt = 1000;

    MoveFloatFullSimplex(BasicMoveStructure* structure, LpBuilder* lpBuilder);
    ~MoveFloatFullSimplex() override;
    bool perform() override;
    void recordOutcome(MoveOutcome outcome) override;

    std::unique_ptr<mipsolver::MipSolver> solver;
    LpBuilder* lpBuilder;
    // Decision node to column, of the last build.
    std::map<uint32_t, int32_t> columns;
    int32_t builtObjective = -1;
    bool builtFirstLevel = false;
    bool lastWasOptimal = false;
    bool needsRebuild = false;

private:
    bool rebuild(int32_t objective, bool firstLevel);
    SolveInterrupt interrupt_;
};

}  // namespace tarvek
