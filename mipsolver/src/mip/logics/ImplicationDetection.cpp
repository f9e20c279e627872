/*
 * Reads the rows of the constraint matrix and records in a Logics store what they imply between
 * pairs of columns. Rows left with two unfixed columns become variable bounds. Rows in which one
 * binary controls the others become implications at that binary's value 0 or 1, found by two
 * passes that share no state and differ in the rows they accept. Columns go to the store as m + c,
 * because its variables number the rows first. The results count the records the store accepted.
 */
#include "mip/logics/ImplicationDetection.h"

#include <cmath>
#include <cstdlib>

#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "smartptr/SmartPtr.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/mip/implicationdetection";
// A side is met with equality when its bound less the fixed part is this
// close to 0; a coefficient is a unit one within this of 1.
constexpr double kExactTolerance = 1e-10;
// The dominant coefficient must exceed the second largest by this many
// coefficient tolerances, and may fall short of the room by a hundred.
constexpr double kDominanceFactor = 1000.0;
constexpr double kRoomFactor = 100.0;

bool isBinary(uint8_t type) { return type == VnlVarTypeBin; }
bool isContinuous(uint8_t type) { return type == VnlVarTypeCont || type == VnlVarTypeSemiCont; }

// The row's entries and sides as the passes read them.
struct RowView {
    const int32_t* columns;
    const double* values;
    int32_t length;
};

// The row-wise matrix's row i.
RowView rowOf(const Matrix& rowMatrix, int32_t i) {
    const int64_t start = rowMatrix.GetBegins()[i];
    return {rowMatrix.GetIndices() + start, rowMatrix.GetValues() + start, rowMatrix.GetLengths()[i]};
}

// A store of another shape would take m + c for a different variable, or for none.
void checkStore(const Logics& store, int32_t m, int32_t n) {
    if (store.GetNumRows() != m || store.GetNumColumns() != n) ThrowInternalError();
}

}  // namespace

// Solves a row with two live columns for one of them. For 2x + 4y >= 6 with x continuous and y
// binary, the slope is -4 / 2 = -2 and the constant 6 / 2 = 3, giving x >= 3 - 2y. For -2x + 4y >=
// 6 the division by -2 turns the side round and gives x <= 2y - 3.
int64_t DeriveVariableBounds(Env* /*env*/, Logics& store, int32_t m, int32_t n, const RowColData& rows,
                             const RowColData& columns, const Matrix& /*columnMatrix*/, const Matrix& rowMatrix,
                             double tol) {
    checkStore(store, m, n);
    return Guarded([&] {
        const uint8_t* rowKeys = rows.GetBoundKeys();
        const double* rowLowers = rows.GetLowerBounds();
        const double* rowUppers = rows.GetUpperBounds();
        const uint8_t* types = columns.GetTypes();
        const uint8_t* keys = columns.GetBoundKeys();
        const double* lowers = columns.GetLowerBounds();
        int64_t stored = 0;
        for (int32_t i = 0; i < m; ++i) {
            const uint8_t rowKey = rowKeys[i];
            const RowView row = rowOf(rowMatrix, i);
            if (rowKey == VnlBndFr || row.length < 2) continue;
            double fixed = 0;
            int32_t candidates = 0;
            int32_t column[2] = {-1, -1};
            double coefficient[2] = {0, 0};
            for (int32_t e = 0; e < row.length; ++e) {
                const double a = row.values[e];
                // Coefficients within tol of 0 are treated as absent, which also keeps them from
                // becoming the divisor ax below.
                if (std::fabs(a) <= tol) continue;
                const int32_t c = row.columns[e];
                // A fixed column is a constant, and its share is taken off the row's sides below.
                if (keys[c] == VnlBndFx) {
                    fixed += a * lowers[c];
                    continue;
                }
                // A third live column rules the row out: the count 3 fails the test after the
                // loop.
                if (candidates == 2) {
                    candidates = 3;
                    break;
                }
                column[candidates] = c;
                coefficient[candidates] = a;
                ++candidates;
            }
            if (candidates != 2) continue;
            const uint8_t t0 = types[column[0]];
            const uint8_t t1 = types[column[1]];
            if (isContinuous(t0) && isContinuous(t1)) continue;
            // x is the bounded column, y its partner: the binary over any
            // other, the integer over a continuous one, else the larger
            // coefficient (the later entry on a tie).
            int32_t x;
            if (isBinary(t0) != isBinary(t1))
                x = isBinary(t0) ? 1 : 0;
            else if (isContinuous(t0) != isContinuous(t1))
                x = isContinuous(t0) ? 0 : 1;
            else
                x = std::fabs(coefficient[0]) > std::fabs(coefficient[1]) ? 0 : 1;
            const int32_t y = 1 - x;
            const double ax = coefficient[x];
            const double slope = -coefficient[y] / ax;
            // A row with both sides, such as an equality, offers two bounds on x. A negative ax
            // swaps lower for upper.
            if (HasLowerBound(rowKey))
                stored += store.AddVariableBound(m + column[x], ax > 0 ? 0 : 1, m + column[y], slope,
                                                 (rowLowers[i] - fixed) / ax);
            if (HasUpperBound(rowKey))
                stored += store.AddVariableBound(m + column[x], ax > 0 ? 1 : 0, m + column[y], slope,
                                                 (rowUppers[i] - fixed) / ax);
        }
        return stored;
    });
}

namespace {

// First pass: a row whose columns are all bounded at 0 on one side, in which
// one binary alone pulls against all others on a side met with equality.
int64_t implicationsAtZero(Logics& store, int32_t m, const RowColData& rows, const RowColData& columns,
                           const Matrix& rowMatrix, double tol) {
    const uint8_t* rowKeys = rows.GetBoundKeys();
    const double* rowLowers = rows.GetLowerBounds();
    const double* rowUppers = rows.GetUpperBounds();
    const uint8_t* types = columns.GetTypes();
    const uint8_t* keys = columns.GetBoundKeys();
    const double* lowers = columns.GetLowerBounds();
    const double* uppers = columns.GetUpperBounds();
    // +1 for a column at or above 0, -1 for one at or below 0.
    const auto sigmaOf = [&](int32_t c) {
        return (keys[c] == VnlBndLo || keys[c] == VnlBndRa) && !(lowers[c] < 0) ? 1.0 : -1.0;
    };
    int64_t stored = 0;
    for (int32_t i = 0; i < m; ++i) {
        const uint8_t rowKey = rowKeys[i];
        const RowView row = rowOf(rowMatrix, i);
        if (rowKey == VnlBndFr || row.length < 2) continue;
        double fixed = 0;
        int32_t usable = 0, positives = 0, negatives = 0;
        int32_t lastPositiveBinary = -1, lastNegativeBinary = -1;
        bool rowUsable = true;
        for (int32_t e = 0; e < row.length && rowUsable; ++e) {
            const double a = row.values[e];
            if (std::fabs(a) <= tol) continue;
            const int32_t c = row.columns[e];
            const uint8_t key = keys[c];
            if (key == VnlBndFx) {
                fixed += a * lowers[c];
                continue;
            }
            const bool zeroBelow = (key == VnlBndLo || key == VnlBndRa) && lowers[c] == 0.0;
            const bool zeroAbove = (key == VnlBndUp || key == VnlBndRa) && uppers[c] == 0.0;
            // A column without a bound at 0, such as one in [-1, 4], could offset the others, so
            // the row is given up.
            if (!zeroBelow && !zeroAbove) {
                rowUsable = false;
                break;
            }
            ++usable;
            // The product is the sign of what the column can add to the row: for a column at or
            // below 0 with a = -2 it is positive.
            if (sigmaOf(c) * a > 0) {
                ++positives;
                if (isBinary(types[c])) lastPositiveBinary = c;
            } else {
                ++negatives;
                if (isBinary(types[c])) lastNegativeBinary = c;
            }
        }
        if (!rowUsable || usable < 2) continue;
        // For 5y - u - v >= 0 with u and v at or above 0, y gives the one positive share. At y = 0
        // the row leaves -u - v >= 0, so both are 0. The upper side mirrors this with one negative
        // share, as in u + v - 5y <= 0. The lower side is tried first, and a row yields at most
        // one y.
        int32_t y = -1;
        if (HasLowerBound(rowKey) && std::fabs(rowLowers[i] - fixed) < kExactTolerance && lastPositiveBinary >= 0 &&
            positives == 1)
            y = lastPositiveBinary;
        else if (HasUpperBound(rowKey) && std::fabs(rowUppers[i] - fixed) < kExactTolerance &&
                 lastNegativeBinary >= 0 && negatives == 1)
            y = lastNegativeBinary;
        if (y < 0) continue;
        // x_y = 0 holds every other column at 0.
        for (int32_t e = 0; e < row.length; ++e) {
            const int32_t c = row.columns[e];
            if (c == y || std::fabs(row.values[e]) <= tol || keys[c] == VnlBndFx) continue;
            // The column already has 0 as its bound on one side, so the implication supplies the
            // opposite one. For a continuous u in [0, 7] the store turns it into u <= 7y; for a
            // binary u it becomes a clique of two literals.
            stored += store.AddImplication(m + y, sigmaOf(c) > 0 ? 1 : 0, m + c, types[c], keys[c], lowers[c],
                                           uppers[c], 0.0, true);
        }
    }
    return stored;
}

// Second pass: binary rows in which one coefficient alone fills a side's
// room.
int64_t implicationsOfDominantBinary(Env& env, Logics& store, int32_t m, int32_t n, const RowColData& rows,
                                     const RowColData& columns, const Matrix& rowMatrix, double tol) {
    const uint8_t* rowKeys = rows.GetBoundKeys();
    const double* rowLowers = rows.GetLowerBounds();
    const double* rowUppers = rows.GetUpperBounds();
    const uint8_t* types = columns.GetTypes();
    const uint8_t* keys = columns.GetBoundKeys();
    const double* lowers = columns.GetLowerBounds();
    const double* uppers = columns.GetUpperBounds();
    // The work array holds as many entries as the pool's dimension, so this test and the one on
    // each row's length keep list within bounds.
    const uint64_t dimension = env.GetMemory()->GetDimension(PoolColumns);
    if (dimension < static_cast<uint64_t>(n)) ThrowInternalError();
    // Entries: signed index c + 1 (positive coefficient) or -(c + 1), and |a|.
    SmartPtr<IdxPair<double>> work(env, PoolColumns, kFile, __LINE__);
    IdxPair<double>* list = work.Get();
    int64_t stored = 0;

    // Holds the other columns at their least activity once the dominant one takes the value that
    // uses up the room. sign is 1 for the upper side and -1 for the lower, where the row is read
    // negated. signedY > 0 means y uses the room at 1, which goes to AddImplication2; otherwise it
    // does so at 0.
    const auto emit = [&](int32_t count, int32_t dominant, double sign) {
        const int32_t signedY = static_cast<int32_t>(sign) * list[dominant].index;
        const int32_t y = std::abs(signedY) - 1;
        for (int32_t k = 0; k < count; ++k) {
            if (k == dominant) continue;
            const int32_t signedZ = static_cast<int32_t>(sign) * list[k].index;
            const int32_t z = std::abs(signedZ) - 1;
            // z keeps the value of the smallest activity: 0 for a positive
            // entry, 1 for a negative one.
            const int32_t side = signedZ > 0 ? 1 : 0;
            const double value = signedZ > 0 ? 0.0 : 1.0;
            if (signedY > 0)
                stored += store.AddImplication2(m + y, side, m + z, types[z], keys[z], lowers[z], uppers[z], value,
                                                true);
            else
                stored += store.AddImplication(m + y, side, m + z, types[z], keys[z], lowers[z], uppers[z], value,
                                               true);
        }
    };

    for (int32_t i = 0; i < m; ++i) {
        const uint8_t rowKey = rowKeys[i];
        const RowView row = rowOf(rowMatrix, i);
        if (rowKey == VnlBndFr || row.length < 2) continue;
        if (static_cast<uint64_t>(row.length) > dimension) ThrowInternalError();
        double fixed = 0, positiveSum = 0, negativeSum = 0;
        double largest = -1, second = -1, smallest = -1;
        int32_t largestAt = -1, count = 0;
        bool nonUnit = false, allBinary = true;
        for (int32_t e = 0; e < row.length; ++e) {
            const double a = row.values[e];
            const int32_t c = row.columns[e];
            if (keys[c] == VnlBndFx) {
                fixed += a * lowers[c];
                continue;
            }
            const double magnitude = std::fabs(a);
            if (magnitude <= tol) continue;
            if (!isBinary(types[c])) {
                allBinary = false;
                break;
            }
            // Adding 1 lets column 0 carry a sign.
            list[count] = {a > 0 ? c + 1 : -(c + 1), magnitude};
            if (a > 0)
                positiveSum += a;
            else
                negativeSum += magnitude;
            // On a tie the equal value becomes second, so largest - second is 0 and the row fails
            // the dominance test.
            if (magnitude > largest) {
                second = largest;
                largest = magnitude;
                largestAt = count;
            } else if (magnitude > second) {
                second = magnitude;
            }
            if (smallest < 0 || magnitude < smallest) smallest = magnitude;
            if (std::fabs(magnitude - 1.0) > kExactTolerance) nonUnit = true;
            ++count;
        }
        // second stays -1 when the row has a single entry. Rows of unit coefficients and rows of
        // equal ones are left out as well.
        if (count == 0 || !allBinary || !nonUnit || smallest == largest || second < 0 ||
            !(largest - second > kDominanceFactor * tol))
            continue;
        if (HasUpperBound(rowKey)) {
            // The room is what the upper side leaves above the smallest activity, which has
            // positive entries at 0 and negative ones at 1. For 6p - 2q + 3r <= 4 it is 4 + 2 = 6,
            // equal to the largest coefficient, so p = 1 forces q = 1 and r = 0.
            const double room = rowUppers[i] - fixed + negativeSum;
            // A coefficient larger than the room passes too: y cannot then take that value at all,
            // and the implications hold trivially.
            if (largest > room - kRoomFactor * tol) emit(count, largestAt, 1.0);
        }
        if (HasLowerBound(rowKey)) {
            // The row times -1: signs flip, the sums exchange roles.
            const double room = positiveSum - rowLowers[i] + fixed;
            // For 6p + 2q + 3r >= 5 the room is 11 - 5 = 6, so p = 0 forces q = r = 1. An equality
            // row can pass both tests.
            if (largest > room - kRoomFactor * tol) emit(count, largestAt, -1.0);
        }
    }
    return stored;
}

}  // namespace

// The first pass also accepts non-binary columns, while the second needs the unfixed ones to be
// binary and takes scratch memory from env. Both set asClique, so implications between binaries go
// straight to the clique graph and skip the implication tables.
int64_t DeriveImplications(Env* env, Logics& store, int32_t m, int32_t n, const RowColData& rows,
                           const RowColData& columns, const Matrix& /*columnMatrix*/, const Matrix& rowMatrix,
                           double tol) {
    checkStore(store, m, n);
    return Guarded([&] {
        int64_t stored = implicationsAtZero(store, m, rows, columns, rowMatrix, tol);
        stored += implicationsOfDominantBinary(*env, store, m, n, rows, columns, rowMatrix, tol);
        return stored;
    });
}

}  // namespace mipsolver
