#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "nodes/ViolationCounter.h"

namespace tarvek {

class Dag;
class DagFixedFields;
class LoadableSolution;
class NodeSolution;
class LoadableNodeSolution;

// A non-owning reference to a callable taking one index, passed by value
// through the chains of solutions without allocating. Calling an empty one
// throws std::bad_function_call.
class IndexVisitor {
public:
    IndexVisitor() = default;
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, IndexVisitor>)
    explicit IndexVisitor(F& f)
        : object_(static_cast<void*>(&f)), call_([](void* o, uint32_t k) { (*static_cast<F*>(o))(k); }) {}

    void operator()(uint32_t k) const {
        if (call_ == nullptr) throw std::bad_function_call();
        call_(object_, k);
    }
    explicit operator bool() const { return call_ != nullptr; }

private:
    void* object_ = nullptr;
    void (*call_)(void*, uint32_t) = nullptr;
};

// The node of decision index k: decisions are numbered through the graph's
// all-decisions classes (booleans, integers, doubles, lists), each class
// taken whole.
uint32_t decisionNode(const DagFixedFields& graph, uint32_t k);
// The decision index of a node, all ones when it is no decision.
uint32_t decisionIndex(const DagFixedFields& graph, uint32_t node);
// The node of auxiliary index k, and the auxiliary index of a node (all ones
// when it is none).
uint32_t auxiliaryNode(const DagFixedFields& graph, uint32_t k);
uint32_t auxiliaryIndex(const DagFixedFields& graph, uint32_t node);
// The structured index of a list decision or knapsack node: its position
// among the graph's collection nodes.
uint32_t structuredIndex(const DagFixedFields& graph, uint32_t node);
uint32_t decisionCount(const DagFixedFields& graph);
uint32_t auxiliaryCount(const DagFixedFields& graph);
uint32_t structuredCount(const DagFixedFields& graph);

// The saved state of every decision of a closed model with the evaluation
// summary (violations and objective values) of that state. Solutions form
// chains: a root holds every value, an incremental solution only what differs
// from the solution below it, a transaction what the Dag committed since it
// was last committed.
class Solution {
public:
    explicit Solution(const DagFixedFields& graph);
    virtual ~Solution() = default;
    Solution(const Solution&) = delete;
    Solution& operator=(const Solution&) = delete;

    // The value of decision (auxiliary) i changes from previous to value.
    virtual void changeDecision(uint32_t i, int64_t previous, int64_t value) = 0;
    virtual void changeAuxiliary(uint32_t i, int64_t previous, int64_t value) = 0;
    // The solution this one is layered on; null for a root.
    virtual const Solution* parent() const = 0;
    virtual Solution* parent() = 0;
    // Calls the visitor with every index whose value may differ between this
    // solution and the ancestor (a null ancestor: every index down to the root).
    // The visitor must not change the solutions it walks: collect first.
    virtual void forEachDecisionDifference(const Solution* ancestor, IndexVisitor visitor) const = 0;
    virtual void forEachAuxiliaryDifference(const Solution* ancestor, IndexVisitor visitor) const = 0;
    virtual void forEachPartDifference(const Solution* ancestor, IndexVisitor visitor) const = 0;
    // The part of a structured node.
    virtual const NodeSolution* nodePart(uint32_t node) const = 0;
    virtual NodeSolution* nodePart(uint32_t node) = 0;

    // 1 when this solution is better than the other, -1 when worse, 0 when
    // they rank equal; objectives are compared up to nbObjectives.
    int32_t compare(const Solution& other, uint32_t nbObjectives) const;

    const DagFixedFields& graph() const { return *graph_; }
    const ViolationCounter& violation() const { return violation_; }
    ViolationCounter& violation() { return violation_; }
    const std::vector<int64_t>& objectiveValues() const { return objectiveValues_; }
    std::vector<int64_t>& objectiveValues() { return objectiveValues_; }
    uint32_t nbObjectiveValues() const { return nbObjectiveValues_; }
    void setNbObjectiveValues(uint32_t count) { nbObjectiveValues_ = count; }
    // Copies the violation snapshot and the objective values of another solution.
    void copySummary(const Solution& other);

protected:
    int32_t compareObjective(uint32_t k, int64_t x, int64_t y) const;

    const DagFixedFields* graph_;
    ViolationCounter violation_;
    std::vector<int64_t> objectiveValues_;
    uint32_t nbObjectiveValues_ = 0;
};

// A solution that can be loaded into a Dag and carry other solutions layered
// on it. It owns them: destroying it destroys those still layered on it.
class LoadableSolution : public Solution {
public:
    explicit LoadableSolution(const DagFixedFields& graph) : Solution(graph) {}
    ~LoadableSolution() override;

    virtual int64_t decisionValue(uint32_t i) const = 0;
    virtual void setDecisionInt(uint32_t i, int64_t word) = 0;
    virtual void setDecisionDouble(uint32_t i, double x) = 0;
    virtual int64_t auxiliaryValue(uint32_t i) const = 0;
    virtual void setAuxiliaryInt(uint32_t i, int64_t word) = 0;
    virtual void setAuxiliaryDouble(uint32_t i, double x) = 0;
    // Notices of a change of the parent's values.
    virtual void parentDecisionChangedInt(uint32_t i, int64_t oldWord, int64_t newWord) = 0;
    virtual void parentAuxiliaryChangedInt(uint32_t i, int64_t oldWord, int64_t newWord) = 0;
    virtual void parentDecisionChangedDouble(uint32_t i, double oldValue, double newValue) = 0;
    virtual void parentAuxiliaryChangedDouble(uint32_t i, double oldValue, double newValue) = 0;
    const LoadableNodeSolution* loadablePart(uint32_t node) const;
    LoadableNodeSolution* loadablePart(uint32_t node);
    // The part of a structured node, as a loadable part.
    const NodeSolution* nodePart(uint32_t node) const override = 0;
    NodeSolution* nodePart(uint32_t node) override = 0;

    void addLayered(LoadableSolution* solution) { layered_.push_back(solution); }
    void removeLayered(LoadableSolution* solution);
    const std::vector<LoadableSolution*>& layered() const { return layered_; }

    void notifyDecisionChangedInt(uint32_t i, int64_t oldWord, int64_t newWord);
    void notifyDecisionChangedDouble(uint32_t i, double oldValue, double newValue);
    void notifyAuxiliaryChangedInt(uint32_t i, int64_t oldWord, int64_t newWord);
    void notifyAuxiliaryChangedDouble(uint32_t i, double oldValue, double newValue);

protected:
    // Sets a decision (auxiliary) through the setter its node's type calls for.
    void changeValue(bool auxiliary, uint32_t i, int64_t value);

private:
    std::vector<LoadableSolution*> layered_;
};

// Per-node part of a solution, for the structured nodes (list decisions and
// knapsack nodes), whose state is more than one word.
class NodeSolution {
public:
    NodeSolution() = default;
    NodeSolution(const NodeSolution&) = delete;
    NodeSolution& operator=(const NodeSolution&) = delete;

    const Solution* owner() const { return owner_; }
    Solution* owner() { return owner_; }
    uint32_t node() const { return node_; }
    // The part of the same node in the owner's parent; null for a root.
    const NodeSolution* parentPart() const;
    NodeSolution* parentPart();

protected:
    ~NodeSolution() = default;
    void setOwner(Solution* owner, uint32_t node) {
        owner_ = owner;
        node_ = node;
    }

private:
    uint32_t node_ = 0;
    Solution* owner_ = nullptr;
};

// Part of a root or incremental solution.
class LoadableNodeSolution : public NodeSolution {
public:
    virtual void copyFrom(const LoadableNodeSolution& other) = 0;
    // Writes the saved state into the node's tentative state and schedules it.
    virtual void loadInto(Dag& dag) const = 0;
    virtual ~LoadableNodeSolution() = default;
    virtual void attach(Solution* owner, uint32_t node) { setOwner(owner, node); }
};

// Part of a transaction.
class NodeTransaction : public NodeSolution {
public:
    virtual ~NodeTransaction() = default;
    virtual void attach(Solution* owner, uint32_t node) { setOwner(owner, node); }
    // Records what differs between the solution's part and the Dag's node.
    virtual void recordDifference(const Solution& solution, Dag& dag) = 0;
    // Records the node's state before the commit now under way.
    virtual void recordPendingChange(Dag& dag) = 0;
    // Pushes the node's committed state into the target part.
    virtual void commitInto(Dag& dag, NodeSolution* target) = 0;
    // Restores the recorded state into the Dag.
    virtual void rollBack(Dag& dag) = 0;
};

// Parts of the structured node kinds. List and knapsack parts are made by
// the classes of those nodes; a kind without a part class is refused with
// KernelError INTERNAL.
std::unique_ptr<LoadableNodeSolution> makeRootNodeSolution(const DagFixedFields& graph, uint32_t node);
std::unique_ptr<LoadableNodeSolution> makeIncrementalNodeSolution(const DagFixedFields& graph, uint32_t node);
std::unique_ptr<NodeTransaction> makeNodeTransaction(const DagFixedFields& graph, uint32_t node);

}  // namespace tarvek
