// Rules of the interval walk for the boolean operators, the comparisons, the
// conditionals, the array lookups and the list and set operators. Boolean
// nodes are integer nodes: [1, 1] asks for true, [0, 0] for false. The list
// and set rules do not descend into a number: they name a list decision and,
// in dlo, a position in it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "moves/FindBetweenVisitor.h"
#include "moves/TargetArithmetic.h"
#include "nodes/ConstArrayShapes.h"
#include "nodes/Dag.h"
#include "nodes/NodeFamily.h"
#include "nodes/NodeListVar.h"

namespace tarvek {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool isConstantNode(const Dag& dag, uint32_t n) {
    const uint8_t kind = dag.graph().kind[n];
    return kind == kindConstant || kind == kindDoubleConstant;
}

bool isConstArray(const Dag& dag, uint32_t n) {
    const uint8_t kind = dag.graph().kind[n];
    return kind >= kindBooleanConstArray && kind <= kindDoubleConstArray;
}

}  // namespace

// --- Boolean operators ---

void FindBetweenVisitor::visitNot(Node&, uint32_t i) {
    const int64_t c = dag->value(i);
    if ((lo <= c && c <= hi) || hi < 0 || lo > 1) {
        fail();
        return;
    }
    if (lo <= 0) setTargetInt(dag->operand(i, 0), 1, 1);
    else setTargetInt(dag->operand(i, 0), 0, 0);
}

void FindBetweenVisitor::visitXorTemplate(Node&, uint32_t i) {
    const uint32_t n = dag->operandCount(i);
    if (n == 0) fail();
    else targetChange(dag->operand(i, uniformIndex(n)));
}

void FindBetweenVisitor::visitAggregateLogic(Node& node, uint32_t i) {
    const int64_t c = dag->value(i);
    if ((lo <= c && c <= hi) || hi < 0 || lo > 1) {
        fail();
        return;
    }
    bool up = false;
    uint32_t k = 0;
    if (!pickCandidate(node, i, c < hi, lo < c, up, k)) return;
    if (up) targetAbove(dag->operand(i, k));
    else targetBelow(dag->operand(i, k));
}

void FindBetweenVisitor::visitOrTemplate(Node& node, uint32_t i) { visitAggregateLogic(node, i); }

void FindBetweenVisitor::visitAndTemplate(Node& node, uint32_t i) { visitAggregateLogic(node, i); }

// --- Comparisons ---
//
// Each rule needs the node's value outside a target within [0, 1]. To make
// x >= y (x above y) it moves y when x cannot rise, or by a coin when y can
// fall, and x otherwise; to make x <= y, the mirror. The other operand's
// value is the tentative one (the committed one for <), d is the strict
// margin: 1 for integers, 1e-6 for doubles.

void FindBetweenVisitor::visitComparison(uint32_t i, Comparison kind, bool isDouble) {
    const int64_t c = dag->value(i);
    if ((lo <= c && c <= hi) || hi < 0 || lo > 1) {
        fail();
        return;
    }
    const uint32_t x = dag->operand(i, 0);
    const uint32_t y = dag->operand(i, 1);
    const bool makeTrue = lo > 0;
    const bool makeFalse = hi <= 0;
    const bool committed = kind == Comparison::Lt;
    auto word = [&](uint32_t o) { return committed ? dag->value(o) : dag->tValue(o); };
    auto real = [&](uint32_t o) { return committed ? dag->doubleValue(o) : dag->doubleTValue(o); };
    // o's target: [t(of) + from, +inf] (up) or [-inf, t(of) - from] (down),
    // shifted by the margin when gap is set.
    auto towards = [&](uint32_t o, uint32_t of, bool up, bool gap) {
        if (isDouble) {
            const double t = real(of);
            const double d = gap ? kTolerance : 0.0;
            if (up) setTargetDouble(o, t + d, kInf);
            else setTargetDouble(o, -kInf, t - d);
        } else {
            const int64_t t = word(of);
            if (up) setTargetInt(o, gap ? target::next(t) : t, kIntPlusInfinity);
            else setTargetInt(o, kIntMinusInfinity, gap ? target::previous(t) : t);
        }
    };
    auto onto = [&](uint32_t o, uint32_t of) {
        if (isDouble) setTargetDouble(o, real(of), real(of));
        else setTargetInt(o, word(of), word(of));
    };
    auto stuckHigh = [&](uint32_t o) { return isDouble ? dag->isAtUpperBound(o) : dag->value(o) >= dag->upperBound(o); };
    auto stuckLow = [&](uint32_t o) { return isDouble ? dag->isAtLowerBound(o) : dag->value(o) <= dag->lowerBound(o); };
    // x above y by at least the gap, or below it.
    auto order = [&](bool above, bool gap) {
        const bool moveY = above ? stuckHigh(x) || (!stuckLow(y) && coin()) : stuckLow(x) || (!stuckHigh(y) && coin());
        if (moveY) towards(y, x, !above, gap);
        else towards(x, y, above, gap);
    };
    auto picked = [&] {
        uint32_t o = coin() ? y : x;
        if (isConstantNode(*dag, o)) o = o == x ? y : x;
        return o;
    };
    switch (kind) {
        case Comparison::Geq:
            if (makeTrue) order(true, false);
            else if (makeFalse) order(false, true);
            else targetChange(picked());
            break;
        case Comparison::Gt:
            if (makeTrue) order(true, true);
            else if (makeFalse) order(false, false);
            else targetChange(picked());
            break;
        case Comparison::Leq:
            if (makeTrue) order(false, false);
            else if (makeFalse) order(true, true);
            else targetChange(picked());
            break;
        case Comparison::Lt:
            if (makeTrue) order(false, true);
            else if (makeFalse) order(true, false);
            else if (isDouble) setTargetDouble(picked(), -kInf, kInf);
            else setTargetInt(picked(), kIntMinusInfinity, kIntPlusInfinity);
            break;
        case Comparison::Eq:
            if (makeTrue) {
                // Move one side onto the other, preferring the side that can go
                // the needed way.
                const bool below = isDouble ? dag->doubleTValue(x) < dag->doubleTValue(y) : dag->tValue(x) < dag->tValue(y);
                if (below ? stuckHigh(x) : stuckLow(x)) onto(y, x);
                else if (below ? stuckLow(y) : stuckHigh(y)) onto(x, y);
                else if (coin()) onto(y, x);
                else onto(x, y);
            } else {
                targetChange(picked());
            }
            break;
        case Comparison::Neq:
            if (makeTrue) {
                targetChange(picked());
            } else {
                const uint32_t o = picked();
                onto(o, o == x ? y : x);
            }
            break;
    }
}

void FindBetweenVisitor::visitGeqInt(Node&, uint32_t i) { visitComparison(i, Comparison::Geq, false); }
void FindBetweenVisitor::visitGtInt(Node&, uint32_t i) { visitComparison(i, Comparison::Gt, false); }
void FindBetweenVisitor::visitLeqInt(Node&, uint32_t i) { visitComparison(i, Comparison::Leq, false); }
void FindBetweenVisitor::visitLtInt(Node&, uint32_t i) { visitComparison(i, Comparison::Lt, false); }
void FindBetweenVisitor::visitEqInt(Node&, uint32_t i) { visitComparison(i, Comparison::Eq, false); }
void FindBetweenVisitor::visitNeqInt(Node&, uint32_t i) { visitComparison(i, Comparison::Neq, false); }
void FindBetweenVisitor::visitGeqDouble(Node&, uint32_t i) { visitComparison(i, Comparison::Geq, true); }
void FindBetweenVisitor::visitGtDouble(Node&, uint32_t i) { visitComparison(i, Comparison::Gt, true); }
void FindBetweenVisitor::visitLeqDouble(Node&, uint32_t i) { visitComparison(i, Comparison::Leq, true); }
void FindBetweenVisitor::visitLtDouble(Node&, uint32_t i) { visitComparison(i, Comparison::Lt, true); }
void FindBetweenVisitor::visitEqDouble(Node&, uint32_t i) { visitComparison(i, Comparison::Eq, true); }
void FindBetweenVisitor::visitNeqDouble(Node&, uint32_t i) { visitComparison(i, Comparison::Neq, true); }

// --- Conditionals: the active branch takes the target, or the condition
// flips when the inactive branch already holds a value in it. ---

void FindBetweenVisitor::visitIf(uint32_t i, bool isDouble) {
    const uint32_t condition = dag->operand(i, 0);
    const bool first = dag->value(condition) == 1;
    const uint32_t active = dag->operand(i, first ? 1 : 2);
    const uint32_t inactive = dag->operand(i, first ? 2 : 1);
    bool flipHelps = !dag->isFixed(condition);
    bool activeFits = !dag->isFixed(active);
    if (isDouble) {
        flipHelps = flipHelps && holdsValue(inactive, loDouble(), hiDouble());
        activeFits = activeFits && fitsInside(active, loDouble(), hiDouble());
    } else {
        const int64_t v = dag->value(inactive);
        flipHelps = flipHelps && lo <= v && v <= hi;
        activeFits = activeFits && dag->type(active) <= valueInteger && lo <= hi && lo >= dag->lowerBound(active) &&
                     hi <= dag->upperBound(active);
    }
    if (activeFits) {
        if (coin()) targetChange(condition);
        else passTarget(active);
    } else if (flipHelps) {
        targetChange(condition);
    } else {
        fail();
    }
}

void FindBetweenVisitor::visitIfInt(Node&, uint32_t i) { visitIf(i, false); }

void FindBetweenVisitor::visitIfDouble(Node&, uint32_t i) { visitIf(i, true); }

// --- Array lookups: the element the index designates takes the target, or
// the index moves. ---

void FindBetweenVisitor::visitAt(uint32_t i, bool isDouble) {
    const uint32_t a = isDouble ? dag->resolveArray(i) : dag->resolveIntArray(i);
    const int64_t v = dag->value(dag->operand(i, dag->operandCount(i) - 1));
    if (a != Dag::kNoArray && !isConstArray(*dag, a) && dag->graph().isValidIndex(a, v) && coin()) {
        const uint32_t element = dag->operand(a, static_cast<uint32_t>(v));
        if (!isConstantNode(*dag, element)) {
            passTarget(element);
            return;
        }
    }
    targetIndex(i, isDouble);
}

void FindBetweenVisitor::visitAtInt(Node&, uint32_t i) { visitAt(i, false); }

void FindBetweenVisitor::visitAtDouble(Node&, uint32_t i) { visitAt(i, true); }

void FindBetweenVisitor::targetIndex(uint32_t i, bool isDouble) {
    const uint32_t n = dag->operandCount(i);
    if (n == 2 && searchMonotone(i, dag->operand(i, 0), isDouble)) return;
    // Anywhere in the domain of one index.
    const uint32_t index = dag->operand(i, 1 + uniformIndex(n - 1));
    setTargetInt(index, dag->lowerBound(index), dag->upperBound(index));
}

// The positions of a monotone constant array nearest to each end of the
// target, by bisection started at the index's current value. The search
// reads only positions of the array that the index's domain reaches; an
// empty array or a domain outside it answers false.
bool FindBetweenVisitor::searchMonotone(uint32_t i, uint32_t array, bool isDouble) {
    const ConstArrayShapes* s = shapes();
    if (s == nullptr) return false;
    const uint8_t kind = dag->graph().kind[array];
    const bool matches = isDouble ? kind == kindDoubleConstArray
                                  : kind == kindIntConstArray || kind == kindBooleanConstArray;
    const bool increasing = s->isIncreasingArray(array);
    if (!matches || (!increasing && !s->isDecreasingArray(array))) return false;
    const uint32_t index = dag->operand(i, 1);
    const int64_t n = dag->graph().coefficientCount(array);
    int64_t first = dag->lowerBound(index);
    int64_t last = dag->upperBound(index);
    if (n == 0 || first == kIntUndefined || last == kIntUndefined) return false;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, n - 1);
    if (first > last) return false;
    const int64_t guess = std::min(last, std::max(dag->value(index), first));
    const auto words = dag->graph().coefficientsOf(array);
    // The sign of r[k] - t: the target lies after position k when the array
    // rises through it (r[k] < t, increasing) or falls through it.
    auto search = [&](int64_t t) {
        auto compare = [&](int64_t k) {
            int sign;
            if (isDouble) {
                const double r = wordToDouble(words[static_cast<size_t>(k)]);
                const double x = wordToDouble(t);
                sign = r < x ? -1 : r > x ? 1 : 0;
            } else {
                const int64_t r = words[static_cast<size_t>(k)];
                sign = r < t ? -1 : r > t ? 1 : 0;
            }
            return increasing ? -sign : sign;
        };
        // compare(k) > 0: the target lies after k; < 0: before it.
        int64_t l = first;
        int64_t h = last;
        if (compare(l) < 0) return l;
        if (compare(h) > 0) return h;
        if (compare(guess) > 0) l = guess;
        else if (compare(guess) < 0) h = guess;
        while (h - l >= 2) {
            const int64_t m = l + (h - l) / 2;
            const int c = compare(m);
            if (c == 0) return m;
            if (c > 0) l = m;
            else h = m;
        }
        return coin() ? l : h;
    };
    const int64_t k1 = search(lo);
    const int64_t k2 = search(hi);
    setTargetInt(index, std::min(k1, k2), std::max(k1, k2));
    return true;
}

// --- Lists and sets ---

void FindBetweenVisitor::visitListAt(uint32_t i) {
    found = true;
    decision = dag->operand(i, 0);
    dlo = static_cast<uint32_t>(dag->value(dag->operand(i, 1)));
    cursor = kEnd;
}

void FindBetweenVisitor::visitListAtInt(Node&, uint32_t i) { visitListAt(i); }

void FindBetweenVisitor::visitListAtDouble(Node&, uint32_t i) { visitListAt(i); }

void FindBetweenVisitor::visitListIndexOf(Node&, uint32_t i) {
    const uint32_t list = dag->operand(i, 0);
    if (dag->graph().kind[list] != kindList) {
        fail();
        return;
    }
    const int64_t p = static_cast<NodeListVar&>(dag->node(list)).committedPosition(dag->value(dag->operand(i, 1)));
    if (p < 0) {
        fail();
        return;
    }
    found = true;
    decision = list;
    dlo = p;
    cursor = kEnd;
}

void FindBetweenVisitor::visitListCount(Node&, uint32_t i) {
    const uint32_t list = dag->operand(i, 0);
    if (dag->graph().kind[list] != kindList) {
        fail();
        return;
    }
    const auto& node = static_cast<NodeListVar&>(dag->node(list));
    const int64_t a = node.tentativeSize();
    const bool canGrow = a < hi && a < static_cast<int64_t>(node.domainSize());
    const bool canShrink = a > lo && a > 0;
    if (!canGrow && !canShrink) {
        fail();
        return;
    }
    // dlo: the position where an element enters (a) or leaves (a - 1).
    const bool grow = canGrow && canShrink ? coin() : canGrow;
    found = true;
    decision = list;
    dlo = grow ? a : a - 1;
    cursor = kEnd;
}

void FindBetweenVisitor::visitFamilyWhere(Node&, uint32_t i) {
    const uint32_t family = dag->operand(i, 0);
    const uint8_t kind = dag->graph().kind[family];
    const int64_t e = dag->value(dag->operand(i, 1));
    if (kind != kindDisjoint && kind != kindPartition) {
        fail();
        return;
    }
    const auto& f = static_cast<NodeFamily&>(dag->node(family));
    const int32_t position = e >= 0 && e < static_cast<int64_t>(f.elementCount()) ? f.where(static_cast<uint32_t>(e)) : -1;
    const uint32_t list = position < 0 ? 0 : dag->operand(family, static_cast<uint32_t>(position));
    if (position < 0 || dag->graph().kind[list] != kindList) {
        fail();
        return;
    }
    found = true;
    decision = list;
    dlo = static_cast<NodeListVar&>(dag->node(list)).committedPosition(e);
    cursor = kEnd;
}

void FindBetweenVisitor::visitSetFamily(uint32_t i) {
    const uint32_t n = dag->operandCount(i);
    if (n == 0) {
        fail();
        return;
    }
    // One of the lists, with no position; its own rule accepts it or fails.
    found = true;
    dlo = UINT32_MAX;
    cursor = static_cast<int32_t>(dag->operand(i, uniformIndex(n)));
}

void FindBetweenVisitor::visitDisjoint(Node&, uint32_t i) { visitSetFamily(i); }

void FindBetweenVisitor::visitPartition(Node&, uint32_t i) { visitSetFamily(i); }

}  // namespace tarvek
