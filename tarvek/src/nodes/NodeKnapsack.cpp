#include "nodes/NodeKnapsack.h"

#include <algorithm>
#include <cmath>

#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "nodes/Dag.h"
#include "nodes/NodeArithmetic.h"
#include "nodes/NodeVisitor.h"
#include "nodes/ViolationCounter.h"
#include "search/Propagation.h"
#include "search/Random.h"

namespace tarvek {

namespace {

// Item terms up to this magnitude round a kept double sum by less than 1e-9.
constexpr double kLargeKnapsackTerm = 1e7;

template <typename T>
const NodeKnapsackStructure<T>* knapsackStructureOf(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    const NodeKnapsackStructure<T>* s = nullptr;
    if (g.coefficientCount(i) != 0) {
        int64_t k = g.coefficientsOf(i)[0];
        if (k >= 0 && static_cast<uint64_t>(k) < g.structures.size())
            s = dynamic_cast<const NodeKnapsackStructure<T>*>(g.structures[static_cast<size_t>(k)].get());
    }
    bool valid = s != nullptr && s->operandItems.size() == g.operandCount(i) &&
                 s->sortedPositions.size() == s->items.size();
    if (valid) {
        for (const KnapsackItem<T>& it : s->items) {
            if (it.operandPosition != -1 && static_cast<uint32_t>(it.operandPosition) >= g.operandCount(i)) valid = false;
            if (it.switchNode >= static_cast<int32_t>(g.nodeCount) || it.itemNode >= static_cast<int32_t>(g.nodeCount))
                valid = false;
        }
        if (s->fixedNode >= static_cast<int32_t>(g.nodeCount)) valid = false;
    }
    if (!valid) throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " has no valid knapsack structure.");
    return s;
}

}  // namespace

// --- Arithmetic on T: integers wrap (the sum is kept modulo 2^64 and its
// updates are exact inverses of each other), the room and excess computations
// use the extended operations so that an infinite bound stays infinite. ---

template <typename T>
T NodeKnapsack<T>::mul(T a, T b) {
    if constexpr (std::is_same_v<T, long long>) return wrappingMul(a, b);
    else return a * b;
}

template <typename T>
T NodeKnapsack<T>::add(T a, T b) {
    if constexpr (std::is_same_v<T, long long>) return extendedAdd(a, b);
    else return a + b;
}

template <typename T>
T NodeKnapsack<T>::sub(T a, T b) {
    if constexpr (std::is_same_v<T, long long>) return extendedSub(a, b);
    else return a - b;
}

template <typename T>
bool NodeKnapsack<T>::same(T a, T b) {
    if constexpr (std::is_same_v<T, long long>) return a == b && a != kIntUndefined;
    else return approxEqual(a, b, kTolerance);
}

template <typename T>
bool NodeKnapsack<T>::sameState(uint32_t p, T a, T b) const {
    if (!same(a, b)) return false;
    if constexpr (std::is_same_v<T, long long>) {
        return true;
    } else {
        // A weight below 1 puts amounts apart by more than the tolerance
        // within it in the sum: [0, 4.2e-4] at weight -0.001 spans 4.4e-7.
        // Told apart by their contributions alone, both ends of such an
        // item would be its maximum and its minimum at once; the frontiers
        // would pass over it and leave it at rest, where the objective may
        // want the other end.
        const double w = item(p).weight;
        return w == 0.0 || approxEqual(a / w, b / w, kTolerance);
    }
}

namespace {

// c / w without a trap: a zero weight makes every amount 0, and the one
// integer quotient that overflows (the smallest integer by -1) wraps.
long long divideContribution(long long c, long long w) {
    if (w == 0) return 0;
    if (w == -1) return wrappingNeg(c);
    return c / w;
}

double divideContribution(double c, double w) { return w == 0.0 ? 0.0 : c / w; }

bool isInfinite(long long v) { return v == kIntPlusInfinity || v == kIntMinusInfinity || v == kIntUndefined; }
bool isInfinite(double v) { return !std::isfinite(v); }

bool isZero(long long v) { return v == 0; }
bool isZero(double v) { return approxEqual(v, 0.0, kTolerance); }

// A quotient within rounding of a whole number is that number: a
// contribution computed as w * x divides back to x only that closely, and
// cut toward zero -3 would come back as -2 (21.519 / -7.173).
bool nearWhole(double x, double& nearest) {
    nearest = std::round(x);
    return std::fabs(x - nearest) <= 1e-9 * std::max(1.0, std::fabs(x));
}

}  // namespace

// --- Item contributions ---

template <typename T>
T NodeKnapsack<T>::switchValue(uint32_t p) const {
    const uint32_t s = static_cast<uint32_t>(item(p).switchNode);
    if constexpr (std::is_same_v<T, long long>) {
        // An undefined switch switches the item off rather than multiply by
        // the undefined code.
        int64_t v = dag_->tValue(s);
        return v == kIntUndefined ? 0 : v;
    } else {
        double v = dag_->doubleTValue(s);
        return v != v ? 0.0 : v;
    }
}

template <typename T>
bool NodeKnapsack<T>::switchedOff(uint32_t p) const {
    return hasOperandSwitch(p) && switchValue(p) == T{};
}

template <typename T>
T NodeKnapsack<T>::contribution(uint32_t p) const {
    return mul(item(p).weight, tItemValues_[p]);
}

template <typename T>
T NodeKnapsack<T>::maxContributionWith(uint32_t p, bool excluded, T switchValue) const {
    if (excluded) return T{};
    const KnapsackItem<T>& it = item(p);
    T c = it.weight > 0 ? mul(it.weight, it.upper) : mul(it.weight, it.lower);
    if (it.operandPosition != -1) c = mul(c, switchValue);
    else if (it.switchNode != -1 && c < 0) c = T{};
    return c;
}

template <typename T>
T NodeKnapsack<T>::minContributionWith(uint32_t p, bool excluded, T switchValue) const {
    if (excluded) return T{};
    const KnapsackItem<T>& it = item(p);
    T c = it.weight > 0 ? mul(it.weight, it.lower) : mul(it.weight, it.upper);
    if (it.operandPosition != -1) c = mul(c, switchValue);
    else if (it.switchNode != -1 && c > 0) c = T{};
    return c;
}

template <typename T>
T NodeKnapsack<T>::restingContributionWith(uint32_t p, bool excluded, T switchValue) const {
    if (excluded) return T{};
    const KnapsackItem<T>& it = item(p);
    const bool rising = static_cast<double>(it.weight) * it.objectiveCoefficient >= 0.0;
    return rising ? minContributionWith(p, false, switchValue) : maxContributionWith(p, false, switchValue);
}

template <typename T>
T NodeKnapsack<T>::maxContribution(uint32_t p) const {
    return maxContributionWith(p, tExcluded_.test(p), hasOperandSwitch(p) ? switchValue(p) : T{});
}

template <typename T>
T NodeKnapsack<T>::minContribution(uint32_t p) const {
    return minContributionWith(p, tExcluded_.test(p), hasOperandSwitch(p) ? switchValue(p) : T{});
}

template <typename T>
T NodeKnapsack<T>::restingContribution(uint32_t p) const {
    return restingContributionWith(p, tExcluded_.test(p), hasOperandSwitch(p) ? switchValue(p) : T{});
}

template <typename T>
void NodeKnapsack<T>::setContribution(uint32_t p, T c) {
    if (switchedOff(p)) {
        setTItemValue(p, T{});
        return;
    }
    setAmount(p, divideContribution(c, item(p).weight));
}

template <typename T>
void NodeKnapsack<T>::setAmount(uint32_t p, T x) {
    const KnapsackItem<T>& it = item(p);
    const bool mayStayZero = it.hasOwnSwitch && it.operandPosition == -1 && isZero(x);
    if (mayStayZero) {
        // Its switch reads an amount within the tolerance of 0 as off, and
        // the model's product as 0: kept at 5e-7, it would count 0.05 in
        // the sum at weight 1e5 that the model's row never sees.
        x = T{};
    } else {
        if constexpr (std::is_same_v<T, double>) {
            double nearest = 0.0;
            if (it.isInteger) x = nearWhole(x, nearest) ? nearest : std::trunc(x);
        }
        if (x < it.lower) x = it.lower;
        if (x > it.upper) x = it.upper;
    }
    setTItemValue(p, x);
}

template <typename T>
T NodeKnapsack<T>::wholeAmount(uint32_t p, T c, bool down) const {
    const T w = item(p).weight;
    // w * x <= c asks for x <= c / w when w > 0 and x >= c / w when w < 0.
    const bool floorQuotient = down == (w > 0);
    if constexpr (std::is_same_v<T, long long>) {
        if (w == 0) return 0;
        if (w == 1) return c;
        if (w == -1) return wrappingNeg(c);
        const long long q = c / w;
        const long long r = c % w;
        // q is the quotient truncated toward zero: below the exact one when
        // c and w differ in sign and r is not 0, above it otherwise.
        if (r == 0) return q;
        const bool truncatedUp = (r < 0) != (w < 0);
        if (floorQuotient) return truncatedUp ? q - 1 : q;
        return truncatedUp ? q : q + 1;
    } else {
        if (w == 0.0) return 0.0;
        const double x = c / w;
        double nearest = 0.0;
        if (nearWhole(x, nearest)) return nearest;
        return floorQuotient ? std::floor(x) : std::ceil(x);
    }
}

template <typename T>
void NodeKnapsack<T>::setContributionWithin(uint32_t p, T target, T limit, bool raising) {
    const KnapsackItem<T>& it = item(p);
    const bool whole = std::is_same_v<T, long long> || it.isInteger;
    if (!whole || switchedOff(p)) {
        setContribution(p, target);
        return;
    }
    // An integer item cannot take every contribution: of the two whole
    // amounts around the target, the one that reaches it is taken when it
    // keeps within the limit, else the one short of it. Rounding the
    // quotient toward zero instead, as for positive weights and amounts,
    // takes the amount past the target whenever the weight is negative: a
    // raise then overshoots the room and breaks the upper bound, and a
    // lowering falls short of what the sum must shed.
    const T reaching = wholeAmount(p, target, !raising);
    const T shortOf = wholeAmount(p, target, raising);
    const T c = mul(it.weight, reaching);
    const bool withinLimit = raising ? !(c > limit) : !(c < limit);
    setAmount(p, withinLimit ? reaching : shortOf);
}

template <typename T>
void NodeKnapsack<T>::setTItemValue(uint32_t p, T x) {
    const T old = tItemValues_[p];
    if constexpr (std::is_same_v<T, long long>) {
        if (x == old) return;
    } else {
        if (approxEqual(x, old, kTolerance)) return;
    }
    if (!changedItemMarks_[p]) {
        changedItemMarks_[p] = 1;
        changedItems_.push_back(p);
    }
    const T w = item(p).weight;
    if constexpr (std::is_same_v<T, long long>) {
        tSum_ = wrappingAdd(tSum_, wrappingSub(wrappingMul(w, x), wrappingMul(w, old)));
        tItemValues_[p] = x;
    } else {
        tSum_ += w * x - w * old;
        tItemValues_[p] = x;
        // A term this large rounds the kept sum by more than the tolerance
        // (an item near the end of an unbounded domain, moved there and
        // back, leaves 14.25 where the items add up to 9.75): the sum is
        // taken again from the items.
        if (std::max(std::fabs(w * x), std::fabs(w * old)) > kLargeKnapsackTerm) tSum_ = recomputedSum();
    }
}

// --- Frontiers and repair ---

template <typename T>
void NodeKnapsack<T>::advanceLeft() {
    while (tLeft_ < static_cast<int32_t>(n_)) {
        const auto p = static_cast<uint32_t>(tLeft_);
        if (!sameState(p, contribution(p), maxContribution(p))) break;
        ++tLeft_;
    }
}

template <typename T>
void NodeKnapsack<T>::retreatRight() {
    while (tRight_ >= 0) {
        const auto p = static_cast<uint32_t>(tRight_);
        if (!sameState(p, contribution(p), minContribution(p))) break;
        --tRight_;
    }
}

template <typename T>
void NodeKnapsack<T>::updateFrontiers(uint32_t p) {
    const T c = contribution(p);
    if (!sameState(p, c, minContribution(p))) tRight_ = std::max(tRight_, static_cast<int32_t>(p));
    if (!sameState(p, c, maxContribution(p))) tLeft_ = std::min(tLeft_, static_cast<int32_t>(p));
    advanceLeft();
    retreatRight();
}

template <typename T>
bool NodeKnapsack<T>::raiseAt(int64_t p) {
    if (p < 0 || p >= static_cast<int64_t>(n_)) return false;
    const uint32_t q = static_cast<uint32_t>(p);
    if (tExcluded_.test(q)) return false;
    const T room = sub(structure_->upper, tSum_);
    const T need = sub(structure_->lower, tSum_);
    if (!(room > 0)) return false;
    const KnapsackItem<T>& it = item(q);
    const T amount = static_cast<double>(it.weight) * it.objectiveCoefficient > 0.0 ? room : need;
    if (!(amount > 0)) return false;
    const T cur = contribution(q);
    raiseTo(q, add(cur, amount), add(cur, room));
    updateFrontiers(q);
    return contribution(q) != cur;
}

template <typename T>
bool NodeKnapsack<T>::lowerAt(int64_t p) {
    if (p < 0 || p >= static_cast<int64_t>(n_)) return false;
    const uint32_t q = static_cast<uint32_t>(p);
    if (tExcluded_.test(q)) return false;
    const T excess = sub(tSum_, structure_->lower);
    const T over = sub(tSum_, structure_->upper);
    if (!(excess > 0)) return false;
    const KnapsackItem<T>& it = item(q);
    const T amount = static_cast<double>(it.weight) * it.objectiveCoefficient < 0.0 ? excess : over;
    if constexpr (std::is_same_v<T, long long>) {
        if (amount < 0) return false;  // the undefined amount included
    } else {
        if (amount < 0) return false;
    }
    const T cur = contribution(q);
    lowerTo(q, sub(cur, amount), sub(cur, excess));
    updateFrontiers(q);
    return contribution(q) != cur;
}

template <typename T>
void NodeKnapsack<T>::raiseTo(uint32_t p, T target, T cap) {
    if (switchedOff(p)) return;
    const KnapsackItem<T>& it = item(p);
    const T a = mul(it.weight, it.lower);
    const T b = mul(it.weight, it.upper);
    const T lo = std::min(a, b);
    const T hi = std::max(a, b);
    T r = target < lo ? lo : (target > hi ? hi : target);
    if (it.hasOwnSwitch && it.operandPosition == -1 && cap >= 0 && ((r < target && r < 0) || (target <= 0 && r > 0)))
        r = T{};
    if (isInfinite(r)) return;
    setContributionWithin(p, r, cap, true);
}

template <typename T>
void NodeKnapsack<T>::lowerTo(uint32_t p, T target, T floor) {
    if (switchedOff(p)) return;
    const KnapsackItem<T>& it = item(p);
    const T a = mul(it.weight, it.lower);
    const T b = mul(it.weight, it.upper);
    const T lo = std::min(a, b);
    const T hi = std::max(a, b);
    T r = target < lo ? lo : (target > hi ? hi : target);
    if (it.hasOwnSwitch && it.operandPosition == -1 && floor <= 0 && ((r > target && r > 0) || (target >= 0 && r < 0)))
        r = T{};
    if (isInfinite(r)) return;
    setContributionWithin(p, r, floor, false);
}

template <typename T>
void NodeKnapsack<T>::repair() {
    // Each pass tries the two frontiers and their inner neighbours and starts
    // again after the first that moves. The pass count is bounded: with
    // rounding in double items, two frontiers could otherwise trade the same
    // amount back and forth.
    const uint32_t limit = repairPassLimit();
    for (uint32_t pass = 0; pass < limit; ++pass) {
        if (raiseAt(tLeft_)) continue;
        if (lowerAt(tRight_)) continue;
        if (raiseAt(static_cast<int64_t>(tLeft_) + 1)) continue;
        if (lowerAt(static_cast<int64_t>(tRight_) - 1)) continue;
        break;
    }
}

template <typename T>
void NodeKnapsack<T>::reevaluateItem(uint32_t p) {
    if (tExcluded_.test(p)) {
        setContribution(p, T{});
    } else if (static_cast<int32_t>(p) < tLeft_) {
        setContribution(p, maxContribution(p));
        if (!sameState(p, contribution(p), minContribution(p))) tRight_ = std::max(tRight_, static_cast<int32_t>(p));
    } else if (static_cast<int32_t>(p) > tRight_) {
        setContribution(p, minContribution(p));
    } else {
        setContribution(p, restingContribution(p));
    }
}

template <typename T>
void NodeKnapsack<T>::setExcluded(uint32_t p, bool flag) {
    if (p >= n_ || tExcluded_.test(p) == flag) return;
    if (!exclusionChangeMarks_[p]) {
        exclusionChangeMarks_[p] = 1;
        exclusionChanges_.push_back(p);
    }
    tExcluded_.set(p, flag);
    reevaluateItem(p);
}

template <typename T>
bool NodeKnapsack<T>::requestItemValues(const std::vector<T>& values, const std::vector<T>& switches,
                                        bool excludeZeros) {
    const uint32_t n = n_;
    std::vector<T> c(n);
    std::vector<uint8_t> out(n, 0);
    restoreExclusions_.clear();
    for (uint32_t p = 0; p < n; ++p) {
        const KnapsackItem<T>& it = item(p);
        const bool free = it.hasOwnSwitch && it.operandPosition == -1;
        out[p] = excludeZeros && free && isZero(values[p]) ? 1 : 0;
        c[p] = out[p] ? T{} : mul(it.weight, values[p]);
        if (free) restoreExclusions_.push_back({p, out[p] != 0});
    }
    const auto maxAt = [&](uint32_t p) { return maxContributionWith(p, out[p] != 0, switches[p]); };
    const auto minAt = [&](uint32_t p) { return minContributionWith(p, out[p] != 0, switches[p]); };
    // The state holds the amounts asked for, not amounts within the
    // tolerance of them: an item 0.3 below its bound of 748111.94 at weight
    // 228.6 has its maximal contribution within the tolerance, yet held at
    // that bound it moves the sum by 68.9, past its side. Amounts at an end
    // are that end exactly (the caller snaps the round-off of a solution).
    const auto held = [](T a, T b) {
        if constexpr (std::is_same_v<T, long long>) return same(a, b);
        else return a == b;
    };
    // The frontiers: the first item below its maximal contribution and the
    // last above its minimal one. Between them every item but the four the
    // state names must rest.
    int64_t left = n;
    for (uint32_t p = 0; p < n; ++p) {
        if (!held(c[p], maxAt(p))) {
            left = p;
            break;
        }
    }
    int64_t right = -1;
    for (int64_t p = static_cast<int64_t>(n) - 1; p >= 0; --p) {
        if (!held(c[static_cast<size_t>(p)], minAt(static_cast<uint32_t>(p)))) {
            right = p;
            break;
        }
    }
    bool holds = true;
    for (int64_t p = left + 1; p < right && holds; ++p) {
        if (p == left + 1 || p == right - 1) continue;
        const auto q = static_cast<uint32_t>(p);
        holds = held(c[q], restingContributionWith(q, out[q] != 0, switches[q]));
    }
    if (!holds) {
        if (excludeZeros)
            for (const ExclusionEntry& e : restoreExclusions_) setExcluded(e.position, e.flag);
        restoreExclusions_.clear();
        return false;
    }
    const auto at = [&](int64_t p) { return p >= 0 && p < static_cast<int64_t>(n) ? c[static_cast<size_t>(p)] : T{}; };
    T sum{};
    for (uint32_t p = 0; p < n; ++p) sum = add(sum, c[p]);
    const T contributions[4] = {at(left), at(right), at(left + 1), at(right - 1)};
    requestRestore(static_cast<int32_t>(left), static_cast<int32_t>(right), sum, contributions);
    return true;
}

template <typename T>
void NodeKnapsack<T>::requestRestore(int32_t left, int32_t right, T sum, const T (&contributions)[4]) {
    restoreLeft_ = left;
    restoreRight_ = right;
    restoreSum_ = sum;
    for (int k = 0; k < 4; ++k) restoreContributions_[k] = contributions[k];
    restorePending_ = true;
}

template <typename T>
void NodeKnapsack<T>::restore() {
    for (const ExclusionEntry& e : restoreExclusions_)
        if (e.position < n_ && tExcluded_.test(e.position) != e.flag) setExcluded(e.position, e.flag);
    restoreExclusions_.clear();

    const int64_t n = n_;
    const int64_t L = tLeft_;
    const int64_t R = tRight_;
    // A request from a damaged solution must not reach outside the items.
    const int64_t L2 = std::clamp<int64_t>(restoreLeft_, 0, n);
    const int64_t R2 = std::clamp<int64_t>(restoreRight_, -1, n - 1);
    auto each = [&](int64_t from, int64_t to, auto&& f) {
        for (int64_t p = std::max<int64_t>(from, 0); p <= std::min(to, n - 1); ++p) f(static_cast<uint32_t>(p));
    };
    each(L, L2 - 1, [&](uint32_t p) { setContribution(p, maxContribution(p)); });
    each(L2 + 1, std::min(R2 - 1, L), [&](uint32_t p) { setContribution(p, restingContribution(p)); });
    each(R2 + 1, R, [&](uint32_t p) { setContribution(p, minContribution(p)); });
    each(std::max(R, L2 + 1), R2 - 1, [&](uint32_t p) { setContribution(p, restingContribution(p)); });
    // The ranges above leave the positions beside the old frontiers alone
    // when the new ones lie outside them, yet the old state may hold
    // explicit amounts there (its left + 1 and right - 1): they take what
    // their place under the new frontiers gives, or the load would keep
    // amounts the loaded state does not have.
    for (const int64_t p : {L, L + 1, R - 1, R}) {
        if (p < 0 || p >= n) continue;
        const auto q = static_cast<uint32_t>(p);
        if (p < L2) setContribution(q, maxContribution(q));
        else if (p > R2) setContribution(q, minContribution(q));
        else setContribution(q, restingContribution(q));
    }
    tRight_ = static_cast<int32_t>(R2);
    tLeft_ = static_cast<int32_t>(L2);
    if (L2 < n) setContribution(static_cast<uint32_t>(L2), restoreContributions_[0]);
    if (R2 >= 0) setContribution(static_cast<uint32_t>(R2), restoreContributions_[1]);
    if (L2 < n - 1) setContribution(static_cast<uint32_t>(L2 + 1), restoreContributions_[2]);
    if (R2 > 0) setContribution(static_cast<uint32_t>(R2 - 1), restoreContributions_[3]);
    restorePending_ = false;
}

// --- Node operations ---

template <typename T>
T NodeKnapsack<T>::fixedTValue() const {
    const uint32_t f = static_cast<uint32_t>(structure_->fixedNode);
    if constexpr (std::is_same_v<T, long long>) return dag_->tValue(f);
    else return dag_->doubleTValue(f);
}

template <typename T>
T NodeKnapsack<T>::fixedValue() const {
    const uint32_t f = static_cast<uint32_t>(structure_->fixedNode);
    if constexpr (std::is_same_v<T, long long>) return dag_->value(f);
    else return dag_->doubleValue(f);
}

template <typename T>
T NodeKnapsack<T>::recomputedSum() const {
    T s{};
    if (structure_->fixedNode != -1) s = mul(structure_->fixedCoefficient, fixedTValue());
    for (uint32_t p = 0; p < n_; ++p) {
        if constexpr (std::is_same_v<T, long long>) s = wrappingAdd(s, contribution(p));
        else s += contribution(p);
    }
    return s;
}

template <typename T>
void NodeKnapsack<T>::init(Dag& dag, uint32_t i) {
    dag_ = &dag;
    structure_ = knapsackStructureOf<T>(dag, i);
    n_ = structure_->itemCount();
    changedItemMarks_.assign(n_, 0);
    exclusionChangeMarks_.assign(n_, 0);
    changedItems_.clear();
    changedItems_.reserve(n_);
    exclusionChanges_.clear();
    exclusionChanges_.reserve(n_);
    restoreExclusions_.clear();
    restoreExclusions_.reserve(n_);
    itemValues_.assign(n_, T{});
    tItemValues_.assign(n_, T{});
    excluded_.assign(n_, false);
    tExcluded_.assign(n_, false);
    restorePending_ = false;
    tSum_ = T{};
    for (uint32_t p = 0; p < n_; ++p) setContribution(p, restingContribution(p));
    tLeft_ = 0;
    tRight_ = static_cast<int32_t>(n_) - 1;
    advanceLeft();
    retreatRight();
    fixedSeen_ = structure_->fixedNode != -1 ? fixedTValue() : T{};
    tSum_ = recomputedSum();
    repair();
    commit(dag, i);
}

template <typename T>
void NodeKnapsack<T>::update(Dag&, uint32_t) {
    if (restorePending_) {
        restore();
        return;
    }
    advanceLeft();
    retreatRight();
    repair();
}

template <typename T>
void NodeKnapsack<T>::evaluate(Dag&, uint32_t) {}

template <typename T>
void NodeKnapsack<T>::childChanged(Dag&, uint32_t, uint32_t position, uint32_t child) {
    const int32_t p = position < structure_->operandItems.size() ? structure_->operandItems[position] : -1;
    if (p != -1) {
        reevaluateItem(static_cast<uint32_t>(p));
        return;
    }
    if (structure_->fixedNode == -1 || child != static_cast<uint32_t>(structure_->fixedNode)) return;
    // Measured from the value last added, so that a fixed part reported
    // twice in one move is counted once.
    const T now = fixedTValue();
    const T c = structure_->fixedCoefficient;
    if constexpr (std::is_same_v<T, long long>) tSum_ = wrappingAdd(tSum_, wrappingSub(wrappingMul(c, now), wrappingMul(c, fixedSeen_)));
    else {
        tSum_ += c * now - c * fixedSeen_;
        // As for a large item term: a fixed part far from the items' scale
        // (a decision of the fixed part near the end of an unbounded
        // domain), added and taken back, leaves the kept sum off by its
        // rounding, and one that was undefined (NaN) leaves it NaN for good:
        // the sum is taken again.
        if (!(std::fabs(c * now) <= kLargeKnapsackTerm && std::fabs(c * fixedSeen_) <= kLargeKnapsackTerm)) {
            fixedSeen_ = now;
            tSum_ = recomputedSum();
            return;
        }
    }
    fixedSeen_ = now;
}

template <typename T>
void NodeKnapsack<T>::propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) {
    bool deferred = false;
    auto wake = [&](int32_t node) {
        if (node < 0) return;
        const uint32_t k = static_cast<uint32_t>(node);
        if (propagation.isScheduled(k)) return;
        const uint32_t level = dag.level(k);
        if (level >= from && level <= to) propagation.schedule(k);
        else deferred = true;
    };
    for (uint32_t p : changedItems_) {
        const KnapsackItem<T>& it = item(p);
        wake(it.itemNode);
        if (it.operandPosition == -1) wake(it.switchNode);
    }
    if (deferred) propagation.defer(i);
}

template <typename T>
void NodeKnapsack<T>::commit(Dag&, uint32_t) {
    sum_ = tSum_;
    left_ = tLeft_;
    right_ = tRight_;
    for (uint32_t p : exclusionChanges_) {
        excluded_.set(p, tExcluded_.test(p));
        exclusionChangeMarks_[p] = 0;
    }
    for (uint32_t p : changedItems_) {
        itemValues_[p] = tItemValues_[p];
        changedItemMarks_[p] = 0;
    }
    exclusionChanges_.clear();
    changedItems_.clear();
}

template <typename T>
void NodeKnapsack<T>::rollback(Dag&, uint32_t) {
    tSum_ = sum_;
    tLeft_ = left_;
    tRight_ = right_;
    for (uint32_t p : exclusionChanges_) {
        tExcluded_.set(p, excluded_.test(p));
        exclusionChangeMarks_[p] = 0;
    }
    for (uint32_t p : changedItems_) {
        tItemValues_[p] = itemValues_[p];
        changedItemMarks_[p] = 0;
    }
    exclusionChanges_.clear();
    changedItems_.clear();
    if (structure_->fixedNode != -1) fixedSeen_ = fixedValue();
}

template <typename T>
bool NodeKnapsack<T>::isCorrectlyCommitted(Dag&, uint32_t) {
    const T r = recomputedSum();
    if constexpr (std::is_same_v<T, long long>) return sum_ == tSum_ && tSum_ == r && tSum_ != kIntUndefined;
    else {
        // An undefined fixed part (a sum of its terms at the opposite ends
        // of unbounded domains) leaves every sum NaN, as in the model's own
        // sum: the kept sum agrees with the items when both are NaN.
        const bool undefined = tSum_ != tSum_;
        const bool kept = sum_ == tSum_ || (undefined && sum_ != sum_);
        if (undefined || r != r) return kept && undefined && r != r;
        return kept && approxEqual(tSum_, r, kTolerance);
    }
}

template <typename T>
bool NodeKnapsack<T>::isSumViolated(T s) const {
    const T lo = structure_->lower;
    const T hi = structure_->upper;
    if constexpr (std::is_same_v<T, long long>) {
        if (s == kIntUndefined || lo == kIntUndefined || hi == kIntUndefined) return true;
        return s < lo || s > hi;
    } else {
        if (s != s) return true;
        return (s < lo && !approxEqual(s, lo, kTolerance)) || (s > hi && !approxEqual(s, hi, kTolerance));
    }
}

template <typename T>
bool NodeKnapsack<T>::isTValueViolated(Dag&, uint32_t) {
    return isSumViolated(tSum_);
}

template <typename T>
bool NodeKnapsack<T>::isValueViolated(Dag&, uint32_t) {
    return isSumViolated(sum_);
}

template <typename T>
void NodeKnapsack<T>::addViolation(Dag&, uint32_t, ViolationCounter& counter) {
    if (!isSumViolated(tSum_)) return;
    ++counter.nbViolatedConstraints;
    ++counter.nbViolatedExpressions;
}

template <typename T>
void NodeKnapsack<T>::addViolationDelta(Dag&, uint32_t, ViolationCounter& counter) {
    const int32_t d = (isSumViolated(tSum_) ? 1 : 0) - (isSumViolated(sum_) ? 1 : 0);
    counter.nbViolatedConstraints += d;
    counter.nbViolatedExpressions += d;
}

template <typename T>
void NodeKnapsack<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, long long>) visitor.visitKnapsackOfInt(*this, i);
    else visitor.visitKnapsackOfDouble(*this, i);
}

template <typename T>
bool NodeKnapsack<T>::pickIncrease(Dag& dag, uint32_t, uint32_t& decision, uint32_t& seed) {
    if (!isSumViolated(sum_)) return false;
    const uint32_t free = static_cast<uint32_t>(structure_->freeItems.size());
    const bool hasFixed = structure_->fixedNode != -1;
    const uint32_t m = free + (hasFixed ? 1u : 0u);
    if (m == 0) return false;
    const uint32_t r = randomChoice(seed, m);
    if (r == free) {
        const uint32_t f = static_cast<uint32_t>(structure_->fixedNode);
        const T c = structure_->fixedCoefficient;
        // A fixed part with coefficient 0 cannot move the sum.
        if (c == T{}) return false;
        const T target = sum_ > structure_->upper ? structure_->upper : structure_->lower;
        bool up;
        if constexpr (std::is_same_v<T, long long>) {
            const long long diff = extendedSub(target, sum_);
            if (diff == kIntUndefined) return false;
            up = diff / c > 0;  // diff is never the smallest integer here
        } else {
            const double q = (target - sum_) / c;
            if (q != q) return false;
            up = q > 0;
        }
        return up ? dag.pickIncrease(f, decision, seed) : dag.pickDecrease(f, decision, seed);
    }
    const KnapsackItem<T>& it = item(static_cast<uint32_t>(structure_->freeItems[r]));
    const int32_t target = it.switchNode != -1 ? it.switchNode : it.itemNode;
    if (target < 0) return false;
    return dag.pickChange(static_cast<uint32_t>(target), decision, seed);
}

template <typename T>
T NodeKnapsack<T>::weightedValue(int64_t p) const {
    if (p < 0 || p >= static_cast<int64_t>(n_)) return T{};
    return mul(item(static_cast<uint32_t>(p)).weight, itemValues_[static_cast<size_t>(p)]);
}

template <typename T>
T NodeKnapsack<T>::tWeightedValue(int64_t p) const {
    if (p < 0 || p >= static_cast<int64_t>(n_)) return T{};
    return mul(item(static_cast<uint32_t>(p)).weight, tItemValues_[static_cast<size_t>(p)]);
}

template <typename T>
long long NodeKnapsack<T>::itemIntValue(uint32_t k) const {
    const T v = tItemValues_[static_cast<size_t>(structure_->sortedPositions[k])];
    if constexpr (std::is_same_v<T, long long>) {
        return v;
    } else {
        if (v != v) return kIntUndefined;
        const double t = std::trunc(v);
        if (t <= -9223372036854775808.0) return kIntMinusInfinity;
        if (t >= 9223372036854775808.0) return kIntPlusInfinity;
        return static_cast<long long>(t);
    }
}

template <typename T>
double NodeKnapsack<T>::itemDoubleValue(uint32_t k) const {
    return static_cast<double>(tItemValues_[static_cast<size_t>(structure_->sortedPositions[k])]);
}

template <typename T>
bool NodeKnapsack<T>::itemBoolValue(uint32_t k) const {
    const T v = tItemValues_[static_cast<size_t>(structure_->sortedPositions[k])];
    return !isZero(v);
}

template class NodeKnapsack<long long>;
template class NodeKnapsack<double>;

// --- Item nodes ---

namespace {

NodeGenericKnapsack* knapsackOperand(Dag& dag, uint32_t i, uint32_t& itemIndex) {
    NodeGenericKnapsack* k = nullptr;
    const DagFixedFields& g = dag.graph();
    if (dag.operandCount(i) == 1 && g.coefficientCount(i) != 0) {
        const uint32_t op = dag.operand(i, 0);
        const uint8_t kind = g.kind[op];
        const int64_t index = g.coefficientsOf(i)[0];
        k = dynamic_cast<NodeGenericKnapsack*>(&dag.node(op));
        uint32_t count = 0;
        if (k != nullptr && kind == kindKnapsack) count = static_cast<NodeKnapsack<long long>*>(k)->itemCount();
        else if (k != nullptr && kind == kindDoubleKnapsack) count = static_cast<NodeKnapsack<double>*>(k)->itemCount();
        if (index < 0 || static_cast<uint64_t>(index) >= count) k = nullptr;
        else itemIndex = static_cast<uint32_t>(index);
    }
    if (k == nullptr) throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must read an item of a knapsack node.");
    return k;
}

}  // namespace

void NodeKnapsackInt::init(Dag& dag, uint32_t i) {
    knapsack_ = knapsackOperand(dag, i, itemIndex_);
    NodeValue<long long>::init(dag, i);
}

long long NodeKnapsackInt::computeTValue(Dag& dag, uint32_t i) {
    long long v = knapsack_->itemIntValue(itemIndex_);
    const int64_t lo = dag.lowerBound(i);
    const int64_t hi = dag.upperBound(i);
    if (lo != kIntUndefined && v < lo) v = lo;
    if (hi != kIntUndefined && v > hi) v = hi;
    return v;
}

void NodeKnapsackInt::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitKnapsackInt(*this, i); }

void NodeKnapsackDouble::init(Dag& dag, uint32_t i) {
    knapsack_ = knapsackOperand(dag, i, itemIndex_);
    NodeValue<double>::init(dag, i);
}

double NodeKnapsackDouble::computeTValue(Dag& dag, uint32_t i) {
    double v = knapsack_->itemDoubleValue(itemIndex_);
    // The decision's own bounds, fractional parts and all: cut to whole
    // numbers they would hold a float of [0, 0.2041] at 0 while the
    // knapsack's sum counts the amount it gave it, and the model would
    // lose every point that needs the item above its integer part.
    const double lo = dag.lowerBoundAsDouble(i);
    const double hi = dag.upperBoundAsDouble(i);
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

void NodeKnapsackDouble::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitKnapsackDouble(*this, i); }

void NodeKnapsackBool::init(Dag& dag, uint32_t i) {
    knapsack_ = knapsackOperand(dag, i, itemIndex_);
    NodeValue<long long>::init(dag, i);
}

long long NodeKnapsackBool::computeTValue(Dag&, uint32_t) { return knapsack_->itemBoolValue(itemIndex_) ? 1 : 0; }

void NodeKnapsackBool::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitKnapsackBool(*this, i); }

}  // namespace tarvek
