#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"
#include "search/Random.h"

namespace tarvek {

// A small random model over bounded integer and boolean decisions, checked
// by trying every assignment of the decisions.
class EnumeratedModel {
public:
    explicit EnumeratedModel(uint32_t seed) : seed_(seed) { solver.param().setVerbosity(0); }

    BModel& model() { return solver.model(); }

    // Calls visit for every assignment of the decisions.
    void enumerate(const std::function<void()>& visit) { enumerateFrom(0, visit); }

    // The constraints of the list hold and every objective is defined.
    bool holds(const std::vector<uint32_t>& constraints) {
        BSolution& s = solver.solution();
        for (uint32_t c : constraints) {
            s.computeValue(c);
            if (s.isUndefined(c) || s.word(c) != 1) return false;
        }
        for (uint32_t o : model().objectives()) {
            s.computeValue(o);
            if (s.isUndefined(o)) return false;
        }
        return true;
    }
    int64_t objectiveValue() {
        BSolution& s = solver.solution();
        s.computeValue(model().objective(0));
        return static_cast<int64_t>(s.word(model().objective(0)));
    }

    BSolver solver;
    std::vector<uint32_t> decisions;

protected:
    int64_t draw(int64_t lo, int64_t hi) { return randomInRange(seed_, lo, hi); }
    uint32_t make(int op, std::initializer_list<uint32_t> operands) {
        const uint32_t e = model().createExpression(op);
        for (uint32_t o : operands) model().addOperand(e, o);
        return e;
    }

    uint32_t seed_;

private:
    void enumerateFrom(size_t k, const std::function<void()>& visit) {
        if (k == decisions.size()) {
            visit();
            return;
        }
        const uint32_t d = decisions[k];
        const bool isBool = model().record(d).op == QZ_OP_BOOL;
        const int64_t lo = isBool ? 0 : model().constantIntValue(model().operand(d, 0));
        const int64_t hi = isBool ? 1 : model().constantIntValue(model().operand(d, 1));
        for (int64_t v = lo; v <= hi; ++v) {
            solver.solution().setIntValue(d, v);
            enumerateFrom(k + 1, visit);
        }
    }
};

// The solutions of a closed model as written: how many, and the best
// objective among them.
struct Enumerated {
    uint32_t solutions = 0;
    int64_t best = 0;
};

inline Enumerated enumerateSolutions(EnumeratedModel& m) {
    BModel& model = m.model();
    const bool maximise = model.objectiveDirection(0) == QZ_OBJECTIVE_MAXIMIZE;
    Enumerated e;
    e.best = maximise ? kIntMinusInfinity : kIntPlusInfinity;
    m.enumerate([&] {
        if (!m.holds(model.constraints())) return;
        ++e.solutions;
        const int64_t v = m.objectiveValue();
        e.best = maximise ? std::max(e.best, v) : std::min(e.best, v);
    });
    return e;
}

// Solves the closed model briefly on one thread and checks what the solver
// claims against the enumeration: a model closed inconsistent has no
// solution, a solution found satisfies the model as written, and one
// claimed optimal has the best objective. Returns the claimed status.
inline QzSolutionStatus expectClaimsHold(EnumeratedModel& m, const Enumerated& e, int seed) {
    BModel& model = m.model();
    BSolver* solver = &m.solver;
    qz_set_nb_threads(solver, 1);
    qz_set_seed(solver, seed);
    qz_add_phase(solver);
    qz_phase_set_iteration_limit(solver, 0, 3000);
    qz_solve(solver);
    const QzSolutionStatus claimed = qz_get_solution_status(solver);
    if (claimed == QZ_STATUS_INCONSISTENT) {
        EXPECT_EQ(e.solutions, 0u);
        return claimed;
    }
    if (claimed == QZ_STATUS_INFEASIBLE) return claimed;
    BSolution& s = m.solver.solution();
    const int64_t found = static_cast<int64_t>(s.word(model.objective(0)));
    s.invalidate();
    s.computeStatus();
    EXPECT_NE(s.status(), QZ_STATUS_INFEASIBLE) << "a solution claimed feasible violates the model";
    EXPECT_EQ(m.objectiveValue(), found);
    if (claimed == QZ_STATUS_OPTIMAL) {
        EXPECT_EQ(found, e.best);
    }
    return claimed;
}

}  // namespace tarvek
