// Whole black-box solves with the real sub-solves: Branin's function from
// three threads at once. Each solve takes about 40 seconds (a one-second
// sub-solve per iteration), hence the label "long".
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "BBApiTestSupport.h"
#include "api/qzbbapi.h"

namespace tarvekblackbox {
namespace {

// Branin's function on [-5, 10] x [0, 15]; its minimum is 0.397887 (three
// minimisers).
double branin(double x1, double x2) {
    const double pi = std::numbers::pi;
    const double a = x2 - 5.1 / (4 * pi * pi) * x1 * x1 + 5 / pi * x1 - 6;
    return a * a + 10 * (1 - 1 / (8 * pi)) * std::cos(x1) + 10;
}

double braninFunction(BBSolver* s, BBExternalBuffer* b, void*) {
    return branin(qzbb_buffer_get_double_value(s, b, 0), qzbb_buffer_get_double_value(s, b, 1));
}

struct Result {
    double reported = 0.0;
    double x1 = 0.0;
    double x2 = 0.0;
    QzBBState state = QZBB_STATE_MODELING;
};

class BraninLongTest : public BBApiTest {};

TEST_F(BraninLongTest, ThreeParallelSolvesOfFortyEvaluations) {
    constexpr double kOptimum = 0.397887;
    std::vector<Result> results(3);
    std::vector<std::thread> threads;
    for (int seed = 0; seed < 3; ++seed) {
        threads.emplace_back([seed, &results] {
            BBSolver* s = qzbb_create_solver();
            BBBuilder m{s};
            const int x1 = m.floatVar(-5, 10);
            const int x2 = m.floatVar(0, 15);
            const int call = m.objective(braninFunction, nullptr, {x1, x2});
            qzbb_close(s);
            qzbb_set_seed(s, seed);
            qzbb_set_evaluation_limit(s, 40);
            qzbb_solve(s);
            Result& r = results[static_cast<size_t>(seed)];
            r.reported = qzbb_expr_get_double_value(s, call);
            r.x1 = qzbb_expr_get_double_value(s, x1);
            r.x2 = qzbb_expr_get_double_value(s, x2);
            r.state = qzbb_get_state(s);
            qzbb_delete_solver(s);
        });
    }
    for (std::thread& t : threads) t.join();
    expectNoReport();
    int close = 0;
    for (const Result& r : results) {
        EXPECT_EQ(r.state, QZBB_STATE_STOPPED);
        EXPECT_EQ(r.reported, branin(r.x1, r.x2));
        EXPECT_GE(r.reported, kOptimum - 1e-6);
        close += r.reported <= kOptimum * 1.02 ? 1 : 0;
    }
    EXPECT_GE(close, 2) << results[0].reported << " " << results[1].reported << " " << results[2].reported;
}

}  // namespace
}  // namespace tarvekblackbox
