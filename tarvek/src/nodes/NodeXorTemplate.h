#pragma once

#include <cstdint>
#include <ostream>

#include "nodes/NodeScalarSumTemplate.h"
#include "nodes/NodeLogical.h"
#include "nodes/NodeVisitor.h"
#include "nodes/SubsetKinds.h"

namespace tarvek {

// Exclusive or of boolean operands and a constant term: the parity of the
// number of true terms. The node keeps a committed and a tentative count of
// true terms, so a changed operand costs O(1); it keeps no subset, and its
// ten subset kinds behave identically.
template <typename S, typename ConstantSelector>
class NodeXorTemplate final : public NodeXor {
public:
    NodeXorTemplate(Dag& /*dag*/, uint32_t /*i*/) {}

    long long computeTValue(Dag& dag, uint32_t i) override {
        const int64_t c = ConstantSelector::constant(dag, i, dag.operandCount(i));
        if (c == kIntUndefined) return kIntUndefined;
        uint32_t count = c != 0 ? 1 : 0;
        const uint32_t n = dag.operandCount(i);
        for (uint32_t k = 0; k < n; ++k) {
            int64_t x = dag.tValue(dag.operand(i, k));
            if (x == kIntUndefined) return kIntUndefined;
            if (x != 0) ++count;
        }
        return count & 1u;
    }

    // The check runs before anything reads the constant term.
    void init(Dag& dag, uint32_t i) override {
        checkChildren(dag, i);
        truesCount = tTruesCount = countTrueTerms(dag, i);
        int64_t v = computeTValue(dag, i);
        dag.setValue(i, v);
        dag.setTValue(i, v);
    }

    void childChanged(Dag& dag, uint32_t i, uint32_t /*position*/, uint32_t child) override {
        const int64_t v = dag.value(child);
        const int64_t t = dag.tValue(child);
        if (t == kIntUndefined) dag.setTValue(i, kIntUndefined);
        const bool was = v != kIntUndefined && v != 0;
        const bool now = t != kIntUndefined && t != 0;
        if (was && !now) --tTruesCount;
        else if (now && !was) ++tTruesCount;
    }

    void update(Dag& dag, uint32_t i) override {
        if (dag.tValue(i) == kIntUndefined) dag.setTValue(i, computeTValue(dag, i));
        else dag.setTValue(i, tTruesCount & 1u);
    }

    void commit(Dag& dag, uint32_t i) override {
        dag.setValue(i, dag.tValue(i));
        truesCount = tTruesCount;
    }

    void rollback(Dag& dag, uint32_t i) override {
        dag.setTValue(i, dag.value(i));
        tTruesCount = truesCount;
    }

    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override {
        return NodeBoolean::isCorrectlyCommitted(dag, i) && tTruesCount == truesCount &&
               tTruesCount == countTrueTerms(dag, i);
    }

    void print(Dag& dag, uint32_t i, std::ostream& out) override {
        NodeBoolean::print(dag, i, out);
        out << "truesCount=" << truesCount << std::endl;
        out << "tTruesCount=" << tTruesCount << std::endl;
        out << "computeTTruesCount=" << countTrueTerms(dag, i) << std::endl;
    }

    void accept(Dag& /*dag*/, NodeVisitor& visitor, uint32_t i) override { visitor.visitXorTemplate(*this, i); }

    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        const int64_t c = dag.value(i);
        if (c == kIntUndefined || c == 0) return false;
        return dag.pickChangeRandomOperand(i, decision, seed);
    }

    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        if (dag.value(i) != 0) return false;
        return dag.pickChangeRandomOperand(i, decision, seed);
    }

    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        return dag.pickChangeRandomOperand(i, decision, seed);
    }

    // Number of true terms in the tentative values.
    uint32_t tTruesCount = 0;
    // Number of true terms in the committed values.
    uint32_t truesCount = 0;
};

#define TARVEK_DECLARE_XOR(S) extern template class NodeXorTemplate<S, IntConstantSelector>;
TARVEK_SUBSET_KINDS(TARVEK_DECLARE_XOR)
#undef TARVEK_DECLARE_XOR

}  // namespace tarvek
