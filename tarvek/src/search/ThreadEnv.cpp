/*
 * Builds, configures and tears down what one search thread needs. The constructor creates the seed
 * cell, the solution and the Dag first, then the heuristic and the targeter that use them, then
 * the move structures; only after these come the settings, the objective bounds and the portfolio.
 * The parts are wired together by raw pointers and share one seed, so destroy takes them down in
 * exactly the reverse order.
 */
#include "search/ThreadEnv.h"

#include <bit>
#include <cmath>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/Numeric.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValueWord.h"
#include "moves/ContinuousContext.h"
#include "moves/FloatSumRepair.h"
#include "moves/ListMoveStructure.h"
#include "moves/Move.h"
#include "moves/MoveKnapsack.h"
#include "moves/PathBuilder.h"
#include "moves/PropagationMoveEngine.h"
#include "moves/StockMoveStructure.h"
#include "moves/TargetingContext.h"
#include "nodes/ConstArrayShapes.h"
#include "nodes/Dag.h"
#include "search/BasicMoveStructure.h"
#include "search/HeuristicAutoAnnealing.h"
#include "search/IncrementalSolution.h"
#include "search/LpBuilder.h"
#include "search/RootSolution.h"
#include "structures/AutonomousStructure.h"

namespace tarvek {

ThreadEnv::ThreadEnv(BSolver& owner) : solver(&owner) {
    // A constructor that throws gets no destructor call, and member cleanup would not free the raw
    // solution pointer, so the catch runs destroy before passing the exception on.
    try {
        TransformedModel& kernel = *owner.model().transformedModel();
        const BParam& param = owner.param();
        seedCell = std::make_unique<SeedCell>();
        seed = &seedCell->value;
        solution = new IncrementalSolution(owner.rootSolution());
        dag = std::make_unique<Dag>(kernel.graph, solution);
        // On a large model each part takes a noticeable time: a stop is
        // looked for between them.
        if (owner.preparationCut()) throw PreparationCut{};
        dag->propagation().setRestricted(param.getBoolAdvancedParam("partialSolutionsEnabled"));
        heuristic = std::make_unique<HeuristicAutoAnnealing>(dag.get(), seed, solution);
        targeter = std::make_unique<TargetingContext>(dag.get(), heuristic.get(), seed,
                                                      &kernel.constArrayShapes->decisionTerms);
        // A pointer to the heuristic's own index rather than a copy, so the targeter reads the
        // current objective without being told of a change.
        targeter->objectiveIndex = &heuristic->objectiveIndex;
        autonomousStructure =
            std::make_unique<AutonomousStructure>(dag.get(), targeter.get(), &kernel.constraintTree, seed);
        basicMoveStructure = std::make_unique<BasicMoveStructure>(dag.get(), targeter.get(),
                                                                  &kernel.basicMoveFixedFields, seed);
        floatChains = std::make_unique<PathBuilder>(basicMoveStructure.get(), PathBuilder::Kind::Float);
        intChains = std::make_unique<PathBuilder>(basicMoveStructure.get(), PathBuilder::Kind::Int);
        simplexChains = std::make_unique<PathBuilder>(basicMoveStructure.get(), PathBuilder::Kind::Bool);
        // Without such sums floatSumHelper stays null, as lpBuilder and continuousContext do when
        // their conditions fail, so code that uses these pointers must allow for null.
        if (kernel.basicMoveFixedFields.floatSums.count(-1) > 0) {
            floatSumHelper = std::make_unique<FloatSumRepair>(basicMoveStructure.get());
        }
        // The LP of the simplex moves; its per-node tables wait for the first build.
        if (dag->graph().needsLpBuilder()) lpBuilder = std::make_unique<LpBuilder>(*basicMoveStructure);
        floatPropagationHelper = std::make_unique<PropagationMoveEngine>(basicMoveStructure.get());
        intStocks = std::make_unique<StockMoveStructure<long long>>(dag.get(), &kernel.intStocks, targeter.get(),
                                                                    seed);
        doubleStocks = std::make_unique<StockMoveStructure<double>>(dag.get(), &kernel.doubleStocks, targeter.get(),
                                                                    seed);
        intKnapsacks = std::make_unique<KnapsackMoveContext<long long>>(dag.get(), kernel.intKnapsacks,
                                                                        targeter.get(), seed);
        doubleKnapsacks = std::make_unique<KnapsackMoveContext<double>>(dag.get(), kernel.doubleKnapsacks,
                                                                        targeter.get(), seed);
        listMoveStructure = std::make_unique<ListMoveStructure>(dag.get(), &kernel.listStructureInfo, targeter.get(), seed);
        if (ContinuousContext::applies(kernel.graph)) {
            continuousContext = std::make_unique<ContinuousContext>(dag.get(), seed);
        }
        // The parts built so far hold the address of the seed cell. The parameter's seed
        // overwrites its content below, so a draw made during their construction does not shift
        // the sequence that starts here.
        if (owner.preparationCut()) throw PreparationCut{};
        *seed = static_cast<uint32_t>(param.seed());
        // Must follow the choice of continuousContext, which the settings test.
        applyHeuristicSettings();
        applyObjectiveBounds();
        buildPortfolio();
    } catch (...) {
        destroy();
        throw;
    }
}

ThreadEnv::~ThreadEnv() { destroy(); }

// Also works on a half-built environment, since resetting an empty unique_ptr and deleting a null
// pointer do nothing. Each part goes before those passed to its constructor.
void ThreadEnv::destroy() {
    continuousContext.reset();
    listMoveStructure.reset();
    doubleKnapsacks.reset();
    intKnapsacks.reset();
    doubleStocks.reset();
    intStocks.reset();
    floatPropagationHelper.reset();
    lpBuilder.reset();
    floatSumHelper.reset();
    simplexChains.reset();
    intChains.reset();
    floatChains.reset();
    basicMoveStructure.reset();
    autonomousStructure.reset();
    targeter.reset();
    heuristic.reset();
    dag.reset();
    // The Dag was built on this solution and is gone by now. Clearing the pointer afterwards keeps
    // a repeated call from deleting it twice.
    delete solution;
    solution = nullptr;
    seed = nullptr;
    seedCell.reset();
}

namespace {

// On a continuous model an amplification stops after this many trials: the
// doubling finds the scale of the step in a few, and the finer bisection
// costs as much as the gradient moves' own line searches that follow it.
constexpr uint32_t kContinuousAmplifierTrials = 6;

}  // namespace

void ThreadEnv::applyHeuristicSettings() {
    const BParam& param = solver->param();
    heuristic->logger = &solver->param().logger();
    heuristic->amplifierEnabled = param.getBoolAdvancedParam("amplifierEnabled");
    if (continuousContext) {
        // The heuristic keeps a pointer into continuousContext, so the context must stay in place
        // for as long as the heuristic runs.
        heuristic->amplifierWork = &continuousContext->totalEvaluations;
        heuristic->amplifierTrials = kContinuousAmplifierTrials;
        heuristic->amplifiesOwnStepOnly = true;
        heuristic->bestFollowsWalk = true;
    }
    const uint32_t restartRatio = tenfold("restartingLevel");
    // Level 0 gives a window of 1, not an empty one.
    heuristic->annealing.setWindowSize(static_cast<uint32_t>(param.annealingLevel() + 1));
    heuristic->restart.ratio = restartRatio;
    heuristic->feasRestart.ratio = restartRatio;
    heuristic->moveFilter->exploration = param.getBoolAdvancedParam("moveExplorationEnabled");
}

uint32_t ThreadEnv::tenfold(const char* name) const {
    // In 64 bits: a level whose tenfold leaves the unsigned 32-bit range (a
    // negative one included) gives the largest percentage, which the targeting
    // moves refuse and which every restart ratio reaches.
    const int64_t percent = int64_t{solver->param().getIntAdvancedParam(name)} * 10;
    // A level of 5 gives 50. A level of 500000000 gives 5000000000, above 4294967295, and -1 gives
    // -10, so both return UINT32_MAX; a plain cast would wrap the former to 705032704, which looks
    // like a valid percentage.
    return percent < 0 || percent > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(percent);
}

void ThreadEnv::applyObjectiveBounds() {
    // The bound of the solution's status (the user's, tightened by what
    // closing the model found), in the domain of the objective's node.
    const BModel& model = solver->model();
    const DagFixedFields& g = model.transformedModel()->graph;
    // Stops at the smaller of the two counts; bounds of objectives beyond it are left as they
    // were.
    for (uint32_t i = 0; i < g.objectives.size() && i < model.objectiveCount(); ++i) {
        const uint64_t bound = model.objectiveBound(i);
        const bool modelDouble = model.record(model.objective(i)).type == kTypeDouble;
        const bool nodeDouble = dag->type(g.objectives[i]) == valueDouble;
        // The bound is a raw 64-bit word whose meaning follows the model's type. In the same
        // domain its bits pass unchanged; otherwise the value must be converted, since an
        // integer's bits read as a double are a different number.
        if (modelDouble == nodeDouble) {
            heuristic->objectiveBounds[i] = static_cast<int64_t>(bound);
        } else if (nodeDouble) {
            heuristic->objectiveBounds[i] = doubleToWord(boundToDouble(static_cast<int64_t>(bound)));
        } else {
            // Rounds to the nearest integer with halves going up: 7.4 becomes 7, 2.5 becomes 3 and
            // -2.5 becomes -2.
            heuristic->objectiveBounds[i] = floorToInt64(std::bit_cast<double>(bound) + 0.5);
        }
    }
}

}  // namespace tarvek
