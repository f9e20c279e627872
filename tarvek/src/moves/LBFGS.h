#pragma once

#include "moves/FloatGradient.h"

namespace tarvek {

// Limited-memory quasi-Newton steps (two-loop recursion over the last three
// improving steps) with Armijo backtracking: steepest-descent steps while
// fewer pairs are stored; any attempt that does not improve empties the memory.
class LBFGS : public ContinuousMove {
public:
    static bool applies(const ContinuousContext& context);
    explicit LBFGS(ContinuousContext* context);
    bool perform() override;
    // On Improved, stores the step's pair while its values are still the
    // tentative ones; then commits or rolls back.
    void recordOutcome(MoveOutcome outcome) override;
};

// Steps along -H g with a diagonal H whose entries are the length of the last
// successful steepest-descent step, with the cubic-interpolation search;
// after an attempt that does not improve, the next one searches a
// steepest-descent step again to rescale H.
class BFGS : public ContinuousMove {
public:
    // Also at most 1000 float decisions.
    static bool applies(const ContinuousContext& context);
    explicit BFGS(ContinuousContext* context);
    bool perform() override;
    void recordOutcome(MoveOutcome outcome) override;

    bool hasStep = false;
};

}  // namespace tarvek
