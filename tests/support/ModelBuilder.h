#pragma once

// Builds small kernel graphs directly for the node and search tests: decisions
// with their bounds, constants, operators, constraints and objectives, then
// closes the graph the way the model close does.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"

namespace tarvek::testing {

class ModelBuilder {
public:
    ModelBuilder() : graph_(std::make_unique<DagFixedFields>()) {}

    DagFixedFields& graph() { return *graph_; }
    std::unique_ptr<DagFixedFields> release() { return std::move(graph_); }

    uint32_t boolDecision() { return graph_->addNode(kindBoolean, {}, {}); }

    uint32_t intDecision(int64_t lo, int64_t hi) {
        uint32_t l = constant(lo);
        uint32_t h = constant(hi);
        uint32_t x = graph_->addNode(kindInteger, {l, h}, {});
        bounds_.push_back({x, lo, hi});
        return x;
    }

    uint32_t floatDecision(double lo, double hi) {
        uint32_t l = doubleConstant(lo);
        uint32_t h = doubleConstant(hi);
        uint32_t x = graph_->addNode(kindFloat, {l, h}, {});
        bounds_.push_back({x, doubleToWord(lo), doubleToWord(hi)});
        return x;
    }

    uint32_t constant(int64_t v) { return graph_->addIntConstant(v); }
    uint32_t doubleConstant(double v) { return graph_->addDoubleConstant(v); }

    uint32_t node(uint8_t kind, std::vector<uint32_t> operands, std::vector<int64_t> coefficients = {}) {
        return graph_->addNode(kind, std::span<const uint32_t>(operands), std::span<const int64_t>(coefficients));
    }

    // Unit sum: constant + operands.
    uint32_t sum(std::vector<uint32_t> operands, int64_t constantTerm = 0) {
        return node(kindSum, std::move(operands), {constantTerm});
    }

    // Weighted sum: constant + sum of coefficients[k] * operands[k].
    uint32_t scalarSum(std::vector<uint32_t> operands, std::vector<int64_t> coefficients, int64_t constantTerm = 0) {
        coefficients.push_back(constantTerm);
        return node(kindScalarSum, std::move(operands), std::move(coefficients));
    }

    uint32_t binary(uint8_t kind, uint32_t a, uint32_t b) { return node(kind, {a, b}); }

    void constraint(uint32_t n) { graph_->constraints.push_back(n); }
    void objective(uint32_t n, int32_t direction = 0) { graph_->addObjective(n, direction); }

    // Closes the graph: structure, decision bounds, levels and classes. With
    // levelsByObjective, objective k serves level k + 1 (the nodes only it
    // needs move above level 0, when enough of them do).
    DagFixedFields& close(bool levelsByObjective = false, int32_t maxPriority = 8) {
        graph_->closeGraph(maxPriority);
        for (const Bound& b : bounds_) {
            graph_->lowerBound[b.node] = b.lower;
            graph_->upperBound[b.node] = b.upper;
        }
        if (levelsByObjective) {
            for (uint32_t k = 0; k < graph_->objectives.size(); ++k) graph_->objectiveLevelMask.set(k);
        }
        graph_->closeSearchData();
        return *graph_;
    }

private:
    struct Bound {
        uint32_t node;
        int64_t lower;
        int64_t upper;
    };
    std::unique_ptr<DagFixedFields> graph_;
    std::vector<Bound> bounds_;
};

}  // namespace tarvek::testing
