#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "kernel/StockNodeList.h"
#include "preprocess/DefiningPattern.h"
#include "structures/BasicMoveFixedFields.h"
#include "structures/ListStructureInfo.h"
#include "structures/StaticConstraintTree.h"

namespace tarvek {

class BModel;
class BSolution;
class BSolver;
class ConstArrayShapes;
class IncrementalSolution;
class Heuristic;
class Task;

// What a model becomes when it is closed: the kernel graph built by the
// preprocessing, the map from model expressions to graph nodes, the bounds
// the preprocessing found for the objectives, the decisions left without a
// decision node and the patterns that defined expressions. Built once per
// close, read-only afterwards.
class TransformedModel {
public:
    // A decision replaced by a value: its expression and the value word.
    struct EliminatedDecision {
        uint32_t decision;
        int64_t value;
    };

    // Preprocesses the solver's closed model and closes the graph; throws
    // KernelError INTERNAL "The model need to be closed to be transformed"
    // for an open model. Any failure leaves nothing behind.
    explicit TransformedModel(BSolver& solver);
    ~TransformedModel();
    TransformedModel(const TransformedModel&) = delete;
    TransformedModel& operator=(const TransformedModel&) = delete;

    // --- What the solve does with the graph ---

    // Writes the solution's decision values into the heuristic's evaluation
    // state and commits them: the thread's starting point. False when a
    // knapsack node could not take its items' values (the state then holds
    // a nearby one).
    bool loadSolution(BSolution& solution, Task& task);
    // Copies the best solution of a search thread into the solution, with
    // its status.
    void extractSolution(Heuristic& heuristic, BSolution& solution);
    // The same from any search solution. With recheck, the search's count of
    // violated constraints is not taken as the status: the solution's own
    // check decides (for a solution whose rows the search's absolute
    // tolerance misses only by the rounding of their terms).
    void extractSolution(const IncrementalSolution& best, BSolution& solution, bool recheck);
    // Tightens the bound of objective 0 with a proven bound (NaN: nothing).
    void updateObjectiveBound(double bound);
    // The model expression that a node of the graph states, for messages:
    // the first one the close mapped to it, else the first of the nearest
    // nodes above it (a node the preprocessing made from it), -1 when none
    // does; above tells which.
    int32_t expressionOfNode(uint32_t node, bool& above) const;
    // The bound line of the solve summary.
    std::string boundText(BSolution& solution);

    DagFixedFields* searchGraph = nullptr;
    DagFixedFields graph;
    BSolver* solver;
    BModel* model;
    std::vector<uint32_t> emptiedExpressions;
    std::vector<int64_t> objectiveLowerBounds;
    std::vector<int64_t> objectiveUpperBounds;
    std::vector<EliminatedDecision> eliminatedDecisions;
    // Whether the preprocessing left every decision a single value: the
    // model then has one solution at most, and a feasible one is optimal
    // whatever bound its objectives were given.
    bool uniqueSolution = false;
    std::vector<int32_t> nodeOfExpression;
    std::vector<std::unique_ptr<DefiningPattern>> patterns;
    uint32_t transformedCount = 0;
    // The constraint trees of the constraint-guided moves (empty when none
    // of them is enabled).
    StaticConstraintTree constraintTree;
    // The sums and decisions classified for the basic moves.
    BasicMoveFixedFields basicMoveFixedFields;
    // The list decisions' groups, element facts and distance groups.
    ListStructureInfo listStructureInfo;
    // The shapes of the constant arrays and the settable compound nodes
    // (pseudo-decisions) of the graph, which the graph points to.
    std::unique_ptr<ConstArrayShapes> constArrayShapes;
    // The knapsack nodes over integers and over doubles, in node order.
    std::vector<uint32_t> intKnapsacks;
    std::vector<uint32_t> doubleKnapsacks;
    // The stock nodes over integers and over doubles, with their periods.
    StockNodeList<long long> intStocks;
    StockNodeList<double> doubleStocks;

private:
    // The graph knows more of an objective than the bound store (a constraint
    // is 1, a boolean lies in [0, 1]): its node's bounds tighten the
    // objective's, which the search and the solution's status both compare with.
    void tightenObjectiveBoundsByGraph();
};

}  // namespace tarvek
