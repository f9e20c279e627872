/*
 * Turns the kind code of a graph node into the object that evaluates it, constructed in memory
 * obtained from the Dag. The factory checks the code, builds the classes it knows itself and
 * offers the remaining kinds to the integer aggregate, double aggregate and collection factories
 * in turn. The integer sums take an extra step: their operand count selects a subset type, which
 * becomes a template argument of the node class. The availability query answers from the same
 * division of kinds without building anything, so a kind added to the switch of nodeFactory must
 * also be added there, and its class name must stand at the matching index of the name table.
 */
#include "nodes/NodeFactory.h"

#include <new>

#include "kernel/KernelError.h"
#include "kernel/NodeKind.h"
#include "nodes/CollectionNodeFactory.h"
#include "nodes/Dag.h"
#include "nodes/DoubleAggregateFactory.h"
#include "nodes/IntegerAggregateFactory.h"
#include "nodes/NodeArithmeticOperators.h"
#include "nodes/NodeArray.h"
#include "nodes/NodeAt.h"
#include "nodes/NodeComparison.h"
#include "nodes/NodeConstant.h"
#include "nodes/NodeExternal.h"
#include "nodes/NodeIf.h"
#include "nodes/NodeMathFunction.h"
#include "nodes/NodePiecewise.h"
#include "nodes/NodeScalarSumTemplate.h"
#include "nodes/NodeVariable.h"

namespace tarvek {

namespace {

// The class of every kind, in kind order.
constexpr const char* kKindClasses[kNodeKindCount] = {
    "NodeBooleanVar",                                                                    // 0 boolean
    "NodeValueVariable<long long>",                                                      // 1 integer
    "NodeValueVariable<double>",                                                         // 2 float
    "NodeAbs<long long>",                                                                // 3 abs
    "NodeAndTemplate<S>",                                                                // 4 and
    "NodeConstant<long long>",                                                           // 5 constant
    "NodeDistance<long long>",                                                           // 6 distance
    "NodeEq<long long>",                                                                 // 7 eq
    "NodeGeq<long long>",                                                                // 8 geq
    "NodeGt<long long>",                                                                 // 9 gt
    "NodeIf<long long>",                                                                 // 10 if
    "NodeLeq<long long>",                                                                // 11 leq
    "NodeLt<long long>",                                                                 // 12 lt
    "NodeScalarMaxTemplate<S, IntConstantSelector, IntOneCoefficientSelector, long long>",  // 13 max
    "NodeScalarMinTemplate<S, IntConstantSelector, IntOneCoefficientSelector, long long>",  // 14 min
    "NodeModulo",                                                                        // 15 modulo
    "NodeNeq<long long>",                                                                // 16 neq
    "NodeNot",                                                                           // 17 not
    "NodeOrTemplate<S>",                                                                 // 18 or
    "NodeProductTemplate<S, IntConstantSelector>",                                       // 19 product
    "NodeScalarMaxTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector, long long>",  // 20
    "NodeScalarMinTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector, long long>",  // 21
    "NodeScalarSumTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector>",  // 22 scalar_sum
    "NodeScalarSumTemplate<S, IntConstantSelector, IntOneCoefficientSelector>",          // 23 sum
    "NodeXorTemplate<S, IntConstantSelector>",                                           // 24 xor
    "NodeArrayOfArrays",                                                                 // 25
    "NodeValueArray<long long>",                                                         // 26 boolean_array
    "NodeValueArray<long long>",                                                         // 27 int_array
    "NodeValueArray<double>",                                                            // 28 double_array
    "NodeConstArray<long long>",                                                         // 29
    "NodeConstArray<long long>",                                                         // 30
    "NodeConstArray<double>",                                                            // 31
    "NodeAt<long long>",                                                                 // 32 at
    "NodeAbs<double>",                                                                   // 33
    "NodeConstant<double>",                                                              // 34
    "NodeDistance<double>",                                                              // 35
    "NodeDoubleDivide",                                                                  // 36
    "NodeEq<double>",                                                                    // 37
    "NodeGeq<double>",                                                                   // 38
    "NodeGt<double>",                                                                    // 39
    "NodeIf<double>",                                                                    // 40
    "NodeLeq<double>",                                                                   // 41
    "NodeLt<double>",                                                                    // 42
    "NodeScalarMaxTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector, double>",  // 43
    "NodeScalarMinTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector, double>",  // 44
    "NodeNeq<double>",                                                                   // 45
    "NodeDoubleProductTemplate<S, DoubleConstantSelector>",                              // 46
    "NodeScalarMaxTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector, double>",  // 47
    "NodeScalarMinTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector, double>",  // 48
    "NodeDoubleScalarSumTemplate<S, DoubleCoefficientConstantSelector, DoubleCoefficientSelector>",  // 49
    "NodeDoubleScalarSumTemplate<S, DoubleConstantSelector, DoubleOneCoefficientSelector>",  // 50
    "NodeAt<double>",                                                                    // 51
    "NodeDoubleCeil",                                                                    // 52
    "NodeDoubleFloor",                                                                   // 53
    "NodeDoubleRound",                                                                   // 54
    "NodeDoubleSqrt",                                                                    // 55
    "NodeDoubleLog",                                                                     // 56
    "NodeDoubleExp",                                                                     // 57
    "NodeDoublePow",                                                                     // 58
    "NodeDoubleCos",                                                                     // 59
    "NodeDoubleSin",                                                                     // 60
    "NodeDoubleTan",                                                                     // 61
    "NodeStock<long long>",                                                              // 62
    "NodeStock<double>",                                                                 // 63
    "NodeStockDouble",                                                                   // 64
    "NodeStockInt",                                                                      // 65
    "NodeKnapsack<long long>",                                                           // 66
    "NodeKnapsack<double>",                                                              // 67
    "NodeKnapsackInt",                                                                   // 68
    "NodeKnapsackDouble",                                                                // 69
    "NodeKnapsackBool",                                                                  // 70
    "NodePiecewise",                                                                     // 71
    "NodeExternal",                                                                      // 72
    "NodeDoubleExternalEval",                                                            // 73
    "NodeListVar",                                                                       // 74
    "NodeListAt<long long>",                                                             // 75
    "NodeListAt<double>",                                                                // 76
    "NodeListCount",                                                                     // 77
    "NodeListIndexOf",                                                                   // 78
    "NodeFamilyWhere",                                                                   // 79
    "NodePartition",                                                                     // 80
    "NodeDisjoint",                                                                      // 81
    "NodeFunction<long long>",                                                           // 82
    "NodeFunction<double>",                                                              // 83
    "NodeFunArg<long long>",                                                             // 84
    "NodeFunArg<long long>",                                                             // 85
    "NodeFunArg<double>",                                                                // 86
    "NodeRange",                                                                         // 87
    "NodeFunSum<long long>",                                                             // 88
    "NodeFunSum<double>",                                                                // 89
    "NodeFunProduct<long long>",                                                         // 90
    "NodeFunProduct<double>",                                                            // 91
    "NodeFunMin<long long>",                                                             // 92
    "NodeFunMin<double>",                                                                // 93
    "NodeFunMax<long long>",                                                             // 94
    "NodeFunMax<double>",                                                                // 95
    "NodeFunAnd",                                                                        // 96
    "NodeFunOr",                                                                         // 97
    "NodeFunXor",                                                                        // 98
    "NodeFunArray<double>",                                                              // 99
    "NodeFunArray<long long>",                                                           // 100
    "NodeFunArray<long long>",                                                           // 101
    "NodeFunCall<long long>",                                                            // 102
    "NodeFunCall<long long>",                                                            // 103
    "NodeFunCall<double>",                                                               // 104
};

// Separates allocation from construction: the Dag provides sizeof(C) bytes and placement new only
// runs the constructor in them. The storage is therefore whatever allocateNode handed out, and the
// returned pointer is not one to pass to an ordinary delete.
template <typename C, typename... Args>
Node* make(Dag& dag, Args&&... args) {
    // Only the size is passed on, so allocateNode has to return storage aligned strictly enough
    // for whichever node class is built. The pointer goes to placement new untested and must not
    // be null.
    void* memory = dag.allocateNode(sizeof(C));
    // Forwarding keeps an lvalue argument a reference, so the Dag that makeAggregate passes along
    // reaches the constructor without being copied.
    return new (memory) C(std::forward<Args>(args)...);
}

// Instantiates an aggregate template over the subset kind of n operands.
template <template <typename> class Family>
Node* makeAggregate(Dag& dag, uint32_t i) {
    // The operand count is read once, here, and the subset type becomes part of the object's
    // class, so the count must be final before the node is built. For example, 100 operands exceed
    // 64 but not 128, which gives Bits2 and builds Family<SubsetBits<2>>.
    switch (subsetKindFor(dag.operandCount(i))) {
        case SubsetKind::Mask8:
            // The two dag arguments have different roles: the first supplies the memory in make,
            // the second goes with i to the node's constructor. The other cases differ from this
            // one only in the subset type.
            return make<Family<SubsetMask<unsigned char>>>(dag, dag, i);
        case SubsetKind::Mask16:
            return make<Family<SubsetMask<unsigned short>>>(dag, dag, i);
        case SubsetKind::Mask32:
            return make<Family<SubsetMask<unsigned int>>>(dag, dag, i);
        case SubsetKind::Mask64:
            return make<Family<SubsetMask<unsigned long long>>>(dag, dag, i);
        case SubsetKind::Bits2:
            return make<Family<SubsetBits<2>>>(dag, dag, i);
        case SubsetKind::Bits4:
            return make<Family<SubsetBits<4>>>(dag, dag, i);
        case SubsetKind::Bits8:
            return make<Family<SubsetBits<8>>>(dag, dag, i);
        case SubsetKind::Bits16:
            return make<Family<SubsetBits<16>>>(dag, dag, i);
        // From here on the template argument is an integer type again, but of Subset and not of
        // SubsetMask: unsigned short appears in both Mask16 and Array16, for at most 16 operands
        // in one and for more than 1024 in the other.
        case SubsetKind::Array16:
            return make<Family<Subset<unsigned short>>>(dag, dag, i);
        case SubsetKind::Array32:
            return make<Family<Subset<unsigned int>>>(dag, dag, i);
    }
    // Not reached for a value that subsetKindFor returns, since each of them has a case above. It
    // gives the function a result on the path after the switch; a new subset kind without a case
    // would end here and yield a null node.
    return nullptr;
}

// Fixes both selectors and leaves only the subset type open. makeAggregate takes a template with
// exactly one type parameter, so the three-parameter NodeScalarSumTemplate cannot be passed to it
// directly.
template <typename S>
using UnitSum = NodeScalarSumTemplate<S, IntConstantSelector, IntOneCoefficientSelector>;
// Differs from UnitSum only in the selectors, so both sums share one evaluation template and one
// choice of subset type.
template <typename S>
using WeightedSum = NodeScalarSumTemplate<S, IntCoefficientConstantSelector, IntCoefficientSelector>;

}  // namespace

// The tests run in ascending order and the first bound that holds wins, so the order of the lines
// matters: each test assumes that the smaller sizes have already returned. The bounds are
// inclusive: 8 operands give Mask8 and 9 give Mask16. A count of zero also gives Mask8.
SubsetKind subsetKindFor(uint32_t n) {
    if (n <= 8) return SubsetKind::Mask8;
    if (n <= 16) return SubsetKind::Mask16;
    if (n <= 32) return SubsetKind::Mask32;
    if (n <= 64) return SubsetKind::Mask64;
    // For the four SubsetBits kinds the bound is 64 times the template argument: 2 * 64 = 128, 4 *
    // 64 = 256, 8 * 64 = 512 and 16 * 64 = 1024. A bound and the argument used in makeAggregate
    // have to change together.
    if (n <= 128) return SubsetKind::Bits2;
    if (n <= 256) return SubsetKind::Bits4;
    if (n <= 512) return SubsetKind::Bits8;
    if (n <= 1024) return SubsetKind::Bits16;
    // With at most 65534 operands, positions run to 65533 and a count to 65534, so both fit in 16
    // bits and 65535 is needed for neither. A node with 65535 operands already takes Array32.
    if (n <= 65534) return SubsetKind::Array16;
    return SubsetKind::Array32;
}

// Spells the type that makeAggregate instantiates for the same kind, the one that stands as S in
// the class name table. Nothing ties the two switches together at compile time, so a changed type
// must be changed in both. The results are string literals: they stay valid for the whole run and
// must not be freed.
const char* subsetKindName(SubsetKind kind) {
    switch (kind) {
        case SubsetKind::Mask8: return "SubsetMask<unsigned char>";
        case SubsetKind::Mask16: return "SubsetMask<unsigned short>";
        case SubsetKind::Mask32: return "SubsetMask<unsigned int>";
        case SubsetKind::Mask64: return "SubsetMask<unsigned long long>";
        case SubsetKind::Bits2: return "SubsetBits<2>";
        case SubsetKind::Bits4: return "SubsetBits<4>";
        case SubsetKind::Bits8: return "SubsetBits<8>";
        case SubsetKind::Bits16: return "SubsetBits<16>";
        case SubsetKind::Array16: return "Subset<unsigned short>";
        case SubsetKind::Array32: return "Subset<unsigned int>";
    }
    // Each kind that subsetKindFor can return has its own case, so only another value cast to
    // SubsetKind leads here; it gets a valid pointer instead of null.
    return "";
}

// The check has to come before the table access, because the array itself is indexed without a
// bound test; the name it returns is dropped. The class name does not identify the kind, as kinds
// 26 and 27 both give NodeValueArray<long long>. For an aggregate such as kind 23 the S in the
// name stays unresolved, since the subset type depends on the operand count of a particular node.
const char* nodeKindClassName(uint32_t kind) {
    nodeKindName(kind);  // throws for a byte that names no kind
    return kKindClasses[kind];
}

// Needs neither a Dag nor a node, so a kind can be tested before any graph is instantiated. The
// listed kinds are the ones for which nodeFactory has its own case. If the two lists drift apart,
// this either promises a kind that later throws or denies one that could be built. Unlike
// nodeFactory, it does no range check of its own.
bool isNodeKindAvailable(uint32_t kind) {
    switch (kind) {
        case kindBoolean:
        case kindInteger:
        case kindFloat:
        case kindConstant:
        case kindDoubleConstant:
        case kindEq:
        case kindNeq:
        case kindGeq:
        case kindGt:
        case kindLeq:
        case kindLt:
        case kindDoubleEq:
        case kindDoubleNeq:
        case kindDoubleGeq:
        case kindDoubleGt:
        case kindDoubleLeq:
        case kindDoubleLt:
        case kindNot:
        // These two sums are listed because this code builds them through makeAggregate. The
        // double sums, kinds 49 and 50, have no case here or in nodeFactory and are left to the
        // default branch.
        case kindSum:
        case kindScalarSum:
        case kindAbs:
        case kindDoubleAbs:
        case kindDistance:
        case kindDoubleDistance:
        case kindModulo:
        case kindDoubleDivide:
        case kindDoublePow:
        case kindDoubleExp:
        case kindDoubleLog:
        case kindDoubleSqrt:
        case kindDoubleSin:
        case kindDoubleCos:
        case kindDoubleTan:
        case kindDoubleCeil:
        case kindDoubleFloor:
        case kindDoubleRound:
        case kindIf:
        case kindDoubleIf:
        case kindPiecewise:
        // The function operand counts as a kind of its own besides the call: it takes a place in
        // the graph as operand 0 of the call, so both must be available for a call to be built.
        case kindExternal:
        case kindExternalEval:
        case kindArrayOfArrays:
        case kindBooleanArray:
        case kindIntArray:
        case kindDoubleArray:
        case kindBooleanConstArray:
        case kindIntConstArray:
        case kindDoubleConstArray:
        case kindAt:
        case kindDoubleAt:
            return true;
        default:
            // Asks about the same three families, in the same order, as the fallbacks of
            // nodeFactory. Each predicate has to agree with its creator on the kinds it covers.
            return isIntegerAggregateKind(kind) || isDoubleAggregateKind(kind) || isCollectionNodeKind(kind);
    }
}

// Either returns a constructed node or throws; a null result from one of the fallback creators is
// handled inside and does not reach the caller. The index i must be a valid node of the graph, as
// it is used unchecked to read the kind.
Node* nodeFactory(Dag& dag, uint32_t i) {
    const uint32_t k = dag.graph().kind[i];
    // Must precede the switch: the default branch indexes kKindClasses with k for its message, and
    // a code past the end would read outside the table. The code equal to kNodeKindCount is
    // already refused, the last accepted one being one less.
    if (k >= kNodeKindCount) throw kernelError(QZ_ERROR_INTERNAL, "Unknown type (", k, ") for node ", i);
    switch (k) {
        // The nodes built with plain make receive no index. Methods such as accept and
        // computeTValue are given the Dag and the index on each call, so the object need not
        // remember which node it belongs to.
        case kindBoolean: return make<NodeBooleanVar>(dag);
        case kindInteger: return make<NodeValueVariable<long long>>(dag);
        case kindFloat: return make<NodeValueVariable<double>>(dag);
        case kindConstant: return make<NodeConstant<long long>>(dag);
        case kindDoubleConstant: return make<NodeConstant<double>>(dag);
        // The kind alone decides between the long long and the double version of a class. Operand
        // types are not looked at here, so whoever sets the kind must already have chosen the
        // version that fits the operands.
        case kindEq: return make<NodeEq<long long>>(dag);
        case kindNeq: return make<NodeNeq<long long>>(dag);
        case kindGeq: return make<NodeGeq<long long>>(dag);
        case kindGt: return make<NodeGt<long long>>(dag);
        case kindLeq: return make<NodeLeq<long long>>(dag);
        case kindLt: return make<NodeLt<long long>>(dag);
        case kindDoubleEq: return make<NodeEq<double>>(dag);
        case kindDoubleNeq: return make<NodeNeq<double>>(dag);
        case kindDoubleGeq: return make<NodeGeq<double>>(dag);
        case kindDoubleGt: return make<NodeGt<double>>(dag);
        case kindDoubleLeq: return make<NodeLeq<double>>(dag);
        case kindDoubleLt: return make<NodeLt<double>>(dag);
        case kindNot: return make<NodeNot>(dag);
        // For a sum of 20 operands, subsetKindFor gives Mask32 and the node becomes
        // UnitSum<SubsetMask<unsigned int>>. A scalar sum of the same size gets the same subset
        // type with the coefficient selectors instead.
        case kindSum: return makeAggregate<UnitSum>(dag, i);
        case kindScalarSum: return makeAggregate<WeightedSum>(dag, i);
        case kindAbs: return make<NodeAbs<long long>>(dag);
        case kindDoubleAbs: return make<NodeAbs<double>>(dag);
        case kindDistance: return make<NodeDistance<long long>>(dag);
        case kindDoubleDistance: return make<NodeDistance<double>>(dag);
        case kindModulo: return make<NodeModulo>(dag);
        case kindDoubleDivide: return make<NodeDoubleDivide>(dag);
        case kindDoublePow: return make<NodeDoublePow>(dag);
        case kindDoubleExp: return make<NodeDoubleExp>(dag);
        case kindDoubleLog: return make<NodeDoubleLog>(dag);
        case kindDoubleSqrt: return make<NodeDoubleSqrt>(dag);
        case kindDoubleSin: return make<NodeDoubleSin>(dag);
        case kindDoubleCos: return make<NodeDoubleCos>(dag);
        case kindDoubleTan: return make<NodeDoubleTan>(dag);
        case kindDoubleCeil: return make<NodeDoubleCeil>(dag);
        case kindDoubleFloor: return make<NodeDoubleFloor>(dag);
        case kindDoubleRound: return make<NodeDoubleRound>(dag);
        case kindIf: return make<NodeIf<long long>>(dag);
        case kindDoubleIf: return make<NodeIf<double>>(dag);
        case kindPiecewise: return make<NodePiecewise>(dag);
        case kindExternal: return make<NodeExternal>(dag);
        // Construction does not validate operands. That operand 0 is an external function is
        // tested later by the node's checkChildren, so a node returned from here is not yet known
        // to be well formed.
        case kindExternalEval: return make<NodeDoubleExternalEval>(dag);
        case kindArrayOfArrays: return make<NodeArrayOfArrays>(dag);
        // Boolean and integer arrays share one class with long long elements, as do their constant
        // versions below. Code that must tell them apart has to read the kind from the graph,
        // because the object's type does not show it.
        case kindBooleanArray: return make<NodeValueArray<long long>>(dag);
        case kindIntArray: return make<NodeValueArray<long long>>(dag);
        case kindDoubleArray: return make<NodeValueArray<double>>(dag);
        case kindBooleanConstArray: return make<NodeConstArray<long long>>(dag);
        case kindIntConstArray: return make<NodeConstArray<long long>>(dag);
        case kindDoubleConstArray: return make<NodeConstArray<double>>(dag);
        case kindAt: return make<NodeAt<long long>>(dag);
        case kindDoubleAt: return make<NodeAt<double>>(dag);
        default:
            // Null from a creator means that the kind is not its own, and the next one is asked. A
            // creator must therefore return null for a foreign kind instead of throwing, or those
            // after it would not get their turn.
            if (Node* node = createIntegerAggregateNode(dag, i)) return node;
            if (Node* node = createDoubleAggregateNode(dag, i)) return node;
            if (Node* node = makeCollectionNode(dag, i)) return node;
            // Reached by a kind within range that none of the creators builds. The range check
            // above makes the table access valid here, and the message shows the class name as the
            // table has it, with S in place of a subset type.
            throw kernelError(QZ_ERROR_INTERNAL, "The node class ", kKindClasses[k], " of kind ", nodeKindName(k),
                              " (", k, ") for node ", i, " is not available.");
    }
}

}  // namespace tarvek
