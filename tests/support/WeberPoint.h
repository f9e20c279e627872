#pragma once

// The Weber point of the continuous-move checks, computed apart from the
// solver: 30 fixed points of the plane in [0, 10]^2 drawn by a linear
// congruential generator, the sum of the Euclidean distances to them, its
// gradient and its minimiser by Weiszfeld's iteration.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarvek::testing {

struct WeberInstance {
    std::vector<double> a, b;  // the points' coordinates
};

inline WeberInstance weberInstance() {
    WeberInstance w;
    uint32_t s = 20240917;
    auto unit = [&s] {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 16777216.0;
    };
    for (int i = 0; i < 30; ++i) {
        w.a.push_back(10 * unit());
        w.b.push_back(10 * unit());
    }
    return w;
}

inline double weberValue(const WeberInstance& w, double x, double y) {
    double f = 0;
    for (size_t i = 0; i < w.a.size(); ++i) f += std::hypot(x - w.a[i], y - w.b[i]);
    return f;
}

// The Euclidean norm of the gradient at (x, y), away from the points.
inline double weberGradientNorm(const WeberInstance& w, double x, double y) {
    double gx = 0;
    double gy = 0;
    for (size_t i = 0; i < w.a.size(); ++i) {
        const double r = std::hypot(x - w.a[i], y - w.b[i]);
        gx += (x - w.a[i]) / r;
        gy += (y - w.b[i]) / r;
    }
    return std::hypot(gx, gy);
}

// Weiszfeld's iteration from the centroid: the weighted mean of the points,
// each weighted by the inverse of its distance, until the point stays put.
inline std::pair<double, double> weiszfeldPoint(const WeberInstance& w) {
    double x = 0;
    double y = 0;
    for (size_t i = 0; i < w.a.size(); ++i) {
        x += w.a[i] / static_cast<double>(w.a.size());
        y += w.b[i] / static_cast<double>(w.a.size());
    }
    for (int k = 0; k < 100000; ++k) {
        double sx = 0;
        double sy = 0;
        double sw = 0;
        for (size_t i = 0; i < w.a.size(); ++i) {
            const double r = std::hypot(x - w.a[i], y - w.b[i]);
            sx += w.a[i] / r;
            sy += w.b[i] / r;
            sw += 1 / r;
        }
        const double nx = sx / sw;
        const double ny = sy / sw;
        const bool still = nx == x && ny == y;
        x = nx;
        y = ny;
        if (still) break;
    }
    return {x, y};
}

}  // namespace tarvek::testing
