/*
 * Turns the surrogate's three questions (where to sample next, which coefficients fit best, where
 * to explore) into small optimisation models and solves them with a private solver.
 * CoreSubSolver's methods hand a builder, and for the fit also a start function, to subSolve,
 * which runs them around the close of the model and returns the decisions' values in the builder's
 * order. The builders read the Model or Explorer by reference and write nothing back; the caller
 * stores the answer. The order of the returned indices is therefore the contract: coordinates for
 * a point, lambdas then tail for a fit.
 */
#include "blackbox/CoreSubSolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "api/qzapi.h"
#include "blackbox/CoreExpressions.h"
#include "blackbox/Explorer.h"
#include "blackbox/Model.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BPhase.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"
#include "kernel/Numeric.h"

namespace tarvekblackbox {

using tarvek::QZ_OP_DIV;
using tarvek::QZ_OP_FLOAT;
using tarvek::QZ_OP_MAX;
using tarvek::QZ_OP_POW;
using tarvek::QZ_OP_PROD;
using tarvek::QZ_OP_SQRT;
using tarvek::QZ_OP_SUB;
using tarvek::QZ_OP_SUM;

namespace {

using Build = std::function<std::vector<uint32_t>(tarvek::BModel&)>;
using Start = std::function<void(tarvek::BSolver&, std::span<const uint32_t>)>;

// The values of the decisions in the solver's solution: a float's double, an
// int's integer as a double.
std::vector<double> readValues(tarvek::BSolver& solver, std::span<const uint32_t> decisions) {
    std::vector<double> values;
    values.reserve(decisions.size());
    tarvek::BSolution& solution = solver.solution();
    for (uint32_t d : decisions) {
        // The value is computed first, because the word read next is raw storage for it.
        solution.computeValue(d);
        const uint64_t word = solution.word(d);
        if (solver.model().record(d).op == QZ_OP_FLOAT) {
            values.push_back(std::bit_cast<double>(word));
        } else {
            // The word goes through int64_t before becoming a double, so a negative integer
            // survives: all bits set reads as -1, not as about 1.8e19.
            values.push_back(static_cast<double>(static_cast<int64_t>(word)));
        }
    }
    return values;
}

// The recipe of every sub-problem: a private silent solver, the model, the
// close, the optional start, one phase limited to the given seconds, the
// solve, the values.
std::vector<double> subSolve(int32_t seconds, const Build& build, const Start& start) {
    const auto solver = std::make_unique<tarvek::BSolver>();
    solver->param().setVerbosity(0);
    const std::vector<uint32_t> decisions = build(solver->model());
    solver->model().close();
    // An empty std::function tests false, so passing nullptr leaves the solver at its own starting
    // point. The start needs the closed model and the indices that build returned.
    if (start) start(*solver, decisions);
    tarvek::BPhase& phase = solver->addPhase();
    phase.timeLimit = seconds;
    solver->solve();
    return readValues(*solver, decisions);
}

// Constants of the coordinates of a point.
std::vector<uint32_t> pointConstants(CoreExpressions& core, std::span<const double> point) {
    std::vector<uint32_t> constants(point.size());
    for (size_t j = 0; j < point.size(); ++j) constants[j] = core.constant(point[j]);
    return constants;
}

}  // namespace

// Doubles come first and ints after them, so int i is coordinate nd + i of the box and of each
// data point. Callers pair x[j] with coordinate j of a centre and rely on this order.
std::vector<uint32_t> buildSearchSpace(CoreExpressions& core, const BlackBoxCallback& callback, const SearchBox& box) {
    const uint32_t nd = callback.getNbDoubles();
    std::vector<uint32_t> decisions;
    decisions.reserve(callback.dimension());
    for (uint32_t i = 0; i < nd; ++i) {
        const auto [lower, upper] = box.within(callback, i);
        decisions.push_back(core.floatDecision(lower, upper));
    }
    for (uint32_t i = 0; i < callback.getNbInts(); ++i) {
        const auto [lower, upper] = box.within(callback, nd + i);
        // Rounding inwards keeps the integers inside the interval: [1.2, 4.7] becomes 2..4.
        decisions.push_back(core.intDecision(callback.intCoordinate(i, std::ceil(lower)),
                                             callback.intCoordinate(i, std::floor(upper))));
    }
    return decisions;
}

// Rebuilds Model::predict as an expression: centres, lambdas and tail enter as constants and only
// x is free. A change to the formula in predict has to be repeated here, otherwise the solver
// optimises another function than the one predicted.
std::vector<uint32_t> buildProposal(tarvek::BModel& model, const Model& surrogate) {
    CoreExpressions core(model);
    const std::vector<uint32_t> x = buildSearchSpace(core, surrogate.callback(), surrogate.box());
    std::vector<uint32_t> terms;
    for (uint32_t i = 0; i < surrogate.centreCount(); ++i) {
        const std::vector<uint32_t> centre = pointConstants(core, surrogate.centre(i));
        const uint32_t s = core.squaredDistance(x, centre);
        terms.push_back(surrogate.kernelTerm(core, s, core.constant(surrogate.lambda()[i])));
    }
    const std::vector<double>& tail = surrogate.tail();
    switch (surrogate.tailKind()) {
        case TailKind::Linear:
            for (uint32_t j = 0; j < surrogate.dimension(); ++j) {
                terms.push_back(core.apply(QZ_OP_PROD, {core.constant(tail[j]), x[j]}));
            }
            // The linear tail keeps its constant last, after the d slopes, the same layout that
            // predict and the least-squares model use.
            terms.push_back(core.constant(tail[surrogate.dimension()]));
            break;
        case TailKind::Constant:
            terms.push_back(core.constant(tail[0]));
            break;
        case TailKind::None:
            break;
    }
    // Any non-zero direction is passed on as 1.
    model.addObjective(core.apply(QZ_OP_SUM, terms), surrogate.direction() == 0 ? 0 : 1);
    return x;
}

// Here the roles are swapped compared with buildProposal: the centres are constants and the
// coefficients are the decisions. Each prediction is thus linear in the decisions and the
// objective is a sum of squares.
std::vector<uint32_t> buildLeastSquares(tarvek::BModel& model, const Model& surrogate) {
    CoreExpressions core(model);
    const uint32_t n = surrogate.centreCount();
    const uint32_t d = surrogate.dimension();
    const double bound = surrogate.leastSquaresBound();
    std::vector<uint32_t> coefficients;
    for (uint32_t k = 0; k < n + surrogate.tailSize(); ++k) coefficients.push_back(core.floatDecision(-bound, bound));
    // Both spans look into the buffer of coefficients, so that vector must not grow from here on.
    // With 5 centres and a linear tail in 2 variables, lambda covers indices 0..4 and tail 5..7.
    const std::span<const uint32_t> lambda(coefficients.data(), n);
    const std::span<const uint32_t> tail(coefficients.data() + n, surrogate.tailSize());

    std::vector<std::vector<uint32_t>> points(n);
    for (uint32_t i = 0; i < n; ++i) points[i] = pointConstants(core, surrogate.centre(i));
    // Kernels that vanish at distance 0 (cubic, thin plate) leave out the
    // term of a point's own centre.
    const bool skipOwnCentre = surrogate.kernel(0.0) == 0.0;
    // D_ik = D_ki: one squared-distance expression per pair.
    std::vector<uint32_t> distance(size_t{n} * n);
    // Filling both halves of the table from the lower triangle creates 6 expressions instead of 9
    // for 3 centres, and the loops below can index it either way round.
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k <= i; ++k) {
            distance[size_t{i} * n + k] = distance[size_t{k} * n + i] = core.squaredDistance(points[i], points[k]);
        }
    }
    std::vector<uint32_t> errors;
    for (uint32_t k = 0; k < n; ++k) {
        std::vector<uint32_t> terms;
        for (uint32_t i = 0; i < n; ++i) {
            // The skipped term would be lambda times 0. The cubic and thin-plate kinds have a
            // linear tail, so the sum keeps operands even with a single centre.
            if (skipOwnCentre && i == k) continue;
            terms.push_back(surrogate.kernelTerm(core, distance[size_t{i} * n + k], lambda[i]));
        }
        switch (surrogate.tailKind()) {
            case TailKind::Linear:
                terms.push_back(tail[d]);
                for (uint32_t j = 0; j < d; ++j) terms.push_back(core.apply(QZ_OP_PROD, {tail[j], points[k][j]}));
                break;
            case TailKind::Constant:
                terms.push_back(tail[0]);
                break;
            case TailKind::None:
                break;
        }
        const uint32_t prediction = core.apply(QZ_OP_SUM, terms);
        const uint32_t error = core.apply(QZ_OP_SUB, {prediction, core.constant(surrogate.values()[k])});
        // Squaring keeps errors of opposite sign from cancelling: errors 2 and -2 add up to 8, not
        // 0.
        errors.push_back(core.apply(QZ_OP_POW, {error, core.intConstant(2)}));
    }
    model.addObjective(core.apply(QZ_OP_SUM, errors), tarvek::QZ_OBJECTIVE_MINIMIZE);
    return coefficients;
}

// Runs between the close and the solve. Model::fit replaces lambda and tail only after a
// successful solve, so at this point they still belong to the previous fit while the centres are
// already the new ones.
void startLeastSquares(tarvek::BSolver& solver, const Model& surrogate, std::span<const uint32_t> coefficients) {
    // A sum of squares cannot go below 0, which makes 0 a valid bound. The slot holds a raw 64-bit
    // word, hence the bit_cast of the double.
    solver.model().objectiveBoundSlot(0) = std::bit_cast<uint64_t>(0.0);
    const double bound = surrogate.leastSquaresBound();
    const uint32_t n = surrogate.centreCount();
    const std::vector<double>& lambda = surrogate.lambda();
    const std::vector<double>& tail = surrogate.tail();
    // Without an earlier fit every coefficient starts at 0.
    const bool warm = !lambda.empty();
    // Accepts values that lie past a bound by no more than the tolerance, so a coefficient that
    // ended on the bound in the previous fit is still reused.
    auto usable = [bound](double v) {
        if (!std::isfinite(v)) return false;
        return (v >= -bound || tarvek::approxEqual(v, -bound, 1e-6)) && (v <= bound || tarvek::approxEqual(v, bound, 1e-6));
    };
    // The size check covers a previous fit with fewer coefficients than the current one needs.
    auto start = [&](const std::vector<double>& earlier, size_t position) {
        if (!warm || position >= earlier.size() || !usable(earlier[position])) return 0.0;
        return earlier[position];
    };
    tarvek::BSolution& solution = solver.solution();
    // Reuse goes by index, so an earlier lambda meets its own point only if the data keeps its
    // order and the newest point comes last. After a fit on 5 points, a fit on 6 starts lambdas
    // 0..4 from the old values and lambda 5 at 0.
    for (uint32_t i = 0; i < n; ++i) {
        // The newest data point has no earlier coefficient of its own.
        solution.setDoubleValue(coefficients[i], i + 1 < n ? start(lambda, i) : 0.0);
    }
    for (uint32_t j = 0; j < surrogate.tailSize(); ++j) solution.setDoubleValue(coefficients[n + j], start(tail, j));
}

// Minimising the largest weight / distance pushes x away from the data point that presses hardest
// on it. A point of weight 2 at distance 6 counts as much as one of weight 1 at distance 3, so
// poor points are given a wider berth.
std::vector<uint32_t> buildExploration(tarvek::BModel& model, const Explorer& explorer,
                                       std::span<const DataPoint* const> data) {
    CoreExpressions core(model);
    const std::vector<uint32_t> x = buildSearchSpace(core, explorer.callback(), explorer.box());
    const bool minimise = explorer.direction() == 0;
    // Starting at the infinity on the losing side lets the first finite value replace it.
    double best = minimise ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    for (const DataPoint* p : data) {
        if (minimise ? p->value < best : p->value > best) best = p->value;
    }
    std::vector<uint32_t> quotients;
    for (const DataPoint* p : data) {
        // The best point gets weight 1, the smallest possible, since ln(0 + 1) + 1 = 1. A value
        // worse by about 1.72 (e - 1) gets 2, and the logarithm keeps huge gaps from dominating.
        const double weight = std::log(std::fabs(p->value - best) + 1.0) + 1.0;
        // The distance stays squared until the square root in the quotient, as squaredDistance
        // returns S and not r.
        const uint32_t s = core.squaredDistance(x, pointConstants(core, p->point));
        quotients.push_back(core.apply(QZ_OP_DIV, {core.constant(weight), core.apply(QZ_OP_SQRT, {s})}));
    }
    model.addObjective(core.apply(QZ_OP_MAX, quotients), tarvek::QZ_OBJECTIVE_MINIMIZE);
    return x;
}

// Returns one value per coordinate, doubles before ints, ready to be stored as the model's
// proposal.
std::vector<double> CoreSubSolver::propose(const Model& model) {
    return subSolve(
        kSearchSeconds, [&](tarvek::BModel& m) { return buildProposal(m, model); }, nullptr);
}

// Returns centreCount() + tailSize() values, which Model::fit cuts at the number of centres. Both
// lambdas capture the model by reference; that holds because subSolve calls them before it
// returns.
std::vector<double> CoreSubSolver::fitLeastSquares(const Model& model) {
    return subSolve(
        model.leastSquaresSeconds(), [&](tarvek::BModel& m) { return buildLeastSquares(m, model); },
        [&](tarvek::BSolver& solver, std::span<const uint32_t> coefficients) {
            startLeastSquares(solver, model, coefficients);
        });
}

// The data must not be empty, since the objective is a maximum with one operand per data point.
std::vector<double> CoreSubSolver::explore(const Explorer& explorer, std::span<const DataPoint* const> data) {
    return subSolve(
        kSearchSeconds, [&](tarvek::BModel& m) { return buildExploration(m, explorer, data); }, nullptr);
}

}  // namespace tarvekblackbox
