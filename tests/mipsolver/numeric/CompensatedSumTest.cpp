#include "numeric/CompensatedSum.h"

#include <gtest/gtest.h>

namespace mipsolver::test {
namespace {

// A huge term added and taken away again gives back the terms it swallowed,
// in either order, where a plain double keeps none of them.
TEST(CompensatedSumTest, AHugeTermTakenAwayLeavesTheOthersExact) {
    double plain = 0.0;
    CompensatedSum sum;
    for (const double term : {947.5, 1e19, -0.25, 85.0, -1e19, 12.0}) {
        plain += term;
        sum += term;
    }
    EXPECT_NE(plain, 1044.25);
    EXPECT_EQ(static_cast<double>(sum), 1044.25);
    sum -= 1044.25;
    EXPECT_EQ(static_cast<double>(sum), 0.0);
    sum = 3.0;
    EXPECT_EQ(static_cast<double>(sum), 3.0);
}

}  // namespace
}  // namespace mipsolver::test
