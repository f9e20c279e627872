#include "moves/MoveFloatSimplex.h"

#include <algorithm>

#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "moves/PathBuilder.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Heuristic.h"
#include "search/LpBuilder.h"
#include "search/Random.h"

namespace tarvek {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

int32_t objectiveOf(const Move& move) {
    if (move.heuristic != nullptr) return static_cast<int32_t>(move.heuristic->objectiveIndex);
    return std::max(0, static_cast<int32_t>(move.dag().graph().objectives.size()) - 1);
}

// What building and solving a few freed decisions' LP costs, in attempts of
// an ordinary move: the solver's set-up for any LP is worth about twenty of
// them, then each row, column and coefficient the builder writes and the
// solver reads about half of one (measured on MIPLIB 3 models, where these
// LPs have a few to a hundred entries and an ordinary attempt takes 0.5 to
// 3 microseconds).
double lpAttemptCost(const LpBuilder& lp) {
    const double size = static_cast<double>(lp.numRows()) + lp.numColumns() + static_cast<double>(lp.numEntries());
    return 20.0 + 0.5 * size;
}

}  // namespace

// --- Moves over a few freed decisions ---

MoveLpGuided::MoveLpGuided(uint32_t moveRate, LpBuilder* builder)
    : Move(moveRate, builder->dag(), builder->seed()), lpBuilder(builder) {
    costly = true;
    costGroup = 1;
}

void MoveLpGuided::recordOutcome(MoveOutcome outcome) {
    Move::recordOutcome(outcome);
    lpBuilder->reset();
}

int32_t MoveLpGuided::lpObjective() const { return objectiveOf(*this); }

bool MoveLpGuided::lpIgnoresObjective() const { return optimisedLevel() == 0; }

bool MoveLpGuided::solveFreed() {
    LpBuilder& lp = *lpBuilder;
    try {
        if (!lp.buildAndLoad(lp.ownSolver(), lpObjective(), lpIgnoresObjective())) return false;
    } catch (...) {
        // The model the builder meets is the user's: whatever it cannot
        // build ends this move, never the search.
        return false;
    }
    lp.setInterruptSource(heuristic);
    const bool moved = lp.solveAndApply(*this);
    lp.setInterruptSource(nullptr);
    lastCost = lpAttemptCost(lp);
    return moved;
}

MovePathSimplex::MovePathSimplex(uint32_t size, uint32_t moveRate, uint32_t percent, LpBuilder* builder,
                                 PathBuilder* paths, const char* baseName)
    : MoveLpGuided(moveRate, builder), pathBuilder(paths), k(size), targetingPercent(percent) {
    name_ = formatMoveName(k, baseName);
}

bool MovePathSimplex::perform() {
    PathBuilder& p = *pathBuilder;
    int32_t dir = 1;
    decision = p.start(*this, targetingPercent, dir);
    if (decision == kNone) return false;
    lpBuilder->freeDecision(decision);
    double coef = 0.0;
    sum = p.randomSumParent(kNone, decision, coef);
    if (sum == kNone) return false;
    delta = -coef * dir;
    for (uint32_t step = 1; step < k; ++step) {
        decision = p.bestOperand(sum, decision, delta > 0, coef, candidateDraws);
        if (decision == kNone) return false;
        delta /= coef;
        lpBuilder->freeDecision(decision);
        sum = p.randomSumParent(sum, decision, coef);
        if (sum == kNone) return false;
        delta = -coef * delta;
    }
    return solveFreed();
}

MoveCycleSimplex::MoveCycleSimplex(uint32_t size, uint32_t moveRate, uint32_t percent, LpBuilder* builder,
                                   PathBuilder* paths, const char* baseName, uint8_t kind, uint32_t draws)
    : MoveLpGuided(moveRate, builder),
      pathBuilder(paths),
      k(size),
      targetingPercent(percent),
      chainKind(kind),
      candidateDraws(draws) {
    name_ = formatMoveName(k, baseName);
}

bool MoveCycleSimplex::perform() {
    PathBuilder& p = *pathBuilder;
    int32_t dir = 1;
    decision = p.start(*this, targetingPercent, dir);
    if (decision == kNone) return false;
    p.clear();
    lpBuilder->freeDecision(decision);
    double c1 = 0.0;
    double c2 = 0.0;
    sum = p.randomSumParent(kNone, decision, c1);
    if (sum == kNone) return false;
    closingSum = p.randomSumParent(sum, decision, c2);
    if (closingSum == kNone) return false;
    delta = -c1 * dir;
    closingDelta = -c2 * dir;
    for (uint32_t step = 2; step < k; ++step) {
        double coef = 0.0;
        decision = p.bestOperand(sum, decision, delta > 0, coef, candidateDraws);
        if (decision == kNone) return false;
        delta /= coef;
        lpBuilder->freeDecision(decision);
        sum = p.randomSumParent(sum, decision, coef);
        if (sum == kNone) return false;
        delta = -coef * delta;
    }
    uint32_t inSum = kNone;
    uint32_t inClosing = kNone;
    if (!p.structure->findSharedOperand(seed(), sum, closingSum, delta > 0, closingDelta > 0, inSum, inClosing))
        return false;
    const uint32_t closing = dag().operand(closingSum, inClosing);
    delta /= dag().operandCoefficient(sum, inSum);
    if (dag().graph().kind[closing] == chainKind) lpBuilder->freeDecision(closing);
    return solveFreed();
}

MoveFloatCycleSimplex::MoveFloatCycleSimplex(uint32_t size, uint32_t moveRate, uint32_t percent,
                                             LpBuilder* builder, PathBuilder* paths)
    : MoveCycleSimplex(size, moveRate, percent, builder, paths, "FloatCycleSimplex", kindFloat, 4) {}

MoveFloatPropagationSimplex::MoveFloatPropagationSimplex(LpBuilder* builder) : MoveLpGuided(1, builder) {
    name_ = "FloatPropSimplex";
}

bool MoveFloatPropagationSimplex::perform() {
    lpBuilder->selectRandomFloatDecisions(static_cast<int32_t>(sampleSize));
    return solveFreed();
}

// --- The whole model ---

MoveFloatFullSimplex::MoveFloatFullSimplex(BasicMoveStructure* structure, LpBuilder* builder)
    : Move(1, structure->dag, structure->seed), solver(std::make_unique<mipsolver::MipSolver>()), lpBuilder(builder) {
    name_ = "MoveFloatFullSimplex";
    solver->AddCallback(&interrupt_, mipsolver::VnlWhereEverywhere);
}

MoveFloatFullSimplex::~MoveFloatFullSimplex() {
    columns.clear();
    solver.reset();
}

void MoveFloatFullSimplex::recordOutcome(MoveOutcome outcome) {
    Move::recordOutcome(outcome);
    lpBuilder->reset();
}

bool MoveFloatFullSimplex::rebuild(int32_t objective, bool firstLevel) {
    builtObjective = objective;
    builtFirstLevel = firstLevel;
    lastWasOptimal = false;
    needsRebuild = false;
    lpBuilder->selectAllFloatDecisions();
    try {
        // An LP the builder could not finish must not be solved: its columns
        // would carry the bounds of a model it refused.
        if (!lpBuilder->buildAndLoad(*solver, objective, firstLevel)) {
            needsRebuild = true;
            return false;
        }
        lpBuilder->collectColumnIndices(columns);
        solver->SortMatrix();
    } catch (...) {
        needsRebuild = true;
        return false;
    }
    silenceSolver(*solver);
    solver->SetPrmInt(mipsolver::VnlPrmIntSimLogLevel, 10);
    solver->SetPrmInt(mipsolver::VnlPrmIntSimMaxIter, kIterationsPerAttempt);
    // Each attempt resumes the previous one from its basis. The bound shift a
    // hot-started dual run begins with tightens and randomly widens the
    // bounds anew at every start and takes the shift out again before an
    // iteration limit, so runs cut every thousand iterations would keep
    // undoing each other's progress (25fv47 never reached its optimum).
    solver->SetPrmInt(mipsolver::VnlPrmIntInternal3, 0);
    return true;
}

bool MoveFloatFullSimplex::perform() {
    const int32_t objective = objectiveOf(*this);
    const bool firstLevel = optimisedLevel() == 0;
    if (objective != builtObjective || firstLevel != builtFirstLevel || needsRebuild) {
        if (!rebuild(objective, firstLevel)) return false;
    }
    if (lastWasOptimal) return false;
    // The solver's seeds start at 1.
    const auto drawn = static_cast<int32_t>((static_cast<uint64_t>(nextRandom(seed())) * 2147483647u) >> 32);
    solver->SetPrmInt(mipsolver::VnlPrmIntRandomSeed, std::max(drawn, 1));
    interrupt_.listen(heuristic);
    try {
        solver->Optimize();
    } catch (const mipsolver::MipSolverException& e) {
        const int32_t code = e.GetCode();
        if (code == mipsolver::VnlRetUserTerm) {
            // Interrupted by the search's own limits: the LP and its basis
            // stay for the next attempt.
            interrupt_.listen(nullptr);
            return false;
        }
        if (code != mipsolver::VnlRetSimIterLimit && code != mipsolver::VnlRetMaxNodes) {
            needsRebuild = true;
            interrupt_.listen(nullptr);
            return false;
        }
    } catch (...) {
        interrupt_.listen(nullptr);
        return false;
    }
    interrupt_.listen(nullptr);
    const int32_t status = solver->GetSolutionStatus();
    if (status != mipsolver::VnlSolStatOpt && status != mipsolver::VnlSolStatPrimFeas &&
        status != mipsolver::VnlSolStatIntFeas)
        return false;
    lastWasOptimal = status == mipsolver::VnlSolStatOpt;
    return lpBuilder->applySolutionFromMap(*this, solver->GetHandle(), columns);
}

}  // namespace tarvek
