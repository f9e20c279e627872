// The six detection steps on MIPLIB 3 models, run in the order presolve runs
// them, with the store checked against CBC's optimal solution (computed here
// by running cbc on the file) before the first step and after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ExcCapture.h"
#include "NetlibModel.h"
#include "PeerSolvers.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/MipModel.h"
#include "model/Names.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {
namespace {

// Keeps the low byte of each UTF-16 unit, so names outside plain ASCII would not match cbc's. A
// null pointer gives an empty string.
std::string ascii(const char16_t* name) {
    std::string out;
    for (; name && *name; ++name) out += static_cast<char>(*name);
    return out;
}

class LogicsMiplibTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LogicsMiplibTest, EveryStepKeepsCbcsOptimumFeasible) {
    const std::string problem = GetParam();
    if (tarvek::test::MiplibFolder().empty()) GTEST_SKIP() << "MIPLIB 3 is not in shared/data";
    if (!PeersAvailable()) GTEST_SKIP() << "cbc is not installed";
    const PeerSolution cbc = RunCbcSolution(tarvek::test::MiplibPath(problem));
    ASSERT_TRUE(cbc.result.optimal) << cbc.result.output;

    tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(problem);
    MipModel& model = *loaded.model;
    Env& env = model.GetEnv();
    const int32_t m = model.NumRows();
    const int32_t n = model.NumColumns();
    // The pools are sized from the model before the matrices, the solution and the store are built
    // on env. m is widened before n is added, so the sum is formed in 64 bits.
    env.GetMemory()->Resize(static_cast<uint64_t>(m), static_cast<uint64_t>(n), static_cast<uint64_t>(m) + n);

    // Integer columns in [0, 1] are the binaries.
    RowColData rows(model.GetRowData());
    // The type changes below go to this object, and the detection steps receive it, so later reads
    // of column types must use it and not the model.
    RowColData columns(model.GetColumnData());
    int32_t binaries = 0;
    for (int32_t j = 0; j < n; ++j) {
        // Both the ranged key and the exact bounds are required: an integer column fixed at 0 or 1
        // has another key and keeps its type.
        if (IsIntegerType(columns.GetTypes()[j]) && columns.GetBoundKeys()[j] == VnlBndRa &&
            columns.GetLowerBounds()[j] == 0 && columns.GetUpperBounds()[j] == 1) {
            columns.SetType(j, VnlVarTypeBin);
            ++binaries;
        }
    }
    // Stops a model in which no column qualifies, rather than let the steps run on nothing.
    ASSERT_GT(binaries, 0);
    // Both orientations of the model's matrix; the transpose takes the
    // orientation opposite to its source.
    Matrix copy(&env, MemModuleMatrix);
    copy.CopyFrom(model.GetRowMatrix());
    Matrix transpose(&env, MemModuleMatrix);
    transpose.MakeTranspose(copy, false);
    // The model's matrix may come in either orientation, so the roles are chosen by asking the
    // copy. With a column-major copy the transpose serves as the row matrix, otherwise the two
    // swap.
    const Matrix& rowMatrix = copy.IsColumnMajor() ? transpose : copy;
    const Matrix& columnMatrix = copy.IsColumnMajor() ? copy : transpose;
    ASSERT_FALSE(rowMatrix.IsColumnMajor());
    ASSERT_TRUE(columnMatrix.IsColumnMajor());

    // CBC's optimum, by column name; integer values rounded, the row
    // activities recomputed from them.
    std::map<std::string, double> byName(cbc.values.begin(), cbc.values.end());
    MipSolution solution(&env);
    solution.AddRows(m);
    solution.AddColumns(n);
    double* xx = solution.GetXx();
    for (int32_t j = 0; j < n; ++j) {
        // Values are matched by name, so cbc's column order does not matter. A name absent from
        // its list counts as 0; a failed match would show in the row and objective checks below.
        const std::string name = ascii(model.GetColumnNames().GetName(j));
        const auto it = byName.find(name);
        const double value = it == byName.end() ? 0.0 : it->second;
        xx[j] = IsIntegerType(columns.GetTypes()[j]) ? std::round(value) : value;
    }
    double* xs = solution.GetXs();
    std::vector<int32_t> index(static_cast<size_t>(n));
    std::vector<double> value(static_cast<size_t>(n));
    for (int32_t i = 0; i < m; ++i) {
        int32_t count = 0;
        model.GetRow(i, &count, index.data(), value.data());
        double activity = 0;
        for (int32_t k = 0; k < count; ++k) activity += value[k] * xx[index[k]];
        xs[i] = activity;
        const uint8_t key = rows.GetBoundKeys()[i];
        // These checks test the point itself before the store is judged by it. A failure here
        // points to the name matching or the rounding, not to a detection step.
        if (HasLowerBound(key)) {
            EXPECT_GE(activity, rows.GetLowerBounds()[i] - 1e-6) << "row " << i;
        }
        if (HasUpperBound(key)) {
            EXPECT_LE(activity, rows.GetUpperBounds()[i] + 1e-6) << "row " << i;
        }
    }
    double objective = 0;
    for (int32_t j = 0; j < n; ++j) objective += model.GetColumnData().GetCosts()[j] * xx[j];
    // The tolerance grows with the objective: at 5000 a gap of 0.005 passes, while below 1 in size
    // the limit stays at 1e-6.
    EXPECT_NEAR(objective, cbc.result.objective, 1e-6 * std::max(1.0, std::fabs(objective)));

    Logics store(&env, m, n);
    const double tol = 1e-10;
    const double primalTol = 1e-6;
    std::vector<std::pair<std::string, int64_t>> found;
    // Runs one step and then both store checks inside CodeOf, which reduces the outcome to a code,
    // 0 being success. Stdout is captured so that the checks' report appears just in a failure
    // message. The lambda uses EXPECT, so the later steps still run after a failure, and stored
    // stays 0 if run does not return.
    const auto step = [&](const char* name, auto&& run) {
        int64_t stored = 0;
        testing::internal::CaptureStdout();
        const int32_t code = CodeOf([&] {
            stored = run();
            store.CheckDebugSolution(solution);
            store.CheckConsistency();
        });
        const std::string report = testing::internal::GetCapturedStdout();
        EXPECT_EQ(code, 0) << problem << " after " << name << "\n" << report;
        found.emplace_back(name, stored);
    };
    // All steps share one store, so a fault left by one can show again after those that follow;
    // the first step named in the output is the one to look at.
    step("check", [&] { return int64_t{0}; });
    step("variable bounds", [&] {
        return store.FindVariableBounds(&env, m, n, rows, columns, columnMatrix, rowMatrix, tol);
    });
    step("implications", [&] {
        return store.FindImplications(&env, m, n, rows, columns, columnMatrix, rowMatrix, tol);
    });
    step("cliques", [&] { return store.FindCliques(&env, m, n, rows, columns, columnMatrix, rowMatrix, tol); });
    step("clique extension", [&] {
        return store.ExtendCliques(&env, m, n, rows, columns, columnMatrix, rowMatrix, tol, primalTol);
    });
    step("covers", [&] { return store.FindCovers(&env, m, n, rows, columns, columnMatrix, rowMatrix, tol); });
    step("cover extension", [&] {
        return store.ExtendCovers(&env, m, n, rows, columns, columnMatrix, rowMatrix, tol, primalTol);
    });
    // The total adds what the steps returned, while the counts printed after it are read from the
    // store once all steps are done.
    int64_t total = 0;
    std::string line = problem + ":";
    for (const auto& [name, stored] : found) {
        total += stored;
        line += " " + name + " " + std::to_string(stored) + ",";
    }
    std::printf("%s cliques %lld, covers %lld, variable bounds %lld\n", line.c_str(),
                static_cast<long long>(store.GetCliqueGraph().GetNumCovers()),
                static_cast<long long>(store.GetCoverGraph().GetNumCovers()),
                static_cast<long long>(store.NumVariableBounds()));
    // mod008's six knapsack rows leave room for every two of their items:
    // nothing to find there. The others hold set-packing or knapsack rows.
    if (problem != "mod008") {
        // Variable bounds alone could make the total positive, which is why the clique count is
        // tested separately.
        EXPECT_GT(total, 0) << problem;
        EXPECT_GT(store.GetCliqueGraph().GetNumCovers(), 0) << problem;
    }
}

// Each model is a test of its own, so one failing or skipped model leaves the others to run.
INSTANTIATE_TEST_SUITE_P(Models, LogicsMiplibTest,
                         ::testing::Values("p0033", "p0201", "lseu", "mod008", "p0282", "p0548"));

}  // namespace
}  // namespace mipsolver::test
