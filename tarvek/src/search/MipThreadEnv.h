#pragma once

#include <cstdint>
#include <memory>

namespace tarvek {

class BSolver;
class Dag;
class IncrementalSolution;
class LpBuilder;
class MipTask;
class RootSolution;

// The environment of the LP/MIP task of a solve with "global" set: its own
// evaluation state over the kernel graph (every priority level evaluated),
// its solution, the random state shared by the LP builder and the task, the
// builder of the linear relaxation (none when the model has no linear
// structure) and the task. Built on the solving thread, owned by the solver,
// then used by the MIP worker.
//
// The task's solution is layered on a root of its own, a copy of the
// solver's root taken when the environment is built: the run control writes
// the solver's root between rounds, and a root tells every solution layered
// on it of each change, which would write into the task's solution while the
// worker commits into it.
class MipThreadEnv {
public:
    // Builds the environment and the task (which builds the relaxation);
    // writes the relaxation to the file of "dumpGlobalLpFile" when asked.
    explicit MipThreadEnv(BSolver& solver);
    ~MipThreadEnv();
    MipThreadEnv(const MipThreadEnv&) = delete;
    MipThreadEnv& operator=(const MipThreadEnv&) = delete;

    BSolver* solver;
    // The task's own root, below its solution.
    std::unique_ptr<RootSolution> base;
    // Deleted after the Dag, before its root.
    IncrementalSolution* solution = nullptr;
    std::unique_ptr<Dag> dag;
    std::unique_ptr<uint32_t> seed;
    std::unique_ptr<LpBuilder> lpBuilder;
    std::unique_ptr<MipTask> task;
    // Why the task proves no bound of the model, in the terms of the user's
    // model (the objectives, the expression its relaxation cannot state and
    // where the host made it), for the solve to print at verbosity 1; empty
    // when the relaxation states the model exactly.
    std::string note;

private:
    void destroy();
    std::string noteOf(BSolver& owner) const;
};

}  // namespace tarvek
