#pragma once

#include <cstdint>

namespace tarvek {

// Value type of a kernel-graph node (the graph's valueType byte).
enum NodeValueType : uint8_t {
    valueBoolean = 0,
    valueInteger = 1,
    valueDouble = 2,
    valueArray = 3,
    valueCollection = 4,  // stock or knapsack collection
    valueList = 5,
    valueRange = 6,
    valueNative = 7,
    // Not a value type: the type follows from the node's coefficient or
    // operands (constant, if, at, list_at).
    valueByRule = 0xFF,
};

// The kind byte of every kernel-graph node: one row per kind with its
// identifier, display name and value type. The enumeration, the name table
// and the value-type table are all generated from this single list.
#define TARVEK_NODE_KINDS(X)                              \
    X(0, Boolean, "boolean", valueBoolean)                \
    X(1, Integer, "integer", valueInteger)                \
    X(2, Float, "float", valueDouble)                     \
    X(3, Abs, "abs", valueInteger)                        \
    X(4, And, "and", valueBoolean)                        \
    X(5, Constant, "constant", valueByRule)               \
    X(6, Distance, "distance", valueInteger)              \
    X(7, Eq, "eq", valueBoolean)                          \
    X(8, Geq, "geq", valueBoolean)                        \
    X(9, Gt, "gt", valueBoolean)                          \
    X(10, If, "if", valueByRule)                          \
    X(11, Leq, "leq", valueBoolean)                       \
    X(12, Lt, "lt", valueBoolean)                         \
    X(13, Max, "max", valueInteger)                       \
    X(14, Min, "min", valueInteger)                       \
    X(15, Modulo, "modulo", valueInteger)                 \
    X(16, Neq, "neq", valueBoolean)                       \
    X(17, Not, "not", valueBoolean)                       \
    X(18, Or, "or", valueBoolean)                         \
    X(19, Product, "product", valueInteger)               \
    X(20, ScalarMax, "scalar_max", valueInteger)          \
    X(21, ScalarMin, "scalar_min", valueInteger)          \
    X(22, ScalarSum, "scalar_sum", valueInteger)          \
    X(23, Sum, "sum", valueInteger)                       \
    X(24, Xor, "xor", valueBoolean)                       \
    X(25, ArrayOfArrays, "array_of_arrays", valueArray)   \
    X(26, BooleanArray, "boolean_array", valueArray)      \
    X(27, IntArray, "int_array", valueArray)              \
    X(28, DoubleArray, "double_array", valueArray)        \
    X(29, BooleanConstArray, "boolean_const_array", valueArray) \
    X(30, IntConstArray, "int_const_array", valueArray)   \
    X(31, DoubleConstArray, "double_const_array", valueArray) \
    X(32, At, "at", valueByRule)                          \
    X(33, DoubleAbs, "double_abs", valueDouble)           \
    X(34, DoubleConstant, "double_constant", valueDouble) \
    X(35, DoubleDistance, "double_distance", valueDouble) \
    X(36, DoubleDivide, "double_divide", valueDouble)     \
    X(37, DoubleEq, "double_eq", valueBoolean)            \
    X(38, DoubleGeq, "double_geq", valueBoolean)          \
    X(39, DoubleGt, "double_gt", valueBoolean)            \
    X(40, DoubleIf, "double_if", valueDouble)             \
    X(41, DoubleLeq, "double_leq", valueBoolean)          \
    X(42, DoubleLt, "double_lt", valueBoolean)            \
    X(43, DoubleMax, "double_max", valueDouble)           \
    X(44, DoubleMin, "double_min", valueDouble)           \
    X(45, DoubleNeq, "double_neq", valueBoolean)          \
    X(46, DoubleProduct, "double_product", valueDouble)   \
    X(47, DoubleScalarMax, "double_scalar_max", valueDouble) \
    X(48, DoubleScalarMin, "double_scalar_min", valueDouble) \
    X(49, DoubleScalarSum, "double_scalar_sum", valueDouble) \
    X(50, DoubleSum, "double_sum", valueDouble)           \
    X(51, DoubleAt, "double_at", valueDouble)             \
    X(52, DoubleCeil, "double_ceil", valueInteger)        \
    X(53, DoubleFloor, "double_floor", valueInteger)      \
    X(54, DoubleRound, "double_round", valueInteger)      \
    X(55, DoubleSqrt, "double_sqrt", valueDouble)         \
    X(56, DoubleLog, "double_log", valueDouble)           \
    X(57, DoubleExp, "double_exp", valueDouble)           \
    X(58, DoublePow, "double_pow", valueDouble)           \
    X(59, DoubleCos, "double_cos", valueDouble)           \
    X(60, DoubleSin, "double_sin", valueDouble)           \
    X(61, DoubleTan, "double_tan", valueDouble)           \
    X(62, Stock, "stock", valueCollection)                \
    X(63, DoubleStock, "double_stock", valueCollection)   \
    X(64, StockDouble, "stock_double", valueDouble)       \
    X(65, StockInt, "stock_int", valueInteger)            \
    X(66, Knapsack, "knapsack", valueCollection)          \
    X(67, DoubleKnapsack, "double_knapsack", valueCollection) \
    X(68, KnapsackInt, "knapsack_int", valueInteger)      \
    X(69, KnapsackDouble, "knapsack_double", valueDouble) \
    X(70, KnapsackBool, "knapsack_bool", valueBoolean)    \
    X(71, Piecewise, "piecewise", valueDouble)            \
    X(72, External, "external", valueNative)              \
    X(73, ExternalEval, "externaleval", valueDouble)      \
    X(74, List, "list", valueList)                        \
    X(75, ListAt, "list_at", valueByRule)                 \
    X(76, DoubleListAt, "double_list_at", valueDouble)    \
    X(77, Count, "count", valueInteger)                   \
    X(78, IndexOf, "index_of", valueInteger)              \
    X(79, Where, "where", valueInteger)                   \
    X(80, Partition, "partition", valueBoolean)           \
    X(81, Disjoint, "disjoint", valueBoolean)             \
    X(82, IntFunction, "int_function", valueInteger)      \
    X(83, DoubleFunction, "double_function", valueDouble) \
    X(84, BoolFunArg, "bool_funarg", valueBoolean)        \
    X(85, IntFunArg, "int_funarg", valueInteger)          \
    X(86, DoubleFunArg, "double_funarg", valueDouble)     \
    X(87, Range, "range", valueRange)                     \
    X(88, IntFunSum, "int_fun_sum", valueInteger)         \
    X(89, DoubleFunSum, "double_fun_sum", valueDouble)    \
    X(90, IntFunProduct, "int_fun_product", valueInteger) \
    X(91, DoubleFunProduct, "double_fun_product", valueDouble) \
    X(92, IntFunMin, "int_fun_min", valueInteger)         \
    X(93, DoubleFunMin, "double_fun_min", valueDouble)    \
    X(94, IntFunMax, "int_fun_max", valueInteger)         \
    X(95, DoubleFunMax, "double_fun_max", valueDouble)    \
    X(96, FunAnd, "fun_and", valueBoolean)                \
    X(97, FunOr, "fun_or", valueBoolean)                  \
    X(98, FunXor, "fun_xor", valueBoolean)                \
    X(99, DoubleFunArray, "double_fun_array", valueArray) \
    X(100, IntFunArray, "int_fun_array", valueArray)      \
    X(101, BoolFunArray, "bool_fun_array", valueArray)    \
    X(102, BoolFunCall, "bool_fun_call", valueBoolean)    \
    X(103, IntFunCall, "int_fun_call", valueInteger)      \
    X(104, DoubleFunCall, "double_fun_call", valueDouble)

// Kind bytes by name: kindBoolean, kindSum, kindDoubleScalarSum, ...
enum NodeKind : uint8_t {
#define TARVEK_NODE_KIND_ENUM(code, id, name, type) kind##id = code,
    TARVEK_NODE_KINDS(TARVEK_NODE_KIND_ENUM)
#undef TARVEK_NODE_KIND_ENUM
};

inline constexpr uint32_t kNodeKindCount = 105;

// Display name of a kind; throws KernelError INTERNAL "Unknown node type " + kind
// for a byte that names no kind.
const char* nodeKindName(uint32_t kind);

// The value type of the kind's row, valueByRule for the four kinds whose type
// depends on the node; throws like nodeKindName for an unknown byte.
NodeValueType nodeKindValueType(uint32_t kind);

}  // namespace tarvek
