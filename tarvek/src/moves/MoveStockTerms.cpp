// The stock moves over the terms of weighted periods: one term absorbing
// another, a path of compensating terms, and whole periods exchanged,
// reversed, rotated or stepped.

#include <algorithm>

#include "moves/MoveStock.h"
#include "moves/StockArithmetic.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

// --- ZeroSumSwap ---

template <typename T>
MoveFloatStockZeroSumSwap<T>::MoveFloatStockZeroSumSwap(uint32_t percent, uint32_t size,
                                                        StockMoveStructure<T>* stocks)
    : MoveStock<T>(stocks, percent, 1, "MoveStockZeroSumSwap"), k(size) {
    this->name_ = formatMoveName(k, "MoveStockZeroSumSwap");
}

// Draws a stock, a window of k consecutive periods and two term positions that serve for the whole
// window. In each period the term at pair[0] drops to zero and the one at pair[1] takes over its
// contribution, so the weighted sum stays the same wherever the ratio is exact.
template <typename T>
bool MoveFloatStockZeroSumSwap<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    if (st.empty()) return false;
    const uint32_t s = st.randomStock().node;
    const uint32_t n = st.periodCount(s);
    if (n < k || k == 0) return false;
    // n >= k keeps this unsigned difference from wrapping. With n = 5 and k = 2 there are 4
    // possible starts, 0 to 3, and the last window covers periods 3 and 4.
    const uint32_t q = randomChoice(*this->seed_, n - k + 1);
    // m ends as the smallest term count in the window, so a position drawn below it exists in
    // every period. The test for two operands guarantees m >= 2, which drawing two positions
    // needs.
    uint32_t m = UINT32_MAX;
    for (uint32_t i = q; i < q + k; ++i) {
        const uint32_t period = st.period(s, i);
        if (!st.isWeightedSum(period) || this->dag_->operandCount(period) < 2) return false;
        m = std::min(m, this->dag_->operandCount(period));
    }
    uint32_t pair[2];
    randomSample(*this->seed_, m, 2, pair);
    // A separate pass ahead of the first setValue: a term that is not settable in a late period
    // rejects the move before an earlier period has been altered.
    for (uint32_t i = q; i < q + k; ++i) {
        const uint32_t period = st.period(s, i);
        if (!st.isSettable(this->dag_->operand(period, pair[0])) || !st.isSettable(this->dag_->operand(period, pair[1])))
            return false;
    }
    bool changed = false;
    for (uint32_t i = q; i < q + k; ++i) {
        const uint32_t period = st.period(s, i);
        const T receiving = st.coefficient(period, pair[1]);
        if (stock::isZero(receiving)) return false;
        const T ratio = stock::divide(st.coefficient(period, pair[0]), receiving);
        const uint32_t a = this->dag_->operand(period, pair[0]);
        const uint32_t b = this->dag_->operand(period, pair[1]);
        // Both values are read before either write, since va is still needed after its decision is
        // set to zero. With coefficients 6 and 3, va = 2 and vb = 1, the ratio is 2 and b becomes
        // 1 + 2 * 2 = 5: the sum was 6 * 2 + 3 * 1 = 15 and is now 3 * 5 = 15.
        const T va = st.tValue(a);
        const T vb = st.tValue(b);
        // The call stands left of || so that it still runs once changed is true.
        changed = st.setValue(*this, a, T{}, true) || changed;
        changed = st.setValue(*this, b, stock::add(vb, stock::mul(va, ratio)), true) || changed;
    }
    return changed;
}

// --- Path ---

template <typename T>
MoveFloatStockPath<T>::MoveFloatStockPath(uint32_t percent, uint32_t size, StockMoveStructure<T>* stocks)
    : MoveStock<T>(stocks, percent, 1, "MoveStockPath"), k(size) {
    this->name_ = formatMoveName(k, "MoveStockPath");
}

// The path lives in the shared structure, so the order matters: clear the previous one, build a
// new one in a random direction, measure the largest step it allows, then apply that step. A path
// of two nodes or fewer is dropped before any step is computed.
template <typename T>
bool MoveFloatStockPath<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    if (st.empty()) return false;
    st.clearPath();
    const int32_t direction = randomCoin(*this->seed_) ? -1 : 1;
    st.buildPath(direction, k);
    if (st.pathNodes.size() <= 2) return false;
    const T step = st.maxPathStep();
    // No step, or none bounded: nothing sensible to apply.
    if (!stock::isFinite(step) || step <= 0 || stock::isZero(step)) return false;
    return st.applyPathStep(*this, step) > 2;
}

// --- Mirror ---

template <typename T>
MoveFloatStockMirror<T>::MoveFloatStockMirror(uint32_t percent, StockMoveStructure<T>* stocks)
    : MoveStock<T>(stocks, percent, 1, "MoveStockMirror") {}

// Swaps periods from both ends of the range inwards. For i = 2 and j = 5 it swaps 2 with 5 and 3
// with 4; for i = 2 and j = 4 the middle period 3 stays in place. m is the smallest term count in
// the range, so both sides of each swap have that many terms.
template <typename T>
bool MoveFloatStockMirror<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    uint32_t s = 0, i = 0, j = 0, m = 0;
    if (!this->chooseRange(1, s, i, j, m)) return false;
    uint32_t changes = 0;
    for (uint32_t p = i, q = j; q > p; ++p, --q) changes += st.swapPeriodTerms(*this, st.period(s, p), st.period(s, q), m);
    // The threshold depends on m alone, not on the length of the range: with m = 3, six changes
    // are enough.
    return changes >= 2 * m;
}

// --- LeftShift and RightShift ---

template <typename T>
MoveFloatStockLeftShift<T>::MoveFloatStockLeftShift(uint32_t percent, StockMoveStructure<T>* stocks)
    : MoveStock<T>(stocks, percent, 1, "MoveStockLeftShift") {}

template <typename T>
bool MoveFloatStockLeftShift<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    uint32_t s = 0, i = 0, j = 0, m = 0;
    if (!this->chooseRange(1, s, i, j, m)) return false;
    // The first period is overwritten by the first copy, so its terms are saved now and put into
    // the last period at the end.
    st.saveTerms(st.period(s, i), m);
    uint32_t changes = 0;
    // Going upwards, each period is read before it is overwritten. Terms A, B, C in periods i to j
    // become B, C, A.
    for (uint32_t p = i; p < j; ++p) changes += st.copyTerms(*this, st.period(s, p + 1), st.period(s, p), m);
    changes += st.restoreTerms(*this, st.period(s, j), m);
    return changes >= 2 * m;
}

template <typename T>
MoveFloatStockRightShift<T>::MoveFloatStockRightShift(uint32_t percent, StockMoveStructure<T>* stocks)
    : MoveStock<T>(stocks, percent, 1, "MoveStockRightShift") {}

template <typename T>
bool MoveFloatStockRightShift<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    uint32_t s = 0, i = 0, j = 0, m = 0;
    if (!this->chooseRange(1, s, i, j, m)) return false;
    st.saveTerms(st.period(s, j), m);
    uint32_t changes = 0;
    // The copies run downwards here; going upwards would spread the terms of period i over the
    // whole range. Terms A, B, C become C, A, B.
    for (uint32_t p = j; p > i; --p) changes += st.copyTerms(*this, st.period(s, p - 1), st.period(s, p), m);
    changes += st.restoreTerms(*this, st.period(s, i), m);
    return changes >= 2 * m;
}

// --- ConsecutiveSwap ---

template <typename T>
MoveFloatStockConsecutiveSwap<T>::MoveFloatStockConsecutiveSwap(uint32_t percent, uint32_t size,
                                                                StockMoveStructure<T>* stocks)
    : MoveStock<T>(stocks, percent, 1, "MoveStockConsecutiveSwap"), k(size) {
    this->name_ = formatMoveName(k, "MoveStockConsecutiveSwap");
}

template <typename T>
bool MoveFloatStockConsecutiveSwap<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    if (st.empty()) return false;
    const uint32_t s = st.randomStock().node;
    const uint32_t n = st.periodCount(s);
    if (k == 0 || n < 2 * k) return false;
    uint32_t p = 0, q = 0;
    // The reduced range leaves room for both blocks even after the adjustment below. With n = 7
    // and k = 2 the indices are below 5, so p is at most 3; a q of 4 is then pushed to 5 and its
    // block ends at period 6, the last one.
    this->drawSortedPair(n - 2 * k + 2, p, q);
    // Overlapping blocks: the second starts right after the first.
    if (q - p < k) q = p + k;
    const uint32_t m = std::min(st.minTermCount(s, p, p + k - 1), st.minTermCount(s, q, q + k - 1));
    if (m == 0) return false;
    uint32_t changes = 0;
    for (uint32_t i = 0; i < k; ++i) changes += st.swapPeriodTerms(*this, st.period(s, p + i), st.period(s, q + i), m);
    return changes >= 2 * m;
}

// --- ConsecutiveTransfert ---

template <typename T>
MoveFloatStockConsecutiveTransfert<T>::MoveFloatStockConsecutiveTransfert(uint32_t percent,
                                                                          StockMoveStructure<T>* stocks)
    : MoveStock<T>(stocks, percent, 1, "MoveStockConsTransfert") {}

// Picks two different term positions and moves them in opposite directions: terms[0] in the first
// adjacent pair of periods that can step, seen from i, and terms[1] in the last such pair, seen
// from j. The searches are independent, so the pairs may overlap; with j = i + 1 both steps fall
// on the same two periods.
template <typename T>
bool MoveFloatStockConsecutiveTransfert<T>::perform() {
    StockMoveStructure<T>& st = *this->structure;
    Dag& dag = *this->dag_;
    uint32_t s = 0, i = 0, j = 0, m = 0;
    if (!this->chooseRange(2, s, i, j, m)) return false;
    uint32_t terms[2];
    randomSample(*this->seed_, m, 2, terms);
    const bool dirA = randomCoin(*this->seed_);
    const bool dirB = !dirA;
    // Whether term t of period p can take a unit step that moves the period
    // up (dir) or down (!dir): the term's value moves by the coefficient's sign.
    auto raisesValue = [&](uint32_t period, uint32_t t, bool dir) {
        const T c = st.coefficient(period, t);
        // With coefficient -2 and dir true this is false: the decision falls by 1 and the period
        // rises by 2.
        return (c > 0) == dir;
    };
    auto canStep = [&](uint32_t period, uint32_t t, bool dir) {
        const T c = st.coefficient(period, t);
        // A term with a zero coefficient cannot move its period in either direction.
        if (stock::isZero(c) || stock::isUndefined(c)) return false;
        const uint32_t x = dag.operand(period, t);
        if constexpr (stock::kIsInteger<T>) {
            // For integers, a strict inequality means that a whole unit still fits within the
            // bound.
            return raisesValue(period, t, dir) ? st.value(x) < st.upper(x) : st.lower(x) < st.value(x);
        } else {
            return raisesValue(period, t, dir) ? !dag.isAtUpperBound(x) : !dag.isAtLowerBound(x);
        }
    };
    // left holds the lower index of its pair, while right holds the upper index of its own; -1
    // means none was found.
    int64_t left = -1;
    for (uint32_t p = i; p < j && left < 0; ++p) {
        if (canStep(st.period(s, p), terms[0], dirA) && canStep(st.period(s, p + 1), terms[0], dirA)) left = p;
    }
    int64_t right = -1;
    for (uint32_t p = j; p > i && right < 0; --p) {
        if (canStep(st.period(s, p - 1), terms[1], dirB) && canStep(st.period(s, p), terms[1], dirB)) right = p;
    }
    // Both pairs must exist before the first write, so one side is never stepped without a partner
    // to step the other way.
    if (left < 0 || right < 0) return false;
    auto stepTerm = [&](uint32_t period, uint32_t t, bool dir) {
        const uint32_t x = dag.operand(period, t);
        const T unit = static_cast<T>(raisesValue(period, t, dir) ? 1 : -1);
        return st.setValue(*this, x, stock::add(st.tValue(x), unit), true);
    };
    const auto l = static_cast<uint32_t>(left);
    const auto r = static_cast<uint32_t>(right);
    bool changed = stepTerm(st.period(s, l), terms[0], dirA);
    changed = stepTerm(st.period(s, l + 1), terms[0], dirA) || changed;
    changed = stepTerm(st.period(s, r - 1), terms[1], dirB) || changed;
    changed = stepTerm(st.period(s, r), terms[1], dirB) || changed;
    return changed;
}

// The header declares these classes as extern templates for both value types, so their members
// defined in this file need an explicit instantiation here. A move added to this file but not to
// the list would fail at link time.
#define TARVEK_INSTANTIATE_STOCK_MOVE(Name) \
    template class Name<long long>;         \
    template class Name<double>;
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockZeroSumSwap)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockPath)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockMirror)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockLeftShift)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockRightShift)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockConsecutiveSwap)
TARVEK_INSTANTIATE_STOCK_MOVE(MoveFloatStockConsecutiveTransfert)
#undef TARVEK_INSTANTIATE_STOCK_MOVE

}  // namespace tarvek
