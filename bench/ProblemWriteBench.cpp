// Writes a 200,000 x 200,000 model with 2,000,000 nonzeros, built through
// MipModel::SetCoefficient, as LP, MPS, LP.gz and MPS.gz, and GLPK's writer
// (the same model through its library) beside it: time and size of each file
// and the ratio of the times.

#include <glpk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "model/BoundKey.h"
#include "model/MipModel.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The result is wall time from a steady clock, so a change of the system time during the work
// cannot distort it.
double timed(const std::function<void()>& work) {
    const Clock::time_point start = Clock::now();
    work();
    return seconds(start);
}

// Megabytes here are 10^6 bytes. file_size throws when the file does not exist, so a writer that
// left no file ends the bench instead of printing a size.
double megabytes(const std::string& path) { return std::filesystem::file_size(path) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    using namespace mipsolver;
    // A row count given as argument takes precedence over the --small size. The model is square,
    // so this one number also sets the columns.
    const int32_t m = argc > 1 ? std::atoi(argv[1]) : small ? 2000 : 200000;
    const int32_t n = m;
    const int64_t perRow = 10;
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same sequence on each
    // run. Columns, values, costs and row bounds draw from it in turn; adding or moving one draw
    // changes everything generated after it.
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    std::vector<int32_t> rowOf, colOf;
    std::vector<double> valueOf;
    for (int32_t i = 0; i < m; ++i)
        for (int64_t k = 0; k < perRow; ++k) {
            rowOf.push_back(i);
            // Columns are drawn with replacement, so a row can name the same column twice and end
            // with fewer than 10 distinct positions.
            colOf.push_back(static_cast<int32_t>(next() % static_cast<uint32_t>(n)));
            // Draws of 0 to 1999 map to about -100 to 185.6: 0 gives -100, 1999 gives 185.57, and
            // 700 gives exactly 0.
            valueOf.push_back(static_cast<double>(next() % 2000) / 7.0 - 100.0);
        }
    std::vector<double> costs(static_cast<size_t>(n)), lower(static_cast<size_t>(m)), upper(static_cast<size_t>(m));
    std::vector<int32_t> rowKeys(static_cast<size_t>(m)), colKeys(static_cast<size_t>(n), VnlBndRa);
    std::vector<double> colLower(static_cast<size_t>(n), 0.0), colUpper(static_cast<size_t>(n), 10.0);
    for (int32_t j = 0; j < n; ++j) costs[j] = static_cast<double>(next() % 1000) / 3.0;
    for (int32_t i = 0; i < m; ++i) {
        rowKeys[i] = i % 3 == 0 ? VnlBndLo : i % 3 == 1 ? VnlBndUp : VnlBndFx;
        // Both sides get the same number, so whichever side the row's key uses, the bound is that
        // number.
        lower[i] = upper[i] = static_cast<double>(next() % 100);
    }

    RootEnv root;
    MipModel model(&root);
    model.GetEnv().SetConsoleOutput(false);
    const double build = timed([&] {
        model.AddRows(m);
        model.AddColumns(n);
        model.SetColumnCosts(costs.data());
        model.SetColumnBoundKeys(colKeys.data());
        model.SetColumnLowerBounds(colLower.data());
        model.SetColumnUpperBounds(colUpper.data());
        model.SetRowBoundKeys(rowKeys.data());
        model.SetRowLowerBounds(lower.data());
        model.SetRowUpperBounds(upper.data());
        for (size_t k = 0; k < rowOf.size(); ++k) model.SetCoefficient(rowOf[k], colOf[k], valueOf[k]);
        // The count is asked for inside the timed work, so anything the model puts off until its
        // first query is charged to the build.
        uint64_t nz = 0;
        model.GetNumNonzeros(&nz);
    });
    uint64_t nz = 0;
    model.GetNumNonzeros(&nz);
    std::printf("model: %d rows, %d columns, %llu nonzeros, built in %.2f s\n", m, n,
                static_cast<unsigned long long>(nz), build);

    glp_term_out(GLP_OFF);
    glp_prob* glpk = glp_create_prob();
    glp_add_rows(glpk, m);
    glp_add_cols(glpk, n);
    // GLPK numbers rows and columns from 1, hence the j + 1. A new GLPK column is fixed at zero,
    // so the bounds 0 to 10 must be set to match colLower and colUpper.
    for (int32_t j = 0; j < n; ++j) {
        glp_set_obj_coef(glpk, j + 1, costs[j]);
        glp_set_col_bnds(glpk, j + 1, GLP_DB, 0.0, 10.0);
    }
    for (int32_t i = 0; i < m; ++i)
        glp_set_row_bnds(glpk, i + 1, rowKeys[i] == VnlBndLo ? GLP_LO : rowKeys[i] == VnlBndUp ? GLP_UP : GLP_FX,
                         lower[i], upper[i]);
    {
        // GLPK refuses repeated positions: keep the last value of each.
        std::vector<int> ia(1), ja(1);
        // Element 0 of the three arrays is a placeholder, because glp_load_matrix reads them from
        // index 1.
        std::vector<double> ar(1);
        for (int32_t i = 0; i < m; ++i) {
            int32_t count = 0;
            // The length is fetched first to size the buffers that GetRow fills.
            model.GetRowLength(i, &count);
            std::vector<int32_t> idx(static_cast<size_t>(count));
            std::vector<double> val(static_cast<size_t>(count));
            model.GetRow(i, &count, idx.data(), val.data());
            for (int32_t k = 0; k < count; ++k) {
                ia.push_back(i + 1);
                ja.push_back(idx[k] + 1);
                ar.push_back(val[k]);
            }
        }
        // The placeholder is not an entry, so the count passed is one less than the array size.
        glp_load_matrix(glpk, static_cast<int>(ia.size() - 1), ia.data(), ja.data(), ar.data());
    }

    const std::string folder = std::filesystem::temp_directory_path() / "problem-write-bench";
    std::filesystem::create_directories(folder);
    struct Form {
        const char* ext;
        std::function<void(const std::string&)> glpkWrite;
    };
    // GLPK compresses by itself when the file name ends in .gz, so the plain and compressed forms
    // share the same calls.
    const Form forms[] = {
        {".lp", [&](const std::string& p) { glp_write_lp(glpk, nullptr, p.c_str()); }},
        {".mps", [&](const std::string& p) { glp_write_mps(glpk, GLP_MPS_FILE, nullptr, p.c_str()); }},
        {".lp.gz", [&](const std::string& p) { glp_write_lp(glpk, nullptr, p.c_str()); }},
        {".mps.gz", [&](const std::string& p) { glp_write_mps(glpk, GLP_MPS_FILE, nullptr, p.c_str()); }},
    };
    std::printf("%-8s %10s %10s %10s %10s %7s\n", "form", "ours s", "ours MB", "GLPK s", "GLPK MB", "ratio");
    for (const Form& f : forms) {
        const std::string ours = folder + "/ours" + f.ext;
        const std::string theirs = folder + "/glpk" + f.ext;
        const double ourTime = timed([&] { model.WriteProblem(ours.c_str()); });
        const double glpkTime = timed([&] { f.glpkWrite(theirs); });
        // The ratio is our time over GLPK's: 0.5 s against 2.0 s prints 0.25, so below 1 means
        // ours is faster.
        std::printf("%-8s %10.2f %10.1f %10.2f %10.1f %7.2f\n", f.ext, ourTime, megabytes(ours), glpkTime,
                    megabytes(theirs), ourTime / glpkTime);
    }
    glp_delete_prob(glpk);
    std::filesystem::remove_all(folder);
    return 0;
}
