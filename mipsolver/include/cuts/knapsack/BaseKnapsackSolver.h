#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The knapsack solvers: 0/1 knapsack problems with 64-bit integer profits, one
// or more rows of 64-bit integer weights and one capacity per row. A selection
// is feasible when the selected weights of every row add up to at most the
// row's capacity; the best one has the largest profit. They use the standard
// heap and containers and raise only the standard library's errors.
namespace operations_research {

// One problem: a profit per item, a weight vector per row (one entry per item)
// and a capacity per row.
using KnapsackProfits = std::vector<int64_t>;
using KnapsackWeights = std::vector<std::vector<int64_t>>;
using KnapsackCapacities = std::vector<int64_t>;

// The abstract solver: Init takes a problem, Solve finds its best selection,
// ItemSelected reads the selection.
class BaseKnapsackSolver {
public:
    explicit BaseKnapsackSolver(const std::string& name) : name_(name) {}
    virtual ~BaseKnapsackSolver() = default;
    BaseKnapsackSolver(const BaseKnapsackSolver&) = delete;
    BaseKnapsackSolver& operator=(const BaseKnapsackSolver&) = delete;

    // Replaces the problem held by the solver.
    virtual void Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
                      const KnapsackCapacities& capacities) = 0;

    // Bounds on the best profit with the item fixed in (in true) or out; the
    // base knows nothing: 0 and INT64_MAX.
    virtual void GetProfitBounds(int32_t item, bool in, int64_t* lower, int64_t* upper);

    // Finds the best selection and returns its profit; sets the solved flag.
    virtual int64_t Solve() = 0;

    // Whether the item is in the best selection of the last Solve.
    virtual bool ItemSelected(int32_t item) const = 0;

    // A copy of the name given at construction.
    virtual std::string GetName() const { return name_; }

    // True once Solve ran on the problem.
    bool IsSolved() const { return solved_; }

protected:
    bool solved_ = false;

private:
    std::string name_;
};

}  // namespace operations_research
