#pragma once

#include <cstdint>

namespace mipsolver {

class Env;
class Logics;
class Matrix;
class RowColData;

// Relations that single rows imply, handed to a store over the same problem
// (m rows, n columns; column c is variable m + c). Both walk the row-wise
// matrix (rowMatrix, row-major, no pending insertions) once per pass, skip
// free rows and rows of fewer than two entries, ignore coefficients of
// magnitude tol or less, take fixed columns at their lower bound, and change
// neither rows nor columns. Exc 33 when the store's dimensions are not m and
// n. Return the number of relations the store reported as new.

// Every row with exactly two columns that are not fixed, not both
// continuous, gives a variable bound of one on the other for each finite
// side: the binary (else the integer) is the partner y, between two of a kind
// the larger coefficient (the later one on a tie) is the bounded x.
int64_t DeriveVariableBounds(Env* env, Logics& store, int32_t m, int32_t n, const RowColData& rows,
                             const RowColData& columns, const Matrix& columnMatrix, const Matrix& rowMatrix,
                             double tol);

// Two passes. First: rows whose columns all have a bound at 0, in which one
// binary alone sits on one side of a side met with equality, so that its 0
// holds every other column at 0. Second: binary rows with one dominant
// coefficient that uses up all the room of a side, so that the dominant
// binary's other value holds every other binary at its smallest-activity
// value. Each consequence goes to the store as an implication with the
// as-clique flag set (a clique for a binary, a variable bound otherwise).
// The second pass borrows one (index, value) work array of the column
// dimension from env's pools (Exc 33 when that dimension is below n).
int64_t DeriveImplications(Env* env, Logics& store, int32_t m, int32_t n, const RowColData& rows,
                           const RowColData& columns, const Matrix& columnMatrix, const Matrix& rowMatrix,
                           double tol);

}  // namespace mipsolver
