// Random small models shaped for the structure passes (bound constraints
// between decisions pushed one way by the objective, equalities between
// decisions, unaries), closed with every pass and solved briefly, checked
// against enumeration: a model closed inconsistent has no solution, a
// solution found satisfies the model as written, and one claimed optimal
// has the optimum.
#include <gtest/gtest.h>

#include <vector>

#include "EnumeratedModel.h"
#include "kernel/TransformedModel.h"
#include "preprocess/DirectionPattern.h"

namespace tarvek {
namespace {

class RandomStructureModel : public EnumeratedModel {
public:
    explicit RandomStructureModel(uint32_t seed) : EnumeratedModel(seed) {
        for (int i = 0; i < 4; ++i) {
            const int64_t lo = draw(-3, 1);
            ints.push_back(make(QZ_OP_INT, {model().intConstant(lo), model().intConstant(lo + draw(1, 4))}));
        }
        for (int i = 0; i < 2; ++i) bools.push_back(make(QZ_OP_BOOL, {}));
        decisions = ints;
        decisions.insert(decisions.end(), bools.begin(), bools.end());
        for (int i = 0, n = static_cast<int>(draw(2, 5)); i < n; ++i) addConstraint();
        // A weighted sum of some decisions: the sign of each weight gives the
        // direction the objective pushes the decision.
        const uint32_t objective = model().createExpression(QZ_OP_SUM);
        for (uint32_t x : decisions)
            if (randomCoin(seed_)) model().addOperand(objective, make(QZ_OP_PROD, {model().intConstant(draw(-2, 2)), x}));
        model().addOperand(objective, pick(ints));
        model().addObjective(objective, randomCoin(seed_) ? QZ_OBJECTIVE_MAXIMIZE : QZ_OBJECTIVE_MINIMIZE);
    }

private:
    uint32_t pick(const std::vector<uint32_t>& pool) { return pool[randomBelow(seed_, static_cast<uint32_t>(pool.size()))]; }
    // An integer expression over the decisions, sometimes one that a unary
    // merge reduces to a decision.
    uint32_t term() {
        const uint32_t x = pick(ints);
        switch (randomBelow(seed_, 6)) {
            case 0: return make(QZ_OP_SUM, {x, model().intConstant(draw(-2, 2))});
            case 1: return make(QZ_OP_PROD, {model().intConstant(draw(1, 2)), x});
            case 2: return make(QZ_OP_MAX, {x, pick(ints)});
            case 3: return make(QZ_OP_MAX, {x});
            case 4: return make(QZ_OP_SUM, {x, pick(ints)});
            default: return x;
        }
    }
    void constrain(uint32_t c) { model().addConstraint(c); }
    void addConstraint() {
        const uint32_t x = pick(ints);
        const uint32_t y = pick(ints);
        switch (randomBelow(seed_, 9)) {
            case 0: return constrain(make(QZ_OP_LEQ, {x, term()}));
            case 1: return constrain(make(QZ_OP_GEQ, {term(), x}));
            case 2: return constrain(make(QZ_OP_LEQ, {make(QZ_OP_SUB, {x, y}), model().intConstant(0)}));
            case 3: return constrain(make(QZ_OP_OR, {make(QZ_OP_NOT, {pick(bools)}), pick(bools)}));
            case 4: return constrain(make(QZ_OP_EQ, {x, y}));
            case 5: return constrain(make(QZ_OP_LEQ, {make(QZ_OP_SUM, {x, y}), model().intConstant(draw(-2, 4))}));
            case 6:
                constrain(make(QZ_OP_LEQ, {x, y}));
                return constrain(make(QZ_OP_LEQ, {y, x}));
            case 7: return constrain(make(QZ_OP_LEQ, {pick(bools), make(QZ_OP_GEQ, {x, y})}));
            default: return constrain(make(QZ_OP_NEQ, {x, term()}));
        }
    }
    std::vector<uint32_t> ints;
    std::vector<uint32_t> bools;
};

TEST(StructureSoundnessTest, TheSolverClaimsNoMoreThanTheModelHolds) {
    uint32_t withPatterns = 0;
    uint32_t optimal = 0;
    // Seed 471 ends its search where a bound of a pattern lies below the
    // decision's domain. Seeds 1712 to 2929 made a constraint look satisfied
    // from the bounds of an expression that only its own narrowing closed.
    std::vector<uint32_t> seeds;
    for (uint32_t seed = 1; seed <= 500; ++seed) seeds.push_back(seed);
    seeds.insert(seeds.end(), {1712u, 1815u, 2606u, 2929u});
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        RandomStructureModel m(seed * 2654435761u + 7u);
        m.model().close();
        const Enumerated e = enumerateSolutions(m);
        for (const auto& p : m.model().transformedModel()->patterns)
            if (dynamic_cast<const DirectionPattern*>(p.get()) != nullptr) {
                ++withPatterns;
                break;
            }
        optimal += expectClaimsHold(m, e, static_cast<int>(seed)) == QZ_STATUS_OPTIMAL;
    }
    // The models are shaped so that the passes have work to do.
    EXPECT_GE(withPatterns, 100u);
    EXPECT_GE(optimal, 100u);
}

}  // namespace
}  // namespace tarvek
