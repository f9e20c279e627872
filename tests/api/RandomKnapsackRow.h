#pragma once

// Random small models of one knapsack row, lower <= sum w_i a_i <= upper, and
// a linear objective over the same amounts a_i, with their optimum found by
// enumeration. The shapes are those a greedy order by gain per unit of
// weight gets wrong when it assumes positive weights: weights of both signs
// (at least two negative), right-hand sides of either sign, general integers
// with negative lower bounds, switched quantities b * y, rows bounded from
// below, from both sides or pinned, minimised and maximised, integer or
// double weights. Every item occurs in the row and the objective only, so
// that the preprocessing takes the row for a knapsack.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tarvek::test {

class RandomKnapsackRow {
public:
    enum class Kind { Bool, Int, Product };
    enum class Sense { Leq, Geq, Eq, Range };

    struct Item {
        Kind kind;
        // The quantity's bounds (Int and Product; Bool: 0 and 1).
        long long lo;
        long long hi;
        double weight;
        long long value;
    };

    explicit RandomKnapsackRow(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {
        const int n = static_cast<int>(draw(5, 7));
        sense = static_cast<Sense>(draw(0, 3));
        doubleWeights = draw(0, 3) == 0;
        maximise = draw(0, 1) == 1;
        // A pinned row is a knapsack only over switched quantities (or
        // floats): every item is one then.
        const bool allProducts = sense == Sense::Eq;
        for (int i = 0; i < n; ++i) {
            Item it{};
            const long long pick = allProducts ? 2 : draw(0, 5);
            it.kind = pick <= 2 ? (pick == 2 ? Kind::Product : Kind::Bool) : Kind::Int;
            if (it.kind == Kind::Bool) {
                it.lo = 0;
                it.hi = 1;
            } else if (it.kind == Kind::Int) {
                it.lo = draw(-2, 1);
                it.hi = it.lo + draw(1, 3);
            } else {
                // A quantity of one value would be a constant, and the
                // product a boolean item.
                it.lo = draw(1, 2);
                it.hi = it.lo + draw(1, 2);
            }
            long long w = 0;
            while (w == 0) w = draw(-20, 20);
            // At least two negative weights.
            if (i < 2 && w > 0) w = -w;
            it.weight = doubleWeights ? static_cast<double>(w) / 4.0 : static_cast<double>(w);
            it.value = draw(0, 5) == 0 ? 0 : draw(-8, 30);
            items.push_back(it);
        }
        // Shuffled, so that the negative weights are anywhere in the row.
        for (int i = n - 1; i > 0; --i) std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(draw(0, i))]);
        // The sides around the sum of a random point: mostly feasible, and a
        // few rows out of reach.
        double s = 0.0;
        for (const Item& it : items) {
            const std::vector<long long> d = amounts(it);
            s += it.weight * static_cast<double>(d[static_cast<size_t>(draw(0, static_cast<long long>(d.size()) - 1))]);
        }
        const double below = static_cast<double>(draw(-3, 10));
        const double above = static_cast<double>(draw(-3, 10));
        lower = -std::numeric_limits<double>::infinity();
        upper = std::numeric_limits<double>::infinity();
        if (sense == Sense::Leq || sense == Sense::Range) upper = s + above;
        if (sense == Sense::Geq || sense == Sense::Range) lower = s - below;
        if (sense == Sense::Range && lower >= upper) std::swap(lower, upper), upper += 1.0;
        if (sense == Sense::Eq) lower = upper = s;
        // One row in twelve out of reach: beyond every sum of its items, or
        // pinned between the multiples of a quarter that sums of quarters
        // take.
        if (draw(0, 11) == 0) {
            double least = 0.0;
            double most = 0.0;
            for (const Item& it : items) {
                // The amounts come in ascending order: the ends give the extremes.
                const std::vector<long long> d = amounts(it);
                const double a = it.weight * static_cast<double>(d.front());
                const double b = it.weight * static_cast<double>(d.back());
                least += std::min(a, b);
                most += std::max(a, b);
            }
            if (sense == Sense::Leq) upper = least - 1.0;
            if (sense == Sense::Geq) lower = most + 1.0;
            if (sense == Sense::Range) lower = most + 1.0, upper = most + 2.0;
            if (sense == Sense::Eq) lower = upper = s + 0.125;
        }
        enumerate();
    }

    // The amounts an item can take.
    static std::vector<long long> amounts(const Item& it) {
        std::vector<long long> d;
        if (it.kind == Kind::Product) d.push_back(0);
        for (long long v = it.lo; v <= it.hi; ++v) d.push_back(v);
        return d;
    }

    double rowSum(const std::vector<long long>& a) const {
        double s = 0.0;
        for (size_t i = 0; i < items.size(); ++i) s += items[i].weight * static_cast<double>(a[i]);
        return s;
    }
    long long objective(const std::vector<long long>& a) const {
        long long v = 0;
        for (size_t i = 0; i < items.size(); ++i) v += items[i].value * a[i];
        return v;
    }
    // The row holds within the solver's tolerance for sums of doubles.
    bool feasible(const std::vector<long long>& a) const {
        const double s = rowSum(a);
        return s >= lower - 1e-9 && s <= upper + 1e-9;
    }
    // Whether objective value a is better than b.
    bool better(long long a, long long b) const { return maximise ? a > b : a < b; }

    std::string describe() const {
        static const char* senses[] = {"<=", ">=", "==", "range"};
        std::ostringstream out;
        out << (maximise ? "max" : "min") << (doubleWeights ? " double" : " int") << " " << senses[static_cast<int>(sense)]
            << " [" << lower << ", " << upper << "]:";
        for (const Item& it : items) {
            out << " " << it.weight << "*" << (it.kind == Kind::Bool ? "b" : it.kind == Kind::Int ? "i" : "p") << "["
                << it.lo << "," << it.hi << "]:" << it.value;
        }
        return out.str();
    }

    std::vector<Item> items;
    Sense sense;
    bool doubleWeights;
    bool maximise;
    double lower;
    double upper;
    // The enumeration's answer: whether any point meets the row, the best
    // objective value and one point that attains it.
    bool hasSolution = false;
    long long optimum = 0;
    std::vector<long long> best;

private:
    long long draw(long long lo, long long hi) {
        state_ += 0x9E3779B97F4A7C15ULL;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return lo + static_cast<long long>(z % static_cast<uint64_t>(hi - lo + 1));
    }

    void enumerate() {
        std::vector<std::vector<long long>> domains;
        for (const Item& it : items) domains.push_back(amounts(it));
        std::vector<size_t> at(items.size(), 0);
        std::vector<long long> a(items.size());
        while (true) {
            for (size_t i = 0; i < items.size(); ++i) a[i] = domains[i][at[i]];
            if (feasible(a)) {
                const long long v = objective(a);
                if (!hasSolution || better(v, optimum)) {
                    hasSolution = true;
                    optimum = v;
                    best = a;
                }
            }
            size_t i = 0;
            while (i < items.size() && ++at[i] == domains[i].size()) at[i++] = 0;
            if (i == items.size()) break;
        }
    }

    uint64_t state_;
};

}  // namespace tarvek::test
