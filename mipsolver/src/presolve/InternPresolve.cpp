#include "presolve/InternPresolve.h"

#include "matrix/Matrix.h"
#include "model/Exc.h"

namespace mipsolver {

InternPresolve::InternPresolve(Env* /*env*/, int32_t rows, int32_t cols, PrmIntTable* prmInt, PrmDbTable* prmDb,
                               RowColData* rowData, RowColData* colData, double objConstant, Matrix* colMatrix,
                               Matrix* rowMatrix, FlagHistory<33>* history, Lu* lu, MipSolution* solution,
                               InfoIntTable* infoInt, InfoDbTable* infoDb)
    : rows_(rows),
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

MipSolution* InternPresolve::GetSolution() const {
    if (!solution_) ThrowExc(VnlRetPosBug);
    return solution_;
}

}  // namespace mipsolver
