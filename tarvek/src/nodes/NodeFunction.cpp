/*
 * Evaluates function bodies, calls, integer ranges, arrays filled by a function, and aggregates
 * such as sums or minima of a function over ranges. An aggregate over one range can keep its terms
 * and a tree of partial folds. In a move, updateTerms marks the terms that may have changed,
 * copies or recomputes them, and refoldTree folds again the groups above them. Fields with a
 * leading t hold the tentative state and the others the committed one; outside the dirty entries
 * the two agree, and commit or rollback restores that. Aggregates that keep nothing compute the
 * value from scratch with the same combine step.
 */
#include "nodes/NodeFunction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <span>

#include "kernel/KernelError.h"
#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "nodes/NodeArithmetic.h"
#include "nodes/NodeExternalStructure.h"
#include "nodes/NodeListVar.h"
#include "nodes/NodeVisitor.h"

namespace tarvek {

namespace {


template <typename T>
constexpr bool isInt() {
    return std::is_same_v<T, long long>;
}

template <typename T>
T undefinedOf() {
    if constexpr (isInt<T>()) return kIntUndefined;
    else return std::numeric_limits<double>::quiet_NaN();
}

// NaN is the undefined double and the one double that differs from itself, so v != v finds it.
template <typename T>
bool isUndefinedValue(T v) {
    if constexpr (isInt<T>()) return v == kIntUndefined;
    else return v != v;
}

std::string text(Dag& dag, uint32_t i) { return dag.graph().nodeToString(i); }

uint8_t kindOf(Dag& dag, uint32_t node) { return dag.graph().kind[node]; }


// A user function's parameter count; the body is its last operand.
uint32_t parameterCount(Dag& dag, uint32_t f) {
    // The test for 0 keeps the unsigned subtraction from wrapping round.
    const uint32_t n = dag.operandCount(f);
    return n == 0 ? 0 : n - 1;
}

// Calls a native function with the arguments, argument k tagged tags(k).
template <typename Tag>
double callNative(Dag& dag, uint32_t f, const std::vector<int64_t>& arguments, Tag tags) {
    // f must be an external node, since the cast is not checked. The buffer belongs to the Dag and
    // is refilled at each call, so its content lasts only until the next one. Arguments travel as
    // raw 64-bit words: a double is passed as its bit pattern, and the tag tells the function how
    // to read it.
    const auto& s = static_cast<const NodeExternalStructure&>(*dag.graph().structureOf(f));
    ExternalBuffer& buffer = dag.externalBuffer();
    buffer.clear();
    for (size_t k = 0; k < arguments.size(); ++k) buffer.add(tags(k), static_cast<uint64_t>(arguments[k]));
    return s.function()(s.solver(), &buffer, s.userData());
}

}  // namespace

// --- NodeFunction ---

template <typename T>
void NodeFunction<T>::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) < 2)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have at least two children.");
}

// Nothing is computed here, because the body has no meaning until a call has supplied the
// parameters.
template <typename T>
void NodeFunction<T>::init(Dag&, uint32_t) {}

// Passes on the tentative value of the body, the last operand, which therefore has to be evaluated
// first.
template <typename T>
T NodeFunction<T>::computeTValue(Dag& dag, uint32_t i) {
    const uint32_t body = dag.operand(i, dag.operandCount(i) - 1);
    if constexpr (isInt<T>()) return dag.tValue(body);
    else return dag.doubleTValue(body);
}

template <typename T>
void NodeFunction<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunctionInt(*this, i);
    else visitor.visitFunctionDouble(*this, i);
}

// --- NodeFunArg ---

template <typename T>
void NodeFunArg<T>::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 0) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have no children.");
}

template <typename T>
void NodeFunArg<T>::init(Dag&, uint32_t) {}

// The argument has been written into this node's own tentative value, so computing it means
// reading it back; evaluating the node again leaves it unchanged.
template <typename T>
T NodeFunArg<T>::computeTValue(Dag& dag, uint32_t i) {
    if constexpr (isInt<T>()) return dag.tValue(i);
    else return dag.doubleTValue(i);
}

template <typename T>
bool NodeFunArg<T>::isCorrectlyCommitted(Dag&, uint32_t) {
    // The value is whatever the latest call passed, so there is no committed state to compare
    // with.
    return true;
}

template <typename T>
void NodeFunArg<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunArgInt(*this, i);
    else visitor.visitFunArgDouble(*this, i);
}

// --- NodeFunCall ---

template <typename T>
void NodeFunCall<T>::checkChildren(Dag& dag, uint32_t i) {
    // Operand 0 is the function and the arguments follow. A function with the operands x, y, body
    // has two parameters, so a call to it needs m = 3.
    const uint32_t m = dag.operandCount(i);
    if (m < 1) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have at least one child.");
    const uint32_t f = dag.operand(i, 0);
    if constexpr (isInt<T>()) {
        if (kindOf(dag, f) != kindIntFunction)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #0 of ", text(dag, i), " must be an integer function.");
    } else {
        if (kindOf(dag, f) != kindDoubleFunction)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #0 of ", text(dag, i), " must be a double function.");
    }
    // A call writes one argument into each parameter: any other count would
    // write into the body or past the function's operands.
    if (parameterCount(dag, f) != m - 1)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i),
                          " must pass as many arguments as its function has parameters.");
}

template <typename T>
void NodeFunCall<T>::init(Dag& dag, uint32_t i) {
    // The argument buffer gets its size before the base init, and computeTValue then fills it in
    // place without allocating.
    const uint32_t m = dag.operandCount(i);
    arguments_.assign(m == 0 ? 0 : m - 1, 0);
    NodeValue<T>::init(dag, i);
}

template <typename T>
T NodeFunCall<T>::computeTValue(Dag& dag, uint32_t i) {
    // The raw words are copied whatever the type of the operand, so a double argument keeps its
    // bit pattern.
    for (size_t j = 0; j < arguments_.size(); ++j) arguments_[j] = dag.tValue(dag.operand(i, static_cast<uint32_t>(j + 1)));
    const uint32_t f = dag.operand(i, 0);
    if constexpr (isInt<T>()) return dag.callFunction(f, arguments_);
    else return dag.callDoubleFunction(f, arguments_);
}

template <typename T>
void NodeFunCall<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunCallInt(*this, i);
    else visitor.visitFunCallDouble(*this, i);
}

// --- NodeRange ---

void NodeRange::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 2)
        throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have exactly two children.");
    for (uint32_t k = 0; k < 2; ++k)
        if (!dag.isIntegerType(dag.operand(i, k)))
            throw kernelError(QZ_ERROR_INTERNAL, "Children of  ", text(dag, i), " must have an integer domain.");
}

void NodeRange::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitRange(*this, i); }

// Takes both ends once, so a later change of the operands does not affect a loop under way. The
// node has a single cursor, so two loops over the same range node must not overlap.
void NodeRange::begin(Dag& dag, uint32_t i) {
    current_ = dag.tValue(dag.operand(i, 0));
    end_ = dag.tValue(dag.operand(i, 1));
}

// The range is half open: 3 and 6 give 3, 4, 5. An undefined end, or an end at or below the start,
// gives no values.
bool NodeRange::hasNext(Dag&, uint32_t) {
    if (current_ == kIntUndefined || end_ == kIntUndefined) return false;
    return current_ < end_;
}

long long NodeRange::next(Dag&, uint32_t) { return current_++; }

// --- NodeFunNary ---

template <typename T>
void NodeFunNary<T>::checkChildren(Dag& dag, uint32_t i) {
    // The operands are one or more ranges followed by the function. A native function is accepted
    // for the double form only, and it has no parameter count to check.
    const uint32_t m = dag.operandCount(i);
    if (m < 2) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have at least two children.");
    for (uint32_t j = 0; j + 1 < m; ++j)
        if (kindOf(dag, dag.operand(i, j)) != kindRange)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", j, " of ", text(dag, i), " must be a range.");
    const uint32_t f = dag.operand(i, m - 1);
    const uint8_t k = kindOf(dag, f);
    if constexpr (isInt<T>()) {
        if (k != kindIntFunction)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", m - 1, " of ", text(dag, i), " must be an integer function.");
    } else {
        if (k != kindDoubleFunction && k != kindExternal)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #", m - 1, " of ", text(dag, i), " must be a double function.");
    }
    // One parameter per range: any other count would write past the
    // function's parameters.
    if (isUserFunctionKind(k) && parameterCount(dag, f) != m - 1)
        throw kernelError(QZ_ERROR_INTERNAL, "Child #", m - 1, " of ", text(dag, i), " must take one argument per range.");
}

// Resets all kept state and then picks the mode. Terms are kept for a single range outside
// function bodies whose length is within the limit; otherwise the base init evaluates from
// scratch. The kind checks come first because the casts to iterables rely on them.
template <typename T>
void NodeFunNary<T>::init(Dag& dag, uint32_t i) {
    this->checkChildren(dag, i);
    const uint32_t m = dag.operandCount(i);
    arguments_.assign(m - 1, 0);
    partial_.assign(m - 1, T{});
    iterables_.clear();
    for (uint32_t j = 0; j + 1 < m; ++j)
        iterables_.push_back(&static_cast<NodeIterable<long long>&>(dag.node(dag.operand(i, j))));
    const DagFixedFields& g = dag.graph();
    // Inside a function body the node is evaluated once per call of the
    // enclosing function, for other arguments each time: nothing to keep.
    const bool inBody = i < g.argumentDependent.size() && g.argumentDependent.test(i);
    incremental_ = m == 2 && !inBody;
    symmetric_ = false;
    positions_.clear();
    slotIndex_.clear();
    first_ = tFirst_ = 0;
    count_ = tCount_ = 0;
    terms_.clear();
    tTerms_.clear();
    dirty_.clear();
    dirtyMark_.clear();
    dirtyRun_ = 0;
    shape_ = tShape_ = TreeShape{};
    tree_.clear();
    tTree_.clear();
    treeDirty_.clear();
    treeMark_.clear();
    tTreeAll_ = false;
    int64_t first = 0;
    int64_t count = 0;
    if (incremental_) {
        // The order matters: setUpPositions reads the lists that analyse found. tentativeRange
        // then has the last word, as a range that is too long turns the kept state off.
        inputs_.analyse(g, dag.operand(i, 1));
        setUpPositions(dag);
        incremental_ = tentativeRange(dag, i, first, count);
    }
    if (!incremental_) {
        NodeValue<T>::init(dag, i);
        return;
    }
    const size_t n = static_cast<size_t>(count);
    // Makes room for the starting length, so that moves which do not lengthen the range need no
    // allocation in these vectors.
    terms_.reserve(n);
    tTerms_.reserve(n);
    dirtyMark_.reserve(n);
    dirty_.reserve(n);
    const uint32_t entries = shapeOf(static_cast<uint32_t>(count)).total;
    tree_.reserve(entries);
    tTree_.reserve(entries);
    treeMark_.reserve(entries);
    treeDirty_.reserve(entries);
    // Builds the kept state as if all of it had just changed, and commits it so that both states
    // start equal.
    updateTerms(dag, i, true);
    commit(dag, i);
}

// Returns false only for a range longer than kMaxKeptTerms. An undefined or empty range is a valid
// range of zero terms.
template <typename T>
bool NodeFunNary<T>::tentativeRange(Dag& dag, uint32_t i, int64_t& first, int64_t& count) const {
    const uint32_t range = dag.operand(i, 0);
    const int64_t a = dag.tValue(dag.operand(range, 0));
    const int64_t b = dag.tValue(dag.operand(range, 1));
    first = a == kIntUndefined ? 0 : a;
    count = 0;
    if (a == kIntUndefined || b == kIntUndefined || b <= a) return true;
    // The difference is taken unsigned because it can exceed the signed range: from -6e18 to 6e18
    // it is 1.2e19, which fits in 64 unsigned bits only.
    const uint64_t span = static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
    if (span > static_cast<uint64_t>(kMaxKeptTerms)) return false;
    count = static_cast<int64_t>(span);
    return true;
}

// Doubles are compared by their bits, which tells 0.0 from -0.0. Two NaNs count as the same,
// whatever their bits.
template <typename T>
bool NodeFunNary<T>::sameTerm(T a, T b) const {
    if constexpr (isInt<T>()) return a == b;
    else return doubleToWord(a) == doubleToWord(b) || (a != a && b != b);
}

// Flattens the index nodes of all positional lists into slots. If list 0 is read through the nodes
// 7 and 9 and list 1 through 12, slotIndex_ is 7, 9, 12 and the lists of the slots are 0, 0, 1. It
// runs again whenever the set of positional lists changes, since the recorded rows belong to the
// old slots.
template <typename T>
void NodeFunNary<T>::setUpPositions(Dag& dag) {
    slotIndex_.clear();
    std::vector<uint32_t> listOfSlot;
    std::vector<uint32_t> domains;
    const std::vector<FunctionTermInputs::PositionalList>& lists = inputs_.positionalLists();
    for (size_t l = 0; l < lists.size(); ++l) {
        domains.push_back(static_cast<const NodeListVar&>(dag.node(lists[l].list)).domainSize());
        for (uint32_t x : lists[l].slotIndexNodes) {
            slotIndex_.push_back(x);
            listOfSlot.push_back(static_cast<uint32_t>(l));
        }
    }
    positions_.reset(listOfSlot, domains);
    rowScratch_.assign(slotIndex_.size(), 0);
    symmetric_ = inputs_.provesSymmetric(dag.graph());
}

// Calls the function for one range value and records which list positions the body read. The index
// nodes hold the values of this very call, so they must be read after applyFunction and before the
// next term. positionsHold is only ever lowered here: the caller sets it to true and looks at it
// once after a whole batch.
template <typename T>
T NodeFunNary<T>::evaluateTerm(Dag& dag, uint32_t f, int64_t value, bool& positionsHold) {
    arguments_[0] = value;
    const T term = applyFunction(dag, f);
    const uint32_t w = positions_.width();
    if (w == 0) return term;
    for (uint32_t j = 0; j < w; ++j) {
        const int64_t p = dag.tValue(slotIndex_[j]);
        const uint32_t domain = positions_.domainOfList(positions_.listOfSlot(j));
        // An index outside the list's domain is recorded as kNone, a read that finds no element.
        rowScratch_[j] = p < 0 || p >= int64_t{domain} ? FunctionTermPositions::kNone : static_cast<uint32_t>(p);
    }
    if (!positions_.record(value, rowScratch_.data())) positionsHold = false;
    return term;
}

// Looks for a committed term that read the elements this value reads now, and copies its result
// instead of calling the function. That holds only for a body that depends on nothing but those
// elements, which updateTerms checks. hint carries the match of the previous term: if 7 was
// inserted before 5 8 3 and terms read neighbours, the term on (5, 8) matches committed term 0 and
// the next, on (8, 3), matches term 1.
template <typename T>
bool NodeFunNary<T>::reusedTerm(const NodeListVar& list, int64_t value, T& term, int64_t& hint) const {
    constexpr uint32_t kNone = FunctionTermPositions::kNone;
    const uint32_t reads = positions_.width();
    // The bound on reads protects the fixed array below, and a row must exist before it is read. A
    // term with a read outside the list is left to evaluation.
    if (reads > kMostReads || !positions_.has(value) || positions_.readsNone(value)) return false;
    // The elements the term reads now.
    const uint32_t* at = positions_.row(value);
    long long now[kMostReads];
    for (uint32_t j = 0; j < reads; ++j) now[j] = list.tentativeAt(at[j]);
    auto isTerm = [this](int64_t v) {
        return v >= first_ && wrappingSub(v, first_) < static_cast<int64_t>(count_) && positions_.has(v);
    };
    // Committed term other read the same elements, in order or, for a
    // symmetric body, exchanged.
    auto same = [&](int64_t other) {
        if (!isTerm(other)) return false;
        const uint32_t* r = positions_.row(other);
        for (uint32_t j = 0; j < reads; ++j)
            if (r[j] == kNone || list.committedAt(r[j]) != now[j]) return false;
        return true;
    };
    // Compares the first two reads crosswise, so symmetric_ has to go with a body of two reads.
    // After a reversal, a term that read (5, 8) may be found again as (8, 5).
    auto exchanged = [&](int64_t other) {
        if (!symmetric_ || !isTerm(other)) return false;
        const uint32_t* r = positions_.row(other);
        return r[0] != kNone && r[1] != kNone && list.committedAt(r[0]) == now[1] && list.committedAt(r[1]) == now[0];
    };
    auto take = [&](int64_t other) {
        term = terms_[static_cast<size_t>(other - first_)];
        hint = other;
        return true;
    };
    if (hint != kNoHint) {
        const int64_t after = wrappingAdd(hint, 1);
        const int64_t before = wrappingSub(hint, 1);
        // The neighbours of the last match come first. After a shift the matches advance, which
        // same(after) catches; after a reversal they run backwards with the reads exchanged, which
        // exchanged(before) catches.
        if (same(after)) return take(after);
        if (exchanged(before)) return take(before);
        if (same(before)) return take(before);
        if (exchanged(after)) return take(after);
    }
    // The committed terms whose first read found the element, and those
    // whose second read did.
    const int64_t p = list.committedPosition(now[0]);
    // The element was not in the committed list, so no committed term can have read it.
    if (p < 0) return false;
    int64_t found = kNoHint;
    // The callback returns true to end the search. A reader through slot 0 must match in order,
    // one through slot 1 exchanged.
    positions_.findReader(0, static_cast<uint32_t>(p), [&](int64_t v, uint32_t slot) {
        if (!(slot == 0 ? same(v) : slot == 1 && exchanged(v))) return false;
        found = v;
        return true;
    });
    return found != kNoHint && take(found);
}

// Finds the committed term that read exactly the positions q, or returns kNoHint. Unlike
// reusedTerm it compares positions and not elements, so it needs no look at the list. For a
// symmetric body a second search accepts the term that read q[1] and then q[0].
template <typename T>
int64_t NodeFunNary<T>::committedTermReading(const uint32_t* q) const {
    const uint32_t reads = positions_.width();
    auto isTerm = [this](int64_t v) { return v >= first_ && wrappingSub(v, first_) < static_cast<int64_t>(count_); };
    int64_t found = kNoHint;
    positions_.findReader(0, q[0], [&](int64_t v, uint32_t slot) {
        if (slot != 0 || !isTerm(v)) return false;
        const uint32_t* r = positions_.row(v);
        for (uint32_t j = 1; j < reads; ++j)
            if (r[j] != q[j]) return false;
        found = v;
        return true;
    });
    if (found != kNoHint || !symmetric_) return found;
    positions_.findReader(0, q[1], [&](int64_t v, uint32_t slot) {
        if (slot != 0 || !isTerm(v) || positions_.row(v)[1] != q[0]) return false;
        found = v;
        return true;
    });
    return found;
}

// Marks the terms that read a position covered by the moved blocks. It takes the hull of the
// blocks, so starts 10 and 15 with lengths 5 and 3 give [10, 18). A false result means the terms
// could not be described as a few intervals, and the caller then marks them position by position.
// dirty_ must be empty on entry, because the run is written at its front.
template <typename T>
bool NodeFunNary<T>::markDescribedMove(std::span<const Piece> pieces) {
    uint32_t lo = UINT32_MAX;
    uint32_t hi = 0;
    for (const Piece& b : pieces) {
        if (b.length == 0) continue;
        lo = std::min(lo, b.start);
        hi = std::max(hi, b.start + b.length);
    }
    if (lo >= hi) return true;
    // The terms that read a position of [lo, hi), as intervals of values;
    // the longest becomes the run of dirty terms.
    constexpr size_t kMostIntervals = 2 * kMostRuns;
    int64_t from[kMostIntervals];
    int64_t to[kMostIntervals];
    size_t count = 0;
    bool fits = true;
    // Terms from count_ on are new and are marked by updateTerms itself, so the search ends at the
    // shorter of the two lengths.
    const int64_t end = tFirst_ + std::min(tCount_, count_);
    const bool followed = positions_.readersOfSpan(lo, hi, tFirst_, end, [&](int64_t a, int64_t b) {
        if (count == kMostIntervals) {
            fits = false;
            return;
        }
        from[count] = a;
        to[count] = b;
        ++count;
    });
    if (!followed || !fits) return false;
    if (count == 0) return true;
    size_t longest = 0;
    for (size_t k = 1; k < count; ++k)
        if (to[k] - from[k] > to[longest] - from[longest]) longest = k;
    // The longest interval is written in bulk and must take the first dirtyRun_ entries of dirty_,
    // where the other methods expect consecutive terms. With tFirst_ = 0 and the intervals [4, 5)
    // and [7, 20), dirty_ becomes 7 .. 19 followed by 4, and dirtyRun_ is 13.
    const auto first = static_cast<uint32_t>(from[longest] - tFirst_);
    const auto last = static_cast<uint32_t>(to[longest] - tFirst_);
    dirty_.resize(last - first);
    std::iota(dirty_.begin(), dirty_.end(), first);
    std::fill(dirtyMark_.begin() + first, dirtyMark_.begin() + last, uint8_t{1});
    dirtyRun_ = last - first;
    for (size_t k = 0; k < count; ++k) {
        if (k == longest) continue;
        for (int64_t v = from[k]; v < to[k]; ++v) markDirty(static_cast<uint32_t>(v - tFirst_));
    }
    return true;
}

// Copies committed terms for a stretch of consecutive dirty terms starting at dirty_[at] and
// returns how many it filled. 0 means that this term needs another way. lost then says that no
// committed term was found at the matching positions, which spares the caller the search by
// element.
template <typename T>
size_t NodeFunNary<T>::carryRun(std::span<const Piece> pieces, size_t at, CarryMiss& miss, bool& lost) {
    lost = false;
    const uint32_t k = dirty_[at];
    const int64_t v = tFirst_ + k;
    if (k >= count_ || !positions_.has(v)) return 0;
    const uint32_t reads = positions_.width();
    const uint32_t* p = positions_.row(v);
    // The block that holds the first read; every read must lie in it.
    const Piece* b = nullptr;
    for (const Piece& x : pieces) {
        if (p[0] >= x.start && p[0] - x.start < x.length) {
            b = &x;
            break;
        }
    }
    if (b == nullptr) return 0;
    // Where the elements read now stood in the committed list.
    uint32_t q[kMostReads];
    for (uint32_t j = 0; j < reads; ++j) {
        if (p[j] < b->start || p[j] - b->start >= b->length) return 0;
        const uint32_t inside = p[j] - b->start;
        // Maps a position in the block back to the committed list. For a block that starts at 10,
        // comes from 4 and has length 5, position 11 came from 5, or from 7 when the block is
        // reversed.
        q[j] = b->reversed ? b->from + b->length - 1 - inside : b->from + inside;
    }
    const FunctionTermPositions::Run& run = positions_.runOf(v);
    // One failed search stands for the other terms of the same run in the same block, so it is not
    // repeated for each of them.
    if (miss.block == b && miss.runFirst == run.first) {
        lost = true;
        return 0;
    }
    const int64_t other = committedTermReading(q);
    if (other == kNoHint) {
        miss = {b, run.first};
        lost = true;
        return 0;
    }
    const auto kOther = static_cast<int64_t>(other - first_);
    // Along a run of terms the reads move by its step; through the block
    // they move the same way (reversed: the other way), which is the step
    // of the committed run read forwards or backwards.
    const FunctionTermPositions::Run& source = positions_.runOf(other);
    // A single term can be copied at once. More follow only when both terms lie on runs with a
    // step, and then most is cut down by each limit in turn: the two runs, the block for each
    // read, the committed terms and the tentative ones. Leaving out a limit would copy terms that
    // read something else.
    int64_t most = 1;
    int64_t direction = 1;
    if (run.step != 0 && source.step != 0) {
        // The sign tells which way to walk the committed terms. With both steps 1 and a reversed
        // block it is -1, so if target 10 takes committed term 8, targets 11 and 12 take 7 and 6.
        direction = int64_t{run.step} * (b->reversed ? -1 : 1) * source.step;
        most = run.last - v + 1;
        most = std::min(most, direction > 0 ? source.last - other + 1 : other - source.first + 1);
        for (uint32_t j = 0; j < reads; ++j)
            most = std::min(most, run.step > 0 ? int64_t{b->start} + b->length - p[j] : int64_t{p[j]} - b->start + 1);
        most = std::min(most, direction > 0 ? static_cast<int64_t>(count_) - kOther : kOther + 1);
        most = std::min(most, static_cast<int64_t>(tCount_) - k);
        if (at < dirtyRun_) {
            // Inside the run the dirty terms are consecutive by construction.
            most = std::min(most, static_cast<int64_t>(dirtyRun_ - at));
        } else {
            // Past the leading run the dirty terms can stand in any order, so only those that
            // follow one another are taken. The caller skips as many entries of dirty_ as were
            // copied, and a gap would leave a term unfilled.
            int64_t n = 1;
            while (n < most && at + n < dirty_.size() && dirty_[at + n] == k + n) ++n;
            most = n;
        }
    }
    const T* source0 = terms_.data() + kOther;
    T* target = tTerms_.data() + k;
    if (direction > 0) {
        std::copy(source0, source0 + most, target);
    } else {
        for (int64_t t = 0; t < most; ++t) target[t] = source0[-t];
    }
    return static_cast<size_t>(most);
}

// Tells whether an input that cannot be tied to single terms has changed, in which case all terms
// are stale. A scheduled scalar counts only if its value differs; any other scheduled input counts
// as changed.
template <typename T>
bool NodeFunNary<T>::generalInputChanged(Dag& dag) const {
    const Propagation& propagation = dag.propagation();
    const std::vector<uint32_t>& general = inputs_.generalInputs();
    const std::vector<uint8_t>& scalar = inputs_.generalIsScalar();
    for (size_t k = 0; k < general.size(); ++k) {
        const uint32_t u = general[k];
        if (!propagation.isScheduled(u)) continue;
        if (!scalar[k] || dag.tValue(u) != dag.value(u)) return true;
    }
    return false;
}

// The mark keeps each term in dirty_ once. k must be below the size of dirtyMark_, which
// updateTerms ensures by resizing before it marks.
template <typename T>
void NodeFunNary<T>::markDirty(uint32_t k) {
    if (dirtyMark_[k]) return;
    dirtyMark_[k] = 1;
    dirty_.push_back(k);
}

// Gives the dirty tentative terms their committed values back and empties the dirty lists. Terms
// from count_ on have no committed value and stay stale: with count_ = 10 and a run over 8 .. 12,
// only 8 and 9 are copied, but all five marks are cleared. tFirst_ and tCount_ are left to the
// caller.
template <typename T>
void NodeFunNary<T>::clearTentative() {
    if (dirtyRun_ > 0) {
        const uint32_t from = dirty_[0];
        const auto to = static_cast<uint32_t>(from + dirtyRun_);
        if (from < count_)
            std::copy(terms_.begin() + from, terms_.begin() + std::min(to, count_), tTerms_.begin() + from);
        std::fill(dirtyMark_.begin() + from, dirtyMark_.begin() + to, uint8_t{0});
    }
    for (size_t at = dirtyRun_; at < dirty_.size(); ++at) {
        const uint32_t k = dirty_[at];
        if (k < count_) tTerms_[k] = terms_[k];
        dirtyMark_[k] = 0;
    }
    dirty_.clear();
    dirtyRun_ = 0;
    clearTentativeTree();
}

template <typename T>
void NodeFunNary<T>::clearTentativeTree() {
    // After a full refold treeDirty_ does not list what changed, so the whole committed tree is
    // copied back.
    if (tTreeAll_) {
        std::copy_n(tree_.data(), shape_.total, tTree_.data());
        tTreeAll_ = false;
    } else {
        for (uint32_t e : treeDirty_) tTree_[e] = tree_[e];
    }
    for (uint32_t e : treeDirty_) treeMark_[e] = 0;
    treeDirty_.clear();
    tShape_ = shape_;
}

// Counts how often the terms must be grouped until one group is left. If kGroup were 8, 100 terms
// would give 13, 2 and 1 groups, so 3 levels. A single term still takes one level.
template <typename T>
uint32_t NodeFunNary<T>::levelsOf(uint64_t count) {
    if (count == 0) return 0;
    uint32_t levels = 1;
    for (uint64_t n = (count + kGroup - 1) / kGroup; n > 1; n = (n + kGroup - 1) / kGroup) ++levels;
    return levels;
}

// Lays the levels out one after another in a single array; the terms are level 0 and lie outside
// it. If kGroup were 8, 100 terms would give the sizes 13, 2, 1, the starts 0, 13, 15 and a total
// of 16.
template <typename T>
typename NodeFunNary<T>::TreeShape NodeFunNary<T>::shapeOf(uint32_t count) {
    TreeShape s;
    s.levels = levelsOf(count);
    s.size[0] = count;
    for (uint32_t l = 1; l <= s.levels; ++l) {
        s.size[l] = (s.size[l - 1] + kGroup - 1) / kGroup;
        s.start[l] = s.total;
        s.total += s.size[l];
    }
    return s;
}

// Only the very first group of terms starts from initialValue(); the others start from their own
// first entry, so the initial value enters the result once. computeOverRange groups in the same
// way. This matters for doubles, where another grouping of the same terms can round differently.
template <typename T>
T NodeFunNary<T>::foldGroup(const TreeShape& s, const T* terms, const T* tree, uint32_t l, uint32_t g) const {
    const T* below = l == 1 ? terms : tree + s.start[l - 1];
    const uint32_t from = g * kGroup;
    const uint32_t to = std::min(from + kGroup, s.size[l - 1]);
    if (l == 1 && g == 0) return foldTerms(initialValue(), below, to);
    return foldTerms(below[from], below + from + 1, to - from - 1);
}

template <typename T>
T NodeFunNary<T>::rootOf(const TreeShape& s, const T* tree) const {
    return s.levels == 0 ? initialValue() : tree[s.start[s.levels]];
}

// Expects tShape_ and the tentative terms to be final. Both tree arrays grow together, so that
// commit can copy into tree_ without resizing it.
template <typename T>
void NodeFunNary<T>::refoldTree(bool all) {
    const TreeShape& s = tShape_;
    if (tTree_.size() < s.total) {
        tree_.resize(s.total);
        tTree_.resize(s.total);
        treeMark_.resize(s.total, 0);
    }
    if (all) {
        // The flag makes commit and clearTentativeTree copy the whole tree, since the entries
        // written below are not listed. The levels go upwards because each one folds the one
        // beneath it.
        tTreeAll_ = true;
        for (uint32_t l = 1; l <= s.levels; ++l)
            for (uint32_t g = 0; g < s.size[l]; ++g) tTree_[s.start[l] + g] = foldGroup(s, tTerms_.data(), tTree_.data(), l, g);
        return;
    }
    // Level by level: the groups above the dirty entries of the level below,
    // each listed once.
    auto mark = [this](uint32_t e) {
        if (treeMark_[e]) return;
        treeMark_[e] = 1;
        treeDirty_.push_back(e);
    };
    if (s.levels == 0) return;
    uint32_t lastGroup = UINT32_MAX;
    size_t at = 0;
    if (dirtyRun_ > 0) {
        // The groups over the run of consecutive dirty terms, in order.
        const uint32_t from = dirty_[0];
        const uint32_t to = std::min(static_cast<uint32_t>(from + dirtyRun_), tCount_);
        // Jumps from group to group instead of visiting each term. If kGroup were 8, a run from 6
        // up to 20 would visit 6, 8 and 16 and mark the groups 0, 1 and 2.
        for (uint32_t k = from; k < to; k = (k / kGroup + 1) * kGroup) {
            lastGroup = k / kGroup;
            mark(s.start[1] + lastGroup);
        }
        at = dirtyRun_;
    }
    for (; at < dirty_.size(); ++at) {
        const uint32_t k = dirty_[at];
        // A dirty term past the new end belongs to no group. Testing the last group saves a call
        // to mark for neighbours, while treeMark_ catches the other repeats.
        if (k >= tCount_ || k / kGroup == lastGroup) continue;
        lastGroup = k / kGroup;
        mark(s.start[1] + lastGroup);
    }
    size_t begin = 0;
    // treeDirty_ doubles as the work list: entries begin .. end belong to level l, and their
    // parents are appended behind them for the next round. A level is thus complete before
    // anything above it is folded.
    for (uint32_t l = 1; l <= s.levels; ++l) {
        const size_t end = treeDirty_.size();
        for (size_t r = begin; r < end; ++r) {
            const uint32_t e = treeDirty_[r];
            const uint32_t g = e - s.start[l];
            tTree_[e] = foldGroup(s, tTerms_.data(), tTree_.data(), l, g);
            if (l < s.levels) mark(s.start[l + 1] + g / kGroup);
        }
        begin = end;
    }
}

// Doubles go through truncate before they are stored, so isCorrectlyCommitted has to truncate its
// fresh value before comparing.
template <typename T>
void NodeFunNary<T>::setTValueOf(Dag& dag, uint32_t i, T v) {
    if constexpr (isInt<T>()) dag.setTValue(i, v);
    else dag.setTValue(i, doubleToWord(truncate(v)));
}

// Stops at the first undefined value, whether it is the start, a term or a result. Terms are
// tested here because not all combine methods test their second argument.
template <typename T>
template <typename Combine>
T NodeFunNary<T>::foldWith(T r, const T* terms, uint32_t count, Combine combine) {
    if (isUndefinedValue(r)) return undefinedOf<T>();
    for (uint32_t k = 0; k < count; ++k) {
        const T b = terms[k];
        if (isUndefinedValue(b)) return undefinedOf<T>();
        r = combine(r, b);
        if (isUndefinedValue(r)) return undefinedOf<T>();
    }
    return r;
}

// Brings the tentative terms, tree and value up to date; all asks for each term anew. It begins by
// dropping earlier tentative work, so a second update in one move starts from the committed state
// again.
template <typename T>
void NodeFunNary<T>::updateTerms(Dag& dag, uint32_t i, bool all) {
    clearTentative();
    int64_t first = 0;
    int64_t count = 0;
    if (!tentativeRange(dag, i, first, count)) {
        // Too long a range to keep: from scratch from now on.
        incremental_ = false;
        NodeValue<T>::evaluate(dag, i);
        return;
    }
    tFirst_ = first;
    tCount_ = static_cast<uint32_t>(count);
    // These arrays grow and are not cut when the range shrinks, so tCount_, not their size, says
    // how many terms count.
    if (tTerms_.size() < tCount_) {
        tTerms_.resize(tCount_);
        dirtyMark_.resize(tCount_, 0);
    }
    // The position tables span the values of the ranges seen, a few times
    // the longest: a range that wanders further makes its lists general.
    positions_.setSpanLimit(std::max<int64_t>(4096, 4 * static_cast<int64_t>(std::max(tCount_, count_))));
    const bool generalChanged = !all && generalInputChanged(dag);
    // Terms are stored by their offset from the start of the range. If the start moves, offset k
    // stands for another value and no kept term is in its place.
    all = all || generalChanged || (count_ > 0 && tCount_ > 0 && tFirst_ != first_);
    const std::vector<FunctionTermInputs::PositionalList>& lists = inputs_.positionalLists();
    // A move described as blocks of the committed list (a reversal, a
    // rotation) of a list whose terms read only its elements: the terms of
    // a run that read the blocks form intervals, and inside a block they
    // are committed terms, found by position; only the terms across the
    // blocks' ends are looked for element by element.
    std::span<const Piece> pieces;
    if (!all && inputs_.readsElementsOnly() && positions_.width() <= kMostReads &&
        positions_.runCount() <= kMostRuns) {
        pieces = static_cast<const NodeListVar&>(dag.node(lists[0].list)).delta.pieces();
        if (!pieces.empty() && !markDescribedMove(pieces)) {
            clearTentative();
            pieces = {};
        }
    }
    if (pieces.empty() && !all) {
        for (size_t l = 0; l < lists.size() && !all; ++l) {
            const auto& list = static_cast<const NodeListVar&>(dag.node(lists[l].list));
            const std::vector<uint32_t>& changed = list.delta.changedPositions;
            // With as many changed positions as terms, looking up the readers is not worth it, and
            // all terms are computed.
            if (changed.size() >= tCount_) {
                all = true;
                break;
            }
            for (uint32_t position : changed)
                positions_.findReader(static_cast<uint32_t>(l), position, [&](int64_t v, uint32_t) {
                    // The position tables remember values from earlier ranges too, so a reader may
                    // lie outside the current one. Returning false makes the search go on to the
                    // remaining readers.
                    const int64_t k = wrappingSub(v, tFirst_);
                    if (k >= 0 && k < static_cast<int64_t>(tCount_)) markDirty(static_cast<uint32_t>(k));
                    return false;
                });
        }
    }
    if (all) {
        // Partial marks are dropped first, including a leading run, so that dirty_ lists the terms
        // once each and in order.
        clearTentative();
        pieces = {};
        for (uint32_t k = 0; k < tCount_; ++k) markDirty(k);
    } else {
        // A longer range adds terms that have no committed value, so they are dirty even when no
        // input changed.
        for (uint32_t k = count_; k < tCount_; ++k) markDirty(k);
    }

    const uint32_t f = dag.operand(i, 1);
    // Terms may be exchanged by their elements only if the body reads nothing else; then lists[0]
    // is the list to compare with.
    const bool reuse = !all && inputs_.readsElementsOnly();
    bool positionsHold = true;
    int64_t hint = kNoHint;
    const NodeListVar* readList = reuse ? &static_cast<const NodeListVar&>(dag.node(lists[0].list)) : nullptr;
    CarryMiss miss;
    for (size_t at = 0; at < dirty_.size(); ++at) {
        const uint32_t k = dirty_[at];
        if (k >= tCount_) continue;
        bool lost = false;
        if (!pieces.empty()) {
            // The cheapest source comes first: a stretch carried from the committed terms, then a
            // single term with the same elements, then a call of the function. The loop itself
            // advances by one, hence carried - 1.
            if (const size_t carried = carryRun(pieces, at, miss, lost)) {
                at += carried - 1;
                continue;
            }
        }
        const int64_t value = tFirst_ + k;
        T term;
        if (!(reuse && !lost && k < count_ && reusedTerm(*readList, value, term, hint)))
            term = evaluateTerm(dag, f, value, positionsHold);
        tTerms_[k] = term;
    }
    // The terms computed so far may rest on wrong marks, so all are redone. Once no slot is left,
    // evaluateTerm returns before it records anything, and the second pass cannot end up here.
    if (!positionsHold) {
        // A read whose positions are not those it was seen to read (or a
        // range spread too wide to record): its list becomes a general
        // input.
        inputs_.dropPositional();
        setUpPositions(dag);
        updateTerms(dag, i, true);
        return;
    }
    tShape_ = shapeOf(tCount_);
    // Another number of terms changes the level sizes and offsets, so old entries would sit in the
    // wrong place and the whole tree is folded.
    refoldTree(all || !(tShape_ == shape_));
    setTValueOf(dag, i, rootOf(tShape_, tTree_.data()));
}

template <typename T>
void NodeFunNary<T>::update(Dag& dag, uint32_t i) {
    if (incremental_) updateTerms(dag, i, false);
    else NodeValue<T>::evaluate(dag, i);
}

// Unlike update, this trusts no kept term and computes each one again.
template <typename T>
void NodeFunNary<T>::evaluate(Dag& dag, uint32_t i) {
    if (incremental_) updateTerms(dag, i, true);
    else NodeValue<T>::evaluate(dag, i);
}

// Copies just the dirty terms and tree entries, so its cost follows the size of the move unless
// the whole tree was refolded. shape_, first_ and count_ change last and make the tentative state
// the new base.
template <typename T>
void NodeFunNary<T>::commit(Dag& dag, uint32_t i) {
    NodeValue<T>::commit(dag, i);
    if (!incremental_) return;
    if (terms_.size() < tCount_) terms_.resize(tCount_);
    if (dirtyRun_ > 0) {
        const uint32_t from = dirty_[0];
        const auto to = static_cast<uint32_t>(from + dirtyRun_);
        std::fill(dirtyMark_.begin() + from, dirtyMark_.begin() + to, uint8_t{0});
        if (from < tCount_)
            std::copy(tTerms_.begin() + from, tTerms_.begin() + std::min(to, tCount_), terms_.begin() + from);
    }
    // The mark is cleared even for a term past the new end; left set, it would stop markDirty from
    // listing that term in a later move.
    for (size_t at = dirtyRun_; at < dirty_.size(); ++at) {
        const uint32_t k = dirty_[at];
        dirtyMark_[k] = 0;
        if (k < tCount_) terms_[k] = tTerms_[k];
    }
    dirty_.clear();
    dirtyRun_ = 0;
    if (tTreeAll_) {
        std::copy_n(tTree_.data(), tShape_.total, tree_.data());
        tTreeAll_ = false;
    } else {
        for (uint32_t e : treeDirty_) tree_[e] = tTree_[e];
    }
    for (uint32_t e : treeDirty_) treeMark_[e] = 0;
    treeDirty_.clear();
    shape_ = tShape_;
    first_ = tFirst_;
    count_ = tCount_;
}

// The recorded positions need no undoing: a range value is expected to read the same positions
// each time, and when one does not, updateTerms drops the positional lists.
template <typename T>
void NodeFunNary<T>::rollback(Dag& dag, uint32_t i) {
    NodeValue<T>::rollback(dag, i);
    if (!incremental_) return;
    clearTentative();
    tFirst_ = first_;
    tCount_ = count_;
}

// Compares three ways: the value with a computation from scratch, each kept term with a new call,
// and each tree entry with a new fold. The start of the range is not compared when there are no
// terms, as it has no effect then.
template <typename T>
bool NodeFunNary<T>::isCorrectlyCommitted(Dag& dag, uint32_t i) {
    if (!incremental_) return NodeValue<T>::isCorrectlyCommitted(dag, i);
    const T fresh = computeTValue(dag, i);
    if constexpr (isInt<T>()) {
        if (dag.value(i) != fresh) return false;
    } else {
        if (!sameTerm(dag.doubleValue(i), truncate(fresh))) return false;
    }
    int64_t first = 0;
    int64_t count = 0;
    if (!tentativeRange(dag, i, first, count) || count != static_cast<int64_t>(count_) ||
        (count_ > 0 && first != first_) || !dirty_.empty())
        return false;
    const uint32_t f = dag.operand(i, 1);
    // Every committed term has its positions recorded, and reads them.
    bool positionsHold = true;
    for (uint32_t k = 0; k < count_; ++k) {
        if (positions_.width() > 0 && !positions_.has(first_ + k)) return false;
        const T term = evaluateTerm(dag, f, first_ + k, positionsHold);
        if (!sameTerm(term, terms_[k]) || !sameTerm(tTerms_[k], terms_[k])) return false;
    }
    const TreeShape s = shapeOf(count_);
    if (!(s == shape_) || !(tShape_ == shape_) || tTreeAll_ || !treeDirty_.empty()) return false;
    for (uint32_t l = 1; l <= s.levels; ++l)
        for (uint32_t g = 0; g < s.size[l]; ++g) {
            const uint32_t e = s.start[l] + g;
            if (!sameTerm(foldGroup(s, terms_.data(), tree_.data(), l, g), tree_[e]) || !sameTerm(tTree_[e], tree_[e]))
                return false;
        }
    return positionsHold;
}

// The arguments of an aggregate are range values, so a native function gets them all tagged as
// integers.
template <typename T>
T NodeFunNary<T>::applyFunction(Dag& dag, uint32_t f) {
    if constexpr (isInt<T>()) {
        return dag.callFunction(f, arguments_);
    } else {
        if (isUserFunctionKind(kindOf(dag, f))) return dag.callDoubleFunction(f, arguments_);
        return callNative(dag, f, arguments_, [](size_t) { return ExternalBuffer::kTagInt; });
    }
}

// Gives the same grouping as the kept tree without storing terms. If kGroup were 8, ten terms
// would need two levels: the first eight fold into one entry of level 2, the last two stay in
// partial[1] until the closing loop adds them as the second entry.
template <typename T>
T NodeFunNary<T>::computeOverRange(Dag& dag, uint32_t i) {
    // Streams the terms through one partial fold per level of the tree: a
    // full group of level l becomes the next entry of level l + 1.
    const uint32_t range = dag.operand(i, 0);
    const int64_t a = dag.tValue(dag.operand(range, 0));
    const int64_t b = dag.tValue(dag.operand(range, 1));
    if (a == kIntUndefined || b == kIntUndefined || b <= a) return initialValue();
    const uint32_t levels = levelsOf(static_cast<uint64_t>(b) - static_cast<uint64_t>(a));
    const uint32_t f = dag.operand(i, 1);
    T partial[kMaxLevels + 1];
    uint32_t filled[kMaxLevels + 1] = {};
    bool firstGroup = true;
    // Adds entry x to level l; false once the value is undefined.
    auto add = [&](uint32_t l, T x) {
        for (;;) {
            if (filled[l] > 0) {
                partial[l] = combine(partial[l], x);
                if (isUndefinedValue(partial[l])) return false;
            } else if (l == 1 && firstGroup) {
                partial[l] = combine(initialValue(), x);
                if (isUndefinedValue(partial[l])) return false;
            } else {
                partial[l] = x;
            }
            // The top level has no level above it, so it takes entries without being passed on. A
            // full lower level is emptied and its fold becomes the x of the next one.
            if (++filled[l] < kGroup || l == levels) return true;
            if (l == 1) firstGroup = false;
            filled[l] = 0;
            x = partial[l];
            ++l;
        }
    };
    for (int64_t v = a; v < b; ++v) {
        arguments_[0] = v;
        const T term = applyFunction(dag, f);
        if (isUndefinedValue(term) || !add(1, term)) return undefinedOf<T>();
    }
    // Passes the unfinished groups upwards, lowest level first. An add may fill a level and empty
    // it again, which is why levels with nothing in them are skipped.
    for (uint32_t l = 1; l < levels; ++l) {
        if (filled[l] == 0) continue;
        filled[l] = 0;
        if (l == 1) firstGroup = false;
        if (!add(l + 1, partial[l])) return undefinedOf<T>();
    }
    return partial[levels];
}

template <typename T>
T NodeFunNary<T>::computeTValue(Dag& dag, uint32_t i) {
    if (iterables_.size() == 1) return computeOverRange(dag, i);
    // The nested loops over the ranges, kept as an explicit stack of partial
    // results: level d iterates range d; the level below the last range is
    // the function.
    const uint32_t levels = static_cast<uint32_t>(iterables_.size());
    const uint32_t f = dag.operand(i, levels);
    uint32_t d = 0;
    bool descending = true;
    T carry{};
    for (;;) {
        if (descending) {
            if (d == levels) {
                carry = applyFunction(dag, f);
                descending = false;
                continue;
            }
            const uint32_t range = dag.operand(i, d);
            iterables_[d]->begin(dag, range);
            partial_[d] = initialValue();
            // An empty range yields the initial value as the result of its level, and the function
            // is not called.
            if (!iterables_[d]->hasNext(dag, range)) {
                carry = partial_[d];
                descending = false;
                continue;
            }
            arguments_[d] = iterables_[d]->next(dag, range);
            ++d;
            continue;
        }
        // carry is the result of level d.
        if (d == 0) return carry;
        const uint32_t p = d - 1;
        // An undefined result ends all loops at once. The range cursors stay where they are, which
        // does no harm because begin sets them again.
        if (isUndefinedValue(carry)) return undefinedOf<T>();
        partial_[p] = combine(partial_[p], carry);
        if (isUndefinedValue(partial_[p])) return undefinedOf<T>();
        const uint32_t range = dag.operand(i, p);
        // Another value starts the inner ranges afresh. Over 0 .. 1 and 0 .. 2 the calls are
        // (0,0), (0,1), (0,2), (1,0), (1,1), (1,2). When range p is used up, its partial result
        // becomes the carry for the level above.
        if (iterables_[p]->hasNext(dag, range)) {
            arguments_[p] = iterables_[p]->next(dag, range);
            descending = true;
        } else {
            carry = partial_[p];
            d = p;
        }
    }
}

template <typename T>
T NodeFunSum<T>::foldTerms(T r, const T* terms, uint32_t count) const {
    if constexpr (!isInt<T>()) {
        // NaN, the undefined double, stays NaN through every later addition:
        // one test after the plain sum finds what a test per term would,
        // and the sums are the same additions in the same order.
        for (uint32_t k = 0; k < count; ++k) r += terms[k];
        return isUndefinedValue(r) ? undefinedOf<T>() : r;
    } else {
        return this->foldWith(r, terms, count, [this](T a, T b) { return combine(a, b); });
    }
}

template <typename T>
T NodeFunSum<T>::combine(T a, T b) const {
    if constexpr (isInt<T>()) return extendedAdd(a, b);
    else return a + b;
}

template <typename T>
T NodeFunProduct<T>::foldTerms(T r, const T* terms, uint32_t count) const {
    return this->foldWith(r, terms, count, [this](T a, T b) { return combine(a, b); });
}

template <typename T>
T NodeFunProduct<T>::combine(T a, T b) const {
    if constexpr (isInt<T>()) return extendedMul(a, b);
    else return a * b;
}

// Plus infinity leaves the first term unchanged when combined, and it is the minimum of an empty
// range.
template <typename T>
T NodeFunMin<T>::initialValue() const {
    if constexpr (isInt<T>()) return kIntPlusInfinity;
    else return std::numeric_limits<double>::infinity();
}

template <typename T>
T NodeFunMin<T>::foldTerms(T r, const T* terms, uint32_t count) const {
    return this->foldWith(r, terms, count, [this](T a, T b) { return combine(a, b); });
}

template <typename T>
T NodeFunMin<T>::combine(T a, T b) const {
    if constexpr (isInt<T>()) {
        // Only a is tested here; foldWith, computeOverRange and computeTValue test the incoming
        // term before they combine it.
        if (a == kIntUndefined) return kIntUndefined;
        return b < a ? b : a;
    } else {
        return doubleMin(a, b);
    }
}

// Minus infinity plays the same part for the maximum, including the result of an empty range.
template <typename T>
T NodeFunMax<T>::initialValue() const {
    if constexpr (isInt<T>()) return kIntMinusInfinity;
    else return -std::numeric_limits<double>::infinity();
}

template <typename T>
T NodeFunMax<T>::foldTerms(T r, const T* terms, uint32_t count) const {
    return this->foldWith(r, terms, count, [this](T a, T b) { return combine(a, b); });
}

template <typename T>
T NodeFunMax<T>::combine(T a, T b) const {
    if constexpr (isInt<T>()) {
        if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
        return b > a ? b : a;
    } else {
        return doubleMax(a, b);
    }
}

long long NodeFunAnd::foldTerms(long long r, const long long* terms, uint32_t count) const {
    return foldWith(r, terms, count, [this](long long a, long long b) { return combine(a, b); });
}

// The result is brought to 0 or 1, so 5 and 3 give 1. A false term does not end the fold: an
// undefined term after it still makes the whole value undefined.
long long NodeFunAnd::combine(long long a, long long b) const {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    return (a != 0 && b != 0) ? 1 : 0;
}

long long NodeFunOr::foldTerms(long long r, const long long* terms, uint32_t count) const {
    return foldWith(r, terms, count, [this](long long a, long long b) { return combine(a, b); });
}

long long NodeFunOr::combine(long long a, long long b) const {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    return (a != 0 || b != 0) ? 1 : 0;
}

long long NodeFunXor::foldTerms(long long r, const long long* terms, uint32_t count) const {
    return foldWith(r, terms, count, [this](long long a, long long b) { return combine(a, b); });
}

long long NodeFunXor::combine(long long a, long long b) const {
    if (a == kIntUndefined || b == kIntUndefined) return kIntUndefined;
    // The running value is a parity: 1 and 1 give 2 % 2 = 0, and one more true term gives 1 again.
    return wrappingAdd(a, b) % 2;
}

template <typename T>
void NodeFunSum<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunSumInt(*this, i);
    else visitor.visitFunSumDouble(*this, i);
}

template <typename T>
void NodeFunProduct<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunProductInt(*this, i);
    else visitor.visitFunProductDouble(*this, i);
}

template <typename T>
void NodeFunMin<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunMinInt(*this, i);
    else visitor.visitFunMinDouble(*this, i);
}

template <typename T>
void NodeFunMax<T>::accept(Dag&, NodeVisitor& visitor, uint32_t i) {
    if constexpr (isInt<T>()) visitor.visitFunMaxInt(*this, i);
    else visitor.visitFunMaxDouble(*this, i);
}

void NodeFunAnd::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitFunAnd(*this, i); }
void NodeFunOr::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitFunOr(*this, i); }
void NodeFunXor::accept(Dag&, NodeVisitor& visitor, uint32_t i) { visitor.visitFunXor(*this, i); }

// --- NodeFunArray ---

template <typename T>
void NodeFunArray<T>::checkChildren(Dag& dag, uint32_t i) {
    if (dag.operandCount(i) != 2) throw kernelError(QZ_ERROR_INTERNAL, "Node ", text(dag, i), " must have two children.");
    if (kindOf(dag, dag.operand(i, 0)) != kindRange)
        throw kernelError(QZ_ERROR_INTERNAL, "Child #0 of ", text(dag, i), " must be a range.");
    const uint32_t f = dag.operand(i, 1);
    const uint8_t k = kindOf(dag, f);
    if constexpr (isInt<T>()) {
        if (k != kindIntFunction)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be an integer function.");
    } else {
        if (k != kindDoubleFunction && k != kindExternal)
            throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must be an double function.");
    }
    // Element i is f(i) or f(i, previous): a function of no parameter would
    // have nowhere to receive the index.
    if (isUserFunctionKind(k) && (parameterCount(dag, f) < 1 || parameterCount(dag, f) > 2))
        throw kernelError(QZ_ERROR_INTERNAL, "Child #1 of ", text(dag, i), " must take one or two arguments.");
}

template <typename T>
void NodeFunArray<T>::init(Dag& dag, uint32_t i) {
    // Checked here although arrays skip it elsewhere: the casts below rely on it.
    checkChildren(dag, i);
    iterable_ = &static_cast<NodeIterable<long long>&>(dag.node(dag.operand(i, 0)));
    const uint32_t f = dag.operand(i, 1);
    // A native function gets the index and the previous element. A user function gets as many
    // arguments as it has parameters, which checkChildren has limited to one or two.
    arguments_.assign(kindOf(dag, f) == kindExternal ? 2 : parameterCount(dag, f), 0);
    evaluate(dag, i);
}

// Computes the elements in range order, each able to use the one before. For f(i, p) = p + i over
// 1 .. 3 the elements are 1, 3, 6. The element before the first is the word 0, which is also the
// bit pattern of the double 0.0.
template <typename T>
template <typename Emit>
void NodeFunArray<T>::fill(Dag& dag, uint32_t i, Emit emit) {
    const size_t w = arguments_.size();
    for (size_t k = 1; k < w; ++k) arguments_[k] = 0;
    const uint32_t range = dag.operand(i, 0);
    const uint32_t f = dag.operand(i, 1);
    iterable_->begin(dag, range);
    while (iterable_->hasNext(dag, range)) {
        arguments_[0] = iterable_->next(dag, range);
        T e;
        int64_t word;
        if constexpr (isInt<T>()) {
            e = dag.callFunction(f, arguments_);
            word = e;
        } else {
            if (isUserFunctionKind(kindOf(dag, f))) e = dag.callDoubleFunction(f, arguments_);
            else e = callNative(dag, f, arguments_, [](size_t k) { return k == 0 ? ExternalBuffer::kTagInt : ExternalBuffer::kTagDouble; });
            word = doubleToWord(e);
        }
        for (size_t k = 1; k + 1 < w; ++k) arguments_[k] = arguments_[k + 1];
        // With two arguments this is the previous element for the next call. With one it lands on
        // the index slot, which the next round overwrites.
        arguments_[w - 1] = word;
        emit(e);
    }
}

// Writes straight into the committed sequence and clears the delta, so rollback cannot undo it. A
// move goes through update, which records its changes in the delta instead.
template <typename T>
void NodeFunArray<T>::evaluate(Dag& dag, uint32_t i) {
    this->committed.clear();
    fill(dag, i, [this](T e) { this->committed.push_back(e); });
    this->delta.clear();
    this->tSize_ = static_cast<uint32_t>(this->committed.size());
}

template <typename T>
void NodeFunArray<T>::update(Dag& dag, uint32_t i) {
    // Every position of the old sequence is cleared, then the new one is
    // appended: positions whose element is unchanged lose their record, so
    // the readers see exactly what moved.
    this->setTSize(0);
    fill(dag, i, [this](T e) { this->pushBack(e); });
}

// The member templates are defined in a source file, so code elsewhere can link only against the
// types instantiated here.
template class NodeFunction<long long>;
template class NodeFunction<double>;
template class NodeFunArg<long long>;
template class NodeFunArg<double>;
template class NodeFunCall<long long>;
template class NodeFunCall<double>;
template class NodeFunNary<long long>;
template class NodeFunNary<double>;
template class NodeFunSum<long long>;
template class NodeFunSum<double>;
template class NodeFunProduct<long long>;
template class NodeFunProduct<double>;
template class NodeFunMin<long long>;
template class NodeFunMin<double>;
template class NodeFunMax<long long>;
template class NodeFunMax<double>;
template class NodeFunArray<long long>;
template class NodeFunArray<double>;

}  // namespace tarvek
