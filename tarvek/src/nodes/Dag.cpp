/*
 * Owns the node objects of a closed graph together with their values, and drives evaluation
 * through the propagation engine. Construction checks the graph, builds the nodes in pooled
 * memory, initialises them by rank and then opens the base transaction; teardown runs the other
 * way round. A move sets decisions through the propagation, and afterwards the tentative state is
 * either committed or rolled back. Bound tests read the values under tolerances, and the level
 * limit of the propagation decides how much of the graph counts at the moment.
 */
#include "nodes/Dag.h"

#include <new>
#include <sstream>

#include "kernel/KernelError.h"
#include "nodes/NodeFactory.h"
#include "search/DagListener.h"
#include "search/IncrementalSolution.h"
#include "search/Solution.h"
#include "search/Transaction.h"

namespace tarvek {

namespace {

// Pool chunks grow geometrically between these numbers of objects.
constexpr uint32_t kFirstChunkObjects = 128;
constexpr uint32_t kLargestChunkObjects = 8192;

}  // namespace

// A constructor that throws gets no destructor call, so the catch block releases nodes and pools
// itself before passing the error on.
Dag::Dag(const DagFixedFields& graph, IncrementalSolution* solution) : graph_(&graph) {
    try {
        zeroBlock_ = ::operator new(0);
        // Creates the pool records for the sizes 0 to 128 in one go; larger sizes are added on
        // demand by allocateNode.
        reservePools(128);
        ruleEngine_.attach(*this, graph.ruleSet);
        const size_t objectives = graph.objectives.size();
        if (graph.directions.size() != objectives) {
            throw KernelError(QZ_ERROR_INTERNAL, "Different number of directions and operators in the objective.");
        }
        if (objectives == 0) throw KernelError(QZ_ERROR_INTERNAL, "No objective.");
        // Evaluation reads ranks, levels and successors: a graph that was not
        // closed would be read out of bounds.
        if (graph.rank.size() != graph.nodeCount || graph.priority.size() != graph.nodeCount ||
            graph.valueType.size() != graph.nodeCount) {
            throw KernelError(QZ_ERROR_INTERNAL, "The model must be closed before it is evaluated.");
        }
        // The value table must have its full size before initNodes, since the nodes are
        // initialised against this Dag.
        values_.assign(graph.nodeCount, ValuePair{});
        functionListeners_.resize(graph.functions.classification != nullptr
                                      ? static_cast<size_t>(graph.functions.size(graph.lastPriority))
                                      : 0);
        // With the capacity reserved, push_back cannot fail after a node is constructed. If the
        // factory throws midway, nodes_ holds exactly the finished nodes, and destroy handles
        // those.
        nodes_.reserve(graph.nodeCount);
        for (uint32_t i = 0; i < graph.nodeCount; ++i) nodes_.push_back(nodeFactory(*this, i));
        initNodes(0);
        propagation_.init(*this);
        baseTransaction_ = std::make_unique<Transaction>(*this, solution);
        currentTransaction_ = baseTransaction_.get();
    } catch (...) {
        destroy();
        throw;
    }
}

Dag::~Dag() { destroy(); }

// The order matters: node destructors need their memory, so the pools go last, and the transaction
// is dropped while the pools still exist.
void Dag::destroy() {
    // Node memory belongs to the pools: only the destructors run here.
    for (Node* n : nodes_) n->~Node();
    nodes_.clear();
    baseTransaction_.reset();
    currentTransaction_ = nullptr;
    releasePools();
}

// Hands out slots of one object size from the newest chunk, from its top down: with 40-byte
// objects the first slot of a new 128-object chunk lies at byte 127 * 40 = 5080. Slots are not
// given back one by one; they live until releasePools.
void* Dag::allocateNode(size_t size) {
    if (size == 0) return zeroBlock_;
    reservePools(size);
    // The reference is taken only after reservePools, because growing the vector could move the
    // records.
    PoolRecord& pool = pools_[size];
    if (pool.freeSlots == 0) {
        // Chunk sizes for one pool run 128, 256, 512 and so on up to 8192 and then stay there.
        uint32_t capacity = pool.capacity == 0 ? kFirstChunkObjects : std::min(2 * pool.capacity, kLargestChunkObjects);
        // Making room first means that push_back cannot throw and lose the chunk just allocated.
        pool.chunks.reserve(pool.chunks.size() + 1);
        void* chunk = ::operator new(static_cast<size_t>(capacity) * size);
        pool.chunks.push_back(chunk);
        pool.capacity = capacity;
        pool.freeSlots = capacity;
    }
    --pool.freeSlots;
    return static_cast<char*>(pool.chunks.back()) + static_cast<size_t>(pool.freeSlots) * size;
}

// The index of a record is its object size, so all smaller sizes get a record too; an unused one
// holds no chunk.
void Dag::reservePools(size_t size) {
    while (pools_.size() <= size) {
        PoolRecord record;
        record.objectSize = pools_.size();
        pools_.push_back(std::move(record));
    }
}

// Frees raw memory without running destructors, so the nodes must have been destroyed before.
void Dag::releasePools() {
    for (PoolRecord& pool : pools_) {
        for (void* chunk : pool.chunks) ::operator delete(chunk);
    }
    pools_.clear();
    ::operator delete(zeroBlock_);
    zeroBlock_ = nullptr;
}

// Goes rank by rank instead of by node index. Nodes with a priority below minLevel are left as
// they are, which makes 0 initialise the whole graph; the listeners are refreshed once at the end,
// and only if some node was initialised.
void Dag::initNodes(uint32_t minLevel) {
    bool any = false;
    for (uint32_t r = 0; r < graph_->rankCount(); ++r) {
        for (uint32_t i : graph_->nodesOfRank(r)) {
            if (graph_->priority[i] < minLevel) continue;
            nodes_[i]->init(*this, i);
            any = true;
        }
    }
    if (any) propagation_.refreshListeners(*this);
}

// --- Bounds ---

bool Dag::isOutOfBounds(uint32_t i, int64_t word) const {
    // A node of a fixed type is never reported, whatever the word.
    if (isFixedType(i)) return false;
    uint8_t t = type(i);
    if (t <= valueInteger) {
        int64_t l = lowerBound(i);
        int64_t u = upperBound(i);
        // An undefined bound means no limit on that side and must not be compared as a number.
        return (l != kIntUndefined && word < l) || (u != kIntUndefined && word > u);
    }
    if (t == valueDouble) {
        double v = wordToDouble(word);
        if (std::isnan(v)) return true;
        // Float decisions are held to their own tolerance of 1e-8. doubleBoundViolation makes the
        // same choice, so that both methods agree on which values are acceptable.
        double tol = isFloatDecision(i) ? 1e-8 : kTolerance;
        double l = lowerBoundAsDouble(i);
        double u = upperBoundAsDouble(i);
        return (v < l && !approxEqual(v, l, tol)) || (v > u && !approxEqual(v, u, tol));
    }
    return false;
}

// Distance to the bound that is broken: with bounds 0 and 10, the value 13 gives 3 and the value 4
// gives 0. An undefined value has no distance and counts as 1 unless the node tolerates it.
int64_t Dag::intBoundViolation(uint32_t i, int64_t v) const {
    if (v == kIntUndefined) return isUndefinedTolerated(i) ? 0 : 1;
    int64_t l = lowerBound(i);
    int64_t u = upperBound(i);
    int64_t amount = 0;
    if (l != kIntUndefined && v < l) amount = extendedSub(l, v);
    else if (u != kIntUndefined && v > u) amount = extendedSub(v, u);
    else return 0;
    // A span wider than the integers wraps: an out-of-bounds value is never
    // reported as satisfied.
    return amount > 0 ? amount : kIntPlusInfinity;
}

// Inside the tolerance the result is exactly 0.0; beyond it the full distance is returned, not the
// distance less the tolerance. With an upper bound of 10, 12.5 gives 2.5.
double Dag::doubleBoundViolation(uint32_t i, double v) const {
    if (std::isnan(v)) return isUndefinedTolerated(i) ? 0.0 : 1.0;
    double tol = (isFloatDecision(i) && type(i) == valueDouble) ? 1e-8 : kTolerance;
    double l = lowerBoundAsDouble(i);
    double u = upperBoundAsDouble(i);
    if (v < l && !approxEqual(v, l, tol)) return l - v;
    if (v > u && !approxEqual(v, u, tol)) return v - u;
    return 0.0;
}

// Compares integers as plain words, without a test for undefined values or bounds;
// isAtUpperBoundDefined is the variant with that test.
bool Dag::isAtUpperBound(uint32_t i) const {
    if (isIntegerType(i)) return value(i) >= upperBound(i);
    double v = doubleValue(i);
    double u = upperBoundAsDouble(i);
    return v >= u || approxEqual(v, u, kTolerance);
}

bool Dag::isAtLowerBound(uint32_t i) const {
    if (isIntegerType(i)) return value(i) <= lowerBound(i);
    double v = doubleValue(i);
    double l = lowerBoundAsDouble(i);
    return v <= l || approxEqual(v, l, kTolerance);
}

bool Dag::isAtUpperBoundDefined(uint32_t i) const {
    if (isIntegerType(i)) {
        // An undefined value or bound is a marker, not a number, so without this test the
        // comparison below could report a bound as reached.
        if (value(i) == kIntUndefined || upperBound(i) == kIntUndefined) return false;
        return value(i) >= upperBound(i);
    }
    double v = doubleValue(i);
    double u = upperBoundAsDouble(i);
    return u <= v || approxEqual(v, u, kTolerance);
}

bool Dag::isAtLowerBoundDefined(uint32_t i) const {
    if (isIntegerType(i)) {
        if (value(i) == kIntUndefined || lowerBound(i) == kIntUndefined) return false;
        return value(i) <= lowerBound(i);
    }
    double v = doubleValue(i);
    double l = lowerBoundAsDouble(i);
    return l >= v || approxEqual(v, l, kTolerance);
}

bool Dag::isFixed(uint32_t i) const {
    if (isIntegerType(i)) {
        // Tested first because two undefined bounds would otherwise compare equal and make an
        // unbounded node look fixed.
        if (lowerBound(i) == kIntUndefined || upperBound(i) == kIntUndefined) return false;
        return lowerBound(i) == upperBound(i);
    }
    return approxEqual(lowerBoundAsDouble(i), upperBoundAsDouble(i), kTolerance);
}

// --- Moves ---

void Dag::setDecisionValue(uint32_t i, int64_t word) {
    // The word is taken in the node's own type: an integer as it stands, a double as its bit
    // pattern.
    if (isIntegerType(i)) propagation_.setIntValue(*this, i, word);
    else propagation_.setDoubleValue(*this, i, wordToDouble(word));
}

void Dag::rollback() {
    // The changed-decisions list empties: the rules start from its beginning again.
    ruleEngine_.nextChange = 0;
    // The rollback runs before the list of changed decisions is cleared and the queues are reset
    // for the next move.
    propagation_.rollBackScheduled(*this, true);
    propagation_.clearChangedDecisions();
    propagation_.resetQueues(*this);
}

// Moves this Dag to another solution by visiting only what differs, then commits. Scalar decisions
// are set first and the collection parts are loaded after them.
void Dag::loadSolution(LoadableSolution& solution) {
    // The nearest solution both chains descend from: only the values that
    // differ from it can differ between the solution and this Dag.
    const Solution* base = nullptr;
    // Walks up from the current transaction and compares each ancestor with the solution's whole
    // chain, so the first match is the nearest common one. Base stays null when the chains share
    // nothing.
    for (const Solution* a = currentTransaction_; a != nullptr && base == nullptr; a = a->parent()) {
        for (const Solution* b = &solution; b != nullptr; b = b->parent()) {
            if (a == b) {
                base = a;
                break;
            }
        }
    }
    const uint32_t scalarCount = static_cast<uint32_t>(graph_->scalarDecisionClasses.count(-1));
    auto setDecision = [&](uint32_t k) {
        if (k >= scalarCount) return;  // list decisions come back through their parts
        uint32_t n = decisionNode(*graph_, k);
        // The value comes from the target solution in both walks, so a decision that changed on
        // both sides is just set twice to the same word.
        int64_t word = solution.decisionValue(k);
        if (type(n) == valueDouble) propagation_.setDoubleValue(*this, n, wordToDouble(word));
        else propagation_.setIntValue(*this, n, word);
    };
    solution.forEachDecisionDifference(base, IndexVisitor(setDecision));
    // The second walk is needed for decisions that only the current chain has changed. If the base
    // has x = 1, the current transaction 5 and the solution leaves x alone, only this walk visits
    // x and sets it back to 1.
    currentTransaction_->forEachDecisionDifference(base, IndexVisitor(setDecision));
    auto loadPart = [&](uint32_t k) {
        uint32_t n = graph_->collectionNodes[k];
        solution.loadablePart(n)->loadInto(*this);
    };
    solution.forEachPartDifference(base, IndexVisitor(loadPart));
    currentTransaction_->forEachPartDifference(base, IndexVisitor(loadPart));
    propagation_.commit(*this);
}

// Prints the objective values only when no expression is violated and the optimised level is above
// 0; otherwise it prints the violation totals.
std::string Dag::toString() const {
    std::ostringstream text;
    uint32_t optimisedLevel = propagation_.restricted() ? propagation_.levelLimit() : graph_->lastPriority;
    if (tentative_.nbViolatedExpressions != 0 || optimisedLevel == 0) {
        text << "infeas : " << tentative_.toString();
        return text.str();
    }
    text << "obj = (";
    for (size_t k = 0; k < graph_->objectives.size(); ++k) {
        if (k > 0) text << ", ";
        text << doubleTValue(graph_->objectives[k]);
    }
    text << ")";
    return text.str();
}

// Consistency check: committed and tentative values must match in the table, inside each evaluated
// node and in the totals. It stops at the first mismatch.
bool Dag::isCorrectlyCommitted() {
    // Nodes above the level limit are not kept current until the limit rises.
    const uint32_t limit = effectiveLevel();
    for (uint32_t i = 0; i < nodeCount(); ++i) {
        if (!propagation_.isEvaluated(i) || graph_->priority[i] > limit) continue;
        if (values_[i].value != values_[i].tValue) return false;
        if (!nodes_[i]->isCorrectlyCommitted(*this, i)) return false;
    }
    return committed_ == tentative_;
}

// --- Queries ---

uint32_t Dag::effectiveLevel() const {
    if (!propagation_.restricted()) return graph_->lastPriority;
    return std::min(propagation_.levelLimit(), graph_->lastPriority);
}

uint32_t Dag::nbBoolDecisions() const {
    return static_cast<uint32_t>(graph_->booleanDecisions.size(effectiveLevel()));
}
uint32_t Dag::nbIntDecisions() const {
    return static_cast<uint32_t>(graph_->integerDecisions.size(effectiveLevel()));
}
uint32_t Dag::nbFloatDecisions() const {
    return static_cast<uint32_t>(graph_->floatDecisions.size(effectiveLevel()));
}
uint32_t Dag::nbScalarDecisions() const {
    return static_cast<uint32_t>(graph_->scalarDecisionClasses.count(static_cast<int32_t>(effectiveLevel())));
}

// The coefficient word is an integer in one kind of sum and the bits of a double in the other.
// Operands of other kinds weigh 1.
double Dag::operandCoefficient(uint32_t i, uint32_t k) const {
    switch (graph_->kind[i]) {
        case kindScalarSum:
            return static_cast<double>(coefficientWord(i, k));
        case kindDoubleScalarSum:
            return wordToDouble(coefficientWord(i, k));
        default:
            return 1.0;
    }
}

// A node that the propagation does not count is never violated here; its own test is not even
// asked.
bool Dag::isTViolated(uint32_t i) {
    if (!propagation_.isCounted(i)) return false;
    return nodes_[i]->isTValueViolated(*this, i);
}

}  // namespace tarvek
