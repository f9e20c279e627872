// The move portfolio of a thread: the families that exist for the model's
// decision kinds and structures, behind their advanced parameters, appended
// to the heuristic's pool in a fixed order (which is the order of the pool's
// statistics table).
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "moves/MoveBinPacking.h"
#include "moves/MoveKBalance.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveKnapsack.h"
#include "moves/MoveSimpleKFlip.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"
#include "structures/AutonomousStructure.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

uint32_t classSize(const NodeClass& c, const DagFixedFields& g) { return static_cast<uint32_t>(c.size(g.lastPriority)); }

uint32_t listSize(const NodeClassList& list) { return static_cast<uint32_t>(list.count(-1)); }

// Entry k of a weight list when the size k exists for it.
bool weightAt(const std::vector<int32_t>& weights, uint32_t k, uint32_t& weight) {
    if (k >= weights.size()) return false;
    weight = static_cast<uint32_t>(weights[k]);
    return true;
}

}  // namespace

void ThreadEnv::buildPortfolio() {
    const DagFixedFields& g = dag->graph();
    MovePool& pool = *heuristic->movePool;
    if (classSize(g.booleanDecisions, g) > 0) buildBooleanMoves();
    if (classSize(g.floatDecisions, g) > 0) buildFloatMoves();
    if (classSize(g.integerDecisions, g) > 0) buildIntegerMoves();
    if (classSize(g.listDecisions, g) > 0) buildListMoves();
    buildKnapsackMoves();
    if (pool.size() == 0) pool.add(std::make_unique<MoveSimpleKFlip>(1, 1, 10 * static_cast<uint32_t>(solver->param().getIntAdvancedParam("targetingLevel")), basicMoveStructure.get()));
    for (const auto& move : pool.moves()) move->heuristic = heuristic.get();
}

void ThreadEnv::buildBooleanMoves() {
    const BParam& param = solver->param();
    const auto rate = static_cast<uint32_t>(param.getIntAdvancedParam("targetingLevel") * 10);
    if (param.getBoolAdvancedParam("advancedMovesEnabled")) buildAdvancedBooleanMoves(rate);
    if (param.getBoolAdvancedParam("basicMovesEnabled")) buildBasicBooleanMoves(rate);
    heuristic->movePool->add(std::make_unique<MoveSimpleKFlip>(1, 1, rate, basicMoveStructure.get()));
}

// Sequences, bin packing, ejection chains and set partitions.
void ThreadEnv::buildAdvancedBooleanMoves(uint32_t rate) {
    const BParam& param = solver->param();
    MovePool& pool = *heuristic->movePool;
    // The move sequences, behind "moveSequenceEnabled".
    // The three sizes of the tree moves: chain length, start flips, violation slack.
    struct TreeMoveSize {
        uint32_t k;
        int32_t flips;
        int32_t slack;
    };
    constexpr TreeMoveSize kTreeMoves[] = {{2, 2, 1}, {3, 3, 1}, {4, 4, 2}};
    const bool binItems = !autonomousStructure->nodes.empty();
    if (param.getBoolAdvancedParam("moveBinPackingEnabled") && binItems) {
        for (const auto& [k, flips, slack] : kTreeMoves)
            pool.add(std::make_unique<MoveBinPacking>(rate, k, flips, slack, autonomousStructure.get()));
    }
    if (param.getBoolAdvancedParam("moveEjectionChainEnabled") && binItems) {
        for (const auto& [k, flips, slack] : kTreeMoves)
            pool.add(std::make_unique<MoveEjectionChain>(rate, k, flips, slack, autonomousStructure.get()));
    }
    // The set partition move, behind "moveSetPartitionEnabled".
}

void ThreadEnv::buildBasicBooleanMoves(uint32_t rate) {
    const BParam& param = solver->param();
    const BasicMoveFixedFields& fields = *basicMoveStructure->fixedFields;
    MovePool& pool = *heuristic->movePool;
    BasicMoveStructure* basic = basicMoveStructure.get();
    const std::vector<int32_t> balanceWeights = param.getIntListAdvancedParam("moveBalanceWeights");
    const std::vector<int32_t> swapWeights = param.getIntListAdvancedParam("moveSwapWeights");
    const std::vector<int32_t> flipWeights = param.getIntListAdvancedParam("moveFlipWeights");
    const std::vector<int32_t> slackWeights = param.getIntListAdvancedParam("moveToSlackWeights");
    const auto neighborhood = static_cast<uint32_t>(std::max(param.getIntAdvancedParam("neighborhoodSize"), 0));
    const uint32_t balanceNodes = listSize(fields.balanceNodes);
    const auto swapCandidates = static_cast<uint32_t>(fields.boolsInFewEqualitySums.size());
    const auto flipCandidates = static_cast<uint32_t>(fields.boolsOutsideEqualitySums.size());
    const auto slackEntries = static_cast<uint32_t>(fields.assignmentSlacks.size());
    for (uint32_t k = 0; k < neighborhood; ++k) {
        uint32_t w = 0;
        if (param.getBoolAdvancedParam("moveBalanceEnabled") && weightAt(balanceWeights, k, w) && k >= 1 &&
            balanceNodes >= k) {
            pool.add(std::make_unique<MoveKBalance>(k, w, basic));
        }
        if (param.getBoolAdvancedParam("moveSwapEnabled") && weightAt(swapWeights, k, w) && k >= 1 &&
            swapCandidates >= 2 * k) {
            pool.add(std::make_unique<MoveKSwap>(k, w, rate, basic));
        }
        if (param.getBoolAdvancedParam("moveFlipEnabled") && weightAt(flipWeights, k, w) && k >= 1 &&
            flipCandidates >= k) {
            pool.add(std::make_unique<MoveKFlip>(k, w, rate, basic));
        }
        if (param.getBoolAdvancedParam("moveToSlackEnabled") && weightAt(slackWeights, k, w) && k >= 1 &&
            slackEntries >= 1) {
            pool.add(std::make_unique<MoveToSlack>(k, w, basic));
        }
    }
}

void ThreadEnv::buildFloatMoves() {
    const BParam& param = solver->param();
    const DagFixedFields& g = dag->graph();
    const BasicMoveFixedFields& fields = *basicMoveStructure->fixedFields;
    MovePool& pool = *heuristic->movePool;
    BasicMoveStructure* basic = basicMoveStructure.get();
    const auto rate = static_cast<uint32_t>(param.getIntAdvancedParam("targetingLevel") * 10);
    const std::vector<int32_t> flipWeights = param.getIntListAdvancedParam("moveFlipWeights");
    const auto neighborhood = static_cast<uint32_t>(std::max(param.getIntAdvancedParam("neighborhoodSize"), 0));
    if (!param.getBoolAdvancedParam("moveFloatDiversification")) return;
    const uint32_t floats = classSize(g.floatDecisions, g);
    const auto all = static_cast<uint32_t>(g.decisionClasses.count(-1));
    for (uint32_t k = 0; k < neighborhood; ++k) {
        uint32_t w = 0;
        if (!weightAt(flipWeights, k, w) || k < 1) continue;
        if (floats >= k) pool.add(std::make_unique<MoveFloatNormalKFlip>(k, w, rate, basic));
        if (all >= k) pool.add(std::make_unique<MoveFloatSimpleKFlip>(k, w, rate, basic));
    }
    if (listSize(fields.floatSums) >= 1) pool.add(std::make_unique<MoveFloatBalance>(rate, basic));
}

// Sizes 1, 2 and 4 over each value type that has knapsack nodes.
void ThreadEnv::buildKnapsackMoves() {
    const BParam& param = solver->param();
    MovePool& pool = *heuristic->movePool;
    if (param.getBoolAdvancedParam("moveKnapsackEnabled") && !intKnapsacks->nodes.empty()) {
        for (uint32_t k : {1u, 2u, 4u}) pool.add(std::make_unique<MoveKnapsack<long long>>(k, intKnapsacks.get()));
    }
    if (param.getBoolAdvancedParam("moveKnapsackEnabled") && !doubleKnapsacks->nodes.empty()) {
        for (uint32_t k : {1u, 2u, 4u}) pool.add(std::make_unique<MoveKnapsack<double>>(k, doubleKnapsacks.get()));
    }
}

void ThreadEnv::buildIntegerMoves() {
    const BParam& param = solver->param();
    const DagFixedFields& g = dag->graph();
    MovePool& pool = *heuristic->movePool;
    BasicMoveStructure* basic = basicMoveStructure.get();
    const auto rate = static_cast<uint32_t>(param.getIntAdvancedParam("targetingLevel") * 10);
    const std::vector<int32_t> flipWeights = param.getIntListAdvancedParam("moveFlipWeights");
    const auto neighborhood = static_cast<uint32_t>(std::max(param.getIntAdvancedParam("neighborhoodSize"), 0));
    const uint32_t integers = classSize(g.integerDecisions, g);
    for (uint32_t k = 0; k < neighborhood; ++k) {
        uint32_t w = 0;
        if (weightAt(flipWeights, k, w) && k >= 1 && integers >= k) {
            pool.add(std::make_unique<MoveIntSimpleKFlip>(k, w, rate, basic));
            pool.add(std::make_unique<MoveIntSmallFlip>(k, w, rate, basic));
        }
    }
}

}  // namespace tarvek
