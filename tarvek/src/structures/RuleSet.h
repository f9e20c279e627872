#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvek {

class Dag;
class DagFixedFields;
class RuleEngine;

// An implication between a few boolean decisions, read off a constraint at
// model close. Before a move is evaluated, the thread's RuleEngine applies
// the rules of the decisions the move changed: a rule that sees its
// constraint broken and exactly one way to repair it sets the decision that
// repairs it, so the move arrives already mended.
//
// In the bodies a variable "may move" only in the direction that does not
// undo the move's own change: canRaise(v) needs tvalue(v) < ub(v) and
// tvalue(v) >= value(v), canLower(v) needs lb(v) < tvalue(v) and
// tvalue(v) <= value(v).
class Rule {
public:
    virtual ~Rule() = default;
    // Repairs the rule on the tentative values when exactly one of its
    // variables may move, or marks the engine failed when none may.
    virtual void apply(RuleEngine& engine, Dag& dag) = 0;
    virtual uint32_t nbVariables() const = 0;
    // Kernel-graph node of the k-th variable.
    virtual uint32_t variable(uint32_t k) const = 0;
};

// A rule over two boolean decisions.
class BinaryRule : public Rule {
public:
    BinaryRule(uint32_t first, uint32_t second) : first(first), second(second) {}
    uint32_t nbVariables() const override { return 2; }
    uint32_t variable(uint32_t k) const override { return k == 0 ? first : second; }

    uint32_t first;
    uint32_t second;
};

// first <= second: first implies second.
class RuleLeq : public BinaryRule {
public:
    using BinaryRule::BinaryRule;
    void apply(RuleEngine& engine, Dag& dag) override;
};

// first or second.
class RuleOr : public BinaryRule {
public:
    using BinaryRule::BinaryRule;
    void apply(RuleEngine& engine, Dag& dag) override;
};

// Not both.
class RuleNand : public BinaryRule {
public:
    using BinaryRule::BinaryRule;
    void apply(RuleEngine& engine, Dag& dag) override;
};

// Exactly one.
class RuleXor : public BinaryRule {
public:
    using BinaryRule::BinaryRule;
    void apply(RuleEngine& engine, Dag& dag) override;
};

// lb(sum) <= constant + sum of coefficient(k) * operand k <= ub(sum), over a
// weighted integer sum whose operands are all boolean decisions.
class RuleSum : public Rule {
public:
    RuleSum(uint32_t sumNode, const DagFixedFields* dagFixedFields)
        : sumNode(sumNode), dagFixedFields(dagFixedFields) {}
    void apply(RuleEngine& engine, Dag& dag) override;
    uint32_t nbVariables() const override;
    uint32_t variable(uint32_t k) const override;

    uint32_t sumNode;
    const DagFixedFields* dagFixedFields;
};

// The rules of a closed graph with an index from each variable to the rules
// that mention it. Built once at close, read-only afterwards and shared by
// every thread.
class RuleSet {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Scans the graph's constraints for the patterns of the rule classes.
    // rulesSize 0 disables the rules; sums of more than rulesSize operands are
    // not looked at; a size of at least 3 also gives RuleSum. The caller has
    // refused the sizes below 0 and 1.
    void extract(const DagFixedFields& graph, int32_t rulesSize);
    // Appends a rule (taking ownership) and widens the variable range.
    void add(std::unique_ptr<Rule> rule);
    // Builds rulesByVariable.
    void index();
    // Drops every rule.
    void clear();

    bool empty() const { return rules.empty(); }
    uint32_t size() const { return static_cast<uint32_t>(rules.size()); }
    // The rules that mention a node, once per occurrence; empty outside the range.
    const std::vector<Rule*>& rulesOf(uint32_t node) const {
        if (node < minVariable || node > maxVariable) return noRules_;
        return rulesByVariable[node - minVariable];
    }

    const DagFixedFields* dagFixedFields = nullptr;
    std::vector<std::unique_ptr<Rule>> rules;
    uint32_t minVariable = kNone;
    uint32_t maxVariable = 0;
    std::vector<std::vector<Rule*>> rulesByVariable;

private:
    std::vector<Rule*> noRules_;
};

}  // namespace tarvek
