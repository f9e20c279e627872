/*
 * Orders coefficient changes by column or by row, with the index as last key for changes at the
 * same position.
 */
#include "presolve/PostsolveContext.h"

#include <tuple>

namespace mipsolver {

bool CompareByColumn(const TightCoeffChange& a, const TightCoeffChange& b) {
    return std::tie(a.col, a.row, a.index) < std::tie(b.col, b.row, b.index);
}

bool CompareByRow(const TightCoeffChange& a, const TightCoeffChange& b) {
    return std::tie(a.row, a.col, a.index) < std::tie(b.row, b.col, b.index);
}

}  // namespace mipsolver
