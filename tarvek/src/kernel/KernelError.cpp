/*
 * Builds the index error in one of two wordings and returns it, leaving the throw to the caller.
 */
#include "kernel/KernelError.h"

namespace tarvek {

KernelError indexError(const char* name, int64_t index, uint64_t count) {
    // Handled first because count - 1 would wrap around on an unsigned 0.
    if (count == 0) {
        return kernelError(QZ_ERROR_API, name, " with index ", index, " does not exist. ", "The collection is empty.");
    }
    return kernelError(QZ_ERROR_API, name, " with index ", index, " does not exist. ", "Only indices from 0 to ",
                       count - 1, " are currently allowed.");
}

}  // namespace tarvek
