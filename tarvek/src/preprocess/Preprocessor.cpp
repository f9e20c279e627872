#include "preprocess/Preprocessor.h"

#include <algorithm>

#include "kernel/BModel.h"
#include "kernel/BParam.h"
#include "kernel/BSolver.h"
#include "kernel/DagFixedFields.h"
#include "kernel/Numeric.h"
#include "kernel/ValueWord.h"
#include "preprocess/RewritingContext.h"

namespace tarvek {

// ---- InstantiationScope ----

int32_t InstantiationScope::stateOf(const InstantiationScope* scope, uint32_t e) {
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
    applyArgumentTypes(*trail);
    BModel& model = preprocessor->model;
    if (model.record(function).op == QZ_OP_FUNCTION && model.operandCount(function) > 0)
        trail->inferTypes(model.operand(function, model.operandCount(function) - 1));
    trail->inferTypes(function);
    return *trail;
}

void InstantiationScope::closeTyping() {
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
    node.assign(count, -1);
    removal.assign(count, 0);
    userCount.assign(count, 0);
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t* operands = model.operands(e);
        const uint32_t n = model.record(e).op == QZ_OP_CONST || model.record(e).op == QZ_OP_NATIVE_FUNCTION
                               ? 0
                               : model.operandCount(e);
        for (uint32_t k = 0; k < n; ++k) ++userCount[operands[k]];
    }
    for (uint32_t e = 0; e < count; ++e)
        if (userCount[e] == 0) roots.push_back(e);
    representative.resize(count);
    for (uint32_t e = 0; e < count; ++e) representative[e] = e;
    patternTable.assign(count, nullptr);
    alias.assign(count, -1);
}

Preprocessor::~Preprocessor() = default;

uint32_t Preprocessor::representativeOf(uint32_t e) const {
    while (representative[e] != e) e = representative[e];
    return e;
}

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

int32_t Preprocessor::stateOf(uint32_t e) const {
    if (currentScope != nullptr && model.record(e).isInFunction())
        return InstantiationScope::stateOf(currentScope, e);
    return buildState[e];
}

void Preprocessor::setState(uint32_t e, int32_t state) {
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
                 p.computeBounds(false);
                 p.markObjectives();
                 p.inferBoundsFromObjectives();
             }},
            {"inferListsEnabled", "Preprocess model 32% ...", nullptr},
            {"findConstantsEnabled", "Preprocess model 37% ...", nullptr},
            {"findUnariesEnabled", "Preprocess model 50% ...", nullptr},
            {"directionPatternEnabled", "Preprocess model 56% ...", nullptr},
            {"stockPatternEnabled", "Preprocess model 62% ...", nullptr},
            {"knapsackPatternEnabled", "Preprocess model 65% ...", nullptr},
            {"pivotPatternEnabled", "Preprocess model 75% ...", nullptr},
            {"findTwinsEnabled", "Preprocess model 87% ...", nullptr},
        };
        for (const Pass& pass : kPasses) {
            if (param.getBoolAdvancedParam(pass.parameter) && pass.run != nullptr) pass.run(*this);
            progress(pass.done);
        }
    }
    if (boundStore.emptied.empty()) buildDag();
    progress("Preprocess model 100% ...", true);
    finish();
    return transformedCount;
}

void Preprocessor::buildDag() {
    RewritingContext context(*this);
    buildState.assign(model.expressionCount(), 0);
    context.buildConstraints();
    context.buildObjectives();
    context.shareDecisionNodes();
    buildState.clear();
    buildState.shrink_to_fit();
    transformedCount += context.transformedCount;
}

void Preprocessor::finish() {
    graph.closeGraph(solver.param().getIntAdvancedParam("maxPriority"));
    notifyPatterns();
    writeBounds();
    graph.closeSearchData();
    countTransformed();
}

void Preprocessor::notifyPatterns() {
    if (patternList.empty()) return;
    for (uint32_t e = 0; e < model.expressionCount(); ++e)
        if (patternTable[e] != nullptr) patternTable[e]->transferBounds(*this, e);
}

void Preprocessor::writeBounds() {
    for (uint32_t i = 0; i < model.expressionCount(); ++i) {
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
            lower = ceilToInt64(wordToDouble(lower));
            upper = floorToInt64(wordToDouble(upper));
        } else if (type != kTypeDouble && nodeIsDouble) {
            lower = doubleToWord(int64ToDouble(lower));
            upper = doubleToWord(int64ToDouble(upper));
        } else if (nodeIsDouble && (kind == kindConstant || kind == kindDoubleConstant || kind == kindFloat)) {
            lower = doubleToWord(truncate(wordToDouble(lower)));
            upper = doubleToWord(truncate(wordToDouble(upper)));
        }
        graph.tightenBounds(nodeIndex, lower, upper);
    }
    for (const ExtraNodeBound& bound : extraNodeBounds) graph.tightenBounds(bound.node, bound.lower, bound.upper);
    for (uint32_t k = 0; k < graph.objectives.size() && k < boundStore.constraintReachedObjectives.size(); ++k)
        if (boundStore.constraintReachedObjectives.test(k)) graph.objectiveLevelMask.set(k);
}

void Preprocessor::countTransformed() {
    const int64_t left = static_cast<int64_t>(model.decisionCount()) -
                         graph.decisionClasses.count(static_cast<int32_t>(graph.lastPriority));
    if (left > 0) transformedCount += static_cast<int32_t>(left);
    transformedCount += static_cast<int32_t>(patternList.size());
}

}  // namespace tarvek
