/*
 * Checks how MipReformulator turns special ordered sets into plain rows and binary columns, and
 * how it takes them out again. SosMip builds a small problem, with its transpose, solution and
 * pool, and hands their addresses to the reformulator, so the tests read the effect of Run and
 * Undo straight from those objects. Run appends one row per set, then linking rows for members
 * that need a new binary indicator, and it also adjusts branch weights. Undo comes after Run and
 * must bring back sizes, coefficients and weights.
 */
#include "transform/MipReformulator.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

// Linking rows have no lower side, and the tests expect exactly -1e30 to be stored there.
constexpr double kInf = 1e30;
using Dense = std::vector<std::vector<double>>;

struct Column {
    uint8_t type, key;
    double lower, upper;
};

struct Member {
    int32_t column;
    double weight;
};

// A MIP with one constraint row x0 + ... + x(n-1) <= 10 and the given sets.
struct SosMip {
    SosMip(const std::vector<Column>& columns, const std::vector<std::vector<Member>>& sets) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        const auto n = static_cast<int32_t>(columns.size());
        rows.Append(1);
        // The key marks only the upper side as bounded, so the row reads sum <= 10 and needs no
        // lower bound set.
        rows.SetBoundKey(0, VnlBndUp);
        rows.SetUpperBound(0, 10.0);
        cols.Append(n);
        for (int32_t j = 0; j < n; ++j) {
            cols.SetType(j, columns[j].type);
            cols.SetBoundKey(j, columns[j].key);
            cols.SetLowerBound(j, columns[j].lower);
            cols.SetUpperBound(j, columns[j].upper);
            // A weight of 2.0 differs from the 1.0 a new indicator starts with, so a test can tell
            // an untouched column from an averaged one.
            cols.SetBranchWeight(j, 2.0);
        }
        // The row must exist before the columns are appended, because each column refers to row 0.
        matrix.AddRows(1);
        for (int32_t j = 0; j < n; ++j) {
            const int32_t zero = 0;
            const double one = 1.0;
            matrix.AppendColumn(1, &zero, &one, false);
        }
        matrixT.MakeTranspose(matrix, true);
        // The set matrix gets one column per problem column, members or not; each set then becomes
        // a row holding its members' weights.
        sos.AddColumns(n);
        for (const auto& set : sets) {
            std::vector<int32_t> idx;
            std::vector<double> val;
            for (const Member& m : set) {
                idx.push_back(m.column);
                val.push_back(m.weight);
            }
            sos.AppendRow(static_cast<int32_t>(idx.size()), idx.data(), val.data(), false);
        }
        sos.MakeColumnMajor();
        solution.AddRows(1);
        solution.AddColumns(n);
        // The pool holds a solution of the original size before Run, which lets the tests see
        // stored solutions grow and shrink with the problem.
        pool.Insert(solution, rows, cols, 0.0, nullptr, 0, 0, false);
        // Built last because it takes pointers to everything above. Run works through them, so a
        // parameter changed after construction but before Run still counts.
        reformulator = std::make_unique<MipReformulator>(&env, 1, n, &intPrm, &dblPrm, &rows, &cols, 0.0, &matrix,
                                                         &matrixT, static_cast<int32_t>(sets.size()), &sos,
                                                         &solution, &pool, nullptr, nullptr, nullptr);
    }

    // Sizes come from the matrix at the time of the call, so the same helper serves before Run,
    // after it and after Undo.
    Dense Dense_() const {
        Dense d(matrix.GetNumRows(), std::vector<double>(matrix.GetNumCols(), 0.0));
        for (int32_t i = 0; i < matrix.GetNumRows(); ++i)
            for (int32_t j = 0; j < matrix.GetNumCols(); ++j) d[i][j] = matrix.GetCoefficient(i, j);
        return d;
    }

    // Declaration order matters: env comes first because the members below take its address, and
    // the reformulator comes last so that it is destroyed while the objects it points to still
    // exist.
    Env env{nullptr};
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    RowColData rows{&env};
    RowColData cols{&env};
    Matrix matrix{&env, MemModuleMatrix};
    Matrix matrixT{&env, MemModuleMatrix};
    Matrix sos{&env, MemModuleMatrix};
    MipSolution solution{&env};
    MipSolutionPool pool{&env};
    std::unique_ptr<MipReformulator> reformulator;
};

const Column kBin{VnlVarTypeBin, VnlBndRa, 0.0, 1.0};
const Column kRanged{VnlVarTypeCont, VnlBndRa, -3.0, 5.0};
const Column kPositive{VnlVarTypeCont, VnlBndRa, 2.0, 5.0};
// The key decides which bounds count. Neither 0.0 is a bound here, and in kNonNegative the upper
// 0.0 is not one either, so both columns still get the linking row for their upper side.
const Column kFree{VnlVarTypeCont, VnlBndFr, 0.0, 0.0};
const Column kNonNegative{VnlVarTypeCont, VnlBndLo, 0.0, 0.0};
const Column kFixedZero{VnlVarTypeCont, VnlBndFx, 0.0, 0.0};

TEST(MipReformulatorTest, MembersGetIndicatorsAndLinkingRowsByTheirBounds) {
    struct Case {
        const char* name;
        Column column;
        Dense added;  // the rows below the constraint row, over x and the indicator (if any)
    };
    // A binary or fixed-at-zero member enters the set row itself. Other members get an indicator
    // z, which enters the set row instead, and the row x - 10000 z <= 0. The row -x - 10000 z <= 0
    // is added only if x can go below zero: [-3, 5] needs it, [2, 5] does not.
    const std::vector<Case> cases = {
        {"binary", kBin, {{1.0}}},
        {"fixed at 0", kFixedZero, {{1.0}}},
        {"ranged [-3, 5]", kRanged, {{0.0, 1.0}, {1.0, -10000.0}, {-1.0, -10000.0}}},
        {"ranged [2, 5]", kPositive, {{0.0, 1.0}, {1.0, -10000.0}}},
        {"free", kFree, {{0.0, 1.0}, {1.0, -10000.0}, {-1.0, -10000.0}}},
        {"non-negative", kNonNegative, {{0.0, 1.0}, {1.0, -10000.0}}},
    };
    for (const Case& c : cases) {
        SosMip mip({c.column}, {{{0, 1.0}}});
        mip.reformulator->Run();
        const Dense d = mip.Dense_();
        // Stops the test on a wrong row count, since the loop below indexes d by the expected
        // rows.
        ASSERT_EQ(d.size(), c.added.size() + 1) << c.name;
        for (size_t i = 0; i < c.added.size(); ++i) EXPECT_EQ(d[i + 1], c.added[i]) << c.name << " row " << i;
        // The first added row is the set row; a width of two means that an indicator column was
        // appended after x.
        const bool indicated = c.added[0].size() == 2;
        EXPECT_EQ(mip.reformulator->GetNumCols(), indicated ? 2 : 1) << c.name;
        // Upper bound 1 on the set row lets at most one member be active.
        EXPECT_EQ(mip.rows.GetUpperBounds()[1], 1.0);
        // Linking rows start at row 2, after the constraint and the set row. With bound 0, z = 0
        // leaves x <= 0, and z = 1 relaxes that to x <= 10000.
        for (size_t i = 2; i < d.size(); ++i) {
            EXPECT_EQ(mip.rows.GetBoundKeys()[i], VnlBndUp);
            EXPECT_EQ(mip.rows.GetUpperBounds()[i], 0.0);
            EXPECT_EQ(mip.rows.GetLowerBounds()[i], -kInf);
        }
        if (indicated) {
            EXPECT_EQ(mip.cols.GetTypes()[1], VnlVarTypeBin) << c.name;
            EXPECT_EQ(mip.cols.GetBoundKeys()[1], VnlBndRa);
            EXPECT_EQ(mip.cols.GetUpperBounds()[1], 1.0);
        }
        // The transpose has to follow the matrix: its rows are the matrix's columns, new
        // indicators included.
        EXPECT_EQ(mip.matrixT.GetNumRows(), mip.matrix.GetNumCols());
        EXPECT_EQ(mip.pool.GetSolution(0)->GetNumCols(), mip.reformulator->GetNumCols());
    }
}

TEST(MipReformulatorTest, ASharedColumnIsIndicatedOnceAndWeightsAverage) {
    // Sets {x0: 1, x1: 2, x2: 10} and {x1: 4}; x1 is in both.
    SosMip mip({kFree, kFree, kFree}, {{{0, 1.0}, {1, 2.0}, {2, 10.0}}, {{1, 4.0}}});
    mip.reformulator->Run();
    EXPECT_EQ(mip.reformulator->GetNumCols(), 6);
    EXPECT_EQ(mip.reformulator->GetNumRows(), 9);  // the constraint, two set rows, two linking rows per free member
    const Dense d = mip.Dense_();
    // Columns 0 to 2 are x0 to x2 and columns 3 to 5 their indicators. x1 reuses column 4 in both
    // set rows rather than getting a second indicator.
    EXPECT_EQ(d[1], (std::vector<double>{0, 0, 0, 1, 1, 1}));
    EXPECT_EQ(d[2], (std::vector<double>{0, 0, 0, 0, 1, 0}));
    // M1 = 10: the occurrences give 10, 5 and 1; M2 = 4 gives 1 to x1's
    // indicator. Each indicator averages twice with its own weight 1.
    const auto twice = [](double mean) { return ((mean + 1.0) * 0.5 + mean) * 0.5; };
    // For x0 the mean is 10: (10 + 1) / 2 = 5.5, then (5.5 + 10) / 2 = 7.75. For x1 the mean is (5
    // + 1) / 2 = 3, which gives 2.5.
    EXPECT_DOUBLE_EQ(mip.cols.GetBranchWeights()[3], twice(10.0));
    EXPECT_DOUBLE_EQ(mip.cols.GetBranchWeights()[4], twice((5.0 + 1.0) / 2));
    EXPECT_DOUBLE_EQ(mip.cols.GetBranchWeights()[5], twice(1.0));
    // A member with an indicator keeps its own weight; only the indicator's weight is averaged.
    EXPECT_EQ(mip.cols.GetBranchWeights()[0], 2.0);
}

TEST(MipReformulatorTest, BinaryMembersChangeTheirOwnWeights) {
    SosMip mip({kBin, kBin}, {{{0, 1.0}, {1, 0.5}}});
    mip.reformulator->Run();
    EXPECT_EQ(mip.reformulator->GetNumCols(), 2);
    EXPECT_EQ(mip.Dense_()[1], (std::vector<double>{1.0, 1.0}));
    // Mk = 1; weight 0.5 counts as 1.
    EXPECT_DOUBLE_EQ(mip.cols.GetBranchWeights()[0], 1.5);
    EXPECT_DOUBLE_EQ(mip.cols.GetBranchWeights()[1], 1.5);
    mip.reformulator->Undo();
    EXPECT_EQ(mip.cols.GetBranchWeights()[0], 2.0);
}

TEST(MipReformulatorTest, BigMParameterAndLogLine) {
    SosMip mip({kRanged}, {{{0, 1.0}}});
    mip.dblPrm.Entry(VnlPrmDbMipBigM).value = 50.0;
    mip.intPrm.Entry(VnlPrmIntMipLogLevel).value = 4;
    LogCapture log(mip.env);
    mip.reformulator->Run();
    // Row 2 is the upper linking row, x - 50 z <= 0. The log line counts three constraints: the
    // set row and two linking rows, as the range [-3, 5] spans zero.
    EXPECT_EQ(mip.Dense_()[2], (std::vector<double>{1.0, -50.0}));
    EXPECT_NE(log.Text().find("MIP reformulator added 3 constraints and 1 variables due to 1 SOS sets\n"),
              std::string::npos)
        << log.Text();
}

TEST(MipReformulatorTest, UndoRestoresEverySizeAndContent) {
    // Mixes the member kinds and shares x0 between the sets, so Undo has set rows, linking rows,
    // indicators and a changed binary weight to take back.
    SosMip mip({kRanged, kBin, kFree, kFixedZero}, {{{0, 1.0}, {1, 2.0}}, {{2, 3.0}, {3, 1.0}, {0, 2.0}}});
    const Dense before = mip.Dense_();
    // Copied by value, because Run changes the weights in place.
    const std::vector<double> weights(mip.cols.GetBranchWeights(), mip.cols.GetBranchWeights() + 4);
    mip.reformulator->Run();
    EXPECT_GT(mip.reformulator->GetNumRows(), 1);
    mip.reformulator->Undo();
    EXPECT_EQ(mip.Dense_(), before);
    EXPECT_EQ(mip.matrixT.GetNumRows(), 4);
    EXPECT_EQ(mip.matrixT.GetNumCols(), 1);
    EXPECT_EQ(mip.rows.GetCount(), 1);
    EXPECT_EQ(mip.cols.GetCount(), 4);
    EXPECT_EQ(std::vector<double>(mip.cols.GetBranchWeights(), mip.cols.GetBranchWeights() + 4), weights);
    EXPECT_EQ(mip.cols.GetTypes()[0], VnlVarTypeCont);
    EXPECT_EQ(mip.solution.GetNumRows(), 1);
    EXPECT_EQ(mip.solution.GetNumCols(), 4);
    EXPECT_EQ(mip.pool.GetSolution(0)->GetNumCols(), 4);
    EXPECT_EQ(mip.sos.GetNumRows(), 2);  // the caller's sets are untouched
}

TEST(MipReformulatorTest, NoSetsChangeNothing) {
    // With zero sets, Run must add nothing, and Undo must still work when there is nothing to
    // remove.
    SosMip mip({kFree}, {});
    mip.reformulator->Run();
    EXPECT_EQ(mip.reformulator->GetNumRows(), 1);
    EXPECT_EQ(mip.reformulator->GetNumCols(), 1);
    mip.reformulator->Undo();
    EXPECT_EQ(mip.cols.GetBranchWeights()[0], 2.0);
}

TEST(MipReformulatorTest, AMemberOutsideTheProblemIsAnInternalError) {
    SosMip mip({kFree}, {});
    // The single member, column 0, lies inside the problem. What disagrees is the size: the set
    // matrix has two columns and the problem one, and Run must refuse that with VnlRetPosBug.
    Matrix bad(&mip.env, MemModuleMatrix);
    bad.AddColumns(1);
    const int32_t idx = 0;
    const double w = 1.0;
    bad.AppendRow(1, &idx, &w, false);
    bad.AddColumns(1);  // two columns for a one-column problem
    MipReformulator r(&mip.env, 1, 1, &mip.intPrm, &mip.dblPrm, &mip.rows, &mip.cols, 0.0, &mip.matrix,
                      &mip.matrixT, 1, &bad, &mip.solution, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(CodeOf([&] { r.Run(); }), VnlRetPosBug);
}

}  // namespace
}  // namespace mipsolver::test
