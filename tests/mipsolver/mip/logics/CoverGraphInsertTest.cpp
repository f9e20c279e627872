/*
 * Checks how a CoverGraph stores, tightens, refuses, finds and removes covers. An added cover is
 * compared with the stored ones by its literals and capacity: it may lower the capacity of an
 * equal cover, be dropped as dominated, or take a new slot and replace stored prefixes. A stored
 * cover is named by an entry of key and slot; keys can collide, so the tests insist that literals
 * decide equality and that the slot tells entries apart. Removal empties a slot without reusing
 * it. The last test compares the duplicate and dominance answers with a plain search over random
 * graphs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogicsTestSupport.h"
#include "mip/logics/CoverGraph.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

class CoverGraphInsertTest : public ::testing::Test {
protected:
    LogicsWorld world{160};
    Env& env = world.env;
};

struct Added {
    std::vector<Lit> lits;
    int32_t capacity;
    int32_t row;
    // False covers both refusals that are not errors: too few members, and a cover that adds
    // nothing to the stored ones. Tightening a stored cover counts as true although no slot is
    // added.
    bool stored;  // what AddCover returns
};

// Adds the covers in order, checking each result, and returns the graph's
// covers by literal set.
std::map<std::vector<Lit>, StoredCover> run(CoverGraph& graph, const std::vector<Added>& steps, const char* name) {
    for (size_t k = 0; k < steps.size(); ++k)
        EXPECT_EQ(addCover(graph, steps[k].lits, steps[k].capacity, steps[k].row), steps[k].stored)
            << name << ", step " << k;
    graph.CheckConsistency();
    return storedCovers(graph);
}

// Each case runs on a fresh graph and lists the covers expected at its end. Dominance rests on
// this: if at most c literals of a set are 1, then at most c of any subset are. So {x1, x2, x3}
// with capacity 1 makes {x1, x2} with capacity 1 redundant, but not with capacity 0.
TEST_F(CoverGraphInsertTest, AddCoverCases) {
    const struct {
        const char* name;
        std::vector<Added> steps;
        std::vector<StoredCover> expected;
    } cases[] = {
        {"no member or one member", {{{}, 1, -1, false}, {{pos(3)}, 0, -1, false}}, {}},
        {"the same cover twice",
         {{{pos(1), pos(2)}, 1, 4, true}, {{pos(2), pos(1)}, 1, 5, false}, {{pos(1), pos(2)}, 2, 5, false}},
         {{{pos(1), pos(2)}, 1, 4}}},
        {"a smaller capacity tightens the stored cover",
         {{{pos(1), neg(2), pos(3)}, 2, 4, true}, {{pos(1), neg(2), pos(3)}, 1, 7, true}},
         {{{pos(1), neg(2), pos(3)}, 1, 7}}},
        {"a subset of no smaller capacity is dominated",
         {{{pos(1), pos(2), pos(3)}, 1, -1, true}, {{pos(1), pos(2)}, 1, -1, false}, {{pos(1), pos(3)}, 2, -1, false}},
         {{{pos(1), pos(2), pos(3)}, 1, -1}}},
        {"a subset of smaller capacity is stored",
         {{{pos(1), pos(2), pos(3)}, 1, -1, true}, {{pos(1), pos(2)}, 0, -1, true}},
         {{{pos(1), pos(2), pos(3)}, 1, -1}, {{pos(1), pos(2)}, 0, -1}}},
        {"under capacity 2 a clique on a subset is stored",
         {{{pos(1), pos(2), pos(3)}, 2, -1, true}, {{pos(1), pos(2)}, 1, -1, true}},
         {{{pos(1), pos(2), pos(3)}, 2, -1}, {{pos(1), pos(2)}, 1, -1}}},
        {"signs must match for dominance",
         {{{pos(1), pos(2), neg(3)}, 1, -1, true}, {{pos(2), pos(3)}, 1, -1, true}},
         {{{pos(1), pos(2), neg(3)}, 1, -1}, {{pos(2), pos(3)}, 1, -1}}},
        {"dominance through the later of two holding covers",
         {{{pos(1), pos(2), pos(5)}, 3, -1, true},
          {{pos(1), pos(2), pos(6)}, 1, -1, true},
          {{pos(2), pos(6)}, 2, -1, false},
          {{pos(1), pos(2)}, 2, -1, false},
          {{pos(1), pos(2)}, 0, -1, true}},
         {{{pos(1), pos(2), pos(5)}, 3, -1}, {{pos(1), pos(2), pos(6)}, 1, -1}, {{pos(1), pos(2)}, 0, -1}}},
        {"a new cover removes its stored prefixes of three or more",
         {{{pos(1), pos(2), pos(3)}, 0, -1, true},
          {{pos(1), pos(2)}, 0, -1, false},
          {{pos(2), pos(3), pos(4)}, 1, -1, true},
          {{pos(1), pos(2), pos(3), pos(4), pos(5)}, 3, -1, true}},
         {{{pos(2), pos(3), pos(4)}, 1, -1}, {{pos(1), pos(2), pos(3), pos(4), pos(5)}, 3, -1}}},
        {"prefixes of four members, and a two-member prefix that stays",
         {{{pos(1), pos(2)}, 0, -1, true},
          {{pos(1), pos(2), pos(3), pos(4)}, 2, 8, true},
          {{pos(1), pos(2), pos(3), pos(4), pos(5)}, 3, -1, true}},
         {{{pos(1), pos(2)}, 0, -1}, {{pos(1), pos(2), pos(3), pos(4), pos(5)}, 3, -1}}},
        {"a prefix must match in sign",
         {{{pos(1), neg(2), pos(3)}, 1, -1, true}, {{pos(1), pos(2), pos(3), pos(4)}, 2, -1, true}},
         {{{pos(1), neg(2), pos(3)}, 1, -1}, {{pos(1), pos(2), pos(3), pos(4)}, 2, -1}}},
    };
    for (const auto& tc : cases) {
        CoverGraph graph(&env, 160);
        const auto stored = run(graph, tc.steps, tc.name);
        std::map<std::vector<Lit>, StoredCover> expected;
        for (const StoredCover& c : tc.expected) expected[c.lits] = c;
        // Equal sizes together with a successful lookup of each expected cover rule out surplus
        // covers as well as absent ones.
        EXPECT_EQ(stored.size(), expected.size()) << tc.name;
        for (const auto& [lits, c] : expected) {
            const auto it = stored.find(lits);
            ASSERT_NE(it, stored.end()) << tc.name;
            // Capacity and source row are compared too, which shows that a refused duplicate
            // leaves the row alone and a tightening takes over the new one.
            EXPECT_EQ(it->second, c) << tc.name;
        }
        EXPECT_EQ(graph.GetNumCovers(), static_cast<int64_t>(expected.size())) << tc.name;
    }
}

TEST_F(CoverGraphInsertTest, TighteningKeepsSlotSerialAndListsAndUpdatesTheSets) {
    CoverGraph graph(&env, 160);
    addCover(graph, {pos(0), pos(9)}, 1);
    addCover(graph, {pos(1), pos(2), pos(3)}, 2, 4);
    graph.FixVariable(1, 1.0);  // one literal at 1: neither tight nor violated
    EXPECT_TRUE(graph.GetTightCovers().empty());
    // Held across the next calls to show that tightening edits the stored object in place, so
    // pointers and entries to it stay valid.
    Cover* stored = graph.GetCovers()[1];
    // The single one from x1 now equals the lowered capacity 1, so the cover becomes tight without
    // any new fixing. Lowering it to 0 below gives 1 > 0, and the entry has to leave the tight set
    // for the violated one.
    addCover(graph, {pos(1), pos(2), pos(3)}, 1, 6);
    EXPECT_EQ(graph.GetCovers()[1], stored);
    EXPECT_EQ(stored->GetSerial(), 1);
    EXPECT_EQ(stored->GetCapacity(), 1);
    EXPECT_EQ(stored->GetSourceRow(), 6);
    // The count per source row follows the cover: row 4 loses it when row 6 takes over.
    EXPECT_EQ(graph.GetSourceCount(4), 0);
    EXPECT_EQ(graph.GetSourceCount(6), 1);
    EXPECT_EQ(graph.GetTightCovers().count(CoverGraph::EntryOf(*stored)), 1u);
    addCover(graph, {pos(1), pos(2), pos(3)}, 0, 6);
    EXPECT_EQ(graph.GetViolatedCovers().count(CoverGraph::EntryOf(*stored)), 1u);
    EXPECT_TRUE(graph.GetTightCovers().empty());
    EXPECT_EQ(graph.GetNumCovers(), 2);
    EXPECT_EQ(graph.GetCovers().size(), 2u);
}

TEST_F(CoverGraphInsertTest, ANewCoverKeepsItsFixedCountsAndEntersTheSets) {
    CoverGraph graph(&env, 160);
    auto c = makeCover(env, 160, {pos(1), pos(2), pos(3)}, 1);
    // No variable is fixed in the graph, so the count of 1 can only come from the cover passed in.
    // With capacity 1 it makes the stored copy tight at once.
    c->SetFixedOneCount(1);
    c->SetSerial(77);
    EXPECT_TRUE(graph.AddCover(*c));
    const Cover* stored = graph.GetCovers()[0];
    EXPECT_NE(stored, c.get());
    EXPECT_EQ(stored->GetNumFixedOne(), 1);
    // The graph numbers its own copy and ignores the serial 77, which the caller's cover keeps.
    EXPECT_EQ(stored->GetSerial(), 0);
    EXPECT_EQ(c->GetSerial(), 77);
    EXPECT_EQ(graph.GetTightCovers().count(CoverGraph::EntryOf(*stored)), 1u);
}

TEST_F(CoverGraphInsertTest, MembersOutsideTheGraphAndRepeatedLiteralsAreRefused) {
    CoverGraph graph(&env, 10);
    // Valid indices are 0 to 9 here, so x10 is one past the end.
    EXPECT_EQ(CodeOf([&] { addCover(graph, {pos(3), pos(10)}, 1); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { addCover(graph, {pos(3), pos(3), pos(4)}, 1); }), VnlRetPosBug);
    EXPECT_EQ(graph.GetNumCovers(), 0);
    // Both literals of one variable are two different literals.
    EXPECT_TRUE(addCover(graph, {pos(3), neg(3), pos(4)}, 1));
}

TEST_F(CoverGraphInsertTest, FindAndRemove) {
    CoverGraph graph(&env, 160);
    addCover(graph, {pos(1), pos(2), pos(3)}, 1, 2);
    addCover(graph, {neg(1), pos(4)}, 1, 2);
    addCover(graph, {pos(2), pos(5)}, 0);
    Cover* first = graph.GetCovers()[0];
    const CoverKey entry = CoverGraph::EntryOf(*first);
    EXPECT_EQ(graph.FindCover(entry), first);
    // Both parts of an entry must match. A wrong key with the right slot finds nothing, and
    // neither does the right key with slot 1, which holds another cover.
    EXPECT_EQ(graph.FindCover({entry.key + 1, 0}), nullptr);
    EXPECT_EQ(graph.FindCover({entry.key, 1}), nullptr);

    graph.FixVariable(1, 1.0);
    EXPECT_EQ(graph.GetTightCovers().count(entry), 1u);
    // The last argument names the slot, and -1 leaves it to the graph to find the cover by its
    // literals. The slot becomes null while the vector keeps its length of 3, so the slots of
    // other entries stay valid.
    graph.RemoveCover(first, -1, true, -1);
    EXPECT_EQ(graph.FindCover(entry), nullptr);
    EXPECT_EQ(graph.GetCovers()[0], nullptr);
    EXPECT_EQ(graph.GetCovers().size(), 3u);
    EXPECT_EQ(graph.GetNumCovers(), 2);
    // Only {x2, x5} of capacity 0 is tight now.
    EXPECT_EQ(setOf(graph.GetTightCovers()), (std::set<CoverKey>{CoverGraph::EntryOf(*graph.GetCovers()[2])}));
    // Two covers came from row 2, and one is left. The lists of x1, x2 and x3 each lose the
    // removed cover, and x2 keeps the one it shares with x5.
    EXPECT_EQ(graph.GetSourceCount(2), 1);
    EXPECT_EQ(graph.GetPositiveList(1).size(), 0u);
    EXPECT_EQ(graph.GetPositiveList(3).size(), 0u);
    EXPECT_EQ(graph.GetPositiveList(2).size(), 1u);
    graph.CheckConsistency();

    // A cover that is not stored: nothing changes.
    auto stranger = makeCover(env, 160, {pos(7), pos(8)}, 1);
    graph.RemoveCover(stranger.get(), -1, true, -1);
    EXPECT_EQ(graph.GetNumCovers(), 2);
    // A copy of a stored cover removes the stored one.
    auto copy = makeCover(env, 160, {pos(2), pos(5)}, 3);
    graph.RemoveCover(copy.get(), -1, true, -1);
    EXPECT_EQ(graph.GetNumCovers(), 1);
    EXPECT_TRUE(graph.GetPositiveList(2).empty());
    graph.CheckConsistency();
    // A slot holding another cover is an internal error.
    EXPECT_EQ(CodeOf([&] { graph.RemoveCover(stranger.get(), -1, false, 1); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { graph.RemoveCover(stranger.get(), -1, false, 0); }), VnlRetPosBug);

    // Slots are not reused; the next cover takes slot 3 and serial 3.
    addCover(graph, {pos(6), pos(7)}, 1);
    EXPECT_EQ(graph.GetCovers().size(), 4u);
    EXPECT_EQ(graph.GetCovers()[3]->GetSerial(), 3);
}

// The propagation removes an emptied cover through the slot of its entry:
// the entry leaves the key index too, or a later lookup of it would name the
// emptied slot.
TEST_F(CoverGraphInsertTest, RemovingThroughANamedSlotErasesItsEntry) {
    CoverGraph graph(&env, 160);
    addCover(graph, {pos(1), pos(2), pos(3)}, 1, 2);
    addCover(graph, {pos(4), pos(5)}, 1);
    Cover* first = graph.GetCovers()[0];
    const CoverKey entry = CoverGraph::EntryOf(*first);
    graph.RemoveCover(first, -1, true, entry.slot);
    EXPECT_EQ(graph.GetNumCovers(), 1);
    EXPECT_EQ(graph.FindCover(entry), nullptr);
    graph.CheckConsistency();
    // A new cover of the same literals is found, not the emptied slot.
    addCover(graph, {pos(1), pos(2), pos(3)}, 1);
    // The same literals give the same key, but the slot is now 2 instead of 0. That difference
    // keeps the old entry from finding the new cover.
    const CoverKey again = CoverGraph::EntryOf(*graph.GetCovers()[2]);
    EXPECT_EQ(again.key, entry.key);
    EXPECT_EQ(graph.FindCover(again), graph.GetCovers()[2]);
    EXPECT_EQ(graph.FindCover(entry), nullptr);
    graph.CheckConsistency();
}

TEST_F(CoverGraphInsertTest, CoversOfEqualKeysStayDistinct) {
    // Every two-member cover over 120 variables, with both signs, gets its
    // own capacity and source row; many of them share a key.
    CoverGraph graph(&env, 160);
    const auto capacityOf = [](int32_t a, int32_t b, int32_t sa, int32_t sb) {
        // Capacity and row depend on the variables and signs, so a mix-up of two covers tends to
        // show. For a = 3, b = 5, sa = 1, sb = 0 the capacity is 37 % 2 = 1 and the row is 9.
        return (a * 7 + b * 3 + sa + 2 * sb) % 2;
    };
    const auto rowOf = [](int32_t a, int32_t b, int32_t sa, int32_t sb) { return (a + b + sa + sb) % 120; };
    std::map<uint64_t, int32_t> keys;
    for (int32_t a = 0; a < 120; ++a)
        for (int32_t b = a + 1; b < 120; ++b)
            for (int32_t sa = 0; sa < 2; ++sa)
                for (int32_t sb = 0; sb < 2; ++sb) {
                    const std::vector<Lit> lits{{a, sa == 1}, {b, sb == 1}};
                    ++keys[referenceKey(lits)];
                    // Each addition must be stored: two different covers of two literals cannot
                    // contain one another, so neither dominance nor tightening applies, even when
                    // their keys agree.
                    ASSERT_TRUE(addCover(graph, lits, capacityOf(a, b, sa, sb), rowOf(a, b, sa, sb)))
                        << a << " " << b << " " << sa << " " << sb;
                }
    int32_t shared = 0;
    for (const auto& [key, count] : keys) shared += count > 1 ? 1 : 0;
    // Guards the test itself: without many shared keys the lookups below would not exercise
    // collisions.
    EXPECT_GT(shared, 1000);
    // There are 120 * 119 / 2 = 7140 pairs of variables with four sign choices each, which makes
    // 28560.
    EXPECT_EQ(graph.GetNumCovers(), 28560);
    graph.CheckConsistency();
    for (int32_t a = 0; a < 120; ++a)
        for (int32_t b = a + 1; b < 120; ++b)
            for (int32_t sa = 0; sa < 2; ++sa)
                for (int32_t sb = 0; sb < 2; ++sb) {
                    // The probe's capacity is 1 throughout while the stored ones vary between 0
                    // and 1, so the lookup has to go by literals alone.
                    auto probe = makeCover(env, 160, {{a, sa == 1}, {b, sb == 1}}, 1);
                    const Cover* found = graph.FindEqual(*probe);
                    ASSERT_NE(found, nullptr);
                    EXPECT_EQ(literalsOf(*found), literalsOf(*probe));
                    EXPECT_EQ(found->GetCapacity(), capacityOf(a, b, sa, sb));
                    EXPECT_EQ(found->GetSourceRow(), rowOf(a, b, sa, sb));
                    EXPECT_EQ(graph.FindCover(CoverGraph::EntryOf(*found)), found);
                }

    // The example of two colliding covers: {x3, 1 - x5} with capacity 0 does
    // not lower the capacity of {1 - x3, 1 - x68}.
    CoverGraph pair(&env, 160);
    EXPECT_TRUE(addCover(pair, {neg(3), neg(68)}, 1, 10));
    EXPECT_TRUE(addCover(pair, {pos(3), neg(5)}, 0, 11));
    const auto stored = storedCovers(pair);
    EXPECT_EQ(stored.at({neg(3), neg(68)}), (StoredCover{{neg(3), neg(68)}, 1, 10}));
    EXPECT_EQ(stored.at({pos(3), neg(5)}), (StoredCover{{pos(3), neg(5)}, 0, 11}));
    // x3 = 0 is feasible for both (a capacity 0 taken over would forbid it)
    // and leaves {1 - x3, 1 - x68} tight.
    pair.FixVariable(3, 0.0);
    EXPECT_TRUE(pair.GetViolatedCovers().empty());
    std::set<std::vector<Lit>> tight;
    for (const CoverKey& k : pair.GetTightCovers()) tight.insert(literalsOf(*pair.FindCover(k)));
    // {x3, 1 - x5} is tight as well, with no literal at 1 against capacity 0, so the check asks
    // for one member and not for the whole set.
    EXPECT_EQ(tight.count({neg(3), neg(68)}), 1u);
}


class CoverGraphDominanceSeedTest : public ::testing::TestWithParam<uint32_t> {};

// IsDuplicate and IsDominated against a search over the stored covers.
TEST_P(CoverGraphDominanceSeedTest, AgreesWithASearchOfTheStoredCovers) {
    std::mt19937 random(GetParam());
    const int32_t variables = 5 + static_cast<int32_t>(random() % 8);
    LogicsWorld world(variables);
    CoverGraph graph(&world.env, variables);
    fillRandom(graph, random, variables, 20 + static_cast<int32_t>(random() % 60));
    // Some seeds drop a cover first, so the answers are also checked on a graph with an emptied
    // slot.
    if (random() % 2 == 0) graph.RemoveCover(graph.GetCovers()[0], -1, true, -1);
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<Lit> lits;
        std::set<Lit> used;
        const int32_t n = 1 + static_cast<int32_t>(random() % 5);
        for (int32_t i = 0; i < n; ++i) {
            const Lit l{static_cast<int32_t>(random() % variables), random() % 3 != 0};
            // Repeated literals are dropped because AddCover refuses them, so a probe may have
            // fewer than n members. Both signs of one variable may still occur together.
            if (used.insert(l).second) lits.push_back(l);
        }
        const int32_t capacity = static_cast<int32_t>(random() % 4);
        auto probe = makeCover(world.env, variables, lits, capacity);
        bool duplicate = false, dominated = false;
        for (const Cover* c : graph.GetCovers()) {
            if (!c) continue;
            const std::vector<Lit> held = literalsOf(*c);
            const bool all = std::all_of(used.begin(), used.end(), [&](const Lit& l) {
                return std::find(held.begin(), held.end(), l) != held.end();
            });
            if (all && c->GetCapacity() <= capacity) dominated = true;
            // A duplicate needs the same literals and a capacity no smaller than the stored one.
            // Against a stored {x1, x2} with capacity 1, a probe with capacity 2 is a duplicate,
            // while one with capacity 0 is not, because it would tighten the cover.
            if (all && held.size() == used.size() && c->GetCapacity() <= capacity) duplicate = true;
        }
        const std::string where = "seed " + std::to_string(GetParam()) + " trial " + std::to_string(trial);
        EXPECT_EQ(graph.IsDuplicate(*probe), duplicate) << where;
        // The dominance test answers only for two literals or more.
        EXPECT_EQ(graph.IsDominated(*probe), dominated && used.size() >= 2) << where;
    }
    graph.CheckConsistency();
}

// The end of the range is excluded, so the seeds run from 1 to 30.
INSTANTIATE_TEST_SUITE_P(Seeds, CoverGraphDominanceSeedTest, ::testing::Range(1u, 31u));

}  // namespace
}  // namespace mipsolver::test
