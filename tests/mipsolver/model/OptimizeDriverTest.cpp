/*
 * Runs the optimizer driver on small LP and MIP problems and checks what it computes, what it logs
 * and that the problem data comes back unchanged. A Problem owns the bounds, matrices, tables,
 * solution and pools, and the driver it hands out works on them through pointers. A solve test
 * sets parameters and start data in the Problem first, then runs the solve and reads the outcome
 * from the same Problem. The first test needs no Problem, because it looks only at what the
 * constructor stores.
 */
#include "model/OptimizeDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DenseLp.h"
#include "ExcCapture.h"
#include "LogCapture.h"
#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver::test {
namespace {

// Does nothing and returns 0. The constructor test compares its address with the stored callback,
// and Problem passes it to each driver it builds.
int32_t noCallback(int32_t, void*, void*) { return 0; }

TEST(OptimizeDriverTest, StoresWhatItIsGivenAndStartsAtZero) {
    Env env(nullptr);
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    int user = 0;
    // Bounds, matrices, factor, solution and pools are all null here, so the constructor may store
    // these pointers but must not read through them.
    OptimizeDriver d(&env, 3, 4, &intPrm, &dblPrm, nullptr, nullptr, 2.5, nullptr, nullptr, 0, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &noCallback, &user);
    EXPECT_EQ(d.GetReturnCode(), VnlRetOk);
    EXPECT_EQ(d.subMipLevel, 0);
    EXPECT_EQ(d.env, &env);
    EXPECT_EQ(d.numRows, 3);
    EXPECT_EQ(d.numColumns, 4);
    EXPECT_EQ(d.intParams, &intPrm);
    EXPECT_EQ(d.dblParams, &dblPrm);
    EXPECT_EQ(d.objConstant, 2.5);
    EXPECT_EQ(d.debugSolution, nullptr);
    EXPECT_EQ(d.callback, &noCallback);
    EXPECT_EQ(d.callbackUserData, &user);
    d.SetSubMipLevel(2);
    EXPECT_EQ(d.subMipLevel, 2);
}

// A problem held as a model holds it (column-wise matrix, second matrix,
// histories, factor, solution, pools, tables), and a driver record over it.
struct Problem {
    // The row and column lists fix m and n, and the matrix is filled from the dense rows with
    // those sizes. The row duals start at distinct nonzero values, 0.25, 0.5, 0.75 and 1.0 for
    // four rows, so a solve that touches them can be noticed.
    Problem(const Dense& a, const std::vector<Bounded>& rowList, const std::vector<Bounded>& colList) : log(env) {
        env.SetLogPrefix(false);
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        FillBounded(rows, rowList);
        FillBounded(cols, colList);
        m = static_cast<int32_t>(rowList.size());
        n = static_cast<int32_t>(colList.size());
        AppendDenseColumns(matrix, a, m, n);
        solution.AddRows(m);
        solution.AddColumns(n);
        for (int32_t i = 0; i < m; ++i) solution.GetY()[i] = 0.25 * (i + 1);
        env.GetMemory()->Resize(static_cast<uint64_t>(m), static_cast<uint64_t>(n), static_cast<uint64_t>(m + n));
    }

    // The driver holds addresses of this object's members, so the Problem must outlive it and stay
    // where it is.
    OptimizeDriver Driver(double objConstant = 1.5) {
        return OptimizeDriver(&env, m, n, &intPrm, &dblPrm, &rows, &cols, objConstant, &matrix, &matrixT, 0, nullptr,
                              nullptr, &history33, &history30, &lu, &solution, &primal, &dual, &secondDual, &intInfo,
                              &dblInfo, nullptr, &noCallback, nullptr);
    }

    // Everything a solve must give back as it found it.
    std::vector<double> Image() const {
        // Flattens the data into one list: bound key, cost, lower and upper bound for each row and
        // then each column, the coefficients row by row, and last the orientation of the matrix.
        // For four rows and two columns that is 6 * 4 + 8 + 1 = 33 values. The duals and the
        // objective constant are not in it, so tests check those separately.
        std::vector<double> v;
        for (const RowColData* d : {&rows, &cols})
            for (int32_t k = 0; k < d->GetCount(); ++k) {
                v.push_back(d->GetBoundKeys()[k]);
                v.push_back(d->GetCosts()[k]);
                v.push_back(d->GetLowerBounds()[k]);
                v.push_back(d->GetUpperBounds()[k]);
            }
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = 0; j < n; ++j) v.push_back(matrix.GetCoefficient(i, j));
        v.push_back(matrix.IsColumnMajor());
        return v;
    }

    // Matches whole lines only. The time line changes from run to run, so tests compare its first
    // 18 characters instead.
    bool Logged(const std::string& line) const {
        for (const std::string& l : log.Lines())
            if (l == line) return true;
        return false;
    }

    // Members are built in the order of declaration and destroyed in reverse. The environment
    // comes first because the log and the containers below take it, and the factor follows the
    // matrix whose address it is given.
    Env env{nullptr};
    LogCapture log;
    int32_t m = 0, n = 0;
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    InfoIntTable intInfo;
    InfoDbTable dblInfo;
    RowColData rows{&env};
    RowColData cols{&env};
    Matrix matrix{&env, MemModuleMatrix};
    Matrix matrixT{&env, MemModuleMatrix};
    FlagHistory<33> history33;
    FlagHistory<30> history30;
    Lu lu{&env, &matrix};
    MipSolution solution{&env};
    MipSolutionPool primal{&env};
    MipSolutionPool dual{&env};
    MipSolutionPool secondDual{&env};
};

// Node-arc incidence matrices and near misses.
TEST(OptimizeDriverNetworkTest, OnlyOnePlusOneAndOneMinusOnePerColumnIsANetwork) {
    // The same row and column bounds serve all cases, so only the coefficients differ between
    // them.
    const Bounded row{VnlBndFx, 0.0, 0.0, 0.0};
    const Bounded col{VnlBndLo, 0.0, 0.0, 1.0};
    struct Case {
        const char* name;
        Dense a;
        bool network;
    };
    // In the cases that expect false, the second column is a proper arc and the first alone breaks
    // the rule. A check that accepted a matrix after finding one good column would therefore fail
    // here.
    const std::vector<Case> cases = {
        {"arcs of a triangle", {{1, 0, -1}, {-1, 1, 0}, {0, -1, 1}}, true},
        {"within 1e-12 of one", {{1 + 1e-13, -1}, {-1 + 1e-13, 1}}, true},
        {"an entry of 1e-13 is no entry", {{1, -1}, {-1, 1}, {1e-13, 0}}, true},
        {"two plus ones", {{1, -1}, {1, 1}}, false},
        {"one entry", {{1, -1}, {0, 1}}, false},
        {"three entries", {{1, -1}, {-1, 1}, {1, 0}}, false},
        {"a coefficient of two", {{2, -1}, {-1, 1}}, false},
        {"off by 1e-9", {{1 + 1e-9, -1}, {-1, 1}}, false},
    };
    for (const Case& c : cases) {
        Problem p(c.a, std::vector<Bounded>(c.a.size(), row), std::vector<Bounded>(c.a[0].size(), col));
        EXPECT_EQ(p.Driver().IsNetwork(), c.network) << c.name;
    }
    // One row and no columns: no column can break the rule, yet the answer must still be false.
    Problem none({{}}, {row}, {});
    EXPECT_FALSE(none.Driver().IsNetwork());
}

// Rows outnumber columns: the LP driver solves the dual; the coefficients
// span decades: it scales.
Problem tallProblem() {
    // Each entry reads key, lower bound, upper bound, cost. With x0 and x1 as the columns, the
    // rows say 1000 x0 + 0.5 x1 >= 1, -2 <= 2 x1 <= 3 and 4 x0 + 0.003 x1 <= 5, and the last row
    // is free. The costs are 2 and -30, with x1 limited to 0 through 4.
    return Problem({{1000.0, 0.5}, {0.0, 2.0}, {4.0, 0.003}, {1.0, 1.0}},
                   {{VnlBndLo, 1.0, 0.0, 0.0},
                    {VnlBndRa, -2.0, 3.0, 0.0},
                    {VnlBndUp, 0.0, 5.0, 0.0},
                    {VnlBndFr, 0.0, 0.0, 0.0}},
                   {{VnlBndLo, 0.0, 0.0, 2.0}, {VnlBndRa, 0.0, 4.0, -30.0}});
}

TEST(OptimizeDriverLpTest, EverySenseAndShapeGivesTheCallersDataBack) {
    for (const int32_t sense : {VnlObjSenseMin, VnlObjSenseMax, VnlObjSenseIgnore}) {
        for (const bool tall : {false, true}) {
            // Both branches build the Problem directly in p. That matters because its members keep
            // the address of its own environment, which a copy would leave pointing at the old
            // object. The other shape has two rows and three columns.
            Problem p = tall ? tallProblem()
                             : Problem({{1000.0, 0.5, 1.0}, {0.0, 2.0, 0.003}},
                                       {{VnlBndLo, 1.0, 0.0, 0.0}, {VnlBndUp, 0.0, 5.0, 0.0}},
                                       {{VnlBndLo, 0.0, 0.0, 2.0},
                                        {VnlBndRa, 0.0, 4.0, -30.0},
                                        {VnlBndFr, 0.0, 0.0, 0.25}});
            p.intPrm.Entry(VnlPrmIntObjSense).value = sense;
            const std::vector<double> before = p.Image();
            OptimizeDriver d = p.Driver();
            d.OptimizeLp();
            // The comparison is exact, without tolerance, so scaling or a change of sign must be
            // undone without leaving a rounding error behind.
            EXPECT_EQ(p.Image(), before) << "sense " << sense << " tall " << tall;
            EXPECT_EQ(d.objConstant, 1.5);
            // The ignore sense is expected to be announced as a minimization, so only the maximize
            // sense has its own line.
            const char* line = sense == VnlObjSenseMax ? "Solving LP problem as a maximization problem."
                                                       : "Solving LP problem as a minimization problem.";
            EXPECT_TRUE(p.Logged(line)) << line;
            // The simplex reads the rows of the matrix from the second one.
            ASSERT_EQ(p.matrixT.GetNumVectors(), p.m);
            // Vector i of the second matrix is row i of the first, hence the swapped indexes: in
            // the tall problem the 4.0 at (2, 0) must appear there at (0, 2).
            for (int32_t i = 0; i < p.m; ++i)
                for (int32_t j = 0; j < p.n; ++j)
                    EXPECT_EQ(p.matrixT.GetCoefficient(j, i), p.matrix.GetCoefficient(i, j));
        }
    }
}

TEST(OptimizeDriverLpTest, StartAndEndLinesTablesAndLogLevels) {
    Problem p = tallProblem();
    // Three different levels, 4, 3 and 1, make it visible which one the environment is left with.
    // It must be the general log level 3, neither the simplex level nor the one set before the
    // solve.
    p.intPrm.Entry(VnlPrmIntSimLogLevel).value = 4;
    p.intPrm.Entry(VnlPrmIntLogLevel).value = 3;
    p.env.SetLogLevel(1);
    // A stale iteration count is planted, so the check at the end shows that the solve wrote its
    // own value over it.
    p.intInfo.MarkSet(VnlInfoIntSimIter).value = 77;
    OptimizeDriver d = p.Driver();
    d.OptimizeLp();
    const std::vector<std::string> lines = p.log.Lines();
    // Guards the fixed positions used below, two lines from the front and two from the back.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Starting optimizer");
    EXPECT_EQ(lines[1], "Solving LP problem as a minimization problem.");
    EXPECT_EQ(lines[lines.size() - 2], "Completed optimizer");
    EXPECT_EQ(lines.back().substr(0, 18), "Optimizer Time  : ");
    // Three decimals, left-aligned in a field of 12.
    const std::string time = lines.back().substr(18);
    ASSERT_EQ(time.size(), 12u);
    // The first blank must come four places after the point: in "0.012" followed by seven blanks,
    // the point is at 1 and the blank at 5.
    EXPECT_EQ(time.find(' '), time.find('.') + 4);
    EXPECT_EQ(p.env.GetLogLevel(), 3);
    EXPECT_TRUE(p.intInfo.IsSet(VnlInfoIntSimIter));
    EXPECT_NE(p.intInfo.entries[VnlInfoIntSimIter].value, 77);
}

TEST(OptimizeDriverLpTest, QuietModuleMessagesLeaveOnlyTheDriversOwnLines) {
    Problem p = tallProblem();
    // The switch silences the start and end lines, while the line that names the sense is still
    // written.
    p.intPrm.Entry(VnlPrmIntLogNoModuleMessage).value = 1;
    OptimizeDriver d = p.Driver();
    d.OptimizeLp();
    EXPECT_FALSE(p.Logged("Starting optimizer"));
    EXPECT_FALSE(p.Logged("Completed optimizer"));
    EXPECT_TRUE(p.Logged("Solving LP problem as a minimization problem."));
}

// No network optimizer exists: a network LP goes to the simplex like any
// other, never reported solved without a solve. The circulation around the
// triangle with the first arc at least 1 costs 3 at one unit on every arc.
TEST(OptimizeDriverLpTest, ANetworkProblemIsSolvedByTheSimplex) {
    Problem p({{1, 0, -1}, {-1, 1, 0}, {0, -1, 1}}, std::vector<Bounded>(3, {VnlBndFx, 0.0, 0.0, 0.0}),
              {{VnlBndRa, 1.0, 4.0, 1.0}, {VnlBndRa, 0.0, 4.0, 1.0}, {VnlBndRa, 0.0, 4.0, 1.0}});
    OptimizeDriver d = p.Driver();
    // Confirms that the data really is a network; otherwise the checks below would say nothing
    // about that case.
    ASSERT_TRUE(d.IsNetwork());
    d.OptimizeLp();
    EXPECT_FALSE(p.Logged("Solving LP problem as a network problem."));
    EXPECT_EQ(d.GetReturnCode(), VnlRetOk);
    EXPECT_EQ(p.solution.GetStatus(), VnlSolStatOpt);
    // The balance rows force all three flows to be equal, and with positive costs they settle at
    // the lower bound 1 of the first arc.
    for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(p.solution.GetXx()[j], 1.0, 1e-9) << j;
}

TEST(OptimizeDriverLpTest, AnErrorLeavesTheCallersObjectiveAsItWasAndTheEndLinesWritten) {
    Problem p = tallProblem();
    p.intPrm.Entry(VnlPrmIntObjSense).value = VnlObjSenseMax;
    p.intPrm.Entry(VnlPrmIntLogLevel).value = 3;
    // Taken while the matrix is still column-wise. The orientation is part of the image, so the
    // matrix has to be turned back before the comparison below can hold.
    const std::vector<double> before = p.Image();
    const std::vector<double> duals(p.solution.GetY(), p.solution.GetY() + p.m);
    // A row-wise matrix is not what a model hands the driver.
    p.matrix.MakeRowMajor();
    OptimizeDriver d = p.Driver();
    EXPECT_EQ(CodeOf([&] { d.OptimizeLp(); }), VnlRetPosBug);
    p.matrix.MakeColumnMajor();
    EXPECT_EQ(p.Image(), before);
    EXPECT_EQ(std::vector<double>(p.solution.GetY(), p.solution.GetY() + p.m), duals);
    EXPECT_EQ(d.objConstant, 1.5);
    EXPECT_TRUE(p.Logged("Completed optimizer"));
    EXPECT_EQ(p.log.Lines().back().substr(0, 18), "Optimizer Time  : ");
    EXPECT_EQ(p.env.GetLogLevel(), 3);
}

// The MIP solve presolves, checks the hot-start solutions against the
// presolved problem and runs branch and cut, giving the caller's data back in
// both senses.
TEST(OptimizeDriverMipTest, TheMipSolveChecksHotStartsAndEverythingComesBack) {
    for (const int32_t sense : {VnlObjSenseMin, VnlObjSenseMax}) {
        Problem p = tallProblem();
        p.intPrm.Entry(VnlPrmIntObjSense).value = sense;
        // With x0 integer, 1000 x0 + 0.5 x1 >= 1 and x1 at most 1.5 rule out x0 = 0, and 4 x0 <= 5
        // rules out 2, which leaves x0 = 1.
        p.cols.SetType(0, VnlVarTypeInt);
        // (1, good) keeps every row; (1, 2) breaks row 1 (2 x1 <= 3). The
        // feasible one is the optimum of the sense: presolve's dual fixing
        // moves x1 to the bound its cost prefers once the tightening has made
        // its rows redundant, and would carry a pooled point along.
        const double good = sense == VnlObjSenseMax ? 0.0 : 1.5;
        p.primal.SetCapacity(10);
        for (const double x1 : {good, 2.0}) {
            MipSolution incumbent(&p.env);
            incumbent.AddRows(p.m);
            incumbent.AddColumns(p.n);
            incumbent.GetXx()[0] = 1.0;
            incumbent.GetXx()[1] = x1;
            incumbent.SetDefined();
            // The pool must take the point that breaks row 1 as well, so it is left to the solve
            // to weed it out.
            ASSERT_TRUE(p.primal.Insert(incumbent, p.rows, p.cols, 1.5, nullptr, 0, 0, false));
        }
        // The position is looked up rather than assumed: when minimizing, the infeasible point has
        // the better value, 2 - 60 + 1.5 = -56.5 against -41.5. Its objective is saved before the
        // solve for the comparison afterwards.
        const int32_t feasible = p.primal.GetSolution(0)->GetXxConst()[1] == good ? 0 : 1;
        const double objective = p.primal.GetObjective(feasible);
        // One event is raised in each history beforehand, so that the zero totals at the end show
        // a real reset.
        FlagHistory<33>::Record raised;
        raised.Raise(3);
        p.history33.Push(raised);
        FlagHistory<30>::Record mipRaised;
        mipRaised.Raise(2);
        p.history30.Push(mipRaised);
        const std::vector<double> before = p.Image();
        OptimizeDriver d = p.Driver();
        d.SetSubMipLevel(1);
        d.OptimizeMip();
        EXPECT_EQ(d.GetReturnCode(), VnlRetOk);
        EXPECT_EQ(p.Image(), before);
        // The infeasible hot-start solution left the pool; the other stays
        // with its objective in the caller's sense; the solution is the
        // pool's best.
        ASSERT_GE(p.primal.GetNumSolutions(), 1);
        bool kept = false;
        // The solve may add solutions of its own, so the hot start is searched for by value
        // instead of by index.
        for (int32_t i = 0; i < p.primal.GetNumSolutions(); ++i) {
            const double* x = p.primal.GetSolution(i)->GetXxConst();
            EXPECT_FALSE(x[0] == 1.0 && x[1] == 2.0);
            if (x[0] == 1.0 && x[1] == good) {
                kept = true;
                EXPECT_DOUBLE_EQ(p.primal.GetObjective(i), objective);
            }
            // Neighbours must be ordered best first in the caller's sense, falling when maximizing
            // and rising when minimizing; ties are allowed.
            if (i > 0) {
                const double a = p.primal.GetObjective(i - 1), b = p.primal.GetObjective(i);
                EXPECT_TRUE(sense == VnlObjSenseMax ? a >= b : a <= b);
            }
        }
        EXPECT_TRUE(kept);
        EXPECT_EQ(p.solution.GetXxConst()[0], p.primal.GetSolution(0)->GetXxConst()[0]);
        EXPECT_EQ(p.solution.GetXxConst()[1], p.primal.GetSolution(0)->GetXxConst()[1]);
        EXPECT_EQ(d.objConstant, 1.5);
        EXPECT_TRUE(p.Logged(sense == VnlObjSenseMax ? "Solving MIP problem as a maximization problem."
                                                     : "Solving MIP problem as a minimization problem."));
        EXPECT_TRUE(p.Logged("Completed optimizer"));
        // A MIP solve clears the totals of both histories.
        EXPECT_EQ(p.history33.RaisedTotal(3), 0);
        EXPECT_EQ(p.history30.RaisedTotal(2), 0);
        // The sub-MIP level reaches the information items.
        EXPECT_EQ(p.intInfo.entries[VnlInfoIntMipSubMipCurrentLevel].value, 1);
    }
}

}  // namespace
}  // namespace mipsolver::test
