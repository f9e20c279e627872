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
};

// What tells the comparisons apart: the value type, the test of the slack
// (operand 1 minus operand 0), which operand must rise to make the
// comparison hold, whether it is an equality, and the text of the check. The
// double comparisons hold within 1e-6 of equality; a NaN slack fails.
struct LeqComparison {
    using Value = int64_t;
    static constexpr bool kEquality = false;
    static constexpr const char* kCheckText = "DynamicConstraintNodeLeq::check : ";
    static bool holds(int64_t slack) { return slack >= 0; }
    static bool risesWithSecond(int64_t) { return true; }
};
struct GeqComparison {
    using Value = int64_t;
    static constexpr bool kEquality = false;
    static constexpr const char* kCheckText = "DynamicConstraintNodeGeq::check : ";
    static bool holds(int64_t slack) { return slack <= 0; }
    static bool risesWithSecond(int64_t) { return false; }
};
struct DoubleLeqComparison {
    using Value = double;
    static constexpr bool kEquality = false;
    static constexpr const char* kCheckText = "DynamicConstraintNodeDoubleLeq::check : ";
    static bool holds(double slack) { return slack >= 0.0 || approxEqual(slack, 0.0, kTolerance); }
    static bool risesWithSecond(double) { return true; }
};
struct DoubleGeqComparison {
    using Value = double;
    static constexpr bool kEquality = false;
    static constexpr const char* kCheckText = "DynamicConstraintNodeDoubleGeq::check : ";
    static bool holds(double slack) { return slack <= 0.0 || approxEqual(slack, 0.0, kTolerance); }
    static bool risesWithSecond(double) { return false; }
};
// The smaller side rises towards equality (a NaN difference counts operand
// 1 as the smaller).
struct EqComparison {
    using Value = int64_t;
    static constexpr bool kEquality = true;
    static constexpr const char* kCheckText = "DynamicConstraintNodeEq::check : ";
    static bool holds(int64_t slack) { return slack == 0; }
    static bool risesWithSecond(int64_t slack) { return slack < 0; }
};
struct DoubleEqComparison {
    using Value = double;
    static constexpr bool kEquality = true;
    static constexpr const char* kCheckText = "DynamicConstraintNodeDoubleEq::check : ";
    static bool holds(double slack) { return approxEqual(slack, 0.0, kTolerance); }
    static bool risesWithSecond(double slack) { return !(slack >= 0.0); }
};

// A comparison of two operands, keeping the slack operand 1 - operand 0
// (wrapping for integers); its value is 1 when it holds. It steers a flip
// into the operand that helps: raised or lowered to make it hold, either
// way to break an equality.
template <typename Kind>
class ComparisonConstraintNode final : public DynamicConstraintNode {
public:
    using Value = typename Kind::Value;

    ComparisonConstraintNode(AutonomousStructure& structure, const StaticConstraintNode& staticNode);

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

using DynamicConstraintNodeLeq = ComparisonConstraintNode<LeqComparison>;
using DynamicConstraintNodeGeq = ComparisonConstraintNode<GeqComparison>;
using DynamicConstraintNodeEq = ComparisonConstraintNode<EqComparison>;
using DynamicConstraintNodeDoubleLeq = ComparisonConstraintNode<DoubleLeqComparison>;
using DynamicConstraintNodeDoubleGeq = ComparisonConstraintNode<DoubleGeqComparison>;
using DynamicConstraintNodeDoubleEq = ComparisonConstraintNode<DoubleEqComparison>;

}  // namespace tarvek
