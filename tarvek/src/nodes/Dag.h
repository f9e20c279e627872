#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/ExternalBuffer.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/FunctionListener.h"
#include "nodes/Node.h"
#include "nodes/Subset.h"
#include "nodes/ViolationCounter.h"
#include "search/Propagation.h"
#include "search/RuleEngine.h"

namespace tarvek {

class IncrementalSolution;
class LoadableSolution;
class Transaction;

// Committed and tentative 64-bit words of one node: integers in the extended
// encoding for boolean and integer nodes, the bits of a double for doubles.
struct ValuePair {
    int64_t value = 0;
    int64_t tValue = 0;
};

// The evaluation state of one search thread over the shared, read-only kernel
// graph: a value pair and a node object per node, the propagation that
// re-evaluates changed nodes, the committed and tentative violation counters
// and the transaction that logs committed changes for the thread's
// incremental solution. Node objects come from size-class pools owned by the
// Dag. Never shared between threads.
class Dag {
public:
    // Builds the node objects with the node factory, initialises them in rank
    // order, initialises the propagation and creates the transaction over the
    // solution (which may be null for a Dag that keeps no solution). Throws
    // KernelError INTERNAL ("No objective.", operand checks, unknown kinds).
    Dag(const DagFixedFields& graph, IncrementalSolution* solution);
    ~Dag();
    Dag(const Dag&) = delete;
    Dag& operator=(const Dag&) = delete;

    const DagFixedFields& graph() const { return *graph_; }
    uint32_t nodeCount() const { return graph_->nodeCount; }
    Node& node(uint32_t i) {
        assert(i < nodes_.size());
        return *nodes_[i];
    }
    Propagation& propagation() { return propagation_; }
    const Propagation& propagation() const { return propagation_; }
    RuleEngine& ruleEngine() { return ruleEngine_; }
    ViolationCounter& committedViolations() { return committed_; }
    ViolationCounter& tentativeViolations() { return tentative_; }
    const ViolationCounter& committedViolations() const { return committed_; }
    const ViolationCounter& tentativeViolations() const { return tentative_; }

    // The transaction that the commits report to: the Dag's own, or one
    // pushed on top of it.
    Transaction& transaction() { return *currentTransaction_; }
    void setTransaction(Transaction* transaction) { currentTransaction_ = transaction; }
    Transaction& baseTransaction() { return *baseTransaction_; }

    // --- Values ---
    int64_t value(uint32_t i) const {
        assert(i < values_.size());
        return values_[i].value;
    }
    int64_t tValue(uint32_t i) const {
        assert(i < values_.size());
        return values_[i].tValue;
    }
    void setValue(uint32_t i, int64_t word) {
        assert(i < values_.size());
        values_[i].value = word;
    }
    void setTValue(uint32_t i, int64_t word) {
        assert(i < values_.size());
        values_[i].tValue = word;
    }
    // Every node's value pair, indexed by node, for loops over many nodes.
    const ValuePair* valuePairs() const { return values_.data(); }
    // The node's value type without the fixed marker.
    uint8_t type(uint32_t i) const { return typeOf(graph_->valueType[i]); }
    // The value type of an entry of the graph's valueType table.
    static uint8_t typeOf(uint8_t stored) { return stored & 0x7F; }
    bool isFixedType(uint32_t i) const { return (graph_->valueType[i] & 0x80) != 0; }
    bool isIntegerType(uint32_t i) const { return type(i) <= valueInteger; }
    // Values read as doubles: integers through int64ToDouble.
    double doubleValue(uint32_t i) const { return wordAsDouble(i, values_[i].value); }
    double doubleTValue(uint32_t i) const { return wordAsDouble(i, values_[i].tValue); }
    double wordAsDouble(uint32_t i, int64_t word) const {
        return type(i) == valueDouble ? wordToDouble(word) : int64ToDouble(word);
    }
    // Undefined: the undefined integer for boolean and integer nodes, NaN for
    // doubles; other types never.
    bool isValueUndefined(uint32_t i) const { return isWordUndefined(i, values_[i].value); }
    bool isTValueUndefined(uint32_t i) const { return isWordUndefined(i, values_[i].tValue); }
    bool isWordUndefined(uint32_t i, int64_t word) const {
        uint8_t t = type(i);
        if (t <= valueInteger) return word == kIntUndefined;
        if (t == valueDouble) return wordToDouble(word) != wordToDouble(word);
        return false;
    }
    // The value read as a double is NaN.
    bool isUndefined(uint32_t i) const { return std::isnan(doubleValue(i)); }
    bool isTUndefined(uint32_t i) const { return std::isnan(doubleTValue(i)); }

    // --- Graph shortcuts ---
    uint32_t operandCount(uint32_t i) const { return graph_->operandCount(i); }
    uint32_t operand(uint32_t i, uint32_t k) const {
        assert(i < graph_->nodeCount && k < graph_->operandCount(i));
        return graph_->operands[graph_->operandStart[i] + k];
    }
    int64_t coefficientWord(uint32_t i, uint32_t k) const {
        return graph_->coefficients[graph_->coefficientStart[i] + k];
    }
    int64_t lowerBound(uint32_t i) const { return graph_->lowerBound[i]; }
    int64_t upperBound(uint32_t i) const { return graph_->upperBound[i]; }
    double lowerBoundAsDouble(uint32_t i) const { return wordAsDouble(i, graph_->lowerBound[i]); }
    double upperBoundAsDouble(uint32_t i) const { return wordAsDouble(i, graph_->upperBound[i]); }
    bool isConstraint(uint32_t i) const { return graph_->constraintIndex[i] != -1; }
    uint32_t level(uint32_t i) const { return graph_->priority[i]; }
    // An undefined value of this node is no violation: the constraints and
    // objectives reach it only through conditional branches or array operands.
    bool isUndefinedTolerated(uint32_t i) const { return graph_->conditionalNodes.test(i); }
    // A float decision, compared with its bounds at 1e-8.
    bool isFloatDecision(uint32_t i) const { return graph_->kind[i] == kindFloat; }

    // --- Bounds and violations ---
    // Whether the word lies outside the node's bounds: integers exactly (an
    // undefined bound is no bound, the undefined value is below every
    // defined lower bound), doubles with the tolerance (NaN is out), other
    // types and fixed nodes never.
    bool isOutOfBounds(uint32_t i, int64_t word) const;
    // Distance of an integer word to the bounds; an undefined word is 1
    // (0 when the node tolerates it).
    int64_t intBoundViolation(uint32_t i, int64_t word) const;
    // The same for a double; NaN is 1.0 (0.0 when tolerated).
    double doubleBoundViolation(uint32_t i, double x) const;
    bool isAtUpperBound(uint32_t i) const;
    bool isAtLowerBound(uint32_t i) const;
    bool isAtUpperBoundDefined(uint32_t i) const;
    bool isAtLowerBoundDefined(uint32_t i) const;
    bool isFixed(uint32_t i) const;

    // --- Moves ---
    // Sets decision i through the propagation (the integer or double setter by type).
    void setDecisionValue(uint32_t i, int64_t word);
    // Evaluates the move up to a level (-1: the last); false when cut off.
    bool propagate(int32_t level) { return propagation_.propagate(*this, level); }
    // Accepts the move.
    void commit() { propagation_.commit(*this); }
    // Rejects the move: every scheduled node rolls back.
    void rollback();

    // Runs Node::init on every node of level at least minLevel, in rank order.
    void initNodes(uint32_t minLevel);
    // Makes the committed state that of the solution.
    void loadSolution(LoadableSolution& solution);
    // "obj = (...)" of the tentative objectives, or "infeas : " and the
    // violation text.
    std::string toString() const;
    // True when every node that the propagation keeps current (evaluated, up
    // to the level limit) is correctly committed with equal committed and
    // tentative values, and the two counters are equal.
    bool isCorrectlyCommitted();

    // --- Queries of the search ---
    uint32_t nbBoolDecisions() const;
    uint32_t nbIntDecisions() const;
    uint32_t nbFloatDecisions() const;
    uint32_t nbScalarDecisions() const;
    // Coefficient of operand k: the weight of a weighted sum, 1.0 otherwise.
    double operandCoefficient(uint32_t i, uint32_t k) const;
    // The tentative violation of a counted level-0 node; false otherwise.
    bool isTViolated(uint32_t i);

    // --- Picks: a decision whose change moves node i the named way ---
    // The depth of nested picks is bounded (kMaxPickDepth); a double decision
    // is never answered.
    static constexpr uint32_t kMaxPickDepth = 500;
    bool pickIncrease(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickDecrease(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickChange(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickIncreaseRandomOperand(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickChangeRandomOperand(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickDecreaseDifference(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickIncreaseDifference(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickNarrowDifference(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickWidenDifference(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickDecreaseDoubleDifference(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickIncreaseDoubleDifference(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickNarrowDoubleDifference(uint32_t i, uint32_t& decision, uint32_t& seed);
    bool pickWidenDoubleDifference(uint32_t i, uint32_t& decision, uint32_t& seed);
    uint32_t pickDepth() const { return pickDepth_; }

    // --- Subsets of node i's operand positions through a predicate
    // pred(dag, i, k) -> bool ---
    template <typename S, typename Pred>
    void fillSubset(S& s, uint32_t i, Pred pred) {
        tarvek::fillSubset(s, operandCount(i), [&](uint32_t k) { return pred(*this, i, k); });
    }
    template <typename S, typename Pred>
    bool checkSubset(const S& s, uint32_t i, Pred pred) {
        return tarvek::checkSubset(s, operandCount(i), [&](uint32_t k) { return pred(*this, i, k); });
    }
    template <typename S, typename Pred>
    void addMembersWhere(S& s, uint32_t i, Pred pred) {
        tarvek::addMembersWhere(s, operandCount(i), [&](uint32_t k) { return pred(*this, i, k); });
    }
    template <typename S, typename Pred>
    void removeMembersUnless(S& s, uint32_t i, Pred pred) {
        tarvek::removeMembersUnless(s, operandCount(i), [&](uint32_t k) { return pred(*this, i, k); });
    }
    // Asks a random member operand for an increase (decrease); false without
    // a draw when the subset is empty.
    template <typename S>
    bool pickIncreaseInMask(uint32_t i, uint32_t& decision, uint32_t& seed, const S& s) {
        if (s.count() == 0) return false;
        uint32_t p = s.randomMember(seed, operandCount(i));
        return pickIncrease(operand(i, p), decision, seed);
    }
    template <typename S>
    bool pickDecreaseInMask(uint32_t i, uint32_t& decision, uint32_t& seed, const S& s) {
        if (s.count() == 0) return false;
        uint32_t p = s.randomMember(seed, operandCount(i));
        return pickDecrease(operand(i, p), decision, seed);
    }

    // --- Arrays and user functions ---
    // "No array" answered by the resolutions below.
    static constexpr uint32_t kNoArray = UINT32_MAX;
    // The array that the indices of at-node i but the last designate through
    // nested arrays, or kNoArray: committed (tentative for the T forms) index
    // values; the Int forms accept only arrays of booleans or integers.
    uint32_t resolveIntArray(uint32_t i) const;
    uint32_t resolveIntArrayT(uint32_t i) const;
    uint32_t resolveArray(uint32_t i) const;
    uint32_t resolveArrayT(uint32_t i) const;
    // Tentative element v of array a; undefined (NaN) for an index that is
    // not valid or an array of the wrong element type.
    int64_t intArrayElementTValue(uint32_t a, int64_t v) const;
    double arrayElementDoubleTValue(uint32_t a, int64_t v) const;
    // Evaluates the body of user function f for the argument words (integers,
    // or the bits of doubles) and returns f's tentative value; the listeners
    // of f are told afterwards.
    int64_t callFunction(uint32_t f, std::span<const int64_t> arguments);
    double callDoubleFunction(uint32_t f, std::span<const int64_t> arguments);
    // Registers a listener of function node f (not owned).
    void addFunctionListener(uint32_t f, FunctionListener* listener);
    // Forgets a listener of function node f (nothing when it is not one).
    void removeFunctionListener(uint32_t f, FunctionListener* listener);
    // The argument buffer of this thread's native-function calls.
    ExternalBuffer& externalBuffer() { return externalBuffer_; }

    // --- Node-object pools ---
    // Uninitialised memory for one node object of the given size; the memory
    // is released with the Dag, never one object at a time.
    void* allocateNode(size_t size);
    // Ensures a pool record for every size up to the given one.
    void reservePools(size_t size);
    // Number of chunks a pool has allocated so far (for tests and statistics).
    size_t poolChunkCount(size_t size) const { return size < pools_.size() ? pools_[size].chunks.size() : 0; }

private:
    struct PoolRecord {
        std::vector<void*> chunks;
        size_t objectSize = 0;
        uint32_t freeSlots = 0;
        uint32_t capacity = 0;
    };

    uint32_t effectiveLevel() const;
    void destroy();
    void releasePools();

    std::vector<PoolRecord> pools_;
    void* zeroBlock_ = nullptr;
    Propagation propagation_;
    ExternalBuffer externalBuffer_;
    std::vector<ValuePair> values_;
    ViolationCounter committed_;
    ViolationCounter tentative_;
    const DagFixedFields* graph_;
    std::vector<Node*> nodes_;
    // One list per user function, in the order of the graph's function class.
    std::vector<std::vector<FunctionListener*>> functionListeners_;
    uint32_t pickDepth_ = 0;
    RuleEngine ruleEngine_;
    std::unique_ptr<Transaction> baseTransaction_;
    Transaction* currentTransaction_ = nullptr;
};

}  // namespace tarvek
