/*
 * Checks how a cover graph rewrites its covers when variables are taken out, where a cover lets at
 * most its capacity of its literals be 1. Fixed cases come first, then random graphs compared with
 * a rewrite computed in the test, and last a batch removal compared with single removals. The
 * order of calls matters: covers are added, some variables are counted as fixed with FixVariable,
 * and only then is a variable removed. Results are compared by literal sets, so the positions of
 * covers in the graph play no part.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "LogicsTestSupport.h"
#include "mip/logics/CoverGraph.h"

namespace mipsolver::test {
namespace {

class CoverGraphEliminationTest : public ::testing::Test {
protected:
    LogicsWorld world{16};
    Env& env = world.env;
};

// Used both for the covers put in and for those expected afterwards; row is the source row that a
// cover carries.
struct Stored {
    std::vector<Lit> lits;
    int32_t capacity;
    int32_t row;
};

TEST_F(CoverGraphEliminationTest, FixAndRemoveCases) {
    // A literal at 1 takes one unit of capacity with it: {x1, x2, x3} with capacity 1 and x1 = 1
    // becomes {x2, x3} with capacity 0. A literal at 0 just disappears; for {x1, x2} with capacity
    // 1 that leaves {x2}, which no value can break, so the cover goes.
    const struct {
        const char* name;
        std::vector<Stored> covers;  // stored in this order
        std::vector<std::pair<int32_t, double>> fixings;  // counted first
        int32_t j;
        double x;
        // With counted set, j is among the fixings at the same value x, so its share must come out
        // of the counts on removal. relaxOnly drops the literals at unchanged capacity, which can
        // only loosen a cover.
        bool counted, relaxOnly;
        std::vector<Stored> expected;
        // A cover is tight when its literals fixed at 1 equal its capacity and violated when they
        // exceed it. Capacity 0 is therefore tight with nothing fixed, and capacity -1 is violated
        // at once.
        std::vector<std::vector<Lit>> tight, violated;
    } cases[] = {
        {"literal at 1", {{{pos(1), pos(2), pos(3)}, 1, 4}}, {}, 1, 1.0, false, false,
         {{{pos(2), pos(3)}, 0, 4}}, {{pos(2), pos(3)}}, {}},
        {"literal at 0", {{{pos(1), pos(2), pos(3)}, 1, 4}}, {}, 1, 0.0, false, false,
         {{{pos(2), pos(3)}, 1, 4}}, {}, {}},
        {"0.5 acts as 0", {{{pos(1), pos(2), pos(3)}, 1, 4}}, {}, 1, 0.5, false, false,
         {{{pos(2), pos(3)}, 1, 4}}, {}, {}},
        {"trivial cover goes", {{{pos(1), pos(2)}, 1, 4}}, {}, 1, 0.0, false, false, {}, {}, {}},
        {"one member of capacity 0 stays", {{{pos(1), pos(2)}, 1, 4}}, {}, 1, 1.0, false, false,
         {{{pos(2)}, 0, 4}}, {{pos(2)}}, {}},
        {"complemented literal at 1", {{{neg(1), pos(2), pos(3)}, 1, -1}}, {}, 1, 0.0, false, false,
         {{{pos(2), pos(3)}, 0, -1}}, {{pos(2), pos(3)}}, {}},
        {"complemented literal at 0", {{{neg(1), pos(2), pos(3)}, 1, -1}}, {}, 1, 1.0, false, false,
         {{{pos(2), pos(3)}, 1, -1}}, {}, {}},
        {"merged into an equal cover",
         {{{pos(2), pos(3)}, 1, 5}, {{pos(1), pos(2), pos(3)}, 1, 6}}, {}, 1, 0.0, false, false,
         {{{pos(2), pos(3)}, 1, 5}}, {}, {}},
        {"merged with the smaller capacity",
         {{{pos(2), pos(3)}, 1, 5}, {{pos(1), pos(2), pos(3)}, 1, 6}}, {}, 1, 1.0, false, false,
         {{{pos(2), pos(3)}, 0, 6}}, {{pos(2), pos(3)}}, {}},
        {"a violated cover is not trivial",
         {{{pos(1), pos(2)}, 0, -1}}, {{1, 1.0}}, 1, 1.0, true, false,
         {{{pos(2)}, -1, -1}}, {}, {{pos(2)}}},
        {"a violated cover passes its capacity on",
         {{{pos(2), pos(3)}, 1, 5}, {{pos(1), pos(2), pos(3)}, 0, 6}}, {{1, 1.0}}, 1, 1.0, true, false,
         {{{pos(2), pos(3)}, -1, 6}}, {}, {{pos(2), pos(3)}}},
        {"counted fixing leaves the counts", {{{pos(1), pos(2), pos(3)}, 2, -1}}, {{1, 1.0}, {2, 1.0}}, 1, 1.0,
         true, false, {{{pos(2), pos(3)}, 1, -1}}, {{pos(2), pos(3)}}, {}},
        {"relaxed: capacities stay", {{{pos(1), pos(2), pos(3)}, 1, -1}, {{neg(1), pos(4), pos(5)}, 1, -1}}, {},
         1, 1.0, false, true, {{{pos(2), pos(3)}, 1, -1}, {{pos(4), pos(5)}, 1, -1}}, {}, {}},
        {"both literals of the variable",
         {{{pos(1), pos(2)}, 1, -1}, {{neg(1), pos(1), pos(2)}, 1, -1}}, {}, 1, 0.0, false, false,
         {{{pos(2)}, 0, -1}}, {{pos(2)}}, {}},
        {"both literals, removed in the first pass",
         {{{neg(1), pos(1)}, 1, -1}, {{pos(1), pos(2), pos(3)}, 1, -1}}, {}, 1, 1.0, false, false,
         {{{pos(2), pos(3)}, 0, -1}}, {{pos(2), pos(3)}}, {}},
    };
    for (const auto& tc : cases) {
        CoverGraph graph(&env, 16);
        for (const Stored& s : tc.covers) ASSERT_TRUE(addCover(graph, s.lits, s.capacity, s.row)) << tc.name;
        for (const auto& [v, value] : tc.fixings) graph.FixVariable(v, value);
        graph.FixAndRemoveVariable(tc.j, tc.x, tc.counted, tc.relaxOnly);
        graph.CheckConsistency();
        const auto stored = storedCovers(graph);
        // Equal sizes together with a hit for each expected cover rule out leftovers. The lookup
        // compares whole literal vectors, so the cases must list literals in the order
        // storedCovers yields.
        EXPECT_EQ(stored.size(), tc.expected.size()) << tc.name;
        for (const Stored& e : tc.expected) {
            const auto it = stored.find(e.lits);
            ASSERT_NE(it, stored.end()) << tc.name;
            EXPECT_EQ(it->second.capacity, e.capacity) << tc.name;
            EXPECT_EQ(it->second.row, e.row) << tc.name;
        }
        // The graph keeps these sets as cover keys, so each key is resolved to its cover's
        // literals before comparing.
        std::set<std::vector<Lit>> tight, violated;
        for (const CoverKey& k : graph.GetTightCovers()) tight.insert(literalsOf(*graph.FindCover(k)));
        for (const CoverKey& k : graph.GetViolatedCovers()) violated.insert(literalsOf(*graph.FindCover(k)));
        EXPECT_EQ(tight, std::set<std::vector<Lit>>(tc.tight.begin(), tc.tight.end())) << tc.name;
        EXPECT_EQ(violated, std::set<std::vector<Lit>>(tc.violated.begin(), tc.violated.end())) << tc.name;
        // With no cover left that holds j, neither value of j can conflict with anything.
        EXPECT_TRUE(graph.GetPositiveList(tc.j).empty()) << tc.name;
        EXPECT_TRUE(graph.IsFixingFeasible(tc.j, 0.0)) << tc.name;
        EXPECT_TRUE(graph.IsFixingFeasible(tc.j, 1.0)) << tc.name;
        // This holds for the cases ending with a violated cover too: such a cover alone does not
        // make the graph report infeasibility.
        EXPECT_FALSE(graph.IsInfeasible()) << tc.name;
    }
}

TEST_F(CoverGraphEliminationTest, RemoveVariable) {
    CoverGraph graph(&env, 16);
    addCover(graph, {pos(1), pos(2), pos(3)}, 1, 2);
    addCover(graph, {neg(1), pos(4)}, 1);
    addCover(graph, {pos(5), pos(6)}, 1);
    graph.FixVariable(2, 1.0);
    // Passing true keeps the covers and erases only the literals of x1, at unchanged capacity.
    // {x2, x3} stays at capacity 1 and is tight, because x2 is counted at 1.
    graph.RemoveVariable(1, true);
    auto stored = storedCovers(graph);
    EXPECT_EQ(stored.size(), 2u);  // {x4} is trivial
    EXPECT_EQ(stored.at({pos(2), pos(3)}).capacity, 1);
    EXPECT_EQ(graph.GetTightCovers().size(), 1u);
    graph.CheckConsistency();

    CoverGraph drop(&env, 16);
    addCover(drop, {pos(1), pos(2), pos(3)}, 1, 2);
    addCover(drop, {neg(1), pos(4)}, 1);
    addCover(drop, {pos(5), pos(6)}, 1);
    drop.FixVariable(2, 1.0);
    // x7 is in no cover, so nothing changes. Removing x1 with false then deletes both covers that
    // hold it, and the tight set, the count of source row 2 and the list of x2 must follow.
    drop.RemoveVariable(7, false);
    EXPECT_EQ(drop.GetNumCovers(), 3);
    drop.RemoveVariable(1, false);
    stored = storedCovers(drop);
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.count({pos(5), pos(6)}), 1u);
    EXPECT_TRUE(drop.GetTightCovers().empty());
    EXPECT_EQ(drop.GetSourceCount(2), 0);
    EXPECT_TRUE(drop.GetPositiveList(2).empty());
    EXPECT_TRUE(drop.IsFixingFeasible(1, 0.0));
    drop.CheckConsistency();
}

// Whether the 0/1 point satisfies every cover (literal count <= capacity).
bool satisfies(const std::vector<StoredCover>& covers, uint32_t point) {
    for (const StoredCover& c : covers) {
        int32_t ones = 0;
        // Bit v of the point is the value of variable v, and a complemented literal counts when
        // its bit is 0. For {x1, 1 - x2}, point 2 has x1 = 1 and x2 = 0, so both literals count
        // and a capacity of 1 is exceeded.
        for (const Lit& l : c.lits) ones += ((point >> l.v) & 1U) == (l.positive ? 1U : 0U) ? 1 : 0;
        if (ones > c.capacity) return false;
    }
    return true;
}

// Copies the covers out, so a list taken before a rewrite can still be used after it.
std::vector<StoredCover> listOfCovers(const CoverGraph& graph) {
    std::vector<StoredCover> out;
    for (const auto& [lits, c] : storedCovers(graph)) out.push_back(c);
    return out;
}

class CoverGraphEliminationSeedTest : public ::testing::TestWithParam<uint32_t> {};

// The graph's rewrite against one written here: every cover holding j loses
// j's literals, its capacity drops by one when one of them is 1 (never when
// relaxed), trivial covers go, equal covers merge at the smaller capacity;
// and no 0/1 point that satisfied the old covers with the fixing is cut off.
TEST_P(CoverGraphEliminationSeedTest, RewriteAgreesAndCutsOffNothing) {
    std::mt19937 random(GetParam());
    // Gives 4 to 10 variables, which keeps the enumeration at the end of each trial to at most
    // 1024 points.
    const int32_t variables = 4 + static_cast<int32_t>(random() % 7);
    LogicsWorld world(variables);
    for (int trial = 0; trial < 10; ++trial) {
        CoverGraph graph(&world.env, variables);
        fillRandom(graph, random, variables, 4 + static_cast<int32_t>(random() % 20));
        // Some variables fixed and counted; j among them or free.
        std::map<int32_t, double> fixed;
        for (int32_t v = 0; v < variables; ++v)
            if (random() % 4 == 0) fixed[v] = static_cast<double>(random() % 2);
        for (const auto& [v, value] : fixed) graph.FixVariable(v, value);
        const int32_t j = static_cast<int32_t>(random() % variables);
        const int mode = static_cast<int>(random() % 4);  // 0 fix, 1 relax, 2 keep, 3 drop
        const bool counted = fixed.count(j) == 1;
        // A counted j must be removed at the value it was counted with. Otherwise a fix draws 0,
        // 0.5 or 1, and the other modes use 0.
        const double x = counted ? fixed[j] : (mode == 0 ? static_cast<double>(random() % 3) / 2.0 : 0.0);

        const std::vector<StoredCover> before = listOfCovers(graph);
        // The expected rewrite: literal set -> (capacity, rows of the covers
        // that reach it at their capacity), ones counted from the fixings.
        struct Group {
            // Starts at the largest value so that the first cover to reach the group sets both
            // capacity and rows.
            int32_t capacity = INT32_MAX;
            std::set<int32_t> rows;
        };
        std::map<std::vector<Lit>, Group> expected;
        std::map<int32_t, double> after = fixed;
        // j leaves the graph, so its fixing must not enter the expected counts.
        after.erase(j);
        for (const StoredCover& c : before) {
            std::vector<Lit> lits;
            int32_t capacity = c.capacity;
            bool held = false;
            // A relaxed removal leaves j's counted literals at 1 in the count.
            int32_t ones = 0;
            for (const Lit& l : c.lits) {
                if (l.v != j) {
                    lits.push_back(l);
                    continue;
                }
                held = true;
                // At x = 0.5 neither literal of j is at 1, so no capacity is lost.
                const bool atOne = l.positive ? x == 1.0 : x == 0.0;
                if (mode == 0 && atOne) --capacity;
                // The leftover count can keep a cover alive: {x1, x2} with capacity 1 and both
                // variables counted at 1 shrinks to {x2}, but its 2 ones exceed 1, so it is
                // violated and not trivial. It also makes the counts differ from a fresh recount,
                // which is therefore skipped for a counted j in modes 1 and 2.
                if (mode != 0 && counted && atOne) ++ones;
            }
            // Dropping deletes the whole cover, so it never reaches a group.
            if (held && mode == 3) continue;
            if (held) {
                for (const Lit& l : lits) {
                    const auto it = after.find(l.v);
                    if (it != after.end() && (l.positive ? it->second == 1.0 : it->second == 0.0)) ++ones;
                }
                // An empty cover or a single literal with capacity 1 or more says nothing, unless
                // the ones already exceed the capacity. An empty cover with capacity -1 stays,
                // since it records a violation. Covers without j are not tested, as the rewrite
                // leaves them alone.
                const bool trivial = (lits.empty() && ones <= capacity) ||
                                     (lits.size() == 1 && ones <= capacity && capacity >= 1);
                if (trivial) continue;
            }
            Group& g = expected[lits];
            // Of equal covers the smallest capacity wins and brings its row: {x2, x3} with
            // capacity 1 from row 5 and capacity 0 from row 6 leaves capacity 0 and row 6.
            if (capacity < g.capacity) {
                g.capacity = capacity;
                g.rows.clear();
            }
            if (capacity == g.capacity) g.rows.insert(c.row);
        }

        if (mode == 0)
            graph.FixAndRemoveVariable(j, x, counted, false);
        else if (mode == 1)
            graph.FixAndRemoveVariable(j, x, counted, true);
        else
            graph.RemoveVariable(j, mode == 2);
        graph.CheckConsistency();
        const std::string where = "seed " + std::to_string(GetParam()) + " trial " + std::to_string(trial) +
                                  " mode " + std::to_string(mode);

        const auto stored = storedCovers(graph);
        EXPECT_EQ(stored.size(), expected.size()) << where;
        for (const auto& [lits, g] : expected) {
            const auto it = stored.find(lits);
            ASSERT_NE(it, stored.end()) << where;
            EXPECT_EQ(it->second.capacity, g.capacity) << where;
            // When several covers tie at the smallest capacity, the row of any of them is
            // accepted.
            EXPECT_EQ(g.rows.count(it->second.row), 1u) << where;
        }
        EXPECT_TRUE(graph.GetPositiveList(j).empty()) << where;
        EXPECT_FALSE(graph.IsInfeasible()) << where;
        // Counts and sets as a recount gives them (the counts were the
        // fixings' own, so the untouched variables' counts must remain).
        if (mode == 0 || mode == 3 || !counted) expectRecount(graph, after, where);

        // Soundness by enumeration.
        const std::vector<StoredCover> now = listOfCovers(graph);
        for (uint32_t point = 0; point < (1U << variables); ++point) {
            const bool jAt = ((point >> j) & 1U) == 1U;
            // A fix at 0 or 1 promises nothing for points where j has the other value. At 0.5 and
            // in the other modes no point is skipped, because the capacity is not lowered there.
            if (mode == 0 && x == 1.0 && !jAt) continue;
            if (mode == 0 && x == 0.0 && jAt) continue;
            // Only this direction is checked: a rewrite may admit points that the old covers
            // excluded, as dropping covers does.
            if (satisfies(before, point)) {
                EXPECT_TRUE(satisfies(now, point)) << where << " point " << point;
            }
        }
    }
}

// The end of the range is excluded, so the seeds are 1 to 30.
INSTANTIATE_TEST_SUITE_P(Seeds, CoverGraphEliminationSeedTest, ::testing::Range(1u, 31u));

class CoverGraphBatchSeedTest : public ::testing::TestWithParam<uint32_t> {};

// Many variables fixed for good at once against one after another: the same
// covers with the same capacities and counts, the same tight and violated
// covers, an empty list for every fixed variable, and the same graph check.
TEST_P(CoverGraphBatchSeedTest, ABatchEndsAsOneRemovalAfterAnother) {
    std::mt19937 random(GetParam());
    const int32_t variables = 6 + static_cast<int32_t>(random() % 10);
    LogicsWorld world(variables);
    for (int trial = 0; trial < 10; ++trial) {
        const std::string where = "seed " + std::to_string(GetParam()) + " trial " + std::to_string(trial);
        CoverGraph one(&world.env, variables), batch(&world.env, variables);
        // Both engines start in the same state, so the two graphs are filled with identical
        // covers.
        std::mt19937 fillA(random()), fillB = fillA;
        const int32_t covers = 4 + static_cast<int32_t>(random() % 30);
        fillRandom(one, fillA, variables, covers);
        fillRandom(batch, fillB, variables, covers);
        // Some fixings counted beforehand; the batch fixes some of those (at
        // their counted value) and some free variables (at 0, 1 or 0.5).
        std::map<int32_t, double> counted;
        for (int32_t v = 0; v < variables; ++v)
            if (random() % 4 == 0) counted[v] = static_cast<double>(random() % 2);
        for (const auto& [v, value] : counted) {
            one.FixVariable(v, value);
            batch.FixVariable(v, value);
        }
        std::vector<VariableFixing> fixings;
        for (int32_t v = 0; v < variables; ++v) {
            if (random() % 2 != 0) continue;
            const bool isCounted = counted.count(v) == 1;
            // A counted variable must keep its counted value here; each variable enters the list
            // at most once, which the batch call requires.
            fixings.push_back({v, isCounted ? counted[v] : static_cast<double>(random() % 3) / 2.0, isCounted});
        }
        // Mixes the order so that variables are not removed by ascending index.
        std::shuffle(fixings.begin(), fixings.end(), random);
        for (const VariableFixing& f : fixings) one.FixAndRemoveVariable(f.variable, f.value, f.counted, false);
        batch.FixAndRemoveVariables(fixings.data(), fixings.size());
        one.CheckConsistency();
        batch.CheckConsistency();

        // Maps a cover's literals to its capacity and its packed counts of fixed literals; source
        // rows are not compared.
        std::map<std::vector<Lit>, std::pair<int32_t, int32_t>> a, b;
        const auto collect = [](const CoverGraph& g, std::map<std::vector<Lit>, std::pair<int32_t, int32_t>>& out) {
            // Slots of the cover list can be null and are skipped. The counts pack into one
            // number, so 2 ones and 3 zeros give 2003; with at most 15 variables the zeros stay
            // far below 1000.
            for (const Cover* c : g.GetCovers())
                if (c) out[literalsOf(*c)] = {c->GetCapacity(), c->GetNumFixedOne() * 1000 + c->GetNumFixedZero()};
        };
        collect(one, a);
        collect(batch, b);
        EXPECT_EQ(a, b) << where;
        std::set<std::vector<Lit>> tightA, tightB, violatedA, violatedB;
        for (const CoverKey& k : one.GetTightCovers()) tightA.insert(literalsOf(*one.FindCover(k)));
        for (const CoverKey& k : batch.GetTightCovers()) tightB.insert(literalsOf(*batch.FindCover(k)));
        for (const CoverKey& k : one.GetViolatedCovers()) violatedA.insert(literalsOf(*one.FindCover(k)));
        for (const CoverKey& k : batch.GetViolatedCovers()) violatedB.insert(literalsOf(*batch.FindCover(k)));
        EXPECT_EQ(tightA, tightB) << where;
        EXPECT_EQ(violatedA, violatedB) << where;
        EXPECT_EQ(one.IsInfeasible(), batch.IsInfeasible()) << where;
        // Both lists are checked, since a variable can occur plain in one cover and complemented
        // in another.
        for (const VariableFixing& f : fixings) {
            EXPECT_TRUE(batch.GetPositiveList(f.variable).empty()) << where;
            EXPECT_TRUE(batch.GetComplementedList(f.variable).empty()) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CoverGraphBatchSeedTest, ::testing::Range(1u, 41u));

TEST_F(CoverGraphEliminationTest, ABatchNamingAVariableTwiceIsAnInternalError) {
    CoverGraph graph(&env, 16);
    addCover(graph, {pos(1), pos(2), pos(3)}, 1);
    // The two entries agree in every field, so the repetition alone must raise the exception, not
    // a conflict of values.
    const VariableFixing twice[] = {{1, 0.0, false}, {1, 0.0, false}};
    EXPECT_THROW(graph.FixAndRemoveVariables(twice, 2), Exc);
}

}  // namespace
}  // namespace mipsolver::test
