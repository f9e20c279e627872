#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include "kernel/KernelError.h"
#include "model/MipSolver.h"
#include "search/Task.h"

namespace tarvek {

class LoadableSolution;
class LpBuilder;
class MipTask;

// Hears every event of the LP/MIP solver while the task's solve runs: the run
// control may stop the task there, and a stopped task interrupts the solve.
class MipCallback final : public mipsolver::MipSolverCallback {
public:
    explicit MipCallback(MipTask* task) : task_(task) {}
    void Callback(mipsolver::MipSolver* solver, int32_t where) override;

private:
    MipTask* task_;
};

// The LP/MIP work beside the local search: the linear relaxation of a model
// with one objective, built once over every decision, solved by the LP/MIP
// solver through its facade; the solution is read back into the task's own
// Dag and kept as its best solution, and the optimum of the relaxation, when
// the relaxation is exact, bounds the objective. Run once per solve on the
// MIP worker; stop may come from any thread.
class MipTask final : public Task {
public:
    // Builds and loads the relaxation unless builder is null or the model
    // does not have exactly one objective. Draws the LP/MIP solver's seed
    // from the seed cell.
    MipTask(LpBuilder* builder, Dag* dag, uint32_t* seed, IncrementalSolution* bestSolution);
    ~MipTask() override;

    // Solves the relaxation, reads the solution back and reports.
    void run() override;
    // Sets the task's flag and interrupts the solver at once: its own polls
    // (presolve passes, cut rounds, the simplex, sub-MIPs) read the
    // interrupt, so a solve under way ends within one of them instead of at
    // the next event it reports. Any thread.
    void stop() override;
    // Builds and loads the relaxation (by the constructor only).
    void prepare() override;

    // The proven bound of objective 0, NaN when there is none; printed at
    // verbosity 80.
    double bound() const;
    // Whether the best solution is feasible and attains the proven bound.
    bool reachedBound() const;
    // Whether the last read-back meets every constraint, a linear row
    // compared with a value within the rounding of its terms.
    bool isReadBackFeasible() const { return readBackFeasible_.load(std::memory_order_acquire); }

    // The optimum of the relaxation with the columns of the integer and
    // boolean decisions fixed at the values `found` holds, in the sense of
    // objective 0; NaN when that problem has none or its solve ended without
    // one. A solution of the search past the proven bound refutes it only
    // when this exact optimum lies past it too: within its tolerance the
    // search meets rows whose terms nearly cancel by far more than the
    // rounding of their data. Called by the solving thread once the task
    // has ended; the relaxation is left as it was.
    double optimumAtIntegersOf(const LoadableSolution& found);
    // Reads back the point of the last optimumAtIntegersOf that found an
    // optimum, which becomes the task's solution: whether it meets every
    // constraint. Called by the solving thread once the task has ended.
    bool readBackPointAtIntegers();
    bool isCheckingPoint() const { return checkingPoint_; }

    // Whether the last run proved, through a relaxation that represents the
    // model exactly, that the model has no solution (the relaxation is
    // infeasible, or has no integer solution), or that the model has
    // solutions and no optimum bounds its objective (the relaxation is
    // unbounded and has a solution).
    bool provedInfeasible() const;
    bool provedUnbounded() const;

    // The values of the columns of the last read-back, by node (decisions,
    // knapsack items and their private switches), when a knapsack node could
    // not take them and the best solution holds a nearby point instead;
    // empty otherwise. Read once the task has ended.
    const std::vector<std::pair<uint32_t, double>>& unheldPoint() const { return unheldPoint_; }
    // Whether that point is an optimum of the relaxation that attains the
    // proven bound: the end of the solve then returns it as optimal, and the
    // search need not go on.
    bool unheldPointReachesBound() const { return unheldReachesBound_.load(std::memory_order_acquire); }

    bool isStopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
    bool isModelCreated() const { return modelCreated_; }
    // Why the relaxation was refused for its numbers; empty otherwise.
    const std::string& buildFailure() const { return buildFailure_; }
    bool isBoundValid() const { return boundValid_; }
    // The facade, null when the task was not started.
    mipsolver::MipSolver* mipSolver() const { return mipSolver_.get(); }

private:
    // The bound the last run proved, in the model's sense, when the
    // relaxation represents the model exactly: the best bound of branch and
    // cut when the relaxation has integer columns (after a limit too), else
    // the optimum of the LP solved to optimality; NaN otherwise.
    double solvedBound(bool completed, bool limited) const;
    double provenBound() const;
    // After a solve that found the relaxation unbounded or infeasible
    // without telling which, solves it without objective: returns that
    // solve's status when it decides (a solution: unbounded is set; none:
    // the model is infeasible), else VnlSolStatUnk.
    int32_t settleUnboundedRelaxation(bool& unbounded);
    void report(const std::string& text) const;
    bool hasOneObjective() const;
    // Whether the committed state of the Dag meets every constraint, a row
    // compared with a value within the rounding of its terms (walks every node:
    // once per read-back).
    bool meetsEveryConstraint();
    // Keeps the values of the columns as the unheld point, and whether it
    // attains the proven bound.
    void keepUnheldPoint();
    // Reads the solver's solution into the Dag and commits it; false when it
    // cannot be read (the Dag's changes are then discarded).
    bool readBack();
    // Solves the relaxation again with every integer column fixed at its
    // rounded value and reads that point back: true when it was read.
    bool polishIntegers();

    LpBuilder* builder_;
    std::unique_ptr<mipsolver::MipSolver> mipSolver_;
    std::unique_ptr<MipCallback> mipCallback_;
    // Decision node to column, for every decision the relaxation carries.
    std::map<uint32_t, int32_t> columnMap_;
    std::vector<std::pair<uint32_t, double>> unheldPoint_;
    bool modelCreated_ = false;
    // Why the relaxation was refused for its numbers; empty otherwise.
    std::string buildFailure_;
    bool boundValid_ = false;
    // Whether prepare proved the model infeasible from the relaxation's
    // build alone; run then only reports the proof.
    bool provedAtBuild_ = false;
    // Whether the relaxation keeps integer columns: then it is solved by
    // branch and cut, whose best bound is the proven one.
    bool integerColumns_ = false;
    // Set while optimumAtIntegersOf solves: the run control, which has ended
    // the task, hears nothing of that solve and does not interrupt it.
    bool checkingPoint_ = false;
    // The LP/MIP solution status after the last Optimize (0 before any).
    std::atomic<int32_t> lpStatus_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> readBackFeasible_{false};
    std::atomic<bool> unheldReachesBound_{false};
    std::atomic<bool> unboundedProved_{false};
    std::atomic<double> provenBound_{std::numeric_limits<double>::quiet_NaN()};
};

// Whether the committed state of a Dag meets every constraint exactly: each
// linear row and each bound derived for one within the graph's own rounding
// of its coefficients and values, with nothing of the search's tolerance.
// Walks every node.
bool meetsEveryRowExactly(Dag& dag);

// The error of the LP/MIP solver as the flat interface reports it: a file
// that cannot be created or written or has an extension no writer knows is
// FILE (with the system's reason when there is one), a name that is no UTF-8
// text is API, both naming the file; anything else is INTERNAL with the
// code's name and description.
KernelError mipSolverError(const mipsolver::MipSolverException& error, const std::string& file);

}  // namespace tarvek
