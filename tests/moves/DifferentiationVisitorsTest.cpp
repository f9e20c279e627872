// The derivative rules of the double operators: on every differentiated
// operator, the reverse gradients (at committed and tentative values) and the
// forward first and second derivatives agree with finite differences of the
// same function computed apart in long double; and the rules' special cases,
// one visit at a time.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "moves/DerivativeEngine.h"
#include "moves/DifferentiationVisitors.h"
#include "search/Random.h"
#include "ContinuousTestSupport.h"

namespace tarvek {
namespace {

using testing::ContinuousState;
using testing::DoubleNodes;
using Real = long double;
using Function = std::function<Real(Real, Real, Real)>;

// Inner expressions with non-zero first and second derivatives along every
// decision, so that each rule's operand terms all count:
// u = 0.5 x^2 y + z + 0.3 and w = y z - 0.25 x + 1, both positive on the box.
struct Inner {
    // Node indices in the state's model, not values; they mean something only for the
    // ContinuousState that buildInner was given.
    uint32_t u;
    uint32_t w;
};

// With x in [0.5, 1.5], y in [0.6, 1.4] and z in [0.2, 0.9], u runs from 0.575 to 2.775. That
// keeps it inside the domain of the sqrt, log and real-exponent power cases that take it as
// operand.
Real u(Real x, Real y, Real z) { return 0.5L * x * x * y + z + 0.3L; }
Real w(Real x, Real y, Real z) { return y * z - 0.25L * x + 1; }

// Builds the same two formulas as u() and w() above, as nodes. The pairs must change together,
// since the functions supply the expected values for whatever is built here.
Inner buildInner(ContinuousState& s, uint32_t x, uint32_t y, uint32_t z) {
    DoubleNodes& n = s.nodes;
    // x is listed twice to get x^2, so even the inner product has a repeated operand, whose
    // partial is the sum over its occurrences: 0.5 x y + 0.5 x y = x y.
    return {n.weightedSum({n.product({x, x, y}, 0.5), z}, {1.0, 1.0}, 0.3),
            n.weightedSum({n.product({y, z}), x}, {1.0, -0.25}, 1.0)};
}

// One operator under test, given twice: build appends its nodes and returns the root's index, and
// f computes the same value directly from x, y and z. The test compares the two values before it
// compares any derivative.
struct OperatorCase {
    const char* name;
    std::function<uint32_t(ContinuousState&, uint32_t, uint32_t, uint32_t, Inner)> build;
    Function f;
};

// Makes a node of a raw kind whose constants are doubles, encoding each one as a 64-bit word. The
// order of the words belongs to the kind: the weighted max below passes one weight per operand and
// then its constant.
uint32_t kind(ContinuousState& s, uint8_t k, std::vector<uint32_t> operands, std::vector<double> words = {}) {
    std::vector<int64_t> w;
    for (double c : words) w.push_back(doubleToWord(c));
    return s.b.node(k, std::move(operands), std::move(w));
}

// The table is built on the first call and shared afterwards. The builders hold no model state, so
// each one can be run again on a fresh ContinuousState.
const std::vector<OperatorCase>& operatorCases() {
    static const std::vector<OperatorCase> cases = {
        {"unit sum", [](auto& s, auto x, auto, auto, Inner in) { return s.nodes.sum({in.u, in.w, x}, 1.5); },
         [](Real x, Real y, Real z) { return u(x, y, z) + w(x, y, z) + x + 1.5L; }},
        {"weighted sum",
         [](auto& s, auto, auto, auto, Inner in) { return s.nodes.weightedSum({in.u, in.w}, {2.5, -3}, 0.7); },
         [](Real x, Real y, Real z) { return 2.5L * u(x, y, z) - 3 * w(x, y, z) + 0.7L; }},
        {"product of one", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.product({in.u}, -2); },
         [](Real x, Real y, Real z) { return -2 * u(x, y, z); }},
        {"product of two", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.product({in.u, in.w}, 1.5); },
         [](Real x, Real y, Real z) { return 1.5L * u(x, y, z) * w(x, y, z); }},
        {"product of four, one repeated",
         [](auto& s, auto x, auto, auto, Inner in) { return s.nodes.product({in.u, in.w, in.u, x}, 0.5); },
         [](Real x, Real y, Real z) { return 0.5L * u(x, y, z) * w(x, y, z) * u(x, y, z) * x; }},
        {"division", [](auto& s, auto, auto, auto, Inner in) { return s.b.binary(kindDoubleDivide, in.u, in.w); },
         [](Real x, Real y, Real z) { return u(x, y, z) / w(x, y, z); }},
        {"power 3", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.pow(in.u, s.b.doubleConstant(3)); },
         [](Real x, Real y, Real z) { return std::pow(u(x, y, z), 3.0L); }},
        {"power 2", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.square(in.w); },
         [](Real x, Real y, Real z) { return w(x, y, z) * w(x, y, z); }},
        {"power 2.5", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.pow(in.u, s.b.doubleConstant(2.5)); },
         [](Real x, Real y, Real z) { return std::pow(u(x, y, z), 2.5L); }},
        {"power to a decision", [](auto& s, auto, auto y, auto, Inner in) { return s.nodes.pow(in.u, y); },
         [](Real x, Real y, Real z) { return std::pow(u(x, y, z), y); }},
        {"power, base and exponent varying",
         [](auto& s, auto, auto, auto, Inner in) { return s.nodes.pow(in.u, in.w); },
         [](Real x, Real y, Real z) { return std::pow(u(x, y, z), w(x, y, z)); }},
        {"sqrt", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.unary(kindDoubleSqrt, in.u); },
         [](Real x, Real y, Real z) { return std::sqrt(u(x, y, z)); }},
        {"log", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.unary(kindDoubleLog, in.u); },
         [](Real x, Real y, Real z) { return std::log(u(x, y, z)); }},
        {"exp", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.unary(kindDoubleExp, in.w); },
         [](Real x, Real y, Real z) { return std::exp(w(x, y, z)); }},
        {"sin", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.unary(kindDoubleSin, in.u); },
         [](Real x, Real y, Real z) { return std::sin(u(x, y, z)); }},
        {"cos", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.unary(kindDoubleCos, in.u); },
         [](Real x, Real y, Real z) { return std::cos(u(x, y, z)); }},
        {"tan",
         [](auto& s, auto, auto, auto, Inner in) {
             // w reaches at most 2.135 on the box, so halving it keeps the argument below 1.07,
             // clear of the pole of tan at pi/2 (about 1.57), where finite differences would break
             // down.
             return s.nodes.unary(kindDoubleTan, s.nodes.weightedSum({in.w}, {0.5}));
         },
         [](Real x, Real y, Real z) { return std::tan(0.5L * w(x, y, z)); }},
        {"abs of a negative", [](auto& s, auto, auto, auto, Inner in) {
             // w stays between 0.745 and 2.135, so w - 5 is negative at every drawn point and the
             // kink at 0 is never inside a difference step.
             return s.nodes.unary(kindDoubleAbs, s.nodes.weightedSum({in.w}, {1.0}, -5.0));
         },
         [](Real x, Real y, Real z) { return std::fabs(w(x, y, z) - 5); }},
        {"abs of a positive", [](auto& s, auto, auto, auto, Inner in) { return s.nodes.unary(kindDoubleAbs, in.u); },
         [](Real x, Real y, Real z) { return std::fabs(u(x, y, z)); }},
        {"unit min",
         [](auto& s, auto x, auto, auto, Inner in) { return kind(s, kindDoubleMin, {in.u, in.w, x}, {1e30}); },
         [](Real x, Real y, Real z) { return std::min({u(x, y, z), w(x, y, z), x}); }},
        {"weighted max",
         [](auto& s, auto, auto, auto, Inner in) {
             // On the box 2u is at least 1.15 while -w is negative, so the first operand leads
             // with no tie nearby, and the constant -1e30 is far below both.
             return kind(s, kindDoubleScalarMax, {in.u, in.w}, {2.0, -1.0, -1e30});
         },
         [](Real x, Real y, Real z) { return std::max(2 * u(x, y, z), -w(x, y, z)); }},
        {"conditional", [](auto& s, auto, auto, auto, Inner in) {
             // The value can jump where u = w, so the finite differences are meaningful only while
             // all their sample points, at most 2e-3 away along one coordinate, fall on the same
             // side of that surface. New points or a new seed have to respect this, and likewise
             // ties in the min case.
             const uint32_t condition = s.b.binary(kindDoubleGt, in.u, in.w);
             return kind(s, kindDoubleIf, {condition, s.nodes.product({in.u, in.u}), in.w});
         },
         [](Real x, Real y, Real z) { return u(x, y, z) > w(x, y, z) ? u(x, y, z) * u(x, y, z) : w(x, y, z); }},
    };
    return cases;
}

// Finite differences of f along coordinate k (Richardson-extrapolated
// central differences for the first derivative, the five-point stencil for
// the second), in long double.
Real coordinate(int k, int i) { return k == i ? 1 : 0; }

// f at the point p with only coordinate k shifted by t; p itself is left as it is, and t = 0 gives
// f(p).
Real along(const Function& f, const Real* p, int k, Real t) {
    return f(p[0] + t * coordinate(k, 0), p[1] + t * coordinate(k, 1), p[2] + t * coordinate(k, 2));
}

// A central difference has an error of about c h^2, and at h / 2 a quarter of that, so the
// combination (4 A - B) / 3 cancels it. For t^3 at 1, central(h) is 3 + h^2 and central(h / 2) is
// 3 + h^2 / 4, which combine to exactly 3.
Real firstDifference(const Function& f, const Real* p, int k) {
    const Real h = 1e-4L;
    auto central = [&](Real s) { return (along(f, p, k, s) - along(f, p, k, -s)) / (2 * s); };
    return (4 * central(h / 2) - central(h)) / 3;
}

Real secondDifference(const Function& f, const Real* p, int k) {
    // A larger step than for the first derivative, because rounding errors are divided by h^2 here
    // instead of h. At 1e-3 they stay far below the 1e-5 tolerance even where long double is no
    // wider than double.
    const Real h = 1e-3L;
    // The weights -1, 16, -30, 16, -1 sum to 0, so a constant gives 0. For t^2 at 0 they give (-4
    // + 16 + 16 - 4) h^2 / (12 h^2) = 2, the exact second derivative.
    return (-along(f, p, k, 2 * h) + 16 * along(f, p, k, h) - 30 * along(f, p, k, 0) + 16 * along(f, p, k, -h) -
            along(f, p, k, -2 * h)) /
           (12 * h * h);
}

// Relative agreement at 1e-5, with an absolute floor for derivatives near 0.
void expectAgree(double actual, Real expected, const std::string& what) {
    // The tolerance scales with the expected value: 200 allows a gap of 0.002, while 0.01 still
    // allows 1e-5. A NaN on either side fails, since no comparison with it holds.
    const double e = static_cast<double>(expected);
    EXPECT_NEAR(actual, e, 1e-5 * std::max(1.0, std::fabs(e))) << what;
}

// For each operator and both objective directions, commits three points inside the box and checks
// every derivative the engine offers there, then the tentative gradient at a shifted point. Each
// combination gets its own state, so no nodes or sweep storage carry over.
TEST(DifferentiationVisitorsTest, EveryOperatorAgreesWithFiniteDifferences) {
    for (const OperatorCase& c : operatorCases()) {
        for (bool maximise : {false, true}) {
            ContinuousState s;
            const uint32_t x = s.b.floatDecision(0.5, 1.5);
            const uint32_t y = s.b.floatDecision(0.6, 1.4);
            const uint32_t z = s.b.floatDecision(0.2, 0.9);
            const uint32_t objective = c.build(s, x, y, z, buildInner(s, x, y, z));
            s.b.objective(objective, maximise ? 1 : 0);
            s.build();
            ContinuousContext& context = *s.context;
            DerivativeEngine& engine = *context.derivativeEngine;
            // Everything below indexes g, gNew and the decisions with k = 0 to 2, so a different
            // dimension has to stop the test here.
            ASSERT_EQ(context.n, 3u);
            // The engine differentiates the function to be minimised, so under maximisation all
            // its derivatives, second ones included, are those of -f.
            const Real sign = maximise ? -1 : 1;
            uint32_t seed = 77;
            for (int point = 0; point < 3; ++point) {
                auto draw = [&](uint32_t d) {
                    const double lo = s.dag->lowerBoundAsDouble(d);
                    return lo + randomUnit(seed) * (s.dag->upperBoundAsDouble(d) - lo);
                };
                // Elements of a braced list are evaluated left to right, so the draws for x, y and
                // z happen in that order; as function arguments their order would be unspecified.
                s.commitDoubles({{x, draw(x)}, {y, draw(y)}, {z, draw(z)}});
                // Read back from the model instead of reusing the draws, so the differences are
                // taken exactly where the engine differentiates.
                const Real p[3] = {s.dag->doubleValue(x), s.dag->doubleValue(y), s.dag->doubleValue(z)};
                const std::string where = std::string(c.name) + (maximise ? " maximised" : "") + " at point " +
                                          std::to_string(point);
                const double f = s.objectiveValue();
                // Checks first that build and f describe the same function, because a mismatch
                // would otherwise look like a wrong derivative rule. No sign is applied: the
                // objective value keeps the model's own direction even when maximising.
                ASSERT_NEAR(f, static_cast<double>(c.f(p[0], p[1], p[2])), 1e-9 * std::max(1.0, std::fabs(f))) << where;
                // Fills context.g once for all three coordinates. The loop reads g[1] and g[2]
                // after forward sweeps for smaller k have run, so those sweeps must leave g alone.
                engine.gradient();
                for (int k = 0; k < 3; ++k) {
                    // Class order is the decisions' order here.
                    ASSERT_EQ(context.floatDecision(k), (std::vector<uint32_t>{x, y, z})[k]);
                    const Real first = sign * firstDifference(c.f, p, k);
                    const Real second = sign * secondDifference(c.f, p, k);
                    const std::string coordinate = ", coordinate " + std::to_string(k);
                    expectAgree(context.g[k], first, where + ", reverse" + coordinate);
                    expectAgree(engine.partialDerivative(k), first, where + ", forward" + coordinate);
                    const auto [d1, d2] = engine.partialDerivatives2(k);
                    expectAgree(d1, first, where + ", second-order sweep's first" + coordinate);
                    expectAgree(d2, second, where + ", second-order sweep" + coordinate);
                }
                // The tentative gradient at another point, the committed one unchanged.
                const Real q[3] = {p[0] * 0.9L + 0.1L, p[1], p[2] * 1.1L};
                // These writes are tentative, and propagateTrial has to carry them through the
                // nodes before tentativeGradient can read operand values at the new point.
                for (int k = 0; k < 3; ++k) context.setDecision(context.floatDecision(k), static_cast<double>(q[k]));
                context.propagateTrial();
                // The values the model holds are used, not q: z can be drawn up to 0.9, and 1.1
                // times that is 0.99, above its upper bound.
                const Real r[3] = {s.dag->doubleTValue(x), s.dag->doubleTValue(y), s.dag->doubleTValue(z)};
                engine.tentativeGradient();
                for (int k = 0; k < 3; ++k) {
                    expectAgree(context.gNew[k], sign * firstDifference(c.f, r, k),
                                where + ", tentative reverse, coordinate " + std::to_string(k));
                }
                // Drops the shifted point, so that the next iteration commits its draws on top of
                // committed values only.
                s.dag->rollback();
            }
        }
    }
}

// One visit of a rule on a hand-set adjoint or derivative, and what it
// leaves in the sweep's storage.
class OneVisit : public ::testing::Test {
protected:
    // Call it after the last node and objective are added: the sweep is made from the finished
    // graph, and all three visitors work on that one sweep, which is why it is created before
    // them.
    void build() {
        s.build();
        sweep = std::make_unique<DerivativeSweep>(s.dag->graph());
        reverse = std::make_unique<NodeVisitorReverseAD>(*s.dag, *sweep);
        forward = std::make_unique<NodeVisitorForwardAD1>(*s.dag, *sweep);
        forward2 = std::make_unique<NodeVisitorForwardAD2>(*s.dag, *sweep);
    }
    // Node i passes adjoint a on to its operands.
    void reverseVisit(uint32_t i, double a) {
        // This is a single visit, not a sweep: the operands receive their share of the adjoint but
        // are not visited in turn, so only direct operands of i can change.
        sweep->schedule(i);
        sweep->first[i] = a;
        s.dag->node(i).accept(*s.dag, *reverse, i);
    }
    // Node i's first derivative from the given operand derivatives.
    double forwardVisit(uint32_t i, const std::vector<std::pair<uint32_t, double>>& operands) {
        // An operand left out of the list counts as having derivative 0, provided the sweep was
        // cleared after the last visit. Otherwise it still holds what that visit wrote.
        for (const auto& [o, d] : operands) {
            sweep->touch(o);
            sweep->first[o] = d;
        }
        sweep->schedule(i);
        s.dag->node(i).accept(*s.dag, *forward, i);
        return sweep->first[i];
    }
    // Only first derivatives of the operands are set. Their second derivatives stay 0, so what
    // comes back in second[i] is the curvature of the rule itself.
    std::pair<double, double> forwardVisit2(uint32_t i, const std::vector<std::pair<uint32_t, double>>& operands) {
        for (const auto& [o, d] : operands) {
            sweep->touch(o);
            sweep->first[o] = d;
        }
        sweep->schedule(i);
        s.dag->node(i).accept(*s.dag, *forward2, i);
        return {sweep->first[i], sweep->second[i]};
    }
    double adjoint(uint32_t i) const { return sweep->first[i]; }
    // Tells an operand that was passed nothing from one that was reached with an adjoint of 0. A
    // rule that leaves an operand unscheduled spares a reverse sweep the work below it.
    bool scheduled(uint32_t i) const { return sweep->visited.test(i); }

    // The declaration order matters: members are destroyed in reverse, so the visitors go before
    // the sweep and the model they were built on.
    ContinuousState s;
    std::unique_ptr<DerivativeSweep> sweep;
    std::unique_ptr<NodeVisitorReverseAD> reverse;
    std::unique_ptr<NodeVisitorForwardAD1> forward;
    std::unique_ptr<NodeVisitorForwardAD2> forward2;
};

// At a tie the two directions differ. Reverse hands the full adjoint 2.5 to both a and b without
// splitting it, while forward follows the first tied operand alone and returns a's 3, neither b's
// 7 nor the sum 10.
TEST_F(OneVisit, TiedMaximumGivesEveryTiedOperandTheAdjointAndTheFirstLeadsForward) {
    const uint32_t a = s.b.floatDecision(0, 10);
    const uint32_t b = s.b.floatDecision(0, 10);
    const uint32_t c = s.b.floatDecision(0, 10);
    const uint32_t m = kind(s, kindDoubleMax, {a, b, c}, {-1e30});
    s.b.objective(m);
    build();
    s.commitDoubles({{a, 4}, {b, 4}, {c, 1}});
    reverseVisit(m, 2.5);
    EXPECT_EQ(adjoint(a), 2.5);
    EXPECT_EQ(adjoint(b), 2.5);
    EXPECT_EQ(adjoint(c), 0.0);
    EXPECT_FALSE(scheduled(c));
    // a and b still hold the adjoint 2.5 from the reverse visit, in the same array the forward
    // visit reads operand derivatives from.
    sweep->clear();
    EXPECT_EQ(forwardVisit(m, {{a, 3}, {b, 7}}), 3.0);
}

TEST_F(OneVisit, ConditionalPassesOnlyThroughItsSelectedBranch) {
    const uint32_t x = s.b.floatDecision(0, 10);
    const uint32_t y = s.b.floatDecision(0, 10);
    const uint32_t condition = s.b.binary(kindDoubleGt, x, y);
    const uint32_t conditional = kind(s, kindDoubleIf, {condition, x, y});
    s.b.objective(conditional);
    build();
    s.commitDoubles({{x, 1}, {y, 2}});  // condition 0: the third operand
    reverseVisit(conditional, 1.0);
    EXPECT_EQ(adjoint(x), 0.0);
    EXPECT_FALSE(scheduled(x));
    EXPECT_EQ(adjoint(y), 1.0);
    sweep->clear();
    // The result is y's derivative 3 unchanged; x's 5 belongs to the branch not taken.
    EXPECT_EQ(forwardVisit(conditional, {{x, 5}, {y, 3}}), 3.0);
}

// At x = 0 the partial along x is 2 y = 6, which cannot be had by dividing the product by x, as
// that is 0 / 0. The partial along y is 2 x = 0, so y gets nothing and is not scheduled.
TEST_F(OneVisit, ProductWithAZeroFactor) {
    const uint32_t x = s.b.floatDecision(-1, 1);
    const uint32_t y = s.b.floatDecision(-5, 5);
    const uint32_t p = s.nodes.product({x, y}, 2.0);
    s.b.objective(p);
    build();
    s.commitDoubles({{x, 0}, {y, 3}});
    reverseVisit(p, 0.5);
    EXPECT_EQ(adjoint(x), 2.0 * 3 * 0.5);  // C y a
    EXPECT_EQ(adjoint(y), 0.0);
    EXPECT_FALSE(scheduled(y));
    sweep->clear();
    EXPECT_EQ(forwardVisit(p, {{x, 1}}), 6.0);
}

// Abs has a kink at 0 and takes derivative 0 there. For x^y at x = 0 the partial along y contains
// 0 * log(0), which is NaN in floating point, so the rule has to stop before computing it.
TEST_F(OneVisit, AbsAndPowerAtZeroStopTheDerivative) {
    const uint32_t x = s.b.floatDecision(-1, 1);
    const uint32_t y = s.b.floatDecision(1, 3);
    const uint32_t absolute = s.nodes.unary(kindDoubleAbs, x);
    const uint32_t power = s.nodes.pow(x, y);
    s.b.objective(s.nodes.sum({absolute, power}));
    build();
    s.commitDoubles({{x, 0}, {y, 2.5}});
    reverseVisit(absolute, 1.0);
    EXPECT_EQ(adjoint(x), 0.0);
    EXPECT_FALSE(scheduled(x));
    reverseVisit(power, 1.0);
    EXPECT_FALSE(scheduled(x));
    EXPECT_FALSE(scheduled(y));
    sweep->clear();
    EXPECT_EQ(forwardVisit(absolute, {{x, 1}}), 0.0);
    sweep->clear();
    EXPECT_EQ(forwardVisit(power, {{x, 1}, {y, 1}}), 0.0);
    sweep->clear();
    EXPECT_EQ(forwardVisit2(power, {{x, 1}}), (std::pair<double, double>{0.0, 0.0}));
}

// Unlike the power with a varying exponent above, a zero base must not end the second-order rule
// here: the slope 2x is 0, but the second derivative is 2 everywhere.
TEST_F(OneVisit, SquareAtZeroKeepsItsCurvature) {
    const uint32_t x = s.b.floatDecision(-1, 1);
    const uint32_t square = s.nodes.square(x);
    s.b.objective(square);
    build();
    s.commitDoubles({{x, 0}});
    EXPECT_EQ(forwardVisit2(square, {{x, 1}}), (std::pair<double, double>{0.0, 2.0}));
}

// The slope 1 / (2 sqrt(x)) has no finite value at 0. The rules pass that on instead of clamping
// it, so whoever uses these derivatives must be ready for non-finite entries.
TEST_F(OneVisit, SqrtAtZeroGivesANonFiniteDerivative) {
    const uint32_t x = s.b.floatDecision(0, 1);
    const uint32_t root = s.nodes.unary(kindDoubleSqrt, x);
    s.b.objective(root);
    build();
    s.commitDoubles({{x, 0}});
    reverseVisit(root, 1.0);
    EXPECT_FALSE(std::isfinite(adjoint(x)));
    sweep->clear();
    EXPECT_FALSE(std::isfinite(forwardVisit(root, {{x, 1}})));
}

// The partial along x is 1 / y = 0.5. The one along y is -x / y^2 = 0, so y is not scheduled at
// all.
TEST_F(OneVisit, ZeroNumeratorLeavesTheDenominatorAlone) {
    const uint32_t x = s.b.floatDecision(-1, 1);
    const uint32_t y = s.b.floatDecision(1, 3);
    const uint32_t q = s.b.binary(kindDoubleDivide, x, y);
    s.b.objective(q);
    build();
    s.commitDoubles({{x, 0}, {y, 2}});
    reverseVisit(q, 1.0);
    EXPECT_EQ(adjoint(x), 0.5);
    EXPECT_FALSE(scheduled(y));
    EXPECT_EQ(adjoint(y), 0.0);
}

// Rounding, piecewise functions, element access and native calls take no
// rule: their operands keep adjoint 0, the derivative is cut.
TEST_F(OneVisit, OperatorsWithoutARuleCutTheDerivative) {
    const uint32_t x = s.b.floatDecision(0, 10);
    const uint32_t rounded = s.nodes.unary(kindDoubleRound, x);
    const uint32_t floored = s.nodes.unary(kindDoubleFloor, x);
    // |x - 3| has slope 1 at 4.3, but the operator has no rule, so its derivative is cut just like
    // that of the rounding ones.
    const uint32_t distance = s.b.binary(kindDoubleDistance, x, s.b.doubleConstant(3));
    s.b.objective(s.nodes.sum({rounded, floored, distance}));
    build();
    s.commitDoubles({{x, 4.3}});
    // No clear is needed between these visits: a contribution from any of the three would remain
    // in x's adjoint and show in the check below.
    for (uint32_t node : {rounded, floored, distance}) reverseVisit(node, 1.0);
    EXPECT_EQ(adjoint(x), 0.0);
    EXPECT_FALSE(scheduled(x));
    // The same cut through the whole engine: x reaches the objective only through these three
    // nodes, so its gradient entry is 0.
    s.context->derivativeEngine->gradient();
    EXPECT_EQ(s.context->g[0], 0.0);
}

TEST_F(OneVisit, ProductsOfManyOperandsAreExactInBothOrders) {
    const uint32_t x = s.b.floatDecision(-3, 3);
    const uint32_t y = s.b.floatDecision(-3, 3);
    // 1.5 x y x x with a zero factor elsewhere in one variant
    const uint32_t p = s.nodes.product({x, y, x, x}, 1.5);
    s.b.objective(p);
    build();
    // At 0 three of the four factors vanish at once, so both orders must come out as 0 without any
    // division by a factor; -2 checks the signs, with 22.5 and -22.5.
    for (double xv : {0.0, 0.5, -2.0}) {
        s.commitDoubles({{x, xv}, {y, 1.25}});
        sweep->clear();
        // d/dx 1.5 x^3 y = 4.5 x^2 y; d2 = 9 x y
        const auto [d, e] = forwardVisit2(p, {{x, 1}});
        EXPECT_DOUBLE_EQ(d, 4.5 * xv * xv * 1.25) << xv;
        EXPECT_DOUBLE_EQ(e, 9 * xv * 1.25) << xv;
        sweep->clear();
        reverseVisit(p, 1.0);
        EXPECT_DOUBLE_EQ(adjoint(x), 4.5 * xv * xv * 1.25) << xv;
        sweep->clear();
    }
}

}  // namespace
}  // namespace tarvek
