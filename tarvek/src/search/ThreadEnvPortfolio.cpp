// The move portfolio of a thread: the families that exist for the model's
// decision kinds and structures, behind their advanced parameters, appended
// to the heuristic's pool in a fixed order (which is the order of the pool's
// statistics table). Each row below adds one move when its test holds; the
// families still to come keep their place in the order as comments.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "moves/ContinuousContext.h"
#include "moves/FloatGradient.h"
#include "moves/LBFGS.h"
#include "moves/MoveAssignmentBlocks.h"
#include "moves/MoveBinPacking.h"
#include "moves/MoveBoolSimplex.h"
#include "moves/MoveChain.h"
#include "moves/MoveFloatClique.h"
#include "moves/MoveFloatExchange.h"
#include "moves/MoveFloatKPath.h"
#include "moves/MoveFloatKnapsack.h"
#include "moves/MoveFloatPropagation.h"
#include "moves/MoveFloatSimplex.h"
#include "moves/MoveKBalance.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveKnapsack.h"
#include "moves/MoveSequence.h"
#include "moves/MoveSetPartition.h"
#include "moves/MoveSimpleKFlip.h"
#include "moves/MoveStock.h"
#include "moves/MoveSubMip.h"
#include "moves/PathBuilder.h"
#include "moves/SOLS.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/LpBuilder.h"
#include "search/ThreadEnv.h"
#include "structures/AutonomousStructure.h"
#include "structures/BasicMoveFixedFields.h"

namespace tarvek {

namespace {

// The count is narrowed to 32 bits so that it compares with the unsigned size k without mixing
// signs.
uint32_t classSize(const NodeClass& c, const DagFixedFields& g) { return static_cast<uint32_t>(c.size(g.lastPriority)); }

// Lists of classes are counted with -1, where classSize passes the last priority of the graph, so
// the two helpers can't stand in for each other.
uint32_t listSize(const NodeClassList& list) { return static_cast<uint32_t>(list.count(-1)); }

// A weight as the pool takes it: a negative one draws the move never, as 0
// does (as an unsigned count it would repeat the move four billion times).
uint32_t nonNegative(int32_t value) { return static_cast<uint32_t>(std::max(value, 0)); }

// Entry k of a weight list when the size k exists for it.
bool weightAt(const std::vector<int32_t>& weights, uint32_t k, uint32_t& weight) {
    // On a missing entry the output is left untouched. Callers set w to 0 first and read it only
    // after this test has passed.
    if (k >= weights.size()) return false;
    // A zero or negative entry still counts as existing, so the move is built and keeps its row in
    // the table with weight 0. For the list 0, 5, -3, size 1 gives 5, size 2 gives 0 and size 3
    // gives no move.
    weight = nonNegative(weights[k]);
    return true;
}

// The number of sizes k worth trying: below "neighborhoodSize" and below the
// length of the longest weight list (a size without a weight builds no move),
// so that preparing a thread never costs more than the lists it reads, however
// large the parameter.
uint32_t sizeCount(const BParam& param, std::initializer_list<const std::vector<int32_t>*> weightLists) {
    // The longest list sets the limit, so shorter ones run out earlier and weightAt has to check
    // each of them. With a neighborhoodSize of 10 and lists of 4 and 6 entries the result is 6: k
    // runs from 0 to 5, and the first list has nothing for 4 and 5.
    size_t longest = 0;
    for (const std::vector<int32_t>* weights : weightLists) longest = std::max(longest, weights->size());
    // The clamp comes before the conversion: a negative parameter turned into size_t would become
    // huge and lift the limit, while here it gives no sizes at all.
    const auto neighborhood = static_cast<size_t>(std::max(param.getIntAdvancedParam("neighborhoodSize"), 0));
    return static_cast<uint32_t>(std::min(neighborhood, longest));
}

// Appends a move to the pool.
template <typename M, typename... Args>
void add(MovePool& pool, Args&&... args) {
    // The pool becomes the owner of the move. What the move receives beside its numbers are plain
    // pointers to structures that the thread keeps.
    pool.add(std::make_unique<M>(std::forward<Args>(args)...));
}

}  // namespace

// The calls below fix the order of the pool. A model with several kinds of decisions gets several
// families one after another, since no test excludes another until the sub-MIP move.
void ThreadEnv::buildPortfolio() {
    const DagFixedFields& g = dag->graph();
    MovePool& pool = *heuristic->movePool;
    if (classSize(g.booleanDecisions, g) > 0) buildBooleanMoves();
    if (classSize(g.floatDecisions, g) > 0) buildFloatMoves();
    if (classSize(g.integerDecisions, g) > 0) buildIntegerMoves();
    if (classSize(g.listDecisions, g) > 0) buildListMoves();
    // Both stock structures must exist even for a model without stocks, as they are dereferenced
    // here. An empty one makes the call return at once.
    buildStockMoves(*intStocks);
    buildStockMoves(*doubleStocks);
    buildKnapsackMoves();
    // The sub-MIP move, on small linear models. On a continuous one whose
    // whole LP the full-simplex move solves (and then rests on until the
    // objective changes), the root node of a sub-MIP is a part of that same
    // LP: it would find nothing better, yet its attempts, credited per
    // attempt like a flip's, would take nearly all of the search's time.
    const BasicMoveFixedFields& fields = *basicMoveStructure->fixedFields;
    // This repeats the tests under which buildFloatMoves adds the full-simplex move, so the two
    // must change together. The LP builder is left out here because the condition below asks for
    // it anyway.
    const bool lpSolvedWhole = classSize(g.floatDecisions, g) > 0 && fields.fullSimplexApplicable() &&
                               solver->param().getBoolAdvancedParam("moveFloatFullSimplexEnabled");
    if (solver->param().getBoolAdvancedParam("moveSubMipEnabled") && fields.subMipApplicable() && !lpSolvedWhole &&
        lpBuilder)
        add<MoveSubMipRootNode>(pool, basicMoveStructure.get(), lpBuilder.get());
    // The last resort, when no family above found anything to add. A model with boolean decisions
    // doesn't reach it, since buildBooleanMoves ends with an unconditional flip.
    if (pool.size() == 0) add<MoveSimpleKFlip>(pool, 1, 1, targetingRate(), basicMoveStructure.get());
    // This must stay the last step: a move added after the loop would not get its heuristic from
    // it. The pointer does not own, as the pool itself is reached through the heuristic.
    for (const auto& move : pool.moves()) move->heuristic = heuristic.get();
}

// --- Boolean family: TSP, advanced, basic and rounding moves, then the fallback flip ---

void ThreadEnv::buildBooleanMoves() {
    // The switches act on whole groups, and the order of the calls is the order of the groups in
    // the pool.
    const BParam& param = solver->param();
    const uint32_t rate = targetingRate();
    if (param.getBoolAdvancedParam("tspMovesEnabled")) buildTspMoves(rate);
    if (param.getBoolAdvancedParam("advancedMovesEnabled")) buildAdvancedBooleanMoves(rate);
    if (param.getBoolAdvancedParam("basicMovesEnabled")) buildBasicBooleanMoves(rate);
    if (param.getBoolAdvancedParam("roundingMovesEnabled")) buildRoundingMoves();
    // No switch guards this flip, so a model with boolean decisions has a move to draw even with
    // all four groups turned off.
    add<MoveSimpleKFlip>(*heuristic->movePool, 1, 1, rate, basicMoveStructure.get());
}

// The rounding moves: booleans freed along cycles and paths through boolean
// sums (cycle before path at each size), or ten at random, re-optimised as a
// small MIP.
void ThreadEnv::buildRoundingMoves() {
    const BParam& param = solver->param();
    MovePool& pool = *heuristic->movePool;
    const uint32_t rate = targetingRate();
    // These two weight lists also feed the basic boolean, float and integer moves, so an edit made
    // for the rounding moves reaches those families as well.
    const std::vector<int32_t> cycleWeights = param.getIntListAdvancedParam("moveCycleWeights");
    const std::vector<int32_t> pathWeights = param.getIntListAdvancedParam("movePathWeights");
    const uint32_t sizes = sizeCount(param, {&cycleWeights, &pathWeights});
    const uint32_t sums = listSize(basicMoveStructure->fixedFields->boolSums);
    // Without an LP builder none of the moves below can be made, because each one takes it as an
    // argument.
    if (!lpBuilder) return;
    // Entry 0 and entry 1 of the lists are not used here, as both rows ask for k of at least 2.
    // With three sums and long enough lists the pool gets cycle 2, path 2, cycle 3, path 3.
    for (uint32_t k = 0; k < sizes; ++k) {
        uint32_t w = 0;
        if (weightAt(cycleWeights, k, w) && k >= 2 && sums >= k)
            add<MoveBoolCycleSimplex>(pool, k, w, rate, lpBuilder.get(), simplexChains.get());
        if (weightAt(pathWeights, k, w) && k >= 2 && sums >= k)
            add<MoveBoolPathSimplex>(pool, k, w, rate, lpBuilder.get(), simplexChains.get());
    }
    // One sum is enough for this move, which has no size in k and therefore stands outside the
    // loop, with neither weight nor rate.
    if (sums >= 1) add<MoveBoolPropagationSimplex>(pool, lpBuilder.get(), 10u);
}

// Rolls, scrambles and mirrors over runs of exactly-one sums.
void ThreadEnv::buildTspMoves(uint32_t rate) {
    const BParam& param = solver->param();
    const DagFixedFields& g = dag->graph();
    MovePool& pool = *heuristic->movePool;
    BasicMoveStructure* basic = basicMoveStructure.get();
    auto on = [&](const char* name) { return param.getBoolAdvancedParam(name); };
    // The lists are held in local variables because sizeCount takes their addresses, and the loop
    // reads them again at each size.
    const std::vector<int32_t> rollWeights = param.getIntListAdvancedParam("moveRollWeights");
    const std::vector<int32_t> scrambleWeights = param.getIntListAdvancedParam("moveScrambleWeights");
    const std::vector<int32_t> mirrorWeights = param.getIntListAdvancedParam("moveMirrorWeights");
    const uint32_t sizes = sizeCount(param, {&rollWeights, &scrambleWeights, &mirrorWeights});
    // This count limits the run length: a run of k sums needs at least k of them in the model.
    const uint32_t q = classSize(basic->fixedFields->assignmentSums, g);
    for (uint32_t k = 0; k < sizes; ++k) {
        // The variable is shared by the rows below. Each row calls weightAt before it reads w, so
        // a value left by an earlier row does not leak into a later one.
        uint32_t w = 0;
        // The length is passed twice, as the lower and upper end of a range that is a single value
        // here. The large rolls in buildBasicBooleanMoves use the same class with two different
        // ends.
        if (on("moveRollEnabled") && weightAt(rollWeights, k, w) && k >= 2 && q >= k) add<MoveKRoll>(pool, k, k, 1, w, rate, basic);
        // The number after the lengths is 1, 2 or 3 in the three roll rows, and k must be at least
        // twice that number: 2, 4 and 6. At k = 5 the first two rows build a move and the third
        // does not.
        if (on("moveRollEnabled") && weightAt(rollWeights, k, w) && k >= 4 && q >= k) add<MoveKRoll>(pool, k, k, 2, w, rate, basic);
        if (on("moveRollEnabled") && weightAt(rollWeights, k, w) && k >= 6 && q >= k) add<MoveKRoll>(pool, k, k, 3, w, rate, basic);
        if (on("moveScrambleEnabled") && weightAt(scrambleWeights, k, w) && k >= 4 && q >= k) add<MoveKScramble>(pool, k, w, rate, basic);
        if (on("moveMirrorEnabled") && weightAt(mirrorWeights, k, w) && k >= 2 && q >= k) add<MoveKMirror>(pool, k, k, w, rate, basic);
    }
}

// Sequences, bin packing, ejection chains and set partitions.
void ThreadEnv::buildAdvancedBooleanMoves(uint32_t rate) {
    const BParam& param = solver->param();
    const DagFixedFields& g = dag->graph();
    MovePool& pool = *heuristic->movePool;
    BasicMoveStructure* basic = basicMoveStructure.get();
    if (param.getBoolAdvancedParam("moveSequenceEnabled")) {
        // The sequence builders return a finished move, so it goes to the pool directly and not
        // through the add helper.
        for (const auto& [k, tolerance] : {std::pair{2u, 0u}, std::pair{2u, 0u}, std::pair{4u, 2u}})
            pool.add(buildBoolSequence(k, tolerance, rate, basic));
    }
    // The tree moves in three sizes: chain length, start flips, violation slack.
    struct TreeMoveSize {
        uint32_t k;
        int32_t flips;
        int32_t slack;
    };
    // Read across, the last row is a chain of 4 with 4 start flips and a slack of 2. The loops
    // below unpack the fields by position, so their order in the struct matters.
    constexpr TreeMoveSize kTreeMoves[] = {{2, 2, 1}, {3, 3, 1}, {4, 4, 2}};
    AutonomousStructure* trees = autonomousStructure.get();
    // The structure is dereferenced before the switches are read, so it must exist even when both
    // tree moves are turned off.
    const bool binItems = !trees->nodes.empty();
    if (param.getBoolAdvancedParam("moveBinPackingEnabled") && binItems) {
        // All three sizes of one move are added before the next move starts, so in the table
        // packing and ejection chains form two blocks and do not alternate.
        for (const auto& [k, flips, slack] : kTreeMoves) add<MoveBinPacking>(pool, rate, k, flips, slack, trees);
    }
    if (param.getBoolAdvancedParam("moveEjectionChainEnabled") && binItems) {
        for (const auto& [k, flips, slack] : kTreeMoves) add<MoveEjectionChain>(pool, rate, k, flips, slack, trees);
    }
    // This move has no size or weight list. A single assignment sum in the model is enough for it.
    if (param.getBoolAdvancedParam("moveSetPartitionEnabled") && classSize(basic->fixedFields->assignmentSums, g) >= 1)
        add<MoveSetPartition>(pool, basic);
}

void ThreadEnv::buildBasicBooleanMoves(uint32_t rate) {
    const BParam& param = solver->param();
    const DagFixedFields& g = dag->graph();
    const BasicMoveFixedFields& fields = *basicMoveStructure->fixedFields;
    MovePool& pool = *heuristic->movePool;
    BasicMoveStructure* basic = basicMoveStructure.get();
    auto on = [&](const char* name) { return param.getBoolAdvancedParam(name); };
    const std::vector<int32_t> balanceWeights = param.getIntListAdvancedParam("moveBalanceWeights");
    const std::vector<int32_t> swapWeights = param.getIntListAdvancedParam("moveSwapWeights");
    const std::vector<int32_t> flipWeights = param.getIntListAdvancedParam("moveFlipWeights");
    const std::vector<int32_t> pathWeights = param.getIntListAdvancedParam("movePathWeights");
    const std::vector<int32_t> feasPathWeights = param.getIntListAdvancedParam("moveFeasPathWeights");
    const std::vector<int32_t> cycleWeights = param.getIntListAdvancedParam("moveCycleWeights");
    const std::vector<int32_t> fork2CycleWeights = param.getIntListAdvancedParam("move2ForkCycleWeights");
    const std::vector<int32_t> fork3CycleWeights = param.getIntListAdvancedParam("move3ForkCycleWeights");
    const std::vector<int32_t> fork2PathWeights = param.getIntListAdvancedParam("move2ForkPathWeights");
    const std::vector<int32_t> fork3PathWeights = param.getIntListAdvancedParam("move3ForkPathWeights");
    const std::vector<int32_t> slackWeights = param.getIntListAdvancedParam("moveToSlackWeights");
    // Every list read in the loop has to be named here. One left out would have its sizes cut off
    // wherever it is longer than all the others.
    const uint32_t sizes = sizeCount(param, {&balanceWeights, &swapWeights, &flipWeights, &pathWeights, &feasPathWeights, &cycleWeights,
                                             &fork2CycleWeights, &fork3CycleWeights, &fork2PathWeights, &fork3PathWeights, &slackWeights});
    const uint32_t balanceNodes = listSize(fields.balanceNodes);
    // The count is kept in 64 bits because it is compared with twice k, a product that could wrap
    // in 32 bits for a very large size.
    const auto swapCandidates = static_cast<uint64_t>(fields.boolsInFewEqualitySums.size());
    const auto flipCandidates = static_cast<uint32_t>(fields.boolsOutsideEqualitySums.size());
    const auto slackEntries = static_cast<uint32_t>(fields.assignmentSlacks.size());
    const uint32_t sums = listSize(fields.boolSums);
    const uint32_t inequalities = listSize(fields.nonEqualitySums);
    // For each size, the rows run in the order written, so the table goes through all the kinds at
    // size 1, then all at size 2, and so on. Entry 0 of the lists is unused, because no row
    // accepts k = 0.
    for (uint32_t k = 0; k < sizes; ++k) {
        uint32_t w = 0;
        if (on("moveBalanceEnabled") && weightAt(balanceWeights, k, w) && k >= 1 && balanceNodes >= k) add<MoveKBalance>(pool, k, w, basic);
        // A swap of size k needs two booleans for each exchange, so size 3 asks for at least 6
        // candidates.
        if (on("moveSwapEnabled") && weightAt(swapWeights, k, w) && k >= 1 && swapCandidates >= 2 * uint64_t{k}) add<MoveKSwap>(pool, k, w, rate, basic);
        if (on("moveFlipEnabled") && weightAt(flipWeights, k, w) && k >= 1 && flipCandidates >= k) add<MoveKFlip>(pool, k, w, rate, basic);
        // Paths and fork paths ask for at least one sum that is not an equality, on top of the k
        // sums. Cycles do without it, so a model made of equality sums alone still gets the cycle
        // rows.
        if (on("movePathEnabled") && weightAt(pathWeights, k, w) && k >= 2 && sums >= k && inequalities >= 1) add<MoveKPath>(pool, k, w, rate, basic);
        if (on("moveFeasPathEnabled") && weightAt(feasPathWeights, k, w) && k >= 1 && sums >= k) add<MoveKFeasPath>(pool, k, w, basic);
        if (on("moveCycleEnabled") && weightAt(cycleWeights, k, w) && k >= 2 && sums >= k) add<MoveKCycle>(pool, k, w, rate, basic);
        // The 2 and 3 passed after k match the fork count in the name of the weight list. Both
        // variants sit behind one switch but have separate weights, so one can be silenced with a
        // weight of 0.
        if (on("moveForkCycleEnabled") && weightAt(fork2CycleWeights, k, w) && k >= 3 && sums >= k) add<MoveKLForkCycle>(pool, k, 2, w, rate, basic);
        if (on("moveForkCycleEnabled") && weightAt(fork3CycleWeights, k, w) && k >= 3 && sums >= k) add<MoveKLForkCycle>(pool, k, 3, w, rate, basic);
        if (on("moveForkPathEnabled") && weightAt(fork2PathWeights, k, w) && k >= 3 && sums >= k && inequalities >= 1) add<MoveKLForkPath>(pool, k, 2, w, rate, basic);
        if (on("moveForkPathEnabled") && weightAt(fork3PathWeights, k, w) && k >= 3 && sums >= k && inequalities >= 1) add<MoveKLForkPath>(pool, k, 3, w, rate, basic);
        // Here the size is not checked against the number of entries: one slack entry allows every
        // size that has a weight.
        if (on("moveToSlackEnabled") && weightAt(slackWeights, k, w) && k >= 1 && slackEntries >= 1) add<MoveToSlack>(pool, k, w, basic);
    }
    const uint32_t bounded = classSize(fields.orSums, g);
    // Clearing works from one such sum, while a transfer asks for two. Both have a single weight,
    // so they are added once and not for each size.
    if (on("moveClearEnabled") && bounded >= 1) add<MoveClear>(pool, nonNegative(param.getIntAdvancedParam("moveClearWeight")), rate, basic);
    if (on("moveTransferEnabled") && bounded >= 2) add<MoveTransfer>(pool, nonNegative(param.getIntAdvancedParam("moveTransferWeight")), rate, basic);
    // The large rolls and mirror over long runs of exactly-one sums.
    const int32_t mirrorMax = param.getIntAdvancedParam("largeMirrorSizeMax");
    const int32_t rollMax = param.getIntAdvancedParam("largeRollSizeMax");
    const uint32_t mirrorMin = nonNegative(param.getIntAdvancedParam("largeMirrorSizeMin"));
    const uint32_t rollMin = nonNegative(param.getIntAdvancedParam("largeRollSizeMin"));
    const uint32_t mirrorWeight = nonNegative(param.getIntAdvancedParam("moveLargeMirrorWeight"));
    const uint32_t rollWeight = nonNegative(param.getIntAdvancedParam("moveLargeRollWeight"));
    // The count is made signed so that std::min can compare it with the parameters, which are
    // signed and may be negative.
    const auto q = static_cast<int32_t>(classSize(fields.assignmentSums, g));
    // The longest roll is the smaller of what the model offers and what the parameter allows. With
    // 7 sums and a maximum of 100, r is 7; a negative maximum gives a negative r, which the r >= 2
    // tests below reject.
    const int32_t r = std::min(q, rollMax);
    const int32_t s = std::min(q, mirrorMax);
    // The clamp only makes the conversion to unsigned harmless for a negative r, since no roll is
    // built in that case.
    const auto rolls = static_cast<uint32_t>(std::max(r, 0));
    // Unlike the sized mirrors of buildTspMoves, this one move covers a whole range of lengths,
    // from the parameter's minimum up to s.
    if (on("moveMirrorEnabled") && s >= 2 && q >= s) add<MoveKMirror>(pool, mirrorMin, static_cast<uint32_t>(s), mirrorWeight, rate, basic);
    if (on("moveRollEnabled") && r >= 2 && q >= r) add<MoveKRoll>(pool, rollMin, rolls, 1, rollWeight, rate, basic);
    // As with the sized rolls, the longest run must be at least twice the number passed after the
    // range: 4 for 2, and 6 for 3.
    if (on("moveRollEnabled") && r >= 2 && q >= r && r >= 4) add<MoveKRoll>(pool, rollMin, rolls, 2, rollWeight, rate, basic);
    if (on("moveRollEnabled") && r >= 2 && q >= r && r >= 6) add<MoveKRoll>(pool, rollMin, rolls, 3, rollWeight, rate, basic);
    // This roll uses half the maximum as its number, so it needs a model that nearly fills that
    // maximum. With rollMax 10 and 9 sums, 4 is below 5 and nothing is added; with rollMax 11 and
    // 10 sums, both halves are 5 and the move is built.
    if (on("moveRollEnabled") && r >= 2 && q >= r && r / 2 >= rollMax / 2) add<MoveKRoll>(pool, rollMin, rolls, nonNegative(rollMax / 2), rollWeight, rate, basic);
}

// --- Float family ---

void ThreadEnv::buildFloatMoves() {
    const BParam& param = solver->param();
    const DagFixedFields& g = dag->graph();
    const BasicMoveFixedFields& fields = *basicMoveStructure->fixedFields;
    MovePool& pool = *heuristic->movePool;
    BasicMoveStructure* basic = basicMoveStructure.get();
    const uint32_t rate = targetingRate();
    const std::vector<int32_t> pathWeights = param.getIntListAdvancedParam("movePathWeights");
    const std::vector<int32_t> cycleWeights = param.getIntListAdvancedParam("moveCycleWeights");
    const std::vector<int32_t> flipWeights = param.getIntListAdvancedParam("moveFlipWeights");
    // One limit serves both loops below, the simplex one and the plain one, as they read the same
    // three lists.
    const uint32_t sizes = sizeCount(param, {&pathWeights, &cycleWeights, &flipWeights});
    const uint32_t floats = classSize(g.floatDecisions, g);
    const auto all = static_cast<uint32_t>(g.decisionClasses.count(-1));
    const uint32_t constrainedSums = classSize(fields.constrainedFloatSums, g);
    const uint32_t sums = listSize(fields.floatSums);
    const uint32_t comparisons = classSize(fields.doubleComparisons, g);
    // The whole-model simplex move, on continuous linear models.
    const bool fullSimplex = param.getBoolAdvancedParam("moveFloatFullSimplexEnabled") && lpBuilder &&
                             fields.fullSimplexApplicable();
    // This switch covers everything from here to the continuous moves, the simplex moves included.
    // With it off, a float model can still get the continuous moves and one full-simplex move.
    if (param.getBoolAdvancedParam("moveFloatDiversification")) {
        // The simplex moves, on linear models.
        if (param.getBoolAdvancedParam("moveFloatSimplexEnabled") && lpBuilder && g.isLinearModel()) {
            if (constrainedSums >= 1) add<MoveFloatPropagationSimplex>(pool, lpBuilder.get());
            for (uint32_t k = 0; k < sizes; ++k) {
                uint32_t w = 0;
                // Float paths start at size 1 and cycles at size 2, whereas the boolean paths
                // begin at 2. Both are limited by the constrained sums and not by all the float
                // sums.
                if (weightAt(pathWeights, k, w) && k >= 1 && constrainedSums >= k)
                    add<MoveFloatPathSimplex>(pool, k, w, rate, lpBuilder.get(), floatChains.get());
                if (weightAt(cycleWeights, k, w) && k >= 2 && constrainedSums >= k)
                    add<MoveFloatCycleSimplex>(pool, k, w, rate, lpBuilder.get(), floatChains.get());
            }
        }
        for (uint32_t k = 0; k < sizes; ++k) {
            uint32_t w = 0;
            // Both flips read the same weight but have different limits. With 3 float decisions
            // and a value of 8 in all, size 5 builds only the second one.
            if (weightAt(flipWeights, k, w) && k >= 1 && floats >= k) add<MoveFloatNormalKFlip>(pool, k, w, rate, basic);
            if (weightAt(flipWeights, k, w) && k >= 1 && all >= k) add<MoveFloatSimpleKFlip>(pool, k, w, rate, basic);
            // The same sizes and weights as in the simplex loop, but these moves take no LP
            // builder, so they are also built for models that are not linear.
            if (weightAt(cycleWeights, k, w) && k >= 2 && constrainedSums >= k) add<MoveFloatKCycle>(pool, k, w, rate, floatChains.get());
            if (weightAt(pathWeights, k, w) && k >= 1 && constrainedSums >= k) add<MoveFloatKPath>(pool, k, w, rate, floatChains.get());
        }
        // The three moves on a single sum are tested one by one, and so each can be given its own
        // condition without disturbing the order.
        if (sums >= 1) add<MoveFloatIncreaseInSum>(pool, rate, basic);
        if (sums >= 1) add<MoveFloatExchange>(pool, rate, basic);
        if (sums >= 1) add<MoveFloatBalance>(pool, rate, basic);
        // Each of the mortgage, clique and propagation moves with loose bounds, then strict ones.
        if (sums >= 1) for (bool strict : {false, true}) add<MoveFloatMortage>(pool, rate, strict, floatSumHelper.get());
        if (sums >= 1) for (bool strict : {false, true}) add<MoveFloatClique>(pool, rate, strict, floatSumHelper.get());
        // No structure test guards this pair: both versions are added to each float model while
        // the diversification switch is on.
        for (bool strict : {false, true}) add<MoveFloatPropagation>(pool, rate, strict, floatPropagationHelper.get());
        if (comparisons >= 1) for (bool strict : {false, true}) add<MoveFloatPropagation2>(pool, rate, strict, floatPropagationHelper.get());
        // The parameter is a size and not a weight, but it goes through the same clamp, because a
        // negative value would turn into a huge unsigned one.
        if (constrainedSums >= 1) add<MoveFloatKnapsack>(pool, nonNegative(param.getIntAdvancedParam("moveKnapsackSize")), basic);
        if (sums >= 2) add<MoveFloatBinPacking>(pool, nonNegative(param.getIntAdvancedParam("moveBinPackingSize")), basic);
        // Both switches are needed. The second one also controls the boolean sequences, while the
        // first is read only for the float and integer ones.
        if (param.getBoolAdvancedParam("paramMovesEnabled") && param.getBoolAdvancedParam("moveSequenceEnabled")) {
            for (const auto& [k, tolerance] : {std::pair{2u, 0u}, std::pair{3u, 1u}, std::pair{4u, 2u}, std::pair{8u, 3u}})
                pool.add(buildFloatSequence(k, tolerance, rate, basic, floatChains.get(), doubleStocks.get()));
        }
        // The null test on the LP builder is already part of fullSimplex, so the pointer is valid
        // here.
        if (fullSimplex) add<MoveFloatFullSimplex>(pool, basic, lpBuilder.get());
    }
    // The pointer is tested before the call because buildContinuousMoves dereferences it in each
    // of its own tests.
    if (param.getBoolAdvancedParam("moveFloatIntensification") && continuousContext) buildContinuousMoves();
    // Once more outside the diversification block: with it, the pool holds two.
    if (fullSimplex) add<MoveFloatFullSimplex>(pool, basic, lpBuilder.get());
}

// The gradient, coordinate-search and quasi-Newton moves, each behind its
// switch and within the graph size it can afford.
void ThreadEnv::buildContinuousMoves() {
    const BParam& param = solver->param();
    MovePool& pool = *heuristic->movePool;
    ContinuousContext* context = continuousContext.get();
    auto enabled = [&](const char* name) { return param.getBoolAdvancedParam(name); };
    // The switch is read first, so applies does not run for a move that is turned off. The tests
    // are independent of each other: one context can bring in several of these moves, and none of
    // them takes a weight.
    if (enabled("moveFloatGradientEnabled") && FloatGradient::applies(*context)) {
        pool.add(std::make_unique<FloatGradient>(context));
    }
    if (enabled("moveFloatDirectGradientEnabled") && FloatDirectGradient::applies(*context)) {
        pool.add(std::make_unique<FloatDirectGradient>(context));
    }
    // The Sub variants have their own switch and their own applies test, so one can enter the pool
    // without its full counterpart.
    if (enabled("moveFloatDirectGradientSubEnabled") && FloatDirectGradientSub::applies(*context)) {
        pool.add(std::make_unique<FloatDirectGradientSub>(context));
    }
    if (enabled("moveFloatSOLSEnabled") && SOLS::applies(*context)) pool.add(std::make_unique<SOLS>(context));
    if (enabled("moveFloatSOLSSubEnabled") && SOLSSub::applies(*context)) pool.add(std::make_unique<SOLSSub>(context));
    if (enabled("moveFloatConjugateGradientEnabled") && FloatConjugateGradient::applies(*context)) {
        pool.add(std::make_unique<FloatConjugateGradient>(context));
    }
    if (enabled("moveFloatLBFGSEnabled") && LBFGS::applies(*context)) pool.add(std::make_unique<LBFGS>(context));
    if (enabled("moveFloatBFGSEnabled") && BFGS::applies(*context)) pool.add(std::make_unique<BFGS>(context));
}

// --- Integer family ---

void ThreadEnv::buildIntegerMoves() {
    const BParam& param = solver->param();
    const DagFixedFields& g = dag->graph();
    MovePool& pool = *heuristic->movePool;
    BasicMoveStructure* basic = basicMoveStructure.get();
    const uint32_t rate = targetingRate();
    const std::vector<int32_t> flipWeights = param.getIntListAdvancedParam("moveFlipWeights");
    const std::vector<int32_t> pathWeights = param.getIntListAdvancedParam("movePathWeights");
    const std::vector<int32_t> cycleWeights = param.getIntListAdvancedParam("moveCycleWeights");
    // All three lists share the limit. A size beyond the end of the flip list can still give paths
    // and cycles.
    const uint32_t sizes = sizeCount(param, {&flipWeights, &pathWeights, &cycleWeights});
    const uint32_t integers = classSize(g.integerDecisions, g);
    const uint32_t sums = classSize(basic->fixedFields->constrainedIntSums, g);
    for (uint32_t k = 0; k < sizes; ++k) {
        uint32_t w = 0;
        // The two flips have the same weight and the same limit, so they come in pairs: a size
        // builds both or neither.
        if (weightAt(flipWeights, k, w) && k >= 1 && integers >= k) add<MoveIntSimpleKFlip>(pool, k, w, rate, basic);
        if (weightAt(flipWeights, k, w) && k >= 1 && integers >= k) add<MoveIntSmallFlip>(pool, k, w, rate, basic);
        // The sums limit the paths and cycles, and the number of integer decisions plays no part.
        // With 2 constrained sums, paths of size 1 and 2 and a cycle of size 2 are possible.
        if (weightAt(pathWeights, k, w) && k >= 1 && sums >= k) add<MoveIntKPath>(pool, k, w, rate, intChains.get());
        if (weightAt(cycleWeights, k, w) && k >= 2 && sums >= k) add<MoveIntKCycle>(pool, k, w, rate, intChains.get());
    }
    if (param.getBoolAdvancedParam("paramMovesEnabled") && param.getBoolAdvancedParam("moveSequenceEnabled")) {
        // The pairs are those of the float sequences: a longer sequence gets a larger tolerance,
        // from 0 at length 2 to 3 at length 8.
        for (const auto& [k, tolerance] : {std::pair{2u, 0u}, std::pair{3u, 1u}, std::pair{4u, 2u}, std::pair{8u, 3u}})
            pool.add(buildIntSequence(k, tolerance, rate, basic, intChains.get()));
    }
}

// --- Stock family: 18 moves per value type that has stocks ---

template <typename T>
void ThreadEnv::buildStockMoves(StockMoveStructure<T>& stocks) {
    // An empty structure adds nothing, so a model with stocks of one value type pays nothing for
    // the other.
    if (stocks.empty()) return;
    MovePool& pool = *heuristic->movePool;
    const uint32_t rate = targetingRate();
    // Despite the Float in the class names, these moves are built for the value type T, so the
    // integer stocks use them too.
    add<MoveFloatStockMoveLeft<T>>(pool, rate, &stocks);
    add<MoveFloatStockMoveRight<T>>(pool, rate, &stocks);
    add<MoveFloatStockChange<T>>(pool, rate, &stocks);
    add<MoveFloatStockConsecutiveChange<T>>(pool, rate, &stocks);
    add<MoveFloatStockConsecutiveMoveRight<T>>(pool, rate, &stocks);
    add<MoveFloatStockConsecutiveMoveLeft<T>>(pool, rate, &stocks);
    // Each value of k gives a separate move with its own row in the table. None of the stock moves
    // takes a weight parameter, only the common rate.
    for (uint32_t k : {1u, 2u, 3u}) add<MoveFloatStockZeroSumSwap<T>>(pool, rate, k, &stocks);
    for (uint32_t k : {2u, 10u}) add<MoveFloatStockPath<T>>(pool, rate, k, &stocks);
    add<MoveFloatStockMirror<T>>(pool, rate, &stocks);
    add<MoveFloatStockLeftShift<T>>(pool, rate, &stocks);
    add<MoveFloatStockRightShift<T>>(pool, rate, &stocks);
    for (uint32_t k : {1u, 2u, 3u}) add<MoveFloatStockConsecutiveSwap<T>>(pool, rate, k, &stocks);
    add<MoveFloatStockConsecutiveTransfert<T>>(pool, rate, &stocks);
}

// --- Knapsack moves: sizes 1, 2 and 4 over each value type that has knapsack nodes ---

void ThreadEnv::buildKnapsackMoves() {
    const BParam& param = solver->param();
    MovePool& pool = *heuristic->movePool;
    // The switch is tested first, so the knapsack structure is dereferenced only when these moves
    // are wanted. Each value type has its own test, and a model with both kinds of nodes gets six
    // moves, the integer ones first.
    if (param.getBoolAdvancedParam("moveKnapsackEnabled") && !intKnapsacks->nodes.empty()) {
        for (uint32_t k : {1u, 2u, 4u}) add<MoveKnapsack<long long>>(pool, k, intKnapsacks.get());
    }
    if (param.getBoolAdvancedParam("moveKnapsackEnabled") && !doubleKnapsacks->nodes.empty()) {
        // The size is not compared with the number of nodes: a single knapsack node is enough for
        // all three sizes.
        for (uint32_t k : {1u, 2u, 4u}) add<MoveKnapsack<double>>(pool, k, doubleKnapsacks.get());
    }
}

}  // namespace tarvek
