// Read-only questions that cuts, branching and the heuristics ask of the row
// activities: implied ranges, integral rows, lock counts and scores, and
// whether a trial bound keeps every row feasible.
#include <algorithm>
#include <cmath>

#include "matrix/Matrix.h"
#include "mip/domainprop/DomainProp.h"
#include "numeric/Numeric.h"
#include "solution/MipSolution.h"

namespace mipsolver {

// Answers what the maintained row activities imply, without changing them. The finite sums, the
// counts of infinite terms and the separately kept fixed part are combined on the spot, so the
// answers hold only while these agree with the current column bounds. Column questions walk the
// column's entries and look at the row side that each coefficient's sign selects. Some methods
// take a position, with rows before columns, while CountLocks and IsRowIntegral take a plain
// index.
void DomainProp::GetImpliedRange(int32_t position, double* upper, double* lower, double* step) const {
    // The DBL_MAX values mean that no bound is known; they are returned unchanged if nothing below
    // tightens them.
    double up = DBL_MAX;
    double lo = -DBL_MAX;
    double st = 1.0;
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const double* rowLowers = rowData.GetLowerBounds();
    const double* rowUppers = rowData.GetUpperBounds();
    if (position < numRows) {
        const int32_t r = position;
        if (HasUpperBound(rowKeys[r])) up = rowUppers[r];
        if (HasLowerBound(rowKeys[r])) lo = rowLowers[r];
        // The activity sum limits the row only when no infinite term is left out of it.
        if (maxActivityInf[r] == 0) up = std::min(up, maxActivity[r] + fixedActivity[r]);
        if (minActivityInf[r] == 0) lo = std::max(lo, minActivity[r] + fixedActivity[r]);
        const double g = rowDivisor[r];
        if (g > 1.0) {
            // Both ends move outward to a multiple of g: with g = 3, a range of 4 to 10 becomes 3
            // to 12. The tolerance keeps an end that misses a multiple by rounding noise from
            // jumping a whole step.
            if (lo != -DBL_MAX) lo = std::floor(lo / g + integralityTol) * g;
            if (up != DBL_MAX) up = std::ceil(up / g - integralityTol) * g;
        }
    } else {
        const int32_t j = position - numRows;
        const uint8_t key = colData.GetBoundKeys()[j];
        const double l = colData.GetLowerBounds()[j];
        const double u = colData.GetUpperBounds()[j];
        if (HasUpperBound(key)) up = u;
        if (HasLowerBound(key)) lo = l;
        const Vector col = vectorOf(colMatrix, j);
        for (int32_t e = 0; e < colLength[j]; ++e) {
            const int32_t r = col.idx[e];
            const double a = col.val[e];
            if (rowKeys[r] == VnlBndFr || std::fabs(a) <= coefEps) continue;
            if (nonIntegralCount[r] == 0 && rowDivisor[r] > 0.0) st = std::max(st, rowDivisor[r] / std::fabs(a));
            // A zero count also guarantees that the column's own bound on that side is finite, so
            // l or u can be used as the starting point below.
            const bool haveUpSlack = minActivityInf[r] == 0 && HasUpperBound(rowKeys[r]);
            const bool haveLoSlack = maxActivityInf[r] == 0 && HasLowerBound(rowKeys[r]);
            // Room left when all columns sit at their minimum contribution. Clamping at zero keeps
            // a slightly violated row from giving an implied upper bound below l.
            const double slackUp =
                haveUpSlack ? std::max(rowUppers[r] - minActivity[r] - fixedActivity[r], 0.0) : 0.0;
            const double slackLo =
                haveLoSlack ? std::max(fixedActivity[r] + maxActivity[r] - rowLowers[r], 0.0) : 0.0;
            if (a > 0.0) {
                // The minimum already contains a * l, so the column may rise from l by slackUp /
                // a. With l = 1, a = 2, a minimum of 2 and a row upper bound of 8, the slack is 6
                // and the implied upper bound 1 + 3 = 4.
                if (haveUpSlack) up = std::min(up, l + slackUp / a);
                if (haveLoSlack) lo = std::max(lo, u - slackLo / a);
            } else {
                if (haveUpSlack) lo = std::max(lo, u - slackUp / -a);
                if (haveLoSlack) up = std::min(up, l + slackLo / -a);
            }
        }
    }
    *upper = up;
    *lower = lo;
    *step = st;
}

bool DomainProp::IsRowIntegral(int32_t row) const {
    const int32_t n = rowLength[row];
    // An empty row is answered with false; otherwise every column and coefficient must count as
    // integral, and so must the fixed part.
    return n > 0 && integerCount[row] == n && nonIntegralCount[row] == 0 &&
           isIntegral(fixedActivity[row], integralEps);
}

double DomainProp::lockScore(int32_t position, const MipSolution& solution, bool down) const {
    if (position < numRows) return 0.0;
    const int32_t j = position - numRows;
    // A fixed column cannot move, so it scores zero, as row positions do.
    if (colData.GetBoundKeys()[j] == VnlBndFx) return 0.0;
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const double* rowLowers = rowData.GetLowerBounds();
    const double* rowUppers = rowData.GetUpperBounds();
    const double* activity = solution.GetXsConst();
    double score = 0.0;
    const Vector col = vectorOf(colMatrix, j);
    for (int32_t e = 0; e < colLength[j]; ++e) {
        const int32_t r = col.idx[e];
        // A decrease pushes rows with a <= 0 up and rows with a > 0 down; an
        // increase the other way round.
        const bool pushesUp = (col.val[e] <= 0.0) == down;
        // Only rows already at the bound they are pushed towards, within primalTol at the
        // solution's activity, resist the move.
        const bool tight = pushesUp ? HasUpperBound(rowKeys[r]) && std::fabs(rowUppers[r] - activity[r]) < primalTol
                                    : HasLowerBound(rowKeys[r]) && std::fabs(rowLowers[r] - activity[r]) < primalTol;
        // Longer rows with more integer and binary columns weigh more: rowLength 10, integerCount
        // 4 and binaryCount 3 add 10 + 8 + 12 = 30.
        if (tight) score += rowLength[r] + 2.0 * integerCount[r] + 4.0 * binaryCount[r];
    }
    return score;
}

double DomainProp::DownLockScore(int32_t position, const MipSolution& solution) const {
    return lockScore(position, solution, true);
}

double DomainProp::UpLockScore(int32_t position, const MipSolution& solution) const {
    return lockScore(position, solution, false);
}

// The column's bound on one side moves to x: every row whose activity range
// on the side the column pushes is finite (or infinite only through this
// column's missing bound) must still meet its bound on that side.
bool DomainProp::isBoundFeasible(int32_t position, double x, bool upperSide) const {
    if (position < numRows) return true;
    const int32_t j = position - numRows;
    const uint8_t key = colData.GetBoundKeys()[j];
    if (key == VnlBndFx) return true;
    // VnlBndFx has been handled above, so these two keys cover each case in which the side is
    // bounded.
    const bool hasBound = upperSide ? (key == VnlBndUp || key == VnlBndRa) : (key == VnlBndLo || key == VnlBndRa);
    const double bound = upperSide ? colData.GetUpperBounds()[j] : colData.GetLowerBounds()[j];
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const double* rowLowers = rowData.GetLowerBounds();
    const double* rowUppers = rowData.GetUpperBounds();
    const Vector col = vectorOf(colMatrix, j);
    for (int32_t e = 0; e < colLength[j]; ++e) {
        const int32_t r = col.idx[e];
        const double a = col.val[e];
        // A zero coefficient ties the column to nothing, and the row's
        // infinite term cannot be its.
        if (a == 0.0) continue;
        // The column's bound on this side feeds the row's minimum when the
        // coefficient is <= 0 for an upper bound (> 0 for a lower bound).
        const bool feedsMinimum = upperSide ? a <= 0.0 : a > 0.0;
        const int32_t inf = feedsMinimum ? minActivityInf[r] : maxActivityInf[r];
        // With another column's infinite term the row side is unbounded and cannot be violated. A
        // single infinite term is acceptable if it is this column's, because x replaces it.
        if (!(inf == 0 || (inf == 1 && !hasBound))) continue;
        // A missing bound contributed nothing to the finite sum, so there is nothing to take out.
        const double own = hasBound ? a * bound : 0.0;
        if (feedsMinimum) {
            if (!HasUpperBound(rowKeys[r])) continue;
            const double m = minActivity[r] - own + a * x + fixedActivity[r];
            if (!(m <= rowUppers[r] + primalTol)) return false;
        } else {
            if (!HasLowerBound(rowKeys[r])) continue;
            // Swaps the column's old term for the new one. With a maximum of 30, a = 2, an upper
            // bound of 10 and x = 4 this gives 30 - 20 + 8 = 18, which fails a row lower bound of
            // 20.
            const double m = maxActivity[r] - own + a * x + fixedActivity[r];
            if (!(rowLowers[r] - primalTol <= m)) return false;
        }
    }
    return true;
}

bool DomainProp::IsUpperBoundFeasible(int32_t position, double x) const { return isBoundFeasible(position, x, true); }

bool DomainProp::IsLowerBoundFeasible(int32_t position, double x) const {
    return isBoundFeasible(position, x, false);
}

// Counts the rows that can hinder an increase or a decrease of column j. A row side that the
// activities can never exceed does not count.
void DomainProp::CountLocks(int32_t j, int32_t* upLocks, int32_t* downLocks) const {
    int32_t up = 0;
    int32_t down = 0;
    const uint8_t* rowKeys = rowData.GetBoundKeys();
    const double* rowLowers = rowData.GetLowerBounds();
    const double* rowUppers = rowData.GetUpperBounds();
    const Vector col = vectorOf(colMatrix, j);
    for (int32_t e = 0; e < colLength[j]; ++e) {
        const int32_t r = col.idx[e];
        const double a = col.val[e];
        if (std::fabs(a) <= coefEps) continue;
        // With a row upper bound of 10 and a largest activity of 8 the bound cannot be reached, so
        // it locks nothing; an infinite maximum always leaves it binding.
        const bool upperBinding =
            HasUpperBound(rowKeys[r]) &&
            (maxActivityInf[r] > 0 || rowUppers[r] + primalTol < maxActivity[r] + fixedActivity[r]);
        const bool lowerBinding =
            HasLowerBound(rowKeys[r]) &&
            (minActivityInf[r] > 0 || minActivity[r] + fixedActivity[r] < rowLowers[r] - primalTol);
        // A positive coefficient drives the row towards its upper bound as the column grows, a
        // negative one towards its lower bound. A row binding on both sides adds one to each
        // count.
        if (a > 0.0) {
            up += upperBinding ? 1 : 0;
            down += lowerBinding ? 1 : 0;
        } else {
            up += lowerBinding ? 1 : 0;
            down += upperBinding ? 1 : 0;
        }
    }
    *upLocks = up;
    *downLocks = down;
}

}  // namespace mipsolver
