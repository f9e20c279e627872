// The basis factor beside KLU (SuiteSparse) on seeded bases of every netlib
// LP in shared/data/netlib: ten bases per problem, each position holding with
// probability 1/2 a distinct random structural column, else its slack;
// singular bases are repaired by putting slacks at the deficient positions
// until they factorise. Per problem it prints:
//   m, nnz(B) (summed over the ten bases);
//   fill nnz(L+U)/nnz(B) (diagonal of U counted, unit diagonal of L not)
//   and factor time (ms, the ten bases), ours and KLU's
//   (analysis and factorisation, default settings);
//   mean FTRAN and BTRAN time (us) and result density over 1,000 unit
//   right-hand sides on the first basis;
//   the time (ms) of 100 updates on the first basis (the entering column's
//   FTRAN excluded), entering columns at random, leaving positions by the
//   largest pivot.
// The last lines give the sums and the ratios ours / KLU. The factor
// finishes a nucleus that reaches Lu::kDenseThreshold of its square densely,
// as in the solver; with --sparse it eliminates sparsely to the end.
// Usage: LuBench [--sparse] [problem ...] (all of the folder by default)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <klu.h>

#include "BenchSize.h"
#include "NetlibModel.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "simplex/lu/Lu.h"
#include "vector/SparseVector.h"

using namespace mipsolver;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct Totals {
    double oursTime = 0, kluTime = 0;
    double oursFill = 0, kluFill = 0, basisNnz = 0;
};

// The column-wise matrix of a loaded model, in an environment of its own
// whose pools fit the problem.
struct Problem {
    explicit Problem(MipModel& model)
        : rows(model.NumRows()), columns(model.NumColumns()), env(&root), matrix(&env, MemModuleMatrix) {
        env.SetConsoleOutput(false);
        env.GetMemory()->Resize(rows, columns, rows + columns);
        const Matrix& byRow = model.GetRowMatrix();
        std::vector<std::vector<std::pair<int32_t, double>>> lists(static_cast<size_t>(columns));
        for (int32_t i = 0; i < byRow.GetNumVectors(); ++i)
            for (int64_t e = byRow.GetBegins()[i]; e < byRow.GetBegins()[i] + byRow.GetLengths()[i]; ++e)
                if (byRow.GetValues()[e] != 0.0) lists[byRow.GetIndices()[e]].emplace_back(i, byRow.GetValues()[e]);
        matrix.AddRows(rows);
        for (const auto& list : lists) {
            std::vector<int32_t> index;
            std::vector<double> value;
            for (const auto& [i, v] : list) {
                index.push_back(i);
                value.push_back(v);
            }
            matrix.AppendColumn(static_cast<int32_t>(index.size()), index.data(), value.data(), false);
        }
        matrix.FlushPending();
    }

    int32_t rows;
    int32_t columns;
    RootEnv root;
    Env env;
    Matrix matrix;
};

std::vector<int32_t> seededHead(int32_t rows, int32_t columns, std::mt19937& rng) {
    std::vector<int32_t> order(static_cast<size_t>(columns));
    for (int32_t j = 0; j < columns; ++j) order[j] = j;
    std::shuffle(order.begin(), order.end(), rng);
    std::bernoulli_distribution structural(0.5);
    std::vector<int32_t> head(static_cast<size_t>(rows));
    size_t next = 0;
    for (int32_t i = 0; i < rows; ++i) head[i] = structural(rng) && next < order.size() ? rows + order[next++] : i;
    return head;
}

// The basis in compressed columns (slack of row i: -e_i), for KLU.
struct Csc {
    std::vector<int> begin, index;
    std::vector<double> value;
};

Csc basisCsc(const Matrix& matrix, int32_t rows, const std::vector<int32_t>& head) {
    Csc b;
    b.begin.push_back(0);
    for (int32_t v : head) {
        if (v < rows) {
            b.index.push_back(v);
            b.value.push_back(-1.0);
        } else {
            const int32_t j = v - rows;
            for (int64_t e = matrix.GetBegins()[j]; e < matrix.GetBegins()[j] + matrix.GetLengths()[j]; ++e) {
                b.index.push_back(matrix.GetIndices()[e]);
                b.value.push_back(matrix.GetValues()[e]);
            }
        }
        b.begin.push_back(static_cast<int>(b.index.size()));
    }
    return b;
}

void runProblem(const std::string& name, bool sparse, Totals& totals) {
    tarvek::test::NetlibModel loaded = tarvek::test::LoadNetlib(name);
    Problem problem(*loaded.model);
    const int32_t m = problem.rows;
    Lu lu(&problem.env, &problem.matrix);
    lu.Reset(m);
    if (sparse) lu.SetDenseThreshold(Lu::kDenseNever);

    double oursTime = 0, kluTime = 0, oursNnz = 0, kluNnz = 0, basisNnz = 0;
    std::vector<int32_t> first;
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed);
        std::vector<int32_t> head = seededHead(m, problem.columns, rng);
        // Repair first, so that both factorise the same nonsingular basis.
        while (lu.Factor(head.data(), false) == 1)
            for (int32_t d = 0; d < lu.GetDeficientCount(); ++d)
                head[lu.GetDeficientPairs()[d].position] = lu.GetDeficientPairs()[d].row;
        std::vector<int32_t> timed = head;
        const Clock::time_point start = Clock::now();
        lu.Factor(timed.data(), false);
        oursTime += seconds(start);
        oursNnz += static_cast<double>(lu.GetLStorage().Nonzeros() + lu.GetUMatrix().RowStore().Nonzeros());
        if (seed == 1) first = timed;

        Csc b = basisCsc(problem.matrix, m, head);
        basisNnz += static_cast<double>(b.index.size());
        klu_common common;
        klu_defaults(&common);
        const Clock::time_point kluStart = Clock::now();
        klu_symbolic* symbolic = klu_analyze(m, b.begin.data(), b.index.data(), &common);
        klu_numeric* numeric = symbolic ? klu_factor(b.begin.data(), b.index.data(), b.value.data(), symbolic, &common)
                                        : nullptr;
        kluTime += seconds(kluStart);
        if (numeric) kluNnz += static_cast<double>(numeric->lnz + numeric->unz - m + numeric->nzoff);
        klu_free_numeric(&numeric, &common);
        klu_free_symbolic(&symbolic, &common);
    }
    lu.Factor(first.data(), false);

    // Unit solves.
    SparseVector<double> rhs(problem.env, m, PoolRows, true);
    SparseVector<double> result(problem.env, m, PoolRows, true);
    std::mt19937 rng(99);
    std::uniform_int_distribution<int32_t> row(0, m - 1);
    double ftranTime = 0, btranTime = 0, ftranDensity = 0, btranDensity = 0;
    for (int r = 0; r < 1000; ++r) {
        rhs.Clear();
        rhs.Set(row(rng), 1.0);
        Clock::time_point start = Clock::now();
        lu.Ftran(rhs, result, LuSlotEnteringColumn, 1e-12, nullptr, true);
        ftranTime += seconds(start);
        ftranDensity += static_cast<double>(result.Nnz()) / m;
        start = Clock::now();
        lu.Btran(rhs, result, LuSlotRowOfInverse, 1e-12, true);
        btranTime += seconds(start);
        btranDensity += static_cast<double>(result.Nnz()) / m;
    }

    // Updates.
    std::vector<bool> basic(static_cast<size_t>(m + problem.columns), false);
    for (int32_t v : first) basic[v] = true;
    std::uniform_int_distribution<int32_t> column(0, problem.columns - 1);
    SparseVector<double> entering(problem.env, m, PoolRows, true);
    SparseVector<double> spike(problem.env, m, PoolRows, true);
    double updateTime = 0;
    int32_t updates = 0;
    for (int attempt = 0; updates < 100 && attempt < 10000 && lu.IsFactorValid(); ++attempt) {
        const int32_t j = column(rng);
        if (basic[m + j] || problem.matrix.GetLengths()[j] == 0) continue;
        entering.Clear();
        for (int64_t e = problem.matrix.GetBegins()[j]; e < problem.matrix.GetBegins()[j] + problem.matrix.GetLengths()[j];
             ++e)
            entering.Set(problem.matrix.GetIndices()[e], problem.matrix.GetValues()[e]);
        lu.FtranForUpdate(entering, result, spike, LuSlotEnteringColumn, 1e-12);
        int32_t q = -1;
        double alpha = 0.0;
        for (int32_t p = 0; p < result.Nnz(); ++p)
            if (std::fabs(result.Items()[p].value) > std::fabs(alpha)) {
                alpha = result.Items()[p].value;
                q = result.Items()[p].index;
            }
        if (q < 0 || std::fabs(alpha) < 1e-7) continue;
        basic[lu.GetHeadEntry(q)] = false;
        basic[m + j] = true;
        const Clock::time_point start = Clock::now();
        lu.Update(q, m + j, alpha, spike, 1e-12);
        updateTime += seconds(start);
        ++updates;
    }

    std::printf("%-10s %6d %8.0f %7.2f %7.2f %9.2f %9.2f %8.2f %6.3f %8.2f %6.3f %8.3f%s\n", name.c_str(), m, basisNnz,
                oursNnz / basisNnz, kluNnz / basisNnz, oursTime * 1e3, kluTime * 1e3, ftranTime * 1e3,
                ftranDensity / 1000, btranTime * 1e3, btranDensity / 1000, updateTime * 1e3,
                updates < 100 ? " (fewer updates)" : "");
    std::fflush(stdout);
    totals.oursTime += oursTime;
    totals.kluTime += kluTime;
    totals.oursFill += oursNnz;
    totals.kluFill += kluNnz;
    totals.basisNnz += basisNnz;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::vector<std::string> problems;
    bool sparse = false;
    for (int a = 1; a < argc; ++a) {
        if (std::string(argv[a]) == "--sparse")
            sparse = true;
        else
            problems.push_back(argv[a]);
    }
    if (problems.empty() && small) problems = {"afiro", "sc50a", "adlittle"};
    if (problems.empty()) problems = tarvek::test::NetlibProblems();
    if (problems.empty()) {
        std::fprintf(stderr, "no netlib problems found\n");
        return 1;
    }
    std::printf("%-10s %6s %8s %7s %7s %9s %9s %8s %6s %8s %6s %8s\n", "problem", "m", "nnz(B)", "fill", "fillKLU",
                "factor", "factKLU", "ftran", "dens", "btran", "dens", "100upd");
    std::printf("%-10s %6s %8s %7s %7s %9s %9s %8s %6s %8s %6s %8s\n", "", "", "(10)", "", "", "ms(10)", "ms(10)",
                "us/solve", "", "us/solve", "", "ms");
    Totals totals;
    for (const std::string& name : problems) {
        try {
            runProblem(name, sparse, totals);
        } catch (const std::exception& e) {
            std::printf("%-10s skipped: %s\n", name.c_str(), e.what());
        }
    }
    std::printf("\nsummed factor time: ours %.1f ms, KLU %.1f ms, ratio %.2f (target <= 2)\n", totals.oursTime * 1e3,
                totals.kluTime * 1e3, totals.oursTime / totals.kluTime);
    std::printf("summed fill: ours %.3f, KLU %.3f, ratio %.2f (target <= 1.5)\n", totals.oursFill / totals.basisNnz,
                totals.kluFill / totals.basisNnz, totals.oursFill / totals.kluFill);
    return 0;
}
