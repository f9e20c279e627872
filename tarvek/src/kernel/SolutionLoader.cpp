/*
 * Finds where two layered solutions may differ and brings the target to the source's values there.
 * Each of the three families, decisions, auxiliaries and collections, pairs a bitset that stops
 * duplicate marks with a list that drives the copy and the cleanup. Marks survive copyValues, so
 * clear must run before the next collection or old positions are visited again.
 */
#include "kernel/SolutionLoader.h"

#include "kernel/DagFixedFields.h"
#include "search/Solution.h"

namespace tarvek {

namespace {

// Rounds up to whole words: 32 positions need one word, 33 need two, and 0 gives an empty vector.
std::vector<uint32_t> bitsFor(uint32_t count) { return std::vector<uint32_t>((count + 31) / 32, 0); }

// The first solution of the source's chain that is also in the target's.
const Solution* commonBase(const Solution& source, const Solution& target) {
    for (const Solution* a = &source; a != nullptr; a = a->parent()) {
        for (const Solution* b = &target; b != nullptr; b = b->parent()) {
            if (a == b) return a;
        }
    }
    return nullptr;
}

}  // namespace

SolutionLoader::SolutionLoader(const DagFixedFields& graph) : graph_(&graph) {
    // The bitsets keep this size and marking checks no range, so positions must come from this
    // graph.
    decisions_.bits = bitsFor(decisionCount(graph));
    auxiliaries_.bits = bitsFor(auxiliaryCount(graph));
    collections_.bits = bitsFor(structuredCount(graph));
}

void SolutionLoader::collectDifferences(const Solution& source, const Solution& target) {
    const Solution* base = commonBase(source, target);
    auto scalar = [this](uint32_t p) { markScalar(p); };
    auto auxiliary = [this](uint32_t p) { markAuxiliary(p); };
    auto list = [this](uint32_t p) { markList(p); };
    source.forEachDecisionDifference(base, IndexVisitor(scalar));
    // The target's own changes count too: a position changed only there must return to the
    // source's value.
    target.forEachDecisionDifference(base, IndexVisitor(scalar));
    source.forEachAuxiliaryDifference(base, IndexVisitor(auxiliary));
    target.forEachAuxiliaryDifference(base, IndexVisitor(auxiliary));
    source.forEachPartDifference(base, IndexVisitor(list));
    target.forEachPartDifference(base, IndexVisitor(list));
}

void SolutionLoader::copyValues(const Solution& source, LoadableSolution& target) {
    // The cast is unchecked, so the source must really be a LoadableSolution.
    const auto& from = static_cast<const LoadableSolution&>(source);
    for (uint32_t p : decisions_.list) {
        const int64_t word = from.decisionValue(p);
        if (word != target.decisionValue(p)) target.changeDecision(p, target.decisionValue(p), word);
    }
    for (uint32_t p : auxiliaries_.list) {
        const int64_t word = from.auxiliaryValue(p);
        if (word != target.auxiliaryValue(p)) target.changeAuxiliary(p, target.auxiliaryValue(p), word);
    }
    for (uint32_t p : collections_.list) {
        const uint32_t node = graph_->collectionNodes[p];
        target.loadablePart(node)->copyFrom(*from.loadablePart(node));
    }
    target.copySummary(source);
}

void SolutionLoader::unmark(Family& family) {
    // Position 37 clears bit 5 of word 1.
    for (uint32_t p : family.list) family.bits[p >> 5] &= ~(uint32_t{1} << (p & 31));
    family.list.clear();
}

void SolutionLoader::clear() {
    unmark(decisions_);
    unmark(auxiliaries_);
    unmark(collections_);
}

}  // namespace tarvek
