#pragma once

#include <cstdint>

#include "memmanager/MemStl.h"
#include "presolve/PresolveAction.h"

namespace mipsolver {

class Env;
class InternPresolve;
class PresolveWorkWrapper;

// Multiples of equations added to other rows to cancel entries: t := t +
// lambda s for an equation s, which moves both bounds of t by lambda b_s and
// keeps the feasible set. Candidate pairs come from a cover graph of the
// equations' supports (phase A) and from bounded column scans (phase B).
// Postsolve undoes the operations newest first: each target row gets back
// the entries it had before its first operation and its bounds, and the
// source row's dual takes back lambda times the target's.
class PresolveRowSparsify : public PresolveAction {
public:
    explicit PresolveRowSparsify(Env* env);

    // The caller pushes the record before the call.
    static void Apply(PresolveRowSparsify* record, InternPresolve& engine, PresolveWorkWrapper& wrapper);
    void Postsolve(PresolveStatistics* stats, PostsolveContext& context) override;

    Env* env;
    MemVector<int32_t> sourceRows;
    MemVector<int32_t> targetRows;
    MemVector<uint8_t> targetKeys;
    MemVector<double> oldTargetLowers;
    MemVector<double> oldTargetUppers;
    MemVector<double> multipliers;
    // Saved entries of operation k: entryStarts[k] to entryStarts[k + 1] - 1.
    MemVector<int64_t> entryStarts;
    MemVector<int32_t> savedColumns;
    MemVector<double> savedValues;
};

}  // namespace mipsolver
