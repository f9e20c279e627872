#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "api/qzapi.h"
#include "kernel/BPhase.h"

namespace tarvek {

class BModel;
class BSolution;
class BInconsistency;
class BParam;
class BStatistics;

// The object behind the opaque handle of the flat interface: it
// owns the model and the user callbacks. The solution, inconsistency,
// parameters, statistics, phases, thread environments and the running
// Parallelizer are added by the issues that build them.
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
    // The solution read and written through the flat interface.
    BSolution& solution() { return *solution_; }
    const BSolution& solution() const { return *solution_; }
    // The result of the last inconsistency computation.
    BInconsistency& inconsistency() { return *inconsistency_; }
    const BInconsistency& inconsistency() const { return *inconsistency_; }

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

    // MODELING while the model is open; STOPPED once it is closed and no
    // solve is under way (RUNNING and PAUSED come with the Parallelizer).
    QzState getState() const;

    // Appends the triple; checks nothing and keeps duplicates.
    void addCallback(QzCallbackType type, QzSolverCallback function, void* userData);
    // Removes the first entry equal to the triple; false when none matches.
    bool removeCallback(QzCallbackType type, QzSolverCallback function, void* userData);
    size_t callbackCount() const { return callbackTypes_.size(); }
    QzCallbackType callbackType(size_t i) const { return callbackTypes_[i]; }
    QzSolverCallback callbackFunction(size_t i) const { return callbackFunctions_[i]; }
    void* callbackUserData(size_t i) const { return callbackUserData_[i]; }

    // Called by the model at the end of a successful close.
    void onModelClosed();
    // Called by the model when it is reopened.
    void onModelOpened();

private:
    std::vector<QzCallbackType> callbackTypes_;
    std::vector<QzSolverCallback> callbackFunctions_;
    std::vector<void*> callbackUserData_;
    std::unique_ptr<BModel> model_;
    std::unique_ptr<BSolution> solution_;
    std::unique_ptr<BInconsistency> inconsistency_;
    std::unique_ptr<BParam> param_;
    std::unique_ptr<BStatistics> statistics_;
    PhaseList phases_;
};

// The default callbacks of every solver (the solve driver prints through them).
void printPhaseStart(BSolver* solver, QzCallbackType type, void* userData);
void printProgress(BSolver* solver, QzCallbackType type, void* userData);

}  // namespace tarvek
