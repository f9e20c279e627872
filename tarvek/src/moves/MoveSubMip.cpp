#include "moves/MoveSubMip.h"

#include <algorithm>
#include <chrono>

#include "model/Exc.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/Heuristic.h"
#include "search/LpBuilder.h"
#include "search/Random.h"
#include "solution/MipSolution.h"

namespace tarvek {

MoveSubMipRootNode::MoveSubMipRootNode(BasicMoveStructure* structure, LpBuilder* builder)
    : Move(1, structure->dag, structure->seed), solver(std::make_unique<mipsolver::MipSolver>()), lpBuilder(builder) {
    name_ = "MoveSubMIP";
    costly = true;
    costGroup = 2;
    solver->AddCallback(&interrupt_, mipsolver::VnlWhereEverywhere);
}

MoveSubMipRootNode::~MoveSubMipRootNode() {
    columns.clear();
    solver.reset();
}

void MoveSubMipRootNode::recordOutcome(MoveOutcome outcome) {
    Move::recordOutcome(outcome);
    lpBuilder->reset();
}

// The current point, where it holds every row and bound of the sub-model, is
// the solve's start: the root node then begins with an incumbent, so its
// cutoff prunes, RINS can search around it, and what the solve answers is
// never worse than where the search stands. Without it every attempt on a
// model small enough to be freed whole is a fresh root node that often ends
// without a point, or with one worse than the current.
void MoveSubMipRootNode::offerCurrentPoint() {
    if (!lpBuilder->currentPoint(start_)) return;
    mipsolver::MipModel& model = *solver->GetHandle().model;
    mipsolver::MipSolution start(&model.GetEnv());
    start.AddRows(lpBuilder->numRows());
    start.AddColumns(lpBuilder->numColumns());
    std::copy(start_.begin(), start_.end(), start.GetXx());
    model.GetSolutionPool().Insert(start, model.GetRowData(), model.GetColumnData(), 0.0, nullptr, 0, 0, true);
}

// A root node costs about fifty attempts of an ordinary move per simplex
// iteration (of the root's LPs, its dives and its sub-MIPs: the cuts and
// heuristics between them scale with their count more than with the
// sub-model's size), plus some 800 for presolve and set-up (measured on
// MIPLIB 3 models: 3 to 200 ms and 40 to 120 microseconds per iteration per
// root node, 0.5 to 3 microseconds per ordinary attempt).
double MoveSubMipRootNode::solveCost() {
    mipsolver::InfoIntTable& info = solver->GetHandle().model->GetInfoInt();
    const auto count = [&](int32_t i) { return static_cast<double>(std::max<int64_t>(0, info.entries[i].value)); };
    const double iterations = count(mipsolver::VnlInfoIntMipSimIter) + count(mipsolver::VnlInfoIntMipHeurSimIter) +
                              count(mipsolver::VnlInfoIntMipHeurSubMippingSimIter);
    return 800.0 + 50.0 * iterations;
}

bool MoveSubMipRootNode::perform() {
    const int32_t objective = heuristic != nullptr
                                  ? static_cast<int32_t>(heuristic->objectiveIndex)
                                  : std::max(0, static_cast<int32_t>(dag().graph().objectives.size()) - 1);
    const uint64_t now = heuristic != nullptr ? heuristic->nbIterations : 0;
    if (heuristic != nullptr) {
        if (now < lastAttempt_) {
            fruitless_ = 0;
            restUntil_ = 0;
        }
        lastAttempt_ = now;
        if (now < restUntil_) return false;
    }
    lpBuilder->selectRandomDecisions();
    try {
        // A sub-model the builder could not finish is never solved: its
        // columns would carry the bounds of a model it refused.
        if (!lpBuilder->buildAndLoad(*solver, objective, optimisedLevel() == 0)) return false;
        lpBuilder->collectColumnIndices(columns);
        solver->SortMatrix();
        offerCurrentPoint();
    } catch (...) {
        return false;
    }
    silenceSolver(*solver);
    solver->SetPrmInt(mipsolver::VnlPrmIntSimLogLevel, 10);
    solver->SetPrmInt(mipsolver::VnlPrmIntMipMaxNodes, kMaxNodes);
    solver->SetPrmInt(mipsolver::VnlPrmIntSimMaxIter, kIterationLimit);
    // The solver's seeds start at 1.
    const auto drawn = static_cast<int32_t>((static_cast<uint64_t>(nextRandom(seed())) * 2147483647u) >> 32);
    solver->SetPrmInt(mipsolver::VnlPrmIntRandomSeed, std::max(drawn, 1));
    // The search's stop and time checks end a solve under way: one attempt
    // runs presolve, cuts and heuristics over up to 500 columns.
    interrupt_.listen(heuristic);
    const auto start = std::chrono::steady_clock::now();
    bool solved = true;
    bool interrupted = false;
    try {
        solver->Optimize();
    } catch (const mipsolver::MipSolverException& e) {
        // The iteration and node limits stop the root node with its
        // incumbent; an interrupt or any other error ends the move.
        const int32_t code = e.GetCode();
        solved = code == mipsolver::VnlRetSimIterLimit || code == mipsolver::VnlRetMaxNodes;
        interrupted = code == mipsolver::VnlRetUserTerm;
    } catch (...) {
        solved = false;
    }
    interrupt_.listen(nullptr);
    ++nbSolves;
    solveSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int32_t status = solved ? solver->GetSolutionStatus() : 0;
    const bool withPoint = status == mipsolver::VnlSolStatOpt || status == mipsolver::VnlSolStatPrimFeas ||
                           status == mipsolver::VnlSolStatIntFeas;
    const bool applied = withPoint && lpBuilder->applySolutionFromMap(*this, solver->GetHandle(), columns);
    lastCost = solveCost();
    if (!withPoint) ++nbWithoutPoint;
    else if (!applied) ++nbUnchanged;
    // Only a sub-model that is the whole model again rests the move: it does
    // not depend on the current point, while a part of the model held at an
    // infeasible point is another sub-model at the next attempt. An
    // interrupted solve says nothing about the model either.
    if (withPoint) {
        fruitless_ = 0;
    } else if (heuristic != nullptr && !interrupted && lpBuilder->selectsEveryDecision()) {
        ++fruitless_;
        if (fruitless_ >= kFailuresBeforeRest)
            restUntil_ = now + (kFirstRest << std::min(fruitless_ - kFailuresBeforeRest, kMaxDoublings));
    }
    return applied;
}

}  // namespace tarvek
