/*
 * Draws a small problem from the caller's generator and returns it by value. The columns come
 * first, integer ones before continuous ones, and each gets its value in x0 as it is added. The
 * rows then take their sides from the activity at x0, so x0 must be complete before the first row
 * is built. Half the time a binary, a continuous column and the row linking them follow, and that
 * continuous column may then enter the earlier rows.
 */
#pragma once

// Random small mixed-integer problems for the cut tests.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "TableauWorld.h"
#include "model/BoundKey.h"

namespace mipsolver::test {

// A random small mixed-integer problem with a feasible point x0 (every row's
// sides are set around its activity there), a node LP point, and, when asked,
// a variable upper bound z ≤ U·y of a continuous z on a binary y that the
// global store of variable bounds knows.
struct RandomProblem {
    std::vector<TableauColumn> columns;
    std::vector<TableauRow> rows;
    std::vector<double> x0;
    // Both indices stay -1 when no variable bound is drawn, so test one of them before using the
    // coefficient.
    int32_t vbContinuous = -1;
    int32_t vbBinary = -1;
    double vbCoefficient = 0;
    bool vbLower = false;
};

// The order of the draws is part of the result: adding, dropping or moving one changes what a
// given seed produces from there on.
inline RandomProblem makeProblem(std::mt19937& gen) {
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); };
    auto pick = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(gen); };
    RandomProblem p;
    const int32_t numInt = pick(2, 4);
    const int32_t numCont = pick(0, 2);
    for (int32_t j = 0; j < numInt; ++j) {
        if (pick(0, 3) == 0) {
            p.columns.push_back({VnlVarTypeBin, 0, 1});
        } else {
            const double lo = pick(-1, 0);
            p.columns.push_back({VnlVarTypeInt, lo, lo + pick(1, 3)});
        }
        p.x0.push_back(pick(static_cast<int32_t>(p.columns.back().lower), static_cast<int32_t>(p.columns.back().upper)));
    }
    for (int32_t j = 0; j < numCont; ++j) {
        const double lo = std::round(uniform(-2, 0) * 4) / 4;
        p.columns.push_back({VnlVarTypeCont, lo, lo + std::round(uniform(1, 5) * 4) / 4});
        p.x0.push_back(uniform(p.columns.back().lower, p.columns.back().upper));
    }
    const int32_t n = static_cast<int32_t>(p.columns.size());
    const int32_t m = pick(2, 4);
    for (int32_t i = 0; i < m; ++i) {
        TableauRow r;
        // Four rows in ten take integer columns and integer coefficients only, so their activity
        // at x0 is an integer.
        const bool integral = pick(0, 9) < 4;
        for (int32_t j = 0; j < n; ++j) {
            if (pick(0, 3) == 0) continue;
            if (integral && !IsIntegerType(p.columns[j].type)) continue;
            double a = integral ? pick(-4, 4) : std::round(uniform(-3, 3) * 8) / 8;
            if (!integral && pick(0, 2) == 0) a = uniform(-3, 3);
            if (a == 0) a = 1;
            r.entries.push_back({j, a});
        }
        // Column 0 is an integer column, since at least two are drawn, so this entry keeps an
        // integral row integral.
        if (r.entries.empty()) r.entries.push_back({0, 1.0});
        double activity = 0;
        for (const auto& [c, a] : r.entries) activity += a * p.x0[c];
        const double room = integral ? pick(0, 2) : uniform(0, 2);
        switch (pick(0, 3)) {
            case 0: r.key = VnlBndUp; r.upper = activity + room; r.lower = 0; break;
            case 1: r.key = VnlBndLo; r.lower = activity - room; r.upper = 0; break;
            case 2: r.key = VnlBndRa; r.lower = activity - room; r.upper = activity + uniform(0, 2); break;
            default: r.key = VnlBndFx; r.lower = r.upper = activity; break;
        }
        if (integral) {
            // Rounding goes outwards, so x0 stays feasible: activity 3 plus a draw of 1.4 gives
            // 4.4, then 5. The 1e-9 stops noise just past an integer from moving a side by one.
            r.lower = std::floor(r.lower + 1e-9);
            r.upper = std::ceil(r.upper - 1e-9);
            if (r.key == VnlBndFx) r.lower = r.upper = std::round(activity);
        }
        p.rows.push_back(r);
    }
    if (pick(0, 1) == 0) {
        // z ≤ U·y (or z ≥ L·y with L > 0 on z in [0, U]).
        p.vbBinary = static_cast<int32_t>(p.columns.size());
        p.columns.push_back({VnlVarTypeBin, 0, 1});
        p.x0.push_back(pick(0, 1));
        p.vbContinuous = static_cast<int32_t>(p.columns.size());
        const double u = pick(2, 6);
        p.columns.push_back({VnlVarTypeCont, 0, u});
        p.vbLower = pick(0, 1) == 0;
        p.vbCoefficient = p.vbLower ? u / 2 : u;
        // For the upper form, y = 0 forces z to 0. For the lower form, y = 1 needs z of at least u
        // / 2, and y = 0 leaves z its whole box.
        p.x0.push_back(p.vbLower ? (p.x0[p.vbBinary] ? uniform(u / 2, u) : uniform(0, u))
                                 : p.x0[p.vbBinary] * uniform(0, u));
        TableauRow r;
        r.entries = {{p.vbContinuous, 1.0}, {p.vbBinary, -p.vbCoefficient}};
        if (p.vbLower) {
            r.key = VnlBndLo;
            r.lower = 0;
            r.upper = 0;
        } else {
            r.key = VnlBndUp;
            r.lower = 0;
            r.upper = 0;
        }
        p.rows.push_back(r);
        // The ordinary rows may also use z.
        for (TableauRow& row : p.rows)
            if (&row != &p.rows.back() && pick(0, 2) == 0 && row.key != VnlBndFx) {
                const double a = std::round(uniform(-2, 2) * 4) / 4 + 0.5;
                row.entries.push_back({p.vbContinuous, a});
                // Keep x0 feasible: widen the sides by the new term.
                const double t = a * p.x0[p.vbContinuous];
                // A negative term lowers the activity, so the side follows it and gains one more
                // unit: lower 2 with t = -0.75 becomes floor(0.25) = 0.
                if (HasLowerBound(row.key)) row.lower = std::floor(row.lower + std::min(0.0, t) - 1);
                if (HasUpperBound(row.key)) row.upper = std::ceil(row.upper + std::max(0.0, t) + 1);
            }
    }
    return p;
}

}  // namespace mipsolver::test
