#pragma once

#include <cstdint>

namespace mipsolver {

class MipSolution;
class MipSolutionPool;
class PresolveStatistics;
struct PostsolveContext;

// Type codes of the postsolve records; the engine gives a record back to
// the pool of its code.
enum PresolveActionType : int32_t {
    PresolveTypeFixVariable = 1,
    PresolveTypeEmptyColumn = 2,
    PresolveTypeFreeRow = 3,
    PresolveTypeRowSingleton = 4,
    PresolveTypeColumnSingleton = 5,
    PresolveTypeCompress = 6,
    PresolveTypeEliminator = 7,
    PresolveTypeImpliedFreeElimBlock = 8,
    PresolveTypeImpliedFreeElim = 9,
    PresolveTypeRowDoubletonWithSingleton = 10,
    PresolveTypeForcingRow = 13,
    PresolveTypeRowDoubletons = 11,
    PresolveTypeRowTripletons = 12,
    PresolveTypeImpliedFreeVar = 14,
    PresolveTypeImpliedBndVar = 15,
    PresolveTypeImpliedFreeRow = 16,
    PresolveTypeImpliedBndRow = 17,
    PresolveTypeColumnDoubletons = 18,
    PresolveTypeEmptyRow = 19,
    PresolveTypeZeroObjColumnSingletons = 22,
    PresolveTypeColumnDuplicates = 23,
    PresolveTypeColumnDupElim = 24,
    PresolveTypeRowDuplicates = 25,
    PresolveTypeRowSparsify = 26,
    PresolveTypeTightBounds = 27,
    PresolveTypeScaleAll = 28,
    PresolveTypeScaleObj = 29,
    PresolveTypeScaleRow = 30,
    PresolveTypeScaleVar = 31,
    PresolveTypeTightCoeff = 32,
    PresolveTypeConvert2Int = 33,
    PresolveTypeConvert2Bin = 35,
};

// Base of the postsolve records: each reduction leaves one, holding exactly
// what undoing it needs. Records live in per-class block pools of the
// engine; the postsolve stack only refers to them.
class PresolveAction {
public:
    explicit PresolveAction(int32_t type) : type_(type) {}
    virtual ~PresolveAction() = default;
    PresolveAction(const PresolveAction&) = delete;
    PresolveAction& operator=(const PresolveAction&) = delete;

    int32_t GetType() const { return type_; }
    // Undoes the reduction on the problem and the solutions the context
    // points at, which are in the state just after the reduction. stats is
    // the engine's pair of statistics blocks (first, current).
    virtual void Postsolve(PresolveStatistics* stats, PostsolveContext& context) = 0;

private:
    int32_t type_;
};

// Calls f on the solution and on every solution of the pools that exist, in
// the order solution, first, second, third pool.
template <class F>
void ForEachSolution(MipSolution* solution, MipSolutionPool* pool1, MipSolutionPool* pool2, MipSolutionPool* pool3,
                     F&& f);

}  // namespace mipsolver

#include "solution/MipSolution.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

template <class F>
void ForEachSolution(MipSolution* solution, MipSolutionPool* pool1, MipSolutionPool* pool2, MipSolutionPool* pool3,
                     F&& f) {
    if (solution) f(*solution);
    for (MipSolutionPool* pool : {pool1, pool2, pool3}) {
        if (!pool) continue;
        const int32_t n = pool->GetNumSolutions();
        for (int32_t i = 0; i < n; ++i) f(*pool->GetSolution(i));
    }
}

// Whether a solution holds primal values or duals (by its kind).
inline bool HoldsPrimal(const MipSolution& s) { return s.GetKind() != MipSolution::DualOnly; }
inline bool HoldsDual(const MipSolution& s) { return s.GetKind() != MipSolution::PrimalOnly; }

}  // namespace mipsolver
