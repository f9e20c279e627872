#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cuts/knapsack/BaseKnapsackSolver.h"

namespace operations_research {

// Dynamic programming over the capacities 0..C of the first row: O(C) memory
// and O(n C) time per pass. The best selection is traced back by repeated
// passes over shrinking capacities and item ranges. Needs a non-negative
// capacity and non-negative weights.
class KnapsackDynamicProgrammingSolver : public BaseKnapsackSolver {
public:
    explicit KnapsackDynamicProgrammingSolver(const std::string& name) : BaseKnapsackSolver(name) {}

    void Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
              const KnapsackCapacities& capacities) override;
    int64_t Solve() override;
    bool ItemSelected(int32_t item) const override;

private:
    static constexpr int32_t kNoItem = -1;

    // Fills the tables for capacity c and the first k items; returns the last
    // item that improved the best profit at c, kNoItem when none did.
    int32_t solveSubProblem(int64_t c, int32_t k);

    std::vector<int64_t> profits_;
    std::vector<int64_t> weights_;
    int64_t capacity_ = 0;
    std::vector<int64_t> bestProfits_;  // by capacity
    std::vector<int32_t> lastItems_;    // by capacity
    std::vector<bool> selected_;
};

}  // namespace operations_research
