#pragma once

#include <cstdint>

#include "nodes/NodeVisitor.h"

namespace tarvek {

class Dag;
class ConstArrayShapes;

// The interval walk of the targeting search: which single decision should
// change, and to which values, so that a node's value moves into [lo, hi]?
// Starting from that node, each step applies the rule of the current node's
// class: it hands a new target interval to one operand (the walk continues
// there), accepts the node as the decision, or gives up. Every rule assumes
// that everything but the operand it chooses keeps its current value, so the
// answer is a heuristic step, not a solution.
//
// A walk visits one node per step and always descends (an operand, or an
// element of an array operand), so it ends after at most as many steps as
// the graph is deep; a class without a rule ends it with nothing found. It
// reads values and bounds only, evaluates nothing and allocates nothing.
//
// Target cells are 64-bit words in the current node's representation: an
// extended integer for boolean and integer nodes, the bits of a double for
// double nodes. The decision interval [dlo, dhi] is in the decision's
// representation; for a list decision dlo holds a position in the list.
class FindBetweenVisitor : public NodeVisitor {
public:
    static constexpr int32_t kEnd = -1;

    FindBetweenVisitor(Dag* dag, uint32_t* seed) : dag(dag), seed(seed) {}

    // Starts a walk at node n with the target [a, b] (converted to n's
    // representation); weight 1, nothing found. A NaN end or a collection
    // node ends the walk at once.
    void startDouble(uint32_t n, double a, double b);
    void startInt(uint32_t n, int64_t a, int64_t b);
    // One step: the rule of the cursor node's class. A node whose class
    // answers no rule ends the walk with nothing found.
    void step();
    // Ends the walk at node n, taken as the decision with the target clamped
    // into its bounds (the settable compound nodes of the targeting search).
    void stopAtNode(uint32_t n);
    bool done() const { return cursor == kEnd; }

    // --- Target setters and choosers: each sets the cursor and the target,
    // or fails. ---
    void setTargetDouble(uint32_t n, double a, double b);
    void setTargetInt(uint32_t n, int64_t a, int64_t b);
    // Hands the current target to n, converted from the current node's
    // representation to n's.
    void passTarget(uint32_t n);
    void clampDoubleTarget(uint32_t n, double a, double b);
    // Any value but n's value.
    void targetChange(uint32_t n);
    // The values below (above) n's value.
    void targetBelow(uint32_t n);
    void targetAbove(uint32_t n);
    void chooseIntInterval(uint32_t n, int64_t a, int64_t b, int64_t c, int64_t d);
    void chooseDoubleInterval(uint32_t n, double a, double b, double c, double d);
    // [a, b] lies strictly inside the bounds of double node n.
    bool fitsInside(uint32_t n, double a, double b) const;
    // n's value lies in [a, b], with the tolerance.
    bool holdsValue(uint32_t n, double a, double b) const;
    // The current node's value against the current target.
    bool isAtOrAboveHigh(uint32_t n) const;
    bool isAtOrBelowLow(uint32_t n) const;
    // Takes the cursor node as the decision with the target clamped into its bounds.
    void acceptDecision();
    void fail();

    // --- Rules (the visitor's operations) ---
    void visit(Node& node, uint32_t index) override;
    void visitBooleanVar(Node& node, uint32_t index) override;
    void visitValueVariableInt(Node& node, uint32_t index) override;
    void visitValueVariableDouble(Node& node, uint32_t index) override;
    void visitListVar(Node& node, uint32_t index) override;

    // Arithmetic, aggregates and numeric functions.
    void visitScalarSumTemplate(Node& node, uint32_t index) override;
    void visitDoubleScalarSumTemplate(Node& node, uint32_t index) override;
    void visitScalarMinTemplate(Node& node, uint32_t index) override;
    void visitScalarMaxTemplate(Node& node, uint32_t index) override;
    void visitDoubleScalarMinTemplate(Node& node, uint32_t index) override;
    void visitDoubleScalarMaxTemplate(Node& node, uint32_t index) override;
    void visitProductTemplate(Node& node, uint32_t index) override;
    void visitDoubleProductTemplate(Node& node, uint32_t index) override;
    void visitDoubleDivide(Node& node, uint32_t index) override;
    void visitModulo(Node& node, uint32_t index) override;
    void visitAbsInt(Node& node, uint32_t index) override;
    void visitAbsDouble(Node& node, uint32_t index) override;
    void visitDistanceInt(Node& node, uint32_t index) override;
    void visitDistanceDouble(Node& node, uint32_t index) override;
    void visitDoublePow(Node& node, uint32_t index) override;
    void visitDoubleLog(Node& node, uint32_t index) override;
    void visitDoubleExp(Node& node, uint32_t index) override;
    void visitDoubleSqrt(Node& node, uint32_t index) override;
    void visitDoubleFloor(Node& node, uint32_t index) override;
    void visitDoubleCeil(Node& node, uint32_t index) override;
    void visitDoubleRound(Node& node, uint32_t index) override;
    void visitDoubleSin(Node& node, uint32_t index) override;
    void visitDoubleCos(Node& node, uint32_t index) override;
    void visitDoubleTan(Node& node, uint32_t index) override;
    void visitPiecewise(Node& node, uint32_t index) override;
    void visitDoubleExternalEval(Node& node, uint32_t index) override;
    void visitStockDouble(Node& node, uint32_t index) override;
    void visitStockInt(Node& node, uint32_t index) override;

    // Logic, comparisons, conditionals, arrays and lists.
    void visitNot(Node& node, uint32_t index) override;
    void visitXorTemplate(Node& node, uint32_t index) override;
    void visitOrTemplate(Node& node, uint32_t index) override;
    void visitAndTemplate(Node& node, uint32_t index) override;
    void visitGeqInt(Node& node, uint32_t index) override;
    void visitGtInt(Node& node, uint32_t index) override;
    void visitLeqInt(Node& node, uint32_t index) override;
    void visitLtInt(Node& node, uint32_t index) override;
    void visitEqInt(Node& node, uint32_t index) override;
    void visitNeqInt(Node& node, uint32_t index) override;
    void visitGeqDouble(Node& node, uint32_t index) override;
    void visitGtDouble(Node& node, uint32_t index) override;
    void visitLeqDouble(Node& node, uint32_t index) override;
    void visitLtDouble(Node& node, uint32_t index) override;
    void visitEqDouble(Node& node, uint32_t index) override;
    void visitNeqDouble(Node& node, uint32_t index) override;
    void visitIfInt(Node& node, uint32_t index) override;
    void visitIfDouble(Node& node, uint32_t index) override;
    void visitAtInt(Node& node, uint32_t index) override;
    void visitAtDouble(Node& node, uint32_t index) override;
    void visitListAtInt(Node& node, uint32_t index) override;
    void visitListAtDouble(Node& node, uint32_t index) override;
    void visitListIndexOf(Node& node, uint32_t index) override;
    void visitListCount(Node& node, uint32_t index) override;
    void visitFamilyWhere(Node& node, uint32_t index) override;
    void visitDisjoint(Node& node, uint32_t index) override;
    void visitPartition(Node& node, uint32_t index) override;

    Dag* dag;
    uint32_t* seed;
    // Target of the cursor node.
    int64_t lo = 0;
    int64_t hi = 0;
    // Node to visit next; kEnd ends the walk.
    int32_t cursor = kEnd;
    // The decision accepted.
    uint32_t decision = UINT32_MAX;
    // The factor by which the start node moves per unit of the cursor node
    // along the walked path (rules through a linear factor multiply it).
    double weight = 1.0;
    // Values for the decision.
    int64_t dlo = 0;
    int64_t dhi = 0;
    bool found = false;

private:
    enum class Comparison { Geq, Gt, Leq, Lt, Eq, Neq };

    double loDouble() const;
    double hiDouble() const;
    bool coin();
    uint32_t uniformIndex(uint32_t n);
    const ConstArrayShapes* shapes() const;

    // Shared shapes of the rules.
    // The direction of node i and a candidate operand position for it: up
    // when the target lies above (above) and the node names an increase
    // candidate, down likewise, a coin when both are open. Fails the walk and
    // answers false when neither is.
    bool pickCandidate(Node& node, uint32_t i, bool above, bool below, bool& up, uint32_t& position);
    void visitDoubleExtreme(Node& node, uint32_t i, bool isMax);
    void visitAggregateLogic(Node& node, uint32_t i);
    void visitComparison(uint32_t i, Comparison kind, bool isDouble);
    void visitIf(uint32_t i, bool isDouble);
    void visitAt(uint32_t i, bool isDouble);
    void targetIndex(uint32_t i, bool isDouble);
    bool searchMonotone(uint32_t i, uint32_t array, bool isDouble);
    void visitDistance(uint32_t i, bool isDouble);
    void visitListAt(uint32_t i);
    void visitSetFamily(uint32_t i);
};

}  // namespace tarvek
