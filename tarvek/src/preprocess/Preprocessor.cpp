/*
 * Carries a model through the switched passes, the graph build and the closing of the graph, with
 * all stages communicating through shared per-expression tables indexed by expression number.
 * Passes leave findings as representative links, registered patterns and bounds; the build fills
 * the node table, and bounds are written to the graph last. The links must be flattened between
 * the passes and the build, and patterns must be notified before bounds are written. While a
 * function body is instantiated, node and state lookups go to a chain of scopes instead of the
 * tables.
 */
#include "preprocess/Preprocessor.h"

#include <algorithm>
#include <string>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/ProvenBounds.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {

// ---- InstantiationScope ----

int32_t InstantiationScope::stateOf(const InstantiationScope* scope, uint32_t e) {
    // The innermost scope holding an entry wins, even when that entry is 0, so a nested
    // instantiation hides what its parents recorded for the same expression.
    for (; scope != nullptr; scope = scope->parent) {
        auto it = scope->states.find(e);
        if (it != scope->states.end()) return it->second;
    }
    return 0;
}

int32_t InstantiationScope::nodeOf(const InstantiationScope* scope, uint32_t e) {
    for (; scope != nullptr; scope = scope->parent) {
        auto it = scope->nodes.find(e);
        if (it != scope->nodes.end()) return it->second;
    }
    return -1;
}

TypeTrail& InstantiationScope::openTyping(uint32_t function) {
    trail = std::make_unique<TypeTrail>(preprocessor->model);
    // Argument types go in first because the inference that follows reads the types found in the
    // model. The function's last operand is then typed before the function expression itself.
    applyArgumentTypes(*trail);
    BModel& model = preprocessor->model;
    if (model.record(function).op == QZ_OP_FUNCTION && model.operandCount(function) > 0)
        trail->inferTypes(model.operand(function, model.operandCount(function) - 1));
    trail->inferTypes(function);
    return *trail;
}

void InstantiationScope::closeTyping() {
    // The types are put back before the trail is destroyed, since the trail is what restores them.
    // Without an open trail the call does nothing, so closing twice is harmless.
    if (trail) trail->restore();
    trail.reset();
}

void InstantiationScope::applyArgumentTypes(TypeTrail& trail) const {
    for (const InstantiationScope* scope = this; scope != nullptr; scope = scope->parent)
        for (const auto& [parameter, type] : scope->argumentTypes) trail.setType(parameter, static_cast<uint8_t>(type));
}

// ---- Preprocessor ----

Preprocessor::Preprocessor(BSolver& solver, DagFixedFields& graph)
    : model(solver.model()), solver(solver), graph(graph), boundStore(solver) {
    graph.logger = &solver.param().logger();
    const uint32_t count = model.expressionCount();
    // -1 means that no node has been built; writeBounds skips an expression whose root still has
    // it.
    node.assign(count, -1);
    removal.assign(count, 0);
    userCount.assign(count, 0);
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t* operands = model.operands(e);
        // Constants and native functions count as having no operands here, so nothing stored in
        // their operand slots is used as an index into userCount.
        const uint32_t n = model.record(e).op == QZ_OP_CONST || model.record(e).op == QZ_OP_NATIVE_FUNCTION
                               ? 0
                               : model.operandCount(e);
        // Uses are counted, not users: an expression that lists the same operand twice adds 2 to
        // it.
        for (uint32_t k = 0; k < n; ++k) ++userCount[operands[k]];
    }
    for (uint32_t e = 0; e < count; ++e)
        if (userCount[e] == 0) roots.push_back(e);
    representative.resize(count);
    // Each expression starts as its own representative. An entry pointing to itself marks the root
    // of a chain and is what ends the walk in representativeOf.
    for (uint32_t e = 0; e < count; ++e) representative[e] = e;
    patternTable.assign(count, nullptr);
    alias.assign(count, -1);
}

Preprocessor::~Preprocessor() = default;

// The loop ends only if the links form no cycle. mergeInto keeps this true by always linking to a
// root. With 5 linked to 3 and 3 to 1, the result for 5 is 1.
uint32_t Preprocessor::representativeOf(uint32_t e) const {
    while (representative[e] != e) e = representative[e];
    return e;
}

// Passing the pattern already attached changes nothing, and passing null detaches and destroys the
// old one. A replaced pattern must not stand in the table under a second expression, as that entry
// would keep pointing to the destroyed object.
void Preprocessor::setPattern(uint32_t e, DefiningPattern* pattern) {
    DefiningPattern* previous = patternTable[e];
    patternTable[e] = pattern;
    if (previous == nullptr || previous == pattern) return;
    // The list owns registered patterns: dropping the entry destroys the
    // pattern once, and the list keeps no dangling pointer.
    auto owned = std::find_if(patternList.begin(), patternList.end(),
                              [previous](const auto& p) { return p.get() == previous; });
    if (owned != patternList.end()) patternList.erase(owned);
    else delete previous;
}

void Preprocessor::addPattern(DefiningPattern* pattern) { patternList.emplace_back(pattern); }

void Preprocessor::registerPattern(uint32_t e, std::unique_ptr<DefiningPattern> pattern) {
    DefiningPattern* registered = pattern.release();
    // The list takes ownership before the table gets its plain pointer, so a later setPattern on e
    // finds the pattern in the list and erases it there.
    addPattern(registered);
    setPattern(e, registered);
}

void Preprocessor::mergeInto(uint32_t i, uint32_t t) {
    const uint32_t r = representativeOf(t);
    const uint8_t type = model.record(i).type;
    if (type == kTypeBool || type == kTypeInt || type == kTypeDouble) {
        // Bounds are unified with the root r, not with t, because the root's bounds are the ones
        // written to the node in the end.
        boundStore.unifyBounds(i, r);
        boundStore.markIfFixed(i);
        boundStore.markIfFixed(r);
    }
    representative[i] = r;
}

void Preprocessor::compressRepresentatives() {
    for (uint32_t e = 0; e < model.expressionCount(); ++e) representative[e] = representativeOf(e);
}

const ProvenBounds& Preprocessor::provenBounds() {
    if (!provenBounds_) provenBounds_ = std::make_unique<ProvenBounds>(*this);
    return *provenBounds_;
}

bool Preprocessor::alwaysDefined(uint32_t e) {
    const uint8_t op = model.record(e).op;
    // These cheap tests come first, so the proven bounds are not built for an expression they
    // already settle.
    if (boundStore.fixed(e) || op == QZ_OP_BOOL || op == QZ_OP_INT || op == QZ_OP_FLOAT) return true;
    return provenBounds().alwaysDefined(e);
}

void Preprocessor::reportCount(uint32_t count, const char* text) const {
    Logger& logger = solver.param().logger();
    if (logger.verbosity() < 100) return;
    logger.write("\n");
    // The count and the text are joined directly, so the text must bring its own leading space.
    logger.write(std::to_string(count) + text + "\n");
}

bool Preprocessor::hasDoubleOperandRepresentative(uint32_t e) const {
    const uint32_t* operands = model.operands(e);
    for (uint32_t k = 0; k < model.operandCount(e); ++k)
        if (model.record(representative[operands[k]]).type == kTypeDouble) return true;
    return false;
}

bool Preprocessor::allOperandsFixed(uint32_t e) const {
    const uint32_t* operands = model.operands(e);
    for (uint32_t k = 0; k < model.operandCount(e); ++k)
        if (!boundStore.fixed(operands[k])) return false;
    return true;
}

bool Preprocessor::elementAtFixedIndices(uint32_t access, bool throughRepresentatives, uint32_t& element) const {
    auto read = [&](uint32_t e) { return throughRepresentatives ? representative[e] : e; };
    const uint32_t n = model.operandCount(access);
    if (n < 2) return false;
    uint32_t a = read(model.operand(access, 0));
    // Each index goes one array deeper. If operand 1 of the accessed array is itself an array of u
    // and v, the indices 1 and 0 reach first that inner array, then u.
    for (uint32_t k = 1; k < n; ++k) {
        // Only an array expression lists its elements as operands: the
        // operands of an iif or a call choosing an array are not elements.
        if (model.record(a).op != QZ_OP_ARRAY || boundStore.iteratesRange(a)) return false;
        const uint32_t index = read(model.operand(access, k));
        // A fixed index has equal bounds, so the lower one is its value. A double-stored index is
        // refused because its word holds a double's bits and would be misread as an integer.
        if (!boundStore.fixed(index) || boundStore.isDoubleStored(index)) return false;
        const int64_t c = boundStore.lower(index);
        if (c < 0 || c >= static_cast<int64_t>(model.operandCount(a))) return false;
        a = read(model.operand(a, static_cast<uint32_t>(c)));
    }
    // The output is written only on success; after a false return the caller's variable is
    // unchanged.
    element = a;
    return true;
}

int32_t Preprocessor::stateOf(uint32_t e) const {
    // The four accessors share this test and must keep sharing it, or a value written in a scope
    // would be looked up in the vectors. Outside a scope, states exist only while buildDag runs.
    if (currentScope != nullptr && model.record(e).isInFunction())
        return InstantiationScope::stateOf(currentScope, e);
    return buildState[e];
}

void Preprocessor::setState(uint32_t e, int32_t state) {
    // Writes go to the current scope only, while reads also search its parents. The vector stores
    // one byte, so a state must fit 0 to 255.
    if (currentScope != nullptr && model.record(e).isInFunction()) currentScope->setState(e, state);
    else buildState[e] = static_cast<uint8_t>(state);
}

int32_t Preprocessor::nodeOf(uint32_t e) const {
    if (currentScope != nullptr && model.record(e).isInFunction()) return InstantiationScope::nodeOf(currentScope, e);
    return node[e];
}

void Preprocessor::setNodeOf(uint32_t e, int32_t nodeIndex) {
    if (currentScope != nullptr && model.record(e).isInFunction()) currentScope->nodes[e] = nodeIndex;
    else node[e] = nodeIndex;
}

void Preprocessor::progress(const char* text, bool last) const {
    Logger& logger = solver.param().logger();
    if (logger.verbosity() < 1) return;
    logger.writeProgress(text);
    if (last) logger.write("\n");
}

int32_t Preprocessor::run() {
    progress("Preprocess model 0% ...");
    const BParam& param = solver.param();
    boundStore.markUsed();
    if (param.getBoolAdvancedParam("preprocessingEnabled")) {
        // The passes in their fixed order, each behind its switch, and the
        // percentage printed after each whether or not it ran.
        struct Pass {
            const char* parameter;
            const char* done;
            void (*run)(Preprocessor&);
        };
        static constexpr Pass kPasses[] = {
            {"inferNaNsEnabled", "Preprocess model 1% ...", [](Preprocessor& p) { p.inferNaNs(); }},
            {"computeBoundsEnabled", "Preprocess model 12% ...", [](Preprocessor& p) { p.computeBounds(true); }},
            {"inferBoundsEnabled", "Preprocess model 25% ...",
             [](Preprocessor& p) {
                 p.inferBoundsFromConstraints();
                 // The second sweep carries what the constraints implied forward, so that the
                 // objectives are marked and pushed down with the narrowed bounds.
                 p.computeBounds(false);
                 p.markObjectives();
                 p.inferBoundsFromObjectives();
             }},
            {"inferListsEnabled", "Preprocess model 32% ...", [](Preprocessor& p) { p.inferLists(); }},
            {"findConstantsEnabled", "Preprocess model 37% ...",
             [](Preprocessor& p) { p.transformedCount += static_cast<int32_t>(p.findConstants()); }},
            {"findUnariesEnabled", "Preprocess model 50% ...",
             [](Preprocessor& p) { p.transformedCount += static_cast<int32_t>(p.findUnaries()); }},
            {"directionPatternEnabled", "Preprocess model 56% ...", [](Preprocessor& p) { p.findDirectionPatterns(); }},
            {"stockPatternEnabled", "Preprocess model 62% ...", [](Preprocessor& p) { p.findStockPatterns(); }},
            {"knapsackPatternEnabled", "Preprocess model 65% ...", [](Preprocessor& p) { p.findKnapsackPatterns(); }},
            {"pivotPatternEnabled", "Preprocess model 75% ...", [](Preprocessor& p) { p.findPivotPatterns(); }},
            {"findTwinsEnabled", "Preprocess model 87% ...",
             [](Preprocessor& p) { p.transformedCount += static_cast<int32_t>(p.findTwins()); }},
        };
        for (const Pass& pass : kPasses) {
            if (param.getBoolAdvancedParam(pass.parameter) && pass.run != nullptr) pass.run(*this);
            progress(pass.done);
        }
    }
    // An emptied range proves the model inconsistent, so no graph is built from it. finish still
    // runs, because the graph has to be closed either way.
    if (boundStore.emptied.empty()) buildDag();
    progress("Preprocess model 100% ...", true);
    finish();
    return transformedCount;
}

void Preprocessor::buildDag() {
    forwardOrder_ = {};
    // A later merge can lengthen a chain that an earlier one made (a unary
    // merged into a decision that a twin then merges); the build reads one
    // link only.
    compressRepresentatives();
    RewritingContext context(*this);
    buildState.assign(model.expressionCount(), 0);
    context.buildConstraints();
    context.buildObjectives();
    context.shareDecisionNodes();
    // The state vector is released once the build is over, so stateOf and setState must not be
    // used afterwards for expressions outside a scope.
    buildState.clear();
    buildState.shrink_to_fit();
    transformedCount += context.transformedCount;
}

void Preprocessor::finish() {
    graph.closeGraph(solver.param().getIntAdvancedParam("maxPriority"));
    // Patterns come before writeBounds, so that bounds they put in the bound store or in
    // extraNodeBounds still reach the nodes.
    notifyPatterns();
    writeBounds();
    graph.closeSearchData();
    countTransformed();
}

void Preprocessor::notifyPatterns() {
    if (patternList.empty()) return;
    // Calls follow the table, not the list: a pattern that was only added with addPattern gets no
    // call.
    for (uint32_t e = 0; e < model.expressionCount(); ++e)
        if (patternTable[e] != nullptr) patternTable[e]->transferBounds(*this, e);
}

void Preprocessor::writeBounds() {
    for (uint32_t i = 0; i < model.expressionCount(); ++i) {
        // Merged expressions lead to the same root and tighten its node again with the same
        // bounds.
        const uint32_t r = representativeOf(i);
        const int32_t n = node[r];
        if (n == -1) continue;
        const uint8_t type = model.record(r).type;
        if (type != kTypeBool && type != kTypeInt && type != kTypeDouble) continue;
        const auto nodeIndex = static_cast<uint32_t>(n);
        const bool nodeIsDouble = graph.valueType[nodeIndex] == valueDouble;
        const uint8_t kind = graph.kind[nodeIndex];
        int64_t lower = boundStore.lower(r);
        int64_t upper = boundStore.upper(r);
        if (type == kTypeDouble && !nodeIsDouble) {
            // Rounding goes towards the inside, which loses no integer: 0.2 to 3.7 becomes 1 to 3.
            lower = ceilToInt64(wordToDouble(lower));
            upper = floorToInt64(wordToDouble(upper));
        } else if (type != kTypeDouble && nodeIsDouble) {
            lower = doubleToWord(lowerBoundToDouble(lower));
            upper = doubleToWord(upperBoundToDouble(upper));
        } else if (nodeIsDouble && (kind == kindConstant || kind == kindDoubleConstant || kind == kindFloat)) {
            lower = doubleToWord(truncate(wordToDouble(lower)));
            upper = doubleToWord(truncate(wordToDouble(upper)));
        }
        graph.tightenBounds(nodeIndex, lower, upper);
    }
    // These entries name their node directly, so no representative is followed. They get the same
    // conversions as above, but no truncation.
    for (const ExtraNodeBound& bound : extraNodeBounds) {
        int64_t lower = bound.lower;
        int64_t upper = bound.upper;
        const bool nodeIsDouble = graph.valueType[bound.node] == valueDouble;
        if (bound.isDouble && !nodeIsDouble) {
            lower = ceilToInt64(wordToDouble(lower));
            upper = floorToInt64(wordToDouble(upper));
        } else if (!bound.isDouble && nodeIsDouble) {
            lower = doubleToWord(lowerBoundToDouble(lower));
            upper = doubleToWord(upperBoundToDouble(upper));
        }
        graph.tightenBounds(bound.node, lower, upper);
    }
    // The two sizes can differ, so the loop stops at the shorter. Bits are only set here, never
    // cleared.
    for (uint32_t k = 0; k < graph.objectives.size() && k < boundStore.constraintReachedObjectives.size(); ++k)
        if (boundStore.constraintReachedObjectives.test(k)) graph.objectiveLevelMask.set(k);
}

void Preprocessor::countTransformed() {
    // Model decisions beyond those counted in the graph's last priority class count as
    // transformed. With 10 in the model, 7 in that class and 2 patterns, the total grows by 3 and
    // then by 2. The pattern list must still be here, so takePatterns has to come later.
    const int64_t left = static_cast<int64_t>(model.decisionCount()) -
                         graph.decisionClasses.count(static_cast<int32_t>(graph.lastPriority));
    if (left > 0) transformedCount += static_cast<int32_t>(left);
    transformedCount += static_cast<int32_t>(patternList.size());
}

}  // namespace tarvek
