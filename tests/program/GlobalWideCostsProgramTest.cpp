// LP files whose costs span up to ten decades, given to the tarvek program
// with the LP/MIP task on, as a user runs them: each ends "Optimal solution"
// at its optimum, worked out by hand. The presolve of the task's relaxation
// once scaled the objective until the small costs fell inside the LP's dual
// tolerance, and a point 3% short of the optimum was reported optimal.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRunner.h"

namespace tarvek::program {
namespace {

namespace fs = std::filesystem;

// min small x0 - mid x1 + 6000 x2 + big x3
// with -3e6 <= 50000 x0 - 400000 x1 + 0.01 x3 <= 1e7, x0 in [0, 300],
// x1 in [0, 40], x2 in [200, 300], x3 binary. The rows give
// 8 x1 - 60 <= x0 <= 8 x1 + 200 (x3 moves them by 2e-7); as mid > 8 small,
// x1 = 40, x0 = 260, x2 = 200 and x3 = 0: 1.2e6 + 260 small - 40 mid.
struct WideCosts {
    double small, mid, big;
    bool maximise;  // the same model as max of the negated objective
};

std::string lpText(const WideCosts& w) {
    const double sign = w.maximise ? -1.0 : 1.0;
    const auto term = [](double v, const char* column) {
        return std::string(v < 0 ? " - " : " + ") + std::to_string(std::fabs(v)) + " " + column;
    };
    std::string t = w.maximise ? "Maximize\n obj:" : "Minimize\n obj:";
    t += term(sign * w.small, "x0") + term(-sign * w.mid, "x1") + term(sign * 6000, "x2") + term(sign * w.big, "x3");
    t += "\nSubject To\n";
    t += " c0: 50000 x0 - 400000 x1 + 0.01 x3 >= -3000000\n";
    t += " c1: 50000 x0 - 400000 x1 + 0.01 x3 <= 10000000\n";
    t += "Bounds\n 0 <= x0 <= 300\n 0 <= x1 <= 40\n 200 <= x2 <= 300\nBinary\n x3\nEnd\n";
    return t;
}

// The number after `label` in the output; NaN when absent.
double numberAfter(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) return NAN;
    return std::strtod(out.c_str() + at + label.size(), nullptr);
}

TEST(GlobalWideCostsProgramTest, EndsOptimalAtTheOptimum) {
    const std::vector<WideCosts> cases = {
        {0.04, 900, 90000, false}, {0.04, 900, 90000, true}, {0.4, 9, 900, false},
        {0.004, 900, 9e6, false},  {0.0004, 9, 90000, true}, {0.04, 9, 9e6, true},
    };
    char pattern[] = "/tmp/tarvek-wide-costs-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const fs::path dir(made);
    for (const WideCosts& w : cases) {
        const std::string text = lpText(w);
        std::ofstream(dir / "model.lp") << text;
        const ProgramRun run = runProgram({"model.lp", "qzAdvancedParams=useAdvancedFormats:1,global:1",
                                           "qzNbThreads=1", "qzSeed=0", "qzIterationLimit=300000"},
                                          dir.string());
        ASSERT_EQ(run.exitCode, 0) << text << run.err;
        const double optimum = (w.maximise ? -1.0 : 1.0) * (1.2e6 + 260 * w.small - 40 * w.mid);
        const double objective = numberAfter(run.out, "Optimal solution: obj = ");
        EXPECT_NEAR(objective, optimum, 1e-6 * std::fabs(optimum))
            << text << run.out.substr(run.out.size() > 600 ? run.out.size() - 600 : 0);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace tarvek::program
