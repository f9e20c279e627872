#pragma once

// The reading of a row that the set-packing (clique) and cardinality (cover)
// detections share.

#include <cmath>
#include <cstdint>

#include "matrix/Matrix.h"
#include "memmanager/MemStl.h"
#include "model/BoundKey.h"
#include "rowcol/RowColData.h"

namespace mipsolver::detail {

// A row scaled so that its first usable binary coefficient has magnitude 1:
// the members (binary entries of scaled magnitude 1, as variable m + j with
// flag 1 for a positive and 0 for a negative coefficient) and the sides left
// for them once every other entry has moved into the sides by its worst case.
struct UnitRow {
    double lower = 0;
    double upper = 0;
    bool hasLower = false;
    bool hasUpper = false;
    int32_t positives = 0;
    int32_t negatives = 0;
};

// Reads row i of the row-wise matrix into members, flags and out. Returns
// false when the row gives nothing: a free row, or one whose both sides are
// lost to an entry without the needed column bound.
inline bool ScanUnitRow(int32_t i, int32_t m, const RowColData& rows, const RowColData& columns,
                        const Matrix& rowMatrix, double tol, MemVector<int32_t>& members,
                        MemVector<int32_t>& flags, UnitRow& out) {
    members.clear();
    flags.clear();
    out = UnitRow{};
    const uint8_t rowKey = rows.GetBoundKeys()[i];
    if (rowKey == VnlBndFr) return false;
    const uint8_t* types = columns.GetTypes();
    const uint8_t* keys = columns.GetBoundKeys();
    const double* lowers = columns.GetLowerBounds();
    const double* uppers = columns.GetUpperBounds();
    const int64_t start = rowMatrix.GetBegins()[i];
    const int32_t length = rowMatrix.GetLengths()[i];
    const int32_t* index = rowMatrix.GetIndices() + start;
    const double* value = rowMatrix.GetValues() + start;

    double scale = 1.0;
    for (int32_t e = 0; e < length; ++e) {
        const int32_t c = index[e];
        if (keys[c] != VnlBndFx && types[c] == VnlVarTypeBin && std::fabs(value[e]) > tol) {
            scale = 1.0 / std::fabs(value[e]);
            break;
        }
    }
    out.hasLower = HasLowerBound(rowKey);
    out.hasUpper = HasUpperBound(rowKey);
    if (out.hasLower) out.lower = scale * rows.GetLowerBounds()[i];
    if (out.hasUpper) out.upper = scale * rows.GetUpperBounds()[i];

    for (int32_t e = 0; e < length; ++e) {
        const int32_t c = index[e];
        const double a = scale * value[e];
        const uint8_t key = keys[c];
        if (key == VnlBndFx) {
            if (out.hasLower) out.lower -= a * lowers[c];
            if (out.hasUpper) out.upper -= a * lowers[c];
            continue;
        }
        if (std::fabs(a) <= tol) continue;
        if (types[c] == VnlVarTypeBin && std::fabs(std::fabs(a) - 1.0) <= tol) {
            members.push_back(m + c);
            flags.push_back(a > 0 ? 1 : 0);
            ++(a > 0 ? out.positives : out.negatives);
            continue;
        }
        // The entry's worst case for each side; a side whose needed column
        // bound is infinite is lost.
        const bool finiteLower = HasLowerBound(key);
        const bool finiteUpper = HasUpperBound(key);
        if (a > 0) {
            if (out.hasUpper) {
                if (finiteLower)
                    out.upper -= a * lowers[c];
                else
                    out.hasUpper = false;
            }
            if (out.hasLower) {
                if (finiteUpper)
                    out.lower -= a * uppers[c];
                else
                    out.hasLower = false;
            }
        } else {
            if (out.hasLower) {
                if (finiteLower)
                    out.lower -= a * lowers[c];
                else
                    out.hasLower = false;
            }
            if (out.hasUpper) {
                if (finiteUpper)
                    out.upper -= a * uppers[c];
                else
                    out.hasUpper = false;
            }
        }
        if (!out.hasLower && !out.hasUpper) return false;
    }
    return true;
}

// Inverts every flag: the literals of the row times -1.
inline void InvertFlags(MemVector<int32_t>& flags) {
    for (int32_t& f : flags) f = f == 1 ? 0 : 1;
}

}  // namespace mipsolver::detail
