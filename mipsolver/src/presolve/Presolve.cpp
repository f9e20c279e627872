#include "presolve/Presolve.h"

#include <algorithm>

namespace mipsolver {

void PresolveBoundShift(Env*, int32_t, int32_t*, int32_t*, int32_t*, int32_t* directionMarks, int32_t rows,
                        int32_t, const RowColData*, const RowColData*, RowColData*, RowColData*, const Matrix*,
                        const Matrix*, MipSolution*, int32_t, int32_t, double, bool) {
    if (directionMarks) std::fill(directionMarks, directionMarks + rows, 0);
}

}  // namespace mipsolver
