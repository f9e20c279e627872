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

}  // namespace
}  // namespace mipsolver
