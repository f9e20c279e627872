// Random calls of the flat interface, as a careless host program would make
// them: models of every scalar, array and list operator with extreme
// constants, misused arguments, parameters, phases, solves, value reads and
// changes, native functions that fail on some arguments, continuous models
// searched by coordinate search, solves with the LP/MIP task ("global").
// Every call must return, normally (errors through the callback), and after
// every solve the status and the objective values it left must be those the
// solver computes again from the same decisions. The suite also runs under
// ThreadSanitizer with more seeds (TARVEK_RANDOM_CALL_CASES), each case under
// a watchdog.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/RandomApiCaller.h"
#include "ApiTestSupport.h"
#include "api/qzapi.h"

namespace tarvek {
namespace {

using randomapi::RandomCaller;

class FlatRandomCallTest : public ::testing::TestWithParam<uint64_t> {
protected:
    // Reports are expected by the thousand: only counted.
    static void count(QzErrorCode, const char*, const char*, const char*, int, void* userData) {
        ++*static_cast<int*>(userData);
    }
    int reports = 0;
    void SetUp() override { qz_set_exception_callback(&count, &reports); }
    void TearDown() override { qz_set_exception_callback(nullptr, nullptr); }
};

// Ends the process when a case takes longer than a solve that never returns
// would let it: the report names the seed.
class Watchdog {
public:
    Watchdog(uint64_t seed, std::chrono::seconds limit)
        : thread_([this, seed, limit] {
              std::unique_lock lock(mutex_);
              if (!wake_.wait_for(lock, limit, [this] { return done_; })) {
                  std::cerr << "seed " << seed << " still running after " << limit.count() << " s" << std::endl;
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

TEST_P(FlatRandomCallTest, SolvesLeaveWhatTheSolverComputesAgain) {
    Watchdog watchdog(GetParam(), std::chrono::seconds(300));
    RandomCaller caller(GetParam(), GetParam() % 2 == 0);
    const std::vector<std::string> failures = caller.run(3000);
    EXPECT_GT(caller.solves(), 0);
    EXPECT_GT(reports, 0);
    std::cout << caller.solves() << " solves, " << caller.verbosityChanges() << " verbosity changes from callbacks\n";
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// Seeds 1 to 40 (or to TARVEK_RANDOM_CALL_CASES), and seeds of a wider sweep
// that once found a fault (200, 500: a comparison dropped as a bound on a
// decision although it was not one; 187: a comparison of a stored objective
// whose tolerance read the objective's uncomputed terms, a second value pass
// inside the first that never ended).
std::vector<uint64_t> seeds() {
    std::vector<uint64_t> all;
    uint64_t cases = 40;
    if (const char* text = std::getenv("TARVEK_RANDOM_CALL_CASES")) cases = std::max(1ull, std::strtoull(text, nullptr, 10));
    for (uint64_t seed = 1; seed <= cases; ++seed) all.push_back(seed);
    for (uint64_t seed : {187, 200, 500}) {
        if (seed > cases) all.push_back(seed);
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Seeds, FlatRandomCallTest, ::testing::ValuesIn(seeds()));

}  // namespace
}  // namespace tarvek
