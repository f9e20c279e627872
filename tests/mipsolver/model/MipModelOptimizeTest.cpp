#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "LogCapture.h"
#include "model/BoundKey.h"
#include "model/MipModel.h"
#include "model/OptimizeDriver.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

// Every field of every parameter entry, to compare tables bit for bit.
std::vector<double> image(const MipModel& m) {
    std::vector<double> all;
    const PrmIntTable& i = m.GetPrmIntTable();
    for (size_t k = 0; k < i.entries.size(); ++k) {
        const PrmIntEntry& e = i.entries[k];
        all.insert(all.end(), {double(e.defaultValue), double(e.value), double(e.minimum), double(e.maximum)});
    }
    for (const PrmDbEntry& e : m.GetPrmDbTable().entries)
        all.insert(all.end(), {e.defaultValue, e.value, e.minimum, e.maximum});
    return all;
}

// Stands in for the drivers: each run is recorded and answered by the
// test's step (the run index and the record).
struct ScriptedDriver {
    ScriptedDriver() { OptimizeDriver::SetScript(&run, this); }
    ~ScriptedDriver() { OptimizeDriver::SetScript(nullptr, nullptr); }

    static void run(OptimizeDriver& d, bool mip, void* self) {
        auto* s = static_cast<ScriptedDriver*>(self);
        s->mip.push_back(mip);
        d.returnCode = s->step ? s->step(static_cast<int32_t>(s->mip.size()) - 1, d) : 0;
    }

    std::vector<bool> mip;
    std::function<int32_t(int32_t, OptimizeDriver&)> step;
};

// min x1 + x2 with x1 + 2 x2 >= 2 and x >= 0; the log without prefixes.
struct OptimizeTest : ::testing::Test {
    OptimizeTest() : model(&root), log(model.GetEnv()) {
        model.GetEnv().SetLogPrefix(false);
        model.AddRows(1);
        model.AddColumns(2);
        model.SetCoefficient(0, 0, 1.0);
        model.SetCoefficient(0, 1, 2.0);
        model.SetRowBoundKey(0, VnlBndLo);
        model.SetRowLowerBound(0, 2.0);
        const int32_t keys[2] = {VnlBndLo, VnlBndLo};
        model.SetColumnBoundKeys(keys);
        const double costs[2] = {1.0, 1.0};
        model.SetColumnCosts(costs);
    }

    // The optimum, as a driver leaves it.
    static int32_t solve(OptimizeDriver& d) {
        MipSolution& s = *d.solution;
        s.GetKx()[0] = VnlStaLo;
        s.GetKx()[1] = VnlStaBa;
        s.GetXx()[0] = 0.0;
        s.GetXx()[1] = 1.0;
        s.GetKs()[0] = VnlStaLo;
        s.GetXs()[0] = 2.0;
        s.GetY()[0] = s.GetYs()[0] = 0.5;
        s.GetRc()[0] = 0.5 * (d.intParams->Value(VnlPrmIntObjSense) == VnlObjSenseMax ? -1 : 1);
        s.GetRc()[1] = 0.0;
        s.SetStatus(VnlSolStatOpt);
        return VnlRetOk;
    }

    bool logged(const std::string& line) const {
        for (const std::string& l : log.Lines())
            if (l == line) return true;
        return false;
    }

    RootEnv root;
    MipModel model;
    LogCapture log;
    ScriptedDriver driver;
};

TEST_F(OptimizeTest, TheDriversSolveTheLpToItsOptimum) {
    OptimizeDriver::SetScript(nullptr, nullptr);
    EXPECT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetOk);
    int32_t status = -1;
    model.GetSolutionStatus(&status);
    EXPECT_EQ(status, VnlSolStatOpt);
    EXPECT_NEAR(model.GetInfoDb().entries[VnlInfoDbPrimObj].value, 1.0, 1e-9);  // x2 = 1
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSizeCons].value, 1);
}

TEST_F(OptimizeTest, TheRunSeesAdjustedParametersAndTheTablesComeBackExactly) {
    model.SetPrmInt(VnlPrmIntSimLogLevel, 8);
    model.SetPrmInt(VnlPrmIntLogLevel, 2);
    root.SetInterrupt(true);  // an earlier stop request is discarded
    const std::vector<double> before = image(model);
    bool interrupted = true;
    int32_t simLog = -1, noModule = -1, defaultSimLog = -1;
    driver.step = [&](int32_t, OptimizeDriver& d) {
        interrupted = d.env->IsInterrupted();
        simLog = d.intParams->Value(VnlPrmIntSimLogLevel);
        defaultSimLog = d.intParams->Entry(VnlPrmIntSimLogLevel).defaultValue;
        noModule = d.intParams->Value(VnlPrmIntLogNoModuleMessage);
        return solve(d);
    };
    model.Optimize();
    EXPECT_FALSE(interrupted);
    EXPECT_EQ(simLog, 2);
    EXPECT_EQ(defaultSimLog, 8);  // the defaults hold the caller's values
    EXPECT_EQ(noModule, 1);
    EXPECT_EQ(image(model), before);
    EXPECT_EQ(driver.mip, std::vector<bool>{false});

    // A driver that throws, and one that fails: the tables come back too.
    driver.step = [&](int32_t, OptimizeDriver& d) -> int32_t {
        d.intParams->Entry(VnlPrmIntSimScale).value = 0;
        ThrowExc(VnlRetOpenFile);
    };
    EXPECT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetOpenFile);
    EXPECT_EQ(image(model), before);
    driver.step = [&](int32_t, OptimizeDriver& d) {
        d.dblParams->Entry(VnlPrmDbSimTolPrim).value = 1e-3;
        return VnlRetTimeLimit;
    };
    EXPECT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetTimeLimit);
    EXPECT_EQ(image(model), before);
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSizeVars].value, 2);  // items written before the raise
}

TEST_F(OptimizeTest, DebugValidationReportsTheFirstBadRowThenColumn) {
    struct Case {
        int32_t rowKey;
        double lower, upper;
        const char* line;
    };
    const double tol = 1e-6;
    for (const Case& c : {Case{VnlBndFx, 0.0, tol, nullptr},
                          Case{VnlBndFx, 0.0, 2 * tol, "Constraint 0 is declared fixed but bounds diviate"},
                          Case{VnlBndLo, 1e30, 0.0, "Constraint 0 has lower bound but is VnlInfinity"},
                          Case{VnlBndRa, 1e30, 1e30, "Constraint 0 has lower bound but is VnlInfinity"},
                          Case{VnlBndUp, 0.0, -1e30, "Constraint 0 has upper bound but is VnlInfinity"},
                          Case{VnlBndFr, 1e30, 1e30, nullptr}}) {
        SCOPED_TRACE(c.rowKey);
        log.pieces.clear();
        model.SetPrmInt(VnlPrmIntDebug, 1);
        model.SetRowBoundKey(0, c.rowKey);
        model.SetRowLowerBound(0, c.lower);
        model.SetRowUpperBound(0, c.upper);
        driver.mip.clear();
        driver.step = [](int32_t, OptimizeDriver& d) { return solve(d); };
        const int32_t code = CodeOf([&] { model.Optimize(); });
        EXPECT_EQ(code, c.line ? VnlRetBoundError : VnlRetOk);
        if (c.line) {
            EXPECT_TRUE(logged(c.line));
            EXPECT_TRUE(driver.mip.empty());
        }
    }
    // Rows before columns.
    log.pieces.clear();
    model.SetRowBoundKey(0, VnlBndLo);
    const double lower[2] = {1e30, 0.0};
    model.SetColumnLowerBounds(lower);
    EXPECT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetBoundError);
    EXPECT_TRUE(logged("Constraint 0 has lower bound but is VnlInfinity"));
    model.SetRowBoundKey(0, VnlBndLo);
    model.SetRowLowerBound(0, 2.0);
    log.pieces.clear();
    EXPECT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetBoundError);
    EXPECT_TRUE(logged("Variable 0 has lower bound but is VnlInfinity"));
}

TEST_F(OptimizeTest, RecoveryCleansExtremeEntriesSolvesAgainAndRestoresTheData) {
    model.SetCoefficient(0, 1, 1e12);
    std::vector<double> seen;
    std::vector<double> rowLower;
    driver.step = [&](int32_t k, OptimizeDriver& d) {
        seen.push_back(d.matrix->GetCoefficient(0, 1));
        rowLower.push_back(d.rowData->GetLowerBounds()[0]);
        return k == 0 ? VnlRetNumerical : VnlRetOk;
    };
    model.Optimize();
    // The first run, round 0 with the entry at 1e11, then the re-solve on the caller's data.
    EXPECT_EQ(seen, (std::vector<double>{1e12, 1e11, 1e12}));
    EXPECT_EQ(rowLower, (std::vector<double>{2.0, 2.0, 2.0}));
    EXPECT_TRUE(logged("Cleaned 1 in matrix 0 in objective 0 in lo bounds and 0 in up bounds "));
    EXPECT_TRUE(logged("Optimizer returned numerical problems, cleaning data round : 0"));
    EXPECT_TRUE(logged("Reoptimize after cleaning data"));
    double a = 0;
    model.GetCoefficient(0, 1, &a);
    EXPECT_EQ(a, 1e12);
    EXPECT_TRUE(model.GetRowMatrix().IsColumnMajor());
}

TEST_F(OptimizeTest, RecoveryWalksTheRoundsThenDumpsTheSolutionAndReportsTheFailure) {
    model.SetRowLowerBound(0, 1e-7);  // below the small thresholds of rounds 2 and 3 only
    const std::vector<double> before = image(model);
    std::vector<double> lowers;
    std::vector<double> marko;
    driver.step = [&](int32_t, OptimizeDriver& d) {
        lowers.push_back(d.rowData->GetLowerBounds()[0]);
        marko.push_back(d.dblParams->Value(VnlPrmDbSimTolMarko));
        return VnlRetNumerical;
    };
    EXPECT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetNumerical);
    // First run; rounds 2 and 3 of both passes with the bound cleaned to 0,
    // the second pass with the dumping settings; the dump on the caller's data.
    EXPECT_EQ(lowers, (std::vector<double>{1e-7, 0.0, 0.0, 0.0, 0.0, 1e-7}));
    EXPECT_EQ(marko, (std::vector<double>{0.008, 0.008, 0.008, 0.2, 0.2, 0.2}));
    EXPECT_TRUE(logged("Optimizer returned numerical problems, trying to recover by dumping solution and start over."));
    EXPECT_FALSE(logged("Reoptimize after cleaning data"));
    EXPECT_EQ(image(model), before);
    EXPECT_EQ(model.GetRowData().GetLowerBounds()[0], 1e-7);
}

TEST_F(OptimizeTest, QualityAndSizeItemsInTheModelsSenseWithTheCallersData) {
    model.SetObjConstant(3.0);
    model.SetPrmInt(VnlPrmIntObjSense, VnlObjSenseMax);
    const double costs[2] = {-1.0, -1.0};  // max -x1 - x2 is the same optimum
    model.SetColumnCosts(costs);
    driver.step = [](int32_t, OptimizeDriver& d) {
        EXPECT_EQ(d.objConstant, 3.0);
        return solve(d);
    };
    model.Optimize();
    EXPECT_DOUBLE_EQ(model.GetInfoDb().entries[VnlInfoDbPrimObj].value, 2.0);
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSimPrimFeas].value, 1);
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSizeCons].value, 1);
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSizeVars].value, 2);
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSizeAnz].value, 2);
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSizeInt].value, 0);
    double c[2] = {};
    model.GetColumnCosts(c);
    EXPECT_EQ(c[0], -1.0);
    EXPECT_EQ(model.ObjConstant(), 3.0);
    double rc[2] = {};
    model.GetReducedCosts(rc);
    EXPECT_EQ(rc[0], -0.5);
}

TEST_F(OptimizeTest, AMipSolvedAsAnLpSeesContinuousColumnsOnlyDuringTheRun) {
    model.SetColumnType(1, VnlVarTypeBin);
    model.SetPrmInt(VnlPrmIntMipSolveAsLP, 1);
    int32_t typeSeen = -1;
    driver.step = [&](int32_t, OptimizeDriver& d) {
        typeSeen = d.columnData->GetTypes()[1];
        return solve(d);
    };
    model.Optimize();
    EXPECT_EQ(driver.mip, std::vector<bool>{false});
    EXPECT_EQ(typeSeen, VnlVarTypeCont);
    int32_t type = -1;
    model.GetColumnType(1, &type);
    EXPECT_EQ(type, VnlVarTypeBin);
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSizeInt].value, 1);
    EXPECT_EQ(model.GetInfoInt().entries[VnlInfoIntSizeBin].value, 1);
    EXPECT_FALSE(model.GetInfoDb().IsSet(VnlInfoDbDualObj));  // measured as a MIP: primal only

    model.SetPrmInt(VnlPrmIntMipSolveAsLP, 0);
    driver.step = [](int32_t, OptimizeDriver&) { return VnlRetOk; };
    model.Optimize();
    EXPECT_EQ(driver.mip, (std::vector<bool>{false, true}));
}

TEST_F(OptimizeTest, AMipGoesToTheMipSolve) {
    OptimizeDriver::SetScript(nullptr, nullptr);
    model.SetColumnType(1, VnlVarTypeBin);
    model.SetPrmInt(VnlPrmIntLogLevel, 5);
    EXPECT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetOk);
    // min x1 + x2 with x1 + 2 x2 >= 2 and x2 binary: x2 = 1, x1 = 0.
    double x[2] = {-1, -1};
    model.GetPrimalValues(x);
    EXPECT_NEAR(x[0], 0.0, 1e-9);
    EXPECT_NEAR(x[1], 1.0, 1e-9);
    EXPECT_TRUE(logged("Solving MIP problem as a minimization problem."));
    EXPECT_FALSE(logged("Solving LP problem as a minimization problem."));
    int32_t type = -1;
    model.GetColumnType(1, &type);
    EXPECT_EQ(type, VnlVarTypeBin);
}

// A model stated entry by entry leaves the matrix's pending-insertion pool
// as large as the matrix; a solve gives it back once the entries are merged,
// and the model takes entries one by one again afterwards. A small model
// keeps its pool (its repeated solves take nothing from the heap). The LP:
// min sum x_j with sum_j a_ij x_j >= 1 on n rows of n entries each, a_ij in
// [1, 2], every row's sum of coefficients at least n, x in [0, 1].
TEST(OptimizeCacheTest, ALargeModelsInsertionPoolGoesBackAtTheSolve) {
    for (const int32_t n : {300, 20}) {
        RootEnv root;
        MipModel model(&root);
        model.GetEnv().SetConsoleOutput(false);
        model.AddRows(n);
        model.AddColumns(n);
        for (int32_t i = 0; i < n; ++i) {
            model.SetRowBoundKey(i, VnlBndLo);
            model.SetRowLowerBound(i, 1.0);
            for (int32_t j = 0; j < n; ++j) model.SetCoefficient(i, j, 1.0 + ((i * 7 + j * 13) % 10) / 10.0);
        }
        std::vector<int32_t> keys(n, VnlBndRa);
        std::vector<double> lower(n, 0.0), upper(n, 1.0), costs(n, 1.0);
        model.SetColumnBoundKeys(keys.data());
        model.SetColumnLowerBounds(lower.data());
        model.SetColumnUpperBounds(upper.data());
        model.SetColumnCosts(costs.data());
        const int64_t before = model.GetRowMatrix().GetCache().GetMaxNodes();
        ASSERT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetOk) << n;
        int32_t status = -1;
        model.GetSolutionStatus(&status);
        EXPECT_EQ(status, VnlSolStatOpt) << n;
        const double first = model.GetInfoDb().entries[VnlInfoDbPrimObj].value;
        const int64_t after = model.GetRowMatrix().GetCache().GetMaxNodes();
        if (n == 300) {
            EXPECT_GT(before, 90000);
            EXPECT_EQ(after, 0);
        } else {
            EXPECT_EQ(after, before);
        }
        // Entries stated after the solve: every coefficient doubled halves
        // the optimum.
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) model.SetCoefficient(i, j, 2.0 * (1.0 + ((i * 7 + j * 13) % 10) / 10.0));
        ASSERT_EQ(CodeOf([&] { model.Optimize(); }), VnlRetOk) << n;
        EXPECT_NEAR(model.GetInfoDb().entries[VnlInfoDbPrimObj].value, 0.5 * first, 1e-7 * first) << n;
    }
}

}  // namespace
}  // namespace mipsolver::test
