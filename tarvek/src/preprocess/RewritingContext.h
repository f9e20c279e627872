#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace tarvek {

class BModel;
class DagFixedFields;
class InstantiationScope;
class NodeListStructure;
class Preprocessor;

// Build states of an expression during the graph build.
enum BuildState : int32_t {
    stateNotVisited = 0,
    stateOperandsRequested = 1,
    stateSecondPhase = 2,  // function body or instantiation requested
    stateDone = 3,
};

// One pending expression of the build stack. Frames are recycled: a retired
// frame keeps the storage of its lists.
struct BuildFrame {
    // Operand-collection switches, set by the aggregate builders.
    uint8_t collectCoefficients = 0;
    uint8_t flattenIfNonNegative = 0;
    uint8_t flattenIfNonPositive = 0;
    uint8_t expandSub = 0;
    uint8_t expandSumInSub = 0;
    uint8_t foldFixed = 0;
    uint32_t expression = UINT32_MAX;
    std::vector<int64_t> constants;     // folded fixed operands, in the expression's encoding
    std::vector<int64_t> coefficients;  // one per listed operand when collecting coefficients
    std::vector<uint32_t> operands;     // expressions whose nodes become the node's operands
    InstantiationScope* scope = nullptr;
    const BModel* model = nullptr;

    void reset();
    bool anyCollectionFlag() const {
        return collectCoefficients | flattenIfNonNegative | flattenIfNonPositive | expandSub | expandSumInSub |
               foldFixed;
    }
};

// Builds the kernel graph from the model, applying what the preprocessing
// passes found: merged expressions share their representative's node, fixed
// scalars become constants, defined expressions are built by their
// patterns, aggregates are flattened and folded. The walk goes from the
// constraints, pattern roots and objectives down to the decisions with an
// explicit stack of frames, creating every node after its operands.
class RewritingContext {
public:
    explicit RewritingContext(Preprocessor& preprocessor);
    ~RewritingContext();
    RewritingContext(const RewritingContext&) = delete;
    RewritingContext& operator=(const RewritingContext&) = delete;

    // The three phases of the build, in this order.
    void buildConstraints();
    void buildObjectives();
    void shareDecisionNodes();

    // Pushes a frame for the expression; a null scope means the current one.
    void request(uint32_t expression, InstantiationScope* scope = nullptr);
    // Lists the expression to be built by the next run, in the current
    // scope. Roots are built last listed first, each once the frames of the
    // one before are gone: the stack stays as deep as the model and its
    // frames are reused, where a frame per constraint would be a heap object
    // with lists of its own.
    void requestRoot(uint32_t expression);
    // Visits the top frame until the stack is empty.
    void run();
    // The node of a constant of the type (1 and 2 integer, otherwise double).
    // Integer constants are shared; 0.0, 1.0 and -1.0 become integers.
    uint32_t constantNode(uint8_t type, int64_t value);
    // Records the node of an expression and marks it done.
    void setNode(uint32_t expression, uint32_t node);
    // Records the node of the top frame's expression, then retires the frame.
    void finish(uint32_t node);
    // Marks the top frame's expression done without a node and retires it.
    void finishWithoutNode();
    BuildFrame& top() { return *frames_.back(); }

    // A weighted double sum, or an integer one when every operand is integer
    // valued and every coefficient and the constant are 0, 1 or -1.
    uint32_t weightedSumNode(std::span<const uint32_t> nodes, std::span<const double> coefficients, double constant);

    DagFixedFields& dag;
    int32_t transformedCount = 0;
    Preprocessor& preprocessor;
    BModel& model;

private:
    // Frame handling.
    void retireTop();
    void visit(uint32_t e);
    void waitForOwner(uint32_t e, uint32_t owner);
    void dispatch(uint32_t e);
    bool inRangeForm(uint32_t e) const;
    uint32_t representativeOf(uint32_t e) const;
    // Fills the top frame's operand list and requests the listed operands in
    // [first, last) that are not built; true when all of them are built.
    bool requestOperands(uint32_t first = 0, uint32_t last = UINT32_MAX);
    // The node of each listed operand of the top frame.
    const std::vector<uint32_t>& operandNodes();
    uint32_t nodeOfExpression(uint32_t e);
    bool isFixed(uint32_t e) const;
    // The value a fixed expression is built with: its lower bound. A double
    // one fixed only within the tolerance (its bounds apart) marks the
    // graph's constants approximate.
    int64_t fixedValue(uint32_t e) const;

    // Simple builders.
    void buildSimple(uint8_t kind);
    void buildTyped(uint8_t integerKind, uint8_t doubleKind);
    void buildFixed(uint32_t e);

    // Aggregates and linear forms.
    void collectOperands();
    bool productFactor(uint32_t x, uint8_t& type, int64_t& factor, uint32_t& inner) const;
    bool conditionalFactor(uint32_t x, uint8_t& type, int64_t& factor, uint32_t& inner) const;
    void setAggregateFlags(int32_t op);
    void buildLinear(uint8_t unitKind, uint8_t weightedKind, int64_t defaultConstant);
    void buildSum();
    void buildMin();
    void buildMax();
    void buildProd();
    void buildAnd();
    void buildOr();
    void buildXor();
    void buildLogical(uint8_t op, uint8_t kind, int64_t deciding);
    void buildScalar();
    bool allOperandsBoolean(uint32_t e) const;
    bool hasInfiniteBound();
    // Every operand of the frame has a value at every point of the
    // decisions' domains.
    bool operandsAlwaysDefined();

    // Collections, lists and functions.
    void buildArray();
    void buildRangeArray();
    void buildAt();
    void buildList();
    void buildCount();
    void buildIndexOf();
    void buildNativeFunction();
    void buildFunction();
    void buildCall();
    void buildRangeAggregate(uint8_t integerKind, uint8_t doubleKind);
    // Opens the instantiation of a function for the top frame; true when it
    // is done and the frame can build its node.
    bool instantiate(uint32_t function);
    void leaveScope(BuildFrame& frame);
    NodeListStructure* listStructureOf(uint32_t listExpression);

    std::vector<std::unique_ptr<BuildFrame>> frames_;
    std::vector<std::pair<uint32_t, InstantiationScope*>> roots_;
    std::vector<std::unique_ptr<BuildFrame>> spareFrames_;
    std::map<int64_t, int32_t> intConstantNodes_;
    std::vector<int32_t> argumentTypes_;
    // Scopes opened and not yet left; owned.
    std::vector<InstantiationScope*> openScopes_;
    // Scratch of collectOperands and operandNodes.
    std::vector<std::pair<int64_t, uint32_t>> work_;
    std::vector<uint32_t> nodes_;
};

}  // namespace tarvek
