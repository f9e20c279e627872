// The sub-problems handed to the core solver: their decisions and bounds,
// objectives equal to the surrogate's formulas, the least-squares start, and
// real one-second sub-solves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "BlackboxTestSupport.h"
#include "api/qzapi.h"
#include "blackbox/CoreExpressions.h"
#include "blackbox/CoreSubSolver.h"
#include "blackbox/RBFModels.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolution.h"
#include "kernel/BSolver.h"

namespace tarvekblackbox {
namespace {

std::unique_ptr<tarvek::BSolver> silentSolver() {
    auto solver = std::make_unique<tarvek::BSolver>();
    solver->param().setVerbosity(0);
    return solver;
}

// A closed core model built by a sub-problem builder, with its decisions.
struct Built {
    // Each Built owns its own solver, so the sub-problems of different tests or loop turns never
    // share a model.
    std::unique_ptr<tarvek::BSolver> solver = silentSolver();
    std::vector<uint32_t> decisions;

    tarvek::BModel& model() { return solver->model(); }

    // Sets the decisions to the point (floats as doubles, ints as integers)
    // and returns the objective's value.
    double objectiveAt(const std::vector<double>& point) {
        // Needs decisions in the order of the point's coordinates. The tests close the model
        // before they call this.
        tarvek::BSolution& solution = solver->solution();
        for (size_t j = 0; j < decisions.size(); ++j) {
            // The operator of the decision picks the setter, since an integer decision takes an
            // int64_t and the point holds only doubles.
            if (model().record(decisions[j]).op == tarvek::QZ_OP_FLOAT) {
                solution.setDoubleValue(decisions[j], point[j]);
            } else {
                solution.setIntValue(decisions[j], static_cast<int64_t>(point[j]));
            }
        }
        const uint32_t objective = model().objective(0);
        solution.computeValue(objective);
        // The solution keeps a value as a raw 64-bit word; the objective is a double, so its bits
        // are reinterpreted, not converted.
        return std::bit_cast<double>(solution.word(objective));
    }
    // The two constant bounds of decision j.
    std::pair<double, double> bounds(size_t j) {
        const tarvek::BModel& m = model();
        // A bound may be a double or an integer constant. Both come back as double, so one kind of
        // pair serves to check either sort of decision.
        auto value = [&](uint32_t c) {
            return m.record(c).type == tarvek::kTypeDouble ? m.constantDoubleValue(c)
                                                            : static_cast<double>(m.constantIntValue(c));
        };
        return {value(m.operand(decisions[j], 0)), value(m.operand(decisions[j], 1))};
    }
};

std::vector<DataPoint> someData() {
    // The points are distinct, and the third coordinate is a whole number from -3 to 3. The
    // smallest value, -2, and the largest, 8, are written out again in the exploration test, so a
    // change here must be made there too.
    return {{{1.0, 2.0, 0}, 3.0},  {{4.0, 0.5, 2}, -1.0}, {{9.0, 9.0, -3}, 8.0}, {{5.0, 5.0, 1}, 0.5},
            {{0.0, 10.0, 3}, 2.0}, {{7.5, 2.5, -1}, 4.0}, {{2.0, 8.0, 0}, -2.0}};
}

std::vector<std::unique_ptr<Model>> allKinds(const BlackBoxCallback& callback, SubSolver& sub, int32_t direction) {
    std::vector<std::unique_ptr<Model>> models;
    models.push_back(std::make_unique<RBFGaussianModel>(callback, direction, sub));
    models.push_back(std::make_unique<RBFCubicModel>(callback, direction, sub));
    models.push_back(std::make_unique<RBFMultiquadricModel>(callback, direction, sub));
    models.push_back(std::make_unique<RBFThinPlateModel>(callback, direction, sub));
    return models;
}

TEST(CoreSubSolverTest, TheProposalObjectiveIsThePrediction) {
    TestCallback callback({{0, 10}, {0, 10}}, {{-3, 3}});
    StandInSubSolver sub;
    const std::vector<DataPoint> data = someData();
    // Direction 1 must reach the core model unchanged, which the check on objectiveDirection
    // confirms.
    for (auto& model : allKinds(callback, sub, 1)) {
        // The fit comes before the build, because the proposal's objective is made from the fitted
        // centres and coefficients.
        model->fit(view(data));
        Built b;
        b.decisions = buildProposal(b.model(), *model);
        ASSERT_EQ(b.decisions.size(), 3u);
        EXPECT_EQ(b.model().objectiveDirection(0), 1);
        b.model().close();
        // Points between the centres and the centres themselves (the thin
        // plate's zero distance).
        std::vector<std::vector<double>> points = {{3.3, 6.1, 2}, {0, 0, -3}, {10, 10, 3}};
        for (const DataPoint& p : data) points.push_back(p.point);
        for (const std::vector<double>& x : points) {
            const double s = model->predict(x);
            // The added 1 keeps the tolerance usable where the prediction is close to zero.
            EXPECT_NEAR(b.objectiveAt(x), s, 1e-9 * (1 + std::fabs(s)));
        }
    }
}

TEST(CoreSubSolverTest, TheLeastSquaresObjectiveIsTheSumOfSquaredErrors) {
    TestCallback callback({{0, 10}, {0, 10}}, {{-3, 3}});
    StandInSubSolver sub;
    const std::vector<DataPoint> data = someData();
    for (auto& model : allKinds(callback, sub, 0)) {
        model->fit(view(data));
        Built b;
        b.decisions = buildLeastSquares(b.model(), *model);
        // One decision per centre, then the tail: with seven points and a linear tail in three
        // variables that is 7 + 4 = 11.
        ASSERT_EQ(b.decisions.size(), data.size() + model->tailSize());
        for (size_t j = 0; j < b.decisions.size(); ++j) {
            EXPECT_EQ(b.bounds(j), std::make_pair(-model->leastSquaresBound(), model->leastSquaresBound()));
        }
        b.model().close();
        // At the interpolating coefficients the errors vanish.
        std::vector<double> fitted = model->lambda();
        fitted.insert(fitted.end(), model->tail().begin(), model->tail().end());
        EXPECT_NEAR(b.objectiveAt(fitted), 0.0, 1e-12);
        // Elsewhere: sum over the points of (sum_i c_i phi(|x_k - x_i|) + tail - y)^2.
        std::vector<double> other(fitted.size());
        // Runs 0.5, 0.375, 0.25 and so on, down to -0.75 at index 10. As the entries all differ, a
        // coefficient tied to the wrong centre or tail term would change the sum.
        for (size_t j = 0; j < other.size(); ++j) other[j] = 0.5 - 0.125 * static_cast<double>(j);
        double expected = 0.0;
        for (const DataPoint& k : data) {
            double t = 0.0;
            for (size_t i = 0; i < data.size(); ++i) {
                double r2 = 0.0;
                for (size_t j = 0; j < 3; ++j) r2 += (k.point[j] - data[i].point[j]) * (k.point[j] - data[i].point[j]);
                t += other[i] * model->kernel(r2);
            }
            const size_t n = data.size();
            // The linear tail holds its slopes first and its constant last: with n = 7 the slopes
            // are entries 7 to 9 and the constant is entry 10.
            if (model->tailKind() == TailKind::Linear) {
                t += other[n + 3];
                for (size_t j = 0; j < 3; ++j) t += other[n + j] * k.point[j];
            } else if (model->tailKind() == TailKind::Constant) {
                t += other[n];
            }
            expected += (t - k.value) * (t - k.value);
        }
        EXPECT_NEAR(b.objectiveAt(other), expected, 1e-9 * expected);
    }
}

TEST(CoreSubSolverTest, TheExplorationObjectiveIsTheLargestWeightedInverseDistance) {
    TestCallback callback({{0, 10}, {0, 10}}, {{-3, 3}});
    StandInSubSolver sub;
    const std::vector<DataPoint> data = someData();
    for (int32_t direction : {0, 1}) {
        Explorer explorer(callback, direction, sub);
        Built b;
        b.decisions = buildExploration(b.model(), explorer, view(data));
        // Minimised whatever the problem's direction.
        EXPECT_EQ(b.model().objectiveDirection(0), 0);
        b.model().close();
        // The best value in someData() for each direction: the smallest when minimising, the
        // largest when maximising.
        const double best = direction == 0 ? -2.0 : 8.0;
        // Neither point is in the data, so no distance is zero and the expected value stays
        // finite.
        for (const std::vector<double>& x : std::vector<std::vector<double>>{{3.3, 6.1, 2}, {10, 0, -3}}) {
            double expected = 0.0;
            for (const DataPoint& p : data) {
                // The best point has weight 1 and worse ones more: when minimising, the value 8
                // gives ln(|8 + 2| + 1) + 1, about 3.4. Poor points therefore repel the
                // exploration from further away.
                const double w = std::log(std::fabs(p.value - best) + 1.0) + 1.0;
                double r2 = 0.0;
                for (size_t j = 0; j < 3; ++j) r2 += (x[j] - p.point[j]) * (x[j] - p.point[j]);
                expected = std::max(expected, w / std::sqrt(r2));
            }
            EXPECT_NEAR(b.objectiveAt(x), expected, 1e-12 * expected);
        }
    }
}

TEST(CoreSubSolverTest, SearchSpaceIntersectsTheBoxWithTheBounds) {
    TestCallback callback({{0, 1}, {-5, 5}}, {{0, 25}, {0, 1}});
    SearchBox box(4);
    {
        // An infinite box: the bounds themselves.
        Built b;
        // The bounds are read from the model while it is still open; no solution is needed for
        // them.
        CoreExpressions core(b.model());
        b.decisions = buildSearchSpace(core, callback, box);
        EXPECT_EQ(b.bounds(0), std::make_pair(0.0, 1.0));
        EXPECT_EQ(b.bounds(1), std::make_pair(-5.0, 5.0));
        EXPECT_EQ(b.bounds(2), std::make_pair(0.0, 25.0));
        EXPECT_EQ(b.bounds(3), std::make_pair(0.0, 1.0));
        EXPECT_EQ(b.model().record(b.decisions[0]).op, tarvek::QZ_OP_FLOAT);
        EXPECT_EQ(b.model().record(b.decisions[2]).op, tarvek::QZ_OP_INT);
    }
    // Reaches past the upper bound 1, so only 0.9 to 1.0 remains.
    box.set(0, 0.9, 1.1);
    box.set(1, -1.5, 2.25);
    // Integer bounds round inwards, from 4.5 and 9.5 to 5 and 9.
    box.set(2, 4.5, 9.5);
    // Cutting at the lower bound 0 leaves 0 to 0.1, whose only integer is 0, so the decision
    // becomes fixed.
    box.set(3, -0.1, 0.1);
    Built b;
    CoreExpressions core(b.model());
    b.decisions = buildSearchSpace(core, callback, box);
    EXPECT_EQ(b.bounds(0), std::make_pair(0.9, 1.0));
    EXPECT_EQ(b.bounds(1), std::make_pair(-1.5, 2.25));
    EXPECT_EQ(b.bounds(2), std::make_pair(5.0, 9.0));
    EXPECT_EQ(b.bounds(3), std::make_pair(0.0, 0.0));
}

TEST(CoreSubSolverTest, LeastSquaresStartsFromThePreviousFit) {
    TestCallback callback({{0, 10}}, {});
    StandInSubSolver sub;
    // Each fall-back builds the real sub-problem and records its start.
    std::vector<double> start;
    // As a double these bits are tiny but not zero, so the later comparison with 0.0 holds only if
    // the hook has overwritten them.
    uint64_t bound = 1;
    // Runs inside fit(), when the model already has its new centres but still holds the
    // coefficients of the earlier fit, from which the start is taken.
    sub.leastSquaresHook = [&](const Model& model) {
        Built b;
        b.decisions = buildLeastSquares(b.model(), model);
        b.model().close();
        startLeastSquares(*b.solver, model, b.decisions);
        bound = b.model().objectiveBoundSlot(0);
        // Cleared at each fall-back, so the checks below see the start of the latest one only.
        start.clear();
        for (uint32_t d : b.decisions) start.push_back(std::bit_cast<double>(b.solver->solution().word(d)));
        return std::vector<double>(model.centreCount() + model.tailSize(), 0.0);
    };
    {
        // Gaussian: three coefficients from an earlier fit, four points now
        // (the last a copy, which makes the system singular).
        RBFGaussianModel model(callback, 0, sub);
        const std::vector<DataPoint> three = {{{1}, 2.0}, {{4}, -1.0}, {{8}, 5.0}};
        model.fit(view(three));
        // Copied, because the second fit replaces the model's coefficients.
        const std::vector<double> earlier = model.lambda();
        std::vector<DataPoint> four = three;
        four.push_back({{8}, 5.0});
        model.fit(view(four));
        // The three earlier centres keep their coefficients, and the added fourth, which has none,
        // starts at 0.
        EXPECT_EQ(start, std::vector<double>({earlier[0], earlier[1], earlier[2], 0.0}));
        // A sum of squares cannot fall below 0, and the objective's bound slot holds just that.
        EXPECT_EQ(std::bit_cast<double>(bound), 0.0);
    }
    {
        // Cubic: an earlier coefficient beyond 1e9 starts at 0, the others and
        // the tail where they were.
        RBFCubicModel model(callback, 0, sub);
        // A jump of 1e6 over a distance of 1e-3 forces very large coefficients of opposite sign on
        // the first two points.
        const std::vector<DataPoint> three = {{{0}, 0.0}, {{1e-3}, 1e6}, {{10}, 0.0}};
        model.fit(view(three));
        const std::vector<double> lambda = model.lambda();
        const std::vector<double> tail = model.tail();
        // Makes sure the data really gives a coefficient beyond the limit; otherwise the reset to
        // 0 would go untested.
        ASSERT_GT(std::fabs(lambda[0]), 1e9);
        ASSERT_LT(std::fabs(lambda[2]), 1e9);
        // The repeated point makes two rows equal, with or without the tail, so neither system can
        // be solved and the hook is reached.
        std::vector<DataPoint> copies = {three[0], three[1], three[1]};
        model.fit(view(copies));
        // Three centres, one slope and the constant.
        ASSERT_EQ(start.size(), 5u);
        EXPECT_EQ(start[0], std::fabs(lambda[0]) > 1e9 ? 0.0 : lambda[0]);
        EXPECT_EQ(start[1], std::fabs(lambda[1]) > 1e9 ? 0.0 : lambda[1]);
        EXPECT_EQ(start[2], 0.0);
        // The tail is held to the same limit of 1e9 as the coefficients.
        EXPECT_EQ(start[3], std::fabs(tail[0]) > 1e9 ? 0.0 : tail[0]);
        EXPECT_EQ(start[4], std::fabs(tail[1]) > 1e9 ? 0.0 : tail[1]);
    }
    {
        // Without an earlier fit everything starts at 0.
        RBFThinPlateModel model(callback, 0, sub);
        const std::vector<DataPoint> copies = {{{3}, 1.0}, {{3}, 1.0}};
        model.fit(view(copies));
        // Two centres, one slope and the constant make four entries.
        EXPECT_EQ(start, std::vector<double>(4, 0.0));
    }
}

TEST(CoreSubSolverTest, RealSubSolvesStayInTheBoxAndFindTheSurrogatesOptimum) {
    // A bowl with its minimum at (3, -1); the cubic model fits it closely.
    TestCallback callback({{0, 10}}, {{-5, 5}});
    StandInSubSolver stand;
    RBFCubicModel model(callback, 0, stand);
    std::vector<DataPoint> data;
    // Neither x = 3 nor y = -1 is on this grid of 20 points, so the optimum has to come from the
    // surrogate and not from a stored point.
    for (double x : {0.0, 2.5, 5.0, 7.5, 10.0}) {
        for (double y : {-5.0, -2.0, 1.0, 4.0}) data.push_back({{x, y}, (x - 3) * (x - 3) + (y + 1) * (y + 1)});
    }
    model.fit(view(data));
    CoreSubSolver core;
    const std::vector<double> proposal = core.propose(model);
    ASSERT_EQ(proposal.size(), 2u);
    EXPECT_NEAR(proposal[0], 3.0, 0.5);
    // Exact, because y is an integer variable; x is continuous and only has to come close.
    EXPECT_EQ(proposal[1], -1.0);
    // In a moved box the proposal stays inside it.
    model.box().set(0, 6.0, 20.0);
    model.box().set(1, 1.5, 3.5);
    const std::vector<double> boxed = core.propose(model);
    EXPECT_GE(boxed[0], 6.0);
    EXPECT_LE(boxed[0], 7.0);
    EXPECT_GE(boxed[1], 2.0);
    EXPECT_LE(boxed[1], 3.0);
    // An exploration keeps away from every data point.
    Explorer explorer(callback, 0, core);
    // The result is kept in the explorer and read through proposal().
    explorer.propose(view(data));
    const std::vector<double>& far = explorer.proposal();
    ASSERT_EQ(far.size(), 2u);
    for (const DataPoint& p : data) {
        // Grid columns are 2.5 apart and rows 3 apart. A point midway between columns and one
        // integer off a row is sqrt(1.25^2 + 1^2), about 1.6, from its nearest neighbour, so 0.5
        // leaves the timed solve ample room.
        EXPECT_GT(std::hypot(far[0] - p.point[0], far[1] - p.point[1]), 0.5);
    }
}

}  // namespace
}  // namespace tarvekblackbox
