#include "presolve/InternPresolve.h"

#include <algorithm>
#include <cmath>

#include "branchselect/PseudoCost.h"
#include "branchselect/ValueHistory.h"
#include "matrix/Matrix.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/Exc.h"
#include "model/StatusKey.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

InternPresolve::InternPresolve(Env* env, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb,
                               RowColData* rowData, RowColData* colData, double objConstant, Matrix* colMatrix,
                               Matrix* rowMatrix, FlagHistory<33>* history, Lu* lu, MipSolution* solution,
                               InfoIntTable* infoInt, InfoDbTable* infoDb)
    : env_(env),
      rows_(rows),
      cols_(cols),
      prmInt_(prmInt),
      prmDb_(prmDb),
      rowData_(rowData),
      colData_(colData),
      objConstant_(objConstant),
      colMatrix_(colMatrix),
      rowMatrix_(rowMatrix),
      history_(history),
      lu_(lu),
      solution_(solution),
      infoInt_(infoInt),
      infoDb_(infoDb) {}

void InternPresolve::Presolve() {
    Guarded([&] {
        MIP_CHECK(colMatrix_->IsColumnMajor());
        colMatrix_->FlushPending();
        rowMatrix_->SyncCacheSize();
        rowMatrix_->MakeTranspose(*colMatrix_, true);
    });
}

InternPresolve::~InternPresolve() = default;

void InternPresolve::PresolveMip() {
    Guarded([&] {
        Presolve();
        if (!logics_) {
            ownLogics_ = std::make_unique<Logics>(env_, rows_, cols_);
            logics_ = ownLogics_.get();
        }
        if (!pseudoCost_) {
            ownPseudoCost_ = std::make_unique<PseudoCost>(env_, rows_, cols_);
            pseudoCost_ = ownPseudoCost_.get();
        }
        if (!inference_) {
            ownInference_ = std::make_unique<Inference>(env_, rows_, cols_);
            inference_ = ownInference_.get();
        }
        if (!branchLog_) {
            ownBranchLog_ = std::make_unique<BranchLog>(env_, rows_, cols_);
            branchLog_ = ownBranchLog_.get();
        }
        decided_ = decideFixedProblem();
    });
}

bool InternPresolve::decideFixedProblem() {
    const double tolInt = prmDb_->Value(VnlPrmDbMipTolInt);
    const double tolPrim = prmDb_->Value(VnlPrmDbSimTolPrim);
    const uint8_t* keys = colData_->GetBoundKeys();
    const uint8_t* types = colData_->GetTypes();
    const double* lower = colData_->GetLowerBounds();
    const double* upper = colData_->GetUpperBounds();
    // The range of column j after rounding the bounds of an integer column.
    const auto range = [&](int32_t j, double& lo, double& up) {
        const uint8_t k = keys[j];
        lo = HasLowerBound(k) ? lower[j] : -INFINITY;
        up = k == VnlBndFx ? lower[j] : HasUpperBound(k) ? upper[j] : INFINITY;
        if (IsIntegerType(types[j])) {
            lo = std::ceil(lo - tolInt);
            up = std::floor(up + tolInt);
        }
    };
    bool allFixed = true;
    bool empty = false;
    for (int32_t j = 0; j < cols_; ++j) {
        double lo, up;
        range(j, lo, up);
        if (lo > up + (IsIntegerType(types[j]) ? 0.0 : tolPrim * std::max(1.0, std::fabs(up)))) empty = true;
        if (!(std::isfinite(lo) && lo == up)) allFixed = false;
    }
    if (empty) {
        solution_->SetStatus(VnlSolStatIntInf);
        return true;
    }
    if (!allFixed) return false;

    // The single candidate: every column at its value, every row basic at
    // its activity.
    MipSolution& s = *solution_;
    MIP_CHECK(s.GetNumRows() == rows_ && s.GetNumCols() == cols_);
    double* xx = s.GetXx();
    int8_t* kx = s.GetKx();
    for (int32_t j = 0; j < cols_; ++j) {
        double lo, up;
        range(j, lo, up);
        xx[j] = lo;
        kx[j] = VnlStaFx;
    }
    double* xs = s.GetXs();
    int8_t* ks = s.GetKs();
    int32_t* head = s.GetBasisHead();
    for (int32_t i = 0; i < rows_; ++i) {
        xs[i] = 0.0;
        ks[i] = VnlStaBa;
        head[i] = i;
    }
    const int64_t* begins = colMatrix_->GetBegins();
    const int32_t* lengths = colMatrix_->GetLengths();
    const int32_t* indices = colMatrix_->GetIndices();
    const double* values = colMatrix_->GetValues();
    for (int32_t j = 0; j < cols_; ++j)
        for (int64_t e = begins[j]; e < begins[j] + lengths[j]; ++e) xs[indices[e]] += values[e] * xx[j];
    if (s.GetKind() != MipSolution::PrimalOnly) {
        double* y = s.GetY();
        double* rc = s.GetRc();
        const double* costs = colData_->GetCosts();
        for (int32_t i = 0; i < rows_; ++i) y[i] = 0.0;
        for (int32_t j = 0; j < cols_; ++j) rc[j] = costs[j];
    }
    bool feasible = true;
    const uint8_t* rkeys = rowData_->GetBoundKeys();
    const double* rlo = rowData_->GetLowerBounds();
    const double* rup = rowData_->GetUpperBounds();
    for (int32_t i = 0; i < rows_ && feasible; ++i) {
        const uint8_t k = rkeys[i];
        if (HasLowerBound(k) && xs[i] < rlo[i] - tolPrim * std::max(1.0, std::fabs(rlo[i]))) feasible = false;
        const double up = k == VnlBndFx ? rlo[i] : rup[i];
        if (HasUpperBound(k) && xs[i] > up + tolPrim * std::max(1.0, std::fabs(up))) feasible = false;
    }
    s.SetDefined();
    s.SetStatus(feasible ? VnlSolStatOpt : VnlSolStatIntInf);
    return true;
}

void InternPresolve::PostsolveAndUpdateLogics() {
    // Without reductions the solutions are already in the caller's space and
    // the linked structures were never moved.
}

bool InternPresolve::CheckDebugSolution() const {
    if (!debugSolution_) return true;
    if (debugSolution_->GetNumRows() != rows_ || debugSolution_->GetNumCols() != cols_) return false;
    const double* values[2] = {debugSolution_->GetXsConst(), debugSolution_->GetXxConst()};
    const RowColData* data[2] = {rowData_, colData_};
    for (int side = 0; side < 2; ++side) {
        const uint8_t* keys = data[side]->GetBoundKeys();
        const double* lo = data[side]->GetLowerBounds();
        const double* up = data[side]->GetUpperBounds();
        for (int32_t i = 0; i < data[side]->GetCount(); ++i) {
            const uint8_t k = keys[i];
            const double v = values[side][i];
            if (HasLowerBound(k) && lo[i] > v + 1e-6) return false;
            if (HasUpperBound(k) && (k == VnlBndFx ? lo[i] : up[i]) < v - 1e-6) return false;
        }
    }
    return true;
}

MipSolution* InternPresolve::GetSolution() const {
    if (!solution_) ThrowExc(VnlRetPosBug);
    return solution_;
}

}  // namespace mipsolver
