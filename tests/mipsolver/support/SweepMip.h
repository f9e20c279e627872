#pragma once

// Random small MIPs of the shapes that break a solver's assumptions, written
// as LP and MPS files for independent solvers to judge: equality-heavy rows
// over negative-bounded integers, big-M indicator rows, covering, packing and
// partitioning with general integers, knapsack rows with negative weights and
// right-hand sides, continuous columns with infinite bounds, coefficients
// over eight decades, free and half-free integers, a base model beside its
// rows duplicated, scaled, loosened and summed, integers that appear only in
// the objective, models built infeasible or unbounded, and big-M pairs whose
// amounts meet in one row of coefficients from 1e-7 to 1e7. Every model has
// 5 to 25 columns; a planted point keeps most of them feasible.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace mipsolver::test {

struct SweepMip {
    static constexpr double kInf = std::numeric_limits<double>::infinity();

    enum Type { Binary, Integer, Continuous };
    struct Column {
        Type type = Continuous;
        double lower = 0.0, upper = kInf;
        double cost = 0.0;
    };
    enum Sense { Leq, Geq, Eq };
    struct Row {
        std::vector<int32_t> columns;
        std::vector<double> values;
        Sense sense = Leq;
        double rhs = 0.0;
    };

    std::string shape;
    bool maximise = false;
    std::vector<Column> columns;
    std::vector<Row> rows;

    int32_t n() const { return static_cast<int32_t>(columns.size()); }
    static std::string name(int32_t j) { return "x" + std::to_string(j); }

    // Shortest text that reads back to the same double.
    static std::string number(double v) {
        if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        return std::string(buffer, end);
    }

    // The model in CPLEX LP form; without its objective when withObjective is
    // false (the feasibility question alone).
    std::string lp(bool withObjective = true) const {
        std::string t = maximise && withObjective ? "Maximize\n obj:" : "Minimize\n obj:";
        bool any = false;
        for (int32_t j = 0; j < n(); ++j) {
            if (!withObjective || columns[j].cost == 0.0) continue;
            t += term(columns[j].cost, j);
            any = true;
        }
        if (!any) t += " 0 " + name(0);
        t += "\nSubject To\n";
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            t += " c" + std::to_string(i) + ":";
            for (size_t k = 0; k < r.columns.size(); ++k) t += term(r.values[k], r.columns[k]);
            t += r.sense == Leq ? " <= " : r.sense == Geq ? " >= " : " = ";
            t += number(r.rhs) + "\n";
        }
        t += "Bounds\n";
        for (int32_t j = 0; j < n(); ++j) {
            const Column& c = columns[j];
            if (c.type == Binary) continue;
            if (std::isinf(c.lower) && std::isinf(c.upper)) {
                t += " " + name(j) + " free\n";
            } else {
                t += " " + number(c.lower) + " <= " + name(j) + " <= " + (std::isinf(c.upper) ? "+inf" : number(c.upper)) +
                     "\n";
            }
        }
        std::string general, binary;
        for (int32_t j = 0; j < n(); ++j) {
            if (columns[j].type == Integer) general += " " + name(j);
            if (columns[j].type == Binary) binary += " " + name(j);
        }
        if (!general.empty()) t += "General\n" + general + "\n";
        if (!binary.empty()) t += "Binary\n" + binary + "\n";
        return t + "End\n";
    }

    // The model in free MPS form, every bound written out (an integer column
    // without bounds would read as a binary).
    std::string mps() const {
        std::string t = "NAME shaped\n";
        if (maximise) t += "OBJSENSE\n    MAX\n";
        t += "ROWS\n N obj\n";
        for (size_t i = 0; i < rows.size(); ++i)
            t += std::string(" ") + (rows[i].sense == Leq ? "L" : rows[i].sense == Geq ? "G" : "E") + " c" +
                 std::to_string(i) + "\n";
        // Entries by column. A row may name a column twice (the LP file adds
        // the terms); MPS has one entry per column and row, and readers refuse
        // a second one.
        std::vector<std::vector<std::pair<size_t, double>>> entries(static_cast<size_t>(n()));
        for (size_t i = 0; i < rows.size(); ++i) {
            for (size_t k = 0; k < rows[i].columns.size(); ++k) {
                auto& column = entries[static_cast<size_t>(rows[i].columns[k])];
                if (!column.empty() && column.back().first == i) {
                    column.back().second += rows[i].values[k];
                } else {
                    column.emplace_back(i, rows[i].values[k]);
                }
            }
        }
        t += "COLUMNS\n";
        bool inMarker = false;
        int32_t marker = 0;
        for (int32_t j = 0; j < n(); ++j) {
            const bool integral = columns[j].type != Continuous;
            if (integral != inMarker) {
                t += " M" + std::to_string(marker++) + " 'MARKER' " + (integral ? "'INTORG'" : "'INTEND'") + "\n";
                inMarker = integral;
            }
            // A column in no row and without cost is still declared.
            t += " " + name(j) + " obj " + number(columns[j].cost) + "\n";
            for (const auto& [i, v] : entries[static_cast<size_t>(j)])
                t += " " + name(j) + " c" + std::to_string(i) + " " + number(v) + "\n";
        }
        if (inMarker) t += " M" + std::to_string(marker) + " 'MARKER' 'INTEND'\n";
        t += "RHS\n";
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].rhs != 0.0) t += " rhs c" + std::to_string(i) + " " + number(rows[i].rhs) + "\n";
        t += "BOUNDS\n";
        for (int32_t j = 0; j < n(); ++j) {
            const Column& c = columns[j];
            const std::string col = " bnd " + name(j);
            if (c.type == Binary) {
                t += " BV" + col + "\n";
            } else if (c.lower == c.upper) {
                t += " FX" + col + " " + number(c.lower) + "\n";
            } else if (std::isinf(c.lower) && std::isinf(c.upper)) {
                t += " FR" + col + "\n";
            } else {
                t += std::isinf(c.lower) ? " MI" + col + "\n" : " LO" + col + " " + number(c.lower) + "\n";
                t += std::isinf(c.upper) ? " PL" + col + "\n" : " UP" + col + " " + number(c.upper) + "\n";
            }
        }
        return t + "ENDATA\n";
    }

    double objective(const std::vector<double>& x) const {
        double v = 0.0;
        for (int32_t j = 0; j < n(); ++j)
            if (columns[j].cost != 0.0) v += columns[j].cost * x[j];
        return v;
    }

    // Why x is no solution, or empty: a bound or a row missed by more than
    // 1e-6 times the size of its terms and side (the search compares within
    // 1e-6 of its operands), or an integer off the integers.
    std::string miss(const std::vector<double>& x) const {
        for (int32_t j = 0; j < n(); ++j) {
            const Column& c = columns[j];
            if (!std::isfinite(x[j])) return name(j) + " = " + number(x[j]);
            const double slack = 1e-6 * (1.0 + std::fabs(x[j]));
            if (x[j] < c.lower - slack || x[j] > c.upper + slack)
                return name(j) + " = " + number(x[j]) + " outside [" + number(c.lower) + ", " + number(c.upper) + "]";
            if (c.type != Continuous && std::fabs(x[j] - std::round(x[j])) > 1e-9)
                return name(j) + " = " + number(x[j]) + " is no integer";
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            double a = 0.0, size = std::fabs(r.rhs);
            for (size_t k = 0; k < r.columns.size(); ++k) {
                a += r.values[k] * x[r.columns[k]];
                size += std::fabs(r.values[k] * x[r.columns[k]]);
            }
            const double tolerance = 1e-6 * (1.0 + size);
            const bool ok = r.sense == Leq   ? a <= r.rhs + tolerance
                            : r.sense == Geq ? a >= r.rhs - tolerance
                                             : std::fabs(a - r.rhs) <= tolerance;
            if (!ok) return "row c" + std::to_string(i) + " reads " + number(a) + " against " + number(r.rhs);
        }
        return {};
    }

    // Whether x meets every column's bounds and integrality exactly: such a
    // point is a point of the model with its rows loosened by as much as it
    // misses them (rowsLoosenedTo), whose optimum is then at least as good.
    bool meetsColumnsExactly(const std::vector<double>& x) const {
        for (int32_t j = 0; j < n(); ++j) {
            const Column& c = columns[j];
            if (!(x[j] >= c.lower && x[j] <= c.upper)) return false;
            if (c.type != Continuous && x[j] != std::round(x[j])) return false;
        }
        return true;
    }

    // The model with every row loosened by as much as x misses it, both
    // sides of an equality alike (a row x meets, the bounds and the
    // integers as they are): its optimum is the best objective of a point
    // that misses no row by more than x does. A point that meets its rows
    // only within their tolerance lies past the exact optimum by what its
    // misses buy, and no farther.
    SweepMip rowsLoosenedTo(const std::vector<double>& x) const {
        SweepMip loosened = *this;
        loosened.rows.clear();
        for (const Row& r : rows) {
            double a = 0.0;
            for (size_t k = 0; k < r.columns.size(); ++k) a += r.values[k] * x[r.columns[k]];
            const double missed =
                std::max(0.0, r.sense == Leq ? a - r.rhs : r.sense == Geq ? r.rhs - a : std::fabs(a - r.rhs));
            if (r.sense == Eq && missed == 0.0) {
                loosened.rows.push_back(r);
                continue;
            }
            Row side = r;
            if (r.sense != Leq) {
                side.sense = Geq;
                side.rhs = r.rhs - missed;
                loosened.rows.push_back(side);
            }
            if (r.sense != Geq) {
                side.sense = Leq;
                side.rhs = r.rhs + missed;
                loosened.rows.push_back(side);
            }
        }
        return loosened;
    }

private:
    static std::string term(double v, int32_t j) {
        return std::string(v < 0 ? " - " : " + ") + number(std::fabs(v)) + " " + name(j);
    }
};

enum class MipShape {
    Equalities,
    BigM,
    SetSystems,
    NegativeKnapsack,
    HalfContinuous,
    WideCoefficients,
    FreeIntegers,
    DerivedRows,
    ObjectiveOnlyIntegers,
    Infeasible,
    Unbounded,
    TinyBesideHuge,
};

inline const char* MipShapeName(MipShape s) {
    switch (s) {
        case MipShape::Equalities: return "Equalities";
        case MipShape::BigM: return "BigM";
        case MipShape::SetSystems: return "SetSystems";
        case MipShape::NegativeKnapsack: return "NegativeKnapsack";
        case MipShape::HalfContinuous: return "HalfContinuous";
        case MipShape::WideCoefficients: return "WideCoefficients";
        case MipShape::FreeIntegers: return "FreeIntegers";
        case MipShape::DerivedRows: return "DerivedRows";
        case MipShape::ObjectiveOnlyIntegers: return "ObjectiveOnlyIntegers";
        case MipShape::Infeasible: return "Infeasible";
        case MipShape::Unbounded: return "Unbounded";
        case MipShape::TinyBesideHuge: return "TinyBesideHuge";
    }
    return "?";
}

namespace shaped {

class Maker {
public:
    explicit Maker(uint32_t seed) : rng_(seed * 2654435761u + 12345u) {}

    int32_t between(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng_); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        return v[static_cast<size_t>(between(0, static_cast<int32_t>(v.size()) - 1))];
    }

    // A value with `digits` significant digits and the given decade.
    double significant(int32_t decade, int32_t digits) {
        const double mantissa = std::round(uniform(1.0, 10.0) * std::pow(10.0, digits - 1));
        return mantissa * std::pow(10.0, decade - digits + 1);
    }
    // A nice coefficient: a small integer or a value with one or two decimals.
    double nice(double magnitude) {
        const double v = chance(0.6) ? between(1, static_cast<int32_t>(magnitude)) : std::round(uniform(0.1, magnitude) * 20) / 20;
        return v == 0.0 ? 1.0 : v;
    }
    double signedNice(double magnitude) { return chance(0.5) ? nice(magnitude) : -nice(magnitude); }

    SweepMip::Column column(SweepMip::Type type, double lower, double upper, double cost) {
        SweepMip::Column c;
        c.type = type;
        c.lower = type == SweepMip::Binary ? 0.0 : lower;
        c.upper = type == SweepMip::Binary ? 1.0 : upper;
        c.cost = cost;
        return c;
    }

    // A point inside the columns' bounds (finite where a bound is missing).
    std::vector<double> plant(const SweepMip& m) {
        std::vector<double> x(static_cast<size_t>(m.n()));
        for (int32_t j = 0; j < m.n(); ++j) {
            const SweepMip::Column& c = m.columns[j];
            const double lo = std::isinf(c.lower) ? (std::isinf(c.upper) ? -10.0 : c.upper - 10.0) : c.lower;
            const double hi = std::isinf(c.upper) ? lo + 10.0 : c.upper;
            x[j] = c.type == SweepMip::Continuous ? std::round(uniform(lo, hi) * 4) / 4
                                                   : std::round(uniform(std::ceil(lo), std::floor(hi)));
            x[j] = std::clamp(x[j], lo, hi);
        }
        return x;
    }

    // A row over `columns` whose side the planted point x meets: an equality
    // through it, or an inequality with some room.
    SweepMip::Row rowThrough(const std::vector<int32_t>& columns, const std::vector<double>& values,
                              SweepMip::Sense sense, const std::vector<double>& x, double room) {
        SweepMip::Row r;
        r.columns = columns;
        r.values = values;
        r.sense = sense;
        double a = 0.0;
        for (size_t k = 0; k < columns.size(); ++k) a += values[k] * x[columns[k]];
        r.rhs = sense == SweepMip::Eq ? a : sense == SweepMip::Leq ? a + room : a - room;
        return r;
    }

    std::vector<int32_t> someColumns(int32_t n, int32_t count) {
        std::vector<int32_t> all(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j) all[j] = j;
        std::shuffle(all.begin(), all.end(), rng_);
        all.resize(static_cast<size_t>(std::min(count, n)));
        std::sort(all.begin(), all.end());
        return all;
    }

    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
};

// Rows that hold the columns with an infinite bound in the direction their
// cost pulls them, so that most such models are bounded: one row whose terms
// all grow as the objective improves, singleton rows on the free columns and
// on some of the others. A model these rows leave unbounded is judged as one.
inline void boundTheObjective(SweepMip& m, Maker& g, const std::vector<double>& x) {
    std::vector<int32_t> cols;
    std::vector<double> vals;
    for (int32_t j = 0; j < m.n(); ++j) {
        const SweepMip::Column& c = m.columns[j];
        if (!std::isinf(c.lower) && !std::isinf(c.upper)) continue;
        const bool improvesUp = c.cost == 0.0 || (c.cost < 0) != m.maximise;
        cols.push_back(j);
        vals.push_back(improvesUp ? g.nice(3) : -g.nice(3));
        const bool free = std::isinf(c.lower) && std::isinf(c.upper);
        const bool openOnItsImprovingSide = std::isinf(improvesUp ? c.upper : c.lower);
        if (free || (openOnItsImprovingSide && g.chance(0.3))) {
            m.rows.push_back(g.rowThrough({j}, {1.0}, SweepMip::Leq, x, g.between(0, 20)));
            m.rows.push_back(g.rowThrough({j}, {1.0}, SweepMip::Geq, x, g.between(0, 20)));
        }
    }
    if (!cols.empty()) m.rows.push_back(g.rowThrough(cols, vals, SweepMip::Leq, x, g.between(0, 30)));
}

}  // namespace shaped

inline SweepMip MakeSweepMip(MipShape shape, uint32_t seed) {
    using M = SweepMip;
    shaped::Maker g(seed * 16u + static_cast<uint32_t>(shape));
    M m;
    m.shape = MipShapeName(shape);
    m.maximise = g.chance(0.5);
    const int32_t n = g.between(5, 25);

    switch (shape) {
        case MipShape::Equalities: {
            for (int32_t j = 0; j < n; ++j) {
                const int32_t lo = g.between(-10, 0);
                m.columns.push_back(g.column(g.chance(0.8) ? M::Integer : M::Continuous, lo, lo + g.between(0, 15),
                                             g.signedNice(10)));
            }
            const std::vector<double> x = g.plant(m);
            const int32_t rows = g.between(2, std::max(2, n / 2));
            for (int32_t i = 0; i < rows; ++i) {
                const std::vector<int32_t> cols = g.someColumns(n, g.between(2, 6));
                std::vector<double> vals;
                for (size_t k = 0; k < cols.size(); ++k) vals.push_back(g.signedNice(9));
                const M::Sense sense = g.chance(0.7) ? M::Eq : (g.chance(0.5) ? M::Leq : M::Geq);
                m.rows.push_back(g.rowThrough(cols, vals, sense, x, g.between(0, 5)));
            }
            break;
        }
        case MipShape::BigM: {
            // Pairs of an on/off binary and the continuous amount it allows.
            const int32_t pairs = std::max(2, n / 2);
            const double bigM = g.pick(std::vector<double>{10, 100, 1000, 16560, 1e4, 1e5, 1e6});
            for (int32_t p = 0; p < pairs; ++p) {
                m.columns.push_back(g.column(M::Binary, 0, 1, g.nice(50) * (m.maximise ? -1 : 1)));
                m.columns.push_back(g.column(M::Continuous, 0, g.chance(0.5) ? M::kInf : bigM * g.uniform(0.5, 1.0),
                                             g.nice(5) * (m.maximise ? 1 : -1) * (g.chance(0.8) ? 1 : -1)));
            }
            std::vector<double> x = g.plant(m);
            for (int32_t p = 0; p < pairs; ++p) {
                x[2 * p] = 1.0;
                x[2 * p + 1] = std::min(x[2 * p + 1], bigM / 2);
                if (!std::isfinite(x[2 * p + 1])) x[2 * p + 1] = bigM / 4;
                // M z - x >= 0 with this pair's M, sometimes scaled down.
                const double mp = g.chance(0.7) ? bigM : bigM * g.uniform(0.01, 1.0);
                M::Row r;
                r.columns = {2 * p, 2 * p + 1};
                r.values = {std::round(mp * 100) / 100, -1.0};
                r.sense = M::Geq;
                r.rhs = 0.0;
                m.rows.push_back(r);
                if (x[2 * p + 1] > r.values[0]) x[2 * p + 1] = r.values[0] / 2;
            }
            // A capacity on the amounts and a demand, and a budget on the binaries.
            std::vector<int32_t> amounts, ons;
            std::vector<double> ones, weights;
            for (int32_t p = 0; p < pairs; ++p) {
                amounts.push_back(2 * p + 1);
                ones.push_back(g.nice(3));
                ons.push_back(2 * p);
                weights.push_back(g.nice(9));
            }
            m.rows.push_back(g.rowThrough(amounts, ones, M::Leq, x, bigM * g.uniform(0.0, 0.5)));
            m.rows.push_back(g.rowThrough(amounts, ones, M::Geq, x, bigM * g.uniform(0.0, 0.3)));
            m.rows.push_back(g.rowThrough(ons, weights, M::Leq, x, g.between(0, 10)));
            break;
        }
        case MipShape::SetSystems: {
            for (int32_t j = 0; j < n; ++j)
                m.columns.push_back(g.column(g.chance(0.6) ? M::Binary : M::Integer, 0, g.between(1, 3), g.nice(20)));
            const int32_t rows = g.between(3, 10);
            for (int32_t i = 0; i < rows; ++i) {
                const std::vector<int32_t> cols = g.someColumns(n, g.between(2, 8));
                M::Row r;
                r.columns = cols;
                r.values.assign(cols.size(), 1.0);
                if (g.chance(0.2))
                    for (double& v : r.values) v = g.between(1, 3);
                const int32_t kind = g.between(0, 2);
                r.sense = kind == 0 ? M::Geq : kind == 1 ? M::Leq : M::Eq;
                r.rhs = g.between(1, 3);
                m.rows.push_back(r);
            }
            break;
        }
        case MipShape::NegativeKnapsack: {
            for (int32_t j = 0; j < n; ++j)
                m.columns.push_back(g.column(g.chance(0.6) ? M::Binary : M::Integer, 0, g.between(1, 8), g.nice(30)));
            const int32_t rows = g.between(1, 4);
            for (int32_t i = 0; i < rows; ++i) {
                const std::vector<int32_t> cols = g.someColumns(n, g.between(5, n));
                M::Row r;
                r.columns = cols;
                for (size_t k = 0; k < cols.size(); ++k) r.values.push_back(g.chance(0.4) ? -g.nice(25) : g.nice(25));
                r.sense = g.chance(0.7) ? M::Leq : (g.chance(0.5) ? M::Geq : M::Eq);
                r.rhs = g.between(-30, 30);
                m.rows.push_back(r);
            }
            break;
        }
        case MipShape::HalfContinuous: {
            for (int32_t j = 0; j < n; ++j) {
                const bool continuous = j % 2 == 0;
                const double lo = g.chance(0.7) ? 0.0 : -g.between(1, 10);
                m.columns.push_back(g.column(continuous ? M::Continuous : (g.chance(0.5) ? M::Binary : M::Integer), lo,
                                             continuous && g.chance(0.8) ? M::kInf : lo + g.between(1, 20),
                                             g.signedNice(10)));
            }
            const std::vector<double> x = g.plant(m);
            const int32_t rows = g.between(2, 8);
            for (int32_t i = 0; i < rows; ++i) {
                const std::vector<int32_t> cols = g.someColumns(n, g.between(2, 6));
                std::vector<double> vals;
                for (size_t k = 0; k < cols.size(); ++k) vals.push_back(g.signedNice(10));
                m.rows.push_back(g.rowThrough(cols, vals, g.chance(0.3) ? M::Eq : M::Leq, x, g.between(0, 10)));
            }
            shaped::boundTheObjective(m, g, x);
            break;
        }
        case MipShape::WideCoefficients: {
            const auto wide = [&] { return g.significant(g.between(-3, 5), g.between(3, 6)); };
            for (int32_t j = 0; j < n; ++j) {
                const int32_t kind = g.between(0, 5);
                const M::Type type = kind == 0 ? M::Binary : kind <= 2 ? M::Integer : M::Continuous;
                const double lo = g.chance(0.7) ? 0.0 : -g.between(1, 4);
                const double hi = type == M::Continuous ? std::round(g.uniform(1, 500) * 100) / 100 : lo + g.between(1, 12);
                m.columns.push_back(g.column(type, lo, hi, (g.chance(0.5) ? 1 : -1) * wide()));
            }
            const std::vector<double> x = g.plant(m);
            const int32_t rows = g.between(2, 6);
            for (int32_t i = 0; i < rows; ++i) {
                const std::vector<int32_t> cols = g.someColumns(n, g.between(3, 7));
                std::vector<double> vals;
                for (size_t k = 0; k < cols.size(); ++k) vals.push_back((g.chance(0.5) ? 1 : -1) * wide());
                M::Row r = g.rowThrough(cols, vals, g.chance(0.5) ? M::Leq : M::Geq, x, 0.0);
                r.rhs += (r.sense == M::Leq ? 1 : -1) * std::fabs(r.rhs) * g.uniform(0.0, 0.5);
                r.rhs = g.significant(static_cast<int32_t>(std::floor(std::log10(std::fabs(r.rhs) + 1e-3))),
                                      g.between(4, 8)) * (r.rhs < 0 ? -1 : 1);
                m.rows.push_back(r);
            }
            break;
        }
        case MipShape::FreeIntegers: {
            for (int32_t j = 0; j < n; ++j) {
                const int32_t kind = g.between(0, 3);
                const double lo = kind == 0 || kind == 1 ? -M::kInf : -g.between(0, 5);
                const double hi = kind == 0 || kind == 2 ? M::kInf : g.between(0, 5);
                m.columns.push_back(g.column(g.chance(0.75) ? M::Integer : M::Continuous, lo, std::max(lo, hi),
                                             g.signedNice(10)));
            }
            const std::vector<double> x = g.plant(m);
            const int32_t rows = g.between(2, 6);
            for (int32_t i = 0; i < rows; ++i) {
                const std::vector<int32_t> cols = g.someColumns(n, g.between(2, 5));
                std::vector<double> vals;
                for (size_t k = 0; k < cols.size(); ++k) vals.push_back(g.signedNice(7));
                m.rows.push_back(g.rowThrough(cols, vals, g.chance(0.4) ? M::Eq : M::Leq, x, g.between(0, 6)));
            }
            shaped::boundTheObjective(m, g, x);
            break;
        }
        case MipShape::DerivedRows: {
            for (int32_t j = 0; j < n; ++j) {
                const int32_t kind = g.between(0, 2);
                const double lo = g.chance(0.7) ? 0.0 : -g.between(1, 10);
                m.columns.push_back(g.column(kind == 0 ? M::Binary : kind == 1 ? M::Integer : M::Continuous, lo,
                                             lo + g.between(1, 12), g.signedNice(10)));
            }
            // Some columns fixed.
            for (int32_t j = 0; j < n; ++j)
                if (g.chance(0.1) && m.columns[j].type != M::Binary) m.columns[j].upper = m.columns[j].lower;
            const std::vector<double> x = g.plant(m);
            const int32_t base = g.between(1, 4);
            for (int32_t i = 0; i < base; ++i) {
                const std::vector<int32_t> cols = g.someColumns(n, g.between(2, 6));
                std::vector<double> vals;
                for (size_t k = 0; k < cols.size(); ++k) vals.push_back(g.signedNice(9));
                const int32_t kind = g.between(0, 2);
                m.rows.push_back(g.rowThrough(cols, vals, kind == 0 ? M::Eq : kind == 1 ? M::Leq : M::Geq, x,
                                              std::round(g.uniform(0, 5) * 1000) / 1000));
            }
            const size_t baseRows = m.rows.size();
            const int32_t derived = g.between(2, 6);
            for (int32_t d = 0; d < derived; ++d) {
                M::Row r = m.rows[static_cast<size_t>(g.between(0, static_cast<int32_t>(baseRows) - 1))];
                const int32_t how = g.between(0, 6);
                if (how == 0) {
                    // The same row again.
                } else if (how <= 4) {
                    const double factor = g.pick(std::vector<double>{2.0, -1.0, 1e-3, 1000.0});
                    for (double& v : r.values) v *= factor;
                    r.rhs *= factor;
                    if (factor < 0) r.sense = r.sense == M::Leq ? M::Geq : r.sense == M::Geq ? M::Leq : M::Eq;
                } else if (how == 5) {
                    // Loosened.
                    if (r.sense == M::Eq) r.sense = g.chance(0.5) ? M::Leq : M::Geq;
                    r.rhs += (r.sense == M::Leq ? 1 : -1) * g.between(0, 3);
                } else {
                    // The sum of two rows of the same sense.
                    const M::Row& o = m.rows[static_cast<size_t>(g.between(0, static_cast<int32_t>(baseRows) - 1))];
                    if (o.sense != r.sense) continue;
                    for (size_t k = 0; k < o.columns.size(); ++k) {
                        const auto at = std::find(r.columns.begin(), r.columns.end(), o.columns[k]);
                        if (at == r.columns.end()) {
                            r.columns.push_back(o.columns[k]);
                            r.values.push_back(o.values[k]);
                        } else {
                            r.values[static_cast<size_t>(at - r.columns.begin())] += o.values[k];
                        }
                    }
                    r.rhs += o.rhs;
                    // A sum can cancel a coefficient.
                    for (size_t k = r.values.size(); k-- > 0;)
                        if (r.values[k] == 0.0) {
                            r.values.erase(r.values.begin() + static_cast<ptrdiff_t>(k));
                            r.columns.erase(r.columns.begin() + static_cast<ptrdiff_t>(k));
                        }
                    if (r.columns.empty()) continue;
                }
                m.rows.push_back(r);
            }
            std::shuffle(m.rows.begin(), m.rows.end(), g.rng());
            break;
        }
        case MipShape::ObjectiveOnlyIntegers: {
            // A wrong optimum's shape: continuous and binary columns in a few rows with
            // wide costs, and integers that only the objective holds, with tiny
            // or large costs.
            const auto wide = [&] { return g.significant(g.between(-3, 5), g.between(3, 6)); };
            const int32_t inRows = std::max(3, n - g.between(1, 4));
            for (int32_t j = 0; j < n; ++j) {
                const bool onlyObjective = j >= inRows;
                const M::Type type = onlyObjective ? M::Integer : (g.chance(0.3) ? M::Binary : M::Continuous);
                const double lo = onlyObjective ? -g.between(0, 2) : 0.0;
                const double hi = onlyObjective ? g.between(1, 12) : std::round(g.uniform(1, 400) * 10) / 10;
                const double cost = onlyObjective ? g.significant(g.between(-7, 1), g.between(2, 4)) : wide();
                m.columns.push_back(g.column(type, lo, hi, (g.chance(0.5) ? 1 : -1) * cost));
            }
            const std::vector<double> x = g.plant(m);
            const int32_t rows = g.between(1, 4);
            for (int32_t i = 0; i < rows; ++i) {
                const std::vector<int32_t> cols = g.someColumns(inRows, g.between(2, 5));
                std::vector<double> vals;
                for (size_t k = 0; k < cols.size(); ++k) vals.push_back((g.chance(0.6) ? 1 : -1) * wide());
                m.rows.push_back(g.rowThrough(cols, vals, g.chance(0.6) ? M::Leq : M::Geq, x,
                                              std::round(g.uniform(0, 100) * 1e4) / 1e4));
            }
            break;
        }
        case MipShape::Infeasible: {
            // A feasible base whose rows a last row contradicts: the sum of two
            // rows' left sides pushed past what they allow, a parity no integer
            // meets, or bounds the rows cross.
            const MipShape base = g.pick(std::vector<MipShape>{MipShape::Equalities, MipShape::SetSystems,
                                                               MipShape::NegativeKnapsack, MipShape::DerivedRows});
            m = MakeSweepMip(base, seed + 7919u);
            m.shape = std::string("Infeasible") + MipShapeName(base);
            const int32_t how = g.between(0, 2);
            if (how == 0 || m.rows.size() < 2) {
                // Parity: 2 (x_a + x_b) = odd over integers (binaries included).
                std::vector<int32_t> integral;
                for (int32_t j = 0; j < m.n(); ++j)
                    if (m.columns[j].type != M::Continuous) integral.push_back(j);
                if (integral.size() >= 2) {
                    M::Row r;
                    r.columns = {integral[0], integral[1]};
                    r.values = {2.0, 2.0};
                    r.sense = M::Eq;
                    r.rhs = 2 * g.between(-2, 2) + 1;
                    m.rows.push_back(r);
                    break;
                }
            }
            if (how == 1) {
                // Bounds a row crosses: the row's least activity over the box is
                // above its side.
                M::Row r = m.rows[static_cast<size_t>(g.between(0, static_cast<int32_t>(m.rows.size()) - 1))];
                double least = 0.0;
                bool finite = true;
                for (size_t k = 0; k < r.columns.size(); ++k) {
                    const M::Column& c = m.columns[r.columns[k]];
                    const double b = r.values[k] > 0 ? c.lower : c.upper;
                    finite = finite && std::isfinite(b);
                    least += r.values[k] * b;
                }
                if (finite) {
                    r.sense = M::Leq;
                    r.rhs = least - g.between(1, 5);
                    m.rows.push_back(r);
                    break;
                }
            }
            // A row and its opposite with a gap between their sides.
            M::Row a = m.rows[0];
            M::Row b = a;
            a.sense = M::Leq;
            b.sense = M::Geq;
            b.rhs = a.rhs + g.pick(std::vector<double>{1.0, 0.5, 1e-3});
            if (g.chance(0.5))
                for (double& v : b.values) v *= 2.0;
            if (g.chance(0.5) && b.values.size() == a.values.size()) b.rhs *= b.values[0] / a.values[0];
            m.rows.push_back(a);
            m.rows.push_back(b);
            break;
        }
        case MipShape::Unbounded: {
            // A base that is feasible, and a ray: a column with an infinite bound
            // on its improving side that every row it is in lets go on.
            const MipShape base = g.pick(std::vector<MipShape>{MipShape::Equalities, MipShape::SetSystems,
                                                               MipShape::NegativeKnapsack, MipShape::WideCoefficients});
            m = MakeSweepMip(base, seed + 104729u);
            m.shape = std::string("Unbounded") + MipShapeName(base);
            const bool integral = g.chance(0.4);
            const bool upwards = g.chance(0.5);
            M::Column c = g.column(integral ? M::Integer : M::Continuous, upwards ? 0.0 : -M::kInf,
                                   upwards ? M::kInf : 0.0, 0.0);
            // Cost improving in the ray's direction.
            const double pull = g.nice(9);
            c.cost = (upwards != m.maximise) ? -pull : pull;
            m.columns.push_back(c);
            const int32_t ray = m.n() - 1;
            // Optionally a second column moving with it through an equality,
            // as in x - y >= 1.
            if (g.chance(0.5)) {
                M::Column d = g.column(M::Continuous, -M::kInf, M::kInf, 0.0);
                m.columns.push_back(d);
                M::Row link;
                link.columns = {ray, ray + 1};
                link.values = {1.0, -1.0};
                link.sense = g.chance(0.5) ? M::Eq : (upwards ? M::Geq : M::Leq);
                link.rhs = 0.0;
                m.rows.push_back(link);
            }
            // The ray's column joins a row or two on the side that allows it.
            for (M::Row& r : m.rows) {
                if (r.sense == M::Eq || !g.chance(0.3)) continue;
                r.columns.push_back(ray);
                const double v = g.nice(5);
                // Moving in the ray's direction must only loosen the row.
                const bool loosensWithPositive = (r.sense == M::Geq) == upwards;
                r.values.push_back(loosensWithPositive ? v : -v);
            }
            break;
        }
        case MipShape::TinyBesideHuge: {
            // Pairs of an on/off binary and the amount it allows, up to M
            // between 1e3 and 1e7 (some amounts all or nothing, some general
            // integers), and amounts of their own, all meeting in one demand
            // row whose coefficients span 1e-7 to 1e7 with a side near 1e10:
            // a tolerance taken absolute where the row's scale matters loses
            // its optimum. Cheap amounts and dear binaries, as in a facility
            // choice.
            const double sign = m.maximise ? -1.0 : 1.0;
            const int32_t pairs = g.between(2, 5);
            const int32_t loose = g.between(0, 2);
            std::vector<int32_t> amounts;
            std::vector<double> reach;
            for (int32_t p = 0; p < pairs + loose; ++p) {
                const bool paired = p < pairs;
                const double bigM = g.pick(std::vector<double>{1000, 1e4, 1e5, 1e6, 5e6, 1e7});
                if (paired) m.columns.push_back(g.column(M::Binary, 0, 1, sign * g.significant(g.between(0, 2), 2)));
                const bool integral = g.chance(paired ? 0.3 : 0.6);
                const double hi = integral ? std::round(bigM * g.uniform(0.1, 1.0)) : bigM;
                m.columns.push_back(g.column(integral ? M::Integer : M::Continuous, 0, hi,
                                             sign * g.significant(g.between(-3, -1), g.between(3, 4))));
                amounts.push_back(m.n() - 1);
                reach.push_back(hi);
                if (!paired) continue;
                // x - M z <= 0, and at times x - M z >= 0 beside it.
                M::Row r;
                r.columns = {m.n() - 1, m.n() - 2};
                r.values = {1.0, -hi};
                r.sense = M::Leq;
                m.rows.push_back(r);
                if (g.chance(0.3)) {
                    r.sense = M::Geq;
                    m.rows.push_back(r);
                }
            }
            // The demand: a tiny coefficient, a huge one, the others between.
            std::vector<double> weights;
            double most = 0.0;
            for (size_t k = 0; k < amounts.size(); ++k) {
                const int32_t decade = k == 0 ? -7 : k == 1 ? 7 : g.between(-7, 7);
                weights.push_back(g.significant(decade, g.between(1, 2)));
                most += weights.back() * reach[k];
            }
            // The tiny term goes to a random place in the row.
            const size_t tiny = static_cast<size_t>(g.between(0, static_cast<int32_t>(amounts.size()) - 1));
            std::swap(weights[0], weights[tiny]);
            M::Row demand;
            demand.columns = amounts;
            demand.values = weights;
            demand.sense = M::Geq;
            if (g.chance(0.2)) {
                // A side met exactly by a point of round amounts: the decimal
                // sum of the terms holds it only within its rounding.
                std::vector<double> x(static_cast<size_t>(m.n()), 0.0);
                for (size_t k = 0; k < amounts.size(); ++k)
                    x[static_cast<size_t>(amounts[k])] = std::round(reach[k] * g.uniform(0.0, 1.0));
                for (int32_t j = 0; j < m.n(); ++j)
                    if (m.columns[j].type == M::Binary) x[static_cast<size_t>(j)] = 1.0;
                demand = g.rowThrough(amounts, weights, M::Geq, x, 0.0);
            } else {
                // A share of the most the amounts supply, to 4 to 6 digits.
                const double share = most * g.uniform(0.02, 0.9);
                const double unit = std::pow(10.0, std::floor(std::log10(share)) - g.between(3, 5));
                demand.rhs = std::round(share / unit) * unit;
            }
            const size_t demandRow = m.rows.size();
            m.rows.push_back(demand);
            // At times a budget on the binaries, and a ray the demand lets go
            // on (the model is then unbounded).
            if (g.chance(0.3)) {
                M::Row budget;
                for (int32_t j = 0; j < m.n(); ++j)
                    if (m.columns[j].type == M::Binary) {
                        budget.columns.push_back(j);
                        budget.values.push_back(1.0);
                    }
                budget.sense = M::Leq;
                budget.rhs = g.between(1, pairs);
                m.rows.push_back(budget);
            }
            if (g.chance(0.15)) {
                m.columns.push_back(g.column(g.chance(0.5) ? M::Integer : M::Continuous, 0, M::kInf, -sign * g.nice(5)));
                m.rows[demandRow].columns.push_back(m.n() - 1);
                m.rows[demandRow].values.push_back(g.significant(g.between(-7, 7), 2));
            }
            break;
        }
    }
    return m;
}

}  // namespace mipsolver::test
