// Solves whose feasibility rests on the targeting search: equalities that
// random values never hit become feasible when violated constraints are
// traced down to one decision and a value; and walks that meet user
// functions, native calls, arrays and lists end.

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "ApiTestSupport.h"

namespace tarvek {
namespace {

// A model built through the flat interface, with helpers for its decisions
// and expressions.
struct Model : FlatModel {
    // Adds left == right as a constraint; returns the equality.
    int equal(int left, int right) {
        const int e = make(QZ_OP_EQ, {left, right});
        qz_add_constraint(s, e);
        return e;
    }
    int times(long long c, int x) { return make(QZ_OP_PROD, {ic(c), x}); }

    // One thread, a fixed seed, one phase of the given iteration budget.
    void solve(long long iterations, int targetingLevel) {
        qz_set_verbosity(s, 0);
        qz_set_nb_threads(s, 1);
        qz_set_seed(s, 3);
        qz_set_advanced_param(s, "targetingLevel", targetingLevel);
        const int p = qz_add_phase(s);
        qz_phase_set_iteration_limit(s, p, iterations);
        qz_solve(s);
    }
    long long iterations() { return qz_stats_get_nb_iterations(s, 0); }
    bool holds(int e) { return qz_expr_get_int_value(s, e) == 1; }
};

// A value in [lo, hi] from a linear congruential generator.
struct Draw {
    uint32_t x;
    long long operator()(long long lo, long long hi) {
        x = x * 1664525u + 1013904223u;
        const uint64_t y = (static_cast<uint64_t>(x) << 32) | (x * 22695477u + 1u);
        return lo + static_cast<long long>(y % static_cast<uint64_t>(hi - lo + 1));
    }
};

// Twenty independent equalities, each with a solution inside its bounds:
// the right-hand sides are the expressions' values at points drawn from a
// fixed seed. `wide` lists the integer equalities over domains 10^9 wide.
struct Equalities {
    Model m;
    std::vector<int> all;
    std::vector<int> wide;

    // Without bound inference the equalities a x + b = c are left to the
    // search instead of fixing x at close.
    explicit Equalities(bool boundInference = true) {
        if (!boundInference) {
            qz_set_advanced_param(m.s, "computeBoundsEnabled", 0);
            qz_set_advanced_param(m.s, "inferBoundsEnabled", 0);
        }
        Draw draw{20240917};
        const long long G = 1000000000;
        // a x + b = c, four times, with 3x + 7 among them.
        for (const auto& [a, b] :
             {std::pair{3LL, 7LL}, std::pair{-11LL, 5LL}, std::pair{17LL, -1000LL}, std::pair{2LL, 1LL}}) {
            const int x = m.intVar(0, G);
            wide.push_back(m.equal(m.make(QZ_OP_SUM, {m.times(a, x), m.ic(b)}), m.ic(a * draw(0, G) + b)));
        }
        // |u - v| = d, max(a, b, c) = m and iif(k, s, t) = w, three times each.
        for (int k = 0; k < 3; ++k) {
            const int u = m.intVar(0, G), v = m.intVar(0, G);
            wide.push_back(m.equal(m.make(QZ_OP_DIST, {u, v}), m.ic(std::llabs(draw(0, G) - draw(0, G)))));
            const int a = m.intVar(0, G), b = m.intVar(0, G), c = m.intVar(0, G);
            wide.push_back(m.equal(m.make(QZ_OP_MAX, {a, b, c}), m.ic(draw(1, G))));
            const int choice = m.make(QZ_OP_BOOL);
            const int s = m.intVar(0, G), t = m.intVar(0, G);
            wide.push_back(m.equal(m.make(QZ_OP_IIF, {choice, s, t}), m.ic(draw(1, G))));
        }
        // squares[i] = 7052^2 and another square, over the squares of 0 .. 9999.
        const int squares = m.make(QZ_OP_ARRAY);
        for (long long k = 0; k < 10000; ++k) qz_expr_add_operand(m.s, squares, m.ic(k * k));
        for (long long root : {7052LL, draw(0, 9999)}) {
            const int i = m.intVar(0, 9999);
            all.push_back(m.equal(m.make(QZ_OP_AT, {squares, i}), m.ic(root * root)));
        }
        // x / y = 7.25 and x / y = 0.4 over floats.
        for (double q : {7.25, 0.4}) {
            const int x = m.floatVar(1, 1000), y = m.floatVar(1, 1000);
            all.push_back(m.equal(m.make(QZ_OP_DIV, {x, y}), m.dc(q)));
        }
        // floor(f) = k, three times.
        for (int k = 0; k < 3; ++k) {
            const int f = m.floatVar(0, 1e6);
            all.push_back(m.equal(m.make(QZ_OP_FLOOR, {f}), m.ic(draw(0, 999999))));
        }
        all.insert(all.end(), wide.begin(), wide.end());
        qz_add_objective(m.s, m.make(QZ_OP_BOOL), QZ_OBJECTIVE_MINIMIZE);
        qz_close(m.s);
    }

    int violated() {
        int n = 0;
        for (int e : all) n += m.holds(e) ? 0 : 1;
        return n;
    }
};

class TargetingSolveTest : public ApiTest {};

TEST_F(TargetingSolveTest, EqualitiesBecomeFeasibleThroughTargeting) {
    for (bool amplifier : {true, false}) {
        SCOPED_TRACE(amplifier ? "amplifier on" : "amplifier off");
        Equalities model;
        ASSERT_EQ(model.all.size(), 20u);
        ASSERT_EQ(model.violated(), 20);
        qz_set_advanced_param(model.m.s, "amplifierEnabled", amplifier);
        model.m.solve(20000, 5);
        expectNoReport();
        EXPECT_EQ(model.violated(), 0);
        EXPECT_NE(qz_get_solution_status(model.m.s), QZ_STATUS_INFEASIBLE);
        // Feasible, the objective (a free boolean) is at its bound at once:
        // the phase ends early.
        EXPECT_LT(model.m.iterations(), 20000);
    }
}

// Without targeting the integer equalities stay violated. (The amplifier,
// which extends every improving step until it stops improving, walks such
// violations down by itself; it is off here so that only the random values
// of the flips remain; and bound inference, which solves a x + b = c at
// close, is off too.)
TEST_F(TargetingSolveTest, WithoutTargetingWideIntegerEqualitiesStayViolated) {
    Equalities model(false);
    qz_set_advanced_param(model.m.s, "amplifierEnabled", 0);
    // The sequences' follow-up flips target whatever the level.
    qz_set_advanced_param(model.m.s, "moveSequenceEnabled", 0);
    model.m.solve(20000, 0);
    expectNoReport();
    ASSERT_EQ(model.m.iterations(), 20000);
    for (int e : model.wide) EXPECT_FALSE(model.m.holds(e)) << "equality " << e;
}

// --- Walks that meet functions, native calls, arrays and lists ---

double nativeSum(BSolver* solver, ExternalBuffer* buffer, void*) {
    return qz_buffer_get_double_value(solver, buffer, 0) + qz_buffer_get_double_value(solver, buffer, 1);
}

TEST_F(TargetingSolveTest, FullTargetingEndsOnFunctionsNativeCallsArraysAndLists) {
    Model m;
    // A user function call: square(x) == 49 over an integer argument.
    const int x = m.intVar(-100, 100);
    const int arg = m.make(QZ_OP_ARGUMENT);
    const int square = m.make(QZ_OP_FUNCTION, {arg, m.make(QZ_OP_PROD, {arg, arg})});
    m.equal(m.make(QZ_OP_CALL, {square, x}), m.ic(49));
    // A native call: f + g == 3.5.
    const int f = m.floatVar(0, 10);
    const int g = m.floatVar(0, 10);
    const int native = qz_create_native_function(m.s, &nativeSum, nullptr);
    m.equal(m.make(QZ_OP_CALL, {native, f, g}), m.dc(3.5));
    // An array of expressions indexed by a decision.
    const int y = m.intVar(0, 10);
    const int values = m.make(QZ_OP_ARRAY, {m.make(QZ_OP_SUM, {y, m.ic(1)}), m.times(2, y), m.ic(4)});
    const int i = m.intVar(0, 2);
    m.equal(m.make(QZ_OP_AT, {values, i}), m.ic(9));
    // Lists: two lists over 0 .. 5 that partition it, the first with 2 elements.
    const int l0 = m.make(QZ_OP_LIST, {m.ic(6)});
    const int l1 = m.make(QZ_OP_LIST, {m.ic(6)});
    qz_add_constraint(m.s, m.make(QZ_OP_PARTITION, {l0, l1}));
    m.equal(m.make(QZ_OP_COUNT, {l0}), m.ic(2));
    m.equal(m.make(QZ_OP_INDEXOF, {l1, m.ic(3)}), m.ic(0));
    m.equal(m.make(QZ_OP_AT, {l0, m.ic(0)}), m.ic(5));
    qz_add_objective(m.s, m.make(QZ_OP_SUM, {x, y}), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(m.s);
    m.solve(3000, 10);
    expectNoReport();
    EXPECT_LE(m.iterations(), 3000);
    EXPECT_GT(m.iterations(), 0);
}

}  // namespace
}  // namespace tarvek
