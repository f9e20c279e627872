/*
 * Validates pointers, indices, numbers and text passed in by callers, handing ThrowExc a specific
 * code at the first violation. The list and sparse-vector checks are built from the single-index
 * and NaN checks. The two text conversions also write a terminated result and its length.
 */
#include "model/ArgumentChecks.h"

#include <cmath>

#include "model/Exc.h"
#include "model/Utf.h"

namespace mipsolver {

void CheckNotNull(const void* pointer) {
    if (!pointer) ThrowExc(VnlRetNullPtr);
}

void CheckIndex(int32_t i, int32_t lo, int32_t hi) {
    if (i < lo) ThrowExc(VnlRetIndexSmall);
    if (i >= hi) ThrowExc(VnlRetIndexLarge);
}

void CheckIndexList(int32_t n, const int32_t* indices, int32_t lo, int32_t hi) {
    for (int32_t k = 0; k < n; ++k) CheckIndex(indices[k], lo, hi);
}

// Needs marks to be all zero on entry and leaves it so, even when a duplicate is found. For
// indices 4, 2, 4 the scan stops at position 2, clears the two entries it set, then throws.
void CheckIndexList(int32_t n, const int32_t* indices, int32_t lo, int32_t hi, MemVector<int32_t>& marks,
                    bool allowDuplicates) {
    // The range check comes first because the indices become subscripts of marks.
    CheckIndexList(n, indices, lo, hi);
    if (allowDuplicates || n <= 1) return;
    if (marks.size() < static_cast<size_t>(hi)) marks.resize(hi, 0);
    int32_t duplicateAt = -1;
    int32_t marked = 0;
    for (; marked < n; ++marked) {
        int32_t& mark = marks[indices[marked]];
        if (mark != 0) {
            duplicateAt = marked;
            break;
        }
        mark = 1;
    }
    for (int32_t k = 0; k < marked; ++k) marks[indices[k]] = 0;
    if (duplicateAt >= 0) ThrowExc(VnlRetIndexDup);
}

void CheckAtLeast(int32_t v, int32_t m) {
    if (v < m) ThrowExc(VnlRetIndexSmall);
}

void CheckNoNan(int32_t n, const double* values) {
    for (int32_t k = 0; k < n; ++k)
        if (std::isnan(values[k])) ThrowExc(VnlRetNan);
}

void CheckSparseVectors(int32_t n, const int64_t* starts, const int32_t* indices, const double* values, int32_t lo,
                        int32_t hi) {
    if (n <= 0) return;
    if (starts[0] != 0) ThrowExc(VnlRetBeginWrong);
    // All n + 1 starts are checked before any is used as an offset, and the INT32_MAX limit keeps
    // the cast below lossless.
    for (int32_t k = 0; k < n; ++k)
        if (starts[k + 1] < starts[k] || starts[k + 1] - starts[k] > INT32_MAX) ThrowExc(VnlRetBeginWrong);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t count = static_cast<int32_t>(starts[k + 1] - starts[k]);
        CheckIndexList(count, indices + starts[k], lo, hi);
        CheckNoNan(count, values + starts[k]);
    }
}

void Utf8ToUtf16Checked(const char* text, int32_t n, char16_t* target, int32_t* count) {
    const char* source = text;
    char16_t* out = target;
    // No UTF-8 text yields more UTF-16 units than it has bytes, so target needs n + 1 units.
    if (Utf8ToUtf16(&source, text + n, &out, target + n, UtfStrict) != UtfOk) ThrowExc(VnlRetUtf8Conversion);
    *count = static_cast<int32_t>(out - target);
    *out = 0;
}

void Utf16ToUtf8Checked(const char16_t* text, int32_t n, char* target, int32_t* count) {
    const char16_t* source = text;
    char* out = target;
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair four for its two
    // units.
    if (Utf16ToUtf8(&source, text + n, &out, target + 3 * static_cast<int64_t>(n) + 1, UtfStrict) != UtfOk)
        ThrowExc(VnlRetUtf8Conversion);
    *count = static_cast<int32_t>(out - target);
    *out = 0;
}

}  // namespace mipsolver

