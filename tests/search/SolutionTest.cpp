#include "search/Solution.h"

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "search/IncrementalSolution.h"
#include "search/RootSolution.h"
#include "../support/ModelBuilder.h"

namespace tarvek {
namespace {

using testing::ModelBuilder;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Decisions: two booleans, two integers, one float (indices 0 .. 4 in that
// order); objectives: an integer sum (minimised), the float (maximised).
struct SolutionModel {
    ModelBuilder b;
    uint32_t f;
    SolutionModel() {
        uint32_t p = b.boolDecision();
        uint32_t q = b.boolDecision();
        uint32_t x = b.intDecision(0, 9);
        uint32_t y = b.intDecision(0, 9);
        f = b.floatDecision(0, 1);
        b.objective(b.sum({p, q, x, y}), 0);
        b.objective(f, 1);
        b.close();
    }
    const DagFixedFields& graph() { return b.graph(); }
};

// An evaluated summary: feasible unless told otherwise.
void evaluate(Solution& s, uint32_t violated = 0, std::vector<int64_t> objectives = {}) {
    s.violation() = ViolationCounter{};
    s.violation().nbViolatedExpressions = violated;
    s.violation().nbViolatedConstraints = violated;
    s.violation().intViolation = violated;
    for (size_t k = 0; k < objectives.size(); ++k) s.objectiveValues()[k] = objectives[k];
    s.setNbObjectiveValues(static_cast<uint32_t>(objectives.size()));
}

TEST(SolutionTest, DecisionIndicesFollowTheDecisionClasses) {
    SolutionModel m;
    const DagFixedFields& g = m.graph();
    EXPECT_EQ(decisionCount(g), 5u);
    EXPECT_EQ(decisionNode(g, 4), m.f);
    EXPECT_EQ(decisionIndex(g, m.f), 4u);
    EXPECT_EQ(decisionIndex(g, g.objectives[0]), UINT32_MAX);
    EXPECT_EQ(decisionNode(g, 5), UINT32_MAX);
}

TEST(SolutionTest, FreshSolutionsAreWorseThanAnyEvaluatedOne) {
    SolutionModel m;
    RootSolution a(m.graph());
    RootSolution b(m.graph());
    EXPECT_EQ(a.compare(b, 2), 0);
    evaluate(b, 3, {100, doubleToWord(0.0)});
    EXPECT_EQ(a.compare(b, 2), -1);
    EXPECT_EQ(b.compare(a, 2), 1);
}

struct CompareCase {
    const char* name;
    uint32_t violatedA;
    std::vector<int64_t> objectivesA;
    uint32_t violatedB;
    std::vector<int64_t> objectivesB;
    int32_t expected;
};

TEST(SolutionTest, LexicographicComparison) {
    const int64_t half = doubleToWord(0.5);
    const std::vector<CompareCase> cases = {
        {"fewer violations win", 1, {0, half}, 2, {0, half}, 1},
        {"infeasible never compares objectives", 2, {0, half}, 2, {99, half}, 0},
        {"feasible beats infeasible", 0, {99, half}, 1, {0, half}, 1},
        {"first objective minimised", 0, {5, half}, 0, {6, half}, 1},
        {"second objective maximised", 0, {5, half}, 0, {5, doubleToWord(0.75)}, -1},
        {"equal within the tolerance passes on", 0, {5, doubleToWord(0.5000001)}, 0, {5, half}, 0},
        {"one more valid objective is better", 0, {5, half}, 0, {5}, 1},
        {"one valid objective less is worse", 0, {5}, 0, {5, half}, -1},
        {"no valid objectives on either side", 0, {}, 0, {}, 0},
        {"a NaN objective loses", 0, {5, doubleToWord(NaN)}, 0, {5, half}, -1},
        {"two NaN objectives rank equal", 0, {5, doubleToWord(NaN)}, 0, {5, doubleToWord(NaN)}, 0},
    };
    SolutionModel m;
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        RootSolution a(m.graph());
        RootSolution b(m.graph());
        evaluate(a, c.violatedA, c.objectivesA);
        evaluate(b, c.violatedB, c.objectivesB);
        EXPECT_EQ(a.compare(b, 2), c.expected);
        EXPECT_EQ(b.compare(a, 2), -c.expected);
    }
    // Only the objectives up to the given count are compared.
    RootSolution a(m.graph());
    RootSolution b(m.graph());
    evaluate(a, 0, {5, half});
    evaluate(b, 0, {5, doubleToWord(0.9)});
    EXPECT_EQ(a.compare(b, 1), 0);
    EXPECT_EQ(a.compare(b, 2), -1);
}

TEST(SolutionTest, EqualitiesAndFamiliesComeFirst) {
    SolutionModel m;
    RootSolution a(m.graph());
    RootSolution b(m.graph());
    evaluate(a, 1);
    evaluate(b, 5);
    a.violation().nbViolatedEqualities = 1;
    EXPECT_EQ(a.compare(b, 2), -1);  // one violated equality against none
    b.violation().nbViolatedEqualities = 1;
    a.violation().eqIntViolation = 3;
    b.violation().eqIntViolation = 4;
    EXPECT_EQ(a.compare(b, 2), 1);  // compared on the equality totals only
    a.violation().nbViolatedFamilies = 1;
    EXPECT_EQ(a.compare(b, 2), -1);
}

TEST(SolutionTest, RootSendsNoticesOnlyForChanges) {
    SolutionModel m;
    RootSolution root(m.graph());
    auto* inc = new IncrementalSolution(root);
    root.setDecisionInt(2, 0);  // unchanged
    EXPECT_TRUE(inc->changedDecisions().empty());
    root.setDecisionDouble(4, NaN);
    EXPECT_TRUE(inc->changedDecisions().contains(4));  // the old 0.0 kept as own value
    EXPECT_EQ(wordToDouble(inc->decisionValue(4)), 0.0);
    // NaN to NaN is stored again and noticed: the incremental keeps its view.
    root.setDecisionDouble(4, NaN);
    EXPECT_EQ(wordToDouble(inc->decisionValue(4)), 0.0);
    root.setDecisionDouble(4, 0.0);
    EXPECT_FALSE(inc->changedDecisions().contains(4));
}

TEST(SolutionTest, DifferencesFromTheRoot) {
    SolutionModel m;
    RootSolution root(m.graph());
    std::vector<uint32_t> seen;
    auto collect = [&](uint32_t k) { seen.push_back(k); };
    root.forEachDecisionDifference(&root, IndexVisitor(collect));
    EXPECT_TRUE(seen.empty());
    root.forEachDecisionDifference(nullptr, IndexVisitor(collect));
    EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 4}));

    auto* inc = new IncrementalSolution(root);
    inc->setDecisionInt(3, 7);
    inc->setDecisionInt(1, 1);
    seen.clear();
    inc->forEachDecisionDifference(&root, IndexVisitor(collect));
    EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()), (std::set<uint32_t>{1, 3}));
    seen.clear();
    inc->forEachDecisionDifference(nullptr, IndexVisitor(collect));
    EXPECT_EQ(seen.size(), 2u + 5u);  // its own, then the root's whole range
    // An empty visitor is a programming error.
    EXPECT_THROW(inc->forEachDecisionDifference(nullptr, IndexVisitor()), std::bad_function_call);
}

TEST(SolutionTest, IncrementalSolutionKeepsItsView) {
    SolutionModel m;
    RootSolution root(m.graph());
    auto* inc = new IncrementalSolution(root);
    auto* top = new IncrementalSolution(static_cast<LoadableSolution&>(*inc));  // observes inc
    EXPECT_EQ(inc->decisionValue(2), 0);
    EXPECT_TRUE(inc->changedDecisions().empty());

    inc->setDecisionInt(2, 5);
    EXPECT_EQ(inc->decisionValue(2), 5);
    EXPECT_TRUE(inc->changedDecisions().contains(2));
    EXPECT_EQ(top->decisionValue(2), 0);  // top kept its view
    EXPECT_TRUE(top->changedDecisions().contains(2));
    // Back to the root's value: the override goes, and top's view matches again.
    inc->setDecisionInt(2, 0);
    EXPECT_TRUE(inc->changedDecisions().empty());
    EXPECT_TRUE(top->changedDecisions().empty());

    // The root changes an inherited value: inc keeps the old one as its own.
    root.setDecisionInt(3, 4);
    EXPECT_EQ(inc->decisionValue(3), 0);
    EXPECT_TRUE(inc->changedDecisions().contains(3));
    root.setDecisionInt(3, 0);
    EXPECT_FALSE(inc->changedDecisions().contains(3));
    // An own value that the root comes to equal becomes inherited again.
    inc->setDecisionInt(0, 1);
    root.setDecisionInt(0, 1);
    EXPECT_FALSE(inc->changedDecisions().contains(0));
    EXPECT_EQ(inc->decisionValue(0), 1);

    // Double decisions: NaN is never equal, so it is always an own value.
    inc->setDecisionDouble(4, NaN);
    EXPECT_TRUE(inc->changedDecisions().contains(4));
    EXPECT_TRUE(std::isnan(wordToDouble(inc->decisionValue(4))));
    // changeDecision dispatches on the decision's type.
    inc->changeDecision(4, 0, doubleToWord(0.25));
    EXPECT_EQ(wordToDouble(inc->decisionValue(4)), 0.25);
    EXPECT_EQ(root.layered().size(), 1u);
}

class CountingSolution : public IncrementalSolution {
public:
    CountingSolution(LoadableSolution& parent, int& deleted) : IncrementalSolution(parent), deleted_(deleted) {}
    ~CountingSolution() override { ++deleted_; }

private:
    int& deleted_;
};

TEST(SolutionTest, DeletingARootDeletesTheSolutionsLayeredOnIt) {
    SolutionModel m;
    int deleted = 0;
    {
        RootSolution root(m.graph());
        new CountingSolution(root, deleted);
        auto* second = new CountingSolution(root, deleted);
        new CountingSolution(*second, deleted);  // layered two deep
        EXPECT_EQ(root.layered().size(), 2u);
    }
    EXPECT_EQ(deleted, 3);
    // A layered solution deleted first unregisters itself.
    RootSolution root(m.graph());
    delete new CountingSolution(root, deleted);
    EXPECT_TRUE(root.layered().empty());
}

}  // namespace
}  // namespace tarvek
