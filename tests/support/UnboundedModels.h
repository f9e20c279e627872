#pragma once

// Seeded random linear models that are unbounded by construction: a feasible
// point x0 and a ray d that keeps every row while it improves the objective,
// so that x0 + t d is a solution for every integer t >= 0. Three shapes:
// - rays: continuous columns with infinite bounds (free, half-free), general
//   integers and binaries, rows of mixed senses; the ray runs along one to
//   three columns with an infinite side;
// - tight rays: rows that the ray leaves at a fixed activity (x - y >= 1
//   along (1, 1)), equalities among them;
// - free columns: a bounded model plus a free or half-free column in no row
//   whose cost improves without end, and columns in no row and no objective.
// A third of the models have coefficients from 1e-3 to 1e5 at four
// significant digits. Written as LP and MPS files, or read row by row.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tarvek::testing {

struct UnboundedModel {
    enum Kind { Continuous, Integer, Binary };
    struct Column {
        Kind kind = Continuous;
        double lower = 0.0;  // -infinity for none
        double upper = 0.0;  // +infinity for none
    };
    enum Sense { Leq, Geq, Eq };
    struct Row {
        std::vector<std::pair<int32_t, double>> terms;
        Sense sense = Leq;
        double rhs = 0.0;
    };

    std::string shape;
    bool maximise = false;
    std::vector<Column> columns;
    std::vector<double> cost;  // in the model's direction
    std::vector<Row> rows;
    std::vector<double> start;  // a feasible point
    std::vector<double> ray;    // improving, keeping every row

    static constexpr double kInf = std::numeric_limits<double>::infinity();

    static std::string name(int32_t j) { return "x" + std::to_string(j); }

    // Every row within its tolerance at x: the search's comparison, 1e-6 of
    // the activity and right-hand side together (about 2e-6 of the side),
    // and the rounding of a sum of large terms.
    bool rowsHold(const std::vector<double>& x, std::string* broken = nullptr) const {
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            double activity = 0.0;
            double magnitude = 0.0;
            for (const auto& [j, a] : r.terms) {
                activity += a * x[static_cast<size_t>(j)];
                magnitude += std::fabs(a * x[static_cast<size_t>(j)]);
            }
            const double slack = 2e-6 * (1.0 + std::fabs(r.rhs)) + 1e-9 * magnitude;
            const bool holds = r.sense == Leq   ? activity <= r.rhs + slack
                               : r.sense == Geq ? activity >= r.rhs - slack
                                                : std::fabs(activity - r.rhs) <= slack;
            if (!holds) {
                if (broken) *broken = "row c" + std::to_string(i) + " at " + std::to_string(activity);
                return false;
            }
        }
        for (size_t j = 0; j < columns.size(); ++j) {
            const double tol = 1e-6 * (1.0 + std::fabs(x[j]));
            if (x[j] < columns[j].lower - tol || x[j] > columns[j].upper + tol) {
                if (broken) *broken = "bound of " + name(static_cast<int32_t>(j));
                return false;
            }
            if (columns[j].kind != Continuous && std::fabs(x[j] - std::round(x[j])) > 1e-6) {
                if (broken) *broken = "integrality of " + name(static_cast<int32_t>(j));
                return false;
            }
        }
        return true;
    }

    double objective(const std::vector<double>& x) const {
        double v = 0.0;
        for (size_t j = 0; j < cost.size(); ++j) v += cost[j] * x[j];
        return v;
    }

    std::string lp() const {
        std::ostringstream out;
        out.precision(17);
        out << (maximise ? "Maximize\n" : "Minimize\n") << " obj:";
        bool any = false;
        for (size_t j = 0; j < cost.size(); ++j) {
            if (cost[j] == 0.0) continue;
            out << (cost[j] < 0 ? " - " : " + ") << std::fabs(cost[j]) << " " << name(static_cast<int32_t>(j));
            any = true;
        }
        if (!any) out << " 0 " << name(0);
        out << "\nSubject To\n";
        for (size_t i = 0; i < rows.size(); ++i) {
            out << " c" << i << ":";
            for (const auto& [j, a] : rows[i].terms) out << (a < 0 ? " - " : " + ") << std::fabs(a) << " " << name(j);
            out << (rows[i].sense == Leq ? " <= " : rows[i].sense == Geq ? " >= " : " = ") << rows[i].rhs << "\n";
        }
        out << "Bounds\n";
        for (size_t j = 0; j < columns.size(); ++j) {
            const Column& c = columns[j];
            if (c.kind == Binary) continue;
            const std::string n = name(static_cast<int32_t>(j));
            if (c.lower == -kInf && c.upper == kInf) out << " " << n << " free\n";
            else if (c.lower == -kInf) out << " -inf <= " << n << " <= " << c.upper << "\n";
            else if (c.upper == kInf) out << " " << n << " >= " << c.lower << "\n";
            else out << " " << c.lower << " <= " << n << " <= " << c.upper << "\n";
        }
        for (const Kind kind : {Integer, Binary}) {
            std::string names;
            for (size_t j = 0; j < columns.size(); ++j)
                if (columns[j].kind == kind) names += " " + name(static_cast<int32_t>(j));
            if (!names.empty()) out << (kind == Integer ? "General\n" : "Binary\n") << names << "\n";
        }
        out << "End\n";
        return out.str();
    }

    // A maximised model is written minimising the negated costs.
    std::string mps() const {
        std::ostringstream out;
        out.precision(17);
        out << "NAME UNBOUNDED\nROWS\n N obj\n";
        for (size_t i = 0; i < rows.size(); ++i)
            out << " " << (rows[i].sense == Leq ? "L" : rows[i].sense == Geq ? "G" : "E") << " c" << i << "\n";
        out << "COLUMNS\n";
        // A row may name a column twice (the LP file adds the terms); MPS has
        // one entry per column and row, and readers refuse a second one.
        std::vector<std::vector<std::pair<size_t, double>>> entries(columns.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            for (const auto& [j, a] : rows[i].terms) {
                auto& column = entries[static_cast<size_t>(j)];
                if (!column.empty() && column.back().first == i) {
                    column.back().second += a;
                } else {
                    column.push_back({i, a});
                }
            }
        }
        bool marked = false;
        for (size_t j = 0; j < columns.size(); ++j) {
            const bool integral = columns[j].kind != Continuous;
            if (integral != marked) {
                out << " M" << j << " 'MARKER' " << (integral ? "'INTORG'" : "'INTEND'") << "\n";
                marked = integral;
            }
            const std::string n = name(static_cast<int32_t>(j));
            out << " " << n << " obj " << (maximise ? -cost[j] : cost[j]) << "\n";
            for (const auto& [i, a] : entries[j]) out << " " << n << " c" << i << " " << a << "\n";
        }
        if (marked) out << " MEND 'MARKER' 'INTEND'\n";
        out << "RHS\n";
        for (size_t i = 0; i < rows.size(); ++i) out << " RHS c" << i << " " << rows[i].rhs << "\n";
        out << "BOUNDS\n";
        for (size_t j = 0; j < columns.size(); ++j) {
            const Column& c = columns[j];
            const std::string n = name(static_cast<int32_t>(j));
            if (c.kind == Binary) {
                out << " BV BND " << n << "\n";
                continue;
            }
            if (c.lower == -kInf && c.upper == kInf) {
                out << " FR BND " << n << "\n";
                continue;
            }
            if (c.lower == -kInf) out << " MI BND " << n << "\n";
            else out << " LO BND " << n << " " << c.lower << "\n";
            if (c.upper == kInf) out << " PL BND " << n << "\n";
            else out << " UP BND " << n << " " << c.upper << "\n";
        }
        out << "ENDATA\n";
        return out.str();
    }
};

inline UnboundedModel makeUnboundedModel(uint32_t seed) {
    std::mt19937 rng(seed * 2654435761u + 17);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto coin = [&](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };
    const bool wide = seed % 3 == 0;
    const auto coefficient = [&]() {
        const double sign = coin(0.5) ? -1.0 : 1.0;
        if (!wide) {
            static constexpr double kSmall[] = {0.5, 1.0, 1.5, 2.0, 3.0, 7.0};
            return sign * kSmall[uniform(0, 5)];
        }
        const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-3.0, 5.0)(rng));
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", magnitude);
        return sign * std::strtod(text, nullptr);
    };
    using M = UnboundedModel;
    M m;
    const int shape = static_cast<int>(seed % 3 == 0 ? (seed / 3) % 3 : seed % 3);
    m.shape = shape == 0 ? "rays" : shape == 1 ? "tight rays" : "free columns";
    m.maximise = coin(0.5);
    const int n = uniform(4, 14);
    for (int j = 0; j < n; ++j) {
        M::Column c;
        const int k = uniform(0, 4);
        c.kind = k == 0 ? M::Integer : k == 1 ? M::Binary : M::Continuous;
        if (c.kind == M::Binary) {
            c.upper = 1.0;
        } else {
            switch (uniform(0, 4)) {
                case 0: c.lower = -M::kInf, c.upper = M::kInf; break;
                case 1: c.lower = uniform(-5, 5), c.upper = M::kInf; break;
                case 2: c.lower = -M::kInf, c.upper = uniform(-5, 10); break;
                case 3: c.lower = uniform(-5, 0), c.upper = uniform(1, 10); break;
                default: c.lower = 0.0, c.upper = M::kInf; break;
            }
        }
        m.columns.push_back(c);
    }
    // The free-column shape keeps its columns bounded but for the one in no row.
    const int freeColumn = shape == 2 ? n : -1;
    if (shape == 2) {
        for (M::Column& c : m.columns) {
            if (c.lower == -M::kInf) c.lower = -10.0;
            if (c.upper == M::kInf) c.upper = 20.0;
        }
        M::Column f;
        f.kind = coin(0.3) ? M::Integer : M::Continuous;
        f.lower = coin(0.5) ? -M::kInf : uniform(-4, 4);
        f.upper = f.lower == -M::kInf && coin(0.5) ? uniform(-3, 3) : M::kInf;
        m.columns.push_back(f);
        // A column in no row and no objective, free or unbounded below: its
        // value is any of its domain, never an infinity.
        M::Column idle;
        idle.lower = -M::kInf;
        idle.upper = coin(0.5) ? M::kInf : uniform(-6, -1);
        m.columns.push_back(idle);
    }
    const size_t total = m.columns.size();
    // The start: integral for integer columns, halves for continuous ones.
    m.start.assign(total, 0.0);
    for (size_t j = 0; j < total; ++j) {
        const M::Column& c = m.columns[j];
        const double lo = std::isfinite(c.lower) ? c.lower : std::min(-10.0, c.upper - 10.0);
        const double hi = std::isfinite(c.upper) ? c.upper : std::max(10.0, lo + 10.0);
        m.start[j] = c.kind == M::Continuous ? uniform(static_cast<int>(2 * lo), static_cast<int>(2 * hi)) / 2.0
                                             : uniform(static_cast<int>(lo), static_cast<int>(hi));
    }
    // The ray, integral, along columns with an infinite side.
    m.ray.assign(total, 0.0);
    std::vector<int32_t> open;
    for (size_t j = 0; j < total; ++j) {
        const M::Column& c = m.columns[j];
        if (c.kind != M::Binary && (c.lower == -M::kInf || c.upper == M::kInf) && static_cast<int>(j) < n)
            open.push_back(static_cast<int32_t>(j));
    }
    if (shape == 2) {
        open = {freeColumn};
    } else if (open.empty()) {
        m.columns[0] = M::Column{M::Continuous, -M::kInf, M::kInf};
        open = {0};
    }
    std::shuffle(open.begin(), open.end(), rng);
    const int along = shape == 2 ? 1 : uniform(1, std::min<int>(3, static_cast<int>(open.size())));
    for (int k = 0; k < along; ++k) {
        const auto j = static_cast<size_t>(open[static_cast<size_t>(k)]);
        const M::Column& c = m.columns[j];
        const double step = uniform(1, 3);
        m.ray[j] = c.upper == M::kInf && (c.lower != -M::kInf || coin(0.5)) ? step : -step;
    }
    // Rows over the first n columns, each kept by the ray: a row the ray
    // raises is at least, one it lowers at most, and one it leaves alone
    // of any sense (the tight rays make most rows of that kind).
    const int nbRows = uniform(1, 8);
    for (int i = 0; i < nbRows; ++i) {
        M::Row r;
        std::vector<int32_t> pool(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j) pool[static_cast<size_t>(j)] = j;
        std::shuffle(pool.begin(), pool.end(), rng);
        const int size = uniform(1, std::min(n, 5));
        if (shape == 1 && coin(0.7)) {
            // A tight row: two of the ray's columns with coefficients that
            // cancel along it exactly (m d_b and -m d_a, in few bits), so
            // that the ray keeps the row in the doubles of the file too.
            std::vector<int32_t> moving;
            for (int32_t j : pool)
                if (m.ray[static_cast<size_t>(j)] != 0.0) moving.push_back(j);
            if (moving.size() >= 2) {
                static constexpr double kFactors[] = {0.5, 1.0, 1.5, 2.0, 3.0, 7.0};
                const double f = (coin(0.5) ? -1.0 : 1.0) * kFactors[uniform(0, 5)];
                const int32_t a = moving[0], b = moving[1];
                r.terms.push_back({a, f * m.ray[static_cast<size_t>(b)]});
                r.terms.push_back({b, -f * m.ray[static_cast<size_t>(a)]});
            }
        }
        for (int k = 0; k < size; ++k) {
            const int32_t j = pool[static_cast<size_t>(k)];
            bool present = false;
            for (const auto& t : r.terms) present = present || t.first == j;
            if (!present) r.terms.push_back({j, coefficient()});
        }
        double activity = 0.0;
        double along = 0.0;
        double magnitude = 0.0;
        for (const auto& [j, a] : r.terms) {
            activity += a * m.start[static_cast<size_t>(j)];
            along += a * m.ray[static_cast<size_t>(j)];
            magnitude += std::fabs(a * m.ray[static_cast<size_t>(j)]);
        }
        // A row the ray nearly leaves alone has a sign the rounding decides:
        // it is left out, so that the ray keeps every row exactly.
        if (along != 0.0 && std::fabs(along) < 1e-9 * magnitude) continue;
        if (along > 0) r.sense = M::Geq;
        else if (along < 0) r.sense = M::Leq;
        else r.sense = coin(1.0 / 3) ? M::Eq : coin(0.5) ? M::Geq : M::Leq;
        // Off a tight row the ray moves the activity; an equality must then
        // stay still, so only rows the ray leaves alone are equalities.
        static constexpr double kSlack[] = {0.0, 0.0, 1.0, 2.5};
        const double slack = r.sense == M::Eq ? 0.0 : kSlack[uniform(0, 3)];
        r.rhs = r.sense == M::Geq ? activity - slack : r.sense == M::Leq ? activity + slack : activity;
        m.rows.push_back(r);
    }
    // Costs that improve along the ray.
    m.cost.assign(total, 0.0);
    for (size_t j = 0; j < total; ++j)
        if (static_cast<int>(j) < n && coin(0.7)) m.cost[j] = coefficient();
    double gain = 0.0;
    for (size_t j = 0; j < total; ++j) gain += m.cost[j] * m.ray[j];
    const double want = m.maximise ? 1.0 : -1.0;
    if (gain * want <= 0) {
        const auto j = static_cast<size_t>(open[0]);
        const double fix = (std::fabs(gain) + 1.0) / std::fabs(m.ray[j]);
        m.cost[j] += want * (m.ray[j] > 0 ? fix : -fix);
    }
    return m;
}

}  // namespace tarvek::testing
