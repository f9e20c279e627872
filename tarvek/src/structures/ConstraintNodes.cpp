/*
 * Builds the static and live nodes of the constraint trees and keeps the comparisons up to date
 * while boolean decisions are flipped. A graph node kind is mapped to a static node, which prints
 * itself and creates its live counterpart for a given structure. A flip starts at a boolean node,
 * which records the decision in the structure's shared flipped set and tells its parents.
 * Comparisons above it adjust a stored slack by the reported change and pass their own result on
 * only when it switches between holding and failing. Requests to raise or lower a value travel the
 * other way, from a comparison down into the operand that helps.
 */
#include "structures/ConstraintNodes.h"

#include <algorithm>
#include <ostream>
#include <type_traits>

#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/Dag.h"
#include "nodes/SubsetKinds.h"
#include "search/Random.h"
#include "structures/AutonomousStructure.h"
#include "structures/ConstraintAggregates.h"

namespace tarvek {

// --- Static kinds ---

bool isConstraintTreeKind(uint8_t kind) {
    // Constants are accepted here although makeStaticConstraintNode returns null for them, so a
    // true result does not promise a static node.
    switch (kind) {
        case kindBoolean:
        case kindAnd:
        case kindOr:
        case kindEq:
        case kindGeq:
        case kindLeq:
        case kindDoubleEq:
        case kindDoubleGeq:
        case kindDoubleLeq:
        case kindScalarSum:
        case kindSum:
        case kindDoubleScalarSum:
        case kindDoubleSum:
        case kindConstant:
        case kindDoubleConstant:
            return true;
        default:
            return false;
    }
}

// The decision argument matters for kindBoolean alone and is dropped for the other kinds. A caller
// has to expect null, which is what constants and kinds outside the trees yield.
std::unique_ptr<StaticConstraintNode> makeStaticConstraintNode(uint8_t kind, uint32_t index, uint32_t node,
                                                               uint32_t decision) {
    switch (kind) {
        case kindBoolean: return std::make_unique<StaticConstraintNodeBool>(index, node, decision);
        case kindAnd: return std::make_unique<StaticConstraintNodeAnd>(index, node);
        case kindOr: return std::make_unique<StaticConstraintNodeOr>(index, node);
        case kindEq: return std::make_unique<StaticConstraintNodeEq>(index, node);
        case kindGeq: return std::make_unique<StaticConstraintNodeGeq>(index, node);
        case kindLeq: return std::make_unique<StaticConstraintNodeLeq>(index, node);
        case kindDoubleEq: return std::make_unique<StaticConstraintNodeDoubleEq>(index, node);
        case kindDoubleGeq: return std::make_unique<StaticConstraintNodeDoubleGeq>(index, node);
        case kindDoubleLeq: return std::make_unique<StaticConstraintNodeDoubleLeq>(index, node);
        case kindScalarSum: return std::make_unique<StaticConstraintNodeScalarSum>(index, node);
        case kindSum: return std::make_unique<StaticConstraintNodeSum>(index, node);
        case kindDoubleScalarSum: return std::make_unique<StaticConstraintNodeDoubleScalarSum>(index, node);
        case kindDoubleSum: return std::make_unique<StaticConstraintNodeDoubleSum>(index, node);
        default: return nullptr;
    }
}

std::unique_ptr<DynamicConstraintNode> StaticConstraintNodeBool::createDynamicNode(
    AutonomousStructure& structure) const {
    return std::make_unique<DynamicConstraintNodeBool>(structure, *this);
}

void StaticConstraintNodeBool::print(const StaticConstraintTree&, std::ostream& out) const {
    out << "bool{" << index << "}";
}

// A boolean lists itself as a leaf whatever the tree looks like, whereas an aggregate decides from
// its rank.
bool StaticConstraintNodeBool::listsChildren(const StaticConstraintTree&) const { return true; }

namespace {

// The text in front of the operands and whether constants print as doubles.
struct PrintForm {
    const char* prefix;
    // Applies to coefficients, the constant term and operands alike, since printNode hands the
    // same flag to printOperand.
    bool doubles;
};

constexpr PrintForm printForm(uint8_t kind) {
    switch (kind) {
        case kindLeq: return {"leq(", false};
        case kindGeq: return {"geq(", false};
        case kindEq: return {"eq(", false};
        case kindDoubleLeq: return {"doubleleq(", true};
        case kindDoubleGeq: return {"doublegeq(", true};
        case kindDoubleEq: return {"doubleeq(", true};
        case kindAnd: return {"and(", false};
        case kindOr: return {"or(", false};
        case kindSum: return {"sum(", false};
        case kindScalarSum: return {"scalarsum(", false};
        case kindDoubleSum: return {"doublesum(", true};
        // Stands for kindDoubleScalarSum. Any other kind without a case would print under this
        // prefix too, so a new kind needs its own case.
        default: return {"doublescalarsum(", true};
    }
}

// "prefix(a , b , ...)", each operand preceded by its coefficient and "*"
// for the weighted sums, then " + " and the constant term for the sums.
void printNode(uint8_t kind, const StaticConstraintNode& s, const StaticConstraintTree& tree, std::ostream& out) {
    const PrintForm form = printForm(kind);
    const DagFixedFields& g = *tree.dagFixedFields;
    const auto operands = g.operandsOf(s.node);
    // A sum's row ends with the constant term, after n coefficients when weighted and alone when
    // not. With the row 2, 3, 5, a scalar sum of a and b prints as "scalarsum(2*a , 3*b) + 5".
    const auto coefficients = g.coefficientsOf(s.node);
    const bool weighted = kind == kindScalarSum || kind == kindDoubleScalarSum;
    const bool sum = weighted || kind == kindSum || kind == kindDoubleSum;
    // Coefficients are stored as 64-bit integers even for the double sums, so those have to go
    // through wordToDouble before they are printed.
    auto word = [&](int64_t w) {
        if (form.doubles) out << wordToDouble(w);
        else out << w;
    };
    out << form.prefix;
    for (size_t k = 0; k < operands.size(); ++k) {
        if (k > 0) out << " , ";
        if (weighted) {
            word(coefficients[k]);
            out << "*";
        }
        tree.printOperand(operands[k], form.doubles, out);
    }
    out << ")";
    if (sum) {
        out << " + ";
        // The last entry is the constant term in both row layouts, which is why back() serves
        // weighted and unit sums without a case for each.
        word(coefficients.back());
    }
}

}  // namespace

template <uint8_t K>
void StaticComparisonNode<K>::print(const StaticConstraintTree& tree, std::ostream& out) const {
    printNode(K, *this, tree, out);
}

// The kind is known at compile time, so just one branch is kept in each instantiation. The final
// else takes whatever is not named above it, so a new comparison kind needs its own branch before
// it.
template <uint8_t K>
std::unique_ptr<DynamicConstraintNode> StaticComparisonNode<K>::createDynamicNode(AutonomousStructure& structure) const {
    if constexpr (K == kindLeq) return std::make_unique<DynamicConstraintNodeLeq>(structure, *this);
    else if constexpr (K == kindGeq) return std::make_unique<DynamicConstraintNodeGeq>(structure, *this);
    else if constexpr (K == kindEq) return std::make_unique<DynamicConstraintNodeEq>(structure, *this);
    else if constexpr (K == kindDoubleLeq) return std::make_unique<DynamicConstraintNodeDoubleLeq>(structure, *this);
    else if constexpr (K == kindDoubleGeq) return std::make_unique<DynamicConstraintNodeDoubleGeq>(structure, *this);
    else return std::make_unique<DynamicConstraintNodeDoubleEq>(structure, *this);
}

template <uint8_t K>
void StaticAggregateNode<K>::print(const StaticConstraintTree& tree, std::ostream& out) const {
    printNode(K, *this, tree, out);
}

// DynamicConstraintNode::collectShared walks the static node's child list and returns at once when
// that list is empty, so this answer bears on what a shared collection can find.
template <uint8_t K>
bool StaticAggregateNode<K>::listsChildren(const StaticConstraintTree& tree) const {
    return tree.dagFixedFields->rank[node] == 1;
}

template <uint8_t K>
std::unique_ptr<DynamicConstraintNode> StaticAggregateNode<K>::createDynamicNode(AutonomousStructure& structure) const {
    // The operand count is known only at run time, so the lambda is instantiated for the subset
    // kinds and the matching one is run. Its return type is spelled out because each S makes a
    // different node class and the instantiations must agree on one type. An and of 70 operands,
    // for example, gets the fixed-words subset.
    return withSubsetKind(structure.graph->operandCount(node), [&](auto kind) -> std::unique_ptr<DynamicConstraintNode> {
        using S = typename decltype(kind)::type;
        if constexpr (K == kindAnd) return std::make_unique<DynamicConstraintNodeAnd<S>>(structure, *this);
        else if constexpr (K == kindOr) return std::make_unique<DynamicConstraintNodeOr<S>>(structure, *this);
        else if constexpr (K == kindSum) return std::make_unique<DynamicConstraintNodeSum<S>>(structure, *this);
        else if constexpr (K == kindScalarSum)
            return std::make_unique<DynamicConstraintNodeScalarSum<S>>(structure, *this);
        else if constexpr (K == kindDoubleSum)
            return std::make_unique<DynamicConstraintNodeDoubleSum<S>>(structure, *this);
        else return std::make_unique<DynamicConstraintNodeDoubleScalarSum<S>>(structure, *this);
    });
}

// The templates' members are defined in this .cpp and merely declared in the header, so other
// translation units link against these instantiations. A new kind needs a line here as well as its
// alias.
template class StaticComparisonNode<kindLeq>;
template class StaticComparisonNode<kindGeq>;
template class StaticComparisonNode<kindEq>;
template class StaticComparisonNode<kindDoubleLeq>;
template class StaticComparisonNode<kindDoubleGeq>;
template class StaticComparisonNode<kindDoubleEq>;
template class StaticAggregateNode<kindAnd>;
template class StaticAggregateNode<kindOr>;
template class StaticAggregateNode<kindSum>;
template class StaticAggregateNode<kindScalarSum>;
template class StaticAggregateNode<kindDoubleSum>;
template class StaticAggregateNode<kindDoubleScalarSum>;

// --- Boolean decisions ---

DynamicConstraintNodeBool::DynamicConstraintNodeBool(AutonomousStructure& s, const StaticConstraintNodeBool& staticNode)
    : DynamicConstraintNode(s, staticNode), decision_(staticNode.decision) {}

// Flipping leaves the committed value in the dag alone; the two are combined on each read. With a
// committed 1 and the decision in the flipped set, the test is 1 != 1, so the value is 0. Taking
// the decision out of the set would restore 1.
int64_t DynamicConstraintNodeBool::getValue() const {
    const bool committed = structure->dag->value(node_) != 0;
    return committed != structure->flipped.contains(decision_) ? 1 : 0;
}

// Neither the seed nor strict plays a part, as there is a single way to flip a decision.
bool DynamicConstraintNodeBool::flip(uint32_t&, bool) {
    if (structure->flipped.contains(decision_)) return false;
    const int64_t before = getValue();
    // The set is updated before the parents are told, so that a parent reading this node during
    // the notification sees the new value.
    structure->flipped.insert(decision_);
    const int64_t after = 1 - before;
    // The directions follow from the new value alone: at 0 it reports that it can rise, at 1 that
    // it can fall. A further flip is still refused while the decision is in the set, so parents
    // must treat a reported direction as a hint and cope with a false result.
    notifyParents(before, after, after == 0, after == 1);
    return true;
}

// A decision already at 1 has nowhere to go, and flip would lower it, so the value is tested
// first. flipToDecrease mirrors this at 0.
bool DynamicConstraintNodeBool::flipToIncrease(uint32_t& seed, bool strict) {
    return getValue() == 1 ? false : flip(seed, strict);
}

bool DynamicConstraintNodeBool::flipToDecrease(uint32_t& seed, bool strict) {
    return getValue() == 0 ? false : flip(seed, strict);
}

// Direction true asks for decisions that can rise, those at 0, and false for those at 1. The
// allowed list holds tree indices, not decision positions, and must be sorted ascending for the
// binary search. The limit is ignored because at most one entry is added.
void DynamicConstraintNodeBool::collectMovable(bool direction, const std::vector<uint32_t>& allowed,
                                               std::vector<uint32_t>& out, uint32_t) {
    if ((getValue() == 0) == direction && std::binary_search(allowed.begin(), allowed.end(), index_)) {
        out.push_back(index_);
    }
}

// The value does not matter here, only membership in the sorted allowed list. Unlike the base
// version, this one takes no random draw.
void DynamicConstraintNodeBool::collectShared(uint32_t&, const std::vector<uint32_t>& allowed,
                                              std::vector<uint32_t>& out, uint32_t) {
    if (std::binary_search(allowed.begin(), allowed.end(), index_)) out.push_back(index_);
}

// --- Two-operand comparisons ---

template <typename Kind>
ComparisonConstraintNode<Kind>::ComparisonConstraintNode(AutonomousStructure& s, const StaticConstraintNode& staticNode)
    : DynamicConstraintNode(s, staticNode) {
    // Integer slack wraps, so operands at opposite ends of the range give a defined result rather
    // than signed overflow. For leq(3 , 5) the slack is 2, which holds; the same operands under
    // geq fail.
    if constexpr (std::is_same_v<Value, int64_t>) slack = wrappingSub(childValue(1), childValue(0));
    else slack = childDoubleValue(1) - childDoubleValue(0);
}

// Expects the new slack to be stored already and takes the old one as an argument. A slack going
// from 2 to 1 under leq gives 1 before and after, and notifyParents stops there. A failing
// comparison reports that it can rise, a holding one that it can fall.
template <typename Kind>
void ComparisonConstraintNode<Kind>::update(Value oldSlack) {
    const bool now = Kind::holds(slack);
    notifyParents(Kind::holds(oldSlack), now, !now, now);
}

template <typename Kind>
void ComparisonConstraintNode<Kind>::childChanged(uint32_t position, int64_t oldValue, int64_t newValue,
                                                  bool canIncrease, bool canDecrease) {
    if constexpr (std::is_same_v<Value, int64_t>) {
        const Value oldSlack = slack;
        const int64_t change = wrappingSub(newValue, oldValue);
        // Operand 1 counts positively in the slack and operand 0 negatively. When operand 0 of
        // leq(3 , 5) goes from 3 to 6, the change of 3 takes the slack from 2 to -1 and the
        // comparison stops holding.
        slack = position == 1 ? wrappingAdd(slack, change) : wrappingSub(slack, change);
        update(oldSlack);
    } else {
        // An integer operand under a double comparison arrives here. The base version converts
        // both values and calls childChangedDouble, which is overridden below.
        DynamicConstraintNode::childChanged(position, oldValue, newValue, canIncrease, canDecrease);
    }
}

template <typename Kind>
void ComparisonConstraintNode<Kind>::childChangedDouble(uint32_t position, double oldValue, double newValue, bool,
                                                        bool) {
    if constexpr (std::is_same_v<Value, double>) {
        const Value oldSlack = slack;
        // The slack is adjusted rather than recomputed, so rounding can build up over many
        // changes; check allows for it with a tolerance. A NaN that gets into the slack stays
        // there.
        slack = slack + (position == 1 ? 1.0 : -1.0) * (newValue - oldValue);
        update(oldSlack);
    }
}

template <typename Kind>
bool ComparisonConstraintNode<Kind>::flip(uint32_t& seed, bool strict) {
    return flipEitherOperand(seed, strict);
}

// Strict asks for a real change from failing to holding. Without it, an inequality that holds may
// still be pushed further the same way, which widens its margin.
template <typename Kind>
bool ComparisonConstraintNode<Kind>::flipToIncrease(uint32_t& seed, bool strict) {
    // An equality that holds cannot hold more, strict or not.
    if (Kind::holds(slack) && (strict || Kind::kEquality)) return false;
    // The operands move in opposite directions. For an equality over 5 and 3 the slack is -2, so
    // operand 1 is to be raised or operand 0 lowered.
    const bool second = Kind::risesWithSecond(slack);
    if (randomCoin(seed) && moveChild(1, seed, strict, second)) return true;
    return moveChild(0, seed, strict, !second);
}

// An equality that fails is already at 0 and returns false even when strict is not set. One that
// holds can be broken by a move of either operand in either direction. An inequality reverses the
// directions of flipToIncrease, so leq lowers operand 1 or raises operand 0.
template <typename Kind>
bool ComparisonConstraintNode<Kind>::flipToDecrease(uint32_t& seed, bool strict) {
    if constexpr (Kind::kEquality) {
        if (!Kind::holds(slack)) return false;
        return flipEitherOperand(seed, strict);
    } else {
        if (strict && !Kind::holds(slack)) return false;
        const bool second = Kind::risesWithSecond(slack);
        if (randomCoin(seed) && moveChild(1, seed, strict, !second)) return true;
        return moveChild(0, seed, strict, second);
    }
}

// Counts what the operands offer in the helpful direction. A comparison that holds yields 0,
// although a flipToIncrease without strict may still move an inequality. Operands without a tree
// node add nothing.
template <typename Kind>
uint32_t ComparisonConstraintNode<Kind>::nbIncreaseCandidates() const {
    if (Kind::holds(slack)) return 0;
    const bool second = Kind::risesWithSecond(slack);
    return childCandidates(1, second) + childCandidates(0, !second);
}

template <typename Kind>
uint32_t ComparisonConstraintNode<Kind>::nbDecreaseCandidates() const {
    if (!Kind::holds(slack)) return 0;
    if constexpr (Kind::kEquality) {
        // Either direction of either operand upsets an equality, so all four counts are added.
        return childCandidates(0, true) + childCandidates(0, false) + childCandidates(1, true) +
               childCandidates(1, false);
    } else {
        const bool second = Kind::risesWithSecond(slack);
        return childCandidates(0, second) + childCandidates(1, !second);
    }
}

template <typename Kind>
bool ComparisonConstraintNode<Kind>::pickChild(uint32_t& seed, bool increase, uint32_t& childIndex,
                                               bool& childIncrease) {
    // The comparison already has the requested value, so there is nothing to descend for. This
    // returns before a random draw is made.
    if (increase == Kind::holds(slack)) return false;
    uint32_t c = 0;
    if (!pickComparisonOperand(seed, c, childIndex)) return false;
    const bool second = Kind::risesWithSecond(slack);
    // Under leq, second is true, so operand 1 is to rise and operand 0 to fall; under geq it is
    // the reverse. The decrease of an inequality below negates the same test.
    if (increase) childIncrease = (c == 1) == second;
    else if constexpr (Kind::kEquality) childIncrease = randomCoin(seed);  // either way breaks it
    else childIncrease = (c == 1) != second;
    return true;
}

// Recomputes the slack from the operands and throws through constraintCheckFailed when the
// maintained one differs. Integers must match exactly, since wrapping sums lose nothing.
template <typename Kind>
void ComparisonConstraintNode<Kind>::check() const {
    bool same = false;
    if constexpr (std::is_same_v<Value, int64_t>) same = wrappingSub(childValue(1), childValue(0)) == slack;
    else same = approxEqual(childDoubleValue(1) - childDoubleValue(0), slack, kTolerance);
    if (!same) constraintCheckFailed(Kind::kCheckText, index_);
}

template class ComparisonConstraintNode<LeqComparison>;
template class ComparisonConstraintNode<GeqComparison>;
template class ComparisonConstraintNode<EqComparison>;
template class ComparisonConstraintNode<DoubleLeqComparison>;
template class ComparisonConstraintNode<DoubleGeqComparison>;
template class ComparisonConstraintNode<DoubleEqComparison>;

}  // namespace tarvek
