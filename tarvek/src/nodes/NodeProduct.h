#pragma once

#include <cstdint>

#include "nodes/Dag.h"
#include "nodes/NodeValue.h"

namespace tarvek {

// Base of the integer product templates. Operand check: at least one operand,
// a coefficient run holding the constant factor, a non-zero constant factor,
// and boolean or integer operands.
class NodeProduct : public NodeValue<long long> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    // The committed product of the constant and every operand defined and not
    // 0, whatever the position: the factor by which the targeting visitors
    // scale an operand.
    virtual int64_t productWithoutZerosAndNaN(const DagFixedFields& graph, uint32_t i, uint32_t position) = 0;
};

// Base of the double product templates. Operand check: at least one operand,
// a coefficient run holding the constant factor (which may be 0), and
// boolean, integer or double operands.
class NodeDoubleProduct : public NodeValue<double> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
};

}  // namespace tarvek
