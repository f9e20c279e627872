// The sub-MIP heuristics on a tree worker at the root: the construction of
// the restricted problem (maps, offsets, the way back), the neighbourhoods of
// RENS and RINS, the gates of both runs, the accepted stop codes and the
// 32-bit limits of the nested solve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "HeuristicWorld.h"
#include "heuristic/SubMip.h"
#include "heuristic/SubMipHeuristic.h"
#include "mip/Mip.h"
#include "model/Exc.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"

namespace mipsolver::test {
namespace {

constexpr double kInf = 1e30;

// Eight columns (two integer, six continuous) in five rows, no column fixed
// and no row free.
WorkerProblem SmallProblem() {
    WorkerProblem p;
    for (int32_t j = 0; j < 8; ++j)
        p.AddCol(j < 2 ? VnlVarTypeInt : VnlVarTypeCont, VnlBndRa, 0.0, 4.0 + j, 1.0 + j % 3);
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t r = p.AddRow(VnlBndRa, 1.0, 20.0 + i);
        for (int32_t j = 0; j < 8; ++j)
            if ((i + j) % 3 != 0) p.Set(r, j, 1.0 + (i * j) % 4);
    }
    return p;
}

bool IsPermutation(const MemVector<int32_t>& v) {
    std::vector<int32_t> s(v.begin(), v.end());
    std::sort(s.begin(), s.end());
    for (size_t k = 0; k < s.size(); ++k)
        if (s[k] != static_cast<int32_t>(k)) return false;
    return true;
}

TEST(SubMipBuildTest, WithoutFreeRowsOrFixedColumnsTheSubProblemIsAPermutationWithoutOffsets) {
    HeuristicWorld h(SmallProblem());
    TreeWorker& w = h.w;
    RinsSubMip sub(*w.GetEnv(), w, nullptr);
    SubMipArrays a;
    a.ExportProblem(w);
    sub.Build(a);
    ASSERT_NE(sub.GetMip(), nullptr);
    EXPECT_EQ(sub.GetMip()->GetNumRows(), w.GetNumRows());
    EXPECT_EQ(sub.GetMip()->GetNumCols(), w.GetNumCols());
    EXPECT_TRUE(IsPermutation(sub.GetRowOfPos()));
    EXPECT_TRUE(IsPermutation(sub.GetColOfPos()));
    for (int32_t p = 0; p < w.GetNumRows(); ++p)
        EXPECT_EQ(sub.GetPosOfRow()[static_cast<size_t>(sub.GetRowOfPos()[static_cast<size_t>(p)])], p);
    for (int32_t q = 0; q < w.GetNumCols(); ++q)
        EXPECT_EQ(sub.GetPosOfCol()[static_cast<size_t>(sub.GetColOfPos()[static_cast<size_t>(q)])], q);
    for (const double offset : sub.GetRowOffsets()) EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(sub.GetObjectiveOffset(), w.GetObjOffset());
    // No incumbent: nothing seeds the sub-MIP.
    EXPECT_EQ(sub.GetPrimalPool().GetNumSolutions(), 0);
}

TEST(SubMipBuildTest, TheSameSeedGivesTheSameOrderAndAnotherSeedAnother) {
    HeuristicWorld h(SmallProblem());
    TreeWorker& w = h.w;
    SubMipArrays a;
    a.ExportProblem(w);
    RinsSubMip first(*w.GetEnv(), w, nullptr);
    RinsSubMip second(*w.GetEnv(), w, nullptr);
    first.Build(a);
    second.Build(a);
    EXPECT_EQ(first.GetRowOfPos(), second.GetRowOfPos());
    EXPECT_EQ(first.GetColOfPos(), second.GetColOfPos());
    w.GetIntParams().Entry(VnlPrmIntRandomSeed).value = 99;
    RinsSubMip third(*w.GetEnv(), w, nullptr);
    third.Build(a);
    EXPECT_TRUE(third.GetColOfPos() != first.GetColOfPos() || third.GetRowOfPos() != first.GetRowOfPos());
}

// Column 2 fixed at 3 moves into the row offsets and the objective constant,
// column 3 fixed at 0 changes neither, row 4 made free is dropped; the way
// back restores every worker entry.
TEST(SubMipBuildTest, FixedColumnsAndFreeRowsLeaveTheSubProblemAndComeBack) {
    const WorkerProblem p = SmallProblem();
    HeuristicWorld h(p);
    TreeWorker& w = h.w;
    RinsSubMip sub(*w.GetEnv(), w, nullptr);
    SubMipArrays a;
    a.ExportProblem(w);
    a.colKeys[2] = static_cast<int8_t>(VnlBndFx);
    a.colLowers[2] = a.colUppers[2] = 3.0;
    a.colKeys[3] = static_cast<int8_t>(VnlBndFx);
    a.colLowers[3] = a.colUppers[3] = 0.0;
    a.rowKeys[4] = static_cast<int8_t>(VnlBndFr);
    sub.Build(a);
    Mip& mip = *sub.GetMip();
    ASSERT_EQ(mip.GetNumRows(), p.m - 1);
    ASSERT_EQ(mip.GetNumCols(), p.n - 2);
    EXPECT_EQ(sub.GetRowOfPos()[static_cast<size_t>(p.m - 1)], 4);
    const std::vector<int32_t> fixedAtBack = {sub.GetColOfPos()[static_cast<size_t>(p.n - 2)],
                                              sub.GetColOfPos()[static_cast<size_t>(p.n - 1)]};
    EXPECT_EQ(fixedAtBack, (std::vector<int32_t>{3, 2}));
    EXPECT_DOUBLE_EQ(sub.GetObjectiveOffset(), p.objConstant + 3.0 * p.colCost[2]);
    std::vector<double> expected(static_cast<size_t>(p.m), 0.0);
    for (const auto& e : p.entries)
        if (e.col == 2) expected[static_cast<size_t>(e.row)] += 3.0 * e.a;
    for (int32_t i = 0; i < p.m; ++i)
        EXPECT_DOUBLE_EQ(sub.GetRowOffsets()[static_cast<size_t>(sub.GetPosOfRow()[static_cast<size_t>(i)])],
                         expected[static_cast<size_t>(i)])
            << "row " << i;

    // A sub-MIP point: column position q at value q / 2, row activities from
    // the sub-problem.
    MipSolution s(w.GetEnv());
    s.AddRows(mip.GetNumRows());
    s.AddColumns(mip.GetNumCols());
    std::vector<double> x(static_cast<size_t>(p.n), 0.0);
    x[2] = 3.0;
    for (int32_t q = 0; q < mip.GetNumCols(); ++q) {
        s.GetXx()[q] = 0.5 * q;
        s.GetKx()[q] = VnlStaSb;
        x[static_cast<size_t>(sub.GetColOfPos()[static_cast<size_t>(q)])] = 0.5 * q;
    }
    std::vector<double> activity(static_cast<size_t>(p.m), 0.0);
    for (const auto& e : p.entries) activity[static_cast<size_t>(e.row)] += e.a * x[static_cast<size_t>(e.col)];
    for (int32_t q = 0; q < mip.GetNumRows(); ++q) {
        const int32_t i = sub.GetRowOfPos()[static_cast<size_t>(q)];
        s.GetXs()[q] = activity[static_cast<size_t>(i)] - expected[static_cast<size_t>(i)];
        s.GetKs()[q] = VnlStaBa;
    }
    // Row 4 is free only in the arrays: its worker key keeps the preset.
    w.GetLocalRowBounds().SetBoundKey(4, VnlBndFr);
    const MipSolution back = sub.MapSolutionBack(s);
    EXPECT_EQ(back.GetStatus(), VnlSolStatIntFeas);
    for (int32_t j = 0; j < p.n; ++j) EXPECT_DOUBLE_EQ(back.GetXxConst()[j], x[static_cast<size_t>(j)]) << j;
    for (int32_t i = 0; i < p.m; ++i)
        EXPECT_NEAR(back.GetXsConst()[i], activity[static_cast<size_t>(i)], 1e-12) << "row " << i;
    EXPECT_EQ(back.GetKsConst()[4], VnlStaBa);
    EXPECT_EQ(back.GetKxConst()[2], VnlStaSb);  // 3 is inside [0, 6]
}

// At the root the best incumbent seeds the RINS sub-MIP, in sub-MIP
// positions, with the row values less their offsets.
TEST(SubMipBuildTest, AtTheRootTheBestIncumbentSeedsTheSubMip) {
    const WorkerProblem p = SmallProblem();
    HeuristicWorld h(p);
    TreeWorker& w = h.w;
    for (const double level : {2.0, 1.0}) {
        MipSolution s(w.GetEnv());
        s.AddRows(p.m);
        s.AddColumns(p.n);
        std::vector<double> activity(static_cast<size_t>(p.m), 0.0);
        for (const auto& e : p.entries) activity[static_cast<size_t>(e.row)] += e.a * level;
        for (int32_t j = 0; j < p.n; ++j) {
            s.GetXx()[j] = level;
            s.GetKx()[j] = VnlStaSb;
        }
        for (int32_t i = 0; i < p.m; ++i) {
            s.GetXs()[i] = activity[static_cast<size_t>(i)];
            s.GetKs()[i] = VnlStaBa;
        }
        s.SetDefined();
        ASSERT_TRUE(w.AddSolution(s, level == 2.0 ? 6 : 2, 0.0, true, false, false, false));
    }
    ASSERT_EQ(w.GetIncumbentPool().GetNumSolutions(), 2);
    const MipSolution& best = *w.GetIncumbentPool().GetSolution(0);
    RinsSubMip sub(*w.GetEnv(), w, nullptr);
    SubMipArrays a;
    a.ExportProblem(w);
    a.colKeys[5] = static_cast<int8_t>(VnlBndFx);
    a.colLowers[5] = a.colUppers[5] = best.GetXxConst()[5];
    sub.Build(a);
    ASSERT_EQ(sub.GetPrimalPool().GetNumSolutions(), 1);
    const MipSolution& seed = *sub.GetPrimalPool().GetSolution(0);
    EXPECT_EQ(sub.GetPrimalPool().GetWhere(0), w.GetIncumbentPool().GetWhere(0));
    for (int32_t q = 0; q < sub.GetMip()->GetNumCols(); ++q)
        EXPECT_EQ(seed.GetXxConst()[q], best.GetXxConst()[sub.GetColOfPos()[static_cast<size_t>(q)]]);
    for (int32_t r = 0; r < sub.GetMip()->GetNumRows(); ++r) {
        const int32_t i = sub.GetRowOfPos()[static_cast<size_t>(r)];
        EXPECT_DOUBLE_EQ(seed.GetXsConst()[r] + sub.GetRowOffsets()[static_cast<size_t>(r)], best.GetXsConst()[i]);
    }
    // The seed's objective in the sub-problem is the incumbent's.
    EXPECT_NEAR(sub.GetPrimalPool().GetObjective(0), w.GetIncumbentPool().GetObjective(0), 1e-9);
}

TEST(SubMipBuildTest, ArraysOfTheWrongLengthAreAnInternalError) {
    HeuristicWorld h(SmallProblem());
    TreeWorker& w = h.w;
    for (int32_t which = 0; which < 3; ++which) {
        RinsSubMip sub(*w.GetEnv(), w, nullptr);
        SubMipArrays a;
        a.ExportProblem(w);
        if (which == 0) a.rowKeys.pop_back();
        if (which == 1) a.colUppers.push_back(0.0);
        if (which == 2) a.colWeights.clear();
        try {
            sub.Build(a);
            ADD_FAILURE() << "case " << which;
        } catch (const Exc& e) {
            EXPECT_EQ(e.code, VnlRetPosBug) << "case " << which;
        }
        EXPECT_EQ(sub.GetMip(), nullptr);
    }
}

// The way back of a RENS solution builds a basis: among the basic and
// superbasic entries the farthest from their bounds become basic, one per
// LP row; a free column first (distance 1e30), then an integer column
// inside its bounds (a hundred times its distance) before a continuous one
// as far inside.
TEST(SubMipBuildTest, TheRensWayBackMakesTheFarthestEntriesBasic) {
    WorkerProblem p;
    const int32_t a = p.AddCol(VnlVarTypeCont, VnlBndFr, -kInf, kInf, 0.0);
    const int32_t b = p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 10.0, 1.0);
    const int32_t c = p.AddCol(VnlVarTypeCont, VnlBndRa, 0.0, 10.0, 1.0);
    const int32_t r0 = p.AddRow(VnlBndUp, -kInf, 11.0);
    p.Set(r0, b, 1.0);
    p.Set(r0, c, 1.0);
    const int32_t r1 = p.AddRow(VnlBndUp, -kInf, 6.0);
    p.Set(r1, a, 1.0);
    p.Set(r1, c, 1.0);
    HeuristicWorld h(p);
    TreeWorker& w = h.w;
    ASSERT_EQ(w.GetNumLpCols(), 3);
    ASSERT_EQ(w.GetNumLpRowsWithCuts(), 2);
    RensSubMip sub(*w.GetEnv(), w, nullptr);
    SubMipArrays arrays;
    arrays.ExportLp(w);
    sub.Build(arrays);
    Mip& mip = *sub.GetMip();
    ASSERT_EQ(mip.GetNumCols(), 3);
    ASSERT_EQ(mip.GetNumRows(), 2);
    // a = 0, b = 5, c = 5: both rows one below their bound.
    const double value[3] = {0.0, 5.0, 5.0};
    MipSolution s(w.GetEnv());
    s.AddRows(2);
    s.AddColumns(3);
    for (int32_t q = 0; q < 3; ++q) {
        const int32_t lpCol = sub.GetColOfPos()[static_cast<size_t>(q)];
        s.GetXx()[q] = value[w.GetLpToColMap()[static_cast<size_t>(lpCol)]];
        s.GetKx()[q] = VnlStaSb;
    }
    for (int32_t q = 0; q < 2; ++q) {
        const int32_t lpRow = sub.GetRowOfPos()[static_cast<size_t>(q)];
        s.GetXs()[q] = w.GetLpToRowMap()[static_cast<size_t>(lpRow)] == r0 ? 10.0 : 5.0;
        s.GetKs()[q] = VnlStaBa;
    }
    const MipSolution back = sub.MapSolutionBack(s);
    const auto lpColOf = [&](int32_t j) { return w.GetColToLpMap()[static_cast<size_t>(j)]; };
    EXPECT_EQ(back.GetKxConst()[lpColOf(a)], VnlStaBa);
    EXPECT_EQ(back.GetKxConst()[lpColOf(b)], VnlStaBa);
    EXPECT_EQ(back.GetKxConst()[lpColOf(c)], VnlStaSb);
    EXPECT_EQ(back.GetKsConst()[0], VnlStaSb);
    EXPECT_EQ(back.GetKsConst()[1], VnlStaSb);
    const int32_t* head = back.GetBasisHeadConst();
    EXPECT_EQ(head[0], 2 + lpColOf(a));
    EXPECT_EQ(head[1], 2 + lpColOf(b));
}

// The budgets come from 64-bit counts; the parameters are 32-bit with a range.
TEST(SubMipLimitsTest, LimitsSaturateAtTheParameterRangeInsteadOfWrapping) {
    struct Case {
        int32_t parameter;
        int64_t value;
        int32_t expected;
    };
    const int64_t hugeC1 = 100000000;  // 50 x C1 is past 2^32
    const Case cases[] = {
        {VnlPrmIntMipMaxSimIter, 50 * hugeC1, INT32_MAX},
        {VnlPrmIntMipMaxSimIter, int64_t{1} << 32, INT32_MAX},
        {VnlPrmIntMipMaxSimIter, 5000, 5000},
        {VnlPrmIntMipMaxNodes, INT64_MAX, INT32_MAX},
        {VnlPrmIntMipMaxNodes, -7, 0},
        {VnlPrmIntMipStallLimit, int64_t{3} << 31, INT32_MAX},
        {VnlPrmIntMipStallLimit, 0, 1},
    };
    PrmIntTable table;
    table.SetDefaults();
    for (const Case& c : cases) {
        SetSaturatedParameter(table, c.parameter, c.value);
        EXPECT_EQ(table.Value(c.parameter), c.expected) << c.parameter << " " << c.value;
    }
    // What a plain conversion would have made of the first case.
    EXPECT_NE(static_cast<int32_t>(50 * hugeC1), INT32_MAX);

    HeuristicWorld h(SmallProblem());
    TreeWorker& w = h.w;
    RinsSubMip sub(*w.GetEnv(), w, nullptr);
    SubMipArrays a;
    a.ExportProblem(w);
    sub.Build(a);
    w.GetIntParams().Entry(VnlPrmIntNumThreads).value = 0;
    SetSubMipParameters(w, *sub.GetMip(), true, 50 * hugeC1, 800, 100);
    const PrmIntTable& p = *sub.GetMip()->GetIntParams();
    EXPECT_EQ(p.Value(VnlPrmIntMipMaxSimIter), INT32_MAX);
    EXPECT_EQ(p.Value(VnlPrmIntMipMaxNodes), 800);
    EXPECT_EQ(p.Value(VnlPrmIntMipStallLimit), 100);
    // Nesting never adds threads; the nested heuristics, probing and cuts
    // are off.
    EXPECT_EQ(p.Value(VnlPrmIntNumThreads), 1);
    for (const int32_t k : {VnlPrmIntMipRootHeuristicRins, VnlPrmIntMipRootHeuristicRens,
                            VnlPrmIntMipLocalNodeHeuristicRins, VnlPrmIntMipPresolveRootProbing,
                            VnlPrmIntMipLocalNodeProbing, VnlPrmIntMipCuts})
        EXPECT_EQ(p.Value(k), 0) << k;
}

// The worker's problem is a minimisation whatever the user's sense: the
// sub-MIP solves it as one, under a cutoff just below the worker's bound in
// the input problem's units.
TEST(SubMipLimitsTest, TheSubMipMinimisesUnderACutoffBelowTheIncumbent) {
    HeuristicWorld h(SmallProblem());
    TreeWorker& w = h.w;
    w.GetIntParams().Entry(VnlPrmIntObjSense).value = VnlObjSenseMax;
    w.SetDbCounter(16, 4.0);
    w.SetDbCounter(TreeWorker::DbIncumbent, 20.0);
    w.SetDbCounter(TreeWorker::DbIncumbentLimit, 30.0);
    const double tol = w.GetDbParams().Value(VnlPrmDbSimTolPrim);
    for (const bool rins : {true, false}) {
        RinsSubMip sub(*w.GetEnv(), w, nullptr);
        SubMipArrays a;
        a.ExportProblem(w);
        sub.Build(a);
        SetSubMipParameters(w, *sub.GetMip(), rins, 5000, 500, 30);
        EXPECT_EQ(sub.GetMip()->GetIntParams()->Value(VnlPrmIntObjSense), VnlObjSenseMin);
        // RINS: below the incumbent; RENS: below the cutoff alone.
        const double bound = rins ? 20.0 : 30.0;
        EXPECT_DOUBLE_EQ(sub.GetMip()->GetDoubleParams()->Value(VnlPrmDbMipCutOff), (bound - 100 * tol) / 4.0);
    }
}

// A worker whose presolve scaled its objective by 4: the sub-MIP gets the
// cutoff in the parent's user units (a quarter of the worker's) and the
// objective factor 4, and its own presolve and branch and cut both read the
// cutoff so. A covering problem with positive costs, the incumbent 5 above
// the optimum (found by enumeration): the sub-MIP of the whole problem
// answers the optimum, where a cutoff read as a quarter of its value would
// leave it nothing.
TEST(SubMipLimitsTest, AScaledWorkersSubMipKeepsThePointsUnderItsCutoff) {
    WorkerProblem p;
    const int32_t n = 8;
    const int32_t r = p.AddRow(VnlBndLo, 0.0, kInf);
    double total = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, 3.0 + (j * 5) % 7);
        const double weight = 2.0 + (j * 3) % 5;
        p.Set(r, j, weight);
        total += weight;
    }
    p.rowLo[0] = std::floor(total / 2) + 0.5;
    double optimum = DBL_MAX;
    for (int32_t mask = 0; mask < (1 << n); ++mask) {
        double cover = 0.0, cost = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            if ((mask >> j & 1) == 0) continue;
            cover += 2.0 + (j * 3) % 5;
            cost += 3.0 + (j * 5) % 7;
        }
        if (cover >= p.rowLo[0]) optimum = std::min(optimum, cost);
    }
    HeuristicWorld h(p);
    TreeWorker& w = h.w;
    w.SetDbCounter(16, 4.0);
    w.SetDbCounter(TreeWorker::DbIncumbent, optimum + 5.0);
    RinsSubMip sub(*w.GetEnv(), w, nullptr);
    SubMipArrays a;
    a.ExportProblem(w);
    sub.Build(a);
    Mip& mip = *sub.GetMip();
    SetSubMipParameters(w, mip, true, 5000, 500, 30);
    mip.Optimize();
    EXPECT_EQ(mip.GetReturnCode(), 0);
    ASSERT_GE(mip.GetPrimalPool()->GetNumSolutions(), 1);
    EXPECT_NEAR(mip.GetPrimalPool()->GetObjective(0), optimum, 1e-6);
}

TEST(SubMipLimitsTest, OnlyNormalEndsAndTheLimitsThatKeepSolutionsAreAccepted) {
    struct Case {
        int32_t code;
        bool accepted;
    };
    const Case cases[] = {{VnlRetOk, true},          {VnlRetObjLimit, true},  {VnlRetSimIterLimit, true},
                          {VnlRetMaxNodes, true},    {VnlRetMipGap, true},    {VnlRetMipMaxNumSol, true},
                          {VnlRetTimeLimit, false},  {VnlRetUserTerm, false}, {VnlRetSpace, false},
                          {VnlRetPosBug, false}};
    for (const Case& c : cases) EXPECT_EQ(IsAcceptedSubMipCode(c.code), c.accepted) << c.code;
}

// min -x - y + 10 z with x - z <= 3.6 and y - z <= 0.4: the LP puts x at
// 3.6 and y at 0.4, and no row bounds x or y, since z is unbounded above.
WorkerProblem RensDomainProblem() {
    WorkerProblem p;
    const int32_t x = p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 100.0, -1.0);
    const int32_t y = p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 5.0, -1.0);
    const int32_t z = p.AddCol(VnlVarTypeCont, VnlBndLo, 0.0, kInf, 10.0);
    const int32_t r0 = p.AddRow(VnlBndUp, -kInf, 3.6);
    p.Set(r0, x, 1.0);
    p.Set(r0, z, -1.0);
    const int32_t r1 = p.AddRow(VnlBndUp, -kInf, 0.4);
    p.Set(r1, y, 1.0);
    p.Set(r1, z, -1.0);
    return p;
}

TEST(RensNeighbourhoodTest, AFractionalIntegerGetsATenthOfItsRoomOnEachSide) {
    HeuristicWorld h(RensDomainProblem());
    ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
    TreeWorker& w = h.w;
    const int32_t x = h.LpCol(0), y = h.LpCol(1);
    ASSERT_NEAR(w.GetLpSolution().GetXxConst()[x], 3.6, 1e-9);
    ASSERT_NEAR(w.GetLpSolution().GetXxConst()[y], 0.4, 1e-9);
    SubMipHeuristic heuristic(w.GetEnv(), &w);
    SubMipArrays a;
    a.ExportLp(w);
    EXPECT_TRUE(heuristic.RensFixings(a));
    // 3.6 in [0, 100]: [3, 4] widened by floor(0.3) below and floor(9.6)
    // above.
    EXPECT_EQ(a.colKeys[x], static_cast<int8_t>(VnlBndRa));
    EXPECT_DOUBLE_EQ(a.colLowers[x], 3.0);
    EXPECT_DOUBLE_EQ(a.colUppers[x], 13.0);
    EXPECT_EQ(a.colTypes[x], static_cast<int8_t>(VnlVarTypeInt));
    // 0.4 in [0, 5]: [0, 1] with no room to widen, which makes it binary.
    EXPECT_DOUBLE_EQ(a.colLowers[y], 0.0);
    EXPECT_DOUBLE_EQ(a.colUppers[y], 1.0);
    EXPECT_EQ(a.colTypes[y], static_cast<int8_t>(VnlVarTypeBin));
}

// Only general integers: the free binaries (none) never exceed the binary
// limit less 10, so RINS accepts its neighbourhoods only where its column
// count allows; RINS needs binaries in any case.
TEST(RinsNeighbourhoodTest, WithoutBinariesEveryNeighbourhoodIsRejected) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        WorkerProblem p;
        for (int32_t j = 0; j < 6 + static_cast<int32_t>(seed); ++j)
            p.AddCol(VnlVarTypeInt, VnlBndRa, 0.0, 3.0 + j % 4, -1.0 - (j * seed) % 3);
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t r = p.AddRow(VnlBndUp, -kInf, 7.5 + i + seed);
            for (int32_t j = 0; j < p.n; ++j)
                if ((i + j + seed) % 2 == 0) p.Set(r, j, 1.0 + (i + j) % 3);
        }
        HeuristicWorld h(p);
        ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
        SubMipHeuristic heuristic(h.w.GetEnv(), &h.w);
        for (const int32_t kind : {kRinsRootKind, kRinsNodeKind}) {
            SubMipArrays a;
            a.ExportProblem(h.w);
            EXPECT_FALSE(heuristic.RinsFixings(kind, a)) << "seed " << seed << " kind " << kind;
        }
        EXPECT_EQ(RunRins(h.w, kRinsRootKind, 0, 6, 0.6, 0.4, 0.3, DBL_MAX, 5000, 800, 100), 0);
        // The attempt counts, no sub-MIP ran.
        EXPECT_EQ(h.w.GetHeurStat(kRinsRootKind, 0), 1);
        EXPECT_EQ(h.w.GetHeurStat(kRinsRootKind, 4), 0);
        EXPECT_EQ(h.w.GetCounter(58, false), 0);
    }
}

// The gates end a run before it counts as attempted.
TEST(SubMipGatesTest, ClosedGatesReturnZeroAndCountNothing) {
    HeuristicWorld h(RensDomainProblem());
    ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
    TreeWorker& w = h.w;
    PrmIntTable& prm = w.GetIntParams();
    const auto rens = [&](int32_t budget) { return RunRens(w, 0, budget, 0.6, 0.3, 0.2, DBL_MAX, 5000, 500, 30); };
    const auto rins = [&](int32_t kind, int32_t budget) {
        return RunRins(w, kind, 0, budget, 0.6, 0.4, 0.3, DBL_MAX, 5000, 800, 100);
    };
    EXPECT_EQ(rens(0), 0);
    EXPECT_EQ(rins(kRinsRootKind, 0), 0);
    EXPECT_EQ(rins(kRinsNodeKind, 3), 0);  // kind 11 needs a budget above 3
    prm.Entry(VnlPrmIntMipRootHeuristicRens).value = 0;
    prm.Entry(VnlPrmIntMipRootHeuristicRins).value = 0;
    EXPECT_EQ(rens(6), 0);
    EXPECT_EQ(rins(kRinsRootKind, 6), 0);
    prm.Entry(VnlPrmIntMipRootHeuristicRens).value = 1;
    prm.Entry(VnlPrmIntMipRootHeuristicRins).value = 1;
    // At the nesting limit.
    w.SetCounter(121, prm.Value(VnlPrmIntMipSubMippingLevel));
    EXPECT_EQ(rens(6), 0);
    EXPECT_EQ(rins(kRinsRootKind, 6), 0);
    w.SetCounter(121, 0);
    // RENS once per worker: after a sub-MIP that ended normally.
    w.SetHeurStat(kRensKind, 4, 1);
    EXPECT_EQ(rens(6), 0);
    w.SetHeurStat(kRensKind, 4, 0);
    for (const int32_t kind : {kRinsRootKind, kRinsNodeKind, kRensKind}) EXPECT_EQ(w.GetHeurStat(kind, 0), 0) << kind;
    EXPECT_EQ(w.GetHeuristicObject(kRensKind), nullptr);
    EXPECT_EQ(w.GetHeuristicObject(kRinsRootKind), nullptr);
    EXPECT_EQ(RunSins(w, 0, 6, 3000, 1000, 100), 0);
}

// A knapsack whose LP optimum is fractional: RENS solves its neighbourhood,
// offers the solutions found (source 12) and closes its door.
WorkerProblem Knapsack(int32_t n) {
    WorkerProblem p;
    const int32_t r = p.AddRow(VnlBndUp, -kInf, 0.0);
    double total = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        const double weight = 3.0 + (j * 7) % 11;
        p.AddCol(VnlVarTypeBin, VnlBndRa, 0.0, 1.0, -(weight + (j * 5) % 4));
        p.Set(r, j, weight);
        total += weight;
    }
    p.rowUp[0] = std::floor(total / 2) + 0.5;
    return p;
}

TEST(RensRunTest, ARunOffersItsSolutionsOnceAndTheNextCallStopsAtTheGate) {
    const WorkerProblem p = Knapsack(8);
    HeuristicWorld h(p);
    ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
    TreeWorker& w = h.w;
    const int32_t r = RunRens(w, 3, 6, 0.6, 0.3, 0.2, DBL_MAX, 5000, 500, 30);
    EXPECT_EQ(w.GetHeurStat(kRensKind, 0), 1);
    EXPECT_EQ(w.GetHeurStat(kRensKind, 2), 3);
    ASSERT_EQ(w.GetHeurStat(kRensKind, 4), 1);
    ASSERT_EQ(r, TreeWorker::HeurBetterIncumbent);
    ASSERT_GT(w.GetIncumbentPool().GetNumSolutions(), 0);
    for (int32_t k = 0; k < w.GetIncumbentPool().GetNumSolutions(); ++k) {
        const MipSolution& s = *w.GetIncumbentPool().GetSolution(k);
        const std::vector<double> x(s.GetXxConst(), s.GetXxConst() + p.n);
        const PointCheck c = CheckPoint(p, x);
        EXPECT_TRUE(c.Feasible(1e-6, 1e-6)) << c.Describe();
        EXPECT_EQ(w.GetIncumbentPool().GetWhere(k), 12);
    }
    EXPECT_EQ(w.GetCounter(58, false), 1);
    // The tuning values were taken; a negative argument keeps them.
    auto* state = dynamic_cast<SubMipHeuristic*>(w.GetHeuristicObject(kRensKind));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->binaryRatio, 0.3);
    // Once per worker: the next call stops at the gate even without an
    // incumbent.
    w.GetIncumbentPool().Clear();
    EXPECT_EQ(RunRens(w, 4, 6, -1.0, -1.0, -1.0, -1.0, 5000, 500, 30), 0);
    EXPECT_EQ(w.GetHeurStat(kRensKind, 0), 1);
    EXPECT_EQ(state->binaryRatio, 0.3);
}

// RINS at the root with an incumbent and a run behind it: a search that goes
// on below the root waits for a hundred solved nodes before the next run,
// while a solve held to its root node, which never solves them, runs again
// at once, as long as its sub-MIPs stay within their share of the LP work.
TEST(RinsRunTest, ARootOnlySolveRunsAgainWithAnIncumbentWhereASearchWaitsForNodes) {
    struct Row {
        int32_t nodeLimit;
        double subMipIterations;
        bool runs;
    };
    const Row rows[] = {{1, 0.0, true}, {2, 0.0, false}, {1000000, 0.0, false}, {1, 1e9, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nodeLimit);
        const WorkerProblem p = Knapsack(8);
        HeuristicWorld h(p);
        ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
        TreeWorker& w = h.w;
        ASSERT_EQ(RunRens(w, 0, 6, 0.6, 0.3, 0.2, DBL_MAX, 5000, 500, 30), TreeWorker::HeurBetterIncumbent);
        ASSERT_GT(w.GetIncumbentPool().GetNumSolutions(), 0);
        w.GetIntParams().Entry(VnlPrmIntMipMaxNodes).value = row.nodeLimit;
        // One run at the root already: its node count is the root's.
        w.SetHeurStat(kRinsRootKind, 0, 1);
        w.SetHeurStat(kRinsRootKind, 1, w.GetCounter(72, false));
        w.SetCounter(59, static_cast<int64_t>(row.subMipIterations));
        RunRins(w, kRinsRootKind, 1, 6, 0.6, 0.4, 0.3, DBL_MAX, 5000, 800, 100);
        EXPECT_EQ(w.GetHeurStat(kRinsRootKind, 0), row.runs ? 2 : 1);
    }
}

// No time left for the nested solve: it stops on its time limit, which is
// not an accepted end, so nothing is offered, the sub-MIP does not count as
// completed and a later call may try again.
TEST(RensRunTest, ASubMipStoppedOnItsTimeLimitOffersNothing) {
    HeuristicWorld h(Knapsack(8));
    ASSERT_EQ(h.Solve(), TreeWorker::LpOptimal);
    TreeWorker& w = h.w;
    w.GetDbParams().Entry(VnlPrmDbMipTimeLimit).value = -1.0;
    EXPECT_EQ(RunRens(w, 0, 6, 0.6, 0.3, 0.2, DBL_MAX, 5000, 500, 30), 0);
    EXPECT_EQ(w.GetIncumbentPool().GetNumSolutions(), 0);
    EXPECT_EQ(w.GetHeurStat(kRensKind, 0), 1);
    EXPECT_EQ(w.GetHeurStat(kRensKind, 4), 0);
    EXPECT_EQ(w.GetHeurStat(kRensKind, 6), 0);
    // With time again the next call runs and finds what the first could not.
    w.GetDbParams().Entry(VnlPrmDbMipTimeLimit).value = DBL_MAX;
    EXPECT_EQ(RunRens(w, 1, 6, 0.6, 0.3, 0.2, DBL_MAX, 5000, 500, 30), TreeWorker::HeurBetterIncumbent);
    EXPECT_EQ(w.GetHeurStat(kRensKind, 4), 1);
}

// The worker's callback reaches the nested solve; a stop it asks for there
// is the worker's stop too, not a sub-MIP that merely found nothing.
struct TickStop {
    bool armed = false;
    int32_t ticks = 0;
};

int32_t StopOnTick(int32_t where, void*, void* user) {
    auto* stop = static_cast<TickStop*>(user);
    if (where != VnlWhereTick || !stop || !stop->armed) return 0;
    ++stop->ticks;
    return 1;
}

TEST(RensRunTest, AUserStopInsideTheSubMipStopsTheRun) {
    const WorkerProblem p = Knapsack(8);
    TreeWorkerWorld world(p);
    TickStop stop;
    TreeWorkerSetup setup = world.Setup();
    setup.callback = StopOnTick;
    setup.callbackUserData = &stop;
    TreeWorker& w = *world.tree->AddWorker(setup);
    world.driver.SetDbStat(1, DBL_MAX);
    world.driver.SetDbStat(10, DBL_MAX);
    world.driver.SetDbStat(12, 1.0);
    w.ReceiveDriverStatistics(world.driver);
    w.InstallNode(world.tree->GetRoot(), true);
    w.BuildNodeLp();
    TreeWorker::NodeLpResult lr;
    ASSERT_EQ(w.SolveNodeLp(TreeWorker::NodeLpRequest{}, lr), TreeWorker::LpOptimal);
    stop.armed = true;
    int32_t r = -1;
    try {
        r = RunRens(w, 0, 6, 0.6, 0.3, 0.2, DBL_MAX, 5000, 500, 30);
    } catch (const Exc& e) {
        EXPECT_EQ(e.code, VnlRetUserTerm);
        r = TreeWorker::HeurUserStop;
    }
    EXPECT_GT(stop.ticks, 0);
    EXPECT_EQ(r, TreeWorker::HeurUserStop);
    EXPECT_EQ(w.GetIncumbentPool().GetNumSolutions(), 0);
    EXPECT_EQ(w.GetHeurStat(kRensKind, 4), 0);
}

}  // namespace
}  // namespace mipsolver::test
