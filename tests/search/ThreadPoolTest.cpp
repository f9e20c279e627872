// The worker pool of the rounds: every pushed task runs once, waitIdle is the
// fence after the last one, and destruction never runs what is still queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "../support/CappedChild.h"
#include "kernel/KernelError.h"
#include "search/ThreadPool.h"

namespace tarvek {
namespace {

struct CountingTask {
    std::atomic<int>* runs;
    std::atomic<bool>* release = nullptr;
    void run() {
        if (release != nullptr) {
            while (!release->load()) std::this_thread::yield();
        }
        runs->fetch_add(1);
    }
};

// A worker the system cannot create: the pool stops and joins the workers it
// started and says how far it came, the process lives on, and a smaller pool
// works.
TEST(ThreadPoolTest, AWorkerThatCannotBeCreatedIsAnErrorAndTheStartedOnesAreJoined) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the cap";
#endif
    // Stacks of 64 MiB under 256 MiB of room: at most 4 of the 1000 fit.
    const std::string failure = testing::runCappedChild(uint64_t{256} << 20, size_t{64} << 20, []() -> std::string {
        const size_t threads = testing::threadCount();
        try {
            ThreadPool<CountingTask> pool(1000);
            return "1000 workers started";
        } catch (const KernelError& e) {
            if (e.code() != QZ_ERROR_SOLVER || e.message().rfind("Cannot start thread ", 0) != 0 ||
                e.message().find(" of 1000 of the search: ") == std::string::npos) {
                return "error " + std::to_string(e.code()) + ": " + e.message();
            }
        }
        if (testing::threadCount() != threads) {
            return "workers left running: " + std::to_string(testing::threadCount() - threads);
        }
        ThreadPool<CountingTask> pool(2);
        std::atomic<int> runs{0};
        CountingTask tasks[2] = {{&runs}, {&runs}};
        for (CountingTask& t : tasks) pool.push(&t);
        pool.waitIdle();
        return runs.load() == 2 ? "" : "a pool of 2 ran " + std::to_string(runs.load()) + " tasks";
    });
    EXPECT_EQ(failure, "");
}

TEST(ThreadPoolTest, ANewPoolIsIdle) {
    for (uint32_t n : {1u, 3u, 8u}) {
        ThreadPool<CountingTask> pool(n);
        EXPECT_EQ(pool.size(), n);
        EXPECT_EQ(pool.nbBusyWorkers(), 0u);
        pool.waitIdle();
    }
}

TEST(ThreadPoolTest, EveryPushedTaskRunsOncePerRound) {
    constexpr uint32_t kWorkers = 4;
    ThreadPool<CountingTask> pool(kWorkers);
    std::vector<std::atomic<int>> runs(kWorkers);
    std::vector<CountingTask> tasks;
    for (auto& r : runs) tasks.push_back({&r});
    for (int round = 1; round <= 50; ++round) {
        for (auto& t : tasks) pool.push(&t);
        pool.waitIdle();
        for (auto& r : runs) ASSERT_EQ(r.load(), round);
        EXPECT_EQ(pool.nbBusyWorkers(), 0u);
    }
}

TEST(ThreadPoolTest, BusyWorkersAreCountedUntilTheirTaskReturns) {
    ThreadPool<CountingTask> pool(2);
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    CountingTask blocked{&runs, &release};
    pool.push(&blocked);
    while (pool.nbBusyWorkers() == 0) std::this_thread::yield();
    EXPECT_EQ(pool.nbBusyWorkers(), 1u);
    release = true;
    pool.waitIdle();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(pool.nbBusyWorkers(), 0u);
}

TEST(ThreadPoolTest, DestructionLeavesQueuedTasksUnrun) {
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    CountingTask blocked{&runs, &release};
    std::vector<CountingTask> queued(5, CountingTask{&runs});
    {
        ThreadPool<CountingTask> pool(1);
        pool.push(&blocked);
        while (pool.nbBusyWorkers() == 0) std::this_thread::yield();
        for (auto& t : queued) pool.push(&t);
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release = true;
        });
        // The destructor sets the stop flag first, so the worker leaves
        // after the blocked task instead of taking the queued ones.
        releaser.detach();
    }
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace tarvek
