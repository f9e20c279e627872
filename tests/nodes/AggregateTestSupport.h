#pragma once

// Small fixtures of the aggregate node tests: a closed model and its Dag,
// moves of a few decisions, the members of a subset, kernel errors.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/KernelError.h"
#include "nodes/Dag.h"
#include "../support/ModelBuilder.h"

namespace tarvek::testing {

// A model under construction, then its Dag (no solution kept).
struct AggregateModel {
    ModelBuilder b;
    std::unique_ptr<Dag> dag;

    // Closes the graph with the node as objective; adjust may change bounds
    // of the closed graph before the Dag is built.
    Dag& open(uint32_t objective, const std::function<void(DagFixedFields&)>& adjust = {}) {
        b.objective(objective);
        DagFixedFields& g = b.close();
        if (adjust) adjust(g);
        dag = std::make_unique<Dag>(g, nullptr);
        return *dag;
    }

    // Sets the decisions and propagates the move; the caller commits or
    // rolls back.
    void move(std::initializer_list<std::pair<uint32_t, int64_t>> changes) {
        for (auto [d, w] : changes) dag->setDecisionValue(d, w);
        dag->propagate(-1);
    }
    void commitMove(std::initializer_list<std::pair<uint32_t, int64_t>> changes) {
        move(changes);
        dag->commit();
    }
};

// Members of a subset in ascending order.
template <typename S>
std::vector<uint32_t> members(const S& s, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < n; ++k) {
        if (s.contains(k, n)) out.push_back(k);
    }
    return out;
}

// Runs f and expects a KernelError with the code and message.
inline void expectKernelError(const std::function<void()>& f, int code, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no KernelError, expected: " << message;
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.message(), message);
    }
}

// What a node's print writes.
inline std::string printed(Dag& dag, uint32_t i) {
    std::ostringstream out;
    dag.node(i).print(dag, i, out);
    return out.str();
}

}  // namespace tarvek::testing
