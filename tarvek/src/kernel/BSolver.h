#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "api/qzapi.h"
#include "kernel/BPhase.h"
#include "kernel/HeldPoint.h"

namespace tarvek {

class BModel;
class BParam;
class BStatistics;
class BSolution;
class BInconsistency;
class MipThreadEnv;
class Parallelizer;
class RootSolution;
class SolutionLoader;
class ThreadEnv;

// The object behind the opaque handle of the flat interface: it owns the
// user callbacks, the model, the solution, the inconsistency result, the
// parameters, the statistics and the phases. The thread environments and the
// running Parallelizer join them with the search.
class BSolver {
public:
    // An open model and the three default callbacks (PHASE_STARTED,
    // PHASE_ENDED, DISPLAY), with null user data.
    BSolver();
    ~BSolver();
    BSolver(const BSolver&) = delete;
    BSolver& operator=(const BSolver&) = delete;

    BModel& model() { return *model_; }
    const BModel& model() const { return *model_; }
    BParam& param() { return *param_; }
    const BParam& param() const { return *param_; }
    BStatistics& statistics() { return *statistics_; }
    const BStatistics& statistics() const { return *statistics_; }
    // The phases in index order.
    const PhaseList& phases() const { return phases_; }
    // Phase i (a valid index); the search writes its statistics.
    BPhase& phase(size_t i) { return *phases_[i]; }
    // Appends an enabled phase without limits that optimises the last objective.
    BPhase& addPhase();

    // The model, the parameters and the phases, as qz_solver_to_string gives them.
    std::string toString() const;
    // The solution read and written through the flat interface.
    BSolution& solution() { return *solution_; }
    const BSolution& solution() const { return *solution_; }
    // The result of the last inconsistency computation.
    BInconsistency& inconsistency() { return *inconsistency_; }
    const BInconsistency& inconsistency() const { return *inconsistency_; }

    // MODELING while the model is open; STOPPED once it is closed and no
    // solve runs; during the search RUNNING while a search thread takes its
    // turn, PAUSED between rounds; RUNNING also while qz_solve prepares the
    // threads and ends the solve. Callable from any thread.
    QzState getState() const;

    // --- The solve (driver in BSolverSolve.cpp) ---

    // Runs the solve of the closed model: threads, phases, summary, check.
    void solve();
    // Computes an inconsistency core of the closed model by bound
    // propagation into the solver's inconsistency result.
    void computeInconsistency();
    // Throws API when an enabled phase optimises an objective that does not exist.
    void checkPhaseObjectives() const;
    // Builds the missing thread environments, deletes the surplus ones and
    // pushes the current solution into every environment; false when a stop
    // or an interrupt cut the preparation short.
    bool initThreads();
    // A stop or an interrupt arrived since the solve began (before its search).
    bool preparationCut() const;
    // "[  t sec,       n itr] : " and the solution text of objectives 0 to k
    // (-1: all displayed), with the statistics at verbosity 2 and above.
    std::string progressText(int32_t objective);
    // The lines printed after the search.
    std::string summaryText();
    // Writes the environment (model, and once closed phases, parameters and
    // solution) to the file in the format its extension selects.
    void saveEnvironment(const std::string& path);
    // Reads the file, in the format its extension selects, into this solver.
    void loadEnvironment(const std::string& path);
    // The model dump of a solve, when dumpEnabled or dumpFile asks for it;
    // a file that cannot be written is refused first, naming the parameter.
    void dumpModelIfAsked();
    // Refuses (FILE, naming the parameter) a dumpGlobalLpFile that the
    // LP/MIP task of this solve would be unable to write.
    void checkGlobalLpDumpFile() const;
    // From any thread, also from a callback: asks the running solve to stop.
    // A stop that arrives while the threads are prepared ends the solve as
    // soon as they are; nothing happens when no solve runs.
    void requestStop();
    // From any thread, also from a callback or a native function: ends the
    // running solve with a CALLBACK error carrying the reason; one that
    // arrives while the threads are prepared ends it as soon as they are.
    // Nothing when no solve runs (also when the search is ending at the same
    // time).
    void interrupt(const std::string& reason);
    // The running search, or null. Only for the solving thread (callbacks).
    Parallelizer* runningParallelizer() const { return running_.load(std::memory_order_acquire); }

    size_t threadEnvCount() const { return threadEnvs_.size(); }
    ThreadEnv& threadEnv(size_t i) { return *threadEnvs_[i]; }
    // The LP/MIP task's environment of the last solve with "global" set, or null.
    MipThreadEnv* mipThreadEnv() { return mipThreadEnv_.get(); }
    RootSolution& rootSolution() { return *rootSolution_; }
    SolutionLoader& solutionLoader() { return *solutionLoader_; }

    // Appends the triple; checks nothing and keeps duplicates.
    void addCallback(QzCallbackType type, QzSolverCallback function, void* userData);
    // Removes the first entry equal to the triple; false when none matches.
    bool removeCallback(QzCallbackType type, QzSolverCallback function, void* userData);
    // Removes the first entry of that type and function, whatever its user
    // data; false when none matches.
    bool removeCallback(QzCallbackType type, QzSolverCallback function);
    size_t callbackCount() const { return callbackTypes_.size(); }
    QzCallbackType callbackType(size_t i) const { return callbackTypes_[i]; }
    QzSolverCallback callbackFunction(size_t i) const { return callbackFunctions_[i]; }
    void* callbackUserData(size_t i) const { return callbackUserData_[i]; }

    // The host's account of where it made each expression (null: none).
    void setExpressionOrigin(QzExpressionOrigin origin, void* userData) {
        origin_ = origin;
        originUserData_ = userData;
    }
    // What the host says of the expression's origin ("line 5, file 'm.qzp'"),
    // empty when it says nothing.
    std::string expressionOrigin(uint32_t expr);
    // The expression as an error names its culprit: "expression #3 (type =
    // ceil)", then " built at " and the origin when the host gave one.
    std::string expressionCulprit(uint32_t expr);

    // Called by the model at the end of a successful close.
    void onModelClosed();
    // Called by the model when it is reopened.
    void onModelOpened();

private:
    std::vector<QzCallbackType> callbackTypes_;
    std::vector<QzSolverCallback> callbackFunctions_;
    std::vector<void*> callbackUserData_;
    QzExpressionOrigin origin_ = nullptr;
    void* originUserData_ = nullptr;
    std::unique_ptr<BModel> model_;
    std::unique_ptr<BSolution> solution_;
    std::unique_ptr<BInconsistency> inconsistency_;
    std::unique_ptr<BParam> param_;
    std::unique_ptr<BStatistics> statistics_;
    PhaseList phases_;
    std::unique_ptr<RootSolution> rootSolution_;
    std::unique_ptr<SolutionLoader> solutionLoader_;
    std::vector<std::unique_ptr<ThreadEnv>> threadEnvs_;
    std::unique_ptr<MipThreadEnv> mipThreadEnv_;
    // The solution a solve started from, when the search's state could not
    // take it (see HeldPoint); null otherwise.
    std::unique_ptr<HeldPoint> startPoint_;
    // The Parallelizer of the running search. Other threads (qz_stop,
    // qz_interrupt, qz_get_state) reach it only under runLock_; the solving
    // thread publishes and retires it under runLock_ taken exclusively, so
    // nobody uses one that is being deleted.
    std::atomic<Parallelizer*> running_{nullptr};
    mutable std::shared_mutex runLock_;
    // Under runLock_: qz_solve is under way, and a stop or an interrupt (its
    // reason) arrived while no Parallelizer existed.
    bool solving_ = false;
    bool stopPending_ = false;
    std::optional<std::string> interruptPending_;

    void runSearch();
    // After the search: the start point or the LP/MIP task's incumbent that
    // the search's state could not take replaces the search's result when
    // it is feasible and better.
    void keepHeldPoints();
    void deleteThreadEnvs();
    // Erases the first callback entry i for which matches(i) holds; the later
    // entries keep their order.
    template <typename Matches>
    bool removeFirstCallback(Matches matches);
};

// The default callbacks of every solver (the solve driver prints through them).
void printPhaseStart(BSolver* solver, QzCallbackType type, void* userData);
void printProgress(BSolver* solver, QzCallbackType type, void* userData);

}  // namespace tarvek
