#include "cuts/KnapsackHelp.h"

#include <algorithm>
#include <cmath>

#include "KnapsackWorkArray.h"
#include "cuts/RealKnapsack.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/cuts/knapsackhelp";

// A value is integral within this.
constexpr double kIntegralTolerance = 1e-10;
// The multipliers tried, in order, for a list that is not integral, and the
// largest one (each candidate grows by powers of ten up to it).
constexpr double kScaleCandidates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25};
constexpr int32_t kScaleCandidateCount = sizeof(kScaleCandidates) / sizeof(kScaleCandidates[0]);
constexpr double kMaxMultiplier = 1e10;
// A scaled capacity within this below an integer rounds up to it.
constexpr double kCapacitySlack = 1e-6;
// A solution may exceed a capacity by this much.
constexpr double kCheckTolerance = 1e-6;
// Real profits and weights this close make a subset-sum problem.
constexpr double kSubsetSumTolerance = 1e-6;
// Scaled values and the sums of their magnitudes stay within 2^62, so that no
// sum a solver forms (capacity plus rejected weights, profit plus a bound
// correction) leaves the int64 range.
constexpr double kIntegerLimit = 4611686018427387904.0;
constexpr int64_t kIntegerSumLimit = int64_t{1} << 62;
// Integers and their sums are exact in doubles up to 2^52.
constexpr double kExactIntegerSum = 4503599627370496.0;
// Exhaustive enumeration up to this many items (32,768 subsets); the bit-mask
// search up to 64.
constexpr int32_t kMaxBruteForceItems = 15;
constexpr int32_t kMax64Items = 64;

bool integral(double v) { return isIntegral(v, kIntegralTolerance); }

// The helper's containers count under the cuts' memory module.
template <class T>
MemStl<T> allocator(Env* env) {
    return MemStl<T>(&env->GetMemory()->Manager(), MemModuleMipCuts);
}

}  // namespace

// The facades come from the standard heap: a failure there becomes Exc too.
KnapsackHelp::KnapsackHelp(Env* env) try
    : env_(env),
      capacities_(allocator<double>(env)),
      types_(allocator<uint8_t>(env)),
      keys_(allocator<uint8_t>(env)),
      lowers_(allocator<double>(env)),
      uppers_(allocator<double>(env)),
      profits_(allocator<double>(env)),
      weights_(allocator<double>(env)),
      complemented_(allocator<uint8_t>(env)),
      rowMultipliers_(allocator<double>(env)),
      solution_(allocator<int32_t>(env)),
      freeItems_(allocator<int32_t>(env)),
      freeResult_(allocator<int32_t>(env)),
      bruteForce_(std::make_unique<operations_research::KnapsackSolver>(
          operations_research::KnapsackSolver::BruteForce, "")),
      items64_(std::make_unique<operations_research::KnapsackSolver>(operations_research::KnapsackSolver::Items64,
                                                                      "")),
      generic_(std::make_unique<operations_research::KnapsackSolver>("")),
      subsetSum_(env) {
} catch (...) {
    RaiseGuarded();
}

KnapsackHelp::~KnapsackHelp() = default;

void KnapsackHelp::Resize(int32_t rows, int32_t n) {
    Guarded([&] { resize(rows, n); });
}

void KnapsackHelp::resize(int32_t rows, int32_t n) {
    rows_ = rows;
    n_ = n;
    capacities_.resize(rows, 0.0);
    types_.resize(n, VnlVarTypeBin);
    keys_.resize(n, VnlBndRa);
    lowers_.resize(n, 0.0);
    uppers_.resize(n, 1.0);
    profits_.resize(n, 0.0);
    weights_.resize(size_t(rows) * size_t(n), 0.0);
    complemented_.resize(n, 0);
    rowMultipliers_.resize(rows, 1.0);
    solution_.resize(n, 0);
    integerCapacities_.resize(rows, 0);
    integerProfits_.resize(n, 0);
    integerWeights_.resize(rows);
    for (std::vector<int64_t>& row : integerWeights_) row.resize(n, 0);
    profitMultiplier_ = 1;
    objective_ = 0;
}

void KnapsackHelp::SetItem(int32_t item, uint8_t type, uint8_t key, double lower, double upper) {
    types_[item] = type;
    keys_[item] = key;
    lowers_[item] = lower;
    uppers_[item] = upper;
}

void KnapsackHelp::SetProfits(const double* profits) { std::copy(profits, profits + n_, profits_.begin()); }

void KnapsackHelp::SetRowWeights(int32_t row, const double* weights) {
    std::copy(weights, weights + n_, weights_.begin() + size_t(row) * size_t(n_));
}

void KnapsackHelp::GetSolution(double* solution) const {
    for (int32_t i = 0; i < n_; ++i) solution[i] = solution_[i] ? 1.0 : 0.0;
}

bool KnapsackHelp::allBinary() const {
    return std::all_of(types_.begin(), types_.begin() + n_, [](uint8_t t) { return t == VnlVarTypeBin; });
}

bool KnapsackHelp::dataFinite() const {
    const auto finite = [](double v) { return std::isfinite(v); };
    // An infinite capacity is a row that binds nothing (or nothing fits).
    return std::all_of(profits_.begin(), profits_.begin() + n_, finite) &&
           std::all_of(weights_.begin(), weights_.begin() + size_t(rows_) * size_t(n_), finite) &&
           std::none_of(capacities_.begin(), capacities_.begin() + rows_, [](double c) { return std::isnan(c); });
}

double KnapsackHelp::listMultiplier(const double* values, double kept) const {
    if (std::all_of(values, values + n_, integral)) return kept;
    return findRowIntegerScale(n_, values, kScaleCandidateCount, kScaleCandidates, kMaxMultiplier,
                               kIntegralTolerance, true);
}

bool KnapsackHelp::integerProfits() {
    int64_t sum = 0;
    for (int32_t i = 0; i < n_; ++i) {
        const double v = nearestInteger(profits_[i] * profitMultiplier_);
        if (!(std::fabs(v) <= kIntegerLimit)) return false;
        integerProfits_[i] = static_cast<int64_t>(v);
        sum += std::abs(integerProfits_[i]);
        if (sum > kIntegerSumLimit) return false;
    }
    return true;
}

bool KnapsackHelp::integerRow(int32_t row) {
    const double m = rowMultipliers_[row];
    const double* w = weights_.data() + size_t(row) * size_t(n_);
    std::vector<int64_t>& iw = integerWeights_[row];
    int64_t sum = 0;
    int64_t lowest = 0;   // the smallest activity: every negative weight in
    int64_t highest = 0;  // the largest: every positive weight in
    for (int32_t i = 0; i < n_; ++i) {
        const double v = nearestInteger(w[i] * m);
        if (!(std::fabs(v) <= kIntegerLimit)) return false;
        iw[i] = static_cast<int64_t>(v);
        sum += std::abs(iw[i]);
        if (sum > kIntegerSumLimit) return false;
        (iw[i] < 0 ? lowest : highest) += iw[i];
    }
    // A capacity at or beyond the largest activity binds nothing, and one
    // below the smallest admits nothing: both are held within the activity
    // range, so that no capacity leaves it.
    const double c = capacities_[row] * m + kCapacitySlack;
    if (c >= static_cast<double>(highest))
        integerCapacities_[row] = highest;
    else if (c < static_cast<double>(lowest))
        integerCapacities_[row] = lowest - 1;
    else
        integerCapacities_[row] = static_cast<int64_t>(std::floor(c));
    return true;
}

bool KnapsackHelp::settleItems(bool integerData) {
    freeItems_.clear();
    freeProfits_.clear();
    freeWeights_.resize(rows_);
    for (std::vector<int64_t>& row : freeWeights_) row.clear();
    freeCapacities_.assign(integerCapacities_.begin(), integerCapacities_.begin() + rows_);
    double realCapacity = rows_ > 0 ? capacities_[0] : 0.0;
    const auto weight = [&](int32_t r, int32_t i) {
        return integerData ? static_cast<double>(integerWeights_[r][i]) : weights_[size_t(r) * size_t(n_) + i];
    };
    for (int32_t i = 0; i < n_; ++i) {
        const double p = integerData ? static_cast<double>(integerProfits_[i]) : profits_[i];
        bool noPositive = true;
        bool noNegative = true;
        for (int32_t r = 0; r < rows_; ++r) {
            const double w = weight(r, i);
            noPositive = noPositive && w <= 0;
            noNegative = noNegative && w >= 0;
        }
        // An item that gains profit and frees capacity in every row is taken,
        // one that costs both is left out; one that frees capacity at a loss
        // is complemented, so that the solvers see non-negative data.
        ItemFate fate;
        if (p >= 0 && noPositive)
            fate = Taken;
        else if (p <= 0 && noNegative)
            fate = Dropped;
        else if (noPositive)
            fate = Complemented;
        else if (noNegative)
            fate = Free;
        else
            return false;  // weights of both signs: no complementing makes them non-negative
        complemented_[i] = fate == Complemented;
        solution_[i] = fate == Taken;
        if (fate == Taken || fate == Complemented) {
            for (int32_t r = 0; r < rows_; ++r) {
                if (integerData)
                    freeCapacities_[r] -= integerWeights_[r][i];
                else
                    realCapacity -= weights_[size_t(r) * size_t(n_) + i];
            }
        }
        if (fate == Free || fate == Complemented) {
            freeItems_.push_back(i);
            if (integerData) {
                const int64_t sign = fate == Complemented ? -1 : 1;
                freeProfits_.push_back(sign * integerProfits_[i]);
                for (int32_t r = 0; r < rows_; ++r) freeWeights_[r].push_back(sign * integerWeights_[r][i]);
            }
        }
    }
    // A negative capacity left means that not even the lightest selection fits.
    if (integerData) return std::all_of(freeCapacities_.begin(), freeCapacities_.end(), [](int64_t c) { return c >= 0; });
    // Real sums of a tight row may end a rounding error below 0.
    if (realCapacity < -kCheckTolerance) return false;
    freeRealCapacity_ = std::max(realCapacity, 0.0);
    return true;
}

void KnapsackHelp::setSolution(int32_t item, bool value) { solution_[item] = complemented_[item] ? !value : value; }

bool KnapsackHelp::checkSolution() {
    objective_ = 0;
    for (int32_t i = 0; i < n_; ++i)
        if (solution_[i]) objective_ += profits_[i];
    for (int32_t r = 0; r < rows_; ++r) {
        const double* w = weights_.data() + size_t(r) * size_t(n_);
        double activity = 0;
        for (int32_t i = 0; i < n_; ++i)
            if (solution_[i]) activity += w[i];
        if (activity > capacities_[r] + kCheckTolerance) return false;
    }
    return true;
}

bool KnapsackHelp::Solve() {
    return Guarded([&] {
        if (allBinary() && rows_ == 1) return solveSingleRow();
        return solveRows();
    });
}

bool KnapsackHelp::SolveSingleRow() {
    return Guarded([&] { return solveSingleRow(); });
}

bool KnapsackHelp::solveRows() {
    objective_ = 0;
    workCounter_ = 0;
    std::fill(complemented_.begin(), complemented_.end(), 0);
    // Without a row the solver has nothing to search over.
    if (n_ > 0 && rows_ == 0) return false;
    if (!dataFinite()) return false;
    const double pm = listMultiplier(profits_.data(), profitMultiplier_);
    if (!(pm > 0)) return false;
    profitMultiplier_ = pm;
    for (int32_t r = 0; r < rows_; ++r) {
        const double rm = listMultiplier(weights_.data() + size_t(r) * size_t(n_), 1.0);
        if (!(rm > 0)) return false;
        rowMultipliers_[r] = rm;
    }
    if (!integerProfits()) return false;
    for (int32_t r = 0; r < rows_; ++r)
        if (!integerRow(r)) return false;
    if (!allBinary()) return false;
    if (!settleItems(true)) return false;
    generic_->Init(freeProfits_, freeWeights_, freeCapacities_);
    generic_->Solve();
    for (size_t k = 0; k < freeItems_.size(); ++k)
        setSolution(freeItems_[k], generic_->ItemSelected(static_cast<int32_t>(k)));
    return checkSolution();
}

bool KnapsackHelp::solveSingleRow() {
    objective_ = 0;
    workCounter_ = 0;
    std::fill(complemented_.begin(), complemented_.end(), 0);
    if (!dataFinite()) return false;
    double m = listMultiplier(profits_.data(), profitMultiplier_);
    bool scalable = m > 0;
    if (scalable) {
        profitMultiplier_ = m;
        rowMultipliers_[0] = 1;
        m = listMultiplier(weights_.data(), 1.0);
        scalable = m > 0;
        if (scalable) rowMultipliers_[0] = m;
    }
    if (scalable) scalable = integerProfits() && integerRow(0);
    bool subsetSum = true;
    for (int32_t i = 0; i < n_ && subsetSum; ++i)
        subsetSum = scalable ? integerWeights_[0][i] == integerProfits_[i]
                             : std::fabs(profits_[i] - weights_[i]) <= kSubsetSumTolerance;
    if (scalable && (n_ <= kMax64Items || subsetSum)) {
        if (!settleItems(true)) return false;
        return subsetSum ? solveSubsetSum() : solveIntegerRow();
    }
    // A subset-sum problem that cannot be scaled is not solved.
    if (subsetSum) return false;
    if (!settleItems(false)) return false;
    return solveRealRow();
}

bool KnapsackHelp::solveSubsetSum() {
    const int32_t count = static_cast<int32_t>(freeItems_.size());
    subsetSum_.SetWorkLimit(workLimit_ == std::numeric_limits<int64_t>::max() ? workLimit_
                                                                              : workLimit_ - workCounter_);
    freeResult_.resize(count);
    int32_t best = 0;
    subsetSum_.Solve(count, freeWeights_[0].data(), freeResult_.data(), freeCapacities_[0], best);
    workCounter_ += subsetSum_.GetWorkCounter();
    if (!subsetSum_.GetStatus()) {
        objective_ = 0;
        return false;
    }
    for (int32_t k = 0; k < count; ++k) setSolution(freeItems_[k], freeResult_[k] != 0);
    return checkSolution();
}

bool KnapsackHelp::solveIntegerRow() {
    const int32_t count = static_cast<int32_t>(freeItems_.size());
    MIP_CHECK(count <= kMax64Items);
    operations_research::KnapsackSolver& solver = count <= kMaxBruteForceItems ? *bruteForce_ : *items64_;
    solver.Init(freeProfits_, freeWeights_, freeCapacities_);
    solver.Solve();
    for (int32_t k = 0; k < count; ++k) setSolution(freeItems_[k], solver.ItemSelected(k));
    return checkSolution();
}

bool KnapsackHelp::solveRealRow() {
    const int32_t count = static_cast<int32_t>(freeItems_.size());
    KnapsackWorkArray<int32_t> indices(*env_, uint64_t(count) + 1, kFile, __LINE__);
    KnapsackWorkArray<int32_t> bestVector(*env_, uint64_t(count) + 1, kFile, __LINE__);
    KnapsackWorkArray<double> weights(*env_, uint64_t(count) + 1, kFile, __LINE__);
    KnapsackWorkArray<double> profits(*env_, uint64_t(count) + 1, kFile, __LINE__);
    bool integralProfits = true;
    double profitSum = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = freeItems_[k];
        const double sign = complemented_[i] ? -1.0 : 1.0;
        indices[k] = i;
        weights[k] = sign * weights_[i];
        profits[k] = sign * profits_[i];
        integralProfits = integralProfits && profits[k] == std::floor(profits[k]);
        profitSum += profits[k];
    }
    // Sums of integers are exact in doubles up to 2^52.
    integralProfits = integralProfits && profitSum <= kExactIntegerSum;
    double best = 0;
    const bool done = SolveRealKnapsack(*env_, count, indices.Get(), freeRealCapacity_, weights.Get(), profits.Get(),
                                        best, bestVector.Get(), workLimit_, workCounter_, integralProfits);
    if (!done) {
        objective_ = 0;
        return false;
    }
    for (int32_t k = 0; k < count; ++k) setSolution(indices[k], bestVector[k] != 0);
    return checkSolution();
}

}  // namespace mipsolver
