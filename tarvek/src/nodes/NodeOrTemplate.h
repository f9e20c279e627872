/*
 * Maintains a logical or incrementally, without rescanning its operands on most moves. init
 * computes the value in full and fills both the set of true positions and the count. During a move
 * childChanged adjusts the count and update turns it into the tentative value; then either
 * commitChild brings the set up to date or rollback resets the count from it. Count and set may
 * thus differ only while a move is open.
 */
#pragma once

#include <cstdint>
#include <ostream>

#include "nodes/NodeLogical.h"
#include "nodes/NodeVisitor.h"
#include "nodes/SubsetKinds.h"
#include "nodes/Subset.h"

namespace tarvek {

// Logical or of boolean operands: the mirror of NodeAndTemplate. During a
// move the node counts its true operands (tTruesCount); between moves it keeps
// the positions of its committed true operands, through which the search
// lowers the node.
template <typename S>
class NodeOrTemplate final : public NodeOr {
public:
    NodeOrTemplate(Dag& dag, uint32_t i) { truePositions.init(dag.operandCount(i)); }

    // Operand k is defined and not 0 in its tentative value.
    static bool isTrueOperand(Dag& dag, uint32_t i, uint32_t k) {
        int64_t x = dag.tValue(dag.operand(i, k));
        return x != kIntUndefined && x != 0;
    }

    // The scan does not stop at a true operand, because an undefined one anywhere outweighs it:
    // operands 1 and undefined give undefined, not 1.
    long long computeTValue(Dag& dag, uint32_t i) override {
        const uint32_t n = dag.operandCount(i);
        bool sawTrue = false;
        for (uint32_t k = 0; k < n; ++k) {
            int64_t x = dag.tValue(dag.operand(i, k));
            if (x == kIntUndefined) return kIntUndefined;
            if (x != 0) sawTrue = true;
        }
        return sawTrue ? 1 : 0;
    }

    void init(Dag& dag, uint32_t i) override {
        checkChildren(dag, i);
        int64_t v = computeTValue(dag, i);
        dag.setValue(i, v);
        dag.setTValue(i, v);
        dag.fillSubset(truePositions, i, isTrueOperand);
        // Taken from the set just filled, so that count and set start out equal.
        tTruesCount = truePositions.count();
    }

    // The child's committed value must still be the old one, and each changed child must be
    // reported once per move: a second call would shift the count again.
    void childChanged(Dag& dag, uint32_t i, uint32_t /*position*/, uint32_t child) override {
        const int64_t v = dag.value(child);
        const int64_t t = dag.tValue(child);
        // The undefined mark tells update that the count alone cannot give the value.
        if (t == kIntUndefined) dag.setTValue(i, kIntUndefined);
        const bool was = v != kIntUndefined && v != 0;
        const bool now = t != kIntUndefined && t != 0;
        if (was && !now) --tTruesCount;
        else if (now && !was) ++tTruesCount;
    }

    void update(Dag& dag, uint32_t i) override {
        // An undefined tentative value comes from childChanged or from a node that was already
        // undefined. Only a full scan shows whether an undefined operand remains, since the count
        // treats undefined like false.
        if (dag.tValue(i) == kIntUndefined) dag.setTValue(i, computeTValue(dag, i));
        else dag.setTValue(i, tTruesCount != 0 ? 1 : 0);
    }

    // The test reads the tentative value, so the set takes on the state being committed. The count
    // is left alone because childChanged has already adjusted it.
    void commitChild(Dag& dag, uint32_t i, uint32_t position, uint32_t /*child*/) override {
        if (isTrueOperand(dag, i, position)) truePositions.add(position, dag.operandCount(i));
        else truePositions.remove(position, dag.operandCount(i));
    }

    void rollback(Dag& dag, uint32_t i) override {
        // The set still describes the committed operands, provided commitChild has not run for
        // this move.
        tTruesCount = truePositions.count();
        dag.setTValue(i, dag.value(i));
    }

    // The equality of count and set holds between moves only; a check during an open move can
    // fail.
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override {
        return NodeBoolean::isCorrectlyCommitted(dag, i) && dag.checkSubset(truePositions, i, isTrueOperand) &&
               tTruesCount == truePositions.count();
    }

    void print(Dag& dag, uint32_t i, std::ostream& out) override {
        NodeBoolean::print(dag, i, out);
        out << "truePositionsCorrectlyCommitted= " << (dag.checkSubset(truePositions, i, isTrueOperand) ? 1 : 0)
                  << std::endl;
        printSubset(out, "truePositions=", truePositions, dag.operandCount(i));
        out << "truesCount= " << truePositions.count() << std::endl;
        out << "tTruesCount=" << tTruesCount << std::endl;
    }

    void accept(Dag& /*dag*/, NodeVisitor& visitor, uint32_t i) override { visitor.visitOrTemplate(*this, i); }

    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        const int64_t c = dag.value(i);
        if (c == kIntUndefined || c == 0) return false;
        // The node becomes false only when its last true operand does. With two true operands,
        // lowering one leaves the value at 1.
        return dag.pickDecreaseInMask(i, decision, seed, truePositions);
    }

    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        // An undefined node is refused here along with a true one. In a false node all operands
        // are 0, so raising whichever is drawn makes the node true.
        if (dag.value(i) != 0) return false;
        return dag.pickIncreaseRandomOperand(i, decision, seed);
    }

    // Unlike the directed picks, this one also serves an undefined node, where any operand may be
    // the one to change.
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        const int64_t c = dag.value(i);
        if (c == kIntUndefined) return dag.pickChangeRandomOperand(i, decision, seed);
        if (c != 0) return dag.pickDecreaseInMask(i, decision, seed, truePositions);
        return dag.pickIncreaseRandomOperand(i, decision, seed);
    }

    // All operands count as candidates for an increase, even those already true, in line with the
    // draw in randomIncreaseCandidate.
    uint32_t nbIncreaseCandidates(Dag& dag, uint32_t i) override { return dag.operandCount(i); }
    uint32_t nbDecreaseCandidates(Dag& /*dag*/, uint32_t /*i*/) override { return truePositions.count(); }
    uint32_t randomIncreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override {
        return randomOperandPosition(dag, seed, i);
    }
    uint32_t randomDecreaseCandidate(Dag& dag, uint32_t i, uint32_t& seed) override {
        return truePositions.randomMember(seed, dag.operandCount(i));
    }

    // Number of operands true in their tentative values.
    uint32_t tTruesCount = 0;
    // Positions of the operands true in their committed values.
    S truePositions;
};

#define TARVEK_DECLARE_OR(S) extern template class NodeOrTemplate<S>;
TARVEK_SUBSET_KINDS(TARVEK_DECLARE_OR)
#undef TARVEK_DECLARE_OR

}  // namespace tarvek
