/*
 * Prepares what the LP/MIP task works on and words the reason when that task can prove no bound.
 * The constructor builds in dependency order: a private root, a solution over it, a Dag over that
 * solution, then the relaxation builder and the task, which share one seed cell. noteOf then reads
 * the finished parts, and the relaxation may be dumped to a file. destroy serves both the
 * destructor and a constructor that throws.
 */
#include "search/MipThreadEnv.h"

#include <string>
#include <vector>

#include "kernel/AdvancedParam.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/SolutionLoader.h"
#include "kernel/TransformedModel.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/LpBuilder.h"
#include "search/MipTask.h"
#include "search/RootSolution.h"

namespace tarvek {

// Each test clears the way for the next: inexactNode is asked only with a builder, a created model
// and a bound that is not valid. The result is empty only when isBoundValid holds.
std::string MipThreadEnv::noteOf(BSolver& owner) const {
    TransformedModel& kernel = *owner.model().transformedModel();
    const size_t objectives = kernel.graph.objectives.size();
    if (objectives != 1) {
        return "MIP task was not started: the model has " + std::to_string(objectives) +
               " objectives, and the task solves a model with one";
    }
    if (!lpBuilder) return "MIP task was not started: the model has no boolean, integer or float decision";
    if (task->isBoundValid()) return {};
    if (!task->isModelCreated()) {
        // A model whose numbers the LP/MIP solver cannot work with is solved
        // by the search alone.
        return "MIP task was not started: " +
               (task->buildFailure().empty() ? std::string("the relaxation could not be built")
                                              : task->buildFailure()) + ".";
    }
    const char* why = "";
    const int32_t node = lpBuilder->inexactNode(why);
    if (node < 0) return "MIP task proves no bound: its relaxation does not state the model exactly";
    bool above = false;
    // The node belongs to the transformed graph, so it is traced back to an expression of the
    // user's model; a negative index means there is none, and the node's own text is used.
    const int32_t expr = kernel.expressionOfNode(static_cast<uint32_t>(node), above);
    if (expr < 0) return "MIP task proves no bound: " + kernel.graph.nodeToString(static_cast<uint32_t>(node)) + " " + why;
    std::string text = std::string("MIP task proves no bound: ") + (above ? "a part of " : "") +
                       owner.model().expressionToString(static_cast<uint32_t>(expr)) + " " + why;
    const std::string origin = owner.expressionOrigin(static_cast<uint32_t>(expr));
    if (!origin.empty()) text += " (expression #" + std::to_string(expr) + " built at " + origin + ")";
    return text;
}

MipThreadEnv::MipThreadEnv(BSolver& owner) : solver(&owner) {
    try {
        TransformedModel& kernel = *owner.model().transformedModel();
        BParam& param = owner.param();
        seed = std::make_unique<uint32_t>(1u);
        base = std::make_unique<RootSolution>(kernel.graph);
        SolutionLoader& loader = owner.solutionLoader();
        // The root is filled before the solution is layered on it, so the copy changes no
        // solution. The loader is the solver's own and is cleared for its next use.
        loader.collectDifferences(owner.rootSolution(), *base);
        loader.copyValues(owner.rootSolution(), *base);
        loader.clear();
        solution = new IncrementalSolution(*base);
        dag = std::make_unique<Dag>(kernel.graph, solution);
        dag->propagation().setRestricted(false);
        // A model whose decisions the knapsack pattern took all has none left
        // in the graph: its relaxation is over the knapsacks' items.
        const bool knapsacks = !kernel.intKnapsacks.empty() || !kernel.doubleKnapsacks.empty();
        if (kernel.graph.needsLpBuilder() || knapsacks)
            lpBuilder = std::make_unique<LpBuilder>(kernel.graph, dag.get(), seed.get());
        // The task draws the LP/MIP solver's seed while the cell holds 1.
        task = std::make_unique<MipTask>(lpBuilder.get(), dag.get(), seed.get(), solution);
        *seed = static_cast<uint32_t>(param.seed());
        note = noteOf(owner);
        task->logger = &param.logger();
        // Setting the file name is enough to ask for the dump, even with dumpGlobalLpEnabled off.
        // Without a created model nothing is written.
        const bool dumpFileSet = param.advancedParams().find("dumpGlobalLpFile")->second.isModified();
        if ((dumpFileSet || param.getBoolAdvancedParam("dumpGlobalLpEnabled")) && task->isModelCreated()) {
            const std::string file = param.getStrAdvancedParam("dumpGlobalLpFile");
            try {
                task->mipSolver()->WriteProblem(file.c_str());
            } catch (const mipsolver::MipSolverException& e) {
                const KernelError error = mipSolverError(e, file);
                throw kernelError(error.code(), error.message(), " (advanced parameter 'dumpGlobalLpFile')");
            }
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, and no smart pointer would free
        // the raw solution.
        destroy();
        throw;
    }
}

MipThreadEnv::~MipThreadEnv() { destroy(); }

void MipThreadEnv::destroy() {
    // The task goes first because it was given pointers to the builder, the Dag, the seed and the
    // solution. Every pointer ends null, so a second call does nothing.
    task.reset();
    lpBuilder.reset();
    seed.reset();
    dag.reset();
    delete solution;
    solution = nullptr;
    base.reset();
}

}  // namespace tarvek
