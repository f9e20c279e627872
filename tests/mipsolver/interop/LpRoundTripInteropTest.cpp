// Small LPs with a coefficient or bound of 1/3, one per bound kind, written
// in LP format with the writer's default precision and read back by our LP
// reader, by glpsol and by cbc: the peers must find the optimum of the model
// that was written, and our reader must read every third exactly and give
// the model that optimum at its optimal point. The optima
// are whole numbers, which the peers print exactly; a writer that shortens
// 1/3 to a few digits moves every one of them by about 1e-5.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>

#include "../write/WriterFixture.h"
#include "PeerSolvers.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"

namespace mipsolver::test {
namespace {

using namespace tarvek;

constexpr double kThird = 1.0 / 3.0;
constexpr double kRelative = 1e-12;

struct RoundTripCase {
    const char* name;
    void (*build)(TestModel&);
    double optimum;  // of the model as built, with 1/3 exact to the last bit
    double x, y;     // an optimal point (y unused when the model has none)
};

// min 3x, x >= 1/3 (a lower bound only); the free column y keeps a row.
void lowerOnly(TestModel& t) {
    const int32_t x = t.Column("x", VnlBndLo, kThird, 0, 3, VnlVarTypeCont);
    const int32_t y = t.Column("y", VnlBndRa, 0, 1, 0, VnlVarTypeCont);
    t.Row("r", VnlBndLo, 0, 0, {x, y}, {1, 1});
}

// min -3x, x <= -1/3 (an upper bound only).
void upperOnly(TestModel& t) {
    const int32_t x = t.Column("x", VnlBndUp, 0, -kThird, -3, VnlVarTypeCont);
    t.Row("r", VnlBndUp, 0, 5, {x}, {1});
}

// min x, x free, x / 3 >= 1.
void freeColumn(TestModel& t) {
    const int32_t x = t.Column("x", VnlBndFr, 0, 0, 1, VnlVarTypeCont);
    t.Row("r", VnlBndLo, 1, 0, {x}, {kThird});
}

// min 3x + 3y, x = 1/3 fixed, x + y >= 1.
void fixedColumn(TestModel& t) {
    const int32_t x = t.Column("x", VnlBndFx, kThird, kThird, 3, VnlVarTypeCont);
    const int32_t y = t.Column("y", VnlBndLo, 0, 0, 3, VnlVarTypeCont);
    t.Row("r", VnlBndLo, 1, 0, {x, y}, {1, 1});
}

// min x over 1 <= x / 3 <= 2: the lower end binds.
void rangedRowLower(TestModel& t) {
    const int32_t x = t.Column("x", VnlBndLo, 0, 0, 1, VnlVarTypeCont);
    t.Row("r", VnlBndRa, 1, 2, {x}, {kThird});
}

// max x over 1 <= x / 3 <= 2 (minimising -x): the upper end binds.
void rangedRowUpper(TestModel& t) {
    const int32_t x = t.Column("x", VnlBndLo, 0, 0, -1, VnlVarTypeCont);
    t.Row("r", VnlBndRa, 1, 2, {x}, {kThird});
}

// min 3x, x >= 1/3, and a free row with a coefficient of 1/3 that binds nothing.
void freeRow(TestModel& t) {
    const int32_t x = t.Column("x", VnlBndLo, kThird, 0, 3, VnlVarTypeCont);
    const int32_t y = t.Column("y", VnlBndRa, 0, 1, 0, VnlVarTypeCont);
    t.Row("loose", VnlBndFr, 0, 0, {x, y}, {kThird, 1});
    t.Row("r", VnlBndLo, 0, 0, {x, y}, {1, 1});
}

const RoundTripCase kCases[] = {
    {"LowerOnly", lowerOnly, 3 * kThird, kThird, 0},
    {"UpperOnly", upperOnly, -3 * -kThird, -kThird, 0},
    {"FreeColumn", freeColumn, 1 / kThird, 1 / kThird, 0},
    {"FixedColumn", fixedColumn, 3 * kThird + 3 * (1 - kThird), kThird, 1 - kThird},
    {"RangedRowLowerEnd", rangedRowLower, 1 / kThird, 1 / kThird, 0},
    {"RangedRowUpperEnd", rangedRowUpper, -(2 / kThird), 2 / kThird, 0},
    {"FreeRow", freeRow, 3 * kThird, kThird, 0},
};

bool closeRelative(double a, double b) { return std::fabs(a - b) <= kRelative * std::max(1.0, std::fabs(b)); }

// What our LP reader makes of the file: whether every number near a third
// that it read is the very double written, and the status and objective of
// the model at the case's optimal point.
struct OurReading {
    bool thirdsExact = true;
    bool thirdSeen = false;
    QzSolutionStatus status = QZ_STATUS_INFEASIBLE;
    double objective = std::numeric_limits<double>::quiet_NaN();
};

OurReading ourReading(const std::string& path, const RoundTripCase& c) {
    OurReading result;
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    qz_set_advanced_param(s, "useAdvancedFormats", 1);
    qz_load_environment(s, path.c_str());
    const BModel& m = s->model();
    for (uint32_t e = 0; e < m.expressionCount(); ++e) {
        if (m.record(e).op != QZ_OP_CONST) continue;
        const double v = m.constantDoubleValue(e);
        for (const double third : {kThird, 1 / kThird, 2 / kThird}) {
            if (std::fabs(std::fabs(v) - third) > 1e-3 * third) continue;
            const bool exact = std::fabs(v) == third;
            result.thirdsExact = result.thirdsExact && exact;
            result.thirdSeen = result.thirdSeen || exact;
        }
    }
    // The writer states a ranged row as its terms minus a column in the range.
    for (const auto& [name, value] :
         {std::pair<const char*, double>{"x", c.x}, {"y", c.y}, {"r_range", kThird * c.x}}) {
        const int e = qz_get_expression_with_name(s, name);
        if (e >= 0 && qz_expr_get_operator(s, e) == QZ_OP_FLOAT) qz_expr_set_double_value(s, e, value);
    }
    result.status = qz_get_solution_status(s);
    result.objective = qz_expr_get_double_value(s, qz_get_objective(s, 0));
    qz_delete_solver(s);
    return result;
}

class LpRoundTripInteropTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LpRoundTripInteropTest, OurReaderGlpsolAndCbcFindTheWrittenOptimum) {
    if (!PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    const RoundTripCase& c = GetParam();
    TestModel t;
    c.build(t);
    const std::string path = TempPath(std::string("-roundtrip-") + c.name + ".lp");
    t.model->WriteProblem(path.c_str());
    const std::string text = ReadFile(path);

    const OurReading ours = ourReading(path, c);
    const PeerResult glpk = RunGlpsol(path, "--lp");
    const PeerResult cbc = RunCbc(path);
    std::remove(path.c_str());

    EXPECT_TRUE(ours.thirdSeen && ours.thirdsExact) << "our reader rounded a third\n" << text;
    EXPECT_NE(ours.status, QZ_STATUS_INFEASIBLE) << text;
    EXPECT_TRUE(closeRelative(ours.objective, c.optimum)) << "ours: " << ours.objective << " for " << c.optimum << "\n"
                                                          << text;
    ASSERT_TRUE(glpk.optimal) << glpk.output << text;
    EXPECT_TRUE(closeRelative(glpk.objective, c.optimum)) << "glpsol: " << glpk.objective << "\n" << text;
    ASSERT_TRUE(cbc.optimal) << cbc.output << text;
    EXPECT_TRUE(closeRelative(cbc.objective, c.optimum)) << "cbc: " << cbc.objective << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(BoundKinds, LpRoundTripInteropTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mipsolver::test
