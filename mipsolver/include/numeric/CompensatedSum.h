#pragma once

namespace mipsolver {

// A running sum of doubles kept as an unevaluated pair hi + lo, each term
// added with Knuth's two-sum so that lo holds what hi's rounding lost. A term
// far larger than the rest (a cost of 1e19 beside costs of hundreds) added
// and later taken away again leaves the rest exact, where a plain double
// would have lost it to the large term's rounding.
class CompensatedSum {
public:
    CompensatedSum(double value = 0.0) : hi_(value) {}  // NOLINT: stands in for a double

    CompensatedSum& operator=(double value) {
        hi_ = value;
        lo_ = 0.0;
        return *this;
    }
    CompensatedSum& operator+=(double term) {
        const double s = hi_ + term;
        const double t = s - hi_;
        lo_ += (hi_ - (s - t)) + (term - t);
        hi_ = s;
        return *this;
    }
    CompensatedSum& operator-=(double term) { return *this += -term; }

    // The sum, rounded once.
    operator double() const { return hi_ + lo_; }  // NOLINT: stands in for a double

private:
    double hi_ = 0.0;
    double lo_ = 0.0;
};

}  // namespace mipsolver
