/*
 * Keeps a solution's decision values outside the search and puts them back later if they turn out
 * to be better. A capture fills two parallel vectors with one entry per model decision. The second
 * capture then overwrites the scalar entries with node values where it has usable ones.
 * keepIfBetter replays the point into a trial solution, compares it with the caller's solution,
 * and writes to the latter only when the point wins. The captures must therefore come first, and
 * the model's decisions must stay the same in number and order until the point is applied.
 */
#include "kernel/HeldPoint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <unordered_map>

#include "kernel/BModel.h"
#include "kernel/BSolution.h"
#include "kernel/ExpressionType.h"
#include "kernel/Numeric.h"
#include "kernel/TransformedModel.h"

namespace tarvek {

namespace {

bool isList(const BModel& model, uint32_t d) { return model.record(d).type == kTypeCollection; }

// Whether objective value a is better than b for the direction (1: maximise);
// 0 when they are equal.
int rank(const BModel& model, uint32_t position, uint64_t a, uint64_t b) {
    const bool maximise = model.objectiveDirection(position) == 1;
    const uint32_t e = model.objective(position);
    if (model.record(e).type == kTypeDouble) {
        const double x = std::bit_cast<double>(a);
        const double y = std::bit_cast<double>(b);
        // A NaN on either side counts as a tie, so the comparison moves on to the next objective
        // instead of being decided by an undefined order.
        if (std::isnan(x) || std::isnan(y) || x == y) return 0;
        // When minimising, a = 3 and b = 5 make both sides of the test false, hence equal, and the
        // result is 1: a is better.
        return (x > y) == maximise ? 1 : -1;
    }
    const auto x = static_cast<int64_t>(a);
    const auto y = static_cast<int64_t>(b);
    if (x == y) return 0;
    return (x > y) == maximise ? 1 : -1;
}

}  // namespace

void HeldPoint::capture(BSolution& solution, const BModel& model) {
    words_.clear();
    elements_.clear();
    for (uint32_t d : model.decisions()) {
        // A list decision pushes a word too, and a scalar one an empty list below, so that index j
        // means the same decision in both vectors.
        words_.push_back(solution.word(d));
        std::vector<int64_t> list;
        if (isList(model, d)) {
            const BCollection& c = solution.collection(d);
            for (uint32_t p = 0; p < c.count(); ++p) list.push_back(c.get(p));
        }
        elements_.push_back(std::move(list));
    }
}

void HeldPoint::capture(BSolution& solution, const TransformedModel& kernel,
                        const std::vector<std::pair<uint32_t, double>>& nodeValues) {
    const BModel& model = *kernel.model;
    capture(solution, model);
    std::unordered_map<uint32_t, double> valueOfNode(nodeValues.begin(), nodeValues.end());
    for (size_t j = 0; j < model.decisions().size(); ++j) {
        const uint32_t d = model.decisions()[j];
        const int32_t n = kernel.nodeOfExpression[d];
        // Decisions without a node, and lists, keep what the first capture read from the solution.
        if (n < 0 || isList(model, d)) continue;
        const auto found = valueOfNode.find(static_cast<uint32_t>(n));
        if (found == valueOfNode.end() || !std::isfinite(found->second)) continue;
        const auto& r = model.record(d);
        // A switched quantity that is off reads 0, which may lie outside its
        // bounds: any value of its domain gives the product 0.
        if (r.type == kTypeDouble) {
            const double lower = model.floatLowerBound(d);
            const double upper = model.floatUpperBound(d);
            // With bounds 2 to 5, a switched-off quantity that reads 0 is stored as 2.
            words_[j] = std::bit_cast<uint64_t>(std::clamp(found->second, lower, upper));
        } else {
            // In integers: an end at an integer infinity is no double.
            int64_t lower = 0;
            // The range 0 to 1 stands for a boolean decision; an integer one replaces it with its
            // declared operands.
            int64_t upper = 1;
            if (r.op == QZ_OP_INT) {
                lower = model.constantIntValue(model.operand(d, 0));
                upper = model.constantIntValue(model.operand(d, 1));
            }
            // Halves round upwards: 2.5 gives 3 and -2.5 gives -2.
            words_[j] = static_cast<uint64_t>(integralWithin(std::floor(found->second + 0.5), lower, upper));
        }
    }
}

void HeldPoint::applyTo(BSolution& solution, const BModel& model) const {
    for (size_t j = 0; j < model.decisions().size() && j < words_.size(); ++j) {
        const uint32_t d = model.decisions()[j];
        if (isList(model, d)) {
            BCollection& c = solution.collection(d);
            c.clear();
            for (int64_t v : elements_[j]) c.add(v);
        } else {
            solution.setWord(d, words_[j]);
        }
    }
    // Comes after the last write, since callers go on to compute the status from the new
    // decisions.
    solution.invalidate();
}

bool HeldPoint::keepIfBetter(BSolver& solver, BModel& model, BSolution& solution) const {
    // Also refuses a point that was never captured, as soon as the model has a decision.
    if (words_.size() != model.decisions().size()) return false;
    // Evaluating in a separate solution leaves the caller's decisions untouched when the point is
    // refused.
    BSolution trial(&solver, &model);
    trial.reset();
    trial.setInconsistent(solution.isInconsistent());
    applyTo(trial, model);
    try {
        trial.computeStatus();
        const QzSolutionStatus held = trial.status();
        if (held != QZ_STATUS_FEASIBLE && held != QZ_STATUS_OPTIMAL) return false;
        solution.computeStatus();
        const QzSolutionStatus found = solution.status();
        if (found == QZ_STATUS_FEASIBLE || found == QZ_STATUS_OPTIMAL) {
            int r = 0;
            // Stops at the first objective that differs. With two maximised objectives, (5, 1)
            // against (5, 0) ties on the first and wins on the second.
            for (uint32_t k = 0; k < model.objectiveCount() && r == 0; ++k) {
                const uint32_t e = model.objective(k);
                trial.computeValue(e);
                solution.computeValue(e);
                r = rank(model, k, trial.word(e), solution.word(e));
            }
            // A full tie keeps the solution already there.
            if (r <= 0) return false;
        }
    } catch (const std::exception&) {
        // A point whose values cannot all be computed (a native function
        // failing there) is not kept.
        return false;
    }
    applyTo(solution, model);
    solution.computeStatus();
    return true;
}

}  // namespace tarvek
