/*
 * Checks the preprocessor in two ways. The first tests go through model().close() and look at the
 * progress output, the errors for invalid parameters and the resulting graph. The pattern tests
 * close the model and then run a second preprocessor into a graph of the fixture, which lets them
 * fill the pattern, alias and removal tables by hand between its construction and its run. A small
 * pattern that counts its calls shows when it is built, given bounds and destroyed. The last test
 * covers the truncation of coefficient vectors.
 */
#include "preprocess/Preprocessor.h"

#include <cmath>
#include <functional>
#include <limits>

#include "ModelFixture.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {
namespace {

using PreprocessorTest = ModelFixture;

// Compared byte for byte with the captured output. Each message starts with a carriage return so
// that it overwrites the previous one on a terminal, and only the last ends the line. Adding,
// removing or reordering a reported step changes this text.
const char* const kPreprocessProgress =
    "\rPreprocess model 0% ...\rPreprocess model 1% ...\rPreprocess model 12% ...\rPreprocess model 25% ..."
    "\rPreprocess model 32% ...\rPreprocess model 37% ...\rPreprocess model 50% ...\rPreprocess model 56% ..."
    "\rPreprocess model 62% ...\rPreprocess model 65% ...\rPreprocess model 75% ...\rPreprocess model 87% ..."
    "\rPreprocess model 100% ...\n";
// Kept apart from the preprocessing text because closing reports the same steps whether or not
// preprocessing is enabled.
const char* const kCloseProgress =
    "\rClose model 0% ...\rClose model 9% ...\rClose model 18% ...\rClose model 27% ...\rClose model 36% ..."
    "\rClose model 45% ...\rClose model 54% ...\rClose model 63% ...\rClose model 70% ...\rClose model 79% ..."
    "\rClose model 81% ...\rClose model 83% ...\rClose model 86% ...\rClose model 95% ...\rClose model 100% ...\n";

TEST_F(PreprocessorTest, ProgressMessagesAtVerbosityOne) {
    model().addObjective(expr(QZ_OP_SUM, {intVar(0, 3), intVar(0, 3)}, kTypeInt), 0);
    // The fixture's constructor sets verbosity 0, so it has to be raised before close() for
    // anything to be printed.
    solver.param().setVerbosity(1);
    testing::internal::CaptureStdout();
    model().close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kPreprocessProgress) + kCloseProgress);
}

TEST_F(PreprocessorTest, WithoutPreprocessingOnlyTheEndsAreReportedAndTheGraphIsComplete) {
    const uint32_t x = intVar(0, 3);
    const uint32_t unused = boolVar();
    model().addObjective(expr(QZ_OP_SUM, {x, ic(2)}, kTypeInt), 0);
    solver.param().setBoolAdvancedParam("preprocessingEnabled", false);
    solver.param().setVerbosity(1);
    testing::internal::CaptureStdout();
    model().close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("\rPreprocess model 0% ...\rPreprocess model 100% ...\n") + kCloseProgress);
    EXPECT_EQ(graph().kind[nodeOf(x)], kindInteger);
    // One sum built and one decision left out of the search.
    EXPECT_EQ(model().transformedModel()->transformedCount, 2u);
    // Read from the table directly, because nodeOf() records a failure for an expression without a
    // node. Nothing in the objective or the constraints uses this decision, so it gets none.
    EXPECT_EQ(model().transformedModel()->nodeOfExpression[unused], -1);
    EXPECT_NE(model().toString().find("  Preprocessing transformed 2 expressions\n"), std::string::npos);
}

TEST_F(PreprocessorTest, NothingIsPrintedAtVerbosityZero) {
    model().addObjective(intVar(0, 3), 0);
    testing::internal::CaptureStdout();
    model().close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A close that throws must leave no half-built state behind: the model is still open, has no
// transformed model, and its text has no preprocessing line.
TEST_F(PreprocessorTest, InvalidMaxPriorityLeavesTheModelOpenAndUsable) {
    const uint32_t x = intVar(0, 3);
    model().addObjective(x, 0);
    solver.param().setAdvancedParam("maxPriority", 0);
    KernelError error = expectKernelError([&] { model().close(); });
    EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
    EXPECT_EQ(error.message(), "Invalid value (0) for advanced parameter maxPriority : must be strictly positive.");
    EXPECT_FALSE(model().isClosed());
    EXPECT_EQ(model().transformedModel(), nullptr);
    EXPECT_EQ(model().toString().find("Preprocessing"), std::string::npos);

    // The handle stays usable: fix the parameter, extend the model, close.
    solver.param().setAdvancedParam("maxPriority", 3);
    // The failed close cleared the types of the existing expressions, and the next close needs
    // them. Expressions created from here on get their type in expr().
    retype();
    model().addObjective(expr(QZ_OP_NOT, {boolVar()}, kTypeBool), 1);
    close();
    EXPECT_TRUE(model().isClosed());
    EXPECT_EQ(graph().lastPriority, 2u);
    EXPECT_EQ(graph().objectives.size(), 2u);
}

TEST_F(PreprocessorTest, InvalidRulesSizeFailsTheClose) {
    model().addObjective(intVar(0, 3), 0);
    // 1 is the only non-negative size that is refused; 0 and anything from 2 up are accepted.
    solver.param().setAdvancedParam("rulesSize", 1);
    KernelError error = expectKernelError([&] { model().close(); });
    EXPECT_EQ(error.message(),
              "Invalid value (1) for advanced parameter rulesSize : must be 0 or strictly larger than 1.");
    EXPECT_FALSE(model().isClosed());
}

TEST_F(PreprocessorTest, ReopenAndCloseAgainRebuildsTheGraph) {
    const uint32_t x = intVar(0, 3);
    model().addObjective(x, 0);
    close();
    // The decision and its two bound constants, 0 and 3.
    EXPECT_EQ(graph().nodeCount, 3u);
    model().open();
    EXPECT_EQ(model().transformedModel(), nullptr);
    // Opening drops the graph and the types, so x must be typed again before the sum over it can
    // be closed.
    retype();
    model().addObjective(expr(QZ_OP_SUM, {x, intVar(1, 2)}, kTypeInt), 1);
    close();
    EXPECT_EQ(graph().objectives.size(), 2u);
    EXPECT_EQ(graph().kind[nodeOf(model().objective(1))], kindSum);
}

// The expected nbOperands of 10 is two bounds for each of x and y, none for b, and two operands
// each for the sum, the comparison and the product: 4 + 0 + 6. The three constants are 0, 3 and 4.
TEST_F(PreprocessorTest, StatisticsTextOfAClosedModel) {
    const uint32_t x = intVar(0, 3), y = intVar(0, 3);
    const uint32_t b = boolVar();
    model().addConstraint(expr(QZ_OP_LEQ, {expr(QZ_OP_SUM, {x, y}, kTypeInt), ic(4)}, kTypeBool));
    model().addObjective(expr(QZ_OP_PROD, {x, b}, kTypeInt), 1);
    close();
    // Nodes: 0 and 3 (shared by the two decisions), y, x, 4, the sum, the
    // comparison, b, the product.
    EXPECT_EQ(graph().statisticsText(),
              "Kernel dag statistics :\n"
              "  nodes=9\n"
              "  variables=3\n"
              "  constraints=1\n"
              "  objectives=1\n"
              "  maxRank=2\n"
              "  nbOperands=10\n"
              "  boolean=1\n"
              "  integer=2\n"
              "  constant=3\n"
              "  leq=1\n"
              "  product=1\n"
              "  sum=1\n"
              "Nodes by priority: 9, 0, \n");
}

// ---- Patterns, removal and aliases ----

// Defines its expression as the absolute value of another expression.
class AbsPattern : public DefiningPattern {
public:
    // The counters belong to the test and are reached through pointers, so they can still be read
    // once the pattern itself has been destroyed.
    AbsPattern(uint32_t operand, int* builds, int* transfers, int* deletes)
        : operand_(operand), builds_(builds), transfers_(transfers), deletes_(deletes) {}
    ~AbsPattern() override { ++*deletes_; }

    // May be called several times for one expression. While the operand has no node, the call only
    // requests it and returns without finishing, and the preprocessor calls again later. The call
    // that finds the operand done builds the node and finishes.
    void buildReplacement(RewritingContext& context, uint32_t expression) override {
        ++*builds_;
        Preprocessor& p = context.preprocessor;
        // State and node are looked up on the representative, as the operand may have been merged
        // into another expression.
        const uint32_t r = p.representativeOf(operand_);
        if (p.stateOf(r) != stateDone) {
            context.request(r);
            return;
        }
        const uint32_t node = context.dag.addUnaryNode(kindAbs, static_cast<uint32_t>(p.nodeOf(r)));
        context.dag.auxiliaryRoots.push_back(node);
        // Gives the absorbed expressions the same node before finishing. An expression aliased to
        // the owner but left out here ends in the "did not build" error.
        for (uint32_t absorbed : absorbed_) context.setNode(absorbed, node);
        (void)expression;
        context.finish(node);
    }
    void transferBounds(Preprocessor&, uint32_t) override { ++*transfers_; }

    // Expressions that share this pattern's node. Empty unless a test fills it, and it must be
    // filled before the run.
    std::vector<uint32_t> absorbed_;

private:
    uint32_t operand_;
    int* builds_;
    int* transfers_;
    int* deletes_;
};

// Pattern mechanics over the model as written.
class PatternTest : public ModelFixture {
protected:
    // With the passes switched off, neither the close nor the second preprocessor finds patterns
    // or bounds of its own, so the patterns in play are the ones a test registers.
    PatternTest() { asWritten(); }

    // Runs a preprocessor of its own over the closed model.
    void build(const std::function<void(Preprocessor&)>& setUp) {
        // The order matters: the first close succeeds on the untouched model, the tables exist
        // once the second preprocessor is constructed, and setUp must fill them before run() reads
        // them.
        model().close();
        preprocessor_ = std::make_unique<Preprocessor>(solver, graph_);
        setUp(*preprocessor_);
        preprocessor_->run();
    }
    // Only for expressions that have a node: an entry of -1 would turn into a huge index, so tests
    // expecting no node read the table itself.
    uint32_t node(uint32_t e) { return static_cast<uint32_t>(preprocessor_->node[e]); }

    DagFixedFields graph_;
    std::unique_ptr<Preprocessor> preprocessor_;
};

TEST_F(PatternTest, PatternBuildsItsExpressionOnceItsOperandsAreBuilt) {
    const uint32_t x = intVar(-4, 4);
    const uint32_t defined = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    model().addObjective(defined, 0);
    int builds = 0, transfers = 0, deletes = 0;
    build([&](Preprocessor& p) {
        auto* pattern = new AbsPattern(x, &builds, &transfers, &deletes);
        // setPattern attaches the pattern to its expression and addPattern puts it in the pattern
        // list. The preprocessor then owns it until takePatterns() hands the list over, which is
        // why clearing that result destroys it.
        p.setPattern(defined, pattern);
        p.addPattern(pattern);
    });
    EXPECT_EQ(builds, 2);  // the first call requests x, the second builds
    EXPECT_EQ(transfers, 1);
    // The expression was written as a sum; the absolute value kind proves that the pattern's node
    // took its place.
    EXPECT_EQ(graph_.kind[node(defined)], kindAbs);
    EXPECT_EQ(graph_.auxiliaryRoots, (std::vector<uint32_t>{node(defined)}));
    // The registered pattern counts as one transformed expression.
    EXPECT_EQ(preprocessor_->transformedCount, 1);
    auto patterns = preprocessor_->takePatterns();
    EXPECT_EQ(patterns.size(), 1u);
    patterns.clear();
    EXPECT_EQ(deletes, 1);
}

TEST_F(PatternTest, ReplacingAnAttachedPatternDestroysTheOldOneOnce) {
    const uint32_t x = intVar(-4, 4);
    model().addObjective(x, 0);
    int builds = 0, transfers = 0, deletes = 0;
    build([&](Preprocessor& p) {
        auto* first = new AbsPattern(x, &builds, &transfers, &deletes);
        p.setPattern(x, first);
        p.addPattern(first);
        // Attaching a new pattern destroys the old one and also takes it out of the pattern list,
        // which would otherwise keep a dangling pointer. The new one is never added to the list,
        // yet detaching it with null destroys it too, so being attached is enough for ownership.
        p.setPattern(x, new AbsPattern(x, &builds, &transfers, &deletes));
        EXPECT_EQ(deletes, 1);
        EXPECT_TRUE(p.patternList.empty());
        p.setPattern(x, nullptr);
        EXPECT_EQ(deletes, 2);
    });
}

TEST_F(PatternTest, RemovedConstraintGetsNoNodeAndAbsorbedExpressionsWaitForTheirOwner) {
    const uint32_t x = intVar(-4, 4);
    const uint32_t removed = expr(QZ_OP_GEQ, {x, ic(0)}, kTypeBool);
    const uint32_t kept = expr(QZ_OP_LEQ, {x, ic(3)}, kTypeBool);
    model().addConstraint(removed);
    model().addConstraint(kept);
    const uint32_t owner = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    const uint32_t absorbed = expr(QZ_OP_PROD, {x, ic(2)}, kTypeInt);
    // The absorbed expression is reached first: it requests its owner and waits.
    model().addObjective(owner, 0);
    model().addObjective(absorbed, 0);
    int builds = 0, transfers = 0, deletes = 0;
    build([&](Preprocessor& p) {
        // Marks the constraint as dropped: it gets no node and is missing from the graph's
        // constraints, while the other constraint on x is kept.
        p.removal[removed] = 1;
        auto* pattern = new AbsPattern(x, &builds, &transfers, &deletes);
        pattern->absorbed_ = {absorbed};
        p.setPattern(owner, pattern);
        p.addPattern(pattern);
        // The alias makes the absorbed expression rely on its owner, and the entry in absorbed_
        // makes the owner's pattern supply the node. Both are needed for the two to end up with
        // one node.
        p.alias[absorbed] = static_cast<int32_t>(owner);
    });
    EXPECT_EQ(preprocessor_->node[removed], -1);
    EXPECT_EQ(graph_.constraints, (std::vector<uint32_t>{node(kept)}));
    EXPECT_EQ(node(absorbed), node(owner));
    EXPECT_EQ(graph_.kind[node(owner)], kindAbs);
}

TEST_F(PatternTest, AbsorbedExpressionThatItsOwnerNeverBuildsIsReported) {
    const uint32_t x = intVar(-4, 4);
    const uint32_t owner = expr(QZ_OP_SUM, {x, ic(1)}, kTypeInt);
    const uint32_t absorbed = expr(QZ_OP_PROD, {x, ic(2)}, kTypeInt);
    model().addObjective(absorbed, 0);
    model().addObjective(owner, 0);
    int builds = 0, transfers = 0, deletes = 0;
    KernelError error = expectKernelError([&] {
        build([&](Preprocessor& p) {
            auto* pattern = new AbsPattern(x, &builds, &transfers, &deletes);
            p.setPattern(owner, pattern);
            p.addPattern(pattern);
            // Same alias as in the previous test, but absorbed_ stays empty: the owner gets its
            // node and the absorbed expression never does. The run must then fail with an error
            // naming both expressions.
            p.alias[absorbed] = static_cast<int32_t>(owner);
        });
    });
    EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
    EXPECT_EQ(error.message(), "The pattern of " + model().expressionToString(owner) + " did not build " +
                                   model().expressionToString(absorbed));
}

TEST_F(PatternTest, UnknownOperatorIsNotSupported) {
    const uint32_t x = intVar(-4, 4);
    model().addObjective(x, 0);
    KernelError error = expectKernelError([&] {
        // The operator is changed after the close inside build() has already succeeded, so the
        // error comes from the second preprocessor's run.
        build([&](Preprocessor&) { model().record(x).op = 48; });
    });
    EXPECT_EQ(error.code(), QZ_ERROR_INTERNAL);
    EXPECT_EQ(error.message(), "Node type 48 not supported");
    model().record(x).op = QZ_OP_INT;
}

}  // namespace
}  // namespace tarvek

namespace tarvek {
namespace {

TEST(DefiningPatternTest, TruncateAllKeepsNaNAndInfinities) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.1, -1.0 / 3.0, inf, -inf, std::nan(""), 2.0};
    truncateAll(values);
    EXPECT_EQ(values[0], truncate(0.1));
    // Shows that truncation really changes 0.1; the comparison above would also hold if truncate()
    // returned its argument.
    EXPECT_NE(values[0], 0.1);
    EXPECT_EQ(values[1], truncate(-1.0 / 3.0));
    EXPECT_EQ(values[2], inf);
    EXPECT_EQ(values[3], -inf);
    // NaN compares unequal to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(values[4]));
    EXPECT_EQ(values[5], 2.0);
}

}  // namespace
}  // namespace tarvek
