// The written files of a small MIP, solved by GLPK and CBC.

#include <gtest/gtest.h>

#include <unistd.h>

#include "PeerSolvers.h"
#include "WriterFixture.h"

namespace mipsolver::test {
namespace {

struct PeerCase {
    const char* extension;
    bool maximise;
    double expected;  // what both peers must find
};

class PeerFixtureTest : public ::testing::TestWithParam<PeerCase> {};

TEST_P(PeerFixtureTest, BothPeersFindTheOptimum) {
    if (!PeersAvailable()) GTEST_SKIP() << "glpsol or cbc is not installed";
    const PeerCase& c = GetParam();
    TestModel t;
    BuildPeerFixture(t, c.maximise);
    const std::string path = TempPath(std::string("-fixture") + c.extension);
    t.model->WriteProblem(path.c_str());
    const std::string text = ReadFile(path);
    const PeerResult glpk = RunGlpsol(path, GlpsolFlagFor(path));
    const PeerResult cbc = RunCbc(path);
    std::remove(path.c_str());
    ASSERT_TRUE(glpk.optimal) << glpk.output << text;
    EXPECT_NEAR(glpk.objective, c.expected, 1e-9) << text;
    ASSERT_TRUE(cbc.optimal) << cbc.output << text;
    EXPECT_NEAR(cbc.objective, c.expected, 1e-9) << text;
}

// A maximisation stays one in LP; MPS minimises the negated objective.
INSTANTIATE_TEST_SUITE_P(Forms, PeerFixtureTest,
                         ::testing::Values(PeerCase{".lp", false, -3}, PeerCase{".mps", false, -3},
                                           PeerCase{".lp.gz", false, -3}, PeerCase{".mps.gz", false, -3},
                                           PeerCase{".lp", true, 10.5}, PeerCase{".mps", true, -10.5},
                                           PeerCase{".lp.gz", true, 10.5}, PeerCase{".mps.gz", true, -10.5}));

}  // namespace
}  // namespace mipsolver::test
