#pragma once

// Random small mixed MIPs whose numbers span many orders of magnitude: 5 to
// 25 binary, integer and continuous columns, every one bounded, costs from
// 1e-6 to 5e4 and row coefficients from 1e-3 to 1e5 at 3 to 6 significant
// digits, continuous bounds such as 376.1 or 17.51, one to six rows of 3 to
// 7 entries each, some equalities. Each row's side is computed from a point
// of the box (integral where it must be) with a slack of its own, zero on
// some rows, so the model is feasible and bounded: it has an optimum, which
// the tests take from CBC and GLPK where the two agree (on a model whose
// rows nearly contradict each other one may prove it infeasible, or stop
// at another point). A side is written with all 17 digits, as a point
// computed it (431.57676157633233).

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PeerSolvers.h"

namespace mipsolver::test {

struct WideMip {
    enum Kind { Binary, Integer, Continuous };
    enum Sense { Leq, Geq, Eq };

    struct Row {
        std::vector<int32_t> columns;
        std::vector<double> coefficients;
        Sense sense = Leq;
        double rhs = 0.0;
    };

    int32_t n = 0;
    std::vector<Kind> kind;
    std::vector<double> lower, upper, cost;
    bool maximise = false;
    std::vector<Row> rows;

    // The model in the LP format, columns x0.., rows c0..
    std::string lpText() const {
        std::string s = maximise ? "Maximize\n obj:" : "Minimize\n obj:";
        for (int32_t j = 0; j < n; ++j)
            if (cost[j] != 0.0) s += " " + term(cost[j], j);
        s += "\nSubject To\n";
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            s += " c" + std::to_string(i) + ":";
            for (size_t k = 0; k < r.columns.size(); ++k) s += " " + term(r.coefficients[k], r.columns[k]);
            s += r.sense == Leq ? " <= " : r.sense == Geq ? " >= " : " = ";
            s += number(r.rhs) + "\n";
        }
        s += "Bounds\n";
        for (int32_t j = 0; j < n; ++j)
            s += " " + number(lower[j]) + " <= x" + std::to_string(j) + " <= " + number(upper[j]) + "\n";
        std::string generals, binaries;
        for (int32_t j = 0; j < n; ++j) {
            if (kind[j] == Integer) generals += " x" + std::to_string(j);
            if (kind[j] == Binary) binaries += " x" + std::to_string(j);
        }
        if (!generals.empty()) s += "General\n" + generals + "\n";
        if (!binaries.empty()) s += "Binary\n" + binaries + "\n";
        return s + "End\n";
    }

    // How far x misses its bounds, its integrality or a row beyond the
    // comparison of the search: 1e-6 absolute when both sides lie below 1,
    // else relative to the sum of their magnitudes (so a row near 5e5 holds
    // up to 1 short), widened by the rounding of the row's terms. 0 when x
    // meets them all.
    double worstMiss(const std::vector<double>& x) const {
        const auto allowed = [](double a, double b) {
            return std::max(std::fabs(a), std::fabs(b)) < 1.0 ? 1e-6 : 1e-6 * (std::fabs(a) + std::fabs(b));
        };
        double worst = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            worst = std::max(worst, lower[j] - x[j] - allowed(lower[j], x[j]));
            worst = std::max(worst, x[j] - upper[j] - allowed(upper[j], x[j]));
            if (kind[j] != Continuous) worst = std::max(worst, std::fabs(x[j] - std::round(x[j])));
        }
        for (const Row& r : rows) {
            double a = 0.0, magnitude = 0.0;
            for (size_t k = 0; k < r.columns.size(); ++k) {
                a += r.coefficients[k] * x[r.columns[k]];
                magnitude += std::fabs(r.coefficients[k] * x[r.columns[k]]);
            }
            const double tolerance = allowed(a, r.rhs) + 1e-12 * magnitude;
            if (r.sense != Geq) worst = std::max(worst, a - r.rhs - tolerance);
            if (r.sense != Leq) worst = std::max(worst, r.rhs - a - tolerance);
        }
        return worst;
    }

    double objective(const std::vector<double>& x) const {
        double v = 0.0;
        for (int32_t j = 0; j < n; ++j) v += cost[j] * x[j];
        return v;
    }

    static std::string number(double v) {
        char b[40];
        std::snprintf(b, sizeof b, "%.17g", v);
        return b;
    }
    static std::string term(double a, int32_t j) {
        return (a < 0 ? "- " : "+ ") + number(std::fabs(a)) + " x" + std::to_string(j);
    }
};

namespace wide_mip_detail {

// v rounded to the given number of significant digits.
inline double significant(double v, int digits) {
    if (v == 0.0) return 0.0;
    const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(v)))));
    return std::round(v * scale) / scale;
}

}  // namespace wide_mip_detail

inline WideMip MakeWideMip(uint32_t seed) {
    using wide_mip_detail::significant;
    std::mt19937_64 rng(0x5eed0000ull + seed);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const auto integer = [&](int64_t a, int64_t b) { return std::uniform_int_distribution<int64_t>(a, b)(rng); };
    const auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };
    // A magnitude 10^e with e uniform in [lo, hi], a random sign, 3 to 6
    // significant digits.
    const auto wide = [&](double lo, double hi) {
        const double v = std::pow(10.0, uniform(lo, hi)) * (chance(0.5) ? -1.0 : 1.0);
        return significant(v, static_cast<int>(integer(3, 6)));
    };

    WideMip m;
    m.n = static_cast<int32_t>(integer(5, 25));
    m.maximise = chance(0.5);
    std::vector<double> point(static_cast<size_t>(m.n));
    for (int32_t j = 0; j < m.n; ++j) {
        const double k = uniform(0.0, 1.0);
        const WideMip::Kind kind = k < 0.2 ? WideMip::Binary : k < 0.55 ? WideMip::Integer : WideMip::Continuous;
        double lo = 0.0, up = 1.0;
        if (kind == WideMip::Integer) {
            lo = static_cast<double>(chance(0.5) ? 0 : integer(-4, -1));
            up = lo + static_cast<double>(integer(1, 14));
            point[j] = static_cast<double>(integer(static_cast<int64_t>(lo), static_cast<int64_t>(up)));
        } else if (kind == WideMip::Binary) {
            point[j] = static_cast<double>(integer(0, 1));
        } else {
            lo = chance(0.7) ? 0.0 : -significant(uniform(0.5, 50.0), static_cast<int>(integer(1, 4)));
            up = lo + significant(uniform(0.5, 500.0), static_cast<int>(integer(1, 4)));
            point[j] = uniform(lo, up);
        }
        m.kind.push_back(kind);
        m.lower.push_back(lo);
        m.upper.push_back(up);
        m.cost.push_back(chance(0.1) ? 0.0 : wide(-6.0, 4.7));
    }
    const int32_t rows = static_cast<int32_t>(integer(1, 6));
    for (int32_t i = 0; i < rows; ++i) {
        WideMip::Row r;
        std::vector<int32_t> order(static_cast<size_t>(m.n));
        for (int32_t j = 0; j < m.n; ++j) order[j] = j;
        std::shuffle(order.begin(), order.end(), rng);
        const int32_t entries = static_cast<int32_t>(integer(3, std::min<int64_t>(m.n, 7)));
        double activity = 0.0, magnitude = 0.0;
        for (int32_t k = 0; k < entries; ++k) {
            const double a = wide(-3.0, 5.0);
            r.columns.push_back(order[k]);
            r.coefficients.push_back(a);
            activity += a * point[order[k]];
            magnitude += std::fabs(a * point[order[k]]);
        }
        const double s = uniform(0.0, 1.0);
        r.sense = s < 0.15 ? WideMip::Eq : s < 0.6 ? WideMip::Leq : WideMip::Geq;
        // A third of the inequalities hold the point exactly.
        const double slack = chance(0.33) ? 0.0 : uniform(0.0, 0.3) * (magnitude + 1.0);
        r.rhs = r.sense == WideMip::Eq ? activity : r.sense == WideMip::Leq ? activity + slack : activity - slack;
        m.rows.push_back(std::move(r));
    }
    return m;
}

// A model of the same numbers whose rows are knapsacks of the close: every
// row holds 5 to 7 columns that no other row holds, so that each becomes one
// knapsack node whose items are its columns. The continuous columns' bounds
// have fractional parts of every kind: [0.5, 3.7]-like ranges above 0,
// ranges below it ([-2.5, -0.3]), tiny ones ([0, 1e-3]), ones of a million
// and more (1234567.25), and those of MakeWideMip.
inline WideMip MakeWideKnapsackMip(uint32_t seed) {
    using wide_mip_detail::significant;
    std::mt19937_64 rng(0x6a7b0000ull + seed);
    const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const auto integer = [&](int64_t a, int64_t b) { return std::uniform_int_distribution<int64_t>(a, b)(rng); };
    const auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };
    const auto wide = [&](double lo, double hi) {
        const double v = std::pow(10.0, uniform(lo, hi)) * (chance(0.5) ? -1.0 : 1.0);
        return significant(v, static_cast<int>(integer(3, 6)));
    };

    WideMip m;
    const int32_t rows = static_cast<int32_t>(integer(1, 3));
    m.n = static_cast<int32_t>(integer(5 * rows, 7 * rows + 3));
    m.maximise = chance(0.5);
    std::vector<double> point(static_cast<size_t>(m.n));
    for (int32_t j = 0; j < m.n; ++j) {
        const double k = uniform(0.0, 1.0);
        const WideMip::Kind kind = k < 0.2 ? WideMip::Binary : k < 0.4 ? WideMip::Integer : WideMip::Continuous;
        double lo = 0.0, up = 1.0;
        if (kind == WideMip::Integer) {
            lo = static_cast<double>(chance(0.5) ? 0 : integer(-4, -1));
            up = lo + static_cast<double>(integer(1, 14));
            point[j] = static_cast<double>(integer(static_cast<int64_t>(lo), static_cast<int64_t>(up)));
        } else if (kind == WideMip::Binary) {
            point[j] = static_cast<double>(integer(0, 1));
        } else {
            const double form = uniform(0.0, 1.0);
            if (form < 0.35) {
                lo = chance(0.7) ? 0.0 : -significant(uniform(0.5, 50.0), static_cast<int>(integer(1, 4)));
                up = lo + significant(uniform(0.5, 500.0), static_cast<int>(integer(1, 4)));
            } else if (form < 0.55) {
                lo = significant(uniform(0.1, 5.0), 2);
                up = lo + significant(uniform(0.3, 10.0), 2);
            } else if (form < 0.75) {
                up = -significant(uniform(0.05, 2.0), 2);
                lo = up - significant(uniform(0.3, 5.0), 2);
            } else if (form < 0.9) {
                up = significant(std::pow(10.0, uniform(-4.0, -1.0)), static_cast<int>(integer(1, 4)));
            } else {
                up = std::floor(std::pow(10.0, uniform(6.0, 7.0))) + 0.25 * static_cast<double>(integer(1, 3));
            }
            point[j] = uniform(lo, up);
        }
        m.kind.push_back(kind);
        m.lower.push_back(lo);
        m.upper.push_back(up);
        m.cost.push_back(chance(0.1) ? 0.0 : wide(-6.0, 4.7));
    }
    std::vector<int32_t> order(static_cast<size_t>(m.n));
    for (int32_t j = 0; j < m.n; ++j) order[j] = j;
    std::shuffle(order.begin(), order.end(), rng);
    size_t next = 0;
    for (int32_t i = 0; i < rows; ++i) {
        WideMip::Row r;
        // Rows left for later keep 5 columns each.
        const int64_t room = static_cast<int64_t>(order.size() - next) - 5 * (rows - 1 - i);
        const int64_t entries = integer(5, std::min<int64_t>(7, room));
        double activity = 0.0, magnitude = 0.0;
        for (int64_t k = 0; k < entries; ++k) {
            const int32_t j = order[next++];
            const double a = wide(-3.0, 5.0);
            r.columns.push_back(j);
            r.coefficients.push_back(a);
            activity += a * point[j];
            magnitude += std::fabs(a * point[j]);
        }
        const double s = uniform(0.0, 1.0);
        r.sense = s < 0.15 ? WideMip::Eq : s < 0.6 ? WideMip::Leq : WideMip::Geq;
        const double slack = chance(0.33) ? 0.0 : uniform(0.0, 0.3) * (magnitude + 1.0);
        r.rhs = r.sense == WideMip::Eq ? activity : r.sense == WideMip::Leq ? activity + slack : activity - slack;
        m.rows.push_back(std::move(r));
    }
    return m;
}

// How far short of the optimum z an answer proved optimal may stop: 1e-5 of
// |z|, at least 1e-5. The search's own comparison of floats allows about
// 2e-6; the wrong proofs this guards against were 1.4e-5 (a cost the
// presolve's scaling took under the LP's dual tolerance) to 25% short.
inline double ShortfallAllowed(double z) { return 1e-5 * std::max(1.0, std::fabs(z)); }

// The shortfall of an answer v against the optimum z, relative to
// max(1, |z|); negative when v lies past z.
inline double RelativeShortfall(const WideMip& m, double v, double z) {
    return (m.maximise ? z - v : v - z) / std::max(1.0, std::fabs(z));
}

// A model of that kind that a solve once proved optimal 25% short of its
// optimum (-7397242.88862 for CBC's and GLPK's -9925109.4), on one thread
// with seed 0, through the program and through the flat interface: 17
// columns, costs from 1.14e-6 to 40330, three rows.
inline WideMip WideObjectiveFixture() {
    using K = WideMip::Kind;
    WideMip m;
    m.n = 17;
    m.kind = {K::Integer,    K::Continuous, K::Integer,    K::Integer, K::Continuous, K::Binary,
              K::Continuous, K::Integer,    K::Continuous, K::Binary,  K::Integer,    K::Integer,
              K::Binary,     K::Continuous, K::Integer,    K::Integer, K::Integer};
    m.lower = {-4, 0, -1, 0, 0, 0, 0, -4, 0, 0, 0, 0, 0, 0, 0, -2, 0};
    m.upper = {10, 124.5, 11, 11, 17.51, 1, 71.71, 9, 376.1, 1, 6, 7, 1, 413.1, 6, 1, 4};
    m.cost = {-34800, -40330, 14.5,  0.0012, 0.699,  -5.33e-05, -170, -0.00935, -0.0124,
              3.16684e-06, 1, -1.14e-06, 0.00161, -11000, -9, 17, -16.0919};
    m.rows = {
        {{13, 16, 14, 15, 0}, {0.354, 92.3959, 0.00948708, 0.0570467, -0.278}, WideMip::Leq, 431.57676157633233},
        {{1, 7, 0, 3}, {-0.064507, -31700, -22.7, -51.2158}, WideMip::Geq, 31255.513},
        {{7, 16, 6, 14, 4, 12}, {-244, 24.5471, -4957.68, 0.197, 9180, -0.0166425}, WideMip::Geq, -181780.38},
    };
    return m;
}

// A model whose first row has seven columns the row alone holds, which the
// close makes a knapsack of seven items: three of them floats whose upper
// bounds have fractional parts (0.2041, 0.2137, 70.57). Every feasible point
// needs x6 >= 0.1408 (79266 x6 carries the row's side); the optimum
// (-249291.0124, CBC and GLPK agree) puts x1 at 70.57 and x4 at 0.2041. A
// solve that held x6 at 0 ended without a feasible point.
inline WideMip FractionalItemBoundsFixture() {
    using K = WideMip::Kind;
    WideMip m;
    m.n = 10;
    m.kind = {K::Continuous, K::Continuous, K::Continuous, K::Binary, K::Continuous,
              K::Integer,    K::Continuous, K::Binary,     K::Binary, K::Binary};
    m.lower = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    m.upper = {474, 70.57, 49.05, 1, 0.2041, 4, 0.2137, 1, 1, 1};
    m.cost = {0.00191, -25.6, 423.691, 0.741, -0.00319485, -61871.1, -5.12242e-06, 0.000356923, -0.0197, 56.1};
    m.rows = {
        {{4, 6, 8, 9, 7, 1, 3},
         {-1.18237, -79266, 59.5, 0.00617, -4.66, -0.00150809, 16100},
         WideMip::Leq,
         -11102.15189783684},
        {{2, 6}, {29956.7, 634}, WideMip::Leq, 1375581.9755805973},
    };
    return m;
}

// The optimum of a model by CBC and GLPK, run on its LP file, when both
// find one and agree within 1e-4 (relative): the better of the two, since
// each is a point its solver found feasible. With numbers this wide the two
// differ by some 1e-6 (relative) on many models, each within its own
// tolerances; where they differ by more, one of them is wrong (CBC has
// stopped at 238.6 where GLPK's optimum, and the search's, is 66.02) and
// the model has no reference.
struct WideMipReference {
    bool agreed = false;
    double optimum = 0.0;
    std::string disagreement;
};

inline WideMipReference ReferenceOptimum(const WideMip& m) {
    WideMipReference reference;
    char path[] = "/tmp/wide-mip-XXXXXX.lp";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return reference;
    close(fd);
    std::ofstream(path) << m.lpText();
    const PeerResult cbc = RunCbc(path);
    const PeerResult glpk = RunGlpsol(path, "--lp");
    std::remove(path);
    reference.agreed = cbc.optimal && glpk.optimal &&
                       std::fabs(cbc.objective - glpk.objective) <= 1e-4 * std::max(1.0, std::fabs(cbc.objective));
    reference.optimum = m.maximise ? std::max(cbc.objective, glpk.objective) : std::min(cbc.objective, glpk.objective);
    if (!reference.agreed) reference.disagreement = "CBC: " + cbc.output + "\nGLPK: " + glpk.output;
    return reference;
}

}  // namespace mipsolver::test
