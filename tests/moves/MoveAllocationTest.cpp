// The hot path of a move (perform, rules, propagation, comparisons, commit or
// rollback) allocates nothing once the thread's buffers have grown: counted
// with a replaced global operator new over many attempts after a warm-up.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "moves/MoveKBalance.h"
#include "moves/MoveKFlip.h"
#include "moves/MoveSimpleKFlip.h"
#include "search/Random.h"
#include "MoveTestSupport.h"

// The replacements pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};
}  // namespace

// Every form of the plain and array operators is replaced, the nothrow ones
// included: memory of one allocator must never reach the other's delete
// (AddressSanitizer reports the mismatch).
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tarvek {
namespace {

using testing::SearchState;

TEST(MoveAllocationTest, AttemptsAllocateNothingAfterWarmUp) {
    SearchState s(21);
    auto& m = s.b;
    std::vector<uint32_t> b;
    for (int k = 0; k < 12; ++k) b.push_back(m.boolDecision());
    std::vector<uint32_t> n;
    for (int k = 0; k < 4; ++k) n.push_back(m.intDecision(-3, 8));
    const uint32_t f = m.floatDecision(-1.0, 1.0);
    const uint32_t g = m.floatDecision(-1.0, 1.0);
    const uint32_t assign = m.sum({b[0], b[1], b[2], b[3]});
    m.constraint(m.binary(kindEq, assign, m.constant(1)));
    m.constraint(m.binary(kindLeq, m.sum({b[3], b[4], b[5], b[6]}), m.constant(2)));
    m.constraint(m.binary(kindLeq, b[7], b[8]));
    m.constraint(m.binary(kindGeq, m.scalarSum({b[9], b[10], b[11]}, {2, 3, 4}), m.constant(3)));
    m.constraint(m.binary(kindLeq, m.sum(n), m.constant(9)));
    m.constraint(m.binary(kindDoubleLeq, f, g));
    m.objective(m.scalarSum({b[0], b[4], b[7], b[9], n[0], n[1]}, {1, 2, 3, 4, 5, -6}));
    s.bounds.emplace_back(assign, 1, 1);
    s.build(4);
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

    uint32_t testSeed = 5;
    auto attempt = [&] {
        Move& move = *moves[randomBelow(testSeed, static_cast<uint32_t>(moves.size()))];
        if (!move.perform()) {
            move.recordOutcome(MoveOutcome::Infeasible);
            return;
        }
        const bool feasible = move.propagate(0) && move.propagateAll();
        MoveOutcome outcome = MoveOutcome::Rejected;
        if (!feasible) outcome = MoveOutcome::Infeasible;
        else if (move.isBetter() || (!move.isWorse() && !move.isObjectiveWorse(0))) outcome = MoveOutcome::Accepted;
        else if (randomBelow(testSeed, 4) == 0) outcome = MoveOutcome::Accepted;
        move.recordOutcome(outcome);
    };
    for (int k = 0; k < 3000; ++k) attempt();
    allocations = 0;
    counting = true;
    for (int k = 0; k < 3000; ++k) attempt();
    counting = false;
    EXPECT_EQ(allocations.load(), 0u);

    // The counter does see allocations, in this program and in the library.
    counting = true;
    auto probe = std::make_unique<std::vector<int>>(10);
    s.dag->transaction().commit();
    counting = false;
    EXPECT_GT(allocations.load(), 0u);
    EXPECT_TRUE(s.consistent("after the attempts"));
}

}  // namespace
}  // namespace tarvek
