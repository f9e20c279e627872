#pragma once

#include <cstdint>

namespace tarvek {

class Node;

// Every node class, in the order of the visitor's operations. Template
// families (all subset kinds and selector pairs of an aggregate) share one
// operation. Three operations are reserved for list-valued classes that no
// node calls yet.
#define TARVEK_NODE_VISITS(X)                                                                      \
    X(FunCallDouble) X(FunCallInt) X(FunXor) X(FunOr) X(FunAnd) X(FunMaxDouble) X(FunMaxInt)       \
    X(FunMinDouble) X(FunMinInt) X(FunProductDouble) X(FunProductInt) X(FunSumDouble) X(FunSumInt) \
    X(Range) X(FunctionDouble) X(FunctionInt) X(FunArgDouble) X(FunArgInt) X(External)             \
    X(DoubleExternalEval) X(Piecewise) X(XorTemplate) X(OrTemplate) X(AndTemplate)                 \
    X(ScalarSumTemplate) X(ScalarMinTemplate) X(ScalarMaxTemplate) X(ProductTemplate)              \
    X(DoubleScalarSumTemplate) X(DoubleScalarMinTemplate) X(DoubleScalarMaxTemplate)               \
    X(DoubleProductTemplate) X(StockDouble) X(StockInt) X(StockOfDouble) X(StockOfInt)             \
    X(KnapsackBool) X(KnapsackDouble) X(KnapsackInt) X(KnapsackOfDouble) X(KnapsackOfInt)          \
    X(DoubleTan) X(DoubleSqrt) X(DoubleCos) X(DoubleSin) X(DoubleRound) X(DoublePow) X(DoubleLog)  \
    X(DoubleDivide) X(DistanceDouble) X(AbsDouble) X(DoubleCeil) X(DoubleFloor) X(DoubleExp)       \
    X(IfDouble) X(LeqDouble) X(NeqDouble) X(LtDouble) X(GtDouble) X(GeqDouble) X(EqDouble)         \
    X(LtInt) X(LeqInt) X(EqInt) X(NeqInt) X(GtInt) X(GeqInt) X(Not) X(IfInt) X(AbsInt) X(Modulo)   \
    X(DistanceInt) X(FamilyWhere) X(ListIndexOf) X(ListCount) X(ListAtDouble) X(ListAtInt)         \
    X(AtDouble) X(AtInt) X(ConstArrayDouble) X(ConstArrayInt) X(ReservedList1) X(ReservedList2)    \
    X(ReservedList3) X(ConstantDouble) X(ConstantInt) X(Disjoint) X(Partition) X(ListVar)          \
    X(ValueVariableDouble) X(ValueVariableInt) X(BooleanVar)

// Visitor over the node classes, behind Node::accept. Each class's operation
// receives the node (its Node part) and its index and, unless overridden,
// forwards to the generic visit, which does nothing. Visitors that need the
// concrete class cast the node to the class the operation names.
class NodeVisitor {
public:
    virtual ~NodeVisitor() = default;
    virtual void visit(Node& /*node*/, uint32_t /*index*/) {}

#define TARVEK_NODE_VISIT_DECLARE(name) \
    virtual void visit##name(Node& node, uint32_t index) { visit(node, index); }
    TARVEK_NODE_VISITS(TARVEK_NODE_VISIT_DECLARE)
#undef TARVEK_NODE_VISIT_DECLARE
};

}  // namespace tarvek
