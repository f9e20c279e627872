#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kernel/NodeClassification.h"

namespace tarvek {

class DagFixedFields;

// The sums in which one decision occurs, with the decision's operand position
// in each. Entries follow the order of the class lists, so the sums of the
// "constrained" or "non-equality" classes come first and the counters tell
// where they end. The lists are views into flat arrays of the
// BasicMoveFixedFields that owns the record.
struct DecisionSums {
    uint32_t nbNonEqualitySums = 0;
    uint32_t nbConstrainedFloatSums = 0;
    uint32_t nbConstrainedIntSums = 0;
    std::span<const uint32_t> boolSums;
    std::span<const uint32_t> boolSumPositions;
    std::span<const uint32_t> floatSums;
    std::span<const uint32_t> floatSumPositions;
    std::span<const uint32_t> intSums;
    std::span<const uint32_t> intSumPositions;

    // Number of boolean sums beyond the non-equality ones: the equality sums.
    uint32_t nbEqualitySums() const { return static_cast<uint32_t>(boolSums.size()) - nbNonEqualitySums; }
};

// Read-only companion of the basic moves, built once at model close and
// shared by every search thread: the model's sums sorted by what their
// operands are and how the constraints use them, and for every decision the
// sums it belongs to. Moves that keep a boolean sum's value (swaps, chains,
// set partitions) read it to find decisions that belong together.
class BasicMoveFixedFields {
public:
    BasicMoveFixedFields() = default;
    // The class handles point into the object's own classification.
    BasicMoveFixedFields(const BasicMoveFixedFields&) = delete;
    BasicMoveFixedFields& operator=(const BasicMoveFixedFields&) = delete;

    // Classifies the sums of a closed graph (priorities and classification
    // done) and fills every record and list. Called once.
    void build(const DagFixedFields& graph, int32_t nbModelConstraints);

    // Whether the node is a linear piece of a model, read on the graph over
    // all levels: a boolean, integer or float decision, a constant, a sum, a
    // top-level integer or double equality or non-strict inequality, or a
    // product of one operand (a constant factor and one term).
    bool isLinearNode(uint32_t node) const;
    // Whether the whole model is one linear program the simplex can solve
    // outright: floats only (at most kMaxFullSimplexFloats), every node
    // linear.
    bool fullSimplexApplicable() const;
    static constexpr uint32_t kMaxFullSimplexFloats = 10000;
    // Whether the model is a small linear one, whose sub-models the MIP
    // solver can take: no list decision, at most kMaxSubMipIntegers boolean
    // and integer decisions together, kMaxSubMipFloats floats and
    // kMaxSubMipConstraints constraints (limits included), every node
    // linear. The sub-MIP move's applicability test is the same predicate.
    bool isSmallLinearModel() const;
    bool subMipApplicable() const { return isSmallLinearModel(); }
    static constexpr uint32_t kMaxSubMipIntegers = 2500;
    static constexpr uint32_t kMaxSubMipFloats = 10000;
    static constexpr uint32_t kMaxSubMipConstraints = 2500;

    // Position of a decision among all decisions, the index of its record.
    uint32_t recordIndex(uint32_t decision) const;
    const DecisionSums& recordOf(uint32_t decision) const { return records[recordIndex(decision)]; }

    NodeClassification classification;
    NodeClass inequalityBoolSums;
    NodeClass orSums;
    NodeClass equalityBoolSums;
    NodeClass assignmentSums;
    NodeClass constrainedFloatSums;
    NodeClass freeFloatSums;
    NodeClass constrainedIntSums;
    NodeClass freeIntSums;
    NodeClass doubleComparisons;

    NodeClassList boolSums;
    NodeClassList equalitySums;
    NodeClassList nonEqualitySums;
    NodeClassList intSums;
    NodeClassList floatSums;

    std::vector<DecisionSums> records;
    std::vector<uint32_t> boolsInFewEqualitySums;
    std::vector<std::pair<uint32_t, uint32_t>> assignmentSlacks;
    std::vector<double> objectiveWeights;
    bool equalitySumsDominate = false;
    const DagFixedFields* dagFixedFields = nullptr;
    int32_t nbModelConstraints = 0;
    std::vector<uint32_t> boolsOutsideEqualitySums;

    // The balance nodes of the balance moves: the model's constraints, then
    // every other expression node. Kept in a classification of its own since
    // a node belongs to one class of a classification and the sums above are
    // balance nodes too.
    NodeClassification balanceClassification;
    NodeClass constraintNodes;
    NodeClass otherExpressionNodes;
    NodeClassList balanceNodes;

private:
    // The entries of every record for one kind of sum, record after record:
    // the records' lists view them.
    struct FlatSums {
        std::vector<uint32_t> sums;
        std::vector<uint32_t> positions;
    };

    void fillRecords(const NodeClassList& list, const NodeClassList& counted, FlatSums& store,
                     std::span<const uint32_t> DecisionSums::*sums, std::span<const uint32_t> DecisionSums::*positions,
                     uint32_t DecisionSums::*counter);
    void fillDecisionLists();
    void fillAssignmentSlacks();
    void fillObjectiveWeights();

    FlatSums boolStore_;
    FlatSums intStore_;
    FlatSums floatStore_;
};

}  // namespace tarvek
