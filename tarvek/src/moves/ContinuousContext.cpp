/*
 * Keeps the point x, gradient g and direction d that the continuous moves share, and turns them
 * into trial values on the Dag. A typical step reads the point, builds a direction, applies it
 * with a step length and then evaluates it. Values set on the Dag stay tentative until a commit or
 * rollback. Entries of x, g and d follow the active list, whereas the conjugate, limited-memory
 * and scaled directions loop over all n decisions and so need the full list active.
 */
#include "moves/ContinuousContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "moves/DerivativeEngine.h"
#include "moves/LineSearch.h"
#include "nodes/Dag.h"

namespace tarvek {

namespace {

// The level of the single objective.
constexpr int32_t kObjectiveLevel = 1;

double dot(const std::vector<double>& a, const std::vector<double>& b, uint32_t n) {
    double s = 0.0;
    for (uint32_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

}  // namespace

// --- CoordinateWindow ---

CoordinateWindow::CoordinateWindow(ContinuousContext& owner) : context(&owner), list(owner.n, 0) {}

void CoordinateWindow::advance(uint32_t count) {
    const uint32_t n = context->n;
    context->active = count;
    // Leaves before the modulo, which would divide by zero. Otherwise the window wraps: with n =
    // 5, start = 3 and count = 4 it takes positions 3, 4, 0, 1, and start becomes 2.
    if (n == 0) return;
    for (uint32_t i = 0; i < count; ++i) list[i] = context->floatDecision((start + i) % n);
    start = (start + count) % n;
}

// Only the lists are swapped; active stays as advance set it, so the caller has to restore it
// along with the list.
void CoordinateWindow::exchange() { std::swap(context->decisions, list); }

// --- ContinuousContext ---

bool ContinuousContext::applies(const DagFixedFields& graph) {
    // The constructor reads the first objective and its direction unchecked, so a graph has to
    // pass this test first.
    return graph.objectives.size() == 1 && graph.constraints.empty() &&
           graph.floatDecisions.size(graph.lastPriority) == graph.decisionClasses.count(-1);
}

ContinuousContext::ContinuousContext(Dag* evaluation, uint32_t* randomState) : dag(evaluation), seed(randomState) {
    const DagFixedFields& graph = dag->graph();
    n = static_cast<uint32_t>(graph.floatDecisions.size(graph.lastPriority));
    active = n;
    classOrder_.resize(n);
    for (uint32_t j = 0; j < n; ++j) classOrder_[j] = graph.floatDecisions.node(j);
    decisions = classOrder_;
    objective = graph.objectives[0];
    sign = graph.directions[0] == 1 ? -1 : 1;
    for (std::vector<double>* v : {&x, &xPrev, &g, &gPrev, &gNew, &d, &dPrev}) v->assign(n, 0.0);
    derivativeEngine = std::make_unique<DerivativeEngine>(*this);
    // Must follow the assignment of n, from which the window sizes its list.
    coordinateWindow = std::make_unique<CoordinateWindow>(*this);
    lineSearch = std::make_unique<LineSearch>(*this);
}

// Defined here because the header only forward-declares the engine and line search, and unique_ptr
// needs complete types to delete them.
ContinuousContext::~ContinuousContext() = default;

double ContinuousContext::lowerBound(uint32_t node) const { return dag->lowerBoundAsDouble(node); }

double ContinuousContext::upperBound(uint32_t node) const { return dag->upperBoundAsDouble(node); }

void ContinuousContext::readPoint() {
    for (uint32_t i = 0; i < active; ++i) x[i] = dag->doubleValue(decisions[i]);
}

double ContinuousContext::committedObjective() const { return sign * dag->doubleValue(objective); }

double ContinuousContext::propagateTrial() {
    dag->ruleEngine().propagate();
    // Ordered comparisons with the NaN returned here are false, so a stopped trial cannot pass a
    // test such as f1 < f0.
    if (!dag->propagate(kObjectiveLevel)) return std::numeric_limits<double>::quiet_NaN();
    return sign * dag->doubleTValue(objective);
}

double ContinuousContext::evaluateTentative() {
    // The trial value has to be read before the rollback discards it.
    const double f = propagateTrial();
    dag->rollback();
    return f;
}

void ContinuousContext::setDecision(uint32_t node, double value) {
    count(1);
    // The local x hides the member vector. With bounds 0 and 10, a value of 12 becomes 10 and -3
    // becomes 0; withinSearchHorizon then gets the clamped value together with the committed one.
    const double x = doubleMin(doubleMax(lowerBound(node), value), upperBound(node));
    dag->propagation().setDoubleValue(*dag, node, dag->graph().withinSearchHorizon(node, x, dag->doubleValue(node)));
}

void ContinuousContext::applyStep(double t) {
    for (uint32_t i = 0; i < active; ++i) {
        // A zero component keeps its decision where it is: nothing to set.
        if (d[i] == 0.0) {
            count(1);
            continue;
        }
        // Steps start from x, not from the last trial, so trying t = 1 and then t = 0.5 does not
        // add up.
        setDecision(decisions[i], x[i] + t * d[i]);
    }
}

double ContinuousContext::commitDecision(uint32_t node, double value) {
    setDecision(node, value);
    dag->ruleEngine().nextChange = 0;
    dag->commit();
    return committedObjective();
}

double ContinuousContext::decisionRange(uint32_t k) const {
    const uint32_t node = classOrder_[k];
    return upperBound(node) - lowerBound(node);
}

uint64_t ContinuousContext::graphSize() const {
    const DagFixedFields& graph = dag->graph();
    // Widened before the addition so that the sum is formed in 64 bits.
    return uint64_t{graph.nodeCount} + graph.successors.size();
}

// normG2 is the squared norm, without a root: g = (3, NaN, -4) becomes (3, 0, -4) with normG2 = 25
// and maxAbsG = 4.
void ContinuousContext::gradientNorms() {
    normG2 = 0.0;
    maxAbsG = 0.0;
    for (uint32_t i = 0; i < active; ++i) {
        if (!std::isfinite(g[i])) {
            g[i] = 0.0;
            continue;
        }
        normG2 += g[i] * g[i];
        maxAbsG = doubleMax(maxAbsG, std::fabs(g[i]));
    }
}

void ContinuousContext::projectDirection() {
    normD2 = 0.0;
    maxAbsD = 0.0;
    for (uint32_t i = 0; i < active; ++i) {
        const uint32_t node = decisions[i];
        // At a lower bound, d = -2 is zeroed but d = 2 stays. A decision strictly inside its
        // bounds may still overshoot; setDecision clamps that.
        const bool outward = (x[i] == lowerBound(node) && d[i] < 0.0) || (x[i] == upperBound(node) && d[i] > 0.0);
        if (!std::isfinite(d[i]) || outward) {
            d[i] = 0.0;
            continue;
        }
        normD2 += d[i] * d[i];
        maxAbsD = doubleMax(maxAbsD, std::fabs(d[i]));
    }
}

void ContinuousContext::descentFromGradient() {
    for (uint32_t i = 0; i < active; ++i) d[i] = -g[i];
    projectDirection();
}

void ContinuousContext::steepestDescent() {
    derivativeEngine->gradient();
    descentFromGradient();
}

void ContinuousContext::rotateVectors() {
    std::swap(x, xPrev);
    // The order of the gradient swaps matters. From g = A, gPrev = B, gNew = C they give g = C,
    // gPrev = A, gNew = B. Afterwards x and d hold older contents and must be filled again before
    // use.
    std::swap(gPrev, g);  // gPrev: this step's gradient
    std::swap(g, gNew);   // g: the new point's; gNew keeps the old gPrev storage
    std::swap(d, dPrev);
}

void ContinuousContext::conjugateDirection() {
    derivativeEngine->gradient();
    conjugateDirectionFromGradient();
}

void ContinuousContext::conjugateDirectionFromGradient() {
    if (!hasPreviousDirection) {
        descentFromGradient();
        hasPreviousDirection = true;
        return;
    }
    // Runs before the sums because it zeroes non-finite entries of g and sets normG2, which beta
    // needs.
    gradientNorms();
    double num = 0.0;
    double den = 0.0;
    for (uint32_t i = 0; i < n; ++i) {
        const double y = g[i] - gPrev[i];
        num += y * g[i];
        den += y * dPrev[i];
    }
    // With num = 6, den = 4 and normG2 = 2 the ratios are 1.5 and 0.5, so beta is 0.5.
    double beta = doubleMax(doubleMin(num / den, normG2 / den), 0.0);
    // A zero den can leave beta infinite or NaN; with 0 instead, the direction falls back to -g.
    if (!std::isfinite(beta)) beta = 0.0;
    for (uint32_t i = 0; i < n; ++i) d[i] = beta * dPrev[i] - g[i];
    projectDirection();
}

// Must run before the first storePair, and again after a change of m, since it sizes the slots.
void ContinuousContext::initMemory() {
    k = 0;
    Y.assign(m, std::vector<double>(n, 0.0));
    S.assign(m, std::vector<double>(n, 0.0));
    rho.assign(m, 0.0);
    alpha.assign(m, 0.0);
    beta.assign(m, 0.0);
}

void ContinuousContext::lbfgsDirection() {
    if (k < m) {
        steepestDescent();
        return;
    }
    // No gradient is computed on this path: g is the one that storePair rotated in.
    std::copy(g.begin(), g.begin() + n, d.begin());
    // Runs from the newest pair to the oldest; the second loop goes the other way and needs each
    // alpha saved here.
    for (uint32_t j = m; j-- > 0;) {
        alpha[j] = rho[j] * dot(S[j], d, n);
        for (uint32_t i = 0; i < n; ++i) d[i] -= alpha[j] * Y[j][i];
    }
    // The initial matrix is (S.Y / Y.Y) I, from the newest pair.
    const double scale = sumOfSquares(Y[m - 1]) * rho[m - 1];
    // If S.Y = 2 and Y.Y = 8, rho is 0.5 and scale is 4, so dividing by it multiplies by 2/8.
    for (uint32_t i = 0; i < n; ++i) d[i] /= scale;
    for (uint32_t j = 0; j < m; ++j) {
        beta[j] = rho[j] * dot(Y[j], d, n);
        for (uint32_t i = 0; i < n; ++i) d[i] += (alpha[j] - beta[j]) * S[j][i];
    }
    for (uint32_t i = 0; i < n; ++i) d[i] = -d[i];
    projectDirection();
}

void ContinuousContext::storePair() {
    uint32_t slot;
    if (k == m) {
        // Oldest first: the oldest pair's vectors become the newest slot.
        std::rotate(S.begin(), S.begin() + 1, S.end());
        std::rotate(Y.begin(), Y.begin() + 1, Y.end());
        std::rotate(rho.begin(), rho.begin() + 1, rho.end());
        slot = m - 1;
    } else {
        slot = k;
        k = std::min(k + 1, m);
    }
    std::vector<double>& s = S[slot];
    std::vector<double>& y = Y[slot];
    for (uint32_t i = 0; i < n; ++i) {
        // Reads the trial value, so the step must still be set on the Dag and x must still be its
        // starting point. The rotation comes last because it replaces x, g and gNew.
        s[i] = dag->doubleTValue(classOrder_[i]) - x[i];
        y[i] = gNew[i] - g[i];
    }
    rho[slot] = 1.0 / dot(y, s, n);
    rotateVectors();
}

// Existing entries survive the resize, and scaledDirection may index H only after this call.
void ContinuousContext::sizeMatrix() { H.resize(n, 0.0); }

void ContinuousContext::scaledDirection() {
    derivativeEngine->gradient();
    gradientNorms();
    for (uint32_t i = 0; i < n; ++i) d[i] = -(H[i] * g[i]);
    projectDirection();
}

double ContinuousContext::sumOfSquares(const std::vector<double>& v) {
    double s = 0.0;
    for (double e : v) s += safePow(e, 2.0);
    return s;
}

}  // namespace tarvek
