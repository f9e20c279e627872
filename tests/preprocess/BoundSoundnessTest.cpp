// Random small models checked by enumeration against the bound inference
// and the inconsistency core: every solution that satisfies the constraints
// (and defines the objectives) must lie within the inferred bounds, agree
// with the fixed bits and define what is marked required; a model found
// inconsistent must have no such solution; a core must have none either.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EnumeratedModel.h"
#include "kernel/BInconsistency.h"
#include "kernel/DagFixedFields.h"
#include "kernel/ValueWord.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {
namespace {

class RandomBoundModel : public EnumeratedModel {
public:
    explicit RandomBoundModel(uint32_t seed) : EnumeratedModel(seed) {
        solver.param().setBoolAdvancedParam("preprocessingEnabled", false);
        for (int i = 0; i < 3; ++i) {
            const int64_t lo = draw(-4, 1);
            const uint32_t x = make(QZ_OP_INT, {model().intConstant(lo), model().intConstant(lo + draw(0, 5))});
            decisions.push_back(x);
            ints.push_back(x);
        }
        const uint32_t b = make(QZ_OP_BOOL, {});
        decisions.push_back(b);
        bools.push_back(b);
        ints.push_back(model().intConstant(draw(-3, 3)));
        for (int i = 0; i < 12; ++i) addExpression();
        for (int i = 0, n = static_cast<int>(draw(1, 3)); i < n; ++i) model().addConstraint(pick(bools, true));
        model().addObjective(pick(ints, true), QZ_OBJECTIVE_MINIMIZE);
        model().close();
    }

private:
    uint32_t pick(const std::vector<uint32_t>& pool, bool recent = false) {
        const size_t n = pool.size();
        if (recent && n > 3 && randomCoin(seed_)) return pool[n - 1 - randomBelow(seed_, 3)];
        return pool[randomBelow(seed_, static_cast<uint32_t>(n))];
    }
    void addExpression() {
        switch (randomBelow(seed_, 20)) {
            case 0: ints.push_back(make(QZ_OP_SUM, {pick(ints), pick(ints), pick(ints)})); break;
            case 1: ints.push_back(make(QZ_OP_SUB, {pick(ints), pick(ints)})); break;
            case 2: ints.push_back(make(QZ_OP_PROD, {pick(ints), pick(ints)})); break;
            case 3: {
                const uint32_t x = pick(ints);
                ints.push_back(make(QZ_OP_PROD, {x, model().intConstant(draw(-3, 3)), x}));
                break;
            }
            case 4: ints.push_back(make(QZ_OP_MAX, {pick(ints), pick(ints)})); break;
            case 5: ints.push_back(make(QZ_OP_MIN, {pick(ints), pick(ints), pick(ints)})); break;
            case 6: ints.push_back(make(QZ_OP_ABS, {pick(ints)})); break;
            case 7: ints.push_back(make(QZ_OP_DIST, {pick(ints), pick(ints)})); break;
            case 8: ints.push_back(make(QZ_OP_MOD, {pick(ints), pick(ints)})); break;
            case 9: ints.push_back(make(QZ_OP_IIF, {pick(bools), pick(ints), pick(ints)})); break;
            case 10: {
                const uint32_t table = make(QZ_OP_ARRAY, {pick(ints), model().intConstant(draw(-5, 5)), pick(ints)});
                ints.push_back(make(QZ_OP_AT, {table, pick(ints)}));
                break;
            }
            case 11: ints.push_back(make(QZ_OP_PROD, {pick(ints), model().intConstant(2), pick(bools)})); break;
            case 12: bools.push_back(make(QZ_OP_EQ + static_cast<int>(randomBelow(seed_, 6)), {pick(ints), pick(ints)})); break;
            case 13: bools.push_back(make(QZ_OP_LEQ, {pick(ints, true), model().intConstant(draw(-4, 4))})); break;
            case 14: bools.push_back(make(QZ_OP_AND, {pick(bools), pick(bools)})); break;
            case 15: bools.push_back(make(QZ_OP_OR, {pick(bools), pick(bools)})); break;
            case 16: bools.push_back(make(QZ_OP_NOT, {pick(bools)})); break;
            case 17: {
                // A double on the way: a quotient compared with a bound.
                const uint32_t q = make(QZ_OP_DIV, {pick(ints), pick(ints)});
                bools.push_back(make(QZ_OP_LEQ, {q, model().intConstant(draw(-2, 2))}));
                break;
            }
            case 18: {
                const uint32_t root = make(QZ_OP_SQRT, {pick(ints)});
                bools.push_back(make(QZ_OP_GEQ, {root, model().intConstant(draw(0, 2))}));
                break;
            }
            default: ints.push_back(make(QZ_OP_SUM, {pick(ints, true), model().intConstant(draw(-2, 2))})); break;
        }
    }
    std::vector<uint32_t> ints;
    std::vector<uint32_t> bools;
};

class BoundSoundnessTest : public ::testing::TestWithParam<uint32_t> {};

// The three bound passes, as the close runs them.
void inferBounds(Preprocessor& p) {
    p.inferNaNs();
    p.computeBounds(true);
    p.inferBoundsFromConstraints();
    p.computeBounds(false);
    p.markObjectives();
    p.inferBoundsFromObjectives();
}

TEST_P(BoundSoundnessTest, InferredBoundsHoldForEverySolution) {
    RandomBoundModel m(GetParam() * 2654435761u + 11u);
    BModel& model = m.model();
    DagFixedFields graph;
    Preprocessor p(m.solver, graph);
    inferBounds(p);
    const BoundStore& bounds = p.boundStore;
    BSolution& s = m.solver.solution();
    uint32_t solutions = 0;
    m.enumerate([&] {
        if (!m.holds(model.constraints())) return;
        ++solutions;
        for (uint32_t e = 0; e < model.expressionCount(); ++e) {
            const uint8_t type = model.record(e).type;
            if (type != kTypeBool && type != kTypeInt && type != kTypeDouble) continue;
            s.computeValue(e);
            std::string what = model.expressionToString(e);
            for (uint32_t k = 0; k < model.operandCount(e); ++k) {
                const uint32_t o = model.operand(e, k);
                what += "\n  operand " + model.expressionToString(o) + " [" + std::to_string(bounds.lowerAsDouble(o)) +
                        ", " + std::to_string(bounds.upperAsDouble(o)) + "]";
            }
            if (s.isUndefined(e)) {
                ASSERT_TRUE(bounds.active(e)) << what << " is required but undefined";
                continue;
            }
            if (type == kTypeDouble) {
                const double v = std::bit_cast<double>(s.word(e));
                const double slack = std::isinf(v) ? 0 : 1e-6 * (1 + std::fabs(v));
                ASSERT_GE(v, bounds.lowerAsDouble(e) - slack) << what;
                ASSERT_LE(v, bounds.upperAsDouble(e) + slack) << what;
            } else {
                const auto v = static_cast<int64_t>(s.word(e));
                ASSERT_GE(v, bounds.lower(e)) << what;
                ASSERT_LE(v, bounds.upper(e)) << what;
                if (bounds.fixed(e)) {
                    ASSERT_EQ(v, bounds.lower(e)) << what;
                }
            }
        }
    });
    if (!bounds.emptied.empty()) {
        EXPECT_EQ(solutions, 0u) << "found inconsistent at " << model.expressionToString(bounds.emptied.front());
    }
}

// The graph builds a fixed expression as a constant and drops a comparison
// fixed as a decision's bound, while the search also visits points where
// constraints fail: a fixed bit must hold at every point of the decisions'
// domains as the bound passes leave them, not only in the solutions.
TEST_P(BoundSoundnessTest, FixedBitsHoldAtEveryPointOfTheDomains) {
    RandomBoundModel m(GetParam() * 2654435761u + 11u);
    BModel& model = m.model();
    DagFixedFields graph;
    Preprocessor p(m.solver, graph);
    inferBounds(p);
    const BoundStore& bounds = p.boundStore;
    if (!bounds.emptied.empty()) return;
    BSolution& s = m.solver.solution();
    m.enumerate([&] {
        for (uint32_t d : m.decisions) {
            s.computeValue(d);
            const auto v = static_cast<int64_t>(s.word(d));
            if (v < bounds.lower(d) || v > bounds.upper(d)) return;
        }
        for (uint32_t e = 0; e < model.expressionCount(); ++e) {
            const uint8_t type = model.record(e).type;
            if (!bounds.fixed(e) || (type != kTypeBool && type != kTypeInt && type != kTypeDouble)) continue;
            s.computeValue(e);
            ASSERT_FALSE(s.isUndefined(e)) << model.expressionToString(e) << " is fixed but undefined";
            if (type == kTypeDouble) {
                const double v = std::bit_cast<double>(s.word(e));
                const double fixed = bounds.lowerAsDouble(e);
                ASSERT_TRUE(v == fixed || std::fabs(v - fixed) <= 1e-6 * (1 + std::fabs(v)))
                    << model.expressionToString(e) << " = " << v << " is fixed to " << fixed;
            } else {
                ASSERT_EQ(static_cast<int64_t>(s.word(e)), bounds.lower(e)) << model.expressionToString(e) << " is fixed";
            }
        }
    });
}

TEST_P(BoundSoundnessTest, AnInconsistencyCoreHasNoSolution) {
    RandomBoundModel m(GetParam() * 2246822519u + 3u);
    m.solver.computeInconsistency();
    const BInconsistency& core = m.solver.inconsistency();
    if (core.causeCount() == 0) return;
    std::vector<uint32_t> constraints;
    for (uint32_t c : core.causes())
        if (m.model().record(c).isConstraint()) constraints.push_back(c);
    // A single cause that is no constraint is an expression the model
    // requires but can never define: then the whole model has no solution.
    if (constraints.size() != core.causeCount()) constraints = m.model().constraints();
    uint32_t solutions = 0;
    m.enumerate([&] { solutions += m.holds(constraints) ? 1 : 0; });
    EXPECT_EQ(solutions, 0u) << core.toString();
}

// The constant and unary passes after the bound passes: a fixed expression
// takes its value in every solution, a merged one the value of the
// expression it was merged into.
TEST_P(BoundSoundnessTest, ConstantsAndUnariesHoldForEverySolution) {
    RandomBoundModel m(GetParam() * 2654435761u + 11u);
    BModel& model = m.model();
    DagFixedFields graph;
    Preprocessor p(m.solver, graph);
    inferBounds(p);
    p.findConstants();
    p.findUnaries();
    if (!p.boundStore.emptied.empty()) return;
    const BoundStore& bounds = p.boundStore;
    BSolution& s = m.solver.solution();
    auto valueOf = [&](uint32_t e) {
        s.computeValue(e);
        if (s.isUndefined(e)) return std::numeric_limits<double>::quiet_NaN();
        return model.record(e).type == kTypeDouble ? std::bit_cast<double>(s.word(e))
                                                   : static_cast<double>(static_cast<int64_t>(s.word(e)));
    };
    m.enumerate([&] {
        if (!m.holds(model.constraints())) return;
        for (uint32_t e = 0; e < model.expressionCount(); ++e) {
            const uint8_t type = model.record(e).type;
            if (type != kTypeBool && type != kTypeInt && type != kTypeDouble) continue;
            const double v = valueOf(e);
            if (bounds.fixed(e)) {
                ASSERT_EQ(v, bounds.lowerAsDouble(e)) << model.expressionToString(e) << " is fixed";
            }
            const uint32_t r = p.representativeOf(e);
            if (r == e) continue;
            const double w = valueOf(r);
            ASSERT_TRUE(v == w || (std::isnan(v) && std::isnan(w)))
                << model.expressionToString(e) << " = " << v << " merged into " << model.expressionToString(r)
                << " = " << w;
        }
    });
}

// The whole close and a short solve: what the solver claims must hold in
// the model as written. A model closed inconsistent has no solution, a
// solution found satisfies every constraint, and one claimed optimal has
// the best objective found by enumeration.
TEST_P(BoundSoundnessTest, TheSolverClaimsNoMoreThanTheModelHolds) {
    RandomBoundModel m(GetParam() * 2246822519u + 5u);
    const Enumerated e = enumerateSolutions(m);
    m.model().open();
    m.solver.param().setBoolAdvancedParam("preprocessingEnabled", true);
    m.model().close();
    expectClaimsHold(m, e, static_cast<int>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Seeds, BoundSoundnessTest, ::testing::Range(1u, 401u));
// Seeds beyond the range that once failed: a required expression that may be
// undefined made a constant (428 to 1572, like 67 in the range), a quotient
// by 0 whose bound is an infinity (524), an or, an and or a product decided
// by a constant over an operand that may be undefined (2978 to 9149).
INSTANTIATE_TEST_SUITE_P(Regressions, BoundSoundnessTest,
                         ::testing::Values(428u, 473u, 524u, 615u, 701u, 722u, 1015u, 1458u, 1532u, 1572u, 2978u,
                                           6441u, 7078u, 7548u, 9149u));

}  // namespace
}  // namespace tarvek
