// Move sequences: steps committed in the sequence's own transaction and
// decided as one move, the tolerance, the early end on an improvement, the
// refused second change of a decision, the restored state after a rejection,
// and the contents of the three builders.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/KernelError.h"
#include "moves/MoveSequence.h"
#include "moves/PathBuilder.h"
#include "search/ImprovementRecord.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

// A step that sets one decision to one value.
class ScriptedMove : public Move {
public:
    ScriptedMove(SearchState& s, uint32_t decision, int64_t value)
        : Move(1, s.dag.get(), &s.seed), decision_(decision), value_(value) {
        name_ = "Set";
    }
    bool perform() override {
        setValue(decision_, value_);
        return true;
    }

private:
    uint32_t decision_;
    int64_t value_;
};

// Integers x, y, z in [0, 10] with x + z <= 20, minimising x + y.
struct Steps {
    SearchState s;
    uint32_t x, y, z;
    explicit Steps(uint32_t seed = 3) : s(seed) {
        auto& m = s.b;
        x = m.intDecision(0, 10);
        y = m.intDecision(0, 10);
        z = m.intDecision(0, 10);
        m.constraint(m.binary(kindLeq, m.sum({x, z}), m.constant(20)));
        m.objective(m.sum({x, y}));
        s.build();
    }
    // A sequence of k steps whose first step and later steps are scripted.
    std::unique_ptr<MoveSequence> sequence(uint32_t k, uint32_t tolerance, std::pair<uint32_t, int64_t> first,
                                           std::vector<std::pair<uint32_t, int64_t>> next) {
        auto q = std::make_unique<MoveSequence>("Scripted", k, tolerance, 50, s.dag.get(), &s.seed);
        q->addFirstMove(std::make_unique<ScriptedMove>(s, first.first, first.second));
        for (auto [d, v] : next) q->addNextMove(std::make_unique<ScriptedMove>(s, d, v));
        q->resetPools();
        return q;
    }
};

TEST(MoveSequenceTest, NameWeightEvaluationAndRefusedTargetingRate) {
    Steps t;
    MoveSequence q("MoveBoolSequence", 4, 2, 100, t.s.dag.get(), &t.s.seed);
    EXPECT_EQ(q.name(), "4-MoveBoolSequence");
    EXPECT_DOUBLE_EQ(q.weight(), 0.125);
    EXPECT_FALSE(q.allowsApproximateEvaluation());
    EXPECT_EQ(q.rate, 1u);
    try {
        MoveSequence("MoveIntSequence", 2, 0, 101, t.s.dag.get(), &t.s.seed);
        ADD_FAILURE() << "101 accepted";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(e.message(), "Targeting rate must be smaller than 100.");
    }
    // Without moves the sequence fails before touching the Dag.
    Transaction* before = &t.s.dag->transaction();
    EXPECT_FALSE(q.perform());
    EXPECT_EQ(&t.s.dag->transaction(), before);
    q.recordOutcome(MoveOutcome::Infeasible);
    EXPECT_EQ(&t.s.dag->transaction(), before);
    EXPECT_EQ(q.nbInfeasibles, 1u);
}

// Tolerance 0: the first step is taken whatever it does, the second because
// it does not worsen the state reached; the whole is worse than the start and
// still offered. Rejecting it restores everything.
TEST(MoveSequenceTest, TakenStepsAreOfferedAsOneMoveAndARejectionRestoresThem) {
    Steps t;
    Dag& dag = *t.s.dag;
    const bool stopFlag = dag.propagation().cutOff();
    dag.propagation().setCutOff(true);
    auto q = t.sequence(2, 0, {t.x, 5}, {{t.z, 1}});
    ASSERT_TRUE(q->perform());
    EXPECT_EQ(q->nbAcceptedSteps, 2u);
    EXPECT_EQ(q->nbSteps, 2u);
    EXPECT_FALSE(dag.propagation().cutOff());  // cleared while the sequence runs
    // The steps are committed; the reference is the state before the attempt.
    EXPECT_EQ(dag.value(t.x), 5);
    EXPECT_EQ(dag.value(t.z), 1);
    EXPECT_TRUE(q->propagate(0));
    EXPECT_TRUE(q->isObjectiveWorse(0));
    EXPECT_EQ(q->referenceObjectiveValue(0), 0);
    ImprovementRecord record;
    q->collectChanges(record);
    ASSERT_EQ(record.changes().size(), 2u);
    EXPECT_EQ(record.changes()[0].newValue, 5);
    EXPECT_EQ(record.changes()[0].oldValue, 0);
    q->recordOutcome(MoveOutcome::Rejected);
    EXPECT_EQ(dag.value(t.x), 0);
    EXPECT_EQ(dag.value(t.z), 0);
    EXPECT_TRUE(dag.propagation().cutOff());  // given back
    EXPECT_EQ(&dag.transaction(), &dag.baseTransaction());
    EXPECT_TRUE(t.s.consistent("rejected sequence"));
    dag.propagation().setCutOff(stopFlag);
    // Each step counted in its own statistics.
    EXPECT_EQ(q->firstMoves.get(0).nbAccepted, 1u);
    EXPECT_EQ(q->nextMoves.get(0).nbAccepted, 1u);
}

// A later step that worsens the state reached is rejected once the
// tolerance is spent; at level 0 (feasibility first) every step is taken.
TEST(MoveSequenceTest, WorseningStepsAfterTheToleranceAreRejectedExceptAtLevelZero) {
    for (uint32_t level : {1u, 0u}) {
        Steps t;
        t.s.dag->propagation().setLevelLimit(level);
        auto q = t.sequence(2, 0, {t.z, 3}, {{t.y, 4}});
        const bool offered = q->perform();
        if (level == 1) {
            EXPECT_FALSE(offered);  // one accepted step, no improvement
            EXPECT_EQ(q->nextMoves.get(0).nbRejected, 1u);
            EXPECT_EQ(t.s.dag->value(t.y), 0);
        } else {
            EXPECT_TRUE(offered);
            EXPECT_EQ(t.s.dag->value(t.y), 4);
        }
        q->recordOutcome(offered ? MoveOutcome::Accepted : MoveOutcome::Infeasible);
        EXPECT_EQ(t.s.dag->value(t.z), offered ? 3 : 0) << "level " << level;
        EXPECT_TRUE(t.s.consistent("level " + std::to_string(level)));
    }
}

// From x = 5: lowering x improves on the start at once, after one step.
TEST(MoveSequenceTest, AnImprovingStepEndsTheAttempt) {
    Steps t;
    t.s.commitValues({{t.x, 5}});
    auto q = t.sequence(4, 0, {t.x, 2}, {{t.z, 1}});
    ASSERT_TRUE(q->perform());
    EXPECT_EQ(q->nbSteps, 1u);
    EXPECT_EQ(q->nbAcceptedSteps, 1u);
    EXPECT_TRUE(q->isObjectiveBetter(0));
    q->recordOutcome(MoveOutcome::Improved);
    EXPECT_EQ(q->nbImprovements, 1u);
    // Committed into the Dag's own transaction, which the solution receives.
    EXPECT_EQ(t.s.dag->value(t.x), 2);
    EXPECT_TRUE(t.s.dag->transaction().isDecisionLogged(t.s.dag->graph().decisionClasses.positionOf(t.x)));
    EXPECT_TRUE(t.s.consistent("improved"));
}

// A step that changes a decision an earlier step changed is rejected without
// any comparison.
TEST(MoveSequenceTest, ASecondChangeOfADecisionIsRejected) {
    Steps t;
    t.s.dag->propagation().setLevelLimit(0);  // every other step would be taken
    auto q = t.sequence(2, 5, {t.x, 5}, {{t.x, 7}});
    EXPECT_FALSE(q->perform());
    EXPECT_EQ(q->nextMoves.get(0).nbRejected, 1u);
    EXPECT_EQ(t.s.dag->value(t.x), 5);
    q->recordOutcome(MoveOutcome::Infeasible);
    EXPECT_EQ(t.s.dag->value(t.x), 0);
    EXPECT_TRUE(t.s.consistent("second change"));
}

// A step whose evaluation fails after it changed a decision, as a native
// function of the host can fail.
class FailingMove : public Move {
public:
    FailingMove(SearchState& s, uint32_t decision) : Move(1, s.dag.get(), &s.seed), decision_(decision) {
        name_ = "Fail";
    }
    bool perform() override {
        setValue(decision_, 9);
        throw KernelError(QZ_ERROR_CALLBACK, "native function failed");
    }

private:
    uint32_t decision_;
};

// A failing step fails the whole sequence: the steps taken are undone, the
// Dag has its own transaction back and the stop flag, and the sequence can
// be tried again (pushed over itself, the transaction would be its own
// parent and the next load of a solution would never end).
TEST(MoveSequenceTest, AFailingStepUndoesTheSequenceAndGivesTheTransactionBack) {
    Steps t;
    Dag& dag = *t.s.dag;
    dag.propagation().setCutOff(true);
    auto q = t.sequence(3, 3, {t.x, 5}, {});
    q->addNextMove(std::make_unique<FailingMove>(t.s, t.z));
    q->resetPools();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            q->perform();
            ADD_FAILURE() << "the failing step passed";
        } catch (const KernelError& e) {
            EXPECT_EQ(e.code(), QZ_ERROR_CALLBACK);
        }
        EXPECT_EQ(&dag.transaction(), &dag.baseTransaction()) << "attempt " << attempt;
        EXPECT_EQ(dag.value(t.x), 0);
        EXPECT_EQ(dag.value(t.z), 0);
        EXPECT_TRUE(dag.propagation().cutOff());
        EXPECT_TRUE(t.s.consistent("failed sequence " + std::to_string(attempt)));
    }
    // The solution chain below the Dag ends.
    int depth = 0;
    for (const Solution* p = &dag.transaction(); p != nullptr && depth < 10; p = p->parent()) ++depth;
    EXPECT_LT(depth, 10);
}

std::vector<std::string> names(const MovePool& pool) {
    std::vector<std::string> all;
    for (const auto& m : pool.moves()) all.push_back(m->name());
    return all;
}

// The integer builder over a model with one integer and no boolean decision:
// no boolean move follows, and the flip to a bound only opens.
TEST(MoveSequenceTest, BuildersFollowTheModel) {
    SearchState s(9);
    auto& m = s.b;
    const uint32_t x = m.intDecision(0, 4);
    m.constraint(m.binary(kindLeq, x, m.constant(3)));
    m.objective(x, 1);
    s.build();
    PathBuilder paths(s.structure.get(), PathBuilder::Kind::Int);
    auto q = buildIntSequence(3, 1, 50, s.structure.get(), &paths);
    EXPECT_EQ(q->name(), "3-MoveIntSequence");
    // The constraint is the one balance node.
    EXPECT_EQ(names(q->firstMoves), (std::vector<std::string>{"1-IntSimpleFlip", "1-Balance", "1-IntFlipToBound"}));
    EXPECT_EQ(names(q->nextMoves), (std::vector<std::string>{"1-IntSimpleFlip"}));
    // Pools are reset: every move has its tickets.
    EXPECT_EQ(q->nextMoves.active().size(), 8u);

    // Booleans in an assignment of two rows and two columns.
    SearchState b(10);
    std::vector<uint32_t> d;
    for (int k = 0; k < 4; ++k) d.push_back(b.b.boolDecision());
    b.b.constraint(b.b.binary(kindEq, b.b.sum({d[0], d[1]}), b.b.constant(1)));
    b.b.constraint(b.b.binary(kindEq, b.b.sum({d[2], d[3]}), b.b.constant(1)));
    b.b.constraint(b.b.binary(kindEq, b.b.sum({d[0], d[2]}), b.b.constant(1)));
    b.b.constraint(b.b.binary(kindEq, b.b.sum({d[1], d[3]}), b.b.constant(1)));
    b.b.objective(b.b.scalarSum(d, {1, 2, 3, 4}));
    b.build();
    auto bools = buildBoolSequence(2, 0, 50, b.structure.get());
    // Four assignment sums and the objective's weighted boolean sum; no
    // decision outside the equalities, so no k-flip; swaps need decisions in
    // at most one equality.
    const std::vector<std::string> first = {
        "1-Balance", "1-SimpleFlip", "2-Balance", "2-Path",     "2-Cycle",       "2-SimpleFlip",
        "3-Balance", "3-Path",       "3-Cycle",   "3-2-ForkCycle", "3-3-ForkCycle", "3-2-ForkPath",
        "3-3-ForkPath", "3-SimpleFlip", "4-Balance", "4-Path", "4-Cycle", "4-2-ForkCycle",
        "4-3-ForkCycle", "4-2-ForkPath", "4-3-ForkPath", "4-SimpleFlip"};
    EXPECT_EQ(names(bools->firstMoves), first);
    EXPECT_EQ(names(bools->nextMoves), (std::vector<std::string>{"1-SimpleFlip"}));
    // The fork rates of size 4 and the balance rates past 4 are 0.
    EXPECT_EQ(bools->firstMoves.get(17).rate, 0u);
    PathBuilder floats(b.structure.get(), PathBuilder::Kind::Float);
    auto f = buildFloatSequence(2, 0, 50, b.structure.get(), &floats, nullptr);
    EXPECT_EQ(names(f->nextMoves), (std::vector<std::string>{"1-FloatSimpleFlip", "1-SimpleFlip"}));
    // Mirrors of size d need d assignment sums.
    uint32_t mirrors = 0;
    for (const auto& name : names(f->firstMoves)) mirrors += name.find("Mirror") != std::string::npos;
    EXPECT_EQ(mirrors, 3u);
}

}  // namespace
}  // namespace tarvek
