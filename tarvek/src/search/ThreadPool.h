#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "kernel/KernelError.h"

namespace tarvek {

// A fixed set of worker threads that run pushed tasks (T has run(), which
// must not throw) and let the owner wait until every worker is idle. The
// rounds of a solve are built on it: the owner pushes one task per search
// thread and waits. Tasks are taken last-in-first-out; which worker runs
// which task is not fixed.
template <typename T>
class ThreadPool {
public:
    // Starts n workers; returns once all of them wait for work, so that a
    // new pool never reports a busy worker that has not started yet. A
    // worker the system cannot create (no memory or address space left for
    // its stack, a limit on threads) stops and joins those already started,
    // then throws KernelError SOLVER naming how far it came; the caller and
    // the process carry on.
    explicit ThreadPool(uint32_t n) {
        queue_.reserve(n);
        workers_.reserve(n);
        try {
            for (uint32_t i = 0; i < n; ++i) workers_.emplace_back([this] { workerLoop(); });
        } catch (const std::system_error& e) {
            stopWorkers();
            throw kernelError(QZ_ERROR_SOLVER, "Cannot start thread ", workers_.size() + 1, " of ", n,
                              " of the search: ", e.what(), ". Ask for fewer threads.");
        } catch (...) {
            stopWorkers();
            throw;
        }
        std::unique_lock lock(mutex_);
        idleChanged_.wait(lock, [&] { return nbIdle_ >= workers_.size(); });
    }

    // Stops the workers (tasks still queued are not run) and joins them.
    ~ThreadPool() { stopWorkers(); }

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues a task for a worker.
    void push(T* task) {
        bool wake;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(task);
            wake = nbIdle_ > 0;
        }
        if (wake) workAvailable_.notify_one();
    }

    // Returns when every worker is idle and nothing is queued.
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idleChanged_.wait(lock, [&] { return nbIdle_ >= workers_.size() && queue_.empty(); });
    }

    // Workers running a task; callable from any thread.
    uint32_t nbBusyWorkers() const {
        std::lock_guard lock(mutex_);
        return static_cast<uint32_t>(workers_.size()) - nbIdle_;
    }

    uint32_t size() const { return static_cast<uint32_t>(workers_.size()); }

private:
    void stopWorkers() noexcept {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        workAvailable_.notify_all();
        for (std::thread& worker : workers_) {
            try {
                worker.join();
            } catch (...) {
                // A failed join leaves nothing to undo; the pool goes anyway.
            }
        }
    }

    void workerLoop() {
        T* task = nullptr;
        while (pop(task)) task->run();
    }

    bool pop(T*& task) {
        std::unique_lock lock(mutex_);
        ++nbIdle_;
        for (;;) {
            if (stopping_) {
                idleChanged_.notify_all();
                return false;
            }
            if (!queue_.empty()) {
                --nbIdle_;
                task = queue_.back();
                queue_.pop_back();
                return true;
            }
            idleChanged_.notify_all();
            workAvailable_.wait(lock);
        }
    }

    std::condition_variable workAvailable_;
    std::condition_variable idleChanged_;
    mutable std::mutex mutex_;
    std::vector<T*> queue_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
    uint32_t nbIdle_ = 0;
};

}  // namespace tarvek
