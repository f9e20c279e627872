// The LP/MIP task stopped while branch and cut processes the root of p0201
// and of fixnet6 (MIPLIB 3; models whose root's heuristics find a point), as
// the end of the search stops it: at the first incumbent the
// root's heuristics find, and right after the root's first LP solve. The
// task reads the incumbent back into its solution, feasible, and proves the
// bound the root's LP proved: a stop that comes before the task's own end
// loses neither (both once stayed in the root's worker).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValueWord.h"
#include "model/LogEvent.h"
#include "model/MipSolver.h"
#include "model/PrmTables.h"
#include "search/IncrementalSolution.h"
#include "search/MipTask.h"
#include "search/MipThreadEnv.h"

namespace tarvek {
namespace {

// Stops the task at the first event `at` of the root: between the root's
// start (33) and the end of its node (38); sub-MIPs, whose events would come
// in between, are off.
struct RootStop : mipsolver::MipSolverCallback {
    explicit RootStop(MipTask& t, int32_t event) : task(t), at(event) {}
    void Callback(mipsolver::MipSolver*, int32_t where) override {
        if (where == mipsolver::VnlWhereOptMipRootSolveStart && !rootDone) inRoot = true;
        if (where == mipsolver::VnlWhereOptMipNodeProcessEnd && inRoot) {
            inRoot = false;
            rootDone = true;
        }
        if (!inRoot || where != at || stopped) return;
        stopped = true;
        task.stop();
    }
    MipTask& task;
    int32_t at;
    bool inRoot = false, rootDone = false, stopped = false;
};

TEST(GlobalStoppedTaskTest, AStopInsideTheRootReadsBackTheIncumbentAndProvesTheRootsBound) {
    struct Case {
        const char* name;
        double optimum;
    };
    for (const Case c : {Case{"p0201", 7615.0}, Case{"fixnet6", 3983.0}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = std::string("/work/shared/data/miplib3/") + c.name + ".mps.gz";
        if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is absent";
        const double kOptimum = c.optimum;
        for (const int32_t at : {static_cast<int32_t>(mipsolver::VnlWhereOptMipBetterIntSolFound),
                                 static_cast<int32_t>(mipsolver::VnlWhereOptMipNodeOptEnd)}) {
            const bool atIncumbent = at == mipsolver::VnlWhereOptMipBetterIntSolFound;
            SCOPED_TRACE(atIncumbent ? "stopped at the root's first incumbent" : "stopped after the root's LP");
            BSolver* s = qz_create_solver();
            qz_set_verbosity(s, 0);
            qz_set_advanced_param(s, "useAdvancedFormats", 1);
            qz_load_environment(s, path.string().c_str());
            qz_set_advanced_param(s, "global", 1);
            {
                // The task's environment as a solve builds it, run here on this
                // thread with the search's starting point.
                MipThreadEnv env(*s);
                MipTask& task = *env.task;
                ASSERT_TRUE(task.isModelCreated());
                s->model().transformedModel()->loadSolution(s->solution(), task);
                task.mipSolver()->SetPrmInt(mipsolver::VnlPrmIntMipSubMippingLevel, 0);
                RootStop stop(task, at);
                task.mipSolver()->AddCallback(&stop, mipsolver::VnlWhereEverywhere);
                task.run();
                ASSERT_TRUE(stop.stopped);
                const double bound = task.bound();
                EXPECT_TRUE(std::isfinite(bound)) << bound;
                EXPECT_LE(bound, kOptimum + 1e-6);
                if (atIncumbent) {
                    const Solution& read = *task.bestSolution;
                    EXPECT_EQ(read.violation().nbViolatedExpressions, 0u);
                    ASSERT_EQ(read.nbObjectiveValues(), 1u);
                    const double value = wordToDouble(read.objectiveValues()[0]);
                    EXPECT_NEAR(value, task.mipSolver()->GetInfoDb(mipsolver::VnlInfoDbMipBoundInt), 1e-6);
                    EXPECT_GE(value, kOptimum - 1e-6);
                    EXPECT_GE(value, bound);
                }
            }
            qz_delete_solver(s);
        }
    }
}

}  // namespace
}  // namespace tarvek
