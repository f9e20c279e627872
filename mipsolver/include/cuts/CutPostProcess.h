#pragma once

#include <cstdint>

#include "vector/SparseVector.h"

namespace mipsolver {

class CutWorker;
class Env;
class RowColData;
struct IntegralMultiplierMemo;

// Row operations run on every cut before the tree worker sees it. A row is a
// bound key, a lower and an upper side, a length and parallel arrays of column
// indices and coefficients; all of them may change in place (an entry is
// dropped by moving the last one into its place). Column bounds and types come
// from the given store; a variable is integer when its type is Int, Bin or
// SemiInt. None of them changes the set of integer points that satisfy the row
// within the column bounds.

// Multiplies the row by a positive factor that makes its coefficients integral
// where a small factor does, divides out a common divisor of an all-integer
// row, and rounds the sides of a row of integral coefficients on integer
// variables. Leaves the row alone when no admissible factor exists. A memo,
// when given, keeps the per-coefficient multipliers across calls (it must
// serve this function alone).
void ScaleToIntegral(Env& env, uint8_t& key, double& lower, double& upper, int32_t& length, int32_t* indices,
                     double* values, const RowColData& columns, double intTol, double coefThreshold,
                     IntegralMultiplierMemo* memo = nullptr);

// Coefficient tightening of the integer entries by the row's activity bounds:
// a coefficient that alone can satisfy a side is lowered to what that side
// needs, moving the sides with it.
void TightenCoefficients(Env& env, uint8_t& key, double& lower, double& upper, int32_t& length, int32_t* indices,
                         double* values, const RowColData& columns, double feasTol, double coefThreshold);

// Single-row bound propagation: every variable bound the row implies that is a
// significant improvement is written into the worker. With local 0 the global
// bounds are read and changed; with local 1 the node bounds (the node LP's
// column bounds when lpIndexed) are read and the node bounds changed. With
// lpIndexed the indices are node-LP columns. count is set to the bounds
// tightened. Stops at once when a bound would cross its opposite by more than
// 100 feasTol; the bounds written until then stay.
void TightenBoundsFromRow(CutWorker& worker, uint8_t key, double lower, double upper, int32_t length,
                          const int32_t* indices, const double* values, bool local, bool lpIndexed, int32_t& count,
                          double feasTol, double intTol);

// As TightenBoundsFromRow; with globalAtRoot false a node bound at the root
// stays a node bound (a cut that holds only at this node proves nothing for
// the tree).
void TightenBoundsFromRowEx(CutWorker& worker, uint8_t key, double lower, double upper, int32_t length,
                            const int32_t* indices, const double* values, bool local, bool lpIndexed,
                            int32_t& count, double feasTol, double intTol, bool globalAtRoot);

// The same on a sparse vector of (column, coefficient) pairs, through work
// arrays of the environment's column pools.
void ScaleRowToIntegral(Env& env, uint8_t& key, double& lower, double& upper, SparseVector<double>& row,
                        const RowColData& columns, double intTol, double coefThreshold,
                        IntegralMultiplierMemo* memo = nullptr);
void TightenRowCoefficients(Env& env, uint8_t& key, double& lower, double& upper, SparseVector<double>& row,
                            const RowColData& columns, double feasTol, double coefThreshold);
void TightenBoundsFromVector(CutWorker& worker, uint8_t key, double lower, double upper,
                             const SparseVector<double>& row, bool local, bool lpIndexed, int32_t& count,
                             double feasTol, double intTol);

}  // namespace mipsolver
