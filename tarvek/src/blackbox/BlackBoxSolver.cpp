/*
 * Searches for the best value of an expensive function by fitting cheap models to the points
 * evaluated so far. A point goes from the pending queue through evaluation into evaluated_ and
 * then, when its value is finite, into data_, on which the models are fitted. Recentring the box
 * removes points from data_, while evaluated_ only grows, so repeats are still recognised and
 * best_ stays valid. The draws made here all advance the single state random_, so adding, dropping
 * or reordering one changes the rest of a seeded run.
 */
#include "blackbox/BlackBoxSolver.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "blackbox/RBFModels.h"
#include "search/Random.h"

namespace tarvekblackbox {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Coordinates closer than this are the same point.
constexpr double kSamePoint = 1e-6;
// Half-width of the recentred box, as a fraction of each range.
constexpr double kShrinkFactor = 0.2;
// Share of the evaluation limit between two recentrings of the box.
constexpr double kShrinkPeriod = 0.75;
// Model choice trials, each holding out one data point.
constexpr int kHoldOutTrials = 5;
// Every fifth iteration explores.
constexpr uint32_t kExplorationPeriod = 5;
// A relative prediction error below this makes the next iteration explore.
constexpr double kWellPredicted = 0.001;

// A uniform real of [0, 1] from the next state, rounded to single precision.
double uniformReal(uint32_t& state) { return static_cast<double>(static_cast<float>(tarvek::randomUnit(state))); }

}  // namespace

// The default bound is the infinity that no value can strictly beat, so it never ends a run; the
// best value starts at the opposite one, so the first finite value wins. The order of the models
// matters: the first is the initial choice and wins ties.
BlackBoxSolver::BlackBoxSolver(BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver)
    : callback_(callback),
      objectiveBound_(direction == 0 ? -kInfinity : kInfinity),
      bestValue_(direction == 0 ? kInfinity : -kInfinity),
      direction_(direction),
      explorer_(callback, direction, subSolver),
      models_{std::make_unique<RBFGaussianModel>(callback, direction, subSolver),
              std::make_unique<RBFCubicModel>(callback, direction, subSolver),
              std::make_unique<RBFMultiquadricModel>(callback, direction, subSolver),
              std::make_unique<RBFThinPlateModel>(callback, direction, subSolver)} {}

BlackBoxSolver::~BlackBoxSolver() = default;

bool BlackBoxSolver::markLaunched() {
    // The exchange lets exactly one caller see false. Later calls, such as the one in run() after
    // a driver's, leave a stop request standing.
    if (launched_.exchange(true)) return false;
    stopRequest_.store(false);
    return true;
}

int64_t BlackBoxSolver::drawInteger(int64_t lo, int64_t hi) {
    if (lo >= hi) return lo;
    // The count of values on 64 unsigned bits: 0 stands for 2^64 (the whole range).
    const uint64_t count = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    uint64_t offset;
    // For example, [-2, 3] has 6 values, so the offset is 0 to 5 and offset 5 gives 3.
    if (count != 0 && count <= std::numeric_limits<uint32_t>::max()) {
        offset = tarvek::randomBelow(random_, static_cast<uint32_t>(count));
    } else {
        // A wider range takes two draws for 64 random bits, scaled to the count.
        const uint64_t high = tarvek::nextRandom(random_);
        // The high half is drawn in a statement of its own because the operands of | have no fixed
        // evaluation order, and the sequence must be reproducible.
        const uint64_t bits = (high << 32) | tarvek::nextRandom(random_);
        offset = count == 0 ? bits : static_cast<uint64_t>((static_cast<unsigned __int128>(bits) * count) >> 64);
    }
    // The addition is unsigned because the offset may exceed the int64 range; it wraps round to
    // the right value.
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + offset);
}

void BlackBoxSolver::addRandomPoints(uint32_t m) {
    const uint32_t nd = callback_.getNbDoubles();
    for (uint32_t p = 0; p < m; ++p) {
        auto e = std::make_unique<Evaluation>();
        e->point.reserve(callback_.dimension());
        for (uint32_t i = 0; i < nd; ++i) {
            const double lb = callback_.getDoubleLowerBound(i);
            e->point.push_back(lb + (callback_.getDoubleUpperBound(i) - lb) * uniformReal(random_));
        }
        for (uint32_t i = 0; i < callback_.getNbInts(); ++i) {
            e->point.push_back(static_cast<double>(drawInteger(callback_.getIntLowerBound(i), callback_.getIntUpperBound(i))));
        }
        pending_.push_back(std::move(e));
    }
}

std::vector<double> BlackBoxSolver::randomPointInBox() {
    const SearchBox& box = current_->box();
    const uint32_t nd = callback_.getNbDoubles();
    std::vector<double> point;
    point.reserve(callback_.dimension());
    for (uint32_t i = 0; i < nd; ++i) {
        const auto [lo, hi] = box.within(callback_, i);
        point.push_back(lo + (hi - lo) * uniformReal(random_));
    }
    for (uint32_t i = 0; i < callback_.getNbInts(); ++i) {
        const auto [lo, hi] = box.within(callback_, nd + i);
        // The box edges are doubles, so they become integers by truncation and clamping: an edge
        // of 2.7 counts as 2.
        point.push_back(static_cast<double>(drawInteger(callback_.intCoordinate(i, lo), callback_.intCoordinate(i, hi))));
    }
    return point;
}

void BlackBoxSolver::evaluatePending() {
    const uint32_t nd = callback_.getNbDoubles();
    while (!pending_.empty()) {
        std::unique_ptr<Evaluation> e = std::move(pending_.front());
        pending_.pop_front();
        // Counted before the call, so an evaluation that throws is included in the count although
        // it never reaches evaluated_.
        evaluationCount_.fetch_add(1);
        for (uint32_t i = 0; i < nd; ++i) callback_.setDoubleValue(i, e->point[i]);
        // The function receives the truncated integer, while the stored point keeps its raw
        // coordinate.
        for (uint32_t i = 0; i < callback_.getNbInts(); ++i) callback_.setIntValue(i, callback_.intCoordinate(i, e->point[nd + i]));
        e->value = callback_.evaluate();
        evaluated_.push_back(std::move(e));
    }
}

void BlackBoxSolver::record(const Evaluation& e) {
    // NaN and infinite values stay out of the data and the best value, but their points remain in
    // evaluated_ and are not proposed again.
    if (!std::isfinite(e.value)) return;
    data_.push_back({e.point, e.value});
    // Ties keep the earlier evaluation.
    if (isBetter(e.value, bestValue_.load())) {
        bestValue_.store(e.value);
        bestPoint_ = e.point;
        // The evaluation is held by a unique_ptr in evaluated_, so this pointer survives the
        // vector's growth.
        best_ = &e;
    }
}

std::vector<const DataPoint*> BlackBoxSolver::dataView() const {
    std::vector<const DataPoint*> view;
    view.reserve(data_.size());
    for (const DataPoint& p : data_) view.push_back(&p);
    return view;
}

void BlackBoxSolver::initialDesign() {
    for (auto& m : models_) m->setDirection(direction_);
    current_ = models_[0].get();
    data_.clear();
    while (data_.size() < current_->getMinNbPoints()) {
        if (evaluationCount() >= evaluationLimit_ || isStopRequested()) return;
        const size_t before = evaluated_.size();
        // Asks only for what is lacking: if 5 points are needed and 2 values of the first pass
        // were not finite, the second pass draws 2.
        addRandomPoints(current_->getMinNbPoints() - static_cast<uint32_t>(data_.size()));
        evaluatePending();
        // The whole pass is evaluated, then taken newest first.
        for (size_t i = evaluated_.size(); i-- > before;) record(*evaluated_[i]);
    }
}

bool BlackBoxSolver::isEvaluated(std::span<const double> point) const {
    // Scans from the newest, over points that were dropped from data_ or had no finite value as
    // well.
    for (size_t i = evaluated_.size(); i-- > 0;) {
        const std::vector<double>& q = evaluated_[i]->point;
        bool same = true;
        for (size_t j = 0; j < point.size() && same; ++j) same = std::fabs(point[j] - q[j]) <= kSamePoint;
        if (same) return true;
    }
    return false;
}

void BlackBoxSolver::chooseModel() {
    const size_t n = data_.size();
    for (const auto& m : models_) {
        // Holding out one point leaves n - 1 for fitting, which must still meet every model's
        // minimum. Otherwise the current model stays.
        if (n <= m->getMinNbPoints()) return;
    }
    std::array<double, 4> errors{};
    std::vector<const DataPoint*> training;
    training.reserve(n - 1);
    for (int trial = 0; trial < kHoldOutTrials; ++trial) {
        const uint32_t held = tarvek::randomChoice(random_, static_cast<uint32_t>(n));
        training.clear();
        for (size_t i = 0; i < n; ++i) {
            if (i != held) training.push_back(&data_[i]);
        }
        for (size_t m = 0; m < models_.size(); ++m) {
            // This overwrites the model's previous fit, so the chosen model has to be fitted again
            // on all the data before it is used.
            models_[m]->fit(training);
            const double error = models_[m]->predict(data_[held].point) - data_[held].value;
            errors[m] += error * error;
        }
    }
    // The smallest sum, the first on ties; a NaN sum never wins.
    size_t chosen = 0;
    for (size_t m = 1; m < models_.size(); ++m) {
        if (errors[m] < errors[chosen] || (std::isnan(errors[chosen]) && !std::isnan(errors[m]))) chosen = m;
    }
    current_ = models_[chosen].get();
}

void BlackBoxSolver::shrinkBox(double factor) {
    assert(best_ != nullptr);
    for (uint32_t j = 0; j < callback_.dimension(); ++j) {
        // The width is that of the variable's full range, so repeated recentrings move the box
        // without narrowing it further. With a range of [0, 10], factor 0.2 and the best at 3, h
        // is 1 and the box is [2, 4].
        const double h = factor * 0.5 * callback_.width(j);
        const double lo = bestPoint_[j] - h;
        const double hi = bestPoint_[j] + h;
        for (auto& m : models_) m->box().set(j, lo, hi);
        explorer_.box().set(j, lo, hi);
    }
    const SearchBox& box = current_->box();
    // The best point is the centre of the box, so it stays and the data does not become empty.
    std::erase_if(data_, [&](const DataPoint& p) {
        for (uint32_t j = 0; j < callback_.dimension(); ++j) {
            if (p.point[j] < box.lower[j] || p.point[j] > box.upper[j]) return true;
        }
        return false;
    });
}

void BlackBoxSolver::run() {
    markLaunched();
    random_ = seed_;
    initialDesign();
    double relativeError = kInfinity;
    // The recentring period; the loop is not entered below 2 evaluations.
    const auto period = static_cast<uint32_t>(static_cast<double>(evaluationLimit_) * kShrinkPeriod);
    while (evaluationCount() < evaluationLimit_) {
        if (isStopRequested()) return;
        if (isBetter(bestValue(), objectiveBound_)) return;
        // k_ counts iterations, not evaluations: a limit of 100 gives a period of 75, so the box
        // is recentred at k_ = 75.
        if (k_ != 0 && period != 0 && k_ % period == 0) shrinkBox(kShrinkFactor);
        chooseModel();
        const std::vector<const DataPoint*> view = dataView();
        current_->fit(view);
        std::vector<double> candidate;
        // The remainder is 4 at k_ = 4, 9, 14 and so on. The initial infinite error keeps the
        // second test false on the first iteration.
        if (k_ % kExplorationPeriod == kExplorationPeriod - 1 || std::fabs(relativeError) < kWellPredicted) {
            explorer_.propose(view);
            candidate = explorer_.proposal();
        } else {
            current_->propose();
            candidate = current_->proposal();
        }
        if (isEvaluated(candidate)) {
            explorer_.propose(view);
            candidate = explorer_.proposal();
            for (int replacements = 0; isEvaluated(candidate); ++replacements) {
                // Ends a search that has run out of new points: three booleans allow only 8, and
                // once all are evaluated, 50 random draws in a row fail.
                if (replacements == kMaxRandomReplacements) return;
                candidate = randomPointInBox();
            }
        }
        auto e = std::make_unique<Evaluation>();
        e->point = candidate;
        pending_.push_back(std::move(e));
        evaluatePending();
        record(*evaluated_.back());
        // The error of the model's prediction at the candidate, relative to
        // the newest data value (the candidate's own when it was finite).
        const double v = data_.back().value;
        // The model has not been refitted with the candidate, so this is a true forecast. A value
        // of 200 predicted as 199.9 gives 0.0005, below 0.001, and the next iteration explores.
        const double s = current_->predict(candidate);
        relativeError = (v - s) / (v == 0.0 ? 1.0 : std::fabs(v));
        ++k_;
    }
}

}  // namespace tarvekblackbox
