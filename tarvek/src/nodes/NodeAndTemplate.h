#pragma once

#include <cstdint>
#include <ostream>

#include "nodes/NodeLogical.h"
#include "nodes/NodeVisitor.h"
#include "nodes/SubsetKinds.h"
#include "nodes/Subset.h"

namespace tarvek {

// Logical and of boolean operands. During a move the node counts its false
// operands (tFalsesCount) from the changes reported to it; between moves it
// keeps the positions of its committed false operands, through which the
// search raises the node. An undefined operand makes the node undefined; the
// node then recomputes in full until it is defined again.
template <typename S>
class NodeAndTemplate final : public NodeAnd {
public:
    NodeAndTemplate(Dag& dag, uint32_t i) { falsePositions.init(dag.operandCount(i)); }

    // Operand k is defined and 0 in its tentative value.
    static bool isFalseOperand(Dag& dag, uint32_t i, uint32_t k) { return dag.tValue(dag.operand(i, k)) == 0; }

    long long computeTValue(Dag& dag, uint32_t i) override {
        const uint32_t n = dag.operandCount(i);
        bool sawFalse = false;
        for (uint32_t k = 0; k < n; ++k) {
            int64_t x = dag.tValue(dag.operand(i, k));
            if (x == kIntUndefined) return kIntUndefined;
            if (x == 0) sawFalse = true;
        }
        return sawFalse ? 0 : 1;
    }

    void init(Dag& dag, uint32_t i) override {
        checkChildren(dag, i);
        int64_t v = computeTValue(dag, i);
        dag.setValue(i, v);
        dag.setTValue(i, v);
        dag.fillSubset(falsePositions, i, isFalseOperand);
        tFalsesCount = falsePositions.count();
    }

    void childChanged(Dag& dag, uint32_t i, uint32_t /*position*/, uint32_t child) override {
        const int64_t v = dag.value(child);
        const int64_t t = dag.tValue(child);
        if (t == kIntUndefined) dag.setTValue(i, kIntUndefined);
        const bool was = v == 0;
        const bool now = t == 0;
        if (was && !now) --tFalsesCount;
        else if (now && !was) ++tFalsesCount;
    }

    void update(Dag& dag, uint32_t i) override {
        if (dag.tValue(i) == kIntUndefined) dag.setTValue(i, computeTValue(dag, i));
        else dag.setTValue(i, tFalsesCount == 0 ? 1 : 0);
    }

    void commitChild(Dag& dag, uint32_t i, uint32_t position, uint32_t /*child*/) override {
        if (isFalseOperand(dag, i, position)) falsePositions.add(position, dag.operandCount(i));
        else falsePositions.remove(position, dag.operandCount(i));
    }

    void rollback(Dag& dag, uint32_t i) override {
        tFalsesCount = falsePositions.count();
        dag.setTValue(i, dag.value(i));
    }

    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override {
        return NodeBoolean::isCorrectlyCommitted(dag, i) && dag.checkSubset(falsePositions, i, isFalseOperand) &&
               tFalsesCount == falsePositions.count();
    }

    void print(Dag& dag, uint32_t i, std::ostream& out) override {
        NodeBoolean::print(dag, i, out);
        out << "falsePositionsCorrectlyCommitted= " << (dag.checkSubset(falsePositions, i, isFalseOperand) ? 1 : 0)
                  << std::endl;
        printSubset(out, "falsePositions=", falsePositions, dag.operandCount(i));
        out << "falsesCount= " << falsePositions.count() << std::endl;
        out << "tFalsesCount= " << tFalsesCount << std::endl;
    }

    void accept(Dag& /*dag*/, NodeVisitor& visitor, uint32_t i) override { visitor.visitAndTemplate(*this, i); }

    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        const int64_t c = dag.value(i);
        if (c == kIntUndefined || c == 0) return false;
        return dag.pickDecrease(dag.operand(i, randomOperandPosition(dag, seed, i)), decision, seed);
    }

    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        if (dag.value(i) != 0) return false;
        return dag.pickIncreaseInMask(i, decision, seed, falsePositions);
    }

    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        if (dag.value(i) == 0) return dag.pickIncreaseInMask(i, decision, seed, falsePositions);
        return dag.pickChangeRandomOperand(i, decision, seed);
    }

    uint32_t nbIncreaseCandidates(Dag& /*dag*/, uint32_t /*i*/) override { return falsePositions.count(); }
    uint32_t nbDecreaseCandidates(Dag& dag, uint32_t i) override { return dag.operandCount(i); }
    uint32_t randomIncreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override {
        return falsePositions.randomMember(seed, dag.operandCount(i));
    }
    uint32_t randomDecreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override {
        return randomOperandPosition(dag, seed, i);
    }

    // Number of operands false in their tentative values.
    uint32_t tFalsesCount = 0;
    // Positions of the operands false in their committed values.
    S falsePositions;
};

#define TARVEK_DECLARE_AND(S) extern template class NodeAndTemplate<S>;
TARVEK_SUBSET_KINDS(TARVEK_DECLARE_AND)
#undef TARVEK_DECLARE_AND

}  // namespace tarvek
