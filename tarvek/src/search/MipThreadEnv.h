#pragma once

#include <cstdint>
#include <memory>

namespace tarvek {

class BSolver;
class Dag;
class IncrementalSolution;
class LpBuilder;
class MipTask;

// The environment of the LP/MIP task of a solve with "global" set: its own
// evaluation state over the kernel graph (every priority level evaluated),
// its solution layered on the root solution, the random state shared by the
// LP builder and the task, the builder of the linear relaxation (none when
// the model has no linear structure) and the task. Built on the solving
// thread, owned by the solver, then used by the MIP worker.
class MipThreadEnv {
public:
    // Builds the environment and the task (which builds the relaxation);
    // writes the relaxation to the file of "dumpGlobalLpFile" when asked.
    explicit MipThreadEnv(BSolver& solver);
    ~MipThreadEnv();
    MipThreadEnv(const MipThreadEnv&) = delete;
    MipThreadEnv& operator=(const MipThreadEnv&) = delete;

    BSolver* solver;
    // Deleted through the root solution's chain after the Dag.
    IncrementalSolution* solution = nullptr;
    std::unique_ptr<Dag> dag;
    std::unique_ptr<uint32_t> seed;
    std::unique_ptr<LpBuilder> lpBuilder;
    std::unique_ptr<MipTask> task;

private:
    void destroy();
};

}  // namespace tarvek
