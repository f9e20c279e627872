#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/ValueWord.h"

namespace tarvek::testing {

// A kernel graph built by hand: append nodes, name the constraints and
// objectives, then close it in the order of a model close, with optional
// bound tightenings between the two closing stages (what bound inference
// would have found).
struct GraphBuilder {
    std::unique_ptr<DagFixedFields> graph = std::make_unique<DagFixedFields>();
    struct Bound {
        uint32_t node;
        int64_t lower;
        int64_t upper;
    };
    std::vector<Bound> bounds;

    uint32_t boolean() { return graph->addNode(kindBoolean, {}, {}); }
    uint32_t integer() { return graph->addNode(kindInteger, {}, {}); }
    uint32_t real() { return graph->addNode(kindFloat, {}, {}); }
    uint32_t constant(int64_t v) { return graph->addIntConstant(v); }
    uint32_t doubleConstant(double v) { return graph->addDoubleConstant(v); }
    uint32_t node(uint8_t kind, std::initializer_list<uint32_t> operands,
                  std::initializer_list<int64_t> coefficients = {}) {
        return graph->addNode(kind, operands, coefficients);
    }
    uint32_t sum(std::initializer_list<uint32_t> operands, int64_t constantTerm = 0) {
        return graph->addNode(kindSum, operands, {constantTerm});
    }
    void constraint(uint32_t n) { graph->constraints.push_back(n); }
    void objective(uint32_t n, int32_t direction = 0) { graph->addObjective(n, direction); }
    void bound(uint32_t n, int64_t lower, int64_t upper) { bounds.push_back({n, lower, upper}); }

    DagFixedFields& close(int32_t maxPriority = 8) {
        graph->closeGraph(maxPriority);
        for (const Bound& b : bounds) graph->tightenBounds(b.node, b.lower, b.upper);
        graph->closeSearchData();
        return *graph;
    }
};

}  // namespace tarvek::testing
