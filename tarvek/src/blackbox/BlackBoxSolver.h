#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "blackbox/BlackBoxCallback.h"
#include "blackbox/Explorer.h"
#include "blackbox/Model.h"

namespace tarvekblackbox {

class SubSolver;

// One point submitted for evaluation, and its value (NaN until evaluated).
struct Evaluation {
    std::vector<double> point;
    double value = std::numeric_limits<double>::quiet_NaN();
};

// The surrogate optimiser. It evaluates a random initial design, then
// iterates: choose the best of four radial-basis-function models by random
// hold-out validation, fit it, evaluate the point that optimises it (or,
// every fifth iteration and whenever the model predicted well, an
// exploration point far from the data), keep the best. Late in the budget
// the search box is recentred on the best point.
//
// run() executes on the black-box solve thread. Other threads touch only the
// stop request (written), the evaluation count and the best value (read).
class BlackBoxSolver {
public:
    static constexpr uint32_t kNoEvaluationLimit = std::numeric_limits<uint32_t>::max();
    // Replacements of a proposal that was evaluated before, before giving up.
    static constexpr int kMaxRandomReplacements = 50;

    // direction: 0 minimises, 1 maximises.
    BlackBoxSolver(BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver);
    ~BlackBoxSolver();
    BlackBoxSolver(const BlackBoxSolver&) = delete;
    BlackBoxSolver& operator=(const BlackBoxSolver&) = delete;

    // Runs the optimisation until a stop request, a best value strictly
    // better than the objective bound, the evaluation limit, or 50 fruitless
    // replacements of an evaluated proposal. Exceptions of the native
    // function or of a sub-solve leave it unchanged.
    void run();

    // Sets the launched flag and clears the stop request the first time;
    // false when the optimiser had been launched before. run() calls it; a
    // driver that starts run() on another thread calls it first, so that a
    // stop requested meanwhile is not lost.
    bool markLaunched();
    bool isLaunched() const { return launched_.load(); }
    void requestStop() { stopRequest_.store(true); }
    bool isStopRequested() const { return stopRequest_.load(); }

    // The parameters, set before run.
    void setObjectiveBound(double bound) { objectiveBound_ = bound; }
    void setEvaluationLimit(uint32_t limit) { evaluationLimit_ = limit; }
    void setSeed(uint32_t seed) { seed_ = seed; }

    // ---- Read-outs, valid during and after run ----
    uint32_t evaluationCount() const { return evaluationCount_.load(); }
    // +inf when minimising (-inf when maximising) until a finite value arrives.
    double bestValue() const { return bestValue_.load(); }
    // The first evaluation with the best value; null until a finite one.
    const Evaluation* bestEvaluation() const { return best_; }
    // Every evaluation in evaluation order.
    const std::vector<std::unique_ptr<Evaluation>>& evaluations() const { return evaluated_; }
    // Iterations run after the initial design.
    uint32_t iterationCount() const { return k_; }

    // ---- The parts of the search, for tests ----
    const std::vector<DataPoint>& data() const { return data_; }
    // Gaussian, cubic, multiquadric, thin plate.
    Model& model(size_t i) { return *models_[i]; }
    const Model* currentModel() const { return current_; }
    Explorer& explorer() { return explorer_; }
    // Recentres the box of every model and of the explorer on the best point,
    // each coordinate's half-width factor / 2 times its range, then drops the
    // data points outside the box.
    void shrinkBox(double factor);
    // Makes the model with the smallest hold-out error current.
    void chooseModel();
    // Whether the point lies within 1e-6 of an evaluated point in every coordinate.
    bool isEvaluated(std::span<const double> point) const;
    // A random point of the box within the bounds.
    std::vector<double> randomPointInBox();
    // Queues m random points of the bounds.
    void addRandomPoints(uint32_t m);

private:
    void initialDesign();
    // Evaluates the pending evaluations in order.
    void evaluatePending();
    // Appends a finite evaluation to the data and keeps it when it is strictly
    // better than the best.
    void record(const Evaluation& e);
    bool isBetter(double a, double b) const { return direction_ == 0 ? a < b : a > b; }
    // The data points as the models take them.
    std::vector<const DataPoint*> dataView() const;
    // A uniform integer of [lo, hi] (no draw when lo >= hi).
    int64_t drawInteger(int64_t lo, int64_t hi);

    BlackBoxCallback& callback_;
    std::atomic<bool> stopRequest_{false};
    std::atomic<bool> launched_{false};
    double objectiveBound_;
    std::atomic<double> bestValue_;
    uint32_t evaluationLimit_ = kNoEvaluationLimit;
    uint32_t seed_ = 0;
    uint32_t k_ = 0;
    int32_t direction_;
    std::atomic<uint32_t> evaluationCount_{0};
    std::deque<std::unique_ptr<Evaluation>> pending_;
    std::vector<std::unique_ptr<Evaluation>> evaluated_;
    const Evaluation* best_ = nullptr;
    Model* current_ = nullptr;
    Explorer explorer_;
    std::array<std::unique_ptr<Model>, 4> models_;
    std::vector<DataPoint> data_;
    std::vector<double> bestPoint_;
    uint32_t random_ = 0;
};

}  // namespace tarvekblackbox
