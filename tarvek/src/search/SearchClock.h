#pragma once

#include <cstdint>

namespace tarvek {

// The clock of the search: a monotonic clock in milliseconds. Every budget,
// period and elapsed time of a solve is measured with it.
int64_t searchNow();

// Replaces the clock by a function (null restores the monotonic clock). For
// tests that need a clock they can step; not for use while a solve runs.
void setSearchClock(int64_t (*clock)());

}  // namespace tarvek
