/*
 * Turns changed decisions into queued rules and applies them in order of arrival. A rule under way
 * can call back into setDecision or fail, so the queue and the failure flag may change inside
 * propagate's loop.
 */
#include "search/RuleEngine.h"

#include <ostream>

#include "nodes/Dag.h"
#include "structures/RuleSet.h"

namespace tarvek {

void RuleEngine::attach(Dag& owner, const RuleSet& rules) {
    dag = &owner;
    ruleSet = &rules;
    size_t occurrences = 0;
    for (const auto& list : rules.rulesByVariable) occurrences += list.size();
    queue_.reserve(occurrences);
}

bool RuleEngine::hasRules() const { return ruleSet != nullptr && !ruleSet->empty(); }

void RuleEngine::enqueueRulesOf(uint32_t variable, const Rule* except) {
    // Nothing filters duplicates: a rule listed under two changed variables is queued twice.
    for (Rule* rule : ruleSet->rulesOf(variable))
        if (rule != except) queue_.push_back(rule);
}

void RuleEngine::setDecision(uint32_t variable, int64_t value, const Rule* by) {
    dag->propagation().setIntValue(*dag, variable, value);
    enqueueRulesOf(variable, by);
}

bool RuleEngine::propagate() {
    if (!hasRules()) return true;
    const std::vector<uint32_t>& changed = dag->propagation().changedDecisions();
    for (size_t i = nextChange; i < changed.size(); ++i) enqueueRulesOf(changed[i], nullptr);
    failed = false;
    // Measured after the outside changes were queued, so growth from 3 to 5 entries counts 2
    // variables set during the rules.
    const size_t before = changed.size();
    // The size is read again on each pass, and entries are reached by index because an append may
    // reallocate the queue.
    while (head_ < queue_.size()) {
        Rule* rule = queue_[head_++];
        rule->apply(*this, *dag);
        ++nbPropagatedRules;
        if (failed) break;
    }
    nbPropagatedVariables += changed.size() - before;
    if (failed) ++nbFailures;
    queue_.clear();
    head_ = 0;
    // Also skips the decisions set by rules, whose other rules setDecision already queued.
    nextChange = static_cast<uint32_t>(changed.size());
    return !failed;
}

void RuleEngine::printStatistics(std::ostream& out) const {
    if (hasRules()) {
        out << "Nb propagated rules : " << nbPropagatedRules << ", nb propagated vars : " << nbPropagatedVariables
            << ", nb failures : " << nbFailures << ".";
    } else {
        out << "No rules.";
    }
    out << std::endl;
}

}  // namespace tarvek
