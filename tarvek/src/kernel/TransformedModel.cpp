/*
 * Turns a closed model into the graph and side tables used for solving. The constructor runs the
 * preprocessor, copies out bounds, node numbers and eliminated decisions, then tightens the
 * objective bounds and builds the derived structures from the finished graph. The order matters:
 * the stock lists read the decision terms computed by the constant array shapes.
 */
#include "kernel/TransformedModel.h"

#include <algorithm>
#include <limits>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/ExpressionType.h"
#include "kernel/KernelError.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "nodes/ConstArrayShapes.h"
#include "preprocess/Preprocessor.h"

namespace tarvek {

namespace {

// The value a decision without a node takes: its lower bound after the
// preprocessing (its fixed value, when the bounds met), or, unbounded below,
// the finite value of its domain nearest 0, never an infinity.
int64_t eliminatedValue(const BModel& model, const BoundStore& bounds, uint32_t d) {
    const int64_t lower = bounds.lower(d);
    const int64_t upper = bounds.upper(d);
    if (model.record(d).type == kTypeDouble) {
        if (wordToDouble(lower) != -std::numeric_limits<double>::infinity()) return lower;
        return doubleToWord(std::min(0.0, wordToDouble(upper)));
    }
    // An integer domain unbounded below gives 0 with upper bound 7 and -5 with upper bound -5.
    return lower == kIntMinusInfinity ? std::min<int64_t>(0, upper) : lower;
}

}  // namespace

TransformedModel::TransformedModel(BSolver& owner) : solver(&owner), model(&owner.model()) {
    if (!model->isClosed()) throw KernelError(QZ_ERROR_INTERNAL, "The model need to be closed to be transformed");
    {
        Preprocessor preprocessor(owner, graph);
        transformedCount = static_cast<uint32_t>(preprocessor.run());
        nodeOfExpression = preprocessor.node;
        // This refers into the preprocessor, which is destroyed at the end of the block, so
        // whatever is needed later must be copied out before then.
        const BoundStore& bounds = preprocessor.boundStore;
        for (uint32_t objective : model->objectives()) {
            objectiveLowerBounds.push_back(bounds.lower(objective));
            objectiveUpperBounds.push_back(bounds.upper(objective));
        }
        uniqueSolution = true;
        for (uint32_t d : model->decisions()) {
            const bool list = model->record(d).op == QZ_OP_LIST;
            // One list decision, or one decision whose bounds have not met, makes this false for
            // good. A model without decisions keeps it true unless expressions were emptied.
            uniqueSolution = uniqueSolution && !list && bounds.lower(d) == bounds.upper(d);
            if (list) continue;
            const int32_t n = nodeOfExpression[d];
            if (n >= 0) {
                const bool decisionNode = isDecisionKind(graph.kind[static_cast<uint32_t>(n)]);
                // A decision whose node is neither a decision nor an auxiliary falls through and
                // is recorded as eliminated, like one with no node.
                if (decisionNode || graph.isAuxiliaryNode(static_cast<uint32_t>(n))) continue;
            }
            eliminatedDecisions.push_back({d, eliminatedValue(*model, bounds, d)});
        }
        emptiedExpressions = bounds.emptied;
        uniqueSolution = uniqueSolution && emptiedExpressions.empty();
        patterns = preprocessor.takePatterns();
    }
    // Needs the objective bounds filled above, since it updates them by objective index.
    tightenObjectiveBoundsByGraph();
    graph.buildRules(owner.param().getIntAdvancedParam("rulesSize"));
    searchGraph = &graph;
    const BParam& param = owner.param();
    constraintTree.enabled = param.getBoolAdvancedParam("advancedMovesEnabled") &&
                             (param.getBoolAdvancedParam("moveSequenceEnabled") ||
                              param.getBoolAdvancedParam("moveEjectionChainEnabled") ||
                              param.getBoolAdvancedParam("moveBinPackingEnabled"));
    if (constraintTree.enabled) constraintTree.build(graph);
    basicMoveFixedFields.build(graph, static_cast<int32_t>(model->constraints().size()));
    // A negative limit is raised to 0 first; cast directly to unsigned it would become a huge
    // limit.
    listStructureInfo.build(graph, static_cast<uint64_t>(std::max(owner.param().getIntAdvancedParam("nearestNeighborLimit"), 0)));
    constArrayShapes = std::make_unique<ConstArrayShapes>(graph);
    constArrayShapes->computeAll();
    graph.constArrayShapes = constArrayShapes.get();
    for (uint32_t i = 0; i < graph.nodeCount; ++i) {
        if (graph.kind[i] == kindKnapsack) intKnapsacks.push_back(i);
        if (graph.kind[i] == kindDoubleKnapsack) doubleKnapsacks.push_back(i);
    }
    intStocks.build(graph, &constArrayShapes->decisionTerms);
    doubleStocks.build(graph, &constArrayShapes->decisionTerms);
}

TransformedModel::~TransformedModel() {
    // The graph holds a plain pointer to the shapes, so it is reset before the members are
    // destroyed.
    graph.constArrayShapes = nullptr;
    patterns.clear();
}

void TransformedModel::tightenObjectiveBoundsByGraph() {
    for (uint32_t i = 0; i < model->objectiveCount(); ++i) {
        const int32_t n = nodeOfExpression[model->objective(i)];
        if (n < 0) continue;
        const auto node = static_cast<uint32_t>(n);
        // The top bit is masked off so that the rest can be compared with the value type
        // constants.
        const uint8_t nodeType = graph.valueType[node] & 0x7F;
        const bool isDouble = model->record(model->objective(i)).type == kTypeDouble;
        // Bounds are stored as 64-bit words, and a double's bit pattern cannot be compared with an
        // integer, so objectives whose type differs from their node's are skipped.
        if (isDouble != (nodeType == valueDouble)) continue;
        if (isDouble) {
            if (wordToDouble(graph.lowerBound[node]) > wordToDouble(objectiveLowerBounds[i]))
                objectiveLowerBounds[i] = graph.lowerBound[node];
            if (wordToDouble(graph.upperBound[node]) < wordToDouble(objectiveUpperBounds[i]))
                objectiveUpperBounds[i] = graph.upperBound[node];
        } else if (nodeType == valueBoolean || nodeType == valueInteger) {
            // Bounds only ever narrow: [0, 100] with node bounds [10, 200] becomes [10, 100].
            objectiveLowerBounds[i] = std::max(objectiveLowerBounds[i], graph.lowerBound[node]);
            objectiveUpperBounds[i] = std::min(objectiveUpperBounds[i], graph.upperBound[node]);
        }
    }
}

}  // namespace tarvek
