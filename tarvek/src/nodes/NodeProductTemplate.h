#pragma once

#include <cstdint>
#include <ostream>

#include "nodes/NodeScalarSumTemplate.h"
#include "nodes/NodeProduct.h"
#include "nodes/NodeVisitor.h"
#include "nodes/SubsetKinds.h"

namespace tarvek {

// Integer product of a constant factor and boolean or integer operands,
// modulo 2^64. During a move the node follows its operands at O(1) each: it
// counts the zero and the undefined operands apart and keeps the product of
// the others, dividing out an operand's old value and multiplying in its new
// one. The division is exact only while that product has not wrapped, so the
// node remembers whether it is exact; once it is not (or a division would be
// the trapping -2^63 / -1), the move's update recomputes it from the operands.
// The node keeps no subset; its ten subset kinds behave identically.
template <typename S, typename ConstantSelector>
class NodeProductTemplate final : public NodeProduct {
public:
    NodeProductTemplate(Dag& /*dag*/, uint32_t /*i*/) {}

    // The constant times every tentative operand defined and not 0, in
    // position order, modulo 2^64; exact is false when a step overflowed.
    static int64_t productOfDefinedNonZeros(Dag& dag, uint32_t i, bool& exact) {
        const uint32_t n = dag.operandCount(i);
        int64_t p = ConstantSelector::constant(dag, i, n);
        exact = true;
        for (uint32_t k = 0; k < n; ++k) {
            int64_t x = dag.tValue(dag.operand(i, k));
            if (x == kIntUndefined || x == 0) continue;
            int64_t r;
            if (__builtin_mul_overflow(p, x, &r)) exact = false;
            p = wrappingMul(p, x);
        }
        return p;
    }
    static int64_t computeTValueWithoutZerosAndNaN(Dag& dag, uint32_t i) {
        bool exact;
        return productOfDefinedNonZeros(dag, i, exact);
    }
    static uint32_t computeTNaNCount(Dag& dag, uint32_t i) { return countOperands(dag, i, kIntUndefined); }
    static uint32_t computeTZerosCount(Dag& dag, uint32_t i) { return countOperands(dag, i, 0); }

    long long computeTValue(Dag& dag, uint32_t i) override {
        const uint32_t n = dag.operandCount(i);
        int64_t p = ConstantSelector::constant(dag, i, n);
        for (uint32_t k = 0; k < n; ++k) {
            int64_t x = dag.tValue(dag.operand(i, k));
            if (x == kIntUndefined) return kIntUndefined;
            p = wrappingMul(p, x);
        }
        return p;
    }

    void init(Dag& dag, uint32_t i) override {
        checkChildren(dag, i);
        int64_t v = computeTValue(dag, i);
        dag.setValue(i, v);
        dag.setTValue(i, v);
        productWithoutZerosAndNaN_ = tProductWithoutZerosAndNaN_ = productOfDefinedNonZeros(dag, i, productExact_);
        tProductExact_ = productExact_;
        NaNCount = tNaNCount = computeTNaNCount(dag, i);
        zerosCount = tZerosCount = computeTZerosCount(dag, i);
    }

    void childChanged(Dag& dag, uint32_t /*i*/, uint32_t /*position*/, uint32_t child) override {
        const int64_t v = dag.value(child);
        const int64_t t = dag.tValue(child);
        if (t == kIntUndefined && v != kIntUndefined) ++tNaNCount;
        else if (v == kIntUndefined && t != kIntUndefined) --tNaNCount;
        if (t == 0 && v != 0) ++tZerosCount;
        else if (v == 0 && t != 0) --tZerosCount;
        if (!tProductExact_) return;
        if (v != kIntUndefined && v != 0) {
            if (tProductWithoutZerosAndNaN_ == kIntUndefined && v == -1) {
                // The quotient 2^63 does not fit: recompute at update.
                tProductExact_ = false;
                return;
            }
            tProductWithoutZerosAndNaN_ /= v;
        }
        if (t != kIntUndefined && t != 0) {
            int64_t r;
            if (__builtin_mul_overflow(tProductWithoutZerosAndNaN_, t, &r)) {
                tProductExact_ = false;
                return;
            }
            tProductWithoutZerosAndNaN_ = r;
        }
    }

    void update(Dag& dag, uint32_t i) override {
        if (!tProductExact_) tProductWithoutZerosAndNaN_ = productOfDefinedNonZeros(dag, i, tProductExact_);
        if (tNaNCount > 0) dag.setTValue(i, kIntUndefined);
        else if (tZerosCount > 0) dag.setTValue(i, 0);
        else dag.setTValue(i, tProductWithoutZerosAndNaN_);
    }

    void commit(Dag& dag, uint32_t i) override {
        productWithoutZerosAndNaN_ = tProductWithoutZerosAndNaN_;
        productExact_ = tProductExact_;
        NaNCount = tNaNCount;
        zerosCount = tZerosCount;
        dag.setValue(i, dag.tValue(i));
    }

    void rollback(Dag& dag, uint32_t i) override {
        tProductWithoutZerosAndNaN_ = productWithoutZerosAndNaN_;
        tProductExact_ = productExact_;
        tNaNCount = NaNCount;
        tZerosCount = zerosCount;
        dag.setTValue(i, dag.value(i));
    }

    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override {
        const int64_t product = computeTValueWithoutZerosAndNaN(dag, i);
        const uint32_t nanCount = computeTNaNCount(dag, i);
        const uint32_t zeros = computeTZerosCount(dag, i);
        return dag.value(i) == static_cast<int64_t>(computeTValue(dag, i)) && productWithoutZerosAndNaN_ == product &&
               tProductWithoutZerosAndNaN_ == product && tNaNCount == nanCount && NaNCount == nanCount &&
               tZerosCount == zeros && zerosCount == zeros;
    }

    void print(Dag& dag, uint32_t i, std::ostream& out) override {
        NodeValue<long long>::print(dag, i, out);
        const auto data = dag.graph().coefficientsOf(i);
        for (size_t e = 0; e < data.size(); ++e) out << "data[" << e << "]=" << data[e] << " " << std::endl;
        out << "computeTValueWithoutZerosAndNaN=" << computeTValueWithoutZerosAndNaN(dag, i) << std::endl;
        out << "tProductWithoutZerosAndNaN_=" << tProductWithoutZerosAndNaN_ << std::endl;
        out << "productWithoutZerosAndNaN_=" << productWithoutZerosAndNaN_ << std::endl;
        out << "computeTNaNCount=" << computeTNaNCount(dag, i) << std::endl;
        out << "tNaNCount=" << tNaNCount << std::endl;
        out << "NaNCount=" << NaNCount << std::endl;
        out << "computeTZerosCount=" << computeTZerosCount(dag, i) << std::endl;
        out << "tZerosCount=" << tZerosCount << std::endl;
        out << "zerosCount=" << zerosCount << std::endl;
        out << std::endl;
    }

    void accept(Dag& /*dag*/, NodeVisitor& visitor, uint32_t i) override { visitor.visitProductTemplate(*this, i); }

    // The direction in which an operand moves a product depends on the signs
    // of the others: ask a random operand for a random change.
    bool pickDecrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        if (dag.value(i) == kIntUndefined) return false;
        return dag.pickChangeRandomOperand(i, decision, seed);
    }
    bool pickIncrease(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        return pickDecrease(dag, i, decision, seed);
    }
    bool pickChange(Dag& dag, uint32_t i, uint32_t& decision, uint32_t& seed) override {
        return dag.pickChangeRandomOperand(i, decision, seed);
    }

    int64_t productWithoutZerosAndNaN(const DagFixedFields& /*graph*/, uint32_t /*i*/, uint32_t /*position*/) override {
        return productWithoutZerosAndNaN_;
    }

    int64_t productWithoutZerosAndNaN_ = 0;
    int64_t tProductWithoutZerosAndNaN_ = 0;
    uint32_t zerosCount = 0;
    uint32_t tZerosCount = 0;
    uint32_t NaNCount = 0;
    uint32_t tNaNCount = 0;
    // The kept products equal the true product of their factors (no step
    // wrapped), so that dividing out a factor is exact.
    bool productExact_ = true;
    bool tProductExact_ = true;

private:
    static uint32_t countOperands(Dag& dag, uint32_t i, int64_t word) {
        uint32_t count = 0;
        const uint32_t n = dag.operandCount(i);
        for (uint32_t k = 0; k < n; ++k) count += dag.tValue(dag.operand(i, k)) == word ? 1 : 0;
        return count;
    }
};

#define TARVEK_DECLARE_PRODUCT(S) extern template class NodeProductTemplate<S, IntConstantSelector>;
TARVEK_SUBSET_KINDS(TARVEK_DECLARE_PRODUCT)
#undef TARVEK_DECLARE_PRODUCT

}  // namespace tarvek
