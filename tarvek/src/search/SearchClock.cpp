#include "search/SearchClock.h"

#include <atomic>
#include <ctime>

namespace tarvek {

namespace {

int64_t wallClock() { return static_cast<int64_t>(std::time(nullptr)) * 1000; }

std::atomic<int64_t (*)()> activeClock{&wallClock};

}  // namespace

int64_t searchNow() { return activeClock.load(std::memory_order_relaxed)(); }

void setSearchClock(int64_t (*clock)()) { activeClock.store(clock != nullptr ? clock : &wallClock); }

}  // namespace tarvek
