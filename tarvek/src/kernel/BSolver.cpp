/*
 * Builds and tears down the objects a solver owns, keeps its callbacks, and passes stop, interrupt
 * and state requests to the running search. runLock_ guards that exchange: a request arriving
 * during a solve but before a Parallelizer exists is left in a pending field instead. Closing the
 * model creates the objects tied to its graph, and reopening it drops them.
 */
#include "kernel/BSolver.h"

#include <algorithm>
#include <cstdint>

#include "kernel/BInconsistency.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolution.h"
#include "kernel/BStatistics.h"
#include "kernel/SolutionLoader.h"
#include "kernel/TransformedModel.h"
#include "search/Parallelizer.h"
#include "search/MipThreadEnv.h"
#include "search/RootSolution.h"
#include "search/ThreadEnv.h"

namespace tarvek {

// The model comes first because the solution and the inconsistency result take its pointer; the
// member order in the class fixes this, not the order of this list.
BSolver::BSolver()
    : model_(std::make_unique<BModel>(*this)),
      solution_(std::make_unique<BSolution>(this, model_.get())),
      inconsistency_(std::make_unique<BInconsistency>(this, model_.get())),
      param_(std::make_unique<BParam>(*this)),
      // The statistics only keep a reference to the phase list; they read it
      // at every call, never during construction.
      statistics_(std::make_unique<BStatistics>(phases_)) {
    // These are ordinary entries, so removeCallback can take them out like any other.
    addCallback(QZ_CALLBACK_PHASE_STARTED, &printPhaseStart, nullptr);
    addCallback(QZ_CALLBACK_PHASE_ENDED, &printProgress, nullptr);
    addCallback(QZ_CALLBACK_DISPLAY, &printProgress, nullptr);
}

// The thread environments go first (their solutions are layered on the root
// solution, their Dags read the kernel graph), then any Parallelizer, the
// loader and the root solution; the other members follow in the reverse order
// of their construction.
BSolver::~BSolver() {
    deleteThreadEnvs();
    delete running_.exchange(nullptr);
    solutionLoader_.reset();
    rootSolution_.reset();
}

// Elements are popped from the back so that they die in reverse order of creation; clearing a
// vector promises no order.
void BSolver::deleteThreadEnvs() {
    mipThreadEnv_.reset();
    while (!threadEnvs_.empty()) threadEnvs_.pop_back();
}

QzState BSolver::getState() const {
    if (!model_->isClosed()) return QZ_STATE_MODELING;
    // Held until the return, so the Parallelizer cannot be retired while its busy workers are
    // counted. Shared mode lets several threads ask at once.
    std::shared_lock lock(runLock_);
    const Parallelizer* running = running_.load(std::memory_order_acquire);
    if (running == nullptr) return solving_ ? QZ_STATE_RUNNING : QZ_STATE_STOPPED;
    return running->nbBusyWorkers() != 0 ? QZ_STATE_RUNNING : QZ_STATE_PAUSED;
}

void BSolver::requestStop() {
    // Exclusive, because the pending flag may be written below. Repeated stops simply set it
    // again.
    std::unique_lock lock(runLock_);
    if (Parallelizer* running = running_.load(std::memory_order_acquire)) {
        running->requestStop();
    } else if (solving_) {
        stopPending_ = true;
    }
}

void BSolver::interrupt(const std::string& reason) {
    std::unique_lock lock(runLock_);
    if (Parallelizer* running = running_.load(std::memory_order_acquire)) {
        running->interrupt(reason);
    } else if (solving_ && !interruptPending_) {
        interruptPending_ = reason;
    }
}

BPhase& BSolver::addPhase() {
    const auto index = static_cast<int32_t>(phases_.size());
    // Three objectives give index 2; a model without objectives gives -1.
    const auto lastObjective = static_cast<int32_t>(model_->objectiveCount()) - 1;
    phases_.push_back(std::make_unique<BPhase>(this, index, lastObjective));
    // The reference survives later additions, since the list holds pointers and growing it does
    // not move the phases.
    return *phases_.back();
}

std::string BSolver::expressionOrigin(uint32_t expr) {
    // The host callback takes an int, so a larger index cannot be passed and yields no origin.
    if (origin_ == nullptr || expr > static_cast<uint32_t>(INT32_MAX)) return {};
    const int e = static_cast<int>(expr);
    // Asks twice: a null buffer first to learn the length, then a buffer with one extra byte for a
    // terminator.
    const int length = origin_(this, e, nullptr, 0, originUserData_);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int written = origin_(this, e, text.data(), length + 1, originUserData_);
    // The second answer may differ from the first. If the host announced 20 and now returns 30, 20
    // characters are kept; a negative answer gives an empty text.
    text.resize(static_cast<size_t>(std::clamp(written, 0, length)));
    return text;
}

std::string BSolver::expressionCulprit(uint32_t expr) {
    std::string text = model_->expressionToString(expr);
    const std::string origin = expressionOrigin(expr);
    if (!origin.empty()) text += " built at " + origin;
    return text;
}

void BSolver::addCallback(QzCallbackType type, QzSolverCallback function, void* userData) {
    callbackTypes_.push_back(type);
    callbackFunctions_.push_back(function);
    callbackUserData_.push_back(userData);
}

// The predicate takes an index because an entry is spread over three parallel vectors; all three
// must lose the same position or later entries would be paired wrongly.
template <typename Matches>
bool BSolver::removeFirstCallback(Matches matches) {
    for (size_t i = 0; i < callbackTypes_.size(); ++i) {
        if (matches(i)) {
            callbackTypes_.erase(callbackTypes_.begin() + static_cast<std::ptrdiff_t>(i));
            callbackFunctions_.erase(callbackFunctions_.begin() + static_cast<std::ptrdiff_t>(i));
            callbackUserData_.erase(callbackUserData_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

bool BSolver::removeCallback(QzCallbackType type, QzSolverCallback function, void* userData) {
    return removeFirstCallback([&](size_t i) {
        return callbackTypes_[i] == type && callbackFunctions_[i] == function && callbackUserData_[i] == userData;
    });
}

bool BSolver::removeCallback(QzCallbackType type, QzSolverCallback function) {
    return removeFirstCallback(
        [&](size_t i) { return callbackTypes_[i] == type && callbackFunctions_[i] == function; });
}

void BSolver::onModelClosed() {
    solution_->reset();
    // Set after every close, since reset() leaves the flag as it was.
    solution_->setInconsistent(!model_->transformedModel()->emptiedExpressions.empty());
    // Environments of an earlier close refer to the graph being replaced.
    deleteThreadEnvs();
    const DagFixedFields& graph = model_->transformedModel()->graph;
    // Both objects are built before either member is replaced, so a constructor that throws leaves
    // the two members as they were.
    auto root = std::make_unique<RootSolution>(graph);
    auto loader = std::make_unique<SolutionLoader>(graph);
    solutionLoader_ = std::move(loader);
    rootSolution_ = std::move(root);
}

void BSolver::onModelOpened() {
    deleteThreadEnvs();
    // Inconsistency was a finding about the closed model, so it must not outlast it.
    solution_->setInconsistent(false);
    solutionLoader_.reset();
    rootSolution_.reset();
}

}  // namespace tarvek
