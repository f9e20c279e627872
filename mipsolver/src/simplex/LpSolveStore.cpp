/*
 * Lends out reusable work objects for solves, each to one borrower at a time. A lent flag guards
 * each loan: while it is set, a further request is refused with false or nullptr. The objects stay
 * in the store, and a new loan does not reset what they hold.
 */
#include "simplex/LpSolveStore.h"

#include "memmanager/MemPools.h"
#include "model/Env.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolution.h"

namespace mipsolver {

LpSolveStore::TransformArrays::TransformArrays(MemManager* manager)
    : rowScales(MemStl<double>(manager, MemModulePresolve)),
      colScales(MemStl<double>(manager, MemModulePresolve)),
      savedValues(MemStl<double>(manager, MemModulePresolve)) {}

LpSolveStore::LpSolveStore(Env* env) : env_(env), transform_(&env->GetMemory()->Manager()) {}

LpSolveStore::~LpSolveStore() = default;

bool LpSolveStore::BorrowShiftCopies(MemModule rowModule, MemModule colModule, RowColData*& rows,
                                     RowColData*& cols) {
    // On refusal rows and cols are left as the caller passed them.
    if (shiftLent_) return false;
    // A store keeps the module it was made with: data of another module gets
    // a store of its own, so every byte stays charged where it was.
    if (!shiftRows_ || shiftRows_->GetModule() != rowModule) shiftRows_ = std::make_unique<RowColData>(env_, rowModule);
    if (!shiftCols_ || shiftCols_->GetModule() != colModule) shiftCols_ = std::make_unique<RowColData>(env_, colModule);
    // Set after both copies exist, so a failed allocation leaves nothing marked as lent.
    shiftLent_ = true;
    rows = shiftRows_.get();
    cols = shiftCols_.get();
    return true;
}

LpSolveStore::TransformArrays* LpSolveStore::BorrowTransformArrays() {
    if (transformLent_) return nullptr;
    transformLent_ = true;
    return &transform_;
}

MipSolution* LpSolveStore::BorrowSolution() {
    if (solutionLent_) return nullptr;
    // Made at the first loan and reused by later ones.
    if (!solution_) solution_ = std::make_unique<MipSolution>(env_);
    solutionLent_ = true;
    return solution_.get();
}

}  // namespace mipsolver
