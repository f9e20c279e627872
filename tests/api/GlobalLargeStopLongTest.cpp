// Stops of a solve with "global" on a set-partitioning model of 40 rows and
// 90,000 booleans: the LP/MIP task's presolve, root LP, dives (a fixed column
// fixes the thousands of columns that share its rows, and the dive takes them
// all back), RINS's fixings and probing each run for seconds on it, and each
// must end at a stop. Stopped by the phase's time limit and by qz_stop from
// another thread, at two points of the task's root; each stop must return
// within seconds, where a step that missed its look at the clock would run
// on for tens. The sub-second figures are LargeStopBench's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../support/SetModelsFlat.h"
#include "../support/StoppedSolve.h"
#include "api/qzapi.h"

namespace tarvek {
namespace {

// What a stop may take: a checked build returns in 0.4 to 0.8 s on an idle
// machine, but the test shares the machine with the whole suite (a load of
// 45 on 16 cores made it 2.85 s), and a sanitizer slows the steps between
// two looks at the clock several times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kStopSeconds = 15.0;
#else
constexpr double kStopSeconds = 6.0;
#endif

TEST(GlobalLargeStopLongTest, ASetPartitionOfNinetyThousandColumnsStopsWithinSeconds) {
    const testing::SetSystem model = testing::setPartitioning(40, 90000, 40, 11);
    struct Stop {
        int after;
        bool byTimeLimit;
    };
    for (const Stop stop : {Stop{4, true}, Stop{4, false}, Stop{12, true}, Stop{12, false}}) {
        SCOPED_TRACE("stopped after " + std::to_string(stop.after) + " s by " +
                     (stop.byTimeLimit ? "the time limit" : "qz_stop"));
        BSolver* s = qz_create_solver();
        qz_set_verbosity(s, 0);
        testing::buildFlat(s, model);
        qz_close(s);
        qz_set_advanced_param(s, "global", 1);
        qz_set_nb_threads(s, 2);
        qz_set_seed(s, 1);
        const testing::StoppedSolve run =
            testing::solveStoppedAfter(s, std::chrono::seconds(stop.after), stop.byTimeLimit);
        ASSERT_TRUE(run.started);
        EXPECT_LT(run.delay, kStopSeconds);
        // The planted partitions are solutions: no stop proves the model
        // has none.
        EXPECT_NE(qz_get_solution_status(s), QZ_STATUS_INCONSISTENT);
        qz_delete_solver(s);
    }
}

}  // namespace
}  // namespace tarvek
