/*
 * Builds the fixed list of advanced parameters and implements the per-solver entry that carries
 * one of them. Small helper functions each fill an AdvancedParamDef for one value type, and
 * table() collects the results once in a static vector that registeredAdvancedParams exposes as a
 * span. An AdvancedParam is then constructed from a definition and holds its own copies of the
 * default and the current value. Scalars, strings and lists sit in separate slots, and type_ tells
 * which slot carries the value. isModified compares the slots and toString prints the one the type
 * selects, so setters must match the type.
 */
#include "kernel/AdvancedParam.h"

#include <sstream>

namespace tarvek {

namespace {

using Type = AdvancedParamType;

// The braces fill AdvancedParamDef by position, so their order must follow the fields of the
// struct. The flag goes into the shared scalar slot as 1 or 0.
AdvancedParamDef boolean(std::string_view group, std::string_view name, bool value) {
    return {group, name, Type::Boolean, value ? 1 : 0, {}, {}, nullptr};
}

// Without a range argument the pointer stays null, and AdvancedParam::refusal then accepts every
// value. The 32-bit default widens to the 64-bit slot without loss.
AdvancedParamDef integer(std::string_view group, std::string_view name, int32_t value,
                         AdvancedParamRange range = nullptr) {
    return {group, name, Type::Integer, value, {}, {}, range};
}

// Shares the scalar slot with integer; the type tag is what makes toString print all 64 bits
// instead of narrowing.
AdvancedParamDef longInteger(std::string_view group, std::string_view name, int64_t value) {
    return {group, name, Type::Long, value, {}, {}, nullptr};
}

// The definition keeps a view, not a copy, so the text must outlive the table. The string literals
// passed in table() last for the whole program.
AdvancedParamDef text(std::string_view group, std::string_view name, std::string_view value) {
    return {group, name, Type::String, 0, value, {}, nullptr};
}

// Takes the list by value so that it can be moved into the definition.
AdvancedParamDef intList(std::string_view group, std::string_view name, std::vector<int32_t> value) {
    return {group, name, Type::IntList, 0, {}, std::move(value), nullptr};
}

// The ranges of the parameters whose other values the solver refuses at
// model close or when it builds the moves; the flat setter and the model
// file reader check them first.

// The number of priority levels of the graph.
const char* strictlyPositive(int64_t value) { return value > 0 ? nullptr : "strictly positive"; }

// The largest rule size: 0 builds no rules, and a rule needs two terms.
const char* noneOrAtLeastTwo(int64_t value) {
    // 0 and 2 give null, while -1 and 1 give the text, so the result is both the verdict and its
    // explanation.
    return value == 0 || value > 1 ? nullptr : "0 or strictly larger than 1";
}

// Ten times the level is the share of changes, in percent, that the moves
// hand to the targeting visitors.
const char* targetingShare(int64_t value) { return value >= 0 && value <= 10 ? nullptr : "between 0 and 10"; }

// The static vector is built on the first call, and C++ runs that initialization once even when
// several threads arrive together. Later calls return the same object, so spans and references
// into it stay valid until static destruction at program exit. Nothing here looks for duplicate
// names, so a new row must bring its own.
const std::vector<AdvancedParamDef>& table() {
    static const std::vector<AdvancedParamDef> defs = {
        boolean("heuristic", "amplifierEnabled", true),
        integer("heuristic", "firstCheckedIteration", 0),
        integer("heuristic", "restartingLevel", 3),
        longInteger("heuristic", "syncIterations", 40000),

        boolean("io", "dumpEnabled", false),
        text("io", "dumpFile", "dump.qzm.gz"),
        boolean("io", "dumpGlobalLpEnabled", false),
        text("io", "dumpGlobalLpFile", "dumpGlobal.lp"),
        integer("io", "qzpExpansionLimit", 100),
        boolean("io", "useAdvancedFormats", false),

        boolean("other", "finalCheckEnabled", false),
        boolean("other", "global", false),
        boolean("other", "iis", false),
        integer("other", "maxPriority", 8, strictlyPositive),
        integer("other", "nbDisplayedObjs", 7),
        boolean("other", "partialSolutionsEnabled", true),
        boolean("other", "printGap", false),
        integer("other", "rulesSize", 4, noneOrAtLeastTwo),

        boolean("preprocessing", "computeBoundsEnabled", true),
        boolean("preprocessing", "directionPatternEnabled", true),
        boolean("preprocessing", "findConstantsEnabled", true),
        boolean("preprocessing", "findTwinsEnabled", true),
        boolean("preprocessing", "findUnariesEnabled", true),
        boolean("preprocessing", "inferBoundsEnabled", true),
        boolean("preprocessing", "inferListsEnabled", true),
        boolean("preprocessing", "inferNaNsEnabled", true),
        boolean("preprocessing", "knapsackPatternEnabled", true),
        boolean("preprocessing", "pivotPatternEnabled", true),
        boolean("preprocessing", "preprocessingEnabled", true),
        boolean("preprocessing", "stockPatternEnabled", true),

        boolean("moves", "advancedMovesEnabled", true),
        boolean("moves", "basicMovesEnabled", true),
        boolean("moves", "intraListMovesEnabled", true),
        integer("moves", "largeMirrorSizeMax", 50),
        integer("moves", "largeMirrorSizeMin", 8),
        integer("moves", "largeRollSizeMax", 50),
        integer("moves", "largeRollSizeMin", 8),
        intList("moves", "move2ForkCycleWeights", {0, 0, 0, 2}),
        intList("moves", "move2ForkPathWeights", {0, 0, 0, 1}),
        intList("moves", "move3ForkCycleWeights", {0, 0, 0, 1}),
        intList("moves", "move3ForkPathWeights", {0, 0, 0, 1}),
        boolean("moves", "moveBalanceEnabled", true),
        intList("moves", "moveBalanceWeights", {0, 4, 2, 1, 1}),
        boolean("moves", "moveBinPackingEnabled", true),
        integer("moves", "moveBinPackingSize", 50),
        boolean("moves", "moveClearEnabled", true),
        integer("moves", "moveClearWeight", 1),
        boolean("moves", "moveCycleEnabled", true),
        intList("moves", "moveCycleWeights", {0, 0, 2, 4, 8, 8, 4, 2, 1}),
        boolean("moves", "moveEjectionChainEnabled", true),
        boolean("moves", "moveExplorationEnabled", true),
        boolean("moves", "moveFeasPathEnabled", true),
        intList("moves", "moveFeasPathWeights", {2, 2, 6, 6, 8, 8, 4, 2, 1}),
        boolean("moves", "moveFlipEnabled", true),
        intList("moves", "moveFlipWeights", {0, 8, 8, 2, 1, 1, 1, 1, 1}),
        boolean("moves", "moveFloatBFGSEnabled", false),
        boolean("moves", "moveFloatConjugateGradientEnabled", true),
        boolean("moves", "moveFloatDirectGradientEnabled", false),
        boolean("moves", "moveFloatDirectGradientSubEnabled", false),
        boolean("moves", "moveFloatDiversification", true),
        boolean("moves", "moveFloatFullSimplexEnabled", true),
        boolean("moves", "moveFloatGradientEnabled", false),
        boolean("moves", "moveFloatIntensification", true),
        boolean("moves", "moveFloatLBFGSEnabled", false),
        boolean("moves", "moveFloatSOLSEnabled", false),
        boolean("moves", "moveFloatSOLSSubEnabled", false),
        boolean("moves", "moveFloatSimplexEnabled", true),
        boolean("moves", "moveForkCycleEnabled", true),
        boolean("moves", "moveForkPathEnabled", true),
        integer("moves", "moveInterListRelocate1Weight", 20),
        integer("moves", "moveInterListRelocateWeight", 3),
        integer("moves", "moveInterListSwap11Weight", 20),
        integer("moves", "moveInterListSwap12Weight", 4),
        integer("moves", "moveInterListSwapWeight", 3),
        boolean("moves", "moveKnapsackEnabled", true),
        integer("moves", "moveKnapsackSize", 50),
        integer("moves", "moveLargeMirrorWeight", 8),
        integer("moves", "moveLargeRollWeight", 8),
        integer("moves", "moveListAddWeight", 1),
        integer("moves", "moveListInsert1Weight", 15),
        integer("moves", "moveListInsertWeight", 3),
        integer("moves", "moveListRemoveWeight", 1),
        integer("moves", "moveListReplaceWeight", 1),
        integer("moves", "moveListReverseWeight", 4),
        integer("moves", "moveListShuffleWeight", 2),
        integer("moves", "moveListSwap11Weight", 10),
        integer("moves", "moveListSwapWeight", 7),
        boolean("moves", "moveMirrorEnabled", true),
        intList("moves", "moveMirrorWeights", {0, 4, 8, 8, 8, 8, 8, 8, 8}),
        boolean("moves", "movePathEnabled", true),
        intList("moves", "movePathWeights", {0, 0, 6, 6, 8, 8, 4, 2, 1}),
        boolean("moves", "moveRollEnabled", true),
        intList("moves", "moveRollWeights", {0, 4, 8, 8, 8, 8, 8, 8, 8}),
        boolean("moves", "moveScrambleEnabled", true),
        intList("moves", "moveScrambleWeights", {0, 0, 0, 4, 8, 8, 4, 2, 1}),
        boolean("moves", "moveSequenceEnabled", true),
        boolean("moves", "moveSetPartitionEnabled", true),
        boolean("moves", "moveSubMipEnabled", true),
        boolean("moves", "moveSwapEnabled", true),
        intList("moves", "moveSwapWeights", {0, 4, 2, 1, 1}),
        boolean("moves", "moveToSlackEnabled", true),
        intList("moves", "moveToSlackWeights",
                {0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4}),
        boolean("moves", "moveTransferEnabled", true),
        integer("moves", "moveTransferWeight", 1),
        integer("moves", "nearestNeighborLimit", 5),
        integer("moves", "neighborhoodSize", 32),
        boolean("moves", "paramMovesEnabled", true),
        boolean("moves", "roundingMovesEnabled", false),
        integer("moves", "targetingLevel", 5, targetingShare),
        boolean("moves", "tspMovesEnabled", true),
    };
    return defs;
}

}  // namespace

std::span<const AdvancedParamDef> registeredAdvancedParams() {
    return table();
}

// Every slot is copied, whatever the type, and each current slot starts equal to its default;
// isModified depends on this. The views of the definition become owned strings here.
AdvancedParam::AdvancedParam(const AdvancedParamDef& def)
    : group_(def.group),
      name_(def.name),
      type_(def.type),
      defaultScalar_(def.defaultScalar),
      defaultString_(def.defaultString),
      defaultList_(def.defaultList),
      scalar_(def.defaultScalar),
      string_(def.defaultString),
      list_(def.defaultList),
      range_(def.range) {}

// Compares all three slots without looking at the type: slots the type does not use still hold the
// equal copies made by the constructor. Values are compared and writes are not tracked, so
// restartingLevel set from 3 to 5 is modified, and set back to 3 it no longer is.
bool AdvancedParam::isModified() const {
    return scalar_ != defaultScalar_ || string_ != defaultString_ || list_ != defaultList_;
}

// With its default, rulesSize gives "rulesSize = 4" and move2ForkPathWeights gives
// "move2ForkPathWeights = {0, 0, 0, 1}".
std::string AdvancedParam::toString() const {
    std::ostringstream out;
    out << name_ << " = ";
    switch (type_) {
    case Type::Boolean:
        out << (scalar_ != 0 ? "true" : "false");
        break;
    case Type::Integer:
        // Only values within int32_t print as stored; setScalar itself checks no range.
        out << static_cast<int32_t>(scalar_);
        break;
    case Type::Long:
        out << scalar_;
        break;
    case Type::String:
        // The text is written without quotes or escapes.
        out << string_;
        break;
    case Type::IntList:
        out << '{';
        for (size_t i = 0; i < list_.size(); ++i) {
            // The separator precedes each element but the first, so an empty list gives "{}".
            if (i > 0) out << ", ";
            out << list_[i];
        }
        out << '}';
        break;
    }
    return out.str();
}

}  // namespace tarvek
