/*
 * Brings the rows in one at a time, growing a tree of tight edges from the new row until it meets
 * a free column, then shifting the matching along the way back. Rows and columns count from 1
 * inside; column 0 is an artificial root holding the new row, and match 0 marks a free column.
 */
#pragma once

// The cheapest assignment of a square cost matrix by the Hungarian method
// (potentials, O(n^3)): the reference of the tests and benchmarks that solve
// assignments.

#include <cstddef>
#include <limits>
#include <vector>

namespace tarvek::testing {

inline long long hungarianAssignment(const std::vector<std::vector<long long>>& c) {
    const size_t n = c.size();
    // A quarter of the range, so subtracting deltas from entries still at inf cannot wrap; costs
    // must stay well below it.
    const long long inf = std::numeric_limits<long long>::max() / 4;
    std::vector<long long> u(n + 1, 0), v(n + 1, 0);
    std::vector<size_t> match(n + 1, 0), way(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        match[0] = i;
        size_t j0 = 0;
        std::vector<long long> minv(n + 1, inf);
        std::vector<bool> used(n + 1, false);
        do {
            used[j0] = true;
            const size_t i0 = match[j0];
            long long delta = inf;
            size_t j1 = 0;
            for (size_t j = 1; j <= n; ++j) {
                if (used[j]) continue;
                const long long reduced = c[i0 - 1][j - 1] - u[i0] - v[j];
                if (reduced < minv[j]) {
                    minv[j] = reduced;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            for (size_t j = 0; j <= n; ++j) {
                if (used[j]) {
                    u[match[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (match[j0] != 0);
        // way[j] names the column before j on the path.
        do {
            const size_t j1 = way[j0];
            match[j0] = match[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    // For {{4, 1}, {2, 3}} the picks 1 and 2 total 3.
    long long total = 0;
    for (size_t j = 1; j <= n; ++j) total += c[match[j] - 1][j - 1];
    return total;
}

}  // namespace tarvek::testing
