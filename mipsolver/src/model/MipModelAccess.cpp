// Reading and writing the row and column data, names, parameters, information
// items and the current solution.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "MipModelFrame.h"
#include "model/ArgumentChecks.h"

namespace mipsolver {

// ---- Row and column data, read ----------------------------------------------------

namespace {

// The body of the single-entry readers: pointer and index checked, the model
// checked before and after in debug mode.
template <class T, class Read>
void readEntry(MipModel& model, bool debug, int32_t index, int32_t count, T* out, Read&& read) {
    // The checks belong to debug mode. Otherwise the caller must supply a valid pointer and an
    // index from 0 to count - 1.
    if (debug) {
        CheckNotNull(out);
        CheckIndex(index, 0, count);
        model.CheckModel();
    }
    *out = static_cast<T>(read());
    // Repeated after the read, so that damage done while reading is noticed at this call.
    if (debug) model.CheckModel();
}

}  // namespace

// The target needs room for one value per column; the lambda supplies the value for a single
// index.
void MipModel::GetColumnCosts(double* costs) {
    copyOut(numColumns_, costs, [&](int32_t k) { return columns_.GetCosts()[k]; });
}

void MipModel::GetColumnCost(int32_t j, double* cost) {
    // The checks run inside frame along with the read, so a bad index takes the same error path as
    // any other failure.
    frame([&] { readEntry(*this, debug(), j, numColumns_, cost, [&] { return columns_.GetCosts()[j]; }); });
}

// Keys are handed out as 32-bit integers, although the setters narrow them to 8 bits before
// storing.
void MipModel::GetRowBoundKeys(int32_t* keys) {
    copyOut(numRows_, keys, [&](int32_t k) { return rows_.GetBoundKeys()[k]; });
}

void MipModel::GetRowBoundKey(int32_t i, int32_t* key) {
    frame([&] { readEntry(*this, debug(), i, numRows_, key, [&] { return rows_.GetBoundKeys()[i]; }); });
}

void MipModel::GetColumnBoundKeys(int32_t* keys) {
    copyOut(numColumns_, keys, [&](int32_t k) { return columns_.GetBoundKeys()[k]; });
}

void MipModel::GetColumnBoundKey(int32_t j, int32_t* key) {
    frame([&] { readEntry(*this, debug(), j, numColumns_, key, [&] { return columns_.GetBoundKeys()[j]; }); });
}

void MipModel::GetRowLowerBounds(double* lower) {
    copyOut(numRows_, lower, [&](int32_t k) { return rows_.GetLowerBounds()[k]; });
}

// With 3 rows the debug check accepts i from 0 to 2, since the count itself is already out of
// range.
void MipModel::GetRowLowerBound(int32_t i, double* lower) {
    frame([&] { readEntry(*this, debug(), i, numRows_, lower, [&] { return rows_.GetLowerBounds()[i]; }); });
}

void MipModel::GetColumnLowerBounds(double* lower) {
    copyOut(numColumns_, lower, [&](int32_t k) { return columns_.GetLowerBounds()[k]; });
}

void MipModel::GetColumnLowerBound(int32_t j, double* lower) {
    frame([&] { readEntry(*this, debug(), j, numColumns_, lower, [&] { return columns_.GetLowerBounds()[j]; }); });
}

void MipModel::GetRowUpperBounds(double* upper) {
    copyOut(numRows_, upper, [&](int32_t k) { return rows_.GetUpperBounds()[k]; });
}

void MipModel::GetRowUpperBound(int32_t i, double* upper) {
    frame([&] { readEntry(*this, debug(), i, numRows_, upper, [&] { return rows_.GetUpperBounds()[i]; }); });
}

void MipModel::GetColumnUpperBounds(double* upper) {
    copyOut(numColumns_, upper, [&](int32_t k) { return columns_.GetUpperBounds()[k]; });
}

void MipModel::GetColumnUpperBound(int32_t j, double* upper) {
    frame([&] { readEntry(*this, debug(), j, numColumns_, upper, [&] { return columns_.GetUpperBounds()[j]; }); });
}

// One type code per column, widened like the bound keys.
void MipModel::GetColumnTypes(int32_t* types) {
    copyOut(numColumns_, types, [&](int32_t k) { return columns_.GetTypes()[k]; });
}

void MipModel::GetColumnType(int32_t j, int32_t* type) {
    frame([&] { readEntry(*this, debug(), j, numColumns_, type, [&] { return columns_.GetTypes()[j]; }); });
}

// ---- Row and column data, written ---------------------------------------------------

namespace {

// The checks of the whole-array setters: the array non-null when there are
// entries, then the values' own test.
template <class T, class Check>
void checkArray(int32_t count, const T* values, Check&& check) {
    // A null array is accepted when there are no entries, so an empty model can be passed without
    // a dummy buffer.
    if (count > 0) CheckNotNull(values);
    check();
}

}  // namespace

void MipModel::SetColumnCosts(const double* costs) {
    frame([&] {
        // The whole array is tested before the first cost is stored, so in debug mode a NaN leaves
        // the old costs in place.
        if (debug()) checkArray(numColumns_, costs, [&] { CheckNoNan(numColumns_, costs); });
        for (int32_t j = 0; j < numColumns_; ++j) columns_.SetCost(j, costs[j]);
        checkModelIfDebug();
    });
}

void MipModel::SetRowBoundKeys(const int32_t* keys) {
    frame([&] {
        if (debug()) {
            checkArray(numRows_, keys, [&] {
                // Keys run from 0 to 4. Testing them here matters because the cast below keeps the
                // low 8 bits: 256 would be stored as 0.
                for (int32_t i = 0; i < numRows_; ++i) CheckIndex(keys[i], 0, 5);
            });
            CheckModel();
        }
        for (int32_t i = 0; i < numRows_; ++i) rows_.SetBoundKey(i, static_cast<uint8_t>(keys[i]));
        checkModelIfDebug();
    });
}

void MipModel::SetRowBoundKey(int32_t i, int32_t key) {
    frame([&] {
        if (debug()) {
            CheckIndex(i, 0, numRows_);
            // The key is tested as the caller passed it, before the narrowing cast.
            CheckIndex(key, 0, 5);
            CheckModel();
        }
        rows_.SetBoundKey(i, static_cast<uint8_t>(key));
        checkModelIfDebug();
    });
}

void MipModel::SetColumnBoundKeys(const int32_t* keys) {
    frame([&] {
        if (debug()) {
            checkArray(numColumns_, keys, [&] {
                for (int32_t j = 0; j < numColumns_; ++j) CheckIndex(keys[j], 0, 5);
            });
        }
        // Reached in debug mode after every key has passed, so a rejected array changes no column.
        for (int32_t j = 0; j < numColumns_; ++j) columns_.SetBoundKey(j, static_cast<uint8_t>(keys[j]));
        checkModelIfDebug();
    });
}

void MipModel::SetRowLowerBounds(const double* lower) {
    frame([&] {
        if (debug()) {
            checkArray(numRows_, lower, [&] { CheckNoNan(numRows_, lower); });
            CheckModel();
        }
        // The new lower bounds are not compared with the upper bounds or the bound keys here. A
        // caller that changes the kind of a bound sets its key separately.
        for (int32_t i = 0; i < numRows_; ++i) rows_.SetLowerBound(i, lower[i]);
        checkModelIfDebug();
    });
}

void MipModel::SetRowLowerBound(int32_t i, double lower) {
    frame([&] {
        if (debug()) {
            CheckIndex(i, 0, numRows_);
            // Treats the single value as an array of length one, so the scalar and array setters
            // share one NaN test.
            CheckNoNan(1, &lower);
            CheckModel();
        }
        rows_.SetLowerBound(i, lower);
        checkModelIfDebug();
    });
}

void MipModel::SetColumnLowerBounds(const double* lower) {
    frame([&] {
        if (debug()) {
            checkArray(numColumns_, lower, [&] { CheckNoNan(numColumns_, lower); });
            CheckModel();
        }
        for (int32_t j = 0; j < numColumns_; ++j) columns_.SetLowerBound(j, lower[j]);
        checkModelIfDebug();
    });
}

void MipModel::SetRowUpperBounds(const double* upper) {
    frame([&] {
        if (debug()) {
            // The values are tested ahead of the model, so a bad argument is reported before any
            // inconsistency in the model.
            checkArray(numRows_, upper, [&] { CheckNoNan(numRows_, upper); });
            CheckModel();
        }
        for (int32_t i = 0; i < numRows_; ++i) rows_.SetUpperBound(i, upper[i]);
        checkModelIfDebug();
    });
}

void MipModel::SetRowUpperBound(int32_t i, double upper) {
    frame([&] {
        if (debug()) {
            CheckIndex(i, 0, numRows_);
            CheckNoNan(1, &upper);
            CheckModel();
        }
        rows_.SetUpperBound(i, upper);
        // Checks the model again after the change, so a debug run points to the setter that broke
        // it.
        checkModelIfDebug();
    });
}

void MipModel::SetColumnUpperBounds(const double* upper) {
    frame([&] {
        if (debug()) {
            checkArray(numColumns_, upper, [&] { CheckNoNan(numColumns_, upper); });
            CheckModel();
        }
        // Replaces the upper bounds of all columns; there must be numColumns_ values even if a
        // single one differs.
        for (int32_t j = 0; j < numColumns_; ++j) columns_.SetUpperBound(j, upper[j]);
        checkModelIfDebug();
    });
}

void MipModel::SetColumnTypes(const int32_t* types) {
    frame([&] {
        if (debug()) {
            checkArray(numColumns_, types, [] {});
            // The empty lambda means that the pointer alone is tested. The type codes are the
            // caller's responsibility and must fit in 8 bits.
            CheckModel();
        }
        for (int32_t j = 0; j < numColumns_; ++j) columns_.SetType(j, static_cast<uint8_t>(types[j]));
        checkModelIfDebug();
    });
}

void MipModel::SetColumnType(int32_t j, int32_t type) {
    frame([&] {
        if (debug()) {
            CheckIndex(j, 0, numColumns_);
            CheckModel();
        }
        // Changes the type and nothing else in this method: the column's bounds and bound key are
        // not touched here.
        columns_.SetType(j, static_cast<uint8_t>(type));
        checkModelIfDebug();
    });
}

// ---- Names ----------------------------------------------------------------------------

void MipModel::setName(Names& names, int32_t count, int32_t i, const char* name) {
    frame([&] {
        // Checked in every mode: a bad slot would otherwise clear the model.
        CheckNotNull(name);
        CheckIndex(i, 0, count);
        const size_t bytes = std::strlen(name);
        // The length is passed on as a 32-bit integer, and this limit leaves room for one more
        // unit, the terminator.
        if (bytes > static_cast<size_t>(INT32_MAX - 1)) ThrowExc(VnlRetUtf8Conversion);
        // UTF-16 never needs more units than UTF-8 has bytes: one byte gives one unit, three bytes
        // give one and four bytes give two. The extra element is for the terminator.
        std::vector<char16_t> wide(bytes + 1);
        int32_t units = 0;
        Utf8ToUtf16Checked(name, static_cast<int32_t>(bytes), wide.data(), &units);
        // Passes the number of units actually produced, which is smaller than the byte count for
        // text beyond ASCII: a two-byte letter counts as one.
        names.SetName(i, wide.data(), units);
    });
}

void MipModel::SetRowName(int32_t i, const char* name) { setName(rowNames_, numRows_, i, name); }

void MipModel::SetColumnName(int32_t j, const char* name) { setName(columnNames_, numColumns_, j, name); }

void MipModel::GetRowNameLength(int32_t i, int32_t* length) {
    frame([&] {
        if (debug()) CheckNotNull(length);
        *length = rowNames_.GetNameLength(i, false);
    });
}

void MipModel::GetColumnNameLength(int32_t j, int32_t* length) {
    frame([&] {
        if (debug()) CheckNotNull(length);
        *length = columnNames_.GetNameLength(j, false);
    });
}

// The caller's buffer must hold the name and a terminating zero, counted in 16-bit units; the
// method is given no size to check against.
void MipModel::getName(Names& names, int32_t count, int32_t i, char16_t* buffer) {
    frame([&] {
        if (debug()) {
            CheckIndex(i, 0, count);
            CheckNotNull(buffer);
            CheckModel();
        }
        const char16_t* name = names.GetName(i);
        // A slot without a name counts as length 0, so the caller receives an empty string.
        const size_t length = name ? std::char_traits<char16_t>::length(name) : 0;
        // The length is in units and memcpy wants bytes, so 5 units copy 10 bytes. The test also
        // keeps a null name away from memcpy.
        if (length > 0) std::memcpy(buffer, name, length * sizeof(char16_t));
        buffer[length] = 0;
        checkModelIfDebug();
    });
}

void MipModel::GetRowName(int32_t i, char16_t* buffer) { getName(rowNames_, numRows_, i, buffer); }

void MipModel::GetColumnName(int32_t j, char16_t* buffer) { getName(columnNames_, numColumns_, j, buffer); }

// ---- Parameters and information items ----------------------------------------------------

void MipModel::SetPrmInt(int32_t k, int32_t value) {
    frame([&] {
        if (debug()) CheckIndex(k, 0, kPrmIntCount);
        PrmIntEntry& entry = prmInt_.Entry(k);
        const bool above = value > entry.maximum;
        // A value outside the range is logged in every mode. Debug mode then throws before
        // anything is stored, while otherwise the value is moved to the nearest limit: 15 for a
        // range of 0 to 10 is stored as 10.
        if (above || value < entry.minimum) {
            std::ostream& log = env_.Log(VnlStrWarning, 0);
            log << "The value " << value << " for integer parameter " << k
                << (above ? " is above maximum allowed value " : " is below minimum allowed value ")
                << (above ? entry.maximum : entry.minimum) << "." << '\n';
            log.flush();
            if (debug()) ThrowExc(VnlRetUnSupport);
        }
        entry.value = std::min(std::max(value, entry.minimum), entry.maximum);
        // These two parameters also take effect in the environment at once. They use the stored
        // value, so a clamped level is what the log receives.
        if (k == VnlPrmIntLogPrefix) env_.SetLogPrefix(entry.value == 1);
        if (k == VnlPrmIntLogLevel) env_.SetLogLevel(entry.value);
        checkModelIfDebug();
    });
}

void MipModel::SetPrmDb(int32_t k, double value) {
    frame([&] {
        if (debug()) CheckIndex(k, 0, kPrmDbSlots);
        PrmDbEntry& entry = prmDb_.Entry(k);
        const bool above = value > entry.maximum;
        // Written as a negation so that NaN, which fails every comparison, is caught as well. It
        // is then reported as below the minimum.
        if (above || !(value >= entry.minimum)) {
            std::ostream& log = env_.Log(VnlStrWarning, 0);
            log << "The value " << value << " for double parameter " << k
                << (above ? " is above maximum allowed value " : " is below minimum allowed value ")
                << (above ? entry.maximum : entry.minimum) << "." << '\n';
            log.flush();
            if (debug()) ThrowExc(VnlRetUnSupport);
        }
        // NaN needs its own case because std::max and std::min would pass it through here; the
        // minimum is stored instead.
        entry.value = std::isnan(value) ? entry.minimum : std::min(std::max(value, entry.minimum), entry.maximum);
        checkModelIfDebug();
    });
}

void MipModel::GetInfoDb(int32_t i, double* value) {
    frame([&] {
        if (debug()) {
            CheckNotNull(value);
            CheckIndex(i, 0, kInfoDbCount);
            CheckModel();
        }
        // Reading an unset item is allowed and costs a warning. The test stands before the MarkSet
        // call below, so it sees the item's state from before this read.
        if (!infoDb_.IsSet(i)) {
            std::ostream& log = env_.Log(VnlStrWarning, 0);
            log << "Accessing unset VnlInfoDb : " << infoDb_.Name(i) << '\n';
            log.flush();
        }
        *value = infoDb_.MarkSet(i).Value();
        checkModelIfDebug();
    });
}

// ---- The current solution ------------------------------------------------------------------

void MipModel::GetSolutionStatus(int32_t* status) {
    frame([&] {
        if (debug()) {
            CheckNotNull(status);
            CheckModel();
        }
        int32_t type = 0;
        GetProblemType(&type);
        solution_.GetStatus(status);
        checkModelIfDebug();
    });
}

namespace {

// The body of the solution's array readers: the source taken first, then the
// debug checks, then the copy.
template <class T, class S>
void copySolutionArray(MipModel& model, bool debug, int32_t count, T* dst, const S* source) {
    if (debug) {
        // As with the setters, a null target is accepted when there is nothing to copy.
        if (count > 0) CheckNotNull(dst);
        model.CheckModel();
    }
    // The cast lets status keys stored in another integer type fill the caller's 32-bit array.
    for (int32_t k = 0; k < count; ++k) dst[k] = static_cast<T>(source[k]);
    if (debug) model.CheckModel();
}

}  // namespace

// The values are per row, so the target needs numRows_ entries, not one per column.
void MipModel::GetRowActivities(double* values) {
    frame([&] { copySolutionArray(*this, debug(), numRows_, values, solution_.GetXsConst()); });
}

void MipModel::GetRowStatusKeys(int32_t* keys) {
    frame([&] { copySolutionArray(*this, debug(), numRows_, keys, solution_.GetKsConst()); });
}

// One dual value per row; the matching values per column come from GetReducedCosts.
void MipModel::GetRowDuals(double* duals) {
    frame([&] { copySolutionArray(*this, debug(), numRows_, duals, solution_.GetYConst()); });
}

void MipModel::GetPrimalValues(double* values) {
    frame([&] { copySolutionArray(*this, debug(), numColumns_, values, solution_.GetXxConst()); });
}

void MipModel::GetPrimalValue(int32_t j, double* value) {
    // The solution array is fetched inside the lambda, after the debug checks, whereas the array
    // readers fetch it before theirs.
    frame([&] { readEntry(*this, debug(), j, numColumns_, value, [&] { return solution_.GetXxConst()[j]; }); });
}

// The column counterpart of GetRowStatusKeys, sized by numColumns_.
void MipModel::GetColumnStatusKeys(int32_t* keys) {
    frame([&] { copySolutionArray(*this, debug(), numColumns_, keys, solution_.GetKxConst()); });
}

void MipModel::GetReducedCosts(double* costs) {
    frame([&] { copySolutionArray(*this, debug(), numColumns_, costs, solution_.GetRcConst()); });
}

}  // namespace mipsolver
