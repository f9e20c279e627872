// The model close builds the implication rules and the decision
// classification over the kernel graph it produces.

#include <gtest/gtest.h>

#include <typeinfo>

#include "../preprocess/ModelFixture.h"
#include "structures/BasicMoveFixedFields.h"
#include "structures/RuleSet.h"

namespace tarvek {
namespace {

class CloseStructuresTest : public ModelFixture {
protected:
    // a + b + c == 1 and a <= d over booleans, objective a + d. The bound
    // a <= d stays a constraint: as a direction pattern it would define d.
    void buildModel() {
        solver.param().setBoolAdvancedParam("directionPatternEnabled", false);
        a = boolVar();
        b = boolVar();
        c = boolVar();
        d = boolVar();
        const uint32_t sum = expr(QZ_OP_SUM, {a, b, c}, kTypeInt);
        model().addConstraint(expr(QZ_OP_EQ, {sum, ic(1)}, kTypeBool));
        model().addConstraint(expr(QZ_OP_LEQ, {a, d}, kTypeBool));
        model().addObjective(expr(QZ_OP_SUM, {a, d}, kTypeInt), 0);
    }
    uint32_t a = 0, b = 0, c = 0, d = 0;
};

TEST_F(CloseStructuresTest, RulesAndClassificationAreBuiltAtClose) {
    buildModel();
    const DagFixedFields& g = close();
    ASSERT_FALSE(g.ruleSet.empty());
    bool implication = false;
    for (const auto& rule : g.ruleSet.rules) {
        const Rule& r = *rule;
        if (typeid(r) == typeid(RuleLeq) && r.variable(0) == nodeOf(a) && r.variable(1) == nodeOf(d))
            implication = true;
    }
    EXPECT_TRUE(implication);
    EXPECT_EQ(g.ruleCount, g.ruleSet.size());

    const BasicMoveFixedFields& fields = model().transformedModel()->basicMoveFixedFields;
    EXPECT_EQ(fields.dagFixedFields, &g);
    EXPECT_EQ(fields.nbModelConstraints, 2);
    EXPECT_EQ(fields.records.size(), 4u);
    // The assignment a + b + c == 1 is an equality sum of booleans whatever
    // form the preprocessing gave it.
    EXPECT_EQ(fields.equalitySums.count(-1), 1);
    EXPECT_EQ(fields.recordOf(nodeOf(b)).nbEqualitySums(), 1u);
}

TEST_F(CloseStructuresTest, RulesSizeZeroDisablesTheRules) {
    buildModel();
    solver.param().setAdvancedParam("rulesSize", 0);
    const DagFixedFields& g = close();
    EXPECT_TRUE(g.ruleSet.empty());
    EXPECT_EQ(g.ruleCount, 0u);
}

}  // namespace
}  // namespace tarvek
