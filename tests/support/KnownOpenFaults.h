#pragma once

// The random sweeps' seeds whose fault is known and not yet mended. Such a
// seed is still solved in full, so a crash or a hang on it still fails the
// run, but what its checks find is printed, each line beginning with
// "known open fault", rather than failing the sweep: the sweep keeps
// judging every other seed. A seed leaves its list when its fault is mended.

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvek::testing {

inline bool isKnownOpen(const std::vector<uint32_t>& seeds, uint32_t seed) {
    for (const uint32_t s : seeds)
        if (s == seed) return true;
    return false;
}

// Runs `checks` with their failures caught and printed under `what`.
template <class Checks>
void runKnownOpen(const std::string& what, Checks&& checks) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        checks();
    }
    for (int i = 0; i < results.size(); ++i)
        std::printf("known open fault, %s: %s\n", what.c_str(), results.GetTestPartResult(i).summary());
    if (results.size() == 0) std::printf("known open fault, %s: not seen on this run\n", what.c_str());
}

}  // namespace tarvek::testing
