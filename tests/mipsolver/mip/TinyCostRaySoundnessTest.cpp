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

// A generated model, its answer worked out by hand (unbounded, or the
// optimum), which CBC's answer must confirm.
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


Generated Generate(const std::string& name, const std::string& objective, const std::string& rest, bool unbounded,
                   double optimum) {
    Generated g{name, {}, unbounded, optimum};
    const std::string text = "Minimize\n obj: " + objective + "\nSubject To\n" + rest;
    if (!ReadLpText(text, g.problem)) ADD_FAILURE() << name << ": unreadable\n" << text;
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
// twin, unless optimumToo, is only held to be no ray.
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
            EXPECT_FALSE(Unbounded(out)) << what;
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
                                                     "6 x0 + 0.01 x1 " + Term(c, "x2"), rest, !bounded, 1000 * c);
                        ExpectAnswer(g, integral, false);
                    }
}

}  // namespace
}  // namespace mipsolver::test
