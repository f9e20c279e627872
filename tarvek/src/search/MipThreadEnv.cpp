#include "search/MipThreadEnv.h"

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

MipThreadEnv::MipThreadEnv(BSolver& owner) : solver(&owner) {
    try {
        TransformedModel& kernel = *owner.model().transformedModel();
        BParam& param = owner.param();
        seed = std::make_unique<uint32_t>(1u);
        base = std::make_unique<RootSolution>(kernel.graph);
        SolutionLoader& loader = owner.solutionLoader();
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
        task->logger = &param.logger();
        const bool dumpFileSet = param.advancedParams().find("dumpGlobalLpFile")->second.isModified();
        if ((dumpFileSet || param.getBoolAdvancedParam("dumpGlobalLpEnabled")) && task->isModelCreated()) {
            const std::string file = param.getStrAdvancedParam("dumpGlobalLpFile");
            try {
                task->mipSolver()->WriteProblem(file.c_str());
            } catch (const mipsolver::MipSolverException& e) {
                throw mipSolverError(e, file);
            }
        }
    } catch (...) {
        destroy();
        throw;
    }
}

MipThreadEnv::~MipThreadEnv() { destroy(); }

void MipThreadEnv::destroy() {
    task.reset();
    lpBuilder.reset();
    seed.reset();
    dag.reset();
    delete solution;
    solution = nullptr;
    base.reset();
}

}  // namespace tarvek
