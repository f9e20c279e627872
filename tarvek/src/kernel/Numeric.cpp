/*
 * Out-of-line solver errors for checkedFloor and checkedCeil, keeping the throw code out of their
 * inline callers.
 */
#include "kernel/Numeric.h"

#include "kernel/KernelError.h"

namespace tarvek::numeric_detail {

// Must never return: the header declares it [[noreturn]], so returning would be undefined
// behaviour.
void throwFloorOutOfBounds() {
    throw KernelError(QZ_ERROR_SOLVER, "Invalid floor operation (out of bounds)");
}

void throwCeilOutOfBounds() {
    throw KernelError(QZ_ERROR_SOLVER, "Invalid ceil operation (out of bounds)");
}

}  // namespace tarvek::numeric_detail
