/*
 * Removes a column singleton k that shares a two-entry equality row with a column j. Apply turns
 * the bounds of k into bounds on j through the row, lets a nested PresolveColumnSingleton record
 * take k out, and fixes j with a second nested record if its range has become very narrow.
 * Postsolve undoes the nested records in reverse order, then moves reduced costs and basis
 * statuses from j to k wherever j rests on a bound that came from k. Two flags in the record say
 * which nested records exist, so they must match what was pushed.
 */
#include "presolve/PresolveRowDoubletonWithSingleton.h"

#include <cmath>

#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveColumnSingleton.h"
#include "presolve/PresolveFixVariable.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"

namespace mipsolver {

namespace {

// Integer bounds are rounded inward with this multiple of the integrality
// tolerance as margin.
constexpr double kRoundingMargin = 100.0;

// Pops the top record, undoes it and returns it to its owner. The type check guards the stack
// order: a different record on top means that Apply and Postsolve disagree, and undoing it would
// corrupt the model.
void undoNested(PostsolveContext& c, PresolveStatistics* stats, int32_t type) {
    if (c.actionStack->empty() || c.actionStack->back()->GetType() != type) ThrowExc(VnlRetPosBug);
    PresolveAction* nested = c.actionStack->back();
    c.actionStack->pop_back();
    nested->Postsolve(stats, c);
    c.presolve->ReleaseAction(nested);
}

}  // namespace

// The row reads ak * x(k) + aj * x(j) = r. Only its lower side is used as r, so the caller must
// pass an equality row, and aj must not be zero. The keys and bounds passed in are the ones saved
// for Postsolve.
void PresolveRowDoubletonWithSingleton::Apply(PresolveRowDoubletonWithSingleton* record, int32_t i, int32_t k,
                                              uint8_t keyK, double lk, double uk, double ak, int32_t j, uint8_t keyJ,
                                              double lj, double uj, double aj, PresolveStatistics* stats,
                                              PresolveWorkWrapper& w, bool updateActivities) {
    RowColData& rows = *w.rowData;
    RowColData& cols = *w.colData;
    record->row = i;
    record->singleton = k;
    record->other = j;
    record->singletonKey = keyK;
    record->singletonLower = lk;
    record->singletonUpper = uk;
    record->otherKey = keyJ;
    record->otherLower = lj;
    record->otherUpper = uj;
    record->singletonCoefficient = ak;
    record->otherCoefficient = aj;
    record->otherCost = cols.GetCosts()[j];
    record->singletonCost = cols.GetCosts()[k];
    record->objectiveConstant = *w.objConstant;
    if (cols.GetBoundKeys()[j] == VnlBndFx || cols.GetBoundKeys()[k] == VnlBndFx) ThrowExc(VnlRetPosBug);

    const double r = rows.GetLowerBounds()[i];
    const auto t = [&](double v) { return (r - ak * v) / aj; };
    // With equal signs x(j) falls as x(k) grows.
    const bool sameSign = (aj >= 0 && ak >= 0) || (aj <= 0 && ak <= 0);
    const bool kHasLo = HasLowerBound(keyK), kHasUp = HasUpperBound(keyK);
    bool newUpper = false, newLower = false;
    double v = 0.0, wv = 0.0;
    // For 2 x(k) + 4 x(j) = 12 with x(k) in [0, 2], the lower bound 0 gives x(j) <= 3 and the
    // upper bound 2 gives x(j) >= 2. With -2 in place of 2 the roles swap: x(j) >= 3 from 0 and
    // x(j) <= 4 from 2. A derived bound counts only if it is strictly tighter than the present
    // one.
    if (sameSign ? kHasLo : kHasUp) {
        v = t(sameSign ? lk : uk);
        newUpper = !HasUpperBound(keyJ) || uj > v;
    }
    if (sameSign ? kHasUp : kHasLo) {
        wv = t(sameSign ? uk : lk);
        newLower = !HasLowerBound(keyJ) || lj < wv;
    }
    const bool integer = IsIntegerType(cols.GetTypes()[j]);
    // The margin stops round-off from cutting off an integer point. With a margin of 0.0001 a
    // lower bound of 2.00005 becomes 2, while 2.3 becomes 3.
    const double margin = kRoundingMargin * w.tolInt;
    const auto setKey = [&](uint8_t key) {
        const uint8_t old = cols.GetBoundKeys()[j];
        if (key == old) return;
        // The change is reported while the column still carries its old key, and the key is stored
        // afterwards.
        w.OnColumnKeyChange(j, old, key, stats, false, 0, 0);
        cols.SetBoundKey(j, key);
    };
    if (newLower) {
        if (integer) wv = std::ceil(wv - margin);
        const uint8_t key = cols.GetBoundKeys()[j];
        if (key == VnlBndUp) setKey(VnlBndRa);
        else if (key == VnlBndFr) setKey(VnlBndLo);
        cols.SetLowerBound(j, wv);
    }
    if (newUpper) {
        if (integer) v = std::floor(v + margin);
        // The key is read again because the lower bound may just have changed it: a free j goes
        // from Fr to Lo above and from Lo to Ra here.
        const uint8_t key = cols.GetBoundKeys()[j];
        if (key == VnlBndLo) setKey(VnlBndRa);
        else if (key == VnlBndFr) setKey(VnlBndUp);
        cols.SetUpperBound(j, v);
    }
    const uint8_t key = cols.GetBoundKeys()[j];
    const double nl = cols.GetLowerBounds()[j], nu = cols.GetUpperBounds()[j];
    // Rounding alone can empty the range: an integer j confined to [2.2, 2.8] gets the bounds 3
    // and 2. On this return no nested record has been pushed and both flags are still unset, so
    // Postsolve merely restores the saved data.
    if (key == VnlBndRa && nl > nu + w.tolPrimal) {
        w.engine->SetPrimalInfeasible();
        return;
    }
    // The activities move from the bounds passed in to the new ones while k is still in the row;
    // its removal follows as a separate step.
    if (updateActivities) w.engine->UpdateRowActivities(j, keyJ, lj, uj, key, nl, nu, w);
    w.engine->LogicsOnBoundChange(*w.numRows + j, cols.GetTypes()[j], keyJ, lj, uj, cols.GetTypes()[j], key, nl, nu);
    PresolveColumnSingleton* singletonRecord = w.engine->NewColumnSingleton();
    w.engine->ApplyOrRelease(singletonRecord,
                             [&] { PresolveColumnSingleton::Apply(singletonRecord, k, stats, w, updateActivities); });
    record->singletonRemoved = true;
    w.engine->PushNested(singletonRecord);
    w.engine->CheckColumnBounds(j);
    // The bound check above may have decided the problem, hence the renewed test. The fixing
    // record is pushed after the singleton record, and Postsolve relies on that order.
    if (w.engine->IsUndecided() && cols.GetBoundKeys()[j] == VnlBndRa &&
        cols.GetUpperBounds()[j] - cols.GetLowerBounds()[j] < w.tolPrimal2 &&
        w.NarrowRangeFixes(j, cols.GetLowerBounds()[j], cols.GetUpperBounds()[j])) {
        PresolveFixVariable* fix = w.engine->NewFixVariable();
        w.engine->ApplyOrRelease(fix, [&] {
            PresolveFixVariable::Apply(fix, j, stats, w, true, true, cols.GetBoundKeys()[j], cols.GetLowerBounds()[j],
                                       cols.GetUpperBounds()[j], true, false, false);
        });
        record->otherFixed = true;
        w.engine->PushNested(fix);
    }
    w.engine->RecordReduction(PresolveTypeRowDoubletonWithSingleton);
}

// The derived flags compare the bounds of j that the reduction left with the saved ones, so they
// must be computed after the nested undo and before the bounds are put back below.
void PresolveRowDoubletonWithSingleton::Postsolve(PresolveStatistics* stats, PostsolveContext& c) {
    if (otherFixed) undoNested(c, stats, PresolveTypeFixVariable);
    if (singletonRemoved) undoNested(c, stats, PresolveTypeColumnSingleton);
    *c.objConstant = objectiveConstant;
    RowColData& cols = *c.colData;
    const double tP = c.tolPrimal;
    const uint8_t key = cols.GetBoundKeys()[other];
    const bool lowerDerived =
        HasLowerBound(key) && (!HasLowerBound(otherKey) || cols.GetLowerBounds()[other] > otherLower + tP);
    const bool upperDerived =
        HasUpperBound(key) && (!HasUpperBound(otherKey) || cols.GetUpperBounds()[other] < otherUpper - tP);
    ForEachSolution(c.solution, c.pool1, c.pool2, nullptr,
                    [&](MipSolution& s) { RestoreSolution(s, lowerDerived, upperDerived, c); });
    cols.SetBoundKey(singleton, singletonKey);
    cols.SetCost(singleton, singletonCost);
    cols.SetLowerBound(singleton, singletonLower);
    cols.SetUpperBound(singleton, singletonUpper);
    cols.SetBoundKey(other, otherKey);
    cols.SetCost(other, otherCost);
    cols.SetLowerBound(other, otherLower);
    cols.SetUpperBound(other, otherUpper);
}

// Where j leans on a derived bound, that bound no longer exists in the restored problem. The row's
// dual then absorbs the reduced cost of j, and k takes over as the column that sits on a bound.
void PresolveRowDoubletonWithSingleton::RestoreSolution(MipSolution& s, bool lowerDerived, bool upperDerived,
                                                        PostsolveContext& c) const {
    const double tP = c.tolPrimal, tD = c.tolDual;
    const int32_t i = row, j = other, k = singleton;
    const double aj = otherCoefficient, ak = singletonCoefficient;
    const RowColData& rows = *c.rowData;
    // Moves a reduced cost q of j onto the row's dual.
    const auto transfer = [&](double q) {
        // With q = 6, aj = 2 and ak = 3 the dual rises by 3, the reduced cost of j becomes 0 and
        // that of k falls by 9. This keeps both reduced costs consistent with the new dual.
        double* y = s.GetY();
        y[i] += q / aj;
        s.GetYs()[i] = y[i] + rows.GetCosts()[i];
        s.GetRc()[j] = 0.0;
        s.GetRc()[k] -= (q / aj) * ak;
    };
    if (!HoldsPrimal(s)) {
        // Without a primal part there is no status to consult, so the sign decides: a positive
        // reduced cost leans on the lower bound, a negative one on the upper. After a first
        // transfer the value read again is 0, so the second does not fire.
        double d = s.GetRcConst()[j];
        if (d > tD && lowerDerived) transfer(d);
        d = s.GetRcConst()[j];
        if (d < -tD && upperDerived) transfer(d);
        return;
    }
    int8_t* kx = s.GetKx();
    const bool duals = HoldsDual(s);
    const bool mip = c.presolve->IsMipMode();
    const auto singletonStatus = [&](bool fromLower) {
        // The bound of k that produced j's bound: with equal signs j's lower
        // bound came from k's upper one.
        const bool same = aj * ak >= 0;
        int8_t status;
        switch (singletonKey) {
            case VnlBndUp:
                status = VnlStaUp;
                break;
            case VnlBndRa:
                status = (fromLower ? same : !same) ? VnlStaUp : VnlStaLo;
                break;
            case VnlBndLo:
            case VnlBndFx:
                status = VnlStaLo;
                break;
            default:
                // A free k cannot have produced a bound on j, so reaching this means that the
                // record is inconsistent.
                ThrowExc(VnlRetPosBug);
        }
        kx[k] = status;
        // An integer j may stop at a rounded bound, which leaves k off its own. With x(k) + x(j) =
        // 4.3 and k at most 2, the bound 2.3 on j is rounded to 3 and k ends at 1.3, so it gets Sb
        // instead of Up.
        if (mip) {
            const double x = s.GetXxConst()[k];
            if ((status == VnlStaLo && std::fabs(x - singletonLower) > tP) ||
                (status == VnlStaUp && std::fabs(x - singletonUpper) > tP))
                kx[k] = VnlStaSb;
        }
    };
    if (kx[j] == VnlStaLo && lowerDerived) {
        // j enters the basis and k leaves it for a bound, so the statuses change hands as a pair.
        kx[j] = VnlStaBa;
        if (duals) transfer(s.GetRcConst()[j]);
        singletonStatus(true);
    } else if (kx[j] == VnlStaUp && upperDerived) {
        kx[j] = VnlStaBa;
        if (duals) transfer(s.GetRcConst()[j]);
        singletonStatus(false);
    }
}

}  // namespace mipsolver
