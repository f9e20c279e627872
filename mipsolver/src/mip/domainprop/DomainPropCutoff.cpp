// The objective cutoff of domain propagation: the objective limits turned
// into the bound that propagation and probing compare against, moved down to
// the objective's grid when every cost column is integer.
#include <algorithm>
#include <cmath>

#include "mip/domainprop/DomainProp.h"
#include "model/Exc.h"
#include "numeric/Numeric.h"

namespace mipsolver {

namespace {

// The multipliers tried for a scale that makes every cost integral.
constexpr double kScaleCandidates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25};
constexpr int32_t kScaleCandidateCount = static_cast<int32_t>(sizeof(kScaleCandidates) / sizeof(double));
// Supports this large search again for a scale only every so many
// propagation calls after a failed search.
constexpr int32_t kLargeSupport = 50;
constexpr int64_t kScaleRetryPeriod = 100;

}  // namespace

double DomainProp::GetObjectiveCutoff() {
    return Guarded([&]() -> double {
        double u = std::min(objectiveLimit, incumbentLimit);
        if (u < DBL_MAX && objIntegerCount == objectiveSupport.Nnz() && FindObjectiveStep()) {
            const double g = objectiveStep;
            const double s = objectiveScale;
            double step = g / s;
            double margin = std::max(1000.0 * primalTol, 0.1 * g / s);
            // Far from the grid's resolution only the rounding applies.
            if (std::fabs(u) / step > 1e7 || std::fabs(u) / margin > 1e8) step = margin = 0.0;
            // The objective limit is the incumbent's value: only a grid
            // value strictly below it is worth finding, so a limit on the
            // grid loses one step (a limit between grid points, when the
            // incumbent had other values in the columns fixed here, keeps
            // the grid value just below it). The incumbent limit is the
            // owner's cutoff, which keeps every solution at or below it: it
            // rounds down to the largest grid value within the tolerance of
            // it, so a cutoff at (or a rounding error above) an optimum
            // keeps that optimum.
            const auto onGrid = [&](double limit, bool strict) {
                if (limit >= DBL_MAX) return DBL_MAX;
                const double scaled = (limit - objectiveOffset) * s / g;
                const double k = strict && step > 0.0 ? std::ceil(scaled - integralityTol) - 1.0
                                                      : std::floor(scaled + integralityTol);
                const double v = k * (g / s) + margin + objectiveOffset;
                return strict ? std::min(v, limit) : v;
            };
            u = std::min(onGrid(objectiveLimit, true), onGrid(incumbentLimit, false));
        }
        if (objMaxInf == 0) {
            const double b = objMaxActivity + objectiveOffset;
            if (b != DBL_MAX) {
                const double m = b + std::max(0.1, 1e-8 * std::fabs(b));
                if (m <= u) return m;
            }
        }
        return u;
    });
}

bool DomainProp::FindObjectiveStep() {
    return Guarded([&]() -> bool {
        if (objIntegralCount == objectiveSupport.Nnz()) {
            objectiveScale = 1.0;
            if (objectiveStep == 0.0) ComputeObjectiveGcd();
            return objectiveStep != 0.0;
        }
        if (objectiveScale != 0.0) return true;
        // A failed search is repeated within one propagation call never, and
        // for a large support only every so many calls.
        const int64_t calls = counters[0];
        const bool retry = objectiveScaleMark < 0 ||
                           (objectiveScaleMark != calls &&
                            (objectiveSupport.Nnz() < kLargeSupport ||
                             (calls - objectiveScaleMark) % kScaleRetryPeriod == 0));
        if (!retry) return false;
        if (!FindObjectiveScale()) return false;
        if (objectiveScale == 0.0) ThrowInternalError();
        objectiveStep = 0.0;
        ComputeObjectiveGcd();
        return objectiveScale != 0.0;
    });
}

bool DomainProp::FindObjectiveScale() {
    return Guarded([&]() -> bool {
        if (objIntegralCount != objectiveSupport.Nnz()) {
            objectiveScaleMark = counters[0];
            ++objectiveScaleSearches;
            const int32_t n = objectiveSupport.Nnz();
            work += n;
            const double s = findIndexedRowIntegerScale(n, objectiveSupport.Items(), colData.GetCosts(),
                                                        kScaleCandidateCount, kScaleCandidates, 1e10, 1e-8, true);
            if (s > 0.0) {
                objectiveScale = s;
                return true;
            }
            objectiveScale = 0.0;
            return false;
        }
        if (objectiveScale == 0.0) ThrowInternalError();
        return true;
    });
}

void DomainProp::ComputeObjectiveGcd() {
    Guarded([&] {
        if (objIntegerCount != objectiveSupport.Nnz() || objectiveStep != 0.0) ThrowInternalError();
        const int32_t n = objectiveSupport.Nnz();
        if (n == 0) {
            objectiveStep = 1.0;
            return;
        }
        const double* costs = colData.GetCosts();
        for (int32_t p = 0; p < n; ++p) {
            const double c = costs[objectiveSupport.Items()[p]];
            const double v = c * objectiveScale;
            if (std::fabs(c) <= 1e-15 || !isIntegral(v, integralEps)) {
                objectiveStep = objectiveScale = 0.0;
                return;
            }
            // A step of 1 stays 1 whatever integral value follows, so only
            // the check above still decides.
            if (objectiveStep == 1.0) continue;
            objectiveStep = objectiveStep == 0.0 ? nearestInteger(std::fabs(v)) : gcdOfRounded(objectiveStep, v);
        }
    });
}

bool DomainProp::UpperBoundViolatesCutoff(int32_t position, double x) {
    const double u = GetObjectiveCutoff();
    if (u >= DBL_MAX || position < numRows) return false;
    const int32_t j = position - numRows;
    const uint8_t k = colData.GetBoundKeys()[j];
    if (k == VnlBndFx) return false;
    const bool hasUp = k == VnlBndUp || k == VnlBndRa;
    const double c = colData.GetCosts()[j];
    if (!(c < 0.0)) return false;
    // The minimum must be finite once j's own infinite term is gone.
    if (objMinInf != 0 && !(objMinInf == 1 && !hasUp)) return false;
    double m = objMinActivity + objectiveOffset;
    if (hasUp) m -= c * colData.GetUpperBounds()[j];
    return c * x + m > u + primalTol;
}

bool DomainProp::LowerBoundViolatesCutoff(int32_t position, double x) {
    const double u = GetObjectiveCutoff();
    if (u >= DBL_MAX || position < numRows) return false;
    const int32_t j = position - numRows;
    const uint8_t k = colData.GetBoundKeys()[j];
    if (k == VnlBndFx) return false;
    const bool hasLo = k == VnlBndLo || k == VnlBndRa;
    const double c = colData.GetCosts()[j];
    if (!(c > 0.0)) return false;
    if (objMinInf != 0 && !(objMinInf == 1 && !hasLo)) return false;
    double m = objMinActivity + objectiveOffset;
    if (hasLo) m -= c * colData.GetLowerBounds()[j];
    return c * x + m > u + primalTol;
}

}  // namespace mipsolver
