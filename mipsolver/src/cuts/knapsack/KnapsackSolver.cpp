/*
 * Puts one interface in front of four knapsack algorithms and shrinks the problem before the
 * chosen one runs. Init loads the full problem, asks the algorithm for profit bounds with each
 * item forced out and in, fixes the items whose bounds settle them, and loads what is left a
 * second time. Solve adds the profit of the items fixed in to the algorithm's result, and
 * ItemSelected translates the caller's item numbers into the reduced ones. Init has to come first,
 * since both rely on the maps it builds.
 */
#include "cuts/knapsack/KnapsackSolver.h"

#include <stdexcept>

#include "cuts/knapsack/Knapsack64ItemsSolver.h"
#include "cuts/knapsack/KnapsackBruteForceSolver.h"
#include "cuts/knapsack/KnapsackDynamicProgrammingSolver.h"
#include "cuts/knapsack/KnapsackGenericSolver.h"

namespace operations_research {

namespace {

std::shared_ptr<BaseKnapsackSolver> makeSolver(int32_t kind, const std::string& name) {
    switch (kind) {
    case KnapsackSolver::BruteForce:
        return std::make_shared<KnapsackBruteForceSolver>(name);
    case KnapsackSolver::Items64:
        return std::make_shared<Knapsack64ItemsSolver>(name);
    case KnapsackSolver::DynamicProgramming:
        return std::make_shared<KnapsackDynamicProgrammingSolver>(name);
    case KnapsackSolver::Generic:
        return std::make_shared<KnapsackGenericSolver>(name);
    default:
        throw std::invalid_argument("unknown knapsack solver kind");
    }
}

}  // namespace

KnapsackSolver::KnapsackSolver(int32_t kind, const std::string& name) : solver_(makeSolver(kind, name)) {}

KnapsackSolver::KnapsackSolver(const std::string& name) : KnapsackSolver(Generic, name) {}

KnapsackSolver::~KnapsackSolver() = default;

void KnapsackSolver::Init(const KnapsackProfits& profits, const KnapsackWeights& weights,
                          const KnapsackCapacities& capacities) {
    fixedProfit_ = 0;
    solved_ = false;
    solver_->Init(profits, weights, capacities);
    if (!reductionOn_) return;
    const int32_t n = static_cast<int32_t>(profits.size());
    const int32_t k = reduceProblem(n);
    // When every item is fixed, the algorithm is not loaded again: solved_ is already set and
    // Solve returns the fixed profit alone.
    if (k > 0) {
        for (int32_t i = 0; i < n; ++i)
            if (reduced_[i] && fixedValues_[i]) fixedProfit_ += profits[i];
    }
    if (k > 0 && k < n) initReducedProblem(profits, weights, capacities);
}

// The best lower bound over all items must be known before any is judged, hence two passes. With a
// best lower bound of 16, an item whose upper bound is 14 when forced in is fixed out, and one
// whose upper bound is 12 when forced out is fixed in. The comparison is strict, so a tie leaves
// the item open.
int32_t KnapsackSolver::reduceProblem(int32_t n) {
    reduced_.assign(n, false);
    fixedValues_.assign(n, false);
    indexMap_.resize(n);
    for (int32_t i = 0; i < n; ++i) indexMap_[i] = i;
    fixedProfit_ = 0;
    std::vector<int64_t> outBounds(n);
    std::vector<int64_t> inBounds(n);
    int64_t bestLower = 0;
    for (int32_t i = 0; i < n; ++i) {
        int64_t lower = 0;
        int64_t upper = 0;
        solver_->GetProfitBounds(i, false, &lower, &upper);
        outBounds[i] = upper;
        bestLower = std::max(bestLower, lower);
        solver_->GetProfitBounds(i, true, &lower, &upper);
        inBounds[i] = upper;
        bestLower = std::max(bestLower, lower);
    }
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (bestLower > inBounds[i]) {
            reduced_[i] = true;
            ++count;
        } else if (bestLower > outBounds[i]) {
            reduced_[i] = true;
            fixedValues_[i] = true;
            ++count;
        }
    }
    solved_ = count == n;
    return count;
}

void KnapsackSolver::initReducedProblem(const KnapsackProfits& profits, const KnapsackWeights& weights,
                                        const KnapsackCapacities& capacities) {
    const int32_t n = static_cast<int32_t>(profits.size());
    KnapsackProfits reducedProfits;
    for (int32_t i = 0; i < n; ++i) {
        if (reduced_[i]) continue;
        // Open items are renumbered without gaps: if item 1 of 0, 1, 2 is fixed, item 2 becomes
        // item 1 of the reduced problem. Items fixed in also use up their weight in each row
        // below.
        indexMap_[i] = static_cast<int32_t>(reducedProfits.size());
        reducedProfits.push_back(profits[i]);
    }
    KnapsackCapacities reducedCapacities = capacities;
    KnapsackWeights reducedWeights(capacities.size());
    for (size_t r = 0; r < capacities.size(); ++r) {
        const std::vector<int64_t>& row = weights.at(r);
        for (int32_t k = 0; k < n; ++k) {
            if (!reduced_[k])
                reducedWeights[r].push_back(row.at(k));
            else if (fixedValues_[k])
                reducedCapacities[r] -= row.at(k);
        }
    }
    solver_->Init(reducedProfits, reducedWeights, reducedCapacities);
}

int64_t KnapsackSolver::Solve() {
    int64_t profit = solved_ ? 0 : solver_->Solve();
    profit += fixedProfit_;
    if (!solved_) solved_ = solver_->IsSolved();
    return profit;
}

bool KnapsackSolver::ItemSelected(int32_t item) const {
    // Fixed items must be answered here, because the algorithm was loaded without them and their
    // indexMap_ entries do not point to reduced items.
    if (reductionOn_ && reduced_.at(item)) return fixedValues_[item];
    return solver_->ItemSelected(reductionOn_ ? indexMap_.at(item) : item);
}

}  // namespace operations_research
