#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "preprocess/BackwardBoundRules.h"
#include "preprocess/BoundStore.h"
#include "preprocess/ForwardBoundRules.h"
#include "search/IndexedSet.h"

namespace tarvek {

class BInconsistency;
class BModel;
class Logger;

// Event-driven bound propagation over a store: scheduled expressions run
// through their forward and backward rules, and every narrowing the store
// reports schedules the expression again with its active users, until no
// bound changes or a domain empties. Over it, the search for an
// inconsistency core: a small set of constraints that propagation alone
// proves contradictory.
class CpEngine final : public BoundsListener {
public:
    // Classes of the constraint partition and of the expression partition.
    enum ConstraintClass : uint32_t { kCore = 0, kAdded = 1, kCandidate = 2, kDiscarded = 3 };
    enum ExpressionClass : uint32_t { kCoreActive = 0, kActive = 1, kInactive = 2 };

    // The work budget of one core computation, in rule applications (a
    // forward and a backward rule on one scheduled expression): a base plus
    // an allowance per expression and per operand slot of the model. Past
    // it the computation ends as unproven: propagation over bounds that
    // shrink one unit per round (x + 1 <= y and y + 1 <= x over a wide
    // range) would otherwise run for as many rounds as the range is wide.
    static constexpr uint64_t kBaseWorkBudget = 20'000'000;
    static constexpr uint64_t kWorkPerModelSlot = 100;

    // Every constraint a candidate, every expression inactive; the store's
    // bounds as they are now are the first snapshot. The engine does not
    // listen to the store until the core computation makes it.
    explicit CpEngine(BoundStore& store);
    // Stops the store from calling a destroyed engine.
    ~CpEngine();
    CpEngine(const CpEngine&) = delete;
    CpEngine& operator=(const CpEngine&) = delete;

    // Schedules e and its active users.
    void onBoundsChanged(uint32_t e) override;
    // Makes e and every inactive expression below it active and schedules
    // them.
    void activate(uint32_t e);
    // Runs the scheduled expressions until nothing is scheduled, a domain
    // empties or the work budget is spent; leaves nothing scheduled.
    void propagate();
    // Forces a constraint true and propagates.
    void impose(uint32_t e);
    // The store's bounds and fixed bits become the snapshot.
    void saveBounds();

    // Fills the inconsistency with an irreducible core, a single expression
    // that cannot be defined, or nothing when propagation proves nothing.
    void computeInconsistencyCore(BInconsistency& inconsistency);

    void setWorkBudget(uint64_t budget) { workLeft_ = workBudget_ = budget; }
    // Rule applications made so far.
    uint64_t workDone() const { return workBudget_ - workLeft_; }
    bool budgetSpent() const { return budgetSpent_; }
    const IndexedSet& expressionPartition() const { return expressions_; }
    bool isScheduled(uint32_t e) const { return scheduled_.contains(e); }
    uint32_t scheduledCount() const { return scheduled_.count(); }

private:
    void addCandidates();
    void addToCore(uint32_t c);
    void rebuildFromCore(uint32_t c);
    void storeCore(BInconsistency& inconsistency) const;
    void print(int32_t minimumVerbosity, const std::string& text) const;

    BoundStore& store_;
    const BModel& model_;
    Logger& logger_;
    IndexedSet constraints_;
    IndexedSet expressions_;
    std::vector<uint32_t> activationStack_;
    IndexedSet scheduled_;
    BackwardBoundRules backward_;
    ForwardBoundRules forward_;
    BoundSnapshot snapshot_;
    std::vector<uint32_t> userStart_;
    std::vector<uint32_t> users_;
    std::vector<uint32_t> roots_;
    uint32_t bestSize_ = 0xFFFFFFFFu;
    uint64_t workBudget_ = 0;
    uint64_t workLeft_ = 0;
    bool budgetSpent_ = false;
};

}  // namespace tarvek
