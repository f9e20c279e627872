#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "nodes/FunctionTermInputs.h"
#include "nodes/FunctionTermPositions.h"
#include "nodes/ListDelta.h"
#include "nodes/NodeList.h"
#include "nodes/NodeResizableList.h"
#include "nodes/NodeValue.h"

namespace tarvek {

class NodeListVar;

// A user function (lambda) of the model: its operands are its parameters
// (NodeFunArg) and, last, the root of its body. The Dag evaluates it on
// demand (Dag::callFunction): it writes the arguments into the parameters,
// evaluates the body in order and reads this node's value, the body's value.
// Function, parameter and body nodes are scratch space of those calls; the
// propagation never evaluates them.
template <typename T>
class NodeFunction final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    // Nothing: the value exists only during a call.
    void init(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

// A parameter of a user function; its value is written by each call.
template <typename T>
class NodeFunArg final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;
};

// A call f(a_1, ..., a_k): operand 0 is the function, then the arguments in
// parameter order. Not incremental: every update calls the function again.
template <typename T>
class NodeFunCall final : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

private:
    std::vector<int64_t> arguments_;
};

// An integer interval [first, end) to iterate over; it has no value.
class NodeRange final : public NodeIterable<long long> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void evaluate(Dag&, uint32_t) override {}
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

    // Takes the bounds from the operands' tentative values.
    void begin(Dag& dag, uint32_t i) override;
    // False when a bound is undefined.
    bool hasNext(Dag& dag, uint32_t i) override;
    long long next(Dag& dag, uint32_t i) override;

private:
    int64_t current_ = 0;
    int64_t end_ = 0;
};

// The aggregates of a function over ranges: operands 0 .. m-2 are ranges,
// iterated nested (operand 0 outermost), the last is the function (for
// double aggregates also a native function). Each value of an outer range
// starts the inner level again from initialValue; an undefined term (NaN)
// ends the aggregate with the undefined value.
//
// Over a single range the terms are combined in a fixed tree: groups of
// kGroup consecutive terms are folded in order (the first group from
// initialValue), then groups of kGroup of those folds, and so on up to one
// value. Up to kGroup terms this is the plain fold in order; beyond, a
// change of one term refolds one group per level instead of every term
// after it, and the evaluation from scratch folds the same tree, so both
// give the same value bit for bit.
//
// Outside any function body the aggregate over one range is incremental: it
// keeps every term f(i) and the folds of the tree, and a move evaluates
// again only the terms whose inputs changed (FunctionTermInputs): the terms
// that read a changed position of a positional list, found through the
// positions each term was seen to read (FunctionTermPositions), all of them
// when a general input changed. A term that reads only list elements takes
// the committed value of the term that read the same elements where there
// is one (a segment moved elsewhere keeps its links), or the same two
// elements exchanged when the body is proven symmetric in them (a reversed
// segment keeps its links' costs); a move described as blocks of the
// committed list carries whole runs of committed terms. Only the groups
// above a changed term are folded again.
template <typename T>
class NodeFunNary : public NodeValue<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    void update(Dag& dag, uint32_t i) override;
    void evaluate(Dag& dag, uint32_t i) override;
    void commit(Dag& dag, uint32_t i) override;
    void rollback(Dag& dag, uint32_t i) override;
    // Also compares every kept term and the value with an evaluation from
    // scratch, bit for bit.
    bool isCorrectlyCommitted(Dag& dag, uint32_t i) override;
    T computeTValue(Dag& dag, uint32_t i) override;

    virtual T initialValue() const = 0;
    virtual T combine(T a, T b) const = 0;

protected:
    // Combines r with terms[0 .. count) in order; undefined at the first
    // undefined term or result. Each class folds with its own combine, so
    // that the loop over the kept terms makes no virtual call per term.
    virtual T foldTerms(T r, const T* terms, uint32_t count) const = 0;
    template <typename Combine>
    static T foldWith(T r, const T* terms, uint32_t count, Combine combine);

private:
    // Terms per group of the combination tree.
    static constexpr uint32_t kGroup = 16;
    // Levels of the tree above the terms; enough for kMaxKeptTerms and for
    // any range evaluated from scratch (64-bit counts).
    static constexpr uint32_t kMaxLevels = 16;
    // The tree over count terms: level l (1 .. levels) has size[l] folds,
    // stored from start[l] in one array of total entries; size[0] = count.
    // The top level has one entry, the value; no level for no term.
    struct TreeShape {
        uint32_t levels = 0;
        uint32_t total = 0;
        uint32_t size[kMaxLevels + 1] = {};
        uint32_t start[kMaxLevels + 1] = {};
        bool operator==(const TreeShape& o) const { return levels == o.levels && size[0] == o.size[0]; }
    };
    static TreeShape shapeOf(uint32_t count);
    // Levels above count terms (0 for none).
    static uint32_t levelsOf(uint64_t count);

    // Ranges longer than this are evaluated from scratch, without terms kept.
    static constexpr int64_t kMaxKeptTerms = int64_t{1} << 26;

    T applyFunction(Dag& dag, uint32_t f);
    // The tentative range [first, first + count) of operand 0; false when
    // it is too long to keep its terms.
    bool tentativeRange(Dag& dag, uint32_t i, int64_t& first, int64_t& count) const;
    // Slots and tables of the positional reads, from inputs_.
    void setUpPositions(Dag& dag);
    // Term f(value) evaluated; records the positions it read, and clears
    // positionsHold when they differ from those recorded before.
    T evaluateTerm(Dag& dag, uint32_t f, int64_t value, bool& positionsHold);
    // The committed term that read the same elements as term value would
    // now, if any. hint: the committed term that the previous term reused,
    // kNoHint before the first; its neighbours are tried first (a shifted
    // or reversed run of links), and it becomes the term found.
    static constexpr int64_t kNoHint = INT64_MIN;
    // Reads per term beyond which no term is looked for element by element.
    static constexpr uint32_t kMostReads = 4;
    // Runs of terms beyond which a described move is followed position by
    // position.
    static constexpr size_t kMostRuns = 16;
    bool reusedTerm(const NodeListVar& list, int64_t value, T& term, int64_t& hint) const;
    // The committed term (its value) whose reads were positions q, in slot
    // order or, for a symmetric body, exchanged; kNoHint when none.
    int64_t committedTermReading(const uint32_t* q) const;
    using Piece = ListDelta<long long>::Piece;
    // Marks the terms that read a position of the blocks of a described
    // move; false when the runs of the terms are too many to follow.
    bool markDescribedMove(std::span<const Piece> pieces);
    // Sets dirty term dirty_[at] and the consecutive dirty terms after it
    // from the committed terms that read their elements through one block
    // of a described move; the number of terms set, 0 when none. A term
    // whose reads all lie in one block that no committed term read reads
    // elements no committed term read either: lost is then set (and the
    // element look-up is not worth trying), and the block and run are kept
    // in the miss so that the next terms of that run in that block are not
    // looked for again (a reversed segment of a body not proven symmetric).
    struct CarryMiss {
        const Piece* block = nullptr;
        int64_t runFirst = 0;
    };
    size_t carryRun(std::span<const Piece> pieces, size_t at, CarryMiss& miss, bool& lost);
    bool generalInputChanged(Dag& dag) const;
    void markDirty(uint32_t k);
    // Puts the tentative terms back to the committed ones.
    void clearTentative();
    // Evaluates the tentative terms and the value; all: every term again.
    void updateTerms(Dag& dag, uint32_t i, bool all);
    void setTValueOf(Dag& dag, uint32_t i, T v);
    // Fold g of level l of a tree of shape s, from the entries below it.
    T foldGroup(const TreeShape& s, const T* terms, const T* tree, uint32_t l, uint32_t g) const;
    // The value of the tree: its top entry, initialValue without terms.
    T rootOf(const TreeShape& s, const T* tree) const;
    // Folds the tentative tree again: every entry, or those above the dirty
    // terms.
    void refoldTree(bool all);
    // Puts the tentative tree back to the committed one.
    void clearTentativeTree();
    // The single-range aggregate from scratch, folded in the tree's order.
    T computeOverRange(Dag& dag, uint32_t i);
    bool sameTerm(T a, T b) const;

    std::vector<NodeIterable<long long>*> iterables_;
    std::vector<int64_t> arguments_;
    // Partial results of the levels during an evaluation.
    std::vector<T> partial_;

    // --- Kept terms (incremental_ only) ---
    bool incremental_ = false;
    // The body gives the same term for the two read elements exchanged.
    bool symmetric_ = false;
    FunctionTermInputs inputs_;
    // The positions each term read, and per slot its index node; scratch
    // for one row.
    FunctionTermPositions positions_;
    std::vector<uint32_t> slotIndex_;
    std::vector<uint32_t> rowScratch_;
    // Committed range, terms and tree.
    int64_t first_ = 0;
    uint32_t count_ = 0;
    std::vector<T> terms_;
    TreeShape shape_;
    std::vector<T> tree_;
    // Tentative range and terms: tTerms_[k] differs from terms_[k] only at
    // the dirty positions.
    int64_t tFirst_ = 0;
    uint32_t tCount_ = 0;
    std::vector<T> tTerms_;
    std::vector<uint32_t> dirty_;
    std::vector<uint8_t> dirtyMark_;
    // How many of the first dirty entries are consecutive ascending terms
    // (the terms over a move's blocks): those are reset or kept as one run.
    size_t dirtyRun_ = 0;
    // Tentative tree: tTree_ differs from tree_ only at the entries listed
    // in treeDirty_, or everywhere when tTreeAll_ (a new shape or every
    // term again).
    TreeShape tShape_;
    std::vector<T> tTree_;
    std::vector<uint32_t> treeDirty_;
    std::vector<uint8_t> treeMark_;
    bool tTreeAll_ = false;
};

template <typename T>
class NodeFunSum final : public NodeFunNary<T> {
public:
    T initialValue() const override { return T{}; }
    T combine(T a, T b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

protected:
    T foldTerms(T r, const T* terms, uint32_t count) const override;
};

template <typename T>
class NodeFunProduct final : public NodeFunNary<T> {
public:
    T initialValue() const override { return T{1}; }
    T combine(T a, T b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

protected:
    T foldTerms(T r, const T* terms, uint32_t count) const override;
};

template <typename T>
class NodeFunMin final : public NodeFunNary<T> {
public:
    T initialValue() const override;
    T combine(T a, T b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

protected:
    T foldTerms(T r, const T* terms, uint32_t count) const override;
};

template <typename T>
class NodeFunMax final : public NodeFunNary<T> {
public:
    T initialValue() const override;
    T combine(T a, T b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

protected:
    T foldTerms(T r, const T* terms, uint32_t count) const override;
};

class NodeFunAnd final : public NodeFunNary<long long> {
public:
    long long initialValue() const override { return 1; }
    long long combine(long long a, long long b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

protected:
    long long foldTerms(long long r, const long long* terms, uint32_t count) const override;
};

class NodeFunOr final : public NodeFunNary<long long> {
public:
    long long initialValue() const override { return 0; }
    long long combine(long long a, long long b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

protected:
    long long foldTerms(long long r, const long long* terms, uint32_t count) const override;
};

class NodeFunXor final : public NodeFunNary<long long> {
public:
    long long initialValue() const override { return 0; }
    long long combine(long long a, long long b) const override;
    void accept(Dag& dag, NodeVisitor& visitor, uint32_t i) override;

protected:
    long long foldTerms(long long r, const long long* terms, uint32_t count) const override;
};

// The array whose element i is f(i), or f(i, previous element) with 0 before
// the first, for every i of a range (operand 0); operand 1 is the function
// (for double arrays also a native function). Every update computes the
// whole sequence again into the tentative list state.
template <typename T>
class NodeFunArray final : public NodeResizableList<T> {
public:
    void checkChildren(Dag& dag, uint32_t i) override;
    void init(Dag& dag, uint32_t i) override;
    void update(Dag& dag, uint32_t i) override;
    void evaluate(Dag& dag, uint32_t i) override;

private:
    template <typename Emit>
    void fill(Dag& dag, uint32_t i, Emit emit);

    NodeIterable<long long>* iterable_ = nullptr;
    std::vector<int64_t> arguments_;
};

extern template class NodeFunction<long long>;
extern template class NodeFunction<double>;
extern template class NodeFunArg<long long>;
extern template class NodeFunArg<double>;
extern template class NodeFunCall<long long>;
extern template class NodeFunCall<double>;
extern template class NodeFunNary<long long>;
extern template class NodeFunNary<double>;
extern template class NodeFunArray<long long>;
extern template class NodeFunArray<double>;

}  // namespace tarvek
