#pragma once

// The optimal basic solution of a small problem's LP relaxation, found by
// trying every basis and every placement of the nonbasic variables at their
// bounds, with the inverse of its basis matrix: what a node LP hands the
// tableau separators, computed independently of the solver.

#include <cmath>
#include <cstdint>
#include <vector>

#include "TableauWorld.h"
#include "model/StatusKey.h"

namespace mipsolver::test {

struct LpVertex {
    bool found = false;
    double objective = 0;
    std::vector<double> x;           // columns
    std::vector<int8_t> columnStatus;
    std::vector<int8_t> rowStatus;
    std::vector<int32_t> basis;      // basis position to variable: column j, or n + row i
    std::vector<std::vector<double>> inverse;  // rows of B⁻¹
    std::vector<double> duals;       // y = c_B B⁻¹, per row
    std::vector<double> reduced;     // c − yA, per column
};

namespace detail {

// Inverts the square matrix by Gauss-Jordan elimination; false when singular.
inline bool invert(std::vector<std::vector<double>> a, std::vector<std::vector<double>>& inv) {
    const size_t k = a.size();
    inv.assign(k, std::vector<double>(k, 0.0));
    for (size_t i = 0; i < k; ++i) inv[i][i] = 1.0;
    for (size_t c = 0; c < k; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < k; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-9) return false;
        std::swap(a[pivot], a[c]);
        std::swap(inv[pivot], inv[c]);
        const double d = a[c][c];
        for (size_t q = 0; q < k; ++q) {
            a[c][q] /= d;
            inv[c][q] /= d;
        }
        for (size_t r = 0; r < k; ++r) {
            if (r == c || a[r][c] == 0.0) continue;
            const double f = a[r][c];
            for (size_t q = 0; q < k; ++q) {
                a[r][q] -= f * a[c][q];
                inv[r][q] -= f * inv[c][q];
            }
        }
    }
    return true;
}

}  // namespace detail

// Minimises cost·x over the LP relaxation. Variables: the columns, then one
// activity r_i per row with A_i x − r_i = 0 and the row's sides as bounds.
inline LpVertex SolveByVertices(const TableauWorld& world, const std::vector<double>& cost) {
    const int32_t m = world.m;
    const int32_t n = world.n;
    const int32_t total = m + n;
    std::vector<double> lo(total), up(total);
    for (int32_t j = 0; j < n; ++j) {
        lo[j] = world.columnSpec[j].lower;
        up[j] = world.columnSpec[j].upper;
    }
    for (int32_t i = 0; i < m; ++i) {
        const TableauRow& r = world.rowSpec[i];
        lo[n + i] = HasLowerBound(r.key) ? r.lower : -INFINITY;
        up[n + i] = HasUpperBound(r.key) ? r.upper : INFINITY;
    }
    // Column k of the equations A x − r = 0.
    auto column = [&](int32_t k) {
        std::vector<double> c(static_cast<size_t>(m), 0.0);
        if (k < n) {
            for (int32_t i = 0; i < m; ++i)
                for (const auto& [j, a] : world.rowSpec[i].entries)
                    if (j == k) c[i] += a;
        } else {
            c[k - n] = -1.0;
        }
        return c;
    };

    LpVertex best;
    std::vector<int32_t> pick(static_cast<size_t>(m));
    for (int32_t q = 0; q < m; ++q) pick[q] = q;
    std::vector<double> value(static_cast<size_t>(total));
    while (true) {
        std::vector<bool> basic(static_cast<size_t>(total), false);
        for (const int32_t k : pick) basic[k] = true;
        std::vector<std::vector<double>> b(static_cast<size_t>(m), std::vector<double>(static_cast<size_t>(m)));
        for (int32_t q = 0; q < m; ++q) {
            const auto c = column(pick[q]);
            for (int32_t i = 0; i < m; ++i) b[i][q] = c[i];
        }
        std::vector<std::vector<double>> inv;
        if (detail::invert(b, inv)) {
            std::vector<int32_t> nonbasic;
            for (int32_t k = 0; k < total; ++k)
                if (!basic[k]) nonbasic.push_back(k);
            // Each nonbasic variable at a finite bound: bit set = upper.
            const uint32_t placements = 1u << nonbasic.size();
            for (uint32_t mask = 0; mask < placements; ++mask) {
                bool ok = true;
                for (size_t q = 0; q < nonbasic.size() && ok; ++q) {
                    const int32_t k = nonbasic[q];
                    const bool atUpper = (mask >> q) & 1u;
                    const double v = atUpper ? up[k] : lo[k];
                    if (std::isinf(v) || (atUpper && lo[k] == up[k])) ok = false;
                    value[k] = v;
                }
                if (!ok) continue;
                std::vector<double> rhs(static_cast<size_t>(m), 0.0);
                for (const int32_t k : nonbasic) {
                    const auto c = column(k);
                    for (int32_t i = 0; i < m; ++i) rhs[i] -= c[i] * value[k];
                }
                for (int32_t q = 0; q < m; ++q) {
                    double z = 0;
                    for (int32_t i = 0; i < m; ++i) z += inv[q][i] * rhs[i];
                    value[pick[q]] = z;
                    if (z < lo[pick[q]] - 1e-9 || z > up[pick[q]] + 1e-9) ok = false;
                }
                if (!ok) continue;
                double objective = 0;
                for (int32_t j = 0; j < n; ++j) objective += cost[j] * value[j];
                if (best.found && objective >= best.objective - 1e-9) continue;
                best.found = true;
                best.objective = objective;
                best.x.assign(value.begin(), value.begin() + n);
                best.columnStatus.assign(static_cast<size_t>(n), VnlStaLo);
                best.rowStatus.assign(static_cast<size_t>(m), VnlStaLo);
                for (int32_t k = 0; k < total; ++k) {
                    int8_t s = VnlStaBa;
                    if (!basic[k]) s = value[k] == up[k] && lo[k] != up[k] ? VnlStaUp : VnlStaLo;
                    (k < n ? best.columnStatus[k] : best.rowStatus[k - n]) = s;
                }
                best.basis = pick;
                best.inverse = inv;
            }
        }
        int32_t q = m - 1;
        while (q >= 0 && pick[q] == total - m + q) --q;
        if (q < 0) break;
        ++pick[q];
        for (int32_t r = q + 1; r < m; ++r) pick[r] = pick[r - 1] + 1;
    }
    if (best.found) {
        best.duals.assign(static_cast<size_t>(m), 0.0);
        for (int32_t q = 0; q < m; ++q) {
            const int32_t k = best.basis[q];
            if (k >= n) continue;
            for (int32_t i = 0; i < m; ++i) best.duals[i] += cost[k] * best.inverse[q][i];
        }
        best.reduced.assign(cost.begin(), cost.end());
        for (int32_t i = 0; i < m; ++i)
            for (const auto& [j, a] : world.rowSpec[i].entries) best.reduced[j] -= best.duals[i] * a;
    }
    return best;
}

}  // namespace mipsolver::test
