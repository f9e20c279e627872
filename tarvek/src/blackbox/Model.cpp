/*
 * Fits a radial-basis-function surrogate to data points and evaluates it. A fit copies the data
 * into flat arrays, then lets the derived kind try its dense systems through interpolate, and only
 * when those fail asks the sub-solver for a least-squares fit. The solve methods share the centres
 * and values as input and write lambda and tail only on success. Prediction and proposal then read
 * that state, so they need a fit first.
 */
#include "blackbox/Model.h"

#include <cmath>

#include "blackbox/SubSolver.h"

// LAPACK: solves A X = B by LU factorisation with partial pivoting; A is
// column-major (our systems are symmetric), info > 0 reports a zero pivot.
extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);

namespace tarvekblackbox {

namespace {

// Solves the n x n system in place (b becomes the solution); false when the
// matrix is singular or the solution is not finite.
bool solveDense(size_t n, std::vector<double>& a, std::vector<double>& b) {
    // LAPACK takes its arguments by pointer and overwrites both arrays: a ends as the LU factors,
    // b as the solution. The callers therefore build fresh matrices for each attempt.
    const int order = static_cast<int>(n);
    const int rightHandSides = 1;
    std::vector<int> pivots(n);
    int info = 0;
    dgesv_(&order, &rightHandSides, a.data(), &order, pivots.data(), b.data(), &order, &info);
    if (info != 0) return false;
    // A nearly singular matrix can pass with info 0 and still overflow, so the solution is checked
    // as well.
    for (double x : b) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

}  // namespace

Model::Model(const BlackBoxCallback& callback, int32_t direction, SubSolver& subSolver, TailKind tail,
             double leastSquaresBound, int32_t leastSquaresSeconds)
    : callback_(callback),
      subSolver_(subSolver),
      dimension_(callback.dimension()),
      direction_(direction),
      tailKind_(tail),
      leastSquaresBound_(leastSquaresBound),
      leastSquaresSeconds_(leastSquaresSeconds),
      box_(dimension_) {}

// With 3 variables this gives 4, 1 or 0.
uint32_t Model::tailSize() const {
    switch (tailKind_) {
        case TailKind::Linear:
            return dimension_ + 1;
        case TailKind::Constant:
            return 1;
        case TailKind::None:
            break;
    }
    return 0;
}

void Model::fit(std::span<const DataPoint* const> data) {
    centres_.clear();
    values_.clear();
    // Centres lie one after another, dimension_ doubles each, so centre(i) starts at i *
    // dimension_. Every point must have exactly that many coordinates.
    centres_.reserve(data.size() * dimension_);
    values_.reserve(data.size());
    for (const DataPoint* p : data) {
        centres_.insert(centres_.end(), p->point.begin(), p->point.end());
        values_.push_back(p->value);
    }
    // Centres and values have to be complete here, since both the interpolation and the
    // least-squares model read them.
    if (interpolate()) return;
    // The least-squares fit starts from the coefficients still held, those
    // of the previous fit.
    std::vector<double> coefficients = subSolver_.fitLeastSquares(*this);
    const size_t n = values_.size();
    // The sub-solver returns one lambda per centre followed by the tail, so the cut is at n.
    lambda_.assign(coefficients.begin(), coefficients.begin() + static_cast<std::ptrdiff_t>(n));
    tail_.assign(coefficients.begin() + static_cast<std::ptrdiff_t>(n), coefficients.end());
}

void Model::propose() { proposal_ = subSolver_.propose(*this); }

// Sums lambda_i * phi over the centres and adds the tail; kernel takes the squared distance, so no
// root is needed here.
double Model::predict(std::span<const double> x) const {
    double s = 0.0;
    for (uint32_t i = 0; i < centreCount(); ++i) {
        const std::span<const double> c = centre(i);
        double r2 = 0.0;
        for (uint32_t j = 0; j < dimension_; ++j) r2 += (x[j] - c[j]) * (x[j] - c[j]);
        s += lambda_[i] * kernel(r2);
    }
    switch (tailKind_) {
        case TailKind::Linear:
            s += tail_[dimension_];
            for (uint32_t j = 0; j < dimension_; ++j) s += tail_[j] * x[j];
            break;
        case TailKind::Constant:
            s += tail_[0];
            break;
        case TailKind::None:
            break;
    }
    return s;
}

double Model::centreDistance(uint32_t i, uint32_t k) const {
    const std::span<const double> a = centre(i);
    const std::span<const double> b = centre(k);
    double r2 = 0.0;
    for (uint32_t j = 0; j < dimension_; ++j) r2 += (a[j] - b[j]) * (a[j] - b[j]);
    return r2;
}

// The order is n + d + 1: 5 points in 2 variables give an 8 x 8 system. With fewer than d + 1
// points the tail columns are dependent and the system is singular.
bool Model::solveWithTail() {
    const size_t n = values_.size();
    const size_t d = dimension_;
    const size_t order = n + d + 1;
    std::vector<double> a(order * order, 0.0);
    std::vector<double> b(order, 0.0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < n; ++k) {
            a[i * order + k] = kernel(centreDistance(static_cast<uint32_t>(i), static_cast<uint32_t>(k)));
        }
        const std::span<const double> x = centre(static_cast<uint32_t>(i));
        for (size_t j = 0; j < d; ++j) {
            // Each coordinate is written to the tail column and mirrored in the tail row. The
            // symmetry is what lets this row-wise filling serve a column-major solver.
            a[i * order + n + j] = x[j];
            a[(n + j) * order + i] = x[j];
        }
        a[i * order + n + d] = 1.0;
        a[(n + d) * order + i] = 1.0;
        // The last d + 1 entries of b stay 0, which forces the lambdas to sum to 0, also when
        // weighted by any coordinate.
        b[i] = values_[i];
    }
    if (!solveDense(order, a, b)) return false;
    lambda_.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    tail_.assign(b.begin() + static_cast<std::ptrdiff_t>(n), b.end());
    return true;
}

// Two identical centres give two equal rows, hence a singular matrix.
bool Model::solveWithoutTail() {
    const size_t n = values_.size();
    std::vector<double> a(n * n);
    std::vector<double> b(values_);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < n; ++k) {
            a[i * n + k] = kernel(centreDistance(static_cast<uint32_t>(i), static_cast<uint32_t>(k)));
        }
    }
    if (!solveDense(n, a, b)) return false;
    lambda_ = std::move(b);
    // The zeros keep the tail at its full length, as predict and buildProposal index it by tail
    // kind whichever attempt succeeded.
    tail_.assign(tailSize(), 0.0);
    return true;
}

bool Model::solveWithConstant() {
    const size_t n = values_.size();
    const size_t order = n + 1;
    std::vector<double> a(order * order);
    std::vector<double> b(order, 0.0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < n; ++k) {
            a[i * order + k] = kernel(centreDistance(static_cast<uint32_t>(i), static_cast<uint32_t>(k)));
        }
        a[i * order + n] = 1.0;
        a[n * order + i] = 1.0;
        b[i] = values_[i];
    }
    // With this corner entry the last row reads sum of lambda_i + c = 0, so the constant is minus
    // the sum of the lambdas.
    a[n * order + n] = 1.0;
    if (!solveDense(order, a, b)) return false;
    lambda_.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    tail_.assign(1, b[n]);
    return true;
}

}  // namespace tarvekblackbox
