#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "preprocess/BoundStore.h"
#include "preprocess/DefiningPattern.h"
#include "preprocess/TypeTrail.h"

namespace tarvek {

class BModel;
class BSolver;
class DagFixedFields;
class Preprocessor;
class ProvenBounds;

// One instantiation of a user-function body: the value types bound to the
// function's parameters for this use, and the nodes and build states of the
// body's expressions built under it. Scopes nest: a call inside an
// instantiated body opens a scope whose parent is the body's scope.
class InstantiationScope {
public:
    InstantiationScope(Preprocessor& preprocessor, InstantiationScope* parent)
        : preprocessor(&preprocessor), parent(parent) {}

    // The build state of e in this scope or the nearest enclosing one; 0 when
    // none has it. A null scope has nothing.
    static int32_t stateOf(const InstantiationScope* scope, uint32_t e);
    // The node of e likewise; -1 when no scope has built it.
    static int32_t nodeOf(const InstantiationScope* scope, uint32_t e);
    // Records e's state in this scope (never in a parent).
    void setState(uint32_t e, int32_t state) { states[e] = state; }

    // Applies the argument types of this scope and its parents to the model
    // and types the function's body under them. The types stay while the
    // scope is open: every frame built under the scope runs between its
    // opening and its closing, so the body is typed once per instantiation.
    TypeTrail& openTyping(uint32_t function);
    void applyArgumentTypes(TypeTrail& trail) const;
    // Puts back the types given by openTyping.
    void closeTyping();

    Preprocessor* preprocessor;
    InstantiationScope* parent;
    std::map<uint32_t, int32_t> argumentTypes;
    std::map<uint32_t, int32_t> nodes;
    std::map<uint32_t, int32_t> states;
    std::unique_ptr<TypeTrail> trail;
};

// Bounds for a graph node made by a pattern, written at the end of the build:
// integer words, or double words when isDouble is set, converted to the
// node's encoding then (outwards, so that no value of the node is cut off).
struct ExtraNodeBound {
    uint32_t node;
    int64_t lower;
    int64_t upper;
    bool isDouble = false;
};

// Turns a closed model into the kernel graph, improving it on the way: the
// passes record which expression stands for which (representatives), which
// expressions a pattern builds, which need no node; the rewriting context
// applies those findings when it builds the graph; the inferred bounds are
// written into the nodes and the graph is closed. One preprocessor runs per
// model close and is destroyed afterwards; its patterns pass to the caller.
class Preprocessor {
public:
    Preprocessor(BSolver& solver, DagFixedFields& graph);
    ~Preprocessor();
    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    // Runs the passes switched on by the advanced parameters, builds the
    // graph unless the model was proved inconsistent, writes the bounds and
    // closes the graph. Returns the number of transformed expressions.
    int32_t run();

    // ---- Bound inference passes ----
    // They act on the bound store only, each expression at most once per
    // sweep, without a listener: nothing iterates to a fixpoint.

    // Clears the active bits of the constraints and what they strictly evaluate.
    void inferNaNs();
    // One forward sweep from the roots; with fixed marking, expressions that
    // must be defined and whose bounds close become fixed. The first sweep
    // walks the model and keeps its order; later ones follow that order.
    void computeBounds(bool markFixed);
    // Every constraint forced true and pushed down once.
    void inferBoundsFromConstraints();
    // Objectives required; those the constraints already required noted.
    void markObjectives();
    // What the objectives' own bounds imply, pushed down once.
    void inferBoundsFromObjectives();

    // ---- Structure passes ----
    // Each works on a state object of its own, built for one run.

    // Checks the facts stated about each list decision against each other
    // and narrows lengths and counts.
    void inferLists();
    // Fixes the expressions whose value is already determined; returns how many.
    uint32_t findConstants();
    // Merges every expression that always equals one of its operands into
    // it; returns how many.
    uint32_t findUnaries();
    // Defines decisions the objectives push one way as the minimum or
    // maximum of their bounds.
    void findDirectionPatterns();
    // Replaces chains of stock levels (previous level plus flows) with
    // bounded levels by stock nodes.
    void findStockPatterns();
    // Replaces bounded linear forms over private items by knapsack nodes.
    void findKnapsackPatterns();
    // Defines float decisions as the solved form of linear equalities.
    void findPivotPatterns();
    // Merges decisions of one kind linked by an equality; returns how many
    // equalities it satisfied that way.
    uint32_t findTwins();

    // ---- Services of the passes, the patterns and the rewriting ----

    // Follows representative links to the root of e's chain.
    uint32_t representativeOf(uint32_t e) const;
    // Attaches a pattern to an expression; a pattern attached before is
    // destroyed (and dropped from the pattern list).
    void setPattern(uint32_t e, DefiningPattern* pattern);
    // Appends a pattern to the pattern list, which owns it.
    void addPattern(DefiningPattern* pattern);
    // Registers a pattern as the definition of e: the list takes it over and
    // the table points e to it.
    void registerPattern(uint32_t e, std::unique_ptr<DefiningPattern> pattern);
    // Makes the root of t's chain the representative of i; scalar bounds of
    // the two are unified first (and decisions whose bounds close marked).
    void mergeInto(uint32_t i, uint32_t t);
    // Prints a pass's count line (a line break, the count and the text) at
    // verbosity 100 or more.
    void reportCount(uint32_t count, const char* text) const;
    // The bounds that hold whatever the search does (made on first use from
    // the decisions' bounds of that time; later narrowing leaves them valid).
    const ProvenBounds& provenBounds();
    // e has a value in every solution of the graph: it is fixed (the graph
    // holds it as a constant) or defined whatever the decisions are.
    bool alwaysDefined(uint32_t e);
    // Some operand of e has a representative of type double.
    bool hasDoubleOperandRepresentative(uint32_t e) const;
    // Every operand of e (not its representative) is fixed; true without operands.
    bool allOperandsFixed(uint32_t e) const;
    void copyRoots(std::vector<uint32_t>& out) const { out = roots; }
    // The element an access reaches through fixed indices: each array on the
    // way is an array expression of elements (not a list, not one built
    // from a range) and index c selects its operand c. Operands are read as
    // stored or through the representative table. False when an index is
    // not fixed or falls outside its array.
    bool elementAtFixedIndices(uint32_t access, bool throughRepresentatives, uint32_t& element) const;

    // Build state and node of an expression: in the scope maps for an
    // expression local to a function body under a scope, else in the
    // preprocessor's vectors.
    int32_t stateOf(uint32_t e) const;
    void setState(uint32_t e, int32_t state);
    int32_t nodeOf(uint32_t e) const;
    void setNodeOf(uint32_t e, int32_t nodeIndex);

    // Hands the pattern list over to the caller.
    std::vector<std::unique_ptr<DefiningPattern>> takePatterns() { return std::move(patternList); }

    BModel& model;
    BSolver& solver;
    DagFixedFields& graph;
    std::vector<uint32_t> representative;
    std::vector<int32_t> node;
    std::vector<DefiningPattern*> patternTable;
    std::vector<std::unique_ptr<DefiningPattern>> patternList;
    std::vector<int32_t> removal;
    std::vector<int32_t> alias;
    std::vector<uint32_t> patternRoots;
    std::vector<uint32_t> roots;
    std::vector<int32_t> userCount;
    int32_t transformedCount = 0;
    std::vector<ExtraNodeBound> extraNodeBounds;
    std::vector<uint8_t> buildState;
    InstantiationScope* currentScope = nullptr;
    TypeTrail* currentTrail = nullptr;
    BoundStore boundStore;

private:
    std::unique_ptr<ProvenBounds> provenBounds_;
    // The order of the first forward sweep, kept for the next ones until the
    // graph build.
    std::vector<uint32_t> forwardOrder_;

    void progress(const char* text, bool last = false) const;
    // Points every expression straight at the root of its chain, so that
    // one lookup of the table gives the root.
    void compressRepresentatives();
    void buildDag();
    void finish();
    void notifyPatterns();
    void writeBounds();
    void countTransformed();
};

}  // namespace tarvek
