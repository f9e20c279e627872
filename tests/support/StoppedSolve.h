#pragma once

// A solve stopped a fixed time after its phase began, by the phase's time
// limit or by qz_stop from another thread, and the delay from the stop to
// the solve's return: shared by the stop test and the stop benchmark.

#include <atomic>
#include <chrono>
#include <thread>

#include "api/qzapi.h"

namespace tarvek::testing {

struct StoppedSolve {
    // Whether the phase began; the delay means nothing otherwise.
    bool started = false;
    // Seconds from the stop to the return; negative when the solve ended
    // before the stop.
    double delay = 0.0;
};

// Adds one phase to the closed solver s and solves it, stopped `after` the
// phase began; the caller sets the threads, seed and parameters before.
inline StoppedSolve solveStoppedAfter(BSolver* s, std::chrono::seconds after, bool byTimeLimit) {
    using Clock = std::chrono::steady_clock;
    struct PhaseClock {
        std::atomic<bool> started{false};
        Clock::time_point at;
        static void onStart(BSolver*, QzCallbackType, void* data) {
            auto* self = static_cast<PhaseClock*>(data);
            if (self->started.load(std::memory_order_relaxed)) return;
            self->at = Clock::now();
            self->started.store(true, std::memory_order_release);
        }
    };
    qz_phase_set_time_limit(s, qz_add_phase(s), byTimeLimit ? static_cast<int>(after.count()) : 600);
    PhaseClock phase;
    qz_add_callback(s, QZ_CALLBACK_PHASE_STARTED, &PhaseClock::onStart, &phase);
    std::atomic<bool> solving{true};
    Clock::time_point stoppedAt{};
    std::thread stopper;
    if (!byTimeLimit) {
        stopper = std::thread([&] {
            while (!phase.started.load(std::memory_order_acquire) && solving.load(std::memory_order_acquire))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!phase.started.load(std::memory_order_acquire)) return;
            std::this_thread::sleep_until(phase.at + after);
            stoppedAt = Clock::now();
            qz_stop(s);
        });
    }
    qz_solve(s);
    const Clock::time_point end = Clock::now();
    solving.store(false, std::memory_order_release);
    if (stopper.joinable()) stopper.join();
    StoppedSolve out;
    out.started = phase.started.load(std::memory_order_acquire);
    if (!out.started) return out;
    if (byTimeLimit) stoppedAt = phase.at + after;
    out.delay = std::chrono::duration<double>(end - stoppedAt).count();
    return out;
}

}  // namespace tarvek::testing
