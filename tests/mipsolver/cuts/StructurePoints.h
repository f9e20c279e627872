#pragma once

// Brute-force reference for the structure separators: the integer-feasible
// points of a small problem of a StructureWorld, its integer columns
// enumerated over their boxes and at most one continuous column taken at both
// ends of the interval the rows leave it (a linear function is extreme at one
// of them).

#include <cmath>
#include <map>
#include <vector>

#include "StructureWorld.h"

namespace mipsolver::test {

inline std::vector<std::vector<double>> StructurePoints(const StructureWorld& w) {
    std::vector<std::vector<double>> points;
    int32_t continuous = -1;
    std::vector<int32_t> integers;
    for (int32_t j = 0; j < w.n; ++j) {
        if (IsIntegerType(w.columnSpec[j].type))
            integers.push_back(j);
        else
            continuous = j;
    }
    std::vector<double> x(static_cast<size_t>(w.n), 0.0);
    for (const int32_t j : integers) x[j] = w.columnSpec[j].lower;
    while (true) {
        double lo = continuous >= 0 ? w.columnSpec[continuous].lower : 0.0;
        double hi = continuous >= 0 ? w.columnSpec[continuous].upper : 0.0;
        bool ok = true;
        for (const StructureRow& r : w.rowSpec) {
            double rest = 0;
            double a = 0;
            for (const auto& [c, v] : r.entries) {
                if (c == continuous)
                    a += v;
                else
                    rest += v * x[c];
            }
            const double lower = HasLowerBound(r.key) ? r.lower - rest : -INFINITY;
            const double upper = HasUpperBound(r.key) ? r.upper - rest : INFINITY;
            if (continuous < 0 || a == 0) {
                if (lower > 1e-9 || upper < -1e-9) ok = false;
                continue;
            }
            const double p = (a > 0 ? lower : upper) / a;
            const double q = (a > 0 ? upper : lower) / a;
            lo = std::max(lo, p);
            hi = std::min(hi, q);
        }
        if (ok && lo <= hi + 1e-9) {
            if (continuous >= 0) {
                x[continuous] = lo;
                points.push_back(x);
                x[continuous] = hi;
            }
            points.push_back(x);
        }
        size_t k = 0;
        for (; k < integers.size(); ++k) {
            const int32_t j = integers[k];
            if (x[j] < w.columnSpec[j].upper) {
                x[j] += 1;
                break;
            }
            x[j] = w.columnSpec[j].lower;
        }
        if (k == integers.size()) break;
    }
    return points;
}

// How far the worst point violates the cut (0 when none does).
inline double CutViolation(const StructureWorld::Cut& cut, const std::vector<std::vector<double>>& points) {
    double worst = 0;
    for (const auto& p : points) {
        double act = 0;
        for (const auto& [j, v] : cut.row) act += v * p[j];
        const double scale = 1 + std::fabs(cut.upper);
        if (HasUpperBound(cut.key)) worst = std::max(worst, (act - cut.upper) / scale);
        if (HasLowerBound(cut.key)) worst = std::max(worst, (cut.lower - act) / (1 + std::fabs(cut.lower)));
    }
    return worst;
}

// How far the worst point lies outside the column bounds of the store.
inline double BoundViolation(const RowColData& bounds, const std::vector<std::vector<double>>& points) {
    double worst = 0;
    for (const auto& p : points) {
        for (size_t j = 0; j < p.size(); ++j) {
            const uint8_t key = bounds.GetBoundKeys()[j];
            if (HasLowerBound(key)) worst = std::max(worst, bounds.GetLowerBounds()[j] - p[j]);
            if (HasUpperBound(key)) worst = std::max(worst, p[j] - bounds.GetUpperBounds()[j]);
        }
    }
    return worst;
}

}  // namespace mipsolver::test
