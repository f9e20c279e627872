#include "moves/PropagationMoveEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "nodes/DoubleCoefficientSelectors.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A compensation search ends at this many valid candidates.
constexpr uint32_t kCandidateLimit = 200;
// It enqueues at most this many operands of a sum.
constexpr uint32_t kSumOperandLimit = 50;
// The repair gives up after this many rounds without progress.
constexpr uint32_t kIdleRounds = 20;
// A comparison this close to its bound (relative to its rate) is repaired.
constexpr double kTight = 2e-6;
// Queues and heaps start with room for this many nodes and keep what they grow to.
constexpr size_t kInitialReach = 4096;

bool nearZero(double x) { return approxEqual(x, 0.0, kTolerance); }

bool isDoubleComparison(uint8_t kind) {
    return kind == kindDoubleEq || kind == kindDoubleGeq || kind == kindDoubleLeq;
}

bool isDoubleSum(uint8_t kind) { return kind == kindDoubleSum || kind == kindDoubleScalarSum; }

// The constant factor of a double product, read as the node reads it.
double productFactor(const Dag& dag, uint32_t p) { return DoubleConstantSelector::constant(dag, p, 1); }

// Whether a rate r moving first - second takes a comparison with
// diff = first - second to (or past) the bound it must keep: upward for the
// "at most" side, downward for the "at least" side, within a margin that
// shrinks with the rate.
bool pushesUp(double r, double diff) {
    return r > 0 && !nearZero(r) && (diff >= -kTight / r || approxEqual(diff, -kTight / r, kTolerance));
}
bool pushesDown(double r, double diff) {
    return r < 0 && !nearZero(r) && (diff <= -kTight / r || approxEqual(diff, -kTight / r, kTolerance));
}

}  // namespace

PropagationMoveEngine::PropagationMoveEngine(BasicMoveStructure* basic) : structure(basic), dag(basic->dag) {
    const uint32_t nodes = dag->nodeCount();
    delta.assign(nodes, 0.0);
    delta2.assign(nodes, 0.0);
    touchedComparisons.init(nodes);
    needRepair.init(nodes);
    moved.init(nodes);
    moved2.init(nodes);
    fixedComparisons.init(nodes);
    pendingRate.assign(nodes, 0.0);
    isPending.assign(nodes, 0);
    queued.assign(nodes, 0);
    pendingHeap.reserve(std::min<size_t>(nodes, kInitialReach));
    queue.reserve(std::min<size_t>(nodes, kInitialReach));
}

uint32_t& PropagationMoveEngine::seed() const { return *structure->seed; }

// --- Rates ---

void PropagationMoveEngine::addRate(std::vector<double>& rates, IndexedSet& set, uint32_t node, double x) {
    if (nearZero(x)) return;
    if (dag->isConstraint(node)) touchedComparisons.insert(node);
    const double r = rates[node] + x;
    if (nearZero(r)) {
        // Nothing of a cancelled rate is left for the next move.
        rates[node] = 0.0;
        set.remove(node);
    } else {
        rates[node] = r;
        set.insert(node);
    }
}

void PropagationMoveEngine::accumulate(uint32_t node, double x) {
    if (!isPending[node]) {
        isPending[node] = 1;
        pendingRate[node] = x;
        pendingHeap.push_back(node);
        std::push_heap(pendingHeap.begin(), pendingHeap.end(), std::greater<uint32_t>());
    } else {
        pendingRate[node] += x;
    }
}

uint32_t PropagationMoveEngine::popPending(double& x) {
    std::pop_heap(pendingHeap.begin(), pendingHeap.end(), std::greater<uint32_t>());
    const uint32_t n = pendingHeap.back();
    pendingHeap.pop_back();
    isPending[n] = 0;
    x = pendingRate[n];
    pendingRate[n] = 0.0;
    return n;
}

void PropagationMoveEngine::propagateUp(std::vector<double>& rates, IndexedSet& set) {
    const DagFixedFields& g = dag->graph();
    while (!pendingHeap.empty()) {
        double x = 0.0;
        const uint32_t n = popPending(x);
        const auto parents = g.successorsOf(n);
        const auto positions = g.successorPositionsOf(n);
        for (size_t q = 0; q < parents.size(); ++q) {
            const uint32_t p = parents[q];
            const uint32_t j = positions[q];
            const uint8_t kind = g.kind[p];
            if (isDoubleComparison(kind)) {
                // The comparison's rate is that of first minus second operand.
                addRate(rates, set, p, j == 0 ? x : -x);
            } else if (kind == kindDoubleProduct && g.operandCount(p) == 1) {
                const double y = productFactor(*dag, p) * x;
                addRate(rates, set, p, y);
                accumulate(p, y);
            } else if (isDoubleSum(kind)) {
                const double c = dag->operandCoefficient(p, j);
                if (nearZero(c)) continue;
                addRate(rates, set, p, c * x);
                accumulate(p, c * x);
            }
        }
    }
}

void PropagationMoveEngine::start(uint32_t decision, double x) {
    addRate(delta, moved, decision, x);
    accumulate(decision, x);
    propagateUp(delta, moved);
}

void PropagationMoveEngine::refreshRepair(bool strict) {
    const DagFixedFields& g = dag->graph();
    for (uint32_t c : touchedComparisons) {
        const uint8_t kind = g.kind[c];
        if (!isDoubleComparison(kind)) continue;
        const double r = delta[c];
        const double diff = dag->doubleValue(dag->operand(c, 0)) - dag->doubleValue(dag->operand(c, 1));
        bool violates = strict && !nearZero(r) && !fixedComparisons.contains(c);
        if (kind != kindDoubleGeq) violates = violates || pushesUp(r, diff);
        if (kind != kindDoubleLeq) violates = violates || pushesDown(r, diff);
        if (violates) needRepair.insert(c);
        else needRepair.remove(c);
    }
    touchedComparisons.clear();
}

// --- Compensation ---

void PropagationMoveEngine::enqueue(uint32_t node, double value, uint32_t depth) {
    if (queued[node]) return;
    queued[node] = 1;
    queue.push_back({node, depth, value});
}

bool PropagationMoveEngine::findCompensation(uint32_t c, double x, bool strict, double& value,
                                             uint32_t& decision) {
    const DagFixedFields& g = dag->graph();
    bestNode = kNone;
    bestValue = kInf;
    bestDepth = 0;
    candidateCount = 0;
    enqueue(c, x, 0);
    for (size_t head = 0; head < queue.size() && candidateCount < kCandidateLimit; ++head) {
        const QueueEntry e = queue[head];
        const uint32_t n = e.node;
        const double r = e.value;
        const uint8_t kind = g.kind[n];
        if (kind == kindFloat) {
            if (nearZero(r) || moved.contains(n) || moved2.contains(n)) continue;
            // Not at (or past) the bound the rate heads for; a float's value
            // and bounds are double words, read without the type lookups.
            const double v = wordToDouble(dag->value(n));
            const double bound = wordToDouble(r > 0 ? g.upperBound[n] : g.lowerBound[n]);
            if ((r > 0 ? v >= bound : v <= bound) || approxEqual(v, bound, kTolerance)) continue;
            if (std::fabs(bestValue) > std::fabs(r) || (strict && bestDepth < e.depth)) {
                bestValue = r;
                bestNode = n;
                bestDepth = e.depth;
            }
            ++candidateCount;
        } else if (isDoubleComparison(kind)) {
            enqueue(dag->operand(n, 0), r, e.depth + 1);
            enqueue(dag->operand(n, 1), -r, e.depth + 1);
        } else if (kind == kindDoubleProduct && g.operandCount(n) == 1) {
            const double factor = productFactor(*dag, n);
            if (!nearZero(factor)) enqueue(dag->operand(n, 0), r / factor, e.depth + 1);
        } else if (isDoubleSum(kind)) {
            const uint32_t count = g.operandCount(n);
            const uint32_t first = randomChoice(seed(), count);
            const uint32_t taken = std::min(count, kSumOperandLimit);
            for (uint32_t t = 0; t < taken; ++t) {
                const uint32_t j = (first + t) % count;
                const double coefficient = dag->operandCoefficient(n, j);
                // An operand without weight in the sum cannot compensate it.
                if (!nearZero(coefficient)) enqueue(dag->operand(n, j), r / coefficient, e.depth + 1);
            }
        }
    }
    for (const QueueEntry& e : queue) queued[e.node] = 0;
    queue.clear();
    if (bestNode == kNone) return false;
    value = bestValue;
    decision = bestNode;
    return true;
}

bool PropagationMoveEngine::merge(uint32_t e, bool strict) {
    const double b = delta2[e];
    const double a = delta[e];
    const bool merged = !nearZero(a) && !nearZero(b);
    if (merged) {
        const double f = -a / b;
        for (uint32_t i : moved2) {
            const double r = delta[i] + f * delta2[i];
            if (nearZero(r)) {
                delta[i] = 0.0;
                moved.remove(i);
            } else {
                delta[i] = r;
                moved.insert(i);
            }
            if (dag->isConstraint(i)) touchedComparisons.insert(i);
        }
    }
    for (uint32_t i : moved2) delta2[i] = 0.0;
    moved2.clear();
    if (merged) refreshRepair(strict);
    return merged;
}

bool PropagationMoveEngine::repair(bool strict) {
    refreshRepair(strict);
    const DagFixedFields& g = dag->graph();
    uint32_t idle = 0;
    while (!needRepair.empty() && idle < kIdleRounds) {
        // The comparison of the smallest rank among the members, scanned
        // from a random one.
        const uint32_t m = needRepair.count();
        const uint32_t first = randomChoice(seed(), m);
        uint32_t e = needRepair.member(first);
        for (uint32_t t = 1; t < m; ++t) {
            const uint32_t c = needRepair.member((first + t) % m);
            if (g.rank[c] < g.rank[e]) e = c;
        }
        double y = 0.0;
        uint32_t d = kNone;
        if (!findCompensation(e, -delta[e], strict, y, d)) break;
        addRate(delta2, moved2, d, y);
        accumulate(d, y);
        propagateUp(delta2, moved2);
        // The compensation's comparisons are examined once it is merged.
        touchedComparisons.clear();
        if (!merge(e, strict)) break;
        if (needRepair.count() >= m) ++idle;
    }
    return needRepair.empty();
}

// --- Step ---

double PropagationMoveEngine::maxStep() const {
    const DagFixedFields& g = dag->graph();
    double t = kInf;
    for (uint32_t n : moved) {
        if (!structure->isRelevant(n)) return 0.0;
        const double r = delta[n];
        const uint8_t kind = g.kind[n];
        double ratio = kInf;
        if (kind == kindFloat) {
            const double bound = r > 0 ? dag->upperBoundAsDouble(n) : dag->lowerBoundAsDouble(n);
            ratio = (bound - dag->doubleValue(n)) / r;
        } else if (isDoubleComparison(kind) && dag->isConstraint(n)) {
            // An inequality moving away from its bound sets no limit.
            if ((kind == kindDoubleLeq && r < 0) || (kind == kindDoubleGeq && r > 0)) continue;
            ratio = (dag->doubleValue(dag->operand(n, 1)) - dag->doubleValue(dag->operand(n, 0))) / r;
        } else {
            continue;
        }
        // A negative limit: a decision or an equality off by its tolerance,
        // or a comparison already violated and pushed further: no step.
        if (ratio < 0) return 0.0;
        t = doubleMin(t, ratio);
    }
    return t;
}

bool PropagationMoveEngine::apply(Move& move) {
    const double t = maxStep();
    if (!(t > 0) || std::isinf(t)) return false;
    // A step that would carry a decision past the finite values is none.
    for (uint32_t n : moved) {
        if (dag->graph().kind[n] == kindFloat && !std::isfinite(dag->doubleValue(n) + t * delta[n])) return false;
    }
    for (uint32_t n : moved) {
        if (dag->graph().kind[n] == kindFloat) move.setValue(n, doubleToWord(dag->doubleValue(n) + t * delta[n]));
    }
    return !dag->propagation().changedDecisions().empty();
}

void PropagationMoveEngine::reset() {
    fixedComparisons.clear();
    for (uint32_t n : moved) delta[n] = 0.0;
    for (uint32_t n : moved2) delta2[n] = 0.0;
    moved.clear();
    moved2.clear();
    needRepair.clear();
    touchedComparisons.clear();
}

bool PropagationMoveEngine::empty() const {
    if (!moved.empty() || !moved2.empty() || !needRepair.empty() || !touchedComparisons.empty() ||
        !fixedComparisons.empty() || !pendingHeap.empty() || !queue.empty()) {
        return false;
    }
    for (uint32_t n = 0; n < delta.size(); ++n) {
        if (delta[n] != 0.0 || delta2[n] != 0.0 || pendingRate[n] != 0.0 || isPending[n] || queued[n]) return false;
    }
    return true;
}

}  // namespace tarvek
