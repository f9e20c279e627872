// The boolean chain moves: paths, cycles, forks and feasibility paths through
// boolean sums, and the clear, transfer, scramble, roll and mirror shapes
// over indicator sums and assignment rows. Each keeps the sums its chain
// crosses; random walks check the state after every commit or rollback.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel/KernelError.h"
#include "moves/MoveAssignmentBlocks.h"
#include "moves/MoveChain.h"
#include "search/Random.h"
#include "MoveTestSupport.h"

namespace tarvek {
namespace {

using testing::SearchState;

// The protected primitives of the chains, for the tests.
class ChainProbe : public MoveChain {
public:
    using MoveChain::MoveChain;
    bool perform() override { return false; }
    using MoveChain::flipOperand;
    using MoveChain::pickAssignmentRun;
    using MoveChain::shareEndOperand;
    using MoveChain::stepToParent;
};

// An n x n assignment of booleans x[i][j]: every row and every column sum
// equal to 1, committed at a permutation, with costs in the objective.
struct Assignment {
    SearchState s;
    uint32_t n;
    std::vector<std::vector<uint32_t>> x;
    std::vector<uint32_t> rows;
    std::vector<uint32_t> columns;

    Assignment(uint32_t size, uint32_t seed, const std::vector<uint32_t>& permutation) : s(seed), n(size) {
        auto& m = s.b;
        x.assign(n, std::vector<uint32_t>(n));
        for (auto& row : x)
            for (uint32_t& d : row) d = m.boolDecision();
        std::vector<uint32_t> all;
        std::vector<int64_t> costs;
        for (uint32_t i = 0; i < n; ++i) {
            rows.push_back(m.sum(x[i]));
            m.constraint(m.binary(kindEq, rows.back(), m.constant(1)));
        }
        for (uint32_t j = 0; j < n; ++j) {
            std::vector<uint32_t> column;
            for (uint32_t i = 0; i < n; ++i) column.push_back(x[i][j]);
            columns.push_back(m.sum(column));
            m.constraint(m.binary(kindEq, columns.back(), m.constant(1)));
        }
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                all.push_back(x[i][j]);
                costs.push_back((7 * i + 3 * j) % 11 + 1);
            }
        }
        // An integer term keeps the objective out of the boolean sums.
        all.push_back(m.intDecision(0, 0));
        costs.push_back(1);
        m.objective(m.scalarSum(all, costs));
        s.build();
        std::vector<uint32_t> on;
        for (uint32_t i = 0; i < n; ++i) on.push_back(x[i][permutation[i]]);
        s.commitAll(on, std::vector<int64_t>(on.size(), 1));
    }

    // The partner of each row (view 0: its column) or of each column (view
    // 1: its row), committed or tentative; -1 unless exactly one operand is at 1.
    std::vector<int> partners(int view, bool tentative) const {
        std::vector<int> p(n, -1);
        for (uint32_t a = 0; a < n; ++a) {
            int count = 0;
            for (uint32_t b = 0; b < n; ++b) {
                const uint32_t d = view == 0 ? x[a][b] : x[b][a];
                if ((tentative ? s.dag->tValue(d) : s.dag->value(d)) == 1) {
                    ++count;
                    p[a] = static_cast<int>(b);
                }
            }
            if (count != 1) p[a] = -1;
        }
        return p;
    }
    bool sumsKept() const {
        for (uint32_t sum : rows)
            if (s.dag->tValue(sum) != 1) return false;
        for (uint32_t sum : columns)
            if (s.dag->tValue(sum) != 1) return false;
        return true;
    }
};

std::vector<uint32_t> identity(uint32_t n) {
    std::vector<uint32_t> p(n);
    for (uint32_t i = 0; i < n; ++i) p[i] = i;
    return p;
}

// The members whose partner changed, in increasing order.
std::vector<uint32_t> changedMembers(const std::vector<int>& before, const std::vector<int>& after) {
    std::vector<uint32_t> changed;
    for (uint32_t a = 0; a < before.size(); ++a)
        if (before[a] != after[a]) changed.push_back(a);
    return changed;
}

// Whether the run r (contiguous) took the partners of the members `shift`
// places before them, cyclically, one way or the other.
bool rotated(const std::vector<int>& before, const std::vector<int>& after, const std::vector<uint32_t>& r,
             uint32_t shift) {
    const size_t len = r.size();
    bool forward = true, backward = true;
    for (size_t i = 0; i < len; ++i) {
        forward = forward && after[r[(i + shift) % len]] == before[r[i]];
        backward = backward && after[r[i]] == before[r[(i + shift) % len]];
    }
    return forward || backward;
}

TEST(MoveChainTest, NamesWeightsAndTheRefusedEmptyChain) {
    Assignment a(3, 1, identity(3));
    BasicMoveStructure* st = a.s.structure.get();
    struct Case {
        std::unique_ptr<Move> move;
        std::string name;
        double weight;
    };
    std::vector<Case> cases;
    cases.push_back({std::make_unique<MoveKPath>(3, 1, 50, st), "3-Path", 1.0});
    cases.push_back({std::make_unique<MoveKCycle>(4, 1, 50, st), "4-Cycle", 1.0});
    cases.push_back({std::make_unique<MoveKLForkPath>(3, 2, 1, 50, st), "3-2-ForkPath", 1.0});
    cases.push_back({std::make_unique<MoveKLForkCycle>(3, 3, 1, 50, st), "3-3-ForkCycle", 1.0});
    cases.push_back({std::make_unique<MoveKFeasPath>(2, 1, st), "2-FeasPath", 1.0});
    cases.push_back({std::make_unique<MoveClear>(1, 50, st), "Clear", 0.1});
    cases.push_back({std::make_unique<MoveTransfer>(1, 50, st), "Transfer", 0.1});
    cases.push_back({std::make_unique<MoveKScramble>(4, 1, 50, st), "4-Scramble", 1.0});
    cases.push_back({std::make_unique<MoveKRoll>(4, 4, 1, 1, 50, st), "4-1-Roll", 1.0});
    cases.push_back({std::make_unique<MoveKRoll>(8, 50, 25, 8, 50, st), "8-50-25-Roll", 8.0 / 50});
    cases.push_back({std::make_unique<MoveKMirror>(7, 7, 1, 50, st), "7-Mirror", 1.0});
    cases.push_back({std::make_unique<MoveKMirror>(8, 50, 8, 50, st), "8-50-Mirror", 8.0 / 50});
    for (const Case& c : cases) {
        EXPECT_EQ(c.move->name(), c.name);
        EXPECT_DOUBLE_EQ(c.move->weight(), c.weight) << c.name;
        EXPECT_TRUE(c.move->allowsApproximateEvaluation()) << c.name;
    }
    try {
        MoveKPath(0, 1, 50, st);
        ADD_FAILURE() << "a chain of size 0 was accepted";
    } catch (const KernelError& e) {
        EXPECT_EQ(e.code(), QZ_ERROR_INTERNAL);
        EXPECT_EQ(e.message(), "Invalid k-chain. k must be >= 1");
    }
}

// Even cycles close and keep every row and column; odd ones never close.
TEST(MoveChainTest, CyclesOfAnAssignmentKeepEverySumAndOddOnesNeverClose) {
    for (uint32_t k : {2u, 3u, 4u, 5u, 6u}) {
        Assignment a(6, 100 + k, {3, 0, 5, 1, 4, 2});
        MoveKCycle cycle(k, 1, 50, a.s.structure.get());
        MoveKLForkCycle fork(k, 2, 1, 50, a.s.structure.get());
        uint32_t closed = 0;
        uint32_t walkSeed = k;
        for (int attempt = 0; attempt < 300; ++attempt) {
            Move& move = attempt % 2 == 0 ? static_cast<Move&>(cycle) : static_cast<Move&>(fork);
            const bool built = move.perform();
            if (built && &move == &cycle) {
                ++closed;
                ASSERT_TRUE(move.propagateAll());
                EXPECT_TRUE(a.sumsKept()) << "k " << k;
                EXPECT_EQ(a.s.dag->propagation().changedDecisions().size(), k);
            }
            if (built && &move == &fork) {
                EXPECT_EQ(k % 2, 0u) << "an odd fork cycle closed";
            }
            move.recordOutcome(built && randomCoin(walkSeed) ? MoveOutcome::Accepted : MoveOutcome::Rejected);
            ASSERT_TRUE(a.s.consistent(move.name()));
        }
        // Two rows meet in one decision only: a cycle needs four flips.
        if (k % 2 == 1 || k == 2) EXPECT_EQ(closed, 0u) << "k " << k;
        else EXPECT_GT(closed, 0u) << "k " << k;
    }
}

// A = {d0, d1, d2} and B = {d0, d1, d3} under inequalities, d0 at 1: the
// 2-cycle swaps the two decisions they share.
TEST(MoveChainTest, TwoCycleSwapsTheTwoDecisionsSharedByItsSums) {
    uint32_t successes = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SearchState s(seed);
        auto& m = s.b;
        std::vector<uint32_t> d;
        for (int k = 0; k < 4; ++k) d.push_back(m.boolDecision());
        const uint32_t a = m.sum({d[0], d[1], d[2]});
        const uint32_t b = m.sum({d[0], d[1], d[3]});
        m.constraint(m.binary(kindLeq, a, m.constant(2)));
        m.constraint(m.binary(kindLeq, b, m.constant(2)));
        // With an integer term the objective is no boolean sum a chain could cross.
        m.objective(m.sum({d[0], d[1], d[2], d[3], m.intDecision(0, 0)}));
        s.build();
        s.commitValues({{d[0], 1}});
        MoveKCycle cycle(2, 1, 0, s.structure.get());
        if (cycle.perform()) {
            ++successes;
            std::vector<uint32_t> changed = s.dag->propagation().changedDecisions();
            std::sort(changed.begin(), changed.end());
            EXPECT_EQ(changed, (std::vector<uint32_t>{d[0], d[1]}));
            ASSERT_TRUE(cycle.propagateAll());
            EXPECT_EQ(s.dag->tValue(a), 1);
            EXPECT_EQ(s.dag->tValue(b), 1);
        }
        cycle.recordOutcome(MoveOutcome::Rejected);
        ASSERT_TRUE(s.consistent("2-cycle"));
    }
    EXPECT_GT(successes, 0u);
}

// Sums over booleans that only some decisions share: a path of one flip
// changes one operand of a non-equality sum; a decision whose only sum is
// the one the chain stands in ends the chain.
TEST(MoveChainTest, PathsFlipOneOperandPerStepAndNeverGoBack) {
    SearchState s(9);
    auto& m = s.b;
    std::vector<uint32_t> d;
    for (int k = 0; k < 6; ++k) d.push_back(m.boolDecision());
    const uint32_t lonely = m.sum({d[0], d[1]});  // no operand in another sum
    const uint32_t a = m.sum({d[2], d[3], d[4]});
    const uint32_t b = m.sum({d[3], d[4], d[5]});
    m.constraint(m.binary(kindLeq, lonely, m.constant(1)));
    m.constraint(m.binary(kindLeq, a, m.constant(2)));
    m.constraint(m.binary(kindLeq, b, m.constant(2)));
    m.objective(m.sum({d[0], d[1], d[2], d[3], d[4], d[5], m.intDecision(0, 0)}));
    s.build();
    s.commitValues({{d[3], 1}});
    BasicMoveStructure* st = s.structure.get();
    MoveKPath one(1, 1, 0, st);
    MoveKPath two(2, 1, 0, st);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (one.perform()) {
            const auto& changed = s.dag->propagation().changedDecisions();
            ASSERT_EQ(changed.size(), 1u);
        }
        one.recordOutcome(MoveOutcome::Rejected);
        if (two.perform()) {
            std::set<uint32_t> changed(s.dag->propagation().changedDecisions().begin(),
                                       s.dag->propagation().changedDecisions().end());
            EXPECT_EQ(changed.size(), 2u);
            // Only a and b link their decisions: the lonely sum never starts a path of two.
            EXPECT_FALSE(changed.count(d[0]) || changed.count(d[1]));
        }
        two.recordOutcome(MoveOutcome::Rejected);
        ASSERT_TRUE(s.consistent("paths"));
    }
    // The step from a sum through its operand never returns to that sum.
    ChainProbe probe(1, 1, 0, st);
    ChainEnd to;
    for (uint32_t position = 0; position < 2; ++position) EXPECT_FALSE(probe.stepToParent({lonely, true}, position, to));
    for (int attempt = 0; attempt < 20; ++attempt) {
        ASSERT_TRUE(probe.stepToParent({a, false}, 1, to));  // d3, at 1 in a and in b
        EXPECT_EQ(to.node, b);
        EXPECT_TRUE(to.increase);  // b lost d3's unit
    }
    // A decision changed by the move is not flipped again.
    ASSERT_TRUE(probe.flipOperand(a, 0));
    EXPECT_FALSE(probe.flipOperand(a, 0));
    EXPECT_EQ(probe.flipCount, 1);
    probe.recordOutcome(MoveOutcome::Rejected);
}

// Runs of assignment rows stop at a row without exactly one operand at 1 and
// where rows meet columns; a run of one row is none.
TEST(MoveChainTest, AssignmentRunsStopAtRowsWithoutExactlyOneAndWhereRowsMeetColumns) {
    Assignment a(5, 3, identity(5));
    // Row 2 gets a second one (column 3 then has two as well).
    a.s.commitValues({{a.x[2][3], 1}});
    ChainProbe probe(5, 1, 0, a.s.structure.get());
    const NodeClass& assignments = a.s.fields.assignmentSums;
    uint32_t runs = 0;
    for (int attempt = 0; attempt < 300; ++attempt) {
        uint32_t first = 0, last = 0;
        probe.pickAssignmentRun(5, first, last);
        if (first == last) {
            EXPECT_EQ(first, 0u);
            continue;
        }
        ++runs;
        const uint32_t lo = std::min(first, last), hi = std::max(first, last);
        EXPECT_LE(hi - lo + 1, 5u);
        for (uint32_t p = lo; p <= hi; ++p) {
            const uint32_t sum = assignments.node(p);
            EXPECT_EQ(a.s.dag->value(sum), 1) << "position " << p;
            if (p > lo) {
                EXPECT_FALSE(probe.shareEndOperand(assignments.node(p - 1), sum));
            }
        }
        // Rows 0..4 come before the columns: no run holds both.
        EXPECT_EQ(lo < 5, hi < 5);
    }
    EXPECT_GT(runs, 0u);
    EXPECT_TRUE(probe.shareEndOperand(a.rows[4], a.columns[0]));  // x[4][0]
    EXPECT_FALSE(probe.shareEndOperand(a.rows[1], a.rows[2]));
}

// Rolls shift the columns of a run of rows cyclically, mirrors reverse them,
// scrambles permute them; every row and column keeps exactly one.
TEST(MoveChainTest, RollsMirrorsAndScramblesPermuteTheColumnsOfARun) {
    const std::vector<uint32_t> start = {4, 1, 6, 0, 3, 7, 2, 5};
    for (int kind = 0; kind < 5; ++kind) {
        Assignment a(8, 50 + kind, start);
        BasicMoveStructure* st = a.s.structure.get();
        std::unique_ptr<Move> move;
        uint32_t shift = 0;
        switch (kind) {
            case 0: move = std::make_unique<MoveKRoll>(8, 8, 1, 1, 0, st), shift = 1; break;
            case 1: move = std::make_unique<MoveKRoll>(8, 8, 2, 1, 0, st), shift = 2; break;
            case 2: move = std::make_unique<MoveKMirror>(8, 8, 1, 0, st); break;
            case 3: move = std::make_unique<MoveKScramble>(8, 1, 0, st); break;
            default: move = std::make_unique<MoveKRoll>(2, 8, 25, 1, 0, st); break;
        }
        uint32_t built = 0;
        for (int attempt = 0; attempt < 200; ++attempt) {
            const std::vector<int> rowsBefore = a.partners(0, false), columnsBefore = a.partners(1, false);
            if (move->perform()) {
                ++built;
                ASSERT_TRUE(move->propagateAll());
                ASSERT_TRUE(a.sumsKept()) << move->name();
                // The run is rows or columns: in its own view the members it
                // moved are contiguous and took each other's partners.
                auto shaped = [&](const std::vector<int>& before, const std::vector<int>& after) {
                    // The span of the members it moved (a mirror keeps the
                    // middle of an odd run, a scramble maybe more).
                    const std::vector<uint32_t> changed = changedMembers(before, after);
                    if (changed.empty()) return false;
                    std::vector<uint32_t> run;
                    for (uint32_t r = changed.front(); r <= changed.back(); ++r) run.push_back(r);
                    std::multiset<int> was, is;
                    for (uint32_t r : run) {
                        was.insert(before[r]);
                        is.insert(after[r]);
                    }
                    if (was != is) return false;
                    const auto len = static_cast<uint32_t>(run.size());
                    switch (kind) {
                        case 0:
                        case 1:  // a run of two rolled by 2 comes back: the shift is min(step, half)
                            return rotated(before, after, run, std::min(shift, len / 2));
                        case 2:
                            for (uint32_t i = 0; i < len; ++i)
                                if (after[run[i]] != before[run[len - 1 - i]]) return false;
                            return true;
                        case 4:  // the large roll draws its shift in [1, half the run]
                            for (uint32_t t = 1; t <= len / 2; ++t)
                                if (rotated(before, after, run, t)) return true;
                            return false;
                        default:
                            return true;
                    }
                };
                EXPECT_TRUE(shaped(rowsBefore, a.partners(0, true)) || shaped(columnsBefore, a.partners(1, true)))
                    << move->name();
            }
            move->recordOutcome(attempt % 3 == 0 ? MoveOutcome::Accepted : MoveOutcome::Rejected);
            ASSERT_TRUE(a.s.consistent(move->name()));
        }
        EXPECT_GT(built, 50u) << move->name();
    }
}

// Customers i each served by one facility j (x[i][j], rows equal to 1); a
// facility is open when its column sum is at least 1 (tested in the
// objective): the columns are indicator sums.
struct Facilities {
    SearchState s;
    std::vector<std::vector<uint32_t>> x;
    std::vector<uint32_t> rows;
    std::vector<uint32_t> columns;

    Facilities(uint32_t seed, const std::vector<uint32_t>& served) : s(seed) {
        auto& m = s.b;
        const uint32_t customers = static_cast<uint32_t>(served.size());
        const uint32_t facilities = 4;
        x.assign(customers, std::vector<uint32_t>(facilities));
        for (auto& row : x)
            for (uint32_t& d : row) d = m.boolDecision();
        for (uint32_t i = 0; i < customers; ++i) {
            rows.push_back(m.sum(x[i]));
            m.constraint(m.binary(kindEq, rows.back(), m.constant(1)));
        }
        std::vector<uint32_t> open;
        for (uint32_t j = 0; j < facilities; ++j) {
            std::vector<uint32_t> column;
            for (uint32_t i = 0; i < customers; ++i) column.push_back(x[i][j]);
            columns.push_back(m.sum(column));
            open.push_back(m.binary(kindGeq, columns.back(), m.constant(1)));
        }
        m.objective(m.sum(open));
        s.build();
        std::vector<uint32_t> on;
        for (uint32_t i = 0; i < customers; ++i) on.push_back(x[i][served[i]]);
        s.commitAll(on, std::vector<int64_t>(on.size(), 1));
    }
    bool rowsKept() const {
        for (uint32_t r : rows)
            if (s.dag->tValue(r) != 1) return false;
        return true;
    }
};

TEST(MoveChainTest, ClearEmptiesAnIndicatorSumAndTransferMovesItsOnesIntoOthers) {
    // Facilities 0 and 1 serve everybody; 2 and 3 are closed (empty).
    Facilities f(4, {0, 0, 1, 0, 1, 1});
    ASSERT_EQ(f.s.fields.orSums.size(f.s.dag->graph().lastPriority), 4);
    BasicMoveStructure* st = f.s.structure.get();
    EXPECT_EQ(st->zeroSums.count(), 2u);
    for (int attempt = 0; attempt < 50; ++attempt) {
        const uint32_t drawn = st->randomNonEmptyIndicatorSum(f.s.seed);
        EXPECT_TRUE(drawn == f.columns[0] || drawn == f.columns[1]);
    }
    MoveClear clear(1, 0, st);
    MoveTransfer transfer(1, 0, st);
    for (int attempt = 0; attempt < 60; ++attempt) {
        Move& move = attempt % 2 == 0 ? static_cast<Move&>(clear) : static_cast<Move&>(transfer);
        ASSERT_TRUE(move.perform()) << move.name();
        ASSERT_TRUE(move.propagateAll());
        // The source facility lost all of its customers.
        const bool emptied = f.s.dag->tValue(f.columns[0]) == 0 || f.s.dag->tValue(f.columns[1]) == 0;
        EXPECT_TRUE(emptied) << move.name();
        if (&move == &clear) {
            // Every customer was repaired in another facility.
            EXPECT_TRUE(f.rowsKept());
        } else {
            // Customers moved only into facilities that were open, at most one each.
            EXPECT_EQ(f.s.dag->tValue(f.columns[2]) + f.s.dag->tValue(f.columns[3]), 0);
            for (uint32_t r : f.rows) EXPECT_LE(f.s.dag->tValue(r), 1);
        }
        move.recordOutcome(MoveOutcome::Rejected);
        ASSERT_TRUE(f.s.consistent(move.name()));
    }
    // Nothing open, nothing to clear.
    Facilities none(5, {0, 0, 0});
    none.s.commitValues({{none.x[0][0], 0}, {none.x[1][0], 0}, {none.x[2][0], 0}});
    MoveClear noClear(1, 0, none.s.structure.get());
    MoveTransfer noTransfer(1, 0, none.s.structure.get());
    EXPECT_FALSE(noClear.perform());
    noClear.recordOutcome(MoveOutcome::Infeasible);
    EXPECT_FALSE(noTransfer.perform());
    noTransfer.recordOutcome(MoveOutcome::Infeasible);
}

// S1 = a + b >= 1 and S2 = b + c >= 1, both violated at 0: the feasibility
// path of size 1 joins them through b, the decision they share.
TEST(MoveChainTest, FeasibilityPathJoinsTwoViolatedSumsThroughTheirSharedDecision) {
    uint32_t joined = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SearchState s(seed);
        auto& m = s.b;
        const uint32_t a = m.boolDecision(), b = m.boolDecision(), c = m.boolDecision();
        const uint32_t s1 = m.sum({a, b}), s2 = m.sum({b, c});
        m.constraint(m.binary(kindGeq, s1, m.constant(1)));
        m.constraint(m.binary(kindGeq, s2, m.constant(1)));
        m.objective(m.sum({a, b, c, m.intDecision(0, 0)}));
        s.build();
        MoveKFeasPath path(1, 1, s.structure.get());
        // The second start may draw the first sum again: then nothing joins.
        if (path.perform()) {
            ++joined;
            EXPECT_EQ(s.dag->propagation().changedDecisions(), (std::vector<uint32_t>{b}));
            ASSERT_TRUE(path.propagateAll());
            EXPECT_EQ(s.dag->tentativeViolations().nbViolatedConstraints, 0u);
            path.recordOutcome(MoveOutcome::Accepted);
            ASSERT_TRUE(s.consistent("feasibility path"));
            // Feasible now: nothing to repair.
            EXPECT_FALSE(path.perform());
        }
        path.recordOutcome(MoveOutcome::Infeasible);
        ASSERT_TRUE(s.consistent("feasibility path"));
    }
    EXPECT_GT(joined, 5u);
}

// A violated comparison between two boolean sums, neither out of its own
// bounds: the feasibility start raises the side that must grow or lowers
// the one that must shrink.
TEST(MoveChainTest, FeasibilityStartsRepairTheComparisonTheirWay) {
    for (uint8_t kind : {kindGeq, kindLeq, kindEq}) {
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            SearchState s(seed * 7u);
            auto& m = s.b;
            std::vector<uint32_t> d;
            for (int k = 0; k < 4; ++k) d.push_back(m.boolDecision());
            const uint32_t low = m.sum({d[0], d[1]}), high = m.sum({d[2], d[3]});
            // low (0) must reach high (1): low >= high, high <= low, low == high.
            if (kind == kindLeq) m.constraint(m.binary(kindLeq, high, low));
            else m.constraint(m.binary(kind, low, high));
            m.objective(m.sum({d[0], d[1], d[2], d[3], m.intDecision(0, 0)}));
            s.build();
            s.commitValues({{d[2], 1}});
            ASSERT_EQ(s.dag->committedViolations().nbViolatedConstraints, 1u);
            MoveKFeasPath path(1, 1, s.structure.get());
            ChainEnd start;
            ASSERT_TRUE(path.feasStart(start));
            EXPECT_TRUE((start.node == low && start.increase) || (start.node == high && !start.increase))
                << "kind " << int{kind} << " node " << start.node << (start.increase ? " up" : " down");
        }
    }
}

// Every chain shape over a model with equality, inequality and indicator
// sums, with random outcomes; also with the propagation restricted to the
// constraints' level, where the decisions only the objective uses stay.
class ChainWalk : public ::testing::TestWithParam<uint32_t> {};

TEST_P(ChainWalk, CommitAndRollbackKeepTheStateConsistent) {
    const uint32_t seed = GetParam();
    Facilities f(seed * 7919u + 3u, {0, 1, 1, 2, 0, 3, 2});
    auto& st = *f.s.structure;
    std::vector<std::unique_ptr<Move>> moves;
    for (uint32_t k = 1; k <= 4; ++k) {
        if (k >= 2) moves.push_back(std::make_unique<MoveKPath>(k, 1, 30, &st));
        if (k >= 2) moves.push_back(std::make_unique<MoveKCycle>(k, 1, 30, &st));
        moves.push_back(std::make_unique<MoveKFeasPath>(k, 1, &st));
    }
    moves.push_back(std::make_unique<MoveKLForkPath>(3, 2, 1, 30, &st));
    moves.push_back(std::make_unique<MoveKLForkCycle>(4, 2, 1, 30, &st));
    moves.push_back(std::make_unique<MoveClear>(1, 30, &st));
    moves.push_back(std::make_unique<MoveTransfer>(1, 30, &st));
    moves.push_back(std::make_unique<MoveKScramble>(4, 1, 30, &st));
    moves.push_back(std::make_unique<MoveKRoll>(2, 5, 2, 1, 30, &st));
    moves.push_back(std::make_unique<MoveKMirror>(2, 5, 1, 30, &st));
    const std::vector<uint32_t> performed = f.s.walk(moves, seed, 600, "seed " + std::to_string(seed));
    uint32_t total = 0;
    for (uint32_t p : performed) total += p;
    EXPECT_GT(total, 40u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChainWalk, ::testing::Range(1u, 7u));

TEST(ChainWalkRestricted, DecisionsAboveTheOptimisedLevelStay) {
    SearchState s(77);
    auto& m = s.b;
    std::vector<uint32_t> low, high;
    for (int k = 0; k < 6; ++k) low.push_back(m.boolDecision());
    for (int k = 0; k < 60; ++k) high.push_back(m.boolDecision());
    // Constraints over the low decisions only; the high ones meet them in
    // sums that only the second objective reads.
    m.constraint(m.binary(kindEq, m.sum({low[0], low[1], low[2]}), m.constant(1)));
    m.constraint(m.binary(kindEq, m.sum({low[3], low[4], low[5]}), m.constant(1)));
    m.constraint(m.binary(kindLeq, m.sum({low[0], low[3]}), m.constant(1)));
    m.objective(m.sum(low));
    std::vector<uint32_t> mixed;
    for (int k = 0; k < 60; ++k) {
        mixed.push_back(m.binary(kindLeq, m.sum({low[k % 6], high[k], high[(k + 1) % 60]}), m.constant(1)));
    }
    m.objective(m.sum(mixed), 1);
    s.build(0, true);
    Dag& dag = *s.dag;
    ASSERT_GT(dag.level(high[0]), 0u);
    dag.propagation().setRestricted(true);
    dag.propagation().setLevelLimit(0);
    std::vector<std::unique_ptr<Move>> moves;
    for (uint32_t k = 1; k <= 4; ++k) {
        moves.push_back(std::make_unique<MoveKPath>(k, 1, 30, s.structure.get()));
        moves.push_back(std::make_unique<MoveKCycle>(k, 1, 30, s.structure.get()));
    }
    std::vector<int64_t> before;
    for (uint32_t h : high) before.push_back(dag.value(h));
    s.walk(moves, 5, 400, "restricted", 0);
    for (size_t k = 0; k < high.size(); ++k) EXPECT_EQ(dag.value(high[k]), before[k]);
}

}  // namespace
}  // namespace tarvek
