/*
 * Reads the real-time clock once per call and turns it into whole microseconds, shifted by the
 * time zone's current offset for local time.
 */
#include "modules/LocalClock.h"

#include <ctime>

namespace tarvek::qzp {

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int64_t kMicrosecondsPerDay = 86400 * kMicrosecondsPerSecond;

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

int64_t microseconds(const timespec& t, int64_t offsetSeconds) {
    return (static_cast<int64_t>(t.tv_sec) + offsetSeconds) * kMicrosecondsPerSecond + t.tv_nsec / 1000;
}

}  // namespace

int64_t utcMicrosecondsSinceEpoch() { return microseconds(now(), 0); }

int64_t localMicrosecondsSinceEpoch() {
    timespec t = now();
    tm local{};
    time_t seconds = t.tv_sec;
    localtime_r(&seconds, &local);
    return microseconds(t, local.tm_gmtoff);
}

int64_t localMicrosecondsSinceMidnight() {
    int64_t r = localMicrosecondsSinceEpoch() % kMicrosecondsPerDay;
    // C++ remainders take the sign of the dividend, so one microsecond before a midnight earlier
    // than 1970 gives -1, which becomes 86,399,999,999.
    return r < 0 ? r + kMicrosecondsPerDay : r;
}

}  // namespace tarvek::qzp
