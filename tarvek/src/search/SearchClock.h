#pragma once

#include <cstdint>

namespace tarvek {

// The clock of the search: the wall clock in whole seconds times 1000. Every
// budget, period and elapsed time of a solve is measured with it, so they all
// share its one-second resolution.
int64_t searchNow();

// Replaces the clock by a function (null restores the wall clock). For tests
// that need a clock they can step; not for use while a solve runs.
void setSearchClock(int64_t (*clock)());

}  // namespace tarvek
