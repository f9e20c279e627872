#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "LuTestSupport.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "simplex/lu/UMatrix.h"

namespace mipsolver::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct SingularCase {
    const char* name;
    int32_t rows;
    std::vector<Column> columns;
    std::vector<int32_t> head;   // variables: slack i below rows, column j as rows + j
    int32_t deficient;           // positions the factorisation leaves without a pivot
};

// Bases that cannot be factorised as given: each ends singular (status 1)
// with its deficient pairs, and putting the slacks of the deficient rows at
// the deficient positions gives a basis that factorises.
TEST(LuFactorTest, SingularBasesReportTheirDeficientPairs) {
    const SingularCase cases[] = {
        {"empty column", 3, {{}, {{1, 2.0}}}, {3, 4, 2}, 1},
        {"twin columns", 3, {{{0, 1.0}, {1, 2.0}}, {{0, 1.0}, {1, 2.0}}}, {3, 4, 2}, 1},
        {"dependent columns", 3, {{{0, 1.0}, {1, 1.0}}, {{1, 1.0}, {2, 1.0}}, {{0, 1.0}, {1, 2.0}, {2, 1.0}}}, {3, 4, 5}, 1},
        {"structurally rank one", 3, {{{0, 1.0}}, {{0, 2.0}}, {{0, 3.0}}}, {3, 4, 5}, 2},
        {"NaN entry", 3, {{{0, kNaN}, {1, 1.0}}}, {3, 1, 2}, 1},
        {"infinite entry", 3, {{{0, kInf}}}, {3, 1, 2}, 1},
        {"every entry NaN", 3, {{{0, kNaN}, {1, kNaN}}, {{1, kNaN}, {2, kNaN}}, {{0, kNaN}, {2, kNaN}}}, {3, 4, 5}, 3},
        {"NaN in a nucleus", 4,
         {{{0, 1.0}, {1, 2.0}, {2, 1.0}}, {{0, 3.0}, {1, kNaN}, {3, 1.0}}, {{1, 1.0}, {2, 4.0}, {3, 2.0}},
          {{0, 2.0}, {2, 1.0}, {3, 5.0}}},
         {4, 5, 6, 7}, 1},
    };
    for (const SingularCase& c : cases) {
        SCOPED_TRACE(c.name);
        LuWorld world(c.rows, c.columns);
        Lu lu(&world.env, &world.matrix);
        lu.Reset(c.rows);
        std::vector<int32_t> head = c.head;
        ASSERT_EQ(lu.Factor(head.data(), false), 1);
        EXPECT_EQ(lu.GetStatus(), 1);
        EXPECT_FALSE(lu.IsFactorValid());
        ASSERT_GE(lu.GetDeficientCount(), c.deficient);
        // Every deficient row and position appears once.
        std::vector<int32_t> rows, positions;
        for (int32_t d = 0; d < lu.GetDeficientCount(); ++d) {
            rows.push_back(lu.GetDeficientPairs()[d].row);
            positions.push_back(lu.GetDeficientPairs()[d].position);
        }
        std::sort(rows.begin(), rows.end());
        std::sort(positions.begin(), positions.end());
        EXPECT_EQ(std::unique(rows.begin(), rows.end()), rows.end());
        EXPECT_EQ(std::unique(positions.begin(), positions.end()), positions.end());

        head = c.head;
        FactorWithRepair(lu, head);
        ASSERT_TRUE(lu.IsFactorValid());
        EXPECT_EQ(lu.GetStatus(), 0);
        const DenseFactor dense(DenseBasis(world.matrix, c.rows, head), c.rows);
        EXPECT_TRUE(dense.IsSound());
        EXPECT_TRUE(lu.IsBitmapClear());
    }
}

// A sound basis keeps its variables: the head comes back reordered, each
// variable once, and the reorder map says where each position went.
TEST(LuFactorTest, SoundFactorisationReordersTheHead) {
    std::mt19937 rng(5);
    LuWorld world(40, RandomColumns(40, 40, 4, rng));
    Lu lu(&world.env, &world.matrix);
    lu.Reset(40);
    std::vector<int32_t> head = RandomHead(40, 40, 0.5, rng);
    FactorWithRepair(lu, head);
    std::vector<int32_t> given = head;
    ASSERT_EQ(lu.Factor(head.data(), false), 0);
    for (int32_t p = 0; p < 40; ++p) EXPECT_EQ(head[lu.GetReorderMap()[p]], given[p]);
    EXPECT_EQ(std::vector<int32_t>(lu.GetHead(), lu.GetHead() + 40), head);
    // The slack basis: -I, nothing to eliminate.
    std::vector<int32_t> slacks(40);
    for (int32_t i = 0; i < 40; ++i) slacks[i] = i;
    ASSERT_EQ(lu.Factor(slacks.data(), false), 0);
    EXPECT_EQ(lu.FillCountL(), 0);
    EXPECT_EQ(lu.FillCountU(), 0);
}

// The U line stores grow to twice the used part plus the request, computed in
// 64 bits: past 2^31 - 1 slots the growth is refused as out of memory rather
// than wrapped to a small or negative capacity.
TEST(LuFactorTest, LineStoreGrowthPastThirtyTwoBitsIsOutOfMemory) {
    const struct {
        int64_t used;
        int64_t request;
        int64_t expected;  // -1: refused
    } cases[] = {
        {0, 10, 10},
        {1000, 5, 2005},
        {1073741823, 1, 2147483647},
        {1073741823, 2, -1},
        {1500000000, 10, -1},
        {2147483647, 2147483647, -1},
    };
    for (const auto& c : cases) {
        if (c.expected >= 0) {
            EXPECT_EQ(ULineStore::GrownCapacity(c.used, c.request), c.expected);
            continue;
        }
        try {
            ULineStore::GrownCapacity(c.used, c.request);
            ADD_FAILURE() << "no error for " << c.used << " + " << c.request;
        } catch (const Exc& e) {
            EXPECT_EQ(e.code, VnlRetSpace);
        }
    }
}

}  // namespace
}  // namespace mipsolver::test
