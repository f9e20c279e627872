// The hot path of a move (perform, rules, propagation, comparisons, commit or
// rollback) allocates nothing once the thread's buffers have grown: counted
// with a replaced global operator new over many attempts after a warm-up.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "moves/FloatSumRepair.h"
#include "moves/MoveAssignmentBlocks.h"
#include "moves/MoveBinPacking.h"
#include "moves/MoveChain.h"
#include "moves/MoveFloatClique.h"
#include "moves/MoveFloatExchange.h"
#include "moves/MoveFloatKPath.h"
#include "moves/MoveFloatKnapsack.h"
#include "moves/MoveFloatPropagation.h"
#include "moves/MoveKBalance.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveSequence.h"
#include "moves/MoveSetPartition.h"
#include "moves/MoveSimpleKFlip.h"
#include "moves/PathBuilder.h"
#include "moves/PropagationMoveEngine.h"
#include "search/Random.h"
#include "structures/AutonomousStructure.h"
#include "MoveTestSupport.h"

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Counts calls of the global operator new while a flag is up, and uses this to show that move
// attempts reuse their buffers. Each test builds a model, creates a mix of moves over shared
// structures, and runs thousands of random attempts as a warm-up with the flag down. It then
// clears the counter, raises the flag, runs as many attempts again, and lowers the flag before
// checking for zero. The random state carries on between the two phases, so the counted attempts
// are new draws and not a replay.
std::atomic<bool> counting{false};
// Grows only while the flag is up, and is set back to zero before each counted phase.
std::atomic<uint64_t> allocations{0};
}  // namespace

// Every form of the plain and array operators is replaced, the nothrow ones
// included: memory of one allocator must never reach the other's delete
// (AddressSanitizer reports the mismatch).
void* operator new(std::size_t size) {
    // Relaxed order is enough, since the counter is just a number and no other data is published
    // through it.
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a usable pointer even for size 0. One byte is requested instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Forwarding to the plain form keeps the counting in one place, so an array allocation is counted
// once.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // This form is noexcept: an exception that escaped would end the program, so a failed
    // allocation is turned into null.
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// free accepts null, as delete must. The sized forms below ignore the size, because malloc keeps
// track of it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The language calls this form when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tarvek {
namespace {

using testing::SearchState;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(MoveAllocationTest, AttemptsAllocateNothingAfterWarmUp) {
    SearchState s(21);
    // The model builder gets another name because b is used below for the boolean decisions.
    auto& m = s.b;
    std::vector<uint32_t> b;
    for (int k = 0; k < 12; ++k) b.push_back(m.boolDecision());
    std::vector<uint32_t> n;
    for (int k = 0; k < 4; ++k) n.push_back(m.intDecision(-3, 8));
    const uint32_t f = m.floatDecision(-1.0, 1.0);
    const uint32_t g = m.floatDecision(-1.0, 1.0);
    const uint32_t assign = m.sum({b[0], b[1], b[2], b[3]});
    m.constraint(m.binary(kindEq, assign, m.constant(1)));
    // b[3] is also in the sum that must equal 1, so a flip that repairs one row can disturb the
    // other.
    m.constraint(m.binary(kindLeq, m.sum({b[3], b[4], b[5], b[6]}), m.constant(2)));
    m.constraint(m.binary(kindLeq, b[7], b[8]));
    // With weights 2, 3 and 4 and a minimum of 3, the first boolean alone is not enough, while
    // either of the other two is.
    m.constraint(m.binary(kindGeq, m.scalarSum({b[9], b[10], b[11]}, {2, 3, 4}), m.constant(3)));
    m.constraint(m.binary(kindLeq, m.sum(n), m.constant(9)));
    m.constraint(m.binary(kindDoubleLeq, f, g));
    m.objective(m.scalarSum({b[0], b[4], b[7], b[9], n[0], n[1]}, {1, 2, 3, 4, 5, -6}));
    s.bounds.emplace_back(assign, 1, 1);
    s.build(4);
    // Without rules in the graph the attempts would leave the rule part of the hot path untested.
    ASSERT_GT(s.dag->graph().ruleSet.size(), 0u);

    BasicMoveStructure* st = s.structure.get();
    std::vector<std::unique_ptr<Move>> moves;
    moves.push_back(std::make_unique<MoveKFlip>(2, 1, 50, st));
    moves.push_back(std::make_unique<MoveKSwap>(1, 1, 50, st));
    moves.push_back(std::make_unique<MoveToSlack>(1, 1, st));
    moves.push_back(std::make_unique<MoveSimpleKFlip>(3, 1, 50, st));
    moves.push_back(std::make_unique<MoveIntSimpleKFlip>(2, 1, 50, st));
    moves.push_back(std::make_unique<MoveFloatSimpleKFlip>(2, 1, 50, st));
    moves.push_back(std::make_unique<MoveFloatNormalKFlip>(1, 1, 50, st));
    moves.push_back(std::make_unique<MoveIntSmallFlip>(2, 1, 50, st));
    moves.push_back(std::make_unique<MoveIntFlipToBound>(st));
    moves.push_back(std::make_unique<MoveKBalance>(2, 1, st));
    moves.push_back(std::make_unique<MoveFloatBalance>(50, st));
    moves.push_back(std::make_unique<MoveFloatTight>(50, st));
    // The trees work on this object through a pointer, so it is declared before them and outlives
    // them.
    StaticConstraintTree tree;
    tree.build(s.dag->graph());
    AutonomousStructure trees(s.dag.get(), s.targeting.get(), &tree, &s.seed);
    trees.build();
    for (uint32_t k : {2u, 3u, 4u}) {
        moves.push_back(std::make_unique<MoveBinPacking>(50, k, static_cast<int32_t>(k), 1, &trees));
        moves.push_back(std::make_unique<MoveEjectionChain>(50, k, static_cast<int32_t>(k), 1, &trees));
    }

    // Picks moves and outcomes separately from s.seed, which the structures draw from.
    uint32_t testSeed = 5;
    auto attempt = [&] {
        Move& move = *moves[randomBelow(testSeed, static_cast<uint32_t>(moves.size()))];
        if (!move.perform()) {
            move.recordOutcome(MoveOutcome::Infeasible);
            return;
        }
        // The first level is propagated alone and the rest only if it succeeds, so an infeasible
        // move can stop early.
        const bool feasible = move.propagate(0) && move.propagateAll();
        MoveOutcome outcome = MoveOutcome::Rejected;
        if (!feasible) outcome = MoveOutcome::Infeasible;
        else if (move.isBetter() || (!move.isWorse() && !move.isObjectiveWorse(0))) outcome = MoveOutcome::Accepted;
        else if (randomBelow(testSeed, 4) == 0) outcome = MoveOutcome::Accepted;
        move.recordOutcome(outcome);
    };
    for (int k = 0; k < 3000; ++k) attempt();
    // Cleared while the flag is down, so nothing can be added between the reset and the start of
    // the count.
    allocations = 0;
    counting = true;
    for (int k = 0; k < 3000; ++k) attempt();
    // Lowered before the check, because the test library may allocate for its own reports.
    counting = false;
    EXPECT_EQ(allocations.load(), 0u);

    // The counter does see allocations, in this program and in the library.
    counting = true;
    // Allocates the vector object and its ten integers. A count still at zero would mean that the
    // replaced operator is not in use and that the check above proves nothing.
    auto probe = std::make_unique<std::vector<int>>(10);
    s.dag->transaction().commit();
    counting = false;
    EXPECT_GT(allocations.load(), 0u);
    EXPECT_TRUE(s.consistent("after the attempts"));
    // Locals are destroyed in reverse order, and the trees are declared after the moves, so
    // without this call the trees would go first.
    moves.clear();  // before the trees they use
}

// The moves that keep sums, over an assignment of booleans and a
// transportation of integers and floats, with random outcomes: nothing is
// allocated once their buffers have grown.
TEST(MoveAllocationTest, ChainPathAndSequenceAttemptsAllocateNothingAfterWarmUp) {
    SearchState s(33);
    auto& m = s.b;
    const uint32_t n = 6;
    std::vector<std::vector<uint32_t>> x(n, std::vector<uint32_t>(n)), y(n, std::vector<uint32_t>(n)),
        z(n, std::vector<uint32_t>(n));
    std::vector<uint32_t> all;
    std::vector<int64_t> costs;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            x[i][j] = m.boolDecision();
            y[i][j] = m.intDecision(0, 12);
            z[i][j] = m.floatDecision(0.0, 12.0);
            // Booleans and integers alternate here in the same order as their costs below. The
            // floats stay out of the objective.
            all.insert(all.end(), {x[i][j], y[i][j]});
            costs.insert(costs.end(), {(3 * i + j) % 5 + 1, (i + 2 * j) % 7 + 1});
        }
    }
    // For each i this collects row i and, with the indices exchanged, column i of the three grids,
    // so each decision lies in exactly two sums. Changing one alone breaks both, which is what
    // path and cycle moves have to make up for.
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<uint32_t> rx, cx, ry, cy, rz, cz;
        for (uint32_t j = 0; j < n; ++j) {
            rx.push_back(x[i][j]);
            cx.push_back(x[j][i]);
            ry.push_back(y[i][j]);
            cy.push_back(y[j][i]);
            rz.push_back(z[i][j]);
            cz.push_back(z[j][i]);
        }
        for (const auto& row : {rx, cx}) m.constraint(m.binary(kindEq, m.sum(row), m.constant(1)));
        for (const auto& row : {ry, cy}) m.constraint(m.binary(kindEq, m.sum(row), m.constant(12)));
        for (const auto& row : {rz, cz}) {
            m.constraint(m.binary(kindDoubleEq, m.node(kindDoubleSum, row, {doubleToWord(0.0)}), m.doubleConstant(12.0)));
        }
    }
    m.objective(m.scalarSum(all, costs));
    s.build();
    std::vector<uint32_t> start;
    std::vector<int64_t> words;
    for (uint32_t i = 0; i < n; ++i) {
        // One boolean per row, shifted by one column; row 5 wraps round to column 0, so each
        // column also gets exactly one.
        start.push_back(x[i][(i + 1) % n]);
        words.push_back(1);
        for (uint32_t j = 0; j < n; ++j) {
            start.insert(start.end(), {y[i][j], z[i][j]});
            // Six cells of 2 give the required 12 in each row and column, so the walk starts with
            // the integer and float sums satisfied. The order matches the nodes in start.
            words.insert(words.end(), {2, doubleToWord(2.0)});
        }
    }
    s.commitAll(start, words);

    BasicMoveStructure* st = s.structure.get();
    // The moves keep pointers to these builders, and several share one. Declared before the moves,
    // they are destroyed after them.
    PathBuilder ints(st, PathBuilder::Kind::Int);
    PathBuilder floats(st, PathBuilder::Kind::Float);
    std::vector<std::unique_ptr<Move>> moves;
    moves.push_back(std::make_unique<MoveKPath>(3, 1, 50, st));
    moves.push_back(std::make_unique<MoveKCycle>(4, 1, 50, st));
    moves.push_back(std::make_unique<MoveKLForkCycle>(4, 2, 1, 50, st));
    moves.push_back(std::make_unique<MoveKScramble>(4, 1, 50, st));
    moves.push_back(std::make_unique<MoveKRoll>(2, 6, 2, 1, 50, st));
    moves.push_back(std::make_unique<MoveKMirror>(2, 6, 1, 50, st));
    moves.push_back(std::make_unique<MoveIntKPath>(3, 1, 50, &ints));
    moves.push_back(std::make_unique<MoveIntKCycle>(4, 1, 50, &ints));
    moves.push_back(std::make_unique<MoveFloatKPath>(4, 1, 50, &floats));
    moves.push_back(std::make_unique<MoveFloatKCycle>(4, 1, 50, &floats));
    moves.push_back(std::make_unique<MoveFloatKnapsack>(50, st));
    moves.push_back(std::make_unique<MoveFloatBinPacking>(50, st));
    moves.push_back(std::make_unique<MoveSetPartition>(st));
    moves.push_back(buildIntSequence(4, 2, 50, st, &ints));

    uint32_t testSeed = 9;
    auto attempt = [&] {
        Move& move = *moves[randomBelow(testSeed, static_cast<uint32_t>(moves.size()))];
        if (!move.perform()) {
            move.recordOutcome(MoveOutcome::Infeasible);
            return;
        }
        const bool feasible = move.propagateAll();
        // The draw is made only after a successful propagation; about one such move in three is
        // accepted, and the rest are rolled back.
        move.recordOutcome(feasible && randomBelow(testSeed, 3) == 0 ? MoveOutcome::Accepted : MoveOutcome::Rejected);
    };
    for (int k = 0; k < 4000; ++k) attempt();
    allocations = 0;
    counting = true;
    for (int k = 0; k < 4000; ++k) attempt();
    counting = false;
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_TRUE(s.consistent("after the attempts"));
}

// The moves over float sums and the propagation moves, over floats in rows
// that are equalities and columns that are inequalities (weighted, signs
// mixed), with comparisons between floats: nothing is allocated once the
// engines' queues have grown.
TEST(MoveAllocationTest, FloatSumAndPropagationAttemptsAllocateNothingAfterWarmUp) {
    SearchState s(41);
    auto& m = s.b;
    const uint32_t n = 8;
    std::vector<std::vector<uint32_t>> x(n, std::vector<uint32_t>(n));
    std::vector<uint32_t> all;
    for (auto& row : x) {
        for (uint32_t& d : row) {
            d = m.floatDecision(0.0, 6.0);
            all.push_back(d);
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<uint32_t> column;
        std::vector<int64_t> weights;
        for (uint32_t j = 0; j < n; ++j) {
            column.push_back(x[j][i]);
            // Columns 0, 3 and 6 of the pattern weigh -1 and the other five weigh 2. At the start
            // value 2.0 the sum is 5 * 4 - 3 * 2 = 14, well under 40, but it can reach 60, so the
            // limit can become active.
            weights.push_back(doubleToWord(j % 3 == 0 ? -1.0 : 2.0));
        }
        // The weighted sum takes one word more than it has operands: eight weights, then this 0.0.
        weights.push_back(doubleToWord(0.0));
        const uint32_t row = m.node(kindDoubleSum, x[i], {doubleToWord(0.0)});
        const uint32_t weighted = m.node(kindDoubleScalarSum, column, weights);
        m.constraint(m.binary(kindDoubleEq, row, m.doubleConstant(16.0)));
        m.constraint(m.binary(kindDoubleLeq, weighted, m.doubleConstant(40.0)));
        // Neighbours on the diagonal, with the last row wrapping to column 0. Both sides are in
        // the same row sum, so a repair of the sum can upset the comparison.
        m.constraint(m.binary(kindDoubleLeq, x[i][i], x[i][(i + 1) % n]));
        s.bounds.emplace_back(row, doubleToWord(16.0), doubleToWord(16.0));
        // Bounds are given as words that encode doubles; minus infinity leaves the lower side
        // open.
        s.bounds.emplace_back(weighted, doubleToWord(-kInfinity), doubleToWord(40.0));
    }
    m.objective(m.node(kindDoubleSum, all, {doubleToWord(0.0)}));
    s.build();
    // Eight cells of 2.0 make the 16.0 that each row requires, and equal values satisfy the
    // comparisons, so the start is feasible.
    std::vector<int64_t> words(all.size(), doubleToWord(2.0));
    s.commitAll(all, words);

    BasicMoveStructure* st = s.structure.get();
    // Both helpers are shared by the strict and the other variants of their moves, and are
    // declared first so that they outlive them.
    FloatSumRepair repair(st);
    PropagationMoveEngine engine(st);
    std::vector<std::unique_ptr<Move>> moves;
    moves.push_back(std::make_unique<MoveFloatExchange>(50, st));
    moves.push_back(std::make_unique<MoveFloatIncreaseInSum>(50, st));
    for (bool strict : {false, true}) {
        moves.push_back(std::make_unique<MoveFloatMortage>(50, strict, &repair));
        moves.push_back(std::make_unique<MoveFloatClique>(50, strict, &repair));
        moves.push_back(std::make_unique<MoveFloatPropagation>(50, strict, &engine));
        moves.push_back(std::make_unique<MoveFloatPropagation2>(50, strict, &engine));
    }
    uint32_t testSeed = 17;
    uint32_t built = 0;
    auto attempt = [&] {
        Move& move = *moves[randomBelow(testSeed, static_cast<uint32_t>(moves.size()))];
        if (!move.perform()) {
            move.recordOutcome(MoveOutcome::Infeasible);
            return;
        }
        ++built;
        const bool feasible = move.propagateAll();
        move.recordOutcome(feasible && randomBelow(testSeed, 3) == 0 ? MoveOutcome::Accepted : MoveOutcome::Rejected);
    };
    for (int k = 0; k < 4000; ++k) attempt();
    allocations = 0;
    // Cleared too, so that the minimum below covers the counted phase alone.
    built = 0;
    counting = true;
    for (int k = 0; k < 4000; ++k) attempt();
    counting = false;
    EXPECT_EQ(allocations.load(), 0u);
    // Attempts that give up in perform() would allocate nothing anyway. More than 1000 of the 4000
    // must get past it for the zero to mean something.
    EXPECT_GT(built, 1000u);
    EXPECT_TRUE(s.consistent("after the attempts"));
}

}  // namespace
}  // namespace tarvek
