/*
 * Sorts the sums of a closed graph into classes by operand kinds and by the constraints on them,
 * then turns this into tables per decision. The work happens in build: classes are declared and
 * closed, grouped into lists, and fillRecords writes for each decision the sums it occurs in and
 * its operand position there. Decision lists, assignment slacks and objective weights are derived
 * after that. The records hold spans into flat stores owned by this object, and a pointer to the
 * graph is kept, so the graph must outlive it. Two separate queries tell whether the whole model
 * is linear and within size limits.
 */
#include "structures/BasicMoveFixedFields.h"

#include "kernel/DagFixedFields.h"
#include "kernel/NodeKind.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"

namespace tarvek {

namespace {

bool isSum(uint8_t kind) {
    return kind == kindScalarSum || kind == kindSum || kind == kindDoubleScalarSum || kind == kindDoubleSum;
}

// The predicates of the classes, over one closed graph.
struct SumPredicates {
    const DagFixedFields& g;

    uint8_t kind(uint32_t n) const { return g.kind[n]; }
    bool isConstraint(uint32_t n) const { return g.constraintIndex[n] != -1; }
    // Valid only for constant nodes, whose value is their last coefficient. The callers test the
    // kind first, so that back() is not reached for other nodes.
    int64_t constantWord(uint32_t n) const { return g.coefficientsOf(n).back(); }
    bool isIntConstant(uint32_t n, int64_t value) const {
        return kind(n) == kindConstant && constantWord(n) == value;
    }
    bool isDoubleConstant(uint32_t n, double value) const {
        return kind(n) == kindDoubleConstant && wordToDouble(constantWord(n)) == value;
    }

    // Sum of at least two operands, each accepted by the test, at least one
    // of them of the required kind (any kind when required is kindBoolean).
    template <typename Accept>
    bool sumOf(uint32_t n, Accept accept, uint8_t required) const {
        if (!isSum(kind(n)) || g.operandCount(n) < 2) return false;
        // For kindBoolean nothing more than acceptance is asked. For kindFloat, a sum of two
        // booleans ends with false and a sum of a boolean and a float with true, which keeps pure
        // boolean sums out of the mixed classes.
        bool seen = required == kindBoolean;
        for (uint32_t q : g.operandsOf(n)) {
            // One operand of another kind, such as a constant or a nested expression, rules out
            // the whole sum.
            if (!accept(kind(q))) return false;
            seen = seen || kind(q) == required;
        }
        return seen;
    }
    bool boolSum(uint32_t n) const {
        return sumOf(n, [](uint8_t k) { return k == kindBoolean; }, kindBoolean);
    }
    bool mixedFloatSum(uint32_t n) const {
        return sumOf(n, [](uint8_t k) { return k == kindBoolean || k == kindFloat; }, kindFloat);
    }
    bool mixedIntSum(uint32_t n) const {
        return sumOf(n, [](uint8_t k) { return k == kindBoolean || k == kindInteger; }, kindInteger);
    }

    template <typename Test>
    bool anyConstraintUser(uint32_t n, Test test) const {
        // Only direct users count; a constraint that reaches the node through another expression
        // is not seen.
        for (uint32_t u : g.successorsOf(n))
            if (isConstraint(u) && test(u)) return true;
        return false;
    }
    bool hasEqualityConstraint(uint32_t n) const {
        return anyConstraintUser(n, [&](uint32_t u) { return isEqualityKind(kind(u)); });
    }
    bool hasComparisonConstraint(uint32_t n) const {
        return anyConstraintUser(n, [&](uint32_t u) {
            const uint8_t k = kind(u);
            return isComparisonKind(k) && k != kindGt && k != kindDoubleGt;
        });
    }
    bool constrainedToOne(uint32_t n) const {
        return anyConstraintUser(n, [&](uint32_t u) {
            if (!isEqualityKind(kind(u)) || g.operandCount(u) != 2) return false;
            const uint32_t a = g.operandsOf(u)[0];
            const uint32_t b = g.operandsOf(u)[1];
            // Takes the operand that is not n, so that both sum == 1 and 1 == sum are recognised.
            const uint32_t other = a == n ? b : (b == n ? a : UINT32_MAX);
            if (other == UINT32_MAX) return false;
            return isIntConstant(other, 1) || isDoubleConstant(other, 1.0);
        });
    }

    // Looks for a use that asks whether the value is zero, as an "or" over booleans does: with n =
    // b1 + b2, the test n >= 1 holds as soon as one of them is 1.
    bool testedNonZero(uint32_t n) const {
        const uint8_t k = kind(n);
        if (isConstantKind(k)) return false;
        if (g.valueType[n] == valueDouble) {
            const double low = wordToDouble(g.lowerBound[n]);
            // A lower bound clearly above zero settles the question beforehand, so such a test
            // tells nothing. A bound within the tolerance of zero still counts as zero.
            if (low > 0 && !approxEqual(low, 0.0, kTolerance)) return false;
        } else if (g.lowerBound[n] > 0) {
            return false;
        }
        if (hasEqualityConstraint(n)) return false;
        for (uint32_t u : g.successorsOf(n)) {
            // A comparison that is itself a constraint does not count here; what is sought is a
            // comparison whose result is used as a value.
            if (isConstraint(u) || !isComparisonKind(kind(u)) || g.operandCount(u) != 2) continue;
            const uint32_t first = g.operandsOf(u)[0];
            const uint32_t second = g.operandsOf(u)[1];
            // Remembers the side of n, since the meaning of an ordered comparison depends on it: n
            // > 0 and 0 < n are accepted, n < 0 and 0 > n are not.
            bool left;
            uint32_t constant;
            if (first == n) {
                left = true;
                constant = second;
            } else if (second == n) {
                left = false;
                constant = first;
            } else {
                continue;
            }
            const uint8_t uk = kind(u);
            if (isDoubleConstant(constant, 0.0)) {
                if (uk == kindDoubleNeq || (uk == kindDoubleLt && !left) || (uk == kindDoubleGt && left)) return true;
            } else if (isIntConstant(constant, 0)) {
                // Equality with 0 counts as well as its negation, because either result answers
                // the same question.
                if (uk == kindEq || uk == kindNeq || (uk == kindLt && !left) || (uk == kindGt && left)) return true;
            } else if (isIntConstant(constant, 1)) {
                // For integers, n >= 1 and 1 <= n say the same as n > 0. There is no such case for
                // a double constant 1.0, as a double may lie between 0 and 1.
                if ((uk == kindLeq && !left) || (uk == kindGeq && left)) return true;
            }
        }
        return false;
    }
};

}  // namespace

// Gives UINT32_MAX for a node that is not a decision; callers that may pass one must test for it
// before indexing records.
uint32_t BasicMoveFixedFields::recordIndex(uint32_t decision) const {
    return dagFixedFields->decisionClasses.positionOf(decision);
}

void BasicMoveFixedFields::build(const DagFixedFields& graph, int32_t constraintCount) {
    dagFixedFields = &graph;
    nbModelConstraints = constraintCount;
    // Sized before the fill steps, which index the records by position and take their number as
    // the table size.
    records.assign(static_cast<size_t>(graph.decisionClasses.count(-1)), DecisionSums{});

    // The lambdas copy this small struct, but the copies still refer to the caller's graph.
    const SumPredicates p{graph};
    // Every sum accepted here also passes the next predicate, which only lacks the zero test, so
    // the two predicates are not disjoint by themselves.
    orSums = classification.addClass(
        [p](uint32_t n) { return p.boolSum(n) && !p.hasEqualityConstraint(n) && p.testedNonZero(n); });
    inequalityBoolSums =
        classification.addClass([p](uint32_t n) { return p.boolSum(n) && !p.hasEqualityConstraint(n); });
    // The right-hand side separates the two equality classes: b1 + b2 + b3 == 2 belongs here,
    // while the same sum set equal to 1 is an assignment sum.
    equalityBoolSums = classification.addClass(
        [p](uint32_t n) { return p.boolSum(n) && p.hasEqualityConstraint(n) && !p.constrainedToOne(n); });
    assignmentSums = classification.addClass(
        [p](uint32_t n) { return p.boolSum(n) && p.hasEqualityConstraint(n) && p.constrainedToOne(n); });
    constrainedFloatSums =
        classification.addClass([p](uint32_t n) { return p.mixedFloatSum(n) && p.hasComparisonConstraint(n); });
    freeFloatSums =
        classification.addClass([p](uint32_t n) { return p.mixedFloatSum(n) && !p.hasComparisonConstraint(n); });
    constrainedIntSums =
        classification.addClass([p](uint32_t n) { return p.mixedIntSum(n) && p.hasComparisonConstraint(n); });
    freeIntSums =
        classification.addClass([p](uint32_t n) { return p.mixedIntSum(n) && !p.hasComparisonConstraint(n); });
    doubleComparisons = classification.addClass([p](uint32_t n) {
        const uint8_t k = p.kind(n);
        return k == kindDoubleEq || k == kindDoubleGeq || k == kindDoubleLeq;
    });
    classification.close(&graph);

    // The order inside these lists matters. The classes that fillRecords counts must come first,
    // because a record's counter is the length of a prefix: here the two non-equality classes,
    // below the constrained ones.
    boolSums.assign({&orSums, &inequalityBoolSums, &equalityBoolSums, &assignmentSums});
    equalitySums.assign({&equalityBoolSums, &assignmentSums});
    nonEqualitySums.assign({&orSums, &inequalityBoolSums});
    intSums.assign({&constrainedIntSums, &freeIntSums});
    floatSums.assign({&constrainedFloatSums, &freeFloatSums});

    constraintNodes = balanceClassification.addListClass(&graph.constraints);
    otherExpressionNodes =
        balanceClassification.addClass([&graph](uint32_t n) { return graph.isExpressionNode(n); });
    balanceClassification.close(&graph);
    balanceNodes.assign({&constraintNodes, &otherExpressionNodes});

    fillRecords(boolSums, nonEqualitySums, boolStore_, &DecisionSums::boolSums, &DecisionSums::boolSumPositions,
                &DecisionSums::nbNonEqualitySums);
    fillRecords(intSums, NodeClassList{&constrainedIntSums}, intStore_, &DecisionSums::intSums,
                &DecisionSums::intSumPositions, &DecisionSums::nbConstrainedIntSums);
    fillRecords(floatSums, NodeClassList{&constrainedFloatSums}, floatStore_, &DecisionSums::floatSums,
                &DecisionSums::floatSumPositions, &DecisionSums::nbConstrainedFloatSums);
    // Must follow the boolean fillRecords, whose sums and counters it reads.
    fillDecisionLists();
    fillAssignmentSlacks();
    fillObjectiveWeights();
}

// Gives every operand of the list's sums the (sum, position) entries of its
// record, in list order; the counter marks the end of the entries of the
// counted sums, which the list holds first. The entries are counted first,
// then written once into the flat store at their record's place: one array
// pass each instead of a growing list per decision.
void BasicMoveFixedFields::fillRecords(const NodeClassList& list, const NodeClassList& counted, FlatSums& store,
                                       std::span<const uint32_t> DecisionSums::*sums,
                                       std::span<const uint32_t> DecisionSums::*positions,
                                       uint32_t DecisionSums::*counter) {
    const DagFixedFields& g = *dagFixedFields;
    const auto count = static_cast<uint32_t>(list.count(-1));
    const size_t recordCount = records.size();
    // The record of every operand occurrence, in list order (UINT32_MAX for
    // an operand that is not a decision), and each record's start.
    std::vector<uint32_t> occurrences;
    // Counts are stored one place to the right, so that the running sum turns them into start
    // offsets. With S = (d0, d2) and T = (d1, d2), the counts 1, 1, 2 give the starts 0, 1, 2, 4,
    // and the last one is the total size of the store.
    std::vector<uint32_t> start(recordCount + 1, 0);
    for (uint32_t r = 0; r < count; ++r) {
        for (const uint32_t o : g.operandsOf(list.kth(r, -1))) {
            const uint32_t index = recordIndex(o);
            occurrences.push_back(index);
            if (index != UINT32_MAX) ++start[index + 1];
        }
    }
    for (size_t index = 0; index < recordCount; ++index) start[index + 1] += start[index];
    store.sums.assign(start[recordCount], 0);
    store.positions.assign(start[recordCount], 0);
    // One write cursor per record, beginning at its start; start itself must stay unchanged for
    // the counters and spans below.
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    size_t occurrence = 0;
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t s = list.kth(r, -1);
        const bool isCounted = counted.contains(s);
        const auto operandCount = static_cast<uint32_t>(g.operandsOf(s).size());
        for (uint32_t j = 0; j < operandCount; ++j) {
            // Replays the indices saved by the first pass, which avoids a second lookup. Both
            // passes must therefore walk sums and operands in the same order, and the cursor
            // advances for operands that are no decisions too.
            const uint32_t index = occurrences[occurrence++];
            if (index == UINT32_MAX) continue;
            const uint32_t at = next[index]++;
            store.sums[at] = s;
            store.positions[at] = j;
            // Overwritten at each counted entry, so the last one leaves the prefix length. In the
            // example, if only S is counted, d2 writes S at place 2 and gets 2 + 1 - 2 = 1; T at
            // place 3 does not change it.
            if (isCounted) records[index].*counter = at + 1 - start[index];
        }
    }
    // The spans are set once the stores have their final size; assigning to a store again would
    // leave them dangling. A decision in no sum gets empty spans.
    for (size_t index = 0; index < recordCount; ++index) {
        DecisionSums& record = records[index];
        const uint32_t size = start[index + 1] - start[index];
        record.*sums = std::span<const uint32_t>(store.sums.data() + start[index], size);
        record.*positions = std::span<const uint32_t>(store.positions.data() + start[index], size);
    }
}

void BasicMoveFixedFields::fillDecisionLists() {
    const DagFixedFields& g = *dagFixedFields;
    const uint32_t nbBools = static_cast<uint32_t>(g.booleanDecisions.size(g.lastPriority));
    bool mixedDecision = false;
    for (uint32_t i = 0; i < nbBools; ++i) {
        const uint32_t d = g.booleanDecisions.node(i);
        const DecisionSums& record = recordOf(d);
        // The two lists can overlap: a boolean that occurs only in non-equality sums enters both,
        // while one that occurs in no boolean sum enters just this one.
        if (record.nbEqualitySums() == 0) boolsOutsideEqualitySums.push_back(d);
        if (!record.boolSums.empty() && record.nbEqualitySums() <= 1) boolsInFewEqualitySums.push_back(d);
        if (record.nbNonEqualitySums >= 1 && record.nbEqualitySums() <= 1) mixedDecision = true;
    }
    // True when there is an equality sum and every boolean found in a non-equality sum is also in
    // at least two equality sums.
    equalitySumsDominate = equalitySums.count(-1) >= 1 && !mixedDecision;
}

// Looks in each sum constrained to 1 for the one boolean operand with a successor count of 1. If
// in b0 + b1 + b2 == 1 only b2 qualifies, the pair (sum, 2) is stored.
void BasicMoveFixedFields::fillAssignmentSlacks() {
    const DagFixedFields& g = *dagFixedFields;
    const uint32_t count = static_cast<uint32_t>(assignmentSums.size(g.lastPriority));
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t s = assignmentSums.node(r);
        const auto operands = g.operandsOf(s);
        uint32_t found = UINT32_MAX;
        uint32_t matches = 0;
        for (uint32_t j = 0; j < operands.size(); ++j) {
            const uint32_t d = operands[j];
            if (g.kind[d] == kindBoolean && g.successorCountAt(d, 0) == 1) {
                // Keeps the operand's position in the sum, not its node.
                found = j;
                ++matches;
            }
        }
        // With two or more candidates the choice would be ambiguous, so the sum gets no entry,
        // just as with none.
        if (matches == 1) assignmentSlacks.emplace_back(s, found);
    }
}

void BasicMoveFixedFields::fillObjectiveWeights() {
    const DagFixedFields& g = *dagFixedFields;
    objectiveWeights.assign(records.size(), 0.0);
    for (size_t i = 0; i < g.objectives.size(); ++i) {
        const uint32_t o = g.objectives[i];
        // Direction 1 reverses the sign: a coefficient of 3 becomes a weight of -3 there and stays
        // 3 otherwise.
        const double sign = g.directions[i] == 1 ? -1.0 : 1.0;
        const uint8_t k = g.kind[o];
        const auto operands = g.operandsOf(o);
        const auto coefficients = g.coefficientsOf(o);
        for (uint32_t j = 0; j < operands.size(); ++j) {
            const uint32_t d = operands[j];
            // Only decisions that are direct operands of the objective get a weight; those deeper
            // in the expression keep 0.
            if (!isDecisionKind(g.kind[d])) continue;
            double& weight = objectiveWeights[recordIndex(d)];
            // The first objective that gives a nonzero weight wins, so later objectives only fill
            // in decisions still at 0.
            if (weight != 0.0) continue;
            // Only the scalar sums read coefficients: integer ones are converted, while those of a
            // double sum are doubles stored as words and must be decoded. Plain sums weigh each
            // operand by the sign alone.
            if (k == kindScalarSum)
                weight = static_cast<double>(coefficients[j]) * sign;
            else if (k == kindSum || k == kindDoubleSum)
                weight = sign;
            else if (k == kindDoubleScalarSum)
                weight = wordToDouble(coefficients[j]) * sign;
        }
    }
}

bool BasicMoveFixedFields::isLinearNode(uint32_t node) const {
    const DagFixedFields& g = *dagFixedFields;
    switch (g.kind[node]) {
        case kindBoolean:
        case kindInteger:
        case kindFloat:
        case kindConstant:
        case kindDoubleConstant:
        case kindSum:
        case kindScalarSum:
        case kindDoubleSum:
        case kindDoubleScalarSum:
            return true;
        case kindEq:
        case kindGeq:
        case kindLeq:
        case kindDoubleEq:
        case kindDoubleGeq:
        case kindDoubleLeq:
            // A comparison is linear only at the top of the model. Once another node uses its
            // result, it acts as a 0 or 1 value, which is not linear in the operands.
            return g.successorsOf(node).empty();
        case kindProduct:
        case kindDoubleProduct:
            // A product of one operand is just that operand. Two or more are refused, even if all
            // but one are constants.
            return g.operandCount(node) == 1;
        default:
            return false;
    }
}

bool BasicMoveFixedFields::fullSimplexApplicable() const {
    const DagFixedFields& g = *dagFixedFields;
    const uint32_t all = g.lastPriority;
    // The counts are compared before the scan over all nodes, so that most unsuitable models are
    // turned down cheaply. Any list, boolean or integer decision is enough to refuse.
    if (g.listDecisions.size(all) != 0 || g.booleanDecisions.size(all) != 0 || g.integerDecisions.size(all) != 0) return false;
    if (g.floatDecisions.size(all) > static_cast<int32_t>(kMaxFullSimplexFloats)) return false;
    // Every node must be linear, including those that no objective or constraint uses.
    for (uint32_t node = 0; node < g.nodeCount; ++node) {
        if (!isLinearNode(node)) return false;
    }
    return true;
}

bool BasicMoveFixedFields::isSmallLinearModel() const {
    const DagFixedFields& g = *dagFixedFields;
    const uint32_t all = g.lastPriority;
    if (g.listDecisions.size(all) != 0) return false;
    // Booleans and integers share one limit and are added in 64 bits, so the sum cannot overflow.
    const auto integers = static_cast<uint64_t>(g.booleanDecisions.size(all)) + g.integerDecisions.size(all);
    if (integers > kMaxSubMipIntegers) return false;
    if (static_cast<uint64_t>(g.floatDecisions.size(all)) > kMaxSubMipFloats) return false;
    // A negative count is refused before the cast, which would turn it into a huge unsigned
    // number.
    if (nbModelConstraints < 0 || static_cast<uint64_t>(nbModelConstraints) > kMaxSubMipConstraints) return false;
    for (uint32_t node = 0; node < g.nodeCount; ++node) {
        if (!isLinearNode(node)) return false;
    }
    return true;
}

}  // namespace tarvek
