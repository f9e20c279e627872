#pragma once

#include <ostream>

#include "kernel/KernelError.h"
#include "nodes/NodeValue.h"
#include "nodes/NodeVisitor.h"
#include "nodes/Subset.h"

namespace tarvek {

// Coefficient selectors of the integer aggregates: where the constant term
// and the coefficient of operand k are read in the node's coefficient run.
struct IntConstantSelector {
    // The constant is the first entry.
    static int64_t constant(const Dag& dag, uint32_t i, uint32_t /*n*/) { return dag.coefficientWord(i, 0); }
};
struct IntCoefficientConstantSelector {
    // The constant is the last entry, after the n coefficients.
    static int64_t constant(const Dag& dag, uint32_t i, uint32_t n) { return dag.coefficientWord(i, n); }
};
struct IntCoefficientSelector {
    static constexpr bool kWeighted = true;
    static int64_t coefficient(const Dag& dag, uint32_t i, uint32_t k) { return dag.coefficientWord(i, k); }
};
struct IntOneCoefficientSelector {
    static constexpr bool kWeighted = false;
    static int64_t coefficient(const Dag&, uint32_t, uint32_t) { return 1; }
};

// The integer sums (unit and weighted): the family base that the visitor and
// the targeting see, whatever the subset kind and the selectors.
class NodeScalarSum : public NodeValue<long long> {
public:
    // Factor by which operand k enters node i.
    virtual int64_t coefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) const = 0;

    // Shared operand check of the integer sums, minima and maxima.
    static void checkIntegerAggregate(Dag& dag, uint32_t i);
};

// Constant plus the (weighted) integer or boolean operands, computed modulo
// 2^64. A changed operand costs O(1): childChanged adds its change measured
// from its committed value. Two subsets of operand positions, kept as of the
// committed state, name the operands (terms) that can still decrease and
// those that can still increase, for the picks and the candidate queries.
template <typename S, typename ConstantSelector, typename CoefficientSelector>
class NodeScalarSumTemplate final : public NodeScalarSum {
public:
    static constexpr bool kWeighted = CoefficientSelector::kWeighted;

    NodeScalarSumTemplate() = default;
    // The Subset<T> kinds allocate their arrays for the node's operand count.
    NodeScalarSumTemplate(Dag& dag, uint32_t i) {
        notMinPositions.init(dag.operandCount(i));
        notMaxPositions.init(dag.operandCount(i));
    }

    void checkChildren(Dag& dag, uint32_t i) override {
        checkIntegerAggregate(dag, i);
        // The weighted form reads n coefficients and the constant after them:
        // a single entry would make it read other nodes' coefficients.
        if (kWeighted && dag.graph().coefficientCount(i) != dag.operandCount(i) + 1) {
            throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i),
                              " must have the same number of children and coefficients");
        }
    }

    void init(Dag& dag, uint32_t i) override {
        checkChildren(dag, i);
        int64_t v = computeTValue(dag, i);
        dag.setValue(i, v);
        dag.setTValue(i, v);
        dag.fillSubset(notMinPositions, i, &isMinCandidate);
        dag.fillSubset(notMaxPositions, i, &isMaxCandidate);
    }

    void update(Dag& dag, uint32_t i) override {
        // Defined: the changes are already applied. Undefined: a full scan.
        if (dag.tValue(i) == kIntUndefined) dag.setTValue(i, computeTValue(dag, i));
    }

    void childChanged(Dag& dag, uint32_t i, uint32_t k, uint32_t j) override {
        int64_t s = dag.tValue(i);
        if (s == kIntUndefined) return;
        int64_t t = dag.tValue(j);
        if (t == kIntUndefined) {
            dag.setTValue(i, kIntUndefined);
            return;
        }
        int64_t change = wrappingSub(t, dag.value(j));
        if constexpr (kWeighted) change = wrappingMul(change, CoefficientSelector::coefficient(dag, i, k));
        dag.setTValue(i, wrappingAdd(s, change));
    }

    void commitChild(Dag& dag, uint32_t i, uint32_t k, uint32_t) override {
        const uint32_t n = dag.operandCount(i);
        if (isMinCandidate(dag, i, k)) notMinPositions.add(k, n);
        else notMinPositions.remove(k, n);
        if (isMaxCandidate(dag, i, k)) notMaxPositions.add(k, n);
        else notMaxPositions.remove(k, n);
    }

    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override {
        return dag.value(i) == static_cast<int64_t>(computeTValue(dag, i)) &&
               dag.checkSubset(notMinPositions, i, &isMinCandidate) &&
               dag.checkSubset(notMaxPositions, i, &isMaxCandidate);
    }

    void print(Dag& dag, uint32_t i, std::ostream& out) override {
        NodeValue<long long>::print(dag, i, out);
        const uint32_t n = dag.operandCount(i);
        out << "notMinPositionsCorrectlyCommitted=" << dag.checkSubset(notMinPositions, i, &isMinCandidate)
                  << std::endl;
        out << "notMaxPositionsCorrectlyCommitted=" << dag.checkSubset(notMaxPositions, i, &isMaxCandidate)
                  << std::endl;
        printSubset(out, "notMinPositions=", notMinPositions, n);
        printSubset(out, "notMaxPositions=", notMaxPositions, n);
        out << "data" << std::endl;
        const uint32_t m = dag.graph().coefficientCount(i);
        for (uint32_t e = 0; e < m; ++e) out << "data[" << e << "]=" << dag.coefficientWord(i, e) << " " << std::endl;
        out << std::endl;
    }

    void accept(Dag&, NodeVisitor& visitor, uint32_t i) override { visitor.visitScalarSumTemplate(*this, i); }

    void addViolationDelta(Dag& dag, uint32_t i, ViolationCounter& c) override { addBoundViolationDelta(dag, i, c); }

    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& seed) override {
        if (dag.value(i) == kIntUndefined) return false;
        if constexpr (!kWeighted) {
            return dag.pickDecreaseInMask(i, d, seed, notMinPositions);
        } else {
            if (notMinPositions.count() == 0) return false;
            uint32_t k = notMinPositions.randomMember(seed, dag.operandCount(i));
            if (CoefficientSelector::coefficient(dag, i, k) < 0) return dag.pickIncrease(dag.operand(i, k), d, seed);
            return dag.pickDecrease(dag.operand(i, k), d, seed);
        }
    }

    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& d, uint32_t& seed) override {
        if (dag.value(i) == kIntUndefined) return false;
        if constexpr (!kWeighted) {
            return dag.pickIncreaseInMask(i, d, seed, notMaxPositions);
        } else {
            if (notMaxPositions.count() == 0) return false;
            uint32_t k = notMaxPositions.randomMember(seed, dag.operandCount(i));
            if (CoefficientSelector::coefficient(dag, i, k) < 0) return dag.pickDecrease(dag.operand(i, k), d, seed);
            return dag.pickIncrease(dag.operand(i, k), d, seed);
        }
    }

    bool pickChange(Dag& dag, uint32_t i, uint32_t& d, uint32_t& seed) override {
        return dag.pickChangeRandomOperand(i, d, seed);
    }

    uint32_t nbIncreaseCandidates(Dag&, uint32_t) override { return notMaxPositions.count(); }
    uint32_t nbDecreaseCandidates(Dag&, uint32_t) override { return notMinPositions.count(); }
    uint32_t increaseCandidate(Dag& dag, uint32_t i, uint32_t k) override {
        return notMaxPositions.rankElement(k, dag.operandCount(i));
    }
    uint32_t decreaseCandidate(Dag& dag, uint32_t i, uint32_t k) override {
        return notMinPositions.rankElement(k, dag.operandCount(i));
    }
    bool isIncreaseCandidate(Dag& dag, uint32_t i, uint32_t k) override {
        return notMaxPositions.contains(k, dag.operandCount(i));
    }
    bool isDecreaseCandidate(Dag& dag, uint32_t i, uint32_t k) override {
        return notMinPositions.contains(k, dag.operandCount(i));
    }
    uint32_t randomIncreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override {
        return notMaxPositions.randomMember(seed, dag.operandCount(i));
    }
    uint32_t randomDecreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override {
        return notMinPositions.randomMember(seed, dag.operandCount(i));
    }

    long long computeTValue(Dag& dag, uint32_t i) override {
        const uint32_t n = dag.operandCount(i);
        int64_t s = ConstantSelector::constant(dag, i, n);
        for (uint32_t k = 0; k < n; ++k) {
            int64_t x = dag.tValue(dag.operand(i, k));
            if (x == kIntUndefined) return kIntUndefined;
            if constexpr (kWeighted) x = wrappingMul(x, CoefficientSelector::coefficient(dag, i, k));
            s = wrappingAdd(s, x);
        }
        return s;
    }

    int64_t coefficient(const DagFixedFields& graph, uint32_t i, uint32_t k) const override {
        if constexpr (kWeighted) return graph.coefficients[graph.coefficientStart[i] + k];
        else return 1;
    }

    // The operand (unit) or the term (weighted) at position k can still
    // decrease (isMinCandidate) or increase (isMaxCandidate). An operand
    // whose committed value is undefined is neither; a weight of 0 neither.
    static bool isMinCandidate(Dag& dag, uint32_t i, uint32_t k) {
        const uint32_t j = dag.operand(i, k);
        if (dag.value(j) == kIntUndefined) return false;
        if constexpr (kWeighted) {
            int64_t c = CoefficientSelector::coefficient(dag, i, k);
            if (c > 0) return canDecrease(dag, j);
            if (c < 0) return canIncrease(dag, j);
            return false;
        } else {
            return canDecrease(dag, j);
        }
    }
    static bool isMaxCandidate(Dag& dag, uint32_t i, uint32_t k) {
        const uint32_t j = dag.operand(i, k);
        if (dag.value(j) == kIntUndefined) return false;
        if constexpr (kWeighted) {
            int64_t c = CoefficientSelector::coefficient(dag, i, k);
            if (c > 0) return canIncrease(dag, j);
            if (c < 0) return canDecrease(dag, j);
            return false;
        } else {
            return canIncrease(dag, j);
        }
    }

    S notMinPositions;
    S notMaxPositions;

private:
    // Above the lower bound (or without one, or undefined): room to decrease.
    static bool canDecrease(Dag& dag, uint32_t j) {
        int64_t t = dag.tValue(j);
        int64_t lb = dag.lowerBound(j);
        return t == kIntUndefined || lb == kIntUndefined || lb < t;
    }
    static bool canIncrease(Dag& dag, uint32_t j) {
        int64_t t = dag.tValue(j);
        int64_t ub = dag.upperBound(j);
        return t == kIntUndefined || ub == kIntUndefined || t < ub;
    }
};

}  // namespace tarvek
