// The basis change of a dual simplex iteration once the entering variable is
// known: the accuracy checks that guard it, the factor update, the updates of
// values, duals and pricing, and the bound flips the ratio test asked for.

#include <algorithm>
#include <cmath>
#include <ostream>

#include "matrix/Matrix.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/EnvBase.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "numeric/Numeric.h"
#include "simplex/dual/DualSimplex.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/dual/dualsimplex";
constexpr double kDropTolerance = 1e-12;

// Iterations between recomputations that the checks regard as normal.
double checkPeriod(int32_t m, int32_t n) {
    // Holds the period to one tenth of rows plus columns, within 100 to 5000: 2000 rows and 10000
    // columns give 1200, while a model of 500 in total still gets 100. The checks below scale
    // their age thresholds by this number.
    return std::clamp(std::trunc(0.1 * (static_cast<double>(m) + n)), 100.0, 5000.0);
}

}  // namespace

// Nothing is returned: each outcome is a flag raised in runRecord_. The tests and the factor
// update come first and the early returns lie among them, so an abandoned iteration leaves
// statuses, basis head, duals and objective as they were; a rejected leaving row only gets its
// recomputed value stored.
void DualSimplex::ChangeBasis(int32_t r, bool toLower, int32_t q, double pivotAtLeaving, double pivot,
                              double recomputedValue, double rowNormSquared) {
    Guarded([&] {
        const int32_t m = rows_;
        const int32_t n = cols_;
        const int32_t p = runRecord_.leaving;
        // -2 is reported before the leaving row is examined. Any other negative q counts as a
        // failed ratio test, and only once the row has proved to be truly infeasible.
        if (q == -2) {
            runRecord_.Raise(SimCmdFailedFeasibility);
            return;
        }
        int8_t* ks = solution_->GetKs();
        int8_t* kx = solution_->GetKx();
        // Indices below m are slacks, the rest are columns shifted by m. The entering variable
        // must still be nonbasic here.
        if (q >= 0) MIP_CHECK(q < m + n && (q < m ? ks[q] : kx[q - m]) != VnlStaBa);
        double* xb = solution_->GetXb();
        const double tol = PrimalTolerance();
        if (!CheckLeavingRow(toLower, r, recomputedValue)) {
            runRecord_.Raise(SimCmdFailedStability);
            xb[r] = recomputedValue;
            NotifyRowInfeasibility(r, tol);
            return;
        }
        if (q < 0) {
            runRecord_.Raise(SimCmdFailedRatio);
            return;
        }

        // The pivot's sign follows the bound the entering variable leaves.
        const int8_t statusQ = q < m ? ks[q] : kx[q - m];
        // At the upper bound t is positive, at the lower bound negative; for other statuses the
        // pivot keeps its own sign. Negated below when the leaving variable goes to its upper
        // bound, it becomes comparable with aCol.
        const double t = statusQ == VnlStaUp ? std::fabs(pivot) : statusQ == VnlStaLo ? -std::fabs(pivot) : pivot;
        const double* rowCosts = rowView_->GetCosts();
        const double* colCosts = colView_->GetCosts();
        const double cq = q < m ? rowCosts[q] : colCosts[q - m];
        const double cp = p < m ? rowCosts[p] : colCosts[p - m];

        pivotColumn_.Clear();
        updateSpike_.Clear();
        // Starts from the entering variable's cost and is handed to the column computation. The
        // last check of the iteration measures the updated reduced cost against it.
        double dqRecomputed = cq;
        CalcUpdatedColumn(q, *colMatrix_, pivotColumn_, updateSpike_, dqRecomputed, kDropTolerance);
        runRecord_.entering = q;
        const double aCol = pivotColumn_.GetValue(r);
        if (!CheckPivotAgreement(pivotAtLeaving, aCol, toLower ? t : -t)) {
            runRecord_.Raise(SimCmdFailedPivotStability);
            return;
        }

        // A column equal to the leaving one changes the basis matrix in
        // nothing but the name of its variable.
        const bool identical = sameBasisColumn(q, lu_->GetHeadEntry(r));
        if (identical) {
            lu_->SetHeadEntry(r, q);
            updateSpike_.Clear();
        } else {
            MIP_CHECK(lu_->GetStatus() != 6);
            // Results 1 and 5 give up before the solution is touched. Result 4 completes the
            // iteration but requests a refactorization.
            switch (UpdateFactor(r, q, aCol, updateSpike_)) {
            case 1:
                runRecord_.Raise(SimCmdSingular);
                runRecord_.Raise(SimCmdRefac);
                return;
            case 4: runRecord_.Raise(SimCmdRefac); break;
            case 5:
                // A rejected update requests a refactorization only if the last such request is
                // more than 20 iterations old. At iteration 150 with the last one at 135, only the
                // rejection is raised.
                if (runRecord_.iteration - history_->LastRaised(SimCmdRefac) > 20) runRecord_.Raise(SimCmdRefac);
                runRecord_.Raise(SimCmdLuReject);
                return;
            case 6: ThrowInternalError();
            default: break;
            }
        }

        // The leaving variable goes to the bound it violated.
        const FakeRowCol& viewP = p < m ? *rowView_ : *colView_;
        const int32_t kp = p < m ? p : p - m;
        const double b = toLower ? viewP.GetLowerBounds()[kp] : viewP.GetUpperBounds()[kp];
        const double xr = xb[r];
        // Books the leaving variable's share of the objective change. It needs the old xb[r],
        // which is overwritten further down; the entering variable's share follows as cq * thetaP.
        runRecord_.objective += (b - xr) * cp;
        (p < m ? solution_->GetXs()[kp] : solution_->GetXx()[kp]) = b;
        (p < m ? ks[kp] : kx[kp]) = viewP.GetBoundKeys()[kp] == VnlBndFx ? VnlStaFx : toLower ? VnlStaLo : VnlStaUp;
        // Step of the entering variable. With xr = 3, lower bound b = 5 and aCol = -2 it is +1, so
        // a variable entering from its lower bound moves up into its range.
        const double thetaP = (xr - b) / aCol;

        // The entering variable becomes basic at position r.
        const double dq = q < m ? solution_->GetYsConst()[q] : solution_->GetRcConst()[q - m];
        double thetaD = std::fabs(dq / t);
        // 0/0 yields NaN; it is treated as a dual step of length zero, so the duals are not
        // poisoned.
        if (std::isnan(thetaD)) thetaD = 0.0;
        const double xq = q < m ? solution_->GetXsConst()[q] : solution_->GetXxConst()[q - m];
        (q < m ? ks[q] : kx[q - m]) = VnlStaBa;
        solution_->GetBasisHead()[r] = q;
        NotifyRowInfeasibility(r, tol);

        UpdateDuals(thetaD);
        // Begins the reduced cost c_q - c_B * column with the term of row r. The head at r already
        // names q, so the leaving variable's cost has to come from cp.
        double dcost = cq - cp * aCol;
        UpdatePricing(toLower, r, aCol, rowNormSquared, -thetaP, dcost, !identical);
        runRecord_.objective += cq * thetaP;
        xb[r] = xq + thetaP;
        NotifyRowInfeasibility(r, tol);
        // Has to follow the steps above: the sign test on each flip needs the updated duals, and
        // the resulting change of the basic values is priced through the new basis head and added
        // to the new xb[r].
        ApplyBoundFlips(0.0);
        CheckReducedCostAccuracy(dqRecomputed, dq, dcost);
    });
}

// A slack of row 2 and a column whose single entry is -1 in row 2 count as the same. Entries are
// compared position by position, so equal columns stored in different order are reported as
// different, which merely costs an ordinary factor update.
bool DualSimplex::sameBasisColumn(int32_t q, int32_t v) const {
    const int32_t m = rows_;
    // A slack's basis column is -1 in its own row.
    const auto entries = [&](int32_t w, int32_t& count, const int32_t*& index, const double*& value) {
        // Static, because the caller keeps a pointer to it after the lambda has returned.
        static const double kMinusOne = -1.0;
        if (w < m) {
            count = 1;
            index = nullptr;
            value = &kMinusOne;
            return;
        }
        const int64_t s = colMatrix_->GetBegins()[w - m];
        count = colMatrix_->GetLengths()[w - m];
        index = colMatrix_->GetIndices() + s;
        value = colMatrix_->GetValues() + s;
    };
    int32_t countQ = 0, countV = 0;
    const int32_t *indexQ = nullptr, *indexV = nullptr;
    const double *valueQ = nullptr, *valueV = nullptr;
    entries(q, countQ, indexQ, valueQ);
    entries(v, countV, indexV, valueV);
    // Empty columns never match, and columns with ten or more entries are not compared, which
    // bounds the cost of the test.
    if (countQ != countV || countQ == 0 || countQ >= 10) return false;
    for (int32_t e = 0; e < countQ; ++e) {
        // A null index array marks a slack, whose only row number equals its variable number.
        const int32_t iq = indexQ ? indexQ[e] : q;
        const int32_t iv = indexV ? indexV[e] : v;
        if (iq != iv || !(std::fabs(valueQ[e] - valueV[e]) < 1e-20)) return false;
    }
    return true;
}

// Moves the duals along row r of the basis inverse and the reduced costs along the pivot row.
// Since slack i has column -e_i, its reduced cost differs from y[i] by a constant, so both take
// the same change. Pivot row indices are plain column numbers, without the offset m.
void DualSimplex::UpdateDuals(double thetaD) {
    double* y = solution_->GetY();
    double* ys = solution_->GetYs();
    double* rc = solution_->GetRc();
    const IdxPair<double>* rho = rowOfInverse_.Items();
    for (int32_t k = 0; k < rowOfInverse_.Nnz(); ++k) {
        const auto [i, v] = rho[k];
        y[i] += thetaD * v;
        ys[i] += thetaD * v;
    }
    const IdxPair<double>* alpha = pivotRow_.Items();
    for (int32_t k = 0; k < pivotRow_.Nnz(); ++k) rc[alpha[k].index] += thetaD * alpha[k].value;
}

// ---- Accuracy checks -------------------------------------------------------------

bool DualSimplex::CheckLeavingRow(bool toLower, int32_t r, double x) {
    return Guarded([&] {
        const int32_t m = rows_;
        const int32_t p = runRecord_.leaving;
        const double tolRow = PrimalTolerance();
        double tol = tolRow;
        const double xb = solution_->GetXbConst()[r];
        const double v = checkPeriod(m, cols_);
        const int32_t updates = lu_->GetUpdateCount();
        const int32_t limit = lu_->GetUpdateLimit();
        const double age6 = static_cast<double>(runRecord_.iteration) - history_->LastRaised(SimCmdCalcPrimal);
        bool wantRecompute = false, wantRefactor = false, skipBounds = false;

        // Near zero the number of matching digits says little, so such values skip the comparison.
        if (std::fabs(x) > tol) {
            const int32_t k = correctDigits(x, xb);
            if (k < 5) {
                // The fewer digits agree, the sooner a remedy is requested. With a period of 1200
                // and 3 matching digits, recomputation is requested after more than 360
                // iterations; failing that, a refactorization once updates exceed 30% of the
                // limit.
                const double ratio = k < 2 ? 0.1 : k == 2 ? 0.2 : k == 3 ? 0.3 : 0.5;
                if (age6 > ratio * v)
                    wantRecompute = true;
                else if (updates > ratio * limit)
                    wantRefactor = true;
            }
            if (k < 2) {
                // With under two matching digits and more than 10 updates the bound test is
                // skipped, so the row is rejected even if x appears to violate its bound.
                if (updates > 10) wantRefactor = skipBounds = true;
                if (age6 > 20) wantRecompute = true;
            }
        }

        bool infeasible = false;
        if (!skipBounds) {
            const FakeRowCol& view = p < m ? *rowView_ : *colView_;
            const int32_t k = p < m ? p : p - m;
            const uint8_t key = view.GetBoundKeys()[k];
            if (toLower) {
                if (!HasLowerBound(key)) {
                    logLeavingVariable(p, r);
                    ThrowInternalError();
                }
                const double lo = view.GetLowerBounds()[k];
                const double d = lo - x;
                // A small updated violation is trusted only as far as 1% of it.
                if (lo > xb) tol = std::min(tol, (lo - xb) / 100.0);
                // With a tolerance of 1e-6, bound 0 and updated value -2e-6, tol shrinks to 2e-8,
                // so x = -5e-8 still counts as violated. A zero or negative d never does.
                infeasible = d > 0.0 && !(d < tol);
            } else {
                if (!HasUpperBound(key)) ThrowInternalError();
                const double up = view.GetUpperBounds()[k];
                const double d = x - up;
                if (xb > up) tol = std::min(tol, (xb - up) / 100.0);
                infeasible = d > 0.0 && !(d < tol);
            }
        }

        if (!infeasible) {
            // A rejected row lowers the thresholds to 5%: with a period of 1200, more than 60
            // iterations suffice.
            if (age6 > 0.05 * v)
                wantRecompute = true;
            else if (updates > 0.05 * limit)
                wantRefactor = true;
            // The history already holds a failure from this same iteration, so another row has
            // been rejected before this one.
            if (history_->LastRaised(SimCmdFailedStability) == runRecord_.iteration && updates > 10)
                wantRefactor = true;
            // Storing x and notifying with the untightened tolerance keeps pricing from working
            // with the outdated violation.
            solution_->GetXb()[r] = x;
            NotifyRowInfeasibility(r, tolRow);
        }
        if (wantRecompute) runRecord_.Raise(SimCmdCalcPrimal);
        if (wantRefactor) runRecord_.Raise(SimCmdRefac);
        // Leaving rows that keep turning out feasible point at numerical
        // trouble the ordinary requests do not cure.
        const int32_t last18 = history_->LastRaised(SimCmdFailedStability);
        // Judged only on a full history, and not again until another failure follows the last such
        // request. ChangeBasis raises the current failure after this call returns, so it is not
        // yet included.
        const bool full = history_->Size() == FlagHistory<SimCmdEnd>::kCapacity;
        if (full && last18 > history_->LastRaised(SimCmdImproveNumerics) &&
            (history_->RaisedInWindow(SimCmdFailedStability) > 50 || runRecord_.iteration - last18 < 5))
            runRecord_.Raise(SimCmdImproveNumerics);
        return infeasible;
    });
}

// Writes out the variable and its pricing data just before CheckLeavingRow throws over a missing
// lower bound; the flushes get the text out before the exception travels.
void DualSimplex::logLeavingVariable(int32_t p, int32_t r) {
    const int32_t m = rows_;
    const bool slack = p < m;
    const int32_t k = slack ? p : p - m;
    logEnv_->LogAt(4, 7, kFile, __LINE__) << (slack ? "Info on slack :" : "Info on org :") << '\n' << std::flush;
    if (slack) {
        solution_->PrintConstraint(4, k, nullptr);
        rowView_->Print(4, k);
    } else {
        solution_->PrintVariable(4, k, nullptr);
        colView_->Print(4, k);
    }
    logEnv_->LogAt(4, 7, kFile, __LINE__)
        << (slack ? "Info on slack in price module :" : "Info on org in price module :") << '\n' << std::flush;
    logEnv_->LogAt(4, 7, kFile, __LINE__) << " position " << r << " weight " << steepestEdge_.GetWeights()[r]
                                          << " score " << steepestEdge_.GetCandidates().GetValue(r) << '\n'
                                          << std::flush;
}

// False means the pivot is too small to use. Mere disagreement between the column and row values
// does not reject it, but requests a refactorization.
bool DualSimplex::CheckPivotAgreement(double pivotAtLeaving, double aCol, double aRow) {
    return Guarded([&] {
        const int32_t updates = lu_->GetUpdateCount();
        bool result = true, bad = false;
        if (std::fabs(aCol) > 0.001) {
            const int32_t k = correctDigits(aCol, aRow);
            // The more updates the factor carries, the more digits are demanded: 5 matching digits
            // pass at 30 updates but not at 50.
            bad = (k < 8 && updates > 65) || (k < 6 && updates > 42) || (k < 5 && updates > 21) ||
                  (k < 3 && updates > 10);
        } else if (std::fabs(aCol) < 1e-12) {
            result = false;
            bad = true;
        }
        bool refactor = bad;
        if (std::fabs(pivotAtLeaving) > 0.001) {
            // This pivot is expected to have magnitude 1, so its distance from 1 measures the
            // error in the row of the inverse.
            const int32_t k = correctDigits(std::fabs(pivotAtLeaving), 1.0);
            refactor = refactor || (k < 6 && updates > 65) || (k < 5 && updates > 42) || (k < 4 && updates > 21) ||
                       (k < 3 && updates > 10);
        } else {
            result = false;
            refactor = true;
        }
        if (refactor) runRecord_.Raise(SimCmdRefac);
        return result;
    });
}

// Runs after the basis change and only raises requests, never undoing the step. A poor updated
// value calls for new dual slacks, a poor value from the column for a new factor. Recomputed
// values up to 0.1 in magnitude are not judged.
void DualSimplex::CheckReducedCostAccuracy(double dqRecomputed, double dqUpdated, double dqColumn) {
    Guarded([&] {
        if (!(std::fabs(dqRecomputed) > 0.1)) return;
        const double v = checkPeriod(rows_, cols_);
        const double age8 = static_cast<double>(runRecord_.iteration) - history_->LastRaised(SimCmdCalcDualSlacks);
        const int32_t k = correctDigits(dqRecomputed, dqUpdated);
        if ((k < 4 && age8 > 0.5 * v) || (k < 3 && age8 > 0.3 * v) || (k < 2 && age8 > 0.1 * v))
            runRecord_.Raise(SimCmdCalcDualSlacks);
        const double updates = lu_->GetUpdateCount();
        // The floor of 100 keeps a small update limit from triggering early: with a limit of 40,
        // fewer than two digits still need more than 20 updates.
        const double limit = std::max(lu_->GetUpdateLimit(), 100);
        const int32_t kc = correctDigits(dqRecomputed, dqColumn);
        if ((kc < 4 && updates > 0.5 * limit) || (kc < 3 && updates > 0.3 * limit) || (kc < 2 && updates > 0.2 * limit))
            runRecord_.Raise(SimCmdRefac);
    });
}

// ---- Bound flips -------------------------------------------------------------------

void DualSimplex::ApplyBoundFlips(double tol) {
    Guarded([&] {
        if (boundFlipCount_ == 0) return;
        const int32_t m = rows_;
        int8_t* ks = solution_->GetKs();
        int8_t* kx = solution_->GetKx();
        double* xs = solution_->GetXs();
        double* xx = solution_->GetXx();
        const double* ys = solution_->GetYsConst();
        const double* rc = solution_->GetRcConst();
        SmartPtrZero<double> rhs(*env_, PoolRows, kFile, 10417);
        SmartPtr<int32_t> touched(*env_, PoolRows, kFile, 10418);
        SmartPtr<MarkArray> marks(*env_, PoolRows, kFile, 10419);
        int32_t touchedCount = 0;
        const auto touch = [&](int32_t i, double change) {
            // Each row enters the touched list once, however many flips change it; repeated
            // changes add up in rhs.
            if (!marks->IsPresent(i)) {
                marks->Mark(i);
                touched[touchedCount++] = i;
            }
            rhs[i] += change;
        };
        int32_t applied = 0;
        for (int32_t e = 0; e < boundFlipCount_; ++e) {
            const BoundFlip flip = boundFlipList_[e];
            const int32_t v = flip.index;
            const bool slack = v < m;
            const int32_t k = slack ? v : v - m;
            // The variable that has just entered may be on the list; being basic, it has no bound
            // to flip to.
            if ((slack ? ks[k] : kx[k]) == VnlStaBa) continue;
            // A flip is sound only while the dual keeps the sign of the new bound.
            const double d = slack ? ys[k] : rc[k];
            // Value 0 asks for the lower bound and needs d >= -tol, value 1 for the upper and
            // needs d <= tol. A NaN dual fails both tests, so the flip is dropped.
            if (flip.value == 0) {
                if (!(d >= -tol)) continue;
            } else if (flip.value == 1) {
                if (!(d <= tol)) continue;
            } else {
                continue;
            }
            const bool toUpper = flip.value == 1;
            ++(toUpper ? flipsToUpper_ : flipsToLower_)[v];
            const FakeRowCol& view = slack ? *rowView_ : *colView_;
            const double value = toUpper ? view.GetUpperBounds()[k] : view.GetLowerBounds()[k];
            double& x = slack ? xs[k] : xx[k];
            const double change = value - x;
            runRecord_.objective += change * view.GetCosts()[k];
            (slack ? ks[k] : kx[k]) = toUpper ? VnlStaUp : VnlStaLo;
            x = value;
            // B dx_B = -N dx_N, with -e_i as the column of slack i.
            if (change != 0.0) {
                // A slack contributes +change because its column is -1. A column entry of 3 with a
                // change of 2 contributes -6.
                if (slack) {
                    touch(k, change);
                } else {
                    const int64_t s = colMatrix_->GetBegins()[k];
                    const int32_t* index = colMatrix_->GetIndices() + s;
                    const double* a = colMatrix_->GetValues() + s;
                    for (int32_t c = 0; c < colMatrix_->GetLengths()[k]; ++c) touch(index[c], -change * a[c]);
                }
            }
            // Compacts the list in place. The write position never passes the read position, so
            // afterwards the list and its count hold exactly the flips carried out.
            boundFlipList_[applied++] = flip;
        }
        marks->Advance(1);
        boundFlipCount_ = applied;
        if (touchedCount == 0) return;
        primalChange_.Clear();
        lu_->FtranKeepSpike(touchedCount, touched.Get(), rhs.Get(), primalChange_, LuSlotBoundFlips, kDropTolerance,
                            nullptr, true);
        ApplyPrimalChange(primalChange_, 1.0);
    });
}

// Selects the pricing object in use, since the rows whose values change must be rescored there;
// any rule not named falls to steepest edge.
void DualSimplex::ApplyPrimalChange(const SparseVector<double>& delta, double factor) {
    Guarded([&] {
        switch (pricingRule()) {
        case VnlSimPriceAppSteep: applyPrimalChange(approximateSteepestEdge_, delta, factor); break;
        case VnlSimPriceMix: applyPrimalChange(mixed_, delta, factor); break;
        default: applyPrimalChange(steepestEdge_, delta, factor); break;
        }
    });
}

template <class Pricing>
void DualSimplex::applyPrimalChange(Pricing& pricing, const SparseVector<double>& delta, double factor) {
    const int32_t m = rows_;
    const double tol = PrimalTolerance();
    double* xb = solution_->GetXb();
    const int32_t* head = solution_->GetBasisHeadConst();
    const double* rowCosts = rowView_->GetCosts();
    const double* colCosts = colView_->GetCosts();
    const IdxPair<double>* items = delta.Items();
    for (int32_t k = 0; k < delta.Nnz(); ++k) {
        const double w = factor * items[k].value;
        if (w == 0.0) continue;
        const int32_t i = items[k].index;
        // Written before UpdateRow, which is given only the row number and tolerance, not the new
        // value.
        xb[i] += w;
        pricing.UpdateRow(i, tol);
        const int32_t v = head[i];
        // The head supplies the cost, so it must match the basis that delta was computed for. A
        // change of -0.5 at cost 4 lowers the objective by 2.
        runRecord_.objective += w * (v < m ? rowCosts[v] : colCosts[v - m]);
    }
}

}  // namespace mipsolver
