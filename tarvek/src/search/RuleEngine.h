#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace tarvek {

class Dag;
class Rule;
class RuleSet;

// Applies the implication rules of the shared RuleSet to a move before its
// propagation. One per Dag, touched only by the Dag's thread. Each call hands
// the rules of the decisions changed since the last call to a first-in
// first-out queue and applies them until the queue is empty or a rule cannot
// repair itself; a rule that sets a decision queues that decision's other
// rules at once.
class RuleEngine {
public:
    RuleEngine() = default;
    RuleEngine(const RuleEngine&) = delete;
    RuleEngine& operator=(const RuleEngine&) = delete;

    // Binds the engine to its Dag and the graph's rules; reserves the queue.
    void attach(Dag& dag, const RuleSet& ruleSet);

    // Applies the rules to the current move; false when a rule failed. The
    // decisions set so far keep their values either way.
    bool propagate();
    // Queues every rule of the variable but the given one (which may be null).
    void enqueueRulesOf(uint32_t variable, const Rule* except);
    // Sets a boolean decision through the propagation and queues its other rules.
    void setDecision(uint32_t variable, int64_t value, const Rule* by);
    void fail() { failed = true; }

    bool hasRules() const;
    // "Nb propagated rules : ..., nb propagated vars : ..., nb failures : ...."
    // or "No rules.", then a new line.
    void printStatistics(std::ostream& out) const;

    uint64_t nbPropagatedVariables = 0;
    uint64_t nbPropagatedRules = 0;
    uint64_t nbFailures = 0;
    const RuleSet* ruleSet = nullptr;
    Dag* dag = nullptr;
    bool failed = false;
    // Position in the propagation's changed-decisions list up to which the
    // decisions were handed to the rules; back to 0 at every commit and
    // rollback, when the list is emptied.
    uint32_t nextChange = 0;

private:
    // The queue: entries from head_ on are pending. Emptied after each call,
    // so its capacity is only reached again, never exceeded in steady state.
    std::vector<Rule*> queue_;
    size_t head_ = 0;
};

}  // namespace tarvek
