/*
 * Checks a pool that keeps solutions ordered best first, up to a capacity, and numbers them as
 * they are accepted. Most tests insert small solutions of one fixed problem, whose objectives can
 * be read off their values, and then compare the objectives or sequence numbers in pool order. The
 * rest covers the duplicate check, the exact lookup, changes of sense and scale, refused
 * insertions and insertions from several threads. Tests that depend on sequence numbers also
 * depend on the exact order of their insertions.
 */
#include "solution/MipSolutionPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ExcCapture.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"

namespace mipsolver::test {
namespace {

// A problem of one row and two columns with costs (0; 1, 1), so that a
// primal solution's objective is offset + x0 + x1.
class MipSolutionPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int32_t keys[] = {VnlBndRa, VnlBndRa};
        const double costs[] = {1.0, 1.0};
        const double lowers[] = {-5.0, -5.0};
        const double uppers[] = {5.0, 5.0};
        rows.Append(1);
        // The bounds matter for the objective of dual-only solutions. Primal values are not held
        // against them: tests insert values such as 50 although the columns end at 5.
        cols.AppendWithData(2, nullptr, keys, costs, lowers, uppers, nullptr);
    }
    // A primal-and-dual solution with values (x0, x1) and row dual y.
    std::unique_ptr<MipSolution> solution(double x0, double x1, double y = 0.0) {
        // Only x and y are set. A test that needs reduced costs or slack duals writes them itself,
        // and the row value is not brought in line with x0 + x1.
        auto s = std::make_unique<MipSolution>(&env);
        s->AddRows(1);
        s->AddColumns(2);
        s->GetXx()[0] = x0;
        s->GetXx()[1] = x1;
        s->GetY()[0] = y;
        return s;
    }
    // The solution is a temporary that ends with this statement, so the pool has to keep a copy of
    // its own.
    bool insert(MipSolutionPool& pool, double x0, double x1, bool duplicates = false, double offset = 0.0) {
        return pool.Insert(*solution(x0, x1), rows, cols, offset, nullptr, 0, 0, duplicates);
    }
    // Reads in pool order, so a comparison with a list checks the sorting as well as the contents.
    std::vector<double> objectives(const MipSolutionPool& pool) {
        std::vector<double> out;
        for (int32_t i = 0; i < pool.GetNumSolutions(); ++i) out.push_back(pool.GetObjective(i));
        return out;
    }
    std::vector<uint64_t> sequences(const MipSolutionPool& pool) {
        std::vector<uint64_t> out;
        for (int32_t i = 0; i < pool.GetNumSolutions(); ++i) out.push_back(pool.GetSequenceNumber(i));
        return out;
    }

    Env env{nullptr};
    RowColData rows{&env};
    RowColData cols{&env};
};

TEST_F(MipSolutionPoolTest, ANewPoolIsEmpty) {
    MipSolutionPool pool(&env);
    EXPECT_EQ(pool.GetNumSolutions(), 0);
    EXPECT_EQ(pool.GetCapacity(), 1);
    EXPECT_EQ(pool.GetSense(), 0);
    EXPECT_EQ(pool.GetStatus(), VnlSolStatUnk);
    // With no entries even position 0 is out of range, and it is reported with the same code as a
    // negative position.
    EXPECT_EQ(CodeOf([&] { pool.GetObjective(0); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { pool.Remove(0); }), VnlRetPosBug);
    EXPECT_EQ(CodeOf([&] { pool.SetObjective(-1, 1.0, true); }), VnlRetPosBug);
}

TEST_F(MipSolutionPoolTest, CapacityOneKeepsTheBestByTheAcceptanceMargin) {
    for (uint8_t sense : {0, 1}) {
        SCOPED_TRACE(int(sense));
        // Sense 0 prefers smaller objectives, sense 1 larger ones. The first objective is 2, so
        // the refused one is 3 or 1 and the accepted one 1 or 3.
        const double better = sense == 0 ? -1.0 : 1.0;  // direction of a better objective
        MipSolutionPool pool(&env);
        pool.SetSense(sense);
        EXPECT_TRUE(insert(pool, 1.0, 1.0));
        EXPECT_EQ(pool.GetSequenceNumber(0), 0u);
        MipSolution* first = pool.GetSolution(0);
        EXPECT_FALSE(insert(pool, 1.0, 1.0 - better));
        EXPECT_TRUE(insert(pool, 1.0, 1.0 + better));
        EXPECT_EQ(pool.GetNumSolutions(), 1);
        EXPECT_EQ(pool.GetSequenceNumber(0), 1u);  // the refused one took no number
        // The pointer is only compared and not followed, since its solution has left the pool.
        EXPECT_NE(pool.GetSolution(0), first);
        EXPECT_EQ(pool.GetObjective(0), 2.0 + better);
        // A gain of 1e-13 is too small to replace the held solution, while 1e-11 is enough: the
        // acceptance margin lies between them.
        EXPECT_FALSE(insert(pool, 1.0, 1.0 + better + better * 1e-13));
        EXPECT_TRUE(insert(pool, 1.0, 1.0 + better + better * 1e-11));
    }
}

TEST_F(MipSolutionPoolTest, TheObjectiveOfPrimalAndOfDualOnlySolutions) {
    MipSolutionPool pool(&env);
    pool.SetCapacity(5);
    auto s = solution(2.0, 3.0);
    ASSERT_TRUE(pool.Insert(*s, rows, cols, 0.5, nullptr, 0, 0, false));
    EXPECT_EQ(pool.GetObjective(0), 5.5);

    // A dual prices the bound its sign fits: rc0 = 2 at lower -5, rc1 = -1 at
    // upper 5; the row is keyed Lo at 0.
    auto d = solution(0.0, 0.0, 3.0);
    d->GetRc()[0] = 2.0;
    d->GetRc()[1] = -1.0;
    d->GetYs()[0] = 4.0;
    // Drops the primal part after the duals are written, so the objective can only come from the
    // duals.
    d->DropPart(MipSolution::DualOnly);
    MipSolutionPool duals(&env);
    ASSERT_TRUE(duals.Insert(*d, rows, cols, 1.0, nullptr, 0, 0, false));
    // 1 + 0 - 10 - 5 = -14.
    EXPECT_EQ(duals.GetObjective(0), 1.0 + 4.0 * 0.0 + 2.0 * -5.0 + -1.0 * 5.0);
}

TEST_F(MipSolutionPoolTest, DuplicatesAreComparedInsideTheObjectiveWindow) {
    MipSolutionPool pool(&env);
    pool.SetCapacity(10);
    ASSERT_TRUE(insert(pool, 50.0, 50.0, true));
    // Objectives 100 and 100.0000001 fall into one window, so the values are compared; x1 differs
    // by 1e-7 and counts as equal.
    EXPECT_FALSE(insert(pool, 50.0, 50.0000001, true));  // same values within 1e-6
    EXPECT_TRUE(insert(pool, 50.0, 50.0000001, false));  // no check
    EXPECT_TRUE(insert(pool, 49.0, 51.0, true));         // same objective, other values
    EXPECT_TRUE(insert(pool, 50.0, 54.0, true));         // outside the 3 % window
    EXPECT_EQ(pool.GetNumSolutions(), 4);

    // Objectives near 0 are compared by value whatever their relative gap.
    MipSolutionPool small(&env);
    small.SetCapacity(10);
    // Both have the same values. Only the offset differs and moves the objective from 0.0004 to
    // -0.0005, a gap far above 3 % of either.
    auto a = solution(0.0004, 0.0);
    auto b = solution(0.0004, 0.0);
    ASSERT_TRUE(small.Insert(*a, rows, cols, 0.0, nullptr, 0, 0, true));
    EXPECT_FALSE(small.Insert(*b, rows, cols, -0.0009, nullptr, 0, 0, true));  // objective -0.0005
}

// The exact test asks for equal objectives and equal column values, with no
// window: the caller's objective is compared, not one computed again.
TEST_F(MipSolutionPoolTest, HoldsExactlyWantsTheSameObjectiveAndTheSameValues) {
    const double above2 = std::nextafter(2.0, 3.0);
    struct Case {
        const char* name;
        double x0, x1, objective;
        bool held;
    };
    // The pool holds (1, 2) with objective 3, (2, 4) with 6 and (0, 5) with 5. Values and
    // objective must match on the same entry, and numbers are compared as numbers: -0.0 equals 0.0
    // although their bits differ.
    const Case cases[] = {
        {"first entry", 1.0, 2.0, 3.0, true},
        {"second entry", 2.0, 4.0, 6.0, true},
        {"objective one ulp off", 1.0, 2.0, std::nextafter(3.0, 4.0), false},
        {"a value one ulp off", 1.0, above2, 3.0, false},
        {"equal objective, other values", 2.0, 1.0, 3.0, false},
        {"values of one entry, objective of the other", 1.0, 2.0, 6.0, false},
        {"negative zero equals zero", -0.0, 5.0, 5.0, true},
    };
    // The answers must not depend on whether the pool is shared.
    for (bool shared : {false, true}) {
        MipSolutionPool pool(&env);
        pool.SetCapacity(10);
        ASSERT_TRUE(insert(pool, 1.0, 2.0));
        ASSERT_TRUE(insert(pool, 2.0, 4.0));
        ASSERT_TRUE(insert(pool, 0.0, 5.0));
        pool.SetShared(shared);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shared ? ", shared" : ""));
            EXPECT_EQ(pool.HoldsExactly(*solution(c.x0, c.x1), c.objective), c.held);
        }
        // A solution of another width is never held, even on equal leading values.
        auto wide = solution(1.0, 2.0);
        // Now three columns against two in the stored solutions, with x0 and x1 equal to those of
        // the first entry.
        wide->AddColumns(1);
        wide->GetXx()[2] = 0.0;
        EXPECT_FALSE(pool.HoldsExactly(*wide, 3.0));
    }
    MipSolutionPool empty(&env);
    EXPECT_FALSE(empty.HoldsExactly(*solution(1.0, 2.0), 3.0));
}

// Wider solutions are compared in blocks and a tail: a difference at any
// column, or a NaN on both sides, makes the solution not held.
TEST_F(MipSolutionPoolTest, HoldsExactlyComparesEveryColumnOfAWideSolution) {
    // 19 is a multiple of neither 2, 4, 8 nor 16, so blocks of these widths leave a tail.
    constexpr int32_t n = 19;
    std::vector<int32_t> keys(n, VnlBndRa);
    std::vector<double> costs(n, 1.0), lowers(n, -100.0), uppers(n, 100.0);
    RowColData wideCols(&env);
    wideCols.AppendWithData(n, nullptr, keys.data(), costs.data(), lowers.data(), uppers.data(), nullptr);
    // Column j gets 0.5 j except the changed one; -1 matches no column and gives the unchanged
    // solution.
    const auto wide = [&](int32_t changed, double value) {
        auto s = std::make_unique<MipSolution>(&env);
        s->AddRows(1);
        s->AddColumns(n);
        for (int32_t j = 0; j < n; ++j) s->GetXx()[j] = j == changed ? value : 0.5 * j;
        return s;
    };
    double objective = 0.0;
    // Multiples of 0.5 add up without rounding, to 85.5 here, so the objectives can be compared
    // exactly.
    for (int32_t j = 0; j < n; ++j) objective += 0.5 * j;
    MipSolutionPool pool(&env);
    pool.SetCapacity(4);
    ASSERT_TRUE(pool.Insert(*wide(-1, 0.0), rows, wideCols, 0.0, nullptr, 0, 0, false));
    ASSERT_EQ(pool.GetObjective(0), objective);
    EXPECT_TRUE(pool.HoldsExactly(*wide(-1, 0.0), objective));
    for (int32_t j = 0; j < n; ++j) {
        SCOPED_TRACE(j);
        EXPECT_FALSE(pool.HoldsExactly(*wide(j, 0.5 * j + 0.25), objective));
        EXPECT_FALSE(pool.HoldsExactly(*wide(j, std::nan("")), objective));
    }
    // A NaN in the stored solution is equal to nothing either.
    MipSolutionPool withNan(&env);
    ASSERT_TRUE(withNan.Insert(*wide(-1, 0.0), rows, wideCols, 0.0, nullptr, 0, 0, false));
    // Written into the stored solution after the insertion, because a NaN objective would be
    // refused on the way in. Comparing that solution with itself also shows that being the same
    // object is not taken as equality.
    withNan.GetSolution(0)->GetXx()[n - 1] = std::nan("");
    EXPECT_FALSE(withNan.HoldsExactly(*withNan.GetSolution(0), objective));
}

TEST_F(MipSolutionPoolTest, DualOnlySolutionsAreComparedByTheirRowDuals) {
    MipSolutionPool pool(&env);
    pool.SetCapacity(10);
    auto a = solution(0.0, 0.0, 1.0);
    a->DropPart(MipSolution::DualOnly);
    auto b = solution(0.0, 0.0, 1.0);
    b->DropPart(MipSolution::DualOnly);
    // Differs from a and b only in its row dual, so that value alone decides that it is no
    // duplicate.
    auto c = solution(0.0, 0.0, 2.0);
    c->DropPart(MipSolution::DualOnly);
    ASSERT_TRUE(pool.Insert(*a, rows, cols, 0.0, nullptr, 0, 0, true));
    EXPECT_FALSE(pool.Insert(*b, rows, cols, 0.0, nullptr, 0, 0, true));
    EXPECT_TRUE(pool.Insert(*c, rows, cols, 0.0, nullptr, 0, 0, true));
    EXPECT_EQ(pool.GetSolution(1)->GetKind(), MipSolution::DualOnly);
}

TEST_F(MipSolutionPoolTest, EqualObjectivesKeepTheirOrderAndCallerValuesTravel) {
    MipSolutionPool pool(&env);
    pool.SetCapacity(5);
    int tags[3];
    // k + (2 - k) gives objective 2 each time, so only the order of insertion can tell these
    // entries apart.
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(pool.Insert(*solution(k, 2.0 - k), rows, cols, 0.0, &tags[k], 100 + k, k, false));
    ASSERT_TRUE(insert(pool, 0.0, 1.0));  // better: goes first
    EXPECT_EQ(sequences(pool), (std::vector<uint64_t>{3, 0, 1, 2}));
    // The better solution took position 0 and moved these three up by one.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pool.GetUserData(k + 1), &tags[k]);
        EXPECT_EQ(pool.GetStamp(k + 1), 100 + k);
        EXPECT_EQ(pool.GetWhere(k + 1), k);
    }
}

TEST_F(MipSolutionPoolTest, CapacityChangesTakeEffectAtTheNextInsertion) {
    MipSolutionPool pool(&env);
    // Capacities below 1 are raised to 1.
    pool.SetCapacity(0);
    EXPECT_EQ(pool.GetCapacity(), 1);
    pool.SetCapacity(-5);
    EXPECT_EQ(pool.GetCapacity(), 1);
    pool.SetCapacity(5);
    for (int k = 0; k < 5; ++k) ASSERT_TRUE(insert(pool, k, 0.0));
    // Lowering the capacity removes nothing yet: five solutions stay until the next accepted
    // insertion cuts the list to two.
    pool.SetCapacity(2);
    EXPECT_EQ(pool.GetNumSolutions(), 5);
    EXPECT_TRUE(pool.WouldAccept(-1.0));
    EXPECT_FALSE(pool.WouldAccept(10.0));
    ASSERT_TRUE(insert(pool, -1.0, 0.0));
    EXPECT_EQ(objectives(pool), (std::vector<double>{-1.0, 0.0}));
    // With the capacity lowered, a solution can be taken in and dropped at once.
    pool.SetCapacity(1);
    // -0.5 is better than the 0.0 at the end, so it is accepted; the list -1, -0.5, 0 is then cut
    // to one entry. A true result therefore does not mean that the solution is still held.
    EXPECT_TRUE(insert(pool, -0.5, 0.0));
    EXPECT_EQ(objectives(pool), std::vector<double>{-1.0});
}

TEST_F(MipSolutionPoolTest, SequenceNumbersRemoveAndClear) {
    MipSolutionPool pool(&env);
    pool.SetCapacity(5);
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(insert(pool, k, 0.0));
    EXPECT_EQ(pool.FindSequenceNumber(7), -1);
    // The result is a position. It equals the number here only because nothing has been removed or
    // reordered yet.
    EXPECT_EQ(pool.FindSequenceNumber(2), 2);
    pool.Remove(0);
    EXPECT_EQ(sequences(pool), (std::vector<uint64_t>{1, 2}));
    EXPECT_FALSE(pool.ContainsSequenceNumber(0));
    // Gets number 3, not the freed 0: a removal does not make a number available again, whereas
    // Clear below restarts the count.
    ASSERT_TRUE(insert(pool, 9.0, 0.0));
    EXPECT_EQ(pool.GetSequenceNumber(2), 3u);
    pool.SetStatus(VnlSolStatOpt);
    pool.Clear();
    EXPECT_EQ(pool.GetStatus(), VnlSolStatUnk);
    EXPECT_EQ(pool.GetNumSolutions(), 0);
    ASSERT_TRUE(insert(pool, 1.0, 0.0));
    EXPECT_EQ(pool.GetSequenceNumber(0), 0u);
}

TEST_F(MipSolutionPoolTest, SenseNegationAndScaling) {
    MipSolutionPool pool(&env);
    pool.SetCapacity(5);
    ASSERT_TRUE(pool.Insert(*solution(1.0, 0.0, 2.0), rows, cols, 0.0, nullptr, 0, 0, false));
    ASSERT_TRUE(pool.Insert(*solution(3.0, 0.0, -4.0), rows, cols, 0.0, nullptr, 0, 0, false));
    pool.SetSense(0);  // unchanged
    EXPECT_EQ(objectives(pool), (std::vector<double>{1.0, 3.0}));
    // Changing the sense flips the sign of the objectives. The order stays valid without sorting,
    // as -1 is better than -3 when larger is better.
    pool.SetSense(1);
    EXPECT_EQ(objectives(pool), (std::vector<double>{-1.0, -3.0}));
    EXPECT_EQ(pool.GetSolution(0)->GetYConst()[0], 2.0);  // duals untouched
    pool.SetSense(0);

    // Unlike SetSense this negates the duals too and keeps the sense, so the order turns round: -3
    // now comes first, and its dual -4 has become 4.
    pool.NegateAll();
    EXPECT_EQ(objectives(pool), (std::vector<double>{-3.0, -1.0}));
    EXPECT_EQ(pool.GetSolution(0)->GetYConst()[0], 4.0);
    pool.NegateAll();
    EXPECT_EQ(objectives(pool), (std::vector<double>{1.0, 3.0}));
    EXPECT_EQ(pool.GetSolution(0)->GetYConst()[0], 2.0);

    // The objectives are divided by the factor: 1 / -2 = -0.5 and 3 / -2 = -1.5. Afterwards the
    // entries may be out of order until Sort is called.
    pool.ScaleObjectives(-2.0);
    EXPECT_EQ(objectives(pool), (std::vector<double>{-0.5, -1.5}));  // not re-sorted
    pool.SetObjective(1, 7.0, true);
    EXPECT_EQ(objectives(pool), (std::vector<double>{-0.5, 7.0}));
    // With false the entry keeps its position although 9 is worse than the 7 behind it.
    pool.SetObjective(0, 9.0, false);
    EXPECT_EQ(objectives(pool), (std::vector<double>{9.0, 7.0}));
    pool.Sort(INT32_MAX);
    EXPECT_EQ(objectives(pool), (std::vector<double>{7.0, 9.0}));
}

TEST_F(MipSolutionPoolTest, AddRowsAndColumnsFollowTheProblem) {
    MipSolutionPool pool(&env);
    pool.SetStatus(VnlSolStatOpt);
    // Resets the status even though the pool holds no solution yet.
    pool.AddRows(2);
    EXPECT_EQ(pool.GetStatus(), VnlSolStatUnk);
    ASSERT_TRUE(insert(pool, 1.0, 1.0));
    pool.GetSolution(0)->SetStatus(VnlSolStatOpt);
    // Held solutions grow with the problem, to 1 + 2 rows and 2 + 1 columns. They lose their
    // status but keep their objective.
    pool.AddRows(2);
    pool.AddColumns(1);
    EXPECT_EQ(pool.GetSolution(0)->GetNumRows(), 3);
    EXPECT_EQ(pool.GetSolution(0)->GetNumCols(), 3);
    EXPECT_EQ(pool.GetSolution(0)->GetStatus(), VnlSolStatUnk);
    EXPECT_EQ(pool.GetObjective(0), 2.0);
}

TEST_F(MipSolutionPoolTest, ARefusedInsertionLeavesThePoolAsItWas) {
    MipSolutionPool pool(&env);
    pool.SetCapacity(3);
    ASSERT_TRUE(insert(pool, 1.0, 1.0));
    auto tall = solution(0.0, 0.0);
    // Two rows against one in the row store, which is an error and not a plain refusal.
    tall->AddRows(1);
    EXPECT_EQ(CodeOf([&] { pool.Insert(*tall, rows, cols, 0.0, nullptr, 0, 0, true); }), VnlRetPosBug);
    // A NaN objective would break the order: refused.
    EXPECT_FALSE(insert(pool, NAN, 0.0));
    EXPECT_FALSE(pool.WouldAccept(NAN));
    EXPECT_EQ(pool.GetNumSolutions(), 1);
    // Number 1 shows that neither the error nor the refused NaN used up a sequence number.
    ASSERT_TRUE(insert(pool, 0.0, 0.0));
    EXPECT_EQ(sequences(pool), (std::vector<uint64_t>{1, 0}));
}

TEST_F(MipSolutionPoolTest, ASharedPoolTakesConcurrentInsertions) {
    MipSolutionPool pool(&env);
    // Set before the threads start, so the pool is already shared at the first insertion.
    pool.SetShared(true);
    pool.SetCapacity(10);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread builds its solutions in an environment of its own; the pool stays with
            // that of the fixture.
            Env mine{nullptr};
            for (int k = 0; k < 100; ++k) {
                MipSolution s(&mine);
                s.AddRows(1);
                s.AddColumns(2);
                s.GetXx()[0] = 4.0 * k + t;  // objectives 0 .. 399, each once
                // The result is ignored because it depends on how the threads interleave.
                pool.Insert(s, rows, cols, 0.0, nullptr, 0, t, true);
                pool.GetNumSolutions();
            }
        });
    for (std::thread& thread : threads) thread.join();
    // The outcome does not depend on the interleaving: an objective among the ten smallest is
    // accepted whenever it arrives, and nothing can push it out later.
    EXPECT_EQ(objectives(pool), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace mipsolver::test
