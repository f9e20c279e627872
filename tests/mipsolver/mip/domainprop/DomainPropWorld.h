/*
 * A test fills a Problem with AddRow, AddCol and Set or draws one with RandomProblem, and the
 * DomainPropWorld built from it hands the data to a loaded DomainProp. After the test has changed
 * bounds or run propagation, Mismatch recomputes the kept sums, counts and lists and names the
 * first difference. The reference takes coefficients from the Problem but keys, bounds, types and
 * costs from the object's working data, so it checks that the object agrees with itself, not that
 * a derived bound is right. The Problem passed must therefore be the one the world was built from.
 */
#pragma once

// A problem written out as plain data, the world that hands it to a
// DomainProp (environment, parameters, row and column data, both matrices),
// and a reference computation of everything the object keeps, written here
// from the definitions with dense loops over the problem's entries.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DomainPropTestAccess.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/domainprop/DomainProp.h"
#include "model/Env.h"
#include "model/PrmTables.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver::test {

// Stands in a bound's place when there is none. Whether a bound counts is decided by its key; the
// value is compared only where Mismatch sizes its tolerance.
constexpr double kInf = 1e30;

// The coefficient may be zero: such an entry is still stored, so it counts in row and column
// lengths but adds nothing to activities.
struct Entry {
    int32_t row;
    int32_t col;
    double a;
};

// The row vectors run parallel with length m, the column vectors with length n. Entries must name
// rows and columns already counted there, because the world indexes by them without a check.
struct Problem {
    int32_t m = 0;
    int32_t n = 0;
    std::vector<uint8_t> rowKey, rowType;
    std::vector<double> rowLo, rowUp, rowCost;
    std::vector<uint8_t> colKey, colType;
    std::vector<double> colLo, colUp, colCost;
    std::vector<Entry> entries;  // at most one per (row, column)
    double objConstant = 0.0;

    // Returns the new row's index, counted from 0. The cost belongs to the row's slack and reaches
    // the object only through the dual bounds, which are its negative.
    int32_t AddRow(uint8_t key, double lo, double up, double cost = 0.0) {
        rowKey.push_back(key);
        rowType.push_back(VnlVarTypeCont);
        rowLo.push_back(lo);
        rowUp.push_back(up);
        rowCost.push_back(cost);
        return m++;
    }
    // Returns the column's own index j. Calls that number rows and columns together, such as
    // SetBound in the stop test, need m + j instead.
    int32_t AddCol(uint8_t type, uint8_t key, double lo, double up, double cost = 0.0) {
        colType.push_back(type);
        colKey.push_back(key);
        colLo.push_back(lo);
        colUp.push_back(up);
        colCost.push_back(cost);
        return n++;
    }
    // Appends without searching, so the caller keeps to one entry per row and column pair. The
    // order of the calls is free, since the world sorts entries by column.
    void Set(int32_t row, int32_t col, double a) { entries.push_back({row, col, a}); }
};

// The owner's side: the data a DomainProp is built over and loaded from.
struct DomainPropWorld {
    // The heap can be replaced by a test that wants to supply its own allocation. The problem is
    // only read here and no reference to it is kept.
    explicit DomainPropWorld(const Problem& p, const SystemHeap& heap = CHeap())
        : env(&root, heap), rows(&env), cols(&env) {
        env.SetConsoleOutput(false);
        // Pool sizes are rows, columns and their sum, the last for lists indexed over rows and
        // columns together.
        env.GetMemory()->Resize(static_cast<uint64_t>(p.m), static_cast<uint64_t>(p.n),
                                static_cast<uint64_t>(p.m + p.n));
        db.SetDefaults();
        intPrm.SetDefaults();
        rows.Append(p.m);
        for (int32_t i = 0; i < p.m; ++i) {
            rows.SetType(i, p.rowType[i]);
            rows.SetBoundKey(i, p.rowKey[i]);
            rows.SetLowerBound(i, p.rowLo[i]);
            rows.SetUpperBound(i, p.rowUp[i]);
            rows.SetCost(i, p.rowCost[i]);
        }
        cols.Append(p.n);
        for (int32_t j = 0; j < p.n; ++j) {
            cols.SetType(j, p.colType[j]);
            cols.SetBoundKey(j, p.colKey[j]);
            cols.SetLowerBound(j, p.colLo[j]);
            cols.SetUpperBound(j, p.colUp[j]);
            cols.SetCost(j, p.colCost[j]);
        }
        // Gathers the entries by column, because the matrix is filled one whole column at a time.
        std::vector<std::vector<int32_t>> idx(p.n);
        std::vector<std::vector<double>> val(p.n);
        for (const Entry& e : p.entries) {
            idx[e.col].push_back(e.row);
            val[e.col].push_back(e.a);
        }
        colMatrix.AddRows(p.m);
        // Columns are appended in index order so that matrix column j is problem column j; one
        // without entries is appended with length 0 to keep the numbering.
        for (int32_t j = 0; j < p.n; ++j)
            colMatrix.AppendColumn(static_cast<int32_t>(idx[j].size()), idx[j].data(), val[j].data(), false);
        // Transposing gives the row matrix exactly the entries of the column matrix. The object
        // works on pointers to these two, and Mismatch later reads the order of entries from them.
        rowMatrix.MakeTranspose(colMatrix, false);
        dp = std::make_unique<DomainProp>(&env, p.m, p.n, &rows, &cols, p.objConstant, &colMatrix, &rowMatrix,
                                          &intPrm, &db);
        // Construction only ties the object to its sources; Load fills the working data from them,
        // so it must come after the rows, columns and matrices are complete.
        DomainPropTestAccess::Load(*dp);
    }
    // The object holds pointers to the matrices, tables and row and column data, so it has to go
    // before them.
    ~DomainPropWorld() { dp.reset(); }

    // The owner's data takes the working values of the DomainProp, as a
    // hand-over would write them.
    void AdoptWorking() {
        // Costs are not written back, and the Problem keeps its first bounds, which Mismatch still
        // uses for its tolerance.
        const RowColData& r = *dp->GetRowData();
        const RowColData& c = *dp->GetColumnData();
        for (int32_t i = 0; i < r.GetCount(); ++i) {
            rows.SetBoundKey(i, r.GetBoundKeys()[i]);
            rows.SetLowerBound(i, r.GetLowerBounds()[i]);
            rows.SetUpperBound(i, r.GetUpperBounds()[i]);
            rows.SetType(i, r.GetTypes()[i]);
        }
        for (int32_t j = 0; j < c.GetCount(); ++j) {
            cols.SetBoundKey(j, c.GetBoundKeys()[j]);
            cols.SetLowerBound(j, c.GetLowerBounds()[j]);
            cols.SetUpperBound(j, c.GetUpperBounds()[j]);
            cols.SetType(j, c.GetTypes()[j]);
        }
    }

    // Declaration order matters: env is built on root, the stores and matrices on env, and members
    // are destroyed in reverse, with dp first.
    RootEnv root;
    Env env;
    PrmDbTable db;
    PrmIntTable intPrm;
    RowColData rows;
    RowColData cols;
    Matrix colMatrix{&env, MemModuleMatrix};
    Matrix rowMatrix{&env, MemModuleMatrix};
    std::unique_ptr<DomainProp> dp;
};

// ---- The reference ------------------------------------------------------------

inline bool referenceIntegral(double x) { return std::fabs(x - std::round(x)) <= 1e-12; }

// Signs are dropped and values rounded to whole numbers, so 6 and -4 give 2. Callers pass only
// values that referenceIntegral accepted.
inline double referenceGcd(double a, double b) {
    return static_cast<double>(
        std::gcd(static_cast<int64_t>(std::llround(std::fabs(a))), static_cast<int64_t>(std::llround(std::fabs(b)))));
}

// The first difference between what the object keeps and the definitions, or
// an empty string. Sums agree within 1e-9 times the magnitude of their terms.
inline std::string Mismatch(const DomainProp& d, const Problem& p, DomainPropWorld& w) {
    using A = DomainPropTestAccess;
    std::ostringstream out;
    // Seventeen digits tell any two different doubles apart, so a reported difference never prints
    // as two equal numbers.
    out.precision(17);
    const RowColData& R = *d.GetRowData();
    const RowColData& C = *d.GetColumnData();
    const int32_t m = p.m;
    const int32_t n = p.n;
    // The keys are read from the object on each use, so columns fixed by propagation count as
    // fixed here too.
    const auto rk = [&](int32_t i) { return R.GetBoundKeys()[i]; };
    const auto ck = [&](int32_t j) { return C.GetBoundKeys()[j]; };
    const auto type = [&](int32_t j) { return C.GetTypes()[j]; };
    const auto lo = [&](int32_t j) { return C.GetLowerBounds()[j]; };
    const auto up = [&](int32_t j) { return C.GetUpperBounds()[j]; };
    const auto integerType = [](uint8_t t) { return t == VnlVarTypeInt || t == VnlVarTypeBin || t == VnlVarTypeSemiInt; };
    // The tolerance is absolute up to a scale of 1 and relative above it: a scale of 1e6 lets sums
    // differ by 1e-3.
    const auto close = [](double kept, double exact, double scale) {
        return std::fabs(kept - exact) <= 1e-9 * std::max(1.0, scale);
    };
// Returns from the enclosing function, so it can't be used inside the lambdas. The do-while makes
// it one statement, which lets it follow an if without braces.
#define MISMATCH(what)          \
    do {                        \
        out << what;            \
        return out.str();       \
    } while (0)

    // Per row, from the entries.
    std::vector<double> minA(m, 0.0), maxA(m, 0.0), fixedA(m, 0.0), scale(m, 0.0), divisor(m, 0.0);
    std::vector<int32_t> minI(m, 0), maxI(m, 0), len(m, 0), ints(m, 0), bins(m, 0), nonUnit(m, 0), nonIntegral(m, 0);
    std::vector<int32_t> colLen(n, 0);
    // Terms that passed through a sum leave their rounding in it: the scale
    // takes the magnitudes the owner's bounds allow, too.
    for (const Entry& e : p.entries) {
        double magnitude = 0.0;
        // Infinite bounds are left out, as they would make the tolerance accept anything. With a =
        // 2 and bounds -3 and 5, the entry adds 10 to the row's scale.
        for (double b : {p.colLo[e.col], p.colUp[e.col]})
            if (std::fabs(b) < kInf) magnitude = std::max(magnitude, std::fabs(b));
        scale[e.row] += std::fabs(e.a) * magnitude;
    }
    for (const Entry& e : p.entries) {
        const int32_t i = e.row;
        const int32_t j = e.col;
        const double a = e.a;
        // This test comes before the one for free rows on purpose: a fixed column's term belongs
        // to fixedActivity even when the row is free.
        if (ck(j) == VnlBndFx) {
            fixedA[i] += a * lo(j);
            scale[i] += std::fabs(a * lo(j));
            continue;
        }
        // A free row's entries are inactive from both sides, so they shorten the column's length
        // as well as the row's.
        if (rk(i) == VnlBndFr) continue;
        ++len[i];
        ++colLen[j];
        // A stored zero has been counted in both lengths and stops here, before the sums and the
        // coefficient counts.
        if (a == 0.0) continue;
        const bool hasLo = HasLowerBound(ck(j));
        const bool hasUp = HasUpperBound(ck(j));
        if (hasLo) scale[i] += std::fabs(a * lo(j));
        if (hasUp) scale[i] += std::fabs(a * up(j));
        const bool minFromLo = a > 0;
        // A missing bound is counted instead of summed. For a = -2 and a column with lower bound 1
        // and no upper, the maximum gains -2 and the minimum's infinity count goes up by one.
        if (minFromLo ? hasLo : hasUp) minA[i] += a * (minFromLo ? lo(j) : up(j)); else ++minI[i];
        if (minFromLo ? hasUp : hasLo) maxA[i] += a * (minFromLo ? up(j) : lo(j)); else ++maxI[i];
        if (integerType(type(j))) {
            ++ints[i];
            // Only integral coefficients on integer columns enter the divisor: 6 and 4 give 2.
            // Zero means that no such coefficient was met.
            if (referenceIntegral(a)) divisor[i] = divisor[i] == 0 ? std::round(std::fabs(a)) : referenceGcd(divisor[i], a);
        }
        // Counted over continuous columns too, unlike the integer count and the divisor.
        if (!referenceIntegral(a)) ++nonIntegral[i];
        if (type(j) == VnlVarTypeBin) ++bins[i];
        if (std::fabs(a) != 1.0) ++nonUnit[i];
    }
    for (int32_t i = 0; i < m; ++i) {
        const bool isFree = rk(i) == VnlBndFr;
        if (A::rowLength(d)[i] != len[i]) MISMATCH("rowLength " << i << ": " << A::rowLength(d)[i] << " vs " << len[i]);
        // The active entries come first in the row's vector.
        for (int32_t e = 0; e < w.rowMatrix.GetLengths()[i]; ++e) {
            const int32_t j = w.rowMatrix.GetIndices()[w.rowMatrix.GetBegins()[i] + e];
            const bool active = !isFree && ck(j) != VnlBndFx;
            // Checked in both directions: an active entry beyond the length fails just as an
            // inactive one within it does.
            if (active != (e < len[i])) MISMATCH("row " << i << " entry " << e << " out of its stretch");
        }
        const double fx = A::fixedActivity(d)[i];
        if (!close(fx, fixedA[i], scale[i]))
            MISMATCH("fixedActivity " << i << ": " << fx << " vs " << fixedA[i] << " (scale " << scale[i] << ")");
        if (isFree) {
            // A free row must show zeros here, while its fixed activity, compared above, may be
            // nonzero.
            minA[i] = maxA[i] = 0.0;
            minI[i] = maxI[i] = ints[i] = bins[i] = nonUnit[i] = nonIntegral[i] = 0;
        }
        if (A::minActivityInf(d)[i] != minI[i]) MISMATCH("minActivityInf " << i);
        if (A::maxActivityInf(d)[i] != maxI[i]) MISMATCH("maxActivityInf " << i);
        if (!close(A::minActivity(d)[i], minA[i], scale[i]))
            MISMATCH("minActivity " << i << ": " << A::minActivity(d)[i] << " vs " << minA[i]);
        if (!close(A::maxActivity(d)[i], maxA[i], scale[i]))
            MISMATCH("maxActivity " << i << ": " << A::maxActivity(d)[i] << " vs " << maxA[i]);
        if (A::integerCount(d)[i] != ints[i]) MISMATCH("integerCount " << i);
        if (A::binaryCount(d)[i] != bins[i]) MISMATCH("binaryCount " << i);
        if (A::nonUnitCount(d)[i] != nonUnit[i]) MISMATCH("nonUnitCount " << i);
        if (A::nonIntegralCount(d)[i] != nonIntegral[i]) MISMATCH("nonIntegralCount " << i);
        const double kd = A::rowDivisor(d)[i];
        const double ed = isFree ? 0.0 : divisor[i];
        // A smaller divisor is still valid, so it passes. Coefficients 4 and 6 give 2; once the
        // column with 4 is fixed the exact value is 6, and a kept 2 still divides it, while 4
        // would fail. A kept -1 is accepted against any exact value.
        if (!(kd == ed || kd == -1.0 || (kd > 0 && ed > 0 && std::fmod(ed, kd) == 0.0)))
            MISMATCH("rowDivisor " << i << ": " << kd << " vs " << ed);
        // An equality row whose active entries are all counted as integer but one. One fractional
        // coefficient is allowed, or two when the row has just two entries.
        const bool candidate = rk(i) == VnlBndFx && len[i] > 1 && len[i] == ints[i] + 1 &&
                               nonIntegral[i] <= (len[i] == 2 ? 2 : 1);
        // A negative position means the row is not on the list, so a row wrongly listed fails as
        // well as one left out.
        if ((A::equalityCandidates(d).PositionOf(i) >= 0) != candidate) MISMATCH("equalityCandidates " << i);
        if ((A::singletonRows(d).PositionOf(i) >= 0) != (!isFree && len[i] == 1)) MISMATCH("singletonRows " << i);
        if ((A::emptyRows(d).PositionOf(i) >= 0) != (!isFree && len[i] == 0)) MISMATCH("emptyRows " << i);
    }
    for (int32_t j = 0; j < n; ++j) {
        const bool fixed = ck(j) == VnlBndFx;
        if (A::colLength(d)[j] != colLen[j]) MISMATCH("colLength " << j);
        for (int32_t e = 0; e < w.colMatrix.GetLengths()[j]; ++e) {
            const int32_t i = w.colMatrix.GetIndices()[w.colMatrix.GetBegins()[j] + e];
            // A column whose remaining rows are all free has length 0 and is expected among the
            // empty columns.
            const bool active = !fixed && rk(i) != VnlBndFr;
            if (active != (e < colLen[j])) MISMATCH("column " << j << " entry " << e << " out of its stretch");
        }
        if ((A::singletonCols(d).PositionOf(j) >= 0) != (!fixed && colLen[j] == 1)) MISMATCH("singletonCols " << j);
        if ((A::emptyCols(d).PositionOf(j) >= 0) != (!fixed && colLen[j] == 0)) MISMATCH("emptyCols " << j);
    }

    // The objective.
    double offset = p.objConstant, objMin = 0.0, objMax = 0.0, objScale = std::fabs(p.objConstant);
    int32_t objMinI = 0, objMaxI = 0, support = 0, objInts = 0, objIntegral = 0;
    double costGcd = 0.0;
    for (int32_t j = 0; j < n; ++j) {
        const double c = C.GetCosts()[j];
        if (ck(j) == VnlBndFx) {
            // A fixed column leaves the support and its cost moves to the offset: cost 3 at value
            // 2 adds 6.
            offset += c * lo(j);
            objScale += std::fabs(c * lo(j));
            continue;
        }
        if (c == 0.0) continue;
        // With the size check after the loop this proves the sets equal: every expected column is
        // present and there is no room for another.
        if (A::objectiveSupport(d).PositionOf(j) < 0) MISMATCH("objectiveSupport misses " << j);
        ++support;
        if (integerType(type(j))) {
            ++objInts;
            if (referenceIntegral(c)) {
                ++objIntegral;
                costGcd = costGcd == 0.0 ? std::round(std::fabs(c)) : referenceGcd(costGcd, c);
            }
        }
        const bool hasLo = HasLowerBound(ck(j));
        const bool hasUp = HasUpperBound(ck(j));
        if (hasLo) objScale += std::fabs(c * lo(j));
        if (hasUp) objScale += std::fabs(c * up(j));
        // The same rule as for a row's activity, with the cost as coefficient.
        if (c > 0 ? hasLo : hasUp) objMin += c * (c > 0 ? lo(j) : up(j)); else ++objMinI;
        if (c > 0 ? hasUp : hasLo) objMax += c * (c > 0 ? up(j) : lo(j)); else ++objMaxI;
    }
    if (A::objectiveSupport(d).Nnz() != support) MISMATCH("objectiveSupport size");
    if (A::objIntegerCount(d) != objInts) MISMATCH("objIntegerCount " << A::objIntegerCount(d) << " vs " << objInts);
    if (A::objIntegralCount(d) != objIntegral) MISMATCH("objIntegralCount");
    if (A::objMinInf(d) != objMinI || A::objMaxInf(d) != objMaxI) MISMATCH("objective infinity counts");
    if (!close(A::objectiveOffset(d), offset, objScale)) MISMATCH("objectiveOffset " << A::objectiveOffset(d) << " vs " << offset);
    if (!close(A::objMinActivity(d), objMin, objScale)) MISMATCH("objMinActivity");
    if (!close(A::objMaxActivity(d), objMax, objScale)) MISMATCH("objMaxActivity");
    // Compares column types only, not whether the costs are integral; an empty support counts as
    // true.
    if (d.AllObjectiveIntegral() != (support == objInts)) MISMATCH("AllObjectiveIntegral");
    // While every cost of the support is integral, a known step is their gcd.
    if (support > 0 && objIntegral == support && A::objectiveStep(d) != 0.0 && A::objectiveStep(d) != costGcd)
        MISMATCH("objectiveStep " << A::objectiveStep(d) << " vs " << costGcd);

    // The dual side: bounds from the rows' keys, sums over the active rows.
    std::vector<double> dLo(m, 0.0), dUp(m, 0.0);
    // A source of -1 marks an infinite dual bound, whose value must then be 0. Ranged and fixed
    // rows have both sides infinite.
    std::vector<int32_t> dLoS(m, -1), dUpS(m, -1);
    for (int32_t i = 0; i < m; ++i) {
        const double c = R.GetCosts()[i];
        const uint8_t k = rk(i);
        // With cost 2, a row with only a lower bound gets dual lower bound -2 and no upper. A free
        // row gets both, which pins its dual at the negated cost.
        if (k == VnlBndLo || k == VnlBndFr) dLo[i] = -c, dLoS[i] = i;
        if (k == VnlBndUp || k == VnlBndFr) dUp[i] = -c, dUpS[i] = i;
        if (A::dualLowerSource(d)[i] != dLoS[i] || A::dualUpperSource(d)[i] != dUpS[i]) MISMATCH("dual sources " << i);
        // These values are copied rather than summed, so they are compared exactly.
        if (A::dualLower(d)[i] != dLo[i] || A::dualUpper(d)[i] != dUp[i]) MISMATCH("dual bounds " << i);
    }
    std::vector<double> dMin(n, 0.0), dMax(n, 0.0), dScale(n, 0.0);
    std::vector<int32_t> dMinI(n, 0), dMaxI(n, 0);
    for (const Entry& e : p.entries) {
        const int32_t i = e.row;
        const int32_t j = e.col;
        const double a = e.a;
        // The dual side drops coefficients up to and including 1e-10, though the row activities
        // above still count them.
        if (ck(j) == VnlBndFx || rk(i) == VnlBndFr || std::fabs(a) <= 1e-10) continue;
        const bool pos = a > 0;
        // The minimum takes the lower side of rows with a > 0, the upper of
        // rows with a < 0.
        const int32_t minSource = pos ? dLoS[i] : dUpS[i];
        const double minValue = pos ? dLo[i] : dUp[i];
        const int32_t maxSource = pos ? dUpS[i] : dLoS[i];
        const double maxValue = pos ? dUp[i] : dLo[i];
        // For a = -2 in an upper-bounded row with cost 1, the minimum takes the dual upper bound
        // -1 and gains 2, while the maximum's infinity count rises.
        if (minSource < 0) ++dMinI[j]; else dMin[j] += a * minValue;
        if (maxSource < 0) ++dMaxI[j]; else dMax[j] += a * maxValue;
        dScale[j] += std::fabs(a) * std::max(std::fabs(dLo[i]), std::fabs(dUp[i]));
    }
    for (int32_t j = 0; j < n; ++j) {
        if (A::dualMinInf(d)[j] != dMinI[j] || A::dualMaxInf(d)[j] != dMaxI[j])
            MISMATCH("dual infinity counts of column " << j << ": " << A::dualMinInf(d)[j] << "/" << A::dualMaxInf(d)[j]
                                                        << " vs " << dMinI[j] << "/" << dMaxI[j]);
        if (!close(A::dualMinActivity(d)[j], dMin[j], dScale[j]) || !close(A::dualMaxActivity(d)[j], dMax[j], dScale[j]))
            MISMATCH("dual activity of column " << j);
        // One finite side is enough. An unfixed column with no active rows has no infinite terms
        // and is a candidate too.
        const bool candidate = ck(j) != VnlBndFx && (dMinI[j] == 0 || dMaxI[j] == 0);
        if ((A::dualCandidates(d).PositionOf(j) >= 0) != candidate) MISMATCH("dualCandidates " << j);
    }
#undef MISMATCH
    return {};
}

// ---- Random problems ------------------------------------------------------------

// A random coefficient: mostly small integers, some fractions, units, a few
// stored zeros and coefficients too small for the dual data.
inline double randomCoefficient(std::mt19937& rng) {
    // Of twenty equally likely kinds, one is zero, one tiny, three units, two halves, one a real
    // number and the other twelve integers from 1 to 6.
    std::uniform_int_distribution<int> kind(0, 19);
    std::uniform_int_distribution<int> small(1, 6);
    const double sign = rng() % 2 ? 1.0 : -1.0;
    switch (kind(rng)) {
        case 0:
            return 0.0;
        case 1:
            // Exactly at the dual side's cut-off, so this entry is skipped there but counts as a
            // nonintegral coefficient in its row.
            return sign * 1e-10;
        case 2:
        case 3:
        case 4:
            return sign * 1.0;
        case 5:
        case 6:
            return sign * (small(rng) + 0.5);
        case 7:
            return sign * std::uniform_real_distribution<double>(0.1, 10.0)(rng);
        default:
            return sign * small(rng);
    }
}

// A random key and bounds for a variable of the type: Bin keeps within [0, 1]
// and integer types get integral bounds.
inline void randomDomain(std::mt19937& rng, uint8_t type, uint8_t& key, double& lo, double& up, bool allowFree) {
    // Draws the numeric key code itself, so the result depends on the values of the key constants.
    std::uniform_int_distribution<int> keyDraw(0, allowFree ? 4 : 3);
    key = static_cast<uint8_t>(keyDraw(rng));
    const bool integer = type == VnlVarTypeInt || type == VnlVarTypeBin || type == VnlVarTypeSemiInt;
    double a, b;
    if (type == VnlVarTypeBin) {
        a = static_cast<double>(rng() % 2);
        b = static_cast<double>(rng() % 2);
    } else if (integer) {
        a = static_cast<double>(static_cast<int>(rng() % 11) - 5);
        b = static_cast<double>(static_cast<int>(rng() % 11) - 5);
    } else {
        a = std::uniform_real_distribution<double>(-5.0, 5.0)(rng);
        b = std::uniform_real_distribution<double>(-5.0, 5.0)(rng);
    }
    // Sorting the two draws keeps the lower bound from exceeding the upper.
    lo = std::min(a, b);
    up = std::max(a, b);
    if (key == VnlBndFx) up = lo;
    // A ranged binary with equal ends is opened to both values. Other types may stay ranged with
    // equal ends, which Mismatch treats as unfixed because it goes by the key.
    if (key == VnlBndRa && lo == up && type == VnlVarTypeBin) lo = 0.0, up = 1.0;
    // Bounds a key does not use hold the values a solver stores there.
    if (!HasLowerBound(key)) lo = -kInf;
    if (!HasUpperBound(key)) up = kInf;
}

// The generator's state decides the whole problem, so adding or moving a draw changes everything
// drawn after it. Nothing ensures that a feasible point exists.
inline Problem RandomProblem(std::mt19937& rng, int32_t m, int32_t n, double density) {
    Problem p;
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    for (int32_t i = 0; i < m; ++i) {
        uint8_t key;
        double lo, up;
        randomDomain(rng, VnlVarTypeCont, key, lo, up, true);
        // A few rows carry a cost on their slack.
        const double cost = u01(rng) < 0.15 ? static_cast<double>(static_cast<int>(rng() % 5) - 2) : 0.0;
        p.AddRow(key, lo, up, cost);
    }
    for (int32_t j = 0; j < n; ++j) {
        // Draws the type by its numeric code; binaries are then denied the widest key draw.
        const uint8_t type = static_cast<uint8_t>(rng() % 5);
        uint8_t key;
        double lo, up;
        randomDomain(rng, type, key, lo, up, type != VnlVarTypeBin);
        double cost = 0.0;
        const double draw = u01(rng);
        // Two in five columns draw an integer cost from -4 to 4, which may be 0, one in five a
        // real one, and the rest have none.
        if (draw < 0.4)
            cost = static_cast<double>(static_cast<int>(rng() % 9) - 4);
        else if (draw < 0.6)
            cost = std::uniform_real_distribution<double>(-3.0, 3.0)(rng);
        p.AddCol(type, key, lo, up, cost);
    }
    // One draw per pair keeps to a single entry each. At low density some rows and columns stay
    // empty, which exercises those lists.
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j < n; ++j)
            if (u01(rng) < density) p.Set(i, j, randomCoefficient(rng));
    p.objConstant = std::uniform_real_distribution<double>(-2.0, 2.0)(rng);
    return p;
}

}  // namespace mipsolver::test
