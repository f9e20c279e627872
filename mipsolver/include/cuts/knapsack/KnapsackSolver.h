#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cuts/knapsack/BaseKnapsackSolver.h"

namespace operations_research {

// The facade over one knapsack solver: it creates the solver, fixes the items
// whose value the solver's profit bounds force, hands the rest to the solver
// and maps the answer back. Use: construct; then per problem Init, Solve and
// any number of ItemSelected.
class KnapsackSolver {
public:
    enum SolverKind : int32_t {
        BruteForce = 0,
        Items64 = 1,
        DynamicProgramming = 2,
        Generic = 3,
    };

    // A solver of the kind; another kind raises std::invalid_argument.
    KnapsackSolver(int32_t kind, const std::string& name);
    // A generic (branch-and-bound, any number of rows) solver.
    explicit KnapsackSolver(const std::string& name);
    ~KnapsackSolver();
    KnapsackSolver(const KnapsackSolver&) = delete;
    KnapsackSolver& operator=(const KnapsackSolver&) = delete;

    // Takes a new problem, fixes what the bounds force and gives the solver
    // the rest.
    void Init(const KnapsackProfits& profits, const KnapsackWeights& weights, const KnapsackCapacities& capacities);

    // The best profit, the fixed items' included. A second call without a new
    // Init returns the profit of the items fixed in alone.
    int64_t Solve();

    // Whether the item is in the best selection.
    bool ItemSelected(int32_t item) const;

private:
    // Fixes each item whose bounds with it in (out) fall below the best lower
    // bound found; returns the number fixed.
    int32_t reduceProblem(int32_t n);
    void initReducedProblem(const KnapsackProfits& profits, const KnapsackWeights& weights,
                            const KnapsackCapacities& capacities);

    std::shared_ptr<BaseKnapsackSolver> solver_;
    std::vector<bool> reduced_;
    std::vector<bool> fixedValues_;
    std::vector<int32_t> indexMap_;
    bool solved_ = false;
    int64_t fixedProfit_ = 0;
    bool reductionOn_ = true;
};

}  // namespace operations_research
