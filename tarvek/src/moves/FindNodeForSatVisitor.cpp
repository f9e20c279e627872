#include "moves/FindNodeForSatVisitor.h"

#include <cmath>
#include <type_traits>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/TargetArithmetic.h"
#include "moves/TargetingContext.h"
#include "nodes/Dag.h"
#include "nodes/NodeKnapsack.h"
#include "nodes/NodeStock.h"
#include "search/Random.h"

namespace tarvek {

void FindNodeForSatVisitor::start(uint32_t n) {
    cursor = static_cast<int32_t>(n);
    decision = UINT32_MAX;
    found = false;
}

void FindNodeForSatVisitor::step() {
    const int32_t at = cursor;
    const uint32_t n = static_cast<uint32_t>(at);
    dag->node(n).accept(*dag, *this, n);
    if (cursor == at) {
        found = false;
        cursor = kEnd;
    }
}

void FindNodeForSatVisitor::targetInt(uint32_t n, int64_t x) {
    cursor = kEnd;
    found = context->findIntTarget(n, x, decision, value);
}

void FindNodeForSatVisitor::targetDouble(uint32_t n, double x) {
    cursor = kEnd;
    found = context->findDoubleTarget(n, x, decision, value);
}

// All values below are tentative: the search may run in the middle of a move.

void FindNodeForSatVisitor::visit(Node&, uint32_t i) {
    const uint8_t type = dag->type(i);
    if (type <= valueInteger) {
        targetInt(i, dag->tValue(i) < dag->lowerBound(i) ? dag->lowerBound(i) : dag->upperBound(i));
    } else if (type == valueDouble) {
        const double lb = dag->lowerBoundAsDouble(i);
        targetDouble(i, dag->doubleTValue(i) < lb ? lb : dag->upperBoundAsDouble(i));
    } else {
        found = false;
        cursor = kEnd;
    }
}

// From a drawn flow k on, short is the most that a running level lacks below
// its lower bound and over the most that one exceeds its upper bound; flow k
// moves by one of them.
template <typename T>
void FindNodeForSatVisitor::satisfyStock(Node& node, uint32_t i) {
    constexpr bool kInt = std::is_same_v<T, long long>;
    const auto& structure = static_cast<NodeStock<T>&>(node).structure();
    const uint32_t n = dag->operandCount(i);
    found = false;
    cursor = kEnd;
    if (n == 0) return;
    const uint32_t k = randomChoice(*seed, n);
    T run{};
    T lacking{};
    T excess{};
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t f = dag->operand(i, j);
        if constexpr (kInt) {
            run = target::add(run, dag->tValue(f));
            if (j < k) continue;
            // An undefined term never wins the maximum.
            const int64_t a = target::sub(structure.lowerBounds[j], run);
            const int64_t b = target::sub(run, structure.upperBounds[j]);
            if (a != kIntUndefined && a > lacking) lacking = a;
            if (b != kIntUndefined && b > excess) excess = b;
        } else {
            run += dag->doubleTValue(f);
            if (j < k) continue;
            lacking = doubleMax(lacking, structure.lowerBounds[j] - run);
            excess = doubleMax(excess, run - structure.upperBounds[j]);
        }
    }
    if (lacking == T{} && excess == T{}) return;
    const uint32_t flow = dag->operand(i, k);
    const bool raise = excess == T{} || (lacking != T{} && randomCoin(*seed));
    if constexpr (kInt) {
        const double v = int64ToDouble(dag->tValue(flow));
        targetInt(flow, target::fromDouble(raise ? v + int64ToDouble(lacking) : v - int64ToDouble(excess)));
    } else {
        const double v = dag->doubleTValue(flow);
        targetDouble(flow, raise ? v + lacking : v - excess);
    }
}

void FindNodeForSatVisitor::visitStockOfDouble(Node& node, uint32_t i) { satisfyStock<double>(node, i); }

void FindNodeForSatVisitor::visitStockOfInt(Node& node, uint32_t i) { satisfyStock<long long>(node, i); }

// The knapsack's operands are its slack part (the fixed node, weighted by
// the fixed coefficient) and the switches of the items it shares with other
// expressions; one of them is drawn. The slack moves by what the load lacks
// or exceeds over its weight; a switch flips. The items whose value the
// knapsack owns have no decision to target: the knapsack moves flip those.
template <typename T>
void FindNodeForSatVisitor::satisfyKnapsack(Node& node, uint32_t i) {
    const auto& knapsack = static_cast<NodeKnapsack<T>&>(node);
    const auto& structure = knapsack.structure();
    const T a = knapsack.tSum();
    const T m = structure.lower;
    const T M = structure.upper;
    found = false;
    cursor = kEnd;
    bool violated;
    if constexpr (std::is_same_v<T, long long>) {
        violated = a == kIntUndefined || m == kIntUndefined || M == kIntUndefined || a > M || a < m;
    } else {
        violated = (a > M && !approxEqual(a, M, kTolerance)) || (a < m && !approxEqual(a, m, kTolerance));
    }
    const uint32_t c = dag->operandCount(i);
    if (!violated || c == 0) return;
    const uint32_t j = randomChoice(*seed, c);
    const uint32_t o = dag->operand(i, j);
    if (structure.fixedNode >= 0 && o == static_cast<uint32_t>(structure.fixedNode)) {
        const T w = structure.fixedCoefficient;
        // A slack of weight 0 cannot move the load.
        if (w == T{}) return;
        const T bound = M < a ? M : m;
        if constexpr (std::is_same_v<T, long long>) {
            const int64_t need = target::sub(bound, a);
            if (need == kIntUndefined) return;
            // The quotient rounds toward zero; the sum is taken as doubles.
            const int64_t q = target::isFinite(need) ? need / w : (w > 0 ? need : target::negate(need));
            targetDouble(o, int64ToDouble(q) + dag->doubleTValue(o));
        } else {
            targetDouble(o, (bound - a) / w + dag->doubleTValue(o));
        }
        return;
    }
    if (j >= structure.operandItems.size() || structure.operandItems[j] < 0) return;
    targetInt(o, 1 - dag->tValue(o));
}

void FindNodeForSatVisitor::visitKnapsackOfDouble(Node& node, uint32_t i) { satisfyKnapsack<double>(node, i); }

void FindNodeForSatVisitor::visitKnapsackOfInt(Node& node, uint32_t i) { satisfyKnapsack<long long>(node, i); }

}  // namespace tarvek
