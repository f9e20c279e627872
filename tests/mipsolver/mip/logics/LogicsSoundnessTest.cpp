// The six detection steps on seeded small problems (a few binaries, integer
// and continuous columns, some fixed, rows of the shapes the steps look for
// and random ones): every clique, cover, implication and variable bound they
// store must hold at every feasible point. The test enumerates the binary and
// integer values; for each, the continuous columns' feasible set (at most two
// of them, boxed where a bound is infinite) is a polytope whose vertices it
// lists, which is enough since every stored fact is linear in the continuous
// values once the others are set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "LogicsProblem.h"
#include "LogicsTestSupport.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"

namespace mipsolver::test {
namespace {

constexpr double kFeasibilityTolerance = 1e-9;
// Wider than the feasibility tolerance, because a point accepted with a small row violation can
// miss a derived fact by more than that once coefficients multiply the error.
constexpr double kFactTolerance = 1e-6;
// Where a continuous column has no bound, the enumeration looks this far.
constexpr double kBox = 40;

// A random problem of the shapes the detection steps look for.
class Generator {
public:
    // The seed fixes the raw numbers drawn, but std::shuffle may permute differently in another
    // standard library, so a seed's problem is reproducible within one library and not across all.
    explicit Generator(uint32_t seed) : random_(seed) {}

    // Fills columns first and then rows, whose entries refer to the final column order. Call it
    // once per Generator, since reference_ is appended to and not cleared, and keep the columns
    // vector alive and unchanged while rows are drawn, as row() reads it through columns_.
    void build(std::vector<ColumnSpec>& columns, std::vector<RowSpec>& rows) {
        // The limits keep the enumeration affordable: 12 binaries and two integer columns of four
        // values give at most 4096 * 16 = 65536 discrete points. Two continuous columns is also
        // the most the vertex listing can hold.
        const int32_t binaries = 4 + draw(9);
        const int32_t integers = draw(3);
        const int32_t continuousCount = draw(3);
        for (int32_t k = 0; k < binaries; ++k) columns.push_back(binary());
        for (int32_t k = 0; k < integers; ++k) {
            static const double ranges[][2] = {{0, 3}, {-1, 2}, {0, 1}, {-2, 0}};
            const auto& r = ranges[draw(4)];
            columns.push_back(integer(r[0], r[1]));
        }
        for (int32_t k = 0; k < continuousCount; ++k) {
            // All choices but [-2, 2.5] have a bound at 0, which the rows with a governing binary
            // need for the columns they switch off.
            switch (draw(6)) {
                case 0: columns.push_back(continuous(0, 1 + draw(5))); break;
                case 1: columns.push_back(continuous(-1 - draw(4), 0)); break;
                case 2: columns.push_back(continuous(-2, 2.5)); break;
                case 3: columns.push_back({VnlVarTypeCont, VnlBndLo, 0, kInfinity}); break;
                case 4: columns.push_back({VnlVarTypeCont, VnlBndUp, -kInfinity, 0}); break;
                default: columns.push_back(continuous(0, 2.5)); break;
            }
        }
        // Some columns fixed, continuous ones at a fractional value.
        for (ColumnSpec& c : columns) {
            // About one column in eight is fixed. The fixed value replaces both bounds, so 0.5
            // need not lie within the range drawn before.
            if (draw(8) != 0) continue;
            double at;
            if (c.type == VnlVarTypeCont)
                at = 0.5;
            else if (c.type == VnlVarTypeBin)
                at = draw(2);
            else
                at = c.lower;
            // The type is kept, so a fixed binary is still picked as a binary by columnsOf, and
            // its contribution has to be handled through fixedPart.
            c = {c.type, VnlBndFx, at, at};
        }
        // The shuffle has to come before the reference point and the rows, which both refer to
        // columns by position.
        std::shuffle(columns.begin(), columns.end(), random_);
        columns_ = &columns;
        // Rows are drawn until they hold at a reference point, so that most
        // problems are feasible; binaries lean to 0 there.
        for (int32_t c = 0; c < static_cast<int32_t>(columns.size()); ++c) {
            // Continuous columns take a quarter point of their range, for instance 0, 0.625, 1.25,
            // 1.875 or 2.5 on [0, 2.5]. Fixed columns have equal ends and so get their fixed
            // value.
            const auto [lo, up] = range(c);
            if (columns[c].type == VnlVarTypeBin)
                reference_.push_back(columns[c].key == VnlBndFx ? lo : (draw(3) == 0 ? 1 : 0));
            else if (columns[c].type == VnlVarTypeCont)
                reference_.push_back(lo + (up - lo) * draw(5) / 4.0);
            else
                reference_.push_back(lo + draw(static_cast<int32_t>(up - lo) + 1));
        }
        const int32_t count = 4 + draw(5);
        for (int32_t r = 0; r < count; ++r) {
            RowSpec candidate = row();
            // After 20 redraws the last candidate is kept even if it fails at the reference point.
            // A problem can therefore still be infeasible, and the tests must cope with one that
            // has no points.
            for (int32_t attempt = 0; attempt < 20 && !holdsAtReference(candidate); ++attempt) candidate = row();
            rows.push_back(std::move(candidate));
        }
    }

private:
    bool holdsAtReference(const RowSpec& r) const {
        double activity = 0;
        for (const auto& [c, a] : r.entries) activity += a * reference_[c];
        // The key decides which sides count, so the 1e30 stored for a missing side is not
        // compared.
        return !(HasLowerBound(r.key) && activity < r.lower - 1e-9) && !(HasUpperBound(r.key) && activity > r.upper + 1e-9);
    }

    // Gives 0 to n - 1. n must be positive, as the remainder by zero is undefined.
    int32_t draw(int32_t n) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(n)); }

    std::vector<int32_t> columnsOf(bool wantBinary, bool wantOther) {
        std::vector<int32_t> out;
        for (int32_t c = 0; c < static_cast<int32_t>(columns_->size()); ++c) {
            const bool isBinary = (*columns_)[c].type == VnlVarTypeBin;
            if ((isBinary && wantBinary) || (!isBinary && wantOther)) out.push_back(c);
        }
        // Because of the shuffle, the first few entries form a random choice of columns without
        // repeats.
        std::shuffle(out.begin(), out.end(), random_);
        return out;
    }

    // The bounds of a column for the activity range (boxed).
    std::pair<double, double> range(int32_t c) const {
        const ColumnSpec& s = (*columns_)[c];
        // Boxing keeps the activity range usable: a bound of 1e30 would swamp low and high, and
        // the sides drawn between them would be meaningless.
        const double lo = HasLowerBound(s.key) ? s.lower : -kBox;
        const double up = HasUpperBound(s.key) ? s.upper : kBox;
        return {lo, up};
    }

    // The fixed part of the entries.
    double fixedPart(const std::vector<std::pair<int32_t, double>>& entries) const {
        // The row builders add this sum to the right-hand side so that fixed entries cancel out.
        // With x3 fixed at 1 and coefficient 2, x1 + x2 <= 1 becomes x1 + x2 + 2 x3 <= 3.
        double s = 0;
        for (const auto& [c, a] : entries)
            if ((*columns_)[c].key == VnlBndFx) s += a * (*columns_)[c].lower;
        return s;
    }

    // A side or two around a point of the activity range.
    RowSpec withSides(std::vector<std::pair<int32_t, double>> entries, double value) {
        // The ranged form may come out with width 0, which gives a ranged key with equal sides, a
        // different case from the fixed key of equal().
        switch (draw(4)) {
            case 0: return lessEqual(value, std::move(entries));
            case 1: return greaterEqual(value, std::move(entries));
            case 2: return equal(value, std::move(entries));
            default: return ranged(value - draw(3), value, std::move(entries));
        }
    }

    void maybeAddFixed(std::vector<std::pair<int32_t, double>>& entries) {
        if (draw(3) != 0) return;
        for (int32_t c = 0; c < static_cast<int32_t>(columns_->size()); ++c) {
            if ((*columns_)[c].key != VnlBndFx) continue;
            // The search for the column keeps a row from naming it twice. The first fixed column
            // not yet in the row is taken, with a coefficient from 1 to 3.
            bool present = false;
            for (const auto& e : entries) present = present || e.first == c;
            if (!present) {
                entries.emplace_back(c, 1 + draw(3));
                return;
            }
        }
    }

    RowSpec row() {
        std::vector<std::pair<int32_t, double>> entries;
        const std::vector<int32_t> bins = columnsOf(true, false);
        const std::vector<int32_t> others = columnsOf(false, true);
        // Kinds 0 to 5 have a shape of their own and 6 falls through to the random row at the end.
        // A kind that cannot be built from the columns at hand starts over with a new draw.
        const int32_t kind = draw(7);
        if (kind == 0 || kind == 1) {
            // Set packing (kind 0) or cardinality (kind 1) over unit
            // coefficients, scaled by s, plus now and then another column.
            const double s = 1 + draw(3);
            const int32_t size = std::min<int32_t>(static_cast<int32_t>(bins.size()), 2 + draw(4));
            int32_t negatives = 0, positives = 0;
            for (int32_t k = 0; k < size; ++k) {
                // A negative coefficient stands for the complemented literal 1 - x, and the count
                // of these shifts the right-hand side below.
                const bool negative = draw(4) == 0;
                entries.emplace_back(bins[k], negative ? -s : s);
                ++(negative ? negatives : positives);
            }
            if (!others.empty() && draw(3) == 0) entries.emplace_back(others[0], draw(2) == 0 ? s : -s);
            maybeAddFixed(entries);
            const double fixed = fixedPart(entries);
            const double k = kind == 0 ? 1 : 1 + draw(std::max(1, size - 1));
            // At most k literals may be 1: with each complemented one written as 1 - x, its
            // constant moves to the right. For s = 2, k = 1 and literals x1, x2 and 1 - x3 the row
            // is 2 x1 + 2 x2 - 2 x3 <= 0.
            if (draw(2) == 0) return lessEqual(s * (k - negatives) + fixed, std::move(entries));
            // The mirrored form limits the opposite literals to k. Three positive entries with s =
            // 1 and k = 1 give x1 + x2 + x3 >= 2, so at most one of them is 0.
            return greaterEqual(s * (positives - k) + fixed, std::move(entries));
        }
        if (kind == 2) {
            // A knapsack, now and then with a fractional weight.
            const int32_t size = std::min<int32_t>(static_cast<int32_t>(bins.size()), 2 + draw(5));
            double low = 0, high = 0;
            for (int32_t k = 0; k < size; ++k) {
                double w = 1 + draw(7);
                if (draw(6) == 0) w += 0.5;
                if (draw(5) == 0) w = -w;
                entries.emplace_back(bins[k], w);
                (w > 0 ? high : low) += w;
            }
            maybeAddFixed(entries);
            const double fixed = fixedPart(entries);
            // The side lies between 10 and 80 percent of the way from the least to the greatest
            // activity, so it cuts into the range. Weights 3, 5 and -2 give the range -2 to 8, and
            // a factor of 4 / 10 puts the side at 2.
            double value = low + (high - low) * (1 + draw(8)) / 10.0 + fixed;
            if (draw(3) == 0) value = std::round(value);
            return withSides(std::move(entries), value);
        }
        if (kind == 3) {
            // Two columns, not both continuous as a rule.
            std::vector<int32_t> all = columnsOf(true, true);
            if (all.size() < 2) return row();
            static const double coefficients[] = {1, -1, 2, -2, 3, 0.5, -4};
            entries.emplace_back(all[0], coefficients[draw(7)]);
            entries.emplace_back(all[1], coefficients[draw(7)]);
            maybeAddFixed(entries);
            double low = 0, high = 0;
            // Fixed columns need no separate term here, since their equal ends add the same amount
            // to low and high. min and max are taken because a negative coefficient swaps the
            // ends: -4 on [0, 1] adds -4 to low and 0 to high.
            for (const auto& [c, a] : entries) {
                const auto [lo, up] = range(c);
                low += std::min(a * lo, a * up);
                high += std::max(a * lo, a * up);
            }
            return withSides(std::move(entries), std::round(low + (high - low) * draw(11) / 10.0));
        }
        if (kind == 4) {
            // A binary governing columns bounded at 0: sum a_c x_c - M y on
            // a side equal to the fixed part.
            if (bins.empty()) return row();
            const int32_t y = bins[0];
            double big = 0;
            for (const int32_t c : columnsOf(true, true)) {
                if (c == y) continue;
                const ColumnSpec& s = (*columns_)[c];
                // A column qualifies when 0 is one of its bounds, because then a single inequality
                // is enough to hold it at 0.
                const bool atZero = (HasLowerBound(s.key) && s.lower == 0) || (HasUpperBound(s.key) && s.upper == 0);
                if (!atZero || draw(2) == 0) continue;
                const auto [lo, up] = range(c);
                const double a = 1 + draw(3);
                // Every term a * x_c pulls the same way: up when x_c >= 0.
                entries.emplace_back(c, lo < 0 ? -a : a);
                // big collects the largest value each term can reach, so y = 1 lifts the
                // restriction within the boxed ranges.
                big += a * std::max(std::fabs(lo), std::fabs(up));
            }
            if (entries.empty()) return row();
            // For x in [0, 3] with a = 2 and z in [-2, 0] with a = 1 the row is 2x - z - 8y <= 0:
            // y = 0 forces both to 0 and y = 1 leaves them free. If all the governed columns are
            // fixed at 0, big is 0 and 1 is used instead, so that y keeps a nonzero coefficient.
            entries.emplace_back(y, -(big > 0 ? big : 1));
            maybeAddFixed(entries);
            const double fixed = fixedPart(entries);
            if (draw(2) == 0) return lessEqual(fixed, std::move(entries));
            // Turning all the signs gives the same half-space in its other form. fixed was
            // computed before the signs changed, hence -fixed on the right.
            for (auto& e : entries) e.second = -e.second;
            return greaterEqual(-fixed, std::move(entries));
        }
        if (kind == 5) {
            // One dominant binary that fills the room.
            if (bins.size() < 3) return row();
            const double big = 5 + draw(4);
            entries.emplace_back(bins[0], draw(3) == 0 ? -big : big);
            // Both sums hold absolute weights, split by sign. They are the constants that appear
            // when literals are complemented, negatives for the <= form and positives for the >=
            // form.
            double negatives = entries.back().second < 0 ? big : 0;
            double positives = entries.back().second > 0 ? big : 0;
            const int32_t size = std::min<int32_t>(static_cast<int32_t>(bins.size()), 3 + draw(3));
            for (int32_t k = 1; k < size; ++k) {
                const double a = (1 + draw(2)) * (draw(3) == 0 ? -1 : 1);
                entries.emplace_back(bins[k], a);
                (a < 0 ? negatives : positives) += std::fabs(a);
            }
            maybeAddFixed(entries);
            const double fixed = fixedPart(entries);
            // The slack of 0.5 stays below the smallest other weight, 1, so the dominant literal
            // still leaves no room for another one.
            const double slack = draw(3) == 0 ? 0.5 : 0;
            // With 6 x1 + 2 x2 - x3 the negatives sum to 1 and the side is 6 - 1 = 5. x1 = 1 then
            // leaves 2 x2 - x3 <= -1, which forces x2 = 0 and x3 = 1.
            if (draw(2) == 0) return lessEqual(big - negatives + fixed + slack, std::move(entries));
            return greaterEqual(positives - big + fixed - slack, std::move(entries));
        }
        // Anything.
        std::vector<int32_t> all = columnsOf(true, true);
        const int32_t size = std::min<int32_t>(static_cast<int32_t>(all.size()), 2 + draw(4));
        double low = 0, high = 0;
        for (int32_t k = 0; k < size; ++k) {
            const double a = (1 + draw(4)) * (draw(2) == 0 ? -1 : 1);
            entries.emplace_back(all[k], a);
            const auto [lo, up] = range(all[k]);
            low += std::min(a * lo, a * up);
            high += std::max(a * lo, a * up);
        }
        return withSides(std::move(entries), std::round(low + (high - low) * draw(11) / 10.0));
    }

    std::mt19937 random_;
    // Points at the caller's vector and is null until build() has shuffled the columns, so the row
    // helpers must not run before that.
    const std::vector<ColumnSpec>* columns_ = nullptr;
    // One value per column in the shuffled order, used to accept or reject candidate rows.
    std::vector<double> reference_;
};

// The stored facts in plain terms.
struct Facts {
    // At most capacity of the literals may be 1, a positive literal being x and any other 1 - x. A
    // clique is such a set too, kept in the store's other graph.
    struct Literals {
        std::vector<std::pair<int32_t, bool>> lits;  // column, positive
        int32_t capacity;
        std::string what;
    };
    // Side 0 means x >= a * y + b and side 1 means x <= a * y + b.
    struct Bound {
        int32_t x, y;  // columns
        int32_t side;
        double a, b;
    };
    // When column a has the given value, column b is at least w for side 0 and at most w for side
    // 1.
    struct Implication {
        int32_t a;
        int32_t value;
        int32_t b;
        int32_t side;
        double w;
    };
    std::vector<Literals> covers;
    std::vector<Bound> bounds;
    std::vector<Implication> implications;
};

// Copies the store's entries into plain vectors, so the checks run on what is stored and not on
// the store's own query results. The store numbers rows before columns, so m is subtracted to get
// column indices.
Facts factsOf(const Logics& store) {
    Facts f;
    const int32_t m = store.GetNumRows();
    const auto fromGraph = [&](const CoverGraph& g, const std::string& what) {
        for (const Cover* c : g.GetCovers()) {
            // The graph's list can hold null slots, which are skipped.
            if (!c) continue;
            Facts::Literals l{{}, c->GetCapacity(), what};
            for (const Lit& lit : literalsOf(*c)) l.lits.emplace_back(lit.v - m, lit.positive);
            f.covers.push_back(l);
        }
    };
    fromGraph(store.GetCliqueGraph(), "clique");
    fromGraph(store.GetCoverGraph(), "cover");
    for (int32_t side = 0; side < 2; ++side) {
        const VariableBoundsTable& t = store.GetVariableBounds(side);
        for (int32_t i = 0; i < t.GetNumVariables(); ++i)
            for (int32_t k = 0; k < t.Size(i); ++k)
                f.bounds.push_back({i - m, t.Get(i).GetIndices()[k] - m, side, t.Get(i).GetCoefficients()[k],
                                    t.Get(i).GetConstants()[k]});
    }
    for (int32_t v = 0; v < 2; ++v)
        for (int32_t side = 0; side < 2; ++side) {
            const ImplicationTable& t = store.GetImplications(v);
            for (int32_t i = 0; i < t.GetNumVariables(); ++i) {
                const ImplicationElem& l = t.Get(side, i);
                for (int32_t k = 0; k < l.Size(); ++k)
                    f.implications.push_back({i - m, v, l.GetIndices()[k] - m, side, l.GetValues()[k]});
            }
        }
    return f;
}

// Every backward entry mirrors a forward one and the reverse.
void expectBackwardTablesMirror(const Logics& store) {
    // The forward table is indexed by the bounded variable x and the backward one by its partner
    // y, so a match is looked up in y's list as an entry that names x.
    for (int32_t side = 0; side < 2; ++side) {
        const VariableBoundsTable& forward = store.GetVariableBounds(side);
        const VariableBoundsTable& backward = store.GetBackwardVariableBounds(side);
        int64_t matched = 0;
        for (int32_t x = 0; x < forward.GetNumVariables(); ++x)
            for (int32_t k = 0; k < forward.Size(x); ++k) {
                const int32_t y = forward.Get(x).GetIndices()[k];
                const VariableBoundsElem& l = backward.Get(y);
                bool found = false;
                // Coefficients and constants are compared exactly: the two tables must hold the
                // same numbers, not merely close ones.
                for (int32_t q = 0; q < l.Size() && !found; ++q)
                    found = l.GetIndices()[q] == x && l.GetCoefficients()[q] == forward.Get(x).GetCoefficients()[k] &&
                            l.GetConstants()[q] == forward.Get(x).GetConstants()[k];
                EXPECT_TRUE(found) << "bound of " << x << " on " << y;
                ++matched;
            }
        // The loop above shows that the forward entries appear in the backward table. Equal totals
        // then rule out extra backward entries that no forward one accounts for.
        EXPECT_EQ(backward.GetTotal(), matched);
    }
}

// Column values at the points the enumeration visits.
class Enumerator {
public:
    // Columns and rows are held by reference, so the caller's vectors must outlive the Enumerator.
    Enumerator(const std::vector<ColumnSpec>& columns, const std::vector<RowSpec>& rows)
        : columns_(columns), rows_(rows) {
        // A fixed continuous column has a single value and is put with the discrete ones, which
        // leaves at most two free coordinates for the vertex listing.
        for (int32_t c = 0; c < static_cast<int32_t>(columns.size()); ++c)
            (columns[c].type == VnlVarTypeCont && columns[c].key != VnlBndFx ? continuous_ : discrete_).push_back(c);
    }

    // Calls visit(x) at every feasible point that the facts must be checked
    // at; returns the number of points visited.
    template <class Visit>
    int64_t run(Visit&& visit) {
        std::vector<double> x(columns_.size(), 0.0);
        std::vector<double> values;
        for (const int32_t c : discrete_) x[c] = columns_[c].lower;
        int64_t visited = 0;
        for (;;) {
            // Rows without a free continuous column are decided by the discrete values alone, so
            // testing them first avoids listing vertices for points that are already infeasible.
            if (discreteRowsHold(x)) visited += continuousPoints(x, visit);
            // Next discrete point.
            size_t k = 0;
            // Counts like an odometer: the first column below its upper bound goes up by 1 and
            // those before it return to their lower bounds. Two binaries give (0,0), (1,0), (0,1),
            // (1,1). When no column can go up, k reaches the end and the walk is complete.
            for (; k < discrete_.size(); ++k) {
                const int32_t c = discrete_[k];
                if (x[c] < columns_[c].upper) {
                    x[c] += 1;
                    break;
                }
                x[c] = columns_[c].lower;
            }
            if (k == discrete_.size()) return visited;
        }
    }

private:
    bool touchesContinuous(const RowSpec& r) const {
        for (const auto& [c, a] : r.entries)
            if (std::find(continuous_.begin(), continuous_.end(), c) != continuous_.end()) return true;
        return false;
    }

    static bool rowHolds(const RowSpec& r, const std::vector<double>& x) {
        double activity = 0;
        for (const auto& [c, a] : r.entries) activity += a * x[c];
        // The allowance grows with the activity, since rounding in the sum does so too.
        const double scale = 1 + std::fabs(activity);
        if (HasLowerBound(r.key) && activity < r.lower - kFeasibilityTolerance * scale) return false;
        if (HasUpperBound(r.key) && activity > r.upper + kFeasibilityTolerance * scale) return false;
        return true;
    }

    bool discreteRowsHold(const std::vector<double>& x) const {
        for (const RowSpec& r : rows_)
            if (!touchesContinuous(r) && !rowHolds(r, x)) return false;
        return true;
    }

    // The vertices of the continuous columns' feasible set at the discrete
    // values of x: constraints g . x_cont <= h from the rows and boxes.
    template <class Visit>
    int64_t continuousPoints(std::vector<double>& x, Visit& visit) const {
        const size_t k = continuous_.size();
        // With no free continuous column the rows have all been tested by discreteRowsHold, so the
        // point is visited as it stands.
        if (k == 0) {
            visit(x);
            return 1;
        }
        struct Constraint {
            double g[2];
            double h;
        };
        std::vector<Constraint> constraints;
        for (const RowSpec& r : rows_) {
            if (!touchesContinuous(r)) continue;
            Constraint c{{0, 0}, 0};
            double rest = 0;
            for (const auto& [col, a] : r.entries) {
                const auto it = std::find(continuous_.begin(), continuous_.end(), col);
                // g is indexed by position in continuous_, not by column number. The other entries
                // are constants at this discrete point and go to the right-hand side through rest.
                if (it != continuous_.end())
                    c.g[it - continuous_.begin()] += a;
                else
                    rest += a * x[col];
            }
            if (HasUpperBound(r.key)) constraints.push_back({{c.g[0], c.g[1]}, r.upper - rest});
            // A lower side is negated into the <= form. For 2 <= 3x + y with y = 1 this gives -3x
            // <= -1, that is x >= 1/3.
            if (HasLowerBound(r.key)) constraints.push_back({{-c.g[0], -c.g[1]}, rest - r.lower});
        }
        for (size_t d = 0; d < k; ++d) {
            const ColumnSpec& s = columns_[continuous_[d]];
            // Missing bounds are replaced by the box, which keeps the set bounded, so that if it
            // is not empty it has vertices to visit.
            Constraint up{{0, 0}, HasUpperBound(s.key) ? s.upper : kBox};
            up.g[d] = 1;
            Constraint lo{{0, 0}, HasLowerBound(s.key) ? -s.lower : kBox};
            lo.g[d] = -1;
            constraints.push_back(up);
            constraints.push_back(lo);
        }
        // p has two coordinates even with one continuous column. The second coefficient is then 0
        // in all constraints, so the second coordinate has no effect.
        const auto feasible = [&](const double* p) {
            for (const Constraint& c : constraints)
                if (c.g[0] * p[0] + c.g[1] * p[1] > c.h + kFeasibilityTolerance * (1 + std::fabs(c.h))) return false;
            return true;
        };
        int64_t visited = 0;
        const auto visitAt = [&](const double* p) {
            if (!feasible(p)) return;
            // The vertex is written into the shared x and left there. The next discrete point does
            // not depend on it, because discreteRowsHold skips the rows that contain these
            // columns.
            for (size_t d = 0; d < k; ++d) x[continuous_[d]] = p[d];
            visit(x);
            // A vertex where more than two constraints meet is visited once per pair that crosses
            // there, so this counts visits and not distinct points.
            ++visited;
        };
        if (k == 1) {
            for (const Constraint& c : constraints) {
                // Such a constraint has no end point to offer, but feasible() still tests it and
                // can reject the others' points by it.
                if (c.g[0] == 0) continue;
                const double p[2] = {c.h / c.g[0], 0};
                visitAt(p);
            }
        } else {
            for (size_t a = 0; a < constraints.size(); ++a)
                for (size_t b = a + 1; b < constraints.size(); ++b) {
                    const Constraint& u = constraints[a];
                    const Constraint& v = constraints[b];
                    // Cramer's rule for the point where both constraints hold with equality. For x
                    // + y <= 3 and x <= 1 the determinant is -1 and the point is (1, 2).
                    const double det = u.g[0] * v.g[1] - u.g[1] * v.g[0];
                    // Parallel constraints, such as the upper and lower bound of one column, have
                    // no single crossing, and dividing by a determinant near 0 would give a
                    // useless point.
                    if (std::fabs(det) < 1e-12) continue;
                    const double p[2] = {(u.h * v.g[1] - u.g[1] * v.h) / det, (u.g[0] * v.h - u.h * v.g[0]) / det};
                    visitAt(p);
                }
        }
        return visited;
    }

    const std::vector<ColumnSpec>& columns_;
    const std::vector<RowSpec>& rows_;
    // Position in this list is the coordinate in a vertex and in Constraint::g, which has room for
    // two.
    std::vector<int32_t> continuous_;
    std::vector<int32_t> discrete_;
};

// Writes the whole problem as text for the failure messages. Types and keys are converted to int
// because a uint8_t would be streamed as a character. A missing side is printed as 1e30 in size,
// so read it together with the key.
std::string describe(const std::vector<ColumnSpec>& columns, const std::vector<RowSpec>& rows) {
    std::ostringstream out;
    for (size_t c = 0; c < columns.size(); ++c)
        out << "x" << c << ": type " << int(columns[c].type) << " key " << int(columns[c].key) << " ["
            << columns[c].lower << ", " << columns[c].upper << "]\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        out << "row " << i << ": " << rows[i].lower << " <=";
        for (const auto& [c, a] : rows[i].entries) out << " " << a << " x" << c;
        out << " <= " << rows[i].upper << " (key " << int(rows[i].key) << ")\n";
    }
    return out.str();
}

class LogicsSoundnessTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LogicsSoundnessTest, EveryStoredFactHoldsAtEveryFeasiblePoint) {
    LogicsWorld world(64);
    Env& env = world.env;
    std::vector<ColumnSpec> columns;
    std::vector<RowSpec> rows;
    Generator(GetParam()).build(columns, rows);
    // The problem takes its own copies of both vectors, so the local ones remain intact for the
    // enumeration and the description.
    LogicsProblem problem(env, columns, rows);
    Logics store(&env, problem.m, problem.n);
    const double tol = 1e-10;
    // All six steps write into one store before any fact is tested, so facts that a later step
    // adds to or changes in the store are tested in their final state.
    store.FindVariableBounds(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                             problem.rowMatrix, tol);
    store.FindImplications(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                           problem.rowMatrix, tol);
    store.FindCliques(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                      problem.rowMatrix, tol);
    store.ExtendCliques(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                        problem.rowMatrix, tol, 1e-6);
    store.FindCovers(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                     problem.rowMatrix, tol);
    store.ExtendCovers(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                       problem.rowMatrix, tol, 1e-6);
    expectBackwardTablesMirror(store);
    store.CheckConsistency();
    const Facts facts = factsOf(store);
    const std::string where = describe(columns, rows);

    int32_t failures = 0;
    int32_t debugChecks = 0;
    Enumerator enumerator(columns, rows);
    const int64_t points = enumerator.run([&](const std::vector<double>& x) {
        // After four failures the remaining points are still walked through but no longer tested,
        // which keeps the log readable when one wrong fact fails at many points.
        if (failures > 3) return;
        std::ostringstream point;
        for (size_t c = 0; c < x.size(); ++c) point << " x" << c << "=" << x[c];
        for (const auto& cover : facts.covers) {
            int32_t ones = 0;
            // A literal counts when its value is above one half. For {x1, 1 - x2} with capacity 1,
            // the point x1 = 1, x2 = 0 gives a count of 2 and is reported.
            for (const auto& [c, positive] : cover.lits) ones += (positive ? x[c] : 1 - x[c]) > 0.5 ? 1 : 0;
            if (ones > cover.capacity) {
                ++failures;
                ADD_FAILURE() << cover.what << " of capacity " << cover.capacity << " violated at" << point.str()
                              << "\n" << where;
            }
        }
        for (const auto& b : facts.bounds) {
            // r is the bound's value at this point: with a = 3, b = 2 and y = 1 it is 5, and for
            // side 0 the column must then reach 5 within the tolerance.
            const double r = b.a * x[b.y] + b.b;
            const bool violated = b.side == 0 ? r > x[b.x] + kFactTolerance : x[b.x] > r + kFactTolerance;
            if (violated) {
                ++failures;
                ADD_FAILURE() << "x" << b.x << (b.side == 0 ? " >= " : " <= ") << b.a << " x" << b.y << " + " << b.b
                              << " violated at" << point.str() << "\n" << where;
            }
        }
        for (const auto& i : facts.implications) {
            // The implication says nothing when the column has its other value, so the point is
            // passed over.
            if (std::fabs(x[i.a] - i.value) > 0.5) continue;
            const bool violated = i.side == 0 ? x[i.b] < i.w - kFactTolerance : x[i.b] > i.w + kFactTolerance;
            if (violated) {
                ++failures;
                ADD_FAILURE() << "x" << i.a << " = " << i.value << " implies a bound on x" << i.b << " violated at"
                              << point.str() << "\n" << where;
            }
        }
        // The store's own check agrees at a sample of the points.
        if (failures == 0 && debugChecks < 16) {
            // Limited to 16 points per seed, as each call builds a whole solution with its row
            // activities. The output is captured and dropped to keep the log short.
            ++debugChecks;
            testing::internal::CaptureStdout();
            store.CheckDebugSolution(*problem.solution(env, x));
            testing::internal::GetCapturedStdout();
        }
    });
    // Recorded because a seed whose problem has no feasible point passes without testing a single
    // fact, and a count of 0 makes that visible in the report.
    RecordProperty("points", static_cast<int>(points));
    RecordProperty("facts", static_cast<int>(facts.covers.size() + facts.bounds.size() + facts.implications.size()));
}

// Range leaves out its end, so the seeds are 1 to 300. The coverage test below loops over the same
// ones, and the two limits should be changed together.
INSTANTIATE_TEST_SUITE_P(Seeds, LogicsSoundnessTest, ::testing::Range(1u, 301u));

// The seeds are not idle: across them the steps store facts of every kind
// and the enumeration visits feasible points.
TEST(LogicsSoundnessCoverageTest, TheSeededProblemsExerciseEveryStep) {
    LogicsWorld world(64);
    Env& env = world.env;
    int64_t cliques = 0, covers = 0, bounds = 0, feasible = 0;
    for (uint32_t seed = 1; seed < 301; ++seed) {
        std::vector<ColumnSpec> columns;
        std::vector<RowSpec> rows;
        Generator(seed).build(columns, rows);
        LogicsProblem problem(env, columns, rows);
        // A new store for each seed keeps the counts from carrying over, while the environment is
        // shared by all of them.
        Logics store(&env, problem.m, problem.n);
        store.FindVariableBounds(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                                 problem.rowMatrix, 1e-10);
        store.FindImplications(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                               problem.rowMatrix, 1e-10);
        store.FindCliques(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                          problem.rowMatrix, 1e-10);
        store.ExtendCliques(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                            problem.rowMatrix, 1e-10, 1e-6);
        store.FindCovers(&env, problem.m, problem.n, problem.rows, problem.columns, problem.columnMatrix,
                         problem.rowMatrix, 1e-10);
        cliques += store.GetCliqueGraph().GetNumCovers();
        covers += store.GetCoverGraph().GetNumCovers();
        bounds += store.NumVariableBounds();
        // Counts problems and not points: a problem adds 1 when at least one point was visited,
        // and the visitor itself has nothing to do.
        feasible += Enumerator(columns, rows).run([](const std::vector<double>&) {}) > 0 ? 1 : 0;
    }
    // These are floors on the sums over all seeds, so single seeds may store nothing and moderate
    // changes in the counts do not fail the test.
    EXPECT_GT(cliques, 300);
    EXPECT_GT(covers, 30);
    EXPECT_GT(bounds, 100);
    EXPECT_GT(feasible, 100);
    std::printf("over 300 seeds: %lld cliques, %lld covers, %lld variable bounds; %lld problems feasible\n",
                static_cast<long long>(cliques), static_cast<long long>(covers), static_cast<long long>(bounds),
                static_cast<long long>(feasible));
}

}  // namespace
}  // namespace mipsolver::test
