#pragma once

#include <cstdint>

#include "kernel/OperandIterator.h"

namespace tarvek {

class EditContext;
class ExternalBuffer;

// The evaluation shared by the n-ary operators (a fold of a step over the
// operands, or over the values of a function on the integers of a range), the
// tolerant comparisons of doubles, the scalar product and the subtraction on
// the extended integers.
//
// An undefined operand (or NaN) ends a fold early and is its result; a NaN
// made by a double step itself (+inf plus -inf) does not stop it.

using IntStep = int64_t (*)(int64_t acc, int64_t value);
using DoubleStep = double (*)(double acc, double value);

// Integer steps: wrap-around sum and product (no overflow test, no special
// care of the infinity codes), and max and min that are undefined as soon as
// either side is.
int64_t intAddStep(int64_t a, int64_t b);
int64_t intMulStep(int64_t a, int64_t b);
int64_t intMaxStep(int64_t a, int64_t b);
int64_t intMinStep(int64_t a, int64_t b);
double doubleAddStep(double a, double b);
double doubleMulStep(double a, double b);
double doubleMaxStep(double a, double b);
double doubleMinStep(double a, double b);

// Plain folds over [begin, end): operands read with asInt / asDouble.
int64_t foldInt(const OperandIterator& begin, const OperandIterator& end, int64_t initial, IntStep step);
double foldDouble(const OperandIterator& begin, const OperandIterator& end, double initial, DoubleStep step);

// Folds over a list in range form (a RANGE, then a FUNCTION or a
// NATIVE_FUNCTION). `prototype` is the argument list a native function gets
// copied from.
int64_t foldIntOverRange(const OperandIterator& begin, const OperandIterator& end, int64_t initial, IntStep step,
                         const ExternalBuffer& prototype);
double foldDoubleOverRange(const OperandIterator& begin, const OperandIterator& end, double initial,
                           DoubleStep step, const ExternalBuffer& prototype);
int64_t foldIntByFunction(const OperandIterator& begin, const OperandIterator& end, int64_t initial, IntStep step);
int64_t foldIntByNativeFunction(const OperandIterator& begin, const OperandIterator& end, int64_t initial,
                                IntStep step, const ExternalBuffer& prototype);
double foldDoubleByFunction(const OperandIterator& begin, const OperandIterator& end, double initial,
                            DoubleStep step);
double foldDoubleByNativeFunction(const OperandIterator& begin, const OperandIterator& end, double initial,
                                  DoubleStep step, const ExternalBuffer& prototype);

// Tolerant comparisons of the two operands starting at `first`, read as
// doubles: 1, 0, or undefined when either is NaN.
int64_t compareEq(const OperandIterator& first);
int64_t compareNeq(const OperandIterator& first);
int64_t compareGeq(const OperandIterator& first);
int64_t compareGt(const OperandIterator& first);
int64_t compareLeq(const OperandIterator& first);
int64_t compareLt(const OperandIterator& first);

// Sum of the products of the pairs of two operand lists, up to the shorter.
int64_t scalarProductInt(const OperandIterator& begin1, const OperandIterator& end1, const OperandIterator& begin2,
                         const OperandIterator& end2);
double scalarProductDouble(const OperandIterator& begin1, const OperandIterator& end1,
                           const OperandIterator& begin2, const OperandIterator& end2);

// First minus second on the extended integers.
int64_t subtractOperands(const OperandIterator& first);

// True when an operand list is in range form: not empty, its first operand a
// range and its last a function.
bool isRangeForm(const OperandIterator& begin, const OperandIterator& end);

// The integers a RANGE expression stands for, [start, stop). False when a
// bound is undefined or infinite: such a range has no integers to visit.
bool readRangeBounds(EditContext& context, uint32_t range, int64_t& start, int64_t& stop);

}  // namespace tarvek
