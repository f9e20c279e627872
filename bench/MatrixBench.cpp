// The LP/MIP solver's sparse matrix beside a plain counting sort of the same
// coordinate triplets:
//   1. n deferred coefficients (10,000,000 by default) at random positions of a
//      100,000 x 100,000 matrix, merged by GetNumNonzeros: nanoseconds and peak
//      bytes per coefficient (the matrix's memory module; for the counting
//      sort its count and output arrays; the triplet input is left out of
//      both);
//   2. MakeTranspose of the merged matrix: GB/s, counting 12 bytes read and 12
//      written per entry, beside the counting sort turning its columns into rows;
//   3. the tall case: 100,000 and then 1,000,000 deferred coefficients into 10
//      columns of 1,000,000 rows, one call each, then the merge: nanoseconds per
//      coefficient, which stay flat when the load is linear in the count.
// Usage: MatrixBench [millions of coefficients], 10 by default.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchSize.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/Env.h"

using namespace mipsolver;

namespace {

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Triplets {
    std::vector<int32_t> rows, cols;
    std::vector<double> values;
};

Triplets randomTriplets(int64_t n, int32_t rows, int32_t cols, uint64_t seed) {
    Triplets t;
    t.rows.resize(size_t(n));
    t.cols.resize(size_t(n));
    t.values.resize(size_t(n));
    std::mt19937_64 rng(seed);
    for (int64_t k = 0; k < n; ++k) {
        t.rows[k] = int32_t(rng() % uint64_t(rows));
        t.cols[k] = int32_t(rng() % uint64_t(cols));
        t.values[k] = 1.0 + double(rng() % 1000);
    }
    return t;
}

// Compressed major vectors of the triplets by counting sort on the major index.
struct Compressed {
    std::vector<int64_t> starts;
    std::vector<int32_t> indices;
    std::vector<double> values;

    int64_t bytes() const {
        return int64_t(starts.capacity() * sizeof(int64_t) + indices.capacity() * sizeof(int32_t) +
                       values.capacity() * sizeof(double));
    }
};

Compressed countingSort(int64_t n, int32_t majors, const int32_t* major, const int32_t* minor, const double* value) {
    Compressed c;
    c.starts.assign(size_t(majors) + 1, 0);
    for (int64_t k = 0; k < n; ++k) ++c.starts[size_t(major[k]) + 1];
    for (int32_t j = 0; j < majors; ++j) c.starts[size_t(j) + 1] += c.starts[size_t(j)];
    c.indices.resize(size_t(n));
    c.values.resize(size_t(n));
    std::vector<int64_t> next(c.starts.begin(), c.starts.end() - 1);
    for (int64_t k = 0; k < n; ++k) {
        const int64_t p = next[size_t(major[k])]++;
        c.indices[size_t(p)] = minor[k];
        c.values[size_t(p)] = value[k];
    }
    return c;
}

// The transpose of compressed columns: compressed rows.
Compressed transposeByCountingSort(const Compressed& c, int32_t rows) {
    Compressed t;
    const int32_t cols = int32_t(c.starts.size()) - 1;
    const int64_t n = c.starts.back();
    t.starts.assign(size_t(rows) + 1, 0);
    for (int64_t p = 0; p < n; ++p) ++t.starts[size_t(c.indices[size_t(p)]) + 1];
    for (int32_t i = 0; i < rows; ++i) t.starts[size_t(i) + 1] += t.starts[size_t(i)];
    t.indices.resize(size_t(n));
    t.values.resize(size_t(n));
    std::vector<int64_t> next(t.starts.begin(), t.starts.end() - 1);
    for (int32_t j = 0; j < cols; ++j)
        for (int64_t p = c.starts[size_t(j)]; p < c.starts[size_t(j) + 1]; ++p) {
            const int64_t q = next[size_t(c.indices[size_t(p)])]++;
            t.indices[size_t(q)] = j;
            t.values[size_t(q)] = c.values[size_t(p)];
        }
    return t;
}

void loadAndTranspose(int64_t n) {
    const int32_t dim = 100000;
    const Triplets tr = randomTriplets(n, dim, dim, 12345);
    std::printf("%lld deferred coefficients at random positions of a %d x %d matrix\n", (long long)n, dim, dim);

    Env env(nullptr);
    const MemStatistics& stats = env.GetMemory()->Manager().Statistics();
    Matrix m(&env, MemModuleMatrix);
    m.AddRows(dim);
    m.AddColumns(dim);
    auto start = std::chrono::steady_clock::now();
    for (int64_t k = 0; k < n; ++k) m.SetCoefficient(tr.rows[k], tr.cols[k], tr.values[k], true);
    const double setTime = seconds(start);
    start = std::chrono::steady_clock::now();
    const int64_t nz = m.GetNumNonzeros();
    const double mergeTime = seconds(start);
    const double ours = setTime + mergeTime;
    const double oursPeak = double(stats.MaxBytes(MemModuleMatrix));

    start = std::chrono::steady_clock::now();
    const Compressed csc = countingSort(n, dim, tr.cols.data(), tr.rows.data(), tr.values.data());
    const double sortTime = seconds(start);
    const double sortPeak = double(csc.bytes() + int64_t(dim) * int64_t(sizeof(int64_t)));  // and its cursor array

    std::printf("  %-28s %10s %10s %12s\n", "", "ns/coef", "bytes/coef", "entries");
    std::printf("  %-28s %10.1f %10.1f %12lld   (set %.1f + merge %.1f ns/coef)\n", "Matrix deferred + merge",
                1e9 * ours / double(n), oursPeak / double(n), (long long)nz, 1e9 * setTime / double(n),
                1e9 * mergeTime / double(n));
    std::printf("  %-28s %10.1f %10.1f %12lld\n", "counting sort", 1e9 * sortTime / double(n), sortPeak / double(n),
                (long long)csc.starts.back());
    std::printf("  ratio %.2f (target <= 3)\n\n", ours / sortTime);

    // Transposition: the first into a fresh matrix, then the best of three
    // rebuilds that reuse its storage.
    Matrix t(&env, MemModuleMatrix);
    start = std::chrono::steady_clock::now();
    t.MakeTranspose(m, true);
    const double first = seconds(start);
    double best = first;
    for (int r = 0; r < 3; ++r) {
        start = std::chrono::steady_clock::now();
        t.MakeTranspose(m, true);
        best = std::min(best, seconds(start));
    }
    double sortBest = 1e30;
    for (int r = 0; r < 3; ++r) {
        start = std::chrono::steady_clock::now();
        const Compressed csr = transposeByCountingSort(csc, dim);
        sortBest = std::min(sortBest, seconds(start));
        if (csr.starts.back() != n) std::printf("bad transpose\n");
    }
    const double bytes = 24.0 * double(nz);
    std::printf("MakeTranspose of the merged matrix (%lld entries)\n", (long long)nz);
    std::printf("  %-28s %8.2f GB/s (first, into a fresh matrix %.2f GB/s)\n", "Matrix::MakeTranspose",
                bytes / best / 1e9, bytes / first / 1e9);
    std::printf("  %-28s %8.2f GB/s\n", "counting sort", 24.0 * double(n) / sortBest / 1e9);
    std::printf("  ratio %.2f (target <= 1.5)\n\n", best / sortBest);
}

void tall() {
    const int32_t rows = 1000000;
    const int32_t cols = 10;
    std::printf("Tall case: deferred coefficients into %d columns of %d rows, one call each\n", cols, rows);
    std::printf("  %12s %10s %10s %10s\n", "coefficients", "ns/coef", "set", "merge");
    for (int64_t n : {100000, 1000000}) {
        const Triplets tr = randomTriplets(n, rows, cols, 777);
        Env env(nullptr);
        Matrix m(&env, MemModuleMatrix);
        m.AddRows(rows);
        m.AddColumns(cols);
        auto start = std::chrono::steady_clock::now();
        for (int64_t k = 0; k < n; ++k) m.SetCoefficient(tr.rows[k], tr.cols[k], tr.values[k], true);
        const double setTime = seconds(start);
        start = std::chrono::steady_clock::now();
        m.GetNumNonzeros();
        const double mergeTime = seconds(start);
        std::printf("  %12lld %10.1f %10.1f %10.1f\n", (long long)n, 1e9 * (setTime + mergeTime) / double(n),
                    1e9 * setTime / double(n), 1e9 * mergeTime / double(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    const double millions = argc > 1 ? std::atof(argv[1]) : small ? 0.1 : 10.0;
    loadAndTranspose(int64_t(millions * 1e6));
    tall();
    return 0;
}
