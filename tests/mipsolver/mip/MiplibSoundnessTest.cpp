// The small MIPLIB 3 models solved by the MIP solver under seeds and with
// its components switched off one at a time (diving, cuts, presolve,
// probing, reduced-cost fixing), at gaps of zero, against CBC's optimum of
// each model, run in the test once per model. A run may stop at its node or
// simplex-iteration limit; whatever it ends with, it never claims an
// optimum other than CBC's, holds no incumbent below it, reports no bound
// above it and returns only solutions that meet the model.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MiplibMip.h"

namespace mipsolver::test {
namespace {

struct Variation {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> ints;
};

const std::vector<Variation>& Variations() {
    static const std::vector<Variation> variations = {
        {"default", {}},
        {"diving off", {{VnlPrmIntMipRootHeuristicDiving, 0}, {VnlPrmIntMipLocalNodeHeuristicDiving, 0}}},
        {"cuts off", {{VnlPrmIntMipCuts, 0}}},
        {"presolve off", {{VnlPrmIntPresolve, 0}}},
        {"diving and cuts off",
         {{VnlPrmIntMipRootHeuristicDiving, 0}, {VnlPrmIntMipLocalNodeHeuristicDiving, 0}, {VnlPrmIntMipCuts, 0}}},
        {"diving and presolve off",
         {{VnlPrmIntMipRootHeuristicDiving, 0}, {VnlPrmIntMipLocalNodeHeuristicDiving, 0}, {VnlPrmIntPresolve, 0}}},
        {"probing off", {{VnlPrmIntMipPresolveRootProbing, 0}, {VnlPrmIntMipLocalNodeProbing, 0}}},
        {"reduced-cost fixing off", {{VnlPrmIntMipReducedCostStrengthRoot, 0}, {VnlPrmIntMipReducedCostStrengthNode, 0}}},
    };
    return variations;
}

const Variation& VariationNamed(const std::string& name) {
    for (const Variation& v : Variations())
        if (name == v.name) return v;
    ADD_FAILURE() << "no variation " << name;
    return Variations().front();
}

// CBC's optimum of a model, run once per model and process.
bool CbcOptimum(const std::string& model, double& optimum) {
    static std::map<std::string, CbcResult> results;
    auto it = results.find(model);
    if (it == results.end()) it = results.emplace(model, RunCbc(MiplibMipPath(model), "-timeMode elapsed -sec 300")).first;
    optimum = it->second.objective;
    return it->second.optimal;
}

// Solves the model under each seed with the variation and checks what the
// run claims against CBC's optimum.
void ExpectSoundRuns(const std::string& model, const Variation& variation, const std::vector<int32_t>& seeds) {
    if (MiplibMipFolder().empty()) GTEST_SKIP() << "no MIPLIB 3 folder";
    MipProblem p;
    ASSERT_TRUE(ReadMiplibMip(model, p)) << model;
    double optimum = 0.0;
    ASSERT_TRUE(CbcOptimum(model, optimum)) << "cbc did not solve " << model;
    const double tol = 1e-6 * (1.0 + std::fabs(optimum));
    for (const int32_t seed : seeds) {
        const std::string what = model + ", " + variation.name + ", seed " + std::to_string(seed);
        MipSettings s;
        s.ints = {{VnlPrmIntMipMaxNodes, 5000}, {VnlPrmIntMipMaxSimIter, 2000000}, {VnlPrmIntRandomSeed, seed}};
        s.ints.insert(s.ints.end(), variation.ints.begin(), variation.ints.end());
        s.dbls = {{VnlPrmDbMipTolRelGap, 1e-16}, {VnlPrmDbMipTolAbsGap, 0.0}};
        const MipOutcome o = SolveMip(p, s);
        // A limit ends a run without a proof, which is no failure.
        EXPECT_TRUE(o.code == 0 || o.code == static_cast<int32_t>(VnlRetMaxNodes) ||
                    o.code == static_cast<int32_t>(VnlRetSimIterLimit))
            << what << ": code " << o.code;
        if (o.status == VnlSolStatOpt) {
            EXPECT_NEAR(o.objective, optimum, tol) << what << ": a wrong optimum";
        }
        EXPECT_NE(o.status, VnlSolStatIntInf) << what << ": a feasible model proved infeasible";
        EXPECT_LE(o.Info(VnlInfoDbMipBoundLP), optimum + tol) << what << ": a bound above the optimum";
        if (o.InfoInt(VnlInfoIntMipNumSol) > 0) {
            EXPECT_GE(o.objective, optimum - tol) << what << ": an incumbent below the optimum";
        }
        // Every incumbent the run returns, its solution and each one of its
        // pool, meets the rows at 1e-6 (1 + |side|).
        EXPECT_EQ(IncumbentsMissingModel(p, o, 1e-6), "") << what << ": an incumbent misses the model";
    }
}

// A few cases in the regular suite: the settings of a wrong proof once seen
// on flugpl (diving off, seed 1235), and one variation on each of three
// other quick models.
TEST(MiplibSoundnessTest, QuickModelsUnderSwitchedOffComponents) {
    ExpectSoundRuns("flugpl", VariationNamed("diving off"), {1235});
    ExpectSoundRuns("p0033", VariationNamed("cuts off"), {1, 1235});
    ExpectSoundRuns("egout", VariationNamed("presolve off"), {1});
    ExpectSoundRuns("gt2", VariationNamed("diving and presolve off"), {2});
}

// The broad sweep: every variation under two seeds, one test per model.
class MiplibSoundnessLongTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MiplibSoundnessLongTest, EveryVariationAndSeedKeepsCbcsOptimum) {
    for (const Variation& v : Variations()) ExpectSoundRuns(GetParam(), v, {1, 1235});
}

// The models CBC solves within seconds; those the solver does not close
// within the limits (p0548, vpm2, bell5, enigma) still have their bounds
// and incumbents checked.
INSTANTIATE_TEST_SUITE_P(Miplib3, MiplibSoundnessLongTest,
                         ::testing::Values("p0033", "flugpl", "egout", "gt2", "mod008", "p0282", "p0201", "misc03",
                                           "stein27", "lseu", "rgn", "khb05250", "fixnet6", "dcmulti", "fiber",
                                           "enigma", "bell5", "p0548", "vpm2"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace mipsolver::test
