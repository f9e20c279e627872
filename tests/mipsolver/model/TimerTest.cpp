#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "model/Timer.h"

namespace mipsolver {
namespace {

TEST(TimerTest, ElapsedIsNeverNegativeAndGrows) {
    Timer timer;
    timer.Restart();
    const double first = timer.Elapsed();
    EXPECT_GE(first, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(timer.Elapsed(), first + 0.002);
}

TEST(TimerTest, ACopyMeasuresFromTheSameStart) {
    Timer original;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Timer copy = original;
    original.Restart();
    EXPECT_GE(copy.Elapsed(), 0.005);
    EXPECT_LT(original.Elapsed(), copy.Elapsed());
}

// Each lap measures from the end of the one before: the laps add up to the
// time since the start, with no gap and no overlap.
TEST(TimerTest, LapsMeasureFromTheEndOfTheLastLap) {
    Timer timer;
    const Timer start = timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const double first = timer.Lap();
    EXPECT_GE(first, 0.003);
    EXPECT_LT(timer.Elapsed(), start.Elapsed());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double before = start.Elapsed();
    const double second = timer.Lap();
    const double after = start.Elapsed();
    EXPECT_GE(second, 0.002);
    EXPECT_GE(first + second, before);
    EXPECT_LE(first + second, after + 1e-12);
}

}  // namespace
}  // namespace mipsolver
