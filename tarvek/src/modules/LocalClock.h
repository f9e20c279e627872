#pragma once

#include <cstdint>

namespace tarvek::qzp {

// The system clock to the microsecond, counted from 1970-01-01 00:00:00:
// universal time, or the local wall-clock time of the process's time zone.
int64_t utcMicrosecondsSinceEpoch();
int64_t localMicrosecondsSinceEpoch();
// Microseconds since local midnight, 0 to 86,399,999,999.
int64_t localMicrosecondsSinceMidnight();

}  // namespace tarvek::qzp
