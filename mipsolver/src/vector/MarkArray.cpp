#include "vector/MarkArray.h"

#include <algorithm>

namespace mipsolver {

void MarkArray::Advance(int32_t n) {
    if (size == 0) return;
    // In 64 bits: 3 * size passes the 32-bit range for maps of more than
    // 715,827,882 entries, where the limit is negative and every advance resets.
    const int64_t next = int64_t{stamp} + n;
    const int64_t limit = int64_t{2147483644} - 3 * size;
    if (next > limit) {
        std::fill(marks, marks + size, 0);
        stamp = 1;
    } else {
        stamp = static_cast<int32_t>(next);
    }
}

}  // namespace mipsolver
