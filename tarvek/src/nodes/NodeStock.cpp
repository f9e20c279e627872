/*
 * Keeps the running sum of a chain of flows inside per-step bounds while flows change one at a
 * time, and supplies the final level to a separate total node. init builds three parallel trees
 * from the tentative flow values; after that, childChanged rewrites one leaf with its ancestors
 * and journals the committed value. commit drops the journal and refreshes the cached violation,
 * while rollback writes the journalled values back. Whether a bound is broken is judged from the
 * roots alone, and the total nodes read the root sum through NodeGenericStock.
 */
#include "nodes/NodeStock.h"

#include <algorithm>

#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "nodes/Dag.h"
#include "nodes/NodeVisitor.h"
#include "nodes/ViolationCounter.h"
#include "search/Propagation.h"

namespace tarvek {

namespace {

// The node's first coefficient is an index into the graph's structures. A missing coefficient, an
// index out of range, a structure of another type and sizes that disagree all end in the same
// exception, so callers get a non-null structure. With 4 operands the tree must have 2 * 4 - 1 = 7
// nodes.
template <typename T>
const NodeStockStructure<T>* stockStructureOf(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    const NodeStockStructure<T>* s = nullptr;
    if (g.coefficientCount(i) != 0) {
        int64_t k = g.coefficientsOf(i)[0];
        if (k >= 0 && static_cast<uint64_t>(k) < g.structures.size())
            s = dynamic_cast<const NodeStockStructure<T>*>(g.structures[static_cast<size_t>(k)].get());
    }
    if (s == nullptr || s->operandCount() == 0 || s->operandCount() != g.operandCount(i) ||
        s->upperBounds.size() != s->lowerBounds.size() ||
        s->treeSize != static_cast<int32_t>(2 * s->operandCount()) - 1)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " has no valid stock structure.");
    return s;
}

// A flow's value as the stock adds it: integers in the extended encoding,
// doubles with undefined integers as NaN and the integer infinities as infinities.
template <typename T>
T flowValue(const Dag& dag, uint32_t node, bool tentative) {
    if constexpr (std::is_same_v<T, long long>) return tentative ? dag.tValue(node) : dag.value(node);
    else return tentative ? dag.doubleTValue(node) : dag.doubleValue(node);
}

}  // namespace

template <typename T>
T NodeStock<T>::combineSum(T a, T b) {
    if constexpr (std::is_same_v<T, long long>) return wrappingAdd(a, b);
    else return a + b;
}

template <typename T>
T NodeStock<T>::difference(T a, T b) {
    if constexpr (std::is_same_v<T, long long>) return extendedSub(a, b);
    else return a - b;
}

// The right run's headroom was measured from a running sum starting at 0, so the left run's sum is
// subtracted before the two are compared. Flows 3 and 4 under upper bounds 5 and 6 give leaf
// headrooms 2 and 2; the right one becomes 2 - 3 = -1, and the result -1 says that level 7 is 1
// above its bound.
template <typename T>
T NodeStock<T>::combineMin(T left, T right, T leftSum) {
    T shifted = difference(right, leftSum);
    if constexpr (std::is_same_v<T, long long>) {
        if (left == kIntUndefined || shifted == kIntUndefined) return kIntUndefined;
        return std::min(left, shifted);
    } else {
        return doubleMin(left, shifted);
    }
}

// Mirrors combineMin for lower bounds, where a positive result is the amount missing. Flows 3 and
// 4 over lower bounds 1 and 9 give shortfalls -2 and 5; the right one becomes 5 - 3 = 2, which is
// 9 - 7.
template <typename T>
T NodeStock<T>::combineMax(T left, T right, T leftSum) {
    T shifted = difference(right, leftSum);
    if constexpr (std::is_same_v<T, long long>) {
        // kIntUndefined is the lowest word, so std::max would drop it in favour of the other side;
        // testing first keeps the result undefined.
        if (left == kIntUndefined || shifted == kIntUndefined) return kIntUndefined;
        return std::max(left, shifted);
    } else {
        return doubleMax(left, shifted);
    }
}

template <typename T>
bool NodeStock<T>::same(T a, T b) {
    if constexpr (std::is_same_v<T, long long>) return a == b && a != kIntUndefined;
    else return approxEqual(a, b, kTolerance);
}

// Relies on both children being up to date and on the flows of the left subtree preceding those of
// the right. With 3 flows the leaves sit at 2, 3 and 4, and since 3 and 4 lie under node 1 they
// must hold flows 0 and 1, and leaf 2 must hold flow 2.
template <typename T>
void NodeStock<T>::combine(uint32_t p) {
    const uint32_t l = 2 * p + 1;
    const uint32_t r = 2 * p + 2;
    sumTree_[p] = combineSum(sumTree_[l], sumTree_[r]);
    headroomTree_[p] = combineMin(headroomTree_[l], headroomTree_[r], sumTree_[l]);
    shortfallTree_[p] = combineMax(shortfallTree_[l], shortfallTree_[r], sumTree_[l]);
}

template <typename T>
T NodeStock<T>::lowerBound(uint32_t k) const {
    // The lowest value of T means no lower bound: for integers that word is
    // also the undefined code, which would make the whole shortfall tree
    // undefined and hide every shortfall.
    if constexpr (std::is_same_v<T, long long>) {
        if (structure_->lowerBounds[k] == kIntUndefined) return kIntMinusInfinity;
    }
    return structure_->lowerBounds[k];
}

// A leaf is a run of one flow, so its running sum is x itself. Without walk the ancestors are left
// stale, and the caller has to recombine them, as init does.
template <typename T>
void NodeStock<T>::setLeaf(uint32_t k, T x, bool walk) {
    uint32_t p = structure_->leafPosition(k);
    sumTree_[p] = x;
    headroomTree_[p] = difference(structure_->upperBounds[k], x);
    shortfallTree_[p] = difference(lowerBound(k), x);
    if (!walk) return;
    // Leaves 3 and 4 both lead to node 1 and then to 0. With a single flow the leaf is the root
    // and nothing is recombined.
    while (p != 0) {
        p = (p - 1) / 2;
        combine(p);
    }
}

// The operands need their tentative values before this runs, since the leaves are filled from
// them.
template <typename T>
void NodeStock<T>::init(Dag& dag, uint32_t i) {
    structure_ = stockStructureOf<T>(dag, i);
    const size_t size = static_cast<size_t>(structure_->treeSize);
    sumTree_.assign(size, T{});
    headroomTree_.assign(size, T{});
    shortfallTree_.assign(size, T{});
    const uint32_t n = structure_->operandCount();
    // A move rarely changes more flows than there are; the journal then
    // never grows during the search.
    journal_.clear();
    journal_.reserve(n);
    for (uint32_t k = 0; k < n; ++k) setLeaf(k, flowValue<T>(dag, dag.operand(i, k), true), false);
    // Inner nodes are combined from the last one down to the root, so children are ready before
    // their parent. A tree of 7 nodes starts at (7 - 3) / 2 = 2; a tree of 1 gives -1 and skips
    // the loop, hence the signed index.
    for (int64_t p = (static_cast<int64_t>(size) - 3) / 2; p >= 0; --p) combine(static_cast<uint32_t>(p));
    // The state just built becomes the committed one, the base that addViolationDelta subtracts.
    violated_ = tentativelyViolated();
    violation_ = violationAmount();
}

// update and evaluate have nothing to do, because childChanged brings the trees to the tentative
// state as each flow changes.
template <typename T>
void NodeStock<T>::update(Dag&, uint32_t) {}

template <typename T>
void NodeStock<T>::evaluate(Dag&, uint32_t) {}

// The total node depends on the root, so it is scheduled here unless it already is. A negative
// valueNode means there is no total to refresh. When the total's level lies outside from..to, the
// stock itself is deferred instead.
template <typename T>
void NodeStock<T>::propagateChange(Dag& dag, Propagation& propagation, uint32_t i, uint32_t from, uint32_t to) {
    const int32_t t = structure_->valueNode;
    if (t < 0) return;
    const uint32_t total = static_cast<uint32_t>(t);
    if (propagation.isScheduled(total)) return;
    const uint32_t level = dag.level(total);
    if (level >= from && level <= to) propagation.schedule(total);
    else propagation.defer(i);
}

template <typename T>
void NodeStock<T>::childChanged(Dag& dag, uint32_t, uint32_t position, uint32_t child) {
    // This must run while the child's committed value is still the old one, because that is the
    // value rollback will need.
    journal_.push_back({position, flowValue<T>(dag, child, false)});
    setLeaf(position, flowValue<T>(dag, child, true), true);
}

// The trees already describe the accepted state, so only the journal and the cached violation
// change.
template <typename T>
void NodeStock<T>::commit(Dag&, uint32_t) {
    journal_.clear();
    violated_ = tentativelyViolated();
    violation_ = violationAmount();
}

// A flow that changed twice has two entries, both with its committed value, so the replay order
// does not matter. violated_ and violation_ change only in init and commit and need no restoring.
template <typename T>
void NodeStock<T>::rollback(Dag&, uint32_t) {
    for (const JournalEntry& e : journal_) setLeaf(e.position, e.value, true);
    journal_.clear();
}

// Each leaf is checked against its flow's tentative value and each inner node against its stored
// children, so local agreement everywhere vouches for the whole tree without rebuilding it.
template <typename T>
bool NodeStock<T>::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    const uint32_t n = structure_->operandCount();
    if (n == 0) return true;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t p = structure_->leafPosition(k);
        const T x = flowValue<T>(dag, dag.operand(i, k), true);
        if (!same(sumTree_[p], x)) return false;
        if (!same(headroomTree_[p], difference(structure_->upperBounds[k], x))) return false;
        if (!same(shortfallTree_[p], difference(lowerBound(k), x))) return false;
    }
    for (int64_t p = (static_cast<int64_t>(structure_->treeSize) - 3) / 2; p >= 0; --p) {
        const size_t q = static_cast<size_t>(p);
        const size_t l = 2 * q + 1;
        const size_t r = 2 * q + 2;
        if (!same(sumTree_[q], combineSum(sumTree_[l], sumTree_[r]))) return false;
        if (!same(headroomTree_[q], combineMin(headroomTree_[l], headroomTree_[r], sumTree_[l]))) return false;
        if (!same(shortfallTree_[q], combineMax(shortfallTree_[l], shortfallTree_[r], sumTree_[l]))) return false;
    }
    return true;
}

// An undefined side counts as satisfied. The integer headroom needs the explicit test because
// kIntUndefined is negative; in the double branch NaN fails both comparisons, with the same
// outcome. A double excess within kTolerance of 0 does not count either.
template <typename T>
bool NodeStock<T>::tentativelyViolated() const {
    const T h = headroomTree_[0];
    const T s = shortfallTree_[0];
    if constexpr (std::is_same_v<T, long long>) {
        const bool headroomOk = h == kIntUndefined || h >= 0;
        const bool shortfallOk = s == kIntUndefined || s <= 0;
        return !(headroomOk && shortfallOk);
    } else {
        return (h < 0 && !approxEqual(h, 0.0, kTolerance)) || (s > 0 && !approxEqual(s, 0.0, kTolerance));
    }
}

// The two excesses are not added up: the larger one is taken. Headroom -1 with shortfall -3 gives
// max(0, -3) = 0, then max(0, 1) = 1.
template <typename T>
T NodeStock<T>::violationAmount() const {
    if (!tentativelyViolated()) return T{};
    const T h = headroomTree_[0];
    const T s = shortfallTree_[0];
    // An undefined side (an infinite flow against an infinite bound) has no
    // measurable excess: it is left out, so that the amount added to the
    // violation totals stays a number.
    if constexpr (std::is_same_v<T, long long>) {
        long long amount = 0;
        if (s != kIntUndefined) amount = std::max(amount, s);
        if (h != kIntUndefined) amount = std::max<long long>(amount, wrappingNeg(h));
        return amount;
    } else {
        double amount = 0.0;
        // The self-comparison is false only for NaN, which filters out an undefined side.
        if (s == s) amount = std::max(amount, s);
        if (h == h) amount = std::max(amount, 0.0 - h);
        return amount;
    }
}

template <typename T>
bool NodeStock<T>::isTValueViolated(Dag&, uint32_t) {
    return tentativelyViolated();
}

template <typename T>
bool NodeStock<T>::isValueViolated(Dag&, uint32_t) {
    return violated_;
}

namespace {

template <typename T>
double amountAsDouble(T amount) {
    if constexpr (std::is_same_v<T, long long>) return int64ToDouble(amount);
    else return amount;
}

}  // namespace

// The stock counts once as a constraint and once as an expression, however many of its levels
// break a bound.
template <typename T>
void NodeStock<T>::addViolation(Dag&, uint32_t, ViolationCounter& counter) {
    if (!tentativelyViolated()) return;
    ++counter.nbViolatedConstraints;
    ++counter.nbViolatedExpressions;
    counter.doubleViolation += amountAsDouble(violationAmount());
}

// Moves the counters from the committed state to the tentative one. Going from an amount of 3 to 5
// leaves the counts alone and adds 2; going from 3 to 0 lowers both counts by 1 and adds -3.
template <typename T>
void NodeStock<T>::addViolationDelta(Dag&, uint32_t, ViolationCounter& counter) {
    const int32_t d = (tentativelyViolated() ? 1 : 0) - (violated_ ? 1 : 0);
    counter.nbViolatedConstraints += d;
    counter.nbViolatedExpressions += d;
    counter.doubleViolation += amountAsDouble(violationAmount()) - amountAsDouble(violation_);
}

template <typename T>
void NodeStock<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (std::is_same_v<T, long long>) visitor.visitStockOfInt(*this, i);
    else visitor.visitStockOfDouble(*this, i);
}

// Before init the trees are empty and the level reads as 0, so a stock has to be initialized
// before its total node.
template <typename T>
long long NodeStock<T>::totalIntValue() const {
    if constexpr (std::is_same_v<T, long long>) return sumTree_.empty() ? 0 : sumTree_[0];
    else return 0;
}

template <typename T>
double NodeStock<T>::totalDoubleValue() const {
    return sumTree_.empty() ? 0.0 : static_cast<double>(sumTree_[0]);
}

// The header declares these two as extern templates, so other sources link against the
// instantiations made here.
template class NodeStock<long long>;
template class NodeStock<double>;

// --- Total nodes ---

namespace {

// A stock of either value type is accepted; read through totalIntValue, a double stock yields 0.
NodeGenericStock* stockOperand(Dag& dag, uint32_t i) {
    NodeGenericStock* stock = nullptr;
    if (dag.operandCount(i) == 1) stock = dynamic_cast<NodeGenericStock*>(&dag.node(dag.operand(i, 0)));
    if (stock == nullptr)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i), " must read a stock node.");
    return stock;
}

}  // namespace

void NodeStockInt::init(Dag& dag, uint32_t i) {
    // stock_ has to be set before the base init, which calls computeTValue and so reads through
    // it.
    stock_ = stockOperand(dag, i);
    NodeValue<long long>::init(dag, i);
}

// Reads the tentative root, so the stock must have taken in its flow changes before this node is
// evaluated.
long long NodeStockInt::computeTValue(Dag&, uint32_t) { return stock_->totalIntValue(); }

void NodeStockInt::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitStockInt(*this, i); }

void NodeStockDouble::init(Dag& dag, uint32_t i) {
    stock_ = stockOperand(dag, i);
    NodeValue<double>::init(dag, i);
}

double NodeStockDouble::computeTValue(Dag&, uint32_t) { return stock_->totalDoubleValue(); }

void NodeStockDouble::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitStockDouble(*this, i); }

}  // namespace tarvek
