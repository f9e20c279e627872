/*
 * Snapshot::Of reads a DomainProp and its row and column data once and files each quantity under a
 * name, as integers or as doubles. Difference then sets an earlier snapshot against a later one,
 * group by group, and returns the first mismatch as text. Names, values and scales are parallel
 * lists matched by position, so both snapshots must be filled by Of in the same order. The
 * tolerance of a sum comes from the magnitudes computed for the earlier snapshot.
 */
#pragma once

// A copy of everything a DomainProp derives from its domain, to tell whether
// an operation that must leave no trace (a probe, a reset to the source after
// propagation) left the object as it found it: counts, keys and memberships
// exactly, sums within 1e-12 of the magnitudes of their terms.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "DomainPropTestAccess.h"
#include "matrix/Matrix.h"

namespace mipsolver::test {

// Holds copies only and no reference to the DomainProp, so it stays usable while the object goes
// on changing.
struct Snapshot {
    std::vector<std::vector<int64_t>> counts;  // exact
    std::vector<std::vector<double>> sums;     // within 1e-12 of their scale
    std::vector<std::vector<double>> scales;   // per sum: the magnitude of its terms, at least 1
    // The strict groups enter the comparison only on request. They have no scales: a strict double
    // is measured against its own size.
    std::vector<std::vector<int64_t>> strictCounts;
    std::vector<std::vector<double>> strictSums;
    std::vector<std::string> countNames, sumNames, strictCountNames, strictSumNames;

    // Widening to int64_t lets one comparison serve keys, flags and counters, and makes a uint8_t
    // key print as a number instead of a character.
    template <class V>
    static std::vector<int64_t> asCounts(const V& v) {
        return std::vector<int64_t>(v.begin(), v.end());
    }
    template <class V>
    static std::vector<double> asSums(const V& v) {
        return std::vector<double>(v.begin(), v.end());
    }
    // Membership of every index below n, in index order.
    static std::vector<int64_t> members(const IntIndexList& list, int32_t n) {
        // A list holding 2 and 0 gives 1, 0, 1 for n = 3, whatever the order of its items, so a
        // list refilled in another order still compares equal.
        std::vector<int64_t> out(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) out[k] = list.PositionOf(k) >= 0;
        return out;
    }
    // The list's items in their order.
    static std::vector<int64_t> items(const IntIndexList& list) {
        // Here order and length matter: the same items queued in another order are a difference.
        return std::vector<int64_t>(list.Items(), list.Items() + list.Nnz());
    }

    void count(const char* name, std::vector<int64_t> v) {
        countNames.push_back(name);
        counts.push_back(std::move(v));
    }
    // scale may be left out; each value is then measured against its own magnitude. A given scale
    // must have one entry per value.
    void sum(const char* name, std::vector<double> v, std::vector<double> scale = {}) {
        sumNames.push_back(name);
        if (scale.empty()) scale.assign(v.size(), 1.0);
        // Raises each scale to at least 1 and to the value itself, so a sum near zero keeps an
        // absolute tolerance. This has to run before v is moved away below.
        for (size_t k = 0; k < v.size(); ++k) scale[k] = std::max({scale[k], 1.0, std::fabs(v[k])});
        sums.push_back(std::move(v));
        scales.push_back(std::move(scale));
    }
    void strictCount(const char* name, std::vector<int64_t> v) {
        strictCountNames.push_back(name);
        strictCounts.push_back(std::move(v));
    }
    void strictSum(const char* name, std::vector<double> v) {
        strictSumNames.push_back(name);
        strictSums.push_back(std::move(v));
    }

    // The row data, column data and row matrix are dereferenced unchecked, so the object must be
    // loaded before it is copied.
    static Snapshot Of(const DomainProp& d) {
        using A = DomainPropTestAccess;
        Snapshot s;
        const RowColData& R = *d.GetRowData();
        const RowColData& C = *d.GetColumnData();
        const int32_t m = R.GetCount();
        const int32_t n = C.GetCount();
        const auto keysOf = [](const RowColData& data) {
            return std::vector<int64_t>(data.GetBoundKeys(), data.GetBoundKeys() + data.GetCount());
        };
        const auto typesOf = [](const RowColData& data) {
            return std::vector<int64_t>(data.GetTypes(), data.GetTypes() + data.GetCount());
        };
        // An unused side is stored as 0.0. This cannot hide a change of key, since the keys are
        // recorded as counts of their own.
        const auto boundsOf = [](const RowColData& data, bool lower) {
            std::vector<double> v(static_cast<size_t>(data.GetCount()));
            for (int32_t k = 0; k < data.GetCount(); ++k) {
                const uint8_t key = data.GetBoundKeys()[k];
                // A bound the key does not use carries no meaning.
                const bool used = lower ? HasLowerBound(key) : HasUpperBound(key);
                v[k] = used ? (lower ? data.GetLowerBounds()[k] : data.GetUpperBounds()[k]) : 0.0;
            }
            return v;
        };
        s.count("row keys", keysOf(R));
        s.count("column keys", keysOf(C));
        s.count("column types", typesOf(C));
        s.sum("row lowers", boundsOf(R, true));
        s.sum("row uppers", boundsOf(R, false));
        s.sum("column lowers", boundsOf(C, true));
        s.sum("column uppers", boundsOf(C, false));
        s.count("rowLength", asCounts(A::rowLength(d)));
        s.count("colLength", asCounts(A::colLength(d)));
        s.count("minActivityInf", asCounts(A::minActivityInf(d)));
        s.count("maxActivityInf", asCounts(A::maxActivityInf(d)));
        s.count("integerCount", asCounts(A::integerCount(d)));
        s.count("binaryCount", asCounts(A::binaryCount(d)));
        s.count("nonUnitCount", asCounts(A::nonUnitCount(d)));
        s.count("nonIntegralCount", asCounts(A::nonIntegralCount(d)));
        s.count("dualLowerSource", asCounts(A::dualLowerSource(d)));
        s.count("dualUpperSource", asCounts(A::dualUpperSource(d)));
        s.count("dualMinInf", asCounts(A::dualMinInf(d)));
        s.count("dualMaxInf", asCounts(A::dualMaxInf(d)));
        s.count("equalityCandidates", members(A::equalityCandidates(d), m));
        s.count("singletonRows", members(A::singletonRows(d), m));
        s.count("emptyRows", members(A::emptyRows(d), m));
        s.count("singletonCols", members(A::singletonCols(d), n));
        s.count("emptyCols", members(A::emptyCols(d), n));
        s.count("dualCandidates", members(A::dualCandidates(d), n));
        s.count("objectiveSupport", members(A::objectiveSupport(d), n));
        // The position in a reported difference tells the quantity: [0] is objMinInf and [4] the
        // length of the probe trail, which catches a trail that was not emptied again.
        s.count("objective counts", {A::objMinInf(d), A::objMaxInf(d), A::objIntegerCount(d), A::objIntegralCount(d),
                                     static_cast<int64_t>(A::probeTrailRows(d).size())});
        // The magnitudes of the terms: coefficient times the larger finite
        // bound of the column, per row and over the objective; coefficient
        // times the larger dual bound of the row, per column.
        const Matrix& rows = *A::rowMatrix(d);
        // Both start at zero and are filled in a single pass over the row matrix; sum lifts
        // entries below 1.
        std::vector<double> rowScale(static_cast<size_t>(m), 0.0), colScale(static_cast<size_t>(n), 0.0);
        const auto magnitude = [&](int32_t j) {
            double b = 0.0;
            const uint8_t key = C.GetBoundKeys()[j];
            // Bounds of 1e20 and beyond are left out: a term that large would stretch the
            // tolerance to 1e8 and let nearly everything pass. A column on [-3, 5] gives 5, one
            // without a finite bound 0.
            if (HasLowerBound(key) && std::fabs(C.GetLowerBounds()[j]) < 1e20) b = std::fabs(C.GetLowerBounds()[j]);
            if (HasUpperBound(key) && std::fabs(C.GetUpperBounds()[j]) < 1e20)
                b = std::max(b, std::fabs(C.GetUpperBounds()[j]));
            return b;
        };
        double objectiveScale = std::fabs(A::objectiveOffset(d));
        // Absolute values keep cancelling terms from shrinking the scale. Offset 5 with cost 4 on
        // [0, 3] and cost -6 on [0, 1] gives 5 + 12 + 6 = 23, a tolerance of 2.3e-11.
        for (int32_t j = 0; j < n; ++j) objectiveScale += std::fabs(C.GetCosts()[j]) * magnitude(j);
        for (int32_t i = 0; i < m; ++i) {
            const int64_t begin = rows.GetBegins()[i];
            const double dual = std::max(std::fabs(A::dualLower(d)[i]), std::fabs(A::dualUpper(d)[i]));
            for (int32_t e = 0; e < rows.GetLengths()[i]; ++e) {
                const int32_t j = rows.GetIndices()[begin + e];
                const double a = std::fabs(rows.GetValues()[begin + e]);
                // For 2 x0 - 3 x1 with x0 in [1, 4] and x1 in [0, 2] this gives 8 + 6 = 14, though
                // the minimum activity is only -4. Rounding left by adding and removing terms
                // follows the 14.
                rowScale[i] += a * magnitude(j);
                colScale[j] += a * dual;
            }
        }
        // rowScale is passed by copy because sum raises it by the values of that one quantity; the
        // next two calls need it unchanged.
        s.sum("minActivity", asSums(A::minActivity(d)), rowScale);
        s.sum("maxActivity", asSums(A::maxActivity(d)), rowScale);
        s.sum("fixedActivity", asSums(A::fixedActivity(d)), rowScale);
        s.sum("dualLower", asSums(A::dualLower(d)));
        s.sum("dualUpper", asSums(A::dualUpper(d)));
        s.sum("dualMinActivity", asSums(A::dualMinActivity(d)), colScale);
        s.sum("dualMaxActivity", asSums(A::dualMaxActivity(d)), colScale);
        s.sum("objective", {A::objectiveOffset(d), A::objMinActivity(d), A::objMaxActivity(d)},
              {objectiveScale, objectiveScale, objectiveScale});
        // What a probe must not touch either: the lazily known divisors, the
        // queues, the change sets and the column records.
        s.strictSum("rowDivisor", asSums(A::rowDivisor(d)));
        s.strictCount("rowQueue", items(A::rowQueue(d)));
        s.strictCount("colQueue", items(A::colQueue(d)));
        s.strictCount("changedRows", items(A::changedRows(d)));
        s.strictCount("changedCols", items(A::changedCols(d)));
        // Two entries per column, lower then upper: a difference at [7] is the upper bound in the
        // record of column 3.
        std::vector<double> elems;
        std::vector<int64_t> elemKeys;
        for (int32_t j = 0; j < n; ++j) {
            const RowColElem& e = C.GetElems()[j];
            elemKeys.push_back(e.key);
            elems.push_back(HasLowerBound(e.key) ? e.lower : 0.0);
            elems.push_back(HasUpperBound(e.key) ? e.upper : 0.0);
        }
        s.strictCount("column record keys", elemKeys);
        s.strictSum("column record bounds", elems);
        return s;
    }

    // The first difference from a later snapshot, or an empty string; strict
    // compares the probe-only data too. tolerance scales the sums' terms.
    std::string Difference(const Snapshot& after, bool strict, double tolerance = 1e-12) const {
        std::ostringstream out;
        // 17 significant digits tell any two different doubles apart, so a reported pair never
        // prints as equal.
        out.precision(17);
        const auto compareCounts = [&](const auto& a, const auto& b, const auto& names) {
            for (size_t f = 0; f < a.size(); ++f) {
                // The size is checked first, so the loop below cannot read past the end of the
                // later vector.
                if (a[f].size() != b[f].size()) {
                    out << names[f] << ": size";
                    return false;
                }
                for (size_t k = 0; k < a[f].size(); ++k)
                    if (a[f][k] != b[f][k]) {
                        out << names[f] << "[" << k << "]: " << a[f][k] << " then " << b[f][k];
                        return false;
                    }
            }
            return true;
        };
        const auto compareSums = [&](const auto& a, const auto& b, const auto& names, const auto* scale) {
            for (size_t f = 0; f < a.size(); ++f) {
                if (a[f].size() != b[f].size()) {
                    out << names[f] << ": size";
                    return false;
                }
                // The test is written as a negated <= so that a NaN on either side is reported;
                // with a plain > it would pass unnoticed.
                for (size_t k = 0; k < a[f].size(); ++k)
                    if (!(std::fabs(a[f][k] - b[f][k]) <=
                          tolerance * (scale ? (*scale)[f][k] : std::max(1.0, std::fabs(a[f][k]))))) {
                        out << names[f] << "[" << k << "]: " << a[f][k] << " then " << b[f][k];
                        return false;
                    }
            }
            return true;
        };
        // Counts go before sums: a changed key or infinity count is exact and is named ahead of
        // the sums that moved with it.
        if (!compareCounts(counts, after.counts, countNames)) return out.str();
        if (!compareSums(sums, after.sums, sumNames, &scales)) return out.str();
        if (strict) {
            if (!compareCounts(strictCounts, after.strictCounts, strictCountNames)) return out.str();
            // The null scale needs its type spelled out, because the pointer parameter cannot be
            // deduced from a bare nullptr.
            if (!compareSums(strictSums, after.strictSums, strictSumNames,
                             static_cast<const std::vector<std::vector<double>>*>(nullptr)))
                return out.str();
        }
        return {};
    }
};

}  // namespace mipsolver::test
