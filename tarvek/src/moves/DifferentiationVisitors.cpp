/*
 * Applies the differentiation rules of the double operators, in reverse and in forward mode, over
 * one DerivativeSweep. In reverse mode a visited node reads its own finished adjoint and sends
 * shares down through pass, which also schedules the receivers. In forward mode a node pulls its
 * operands' derivatives and writes its own through set, except for sums, which accumulate fills as
 * their operands are reached. Many rules reuse the node's stored value, so the values must be
 * current before a sweep starts. The caller has to visit the ranks in order and clear the store
 * afterwards.
 */
#include "moves/DifferentiationVisitors.h"

#include <cmath>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"

namespace tarvek {

namespace {

double coefficientOf(const Dag& dag, uint32_t i, uint32_t k) { return wordToDouble(dag.coefficientWord(i, k)); }

bool isWeightedExtremum(uint8_t kind) { return kind == kindDoubleScalarMin || kind == kindDoubleScalarMax; }

bool isUnitExtremum(uint8_t kind) { return kind == kindDoubleMin || kind == kindDoubleMax; }

// Whether operand k's term attains the extremum's value v. The node stores
// its value through the noise filter of the doubles, so the term is compared
// the same way.
bool attains(double term, double v) { return truncate(term) == v; }

// The branch a conditional selects by its condition's word (0: operand 2,
// any other defined value: operand 1), 0 for an undefined condition.
uint32_t selectedBranch(int64_t condition) {
    if (condition == kIntUndefined) return 0;
    return condition != 0 ? 1 : 2;
}

}  // namespace

// rank_ points into the graph's own array, so the graph must outlive the sweep and its rank array
// must not be reallocated.
DerivativeSweep::DerivativeSweep(const DagFixedFields& graph) : rank_(graph.rank.data()) {
    const uint32_t n = graph.nodeCount;
    visited.assign(n, false);
    first.assign(n, 0.0);
    second.assign(n, 0.0);
    queues.resize(graph.rankCount());
    // A node is queued at most once per sweep: its rank's size bounds the queue.
    for (uint32_t r = 0; r < queues.size(); ++r) queues[r].reserve(graph.nodesOfRank(r).size());
    touched.reserve(n);
}

void DerivativeSweep::clear() {
    for (uint32_t node : touched) {
        visited.reset(node);
        first[node] = 0.0;
        second[node] = 0.0;
        // Touched nodes of one rank clear the same queue repeatedly, which is harmless.
        // vector::clear keeps the capacity reserved in the constructor.
        queues[rank_[node]].clear();
    }
    touched.clear();
}

// --- Reverse mode ---

template <bool Tentative>
double ReverseDerivativeVisitor<Tentative>::value(uint32_t i) const {
    return Tentative ? dag_->doubleTValue(i) : dag_->doubleValue(i);
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleScalarSumTemplate(Node&, uint32_t i) {
    const uint8_t kind = dag_->graph().kind[i];
    if (kind != kindDoubleScalarSum && kind != kindDoubleSum) return;
    const double a = sweep_->first[i];
    const uint32_t n = dag_->operandCount(i);
    for (uint32_t k = 0; k < n; ++k) {
        pass(dag_->operand(i, k), kind == kindDoubleScalarSum ? coefficientOf(*dag_, i, k) * a : a);
    }
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::extremum(uint32_t i) {
    const uint8_t kind = dag_->graph().kind[i];
    const bool weighted = isWeightedExtremum(kind);
    if (!weighted && !isUnitExtremum(kind)) return;
    const double a = sweep_->first[i];
    const double v = value(i);
    const uint32_t n = dag_->operandCount(i);
    // Every operand that attains the value gets the whole adjoint.
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t op = dag_->operand(i, k);
        const double c = weighted ? coefficientOf(*dag_, i, k) : 1.0;
        // A tie does not split the share: min(x, y) with both at 3 gives x and y the full adjoint
        // each. If no term matches, the derivative stops here.
        if (attains(weighted ? c * value(op) : value(op), v)) pass(op, c * a);
    }
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleProductTemplate(Node&, uint32_t i) {
    if (dag_->graph().kind[i] != kindDoubleProduct) return;
    const double a = sweep_->first[i];
    const double v = value(i);
    const uint32_t n = dag_->operandCount(i);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t op = dag_->operand(i, k);
        const double x = value(op);
        double p;
        if (x != 0.0) {
            // v already contains the coefficient, so v / x is the coefficient times the other
            // factors. For 2xy at x = 3, y = 4, v is 24 and the partial for x is 8.
            p = v / x;
        } else {
            // v / x is no partial at a zero factor: the product of the others.
            p = coefficientOf(*dag_, i, 0);
            for (uint32_t j = 0; j < n; ++j) {
                if (j != k) p *= value(dag_->operand(i, j));
            }
        }
        // A zero partial is not passed, so it does not schedule the operand. For 2xy at x = 3, y =
        // 0, the partial for y is rebuilt as 2 * 3 = 6, while that for x is 0 / 3 = 0 and is
        // skipped.
        if (p != 0.0) pass(op, p * a);
    }
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleTan(Node&, uint32_t i) {
    const double v = value(i);
    pass(dag_->operand(i, 0), (v * v + 1) * sweep_->first[i]);
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleSqrt(Node&, uint32_t i) {
    pass(dag_->operand(i, 0), sweep_->first[i] / (2 * value(i)));
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleCos(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    pass(x, -(safeSin(value(x)) * sweep_->first[i]));
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleSin(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    pass(x, safeCos(value(x)) * sweep_->first[i]);
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoublePow(Node&, uint32_t i) {
    const uint32_t base = dag_->operand(i, 0);
    const uint32_t exponent = dag_->operand(i, 1);
    const double x = value(base);
    if (x == 0.0) return;
    const double y = value(exponent);
    const double v = value(i);
    const double a = sweep_->first[i];
    pass(base, y * a * v / x);
    // A negative base has no real logarithm, so the exponent then gets no share. At x = 2, y = 3
    // with adjoint 1 the value is 8: the base gets 3 * 8 / 2 = 12 and the exponent 8 ln 2, about
    // 5.55.
    if (x > 0.0) pass(exponent, safeLog(x) * v * a);
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleLog(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    pass(x, sweep_->first[i] / value(x));
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleDivide(Node&, uint32_t i) {
    const uint32_t numerator = dag_->operand(i, 0);
    const uint32_t denominator = dag_->operand(i, 1);
    const double x = value(numerator);
    const double y = value(denominator);
    const double a = sweep_->first[i];
    pass(numerator, a / y);
    if (x != 0.0) pass(denominator, -(x * a / (y * y)));
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitAbsDouble(Node&, uint32_t i) {
    const uint32_t op = dag_->operand(i, 0);
    const double x = value(op);
    if (x == 0.0) return;
    pass(op, (x > 0.0 ? 1.0 : -1.0) * sweep_->first[i]);
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitDoubleExp(Node&, uint32_t i) {
    pass(dag_->operand(i, 0), value(i) * sweep_->first[i]);
}

template <bool Tentative>
void ReverseDerivativeVisitor<Tentative>::visitIfDouble(Node&, uint32_t i) {
    const uint32_t condition = dag_->operand(i, 0);
    // The condition is read as an integer word and receives no share itself. It must come from the
    // same set of values, committed or tentative, as the rest of the sweep, or the share would go
    // to the wrong branch.
    const uint32_t branch = selectedBranch(Tentative ? dag_->tValue(condition) : dag_->value(condition));
    if (branch != 0) pass(dag_->operand(i, branch), sweep_->first[i]);
}

// --- Forward mode ---

template <bool Second>
bool ForwardDerivativeVisitor<Second>::accumulates(uint32_t i) const {
    const uint8_t kind = dag_->graph().kind[i];
    return kind == kindDoubleScalarSum || kind == kindDoubleSum;
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::accumulate(uint32_t i, uint32_t position, uint32_t operand) {
    const double c = dag_->graph().kind[i] == kindDoubleScalarSum ? coefficientOf(*dag_, i, position) : 1.0;
    // Adds to what is there, with the cleared 0 as the start, so each operand position must be
    // delivered once per sweep and only after the operand's derivatives are final.
    sweep_->first[i] += c * sweep_->first[operand];
    if constexpr (Second) sweep_->second[i] += c * sweep_->second[operand];
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::extremum(uint32_t i) {
    const uint8_t kind = dag_->graph().kind[i];
    const bool weighted = isWeightedExtremum(kind);
    if (!weighted && !isUnitExtremum(kind)) return;
    const double v = dag_->doubleValue(i);
    const uint32_t n = dag_->operandCount(i);
    // The first operand that attains the value leads; none: the constant does.
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t op = dag_->operand(i, k);
        const double c = weighted ? coefficientOf(*dag_, i, k) : 1.0;
        if (attains(weighted ? c * dag_->doubleValue(op) : dag_->doubleValue(op), v)) {
            // One operand leads, unlike in the reverse rule. For max(x, y) with two decisions tied
            // at 5 and y as the seed, x leads and the result is 0, where a reverse sweep passes y
            // the full adjoint.
            copyScaled(i, op, c);
            return;
        }
    }
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoubleProductTemplate(Node&, uint32_t i) {
    if (dag_->graph().kind[i] != kindDoubleProduct) return;
    // Over the operands seen so far: p0 the product of their values, p1 the
    // sum over one operand of its derivative times the others' values, p2
    // the same over pairs, q1 over one operand's second derivative. Exact
    // for any number of operands, zeros and repeated operands included.
    double p0 = 1.0;
    double p1 = 0.0;
    double p2 = 0.0;
    double q1 = 0.0;
    const uint32_t n = dag_->operandCount(i);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t op = dag_->operand(i, k);
        const double x = dag_->doubleValue(op);
        const double dx = sweep_->first[op];
        if constexpr (Second) {
            // The order of updates matters: p2 and q1 read the old p1 and p0, and p1 reads the old
            // p0, so p0 changes last. For x * x at 3 with dx = 1, p1 becomes 1 and then 6, p2
            // stays 0 and then becomes 1.
            p2 = p2 * x + p1 * dx;
            q1 = q1 * x + p0 * sweep_->second[op];
        }
        p1 = p1 * x + p0 * dx;
        p0 *= x;
    }
    // The second derivative counts each pair of factors in both orders, hence 2 * p2: for x * x
    // that is 2 * 1 = 2. The product has one coefficient, read at position 0, which scales both
    // results.
    const double c = coefficientOf(*dag_, i, 0);
    set(i, c * p1, c * (q1 + 2 * p2));
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoubleTan(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    const double v = dag_->doubleValue(i);
    const double dx = sweep_->first[x];
    set(i, (1 + v * v) * dx, Second ? (1 + v * v) * (2 * v * dx * dx + sweep_->second[x]) : 0.0);
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoubleSqrt(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    const double v = dag_->doubleValue(i);
    // The second derivative divides by 2x because v * v = x. At x = 4 with first derivative 1, d
    // is 0.25 and the second derivative is -0.25 / 8 = -0.03125.
    const double d = sweep_->first[x] / (2 * v);
    set(i, d, Second ? sweep_->second[x] / (2 * v) - sweep_->first[x] * d / (2 * dag_->doubleValue(x)) : 0.0);
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoubleCos(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    const double s = safeSin(dag_->doubleValue(x));
    const double dx = sweep_->first[x];
    set(i, -(s * dx), Second ? -(s * sweep_->second[x]) - dx * dx * dag_->doubleValue(i) : 0.0);
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoubleSin(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    const double c = safeCos(dag_->doubleValue(x));
    const double dx = sweep_->first[x];
    set(i, c * dx, Second ? c * sweep_->second[x] - dx * dx * dag_->doubleValue(i) : 0.0);
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoublePow(Node&, uint32_t i) {
    const uint32_t base = dag_->operand(i, 0);
    const uint32_t exponent = dag_->operand(i, 1);
    const double x = dag_->doubleValue(base);
    const double y = dag_->doubleValue(exponent);
    const double v = dag_->doubleValue(i);
    const double dx = sweep_->first[base];
    const double ex = Second ? sweep_->second[base] : 0.0;
    const double dy = sweep_->first[exponent];
    const double ey = Second ? sweep_->second[exponent] : 0.0;
    // Both are tested because a slope of 0 does not make the exponent constant: t^2 at t = 0 has
    // dy = 0 but ey = 2, which still contributes to the second derivative.
    const bool exponentVaries = dy != 0.0 || ey != 0.0;
    if (exponentVaries && x > 0.0) {
        // v = exp(u) with u = y log x: v' = v u', v'' = v (u'^2 + u'').
        const double logX = safeLog(x);
        const double u1 = y * dx / x + logX * dy;
        const double u2 = y * (ex / x - dx * dx / (x * x)) + 2 * dx * dy / x + logX * ey;
        set(i, v * u1, v * (u1 * u1 + u2));
        return;
    }
    // The exponent is constant along the seed (or the power cannot vary in
    // it: no real power of a base at or below 0 is differentiable there).
    if constexpr (Second) {
        // A square is differentiated without dividing by x. At x = 0 with dx = 1 this gives 0 and
        // 2, where the zero-base case below would give 0 for both.
        if (y == 2.0) {
            set(i, 2 * x * dx, 2 * (x * ex + dx * dx));
            return;
        }
    } else if (dx == 0.0) {
        // Leaves the cleared 0 in place. With Second there is no such shortcut, since ex may be
        // nonzero while dx is 0.
        return;
    }
    if (x == 0.0) {
        set(i, 0.0, 0.0);
        return;
    }
    if constexpr (Second) {
        // q equals x^(y-1). At x = 2, y = 3 with dx = 1 and ex = 0, q is 4, the first derivative 3
        // * 4 = 12 and the second 3 * 2 * 4 / 2 = 12.
        const double q = v / x;
        set(i, dx * y * q, dx * dx * y * (y - 1) * q / x + y * q * ex);
    } else {
        set(i, y * dx * v / x, 0.0);
    }
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoubleLog(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    const double d = sweep_->first[x] / dag_->doubleValue(x);
    set(i, d, Second ? sweep_->second[x] / dag_->doubleValue(x) - d * d : 0.0);
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoubleDivide(Node&, uint32_t i) {
    const uint32_t numerator = dag_->operand(i, 0);
    const uint32_t denominator = dag_->operand(i, 1);
    const double x = dag_->doubleValue(numerator);
    const double y = dag_->doubleValue(denominator);
    const double dy = sweep_->first[denominator];
    const double d = (y * sweep_->first[numerator] - x * dy) / (y * y);
    double e = 0.0;
    if constexpr (Second) {
        // Follows from differentiating x = v * y twice and solving for the second derivative of v.
        // For 1 / y at y = 2 with dy = 1, d is -0.25 and e is 0.25.
        e = (y * sweep_->second[numerator] - x * sweep_->second[denominator]) / (y * y) - 2 * d * dy / y;
    }
    set(i, d, e);
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitAbsDouble(Node&, uint32_t i) {
    const uint32_t op = dag_->operand(i, 0);
    const double x = dag_->doubleValue(op);
    if (x == 0.0) {
        set(i, 0.0, 0.0);
        return;
    }
    copyScaled(i, op, x > 0.0 ? 1.0 : -1.0);
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitDoubleExp(Node&, uint32_t i) {
    const uint32_t x = dag_->operand(i, 0);
    const double v = dag_->doubleValue(i);
    const double dx = sweep_->first[x];
    set(i, v * dx, Second ? v * (dx * dx + sweep_->second[x]) : 0.0);
}

template <bool Second>
void ForwardDerivativeVisitor<Second>::visitIfDouble(Node&, uint32_t i) {
    const uint32_t branch = selectedBranch(dag_->value(dag_->operand(i, 0)));
    // With an undefined condition nothing is written and the node keeps its cleared zeros.
    if (branch != 0) copyScaled(i, dag_->operand(i, branch), 1.0);
}

// The member bodies are defined here and the header declares these instantiations extern, so
// dropping one would leave its users without definitions at link time.
template class ReverseDerivativeVisitor<false>;
template class ReverseDerivativeVisitor<true>;
template class ForwardDerivativeVisitor<false>;
template class ForwardDerivativeVisitor<true>;

}  // namespace tarvek
