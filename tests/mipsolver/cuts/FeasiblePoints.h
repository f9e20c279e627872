#pragma once

// Brute-force reference for cut validity: every integer point of a box that
// satisfies a problem's rows, each with the vertices of the polytope its
// continuous columns may take (a linear function is largest at one of them).

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "TableauWorld.h"

namespace mipsolver::test {

namespace detail {

// Solves the k×k system a·z = b by elimination with partial pivoting; false
// when it is singular.
inline bool solveSmall(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& z) {
    const size_t k = b.size();
    for (size_t c = 0; c < k; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < k; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12) return false;
        std::swap(a[pivot], a[c]);
        std::swap(b[pivot], b[c]);
        for (size_t r = 0; r < k; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (size_t q = c; q < k; ++q) a[r][q] -= f * a[c][q];
            b[r] -= f * b[c];
        }
    }
    z.resize(k);
    for (size_t c = 0; c < k; ++c) z[c] = b[c] / a[c][c];
    return true;
}

}  // namespace detail

// The points of the box [lower, upper] (finite for every column) described
// above; rows are met within 1e-9.
inline std::vector<std::vector<double>> FeasiblePoints(const TableauWorld& world, const std::vector<double>& lower,
                                                       const std::vector<double>& upper) {
    const int32_t n = world.n;
    std::vector<int32_t> ints, conts;
    for (int32_t j = 0; j < n; ++j) (IsIntegerType(world.columnSpec[j].type) ? ints : conts).push_back(j);
    const size_t k = conts.size();
    std::vector<std::vector<double>> out;
    std::vector<double> x(static_cast<size_t>(n), 0.0);

    auto rowsHold = [&](const std::vector<double>& point) {
        for (const TableauRow& r : world.rowSpec) {
            double activity = 0;
            for (const auto& [c, a] : r.entries) activity += a * point[c];
            if (HasLowerBound(r.key) && activity < r.lower - 1e-9) return false;
            if (HasUpperBound(r.key) && activity > r.upper + 1e-9) return false;
        }
        return true;
    };

    // Hyperplanes over the continuous columns for the current integer part:
    // the row sides and the columns' bounds.
    auto vertices = [&]() {
        std::vector<std::vector<double>> planes;
        std::vector<double> rhs;
        for (const TableauRow& r : world.rowSpec) {
            std::vector<double> coef(k, 0.0);
            double fixedPart = 0;
            for (const auto& [c, a] : r.entries) {
                bool found = false;
                for (size_t q = 0; q < k; ++q)
                    if (conts[q] == c) {
                        coef[q] += a;
                        found = true;
                    }
                if (!found) fixedPart += a * x[c];
            }
            if (HasLowerBound(r.key)) {
                planes.push_back(coef);
                rhs.push_back(r.lower - fixedPart);
            }
            if (HasUpperBound(r.key) && r.key != VnlBndFx) {
                planes.push_back(coef);
                rhs.push_back(r.upper - fixedPart);
            }
        }
        for (size_t q = 0; q < k; ++q) {
            std::vector<double> unit(k, 0.0);
            unit[q] = 1.0;
            planes.push_back(unit);
            rhs.push_back(lower[conts[q]]);
            planes.push_back(unit);
            rhs.push_back(upper[conts[q]]);
        }
        const size_t h = planes.size();
        std::vector<size_t> pick(k);
        // Every k-subset of the hyperplanes, in lexicographic order.
        for (size_t q = 0; q < k; ++q) pick[q] = q;
        while (true) {
            std::vector<std::vector<double>> a;
            std::vector<double> b;
            for (size_t q = 0; q < k; ++q) {
                a.push_back(planes[pick[q]]);
                b.push_back(rhs[pick[q]]);
            }
            std::vector<double> z;
            if (detail::solveSmall(a, b, z)) {
                bool inBox = true;
                for (size_t q = 0; q < k; ++q) {
                    if (z[q] < lower[conts[q]] - 1e-9 || z[q] > upper[conts[q]] + 1e-9) inBox = false;
                    x[conts[q]] = z[q];
                }
                if (inBox && rowsHold(x)) out.push_back(x);
            }
            int64_t q = static_cast<int64_t>(k) - 1;
            while (q >= 0 && pick[q] == h - k + static_cast<size_t>(q)) --q;
            if (q < 0) break;
            ++pick[q];
            for (size_t r = static_cast<size_t>(q) + 1; r < k; ++r) pick[r] = pick[r - 1] + 1;
        }
    };

    // Odometer over the integer columns.
    for (const int32_t j : ints) x[j] = std::ceil(lower[j]);
    while (true) {
        if (k == 0) {
            if (rowsHold(x)) out.push_back(x);
        } else {
            vertices();
        }
        size_t q = 0;
        for (; q < ints.size(); ++q) {
            const int32_t j = ints[q];
            if (x[j] + 1 <= upper[j]) {
                x[j] += 1;
                break;
            }
            x[j] = std::ceil(lower[j]);
        }
        if (q == ints.size()) break;
    }
    return out;
}

// The largest relative violation of the row's sides (as its sense has them)
// over the points.
inline double WorstViolation(const std::map<int32_t, double>& row, uint8_t sense, double lower, double upper,
                             const std::vector<std::vector<double>>& points) {
    double worst = 0;
    for (const auto& x : points) {
        double activity = 0;
        double size = 1;
        for (const auto& [j, a] : row) {
            activity += a * x[j];
            size += std::fabs(a * x[j]);
        }
        if (HasUpperBound(sense)) worst = std::max(worst, (activity - upper) / (size + std::fabs(upper)));
        if (HasLowerBound(sense)) worst = std::max(worst, (lower - activity) / (size + std::fabs(lower)));
    }
    return worst;
}

}  // namespace mipsolver::test
