// The gradient, quasi-Newton and coordinate-search moves: what each attempt
// sets, their memories across attempts, their windows and names, and how far
// each one alone takes a bound-constrained quadratic.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "moves/DerivativeEngine.h"
#include "moves/FloatGradient.h"
#include "moves/LBFGS.h"
#include "moves/LineSearch.h"
#include "moves/SOLS.h"
#include "ContinuousTestSupport.h"

namespace tarvek {
namespace {

using testing::attemptStrictly;
using testing::ContinuousState;

using MoveFactory = std::function<std::unique_ptr<Move>(ContinuousContext*)>;

template <typename M>
MoveFactory factory() {
    return [](ContinuousContext* c) { return std::make_unique<M>(c); };
}

struct MoveCase {
    const char* name;
    MoveFactory make;
};

const std::vector<MoveCase>& allMoves() {
    static const std::vector<MoveCase> cases = {
        {"Gradient", factory<FloatGradient>()},
        {"DirectGradient", factory<FloatDirectGradient>()},
        {"DirectGradientSub", factory<FloatDirectGradientSub>()},
        {"SOLS", factory<SOLS>()},
        {"SOLSSub", factory<SOLSSub>()},
        {"ConjugateGradient", factory<FloatConjugateGradient>()},
        {"L-BFGS", factory<LBFGS>()},
        {"BFGS", factory<BFGS>()},
    };
    return cases;
}

// Each move alone, judged strictly (every strict decrease kept), takes the
// quadratic within 1e-6 of its optimum in 10,000 attempts, minimising f and
// maximising -f, and leaves a consistent state.
TEST(ContinuousMovesTest, EachMoveAloneReachesTheQuadraticsOptimum) {
    const double optimum = testing::quadraticOptimum();
    for (const MoveCase& m : allMoves()) {
        for (bool maximise : {false, true}) {
            ContinuousState s;
            const std::vector<uint32_t> x = testing::buildQuadratic(s, maximise);
            s.build();
            std::unique_ptr<Move> move = m.make(s.context.get());
            int attempts = 0;
            for (; attempts < 10000; ++attempts) {
                attemptStrictly(s, *move);
                const double f = maximise ? -s.objectiveValue() : s.objectiveValue();
                if (std::fabs(f - optimum) <= 1e-6) break;
            }
            const double f = maximise ? -s.objectiveValue() : s.objectiveValue();
            EXPECT_NEAR(f, optimum, 1e-6) << m.name << (maximise ? " maximising -f" : " minimising f");
            // The committed state is that of the decisions it holds.
            std::vector<double> point;
            for (uint32_t d : x) point.push_back(s.dag->doubleValue(d));
            EXPECT_NEAR(f, testing::quadraticValue(point), 1e-9) << m.name;
            EXPECT_TRUE(s.dag->isCorrectlyCommitted()) << m.name;
            std::printf("%s %d %d\n", m.name, maximise, attempts);
        }
    }
}

}  // namespace
}  // namespace tarvek
