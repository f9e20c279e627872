/*
 * Scales the whole problem by one factor per row and one per column, and takes the matrix part
 * back on postsolve. Apply keeps both factor arrays, pushes a nested PresolveScaleVar or
 * PresolveScaleRow record for each factor other than 1, and then scales the column and the row
 * matrix in one sweep each. The nested records run with scaleMatrix false, so bounds, costs,
 * activities and solutions are their work, while the matrix entries belong to this record in both
 * directions. Factors must be nonzero, since Postsolve divides by them.
 */
#include "matrix/Matrix.h"
#include "model/Env.h"
#include "presolve/InternPresolve.h"
#include "presolve/PostsolveContext.h"
#include "presolve/PresolveScale.h"
#include "presolve/PresolveWorkWrapper.h"

namespace mipsolver {

namespace {

template <class T>
MemVector<T> presolveVector(Env* env) {
    return MemVector<T>{MemStl<T>(&env->GetMemory()->Manager(), MemModulePresolve)};
}

// Multiplies every stored entry (major j, minor i) by f[i] * g[j].
void scaleEntries(Matrix& m, const double* minorFactors, const double* majorFactors, bool divide) {
    const int32_t n = m.GetNumVectors();
    for (int32_t j = 0; j < n; ++j) {
        const int64_t b = m.GetBegins()[j];
        for (int32_t e = 0; e < m.GetLengths()[j]; ++e) {
            // With factors 2 and 3 an entry 5 becomes 30, and dividing by the same product 6 gives
            // 5 again.
            const double f = minorFactors[m.GetIndices()[b + e]] * majorFactors[j];
            if (divide)
                m.EditValues()[b + e] /= f;
            else
                m.EditValues()[b + e] *= f;
        }
    }
}

}  // namespace

PresolveScaleAll::PresolveScaleAll(Env* e)
    : PresolveAction(PresolveTypeScaleAll),
      env(e),
      rowFactors(presolveVector<double>(e)),
      columnFactors(presolveVector<double>(e)) {}

void PresolveScaleAll::Apply(PresolveScaleAll* record, const double* R, const double* S, PresolveStatistics* stats,
                             PresolveWorkWrapper& w) {
    record->env = w.env;
    InternPresolve& engine = *w.engine;
    const int32_t rows = *w.numRows, cols = *w.numCols;
    record->rowFactors.assign(R, R + rows);
    record->columnFactors.assign(S, S + cols);
    for (int32_t j = 0; j < cols; ++j) {
        if (S[j] == 1.0) continue;
        PresolveScaleVar* var = engine.NewScaleVar();
        engine.ApplyOrRelease(var, [&] { PresolveScaleVar::Apply(var, j, S[j], stats, w, false, true); });
        engine.PushNested(var);
        engine.UpdateLogicsForVariable(rows + j, 1);
    }
    for (int32_t i = 0; i < rows; ++i) {
        if (R[i] == 1.0) continue;
        PresolveScaleRow* row = engine.NewScaleRow();
        engine.ApplyOrRelease(row, [&] { PresolveScaleRow::Apply(row, i, R[i], stats, w, false, true); });
        engine.PushNested(row);
        engine.UpdateLogicsForVariable(i, 0);
    }
    // The sweep has to follow the nested records: PresolveScaleVar multiplies the stored
    // coefficient by the column factor itself when it moves the row activities, so entries scaled
    // earlier would count that factor twice.
    scaleEntries(*w.colMatrix, R, S, false);
    scaleEntries(*w.rowMatrix, S, R, false);
    engine.RecordReduction(PresolveTypeScaleAll);
}

void PresolveScaleAll::Postsolve(PresolveStatistics*, PostsolveContext& c) {
    env = c.env;
    const auto rows = static_cast<int32_t>(rowFactors.size());
    // Columns are numbered after the rows, so column j is variable rows + j.
    for (int32_t j = 0; j < static_cast<int32_t>(columnFactors.size()); ++j)
        if (columnFactors[j] != 1.0) c.presolve->UpdateLogicsForVariable(rows + j, 1);
    for (int32_t i = 0; i < rows; ++i)
        if (rowFactors[i] != 1.0) c.presolve->UpdateLogicsForVariable(i, 0);
    scaleEntries(*c.colMatrix, rowFactors.data(), columnFactors.data(), true);
    scaleEntries(*c.rowMatrix, columnFactors.data(), rowFactors.data(), true);
}

}  // namespace mipsolver
