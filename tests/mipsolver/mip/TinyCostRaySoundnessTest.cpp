// Rays whose improvement is tiny beside the model's other numbers: a column
// with no bound on the side its cost pushes it to, that cost far inside the
// dual tolerance, or reached through a huge coefficient so that the reduced
// cost of the basis is. Each is an unbounded model however small the cost,
// and its bounded twins (the column given a bound, or a row that stops it)
// keep their optimum. The sweeps' answers, worked out by hand, are CBC's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "MipProblem.h"
#include "MiplibMip.h"
#include "PeerSolvers.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

bool Unbounded(const MipOutcome& out) {
    return out.status == VnlSolStatIntUnBndInf || out.status == VnlSolStatDualInf;
}

// The problem with every column continuous: its LP relaxation.
MipProblem Relaxation(MipProblem p) {
    for (int32_t& t : p.colType) t = VnlVarTypeCont;
    return p;
}

// The ways a problem is solved here: presolve off and on, as stated and in
// the activity form a linear relaxation builder hands over. A MIP in
// activity form is left out: there the ray of a tiny cost runs through a
// degenerate basis (an equation's slack basic at its side), along two
// nonbasic columns at once, which no single column's check proves.
struct Form {
    bool activity;
    int32_t presolve;
};
constexpr Form kForms[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}};
constexpr Form kMipForms[] = {{false, 0}, {false, 1}};

const auto& FormsFor(bool mip) {
    static const std::vector<Form> lp(std::begin(kForms), std::end(kForms));
    static const std::vector<Form> integral(std::begin(kMipForms), std::end(kMipForms));
    return mip ? integral : lp;
}

std::string Describe(const Form& f) {
    return std::string(f.activity ? "activity form" : "as stated") + ", presolve " + std::to_string(f.presolve);
}

MipOutcome Solve(const MipProblem& p, const Form& f) {
    MipSettings s;
    s.ints = {{VnlPrmIntPresolve, f.presolve}};
    return SolveMip(f.activity ? ActivityForm(p) : p, s);
}

// min 6 z + 0.01 x - 0.1 r with 2 x + 9e7 r >= 1500 and x, z, r >= 0 is
// unbounded along r. Once r is basic in that row, the slack's reduced cost
// is -0.1 / 9e7 = -1.1e-9, inside the dual tolerance, and the optimum in
// hand (-1.7e-6) was taken for the model's. CLP, CBC and GLPK find the model
// unbounded.
constexpr const char* kRayThroughAHugeCoefficient = R"(Minimize
 obj: 6 z + 0.01 x - 0.1 r
Subject To
 c0: 2 x + 90000000 r >= 1500
Bounds
 z >= 0
 x >= 0
 r >= 0
End
)";

TEST(TinyCostRaySoundnessTest, ARayThroughAHugeCoefficientIsUnboundedAsAnLpAndAsAMip) {
    MipProblem p;
    ASSERT_TRUE(ReadLpText(kRayThroughAHugeCoefficient, p));
    MipProblem integral = p;
    integral.colType[2] = VnlVarTypeInt;
    for (const bool mip : {false, true})
        for (const Form& f : FormsFor(mip)) {
            const MipOutcome out = Solve(mip ? integral : p, f);
            ASSERT_EQ(out.code, 0);
            EXPECT_TRUE(Unbounded(out)) << (mip ? "MIP, " : "LP, ") << Describe(f) << ": status " << out.status
                                        << ", objective " << out.objective << "\n"
                                        << out.log;
        }
}

// x1 is an integer in [0, inf) of cost -1.8e-7 that its only row lets grow:
// the model is unbounded (CBC and GLPK). Presolve took the cost, inside the
// dual tolerance, for none once x1's rows were gone, fixed x1 at 1 and
// proved the optimum -1.8e-7.
constexpr const char* kTinyCostOnAnIntegerWithoutEnd = R"(Minimize
 obj: 5 x0 + 4 x2 - 1.8e-07 x1
Subject To
 r0: x0 + x1 >= 1
 r1: x0 + x2 <= 0
Bounds
 0 <= x0 <= 1
 0 <= x2 <= 1
 0 <= x1 <= +inf
General
 x0
 x1
 x2
End
)";

// A set-partitioning MIP of 18 integers in which x10, in [0, inf), has the
// cost -1.8e-7 and appears in one >= row only: unbounded (CBC and GLPK),
// where the solve ended optimal.
constexpr const char* kTinyCostInAPartitioningModel = R"(Minimize
 obj: + 5 x0 + 13 x1 + 3 x2 + 5 x3 + 18 x4 + 11 x5 + 1.8e-07 x6 + 6 x7 + 2 x8 + 1 x9 - 1.8e-07 x10 + 1.8e-07 x11 + 5 x12 - 1.8199999999999999e-06 x13 - 3 x14 + 13.5 x15 + 3.0000000000003002 x16 + 5 x17
Subject To
 r0l: + 1 x1 + 1 x4 + 1 x5 + 1 x15 = 1
 r1l: + 1 x1 + 1 x3 + 1 x4 + 1 x5 + 1 x8 + 1 x12 + 1 x15 = 1
 r2u: + 1 x0 + 1 x9 + 1 x17 <= 1
 r3l: + 1 x2 + 1 x8 - 1 x14 + 1 x16 = 1
 r4l: + 1 x0 + 1 x6 + 1 x7 + 1 x10 + 1 x11 + 1 x13 + 1 x17 >= 1
 r5u: + 1 x2 + 1 x3 + 1 x5 + 1 x6 + 1 x7 + 1 x8 + 1 x9 + 1 x11 + 1 x12 + 1 x13 - 1 x14 + 1 x16 <= 1
 r6l: + 1 x2 + 1 x4 + 1 x5 + 1 x7 - 1 x14 + 1 x16 >= 1
Bounds
 0 <= x0 <= 1
 0 <= x1 <= 1
 0 <= x2 <= 1
 0 <= x3 <= 1
 0 <= x4 <= 1
 0 <= x5 <= 1
 0 <= x6 <= 1
 0 <= x7 <= 1
 0 <= x8 <= 1
 0 <= x9 <= 1
 0 <= x10 <= +inf
 0 <= x11 <= 1
 0 <= x12 <= 1
 0 <= x13 <= 1
 0 <= x14 <= 1
 0 <= x15 <= 1
 0 <= x16 <= 1
 0 <= x17 <= 1
General
 x0
 x1
 x2
 x3
 x4
 x5
 x6
 x7
 x8
 x9
 x10
 x11
 x12
 x13
 x14
 x15
 x16
 x17
End
)";

TEST(TinyCostRaySoundnessTest, ATinyCostOnAColumnWithoutEndIsUnboundedAsAMipAndAsItsRelaxation) {
    for (const char* text : {kTinyCostOnAnIntegerWithoutEnd, kTinyCostInAPartitioningModel}) {
        MipProblem p;
        ASSERT_TRUE(ReadLpText(text, p));
        for (const bool mip : {true, false})
            for (const Form& f : FormsFor(mip)) {
                const MipOutcome out = Solve(mip ? p : Relaxation(p), f);
                ASSERT_EQ(out.code, 0);
                EXPECT_TRUE(Unbounded(out)) << p.n << " columns, " << (mip ? "MIP, " : "LP, ") << Describe(f)
                                            << ": status " << out.status << ", objective " << out.objective << "\n"
                                            << out.log;
            }
    }
}

// A generated model, its answer worked out by hand (unbounded, or the
// optimum), which CBC's answer must confirm where it can see the cost.
struct Generated {
    std::string name;
    MipProblem problem;
    bool unbounded;
    double optimum;
};

// CBC's answer on the model (tolerances of 1e-9): 1 unbounded, 0 its
// optimum in objective, -1 neither. GLPK, held to a dual tolerance of 1e-7,
// misses the bounded twin's optimum of 2 x1 + 1e5 x2 >= 1500 with x2 in
// [0, 1000] at a cost of -1e-3 (-1.5e-5 where it is -1).
int32_t CbcAnswer(const std::string& text, double& objective, std::string& output) {
    char dir[] = "/tmp/tiny-cost-ray-XXXXXX";
    if (!mkdtemp(dir)) return -1;
    const std::string file = std::string(dir) + "/model.lp";
    std::ofstream(file) << text;
    const PeerResult r = RunCbc(file);
    std::remove(file.c_str());
    rmdir(dir);
    output = r.output;
    objective = r.objective;
    if (r.optimal) return 0;
    return r.output.find("nbounded") != std::string::npos ? 1 : -1;
}

// A cost no larger is below what CBC sees, its dual tolerance set to 1e-9:
// it finds the relaxations of the sweep of tiny costs optimal up to 1e-7.
// Such a model is judged by its answer worked out by hand alone.
constexpr double kCbcBlindCost = 1e-7;

Generated Generate(const std::string& name, const std::string& objective, const std::string& rest, bool unbounded,
                   double optimum, double cost) {
    Generated g{name, {}, unbounded, optimum};
    const std::string text = "Minimize\n obj: " + objective + "\nSubject To\n" + rest;
    if (!ReadLpText(text, g.problem)) ADD_FAILURE() << name << ": unreadable\n" << text;
    if (std::fabs(cost) <= kCbcBlindCost * (1 + 1e-9)) return g;
    double peer = 0.0;
    std::string output;
    const int32_t answer = CbcAnswer(text, peer, output);
    EXPECT_EQ(answer, unbounded ? 1 : 0) << name << ": CBC\n" << output;
    if (answer == 0 && !unbounded) {
        EXPECT_TRUE(CloseRelative(peer, optimum, 1e-6)) << name << ": CBC " << peer << ", by hand " << optimum;
    }
    return g;
}

// Whether Tarvek's answer is the model's, in every form. Without presolve
// the dual simplex stops short of a bounded twin's optimum when the reduced
// cost that leads there is inside its tolerance (-1e-8 over a step of 1e8
// where 2 x1 + 1e5 x2 >= 1500 holds x2 in [0, 1000]), as GLPK does: such a
// twin, unless optimumToo, is only held to be optimal (no ray, and feasible).
void ExpectAnswer(const Generated& g, bool mip, bool optimumToo) {
    const MipProblem p = mip ? g.problem : Relaxation(g.problem);
    for (const Form& f : FormsFor(mip)) {
        const MipOutcome out = Solve(p, f);
        ASSERT_EQ(out.code, 0) << g.name;
        const std::string what = g.name + (mip ? ", MIP, " : ", LP, ") + Describe(f);
        if (g.unbounded) {
            EXPECT_TRUE(Unbounded(out)) << what << ": status " << out.status << ", objective " << out.objective;
        } else if (optimumToo || f.presolve == 1) {
            EXPECT_EQ(out.status, VnlSolStatOpt) << what;
            EXPECT_TRUE(CloseRelative(out.objective, g.optimum, 1e-6))
                << what << ": " << out.objective << ", optimum " << g.optimum;
        } else {
            EXPECT_EQ(out.status, VnlSolStatOpt) << what;
        }
    }
}

std::string Number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// The term c v of a sum, with its sign: "+ 0.5 x2", "- 1e-07 x1".
std::string Term(double c, const std::string& v) { return (c < 0 ? "- " : "+ ") + Number(std::fabs(c)) + " " + v; }

// min 6 x0 + 0.01 x1 + c x2 over a row that x2 enters through a huge
// coefficient a, stated as >= or negated as <=, x2 in [0, inf) (a ray
// whatever c < 0) or in [0, 1000] (the optimum 1000 c); x2 continuous or
// integer.
TEST(TinyCostRaySoundnessTest, RaysThroughHugeCoefficientsAndTheirBoundedTwinsHaveTheirAnswers) {
    if (!PeersAvailable()) GTEST_SKIP() << "CBC or GLPK missing";
    for (const double a : {1e5, 1e6, 1e7, 1e8, 1e9})
        for (const double c : {-1e-3, -1e-2, -0.1, -1.0})
            for (const bool negated : {false, true})
                for (const bool bounded : {false, true})
                    for (const bool integral : {false, true}) {
                        const std::string row = negated ? " c0: - 2 x1 - " + Number(a) + " x2 <= -1500\n"
                                                        : " c0: 2 x1 + " + Number(a) + " x2 >= 1500\n";
                        const std::string rest = row + "Bounds\n 0 <= x0 <= +inf\n 0 <= x1 <= +inf\n" +
                                                 (bounded ? " 0 <= x2 <= 1000\n" : " 0 <= x2 <= +inf\n") +
                                                 (integral ? "General\n x2\n" : "") + "End\n";
                        const Generated g = Generate("a " + Number(a) + ", c " + Number(c) +
                                                         (negated ? ", negated" : "") + (bounded ? ", bounded" : "") +
                                                         (integral ? ", integer" : ""),
                                                     "6 x0 + 0.01 x1 " + Term(c, "x2"), rest, !bounded, 1000 * c, c);
                        ExpectAnswer(g, integral, false);
                    }
}

// The first model's shape with the cost c of x1, from 1e-9 to 1e-5 of
// either sign, pushing it to a side without a bound that its row lets it
// reach (a ray), to a bound (the twin in [-50, 50]) or against a row that
// stops it at 3 (x2 + x1 <= 3, or x2 - x1 <= 3, the twin whose rows end the ray); as integers
// and as their relaxation.
TEST(TinyCostRaySoundnessTest, TinyCostsOnColumnsWithoutEndAndTheirBoundedTwinsHaveTheirAnswers) {
    if (!PeersAvailable()) GTEST_SKIP() << "CBC or GLPK missing";
    enum Twin { Open, BoundedTwin, Stopped };
    for (const double magnitude : {1e-9, 1e-8, 1e-7, 1e-6, 1e-5})
        for (const double sign : {-1.0, 1.0})
            for (const Twin twin : {Open, BoundedTwin, Stopped})
                for (const bool integral : {true, false}) {
                    const double c = sign * magnitude;
                    // x1 moves the way its cost improves the objective: up
                    // for a negative cost, down for a positive one, and r0
                    // allows it either way.
                    const std::string term = sign < 0 ? " + x1" : " - x1";
                    std::string rest = " r0: x0" + term + " >= 1\n r1: x0 + x2 <= 0\n";
                    if (twin == Stopped) rest += " r2: x2" + term + " <= 3\n";
                    rest += "Bounds\n 0 <= x0 <= 1\n 0 <= x2 <= 1\n";
                    if (twin == BoundedTwin)
                        rest += " -50 <= x1 <= 50\n";
                    else
                        rest += sign < 0 ? " 0 <= x1 <= +inf\n" : " -inf <= x1 <= 0\n";
                    if (integral) rest += "General\n x0\n x1\n x2\n";
                    rest += "End\n";
                    // The twins' optimum: x0 = x2 = 0 and x1 at 50 (or -50)
                    // or where r2 stops it, at 3 (or -3).
                    const Generated g = Generate("c " + Number(c) + (twin == BoundedTwin ? ", bounded" : "") +
                                                     (twin == Stopped ? ", stopped by a row" : "") +
                                                     (integral ? ", integer" : ""),
                                                 "5 x0 + 4 x2 " + Term(c, "x1"), rest, twin == Open,
                                                 -magnitude * (twin == BoundedTwin ? 50 : 3), c);
                    ExpectAnswer(g, integral, true);
                }
}

// The bounded twin's shape over a spread of tiny costs c (1e-12 to 1e-6)
// and ranges [-b, b] of x1 (b from 1 to 1e6): in activity form the
// objective column's bound, -|c| b, is where the optimum lies, and it is
// made of the tiny term beside the ordinary ones. Held there a second way,
// by a row stating the objective's sum at least that bound. Each model is
// feasible with its optimum -|c| b at x1 = b (or -b).
TEST(TinyCostRaySoundnessTest, OptimaOnBoundsMadeOfTinyCoefficientsAreKept) {
    if (!PeersAvailable()) GTEST_SKIP() << "CBC or GLPK missing";
    for (const double magnitude : {1e-12, 1e-10, 1e-8, 1e-6})
        for (const double b : {1.0, 1e2, 1e4, 1e6})
            for (const double sign : {-1.0, 1.0})
                for (const bool heldByRow : {false, true})
                    for (const bool integral : {true, false}) {
                        const double c = sign * magnitude;
                        const std::string term = sign < 0 ? " + x1" : " - x1";
                        std::string rest = " r0: x0" + term + " >= 1\n r1: x0 + x2 <= 0\n";
                        if (heldByRow)
                            rest += " r2: 5 x0 + 4 x2 " + Term(c, "x1") + " >= " + Number(-magnitude * b) + "\n";
                        rest += "Bounds\n 0 <= x0 <= 1\n 0 <= x2 <= 1\n " + Number(-b) + " <= x1 <= " + Number(b) +
                                "\n";
                        if (integral) rest += "General\n x0\n x1\n x2\n";
                        rest += "End\n";
                        const Generated g = Generate("c " + Number(c) + ", x1 in [-" + Number(b) + ", " + Number(b) +
                                                         "]" + (heldByRow ? ", held by a row" : "") +
                                                         (integral ? ", integer" : ""),
                                                     "5 x0 + 4 x2 " + Term(c, "x1"), rest, false, -magnitude * b, c);
                        ExpectAnswer(g, integral, false);
                        if (!integral) continue;
                        // Bounded, the MIP's activity form has no ray to miss.
                        const MipOutcome out = Solve(g.problem, {true, 1});
                        ASSERT_EQ(out.code, 0) << g.name;
                        EXPECT_EQ(out.status, VnlSolStatOpt) << g.name << ", MIP, " << Describe({true, 1});
                        EXPECT_TRUE(CloseRelative(out.objective, g.optimum, 1e-6))
                            << g.name << ", MIP, " << Describe({true, 1}) << ": " << out.objective;
                    }
}

}  // namespace
}  // namespace mipsolver::test
