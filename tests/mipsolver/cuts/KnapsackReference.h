// Independent references for the knapsack tests: exhaustive enumeration over
// the given data and a bitset dynamic programme for subset sums.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace mipsolver::test {

// The best of all 2^n selections: the largest profit over those whose every
// row stays within its capacity plus tol. Gray-code order, so each step moves
// one item in or out. n <= 24.
struct Enumerated {
    bool feasible = false;
    double best = -std::numeric_limits<double>::infinity();
};

inline Enumerated enumerateKnapsack(const std::vector<double>& profits, const std::vector<std::vector<double>>& rows,
                                    const std::vector<double>& capacities, double tol) {
    const int n = static_cast<int>(profits.size());
    const size_t m = rows.size();
    std::vector<double> activity(m, 0.0);
    std::vector<char> in(n, 0);
    double profit = 0;
    Enumerated result;
    const auto consider = [&] {
        for (size_t r = 0; r < m; ++r)
            if (activity[r] > capacities[r] + tol) return;
        result.feasible = true;
        if (profit > result.best) result.best = profit;
    };
    consider();
    for (uint64_t s = 1; s < (uint64_t{1} << n); ++s) {
        int i = 0;
        while (!(s >> i & 1)) ++i;  // the Gray code flips the lowest set bit's position
        const double sign = in[i] ? -1.0 : 1.0;
        in[i] = !in[i];
        profit += sign * profits[i];
        for (size_t r = 0; r < m; ++r) activity[r] += sign * rows[r][i];
        consider();
    }
    return result;
}

// The same over integers, exactly.
struct EnumeratedInt {
    bool feasible = false;
    int64_t best = std::numeric_limits<int64_t>::min();
};

inline EnumeratedInt enumerateKnapsack(const std::vector<int64_t>& profits,
                                       const std::vector<std::vector<int64_t>>& rows,
                                       const std::vector<int64_t>& capacities) {
    const int n = static_cast<int>(profits.size());
    const size_t m = rows.size();
    EnumeratedInt result;
    for (uint64_t s = 0; s < (uint64_t{1} << n); ++s) {
        int64_t profit = 0;
        bool fits = true;
        for (size_t r = 0; r < m && fits; ++r) {
            int64_t a = 0;
            for (int i = 0; i < n; ++i)
                if (s >> i & 1) a += rows[r][i];
            fits = a <= capacities[r];
        }
        if (!fits) continue;
        for (int i = 0; i < n; ++i)
            if (s >> i & 1) profit += profits[i];
        result.feasible = true;
        if (profit > result.best) result.best = profit;
    }
    return result;
}

// The largest subset sum of the weights within the capacity, by a bitset of
// the reachable sums 0..capacity.
inline int64_t bitsetSubsetSum(const std::vector<int64_t>& weights, int64_t capacity) {
    if (capacity < 0) return -1;
    const size_t words = static_cast<size_t>(capacity / 64 + 1);
    std::vector<uint64_t> reach(words, 0);
    reach[0] = 1;
    for (int64_t w : weights) {
        if (w > capacity) continue;
        const size_t shift = static_cast<size_t>(w / 64);
        const unsigned bits = static_cast<unsigned>(w % 64);
        for (size_t k = words; k-- > shift;) {
            uint64_t moved = reach[k - shift] << bits;
            if (bits && k > shift) moved |= reach[k - shift - 1] >> (64 - bits);
            reach[k] |= moved;
        }
    }
    for (int64_t c = capacity; c >= 0; --c)
        if (reach[size_t(c / 64)] >> (c % 64) & 1) return c;
    return -1;
}

// Plain dynamic programme over the capacities of one row of non-negative
// integer weights: the best profit.
inline int64_t dpKnapsack(const std::vector<int64_t>& profits, const std::vector<int64_t>& weights, int64_t capacity) {
    std::vector<int64_t> best(static_cast<size_t>(capacity) + 1, 0);
    for (size_t i = 0; i < profits.size(); ++i)
        for (int64_t c = capacity; c >= weights[i]; --c)
            best[c] = std::max(best[c], best[c - weights[i]] + profits[i]);
    return best[capacity];
}

}  // namespace mipsolver::test
