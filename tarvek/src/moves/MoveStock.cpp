// The stock moves that shift flow between periods through the targeting
// search: whole periods (MoveLeft, MoveRight, Change) and pairs of
// consecutive periods (ConsChange, ConsMoveLeft, ConsMoveRight).

#include "moves/MoveStock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/Numeric.h"
#include "moves/StockArithmetic.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

namespace {

// Serves as the cap of an untargeted shift, where only the room of the decisions limits the
// amount.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The targeting search stops at settable compound nodes while a flow move runs.
class CompoundStop {
public:
    // Sets the flag for the lifetime of the object, so that each early return of a move resets it.
    // The destructor writes false instead of the earlier value, so two of these must not be nested
    // on one context.
    explicit CompoundStop(TargetingContext& t) : targeting_(t) { targeting_.stopAtCompound = true; }
    ~CompoundStop() { targeting_.stopAtCompound = false; }
    CompoundStop(const CompoundStop&) = delete;
    CompoundStop& operator=(const CompoundStop&) = delete;

private:
    TargetingContext& targeting_;
};

// A decision found under a period, with the factor by which the period moves
// per unit of it.
struct Lever {
    // The defaults mark a lever that was not found. The weight is a divisor later on, which is why
    // the moves test it, or the sum of two weights, against zero first.
    uint32_t decision = UINT32_MAX;
    double weight = 0.0;
};

}  // namespace

template <typename T>
MoveStock<T>::MoveStock(StockMoveStructure<T>* stocks, uint32_t percent, uint32_t moveRate, const char* displayName)
    : Move(moveRate, stocks->dag, stocks->seed), structure(stocks), targetingPercent(percent) {
    name_ = displayName;
}

template <typename T>
double MoveStock<T>::fraction() {
    // The draw is rounded to single precision before it is widened again, so amounts scaled by it
    // depend on that rounding.
    return static_cast<float>(randomUnit(*seed_));
}

// Target value of a decision after a change. For an integer decision the change is cut towards
// zero: 2.7 becomes 2 and -2.7 becomes -2.
template <typename T>
double MoveStock<T>::stepped(uint32_t decision, double change) const {
    // An integer decision moves by whole units: both sides of a shift drop
    // the same fraction, so that a shift never lowers one period alone.
    if (dag_->type(decision) != valueDouble) change = std::trunc(change);
    return dag_->doubleTValue(decision) + change;
}

// Picks a random stock and the period c from which the shifts search backwards and forwards, with
// a cap on the amount. In a violated stock, and with the targeting probability, c comes from the
// first level beyond its bound; otherwise it is random and the cap is infinite.
template <typename T>
bool MoveStock<T>::chooseStart(Scan scan, Start& start) {
    StockMoveStructure<T>& st = *structure;
    if (st.empty()) return false;
    const auto& entry = st.randomStock();
    const NodeStockStructure<T>& levels = *entry.structure;
    const int64_t n = st.periodCount(entry.node);
    start.stock = entry.node;
    start.n = n;
    start.violated = dag_->isTViolated(entry.node);
    const bool targeted = start.violated && randomBelow(*seed_, 100) < targetingPercent;
    int64_t c = -1;
    if (!targeted) {
        // Draws from 0 to n - 3, the same range the targeted scan covers. With 12 periods that is
        // 0 to 9.
        c = n >= 2 ? randomChoice(*seed_, static_cast<uint32_t>(n - 2)) : 0;
        start.cap = kInf;
    } else {
        T level{};
        start.cap = 0.0;
        for (int64_t i = 0; i <= n - 3; ++i) {
            // A level is the running sum of the period values, so it must be accumulated for each
            // period, including those the tests below skip.
            level = stock::add(level, st.tValue(st.period(entry.node, static_cast<uint32_t>(i))));
            if (stock::isUndefined(level)) continue;
            const auto k = static_cast<size_t>(i);
            const T bound = scan == Scan::Deficit ? levels.lowerBounds[k] : levels.upperBounds[k];
            const bool bounded = scan == Scan::Deficit ? StockMoveStructure<T>::hasLowerBound(bound)
                                                       : StockMoveStructure<T>::hasUpperBound(bound);
            if (!bounded) continue;
            const T gap = scan == Scan::Deficit ? stock::sub(bound, level) : stock::sub(level, bound);
            // Written as a negation so that a NaN gap is rejected too. The second test drops
            // differences that count as equal.
            if (!(gap > 0) || stock::same(level, bound)) continue;
            // c keeps the first offending period while the cap grows to the largest gap. With
            // lower bounds of 5 and levels 4, 2 and 6, c is 0 and the cap is 3.
            if (c < 0) c = i;
            start.cap = doubleMax(start.cap, stock::toDouble(gap));
        }
        // The stock is violated, but not in the scanned direction within these periods, so this
        // kind of shift has nothing to correct.
        if (c < 0) return false;
    }
    // Steps one period on, except at the end of the range: with 12 periods, 0 becomes 1 and 9
    // stays 9. The single-period search runs backwards down to period 1, so a c left at 0 finds no
    // earlier period.
    if (c < n - 3) ++c;
    start.c = c;
    return true;
}

// Two periods in increasing order, whatever order the sample returns them in. The caller makes
// sure that n is at least 2.
template <typename T>
void MoveStock<T>::drawSortedPair(uint32_t n, uint32_t& i, uint32_t& j) {
    uint32_t pair[2];
    randomSample(*seed_, n, 2, pair);
    i = std::min(pair[0], pair[1]);
    j = std::max(pair[0], pair[1]);
}

// Random start after c, with `span` the number of possible starts; a span of 0 or less gives c +
// 1. With c = 3 and span 5 the result lies between 4 and 8.
template <typename T>
int64_t MoveStock<T>::laterStart(int64_t c, int64_t span) {
    return c + 1 + (span > 0 ? randomChoice(*seed_, static_cast<uint32_t>(span)) : 0);
}

// Draws a stock and a range of periods and returns its term count in m. The outputs may already be
// written when it returns false, so they mean something only after a true.
template <typename T>
bool MoveStock<T>::chooseRange(uint32_t minTerms, uint32_t& stockNode, uint32_t& i, uint32_t& j, uint32_t& m) {
    StockMoveStructure<T>& st = *structure;
    if (st.empty()) return false;
    stockNode = st.randomStock().node;
    const uint32_t n = st.periodCount(stockNode);
    if (n < 2) return false;
    drawSortedPair(n, i, j);
    m = st.minTermCount(stockNode, i, j);
    return m >= minTerms;
}

namespace {

// How far the decision can move its period per unit of weight: up (raise)
// or down, by the bound it heads for.
double room(const Dag& dag, const Lever& lever, bool raise) {
    const double v = dag.doubleTValue(lever.decision);
    // A negative weight reverses the direction: to raise the period, the decision has to go down.
    // With weight -2, value 3 and lower bound 0, the room is (0 - 3) * -2 = 6, measured in units
    // of the period.
    const bool up = raise == (lever.weight > 0);
    const double bound = up ? dag.upperBoundAsDouble(lever.decision) : dag.lowerBoundAsDouble(lever.decision);
    return (bound - v) * lever.weight * (raise ? 1.0 : -1.0);
}

}  // namespace

// Moves an amount between one period at or before c and one after it. Left raises the earlier and
// lowers the later, which lifts the levels between them; right does the opposite. Since the two
// changes cancel, the levels from the later period on keep their value, apart from the truncation
// of integer decisions. Nothing is set until both levers are found and the amount has passed its
// tests.
template <typename T>
bool MoveStock<T>::shiftFlow(bool left) {
    StockMoveStructure<T>& st = *structure;
    CompoundStop stop(*st.targeting);
    Start start;
    if (!chooseStart(left ? Scan::Deficit : Scan::Excess, start)) return false;
    const uint32_t s = start.stock;
    const int64_t n = start.n;
    const int64_t c = start.c;
    // One unit in the direction the earlier period should go. The later period is asked for the
    // reverse.
    const T earlierStep = static_cast<T>(left ? 1 : -1);
    Lever first;
    bool found = false;
    for (int64_t p = c; p >= 1 && !found; --p) {
        const uint32_t period = st.period(s, static_cast<uint32_t>(p));
        // The search is asked for a value one unit away only to learn which decision could provide
        // it and with what weight. The real amount is computed afterwards.
        found = st.findTarget(period, stock::add(st.tValue(period), earlierStep), first.decision, first.weight);
    }
    if (!found) return false;
    Lever second;
    found = false;
    // The search stops before the last period. If the random start is already n - 1 the loop does
    // not run, and the move fails.
    for (int64_t p = laterStart(c, n - c - 1); p < n - 1 && !found; ++p) {
        const uint32_t period = st.period(s, static_cast<uint32_t>(p));
        found = st.findTarget(period, stock::sub(st.tValue(period), earlierStep), second.decision, second.weight);
    }
    if (!found) return false;
    // The amount is in units of the stock, so the two rooms and the largest gap can be compared
    // directly. The tighter side decides, and neither decision passes its bound.
    double t = doubleMin(doubleMin(room(*dag_, first, left), room(*dag_, second, !left)), start.cap);
    // A violated stock gets the full amount, even when the start was drawn at random; a satisfied
    // one gets a random part of it.
    if (!start.violated) t *= fraction();
    // Infinite rooms with an infinite cap leave no usable amount, and a weight near zero would
    // make the divisions below explode.
    if (!std::isfinite(t) || approxEqual(t, 0.0, kTolerance) || approxEqual(first.weight, 0.0, kTolerance) ||
        approxEqual(second.weight, 0.0, kTolerance)) {
        return false;
    }
    // The amount is turned back into decision units by the weights. For a left shift of 6 with
    // weights 2 and 3, the first decision goes up by 3 and the second down by 2.
    const double shift = left ? t : -t;
    const bool a = st.setDouble(*this, first.decision, stepped(first.decision, shift / first.weight), true);
    // Stored separately so that the second change is issued even when the first one reports
    // success.
    const bool b = st.setDouble(*this, second.decision, stepped(second.decision, -shift / second.weight), true);
    return a || b;
}

// The shift of shiftFlow, with two consecutive periods on each side instead of one. Both decisions
// of a pair end at the same value, so the move evens out the pair as well as transferring the
// amount.
template <typename T>
bool MoveStock<T>::shiftPairs(bool left) {
    StockMoveStructure<T>& st = *structure;
    CompoundStop stop(*st.targeting);
    Start start;
    if (!chooseStart(left ? Scan::Deficit : Scan::Excess, start)) return false;
    const uint32_t s = start.stock;
    const int64_t n = start.n;
    const int64_t c = start.c;
    // The two periods starting at p, both moved one unit the given way.
    auto findPair = [&](int64_t p, T unit, Lever& a, Lever& b) {
        // A pair counts only when both periods yield a decision. The levers may be half filled
        // after a failure, which does no harm because the next try overwrites them and the caller
        // leaves if none succeeds. The sum of the weights is a divisor below.
        const uint32_t pa = st.period(s, static_cast<uint32_t>(p));
        const uint32_t pb = st.period(s, static_cast<uint32_t>(p + 1));
        return st.findTarget(pa, stock::add(st.tValue(pa), unit), a.decision, a.weight) &&
               st.findTarget(pb, stock::add(st.tValue(pb), unit), b.decision, b.weight) &&
               !approxEqual(a.weight + b.weight, 0.0, kTolerance);
    };
    const T earlierUnit = static_cast<T>(left ? 1 : -1);
    Lever d1, d2, d3, d4;
    bool found = false;
    // Tries the pairs (p - 1, p) from c backwards, the last one being (0, 1). Period 0 can take
    // part here.
    for (int64_t p = c; p >= 1 && !found; --p) found = findPair(p - 1, earlierUnit, d1, d2);
    if (!found) return false;
    found = false;
    // The span is one shorter than in shiftFlow because a pair needs p + 1 to exist. With 10
    // periods and c = 3 the start lies between 4 and 8, and the last pair is (8, 9).
    for (int64_t p = laterStart(c, n - c - 2); p < n - 1 && !found; ++p) {
        found = findPair(p, stock::sub(T{}, earlierUnit), d3, d4);
    }
    if (!found) return false;
    // The raised pair goes up to the smaller upper bound of its two
    // decisions, the lowered pair down to the larger lower bound.
    const Lever& ra = left ? d1 : d3;
    const Lever& rb = left ? d2 : d4;
    // The pair that is not raised is lowered: the later one in a left shift, the earlier one in a
    // right shift.
    const Lever& la = left ? d3 : d1;
    const Lever& lb = left ? d4 : d2;
    auto v = [&](const Lever& l) { return dag_->doubleTValue(l.decision); };
    const double top = doubleMin(dag_->upperBoundAsDouble(ra.decision), dag_->upperBoundAsDouble(rb.decision));
    const double floor = doubleMax(dag_->lowerBoundAsDouble(la.decision), dag_->lowerBoundAsDouble(lb.decision));
    // What the pair gains if both decisions go to the common bound. One term may be negative, when
    // its decision already lies beyond the other's bound.
    const double raiseRoom = (top - v(ra)) * ra.weight + (top - v(rb)) * rb.weight;
    const double lowerRoom = (v(la) - floor) * la.weight + (v(lb) - floor) * lb.weight;
    double amount = doubleMin(doubleMin(raiseRoom, lowerRoom), start.cap);
    if (!start.violated) amount *= fraction();
    if (!std::isfinite(amount) || approxEqual(amount, 0.0, kTolerance)) return false;
    // The common value r solves (r - v(ra)) * ra.weight + (r - v(rb)) * rb.weight = amount. With
    // values 2 and 4, weights 1 and amount 6, r = (2 + 6) / 2 + 2 = 6, and the gains 4 + 2 give 6.
    const double raised = ((v(rb) - v(ra)) * rb.weight + amount) / (ra.weight + rb.weight) + v(ra);
    // The same equation for a decrease. With values 5 and 3, weights 1 and amount 4, the result is
    // 5 - (2 + 4) / 2 = 2, and the drops 3 + 1 give 4.
    const double lowered = v(la) - ((v(la) - v(lb)) * lb.weight + amount) / (la.weight + lb.weight);
    // The four values are computed before the first is set, since the formulas read the current
    // values. In the lines below the call stands left of the || so that each one runs.
    bool changed = st.setDouble(*this, ra.decision, raised, true);
    changed = st.setDouble(*this, rb.decision, raised, true) || changed;
    changed = st.setDouble(*this, la.decision, lowered, true) || changed;
    changed = st.setDouble(*this, lb.decision, lowered, true) || changed;
    return changed;
}

// --- The kinds ---

template <typename T>
MoveFloatStockMoveLeft<T>::MoveFloatStockMoveLeft(uint32_t percent, StockMoveStructure<T>* stocks, uint32_t moveRate)
    : MoveStock<T>(stocks, percent, moveRate, "MoveStockMoveLeft") {}

template <typename T>
MoveFloatStockMoveRight<T>::MoveFloatStockMoveRight(uint32_t percent, StockMoveStructure<T>* stocks,
                                                    uint32_t moveRate)
    : MoveStock<T>(stocks, percent, moveRate, "MoveStockMoveRight") {}

template <typename T>
MoveFloatStockConsecutiveMoveRight<T>::MoveFloatStockConsecutiveMoveRight(uint32_t percent,
                                                                          StockMoveStructure<T>* stocks,
                                                                          uint32_t moveRate)
    : MoveStock<T>(stocks, percent, moveRate, "MoveStockConsMoveRight") {}

template <typename T>
MoveFloatStockConsecutiveMoveLeft<T>::MoveFloatStockConsecutiveMoveLeft(uint32_t percent,
                                                                        StockMoveStructure<T>* stocks,
                                                                        uint32_t moveRate)
    : MoveStock<T>(stocks, percent, moveRate, "MoveStockConsMoveLeft") {}

template <typename T>
MoveFloatStockChange<T>::MoveFloatStockChange(uint32_t percent, StockMoveStructure<T>* stocks, uint32_t moveRate)
    : MoveStock<T>(stocks, percent, moveRate, "MoveStockChange") {}

namespace {

// The smallest room of the levels from period `from` on below their upper
// bounds (up) and above their lower bounds (down); unbounded: +inf.
template <typename T>
void laterSlack(StockMoveStructure<T>& st, uint32_t stockNode, const NodeStockStructure<T>& bounds, uint32_t from,
                T& up, T& down) {
    // Infinity is the neutral start of a minimum, and it remains when no period from `from` on has
    // a bound on that side.
    up = stock::plusInfinity<T>();
    down = stock::plusInfinity<T>();
    T level{};
    const uint32_t n = st.periodCount(stockNode);
    for (uint32_t i = 0; i < n; ++i) {
        // Periods before `from` are not compared, but they belong to the level. With levels 2, 5,
        // 4, upper bounds 8, 6, 9 and `from` 1, the result is min(1, 5) = 1. A level already
        // beyond its bound gives a negative slack.
        level = stock::add(level, st.tValue(st.period(stockNode, i)));
        if (i < from) continue;
        if (StockMoveStructure<T>::hasUpperBound(bounds.upperBounds[i]))
            up = stock::min(up, stock::sub(bounds.upperBounds[i], level));
        if (StockMoveStructure<T>::hasLowerBound(bounds.lowerBounds[i]))
            down = stock::min(down, stock::sub(level, bounds.lowerBounds[i]));
    }
}

}  // namespace

// Changes one random period by a random part of the slack. A change in period p shifts the levels
// from p on by the same amount, so the smallest slack over them is the largest change that keeps
// them within their bounds.
template <typename T>
bool MoveFloatStockChange<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    if (st.empty()) return false;
    CompoundStop stop(*st.targeting);
    const auto& entry = st.randomStock();
    const uint32_t n = st.periodCount(entry.node);
    const uint32_t p = randomChoice(*this->seed_, n);
    T up{};
    T down{};
    laterSlack(st, entry.node, *entry.structure, p, up, down);
    const bool raise = randomCoin(*this->seed_);
    const double u = this->fraction();
    T change{};
    if constexpr (stock::kIsInteger<T>) {
        // The product in single precision, as the amount of an integer stock.
        const float product = static_cast<float>(u) * static_cast<float>(stock::toDouble(raise ? up : down));
        change = target::fromDouble(product);
    } else {
        change = u * (raise ? up : down);
    }
    // The slack below is a distance, so lowering needs the opposite sign.
    if (!raise) change = stock::sub(T{}, change);
    const uint32_t period = st.period(entry.node, p);
    uint32_t decision = UINT32_MAX;
    int64_t word = 0;
    double weight = 1.0;
    // This overload returns the word to store as well, so the decision receives the value found by
    // the search, and the weight is not used.
    if (!st.findTarget(period, stock::add(st.tValue(period), change), decision, word, weight)) return false;
    return st.setWord(*this, decision, word, true);
}

template <typename T>
MoveFloatStockConsecutiveChange<T>::MoveFloatStockConsecutiveChange(uint32_t percent, StockMoveStructure<T>* stocks,
                                                                    uint32_t moveRate)
    : MoveStock<T>(stocks, percent, moveRate, "MoveStockConsChange") {}

// Changes two consecutive periods together by giving their decisions one common value. It corrects
// a level that is out of bounds if there is one, and otherwise goes in a random direction.
template <typename T>
bool MoveFloatStockConsecutiveChange<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    if (st.empty()) return false;
    CompoundStop stop(*st.targeting);
    const auto& entry = st.randomStock();
    const uint32_t n = st.periodCount(entry.node);
    if (n < 2) return false;
    // Leaves out the last period, so that p + 1 exists.
    const uint32_t p = randomChoice(*this->seed_, n - 1);
    T up{};
    T down{};
    // Measured from the second period on, where the changes of both periods have reached the
    // level.
    laterSlack(st, entry.node, *entry.structure, p + 1, up, down);
    if (stock::isUndefined(up) || stock::isUndefined(down)) return false;
    // A level above its bound calls for lowering, one below for raising.
    bool raise;
    T delta;
    // Negative slack means a violated bound, and its size is the correction. A level of 12 under
    // an upper bound of 10 gives up = -2, so delta is 2, applied downwards. When both sides are
    // negative, the upper bound goes first.
    if (up < 0) {
        raise = false;
        delta = stock::sub(T{}, up);
    } else if (down < 0) {
        raise = true;
        delta = stock::sub(T{}, down);
    } else {
        raise = randomCoin(*this->seed_);
        delta = raise ? up : down;
    }
    const T signedDelta = raise ? delta : stock::sub(T{}, delta);
    const uint32_t p1 = st.period(entry.node, p);
    const uint32_t p2 = st.period(entry.node, p + 1);
    Lever d1, d2;
    if (!st.findTarget(p1, stock::add(st.tValue(p1), signedDelta), d1.decision, d1.weight)) return false;
    if (!st.findTarget(p2, stock::add(st.tValue(p2), signedDelta), d2.decision, d2.weight)) return false;
    const double weights = d1.weight + d2.weight;
    if (approxEqual(weights, 0.0, kTolerance)) return false;
    // The same step for both decisions: for a change of 6 with weights 1 and 2 it is 2, and 2 * 1
    // + 2 * 2 = 6.
    const double share = stock::toDouble(signedDelta) / weights;
    const Dag& dag = *this->dag_;
    double common;
    if (raise) {
        // The smallest of the two stepped values and the two upper bounds, so neither decision
        // passes its bound or its own step. Values 3 and 4 with a step of 2 give 5: the first
        // moves by 2, the second by 1, less than the full change.
        common = doubleMin(doubleMin(dag.upperBoundAsDouble(d1.decision), dag.doubleValue(d1.decision) + share),
                           doubleMin(dag.upperBoundAsDouble(d2.decision), dag.doubleValue(d2.decision) + share));
    } else {
        common = doubleMax(doubleMax(dag.lowerBoundAsDouble(d1.decision), dag.doubleValue(d1.decision) + share),
                           doubleMax(dag.lowerBoundAsDouble(d2.decision), dag.doubleValue(d2.decision) + share));
    }
    // Integer stocks take whole values. The cut comes before the comparison below, which would
    // otherwise miss a value that truncates to the current one.
    if constexpr (stock::kIsInteger<T>) common = std::trunc(common);
    if (!std::isfinite(common)) return false;
    auto same = [](double a, double b) { return stock::kIsInteger<T> ? a == b : approxEqual(a, b, kTolerance); };
    // If one decision already holds the common value, the move would change a single period, so it
    // is dropped. Values 3 and 5 with a step of 2 give 5 and end here.
    if (same(common, dag.doubleTValue(d1.decision)) || same(common, dag.doubleTValue(d2.decision))) return false;
    const bool a = st.setDouble(*this, d1.decision, common, true);
    const bool b = st.setDouble(*this, d2.decision, common, true);
    return a || b;
}

#define TARVEK_INSTANTIATE_STOCK_MOVE(Name) \
    template class Name<long long>;         \
    template class Name<double>;
// The member templates are defined in a source file, so other units can link only against the
// types instantiated here, long long and double. A new stock type needs its line in the macro, and
// a new move class a line in this list.
TARVEK_INSTANTIATE_STOCK_MOVE(MoveStock)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockMoveLeft)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockMoveRight)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockChange)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockConsecutiveChange)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockConsecutiveMoveRight)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockConsecutiveMoveLeft)
#undef TARVEK_INSTANTIATE_STOCK_MOVE

}  // namespace tarvek
