// A solve of the lexicographic model of the structured benchmark, written as
// a user writes it: 15 sites serving a limited number of customers each, 50
// customers, fewest sites first and total distance second, one phase per
// objective. On one thread with a fixed seed and an iteration limit per
// phase (a million: most iterations are cheap moves, the sub-MIP move
// getting the share of the work its new bests earn it), the first phase
// reaches the fewest sites and the second the shortest distance with them,
// both computed independently in two stages by the LP/MIP solver. The
// search seed is one draw of many: on this instance 9 of the seeds 1 to 10
// end at the shortest distance (the tenth 4.7 % above it).

#include <vector>

#include "ApiTestSupport.h"
#include "../support/StructuredModels.h"

namespace tarvek {
namespace {

using testing::LexicographicSites;

class StructuredSolveTest : public ApiTest {};

TEST_F(StructuredSolveTest, OnePhasePerObjectiveReachesTheTwoStageOptimum) {
    const auto f = LexicographicSites::generate(2);
    const auto reference = f.twoStageOptimum();
    expectNoReport();
    ASSERT_TRUE(reference.proved);
    BSolver* s = qz_create_solver();
    qz_set_verbosity(s, 0);
    const auto e = f.build(s, true);
    qz_close(s);
    qz_set_nb_threads(s, 1);
    qz_set_seed(s, 1);
    for (int objective = 0; objective < 2; ++objective) {
        const int phase = qz_add_phase(s);
        qz_phase_set_optimized_objective(s, phase, objective);
        qz_phase_set_iteration_limit(s, phase, 1000000);
    }
    qz_solve(s);
    expectNoReport();
    ASSERT_GE(qz_get_solution_status(s), QZ_STATUS_FEASIBLE);
    EXPECT_EQ(qz_expr_get_int_value(s, e.sitesUsed), reference.sites);
    const long long distance = qz_expr_get_int_value(s, e.totalDistance);
    EXPECT_GE(distance, reference.distance);
    EXPECT_LE(static_cast<double>(distance), 1.01 * static_cast<double>(reference.distance))
        << "two-stage optimum " << reference.distance;
    qz_delete_solver(s);
}

}  // namespace
}  // namespace tarvek
