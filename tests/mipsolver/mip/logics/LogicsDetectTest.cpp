/*
 * Runs the detection steps of a Logics store on small problems, mainly of a single row, and checks
 * what lands in the store. A problem is built from column and row specs, run hands it to one step,
 * and the store is read back as plain values: foundIn for covers and cliques, forwardBounds for
 * variable bounds. Stored variables count the m rows first, so both readers subtract m to speak of
 * columns. The step's return value must agree with the number of results expected. The last tests
 * turn to mismatched dimensions and to problems without rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ExcCapture.h"
#include "LogicsProblem.h"
#include "LogicsTestSupport.h"
#include "mip/logics/ImplicationDetection.h"
#include "mip/logics/Logics.h"
#include "model/BoundKey.h"
#include "model/ReturnCode.h"

namespace mipsolver::test {
namespace {

enum class Step { VariableBounds, Implications, Cliques, ExtendCliques, Covers, ExtendCovers };

constexpr double kTol = 1e-10;
// Taken by the two extension steps alone.
constexpr double kPrimalTol = 1e-6;

// Returns the step's own count of what it found. The sizes come from the problem and not from the
// store, so a test can pair a problem with a store of other dimensions and see the call refused.
int64_t run(Step step, Env& env, Logics& store, const LogicsProblem& p) {
    switch (step) {
        case Step::VariableBounds:
            return store.FindVariableBounds(&env, p.m, p.n, p.rows, p.columns, p.columnMatrix, p.rowMatrix, kTol);
        case Step::Implications:
            return store.FindImplications(&env, p.m, p.n, p.rows, p.columns, p.columnMatrix, p.rowMatrix, kTol);
        case Step::Cliques:
            return store.FindCliques(&env, p.m, p.n, p.rows, p.columns, p.columnMatrix, p.rowMatrix, kTol);
        case Step::ExtendCliques:
            return store.ExtendCliques(&env, p.m, p.n, p.rows, p.columns, p.columnMatrix, p.rowMatrix, kTol,
                                       kPrimalTol);
        case Step::Covers:
            return store.FindCovers(&env, p.m, p.n, p.rows, p.columns, p.columnMatrix, p.rowMatrix, kTol);
        case Step::ExtendCovers:
            return store.ExtendCovers(&env, p.m, p.n, p.rows, p.columns, p.columnMatrix, p.rowMatrix, kTol,
                                      kPrimalTol);
    }
    // Reached only when step holds none of the named values; -1 can never equal an expected count.
    return -1;
}

// A stored cover or clique in plain terms, literals over column numbers
// (variable m + c is column c).
struct Found {
    // Compared in order, so an expected list must name its literals in the order literalsOf
    // returns them.
    std::vector<Lit> lits;
    // The number of literals that may hold at once; 1 makes the set a clique.
    int32_t capacity;
    // The row the set was read from, or -1 for the pairs that the implication step derives.
    int32_t row;
    friend bool operator<(const Found& a, const Found& b) {
        return std::tie(a.lits, a.capacity, a.row) < std::tie(b.lits, b.capacity, b.row);
    }
    friend bool operator==(const Found& a, const Found& b) {
        return a.lits == b.lits && a.capacity == b.capacity && a.row == b.row;
    }
    // GoogleTest prints mismatched values through this operator, for example "{ x0 ~x1 } cap 1 row
    // 0".
    friend std::ostream& operator<<(std::ostream& out, const Found& f) {
        out << "{";
        for (const Lit& l : f.lits) out << (l.positive ? " x" : " ~x") << l.v;
        return out << " } cap " << f.capacity << " row " << f.row;
    }
};

// In storage (slot) order.
std::vector<Found> foundIn(const CoverGraph& graph, int32_t m) {
    std::vector<Found> out;
    for (const Cover* c : graph.GetCovers()) {
        // A slot can be empty; it is skipped and leaves no gap in the result.
        if (!c) continue;
        Found f{{}, c->GetCapacity(), c->GetSourceRow()};
        // With one row, m is 1 and stored variable 3 is column 2.
        for (const Lit& l : literalsOf(*c)) f.lits.push_back({l.v - m, l.positive});
        out.push_back(f);
    }
    return out;
}

struct GraphCase {
    std::string name;
    std::vector<ColumnSpec> columns;
    RowSpec row;
    std::vector<Found> expected;  // over columns, source row 0
};

class LogicsDetectTest : public ::testing::Test {
protected:
    LogicsWorld world{64};
    Env& env = world.env;

    // Besides the expected graph, this checks that the step left the other graph, the implications
    // and the variable bounds empty, so a result filed in the wrong place also fails.
    void runGraphCases(Step step, const std::vector<GraphCase>& cases) {
        for (const GraphCase& c : cases) {
            LogicsProblem problem(env, c.columns, {c.row});
            // A new store per case, since results of an earlier row would otherwise show up in the
            // counts.
            Logics store(&env, problem.m, problem.n);
            const int64_t count = run(step, env, store, problem);
            // Casting both branches to the base type gives the conditional one common type, so the
            // reference binds to the graph inside the store and nothing is copied.
            const CoverGraph& graph = step == Step::Covers || step == Step::ExtendCovers
                                          ? static_cast<const CoverGraph&>(store.GetCoverGraph())
                                          : static_cast<const CoverGraph&>(store.GetCliqueGraph());
            const CoverGraph& other = step == Step::Covers || step == Step::ExtendCovers
                                          ? static_cast<const CoverGraph&>(store.GetCliqueGraph())
                                          : static_cast<const CoverGraph&>(store.GetCoverGraph());
            EXPECT_EQ(foundIn(graph, problem.m), c.expected) << c.name;
            EXPECT_EQ(count, static_cast<int64_t>(c.expected.size())) << c.name;
            EXPECT_EQ(other.GetNumCovers(), 0) << c.name;
            EXPECT_EQ(store.NumImplications() + store.NumVariableBounds(), 0) << c.name;
        }
    }
};

std::vector<ColumnSpec> binaries(int32_t n) { return std::vector<ColumnSpec>(static_cast<size_t>(n), binary()); }

// A row counts as set packing once it reads "at most one literal". For x1 + x2 - x3 <= 0, writing
// x3 as 1 - ~x3 gives x1 + x2 + ~x3 <= 1. For x1 + x2 + x3 >= 2, complementing all three gives ~x1
// + ~x2 + ~x3 <= 1.
TEST_F(LogicsDetectTest, SetPackingRowsGiveOneCliqueEach) {
    // Other columns enter at their least contribution. A y in [0, 1] adds at least 0, so x1 + x2
    // <= 1 remains, while a free y has no least value and the row yields nothing. A binary fixed
    // at 1 is moved to the right: 2 x3 leaves x1 + x2 <= 0, which gives no clique, and x3 alone
    // leaves x1 + x2 <= 1, which does.
    const std::vector<GraphCase> cases = {
        {"x1 + x2 + x3 <= 1", binaries(3), lessEqual(1, {{0, 1}, {1, 1}, {2, 1}}),
         {{{pos(0), pos(1), pos(2)}, 1, 0}}},
        {"x1 + x2 - x3 <= 0", binaries(3), lessEqual(0, {{0, 1}, {1, 1}, {2, -1}}),
         {{{pos(0), pos(1), neg(2)}, 1, 0}}},
        {"x1 + x2 + x3 >= 2", binaries(3), greaterEqual(2, {{0, 1}, {1, 1}, {2, 1}}),
         {{{neg(0), neg(1), neg(2)}, 1, 0}}},
        {"x1 + x2 = 1: the lower side only", binaries(2), equal(1, {{0, 1}, {1, 1}}), {{{neg(0), neg(1)}, 1, 0}}},
        {"2 x1 + 2 x2 <= 2", binaries(2), lessEqual(2, {{0, 2}, {1, 2}}), {{{pos(0), pos(1)}, 1, 0}}},
        {"x1 + x2 + x3 <= 2", binaries(3), lessEqual(2, {{0, 1}, {1, 1}, {2, 1}}), {}},
        {"x1 + x2 + y <= 1, y in [0, 1]", {binary(), binary(), continuous(0, 1)},
         lessEqual(1, {{0, 1}, {1, 1}, {2, 1}}), {{{pos(0), pos(1)}, 1, 0}}},
        {"x1 + x2 + y <= 1, y free", {binary(), binary(), freeContinuous()}, lessEqual(1, {{0, 1}, {1, 1}, {2, 1}}),
         {}},
        {"x1 + x2 + 2 x3 <= 2, x3 fixed at 1", {binary(), binary(), fixedBinary(1)},
         lessEqual(2, {{0, 1}, {1, 1}, {2, 2}}), {}},
        {"x1 + x2 + x3 <= 2, x3 fixed at 1", {binary(), binary(), fixedBinary(1)},
         lessEqual(2, {{0, 1}, {1, 1}, {2, 1}}), {{{pos(0), pos(1)}, 1, 0}}},
        {"scaled by the first binary: 3 y + 2 x1 + 2 x2 <= 2, y integer in [0, 2]",
         {integer(0, 2), binary(), binary()}, lessEqual(2, {{0, 3}, {1, 2}, {2, 2}}), {{{pos(1), pos(2)}, 1, 0}}},
        {"3 y + 2 x1 + 2 x2 <= 4 leaves room for both", {integer(0, 2), binary(), binary()},
         lessEqual(4, {{0, 3}, {1, 2}, {2, 2}}), {}},
        {"a single binary", binaries(2), lessEqual(0, {{0, 1}}), {}},
    };
    runGraphCases(Step::Cliques, cases);
}

// Two literals exclude each other when their coefficients together exceed the bound. In 3 x1 + 2
// x2 + 2 x3 + x4 <= 4, 3 + 2 = 5 is too much but 2 + 2 = 4 fits, so x1 pairs with x2 and with x3
// in separate cliques. With 5, 4, 4, 1 and bound 6, even 4 + 4 = 8 is too much, so the three share
// one clique, while x4 stays out because 5 + 1 fits.
TEST_F(LogicsDetectTest, KnapsackRowsGiveCliqueChains) {
    // A negative coefficient is complemented first: 3 x1 - 2 x2 <= 0 becomes 3 x1 + 2 ~x2 <= 2,
    // and 5 > 2 gives {x1, ~x2}. The order matters for z fixed at 0.5 and bound 4.5: taking z off
    // leaves 4, where 2 + 2 fits. Rounding 4.5 down to 4 first would leave 3.5 and a clique that
    // the row does not imply.
    const std::vector<GraphCase> cases = {
        {"3 x1 + 2 x2 + 2 x3 + x4 <= 4", binaries(4), lessEqual(4, {{0, 3}, {1, 2}, {2, 2}, {3, 1}}),
         {{{pos(0), pos(1)}, 1, 0}, {{pos(0), pos(2)}, 1, 0}}},
        {"5 x1 + 4 x2 + 4 x3 + x4 <= 6", binaries(4), lessEqual(6, {{0, 5}, {1, 4}, {2, 4}, {3, 1}}),
         {{{pos(0), pos(1), pos(2)}, 1, 0}}},
        {"2 x1 + 2 x2 + 3 x3 <= 2: the whole row", binaries(3), lessEqual(2, {{0, 2}, {1, 2}, {2, 3}}),
         {{{pos(0), pos(1), pos(2)}, 1, 0}}},
        {"x1 + x2 >= 1", binaries(2), greaterEqual(1, {{0, 1}, {1, 1}}), {{{neg(0), neg(1)}, 1, 0}}},
        {"1.5 x1 + 1.5 x2 <= 2.9", binaries(2), lessEqual(2.9, {{0, 1.5}, {1, 1.5}}), {{{pos(0), pos(1)}, 1, 0}}},
        {"3 x1 - 2 x2 <= 0", binaries(2), lessEqual(0, {{0, 3}, {1, -2}}), {{{pos(0), neg(1)}, 1, 0}}},
        {"3 x0 + 2 x1 + 2 x2 <= 6, x0 fixed at 1", {fixedBinary(1), binary(), binary()},
         lessEqual(6, {{0, 3}, {1, 2}, {2, 2}}), {{{pos(1), pos(2)}, 1, 0}}},
        {"3 x0 + 2 x1 + 2 x2 <= 6, x0 fixed at 0", {fixedBinary(0), binary(), binary()},
         lessEqual(6, {{0, 3}, {1, 2}, {2, 2}}), {}},
        {"2 x1 + 2 x2 + y <= 4, y in [1, 3]", {binary(), binary(), continuous(1, 3)},
         lessEqual(4, {{0, 2}, {1, 2}, {2, 1}}), {{{pos(0), pos(1)}, 1, 0}}},
        {"a single binary", {binary(), continuous(0, 1)}, lessEqual(0, {{0, 1}, {1, 1}}), {}},
        // The fixed part is taken off before the bound is rounded.
        {"2 x1 + 2 x2 + z <= 4.5, z fixed at 0.5", {binary(), binary(), {VnlVarTypeCont, VnlBndFx, 0.5, 0.5}},
         lessEqual(4.5, {{0, 2}, {1, 2}, {2, 1}}), {}},
        {"2 x1 + 2 x2 + z >= 0.5, z fixed at 0.5", {binary(), binary(), {VnlVarTypeCont, VnlBndFx, 0.5, 0.5}},
         greaterEqual(0.5, {{0, 2}, {1, 2}, {2, 1}}), {}},
        {"2 x1 + 2 x2 + z <= 4.4, z fixed at 0.5", {binary(), binary(), {VnlVarTypeCont, VnlBndFx, 0.5, 0.5}},
         lessEqual(4.4, {{0, 2}, {1, 2}, {2, 1}}), {{{pos(0), pos(1)}, 1, 0}}},
        {"2 x1 + 2 x2 + z >= 0.6, z fixed at 0.5", {binary(), binary(), {VnlVarTypeCont, VnlBndFx, 0.5, 0.5}},
         greaterEqual(0.6, {{0, 2}, {1, 2}, {2, 1}}), {{{neg(0), neg(1)}, 1, 0}}},
    };
    // The store holds no cliques beforehand, so everything found here comes from the row itself.
    runGraphCases(Step::ExtendCliques, cases);
}

// With equal coefficients the row is divided by them and becomes a count: 3 x1 + 3 x2 - 3 x3 <= 3
// turns into x1 + x2 + ~x3 <= 2. For >= 2 over four binaries, at least two are at 1, so at most
// two of the complements hold. The coefficients 2, 3, 3, 3 differ and give nothing.
TEST_F(LogicsDetectTest, CardinalityRowsGiveCovers) {
    // A bound of 1 would be a clique, so this step leaves that row alone. Unlike the clique step
    // on x1 + x2 = 1, an equation gives one cover per side, the upper side first. The coefficient
    // 1e-11 lies below the tolerance of 1e-10, and a binary fixed at 1 lowers the capacity from 3
    // to 2.
    const std::vector<GraphCase> cases = {
        {"x1 + x2 + x3 <= 2", binaries(3), lessEqual(2, {{0, 1}, {1, 1}, {2, 1}}),
         {{{pos(0), pos(1), pos(2)}, 2, 0}}},
        {"x1 + x2 + x3 <= 1", binaries(3), lessEqual(1, {{0, 1}, {1, 1}, {2, 1}}), {}},
        {"x1 + x2 + x3 + x4 >= 2", binaries(4), greaterEqual(2, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}),
         {{{neg(0), neg(1), neg(2), neg(3)}, 2, 0}}},
        {"x1 + x2 + x3 + x4 = 2", binaries(4), equal(2, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}),
         {{{pos(0), pos(1), pos(2), pos(3)}, 2, 0}, {{neg(0), neg(1), neg(2), neg(3)}, 2, 0}}},
        {"3 x1 + 3 x2 - 3 x3 <= 3", binaries(3), lessEqual(3, {{0, 3}, {1, 3}, {2, -3}}),
         {{{pos(0), pos(1), neg(2)}, 2, 0}}},
        {"2 x1 + 3 x2 + 3 x3 + 3 x4 <= 6", binaries(4), lessEqual(6, {{0, 2}, {1, 3}, {2, 3}, {3, 3}}), {}},
        {"x1 + .. + x4 + y <= 3, y in [0, 5]", {binary(), binary(), binary(), binary(), continuous(0, 5)},
         lessEqual(3, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}), {{{pos(0), pos(1), pos(2), pos(3)}, 3, 0}}},
        {"x1 + .. + x4 + y <= 3, y free", {binary(), binary(), binary(), binary(), freeContinuous()},
         lessEqual(3, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}), {}},
        {"a coefficient of 1e-11 is no member", binaries(4), lessEqual(2, {{0, 1}, {1, 1}, {2, 1}, {3, 1e-11}}),
         {{{pos(0), pos(1), pos(2)}, 2, 0}}},
        {"x1 + .. + x4 <= 3, x4 fixed at 1", {binary(), binary(), binary(), fixedBinary(1)},
         lessEqual(3, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}), {{{pos(0), pos(1), pos(2)}, 2, 0}}},
    };
    runGraphCases(Step::Covers, cases);
}

TEST_F(LogicsDetectTest, TheCoverExtensionStoresNothing) {
    // In the first row 2 + 2 + 2 = 6 exceeds 5 while any two of the binaries fit, so there is a
    // minimal cover of three, and still neither a count nor a stored set is expected.
    const std::vector<GraphCase> cases = {
        {"a knapsack row with minimal covers of three", binaries(4),
         lessEqual(5, {{0, 2}, {1, 2}, {2, 2}, {3, 3}}), {}},
        {"two binaries", binaries(2), lessEqual(1, {{0, 1}, {1, 1}}), {}},
    };
    runGraphCases(Step::ExtendCovers, cases);
}

// A variable-bound entry: side, bounded column, partner column, coefficient,
// constant (forward tables).
using BoundEntry = std::tuple<int32_t, int32_t, int32_t, double, double>;

// Reads an entry as bounded column <= or >= coefficient * partner + constant, with side 1 for <=
// and side 0 for >=. The set makes the comparison independent of storage order.
std::set<BoundEntry> forwardBounds(const Logics& store) {
    std::set<BoundEntry> out;
    const int32_t m = store.GetNumRows();
    for (int32_t side = 0; side < 2; ++side) {
        const VariableBoundsTable& t = store.GetVariableBounds(side);
        for (int32_t i = 0; i < t.GetNumVariables(); ++i)
            for (int32_t k = 0; k < t.Size(i); ++k)
                out.emplace(side, i - m, t.Get(i).GetIndices()[k] - m, t.Get(i).GetCoefficients()[k],
                            t.Get(i).GetConstants()[k]);
    }
    return out;
}

struct DerivationCase {
    std::string name;
    std::vector<ColumnSpec> columns;
    RowSpec row;
    // Also gives the expected count, so a bound the step reports twice fails there although the
    // set would merge the two.
    std::set<BoundEntry> bounds;
    // Compared by the implication test; the variable-bound test instead requires the clique graph
    // to be empty.
    std::vector<Found> cliques;
};

// The row is solved for one column. 4 x + 2 y >= 2 gives x >= -0.5 y + 0.5; dividing by the
// negative coefficient in -4 x + 2 y >= 2 turns the lower side into an upper bound, x <= 0.5 y -
// 0.5. A ranged row with both sides finite yields two bounds.
TEST_F(LogicsDetectTest, TwoColumnRowsGiveVariableBounds) {
    // A continuous column is bounded by its integer partner even with the smaller coefficient, as
    // in 2 x - 10 y <= 0. Between two integer columns the larger coefficient decides, and on a tie
    // the later column is bounded. Two continuous columns give nothing. Columns are counted after
    // fixed ones are taken out: z = 1 turns x + y + z <= 5 into y <= -x + 4.
    const std::vector<DerivationCase> cases = {
        {"2 x - 10 y <= 0: x <= 5 y", {continuous(0, 10), binary()}, lessEqual(0, {{0, 2}, {1, -10}}),
         {{1, 0, 1, 5.0, 0.0}}, {}},
        {"4 x + 2 y >= 2 over integers", {integer(0, 5), integer(0, 5)}, greaterEqual(2, {{0, 4}, {1, 2}}),
         {{0, 0, 1, -0.5, 0.5}}, {}},
        {"-4 x + 2 y >= 2: the sides swap", {integer(0, 5), integer(0, 5)}, greaterEqual(2, {{0, -4}, {1, 2}}),
         {{1, 0, 1, 0.5, -0.5}}, {}},
        {"equal coefficients: the later one is bounded", {integer(0, 5), integer(0, 5)},
         ranged(1, 4, {{0, 1}, {1, 1}}), {{0, 1, 0, -1.0, 1.0}, {1, 1, 0, -1.0, 4.0}}, {}},
        {"an integer over a continuous", {continuous(0, 5), integer(0, 5)}, lessEqual(3, {{1, 1}, {0, 2}}),
         {{1, 0, 1, -0.5, 1.5}}, {}},
        {"two continuous columns", {continuous(0, 5), continuous(0, 5)}, lessEqual(3, {{0, 1}, {1, 1}}), {}, {}},
        {"three columns", {integer(0, 5), integer(0, 5), integer(0, 5)}, lessEqual(5, {{0, 1}, {1, 1}, {2, 1}}), {},
         {}},
        {"x + y + z <= 5, z fixed at 1", {integer(0, 5), integer(0, 5), {VnlVarTypeInt, VnlBndFx, 1, 1}},
         lessEqual(5, {{0, 1}, {1, 1}, {2, 1}}), {{1, 1, 0, -1.0, 4.0}}, {}},
    };
    for (const DerivationCase& c : cases) {
        LogicsProblem problem(env, c.columns, {c.row});
        Logics store(&env, problem.m, problem.n);
        EXPECT_EQ(run(Step::VariableBounds, env, store, problem), static_cast<int64_t>(c.bounds.size())) << c.name;
        EXPECT_EQ(forwardBounds(store), c.bounds) << c.name;
        EXPECT_EQ(store.GetCliqueGraph().GetNumCovers(), 0) << c.name;
    }
}

// Looks for a binary whose one value settles other columns. In 10 y - x - x2 >= 0, y = 0 forces x
// and x2 to 0: the continuous x is filed as x <= 10 y, and the binary x2 as the clique {~y, x2}.
// With two governing candidates, as in x <= y1 + y2, neither binary at 0 forces x alone, so
// nothing is filed.
TEST_F(LogicsDetectTest, GoverningAndDominantBinariesGiveImplications) {
    // The filed coefficient is the column's own bound, not the row's ratio: 2 x - 10 y <= 0 gives
    // x <= 10 y here, where the variable-bound step gives 5 y. For a dominant binary, 5 y1 - y2 +
    // y3 <= 4 with y1 = 1 leaves y3 - y2 <= -1, so y2 must be 1 and y3 must be 0: {y1, ~y2} and
    // {y1, y3}. With 5 y1 + y2 + y3 <= 6, one unit of room is left and nothing is forced.
    const std::vector<DerivationCase> cases = {
        // x_y = 0 implies x <= 0, filed as x <= 10 y.
        {"2 x - 10 y <= 0", {continuous(0, 10), binary()}, lessEqual(0, {{0, 2}, {1, -10}}), {{1, 0, 1, 10.0, 0.0}},
         {}},
        {"10 y - x - x2 >= 0", {binary(), continuous(0, 10), binary()}, greaterEqual(0, {{0, 10}, {1, -1}, {2, -1}}),
         {{1, 1, 0, 10.0, 0.0}}, {{{neg(0), pos(2)}, 1, -1}}},
        // x lies at or below 0: y = 0 gives x >= 0, filed as x >= -3 y.
        {"y + x >= 0 over x in [-3, 0]", {binary(), continuous(-3, 0)}, greaterEqual(0, {{0, 1}, {1, 1}}),
         {{0, 1, 0, -3.0, 0.0}}, {}},
        {"y - x = 0 over x in [-3, 0]: two pull the same way", {binary(), continuous(-3, 0)},
         equal(0, {{0, 1}, {1, -1}}), {}, {}},
        {"two governing candidates: nothing", {binary(), binary(), continuous(0, 1)},
         lessEqual(0, {{0, -1}, {1, -1}, {2, 1}}), {}, {}},
        {"a column not bounded at 0: nothing", {binary(), continuous(1, 10)}, lessEqual(0, {{0, -10}, {1, 1}}), {},
         {}},
        {"5 y1 + y2 + y3 <= 5", binaries(3), lessEqual(5, {{0, 5}, {1, 1}, {2, 1}}), {},
         {{{pos(0), pos(1)}, 1, -1}, {{pos(0), pos(2)}, 1, -1}}},
        {"5 y1 - y2 + y3 <= 4", binaries(3), lessEqual(4, {{0, 5}, {1, -1}, {2, 1}}), {},
         {{{pos(0), neg(1)}, 1, -1}, {{pos(0), pos(2)}, 1, -1}}},
        {"5 y1 + y2 + y3 >= 2: y1 = 0 forces both up", binaries(3), greaterEqual(2, {{0, 5}, {1, 1}, {2, 1}}), {},
         {{{neg(0), neg(1)}, 1, -1}, {{neg(0), neg(2)}, 1, -1}}},
        {"3 y1 + 3 y2 + y3 <= 3", binaries(3), lessEqual(3, {{0, 3}, {1, 3}, {2, 1}}), {}, {}},
        {"y1 + y2 <= 1", binaries(2), lessEqual(1, {{0, 1}, {1, 1}}), {}, {}},
        {"5 y1 + y2 + x <= 5", {binary(), binary(), continuous(0, 10)}, lessEqual(5, {{0, 5}, {1, 1}, {2, 1}}), {}, {}},
        {"5 y1 + y2 + y3 <= 6: room left", binaries(3), lessEqual(6, {{0, 5}, {1, 1}, {2, 1}}), {}, {}},
    };
    for (const DerivationCase& c : cases) {
        LogicsProblem problem(env, c.columns, {c.row});
        Logics store(&env, problem.m, problem.n);
        // The step's count covers both kinds of result.
        EXPECT_EQ(run(Step::Implications, env, store, problem),
                  static_cast<int64_t>(c.bounds.size() + c.cliques.size()))
            << c.name;
        EXPECT_EQ(forwardBounds(store), c.bounds) << c.name;
        EXPECT_EQ(foundIn(store.GetCliqueGraph(), problem.m), c.cliques) << c.name;
        // What this step derives goes into the variable bounds and the clique graph; the
        // implication tables stay empty.
        EXPECT_EQ(store.NumImplications(), 0) << c.name;
    }
}

TEST_F(LogicsDetectTest, DimensionsAreCheckedBeforeAnyStep) {
    LogicsProblem problem(env, binaries(3), {lessEqual(1, {{0, 1}, {1, 1}, {2, 1}}), lessEqual(1, {{0, 1}, {1, 1}})});
    for (const Step step : {Step::VariableBounds, Step::Implications, Step::Cliques, Step::ExtendCliques, Step::Covers,
                            Step::ExtendCovers}) {
        // One row too few for the problem's two, with the columns matching, so the row count alone
        // must cause the refusal.
        Logics fewerRows(&env, 1, 3);
        EXPECT_EQ(CodeOf([&] { run(step, env, fewerRows, problem); }), VnlRetPosBug);
        // The refusal has to come before anything is stored.
        EXPECT_EQ(fewerRows.GetCliqueGraph().GetNumCovers(), 0);
        // The opposite mismatch: the rows agree and the store has a column more than the problem's
        // three.
        Logics moreColumns(&env, 2, 4);
        EXPECT_EQ(CodeOf([&] { run(step, env, moreColumns, problem); }), VnlRetPosBug);
    }
    // The row data must hold m entries, the column data n.
    LogicsProblem shorter(env, binaries(3), {lessEqual(1, {{0, 1}, {1, 1}, {2, 1}})});
    Logics store(&env, 2, 3);
    // Everything fits the store except the row data, which holds one entry where m is 2.
    EXPECT_EQ(CodeOf([&] {
                  store.FindCliques(&env, 2, 3, shorter.rows, problem.columns, problem.columnMatrix,
                                    problem.rowMatrix, kTol);
              }),
              VnlRetPosBug);
    // The matrix must be stored by rows.
    EXPECT_EQ(CodeOf([&] {
                  // The column matrix stands in for the row matrix; the other arguments are right.
                  store.FindCliques(&env, 2, 3, problem.rows, problem.columns, problem.columnMatrix,
                                    problem.columnMatrix, kTol);
              }),
              VnlRetPosBug);
    EXPECT_EQ(store.GetCliqueGraph().GetNumCovers(), 0);
    // The builders check the store too.
    EXPECT_EQ(CodeOf([&] {
                  // Called directly and not through a method of the store, with n = 4 against the
                  // store's 3 columns.
                  DeriveImplications(&env, store, 2, 4, problem.rows, problem.columns, problem.columnMatrix,
                                     problem.rowMatrix, kTol);
              }),
              VnlRetPosBug);
    // The refused calls leave the store usable. Two rows give one clique, since x1 + x2 <= 1 is
    // already contained in x1 + x2 + x3 <= 1.
    EXPECT_EQ(run(Step::Cliques, env, store, problem), 1);
}

TEST_F(LogicsDetectTest, AStoreOverNoRowsTakesEveryStep) {
    LogicsProblem problem(env, binaries(3), {});
    // With m = 0 the dimensions still agree, so the steps must return 0 and not reject the
    // problem.
    Logics store(&env, 0, 3);
    for (const Step step : {Step::VariableBounds, Step::Implications, Step::Cliques, Step::ExtendCliques, Step::Covers,
                            Step::ExtendCovers})
        EXPECT_EQ(run(step, env, store, problem), 0);
    LogicsProblem none(env, {}, {});
    // Neither rows nor columns: the smallest store, which the same six steps must also accept.
    Logics empty(&env, 0, 0);
    for (const Step step : {Step::VariableBounds, Step::Implications, Step::Cliques, Step::ExtendCliques, Step::Covers,
                            Step::ExtendCovers})
        EXPECT_EQ(run(step, env, empty, none), 0);
}

}  // namespace
}  // namespace mipsolver::test
