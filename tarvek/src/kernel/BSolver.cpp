#include "kernel/BSolver.h"

#include "kernel/BInconsistency.h"
#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/BParam.h"
#include "kernel/BStatistics.h"
#include "kernel/TransformedModel.h"

namespace tarvek {

BSolver::BSolver()
    : model_(std::make_unique<BModel>(*this)),
      solution_(std::make_unique<BSolution>(this, model_.get())),
      inconsistency_(std::make_unique<BInconsistency>(this, model_.get())),
      param_(std::make_unique<BParam>(*this)),
      // The statistics only keep a reference to the phase list; they read it
      // at every call, never during construction.
      statistics_(std::make_unique<BStatistics>(phases_)) {
    addCallback(QZ_CALLBACK_PHASE_STARTED, &printPhaseStart, nullptr);
    addCallback(QZ_CALLBACK_PHASE_ENDED, &printProgress, nullptr);
    addCallback(QZ_CALLBACK_DISPLAY, &printProgress, nullptr);
}

BSolver::~BSolver() {
    // Members go in the reverse order of their construction: the solution and
    // the inconsistency before the model they point to.
    inconsistency_.reset();
    solution_.reset();
    model_.reset();
}

QzState BSolver::getState() const {
    if (!model_->isClosed()) return QZ_STATE_MODELING;
    // SEAM (run control): while a Parallelizer exists the state is RUNNING
    // when a worker of its heuristic pool is busy, else PAUSED.
    return QZ_STATE_STOPPED;
}

BPhase& BSolver::addPhase() {
    const auto index = static_cast<int32_t>(phases_.size());
    const auto lastObjective = static_cast<int32_t>(model_->objectiveCount()) - 1;
    phases_.push_back(std::make_unique<BPhase>(this, index, lastObjective));
    return *phases_.back();
}

void BSolver::addCallback(QzCallbackType type, QzSolverCallback function, void* userData) {
    callbackTypes_.push_back(type);
    callbackFunctions_.push_back(function);
    callbackUserData_.push_back(userData);
}

bool BSolver::removeCallback(QzCallbackType type, QzSolverCallback function, void* userData) {
    for (size_t i = 0; i < callbackTypes_.size(); ++i) {
        if (callbackTypes_[i] == type && callbackFunctions_[i] == function && callbackUserData_[i] == userData) {
            callbackTypes_.erase(callbackTypes_.begin() + static_cast<std::ptrdiff_t>(i));
            callbackFunctions_.erase(callbackFunctions_.begin() + static_cast<std::ptrdiff_t>(i));
            callbackUserData_.erase(callbackUserData_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

void BSolver::onModelClosed() {
    solution_->reset();
    // A domain emptied by preprocessing makes the model inconsistent.
    const TransformedModel* transformed = model_->transformedModel();
    solution_->setInconsistent(transformed != nullptr && !transformed->emptiedExpressions.empty());
    // SEAM (search): build the RootSolution and the SolutionLoader over the
    // new kernel graph.
}

void BSolver::onModelOpened() {
    // SEAM (search environments): delete the thread environments, the
    // RootSolution and the SolutionLoader.
}

// SEAM (solve driver): the phase-start and progress printers.
void printPhaseStart(BSolver*, QzCallbackType, void*) {}
void printProgress(BSolver*, QzCallbackType, void*) {}

}  // namespace tarvek
