/*
 * Checks which rules buildRules extracts from constraints over Boolean decisions and how the
 * resulting set finds rules by decision. A table case builds a small model, closes it, writes the
 * bounds that inference would have found and then extracts, so sums are recognised by those bounds
 * and logical constraints by their node kind. The extracted set is turned into a short text of
 * class names and node ids for comparison. Further tests cover the index from a decision to its
 * rules, a repeated extraction and the refused sizes.
 */
#include "structures/RuleSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

#include "kernel/KernelError.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;

// "Leq(3,4)", "Sum(7)" or "none": the single rule extracted, by class and variables.
std::string describe(const RuleSet& set) {
    if (set.rules.empty()) return "none";
    std::string text;
    for (const auto& rule : set.rules) {
        if (!text.empty()) text += " ";
        const Rule& r = *rule;
        // typeid compares the exact class, so a rule of a class derived from one of these would
        // not match. A class missing from the chain prints just its bracketed variables.
        if (typeid(r) == typeid(RuleLeq)) text += "Leq";
        else if (typeid(r) == typeid(RuleOr)) text += "Or";
        else if (typeid(r) == typeid(RuleNand)) text += "Nand";
        else if (typeid(r) == typeid(RuleXor)) text += "Xor";
        else if (typeid(r) == typeid(RuleSum)) text += "Sum";
        text += "(";
        for (uint32_t k = 0; k < r.nbVariables(); ++k) text += (k ? "," : "") + std::to_string(r.variable(k));
        text += ")";
    }
    return text;
}

// Booleans x, y, z, w are nodes 0 to 3; the case adds one constraint and may
// set the bounds of the node it names.
struct Model {
    uint32_t x, y, z, w;
};

struct Case {
    const char* name;
    std::function<uint32_t(ModelBuilder&, const Model&)> constraint;
    int64_t lower, upper;  // bounds of the node the function names (when bounded)
    bool bounded;
    int32_t rulesSize;
    const char* expected;
};

std::string extract(const Case& c) {
    ModelBuilder b;
    // Braced initialisers run from left to right, so x, y, z and w become nodes 0 to 3, the
    // numbers used in the expected texts.
    const Model m{b.boolDecision(), b.boolDecision(), b.boolDecision(), b.boolDecision()};
    uint32_t boundedNode = UINT32_MAX;
    const uint32_t constraint = c.constraint(b, m);
    b.constraint(constraint);
    // The objective uses all four decisions, including those that a case leaves out of its
    // constraint.
    b.objective(b.sum({m.x, m.y, m.z, m.w}));
    DagFixedFields& g = b.close();
    // The function returns the comparison; its first non-constant operand is
    // the sum whose bounds inference would have found.
    if (c.bounded) {
        // Each bounded case compares one sum with one constant, so exactly one operand passes, on
        // whichever side it stands. The bounds must be in place before buildRules, which reads
        // them.
        for (uint32_t q : g.operandsOf(constraint))
            if (g.kind[q] != kindConstant) boundedNode = q;
        g.lowerBound[boundedNode] = c.lower;
        g.upperBound[boundedNode] = c.upper;
    }
    g.buildRules(c.rulesSize);
    EXPECT_EQ(g.ruleCount, g.ruleSet.size());
    return describe(g.ruleSet);
}

TEST(RuleSetTest, ExtractionTable) {
    // Puts the constant 0 on the left of the comparison. The expected rule follows from the given
    // bounds: the same kindLeq over x - y yields Leq(0,1) for [-1, 0] and none for [-1, 1].
    auto vs = [](uint8_t kind, auto sumOf) {
        return [kind, sumOf](ModelBuilder& b, const Model& m) {
            return b.binary(kind, b.constant(0), sumOf(b, m));
        };
    };
    auto weighted = [](int64_t a0, int64_t a1, int64_t d) {
        return [=](ModelBuilder& b, const Model& m) { return b.scalarSum({m.x, m.y}, {a0, a1}, d); };
    };
    auto plain = [](int64_t d) { return [=](ModelBuilder& b, const Model& m) { return b.sum({m.x, m.y}, d); }; };
    // A constant term shifts the bounds: x - y + 2 in [1, 2] is x - y in [-1, 0], hence x <= y and
    // Leq(0,1). For x + y, [1, 2] gives Or, [0, 1] Nand and [1, 1] Xor, while [0, 2] is the full
    // range and excludes nothing. Negative weights mirror this: -x - y in [-2, -1] is again x + y
    // in [1, 2].
    const std::vector<Case> cases = {
        {"x - y in [-1, 0]", vs(kindLeq, weighted(1, -1, 0)), -1, 0, true, 4, "Leq(0,1)"},
        {"-x + y in [-1, 0]", vs(kindLeq, weighted(-1, 1, 0)), -1, 0, true, 4, "Leq(1,0)"},
        {"x - y in [-1, 1]", vs(kindLeq, weighted(1, -1, 0)), -1, 1, true, 4, "none"},
        {"x - y in [0, 1]", vs(kindGeq, weighted(1, -1, 0)), 0, 1, true, 4, "Leq(1,0)"},
        {"x - y + 2 in [1, 2]", vs(kindEq, weighted(1, -1, 2)), 1, 2, true, 4, "Leq(0,1)"},
        {"constant on the right", [](ModelBuilder& b, const Model& m) {
             return b.binary(kindLeq, b.scalarSum({m.x, m.y}, {1, -1}, 0), b.constant(0));
         }, -1, 0, true, 4, "Leq(0,1)"},
        {"x <= y", [](ModelBuilder& b, const Model& m) { return b.binary(kindLeq, m.x, m.y); }, 0, 0, false, 2,
         "Leq(0,1)"},
        {"x >= y", [](ModelBuilder& b, const Model& m) { return b.binary(kindGeq, m.x, m.y); }, 0, 0, false, 2,
         "Leq(1,0)"},
        {"x < y gives nothing", [](ModelBuilder& b, const Model& m) { return b.binary(kindLt, m.x, m.y); }, 0, 0,
         false, 2, "none"},
        {"x + y in [1, 2]", vs(kindGeq, weighted(1, 1, 0)), 1, 2, true, 4, "Or(0,1)"},
        {"-x - y in [-2, -1]", vs(kindLeq, weighted(-1, -1, 0)), -2, -1, true, 4, "Or(0,1)"},
        {"plain x + y in [1, 2]", vs(kindGeq, plain(0)), 1, 2, true, 4, "Or(0,1)"},
        {"plain x + y + 3 in [4, 5]", vs(kindGeq, plain(3)), 4, 5, true, 4, "Or(0,1)"},
        {"or(x, y)", [](ModelBuilder& b, const Model& m) { return b.binary(kindOr, m.x, m.y); }, 0, 0, false, 2,
         "Or(0,1)"},
        {"or of three", [](ModelBuilder& b, const Model& m) { return b.node(kindOr, {m.x, m.y, m.z}); }, 0, 0,
         false, 4, "none"},
        {"not(and(x, y))",
         [](ModelBuilder& b, const Model& m) { return b.node(kindNot, {b.binary(kindAnd, m.x, m.y)}); }, 0, 0,
         false, 2, "Nand(0,1)"},
        {"not(and(x, y, z))",
         [](ModelBuilder& b, const Model& m) { return b.node(kindNot, {b.node(kindAnd, {m.x, m.y, m.z})}); }, 0,
         0, false, 4, "none"},
        {"x + y in [0, 1]", vs(kindLeq, weighted(1, 1, 0)), 0, 1, true, 4, "Nand(0,1)"},
        {"-x - y + 1 in [0, 1]", vs(kindGeq, weighted(-1, -1, 1)), 0, 1, true, 4, "Nand(0,1)"},
        {"plain x + y in [0, 1]", vs(kindLeq, plain(0)), 0, 1, true, 4, "Nand(0,1)"},
        {"x + y in [1, 1]", vs(kindEq, weighted(1, 1, 0)), 1, 1, true, 4, "Xor(0,1)"},
        {"-x - y in [-1, -1]", vs(kindEq, weighted(-1, -1, 0)), -1, -1, true, 4, "Xor(0,1)"},
        {"plain x + y in [1, 1]", vs(kindEq, plain(0)), 1, 1, true, 4, "Xor(0,1)"},
        {"xor(x, y)", [](ModelBuilder& b, const Model& m) { return b.node(kindXor, {m.x, m.y}, {0}); }, 0, 0, false,
         2, "Xor(0,1)"},
        {"xor(x, y) with the constant term 1 is x = y",
         [](ModelBuilder& b, const Model& m) { return b.node(kindXor, {m.x, m.y}, {1}); }, 0, 0, false, 2, "none"},
        {"x + y in [0, 2] says nothing", vs(kindLeq, weighted(1, 1, 0)), 0, 2, true, 4, "none"},
        {"2x + 2y in [2, 4] is no pattern", vs(kindGeq, weighted(2, 2, 0)), 2, 4, true, 4, "none"},
        {"sum of three", [](ModelBuilder& b, const Model& m) {
             // Three variables with rulesSize 3: the limit is inclusive, and the next two rows
             // step just past it.
             return b.binary(kindLeq, b.scalarSum({m.x, m.y, m.z}, {2, 3, 4}, 0), b.constant(5));
         }, 0, 5, true, 3, "Sum(0,1,2)"},
        {"sum of three, rulesSize 2", [](ModelBuilder& b, const Model& m) {
             return b.binary(kindLeq, b.scalarSum({m.x, m.y, m.z}, {2, 3, 4}, 0), b.constant(5));
         }, 0, 5, true, 2, "none"},
        {"sum of four over rulesSize 3", [](ModelBuilder& b, const Model& m) {
             return b.binary(kindLeq, b.scalarSum({m.x, m.y, m.z, m.w}, {2, 3, 4, 5}, 0), b.constant(5));
         }, 0, 5, true, 3, "none"},
        {"plain sum of three is no RuleSum", [](ModelBuilder& b, const Model& m) {
             // Three variables fit in rulesSize 4, so size is not what keeps this unweighted sum
             // out.
             return b.binary(kindLeq, b.sum({m.x, m.y, m.z}), b.constant(2));
         }, 0, 2, true, 4, "none"},
        {"rulesSize 0", [](ModelBuilder& b, const Model& m) { return b.binary(kindOr, m.x, m.y); }, 0, 0, false, 0,
         "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(extract(c), c.expected) << c.name;
}

TEST(RuleSetTest, IndexListsEveryOccurrenceInRuleOrder) {
    ModelBuilder b;
    const uint32_t x = b.boolDecision(), y = b.boolDecision(), z = b.boolDecision();
    // Takes the id z + 1, so the lookup there asks for a real node that no rule uses and that lies
    // above maxVariable.
    const uint32_t pad = b.boolDecision();
    (void)pad;
    b.constraint(b.binary(kindOr, x, y));
    b.constraint(b.node(kindXor, {y, z}, {0}));
    // x twice in one sum: listed twice.
    const uint32_t s = b.scalarSum({x, x, z}, {1, 1, 1}, 0);
    b.constraint(b.binary(kindLeq, s, b.constant(2)));
    b.objective(b.sum({x, y, z}));
    DagFixedFields& g = b.close();
    g.lowerBound[s] = 0;
    g.upperBound[s] = 2;
    g.buildRules(4);
    const RuleSet& set = g.ruleSet;
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set.minVariable, x);
    EXPECT_EQ(set.maxVariable, z);
    const Rule* orRule = set.rules[0].get();
    const Rule* xorRule = set.rules[1].get();
    const Rule* sumRule = set.rules[2].get();
    // One entry per occurrence, in rule order: x is in the Or once and in the sum twice, which
    // makes three entries.
    EXPECT_EQ(set.rulesOf(x), (std::vector<Rule*>{const_cast<Rule*>(orRule), const_cast<Rule*>(sumRule),
                                                  const_cast<Rule*>(sumRule)}));
    EXPECT_EQ(set.rulesOf(y), (std::vector<Rule*>{const_cast<Rule*>(orRule), const_cast<Rule*>(xorRule)}));
    EXPECT_EQ(set.rulesOf(z), (std::vector<Rule*>{const_cast<Rule*>(xorRule), const_cast<Rule*>(sumRule)}));
    EXPECT_TRUE(set.rulesOf(z + 1).empty());
    EXPECT_TRUE(set.rulesOf(s).empty());

    // A second extraction starts afresh.
    g.buildRules(0);
    // Size 0 is valid and turns extraction off; the rules, the variable range and the index from
    // the previous call must all be gone.
    EXPECT_TRUE(g.ruleSet.empty());
    EXPECT_EQ(g.ruleSet.minVariable, RuleSet::kNone);
    EXPECT_TRUE(g.ruleSet.rulesOf(x).empty());
}

// 1 is refused along with the negatives because a size must be 0, for no rules, or at least 2.
TEST(RuleSetTest, RulesSizeBelowZeroOrOneIsRefused) {
    for (int32_t bad : {1, -1, -7}) {
        ModelBuilder b;
        const uint32_t x = b.boolDecision(), y = b.boolDecision();
        b.constraint(b.binary(kindOr, x, y));
        b.objective(b.sum({x, y}));
        DagFixedFields& g = b.close();
        try {
            g.buildRules(bad);
            // Reached only when nothing was thrown; without it, an accepted size would silently
            // skip the checks in the catch block.
            ADD_FAILURE() << "rulesSize " << bad << " accepted";
        } catch (const KernelError& error) {
            EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
            EXPECT_EQ(error.message(), "Invalid value (" + std::to_string(bad) +
                                           ") for advanced parameter rulesSize : must be 0 or strictly larger than 1.");
        }
        // The refusal must leave no rules behind, although or(x, y) would give one at a valid
        // size.
        EXPECT_TRUE(g.ruleSet.empty());
    }
}

}  // namespace
}  // namespace tarvek
