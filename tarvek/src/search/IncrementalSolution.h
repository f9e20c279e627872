#pragma once

#include <memory>
#include <vector>

#include "search/IndexedSet.h"
#include "search/Solution.h"

namespace tarvek {

// A thread's solution layered on another loadable solution (the root): it
// stores only the values that differ from its parent and keeps its own view
// when the parent changes (an inherited value the parent changes becomes an
// own value holding the old one).
class IncrementalSolution : public LoadableSolution {
public:
    // Registers with the parent and starts equal to it.
    explicit IncrementalSolution(LoadableSolution& parent);
    ~IncrementalSolution() override;

    void changeDecision(uint32_t i, int64_t previous, int64_t value) override;
    void changeAuxiliary(uint32_t i, int64_t previous, int64_t value) override;
    const Solution* parent() const override { return parent_; }
    Solution* parent() override { return parent_; }
    void forEachDecisionDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    void forEachAuxiliaryDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    void forEachPartDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    const NodeSolution* nodePart(uint32_t node) const override;
    NodeSolution* nodePart(uint32_t node) override;

    int64_t decisionValue(uint32_t i) const override;
    void setDecisionInt(uint32_t i, int64_t word) override;
    void setDecisionDouble(uint32_t i, double x) override;
    int64_t auxiliaryValue(uint32_t i) const override;
    void setAuxiliaryInt(uint32_t i, int64_t word) override;
    void setAuxiliaryDouble(uint32_t i, double x) override;
    void parentDecisionChangedInt(uint32_t i, int64_t oldWord, int64_t newWord) override;
    void parentAuxiliaryChangedInt(uint32_t i, int64_t oldWord, int64_t newWord) override;
    void parentDecisionChangedDouble(uint32_t i, double oldValue, double newValue) override;
    void parentAuxiliaryChangedDouble(uint32_t i, double oldValue, double newValue) override;
    // Marks a structured node's part as differing from the parent's, or not.
    void setPartChanged(uint32_t k, bool changed);

    const IndexedSet& changedDecisions() const { return changedDecisions_; }
    const IndexedSet& changedAuxiliaries() const { return changedAuxiliaries_; }
    const IndexedSet& changedParts() const { return changedParts_; }

private:
    LoadableSolution* parent_;
    std::vector<int64_t> decisionValues_;
    std::vector<int64_t> auxiliaryValues_;
    IndexedSet changedDecisions_;
    IndexedSet changedAuxiliaries_;
    IndexedSet changedParts_;
    std::vector<std::unique_ptr<LoadableNodeSolution>> parts_;
};

}  // namespace tarvek
