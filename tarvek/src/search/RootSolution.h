#pragma once

#include <memory>
#include <vector>

#include "search/Solution.h"

namespace tarvek {

// The full solution a solver holds: every decision value, every auxiliary
// value and every node part. Written only between rounds, while the search
// threads whose incremental solutions are layered on it are idle.
class RootSolution : public LoadableSolution {
public:
    explicit RootSolution(const DagFixedFields& graph);
    ~RootSolution() override;

    void changeDecision(uint32_t i, int64_t previous, int64_t value) override;
    void changeAuxiliary(uint32_t i, int64_t previous, int64_t value) override;
    const Solution* parent() const override { return nullptr; }
    Solution* parent() override { return nullptr; }
    void forEachDecisionDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    void forEachAuxiliaryDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    void forEachPartDifference(const Solution* ancestor, IndexVisitor visitor) const override;
    const NodeSolution* nodePart(uint32_t node) const override;
    NodeSolution* nodePart(uint32_t node) override;

    int64_t decisionValue(uint32_t i) const override { return decisionValues_[i]; }
    void setDecisionInt(uint32_t i, int64_t word) override;
    void setDecisionDouble(uint32_t i, double x) override;
    int64_t auxiliaryValue(uint32_t i) const override { return auxiliaryValues_[i]; }
    void setAuxiliaryInt(uint32_t i, int64_t word) override;
    void setAuxiliaryDouble(uint32_t i, double x) override;
    // A root has no parent: the notices never come.
    void parentDecisionChangedInt(uint32_t, int64_t, int64_t) override {}
    void parentAuxiliaryChangedInt(uint32_t, int64_t, int64_t) override {}
    void parentDecisionChangedDouble(uint32_t, double, double) override {}
    void parentAuxiliaryChangedDouble(uint32_t, double, double) override {}

    uint32_t decisionCount() const { return static_cast<uint32_t>(decisionValues_.size()); }
    uint32_t auxiliaryCount() const { return static_cast<uint32_t>(auxiliaryValues_.size()); }

private:
    std::vector<int64_t> decisionValues_;
    std::vector<int64_t> auxiliaryValues_;
    std::vector<std::unique_ptr<LoadableNodeSolution>> parts_;
};

}  // namespace tarvek
