#pragma once

// The static constraint-node kinds (one per eligible graph node kind) and the
// dynamic nodes of the boolean decisions and the comparisons. The dynamic
// aggregates (and, or, sums) are in ConstraintAggregates.h.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "structures/DynamicConstraintNode.h"
#include "structures/StaticConstraintTree.h"

namespace tarvek {

// --- Static kinds ---

class StaticConstraintNodeBool final : public StaticConstraintNode {
public:
    StaticConstraintNodeBool(uint32_t index, uint32_t node, uint32_t decision)
        : StaticConstraintNode(index, node), decision(decision) {}
    std::unique_ptr<DynamicConstraintNode> createDynamicNode(AutonomousStructure& structure) const override;
    // "bool{index}".
    void print(const StaticConstraintTree& tree, std::ostream& out) const override;
    bool listsChildren(const StaticConstraintTree& tree) const override;

    // Position of the decision in the graph's class of boolean decisions.
    uint32_t decision;
};

// A comparison of graph kind K ("leq(a , b)" and so on); no child list.
template <uint8_t K>
class StaticComparisonNode final : public StaticConstraintNode {
public:
    using StaticConstraintNode::StaticConstraintNode;
    std::unique_ptr<DynamicConstraintNode> createDynamicNode(AutonomousStructure& structure) const override;
    void print(const StaticConstraintTree& tree, std::ostream& out) const override;
};

using StaticConstraintNodeLeq = StaticComparisonNode<kindLeq>;
using StaticConstraintNodeGeq = StaticComparisonNode<kindGeq>;
using StaticConstraintNodeEq = StaticComparisonNode<kindEq>;
using StaticConstraintNodeDoubleLeq = StaticComparisonNode<kindDoubleLeq>;
using StaticConstraintNodeDoubleGeq = StaticComparisonNode<kindDoubleGeq>;
using StaticConstraintNodeDoubleEq = StaticComparisonNode<kindDoubleEq>;

// An aggregate of graph kind K ("and(...)", "sum(...) + c",
// "scalarsum(c0*a , ...) + c" and so on); it lists its children when its
// operands are all leaves (rank 1). The dynamic node's subset kind follows
// the operand count.
template <uint8_t K>
class StaticAggregateNode final : public StaticConstraintNode {
public:
    using StaticConstraintNode::StaticConstraintNode;
    std::unique_ptr<DynamicConstraintNode> createDynamicNode(AutonomousStructure& structure) const override;
    void print(const StaticConstraintTree& tree, std::ostream& out) const override;
    bool listsChildren(const StaticConstraintTree& tree) const override;
};

using StaticConstraintNodeAnd = StaticAggregateNode<kindAnd>;
using StaticConstraintNodeOr = StaticAggregateNode<kindOr>;
using StaticConstraintNodeSum = StaticAggregateNode<kindSum>;
using StaticConstraintNodeScalarSum = StaticAggregateNode<kindScalarSum>;
using StaticConstraintNodeDoubleSum = StaticAggregateNode<kindDoubleSum>;
using StaticConstraintNodeDoubleScalarSum = StaticAggregateNode<kindDoubleScalarSum>;

// The static node of a graph node of the given kind (none for a kind outside
// the trees, or a constant).
std::unique_ptr<StaticConstraintNode> makeStaticConstraintNode(uint8_t kind, uint32_t index, uint32_t node,
                                                               uint32_t decision);
// Whether nodes of the kind may enter the trees: the thirteen kinds with a
// static node and the two constants (leaves without one).
bool isConstraintTreeKind(uint8_t kind);

// --- Dynamic kinds ---

// A boolean decision: its value is the committed value exclusive-or its
// being flipped in the structure. Every flip of the trees happens here.
class DynamicConstraintNodeBool final : public DynamicConstraintNode {
public:
    DynamicConstraintNodeBool(AutonomousStructure& structure, const StaticConstraintNodeBool& staticNode);

    int64_t getValue() const override;
    // Flips the decision once; false when it is flipped already.
    bool flip(uint32_t& seed, bool strict) override;
    bool flipToIncrease(uint32_t& seed, bool strict) override;
    bool flipToDecrease(uint32_t& seed, bool strict) override;
    uint32_t nbIncreaseCandidates() const override { return getValue() == 0 ? 1 : 0; }
    uint32_t nbDecreaseCandidates() const override { return getValue() == 1 ? 1 : 0; }
    void collectMovable(bool direction, const std::vector<uint32_t>& allowed, std::vector<uint32_t>& out,
                        uint32_t limit) override;
    void collectShared(uint32_t& seed, const std::vector<uint32_t>& allowed, std::vector<uint32_t>& out,
                       uint32_t limit) override;
    void check() const override {}

    uint32_t decision() const { return decision_; }

private:
    uint32_t decision_;
    uint32_t graphNode_;
};

// What tells the ordered comparisons apart: the value type, the test of the
// slack (operand 1 minus operand 0), whether raising operand 1 raises the
// comparison, and the text of the check.
struct LeqComparison {
    using Value = int64_t;
    static constexpr bool kRisesWithSecond = true;
    static constexpr const char* kCheckText = "DynamicConstraintNodeLeq::check : ";
    static bool holds(int64_t slack) { return slack >= 0; }
};
struct GeqComparison {
    using Value = int64_t;
    static constexpr bool kRisesWithSecond = false;
    static constexpr const char* kCheckText = "DynamicConstraintNodeGeq::check : ";
    static bool holds(int64_t slack) { return slack <= 0; }
};
// The double comparisons hold within 1e-6 of equality; a NaN slack fails.
struct DoubleLeqComparison {
    using Value = double;
    static constexpr bool kRisesWithSecond = true;
    static constexpr const char* kCheckText = "DynamicConstraintNodeDoubleLeq::check : ";
    static bool holds(double slack) { return slack >= 0.0 || approxEqual(slack, 0.0, kTolerance); }
};
struct DoubleGeqComparison {
    using Value = double;
    static constexpr bool kRisesWithSecond = false;
    static constexpr const char* kCheckText = "DynamicConstraintNodeDoubleGeq::check : ";
    static bool holds(double slack) { return slack <= 0.0 || approxEqual(slack, 0.0, kTolerance); }
};

// operand 0 <= operand 1 (Leq kinds) or operand 0 >= operand 1 (Geq kinds),
// keeping the slack operand 1 - operand 0; its value is 1 when it holds.
template <typename Kind>
class OrderedConstraintNode final : public DynamicConstraintNode {
public:
    using Value = typename Kind::Value;

    OrderedConstraintNode(AutonomousStructure& structure, const StaticConstraintNode& staticNode);

    void childChanged(uint32_t position, int64_t oldValue, int64_t newValue, bool canIncrease,
                      bool canDecrease) override;
    void childChangedDouble(uint32_t position, double oldValue, double newValue, bool canIncrease,
                            bool canDecrease) override;
    int64_t getValue() const override { return Kind::holds(slack) ? 1 : 0; }
    bool flip(uint32_t& seed, bool strict) override;
    bool flipToIncrease(uint32_t& seed, bool strict) override;
    bool flipToDecrease(uint32_t& seed, bool strict) override;
    uint32_t nbIncreaseCandidates() const override;
    uint32_t nbDecreaseCandidates() const override;
    bool pickChild(uint32_t& seed, bool increase, uint32_t& childIndex, bool& childIncrease) override;
    void check() const override;

    Value slack;

private:
    void update(Value oldSlack);
};

using DynamicConstraintNodeLeq = OrderedConstraintNode<LeqComparison>;
using DynamicConstraintNodeGeq = OrderedConstraintNode<GeqComparison>;
using DynamicConstraintNodeDoubleLeq = OrderedConstraintNode<DoubleLeqComparison>;
using DynamicConstraintNodeDoubleGeq = OrderedConstraintNode<DoubleGeqComparison>;

// operand 0 == operand 1, keeping diff = operand 1 - operand 0 (exact for
// integers, within 1e-6 for doubles).
template <typename Value>
class EqualityConstraintNode final : public DynamicConstraintNode {
public:
    EqualityConstraintNode(AutonomousStructure& structure, const StaticConstraintNode& staticNode);

    void childChanged(uint32_t position, int64_t oldValue, int64_t newValue, bool canIncrease,
                      bool canDecrease) override;
    void childChangedDouble(uint32_t position, double oldValue, double newValue, bool canIncrease,
                            bool canDecrease) override;
    int64_t getValue() const override { return holds(diff) ? 1 : 0; }
    bool flip(uint32_t& seed, bool strict) override;
    bool flipToIncrease(uint32_t& seed, bool strict) override;
    bool flipToDecrease(uint32_t& seed, bool strict) override;
    uint32_t nbIncreaseCandidates() const override;
    uint32_t nbDecreaseCandidates() const override;
    bool pickChild(uint32_t& seed, bool increase, uint32_t& childIndex, bool& childIncrease) override;
    void check() const override;

    static bool holds(Value d);
    // Whether operand 1 is the smaller side (a NaN difference counts so too).
    static bool secondSmaller(Value d);

    Value diff;

private:
    void update(Value oldDiff);
};

using DynamicConstraintNodeEq = EqualityConstraintNode<int64_t>;
using DynamicConstraintNodeDoubleEq = EqualityConstraintNode<double>;

}  // namespace tarvek
