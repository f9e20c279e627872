#pragma once

// The bound-constrained quadratic of the continuous-move checks, computed
// apart from the solver: the sum of (i+1)(x_i - c_i)^2 over i < 10 plus the
// sum of (x_i - x_{i+1})^2, on [0, 1]^10, and its optimum.

#include <algorithm>
#include <vector>

namespace tarvek::testing {

inline const std::vector<double>& quadraticCentres() {
    static const std::vector<double> c = {-0.5, 1.5, 0.3, -0.2, 0.8, 1.2, 0.1, 0.6, -1, 0.4};
    return c;
}

inline double quadraticValue(const std::vector<double>& x) {
    const std::vector<double>& c = quadraticCentres();
    double f = 0;
    for (size_t i = 0; i < x.size(); ++i) f += static_cast<double>(i + 1) * (x[i] - c[i]) * (x[i] - c[i]);
    for (size_t i = 0; i + 1 < x.size(); ++i) f += (x[i] - x[i + 1]) * (x[i] - x[i + 1]);
    return f;
}

// The optimum by projected Gauss-Seidel: each coordinate in turn takes the
// minimiser of the strictly convex quadratic in it, clamped into [0, 1]; the
// sweeps converge to the constrained minimum.
inline double quadraticOptimum() {
    const std::vector<double>& c = quadraticCentres();
    std::vector<double> x(c.size(), 0.5);
    for (int sweep = 0; sweep < 20000; ++sweep) {
        for (size_t i = 0; i < x.size(); ++i) {
            double weight = static_cast<double>(i + 1);
            double target = weight * c[i];
            if (i > 0) {
                weight += 1;
                target += x[i - 1];
            }
            if (i + 1 < x.size()) {
                weight += 1;
                target += x[i + 1];
            }
            x[i] = std::min(1.0, std::max(0.0, target / weight));
        }
    }
    return quadraticValue(x);
}

}  // namespace tarvek::testing
