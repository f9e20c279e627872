// Sorting and shuffling the entries of vectors, and parallel columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "MatrixChecks.h"
#include "matrix/Matrix.h"
#include "model/Env.h"
#include "numeric/LcgRandom.h"

namespace mipsolver::test {
namespace {

// Checks reordering entries inside vectors and grouping columns that are multiples of one another
// on chosen rows. The tests build a matrix with AppendColumns, run one operation and compare the
// entries read back through VectorOf, or the output arrays of the group search. Shuffling and the
// search both draw from the generator held by env, so several tests copy its state into a twin
// LcgRandom first and predict the draws from that. The twin has to be made before the operation
// runs, or the two sequences no longer line up.
class MatrixSortTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the generator starts from the state of a
    // new Env every time.
    Env env{nullptr};
};

TEST_F(MatrixSortTest, SortVectorsOrdersByIndexValuesFollowing) {
    Matrix m(&env, MemModuleMatrix);
    AppendColumns(m, 10, {{{5, 1.0}, {2, 2.0}, {9, 3.0}}, {{1, 4.0}, {3, 5.0}}});
    const int32_t list[] = {0};
    m.SortVectors(1, list);
    EXPECT_EQ(VectorOf(m, 0), (Entries{{2, 2.0}, {5, 1.0}, {9, 3.0}}));
    // Column 1 was appended in ascending order, so this pins that a call with a zero count and no
    // list leaves it intact.
    m.SortVectors(0, nullptr);
    EXPECT_EQ(VectorOf(m, 1), (Entries{{1, 4.0}, {3, 5.0}}));
}

TEST_F(MatrixSortTest, ShuffleDrawsOneLessThanEachLength) {
    Matrix m(&env, MemModuleMatrix);
    // Lengths 1, 4 and 0 should cost 0 + 3 + 0 draws. The empty column must count as zero, not as
    // minus one.
    AppendColumns(m, 10, {{{4, 1.0}}, {{0, 1.0}, {1, 2.0}, {2, 3.0}, {3, 4.0}}, {}});
    LcgRandom twin(env.GetRandom().State());
    m.ShuffleVectors();
    for (int k = 0; k < 3; ++k) twin.NextDouble();
    EXPECT_EQ(env.GetRandom().State(), twin.State());
    EXPECT_EQ(VectorOf(m, 0), (Entries{{4, 1.0}}));
    // The same entries, each index with its value.
    Entries shuffled = VectorOf(m, 1);
    // Pairs sort by index first and the indices are distinct, so a value that lost its index in
    // the shuffle would show up here.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (Entries{{0, 1.0}, {1, 2.0}, {2, 3.0}, {3, 4.0}}));
    // Reproducible from the generator's state.
    Matrix again(&env, MemModuleMatrix);
    AppendColumns(again, 10, {{{4, 1.0}}, {{0, 1.0}, {1, 2.0}, {2, 3.0}, {3, 4.0}}, {}});
    // The first shuffle began at the state of a new Env, so the reset gives the second one the
    // same start. Any draw between the reset and the shuffle would break the match.
    env.ResetRandom();
    again.ShuffleVectors();
    EXPECT_EQ(VectorOf(again, 1), VectorOf(m, 1));
}

struct ParallelCase {
    const char* name;
    std::vector<Entries> columns;  // over 6 rows
    std::vector<int32_t> rows;     // listed rows
    // The first member has factor 1. For the others, the first column equals the factor times the
    // member on the listed rows, as in 6.0 = 2 x 3.0 under "single entries".
    std::vector<std::vector<std::pair<int32_t, double>>> groups;  // (member, factor)
};

class MatrixParallelTest : public MatrixSortTest, public ::testing::WithParamInterface<ParallelCase> {};

TEST_P(MatrixParallelTest, Groups) {
    const ParallelCase& k = GetParam();
    Matrix m(&env, MemModuleMatrix);
    AppendColumns(m, 6, k.columns);
    m.MakeRowMajor();  // the search brings it back to column-major
    std::vector<int32_t> cand(k.columns.size());
    for (size_t j = 0; j < cand.size(); ++j) cand[j] = int32_t(j);
    int32_t count = -1;
    // A group has at least two members, so n candidates give at most n / 2 groups, plus one
    // closing start. Three candidates need 3 / 2 + 1 = 2 starts.
    std::vector<int32_t> starts(cand.size() / 2 + 1), members(cand.size());
    std::vector<double> factors(cand.size());
    m.FindParallelColumns(int32_t(cand.size()), cand.data(), int32_t(k.rows.size()), k.rows.data(), count,
                          starts.data(), members.data(), factors.data());
    EXPECT_TRUE(m.IsColumnMajor());
    std::vector<std::vector<std::pair<int32_t, double>>> groups;
    for (int32_t g = 0; g < count; ++g) {
        groups.emplace_back();
        // starts[g + 1] is read for the last group too, so the search has to write the closing
        // start.
        for (int32_t p = starts[g]; p < starts[g + 1]; ++p) groups.back().emplace_back(members[p], factors[p]);
    }
    EXPECT_EQ(groups, k.groups);
}

// With several listed entries, equal and opposite columns form groups but a factor of 2 does not.
// With a single listed entry, a factor of 2 is accepted. A column without an entry on the listed
// rows joins no group.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixParallelTest,
    ::testing::Values(
        ParallelCase{"equal", {{{1, 2.0}, {3, 4.0}}, {{1, 2.0}, {3, 4.0}}}, {1, 3}, {{{0, 1.0}, {1, 1.0}}}},
        ParallelCase{"multiple", {{{1, 2.0}, {3, 4.0}}, {{1, 1.0}, {3, 2.0}}}, {1, 3}, {}},
        ParallelCase{"opposite", {{{1, 1.0}, {3, 2.0}}, {{1, -1.0}, {3, -2.0}}}, {1, 3}, {{{0, 1.0}, {1, -1.0}}}},
        ParallelCase{"single entries", {{{2, 6.0}, {4, 1.0}}, {{2, 3.0}}}, {2}, {{{0, 1.0}, {1, 2.0}}}},
        ParallelCase{"equal and opposite",
                     {{{0, 1.0}, {5, 3.0}}, {{0, 1.0}, {5, 3.0}}, {{0, -1.0}, {5, -3.0}}},
                     {0, 5},
                     {{{0, 1.0}, {1, 1.0}, {2, -1.0}}}},
        ParallelCase{"unlisted rows do not matter",
                     {{{1, 2.0}, {2, 7.0}, {3, 4.0}}, {{1, 2.0}, {3, 4.0}, {4, 9.0}}},
                     {1, 3},
                     {{{0, 1.0}, {1, 1.0}}}},
        ParallelCase{"no marked entry", {{{0, 1.0}}, {{0, 1.0}}}, {2, 3}, {}},
        ParallelCase{"different patterns", {{{1, 1.0}, {2, 1.0}}, {{1, 1.0}, {3, 1.0}}}, {1, 2, 3}, {}}),
    [](const ::testing::TestParamInfo<ParallelCase>& info) {
        std::string name = info.param.name;
        // GoogleTest takes letters, digits and underscores in a parameter name, so "single
        // entries" becomes "single_entries". Names must stay distinct after this. The cast is
        // needed because isalnum is undefined for negative char values.
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(MatrixSortTest, ACancellingWeightedSumTakesNoPart) {
    // The weights are the generator's next draws: a column with entries
    // (w3, -w1) on rows 1 and 3 sums to exactly 0.
    LcgRandom twin(env.GetRandom().State());
    // The draws must be taken in the order of the row list: first for row 1, then for row 3. The
    // sum w1 * w3 - w3 * w1 is exactly 0 because both products round alike.
    const double w1 = (twin.NextDouble() + 1.0) * 1000.0;
    const double w3 = (twin.NextDouble() + 1.0) * 1000.0;
    Matrix m(&env, MemModuleMatrix);
    AppendColumns(m, 4, {{{1, w3}, {3, -w1}}, {{1, w3}, {3, -w1}}});
    const int32_t cand[] = {0, 1};
    const int32_t rows[] = {1, 3};
    int32_t count = -1, starts[2], members[2];
    double factors[2];
    m.FindParallelColumns(2, cand, 2, rows, count, starts, members, factors);
    // The two columns are equal and would otherwise form a group, so the zero sum alone keeps them
    // out.
    EXPECT_EQ(count, 0);
}

TEST_F(MatrixSortTest, NoCandidateOrNoRowDrawsNothing) {
    Matrix m(&env, MemModuleMatrix);
    AppendColumns(m, 4, {{{1, 1.0}}, {{1, 1.0}}});
    // Read after the columns are appended, so the comparison at the end covers just the two
    // searches.
    const uint32_t state = env.GetRandom().State();
    const int32_t cand[] = {0, 1};
    const int32_t rows[] = {1};
    int32_t count = -1, starts[2], members[2];
    double factors[2];
    m.FindParallelColumns(0, cand, 1, rows, count, starts, members, factors);
    EXPECT_EQ(count, 0);
    // The columns agree on row 1. With both lists filled they would be a group, so the count of 0
    // comes from the empty list.
    m.FindParallelColumns(2, cand, 0, rows, count, starts, members, factors);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(env.GetRandom().State(), state);
}

}  // namespace
}  // namespace mipsolver::test
