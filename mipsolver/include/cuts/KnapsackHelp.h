#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "cuts/BalancedSubsetSum.h"
#include "cuts/knapsack/KnapsackSolver.h"
#include "memmanager/MemStl.h"
#include "model/Env.h"

namespace mipsolver {

// Solves 0/1 knapsack problems stated with real numbers: binary items with
// real profits, one or more rows of real weights and a real capacity per row.
// It scales the data to integers where it can, settles the items whose value
// the signs decide, complements items of negative weight and profit so that
// the solvers see non-negative data, picks a solver by the problem's shape,
// and maps the answer back and checks it against the given rows within 1e-6.
// Use: construct (and set a work limit) once; per problem Resize, the setters
// and Solve; after a true result GetObjective and GetSolution. The setters
// check no index.
class KnapsackHelp {
public:
    explicit KnapsackHelp(Env* env);
    ~KnapsackHelp();
    KnapsackHelp(const KnapsackHelp&) = delete;
    KnapsackHelp& operator=(const KnapsackHelp&) = delete;

    // Sets the row and item counts; new items are binary with bounds 0 and 1
    // and profit 0; resets the profit multiplier and the objective.
    void Resize(int32_t rows, int32_t n);
    void SetCapacity(int32_t row, double value) { capacities_[row] = value; }
    // The item's type (VnlVarType), bound key (VnlBnd) and bounds; only the
    // type is read: every item must be binary.
    void SetItem(int32_t item, uint8_t type, uint8_t key, double lower, double upper);
    void SetProfits(const double* profits);
    void SetProfit(int32_t item, double value) { profits_[item] = value; }
    void SetRowWeights(int32_t row, const double* weights);
    void SetWorkLimit(int64_t limit) { workLimit_ = limit; }

    // True when a best selection was found and passed the check. False for a
    // non-binary item, data that cannot be scaled where the solver needs
    // integers, an unreachable capacity, items without rows, or the work
    // limit. Errors of the solvers become Exc (VnlRetSpace for memory,
    // VnlRetPosBug otherwise).
    bool Solve();
    // The one-row solve of Solve, for a problem of one row of binary items.
    bool SolveSingleRow();

    double GetObjective() const { return objective_; }
    // solution[i] := 1.0 or 0.0 for every item.
    void GetSolution(double* solution) const;
    // The work the last solve counted (subset-sum steps, bound evaluations).
    int64_t GetWorkCounter() const { return workCounter_; }

private:
    // How the signs of an item's data settle it: taken whatever the rest
    // (gains profit, frees capacity), left out, complemented, or free.
    enum ItemFate : uint8_t { Free = 0, Taken = 1, Dropped = 2, Complemented = 3 };

    void resize(int32_t rows, int32_t n);
    bool solveRows();
    bool solveSingleRow();
    bool dataFinite() const;
    bool allBinary() const;
    // The multiplier that makes a list integral: kept (the profit multiplier)
    // or 1 (a row's) when the list is integral already; not positive when the
    // list cannot be scaled.
    double listMultiplier(const double* values, double kept) const;
    // Rounds the scaled profits, the row's scaled weights and capacity to
    // integers; false when a value or a sum could leave the safe range.
    bool integerProfits();
    bool integerRow(int32_t row);
    // Settles every item by the signs of its profit and weights (integer data
    // when integral is set, else the real data), then gathers the free items
    // with non-negative data and the capacities left for them. False when an
    // item's weights differ in sign or a capacity left is negative.
    bool settleItems(bool integral);
    // The item's solution from the solvers' value of it.
    void setSolution(int32_t item, bool value);
    // The objective and the row check over the given data.
    bool checkSolution();

    bool solveSubsetSum();
    bool solveIntegerRow();
    bool solveRealRow();

    Env* env_;
    int32_t rows_ = 0;
    int32_t n_ = 0;
    MemVector<double> capacities_;
    MemVector<uint8_t> types_;
    MemVector<uint8_t> keys_;
    MemVector<double> lowers_;
    MemVector<double> uppers_;
    MemVector<double> profits_;
    MemVector<double> weights_;  // row r at r * n
    MemVector<uint8_t> complemented_;
    double profitMultiplier_ = 1;
    MemVector<double> rowMultipliers_;
    MemVector<int32_t> solution_;
    double objective_ = 0;
    int64_t workLimit_ = std::numeric_limits<int64_t>::max();
    int64_t workCounter_ = 0;

    // The integer data the solvers receive.
    std::vector<int64_t> integerCapacities_;
    std::vector<int64_t> integerProfits_;
    std::vector<std::vector<int64_t>> integerWeights_;
    // The free items after settling, their data and the capacities left.
    MemVector<int32_t> freeItems_;
    MemVector<int32_t> freeResult_;
    operations_research::KnapsackProfits freeProfits_;
    operations_research::KnapsackWeights freeWeights_;
    operations_research::KnapsackCapacities freeCapacities_;
    double freeRealCapacity_ = 0;

    std::unique_ptr<operations_research::KnapsackSolver> bruteForce_;
    std::unique_ptr<operations_research::KnapsackSolver> items64_;
    std::unique_ptr<operations_research::KnapsackSolver> generic_;
    BalancedSubsetSum subsetSum_;
};

}  // namespace mipsolver
