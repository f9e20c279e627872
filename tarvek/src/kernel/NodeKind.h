/*
 * Describes the node kinds of the kernel graph in one list and derives constant tables from it, so
 * that a node's kind byte leads to its properties by plain indexing. The list is an X-macro: each
 * use hands it a small macro that picks the columns it needs and drops the rest. The enumeration
 * takes its numbers from the code column while the tables follow row order, so a row's code has to
 * equal its place in the list. The fact queries can run at compile time and answer false for an
 * unknown byte, whereas the name and value-type lookups throw.
 */
#pragma once

#include <cstdint>

namespace tarvek {

// Value type of a kernel-graph node (the graph's valueType byte).
enum NodeValueType : uint8_t {
    // Comparisons have this type even when they compare doubles: double_leq yields a boolean, and
    // the double in its name describes the operands.
    valueBoolean = 0,
    // Includes double_ceil, double_floor and double_round (52 to 54), which take a double and
    // yield an integer. The prefix of a kind's name is therefore no guide to its value type; the
    // table is.
    valueInteger = 1,
    // Besides the float decision, this covers the double variants of kinds whose own type is by
    // rule: double_constant, double_if, double_at and double_list_at have it fixed in their rows,
    // so their type needs no look at the node.
    valueDouble = 2,
    // Wider than factArray: double_fun_array, int_fun_array and bool_fun_array (99 to 101) have
    // this type but carry no fact, so isArrayKind is false for them. Choose between the two tests
    // with that in mind.
    valueArray = 3,
    // Four rows have it: stock, double_stock, knapsack and double_knapsack. Just the two knapsacks
    // among them are structured, so this type cannot stand in for isStructuredKind.
    valueCollection = 4,  // stock or knapsack collection
    // Carried by the list decision (74) alone. It is kept apart from valueCollection, so code that
    // handles both must test for both.
    valueList = 5,
    // Carried by one row, range (87), which has no facts; the value type or the kind itself is the
    // way to recognise it.
    valueRange = 6,
    // Carried by external (72) alone. The neighbouring externaleval (73) has valueDouble, so the
    // two must not be treated alike when values are read.
    valueNative = 7,
    // Not a value type: the type follows from the node's coefficient or
    // operands (constant, if, at, list_at).
    valueByRule = 0xFF,
};

// Facts of a node kind that code asks about, one bit each (the last column of
// the kind table).
enum NodeKindFact : uint16_t {
    // A decision of the model: boolean, integer, float or list.
    factDecision = 1,
    // A boolean, integer or float decision.
    factScalarDecision = 2,
    // An array: of arrays, of elements, or constant.
    factArray = 4,
    // An array whose elements are values (not arrays).
    factElementArray = 8,
    // An array of constant elements held in the coefficients.
    factConstArray = 16,
    // A comparison of two operands: eq, neq, geq, gt, leq, lt, integer or double.
    factComparison = 32,
    // An equality: eq or double_eq.
    factEquality = 64,
    // A constant, integer or double.
    factConstant = 128,
    // A node with a solution part of its own: list, knapsack.
    factStructured = 256,
    // The body of a user function.
    factUserFunction = 512,
    // A parameter of a user function.
    factFunctionArgument = 1024,
};

// The kind byte of every kernel-graph node: one row per kind with its
// identifier, display name, value type and facts. The enumeration, the name
// table, the value-type table and the fact table are all generated from this
// single list.
#define TARVEK_NODE_KINDS(X)                                                                                   \
    X(0, Boolean, "boolean", valueBoolean, factDecision | factScalarDecision)                                  \
    X(1, Integer, "integer", valueInteger, factDecision | factScalarDecision)                                  \
    X(2, Float, "float", valueDouble, factDecision | factScalarDecision)                                       \
    X(3, Abs, "abs", valueInteger, 0)                                                                          \
    X(4, And, "and", valueBoolean, 0)                                                                          \
    X(5, Constant, "constant", valueByRule, factConstant)                                                      \
    X(6, Distance, "distance", valueInteger, 0)                                                                \
    X(7, Eq, "eq", valueBoolean, factComparison | factEquality)                                                \
    X(8, Geq, "geq", valueBoolean, factComparison)                                                             \
    X(9, Gt, "gt", valueBoolean, factComparison)                                                               \
    X(10, If, "if", valueByRule, 0)                                                                            \
    X(11, Leq, "leq", valueBoolean, factComparison)                                                            \
    X(12, Lt, "lt", valueBoolean, factComparison)                                                              \
    X(13, Max, "max", valueInteger, 0)                                                                         \
    X(14, Min, "min", valueInteger, 0)                                                                         \
    X(15, Modulo, "modulo", valueInteger, 0)                                                                   \
    X(16, Neq, "neq", valueBoolean, factComparison)                                                            \
    X(17, Not, "not", valueBoolean, 0)                                                                         \
    X(18, Or, "or", valueBoolean, 0)                                                                           \
    X(19, Product, "product", valueInteger, 0)                                                                 \
    X(20, ScalarMax, "scalar_max", valueInteger, 0)                                                            \
    X(21, ScalarMin, "scalar_min", valueInteger, 0)                                                            \
    X(22, ScalarSum, "scalar_sum", valueInteger, 0)                                                            \
    X(23, Sum, "sum", valueInteger, 0)                                                                         \
    X(24, Xor, "xor", valueBoolean, 0)                                                                         \
    X(25, ArrayOfArrays, "array_of_arrays", valueArray, factArray)                                             \
    X(26, BooleanArray, "boolean_array", valueArray, factArray | factElementArray)                             \
    X(27, IntArray, "int_array", valueArray, factArray | factElementArray)                                     \
    X(28, DoubleArray, "double_array", valueArray, factArray | factElementArray)                               \
    X(29, BooleanConstArray, "boolean_const_array", valueArray, factArray | factElementArray | factConstArray) \
    X(30, IntConstArray, "int_const_array", valueArray, factArray | factElementArray | factConstArray)         \
    X(31, DoubleConstArray, "double_const_array", valueArray, factArray | factElementArray | factConstArray)   \
    X(32, At, "at", valueByRule, 0)                                                                            \
    X(33, DoubleAbs, "double_abs", valueDouble, 0)                                                             \
    X(34, DoubleConstant, "double_constant", valueDouble, factConstant)                                        \
    X(35, DoubleDistance, "double_distance", valueDouble, 0)                                                   \
    X(36, DoubleDivide, "double_divide", valueDouble, 0)                                                       \
    X(37, DoubleEq, "double_eq", valueBoolean, factComparison | factEquality)                                  \
    X(38, DoubleGeq, "double_geq", valueBoolean, factComparison)                                               \
    X(39, DoubleGt, "double_gt", valueBoolean, factComparison)                                                 \
    X(40, DoubleIf, "double_if", valueDouble, 0)                                                               \
    X(41, DoubleLeq, "double_leq", valueBoolean, factComparison)                                               \
    X(42, DoubleLt, "double_lt", valueBoolean, factComparison)                                                 \
    X(43, DoubleMax, "double_max", valueDouble, 0)                                                             \
    X(44, DoubleMin, "double_min", valueDouble, 0)                                                             \
    X(45, DoubleNeq, "double_neq", valueBoolean, factComparison)                                               \
    X(46, DoubleProduct, "double_product", valueDouble, 0)                                                     \
    X(47, DoubleScalarMax, "double_scalar_max", valueDouble, 0)                                                \
    X(48, DoubleScalarMin, "double_scalar_min", valueDouble, 0)                                                \
    X(49, DoubleScalarSum, "double_scalar_sum", valueDouble, 0)                                                \
    X(50, DoubleSum, "double_sum", valueDouble, 0)                                                             \
    X(51, DoubleAt, "double_at", valueDouble, 0)                                                               \
    X(52, DoubleCeil, "double_ceil", valueInteger, 0)                                                          \
    X(53, DoubleFloor, "double_floor", valueInteger, 0)                                                        \
    X(54, DoubleRound, "double_round", valueInteger, 0)                                                        \
    X(55, DoubleSqrt, "double_sqrt", valueDouble, 0)                                                           \
    X(56, DoubleLog, "double_log", valueDouble, 0)                                                             \
    X(57, DoubleExp, "double_exp", valueDouble, 0)                                                             \
    X(58, DoublePow, "double_pow", valueDouble, 0)                                                             \
    X(59, DoubleCos, "double_cos", valueDouble, 0)                                                             \
    X(60, DoubleSin, "double_sin", valueDouble, 0)                                                             \
    X(61, DoubleTan, "double_tan", valueDouble, 0)                                                             \
    X(62, Stock, "stock", valueCollection, 0)                                                                  \
    X(63, DoubleStock, "double_stock", valueCollection, 0)                                                     \
    X(64, StockDouble, "stock_double", valueDouble, 0)                                                         \
    X(65, StockInt, "stock_int", valueInteger, 0)                                                              \
    X(66, Knapsack, "knapsack", valueCollection, factStructured)                                               \
    X(67, DoubleKnapsack, "double_knapsack", valueCollection, factStructured)                                  \
    X(68, KnapsackInt, "knapsack_int", valueInteger, 0)                                                        \
    X(69, KnapsackDouble, "knapsack_double", valueDouble, 0)                                                   \
    X(70, KnapsackBool, "knapsack_bool", valueBoolean, 0)                                                      \
    X(71, Piecewise, "piecewise", valueDouble, 0)                                                              \
    X(72, External, "external", valueNative, 0)                                                                \
    X(73, ExternalEval, "externaleval", valueDouble, 0)                                                        \
    X(74, List, "list", valueList, factDecision | factStructured)                                              \
    X(75, ListAt, "list_at", valueByRule, 0)                                                                   \
    X(76, DoubleListAt, "double_list_at", valueDouble, 0)                                                      \
    X(77, Count, "count", valueInteger, 0)                                                                     \
    X(78, IndexOf, "index_of", valueInteger, 0)                                                                \
    X(79, Where, "where", valueInteger, 0)                                                                     \
    X(80, Partition, "partition", valueBoolean, 0)                                                             \
    X(81, Disjoint, "disjoint", valueBoolean, 0)                                                               \
    X(82, IntFunction, "int_function", valueInteger, factUserFunction)                                         \
    X(83, DoubleFunction, "double_function", valueDouble, factUserFunction)                                    \
    X(84, BoolFunArg, "bool_funarg", valueBoolean, factFunctionArgument)                                       \
    X(85, IntFunArg, "int_funarg", valueInteger, factFunctionArgument)                                         \
    X(86, DoubleFunArg, "double_funarg", valueDouble, factFunctionArgument)                                    \
    X(87, Range, "range", valueRange, 0)                                                                       \
    X(88, IntFunSum, "int_fun_sum", valueInteger, 0)                                                           \
    X(89, DoubleFunSum, "double_fun_sum", valueDouble, 0)                                                      \
    X(90, IntFunProduct, "int_fun_product", valueInteger, 0)                                                   \
    X(91, DoubleFunProduct, "double_fun_product", valueDouble, 0)                                              \
    X(92, IntFunMin, "int_fun_min", valueInteger, 0)                                                           \
    X(93, DoubleFunMin, "double_fun_min", valueDouble, 0)                                                      \
    X(94, IntFunMax, "int_fun_max", valueInteger, 0)                                                           \
    X(95, DoubleFunMax, "double_fun_max", valueDouble, 0)                                                      \
    X(96, FunAnd, "fun_and", valueBoolean, 0)                                                                  \
    X(97, FunOr, "fun_or", valueBoolean, 0)                                                                    \
    X(98, FunXor, "fun_xor", valueBoolean, 0)                                                                  \
    X(99, DoubleFunArray, "double_fun_array", valueArray, 0)                                                   \
    X(100, IntFunArray, "int_fun_array", valueArray, 0)                                                        \
    X(101, BoolFunArray, "bool_fun_array", valueArray, 0)                                                      \
    X(102, BoolFunCall, "bool_fun_call", valueBoolean, 0)                                                      \
    X(103, IntFunCall, "int_fun_call", valueInteger, 0)                                                        \
    X(104, DoubleFunCall, "double_fun_call", valueDouble, 0)

// Kind bytes by name: kindBoolean, kindSum, kindDoubleScalarSum, ...
enum NodeKind : uint8_t {
// Pastes the identifier after "kind" and writes the code out as the value: the row of
// DoubleScalarSum becomes kindDoubleScalarSum = 49. The enumeration is unscoped, so its members
// convert by themselves to the uint32_t that the functions below take. Its uint8_t base matches
// the one byte a node stores and leaves room for codes up to 255.
#define TARVEK_NODE_KIND_ENUM(code, id, name, type, facts) kind##id = code,
    TARVEK_NODE_KINDS(TARVEK_NODE_KIND_ENUM)
#undef TARVEK_NODE_KIND_ENUM
};

// One more than the highest code, since codes run from 0 to 104; it is both the size of the tables
// and the limit of the range checks. A table with more rows than this does not compile, while one
// with fewer would end in zero entries, that is a null name and no facts. A new last row needs
// this number raised, and also the assertion in NodeKind.cpp that names the last kind.
inline constexpr uint32_t kNodeKindCount = 105;

// One 16-bit mask per kind, in row order. Combining two facts with | promotes them to int, which
// the cast brings back to the width of the table; the highest fact, 1024, fits easily. For
// int_const_array the entry is 4 + 8 + 16 = 28, so a single load answers several questions about a
// kind. A row with facts 0 answers false to each of the queries below.
inline constexpr uint16_t kNodeKindFacts[kNodeKindCount] = {
#define TARVEK_NODE_KIND_FACTS(code, id, name, type, facts) static_cast<uint16_t>(facts),
    TARVEK_NODE_KINDS(TARVEK_NODE_KIND_FACTS)
#undef TARVEK_NODE_KIND_FACTS
};

// Whether the kind has the fact; false for a byte that names no kind.
constexpr bool nodeKindHas(uint32_t kind, NodeKindFact fact) {
    // The range test has to stand first: && then skips the table access for a byte such as 200,
    // which would read past the end. For double_eq the mask is 32 + 64 = 96, and 96 & 64 is not 0,
    // so it counts as an equality. The fact parameter takes one enumerator; a union made with | is
    // an int and does not convert to it without a cast.
    return kind < kNodeKindCount && (kNodeKindFacts[kind] & fact) != 0;
}
// True for 0, 1, 2 and 74. The list stands far from the other three, so a test such as kind <= 2
// would miss it.
constexpr bool isDecisionKind(uint32_t kind) { return nodeKindHas(kind, factDecision); }
// The decisions without the list, whose value is one word rather than a sequence. Each kind with
// this fact also has factDecision, so this implies isDecisionKind.
constexpr bool isScalarDecisionKind(uint32_t kind) { return nodeKindHas(kind, factScalarDecision); }
// True for the consecutive kinds 25 to 31. It says nothing about what the elements are:
// array_of_arrays is included, so code about to read plain values needs isElementArrayKind
// instead.
constexpr bool isArrayKind(uint32_t kind) { return nodeKindHas(kind, factArray); }
// True for 26 to 31, the arrays without array_of_arrays. It covers both the constant arrays and
// those whose elements are not constant.
constexpr bool isElementArrayKind(uint32_t kind) { return nodeKindHas(kind, factElementArray); }
// True for 29 to 31. These rows carry all three array facts, so a constant array also passes the
// two tests above, and a chain of tests has to ask this one first to tell it apart.
constexpr bool isConstArrayKind(uint32_t kind) { return nodeKindHas(kind, factConstArray); }
// True for twelve kinds, six for integers and six for doubles. They are not consecutive: if (10)
// lies between gt and leq, and double_if (40) between double_gt and double_leq, so a range of
// codes would let in a kind that compares nothing.
constexpr bool isComparisonKind(uint32_t kind) { return nodeKindHas(kind, factComparison); }
// True for eq (7) and double_eq (37), which are comparisons as well. The two neq kinds are
// comparisons but not equalities.
constexpr bool isEqualityKind(uint32_t kind) { return nodeKindHas(kind, factEquality); }
// True for constant (5) and double_constant (34). The first has a value type by rule, so being a
// constant does not yet tell how to read the value. Constant arrays are not included.
constexpr bool isConstantKind(uint32_t kind) { return nodeKindHas(kind, factConstant); }
// True for knapsack (66), double_knapsack (67) and list (74). It overlaps with isDecisionKind in
// the list alone: a knapsack is structured without being a decision, and the scalar decisions are
// the reverse.
constexpr bool isStructuredKind(uint32_t kind) { return nodeKindHas(kind, factStructured); }
// True for int_function (82) and double_function (83). The call kinds 102 to 104 do not have the
// fact, so a call is not mistaken for the body.
constexpr bool isUserFunctionKind(uint32_t kind) { return nodeKindHas(kind, factUserFunction); }
// True for 84 to 86, one kind each for boolean, integer and double. There is a boolean parameter
// kind although no boolean function kind exists, so parameters and functions do not pair up one to
// one.
constexpr bool isFunctionArgumentKind(uint32_t kind) { return nodeKindHas(kind, factFunctionArgument); }

// Display name of a kind; throws KernelError INTERNAL "Unknown node type " + kind
// for a byte that names no kind.
const char* nodeKindName(uint32_t kind);

// The value type of the kind's row, valueByRule for the four kinds whose type
// depends on the node; throws like nodeKindName for an unknown byte.
NodeValueType nodeKindValueType(uint32_t kind);

}  // namespace tarvek
