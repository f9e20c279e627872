#pragma once

#include <cstdint>
#include <ostream>

#include "kernel/KernelError.h"
#include "nodes/NodeScalarSumTemplate.h"
#include "nodes/NodeArithmetic.h"
#include "nodes/NodeScalarMax.h"
#include "nodes/NodeVisitor.h"
#include "nodes/SubsetKinds.h"
#include "search/Random.h"

namespace tarvek {

// The integer maximum (kMax) or minimum of a constant term and the terms
// extendedMul(a_k, x_k) of its operands, unit (every a_k is 1) or weighted.
// Base is NodeScalarMax<long long> or NodeScalarMin<long long>; the public
// templates NodeScalarMaxTemplate and NodeScalarMinTemplate derive from this.
//
// The node evaluates once in full, then follows the moves: it keeps the
// extreme of the changed operands' new terms and counts the changed operands
// that were supports (operands whose term equals the committed value). The
// new value is the changed extreme when it reaches the committed value, the
// committed value while an unchanged support remains, and a full rescan only
// when every support may have moved away. Between moves it keeps the
// supports and the candidates: for a maximum the operands whose best term
// within their bounds lies above the value (so the maximum can rise through
// them), for a minimum those whose best term lies below it. Candidates depend
// only on the node's value and on bounds, so they are refreshed only when the
// value changes, testing only the non-members or only the members.
//
// A bound holding the undefined value is no bound.
template <typename S, typename ConstantSelector, typename CoefficientSelector, bool kMax, typename Base>
class NodeIntExtremeTemplate : public Base {
public:
    static constexpr bool kWeighted = CoefficientSelector::kWeighted;
    static constexpr int64_t kNoChangedExtreme = kMax ? kIntMinusInfinity : kIntPlusInfinity;

    NodeIntExtremeTemplate(Dag& dag, uint32_t i) {
        supports.init(dag.operandCount(i));
        candidates.init(dag.operandCount(i));
    }

    // --- Terms and predicates (on tentative values) ---

    static int64_t coefficientOf(const Dag& dag, uint32_t i, uint32_t k) {
        return CoefficientSelector::coefficient(dag, i, k);
    }
    static int64_t term(const Dag& dag, uint32_t i, uint32_t k, int64_t x) {
        if constexpr (!kWeighted) return extendedMul(1, x);
        else return extendedMul(coefficientOf(dag, i, k), x);
    }
    // a beats b in the node's direction.
    static bool beats(int64_t a, int64_t b) { return kMax ? a > b : a < b; }

    // The term of operand k equals the node's tentative value.
    static bool isSupport(Dag& dag, uint32_t i, uint32_t k) {
        return term(dag, i, k, dag.tValue(dag.operand(i, k))) == dag.tValue(i);
    }

    // The best term operand k can reach within its bounds beats the node's
    // tentative value, which has not reached the node's own bound.
    static bool isCandidate(Dag& dag, uint32_t i, uint32_t k) {
        const int64_t t = dag.tValue(i);
        if (t == kIntUndefined) return false;
        const int64_t own = kMax ? dag.upperBound(i) : dag.lowerBound(i);
        if (own != kIntUndefined && !beats(own, t)) return false;
        const int64_t a = coefficientOf(dag, i, k);
        const uint32_t j = dag.operand(i, k);
        // The side of the operand that moves the term the node's way; a zero
        // coefficient counts as negative.
        const bool upperSide = kMax == (!kWeighted || a > 0);
        int64_t b = upperSide ? dag.upperBound(j) : dag.lowerBound(j);
        if (b == kIntUndefined) b = upperSide ? kIntPlusInfinity : kIntMinusInfinity;
        return beats(extendedMul(b, a), t);
    }

    // --- Node protocol ---

    void checkChildren(Dag& dag, uint32_t i) override {
        Base::checkChildren(dag, i);
        // The weighted form reads n coefficients and the constant after them.
        if (kWeighted && dag.graph().coefficientCount(i) != dag.operandCount(i) + 1) {
            throw kernelError(QZ_ERROR_INTERNAL, "Node ", dag.graph().nodeToString(i),
                              " must have the same number of children and coefficients");
        }
    }

    long long computeTValue(Dag& dag, uint32_t i) override {
        const uint32_t n = dag.operandCount(i);
        int64_t r = ConstantSelector::constant(dag, i, n);
        for (uint32_t k = 0; k < n; ++k) {
            const int64_t x = dag.tValue(dag.operand(i, k));
            if (x == kIntUndefined) return kIntUndefined;
            const int64_t u = term(dag, i, k, x);
            if (r != kIntUndefined && beats(u, r)) r = u;
        }
        return r;
    }

    void init(Dag& dag, uint32_t i) override {
        checkChildren(dag, i);
        const int64_t t = computeTValue(dag, i);
        dag.setValue(i, t);
        dag.setTValue(i, t);
        dag.fillSubset(supports, i, isSupport);
        dag.fillSubset(candidates, i, isCandidate);
        resetMove();
    }

    void childChanged(Dag& dag, uint32_t i, uint32_t position, uint32_t child) override {
        childrenModified = true;
        const int64_t w = term(dag, i, position, dag.tValue(child));
        if (extremeOfModifiedNodes == kIntUndefined || w == kIntUndefined) extremeOfModifiedNodes = kIntUndefined;
        else if (beats(w, extremeOfModifiedNodes)) extremeOfModifiedNodes = w;
        if (term(dag, i, position, dag.value(child)) == dag.value(i)) ++modifiedSupportsCount;
    }

    void update(Dag& dag, uint32_t i) override {
        if (!childrenModified) return;
        const int64_t m = extremeOfModifiedNodes;
        if (m == kIntUndefined) {
            dag.setTValue(i, kIntUndefined);
            return;
        }
        const int64_t v = dag.value(i);
        const uint32_t s = supports.count();
        if (v != kIntUndefined) {
            // Every unchanged term and the constant lie within v.
            if (!beats(v, m)) {
                dag.setTValue(i, m);
                return;
            }
            // A committed support did not change: the extreme is still v.
            if (s != modifiedSupportsCount) {
                dag.setTValue(i, v);
                return;
            }
        } else if (modifiedSupportsCount < s) {
            // An undefined operand did not change.
            dag.setTValue(i, v);
            return;
        }
        dag.setTValue(i, computeTValue(dag, i));
    }

    void commit(Dag& dag, uint32_t i) override {
        if (dag.value(i) != dag.tValue(i)) {
            dag.fillSubset(supports, i, isSupport);
            refreshCandidates(dag, i);
        }
        dag.setValue(i, dag.tValue(i));
        resetMove();
    }

    // While the node keeps its value, each committed operand's support
    // membership is refreshed here; when the value changed, commit rebuilds
    // the whole subset instead.
    void commitChild(Dag& dag, uint32_t i, uint32_t position, uint32_t /*child*/) override {
        if (dag.value(i) != dag.tValue(i)) return;
        if (isSupport(dag, i, position)) supports.add(position, dag.operandCount(i));
        else supports.remove(position, dag.operandCount(i));
    }

    void rollback(Dag& dag, uint32_t i) override {
        dag.setTValue(i, dag.value(i));
        resetMove();
    }

    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override {
        if (dag.value(i) != static_cast<int64_t>(computeTValue(dag, i))) return false;
        if (!dag.checkSubset(supports, i, isSupport)) return false;
        if (!dag.checkSubset(candidates, i, isCandidate)) return false;
        return modifiedSupportsCount == 0 && extremeOfModifiedNodes == kNoChangedExtreme;
    }

    void print(Dag& dag, uint32_t i, std::ostream& out) override {
        NodeValue<long long>::print(dag, i, out);
        const uint32_t n = dag.operandCount(i);
        const char* side = kMax ? "increaseCandidates" : "decreaseCandidates";
        out << "supportsCorrectlyCommitted=" << dag.checkSubset(supports, i, isSupport) << std::endl;
        out << side << "CorrectlyInitialized=" << dag.checkSubset(candidates, i, isCandidate) << std::endl;
        printSubset(out, "supports=", supports, n);
        printSubset(out, kMax ? "increaseCandidates=" : "decreaseCandidates=", candidates, n);
        out << "modifiedSupportsCount=" << modifiedSupportsCount << std::endl;
        out << (kMax ? "maximumOfModifiedNodes=" : "minimumOfModifiedNodes=") << extremeOfModifiedNodes
                  << std::endl;
        out << "childrenModified=" << childrenModified << std::endl;
        if (kMax) out << "data" << std::endl;
        const auto data = dag.graph().coefficientsOf(i);
        for (size_t e = 0; e < data.size(); ++e) out << "data[" << e << "]=" << data[e] << " " << std::endl;
        out << std::endl;
    }

    void accept(Dag& /*dag*/, NodeVisitor& visitor, uint32_t i) override {
        if (kMax) visitor.visitScalarMaxTemplate(*this, i);
        else visitor.visitScalarMinTemplate(*this, i);
    }

    // Lowering a maximum goes through a support, raising it through a
    // candidate; the minimum swaps the roles. An operand with a negative
    // coefficient is asked to move the opposite way.
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        return pickThrough(dag, i, kMax ? supports : candidates, false, decision, seed);
    }
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        return pickThrough(dag, i, kMax ? candidates : supports, true, decision, seed);
    }

    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        if (dag.value(i) == kIntUndefined) {
            // The supports are the undefined operands.
            if (supports.count() == 0) return false;
            const uint32_t k = supports.randomMember(seed, dag.operandCount(i));
            return dag.pickChange(dag.operand(i, k), decision, seed);
        }
        const bool atUpper = dag.isAtUpperBoundDefined(i);
        const bool atLower = dag.isAtLowerBoundDefined(i);
        if (atUpper && !atLower) {
            nextRandom(seed);
            return pickDecrease(dag, i, decision, seed);
        }
        if (atLower && !atUpper) {
            nextRandom(seed);
            return pickIncrease(dag, i, decision, seed);
        }
        return false;
    }

    uint32_t nbIncreaseCandidates(Dag& /*dag*/, uint32_t /*i*/) override {
        return kMax ? candidates.count() : supports.count();
    }
    uint32_t nbDecreaseCandidates(Dag& /*dag*/, uint32_t /*i*/) override {
        return kMax ? supports.count() : candidates.count();
    }
    uint32_t randomIncreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override {
        return (kMax ? candidates : supports).randomMember(seed, dag.operandCount(i));
    }
    uint32_t randomDecreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override {
        return (kMax ? supports : candidates).randomMember(seed, dag.operandCount(i));
    }

    uint32_t nbSupports() override { return supports.count(); }
    uint32_t randomSupport(uint32_t& seed, uint32_t n) override { return supports.randomMember(seed, n); }
    long long coefficient(const DagFixedFields& graph, uint32_t i, uint32_t position) override {
        if constexpr (kWeighted) return graph.coefficientsOf(i)[position];
        else return 1;
    }

    // Positions whose term equals the committed value.
    S supports;
    // Maximum: increaseCandidates; minimum: decreaseCandidates.
    S candidates;
    // The extreme of the new terms of the operands changed in this move
    // (maximumOfModifiedNodes or minimumOfModifiedNodes).
    int64_t extremeOfModifiedNodes = kNoChangedExtreme;
    // Operand changes of this move whose operand was a committed support.
    uint32_t modifiedSupportsCount = 0;
    // An operand changed in this move.
    bool childrenModified = false;

private:
    void resetMove() {
        extremeOfModifiedNodes = kNoChangedExtreme;
        modifiedSupportsCount = 0;
        childrenModified = false;
    }

    // Candidates follow the node's value: while value(i) still holds the old
    // value v and tValue(i) the new one t. Moving away from the node's bound
    // only adds candidates, moving towards it only removes some.
    void refreshCandidates(Dag& dag, uint32_t i) {
        const int64_t t = dag.tValue(i);
        const int64_t v = dag.value(i);
        const int64_t own = kMax ? dag.upperBound(i) : dag.lowerBound(i);
        if (t == kIntUndefined || (own != kIntUndefined && !beats(own, t))) emptySubset(candidates);
        else if (v == kIntUndefined) dag.fillSubset(candidates, i, isCandidate);
        else if (beats(v, t)) dag.addMembersWhere(candidates, i, isCandidate);
        else if (beats(t, v)) dag.removeMembersUnless(candidates, i, isCandidate);
    }

    bool pickThrough(Dag& dag, uint32_t i, const S& subset, bool increase, uint32_t& decision, uint32_t& seed) {
        if (dag.value(i) == kIntUndefined || subset.count() == 0) return false;
        const uint32_t k = subset.randomMember(seed, dag.operandCount(i));
        const uint32_t o = dag.operand(i, k);
        const bool flip = kWeighted && coefficientOf(dag, i, k) < 0;
        return increase != flip ? dag.pickIncrease(o, decision, seed) : dag.pickDecrease(o, decision, seed);
    }
};

}  // namespace tarvek
