#include "cuts/RealKnapsack.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "KnapsackWorkArray.h"
#include "vector/MarkArray.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/cuts/realknapsack";

// Slack of the search's capacity tests: an item that overfills the residual
// capacity by this much still fits.
constexpr double kFitTolerance = 1e-8;
// A node goes on only when its bound beats the best profit by more than this.
constexpr double kBoundTolerance = 1e-8;
// A leaf replaces the best profit only when it beats it by more than this.
constexpr double kImprovement = 1e-10;
// With integral profits a bound is rounded down after adding this much, more
// than the rounding error of its sums, so that it never falls below the best
// integer profit it bounds.
constexpr double kIntegralBoundSlack = 1e-6;

// Profit per weight; a ratio that is not a number ranks last.
double ratio(double profit, double weight) {
    const double r = profit / weight;
    return std::isnan(r) ? -HUGE_VAL : r;
}

}  // namespace

bool SolveRealKnapsack(Env& env, int32_t n, int32_t* indices, double capacity, double* weights, double* profits,
                       double& best, int32_t* bestVector, int64_t workLimit, int64_t& workCounter,
                       bool integralProfits) {
    best = 0;
    for (int32_t k = 0; k < n; ++k) bestVector[k] = 0;
    // No selection fits a negative capacity.
    if (!(capacity >= 0)) return false;
    if (n == 0) return true;
    KnapsackWorkArray<int32_t> x(env, uint64_t(n) + 1, kFile, __LINE__);
    KnapsackWorkArray<double> W(env, uint64_t(n) + 1, kFile, __LINE__);
    KnapsackWorkArray<double> P(env, uint64_t(n) + 1, kFile, __LINE__);
    for (int32_t k = 0; k <= n; ++k) x[k] = 0;

    bool ranked = true;
    double previous = DBL_MAX;
    double totalWeight = 0;
    for (int32_t k = 0; k < n; ++k) {
        W[k] = weights[k];
        P[k] = profits[k];
        totalWeight += W[k];
        const double r = ratio(P[k], W[k]);
        if (r > previous) ranked = false;
        previous = r;
    }
    workCounter += n;
    if (!ranked) {
        KnapsackWorkArray<IdxPair<double>> pairs(env, uint64_t(n), kFile, __LINE__);
        for (int32_t k = 0; k < n; ++k) pairs[k] = {k, ratio(P[k], W[k])};
        workCounter += n;
        // Equal ratios keep their order, as a stable sort would leave them.
        std::sort(pairs.Get(), pairs.Get() + n, [](const IdxPair<double>& a, const IdxPair<double>& b) {
            return a.value > b.value || (a.value == b.value && a.index < b.index);
        });
        for (int32_t k = 0; k < n; ++k) {
            const int32_t from = pairs[k].index;
            x[k] = indices[from];
            W[k] = weights[from];
            P[k] = profits[from];
        }
        workCounter += n;
        for (int32_t k = 0; k < n; ++k) {
            indices[k] = x[k];
            weights[k] = W[k];
            profits[k] = P[k];
            x[k] = 0;
        }
        workCounter += n;
    }

    // A capacity beyond the total weight changes nothing and would leave the
    // bound's walk without a break item.
    capacity = std::min(capacity, totalWeight);
    double current = 0;
    double residual = capacity + 1e-12;
    W[n] = DBL_MAX;
    P[n] = 0;
    int32_t k = 0;
    for (;;) {
        if (++workCounter >= workLimit) return false;
        // The linear relaxation of positions k onward: whole items up to the
        // break position b, then the fraction of b that fits.
        double bound;
        if (residual >= 0) {
            double weight = 0;
            double profit = 0;
            int32_t b = k;
            while (b < n && weight + W[b] <= residual) {
                weight += W[b];
                profit += P[b];
                ++b;
            }
            bound = current + profit + (residual - weight) * P[b] / W[b];
        } else {
            // The tolerant fit test overfilled by at most kFitTolerance: the
            // last decided item gives the deficit back at its own ratio.
            const int32_t b = k - 1;
            bound = current + (residual + W[b]) * P[b] / W[b];
        }
        // No selection beats an integral best profit by less than 1: without
        // this, a bound a fraction above the best keeps whole subtrees open.
        if (integralProfits) bound = std::floor(bound + kIntegralBoundSlack);
        if (bound > best + kBoundTolerance) {
            for (;;) {
                while (W[k] <= residual + kFitTolerance) {
                    residual -= W[k];
                    current += P[k];
                    x[k] = 1;
                    ++k;
                }
                if (k < n) x[k++] = 0;
                // The last item is decided without a bound of its own.
                if (k != n - 1) break;
            }
            if (k < n - 1) continue;
            if (current > best + kImprovement) {
                best = current;
                for (int32_t j = 0; j < n; ++j) bestVector[j] = x[j];
            }
            k = n - 1;
            if (x[k] == 1) {
                residual += W[k];
                current -= P[k];
                x[k] = 0;
            }
        }
        int32_t j = k - 1;
        while (j >= 0 && x[j] != 1) --j;
        if (j < 0) break;
        residual += W[j];
        current -= P[j];
        x[j] = 0;
        k = j + 1;
    }
    return true;
}

}  // namespace mipsolver
