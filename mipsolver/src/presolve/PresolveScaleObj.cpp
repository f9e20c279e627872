#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveScale.h"
#include "presolve/PresolveWorkWrapper.h"
#include "rowcol/RowColData.h"
#include "solution/MipSolutionPool.h"

namespace mipsolver {

// Duals scale like the costs: y solves A'y = c - d, so with every cost
// times x the row duals, the slack duals and the reduced costs are x times
// theirs.
void PresolveScaleObj::Apply(PresolveScaleObj* record, double x, PresolveStatistics*, PresolveWorkWrapper& w) {
    record->factor = x;
    InternPresolve& engine = *w.engine;
    engine.SetObjectiveScale(engine.GetObjectiveScale() * x);
    RowColData& cols = *w.colData;
    for (int32_t j = 0; j < *w.numCols; ++j) cols.SetCost(j, cols.GetCosts()[j] * x);
    ForEachSolution(w.solution, w.primalPool, w.dualPool, w.rayPool, [&](MipSolution& s) {
        if (!HoldsDual(s)) return;
        for (int32_t j = 0; j < *w.numCols; ++j) s.GetRc()[j] *= x;
        for (int32_t i = 0; i < *w.numRows; ++i) {
            s.GetY()[i] *= x;
            s.GetYs()[i] *= x;
        }
    });
    *w.objConstant *= x;
    // The pools keep objectives in the units of the problem held; postsolve
    // divides them back.
    for (MipSolutionPool* pool : {w.primalPool, w.dualPool, w.rayPool})
        if (pool) pool->ScaleObjectives(1.0 / x);
    engine.RecordReduction(PresolveTypeScaleObj);
}

void PresolveScaleObj::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    const double x = factor;
    RowColData& cols = *c.colData;
    for (int32_t j = 0; j < *c.numCols; ++j) cols.SetCost(j, cols.GetCosts()[j] / x);
    ForEachSolution(c.solution, c.pool1, c.pool2, c.pool3, [&](MipSolution& s) {
        if (!HoldsDual(s)) return;
        for (int32_t j = 0; j < *c.numCols; ++j) s.GetRc()[j] /= x;
        for (int32_t i = 0; i < *c.numRows; ++i) {
            s.GetY()[i] /= x;
            s.GetYs()[i] /= x;
        }
    });
    *c.objConstant /= x;
    for (MipSolutionPool* pool : {c.pool1, c.pool2, c.pool3})
        if (pool) pool->ScaleObjectives(x);
}

}  // namespace mipsolver
