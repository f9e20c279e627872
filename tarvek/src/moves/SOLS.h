#pragma once

#include <cstdint>
#include <string>

#include "moves/FloatGradient.h"
#include "search/Transaction.h"

namespace tarvek {

// Coordinate search: one attempt runs one of five one-dimensional strategies
// (chosen by their scores) over every float decision in turn, committing
// each trial at once and keeping it when the objective improves. A private
// transaction records those commits, so that the heuristic still accepts the
// whole attempt (its changes pass to the solution below) or rejects it
// (every decision gets its value back). perform is true when the attempt
// strictly improved the objective.
class SOLS : public ContinuousMove {
public:
    static bool applies(const ContinuousContext& context);
    explicit SOLS(ContinuousContext* context);
    bool perform() override;
    // The attempt's changes are committed already.
    bool propagate(uint32_t level) override;
    bool propagateAll() override;
    // Settles the private transaction; never the base's commit or rollback.
    void recordOutcome(MoveOutcome outcome) override;
    // The state before the attempt: that of the solution below the transaction.
    int64_t referenceObjectiveValue(uint32_t i) override;
    ViolationCounter referenceState() override;

    Transaction transaction;
    uint32_t strategy = 0;

protected:
    SOLS(ContinuousContext* context, const std::string& name);
    // One attempt over the active decisions, or over the next window of
    // window decisions (0: all); whether it strictly improved. On an error
    // every change is undone and the transaction closed before it passes on.
    bool attempt(uint32_t window);
};

// The same over a rotating window of K decisions, K falling as the graph
// grows; every attempt is handed to the heuristic (perform is always true).
class SOLSSub : public SOLS {
public:
    // With SOLS's test: the window has no size bound.
    static bool applies(const ContinuousContext& context);
    // K = max(1, n div max(2, size div 40000)), at most n.
    static uint32_t windowSize(const ContinuousContext& context);
    explicit SOLSSub(ContinuousContext* context);
    bool perform() override;

    uint32_t K;
};

}  // namespace tarvek
