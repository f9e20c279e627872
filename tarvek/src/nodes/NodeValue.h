#pragma once

#include <cstdint>

#include "nodes/Dag.h"
#include "nodes/Node.h"

namespace tarvek {

// Base of the scalar-valued nodes; T (long long or double) decides how the
// value pair is read and written. Subclasses provide computeTValue, the value
// of the node from its operands' tentative values.
template <typename T>
class NodeValue : public Node {
public:
    // The node's value from its operands' tentative values.
    virtual T computeTValue(Dag& dag, uint32_t i) = 0;

    void init(Dag& dag, uint32_t i) override;
    void evaluate(Dag& dag, uint32_t i) override;
    void commit(Dag& dag, uint32_t i) override;
    void rollback(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void print(Dag& dag, uint32_t i, std::ostream& out) override;
    int64_t intViolation(Dag& dag, uint32_t i) override;
    double doubleViolation(Dag& dag, uint32_t i) override;
    int64_t intTViolation(Dag& dag, uint32_t i) override;
    double doubleTViolation(Dag& dag, uint32_t i) override;

protected:
    // addViolationDelta of a node whose violation is the distance of its own
    // integer value to its bounds: nothing to do while the value is
    // unchanged, and no virtual call otherwise. Classes whose violation is
    // exactly that use it as their addViolationDelta.
    void addBoundViolationDelta(Dag& dag, uint32_t i, ViolationCounter& c) {
        const int64_t v = dag.value(i);
        const int64_t t = dag.tValue(i);
        if (v == t) return;
        const int64_t a = dag.intBoundViolation(i, v);
        const int64_t ta = dag.intBoundViolation(i, t);
        c.intViolation = wrappingAdd(c.intViolation, wrappingSub(ta, a));
        const uint32_t now = ta > 0 ? 1 : 0;
        const uint32_t before = a > 0 ? 1 : 0;
        if (now != before) {
            c.nbViolatedExpressions += now - before;
            if (dag.isConstraint(i)) c.nbViolatedConstraints += now - before;
        }
    }

    // A double word stored as the node's value: truncate of the source read
    // as a double (integer sources through int64ToDouble).
    static int64_t truncatedWord(Dag& dag, uint32_t i, int64_t source) {
        return doubleToWord(truncate(dag.wordAsDouble(i, source)));
    }
};

// Boolean nodes: values 0, 1 or undefined.
class NodeBoolean : public NodeValue<long long> {
public:
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void print(Dag& dag, uint32_t i, std::ostream& out) override;

    static bool isBooleanWord(int64_t w) { return w == 0 || w == 1 || w == kIntUndefined; }
};

extern template class NodeValue<long long>;
extern template class NodeValue<double>;

}  // namespace tarvek
