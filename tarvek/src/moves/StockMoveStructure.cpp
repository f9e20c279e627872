/*
 * Reads the quantities of stock constraints as one value type T and finds chains of terms that can
 * move together with little effect on the period sums. Changes leave through setValue, setDouble
 * or setWord, which filter booleans before the targeting context takes over. A path needs
 * clearPath, buildPath, maxPathStep and applyPathStep in that order, sharing pathNodes and
 * pathMultipliers. During the build, stock, currentPeriod, term and multiplier act as a cursor
 * that the step methods advance. Swaps and copies read tentative values, so they see the earlier
 * changes of the same move.
 */
#include "moves/StockMoveStructure.h"

#include <cmath>
#include <limits>

#include "kernel/NodeKind.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "moves/StockArithmetic.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

template <typename T>
StockMoveStructure<T>::StockMoveStructure(Dag* evaluation, const StockNodeList<T>* list,
                                          TargetingContext* targetingContext, uint32_t* randomState)
    : dag(evaluation), stocks(list), targeting(targetingContext), seed(randomState) {
    pathMarks.assign(evaluation->nodeCount(), false);
}

template <typename T>
const typename StockMoveStructure<T>::Entry& StockMoveStructure<T>::randomStock() {
    return stocks->entries[randomChoice(*seed, stocks->size())];
}

template <typename T>
uint32_t StockMoveStructure<T>::periodCount(uint32_t stockNode) const {
    return dag->operandCount(stockNode);
}

template <typename T>
uint32_t StockMoveStructure<T>::period(uint32_t stockNode, uint32_t i) const {
    return dag->operand(stockNode, i);
}

// --- Values ---

template <typename T>
T StockMoveStructure<T>::fromWord(uint32_t node, int64_t word) const {
    if constexpr (stock::kIsInteger<T>) {
        // A word of a node that is not double passes unchanged, with its undefined and infinite
        // codes; a double such as 2.9 becomes 2.
        return dag->type(node) == valueDouble ? target::fromDouble(wordToDouble(word)) : word;
    } else {
        return dag->wordAsDouble(node, word);
    }
}

template <typename T>
T StockMoveStructure<T>::tValue(uint32_t node) const {
    return fromWord(node, dag->tValue(node));
}

template <typename T>
T StockMoveStructure<T>::value(uint32_t node) const {
    return fromWord(node, dag->value(node));
}

template <typename T>
T StockMoveStructure<T>::lower(uint32_t node) const {
    return fromWord(node, dag->lowerBound(node));
}

template <typename T>
T StockMoveStructure<T>::upper(uint32_t node) const {
    return fromWord(node, dag->upperBound(node));
}

template <typename T>
T StockMoveStructure<T>::coefficient(uint32_t periodNode, uint32_t t) const {
    if constexpr (stock::kIsInteger<T>) {
        // An integer weighted sum gives its coefficient word exactly, without a detour through
        // double. In a double sum read as integers, 0.5 becomes 0, and the two compensating steps
        // then skip that term.
        if (dag->graph().kind[periodNode] == kindScalarSum) return dag->coefficientWord(periodNode, t);
        return target::fromDouble(dag->operandCoefficient(periodNode, t));
    } else {
        return dag->operandCoefficient(periodNode, t);
    }
}

template <typename T>
bool StockMoveStructure<T>::hasLowerBound(T bound) {
    if constexpr (stock::kIsInteger<T>) return target::isFinite(bound);
    else return bound > std::numeric_limits<double>::lowest() && !std::isnan(bound);
}

template <typename T>
bool StockMoveStructure<T>::hasUpperBound(T bound) {
    if constexpr (stock::kIsInteger<T>) return target::isFinite(bound);
    else return bound < std::numeric_limits<double>::max() && !std::isnan(bound);
}

// --- Changes ---

template <typename T>
bool StockMoveStructure<T>::keepsBoolean(uint32_t node, bool wanted, bool& changed) const {
    // False means that the node is no boolean or has to flip, and changed is then left unwritten.
    // On true the setters return changed without touching the move.
    if (dag->graph().kind[node] != kindBoolean || (wanted ? 1 : 0) != dag->tValue(node)) return false;
    changed = dag->tValue(node) != dag->value(node);
    return true;
}

template <typename T>
bool StockMoveStructure<T>::setValue(Move& move, uint32_t node, T x, bool excludeCurrent) {
    if constexpr (stock::kIsInteger<T>) {
        // Undefined is filtered first, because the boolean test below merely compares x with 0 and
        // has no case for it.
        if (x == kIntUndefined) return false;
        bool changed = false;
        if (keepsBoolean(node, x != 0, changed)) return changed;
        return targeting->setIntValue(move, node, x, excludeCurrent);
    } else {
        return setDouble(move, node, x, excludeCurrent);
    }
}

template <typename T>
bool StockMoveStructure<T>::setDouble(Move& move, uint32_t node, double x, bool excludeCurrent) {
    if (std::isnan(x)) return false;
    bool changed = false;
    if (keepsBoolean(node, std::trunc(x) != 0.0, changed)) return changed;
    return targeting->setDoubleValue(move, node, x, excludeCurrent);
}

template <typename T>
bool StockMoveStructure<T>::setWord(Move& move, uint32_t node, int64_t word, bool excludeCurrent) {
    bool changed = false;
    if (keepsBoolean(node, word != 0, changed)) return changed;
    return targeting->trySetDecision(move, node, word, excludeCurrent);
}

template <typename T>
bool StockMoveStructure<T>::findTarget(uint32_t periodNode, T x, uint32_t& decision, int64_t& word, double& weight) {
    decision = TargetingContext::kNone;
    weight = 1.0;
    if constexpr (stock::kIsInteger<T>) return targeting->findIntTarget(periodNode, x, decision, word, &weight);
    else return targeting->findDoubleTarget(periodNode, x, decision, word, &weight);
}

template <typename T>
bool StockMoveStructure<T>::findTarget(uint32_t periodNode, T x, uint32_t& decision, double& weight) {
    int64_t word = 0;
    return findTarget(periodNode, x, decision, word, weight);
}

// --- Periods and terms ---

template <typename T>
bool StockMoveStructure<T>::isWeightedSum(uint32_t node) const {
    const uint8_t k = dag->graph().kind[node];
    return k == kindScalarSum || k == kindDoubleScalarSum;
}

template <typename T>
bool StockMoveStructure<T>::isSettable(uint32_t node) const {
    return isDecisionKind(dag->graph().kind[node]) || targeting->isSettable(node);
}

template <typename T>
uint32_t StockMoveStructure<T>::termCount(uint32_t periodNode) const {
    // A count of 0 pulls minTermCount down to 0, so term loops bounded by it leave a period
    // without settable terms alone.
    return isWeightedPeriod(periodNode) ? dag->operandCount(periodNode) : 0;
}

template <typename T>
uint32_t StockMoveStructure<T>::minTermCount(uint32_t stockNode, uint32_t a, uint32_t b) const {
    uint32_t m = UINT32_MAX;
    for (uint32_t i = a; i <= b; ++i) m = std::min(m, termCount(period(stockNode, i)));
    return m;
}

template <typename T>
uint32_t StockMoveStructure<T>::swapValues(Move& move, uint32_t a, uint32_t b) {
    // Both values are read before the first change, because setting a alters what tValue reports
    // for it: with 3 and 5, a late read would leave both nodes at 5.
    const T va = tValue(a);
    const T vb = tValue(b);
    uint32_t changes = setValue(move, a, vb, false) ? 1 : 0;
    if (setValue(move, b, va, false)) ++changes;
    return changes;
}

template <typename T>
uint32_t StockMoveStructure<T>::swapPeriodTerms(Move& move, uint32_t p, uint32_t q, uint32_t m) {
    uint32_t changes = 0;
    for (uint32_t t = 0; t < m; ++t) changes += swapValues(move, dag->operand(p, t), dag->operand(q, t));
    return changes;
}

template <typename T>
void StockMoveStructure<T>::saveTerms(uint32_t periodNode, uint32_t m) {
    // One buffer serves the whole structure, so a second save replaces the first.
    saved.clear();
    for (uint32_t t = 0; t < m; ++t) saved.push_back(tValue(dag->operand(periodNode, t)));
}

template <typename T>
uint32_t StockMoveStructure<T>::copyTerms(Move& move, uint32_t from, uint32_t to, uint32_t m) {
    uint32_t changes = 0;
    for (uint32_t t = 0; t < m; ++t) {
        // The source is read at its tentative value, so in a chain of copies a period has to be
        // copied or saved before it is overwritten itself.
        if (setValue(move, dag->operand(to, t), tValue(dag->operand(from, t)), false)) ++changes;
    }
    return changes;
}

template <typename T>
uint32_t StockMoveStructure<T>::restoreTerms(Move& move, uint32_t periodNode, uint32_t m) {
    uint32_t changes = 0;
    for (uint32_t t = 0; t < m && t < saved.size(); ++t) {
        if (setValue(move, dag->operand(periodNode, t), saved[t], false)) ++changes;
    }
    return changes;
}

// --- The path of terms ---

template <typename T>
void StockMoveStructure<T>::clearPath() {
    // Clearing marks through the node list costs the length of the path instead of the size of the
    // graph. The list must therefore be emptied after the marks.
    for (uint32_t n : pathNodes) pathMarks.reset(n);
    pathNodes.clear();
    pathMultipliers.clear();
}

template <typename T>
void StockMoveStructure<T>::pushPathNode(uint32_t node) {
    pathNodes.push_back(node);
    pathMultipliers.push_back(multiplier);
    pathMarks.set(node);
}

template <typename T>
bool StockMoveStructure<T>::termCanMove(uint32_t periodNode, uint32_t t, T m) const {
    if (t >= dag->operandCount(periodNode)) return false;
    const uint32_t node = dag->operand(periodNode, t);
    // A marked node is refused so that it enters the path once. With two multipliers on one node,
    // the room computed for each would not cover their joint change.
    if (pathMarks.test(node) || !isSettable(node)) return false;
    // Integer division can bring a compensating factor to 0, as for 1 / 2, and a term that stays
    // put would compensate nothing.
    if (stock::isZero(m) || stock::isUndefined(m)) return false;
    if constexpr (stock::kIsInteger<T>) {
        // Some room in the direction of m is enough here. With m = 3 and one unit left, the term
        // is accepted, and maxPathStep later gives 0.
        return m > 0 ? value(node) < upper(node) : lower(node) < value(node);
    } else {
        return m > 0 ? !dag->isAtUpperBound(node) : !dag->isAtLowerBound(node);
    }
}

template <typename T>
bool StockMoveStructure<T>::startPath(int32_t direction) {
    stock = randomStock().node;
    currentPeriod = period(stock, randomChoice(*seed, periodCount(stock)));
    multiplier = static_cast<T>(direction);
    return isWeightedSum(currentPeriod);
}

template <typename T>
bool StockMoveStructure<T>::pickTerm() {
    // The term's value moves by the multiplier: a term of coefficient c
    // changes the period by c times that.
    const uint32_t m = dag->operandCount(currentPeriod);
    // A random start with a cyclic scan tries each position at most once and finds a movable term
    // if there is one. With m = 5 and first = 3, the order is 3, 4, 0, 1, 2.
    const uint32_t first = randomChoice(*seed, m);
    for (uint32_t scanned = 0; scanned < m; ++scanned) {
        const uint32_t t = (first + scanned) % m;
        if (termCanMove(currentPeriod, t, multiplier)) {
            term = t;
            return true;
        }
    }
    return false;
}

template <typename T>
bool StockMoveStructure<T>::otherPeriodSameTerm() {
    // The term's change in its period, to be taken back by the same term
    // position of another period of the stock.
    const T a = stock::mul(coefficient(currentPeriod, term), multiplier);
    const uint32_t n = periodCount(stock);
    const uint32_t first = randomChoice(*seed, n);
    for (uint32_t scanned = 0; scanned < n; ++scanned) {
        const uint32_t p = period(stock, (first + scanned) % n);
        if (p == currentPeriod || !isWeightedSum(p) || term >= dag->operandCount(p)) continue;
        const T c = coefficient(p, term);
        if (stock::isZero(c)) continue;
        // For a = 6 and c = 2 the factor is -3, which changes the other period by -6. Integers
        // truncate, so a = 7 also gives -3 and leaves 1 uncompensated.
        const T m = stock::sub(T{}, stock::divide(a, c));
        if (!termCanMove(p, term, m)) continue;
        currentPeriod = p;
        multiplier = m;
        return true;
    }
    return false;
}

template <typename T>
bool StockMoveStructure<T>::otherTermSamePeriod() {
    // The change of the term just pushed is taken back by another term of the same period, which
    // keeps its sum level apart from integer truncation. The term itself cannot be chosen again,
    // since buildPath has marked its node.
    const T a = stock::mul(coefficient(currentPeriod, term), multiplier);
    const uint32_t m = dag->operandCount(currentPeriod);
    const uint32_t first = randomChoice(*seed, m);
    for (uint32_t scanned = 0; scanned < m; ++scanned) {
        const uint32_t t = (first + scanned) % m;
        const T c = coefficient(currentPeriod, t);
        if (stock::isZero(c)) continue;
        const T next = stock::sub(T{}, stock::divide(a, c));
        if (!termCanMove(currentPeriod, t, next)) continue;
        term = t;
        multiplier = next;
        return true;
    }
    return false;
}

template <typename T>
bool StockMoveStructure<T>::jumpToOtherStock() {
    // The node just pushed can also be a term of other stocks, where its move disturbs a period.
    // The cursor goes to such a place with the multiplier unchanged and no new path entry, and the
    // next step compensates there.
    const auto places = stocks->occurrencesOf(dag->operand(currentPeriod, term));
    const auto count = static_cast<uint32_t>(places.size());
    if (count == 0) return false;
    const uint32_t first = randomChoice(*seed, count);
    for (uint32_t scanned = 0; scanned < count; ++scanned) {
        const StockOccurrence& o = places[(first + scanned) % count];
        if (o.stock == stock) continue;
        stock = o.stock;
        currentPeriod = period(stock, o.period);
        term = o.term;
        return true;
    }
    return false;
}

template <typename T>
void StockMoveStructure<T>::buildPath(int32_t direction, uint32_t k) {
    // Entries are appended, so clearPath has to come first. An early return keeps the terms pushed
    // so far, and the path can then end with a change that nothing takes back. With k = 2 it has
    // at most 5 terms.
    if (!startPath(direction) || !pickTerm()) return;
    pushPathNode(dag->operand(currentPeriod, term));
    for (uint32_t step = 0; step < k; ++step) {
        if (!otherPeriodSameTerm()) return;
        pushPathNode(dag->operand(currentPeriod, term));
        if (!otherTermSamePeriod()) return;
        pushPathNode(dag->operand(currentPeriod, term));
        if (!jumpToOtherStock()) return;
    }
}

template <typename T>
T StockMoveStructure<T>::maxPathStep() const {
    T step = stock::plusInfinity<T>();
    for (size_t i = 0; i < pathNodes.size(); ++i) {
        const T m = pathMultipliers[i];
        if (stock::isZero(m)) continue;
        const uint32_t node = pathNodes[i];
        // Room is measured toward the bound the term moves to, then divided by the size of its
        // multiplier. For integers, a value 4 under an upper bound 10 with m = 2 allows 3, and a
        // value 5 over a lower bound 0 with m = -2 allows 2, so the two together get 2.
        const T room = m < 0 ? stock::sub(tValue(node), lower(node)) : stock::sub(upper(node), tValue(node));
        step = stock::min(step, stock::divide(room, m < 0 ? stock::sub(T{}, m) : m));
    }
    return step;
}

template <typename T>
uint32_t StockMoveStructure<T>::applyPathStep(Move& move, T step) {
    uint32_t changes = 0;
    for (size_t i = 0; i < pathNodes.size(); ++i) {
        const uint32_t node = pathNodes[i];
        // With that step of 2, the two values become 4 + 4 = 8 and 5 - 4 = 1.
        if (setValue(move, node, stock::add(tValue(node), stock::mul(step, pathMultipliers[i])), false)) ++changes;
    }
    return changes;
}

// The member templates are defined in this source and the header declares these two instances
// extern, so another T would need its own line here to link.
template class StockMoveStructure<long long>;
template class StockMoveStructure<double>;

}  // namespace tarvek
