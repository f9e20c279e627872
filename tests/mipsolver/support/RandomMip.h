#pragma once

// Random small MIPs of integer and binary columns with an exact reference
// answer computed here: the optimum by enumeration over a box that the rows
// prove to hold every solution, infeasibility by enumeration or by a parity
// argument, unboundedness by an integer recession ray and a solution. Every
// coefficient and right-hand side is a multiple of 1/20, kept as an integer
// numerator, so the reference works in exact integer arithmetic.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace mipsolver::test {

struct RandomMip {
    static constexpr int64_t kDenominator = 20;
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();  // no bound on that side

    enum Sense { Leq, Geq, Eq };
    enum Answer { Optimal, Infeasible, Unbounded, Undecided };

    struct Row {
        std::vector<int32_t> columns;
        std::vector<int64_t> numerators;  // coefficient = numerator / 20
        Sense sense = Leq;
        int64_t rhs = 0;  // numerator
    };

    int32_t n = 0;
    std::vector<bool> binary;
    std::vector<int64_t> lower, upper;  // -kNone / kNone for no bound
    std::vector<int64_t> cost;          // numerators
    bool maximise = false;
    std::vector<Row> rows;
    std::string kind;  // what the generator built, for failure messages

    // The reference answer and, for Optimal, the optimum's numerator.
    Answer answer = Undecided;
    int64_t optimum = 0;
    int64_t enumerated = 0;  // points visited by the enumeration

    static double value(int64_t numerator) { return static_cast<double>(numerator) / kDenominator; }
    bool hasLower(int32_t j) const { return lower[static_cast<size_t>(j)] != -kNone; }
    bool hasUpper(int32_t j) const { return upper[static_cast<size_t>(j)] != kNone; }

    // Whether x meets every row and bound exactly.
    bool feasible(const std::vector<int64_t>& x) const {
        for (int32_t j = 0; j < n; ++j) {
            if (hasLower(j) && x[j] < lower[j]) return false;
            if (hasUpper(j) && x[j] > upper[j]) return false;
        }
        for (const Row& r : rows) {
            int64_t a = 0;
            for (size_t k = 0; k < r.columns.size(); ++k) a += r.numerators[k] * x[r.columns[k]];
            if ((r.sense == Leq && a > r.rhs) || (r.sense == Geq && a < r.rhs) || (r.sense == Eq && a != r.rhs))
                return false;
        }
        return true;
    }
    int64_t objective(const std::vector<int64_t>& x) const {
        int64_t v = 0;
        for (int32_t j = 0; j < n; ++j) v += cost[j] * x[j];
        return v;
    }
};

namespace random_mip_detail {

inline int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// Interval propagation of the rows over the integer columns, exact: the box
// it leaves holds every solution. Returns false when a row cannot be met.
inline bool propagateBox(const RandomMip& p, std::vector<int64_t>& lo, std::vector<int64_t>& up) {
    constexpr int64_t kNone = RandomMip::kNone;
    // Bounds beyond this are dropped as none: the sums below stay in range.
    constexpr int64_t kCap = int64_t{1} << 40;
    for (int32_t round = 0; round < 100; ++round) {
        bool changed = false;
        for (const RandomMip::Row& r : p.rows) {
            const size_t m = r.columns.size();
            // Minimum and maximum activity, with counts of infinite terms.
            int64_t minA = 0, maxA = 0;
            int32_t minInf = 0, maxInf = 0;
            for (size_t k = 0; k < m; ++k) {
                const int64_t a = r.numerators[k];
                const int32_t j = r.columns[k];
                const int64_t l = lo[j], u = up[j];
                if (a > 0) {
                    if (l == -kNone) ++minInf; else minA += a * l;
                    if (u == kNone) ++maxInf; else maxA += a * u;
                } else {
                    if (u == kNone) ++minInf; else minA += a * u;
                    if (l == -kNone) ++maxInf; else maxA += a * l;
                }
            }
            const bool hasUp = r.sense != RandomMip::Geq, hasLo = r.sense != RandomMip::Leq;
            if (hasUp && minInf == 0 && minA > r.rhs) return false;
            if (hasLo && maxInf == 0 && maxA < r.rhs) return false;
            for (size_t k = 0; k < m; ++k) {
                const int64_t a = r.numerators[k];
                const int32_t j = r.columns[k];
                const int64_t l = lo[j], u = up[j];
                // The other terms' minimum and maximum.
                const bool ownMinInf = a > 0 ? l == -kNone : u == kNone;
                const bool ownMaxInf = a > 0 ? u == kNone : l == -kNone;
                const int64_t ownMin = ownMinInf ? 0 : a * (a > 0 ? l : u);
                const int64_t ownMax = ownMaxInf ? 0 : a * (a > 0 ? u : l);
                const bool restMinFinite = minInf - (ownMinInf ? 1 : 0) == 0;
                const bool restMaxFinite = maxInf - (ownMaxInf ? 1 : 0) == 0;
                const int64_t restMin = minA - ownMin, restMax = maxA - ownMax;
                int64_t newLo = l, newUp = u;
                // a x <= rhs - restMin and a x >= rhs - restMax.
                if (hasUp && restMinFinite) {
                    const int64_t room = r.rhs - restMin;
                    if (a > 0) newUp = std::min(newUp == kNone ? kCap : newUp, floorDiv(room, a));
                    else newLo = std::max(newLo == -kNone ? -kCap : newLo, ceilDiv(room, a));
                }
                if (hasLo && restMaxFinite) {
                    const int64_t room = r.rhs - restMax;
                    if (a > 0) newLo = std::max(newLo == -kNone ? -kCap : newLo, ceilDiv(room, a));
                    else newUp = std::min(newUp == kNone ? kCap : newUp, floorDiv(room, a));
                }
                if (newLo != -kNone && newLo <= -kCap) newLo = l;
                if (newUp != kNone && newUp >= kCap) newUp = u;
                if (newLo != l || newUp != u) {
                    if (newLo != -kNone && newUp != kNone && newLo > newUp) return false;
                    lo[j] = newLo;
                    up[j] = newUp;
                    changed = true;
                }
            }
        }
        if (!changed) break;
    }
    return true;
}

// Depth-first enumeration of the box with row-activity pruning; false when
// it would visit more than the limit.
inline bool enumerate(RandomMip& p, const std::vector<int64_t>& lo, const std::vector<int64_t>& up, int64_t limit) {
    const int32_t n = p.n;
    const size_t m = p.rows.size();
    // Dense rows, and per row and depth the least and most the columns from
    // that depth on can still add.
    std::vector<std::vector<int64_t>> a(m, std::vector<int64_t>(static_cast<size_t>(n), 0));
    for (size_t i = 0; i < m; ++i)
        for (size_t k = 0; k < p.rows[i].columns.size(); ++k) a[i][p.rows[i].columns[k]] += p.rows[i].numerators[k];
    std::vector<std::vector<int64_t>> restMin(m, std::vector<int64_t>(static_cast<size_t>(n) + 1, 0)),
        restMax(m, std::vector<int64_t>(static_cast<size_t>(n) + 1, 0));
    std::vector<int64_t> objRestMin(static_cast<size_t>(n) + 1, 0);
    for (int32_t j = n - 1; j >= 0; --j) {
        for (size_t i = 0; i < m; ++i) {
            const int64_t x = a[i][j];
            restMin[i][j] = restMin[i][j + 1] + std::min(x * lo[j], x * up[j]);
            restMax[i][j] = restMax[i][j + 1] + std::max(x * lo[j], x * up[j]);
        }
        const int64_t c = p.maximise ? -p.cost[j] : p.cost[j];
        objRestMin[j] = objRestMin[j + 1] + std::min(c * lo[j], c * up[j]);
    }
    std::vector<int64_t> activity(m, 0), x(static_cast<size_t>(n), 0);
    bool found = false;
    int64_t best = 0, visited = 0;
    bool overflow = false;
    const auto visit = [&](auto&& self, int32_t j, int64_t objective) -> void {
        if (overflow) return;
        if (++visited > limit) {
            overflow = true;
            return;
        }
        for (size_t i = 0; i < m; ++i) {
            const RandomMip::Sense s = p.rows[i].sense;
            if (s != RandomMip::Geq && activity[i] + restMin[i][j] > p.rows[i].rhs) return;
            if (s != RandomMip::Leq && activity[i] + restMax[i][j] < p.rows[i].rhs) return;
        }
        if (found && objective + objRestMin[j] >= best) return;
        if (j == n) {
            found = true;
            best = objective;
            return;
        }
        const int64_t c = p.maximise ? -p.cost[j] : p.cost[j];
        for (int64_t v = lo[j]; v <= up[j]; ++v) {
            x[j] = v;
            for (size_t i = 0; i < m; ++i) activity[i] += a[i][j] * v;
            self(self, j + 1, objective + c * v);
            for (size_t i = 0; i < m; ++i) activity[i] -= a[i][j] * v;
        }
    };
    visit(visit, 0, 0);
    p.enumerated = visited;
    if (overflow) return false;
    p.answer = found ? RandomMip::Optimal : RandomMip::Infeasible;
    p.optimum = p.maximise ? -best : best;
    return true;
}

}  // namespace random_mip_detail

// Settles the reference answer of p: parity, then a ray with a solution,
// then enumeration over the box the rows prove; Undecided when none applies
// (or the box is too large to enumerate).
inline void SolveRandomMip(RandomMip& p, const std::vector<int64_t>* ray, const std::vector<int64_t>* point) {
    using namespace random_mip_detail;
    p.answer = RandomMip::Undecided;
    // An equality whose coefficients are even integers and whose right-hand
    // side is an odd integer has no integer solution.
    for (const RandomMip::Row& r : p.rows) {
        if (r.sense != RandomMip::Eq) continue;
        bool even = true;
        for (int64_t a : r.numerators) even = even && a % (2 * RandomMip::kDenominator) == 0;
        if (even && r.rhs % RandomMip::kDenominator == 0 && (r.rhs / RandomMip::kDenominator) % 2 != 0) {
            p.answer = RandomMip::Infeasible;
            return;
        }
    }
    // A solution and an integer ray of the rows' recession cone along which
    // the objective improves: the model is unbounded.
    if (ray && point && p.feasible(*point)) {
        const std::vector<int64_t>& r = *ray;
        bool recession = true;
        for (int32_t j = 0; j < p.n; ++j) {
            if (r[j] < 0 && p.hasLower(j)) recession = false;
            if (r[j] > 0 && p.hasUpper(j)) recession = false;
        }
        for (const RandomMip::Row& row : p.rows) {
            int64_t a = 0;
            for (size_t k = 0; k < row.columns.size(); ++k) a += row.numerators[k] * r[row.columns[k]];
            if ((row.sense == RandomMip::Leq && a > 0) || (row.sense == RandomMip::Geq && a < 0) ||
                (row.sense == RandomMip::Eq && a != 0))
                recession = false;
        }
        const int64_t gain = p.objective(r);
        if (recession && (p.maximise ? gain > 0 : gain < 0)) {
            p.answer = RandomMip::Unbounded;
            return;
        }
    }
    std::vector<int64_t> lo = p.lower, up = p.upper;
    if (!propagateBox(p, lo, up)) {
        p.answer = RandomMip::Infeasible;
        return;
    }
    for (int32_t j = 0; j < p.n; ++j)
        if (lo[j] == -RandomMip::kNone || up[j] == RandomMip::kNone) return;
    // Large boxes are left undecided rather than enumerated for long.
    enumerate(p, lo, up, 3000000);
}

// A random MIP of 5 to 12 columns and 3 to 10 rows, of the kind the seed
// selects, with its reference answer settled.
inline RandomMip MakeRandomMip(uint32_t seed) {
    std::mt19937 rng(seed * 2654435761u + 12345u);
    const auto pick = [&](int64_t lo, int64_t hi) {
        return lo + static_cast<int64_t>(rng() % static_cast<uint32_t>(hi - lo + 1));
    };
    const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
    constexpr int64_t kNone = RandomMip::kNone;
    constexpr int64_t D = RandomMip::kDenominator;
    // Coefficient numerators: integers and fractions (0.25, 0.75, 2.25, 6.75,
    // 8.4, 0.05 ...), of both signs.
    static const int64_t kMagnitudes[] = {20, 20, 40, 60, 80, 100, 120, 140, 160, 180, 5, 15, 45, 135, 168, 1, 30, 70};
    const auto coefficient = [&] {
        const int64_t a = kMagnitudes[rng() % (sizeof(kMagnitudes) / sizeof(kMagnitudes[0]))];
        return chance(50) ? a : -a;
    };

    RandomMip p;
    const int32_t kindDraw = static_cast<int32_t>(rng() % 100);
    // 0..49 bounded, 50..64 parity-infeasible, 65..74 contradictory rows,
    // 75..87 free columns bounded by rows, 88..99 unbounded.
    const bool parity = kindDraw >= 50 && kindDraw < 65;
    const bool contradiction = kindDraw >= 65 && kindDraw < 75;
    const bool boundedFree = kindDraw >= 75 && kindDraw < 88;
    const bool unbounded = kindDraw >= 88;
    p.kind = parity ? "parity" : contradiction ? "contradiction" : boundedFree ? "free bounded by rows"
                                                : unbounded ? "unbounded" : "bounded";
    p.n = static_cast<int32_t>(pick(5, 12));
    const int32_t m = static_cast<int32_t>(pick(3, 10));
    p.maximise = chance(50);
    p.binary.assign(static_cast<size_t>(p.n), false);
    p.lower.assign(static_cast<size_t>(p.n), 0);
    p.upper.assign(static_cast<size_t>(p.n), 1);
    p.cost.assign(static_cast<size_t>(p.n), 0);
    std::vector<int64_t> x0(static_cast<size_t>(p.n), 0);
    std::vector<int32_t> open;  // columns without one bound or both
    for (int32_t j = 0; j < p.n; ++j) {
        const bool freeKind = (boundedFree || unbounded || parity) && open.size() < 2 && chance(35);
        if (freeKind) {
            const int32_t side = static_cast<int32_t>(rng() % 3);  // 0 free, 1 lower only, 2 upper only
            p.lower[j] = side == 2 ? -kNone : pick(-3, 1);
            p.upper[j] = side == 1 ? kNone : (side == 0 ? kNone : pick(0, 4));
            if (side == 0) p.lower[j] = -kNone;
            open.push_back(j);
            x0[j] = side == 2 ? p.upper[j] - pick(0, 3) : side == 1 ? p.lower[j] + pick(0, 3) : pick(-4, 4);
        } else if (chance(50)) {
            p.binary[j] = true;
            x0[j] = pick(0, 1);
        } else {
            p.lower[j] = pick(-4, 2);
            p.upper[j] = p.lower[j] + pick(0, 5);
            x0[j] = pick(p.lower[j], p.upper[j]);
        }
        p.cost[j] = chance(85) ? coefficient() : 0;
    }
    const auto activityAt = [&](const RandomMip::Row& r, const std::vector<int64_t>& x) {
        int64_t a = 0;
        for (size_t k = 0; k < r.columns.size(); ++k) a += r.numerators[k] * x[r.columns[k]];
        return a;
    };
    // Rows through or near the point x0.
    for (int32_t i = 0; i < m; ++i) {
        RandomMip::Row r;
        const int32_t length = static_cast<int32_t>(pick(2, std::min<int64_t>(p.n, 6)));
        std::vector<int32_t> columns(static_cast<size_t>(p.n));
        for (int32_t j = 0; j < p.n; ++j) columns[j] = j;
        std::shuffle(columns.begin(), columns.end(), rng);
        for (int32_t k = 0; k < length; ++k) {
            r.columns.push_back(columns[k]);
            r.numerators.push_back(coefficient());
        }
        const int32_t s = static_cast<int32_t>(rng() % 100);
        r.sense = s < 15 ? RandomMip::Eq : s < 58 ? RandomMip::Leq : RandomMip::Geq;
        const int64_t a = activityAt(r, x0);
        // Mostly through x0 with some slack; sometimes at a random level.
        const int64_t slack = chance(30) ? 0 : pick(0, 6) * 5;
        if (r.sense == RandomMip::Eq) r.rhs = a;
        else r.rhs = r.sense == RandomMip::Leq ? a + slack : a - slack;
        if (!unbounded && chance(10)) r.rhs += pick(-8, 8) * 5;
        p.rows.push_back(r);
    }
    // Each open column gets a row of its own with bounded columns that
    // bounds it on its open sides (an equality through x0).
    if (boundedFree) {
        for (int32_t f : open) {
            RandomMip::Row r;
            r.columns.push_back(f);
            r.numerators.push_back(chance(50) ? D : -2 * D);
            for (int32_t j = 0; j < p.n && r.columns.size() < 4; ++j) {
                if (j == f || std::find(open.begin(), open.end(), j) != open.end() || chance(40)) continue;
                r.columns.push_back(j);
                r.numerators.push_back(coefficient());
            }
            r.sense = RandomMip::Eq;
            r.rhs = activityAt(r, x0);
            if (r.numerators[0] == -2 * D) r.rhs = activityAt(r, x0);
            p.rows.push_back(r);
        }
    }
    if (parity) {
        // An equality of even integer coefficients with an odd right-hand
        // side, over a few columns (an open one among them when there is).
        RandomMip::Row r;
        const int32_t length = static_cast<int32_t>(pick(2, std::min<int64_t>(p.n, 4)));
        if (!open.empty()) {
            r.columns.push_back(open[0]);
            r.numerators.push_back((chance(50) ? 2 : -4) * D);
        }
        for (int32_t j = 0; j < p.n && static_cast<int32_t>(r.columns.size()) < length; ++j) {
            if (std::find(r.columns.begin(), r.columns.end(), j) != r.columns.end()) continue;
            r.columns.push_back(j);
            r.numerators.push_back(static_cast<int64_t>(2 * pick(1, 3) * (chance(50) ? 1 : -1)) * D);
        }
        r.sense = RandomMip::Eq;
        r.rhs = (2 * pick(-3, 3) + 1) * D;
        p.rows.insert(p.rows.begin() + static_cast<long>(rng() % (p.rows.size() + 1)), r);
    }
    if (contradiction) {
        // A row and its copy whose sides leave no room between them.
        RandomMip::Row r = p.rows[rng() % p.rows.size()];
        r.sense = RandomMip::Leq;
        const int64_t gap = pick(1, 4) * 5;
        RandomMip::Row q = r;
        q.sense = RandomMip::Geq;
        q.rhs = r.rhs + gap;
        p.rows.push_back(r);
        p.rows.push_back(q);
    }
    std::vector<int64_t> ray;
    if (unbounded && !open.empty()) {
        // A ray along the open columns, in the directions their bounds
        // allow; each row's sense is turned so that the ray stays in it.
        ray.assign(static_cast<size_t>(p.n), 0);
        for (int32_t f : open) {
            int64_t d = chance(50) ? 1 : 2;
            if (!p.hasLower(f) && (p.hasUpper(f) || chance(50))) d = -d;
            ray[f] = d;
        }
        for (RandomMip::Row& r : p.rows) {
            const int64_t along = activityAt(r, ray);
            const int64_t a = activityAt(r, x0);
            if (along > 0 && r.sense != RandomMip::Geq) r.sense = RandomMip::Geq;
            if (along < 0 && r.sense != RandomMip::Leq) r.sense = RandomMip::Leq;
            if (along != 0) r.rhs = r.sense == RandomMip::Leq ? a + pick(0, 4) * 5 : a - pick(0, 4) * 5;
        }
        int64_t gain = p.objective(ray);
        if (gain == 0) {
            p.cost[open[0]] += ray[open[0]] > 0 ? -D : D;
            gain = p.objective(ray);
        }
        p.maximise = gain > 0;
    }
    SolveRandomMip(p, ray.empty() ? nullptr : &ray, ray.empty() ? nullptr : &x0);
    return p;
}

}  // namespace mipsolver::test
