/*
 * Checks FindSharedCovers, which reports the active covers sharing more literals with a given list
 * than their capacity allows. Search wraps one set of output vectors and turns literals into the
 * argument arrays; a fixed test covers filters, limits and the work count, and a seeded test
 * compares the results with a plain listing over all covers. The outputs grow from call to call,
 * so a test that needs fresh results makes a new Search.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "LogicsTestSupport.h"
#include "mip/logics/CoverGraph.h"

namespace mipsolver::test {
namespace {

// One call's arguments and outputs.
struct Search {
    explicit Search(Env& env)
        : covers(MemStl<Cover*>(&env.GetMemory()->Manager(), MemModuleOther)),
          positions(MemStl<MemVector<int32_t>>(&env.GetMemory()->Manager(), MemModuleOther)) {}

    // Takes offset off every variable, while the graph gets the offset separately and so arrives
    // at the original ones. Senses are 0 for positive and 1 for complemented, the reverse of the
    // sign flags SetMembers takes. The return value is the work spent.
    int64_t run(CoverGraph& graph, const std::vector<Lit>& lits, int32_t offset = 0, bool unsourcedOnly = false,
                bool otherRowsOnly = false, int32_t rowId = -1, int64_t workLimit = INT64_MAX,
                int64_t maxResults = INT64_MAX) {
        std::vector<int32_t> vars, senses;
        for (const Lit& l : lits) {
            vars.push_back(l.v - offset);
            senses.push_back(l.positive ? 0 : 1);
        }
        return graph.FindSharedCovers(offset, static_cast<int32_t>(lits.size()), vars.data(), senses.data(), covers,
                                      positions, unsourcedOnly, otherRowsOnly, rowId, workLimit, maxResults);
    }

    // Reported covers with their positions as sets.
    std::map<const Cover*, std::set<int32_t>> reported() const {
        std::map<const Cover*, std::set<int32_t>> out;
        for (size_t k = 0; k < covers.size(); ++k) {
            // A cover reported twice would overwrite its first entry in the map and go unnoticed
            // without this check.
            EXPECT_EQ(out.count(covers[k]), 0u);
            out[covers[k]] = std::set<int32_t>(positions[k].begin(), positions[k].end());
        }
        return out;
    }

    CoverList covers;
    // Runs parallel to covers: positions[k] holds the places in the literal list, not the
    // variables, that covers[k] shares.
    MemVector<MemVector<int32_t>> positions;
};

class CoverGraphSharedTest : public ::testing::Test {
protected:
    LogicsWorld world{16};
    Env& env = world.env;
};

TEST_F(CoverGraphSharedTest, EdgeCases) {
    CoverGraph graph(&env, 16);
    addCover(graph, {pos(1), pos(2), pos(5)}, 0);  // not active: capacity 0
    addCover(graph, {pos(1), pos(2), pos(3), pos(4)}, 2, 7);
    const Cover* c = graph.GetCovers()[1];

    Search none(env);
    EXPECT_EQ(none.run(graph, {}), 0);
    EXPECT_TRUE(none.covers.empty());

    // Work units: 2 for passing the inactive cover in two lists, 3 at the
    // start, 1 for the group, 2 per entry leaving the heap, 3 for the report.
    Search three(env);
    EXPECT_EQ(three.run(graph, {pos(1), pos(2), pos(3)}), 15);
    EXPECT_EQ(three.reported(), (std::map<const Cover*, std::set<int32_t>>{{c, {0, 1, 2}}}));
    // Two calls append.
    three.run(graph, {pos(4), pos(3), pos(2)}, 1);
    // With offset 1 the arrays hold 3, 2, 1 and still mean x4, x3, x2. The positions come back as
    // places 0 to 2 in that list.
    ASSERT_EQ(three.covers.size(), 2u);
    EXPECT_EQ(std::set<int32_t>(three.positions[1].begin(), three.positions[1].end()), (std::set<int32_t>{0, 1, 2}));

    // Not more than the capacity: nothing.
    graph.GetCovers()[1]->SetCapacity(3);
    Search cap(env);
    cap.run(graph, {pos(1), pos(2), pos(3)});
    EXPECT_TRUE(cap.covers.empty());
    graph.GetCovers()[1]->SetCapacity(2);

    // A complemented literal finds only covers holding it complemented.
    Search sense(env);
    // Two literals still match, x1 and x3, which does not exceed the capacity 2.
    sense.run(graph, {pos(1), neg(2), pos(3)});
    EXPECT_TRUE(sense.covers.empty());

    // Source filters.
    Search other(env);
    other.run(graph, {pos(1), pos(2), pos(3)}, 0, false, true, 7);
    EXPECT_TRUE(other.covers.empty());
    // With both filters on, this cover from row 7 is reported although it has a source, so the
    // filter on other rows takes precedence.
    other.run(graph, {pos(1), pos(2), pos(3)}, 0, true, true, 6);
    EXPECT_EQ(other.covers.size(), 1u);
    Search unsourced(env);
    unsourced.run(graph, {pos(1), pos(2), pos(3)}, 0, true);
    EXPECT_TRUE(unsourced.covers.empty());

    // Limits.
    Search limited(env);
    // The 5 units are the 2 for the inactive cover and the 3 at the start; the search ends before
    // the group is charged.
    EXPECT_EQ(limited.run(graph, {pos(1), pos(2), pos(3)}, 0, false, false, -1, 0), 5);
    EXPECT_TRUE(limited.covers.empty());
    addCover(graph, {pos(1), pos(2), pos(6), pos(7)}, 1);
    // Two covers qualify now, the new one sharing x1 and x2 against a capacity of 1, but one
    // result is the limit.
    limited.run(graph, {pos(1), pos(2), pos(3)}, 0, false, false, -1, INT64_MAX, 1);
    EXPECT_EQ(limited.covers.size(), 1u);

    // Fixings can make a cover inactive.
    graph.FixVariable(3, 0.0);
    // Two members are free and two units of capacity remain, so the cover over x1 to x4 no longer
    // restricts anything.
    graph.FixVariable(4, 0.0);
    Search fixedOut(env);
    fixedOut.run(graph, {pos(1), pos(2), pos(3)});
    EXPECT_EQ(fixedOut.covers.size(), 1u);
    EXPECT_NE(fixedOut.covers[0], c);
}

class CoverGraphSharedSeedTest : public ::testing::TestWithParam<uint32_t> {};

// Builds the expected answer by comparing each literal with each qualifying cover. Literals are
// drawn with repetition, and about one variable in five is fixed beforehand so that fixed counts
// enter into which covers are active.
TEST_P(CoverGraphSharedSeedTest, AgreesWithAListingOfTheQualifyingCovers) {
    std::mt19937 random(GetParam());
    const int32_t variables = 6 + static_cast<int32_t>(random() % 10);
    LogicsWorld world(variables);
    CoverGraph graph(&world.env, variables);
    fillRandom(graph, random, variables, 10 + static_cast<int32_t>(random() % 40));
    for (int32_t v = 0; v < variables; ++v)
        if (random() % 5 == 0) graph.FixVariable(v, static_cast<double>(random() % 2));
    for (int trial = 0; trial < 30; ++trial) {
        std::vector<Lit> lits;
        const int32_t n = 1 + static_cast<int32_t>(random() % 7);
        for (int32_t i = 0; i < n; ++i) lits.push_back({static_cast<int32_t>(random() % variables), random() % 3 != 0});
        const int filter = static_cast<int>(random() % 3);
        const int32_t rowId = static_cast<int32_t>(random() % variables);
        std::map<const Cover*, std::set<int32_t>> expected;
        for (const Cover* c : graph.GetCovers()) {
            if (!c || !c->IsActive()) continue;
            if (filter == 1 && c->GetSourceRow() >= 0) continue;
            // This filter also drops covers without a source row, not just those from rowId.
            if (filter == 2 && (c->GetSourceRow() < 0 || c->GetSourceRow() == rowId)) continue;
            const std::vector<Lit> held = literalsOf(*c);
            std::set<int32_t> positions;
            for (int32_t i = 0; i < n; ++i)
                if (std::find(held.begin(), held.end(), lits[i]) != held.end()) positions.insert(i);
            // A literal given twice counts twice.
            if (positions.size() >= 2 && static_cast<int32_t>(positions.size()) > c->GetCapacity())
                expected[c] = positions;
        }
        Search search(world.env);
        search.run(graph, lits, 0, filter == 1, filter == 2, rowId);
        EXPECT_EQ(search.reported(), expected) << "seed " << GetParam() << " trial " << trial;
    }
    graph.CheckConsistency();
}

// The upper end of Range is excluded, so the seeds are 1 to 30.
INSTANTIATE_TEST_SUITE_P(Seeds, CoverGraphSharedSeedTest, ::testing::Range(1u, 31u));

}  // namespace
}  // namespace mipsolver::test
