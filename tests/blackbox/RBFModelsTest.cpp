// The four radial-basis-function models: interpolation systems solved by
// dgesv, their fall-backs, predictions, sizes and shape parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BlackboxTestSupport.h"
#include "blackbox/RBFModels.h"

namespace tarvekblackbox {
namespace {

// The order must match kNames in kindName, which is indexed by the value of the enumerator.
enum class Kind { Gaussian, Cubic, Multiquadric, ThinPlate };

std::unique_ptr<Model> make(Kind kind, const BlackBoxCallback& callback, SubSolver& sub) {
    switch (kind) {
        case Kind::Gaussian:
            return std::make_unique<RBFGaussianModel>(callback, 0, sub);
        case Kind::Cubic:
            return std::make_unique<RBFCubicModel>(callback, 0, sub);
        case Kind::Multiquadric:
            return std::make_unique<RBFMultiquadricModel>(callback, 0, sub);
        case Kind::ThinPlate:
            // Leaves the switch for the return below it, so that every path through the function
            // returns a model.
            break;
    }
    return std::make_unique<RBFThinPlateModel>(callback, 0, sub);
}

const std::vector<Kind> kKinds = {Kind::Gaussian, Kind::Cubic, Kind::Multiquadric, Kind::ThinPlate};

// The kernel of each kind, written from its formula.
double phi(Kind kind, double r, double gamma) {
    // Takes the distance itself, whereas Model::kernel takes its square. Only the Gaussian reads
    // gamma.
    switch (kind) {
        case Kind::Gaussian:
            return std::exp(-gamma * r * r);
        case Kind::Cubic:
            return r * r * r;
        case Kind::Multiquadric:
            return std::sqrt(r * r + 1.0);
        case Kind::ThinPlate:
            break;
    }
    // r^2 ln r tends to 0 as r does, but computing it at 0 gives 0 times minus infinity, which is
    // NaN; hence the separate case.
    return r == 0.0 ? 0.0 : r * r * std::log(r);
}

// n points of two doubles in [0, 10] and an integer in [-3, 3] with values of
// a smooth function.
std::vector<DataPoint> randomData(uint32_t seed, int n) {
    std::vector<DataPoint> data;
    uint32_t state = seed;
    auto next = [&] {
        // Wraps modulo 2^32, so a seed gives the same data on every run.
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state) / 4294967296.0;
    };
    for (int i = 0; i < n; ++i) {
        // floor(7 * r) is 0 to 6, which becomes -3 to 3. The braces fix the order of the three
        // draws from left to right.
        std::vector<double> x = {10 * next(), 10 * next(), std::floor(7 * next()) - 3};
        data.push_back({x, std::sin(x[0]) * x[1] + x[2] * x[2]});
    }
    return data;
}

TestCallback threeVariables() { return TestCallback({{0, 10}, {0, 10}}, {{-3, 3}}); }

class RBFModelsTest : public ::testing::TestWithParam<Kind> {};

TEST_P(RBFModelsTest, InterpolatesItsDataAndPredictsByItsFormula) {
    const Kind kind = GetParam();
    TestCallback callback = threeVariables();
    StandInSubSolver sub;
    auto model = make(kind, callback, sub);
    // The cast is valid because make() returned this very type for the Gaussian kind. The 1.0 is a
    // filler that phi ignores for the others.
    const double gamma = kind == Kind::Gaussian ? static_cast<RBFGaussianModel&>(*model).gamma() : 1.0;
    // One model is fitted again for each seed, so every fit has to replace the centres and
    // coefficients of the one before.
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::vector<DataPoint> data = randomData(seed, 12);
        model->fit(view(data));
        // Shows that the coefficients came from the linear system and not from the sub-solver's
        // answer.
        EXPECT_EQ(sub.leastSquares, 0);
        ASSERT_EQ(model->centreCount(), 12u);
        ASSERT_EQ(model->lambda().size(), 12u);
        // Looser than the check on the formula below, as it takes in the error of solving the
        // system and not just that of summing terms.
        for (const DataPoint& p : data) EXPECT_NEAR(model->predict(p.point), p.value, 1e-7 * (1 + std::fabs(p.value)));
        // Anywhere else: the sum of the kernels and the tail.
        const std::vector<double> x = {2.5, 7.25, 1.0};
        double s = 0.0;
        for (size_t i = 0; i < data.size(); ++i) {
            double r2 = 0.0;
            for (size_t j = 0; j < 3; ++j) r2 += (x[j] - data[i].point[j]) * (x[j] - data[i].point[j]);
            s += model->lambda()[i] * phi(kind, std::sqrt(r2), gamma);
        }
        const std::vector<double>& tail = model->tail();
        if (kind == Kind::Cubic || kind == Kind::ThinPlate) {
            ASSERT_EQ(tail.size(), 4u);
            s += tail[0] * x[0] + tail[1] * x[1] + tail[2] * x[2] + tail[3];
        } else if (kind == Kind::Multiquadric) {
            ASSERT_EQ(tail.size(), 1u);
            s += tail[0];
            // The constant's own equation: the coefficients and c sum to 0.
            double sum = tail[0];
            for (double l : model->lambda()) sum += l;
            EXPECT_NEAR(sum, 0.0, 1e-8);
        } else {
            EXPECT_TRUE(tail.empty());
        }
        EXPECT_NEAR(model->predict(x), s, 1e-9 * (1 + std::fabs(s)));
    }
    // A NaN coordinate makes every distance NaN, and this has to show in the result. The thin
    // plate's case for zero distance must not swallow it.
    const std::vector<double> nan = {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0};
    EXPECT_TRUE(std::isnan(model->predict(nan)));
}

TEST_P(RBFModelsTest, IdenticalPointsFallBackToLeastSquares) {
    const Kind kind = GetParam();
    TestCallback callback = threeVariables();
    StandInSubSolver sub;
    auto model = make(kind, callback, sub);
    // Long enough for two centres and the largest tail, four terms. The hook hands back the first
    // 2, 3 or 6 entries, depending on the kind.
    const std::vector<double> answer = {0.5, -0.25, 1.0, 2.0, 3.0, 4.0};
    sub.leastSquaresHook = [&](const Model& m) {
        EXPECT_EQ(m.centreCount(), 2u);
        return std::vector<double>(answer.begin(), answer.begin() + m.centreCount() + m.tailSize());
    };
    // Equal points give equal rows, so the matrix is singular with a tail and without one.
    const std::vector<DataPoint> data = {{{1, 2, 0}, 3.0}, {{1, 2, 0}, 3.0}};
    model->fit(view(data));
    EXPECT_EQ(sub.leastSquares, 1);
    EXPECT_EQ(model->lambda(), std::vector<double>({0.5, -0.25}));
    // The answer is split by position: the first centreCount() entries are the coefficients and
    // the rest is the tail.
    EXPECT_EQ(model->tail(), std::vector<double>(answer.begin() + 2, answer.begin() + 2 + model->tailSize()));
}

TEST_P(RBFModelsTest, SizesOfAProblemWithThreeVariables) {
    TestCallback callback = threeVariables();
    StandInSubSolver sub;
    auto model = make(GetParam(), callback, sub);
    // With three variables a linear tail alone has four unknowns, three slopes and a constant.
    EXPECT_EQ(model->getMinNbPoints(), GetParam() == Kind::Gaussian ? 3u : 4u);
    EXPECT_EQ(model->dimension(), 3u);
    // A new model's box is unlimited, so at first only the bounds of the problem restrict a
    // proposal.
    EXPECT_EQ(model->box().lower[2], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(model->box().upper[0], std::numeric_limits<double>::infinity());
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    static const char* const kNames[] = {"Gaussian", "Cubic", "Multiquadric", "ThinPlate"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, RBFModelsTest, ::testing::ValuesIn(kKinds), kindName);

TEST(RBFModelTest, GaussianOnOnePointSolvesTheOneByOneSystem) {
    // The integer is fixed at 0, so its range adds nothing to the shape parameter.
    TestCallback callback({{0, 10}}, {{0, 0}});
    StandInSubSolver sub;
    RBFGaussianModel model(callback, 0, sub);
    // 0.5 / sqrt(10^2 + 0^2)
    EXPECT_DOUBLE_EQ(model.gamma(), 0.05);
    const std::vector<DataPoint> data = {{{4, 0}, 7.5}};
    model.fit(view(data));
    // The kernel is 1 at distance 0, so the single equation reads coefficient = value.
    EXPECT_EQ(model.lambda(), std::vector<double>({7.5}));
    EXPECT_EQ(model.predict(std::vector<double>{4, 0}), 7.5);
    // At distance 2 the squared distance is 4, which gives 7.5 * exp(-0.2), about 6.14.
    EXPECT_DOUBLE_EQ(model.predict(std::vector<double>{6, 0}), 7.5 * std::exp(-0.05 * 4));
}

TEST(RBFModelTest, GaussianShapeOfTheWidestIntegerRange) {
    const int64_t lo = std::numeric_limits<int64_t>::min();
    const int64_t hi = std::numeric_limits<int64_t>::max();
    TestCallback callback({}, {{lo, hi}});
    StandInSubSolver sub;
    RBFGaussianModel model(callback, 0, sub);
    // The width 2^64 - 1 does not fit in an int64_t, so hi - lo in that type would overflow. As a
    // double the literal rounds to 2^64.
    EXPECT_DOUBLE_EQ(model.gamma(), 0.5 / 18446744073709551615.0);
    // Every variable fixed: any finite shape.
    TestCallback fixed({{2, 2}}, {{5, 5}});
    // All widths are 0 here, and 0.5 divided by a zero diagonal would be infinite.
    EXPECT_TRUE(std::isfinite(RBFGaussianModel(fixed, 0, sub).gamma()));
}

TEST(RBFModelTest, CubicWithoutItsTailSystemInterpolatesWithAZeroTail) {
    TestCallback callback({{0, 10}, {0, 10}}, {});
    StandInSubSolver sub;
    RBFCubicModel model(callback, 0, sub);
    // A first fit leaves a tail.
    const std::vector<DataPoint> first = {{{0, 0}, 1.0}, {{10, 0}, 5.0}, {{0, 10}, 2.0}, {{4, 6}, 0.0}};
    model.fit(view(first));
    // Without this the zero tail checked later could be left over from a fit that never set one.
    EXPECT_NE(model.tail(), std::vector<double>(3, 0.0));
    // Two points cannot determine a plane: the system with tail is singular,
    // the one without is not.
    const std::vector<DataPoint> two = {{{1, 1}, 3.0}, {{2, 5}, -1.0}};
    // Without the tail the matrix has 0 on its diagonal and r^3 elsewhere. Here r^2 = 1 + 16 = 17
    // and r^3 is about 70.1, so the coefficients are about -1/70.1 and 3/70.1.
    model.fit(view(two));
    EXPECT_EQ(sub.leastSquares, 0);
    EXPECT_EQ(model.tail(), std::vector<double>(3, 0.0));
    EXPECT_DOUBLE_EQ(model.predict(two[0].point), 3.0);
    EXPECT_DOUBLE_EQ(model.predict(two[1].point), -1.0);
}

TEST(RBFModelTest, ThinPlateAtACentreCountsThatCentreAsZero) {
    TestCallback callback({{0, 10}}, {});
    StandInSubSolver sub;
    RBFThinPlateModel model(callback, 0, sub);
    EXPECT_EQ(model.kernel(0.0), 0.0);
    const std::vector<DataPoint> data = {{{1}, 2.0}, {{4}, 8.0}, {{6}, 3.0}};
    model.fit(view(data));
    // One of the three distances is 0 here, the case in which the bare formula would give NaN.
    const double atCentre = model.predict(std::vector<double>{4});
    EXPECT_FALSE(std::isnan(atCentre));
    EXPECT_NEAR(atCentre, 8.0, 1e-9);
}

TEST(RBFModelTest, ACoefficientThatOverflowsCountsAsUnsolved) {
    TestCallback callback({{0, 10}}, {});
    StandInSubSolver sub;
    RBFGaussianModel model(callback, 0, sub);
    // Two nearly equal points with opposite huge values: the coefficients of
    // the exact solution overflow.
    const std::vector<DataPoint> data = {{{0}, 1e300}, {{1e-6}, -1e300}};
    model.fit(view(data));
    EXPECT_EQ(sub.leastSquares, 1);
    EXPECT_EQ(model.lambda(), std::vector<double>({0.0, 0.0}));
}

}  // namespace
}  // namespace tarvekblackbox
