/*
 * Turns the implications of fractional binaries, where fixing x to 0 or 1 forces a bound on a
 * column or on a row's activity, into linear inequalities that cut off the node solution. The
 * entry point fetches a per-method context kept in the worker and runs the separation on the
 * global implications, then on the local ones. Each run ranks the violated column inequalities in
 * a first pass, which yields a violation threshold, and offers cuts in a second pass. Inequalities
 * not offered still serve to tighten bounds. Cut and bound change counts accumulate through
 * reference parameters across both runs.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

#include "SeparatorDriver.h"
#include "cuts/CutDelivery.h"
#include "cuts/CutPostProcess.h"
#include "cuts/SeparatorContext.h"
#include "matrix/Matrix.h"
#include "memmanager/MemPools.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

// An inequality's coefficient on the binary must lie strictly between these
// to be worth a cut.
constexpr double kMinEfficacy = 0.01;
constexpr double kMaxEfficacy = 1e7;
// A binary term that cancels the row's coefficient below this drops out.
constexpr double kCancelTolerance = 1e-10;

// For a two-term inequality the coefficient is the gap between the implied bound and the present
// one. A gap of 0.005 gains too little, and one of 1e8 would put a huge number next to a
// coefficient of 1.
bool efficacious(double coefficient) {
    const double a = std::fabs(coefficient);
    return a > kMinEfficacy && a < kMaxEfficacy;
}

// The binary's coefficient and the upper side of the inequality of list t
// (0: x=0 => y>=v, 1: x=0 => y<=v, 2: x=1 => y>=v, 3: x=1 => y<=v), with the
// target's bound l or u; the target enters negated for lists 0 and 2.
void binaryTerm(int32_t t, double v, double l, double u, double& coefficient, double& upper) {
    // Each case is the line through the two bounds y has at x=0 and x=1. List 0 with l=0 and v=4
    // gives -y - 4x <= -4, so y >= 4 at x=0 and y >= 0 at x=1. List 3 with u=10 and v=3 gives y +
    // 7x <= 10, so y <= 10 at x=0 and y <= 3 at x=1.
    switch (t) {
        case 0:
            coefficient = l - v;
            upper = -v;
            break;
        case 1:
            coefficient = v - u;
            upper = v;
            break;
        case 2:
            coefficient = v - l;
            upper = -l;
            break;
        default:
            coefficient = u - v;
            upper = u;
            break;
    }
}

}  // namespace

// Returns the context stored for this method and creates it on first use. The worker owns it, so
// the reference holds only while the worker keeps that separator in place.
SeparatorContext& TakeSeparatorContext(StructureCutWorker& worker, int32_t method) {
    if (auto* context = dynamic_cast<SeparatorContext*>(worker.GetSeparator(method))) return *context;
    auto created = std::make_unique<SeparatorContext>(worker.GetEnv(), worker);
    // The raw pointer must be taken before the move, which leaves created empty.
    SeparatorContext* raw = created.get();
    worker.SetSeparator(method, std::move(created));
    if (worker.GetSeparator(method) != raw) ThrowInternalError();
    return *raw;
}

// Returns 0 when nothing was gained, 1 when only bounds changed, 2 when a cut was stored and 4
// when an implication contradicts a bound. Positions below m denote rows and the rest are columns
// shifted by m, both in fracVars and in the implication targets. The counters are added to, not
// reset.
int32_t SeparatorContext::SeparateImpliedBounds(const Logics& logics, int32_t m, const RowColData& rowBounds,
                                                const RowColData& colBounds, const MipSolution& solution,
                                                int32_t fracCount, const int32_t* fracVars, int32_t& cutsAdded,
                                                int32_t& boundChanges, int32_t cutLimit, bool local) {
    const PrmDbTable& db = worker_.GetDbParams();
    const double tol = db.Value(VnlPrmDbSimTolPrim);
    const double intTol = db.Value(VnlPrmDbMipTolInt);
    const double* x = solution.GetXxConst();
    const uint8_t* colTypes = colBounds.GetTypes();
    const Matrix& rows = worker_.GetRowMatrix();
    MemStl<int32_t> intAlloc(&env_.GetMemory()->Manager(), MemModuleMipCuts);
    MemStl<double> dblAlloc(&env_.GetMemory()->Manager(), MemModuleMipCuts);
    MemVector<int32_t> lists[4] = {MemVector<int32_t>(intAlloc), MemVector<int32_t>(intAlloc),
                                   MemVector<int32_t>(intAlloc), MemVector<int32_t>(intAlloc)};
    MemVector<double> values[4] = {MemVector<double>(dblAlloc), MemVector<double>(dblAlloc),
                                   MemVector<double>(dblAlloc), MemVector<double>(dblAlloc)};
    MemVector<double> scores(dblAlloc);
    SparseVector<double> rowCut(env_, worker_.GetNumCols(), PoolColumns, true);
    int32_t status = 0;

    // The four lists of the binary at position p.
    auto collect = [&](int32_t p) {
        logics.CollectImplications0(p, lists[0], values[0], true);
        logics.CollectImplications1(p, lists[1], values[1], true);
        logics.CollectImplications2(p, lists[2], values[2], true);
        logics.CollectImplications3(p, lists[3], values[3], true);
    };
    // The target's bounds; false when the entry is not considered. Sets the
    // status to 4 for an entry that contradicts the target's other bound.
    auto test = [&](int32_t t, int32_t k, double v, double& l, double& u, bool& hasBound, bool& infeasible) {
        // The bounds are read anew for each entry, so a change made to these stores by earlier
        // tightening shows up in later coefficients.
        const RowColData& store = k >= m ? colBounds : rowBounds;
        const int32_t i = k >= m ? k - m : k;
        const uint8_t key = store.GetBoundKeys()[i];
        l = store.GetLowerBounds()[i];
        u = store.GetUpperBounds()[i];
        const bool hasL = HasLowerBound(key);
        const bool hasU = HasUpperBound(key);
        infeasible = false;
        if (t == 0 || t == 2) {
            // An implied lower bound that does not beat the present one by more than tol says
            // nothing new: with l=2, an entry v=2 is dropped.
            if (hasL && !(l + tol < v)) return false;
            infeasible = hasU && u < v - tol;
            // The present bound on the same side supplies the binary's coefficient, so without it
            // no inequality can be formed. Such an entry still returns true, because it can reveal
            // a contradiction with the other bound.
            hasBound = hasL;
        } else {
            if (hasU && !(v < u - tol)) return false;
            infeasible = hasL && v + tol < l;
            hasBound = hasU;
        }
        return true;
    };
    auto tighten = [&](int32_t length, const int32_t* idx, const double* val, double upper) {
        int32_t changed = 0;
        TightenBoundsFromRow(worker_, VnlBndUp, -DBL_MAX, upper, length, idx, val, local, false, changed, tol,
                             intTol);
        if (changed > 0) {
            boundChanges += changed;
            // Status only rises from 0 here, so a stored cut or a contradiction is not overwritten
            // by a mere bound change.
            if (status == 0) status = 1;
        }
    };
    // Runs one pass; visit(j, t, k, v, l, u) handles a considered entry with
    // the needed bound.
    auto pass = [&](bool limited, const std::function<void(int32_t, int32_t, int32_t, double, double, double)>& visit) {
        // Only the limited pass stops at cutLimit. The other one runs through the remaining
        // candidates, so their inequalities can still tighten bounds.
        for (int32_t c = 0; c < fracCount && status != 4 && (!limited || cutsAdded < cutLimit); ++c) {
            const int32_t p = fracVars[c];
            // The type array is indexed by column, so row positions must be ruled out before p - m
            // is used.
            if (p < m || colTypes[p - m] != VnlVarTypeBin) continue;
            const int32_t j = p - m;
            collect(p);
            bool stop = false;
            for (int32_t t = 0; t < 4; ++t) {
                for (size_t e = 0; e < lists[t].size(); ++e) {
                    double l = 0;
                    double u = 0;
                    bool hasBound = false;
                    bool infeasible = false;
                    if (!test(t, lists[t][e], values[t][e], l, u, hasBound, infeasible)) continue;
                    if (infeasible) {
                        status = 4;
                        stop = true;
                        // This leaves list t only. The binary's remaining lists are still visited
                        // before stop ends the pass, so visitors can run while status is already
                        // 4.
                        break;
                    }
                    if (hasBound) visit(j, t, lists[t][e], values[t][e], l, u);
                }
            }
            if (stop) break;
        }
    };

    // Scratch shared by twoTerm and both visitors: each call overwrites it, so the values must be
    // used before the next entry is handled.
    int32_t idx[2];
    double val[2];
    double upper = 0;
    // The two-term inequality; false when the target column is not integer.
    auto twoTerm = [&](int32_t j, int32_t t, int32_t k, double v, double l, double u) {
        // Row targets are turned away here as well; the second pass handles them on its own.
        if (k < m || !IsIntegerType(colTypes[k - m])) return false;
        binaryTerm(t, v, l, u, val[0], upper);
        idx[0] = j;
        idx[1] = k - m;
        val[1] = t == 0 || t == 2 ? -1.0 : 1.0;
        return true;
    };

    // Pass 1: rank the violated column inequalities; every one tightens.
    pass(true, [&](int32_t j, int32_t t, int32_t k, double v, double l, double u) {
        if (!twoTerm(j, t, k, v, l, u)) return;
        // The left side at the node solution minus the right side, positive when violated. For -y
        // - 4x <= -4 at x=0.5 and y=1 it is -1 - 2 + 4 = 1.
        const double violation = val[0] * x[idx[0]] + val[1] * x[idx[1]] - upper;
        if (efficacious(val[0]) && violation > tol) scores.push_back(violation);
        tighten(2, idx, val, upper);
    });
    double threshold = 0;
    if (status != 4 && static_cast<int64_t>(scores.size()) > cutLimit) {
        std::sort(scores.begin(), scores.end(), std::greater<double>());
        // The list is sorted in descending order, so this is the largest violation beyond the
        // first cutLimit ones, lowered slightly so that ties pass. With cutLimit 2 and violations
        // 0.9, 0.5 and 0.3, the threshold lies just below 0.3.
        threshold = scores[static_cast<size_t>(cutLimit)] - 1e-8;
    }
    if (status == 4) return status;

    // Pass 2: offer the violated inequalities, tighten with the others.
    const int64_t* begins = rows.GetBegins();
    const int32_t* lengths = rows.GetLengths();
    const int32_t* rowIdx = rows.GetIndices();
    const double* rowVal = rows.GetValues();
    auto record = [&](int32_t result, int32_t offerChanges) {
        boundChanges += offerChanges;
        // A contradiction found on the way stays the verdict of the pass.
        if (result == OfferCutStored) {
            ++cutsAdded;
            if (status != 4) status = 2;
        } else if (result == OfferBoundChanged) {
            ++boundChanges;
            if (status == 0) status = 1;
        }
    };
    pass(false, [&](int32_t j, int32_t t, int32_t k, double v, double l, double u) {
        if (k < m) {
            rowCut.Clear();
            // Lists 0 and 2 bound the row activity from below, so the row is negated to fit the
            // form with an upper side only.
            const double sign = t == 0 || t == 2 ? -1.0 : 1.0;
            for (int32_t q = 0; q < lengths[k]; ++q)
                rowCut.AppendNew(rowIdx[begins[k] + q], sign * rowVal[begins[k] + q]);
            double coefficient = 0;
            binaryTerm(t, v, l, u, coefficient, upper);
            // The binary may already occur in the row, so its term is merged, not appended. With
            // the row 3x + w, list 1, v=5 and u=8, the added coefficient is -3; x cancels and w <=
            // 5 remains.
            rowCut.Add(j, coefficient, kCancelTolerance);
            const double onBinary = rowCut.GetValue(j);
            // A cancelled binary leaves a plain inequality on the rest of the row, which is worth
            // offering without the coefficient test.
            const bool worth = onBinary == 0 || efficacious(onBinary);
            // Row inequalities were not ranked in the first pass, so only the tolerance applies to
            // them, not the threshold.
            if (worth && RowViolation(VnlBndUp, -DBL_MAX, upper, rowCut, solution) > tol) {
                int32_t changes = 0;
                const int32_t result =
                    OfferCut(worker_, CutMethodImpliedSlackBnd, rowCut, VnlBndUp, -DBL_MAX, upper, local, local,
                             changes);
                record(result, changes);
            } else {
                int32_t changed = 0;
                TightenBoundsFromVector(worker_, VnlBndUp, -DBL_MAX, upper, rowCut, local, false, changed, tol,
                                        intTol);
                if (changed > 0) {
                    boundChanges += changed;
                    if (status == 0) status = 1;
                }
            }
            return;
        }
        if (!twoTerm(j, t, k, v, l, u)) return;
        const double violation = val[0] * x[idx[0]] + val[1] * x[idx[1]] - upper;
        // The threshold stays 0 when the first pass found no more than cutLimit violated
        // inequalities; then tol alone decides.
        if (efficacious(val[0]) && violation > std::max(tol, threshold)) {
            int32_t changes = 0;
            const int32_t result = OfferCutArrays(worker_, CutMethodImpliedBnd, VnlBndUp, -DBL_MAX, upper, 2, idx,
                                                  val, local, local, changes);
            record(result, changes);
        } else {
            tighten(2, idx, val, upper);
        }
    });
    rowCut.Release();
    return status;
}

int32_t SeparateImpliedBoundCuts(StructureCutWorker& worker, int32_t /*round*/, int32_t effort, int32_t budget,
                                 int32_t& cuts, int32_t& progress) {
    // The driver supplies the context, the cut limit and the counters; the callback only chooses
    // which implications and bounds to separate on.
    return RunRootSeparator(
        worker, CutMethodImpliedBnd, effort, budget, cuts, progress,
        [&](SeparatorContext& context, int32_t cutLimit, int32_t& added, int32_t& changes) {
            const bool local = worker.GetSepIntSetting(CutMethodImpliedBnd, 12) > 0;
            const int32_t m = worker.GetNumRows();
            // An infeasible implication only ends a pass: the node is not
            // reported infeasible.
            context.SeparateImpliedBounds(worker.GetGlobalLogics(), m, worker.GetGlobalRowBounds(),
                                          worker.GetGlobalColBounds(), worker.GetNodeSolution(),
                                          worker.GetFracCount(), worker.GetFracVars(), added, changes, cutLimit,
                                          local);
            // Implications and bounds must come from the same scope, here the local one. The
            // counters continue from the global run, under the same cutLimit.
            context.SeparateImpliedBounds(worker.GetLocalLogics(), m, worker.GetLocalRowBounds(),
                                          worker.GetLocalColBounds(), worker.GetNodeSolution(),
                                          worker.GetFracCount(), worker.GetFracVars(), added, changes, cutLimit,
                                          local);
        });
}

}  // namespace mipsolver
