#include "search/LpBuilder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "model/BoundKey.h"
#include "model/LogEvent.h"
#include "model/MipModel.h"
#include "model/PrmTables.h"
#include "model/ReturnCode.h"
#include "model/StatusKey.h"
#include "moves/Move.h"
#include "nodes/Dag.h"
#include "nodes/NodeKnapsack.h"
#include "preprocess/NodeKnapsackStructure.h"
#include "preprocess/NodeStockStructure.h"
#include "search/BasicMoveStructure.h"
#include "search/Random.h"

namespace tarvek {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Tolerance of the builder's comparisons of coefficients, bounds and values.
constexpr double kLpTolerance = 1e-6;
// The LP of a random selection covers at most this many decisions.
constexpr int32_t kMaxRandomDecisions = 500;
// What the LP reads as an absent bound.
constexpr double kLpInfinity = 1e30;
// The largest coefficient, right-hand side or cost the LP/MIP solver's
// double arithmetic works with; beyond it a relaxation is refused.
constexpr double kLargestNumber = 1e20;
// The largest bound of an integer column whose integrality doubles still
// tell: 2^53. A bound beyond it, like a continuous column's bound beyond
// kLargestNumber, is no bound for the LP, which then only relaxes the model.
constexpr double kLargestIntegerBound = 9007199254740992.0;
// The round-off an LP solution carries, far below the solver's feasibility
// tolerance (1e-6): a value this close to 0 or to a bound of its decision,
// relative to the bound, is that value. A column 1e-11 below its lower bound
// of 0 is at it; a row whose terms are all near 1e-11 (x = y at 3e-11 and
// 1e-11, which the search compares relatively) is met exactly once they are
// 0.
constexpr double kRoundOff = 1e-9;
// What the graph's truncation of its doubles may move a sum by, as a share
// of the reach of its terms: 2^-37 for each number, four times over for a
// coefficient that is the product of a few of them.
constexpr double kTruncationShare = 0x1p-35;

// The value snapped onto 0 or onto a bound it lies within the round-off of.
double snapRoundOff(double value, double lower, double upper) {
    if (std::fabs(value) <= kRoundOff) return 0.0;
    for (const double b : {lower, upper})
        if (std::isfinite(b) && std::fabs(value - b) <= kRoundOff * std::max(1.0, std::fabs(b))) return b;
    return value;
}

bool near(double a, double b) { return approxEqual(a, b, kLpTolerance); }

bool isSumKind(uint8_t k) {
    return k == kindScalarSum || k == kindSum || k == kindDoubleScalarSum || k == kindDoubleSum;
}
bool isMaxKind(uint8_t k) {
    return k == kindMax || k == kindScalarMax || k == kindDoubleMax || k == kindDoubleScalarMax;
}
bool isMinKind(uint8_t k) {
    return k == kindMin || k == kindScalarMin || k == kindDoubleMin || k == kindDoubleScalarMin;
}
bool isGeqKind(uint8_t k) { return k == kindGeq || k == kindDoubleGeq; }
bool isLeqKind(uint8_t k) { return k == kindLeq || k == kindDoubleLeq; }
bool isEqKind(uint8_t k) { return k == kindEq || k == kindDoubleEq; }
bool isLinearComparisonKind(uint8_t k) { return isGeqKind(k) || isLeqKind(k) || isEqKind(k); }
bool isPassArrayKind(uint8_t k) { return k == kindArrayOfArrays || k == kindIntArray || k == kindDoubleArray; }
bool isIfKind(uint8_t k) { return k == kindIf || k == kindDoubleIf; }
bool isAtKind(uint8_t k) { return k == kindAt || k == kindDoubleAt; }
bool isProductKind(uint8_t k) { return k == kindProduct || k == kindDoubleProduct; }
bool isKnapsackKind(uint8_t k) { return k == kindKnapsack || k == kindDoubleKnapsack; }
bool isStockKind(uint8_t k) { return k == kindStock || k == kindDoubleStock; }
bool isStockValueKind(uint8_t k) { return k == kindStockInt || k == kindStockDouble; }
bool isRoundingKind(uint8_t k) { return k == kindDoubleFloor || k == kindDoubleCeil; }
bool isBoolAggregateKind(uint8_t k) { return k == kindAnd || k == kindOr; }

// A knapsack or stock bound as a double: the integer codes of no bound are
// the infinities.
double boundAsDouble(long long v) { return boundToDouble(v); }
double boundAsDouble(double v) { return v; }

// Element j of a constant array as a double.
double constElement(const DagFixedFields& g, uint32_t array, uint32_t j) {
    const int64_t word = g.coefficientsOf(array)[j];
    return g.kind[array] == kindDoubleConstArray ? wordToDouble(word) : int64ToDouble(word);
}

}  // namespace

void silenceSolver(mipsolver::MipSolver& solver) {
    solver.SetPrmInt(mipsolver::VnlPrmIntLogLevel, 0);
    solver.GetHandle().model->GetEnv().SetConsoleOutput(false);
}

LpBuilder::LpBuilder(BasicMoveStructure& structure)
    : LpBuilder(structure.dag->graph(), structure.dag, structure.seed) {}

LpBuilder::LpBuilder(const DagFixedFields& graph, Dag* dag, uint32_t* rng)
    : dag_(dag), rng_(rng), graph_(&graph), lastObjective_(kNaN) {
    selected_.init(static_cast<uint32_t>(std::max(0, graph.scalarDecisionClasses.count(-1))));
    silenceSolver(ownSolver_);
    ownSolver_.AddCallback(&interrupt_, mipsolver::VnlWhereEverywhere);
}

void LpBuilder::makeNodeTables() {
    const uint32_t n = graph_->nodeCount;
    if (registered_.size() == n) return;
    constants_.assign(n, 0.0);
    boundsApply_.assign(n, 0);
    followed_.assign(n, 0);
    nodeColumns_.assign(n, NodeColumn{});
    registered_.assign(n, 0);
    pendingTerms_.resize(n);
    operandTypes_.assign(n, 0);
    followedHead_.assign(n, -1);
    direction_.assign(n, 0);
    for (const uint32_t v : graph_->directionNodes) {
        const uint8_t k = graph_->kind[v];
        const bool up = isMinKind(k) || k == kindDoubleFloor || k == kindAnd;
        direction_[v] = up ? 1 : 2;
    }
}

// --- Choosing columns ---

void LpBuilder::selectFromClass(uint32_t classPosition, uint32_t count, bool random, int32_t k) {
    const NodeClass& c = *graph_->scalarDecisionClasses.classes()[classPosition];
    auto add = [&](uint32_t i) { selected_.insert(graph_->scalarDecisionClasses.positionOf(c.node(i))); };
    if (!random) {
        for (uint32_t i = 0; i < count; ++i) add(i);
        return;
    }
    if (count == 0 || k <= 0) return;
    const uint32_t m = std::min(static_cast<uint32_t>(k), count);
    sample_.resize(m);
    randomSample(*rng_, count, m, sample_.data());
    for (uint32_t i : sample_) add(i);
}

void LpBuilder::selectAllBoolDecisions() { selectFromClass(0, dag_->nbBoolDecisions(), false, 0); }
void LpBuilder::selectAllIntDecisions() { selectFromClass(1, dag_->nbIntDecisions(), false, 0); }
void LpBuilder::selectAllFloatDecisions() { selectFromClass(2, dag_->nbFloatDecisions(), false, 0); }
void LpBuilder::selectRandomBoolDecisions(int32_t k) { selectFromClass(0, dag_->nbBoolDecisions(), true, k); }
void LpBuilder::selectRandomFloatDecisions(int32_t k) { selectFromClass(2, dag_->nbFloatDecisions(), true, k); }

void LpBuilder::freeDecision(uint32_t node) { selected_.insert(graph_->scalarDecisionClasses.positionOf(node)); }

void LpBuilder::selectRandomDecisions() {
    const uint32_t nb = dag_->nbBoolDecisions();
    const uint32_t ni = dag_->nbIntDecisions();
    const uint32_t total = nb + ni + dag_->nbFloatDecisions();
    const uint32_t m = std::min(static_cast<uint32_t>(kMaxRandomDecisions), total);
    if (m == 0) return;
    sample_.resize(m);
    randomSample(*rng_, total, m, sample_.data());
    const auto& classes = graph_->scalarDecisionClasses.classes();
    for (uint32_t r : sample_) {
        uint32_t node = r < nb ? classes[0]->node(r) : r < nb + ni ? classes[1]->node(r - nb) : classes[2]->node(r - nb - ni);
        selected_.insert(graph_->scalarDecisionClasses.positionOf(node));
    }
}

bool LpBuilder::selectsEveryDecision() const {
    const uint64_t total = uint64_t{dag_->nbBoolDecisions()} + dag_->nbIntDecisions() + dag_->nbFloatDecisions();
    return total <= static_cast<uint64_t>(kMaxRandomDecisions);
}

// --- Columns, rows and node records ---

double LpBuilder::current(uint32_t node) const { return dag_->doubleTValue(node); }

int32_t LpBuilder::addColumn() {
    colCosts_.push_back(0.0);
    colLower_.push_back(-kInf);
    colUpper_.push_back(kInf);
    colTypes_.push_back(mipsolver::VnlVarTypeCont);
    return numColumns_++;
}

int32_t LpBuilder::addRow() {
    rowLower_.push_back(0.0);
    rowUpper_.push_back(0.0);
    return numRows_++;
}

void LpBuilder::addToCoefficient(int32_t row, int32_t column, double value) {
    entries_.push_back({row, column, value});
}

void LpBuilder::writeStructure() {
    if (numColumns_ > 0) target_->AddColumns(numColumns_);
    if (numRows_ <= 0) return;
    // An operand met twice in a row accumulates: entries of one position are
    // summed before they are written. The rows go in at once, with their
    // bounds, as compressed rows; a position whose entries sum to zero holds
    // no coefficient, as a zero written alone would leave none.
    std::sort(entries_.begin(), entries_.end(), [](const MatrixEntry& a, const MatrixEntry& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    rowStarts_.assign(static_cast<size_t>(numRows_) + 1, 0);
    rowColumns_.clear();
    rowValues_.clear();
    for (size_t k = 0; k < entries_.size();) {
        const MatrixEntry& e = entries_[k];
        double value = 0.0;
        for (; k < entries_.size() && entries_[k].row == e.row && entries_[k].column == e.column; ++k)
            value += entries_[k].value;
        if (value == 0.0) continue;
        rowColumns_.push_back(e.column);
        rowValues_.push_back(value);
        ++rowStarts_[static_cast<size_t>(e.row) + 1];
    }
    for (size_t i = 1; i < rowStarts_.size(); ++i) rowStarts_[i] += rowStarts_[i - 1];
    keys_.assign(static_cast<size_t>(numRows_), static_cast<int32_t>(mipsolver::VnlBndFx));
    target_->AddRows(numRows_, keys_.data(), rowLower_.data(), rowUpper_.data(), rowStarts_.data(), rowColumns_.data(),
                     rowValues_.data());
}

LpBuilder::NodeColumn& LpBuilder::entry(uint32_t node) {
    if (!registered_[node]) {
        registered_[node] = 1;
        registeredNodes_.push_back(node);
        nodeColumns_[node] = NodeColumn{};
    }
    return nodeColumns_[node];
}

void LpBuilder::pushQueue(uint32_t node) {
    queue_.push_back(node);
    std::push_heap(queue_.begin(), queue_.end(), [this](uint32_t a, uint32_t b) { return graph_->rank[a] > graph_->rank[b]; });
}

uint32_t LpBuilder::popQueue() {
    std::pop_heap(queue_.begin(), queue_.end(), [this](uint32_t a, uint32_t b) { return graph_->rank[a] > graph_->rank[b]; });
    const uint32_t node = queue_.back();
    queue_.pop_back();
    return node;
}

void LpBuilder::registerNode(uint32_t node, int32_t column) {
    entry(node) = NodeColumn{-1, column, 1.0};
    constants_[node] = current(node);
    boundsApply_[node] = 1;
    followed_[node] = 0;
    pushQueue(node);
}

void LpBuilder::queueParent(uint32_t node) {
    if (registered_[node] || isPassArrayKind(graph_->kind[node])) return;
    registerNode(node, -1);
}

void LpBuilder::appendTerm(uint32_t node, int32_t column, double coefficient) {
    std::vector<LinearTerm>& terms = pendingTerms_[node];
    if (terms.empty()) pendingNodes_.push_back(node);
    terms.push_back({column, coefficient});
}

// --- The walk ---

bool LpBuilder::isFollowed(uint32_t node) const { return followed_[node] != 0; }

bool LpBuilder::isOverConstants(uint32_t node) const {
    constexpr size_t kLimit = 64;
    uint32_t pending[kLimit];
    size_t count = 0;
    size_t seen = 0;
    pending[count++] = node;
    while (count > 0) {
        const uint32_t v = pending[--count];
        const uint8_t k = graph_->kind[v];
        if (isConstantKind(k)) continue;
        const uint32_t n = dag_->operandCount(v);
        if (n == 0 || isDecisionKind(k)) return false;
        for (uint32_t j = 0; j < n; ++j) {
            if (count == kLimit || ++seen > kLimit) return false;
            pending[count++] = dag_->operand(v, j);
        }
    }
    return true;
}

bool LpBuilder::operandsAreFloats(uint32_t node) const {
    uint8_t& known = operandTypes_[node];
    if (known == 0) {
        bool floats = true;
        for (const uint32_t o : graph_->operandsOf(node)) floats = floats && Dag::typeOf(graph_->valueType[o]) == valueDouble;
        known = floats ? 1 : 2;
    }
    return known == 1;
}

// The constant of a sum's row: its own constant and every operand the LP
// does not follow at its current value. Taking the sum's value less the
// followed operands instead would lose a small constant to the rounding of
// large values (1e-4 beside terms of 1e12 cancels to nothing).
double LpBuilder::sumConstant(uint32_t node) const {
    const uint8_t k = graph_->kind[node];
    const uint32_t n = dag_->operandCount(node);
    const bool weighted = k == kindScalarSum || k == kindDoubleScalarSum;
    const uint32_t at = weighted ? n : 0;
    double constant = 0.0;
    if (graph_->coefficientCount(node) > at) {
        const int64_t word = dag_->coefficientWord(node, at);
        constant = k == kindDoubleSum || k == kindDoubleScalarSum ? wordToDouble(word) : int64ToDouble(word);
    }
    // The objective's sum is a row of every move's LP and may have thousands
    // of operands, few of them followed: the walk reads the arrays directly,
    // with the coefficient's form chosen once, and adds the same products in
    // the same order as Dag::operandCoefficient times the value would.
    const DagFixedFields& g = dag_->graph();
    const uint32_t* operands = g.operandsOf(node).data();
    const int64_t* words = weighted ? g.coefficients.data() + g.coefficientStart[node] : nullptr;
    // The followed operands are those whose terms the sum's row received,
    // at the positions recorded then (an operand met twice, at both): the
    // walk adds the runs between them and reads no flag per operand. The
    // value and type arrays are read through pointers taken once.
    std::vector<uint32_t>& skipped = positionScratch_;
    skipped.clear();
    for (int32_t link = followedHead_[node]; link != -1; link = followedPositions_[static_cast<size_t>(link)].next)
        skipped.push_back(followedPositions_[static_cast<size_t>(link)].position);
    std::sort(skipped.begin(), skipped.end());
    skipped.push_back(n);
    [[maybe_unused]] const uint8_t* followed = followed_.data();
    const ValuePair* values = dag_->valuePairs();
    const uint8_t* types = g.valueType.data();
    // Most sums hold float operands only (the objective over its products):
    // their walk skips the type of every operand, which the graph fixes once.
    const bool floatsOnly = operandsAreFloats(node);
    const auto add = [&](auto coefficient) {
        uint32_t j = 0;
        for (const uint32_t end : skipped) {
            for (; j < end; ++j) {
                const uint32_t o = operands[j];
                assert(followed[o] == 0);
                // The operand's current value, as Dag::doubleTValue reads it.
                const int64_t word = values[o].tValue;
                const bool isDouble = floatsOnly || Dag::typeOf(types[o]) == valueDouble;
                constant += coefficient(j) * (isDouble ? wordToDouble(word) : int64ToDouble(word));
            }
            assert(end == n || followed[operands[end]] != 0);
            j = std::max(j, end + 1);
        }
    };
    if (k == kindScalarSum) {
        add([&](uint32_t j) { return static_cast<double>(words[j]); });
    } else if (k == kindDoubleScalarSum) {
        add([&](uint32_t j) { return wordToDouble(words[j]); });
    } else {
        add([](uint32_t) { return 1.0; });
    }
    return constant;
}

// The right-hand side of a comparison of one followed operand: the other
// operand's current value, on the side the comparison puts it.
double LpBuilder::comparisonConstant(uint32_t node) const {
    const uint8_t k = graph_->kind[node];
    const uint32_t first = dag_->operand(node, 0);
    const uint32_t second = dag_->operand(node, 1);
    double constant = 0.0;
    if (!isFollowed(first)) constant += isGeqKind(k) ? -current(first) : current(first);
    if (!isFollowed(second)) constant += isLeqKind(k) ? -current(second) : current(second);
    return constant;
}

bool LpBuilder::isConvexOrConcave(uint32_t node) const {
    const uint32_t xs = dag_->operand(node, 0);
    const uint32_t ys = dag_->operand(node, 1);
    const uint32_t n = graph_->coefficientCount(xs);
    if (n < 2 || graph_->coefficientCount(ys) != n) return false;
    bool convex = true, concave = true;
    double previous = 0.0;
    for (uint32_t j = 1; j < n; ++j) {
        const double dx = constElement(*graph_, xs, j) - constElement(*graph_, xs, j - 1);
        if (near(constElement(*graph_, xs, j), constElement(*graph_, xs, j - 1))) return false;
        const double slope = (constElement(*graph_, ys, j) - constElement(*graph_, ys, j - 1)) / dx;
        if (j > 1) {
            if (slope < previous && !near(slope, previous)) convex = false;
            if (slope > previous && !near(slope, previous)) concave = false;
        }
        previous = slope;
    }
    return convex || concave;
}

bool LpBuilder::isLinearizable(uint32_t node) const {
    const uint8_t k = graph_->kind[node];
    if (isLinearComparisonKind(k)) return graph_->successorsOf(node).empty() && graph_->constraintIndex[node] != -1;
    if (k == kindPiecewise) return isConvexOrConcave(node);
    if (isRoundingKind(k) || isBoolAggregateKind(k)) return isDirectionNode(node);
    return isIfKind(k) || isProductKind(k) || isSumKind(k) || isPassArrayKind(k) || isAtKind(k) || k == kindDoubleDivide ||
           isMaxKind(k) || isMinKind(k) || isStockKind(k) || isStockValueKind(k);
}

double LpBuilder::operandScale(uint32_t parent, uint32_t position, double scale) const {
    const uint8_t k = graph_->kind[parent];
    if (isIfKind(k)) return position == 0 ? kNaN : scale;
    if (isSumKind(k)) return scale * dag_->operandCoefficient(parent, position);
    if (isAtKind(k)) return kNaN;
    if (k == kindScalarMax || k == kindScalarMin) return scale * static_cast<double>(dag_->coefficientWord(parent, position));
    if (k == kindDoubleScalarMax || k == kindDoubleScalarMin) return scale * wordToDouble(dag_->coefficientWord(parent, position));
    if (k == kindDoubleDivide) return position == 1 ? kNaN : scale / current(dag_->operand(parent, 1));
    if (isProductKind(k)) {
        const int64_t word = dag_->coefficientWord(parent, 0);
        double factor = k == kindProduct ? static_cast<double>(word) : wordToDouble(word);
        for (uint32_t j = 0; j < dag_->operandCount(parent); ++j)
            if (j != position) factor *= current(dag_->operand(parent, j));
        return scale * factor;
    }
    return scale;
}

void LpBuilder::recordTerm(uint32_t parent, uint32_t position, int32_t column, double scale) {
    const uint8_t k = graph_->kind[parent];
    if (isSumKind(k)) {
        // The operand is followed: the row's constant leaves it out.
        int32_t& head = followedHead_[parent];
        if (head == -1) followedSums_.push_back(parent);
        followedPositions_.push_back({position, head});
        head = static_cast<int32_t>(followedPositions_.size()) - 1;
        // Only a zero coefficient is no term: a small one still moves the
        // row by its column's value times it (1e-6 on values of hundreds
        // misses the row by 4e-4), and leaving it out would make the LP
        // another problem than the one it claims to represent.
        if (scale == 0.0) return;
        NodeColumn& r = entry(parent);
        if (r.row == -1) {
            const int32_t t = addColumn();
            const int32_t q = addRow();
            nodeColumns_[parent] = NodeColumn{q, t, 1.0};
        }
        addToCoefficient(nodeColumns_[parent].row, column, scale);
    } else if (isEqKind(k)) {
        appendTerm(parent, column, scale);
    } else if (isGeqKind(k) || isLeqKind(k)) {
        const bool plus = (isGeqKind(k) && position == 0) || (isLeqKind(k) && position == 1);
        appendTerm(parent, column, plus ? scale : -scale);
    } else if (isIfKind(k)) {
        constants_[parent] = 0.0;
        if (position == 0) {
            appendTerm(parent, -1, scale);
        } else {
            const double condition = current(dag_->operand(parent, 0));
            if ((position == 1 && condition == 1.0) || (position == 2 && condition == 0.0)) appendTerm(parent, column, scale);
        }
    } else if (isProductKind(k) || k == kindDoubleDivide) {
        constants_[parent] = 0.0;
        appendTerm(parent, column, scale);
    } else if (isMaxKind(k) || isMinKind(k)) {
        appendTerm(parent, column, scale);
    } else if (isAtKind(k)) {
        appendTerm(parent, -1, kNaN);
    } else if (isPassArrayKind(k)) {
        constants_[parent] = 0.0;
        for (uint32_t a : graph_->successorsOf(parent)) {
            queueParent(a);
            constants_[a] = 0.0;
            if (graph_->operandCount(a) > 1 && current(dag_->operand(a, 1)) == static_cast<double>(position))
                appendTerm(a, column, scale);
        }
    } else if (k == kindPiecewise) {
        buildHull(parent, column, scale);
    } else if (isStockValueKind(k) || isRoundingKind(k) || isBoolAggregateKind(k)) {
        appendTerm(parent, column, scale);
    }
    // A stock chain reads its segments' columns when it is finalized.
}

void LpBuilder::buildHull(uint32_t node, int32_t column, double scale) {
    const uint32_t xs = dag_->operand(node, 0);
    const uint32_t ys = dag_->operand(node, 1);
    const uint32_t n = graph_->coefficientCount(xs);
    auto slopeOf = [&](uint32_t a, uint32_t b) {
        return (constElement(*graph_, ys, b) - constElement(*graph_, ys, a)) /
               (constElement(*graph_, xs, b) - constElement(*graph_, xs, a));
    };
    const bool convex = n == 2 || slopeOf(0, 1) <= slopeOf(1, 2) || near(slopeOf(0, 1), slopeOf(1, 2));
    const int32_t t = addColumn();
    nodeColumns_[node] = NodeColumn{-1, t, 1.0};
    // t - A * scale * column - s = B: the segment lines keep t above (convex)
    // or below (concave) them, the chord the other way.
    auto line = [&](uint32_t a, uint32_t b, bool chord) {
        const double slope = slopeOf(a, b);
        const double intercept = constElement(*graph_, ys, b) - slope * constElement(*graph_, xs, b);
        const int32_t s = addColumn();
        const int32_t q = addRow();
        addToCoefficient(q, s, -1.0);
        addToCoefficient(q, t, 1.0);
        addToCoefficient(q, column, -slope * scale);
        rowLower_[q] = rowUpper_[q] = intercept;
        if (convex != chord) colLower_[s] = doubleMax(colLower_[s], 0.0);
        else colUpper_[s] = doubleMin(colUpper_[s], 0.0);
    };
    for (uint32_t j = 1; j < n; ++j) line(j - 1, j, false);
    line(0, n - 1, true);
    if (objectiveChain(node, convex) == -1) markInexact(static_cast<int32_t>(node), Inexact::NotLinear);
}

int32_t LpBuilder::objectiveChain(uint32_t node, bool isMax) const {
    double x = 1.0;
    int32_t found = -1;
    int32_t direction = 0;
    for (uint32_t v = node;;) {
        if (!ignoreObjective_) {
            for (int32_t i = 0; i <= objectiveIndex_ && i < static_cast<int32_t>(graph_->objectives.size()); ++i) {
                if (graph_->objectives[i] != v) continue;
                if (found == -1 || i < found) {
                    found = i;
                    direction = graph_->directions[i] == 1 ? 1 : 0;
                    if (x < 0) direction = 1 - direction;
                }
                break;
            }
        }
        const auto parents = graph_->successorsOf(v);
        if (parents.size() != 1 || !isLinearizable(parents[0])) break;
        x = operandScale(parents[0], graph_->successorPositionsOf(v)[0], x);
        if (!(std::abs(x) >= 0) || near(x, 0.0)) break;
        v = parents[0];
    }
    if (found == -1) return -1;
    // A maximum serves a minimized objective, a minimum a maximized one.
    return (isMax ? direction == 0 : direction == 1) ? found : -1;
}

LpBuilder::Step LpBuilder::finalizeExtreme(uint32_t node, bool isMax, std::vector<LinearTerm>& terms) {
    const int32_t result = objectiveChain(node, isMax);
    const uint8_t k = graph_->kind[node];
    const uint32_t n = dag_->operandCount(node);
    const bool weighted = k == kindScalarMax || k == kindScalarMin || k == kindDoubleScalarMax || k == kindDoubleScalarMin;
    const bool isDouble = k == kindDoubleMax || k == kindDoubleMin || k == kindDoubleScalarMax || k == kindDoubleScalarMin;
    // The node's own initial value and the operands left out of the LP.
    auto fixedPart = [&] {
        const uint32_t at = weighted && graph_->coefficientCount(node) > n ? n : 0;
        const int64_t word = dag_->coefficientWord(node, at);
        double bound = isDouble ? wordToDouble(word) : int64ToDouble(word);
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t o = dag_->operand(node, j);
            if (columnOf(o) != -1) continue;
            const double v = current(o) * operandScale(node, j, 1.0);
            bound = isMax ? doubleMax(bound, v) : doubleMin(bound, v);
        }
        return bound;
    };
    if (result == -1) {
        if (terms.size() != 1) return Step::Stop;
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t o = dag_->operand(node, j);
            if (columnOf(o) == -1) continue;
            const double scale = operandScale(node, j, 1.0);
            if (!near(current(o) * scale, constants_[node])) return Step::Stop;
            nodeColumns_[node] = NodeColumn{-1, terms[0].column, terms[0].coefficient};
            boundsApply_[node] = 0;
            // The node is its one LP operand wherever that operand may lie
            // when the rest never passes it (max(x, 0) of x >= 0): then the
            // LP still represents the node exactly.
            const double lower = scale >= 0 ? scale * dag_->lowerBoundAsDouble(o) : scale * dag_->upperBoundAsDouble(o);
            const double upper = scale >= 0 ? scale * dag_->upperBoundAsDouble(o) : scale * dag_->lowerBoundAsDouble(o);
            const double rest = fixedPart();
            const bool neverPassed = isMax ? rest <= lower : rest >= upper;
            if (!neverPassed) markInexact(static_cast<int32_t>(node), Inexact::NotLinear);
            return Step::Go;
        }
        return Step::Stop;
    }
    if (result < objectiveIndex_ && graph_->successorsOf(node).empty()) {
        const double value = objectiveValues_[result];
        for (const LinearTerm& term : terms) {
            const double d = value / term.coefficient;
            const bool upper = isMax == (term.coefficient > 0);
            if (upper) colUpper_[term.column] = doubleMin(colUpper_[term.column], d);
            else colLower_[term.column] = doubleMax(colLower_[term.column], d);
        }
        return Step::Stop;
    }
    const double sigma = isMax ? -1.0 : 1.0;
    const int32_t t = addColumn();
    for (const LinearTerm& term : terms) {
        const int32_t q = addRow();
        const int32_t h = addColumn();
        addToCoefficient(q, term.column, term.coefficient * sigma);
        addToCoefficient(q, h, -1.0);
        addToCoefficient(q, t, -sigma);
        colLower_[h] = doubleMax(colLower_[h], 0.0);
    }
    nodeColumns_[node] = NodeColumn{-1, t, 1.0};
    constants_[node] = 0.0;
    // The node's own initial value and the operands left out of the LP bound
    // t on the side the epigraph leaves open.
    const double bound = fixedPart();
    if (isMax) colLower_[t] = std::isnan(bound) ? kNaN : doubleMax(colLower_[t], bound);
    else colUpper_[t] = std::isnan(bound) ? kNaN : doubleMin(colUpper_[t], bound);
    return Step::Go;
}

LpBuilder::Step LpBuilder::finalizeDirection(uint32_t node, std::vector<LinearTerm>& terms) {
    // Every use of the node wants it at its extreme (larger for a minimum of
    // upper bounds, smaller for a maximum of lower ones), so the LP holds a
    // column t on that side of every term and lets the objective push it
    // there: t <= each bound when pushed up, t >= each when pushed down.
    const uint8_t k = graph_->kind[node];
    const bool up = direction_[node] == 1;
    const double sigma = up ? 1.0 : -1.0;
    const int32_t t = addColumn();
    if (wholeModel_ && (isRoundingKind(k) || k == kindMin || k == kindMax)) colTypes_[t] = mipsolver::VnlVarTypeInt;
    if (wholeModel_ && isBoolAggregateKind(k)) colTypes_[t] = mipsolver::VnlVarTypeBin;
    for (const LinearTerm& term : terms) {
        if (term.column == -1 || std::isnan(term.coefficient)) return Step::Stop;
        const int32_t q = addRow();
        const int32_t h = addColumn();
        addToCoefficient(q, term.column, term.coefficient * sigma);
        addToCoefficient(q, h, -1.0);
        addToCoefficient(q, t, -sigma);
        colLower_[h] = doubleMax(colLower_[h], 0.0);
    }
    // The operands the LP does not follow hold t at their current values,
    // and so does the decision's own bound that a minimum or maximum keeps
    // as its first coefficient.
    double bound = up ? kInf : -kInf;
    const auto hold = [&](double v) { bound = up ? doubleMin(bound, v) : doubleMax(bound, v); };
    const uint32_t n = dag_->operandCount(node);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t o = dag_->operand(node, j);
        if (isFollowed(o)) continue;
        hold(current(o));
        if (!isConstantKind(graph_->kind[o])) markInexact(static_cast<int32_t>(o), Inexact::NotLinear);
    }
    if ((isMinKind(k) || isMaxKind(k)) && graph_->coefficientCount(node) > 0) {
        const int64_t word = dag_->coefficientWord(node, 0);
        hold(k == kindDoubleMin || k == kindDoubleMax ? wordToDouble(word) : boundToDouble(word));
    }
    if (up) colUpper_[t] = doubleMin(colUpper_[t], bound);
    else colLower_[t] = doubleMax(colLower_[t], bound);
    nodeColumns_[node] = NodeColumn{-1, t, 1.0};
    constants_[node] = 0.0;
    return Step::Go;
}

void LpBuilder::registerCarried(uint32_t node, int32_t column) {
    entry(node) = NodeColumn{-1, column, 1.0};
    constants_[node] = 0.0;
    boundsApply_[node] = 0;
    followed_[node] = 0;
    pushQueue(node);
}

void LpBuilder::linkToSwitch(int32_t item, int32_t switchColumn, double scale, double lower, double upper) {
    // a - upper * s - h = 0 with h <= 0, and a - lower * s - h' = 0 with
    // h' >= 0: the amount is 0 when the switch is, within its bounds when
    // the switch is on.
    const int32_t below = addRow();
    const int32_t h = addColumn();
    addToCoefficient(below, item, 1.0);
    addToCoefficient(below, switchColumn, -upper * scale);
    addToCoefficient(below, h, -1.0);
    colUpper_[h] = doubleMin(colUpper_[h], 0.0);
    const int32_t above = addRow();
    const int32_t g = addColumn();
    addToCoefficient(above, item, 1.0);
    addToCoefficient(above, switchColumn, -lower * scale);
    addToCoefficient(above, g, -1.0);
    colLower_[g] = doubleMax(colLower_[g], 0.0);
}

template <typename T>
LpBuilder::Step LpBuilder::finalizeKnapsack(uint32_t node) {
    const auto* structure = dynamic_cast<const NodeKnapsackStructure<T>*>(graph_->structureOf(node));
    if (structure == nullptr) return Step::Stop;
    const NodeKnapsackStructure<T>& st = *structure;
    // fixed part + sum of weight * amount - s = 0, s within the capacity.
    const int32_t sum = addColumn();
    const int32_t q = addRow();
    addToCoefficient(q, sum, -1.0);
    colLower_[sum] = boundAsDouble(st.lower);
    colUpper_[sum] = boundAsDouble(st.upper);
    double constant = 0.0;
    if (st.fixedNode != -1) {
        const auto f = static_cast<uint32_t>(st.fixedNode);
        const double w = static_cast<double>(st.fixedCoefficient);
        if (isFollowed(f)) {
            addToCoefficient(q, nodeColumns_[f].column, w * nodeColumns_[f].scale);
        } else {
            constant += w * current(f);
            if (!isOverConstants(f)) markInexact(static_cast<int32_t>(f), Inexact::NotLinear);
        }
    }
    for (const KnapsackItem<T>& it : st.items) {
        const int32_t a = addColumn();
        addToCoefficient(q, a, static_cast<double>(it.weight));
        const auto itemNode = static_cast<uint32_t>(it.itemNode);
        // A switched amount lies within the bounds of its item node too,
        // which clamps the value it passes on.
        double lower = std::max(boundAsDouble(it.lower), graph_->doubleLowerBound(itemNode));
        double upper = std::min(boundAsDouble(it.upper), graph_->doubleUpperBound(itemNode));
        const bool switched = it.switchNode != -1;
        colLower_[a] = switched ? std::min(0.0, lower) : lower;
        colUpper_[a] = switched ? std::max(0.0, upper) : upper;
        if (it.isInteger) colTypes_[a] = mipsolver::VnlVarTypeInt;
        registerCarried(itemNode, a);
        if (!switched) continue;
        const auto s = static_cast<uint32_t>(it.switchNode);
        if (it.operandPosition == -1) {
            // An exclusive product: its switch is a node of the knapsack's own.
            const int32_t column = addColumn();
            colTypes_[column] = mipsolver::VnlVarTypeBin;
            colLower_[column] = 0.0;
            colUpper_[column] = 1.0;
            registerCarried(s, column);
            linkToSwitch(a, column, 1.0, lower, upper);
        } else if (isFollowed(s)) {
            linkToSwitch(a, nodeColumns_[s].column, nodeColumns_[s].scale, lower, upper);
        } else {
            // A switch the LP does not follow holds the item at its current
            // value: off, the amount is 0; on, it lies within its bounds
            // (0 among them only when the bounds hold it).
            const bool on = current(s) != 0.0;
            colLower_[a] = on ? lower : 0.0;
            colUpper_[a] = on ? upper : 0.0;
            if (!isOverConstants(s)) markInexact(static_cast<int32_t>(s), Inexact::NotLinear);
        }
    }
    rowLower_[q] = rowUpper_[q] = -constant;
    nodeColumns_[node] = NodeColumn{-1, sum, 1.0};
    return Step::Stop;
}

template <typename T>
LpBuilder::Step LpBuilder::finalizeStock(uint32_t node) {
    const auto* structure = dynamic_cast<const NodeStockStructure<T>*>(graph_->structureOf(node));
    const uint32_t n = dag_->operandCount(node);
    if (structure == nullptr || structure->operandCount() != n || n == 0) return Step::Stop;
    // level_k - level_(k-1) - segment_k = 0, level_k within its bounds.
    int32_t previous = -1;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t o = dag_->operand(node, k);
        const int32_t level = addColumn();
        colLower_[level] = boundAsDouble(structure->lowerBounds[k]);
        colUpper_[level] = boundAsDouble(structure->upperBounds[k]);
        const int32_t q = addRow();
        addToCoefficient(q, level, 1.0);
        if (previous != -1) addToCoefficient(q, previous, -1.0);
        if (isFollowed(o)) {
            addToCoefficient(q, nodeColumns_[o].column, -nodeColumns_[o].scale);
        } else {
            rowLower_[q] = rowUpper_[q] = current(o);
            if (!isConstantKind(graph_->kind[o])) markInexact(static_cast<int32_t>(o), Inexact::NotLinear);
        }
        previous = level;
    }
    // The chain's node is its last level, which its value node reads.
    nodeColumns_[node] = NodeColumn{-1, previous, 1.0};
    boundsApply_[node] = 0;
    constants_[node] = 0.0;
    return Step::Go;
}

bool LpBuilder::carryKnapsackProduct(uint32_t node) {
    if (dag_->operandCount(node) != 2) return false;
    for (uint32_t j = 0; j < 2; ++j) {
        const uint32_t itemNode = dag_->operand(node, j);
        const uint32_t other = dag_->operand(node, 1 - j);
        const uint8_t k = graph_->kind[itemNode];
        if ((k != kindKnapsackInt && k != kindKnapsackDouble) || !isFollowed(itemNode)) continue;
        const uint32_t knapsack = dag_->operand(itemNode, 0);
        const int64_t created = graph_->coefficientsOf(itemNode)[0];
        bool switches = false;
        const auto check = [&](const auto* st) {
            if (st == nullptr || created < 0 || static_cast<uint64_t>(created) >= st->sortedPositions.size()) return;
            const auto& it = st->items[static_cast<size_t>(st->sortedPositions[static_cast<size_t>(created)])];
            switches = it.itemNode == static_cast<int32_t>(itemNode) && it.switchNode == static_cast<int32_t>(other);
        };
        if (graph_->kind[knapsack] == kindKnapsack)
            check(dynamic_cast<const NodeKnapsackStructure<long long>*>(graph_->structureOf(knapsack)));
        else if (graph_->kind[knapsack] == kindDoubleKnapsack)
            check(dynamic_cast<const NodeKnapsackStructure<double>*>(graph_->structureOf(knapsack)));
        if (!switches) continue;
        const int64_t word = dag_->coefficientWord(node, 0);
        const double factor = graph_->kind[node] == kindProduct ? static_cast<double>(word) : wordToDouble(word);
        nodeColumns_[node] = NodeColumn{-1, nodeColumns_[itemNode].column, factor * nodeColumns_[itemNode].scale};
        constants_[node] = 0.0;
        return true;
    }
    return false;
}

LpBuilder::Step LpBuilder::finalize(uint32_t node) {
    std::vector<LinearTerm>& terms = pendingTerms_[node];
    const uint8_t k = graph_->kind[node];
    Step step = Step::Go;
    if (isEqKind(k) || isGeqKind(k) || isLeqKind(k)) {
        if (terms.size() >= 2) {
            const int32_t q = addRow();
            addToCoefficient(q, terms[0].column, terms[0].coefficient);
            addToCoefficient(q, terms[1].column, isEqKind(k) ? -terms[1].coefficient : terms[1].coefficient);
            if (!isEqKind(k)) {
                const int32_t s = addColumn();
                addToCoefficient(q, s, -1.0);
                colLower_[s] = doubleMax(colLower_[s], 0.0);
            }
        } else if (terms.size() == 1) {
            const auto [c, a] = terms[0];
            const double b = comparisonConstant(node) / a;
            if (isEqKind(k) || a > 0) colLower_[c] = doubleMax(colLower_[c], b);
            if (isEqKind(k) || a < 0) colUpper_[c] = doubleMin(colUpper_[c], b);
        }
        step = Step::Stop;
    } else if (isProductKind(k) && carryKnapsackProduct(node)) {
        step = Step::Go;
    } else if (isIfKind(k) || isProductKind(k) || isAtKind(k) || k == kindDoubleDivide || isStockValueKind(k)) {
        if (terms.size() == 1 && terms[0].column != -1)
            nodeColumns_[node] = NodeColumn{-1, terms[0].column, terms[0].coefficient};
        else
            step = Step::Stop;
    } else if (isDirectionNode(node)) {
        step = finalizeDirection(node, terms);
    } else if (isMaxKind(k) || isMinKind(k)) {
        step = finalizeExtreme(node, isMaxKind(k), terms);
    } else if (k == kindKnapsack) {
        step = finalizeKnapsack<long long>(node);
    } else if (k == kindDoubleKnapsack) {
        step = finalizeKnapsack<double>(node);
    } else if (k == kindStock) {
        step = finalizeStock<long long>(node);
    } else if (k == kindDoubleStock) {
        step = finalizeStock<double>(node);
    }
    terms.clear();
    return step;
}

void LpBuilder::setupColumn(uint32_t node, int32_t column, double scale) {
    if (scale == 0.0) return;
    if (boundsApply_[node]) {
        // A double range the graph made one value within its tolerance is
        // the range again here: the rows are exact, and the value kept
        // (35.89999988 for a sum that must be 35.9) would make a feasible
        // model infeasible.
        double lowest = graph_->doubleLowerBound(node);
        double highest = graph_->doubleUpperBound(node);
        graph_->collapsedRange(node, lowest, highest);
        const double lower = lowest / scale;
        const double upper = highest / scale;
        colLower_[column] = doubleMax(colLower_[column], scale > 0 ? lower : upper);
        colUpper_[column] = doubleMin(colUpper_[column], scale > 0 ? upper : lower);
    }
    if (!ignoreObjective_) {
        for (int32_t i = 0; i <= objectiveIndex_ && i < static_cast<int32_t>(graph_->objectives.size()); ++i) {
            if (graph_->objectives[i] != node) continue;
            const bool maximized = graph_->directions[i] == 1;
            if (i == objectiveIndex_) {
                colCosts_[column] += maximized ? -scale : scale;
                continue;
            }
            const double v = objectiveValues_[i] / scale;
            if (maximized == (scale < 0)) colUpper_[column] = doubleMin(colUpper_[column], v);
            else colLower_[column] = doubleMax(colLower_[column], v);
        }
    }
    if (graph_->kind[node] == kindBoolean) colTypes_[column] = mipsolver::VnlVarTypeBin;
    else if (graph_->kind[node] == kindInteger) colTypes_[column] = mipsolver::VnlVarTypeInt;
}

void LpBuilder::process(uint32_t node) {
    if (finalize(node) == Step::Stop) return;
    const NodeColumn r = nodeColumns_[node];
    if (r.column == -1) return;
    if (near(r.scale, 0.0)) {
        // The node's parents read it at its current value: the LP no longer
        // follows it, so it represents the model only approximately.
        if (r.scale != 0.0) markInexact(static_cast<int32_t>(node), Inexact::Rounded);
        return;
    }
    if (r.row != -1) {
        addToCoefficient(r.row, r.column, -1.0);
        rowLower_[r.row] = rowUpper_[r.row] = -sumConstant(node);
        sumRows_.emplace_back(r.row, r.column);
    }
    setupColumn(node, r.column, r.scale);
    followed_[node] = 1;
    const auto parents = graph_->successorsOf(node);
    const auto positions = graph_->successorPositionsOf(node);
    for (size_t j = 0; j < parents.size(); ++j) {
        const uint32_t w = parents[j];
        if (!isLinearizable(w)) continue;
        const double x = operandScale(w, positions[j], r.scale);
        if (!std::isnan(x)) queueParent(w);
        recordTerm(w, positions[j], r.column, x);
        if (!boundsApply_[node]) boundsApply_[w] = 0;
    }
}

// The graph holds every double constant and coefficient with the 15 lowest
// bits of its mantissa cleared, a change below 2^-37 of it that leaves
// integers below 2^38 as they are: a sum's row is the model's own constraint
// only up to that share of its other numbers' terms, and a point that meets
// the constraint exactly may miss the row by it. On terms of 1e5 and more
// that passes the LP/MIP solver's tolerance of 1e-6, which an exact
// relaxation then reports as the model's infeasibility. The finite bounds
// of a sum's value are loosened by that share of the reach of its numbers
// that are not such integers, by no more than a tenth of the search's own
// tolerance on the value; a loosening below the LP's round-off, which it
// could never tell, is left out, and so is one that leaves the range
// narrower than the LP's tolerance. Only the whole model's relaxation, whose
// answers are proofs, is loosened: a move's LP must keep the rows the search
// holds its points to, or its optimum lies off them.
void LpBuilder::widenSumValues() {
    if (!wholeModel_ || sumRows_.empty()) return;
    // A relaxation without integers proves the LP's optimum, which the
    // search's points reach only on the model's own rows: loosened, the
    // bound lies past every point of the model and no solve ends OPTIMAL.
    if (std::none_of(colTypes_.begin(), colTypes_.end(), [](int32_t t) { return t != mipsolver::VnlVarTypeCont; }))
        return;
    const auto exact = [](double v) { return !std::isfinite(v) || (v == std::floor(v) && std::fabs(v) < 0x1p38); };
    rowReach_.assign(static_cast<size_t>(numRows_), 0.0);
    for (const MatrixEntry& e : entries_) {
        if (exact(e.value)) continue;
        const auto j = static_cast<size_t>(e.column);
        rowReach_[static_cast<size_t>(e.row)] +=
            std::fabs(e.value) * std::max(std::fabs(colLower_[j]), std::fabs(colUpper_[j]));
    }
    for (const auto& [row, column] : sumRows_) {
        const auto i = static_cast<size_t>(row);
        const auto t = static_cast<size_t>(column);
        double& lower = colLower_[t];
        double& upper = colUpper_[t];
        double reach = rowReach_[i];
        double largest = 1.0;
        for (const double v : {rowLower_[i], lower, upper})
            if (!exact(v)) reach += std::fabs(v);
        for (const double b : {lower, upper})
            if (std::isfinite(b)) largest = std::max(largest, std::fabs(b));
        if (!std::isfinite(reach)) continue;
        const double room = std::min(kTruncationShare * reach, 0.1 * kLpTolerance * largest);
        if (room < kRoundOff) continue;
        // The LP/MIP solver's presolve takes a range narrower than its
        // tolerance for one value, its lower end: an equation loosened by
        // 4.2e-7 each way was held 4.2e-7 below its side, which a column of
        // coefficient 0.162 beside it passed on to a row of 61740 times that
        // column, and the relaxation's optimum was 0.28 above the model's;
        // closed in on from both sides, it is fixed at neither end, and an
        // unbounded relaxation was proved infeasible. Such a loosening, within
        // the tolerance the LP meets the row by anyway, is left out.
        if (lower == upper && room < kLpTolerance) continue;
        if (std::isfinite(lower) && std::isfinite(upper) && upper - lower + 2.0 * room < kLpTolerance) continue;
        if (std::isfinite(lower)) lower -= room;
        if (std::isfinite(upper)) upper += room;
    }
}

bool LpBuilder::isCollapsedConstant(uint32_t node) const {
    double lower = 0.0, upper = 0.0;
    if (graph_->kind[node] != kindDoubleConstant || !graph_->collapsedRange(node, lower, upper)) return false;
    // A range narrower than the LP's tolerance, which meets the constant's
    // rows within it anyway, would be a column the LP/MIP presolve takes for
    // a point at one of its ends (one 8e-8 wide at -0.5 proved a feasible
    // model infeasible): the constant stays a constant.
    if (upper - lower < kLpTolerance) return false;
    // Read linearly only: as a factor of a product it would make the product
    // of two columns, which the relaxation cannot state.
    for (const uint32_t w : graph_->successorsOf(node))
        if (!isSumKind(graph_->kind[w]) && !isLinearComparisonKind(graph_->kind[w])) return false;
    return true;
}

void LpBuilder::build() {
    objectiveValues_.clear();
    for (uint32_t o : graph_->objectives) objectiveValues_.push_back(dag_->doubleValue(o));
    for (uint32_t p : selected_) {
        const uint32_t v = graph_->scalarDecisionClasses.kth(p, -1);
        registerNode(v, addColumn());
        constants_[v] = 0.0;
    }
    if (wholeModel_) {
        for (uint32_t v = 0; v < graph_->nodeCount; ++v) {
            if (isKnapsackKind(graph_->kind[v])) {
                registerNode(v, -1);
                constants_[v] = 0.0;
            } else if (isCollapsedConstant(v)) {
                // A double the graph holds at one value of the range it
                // agrees with within its tolerance: the relaxation gives it
                // that range back, as a column of the rows that read it.
                registerNode(v, addColumn());
                constants_[v] = 0.0;
            } else if (double l = 0.0, u = 0.0; graph_->kind[v] == kindDoubleConstant && graph_->collapsedRange(v, l, u) &&
                                                 u - l >= kLpTolerance) {
                // Read by a product, the range cannot be a column: the one
                // value stands for it, and the relaxation is not exact.
                markInexact(static_cast<int32_t>(v), Inexact::Rounded);
            }
        }
    }
    rowLower_.clear();
    rowUpper_.clear();
    while (!queue_.empty()) process(popQueue());
}

bool LpBuilder::buildAndLoad(mipsolver::MipSolver& target, int32_t objectiveIndex, bool ignoreObjective) {
    target_ = &target;
    objectiveIndex_ = objectiveIndex;
    ignoreObjective_ = ignoreObjective;
    exact_ = true;
    inexactNode_ = -1;
    emptyColumn_ = false;
    target.Clear();
    makeNodeTables();
    clearBuild();
    build();
    if (!representable()) return false;
    for (int32_t j = 0; j < numColumns_; ++j) {
        double& lo = colLower_[j];
        double& up = colUpper_[j];
        if (std::isnan(lo) || std::isnan(up)) return false;
        if (lo > up && !near(lo, up)) {
            emptyColumn_ = true;
            return false;
        }
        // Bounds crossed by the rounding of the values they were derived
        // from (-1e-4 + 2e-15 above -1e-4) would make the LP infeasible,
        // which an exact relaxation reports as the model's infeasibility:
        // the LP takes the interval between them.
        if (lo > up) std::swap(lo, up);
        if (near(lo, 0.0)) lo = 0.0;
        if (near(up, 0.0)) up = 0.0;
    }
    for (int32_t i = 0; i < numRows_; ++i) {
        if (std::isnan(rowLower_[i]) || std::isnan(rowUpper_[i])) return false;
        if (near(rowLower_[i], 0.0)) rowLower_[i] = 0.0;
        if (near(rowUpper_[i], 0.0)) rowUpper_[i] = 0.0;
    }
    widenSumValues();
    writeStructure();
    keys_.resize(static_cast<size_t>(numColumns_));
    for (int32_t j = 0; j < numColumns_; ++j) {
        const bool hasLower = colLower_[j] != -kInf;
        const bool hasUpper = colUpper_[j] != kInf;
        if (!hasLower) colLower_[j] = -kLpInfinity;
        if (!hasUpper) colUpper_[j] = kLpInfinity;
        keys_[j] = hasLower && hasUpper ? (colLower_[j] == colUpper_[j] ? mipsolver::VnlBndFx : mipsolver::VnlBndRa)
                   : hasUpper           ? mipsolver::VnlBndUp
                   : hasLower           ? mipsolver::VnlBndLo
                                        : mipsolver::VnlBndFr;
    }
    target.SetObjective(colCosts_.data());
    target.SetColumnBoundKeys(keys_.data());
    target.SetColumnLowerBounds(colLower_.data());
    target.SetColumnUpperBounds(colUpper_.data());
    target.SetColumnTypes(colTypes_.data());
    return true;
}

std::string LpBuilder::describeNode(uint32_t node) const {
    const auto constraintOf = [&](uint32_t v) {
        return graph_->constraintIndex.empty() ? -1 : graph_->constraintIndex[v];
    };
    if (constraintOf(node) >= 0) return "constraint " + std::to_string(constraintOf(node));
    for (size_t i = 0; i < graph_->objectives.size(); ++i)
        if (graph_->objectives[i] == node) return "objective " + std::to_string(i);
    for (uint32_t parent : graph_->successorsOf(node)) {
        if (constraintOf(parent) >= 0) return "the expression of constraint " + std::to_string(constraintOf(parent));
    }
    return graph_->nodeToString(node) + " (node " + std::to_string(node) + ")";
}

int32_t LpBuilder::nodeOfColumn(int32_t column) const {
    int32_t found = -1;
    for (uint32_t node : registeredNodes_) {
        if (nodeColumns_[node].column != column) continue;
        // The decision or the node that owns the column, rather than a
        // parent carried by it.
        if (isScalarDecisionKind(graph_->kind[node])) return static_cast<int32_t>(node);
        if (found == -1) found = static_cast<int32_t>(node);
    }
    return found;
}

bool LpBuilder::representable() {
    buildFailure_.clear();
    const auto fail = [&](const char* what, double value, int32_t column, int32_t row) {
        std::ostringstream text;
        text << "the " << what << " " << value;
        int32_t node = column >= 0 ? nodeOfColumn(column) : -1;
        if (row >= 0) {
            for (uint32_t v : registeredNodes_)
                if (nodeColumns_[v].row == row) node = static_cast<int32_t>(v);
        }
        if (node >= 0) text << (row >= 0 ? " in the row of " : " of ") << describeNode(static_cast<uint32_t>(node));
        text << " lies beyond what the LP/MIP solver represents";
        buildFailure_ = text.str();
        return false;
    };
    for (const MatrixEntry& e : entries_)
        if (!(std::fabs(e.value) <= kLargestNumber)) return fail("coefficient", e.value, e.column, e.row);
    for (int32_t i = 0; i < numRows_; ++i) {
        for (const double b : {rowLower_[i], rowUpper_[i]})
            if (!(std::fabs(b) <= kLargestNumber)) return fail("right-hand side", b, -1, i);
    }
    for (int32_t j = 0; j < numColumns_; ++j) {
        if (!(std::fabs(colCosts_[j]) <= kLargestNumber)) return fail("cost", colCosts_[j], j, -1);
        const double limit = colTypes_[j] == mipsolver::VnlVarTypeCont ? kLargestNumber : kLargestIntegerBound;
        for (double* b : {&colLower_[j], &colUpper_[j]}) {
            if (std::isnan(*b) || std::isinf(*b) || std::fabs(*b) <= limit) continue;
            // From kLpInfinity on the LP reads no bound anyway (the neutral
            // value of a maximum, say); below it, dropping the bound relaxes
            // the model.
            if (std::fabs(*b) < kLpInfinity) markInexact(nodeOfColumn(j), Inexact::Bound);
            *b = *b < 0 ? -kInf : kInf;
        }
    }
    return true;
}

// --- Solving and writing back ---

bool LpBuilder::solveAndApply(Move& move) {
    try {
        target_->SortMatrix();
        target_->Optimize();
    } catch (const mipsolver::MipSolverException& e) {
        if (e.GetCode() != mipsolver::VnlRetSimIterLimit) return false;
    } catch (...) {
        return false;
    }
    const int32_t status = target_->GetSolutionStatus();
    if (status != mipsolver::VnlSolStatOpt && status != mipsolver::VnlSolStatPrimFeas) return false;
    const bool maximized = !ignoreObjective_ && graph_->directions[objectiveIndex_] == 1;
    lastObjective_ = target_->GetPrimalObjective() * (maximized ? -1.0 : 1.0);
    return applySolution(move, target_->GetHandle());
}

bool LpBuilder::writeDecision(Move* move, uint32_t node, double value, bool& written) {
    // An infinite value (a column the solver left at an infinite bound) is
    // no value of a decision: the solution is not read.
    if (!std::isfinite(value)) return false;
    const double lower = graph_->doubleLowerBound(node), upper = graph_->doubleUpperBound(node);
    value = std::clamp(snapRoundOff(value, lower, upper), lower, upper);
    Dag& dag = move ? move->dag() : *dag_;
    const uint8_t k = graph_->kind[node];
    if (k == kindFloat) {
        if (!move) {
            dag.propagation().setDoubleValue(dag, node, value);
            written = true;
        } else if (!near(value, dag.doubleValue(node))) {
            // Values within the tolerance are the same value: setting them
            // would make an unchanged solution look like a move.
            move->setDoubleDecision(node, value);
            written = true;
        }
    } else if (k == kindInteger) {
        const int64_t rounded = floorToInt64(value + 0.5);
        if (!move) {
            dag.propagation().setIntValue(dag, node, rounded);
            written = true;
        } else if (rounded != dag.value(node)) {
            move->setIntDecision(node, rounded);
            written = true;
        }
    } else if (k == kindBoolean) {
        // An LP value of exactly one half is a coin toss.
        const bool half = value == 0.5;
        const bool coin = half && randomCoin(*rng_);
        if (move) {
            if (half ? coin : (value > 0.5) != (dag.value(node) == 1)) {
                dag.propagation().setIntValue(dag, node, 1 - dag.tValue(node));
                written = true;
            }
        } else {
            dag.propagation().setIntValue(dag, node, (half ? coin : value > 0.5) ? 1 : 0);
            written = true;
        }
    }
    return true;
}

namespace {

bool isUsableStatus(int32_t status) {
    return status == mipsolver::VnlSolStatOpt || status == mipsolver::VnlSolStatPrimFeas ||
           status == mipsolver::VnlSolStatIntFeas;
}

}  // namespace

template <typename Columns>
bool LpBuilder::applyOver(Move* move, mipsolver::MipHandle handle, const Columns& columns, bool& written) {
    int32_t status = 0;
    handle.model->GetSolutionStatus(&status);
    if (!isUsableStatus(status)) return false;
    for (const auto& [node, column] : columns) {
        if (!isScalarDecisionKind(graph_->kind[node])) continue;
        double value = kNaN;
        handle.model->GetPrimalValue(column, &value);
        if (!writeDecision(move, node, value, written)) return false;
    }
    return true;
}

template <typename T>
bool LpBuilder::writeKnapsack(uint32_t node, mipsolver::MipHandle handle, const std::map<uint32_t, int32_t>& columns) {
    auto& knapsack = static_cast<NodeKnapsack<T>&>(dag_->node(node));
    const NodeKnapsackStructure<T>& st = knapsack.structure();
    const auto valueOf = [&](int32_t v, double& x) {
        const auto found = columns.find(static_cast<uint32_t>(v));
        if (found == columns.end()) return false;
        handle.model->GetPrimalValue(found->second, &x);
        return std::isfinite(x);
    };
    std::vector<T> values(st.items.size());
    std::vector<T> switches(st.items.size());
    for (size_t p = 0; p < st.items.size(); ++p) {
        const KnapsackItem<T>& it = st.items[p];
        double x = kNaN;
        if (!valueOf(it.itemNode, x)) return false;
        const bool switched = it.switchNode != -1;
        const double lower = boundAsDouble(it.lower), upper = boundAsDouble(it.upper);
        x = std::clamp(snapRoundOff(x, lower, upper), switched ? std::min(0.0, lower) : lower,
                       switched ? std::max(0.0, upper) : upper);
        // An amount within the tolerance of 0 is 0: the item is off.
        if (approxEqual(x, 0.0, kLpTolerance)) x = 0.0;
        if constexpr (std::is_same_v<T, long long>) values[p] = floorToInt64(x + 0.5);
        else values[p] = it.isInteger ? std::floor(x + 0.5) : x;
        if (it.operandPosition != -1) {
            double on = current(static_cast<uint32_t>(it.switchNode));
            valueOf(it.switchNode, on);
            switches[p] = on > 0.5 ? T{1} : T{};
        }
    }
    if (!knapsack.requestItemValues(values, switches)) knapsacksHeld_ = false;
    dag_->propagation().markChanged(*dag_, node);
    return true;
}

// The builder's own column map, walked in place: applying the solution of a
// move's LP allocates nothing.
struct LpBuilder::RegisteredColumns {
    struct Iterator {
        const LpBuilder* builder;
        const uint32_t* at;
        const uint32_t* end;
        void skip() {
            while (at != end && builder->nodeColumns_[*at].column == -1) ++at;
        }
        std::pair<uint32_t, int32_t> operator*() const { return {*at, builder->nodeColumns_[*at].column}; }
        Iterator& operator++() {
            ++at;
            skip();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return at != other.at; }
    };
    const LpBuilder* builder;
    Iterator begin() const {
        const uint32_t* first = builder->registeredNodes_.data();
        Iterator it{builder, first, first + builder->registeredNodes_.size()};
        it.skip();
        return it;
    }
    Iterator end() const {
        const uint32_t* last = builder->registeredNodes_.data() + builder->registeredNodes_.size();
        return Iterator{builder, last, last};
    }
};

bool LpBuilder::applySolution(Move& move, mipsolver::MipHandle handle) {
    bool written = false;
    return applyOver(&move, handle, RegisteredColumns{this}, written) && written;
}

bool LpBuilder::applySolutionFromMap(Move& move, mipsolver::MipHandle handle, const std::map<uint32_t, int32_t>& columns) {
    bool written = false;
    return applyOver(&move, handle, columns, written) && written;
}

bool LpBuilder::applySolutionToDag(mipsolver::MipHandle handle, const std::map<uint32_t, int32_t>& columns) {
    bool written = false;
    knapsacksHeld_ = true;
    if (!applyOver(nullptr, handle, columns, written)) return false;
    for (const auto& [node, column] : columns) {
        const uint8_t k = graph_->kind[node];
        if (!isKnapsackKind(k)) continue;
        if (!(k == kindKnapsack ? writeKnapsack<long long>(node, handle, columns)
                                : writeKnapsack<double>(node, handle, columns)))
            return false;
        written = true;
    }
    return written;
}

void LpBuilder::collectColumnIndices(std::map<uint32_t, int32_t>& columns) const {
    columns.clear();
    for (uint32_t node : registeredNodes_)
        if (nodeColumns_[node].column != -1) columns.emplace(node, nodeColumns_[node].column);
}

void LpBuilder::reset() {
    clearBuild();
    wholeModel_ = false;
    sample_.clear();
    objectiveValues_.clear();
    selected_.clear();
    lastObjective_ = kNaN;
}

void LpBuilder::clearBuild() {
    queue_.clear();
    for (uint32_t node : registeredNodes_) {
        registered_[node] = 0;
        followed_[node] = 0;
        nodeColumns_[node] = NodeColumn{};
    }
    registeredNodes_.clear();
    // Terms left by a node that was never finalized (the condition of a
    // conditional, an element index, a divisor) must not join a later build.
    for (uint32_t node : pendingNodes_) pendingTerms_[node].clear();
    pendingNodes_.clear();
    for (uint32_t node : followedSums_) followedHead_[node] = -1;
    followedSums_.clear();
    followedPositions_.clear();
    rowLower_.clear();
    rowUpper_.clear();
    colCosts_.clear();
    colLower_.clear();
    colUpper_.clear();
    colTypes_.clear();
    entries_.clear();
    sumRows_.clear();
    numColumns_ = numRows_ = 0;
}

bool LpBuilder::hasFalseConstantComparison() const {
    for (const uint32_t c : graph_->constraints) {
        const uint8_t k = graph_->kind[c];
        if (!isLinearComparisonKind(k) || dag_->operandCount(c) != 2) continue;
        const uint32_t first = dag_->operand(c, 0);
        const uint32_t second = dag_->operand(c, 1);
        if (isFollowed(first) || isFollowed(second) || columnOf(first) != -1 || columnOf(second) != -1) continue;
        // The Dag's own verdict first: a comparison it meets within its
        // tolerance is no contradiction.
        if (dag_->value(c) != 0) continue;
        const double a = current(first);
        const double b = current(second);
        if (std::isnan(a) || std::isnan(b) || near(a, b)) continue;
        if (isEqKind(k) || (isGeqKind(k) && a < b) || (isLeqKind(k) && a > b)) return true;
    }
    return false;
}

bool LpBuilder::isExact() const {
    return exact_ && !graph_->approximatedConstants && firstUnstatedNode() == -1;
}

int32_t LpBuilder::inexactNode(const char*& why) const {
    if (!exact_) {
        switch (inexactWhy_) {
            case Inexact::NotLinear:
                why = "is not linear";
                break;
            case Inexact::Rounded:
                why = "is stated only approximately";
                break;
            case Inexact::Bound:
                why = "has a bound beyond what the LP/MIP solver represents";
                break;
        }
        return inexactNode_;
    }
    why = "is not linear";
    return firstUnstatedNode();
}

void LpBuilder::markInexact(int32_t node, Inexact why) {
    if (exact_) {
        inexactNode_ = node;
        inexactWhy_ = why;
    }
    exact_ = false;
}

int32_t LpBuilder::firstUnstatedNode() const {
    // A node over constants only (max(250, 0) left by the preprocessing) is
    // a constant that the LP reads as its current value. Operands come
    // before their parents in most graphs; one that does not is taken for
    // non-constant, which can only deny exactness.
    std::vector<uint8_t> constant(graph_->nodeCount, 0);
    for (uint32_t v = 0; v < graph_->nodeCount; ++v) {
        const uint8_t k = graph_->kind[v];
        if (isConstantKind(k)) {
            constant[v] = 1;
            continue;
        }
        if (isLinearComparisonKind(k) || columnOf(v) != -1) continue;
        const uint32_t n = dag_->operandCount(v);
        bool overConstants = n > 0 && !isDecisionKind(k);
        for (uint32_t j = 0; j < n && overConstants; ++j) {
            const uint32_t o = dag_->operand(v, j);
            overConstants = o < v && constant[o] != 0;
        }
        if (!overConstants) return static_cast<int32_t>(v);
        constant[v] = 1;
    }
    // A linear comparison is a row only as a whole constraint. Read as a
    // value (by a sum, a product, an iif, another comparison, or as the
    // objective), it is a step of its operands that the LP holds at its
    // current value, and a bound proved over that value is no bound of the
    // model. The nodes above come first: where a comparison is read by a
    // node the LP does not represent anyway (an "or" of two orders), that
    // node is the one to name.
    for (uint32_t v = 0; v < graph_->nodeCount; ++v) {
        if (isLinearComparisonKind(graph_->kind[v]) && !isLinearizable(v) && !isOverConstants(v))
            return static_cast<int32_t>(v);
    }
    return -1;
}

bool LpBuilder::currentPoint(std::vector<double>& x) const {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    x.assign(static_cast<size_t>(numColumns_), nan);
    for (const uint32_t v : registeredNodes_) {
        const NodeColumn& c = nodeColumns_[v];
        if (c.column >= 0) x[static_cast<size_t>(c.column)] = current(v) / c.scale;
    }
    // entries_ are sorted by row and column since the build wrote them. A
    // row solved for its one unknown column makes progress only when the
    // value it gives is a number: terms that overflow (inf - inf) give NaN,
    // which leaves the column unknown, and counting that as progress would
    // sweep the rows for ever. Each sweep with progress makes one more
    // column known, so the sweeps end.
    bool progress = true;
    while (progress) {
        progress = false;
        for (size_t k = 0; k < entries_.size();) {
            const int32_t row = entries_[k].row;
            double known = 0.0, coefficient = 0.0;
            int32_t unknown = -1, nUnknown = 0;
            for (; k < entries_.size() && entries_[k].row == row; ++k) {
                const MatrixEntry& e = entries_[k];
                const double value = x[static_cast<size_t>(e.column)];
                if (std::isnan(value)) {
                    // Entries of one column are adjacent: they sum.
                    if (e.column != unknown) {
                        ++nUnknown;
                        unknown = e.column;
                        coefficient = 0.0;
                    }
                    coefficient += e.value;
                } else {
                    known += e.value * value;
                }
            }
            if (nUnknown == 1 && coefficient != 0.0) {
                const double value = (rowLower_[static_cast<size_t>(row)] - known) / coefficient;
                if (!std::isnan(value)) {
                    x[static_cast<size_t>(unknown)] = value;
                    progress = true;
                }
            }
        }
    }
    for (int32_t j = 0; j < numColumns_; ++j) {
        const double v = x[static_cast<size_t>(j)];
        if (!std::isfinite(v)) return false;
        const double lower = colLower_[static_cast<size_t>(j)], upper = colUpper_[static_cast<size_t>(j)];
        const double tol = 1e-6 * std::max(1.0, std::fabs(v));
        if (v < lower - tol || v > upper + tol) return false;
        // A value outside its bounds by rounding alone is put on them.
        x[static_cast<size_t>(j)] = std::min(std::max(v, lower), upper);
    }
    for (size_t k = 0; k < entries_.size();) {
        const int32_t row = entries_[k].row;
        double activity = 0.0, scale = 0.0;
        for (; k < entries_.size() && entries_[k].row == row; ++k) {
            const double term = entries_[k].value * x[static_cast<size_t>(entries_[k].column)];
            activity += term;
            scale = std::max(scale, std::fabs(term));
        }
        const double rhs = rowLower_[static_cast<size_t>(row)];
        if (std::fabs(activity - rhs) > 1e-6 * std::max({1.0, std::fabs(rhs), scale})) return false;
    }
    return true;
}

}  // namespace tarvek
