#pragma once

// Box-constrained continuous models built node by node for the tests of the
// derivatives, line searches and continuous moves; a thread's state over
// them with its continuous context; and a driver that runs a move the way
// the heuristic does, but keeps a step only when it strictly lowers the
// objective (no tolerance).

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/NodeKind.h"
#include "kernel/ValueWord.h"
#include "moves/ContinuousContext.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "MoveTestSupport.h"
#include "../support/BoxQuadratic.h"

namespace tarvek::testing {

// Node helpers over a ModelBuilder: double sums, products and powers with
// their coefficients and constants stored as doubles.
struct DoubleNodes {
    ModelBuilder& b;

    uint32_t weightedSum(std::vector<uint32_t> operands, std::vector<double> coefficients, double constant = 0.0) {
        std::vector<int64_t> words;
        for (double c : coefficients) words.push_back(doubleToWord(c));
        words.push_back(doubleToWord(constant));
        return b.node(kindDoubleScalarSum, std::move(operands), std::move(words));
    }
    uint32_t sum(std::vector<uint32_t> operands, double constant = 0.0) {
        return b.node(kindDoubleSum, std::move(operands), {doubleToWord(constant)});
    }
    uint32_t product(std::vector<uint32_t> operands, double factor = 1.0) {
        return b.node(kindDoubleProduct, std::move(operands), {doubleToWord(factor)});
    }
    uint32_t pow(uint32_t base, uint32_t exponent) { return b.binary(kindDoublePow, base, exponent); }
    uint32_t square(uint32_t x) { return pow(x, b.doubleConstant(2.0)); }
    uint32_t unary(uint8_t kind, uint32_t x) { return b.node(kind, {x}); }
};

// A thread's state over a hand-built model with its continuous context.
class ContinuousState : public SearchState {
public:
    explicit ContinuousState(uint32_t seedValue = 12345) : SearchState(seedValue), nodes{b} {}
    ~ContinuousState() { context.reset(); }

    void build() {
        SearchState::build();
        context = std::make_unique<ContinuousContext>(dag.get(), &seed);
    }
    // Commits the float decisions at these values.
    void commitDoubles(const std::vector<std::pair<uint32_t, double>>& values) {
        for (const auto& [d, v] : values) dag->propagation().setDoubleValue(*dag, d, v);
        dag->commit();
    }
    double objectiveValue() { return dag->doubleValue(dag->graph().objectives[0]); }

    DoubleNodes nodes;
    std::unique_ptr<ContinuousContext> context;
};

// One attempt of a move as the heuristic drives it, with a strict judgement:
// Improved when the direction-adjusted objective strictly decreased,
// Rejected otherwise (Infeasible when perform found nothing).
inline MoveOutcome attemptStrictly(ContinuousState& s, Move& move) {
    if (!move.perform()) {
        move.recordOutcome(MoveOutcome::Infeasible);
        return MoveOutcome::Infeasible;
    }
    move.propagateAll();
    const DagFixedFields& g = s.dag->graph();
    const uint32_t o = g.objectives[0];
    const double sign = g.directions[0] == 1 ? -1.0 : 1.0;
    const double reference = sign * wordToDouble(move.referenceObjectiveValue(0));
    const MoveOutcome outcome =
        sign * s.dag->doubleTValue(o) < reference ? MoveOutcome::Improved : MoveOutcome::Rejected;
    move.recordOutcome(outcome);
    return outcome;
}

// The quadratic of BoxQuadratic.h, minimised, or its opposite maximised.
inline std::vector<uint32_t> buildQuadratic(ContinuousState& s, bool maximise) {
    const std::vector<double>& c = quadraticCentres();
    std::vector<uint32_t> x;
    for (size_t i = 0; i < c.size(); ++i) x.push_back(s.b.floatDecision(0, 1));
    std::vector<uint32_t> squares;
    std::vector<double> weights;
    for (size_t i = 0; i < c.size(); ++i) {
        squares.push_back(s.nodes.square(s.nodes.weightedSum({x[i]}, {1.0}, -c[i])));
        weights.push_back(static_cast<double>(i + 1));
    }
    for (size_t i = 0; i + 1 < c.size(); ++i) {
        squares.push_back(s.nodes.square(s.nodes.weightedSum({x[i], x[i + 1]}, {1.0, -1.0})));
        weights.push_back(1.0);
    }
    const uint32_t f = s.nodes.weightedSum(squares, weights);
    s.b.objective(maximise ? s.nodes.weightedSum({f}, {-1.0}) : f, maximise ? 1 : 0);
    return x;
}

// The chained Rosenbrock function over n decisions in [-5, 10].
inline std::vector<uint32_t> buildRosenbrock(ContinuousState& s, uint32_t n) {
    std::vector<uint32_t> x;
    for (uint32_t i = 0; i < n; ++i) x.push_back(s.b.floatDecision(-5, 10));
    std::vector<uint32_t> terms;
    std::vector<double> weights;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        terms.push_back(s.nodes.square(s.nodes.weightedSum({x[i + 1], s.nodes.square(x[i])}, {1.0, -1.0})));
        weights.push_back(100.0);
        terms.push_back(s.nodes.square(s.nodes.weightedSum({x[i]}, {-1.0}, 1.0)));
        weights.push_back(1.0);
    }
    s.b.objective(s.nodes.weightedSum(terms, weights));
    return x;
}

}  // namespace tarvek::testing
