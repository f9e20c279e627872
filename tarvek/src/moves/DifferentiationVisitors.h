#pragma once

#include <cstdint>
#include <vector>

#include "kernel/Bitset.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

class Dag;
class DagFixedFields;

// The storage of the derivative sweeps over a kernel graph: per node a mark,
// a first derivative (an adjoint in reverse mode) and a second derivative;
// per rank a queue of marked nodes; and the list of the nodes a sweep wrote
// to, so that clearing costs what the sweep touched, not the graph's size.
// Between sweeps every entry is clear: marks off, derivatives 0, queues and
// the touched list empty. Nothing here allocates after construction.
class DerivativeSweep {
public:
    explicit DerivativeSweep(const DagFixedFields& graph);

    // Marks the node and appends it to its rank's queue, once per sweep.
    void schedule(uint32_t node) {
        if (visited.test(node)) return;
        visited.set(node);
        queues[rank_[node]].push_back(node);
        touched.push_back(node);
    }
    // Records a node whose derivatives the sweep writes without queueing it
    // (the seed of a forward sweep).
    void touch(uint32_t node) { touched.push_back(node); }
    // Clears every entry the sweep touched.
    void clear();

    Bitset visited;
    std::vector<double> first;
    std::vector<double> second;
    std::vector<std::vector<uint32_t>> queues;
    std::vector<uint32_t> touched;

private:
    const uint32_t* rank_;
};

// Reverse mode: a visited node passes its adjoint first[n] on to its
// operands (chain rule, one operator at a time) and schedules the operands
// that received a share. Reads the committed values, or the tentative ones
// when Tentative is set. An operand that is not scheduled receives nothing:
// abs at 0 and a power whose base is 0 stop the derivative, the untaken branch
// of a conditional and the operands of a minimum or maximum that do not
// attain it get nothing, a zero numerator leaves the denominator alone.
template <bool Tentative>
class ReverseDerivativeVisitor final : public NodeVisitor {
public:
    ReverseDerivativeVisitor(Dag& dag, DerivativeSweep& sweep) : dag_(&dag), sweep_(&sweep) {}

    void visitDoubleScalarSumTemplate(Node& node, uint32_t i) override;
    void visitDoubleScalarMinTemplate(Node&, uint32_t i) override { extremum(i); }
    void visitDoubleScalarMaxTemplate(Node&, uint32_t i) override { extremum(i); }
    void visitDoubleProductTemplate(Node& node, uint32_t i) override;
    void visitDoubleTan(Node& node, uint32_t i) override;
    void visitDoubleSqrt(Node& node, uint32_t i) override;
    void visitDoubleCos(Node& node, uint32_t i) override;
    void visitDoubleSin(Node& node, uint32_t i) override;
    void visitDoublePow(Node& node, uint32_t i) override;
    void visitDoubleLog(Node& node, uint32_t i) override;
    void visitDoubleDivide(Node& node, uint32_t i) override;
    void visitAbsDouble(Node& node, uint32_t i) override;
    void visitDoubleExp(Node& node, uint32_t i) override;
    void visitIfDouble(Node& node, uint32_t i) override;

private:
    double value(uint32_t i) const;
    // Adds the share to the operand's adjoint and schedules it.
    void pass(uint32_t operand, double share) {
        sweep_->first[operand] += share;
        sweep_->schedule(operand);
    }
    void extremum(uint32_t i);

    Dag* dag_;
    DerivativeSweep* sweep_;
};

// Reverse mode at the committed values, and at the tentative values.
using NodeVisitorReverseAD = ReverseDerivativeVisitor<false>;
using NodeVisitorTReverseAD = ReverseDerivativeVisitor<true>;

// Forward mode along one seeded decision at the committed values: a visited
// node computes first[n] (and, with Second, second[n]) from its operands',
// which are 0 off the paths from the seed. Products of any number of operands
// and powers whose base and exponent both vary are differentiated exactly.
//
// A sum is linear: instead of reading all its operands when it is visited,
// it receives each operand's share when that operand is reached, so that a
// sweep through a sum of many terms costs what the seed reaches, not the
// sum's size. The sweep calls accumulate for every parent that is a double
// sum; the sum's own visit then has nothing left to do.
template <bool Second>
class ForwardDerivativeVisitor final : public NodeVisitor {
public:
    ForwardDerivativeVisitor(Dag& dag, DerivativeSweep& sweep) : dag_(&dag), sweep_(&sweep) {}

    // Whether node i accumulates its operands' derivatives.
    bool accumulates(uint32_t i) const;
    // Adds the share of the operand at the given position of sum i.
    void accumulate(uint32_t i, uint32_t position, uint32_t operand);

    void visitDoubleScalarMinTemplate(Node&, uint32_t i) override { extremum(i); }
    void visitDoubleScalarMaxTemplate(Node&, uint32_t i) override { extremum(i); }
    void visitDoubleProductTemplate(Node& node, uint32_t i) override;
    void visitDoubleTan(Node& node, uint32_t i) override;
    void visitDoubleSqrt(Node& node, uint32_t i) override;
    void visitDoubleCos(Node& node, uint32_t i) override;
    void visitDoubleSin(Node& node, uint32_t i) override;
    void visitDoublePow(Node& node, uint32_t i) override;
    void visitDoubleLog(Node& node, uint32_t i) override;
    void visitDoubleDivide(Node& node, uint32_t i) override;
    void visitAbsDouble(Node& node, uint32_t i) override;
    void visitDoubleExp(Node& node, uint32_t i) override;
    void visitIfDouble(Node& node, uint32_t i) override;

private:
    void extremum(uint32_t i);
    // Sets the node's derivatives (the second one only with Second).
    void set(uint32_t i, double d, double e) {
        sweep_->first[i] = d;
        if constexpr (Second) sweep_->second[i] = e;
    }
    // The same derivatives times a factor: the rules of the operators whose
    // value follows one operand (copies, sign changes, weighted terms).
    void copyScaled(uint32_t i, uint32_t operand, double factor) {
        set(i, factor * sweep_->first[operand], Second ? factor * sweep_->second[operand] : 0.0);
    }

    Dag* dag_;
    DerivativeSweep* sweep_;
};

// First derivative; first and second derivatives.
using NodeVisitorForwardAD1 = ForwardDerivativeVisitor<false>;
using NodeVisitorForwardAD2 = ForwardDerivativeVisitor<true>;

extern template class ReverseDerivativeVisitor<false>;
extern template class ReverseDerivativeVisitor<true>;
extern template class ForwardDerivativeVisitor<false>;
extern template class ForwardDerivativeVisitor<true>;

}  // namespace tarvek
