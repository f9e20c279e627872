/*
 * Evaluates a piecewise-linear function held in two constant arrays and steers its argument.
 * checkChildren establishes the shape that interpolate takes for granted: two arrays of equal
 * length with at least two elements. computeTValue passes their raw words and the tentative
 * argument to interpolate, while pickDirected uses the shape of the values to turn a wish about
 * the result into a direction for the argument.
 */
#include "nodes/NodePiecewise.h"

#include <cmath>
#include <limits>

#include "kernel/KernelError.h"
#include "nodes/ConstArrayShapes.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

namespace {

// The words of a double array are decoded, those of an integer array converted by value, which
// rounds magnitudes beyond 2^53 that a double cannot hold.
double element(const int64_t* words, uint32_t k, bool isDouble) {
    return isDouble ? wordToDouble(words[k]) : static_cast<double>(words[k]);
}

}  // namespace

void NodePiecewise::checkChildren(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    // This has to come first, since the operand reads below need all three children.
    if (dag.operandCount(i) != 3) {
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", g.nodeToString(i), " must have exactly three children.");
    }
    const uint32_t x = dag.operand(i, 0);
    const uint32_t y = dag.operand(i, 1);
    if (dag.type(dag.operand(i, 2)) > valueDouble) {
        throw kernelError(QZ_ERROR_INTERNAL, "Child #3 of  ", g.nodeToString(i), " must have an integer or double domain.");
    }
    if (!isConstArrayKind(g.kind[x])) {
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", g.nodeToString(i), " must be a const array.");
    }
    if (!isConstArrayKind(g.kind[y])) {
        throw kernelError(QZ_ERROR_INTERNAL, "Child #2 of ", g.nodeToString(i), " must be a const array.");
    }
    if (g.coefficientCount(x) != g.coefficientCount(y)) {
        throw kernelError(QZ_ERROR_INTERNAL, "Children #1 and #2 of ", g.nodeToString(i),
                          " must be arrays of same length.");
    }
    // interpolate starts with hi = n - 1 and needs two distinct ends; with n = 0 the unsigned
    // subtraction would wrap.
    if (g.coefficientCount(x) < 2) {
        throw kernelError(QZ_ERROR_INTERNAL, "Children #1 and #2 of ", g.nodeToString(i),
                          " must contain at least two elements.");
    }
}

double NodePiecewise::interpolate(const int64_t* xs, const int64_t* ys, uint32_t n, bool xDouble, bool yDouble,
                                  double v) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(v)) return nan;
    // Binary search that stops on the last of equal breakpoints, so that at
    // a jump the value is the one after it.
    uint32_t lo = 0;
    uint32_t hi = n - 1;
    // Each step keeps lo at a breakpoint not above v, or at 0, and ends with hi = lo + 1. With
    // breakpoints 0, 10, 10, 20 and v = 10, mid is 1 and then 2, lo moves to each, and the value
    // at index 2 is returned.
    while (hi - lo >= 2) {
        const uint32_t mid = (lo + hi) / 2;
        if (element(xs, mid, xDouble) > v) hi = mid;
        else lo = mid;
    }
    const double xLo = element(xs, lo, xDouble);
    const double xHi = element(xs, hi, xDouble);
    const double yLo = element(ys, lo, yDouble);
    const double yHi = element(ys, hi, yDouble);
    // The upper end is tested first for a jump at the very end: with breakpoints 0, 10, 10 and v =
    // 10 both ends equal v, and the last value must win. Once both tests have failed, the
    // interpolation cannot divide by zero.
    if (v == xHi) return yHi;
    if (v == xLo) return yLo;
    // From (0, 1) to (10, 6), v = 4 gives 4 * 5 / 10 + 1 = 3. Since the search settles on an outer
    // segment for v beyond the breakpoints, this range test is what rejects it.
    if (xLo <= v && v <= xHi) return (v - xLo) * (yHi - yLo) / (xHi - xLo) + yLo;
    return nan;
}

double NodePiecewise::computeTValue(Dag& dag, uint32_t i) {
    const DagFixedFields& g = dag.graph();
    const uint32_t x = dag.operand(i, 0);
    const uint32_t y = dag.operand(i, 1);
    // Each array is decoded by its own kind, so integer breakpoints may go with double values.
    return interpolate(g.coefficientsOf(x).data(), g.coefficientsOf(y).data(), g.coefficientCount(x),
                       g.kind[x] == kindDoubleConstArray, g.kind[y] == kindDoubleConstArray,
                       dag.doubleTValue(dag.operand(i, 2)));
}

void NodePiecewise::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitPiecewise(*this, i); }

bool NodePiecewise::pickDirected(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed, bool down) {
    if (dag.isUndefined(i)) return false;
    const DagFixedFields& g = dag.graph();
    const uint32_t x = dag.operand(i, 0);
    const uint32_t y = dag.operand(i, 1);
    const uint32_t argument = dag.operand(i, 2);
    auto towards = [&](bool lower) {
        return lower ? dag.pickDecrease(argument, decision, seed) : dag.pickIncrease(argument, decision, seed);
    };
    const ConstArrayShapes* shapes = g.constArrayShapes;
    if (shapes != nullptr) {
        if (shapes->isIncreasingArray(y)) return towards(down);
        // Over falling values the direction is reversed: to lower the result, the argument must
        // rise.
        if (shapes->isDecreasingArray(y)) return towards(!down);
        // Towards the valley to go down, towards the peak to go up.
        const int32_t turn = down ? shapes->minimumIndexOf(y) : shapes->maximumIndexOf(y);
        // With breakpoints 0, 10, 20 and values 5, 1, 4, the valley is at 10: to go down, an
        // argument of 3 is raised and one of 15 lowered. An index of -1, or an argument exactly at
        // the turn, leaves the undirected pick.
        if (turn != -1) {
            const double xt = element(g.coefficientsOf(x).data(), static_cast<uint32_t>(turn),
                                      g.kind[x] == kindDoubleConstArray);
            const double a = dag.doubleValue(argument);
            if (xt > a) return towards(false);
            if (xt < a) return towards(true);
        }
    }
    return dag.pickChange(argument, decision, seed);
}

bool NodePiecewise::pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return pickDirected(dag, i, decision, seed, true);
}

bool NodePiecewise::pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return pickDirected(dag, i, decision, seed, false);
}

// With no test for an undefined node, an argument outside the breakpoints can still be moved back.
bool NodePiecewise::pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) {
    return dag.pickChange(dag.operand(i, 2), decision, seed);
}

}  // namespace tarvek
