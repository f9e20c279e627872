#include <algorithm>
#include <cmath>
#include <ostream>

#include "memmanager/MemPools.h"
#include "model/BoundKey.h"
#include "model/Env.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "simplex/Simplex.h"
#include "simplex/lu/Lu.h"
#include "smartptr/SmartPtr.h"
#include "solution/MipSolution.h"

namespace mipsolver {

namespace {

constexpr const char* kFile = "src/simplex/simplex";

// One nonbasic variable's stored status and value, checked against its
// current bounds.
struct Placement {
    int8_t& status;
    double& value;
    double lower;
    double upper;
    uint8_t key;

    void set(int8_t s, double x) {
        status = s;
        value = x;
    }
    // Sets the status and value when near holds; returns near.
    bool setWhen(bool near, int8_t s, double x) {
        if (near) set(s, x);
        return near;
    }
    // Whether the stored value still sits exactly where the status says.
    bool inPlace() const {
        switch (status) {
            case VnlStaLo: return (key == VnlBndLo || key == VnlBndRa || key == VnlBndFx) && value == lower;
            case VnlStaUp: return (key == VnlBndUp || key == VnlBndRa || key == VnlBndFx) && value == upper;
            case VnlStaSb: return key == VnlBndFr && value == 0.0;
            case VnlStaFx: return key == VnlBndFx && value == lower;
            default: return true;
        }
    }
    // The place its bound key gives a variable that has none: a range at the
    // bound of smaller magnitude (a tie at the upper one), a free variable
    // superbasic at 0; an unknown key leaves it undetermined.
    void placeByKey() {
        switch (key) {
            case VnlBndLo: set(VnlStaLo, lower); break;
            case VnlBndUp: set(VnlStaUp, upper); break;
            case VnlBndRa:
                if (std::fabs(lower) < std::fabs(upper))
                    set(VnlStaLo, lower);
                else
                    set(VnlStaUp, upper);
                break;
            case VnlBndFx: set(VnlStaFx, lower); break;
            case VnlBndFr: set(VnlStaSb, 0.0); break;
            default: status = VnlStaUn; break;
        }
    }
    // Moves a nonbasic status to the bound it stands for under the current
    // key, within tolerance b where the key no longer says which bound it is.
    // False when the variable has to be placed afresh.
    bool reconcile(double b, bool slack) {
        const bool nearLower = value <= lower + b;
        const bool nearUpper = value >= upper - b;
        switch (status) {
            case VnlStaLo:
                switch (key) {
                    case VnlBndLo:
                    case VnlBndRa: set(VnlStaLo, lower); return true;
                    case VnlBndUp: return setWhen(nearUpper, VnlStaUp, upper);
                    case VnlBndFx: set(VnlStaFx, lower); return true;
                    default: return false;
                }
            case VnlStaUp:
                switch (key) {
                    case VnlBndLo: return setWhen(nearLower, VnlStaLo, lower);
                    case VnlBndUp:
                    case VnlBndRa: set(VnlStaUp, upper); return true;
                    case VnlBndFx: set(VnlStaFx, upper); return true;
                    default: return false;
                }
            case VnlStaFx:
                switch (key) {
                    case VnlBndLo: return setWhen(nearLower, VnlStaLo, lower);
                    case VnlBndUp: return setWhen(nearUpper, VnlStaUp, upper);
                    case VnlBndRa:
                        return setWhen(nearLower, VnlStaLo, lower) || setWhen(nearUpper, VnlStaUp, upper);
                    case VnlBndFx: set(VnlStaFx, lower); return true;
                    default: return false;
                }
            default:  // superbasic: a slack always goes to a bound, a column only when it is near one
                switch (key) {
                    case VnlBndLo:
                        if (slack || nearLower) set(VnlStaLo, lower);
                        return true;
                    case VnlBndUp:
                        if (slack || nearUpper) set(VnlStaUp, upper);
                        return true;
                    case VnlBndRa:
                        if (slack || std::fabs(upper - value) > std::fabs(value - lower) || nearLower)
                            set(VnlStaLo, lower);
                        return true;
                    case VnlBndFx: set(VnlStaFx, upper); return true;
                    case VnlBndFr: set(VnlStaSb, 0.0); return true;
                    default: return false;
                }
        }
    }
};

}  // namespace

template <class T>
void Simplex<T>::HotStart(int32_t optimizer) {
    Guarded([&] {
        const int32_t m = rows_;
        const int32_t n = cols_;
        const auto info = [&](const char* text) {
            if (!quietStart_) logEnv_->Log(VnlStrInfo, 5) << text << '\n' << std::flush;
        };
        if (!solution_->IsDefined()) {
            factorValid_ = primalValid_ = dualValid_ = false;
            info("No hotstart used");
            // Slacks basic at 0 with the row duals -c_row, columns at the
            // bound their key gives. Before a run the views show their
            // stores (a run drops its private arrays when it ends).
            solution_->SetSlackBasis(*rowView_->GetSource(), *colView_->GetSource());
            // The crash parameters (VnlPrmIntPrimCrash for the primal, else
            // VnlPrmIntDualCrash) build no crash basis: the slack basis stays.
            static_cast<void>(optimizer);
            PrepareFactor();
            Refactor(true, false, false, nullptr, false);
            RefinePrimalSolution(1e-12);
            RefineDualSolution(1e-12);
            ComputeDualSolution();
            factorValid_ = primalValid_ = dualValid_ = true;

            T basicInfeasibility = 0.0, nonbasicDeviation = 0.0, superbasic = 0.0;
            int32_t violations = 0;
            CheckPrimalBasic(basicInfeasibility, nonbasicDeviation, superbasic, violations, false);
            if (prmDb_->Value(VnlPrmDbSimTolPrim) >= std::max(basicInfeasibility, nonbasicDeviation))
                runRecord_.Raise(SimCmdIsPrimalFeas);
            else
                runRecord_.Clear(SimCmdIsPrimalFeas);
            T dualInfeasibility = 0.0, basicSigned = 0.0;
            int32_t flips = 0;
            CheckDualFeasibility(dualInfeasibility, basicSigned, violations, flips, false, nullptr);
            if (prmDb_->Value(VnlPrmDbSimTolDual) >= std::max(dualInfeasibility, basicSigned))
                runRecord_.Raise(SimCmdIsDualFeas);
            else
                runRecord_.Clear(SimCmdIsDualFeas);
            return;
        }

        info("Advanced hotstart used");
        int8_t* ks = solution_->GetKs();
        int8_t* kx = solution_->GetKx();
        double* xs = solution_->GetXs();
        double* xx = solution_->GetXx();
        int32_t* head = solution_->GetBasisHead();
        double* xb = solution_->GetXb();
        SmartPtr<int32_t> holes(*env_, PoolRows, kFile, 1649);
        SmartPtrZero<int32_t> marks(*env_, PoolRowsAndColumns, kFile, 1656);
        int32_t holeCount = 0;
        // A position keeps its variable only when that is a valid index, not
        // yet placed, and stored as basic; otherwise it becomes a hole.
        for (int32_t l = 0; l < m; ++l) {
            const int32_t v = head[l];
            const bool accepted = v >= 0 && v < m + n && marks[v] == 0 && (v < m ? ks[v] : kx[v - m]) == VnlStaBa;
            if (accepted) {
                marks[v] = 1;
                continue;
            }
            head[l] = m + n;
            xb[l] = 0.0;
            holes[holeCount++] = l;
        }
        if (holeCount > 0) {
            dualValid_ = factorValid_ = false;
            lu_->SetWeightStatus(2);
        }

        const double b = prmDb_->Value(VnlPrmDbSimTolPrim);
        const auto reconcileOne = [&](Placement p, int32_t v, bool slack) {
            if (!p.inPlace()) primalValid_ = false;
            bool placed = true;
            switch (p.status) {
                case VnlStaBa:
                    if (marks[v] != 0) break;
                    if (holeCount == 0) {
                        placed = false;
                        break;
                    }
                    // The most recently recorded hole takes the unplaced basic variable.
                    {
                        const int32_t l = holes[--holeCount];
                        head[l] = v;
                        xb[l] = p.value;
                        marks[v] = 1;
                    }
                    break;
                case VnlStaUn: placed = false; break;
                case VnlStaLo:
                case VnlStaUp:
                case VnlStaFx:
                case VnlStaSb: placed = p.key <= VnlBndFr && p.reconcile(b, slack); break;
                default: break;
            }
            if (placed) return;
            primalValid_ = false;
            p.placeByKey();
        };
        {
            const uint8_t* keys = rowView_->GetBoundKeys();
            const double* lower = rowView_->GetLowerBounds();
            const double* upper = rowView_->GetUpperBounds();
            for (int32_t j = 0; j < m; ++j) reconcileOne({ks[j], xs[j], lower[j], upper[j], keys[j]}, j, true);
        }
        const bool holesAfterRows = holeCount > 0;
        {
            const uint8_t* keys = colView_->GetBoundKeys();
            const double* lower = colView_->GetLowerBounds();
            const double* upper = colView_->GetUpperBounds();
            for (int32_t i = 0; i < n; ++i)
                reconcileOne({kx[i], xx[i], lower[i], upper[i], keys[i]}, m + i, false);
        }
        std::fill(marks.Get(), marks.Get() + m + n, 0);

        PrepareFactor();
        if (factorValid_) {
            info("Reusing LU factor");
        } else {
            lu_->MatchesBasis(*solution_);
            info("Refactor LU factor");
            Refactor(true, true, holesAfterRows, xb, quietStart_);
        }
        factorValid_ = true;
    });
}

template <class T>
void Simplex<T>::CopyRunState(const Simplex& source) {
    hotstart_ = source.hotstart_;
    switchRequested_ = source.switchRequested_;
    shifted_ = source.shifted_;
    perturbed_ = source.perturbed_;
    boundsShifted_ = source.boundsShifted_;
    primalValid_ = source.primalValid_;
    dualValid_ = source.dualValid_;
    factorValid_ = source.factorValid_;
    shiftingEnabled_ = source.shiftingEnabled_;
    boundShiftingEnabled_ = source.boundShiftingEnabled_;
    perturbLevel_ = source.perturbLevel_;
    sourceRows_ = source.sourceRows_;
    sourceCols_ = source.sourceCols_;
    privateRows_ = source.privateRows_;
    privateCols_ = source.privateCols_;
    privateFromStore_ = source.privateFromStore_;
    if (rows_ != source.rows_ || cols_ != source.cols_ || source.changedColumnCount_ <= 0) return;
    const auto merge = [](auto& into, const auto& from) {
        for (int32_t p = 0; p < from.Nnz(); ++p) into.Set(from.Items()[p].index, from.Items()[p].value);
    };
    merge(changedColumns_, source.changedColumns_);
    merge(newLowerBounds_, source.newLowerBounds_);
    merge(newUpperBounds_, source.newUpperBounds_);
    changedColumnCount_ = source.changedColumnCount_;
}

template void Simplex<double>::HotStart(int32_t);
template void Simplex<double>::CopyRunState(const Simplex<double>&);

}  // namespace mipsolver
