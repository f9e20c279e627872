// Random models over list decisions and their readers, partition and disjoint
// families with where nodes, user functions with calls, aggregates over
// ranges and function arrays, and stock chains: random moves of the lists
// and the scalar decisions, committed or rolled back (also through the
// transaction), checked against a from-scratch evaluation after every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "nodes/NodeArithmetic.h"
#include "nodes/NodeListVar.h"
#include "preprocess/NodeStockStructure.h"
#include "search/ListSolution.h"
#include "search/NodePartCast.h"
#include "search/Random.h"
#include "ListModel.h"
#include "../support/DifferentialHarness.h"

namespace tarvek {
namespace {

using testing::addList;
using testing::committedList;
using testing::DifferentialHarness;
using testing::HarnessOptions;
using testing::listVar;
using testing::ModelBuilder;
using testing::sharedAt;
using testing::sharedCount;
using testing::sharedIndexOf;

constexpr int64_t U = kIntUndefined;

using List = std::vector<long long>;

// The test's own model of the lists: the committed content, the content of
// the move under way and the content at the last transaction commit.
struct ListModelState {
    // Graph index of each list. The position in this vector is also the index into committed,
    // pending and cycle. Elements are the integers from 0 to domain - 1.
    std::vector<uint32_t> nodes;
    uint32_t domain = 0;
    std::vector<List> committed;
    std::vector<List> pending;
    std::vector<List> cycle;
    // The -1 for a node that is not a list lets the reference tell lists from function arrays.
    int index(uint32_t node) const {
        auto it = std::find(nodes.begin(), nodes.end(), node);
        return it == nodes.end() ? -1 : static_cast<int>(it - nodes.begin());
    }
};

// From-scratch evaluation of the kinds of these models, written from the
// operators' rules without the node classes.
class Reference {
public:
    // Keeps references, so the graph and the lists must outlive it, and each evaluation sees the
    // committed contents of that moment.
    Reference(const DagFixedFields& g, const ListModelState& lists) : g_(g), lists_(lists) {}

    std::vector<int64_t> operator()(const std::vector<int64_t>& decisions) {
        std::vector<int64_t> w(g_.nodeCount, 0);
        arrays_.clear();
        // Body nodes of user functions are evaluated here too, with parameters at 0. Those words
        // are placeholders; call computes the values that count.
        for (uint32_t i = 0; i < g_.nodeCount; ++i) w[i] = evaluate(i, w, decisions);
        return w;
    }

private:
    // A user function's value for the arguments: the parameters take them and
    // every node from the first parameter to the function is evaluated again.
    int64_t call(uint32_t f, const std::vector<int64_t>& args, std::vector<int64_t> w) {
        // The operands of a function are its parameters followed by its body. w is a copy, so what
        // is written for one call does not reach the caller.
        std::span<const uint32_t> ops = g_.operandsOf(f);
        uint32_t first = f;
        for (size_t k = 0; k + 1 < ops.size(); ++k) {
            w[ops[k]] = args[k];
            first = std::min(first, ops[k]);
        }
        for (uint32_t n = first; n <= f; ++n) {
            // Evaluating a parameter returns 0 and would wipe the argument just stored. The test
            // relies on the parameter kinds being contiguous in the kind numbering.
            if (g_.kind[n] >= kindBoolFunArg && g_.kind[n] <= kindDoubleFunArg) continue;
            // w also stands in for the decisions, so a decision lying between the first parameter
            // and the function keeps its current value.
            w[n] = evaluate(n, w, w);
        }
        // The value is the body's word; the function node's own word is just 0.
        return w[ops.back()];
    }

    const List* listOf(uint32_t node) const {
        const int k = lists_.index(node);
        return k == -1 ? nullptr : &lists_.committed[static_cast<size_t>(k)];
    }

    int64_t evaluate(uint32_t i, std::vector<int64_t>& w, const std::vector<int64_t>& decisions) {
        std::span<const uint32_t> ops = g_.operandsOf(i);
        std::span<const int64_t> coefs = g_.coefficientsOf(i);
        auto cmp = [&](auto op) -> int64_t {
            const int64_t a = w[ops[0]], b = w[ops[1]];
            if (a == U || b == U) return U;
            return op(a, b) ? 1 : 0;
        };
        auto rangeValues = [&](uint32_t r) {
            std::vector<int64_t> out;
            const int64_t lo = w[g_.operandsOf(r)[0]], hi = w[g_.operandsOf(r)[1]];
            // The range is half open: bounds 1 and 4 give 1, 2, 3. An undefined bound, or a lower
            // bound not below the upper one, gives no values.
            if (lo == U || hi == U) return out;
            for (int64_t v = lo; v < hi; ++v) out.push_back(v);
            return out;
        };
        switch (g_.kind[i]) {
            case kindBoolean:
            case kindInteger:
                return decisions[i];
            case kindConstant:
                return coefs[0];
            case kindSum:
            case kindScalarSum: {
                const bool weighted = g_.kind[i] == kindScalarSum;
                // The constant follows the weights in a scalar sum and stands alone in a plain
                // one. Weights 2, 1, 1 and constant 0 over 1, 2, -1 give 3; the unsigned
                // arithmetic wraps the negative term back correctly.
                uint64_t s = static_cast<uint64_t>(weighted ? coefs[ops.size()] : coefs[0]);
                for (size_t k = 0; k < ops.size(); ++k) {
                    if (w[ops[k]] == U) return U;
                    s += static_cast<uint64_t>(w[ops[k]]) * static_cast<uint64_t>(weighted ? coefs[k] : 1);
                }
                return static_cast<int64_t>(s);
            }
            case kindLeq: return cmp([](int64_t a, int64_t b) { return a <= b; });
            case kindEq: return cmp([](int64_t a, int64_t b) { return a == b; });
            // These nodes have no scalar value of their own here. Their readers go to the list
            // contents, the stored arrays or the operands instead of this word.
            case kindList:
            case kindRange:
            case kindStock:
            case kindIntFunction:
            case kindIntFunArg:
                return 0;
            case kindIntFunArray: {
                std::vector<int64_t>& elements = arrays_[i];
                elements.clear();
                const uint32_t f = ops[1];
                // One slot per parameter. With two parameters the second takes the previous
                // element, starting from 0: for a body i + p + x with x = 1 over 0 to 2, the
                // elements are 1, 3, 6.
                std::vector<int64_t> args(g_.operandCount(f) - 1, 0);
                for (int64_t v : rangeValues(ops[0])) {
                    args[0] = v;
                    const int64_t e = call(f, args, w);
                    if (args.size() == 2) args[1] = e;
                    elements.push_back(e);
                }
                return 0;
            }
            case kindCount:
                return static_cast<int64_t>(listOf(ops[0])->size());
            case kindListAt: {
                const int64_t p = w[ops[1]];
                if (p == U) return U;
                std::vector<int64_t> elements;
                // The operand is either a list, read from the committed contents, or a function
                // array, whose elements were stored when its node was evaluated earlier in the
                // same pass.
                if (const List* l = listOf(ops[0])) elements.assign(l->begin(), l->end());
                else elements = arrays_[ops[0]];
                // A position outside the elements gives -1, while an undefined position gave
                // undefined above.
                if (p < 0 || p >= static_cast<int64_t>(elements.size())) return -1;
                return elements[static_cast<size_t>(p)];
            }
            case kindIndexOf: {
                const int64_t e = w[ops[1]];
                const List& l = *listOf(ops[0]);
                // Unlike an undefined position, an undefined element gives -1, the same answer as
                // for an element that is absent or outside the domain.
                if (e == U || e < 0 || e >= lists_.domain) return -1;
                auto it = std::find(l.begin(), l.end(), e);
                return it == l.end() ? -1 : it - l.begin();
            }
            case kindPartition:
            case kindDisjoint: {
                for (uint32_t e = 0; e < lists_.domain; ++e) {
                    uint32_t holders = 0;
                    for (uint32_t list : ops) {
                        const List& l = *listOf(list);
                        holders += std::find(l.begin(), l.end(), e) != l.end() ? 1 : 0;
                    }
                    // A partition needs exactly one holder per element, a disjoint family at most
                    // one. With domain 3, lists {0} and {1} leave 2 unheld: disjoint holds,
                    // partition does not.
                    if (g_.kind[i] == kindPartition ? holders != 1 : holders > 1) return 0;
                }
                return 1;
            }
            case kindWhere: {
                const int64_t e = w[ops[1]];
                if (e == U || e < 0 || e >= lists_.domain) return -1;
                std::span<const uint32_t> family = g_.operandsOf(ops[0]);
                for (size_t k = 0; k < family.size(); ++k) {
                    const List& l = *listOf(family[k]);
                    // The result is the list's rank in the family. When several lists hold the
                    // element, the lowest rank wins.
                    if (std::find(l.begin(), l.end(), e) != l.end()) return static_cast<int64_t>(k);
                }
                return -1;
            }
            case kindIntFunCall:
            case kindBoolFunCall: {
                std::vector<int64_t> args;
                for (size_t k = 1; k < ops.size(); ++k) args.push_back(w[ops[k]]);
                return call(ops[0], args, w);
            }
            case kindIntFunSum:
            case kindIntFunProduct:
            case kindIntFunMin:
            case kindIntFunMax:
            case kindFunAnd:
            case kindFunOr:
            case kindFunXor:
                // The last operand is the function and the others are ranges, so there is one
                // argument slot per range, filled level by level.
                return aggregate(i, 0, std::vector<int64_t>(ops.size() - 1, 0), w);
            case kindStockInt: {
                uint64_t s = 0;
                for (uint32_t flow : g_.operandsOf(ops[0])) s += static_cast<uint64_t>(w[flow]);
                return static_cast<int64_t>(s);
            }
            default:
                throw std::logic_error("no reference for kind " + std::to_string(g_.kind[i]));
        }
    }

    // The aggregate of level d and below for the outer arguments given.
    int64_t aggregate(uint32_t i, size_t d, std::vector<int64_t> args, std::vector<int64_t>& w) {
        std::span<const uint32_t> ops = g_.operandsOf(i);
        // Past the last range every argument is set, and the function gives the value.
        if (d + 1 == ops.size()) return call(ops[d], args, w);
        const uint8_t k = g_.kind[i];
        // Starts from the neutral element of the operation, which is also the result over an empty
        // range: 1 for product and conjunction, the opposite infinity for minimum and maximum, 0
        // for sum, disjunction and parity.
        int64_t r = k == kindIntFunProduct || k == kindFunAnd ? 1
                    : k == kindIntFunMin                      ? kIntPlusInfinity
                    : k == kindIntFunMax                      ? kIntMinusInfinity
                                                              : 0;
        const int64_t lo = w[g_.operandsOf(ops[d])[0]], hi = w[g_.operandsOf(ops[d])[1]];
        // An undefined bound counts as an empty range, whereas an undefined body value below makes
        // the whole aggregate undefined.
        if (lo == U || hi == U) return r;
        for (int64_t v = lo; v < hi; ++v) {
            args[d] = v;
            // Inner bounds are read per level, and args is passed by value, so deeper levels fill
            // their slots in a copy. Summing 2i + j + 1 over i and j in 0 to 1 gives (1 + 2) + (3
            // + 4) = 10.
            const int64_t b = aggregate(i, d + 1, args, w);
            if (b == U) return U;
            switch (k) {
                case kindIntFunSum: r = extendedAdd(r, b); break;
                case kindIntFunProduct: r = extendedMul(r, b); break;
                case kindIntFunMin: r = std::min(r, b); break;
                case kindIntFunMax: r = std::max(r, b); break;
                case kindFunAnd: r = (r != 0 && b != 0) ? 1 : 0; break;
                case kindFunOr: r = (r != 0 || b != 0) ? 1 : 0; break;
                // Parity of the body values: three true values give 1.
                default: r = (r + b) % 2; break;
            }
        }
        return r;
    }

    const DagFixedFields& g_;
    const ListModelState& lists_;
    // Elements of each function array by node index, written when the array node is evaluated and
    // read by the positional reads that follow it.
    std::map<uint32_t, std::vector<int64_t>> arrays_;
};

struct Shape {
    bool levels;        // an objective whose readers live on an upper level
    bool partition;     // partition instead of disjoint
};

uint32_t pick(uint32_t& seed, const std::vector<uint32_t>& from) {
    return from[randomBelow(seed, static_cast<uint32_t>(from.size()))];
}

// Adds the lists, their readers, the functions and the stock chain to the builder, and fills the
// test's own model of the lists to match. Operands are created before their readers, as the
// index-order evaluation requires.
void build(ModelBuilder& b, uint32_t seed, const Shape& shape, ListModelState& lists) {
    lists.domain = 3 + randomBelow(seed, 4);
    const uint32_t n = lists.domain;
    const uint32_t m = 2 + randomBelow(seed, 2);
    for (uint32_t k = 0; k < m; ++k) lists.nodes.push_back(addList(b, n));
    std::vector<uint32_t> readers;
    for (uint32_t list : lists.nodes) {
        for (uint32_t p = 0; p < n; ++p)
            if (randomCoin(seed)) readers.push_back(sharedAt(b, list, p));
        for (uint32_t e = 0; e < n; ++e)
            if (randomCoin(seed)) readers.push_back(sharedIndexOf(b, list, e));
        readers.push_back(sharedCount(b, list));
    }
    // The ranges go one step beyond the valid positions and elements 0 to n - 1 on both sides, so
    // the -1 answers are reached as well.
    const uint32_t p = b.intDecision(-1, n);
    const uint32_t e = b.intDecision(-1, n);
    readers.push_back(b.node(kindListAt, {pick(seed, lists.nodes), p}));
    readers.push_back(b.node(kindIndexOf, {pick(seed, lists.nodes), e}));
    const uint32_t family = b.node(shape.partition ? kindPartition : kindDisjoint, lists.nodes);
    // When it is not a constraint, the family is still read as a value. Moves can put one element
    // in several lists, so it takes both truth values.
    if (randomCoin(seed)) b.constraint(family);
    readers.push_back(family);
    readers.push_back(b.node(kindWhere, {family, e}));
    // Broken only when the first list holds the whole domain, which the moves can produce.
    b.constraint(b.binary(kindLeq, sharedCount(b, lists.nodes[0]), b.constant(n - 1)));

    // User functions over decisions x, a, c.
    const uint32_t x = b.intDecision(-3, 3);
    const uint32_t a = b.intDecision(0, 4);
    const uint32_t c = b.intDecision(0, 4);
    // Parameters are created before the body and the function, since call evaluates upwards from
    // the lowest parameter to the function.
    uint32_t i1 = b.node(kindIntFunArg, {});
    const uint32_t f1 = b.node(kindIntFunction, {i1, b.scalarSum({i1, x}, {static_cast<int64_t>(randomInRange(seed, -2, 2)), 1})});
    uint32_t ib = b.node(kindIntFunArg, {});
    const uint32_t fb = b.node(kindIntFunction, {ib, b.binary(kindLeq, ib, x)});
    uint32_t i2 = b.node(kindIntFunArg, {});
    uint32_t j2 = b.node(kindIntFunArg, {});
    const uint32_t f2 = b.node(kindIntFunction, {i2, j2, b.scalarSum({i2, j2, x}, {2, 1, 1})});
    auto range = [&](uint32_t lo, uint32_t hi) { return b.node(kindRange, {lo, hi}); };
    const uint8_t intAggregates[] = {kindIntFunSum, kindIntFunProduct, kindIntFunMin, kindIntFunMax};
    const uint8_t boolAggregates[] = {kindFunAnd, kindFunOr, kindFunXor};
    // Both bounds vary over 0 to 4, so the range is often empty and the neutral elements get
    // tested.
    for (int k = 0; k < 3; ++k) readers.push_back(b.node(intAggregates[randomBelow(seed, 4)], {range(a, c), f1}));
    for (int k = 0; k < 2; ++k) readers.push_back(b.node(boolAggregates[randomBelow(seed, 3)], {range(a, c), fb}));
    readers.push_back(b.node(kindIntFunSum, {range(b.constant(0), a), range(b.constant(0), c), f2}));
    // x is both the first argument and a variable in the body: for x = 2 and a = 1 the weighted
    // terms are 2·2 + 1 + 2 = 7.
    readers.push_back(b.node(kindIntFunCall, {f2, x, a}));
    uint32_t i3 = b.node(kindIntFunArg, {});
    uint32_t p3 = b.node(kindIntFunArg, {});
    const uint32_t f3 = b.node(kindIntFunction, {i3, p3, b.sum({i3, p3, x})});
    // The length of the array is the value of c, so it changes with moves. When c is 0 or 1, the
    // read at constant position 1 below gives -1.
    const uint32_t array = b.node(kindIntFunArray, {range(b.constant(0), c), f3});
    readers.push_back(b.node(kindListAt, {array, p}));
    readers.push_back(b.node(kindListAt, {array, b.constant(1)}));

    // A stock chain over three flows.
    std::vector<uint32_t> flows;
    for (int k = 0; k < 3; ++k) flows.push_back(b.intDecision(-2, 3));
    auto* stock = new NodeStockStructure<long long>();
    for (int k = 0; k < 3; ++k) {
        stock->lowerBounds.push_back(randomInRange(seed, -3, 0));
        stock->upperBounds.push_back(randomInRange(seed, 1, 5));
    }
    stock->shapeTree(3);
    std::vector<int64_t> coefficients;
    // The structure is registered before its node is built, because the node takes the
    // coefficients that went through this call.
    b.graph().addStructure(stock, coefficients);
    const uint32_t stockNode = b.node(kindStock, flows, coefficients);
    const uint32_t total = b.node(kindStockInt, {stockNode});
    // Set last, because the total reads the stock node and its index is not known before both
    // exist.
    stock->valueNode = static_cast<int32_t>(total);
    b.constraint(stockNode);
    readers.push_back(total);

    b.objective(b.sum(readers));
    if (shape.levels) {
        std::vector<uint32_t> upper;
        for (uint32_t k = 0; k < 110; ++k) {
            const uint32_t list = pick(seed, lists.nodes);
            upper.push_back(b.binary(kindLeq, sharedAt(b, list, randomBelow(seed, n)), b.constant(randomInRange(seed, -1, 3))));
        }
        b.objective(b.sum(upper), 0);
    }
    // All lists start empty, in the committed, pending and transaction contents alike.
    lists.committed.assign(m, List{});
    lists.pending = lists.committed;
    lists.cycle = lists.committed;
}

// A random change of one list: a swap, an append, a removal, a replacement
// or a new content, written position by position.
void moveList(Dag& dag, uint32_t& seed, ListModelState& lists) {
    const uint32_t k = randomBelow(seed, static_cast<uint32_t>(lists.nodes.size()));
    // Moves start from the committed content. Elements are added only from those absent in this
    // list, so a list never repeats an element, though another list may hold it.
    List next = lists.committed[k];
    List absent;
    for (long long e = 0; e < lists.domain; ++e)
        if (std::find(next.begin(), next.end(), e) == next.end()) absent.push_back(e);
    switch (randomBelow(seed, 5)) {
        case 0:
            // Both draws may give the same position, which leaves the list as it was. The other
            // cases likewise change nothing when the list or the absent set is too small.
            if (next.size() >= 2) std::swap(next[randomBelow(seed, static_cast<uint32_t>(next.size()))],
                                            next[randomBelow(seed, static_cast<uint32_t>(next.size()))]);
            break;
        case 1:
            if (!absent.empty()) next.push_back(absent[randomBelow(seed, static_cast<uint32_t>(absent.size()))]);
            break;
        case 2:
            if (!next.empty()) next.erase(next.begin() + randomBelow(seed, static_cast<uint32_t>(next.size())));
            break;
        case 3:
            if (!next.empty() && !absent.empty())
                next[randomBelow(seed, static_cast<uint32_t>(next.size()))] =
                    absent[randomBelow(seed, static_cast<uint32_t>(absent.size()))];
            break;
        default: {
            List pool;
            for (long long e = 0; e < lists.domain; ++e) pool.push_back(e);
            next.clear();
            // Any length from 0 to the whole domain. Drawn elements leave the pool, so the new
            // content has no duplicates.
            const uint32_t length = randomBelow(seed, lists.domain + 1);
            for (uint32_t q = 0; q < length; ++q) {
                const uint32_t j = randomBelow(seed, static_cast<uint32_t>(pool.size()));
                next.push_back(pool[j]);
                pool.erase(pool.begin() + j);
            }
        }
    }
    NodeListVar& l = listVar(dag, lists.nodes[k]);
    // The new size goes in first; then only positions whose tentative element differs are written.
    l.setTSize(static_cast<uint32_t>(next.size()));
    for (uint32_t p = 0; p < next.size(); ++p)
        if (l.tentativeAt(p) != next[p]) l.setTValue(p, next[p]);
    // Called after the content is written, and also when the chosen change left the list as it
    // was.
    dag.propagation().markChanged(dag, lists.nodes[k]);
    lists.pending[k] = next;
}

// Order matters: the graph is closed before the reference and the harness take it, and the hooks
// are set before the run. The lambdas capture locals by reference, so these must live until the
// run ends.
void run(uint32_t seed, const Shape& shape) {
    ModelBuilder b;
    ListModelState lists;
    build(b, seed, shape, lists);
    DagFixedFields& g = b.close(shape.levels);
    if (shape.levels) {
        // A failed assertion leaves run at once, so the readers are never tested on a single level
        // by mistake.
        ASSERT_GT(g.lastUsedPriority, 0u) << "the upper level was folded";
    }
    Reference reference(g, lists);
    DifferentialHarness harness(g, [&](const DagFixedFields&, const std::vector<int64_t>& words) { return reference(words); });
    Dag& dag = harness.dag();
    testing::CollectionHooks hooks;
    hooks.move = [&](Dag& d, uint32_t& s) { moveList(d, s, lists); };
    hooks.settle = [&](bool committed) {
        // Pending is taken over before the next line resets it. After a rollback only the reset
        // happens, which drops the move's content.
        if (committed) lists.committed = lists.pending;
        lists.pending = lists.committed;
        for (size_t k = 0; k < lists.nodes.size(); ++k)
            ASSERT_EQ(committedList(dag, lists.nodes[k]), lists.committed[k]) << "list " << k;
    };
    // Snapshot for a later transaction rollback, which must undo moves that were committed one by
    // one since then.
    hooks.transactionCommitted = [&] { lists.cycle = lists.committed; };
    hooks.transactionRolledBack = [&] {
        // Both contents return to the snapshot; leaving pending as it was would let a later settle
        // bring back an undone move.
        lists.committed = lists.cycle;
        lists.pending = lists.cycle;
        for (size_t k = 0; k < lists.nodes.size(); ++k)
            EXPECT_EQ(committedList(dag, lists.nodes[k]), lists.committed[k]) << "list " << k << " after rollback";
    };
    hooks.checkSolution = [&](IncrementalSolution& solution, const std::string& where) {
        for (size_t k = 0; k < lists.nodes.size(); ++k) {
            const auto* part = loadablePartAs<LoadableListSolution>(solution.nodePart(lists.nodes[k]));
            List held;
            // The solution marks an empty position with kNoElement; mapping it to -1 makes it show
            // up as a mismatch, since list elements are never negative.
            for (uint32_t e : part->elements()) held.push_back(e == ListSolution::kNoElement ? -1 : e);
            EXPECT_EQ(held, lists.committed[k]) << where << " list " << k;
        }
        // False after any failure in the current test so far, not just one from this comparison.
        return !::testing::Test::HasFailure();
    };
    harness.setCollectionHooks(hooks);
    HarnessOptions options;
    options.collectionMoveRate = 60;
    options.transactionRollbackRate = 5;
    // Wrapping unsigned arithmetic separates the seed of the moves from that of the model: seed 1
    // gives 104736.
    harness.run(seed * 104729u + 7u, options);
}

class CollectionDifferentialTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(CollectionDifferentialTest, ListsFamiliesFunctionsAndStocks) { run(GetParam(), {false, true}); }
TEST_P(CollectionDifferentialTest, DisjointFamilies) { run(GetParam(), {false, false}); }
// Even seeds use a partition and odd seeds a disjoint family, so both kinds meet the upper level.
TEST_P(CollectionDifferentialTest, ReadersOnAnUpperLevel) { run(GetParam(), {true, GetParam() % 2 == 0}); }

// The end is excluded: seeds 1 to 20 for each of the three tests.
INSTANTIATE_TEST_SUITE_P(Seeds, CollectionDifferentialTest, ::testing::Range(1u, 21u));

}  // namespace
}  // namespace tarvek
