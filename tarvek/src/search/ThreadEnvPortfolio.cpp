// The move portfolio of a thread: the families that exist for the model's
// decision kinds and structures, behind their advanced parameters, appended
// to the heuristic's pool in a fixed order (which is the order of the pool's
// statistics table).
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "moves/MoveKBalance.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveKnapsack.h"
#include "moves/MoveSimpleKFlip.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/ThreadEnv.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

uint32_t classSize(const NodeClass& c, const DagFixedFields& g) { return static_cast<uint32_t>(c.size(g.lastPriority)); }

uint32_t listSize(const NodeClassList& list) { return static_cast<uint32_t>(list.count(-1)); }

// The number of sizes k worth trying: below "neighborhoodSize" and below the
// length of the longest weight list (a size without a weight builds no move),
// so that preparing a thread never costs more than the lists it reads, however
// large the parameter.
uint32_t sizeCount(const BParam& param, std::initializer_list<const std::vector<int32_t>*> weightLists) {
    size_t longest = 0;
    for (const std::vector<int32_t>* weights : weightLists) longest = std::max(longest, weights->size());
    const auto neighborhood = static_cast<size_t>(std::max(param.getIntAdvancedParam("neighborhoodSize"), 0));
    return static_cast<uint32_t>(std::min(neighborhood, longest));
}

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
    if (pool.size() == 0) pool.add(std::make_unique<MoveSimpleKFlip>(1, 1, targetingRate(), basicMoveStructure.get()));
    for (const auto& move : pool.moves()) move->heuristic = heuristic.get();
}

void ThreadEnv::buildBooleanMoves() {
    const BParam& param = solver->param();
    const uint32_t rate = targetingRate();
    if (param.getBoolAdvancedParam("basicMovesEnabled")) buildBasicBooleanMoves(rate);
    heuristic->movePool->add(std::make_unique<MoveSimpleKFlip>(1, 1, rate, basicMoveStructure.get()));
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
    const uint32_t sizes = sizeCount(param, {&balanceWeights, &swapWeights, &flipWeights, &slackWeights});
    const bool balanceEnabled = param.getBoolAdvancedParam("moveBalanceEnabled");
    const bool swapEnabled = param.getBoolAdvancedParam("moveSwapEnabled");
    const bool flipEnabled = param.getBoolAdvancedParam("moveFlipEnabled");
    const bool slackEnabled = param.getBoolAdvancedParam("moveToSlackEnabled");
    const uint32_t balanceNodes = listSize(fields.balanceNodes);
    const auto swapCandidates = static_cast<uint64_t>(fields.boolsInFewEqualitySums.size());
    const auto flipCandidates = static_cast<uint32_t>(fields.boolsOutsideEqualitySums.size());
    const auto slackEntries = static_cast<uint32_t>(fields.assignmentSlacks.size());
    for (uint32_t k = 0; k < sizes; ++k) {
        uint32_t w = 0;
        if (balanceEnabled && weightAt(balanceWeights, k, w) && k >= 1 && balanceNodes >= k) {
            pool.add(std::make_unique<MoveKBalance>(k, w, basic));
        }
        if (swapEnabled && weightAt(swapWeights, k, w) && k >= 1 && swapCandidates >= 2 * uint64_t{k}) {
            pool.add(std::make_unique<MoveKSwap>(k, w, rate, basic));
        }
        if (flipEnabled && weightAt(flipWeights, k, w) && k >= 1 && flipCandidates >= k) {
            pool.add(std::make_unique<MoveKFlip>(k, w, rate, basic));
        }
        if (slackEnabled && weightAt(slackWeights, k, w) && k >= 1 && slackEntries >= 1) {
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
    const uint32_t rate = targetingRate();
    const std::vector<int32_t> flipWeights = param.getIntListAdvancedParam("moveFlipWeights");
    const uint32_t sizes = sizeCount(param, {&flipWeights});
    if (!param.getBoolAdvancedParam("moveFloatDiversification")) return;
    const uint32_t floats = classSize(g.floatDecisions, g);
    const auto all = static_cast<uint32_t>(g.decisionClasses.count(-1));
    for (uint32_t k = 0; k < sizes; ++k) {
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
    const uint32_t rate = targetingRate();
    const std::vector<int32_t> flipWeights = param.getIntListAdvancedParam("moveFlipWeights");
    const uint32_t sizes = sizeCount(param, {&flipWeights});
    const uint32_t integers = classSize(g.integerDecisions, g);
    for (uint32_t k = 0; k < sizes; ++k) {
        uint32_t w = 0;
        if (weightAt(flipWeights, k, w) && k >= 1 && integers >= k) {
            pool.add(std::make_unique<MoveIntSimpleKFlip>(k, w, rate, basic));
            pool.add(std::make_unique<MoveIntSmallFlip>(k, w, rate, basic));
        }
    }
}

}  // namespace tarvek
