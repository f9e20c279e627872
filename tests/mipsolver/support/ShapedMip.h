#pragma once

// A random MIP of RandomMip.h restated in shapes that leave its solutions and
// its optimum as they are: rows stated again as copies, scaled (x2, x-1,
// x1e-3, x1000), off in their twelfth digit as a model's own arithmetic
// leaves them, loosened, or summed with another row; columns fixed at a
// value inside rows whose sides absorb it; and integer columns in the
// objective alone with tiny or huge costs, whose best bound the reference
// adds to the optimum. The reference answer is the base model's, exact.

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "RandomMip.h"

namespace mipsolver::test {

struct ShapedMip {
    struct Row {
        std::vector<int32_t> columns;  // base columns, then the added ones from base.n on
        std::vector<double> values;
        RandomMip::Sense sense = RandomMip::Leq;
        double rhs = 0.0;
    };
    struct Column {
        bool integer = true;
        double lower = 0.0, upper = 0.0, cost = 0.0;
    };

    RandomMip base;
    // Every row of the model: the base rows as doubles, then the added ones.
    std::vector<Row> rows;
    // The columns after the base ones.
    std::vector<Column> added;
    std::string kind;  // the shapes applied, for failure messages

    RandomMip::Answer answer = RandomMip::Undecided;
    double optimum = 0.0;  // for Optimal

    int32_t columns() const { return base.n + static_cast<int32_t>(added.size()); }
};

// The base model of seed (MakeRandomMip) in a few of the shapes, chosen by
// the seed.
inline ShapedMip MakeShapedMip(uint32_t seed) {
    ShapedMip s;
    s.base = MakeRandomMip(seed);
    const RandomMip& r = s.base;
    std::mt19937 rng(seed * 40503u + 977u);
    const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    const auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (const RandomMip::Row& row : r.rows) {
        ShapedMip::Row d;
        d.columns = row.columns;
        for (int64_t a : row.numerators) d.values.push_back(RandomMip::value(a));
        d.sense = row.sense;
        d.rhs = RandomMip::value(row.rhs);
        s.rows.push_back(d);
    }
    const size_t baseRows = s.rows.size();
    const auto pickRow = [&]() -> const ShapedMip::Row& { return s.rows[rng() % baseRows]; };
    const auto flipped = [](RandomMip::Sense sense) {
        return sense == RandomMip::Leq ? RandomMip::Geq : sense == RandomMip::Geq ? RandomMip::Leq : sense;
    };

    // Copies of rows, scaled or off in their last digits.
    if (chance(70)) {
        s.kind += " copies";
        static const double kFactors[] = {1, 2, -1, 1e-3, 1000, 1};
        const int copies = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < copies; ++k) {
            ShapedMip::Row d = pickRow();
            const size_t which = rng() % 6;
            const double f = kFactors[which];
            for (double& v : d.values) v *= f;
            d.rhs *= f;
            if (f < 0) d.sense = flipped(d.sense);
            if (which == 5) {
                // Held apart at the twelfth digit, as 1/3 is 0.3333333333321207
                // once a model's arithmetic has divided and multiplied it back.
                for (double& v : d.values) v *= 1 + uniform(-4e-12, 4e-12);
                d.rhs *= 1 + uniform(-4e-12, 4e-12);
            }
            s.rows.push_back(d);
        }
    }
    // A row loosened by a slack: an equation becomes one of its sides.
    if (chance(30)) {
        s.kind += " loosened";
        ShapedMip::Row d = pickRow();
        const double slack = 0.05 * static_cast<double>(1 + rng() % 40);
        if (d.sense == RandomMip::Eq) d.sense = chance(50) ? RandomMip::Leq : RandomMip::Geq;
        d.rhs += d.sense == RandomMip::Leq ? slack : -slack;
        s.rows.push_back(d);
    }
    // Two rows summed in their <= forms (an equation stays one when both
    // are), times a factor.
    if (chance(40) && baseRows >= 2) {
        s.kind += " summed";
        const ShapedMip::Row& a = pickRow();
        const ShapedMip::Row& b = pickRow();
        ShapedMip::Row d;
        const double f = chance(50) ? 1.0 : 3.0;
        const bool equation = a.sense == RandomMip::Eq && b.sense == RandomMip::Eq;
        for (const ShapedMip::Row* row : {&a, &b}) {
            const double sign = row->sense == RandomMip::Geq ? -1.0 : 1.0;
            for (size_t k = 0; k < row->columns.size(); ++k) {
                d.columns.push_back(row->columns[k]);
                d.values.push_back(f * sign * row->values[k]);
            }
            d.rhs += f * sign * row->rhs;
        }
        d.sense = equation ? RandomMip::Eq : RandomMip::Leq;
        // One entry per column.
        ShapedMip::Row merged;
        merged.sense = d.sense;
        merged.rhs = d.rhs;
        for (size_t k = 0; k < d.columns.size(); ++k) {
            size_t at = 0;
            while (at < merged.columns.size() && merged.columns[at] != d.columns[k]) ++at;
            if (at == merged.columns.size()) {
                merged.columns.push_back(d.columns[k]);
                merged.values.push_back(d.values[k]);
            } else {
                merged.values[at] += d.values[k];
            }
        }
        s.rows.push_back(merged);
    }
    // Columns fixed at a value inside rows, whose sides take their term.
    if (chance(35)) {
        s.kind += " fixed";
        const int fixed = 1 + static_cast<int>(rng() % 2);
        for (int k = 0; k < fixed; ++k) {
            ShapedMip::Column c;
            c.integer = chance(50);
            c.lower = c.upper = static_cast<double>(static_cast<int>(rng() % 7) - 3);
            c.cost = 0.05 * static_cast<double>(static_cast<int>(rng() % 41) - 20);
            const int32_t j = s.columns();
            s.added.push_back(c);
            for (size_t i = 0; i < s.rows.size(); ++i) {
                if (!chance(40)) continue;
                const double a = 0.05 * static_cast<double>(1 + rng() % 60) * (chance(50) ? 1 : -1);
                s.rows[i].columns.push_back(j);
                s.rows[i].values.push_back(a);
                s.rows[i].rhs += a * c.lower;
            }
        }
    }
    // Integers in the objective alone, with tiny or huge costs.
    double objectiveOnly = 0.0;
    if (chance(40)) {
        s.kind += " objective-only";
        const int count = 1 + static_cast<int>(rng() % 2);
        for (int k = 0; k < count; ++k) {
            ShapedMip::Column c;
            c.integer = true;
            c.lower = static_cast<double>(-static_cast<int>(rng() % 2));
            c.upper = c.lower + static_cast<double>(1 + rng() % 12);
            const double magnitude = chance(50) ? std::pow(10.0, uniform(-6, -3)) : std::pow(10.0, uniform(3, 5));
            c.cost = (chance(50) ? 1 : -1) * magnitude;
            s.added.push_back(c);
            // The best end of the column for the objective's sense.
            const double lo = c.cost * c.lower, up = c.cost * c.upper;
            objectiveOnly += r.maximise ? std::max(lo, up) : std::min(lo, up);
        }
    }
    if (s.kind.empty()) s.kind = " plain";
    s.answer = r.answer;
    double fixedCost = 0.0;
    for (const ShapedMip::Column& c : s.added)
        if (c.lower == c.upper) fixedCost += c.cost * c.lower;
    s.optimum = RandomMip::value(r.optimum) + objectiveOnly + fixedCost;
    return s;
}

}  // namespace mipsolver::test
