// Operations of the evaluation state that several node classes share:
// walking nested arrays to the one an at-expression designates, reading one
// element of an array, and evaluating a user function's body for given
// argument values.
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/DagFixedFields.h"
#include "nodes/Dag.h"
#include "search/Random.h"

namespace tarvek {

namespace {

// Constant arrays hold their elements in the coefficient table and other arrays hold them as
// operands, so the size comes from whichever table has them.
uint32_t elementCount(const DagFixedFields& g, uint32_t a) {
    const uint8_t k = g.kind[a];
    if (isConstArrayKind(k)) return g.coefficientCount(a);
    return g.operandCount(a);
}

bool isIntArrayKind(uint32_t k) {
    return k == kindBooleanArray || k == kindIntArray || k == kindBooleanConstArray || k == kindIntConstArray;
}

// The array that all indices of at-node i but the last designate, or
// Dag::kNoArray; index values read through the given accessor.
template <typename ReadIndex>
uint32_t walkToArray(const Dag& dag, uint32_t i, ReadIndex read, bool (*accept)(uint32_t)) {
    const DagFixedFields& g = dag.graph();
    uint32_t c = dag.operand(i, 0);
    const uint32_t n = dag.operandCount(i);
    // Stops one short of the last index, which is left to the caller. With operands (array, i1,
    // i2) only i1 is followed; with (array, i1) the loop does not run and operand 0 itself goes to
    // the final kind test.
    for (uint32_t j = 1; j + 1 < n; ++j) {
        if (g.kind[c] != kindArrayOfArrays) return Dag::kNoArray;
        const int64_t v = read(dag.operand(i, j));
        // Must precede the cast below: a negative or undefined index would become a huge operand
        // position.
        if (!g.isValidIndex(c, v)) return Dag::kNoArray;
        c = dag.operand(c, static_cast<uint32_t>(v));
    }
    return accept(g.kind[c]) ? c : Dag::kNoArray;
}

}  // namespace

// Valid positions run from 0 to the element count less one, so three elements accept 0, 1 and 2,
// and an empty array accepts nothing.
bool DagFixedFields::isValidIndex(uint32_t a, int64_t v) const {
    if (v == kIntUndefined || v < 0) return false;
    return v < static_cast<int64_t>(elementCount(*this, a));
}

// Operand 0 is the array, so the draw covers the operands after it and the result is shifted by
// one: with 4 operands, m is 3 and positions 1 to 3 can come out. A single index is returned
// without a draw, leaving the seed as it was. The node needs at least one index operand.
uint32_t DagFixedFields::randomIndexOperand(uint32_t i, uint32_t& seed) const {
    const uint32_t m = operandCount(i) - 1;
    const uint32_t k = m <= 1 ? 0 : randomBelow(seed, m);
    return operands[static_cast<size_t>(operandStart[i]) + k + 1];
}

uint32_t Dag::resolveIntArray(uint32_t i) const {
    return walkToArray(*this, i, [this](uint32_t x) { return value(x); }, isIntArrayKind);
}

uint32_t Dag::resolveIntArrayT(uint32_t i) const {
    return walkToArray(*this, i, [this](uint32_t x) { return tValue(x); }, isIntArrayKind);
}

uint32_t Dag::resolveArray(uint32_t i) const {
    return walkToArray(*this, i, [this](uint32_t x) { return value(x); }, isElementArrayKind);
}

uint32_t Dag::resolveArrayT(uint32_t i) const {
    return walkToArray(*this, i, [this](uint32_t x) { return tValue(x); }, isElementArrayKind);
}

int64_t Dag::intArrayElementTValue(uint32_t a, int64_t v) const {
    const uint8_t k = graph_->kind[a];
    if (!isIntArrayKind(k) || !graph_->isValidIndex(a, v)) return kIntUndefined;
    const uint32_t p = static_cast<uint32_t>(v);
    // Elements of a constant array are not nodes, so they have no tentative value and the stored
    // word is the answer.
    if (k == kindBooleanConstArray || k == kindIntConstArray) return coefficientWord(a, p);
    return tValue(operand(a, p));
}

double Dag::arrayElementDoubleTValue(uint32_t a, int64_t v) const {
    const uint8_t k = graph_->kind[a];
    if (!isElementArrayKind(k) || !graph_->isValidIndex(a, v)) return std::numeric_limits<double>::quiet_NaN();
    const uint32_t p = static_cast<uint32_t>(v);
    // Integer constants are converted as numbers, while double constants are stored as bits and
    // must be decoded instead.
    if (k == kindBooleanConstArray || k == kindIntConstArray) return static_cast<double>(coefficientWord(a, p));
    if (k == kindDoubleConstArray) return wordToDouble(coefficientWord(a, p));
    return doubleTValue(operand(a, p));
}

// Works on tentative values only: the arguments overwrite those of f's leading operands, and the
// body is then evaluated over them. There may be no more arguments than f has operands.
int64_t Dag::callFunction(uint32_t f, std::span<const int64_t> arguments) {
    for (uint32_t k = 0; k < arguments.size(); ++k) {
        const uint32_t a = operand(f, k);
        if (type(a) <= valueInteger) setTValue(a, arguments[k]);
        else setTValue(a, doubleToWord(truncate(wordToDouble(arguments[k]))));
    }
    const uint32_t position = static_cast<uint32_t>(graph_->functions.indexOf(f));
    // Runs in the stored order of the body, after all the arguments are in place, because
    // evaluation reads the tentative values set above.
    for (uint32_t node : graph_->functionBody(position)) nodes_[node]->evaluate(*this, node);
    // A listener must not add or remove listeners of f from this callback, since that would change
    // the vector being iterated.
    for (FunctionListener* listener : functionListeners_[position]) listener->functionCalled(f);
    return tValue(f);
}

double Dag::callDoubleFunction(uint32_t f, std::span<const int64_t> arguments) {
    const int64_t word = callFunction(f, arguments);
    return type(f) == valueDouble ? wordToDouble(word) : int64ToDouble(word);
}

// Duplicates are kept, so a listener registered twice is told twice per call.
void Dag::addFunctionListener(uint32_t f, FunctionListener* listener) {
    functionListeners_[static_cast<size_t>(graph_->functions.indexOf(f))].push_back(listener);
}

// Erases every matching entry, so one call also undoes a repeated registration.
void Dag::removeFunctionListener(uint32_t f, FunctionListener* listener) {
    std::erase(functionListeners_[static_cast<size_t>(graph_->functions.indexOf(f))], listener);
}

}  // namespace tarvek
