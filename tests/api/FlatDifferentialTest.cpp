// Random models built through the flat interface and closed by it; the
// thread's evaluation state walks random moves over the kernel graph, and
// after every step each expression's committed value must equal the value
// the solver computes on demand for the same decisions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/TransformedModel.h"
#include "nodes/Dag.h"
#include "search/IncrementalSolution.h"
#include "search/Random.h"
#include "search/RootSolution.h"

namespace tarvek {
namespace {

// The parameter is the seed of one model. buildRandomModel records what it creates in decisions
// and expressions; the test then moves the former and compares the latter after each step.
class FlatDifferentialTest : public ApiTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    BSolver* solver = nullptr;
    std::vector<int> decisions;
    // Filled by make, so decisions are in it too; constants are created directly and are not.
    std::vector<int> expressions;  // every integer or boolean expression built

    void SetUp() override {
        ApiTest::SetUp();
        solver = qz_create_solver();
        qz_set_verbosity(solver, 0);
        // The graph must evaluate like the model under any assignment, also
        // one that violates the constraints: no bound is inferred from them.
        qz_set_advanced_param(solver, "computeBoundsEnabled", 0);
        qz_set_advanced_param(solver, "inferBoundsEnabled", 0);
    }
    void TearDown() override {
        qz_delete_solver(solver);
        ApiTest::TearDown();
    }

    int make(QzOperator op, const std::vector<int>& operands) {
        const int e = qz_create_expression(solver, op);
        for (int o : operands) qz_expr_add_operand(solver, e, o);
        expressions.push_back(e);
        return e;
    }
    // Advances the caller's seed. The list must not be empty, as the index is drawn below its
    // size.
    int pick(uint32_t& seed, const std::vector<int>& from) {
        return from[randomBelow(seed, static_cast<uint32_t>(from.size()))];
    }

    // The seed is a copy: the caller's own seed does not move, so a change in the number of draws
    // here does not shift the moves the test makes later. Each loop draws its count once, in its
    // initialiser.
    void buildRandomModel(uint32_t seed) {
        std::vector<int> ints;
        for (uint32_t k = 0, n = 2 + randomBelow(seed, 4); k < n; ++k) {
            decisions.push_back(make(QZ_OP_BOOL, {}));
        }
        for (uint32_t k = 0, n = 2 + randomBelow(seed, 5); k < n; ++k) {
            // hi is at least lo + 1, so no integer decision starts out fixed. With lo = 3 and the
            // largest width 12, hi is 15, the top of the range the comparison constants are drawn
            // from.
            long long lo = randomInRange(seed, -6, 3);
            long long hi = lo + randomInRange(seed, 1, 12);
            decisions.push_back(make(QZ_OP_INT, {qz_create_int_constant(solver, lo), qz_create_int_constant(solver, hi)}));
        }
        // Booleans go in as well and count as 0 or 1 in sums. Operands are picked only from
        // expressions already built, so the graph gets deeper but never cyclic, and one operand
        // may occur twice.
        ints = decisions;
        for (uint32_t k = 0, n = 2 + randomBelow(seed, 5); k < n; ++k) {
            std::vector<int> ops;
            for (uint32_t j = 0, m = 2 + randomBelow(seed, 4); j < m; ++j) {
                if (randomBelow(seed, 5) == 0) ops.push_back(qz_create_int_constant(solver, randomInRange(seed, -3, 3)));
                else ops.push_back(pick(seed, ints));
            }
            ints.push_back(make(QZ_OP_SUM, ops));
            // Differences become weighted sums in the kernel graph.
            if (randomCoin(seed)) ints.push_back(make(QZ_OP_SUB, {pick(seed, ints), pick(seed, ints)}));
        }
        const QzOperator comparisons[] = {QZ_OP_EQ, QZ_OP_NEQ, QZ_OP_GEQ, QZ_OP_GT, QZ_OP_LEQ, QZ_OP_LT};
        std::vector<int> tests;
        for (uint32_t k = 0, n = 3 + randomBelow(seed, 5); k < n; ++k) {
            int b = randomBelow(seed, 4) == 0 ? qz_create_int_constant(solver, randomInRange(seed, -5, 15))
                                              : pick(seed, ints);
            int c = make(comparisons[randomBelow(seed, 6)], {pick(seed, ints), b});
            if (randomCoin(seed)) c = make(QZ_OP_NOT, {c});
            tests.push_back(c);
            if (randomBelow(seed, 3) == 0) qz_add_constraint(solver, c);
        }
        // The objective reads every comparison, so those that were not made constraints still
        // matter to the model.
        std::vector<int> objective = tests;
        objective.push_back(ints.back());
        qz_add_objective(solver, make(QZ_OP_SUM, objective), QZ_OBJECTIVE_MINIMIZE);
        qz_close(solver);
    }

    // Needs a closed model. The result is negative for an expression without a node, so test the
    // sign before casting it to an index.
    int32_t nodeOf(int e) { return solver->model().transformedModel()->nodeOfExpression[static_cast<uint32_t>(e)]; }
};

TEST_P(FlatDifferentialTest, CommittedValuesEqualTheSolversValues) {
    uint32_t seed = GetParam() * 2654435761u + 17u;
    buildRandomModel(seed);
    expectNoReport();
    ASSERT_TRUE(qz_is_closed(solver));
    TransformedModel& transformed = *solver->model().transformedModel();
    // The search graph is preferred when there is one. The numbers from nodeOf are used as indices
    // into whichever graph is taken.
    const DagFixedFields& g = transformed.searchGraph != nullptr ? *transformed.searchGraph : transformed.graph;

    auto root = std::make_unique<RootSolution>(g);
    auto* incremental = new IncrementalSolution(*root);  // owned by the root
    auto dag = std::make_unique<Dag>(g, incremental);

    // The decisions that kept a node, with the solver's start values.
    std::vector<int> movable;
    for (int e : decisions) {
        // A decision may have been folded away or turned into another kind of node; such a one
        // cannot be moved.
        int32_t n = nodeOf(e);
        if (n < 0 || (g.kind[n] != kindBoolean && g.kind[n] != kindInteger)) continue;
        movable.push_back(e);
        dag->setDecisionValue(static_cast<uint32_t>(n), qz_expr_get_int_value(solver, e));
    }
    dag->commit();
    ASSERT_FALSE(movable.empty());

    // Compares every integer or boolean node with the solver's value. An undefined expression is
    // expected as kIntUndefined, because the solver is not asked for its value then.
    auto check = [&](const std::string& where) {
        for (int e : expressions) {
            int32_t n = nodeOf(e);
            if (n < 0) continue;
            const uint8_t type = g.valueType[n] & 0x7F;
            if (type != valueBoolean && type != valueInteger) continue;
            bool undefined = qz_expr_is_undefined(solver, e);
            int64_t expected = undefined ? kIntUndefined : qz_expr_get_int_value(solver, e);
            ASSERT_EQ(dag->value(static_cast<uint32_t>(n)), expected)
                << where << ": expression " << e << " (node " << n << ", " << g.nodeToString(n) << ")";
        }
        ASSERT_TRUE(dag->isCorrectlyCommitted()) << where;
        expectNoReport();
    };
    check("start");
    for (uint32_t step = 0; step < 150; ++step) {
        std::vector<std::pair<int, int64_t>> changes;
        for (uint32_t c = 0, k = 1 + randomBelow(seed, 3); c < k; ++c) {
            int e = pick(seed, movable);
            uint32_t n = static_cast<uint32_t>(nodeOf(e));
            // A decision already changed in this step is left alone, so changes holds at most one
            // value for each.
            if (dag->propagation().isScheduled(n)) continue;
            int64_t v = randomInRange(seed, g.lowerBound[n], g.upperBound[n]);
            dag->setDecisionValue(n, v);
            // A decision that is not scheduled after the call has not changed, so there is nothing
            // to repeat in the solver.
            if (dag->propagation().isScheduled(n)) changes.emplace_back(e, v);
        }
        dag->propagate(-1);
        // Only a commit is repeated in the solver. After a rollback the solver still holds the old
        // values, so the check below proves that the graph went back to them.
        if (randomCoin(seed)) {
            dag->commit();
            for (auto [e, v] : changes) qz_expr_set_int_value(solver, e, v);
        } else {
            dag->rollback();
        }
        check("step " + std::to_string(step));
        // A failed ASSERT inside the lambda leaves only the lambda, so the loop has to stop here
        // by itself.
        if (HasFatalFailure()) return;
    }
    // The dag goes first, since it works on the incremental solution that the root owns. Both must
    // be gone before TearDown deletes the solver whose graph they refer to.
    dag.reset();
    root.reset();
}

// The range is half-open: seeds 1 to 30.
INSTANTIATE_TEST_SUITE_P(Seeds, FlatDifferentialTest, ::testing::Range(1u, 31u));

}  // namespace
}  // namespace tarvek
