// The Logics store's read operations: the bounds a binary fixing implies,
// the bound implied on one variable, and the choice of a variable bound at a
// point.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// Variable-bound values within this of each other are ties in the best
// choice, broken by the partner's fractionality.
constexpr double kTieTolerance = 1e-5;

}  // namespace

// Gathers what fixing x_j = v implies: s = 0 asks for lower bounds and s = 1 for upper bounds.
// Three sources are appended in turn: cliques, stored implications and, on request, variable
// bounds. Entries are not merged, so a variable found by more than one source appears more than
// once, and a caller who wants one bound per variable must pick the strongest.
void Logics::collect(int32_t j, int32_t v, int32_t s, MemVector<int32_t>& indices, MemVector<double>& values,
                     bool withVariableBounds) const {
    // The unsigned comparison rejects negative indices as well: -1 turns into 4294967295. It runs
    // before the clearing, so a bad j leaves the caller's vectors as they were.
    if (static_cast<uint32_t>(j) >= static_cast<uint32_t>(numVariables_)) ThrowInternalError();
    Guarded([&] {
        indices.clear();
        values.clear();
        // The co-members of the cliques in which x_j = v makes j's literal
        // 1: forced to 1 (complemented members) for lower bounds, to 0
        // (positive members) for upper bounds.
        if (v == 0 && s == 0)
            cliqueGraph_.CollectZeroImpliesOne(j, indices, values);
        else if (v == 0)
            cliqueGraph_.CollectZeroImpliesZero(j, indices, values);
        else if (s == 0)
            cliqueGraph_.CollectOneImpliesOne(j, indices, values);
        else
            cliqueGraph_.CollectOneImpliesZero(j, indices, values);
        // Indices and values are extended by matching ranges, so position k in one vector keeps
        // belonging to position k in the other.
        const ImplicationElem& implied = GetImplications(v).Get(s, j);
        indices.insert(indices.end(), implied.GetIndices().begin(), implied.GetIndices().end());
        values.insert(values.end(), implied.GetValues().begin(), implied.GetValues().end());
        if (!withVariableBounds) return;
        // Bounds x >= a*x_j + b (or <=) at x_j = v.
        const VariableBoundsElem& bounds = GetBackwardVariableBounds(s).Get(j);
        // The backward list is keyed by the variable on the right-hand side, so its partners are
        // the bounded variables x. With a = 3 and b = 2 the implied bound is 2 at v = 0 and 3 + 2
        // = 5 at v = 1.
        for (int32_t k = 0; k < bounds.Size(); ++k) {
            indices.push_back(bounds.GetIndices()[k]);
            values.push_back(v == 0 ? bounds.GetConstants()[k] : bounds.GetCoefficients()[k] + bounds.GetConstants()[k]);
        }
    });
}

// Lower bounds implied by x_j = 0. The digit in these four names equals 2 * v + s.
void Logics::CollectImplications0(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values,
                                  bool withVariableBounds) const {
    collect(j, 0, 0, indices, values, withVariableBounds);
}

// Upper bounds implied by x_j = 0.
void Logics::CollectImplications1(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values,
                                  bool withVariableBounds) const {
    collect(j, 0, 1, indices, values, withVariableBounds);
}

// Lower bounds implied by x_j = 1.
void Logics::CollectImplications2(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values,
                                  bool withVariableBounds) const {
    collect(j, 1, 0, indices, values, withVariableBounds);
}

// Upper bounds implied by x_j = 1.
void Logics::CollectImplications3(int32_t j, MemVector<int32_t>& indices, MemVector<double>& values,
                                  bool withVariableBounds) const {
    collect(j, 1, 1, indices, values, withVariableBounds);
}

// Looks only at the stored implications; bounds that follow from cliques come from
// GetCliqueImpliedBound. Pass v as 0 or 1, since everything but 1 selects the table for 0.
double Logics::GetImpliedBound(int32_t j, int32_t v, int32_t s, int32_t k) const {
    return GetImplications(v == 1 ? 1 : 0).Get(s, j).GetBound(s, k);
}

double Logics::GetCliqueImpliedBound(int32_t j, int32_t v, int32_t s, int32_t k) {
    return cliqueGraph_.GetImpliedBound(j, v != 0, s == 1, k);
}

// Evaluates a * y + b at the point for each entry of x that passes the filters and keeps one. If
// none passes, *bestValue is -DBL_MAX (side 0) or DBL_MAX (side 1) and the other three outputs are
// not written, so callers must test the value before using them.
void Logics::chooseVariableBound(int32_t side, bool best, int32_t x, double* bestValue, int32_t* partner,
                                 double* coefficient, double* constant, double target, const MipSolution& point,
                                 bool onlyHigherPartners, bool zeroConstant, const RowColData* columns) const {
    const VariableBoundsElem& list = GetVariableBounds(side).Get(x);
    const int32_t pointRows = point.GetNumRows();
    // The sum is formed in 64 bits so that large row and column counts cannot overflow.
    const int64_t pointSize = static_cast<int64_t>(pointRows) + point.GetNumCols();
    const double* xs = point.GetXsConst();
    const double* xx = point.GetXxConst();
    const uint8_t* types = columns ? columns->GetTypes() : nullptr;
    double chosen = side == 0 ? -DBL_MAX : DBL_MAX;
    double chosenFractionality = 0;
    for (int32_t k = 0; k < list.Size(); ++k) {
        const int32_t y = list.GetIndices()[k];
        const double a = list.GetCoefficients()[k];
        const double b = list.GetConstants()[k];
        // Keeping only partners above x means that a chain of such choices climbs in index and
        // cannot come back to x.
        if (onlyHigherPartners && y <= x) continue;
        if (zeroConstant && b != 0.0) continue;
        if (columns) {
            // Indices below numRows_ are rows and have no column type. Both range tests must
            // precede the read of types, which is indexed by column number.
            if (y < numRows_ || y - numRows_ >= columns->GetCount() || types[y - numRows_] != VnlVarTypeBin) continue;
        }
        if (y >= pointSize) ThrowInternalError();
        // The point keeps row values and column values apart: with 10 rows, variable 12 is xx[2].
        const double at = y < pointRows ? xs[y] : xx[y - pointRows];
        const double value = a * at + b;
        bool take;
        double fractionality = 0;
        if (!best) {
            // The comparison is strict, so of two equally close bounds the earlier in the list
            // stays.
            take = std::fabs(value - target) < std::fabs(chosen - target);
        } else {
            double whole;
            const double f = std::fabs(std::modf(at, &whole));
            // This is the distance to the nearest integer: 2.7 gives min(0.7, 0.3) = 0.3. The fabs
            // above handles negative values, for which modf returns a negative fraction.
            fractionality = std::min(f, 1.0 - f);
            // Between near-equal bounds the more fractional partner wins: one at 0.5 replaces one
            // at 1.0, even if its bound is weaker by just under kTieTolerance.
            const bool tie = std::fabs(value - chosen) < kTieTolerance && fractionality > chosenFractionality;
            take = (side == 0 ? value > chosen + kTieTolerance : value < chosen - kTieTolerance) || tie;
        }
        if (!take) continue;
        chosen = value;
        chosenFractionality = fractionality;
        *partner = y;
        *coefficient = a;
        *constant = b;
    }
    *bestValue = chosen;
}

// Closest means the smallest distance to target on either side of it; the bound need not lie below
// target.
void Logics::ClosestLowerVariableBound(int32_t x, double* best, int32_t* partner, double* coefficient,
                                       double* constant, double target, const MipSolution& point,
                                       bool onlyHigherPartners, bool zeroConstant, const RowColData* columns) const {
    chooseVariableBound(0, false, x, best, partner, coefficient, constant, target, point, onlyHigherPartners,
                        zeroConstant, columns);
}

void Logics::ClosestUpperVariableBound(int32_t x, double* best, int32_t* partner, double* coefficient,
                                       double* constant, double target, const MipSolution& point,
                                       bool onlyHigherPartners, bool zeroConstant, const RowColData* columns) const {
    chooseVariableBound(1, false, x, best, partner, coefficient, constant, target, point, onlyHigherPartners,
                        zeroConstant, columns);
}

// Best means the largest lower bound at the point. The 0.0 handed over as target is not read in
// this mode.
void Logics::BestLowerVariableBound(int32_t x, double* best, int32_t* partner, double* coefficient,
                                    double* constant, const MipSolution& point, bool onlyHigherPartners,
                                    bool zeroConstant, const RowColData* columns) const {
    chooseVariableBound(0, true, x, best, partner, coefficient, constant, 0.0, point, onlyHigherPartners,
                        zeroConstant, columns);
}

// Here the smallest upper bound wins, with the same tie rule as for lower bounds.
void Logics::BestUpperVariableBound(int32_t x, double* best, int32_t* partner, double* coefficient,
                                    double* constant, const MipSolution& point, bool onlyHigherPartners,
                                    bool zeroConstant, const RowColData* columns) const {
    chooseVariableBound(1, true, x, best, partner, coefficient, constant, 0.0, point, onlyHigherPartners,
                        zeroConstant, columns);
}

}  // namespace mipsolver
