#include "preprocess/CpEngine.h"

#include "kernel/BInconsistency.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/Logger.h"
#include "preprocess/BoundSweeps.h"

namespace tarvek {

CpEngine::CpEngine(BoundStore& store)
    : store_(store),
      model_(store.model()),
      logger_(store.solver().param().logger()),
      backward_(store),
      forward_(store) {
    const uint32_t count = model_.expressionCount();
    const uint32_t constraintCount = model_.constraintCount();
    constraints_.initClasses(constraintCount, 4);
    constraints_.setClassStart(kDiscarded, constraintCount);
    expressions_.initClasses(count, 3);
    scheduled_.init(count);
    setWorkBudget(kBaseWorkBudget + kWorkPerModelSlot * (uint64_t{count} + model_.operandTotal()));
    store_.saveBounds(snapshot_);
    // Users in compressed rows: an expression using an operand twice is
    // listed twice.
    userStart_.assign(static_cast<size_t>(count) + 1, 0);
    for (uint32_t p = 0; p < count; ++p) {
        const uint32_t* operands = model_.operands(p);
        for (uint32_t k = 0; k < model_.operandCount(p); ++k) ++userStart_[operands[k] + 1];
    }
    for (uint32_t e = 0; e < count; ++e) userStart_[e + 1] += userStart_[e];
    users_.resize(userStart_[count]);
    std::vector<uint32_t> next(userStart_.begin(), userStart_.end() - 1);
    for (uint32_t p = 0; p < count; ++p) {
        const uint32_t* operands = model_.operands(p);
        for (uint32_t k = 0; k < model_.operandCount(p); ++k) users_[next[operands[k]]++] = p;
    }
    for (uint32_t e = 0; e < count; ++e)
        if (userStart_[e] == userStart_[e + 1]) roots_.push_back(e);
}

CpEngine::~CpEngine() {
    if (store_.listener == this) store_.listener = nullptr;
}

void CpEngine::onBoundsChanged(uint32_t e) {
    scheduled_.insert(e);
    for (uint32_t k = userStart_[e]; k < userStart_[e + 1]; ++k) {
        const uint32_t u = users_[k];
        if (expressions_.classOf(u) != kInactive) scheduled_.insert(u);
    }
}

void CpEngine::activate(uint32_t e) {
    activationStack_.clear();
    uint32_t current = e;
    for (;;) {
        if (expressions_.classOf(current) == kInactive) {
            expressions_.setClass(current, kActive);
            scheduled_.insert(current);
            const uint32_t* operands = model_.operands(current);
            for (uint32_t k = 0; k < model_.operandCount(current); ++k)
                if (expressions_.classOf(operands[k]) == kInactive) activationStack_.push_back(operands[k]);
        }
        if (activationStack_.empty()) return;
        current = activationStack_.back();
        activationStack_.pop_back();
    }
}

void CpEngine::propagate() {
    // The member at place 0 runs first; removing it brings the most
    // recently scheduled member to the front.
    while (store_.emptied.empty() && !scheduled_.empty()) {
        if (workLeft_ == 0) {
            budgetSpent_ = true;
            break;
        }
        --workLeft_;
        const uint32_t e = scheduled_.member(0);
        scheduled_.remove(e);
        forward_.apply(e);
        backward_.apply(e);
    }
    scheduled_.clear();
}

void CpEngine::impose(uint32_t e) {
    if (model_.record(e).isConstraint()) store_.intersectInt(e, 1, 1);
    scheduled_.insert(e);
    propagate();
}

void CpEngine::saveBounds() { store_.saveBounds(snapshot_); }

void CpEngine::print(int32_t minimumVerbosity, const std::string& text) const {
    if (logger_.verbosity() >= minimumVerbosity) logger_.write(text + "\n");
}

// ---- Inconsistency core ----
//
// An additive deletion filter: constraints are added in turn until
// propagation empties a domain; the one whose addition did it belongs to the
// core. The search then restarts from the core with only the constraints
// added before it, and ends when the core alone empties a domain.

void CpEngine::computeInconsistencyCore(BInconsistency& inconsistency) {
    print(1, "Computing inconsistency core...");
    inconsistency.clear();
    store_.listener = nullptr;
    RequiredMarker marker(store_);
    marker.markFromConstraints();
    marker.markFromObjectives();
    ForwardSweep(store_, true).run(roots_);
    store_.listener = this;
    if (!store_.emptied.empty()) {
        print(1, "Inconsistency proven with only one cause.");
        inconsistency.setCauses({store_.emptied.front()});
        return;
    }
    for (;;) {
        addCandidates();
        if (store_.emptied.empty() || budgetSpent_) break;
        const uint32_t c = constraints_.item(constraints_.classEnd(kAdded) - 1);
        addToCore(c);
        if (constraints_.classSize(kCandidate) != 0) rebuildFromCore(c);
        if (budgetSpent_) break;
        if (!store_.emptied.empty()) {
            print(1, "Irreductible inconsistency core found with " + std::to_string(constraints_.classSize(kCore)) +
                         " causes.");
            storeCore(inconsistency);
            return;
        }
    }
    print(1, "Inconsistency could not be proven.");
}

void CpEngine::addCandidates() {
    while (store_.emptied.empty() && constraints_.classSize(kCandidate) != 0 && !budgetSpent_) {
        const uint32_t c = constraints_.item(constraints_.classStart(kCandidate));
        constraints_.setClass(c, kAdded);  // the last added
        const uint32_t e = model_.constraint(c);
        activate(e);
        propagate();
        if (store_.emptied.empty()) impose(e);
    }
    if (store_.emptied.empty()) return;
    const uint32_t size = constraints_.classSize(kCore) + constraints_.classSize(kAdded);
    if (size < bestSize_) {
        bestSize_ = size;
        print(1, "Inconsistency core found with " + std::to_string(size) + " causes.");
    }
    print(2, "\tCurrent irreductible size is " + std::to_string(constraints_.classSize(kCore) + 1));
}

void CpEngine::addToCore(uint32_t c) {
    // The move swaps c with the first added constraint, which now stands
    // last among the added ones.
    constraints_.setClass(c, kCore);
    // The constraints added before c are the next candidates, in their
    // order; those never added are discarded.
    constraints_.setClassStart(kDiscarded, constraints_.classStart(kCandidate));
    constraints_.setClassStart(kCandidate, constraints_.classStart(kAdded));
    print(10, ">>> add expression " + model_.expressionToString(model_.constraint(c)) + " to the core.");
}

void CpEngine::rebuildFromCore(uint32_t c) {
    // Back to the state with every core constraint propagated. Everything
    // the rules keep must go back with the bounds: the fixed bits travel in
    // the snapshot, and the cached array ranges may stem from a discarded
    // constraint's narrowing.
    store_.restoreBounds(snapshot_);
    store_.emptied.clear();
    forward_.clearCache();
    expressions_.setClassStart(kInactive, expressions_.classStart(kActive));
    const uint32_t e = model_.constraint(c);
    activate(e);
    propagate();
    impose(e);
    expressions_.setClassStart(kActive, expressions_.classStart(kInactive));
    if (store_.emptied.empty()) saveBounds();
}

void CpEngine::storeCore(BInconsistency& inconsistency) const {
    std::vector<uint32_t> causes;
    for (uint32_t p = constraints_.classStart(kCore); p < constraints_.classEnd(kCore); ++p)
        causes.push_back(model_.constraint(constraints_.item(p)));
    inconsistency.setCauses(std::move(causes));
}

}  // namespace tarvek
