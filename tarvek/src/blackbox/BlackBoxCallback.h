#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarvekblackbox {

// The problem as the optimiser and its surrogate models see it: d bounded
// variables, the double variables first, then the integer ones (booleans are
// integers in [0, 1]), and the expensive function of their values. A point
// lists the d coordinates in that order, integers held as doubles.
class BlackBoxCallback {
public:
    virtual ~BlackBoxCallback() = default;

    // The function's value at the values set before.
    virtual double evaluate() = 0;
    virtual void setDoubleValue(uint32_t i, double x) = 0;
    virtual double getDoubleLowerBound(uint32_t i) const = 0;
    virtual double getDoubleUpperBound(uint32_t i) const = 0;
    virtual uint32_t getNbDoubles() const = 0;
    virtual void setIntValue(uint32_t i, int64_t v) = 0;
    virtual int64_t getIntLowerBound(uint32_t i) const = 0;
    virtual int64_t getIntUpperBound(uint32_t i) const = 0;
    virtual uint32_t getNbInts() const = 0;

    // d, the number of coordinates of a point.
    uint32_t dimension() const { return getNbDoubles() + getNbInts(); }
    // The bounds of coordinate j of a point, as doubles.
    double lowerBound(uint32_t j) const {
        const uint32_t nd = getNbDoubles();
        return j < nd ? getDoubleLowerBound(j) : static_cast<double>(getIntLowerBound(j - nd));
    }
    double upperBound(uint32_t j) const {
        const uint32_t nd = getNbDoubles();
        return j < nd ? getDoubleUpperBound(j) : static_cast<double>(getIntUpperBound(j - nd));
    }
    // Upper minus lower bound of coordinate j; for an integer variable the
    // difference is taken on 64 unsigned bits (it can exceed the int64
    // range), then converted.
    double width(uint32_t j) const {
        const uint32_t nd = getNbDoubles();
        if (j < nd) return getDoubleUpperBound(j) - getDoubleLowerBound(j);
        const uint32_t i = j - nd;
        return static_cast<double>(static_cast<uint64_t>(getIntUpperBound(i)) - static_cast<uint64_t>(getIntLowerBound(i)));
    }
    // The value of integer variable i at a point whose coordinate is x:
    // truncated toward zero, then kept within the variable's bounds (a
    // coordinate near the ends of the int64 range may have been rounded
    // past them when held as a double).
    int64_t intCoordinate(uint32_t i, double x) const {
        int64_t v;
        if (!(x > -9223372036854775808.0)) {
            v = x != x ? 0 : INT64_MIN;  // NaN has no integer: 0, then clamped
        } else if (x >= 9223372036854775808.0) {
            v = INT64_MAX;
        } else {
            v = static_cast<int64_t>(x);
        }
        return std::clamp(v, getIntLowerBound(i), getIntUpperBound(i));
    }
};

// One evaluated point with a finite value, as the models are fitted on it.
struct DataPoint {
    std::vector<double> point;
    double value;
};

}  // namespace tarvekblackbox
