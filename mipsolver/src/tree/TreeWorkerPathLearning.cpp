// What a dive teaches the branching statistics: after a propagation or an LP
// solve of the dive, the roundings on its path (newest first) have their
// records raised where the outcome exceeds them. The weights are small
// (0.05/3, halving per step back) since a dive's roundings are no branching
// decisions of the tree and each outcome follows from all of them together.
#include <algorithm>
#include <cmath>

#include "model/PrmTables.h"
#include "tree/TreeWorker.h"

namespace mipsolver {

namespace {

// The entry k steps back from the newest weighs 0.05 / (3 * 2^k): about 0.0167 for the newest
// rounding and 0.0083 for the one before it. The divisor passes 1e12 after 39 entries, so on a
// longer path the older roundings learn nothing.
constexpr double kPathWeight = 0.05;
constexpr double kFirstDivisor = 3.0;
constexpr double kLastDivisor = 1e12;

// How far the rounding moved the value: 2.3 gives 0.3 downwards and 0.7 upwards. The result is
// divided by, so it is kept at 1e-6 or more; an integral value rounded down would otherwise give
// 0.
double pathDistance(double x, bool down) {
    const double f = x - std::floor(x);
    return std::max(down ? f : 1.0 - f, 1e-6);
}

// Casting a double above the int32_t range is undefined, so large values are held at 2147483647
// before the cast.
int32_t toInt(double v) { return static_cast<int32_t>(std::min(v, 2147483647.0)); }

// Calls visit(position, value, down, weight) for the path entries, newest
// first, while the divisor has not passed its end.
template <class Visit>
void walkPath(int32_t length, const int32_t* positions, const double* values, const int32_t* directions,
              Visit&& visit) {
    double h = kFirstDivisor;
    for (int32_t k = length - 1; k >= 0 && h <= kLastDivisor; --k, h *= 2.0)
        visit(positions[k], values[k], directions[k] < 0, kPathWeight / h);
}

}  // namespace

// Each entry is charged with the full gain and change over its own rounding distance; nothing is
// split between the entries, and only the weight tells near ones from far ones.
void TreeWorker::LearnPseudoCostsFromPath(double gain, double change, int32_t length, const int32_t* positions,
                                          const double* values, const int32_t* directions, bool on) {
    if (!on || length <= 0 || intParams.Value(VnlPrmIntMipAdvancedPseudoCost) != 1) return;
    walkPath(length, positions, values, directions, [&](int32_t p, double x, bool down, double w) {
        const double d = pathDistance(x, down);
        // A gain of 6 after rounding 2.3 down counts as 6 / 0.3 = 20 per unit.
        const double g = gain / d, q = change / d;
        int64_t count, strong, stamp;
        double m1, m2;
        if (down)
            pseudoCosts.GetDown(p, count, strong, m1, m2, stamp, 1);
        else
            pseudoCosts.GetUp(p, count, strong, m1, m2, stamp, 1);
        // This leaves only the current visit, not the walk: the next older entry is still tried,
        // with its halved weight.
        if (!(g > m1 || q > m2)) return;
        // Where the outcome did not beat the record, the record itself is handed back. With g = 20
        // over m1 = 12 and q = 1 under m2 = 4, the update gets 20 and 4.
        const double rg = std::max(g, m1), rq = std::max(q, m2);
        // The comparison reads pseudoCosts alone, but both tables receive the same update.
        for (PseudoCost* t : {&ownPseudoCosts, &pseudoCosts}) {
            if (down)
                t->UpdateDown(p, rg, rq, -1, false, w);
            else
                t->UpdateUp(p, rg, rq, -1, false, w);
        }
    });
}

// Unlike the pseudo costs, these counts are compared as they are, so the rounded value and its
// distance play no part.
void TreeWorker::LearnInferencesFromPath(int32_t c1, int32_t c2, int32_t c3, int32_t c4, int32_t length,
                                         const int32_t* positions, const double* values, const int32_t* directions,
                                         bool on) {
    if (!on || length <= 0 || intParams.Value(VnlPrmIntMipAdvancedPseudoCost) != 1) return;
    const double c[4] = {double(c1), double(c2), double(c3), double(c4)};
    walkPath(length, positions, values, directions, [&](int32_t p, double, bool down, double w) {
        int64_t count;
        double sv[4];
        if (down)
            inferences.GetDown(p, count, sv[0], sv[1], sv[2], sv[3], 1);
        else
            inferences.GetUp(p, count, sv[0], sv[1], sv[2], sv[3], 1);
        bool raise = false;
        int32_t r[4];
        for (int32_t i = 0; i < 4; ++i) {
            // One count above its record is enough to send all four. Counts 4, 0, 0, 1 against
            // records 2.5, 3.7, 0, 1 go on as 4, 3, 0, 1.
            raise = raise || c[i] > sv[i];
            r[i] = toInt(std::trunc(std::max(c[i], sv[i])));
        }
        if (!raise) return;
        for (Inference* t : {&ownInferences, &inferences}) {
            if (down)
                t->UpdateDown(p, 1, r[0], r[1], r[2], r[3], w);
            else
                t->UpdateUp(p, 1, r[0], r[1], r[2], r[3], w);
        }
    });
}

void TreeWorker::LearnBranchLogsFromPath(int32_t count, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                                         int32_t length, const int32_t* positions, const double* values,
                                         const int32_t* directions, bool on) {
    // A count of zero must stop here, since the totals are divided by it next.
    if (!on || length <= 0 || count <= 0 || intParams.Value(VnlPrmIntMipAdvancedPseudoCost) != 1) return;
    const double n = static_cast<double>(count);
    // Records are per counted item: a total of 12 over a count of 4 is compared as 3.
    const double o[4] = {c1 / n, c2 / n, c3 / n, c4 / n};
    walkPath(length, positions, values, directions, [&](int32_t p, double, bool down, double w) {
        int64_t seen;
        double sv[4];
        if (down)
            branchLogs.GetDown(p, seen, sv[0], sv[1], sv[2], sv[3]);
        else
            branchLogs.GetUp(p, seen, sv[0], sv[1], sv[2], sv[3]);
        bool raise = false;
        int32_t r[4];
        for (int32_t i = 0; i < 4; ++i) {
            raise = raise || o[i] > sv[i];
            r[i] = toInt(std::trunc(std::max(o[i], sv[i])));
        }
        if (!raise) return;
        for (BranchLog* t : {&ownBranchLogs, &branchLogs}) {
            if (down)
                t->UpdateDown(p, 1, r[0], r[1], r[2], r[3], w);
            else
                t->UpdateUp(p, 1, r[0], r[1], r[2], r[3], w);
        }
    });
}

}  // namespace mipsolver
