// MIP presolve on the MIPLIB 3 models p0033, p0201, p0282, p0548, lseu,
// mod008, enigma, vpm2, egout, misc03, stein27 and fixnet6 (--small: p0033,
// lseu and egout; a model named on the command line: that one alone).
//
// Per model: rows, columns, nonzeros and integers before presolve, after our
// PresolveMip (the presolved problem written as ".pre.lp") and after CBC's
// preprocessing ("Cgl0004I processed model has ..." of "cbc FILE -solve
// -quit", Debian coinor-cbc, same run); our presolve time; CBC's solve time
// and optimum on our presolved file (divided by our objective scale) and on
// the original. Then the summed CBC times, and the models where the rows plus
// columns we remove reach 0.8x CBC's preprocessing.
// Targets: every optimum equal; CBC's summed time on our files at most 1.0x
// its time on the originals; removals at least 0.8x CBC's on two thirds of
// the models.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchSize.h"
#include "LogCapture.h"
#include "NetlibModel.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"

using namespace mipsolver;

namespace {

struct Size {
    long rows = -1, cols = -1, nonzeros = -1, integers = -1;
};

struct CbcRun {
    bool optimal = false;
    double objective = 0, seconds = 0;
    Size processed;
};

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

double numberAfter(const std::string& text, const std::string& marker, bool last = false) {
    const size_t at = last ? text.rfind(marker) : text.find(marker);
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at + marker.size());
}

CbcRun runCbc(const std::string& file) {
    CbcRun r;
    const auto start = std::chrono::steady_clock::now();
    const std::string out = run("cbc '" + file + "' -solve -quit 2>&1");
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.optimal = out.find("Optimal solution found") != std::string::npos;
    r.objective = numberAfter(out, "Objective value:");
    // "Cgl0004I processed model has R rows, C columns (I integer (B of which
    // binary)) and N elements"
    const size_t at = out.find("Cgl0004I processed model has ");
    if (at != std::string::npos) {
        long rows, cols, ints, nz;
        const char* s = out.c_str() + at + 29;
        if (std::sscanf(s, "%ld rows, %ld columns (%ld integer", &rows, &cols, &ints) == 3) {
            r.processed.rows = rows, r.processed.cols = cols, r.processed.integers = ints;
            const size_t and_ = out.find(" and ", at);
            if (and_ != std::string::npos && std::sscanf(out.c_str() + and_ + 5, "%ld elements", &nz) == 1)
                r.processed.nonzeros = nz;
        }
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = bench::takeSmall(argc, argv);
    std::vector<std::string> models = {"p0033", "p0201", "p0282", "p0548",  "lseu",    "mod008",
                                       "enigma", "vpm2", "egout", "misc03", "stein27", "fixnet6"};
    if (small) models = {"p0033", "lseu", "egout"};
    for (int k = 1; k < argc; ++k)
        if (argv[k][0] != '-') models = {argv[k]};
    if (tarvek::test::MiplibFolder().empty() || std::system("cbc -quit > /dev/null 2>&1") != 0) {
        std::printf("MipPresolveBench: no MIPLIB 3 folder or no cbc; nothing measured\n");
        return 0;
    }
    std::printf("%-8s %28s %28s %28s %9s %22s %22s %s\n", "model", "before r/c/nz/int", "ours r/c/nz/int",
                "cbc r/c/nz/int", "ours s", "cbc on ours s / opt", "cbc on orig s / opt", "agree");
    double sumOurs = 0, sumOrig = 0;
    int32_t reach = 0, counted = 0, wrong = 0;
    for (const std::string& name : models) {
        tarvek::test::NetlibModel loaded = tarvek::test::LoadMiplib(name);
        MipModel& model = *loaded.model;
        model.GetEnv().SetConsoleOutput(false);
        model.SetPrmInt(VnlPrmIntLogLevel, 6);
        const std::string base = "/tmp/mippresolvebench_" + name;
        Size before, ours;
        double scale = 1.0, seconds = 0;
        {
            mipsolver::test::LogCapture log(model.GetEnv());
            const auto start = std::chrono::steady_clock::now();
            model.WriteProblem((base + ".pre.lp").c_str());
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::string text = log.Text();
            before.rows = static_cast<long>(numberAfter(text, "Problem to be optimized has "));
            const size_t c = text.find("Problem to be optimized has ");
            if (c != std::string::npos) {
                long r, n, z;
                if (std::sscanf(text.c_str() + c + 28, "%ld constraints %ld variables and %ld", &r, &n, &z) == 3)
                    before.rows = r, before.cols = n, before.nonzeros = z;
            }
            before.integers = static_cast<long>(numberAfter(text, "Problem has "));
            const size_t p = text.find("Presolved problem has ");
            if (p != std::string::npos) {
                long r, n, z;
                if (std::sscanf(text.c_str() + p + 22, "%ld constraints %ld variables and %ld", &r, &n, &z) == 3)
                    ours.rows = r, ours.cols = n, ours.nonzeros = z;
                const size_t q = text.find("Presolved problem has ", p + 1);
                if (q != std::string::npos) ours.integers = static_cast<long>(numberAfter(text.substr(q), "has "));
            }
            const double s = numberAfter(text, "objective scale ", true);
            if (std::isfinite(s) && s > 0) scale = s;
        }
        const std::string presolved = base + ".lp";
        const CbcRun a = runCbc(tarvek::test::MiplibPath(name));
        const CbcRun b = runCbc(presolved);
        std::remove(presolved.c_str());
        const bool agree = a.optimal && b.optimal &&
                           std::fabs(b.objective / scale - a.objective) <= 1e-6 * std::max(1.0, std::fabs(a.objective));
        if (!agree) ++wrong;
        sumOurs += b.seconds;
        sumOrig += a.seconds;
        const long oursRemoved = (before.rows - ours.rows) + (before.cols - ours.cols);
        const long cbcRemoved = (before.rows - a.processed.rows) + (before.cols - a.processed.cols);
        if (a.processed.rows >= 0) {
            ++counted;
            if (oursRemoved >= 0.8 * cbcRemoved) ++reach;
        }
        const auto sz = [](const Size& s) {
            char t[64];
            std::snprintf(t, sizeof t, "%ld/%ld/%ld/%ld", s.rows, s.cols, s.nonzeros, s.integers);
            return std::string(t);
        };
        std::printf("%-8s %28s %28s %28s %9.3f %9.2f / %-10.6g %9.2f / %-10.6g %s\n", name.c_str(), sz(before).c_str(),
                    sz(ours).c_str(), sz(a.processed).c_str(), seconds, b.seconds, b.objective / scale, a.seconds,
                    a.objective, agree ? "yes" : "NO");
        std::fflush(stdout);
    }
    std::printf("CBC summed seconds: on our presolved files %.2f, on the originals %.2f (ratio %.2f, target <= 1.0)\n",
                sumOurs, sumOrig, sumOrig > 0 ? sumOurs / sumOrig : 0.0);
    std::printf("rows+columns removed >= 0.8x CBC's preprocessing on %d of %d models (target: two thirds)\n", reach,
                counted);
    std::printf("optima that differ: %d\n", wrong);
    return wrong == 0 ? 0 : 1;
}
