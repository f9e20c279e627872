#pragma once

// Small graphs around one double aggregate for the table tests of the double
// sums, minima and maxima: build, change decisions, propagate, commit.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "nodes/DoubleCoefficientSelectors.h"
#include "nodes/Subset.h"
#include "../support/ModelBuilder.h"

namespace tarvek::testing {

// Coefficient words of an aggregate: unit nodes hold the constant alone,
// weighted ones the truncated coefficients and then the constant.
inline std::vector<int64_t> aggregateWords(std::vector<double> coefficients, double constant) {
    std::vector<int64_t> words;
    for (double c : coefficients) words.push_back(doubleToWord(truncate(c)));
    words.push_back(doubleToWord(constant));
    return words;
}

inline bool isWeightedKind(uint8_t kind) {
    return kind == kindDoubleScalarSum || kind == kindDoubleScalarMin || kind == kindDoubleScalarMax;
}

// A closed graph whose objective is the aggregate, and a Dag over it.
struct AggregateFixture {
    ModelBuilder builder;
    std::unique_ptr<Dag> dag;
    uint32_t node = 0;

    // Adds the aggregate over ops (coefficients ignored for unit kinds) and
    // makes it the objective.
    uint32_t add(uint8_t kind, std::vector<uint32_t> ops, std::vector<double> coefficients, double constant) {
        if (!isWeightedKind(kind)) coefficients.clear();
        node = builder.node(kind, std::move(ops), aggregateWords(std::move(coefficients), constant));
        return node;
    }

    // Closes the graph and builds the Dag (the aggregate is the objective).
    Dag& build() {
        builder.objective(node, 0);
        builder.close();
        dag = std::make_unique<Dag>(builder.graph(), nullptr);
        return *dag;
    }

    DagFixedFields& graph() { return builder.graph(); }

    // Sets decisions (integer words for boolean and integer decisions, doubles
    // for float ones) and propagates the move, leaving it open.
    void move(std::initializer_list<std::pair<uint32_t, double>> changes) {
        for (auto [d, x] : changes) {
            if (dag->isIntegerType(d)) dag->setDecisionValue(d, static_cast<int64_t>(x));
            else dag->setDecisionValue(d, doubleToWord(x));
        }
        dag->propagate(-1);
    }
    void moveWord(uint32_t d, int64_t word) {
        dag->setDecisionValue(d, word);
        dag->propagate(-1);
    }
    // The same, committed.
    void commit(std::initializer_list<std::pair<uint32_t, double>> changes) {
        move(changes);
        dag->commit();
    }

    double value() const { return dag->doubleValue(node); }
    double tValue() const { return dag->doubleTValue(node); }
    uint32_t operand(uint32_t k) const { return dag->operand(node, k); }
};

// Members of a subset in the order its print lists them.
template <typename S>
std::vector<uint32_t> members(const S& s, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < n; ++k) {
        if (s.contains(k, n)) out.push_back(k);
    }
    return out;
}

// The generator state whose next draw is the given value: the inverse of the
// linear congruential step.
inline uint32_t stateBefore(uint32_t next) {
    uint32_t a = 1664525u;
    uint32_t inverse = a;  // Newton's iteration for the inverse of an odd number modulo 2^32
    for (int k = 0; k < 5; ++k) inverse *= 2u - a * inverse;
    return (next - 1013904223u) * inverse;
}

}  // namespace tarvek::testing
