// The kernel graph that qz_close builds, read back after models made through
// the flat interface: node kinds, operands, coefficients, ranks, successors,
// classes, progress and statistics texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/qzapi.h"
#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/DagFixedFields.h"
#include "kernel/TransformedModel.h"
#include "kernel/ValueWord.h"

namespace tarvek {
namespace {

// Each test builds a model from expression handles, closes it with qz_close, then turns handles
// into node indices through node() and compares kinds, operands and coefficients with what the
// written model should give. The fixture owns one solver per test, and the graph it reads belongs
// to that solver's transformed model, so graph(), node() and the helpers over them are meant for
// use after a close that succeeded. Settings that steer the close, such as asWritten(), the
// verbosity or a maximum priority, must come before it. Expected operands stay expression handles
// until the close has numbered the nodes.
double nativeHalf(BSolver*, ExternalBuffer*, void*) { return 0.5; }

class FlatGraphTest : public ApiTest {
protected:
    // Created in SetUp and deleted in TearDown. What graph() refers to lives inside it, so no
    // reference to the graph may outlast the test.
    BSolver* solver = nullptr;

    void SetUp() override {
        ApiTest::SetUp();
        solver = qz_create_solver();
        // Silences the close by default; the tests that compare progress texts raise the verbosity
        // again themselves.
        qz_set_verbosity(solver, 0);
    }
    void TearDown() override {
        qz_delete_solver(solver);
        ApiTest::TearDown();
    }

    // Operands are appended in list order, and that order carries meaning: make(QZ_OP_SUB, {a, b})
    // is a minus b. An empty list gives an expression without operands, as booleans and function
    // arguments need. The result is an expression handle, not a node index.
    int make(QzOperator op, std::initializer_list<int> operands = {}) {
        const int e = qz_create_expression(solver, op);
        for (int o : operands) qz_expr_add_operand(solver, e, o);
        return e;
    }
    int ic(long long v) { return qz_create_int_constant(solver, v); }
    int dc(double v) { return qz_create_double_constant(solver, v); }
    int boolVar() { return make(QZ_OP_BOOL); }
    // The bounds are operands, so they become constant nodes of the graph as well. Tests that
    // count constants or operands must include them: intVar(0, 4) adds two operands, and its 0 and
    // 4 count as constants.
    int intVar(long long lo, long long hi) { return make(QZ_OP_INT, {ic(lo), ic(hi)}); }
    int floatVar(double lo, double hi) { return make(QZ_OP_FLOAT, {dc(lo), dc(hi)}); }

    const DagFixedFields& graph() { return solver->model().transformedModel()->graph; }
    // The table is indexed by expression handle and holds a negative number for an expression
    // without a node, which the check reports with the handle.
    uint32_t node(int e) {
        const int32_t n = solver->model().transformedModel()->nodeOfExpression[static_cast<uint32_t>(e)];
        EXPECT_GE(n, 0) << "expression " << e << " has no node";
        return static_cast<uint32_t>(n);
    }
    // Copies the operands into a vector so that a single EXPECT_EQ compares both their values and
    // their order.
    std::vector<uint32_t> operandNodes(uint32_t n) {
        auto s = graph().operandsOf(n);
        return {s.begin(), s.end()};
    }
    // Coefficients are 64-bit words for the integer and the double kinds alike. For a double kind
    // the expected value has to go through d() before it is compared.
    std::vector<int64_t> coefficients(uint32_t n) {
        auto s = graph().coefficientsOf(n);
        return {s.begin(), s.end()};
    }
    // No bound inferred, no expression merged or defined by a pattern.
    void asWritten() {
        // Has to run before qz_close, because the passes named here work during the close.
        for (const char* pass : {"computeBoundsEnabled", "inferBoundsEnabled", "inferListsEnabled",
                                 "findConstantsEnabled", "findUnariesEnabled", "directionPatternEnabled",
                                 "pivotPatternEnabled", "findTwinsEnabled"})
            qz_set_advanced_param(solver, pass, 0);
    }
    std::string captureClose() {
        // Capturing starts right before the close, so the text returned holds what the close
        // printed and nothing that building the model printed before it.
        testing::internal::CaptureStdout();
        qz_close(solver);
        return testing::internal::GetCapturedStdout();
    }
};

// Gives a double the word form in which the graph stores coefficients. The comparison is then
// between integers, exact and without tolerance.
int64_t d(double v) { return doubleToWord(v); }

// Kinds whose operands are sorted by node index when the graph is closed.
bool sortsOperands(uint8_t kind) {
    // The scalar kinds are absent on purpose: their coefficients have to move along with their
    // operands, which weightsOperands() selects for separate treatment. A kind in neither list,
    // such as kindGeq or kindIf, is expected in the order written.
    for (uint8_t k : {kindAnd, kindMax, kindMin, kindOr, kindProduct, kindSum, kindDoubleMax, kindDoubleMin,
                      kindDoubleProduct, kindDoubleSum})
        if (k == kind) return true;
    return false;
}

// Kinds that store one coefficient per operand, followed by a constant term. For a - b over the
// operands [b, a] the words are [-1, 1, 0].
bool weightsOperands(uint8_t kind) {
    for (uint8_t k : {kindScalarMax, kindScalarMin, kindScalarSum, kindDoubleScalarMax, kindDoubleScalarMin,
                      kindDoubleScalarSum})
        if (k == kind) return true;
    return false;
}

// The translation of the model as written: without bound inference the
// constraint b <= 7 stays a constraint and builds b first.
TEST_F(FlatGraphTest, NodeKindsOperandsAndCoefficientsOfEveryOperatorFamily) {
    asWritten();
    const int x = intVar(0, 10), y = intVar(-5, 5), a = intVar(0, 9), b = intVar(0, 9);
    const int f = floatVar(0.5, 4);
    const int b1 = boolVar(), b2 = boolVar();
    // An integer decision bounded by 0 and 1 is expected to become a boolean node that still keeps
    // its two bounds as operands, unlike one made by boolVar(), which has none.
    const int binary = intVar(0, 1);
    // b is built first through the constraint, so the sub keeps [b, a].
    qz_add_constraint(solver, make(QZ_OP_LEQ, {b, ic(7)}));
    const int xs = make(QZ_OP_ARRAY, {ic(0), ic(1), ic(2)});
    const int ys = make(QZ_OP_ARRAY, {ic(0), ic(10), ic(5)});
    // Serves twice: as a table of decisions indexed by b1, and as the second vector of the scalar
    // product with ys, 0 x + 10 y + 5 a. The zero coefficient of x is expected to stay, giving [0,
    // 10, 5, 0].
    const int vars = make(QZ_OP_ARRAY, {x, y, a});
    const int list = make(QZ_OP_LIST, {ic(5)});
    const int list2 = make(QZ_OP_LIST, {ic(5)});
    const int native = qz_create_native_function(solver, &nativeHalf, nullptr);
    const int range = make(QZ_OP_RANGE, {ic(0), ic(5)});
    const int arg = make(QZ_OP_ARGUMENT);
    // The argument is used twice on purpose, so that the test can check below that both operands
    // of the product are the same node.
    const int body = make(QZ_OP_PROD, {arg, arg});
    const int square = make(QZ_OP_FUNCTION, {arg, body});

    // The operands are expression handles, since node indices are known only after the close. The
    // coefficients are the words as stored, a folded constant included.
    struct Case {
        const char* name;
        int expr;
        uint8_t kind;
        std::vector<int> operands;
        std::vector<int64_t> coefficients;
    };
    // Constant operands fold into one trailing coefficient: sum(x, 3, 2) keeps x and 3 + 2 = 5.
    // Without a constant a min holds its neutral value, infinity. An and drops a 1, an xor keeps
    // it as parity, and an or with 1 becomes the constant 1. One float operand is enough to select
    // the double kind. The order of the rows matters: the checks after the loop read the integer
    // iif at index 20 and the range sum as the second to last row.
    const std::vector<Case> cases = {
        {"sum(x,3,2)", make(QZ_OP_SUM, {x, ic(3), ic(2)}), kindSum, {x}, {5}},
        {"sub(a,b)", make(QZ_OP_SUB, {a, b}), kindScalarSum, {b, a}, {-1, 1, 0}},
        {"double sum", make(QZ_OP_SUM, {x, f, dc(0.5)}), kindDoubleSum, {x, f}, {d(0.5)}},
        {"prod", make(QZ_OP_PROD, {x, y, ic(3)}), kindProduct, {x, y}, {3}},
        {"double prod", make(QZ_OP_PROD, {f, dc(2.5)}), kindDoubleProduct, {f}, {d(2.5)}},
        {"max", make(QZ_OP_MAX, {x, y, ic(4)}), kindMax, {x, y}, {4}},
        {"min", make(QZ_OP_MIN, {x, f}), kindDoubleMin, {x, f}, {d(INFINITY)}},
        {"max of booleans", make(QZ_OP_MAX, {b1, b2}), kindOr, {b1, b2}, {}},
        {"min of booleans", make(QZ_OP_MIN, {b1, b2}), kindAnd, {b1, b2}, {}},
        {"and", make(QZ_OP_AND, {b1, b2, ic(1)}), kindAnd, {b1, b2}, {}},
        {"or", make(QZ_OP_OR, {b1, b2}), kindOr, {b1, b2}, {}},
        {"xor", make(QZ_OP_XOR, {b1, b2, ic(1)}), kindXor, {b1, b2}, {1}},
        {"or with 1", make(QZ_OP_OR, {b1, ic(1)}), kindConstant, {}, {1}},
        {"not", make(QZ_OP_NOT, {b1}), kindNot, {b1}, {}},
        {"eq", make(QZ_OP_EQ, {x, y}), kindEq, {x, y}, {}},
        {"double eq", make(QZ_OP_EQ, {x, f}), kindDoubleEq, {x, f}, {}},
        {"neq", make(QZ_OP_NEQ, {x, y}), kindNeq, {x, y}, {}},
        {"geq", make(QZ_OP_GEQ, {x, y}), kindGeq, {x, y}, {}},
        {"gt", make(QZ_OP_GT, {f, x}), kindDoubleGt, {f, x}, {}},
        {"lt", make(QZ_OP_LT, {x, y}), kindLt, {x, y}, {}},
        {"iif", make(QZ_OP_IIF, {b1, x, y}), kindIf, {b1, x, y}, {}},
        {"double iif", make(QZ_OP_IIF, {b1, x, f}), kindDoubleIf, {b1, x, f}, {}},
        {"abs", make(QZ_OP_ABS, {y}), kindAbs, {y}, {}},
        {"double abs", make(QZ_OP_ABS, {f}), kindDoubleAbs, {f}, {}},
        {"dist", make(QZ_OP_DIST, {x, y}), kindDistance, {x, y}, {}},
        {"div", make(QZ_OP_DIV, {x, y}), kindDoubleDivide, {x, y}, {}},
        {"mod", make(QZ_OP_MOD, {x, ic(3)}), kindModulo, {x, ic(3)}, {}},
        {"ceil", make(QZ_OP_CEIL, {f}), kindDoubleCeil, {f}, {}},
        {"floor", make(QZ_OP_FLOOR, {f}), kindDoubleFloor, {f}, {}},
        {"round", make(QZ_OP_ROUND, {f}), kindDoubleRound, {f}, {}},
        {"sqrt", make(QZ_OP_SQRT, {f}), kindDoubleSqrt, {f}, {}},
        {"log", make(QZ_OP_LOG, {f}), kindDoubleLog, {f}, {}},
        {"exp", make(QZ_OP_EXP, {f}), kindDoubleExp, {f}, {}},
        {"pow", make(QZ_OP_POW, {f, ic(2)}), kindDoublePow, {f, ic(2)}, {}},
        {"cos", make(QZ_OP_COS, {f}), kindDoubleCos, {f}, {}},
        {"sin", make(QZ_OP_SIN, {f}), kindDoubleSin, {f}, {}},
        {"tan", make(QZ_OP_TAN, {f}), kindDoubleTan, {f}, {}},
        {"at on constants", make(QZ_OP_AT, {xs, x}), kindAt, {xs, x}, {}},
        {"at on variables", make(QZ_OP_AT, {vars, b1}), kindAt, {vars, b1}, {}},
        {"scalar with constants", make(QZ_OP_SCALAR, {ys, vars}), kindScalarSum, {x, y, a}, {0, 10, 5, 0}},
        {"piecewise", make(QZ_OP_PIECEWISE, {xs, ys, f}), kindPiecewise, {xs, ys, f}, {}},
        {"count", make(QZ_OP_COUNT, {list}), kindCount, {list}, {}},
        {"index of", make(QZ_OP_INDEXOF, {list, x}), kindIndexOf, {list, x}, {}},
        {"list at", make(QZ_OP_AT, {list, x}), kindListAt, {list, x}, {}},
        {"partition", make(QZ_OP_PARTITION, {list, list2}), kindPartition, {list, list2}, {}},
        {"disjoint", make(QZ_OP_DISJOINT, {list, list2}), kindDisjoint, {list, list2}, {}},
        {"native call", make(QZ_OP_CALL, {native, f}), kindExternalEval, {native, f}, {}},
        {"sum over a range", make(QZ_OP_SUM, {range, square}), kindIntFunSum, {range, square}, {}},
        {"0/1 integer", binary, kindBoolean, {ic(0), ic(1)}, {}},
    };
    for (const Case& c : cases) {
        // The 0/1 integer gets its use in the model from the maximized sum after this loop.
        if (c.expr == binary) continue;
        // These two state a condition on whole lists, so they enter the model as constraints while
        // the other expressions become objectives.
        if (std::string(c.name) == "partition" || std::string(c.name) == "disjoint") qz_add_constraint(solver, c.expr);
        else qz_add_objective(solver, c.expr, QZ_OBJECTIVE_MINIMIZE);
    }
    qz_add_objective(solver, make(QZ_OP_SUM, {binary, x}), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(solver);
    expectNoReport();
    ASSERT_TRUE(qz_is_closed(solver));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = node(c.expr);
        EXPECT_EQ(graph().kind[n], c.kind);
        // The function of a range form is instantiated, so its node is read
        // from the graph rather than through the model.
        if (c.kind == kindIntFunSum) continue;
        std::vector<uint32_t> expected;
        for (int e : c.operands) expected.push_back(node(e));
        std::vector<int64_t> expectedCoefficients = c.coefficients;
        // Node indices follow the order in which the graph was built, not the order written in the
        // table, so the expected operands are sorted the same way before the comparison.
        if (sortsOperands(c.kind)) std::sort(expected.begin(), expected.end());
        if (weightsOperands(c.kind)) {
            // Operands and their coefficients are sorted together; the
            // constant term stays last.
            std::vector<std::pair<uint32_t, int64_t>> pairs;
            // Covers the operands alone. The coefficient list is one longer, and its last entry,
            // the constant term, keeps the place it has in the copy made above.
            for (size_t j = 0; j < expected.size(); ++j) pairs.emplace_back(expected[j], c.coefficients[j]);
            // Compares node indices only. If a had been numbered before b, the pairs (b, -1), (a,
            // 1) would swap and the expected words would become [1, -1, 0].
            std::stable_sort(pairs.begin(), pairs.end(), [](auto& l, auto& r) { return l.first < r.first; });
            for (size_t j = 0; j < pairs.size(); ++j) {
                expected[j] = pairs[j].first;
                expectedCoefficients[j] = pairs[j].second;
            }
        }
        EXPECT_EQ(operandNodes(n), expected);
        EXPECT_EQ(coefficients(n), expectedCoefficients);
    }
    EXPECT_LT(node(b), node(a));  // so sub(a, b) reads [b, a] with [-1, 1, 0] as built
    // The range form: a function node of its own, its argument bound to integer.
    const uint32_t fold = node(cases[cases.size() - 2].expr);
    const std::vector<uint32_t> foldOperands = operandNodes(fold);
    // Stops the test before the operands are indexed if the fold does not have exactly a range and
    // a function.
    ASSERT_EQ(foldOperands.size(), 2u);
    EXPECT_EQ(graph().kind[foldOperands[0]], kindRange);
    const uint32_t function = foldOperands[1];
    EXPECT_EQ(graph().kind[function], kindIntFunction);
    const std::vector<uint32_t> functionOperands = operandNodes(function);
    ASSERT_EQ(functionOperands.size(), 2u);
    EXPECT_EQ(graph().kind[functionOperands[0]], kindIntFunArg);
    EXPECT_EQ(graph().kind[functionOperands[1]], kindProduct);
    EXPECT_EQ(operandNodes(functionOperands[1]), (std::vector<uint32_t>{functionOperands[0], functionOperands[0]}));
    // The function square is the one counted here; the native function called in the table is not
    // among the graph's functions.
    EXPECT_EQ(graph().functions.size(graph().lastPriority), 1);
    EXPECT_EQ(graph().valueType[node(cases[20].expr)], valueInteger);  // iif over integers
    // The model has far more than eight objectives, so the last priority does not simply follow
    // their number.
    EXPECT_EQ(graph().lastPriority, 8u);
}

// Six constant expressions are created: the bounds 0 and 5 twice, then 1.0 and 1. Three constant
// nodes are expected, so equal values share a node even when one was given as a double and the
// other as an integer.
TEST_F(FlatGraphTest, DoubleOneAndIntegerOneShareOneConstantNode) {
    asWritten();  // else x == 1 and y == 1 make both decisions constants
    const int x = intVar(0, 5), y = intVar(0, 5);
    const int e1 = make(QZ_OP_EQ, {x, dc(1.0)});
    const int e2 = make(QZ_OP_EQ, {y, ic(1)});
    qz_add_constraint(solver, e1);
    qz_add_constraint(solver, e2);
    qz_add_objective(solver, x, QZ_OBJECTIVE_MINIMIZE);
    qz_close(solver);
    expectNoReport();
    // Position 1 is the constant, because an equality keeps its operands in the order written.
    EXPECT_EQ(operandNodes(node(e1))[1], operandNodes(node(e2))[1]);
    EXPECT_EQ(graph().kind[operandNodes(node(e1))[1]], kindConstant);
    EXPECT_EQ(graph().kindCount[kindConstant], 3);  // 0, 5 and 1
}

TEST_F(FlatGraphTest, EachCallOfAUserFunctionHasItsOwnCopyOfTheBody) {
    // The function is used four times: three calls and one table. The first two calls are written
    // identically, yet they must not share a function node.
    const int x = intVar(0, 5);
    const int f = floatVar(0, 2);
    const int arg = make(QZ_OP_ARGUMENT);
    const int body = make(QZ_OP_SUM, {arg, ic(1)});
    const int function = make(QZ_OP_FUNCTION, {arg, body});
    const int onInt = make(QZ_OP_CALL, {function, x});
    const int onInt2 = make(QZ_OP_CALL, {function, x});
    const int onDouble = make(QZ_OP_CALL, {function, f});
    // An array made of a range and a function is a computed table, so it needs a copy of the
    // function as a call does.
    const int table = make(QZ_OP_ARRAY, {make(QZ_OP_RANGE, {ic(0), ic(3)}), function});
    const int fromTable = make(QZ_OP_AT, {table, x});
    for (int e : {onInt, onInt2, onDouble, fromTable}) qz_add_objective(solver, e, QZ_OBJECTIVE_MINIMIZE);
    qz_close(solver);
    expectNoReport();
    EXPECT_EQ(graph().kind[node(onInt)], kindIntFunCall);
    EXPECT_EQ(graph().kind[node(onDouble)], kindDoubleFunCall);
    // Operand 0 of a call node is its function.
    const uint32_t f1 = operandNodes(node(onInt))[0];
    const uint32_t f2 = operandNodes(node(onInt2))[0];
    const uint32_t f3 = operandNodes(node(onDouble))[0];
    EXPECT_NE(f1, f2);
    EXPECT_EQ(graph().kind[f1], kindIntFunction);
    // The type of a copy follows the argument passed. On the float f the argument, the sum and the
    // function are all double, while the same body called on x is integer.
    EXPECT_EQ(graph().kind[f3], kindDoubleFunction);
    EXPECT_EQ(graph().kind[operandNodes(f3)[0]], kindDoubleFunArg);
    EXPECT_EQ(graph().kind[operandNodes(f3)[1]], kindDoubleSum);
    EXPECT_EQ(graph().kind[node(table)], kindIntFunArray);
    EXPECT_EQ(graph().functions.size(graph().lastPriority), 4);
    for (uint32_t k = 0; k < 4; ++k) {
        const auto bodyNodes = graph().functionBody(k);
        // The 1 added in the body is no fourth node, since it folds into the coefficient of the
        // sum.
        ASSERT_EQ(bodyNodes.size(), 3u);  // argument, sum, function
        EXPECT_EQ(bodyNodes.back(), graph().functions.node(k));
        // The mark covers the argument and the function node as well as the sum between them. The
        // call itself, checked after the loop, lies outside: its value does not depend on a
        // function argument.
        for (uint32_t n : bodyNodes) EXPECT_TRUE(graph().argumentDependent.test(n));
    }
    EXPECT_FALSE(graph().argumentDependent.test(node(onInt)));
}

TEST_F(FlatGraphTest, CallsInsideFunctionBodiesOpenNestedInstantiations) {
    // The outer function is inner(a) times the sum of inner over a range that ends at a.
    // Instantiating it therefore meets inner twice, once through a call and once through a fold,
    // with the argument of outer still open.
    const int x = intVar(0, 5);
    const int b = make(QZ_OP_ARGUMENT);
    const int inner = make(QZ_OP_FUNCTION, {b, make(QZ_OP_SUM, {b, ic(1)})});
    const int a = make(QZ_OP_ARGUMENT);
    const int innerCall = make(QZ_OP_CALL, {inner, a});
    const int fold = make(QZ_OP_SUM, {make(QZ_OP_RANGE, {ic(0), a}), inner});
    const int outer = make(QZ_OP_FUNCTION, {a, make(QZ_OP_PROD, {innerCall, fold})});
    const int call = make(QZ_OP_CALL, {outer, x});
    qz_add_objective(solver, call, QZ_OBJECTIVE_MINIMIZE);
    qz_close(solver);
    expectNoReport();
    ASSERT_TRUE(qz_is_closed(solver));
    const uint32_t callNode = node(call);
    EXPECT_EQ(graph().kind[callNode], kindIntFunCall);
    const uint32_t outerNode = operandNodes(callNode)[0];
    EXPECT_EQ(graph().kind[outerNode], kindIntFunction);
    const uint32_t product = operandNodes(outerNode)[1];
    EXPECT_EQ(graph().kind[product], kindProduct);
    std::vector<uint8_t> kinds;
    for (uint32_t n : operandNodes(product)) kinds.push_back(graph().kind[n]);
    // Operands of a product are ordered by node index, which is not the point here. Sorting by
    // kind makes the check independent of which factor was built first.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<uint8_t>{kindIntFunSum, kindIntFunCall}));
    // The outer function, and the inner one once per use inside it.
    EXPECT_EQ(graph().functions.size(graph().lastPriority), 3);
    // Every function's body ends with the function itself.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(graph().functionBody(k).back(), graph().functions.node(k));
}

// Every operand before its users, successors the exact reverse of operands,
// every node in exactly one rank.
TEST_F(FlatGraphTest, GraphInvariantsAfterClose) {
    std::vector<int> decisions;
    // Every third decision from 0 on is a boolean, 7 of the 20; the others range from 0 to i.
    for (int i = 0; i < 20; ++i) decisions.push_back(i % 3 == 0 ? boolVar() : intVar(0, i));
    std::vector<int> sums;
    // Makes 18 products of a decision with a sum of three, whose largest value decides whether the
    // bound of 50 can bind. For i = 4 it is 4 * (4 + 5 + 1) = 40, so the constraint always holds;
    // for i = 5 it is 5 * (5 + 1 + 7) = 65, so it stays.
    for (int i = 0; i + 2 < 20; ++i) {
        const int s = make(QZ_OP_SUM, {decisions[i], decisions[i + 1], decisions[i + 2]});
        sums.push_back(make(QZ_OP_PROD, {s, decisions[i]}));
        qz_add_constraint(solver, make(QZ_OP_LEQ, {sums.back(), ic(50)}));
    }
    int total = sums[0];
    // Nests one max per product, which gives the graph many ranks to check.
    for (size_t i = 1; i < sums.size(); ++i) total = make(QZ_OP_MAX, {total, make(QZ_OP_ABS, {sums[i]})});
    qz_add_objective(solver, total, QZ_OBJECTIVE_MINIMIZE);
    qz_add_objective(solver, make(QZ_OP_IIF, {decisions[0], decisions[1], decisions[2]}), QZ_OBJECTIVE_MAXIMIZE);
    qz_close(solver);
    expectNoReport();

    const DagFixedFields& g = graph();
    // For each node, the (user, operand position) pairs rebuilt from the operand lists. Users are
    // visited in ascending index and positions in ascending order, so each list is already sorted.
    // A node used twice by one user appears twice, at different positions.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> reverse(g.nodeCount);
    for (uint32_t n = 0; n < g.nodeCount; ++n) {
        uint32_t position = 0;
        for (uint32_t operand : g.operandsOf(n)) {
            EXPECT_LT(operand, n);
            // Decisions need this exception: they have their bound constants as operands but share
            // rank 0 with them.
            if (g.isExpressionNode(n)) {
                EXPECT_LT(g.rank[operand], g.rank[n]);
            }
            reverse[operand].emplace_back(n, position++);
        }
    }
    std::vector<int> seen(g.nodeCount, 0);
    for (uint32_t r = 0; r < g.rankCount(); ++r)
        for (uint32_t n : g.nodesOfRank(r)) {
            EXPECT_EQ(g.rank[n], r);
            ++seen[n];
        }
    for (uint32_t n = 0; n < g.nodeCount; ++n) {
        EXPECT_EQ(seen[n], 1);
        std::vector<std::pair<uint32_t, uint32_t>> successors;
        auto users = g.successorsOf(n);
        auto positions = g.successorPositionsOf(n);
        for (size_t k = 0; k < users.size(); ++k) successors.emplace_back(users[k], positions[k]);
        // The graph groups successors by priority, so they are sorted here to match the order of
        // the rebuilt list.
        std::sort(successors.begin(), successors.end());
        EXPECT_EQ(successors, reverse[n]) << "node " << n;
        // Successors are grouped by priority, lowest first.
        for (size_t k = 1; k < users.size(); ++k) EXPECT_LE(g.priority[users[k - 1]], g.priority[users[k]]);
        const int32_t position = g.classification.positionOf[n];
        // A negative position marks a node outside the classification. For the others, positionOf
        // and nodeAt must be inverse to each other.
        if (position >= 0) {
            EXPECT_EQ(g.classification.nodeAt[position], static_cast<int32_t>(n));
        }
    }
    EXPECT_EQ(g.decisionClasses.count(-1), 20);
    // The other nine products cannot exceed 50: those constraints always
    // hold and bound inference drops them.
    EXPECT_EQ(g.constraints.size(), 9u);
    EXPECT_EQ(g.objectives.size(), 2u);
    // In the order the objectives were added: 0 for the minimized one, 1 for the maximized one.
    EXPECT_EQ(g.directions, (std::vector<int32_t>{0, 1}));
}

TEST_F(FlatGraphTest, ProgressTextsAtVerbosityOne) {
    qz_add_objective(solver, make(QZ_OP_SUM, {intVar(0, 3), boolVar()}), QZ_OBJECTIVE_MINIMIZE);
    // Raised only once the model is built, just before the captured close. The whole text is
    // compared, so any change in the percentages printed fails here.
    qz_set_verbosity(solver, 1);
    EXPECT_EQ(captureClose(),
              "\rPreprocess model 0% ...\rPreprocess model 1% ...\rPreprocess model 12% ...\rPreprocess model 25% ..."
              "\rPreprocess model 32% ...\rPreprocess model 37% ...\rPreprocess model 50% ...\rPreprocess model 56% ..."
              "\rPreprocess model 62% ...\rPreprocess model 65% ...\rPreprocess model 75% ...\rPreprocess model 87% ..."
              "\rPreprocess model 100% ...\n"
              "\rClose model 0% ...\rClose model 9% ...\rClose model 18% ...\rClose model 27% ...\rClose model 36% ..."
              "\rClose model 45% ...\rClose model 54% ...\rClose model 63% ...\rClose model 70% ...\rClose model 79% ..."
              "\rClose model 81% ...\rClose model 83% ...\rClose model 86% ...\rClose model 95% ...\rClose model 100% ...\n");
    expectNoReport();
}

TEST_F(FlatGraphTest, StatisticsText) {
    const int x = intVar(0, 4), y = intVar(0, 4);
    const int b = boolVar();
    qz_add_constraint(solver, make(QZ_OP_NEQ, {x, y}));
    qz_add_constraint(solver, make(QZ_OP_OR, {b, make(QZ_OP_GEQ, {x, ic(2)})}));
    qz_add_objective(solver, make(QZ_OP_SUB, {x, y}), QZ_OBJECTIVE_MAXIMIZE);
    qz_set_verbosity(solver, 17);
    qz_close(solver);
    expectNoReport();
    // The counts can be redone by hand. The nodes are 3 decisions, the constants 0, 4 and 2, and
    // the neq, geq, or and scalar sum, 10 in all. The operands are 2 bounds for each integer and 2
    // for each of those four expressions, 12 in all. The geq has rank 1 and the or above it rank
    // 2.
    EXPECT_EQ(graph().statisticsText(),
              "Kernel dag statistics :\n"
              "  nodes=10\n"
              "  variables=3\n"
              "  constraints=2\n"
              "  objectives=1\n"
              "  maxRank=2\n"
              "  nbOperands=12\n"
              "  boolean=1\n"
              "  integer=2\n"
              "  constant=3\n"
              "  geq=1\n"
              "  neq=1\n"
              "  or=1\n"
              "  scalar_sum=1\n"
              "Nodes by priority: 10, 0, \n");
}

// A close that fails when the graph is built (here on a maximum priority of
// 0, which the flat setter refuses but the parameter object stores) leaves
// the model open and the handle usable.
TEST_F(FlatGraphTest, FailedCloseLeavesTheModelOpenAndTheHandleUsable) {
    const int x = intVar(0, 4);
    qz_add_objective(solver, x, QZ_OBJECTIVE_MINIMIZE);
    qz_set_advanced_param(solver, "maxPriority", 0);
    expectReport(QZ_ERROR_MODEL, "Invalid value (0) for advanced parameter maxPriority : must be strictly positive.",
                 "tarvek::qz_set_advanced_param");
    // Writes to the parameter object directly, past the check that has just refused the value, so
    // that the error arises inside qz_close.
    solver->param().setAdvancedParam("maxPriority", 0);
    qz_close(solver);
    expectReport(QZ_ERROR_INTERNAL,
                 "Invalid value (0) for advanced parameter maxPriority : must be strictly positive.",
                 "tarvek::qz_close");
    EXPECT_FALSE(qz_is_closed(solver));
    EXPECT_EQ(qz_get_state(solver), QZ_STATE_MODELING);
    // Still a model being built: it can grow and close once the parameter is fixed.
    qz_add_objective(solver, make(QZ_OP_ABS, {x}), QZ_OBJECTIVE_MAXIMIZE);
    expectNoReport();
    // The smallest value the setter accepts, as it must be strictly positive.
    qz_set_advanced_param(solver, "maxPriority", 1);
    qz_close(solver);
    expectNoReport();
    EXPECT_TRUE(qz_is_closed(solver));
    // The model now has two objectives, but the last priority stays at the maximum of 1.
    EXPECT_EQ(graph().lastPriority, 1u);
}

TEST_F(FlatGraphTest, WithoutPreprocessingTheGraphIsStillComplete) {
    const int x = intVar(0, 4), y = intVar(0, 4);
    const int s = make(QZ_OP_SUM, {x, y, ic(2)});
    qz_add_constraint(solver, make(QZ_OP_LEQ, {s, ic(6)}));
    qz_add_objective(solver, s, QZ_OBJECTIVE_MAXIMIZE);
    qz_set_advanced_param(solver, "preprocessingEnabled", 0);
    qz_set_verbosity(solver, 1);
    const std::string out = captureClose();
    expectNoReport();
    // The first 52 characters are the 24 of the 0% text, the 26 of the 100% text, the newline, and
    // the carriage return that opens the next progress line. No step between 0% and 100% may
    // appear.
    EXPECT_EQ(out.substr(0, 52), "\rPreprocess model 0% ...\rPreprocess model 100% ...\n\r");
    EXPECT_EQ(graph().kind[node(s)], kindSum);
    // The constant 2 still folds into the sum, so this folding belongs to building the graph and
    // not to the preprocessing.
    EXPECT_EQ(coefficients(node(s)), (std::vector<int64_t>{2}));
    EXPECT_EQ(graph().lowerBound[node(x)], 0);
    EXPECT_EQ(graph().upperBound[node(x)], 4);
    // The sum can reach 4 + 4 + 2 = 10, so the bound of 6 is a real restriction.
    EXPECT_EQ(graph().constraints.size(), 1u);
}

TEST_F(FlatGraphTest, MillionNestedNotsClose) {
    int e = boolVar();
    // A traversal that called itself once per operand level would go a million calls deep on this
    // chain; the close has to get through it.
    for (int i = 0; i < 1000000; ++i) e = make(QZ_OP_NOT, {e});
    qz_add_objective(solver, e, QZ_OBJECTIVE_MAXIMIZE);
    qz_close(solver);
    expectNoReport();
    ASSERT_TRUE(qz_is_closed(solver));
    // One boolean and a million nots: pairs of negations are not cancelled, and each not adds one
    // rank, which puts the last at 1000000.
    EXPECT_EQ(graph().nodeCount, 1000001u);
    EXPECT_EQ(graph().rank[node(e)], 1000000u);
}

}  // namespace
}  // namespace tarvek
