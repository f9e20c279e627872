// Aggregates of a function over a range under random list moves: the terms
// they keep and their values are compared, after every move, with an
// evaluation from scratch (bit for bit) and, for the forms whose value is
// simple to state, with a value computed here from the lists themselves.
// Insertions, swaps, reversals, moves between lists and changes of a scalar
// decision read by the body, over models built through the flat interface.
// The links of a tour are read in every form an index may take: i + 1, the
// cyclic (i + 1) % n, the reversed n - 1 - i, a conditional, an element of a
// constant array, through a native function of the two elements, and at a
// position that depends on a decision.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BSolver.h"
#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "nodes/FunctionListener.h"
#include "nodes/NodeListVar.h"
#include "nodes/NodeValue.h"

namespace tarvek {
namespace {

constexpr int kN = 12;
// Longer than one group of the terms' combination tree, and than a group
// of groups: the tree has three levels.
constexpr int kLongN = 300;

double halfPlusOne(BSolver* s, ExternalBuffer* b, void*) {
    return 0.5 * static_cast<double>(qz_buffer_get_int_value(s, b, 0)) + 1.0;
}

// An asymmetric cost of two elements (-1 for none), as a native function.
double nativeCost(long long u, long long v) { return 3.0 * static_cast<double>(u + 1) + 0.25 * static_cast<double>(v); }
double nativeLink(BSolver* s, ExternalBuffer* b, void*) {
    return nativeCost(qz_buffer_get_int_value(s, b, 0), qz_buffer_get_int_value(s, b, 1));
}

// The constant array of the constant-array form: a few runs of consecutive
// positions and a few positions out of order.
long long jumpOf(long long i, long long n) { return i % 5 == 4 ? (i * 7 + 3) % n : (i + 1) % n; }

// Counts the evaluations of a function's body.
struct CallCounter final : FunctionListener {
    void functionCalled(uint32_t) override { ++calls; }
    int calls = 0;
};

// Two lists A and B sharing the elements 0 .. 11, an integer decision x, a
// constant matrix D and coordinates X, Y; one objective per aggregate.
struct Model : FlatModel {
    int a = 0, b = 0, x = 0;
    std::vector<std::vector<double>> d, e;
    // D and E over the elements and -1 (row and column 0 for -1).
    std::vector<std::vector<double>> d1, e1;
    std::vector<double> xs, ys;
    // The aggregates and their functions (expressions).
    int matrixLinks = 0, symmetricLinks = 0, shifted = 0, plusX = 0, euclidean = 0, native = 0, nested = 0,
        maxStep = 0, parity = 0;
    // The tour forms over A, on the fixed range [0, n): links to the next
    // position cyclically, the tour walked backwards, a conditional wrap,
    // the next position from a constant array, a native cost, and the
    // cyclic link within A's length (a position that depends on a decision).
    int cyclic = 0, cyclicSymmetric = 0, reversed = 0, conditional = 0, jumps = 0, nativeCyclic = 0, lengthCyclic = 0;

    int list(int n) { return make(QZ_OP_LIST, {ic(n)}); }
    int at(int array, int index) { return make(QZ_OP_AT, {array, index}); }
    int range(int first, int end) { return make(QZ_OP_RANGE, {first, end}); }
    int function(int arg, int body) { return make(QZ_OP_FUNCTION, {arg, body}); }
    int doubles(const std::vector<double>& values) {
        const int e = make(QZ_OP_ARRAY);
        for (double v : values) qz_expr_add_operand(s, e, dc(v));
        return e;
    }

    // The number of elements.
    const int n;

    explicit Model(int size = kN) : n(size) {
        const int kN = size;
        uint32_t state = 99;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return static_cast<double>(state >> 8) / 16777216.0 * 100.0;
        };
        // Stored values are truncated: the reference reads the same ones.
        d.assign(kN, std::vector<double>(kN));
        for (auto& row : d)
            for (double& v : row) v = truncate(next());
        // E is symmetric.
        e.assign(kN, std::vector<double>(kN));
        for (int r = 0; r < kN; ++r)
            for (int c = 0; c <= r; ++c) e[r][c] = e[c][r] = truncate(next());
        for (int k = 0; k < kN; ++k) {
            xs.push_back(truncate(next()));
            ys.push_back(truncate(next()));
        }
        d1.assign(kN + 1, std::vector<double>(kN + 1));
        for (auto& row : d1)
            for (double& v : row) v = truncate(next());
        e1.assign(kN + 1, std::vector<double>(kN + 1));
        for (int r = 0; r <= kN; ++r)
            for (int c = 0; c <= r; ++c) e1[r][c] = e1[c][r] = truncate(next());
        a = list(kN);
        b = list(kN);
        x = intVar(0, 5);
        const int matrix = make(QZ_OP_ARRAY);
        for (const auto& row : d) qz_expr_add_operand(s, matrix, doubles(row));
        const int symmetric = make(QZ_OP_ARRAY);
        for (const auto& row : e) qz_expr_add_operand(s, symmetric, doubles(row));
        const int X = doubles(xs);
        const int Y = doubles(ys);
        const int matrix1 = make(QZ_OP_ARRAY);
        for (const auto& row : d1) qz_expr_add_operand(s, matrix1, doubles(row));
        const int symmetric1 = make(QZ_OP_ARRAY);
        for (const auto& row : e1) qz_expr_add_operand(s, symmetric1, doubles(row));
        const int countA = make(QZ_OP_COUNT, {a});
        const int countB = make(QZ_OP_COUNT, {b});
        auto objective = [&](int e) {
            qz_add_objective(s, e, QZ_OBJECTIVE_MINIMIZE);
            return e;
        };
        // D[A[i]][A[i+1]] over [0, count(A) - 1): the tour form, nested reads.
        {
            const int i = make(QZ_OP_ARGUMENT);
            const int f = function(i, make(QZ_OP_AT, {matrix, at(a, i), at(a, make(QZ_OP_SUM, {i, ic(1)}))}));
            matrixLinks = objective(make(QZ_OP_SUM, {range(ic(0), make(QZ_OP_SUB, {countA, ic(1)})), f}));
        }
        // The same over the symmetric matrix E.
        {
            const int i = make(QZ_OP_ARGUMENT);
            const int f = function(i, make(QZ_OP_AT, {symmetric, at(a, i), at(a, make(QZ_OP_SUM, {i, ic(1)}))}));
            symmetricLinks = objective(make(QZ_OP_SUM, {range(ic(0), make(QZ_OP_SUB, {countA, ic(1)})), f}));
        }
        // i * A[i - 1] + A[i + 1] over [1, 12): the index used directly, reads
        // past the end.
        {
            const int i = make(QZ_OP_ARGUMENT);
            const int body = make(QZ_OP_SUM, {make(QZ_OP_PROD, {i, at(a, make(QZ_OP_SUB, {i, ic(1)}))}),
                                              at(a, make(QZ_OP_SUM, {i, ic(1)}))});
            shifted = objective(make(QZ_OP_SUM, {range(ic(1), ic(kN)), function(i, body)}));
        }
        // B[i] + x over [0, count(B)): a scalar decision in the body.
        {
            const int i = make(QZ_OP_ARGUMENT);
            plusX = objective(make(QZ_OP_SUM, {range(ic(0), countB), function(i, make(QZ_OP_SUM, {at(b, i), x}))}));
        }
        // The minimum Euclidean link over the fixed range [0, 11): undefined
        // while A is shorter.
        {
            const int i = make(QZ_OP_ARGUMENT);
            const int u = at(a, i);
            const int v = at(a, make(QZ_OP_SUM, {i, ic(1)}));
            const int dx = make(QZ_OP_SUB, {at(X, u), at(X, v)});
            const int dy = make(QZ_OP_SUB, {at(Y, u), at(Y, v)});
            const int body = make(QZ_OP_SQRT, {make(QZ_OP_SUM, {make(QZ_OP_PROD, {dx, dx}), make(QZ_OP_PROD, {dy, dy})})});
            euclidean = objective(make(QZ_OP_MIN, {range(ic(0), ic(kN - 1)), function(i, body)}));
        }
        // A native function of i over [0, count(A)).
        native = objective(
            make(QZ_OP_SUM, {range(ic(0), countA), qz_create_native_function(s, &halfPlusOne, nullptr)}));
        // A[A[i]] over [0, count(A)): a read whose position is an element.
        {
            const int i = make(QZ_OP_ARGUMENT);
            nested = objective(make(QZ_OP_SUM, {range(ic(0), countA), function(i, at(a, at(a, i)))}));
        }
        // The largest A[i + 1] - A[i], and the parity of the number of elements
        // of B above 5.
        {
            const int i = make(QZ_OP_ARGUMENT);
            const int step = make(QZ_OP_SUB, {at(a, make(QZ_OP_SUM, {i, ic(1)})), at(a, i)});
            maxStep = objective(make(QZ_OP_MAX, {range(ic(0), make(QZ_OP_SUB, {countA, ic(1)})), function(i, step)}));
        }
        {
            const int i = make(QZ_OP_ARGUMENT);
            parity = objective(make(QZ_OP_XOR, {range(ic(0), countB), function(i, make(QZ_OP_GT, {at(b, i), ic(5)}))}));
        }
        // The link of the elements at positions p and q of A in a matrix
        // indexed by element + 1.
        auto link = [&](int m1, int p, int q) {
            return make(QZ_OP_AT, {m1, make(QZ_OP_SUM, {at(a, p), ic(1)}), make(QZ_OP_SUM, {at(a, q), ic(1)})});
        };
        auto tour = [&](int body, int i) { return objective(make(QZ_OP_SUM, {range(ic(0), ic(kN)), function(i, body)})); };
        {
            const int i = make(QZ_OP_ARGUMENT);
            cyclic = tour(link(matrix1, i, make(QZ_OP_MOD, {make(QZ_OP_SUM, {i, ic(1)}), ic(kN)})), i);
        }
        {
            const int i = make(QZ_OP_ARGUMENT);
            cyclicSymmetric = tour(link(symmetric1, i, make(QZ_OP_MOD, {make(QZ_OP_SUM, {i, ic(1)}), ic(kN)})), i);
        }
        {
            const int i = make(QZ_OP_ARGUMENT);
            reversed = tour(link(symmetric1, make(QZ_OP_SUB, {ic(kN - 1), i}),
                                 make(QZ_OP_MOD, {make(QZ_OP_SUB, {ic(2 * kN - 2), i}), ic(kN)})),
                            i);
        }
        {
            const int i = make(QZ_OP_ARGUMENT);
            const int after = make(QZ_OP_SUM, {i, ic(1)});
            conditional = tour(link(matrix1, i, make(QZ_OP_IIF, {make(QZ_OP_LT, {after, ic(kN)}), after, ic(0)})), i);
        }
        {
            const int nx = make(QZ_OP_ARRAY);
            for (int k = 0; k < kN; ++k) qz_expr_add_operand(s, nx, ic(jumpOf(k, kN)));
            const int i = make(QZ_OP_ARGUMENT);
            jumps = tour(link(symmetric1, i, at(nx, i)), i);
        }
        {
            const int i = make(QZ_OP_ARGUMENT);
            const int f = qz_create_native_function(s, &nativeLink, nullptr);
            nativeCyclic =
                tour(make(QZ_OP_CALL, {f, at(a, i), at(a, make(QZ_OP_MOD, {make(QZ_OP_SUM, {i, ic(1)}), ic(kN)}))}), i);
        }
        {
            const int i = make(QZ_OP_ARGUMENT);
            const int body = link(symmetric1, i, make(QZ_OP_MOD, {make(QZ_OP_SUM, {i, ic(1)}), countA}));
            lengthCyclic = objective(make(QZ_OP_SUM, {range(ic(0), countA), function(i, body)}));
        }
        qz_close(s);
    }

    const DagFixedFields& graph() const { return s->model().transformedModel()->graph; }
    uint32_t node(int e) const {
        return static_cast<uint32_t>(s->model().transformedModel()->nodeOfExpression[static_cast<uint32_t>(e)]);
    }
};

// The list's element at p, -1 past its end, as a list read answers.
long long read(const std::vector<long long>& l, long long p) {
    return p >= 0 && p < static_cast<long long>(l.size()) ? l[static_cast<size_t>(p)] : -1;
}

// A seed and a number of elements.
struct DifferentialCase {
    uint32_t seed;
    int n;
};

class FunctionSumDifferentialTest : public ApiTest, public ::testing::WithParamInterface<DifferentialCase> {};

TEST_P(FunctionSumDifferentialTest, KeptTermsAndValuesEqualTheEvaluationFromScratchAfterEveryMove) {
    const int kN = GetParam().n;
    Model m(kN);
    expectNoReport();
    ASSERT_TRUE(qz_is_closed(m.s));
    const DagFixedFields& g = m.graph();
    Dag dag(g, nullptr);
    const uint32_t listA = m.node(m.a);
    const uint32_t listB = m.node(m.b);
    const uint32_t x = m.node(m.x);
    const std::vector<int> aggregates = {m.matrixLinks, m.symmetricLinks, m.shifted,     m.plusX,       m.euclidean,
                                         m.native,      m.nested,         m.maxStep,     m.parity,      m.cyclic,
                                         m.cyclicSymmetric, m.reversed,   m.conditional, m.jumps,       m.nativeCyclic,
                                         m.lengthCyclic};

    std::vector<long long> A, B;
    long long xValue = 0;
    // Writes the wanted contents into the lists: only the positions that
    // change, as the list moves do.
    auto write = [&](uint32_t node, const std::vector<long long>& wanted) {
        NodeListVar& l = static_cast<NodeListVar&>(asList<long long>(dag.node(node)));
        if (l.tentativeSize() != wanted.size()) l.setTSize(static_cast<uint32_t>(wanted.size()));
        for (uint32_t p = 0; p < wanted.size(); ++p)
            if (l.tentativeAt(p) != wanted[p]) l.setTValue(p, wanted[p]);
        dag.propagation().markChanged(dag, node);
    };
    auto fromScratch = [&](uint32_t n) -> int64_t {
        if (dag.type(n) == valueDouble)
            return doubleToWord(truncate(static_cast<NodeValue<double>&>(dag.node(n)).computeTValue(dag, n)));
        return static_cast<NodeValue<long long>&>(dag.node(n)).computeTValue(dag, n);
    };
    auto sameWord = [&](uint32_t n, int64_t u, int64_t v) {
        if (dag.type(n) == valueDouble && std::isnan(wordToDouble(u))) return std::isnan(wordToDouble(v));
        return u == v;
    };
    // A double aggregate against the sum in order: the same bits while the
    // terms fit one group of the combination tree, within rounding beyond.
    auto expectDouble = [&](int64_t word, double reference) {
        if (kN <= 16) EXPECT_EQ(word, doubleToWord(truncate(reference)));
        else EXPECT_NEAR(wordToDouble(word), reference, 1e-9 * std::max(1.0, std::fabs(reference)));
    };
    // The values stated from the lists (committed ones, after a move ends).
    auto checkReferences = [&] {
        double links = 0.0;
        for (size_t k = 0; k + 1 < A.size(); ++k) links += m.d[static_cast<size_t>(A[k])][static_cast<size_t>(A[k + 1])];
        expectDouble(dag.value(m.node(m.matrixLinks)), links);
        double symmetricLinks = 0.0;
        for (size_t k = 0; k + 1 < A.size(); ++k)
            symmetricLinks += m.e[static_cast<size_t>(A[k])][static_cast<size_t>(A[k + 1])];
        expectDouble(dag.value(m.node(m.symmetricLinks)), symmetricLinks);
        long long shifted = 0;
        for (long long i = 1; i < kN; ++i) shifted += i * read(A, i - 1) + read(A, i + 1);
        EXPECT_EQ(dag.value(m.node(m.shifted)), shifted);
        long long plusX = 0;
        for (long long e : B) plusX += e + xValue;
        EXPECT_EQ(dag.value(m.node(m.plusX)), plusX);
        double native = 0.0;
        for (size_t k = 0; k < A.size(); ++k) native += 0.5 * static_cast<double>(k) + 1.0;
        expectDouble(dag.value(m.node(m.native)), native);
        long long nested = 0;
        for (long long e : A) nested += read(A, e);
        EXPECT_EQ(dag.value(m.node(m.nested)), nested);
        long long maxStep = kIntMinusInfinity;
        for (size_t k = 0; k + 1 < A.size(); ++k) maxStep = std::max(maxStep, A[k + 1] - A[k]);
        EXPECT_EQ(dag.value(m.node(m.maxStep)), maxStep);
        long long parity = 0;
        for (long long e : B) parity = (parity + (e > 5 ? 1 : 0)) % 2;
        EXPECT_EQ(dag.value(m.node(m.parity)), parity);
        // The tour forms, from the elements at the positions each reads.
        auto linkOf = [&](const std::vector<std::vector<double>>& m1, long long p, long long q) {
            return m1[static_cast<size_t>(read(A, p) + 1)][static_cast<size_t>(read(A, q) + 1)];
        };
        double cyclic = 0.0, cyclicSymmetric = 0.0, reversed = 0.0, conditional = 0.0, jumps = 0.0, nativeCyclic = 0.0;
        for (long long i = 0; i < kN; ++i) {
            cyclic += linkOf(m.d1, i, (i + 1) % kN);
            cyclicSymmetric += linkOf(m.e1, i, (i + 1) % kN);
            reversed += linkOf(m.e1, kN - 1 - i, (2 * kN - 2 - i) % kN);
            conditional += linkOf(m.d1, i, i + 1 < kN ? i + 1 : 0);
            jumps += linkOf(m.e1, i, jumpOf(i, kN));
            nativeCyclic += nativeCost(read(A, i), read(A, (i + 1) % kN));
        }
        expectDouble(dag.value(m.node(m.cyclic)), cyclic);
        expectDouble(dag.value(m.node(m.cyclicSymmetric)), cyclicSymmetric);
        expectDouble(dag.value(m.node(m.reversed)), reversed);
        expectDouble(dag.value(m.node(m.conditional)), conditional);
        expectDouble(dag.value(m.node(m.jumps)), jumps);
        expectDouble(dag.value(m.node(m.nativeCyclic)), nativeCyclic);
        double lengthCyclic = 0.0;
        const auto length = static_cast<long long>(A.size());
        for (long long i = 0; i < length; ++i) lengthCyclic += linkOf(m.e1, i, (i + 1) % length);
        expectDouble(dag.value(m.node(m.lengthCyclic)), lengthCyclic);
    };

    uint32_t state = GetParam().seed;
    auto below = [&state](size_t n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<size_t>((static_cast<uint64_t>(state >> 8) * n) >> 24);
    };
    // Start: A holds 0 .. 6, B the rest.
    for (long long e = 0; e < kN; ++e) (e < kN * 7 / 12 ? A : B).push_back(e);
    write(listA, A);
    write(listB, B);
    dag.propagate(-1);
    dag.commit();

    using Piece = ListDelta<long long>::Piece;
    for (int move = 0; move < 1500; ++move) {
        std::vector<long long> a = A, b = B;
        long long xNext = xValue;
        const int steps = below(4) == 0 ? 2 : 1;
        // A single insertion or reversal is also described as blocks of the
        // committed list, as the list moves describe theirs.
        std::vector<Piece> blocks;
        bool blocksOfA = false;
        for (int s = 0; s < steps; ++s) {
            std::vector<long long>& l = below(2) == 0 ? a : b;
            const bool single = steps == 1;
            switch (below(5)) {
                case 0:  // insertion: an element moved within its list
                    if (l.size() >= 2) {
                        const size_t from = below(l.size());
                        const long long e = l[from];
                        l.erase(l.begin() + static_cast<long>(from));
                        const size_t to = below(l.size() + 1);
                        l.insert(l.begin() + static_cast<long>(to), e);
                        const auto f = static_cast<uint32_t>(from), t = static_cast<uint32_t>(to);
                        if (single && t < f) blocks = {{t, 1, f, false}, {t + 1, f - t, t, false}};
                        if (single && t > f) blocks = {{f, t - f, f + 1, false}, {t, 1, f, false}};
                        blocksOfA = &l == &a;
                    }
                    break;
                case 1:  // swap
                    if (l.size() >= 2) std::swap(l[below(l.size())], l[below(l.size())]);
                    break;
                case 2:  // reversal of a segment
                    if (l.size() >= 2) {
                        size_t p = below(l.size()), q = below(l.size());
                        if (p > q) std::swap(p, q);
                        std::reverse(l.begin() + static_cast<long>(p), l.begin() + static_cast<long>(q) + 1);
                        const auto f = static_cast<uint32_t>(p);
                        if (single) blocks = {{f, static_cast<uint32_t>(q - p + 1), f, true}};
                        blocksOfA = &l == &a;
                    }
                    break;
                case 3: {  // an element moved to the other list
                    std::vector<long long>& to = &l == &a ? b : a;
                    if (!l.empty()) {
                        const size_t from = below(l.size());
                        const long long e = l[from];
                        l.erase(l.begin() + static_cast<long>(from));
                        to.insert(to.begin() + static_cast<long>(below(to.size() + 1)), e);
                    }
                    break;
                }
                default:  // the scalar decision
                    xNext = static_cast<long long>(below(6));
                    break;
            }
        }
        if (a != A) write(listA, a);
        if (b != B) write(listB, b);
        if (!blocks.empty())
            static_cast<NodeListVar&>(asList<long long>(dag.node(blocksOfA ? listA : listB))).delta.describe(blocks);
        if (xNext != xValue) dag.setDecisionValue(x, xNext);
        dag.propagate(-1);
        for (int e : aggregates) {
            const uint32_t n = m.node(e);
            ASSERT_TRUE(sameWord(n, dag.tValue(n), fromScratch(n))) << "move " << move << ", tentative value of "
                                                                    << g.nodeToString(n);
        }
        if (below(3) != 0) {
            dag.commit();
            A = a;
            B = b;
            xValue = xNext;
        } else {
            dag.rollback();
        }
        for (int e : aggregates) {
            const uint32_t n = m.node(e);
            ASSERT_TRUE(dag.node(n).isCorrectlyCommitted(dag, n)) << "move " << move << ", " << g.nodeToString(n);
            ASSERT_EQ(dag.value(n), dag.tValue(n));
        }
        checkReferences();
        if (HasFailure()) FAIL() << "after move " << move;
    }
    expectNoReport();
}

INSTANTIATE_TEST_SUITE_P(Seeds, FunctionSumDifferentialTest,
                         ::testing::Values(DifferentialCase{1, kN}, DifferentialCase{2, kN}, DifferentialCase{3, kN},
                                           DifferentialCase{4, kN}, DifferentialCase{5, kLongN},
                                           DifferentialCase{6, kLongN}));

// A move evaluates again only the terms whose reads changed: a swap of two
// positions far apart the four links around them at most, and a segment
// moved along the list the three links it breaks and makes (the links of
// the positions that shifted are found among the committed ones). A reversed
// segment keeps its inner links' costs only where the body is symmetric in
// the two elements: over the symmetric matrix and for the Euclidean distance,
// not over the asymmetric one.
TEST_F(FunctionSumDifferentialTest, AMoveEvaluatesOnlyTheTermsOfTheLinksItChanges) {
    Model m;
    expectNoReport();
    ASSERT_TRUE(qz_is_closed(m.s));
    const DagFixedFields& g = m.graph();
    Dag dag(g, nullptr);
    const uint32_t listA = m.node(m.a);
    NodeListVar& l = static_cast<NodeListVar&>(asList<long long>(dag.node(listA)));
    l.setTSize(kN);
    for (uint32_t p = 0; p < kN; ++p) l.setTValue(p, p);
    dag.propagation().markChanged(dag, listA);
    dag.propagate(-1);
    dag.commit();
    // The functions are the aggregates' last operands.
    CallCounter asymmetric, symmetric, euclidean;
    const std::vector<std::pair<int, CallCounter*>> counted = {
        {m.matrixLinks, &asymmetric}, {m.symmetricLinks, &symmetric}, {m.euclidean, &euclidean}};
    for (auto [e, counter] : counted) dag.addFunctionListener(g.operandsOf(m.node(e)).back(), counter);

    struct Case {
        const char* name;
        std::vector<long long> after;
        int asymmetricMost, asymmetricLeast, symmetricMost;
    };
    const std::vector<Case> cases = {
        {"swap of positions 2 and 9", {0, 1, 9, 3, 4, 5, 6, 7, 8, 2, 10, 11}, 4, 1, 4},
        {"element 2 moved after 9", {0, 1, 3, 4, 5, 6, 7, 8, 9, 2, 10, 11}, 3, 1, 3},
        {"segment 2..4 moved after 9", {0, 1, 5, 6, 7, 8, 9, 2, 3, 4, 10, 11}, 3, 1, 3},
        {"segment 2..8 reversed", {0, 1, 8, 7, 6, 5, 4, 3, 2, 9, 10, 11}, 8, 8, 2},
    };
    for (const Case& c : cases) {
        for (auto [e, counter] : counted) counter->calls = 0;
        for (uint32_t p = 0; p < kN; ++p)
            if (l.tentativeAt(p) != c.after[p]) l.setTValue(p, c.after[p]);
        dag.propagation().markChanged(dag, listA);
        dag.propagate(-1);
        EXPECT_LE(asymmetric.calls, c.asymmetricMost) << c.name;
        EXPECT_GE(asymmetric.calls, c.asymmetricLeast) << c.name;
        EXPECT_LE(symmetric.calls, c.symmetricMost) << c.name;
        EXPECT_LE(euclidean.calls, c.symmetricMost) << c.name;
        double links = 0.0, symmetricLinks = 0.0;
        for (size_t k = 0; k + 1 < c.after.size(); ++k) {
            links += m.d[static_cast<size_t>(c.after[k])][static_cast<size_t>(c.after[k + 1])];
            symmetricLinks += m.e[static_cast<size_t>(c.after[k])][static_cast<size_t>(c.after[k + 1])];
        }
        EXPECT_EQ(dag.tValue(m.node(m.matrixLinks)), doubleToWord(truncate(links))) << c.name;
        EXPECT_EQ(dag.tValue(m.node(m.symmetricLinks)), doubleToWord(truncate(symmetricLinks))) << c.name;
        dag.rollback();
    }
    for (auto [e, counter] : counted) dag.removeFunctionListener(g.operandsOf(m.node(e)).back(), counter);
    expectNoReport();
}

// Every form of the tour over a full list evaluates again only the links a
// move makes: those whose two elements were not next to each other before
// (and, without a proof of symmetry, those it reverses). Moving the last
// element to the front leaves the cyclic tour as it was: the cyclic forms
// find every link among the committed ones.
TEST_F(FunctionSumDifferentialTest, EveryTourFormEvaluatesOnlyTheLinksAMoveMakes) {
    Model m;
    expectNoReport();
    ASSERT_TRUE(qz_is_closed(m.s));
    const DagFixedFields& g = m.graph();
    Dag dag(g, nullptr);
    const uint32_t listA = m.node(m.a);
    NodeListVar& l = static_cast<NodeListVar&>(asList<long long>(dag.node(listA)));
    l.setTSize(kN);
    for (uint32_t p = 0; p < kN; ++p) l.setTValue(p, p);
    dag.propagation().markChanged(dag, listA);
    dag.propagate(-1);
    dag.commit();

    struct Form {
        const char* name;
        int aggregate;
        bool symmetric;
        CallCounter calls;
    };
    std::vector<Form> forms = {{"cyclic", m.cyclic, false, {}},           {"cyclic symmetric", m.cyclicSymmetric, true, {}},
                               {"reversed", m.reversed, true, {}},        {"conditional", m.conditional, false, {}},
                               {"native cyclic", m.nativeCyclic, false, {}}};
    for (Form& f : forms) dag.addFunctionListener(g.operandsOf(m.node(f.aggregate)).back(), &f.calls);

    using Piece = ListDelta<long long>::Piece;
    struct Case {
        const char* name;
        std::vector<long long> after;
        std::vector<Piece> blocks;  // as the list moves describe the move
        int most;                   // links made
        int reversedLinks;          // links reversed inside a segment
    };
    const std::vector<Case> cases = {
        {"swap of positions 2 and 9", {0, 1, 9, 3, 4, 5, 6, 7, 8, 2, 10, 11}, {}, 4, 0},
        {"segment 2..8 reversed", {0, 1, 8, 7, 6, 5, 4, 3, 2, 9, 10, 11}, {{2, 7, 2, true}}, 2, 6},
        {"segment 0..4 reversed", {4, 3, 2, 1, 0, 5, 6, 7, 8, 9, 10, 11}, {{0, 5, 0, true}}, 2, 4},
        {"segment 7..11 reversed", {0, 1, 2, 3, 4, 5, 6, 11, 10, 9, 8, 7}, {{7, 5, 7, true}}, 2, 4},
        {"last element moved to the front", {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {{0, 1, 11, false}, {1, 11, 0, false}}, 0, 0},
        {"element 2 moved after 9", {0, 1, 3, 4, 5, 6, 7, 8, 9, 2, 10, 11}, {{2, 7, 3, false}, {9, 1, 2, false}}, 3, 0},
        {"the same, undescribed", {0, 1, 3, 4, 5, 6, 7, 8, 9, 2, 10, 11}, {}, 3, 0},
    };
    for (const Case& c : cases) {
        for (Form& f : forms) f.calls.calls = 0;
        for (uint32_t p = 0; p < kN; ++p)
            if (l.tentativeAt(p) != c.after[p]) l.setTValue(p, c.after[p]);
        if (!c.blocks.empty()) l.delta.describe(c.blocks);
        dag.propagation().markChanged(dag, listA);
        dag.propagate(-1);
        for (const Form& f : forms) {
            EXPECT_LE(f.calls.calls, c.most + (f.symmetric ? 0 : c.reversedLinks)) << f.name << ", " << c.name;
            const uint32_t n = m.node(f.aggregate);
            EXPECT_EQ(dag.tValue(n), doubleToWord(truncate(static_cast<NodeValue<double>&>(dag.node(n)).computeTValue(dag, n))))
                << f.name << ", " << c.name;
        }
        dag.rollback();
    }
    for (Form& f : forms) dag.removeFunctionListener(g.operandsOf(m.node(f.aggregate)).back(), &f.calls);
    expectNoReport();
}

}  // namespace
}  // namespace tarvek
