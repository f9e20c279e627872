#pragma once

#include <cmath>
#include <cstdint>

namespace mipsolver {

// Numeric helpers shared by the LP/MIP solver. Bound keys and variable types
// are the bytes of VnlBnd and VnlVarType (model/BoundKey.h).

// Intersection of the bounds (k, lo, up) with (k2, lo2, up2): a side of the
// second pair replaces the first's when the first has none or when it is
// tighter by more than tol. A ranged pair whose sides meet within tol becomes
// fixed. Returns whether anything changed; lo above up is not tested.
bool narrowBoundsByKey(uint8_t& k, double& lo, double& up, uint8_t k2, double lo2, double up2, double tol);

// Hull of (k, lo, up) and (k2, lo2, up2): a side is loosened by more than tol
// to the second pair's, or dropped when the second pair has none (unless
// keepSides). A fixed pair that changed becomes ranged. Returns whether
// anything changed.
bool widenBoundsByKey(uint8_t& k, double& lo, double& up, uint8_t k2, double lo2, double up2, double tol,
                      bool keepSides);

// Whether a new lower bound nl of variable or row j (type t, bounds k, lo, up)
// is worth applying: above the current one by more than abs, and for a
// continuous variable with a lower bound also by a relative margin rel.
bool isLowerTighteningSignificant(int32_t j, uint8_t t, uint8_t k, double lo, double up, double nl, double rel,
                                  double abs);
// The mirror test of a new upper bound nu.
bool isUpperTighteningSignificant(int32_t j, uint8_t t, uint8_t k, double lo, double up, double nu, double rel,
                                  double abs);
// As isLowerTighteningSignificant, against a reference interval [B, A] of the
// variable (none when A is the largest double or B its negative).
bool isLowerTighteningSignificantEx(int32_t j, uint8_t t, uint8_t k, double lo, double up, double nl, double A,
                                    double B, double rel, double abs);
bool isUpperTighteningSignificantEx(int32_t j, uint8_t t, uint8_t k, double lo, double up, double nu, double A,
                                    double B, double rel, double abs);

// The nearest integer, halves away from zero. Inline: the propagation's
// per-entry statistics call these for every entry a bound change touches.
inline double nearestInteger(double x) { return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

// x truncated toward zero; a value beyond the type's range gives its smallest
// or largest value, a NaN gives 0. Counts and limits held as doubles become
// integers through these. Inline: the history reads of the branching
// scores convert a count per variable and direction.
inline int32_t saturateToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}
inline int64_t saturateToInt64(double x) {
    if (std::isnan(x)) return 0;
    // 2^63 is exact as a double; every double below it converts.
    if (x >= 9223372036854775808.0) return INT64_MAX;
    if (x < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// |x - nint(x)| <= tol; a NaN is not integral.
inline bool isIntegral(double x, double tol) { return std::fabs(x - nearestInteger(x)) <= tol; }
// Whether x * m is integral within tol; false for x = 0.
bool isIntegralProduct(double x, double m, double tol);
// The first candidate (its magnitude) that makes x integral; with powers of
// ten, then the first candidate times 10^k up to maxMultiplier that does.
// -1 when none does, or when x is 0.
double findIntegralMultiplier(double x, int32_t n, const double* candidates, double maxMultiplier, double tol,
                              bool powersOfTen);
// The greatest common divisor of nint(|a|) and nint(|b|), exact for every
// integer that a double holds; gcd(0, v) = v. NaN when either is not finite.
double gcdOfRounded(double a, double b);
// a / gcdOfRounded(a, b) * b.
double lcmOfRounded(double a, double b);
// The gcd of the rounded magnitudes of s * v[i] (of v[i] when s is 0),
// stopping at 1; 1 when n < 1.
double gcdOfScaledValues(int32_t n, const double* v, double s);
// A factor that makes every value integral within tol: 1 when they already
// are (or the row is empty), 1 / |first nonzero| when every nonzero value is
// an integral multiple of it, else the least common multiple of per-value
// multipliers; -1 when some value has none.
double findRowIntegerScale(int32_t n, const double* v, int32_t candidateCount, const double* candidates,
                           double maxMultiplier, double tol, bool powersOfTen);
// Multipliers that findIntegralMultiplier gave for one set of candidates,
// limit, tolerance and powers-of-ten switch, by value: size slots (a power of
// two), each a value (0 when empty) and its multiplier; a new value takes
// the slot of its hash.
struct IntegralMultiplierMemo {
    double* values;
    double* multipliers;
    uint32_t size;
};
// findIntegralMultiplier through a memo kept for the same candidates, limit,
// tolerance and switch: the same answer, the search done once while the
// value's slot holds it.
double findIntegralMultiplier(double x, int32_t n, const double* candidates, double maxMultiplier, double tol,
                              bool powersOfTen, IntegralMultiplierMemo& memo);
// findRowIntegerScale with the per-value multipliers kept in a memo across
// calls (always with the same candidates, limit, tolerance and switch): the
// same answers, each value's search done once while its slot holds it.
double findRowIntegerScale(int32_t n, const double* v, int32_t candidateCount, const double* candidates,
                           double maxMultiplier, double tol, bool powersOfTen, IntegralMultiplierMemo& memo);
// The same over v[indices[0]], ..., v[indices[count - 1]].
double findIndexedRowIntegerScale(int32_t count, const int32_t* indices, const double* v, int32_t candidateCount,
                                  const double* candidates, double maxMultiplier, double tol, bool powersOfTen);

// x[0]^2 + x[1]^2 + ..., added in index order; 0 for n <= 0.
double sumOfSquares(int32_t n, const double* x);
// The largest |x[i]| (from 0; a NaN never replaces it); 0 for n <= 0.
double maxAbs(int32_t n, const double* x);
// Whether p[0] <= p[1] <= ... <= p[n - 1].
bool isSortedAscending(const int32_t* p, int32_t n);
// -floor(log10(max(|a - b| / (|a| + 1), 1e-15))): 15 for equal values.
int32_t correctDigits(double a, double b);

}  // namespace mipsolver
