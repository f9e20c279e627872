#include "preprocess/BoundSweeps.h"

#include <algorithm>

#include "kernel/BModel.h"
#include "kernel/Numeric.h"
#include "preprocess/BoundStore.h"

namespace tarvek {

namespace {

enum : uint8_t { kNew = 0, kPending = 1, kDone = 2 };

// Integer bounds that closed on an infinity: the sum or product saturated,
// while the model's integer arithmetic wraps. The value is not known, so the
// expression must not become a constant.
bool isSaturated(const BoundStore& store, uint32_t e) {
    if (store.isDoubleStored(e)) return false;
    return store.lower(e) == kIntPlusInfinity || store.lower(e) == kIntMinusInfinity;
}

// Starts the loads of the records and bounds of e's first operands. The
// rules read them at random places of a large model, one expression after
// the other; a sweep that knows a few steps ahead which expression comes
// next has them arrive meanwhile.
void prefetchOperands(const BModel& model, const BoundStore& store, uint32_t e) {
    constexpr uint32_t kOperands = 8;
    const uint32_t n = std::min(model.operandCount(e), kOperands);
    const uint32_t* operands = model.operands(e);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t x = operands[k];
        __builtin_prefetch(&model.record(x));
        __builtin_prefetch(store.lowerBounds.data() + x);
        __builtin_prefetch(store.upperBounds.data() + x);
    }
}

// How many expressions ahead a sweep that knows its order prefetches.
constexpr size_t kAhead = 8;

}  // namespace

// ---- RequiredMarker ----

RequiredMarker::RequiredMarker(BoundStore& store) : store_(store), model_(store.model()) {}

void RequiredMarker::markRequired(uint32_t e) {
    if (!store_.active(e)) return;
    store_.activeBits.reset(e);
    if (store_.isUndefined(e)) store_.emptied.push_back(e);
    queue_.push_back(e);
}

void RequiredMarker::markFromConstraints() {
    store_.activeBits.assign(model_.expressionCount(), true);
    for (uint32_t c : model_.constraints()) markRequired(c);
    drain();
}

void RequiredMarker::markFromObjectives() {
    for (uint32_t k = 0; k < model_.objectiveCount(); ++k) {
        const uint32_t objective = model_.objective(k);
        if (!store_.active(objective)) store_.constraintReachedObjectives.set(k);
        markRequired(objective);
    }
    drain();
}

void RequiredMarker::drain() {
    for (size_t head = 0; head < queue_.size(); ++head) {
        const uint32_t r = queue_[head];
        if (store_.active(r)) continue;
        const uint32_t n = model_.operandCount(r);
        const uint8_t op = model_.record(r).op;
        const uint32_t first = op == QZ_OP_AT ? 1 : 0;
        const uint32_t last = op == QZ_OP_IIF ? 1 : n;
        for (uint32_t k = first; k < last && k < n; ++k) markRequired(model_.operand(r, k));
    }
    queue_.clear();
}

// ---- ForwardSweep ----

ForwardSweep::ForwardSweep(BoundStore& store, bool markFixed)
    : store_(store), model_(store.model()), rules_(store), markFixed_(markFixed) {}

void ForwardSweep::run(const std::vector<uint32_t>& roots, std::vector<uint32_t>* order) {
    state_.assign(model_.expressionCount(), kNew);
    if (markFixed_) uncertain_.assign(model_.expressionCount(), true);
    if (order != nullptr) order->clear();
    stack_.assign(roots.begin(), roots.end());
    while (!stack_.empty()) {
        const uint32_t r = stack_.back();
        if (store_.isLocal(r) || state_[r] == kDone) {
            stack_.pop_back();
            continue;
        }
        if (state_[r] == kNew) {
            // r stays below its operands until they are done.
            const uint32_t* operands = model_.operands(r);
            for (uint32_t k = 0; k < model_.operandCount(r); ++k)
                if (state_[operands[k]] != kDone) stack_.push_back(operands[k]);
            state_[r] = kPending;
            continue;
        }
        visit(r);
        if (order != nullptr) order->push_back(r);
        state_[r] = kDone;
    }
    state_ = {};
    stack_ = {};
}

void ForwardSweep::replay(std::span<const uint32_t> order) {
    if (markFixed_) uncertain_.assign(model_.expressionCount(), true);
    for (size_t k = 0; k < order.size(); ++k) {
        if (k + kAhead < order.size()) prefetchOperands(model_, store_, order[k + kAhead]);
        visit(order[k]);
    }
}

void ForwardSweep::visit(uint32_t r) {
    if (store_.active(r)) rules_.inferUndefined(r);
    if (markFixed_) keepOperandBounds(r);
    if (!store_.isUndefined(r)) rules_.apply(r);
    if (markFixed_) markIfConstant(r);
}

void ForwardSweep::keepOperandBounds(uint32_t r) {
    const uint32_t* operands = model_.operands(r);
    operandBounds_.clear();
    for (uint32_t k = 0; k < model_.operandCount(r); ++k) {
        operandBounds_.push_back(store_.lower(operands[k]));
        operandBounds_.push_back(store_.upper(operands[k]));
    }
}

// The search visits points where constraints fail, so neither the
// requirement that r be defined nor a bound narrowed on its account (a
// required piecewise narrows its argument) proves r constant: only a value
// that every point of the decisions' domains gives does.
void ForwardSweep::markIfConstant(uint32_t r) {
    const uint32_t* operands = model_.operands(r);
    bool uncertain = store_.isUndefined(r) || rules_.mayBeUndefined(r, uncertain_);
    for (uint32_t k = 0; k < model_.operandCount(r); ++k) {
        const uint32_t o = operands[k];
        if (store_.lower(o) != operandBounds_[2 * k] || store_.upper(o) != operandBounds_[2 * k + 1]) {
            uncertain_.set(o);
        }
        uncertain = uncertain || uncertain_.test(o);
    }
    uncertain_.set(r, uncertain);
    if (!uncertain && store_.isFixed(r) && !isSaturated(store_, r)) store_.fixedBits.set(r);
}

// ---- BackwardSweep ----

BackwardSweep::BackwardSweep(BoundStore& store)
    : store_(store), model_(store.model()), rules_(store), state_(store.model().expressionCount(), kNew) {}

void BackwardSweep::enqueue(uint32_t e) {
    if (state_[e] != kNew) return;
    state_[e] = kPending;
    queue_.push_back(e);
}

void BackwardSweep::seedConstraints() {
    for (uint32_t c : model_.constraints()) {
        store_.intersectInt(c, 1, 1);
        enqueue(c);
    }
}

void BackwardSweep::seedObjectives() {
    for (uint32_t o : model_.objectives()) enqueue(o);
}

void BackwardSweep::run() {
    for (size_t head = 0; head < queue_.size(); ++head) {
        if (head + kAhead < queue_.size()) prefetchOperands(model_, store_, queue_[head + kAhead]);
        const uint32_t d = queue_[head];
        state_[d] = kDone;
        if (!store_.isLocal(d)) {
            rules_.apply(d);
            const uint8_t op = model_.record(d).op;
            if ((store_.hasNoOperand(op) || store_.isDecisionOperator(op)) && store_.isFixed(d)) store_.fixedBits.set(d);
        }
        const uint32_t* operands = model_.operands(d);
        for (uint32_t k = 0; k < model_.operandCount(d); ++k) enqueue(operands[k]);
    }
    queue_.clear();
}

}  // namespace tarvek
