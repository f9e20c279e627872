/*
 * Reads milliseconds through an atomic function pointer, which starts at the steady clock and can
 * be swapped while other threads read it without a data race.
 */
#include "search/SearchClock.h"

#include <atomic>
#include <chrono>

namespace tarvek {

namespace {

int64_t monotonicClock() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

std::atomic<int64_t (*)()> activeClock{&monotonicClock};

}  // namespace

int64_t searchNow() { return activeClock.load(std::memory_order_relaxed)(); }

void setSearchClock(int64_t (*clock)()) { activeClock.store(clock != nullptr ? clock : &monotonicClock); }

}  // namespace tarvek
