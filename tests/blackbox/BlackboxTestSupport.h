/*
 * Gives the black-box tests a problem whose value is a plain function, and a sub-solver that
 * answers at once by sampling. A caller writes a point through the setters of TestCallback and
 * then calls evaluate(), whereas StandInSubSolver reads the bounds and scores its samples by the
 * model's prediction or by distances to the data, without evaluating the problem. Both use one
 * coordinate order, doubles first and then integers, with integers held as doubles. view() turns
 * owned data points into the pointers that models and explorers take.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "blackbox/BlackBoxCallback.h"
#include "blackbox/BlackBoxSolver.h"
#include "blackbox/Explorer.h"
#include "blackbox/Model.h"
#include "blackbox/SubSolver.h"

namespace tarvekblackbox {

// A problem of bounded double variables, then integer variables, whose value
// is a function of the point; it keeps every point it evaluated.
class TestCallback final : public BlackBoxCallback {
public:
    using Function = std::function<double(const std::vector<double>&)>;

    TestCallback(std::vector<std::pair<double, double>> doubles, std::vector<std::pair<int64_t, int64_t>> ints,
                 Function function = [](const std::vector<double>&) { return 0.0; })
        : doubles_(std::move(doubles)), ints_(std::move(ints)), function_(std::move(function)),
          point_(doubles_.size() + ints_.size()) {}

    double evaluate() override {
        // Records the point before the function runs, so one whose function throws is still
        // listed. A coordinate not set since the last call keeps its earlier value.
        evaluated.push_back(point_);
        return function_(point_);
    }
    void setDoubleValue(uint32_t i, double x) override { point_[i] = x; }
    double getDoubleLowerBound(uint32_t i) const override { return doubles_[i].first; }
    double getDoubleUpperBound(uint32_t i) const override { return doubles_[i].second; }
    uint32_t getNbDoubles() const override { return static_cast<uint32_t>(doubles_.size()); }
    // Integers follow the doubles: with two doubles, integer 0 is stored in point_[2].
    void setIntValue(uint32_t i, int64_t v) override { point_[doubles_.size() + i] = static_cast<double>(v); }
    int64_t getIntLowerBound(uint32_t i) const override { return ints_[i].first; }
    int64_t getIntUpperBound(uint32_t i) const override { return ints_[i].second; }
    uint32_t getNbInts() const override { return static_cast<uint32_t>(ints_.size()); }

    std::vector<std::vector<double>> evaluated;

private:
    std::vector<std::pair<double, double>> doubles_;
    std::vector<std::pair<int64_t, int64_t>> ints_;
    Function function_;
    // Must stay declared after doubles_ and ints_: the constructor sizes it from those members,
    // because the parameters have been moved from by then.
    std::vector<double> point_;
};

// An instant stand-in for the three sub-solves: the best of a few hundred
// sampled points of the box for proposals and explorations, and zeros (or
// the hook's answer) for least squares. It records what it was asked.
class StandInSubSolver final : public SubSolver {
public:
    static constexpr int kSamples = 256;

    std::vector<double> propose(const Model& model) override {
        proposals.push_back(iteration());
        proposalBoxes.push_back(model.box());
        const bool minimise = model.direction() == 0;
        return bestSample(model.callback(), model.box(), [&](const std::vector<double>& x) {
            const double s = model.predict(x);
            // bestSample keeps the lowest score, so a maximised prediction is negated.
            return minimise ? s : -s;
        });
    }

    std::vector<double> fitLeastSquares(const Model& model) override {
        // Counted before the hook runs, so a test can tell from it whether a fit fell back at all.
        ++leastSquares;
        if (leastSquaresHook) return leastSquaresHook(model);
        return std::vector<double>(model.centreCount() + model.tailSize(), 0.0);
    }

    std::vector<double> explore(const Explorer& explorer, std::span<const DataPoint* const> data) override {
        explorations.push_back(iteration());
        return bestSample(explorer.callback(), explorer.box(), [&](const std::vector<double>& x) {
            double worst = 0.0;
            for (const DataPoint* p : data) {
                double r2 = 0.0;
                for (size_t j = 0; j < x.size(); ++j) r2 += (x[j] - p->point[j]) * (x[j] - p->point[j]);
                // Uses no weights from the data's values. A sample lying on a data point scores
                // 1/0, infinity, and so loses to one at a positive distance.
                worst = std::max(worst, 1.0 / std::sqrt(r2));
            }
            return worst;
        });
    }

    // The optimiser whose iteration the records name (none: -1).
    const BlackBoxSolver* optimiser = nullptr;
    std::vector<int64_t> proposals;
    // Grows together with proposals, so equal indices belong to the same call; each entry is a
    // copy of the box at that moment.
    std::vector<SearchBox> proposalBoxes;
    std::vector<int64_t> explorations;
    int leastSquares = 0;
    std::function<std::vector<double>(const Model&)> leastSquaresHook;

private:
    int64_t iteration() const { return optimiser ? optimiser->iterationCount() : -1; }

    template <typename Score>
    std::vector<double> bestSample(const BlackBoxCallback& callback, const SearchBox& box, Score&& score) {
        const uint32_t d = callback.dimension();
        const uint32_t nd = callback.getNbDoubles();
        std::vector<double> best;
        double bestScore = std::numeric_limits<double>::infinity();
        std::vector<double> x(d);
        for (int s = 0; s < kSamples; ++s) {
            for (uint32_t j = 0; j < d; ++j) {
                double lo = std::max(callback.lowerBound(j), box.lower[j]);
                double hi = std::min(callback.upperBound(j), box.upper[j]);
                // Rounds inwards, so that 4.5 to 9.5 leaves the integers 5 to 9.
                if (j >= nd) {
                    lo = std::ceil(lo);
                    hi = std::floor(hi);
                }
                // Wraps modulo 2^32, which puts r in [0, 1). The state runs on between calls, so
                // results depend on the order of the calls but repeat from run to run.
                state_ = state_ * 1664525u + 1013904223u;
                const double r = static_cast<double>(state_) / 4294967296.0;
                // Gives each integer an equal share of r: for -3 to 3, r = 0.5 yields -3 +
                // floor(3.5) = 0.
                x[j] = j < nd ? lo + (hi - lo) * r : std::min(hi, lo + std::floor((hi - lo + 1) * r));
            }
            const double value = score(x);
            // The first sample is taken whatever its score, so an answer exists even when all
            // scores are infinite.
            if (best.empty() || value < bestScore) {
                best = x;
                bestScore = value;
            }
        }
        return best;
    }

    uint32_t state_ = 99;
};

// The data points as a model takes them.
inline std::vector<const DataPoint*> view(const std::vector<DataPoint>& data) {
    // The pointers refer to the elements of data, which must outlive the view and must not be
    // reallocated while it is in use.
    std::vector<const DataPoint*> v;
    for (const DataPoint& p : data) v.push_back(&p);
    return v;
}

}  // namespace tarvekblackbox
