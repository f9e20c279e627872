#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"

namespace mipsolver {

// Checks of the arguments that callers pass to the model interface. Each one
// returns, or throws an Exc whose code names the fault and whose trace holds
// the one record of its creation. Ranges are half open: lo is allowed, hi is not.

// VnlRetNullPtr when the pointer is null.
void CheckNotNull(const void* pointer);

// VnlRetIndexSmall when i < lo, else VnlRetIndexLarge when i >= hi.
void CheckIndex(int32_t i, int32_t lo, int32_t hi);

// CheckIndex on each of the n indices in array order, stopping at the first
// faulty one. A count of 0 or less checks nothing and does not read the array.
void CheckIndexList(int32_t n, const int32_t* indices, int32_t lo, int32_t hi);

// CheckIndexList, then, unless duplicates are allowed, VnlRetIndexDup for an
// index given twice. The marks grow to at least hi entries and are all 0 again
// when the check returns or throws.
void CheckIndexList(int32_t n, const int32_t* indices, int32_t lo, int32_t hi, MemVector<int32_t>& marks,
                    bool allowDuplicates);

// VnlRetIndexSmall when v < m.
void CheckAtLeast(int32_t v, int32_t m);

// VnlRetNan when any of the n values is a NaN; infinities pass.
void CheckNoNan(int32_t n, const double* values);

// n sparse vectors in compressed form: vector k holds the entries from
// starts[k] to starts[k + 1]. VnlRetBeginWrong when starts[0] is not 0 or the
// starts decrease; then, vector by vector, CheckIndexList of its indices
// against [lo, hi) and CheckNoNan of its values.
void CheckSparseVectors(int32_t n, const int64_t* starts, const int32_t* indices, const double* values, int32_t lo,
                        int32_t hi);

// Converts n bytes of UTF-8 into target, which holds n + 1 units; stores the
// units written in *count and a 0 unit after them. Malformed text throws
// VnlRetUtf8Conversion.
void Utf8ToUtf16Checked(const char* text, int32_t n, char16_t* target, int32_t* count);

// Converts n UTF-16 units into target, which holds 3n + 1 bytes; stores the
// bytes written in *count and a 0 byte after them. Malformed text throws
// VnlRetUtf8Conversion.
void Utf16ToUtf8Checked(const char16_t* text, int32_t n, char* target, int32_t* count);

}  // namespace mipsolver
