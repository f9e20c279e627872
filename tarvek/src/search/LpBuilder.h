#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/MipSolver.h"
#include "search/IndexedSet.h"
#include "search/SolveInterrupt.h"

namespace tarvek {

class BasicMoveStructure;
class Dag;
class DagFixedFields;
class Heuristic;
class Move;

// Makes a solver of the search's own log nothing: log level 0 and no copy to
// the console, where its runs would otherwise still print the lines they
// print at every level (the reason a presolve stopped).
void silenceSolver(mipsolver::MipSolver& solver);

// Turns part of the local-search model into a linear program around the
// current solution: the chosen decisions become columns, every node above
// them that depends linearly on them (given the current values of the rest)
// gets a column, with equality rows for sums, epigraph rows for maxima and
// minima the objective pushes the right way, hull rows for convex or concave
// piecewise functions and rows or bounds for the model's comparisons. The
// solver's answer is written back into decisions. Belongs to one thread.
//
// Calling order: reset, one or more select operations, buildAndLoad, then
// solveAndApply or the caller's own solve and an apply operation.
class LpBuilder {
public:
    explicit LpBuilder(BasicMoveStructure& structure);
    LpBuilder(const DagFixedFields& graph, Dag* dag, uint32_t* rng);
    LpBuilder(const LpBuilder&) = delete;
    LpBuilder& operator=(const LpBuilder&) = delete;

    // Every decision of the class that counts at the optimised level.
    void selectAllBoolDecisions();
    void selectAllIntDecisions();
    void selectAllFloatDecisions();
    // min(k, n) distinct decisions of the class, drawn uniformly.
    void selectRandomBoolDecisions(int32_t k);
    void selectRandomFloatDecisions(int32_t k);
    // min(500, scalar decisions) distinct decisions drawn uniformly.
    void selectRandomDecisions();
    // Whether selectRandomDecisions selects every scalar decision.
    bool selectsEveryDecision() const;
    // One boolean, integer or float decision, given by its node.
    void freeDecision(uint32_t node);
    // The relaxation of the whole model (the MIP task's, with every decision
    // selected): every item of every knapsack node a column too, with the
    // knapsack's row and the links of its switched items (the search holds
    // a knapsack's items in one node rather than as decisions), and the
    // integer nodes of the direction pattern integer columns. A move's LP
    // leaves both out: its knapsacks stay at their current state and its
    // columns continuous where no decision is integer.
    void selectWholeModel() { wholeModel_ = true; }

    // Builds the LP of the selected decisions into the target's model, which
    // is cleared first; false when a bound is unusable (NaN, or lower above
    // upper) or a number lies beyond what the LP/MIP solver represents (a
    // coefficient, right-hand side or cost beyond 1e20 or not finite, an
    // integer column's bound beyond 2^53), and the target must then not be
    // optimized; buildFailure then names the culprit.
    bool buildAndLoad(mipsolver::MipSolver& target, int32_t objectiveIndex, bool ignoreObjective);
    // Why the last build was refused for its numbers; empty otherwise.
    const std::string& buildFailure() const { return buildFailure_; }
    // Whether the last build was refused because a column's lower bound lies
    // above its upper bound beyond the rounding: every bound the build takes
    // holds for every solution, so with an exact build the model has none.
    bool hasEmptyColumn() const { return emptyColumn_; }
    // Whether a linear comparison among the constraints compares two values
    // the last build holds constant (no column carries either side) and is
    // false beyond the rounding: the rows leave it out, so with an exact
    // build the model has no solution although the LP may have one.
    bool hasFalseConstantComparison() const;
    // Solves the target and writes its solution into the move's decisions;
    // false for a solver failure or a solution without a primal point.
    bool solveAndApply(Move& move);
    // Writes the solution of the handle's model into the move's decisions,
    // for every represented decision whose value it changes (a float by more
    // than the tolerance, an integer once rounded, a boolean on the other
    // side of one half); true when one changed. An answer equal to the
    // current values is no move.
    bool applySolution(Move& move, mipsolver::MipHandle handle);
    // The same for the decisions of the map (node to column).
    bool applySolutionFromMap(Move& move, mipsolver::MipHandle handle, const std::map<uint32_t, int32_t>& columns);
    // Every represented decision into the builder's own Dag, through its
    // propagation, and the items of every represented knapsack (the node
    // takes them as its state when it can hold them, else their selection);
    // true when one was set.
    bool applySolutionToDag(mipsolver::MipHandle handle, const std::map<uint32_t, int32_t>& columns);
    // Whether every knapsack of the last applySolutionToDag took its items'
    // values as its state (false: the Dag holds a nearby point).
    bool knapsacksHeldValues() const { return knapsacksHeld_; }
    // Fills the map with every represented node and its column.
    void collectColumnIndices(std::map<uint32_t, int32_t>& columns) const;
    // The current point in the columns of the last build: every node column
    // at its node's value, every other column (slacks, epigraph parts)
    // solved from the one row that leaves it alone unknown. False when a
    // column stays unknown or a value lies outside its column's bounds.
    bool currentPoint(std::vector<double>& x) const;
    // Forgets the last build and selection; capacities are kept.
    void reset();
    // Whether the LP reformulates exactly every node of the graph but its
    // constants and its linear comparisons that are whole constraints (a
    // comparison read as a value is a step the LP cannot state).
    bool isExact() const;
    // When the last build is not exact, the node that makes it so (-1 when
    // no single node does), with what keeps the LP from stating it ("is not
    // linear"); -1 for an exact build.
    int32_t inexactNode(const char*& why) const;

    double lastObjective() const { return lastObjective_; }
    int32_t numColumns() const { return numColumns_; }
    int32_t numRows() const { return numRows_; }
    // Coefficients of the last build, as written before duplicates merge.
    size_t numEntries() const { return entries_.size(); }
    // The column that carries the node, -1 when it is not represented.
    int32_t columnOf(uint32_t node) const {
        return node < registered_.size() && registered_[node] ? nodeColumns_[node].column : -1;
    }
    double scaleOf(uint32_t node) const { return node < nodeColumns_.size() ? nodeColumns_[node].scale : 1.0; }
    const std::vector<double>& columnLower() const { return colLower_; }
    const std::vector<double>& columnUpper() const { return colUpper_; }
    const std::vector<double>& columnCosts() const { return colCosts_; }
    const std::vector<int32_t>& columnTypes() const { return colTypes_; }
    const std::vector<double>& rowLower() const { return rowLower_; }
    const std::vector<double>& rowUpper() const { return rowUpper_; }
    // Number of nodes holding terms not yet finalized (for the tests).
    size_t pendingNodeCount() const { return pendingNodes_.size(); }
    mipsolver::MipSolver& ownSolver() { return ownSolver_; }
    // The thread's Dag and random state the builder works with.
    Dag* dag() const { return dag_; }
    uint32_t* seed() const { return rng_; }
    // The search whose stop and time checks interrupt solves of the own
    // solver (null: none); the moves set it before they solve.
    void setInterruptSource(Heuristic* heuristic) { interrupt_.listen(heuristic); }

private:
    struct NodeColumn {
        int32_t row = -1;
        int32_t column = -1;
        double scale = 1.0;
    };
    struct LinearTerm {
        int32_t column;  // -1: a non-linear contribution
        double coefficient;
    };
    struct MatrixEntry {
        int32_t row;
        int32_t column;
        double value;
    };
    enum class Step { Stop, Go };

    // Why a build does not state the model exactly.
    enum class Inexact { NotLinear, Rounded, Bound };
    // The build states the node only approximately; the first such node is
    // kept.
    void markInexact(int32_t node, Inexact why);
    // The first node that the build neither carries by a column nor reads as
    // a constant nor states as a constraint's row; -1 when there is none.
    int32_t firstUnstatedNode() const;
    double current(uint32_t node) const;
    // Whether every number of the build is one the LP/MIP solver represents;
    // drops the bounds beyond 1e20 of the columns of nodes that are no
    // decisions (the other bounds imply them). Otherwise sets buildFailure_.
    bool representable();
    // The constraint, objective or node a message names for node.
    std::string describeNode(uint32_t node) const;
    // The node whose column is column, or -1.
    int32_t nodeOfColumn(int32_t column) const;
    int32_t addColumn();
    int32_t addRow();
    void addToCoefficient(int32_t row, int32_t column, double value);
    // Creates the columns and rows of the build in the target, with the
    // rows' bounds and coefficients.
    void writeStructure();
    // Forgets the node records, terms, columns and rows of the last build
    // (capacities are kept); the selection stays.
    void clearBuild();
    NodeColumn& entry(uint32_t node);
    void registerNode(uint32_t node, int32_t column);
    void queueParent(uint32_t node);
    void pushQueue(uint32_t node);
    uint32_t popQueue();
    void selectFromClass(uint32_t classPosition, uint32_t count, bool random, int32_t k);

    void build();
    void widenSumValues();
    // Whether node is a double constant with the range it was collapsed
    // from, read by sums and linear comparisons only.
    bool isCollapsedConstant(uint32_t node) const;
    void process(uint32_t node);
    bool isLinearizable(uint32_t node) const;
    bool isConvexOrConcave(uint32_t node) const;
    double operandScale(uint32_t parent, uint32_t position, double scale) const;
    void recordTerm(uint32_t parent, uint32_t position, int32_t column, double scale);
    void appendTerm(uint32_t node, int32_t column, double coefficient);
    Step finalize(uint32_t node);
    bool isFollowed(uint32_t node) const;
    // Whether the node is a constant or computed from constants alone (a
    // sum of the constants that the preprocessing left of fixed items): the
    // LP that reads its current value represents it exactly. Looks at a few
    // dozen nodes at most, and answers false beyond.
    bool isOverConstants(uint32_t node) const;
    // Whether every operand of the node holds a float value.
    bool operandsAreFloats(uint32_t node) const;
    double sumConstant(uint32_t node) const;
    double comparisonConstant(uint32_t node) const;
    Step finalizeExtreme(uint32_t node, bool isMax, std::vector<LinearTerm>& terms);
    // A node the direction pattern made: a column held on the side the
    // pattern's decision is pushed, against its terms and the operands the
    // LP does not follow (an integer column for the rounding of an integer
    // decision, a binary one for boolean bounds).
    Step finalizeDirection(uint32_t node, std::vector<LinearTerm>& terms);
    bool isDirectionNode(uint32_t node) const { return direction_[node] != 0; }
    // The knapsack's row over its items' columns and its fixed part, the
    // items registered with their columns, the switched items linked to
    // their switches.
    template <typename T>
    Step finalizeKnapsack(uint32_t node);
    // A stock chain: one column per level, bounded as the level, each the
    // previous level plus its segment.
    template <typename T>
    Step finalizeStock(uint32_t node);
    // The item and the switch of a knapsack product: the product is the
    // item's amount, which is 0 whenever the switch is off.
    bool carryKnapsackProduct(uint32_t node);
    // a - upper * s <= 0 and a - lower * s >= 0 over the item column a and
    // the switch column s (read at scale).
    void linkToSwitch(int32_t item, int32_t switchColumn, double scale, double lower, double upper);
    // Registers a node whose column the build made (a knapsack item or
    // switch): its bounds are the column's, not the node's.
    void registerCarried(uint32_t node, int32_t column);
    template <typename T>
    bool writeKnapsack(uint32_t node, mipsolver::MipHandle handle, const std::map<uint32_t, int32_t>& columns);
    void buildHull(uint32_t node, int32_t column, double scale);
    int32_t objectiveChain(uint32_t node, bool isMax) const;
    void setupColumn(uint32_t node, int32_t column, double scale);
    bool writeDecision(Move* move, uint32_t node, double value, bool& written);
    // The represented decisions of the last build as (node, column) pairs.
    struct RegisteredColumns;
    // False for a status without a primal point or a NaN value; written
    // tells whether a decision was set.
    template <typename Columns>
    bool applyOver(Move* move, mipsolver::MipHandle handle, const Columns& columns, bool& written);
    // Makes the per-node tables on the first build, so that a thread whose
    // moves never build pays nothing for them.
    void makeNodeTables();

    Dag* dag_;
    uint32_t* rng_;
    const DagFixedFields* graph_;
    double lastObjective_;
    int32_t objectiveIndex_ = 0;
    bool ignoreObjective_ = false;
    bool wholeModel_ = false;
    bool exact_ = true;
    int32_t inexactNode_ = -1;
    Inexact inexactWhy_ = Inexact::NotLinear;
    bool knapsacksHeld_ = true;
    std::vector<double> objectiveValues_;
    IndexedSet selected_;
    std::vector<uint32_t> sample_;
    std::vector<uint32_t> queue_;
    // Node records, indexed by node; registered_ marks the live entries and
    // registeredNodes_ lists them so that reset touches only those.
    std::vector<NodeColumn> nodeColumns_;
    std::vector<uint8_t> registered_;
    std::vector<uint32_t> registeredNodes_;
    std::vector<std::vector<LinearTerm>> pendingTerms_;
    std::vector<uint32_t> pendingNodes_;
    std::vector<double> constants_;
    std::vector<uint8_t> boundsApply_;
    // Whether the node's parents read it through its column (set once the
    // node is processed with a column and a scale the LP follows).
    std::vector<uint8_t> followed_;
    // Per node: 1 for a node of a direction pattern pushed up (a minimum, a
    // rounding down, a conjunction), 2 pushed down, 0 for any other.
    std::vector<uint8_t> direction_;
    // Per node, whether its operands all hold floats, learnt from the fixed
    // graph when first asked: 0 not yet known, 1 yes, 2 no.
    mutable std::vector<uint8_t> operandTypes_;
    // The positions of the followed operands of each sum of the build, as
    // lists through followedPositions_ from followedHead_ (-1: none), and
    // the sums that have one.
    struct FollowedPosition {
        uint32_t position;
        int32_t next;
    };
    std::vector<int32_t> followedHead_;
    std::vector<FollowedPosition> followedPositions_;
    std::vector<uint32_t> followedSums_;
    mutable std::vector<uint32_t> positionScratch_;
    int32_t numColumns_ = 0;
    int32_t numRows_ = 0;
    std::vector<double> rowLower_, rowUpper_;
    std::vector<double> colCosts_, colLower_, colUpper_;
    std::vector<int32_t> colTypes_;
    std::vector<int32_t> keys_;
    // Coefficients of the build, written once its columns and rows exist.
    std::vector<MatrixEntry> entries_;
    // The row of each sum and the column of its value, as the build makes
    // them; and, per row, the reach of its terms whose coefficients the
    // graph's rounding may have moved (scratch of widenSumValues).
    std::vector<std::pair<int32_t, int32_t>> sumRows_;
    std::vector<double> rowReach_;
    std::string buildFailure_;
    bool emptyColumn_ = false;
    // The rows of the build as the target takes them: compressed rows of
    // the summed entries.
    std::vector<int64_t> rowStarts_;
    std::vector<int32_t> rowColumns_;
    std::vector<double> rowValues_;
    mipsolver::MipSolver* target_ = nullptr;
    SolveInterrupt interrupt_;
    mipsolver::MipSolver ownSolver_;
};

}  // namespace tarvek
