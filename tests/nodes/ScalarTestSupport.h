#pragma once

// Small graphs for the tests of the scalar, array and native-call nodes: a
// graph built with ModelBuilder, a Dag over it, and a probe operand that
// shows which way a pick asked it to move.

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kernel/KernelError.h"
#include "nodes/ConstArrayShapes.h"
#include "nodes/Dag.h"
#include "../support/ModelBuilder.h"

namespace tarvek::testing {

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();

// A closed graph with its constant-array shapes and one Dag over it.
class Evaluation {
public:
    // Closes the builder's graph; the first objective is added on `root`
    // unless the builder has one already.
    explicit Evaluation(ModelBuilder& builder) {
        if (builder.graph().objectives.empty()) throw std::logic_error("no objective");
        builder.close();
        graph_ = builder.release();
        shapes_ = std::make_unique<ConstArrayShapes>(*graph_);
        shapes_->computeAll();
        graph_->constArrayShapes = shapes_.get();
        dag_ = std::make_unique<Dag>(*graph_, nullptr);
    }

    Dag& dag() { return *dag_; }
    const DagFixedFields& graph() const { return *graph_; }

    // Sets decisions and commits the move.
    void set(std::initializer_list<std::pair<uint32_t, int64_t>> values) {
        for (auto [d, w] : values) dag_->setDecisionValue(d, w);
        dag_->propagate(-1);
        dag_->commit();
    }
    void setDouble(uint32_t d, double x) { set({{d, doubleToWord(x)}}); }

    int64_t value(uint32_t i) const { return dag_->value(i); }
    double doubleValue(uint32_t i) const { return dag_->doubleValue(i); }

private:
    std::unique_ptr<DagFixedFields> graph_;
    std::unique_ptr<ConstArrayShapes> shapes_;
    std::unique_ptr<Dag> dag_;
};

// An integer operand that reports the direction a pick asks of it: the sum
// offset + down + up of a boolean decision `down` set to 1 and a boolean
// decision `up` left at 0. Asked to decrease, it answers `down`; to increase,
// `up`; to change, either, as its coin falls.
struct Probe {
    uint32_t node = 0;
    uint32_t down = 0;
    uint32_t up = 0;

    static Probe make(ModelBuilder& b, int64_t offset) {
        Probe p;
        p.down = b.boolDecision();
        p.up = b.boolDecision();
        p.node = b.sum({p.down, p.up}, offset);
        return p;
    }
    // Commits down = 1, so that the probe's value is offset + 1.
    void arm(Evaluation& e) const { e.set({{down, 1}}); }
};

enum class Asked { fail, decrease, increase, change };

inline const char* askedName(Asked a) {
    switch (a) {
        case Asked::fail: return "fail";
        case Asked::decrease: return "decrease";
        case Asked::increase: return "increase";
        case Asked::change: return "change";
    }
    return "";
}

// What a pick asked of the probe over many seeds. A pick that reached a
// decision other than the probe's counts as a failure of the test.
inline Asked askedOf(Dag& dag, const Probe& probe,
                     const std::function<bool(uint32_t&, uint32_t&)>& pick) {
    std::set<uint32_t> answers;
    bool failed = false;
    for (uint32_t s = 1; s <= 64; ++s) {
        uint32_t seed = s * 2654435761u;
        uint32_t d = UINT32_MAX;
        const bool ok = pick(d, seed);
        EXPECT_EQ(dag.pickDepth(), 0u);
        if (!ok) {
            failed = true;
            continue;
        }
        EXPECT_TRUE(d == probe.down || d == probe.up) << "pick answered node " << d;
        answers.insert(d);
    }
    if (answers.empty()) return Asked::fail;
    if (answers.size() == 2) return Asked::change;
    // A change through the probe also fails some of the time.
    if (failed) return Asked::change;
    return *answers.begin() == probe.down ? Asked::decrease : Asked::increase;
}

inline Asked askedDecrease(Dag& dag, uint32_t node, const Probe& probe) {
    return askedOf(dag, probe, [&](uint32_t& d, uint32_t& s) { return dag.pickDecrease(node, d, s); });
}
inline Asked askedIncrease(Dag& dag, uint32_t node, const Probe& probe) {
    return askedOf(dag, probe, [&](uint32_t& d, uint32_t& s) { return dag.pickIncrease(node, d, s); });
}
inline Asked askedChange(Dag& dag, uint32_t node, const Probe& probe) {
    return askedOf(dag, probe, [&](uint32_t& d, uint32_t& s) { return dag.pickChange(node, d, s); });
}

// The KernelError that f throws; a test failure when it throws none.
template <typename F>
KernelError kernelErrorOf(F&& f) {
    try {
        f();
    } catch (const KernelError& error) {
        return error;
    }
    ADD_FAILURE() << "no KernelError";
    return KernelError(-1, "");
}

// The message of the operand check of a graph whose objective is `node`.
inline std::string checkMessage(ModelBuilder& b, uint32_t node) {
    b.objective(node);
    KernelError error = kernelErrorOf([&] { Evaluation e(b); });
    EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
    return error.message();
}

}  // namespace tarvek::testing
