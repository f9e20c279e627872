// The LP transform on the five largest netlib problems (by file size): for each,
// milliseconds of Scale + Unscale and of BuildDual + UndoDual, beside one
// MakeTranspose of the constraint matrix, and the ratio of the dual round trip
// to the transpose (the target is at most five transposes). Problems are read
// with GLPK's MPS reader. Best of five runs each.
// Usage: LpTransformBench [netlib folder], /work/shared/data/netlib by default.
#include <glpk.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "simplex/lu/Lu.h"
#include "solution/MipSolution.h"
#include "transform/LpTransform.h"

using namespace mipsolver;

namespace {

// Stands for a missing bound: -kInf below, kInf above.
constexpr double kInf = 1e30;

// The gzip file inflated into a temporary MPS file.
std::string inflate(const std::filesystem::path& gz) {
    // The stem drops only the last extension, so "afiro.mps.gz" becomes
    // "/tmp/lptransformbench-afiro.mps". The caller removes the file once the problem is read.
    const std::string out = "/tmp/lptransformbench-" + gz.stem().string();
    gzFile in = gzopen(gz.c_str(), "rb");
    std::ofstream file(out, std::ios::binary);
    char buffer[1 << 16];
    // Bytes inflated by one read: 0 at the end of the data and negative on an error, and either
    // ends the loop.
    int n;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) file.write(buffer, n);
    gzclose(in);
    return out;
}

// GLPK has five bound types; the default branch takes the remaining one, GLP_FX.
uint8_t keyOf(int type) {
    switch (type) {
        case GLP_FR:
            return VnlBndFr;
        case GLP_LO:
            return VnlBndLo;
        case GLP_UP:
            return VnlBndUp;
        case GLP_DB:
            return VnlBndRa;
        default:
            return VnlBndFx;
    }
}

// Copies a GLPK problem into the solver's own structures. Nothing keeps the GLPK pointer after the
// constructor, so the caller may delete that problem at once.
struct Problem {
    explicit Problem(glp_prob* p) : env(nullptr) {
        intPrm.SetDefaults();
        dblPrm.SetDefaults();
        intInfo.Init();
        dblInfo.Init();
        const int m = glp_get_num_rows(p), n = glp_get_num_cols(p);
        // Shared by rows and columns, which differ only in the getters passed in. GLPK numbers
        // both from 1 and RowColData from 0, hence k + 1 in each getter call.
        const auto fill = [](RowColData& d, int count, auto type, auto lo, auto up, auto cost) {
            d.Append(count);
            for (int k = 0; k < count; ++k) {
                const int t = type(k + 1);
                d.SetBoundKey(k, keyOf(t));
                // GLPK reports a missing side as plus or minus DBL_MAX, so the type decides when
                // kInf is written instead. A GLP_LO row with lower bound 3 becomes [3, 1e30].
                d.SetLowerBound(k, t == GLP_FR || t == GLP_UP ? -kInf : lo(k + 1));
                d.SetUpperBound(k, t == GLP_FR || t == GLP_LO ? kInf : up(k + 1));
                d.SetCost(k, cost(k + 1));
            }
        };
        fill(
            rows, m, [&](int i) { return glp_get_row_type(p, i); }, [&](int i) { return glp_get_row_lb(p, i); },
            [&](int i) { return glp_get_row_ub(p, i); }, [](int) { return 0.0; });
        fill(
            cols, n, [&](int j) { return glp_get_col_type(p, j); }, [&](int j) { return glp_get_col_lb(p, j); },
            [&](int j) { return glp_get_col_ub(p, j); }, [&](int j) { return glp_get_obj_coef(p, j); });
        matrix.AddRows(m);
        // GLPK fills these arrays from index 1 and leaves slot 0 unused; a column has at most m
        // entries, so m + 1 slots suffice.
        std::vector<int> ind(size_t(m) + 1);
        std::vector<double> val(size_t(m) + 1);
        std::vector<int32_t> rowsOf;
        for (int j = 1; j <= n; ++j) {
            const int len = glp_get_mat_col(p, j, ind.data(), val.data());
            rowsOf.assign(size_t(len), 0);
            // Shifts to indices from 0: a first entry in GLPK row 5 arrives as ind[1] = 5 and is
            // stored as rowsOf[0] = 4. The values need no shift, only a pointer that skips slot 0.
            for (int e = 0; e < len; ++e) rowsOf[e] = ind[e + 1] - 1;
            matrix.AppendColumn(len, rowsOf.data(), val.data() + 1, false);
        }
        // Pending changes are merged before the transpose is taken, so that both copies hold the
        // same entries.
        matrix.FlushPending();
        matrixT.MakeTranspose(matrix, true);
        solution.AddRows(m);
        solution.AddColumns(n);
        env.GetMemory()->Resize(uint64_t(m), uint64_t(n), uint64_t(m) + uint64_t(n));
    }

    // Each call makes a new transform over the same members, passed by address. A run must
    // therefore undo what it did, as Scale with Unscale and BuildDual with UndoDual, or the next
    // run would start from changed data.
    LpTransform transform() {
        return LpTransform(&env, rows.GetCount(), cols.GetCount(), &intPrm, &dblPrm, &rows, &cols, 0.0, &matrix,
                           &matrixT, &history, &lu, &solution, &intInfo, &dblInfo);
    }

    // Declared first because the members below take its address when they are built; it is also
    // destroyed last.
    Env env;
    PrmIntTable intPrm;
    PrmDbTable dblPrm;
    InfoIntTable intInfo;
    InfoDbTable dblInfo;
    RowColData rows{&env};
    RowColData cols{&env};
    Matrix matrix{&env, MemModuleMatrix};
    Matrix matrixT{&env, MemModuleMatrix};
    SimplexRunHistory history;
    Lu lu{&env, &matrix};
    MipSolution solution{&env};
};

// Returns the shortest of five runs, which is the least disturbed by other load on the machine.
// Everything in the body counts, including the construction of the transform.
template <class Body>
double bestMs(Body&& body) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    const std::filesystem::path folder = argc > 1 ? argv[1] : "/work/shared/data/netlib";
    std::vector<std::filesystem::path> files;
    // With an error code, a folder that cannot be opened yields an empty range instead of an
    // exception, and the run ends at the message below.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().string().ends_with(".mps.gz")) files.push_back(entry.path());
    if (files.empty()) {
        std::printf("no netlib file in %s\n", folder.c_str());
        return 0;
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::filesystem::file_size(a) > std::filesystem::file_size(b);
    });
    // The files are sorted from large to small, so the small run keeps the last two: of 90 files
    // the first 88 are erased. The minimum covers folders with fewer files, and in the other
    // branch keeps resize from adding empty paths.
    if (small) files.erase(files.begin(), files.end() - std::min<size_t>(files.size(), 2));
    else files.resize(std::min<size_t>(files.size(), 5));
    glp_term_out(GLP_OFF);
    std::printf("%-10s %8s %8s %9s | %12s %12s %12s %10s\n", "problem", "rows", "cols", "nonzeros", "scale+unsc ms",
                "dual+undo ms", "transpose ms", "dual/trans");
    for (const auto& gz : files) {
        const std::string mps = inflate(gz);
        glp_prob* p = glp_create_prob();
        // Tries the fixed MPS format first, then the free one. GLPK returns nonzero on failure, so
        // the problem is skipped only when both fail.
        if (glp_read_mps(p, GLP_MPS_DECK, nullptr, mps.c_str()) != 0 &&
            glp_read_mps(p, GLP_MPS_FILE, nullptr, mps.c_str()) != 0) {
            std::printf("%s: not read\n", gz.filename().c_str());
            glp_delete_prob(p);
            continue;
        }
        Problem lp(p);
        glp_delete_prob(p);
        std::filesystem::remove(mps);
        const double scaleMs = bestMs([&] {
            LpTransform t = lp.transform();
            t.Scale(false);
            t.Unscale(1e-6, 1e-6);
        });
        const double dualMs = bestMs([&] {
            LpTransform t = lp.transform();
            t.BuildDual();
            t.UndoDual();
        });
        // Lives outside the timed body, so later runs reuse the storage of the first and the best
        // time is normally that of a rebuild.
        Matrix target(&lp.env, MemModuleMatrix);
        const double transposeMs = bestMs([&] { target.MakeTranspose(lp.matrix, true); });
        // Two stems strip ".gz" and then ".mps". In the last column, a dual round trip of 2 ms
        // beside a transpose of 0.5 ms gives 4.00, within the target of five.
        std::printf("%-10s %8d %8d %9lld | %12.3f %12.3f %12.3f %10.2f\n", gz.stem().stem().c_str(),
                    lp.rows.GetCount(), lp.cols.GetCount(), static_cast<long long>(lp.matrix.GetStoredNonzeros()),
                    scaleMs, dualMs, transposeMs, dualMs / transposeMs);
    }
    return 0;
}
